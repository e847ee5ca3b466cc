// Text operations: drawing text on the selected page (lines, turned lines,
// spaced characters, blocks, wrapped text, boxes with and without fitting,
// arcs, appended text), measuring it, and the formatting settings that the
// drawing uses (size, alignment, colours, decorations, spacing, kerning,
// styles). Text is drawn and measured in the selected font; the operations
// that need a font add Helvetica when there is none.
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraErrors.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// True only if no value is NaN or infinite. Callers test their raw numbers with it before
// converting them to points, so one bad argument refuses the whole call.
bool Finite(std::initializer_list<double> AValues) {
  for (const double V : AValues)
    if (!std::isfinite(V)) return false;
  return true;
}

}  // namespace

// ===========================================================================
// Services of the text family

bool TZembra::EnsureFont() {
  // A font is added when none is selected, and also when the document holds no fonts at all.
  // Operations that call this can therefore change the document even if they only measure.
  if (!FState->SelFont || FState->SelDoc->FontCount() == 0) {
    if (AddStandardFont(4) == 0) return false;
  }
  TPDFPainter* P = SelPainter();
  // A painter that lost its font (a page selected without one) takes the
  // selected font again.
  if (P && P->GetSelFont() == nullptr) DoSelectFont(FState->SelFont);
  // True says that a font is selected, not that there is a painter: P may be null here, which is
  // why callers fetch and test the painter themselves.
  return FState->SelFont != nullptr;
}

// The width of one capital W in user units, which the wrapping and box operations use as the
// narrowest width they accept.
double TZembra::MinimumTextWidth() {
  TPDFPainter* P = SelPainter();
  if (!FState->SelFont || !P || !P->GetSelFont()) return 0;
  // A CJK font is measured through two-byte codes. The length 2 must be given, because the string
  // begins with a zero byte and would otherwise be taken as empty.
  if (P->GetSelFont()->GetFontType() == ftCJK) return LengthFromPoints(P->TextWidth(ByteString("\0W", 2)));
  return LengthFromPoints(P->WideTextWidth(u"W"));
}

// Returns the text in the form the selected font can draw, or throws. Control characters may be
// lost silently; any other character the font lacks must be covered by fallback fonts, or the
// whole text is refused.
WideString TZembra::FixText(const WideString& AText) {
  if (!FState->SelFont) return AText;
  WideString LFixed = FState->SelFont->FixWideText(AText);
  // A changed length is the sign that FixWideText left characters out; the rest of the block finds
  // out whether they matter.
  if (LFixed.size() != AText.size()) {
    WideString LWithoutControls;
    // Removes only the control characters the font has no glyph for. "A", a line feed and "B"
    // become "AB" in a font without a line feed.
    for (const char16_t C : AText)
      if (C >= 0x20 || FState->SelFont->CharacterExists(C)) LWithoutControls.push_back(C);
    // If what remains is drawable, nothing but control characters was lost, and the font's own
    // fixed text can be used.
    if (FState->SelFont->CanDrawText(LWithoutControls)) return LFixed;
    // A font whose codes the engine chooses draws the characters its face
    // lacks from installed faces that have them, each as a font of its own
    // on the page.
    std::vector<TPDFFont*> LFallbacks;
    // The order matters: fallbacks are prepared only for a font that accepts them, and LFallbacks
    // is used only after the preparation succeeded.
    if (FState->SelFont->AcceptsFallback() && FState->SelFont->PrepareFallbacks(LWithoutControls, LFallbacks)) {
      // The fallback fonts have to be made known to the page that will use them. Without a page
      // dictionary this is skipped and the text is still returned.
      if (TPDFPageTree* Tree = FState->SelDoc->PageTree(); Tree && Tree->PageDict())
        for (TPDFFont* F : LFallbacks) Tree->UseFont(F);
      // LFixed would be wrong here, since it already lacks the characters the fallback fonts are
      // to draw.
      return LWithoutControls;
    }
    // The code is set before the throw, so the reason is recorded when the exception ends the
    // calling operation.
    SetErrorCode(zeTextNotDrawable);
    throw std::runtime_error("the selected font cannot draw the text");
  }
  return LFixed;
}

