// Byte streams of the engine: the abstract stream, a memory stream, buffered
// views for reading and writing another stream, and the errors that stream
// operations raise.
#pragma once

#include <cstdint>
#include <memory>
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

// Reads of another stream served from a few cached blocks of it, so that
// objects read one at a time, in file order or jumping about, cost a system
// call per block instead of a seek, a read and a size query each. The source
// must not change while this stream reads it, and must outlive it; reads
// larger than the cache go straight to the source. Never writes.
class TBufferedInputStream : public TStream {
 public:
  explicit TBufferedInputStream(TStream& ASource);
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t) override {}

  static constexpr int64_t kBlock = 64 * 1024;
  static constexpr size_t kBlocks = 32;

 private:
  struct TCachedBlock {
    int64_t Index = -1;
    uint64_t Used = 0;
    int64_t Size = 0;  // bytes held (fewer at the end of the source)
    // kBlock bytes, allocated when first used and never cleared: only the
    // Size bytes read into it are served.
    std::unique_ptr<char[]> Data;
  };
  // The cached block that holds ABlock (an index), loaded when missing;
  // nullptr when the source gives nothing there.
  const TCachedBlock* Block(int64_t ABlock);

  TStream& FSource;
  int64_t FSize;
  int64_t FPos = 0;
  uint64_t FTick = 0;
  size_t FLast = 0;  // the slot of the last block served
  TCachedBlock FCache[kBlocks];
};

// Gathers small writes to another stream into large ones (a writer hands
// over one object at a time); large writes go straight through. Flush before
// the target is committed or read: the destructor does not flush, so that a
// failure is never written behind the caller's back.
class TBufferedOutputStream : public TStream {
 public:
  explicit TBufferedOutputStream(TStream& ATarget);
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t GetSize() override;
  void SetSize(int64_t ANewSize) override;
  // Raises EWriteError when the target takes fewer bytes.
  void Flush();

 private:
  static constexpr size_t kChunk = 256 * 1024;
  TStream& FTarget;
  int64_t FBase;
  ByteString FBuffer;
};

}  // namespace zembra
