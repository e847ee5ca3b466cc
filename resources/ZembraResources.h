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
constexpr int32_t kResSRGBProfile = 12101;

}  // namespace zembra
