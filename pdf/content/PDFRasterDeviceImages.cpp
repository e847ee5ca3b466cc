// The raster device's image drawing and conversions.
#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/content/PDFRasterDevice.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace gp = platform::gdiplus;

namespace {

// Rewinds first, so the stream's current position does not matter. An empty stream, one larger
// than the image buffer limit, or a read that fails gives an empty string. A short read is cut to
// the bytes that arrived.
std::string ReadWhole(TStream& AStream) {
  AStream.Seek(0, TSeekOrigin::soBeginning);
  const int64_t Size = AStream.GetSize();
  if (Size <= 0 || Size > GetImageBufferLimit()) return {};
  std::string Data(size_t(Size), '\0');
  Data.resize(size_t(std::max<int64_t>(0, AStream.Read(Data.data(), Size))));
  return Data;
}

// A bitmap as an opaque 24-bit GDI+ image.
gp::TGPImage* ImageFromBitmap(const TPDFBitmap24& ABM) {
  if (ABM.Empty()) return nullptr;
  gp::TGPImage* Img = nullptr;
  // The image is built on the bitmap's own first scan line and row stride. In ImagePoints the
  // bitmap outlives the image, which is disposed before that method returns; keep that order.
  if (gp::GdipCreateBitmapFromScan0(ABM.GetWidth(), ABM.GetHeight(), int32_t(ABM.RowBytes()),
                                    gp::PixelFormat24bppRGB, ABM.ScanLine(0), &Img) != gp::gsOk)
    return nullptr;
  return Img;
}

// Tests the three corners for NaN and infinity before they reach a drawing library or the matrix
// divisions below.
bool PointsFinite(const gp::TGPPointF* APoints) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(APoints[i].X) || !std::isfinite(APoints[i].Y)) return false;
  return true;
}

// An opaque frame of a bitmap.
gp::TGPFrame FrameOfBitmap(const TPDFBitmap24& ABM) {
  // Builds each pixel as 0xAARRGGBB from blue, green, red byte order. The bytes 10 20 30 (hex)
  // become 0xFF302010, with alpha forced to opaque.
  gp::TGPFrame F;
  F.Width = ABM.GetWidth();
  F.Height = ABM.GetHeight();
  F.Pixels.resize(size_t(F.Width) * size_t(F.Height));
  for (int32_t y = 0; y < F.Height; ++y) {
    const uint8_t* S = ABM.ScanLine(y);
    for (int32_t x = 0; x < F.Width; ++x, S += 3)
      F.Pixels[size_t(y) * size_t(F.Width) + size_t(x)] =
          0xFF000000u | (uint32_t(S[2]) << 16) | (uint32_t(S[1]) << 8) | S[0];
  }
  return F;
}

}  // namespace

