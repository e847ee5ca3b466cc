// Whole files merged and cut object by object through the direct-access
// reader, document and writer, without loading a document.
//
// Merging runs in one pass over all inputs: the first input's page tree, form
// and outlines take in those of every later input, whose objects are written
// with their numbers raised above everything written before them; the first
// input's own objects go last, once every change to them is made.
//
// These functions read and write streams the caller opened; which files may
// be read or replaced, and when an output is committed, is the caller's
// business. A failure is answered as a TFileWorkResult; what the streams
// raise passes through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TStream;
struct TOpenPDFInput;

enum TFileWorkResult {
  fwOkay,
  fwNotPDF,                  // not readable, or its page tree does not resolve
  fwEncrypted,               // encrypted, where only plain inputs are taken
  fwEncryptionNotSupported,  // encrypted in a way the handler cannot read
  fwWrongPassword,           // neither the user's nor the owner's password
  fwNoPages,                 // the page ranges name no page of the file
};

// Progress of a merge or an extraction: APercent (0-100) of piece APiece of
// ACount.
using TFileWorkProgress = std::function<void(int32_t APiece, int32_t ACount, int32_t APercent)>;

// Merges AInputs, in order, into AOutput (written from its current position);
// with AWithOutlines their outlines are linked into one. fwOkay, or fwNotPDF
// or fwEncrypted for the input AFailedInput (0-based; -1 on success), whose
// output is then unusable. Each later input is one progress piece.
TFileWorkResult MergePDFFiles(const std::vector<TStream*>& AInputs, TStream& AOutput, bool AWithOutlines,
                              int32_t& AFailedInput, const TFileWorkProgress& AProgress);

// What a look at a would-be merge input finds.
struct TMergeInputCheck {
  TFileWorkResult Result = fwNotPDF;  // fwOkay, fwEncrypted or fwNotPDF
  bool Damaged = false;               // the reader found the file's structure damaged
  int32_t Pages = 0;                  // the page count of an input that can be merged
};
TMergeInputCheck CheckMergeInput(TStream* AStream);

// The pages of a page-range list ("5,1-3,3", "9-7") of one file, written in
// that order as a file of their own; an encrypted input stays encrypted.
class TPDFPageExtraction {
 public:
  TPDFPageExtraction();
  ~TPDFPageExtraction();
  TPDFPageExtraction(const TPDFPageExtraction&) = delete;
  TPDFPageExtraction& operator=(const TPDFPageExtraction&) = delete;

  // Opens AInput (which must outlive this object) with APassword and finds
  // the pages: fwOkay, fwNotPDF (a page tree in which not every page is
  // found, too), fwEncryptionNotSupported, fwWrongPassword or fwNoPages.
  TFileWorkResult Open(TStream& AInput, const WideString& APassword, const ByteString& ARangeList);
  // Writes the file to AOutput: fwOkay, or fwNotPDF when a page could not be
  // taken. Two progress pieces: finding the objects, writing them.
  TFileWorkResult WriteTo(TStream& AOutput, const TFileWorkProgress& AProgress);

 private:
  std::unique_ptr<TStream> FInput;
  std::unique_ptr<TOpenPDFInput> FIn;
  TZembraPageList FPages;
};

// The content stream text of page APage (from 1) of AInput opened with
// APassword, its streams joined by line breaks; empty when the page has none
// or the file cannot be opened (AResult says why).
ByteString PDFPageContentText(TStream& AInput, const WideString& APassword, int32_t APage, TFileWorkResult& AResult);

}  // namespace zembra
