// Content-stream painter: single text lines (plain, kerned, rotated, along an
// arc) with their highlight and underline, and text measurement in the
// selected font.
#include <cmath>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Measures text in the selected font and writes single lines of it as PDF text objects. Wide and
// byte text are measured and coded separately, then meet in DrawTextCommon, which aligns the line,
// paints the highlight, writes the text object and adds the underline. Rotated lines are the same
// calls made at the origin between a cm and its inverse; arcs are rows of rotated single
// characters. The methods share the painter's font, spacing, colour lines and Changed flags, and
// FLastX and FLastY hand the end of a line to AppendText.
constexpr double kPi = 3.14159265358979323846;

// Restores the painter's precision when an operation ends, however it ends.
class TPrecisionScope {
 public:
  TPrecisionScope(int32_t& APrecision, int32_t ANew) : FPrecision(APrecision), FSaved(APrecision) {
    APrecision = ANew;
  }
  ~TPrecisionScope() { FPrecision = FSaved; }
  TPrecisionScope(const TPrecisionScope&) = delete;
  TPrecisionScope& operator=(const TPrecisionScope&) = delete;

 private:
  int32_t& FPrecision;
  int32_t FSaved;
};

}  // namespace

// ---------------------------------------------------------------------------
// Measurement

double TPDFPainter::WideTextWidth(const WideString& AText) {
  if (FSelFont == nullptr) return 0;
  double LSum = 0;
  int64_t LBlanks = 0;
  int64_t LChars = 0;
  // A pair of surrogates is one character.
  TPDFFont* LFont = FSelFont;
  ForEachCodePoint(AText, [&](char32_t C) {
    LSum += LFont->CharWidth(static_cast<int32_t>(C));
    if (C == U' ') ++LBlanks;
    ++LChars;
  });
  double LCharTerm = 0;
  if (FTextCharSpacing != 0) LCharTerm = FTextCharSpacing * static_cast<double>(LChars);
  double LWordTerm = 0;
  if (FTextWordSpacing != 0) LWordTerm = FTextWordSpacing * static_cast<double>(LBlanks);
  // Glyph widths are thousandths of the text size; the scaling is a percentage that stretches both
  // spacings too. At size 12 a sum of 2000 gives 24; with four characters, character spacing 1 and
  // scaling 50 the result is 50 * (24 + 4) / 100 = 14.
  return FTextScaling * (FTextSize * LSum / 1000 + LCharTerm + LWordTerm) / 100;
}

// Measures codes: two bytes each for a CJK font, high byte first, and one byte each for other
// fonts.
double TPDFPainter::TextWidth(const ByteString& AText) {
  if (FSelFont == nullptr) return 0;
  double LSum = 0;
  int64_t LCodes = 0;
  if (FSelFont->FFontType == ftCJK) {
    for (size_t I = 0; I + 1 < AText.size(); I += 2) {
      const int32_t LCode = (static_cast<uint8_t>(AText[I]) << 8) | static_cast<uint8_t>(AText[I + 1]);
      LSum += FSelFont->CharWidth(LCode);
      ++LCodes;
    }
  } else {
    for (const char B : AText) LSum += FSelFont->CharWidth(static_cast<uint8_t>(B));
    LCodes = static_cast<int64_t>(AText.size());
  }
  int64_t LBlanks = 0;
  for (size_t I = 0; I + 1 < AText.size(); I += 2) {
    const int32_t LUnit = (static_cast<uint8_t>(AText[I]) << 8) | static_cast<uint8_t>(AText[I + 1]);
    if (LUnit == 32 || LUnit == 160) ++LBlanks;
  }
  double LCharTerm = 0;
  if (FTextCharSpacing != 0) LCharTerm = FTextCharSpacing * static_cast<double>(LCodes);
  double LWordTerm = 0;
  if (FTextWordSpacing != 0) LWordTerm = FTextWordSpacing * static_cast<double>(LBlanks);
  return FTextScaling * (FTextSize * LSum / 1000 + LCharTerm + LWordTerm) / 100;
}

