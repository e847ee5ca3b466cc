/*
 * Turns path, colour, clip and group calls into drawing through one of four models: GDI and cairo
 * share a cairo context, GDI+ goes through its own layer, and HTML5 writes script text. A
 * Use...Model call comes first and binds the canvas or stream. After that, BeginPath, the segment
 * calls and a painting call form one cycle, and painting uses the path up. The segment calls keep
 * the current point in FX and FY and flag bad coordinates in FPathInvalid. A pending clip in
 * FIsClippingPath takes effect when its path is painted or ended. The raster canvas lends its
 * pixel memory to cairo and GDI+ without a copy, so drawing lands directly in it.
 */
#include "pdf/content/PDFRasterDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace gp = platform::gdiplus;
using platform::TCairoDLL;

// ---------------------------------------------------------------- raster canvas

bool TPDFRasterCanvas::SetSize(int32_t AWidth, int32_t AHeight) {
  // The old picture goes before the checks, so a refused size leaves an empty canvas and not the
  // previous one. Cairo surfaces and GDI+ graphics hold the address from Scan0, so a canvas must
  // not be resized while a device draws on it.
  FWidth = FHeight = 0;
  FPixels.clear();
  if (AWidth <= 0 || AHeight <= 0 || AWidth > 32767 || AHeight > 32767 || !ImageSizeAllowed(AWidth, AHeight, 4))
    return false;
  FPixels.assign(size_t(AWidth) * size_t(AHeight), 0xFFFFFFFFu);
  FWidth = AWidth;
  FHeight = AHeight;
  return true;
}

// Premultiplied channels are put on white by adding the uncovered share, 255 - A. With alpha 128,
// a stored 64 gives 64 + 127 = 191. The cap at 255 handles channels larger than their alpha. A
// point outside the canvas gives 0, the same value as black.
uint32_t TPDFRasterCanvas::GetPixel(int32_t AX, int32_t AY) const {
  if (AX < 0 || AY < 0 || AX >= FWidth || AY >= FHeight) return 0;
  const uint32_t P = FPixels[size_t(AY) * size_t(FWidth) + size_t(AX)];
  const uint32_t A = P >> 24;
  auto On = [A](uint32_t c) { return std::min<uint32_t>(255, c + (255 - A)); };
  return On((P >> 16) & 0xFF) | (On((P >> 8) & 0xFF) << 8) | (On(P & 0xFF) << 16);
}

// The source bytes run blue, green, red, which matches the word's layout from the low byte up.
// Alpha is set to 255, so the colours need no premultiplying.
bool TPDFRasterCanvas::FromBitmap24(const TPDFBitmap24& ABitmap) {
  if (!SetSize(ABitmap.GetWidth(), ABitmap.GetHeight())) return false;
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint8_t* S = ABitmap.ScanLine(y);
    uint32_t* D = FPixels.data() + size_t(y) * size_t(FWidth);
    for (int32_t x = 0; x < FWidth; ++x, S += 3)
      D[x] = 0xFF000000u | (uint32_t(S[2]) << 16) | (uint32_t(S[1]) << 8) | S[0];
  }
  return true;
}

// Reads through GetPixel, so transparency is flattened onto white. GetPixel has red in the low
// byte while the bitmap wants blue first, hence the shift by 16 for the first byte.
bool TPDFRasterCanvas::ToBitmap24(TPDFBitmap24& ABitmap) const {
  if (!ABitmap.SetSize(FWidth, FHeight)) return false;
  for (int32_t y = 0; y < FHeight; ++y) {
    uint8_t* D = ABitmap.ScanLine(y);
    for (int32_t x = 0; x < FWidth; ++x, D += 3) {
      const uint32_t C = GetPixel(x, y);
      D[0] = uint8_t(C >> 16);
      D[1] = uint8_t(C >> 8);
      D[2] = uint8_t(C);
    }
  }
  return true;
}

// ---------------------------------------------------------------- helpers

namespace {

bool AllFinite(std::initializer_list<double> AValues) {
  for (double V : AValues)
    if (!std::isfinite(V)) return false;
  return true;
}

// Swaps red and blue, because the device keeps red in the low byte and GDI+ wants it above green.
// Red 0x0000FF at alpha 0.5 gives round(127.5) = 128, so the result is 0x80FF0000.
uint32_t ARGB(uint32_t AColor, double AAlpha) {
  const uint32_t A = uint32_t(std::lround(std::clamp(AAlpha, 0.0, 1.0) * 255));
  return (A << 24) | ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
}

ByteString ColorText(uint32_t AColor) {
  // Seven characters and the terminating zero fill the buffer exactly. The masks keep each value
  // to two digits; 0x0000FF comes out as #FF0000.
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "#%02X%02X%02X", AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF);
  return Buf;
}

// Cairo's fields run xx, yx, xy, yy, x0, y0, which is the same order as the transform's members,
// so nothing is transposed.
platform::cairo_matrix_t CairoMatrix(const TPDFXForm& AX) {
  return {AX.eM11, AX.eM12, AX.eM21, AX.eM22, AX.eDx, AX.eDy};
}

}  // namespace

// ---------------------------------------------------------------- life cycle

TPDFPicasso::TPDFPicasso() = default;