// The common end of most drawing methods here. The picture comes from encoded AData or, when that
// is null, from ABitmap. APoints holds the upper left, upper right and lower left corners; the
// fourth follows from them, so the picture may be turned, sheared or mirrored. APage counts from
// 1. AAttributes is used by the GDI+ branch alone.
void TPDFPicasso::ImagePoints(const std::string* AData, const TPDFBitmap24* ABitmap, const gp::TGPPointF* APoints,
                              gp::TGPImageAttributes* AAttributes, int32_t APage, bool AKeepSmoothing) {
  if (!PointsFinite(APoints)) return;
  if (FModel == pmGDIPlus) {
    if (!FGraphics) return;
    gp::TGPImage* Img = nullptr;
    if (AData) {
      if (gp::GdipLoadImageFromStream(*AData, &Img) != gp::gsOk) return;
    } else if (ABitmap) {
      Img = ImageFromBitmap(*ABitmap);
    }
    if (!Img) return;
    // Pages 0 and 1 both mean the frame that is current after loading. Once Img exists, each way
    // out has to dispose of it.
    if (APage > 1 && gp::SelectImageFrame(Img, APage) != gp::gsOk) {
      gp::GdipDisposeImage(Img);
      return;
    }
    const bool Smooth = AKeepSmoothing || FSettings.SmoothImages;
    if (!Smooth) SmoothingOff();
    uint32_t W = 0, H = 0;
    gp::GdipGetImageWidth(Img, &W);
    gp::GdipGetImageHeight(Img, &H);
    // The blend operator is set for this one draw and put back to OVER right after it, so later
    // drawing is not blended by accident.
    gp::GdipSetBlendOperator(FGraphics, platform::CairoBlendOperator(FBlendMode));
    gp::GdipDrawImagePointsRect(FGraphics, Img, APoints, 3, 0, 0, float(W), float(H), gp::UnitPixel, AAttributes);
    gp::GdipSetBlendOperator(FGraphics, platform::CAIRO_OPERATOR_OVER);
    // SmoothingOn works from FSettings and not from a saved state, so any other quality mode set
    // before this call is not brought back.
    if (!Smooth) SmoothingOn();
    gp::GdipDisposeImage(Img);
    return;
  }
  // From here on cairo draws, for the models that use it. The whole picture is decoded into frames
  // of 32-bit pixels first.
  if (!CairoModel() || !CairoReady()) return;
  std::vector<gp::TGPFrame> Frames;
  if (AData) {
    if (!DecodeRasterImage(*AData, Frames)) return;
  } else if (ABitmap && !ABitmap->Empty()) {
    Frames.push_back(FrameOfBitmap(*ABitmap));
  } else {
    return;
  }
  // Page 3 is frame index 2. A page past the last frame draws nothing.
  const size_t Index = APage > 1 ? size_t(APage - 1) : 0;
  if (Index >= Frames.size()) return;
  gp::TGPFrame& F = Frames[Index];
  platform::TCairoDLL& C = *FCairoDLL;
  platform::cairo_t* Cr = FCairoHandle;
  platform::cairo_matrix_t M;
  // The matrix carries pixel coordinates to the three corners. With a 200 pixel wide image between
  // x = 10 and x = 110 on a level top edge, xx is 0.5, and pixel column 200 lands at 0.5 * 200 +
  // 10 = 110.
  M.xx = (APoints[1].X - APoints[0].X) / F.Width;
  M.yx = (APoints[1].Y - APoints[0].Y) / F.Width;
  M.xy = (APoints[2].X - APoints[0].X) / F.Height;
  M.yy = (APoints[2].Y - APoints[0].Y) / F.Height;
  M.x0 = APoints[0].X;
  M.y0 = APoints[0].Y;
  // A zero determinant means the corners lie on one line. Cairo cannot invert such a matrix and
  // would put the context into a lasting error state, so nothing is drawn.
  if (M.xx * M.yy - M.yx * M.xy == 0) return;
  // Cairo uses the frame's memory without copying it, so Frames must stay alive and unchanged
  // until the surface is destroyed below.
  platform::cairo_surface_t* S = C.cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(F.Pixels.data()), platform::CAIRO_FORMAT_ARGB32, F.Width, F.Height,
      F.Width * 4);
  if (C.cairo_surface_status(S) == platform::CAIRO_STATUS_SUCCESS) {
    // Save and restore enclose the transform, clip, source and operator, so the page's own state
    // returns unchanged.
    C.cairo_save(Cr);
    C.cairo_transform(Cr, &M);
    C.cairo_new_path(Cr);
    // Painting fills the whole clip region. Without this clip to the picture's rectangle, the
    // padded source would smear its edge pixels over the rest of the page.
    C.cairo_rectangle(Cr, 0, 0, F.Width, F.Height);
    C.cairo_clip(Cr);
    C.cairo_set_source_surface(Cr, S, 0, 0);
    // The filter and extend mode belong to the source pattern, so they can only be set after the
    // surface has become the source.
    C.cairo_pattern_set_filter(C.cairo_get_source(Cr), FModel == pmGDI ? platform::CAIRO_FILTER_NEAREST
                                                                       : platform::CAIRO_FILTER_GOOD);
    // Padding lets the filter read repeated edge pixels instead of transparent ones outside the
    // picture, which would fade its border.
    C.cairo_pattern_set_extend(C.cairo_get_source(Cr), platform::CAIRO_EXTEND_PAD);
    C.cairo_set_operator(Cr, platform::CairoBlendOperator(FBlendMode));
    C.cairo_paint_with_alpha(Cr, FFillAlpha);
    C.cairo_restore(Cr);
  }
  // Destroying is right on failure too, since cairo returns an error surface rather than null.
  C.cairo_surface_destroy(S);
}

void TPDFPicasso::DrawImage(double ALeft, double ATop, double AWidth, double AHeight, const TPDFBitmap24& ABM) {
  double L = ALeft, T = ATop, W = AWidth, H = AHeight;
  // The GDI model rounds both edges and takes the size from their difference. Left 10.4 and width
  // 5.3 give edges 10 and 16, so width 6. Rounding the width by itself would give 5 and could
  // leave a gap beside a neighbour that starts at 15.7.
  if (FModel == pmGDI) {
    L = std::round(L);
    T = std::round(T);
    W = std::round(ALeft + AWidth) - L;
    H = std::round(ATop + AHeight) - T;
  }
  const gp::TGPPointF P[3] = {{float(L), float(T)}, {float(L + W), float(T)}, {float(L), float(T + H)}};
  ImagePoints(nullptr, &ABM, P, nullptr, 1, true);
}

