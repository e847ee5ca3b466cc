// TPDFSourceFile: positioned reads of a loaded file. See PDFSourceFile.h.
#include "pdf/document/PDFSourceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zembra {

// Serves reads at given positions of a regular file, whose size is taken once at construction;
// other files leave FSize at its default. While a scan is open (FScans above 0), small reads go
// through a few cached blocks, and other reads go straight to pread. Positions count from FBase,
// which SkipLeadingBytes moves. Read and Seek add a current position, FPos, on top. The const
// readers still change the shared cache.
TPDFSourceFile::TPDFSourceFile(std::unique_ptr<TZembraWideFileStream> AFile) : FFile(std::move(AFile)) {
  struct stat St {};
  if (FFile && ::fstat(FFile->Handle(), &St) == 0 && S_ISREG(St.st_mode)) FSize = static_cast<int64_t>(St.st_size);
}

bool TPDFSourceFile::CanReadByPosition(TZembraWideFileStream& AFile) {
  struct stat St {};
  return ::fstat(AFile.Handle(), &St) == 0 && S_ISREG(St.st_mode);
}

// Returns the bytes actually read; an error and the end of the file both show only as a short
// count.
int64_t TPDFSourceFile::ReadFile(int64_t APos, char* ABuffer, int64_t ACount) const {
  int64_t Done = 0;
  while (Done < ACount) {
    const size_t Step = static_cast<size_t>(std::min<int64_t>(ACount - Done, 1 << 30));
    const ssize_t R = ::pread(FFile->Handle(), ABuffer + Done, Step, static_cast<off_t>(FBase + APos + Done));
    if (R < 0) {
      // A signal interrupted the call before any data came; Done is unchanged, so the same range
      // is tried again.
      if (errno == EINTR) continue;
      break;
    }
    if (R == 0) break;  // the file became shorter
    Done += R;
  }
  return Done;
}

// Returns the cached block, loading it over the least recently used one if needed. The pointer
// holds only until the next call, which may reuse the slot.
const TPDFSourceFile::TBlock* TPDFSourceFile::Block(int64_t ABlock) const {
  ++FTick;
  if (FBlocks[FLast].Index == ABlock) {
    FBlocks[FLast].Used = FTick;
    return &FBlocks[FLast];
  }
  size_t Victim = 0;
  for (size_t I = 0; I < kBlocks; ++I) {
    if (FBlocks[I].Index == ABlock) {
      FBlocks[I].Used = FTick;
      FLast = I;
      return &FBlocks[I];
    }
    if (FBlocks[I].Used < FBlocks[Victim].Used) Victim = I;
  }
  TBlock& B = FBlocks[Victim];
  // Unmarked before reading, so that a failed read cannot leave the old number on overwritten
  // data.
  B.Index = -1;
  // Every byte of the block is read before it is served: no need to clear it.
  if (!B.Data) B.Data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(kBlock));
  const int64_t Start = ABlock * kBlock;
  // The last block is cut at the end: with blocks of 100 and FSize 250, block 2 asks for 50 bytes.
  B.Size = ReadFile(Start, B.Data.get(), std::min(kBlock, FSize - Start));
  if (B.Size <= 0) return nullptr;
  B.Index = ABlock;
  B.Used = FTick;
  FLast = Victim;
  return &B;
}

void TPDFSourceFile::DropBlocks() const {
  for (TBlock& B : FBlocks) {
    B.Index = -1;
    B.Used = 0;
    B.Size = 0;
    B.Data.reset();
  }
  FLast = 0;
}

void TPDFSourceFile::EndScan() const {
  // Scans may nest; the blocks are freed when the last one ends.
  if (FScans > 0 && --FScans == 0) DropBlocks();
}

int64_t TPDFSourceFile::ReadInto(int64_t APos, char* ABuffer, int64_t ACount) const {
  if (!FFile || APos < 0 || ACount <= 0 || APos >= FSize) return 0;
  ACount = std::min(ACount, FSize - APos);
  // Large reads bypass the cache, so they do not push out its blocks.
  if (FScans == 0 || ACount > kCachedRead) return ReadFile(APos, ABuffer, ACount);
  int64_t Done = 0;
  while (Done < ACount) {
    const int64_t P = APos + Done;
    const TBlock* B = Block(P / kBlock);
    const int64_t Offset = P % kBlock;
    if (!B || Offset >= B->Size) break;  // the file became shorter
    const int64_t N = std::min(ACount - Done, B->Size - Offset);
    std::memcpy(ABuffer + Done, B->Data.get() + Offset, static_cast<size_t>(N));
    Done += N;
  }
  return Done;
}

void TPDFSourceFile::SkipLeadingBytes(int64_t ACount) {
  ACount = std::clamp<int64_t>(ACount, 0, FSize);
  FBase += ACount;
  FSize -= ACount;
  FPos = 0;
  // Block numbers count from FBase, so cached blocks no longer match once it moves.
  DropBlocks();
}

ByteString TPDFSourceFile::ReadAt(int64_t APos, int64_t ACount) const {
  if (APos < 0 || ACount <= 0 || APos >= FSize) return {};
  ACount = std::min(ACount, FSize - APos);
  if (FFile && FScans > 0 && ACount <= kCachedRead) {
    // Copied out of the cached blocks as they come, without clearing first.
    ByteString R;
    R.reserve(static_cast<size_t>(ACount));
    int64_t P = APos;
    const int64_t End = APos + ACount;
    while (P < End) {
      const TBlock* B = Block(P / kBlock);
      const int64_t Offset = P % kBlock;
      if (!B || Offset >= B->Size) break;  // the file became shorter
      const int64_t N = std::min(End - P, B->Size - Offset);
      R.append(B->Data.get() + Offset, static_cast<size_t>(N));
      P += N;
    }
    return R;
  }
  ByteString R;
  R.resize(static_cast<size_t>(std::min(ACount, FSize - APos)));
  // Shrinks the result to what was really read.
  R.resize(static_cast<size_t>(ReadInto(APos, R.data(), static_cast<int64_t>(R.size()))));
  return R;
}

int64_t TPDFSourceFile::Read(void* ABuffer, int64_t ACount) {
  const int64_t N = ReadInto(FPos, static_cast<char*>(ABuffer), ACount);
  FPos += N;
  return N;
}

int64_t TPDFSourceFile::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t P = AOffset;
  if (AOrigin == TSeekOrigin::soCurrent) P += FPos;
  if (AOrigin == TSeekOrigin::soEnd) P += FSize;
  // A target before the start is refused and FPos stays; one past the end is accepted, and reads
  // there return 0.
  if (P < 0) return -1;
  FPos = P;
  return FPos;
}

void TPDFSourceFile::SetSize(int64_t) { throw EStreamError("read-only stream"); }

}  // namespace zembra
