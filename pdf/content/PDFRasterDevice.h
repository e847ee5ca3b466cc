// The raster output device: the generic canvas drawn through one of four
// models chosen at run time. The GDI model draws on a raster canvas (a cairo
// image surface standing for the Windows canvas) with whole-pixel points and
// no smoothing; the GDI+ model goes through our GDI+ layer (platform/GdiPlus.h)
// on the same kind of canvas; the cairo model draws with a cairo library bound
// at run time; the HTML5 model writes a page whose script draws the same
// commands on a canvas element.
//
// Besides paths the device draws any image the GDI+ layer reads (through the
// engine's codecs) and converts image streams with its encoders, the
// conversion to a bilevel CCITT Group 4 TIFF included.
//
// Every bitmap size goes through the engine's decode limit; a path with a
// non-finite coordinate draws nothing (as a clipping path it clips
// everything away); a dash array of zeros draws solid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFCanvas.h"
#include "pdf/content/PDFGDIPlusSettings.h"
#include "pdf/content/PDFPatterns.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"
#include "platform/CairoLibrary.h"
#include "platform/GdiPlus.h"

namespace zembra {

enum TPDFPicassoModel : uint8_t { pmUnknown, pmGDI, pmGDIPlus, pmHTML5, pmCairo };
enum TPDFFillMode : uint8_t { pfUnknown, pfWinding, pfAlternate };
enum TPDFPicassoHorzAlign : uint8_t { haLeft, haCenter, haRight };
enum TPDFPicassoVertAlign : uint8_t { vaTop, vaCenter, vaBottom };
enum TPDFPicassoRotateAspect : uint8_t { raNone, raClockwise, raAntiClockwise };
// The engine's blend modes, in the order of the PDF names.
enum TPDFRasterBlendMode : uint8_t {
  rbmNormal, rbmMultiply, rbmScreen, rbmOverlay, rbmDarken, rbmLighten, rbmColorDodge, rbmColorBurn,
  rbmHardLight, rbmSoftLight, rbmDifference, rbmExclusion, rbmHue, rbmSaturation, rbmColor, rbmLuminosity
};

struct TPDFPicassoImageAlign {
  bool ShrinkLargeImages = false;
  bool ExpandSmallImages = false;
  TPDFPicassoHorzAlign HorizontalAlignment = haLeft;
  TPDFPicassoVertAlign VerticalAlignment = vaTop;
  TPDFPicassoHorzAlign SmallHorizontalAlignment = haLeft;
  TPDFPicassoVertAlign SmallVerticalAlignment = vaTop;
  TPDFPicassoRotateAspect RotateMatchAspec = raNone;
};

// Dash lengths in pixels.
using TGPDashArray = std::vector<float>;

// A picture the GDI and GDI+ models draw on: pixels in cairo's ARGB32 layout
// (one 32-bit word a pixel, alpha in the top byte, premultiplied), rows from
// the top without padding, opaque white when made.
class TPDFRasterCanvas {
 public:
  // False, with an empty canvas, for a size not above 0 or beyond the decode
  // limit.
  bool SetSize(int32_t AWidth, int32_t AHeight);
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  int32_t GetStride() const { return FWidth * 4; }
  uint8_t* Scan0() { return reinterpret_cast<uint8_t*>(FPixels.data()); }
  // Red in the low byte, then green, then blue (composited on white).
  uint32_t GetPixel(int32_t AX, int32_t AY) const;
  bool FromBitmap24(const TPDFBitmap24& ABitmap);
  bool ToBitmap24(TPDFBitmap24& ABitmap) const;
  const std::vector<uint32_t>& Pixels() const { return FPixels; }

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<uint32_t> FPixels;
};

// Registers the engine's image codecs with the GDI+ layer (once; later calls
// do nothing): decoders of BMP, PNG, JPEG, GIF and TIFF (uncompressed, LZW and
// Group 4 pages), encoders for "image/bmp", "image/png", "image/jpeg",
// "image/gif" and "image/tiff" (Group 4 when asked for compression 4 with
// depth 1), and the decode limit.
void RegisterRasterCodecs();
// The frames of an image file through those decoders (the layer's image
// loading uses them); false for data none of them reads.
bool DecodeRasterImage(const std::string& AData, std::vector<platform::gdiplus::TGPFrame>& AFrames);

class TPDFPicasso : public TPDFGenericCanvas {
 public:
  TPDFPicasso();
  ~TPDFPicasso() override;
  TPDFPicasso(const TPDFPicasso&) = delete;
  TPDFPicasso& operator=(const TPDFPicasso&) = delete;

