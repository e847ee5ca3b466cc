// Helpers of the TIFF tests: a builder of small TIFF files, a plain LZW
// encoder, PNM reading and the libtiff tools used as independent checkers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/content/PDFTiffImage.h"

namespace tifftest {

using zembra::ByteString;

// A TIFF file put together entry by entry. Values longer than four bytes go
// to data blocks after the header; every directory is linked to the next.
class TTiffBuilder {
 public:
  struct Entry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    ByteString Value;  // values in file byte order; or the raw value field
    bool RawField = false;
  };

  explicit TTiffBuilder(bool ABigEndian = false) : FBE(ABigEndian) {
    FData = FBE ? ByteString("MM") : ByteString("II");
    FData += U16(42);
    FData += U32(0);
  }

  ByteString U16(uint32_t v) const {
    ByteString s(2, '\0');
    s[FBE ? 0 : 1] = char((v >> 8) & 0xFF);
    s[FBE ? 1 : 0] = char(v & 0xFF);
    return s;
  }
  ByteString U32(uint32_t v) const {
    ByteString s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(FBE ? 3 - i : i)] = char((v >> (8 * i)) & 0xFF);
    return s;
  }

  Entry Short(uint16_t tag, std::initializer_list<uint32_t> values) const {
    ByteString v;
    for (uint32_t x : values) v += U16(x);
    return {tag, 3, uint32_t(values.size()), v};
  }
  Entry Long(uint16_t tag, std::vector<uint32_t> values) const {
    ByteString v;
    for (uint32_t x : values) v += U32(x);
    return {tag, 4, uint32_t(values.size()), v};
  }
  Entry Rational(uint16_t tag, uint32_t num, uint32_t den) const {
    return {tag, 5, 1, U32(num) + U32(den)};
  }
  Entry Ascii(uint16_t tag, const ByteString& text) const {
    return {tag, 2, uint32_t(text.size() + 1), text + '\0'};
  }
  // An entry written exactly as given (for damaged files).
  Entry Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) const {
    return {tag, type, count, U32(field), true};
  }

  // Appends bytes at the next even offset and returns where they start.
  uint32_t AddData(const ByteString& bytes) {
    if (FData.size() % 2) FData += '\0';
    const uint32_t at = uint32_t(FData.size());
    FData += bytes;
    return at;
  }

  // Adds a directory (entries sorted by the caller) and links it after the
  // previous one. Returns its offset.
  uint32_t AddIFD(const std::vector<Entry>& entries) {
    std::vector<ByteString> fields;
    for (const Entry& e : entries) {
      if (e.RawField || e.Value.size() <= 4) {
        ByteString f = e.Value;
        f.resize(4, '\0');
        fields.push_back(f);
      } else {
        fields.push_back(U32(AddData(e.Value)));
      }
    }
    if (FData.size() % 2) FData += '\0';
    const uint32_t at = uint32_t(FData.size());
    FData += U16(uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      FData += U16(entries[i].Tag) + U16(entries[i].Type) + U32(entries[i].Count) + fields[i];
    }
    SetPointer(FLastNext, at);
    FLastNext = uint32_t(FData.size());
    FData += U32(0);
    return at;
  }

  // Overwrites the four bytes at APos with a pointer value.
  void SetPointer(uint32_t APos, uint32_t AValue) { FData.replace(APos, 4, U32(AValue)); }
  uint32_t LastNextField() const { return FLastNext; }
  const ByteString& Data() const { return FData; }

 private:
  bool FBE;
  ByteString FData;
  uint32_t FLastNext = 4;
};

// TIFF LZW with literal codes only (a clear code every 200 codes keeps the
// code size at 9 bits). AOldStyle writes the codes least significant bit
// first, as early TIFF writers did.
inline ByteString LZWEncode(const ByteString& AData, bool AOldStyle = false) {
  std::vector<uint32_t> codes{256};
  int sinceClear = 0;
  for (unsigned char c : AData) {
    if (sinceClear == 200) {
      codes.push_back(256);
      sinceClear = 0;
    }
    codes.push_back(c);
    ++sinceClear;
  }
  codes.push_back(257);
  ByteString out;
  uint64_t acc = 0;
  int bits = 0;
  for (uint32_t code : codes) {
    if (AOldStyle) {
      acc |= uint64_t(code) << bits;
      bits += 9;
      while (bits >= 8) {
        out += char(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    } else {
      acc = (acc << 9) | code;
      bits += 9;
      while (bits >= 8) {
        out += char((acc >> (bits - 8)) & 0xFF);
        bits -= 8;
      }
    }
  }
  if (bits > 0) out += AOldStyle ? char(acc & 0xFF) : char((acc << (8 - bits)) & 0xFF);
  return out;
}

inline ByteString ReadFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& APath, const ByteString& AData) {
  std::ofstream out(APath, std::ios::binary);
  out << AData;
}

// A binary PNM (P4, P5, P6 with maxval 255): width, height and the pixel bytes.
struct TPNM {
  char Kind = 0;
  int Width = 0, Height = 0;
  ByteString Pixels;
};

inline TPNM ReadPNM(const std::string& APath) {
  TPNM pnm;
  const ByteString data = ReadFile(APath);
  if (data.size() < 3 || data[0] != 'P') return pnm;
  size_t pos = 2;
  auto number = [&]() {
    while (pos < data.size() && (isspace(static_cast<unsigned char>(data[pos])) || data[pos] == '#')) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    int v = 0;
    while (pos < data.size() && isdigit(static_cast<unsigned char>(data[pos]))) v = v * 10 + (data[pos++] - '0');
    return v;
  };
  pnm.Kind = data[1];
  pnm.Width = number();
  pnm.Height = number();
  if (pnm.Kind != '4') number();  // maxval
  ++pos;                          // one blank before the samples
  pnm.Pixels = data.substr(pos);
  return pnm;
}

// Runs a command line made of fixed test paths; true on exit code 0.
inline bool RunTool(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

inline bool ToolInstalled(const std::string& AName) {
  return RunTool("command -v " + AName);
}

// The picture of a decoded bitmap as R, G, B bytes a pixel; 1-bit bitmaps are
// read with 1 as black unless AOneIsWhite.
inline ByteString BitmapToRGB(const zembra::TTIFFBitmap& ABitmap, bool AOneIsWhite = false) {
  ByteString out;
  out.reserve(size_t(ABitmap.GetWidth()) * size_t(ABitmap.GetHeight()) * 3);
  for (int32_t y = 0; y < ABitmap.GetHeight(); ++y) {
    const uint8_t* row = ABitmap.ScanLine(y);
    for (int32_t x = 0; x < ABitmap.GetWidth(); ++x) {
      uint8_t r = 0, g = 0, b = 0;
      switch (ABitmap.GetPixelFormat()) {
        case zembra::tpf1Bit: {
          const bool one = (row[x >> 3] >> (7 - (x & 7))) & 1;
          r = g = b = (one == AOneIsWhite) ? 255 : 0;
          break;
        }
        case zembra::tpf8Bit: r = g = b = row[x]; break;
        case zembra::tpf24Bit: b = row[3 * x]; g = row[3 * x + 1]; r = row[3 * x + 2]; break;
        case zembra::tpf32Bit: b = row[4 * x]; g = row[4 * x + 1]; r = row[4 * x + 2]; break;
        default: break;
      }
      out += char(r);
      out += char(g);
      out += char(b);
    }
  }
  return out;
}

}  // namespace tifftest