// Fixes the pieces between separators one by one and puts the separators back unchanged. The font
// may be unable to draw a separator, and FixText on the whole text could then drop it or refuse
// the text. With separator "|", "a|b" is fixed as "a" and "b" and joined again as "a|b".
WideString TZembra::PrepareText(const WideString& AText, const WideString& ASeparator) {
  // Mostly the text holds no separator: it is prepared whole, without a copy.
  if (ASeparator.empty() || AText.find(ASeparator) == WideString::npos) return FixText(AText);
  WideString Result;
  size_t Start = 0;
  for (;;) {
    const size_t At = AText.find(ASeparator, Start);
    // The last piece is handled here, also when it is empty because the text ends with a
    // separator, so a trailing separator is kept.
    if (At == WideString::npos) {
      Result += FixText(AText.substr(Start));
      return Result;
    }
    Result += FixText(AText.substr(Start, At - Start));
    Result += ASeparator;
    // Moves past the whole separator. The loop ends because an empty separator was turned away
    // above; with one, Start would stay where it is.
    Start = At + ASeparator.size();
  }
}

// Avoids a copy when the text can be drawn as it stands. The result refers either to AText or to
// AStore, so both must outlive its use; callers pass a local string that lives until the painter
// call is done.
const WideString& TZembra::PreparedText(const WideString& AText, const WideString& ASeparator, WideString& AStore) {
  if (!FState->SelFont) return AText;
  // The shortcut needs a text without separators, because CanDrawText would judge the separator as
  // a character to be drawn.
  if ((ASeparator.empty() || AText.find(ASeparator) == WideString::npos) && FState->SelFont->CanDrawText(AText))
    return AText;
  AStore = PrepareText(AText, ASeparator);
  return AStore;
}

// ===========================================================================
// Drawing text

