/*
 * Reads a ZIP archive in two stages. Open finds the end record, loads the central directory and
 * turns it into a list of entries; unpacking later goes back to the source for one entry's data.
 * Extract and Verify check the stated size against the caller's cap and share Unpack, differing
 * only in what they do with the chunks. The reader keeps a pointer to the source, so the source
 * must outlive it, and Open has to come first.
 */
#include "tools/common/ToolsZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace trevalo::tools {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
  // signed int. The bytes 50 4B 03 04 give 0x04034b50.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t EndOfDirectorySig = 0x06054b50;
constexpr uint32_t DirectoryEntrySig = 0x02014b50;
constexpr uint32_t LocalHeaderSig = 0x04034b50;
constexpr size_t EndOfDirectorySize = 22;
constexpr size_t MaxCommentSize = 65535;

} // namespace

// A second call drops the earlier entries, and with them the pointers Find gave out. Entries read
// before a damaged one stay in the list when the result is false.
bool TZipReader::Open(const TByteSource& ASource)
{
  FSource = &ASource;
  FEntries.clear();
  int64_t size = ASource.GetSize();
  if (size < static_cast<int64_t>(EndOfDirectorySize))
    return false;

  // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
  size_t tailLen = static_cast<size_t>(std::min<int64_t>(size, EndOfDirectorySize + MaxCommentSize));
  std::string tail(tailLen, '\0');
  if (!ASource.ReadAt(size - static_cast<int64_t>(tailLen), tail.data(), tailLen))
    return false;
  const auto* t = reinterpret_cast<const uint8_t*>(tail.data());
  int64_t found = -1;
  // Searches backwards, so the signature nearest the end of the file wins. Starting 22 bytes
  // before the end keeps the field reads below inside the buffer.
  for (int64_t i = static_cast<int64_t>(tailLen - EndOfDirectorySize); i >= 0; --i) {
    if (Le32(t + i) == EndOfDirectorySig) {
      found = i;
      break;
    }
  }
  if (found < 0)
    return false;
  const uint8_t* eocd = t + found;
  uint16_t disk = Le16(eocd + 4), dirDisk = Le16(eocd + 6);
  uint16_t count = Le16(eocd + 10);
  uint32_t dirSize = Le32(eocd + 12), dirOffset = Le32(eocd + 16);
  if (disk != 0 || dirDisk != 0 || count == 0xFFFF || dirOffset == 0xFFFFFFFFu)
    return false;  // split archives and ZIP64 are not used by documents we read
  // Checked before the buffer is allocated, since both numbers come from the file. The offset is
  // widened to 64 bits so that the sum cannot wrap.
  if (dirSize > MaxDirectoryBytes || static_cast<int64_t>(dirOffset) + dirSize > size)
    return false;

  std::string dir(dirSize, '\0');
  if (!ASource.ReadAt(dirOffset, dir.data(), dirSize))
    return false;
  const auto* d = reinterpret_cast<const uint8_t*>(dir.data());
  size_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // pos never passes dirSize, so the subtraction cannot wrap. 46 is the fixed part of an entry;
    // with an 8-byte name and nothing else the next entry starts 54 bytes on.
    if (dirSize - pos < 46 || Le32(d + pos) != DirectoryEntrySig)
      return false;
    TZipEntry e;
    e.FFlags = Le16(d + pos + 8);
    e.FMethod = Le16(d + pos + 10);
    e.FCrc32 = Le32(d + pos + 16);
    e.FCompressedSize = Le32(d + pos + 20);
    e.FSize = Le32(d + pos + 24);
    uint16_t nameLen = Le16(d + pos + 28), extraLen = Le16(d + pos + 30), commentLen = Le16(d + pos + 32);
    e.FLocalOffset = Le32(d + pos + 42);
    size_t entryLen = 46u + nameLen + extraLen + commentLen;
    if (dirSize - pos < entryLen)
      return false;
    e.FName.assign(reinterpret_cast<const char*>(d + pos + 46), nameLen);
    if (e.FLocalOffset >= static_cast<uint64_t>(size) || e.FCompressedSize > static_cast<uint64_t>(size))
      return false;
    FEntries.push_back(std::move(e));
    pos += entryLen;
  }
  return true;
}

// The pointer leads into FEntries. When a name occurs twice, the first entry is returned.
const TZipEntry* TZipReader::Find(const std::string& AName) const
{
  for (const auto& e : FEntries)
    if (e.FName == AName)
      return &e;
  return nullptr;
}

