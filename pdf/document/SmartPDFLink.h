// TSmartPDFLink: one PDF file (or stream) opened for direct access. It makes
// the file's reader, checks the password with an information object and,
// when the file may be opened, makes the direct-access document over the
// reader. It owns all three (and the file stream when it opened the file
// itself) and says why an open failed as a short problem word.
#pragma once

#include <memory>

#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TSmartPDFReader;
class TSmartPDFInfo;
class TSmartPDFDocument;

class TSmartPDFLink {
 public:
  // Over the caller's stream, which the link does not own.
  TSmartPDFLink(TStream* InputStream, const ByteString& Password);
  // Over a named file, opened read-write (falling back to read-only) or,
  // with ReadOnly, read-only.
  TSmartPDFLink(const WideString& InputFile, const ByteString& Password, bool ReadOnly);
  virtual ~TSmartPDFLink();
  TSmartPDFLink(const TSmartPDFLink&) = delete;
  TSmartPDFLink& operator=(const TSmartPDFLink&) = delete;

  TSmartPDFReader* Reader() const { return FReader.get(); }
  TSmartPDFInfo* Info() const { return FInfo.get(); }
  TSmartPDFDocument* Doc() const { return FDoc.get(); }
  bool Okay() const { return FOkay; }
  // True when the read-write open had to fall back to read-only access.
  bool ReadOnlyAccess() const { return FReadOnlyAccess; }
  // True when the file can only be read (asked for, or fallen back to).
  bool ReadOnly() const { return FReadOnly || FReadOnlyAccess; }
  // Empty, "FileNotFound", "CouldNotOpen", "BadStructure" or "BadPassword".
  const ByteString& OpenProblem() const { return FOpenProblem; }
  // The stream the link reads (its own or the caller's).
  TStream* InputStream() const { return FStream; }
  // The file name given to the file constructor; empty for a stream.
  const WideString& FileName() const { return FFileName; }

 private:
  void OpenStream(TStream* AStream, const ByteString& Password);

  std::unique_ptr<TSmartPDFReader> FReader;
  std::unique_ptr<TSmartPDFInfo> FInfo;
  std::unique_ptr<TSmartPDFDocument> FDoc;
  bool FOkay = false;
  std::unique_ptr<TStream> FInputStream;
  TStream* FStream = nullptr;
  bool FReadOnlyAccess = false;
  bool FReadOnly = false;
  ByteString FOpenProblem;
  WideString FFileName;
};

}  // namespace zembra
