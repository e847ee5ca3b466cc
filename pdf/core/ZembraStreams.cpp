#include "pdf/core/ZembraStreams.h"

#include <algorithm>
#include <cstring>

namespace zembra {

int64_t TStream::GetSize() {
  const int64_t LPos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t LSize = Seek(0, TSeekOrigin::soEnd);
  Seek(LPos, TSeekOrigin::soBeginning);
  return LSize;
}

void TStream::ReadBuffer(void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return;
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
  AStream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

}  // namespace zembra
