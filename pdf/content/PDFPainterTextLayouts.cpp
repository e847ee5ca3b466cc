// Content-stream painter: text set other than on one straight line at the
// font's advances: characters at explicit advances (optionally turned), a
// block of lines turned about its start, byte text along a circle, and lines
// laid out by the caller (as text or as glyph outlines).
#include <cmath>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFGlyphOutline.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Writes text that is not one plain line: bytes at given advances, turned blocks, text round a
// circle, and placed pieces as text or glyph outlines. The first three follow the painter's
// alignment and state and cancel a turn of the axes with an inverse cm. Placed pieces carry their
// own position and direction, write the colours they need and sit between q and Q, so their
// settings end with them. Spaced and placed text leave their end point in FLastX and FLastY.
constexpr double kPi = 3.14159265358979323846;

// Holds the precision at 8 for a scope, so that a rounded matrix and its inverse cancel closely,
// and restores it on exceptions too.
class TPrecision8 {
 public:
  explicit TPrecision8(int32_t& APrecision) : FPrecision(APrecision), FSaved(APrecision) { APrecision = 8; }
  ~TPrecision8() { FPrecision = FSaved; }
  TPrecision8(const TPrecision8&) = delete;
  TPrecision8& operator=(const TPrecision8&) = delete;

 private:
  int32_t& FPrecision;
  int32_t FSaved;
};

// "(" + AText + ")": the delimiters and the backslash escaped, every byte
// outside printable ASCII as a three-digit octal escape.
ByteString OctalLiteral(std::string_view AText) {
  ByteString LResult = "(";
  // Bytes are taken as unsigned, or those above 127 would count as negative and shift wrongly.
  // Byte 233 splits into 3, 5 and 1 and is written \351; with three digits a digit that follows is
  // not drawn into the escape.
  for (const unsigned char C : AText) {
    if (C == '(' || C == ')' || C == '\\') {
      LResult += '\\';
      LResult += static_cast<char>(C);
    } else if (C < 32 || C >= 127) {
      LResult += '\\';
      LResult += static_cast<char>('0' + (C >> 6));
      LResult += static_cast<char>('0' + ((C >> 3) & 7));
      LResult += static_cast<char>('0' + (C & 7));
    } else {
      LResult += static_cast<char>(C);
    }
  }
  return LResult + ")";
}

}  // namespace

// Each byte of AText is one character with its own entry in ASpacing; an empty list means the
// font's own advances. AAngle is in tenths of a degree.
void TPDFPainter::DrawSpacedText(double AXPos, double AYPos, double AAngle, const ByteString& AText,
                                 const std::vector<double>& ASpacing) {
  if (FSelFont == nullptr) return;
  // A spacing list must hold a value for every character; the values and
  // the position must be numbers that can be written.
  if (!ASpacing.empty() && ASpacing.size() < AText.size()) return;
  if (!std::isfinite(AXPos) || !std::isfinite(AYPos) || !std::isfinite(AAngle)) return;
  // 1
  double W = 0;
  if (ASpacing.empty()) {
    W = TextWidth(AText) - FTextScaling / 100 * FTextCharSpacing;
  } else {
    for (size_t I = 0; I < AText.size(); ++I) {
      // Checked while summing, before anything is written, so a bad value leaves the content
      // unchanged.
      if (!std::isfinite(ASpacing[I])) return;
      W += ASpacing[I];
    }
  }
  // 2
  double X = AXPos;
  if (FTextAlign == paCenter)
    X -= W / 2;
  else if (FTextAlign == paRight)
    X -= W;
  const double Y = AYPos;
  // 3
  if (FTextHighlight != hsNone) DrawHighlightBoxes({{X, Y, W}});
  // 4-6
  WriteTextState();
  BeginTextObject();
  // 7
  const bool LTurned = AAngle != 0;
  if (!LTurned) {
    AppendToSource("1 0 0 1 " + NumberText(X) + NumberText(Y) + "Tm", 10);
  } else {
    AppendToSource("1 0 0 1 " + NumberText(X) + NumberText(Y) + "cm", 10);
    AppendToSource(TurnText(AAngle / 10) + " 0 0 cm", 10);
  }
  // 8
  if (ASpacing.size() >= 2 && !AText.empty()) {
    for (size_t I = 0; I < AText.size(); ++I) {
      // Td moves from the start of the previous string, not from its end, so the entry before is
      // the whole advance. Spacing 5, 7, 6 for abc places the characters at 0, 5 and 12; the last
      // 6 only counts in the width of 18.
      const double D = I == 0 ? 0 : ASpacing[I - 1];
      AppendToSource(NumberText(D) + NumberText(0) + "Td", 10);
      AppendLiteralString(AText.substr(I, 1), "Tj");
    }
  } else {
    AppendLiteralString(AText, "Tj");
  }
  // 9
  AppendToSource("ET", 10);
  FLastX = X + W;
  FLastY = Y;
  FontChanged = false;
  FontColorChanged = false;
  FontScalingChanged = false;
  FontRiseChanged = false;
  FontSpacingChanged = false;
  // 10: a fixed line width of 1.
  if (FTextUnderline != usNone) DrawUnderlines({{X, Y, W}}, 1);
  // 11
  if (LTurned) {
    AppendToSource(TurnText(-AAngle / 10) + " 0 0 cm", 10);
    AppendToSource("1 0 0 1 " + NumberText(-X) + NumberText(-Y) + "cm", 10);
  }
  DoChange();
}

