/*
 * Recognizes an image by its first bytes and takes size, colour depth and resolution from its
 * header fields. ReadImageInfo resets the result, tests the signatures and decodes GIF and BMP
 * itself, while PNG, JPEG and TIFF go to their own readers. Those walk chunks, segments or
 * directory entries with a fixed limit on the steps. AInfo can be partly filled when the result is
 * false.
 */
#include "tools/common/ToolsImageInfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace trevalo::tools {

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p)
{
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadPng(const TByteSource& ASource, TImageInfo& AInfo)
{
  // 33 bytes hold the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
  // checksum 4.
  uint8_t h[33];
  if (!ASource.ReadAt(0, h, sizeof h) || std::memcmp(h + 12, "IHDR", 4) != 0)
    return false;
  AInfo.FFormat = "PNG";
  AInfo.FWidth = Be32(h + 16);
  AInfo.FHeight = Be32(h + 20);
  // Samples per pixel by colour type, with 0 for the undefined types 1 and 5. Type 6 at depth 8
  // gives 8 * 4 = 32 bits.
  static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
  uint8_t depth = h[24], type = h[25];
  AInfo.FBitsPerPixel = type < 7 ? depth * channels[type] : 0;
  // The physical size chunk comes before the image data.
  int64_t pos = 8 + 8 + Be32(h + 8) + 4;
  for (int i = 0; i < 256 && pos + 8 <= ASource.GetSize(); ++i) {
    uint8_t c[8];
    if (!ASource.ReadAt(pos, c, 8))
      break;
    uint32_t len = Be32(c);
    if (std::memcmp(c + 4, "IDAT", 4) == 0 || std::memcmp(c + 4, "IEND", 4) == 0)
      break;
    if (std::memcmp(c + 4, "pHYs", 4) == 0 && len == 9) {
      uint8_t p[9];
      // Unit 1 means pixels per metre, and an inch is 0.0254 m: 3780 gives 96.012 DPI. With
      // another unit the values are only a ratio, so the DPI stays 0.
      if (ASource.ReadAt(pos + 8, p, 9) && p[8] == 1) {
        AInfo.FDpiX = Be32(p) * 0.0254;
        AInfo.FDpiY = Be32(p + 4) * 0.0254;
      }
      break;
    }
    // 12 is the length, type and checksum around the data. The sum is 64 bits wide, so a length
    // near 4 GiB cannot wrap it.
    pos += 12 + static_cast<int64_t>(len);
  }
  return AInfo.FWidth > 0 && AInfo.FHeight > 0;
}

bool ReadJpeg(const TByteSource& ASource, TImageInfo& AInfo)
{
  AInfo.FFormat = "JPEG";
  int64_t pos = 2, size = ASource.GetSize();
  for (int i = 0; i < 4096 && pos + 4 <= size; ++i) {
    uint8_t m[4];
    if (!ASource.ReadAt(pos, m, 4))
      return false;
    if (m[0] != 0xFF)
      return false;
    if (m[1] == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    uint8_t marker = m[1];
    // These markers carry no length field, so only their own two bytes are skipped.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA)
      break;
    uint16_t len = Be16(m + 2);
    if (len < 2)
      return false;
    if (marker == 0xE0 && len >= 16) {
      uint8_t j[14];
      if (ASource.ReadAt(pos + 4, j, sizeof j) && std::memcmp(j, "JFIF\0", 5) == 0) {
        uint16_t dx = Be16(j + 8), dy = Be16(j + 10);
        // Unit 1 is dots per inch, unit 2 dots per centimetre: 118 becomes 299.72 DPI.
        if (j[7] == 1)
          AInfo.FDpiX = dx, AInfo.FDpiY = dy;
        else if (j[7] == 2)
          AInfo.FDpiX = dx * 2.54, AInfo.FDpiY = dy * 2.54;
      }
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && len >= 8) {
      // Bits per sample, height, width and component count of the frame header; 8 bits and 3
      // components give 24. C4, C8 and CC lie in the same marker range but are no frame headers.
      uint8_t f[6];
      if (!ASource.ReadAt(pos + 4, f, sizeof f))
        return false;
      AInfo.FHeight = Be16(f + 1);
      AInfo.FWidth = Be16(f + 3);
      AInfo.FBitsPerPixel = f[0] * f[5];
      // Only the width is tested, because JPEG allows a height of 0 here that a later DNL segment
      // supplies.
      return AInfo.FWidth > 0;
    }
    pos += 2 + len;
  }
  return false;
}

bool ReadTiff(const TByteSource& ASource, TImageInfo& AInfo)
{
  uint8_t h[8];
  if (!ASource.ReadAt(0, h, 8))
    return false;
  bool le = h[0] == 'I';
  auto u16 = [&](const uint8_t* p) { return le ? Le16(p) : Be16(p); };
  auto u32 = [&](const uint8_t* p) { return le ? Le32(p) : Be32(p); };
  AInfo.FFormat = "TIFF";
  uint32_t ifd = u32(h + 4);
  uint8_t cnt[2];
  if (!ASource.ReadAt(ifd, cnt, 2))
    return false;
  uint16_t n = u16(cnt);
  // Inches are the TIFF default when tag 296 is missing.
  int unit = 2;
  double resX = 0, resY = 0;
  int bits = 0, samples = 1;
  for (uint16_t i = 0; i < n && i < 4096; ++i) {
    uint8_t e[12];
    if (!ASource.ReadAt(static_cast<int64_t>(ifd) + 2 + 12 * static_cast<int64_t>(i), e, 12))
      return false;
    uint16_t tag = u16(e), type = u16(e + 2);
    // A type 3 value fills only the first two bytes of the field. Read as 32 bits in a big-endian
    // file, 5 would become 327680.
    uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    auto rational = [&] {
      uint8_t r[8];
      if (type != 5 || !ASource.ReadAt(u32(e + 8), r, 8) || u32(r + 4) == 0)
        return 0.0;
      return static_cast<double>(u32(r)) / u32(r + 4);
    };
    switch (tag) {
    case 256: AInfo.FWidth = value; break;
    case 257: AInfo.FHeight = value; break;
    // Several values, as for RGB, are not taken from the field; 8 bits per sample is assumed
    // instead.
    case 258: bits = type == 3 && u32(e + 4) == 1 ? static_cast<int>(value) : 8; break;
    case 277: samples = static_cast<int>(value); break;
    case 282: resX = rational(); break;
    case 283: resY = rational(); break;
    case 296: unit = static_cast<int>(value); break;
    default: break;
    }
  }
  // Converted after the loop, when both resolutions and the unit are known.
  if (unit == 3)
    resX *= 2.54, resY *= 2.54;
  if (unit == 2 || unit == 3)
    AInfo.FDpiX = resX, AInfo.FDpiY = resY;
  AInfo.FBitsPerPixel = bits * samples;
  return AInfo.FWidth > 0 && AInfo.FHeight > 0;
}

} // namespace

bool ReadImageInfo(const TByteSource& ASource, TImageInfo& AInfo)
{
  AInfo = TImageInfo {};
  uint8_t sig[30] = {};
  // The read is cut to the file size and the rest of sig stays zero, so the comparisons below are
  // defined for short files too.
  if (!ASource.ReadAt(0, sig, std::min<int64_t>(ASource.GetSize(), sizeof sig)) || ASource.GetSize() < 6)
    return false;
  if (std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8) == 0)
    return ReadPng(ASource, AInfo);
  if (sig[0] == 0xFF && sig[1] == 0xD8)
    return ReadJpeg(ASource, AInfo);
  if (std::memcmp(sig, "GIF87a", 6) == 0 || std::memcmp(sig, "GIF89a", 6) == 0) {
    if (ASource.GetSize() < 11)
      return false;
    AInfo.FFormat = "GIF";
    AInfo.FWidth = Le16(sig + 6);
    AInfo.FHeight = Le16(sig + 8);
    // The low three bits hold the depth minus one: 7 means 8 bits.
    AInfo.FBitsPerPixel = (sig[10] & 0x07) + 1;
    return AInfo.FWidth > 0 && AInfo.FHeight > 0;
  }
  if (sig[0] == 'B' && sig[1] == 'M') {
    uint8_t b[46];
    if (!ASource.ReadAt(0, b, sizeof b))
      return false;
    uint32_t header = Le32(b + 14);
    AInfo.FFormat = "BMP";
    if (header == 12) {
      AInfo.FWidth = Le16(b + 18);
      AInfo.FHeight = Le16(b + 20);
      AInfo.FBitsPerPixel = Le16(b + 24);
    } else if (header >= 40) {
      auto w = static_cast<int32_t>(Le32(b + 18)), hgt = static_cast<int32_t>(Le32(b + 22));
      AInfo.FWidth = w > 0 ? static_cast<uint32_t>(w) : 0;
      // A negative height marks rows stored from the top down. INT32_MIN is sorted out first
      // because negating it overflows.
      AInfo.FHeight = hgt == INT32_MIN ? 0 : static_cast<uint32_t>(hgt < 0 ? -hgt : hgt);
      AInfo.FBitsPerPixel = Le16(b + 28);
      AInfo.FDpiX = Le32(b + 38) * 0.0254;
      AInfo.FDpiY = Le32(b + 42) * 0.0254;
    } else {
      return false;
    }
    return AInfo.FWidth > 0 && AInfo.FHeight > 0;
  }
  if ((sig[0] == 'I' && sig[1] == 'I' && sig[2] == 42 && sig[3] == 0) ||
      (sig[0] == 'M' && sig[1] == 'M' && sig[2] == 0 && sig[3] == 42))
    return ReadTiff(ASource, AInfo);
  return false;
}

} // namespace trevalo::tools
