// Content-stream painter: wrapping text to a width, and drawing blocks of
// lines (split at a delimiter, or wrapped) as one text object with a fixed
// leading, aligned or justified, with their highlight and underlines.
#include <cmath>
#include <string_view>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// 0 for an empty line, else 1 + its blanks.
int32_t CountWideWords(const WideString& ALine) {
  if (ALine.empty()) return 0;
  int32_t LCount = 1;
  for (const char16_t C : ALine)
    if (C == u' ') ++LCount;
  return LCount;
}

// Reads the next token of ARest: the break string itself, or a word up to
// the next blank, the break string or just after a semicolon; leading
// blanks go to APending. Every call either consumes the break string, or
// blanks, or a word, so reading always comes to the end.
std::u16string_view NextWideWord(std::u16string_view& ARest, WideString& APending, std::u16string_view ABreak,
                                 bool& AIsBreak) {
  AIsBreak = false;
  if (!ABreak.empty() && ARest.substr(0, ABreak.size()) == ABreak) {
    AIsBreak = true;
    const std::u16string_view LToken = ARest.substr(0, ABreak.size());
    ARest.remove_prefix(ABreak.size());
    return LToken;
  }
  size_t LBlanks = 0;
  while (LBlanks < ARest.size() && ARest[LBlanks] == u' ') ++LBlanks;
  APending.append(ARest.substr(0, LBlanks));
  ARest.remove_prefix(LBlanks);
  size_t LEnd = ARest.find(u' ');
  // A semicolon ends the word when a blank follows later. Only the word up
  // to the blank is searched, so reading a text stays linear.
  if (LEnd != std::u16string_view::npos && LEnd > 1) {
    const size_t LSemicolon = ARest.substr(0, LEnd).find(u';', 1);
    if (LSemicolon != std::u16string_view::npos) LEnd = LSemicolon + 1;
  }
  // A break string that starts after the end of the word does not matter.
  const std::u16string_view LWindow =
      LEnd == std::u16string_view::npos ? ARest : ARest.substr(0, LEnd + ABreak.size());
  const size_t LBreakAt = ABreak.empty() ? std::u16string_view::npos : LWindow.find(ABreak);
  if (LBreakAt != std::u16string_view::npos && (LEnd == std::u16string_view::npos || LBreakAt < LEnd))
    LEnd = LBreakAt;
  if (LEnd == std::u16string_view::npos) LEnd = ARest.size();
  const std::u16string_view LToken = ARest.substr(0, LEnd);
  ARest.remove_prefix(LEnd);
  return LToken;
}

// "(" + AText with its escapes + ")".
ByteString LiteralString(std::string_view AText) {
  ByteString LResult = "(";
  for (const char C : AText) {
    switch (C) {
      case '\b': LResult += "\\b"; break;
      case '\t': LResult += "\\t"; break;
      case '\n': LResult += "\\n"; break;
      case '\f': LResult += "\\f"; break;
      case '\r': LResult += "\\r"; break;
      case '(': LResult += "\\("; break;
      case ')': LResult += "\\)"; break;
      case '\\': LResult += "\\\\"; break;
      default: LResult += C;
    }
  }
  LResult += ')';
  return LResult;
}

}  // namespace

// ---------------------------------------------------------------------------
// Showing text

void TPDFPainter::ShowText(const WideString& AText, std::string_view AOperator, const ByteString* AWordGap) {
  if (!AWordGap && !FSelFont->HasFallbacks()) {
    AppendLiteralString(FSelFont->GetCharacterCodes(AText), AOperator);
    return;
  }
  const std::vector<TPDFTextRun> LRuns = FSelFont->LayOutText(AText);
  if (!AWordGap && (LRuns.empty() || (LRuns.size() == 1 && LRuns[0].Font == FSelFont))) {
    AppendLiteralString(LRuns.empty() ? ByteString() : LRuns[0].Codes, AOperator);
    return;
  }
  if (AOperator == "'") AppendToSource("T*", 10);
  TPDFFont* LCurrent = FSelFont;
  for (const TPDFTextRun& LRun : LRuns) {
    if (LRun.Font != LCurrent) {
      // The run's font at the same size; fallback fonts go by their own
      // resource names.
      AppendToSource("/" + LRun.Font->FName + " " + NumberText(FTextSize) + "Tf", 10);
      LCurrent = LRun.Font;
    }
    if (!AWordGap) {
      AppendLiteralString(LRun.Codes, "Tj");
      continue;
    }
    // The words of the run in one text array, each blank followed by the gap.
    ByteString LArray = "[";
    size_t LStart = 0;
    for (const size_t LEnd : LRun.BlankEnds) {
      if (LEnd <= LStart || LEnd > LRun.Codes.size()) continue;
      LArray += LiteralString(std::string_view(LRun.Codes).substr(LStart, LEnd - LStart));
      LArray += " " + *AWordGap;
      LStart = LEnd;
    }
    if (LStart < LRun.Codes.size()) LArray += LiteralString(std::string_view(LRun.Codes).substr(LStart));
    AppendToSource(LArray + "] TJ", 10);
  }
  if (LCurrent != FSelFont) AppendToSource(FontLine, 10);
}