  TPDFPicassoModel GetModel() const { return FModel; }

  // Model selection. The canvas must outlive the device.
  void UseGDIModel(TPDFRasterCanvas& ACanvas);
  // Falls back to the GDI model when the GDI+ layer is not complete.
  void UseGDIPlusModel(TPDFRasterCanvas& ACanvas, const TGDIPlusSettings& ASettings);
  // Leaves the model as it was when the library cannot be attached.
  void UseCairoModel(TPDFRasterCanvas& ACanvas, const std::string& ACairoDLL, bool AEraseBackground);
  void UseHTML5Model(TStream& ATarget);
  void FinishHTML5(int32_t AWidth, int32_t AHeight);

  // The generic canvas; coordinates in pixels.
  void BeginPath() override;
  void MoveTo(double NewX, double NewY) override;
  void AddLineToPath(double EndX, double EndY) override;
  void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) override;
  void AddQBezierToPath(double QX, double QY, double EndX, double EndY) override;
  void ClosePath() override;
  void StrokePath() override;
  void FillPath() override;
  void StrokeAndFillPath() override;
  void DrawBitmap(const TPDFBitmap24& BM, double ULX, double ULY, double URX, double URY, double LLX,
                  double LLY) override;

  // State. Colours have red in the low byte; setting one clears its pattern.
  void SetFillColor(uint8_t ARed, uint8_t AGreen, uint8_t ABlue);
  void SetFillColor(uint32_t AColor);
  void SetStrokeColor(uint8_t ARed, uint8_t AGreen, uint8_t ABlue);
  void SetStrokeColor(uint32_t AColor);
  // Not owned; must outlive its use.
  void SetFillPattern(TZMLPattern* APattern) { FFillPattern = APattern; }
  void SetStrokePattern(TZMLPattern* APattern) { FStrokePattern = APattern; }
  void SetLineWidth(double AValue) { FLineWidth = AValue; }
  void SetLineCapStyle(int32_t AValue) { FLineCapStyle = AValue; }
  void SetLineJoinStyle(int32_t AValue) { FLineJoinStyle = AValue; }
  void SetMiterLimit(double AValue) { FMiterLimit = AValue; }
  void SetLineDash(const TGPDashArray& ADashArray, double APhase);
  void SetFillAlpha(double AValue);
  void SetStrokeAlpha(double AValue);
  void SetBlendMode(TPDFRasterBlendMode AValue) { FBlendMode = AValue; }
  void SetFillMode(TPDFFillMode AValue);
  void SetCurrentXForm(const TPDFXForm& AValue) { FCurrentXForm = AValue; }

  // Clipping and state.
  void SetClippingPath(TPDFFillMode AFillMode);
  void NullPath();
  void FillClippingPath();
  int32_t GetCurrentClipRegion();
  void SetClippingRegion(int32_t AClipRegion);
  void SaveState();
  void RestoreState();
  void BeginGroup();
  void EndGroup(double AAlpha, TPDFRasterBlendMode ABlendMode);