TPDFPicasso::~TPDFPicasso() {
  // GDI+ objects must go before GdiplusShutdown ends the library session they belong to.
  if (FPath) gp::GdipDeletePath(FPath);
  for (gp::TGPRegion* R : FClipRegions) gp::GdipDeleteRegion(R);
  if (FGraphics) gp::GdipDeleteGraphics(FGraphics);
  if (FToken && FSettings.FileName != u"LazyInit") gp::GdiplusShutdown(FToken);
  // The context is released before the surface it draws on. The flush completes pending drawing
  // into the canvas pixels, so the canvas must still exist here.
  if (FCairoDLL && FCairoDLL->Attached()) {
    if (FCairoHandle) FCairoDLL->cairo_destroy(FCairoHandle);
    if (FCairoSurface) {
      FCairoDLL->cairo_surface_flush(FCairoSurface);
      FCairoDLL->cairo_surface_destroy(FCairoSurface);
    }
  }
}

// Guards the cairo calls made while drawing. Without a context or a complete library those calls
// do nothing, so a device whose cairo could not be loaded stays silent and does not crash.
bool TPDFPicasso::CairoReady() const {
  return FCairoHandle && FCairoDLL && FCairoDLL->Complete();
}

void TPDFPicasso::UseGDIModel(TPDFRasterCanvas& ACanvas) {
  FCanvas = &ACanvas;
  FModel = pmGDI;
  // A library that is already bound is kept. One that fails to attach or lacks entry points is
  // dropped again, leaving FCairoDLL null.
  if (!FCairoDLL) {
    auto DLL = std::make_unique<TCairoDLL>();
    if (DLL->Attach(platform::kDefaultCairoLibrary) && DLL->Complete()) FCairoDLL = std::move(DLL);
  }
  if (FCairoDLL && !FCairoHandle && ACanvas.GetWidth() > 0) {
    // The surface wraps the canvas memory and does not own it, which is why the canvas has to
    // outlive the device.
    FCairoSurface = FCairoDLL->cairo_image_surface_create_for_data(
        ACanvas.Scan0(), platform::CAIRO_FORMAT_ARGB32, ACanvas.GetWidth(), ACanvas.GetHeight(),
        ACanvas.GetStride());
    FCairoHandle = FCairoDLL->cairo_create(FCairoSurface);
  }
}

void TPDFPicasso::UseGDIPlusModel(TPDFRasterCanvas& ACanvas, const TGDIPlusSettings& ASettings) {
  FSettings = ASettings;
  FCanvas = &ACanvas;
  FModel = pmGDIPlus;
  RegisterRasterCodecs();
  // The name LazyInit is a marker and not a file: it selects the default library and, below,
  // leaves out the GdiplusStartup call, so FToken stays 0.
  const WideString Name = ASettings.FileName.empty() || ASettings.FileName == u"LazyInit" ? WideString(u"gdiplus.dll")
                                                                                          : ASettings.FileName;
  if (gp::GDIPlusLoadStatus() == gp::glsNotLoaded) gp::LoadGDIPlus(Name);
  bool Ok = gp::GDIPlusLoadStatus() == gp::glsComplete;
  if (Ok && ASettings.FileName != u"LazyInit") Ok = gp::GdiplusStartup(&FToken) == gp::gsOk;
  if (Ok) {
    // A missing encoder leaves an empty GUID and does not stop the model from being used.
    if (!gp::FindEncoderByMimeType("image/bmp", FBMPEncoderGUID)) FBMPEncoderGUID = {};
    if (!gp::FindEncoderByMimeType("image/png", FPNGEncoderGUID)) FPNGEncoderGUID = {};
    // An empty canvas counts as a failure too and leads to the GDI fallback below.
    Ok = ACanvas.GetWidth() > 0 && gp::GdipCreateFromScan0(ACanvas.GetWidth(), ACanvas.GetHeight(),
                                                           ACanvas.GetStride(), ACanvas.Scan0(),
                                                           &FGraphics) == gp::gsOk;
  }
  if (Ok) {
    if (FSettings.Smoothing) {
      gp::GdipSetSmoothingMode(FGraphics, gp::SmoothingModeAntiAlias);
      gp::GdipSetInterpolationMode(FGraphics, 4);
    } else {
      gp::GdipSetSmoothingMode(FGraphics, gp::SmoothingModeNone);
      gp::GdipSetInterpolationMode(FGraphics, 5);
    }
    gp::GdipSetPixelOffsetMode(FGraphics, 4);
    gp::GdipSetPageUnit(FGraphics, gp::UnitPixel);
    // Paths are made by BeginPath in this model. Until then the segment calls find FPath null and
    // add nothing.
    FPath = nullptr;
    return;
  }
  // Undoes a partial start in reverse order, graphics before token. Zeroing both keeps the
  // destructor from releasing them a second time.
  if (FGraphics) gp::GdipDeleteGraphics(FGraphics);
  FGraphics = nullptr;
  if (FToken) gp::GdiplusShutdown(FToken);
  FToken = 0;
  UseGDIModel(ACanvas);
}

void TPDFPicasso::UseCairoModel(TPDFRasterCanvas& ACanvas, const std::string& ACairoDLL, bool AEraseBackground) {
  // The new library is attached before anything is torn down, so a failure returns with the
  // previous model still usable.
  auto DLL = std::make_unique<TCairoDLL>();
  if (!DLL->Attach(ACairoDLL)) return;
  // The context and surface must be destroyed by the library that created them, so this has to
  // happen before FCairoDLL is replaced.
  if (FCairoDLL && FCairoDLL->Attached()) {
    if (FCairoHandle) FCairoDLL->cairo_destroy(FCairoHandle);
    if (FCairoSurface) FCairoDLL->cairo_surface_destroy(FCairoSurface);
  }
  FCairoHandle = nullptr;
  FCairoSurface = nullptr;
  FCairoDLL = std::move(DLL);
  FCanvas = &ACanvas;
  FModel = pmCairo;
  // A library without every entry point the device calls draws nothing.
  if (!FCairoDLL->Complete() || ACanvas.GetWidth() <= 0) return;
  FCairoSurface = FCairoDLL->cairo_image_surface_create_for_data(ACanvas.Scan0(), platform::CAIRO_FORMAT_ARGB32,
                                                                 ACanvas.GetWidth(), ACanvas.GetHeight(),
                                                                 ACanvas.GetStride());
  FCairoHandle = FCairoDLL->cairo_create(FCairoSurface);
  // Without the erase, drawing goes over whatever the canvas already holds.
  if (AEraseBackground) {
    FCairoDLL->cairo_set_source_rgba(FCairoHandle, 1, 1, 1, 1);
    FCairoDLL->cairo_paint(FCairoHandle);
  }
}

