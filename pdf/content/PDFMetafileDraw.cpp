// The metafile converter: lines, curves, shapes, paths, regions, single
// pixels and gradients.
#include <algorithm>
#include <cmath>

#include "pdf/content/PDFMetafile.h"

namespace zembra {

namespace {

// Replays metafile drawing records as path, shape and colour calls on FPainter, with logical
// coordinates mapped to the page first. Outside a path, the poly and arc records drop any leftover
// path, build their figures and paint them at once. While FInPath is set, they and the box shapes
// just add figures, and a later fill or stroke record paints the result. FFigureOpen is cleared
// whenever a figure is closed or painted, and the current position carries over between records
// that continue from it. Region fills, pixels and gradients paint directly and put the painter's
// earlier fill colour back afterwards.
struct TLogicalPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

// A 16-bit point takes 4 bytes and a 32-bit one 8, so callers must step by the matching size.
TLogicalPoint PointAt(const TEMFRecord& R, uint64_t AOffset, bool A16) {
  if (A16) return {R.I16(AOffset), R.I16(AOffset + 2)};
  return {R.I32(AOffset), R.I32(AOffset + 4)};
}

}  // namespace

void TPDFMetafile::PaintPath() {
  // Fill mode 1 selects the even-odd rule, under which an outline nested in another leaves a hole
  // whichever way the two run.
  if (FFillMode == 1)
    FPainter->DrawPathEvenOdd(FHasFill, FHasPen);
  else
    FPainter->DrawPath(FHasFill, FHasPen);
}

void TPDFMetafile::DrawPoly(const TEMFRecord& R, bool A16) {
  const uint32_t Type = R.Type();
  const uint32_t Size = A16 ? 4 : 8;
  const uint32_t Count = R.FitCount(28, R.I32(24), Size);
  if (Count == 0) return;
  // Points follow the 28-byte fixed part: point 2 lies at 28 + 2 * 8 = 44 in the 32-bit form and
  // at 36 in the 16-bit form.
  auto P = [&](uint32_t I) { return PointAt(R, 28 + uint64_t(I) * Size, A16); };
  auto MX = [&](TLogicalPoint Q) { return MapX(Q.X, Q.Y); };
  auto MY = [&](TLogicalPoint Q) { return MapY(Q.X, Q.Y); };
  const bool Bezier = Type == EMR_POLYBEZIER || Type == EMR_POLYBEZIER16;
  const bool BezierTo = Type == EMR_POLYBEZIERTO || Type == EMR_POLYBEZIERTO16;
  const bool LineTo = Type == EMR_POLYLINETO || Type == EMR_POLYLINETO16;
  const bool Polygon = Type == EMR_POLYGON || Type == EMR_POLYGON16;
  // Outside a path each record is a figure of its own: lines and curves are
  // stroked with the pen and never closed or filled; polygons are closed and
  // painted with pen and brush. Inside a path they add to the path: the "To"
  // records continue the open figure from the current position, the others
  // start a figure at their first point.
  if (!FInPath) DiscardPath();
  if (LineTo || BezierTo) {
    if (FInPath)
      ContinueFigure();
    else
      StartFigure(FXPos, FYPos);
  } else {
    StartFigure(MX(P(0)), MY(P(0)));
  }
  if (Bezier || BezierTo) {
    // Point 0 already began the figure for a plain Bezier, so its curves start at point 1. An
    // incomplete last group is dropped: of 6 points, 1 to 3 make a curve and 4 and 5 are ignored.
    for (uint32_t I = Bezier ? 1 : 0; I + 2 < Count; I += 3)
      FPainter->AddCurveToPath(MX(P(I)), MY(P(I)), MX(P(I + 1)), MY(P(I + 1)), MX(P(I + 2)), MY(P(I + 2)));
  } else {
    for (uint32_t I = LineTo ? 0 : 1; I < Count; ++I) FPainter->AddLineToPath(MX(P(I)), MY(P(I)));
  }
  if (LineTo || BezierTo) {
    // The current position follows the last point drawn: a curve's end.
    const uint32_t Last = BezierTo ? (Count / 3) * 3 : Count;
    // With 5 points in a curve-to record, Last is 3 and the position becomes point 2. With fewer
    // than 3 points no curve was drawn and the position stays.
    if (Last > 0) SetCurrentPosition(P(Last - 1).X, P(Last - 1).Y);
  }
  if (Polygon) {
    FPainter->ClosePath();
    FFigureOpen = false;
  }
  if (FInPath) return;
  if (Polygon)
    PaintPath();
  else
    FPainter->DrawPath(false, FHasPen);
  FFigureOpen = false;
}

void TPDFMetafile::DrawPolyPoly(const TEMFRecord& R, bool A16) {
  const uint32_t Type = R.Type();
  const uint32_t Figures = R.FitCount(32, int64_t(R.U32(24)), 4);
  const int64_t Total = int64_t(R.U32(28));
  if (Figures == 0 || Total < 1) return;
  // The points come after the table of per-figure counts, so their offset uses the figure count as
  // recorded, not the one from FitCount. Two figures put them at 32 + 2 * 4 = 40.
  const uint64_t PointsAt = 32 + 4 * uint64_t(R.U32(24));
  const uint32_t Size = A16 ? 4 : 8;
  const uint32_t Have = R.FitCount(PointsAt, Total, Size);
  auto MX = [&](uint64_t I) {
    const TLogicalPoint Q = PointAt(R, PointsAt + I * Size, A16);
    return MapX(Q.X, Q.Y);
  };
  auto MY = [&](uint64_t I) {
    const TLogicalPoint Q = PointAt(R, PointsAt + I * Size, A16);
    return MapY(Q.X, Q.Y);
  };
  // Every figure is part of one path: polylines are stroked, polygons closed
  // and painted together with the fill mode (so holes stay holes).
  uint64_t At = 0;
  const bool Lines = Type == EMR_POLYPOLYLINE || Type == EMR_POLYPOLYLINE16;
  if (!FInPath) DiscardPath();
  bool Drew = false;
  for (uint32_t F = 0; F < Figures && At < Have; ++F) {
    // A figure can take no more than the points that remain: counts of 3 and 5 with 6 points
    // available give figures of 3 and 3.
    const uint64_t N = std::min<uint64_t>(R.U32(32 + 4 * uint64_t(F)), Have - At);
    // An empty figure is skipped. If no figure had a point, Drew stays false and nothing is
    // painted.
    if (N >= 1) {
      StartFigure(MX(At), MY(At));
      for (uint64_t I = 1; I < N; ++I) FPainter->AddLineToPath(MX(At + I), MY(At + I));
      if (!Lines) {
        FPainter->ClosePath();
        FFigureOpen = false;
      }
      Drew = true;
    }
    At += N;
  }
  if (FInPath || !Drew) return;
  if (Lines)
    FPainter->DrawPath(false, FHasPen);
  else
    PaintPath();
  FFigureOpen = false;
}

void TPDFMetafile::DrawPolyDraw(const TEMFRecord& R, bool A16) {
  const uint32_t Size = A16 ? 4 : 8;
  // Each point has its type byte after the points.
  const uint32_t Count = R.FitCount(28, R.I32(24), Size + 1);
  if (Count == 0) return;
  // The type bytes start after the recorded number of points: four 16-bit points put them at 28 +
  // 4 * 4 = 44.
  const uint64_t TypesAt = 28 + uint64_t(R.U32(24)) * Size;
  if (!FInPath) DiscardPath();
  double Buffer[6];
  int Buffered = 0;
  // Starting from the present logical position means a record without any usable point sets the
  // same position again.
  TLogicalPoint Last{WFXPos, WFYPos};
  for (uint32_t I = 0; I < Count; ++I) {
    const TLogicalPoint Q = PointAt(R, 28 + uint64_t(I) * Size, A16);
    const double X = MapX(Q.X, Q.Y), Y = MapY(Q.X, Q.Y);
    const uint8_t Kind = R.U8(TypesAt + I);
    // The lowest bit is the close flag and the rest is the kind: 3 is a line that closes the
    // figure, 5 a curve point that does so.
    switch (Kind & ~1) {
      case 2:
        ContinueFigure();
        FPainter->AddLineToPath(X, Y);
        break;
      case 4:
        ContinueFigure();
        Buffer[2 * Buffered] = X;
        Buffer[2 * Buffered + 1] = Y;
        // A curve needs two control points and an end point, so the points wait in Buffer until
        // the third arrives.
        if (++Buffered == 3) {
          FPainter->AddCurveToPath(Buffer[0], Buffer[1], Buffer[2], Buffer[3], Buffer[4], Buffer[5]);
          Buffered = 0;
        }
        break;
      case 6:
        StartFigure(X, Y);
        // A move abandons curve points still waiting, so they cannot mix with points of the new
        // figure.
        Buffered = 0;
        break;
      // An unknown kind goes straight to the next point, leaving both the position and the figure
      // untouched.
      default: continue;
    }
    Last = Q;
    // The page position follows each accepted point, while the logical one is set once after the
    // loop.
    FXPos = X;
    FYPos = Y;
    if (Kind & 1) {
      FPainter->ClosePath();
      FFigureOpen = false;
    }
  }
  SetCurrentPosition(Last.X, Last.Y);
  if (FInPath) return;
  FPainter->DrawPath(false, FHasPen);
  FFigureOpen = false;
}

// Adds curves alone, so the caller must already have brought the path to the arc's start. A
// negative sweep makes Step and K negative too, and the same formulas then run clockwise.
void TPDFMetafile::AddArcCurves(double ACX, double ACY, double ARX, double ARY, double AFrom, double ASweep) {
  if (ASweep == 0 || !std::isfinite(ASweep)) return;
  // Quarter turns at most, each a cubic curve.
  const int N = std::max(1, int(std::ceil(std::fabs(ASweep) / (M_PI / 2) - 1e-9)));
  // K is the length of the control arms relative to the radius, about 0.5523 for a quarter turn.
  const double Step = ASweep / N, K = 4.0 / 3.0 * std::tan(Step / 4);
  double A = AFrom;
  for (int I = 0; I < N; ++I) {
    const double B = A + Step;
    const double C0 = std::cos(A), S0 = std::sin(A), C1 = std::cos(B), S1 = std::sin(B);
    // The control points lie on the tangents at both ends. On a unit circle from 0 to 90 degrees
    // they are (1, 0.5523) and (0.5523, 1), ending at (0, 1).
    FPainter->AddCurveToPath(ACX + ARX * (C0 - K * S0), ACY + ARY * (S0 + K * C0), ACX + ARX * (C1 + K * S1),
                             ACY + ARY * (S1 - K * C1), ACX + ARX * C1, ACY + ARY * S1);
    A = B;
  }
}

void TPDFMetafile::AddBoxFigure(uint32_t AType, int32_t AL, int32_t AT, int32_t AR, int32_t AB, double ACornerW,
                                double ACornerH) {
  // Figures run in the arc direction as seen: counterclockwise unless the
  // direction is set to clockwise.
  const double Turn = FArcDirection == 2 ? -1 : 1;
  if (AType == EMR_RECTANGLE) {
    double X[4] = {MapX(AL, AT), MapX(AL, AB), MapX(AR, AB), MapX(AR, AT)};
    double Y[4] = {MapY(AL, AT), MapY(AL, AB), MapY(AR, AB), MapY(AR, AT)};
    double Area = 0;
    // Sums twice the signed area of the mapped corners, positive when they run counterclockwise: a
    // unit square gives 2. Measuring after the mapping takes account of flipped axes and of boxes
    // given with swapped sides.
    for (int I = 0; I < 4; ++I) Area += X[I] * Y[(I + 1) % 4] - X[(I + 1) % 4] * Y[I];
    if (Area * Turn < 0) {
      // Exchanging corners 1 and 3 reverses the direction while keeping the same starting corner.
      std::swap(X[1], X[3]);
      std::swap(Y[1], Y[3]);
    }
    StartFigure(X[0], Y[0]);
    for (int I = 1; I < 4; ++I) FPainter->AddLineToPath(X[I], Y[I]);
  } else {
    // Widening to double before adding avoids 32-bit overflow for extreme coordinates.
    const double CXl = (double(AL) + AR) / 2, CYl = (double(AT) + AB) / 2;
    const double CX = MapX(CXl, CYl), CY = MapY(CXl, CYl);
    const double RX = std::fabs(MapWidth(double(AR) - AL)) / 2, RY = std::fabs(MapHeight(double(AB) - AT)) / 2;
    if (AType == EMR_ELLIPSE) {
      StartFigure(CX + RX, CY);
      AddArcCurves(CX, CY, RX, RY, 0, Turn * 2 * M_PI);
    } else {
      // The corners: quarters of the corner ellipse, no larger than the box.
      const double QX = std::min(RX, std::fabs(MapWidth(ACornerW)) / 2);
      const double QY = std::min(RY, std::fabs(MapHeight(ACornerH)) / 2);
      const double X0 = CX - RX, X1 = CX + RX, Y0 = CY - RY, Y1 = CY + RY;
      StartFigure(X1, Y0 + QY);
      FPainter->AddLineToPath(X1, Y1 - QY);
      // Each quarter begins where the line before it ended: angle 0 about (X1 - QX, Y1 - QY) is
      // the point (X1, Y1 - QY).
      AddArcCurves(X1 - QX, Y1 - QY, QX, QY, 0, M_PI / 2);
      FPainter->AddLineToPath(X0 + QX, Y1);
      AddArcCurves(X0 + QX, Y1 - QY, QX, QY, M_PI / 2, M_PI / 2);
      FPainter->AddLineToPath(X0, Y0 + QY);
      AddArcCurves(X0 + QX, Y0 + QY, QX, QY, M_PI, M_PI / 2);
      FPainter->AddLineToPath(X1 - QX, Y0);
      AddArcCurves(X1 - QX, Y0 + QY, QX, QY, 3 * M_PI / 2, M_PI / 2);
    }
  }
  FPainter->ClosePath();
  FFigureOpen = false;
}

void TPDFMetafile::DrawBox(const TEMFRecord& R) {
  const int32_t L = R.I32(8), T = R.I32(12), Rt = R.I32(16), B = R.I32(20);
  // The differences are taken in double because a box spanning the 32-bit range would overflow an
  // integer.
  const double W = double(Rt) - L, H = double(B) - T;
  if (FInPath) {
    // Inside a path the shape is a closed figure of the path.
    AddBoxFigure(R.Type(), L, T, Rt, B, R.I32(24), R.I32(28));
    return;
  }
  switch (R.Type()) {
    case EMR_RECTANGLE:
      if (!FHasFill && !FHasPen) return;
      FPainter->Rectangle(MapX(L, T), MapY(L, T), MapWidth(W), MapHeight(H), FHasFill, FHasPen);
      break;
    case EMR_ROUNDRECT:
      if (!FHasFill && !FHasPen) return;
      // The record gives the full size of the corner ellipse and RoundedRect receives half of it,
      // rounded to whole logical units: a corner width of 5 becomes 3.
      FPainter->RoundedRect(MapX(L, T), MapY(L, T), MapWidth(W), MapHeight(H),
                            MapWidth(std::round(R.I32(24) / 2.0)), MapHeight(std::round(R.I32(28) / 2.0)), FHasFill,
                            FHasPen);
      break;
    default: {
      // The centre is kept on whole logical units: a box from 0 to 5 is centred at 2.
      const double CX = L + std::trunc(W / 2), CY = T + std::trunc(H / 2);
      FPainter->Ellipse(MapX(CX, CY), MapY(CX, CY), MapWidth(W), MapHeight(H), FHasFill, FHasPen);
      break;
    }
  }
}

// Arcs of the ellipse inscribed in the record's box, from the ray through the
// start point to the ray through the end point, in the arc direction: an arc
// is stroked, a chord closed by a line and a pie by two lines to the centre,
// both painted; ArcTo first draws a line from the current position to the
// arc's start and moves the position to the arc's end. Inside a path each
// adds its figure to the path instead.
void TPDFMetafile::DrawArc(const TEMFRecord& R) {
  const uint32_t Type = R.Type();
  const int32_t L = R.I32(8), T = R.I32(12), Rt = R.I32(16), B = R.I32(20);
  const int32_t SX = R.I32(24), SY = R.I32(28), EX = R.I32(32), EY = R.I32(36);
  const double CXl = (double(L) + Rt) / 2, CYl = (double(T) + B) / 2;
  const double CX = MapX(CXl, CYl), CY = MapY(CXl, CYl);
  const double RX = std::fabs(MapWidth(double(Rt) - L)) / 2, RY = std::fabs(MapHeight(double(B) - T)) / 2;
  // The angles below divide by both radii, so a flat box is dropped here. The negated tests reject
  // NaN as well.
  if (!(RX > 0) || !(RY > 0) || !std::isfinite(RX) || !std::isfinite(RY) || !std::isfinite(CX) ||
      !std::isfinite(CY))
    return;
  auto AngleOf = [&](int32_t PX, int32_t PY) {
    // Dividing by the radii turns the ellipse into a unit circle, giving the angle that the cosine
    // and sine formulas expect. With radii 2 and 1, an offset of (2, 1) gives 45 degrees, and the
    // arc point (1.414, 0.707) lies on the same ray.
    return std::atan2((MapY(PX, PY) - CY) / RY, (MapX(PX, PY) - CX) / RX);
  };
  const double A1 = AngleOf(SX, SY), A2 = AngleOf(EX, EY);
  double Sweep = A2 - A1;
  // The difference is brought to the sign of the arc direction: from 170 to -170 degrees is -340,
  // which becomes 20 counterclockwise. Equal angles give a full turn.
  if (FArcDirection == 2) {
    if (Sweep >= 0) Sweep -= 2 * M_PI;
  } else if (Sweep <= 0) {
    Sweep += 2 * M_PI;
  }
  const double X1 = CX + RX * std::cos(A1), Y1 = CY + RY * std::sin(A1);
  if (!FInPath) DiscardPath();
  if (Type == EMR_ARCTO) {
    if (FInPath)
      ContinueFigure();
    else
      StartFigure(FXPos, FYPos);
    FPainter->AddLineToPath(X1, Y1);
  } else if (Type == EMR_PIE) {
    StartFigure(CX, CY);
    FPainter->AddLineToPath(X1, Y1);
  } else {
    StartFigure(X1, Y1);
  }
  AddArcCurves(CX, CY, RX, RY, A1, Sweep);
  const bool Closed = Type == EMR_PIE || Type == EMR_CHORD;
  if (Closed) {
    FPainter->ClosePath();
    FFigureOpen = false;
  }
  // MoveToPagePoint is given page coordinates, unlike SetCurrentPosition, which is passed logical
  // ones in the poly records.
  if (Type == EMR_ARCTO) MoveToPagePoint(CX + RX * std::cos(A1 + Sweep), CY + RY * std::sin(A1 + Sweep));
  if (FInPath) return;
  if (!Closed)
    FPainter->DrawPath(false, FHasPen);
  else if (FHasFill || FHasPen)
    PaintPath();
  else
    DiscardPath();
  FFigureOpen = false;
}

// A line from the current position to the start of the arc of the circle
// about the centre, then the arc, turning counterclockwise (as seen) for a
// positive sweep whatever the arc direction; the position moves to its end.
void TPDFMetafile::DrawAngleArc(const TEMFRecord& R) {
  const int32_t CXl = R.I32(8), CYl = R.I32(12);
  const double Start = R.F32(20), Sweep = R.F32(24);
  if (!std::isfinite(Start) || !std::isfinite(Sweep) || std::fabs(Sweep) > 3600) return;
  const double CX = MapX(CXl, CYl), CY = MapY(CXl, CYl);
  // One radius is mapped along each axis separately, so unequal scales turn the circle into an
  // ellipse.
  const double RX = std::fabs(MapWidth(R.U32(16))), RY = std::fabs(MapHeight(R.U32(16)));
  if (!std::isfinite(RX) || !std::isfinite(RY)) return;
  const double A1 = Start * M_PI / 180;
  // A sweep beyond one turn is cut to a full one, so 450 degrees draws as 360.
  const double Turn = std::clamp(Sweep, -360.0, 360.0) * M_PI / 180;
  if (!FInPath) DiscardPath();
  if (FInPath)
    ContinueFigure();
  else
    StartFigure(FXPos, FYPos);
  FPainter->AddLineToPath(CX + RX * std::cos(A1), CY + RY * std::sin(A1));
  AddArcCurves(CX, CY, RX, RY, A1, Turn);
  MoveToPagePoint(CX + RX * std::cos(A1 + Turn), CY + RY * std::sin(A1 + Turn));
  if (FInPath) return;
  FPainter->DrawPath(false, FHasPen);
  FFigureOpen = false;
}

void TPDFMetafile::DrawPathRecord(const TEMFRecord& R) {
  // A path is built between EMR_BEGINPATH and EMR_ENDPATH and then painted,
  // used as a clip or dropped; painting uses the pen and brush selected at
  // that time and the fill mode.
  switch (R.Type()) {
    case EMR_BEGINPATH:
      DiscardPath();
      FInPath = true;
      break;
    case EMR_ENDPATH:
      // Ending a path clears the flag but leaves the figures in the painter, ready for the fill or
      // stroke record that follows.
      FInPath = false;
      FFigureOpen = false;
      break;
    case EMR_CLOSEFIGURE:
      FPainter->ClosePath();
      FFigureOpen = false;
      break;
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH: {
      // Painting needs both the right record type and a usable pen or brush: stroke-and-fill
      // without a pen only fills.
      const bool Fill = R.Type() != EMR_STROKEPATH && FHasFill;
      const bool Stroke = R.Type() != EMR_FILLPATH && FHasPen;
      if (!Fill && !Stroke)
        DiscardPath();
      else if (FFillMode == 1)
        FPainter->DrawPathEvenOdd(Fill, Stroke);
      else
        FPainter->DrawPath(Fill, Stroke);
      FInPath = false;
      FFigureOpen = false;
      break;
    }
    case EMR_ABORTPATH:
      DiscardPath();
      FInPath = false;
      break;
    default: break;
  }
}

void TPDFMetafile::FillRegion(const TEMFRecord& R) {
  const ByteString Remembered = FPainter->GetFillColor();
  // A zero at offset 24 means there is no region to paint, and the record leaves the page
  // unchanged.
  if (R.U32(24) != 0) {
    SelectObject(R.U32(28));
    const uint32_t Count = R.FitCount(64, int64_t(R.U32(40)), 16);
    DiscardPath();
    for (uint32_t I = 0; I < Count; ++I) {
      // Rectangles are 16 bytes each and start at offset 64, so the second one is at 80.
      const uint64_t At = 64 + 16 * uint64_t(I);
      const int32_t L = R.I32(At), T = R.I32(At + 4), Rt = R.I32(At + 8), B = R.I32(At + 12);
      StartFigure(MapX(L, T), MapY(L, T));
      FPainter->AddLineToPath(MapX(L, B), MapY(L, B));
      FPainter->AddLineToPath(MapX(Rt, B), MapY(Rt, B));
      FPainter->AddLineToPath(MapX(Rt, T), MapY(Rt, T));
      FPainter->ClosePath();
    }
    // All rectangles are gathered into one path and filled together, without a stroke.
    FPainter->DrawPath(true, false);
    FFigureOpen = false;
  }
  FPainter->SetFillColor(Remembered);
}

void TPDFMetafile::SetPixel(const TEMFRecord& R) {
  const ByteString Remembered = FPainter->GetFillColor();
  SetPainterFill(ColorRefToRGB(R.U32(16)));
  // The pixel becomes a square of 3 by 3 logical units with the pixel in its middle: (10, 20) is
  // painted from (9, 19).
  const double X = double(R.I32(8)) - 1, Y = double(R.I32(12)) - 1;
  FPainter->Rectangle(MapX(X, Y), MapY(X, Y), MapWidth(3), MapHeight(3), true, false);
  FPainter->SetFillColor(Remembered);
}

void TPDFMetafile::PlotGradientPoint(double AX, double AY, double AR, double AG, double AB) {
  // Packs the rounded channels with red in the lowest byte. The fill colour set from this is left
  // in place; GradientFill restores the earlier one when the whole record is done.
  const uint32_t C = ColorRefToRGB(uint32_t(std::lround(AR)) & 0xFF) |
                     ((uint32_t(std::lround(AG)) & 0xFF) << 8) | ((uint32_t(std::lround(AB)) & 0xFF) << 16);
  SetPainterFill(C);
  const double X = std::round(AX) - 1, Y = std::round(AY) - 1;
  FPainter->Rectangle(MapX(X, Y), MapY(X, Y), MapWidth(3), MapHeight(3), true, false);
}

void TPDFMetafile::FillTriangleGouraud(const double AV[3][5]) {
  // Vertices x, y, red, green, blue, sorted by y.
  double A[5], B[5], C[5];
  std::copy(AV[0], AV[0] + 5, A);
  std::copy(AV[1], AV[1] + 5, B);
  std::copy(AV[2], AV[2] + 5, C);
  auto Swap = [](double* P, double* Q) {
    if (P[1] > Q[1]) std::swap_ranges(P, P + 5, Q);
  };
  // Three exchanges sort the vertices, colours included: y values 5, 3, 1 become 3, 5, 1, then 1,
  // 5, 3, then 1, 3, 5.
  Swap(A, B);
  Swap(A, C);
  Swap(B, C);
  auto Slope = [](const double* From, const double* To, bool AUndividedWhenFlat, double* Out) {
    const double DY = To[1] - From[1];
    for (int K : {0, 2, 3, 4}) {
      const double D = To[K] - From[K];
      // Gives the change of x and colour per row. A flat edge has no rows to divide by; for AB the
      // whole difference is kept, so the comparison with AC can still tell on which side B lies.
      Out[K] = DY > 0 ? D / DY : (AUndividedWhenFlat ? D : 0);
    }
  };
  double AB[5], AC[5], BC[5];
  Slope(A, B, true, AB);
  Slope(A, C, false, AC);
  Slope(B, C, false, BC);
  double Left[5], Right[5];
  std::copy(A, A + 5, Left);
  std::copy(A, A + 5, Right);
  // Paints one row from Left to Right, blending the colours. A false result means GradientWork
  // refused more work, and the whole triangle is then abandoned.
  auto Span = [&]() -> bool {
    if (!GradientWork()) return false;
    const double DX = Right[0] - Left[0];
    double Step[5] = {0, 0, 0, 0, 0};
    // A row without width keeps zero steps, which avoids a division by zero.
    if (DX > 0)
      for (int K : {2, 3, 4}) Step[K] = (Right[K] - Left[K]) / DX;
    double P[5];
    std::copy(Left, Left + 5, P);
    // The rounded x is tested because that is where the point is plotted: from 2.4 to 5 the row
    // gets points at 2, 3 and 4.
    while (std::round(P[0]) < Right[0]) {
      if (!GradientWork()) return false;
      PlotGradientPoint(P[0], P[1], P[2], P[3], P[4]);
      for (int K : {2, 3, 4}) P[K] += Step[K];
      P[0] += 1;
    }
    return true;
  };
  auto Move = [](double* P, const double* S) {
    for (int K : {0, 2, 3, 4}) P[K] += S[K];
    P[1] += 1;
  };
  // A larger AB slope puts B on the right, so the left side follows AC all the way down while the
  // right side changes from AB to BC at B. The other branch mirrors this.
  if (AB[0] > AC[0]) {
    while (Left[1] <= B[1]) {
      if (!Span()) return;
      Move(Left, AC);
      Move(Right, AB);
    }
    // Restarting from B itself drops the rounding error gathered along AB and any step past B.
    std::copy(B, B + 5, Right);
    while (Left[1] < C[1]) {
      if (!Span()) return;
      Move(Left, AC);
      Move(Right, BC);
    }
  } else {
    while (Left[1] <= B[1]) {
      if (!Span()) return;
      Move(Left, AB);
      Move(Right, AC);
    }
    // This replaces Left's y too, and Left's y is both the row that Span plots and the value the
    // loop tests.
    std::copy(B, B + 5, Left);
    while (std::round(Left[1]) <= C[1]) {
      if (!Span()) return;
      Move(Left, BC);
      Move(Right, AC);
    }
  }
}

void TPDFMetafile::GradientFill(const TEMFRecord& R) {
  const ByteString LineColor = FPainter->GetLineColor();
  const ByteString FillColor = FPainter->GetFillColor();
  const uint32_t Vertices = R.FitCount(36, int64_t(R.U32(24)), 16);
  // The mesh table follows the recorded number of vertices at 16 bytes each, so the offset uses
  // that number rather than the one from FitCount.
  const uint64_t MeshAt = 36 + 16 * uint64_t(R.U32(24));
  const uint32_t Mode = R.U32(32);
  auto VX = [&](uint32_t I) { return R.I32(36 + 16 * uint64_t(I)); };
  auto VY = [&](uint32_t I) { return R.I32(40 + 16 * uint64_t(I)); };
  // Colour channels are 16 bits wide and the high byte is kept: 0xFF00 gives 255.
  auto VC = [&](uint32_t I, int K) { return double(R.U16(44 + 16 * uint64_t(I) + 2 * K) >> 8); };
  if (Mode == 0 || Mode == 1) {
    const uint32_t Meshes = R.FitCount(MeshAt, int64_t(R.U32(28)), 8);
    for (uint32_t M = 0; M < Meshes; ++M) {
      const uint32_t U = R.U32(MeshAt + 8 * uint64_t(M)), L = R.U32(MeshAt + 8 * uint64_t(M) + 4);
      // An index outside the vertices skips this one mesh entry; the others are still drawn.
      if (U >= Vertices || L >= Vertices) continue;
      if (!GradientWork()) break;
      // Corners of equal colour need no blending, so a single rectangle replaces the row of lines.
      if (VC(U, 0) == VC(L, 0) && VC(U, 1) == VC(L, 1) && VC(U, 2) == VC(L, 2)) {
        FPainter->SetFillColor(VC(U, 0) / 256, VC(U, 1) / 256, VC(U, 2) / 256);
        FPainter->Rectangle(MapX(VX(U), VY(U)), MapY(VX(U), VY(U)), MapWidth(double(VX(L)) - VX(U)),
                            MapHeight(double(VY(L)) - VY(U)), true, false);
        continue;
      }
      const bool Horizontal = Mode == 0;
      const int64_t From = Horizontal ? VX(U) : VY(U), To = Horizontal ? VX(L) : VY(L);
      const int64_t N = std::llabs(To - From);
      if (N == 0) continue;
      double Col[3] = {VC(U, 0), VC(U, 1), VC(U, 2)};
      double Step[3];
      // The colour changes evenly per line: a channel going from 0 to 200 over 100 units grows by
      // 2 each time.
      for (int K = 0; K < 3; ++K) Step[K] = (VC(L, K) - VC(U, K)) / double(N);
      FPainter->SetLineWidth(std::fabs(MapHeight(2)));
      const int64_t Dir = To > From ? 1 : -1;
      // The end coordinate is left out: from 0 to 4, lines are drawn at 0, 1, 2 and 3. Dir lets
      // the same loop run backwards when the second corner comes first.
      for (int64_t V = From; V != To; V += Dir) {
        if (!GradientWork()) break;
        FPainter->SetLineColor(Col[0] / 256, Col[1] / 256, Col[2] / 256);
        if (Horizontal)
          FPainter->DrawLine(MapX(V, VY(U)), MapY(V, VY(U)), MapX(V, VY(L)), MapY(V, VY(L)));
        else
          FPainter->DrawLine(MapX(VX(U), V), MapY(VX(U), V), MapX(VX(L), V), MapY(VX(L), V));
        for (int K = 0; K < 3; ++K) Col[K] += Step[K];
      }
    }
  } else if (Mode == 2) {
    const uint32_t Meshes = R.FitCount(MeshAt, int64_t(R.U32(28)), 12);
    for (uint32_t M = 0; M < Meshes; ++M) {
      double V[3][5];
      bool OK = true;
      for (int K = 0; K < 3; ++K) {
        // A triangle is three 4-byte vertex indices. One bad index drops that triangle before its
        // vertices are read.
        const uint32_t I = R.U32(MeshAt + 12 * uint64_t(M) + 4 * K);
        if (I >= Vertices) {
          OK = false;
          break;
        }
        V[K][0] = VX(I);
        V[K][1] = VY(I);
        for (int C = 0; C < 3; ++C) V[K][2 + C] = VC(I, C);
      }
      if (!OK) continue;
      // Once the work limit is reached, the remaining triangles are not started.
      if (FGradientWork >= kMaxGradientWork) break;
      FillTriangleGouraud(V);
    }
  }
  // Leaving the loops early still leads here, so a gradient cut short also gives back the line and
  // fill colours.
  FPainter->SetLineColor(LineColor);
  FPainter->SetFillColor(FillColor);
}

}  // namespace zembra