// ---------------------------------------------------------------------------
// Wrapping

void TPDFPainter::WrapWideTextLines(const WideString& AText, std::vector<WideString>& ALines,
                                    TPDFTextBlockFlags& AFlags, const WideString& ABreakString, double AWidth) {
  ALines.clear();
  AFlags.clear();
  // The width of a text is the sum of its characters' shares (see
  // WideTextWidth), so lines are measured as they grow.
  const double LScale = FTextScaling / 100;
  const double LSizeScale = FSelFont ? FTextSize / 1000 : 0;
  const auto LAdvance = [&](char32_t C) {
    double LWidth = FTextCharSpacing;
    if (FSelFont) LWidth += FSelFont->CharWidth(static_cast<int32_t>(C)) * LSizeScale;
    if (C == U' ') LWidth += FTextWordSpacing;
    return LWidth * LScale;
  };
  // The advances of characters below U+0100 are worked out once a text.
  double LLatin[256];
  bool LLatinKnown[256] = {};
  const auto LCharWidth = [&](char32_t C) {
    if (C >= 256) return LAdvance(C);
    if (!LLatinKnown[C]) {
      LLatin[C] = LAdvance(C);
      LLatinKnown[C] = true;
    }
    return LLatin[C];
  };
  // A pair of surrogates is one character, as WideTextWidth counts it.
  const auto LWidthOf = [&](std::u16string_view AText) {
    double LWidth = 0;
    ForEachCodePoint(AText, [&](char32_t C) { LWidth += LCharWidth(C); });
    return LWidth;
  };
  // The length in units of the character at AText[AAt].
  const auto LUnits = [](std::u16string_view AText, size_t AAt) -> size_t {
    return AAt + 1 < AText.size() && AText[AAt] >= 0xD800 && AText[AAt] <= 0xDBFF && AText[AAt + 1] >= 0xDC00 &&
                   AText[AAt + 1] <= 0xDFFF
               ? 2
               : 1;
  };
  // The spacing after the last character does not count.
  const double LTail = LScale * FTextCharSpacing;
  const auto LAdd = [&](WideString&& ALine, bool AForced, bool AWordBreak) {
    AFlags.push_back({CountWideWords(ALine), AForced, AWordBreak});
    ALines.push_back(std::move(ALine));
  };

  std::u16string_view LRest = AText;
  const std::u16string_view LBreak = ABreakString;
  WideString LLine;
  double LLineWidth = 0;
  WideString LPending;
  while (!LRest.empty()) {
    const std::u16string_view LBefore = LRest;
    bool LIsBreak = false;
    const std::u16string_view LToken = NextWideWord(LRest, LPending, LBreak, LIsBreak);
    if (LIsBreak) {
      LAdd(std::move(LLine), true, false);
      LLine.clear();
      LLineWidth = 0;
      LPending.clear();
      continue;
    }
    const bool LWithBlanks = !LLine.empty();
    const size_t LLength = LLine.size() + (LWithBlanks ? LPending.size() : 0) + LToken.size();
    const double LWidth = LLineWidth + (LWithBlanks ? LWidthOf(LPending) : 0) + LWidthOf(LToken);
    // Not (a > b): a width that is not a number never overflows.
    const bool LOverflow = LLength >= 2 && LWidth - LTail > AWidth;
    if (!LOverflow) {
      if (LWithBlanks) LLine += LPending;
      LLine += LToken;
      LLineWidth = LWidth;
    } else if (!LLine.empty()) {
      LAdd(std::move(LLine), false, false);
      LLine.clear();
      LLineWidth = 0;
      // The word is read again at the start of the next line, without the
      // blanks before it.
      LRest = LBefore.substr(LBefore.size() - LRest.size() - LToken.size());
    } else {
      // One word wider than the column: its longest prefix that fits, at
      // least one character; the rest is read again.
      size_t LKeep = LUnits(LToken, 0);
      double LPieceWidth = LWidthOf(LToken.substr(0, LKeep));
      while (LKeep < LToken.size()) {
        const size_t LNextUnits = LUnits(LToken, LKeep);
        const double LNext = LPieceWidth + LWidthOf(LToken.substr(LKeep, LNextUnits));
        if (LNext - LTail > AWidth) break;
        LPieceWidth = LNext;
        LKeep += LNextUnits;
      }
      LAdd(WideString(LToken.substr(0, LKeep)), false, true);
      LRest = LBefore.substr(LBefore.size() - LRest.size() - (LToken.size() - LKeep));
    }
    LPending.clear();
  }
  if (!LLine.empty()) LAdd(std::move(LLine), false, false);
}