void TPDFPicasso::DrawAnyImage(double ALeft, double ATop, double AWidth, double AHeight, TStream& AStream,
                               int32_t APage, bool /*AUseICM*/) {
  // Draws under the GDI+ model alone; the other models leave the stream unread.
  if (FModel != pmGDIPlus) return;
  const std::string Data = ReadWhole(AStream);
  const gp::TGPPointF P[3] = {{float(ALeft), float(ATop)},
                              {float(ALeft + AWidth), float(ATop)},
                              {float(ALeft), float(ATop + AHeight)}};
  ImagePoints(&Data, nullptr, P, nullptr, APage, true);
}

void TPDFPicasso::DrawBitmap(const TPDFBitmap24& BM, double ULX, double ULY, double URX, double URY, double LLX,
                             double LLY) {
  DrawImagePoints(ULX, ULY, URX, URY, LLX, LLY, BM);
}

// The corners are passed on as given, without the rounding DrawImage does for the GDI model. The
// last argument leaves smoothing to FSettings.SmoothImages.
void TPDFPicasso::DrawImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                  const TPDFBitmap24& ABM) {
  const gp::TGPPointF P[3] = {{float(ULX), float(ULY)}, {float(URX), float(URY)}, {float(LLX), float(LLY)}};
  ImagePoints(nullptr, &ABM, P, nullptr, 1, false);
}

// Has no model test of its own, so encoded images reach the cairo branch of ImagePoints too and
// are decoded there.
void TPDFPicasso::DrawAnyImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                     TStream& AStream) {
  const std::string Data = ReadWhole(AStream);
  const gp::TGPPointF P[3] = {{float(ULX), float(ULY)}, {float(URX), float(URY)}, {float(LLX), float(LLY)}};
  ImagePoints(&Data, nullptr, P, nullptr, 1, false);
}

void TPDFPicasso::DrawTransparentImage(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                       TStream& AStream, double ATransparency) {
  if (FModel != pmGDIPlus) return;
  const std::string Data = ReadWhole(AStream);
  const gp::TGPPointF P[3] = {{float(ULX), float(ULY)}, {float(URX), float(URY)}, {float(LLX), float(LLY)}};
  gp::TGPImageAttributes* A = nullptr;
  gp::GdipCreateImageAttributes(&A);
  float M[5][5] = {};
  // An identity matrix leaves colours as they are, and the fourth diagonal element scales alpha.
  // Despite its name, ATransparency works as opacity: 1 keeps the image as it is, 0.25 keeps a
  // quarter of its alpha, 0 hides it. A value that is not finite counts as 1.
  for (int i = 0; i < 5; ++i) M[i][i] = 1;
  M[3][3] = std::isfinite(ATransparency) ? float(ATransparency) : 1.0f;
  gp::GdipSetImageAttributesColorMatrix(A, true, M);
  ImagePoints(&Data, nullptr, P, A, 1, false);
  // The attributes are still needed during the draw, so they are released only after ImagePoints
  // returns.
  gp::GdipDisposeImageAttributes(A);
}

