// Content-stream painter: text boxes. A text is wrapped into a rectangle
// given by its upper-left corner, the lines that do not fit are dropped, and
// the block is placed at the top, the middle or the bottom; or the size is
// searched that makes the text fill the box; or the box is turned about its
// corner; or the characters are set one per cell (comb).
#include <cmath>
#include <cstdlib>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Wraps text into rectangles and draws it, searches for a size that fits, turns the box or spreads
// characters over cells. DrawWideTextBox does the drawing: it wraps, drops lines and hands a start
// point with the kept lines to DrawTextLines. FitWideTextBox tries sizes by selecting them in the
// painter itself, then calls it; the rotated forms and the comb build on these two. Size,
// alignment and precision are changed in the painter during a call and put back before it returns.
constexpr char16_t kCRLF[] = u"\r\n";

// Restores a value of the painter when an operation ends, however it ends.
template <class T>
class TRestore {
 public:
  // FSaved is filled before the body overwrites the field, so the destructor has the old value.
  TRestore(T& AField, T ANew) : FField(AField), FSaved(AField) { AField = ANew; }
  ~TRestore() { FField = FSaved; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& FField;
  T FSaved;
};

// The last line's flag is left out. Writing the test as I + 1 keeps an empty list from wrapping
// below zero.
bool AnyWordBreakBeforeLast(const TPDFTextBlockFlags& AFlags) {
  for (size_t I = 0; I + 1 < AFlags.size(); ++I)
    if (AFlags[I].WordBreak) return true;
  return false;
}

}  // namespace

void TPDFPainter::SelectTextSize(double ASize) {
  if (FSelFont == nullptr) return;
  for (const auto& LKnown : FKnownFonts) {
    if (LKnown.first == FSelFont) {
      // A copy, because DoSelectFont updates the list the name is read from; the loop is left
      // straight after the call for the same reason.
      const ByteString LName = LKnown.second;
      DoSelectFont(FSelFont, LName, ASize);
      return;
    }
  }
  SelectFont(FSelFont, ASize);
}

// AOptions 0 places the block in the middle, 1 at the top, 2 at the bottom; 3 to 5 do the same but
// keep only the first line. The result is the number of lines kept, which can be 1 for a single
// empty line that is not drawn.
int32_t TPDFPainter::DrawWideTextBox(double ALeft, double ATop, double AWidth, double AHeight,
                                     const WideString& AText, int32_t AOptions, const WideString& ABreakString) {
  // 1
  bool LSingle = false;
  if (AOptions > 2) {
    AOptions -= 3;
    LSingle = true;
  }
  // 2
  std::vector<WideString> LLines;
  TPDFTextBlockFlags LFlags;
  WrapWideTextLines(AText, LLines, LFlags, ABreakString, AWidth);
  const double LHeight0 = static_cast<double>(LLines.size()) * TextHeight() +
                          (static_cast<double>(LLines.size()) - 1) * FTextSpacing;
  // 3: only the lines that fit; the last needs no spacing below it.
  if (LSingle || LHeight0 > AHeight) {
    const double LAdvance = TextHeight() + FTextSpacing;
    double LFit = 0;
    // Lines of height 12 with spacing 2 advance by 14. A box of 40 gives trunc(40 / 14) = 2, and
    // since 40 >= 12 + 2 * 14 a third line fits without spacing below it. An advance of 0 or less,
    // or an endless height, leaves LFit at 0.
    if (LAdvance > 0 && std::isfinite(AHeight)) {
      LFit = std::trunc(AHeight / LAdvance);
      if (AHeight >= TextHeight() + LFit * LAdvance) LFit += 1;
      if (LFit < 0) LFit = 0;
    }
    size_t LRemove;
    if (LSingle) {
      LRemove = LLines.empty() ? 0 : LLines.size() - 1;
    } else {
      const double LExcess = static_cast<double>(LLines.size()) - LFit;
      LRemove = LExcess > 0 ? static_cast<size_t>(LExcess) : 1;
    }
    if (LRemove > LLines.size()) LRemove = LLines.size();
    LLines.resize(LLines.size() - LRemove);
    // Flags run parallel to the lines, so both lists are cut together.
    LFlags.resize(LLines.size());
  }
  // 4
  while (LLines.size() >= 2 && LLines.back().empty()) {
    // Empty lines at the end would count towards the height and push a middle or bottom block
    // upwards.
    LLines.pop_back();
    LFlags.pop_back();
  }
  const int32_t LCount = static_cast<int32_t>(LLines.size());
  // 5-7: one line at least with some text.
  bool LAnyText = false;
  for (const WideString& LLine : LLines)
    if (!LLine.empty()) LAnyText = true;
  if (LAnyText || LCount > 1) {
    const double LHeight = LCount * TextHeight() + (LCount - 1) * FTextSpacing;
    // Y is the first baseline, one font top below the block's upper edge. With ATop 700, box
    // height 100, block height 40 and font top 9 it is 691 at the top, 661 in the middle and 631
    // at the bottom.
    double Y;
    if (AOptions == 1)
      Y = ATop - TextBound(2);
    else if (AOptions == 2)
      Y = ATop - AHeight + LHeight - TextBound(2);
    else
      Y = ATop - (AHeight - LHeight) / 2 - TextBound(2);
    double X = ALeft;
    if (FTextAlign == paCenter)
      X = ALeft + AWidth / 2;
    else if (FTextAlign == paRight)
      X = ALeft + AWidth;
    DrawTextLines(X, Y, LLines, LFlags, AWidth, false);
  }
  return LCount;
}