WideString TPDFPainter::GetWrappedWideText(double AWidth, const WideString& AText, const WideString& ADelimiter,
                                           const WideString& ABreakString) {
  std::vector<WideString> LLines;
  TPDFTextBlockFlags LFlags;
  WrapWideTextLines(AText, LLines, LFlags, ABreakString, AWidth);
  WideString LResult;
  for (const WideString& LLine : LLines) {
    LResult += LLine;
    LResult += ADelimiter;
  }
  return LResult;
}

double TPDFPainter::GetWrappedWideTextHeight(double AWidth, const WideString& AText, const WideString& ABreakString) {
  const int32_t LCount = GetWrappedWideTextLineCount(AWidth, AText, ABreakString);
  return LCount * TextHeight() + (LCount - 1) * FTextSpacing;
}

int32_t TPDFPainter::GetWrappedWideTextLineCount(double AWidth, const WideString& AText,
                                                 const WideString& ABreakString) {
  std::vector<WideString> LLines;
  TPDFTextBlockFlags LFlags;
  WrapWideTextLines(AText, LLines, LFlags, ABreakString, AWidth);
  return static_cast<int32_t>(LLines.size());
}

// ---------------------------------------------------------------------------
// Blocks

void TPDFPainter::DrawMultiLineWideText(double AXPos, double AYPos, const WideString& ADelimiter,
                                        const WideString& AText, double AWidth, const TPDFTextBlockFlags& AFlags) {
  std::vector<WideString> LLines;
  if (ADelimiter.empty()) {
    LLines.push_back(AText);
  } else {
    size_t LStart = 0;
    for (;;) {
      const size_t LAt = AText.find(ADelimiter, LStart);
      if (LAt == WideString::npos) {
        LLines.push_back(AText.substr(LStart));
        break;
      }
      LLines.push_back(AText.substr(LStart, LAt - LStart));
      LStart = LAt + ADelimiter.size();
    }
  }
  DrawTextLines(AXPos, AYPos, LLines, AFlags, AWidth, false);
}

void TPDFPainter::DrawWrappedWideText(double AXPos, double AYPos, double AWidth, const WideString& AText,
                                      const WideString& ABreakString) {
  std::vector<WideString> LLines;
  TPDFTextBlockFlags LFlags;
  WrapWideTextLines(AText, LLines, LFlags, ABreakString, AWidth);
  DrawTextLines(AXPos, AYPos, LLines, LFlags, AWidth, true);
}

