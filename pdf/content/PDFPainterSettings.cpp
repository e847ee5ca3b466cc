// Content-stream painter: the state setters, Reset and ChangeAll. Setters
// only compose the pending operator line and raise its changed flag.
#include <climits>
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
  // The negated test also catches a value that is not a number, since it fails every comparison;
  // it ends as 0, so lround is given nothing outside 0 to 255.
  if (AValue > 1)
    AValue = 1;
  else if (!(AValue >= 0))
    AValue = 0;
  // A component of 0.5 gives 127.5, which lround takes to 128, hex 80. The width of 2 keeps small
  // values in two places, so the parts of a colour can be joined without separators.
  return IntToHexA(static_cast<int32_t>(std::lround(AValue * 255)), 2);
}

// A plain decimal number: digits, at most one point, a leading minus.
bool IsDecimalNumber(std::string_view AText) {
  if (AText.empty() || !IsDecimalString(AText)) return false;
  // A text must hold a digit as well, so a lone "-" or "." is refused here whatever the character
  // test makes of it.
  for (const char C : AText)
    if (C >= '0' && C <= '9') return true;
  return false;
}

// "/" + ACS + AOperatorSpace + number + AOperator, the form of a tint of a
// separation colour space.
ByteString TintText(std::string_view ACS, std::string_view ASpaceOperator, const ByteString& ANumber,
                    std::string_view AOperator) {
  // The number and the operator are joined with nothing between them, so ANumber must bring its
  // own trailing blank. With "CS1", " cs ", "0.5 " and "scn" the result is "/CS1 cs 0.5 scn".
  ByteString LResult = "/";
  LResult += ACS;
  LResult += ASpaceOperator;
  LResult += ANumber;
  LResult += AOperator;
  return LResult;
}

// True for the numbers of a dash array: blank-separated, each finite and
// not negative, at least one of them above 0 (an array of zeros is not a
// dash), nothing else. An empty text is the solid line and passes.
bool IsDashNumberList(std::string_view AText) {
  // Two flags are needed to tell an empty list from a list of zeros: "" leaves both false and
  // passes, "3 0" sets both and passes, "0 0" sets LAny alone and fails.
  bool LAnyPositive = false;
  bool LAny = false;
  size_t I = 0;
  while (I < AText.size()) {
    while (I < AText.size() && (AText[I] == ' ' || AText[I] == '\t')) ++I;
    // Blanks at the end of the text lead here. Without this exit an empty item would be tested as
    // a number and the whole list refused.
    if (I >= AText.size()) break;
    size_t J = I;
    while (J < AText.size() && AText[J] != ' ' && AText[J] != '\t') ++J;
    const std::string_view LItem = AText.substr(I, J - I);
    if (!IsDecimalNumber(LItem)) return false;
    const double LValue = DecimalStrToFloat(LItem);
    // A text of digits can still stand for a number beyond the range of a double, so the value is
    // tested as well as its spelling.
    if (!std::isfinite(LValue) || LValue < 0) return false;
    if (LValue > 0) LAnyPositive = true;
    LAny = true;
    I = J;
  }
  return !LAny || LAnyPositive;
}

// True for a whole dash line: "[" numbers "]" phase "d", blanks between.
bool IsDashLine(std::string_view AText) {
  const size_t LOpen = AText.find('[');
  const size_t LClose = AText.find(']');
  // This test must come before the substr calls below: a "]" ahead of the "[" would make the
  // length LClose - LOpen - 1 wrap round to a huge unsigned value.
  if (LOpen == std::string_view::npos || LClose == std::string_view::npos || LClose < LOpen) return false;
  for (size_t I = 0; I < LOpen; ++I)
    if (AText[I] != ' ') return false;
  if (!IsDashNumberList(AText.substr(LOpen + 1, LClose - LOpen - 1))) return false;
  std::string_view LRest = AText.substr(LClose + 1);
  while (!LRest.empty() && LRest.front() == ' ') LRest.remove_prefix(1);
  while (!LRest.empty() && LRest.back() == ' ') LRest.remove_suffix(1);
  // The size test comes first because the last test reads the character before the "d". For "[3 2]
  // 0 d" the rest is "0 d" and the phase "0"; "[3 2] d" has no phase and "[3 2] 0d" no blank
  // before the operator, so both are refused.
  if (LRest.size() < 2 || LRest.back() != 'd' || LRest[LRest.size() - 2] != ' ') return false;
  const std::string_view LPhase = LRest.substr(0, LRest.size() - 2);
  if (!IsDecimalNumber(LPhase)) return false;
  const double LValue = DecimalStrToFloat(LPhase);
  return std::isfinite(LValue) && LValue >= 0;
}

}  // namespace

