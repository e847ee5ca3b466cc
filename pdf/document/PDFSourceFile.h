// The bytes of a loaded PDF file read where they lie. The document keeps the
// file open while it lives and reads each object's text when the object is
// first needed, so that a large file is never held whole in memory. It is
// also the read-only stream the cross-reference reader works on.
//
// While a scan is open (BeginScan), small reads (an object's text, the head
// of an object checked against the cross-reference table) are served from a
// few cached blocks of the file: a load and a save read every object once or
// twice, mostly in file order, and one system call per block costs far less
// than one per object. Large reads (stream data) always go straight to the
// file, and so does everything outside a scan: a file changed after loading
// reads as it now is. Not for use by two threads at once.
#pragma once

#include <array>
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
  // Scans nest; the cache is dropped when the last one ends.
  void BeginScan() const { ++FScans; }
  void EndScan() const;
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
  // Straight from the file, no cache.
  int64_t ReadFile(int64_t APos, char* ABuffer, int64_t ACount) const;

  static constexpr int64_t kBlock = 64 * 1024;
  static constexpr size_t kBlocks = 16;
  // Reads longer than this bypass the cache.
  static constexpr int64_t kCachedRead = 2 * kBlock;
  struct TBlock {
    int64_t Index = -1;  // block number (position / kBlock); -1 while empty
    uint64_t Used = 0;
    int64_t Size = 0;  // bytes held (fewer at the end of the file)
    std::unique_ptr<char[]> Data;
  };
  // The cached block ABlock, read when missing; nil when the file gives
  // nothing there.
  const TBlock* Block(int64_t ABlock) const;
  // Forgets every cached block and frees its memory.
  void DropBlocks() const;

  mutable int32_t FScans = 0;
  mutable std::array<TBlock, kBlocks> FBlocks;
  mutable uint64_t FTick = 0;
  mutable size_t FLast = 0;

  std::unique_ptr<TZembraWideFileStream> FFile;
  int64_t FSize = 0;
  int64_t FPos = 0;
  int64_t FBase = 0;
};

}  // namespace zembra
