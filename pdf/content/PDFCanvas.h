// The generic canvas: the path-and-bitmap drawing interface that output
// devices implement (the raster output device is one), a recorded shape that
// replays onto any canvas through an affine transform, and the transform
// helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFXForm.h"

namespace zembra {

// The transform that applies AFirst and then ASecond.
void MultiplyXForm(TPDFXForm& AResult, const TPDFXForm& AFirst, const TPDFXForm& ASecond);

struct TDPoint {
  double X = 0;
  double Y = 0;
};

// A point mapped by the transform.
TDPoint TransformPoint(const TPDFXForm& AXForm, double AX, double AY);

class TPDFGenericShape;

class TPDFGenericCanvas {
 public:
  virtual ~TPDFGenericCanvas() = default;

  virtual void BeginPath() = 0;
  virtual void MoveTo(double NewX, double NewY) = 0;
  virtual void AddLineToPath(double EndX, double EndY) = 0;
  virtual void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) = 0;
  virtual void AddQBezierToPath(double QX, double QY, double EndX, double EndY) = 0;
  virtual void ClosePath() = 0;
  virtual void StrokePath() = 0;
  virtual void FillPath() = 0;
  virtual void StrokeAndFillPath() = 0;
  // The bitmap placed on the parallelogram of its upper-left, upper-right and
  // lower-left corners.
  virtual void DrawBitmap(const TPDFBitmap24& BM, double ULX, double ULY, double URX, double URY, double LLX,
                          double LLY) = 0;

  // Replays a shape with every point mapped through AMat.
  void DrawShape(const TPDFGenericShape& AShape, const TPDFXForm& AMat);
};

enum TPDFGenericShapeCommandType : uint8_t {
  ctBegin,
  ctMove,
  ctLine,
  ctBezier,
  ctQBezier,
  ctClose,
  ctStroke,
  ctFill,
  ctStrokeAndFill
};

// ctMove, ctLine: (X1, Y1) the point; ctBezier: two control points, then the
// end; ctQBezier: the control point, then the end.
struct TPDFGenericShapeCommand {
  TPDFGenericShapeCommandType CommandType = ctBegin;
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
};

class TPDFGenericShape {
 public:
  // An empty shape with room for 20 commands.
  TPDFGenericShape();

  void MoveTo(double NewX, double NewY);
  void AddLineToPath(double EndX, double EndY);
  void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY);
  void AddQBezierToPath(double QX, double QY, double EndX, double EndY);
  void ClosePath();
  void StrokePath();
  void FillPath();
  void StrokeAndFillPath();

  int32_t GetCommandCount() const { return FCommandCount; }
  // The allocated length: grows by 20 entries when full.
  int32_t GetCommandSize() const { return FCommandSize; }
  const TPDFGenericShapeCommand& GetCommand(int32_t AIndex) const { return FCommands[size_t(AIndex)]; }

 private:
  void Add(const TPDFGenericShapeCommand& ACommand);

  std::vector<TPDFGenericShapeCommand> FCommands;
  int32_t FCommandSize = 0;
  int32_t FCommandCount = 0;
};

}  // namespace zembra