int32_t TZembra::DrawText(double XPos, double YPos, const WideString& Text) {
  return Guard(0, [&] {
    // Empty text counts as done, and it is tested before EnsureFont so that such a call adds no
    // font.
    if (Text.empty()) return 1;
    // The numbers are tested first, so a call refused for its position does not add a font either.
    if (!Finite({XPos, YPos}) || !EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    // If FixText throws, the painter has not been called yet and nothing is drawn.
    P->DrawWideText(XToPoints(XPos), YToPoints(YPos), FixText(Text));
    return 1;
  });
}

int32_t TZembra::DrawRotatedText(double XPos, double YPos, double Angle, const WideString& Text) {
  return Guard(0, [&] {
    // The range test is written as a negation so that a NaN angle fails it. Both 0 and 360 are
    // accepted. Unlike DrawText, empty text answers 0 here.
    if (Text.empty() || !(Angle >= 0 && Angle <= 360) || !Finite({XPos, YPos})) return 0;
    if (!EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    P->DrawRotatedWideText(XToPoints(XPos), YToPoints(YPos), Angle, FixText(Text));
    return 1;
  });
}

// Draws one character at a time at fixed steps from XPos, whatever the width of each character.
// All of the text is checked before the first character is drawn, so an undrawable one does not
// leave half a line on the page.
int32_t TZembra::DrawSpacedText(double XPos, double YPos, double Spacing, const WideString& Text) {
  return Guard(0, [&] {
    if (!EnsureFont()) return 0;
    if (Text.empty()) return 1;
    if (!Finite({XPos, YPos, Spacing})) return 0;
    // Nothing is drawn when a character cannot be; a pair of surrogates is
    // one character.
    FixText(Text);
    // Splitting into code points makes the index below count characters rather than UTF-16 units,
    // so a surrogate pair takes one step.
    const std::u32string Chars = CodePointsOf(Text);
    for (size_t I = 0; I < Chars.size(); ++I) {
      WideString One;
      AppendUTF16(One, Chars[I]);
      One = FixText(One);
      // A character that FixText drops draws nothing but keeps its step, so the characters after
      // it do not move up.
      if (One.empty()) continue;
      // The position is computed from the index and not summed up, which keeps rounding errors
      // from growing along the line. With XPos 10 and Spacing 5, the third character stands at 20.
      if (DrawText(XPos + static_cast<double>(I) * Spacing, YPos, One) == 0) return 0;
    }
    return 1;
  });
}

int32_t TZembra::DrawMultiLineText(double XPos, double YPos, const WideString& Delimiter, const WideString& Text) {
  return Guard(0, [&] {
    if (Text.empty()) return 1;
    if (!Finite({XPos, YPos}) || !EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    // The same delimiter goes to PrepareText and to the painter: the first must leave it intact
    // for the second to find the line ends.
    P->DrawMultiLineWideText(XToPoints(XPos), YToPoints(YPos), Delimiter, PrepareText(Text, Delimiter), 0);
    return 1;
  });
}

int32_t TZembra::DrawRotatedMultiLineText(double XPos, double YPos, double Angle, const WideString& Delimiter,
                                          const WideString& Text) {
  return Guard(0, [&] {
    // The same angle and empty-text rules as in DrawRotatedText, so empty text answers 0 although
    // DrawMultiLineText answers 1.
    if (Text.empty() || !(Angle >= 0 && Angle <= 360) || !Finite({XPos, YPos})) return 0;
    if (!EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    P->DrawRotatedMultiLineWideText(XToPoints(XPos), YToPoints(YPos), Angle, Delimiter, PrepareText(Text, Delimiter));
    return 1;
  });
}

int32_t TZembra::DrawWrappedText(double XPos, double YPos, double Width, const WideString& Text) {
  return Guard(0, [&] {
    if (!EnsureFont() || !Finite({XPos, YPos, Width})) return 0;
    // A column narrower than one W is refused; one exactly as wide is accepted.
    if (MinimumTextWidth() > Width) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    // Empty text answers 1, but only after the font, the numbers and the width have passed their
    // checks.
    if (!Text.empty()) {
      const WideString& Break = FState->SelDoc->BreakString;
      // Holds the fixed text if one is needed. It must stay alive until the painter returns, since
      // PreparedText may hand out a reference to it.
      WideString LPrepared;
      P->DrawWrappedWideText(XToPoints(XPos), YToPoints(YPos), LengthToPoints(Width),
                             PreparedText(Text, Break, LPrepared), Break);
    }
    return 1;
  });
}

int32_t TZembra::DrawTextBox(double Left, double Top, double Width, double Height, const WideString& Text,
                             int32_t Options) {
  return Guard(0, [&] {
    if (Options < 0 || Options > 5 || !Finite({Left, Top, Width, Height})) return 0;
    if (MinimumTextWidth() > Width) return 0;
    if (!EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    const WideString& Break = FState->SelDoc->BreakString;
    WideString LPrepared;
    // The painter's own result is returned, not a plain 1, so a change to DrawWideTextBox reaches
    // the caller directly.
    return P->DrawWideTextBox(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                              PreparedText(Text, Break, LPrepared), Options, Break);
  });
}

int32_t TZembra::DrawRotatedTextBox(double Left, double Top, double Width, double Height, double Angle,
                                    const WideString& Text, int32_t Options) {
  return Guard(0, [&] {
    // The angle only has to be finite here; the 0 to 360 limit of DrawRotatedText does not apply.
    if (Options < 0 || Options > 5 || !Finite({Left, Top, Width, Height, Angle})) return 0;
    if (MinimumTextWidth() > Width) return 0;
    if (!EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    const WideString& Break = FState->SelDoc->BreakString;
    WideString LPrepared;
    return P->DrawRotatedWideTextBox(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                                     Angle, PreparedText(Text, Break, LPrepared), Options, Break);
  });
}

namespace {

// Splits the option into its last two digits, which must be 0 to 2, and a rest made of the
// optional flags 100 and 1000. 1102 splits into 2 and 1100 and passes; 203 fails on both parts.
// The test for negatives is needed because -1 % 100 is -1 in C++, which would leave flags of 0 and
// pass the other tests.
bool FitOptionOK(int32_t AOptions) {
  const int32_t Box = AOptions % 100;
  const int32_t Flags = AOptions - Box;
  return AOptions >= 0 && Box <= 2 && (Flags == 0 || Flags == 100 || Flags == 1000 || Flags == 1100);
}

}  // namespace

int32_t TZembra::FitTextBox(double Left, double Top, double Width, double Height, const WideString& Text,
                            int32_t Options) {
  return Guard(0, [&] {
    // There is no minimum width as in DrawTextBox: a box narrower than one W is passed on to be
    // fitted.
    if (!FitOptionOK(Options) || !Finite({Left, Top, Width, Height})) return 0;
    if (!EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    const WideString& Break = FState->SelDoc->BreakString;
    WideString LPrepared;
    P->FitWideTextBox(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                      PreparedText(Text, Break, LPrepared), Options, Break);
    // Reports only that the painter was called, while DrawTextBox returns what the painter
    // answered.
    return 1;
  });
}

int32_t TZembra::FitRotatedTextBox(double Left, double Top, double Width, double Height, double Angle,
                                   const WideString& Text, int32_t Options) {
  return Guard(0, [&] {
    // FitOptionOK is shared with FitTextBox, so both accept the same numbers; the angle must only
    // be finite.
    if (!FitOptionOK(Options) || !Finite({Left, Top, Width, Height, Angle})) return 0;
    if (!EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    const WideString& Break = FState->SelDoc->BreakString;
    WideString LPrepared;
    P->FitRotatedWideTextBox(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height), Angle,
                             PreparedText(Text, Break, LPrepared), Options, Break);
    return 1;
  });
}

int32_t TZembra::DrawTextArc(double XPos, double YPos, double Radius, double Angle, const WideString& Text,
                             int32_t DrawOptions) {
  return Guard(0, [&] {
    if (Text.empty() || DrawOptions < 0 || DrawOptions > 1) return 0;
    // A circle of no size has no room for text.
    if (!Finite({XPos, YPos, Radius, Angle}) || Radius == 0) return 0;
    if (!EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    const double R = LengthToPoints(Radius);
    // Tested again after the conversion, because a finite radius can overflow to infinity or
    // shrink to 0 when it is scaled to points.
    if (!std::isfinite(R) || R == 0) return 0;
    P->DrawWideTextArc(XToPoints(XPos), YToPoints(YPos), R, Angle, FixText(Text), DrawOptions);
    return 1;
  });
}

int32_t TZembra::AppendText(const WideString& Text) {
  return Guard(0, [&] {
    if (Text.empty()) return 1;
    if (!EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    // No position is passed; the painter decides where the text continues.
    P->AppendText(FixText(Text));
    return 1;
  });
}

int32_t TZembra::AppendSpace(double RelativeSpace) {
  return Guard(0, [&] {
    if (!EnsureFont() || !Finite({RelativeSpace})) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    // The space is a multiple of the current text height, so it grows with the font size: 0.5 at a
    // height of 12 points gives 6 points. No unit conversion is needed, as TextHeight is already
    // in points.
    P->AppendSpace(RelativeSpace * P->TextHeight());
    return 1;
  });
}

// ===========================================================================
// Measuring text

double TZembra::GetTextWidth(const WideString& Text) {
  return Guard(0.0, [&] {
    if (!EnsureFont()) return 0.0;
    // Cleared after EnsureFont, so an error set while adding a font remains when that fails, and
    // before FixText, so its refusal of the text remains visible beside the 0.0.
    ClearErrorCode();
    TPDFPainter* P = SelPainter();
    // Measures the text as DrawText would draw it, so dropped characters add no width. Through
    // FixText, measuring may also register fallback fonts on the page.
    return P ? LengthFromPoints(P->WideTextWidth(FixText(Text))) : 0.0;
  });
}

double TZembra::GetTextHeight() {
  return Guard(0.0, [&] {
    if (!EnsureFont()) return 0.0;
    ClearErrorCode();
    TPDFPainter* P = SelPainter();
    return P ? LengthFromPoints(P->TextHeight()) : 0.0;
  });
}

double TZembra::GetTextAscent() {
  return Guard(0.0, [&] {
    if (!EnsureFont()) return 0.0;
    ClearErrorCode();
    TPDFPainter* P = SelPainter();
    return P ? LengthFromPoints(P->TextAscent()) : 0.0;
  });
}

double TZembra::GetTextDescent() {
  return Guard(0.0, [&] {
    if (!EnsureFont()) return 0.0;
    ClearErrorCode();
    TPDFPainter* P = SelPainter();
    return P ? LengthFromPoints(P->TextDescent()) : 0.0;
  });
}

double TZembra::GetTextBound(int32_t Edge) {
  return Guard(0.0, [&] {
    if (!EnsureFont()) return 0.0;
    ClearErrorCode();
    TPDFPainter* P = SelPainter();
    // Edge goes to the painter unchecked; which edges exist is decided there.
    return P ? LengthFromPoints(P->TextBound(Edge)) : 0.0;
  });
}

WideString TZembra::GetWrappedText(double Width, const WideString& Delimiter, const WideString& Text) {
  return Guard(WideString(), [&] {
    // A width equal to one W is refused here and in the other wrapped-text measurements, whereas
    // DrawWrappedText accepts it.
    if (!EnsureFont() || !Finite({Width}) || MinimumTextWidth() >= Width) return WideString();
    TPDFPainter* P = SelPainter();
    if (!P) return WideString();
    const WideString& Break = FState->SelDoc->BreakString;
    WideString LPrepared;
    // Two separate strings are at work: Break is the document's break string within the input,
    // while Delimiter comes from the caller and is not used when the text is prepared.
    return P->GetWrappedWideText(LengthToPoints(Width), PreparedText(Text, Break, LPrepared), Delimiter, Break);
  });
}

double TZembra::GetWrappedTextHeight(double Width, const WideString& Text) {
  return Guard(0.0, [&] {
    if (!EnsureFont() || !Finite({Width}) || MinimumTextWidth() >= Width) return 0.0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0.0;
    const WideString& Break = FState->SelDoc->BreakString;
    WideString LPrepared;
    // The width goes to the painter in points and the height comes back in points, so both need
    // converting.
    return LengthFromPoints(
        P->GetWrappedWideTextHeight(LengthToPoints(Width), PreparedText(Text, Break, LPrepared), Break));
  });
}

int32_t TZembra::GetWrappedTextLineCount(double Width, const WideString& Text) {
  return Guard(0, [&] {
    if (!EnsureFont() || !Finite({Width}) || MinimumTextWidth() >= Width) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    const WideString& Break = FState->SelDoc->BreakString;
    WideString LPrepared;
    // A count has no unit and is returned unconverted. 0 also stands for a refused width or a
    // missing painter.
    return P->GetWrappedWideTextLineCount(LengthToPoints(Width), PreparedText(Text, Break, LPrepared), Break);
  });
}

WideString TZembra::GetWrappedTextBreakString(double Width, const WideString& Delimiter, const WideString& Text) {
  return Guard(WideString(), [&] {
    if (!EnsureFont() || !Finite({Width}) || MinimumTextWidth() >= Width) return WideString();
    TPDFPainter* P = SelPainter();
    if (!P) return WideString();
    const WideString& Break = FState->SelDoc->BreakString;
    WideString LPrepared;
    return P->GetWrappedWideTextBreakString(LengthToPoints(Width), PreparedText(Text, Break, LPrepared), Delimiter,
                                            Break);
  });
}

// ===========================================================================
// Text formatting

int32_t TZembra::SetTextSize(double TextSize) {
  return Guard(0, [&] {
    if (!Finite({TextSize}) || !EnsureFont()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    // The size is changed by selecting the current font again at the new size, which is why a font
    // has to be ensured first.
    P->SelectFont(FState->SelFont, TextSize);
    return 1;
  });
}

double TZembra::GetTextSize() {
  return Guard(0.0, [&] {
    // Reading the size does not call EnsureFont, so it adds no font; without a painter the answer
    // is 0.0.
    TPDFPainter* P = SelPainter();
    return P ? P->GetTextSize() : 0.0;
  });
}

int32_t TZembra::SetTextAlign(int32_t TextAlign) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // A number outside 1 to 5 selects left alignment and still answers 1, so the range must be
    // tested before the cast.
    P->SetTextAlign(TextAlign >= 1 && TextAlign <= 5 ? static_cast<TPDFAlignment>(TextAlign) : paLeft);
    return 1;
  });
}

int32_t TZembra::SetTextMode(int32_t TextMode) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetTextMode(TextMode);
    return 1;
  });
}

int32_t TZembra::SetTextColor(double Red, double Green, double Blue) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetTextColor(Red, Green, Blue);
    return 1;
  });
}

int32_t TZembra::SetTextColorCMYK(double C, double M, double Y, double K) {
  return Guard(0, [&] {
    // Tested before anything is touched, so a document whose PDF/A mode forbids this colour keeps
    // its current one.
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    P->SetTextColor(C, M, Y, K);
    return 1;
  });
}

int32_t TZembra::SetTextColorSep(const WideString& ColorName, double Tint) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P || !Finite({Tint})) return 0;
    // Asked for only after the painter and the tint have been checked, so a call refused for those
    // never reaches UseSeparation. An empty result means there is no colour space to draw with,
    // and the old colour stays.
    const ByteString CS = UseSeparation(ColorName);
    if (CS.empty()) return 0;
    // The string_view selects the overload that takes a colour space name and a tint, next to
    // those taking three or four numbers.
    P->SetTextColor(std::string_view(CS), Tint);
    return 1;
  });
}