void TPDFPainter::FitWideTextBox(double ALeft, double ATop, double AWidth, double AHeight, const WideString& AText,
                                 int32_t AOptions, const WideString& ABreakString) {
  if (FSelFont == nullptr) return;
  const double LSize0 = FTextSize;
  const bool LGrow = AOptions >= 1000;
  // AOptions is read by digits: 1000 or more lets the size grow past the present one, a rest of
  // 100 or more refuses broken words, and the last two digits are the box option. 1104 means grow,
  // no broken words, single line, top. The double remainder brings negative values into 0..999.
  const int32_t LRest = ((AOptions % 1000) + 1000) % 1000;
  const bool LNoSplit = LRest >= 100;
  int32_t LBox = LRest % 100;
  const bool LSingle = LBox > 2;
  if (LSingle) LBox -= 3;
  if (LBox > 2) LBox = 0;

  double P = LSize0;
  double Q = 10;
  int32_t LRound = 0;
  // 1: a single line is first brought within the width, in steps that
  // become ten times finer each time the line fits.
  if (LSingle) {
    for (;;) {
      const double W = WideTextWidth(AText);
      if (W > AWidth) {
        // A step that would reach 0 is replaced by a quarter of the size, so P stays positive.
        if (P - Q <= 0) Q = P / 4;
        P -= Q;
        SelectTextSize(P);
      }
      ++LRound;
      if (W > AWidth && LRound <= 30) continue;
      if (Q / 10 >= 0.009) {
        P += Q;
        SelectTextSize(P);
        Q /= 10;
      }
      if (Q < 0.009 || LRound > 30) break;
    }
  }
  // 2: bisection on the height between the last size too large and the last
  // that fitted.
  Q = 10;
  double LTooLarge = 0;
  double LFits = 0;
  for (int32_t I = 0; I < 31; ++I) {
    bool LSplitSeen = false;
    double H;
    if (LSingle) {
      H = TextHeight();
    } else {
      std::vector<WideString> LLines;
      TPDFTextBlockFlags LFlags;
      WrapWideTextLines(AText, LLines, LFlags, ABreakString, AWidth);
      H = static_cast<double>(LLines.size()) * TextHeight() + (static_cast<double>(LLines.size()) - 1) * FTextSpacing;
      LSplitSeen = LNoSplit && AnyWordBreakBeforeLast(LFlags);
    }
    if (H > AHeight || LSplitSeen) {
      LTooLarge = P;
      // Until both bounds are known the step stays at 10; then P moves to their middle. If 15 is
      // the largest size that fits, a start at 12 goes to 22, 17, 14.5 and 15.75.
      if (LTooLarge != 0 && LFits != 0) Q = std::fabs(LTooLarge - LFits) / 2;
      // The size stays above 0: the step is halved instead.
      while (P - Q <= 0 && Q > 1e-9) Q /= 2;
      P -= Q;
    } else {
      LFits = P;
      if (LTooLarge != 0 && LFits != 0) Q = std::fabs(LTooLarge - LFits) / 2;
      P += Q;
    }
    SelectTextSize(P);
    if (Q < 0.001 && !LSplitSeen) break;
  }
  // 3: the size found (size 1 when none fitted), drawn as a wrapped box.
  double LFinal = LGrow ? LFits : std::min(LFits, LSize0);
  SelectTextSize(LFinal);
  try {
    DrawWideTextBox(ALeft, ATop, AWidth, AHeight, AText, LBox, ABreakString);
  } catch (...) {
    SelectTextSize(LSize0);
    throw;
  }
  SelectTextSize(LSize0);
}

