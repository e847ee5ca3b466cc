// Content-stream painter: path construction, path painting and clipping, and
// the fixed shapes (line, rectangles, circle, ellipse, arcs).
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180;

// Distance of a Bezier control point from the end of a quarter circle, as a
// part of the radius: 4/3 x (sqrt 2 - 1), about 0.5523.
double QuarterCircleK() { return 4.0 * (std::sqrt(2.0) - 1.0) / 3.0; }

// The numbers in the painter's format, each followed by one blank.
ByteString Numbers(int32_t APrecision, std::initializer_list<double> AValues) {
  ByteString LResult;
  for (double LValue : AValues) {
    LResult += FloatToDecimalStr(APrecision, LValue);
    LResult += ' ';
  }
  return LResult;
}

const char* PaintOperator(bool AFill, bool AOutline, bool AEvenOdd) {
  if (AFill && AOutline) return AEvenOdd ? "B*" : "B";
  if (AFill) return AEvenOdd ? "f*" : "f";
  if (AOutline) return "S";
  return "n";
}

// The point of the ellipse with half axes ARX, ARY about (ACX, ACY) at the
// parametric angle APhi (degrees, clockwise from the upward vertical).
double ArcX(double ACX, double ARX, double APhi) { return ACX + ARX * std::sin(APhi * kDegToRad); }
double ArcY(double ACY, double ARY, double APhi) { return ACY + ARY * std::cos(APhi * kDegToRad); }

// The parametric angle of the ellipse point that lies in the direction
// AAngle from the centre, kept in the same turn as AAngle (it differs from
// AAngle by less than 90 degrees), so that sweeps keep their length.
double ParametricAngle(double AAngle, double ARX, double ARY) {
  const double LRX = std::fabs(ARX);
  const double LRY = std::fabs(ARY);
  // A circle needs no mapping; a flat ellipse has no point in most
  // directions, so its angles are taken as they are.
  if (LRX == LRY || LRX == 0 || LRY == 0 || !std::isfinite(AAngle)) return AAngle;
  const double LRad = AAngle * kDegToRad;
  const double LPhi = std::atan2(std::sin(LRad) * LRY, std::cos(LRad) * LRX) / kDegToRad;
  return AAngle + std::remainder(LPhi - AAngle, 360.0);
}

