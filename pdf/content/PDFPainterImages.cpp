// Content-stream painter: placement of image and form XObjects.
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"

namespace zembra {

namespace {

ByteString DoLine(const TPDFImage& AImage) {
  ByteString LLine = "/";
  LLine += AImage.GetName();
  LLine += " Do";
  return LLine;
}

}  // namespace

void TPDFPainter::DrawImage(TPDFImage* AImage, double ALeft, double ATop, double AWidth, double AHeight) {
  if (!AImage) return;
  // A form made from a metafile has a box with the picture's proportions and
  // its shorter side 1: scaling it by the smaller side keeps the picture
  // undistorted.
  if (AImage->GetImageType() == itEMF) {
    const double LScale = AWidth < AHeight ? AWidth : AHeight;
    DrawImageMatrix(AImage, LScale, 0, 0, LScale, ALeft, ATop - AHeight);
  } else {
    DrawImageMatrix(AImage, AWidth, 0, 0, AHeight, ALeft, ATop - AHeight);
  }
}

void TPDFPainter::DrawImageMatrix(TPDFImage* AImage, double AeM11, double AeM12, double AeM21, double AeM22,
                                  double AeDx, double AeDy) {
  if (!AImage) return;
  AppendToSource("q", 10);
  // A stencil mask paints with the fill colour.
  if (AImage->GetMaskType() == mtStencilMask) WriteStencilFillColor();
  AppendToSource(NumberText(AeM11) + NumberText(AeM12) + NumberText(AeM21) + NumberText(AeM22) +
                     NumberText(AeDx) + NumberText(AeDy) + "cm",
                 10);
  AppendToSource(DoLine(*AImage), 10);
  AppendToSource("Q", 10);
  DoChange();
}

void TPDFPainter::DrawShearedImage(TPDFImage* AImage, double ALeft, double ATop, double AWidth, double AHeight,
                                   double AShearX, double AShearY) {
  if (!AImage) return;
  AppendToSource("q", 10);
  // Painted like an unsheared image, so a stencil mask takes the fill colour
  // here too.
  if (AImage->GetMaskType() == mtStencilMask) WriteStencilFillColor();
  AppendToSource(NumberText(1) + NumberText(-AShearX) + NumberText(-AShearY) + NumberText(1) + NumberText(ALeft) +
                     NumberText(ATop - AHeight) + "cm",
                 10);
  AppendToSource(NumberText(AWidth) + "0 0 " + NumberText(AHeight) + "0 0 cm", 10);
  AppendToSource(DoLine(*AImage), 10);
  AppendToSource("Q", 10);
  DoChange();
}

}  // namespace zembra
