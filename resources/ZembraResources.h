// Data files the engine loads by number (the RCDATA resources of the
// original program), embedded into the build from resources/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zembra {

struct TZembraResource {
  int32_t Number;        // resource number, e.g. 12101
  const char* Name;      // name given in resources/resources.list
  const uint8_t* Data;
  size_t Size;

  std::string_view View() const { return {reinterpret_cast<const char*>(Data), Size}; }
};

// Nil when no resource of that number or name was embedded.
const TZembraResource* FindRCData(int32_t ANumber);
const TZembraResource* FindRCDataByName(std::string_view AName);

// The resource's bytes; raises EResNotFound when it is missing.
std::string_view LoadRCData(int32_t ANumber);

class EResNotFound : public std::runtime_error {
 public:
  explicit EResNotFound(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

// Resource numbers.
constexpr int32_t kResCMapJapan1ToUnicode = 11101;  // Adobe-Japan1 CID to Unicode
constexpr int32_t kResCMap90mspRKSJ = 11102;        // 90msp-RKSJ-H code to CID
constexpr int32_t kResCMap90msRKSJ = 11103;         // 90ms-RKSJ-H code to CID
constexpr int32_t kResCMapShiftJIS = 11104;         // code page 932 to Unicode
constexpr int32_t kResCMapGBK = 11105;              // code page 936 to Unicode
constexpr int32_t kResSRGBProfile = 12101;
constexpr int32_t kResGlyphList = 15902;            // packed glyph list, zlib
constexpr int32_t kResDingbatsFont = 15903;         // dingbats TrueType font, zlib

}  // namespace zembra