void TPDFPicasso::DrawAnyImagePointsChroma(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                           TStream& AStream, int32_t /*AWidth*/, int32_t /*AHeight*/, uint32_t AMin,
                                           uint32_t AMax) {
  if (FModel != pmGDIPlus) return;
  const std::string Data = ReadWhole(AStream);
  const gp::TGPPointF P[3] = {{float(ULX), float(ULY)}, {float(URX), float(URY)}, {float(LLX), float(LLY)}};
  gp::TGPImageAttributes* A = nullptr;
  gp::GdipCreateImageAttributes(&A);
  // Colours arrive with red in the low byte; the keys compare as ARGB.
  auto Swap = [](uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  // Pixels whose channels all lie between the two keys are left out of the drawing. A key of
  // 0x000000FF, pure red on arrival, becomes 0x00FF0000; the top byte of the argument is dropped.
  gp::GdipSetImageAttributesColorKeys(A, true, Swap(AMin), Swap(AMax));
  ImagePoints(&Data, nullptr, P, A, 1, false);
  gp::GdipDisposeImageAttributes(A);
}

// Takes whole device units and keeps the current smoothing, so ImagePoints makes no quality
// changes around the draw.
void TPDFPicasso::DrawAnyImageFast(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight, TStream& AStream) {
  if (FModel != pmGDIPlus) return;
  const std::string Data = ReadWhole(AStream);
  const gp::TGPPointF P[3] = {{float(ALeft), float(ATop)},
                              {float(ALeft + AWidth), float(ATop)},
                              {float(ALeft), float(ATop + AHeight)}};
  ImagePoints(&Data, nullptr, P, nullptr, 1, true);
}

// Places an image inside a box by its physical size: it is measured in inches, turned if the
// shapes disagree, scaled, aligned, and converted back to device units. It calls GDI+ directly
// instead of ImagePoints, hence its own test of FGraphics. The negated comparisons also turn away
// a NaN resolution.
void TPDFPicasso::DrawAnyImageAlign(double ALeft, double ATop, double AWidth, double AHeight, double AHDPI,
                                    double AVDPI, const TPDFPicassoImageAlign& AAlignment, TStream& AStream) {
  if (FModel != pmGDIPlus || !FGraphics || !(AHDPI > 0) || !(AVDPI > 0)) return;
  const std::string Data = ReadWhole(AStream);
  gp::TGPImage* Img = nullptr;
  if (gp::GdipLoadImageFromStream(Data, &Img) != gp::gsOk) return;
  uint32_t PW = 0, PH = 0;
  float RX = 96, RY = 96;
  gp::GdipGetImageWidth(Img, &PW);
  gp::GdipGetImageHeight(Img, &PH);
  gp::GdipGetImageHorizontalResolution(Img, &RX);
  gp::GdipGetImageVerticalResolution(Img, &RY);
  // A missing, zero or NaN resolution falls back to 96, which keeps the divisions below
  // meaningful.
  if (!(RX > 0)) RX = 96;
  if (!(RY > 0)) RY = 96;
  // Sizes in inches.
  double IW = PW / double(RX), IH = PH / double(RY);
  const double BW = AWidth / AHDPI, BH = AHeight / AVDPI;
  bool Rotated = false;
  // Turns only when one of image and box is wide and the other tall; a square on either side never
  // turns. After the swap IW and IH describe the picture as it will lie on the page.
  if (AAlignment.RotateMatchAspec != raNone && ((IW > IH && BH > BW) || (IH > IW && BW > BH))) {
    std::swap(IW, IH);
    Rotated = true;
  }
  double Scale = 1;
  // The smaller ratio makes both sides fit. A 4 by 2 inch image in a 2 by 2 inch box gives
  // min(0.5, 1) = 0.5, so it is drawn 2 by 1.
  const double Ratio = std::min(BW / IW, BH / IH);
  if (AAlignment.ShrinkLargeImages && (IW > BW || IH > BH)) Scale = Ratio;
  TPDFPicassoHorzAlign HA = AAlignment.HorizontalAlignment;
  TPDFPicassoVertAlign VA = AAlignment.VerticalAlignment;
  // Small is judged on the size before scaling and needs both sides strictly inside the box. Such
  // an image is either enlarged or, when enlarging is off, placed by its own pair of alignments.
  const bool Small = IW < BW && IH < BH;
  if (AAlignment.ExpandSmallImages && Scale == 1 && Small) Scale = Ratio;
  if (!AAlignment.ExpandSmallImages && Small) {
    HA = AAlignment.SmallHorizontalAlignment;
    VA = AAlignment.SmallVerticalAlignment;
  }
  const double W = IW * Scale, H = IH * Scale;
  // The offset is the free space times 0, one half or 1. The 2 by 1 picture centred in a 2 inch
  // high box starts 0.5 inch down. An unshrunk image larger than the box gets a negative offset
  // and sticks out.
  const double OX = HA == haLeft ? 0 : HA == haCenter ? (BW - W) / 2 : BW - W;
  const double OY = VA == vaTop ? 0 : VA == vaCenter ? (BH - H) / 2 : BH - H;
  // Corners of the placed rectangle, in inches from the box's corner.
  TDPoint UL{OX, OY}, UR{OX + W, OY}, LL{OX, OY + H};
  if (Rotated) {
    const TDPoint LR{OX + W, OY + H};
    if (AAlignment.RotateMatchAspec == raClockwise) {
      // The image's top edge runs down the right side.
      UL = UR;
      UR = LR;
      LL = {OX, OY};
    } else {
      // The image's top edge runs up the left side. In both branches the order of assignments
      // matters, because each corner is read before it is overwritten.
      UL = LL;
      UR = {OX, OY};
      LL = LR;
    }
  }
  auto Px = [&](const TDPoint& P) {
    return gp::TGPPointF{float(ALeft + P.X * AHDPI), float(ATop + P.Y * AVDPI)};
  };
  const gp::TGPPointF P[3] = {Px(UL), Px(UR), Px(LL)};
  gp::GdipDrawImagePointsRect(FGraphics, Img, P, 3, 0, 0, float(PW), float(PH), gp::UnitPixel, nullptr);
  gp::GdipDisposeImage(Img);
}

void TPDFPicasso::SmoothingOff() {
  if (!FGraphics) return;
  gp::GdipSetSmoothingMode(FGraphics, gp::SmoothingModeNone);
  gp::GdipSetInterpolationMode(FGraphics, 5);
  gp::GdipSetPixelOffsetMode(FGraphics, 4);
}

// Sets the state again from FSettings.Smoothing. With that setting off, it sets the same three
// values as SmoothingOff, so the pair then changes nothing.
void TPDFPicasso::SmoothingOn() {
  if (!FGraphics) return;
  gp::GdipSetSmoothingMode(FGraphics, FSettings.Smoothing ? gp::SmoothingModeAntiAlias : gp::SmoothingModeNone);
  gp::GdipSetInterpolationMode(FGraphics, FSettings.Smoothing ? 4 : 5);
  gp::GdipSetPixelOffsetMode(FGraphics, 4);
}

// Trades quality for speed until something sets the modes again. SmoothingOn and SmoothingOff
// replace the last three settings but leave the compositing mode and quality alone.
void TPDFPicasso::SetFastestMode() {
  if (!FGraphics) return;
  gp::GdipSetCompositingMode(FGraphics, 1);
  gp::GdipSetCompositingQuality(FGraphics, 1);
  gp::GdipSetSmoothingMode(FGraphics, gp::SmoothingModeNone);
  gp::GdipSetInterpolationMode(FGraphics, 0);
  gp::GdipSetPixelOffsetMode(FGraphics, 1);
}

// ---------------------------------------------------------------- conversions

namespace {

// Decodes the input and encodes it again with the chosen encoder. The result is collected in
// memory and written only on success, so a failed conversion adds nothing to AOutput.
bool SaveAs(const std::string& AInput, TStream& AOutput, const gp::TGUID& AEncoder,
            const std::vector<gp::TGPEncoderParameter>* AParams) {
  RegisterRasterCodecs();
  // Loads the library on first use. An earlier load that failed has another status and is not
  // tried again here.
  if (gp::GDIPlusLoadStatus() == gp::glsNotLoaded) gp::LoadGDIPlus(u"");
  if (gp::GDIPlusLoadStatus() != gp::glsComplete) return false;
  gp::TGPImage* Img = nullptr;
  if (gp::GdipLoadImageFromStream(AInput, &Img) != gp::gsOk) return false;
  std::string Out;
  const bool Ok = gp::GdipSaveImageToStream(Img, Out, &AEncoder, AParams) == gp::gsOk;
  gp::GdipDisposeImage(Img);
  if (Ok) AOutput.WriteString(Out);
  return Ok;
}

}  // namespace

bool TPDFPicasso::ConvertStream(TStream& AInputStream, TStream& AOutputStream, const gp::TGUID& AEncoder) {
  return SaveAs(ReadWhole(AInputStream), AOutputStream, AEncoder, nullptr);
}

bool TPDFPicasso::ConvertFile(const WideString& AInputFile, const WideString& AOutputFile,
                              const gp::TGUID& AEncoder) {
  if (!WideFileExists(AInputFile)) return false;
  TZembraWideFileStream In(AInputFile, fmOpenRead | fmShareDenyWrite);
  // Converting into memory first means the output file is created, and an existing one replaced,
  // only once there is a result to put in it.
  TMemoryStream Out;
  if (!ConvertStream(In, Out, AEncoder)) return false;
  TZembraWideFileStream File(AOutputFile, fmCreate);
  File.WriteString(Out.DataString());
  return true;
}

bool TPDFPicasso::ConvertStreamToG4(TStream& AInputStream, TStream& AOutputStream) {
  // The codecs and the library have to be ready before the encoder lookup below, which runs ahead
  // of the same steps in SaveAs.
  RegisterRasterCodecs();
  if (gp::GDIPlusLoadStatus() == gp::glsNotLoaded) gp::LoadGDIPlus(u"");
  gp::TGUID Tiff;
  if (!gp::FindEncoderByMimeType("image/tiff", Tiff)) return false;
  // Group 4 codes bilevel pictures only, so the depth of 1 bit has to go with that compression.
  const std::vector<gp::TGPEncoderParameter> Params = {
      {gp::kEncoderCompression, gp::kEncoderValueCompressionCCITT4}, {gp::kEncoderColorDepth, 1}};
  return SaveAs(ReadWhole(AInputStream), AOutputStream, Tiff, &Params);
}

}  // namespace zembra