int32_t TZembra::SetTextShader(const WideString& ShaderName) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    // As with separations, an empty name ends the call before the painter's current setting is
    // changed.
    const ByteString CS = UseShader(ShaderName);
    if (CS.empty()) return 0;
    P->SetTextShader(CS);
    return 1;
  });
}

int32_t TZembra::SetTextHighlight(int32_t Highlight) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // Values other than 1 and 2 switch highlighting off and count as success.
    P->SetTextHighlight(Highlight == 1 || Highlight == 2 ? static_cast<TPDFHighlightStyle>(Highlight) : hsNone);
    return 1;
  });
}

int32_t TZembra::SetTextHighlightColor(double Red, double Green, double Blue) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetHighlightColor(Red, Green, Blue);
    return 1;
  });
}

int32_t TZembra::SetTextHighlightColorCMYK(double C, double M, double Y, double K) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    P->SetHighlightColor(C, M, Y, K);
    return 1;
  });
}

int32_t TZembra::SetTextHighlightColorSep(const WideString& ColorName, double Tint) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P || !Finite({Tint})) return 0;
    // The same lookup as for the text colour; the result differs only in which painter colour it
    // sets.
    const ByteString CS = UseSeparation(ColorName);
    if (CS.empty()) return 0;
    P->SetHighlightColor(std::string_view(CS), Tint);
    return 1;
  });
}

