// Rendering settings and raster conversions: what the page renderer and the
// rasterising image paths read (GDI+ options, the cairo library, the renderer
// chosen, scale, offset, erasing and crop box), and the conversion of image
// files to Group 4 TIFF through the raster device.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pdf/content/PDFRasterDevice.h"
#include "pdf/content/PDFTiffMaker.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"
#include "platform/CairoLibrary.h"

namespace zembra {

// A refused ID answers 0 and keeps the earlier choice; an accepted one comes back as the result. 2
// sets UseCairo and returns 2, 1 clears it and returns 1, and 3 changes nothing.
int32_t TZembra::SelectRenderer(int32_t RendererID) {
  return Guard(0, [&] {
    if (RendererID != 1 && RendererID != 2) return 0;
    FState->UseCairo = RendererID == 2;
    return RendererID;
  });
}

int32_t TZembra::SetCairoFileName(const WideString& FileName) {
  return Guard(0, [&] {
    // The library is attached on a local object just to try the name. The name is stored after
    // that succeeds, so a failed attempt leaves the previous CairoFileName in force.
    platform::TCairoDLL Trial;
    if (!Trial.Attach(WideToUTF8(FileName))) return 0;
    FState->CairoFileName = FileName;
    return 1;
  });
}

int32_t TZembra::SetGDIPlusFileName(const WideString& DLLFileName) {
  return Guard(0, [&] {
    // Only the file's existence is checked here; unlike SetCairoFileName, nothing is loaded to try
    // it.
    if (DLLFileName.empty() || !WideFileExists(DLLFileName)) return 0;
    FState->GDIPlusSettings.FileName = DLLFileName;
    return 1;
  });
}

int32_t TZembra::SetGDIPlusOptions(int32_t OptionID, int32_t NewValue) {
  return Guard(0, [&] {
    TGDIPlusSettings& S = FState->GDIPlusSettings;
    // Option 5 takes a number, not a switch, so it must be handled before the 0-or-1 test below,
    // which would refuse a threshold such as 128.
    if (OptionID == 5) {
      if (NewValue < 0 || NewValue > 255) return 0;
      S.MonoThreshold = NewValue;
      return 1;
    }
    if (NewValue != 0 && NewValue != 1) return 0;
    const bool On = NewValue == 1;
    switch (OptionID) {
      case 0: S.UseGDIPlus = On; break;
      case 1: S.Smoothing = On; break;
      case 2: S.AccurateInterpolation = On; break;
      case 3: S.SmoothImages = On; break;
      case 4: S.ProcessNullPath = On; break;
      default: return 0;
    }
    return 1;
  });
}

int32_t TZembra::SetRenderScale(double NewScale) {
  return Guard(0, [&] {
    FState->RenderScale = NewScale;
    return 1;
  });
}

double TZembra::GetRenderScale() {
  return Guard(0.0, [&] { return FState->RenderScale; });
}

int32_t TZembra::SetRenderDCOffset(int32_t NewOffsetX, int32_t NewOffsetY) {
  return Guard(0, [&] {
    FState->RenderDCOffsetX = NewOffsetX;
    FState->RenderDCOffsetY = NewOffsetY;
    return 1;
  });
}

int32_t TZembra::SetRenderDCErasePage(int32_t NewErasePage) {
  return Guard(0, [&] {
    // Any value but 0 turns erasing on, while SetGDIPlusOptions refuses switches other than 0 and
    // 1.
    FState->RenderDCErasePage = NewErasePage != 0;
    return 1;
  });
}

int32_t TZembra::SetRenderCropType(int32_t NewCropType) {
  return Guard(0, [&] {
    if (NewCropType < 1 || NewCropType > 5) return 0;
    FState->RenderCropType = NewCropType;
    return 1;
  });
}

WideString TZembra::LastRenderError() {
  return Guard(WideString(), [&] { return FState->LastRenderError; });
}

int32_t TZembra::ConvertStreamToG4(TStream& InStream, TStream& OutStream) {
  return Guard(0, [&] {
    FState->LastRenderError.clear();
    // The image is read and thresholded first, so that the engine's
    // monochrome threshold applies as it does for bitmaps.
    InStream.Seek(0, TSeekOrigin::soBeginning);
    const int64_t Size = InStream.GetSize();
    // The size is checked before the read, so an oversized stream is refused without being brought
    // into memory.
    if (Size <= 0 || Size > GetImageBufferLimit()) {
      FState->LastRenderError = u"The input is empty or too large.";
      return 0;
    }
    ByteString Data = InStream.ReadString(Size);
    std::vector<platform::gdiplus::TGPFrame> Frames;
    RegisterRasterCodecs();
    if (!DecodeRasterImage(Data, Frames)) {
      FState->LastRenderError = u"The input is no image the raster device reads.";
      return 0;
    }
    // Only the first frame is converted. front() relies on a successful decode having delivered at
    // least one.
    const platform::gdiplus::TGPFrame& F = Frames.front();
    TPDFBitmap24 Bitmap;
    if (!Bitmap.SetSize(F.Width, F.Height)) {
      FState->LastRenderError = u"The image exceeds the decode limit.";
      return 0;
    }
    for (int32_t y = 0; y < F.Height; ++y) {
      for (int32_t x = 0; x < F.Width; ++x) {
        // A pixel holds alpha in its top byte, then red, green and blue. The index is computed in
        // size_t because width times height may not fit 32 bits.
        const uint32_t P = F.Pixels[size_t(y) * size_t(F.Width) + size_t(x)], A = P >> 24;
        // Puts the pixel on white, taking the colour as already multiplied by alpha. With A = 128,
        // c = 64 gives 64 + 127 = 191; a fully transparent 0 gives 255. The minimum matters when c
        // exceeds A: 200 with A = 100 would be 355 and wrap in a byte.
        auto On = [A](uint32_t c) { return uint8_t(std::min<uint32_t>(255, c + 255 - A)); };
        Bitmap.SetPixel(x, y, On((P >> 16) & 0xFF), On((P >> 8) & 0xFF), On(P & 0xFF));
      }
    }
    // The settings carry MonoThreshold along, and the frame's horizontal resolution is the one
    // passed on.
    if (!BitmapToG4TIFFStream(Bitmap, OutStream, FState->GDIPlusSettings, F.HorizontalDPI)) {
      FState->LastRenderError = u"The GDI+ layer could not write the Group 4 TIFF.";
      return 0;
    }
    return 1;
  });
}

}  // namespace zembra
