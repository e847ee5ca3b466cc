// The metafile converter: life, record dispatch, mapping, colours, the object
// table, saved contexts and clipping.
#include "pdf/content/PDFMetafile.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

// Converts the records of an enhanced metafile into PDF page content. Process calls Convert, which
// resets the drawing state, reads records in file order and passes them through Dispatch; the
// painter collects the resulting text. Coordinates go through matrices that UpdateMapping rebuilds
// from FTrans, so a change to FTrans takes effect only after that call. Pens, brushes and fonts
// wait as text in index-keyed tables until a select record applies them. Saved contexts and clip
// states both open painter states, and FStateCounter and FSaved together record how many must be
// closed again.
TEMFXForm CombineXForm(const TEMFXForm& A, const TEMFXForm& B) {
  TEMFXForm R;
  // Points are row vectors, so the result applies A first and B second. With A doubling x and B
  // adding 10 to it, x = 5 gives 20; swapping the arguments would give 30.
  R.eM11 = A.eM11 * B.eM11 + A.eM12 * B.eM21;
  R.eM12 = A.eM11 * B.eM12 + A.eM12 * B.eM22;
  R.eM21 = A.eM21 * B.eM11 + A.eM22 * B.eM21;
  R.eM22 = A.eM21 * B.eM12 + A.eM22 * B.eM22;
  R.eDx = A.eDx * B.eM11 + A.eDy * B.eM21 + B.eDx;
  R.eDy = A.eDx * B.eM12 + A.eDy * B.eM22 + B.eDy;
  return R;
}