bool TZipReader::Extract(const TZipEntry& AEntry, std::string& AData, size_t AMaxSize) const
{
  AData.clear();
  if (AEntry.FSize > AMaxSize)
    return false;
  // The stated size is only a claim at this point, so at most 1 MiB is reserved up front and
  // larger entries grow as data arrives.
  AData.reserve(static_cast<size_t>(std::min<uint64_t>(AEntry.FSize, 1u << 20)));
  bool ok = Unpack(AEntry, [&](const char* AChunk, size_t ALength) { AData.append(AChunk, ALength); });
  if (!ok)
    AData.clear();
  return ok;
}

bool TZipReader::Verify(const TZipEntry& AEntry, uint64_t AMaxSize) const
{
  if (AEntry.FSize > AMaxSize)
    return false;
  return Unpack(AEntry, [](const char*, size_t) {});
}

// The sink gets chunks before the final size and CRC-32 test, so whatever it collected counts only
// when the result is true; Extract clears its output otherwise.
bool TZipReader::Unpack(const TZipEntry& AEntry, const std::function<void(const char*, size_t)>& ASink) const
{
  if (!FSource || (AEntry.FFlags & 1) != 0)
    return false;
  uint8_t local[30];
  if (!FSource->ReadAt(static_cast<int64_t>(AEntry.FLocalOffset), local, sizeof local) ||
      Le32(local) != LocalHeaderSig)
    return false;
  // The name and extra lengths are taken from the local header, as its extra field may differ in
  // length from the directory's. At offset 0 with an 8-byte name and no extra field, the data
  // starts at 38.
  uint64_t dataOffset = AEntry.FLocalOffset + 30 + Le16(local + 26) + Le16(local + 28);
  int64_t size = FSource->GetSize();
  if (dataOffset > static_cast<uint64_t>(size) || AEntry.FCompressedSize > static_cast<uint64_t>(size) - dataOffset)
    return false;

  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  if (AEntry.FMethod == 0) {
    if (AEntry.FCompressedSize != AEntry.FSize)
      return false;
    std::string chunk(64 * 1024, '\0');
    for (uint64_t at = 0; at < AEntry.FSize;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(AEntry.FSize - at, chunk.size()));
      if (!FSource->ReadAt(static_cast<int64_t>(dataOffset + at), chunk.data(), n))
        return false;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n));
      ASink(chunk.data(), n);
      at += n;
    }
    total = AEntry.FSize;
  } else if (AEntry.FMethod == 8) {
    z_stream zs {};
    // Negative window bits select raw deflate, the form ZIP stores, without a zlib header or
    // checksum.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
      return false;
    std::string in(64 * 1024, '\0');
    char out[64 * 1024];
    uint64_t left = AEntry.FCompressedSize;
    uint64_t at = dataOffset;
    int rc = Z_OK;
    bool ok = true;
    while (rc != Z_STREAM_END && ok) {
      if (zs.avail_in == 0) {
        if (left == 0) {
          ok = false;  // compressed data ended before the deflate stream did
          break;
        }
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
        if (!FSource->ReadAt(static_cast<int64_t>(at), in.data(), n)) {
          ok = false;
          break;
        }
        at += n;
        left -= n;
        zs.next_in = reinterpret_cast<Bytef*>(in.data());
        zs.avail_in = static_cast<uInt>(n);
      }
      zs.next_out = reinterpret_cast<Bytef*>(out);
      zs.avail_out = sizeof out;
      rc = inflate(&zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) {
        ok = false;
        break;
      }
      size_t produced = sizeof out - zs.avail_out;
      // Tested before the sink is called, so it never receives more than FSize bytes, which the
      // callers have already held to their cap.
      if (total + produced > AEntry.FSize) {
        ok = false;
        break;
      }
      crc = crc32(crc, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(produced));
      ASink(out, produced);
      total += produced;
      // No output is normal once the input is used up, as the next round refills it. With input
      // left over, the loop might never end.
      if (rc == Z_OK && produced == 0 && zs.avail_in > 0) {
        ok = false;  // no progress
        break;
      }
    }
    // Failures inside the loop break rather than return, so that the zlib state is released here
    // for them too.
    inflateEnd(&zs);
    if (!ok)
      return false;
  } else {
    return false;
  }
  return total == AEntry.FSize && static_cast<uint32_t>(crc) == AEntry.FCrc32;
}

bool TZipReader::ExtractByName(const std::string& AName, std::string& AData, size_t AMaxSize) const
{
  const TZipEntry* e = Find(AName);
  if (!e) {
    AData.clear();
    return false;
  }
  return Extract(*e, AData, AMaxSize);
}

} // namespace trevalo::tools