// Puts the operator lines and text values back to their start settings but raises no changed flag.
// A line that is written on its flag therefore waits until a setter or ChangeAll raises it.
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

// Marks the pending lines as changed without composing them anew, so what they hold at the time of
// writing is what goes out. Use it when the content can no longer be assumed to carry the current
// settings.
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
  // The check has to be here although DoSelectFont repeats it, because FName is read through the
  // pointer before that call.
  if (AFont == nullptr) return;
  DoSelectFont(AFont, AFont->FName, ASize);
}

void TPDFPainter::DoSelectFont(TPDFFont* AFont, std::string_view AResourceName, double ASize) {
  if (AFont == nullptr) return;
  // Zero, a negative size and a value that is not a number all become 1, so the underline width
  // below stays positive.
  if (!(ASize > 0)) ASize = 1;
  FSelFont = AFont;
  FTextSize = ASize;
  // The underline is 6.25 percent of the font size: size 16 gives a width of 1.
  FUnderlineWidth = ASize * 6.25 / 100;
  FUnderlineDistance = 0;
  FontLine = "/";
  FontLine += AResourceName;
  FontLine += ' ';
  FontLine += NumberText(ASize);
  FontLine += "Tf";
  FontChanged = true;
  // The two colour flags go up with the font flag, so both colours count as pending again after a
  // font change.
  FontColorChanged = true;
  FillColorChanged = true;
  // The list holds one entry per font, found by its address. Selecting the same font under another
  // resource name replaces the stored name instead of adding a second entry.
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
  // Text and fills share the one non-stroking colour of the content stream, so writing either line
  // replaces the other's colour. That is why a change to one raises both flags, here and in most
  // setters of these two colours.
  FillColorLine = ColorText({ARed, AGreen, ABlue}) + "rg";
  FillColorChanged = true;
  FontColorChanged = true;
}

void TPDFPainter::SetFillColor(double AC, double AM, double AY, double AK) {
  FillColorLine = ColorText({AC, AM, AY, AK}) + "k";
  FillColorChanged = true;
  FontColorChanged = true;
}

// The text is stored as given and must be a complete operator line, such as "1 0 0 rg".
void TPDFPainter::SetFillColor(std::string_view AFillColor) {
  FillColorLine = ByteString(AFillColor);
  FillColorChanged = true;
  FontColorChanged = true;
}

