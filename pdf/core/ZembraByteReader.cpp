/*
 * Puts one random-access view over five kinds of source and builds sequential reads and forward
 * searches on it. A source setter first resets everything, so one source is live at a time, and
 * FPosition and FBufferLength then bound what the other methods may touch. The fixed-size reads go
 * through ReadByteArray, which clamps the count and advances, while the Distance functions build a
 * 256-entry membership table and share one search that leaves the position alone. Both paths fetch
 * stream bytes through CopyOut, which seeks before reading.
 */
#include "pdf/core/ZembraByteReader.h"

#include <algorithm>
#include <cstring>

#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {
// Stream sources are searched in windows that double from this size, up to a
// ceiling so that a long search never allocates much.
constexpr int64_t FirstWindow = 1024;
constexpr int64_t LargestWindow = 1 << 20;
}  // namespace

TZMLBuffer::~TZMLBuffer() { Reset(); }

// Restores the state of a new buffer. A stream opened by SetFileSource is closed here, and a
// borrowed stream or block is merely forgotten.
void TZMLBuffer::Reset() {
  FOwnedStream.reset();
  FSourceType = TZMLBufferSource::bsByteArray;
  FBufferLength = 0;
  FPosition = 0;
  FAnsiStringSource.clear();
  FByteArraySource.clear();
  FStreamSource = nullptr;
  FPointerSource = nullptr;
  FPointerMax = 0;
}

void TZMLBuffer::SetAnsiStringSource(const ByteString& ASource) {
  Reset();
  FSourceType = TZMLBufferSource::bsAnsiString;
  FAnsiStringSource = ASource;
  FBufferLength = static_cast<int64_t>(FAnsiStringSource.size());
}

void TZMLBuffer::SetByteArraySource(const TZMLByteArray& AByteArray) {
  Reset();
  FSourceType = TZMLBufferSource::bsByteArray;
  FByteArraySource = AByteArray;
  FBufferLength = static_cast<int64_t>(FByteArraySource.size());
}

// The length is sampled once, so bytes added to the stream later stay out of reach. A null stream
// or a negative size gives an empty source.
void TZMLBuffer::SetStreamSource(TStream* AStream) {
  Reset();
  FSourceType = TZMLBufferSource::bsStream;
  FStreamSource = AStream;
  FBufferLength = AStream ? std::max<int64_t>(AStream->GetSize(), 0) : 0;
}

// FPointerMax keeps the full block size, so SetBufferLength can shrink the view and later widen it
// again up to that size.
void TZMLBuffer::SetPointerSource(const void* AData, uint32_t ALength) {
  Reset();
  FSourceType = TZMLBufferSource::bsPointer;
  FPointerSource = static_cast<const uint8_t*>(AData);
  // A missing block has no bytes, whatever length comes with it.
  FPointerMax = AData ? ALength : 0;
  FBufferLength = FPointerMax;
}

void TZMLBuffer::SetFileSource(const WideString& AFileName) {
  Reset();
  // Opened after Reset and before the fields are set, so a failed open leaves an empty buffer.
  std::unique_ptr<TStream> Stream = OpenWideFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  FSourceType = TZMLBufferSource::bsStream;
  FStreamSource = Stream.get();
  FOwnedStream = std::move(Stream);
  FBufferLength = std::max<int64_t>(FStreamSource->GetSize(), 0);
}

// Does no bounds checks: callers clamp the range to the source first.
void TZMLBuffer::CopyOut(int64_t AOffset, int64_t ACount, uint8_t* ADest) {
  switch (FSourceType) {
    case TZMLBufferSource::bsAnsiString:
      std::memcpy(ADest, FAnsiStringSource.data() + AOffset, static_cast<size_t>(ACount));
      break;
    case TZMLBufferSource::bsByteArray:
      std::memcpy(ADest, FByteArraySource.data() + AOffset, static_cast<size_t>(ACount));
      break;
    case TZMLBufferSource::bsPointer:
      std::memcpy(ADest, FPointerSource + AOffset, static_cast<size_t>(ACount));
      break;
    case TZMLBufferSource::bsStream:
      // Seeking each time makes the result independent of where the stream was left.
      if (!FStreamSource || FStreamSource->Seek(AOffset, TSeekOrigin::soBeginning) != AOffset) return;
      while (ACount > 0) {
        const int64_t Got = FStreamSource->Read(ADest, ACount);
        // A count above the request would drive ACount negative, so it ends the loop like an
        // error.
        if (Got <= 0 || Got > ACount) break;
        ADest += Got;
        ACount -= Got;
      }
      break;
  }
}

// At position 8 of 10 a request for 4 returns 2 bytes and moves to 10. A negative count returns
// nothing and leaves the position.
TZMLByteArray TZMLBuffer::ReadByteArray(int32_t AByteCount) {
  int64_t Count = AByteCount;
  if (Count > FBufferLength - FPosition) Count = FBufferLength - FPosition;
  if (Count <= 0) return {};
  TZMLByteArray Result(static_cast<size_t>(Count), 0);
  CopyOut(FPosition, Count, Result.data());
  FPosition += Count;
  return Result;
}

uint8_t TZMLBuffer::ReadByte() {
  const TZMLByteArray Bytes = ReadByteArray(1);
  return Bytes.size() == 1 ? Bytes[0] : 0;
}

