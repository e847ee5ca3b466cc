// Glyph outlines of installed fonts as contours of lines and cubic curves:
// the converter asks the platform's font services (FreeType) for the outline
// of one character, quadratic pieces turned into cubics exactly, in device
// units with y growing upwards.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pdf/content/PDFCanvas.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

struct TFontLine {
  double X = 0, Y = 0;
};
struct TFontSpline {
  double CtAX = 0, CtAY = 0, CtBX = 0, CtBY = 0, X = 0, Y = 0;
};
using TFontCurvePart = std::variant<TFontLine, TFontSpline>;

// One start point and one list of parts per contour.
class TFontCurveCollection {
 public:
  void NewPart(double StartX, double StartY);
  // Appended to the last contour; nothing before the first NewPart.
  void AddLine(double EndX, double EndY);
  void AddCurve(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY);
  void Clear();

  std::vector<TDPoint> StartPoints;
  std::vector<std::vector<TFontCurvePart>> Parts;
};

// The font the converter asks for: a family, a size in points (one em at
// 96 pixels an inch) and the style.
struct TConverterFont {
  WideString Name = u"Arial";
  double Size = 28;
  bool Bold = false;
  bool Italic = false;
};

class TTTFToVectorConverter {
 public:
  TTTFToVectorConverter() = default;
  virtual ~TTTFToVectorConverter() = default;

  const TConverterFont& GetFont() const { return FFont; }
  virtual void SetFont(const TConverterFont& AFont) { FFont = AFont; }
  const TFontCurveCollection& GetCurveCollection() const { return FCurveCollection; }
  // The horizontal advance of the last character asked for, in pixels.
  int32_t GetCharWidth() const { return FCharWidth; }

  // Adds the contours of the character's glyph to the collection. A font
  // without a name, a character the font has no glyph for, or an empty
  // outline (a space) leaves the collection as it was; the advance is still
  // set when the glyph exists.
  void GetCharacterGlyphs(int32_t CharCode);
  void Clear() { FCurveCollection.Clear(); }

 private:
  TConverterFont FFont;
  TFontCurveCollection FCurveCollection;
  int32_t FCharWidth = 0;
};

}  // namespace zembra
