/*
 * Offers the flat GDI+ drawing calls on top of a cairo library attached at run time, with image
 * codecs supplied from outside. One shared layer holds the binding, the codecs and the load
 * status; codecs are registered first, then the library is loaded, and painting works only once
 * the status is complete. Paths, brushes, pens, regions and matrices are plain data until a paint
 * call replays them into cairo between Begin and End. Frames hold premultiplied 32-bit pixels that
 * cairo reads or draws in place. Objects go out as raw pointers, which the caller frees with the
 * matching delete or dispose call.
 */
#include "platform/GdiPlus.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/CairoLibrary.h"

namespace platform::gdiplus {

// D4 is an array, which == would compare by address, so its 8 bytes go through memcmp.
bool TGUID::operator==(const TGUID& A) const {
  return D1 == A.D1 && D2 == A.D2 && D3 == A.D3 && std::memcmp(D4, A.D4, 8) == 0;
}

// The one frame dimension an image has here; frame counting and frame selection refuse any other
// GUID.
const TGUID kFrameDimensionPage = {0x7462DC86, 0x6180, 0x4C7E, {0x8E, 0x3F, 0xEE, 0x73, 0x33, 0xA7, 0xA4, 0x83}};
const TGUID kEncoderCompression = {0xE09D739D, 0xCCD4, 0x44EE, {0x8E, 0xBA, 0x3F, 0xBF, 0x8B, 0xE4, 0xFC, 0x58}};
const TGUID kEncoderColorDepth = {0x66087055, 0xAD66, 0x4C7C, {0x9A, 0x18, 0x38, 0xA2, 0x31, 0x0B, 0x83, 0x37}};

// ---------------------------------------------------------------- binding

namespace {

// State shared by the whole layer. Cairo can be set while Status is glsIncomplete, so painting
// code goes through C() and not through this field. GdipDeleteGraphics is the exception, since it
// also has to release handles when the status is not complete.
struct TLayer {
  int Status = glsNotLoaded;
  std::unique_ptr<TCairoDLL> Cairo;
  TGPDecoder Decoder;
  std::vector<TGPEncoderEntry> Encoders;
  // Asked by SizeAllowed for each bitmap; while it is empty, no size is allowed.
  TGPSizeCheck SizeCheck;
};

// The function-local static is built on first use, so codecs can be registered from static
// initialisers elsewhere without depending on initialisation order.
TLayer& Layer() {
  static TLayer L;
  return L;
}

// The cairo binding when the layer is complete; drawing calls nothing else.
TCairoDLL* C() {
  TLayer& L = Layer();
  return L.Status == glsComplete ? L.Cairo.get() : nullptr;
}

// 32767 per side is the largest image surface cairo accepts. Within that limit the registered
// check decides, and without one the answer is false, so no image can be created before
// RegisterImageCodecs.
bool SizeAllowed(int64_t AWidth, int64_t AHeight) {
  if (AWidth <= 0 || AHeight <= 0 || AWidth > 32767 || AHeight > 32767) return false;
  const TGPSizeCheck& Check = Layer().SizeCheck;
  return Check ? Check(AWidth, AHeight, 4) : false;
}

// Turns UTF-16 into UTF-8 for the file calls. A surrogate pair becomes one code point before
// encoding: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the four
// bytes F0 9F 98 80.
std::string ToUtf8(const std::u16string& AText) {
  std::string Out;
  for (size_t i = 0; i < AText.size(); ++i) {
    uint32_t c = AText[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
      // The low surrogate is used up here, so the loop must not encode it again.
      ++i;
    }
    if (c < 0x80) {
      Out += char(c);
    } else if (c < 0x800) {
      // Two bytes carry 11 bits: 0xE9 becomes 0xC3 0xA9.
      Out += char(0xC0 | (c >> 6));
      Out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      Out += char(0xE0 | (c >> 12));
      Out += char(0x80 | ((c >> 6) & 0x3F));
      Out += char(0x80 | (c & 0x3F));
    } else {
      Out += char(0xF0 | (c >> 18));
      Out += char(0x80 | ((c >> 12) & 0x3F));
      Out += char(0x80 | ((c >> 6) & 0x3F));
      Out += char(0x80 | (c & 0x3F));
    }
  }
  return Out;
}

}  // namespace

// Replaces the whole codec set. The load status is not worked out again here, so call this before
// LoadGDIPlus; codecs registered after a load that ended as glsIncomplete enable drawing only at
// the next load.
void RegisterImageCodecs(TGPDecoder ADecoder, std::vector<TGPEncoderEntry> AEncoders, TGPSizeCheck ASizeCheck) {
  TLayer& L = Layer();
  L.Decoder = std::move(ADecoder);
  L.Encoders = std::move(AEncoders);
  L.SizeCheck = std::move(ASizeCheck);
}

bool ImageCodecsRegistered() {
  const TLayer& L = Layer();
  // An empty encoder list counts as not registered, so a layer that could read but not write
  // images stays glsIncomplete.
  return bool(L.Decoder) && !L.Encoders.empty() && bool(L.SizeCheck);
}

// Attaches the cairo library and settles the status. An empty name or exactly gdiplus.dll stands
// for the default library; any other name must be an existing regular file. The previous binding
// is dropped first, so a failed load leaves the layer without cairo and not with the old library.
int LoadGDIPlus(const std::u16string& AFileName) {
  UnloadGDIPlus();
  TLayer& L = Layer();
  std::string Library = kDefaultCairoLibrary;
  if (!AFileName.empty() && AFileName != u"gdiplus.dll") {
    Library = ToUtf8(AFileName);
    struct stat St {};
    if (stat(Library.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) {
      L.Status = glsNotFound;
      return L.Status;
    }
  }
  auto Cairo = std::make_unique<TCairoDLL>();
  if (!Cairo->Attach(Library)) {
    L.Status = glsNotFound;
    return L.Status;
  }
  // The status reflects the functions bound and the codecs registered at this moment. An
  // incomplete binding is kept as well, but C() answers null for it.
  L.Status = Cairo->Complete() && ImageCodecsRegistered() ? glsComplete : glsIncomplete;
  L.Cairo = std::move(Cairo);
  return L.Status;
}

// Delete the graphics objects before calling this, because GdipDeleteGraphics needs the binding to
// release their cairo surface and context.
void UnloadGDIPlus() {
  TLayer& L = Layer();
  L.Cairo.reset();
  L.Status = glsNotLoaded;
}

int GDIPlusLoadStatus() { return Layer().Status; }

// ---------------------------------------------------------------- objects

namespace {

enum TPathOp { poMove, poLine, poCurve, poClose };
// One recorded path step. A move or line uses P[0] and P[1], a curve uses all six values as two
// control points and the end point, and a close uses none.
struct TPathItem {
  TPathOp Op;
  float P[6];
};

}  // namespace

// A path kept as data and replayed into cairo at each use, so it can be built without a loaded
// library. NewFigure means that the next point starts a figure. CX and CY hold the last point,
// against which AddPoint decides whether a joining line is needed.
struct TGPPath {
  int FillMode = FillModeAlternate;
  std::vector<TPathItem> Items;
  bool NewFigure = true;
  float CX = 0, CY = 0;
  // Points added so far: one per move or line, three per curve, none for a close.
  int32_t Points = 0;
};

struct TGPRegion {
  // Intersection of the paths; none means the whole plane.
  std::vector<TGPPath> Paths;
};

// Active stays below Frames.size() because GdipImageSelectActiveFrame checks it and nothing here
// removes frames. Readers therefore test only that the list is not empty before they index it.
struct TGPImage {
  std::vector<TGPFrame> Frames;
  size_t Active = 0;
  // Loaded images keep this default; only GdipCreateBitmapFromScan0 assigns the field.
  int PixelFormat = PixelFormat32bppARGB;
};

struct TGPMatrix {
  cairo_matrix_t M{1, 0, 0, 1, 0, 0};
};

enum TBrushType { btSolid, btLinear, btTexture };
// One struct serves all three kinds, and Type says which fields count. The setters refuse a brush
// of the wrong type.
struct TGPBrush {
  TBrushType Type = btSolid;
  uint32_t Color = 0;
  TGPPointF P1, P2;
  std::vector<uint32_t> Colors;
  std::vector<float> Positions;
  cairo_matrix_t LineTransform{1, 0, 0, 1, 0, 0};
  // The brush's own copy of the texture pixels, which SetBrush lends to cairo, so the brush must
  // live until the paint call is done.
  TGPFrame Tile;
  int Wrap = WrapModeTile;
  cairo_matrix_t TextureTransform{1, 0, 0, 1, 0, 0};
};

// Values are stored as given; GdipDrawPath turns them into what cairo accepts at draw time.
struct TGPPen {
  uint32_t Color = 0;
  float Width = 1;
  std::vector<float> Dash;
  float DashOffset = 0;
  int Join = LineJoinMiter;
  int StartCap = LineCapFlat;
  int EndCap = LineCapFlat;
  float MiterLimit = 10;
};

struct TGPImageAttributes {
  bool ColorKey = false;
  // Bounds of the colour key, compared channel by channel, both ends included.
  uint32_t KeyLow = 0, KeyHigh = 0;
  float Alpha = 1;
};

// A drawing target over pixels owned by someone else. The settings are kept here and handed to
// cairo by each drawing call, so a change applies from the next call on.
struct TGPGraphics {
  cairo_surface_t* Surface = nullptr;
  cairo_t* Ctx = nullptr;
  bool AntiAlias = false;
  bool Nearest = false;
  bool SourceCopy = false;
  int Operator = CAIRO_OPERATOR_OVER;
  int32_t Width = 0, Height = 0;
  TGPRegion Clip;
};

namespace {

// Splits 0xAARRGGBB into fractions of 1: 0x80FF0000 is full red at alpha 128 / 255 = 0.502. cairo
// expects the colour here without premultiplication, unlike the pixels of a frame.
void SetColor(TCairoDLL* AC, cairo_t* ACtx, uint32_t AARGB) {
  AC->cairo_set_source_rgba(ACtx, ((AARGB >> 16) & 0xFF) / 255.0, ((AARGB >> 8) & 0xFF) / 255.0,
                            (AARGB & 0xFF) / 255.0, ((AARGB >> 24) & 0xFF) / 255.0);
}

// Loads a recorded path into the context and drops whatever path was there. The fill rule is set
// along with it because both cairo_fill and cairo_clip read it, so each clip path is cut by its
// own rule.
void ReplayPath(TCairoDLL* AC, cairo_t* ACtx, const TGPPath& APath) {
  AC->cairo_new_path(ACtx);
  for (const TPathItem& It : APath.Items) {
    switch (It.Op) {
      case poMove: AC->cairo_move_to(ACtx, It.P[0], It.P[1]); break;
      case poLine: AC->cairo_line_to(ACtx, It.P[0], It.P[1]); break;
      case poCurve: AC->cairo_curve_to(ACtx, It.P[0], It.P[1], It.P[2], It.P[3], It.P[4], It.P[5]); break;
      case poClose: AC->cairo_close_path(ACtx); break;
    }
  }
  AC->cairo_set_fill_rule(ACtx, APath.FillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                  : CAIRO_FILL_RULE_EVEN_ODD);
}

// Starts one drawing call: the state saved, the clip applied.
void Begin(TCairoDLL* AC, TGPGraphics* AG) {
  AC->cairo_save(AG->Ctx);
  // Set before the clip, because cairo_clip takes over the antialiasing mode in force when it is
  // called.
  AC->cairo_set_antialias(AG->Ctx, AG->AntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  for (const TGPPath& P : AG->Clip.Paths) {
    ReplayPath(AC, AG->Ctx, P);
    // Each call intersects with the clip so far and empties the current path. With no paths in the
    // list the whole surface stays open.
    AC->cairo_clip(AG->Ctx);
  }
  // SourceCopy wins over the blend operator, which is kept for when the mode is switched back.
  AC->cairo_set_operator(AG->Ctx, AG->SourceCopy ? CAIRO_OPERATOR_SOURCE : cairo_operator_t(AG->Operator));
}
// Undoes Begin. The current path is not part of the state cairo saves, so it is cleared separately
// and cannot run into the next call.
void End(TCairoDLL* AC, TGPGraphics* AG) {
  AC->cairo_restore(AG->Ctx);
  AC->cairo_new_path(AG->Ctx);
}

// Brings the path to a point: a move at the start of a figure, a line if the point differs from
// the last one, nothing if both coincide. Lines (0,0)-(10,0) and (10,0)-(10,10) thus share a point
// and count 3, while a second line starting at (20,0) is joined on and makes 4.
void AddPoint(TGPPath* APath, float AX, float AY) {
  if (APath->NewFigure) {
    APath->Items.push_back({poMove, {AX, AY, 0, 0, 0, 0}});
    APath->NewFigure = false;
    ++APath->Points;
  } else if (AX != APath->CX || AY != APath->CY) {
    APath->Items.push_back({poLine, {AX, AY, 0, 0, 0, 0}});
    ++APath->Points;
  }
  APath->CX = AX;
  APath->CY = AY;
}

// A surface over a frame's pixels; the frame must outlive it.
cairo_surface_t* FrameSurface(TCairoDLL* AC, const TGPFrame& AFrame) {
  // Rows of 32-bit pixels need no padding, so the stride is width * 4. cairo's signature forces
  // the const_cast; these surfaces serve only as sources, so the pixels are not written.
  return AC->cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(AFrame.Pixels.data())), CAIRO_FORMAT_ARGB32,
      AFrame.Width, AFrame.Height, AFrame.Width * 4);
}

// Guards paths and image corners against NaN and infinity, which later comparisons would miss: NaN
// equals nothing, not even itself.
bool Finite(std::initializer_list<float> AValues) {
  for (float V : AValues)
    if (!std::isfinite(V)) return false;
  return true;
}

}  // namespace

// The first encoder with exactly this MIME type wins. AClsid stays untouched when none matches or
// the layer is not complete.
bool FindEncoderByMimeType(const std::string& AMimeType, TGUID& AClsid) {
  if (Layer().Status != glsComplete) return false;
  uint32_t Count = 0, Size = 0;
  if (GdipGetImageEncodersSize(&Count, &Size) != gsOk || Count == 0) return false;
  std::vector<TGPImageCodecInfo> List;
  if (GdipGetImageEncoders(Count, Size, List) != gsOk) return false;
  for (const TGPImageCodecInfo& I : List) {
    if (I.MimeType == AMimeType) {
      AClsid = I.Clsid;
      return true;
    }
  }
  return false;
}

// Counts frames from 1, while GdipImageSelectActiveFrame counts from 0: frame 3 of 3 selects index
// 2. Zero, negative numbers and numbers past the end are refused before the subtraction.
TGPStatus SelectImageFrame(TGPImage* AImage, int32_t AFrame) {
  if (!AImage) return gsGenericError;
  uint32_t Count = 0;
  if (GdipImageGetFrameCount(AImage, &kFrameDimensionPage, &Count) != gsOk) return gsGenericError;
  if (AFrame <= 0 || uint32_t(AFrame) > Count) return gsGenericError;
  return GdipImageSelectActiveFrame(AImage, &kFrameDimensionPage, uint32_t(AFrame - 1));
}

// ---------------------------------------------------------------- start-up

TGPStatus GdiplusStartup(uintptr_t* AToken) {
  if (!AToken) return gsInvalidParameter;
  if (!C()) return gsGdiplusNotInitialized;
  static uintptr_t Next = 0;
  *AToken = ++Next;
  return gsOk;
}

// Nothing is held per token, so there is nothing to release; UnloadGDIPlus is what drops the
// library.
void GdiplusShutdown(uintptr_t /*AToken*/) {}

// ---------------------------------------------------------------- graphics

TGPStatus GdipCreateFromScan0(int32_t AWidth, int32_t AHeight, int32_t AStride, uint8_t* AScan0,
                              TGPGraphics** AGraphics) {
  TCairoDLL* Cr = C();
  if (!Cr) return gsWrongState;
  if (!AGraphics || !AScan0 || AWidth <= 0 || AHeight <= 0 || AStride < AWidth * 4) return gsInvalidParameter;
  auto G = std::make_unique<TGPGraphics>();
  // The surface draws straight into AScan0, so the buffer must outlive the graphics. Its pixels
  // are 32 bits each with premultiplied colour.
  G->Surface = Cr->cairo_image_surface_create_for_data(AScan0, CAIRO_FORMAT_ARGB32, AWidth, AHeight, AStride);
  // cairo reports failure through an error surface and not through null.
  if (Cr->cairo_surface_status(G->Surface) != CAIRO_STATUS_SUCCESS) {
    Cr->cairo_surface_destroy(G->Surface);
    return gsOutOfMemory;
  }
  G->Ctx = Cr->cairo_create(G->Surface);
  G->Width = AWidth;
  G->Height = AHeight;
  *AGraphics = G.release();
  return gsOk;
}

// Draws into the active frame's own pixels. The image must outlive the graphics, and selecting
// another frame later does not redirect it.
TGPStatus GdipGetImageGraphicsContext(TGPImage* AImage, TGPGraphics** AGraphics) {
  if (!AImage || AImage->Frames.empty()) return gsInvalidParameter;
  TGPFrame& F = AImage->Frames[AImage->Active];
  // Drawing can leave transparent pixels, so the frame counts as having alpha from now on,
  // whatever format it was made with.
  F.HasAlpha = true;
  return GdipCreateFromScan0(F.Width, F.Height, F.Width * 4, reinterpret_cast<uint8_t*>(F.Pixels.data()),
                             AGraphics);
}

TGPStatus GdipDeleteGraphics(TGPGraphics* AGraphics) {
  if (!AGraphics) return gsInvalidParameter;
  // Asks for the binding itself and not for C(), so that the release does not depend on a complete
  // status. The flush comes first, so that pending drawing reaches the pixel buffer.
  if (TCairoDLL* Cr = Layer().Cairo.get(); Cr && Cr->Attached()) {
    Cr->cairo_surface_flush(AGraphics->Surface);
    Cr->cairo_destroy(AGraphics->Ctx);
    Cr->cairo_surface_destroy(AGraphics->Surface);
  }
  delete AGraphics;
  return gsOk;
}

TGPStatus GdipSetSmoothingMode(TGPGraphics* AGraphics, int AMode) {
  if (!AGraphics) return gsInvalidParameter;
  AGraphics->AntiAlias = AMode == SmoothingModeAntiAlias || AMode == 2;
  return gsOk;
}
// The mode has no effect on drawing; only a null graphics is refused.
TGPStatus GdipSetPixelOffsetMode(TGPGraphics* AGraphics, int /*AMode*/) {
  return AGraphics ? gsOk : gsInvalidParameter;
}
// Mode 5 gives nearest-pixel sampling in GdipDrawImagePointsRect, any other value cairo's good
// filter. Texture brushes are not affected, as SetBrush fixes their filter.
TGPStatus GdipSetInterpolationMode(TGPGraphics* AGraphics, int AMode) {
  if (!AGraphics) return gsInvalidParameter;
  AGraphics->Nearest = AMode == 5;
  return gsOk;
}
TGPStatus GdipSetPageUnit(TGPGraphics* AGraphics, int AUnit) {
  if (!AGraphics) return gsInvalidParameter;
  // Coordinates are taken as pixels throughout, so another unit is refused and not drawn at the
  // wrong size.
  return AUnit == UnitPixel ? gsOk : gsNotImplemented;
}
// Mode 1 overwrites the target's pixels, alpha included; other values blend with the operator from
// GdipSetBlendOperator.
TGPStatus GdipSetCompositingMode(TGPGraphics* AGraphics, int AMode) {
  if (!AGraphics) return gsInvalidParameter;
  AGraphics->SourceCopy = AMode == 1;
  return gsOk;
}
TGPStatus GdipSetCompositingQuality(TGPGraphics* AGraphics, int /*AQuality*/) {
  return AGraphics ? gsOk : gsInvalidParameter;
}
// Takes cairo operator numbers, not GDI+ values. The range is checked here because Begin casts the
// number to the enum without looking again.
TGPStatus GdipSetBlendOperator(TGPGraphics* AGraphics, int ACairoOperator) {
  if (!AGraphics || ACairoOperator < CAIRO_OPERATOR_CLEAR || ACairoOperator > CAIRO_OPERATOR_HSL_LUMINOSITY)
    return gsInvalidParameter;
  AGraphics->Operator = ACairoOperator;
  return gsOk;
}
TGPStatus GdipGraphicsClear(TGPGraphics* AGraphics, uint32_t AARGB) {
  TCairoDLL* Cr = C();
  if (!Cr) return gsWrongState;
  if (!AGraphics) return gsInvalidParameter;
  Begin(Cr, AGraphics);
  // Overrides the operator Begin chose, so that a transparent colour erases and is not blended
  // over the old pixels. The clip still holds, so only the visible area is cleared.
  Cr->cairo_set_operator(AGraphics->Ctx, CAIRO_OPERATOR_SOURCE);
  SetColor(Cr, AGraphics->Ctx, AARGB);
  Cr->cairo_paint(AGraphics->Ctx);
  End(Cr, AGraphics);
  return gsOk;
}

// ---------------------------------------------------------------- paths

TGPStatus GdipCreatePath(int AFillMode, TGPPath** APath) {
  if (!APath) return gsInvalidParameter;
  *APath = new TGPPath;
  (*APath)->FillMode = AFillMode;
  return gsOk;
}
TGPStatus GdipDeletePath(TGPPath* APath) {
  delete APath;
  return APath ? gsOk : gsInvalidParameter;
}
// Joins the line to the open figure if there is one. The end point is stored even when it equals
// the start, because cairo paints such a zero-length line as a dot under round caps.
TGPStatus GdipAddPathLine(TGPPath* APath, float AX1, float AY1, float AX2, float AY2) {
  if (!APath || !Finite({AX1, AY1, AX2, AY2})) return gsInvalidParameter;
  AddPoint(APath, AX1, AY1);
  APath->Items.push_back({poLine, {AX2, AY2, 0, 0, 0, 0}});
  ++APath->Points;
  APath->CX = AX2;
  APath->CY = AY2;
  return gsOk;
}
TGPStatus GdipAddPathBezier(TGPPath* APath, float AX1, float AY1, float AX2, float AY2, float AX3, float AY3,
                            float AX4, float AY4) {
  if (!APath || !Finite({AX1, AY1, AX2, AY2, AX3, AY3, AX4, AY4})) return gsInvalidParameter;
  AddPoint(APath, AX1, AY1);
  APath->Items.push_back({poCurve, {AX2, AY2, AX3, AY3, AX4, AY4}});
  // Two control points and the end point; AddPoint has already counted the start if it was new.
  APath->Points += 3;
  APath->CX = AX4;
  APath->CY = AY4;
  return gsOk;
}
// Only the flag changes: the open figure stays unclosed, and a second call adds nothing.
TGPStatus GdipStartPathFigure(TGPPath* APath) {
  if (!APath) return gsInvalidParameter;
  APath->NewFigure = true;
  return gsOk;
}
TGPStatus GdipClosePathFigure(TGPPath* APath) {
  if (!APath) return gsInvalidParameter;
  // Without an open figure there is nothing to close, so a second close in a row adds no step.
  if (!APath->NewFigure) APath->Items.push_back({poClose, {0, 0, 0, 0, 0, 0}});
  APath->NewFigure = true;
  return gsOk;
}
// ReplayPath tests only for winding, so any other value fills by the even-odd rule.
TGPStatus GdipSetPathFillMode(TGPPath* APath, int AFillMode) {
  if (!APath) return gsInvalidParameter;
  APath->FillMode = AFillMode;
  return gsOk;
}
TGPStatus GdipGetPointCount(TGPPath* APath, int32_t* ACount) {
  if (!APath || !ACount) return gsInvalidParameter;
  *ACount = APath->Points;
  return gsOk;
}

// ---------------------------------------------------------------- brushes and pens

TGPStatus GdipCreateSolidFill(uint32_t AARGB, TGPBrush** ABrush) {
  if (!ABrush) return gsInvalidParameter;
  *ABrush = new TGPBrush;
  (*ABrush)->Color = AARGB;
  return gsOk;
}
TGPStatus GdipCreateLineBrush(const TGPPointF* APoint1, const TGPPointF* APoint2, uint32_t AColor1,
                              uint32_t AColor2, int AWrapMode, TGPBrush** ABrush) {
  if (!ABrush || !APoint1 || !APoint2) return gsInvalidParameter;
  auto B = std::make_unique<TGPBrush>();
  B->Type = btLinear;
  B->P1 = *APoint1;
  B->P2 = *APoint2;
  // Two colours are stored as stops at 0 and 1, the same form that GdipSetLinePresetBlend writes,
  // so SetBrush handles both alike.
  B->Colors = {AColor1, AColor2};
  B->Positions = {0, 1};
  B->Wrap = AWrapMode;
  *ABrush = B.release();
  return gsOk;
}
// Replaces all stops of a linear brush. Both arrays must hold ACount entries; a position is the
// fraction of the way from P1 to P2.
TGPStatus GdipSetLinePresetBlend(TGPBrush* ABrush, const uint32_t* AColors, const float* APositions,
                                 int32_t ACount) {
  if (!ABrush || ABrush->Type != btLinear || !AColors || !APositions || ACount < 2) return gsInvalidParameter;
  ABrush->Colors.assign(AColors, AColors + ACount);
  ABrush->Positions.assign(APositions, APositions + ACount);
  return gsOk;
}
// Copies a part of the active frame into the brush, so the image may be changed or disposed of
// afterwards. The rectangle is cut off at the right and bottom edges: on a frame 100 wide, AX 90
// with AWidth 20 leaves 10 columns. If nothing is left, the call is refused.
TGPStatus GdipCreateTexture2(TGPImage* AImage, int AWrapMode, float AX, float AY, float AWidth, float AHeight,
                             TGPBrush** ABrush) {
  if (!ABrush || !AImage || AImage->Frames.empty()) return gsInvalidParameter;
  const TGPFrame& F = AImage->Frames[AImage->Active];
  const int32_t X = std::max(0, int32_t(AX)), Y = std::max(0, int32_t(AY));
  const int32_t W = std::min(F.Width - X, int32_t(AWidth)), H = std::min(F.Height - Y, int32_t(AHeight));
  if (W <= 0 || H <= 0) return gsInvalidParameter;
  auto B = std::make_unique<TGPBrush>();
  B->Type = btTexture;
  B->Wrap = AWrapMode;
  B->Tile.Width = W;
  B->Tile.Height = H;
  B->Tile.Pixels.resize(size_t(W) * size_t(H));
  // Copied row by row, because a frame row can be longer than a tile row.
  for (int32_t r = 0; r < H; ++r)
    std::copy_n(F.Pixels.begin() + (size_t(Y + r) * size_t(F.Width) + size_t(X)), size_t(W),
                B->Tile.Pixels.begin() + size_t(r) * size_t(W));
  *ABrush = B.release();
  return gsOk;
}
TGPStatus GdipSetTextureTransform(TGPBrush* ABrush, TGPMatrix* AMatrix) {
  if (!ABrush || !AMatrix || ABrush->Type != btTexture) return gsInvalidParameter;
  ABrush->TextureTransform = AMatrix->M;
  return gsOk;
}
// Scales the brush matrix in place. The order decides whether the offset is scaled too: with x0 =
// 10 and a factor of 2, prepending keeps 10 and appending gives 20.
TGPStatus GdipScaleTextureTransform(TGPBrush* ABrush, float ASX, float ASY, int AOrder) {
  if (!ABrush || ABrush->Type != btTexture) return gsInvalidParameter;
  cairo_matrix_t& M = ABrush->TextureTransform;
  if (AOrder == 0) {  // prepend: scale first, then the transform
    M.xx *= ASX;
    M.yx *= ASX;
    M.xy *= ASY;
    M.yy *= ASY;
  } else {
    // Appended, the scale acts on the result of the transform, so everything that feeds x, offset
    // included, takes ASX, and everything that feeds y takes ASY.
    M.xx *= ASX;
    M.xy *= ASX;
    M.x0 *= ASX;
    M.yx *= ASY;
    M.yy *= ASY;
    M.y0 *= ASY;
  }
  return gsOk;
}
TGPStatus GdipDeleteBrush(TGPBrush* ABrush) {
  delete ABrush;
  return ABrush ? gsOk : gsInvalidParameter;
}

// The width is not checked here, as GdipDrawPath replaces a width of 0 or less.
TGPStatus GdipCreatePen1(uint32_t AARGB, float AWidth, int /*AUnit*/, TGPPen** APen) {
  if (!APen) return gsInvalidParameter;
  *APen = new TGPPen;
  (*APen)->Color = AARGB;
  (*APen)->Width = AWidth;
  return gsOk;
}
TGPStatus GdipSetPenDashArray(TGPPen* APen, const float* ADash, int32_t ACount) {
  if (!APen || !ADash || ACount <= 0) return gsInvalidParameter;
  APen->Dash.assign(ADash, ADash + ACount);
  return gsOk;
}
TGPStatus GdipSetPenDashOffset(TGPPen* APen, float AOffset) {
  if (!APen) return gsInvalidParameter;
  APen->DashOffset = AOffset;
  return gsOk;
}
TGPStatus GdipSetPenLineJoin(TGPPen* APen, int AJoin) {
  if (!APen) return gsInvalidParameter;
  APen->Join = AJoin;
  return gsOk;
}
TGPStatus GdipSetPenStartCap(TGPPen* APen, int ACap) {
  if (!APen) return gsInvalidParameter;
  APen->StartCap = ACap;
  return gsOk;
}
TGPStatus GdipSetPenEndCap(TGPPen* APen, int ACap) {
  if (!APen) return gsInvalidParameter;
  APen->EndCap = ACap;
  return gsOk;
}
TGPStatus GdipSetPenDashCap197819(TGPPen* APen, int /*ACap*/) { return APen ? gsOk : gsInvalidParameter; }
TGPStatus GdipSetPenMiterLimit(TGPPen* APen, float ALimit) {
  if (!APen) return gsInvalidParameter;
  APen->MiterLimit = ALimit;
  return gsOk;
}
TGPStatus GdipDeletePen(TGPPen* APen) {
  delete APen;
  return APen ? gsOk : gsInvalidParameter;
}

// ---------------------------------------------------------------- painting

namespace {

// Sets the brush as source; answers the pattern to destroy afterwards.
cairo_pattern_t* SetBrush(TCairoDLL* AC, cairo_t* ACtx, const TGPBrush& AB, cairo_surface_t** ATileSurface) {
  *ATileSurface = nullptr;
  switch (AB.Type) {
    case btSolid:
      SetColor(AC, ACtx, AB.Color);
      return nullptr;
    case btLinear: {
      cairo_pattern_t* P = AC->cairo_pattern_create_linear(AB.P1.X, AB.P1.Y, AB.P2.X, AB.P2.Y);
      for (size_t i = 0; i < AB.Colors.size() && i < AB.Positions.size(); ++i) {
        const uint32_t c = AB.Colors[i];
        AC->cairo_pattern_add_color_stop_rgba(P, AB.Positions[i], ((c >> 16) & 0xFF) / 255.0,
                                              ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                              ((c >> 24) & 0xFF) / 255.0);
      }
      // A pattern matrix leads from the drawing to the pattern, the reverse of a brush transform,
      // hence the inverse: a brush scaled by 2 needs 0.5 here. If the transform has no inverse,
      // the pattern keeps its identity matrix.
      cairo_matrix_t Inv = AB.LineTransform;
      if (AC->cairo_matrix_invert(&Inv) == CAIRO_STATUS_SUCCESS) AC->cairo_pattern_set_matrix(P, &Inv);
      // Clamping carries the end colours on past the gradient line; every other wrap mode repeats
      // the gradient.
      AC->cairo_pattern_set_extend(P, AB.Wrap == WrapModeClamp ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
      AC->cairo_set_source(ACtx, P);
      return P;
    }
    case btTexture: {
      *ATileSurface = FrameSurface(AC, AB.Tile);
      // The pattern takes its own reference to the surface. The caller still owns the one in
      // ATileSurface and has to release both.
      cairo_pattern_t* P = AC->cairo_pattern_create_for_surface(*ATileSurface);
      cairo_matrix_t Inv = AB.TextureTransform;
      if (AC->cairo_matrix_invert(&Inv) == CAIRO_STATUS_SUCCESS) AC->cairo_pattern_set_matrix(P, &Inv);
      // Unlike a gradient, a clamped texture leaves everything outside the tile unpainted.
      AC->cairo_pattern_set_extend(P, AB.Wrap == WrapModeClamp ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_REPEAT);
      AC->cairo_pattern_set_filter(P, CAIRO_FILTER_NEAREST);
      AC->cairo_set_source(ACtx, P);
      return P;
    }
  }
  return nullptr;
}

// Any cap that is neither round nor square ends flat at the end point.
cairo_line_cap_t CairoCap(int ACap) {
  return ACap == LineCapRound ? CAIRO_LINE_CAP_ROUND : ACap == LineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                                             : CAIRO_LINE_CAP_BUTT;
}

}  // namespace

// Begin has to come before the path is loaded, since it replays the clip paths through the same
// context and would drop a path set earlier. The pattern and tile surface are released after End,
// when the context has let go of them.
TGPStatus GdipFillPath(TGPGraphics* AGraphics, TGPBrush* ABrush, TGPPath* APath) {
  TCairoDLL* Cr = C();
  if (!Cr) return gsWrongState;
  if (!AGraphics || !ABrush || !APath) return gsInvalidParameter;
  Begin(Cr, AGraphics);
  cairo_surface_t* Tile = nullptr;
  cairo_pattern_t* P = SetBrush(Cr, AGraphics->Ctx, *ABrush, &Tile);
  ReplayPath(Cr, AGraphics->Ctx, *APath);
  Cr->cairo_fill(AGraphics->Ctx);
  End(Cr, AGraphics);
  if (P) Cr->cairo_pattern_destroy(P);
  if (Tile) Cr->cairo_surface_destroy(Tile);
  return gsOk;
}

TGPStatus GdipDrawPath(TGPGraphics* AGraphics, TGPPen* APen, TGPPath* APath) {
  TCairoDLL* Cr = C();
  if (!Cr) return gsWrongState;
  if (!AGraphics || !APen || !APath) return gsInvalidParameter;
  cairo_t* Ctx = AGraphics->Ctx;
  Begin(Cr, AGraphics);
  SetColor(Cr, Ctx, APen->Color);
  // A width of 0, below 0 or NaN becomes 1, so the line stays visible.
  const double W = APen->Width > 0 ? APen->Width : 1.0;
  Cr->cairo_set_line_width(Ctx, W);
  Cr->cairo_set_line_cap(Ctx, CairoCap(APen->StartCap));
  Cr->cairo_set_line_join(Ctx, APen->Join == LineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                               : APen->Join == LineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
  Cr->cairo_set_miter_limit(Ctx, APen->MiterLimit);
  // Dash lengths count in pen widths.
  std::vector<double> Dash;
  bool AnyOn = false;
  for (float D : APen->Dash) {
    // Negative lengths are raised to 0, because cairo refuses them. With a width of 2, the dashes
    // {3, 1} become {6, 2}.
    Dash.push_back(std::max(0.0, double(D) * W));
    AnyOn = AnyOn || Dash.back() > 0;
  }
  // cairo also refuses a pattern made of zeros only, and that error would stop all further drawing
  // in the context, so such a pattern gives a solid line. The offset is scaled like the lengths.
  if (AnyOn) Cr->cairo_set_dash(Ctx, Dash.data(), int(Dash.size()), APen->DashOffset * W);
  ReplayPath(Cr, Ctx, *APath);
  Cr->cairo_stroke(Ctx);
  End(Cr, AGraphics);
  return gsOk;
}

// ---------------------------------------------------------------- clipping

TGPStatus GdipSetClipPath(TGPGraphics* AGraphics, TGPPath* APath, int ACombineMode) {
  if (!AGraphics || !APath) return gsInvalidParameter;
  if (ACombineMode == CombineModeReplace) AGraphics->Clip.Paths.clear();
  // The path is copied, so the caller may change or delete it afterwards. Begin intersects the
  // listed paths, so adding one can only narrow the clip until it is replaced.
  AGraphics->Clip.Paths.push_back(*APath);
  return gsOk;
}
TGPStatus GdipCreateRegion(TGPRegion** ARegion) {
  if (!ARegion) return gsInvalidParameter;
  *ARegion = new TGPRegion;
  return gsOk;
}
// Hands out a copy, so a caller can keep the clip, narrow it for a while and put it back with
// GdipSetClipRegion in replace mode.
TGPStatus GdipGetClip(TGPGraphics* AGraphics, TGPRegion* ARegion) {
  if (!AGraphics || !ARegion) return gsInvalidParameter;
  *ARegion = AGraphics->Clip;
  return gsOk;
}
// A fresh region has no paths: in replace mode it lifts the clip altogether, in other modes it
// changes nothing.
TGPStatus GdipSetClipRegion(TGPGraphics* AGraphics, TGPRegion* ARegion, int ACombineMode) {
  if (!AGraphics || !ARegion) return gsInvalidParameter;
  if (ACombineMode == CombineModeReplace) {
    AGraphics->Clip = *ARegion;
  } else {
    AGraphics->Clip.Paths.insert(AGraphics->Clip.Paths.end(), ARegion->Paths.begin(), ARegion->Paths.end());
  }
  return gsOk;
}
TGPStatus GdipDeleteRegion(TGPRegion* ARegion) {
  delete ARegion;
  return ARegion ? gsOk : gsInvalidParameter;
}
// Lets cairo work out the extents under the clip set by Begin, then cuts them to the target: a
// clip from 50 to 120 on a target 100 wide gives X 50 and width 50. A clip wholly outside gives a
// size of 0, not a negative one.
TGPStatus GdipGetVisibleClipBounds(TGPGraphics* AGraphics, TGPRectF* ARect) {
  TCairoDLL* Cr = C();
  if (!Cr) return gsWrongState;
  if (!AGraphics || !ARect) return gsInvalidParameter;
  Begin(Cr, AGraphics);
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  Cr->cairo_clip_extents(AGraphics->Ctx, &X1, &Y1, &X2, &Y2);
  End(Cr, AGraphics);
  X1 = std::max(X1, 0.0);
  Y1 = std::max(Y1, 0.0);
  X2 = std::min(X2, double(AGraphics->Width));
  Y2 = std::min(Y2, double(AGraphics->Height));
  *ARect = {float(X1), float(Y1), float(std::max(0.0, X2 - X1)), float(std::max(0.0, Y2 - Y1))};
  return gsOk;
}

// ---------------------------------------------------------------- matrices and attributes

TGPStatus GdipCreateMatrix2(float AM11, float AM12, float AM21, float AM22, float ADx, float ADy,
                            TGPMatrix** AMatrix) {
  // cairo_matrix_t lists xx, yx, xy, yy, x0, y0, which is the order of the GDI+ elements, so the
  // values go over one to one.
  if (!AMatrix) return gsInvalidParameter;
  *AMatrix = new TGPMatrix;
  (*AMatrix)->M = {AM11, AM12, AM21, AM22, ADx, ADy};
  return gsOk;
}
TGPStatus GdipInvertMatrix(TGPMatrix* AMatrix) {
  if (!AMatrix) return gsInvalidParameter;
  cairo_matrix_t& M = AMatrix->M;
  const double Det = M.xx * M.yy - M.yx * M.xy;
  // A matrix without an inverse is reported and left as it was.
  if (Det == 0 || !std::isfinite(Det)) return gsInvalidParameter;
  const cairo_matrix_t O = M;
  M.xx = O.yy / Det;
  M.yx = -O.yx / Det;
  M.xy = -O.xy / Det;
  M.yy = O.xx / Det;
  // Combines the new linear part with the old offset, so it has to come last. Scale 2 with offset
  // 10 becomes scale 0.5 with offset -5: 3 maps to 16, and 16 back to 3.
  M.x0 = -(O.x0 * M.xx + O.y0 * M.xy);
  M.y0 = -(O.x0 * M.yx + O.y0 * M.yy);
  return gsOk;
}
TGPStatus GdipDeleteMatrix(TGPMatrix* AMatrix) {
  delete AMatrix;
  return AMatrix ? gsOk : gsInvalidParameter;
}
TGPStatus GdipSetLineTransform(TGPBrush* ABrush, TGPMatrix* AMatrix) {
  if (!ABrush || !AMatrix || ABrush->Type != btLinear) return gsInvalidParameter;
  ABrush->LineTransform = AMatrix->M;
  return gsOk;
}

TGPStatus GdipCreateImageAttributes(TGPImageAttributes** AAttributes) {
  if (!AAttributes) return gsInvalidParameter;
  *AAttributes = new TGPImageAttributes;
  return gsOk;
}
// The bounds are stored even when the key is switched off, as GdipDrawImagePointsRect looks at
// ColorKey first.
TGPStatus GdipSetImageAttributesColorKeys(TGPImageAttributes* AAttributes, bool AEnable, uint32_t ALow,
                                          uint32_t AHigh) {
  if (!AAttributes) return gsInvalidParameter;
  AAttributes->ColorKey = AEnable;
  AAttributes->KeyLow = ALow;
  AAttributes->KeyHigh = AHigh;
  return gsOk;
}
TGPStatus GdipSetImageAttributesColorMatrix(TGPImageAttributes* AAttributes, bool AEnable,
                                            const float AMatrix[5][5]) {
  if (!AAttributes || !AMatrix) return gsInvalidParameter;
  // Only the alpha factor of the matrix is used; its other entries have no effect. Switching the
  // matrix off restores full opacity.
  AAttributes->Alpha = AEnable ? std::clamp(AMatrix[3][3], 0.0f, 1.0f) : 1.0f;
  return gsOk;
}
TGPStatus GdipDisposeImageAttributes(TGPImageAttributes* AAttributes) {
  delete AAttributes;
  return AAttributes ? gsOk : gsInvalidParameter;
}

// ---------------------------------------------------------------- images

TGPStatus GdipLoadImageFromStream(const std::string& AData, TGPImage** AImage) {
  if (!AImage) return gsInvalidParameter;
  *AImage = nullptr;
  if (!C()) return gsWrongState;
  TLayer& L = Layer();
  if (!L.Decoder) return gsUnknownImageFormat;
  auto Img = std::make_unique<TGPImage>();
  if (!L.Decoder(AData, Img->Frames) || Img->Frames.empty()) return gsUnknownImageFormat;
  // Each frame must hold exactly width times height pixels, because FrameSurface gives cairo a
  // bare pointer and cairo would read past a shorter buffer. One bad frame rejects the whole
  // image, and AImage stays null.
  for (const TGPFrame& F : Img->Frames) {
    if (!SizeAllowed(F.Width, F.Height) || F.Pixels.size() != size_t(F.Width) * size_t(F.Height))
      return gsOutOfMemory;
  }
  *AImage = Img.release();
  return gsOk;
}
TGPStatus GdipLoadImageFromStreamICM(const std::string& AData, TGPImage** AImage) {
  return GdipLoadImageFromStream(AData, AImage);
}
// Reads the whole file in binary mode and decodes it from memory. AImage is written only once the
// file has been opened.
TGPStatus GdipLoadImageFromFile(const std::string& AFileName, TGPImage** AImage) {
  std::ifstream In(AFileName, std::ios::binary);
  if (!In) return gsFileNotFound;
  std::ostringstream Data;
  Data << In.rdbuf();
  return GdipLoadImageFromStream(Data.str(), AImage);
}
// Makes a bitmap of one frame, blank when AScan0 is null. It needs the registered size check but
// no loaded cairo. The pixels are copied, so the caller may free AScan0 afterwards.
TGPStatus GdipCreateBitmapFromScan0(int32_t AWidth, int32_t AHeight, int32_t AStride, int AFormat,
                                    const uint8_t* AScan0, TGPImage** AImage) {
  if (!AImage) return gsInvalidParameter;
  *AImage = nullptr;
  if (!SizeAllowed(AWidth, AHeight)) return gsInvalidParameter;
  if (AFormat != PixelFormat24bppRGB && AFormat != PixelFormat32bppARGB) return gsNotImplemented;
  const int32_t Bpp = AFormat == PixelFormat24bppRGB ? 3 : 4;
  if (AScan0 && AStride < AWidth * Bpp) return gsInvalidParameter;
  auto Img = std::make_unique<TGPImage>();
  Img->PixelFormat = AFormat;
  TGPFrame F;
  F.Width = AWidth;
  F.Height = AHeight;
  F.HasAlpha = AFormat == PixelFormat32bppARGB;
  // Blank means opaque black for 24 bits and fully transparent for 32 bits.
  F.Pixels.assign(size_t(AWidth) * size_t(AHeight), AFormat == PixelFormat24bppRGB ? 0xFF000000u : 0u);
  if (AScan0) {
    for (int32_t y = 0; y < AHeight; ++y) {
      // AStride can be larger than the pixels of a row, so each row is located by it and the
      // padding is skipped.
      const uint8_t* S = AScan0 + int64_t(y) * AStride;
      uint32_t* D = F.Pixels.data() + size_t(y) * size_t(AWidth);
      for (int32_t x = 0; x < AWidth; ++x, S += Bpp) {
        // Pixels are blue, green, red (and alpha), as GDI+ stores them.
        const uint32_t A = Bpp == 4 ? S[3] : 255;
        // cairo's ARGB32 wants premultiplied colour: red 200 at alpha 128 is stored as 200 * 128 /
        // 255 = 100. With 24 bits, alpha is 255 and the colour stays as it is.
        const uint32_t R = S[2] * A / 255, G = S[1] * A / 255, B = S[0] * A / 255;
        D[x] = (A << 24) | (R << 16) | (G << 8) | B;
      }
    }
  }
  Img->Frames.push_back(std::move(F));
  *AImage = Img.release();
  return gsOk;
}
// Graphics made from the image point at its pixels, so they have to be deleted first.
TGPStatus GdipDisposeImage(TGPImage* AImage) {
  delete AImage;
  return AImage ? gsOk : gsInvalidParameter;
}
// The pointer leads into the image and ends with it. Null covers both a null image and one without
// frames, which is why the getters below test only this result.
const TGPFrame* GdipImageActiveFrame(TGPImage* AImage) {
  if (!AImage || AImage->Frames.empty()) return nullptr;
  return &AImage->Frames[AImage->Active];
}
TGPStatus GdipGetImageWidth(TGPImage* AImage, uint32_t* AWidth) {
  const TGPFrame* F = GdipImageActiveFrame(AImage);
  if (!F || !AWidth) return gsInvalidParameter;
  *AWidth = uint32_t(F->Width);
  return gsOk;
}
TGPStatus GdipGetImageHeight(TGPImage* AImage, uint32_t* AHeight) {
  const TGPFrame* F = GdipImageActiveFrame(AImage);
  if (!F || !AHeight) return gsInvalidParameter;
  *AHeight = uint32_t(F->Height);
  return gsOk;
}
TGPStatus GdipGetImageDimension(TGPImage* AImage, float* AWidth, float* AHeight) {
  const TGPFrame* F = GdipImageActiveFrame(AImage);
  if (!F || !AWidth || !AHeight) return gsInvalidParameter;
  *AWidth = float(F->Width);
  *AHeight = float(F->Height);
  return gsOk;
}
TGPStatus GdipGetImageHorizontalResolution(TGPImage* AImage, float* ADPI) {
  const TGPFrame* F = GdipImageActiveFrame(AImage);
  if (!F || !ADPI) return gsInvalidParameter;
  *ADPI = float(F->HorizontalDPI);
  return gsOk;
}
TGPStatus GdipGetImageVerticalResolution(TGPImage* AImage, float* ADPI) {
  const TGPFrame* F = GdipImageActiveFrame(AImage);
  if (!F || !ADPI) return gsInvalidParameter;
  *ADPI = float(F->VerticalDPI);
  return gsOk;
}
TGPStatus GdipGetImagePixelFormat(TGPImage* AImage, int* AFormat) {
  if (!AImage || !AFormat) return gsInvalidParameter;
  *AFormat = AImage->PixelFormat;
  return gsOk;
}
TGPStatus GdipBitmapSetResolution(TGPImage* AImage, float AXDPI, float AYDPI) {
  // Written as negated comparisons, so that NaN is refused along with 0 and negative values.
  if (!AImage || !(AXDPI > 0) || !(AYDPI > 0)) return gsInvalidParameter;
  for (TGPFrame& F : AImage->Frames) {
    F.HorizontalDPI = AXDPI;
    F.VerticalDPI = AYDPI;
  }
  return gsOk;
}
// Pages are the only dimension, even for an image with a single frame.
TGPStatus GdipImageGetFrameDimensionsCount(TGPImage* AImage, uint32_t* ACount) {
  if (!AImage || !ACount) return gsInvalidParameter;
  *ACount = 1;
  return gsOk;
}
TGPStatus GdipImageGetFrameDimensionsList(TGPImage* AImage, TGUID* AList, uint32_t ACount) {
  if (!AImage || !AList || ACount < 1) return gsInvalidParameter;
  AList[0] = kFrameDimensionPage;
  return gsOk;
}
TGPStatus GdipImageGetFrameCount(TGPImage* AImage, const TGUID* ADimension, uint32_t* ACount) {
  if (!AImage || !ADimension || !ACount) return gsInvalidParameter;
  if (*ADimension != kFrameDimensionPage) return gsInvalidParameter;
  *ACount = uint32_t(AImage->Frames.size());
  return gsOk;
}
TGPStatus GdipImageSelectActiveFrame(TGPImage* AImage, const TGUID* ADimension, uint32_t AIndex) {
  if (!AImage || !ADimension || *ADimension != kFrameDimensionPage) return gsInvalidParameter;
  if (AIndex >= AImage->Frames.size()) return gsInvalidParameter;
  AImage->Active = AIndex;
  return gsOk;
}
TGPStatus GdipGetImageEncodersSize(uint32_t* ACount, uint32_t* ASize) {
  if (!ACount || !ASize) return gsInvalidParameter;
  const auto& E = Layer().Encoders;
  *ACount = uint32_t(E.size());
  uint32_t Size = 0;
  for (const TGPEncoderEntry& I : E)
    Size += uint32_t(sizeof(TGPImageCodecInfo) + I.Info.MimeType.size() + I.Info.FormatDescription.size());
  *ASize = Size;
  return gsOk;
}
TGPStatus GdipGetImageEncoders(uint32_t ACount, uint32_t ASize, std::vector<TGPImageCodecInfo>& AEncoders) {
  uint32_t Count = 0, Size = 0;
  GdipGetImageEncodersSize(&Count, &Size);
  // The count must match exactly, so ask GdipGetImageEncodersSize first; a larger size is
  // accepted, a smaller one is not.
  if (ACount != Count || ASize < Size) return gsInsufficientBuffer;
  AEncoders.clear();
  for (const TGPEncoderEntry& I : Layer().Encoders) AEncoders.push_back(I.Info);
  return gsOk;
}
// Encodes the active frame only; to write another one, select it first. A CLSID that belongs to no
// registered encoder answers gsFileNotFound.
TGPStatus GdipSaveImageToStream(TGPImage* AImage, std::string& AOut, const TGUID* AClsid,
                                const std::vector<TGPEncoderParameter>* AParams) {
  const TGPFrame* F = GdipImageActiveFrame(AImage);
  if (!F || !AClsid) return gsInvalidParameter;
  if (!C()) return gsWrongState;
  for (const TGPEncoderEntry& E : Layer().Encoders) {
    if (E.Info.Clsid != *AClsid) continue;
    // The encoder writes to a local string, so a failure leaves AOut as it was, while success
    // appends to what AOut already holds.
    std::string Out;
    static const std::vector<TGPEncoderParameter> kNone;
    if (!E.Encode(*F, AParams ? *AParams : kNone, Out)) return gsGenericError;
    AOut += Out;
    return gsOk;
  }
  return gsFileNotFound;
}
TGPStatus GdipSaveImageToFile(TGPImage* AImage, const std::string& AFileName, const TGUID* AClsid,
                              const std::vector<TGPEncoderParameter>* AParams) {
  std::string Out;
  // Encoding comes before the file is opened, because opening truncates it: a failed encode leaves
  // an existing file alone.
  const TGPStatus S = GdipSaveImageToStream(AImage, Out, AClsid, AParams);
  if (S != gsOk) return S;
  std::ofstream File(AFileName, std::ios::binary | std::ios::trunc);
  if (!File) return gsAccessDenied;
  File.write(Out.data(), std::streamsize(Out.size()));
  return File ? gsOk : gsWin32Error;
}

// Draws a source rectangle onto a parallelogram. The three points say where its top left, top
// right and bottom left corners land; the fourth follows from them, so rotation and shear are
// possible but perspective is not.
TGPStatus GdipDrawImagePointsRect(TGPGraphics* AGraphics, TGPImage* AImage, const TGPPointF* APoints,
                                  int32_t ACount, float ASrcX, float ASrcY, float ASrcWidth, float ASrcHeight,
                                  int /*ASrcUnit*/, TGPImageAttributes* AAttributes) {
  TCairoDLL* Cr = C();
  if (!Cr) return gsWrongState;
  const TGPFrame* F = GdipImageActiveFrame(AImage);
  if (!AGraphics || !F || !APoints || ACount != 3 || !(ASrcWidth > 0) || !(ASrcHeight > 0))
    return gsInvalidParameter;
  if (!Finite({APoints[0].X, APoints[0].Y, APoints[1].X, APoints[1].Y, APoints[2].X, APoints[2].Y, ASrcX, ASrcY}))
    return gsInvalidParameter;
  // Declared at function level because the cairo surface reads these pixels until the painting is
  // done.
  TGPFrame Keyed;
  const TGPFrame* Src = F;
  if (AAttributes && AAttributes->ColorKey) {
    // Works on a copy, so the image keeps its pixels. A pixel is cleared only when all three
    // colour channels lie within their bounds.
    Keyed = *F;
    auto In = [&](uint32_t v, int Shift) {
      const uint32_t c = (v >> Shift) & 0xFF;
      return c >= ((AAttributes->KeyLow >> Shift) & 0xFF) && c <= ((AAttributes->KeyHigh >> Shift) & 0xFF);
    };
    for (uint32_t& P : Keyed.Pixels)
      if (In(P, 16) && In(P, 8) && In(P, 0)) P = 0;
    Src = &Keyed;
  }
  cairo_t* Ctx = AGraphics->Ctx;
  cairo_matrix_t M;
  // Builds the matrix from source to target coordinates. A 100 by 100 source at (0,0) with the
  // points (10,20), (60,20) and (10,70) gives xx = yy = 0.5, x0 = 10 and y0 = 20, so (100,100)
  // lands on (60,70).
  M.xx = (APoints[1].X - APoints[0].X) / ASrcWidth;
  M.yx = (APoints[1].Y - APoints[0].Y) / ASrcWidth;
  M.xy = (APoints[2].X - APoints[0].X) / ASrcHeight;
  M.yy = (APoints[2].Y - APoints[0].Y) / ASrcHeight;
  M.x0 = APoints[0].X - M.xx * ASrcX - M.xy * ASrcY;
  M.y0 = APoints[0].Y - M.yx * ASrcX - M.yy * ASrcY;
  // Corners on one line leave no area to paint. cairo would answer such a matrix with an error
  // that stays in the context and blocks later drawing.
  if (M.xx * M.yy - M.yx * M.xy == 0) return gsOk;
  cairo_surface_t* S = FrameSurface(Cr, *Src);
  Begin(Cr, AGraphics);
  // Applied after Begin, because the clip paths are in target coordinates, while the rectangle and
  // surface below are in source coordinates.
  Cr->cairo_transform(Ctx, &M);
  Cr->cairo_rectangle(Ctx, ASrcX, ASrcY, ASrcWidth, ASrcHeight);
  // cairo_paint fills whatever the clip allows, so this limits it to the requested part of the
  // source.
  Cr->cairo_clip(Ctx);
  Cr->cairo_set_source_surface(Ctx, S, 0, 0);
  Cr->cairo_pattern_set_filter(Cr->cairo_get_source(Ctx), AGraphics->Nearest ? CAIRO_FILTER_NEAREST
                                                                            : CAIRO_FILTER_GOOD);
  // Carries the border pixels outward, so that smoothing at the image's edge does not mix in
  // transparent ones.
  Cr->cairo_pattern_set_extend(Cr->cairo_get_source(Ctx), CAIRO_EXTEND_PAD);
  const float Alpha = AAttributes ? AAttributes->Alpha : 1.0f;
  if (Alpha >= 1.0f)
    Cr->cairo_paint(Ctx);
  else
    Cr->cairo_paint_with_alpha(Ctx, Alpha);
  End(Cr, AGraphics);
  Cr->cairo_surface_destroy(S);
  return gsOk;
}

TGPStatus GdipDrawImagePoints(TGPGraphics* AGraphics, TGPImage* AImage, const TGPPointF* APoints, int32_t ACount) {
  const TGPFrame* F = GdipImageActiveFrame(AImage);
  // Tested here because the frame's size is read before the next function can check the image.
  if (!F) return gsInvalidParameter;
  return GdipDrawImagePointsRect(AGraphics, AImage, APoints, ACount, 0, 0, float(F->Width), float(F->Height),
                                 UnitPixel, nullptr);
}
// A negative width or height mirrors the image, because the corner points change sides. A size of
// 0 ends at the determinant test and draws nothing.
TGPStatus GdipDrawImageRect(TGPGraphics* AGraphics, TGPImage* AImage, float AX, float AY, float AWidth,
                            float AHeight) {
  const TGPPointF P[3] = {{AX, AY}, {AX + AWidth, AY}, {AX, AY + AHeight}};
  return GdipDrawImagePoints(AGraphics, AImage, P, 3);
}
TGPStatus GdipDrawImageRectI(TGPGraphics* AGraphics, TGPImage* AImage, int32_t AX, int32_t AY, int32_t AWidth,
                             int32_t AHeight) {
  return GdipDrawImageRect(AGraphics, AImage, float(AX), float(AY), float(AWidth), float(AHeight));
}

}  // namespace platform::gdiplus
