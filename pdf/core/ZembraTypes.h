// Basic types shared by the whole engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zembra {

// PDF syntax, names and stream data: one byte a character, never passed
// through a locale.
using ByteString = std::string;
// File names and user texts: UTF-16 units in memory order.
using WideString = std::u16string;

// Page numbers (1-based unless a routine says otherwise).
using TZembraPageList = std::vector<int32_t>;
// 16-bit codes (glyph or character codes).
using TZembraCodeList = std::vector<uint16_t>;

using TZMLByteArray = std::vector<uint8_t>;
using TZMLIntegerArray = std::vector<int32_t>;
using TZMLDoubleArray = std::vector<double>;

// Days since 1899-12-30 00:00, the fraction being the time of day.
using TDateTime = double;

}  // namespace zembra
