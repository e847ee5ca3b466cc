/*
 * Turns one character's glyph into contours scaled to pixels and appends them to a collection that
 * keeps growing until it is cleared. The converter matches a font face, fetches the outline, opens
 * a part for each contour and feeds in its segments in order. StartPoints and Parts grow together,
 * so the same index in both describes the same contour.
 */
#include "pdf/content/PDFGlyphOutline.h"

#include <cmath>

#include "platform/FontServices.h"

namespace zembra {

void TFontCurveCollection::NewPart(double StartX, double StartY) {
  StartPoints.push_back({StartX, StartY});
  Parts.emplace_back();
}

void TFontCurveCollection::AddLine(double EndX, double EndY) {
  if (Parts.empty()) return;
  Parts.back().push_back(TFontLine{EndX, EndY});
}

void TFontCurveCollection::AddCurve(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) {
  if (Parts.empty()) return;
  Parts.back().push_back(TFontSpline{CtAX, CtAY, CtBX, CtBY, EndX, EndY});
}

void TFontCurveCollection::Clear() {
  StartPoints.clear();
  Parts.clear();
}

void TTTFToVectorConverter::GetCharacterGlyphs(int32_t CharCode) {
  // Written as !(Size > 0) so that a NaN size is refused too.
  if (FFont.Name.empty() || !(FFont.Size > 0) || CharCode < 0 || CharCode > 0x10FFFF) return;
  platform::TFontFace Face;
  if (!platform::MatchFontFace(FFont.Name, FFont.Bold, FFont.Italic, platform::kDefaultCharset, Face)) return;
  platform::TGlyphOutline Outline;
  if (!platform::GetGlyphOutline(Face, char32_t(CharCode), Outline)) return;
  // One em is the font size in pixels at 96 pixels an inch; the outline
  // comes in 1/1000 em.
  const double Scale = FFont.Size * 96.0 / 72.0 / 1000.0;
  // Only the advance is rounded; contour points stay fractional. At size 28 the scale is 0.03733,
  // so an advance of 667 gives 24.9 and is stored as 25.
  FCharWidth = int32_t(std::lround(Outline.Advance * Scale));
  for (const platform::TOutlineContour& C : Outline.Contours) {
    FCurveCollection.NewPart(C.Start.X * Scale, C.Start.Y * Scale);
    for (const platform::TOutlineSegment& S : C.Segments) {
      if (S.Curve)
        FCurveCollection.AddCurve(S.Control1.X * Scale, S.Control1.Y * Scale, S.Control2.X * Scale,
                                  S.Control2.Y * Scale, S.End.X * Scale, S.End.Y * Scale);
      else
        FCurveCollection.AddLine(S.End.X * Scale, S.End.Y * Scale);
    }
  }
}

}  // namespace zembra
