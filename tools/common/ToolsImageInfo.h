// Size and resolution of an image file, read from its header (PNG, JPEG, GIF,
// BMP, TIFF). Bounded: it reads a few headers, never the pixels.
#pragma once

#include "tools/common/ToolsByteSource.h"

#include <cstdint>
#include <string>

namespace trevalo::tools {

struct TImageInfo {
  std::string FFormat;  // "PNG", "JPEG", "GIF", "BMP", "TIFF"
  uint32_t FWidth = 0, FHeight = 0;
  double FDpiX = 0, FDpiY = 0;  // 0 when the file does not say
  int FBitsPerPixel = 0;
};

// False when the data is none of the formats above or its header is damaged.
bool ReadImageInfo(const TByteSource& ASource, TImageInfo& AInfo);

} // namespace trevalo::tools
