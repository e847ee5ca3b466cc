// Direct-access writer: writes a PDF file object by object to an output
// stream (header, each object as it is handed over, then a classic
// cross-reference table with its trailer or a cross-reference stream, and
// "startxref" / "%%EOF"). It records where each object went, so it can also
// append an incremental update to an existing file. It writes the text it is
// given and encrypts nothing itself.
//
// Positions are 64-bit throughout; cross-reference stream offsets widen their
// field when a position does not fit in 3 bytes.
//
// TSmartPDFSafeFile is the output stream for writes that replace a file: the
// bytes go to a temporary file in the target's folder, which is renamed over
// the target only by Commit. Every engine operation that writes a file writes
// it through one.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFDictionary;
class TPDFObject;

class TSmartPDFWriter {
 public:
  explicit TSmartPDFWriter(TStream* OutputStream);
  virtual ~TSmartPDFWriter() = default;
  TSmartPDFWriter(const TSmartPDFWriter&) = delete;
  TSmartPDFWriter& operator=(const TSmartPDFWriter&) = delete;

  // The two header lines.
  void New(const ByteString& Version);
  // From now on objects handed over as objects, and the trailer, are written
  // in their compact form (TPDFObject::OutputCompact): the same objects in
  // fewer bytes. Text handed over is written as it is.
  void SetCompact(bool ACompact) { FCompact = ACompact; }
  // Moves the output position to the end of the stream (for an update).
  void Append();
  void AddObject(int32_t ObjNum, int32_t GenNum, const ByteString& ObjectData);
  // The same bytes as AddObject(ObjNum, GenNum, Obj.Output()); a stream's
  // data goes to the output as it is, without being copied into the text.
  void AddObject(int32_t ObjNum, int32_t GenNum, const TPDFObject& Obj);
  // A classic table, the trailer, "startxref" and "%%EOF". Offset is added to
  // every position written: the bytes that will stand before the output.
  void AddTrailer(TPDFDictionary* TrailerDict, int64_t Offset, bool AddFree);
  // The same section as a cross-reference stream object.
  void AddXRefStream(TPDFDictionary* TrailerDict, int64_t Offset, bool AddFree);
  // Position (bytes written) of the object's first record; 0 when not recorded.
  int64_t GetObjectPosition(int32_t ObjectNumber) const;
  int32_t GetObjectLength(int32_t ObjectNumber) const;
  // Save and restore the record of positions: the output position (8 bytes),
  // the number of records (4), then each record's position (8), object
  // number (4) and generation (4), all little-endian.
  void Serialize(TStream& StoreStream) const;
  void Unserialize(TStream& StoreStream);

  TStream* FStream;
  std::vector<int64_t> ObjectPos;
  TZembraIntegerList ObjectGen;
  TZembraIntegerList ObjectNum;
  TZembraIntegerList ObjectLength;

 private:
  bool FCompact = false;
  void Write(const ByteString& AText);
  // Recorded numbers above 0, ascending, each with the index of its first record.
  std::vector<std::pair<int32_t, size_t>> FirstRecords() const;
  // Subsections (first, count) of the recorded numbers; see AddTrailer.
  static std::vector<std::pair<int32_t, int32_t>> Runs(const std::vector<std::pair<int32_t, size_t>>& ARecords);
};

// Names of the temporary files written beside a target begin with this and
// end in six letters or digits and ".tmp". A clean-up of stale ones may
// remove such a file when no process holds a lock on it.
inline constexpr const char* kSafeFilePrefix = "utmpwpdf-";

// Output file that replaces its target atomically. Creating it makes a
// temporary file in Target's folder: one without a name where the file
// system allows it, so that nothing is left behind when the process dies,
// else a named one (see kSafeFilePrefix). With ACopyExisting the target's
// current bytes are copied into it first, for an incremental update. Commit
// syncs the file and renames it over Target; it fails when any write failed.
// Destroyed without Commit, the temporary file is removed and Target is
// untouched. A Target that is itself an unnamed file (see WideFileIsUnnamed)
// is written in place. Raises EFCreateError when the file cannot be made.
class TSmartPDFSafeFile : public TStream {
 public:
  TSmartPDFSafeFile(const WideString& ATarget, bool ACopyExisting);
  ~TSmartPDFSafeFile() override;

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t GetSize() override;
  void SetSize(int64_t ANewSize) override;

  // True when the target now holds everything written.
  bool Commit();

 private:
  enum TMode { mmNamed, mmUnnamed, mmInPlace };
  void Discard();

  std::string FTarget;
  std::string FFolder;
  std::string FTempName;  // the named temporary file, while there is one
  int FHandle = -1;
  TMode FMode = mmNamed;
  bool FFailed = false;
  bool FCommitted = false;
};

}  // namespace zembra