void TPDFPicasso::UseHTML5Model(TStream& ATarget) {
  FHTML5Target = &ATarget;
  FModel = pmHTML5;
  // Opens a function and an if block that FinishHTML5 closes. Drawing commands written between the
  // two calls become the body of the script, so the page is valid only after FinishHTML5.
  HTML5Write("<!DOCTYPE html><html><head><script type=\"text/javascript\">\r\n");
  HTML5Write("function ZembraLibraryDraw() {\r\n");
  HTML5Write("  var canvas = document.getElementById(\"ZMLCanvas\");\r\n");
  HTML5Write("  if (canvas.getContext) {\r\n");
  HTML5Write("    var ctx = canvas.getContext(\"2d\");\r\n");
}

void TPDFPicasso::FinishHTML5(int32_t AWidth, int32_t AHeight) {
  // Closes the if block first and then the function. The canvas element comes after the script,
  // but the drawing runs from onload, when the element exists. Its id has to match the one looked
  // up by UseHTML5Model.
  HTML5Write("  }\r\n");
  HTML5Write("}\r\n");
  HTML5Write("</script>\r\n");
  HTML5Write("</head><body onload=\"ZembraLibraryDraw()\">\r\n");
  HTML5Write("<canvas id=\"ZMLCanvas\" width=\"" + std::to_string(AWidth) + "\" height=\"" +
             std::to_string(AHeight) + "\"></canvas>\r\n");
  HTML5Write("</body></html>");
}

void TPDFPicasso::HTML5Write(const ByteString& AHTMLCommand) {
  if (FHTML5Target) FHTML5Target->WriteString(AHTMLCommand);
}

ByteString TPDFPicasso::HTML5Number(double ANumber) {
  return FloatToDecimalStr(3, ANumber);
}

// ---------------------------------------------------------------- state

void TPDFPicasso::SetFillColor(uint8_t ARed, uint8_t AGreen, uint8_t ABlue) {
  // Packs red lowest: (255, 128, 0) becomes 0x0080FF.
  SetFillColor(uint32_t(ARed) | (uint32_t(AGreen) << 8) | (uint32_t(ABlue) << 16));
}
void TPDFPicasso::SetFillColor(uint32_t AColor) {
  FFillColor = AColor & 0xFFFFFF;
  FFillPattern = nullptr;
}
void TPDFPicasso::SetStrokeColor(uint8_t ARed, uint8_t AGreen, uint8_t ABlue) {
  SetStrokeColor(uint32_t(ARed) | (uint32_t(AGreen) << 8) | (uint32_t(ABlue) << 16));
}
void TPDFPicasso::SetStrokeColor(uint32_t AColor) {
  FStrokeColor = AColor & 0xFFFFFF;
  FStrokePattern = nullptr;
}
void TPDFPicasso::SetLineDash(const TGPDashArray& ADashArray, double APhase) {
  // The dash lengths are stored unchecked; bad entries are turned into zeros at painting time,
  // where each model also scales them its own way.
  FLineDashArray = ADashArray;
  FLineDashPhase = std::isfinite(APhase) ? APhase : 0;
}
// The finite test is needed because clamp lets a NaN through. A value that is not finite means
// opaque.
void TPDFPicasso::SetFillAlpha(double AValue) { FFillAlpha = std::isfinite(AValue) ? std::clamp(AValue, 0.0, 1.0) : 1; }
void TPDFPicasso::SetStrokeAlpha(double AValue) {
  FStrokeAlpha = std::isfinite(AValue) ? std::clamp(AValue, 0.0, 1.0) : 1;
}

// Also updates a path already begun, since a GDI+ path carries the fill mode it was created with.
// Anything but pfWinding, pfUnknown included, means even-odd.
void TPDFPicasso::SetFillMode(TPDFFillMode AValue) {
  FFillMode = AValue;
  if (FModel == pmGDIPlus && FPath)
    gp::GdipSetPathFillMode(FPath, AValue == pfWinding ? gp::FillModeWinding : gp::FillModeAlternate);
  else if (CairoModel() && CairoReady())
    FCairoDLL->cairo_set_fill_rule(FCairoHandle, AValue == pfWinding ? platform::CAIRO_FILL_RULE_WINDING
                                                                     : platform::CAIRO_FILL_RULE_EVEN_ODD);
}

// ---------------------------------------------------------------- path building

double TPDFPicasso::Coord(double AValue) const {
  // The Windows canvas takes whole pixels.
  return FModel == pmGDI ? std::round(AValue) : AValue;
}

