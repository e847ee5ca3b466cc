/*
 * Implements the exact-count, string and copy helpers of the stream base on top of the virtual
 * Read, Write and Seek, then an in-memory stream and two buffered adapters. The reading adapter
 * keeps its own position and fetches 64 KiB blocks, replacing the least recently used one. The
 * writing adapter collects bytes that belong at FBase in the target until a flush, a large write
 * or a real seek pushes them out. Both adapters move the target's or source's own position, so
 * other users of that stream must not rely on it.
 */
#include "pdf/core/ZembraStreams.h"

#include <algorithm>
#include <cstring>

namespace zembra {

int64_t TStream::GetSize() {
  // The size is found by seeking to the end, so the old position is saved first and put back
  // afterwards.
  const int64_t LPos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t LSize = Seek(0, TSeekOrigin::soEnd);
  Seek(LPos, TSeekOrigin::soBeginning);
  return LSize;
}

void TStream::ReadBuffer(void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return;
  // A short read counts as a failure, although the bytes that did arrive are already in ABuffer
  // and the position has moved.
  if (Read(ABuffer, ACount) != ACount) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return;
  if (Write(ABuffer, ACount) != ACount) throw EWriteError("Stream write error");
}

ByteString TStream::ReadString(int64_t ACount) {
  ByteString LResult;
  if (ACount <= 0) return LResult;
  const int64_t LPos = GetPosition();
  const int64_t LSize = GetSize();
  if (LPos < 0 || LSize < 0) return LResult;
  // Clamping before the resize keeps an oversized request from allocating more than the stream
  // holds: at position 90 of 100, asking for 50 allocates 10.
  ACount = std::min(ACount, std::max<int64_t>(0, LSize - LPos));
  LResult.resize(static_cast<size_t>(ACount));
  const int64_t LRead = Read(LResult.data(), ACount);
  LResult.resize(static_cast<size_t>(std::max<int64_t>(0, LRead)));
  return LResult;
}

int64_t TStream::CopyFrom(TStream& ASource, int64_t ACount) {
  if (ACount == 0) {
    ASource.SetPosition(0);
    ACount = ASource.GetSize();
  }
  if (ACount <= 0) return 0;
  char LBuffer[65536];
  int64_t LDone = 0;
  while (LDone < ACount) {
    const int64_t LStep = std::min<int64_t>(sizeof(LBuffer), ACount - LDone);
    // Raises EReadError if the source ends before ACount bytes; the chunks written before that
    // stay in the target.
    ASource.ReadBuffer(LBuffer, LStep);
    WriteBuffer(LBuffer, LStep);
    LDone += LStep;
  }
  return LDone;
}

int64_t TMemoryStream::Read(void* ABuffer, int64_t ACount) {
  const int64_t LSize = static_cast<int64_t>(FData.size());
  if (ACount <= 0 || FPosition >= LSize) return 0;
  const int64_t LCount = std::min(ACount, LSize - FPosition);
  std::memcpy(ABuffer, FData.data() + FPosition, static_cast<size_t>(LCount));
  FPosition += LCount;
  return LCount;
}

int64_t TMemoryStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  const int64_t LEnd = FPosition + ACount;
  // Grows but never shrinks here, so a write inside the data overwrites in place and keeps the
  // tail.
  if (LEnd > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(LEnd));
  std::memcpy(FData.data() + FPosition, ABuffer, static_cast<size_t>(ACount));
  FPosition = LEnd;
  return ACount;
}

int64_t TMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t LBase = 0;
  switch (AOrigin) {
    case TSeekOrigin::soBeginning: LBase = 0; break;
    case TSeekOrigin::soCurrent: LBase = FPosition; break;
    case TSeekOrigin::soEnd: LBase = static_cast<int64_t>(FData.size()); break;
  }
  // A target before the start is refused and FPosition stays where it was.
  if (AOffset < 0 && LBase + AOffset < 0) return -1;
  // A position past the end is allowed; the next write fills the gap with zeros.
  FPosition = LBase + AOffset;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t ANewSize) {
  if (ANewSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(ANewSize));
  if (FPosition > ANewSize) FPosition = ANewSize;
}

void TMemoryStream::LoadFromStream(TStream& AStream) {
  AStream.SetPosition(0);
  const int64_t LSize = AStream.GetSize();
  FData.clear();
  FPosition = 0;
  if (LSize > 0) {
    FData.resize(static_cast<size_t>(LSize));
    AStream.ReadBuffer(FData.data(), LSize);
  }
}