// Bytes 34 12 give 0x1234. With one byte left the result is 0 and that byte is still consumed.
uint16_t TZMLBuffer::ReadWord() {
  const TZMLByteArray Bytes = ReadByteArray(2);
  if (Bytes.size() != 2) return 0;
  return static_cast<uint16_t>(Bytes[0] | (Bytes[1] << 8));
}

uint32_t TZMLBuffer::ReadCardinal() {
  const TZMLByteArray Bytes = ReadByteArray(4);
  if (Bytes.size() != 4) return 0;
  // Widened before shifting, because a top byte of 0x80 or more would not fit a signed int after a
  // shift by 24.
  return static_cast<uint32_t>(Bytes[0]) | (static_cast<uint32_t>(Bytes[1]) << 8) |
         (static_cast<uint32_t>(Bytes[2]) << 16) | (static_cast<uint32_t>(Bytes[3]) << 24);
}

int32_t TZMLBuffer::ReadInteger() { return static_cast<int32_t>(ReadCardinal()); }

ByteString TZMLBuffer::ReadAnsiString(int32_t AStringLength) {
  const TZMLByteArray Bytes = ReadByteArray(std::max<int32_t>(AStringLength, 0));
  return ByteString(Bytes.begin(), Bytes.end());
}

// Sources in memory are scanned in place; a stream has no address to scan and takes the window
// loop.
int64_t TZMLBuffer::Distance(const bool (&AMatch)[256]) {
  const int64_t Remaining = FBufferLength - FPosition;
  if (Remaining <= 0) return -1;
  const uint8_t* Memory = nullptr;
  switch (FSourceType) {
    case TZMLBufferSource::bsAnsiString:
      Memory = reinterpret_cast<const uint8_t*>(FAnsiStringSource.data());
      break;
    case TZMLBufferSource::bsByteArray:
      Memory = FByteArraySource.data();
      break;
    case TZMLBufferSource::bsPointer:
      Memory = FPointerSource;
      break;
    case TZMLBufferSource::bsStream:
      break;
  }
  if (Memory) {
    const uint8_t* Start = Memory + FPosition;
    for (int64_t I = 0; I < Remaining; ++I)
      if (AMatch[Start[I]]) return I;
    return -1;
  }
  // Stream: read the following bytes in growing windows.
  TZMLByteArray Window;
  int64_t Offset = 0;
  int64_t WindowSize = FirstWindow;
  while (Offset < Remaining) {
    const int64_t Count = std::min(WindowSize, Remaining - Offset);
    // Cleared each time so that a short read cannot leave bytes of the previous window to be
    // matched.
    Window.assign(static_cast<size_t>(Count), 0);
    CopyOut(FPosition + Offset, Count, Window.data());
    for (int64_t I = 0; I < Count; ++I)
      if (AMatch[Window[static_cast<size_t>(I)]]) return Offset + I;
    Offset += Count;
    // Windows run 1024, 2048, 4096 and so on up to 1 MiB.
    WindowSize = std::min(WindowSize * 2, LargestWindow);
  }
  return -1;
}

int64_t TZMLBuffer::DistanceToByte(uint8_t AValue) {
  bool Match[256] = {};
  Match[AValue] = true;
  return Distance(Match);
}

int64_t TZMLBuffer::DistanceToOtherByte(uint8_t AValue) {
  bool Match[256];
  std::fill(std::begin(Match), std::end(Match), true);
  Match[AValue] = false;
  return Distance(Match);
}

// An empty set matches nothing and gives -1.
int64_t TZMLBuffer::DistanceToAnyByte(const TZMLByteArray& AValues) {
  bool Match[256] = {};
  for (uint8_t V : AValues) Match[V] = true;
  return Distance(Match);
}

// An empty set excludes nothing, so the result is 0 while bytes remain.
int64_t TZMLBuffer::DistanceToOtherBytes(const TZMLByteArray& AValues) {
  bool Match[256];
  std::fill(std::begin(Match), std::end(Match), true);
  for (uint8_t V : AValues) Match[V] = false;
  return Distance(Match);
}

void TZMLBuffer::SetPosition(int64_t AValue) {
  if (AValue < 0 || AValue > FBufferLength) return;
  FPosition = AValue;
}

// Growing a string or array source appends zero bytes. For a stream source the underlying stream
// itself is resized, also when the caller owns it.
void TZMLBuffer::SetBufferLength(int64_t AValue) {
  if (AValue < 0) return;
  switch (FSourceType) {
    case TZMLBufferSource::bsAnsiString:
      FAnsiStringSource.resize(static_cast<size_t>(AValue));
      break;
    case TZMLBufferSource::bsByteArray:
      FByteArraySource.resize(static_cast<size_t>(AValue));
      break;
    case TZMLBufferSource::bsPointer:
      if (AValue > FPointerMax) AValue = FPointerMax;
      break;
    case TZMLBufferSource::bsStream:
      if (!FStreamSource) {
        AValue = 0;
        break;
      }
      FStreamSource->SetSize(AValue);
      break;
  }
  FBufferLength = AValue;
  // The position never lies beyond the end.
  if (FPosition > FBufferLength) FPosition = FBufferLength;
}

}  // namespace zembra