int32_t TZembra::SetTextUnderline(int32_t Underline) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // 1 to 4 choose a style. Anything else, such as 0 or 9, removes the underline and still
    // answers 1.
    P->SetTextUnderline(Underline >= 1 && Underline <= 4 ? static_cast<TPDFUnderlineStyle>(Underline) : usNone);
    return 1;
  });
}

int32_t TZembra::SetTextUnderlineColor(double Red, double Green, double Blue) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetUnderlineColor(Red, Green, Blue);
    return 1;
  });
}

int32_t TZembra::SetTextUnderlineColorCMYK(double C, double M, double Y, double K) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    P->SetUnderlineColor(C, M, Y, K);
    return 1;
  });
}

int32_t TZembra::SetTextUnderlineColorSep(const WideString& ColorName, double Tint) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P || !Finite({Tint})) return 0;
    const ByteString CS = UseSeparation(ColorName);
    if (CS.empty()) return 0;
    P->SetUnderlineColor(std::string_view(CS), Tint);
    return 1;
  });
}

int32_t TZembra::SetTextUnderlineDash(double DashOn, double DashOff) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // Lengths that cannot be written give a solid underline.
    if (!Finite({DashOn, DashOff}) || DashOn < 0 || DashOff < 0) DashOn = DashOff = 0;
    // Both lengths are set to 0 together above, so one bad value never leaves half a pattern
    // behind.
    P->SetUnderlineDash(DashOn, DashOff);
    return 1;
  });
}

