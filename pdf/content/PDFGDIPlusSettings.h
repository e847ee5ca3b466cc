// The GDI+ options that documents, image objects and the engine object carry,
// read by the raster device and its GDI+ layer (platform/GdiPlus.h).
#pragma once

#include <cstdint>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

struct TGDIPlusSettings {
  // The GDI+ library file; empty means "gdiplus.dll".
  WideString FileName;
  bool Smoothing = false;
  bool UseGDIPlus = false;
  bool AccurateInterpolation = false;
  bool SmoothImages = false;
  bool ProcessNullPath = false;
  // Grey level (0..255) below which the bilevel conversion makes a pixel black;
  // 0 leaves the picture alone.
  int32_t MonoThreshold = 0;
};

}  // namespace zembra
