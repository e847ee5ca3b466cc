// Cross-reference reader: finds the last cross-reference section of a PDF
// file and walks the chain of sections (classic tables, cross-reference
// streams, hybrid tables naming a stream through XRefStm, older sections
// through Prev), reporting every entry, trailer and section start through
// events, newest section first. It keeps no table of its own.
//
// Reading never trusts the file's numbers: counts are bounded by the bytes
// present, object numbers above kMaxPDFObjectNumber are ignored, and every
// section offset is read at most once, so loops in Prev or XRefStm chains end.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFDictionary;
class TPDFStructure;

// How far from a section's recorded offset the section is looked for when
// the offset itself holds none.
constexpr int64_t kNearSection = 1024;

// Highest object number a PDF file may use.
constexpr int32_t kMaxPDFObjectNumber = 8388607;

// One entry: O object number; T 'n' in use, 'f' free, 'c' compressed, ' ' a
// stream entry of a type above 2; N offset / next free number / object stream
// number; G generation / index inside the object stream.
using TPDFXRefItemEvent = std::function<void(int32_t O, int64_t N, int32_t G, char T)>;
// A trailer dictionary (or a cross-reference stream's dictionary) as text.
using TPDFXRefTrailerEvent = std::function<void(const ByteString& Trailer)>;
// The offset of a section about to be read; negated when reading it failed.
using TPDFXRefReadEvent = std::function<void(int64_t Pos)>;

// Reads up to ACount bytes at AStart, clamped to the stream: a negative start
// becomes 0, a count past the end is cut there, a count of 0 or less reads
// nothing. The result has the length actually read.
ByteString PDFReadClamped(TStream& AStream, int64_t AStart, int64_t ACount);

// Offset of the last occurrence of APattern in the bytes of AStream before
// AEnd, searching backwards in windows that double in size (from AWindow up
// to 1 MiB), or -1 when none.
int64_t PDFFindLastBefore(TStream& AStream, std::string_view APattern, int64_t AEnd, int64_t AWindow = 1024);
// Offset of the first occurrence of APattern at or after AStart, reading
// forwards in buffered windows, or -1 when none before the end of the stream.
int64_t PDFFindForward(TStream& AStream, std::string_view APattern, int64_t AStart);

// Where the file's header lies; every offset inside a PDF file counts from
// it. The first "%PDF-" in the first 1,024 bytes; else a "%!PS-Adobe-" there
// that names a "PDF-" version in the 20 bytes after it; else the first
// "%PDF-" further on. -1 when the file has none of them.
int64_t PDFHeaderOffset(TStream& AStream);

// A read-only view of a stream from an offset on: position 0 of the view is
// AOffset of the stream, so that a file with bytes before its header reads as
// if they were not there. The stream must outlive the view.
class TPDFStreamView final : public TStream {
 public:
  TPDFStreamView(TStream& AStream, int64_t AOffset);
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t GetSize() override;
  void SetSize(int64_t) override;

 private:
  TStream& FStream;
  int64_t FOffset;
  int64_t FPos = 0;
};

// One cross-reference stream section, read and decoded: the dictionary and
// its entries. Used by both the cross-reference reader and the direct-access
// reader.
struct TPDFXRefStreamSection {
  TPDFDictionary* Dict = nullptr;  // nil when the section failed
  int64_t Prev = 0;
  // Reads the stream whose dictionary begins at ADictStart into AStructure;
  // AOnItem gets every entry. ABudget is decreased by the entries read and
  // limits them. False when the dictionary is not an XRef dictionary with a
  // direct Size.
  bool Read(TStream& AStream, int64_t ADictStart, TPDFStructure& AStructure, const TPDFXRefItemEvent& AOnItem,
            int64_t& ABudget);
};

class TPDFXRefReader {
 public:
  explicit TPDFXRefReader(TStream* AStream) : FStream(AStream) {}

  // The offset written after the last "startxref" of the file; 0 when none.
  int64_t FindXRefPos();
  // Reads the section at Start and every section it links to; true when the
  // Prev chain was read to its end (a chain that returns to a section already
  // read ends there).
  bool ReadXRef(int64_t Start);

  // True when Text holds, in this order, "<<", "/Index", "[" and "]" after it,
  // and "stream".
  static bool XRefStreamHeaderComplete(std::string_view Text);

  TStream* FStream;
  TPDFXRefItemEvent FOnXRefItem;
  TPDFXRefTrailerEvent FOnXRefTrailer;
  TPDFXRefReadEvent FOnXRefRead;
  TPDFXRefItemEvent& OnXRefItem = FOnXRefItem;
  TPDFXRefTrailerEvent& OnXRefTrailer = FOnXRefTrailer;
  TPDFXRefReadEvent& OnXRefRead = FOnXRefRead;

  // Entries reported over one ReadXRef call are limited to this many, so that
  // a damaged file with many huge sections still ends quickly.
  static constexpr int64_t kEntryBudget = int64_t(4) * (kMaxPDFObjectNumber + 1);
  // Sections read over one ReadXRef call at most (an update chain longer than
  // this ends there).
  static constexpr size_t kMaxSections = 4096;

 private:
  struct TSectionResult {
    bool Ok = false;
    int64_t Prev = 0;
    int64_t XRefStm = 0;
  };
  TSectionResult ReadSection(int64_t Start, int64_t& ABudget);
  TSectionResult ReadSectionAt(int64_t Start, int64_t& ABudget);
  bool ReadTable(int64_t P, TSectionResult& R, int64_t& ABudget);
  bool ReadStream(int64_t S, TSectionResult& R, int64_t& ABudget);
};

// Parses the entries of a classic cross-reference table whose first
// subsection head begins at AStart. Each entry goes to AOnEntry; the result is
// the offset right after the last subsection. Counts are bounded by the bytes
// present; object numbers above kMaxPDFObjectNumber end the table.
int64_t PDFReadXRefTableEntries(TStream& AStream, int64_t AStart, const TPDFXRefItemEvent& AOnEntry,
                                int64_t& ABudget);

// Where a cross-reference section may stand when the offset recorded for it
// (Start) holds none: an offset a few bytes off (an update whose offsets were
// counted from elsewhere, white-space added or lost). The offsets of a
// table's "xref" and of object headers within kNearSection bytes, nearest
// first, at most eight.
std::vector<int64_t> PDFSectionsNear(TStream& AStream, int64_t Start);

// One object header found by scanning the file: "ObjNum GenNum obj" whose
// first digit is at Pos.
struct TPDFScannedObject {
  int32_t ObjNum = 0;
  int32_t GenNum = 0;
  int64_t Pos = 0;
};

// What a scan of a whole file finds when its cross-reference sections cannot
// be trusted: every object header in file order and the offsets of the
// "trailer" keywords. The file is read in windows (memory stays small); the
// lists are bounded by the bytes present and by kMaxScannedObjects.
struct TPDFFileScan {
  std::vector<TPDFScannedObject> Objects;
  std::vector<int64_t> Trailers;
};
constexpr size_t kMaxScannedObjects = size_t(4) * 1024 * 1024;
TPDFFileScan PDFScanObjects(TStream& AStream);

// The object header at the start of AText (after white-space): true with its
// numbers when AText begins "N G obj".
bool PDFObjectHeaderAt(std::string_view AText, int32_t& AObjNum, int32_t& AGenNum);

}  // namespace zembra