int32_t TPDFPainter::DrawRotatedWideTextBox(double ALeft, double ATop, double AWidth, double AHeight, double AAngle,
                                            const WideString& AText, int32_t AOptions,
                                            const WideString& ABreakString) {
  int32_t LResult = 0;
  {
    TRestore<int32_t> LPrecision(PDFPrecNum, 8);
    // The offset was written first and the turn second, so they are undone in reverse. This
    // happens on failure too, or the content that follows would stay turned.
    const auto LUndo = [&] {
      AppendToSource(TurnText(-AAngle) + " 0 0 cm", 10);
      AppendToSource("1 0 0 1 " + NumberText(-ALeft) + NumberText(-ATop) + "cm", 10);
    };
    AppendToSource("1 0 0 1 " + NumberText(ALeft) + NumberText(ATop) + "cm", 10);
    AppendToSource(TurnText(AAngle) + " 0 0 cm", 10);
    try {
      LResult = DrawWideTextBox(0, 0, AWidth, AHeight, AText, AOptions, ABreakString);
    } catch (...) {
      LUndo();
      throw;
    }
    LUndo();
  }
  DoChange();
  return LResult;
}

void TPDFPainter::FitRotatedWideTextBox(double ALeft, double ATop, double AWidth, double AHeight, double AAngle,
                                        const WideString& AText, int32_t AOptions, const WideString& ABreakString) {
  {
    TRestore<int32_t> LPrecision(PDFPrecNum, 8);
    const auto LUndo = [&] {
      AppendToSource(TurnText(-AAngle) + " 0 0 cm", 10);
      AppendToSource("1 0 0 1 " + NumberText(-ALeft) + NumberText(-ATop) + "cm", 10);
    };
    AppendToSource("1 0 0 1 " + NumberText(ALeft) + NumberText(ATop) + "cm", 10);
    AppendToSource(TurnText(AAngle) + " 0 0 cm", 10);
    try {
      FitWideTextBox(0, 0, AWidth, AHeight, AText, AOptions, ABreakString);
    } catch (...) {
      LUndo();
      throw;
    }
    LUndo();
  }
  DoChange();
}

void TPDFPainter::WideComb(double ALeft, double ATop, double AWidth, double AHeight, const WideString& AText,
                           int32_t ABlocks) {
  if (ABlocks <= 0) return;
  // Read before LCentred overwrites it, since the old alignment still picks the cells.
  // Right-aligned, 3 characters in 8 cells take cells 5, 6 and 7 counted from 0; otherwise they
  // start at cell 0. Characters beyond ABlocks are dropped.
  const TPDFAlignment LAlign = FTextAlign;
  TRestore<TPDFAlignment> LCentred(FTextAlign, paCenter);
  const size_t LCount = std::min(AText.size(), static_cast<size_t>(ABlocks));
  const double LCell = AWidth / ABlocks;
  for (size_t I = 0; I < LCount; ++I) {
    const size_t LIndex = LAlign == paRight ? static_cast<size_t>(ABlocks) - LCount + I : I;
    FitWideTextBox(ALeft + static_cast<double>(LIndex) * LCell, ATop, LCell, AHeight, WideString(1, AText[I]), 0,
                   kCRLF);
  }
}

// The delimiter follows each line, the last included; a line flagged ForcedBreak gets ABreakString
// before it. Lines ab (forced) and cd with break # and delimiter | give ab#|cd|.
WideString TPDFPainter::GetWrappedWideTextBreakString(double AWidth, const WideString& AText,
                                                      const WideString& ADelimiter, const WideString& ABreakString) {
  std::vector<WideString> LLines;
  TPDFTextBlockFlags LFlags;
  WrapWideTextLines(AText, LLines, LFlags, ABreakString, AWidth);
  WideString LResult;
  for (size_t I = 0; I < LLines.size(); ++I) {
    LResult += LLines[I];
    if (LFlags[I].ForcedBreak) LResult += ABreakString;
    LResult += ADelimiter;
  }
  return LResult;
}

}  // namespace zembra