// Clearing the flag lets drawing resume after a path with a bad coordinate. In GDI+ an unfinished
// path is thrown away, and a new one must be begun after each painting call because painting
// deletes it.
void TPDFPicasso::BeginPath() {
  FPathInvalid = false;
  switch (FModel) {
    case pmGDIPlus:
      if (FPath) gp::GdipDeletePath(FPath);
      FPath = nullptr;
      gp::GdipCreatePath(FFillMode == pfWinding ? gp::FillModeWinding : gp::FillModeAlternate, &FPath);
      break;
    case pmGDI:
    case pmCairo:
      if (CairoReady()) {
        FCairoDLL->cairo_set_fill_rule(FCairoHandle, FFillMode == pfWinding ? platform::CAIRO_FILL_RULE_WINDING
                                                                            : platform::CAIRO_FILL_RULE_EVEN_ODD);
        FCairoDLL->cairo_new_path(FCairoHandle);
      }
      break;
    case pmHTML5: HTML5Write("ctx.beginPath();"); break;
    case pmUnknown: break;
  }
}

void TPDFPicasso::MoveTo(double NewX, double NewY) {
  // A bad point leaves FX and FY alone and only marks the path. CairoPaint and GDIPlusPaint read
  // the mark later and skip the drawing.
  if (!AllFinite({NewX, NewY})) {
    FPathInvalid = true;
    return;
  }
  switch (FModel) {
    case pmGDIPlus:
      // GDI+ has no move command. Starting a figure keeps the next segment from joining the last
      // one, and that segment takes its start from FX and FY.
      if (FPath) gp::GdipStartPathFigure(FPath);
      break;
    case pmGDI:
    case pmCairo:
      if (CairoReady()) FCairoDLL->cairo_move_to(FCairoHandle, Coord(NewX), Coord(NewY));
      break;
    case pmHTML5: HTML5Write("ctx.moveTo(" + HTML5Number(NewX) + "," + HTML5Number(NewY) + ");"); break;
    case pmUnknown: break;
  }
  // The unrounded position is kept even in the GDI model, so rounding does not build up in points
  // worked out from it.
  FX = NewX;
  FY = NewY;
}

void TPDFPicasso::AddLineToPath(double EndX, double EndY) {
  if (!AllFinite({EndX, EndY})) {
    FPathInvalid = true;
    return;
  }
  switch (FModel) {
    case pmGDIPlus:
      // A GDI+ line needs both ends, so the start comes from the tracked position.
      if (FPath) gp::GdipAddPathLine(FPath, float(FX), float(FY), float(EndX), float(EndY));
      break;
    case pmGDI:
    case pmCairo:
      if (CairoReady()) FCairoDLL->cairo_line_to(FCairoHandle, Coord(EndX), Coord(EndY));
      break;
    case pmHTML5: HTML5Write("ctx.lineTo(" + HTML5Number(EndX) + "," + HTML5Number(EndY) + ");"); break;
    case pmUnknown: break;
  }
  FX = EndX;
  FY = EndY;
}

void TPDFPicasso::AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) {
  if (!AllFinite({CtAX, CtAY, CtBX, CtBY, EndX, EndY})) {
    FPathInvalid = true;
    return;
  }
  switch (FModel) {
    case pmGDIPlus:
      if (FPath)
        gp::GdipAddPathBezier(FPath, float(FX), float(FY), float(CtAX), float(CtAY), float(CtBX), float(CtBY),
                              float(EndX), float(EndY));
      break;
    case pmGDI:
    case pmCairo:
      if (CairoReady())
        FCairoDLL->cairo_curve_to(FCairoHandle, Coord(CtAX), Coord(CtAY), Coord(CtBX), Coord(CtBY), Coord(EndX),
                                  Coord(EndY));
      break;
    case pmHTML5:
      HTML5Write("ctx.bezierCurveTo(" + HTML5Number(CtAX) + "," + HTML5Number(CtAY) + "," + HTML5Number(CtBX) +
                 "," + HTML5Number(CtBY) + "," + HTML5Number(EndX) + "," + HTML5Number(EndY) + ");");
      break;
    case pmUnknown: break;
  }
  FX = EndX;
  FY = EndY;
}

void TPDFPicasso::AddQBezierToPath(double QX, double QY, double EndX, double EndY) {
  if (!AllFinite({QX, QY, EndX, EndY})) {
    FPathInvalid = true;
    return;
  }
  // The HTML canvas has its own quadratic curve, so no conversion is needed there.
  if (FModel == pmHTML5) {
    HTML5Write("ctx.quadraticCurveTo(" + HTML5Number(QX) + "," + HTML5Number(QY) + "," + HTML5Number(EndX) + "," +
               HTML5Number(EndY) + ");");
    FX = EndX;
    FY = EndY;
    return;
  }
  // Raises the quadratic to an equal cubic: its controls lie two thirds of the way from each end
  // towards Q. From (0,0) with Q (30,60) to (60,0) they are (20,40) and (40,40). AddBezierToPath
  // then draws the curve and moves the current point.
  const double PX = FX, PY = FY;
  AddBezierToPath(PX + 2.0 / 3.0 * (QX - PX), PY + 2.0 / 3.0 * (QY - PY), QX + 1.0 / 3.0 * (EndX - QX),
                  QY + 1.0 / 3.0 * (EndY - QY), EndX, EndY);
}

void TPDFPicasso::ClosePath() {
  switch (FModel) {
    case pmGDIPlus:
      if (FPath) gp::GdipClosePathFigure(FPath);
      break;
    case pmGDI:
    case pmCairo:
      if (CairoReady()) FCairoDLL->cairo_close_path(FCairoHandle);
      break;
    case pmHTML5: HTML5Write("ctx.closePath();"); break;
    case pmUnknown: break;
  }
}

// ---------------------------------------------------------------- painting

void TPDFPicasso::StrokePath() {
  if (FModel == pmHTML5) {
    HTML5Write("ctx.strokeStyle = \"" + ColorText(FStrokeColor) + "\";ctx.stroke();");
    return;
  }
  // GDI and cairo share CairoPaint. A device with no model selected also goes there and stops at
  // the CairoReady test.
  if (FModel == pmGDIPlus) GDIPlusPaint(false, true);
  else CairoPaint(false, true);
}