// A top byte of 1 marks a palette index in the low byte; with another top byte the low 24 bits are
// the colour itself. Indexes 0..19 read the table directly, and 246..255 reach its second half:
// 255 - 236 = 19, white. Indexes 20..245 have no entry, and the value is returned without its top
// byte.
uint32_t ColorRefToRGB(uint32_t AColorRef) {
  if ((AColorRef >> 24) != 1) return AColorRef & 0xFFFFFF;
  static const uint32_t kPalette[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                        0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                        0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  const uint32_t Index = AColorRef & 0xFF;
  if (Index < 10) return kPalette[Index];
  if (Index >= 10 && Index <= 19) return kPalette[Index];
  if (Index >= 246) return kPalette[Index - 236];
  return AColorRef & 0xFFFFFF;
}

namespace {

// Red sits in the low byte and blue in the third, so 0x0000FF is pure red and gives 1, 0, 0. The
// palette above uses the same order.
double Red(uint32_t C) { return (C & 0xFF) / 255.0; }
double Green(uint32_t C) { return ((C >> 8) & 0xFF) / 255.0; }
double Blue(uint32_t C) { return ((C >> 16) & 0xFF) / 255.0; }

// Six consecutive 4-byte floats, 24 bytes in total; a field following a matrix read at 8 therefore
// starts at 32.
TEMFXForm ReadXForm(const TEMFRecord& R, uint64_t AOffset) {
  TEMFXForm X;
  X.eM11 = R.F32(AOffset);
  X.eM12 = R.F32(AOffset + 4);
  X.eM21 = R.F32(AOffset + 8);
  X.eM22 = R.F32(AOffset + 12);
  X.eDx = R.F32(AOffset + 16);
  X.eDy = R.F32(AOffset + 20);
  return X;
}

// Matrix values come straight from the file and may be NaN or infinite. One such value would
// spread through CombineXForm into later coordinates, so callers drop the whole matrix.
bool Finite(const TEMFXForm& X) {
  return std::isfinite(X.eM11) && std::isfinite(X.eM12) && std::isfinite(X.eM21) && std::isfinite(X.eM22) &&
         std::isfinite(X.eDx) && std::isfinite(X.eDy);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

TPDFMetafile::TPDFMetafile(TPDFStructure* AStructure, TMetafileResources& AResources)
    : FStructure(AStructure),
      FIncludedFonts(AResources.Fonts),
      FIncludedBitmaps(AResources.Bitmaps),
      FIncludedGS(AResources.States),
      FIncludedPatterns(AResources.Patterns),
      FPainter(std::make_unique<TPDFPainter>(this)) {
  FPainter->PDFPrecNum = 4;
}

TPDFMetafile::~TPDFMetafile() = default;

// The output stream is touched only after a successful conversion; on failure it keeps what it
// held.
bool TPDFMetafile::Process(std::string_view AEMF, TPDFStream* AOutStream) {
  ByteString Content;
  if (!AOutStream || !Convert(AEMF, Content)) return false;
  AOutStream->SetTo(Content, true);
  return true;
}

// On false AContent is empty. FEMFPlusOnly then tells a file whose drawing exists only as EMF+
// comments from one the reader rejected.
bool TPDFMetafile::Convert(std::string_view AEMF, ByteString& AContent) {
  AContent.clear();
  TEMFReader Reader(AEMF);
  if (!Reader.IsValid()) return false;
  const TEMFHeaderInfo& Header = Reader.Header();
  // Widened to double before subtracting, since the difference of two 32-bit edges may not fit in
  // 32 bits.
  const double W = double(Header.FrameRight) - Header.FrameLeft;
  const double H = double(Header.FrameBottom) - Header.FrameTop;
  FFrameWidth = int32_t(W);
  FFrameHeight = int32_t(H);

  // Drawing state.
  FFillMode = 1;
  // The drawing context starts with the black stock pen, the white stock
  // brush and the system font (chosen when text first needs it).
  FHasFill = true;
  FHasPen = true;
  FInPath = false;
  FFigureOpen = false;
  FXPos = FYPos = 0;
  WFXPos = WFYPos = 0;
  FArcDirection = 1;
  FBkMode = 1;
  FBkColor = 0xFFFFFF;
  FTextAlign = 0;
  FStateCounter = 0;
  FIcmMode = 2;
  FFntUnderLine = false;
  FFntAngle = 0;
  FFntCharSet = 1;
  FFillColor = 0xFFFFFF;
  FTextMode = 0;
  FMiterLimit = 10;
  FGradientWork = 0;
  FPainter->Clear();
  FPainter->SetFillColor(1, 1, 1);
  FPainter->SetLineColor(0, 0, 0);
  FPainter->SetLineWidth(0.001);
  FPainter->SetMiterLimit(10);

  // Mapping: the shorter side spans 1000 units, y grows upwards.
  FTrans = TEMFTransform();
  // DoHeader's matrix maps the frame width to 0..2, and this one turns that into page units. A
  // 2000 x 4000 frame gets factor 500: width 2 * 500 = 1000, height 4 * 500 = 2000, with 2000 as
  // the y offset that puts the top edge highest. A 4000 x 2000 frame gets factor 1000: width 2000,
  // height 1000.
  if (W < H)
    FTrans.PdfXForm = {500, 0, 0, -500, 0, H * 1000 / W};
  else
    FTrans.PdfXForm = {W * 500 / H, 0, 0, -W * 500 / H, 0, 1000};
  // The device size must be known before a record selects one of the metric mapping modes, because
  // SetMappingMode computes their extents from it.
  FHorzRes = Header.DeviceCX;
  FVertRes = Header.DeviceCY;
  FHorzSize = Header.MillimetersCX;
  FVertSize = Header.MillimetersCY;
  // Gives usable matrices before the first record. DoHeader computes them again once it has set
  // InitXform.
  SetMappingMode(1);
  // Undoes the factor of 1000 in the mapping above, so coordinates can be written as larger
  // numbers while the shorter side ends up one unit long.
  FPainter->Scale(0.001);

  FEMFPlusOnly = false;
  bool EMFPlus = false, Drawing = false;
  TEMFRecord R;
  while (Reader.Next(R)) {
    if (IsEMFPlusComment(R)) EMFPlus = true;
    // Noted before the record is dispatched, so a drawing record that fails to convert still
    // counts as drawing.
    if (IsDrawingRecord(R.Type())) Drawing = true;
    try {
      if (R.Type() == EMR_HEADER)
        DoHeader(Header);
      else
        Dispatch(R);
    } catch (const std::exception&) {
      // The record ends where it failed; the next one is converted.
    }
  }
  // Must run before the source is taken, so that the content ends with its saved graphics states
  // closed.
  CloseAllStates();
  // The drawing is held in EMF+ comments, which Dispatch does not convert. Reporting failure keeps
  // an empty page from passing as a result.
  if (EMFPlus && !Drawing) {
    FEMFPlusOnly = true;
    return false;
  }
  AContent = FPainter->GetSource();
  return true;
}

// Convert uses this to tell whether a file with EMF+ comments also draws through plain records.
// Records that only set state, manage objects, build a path or clip are left out, as they put
// nothing on the page by themselves.
bool TPDFMetafile::IsDrawingRecord(uint32_t AType) {
  switch (AType) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_SETPIXELV: case EMR_ANGLEARC: case EMR_ELLIPSE:
    case EMR_RECTANGLE: case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_LINETO:
    case EMR_ARCTO: case EMR_POLYDRAW: case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH:
    case EMR_FILLRGN: case 72: case 73: case 74: case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT:
    case EMR_PLGBLT: case 80: case EMR_STRETCHDIBITS: case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: case EMR_POLYDRAW16:
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: case EMR_SMALLTEXTOUT: case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT: case EMR_GRADIENTFILL:
      return true;
    default:
      return false;
  }
}

// The size test ensures that the four identifier bytes belong to the comment's data. The constant
// is the bytes 45 4D 46 2B read as a little-endian number.
bool TPDFMetafile::IsEMFPlusComment(const TEMFRecord& R) {
  // A comment record: its data size at 8, then the identifier "EMF+".
  return R.Type() == EMR_GDICOMMENT && R.U32(8) >= 4 && R.U32(12) == 0x2B464D45u;
}

// Every "q" still open is closed: clip states, then saved contexts.
void TPDFMetafile::CloseAllStates() {
  // A path left unfinished by the file is dropped before the states are closed.
  FPainter->AbortPath();
  // FStateCounter runs on across saved contexts, so it counts the open clip states of them all.
  // Clip, save, clip opens three states: two are closed in this loop and one in the next. The
  // order of the two loops does not matter, because each LoadState closes the innermost state.
  while (FStateCounter > 0) {
    --FStateCounter;
    FPainter->LoadState();
  }
  while (!FSaved.empty()) {
    const int32_t Counter = FSaved.back().StateCounter;
    (void)Counter;
    FPainter->LoadState();
    FSaved.pop_back();
  }
}

// ---------------------------------------------------------------------------
// Header and mapping

void TPDFMetafile::DoHeader(const TEMFHeaderInfo& AHeader) {
  // The frame (hundredths of a millimetre) is what the picture is placed by:
  // its top-left corner goes to the top-left corner of the page and its width
  // spans the page. Reference-device pixels are converted to millimetres on
  // each axis by that axis's own pixel size, and both axes share the one
  // scale of the page, so the picture keeps its proportions.
  const double FrameW = double(AHeader.FrameRight) - AHeader.FrameLeft;
  // A device size of 0 gives a scale of 0, which the test further down rejects.
  const double MmX = AHeader.DeviceCX ? double(AHeader.MillimetersCX) / AHeader.DeviceCX : 0;
  const double MmY = AHeader.DeviceCY ? double(AHeader.MillimetersCY) / AHeader.DeviceCY : 0;
  // For a frame 200 mm wide, FrameW is 20000; with 0.25 mm per pixel SX is 200 / 20000 * 0.25 =
  // 0.0025. The 800 pixels across the frame then span 2, the width the page matrix expects.
  const double SX = 200.0 / FrameW * MmX;
  const double SY = 200.0 / FrameW * MmY;
  // Moves the frame corner to 0. In the same frame a left edge of 1000 (10 mm, 40 pixels) lies at
  // 40 * 0.0025 = 0.1, and Dx is -0.1.
  double Dx = -200.0 * AHeader.FrameLeft / 100.0 / FrameW;
  double Dy = -200.0 * AHeader.FrameTop / 100.0 / FrameW;
  if (!std::isfinite(SX) || !std::isfinite(SY) || SX == 0 || SY == 0) return;
  if (!std::isfinite(Dx)) Dx = 0;
  if (!std::isfinite(Dy)) Dy = 0;
  FTrans.InitXform = {SX, 0, 0, SY, Dx, Dy};
  // The matrices must be rebuilt before the current position is mapped through them.
  UpdateMapping();
  // The current position starts at the logical origin.
  SetCurrentPosition(WFXPos, WFYPos);
}

// Rebuilds two mappings from FTrans: eM11 to eDy from logical units to the page, world transform
// included, and the set ending in b without the world transform. The fields are assigned only
// after every check has passed, so a rejected mapping leaves the previous one whole.
void TPDFMetafile::UpdateMapping() {
  // A window extent of 0 has no mapping: the previous one stays.
  if (FTrans.WinExtX == 0 || FTrans.WinExtY == 0) return;
  // Device pixels per logical unit: a viewport extent of 100 over a window extent of 200 gives
  // 0.5. A negative result flips the axis. The zero test below also protects the divisions by SX
  // and SY at the end.
  double SX = double(FTrans.PortExtX) / FTrans.WinExtX;
  double SY = double(FTrans.PortExtY) / FTrans.WinExtY;
  if (SX == 0 || SY == 0) return;
  if (FTrans.Mode == 7) {
    // Isotropic: one unit is as long on both axes, the smaller of the two
    // scales; each axis keeps its direction.
    const double Unit = std::min(std::fabs(SX), std::fabs(SY));
    // Scales of 2 and -0.5 become 0.5 and -0.5.
    SX = std::copysign(Unit, SX);
    SY = std::copysign(Unit, SY);
  }
  // The window origin lands on the viewport origin. With SX = 0.5, WinOrgX = 10 and PortOrgX = 5
  // the offset is 5 - 0.5 * 10 = 0, so x = 10 goes to 5.
  const TEMFXForm V = {SX, 0, 0, SY, FTrans.PortOrgX - SX * FTrans.WinOrgX, FTrans.PortOrgY - SY * FTrans.WinOrgY};
  // The order is fixed: logical units to pixels, pixels to the 0..2 frame range, then to page
  // units. The world transform is placed in front of all three, since it works on logical
  // coordinates.
  const TEMFXForm Device = CombineXForm(CombineXForm(V, FTrans.InitXform), FTrans.PdfXForm);
  const TEMFXForm Full = CombineXForm(FTrans.TransXForm, Device);
  if (!Finite(Full) || !Finite(Device)) return;
  eM11 = Full.eM11;
  eM12 = Full.eM12;
  eM21 = Full.eM21;
  eM22 = Full.eM22;
  eDx = Full.eDx;
  eDy = Full.eDy;
  // Dividing by the window scale leaves page units per device pixel, which suits data stored in
  // pixels. The offsets stay as they are and still include the window and viewport origins.
  eM11b = Device.eM11 / SX;
  eM22b = Device.eM22 / SY;
  eM12b = Device.eM12;
  eM21b = Device.eM21;
  eDxb = Device.eDx;
  eDyb = Device.eDy;
}

// Replaces both extents for mode 1 and, when the device size is known, for the metric modes. Mode
// 8 keeps the extents in force until a record sets new ones. Origins are not touched.
void TPDFMetafile::SetMappingMode(int32_t AMode) {
  FTrans.Mode = AMode;
  TEMFTransform& T = FTrans;
  // The fixed modes: logical units per millimetre, and y grows upwards.
  // Window extents are the reference device's size in those units (times
  // 1000 to keep precision in whole numbers), viewport extents its size in
  // pixels (times 1000).
  double PerMm = 0;
  switch (AMode) {
    case 2: PerMm = 10; break;            // 0.1 mm
    case 3: PerMm = 100; break;           // 0.01 mm
    case 4: PerMm = 100 / 25.4; break;    // 0.01 inch
    case 5: PerMm = 1000 / 25.4; break;   // 0.001 inch
    case 6: PerMm = 1440 / 25.4; break;   // twips
    case 7: PerMm = 10; break;            // isotropic starts as 0.1 mm
    default: break;
  }
  // Rounds and limits to the 32-bit range before the cast, because converting a double outside
  // that range to int32_t is undefined.
  auto Clamp = [](double V) { return int32_t(std::clamp(std::round(V), -2147483647.0, 2147483647.0)); };
  if (AMode == 1) {
    T.WinExtX = T.WinExtY = T.PortExtX = T.PortExtY = 1;
  } else if (PerMm > 0 && FHorzSize > 0 && FVertSize > 0 && FHorzRes > 0 && FVertRes > 0) {
    // In mode 2 a device 320 mm and 1280 pixels wide gives 3200000 over 1280000, a scale of 0.4
    // pixels per 0.1 mm. The negative viewport height below is what makes y grow upwards.
    T.WinExtX = Clamp(FHorzSize * PerMm * 1000);
    T.WinExtY = Clamp(FVertSize * PerMm * 1000);
    T.PortExtX = Clamp(FHorzRes * 1000.0);
    T.PortExtY = Clamp(-FVertRes * 1000.0);
  }
  UpdateMapping();
}

// The position is kept both as a page point and in logical units. UpdateMapping does not recompute
// the page point, so a line drawn after a mapping change still starts where the earlier record
// left off.
void TPDFMetafile::SetCurrentPosition(int32_t AX, int32_t AY) {
  FXPos = MapX(AX, AY);
  FYPos = MapY(AX, AY);
  WFXPos = AX;
  WFYPos = AY;
}

// Sets the current position from a point already in page units. A mapping that cannot be inverted,
// or a result beyond 2e9, leaves the position unchanged.
void TPDFMetafile::MoveToPagePoint(double AX, double AY) {
  // Back through the mapping to logical units.
  const double Det = eM11 * eM22 - eM12 * eM21;
  if (Det == 0 || !std::isfinite(Det)) return;
  const double U = AX - eDx, V = AY - eDy;
  // With eM11 = 2, eM22 = -2, eDy = 1000 and the other terms 0, page point (10, 980) gives U = 10,
  // V = -20 and Det = -4, hence logical (5, 10).
  const double LX = (U * eM22 - V * eM21) / Det, LY = (V * eM11 - U * eM12) / Det;
  if (!std::isfinite(LX) || !std::isfinite(LY) || std::fabs(LX) > 2e9 || std::fabs(LY) > 2e9) return;
  WFXPos = int32_t(std::lround(LX));
  WFYPos = int32_t(std::lround(LY));
  // The page point is stored as given, not mapped back from the rounded logical one, so the next
  // line joins without a gap.
  FXPos = AX;
  FYPos = AY;
}

void TPDFMetafile::StartFigure(double AX, double AY) {
  // The first figure starts the painter's path, later ones move within it.
  if (FPainter->RipePath)
    FPainter->MovePath(AX, AY);
  else
    FPainter->StartPath(AX, AY);
  FFigureOpen = true;
}

// Lets a path segment follow a move or a closed figure: when no figure is open, one starts at the
// current position.
void TPDFMetafile::ContinueFigure() {
  if (!FFigureOpen) StartFigure(FXPos, FYPos);
}

// Clears RipePath along with the points, so the next StartFigure begins a fresh path instead of
// moving within a discarded one.
void TPDFMetafile::DiscardPath() {
  FPainter->Path.Clear();
  FPainter->RipePath = false;
  FFigureOpen = false;
}

void TPDFMetafile::SetPainterFill(uint32_t C) { FPainter->SetFillColor(Red(C), Green(C), Blue(C)); }
void TPDFMetafile::SetPainterLine(uint32_t C) { FPainter->SetLineColor(Red(C), Green(C), Blue(C)); }
void TPDFMetafile::SetPainterText(uint32_t C) { FPainter->SetTextColor(Red(C), Green(C), Blue(C)); }
void TPDFMetafile::SetPainterHighlight(uint32_t C) { FPainter->SetHighlightColor(Red(C), Green(C), Blue(C)); }

// ---------------------------------------------------------------------------
// Dispatch

void TPDFMetafile::Dispatch(const TEMFRecord& R) {
  // Record fields start at byte 8, after the 4-byte type and the 4-byte size. Record types without
  // a case are skipped.
  switch (R.Type()) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: DrawPoly(R, false); break;
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: DrawPoly(R, true); break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON: DrawPolyPoly(R, false); break;
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: DrawPolyPoly(R, true); break;
    case EMR_POLYDRAW: DrawPolyDraw(R, false); break;
    case EMR_POLYDRAW16: DrawPolyDraw(R, true); break;
    case EMR_SETWINDOWEXTEX:
      // Only the scalable modes have extents of their own.
      if (FTrans.Mode != 7 && FTrans.Mode != 8) break;
      // An extent of 0 on either axis rejects the pair, so the two axes stay consistent with each
      // other.
      if (R.I32(8) == 0 || R.I32(12) == 0) break;
      FTrans.WinExtX = R.I32(8);
      FTrans.WinExtY = R.I32(12);
      UpdateMapping();
      break;
    case EMR_SETWINDOWORGEX:
      FTrans.WinOrgX = R.I32(8);
      FTrans.WinOrgY = R.I32(12);
      UpdateMapping();
      break;
    case EMR_SETVIEWPORTEXTEX:
      if (FTrans.Mode != 7 && FTrans.Mode != 8) break;
      if (R.I32(8) == 0 || R.I32(12) == 0) break;
      FTrans.PortExtX = R.I32(8);
      FTrans.PortExtY = R.I32(12);
      UpdateMapping();
      break;
    case EMR_SETVIEWPORTORGEX:
      FTrans.PortOrgX = R.I32(8);
      FTrans.PortOrgY = R.I32(12);
      UpdateMapping();
      break;
    case EMR_SETPIXELV: SetPixel(R); break;
    case EMR_SETMAPMODE: SetMappingMode(R.I32(8)); break;
    case EMR_SETBKMODE:
      if (R.U32(8) == 1 || R.U32(8) == 2) FBkMode = int32_t(R.U32(8));
      break;
    case EMR_SETPOLYFILLMODE: FFillMode = R.I32(8); break;
    case EMR_SETTEXTALIGN: FTextAlign = R.I32(8); break;
    case EMR_SETTEXTCOLOR: SetPainterText(ColorRefToRGB(R.U32(8))); break;
    case EMR_SETBKCOLOR: FBkColor = ColorRefToRGB(R.U32(8)); break;
    case EMR_MOVETOEX:
      // Inside a path the move ends the open figure; the next line starts a
      // new one from here.
      SetCurrentPosition(R.I32(8), R.I32(12));
      if (FInPath) FFigureOpen = false;
      break;
    case EMR_INTERSECTCLIPRECT: IntersectClipRect(R); break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
      const int32_t XNum = R.I32(8), XDen = R.I32(12), YNum = R.I32(16), YDen = R.I32(20);
      if ((FTrans.Mode == 7 || FTrans.Mode == 8) && XDen != 0 && YDen != 0) {
        // The references select the pair to scale, so one block serves both record types.
        int32_t& EX = R.Type() == EMR_SCALEVIEWPORTEXTEX ? FTrans.PortExtX : FTrans.WinExtX;
        int32_t& EY = R.Type() == EMR_SCALEVIEWPORTEXTEX ? FTrans.PortExtY : FTrans.WinExtY;
        // Computed in double because the product can exceed 32 bits. An extent of 100 scaled by
        // 3/2 becomes 150.
        const double NX = std::round(double(EX) * XNum / XDen);
        const double NY = std::round(double(EY) * YNum / YDen);
        if (std::fabs(NX) < 2147483647.0 && std::fabs(NY) < 2147483647.0) {
          // An extent that rounds to 0 becomes 1, since UpdateMapping refuses a window or viewport
          // extent of 0.
          EX = NX == 0 ? 1 : int32_t(NX);
          EY = NY == 0 ? 1 : int32_t(NY);
        }
      }
      UpdateMapping();
      break;
    }
    case EMR_SAVEDC: SaveDC(); break;
    case EMR_RESTOREDC: RestoreDC(R.I32(8)); break;
    case EMR_SETWORLDTRANSFORM: {
      const TEMFXForm X = ReadXForm(R, 8);
      if (!Finite(X)) break;
      FTrans.TransXForm = X;
      UpdateMapping();
      break;
    }
    case EMR_MODIFYWORLDTRANSFORM: {
      const TEMFXForm X = ReadXForm(R, 8);
      if (!Finite(X)) break;
      // Mode 2 applies the new matrix before the current one, mode 3 after it. With a current
      // doubling and a new shift by 10, x = 5 becomes 30 in mode 2 and 20 in mode 3.
      switch (R.U32(32)) {
        case 1: FTrans.TransXForm = TEMFXForm(); break;
        case 2: FTrans.TransXForm = CombineXForm(X, FTrans.TransXForm); break;
        case 3: FTrans.TransXForm = CombineXForm(FTrans.TransXForm, X); break;
        default: return;
      }
      UpdateMapping();
      break;
    }
    case EMR_SELECTOBJECT: SelectObject(R.U32(8)); break;
    case EMR_CREATEPEN: CreatePen(R, false); break;
    case EMR_EXTCREATEPEN: CreatePen(R, true); break;
    case EMR_CREATEBRUSHINDIRECT: CreateBrush(R); break;
    case EMR_DELETEOBJECT: DeleteObject(R.U32(8)); break;
    case EMR_ANGLEARC: DrawAngleArc(R); break;
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_ROUNDRECT: DrawBox(R); break;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: DrawArc(R); break;
    case EMR_LINETO: {
      const int32_t X = R.I32(8), Y = R.I32(12);
      // Between begin and end of a path the line is only collected and needs no pen. Outside a
      // path it is drawn at once, or left out without a pen; the position moves on in either case.
      if (FInPath) {
        ContinueFigure();
        FPainter->AddLineToPath(MapX(X, Y), MapY(X, Y));
      } else if (FHasPen) {
        FPainter->DrawLine(FXPos, FYPos, MapX(X, Y), MapY(X, Y));
      }
      SetCurrentPosition(X, Y);
      break;
    }
    case EMR_SETARCDIRECTION: FArcDirection = R.I32(8); break;
    case EMR_SETMITERLIMIT: {
      double Limit = R.F32(8);
      // Old writers store the limit as an integer.
      if (!std::isfinite(Limit) || (Limit > 0 && Limit < 1e-30)) Limit = double(R.U32(8));
      // Stored within 1.4..1000. The painter receives it when a pen is created or selected, not
      // here.
      FMiterLimit = Limit < 1.4 ? 1.4 : std::min(Limit, 1000.0);
      break;
    }
    case EMR_BEGINPATH:
    case EMR_ENDPATH:
    case EMR_CLOSEFIGURE:
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
    case EMR_ABORTPATH: DrawPathRecord(R); break;
    case EMR_SELECTCLIPPATH: SelectClipPath(R.U32(8)); break;
    case EMR_FILLRGN: FillRegion(R); break;
    case EMR_EXTSELECTCLIPRGN: ExtSelectClipRgn(R); break;
    case EMR_BITBLT: BitBlt(R); break;
    case EMR_STRETCHBLT: StretchBlt(R, false); break;
    case EMR_STRETCHDIBITS: StretchBlt(R, true); break;
    case EMR_MASKBLT: MaskBlt(R); break;
    case EMR_PLGBLT: PlgBlt(R); break;
    case EMR_EXTCREATEFONTINDIRECTW: CreateFont(R); break;
    case EMR_EXTTEXTOUTA: ExtTextOut(R, false); break;
    case EMR_EXTTEXTOUTW: ExtTextOut(R, true); break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: CreatePatternBrush(R); break;
    case EMR_POLYTEXTOUTA: PolyTextOut(R, false); break;
    case EMR_POLYTEXTOUTW: PolyTextOut(R, true); break;
    case EMR_SETICMMODE: FIcmMode = R.I32(8); break;
    case EMR_SMALLTEXTOUT: SmallTextOut(R); break;
    case EMR_ALPHABLEND: AlphaBlend(R); break;
    case EMR_TRANSPARENTBLT: TransparentBlt(R); break;
    case EMR_GRADIENTFILL: GradientFill(R); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Object table

void TPDFMetafile::AddObject(std::map<uint32_t, ByteString>& AList, uint32_t AIndex, const ByteString& AText) {
  // A new object under an index replaces whatever the index named.
  FPens.erase(AIndex);
  // An index may live in only one table. SelectRecordObject looks through brushes, then pens, then
  // fonts, so a leftover brush would hide a new pen of the same index.
  FBrushes.erase(AIndex);
  FFonts.erase(AIndex);
  AList[AIndex] = AText;
}

namespace {

// The leading bar makes the dash the fourth field of the pen text. Solid pens get that field too,
// so selecting one sets the dash again instead of keeping the previous pen's.
ByteString DashText(uint32_t AStyle) {
  switch (AStyle & 0xFF) {
    case 1: return "|3 3";
    case 2: return "|1";
    case 3: return "|3 1 1 1";
    case 4: return "|3 1 1 1 1 1";
    default: return "|";
  }
}

}  // namespace

void TPDFMetafile::CreatePen(const TEMFRecord& R, bool AExtended) {
  const uint32_t Index = R.U32(8);
  uint32_t Style, Color;
  int32_t Width;
  if (AExtended) {
    // The two records lay out their fields differently. In the plain pen the width is a point, of
    // which only the x at 16 is read; the colour therefore follows at 24.
    Style = R.U32(28);
    Width = R.I32(32);
    Color = R.U32(40);
  } else {
    Style = R.U32(12);
    Width = R.I32(16);
    Color = R.U32(24);
  }
  Color = ColorRefToRGB(Color);
  SetPainterLine(Color);
  // A LOGPEN of width 0 and an extended pen without PS_GEOMETRIC are
  // cosmetic.
  const bool Cosmetic = AExtended ? (Style & 0xF0000) == 0 : Width == 0;
  FPainter->SetLineWidth(PenWidth(Width, Cosmetic));
  FPainter->SetMiterLimit(FMiterLimit);
  const uint32_t Kind = Style & 0xFF;
  ByteString Text;
  if (Kind == 5) {
    Text = "None";
  } else {
    Text = FPainter->GetLineColor() + "|" + FloatToStrA(FPainter->GetLineWidth()) + "|" +
           std::to_string(int64_t(Color));
  }
  if (!AExtended) {
    if (Kind != 5) Text += DashText(Style);
  } else if (Kind <= 4) {
    Text += DashText(Style);
  } else if (Kind == 7) {
    // User-defined dashes: a count and that many lengths after the fixed
    // fields, in logical units.
    const uint32_t Count = R.FitCount(52, int64_t(R.U32(48)), 4);
    ByteString Dash = "|";
    for (uint32_t I = 0; I < Count && I < 16; ++I) {
      if (I) Dash += " ";
      // The absolute value is needed because a mapped height turns negative when y is flipped.
      // Lengths 6 and 2 at a scale of 0.5 give the dash 3 1.
      Dash += FloatToStrA(std::fabs(MapHeight(R.U32(52 + 4 * I))));
    }
    Text += Dash;
  }
  AddObject(FPens, Index, Text);
}

// Cosmetic pens ignore the mapping and get width 0, which PDF draws as the thinnest line the
// device can show. A width that does not map to a finite number is treated the same way.
double TPDFMetafile::PenWidth(int32_t AWidth, bool ACosmetic) const {
  if (ACosmetic) return 0;
  const double W = std::fabs(MapHeight(AWidth));
  return std::isfinite(W) ? W : 0;
}

void TPDFMetafile::CreateBrush(const TEMFRecord& R) {
  const uint32_t Index = R.U32(8);
  const uint32_t Style = R.U32(12);
  // For style 2 the background colour is taken at creation; a later change of FBkColor does not
  // reach the stored brush.
  const uint32_t Color = Style == 2 ? FBkColor : ColorRefToRGB(R.U32(16));
  SetPainterFill(Color);
  if (Style == 1)
    AddObject(FBrushes, Index, "None");
  else
    AddObject(FBrushes, Index, "Plain|" + FPainter->GetFillColor() + "|" + std::to_string(int64_t(Color)));
}

void TPDFMetafile::SelectObject(uint32_t AIndex) {
  // The top bit marks a stock object; the remaining bits are its number, which has nothing to do
  // with the indexes of the object tables.
  if (AIndex & 0x80000000u)
    SelectStockObject(AIndex & 0x7FFFFFFF);
  else
    SelectRecordObject(AIndex);
}

namespace {

// Empty fields are kept, so positions stay reliable, and there is at least one part even for empty
// text. That is why Parts[0] can be read without a test.
std::vector<ByteString> SplitBar(const ByteString& AText) {
  std::vector<ByteString> Parts;
  size_t Start = 0;
  while (true) {
    const size_t At = AText.find('|', Start);
    if (At == ByteString::npos) {
      Parts.push_back(AText.substr(Start));
      return Parts;
    }
    Parts.push_back(AText.substr(Start, At - Start));
    Start = At + 1;
  }
}

}  // namespace

// Applies the stored text to the painter. An index found in none of the tables changes nothing,
// and the previous pen, brush and font stay in force.
void TPDFMetafile::SelectRecordObject(uint32_t AIndex) {
  if (auto It = FBrushes.find(AIndex); It != FBrushes.end()) {
    const ByteString& Text = It->second;
    FHasFill = Text != "None";
    if (!FHasFill) {
      FFillColor = 0xFFFFFF;
      return;
    }
    const std::vector<ByteString> Parts = SplitBar(Text);
    if (Parts[0] == "Plain" && Parts.size() >= 3) {
      FPainter->SetFillColor(Parts[1]);
      // The third field is the colour as a decimal number, kept beside the painter's text form for
      // code that needs the value itself.
      FFillColor = uint32_t(std::stoll(Parts[2]));
    } else if (Parts.size() >= 2) {
      FPainter->SetFillPattern(Parts[1]);
    }
    return;
  }
  if (auto It = FPens.find(AIndex); It != FPens.end()) {
    const ByteString& Text = It->second;
    FHasPen = Text != "None" && Text.rfind("None|", 0) != 0;
    if (!FHasPen) return;
    const std::vector<ByteString> Parts = SplitBar(Text);
    if (Parts.size() < 3) return;
    FPainter->SetLineColor(Parts[0]);
    FPainter->SetLineWidth(std::fabs(NumberTextOr(Parts[1], 0)));
    // The limit in force at selection is used, so a miter record that came after the pen's
    // creation still counts.
    FPainter->SetMiterLimit(FMiterLimit);
    if (Parts.size() >= 4) FPainter->SetLineDashEx(Parts[3]);
    return;
  }
  if (auto It = FFonts.find(AIndex); It != FFonts.end()) SelectFontDescriptor(It->second);
}

void TPDFMetafile::SelectStockObject(uint32_t AIndex) {
  // Both tables hold the same five greys, white to black, once as painter components and once as
  // colour numbers: 0.75 goes with 0xC0C0C0. Their entries must stay in step.
  static const double kGrey[5] = {1, 0.75, 0.5, 0.25, 0};
  static const uint32_t kColor[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  switch (AIndex) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      FHasFill = true;
      FPainter->SetFillColor(kGrey[AIndex], kGrey[AIndex], kGrey[AIndex]);
      FFillColor = kColor[AIndex];
      break;
    case 5:
      FHasFill = false;
      FFillColor = 0xFFFFFF;
      break;
    case 6:
    case 7: {
      FHasPen = true;
      const double G = AIndex == 6 ? 1 : 0;
      FPainter->SetLineColor(G, G, G);
      FPainter->SetLineWidth(0.001);
      FPainter->SetMiterLimit(FMiterLimit);
      FPainter->SetLineDashEx("");
      break;
    }
    case 8: FHasPen = false; break;
    case 10: SelectStockFont("MS Sans Serif", false, false, 8); break;
    case 11: SelectStockFont("Arial", false, false, 8); break;
    case 12:
    case 14:
    case 17: SelectStockFont("Times New Roman", false, false, 8); break;
    case 13:
    case 16: SelectStockFont("System", false, false, 8); break;
    default: break;
  }
}

void TPDFMetafile::DeleteObject(uint32_t AIndex) {
  // AddObject keeps an index in one table at most, so the first hit ends the search. The painter
  // keeps the settings of a deleted object that was selected.
  if (FBrushes.erase(AIndex)) return;
  if (FPens.erase(AIndex)) return;
  FFonts.erase(AIndex);
}

// ---------------------------------------------------------------------------
// Saved contexts

void TPDFMetafile::SaveDC() {
  // Bounds the nesting a file can ask for; saves beyond the limit are ignored.
  if (int32_t(FSaved.size()) >= kMaxSavedContexts) return;
  FPainter->SaveState();
  TSavedContext C;
  C.Trans = FTrans;
  C.XPos = FXPos;
  C.YPos = FYPos;
  C.WXPos = WFXPos;
  C.WYPos = WFYPos;
  // The alignment travels inside the painter's state, so it must be stored there before GetState
  // is called. RestoreDC reads it back from the same place.
  FPainter->SetMetaTextAlign(FTextAlign);
  C.PainterState = FPainter->GetState();
  // Marks how many clip states were open at the save. ClearClip does not go below this mark, and
  // RestoreDC closes down to it.
  C.StateCounter = FStateCounter;
  FSaved.push_back(std::move(C));
}

void TPDFMetafile::RestoreDC(int32_t ALevel) {
  // Widened to 64 bits first, because the smallest 32-bit value has no positive counterpart. The
  // loop ends early when no saved context is left.
  int64_t Levels = std::llabs(int64_t(ALevel));
  while (Levels-- > 0 && !FSaved.empty()) {
    TSavedContext C = std::move(FSaved.back());
    FSaved.pop_back();
    // Clip states opened since the save lie inside it and have to be closed before the save's own
    // state, which the single LoadState below ends.
    while (FStateCounter > C.StateCounter) {
      --FStateCounter;
      FPainter->LoadState();
    }
    FPainter->LoadState();
    FStateCounter = C.StateCounter;
    FTrans = C.Trans;
    UpdateMapping();
    // Positions are copied back, not mapped again, so the page point is exactly the one at the
    // time of the save.
    FXPos = C.XPos;
    FYPos = C.YPos;
    WFXPos = C.WXPos;
    WFYPos = C.WYPos;
    FPainter->SetState(C.PainterState);
    FTextAlign = FPainter->GetMetaTextAlign();
  }
}

// ---------------------------------------------------------------------------
// Clipping

void TPDFMetafile::PushClipState() {
  // Clip states are counted, whereas SaveDC's own state is represented by its FSaved entry.
  // Calling SaveState for a clip without the count would leave it open at the end.
  FPainter->SaveState();
  ++FStateCounter;
}

void TPDFMetafile::ClearClip() {
  // The clip states of the current context only: those of a saved context
  // belong to its restore.
  const int32_t Floor = FSaved.empty() ? 0 : FSaved.back().StateCounter;
  if (FStateCounter <= Floor) return;
  // Closing a clip state also returns the painter to the settings from before the clip. The
  // present settings are taken first and put back afterwards, so only the clipping is lost.
  const ByteString State = FPainter->GetState();
  while (FStateCounter > Floor) {
    --FStateCounter;
    FPainter->LoadState();
  }
  FPainter->SetState(State);
}

void TPDFMetafile::IntersectClipRect(const TEMFRecord& R) {
  ClearClip();
  const int32_t L = R.I32(8), T = R.I32(12), Rt = R.I32(16), B = R.I32(20);
  if (L == 0 && T == 0 && Rt == 0 && B == 0) return;
  PushClipState();
  // The corners are mapped one by one, so a rotating or shearing world transform gives the correct
  // slanted outline.
  FPainter->StartPath(MapX(L, T), MapY(L, T));
  FPainter->AddLineToPath(MapX(Rt, T), MapY(Rt, T));
  FPainter->AddLineToPath(MapX(Rt, B), MapY(Rt, B));
  FPainter->AddLineToPath(MapX(L, B), MapY(L, B));
  FPainter->ClosePath();
  FPainter->SetClippingPath();
}

void TPDFMetafile::SelectClipPath(uint32_t AMode) {
  if (AMode != 1 && AMode != 2 && AMode != 5) return;
  if (AMode == 5) ClearClip();
  // At the limit no further state is opened. The path is dropped so that it does not run into the
  // next drawing.
  if (FStateCounter >= kMaxClipStates) {
    FPainter->AbortPath();
    return;
  }
  PushClipState();
  // The path's inside is decided by the fill mode, as when it is filled.
  if (FFillMode == 1)
    FPainter->SetClippingPathEvenOdd();
  else
    FPainter->SetClippingPath();
}

void TPDFMetafile::ExtSelectClipRgn(const TEMFRecord& R) {
  const uint32_t DataSize = R.U32(8);
  const uint32_t Mode = R.U32(12);
  // Comes before the size test, because mode 5 without region data means simply removing the clip.
  if (Mode == 5) ClearClip();
  if ((Mode != 1 && Mode != 2 && Mode != 5) || DataSize == 0) return;
  // The region data starts at 16 with a 32-byte header, so the rectangles begin at 48 and the
  // count, 8 bytes into the header, is at 24. Rectangles take 16 bytes each: the second is at 64.
  const uint32_t Count = R.FitCount(48, int64_t(R.U32(24)), 16);
  if (Count == 0 || FStateCounter >= kMaxClipStates) return;
  PushClipState();
  bool Added = false;
  for (uint32_t I = 0; I < Count; ++I) {
    const uint64_t At = 48 + 16 * uint64_t(I);
    const double L = double(R.I32(At)) + FTrans.WinOrgX, T = double(R.I32(At + 4)) + FTrans.WinOrgY;
    const double Rt = double(R.I32(At + 8)) + FTrans.WinOrgX, B = double(R.I32(At + 12)) + FTrans.WinOrgY;
    if (L == 0 && T == 0 && Rt == 0 && B == 0) continue;
    // The rectangles become figures of a single path, which makes the clip their union. Clipping
    // to them one after another would leave only their common part.
    if (!Added)
      FPainter->StartPath(DeviceMapX(L, T), DeviceMapY(L, T));
    else
      FPainter->MovePath(DeviceMapX(L, T), DeviceMapY(L, T));
    FPainter->AddLineToPath(DeviceMapX(Rt, T), DeviceMapY(Rt, T));
    FPainter->AddLineToPath(DeviceMapX(Rt, B), DeviceMapY(Rt, B));
    FPainter->AddLineToPath(DeviceMapX(L, B), DeviceMapY(L, B));
    FPainter->ClosePath();
    Added = true;
  }
  // The state pushed above stays open without a clip. It has been counted, so it is closed like
  // the others.
  if (!Added) return;
  if (Mode == 2)
    FPainter->SetClippingPathEvenOdd();
  else
    FPainter->SetClippingPath();
}

}  // namespace zembra