void TPDFPainter::SetLineColor(double ARed, double AGreen, double ABlue) {
  LineColorLine = ColorText({ARed, AGreen, ABlue}) + "RG";
  // The stroking colour is separate from the one used for fills and text, so one flag is enough.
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
  // The components serve twice: lower-case "rg" colours the glyphs, upper-case "RG" the stroked
  // underline. Setting the text colour thus resets the underline colour, and a different one must
  // be set afterwards with SetUnderlineColor.
  const ByteString LComponents = ColorText({ARed, AGreen, ABlue});
  FontColorLine = LComponents + "rg";
  UnderlineColorLine = LComponents + "RG";
  // The colour (1, 0.5, 0) gives "#FF8000". The other SetTextColor overloads leave this text at
  // its last value.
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

void TPDFPainter::SetFillColor(std::string_view ACS, double ATint) {
  // Selecting the colour space with "cs" must come before "scn", which reads the tint as a
  // component of the current space.
  FillColorLine = TintText(ACS, " cs ", NumberText(ATint), "scn");
  FillColorChanged = true;
  FontColorChanged = true;
}

void TPDFPainter::SetLineColor(std::string_view ACS, double ATint) {
  LineColorLine = TintText(ACS, " CS ", NumberText(ATint), "SCN");
  LineColorChanged = true;
}

void TPDFPainter::SetTextColor(std::string_view ACS, double ATint) {
  FontColorLine = TintText(ACS, " cs ", NumberText(ATint), "scn");
  UnderlineColorLine = TintText(ACS, " CS ", NumberText(ATint), "SCN");
  FontColorChanged = true;
  FillColorChanged = true;
}

void TPDFPainter::SetFillShader(std::string_view ACS) {
  // A shading is used as a pattern: the Pattern colour space is selected first, then ACS names the
  // pattern resource. ACS comes without its slash.
  FillColorLine = "/Pattern cs /";
  FillColorLine += ACS;
  FillColorLine += " scn";
  FillColorChanged = true;
  FontColorChanged = true;
}

void TPDFPainter::SetLineShader(std::string_view ACS) {
  LineColorLine = "/Pattern CS /";
  LineColorLine += ACS;
  LineColorLine += " SCN";
  LineColorChanged = true;
}

void TPDFPainter::SetTextShader(std::string_view ACS) {
  FontColorLine = "/Pattern cs /";
  FontColorLine += ACS;
  FontColorLine += " scn";
  // The underline is stroked, so it needs the upper-case operators for the same pattern.
  UnderlineColorLine = "/Pattern CS /";
  UnderlineColorLine += ACS;
  UnderlineColorLine += " SCN";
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
  // The highlight colour has no changed flag; the setters just replace the stored line.
  HighlightColorLine = ColorText({ARed, AGreen, ABlue}) + "rg";
}

void TPDFPainter::SetHighlightColor(double AC, double AM, double AY, double AK) {
  HighlightColorLine = ColorText({AC, AM, AY, AK}) + "k";
}

void TPDFPainter::SetHighlightColor(std::string_view ANewColor) { HighlightColorLine = ByteString(ANewColor); }

void TPDFPainter::SetHighlightColor(std::string_view ACS, double ATint) {
  HighlightColorLine = TintText(ACS, " cs ", NumberText(ATint), "scn");
}

void TPDFPainter::SetUnderlineColor(double ARed, double AGreen, double ABlue) {
  UnderlineColorLine = ColorText({ARed, AGreen, ABlue}) + "RG";
}

void TPDFPainter::SetUnderlineColor(double AC, double AM, double AY, double AK) {
  UnderlineColorLine = ColorText({AC, AM, AY, AK}) + "K";
}

void TPDFPainter::SetUnderlineColor(std::string_view ANewColor) { UnderlineColorLine = ByteString(ANewColor); }

void TPDFPainter::SetUnderlineColor(std::string_view ACS, double ATint) {
  UnderlineColorLine = TintText(ACS, " CS ", NumberText(ATint), "SCN");
}

// ---------------------------------------------------------------------------
// Line style

ByteString TPDFPainter::LineStyleText() const {
  // Miter limit, width, cap and join share one line and one flag, so each of their setters
  // rebuilds all four from the fields. Limit 10, width 2, cap 0 and join 1 give "10 M 2 w 0 J 1
  // j".
  return NumberText(MiterLimit) + "M " + NumberText(LineWidth) + "w " + IntToStrA(LineCap) + " J " +
         IntToStrA(LineJoin) + " j";
}

void TPDFPainter::SetLineWidth(double AWidth) {
  LineWidth = AWidth;
  LineWidthLine = LineStyleText();
  LineWidthChanged = true;
}

int32_t TPDFPainter::LineWidthThou() const {
  const double LValue = std::nearbyint(LineWidth * 1000);
  // Converting a double outside the int32_t range is undefined, so such widths give 0; the negated
  // form sends a value that is not a number the same way. A width of 0.25 gives 250.
  if (!(LValue >= INT32_MIN && LValue <= INT32_MAX)) return 0;
  return static_cast<int32_t>(LValue);
}

void TPDFPainter::SetLineCap(int32_t ALineCap) {
  // PDF knows the caps 0 (butt), 1 (round) and 2 (square); other values fall back to 0.
  LineCap = (ALineCap >= 0 && ALineCap <= 2) ? ALineCap : 0;
  LineWidthLine = LineStyleText();
  LineWidthChanged = true;
}

void TPDFPainter::SetLineJoin(int32_t ALineJoin) {
  // The joins are 0 (miter), 1 (round) and 2 (bevel); other values fall back to 0.
  LineJoin = (ALineJoin >= 0 && ALineJoin <= 2) ? ALineJoin : 0;
  LineWidthLine = LineStyleText();
  LineWidthChanged = true;
}

// Withdraws pending fill and line changes without altering the stored lines, so they can still be
// written once a setter or ChangeAll raises the flags again.
void TPDFPainter::HideLineProperties() {
  FillColorChanged = false;
  LineColorChanged = false;
  LineWidthChanged = false;
  LineDashChanged = false;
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
  // A stored custom underline dash takes the place of both arguments: even SetLineDash(3, 2) then
  // yields the custom line. It stays in force until SetUnderlineDash or ClearTextFormatting
  // empties it.
  if (!UnderlineCustomDash.empty()) LineDashLine = UnderlineCustomDash;
  LineDashChanged = true;
}

void TPDFPainter::SetLineDash(std::string_view ALineDash) {
  // Only a dash line reaches the content: any other text (another
  // operator, a comment) gives the solid line.
  LineDashLine = IsDashLine(ALineDash) ? ByteString(ALineDash) : ByteString("[] 0 d");
  LineDashChanged = true;
}

void TPDFPainter::SetCustomLineDash(std::string_view ADashArray) {
  // ADashArray must bring the brackets and the phase: "[3 2] 0" becomes "[3 2] 0 d" and passes,
  // while a bare "3 2" ends as the solid line.
  const ByteString LLine = ByteString(ADashArray) + " d";
  LineDashLine = IsDashLine(LLine) ? LLine : ByteString("[] 0 d");
  LineDashChanged = true;
}

// Returns false when the values are refused; the former dash line and its flag are then untouched,
// unlike the setters above, which fall back to a solid line.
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
  // The character filter lets through texts such as "1-2" or "..", so the parser decides whether
  // the text really forms an array of numbers.
  const TPDFObject* LObject = LStructure.DecodeWithLength(LText, LLength);
  const auto* LArray = AsArray(LObject);
  if (LArray == nullptr || !LArray->AllItemsNumeric()) return false;
  // LLength is used as an index below, so it must first be shown to lie within the text.
  if (LLength < 0 || static_cast<size_t>(LLength) > LText.size()) return false;
  // After the array nothing but blanks and control characters may follow.
  for (size_t I = static_cast<size_t>(LLength); I < LText.size(); ++I)
    if (static_cast<uint8_t>(LText[I]) > ' ') return false;
  LineDashLine = "[ " + ByteString(ADashValues) + "] 0 d";
  LineDashChanged = true;
  return true;
}

