// Content-stream painter: drawing through a transformation matrix: captured
// pages and PostScript forms, turned images and rectangles, and a bare turn
// of the coordinate system.
#include <cmath>
#include <initializer_list>

#include "pdf/content/PDFCapturedPage.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"

namespace zembra {

namespace {

bool AllFinite(std::initializer_list<double> AValues) {
  for (const double V : AValues)
    if (!std::isfinite(V)) return false;
  return true;
}

// A placement scale: finite and not 0 (a form or image scaled to nothing
// would make a matrix that cannot be inverted).
bool UsableScale(double AValue) { return std::isfinite(AValue) && AValue != 0; }

const char* PaintOperator(bool AFill, bool AOutline) {
  if (AFill && AOutline) return "B";
  if (AFill) return "f";
  if (AOutline) return "S";
  return "n";
}

}  // namespace

void TPDFPainter::DrawXObject(const TPDFCapturedPage& ACP, double ALeft, double ATop, double AWidth,
                              double AHeight) {
  if (ACP.XObjectName.empty() || !UsableScale(ACP.OriginalWidth) || !UsableScale(ACP.OriginalHeight)) return;
  const double SX = AWidth / ACP.OriginalWidth;
  const double SY = AHeight / ACP.OriginalHeight;
  const double DX = ALeft - SX * ACP.XOffset;
  const double DY = ATop - AHeight - SY * ACP.YOffset;
  if (!UsableScale(SX) || !UsableScale(SY) || !AllFinite({DX, DY})) return;
  AppendToSource("q", 10);
  // Ten times the scale, then a tenth: one more significant digit of the
  // scale survives the written precision.
  AppendToSource(NumberText(10 * SX) + "0 0 " + NumberText(10 * SY) + NumberText(DX) + NumberText(DY) + "cm", 10);
  AppendToSource("0.1 0 0 0.1 0 0 cm", 10);
  AppendToSource("/" + ACP.XObjectName + " Do", 10);
  AppendToSource("Q", 10);
  DoChange();
}

void TPDFPainter::DrawXObjectAngle(std::string_view AXObjectRef, double ALeft, double ABottom, double AWidth,
                                   double AHeight, double AOriginalWidth, double AOriginalHeight, double AAngle) {
  if (AXObjectRef.empty() || !UsableScale(AOriginalWidth) || !UsableScale(AOriginalHeight)) return;
  const double SX = AWidth * 10 / AOriginalWidth;
  const double SY = AHeight * 10 / AOriginalHeight;
  if (!UsableScale(SX) || !UsableScale(SY) || !AllFinite({ALeft, ABottom, AAngle})) return;
  AppendToSource("q", 10);
  AppendToSource(TurnText(AAngle) + NumberText(ALeft) + NumberText(ABottom) + "cm", 10);
  AppendToSource(NumberText(SX) + "0 0 " + NumberText(SY) + "0 0 cm", 10);
  AppendToSource("0.1 0 0 0.1 0 0 cm", 10);
  AppendToSource("/" + ByteString(AXObjectRef) + " Do", 10);
  AppendToSource("Q", 10);
  DoChange();
}

void TPDFPainter::DrawPSXObject(std::string_view APSName) {
  if (APSName.empty()) return;
  AppendToSource("/" + ByteString(APSName) + " Do", 10);
  DoChange();
}

void TPDFPainter::DrawRotatedImage(TPDFImage* AImage, double ALeft, double ABottom, double AWidth, double AHeight,
                                   double AAngle) {
  if (!AImage || !UsableScale(AWidth) || !UsableScale(AHeight) || !AllFinite({ALeft, ABottom, AAngle})) return;
  AppendToSource("q", 10);
  if (AImage->GetMaskType() == mtStencilMask) WriteStencilFillColor();
  AppendToSource(TurnText(AAngle) + NumberText(ALeft) + NumberText(ABottom) + "cm", 10);
  AppendToSource(NumberText(AWidth) + "0 0 " + NumberText(AHeight) + "0 0 cm", 10);
  AppendToSource("/" + AImage->GetName() + " Do", 10);
  AppendToSource("Q", 10);
  DoChange();
}

void TPDFPainter::Rotate(double AXOffset, double AYOffset, double AAngle) {
  // The caller wraps the turn in q ... Q; a turn that cannot be written
  // leaves the coordinates as they are.
  if (!AllFinite({AXOffset, AYOffset, AAngle})) return;
  AppendToSource(TurnText(AAngle) + " " + NumberText(AXOffset) + NumberText(AYOffset), 10);
  AppendToSource("cm", 10);
}

void TPDFPainter::RotatedRectangle(double ALeft, double ABottom, double AWidth, double AHeight, double AAngle,
                                   bool AFill, bool AOutline) {
  if (!AllFinite({ALeft, ABottom, AWidth, AHeight, AAngle})) return;
  WritePathState();
  const double T = AAngle * 3.14159265358979323846 / 180;
  const double C = std::cos(T), S = std::sin(T);
  AppendToSource(NumberText(ALeft) + NumberText(ABottom) + "m", 10);
  AppendToSource(NumberText(ALeft - S * AHeight) + NumberText(ABottom + C * AHeight) + "l", 10);
  AppendToSource(NumberText(ALeft - S * AHeight + C * AWidth) + NumberText(ABottom + C * AHeight + S * AWidth) + "l",
                 10);
  AppendToSource(NumberText(ALeft + C * AWidth) + NumberText(ABottom + S * AWidth) + "l", 10);
  AppendToSource("h", 10);
  AppendToSource(PaintOperator(AFill, AOutline), 10);
  DoChange();
}

}  // namespace zembra