void TMemoryStream::SaveToStream(TStream& AStream) const {
  // Saves from the first byte whatever FPosition is, and writes at the target's current position.
  AStream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

// ---------------------------------------------------------------------------
// Buffered input and output

TBufferedInputStream::TBufferedInputStream(TStream& ASource)
    : FSource(ASource), FSize(std::max<int64_t>(0, ASource.GetSize())) {}

const TBufferedInputStream::TCachedBlock* TBufferedInputStream::Block(int64_t ABlock) {
  ++FTick;
  if (FCache[FLast].Index == ABlock) {
    FCache[FLast].Used = FTick;
    return &FCache[FLast];
  }
  size_t Victim = 0;
  for (size_t I = 0; I < kBlocks; ++I) {
    if (FCache[I].Index == ABlock) {
      FCache[I].Used = FTick;
      FLast = I;
      return &FCache[I];
    }
    // Slots never filled have Used 0, while FTick is at least 1 by now, so empty slots are taken
    // before a loaded block is evicted.
    if (FCache[I].Used < FCache[Victim].Used) Victim = I;
  }
  TCachedBlock& B = FCache[Victim];
  // The slot is disowned before its bytes are overwritten; if the seek fails or the read throws,
  // it cannot be served under its old index.
  B.Index = -1;
  B.Size = 0;
  const int64_t Start = ABlock * kBlock;
  const int64_t Want = std::min<int64_t>(kBlock, FSize - Start);
  if (Want <= 0) return nullptr;
  if (!B.Data) B.Data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(kBlock));
  if (FSource.Seek(Start, TSeekOrigin::soBeginning) != Start) return nullptr;
  int64_t Got = 0;
  while (Got < Want) {
    const int64_t N = FSource.Read(B.Data.get() + Got, Want - Got);
    if (N <= 0) break;
    Got += N;
  }
  B.Size = Got;
  B.Index = ABlock;
  B.Used = FTick;
  FLast = Victim;
  return &B;
}

int64_t TBufferedInputStream::Read(void* ABuffer, int64_t ACount) {
  if (ACount <= 0 || FPos >= FSize) return 0;
  ACount = std::min(ACount, FSize - FPos);
  auto* Out = static_cast<char*>(ABuffer);
  // Above half the cache, 16 blocks or 1 MiB, a read bypasses the blocks, which would otherwise
  // evict much of what is cached.
  if (ACount > kBlock * static_cast<int64_t>(kBlocks / 2)) {
    if (FSource.Seek(FPos, TSeekOrigin::soBeginning) != FPos) return 0;
    const int64_t N = FSource.Read(Out, ACount);
    if (N > 0) FPos += N;
    return std::max<int64_t>(N, 0);
  }
  int64_t Done = 0;
  while (Done < ACount) {
    const int64_t Index = FPos / kBlock;
    const TCachedBlock* B = Block(Index);
    // Position 70000 lies in block 1 at offset 70000 - 65536 = 4464.
    const int64_t Offset = FPos - Index * kBlock;
    // A missing or short block ends the loop, and the bytes copied so far are returned.
    if (!B || Offset >= B->Size) break;
    const int64_t N = std::min(ACount - Done, B->Size - Offset);
    std::memcpy(Out + Done, B->Data.get() + Offset, static_cast<size_t>(N));
    Done += N;
    FPos += N;
  }
  return Done;
}

int64_t TBufferedInputStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int64_t Base = AOrigin == TSeekOrigin::soBeginning ? 0 : AOrigin == TSeekOrigin::soCurrent ? FPos : FSize;
  // Negative positions become 0 instead of failing; a position past the end is kept, and Read then
  // returns 0.
  FPos = std::max<int64_t>(0, Base + AOffset);
  return FPos;
}

TBufferedOutputStream::TBufferedOutputStream(TStream& ATarget) : FTarget(ATarget), FBase(ATarget.GetPosition()) {}

int64_t TBufferedOutputStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  if (static_cast<size_t>(ACount) >= kChunk) {
    // Buffered bytes come earlier in the stream, so they must reach the target before this block
    // does.
    Flush();
    FTarget.WriteBuffer(ABuffer, ACount);
    FBase += ACount;
    return ACount;
  }
  // The buffer never grows past its one allocation.
  if (FBuffer.size() + static_cast<size_t>(ACount) > kChunk) Flush();
  if (FBuffer.capacity() < kChunk) FBuffer.reserve(kChunk);
  FBuffer.append(static_cast<const char*>(ABuffer), static_cast<size_t>(ACount));
  return ACount;
}

int64_t TBufferedOutputStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  // Asking for the position counts the pending bytes and does not flush, so GetPosition stays
  // cheap between small writes.
  if (AOrigin == TSeekOrigin::soCurrent && AOffset == 0) return FBase + static_cast<int64_t>(FBuffer.size());
  Flush();
  FBase = FTarget.Seek(AOffset, AOrigin);
  return FBase;
}

int64_t TBufferedOutputStream::GetSize() {
  Flush();
  return FTarget.GetSize();
}

void TBufferedOutputStream::SetSize(int64_t ANewSize) {
  Flush();
  FTarget.SetSize(ANewSize);
  // Resizing may move the target's position, as TMemoryStream does when it shrinks, so FBase is
  // read again.
  FBase = FTarget.GetPosition();
}

void TBufferedOutputStream::Flush() {
  if (FBuffer.empty()) return;
  // If this raises, FBase and FBuffer are left as they were.
  FTarget.WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  FBase += static_cast<int64_t>(FBuffer.size());
  FBuffer.clear();
}

}  // namespace zembra