int32_t TZembra::SetTextUnderlineCustomDash(const WideString& DashPattern, double DashPhase) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // The pattern is passed on as text and not checked here.
    P->SetUnderlineCustomDash(WideToAnsi(DashPattern), DashPhase);
    return 1;
  });
}

int32_t TZembra::SetTextUnderlineWidth(double UnderlineWidth) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // A non-finite width is refused and the old one kept, unlike the dash lengths, which fall back
    // to a solid line.
    if (!Finite({UnderlineWidth})) return 0;
    P->SetUnderlineWidth(UnderlineWidth);
    return 1;
  });
}

int32_t TZembra::SetTextUnderlineDistance(double UnderlineDistance) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({UnderlineDistance})) return 0;
    P->SetUnderlineDistance(UnderlineDistance);
    return 1;
  });
}

int32_t TZembra::SetTextScaling(double ScalePercentage) {
  return Guard(0, [&] {
    TPDFPainter* P = SelPainter();
    // A scaling of 0 makes every text invisible and every width 0.
    if (!P || !Finite({ScalePercentage}) || ScalePercentage == 0) return 0;
    P->SetTextScaling(ScalePercentage);
    return 1;
  });
}

int32_t TZembra::SetTextRise(double Rise) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({Rise})) return 0;
    P->SetTextRise(Rise);
    return 1;
  });
}

