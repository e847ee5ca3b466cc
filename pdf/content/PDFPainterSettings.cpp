// Content-stream painter: the state setters, Reset and ChangeAll. Setters
// only compose the pending operator line and raise its changed flag.
#include <cmath>
#include <memory>

#include "pdf/content/PDFPainter.h"
#include "pdf/content/PDFFont.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Two upper-case hex digits of a clamped colour component times 255.
ByteString HexComponent(double AValue) {
  if (AValue > 1)
    AValue = 1;
  else if (!(AValue >= 0))
    AValue = 0;
  return IntToHexA(static_cast<int32_t>(std::lround(AValue * 255)), 2);
}

}  // namespace

void TPDFPainter::Reset() {
  FontColorLine = "0 0 0 rg";
  FillColorLine = "1 1 1 rg";
  LineColorLine = "0 0 0 RG";
  LineWidthLine = "1 w";
  LineDashLine = "[] 0 d";
  FTextScaling = 100;
  FontScalingLine = "100 Tz";
  FTextRise = 0;
  FontRiseLine = "0 Ts";
  FTextCharSpacing = 0;
  FTextWordSpacing = 0;
  FontSpacingLine = "0 Tw 0 Tc";
  HighlightColorLine = "0.5 0.5 0.5 rg";
  UnderlineColorLine = "0 0 0 RG";
  UnderlineDashOn = 0;
  UnderlineDashOff = 0;
  TextMode = 0;
  FTextAlign = paLeft;
  FMetaTextAlign = 0;
  FTextSpacing = 0;
  FTextUnderline = usNone;
  FTextHighlight = hsNone;
}

void TPDFPainter::ChangeAll() {
  TextModeChanged = true;
  FontChanged = true;
  FontColorChanged = true;
  FillColorChanged = true;
  LineColorChanged = true;
  LineWidthChanged = true;
  LineDashChanged = true;
  FontScalingChanged = true;
  FontRiseChanged = true;
  FontSpacingChanged = true;
  TextAlignChanged = true;
}

// ---------------------------------------------------------------------------
// Font

void TPDFPainter::SelectFont(TPDFFont* AFont, double ASize) {
  if (AFont == nullptr) return;
  DoSelectFont(AFont, AFont->FName, ASize);
}

void TPDFPainter::DoSelectFont(TPDFFont* AFont, std::string_view AResourceName, double ASize) {
  if (AFont == nullptr) return;
  if (!(ASize > 0)) ASize = 1;
  FSelFont = AFont;
  FTextSize = ASize;
  FUnderlineWidth = ASize * 6.25 / 100;
  FUnderlineDistance = 0;
  FontLine = "/";
  FontLine += AResourceName;
  FontLine += ' ';
  FontLine += NumberText(ASize);
  FontLine += "Tf";
  FontChanged = true;
  FontColorChanged = true;
  FillColorChanged = true;
  for (auto& LKnown : FKnownFonts) {
    if (LKnown.first == AFont) {
      LKnown.second = ByteString(AResourceName);
      return;
    }
  }
  FKnownFonts.emplace_back(AFont, ByteString(AResourceName));
}

// ---------------------------------------------------------------------------
// Colours

void TPDFPainter::SetFillColor(double ARed, double AGreen, double ABlue) {
  FillColorLine = ColorText({ARed, AGreen, ABlue}) + "rg";
  FillColorChanged = true;
  FontColorChanged = true;
}

void TPDFPainter::SetFillColor(double AC, double AM, double AY, double AK) {
  FillColorLine = ColorText({AC, AM, AY, AK}) + "k";
  FillColorChanged = true;
  FontColorChanged = true;
}

void TPDFPainter::SetFillColor(std::string_view AFillColor) {
  FillColorLine = ByteString(AFillColor);
  FillColorChanged = true;
  FontColorChanged = true;
}

void TPDFPainter::SetLineColor(double ARed, double AGreen, double ABlue) {
  LineColorLine = ColorText({ARed, AGreen, ABlue}) + "RG";
  LineColorChanged = true;
}

void TPDFPainter::SetLineColor(double AC, double AM, double AY, double AK) {
  LineColorLine = ColorText({AC, AM, AY, AK}) + "K";
  LineColorChanged = true;
}

void TPDFPainter::SetLineColor(std::string_view ALineColor) {
  LineColorLine = ByteString(ALineColor);
  LineColorChanged = true;
}