// ---------------------------------------------------------------------------
// Text settings

void TPDFPainter::SetTextMode(int32_t AMode) {
  // The PDF text rendering modes run from 0 to 7; other values become 0, plain filled text.
  TextMode = (AMode >= 0 && AMode <= 7) ? AMode : 0;
  TextModeChanged = true;
}

void TPDFPainter::SetTextRise(double ARise) {
  FTextRise = ARise;
  FontRiseLine = NumberText(ARise) + "Ts";
  FontRiseChanged = true;
}

void TPDFPainter::SetTextCharSpacing(double ACharSpacing) {
  FTextCharSpacing = ACharSpacing;
  // Both spacings live in one line, so each of the two setters writes the other's current value
  // along with its own.
  FontSpacingLine = NumberText(FTextCharSpacing) + "Tc " + NumberText(FTextWordSpacing) + "Tw";
  FontSpacingChanged = true;
}

void TPDFPainter::SetTextWordSpacing(double AWordSpacing) {
  FTextWordSpacing = AWordSpacing;
  FontSpacingLine = NumberText(FTextCharSpacing) + "Tc " + NumberText(FTextWordSpacing) + "Tw";
  FontSpacingChanged = true;
}

void TPDFPainter::SetUnderlineDash(double ADashOn, double ADashOff) {
  UnderlineDashOn = ADashOn;
  UnderlineDashOff = ADashOff;
  // Without this the earlier custom dash would still win in SetLineDash over the numbers just set.
  UnderlineCustomDash.clear();
}

