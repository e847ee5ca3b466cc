// A small forward reader over bytes from a byte string, a byte array, a memory
// block, a stream or a file: reads of the next n bytes, and distances from the
// position to the next byte that is (or is not) in a set.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TStream;

enum class TZMLBufferSource { bsAnsiString, bsPointer, bsByteArray, bsStream };

// Reads never raise on reaching the end: short reads return fewer bytes,
// fixed-size reads return 0, searches return -1. Multi-byte reads are
// little-endian.
class TZMLBuffer {
 public:
  TZMLBuffer() = default;
  TZMLBuffer(const TZMLBuffer&) = delete;
  TZMLBuffer& operator=(const TZMLBuffer&) = delete;
  ~TZMLBuffer();

  // Each source setter resets the buffer and rewinds it.
  void SetAnsiStringSource(const ByteString& ASource);
  void SetByteArraySource(const TZMLByteArray& AByteArray);
  // AStream is not owned and must outlive its use here.
  void SetStreamSource(TStream* AStream);
  // The block is not owned and must outlive its use here.
  void SetPointerSource(const void* AData, uint32_t ALength);
  // Opens the file for reading with other writers denied; raises the stream
  // layer's file-open error when that fails.
  void SetFileSource(const WideString& AFileName);

  TZMLByteArray ReadByteArray(int32_t AByteCount);
  uint8_t ReadByte();
  uint16_t ReadWord();
  uint32_t ReadCardinal();
  int32_t ReadInteger();
  ByteString ReadAnsiString(int32_t AStringLength);

  // Offset from the position to the first byte that equals / differs from
  // AValue, is in / is not in AValues; -1 when the source ends first. The
  // position does not move.
  int64_t DistanceToByte(uint8_t AValue);
  int64_t DistanceToOtherByte(uint8_t AValue);
  int64_t DistanceToAnyByte(const TZMLByteArray& AValues);
  int64_t DistanceToOtherBytes(const TZMLByteArray& AValues);

  int64_t GetPosition() const { return FPosition; }
  // Ignored for a negative value or one beyond the length.
  void SetPosition(int64_t AValue);
  int64_t GetBufferLength() const { return FBufferLength; }
  // Resizes the source; a pointer source never grows beyond its block.
  void SetBufferLength(int64_t AValue);
  TZMLBufferSource GetSourceType() const { return FSourceType; }

 private:
  void Reset();
  // Copies ACount bytes at AOffset (inside the source) to ADest; a stream that
  // delivers fewer leaves the rest as it was.
  void CopyOut(int64_t AOffset, int64_t ACount, uint8_t* ADest);
  // Offset of the first byte from the position for which AMatch[byte] holds.
  int64_t Distance(const bool (&AMatch)[256]);

  int64_t FPosition = 0;
  int64_t FBufferLength = 0;
  TZMLBufferSource FSourceType = TZMLBufferSource::bsByteArray;
  ByteString FAnsiStringSource;
  TZMLByteArray FByteArraySource;
  TStream* FStreamSource = nullptr;
  const uint8_t* FPointerSource = nullptr;
  int64_t FPointerMax = 0;
  std::unique_ptr<TStream> FOwnedStream;  // set when the buffer opened the file itself
};

}  // namespace zembra