void TPDFPainter::SetTextColor(double ARed, double AGreen, double ABlue) {
  const ByteString LComponents = ColorText({ARed, AGreen, ABlue});
  FontColorLine = LComponents + "rg";
  UnderlineColorLine = LComponents + "RG";
  HexColorLine = "#" + HexComponent(ARed) + HexComponent(AGreen) + HexComponent(ABlue);
  FontColorChanged = true;
  FillColorChanged = true;
}

void TPDFPainter::SetTextColor(double AC, double AM, double AY, double AK) {
  const ByteString LComponents = ColorText({AC, AM, AY, AK});
  FontColorLine = LComponents + "k";
  UnderlineColorLine = LComponents + "K";
  FontColorChanged = true;
  FillColorChanged = true;
}

void TPDFPainter::SetTextColor(std::string_view AFontColor) {
  FontColorLine = ByteString(AFontColor);
  UnderlineColorLine = ByteString(AFontColor);
  FontColorChanged = true;
  FillColorChanged = true;
}

void TPDFPainter::SetFillPattern(std::string_view ACS) {
  FillColorLine = "/Pattern cs /";
  FillColorLine += ACS;
  FillColorLine += " scn";
  // The pattern is for fills only; the text colour is left as it is.
  FillColorChanged = true;
}

void TPDFPainter::SetHighlightColor(double ARed, double AGreen, double ABlue) {
  HighlightColorLine = ColorText({ARed, AGreen, ABlue}) + "rg";
}

// ---------------------------------------------------------------------------
// Line style

ByteString TPDFPainter::LineStyleText() const {
  return NumberText(MiterLimit) + "M " + NumberText(LineWidth) + "w " + IntToStrA(LineCap) + " J " +
         IntToStrA(LineJoin) + " j";
}

void TPDFPainter::SetLineWidth(double AWidth) {
  LineWidth = AWidth;
  LineWidthLine = LineStyleText();
  LineWidthChanged = true;
}

void TPDFPainter::SetMiterLimit(double ANewMiterLimit) {
  MiterLimit = ANewMiterLimit;
  LineWidthLine = LineStyleText();
  LineWidthChanged = true;
}

void TPDFPainter::SetLineDash(double ADashOn, double ADashOff) {
  // Dashes below 0.1 (and values that are not numbers) give a solid line;
  // a dash array of zeros would be invalid.
  if (!(ADashOn >= 0.1) || !(ADashOff >= 0.1))
    LineDashLine = "[] 0 d";
  else
    LineDashLine = "[ " + NumberText(ADashOn) + NumberText(ADashOff) + "] 0 d";
  if (!UnderlineCustomDash.empty()) LineDashLine = UnderlineCustomDash;
  LineDashChanged = true;
}

bool TPDFPainter::SetLineDashEx(std::string_view ADashValues) {
  if (ADashValues.empty()) {
    LineDashLine = "[] 0 d";
    LineDashChanged = true;
    return true;
  }
  // The values must make one array of numbers and nothing else, so that no
  // other operator (nor a comment swallowing the rest of the line) can ride
  // along into the content.
  for (const char C : ADashValues) {
    const bool LNumberChar = (C >= '0' && C <= '9') || C == '.' || C == '+' || C == '-';
    const bool LBlank = C == ' ' || C == '\t' || C == '\r' || C == '\n';
    if (!LNumberChar && !LBlank) return false;
  }
  const ByteString LText = "[ " + ByteString(ADashValues) + " ]";
  TPDFStructure LStructure;
  int32_t LLength = 0;
  const TPDFObject* LObject = LStructure.DecodeWithLength(LText, LLength);
  const auto* LArray = AsArray(LObject);
  if (LArray == nullptr || !LArray->AllItemsNumeric()) return false;
  if (LLength < 0 || static_cast<size_t>(LLength) > LText.size()) return false;
  for (size_t I = static_cast<size_t>(LLength); I < LText.size(); ++I)
    if (static_cast<uint8_t>(LText[I]) > ' ') return false;
  LineDashLine = "[ " + ByteString(ADashValues) + "] 0 d";
  LineDashChanged = true;
  return true;
}

// ---------------------------------------------------------------------------
// Text settings

void TPDFPainter::SetTextMode(int32_t AMode) {
  TextMode = (AMode >= 0 && AMode <= 7) ? AMode : 0;
  TextModeChanged = true;
}

void TPDFPainter::SetTextScaling(double AScaling) {
  FTextScaling = AScaling;
  FontScalingLine = NumberText(AScaling) + "Tz";
  FontScalingChanged = true;
}

}  // namespace zembra
