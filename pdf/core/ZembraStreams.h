// Byte streams of the engine: the abstract stream, a memory stream and the
// errors that stream operations raise.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};
class EFileStreamError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// Raised when a file cannot be created or opened.
class EFCreateError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};
class EFOpenError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A positioned byte stream. Read and Write move at most ACount bytes and
// return how many moved; Seek returns the new position (or -1 on failure).
class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
  virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
  virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;
  virtual int64_t GetSize();
  // Raises EStreamError when the size cannot be set.
  virtual void SetSize(int64_t ANewSize) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t APosition) { Seek(APosition, TSeekOrigin::soBeginning); }

  // Exactly ACount bytes or EReadError / EWriteError.
  void ReadBuffer(void* ABuffer, int64_t ACount);
  void WriteBuffer(const void* ABuffer, int64_t ACount);
  void WriteString(std::string_view AData) { WriteBuffer(AData.data(), static_cast<int64_t>(AData.size())); }
  // Up to ACount bytes from the current position (fewer at the end).
  ByteString ReadString(int64_t ACount);
  // Copies ACount bytes from ASource's position; ACount 0 copies the whole of
  // ASource from its start. Returns the bytes copied.
  int64_t CopyFrom(TStream& ASource, int64_t ACount);
};

// A stream over bytes held in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string_view AData) : FData(AData) {}

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t ANewSize) override;

  void Clear() { FData.clear(); FPosition = 0; }
  const char* Memory() const { return FData.data(); }
  char* Memory() { return FData.data(); }
  // The whole content.
  const ByteString& DataString() const { return FData; }
  void SetDataString(ByteString AData) { FData = std::move(AData); FPosition = 0; }

  void LoadFromStream(TStream& AStream);
  void SaveToStream(TStream& AStream) const;

 private:
  ByteString FData;
  int64_t FPosition = 0;
};

}  // namespace zembra
