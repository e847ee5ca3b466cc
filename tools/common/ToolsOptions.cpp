/*
 * Splits option text into a key and value map and answers lookups from it. Load hands the file's
 * bytes to LoadFromText, which replaces all earlier options; the getters fall back to the caller's
 * default.
 */
#include "tools/common/ToolsOptions.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace trevalo::tools {

bool TOptionFile::Load(const std::string& AFileName)
{
  FValues.clear();
  std::ifstream in(AFileName, std::ios::binary);
  if (!in)
    return false;
  // Reads at most MaxFileBytes; gcount then trims the buffer to the bytes that arrived.
  std::string text(MaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  LoadFromText(text);
  return true;
}

void TOptionFile::LoadFromText(const std::string& AText)
{
  FValues.clear();
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t end = AText.find('\n', pos);
    if (end == std::string::npos)
      end = AText.size();
    std::string line = AText.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      continue;
    size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    // The first blank splits the line, so "title a b" gives the value "a b".
    std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // emplace keeps the first value of a repeated key.
    FValues.emplace(std::move(key), std::move(value));
  }
}

std::string TOptionFile::Get(const std::string& AKey, const std::string& ADefault) const
{
  auto it = FValues.find(AKey);
  return it == FValues.end() ? ADefault : it->second;
}

long TOptionFile::GetInt(const std::string& AKey, long ADefault) const
{
  auto it = FValues.find(AKey);
  if (it == FValues.end() || it->second.empty())
    return ADefault;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(it->second.c_str(), &end, 10);
  // "12x" or an out-of-range number gives the default.
  if (errno != 0 || *end != '\0')
    return ADefault;
  return v;
}

} // namespace trevalo::tools