void TPDFPicasso::FillPath() {
  if (FModel == pmHTML5) {
    HTML5Write("ctx.fillStyle = \"" + ColorText(FFillColor) + "\";ctx.fill();");
    return;
  }
  if (FModel == pmGDIPlus) GDIPlusPaint(true, false);
  else CairoPaint(true, false);
}

void TPDFPicasso::StrokeAndFillPath() {
  if (FModel == pmHTML5) {
    // Filling first keeps the inner half of the outline visible. The HTML canvas keeps its path
    // after a fill, so the stroke can use it again.
    FillPath();
    StrokePath();
    return;
  }
  if (FModel == pmGDIPlus) GDIPlusPaint(true, true);
  else CairoPaint(true, true);
}

// Makes the gradient, tile or plain colour the current source. It returns false when a tile image
// cannot be decoded, and the caller then skips that fill or stroke. Other pattern types, and
// gradients without colours, use the plain colour.
bool TPDFPicasso::CairoSetSource(bool AFill) {
  TCairoDLL& C = *FCairoDLL;
  platform::cairo_t* Cr = FCairoHandle;
  TZMLPattern* Pattern = AFill ? FFillPattern : FStrokePattern;
  const double Alpha = AFill ? FFillAlpha : FStrokeAlpha;
  if (Pattern && Pattern->FPatternType == ptAxial && Pattern->GetRGBCount() > 0) {
    platform::cairo_pattern_t* P = C.cairo_pattern_create_linear(Pattern->GetCoords(0), Pattern->GetCoords(1),
                                                                 Pattern->GetCoords(2), Pattern->GetCoords(3));
    // Stops are spread evenly: three colours sit at 0, 0.5 and 1. A single colour sits at 0, which
    // avoids dividing by zero.
    const int32_t N = Pattern->GetRGBCount();
    for (int32_t i = 0; i < N; ++i)
      C.cairo_pattern_add_color_stop_rgba(P, N > 1 ? double(i) / (N - 1) : 0.0, Pattern->GetRGB(i, 0),
                                          Pattern->GetRGB(i, 1), Pattern->GetRGB(i, 2), Alpha);
    // Cairo wants the matrix from drawing space back to pattern space, hence the inverse. With a
    // transform that doubles sizes, x = 100 must look up x = 50 in the gradient. A transform that
    // cannot be inverted leaves the pattern's matrix at identity.
    platform::cairo_matrix_t M = CairoMatrix(FCurrentXForm);
    if (C.cairo_matrix_invert(&M) == platform::CAIRO_STATUS_SUCCESS) C.cairo_pattern_set_matrix(P, &M);
    // Cairo has one setting for both ends, so extending either end extends both.
    C.cairo_pattern_set_extend(P, Pattern->GetExtend(0) || Pattern->GetExtend(1) ? platform::CAIRO_EXTEND_PAD
                                                                                 : platform::CAIRO_EXTEND_NONE);
    C.cairo_set_source(Cr, P);
    // The context holds its own reference to the source, so the local one can go.
    C.cairo_pattern_destroy(P);
    return true;
  }
  if (Pattern && Pattern->FPatternType == ptColorTile) {
    std::vector<gp::TGPFrame> Frames;
    if (!DecodeRasterImage(Pattern->FTileImageData.DataString(), Frames)) return false;
    platform::cairo_surface_t* S = C.cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(Frames[0].Pixels.data()), platform::CAIRO_FORMAT_ARGB32, Frames[0].Width,
        Frames[0].Height, Frames[0].Width * 4);
    platform::cairo_pattern_t* P = C.cairo_pattern_create_for_surface(S);
    const double* PM = Pattern->FPatternMatrix;
    const double Sc = Pattern->FTileScale;
    // The tile scale multiplies the linear part but not the offset, so the tile is resized without
    // moving its origin. The tile is placed by its own matrix, without FCurrentXForm.
    platform::cairo_matrix_t M{PM[0] * Sc, PM[1] * Sc, PM[2] * Sc, PM[3] * Sc, PM[4], PM[5]};
    if (C.cairo_matrix_invert(&M) == platform::CAIRO_STATUS_SUCCESS) C.cairo_pattern_set_matrix(P, &M);
    C.cairo_pattern_set_extend(P, platform::CAIRO_EXTEND_REPEAT);
    C.cairo_pattern_set_filter(P, platform::CAIRO_FILTER_NEAREST);
    C.cairo_set_source(Cr, P);
    C.cairo_pattern_destroy(P);
    // The source keeps the surface referenced; the pixels must live while
    // it is used, so the paint happens before the frames go.
    C.cairo_surface_destroy(S);
    // Moving the vector hands over its buffer, so the pixel address the surface holds stays valid.
    // Frames from an earlier fill can be released here because the new source has already replaced
    // theirs.
    FTileKeepAlive = std::move(Frames);
    return true;
  }
  const uint32_t Color = AFill ? FFillColor : FStrokeColor;
  C.cairo_set_source_rgba(Cr, (Color & 0xFF) / 255.0, ((Color >> 8) & 0xFF) / 255.0, ((Color >> 16) & 0xFF) / 255.0,
                          Alpha);
  return true;
}