int32_t TZembra::SetTextWordSpacing(double WordSpacing) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({WordSpacing})) return 0;
    // Spacing arrives in user units and is converted here, whereas rise, underline width and
    // underline distance are handed to the painter as given.
    P->SetTextWordSpacing(LengthToPoints(WordSpacing));
    return 1;
  });
}

int32_t TZembra::SetTextCharSpacing(double CharSpacing) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({CharSpacing})) return 0;
    P->SetTextCharSpacing(LengthToPoints(CharSpacing));
    return 1;
  });
}

int32_t TZembra::SetTextSpacing(double Spacing) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({Spacing})) return 0;
    P->SetTextSpacing(LengthToPoints(Spacing));
    return 1;
  });
}

int32_t TZembra::ClearTextFormatting() {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->ClearTextFormatting();
    return 1;
  });
}

int32_t TZembra::SetBreakString(const WideString& NewBreakString) {
  return Guard(0, [&] {
    // Kept in the selected document and read afresh by each wrapped or boxed text operation, so it
    // affects later calls and not text already drawn. PreparedText treats an empty string as no
    // separator at all.
    FState->SelDoc->BreakString = NewBreakString;
    return 1;
  });
}

int32_t TZembra::UseKerning(int32_t Kern) {
  return Guard(0, [&] {
    // Checked before the cast, so KernSupport can hold only the values 0 to 2.
    if (Kern < 0 || Kern > 2) return 0;
    FState->KernSupport = static_cast<TKernSupport>(Kern);
    // The choice is kept for fonts loaded later, and the current painter is switched at once. Only
    // 1 makes it use kerning; 0 and 2 both turn that off. A missing painter is no failure.
    if (TPDFPainter* P = SelPainter()) P->SetUseKerning(Kern == 1);
    return 1;
  });
}

