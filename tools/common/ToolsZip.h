// A small reader of ZIP archives (the container of OOXML and ODF documents).
// It trusts nothing in the archive: the central directory is bounded, every
// entry's local header is checked, inflation stops at a caller's cap and the
// CRC-32 and size of what comes out must match the directory.
#pragma once

#include "tools/common/ToolsByteSource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trevalo::tools {

struct TZipEntry {
  std::string FName;
  uint16_t FMethod = 0;  // 0 stored, 8 deflated
  uint16_t FFlags = 0;
  uint32_t FCrc32 = 0;
  uint64_t FCompressedSize = 0;
  uint64_t FSize = 0;
  uint64_t FLocalOffset = 0;
};

class TZipReader {
public:
  // Largest central directory and number of entries accepted.
  static constexpr uint32_t MaxDirectoryBytes = 16u << 20;
  static constexpr uint32_t MaxEntries = 65535;

  // Reads the central directory. False when there is none or it is damaged.
  bool Open(const TByteSource& ASource);
  const std::vector<TZipEntry>& GetEntries() const { return FEntries; }
  // Entry of that exact name, or nullptr.
  const TZipEntry* Find(const std::string& AName) const;
  // Unpacks an entry. False when it is encrypted, damaged, of an unknown method,
  // or bigger than AMaxSize.
  bool Extract(const TZipEntry& AEntry, std::string& AData, size_t AMaxSize) const;
  // Unpacks an entry only to check it, keeping nothing.
  bool Verify(const TZipEntry& AEntry, uint64_t AMaxSize) const;
  // Find and Extract together.
  bool ExtractByName(const std::string& AName, std::string& AData, size_t AMaxSize) const;

private:
  bool Unpack(const TZipEntry& AEntry, const std::function<void(const char*, size_t)>& ASink) const;
  const TByteSource* FSource = nullptr;
  std::vector<TZipEntry> FEntries;
};

} // namespace trevalo::tools