// Does the fill, the stroke and any pending clip on one path, in that order. NullPath passes false
// for both flags to apply just the clip.
void TPDFPicasso::CairoPaint(bool AFill, bool AStroke) {
  if (!CairoReady()) return;
  TCairoDLL& C = *FCairoDLL;
  platform::cairo_t* Cr = FCairoHandle;
  // The request is taken and cleared at once, so the early return for an invalid path uses it up
  // too.
  const bool Clip = FIsClippingPath;
  FIsClippingPath = false;
  if (FPathInvalid) {
    // Nothing is drawn; a clipping path that cannot be built leaves nothing
    // visible rather than everything.
    C.cairo_new_path(Cr);
    if (Clip) C.cairo_clip(Cr);
    return;
  }
  C.cairo_set_antialias(Cr, FModel == pmGDI ? platform::CAIRO_ANTIALIAS_NONE : platform::CAIRO_ANTIALIAS_DEFAULT);
  C.cairo_set_operator(Cr, platform::CairoBlendOperator(FBlendMode));
  C.cairo_set_fill_rule(Cr, FFillMode == pfWinding ? platform::CAIRO_FILL_RULE_WINDING
                                                   : platform::CAIRO_FILL_RULE_EVEN_ODD);
  if (AFill) {
    // A cairo error stays on the context, so the status is tested as well as the source. The
    // preserving fill keeps the path for the stroke and the clip.
    const bool Ready = CairoSetSource(true) && C.cairo_status(Cr) == platform::CAIRO_STATUS_SUCCESS;
    if (Ready) C.cairo_fill_preserve(Cr);
  }
  if (AStroke) {
    double W = FLineWidth;
    // A GDI width of 0.4 rounds to 0 and is then drawn one pixel wide by the next test. That test
    // is written as !(W > 0) so that it catches NaN along with zero and negative widths.
    if (FModel == pmGDI) W = std::round(W);
    if (!(W > 0) || !std::isfinite(W)) W = 1;
    C.cairo_set_line_width(Cr, W);
    C.cairo_set_line_cap(Cr, FLineCapStyle == 1   ? platform::CAIRO_LINE_CAP_ROUND
                             : FLineCapStyle == 2 ? platform::CAIRO_LINE_CAP_SQUARE
                                                  : platform::CAIRO_LINE_CAP_BUTT);
    C.cairo_set_line_join(Cr, FLineJoinStyle == 1   ? platform::CAIRO_LINE_JOIN_ROUND
                              : FLineJoinStyle == 2 ? platform::CAIRO_LINE_JOIN_BEVEL
                                                    : platform::CAIRO_LINE_JOIN_MITER);
    C.cairo_set_miter_limit(Cr, FMiterLimit >= 1 ? FMiterLimit : 1);
    // Negative and non-finite lengths become 0, since cairo puts the context into an error state
    // on a negative dash. The dash is set on both branches because it would otherwise carry over
    // from the previous stroke.
    std::vector<double> Dash;
    bool AnyOn = false;
    for (float D : FLineDashArray) {
      Dash.push_back(std::isfinite(D) && D > 0 ? D : 0.0);
      AnyOn = AnyOn || Dash.back() > 0;
    }
    // A dash array of zeros draws solid.
    if (AnyOn) C.cairo_set_dash(Cr, Dash.data(), int(Dash.size()), FLineDashPhase);
    else C.cairo_set_dash(Cr, nullptr, 0, 0);
    if (CairoSetSource(false)) C.cairo_stroke_preserve(Cr);
  }
  // Clipping comes last so that the path does not cut off the outer half of its own stroke. Cairo
  // intersects with the existing clip, so the visible area can only shrink here.
  if (Clip) C.cairo_clip(Cr);
  C.cairo_new_path(Cr);
  // Puts back the normal operator, so the blend mode does not leak into later drawing on this
  // context.
  C.cairo_set_operator(Cr, platform::CAIRO_OPERATOR_OVER);
  FTileKeepAlive.clear();
}

// The caller owns the brush and deletes it. Null means there is nothing to fill with, and
// GDIPlusPaint then leaves the fill out but still strokes and clips.
gp::TGPBrush* TPDFPicasso::GDIPlusFillBrush() {
  gp::TGPBrush* Brush = nullptr;
  TZMLPattern* Pattern = FFillPattern;
  if (Pattern && Pattern->FPatternType == ptAxial && Pattern->GetRGBCount() > 0) {
    // The gradient's ends are moved through the transform here, so the brush needs no matrix of
    // its own.
    const TDPoint A = TransformPoint(FCurrentXForm, Pattern->GetCoords(0), Pattern->GetCoords(1));
    const TDPoint B = TransformPoint(FCurrentXForm, Pattern->GetCoords(2), Pattern->GetCoords(3));
    const gp::TGPPointF P1{float(A.X), float(A.Y)}, P2{float(B.X), float(B.Y)};
    const int32_t N = Pattern->GetRGBCount();
    std::vector<uint32_t> Colors;
    std::vector<float> Positions;
    for (int32_t i = 0; i < N; ++i) {
      const uint32_t R = uint32_t(std::lround(Pattern->GetRGB(i, 0) * 255));
      const uint32_t G = uint32_t(std::lround(Pattern->GetRGB(i, 1) * 255));
      const uint32_t Bl = uint32_t(std::lround(Pattern->GetRGB(i, 2) * 255));
      Colors.push_back(0xFF000000u | (R << 16) | (G << 8) | Bl);
      Positions.push_back(N > 1 ? float(i) / float(N - 1) : 0.0f);
    }
    if (gp::GdipCreateLineBrush(&P1, &P2, Colors.front(), Colors.back(), gp::WrapModeTile, &Brush) != gp::gsOk)
      return nullptr;
    // Two colours are already covered by the brush's start and end. More need the blend table,
    // whose positions run from 0 to 1.
    if (N > 2) gp::GdipSetLinePresetBlend(Brush, Colors.data(), Positions.data(), N);
    return Brush;
  }
  if (Pattern && Pattern->FPatternType == ptColorTile) {
    gp::TGPImage* Img = nullptr;
    if (gp::GdipLoadImageFromStream(Pattern->FTileImageData.DataString(), &Img) != gp::gsOk) return nullptr;
    uint32_t W = 0, H = 0;
    gp::GdipGetImageWidth(Img, &W);
    gp::GdipGetImageHeight(Img, &H);
    if (gp::GdipCreateTexture2(Img, gp::WrapModeTile, 0, 0, float(W), float(H), &Brush) == gp::gsOk) {
      const double* PM = Pattern->FPatternMatrix;
      gp::TGPMatrix* M = nullptr;
      gp::GdipCreateMatrix2(float(PM[0]), float(PM[1]), float(PM[2]), float(PM[3]), float(PM[4]), float(PM[5]),
                            &M);
      gp::GdipSetTextureTransform(Brush, M);
      gp::GdipDeleteMatrix(M);
      if (Pattern->FTileScale != 1)
        gp::GdipScaleTextureTransform(Brush, float(Pattern->FTileScale), float(Pattern->FTileScale), 0);
    } else {
      Brush = nullptr;
    }
    gp::GdipDisposeImage(Img);
    return Brush;
  }
  // A pattern not handled above gives no brush, so the plain fill colour is not used in its place.
  if (Pattern) return nullptr;
  gp::GdipCreateSolidFill(ARGB(FFillColor, FFillAlpha), &Brush);
  return Brush;
}