void TPDFPainter::SetUnderlineCustomDash(std::string_view ADashPattern, double ADashPhase) {
  // The pattern comes without brackets: "3 2" with phase 0 gives "[ 3 2 ] 0 d". A text that fails
  // the test drops any earlier custom dash too, through SetUnderlineDash.
  const ByteString LLine = "[ " + ByteString(ADashPattern) + " ] " + NumberText(ADashPhase) + "d";
  if (!IsDashLine(LLine)) {
    SetUnderlineDash(0, 0);
    return;
  }
  // These are not the dash lengths: SetLineDash uses UnderlineCustomDash in place of the numbers
  // it is given.
  UnderlineDashOn = 1;
  UnderlineDashOff = 1;
  UnderlineCustomDash = LLine;
}

void TPDFPainter::SetUnderlineCustomDashFull(std::string_view ADashPattern) {
  // Here the pattern must be the whole line, with brackets, phase and "d", and is stored
  // unchanged.
  if (!IsDashLine(ADashPattern)) {
    SetUnderlineDash(0, 0);
    return;
  }
  UnderlineDashOn = 1;
  UnderlineDashOff = 1;
  UnderlineCustomDash = ByteString(ADashPattern);
}

void TPDFPainter::SetHTMLTagEquivalent(std::string_view ANewTag, std::string_view AExistingTag) {
  FHTMLSettings.EquivalentTags.push_back({ByteString(ANewTag), ByteString(AExistingTag)});
}

// Unlike Reset this raises the flags of the text lines it changes, so the defaults are pending at
// once. The selected font, the fill colour and the line style are left alone.
void TPDFPainter::ClearTextFormatting() {
  FontColorLine = "0 0 0 rg";
  FontColorChanged = true;
  FTextScaling = 100;
  FontScalingLine = "100 Tz";
  FontScalingChanged = true;
  FTextCharSpacing = 0;
  FTextWordSpacing = 0;
  FontSpacingLine = "0 Tc 0 Tw";
  FontSpacingChanged = true;
  FTextRise = 0;
  FontRiseLine = "0 Ts";
  FontRiseChanged = true;
  TextMode = 0;
  TextModeChanged = true;
  UnderlineDashOn = 0;
  UnderlineDashOff = 0;
  HighlightColorLine = "0.5 0.5 0.5 rg";
  UnderlineColorLine = "0 0 0 RG";
  UnderlineCustomDash.clear();
  FTextAlign = paLeft;
  FTextSpacing = 0;
  FTextUnderline = usNone;
  FTextHighlight = hsNone;
}

ByteString TPDFPainter::WideToUnicodeBytes(const WideString& AText) {
  ByteString LResult;
  LResult.reserve(AText.size() * 2);
  for (const char16_t C : AText) {
    // The high byte goes first, giving big-endian UTF-16 without a byte order mark: U+20AC becomes
    // the bytes 20 AC. A character beyond U+FFFF is two units and so takes four bytes.
    LResult.push_back(static_cast<char>(C >> 8));
    LResult.push_back(static_cast<char>(C & 0xFF));
  }
  return LResult;
}

void TPDFPainter::SetTextScaling(double AScaling) {
  FTextScaling = AScaling;
  // The scaling is a percentage of the normal glyph width: 100 is unchanged, 50 halves it.
  FontScalingLine = NumberText(AScaling) + "Tz";
  FontScalingChanged = true;
}

}  // namespace zembra