  // Images (the data is a whole image file).
  void DrawImage(double ALeft, double ATop, double AWidth, double AHeight, const TPDFBitmap24& ABM);
  void DrawAnyImage(double ALeft, double ATop, double AWidth, double AHeight, TStream& AStream, int32_t APage,
                    bool AUseICM);
  void DrawImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                       const TPDFBitmap24& ABM);
  void DrawAnyImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                          TStream& AStream);
  void DrawTransparentImage(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                            TStream& AStream, double ATransparency);
  void DrawAnyImagePointsChroma(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                                TStream& AStream, int32_t AWidth, int32_t AHeight, uint32_t AMin, uint32_t AMax);
  void DrawAnyImageFast(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight, TStream& AStream);
  void DrawAnyImageAlign(double ALeft, double ATop, double AWidth, double AHeight, double AHDPI, double AVDPI,
                         const TPDFPicassoImageAlign& AAlignment, TStream& AStream);
  void SmoothingOff();
  void SmoothingOn();
  void SetFastestMode();

  // Conversions through the GDI+ layer's encoders; false without a complete
  // layer, for input it cannot read, or when saving fails.
  bool ConvertStream(TStream& AInputStream, TStream& AOutputStream, const platform::gdiplus::TGUID& AEncoder);
  bool ConvertFile(const WideString& AInputFile, const WideString& AOutputFile,
                   const platform::gdiplus::TGUID& AEncoder);
  bool ConvertStreamToG4(TStream& AInputStream, TStream& AOutputStream);

  const platform::gdiplus::TGUID& GetBMPEncoderGUID() const { return FBMPEncoderGUID; }
  const platform::gdiplus::TGUID& GetPNGEncoderGUID() const { return FPNGEncoderGUID; }

  // HTML5 helpers: a command appended to the page, and a number with at most
  // three decimals, trailing zeros dropped.
  void HTML5Write(const ByteString& AHTMLCommand);
  static ByteString HTML5Number(double ANumber);

 private:
  bool CairoModel() const { return FModel == pmCairo || FModel == pmGDI; }
  bool CairoReady() const;
  double Coord(double AValue) const;
  void AddPoint(double AX, double AY);
  void CairoPaint(bool AFill, bool AStroke);
  bool CairoSetSource(bool AFill);
  void GDIPlusPaint(bool AFill, bool AStroke);
  platform::gdiplus::TGPBrush* GDIPlusFillBrush();
  void DiscardPath();
  // Draws page APage (1-based; below 2 the first) of an image file, or the
  // bitmap when AData is null, into the parallelogram of three points (upper
  // left, upper right, lower left). GDI+ with the attributes; the cairo
  // models with the fill alpha and the blend mode.
  void ImagePoints(const std::string* AData, const TPDFBitmap24* ABitmap, const platform::gdiplus::TGPPointF* APoints,
                   platform::gdiplus::TGPImageAttributes* AAttributes, int32_t APage, bool AKeepSmoothing);

  double FX = 0;
  double FY = 0;
  TGDIPlusSettings FSettings;
  uint32_t FFillColor = 0;
  uint32_t FStrokeColor = 0;
  double FLineWidth = 1;
  int32_t FLineCapStyle = 0;
  int32_t FLineJoinStyle = 0;
  double FMiterLimit = 10;
  TGPDashArray FLineDashArray;
  double FLineDashPhase = 0;
  TPDFPicassoModel FModel = pmUnknown;
  TPDFRasterCanvas* FCanvas = nullptr;
  double FStrokeAlpha = 1;
  double FFillAlpha = 1;
  TPDFRasterBlendMode FBlendMode = rbmNormal;
  TPDFFillMode FFillMode = pfUnknown;
  bool FIsClippingPath = false;
  bool FNeedClipRegion = true;
  platform::gdiplus::TGPRegion* FLastClipRegion = nullptr;
  TZMLPattern* FFillPattern = nullptr;
  TZMLPattern* FStrokePattern = nullptr;
  TPDFXForm FCurrentXForm;
  platform::gdiplus::TGPGraphics* FGraphics = nullptr;
  uintptr_t FToken = 0;
  platform::gdiplus::TGPPath* FPath = nullptr;
  std::vector<platform::gdiplus::TGPRegion*> FClipRegions;
  platform::gdiplus::TGUID FBMPEncoderGUID;
  platform::gdiplus::TGUID FPNGEncoderGUID;
  TStream* FHTML5Target = nullptr;
  std::unique_ptr<platform::TCairoDLL> FCairoDLL;
  platform::cairo_surface_t* FCairoSurface = nullptr;
  platform::cairo_t* FCairoHandle = nullptr;
  // A coordinate of the path being built was not finite.
  bool FPathInvalid = false;
  // The decoded tile of the pattern being painted (cairo models).
  std::vector<platform::gdiplus::TGPFrame> FTileKeepAlive;
};

}  // namespace zembra