// Counterpart of CairoPaint with the same order of fill, stroke and clip. Past the first test,
// every way out deletes FPath, so the next path must start with BeginPath.
void TPDFPicasso::GDIPlusPaint(bool AFill, bool AStroke) {
  if (!FGraphics || !FPath) return;
  const bool Clip = FIsClippingPath;
  FIsClippingPath = false;
  if (FPathInvalid) {
    // Intersecting with an empty path leaves no visible area, so a clip that cannot be built hides
    // what follows.
    if (Clip) {
      gp::TGPPath* Empty = nullptr;
      gp::GdipCreatePath(gp::FillModeAlternate, &Empty);
      gp::GdipSetClipPath(FGraphics, Empty, gp::CombineModeIntersect);
      gp::GdipDeletePath(Empty);
      FNeedClipRegion = true;
    }
    gp::GdipDeletePath(FPath);
    FPath = nullptr;
    return;
  }
  int32_t Count = 0;
  gp::GdipGetPointCount(FPath, &Count);
  if (Count == 2) gp::GdipAddPathLine(FPath, float(FX), float(FY), float(FX), float(FY));
  gp::GdipSetBlendOperator(FGraphics, platform::CairoBlendOperator(FBlendMode));
  if (AFill) {
    if (gp::TGPBrush* Brush = GDIPlusFillBrush()) {
      gp::GdipFillPath(FGraphics, Brush, FPath);
      gp::GdipDeleteBrush(Brush);
    }
  }
  if (AStroke) {
    double W = FLineWidth;
    // Must come before the dash loop, which divides by W.
    if (!(W > 0) || !std::isfinite(W)) W = 1;
    gp::TGPPen* Pen = nullptr;
    gp::GdipCreatePen1(ARGB(FStrokeColor, FStrokeAlpha), float(W), gp::UnitPixel, &Pen);
    // At width 2, dashes of 6 and 4 pixels become 3 and 2, and a phase of 2 becomes 1. If no
    // length is above 0 the new pen simply stays solid.
    std::vector<float> Dash;
    bool AnyOn = false;
    for (float D : FLineDashArray) {
      // The pen counts dash lengths in line widths.
      Dash.push_back(std::isfinite(D) && D > 0 ? float(D / W) : 0.0f);
      AnyOn = AnyOn || Dash.back() > 0;
    }
    if (AnyOn) {
      gp::GdipSetPenDashArray(Pen, Dash.data(), int32_t(Dash.size()));
      gp::GdipSetPenDashOffset(Pen, float(FLineDashPhase / W));
    }
    gp::GdipSetPenLineJoin(Pen, FLineJoinStyle == 1   ? gp::LineJoinRound
                                : FLineJoinStyle == 2 ? gp::LineJoinBevel
                                                      : gp::LineJoinMiter);
    const int Cap = FLineCapStyle == 1 ? gp::LineCapRound : FLineCapStyle == 2 ? gp::LineCapSquare : gp::LineCapFlat;
    gp::GdipSetPenStartCap(Pen, Cap);
    gp::GdipSetPenEndCap(Pen, Cap);
    // GDI+ has no square dash cap, so the square style gets flat dash ends while the line's own
    // ends stay square.
    gp::GdipSetPenDashCap197819(Pen, FLineCapStyle == 1 ? gp::DashCapRound : gp::DashCapFlat);
    gp::GdipSetPenMiterLimit(Pen, float(FMiterLimit >= 1 ? FMiterLimit : 1));
    gp::GdipDrawPath(FGraphics, Pen, FPath);
    gp::GdipDeletePen(Pen);
  }
  gp::GdipSetBlendOperator(FGraphics, platform::CAIRO_OPERATOR_OVER);
  // The clip follows the drawing for the same reason as in CairoPaint. The flag tells
  // GetCurrentClipRegion that its last saved region is out of date.
  if (Clip) {
    gp::GdipSetClipPath(FGraphics, FPath, gp::CombineModeIntersect);
    FNeedClipRegion = true;
  }
  gp::GdipDeletePath(FPath);
  FPath = nullptr;
}

// ---------------------------------------------------------------- clipping and state