int32_t TZembra::GetKerning(const WideString& CharPair) {
  return Guard(0, [&] {
    // The pair must be exactly two UTF-16 units, so a character written as a surrogate pair cannot
    // take part. The 0 returned here looks the same as a pair without kerning.
    if (!FState->SelFont || CharPair.size() != 2) return 0;
    return FState->SelFont->GetKernAmount(CharPair[0], CharPair[1]);
  });
}

int32_t TZembra::SetKerning(const WideString& CharPair, int32_t Adjustment) {
  return Guard(0, [&] {
    if (!FState->SelFont || CharPair.size() != 2) return 0;
    // The adjustment is stored in the font and not in the painter, so it stays with the font when
    // another is selected.
    FState->SelFont->SetKernAmount(CharPair[0], CharPair[1], Adjustment);
    return 1;
  });
}

int32_t TZembra::SaveStyle(const WideString& StyleName) {
  return Guard(0, [&] {
    // Saving needs a font, and one is added if necessary; applying or removing a style does not
    // ask for one.
    if (!EnsureFont()) return 0;
    FState->SelDoc->SaveStyle(WideToAnsi(StyleName));
    return 1;
  });
}

int32_t TZembra::ApplyStyle(const WideString& StyleName) {
  return Guard(0, [&] { return FState->SelDoc->ApplyStyle(WideToAnsi(StyleName)) ? 1 : 0; });
}

int32_t TZembra::RemoveStyle(const WideString& StyleName) {
  return Guard(0, [&] { return FState->SelDoc->RemoveStyle(WideToAnsi(StyleName)) ? 1 : 0; });
}

namespace {

int32_t SetHTMLFontSlot(TPDFDocument* ADoc, TPDFFont* AFont, const WideString& AFontSet, int32_t ASlot) {
  // IsFont refuses a font that belongs to another document, which would otherwise be entered in
  // this document's font set. The null test covers an identifier that names no font.
  if (!AFont || !ADoc->IsFont(AFont)) return 0;
  ADoc->SetHTMLFont(WideToAnsi(AFontSet), ASlot, AFont);
  return 1;
}

}  // namespace

int32_t TZembra::SetHTMLNormalFont(const WideString& FontSet, int32_t FontID) {
  // The four setters differ only in the slot: 1 normal, 2 bold, 3 italic, 4 bold italic. Each call
  // fills one slot of the named set.
  return Guard(0, [&] { return SetHTMLFontSlot(FState->SelDoc, FontFromID(FontID), FontSet, 1); });
}

int32_t TZembra::SetHTMLBoldFont(const WideString& FontSet, int32_t FontID) {
  return Guard(0, [&] { return SetHTMLFontSlot(FState->SelDoc, FontFromID(FontID), FontSet, 2); });
}

int32_t TZembra::SetHTMLItalicFont(const WideString& FontSet, int32_t FontID) {
  return Guard(0, [&] { return SetHTMLFontSlot(FState->SelDoc, FontFromID(FontID), FontSet, 3); });
}

int32_t TZembra::SetHTMLBoldItalicFont(const WideString& FontSet, int32_t FontID) {
  return Guard(0, [&] { return SetHTMLFontSlot(FState->SelDoc, FontFromID(FontID), FontSet, 4); });
}

}  // namespace zembra