// Turns the axes about the start point and draws the block at the origin. The undo writes the
// opposite turn first and the offset second, as the opening matrix turns and then moves; it also
// runs when drawing throws.
void TPDFPainter::DrawRotatedMultiLineWideText(double AXPos, double AYPos, double AAngle, const WideString& ADelimiter,
                                               const WideString& AText) {
  if (!std::isfinite(AXPos) || !std::isfinite(AYPos) || !std::isfinite(AAngle)) return;
  {
    TPrecision8 LPrecision(PDFPrecNum);
    const auto LUndo = [&] {
      AppendToSource(TurnText(-AAngle) + " 0 0 cm", 10);
      AppendToSource("1 0 0 1 " + NumberText(-AXPos) + NumberText(-AYPos) + "cm", 10);
    };
    AppendToSource(TurnText(AAngle) + " " + NumberText(AXPos) + NumberText(AYPos) + "cm", 10);
    try {
      DrawMultiLineWideText(0, 0, ADelimiter, AText, 0);
    } catch (...) {
      LUndo();
      throw;
    }
    LUndo();
  }
  DoChange();
}

void TPDFPainter::DrawTextArc(double AXPos, double AYPos, double ARadius, double AAngle, const ByteString& AText,
                              int32_t AOptions) {
  if (AText.empty() || FSelFont == nullptr) return;
  const double U = 2 * kPi * ARadius;
  // A circle of no size (or one that cannot be written) has no room.
  if (!std::isfinite(U) || U == 0 || !std::isfinite(AAngle) || !std::isfinite(AXPos) || !std::isfinite(AYPos))
    return;
  const double C = AOptions == 1 ? -1 : 1;
  const double A = TextWidth(AText) * 360 / U * C;
  if (FTextAlign == paRight)
    AAngle -= A;
  else if (FTextAlign == paCenter)
    AAngle -= A / 2;
  // A CJK character is two bytes and must stay whole; the loop condition drops an odd byte at the
  // end.
  const size_t LStep = FSelFont->FFontType == ftCJK ? 2 : 1;
  for (size_t I = 0; I + LStep <= AText.size(); I += LStep) {
    const ByteString LOne = AText.substr(I, LStep);
    const double D = TextWidth(LOne);
    const double E = D * 360 / U * C;
    // AAngle counts clockwise from the top, F counter-clockwise from the right. With AOptions 1,
    // radius 100, width 10 and AAngle 180, E is -5.73 and F -87.14, so the character sits just
    // right of the bottom, turned by 2.86, and the next follows to its right.
    const double F = (90 - AAngle - E / 2) * kPi / 180;
    const double LCenterX = AXPos + ARadius * std::cos(F);
    const double LCenterY = AYPos + ARadius * std::sin(F);
    double L = F + kPi / 2;
    if (AOptions == 1) L += kPi;
    const double LStartX = LCenterX + D / 2 * std::cos(L);
    const double LStartY = LCenterY + D / 2 * std::sin(L);
    double LTurn = -AAngle - E / 2;
    if (AOptions == 1) LTurn += 180;
    DrawRotatedText(LStartX, LStartY, LTurn, LOne);
    AAngle += E;
  }
}

// ---------------------------------------------------------------------------
// Placed text