void TPDFPicasso::SetClippingPath(TPDFFillMode AFillMode) {
  // The mode is stored in FFillMode, so it decides the clip's shape and also stays in force for
  // later fills.
  SetFillMode(AFillMode);
  // Nothing is clipped yet. In the GDI+ and cairo models the clip is made by the call that paints
  // or ends the path.
  FIsClippingPath = true;
  if (FModel == pmGDIPlus) FNeedClipRegion = true;
}

// Ends a path without drawing it. A pending clip is still applied through the paint method with
// both flags off; in GDI+ this depends on FSettings.ProcessNullPath, without which the path is
// just dropped.
void TPDFPicasso::NullPath() {
  if (FModel == pmGDIPlus) {
    if (!FPath) return;
    if (FIsClippingPath && FSettings.ProcessNullPath) {
      GDIPlusPaint(false, false);
    } else {
      gp::GdipDeletePath(FPath);
      FPath = nullptr;
    }
    return;
  }
  if (CairoModel() && CairoReady()) {
    if (FIsClippingPath) {
      CairoPaint(false, false);
    } else {
      FCairoDLL->cairo_new_path(FCairoHandle);
    }
  }
}

// Covers the visible area with the current fill, for instance a gradient. The rectangle is the
// clip's bounding box, and the clip itself trims it to shape. A path under construction is lost.
void TPDFPicasso::FillClippingPath() {
  if (FModel == pmGDIPlus && FGraphics) {
    gp::TGPRectF R;
    if (gp::GdipGetVisibleClipBounds(FGraphics, &R) != gp::gsOk) return;
    BeginPath();
    MoveTo(R.X, R.Y);
    AddLineToPath(R.X + R.Width, R.Y);
    AddLineToPath(R.X + R.Width, R.Y + R.Height);
    AddLineToPath(R.X, R.Y + R.Height);
    ClosePath();
    FillPath();
  } else if (CairoModel() && CairoReady()) {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    FCairoDLL->cairo_clip_extents(FCairoHandle, &X1, &Y1, &X2, &Y2);
    FCairoDLL->cairo_new_path(FCairoHandle);
    FCairoDLL->cairo_rectangle(FCairoHandle, X1, Y1, X2 - X1, Y2 - Y1);
    // The rectangle is added to cairo directly and not through BeginPath, so a flag left by an
    // earlier path has to be cleared here or nothing would be painted.
    FPathInvalid = false;
    CairoPaint(true, false);
  }
}

// Returns a 1-based number for the present clip, or 0 outside GDI+ and on failure. The first call
// gives 1 and a repeat gives 1 again; after a new clip it gives 2. Regions are kept until the
// device is destroyed, so a number stays valid that long.
int32_t TPDFPicasso::GetCurrentClipRegion() {
  if (FModel != pmGDIPlus || !FGraphics) return 0;
  if (FNeedClipRegion || !FLastClipRegion) {
    gp::TGPRegion* R = nullptr;
    if (gp::GdipCreateRegion(&R) != gp::gsOk) return 0;
    gp::GdipGetClip(FGraphics, R);
    FClipRegions.push_back(R);
    FLastClipRegion = R;
    FNeedClipRegion = false;
  }
  const auto It = std::find(FClipRegions.begin(), FClipRegions.end(), FLastClipRegion);
  return int32_t(It - FClipRegions.begin()) + 1;
}

void TPDFPicasso::SetClippingRegion(int32_t AClipRegion) {
  if (FModel != pmGDIPlus || !FGraphics || AClipRegion < 1 || size_t(AClipRegion) > FClipRegions.size()) return;
  gp::TGPRegion* R = FClipRegions[size_t(AClipRegion) - 1];
  if (R == FLastClipRegion && !FNeedClipRegion) return;
  // Replacing, not intersecting, lets the clip grow back to an earlier, larger area. The region
  // then counts as current, so GetCurrentClipRegion returns its old number without taking a new
  // copy.
  gp::GdipSetClipRegion(FGraphics, R, gp::CombineModeReplace);
  FLastClipRegion = R;
  FNeedClipRegion = false;
}

// Saves cairo's own state, such as the clip, but not the device's fields: colours, widths and
// patterns stay as they are after RestoreState. Calls must pair up, since a restore without a save
// puts the context in an error state.
void TPDFPicasso::SaveState() {
  if (FModel == pmCairo && CairoReady()) FCairoDLL->cairo_save(FCairoHandle);
}
void TPDFPicasso::RestoreState() {
  if (FModel == pmCairo && CairoReady()) FCairoDLL->cairo_restore(FCairoHandle);
}
// Sends drawing to a temporary surface until EndGroup. Cairo saves its state here and restores it
// at the pop, so a clip set inside the group ends with it.
void TPDFPicasso::BeginGroup() {
  if (FModel == pmCairo && CairoReady()) FCairoDLL->cairo_push_group(FCairoHandle);
}
void TPDFPicasso::EndGroup(double AAlpha, TPDFRasterBlendMode ABlendMode) {
  if (FModel != pmCairo || !CairoReady()) return;
  TCairoDLL& C = *FCairoDLL;
  // The pop restores the state from before the group, so the blend operator must be set after it.
  // The group is then painted as one picture, so overlapping shapes inside it do not show through
  // each other when AAlpha is below 1.
  C.cairo_pop_group_to_source(FCairoHandle);
  C.cairo_set_operator(FCairoHandle, platform::CairoBlendOperator(ABlendMode));
  C.cairo_paint_with_alpha(FCairoHandle, std::isfinite(AAlpha) ? std::clamp(AAlpha, 0.0, 1.0) : 1.0);
  C.cairo_set_operator(FCairoHandle, platform::CAIRO_OPERATOR_OVER);
}

}  // namespace zembra
