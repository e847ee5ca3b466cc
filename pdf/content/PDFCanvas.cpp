/*
 * Composes and applies affine transforms, and records drawing commands so that they can be
 * replayed on another canvas. The recording methods append entries in call order through Add;
 * DrawShape walks them in that order, maps their points and calls the matching virtual method of
 * the canvas. Points are treated as row vectors, so the transform applied first stands on the left
 * of a product.
 */
#include "pdf/content/PDFCanvas.h"

namespace zembra {

void MultiplyXForm(TPDFXForm& AResult, const TPDFXForm& AFirst, const TPDFXForm& ASecond) {
  // The operands are copied first because AResult may be the same object as either of them. As an
  // example of the order, a move by 10 followed by a scale of 2 gives eDx 20, while the scale
  // followed by the move gives 10.
  const TPDFXForm F = AFirst, S = ASecond;
  AResult.eM11 = F.eM11 * S.eM11 + F.eM12 * S.eM21;
  AResult.eM12 = F.eM11 * S.eM12 + F.eM12 * S.eM22;
  AResult.eM21 = F.eM21 * S.eM11 + F.eM22 * S.eM21;
  AResult.eM22 = F.eM21 * S.eM12 + F.eM22 * S.eM22;
  AResult.eDx = F.eDx * S.eM11 + F.eDy * S.eM21 + S.eDx;
  AResult.eDy = F.eDx * S.eM12 + F.eDy * S.eM22 + S.eDy;
}

TDPoint TransformPoint(const TPDFXForm& AXForm, double AX, double AY) {
  return {AX * AXForm.eM11 + AY * AXForm.eM21 + AXForm.eDx, AX * AXForm.eM12 + AY * AXForm.eM22 + AXForm.eDy};
}

void TPDFGenericCanvas::DrawShape(const TPDFGenericShape& AShape, const TPDFXForm& AMat) {
  for (int32_t i = 0; i < AShape.GetCommandCount(); ++i) {
    const TPDFGenericShapeCommand& C = AShape.GetCommand(i);
    // All three points are mapped whatever the command; the switch passes on just those the
    // command uses. Mapping control points is enough for curves, since an affine map of a Bezier
    // curve is the curve of its mapped control points.
    const TDPoint P1 = TransformPoint(AMat, C.X1, C.Y1);
    const TDPoint P2 = TransformPoint(AMat, C.X2, C.Y2);
    const TDPoint P3 = TransformPoint(AMat, C.X3, C.Y3);
    switch (C.CommandType) {
      case ctBegin: BeginPath(); break;
      case ctMove: MoveTo(P1.X, P1.Y); break;
      case ctLine: AddLineToPath(P1.X, P1.Y); break;
      case ctBezier: AddBezierToPath(P1.X, P1.Y, P2.X, P2.Y, P3.X, P3.Y); break;
      case ctQBezier: AddQBezierToPath(P1.X, P1.Y, P2.X, P2.Y); break;
      case ctClose: ClosePath(); break;
      case ctStroke: StrokePath(); break;
      case ctFill: FillPath(); break;
      case ctStrokeAndFill: StrokeAndFillPath(); break;
    }
  }
}

TPDFGenericShape::TPDFGenericShape() : FCommands(20), FCommandSize(20) {}

void TPDFGenericShape::Add(const TPDFGenericShapeCommand& ACommand) {
  // Storing before growing relies on a free slot at FCommandCount, and the growth restores it: the
  // 20th command fills the list, which then becomes 40 long.
  FCommands[size_t(FCommandCount)] = ACommand;
  ++FCommandCount;
  if (FCommandCount >= FCommandSize) {
    FCommandSize += 20;
    FCommands.resize(size_t(FCommandSize));
  }
}

void TPDFGenericShape::MoveTo(double NewX, double NewY) { Add({ctMove, NewX, NewY}); }
void TPDFGenericShape::AddLineToPath(double EndX, double EndY) { Add({ctLine, EndX, EndY}); }
void TPDFGenericShape::AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX,
                                       double EndY) {
  Add({ctBezier, CtAX, CtAY, CtBX, CtBY, EndX, EndY});
}
void TPDFGenericShape::AddQBezierToPath(double QX, double QY, double EndX, double EndY) {
  Add({ctQBezier, QX, QY, EndX, EndY});
}
void TPDFGenericShape::ClosePath() { Add({ctClose}); }
void TPDFGenericShape::StrokePath() { Add({ctStroke}); }
void TPDFGenericShape::FillPath() { Add({ctFill}); }
void TPDFGenericShape::StrokeAndFillPath() { Add({ctStrokeAndFill}); }

}  // namespace zembra
