// The GDI+ options that documents, image objects and the engine object carry.
// GDI+ itself is absent on this platform; the record is kept so that callers
// pass the same settings everywhere and the paths that need GDI+ can refuse.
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

// False here: no GDI+ library can be loaded on this platform.
inline bool GDIPlusAvailable() { return false; }

}  // namespace zembra