void TPDFPainter::DrawPlacedText(const TPDFPlacedText& AText, int32_t AMode) {
  if (FSelFont == nullptr) return;
  const double LSize = FTextSize;
  const double C = AText.Cos, S = AText.Sin, X = AText.X, Y = AText.Y;
  const ByteString LTurn = NumberText(C) + NumberText(S) + NumberText(-S) + NumberText(C);
  ByteString LOut;
  if (FTextHighlight == hsSquare) {
    // The box in the highlight colour, drawn on the turned baseline, then
    // the axes turned back.
    const double LAscent = TextAscent(), LDescent = TextDescent();
    LOut += HighlightColorLine + "\n";
    LOut += LTurn + NumberText(X) + NumberText(Y) + "cm\n";
    LOut += "0 " + NumberText(-std::fabs(LDescent)) + NumberText(AText.Width) +
            NumberText(std::fabs(LAscent) + std::fabs(LDescent)) + "re\nf\n";
    // The inverse of the matrix above. Tm works on top of the axes in force, so without it the
    // text would be turned and moved twice. For a quarter turn at (10, 20) the offsets are -20 and
    // 10.
    LOut += NumberText(C) + NumberText(-S) + NumberText(S) + NumberText(C) + NumberText(-(X * C + Y * S)) +
            NumberText(X * S - Y * C) + "cm\n";
  }
  LOut += "BT\n/" + FSelFont->FName + " " + NumberText(LSize) + "Tf\n";
  LOut += FontColorLine + "\n";
  // Mode 0 only fills; other modes can stroke the outlines, so line colour and width are written
  // for them.
  if (AMode != 0) LOut += LineColorLine + "\n" + NumberText(LineWidth) + "w\n";
  LOut += IntToStrA(AMode) + " Tr\n";
  LOut += LTurn + NumberText(X) + NumberText(Y) + "Tm\n";
  const ByteString& LCodes = AText.Codes;
  // One adjustment per code selects the TJ array; any other count shows the codes in one string.
  // The last adjustment is not written, having no code after it. TJ subtracts thousandths of the
  // text size, so 500 at size 12 moves the next code back by 6.
  if (AText.Adjustments.size() == LCodes.size()) {
    LOut += "[";
    for (size_t I = 0; I < LCodes.size(); ++I) {
      LOut += OctalLiteral(std::string_view(LCodes).substr(I, 1));
      if (I + 1 == LCodes.size()) break;
      if (std::fabs(AText.Adjustments[I]) >= 0.0001) LOut += NumberText(AText.Adjustments[I]);
    }
    LOut += "] TJ\n";
  } else {
    LOut += OctalLiteral(LCodes) + " Tj\n";
  }
  LOut += "ET\n";
  if (FTextUnderline == usSingle) {
    LOut += FontColorLine + "\n";
    LOut += LTurn + NumberText(X) + NumberText(Y) + "cm\n";
    // A filled bar, not a stroked line: at size 20 it reaches from 3 to 2 below the baseline. The
    // cm before it needs no inverse, as Q follows.
    LOut += "0 " + NumberText(-LSize * 0.15) + NumberText(AText.Width) + NumberText(LSize * 0.05) + "re\nf\n";
  }
  AppendToSource("q", 10);
  AppendToSource(LOut, 0);
  AppendToSource("Q", 10);
  // Q has brought back the earlier graphics state, so the painter marks its whole state as changed
  // and does not rely on what was set inside.
  ChangeAll();
  // The end lies along the turned baseline: a width of 100 at 30 degrees adds 86.6 to X and 50 to
  // Y.
  FLastX = X + AText.Width * C;
  FLastY = Y + AText.Width * S;
  DoChange();
}

// The outline points are written without a matrix, so they must already be in the coordinates of
// the content. AText serves only the underline and the end point, ASize only the underline.
void TPDFPainter::DrawPlacedOutlines(const TPDFPlacedText& AText, const TFontCurveCollection& AOutlines,
                                     double ASize) {
  ByteString LOut = "q\n" + FontColorLine + "\n";
  // The shorter list limits the loop, so a start point without parts, or the reverse, is skipped.
  const size_t LContours = std::min(AOutlines.StartPoints.size(), AOutlines.Parts.size());
  for (size_t I = 0; I < LContours; ++I) {
    LOut += NumberText(AOutlines.StartPoints[I].X) + NumberText(AOutlines.StartPoints[I].Y) + "m\n";
    for (const TFontCurvePart& LPart : AOutlines.Parts[I]) {
      if (const auto* LCurve = std::get_if<TFontSpline>(&LPart))
        LOut += NumberText(LCurve->CtAX) + NumberText(LCurve->CtAY) + NumberText(LCurve->CtBX) +
                NumberText(LCurve->CtBY) + NumberText(LCurve->X) + NumberText(LCurve->Y) + "c\n";
      else if (const auto* LLine = std::get_if<TFontLine>(&LPart))
        LOut += NumberText(LLine->X) + NumberText(LLine->Y) + "l\n";
    }
    LOut += "h\n";
  }
  // One fill for all contours together lets inner contours of opposite direction stay open as
  // holes; filled one by one, they would be painted over.
  if (LContours > 0) LOut += "f\n";
  const double C = AText.Cos, S = AText.Sin;
  if (FTextUnderline == usSingle)
    LOut += NumberText(C) + NumberText(S) + NumberText(-S) + NumberText(C) + NumberText(AText.X) +
            NumberText(AText.Y) + "cm\n0 " + NumberText(-ASize * 0.15) + NumberText(AText.Width) +
            NumberText(ASize * 0.05) + "re\nf\n";
  LOut += "Q\n";
  AppendToSource(LOut, 0);
  FLastX = AText.X + AText.Width * C;
  FLastY = AText.Y + AText.Width * S;
  DoChange();
}

}  // namespace zembra
