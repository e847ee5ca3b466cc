// One drawing made of paths that exercise what the raster device paints
// (lines, curves, arcs, even-odd and winding fills, dashes, caps, joins,
// clipping, transparency, a blend mode and a tiling pattern), as data, with
// the device that draws it and the picture comparison the tests use.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFCanvas.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFRasterDevice.h"

namespace rasterscene {

using namespace zembra;

enum TPaint { pFill, pStroke, pClip, pTile };

struct TItem {
  TPDFGenericShape Path;  // device pixels, y down
  TPaint Paint = pFill;
  bool EvenOdd = false;
  uint32_t Color = 0;  // red in the low byte
  double Alpha = 1;
  TPDFRasterBlendMode Blend = rbmNormal;
  double Width = 1;
  int Cap = 0, Join = 0;
  std::vector<float> Dash;
};

constexpr int kSize = 200;

inline uint32_t RGB(uint8_t R, uint8_t G, uint8_t B) { return R | (G << 8) | (B << 16); }

inline void Rect(TPDFGenericShape& S, double L, double T, double R, double B) {
  S.MoveTo(L, T);
  S.AddLineToPath(R, T);
  S.AddLineToPath(R, B);
  S.AddLineToPath(L, B);
  S.ClosePath();
}

// A circle of four cubic arcs.
inline void Circle(TPDFGenericShape& S, double CX, double CY, double R) {
  const double K = 0.5522847498 * R;
  S.MoveTo(CX + R, CY);
  S.AddBezierToPath(CX + R, CY + K, CX + K, CY + R, CX, CY + R);
  S.AddBezierToPath(CX - K, CY + R, CX - R, CY + K, CX - R, CY);
  S.AddBezierToPath(CX - R, CY - K, CX - K, CY - R, CX, CY - R);
  S.AddBezierToPath(CX + K, CY - R, CX + R, CY - K, CX + R, CY);
  S.ClosePath();
}

inline std::vector<TItem> Scene() {
  std::vector<TItem> Items;
  auto Add = [&Items]() -> TItem& { return Items.emplace_back(); };
  {  // even-odd: a square with a hole
    TItem& I = Add();
    Rect(I.Path, 10, 10, 60, 60);
    Rect(I.Path, 25, 25, 45, 45);
    I.EvenOdd = true;
    I.Color = RGB(220, 0, 0);
  }
  {  // winding: the same, filled through
    TItem& I = Add();
    Rect(I.Path, 70, 10, 120, 60);
    Rect(I.Path, 85, 25, 105, 45);
    I.Color = RGB(0, 160, 0);
  }
  {  // transparency: half-transparent blue disc over orange
    TItem& I = Add();
    Rect(I.Path, 130, 15, 190, 40);
    I.Color = RGB(255, 150, 0);
    TItem& J = Add();
    Circle(J.Path, 160, 40, 25);
    J.Color = RGB(0, 0, 255);
    J.Alpha = 0.5;
  }
  {  // blend mode: yellow multiplied over cyan
    TItem& I = Add();
    Rect(I.Path, 10, 70, 50, 110);
    I.Color = RGB(0, 255, 255);
    TItem& J = Add();
    Rect(J.Path, 30, 90, 70, 130);
    J.Color = RGB(255, 255, 0);
    J.Blend = rbmMultiply;
  }
  {  // a thick polyline with round joins and caps
    TItem& I = Add();
    I.Path.MoveTo(80, 75);
    I.Path.AddLineToPath(110, 120);
    I.Path.AddLineToPath(140, 75);
    I.Paint = pStroke;
    I.Width = 8;
    I.Cap = 1;
    I.Join = 1;
  }
  {  // a dashed line with butt caps
    TItem& I = Add();
    I.Path.MoveTo(150, 70);
    I.Path.AddLineToPath(196, 70);
    I.Paint = pStroke;
    I.Width = 4;
    I.Dash = {6, 4};
    I.Color = RGB(128, 0, 128);
  }
  {  // square caps
    TItem& I = Add();
    I.Path.MoveTo(156, 85);
    I.Path.AddLineToPath(190, 85);
    I.Paint = pStroke;
    I.Width = 6;
    I.Cap = 2;
    I.Color = RGB(0, 0, 160);
  }
  {  // bevel and miter joins
    TItem& I = Add();
    I.Path.MoveTo(150, 100);
    I.Path.AddLineToPath(165, 125);
    I.Path.AddLineToPath(180, 100);
    I.Paint = pStroke;
    I.Width = 6;
    I.Join = 2;
    I.Color = RGB(100, 60, 0);
    TItem& J = Add();
    J.Path.MoveTo(170, 100);
    J.Path.AddLineToPath(185, 125);
    J.Path.AddLineToPath(196, 100);
    J.Paint = pStroke;
    J.Width = 4;
    J.Color = RGB(0, 100, 100);
  }
  {  // a Bézier curve
    TItem& I = Add();
    I.Path.MoveTo(80, 150);
    I.Path.AddBezierToPath(90, 120, 110, 180, 130, 140);
    I.Paint = pStroke;
    I.Width = 3;
    I.Color = RGB(200, 0, 100);
  }
  {  // a tiling pattern
    TItem& I = Add();
    Rect(I.Path, 8, 136, 72, 192);
    I.Paint = pTile;
  }
  {  // clipping: a magenta square seen through a disc
    TItem& I = Add();
    Circle(I.Path, 150, 160, 22);
    I.Paint = pClip;
    TItem& J = Add();
    Rect(J.Path, 120, 130, 200, 200);
    J.Color = RGB(255, 0, 255);
  }
  return Items;
}

// The tile: 8 x 8 pixels, black in the upper-left and lower-right quarters.
inline TPDFBitmap24 TileBitmap() {
  TPDFBitmap24 B;
  B.SetSize(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if ((x < 4) == (y < 4)) B.SetPixel(x, y, 0, 0, 0);
  return B;
}

// Draws the scene through a device whose model is chosen.
inline void DrawScene(TPDFPicasso& D, TZMLPattern& ATile) {
  for (const TItem& I : Scene()) {
    D.SetFillColor(I.Color);
    D.SetStrokeColor(I.Color);
    D.SetFillAlpha(I.Alpha);
    D.SetBlendMode(I.Blend);
    D.SetLineWidth(I.Width);
    D.SetLineCapStyle(I.Cap);
    D.SetLineJoinStyle(I.Join);
    D.SetLineDash(I.Dash, 0);
    D.SetFillMode(I.EvenOdd ? pfAlternate : pfWinding);
    if (I.Paint == pClip) D.SetClippingPath(I.EvenOdd ? pfAlternate : pfWinding);
    if (I.Paint == pTile) D.SetFillPattern(&ATile);
    TPDFGenericShape S = I.Path;
    D.BeginPath();
    D.DrawShape(S, TPDFXForm{});
    switch (I.Paint) {
      case pFill:
      case pTile: D.FillPath(); break;
      case pStroke: D.StrokePath(); break;
      case pClip: D.NullPath(); break;
    }
    D.SetFillPattern(nullptr);
  }
}

// The tiling pattern of the scene for the device: the tile as a BMP file.
inline void MakeTilePattern(TZMLPattern& APattern) {
  APattern.FPatternType = ptColorTile;
  TPDFDIBitmap DIB;
  DIB.FromBitmap24(TileBitmap());
  APattern.FTileImageData.SetDataString(DIB.SaveToString());
}

// The share of pixels whose channels differ by more than AThreshold.
inline double DiffFraction(const TPDFBitmap24& A, const TPDFBitmap24& B, int AThreshold) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight() || A.Empty()) return 1;
  int64_t Bad = 0;
  for (int32_t y = 0; y < A.GetHeight(); ++y) {
    const uint8_t* P = A.ScanLine(y);
    const uint8_t* Q = B.ScanLine(y);
    for (int32_t x = 0; x < A.GetWidth() * 3; x += 3) {
      const int D = std::max({std::abs(P[x] - Q[x]), std::abs(P[x + 1] - Q[x + 1]), std::abs(P[x + 2] - Q[x + 2])});
      if (D > AThreshold) ++Bad;
    }
  }
  return double(Bad) / (double(A.GetWidth()) * A.GetHeight());
}

// The scene rendered by one model (the GDI+ model with smoothing).
inline TPDFBitmap24 Render(TPDFPicassoModel AModel) {
  RegisterRasterCodecs();
  TPDFRasterCanvas Canvas;
  Canvas.SetSize(kSize, kSize);
  TZMLPattern Tile(nullptr);
  MakeTilePattern(Tile);
  {
    TPDFPicasso D;
    if (AModel == pmGDI) D.UseGDIModel(Canvas);
    if (AModel == pmCairo) D.UseCairoModel(Canvas, platform::kDefaultCairoLibrary, true);
    if (AModel == pmGDIPlus) {
      TGDIPlusSettings S;
      S.Smoothing = true;
      S.ProcessNullPath = true;
      D.UseGDIPlusModel(Canvas, S);
    }
    if (D.GetModel() == AModel) DrawScene(D, Tile);
  }
  TPDFBitmap24 Out;
  Canvas.ToBitmap24(Out);
  return Out;
}

}  // namespace rasterscene
