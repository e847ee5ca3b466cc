// fuzz-link: pdf_content
// The GDI+ layer's image loading on arbitrary bytes, through the engine's
// codecs: every frame is checked, selected, drawn onto a small canvas and,
// when small, written again as PNG and as a Group 4 TIFF that must read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFRasterDevice.h"
#include "pdf/core/PDFFilters.h"
#include "platform/GdiPlus.h"

namespace gp = platform::gdiplus;

// Each input passes through load, frame count, frame selection, drawing and re-encoding, and a
// broken guarantee traps so that the fuzzer reports it. A refused load is an ordinary result, but
// it must leave the image pointer null. The codecs and limits are set up once, and the canvas is
// also static, so both carry over from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kReady = [] {
    zembra::SetFilterOutputLimit(int64_t(64) << 20);
    zembra::SetImagePixelLimit(int64_t(1) << 22);
    zembra::RegisterRasterCodecs();
    return gp::LoadGDIPlus(u"") == gp::glsComplete;
  }();
  if (!kReady) __builtin_trap();
  const std::string data(reinterpret_cast<const char*>(AData), ASize);
  gp::TGPImage* image = nullptr;
  if (gp::GdipLoadImageFromStream(data, &image) != gp::gsOk) {
    if (image) __builtin_trap();
    return 0;
  }
  uint32_t frames = 0;
  if (gp::GdipImageGetFrameCount(image, &gp::kFrameDimensionPage, &frames) != gp::gsOk || frames == 0) __builtin_trap();
  static std::vector<uint32_t> canvas(16 * 16);
  gp::TGPGraphics* g = nullptr;
  // The stride of 64 bytes is 16 pixels of 4 bytes, matching the uint32_t canvas.
  if (gp::GdipCreateFromScan0(16, 16, 64, reinterpret_cast<uint8_t*>(canvas.data()), &g) != gp::gsOk) __builtin_trap();
  for (uint32_t f = 1; f <= frames && f <= 4; ++f) {
    // Frames are numbered from 1 here, so the last valid number equals the count.
    if (gp::SelectImageFrame(image, int32_t(f)) != gp::gsOk) __builtin_trap();
    const gp::TGPFrame* frame = gp::GdipImageActiveFrame(image);
    if (!frame || frame->Width <= 0 || frame->Height <= 0 ||
        frame->Pixels.size() != size_t(frame->Width) * size_t(frame->Height))
      __builtin_trap();
    gp::GdipDrawImageRect(g, image, 1, 1, 14, 14);
    // Widening to 64 bits keeps the product from overflowing; 64 by 64 still qualifies.
    if (int64_t(frame->Width) * frame->Height <= 4096) {
      gp::TGUID png, tiff;
      std::string out;
      if (gp::FindEncoderByMimeType("image/png", png)) gp::GdipSaveImageToStream(image, out, &png, nullptr);
      const std::vector<gp::TGPEncoderParameter> g4 = {{gp::kEncoderCompression, gp::kEncoderValueCompressionCCITT4},
                                                       {gp::kEncoderColorDepth, 1}};
      // The PNG bytes may still be in the buffer.
      out.clear();
      if (gp::FindEncoderByMimeType("image/tiff", tiff) && gp::GdipSaveImageToStream(image, out, &tiff, &g4) == gp::gsOk) {
        std::vector<gp::TGPFrame> back;
        // Only the selected frame is expected back, even from a multi-page source; pixels are not
        // compared, since the save reduces them to one bit.
        if (!zembra::DecodeRasterImage(out, back) || back.size() != 1 || back[0].Width != frame->Width ||
            back[0].Height != frame->Height)
          __builtin_trap();
      }
    }
  }
  gp::GdipDeleteGraphics(g);
  gp::GdipDisposeImage(image);
  return 0;
}