void TPDFPainter::DrawTextLines(double AXPos, double AYPos, const std::vector<WideString>& ALines,
                                const TPDFTextBlockFlags& AFlags, double AWidth, bool AWrapped) {
  if (FSelFont == nullptr || ALines.empty()) return;
  const double LPitch = TextHeight() + FTextSpacing;
  const double LScale = FTextScaling / 100;
  const size_t LCount = ALines.size();
  const auto LForced = [&](size_t I) { return I < AFlags.size() && AFlags[I].ForcedBreak; };
  // Whether line I is stretched to the width.
  const auto LStretched = [&](size_t I) {
    if (!(AWidth > 0) || !std::isfinite(AWidth)) return false;
    switch (FTextAlign) {
      case paJustified: return I + 1 < LCount && !LForced(I);
      case paForceJustified: return true;
      case paLastJustified: return !LForced(I);
      default: return false;
    }
  };
  // Start and width of every line, for the alignment and the decorations;
  // lines set from the left without decorations need only the last width
  // (where the text ends).
  const bool LAllWidths = FTextAlign == paRight || FTextAlign == paCenter || FTextHighlight != hsNone ||
                          FTextUnderline != usNone;
  std::vector<TTextPiece> LPieces(LCount);
  for (size_t I = 0; I < LCount; ++I) {
    const bool LMeasured = LAllWidths || I + 1 == LCount;
    const double W = LStretched(I)  ? AWidth
                     : LMeasured ? WideTextWidth(ALines[I]) - LScale * FTextCharSpacing
                                 : 0;
    double X = AXPos;
    if (FTextAlign == paRight)
      X = AWrapped ? AXPos + AWidth - W : AXPos - W;
    else if (FTextAlign == paCenter)
      X = AWrapped ? AXPos + (AWidth - W) / 2 : AXPos - W / 2;
    LPieces[I] = {X, AYPos - static_cast<double>(I) * LPitch, W};
  }
  std::vector<TTextPiece> LDecorated;
  for (size_t I = 0; I < LCount; ++I)
    if (!ALines[I].empty()) LDecorated.push_back(LPieces[I]);

  if (FTextHighlight != hsNone && !LDecorated.empty()) DrawHighlightBoxes(LDecorated);

  WriteTextState(!AWrapped);
  BeginTextObject();
  bool LSpacingWritten = false;
  if (FTextAlign == paCenter || FTextAlign == paRight) {
    for (size_t I = 0; I < LCount; ++I) {
      AppendToSource("1 0 0 1 " + NumberText(LPieces[I].X) + NumberText(LPieces[I].Y) + "Tm", 10);
      ShowText(ALines[I], "Tj");
    }
  } else {
    AppendToSource("1 0 0 1 " + NumberText(AXPos) + NumberText(AYPos + LPitch) + "Tm", 10);
    AppendToSource(NumberText(LPitch) + "TL", 10);
    const bool LTwoByte = FSelFont->HasTwoByteCodes();
    double LWrittenWS = FTextWordSpacing;
    double LWrittenCS = FTextCharSpacing;
    for (size_t I = 0; I < LCount; ++I) {
      double LWS = FTextWordSpacing;
      double LCS = FTextCharSpacing;
      if (LStretched(I)) {
        const double LSlack = AWidth - WideTextWidth(ALines[I]) + LScale * FTextCharSpacing;
        const int32_t LWords = AWrapped && I < AFlags.size() ? AFlags[I].WordCount : CountWideWords(ALines[I]);
        if (LWords > 1)
          LWS += LSlack / (LWords - 1) / LScale;
        else if (LWords == 1 && ALines[I].size() > 1)
          LCS += LSlack / static_cast<double>(ALines[I].size() - 1) / LScale;
        if (!std::isfinite(LWS)) LWS = FTextWordSpacing;
        if (!std::isfinite(LCS)) LCS = FTextCharSpacing;
      }
      // Word spacing applies to the one-byte code 32 only: with two-byte
      // codes the blanks of a stretched line are widened by the text array.
      const bool LByArray = LTwoByte && LWS != 0 && ALines[I].find(u' ') != WideString::npos && FTextSize > 0;
      if (LWS != LWrittenWS && !LTwoByte) {
        AppendToSource(NumberText(LWS) + "Tw", 10);
        LWrittenWS = LWS;
        LSpacingWritten = true;
      }
      if (LCS != LWrittenCS) {
        AppendToSource(NumberText(LCS) + "Tc", 10);
        LWrittenCS = LCS;
        LSpacingWritten = true;
      }
      if (LByArray) {
        AppendToSource("T*", 10);
        // The whole line is laid out at once: right-to-left words keep
        // their reading order.
        const ByteString LGap = NumberText(-LWS * 1000 / FTextSize);
        ShowText(ALines[I], "Tj", &LGap);
      } else {
        ShowText(ALines[I], "'");
      }
    }
    // The spacing in force differs from the painter's when the last line
    // was stretched: the next text writes it again.
    if (LWrittenWS != FTextWordSpacing || LWrittenCS != FTextCharSpacing) LSpacingWritten = true;
    else LSpacingWritten = false;
  }
  AppendToSource("ET", 10);
  FontChanged = false;
  FontColorChanged = false;
  FontScalingChanged = false;
  FontRiseChanged = false;
  FontSpacingChanged = LSpacingWritten;
  FLastX = LPieces.back().X + LPieces.back().W;
  FLastY = LPieces.back().Y;

  if (FTextUnderline != usNone && !LDecorated.empty()) DrawUnderlines(LDecorated);
  DoChange();
}

}  // namespace zembra
