// The option files that the program writes for the exporter tools: one option a
// line, the key, one blank and the value (an empty value is allowed), lines ended
// by CR LF or LF. Unknown keys are kept and ignored by the tools.
#pragma once

#include <map>
#include <string>

namespace trevalo::tools {

class TOptionFile {
public:
  static constexpr size_t MaxFileBytes = 1u << 20;

  // Reads the file; false when it cannot be read (the options stay empty).
  bool Load(const std::string& AFileName);
  void LoadFromText(const std::string& AText);
  bool Has(const std::string& AKey) const { return FValues.count(AKey) != 0; }
  std::string Get(const std::string& AKey, const std::string& ADefault = {}) const;
  // The value as a whole number; ADefault when absent or not a number.
  long GetInt(const std::string& AKey, long ADefault) const;

private:
  std::map<std::string, std::string> FValues;
};

} // namespace trevalo::tools