double TPDFPainter::TextAscent() {
  if (FSelFont == nullptr) return 0;
  return FSelFont->FAscent * FTextSize / 1000;
}

double TPDFPainter::TextDescent() {
  if (FSelFont == nullptr) return 0;
  return FSelFont->FDescent * FTextSize / 1000;
}

double TPDFPainter::TextHeight() {
  if (FSelFont == nullptr) return 0;
  return (FSelFont->FBound.Top - FSelFont->FBound.Bottom) * FTextSize / 1000;
}

// AEdge picks a side of the font's bounding box: 1 left, 2 top, 3 right, 4 bottom; another value
// gives 0.
double TPDFPainter::TextBound(int32_t AEdge) {
  if (FSelFont == nullptr) return 0;
  switch (AEdge) {
    case 1:
      return FSelFont->FBound.Left * FTextSize / 1000;
    case 2:
      return FSelFont->FBound.Top * FTextSize / 1000;
    case 3:
      return FSelFont->FBound.Right * FTextSize / 1000;
    case 4:
      return FSelFont->FBound.Bottom * FTextSize / 1000;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Text lines

void TPDFPainter::AppendLiteralString(std::string_view AText, std::string_view ASuffix) {
  // Written straight to the content: runs without a byte to escape go as
  // they are.
  static constexpr char kOpen = '(';
  FSourceStream.WriteBuffer(&kOpen, 1);
  // LRun marks the first byte not yet written. For a(b the loop writes a and the pair \(, sets
  // LRun to 2, and the write after the loop sends b. CR needs its escape as well, since PDF reads
  // a bare one in a string as LF.
  size_t LRun = 0;
  for (size_t I = 0; I < AText.size(); ++I) {
    char LEscape = 0;
    switch (AText[I]) {
      case '\b': LEscape = 'b'; break;
      case '\t': LEscape = 't'; break;
      case '\n': LEscape = 'n'; break;
      case '\f': LEscape = 'f'; break;
      case '\r': LEscape = 'r'; break;
      case '(': LEscape = '('; break;
      case ')': LEscape = ')'; break;
      case '\\': LEscape = '\\'; break;
      default: continue;
    }
    FSourceStream.WriteBuffer(AText.data() + LRun, static_cast<int64_t>(I - LRun));
    const char LPair[2] = {'\\', LEscape};
    FSourceStream.WriteBuffer(LPair, 2);
    LRun = I + 1;
  }
  FSourceStream.WriteBuffer(AText.data() + LRun, static_cast<int64_t>(AText.size() - LRun));
  static constexpr char kClose = ')';
  FSourceStream.WriteBuffer(&kClose, 1);
  FSourceStream.WriteBuffer(ASuffix.data(), static_cast<int64_t>(ASuffix.size()));
  static constexpr char kEnd = '\n';
  FSourceStream.WriteBuffer(&kEnd, 1);
}

void TPDFPainter::DrawWideText(double AXPos, double AYPos, const WideString& AText) {
  if (FSelFont == nullptr) return;
  const bool LCJK = FSelFont->FFontType == ftCJK;
  if (FSelFont->HasFallbacks()) {
    DrawTextCommon(AXPos, AYPos, WideTextWidth(AText), AText, ByteString(), &AText);
    return;
  }
  ByteString LCodes;
  // The exact opposite of LKerned in DrawTextCommon: codes are made just when they will be written
  // plain. If the two conditions drift apart, a line can be shown from empty codes.
  if (FSelFont->HasTwoByteCodes() || !FUseKerning || AText.empty()) {
    WideString LText = AText;
    if (LCJK)
      for (char16_t& C : LText)
        if (C == 0xA0) C = u' ';
    LCodes = FSelFont->GetCharacterCodes(LText);
  }
  DrawTextCommon(AXPos, AYPos, WideTextWidth(AText), AText, LCodes);
}

// Each byte becomes one 16-bit unit, because DrawTextCommon looks up kerning by unit and writes
// back the low bytes.
void TPDFPainter::DrawText(double AXPos, double AYPos, const ByteString& AText) {
  if (FSelFont == nullptr) return;
  ByteString LCodes = AText;
  if (FSelFont->FFontType == ftCJK)
    for (size_t I = 0; I + 1 < LCodes.size(); I += 2)
      if (LCodes[I] == '\0' && static_cast<uint8_t>(LCodes[I + 1]) == 0xA0) LCodes[I + 1] = ' ';
  WideString LUnits;
  LUnits.reserve(AText.size());
  for (const char B : AText) LUnits.push_back(static_cast<uint8_t>(B));
  DrawTextCommon(AXPos, AYPos, TextWidth(AText), LUnits, LCodes);
}

// Needs a selected font, as FSelFont is used unchecked. Kerning from AKernUnits comes first;
// failing that, AShown goes to ShowText when it is not null, and otherwise APlainCodes is written.
void TPDFPainter::DrawTextCommon(double AXPos, double AYPos, double AFullWidth, const WideString& AKernUnits,
                                 const ByteString& APlainCodes, const WideString* AShown) {
  // 1-2: the width without the spacing after the last character places
  // centred and right-aligned text and sizes its decorations.
  double W = 0;
  // W stays 0 where nothing uses it. With a full width of 50, scaling 100 and character spacing 2
  // it is 48, so text centred at 100 starts at 76.
  if (FTextHighlight != hsNone || FTextUnderline != usNone || FTextAlign == paCenter || FTextAlign == paRight)
    W = AFullWidth - FTextScaling / 100 * FTextCharSpacing;
  double X = AXPos;
  if (FTextAlign == paCenter)
    X -= W / 2;
  else if (FTextAlign == paRight)
    X -= W;

  // 3: highlight box behind the text.
  if (FTextHighlight != hsNone) DrawHighlightBoxes({{X, AYPos, W}});

  // 4-7: the text object.
  WriteTextState();
  BeginTextObject();
  AppendToSource("1 0 0 1 " + NumberText(X) + NumberText(AYPos) + "Tm", 10);
  // Kerned runs hold one byte per character, so fonts of two-byte codes are
  // written plain.
  const bool LKerned = !FSelFont->HasTwoByteCodes() && FUseKerning && !AKernUnits.empty();
  if (LKerned) {
    AppendToSource("[", 10);
    // A run grows until a pair has a kerning amount, then goes out as one string followed by the
    // number. If the pairs of ABC give 0 and 80, the array is (AB) 80 (C).
    ByteString LRun(1, static_cast<char>(AKernUnits[0] & 0xFF));
    for (size_t I = 1; I < AKernUnits.size(); ++I) {
      const int32_t LAmount = FSelFont->GetKernAmount(AKernUnits[I - 1], AKernUnits[I]);
      if (LAmount != 0) {
        AppendLiteralString(LRun, "");
        AppendNumber(LAmount);
        LRun.clear();
      }
      LRun.push_back(static_cast<char>(AKernUnits[I] & 0xFF));
    }
    AppendLiteralString(LRun, "] TJ");
  } else if (AShown) {
    ShowText(*AShown, "Tj");
  } else {
    AppendLiteralString(APlainCodes, "Tj");
  }

  // 8: end of the text object.
  AppendToSource("ET", 10);
  // The full width, not W, is added so that appended text keeps the spacing after the last
  // character: the centred line above ends at 76 + 50 = 126.
  FLastX = X + AFullWidth;
  FLastY = AYPos;
  FontChanged = false;
  FontColorChanged = false;
  FontScalingChanged = false;
  FontRiseChanged = false;
  FontSpacingChanged = false;

  // 9: underline, over- or strike-through lines.
  if (FTextUnderline != usNone) DrawUnderlines({{X, AYPos, W}});

  // 10.
  DoChange();
}

// PDF has one fill colour for shapes and text, so after the boxes both flags are raised to have
// the proper colours written again.
void TPDFPainter::DrawHighlightBoxes(const std::vector<TTextPiece>& APieces) {
  const ByteString LSavedFill = FillColorLine;
  FillColorLine = HighlightColorLine;
  FillColorChanged = true;
  for (const TTextPiece& LPiece : APieces) {
    // The box hangs from the top of the bounding box, shifted by the rise: baseline 700, font top
    // 900, size 10 and no rise give 709.
    const double LTop = LPiece.Y + TextBound(2) + FTextRise;
    if (FTextHighlight == hsSquare)
      Rectangle(LPiece.X - 0.5, LTop, LPiece.W + 1, TextHeight(), true, false);
    else
      RoundedRectangle(LPiece.X - 0.5, LTop, LPiece.W + 1, TextHeight(), TextHeight() / 4, true, false);
  }
  FillColorLine = LSavedFill;
  FillColorChanged = true;
  FontColorChanged = true;
}

void TPDFPainter::DrawUnderlines(const std::vector<TTextPiece>& APieces, double AFixedWidth) {
  const ByteString LSavedColor = LineColorLine;
  const ByteString LSavedDash = LineDashLine;
  const double LSavedWidth = LineWidth;
  LineColorLine = UnderlineColorLine;
  LineColorChanged = true;
  // The width must be set before the dash, whose lengths are multiples of LineWidth: 3 and 2 at
  // width 0.5 give 1.5 and 1.
  SetLineWidth(AFixedWidth > 0 ? AFixedWidth : FUnderlineWidth);
  if (UnderlineDashOn != 0 && UnderlineDashOff != 0)
    SetLineDash(UnderlineDashOn * LineWidth, UnderlineDashOff * LineWidth);
  else
    LineDashLine = "[] 0 d";
  LineDashChanged = true;
  const double LSize = FTextSize;
  for (const TTextPiece& LPiece : APieces) {
    const double X = LPiece.X, W = LPiece.W;
    // Offsets follow the text size. At size 12 and distance 0 a single underline lies 1.5 below
    // the baseline, the second line of a double one 3 below and a strikeout 3.6 above.
    switch (FTextUnderline) {
      case usSingle:
      case usDouble: {
        const double Y = LPiece.Y - LSize * 12.5 / 100 - FUnderlineDistance;
        DrawLine(X, Y, X + W, Y);
        if (FTextUnderline == usDouble) {
          const double Y2 = LPiece.Y - LSize * 25 / 100 - 2 * FUnderlineDistance;
          DrawLine(X, Y2, X + W, Y2);
        }
        break;
      }
      case usStrikeout: {
        const double Y = LPiece.Y + LSize * 0.3 + FUnderlineDistance;
        DrawLine(X, Y, X + W, Y);
        break;
      }
      case usOver: {
        const double Y = LPiece.Y + TextAscent() + LSize * 12.5 / 100 + FUnderlineDistance;
        DrawLine(X, Y, X + W, Y);
        break;
      }
      default:
        break;
    }
  }
  SetLineWidth(LSavedWidth);
  LineDashLine = LSavedDash;
  LineDashChanged = true;
  LineColorLine = LSavedColor;
  LineColorChanged = true;
}

// Gives the first four numbers of a counter-clockwise rotation matrix; the caller adds the offsets
// and the operator. 90 degrees gives 0 1 -1 0.
ByteString TPDFPainter::TurnText(double AAngle) const {
  const double T = AAngle * kPi / 180;
  return NumberText(std::cos(T)) + NumberText(std::sin(T)) + NumberText(-std::sin(T)) + NumberText(std::cos(T));
}

// FLastX is a left edge, so centred or right alignment would pull the text back over the previous
// line. Left is forced for the call and the old alignment restored even when drawing throws.
void TPDFPainter::AppendText(const WideString& AText) {
  const TPDFAlignment LSaved = FTextAlign;
  FTextAlign = paLeft;
  try {
    DrawWideText(FLastX, FLastY, AText);
  } catch (...) {
    FTextAlign = LSaved;
    throw;
  }
  FTextAlign = LSaved;
}

void TPDFPainter::DrawRotatedWideText(double AXPos, double AYPos, double AAngle, const WideString& AText) {
  DrawRotated(AXPos, AYPos, AAngle, [&] { DrawWideText(0, 0, AText); });
}

void TPDFPainter::DrawRotatedText(double AXPos, double AYPos, double AAngle, const ByteString& AText) {
  DrawRotated(AXPos, AYPos, AAngle, [&] { DrawText(0, 0, AText); });
}

// The turn is cancelled by an inverse cm, not by Q, which would also discard the colours and font
// ADraw has set while the painter counts on them. Precision 8 lets the rounded matrices cancel
// closely. The inverse is written on failure too, or later content would stay turned.
void TPDFPainter::DrawRotated(double AXPos, double AYPos, double AAngle, const std::function<void()>& ADraw) {
  {
    TPrecisionScope LPrecision(PDFPrecNum, 8);
    const double T = AAngle * kPi / 180;
    const auto LTurn = [this](double AT) {
      return NumberText(std::cos(AT)) + NumberText(std::sin(AT)) + NumberText(-std::sin(AT)) +
             NumberText(std::cos(AT)) + " ";
    };
    const auto LUndo = [&] {
      // A new cm acts before those in force, so the turn is undone first and the offset second;
      // swapped, they would not cancel.
      AppendToSource(LTurn(-T) + NumberText(0) + NumberText(0) + "cm", 10);
      AppendToSource("1 0 0 1 " + NumberText(-AXPos) + NumberText(-AYPos) + "cm", 10);
    };
    AppendToSource(LTurn(T) + NumberText(AXPos) + NumberText(AYPos) + "cm", 10);
    try {
      ADraw();
    } catch (...) {
      LUndo();
      throw;
    }
    LUndo();
  }
  DoChange();
}

// AAngle is in degrees clockwise from the top of the circle. With AOptions 1 the text runs
// counter-clockwise with its feet outward, upright at the bottom; otherwise it runs clockwise with
// its feet towards the centre.
void TPDFPainter::DrawWideTextArc(double AXPos, double AYPos, double ARadius, double AAngle, const WideString& AText,
                                  int32_t AOptions) {
  if (AText.empty() || FSelFont == nullptr) return;
  const double C = AOptions == 1 ? -1 : 1;
  const double U = 2 * kPi * ARadius;
  // A circle of no size (or one that cannot be written) has no room.
  if (!std::isfinite(U) || U == 0 || !std::isfinite(AAngle) || !std::isfinite(AXPos) || !std::isfinite(AYPos))
    return;
  const double A = WideTextWidth(AText) * 360 / U * C;
  if (FTextAlign == paRight)
    AAngle -= A;
  else if (FTextAlign == paCenter)
    AAngle -= A / 2;
  for (const char16_t LChar : AText) {
    const WideString LOne(1, LChar);
    const double D = WideTextWidth(LOne);
    // On radius 100 a width of 10 takes E = 5.73 degrees. From AAngle 0 the character's middle
    // lies at F = 87.14 degrees, about (5, 99.9) from the circle's centre; half a width back along
    // the tangent gives the start, about (0, 100.1), turned by -2.86.
    const double E = D * 360 / U * C;
    const double F = (90 - AAngle - E / 2) * kPi / 180;
    const double LCenterX = AXPos + ARadius * std::cos(F);
    const double LCenterY = AYPos + ARadius * std::sin(F);
    double L = F + kPi / 2;
    if (AOptions == 1) L += kPi;
    const double LStartX = LCenterX + D / 2 * std::cos(L);
    const double LStartY = LCenterY + D / 2 * std::sin(L);
    double LTurn = -AAngle - E / 2;
    if (AOptions == 1) LTurn += 180;
    DrawRotatedWideText(LStartX, LStartY, LTurn, LOne);
    AAngle += E;
  }
}

}  // namespace zembra
