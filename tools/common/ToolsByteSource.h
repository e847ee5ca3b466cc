// Random-access readers of outside bytes for the exporter tools: a file read
// piecewise (never loaded whole) or a buffer in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trevalo::tools {

class TByteSource {
public:
  virtual ~TByteSource() = default;
  virtual int64_t GetSize() const = 0;
  // Reads exactly ALength bytes at AOffset; false when they are not all there.
  virtual bool ReadAt(int64_t AOffset, void* ABuffer, size_t ALength) const = 0;
  // Reads up to ALength bytes at AOffset (fewer at the end of the data).
  std::string ReadUpTo(int64_t AOffset, size_t ALength) const;
};

class TMemorySource : public TByteSource {
public:
  TMemorySource(const void* AData, size_t ASize) : FData(static_cast<const uint8_t*>(AData)), FSize(ASize) {}
  int64_t GetSize() const override { return static_cast<int64_t>(FSize); }
  bool ReadAt(int64_t AOffset, void* ABuffer, size_t ALength) const override;

private:
  const uint8_t* FData;
  size_t FSize;
};

class TFileSource : public TByteSource {
public:
  TFileSource() = default;
  ~TFileSource() override;
  TFileSource(const TFileSource&) = delete;
  TFileSource& operator=(const TFileSource&) = delete;

  // Opens a regular file for reading; false (with errno set) otherwise.
  bool Open(const std::string& AFileName);
  bool IsOpen() const { return FHandle >= 0; }
  int GetHandle() const { return FHandle; }
  int64_t GetSize() const override { return FSize; }
  bool ReadAt(int64_t AOffset, void* ABuffer, size_t ALength) const override;

private:
  int FHandle = -1;
  int64_t FSize = 0;
};

} // namespace trevalo::tools
