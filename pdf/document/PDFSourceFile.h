// The bytes of a loaded PDF file read where they lie. The document keeps the
// file open while it lives and reads each object's text when the object is
// first needed, so that a large file is never held whole in memory. It is
// also the read-only stream the cross-reference reader works on.
#pragma once

#include <cstdint>
#include <memory>

#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

class TPDFSourceFile final : public TStream {
 public:
  // Takes over AFile, a regular file open for reading; its size is read
  // once here and bounds every read after.
  explicit TPDFSourceFile(std::unique_ptr<TZembraWideFileStream> AFile);

  // Whether AFile can be read by position (a regular file).
  static bool CanReadByPosition(TZembraWideFileStream& AFile);

  // Positions count from ACount bytes into the file from now on (the bytes
  // before a PDF header); the size shrinks by as many.
  void SkipLeadingBytes(int64_t ACount);

  int64_t Size() const { return FSize; }

  // While on, a read of less than a block is served from a copy of the
  // aligned block it lies in, read once (the next block read replaces it):
  // many small reads of nearby bytes cost one read of the file. Off, every
  // read goes to the file.
  void SetBlockReads(bool AOn);
  // Up to ACount bytes from APos: fewer at the end of the file, and none
  // when the file cannot be read there (it may have changed meanwhile).
  ByteString ReadAt(int64_t APos, int64_t ACount) const;

  // TStream, read-only.
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t) override;

 private:
  // Reads into ABuffer; the count read.
  int64_t ReadInto(int64_t APos, char* ABuffer, int64_t ACount) const;
  // The same, always from the file; ACount within the file.
  int64_t ReadFromFile(int64_t APos, char* ABuffer, int64_t ACount) const;

  static constexpr int64_t kBlockSize = 16384;

  std::unique_ptr<TZembraWideFileStream> FFile;
  bool FBlockReads = false;
  mutable int64_t FBlockPos = -1;  // position of the block held, -1 for none
  mutable ByteString FBlock;
  int64_t FSize = 0;
  int64_t FPos = 0;
  int64_t FBase = 0;
};

}  // namespace zembra
