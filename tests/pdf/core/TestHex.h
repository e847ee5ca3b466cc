// Hexadecimal text <-> bytes for known-answer tables in tests.
#pragma once

#include <string>

namespace zembra::testing {

// A last odd digit is dropped, so "abc" gives one byte, and a pair such as "zz" makes std::stoi
// throw.
inline std::string FromHex(const std::string& AHex) {
  std::string Result;
  for (size_t I = 0; I + 1 < AHex.size(); I += 2) Result += static_cast<char>(std::stoi(AHex.substr(I, 2), nullptr, 16));
  return Result;
}

inline std::string ToHex(const std::string& ABytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Result;
  // Unsigned, because a negative char would index before Digits.
  for (unsigned char C : ABytes) {
    Result += Digits[C >> 4];
    Result += Digits[C & 15];
  }
  return Result;
}

}  // namespace zembra::testing