// Appends the arc of the ellipse with half axes ARX, ARY about (ACX, ACY)
// from the parametric angle AStart over ASweep degrees (negative: backwards)
// as Bezier pieces of at most 90 degrees; at least one piece, so a sweep of 0
// gives one degenerate curve ending where it starts.
void AddArcPieces(TPDFPainter& APainter, double ACX, double ACY, double ARX, double ARY, double AStart,
                  double ASweep) {
  if (!std::isfinite(ASweep)) ASweep = 0;
  // More turns than two draw nothing new; whole double turns are dropped,
  // which keeps the end point and the even-odd parity and bounds the work.
  if (std::fabs(ASweep) > 720) ASweep = std::copysign(720 + std::fmod(std::fabs(ASweep) - 720, 720.0), ASweep);
  double LAngle = AStart;
  double LRemaining = ASweep;
  do {
    const double LPiece = LRemaining > 90 ? 90 : (LRemaining < -90 ? -90 : LRemaining);
    const double LA1 = LAngle * kDegToRad;
    const double LA4 = (LAngle + LPiece) * kDegToRad;
    const double LS1 = std::sin(LA1), LC1 = std::cos(LA1);
    const double LS4 = std::sin(LA4), LC4 = std::cos(LA4);
    // The control distance of a circular piece of sweep g, as a part of the
    // radius and signed along the direction of travel: -4/3 tan(g/4). It is
    // what 4 (sqrt(2 q1 q2) - q2) / (3 (x1 y4 - y1 x4)) gives for the end
    // points (x1, y1), (x4, y4) with q1 = x1 x1 + y1 y1, q2 = q1 + x1 x4 +
    // y1 y4, and stays defined for a sweep of 0 and for backward sweeps.
    const double LK = -4.0 / 3.0 * std::tan(LPiece * kDegToRad / 4);
    APainter.AddCurveToPath(ACX + ARX * (LS1 - LK * LC1), ACY + ARY * (LC1 + LK * LS1),
                            ACX + ARX * (LS4 + LK * LC4), ACY + ARY * (LC4 - LK * LS4), ACX + ARX * LS4,
                            ACY + ARY * LC4);
    LRemaining -= LPiece;
    LAngle += LPiece;
  } while (LRemaining != 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Path construction

void TPDFPainter::StartPath(double AStartX, double AStartY) {
  LastX = AStartX;
  LastY = AStartY;
  Path.Clear();
  RipePath = true;
  Path.Add(Numbers(PDFPrecNum, {AStartX, AStartY}) + "m");
}

void TPDFPainter::MovePath(double AStartX, double AStartY) {
  LastX = AStartX;
  LastY = AStartY;
  RipePath = true;
  Path.Add(Numbers(PDFPrecNum, {AStartX, AStartY}) + "m");
}

void TPDFPainter::AddLineToPath(double AEndX, double AEndY) {
  Path.Add(Numbers(PDFPrecNum, {AEndX, AEndY}) + "l");
  LastX = AEndX;
  LastY = AEndY;
}

void TPDFPainter::AddCurveToPath(double ACtAX, double ACtAY, double ACtBX, double ACtBY, double AEndX,
                                 double AEndY) {
  Path.Add(Numbers(PDFPrecNum, {ACtAX, ACtAY, ACtBX, ACtBY, AEndX, AEndY}) + "c");
  LastX = AEndX;
  LastY = AEndY;
}

void TPDFPainter::ClosePath() {
  if (RipePath) Path.Add("h");
}

void TPDFPainter::AddArcToPath(double ACenterX, double ACenterY, double ATotalAngle) {
  const double LDX = LastX - ACenterX;
  const double LDY = LastY - ACenterY;
  const double LRadius = std::hypot(LDX, LDY);
  // On the centre the start angle is undefined; an endless sweep has no end.
  if (!(LRadius > 0) || !std::isfinite(LRadius) || !std::isfinite(ATotalAngle) || !std::isfinite(ACenterX) ||
      !std::isfinite(ACenterY))
    return;
  double LStart = std::asin(std::clamp(LDX / LRadius, -1.0, 1.0)) / kDegToRad;
  if (LDY < 0) LStart = 180 - LStart;
  AddArcPieces(*this, ACenterX, ACenterY, LRadius, LRadius, LStart, ATotalAngle);
}

void TPDFPainter::AbortPath() {
  if (RipePath) Path.Add("n");
}

// ---------------------------------------------------------------------------
// Path painting and clipping

void TPDFPainter::DrawPath(bool AFill, bool AOutline) {
  // With no open path nothing is written, and the pending state stays
  // pending for the next drawing that does write.
  if (!RipePath) return;
  WritePathState();
  for (int32_t i = 0; i < Path.Count(); ++i) AppendToSource(Path[i], 10);
  AppendToSource(PaintOperator(AFill, AOutline, false), 10);
  Path.Clear();
  DoChange();
  RipePath = false;
}

void TPDFPainter::DrawPathEvenOdd(bool AFill, bool AOutline) {
  if (!RipePath) return;
  WritePathState();
  for (int32_t i = 0; i < Path.Count(); ++i) AppendToSource(Path[i], 10);
  AppendToSource(PaintOperator(AFill, AOutline, true), 10);
  Path.Clear();
  DoChange();
  RipePath = false;
}

void TPDFPainter::SetClippingPath() {
  if (!RipePath) return;
  for (int32_t i = 0; i < Path.Count(); ++i) AppendToSource(Path[i], 10);
  AppendToSource("W n", 10);
  Path.Clear();
  DoChange();
  RipePath = false;
}

void TPDFPainter::SetClippingPathEvenOdd() {
  if (!RipePath) return;
  for (int32_t i = 0; i < Path.Count(); ++i) AppendToSource(Path[i], 10);
  AppendToSource("W* n", 10);
  Path.Clear();
  DoChange();
  RipePath = false;
}

// ---------------------------------------------------------------------------
// Shapes

void TPDFPainter::DrawLine(double AStartX, double AStartY, double AEndX, double AEndY) {
  WriteLineState();
  AppendToSource(Numbers(PDFPrecNum, {AStartX, AStartY}) + "m " + Numbers(PDFPrecNum, {AEndX, AEndY}) + "l S",
                 10);
  DoChange();
}

void TPDFPainter::Rectangle(double ALeft, double ATop, double AWidth, double AHeight, bool AFill, bool AOutline) {
  WritePathState();
  AppendToSource(Numbers(PDFPrecNum, {ALeft, ATop - AHeight, AWidth, AHeight}) + "re", 10);
  AppendToSource(PaintOperator(AFill, AOutline, false), 10);
  DoChange();
}

void TPDFPainter::RoundedRectangle(double ALeft, double ATop, double AWidth, double AHeight, double ARadius,
                                   bool AFill, bool AOutline) {
  // The same outline as RoundedRect with two equal radii, but not limited
  // to the sides.
  const double L = ALeft, T = ATop, W = AWidth, B = ATop - AHeight, R = ARadius;
  const double K = R * QuarterCircleK();
  AppendToSource(LineColorLine, 10);
  AppendToSource(FillColorLine, 10);
  AppendToSource(LineWidthLine, 10);
  WritePendingLine(LineDashLine, LineDashChanged);
  const int32_t P = PDFPrecNum;
  AppendToSource(Numbers(P, {L, B + R}) + "m", 10);
  AppendToSource(Numbers(P, {L, B + R - K, L + R - K, B, L + R, B}) + "c", 10);
  AppendToSource(Numbers(P, {L + W - R, B}) + "l", 10);
  AppendToSource(Numbers(P, {L + W - R + K, B, L + W, B + R - K, L + W, B + R}) + "c", 10);
  AppendToSource(Numbers(P, {L + W, T - R}) + "l", 10);
  AppendToSource(Numbers(P, {L + W, T - R + K, L + W - R + K, T, L + W - R, T}) + "c", 10);
  AppendToSource(Numbers(P, {L + R, T}) + "l", 10);
  AppendToSource(Numbers(P, {L + R - K, T, L, T - R + K, L, T - R}) + "c", 10);
  AppendToSource(Numbers(P, {L, B + R}) + "l", 10);
  AppendToSource(PaintOperator(AFill, AOutline, false), 10);
  DoChange();
  FontColorChanged = true;
}

void TPDFPainter::RoundedRect(double ALeft, double ATop, double AWidth, double AHeight, double ARadius1,
                              double ARadius2, bool AFill, bool AOutline) {
  const double LRX = ARadius1 > AWidth / 2 ? AWidth / 2 : ARadius1;
  const double LRY = ARadius2 > AHeight / 2 ? AHeight / 2 : ARadius2;
  const double L = ALeft, T = ATop, B = ATop - AHeight, R = ALeft + AWidth;
  const double KX = LRX * QuarterCircleK();
  const double KY = LRY * QuarterCircleK();
  // Colours and width are written whether or not they changed; the dash only
  // when it did.
  AppendToSource(LineColorLine, 10);
  AppendToSource(FillColorLine, 10);
  AppendToSource(LineWidthLine, 10);
  WritePendingLine(LineDashLine, LineDashChanged);
  const int32_t P = PDFPrecNum;
  AppendToSource(Numbers(P, {L, B + LRY}) + "m", 10);
  AppendToSource(Numbers(P, {L, B + LRY - KY, L + LRX - KX, B, L + LRX, B}) + "c", 10);
  AppendToSource(Numbers(P, {R - LRX, B}) + "l", 10);
  AppendToSource(Numbers(P, {R - LRX + KX, B, R, B + LRY - KY, R, B + LRY}) + "c", 10);
  AppendToSource(Numbers(P, {R, T - LRY}) + "l", 10);
  AppendToSource(Numbers(P, {R, T - LRY + KY, R - LRX + KX, T, R - LRX, T}) + "c", 10);
  AppendToSource(Numbers(P, {L + LRX, T}) + "l", 10);
  AppendToSource(Numbers(P, {L + LRX - KX, T, L, T - LRY + KY, L, T - LRY}) + "c", 10);
  AppendToSource(Numbers(P, {L, B + LRY}) + "l", 10);
  AppendToSource(PaintOperator(AFill, AOutline, false), 10);
  DoChange();
  FontColorChanged = true;
}

void TPDFPainter::Circle(double AXPos, double AYPos, double ARadius, bool AFill, bool AOutline) {
  if (AOutline) WriteLineState();
  if (AFill) {
    WritePendingLine(FillColorLine, FillColorChanged);
    FontColorChanged = true;
  }
  const double X = AXPos, Y = AYPos, R = ARadius, K = ARadius * QuarterCircleK();
  const int32_t P = PDFPrecNum;
  AppendToSource(Numbers(P, {X - R, Y}) + "m", 10);
  AppendToSource(Numbers(P, {X - R, Y - K, X - K, Y - R, X, Y - R}) + "c", 10);
  AppendToSource(Numbers(P, {X + K, Y - R, X + R, Y - K, X + R, Y}) + "c", 10);
  AppendToSource(Numbers(P, {X + R, Y + K, X + K, Y + R, X, Y + R}) + "c", 10);
  AppendToSource(Numbers(P, {X - K, Y + R, X - R, Y + K, X - R, Y}) + "c", 10);
  AppendToSource(PaintOperator(AFill, AOutline, false), 10);
  DoChange();
}

void TPDFPainter::Ellipse(double AXPos, double AYPos, double AWidth, double AHeight, bool AFill, bool AOutline) {
  WritePathState();
  const double X = AXPos, Y = AYPos, RX = AWidth / 2, RY = AHeight / 2;
  const double KX = RX * QuarterCircleK(), KY = RY * QuarterCircleK();
  const int32_t P = PDFPrecNum;
  AppendToSource(Numbers(P, {X - RX, Y}) + "m", 10);
  AppendToSource(Numbers(P, {X - RX, Y - KY, X - KX, Y - RY, X, Y - RY}) + "c", 10);
  AppendToSource(Numbers(P, {X + KX, Y - RY, X + RX, Y - KY, X + RX, Y}) + "c", 10);
  AppendToSource(Numbers(P, {X + RX, Y + KY, X + KX, Y + RY, X, Y + RY}) + "c", 10);
  AppendToSource(Numbers(P, {X - KX, Y + RY, X - RX, Y + KY, X - RX, Y}) + "c", 10);
  AppendToSource(PaintOperator(AFill, AOutline, false), 10);
  DoChange();
}

void TPDFPainter::Arc(double AXPos, double AYPos, double ARadius, double AStartAngle, double AEndAngle, bool APie,
                      bool AFill, bool AOutline, bool AClose) {
  EllipticArc(AXPos, AYPos, 2 * ARadius, 2 * ARadius, AStartAngle, AEndAngle, APie, AFill, AOutline, AClose);
}

void TPDFPainter::EllipticArc(double AXPos, double AYPos, double AWidth, double AHeight, double AStartAngle,
                              double AEndAngle, bool APie, bool AFill, bool AOutline, bool AClose) {
  const double LRX = AWidth / 2;
  const double LRY = AHeight / 2;
  const double LStart = ParametricAngle(AStartAngle, LRX, LRY);
  const double LEnd = ParametricAngle(AEndAngle, LRX, LRY);
  const double LStartX = ArcX(AXPos, LRX, LStart);
  const double LStartY = ArcY(AYPos, LRY, LStart);
  if (APie) {
    StartPath(AXPos, AYPos);
    AddLineToPath(LStartX, LStartY);
  } else {
    StartPath(LStartX, LStartY);
  }
  AddArcPieces(*this, AXPos, AYPos, LRX, LRY, LStart, LEnd - LStart);
  if (APie || AClose) ClosePath();
  DrawPath(AFill, AOutline);
  FontColorChanged = true;
}

}  // namespace zembra
