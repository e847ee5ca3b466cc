// Content-stream painter: the whole drawing state as one text, so that a
// caller can save it and bring it back later (GetState, SetState).
//
// The text holds 26 fields, each followed by a tab: the selected font's
// identity (16 hex digits), the text size, the text, fill, line colour, line
// style and dash lines, the scaling and its line, character and word spacing
// and their line, the highlight and underline colour lines, the custom
// underline dash, the underline dash lengths, the render mode, the alignment,
// the line spacing, the underline and highlight styles, the rise, the
// underline width and distance and the metafile alignment.
#include <array>
#include <cmath>
#include <cstdint>

#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

constexpr size_t kStateFieldCount = 26;

ByteString FontIdentity(const TPDFFont* AFont) {
  return IntToHexA(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(AFont)), 16);
}

// 16 hex digits, nothing else.
bool ParseFontIdentity(std::string_view AText, uint64_t& AValue) {
  if (AText.size() != 16) return false;
  AValue = 0;
  for (const char C : AText) {
    int LDigit;
    if (C >= '0' && C <= '9')
      LDigit = C - '0';
    else if (C >= 'A' && C <= 'F')
      LDigit = C - 'A' + 10;
    else if (C >= 'a' && C <= 'f')
      LDigit = C - 'a' + 10;
    else
      return false;
    AValue = AValue * 16 + static_cast<uint64_t>(LDigit);
  }
  return true;
}

// A stored integer field: rounded, and 0 when outside AMin..AMax.
int32_t IntegerField(std::string_view AText, int32_t AMin, int32_t AMax) {
  const double LValue = std::round(DecimalStrToFloat(AText));
  if (!(LValue >= AMin && LValue <= AMax)) return 0;
  return static_cast<int32_t>(LValue);
}

}  // namespace

ByteString TPDFPainter::GetState() const {
  const auto LNumber = [this](double AValue) { return FloatToDecimalStr(PDFPrecNum, AValue); };
  const std::array<ByteString, kStateFieldCount> LFields = {
      FontIdentity(FSelFont),     LNumber(FTextSize),          FontColorLine,
      FillColorLine,              LineColorLine,               LineWidthLine,
      LineDashLine,               LNumber(FTextScaling),       FontScalingLine,
      LNumber(FTextCharSpacing),  LNumber(FTextWordSpacing),   FontSpacingLine,
      HighlightColorLine,         UnderlineColorLine,          UnderlineCustomDash,
      LNumber(UnderlineDashOn),   LNumber(UnderlineDashOff),   IntToStrA(TextMode),
      IntToStrA(FTextAlign),      LNumber(FTextSpacing),       IntToStrA(FTextUnderline),
      IntToStrA(FTextHighlight),  LNumber(FTextRise),          LNumber(FUnderlineWidth),
      LNumber(FUnderlineDistance), IntToStrA(FMetaTextAlign)};
  ByteString LResult;
  for (const ByteString& LField : LFields) {
    LResult += LField;
    LResult += '\t';
  }
  return LResult;
}

bool TPDFPainter::SetState(std::string_view ANewState) {
  // Split first: a text that is not a whole state changes nothing.
  std::array<std::string_view, kStateFieldCount> LFields;
  size_t LStart = 0;
  for (size_t I = 0; I < kStateFieldCount; ++I) {
    const size_t LTab = ANewState.find('\t', LStart);
    if (LTab == std::string_view::npos) return false;
    LFields[I] = ANewState.substr(LStart, LTab - LStart);
    LStart = LTab + 1;
  }
  uint64_t LIdentity = 0;
  if (!ParseFontIdentity(LFields[0], LIdentity)) return false;

  // The identity only names a font this painter has selected itself; it is
  // never turned into a pointer.
  FSelFont = nullptr;
  FTextSize = DecimalStrToFloat(LFields[1]);
  for (const auto& LKnown : FKnownFonts) {
    if (LIdentity != 0 && reinterpret_cast<uintptr_t>(LKnown.first) == LIdentity) {
      // Copies: DoSelectFont updates the list it is read from.
      TPDFFont* LFont = LKnown.first;
      const ByteString LName = LKnown.second;
      DoSelectFont(LFont, LName, FTextSize);
      break;
    }
  }
  if (FSelFont == nullptr) FontLine.clear();

  FontColorLine = ByteString(LFields[2]);
  FillColorLine = ByteString(LFields[3]);
  LineColorLine = ByteString(LFields[4]);
  LineWidthLine = ByteString(LFields[5]);
  LineDashLine = ByteString(LFields[6]);
  FTextScaling = DecimalStrToFloat(LFields[7]);
  FontScalingLine = ByteString(LFields[8]);
  FTextCharSpacing = DecimalStrToFloat(LFields[9]);
  FTextWordSpacing = DecimalStrToFloat(LFields[10]);
  FontSpacingLine = ByteString(LFields[11]);
  HighlightColorLine = ByteString(LFields[12]);
  UnderlineColorLine = ByteString(LFields[13]);
  UnderlineCustomDash = ByteString(LFields[14]);
  UnderlineDashOn = DecimalStrToFloat(LFields[15]);
  UnderlineDashOff = DecimalStrToFloat(LFields[16]);
  TextMode = IntegerField(LFields[17], 0, 7);
  FTextAlign = static_cast<TPDFAlignment>(IntegerField(LFields[18], paLeft, paLastJustified));
  FTextSpacing = DecimalStrToFloat(LFields[19]);
  FTextUnderline = static_cast<TPDFUnderlineStyle>(IntegerField(LFields[20], usNone, usOver));
  FTextHighlight = static_cast<TPDFHighlightStyle>(IntegerField(LFields[21], hsNone, hsRounded));
  FTextRise = DecimalStrToFloat(LFields[22]);
  FUnderlineWidth = DecimalStrToFloat(LFields[23]);
  FUnderlineDistance = DecimalStrToFloat(LFields[24]);
  FMetaTextAlign = IntegerField(LFields[25], INT32_MIN, INT32_MAX);
  ChangeAll();
  return true;
}

}  // namespace zembra
