// A recording canvas: drawing calls in the manner of a GDI device context,
// recorded as the records of an enhanced metafile that the metafile
// converter (PDFMetafile.h) turns into page content. It stands for the
// system's metafile canvas of the canvas operations: the caller draws on it
// between opening and closing, in device pixels (y downwards).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFMetafileCanvas {
 public:
  // A square picture of ASide x ASide pixels at ADPI pixels to the inch.
  explicit TPDFMetafileCanvas(int32_t ASide, double ADPI = 96);

  int32_t GetSide() const { return FSide; }

  // ---- Drawing state. Colours are 0x00BBGGRR.
  // AStyle: 0 solid, 1 dash, 2 dot, 3 dash-dot, 5 none.
  void SetPen(uint32_t AColor, int32_t AWidth, int32_t AStyle = 0);
  // AStyle: 0 solid, 1 none.
  void SetBrush(uint32_t AColor, int32_t AStyle = 0);
  // AHeight in pixels (negative: character height); AWeight 400 regular,
  // 700 bold.
  void SetFont(const WideString& AFace, int32_t AHeight, int32_t AWeight = 400, bool AItalic = false,
               int32_t AEscapement = 0);
  void SetTextColor(uint32_t AColor);
  // 1 transparent, 2 opaque.
  void SetBkMode(int32_t AMode);
  void SetBkColor(uint32_t AColor);
  // GDI text-alignment flags (0 top-left, 24 baseline, 6 centred).
  void SetTextAlign(int32_t AFlags);

  // ---- Drawing
  void MoveTo(int32_t AX, int32_t AY);
  void LineTo(int32_t AX, int32_t AY);
  void Rectangle(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);
  void RoundRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom, int32_t ACornerW, int32_t ACornerH);
  void Ellipse(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);
  void Polygon(const std::vector<std::pair<int32_t, int32_t>>& APoints);
  void Polyline(const std::vector<std::pair<int32_t, int32_t>>& APoints);
  void TextOut(int32_t AX, int32_t AY, const WideString& AText);
  void SaveDC();
  void RestoreDC();
  void IntersectClipRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);

  // Ends the recording and answers the metafile; later calls record nothing.
  ByteString Close();
  bool IsClosed() const { return FClosed; }

 private:
  void Record(uint32_t AType, const std::vector<int32_t>& AFields, const ByteString& ATail = ByteString());
  // Creates an object under a new index, selects it and deletes the object
  // it replaces.
  uint32_t Replace(uint32_t& ACurrent);
  void Points(uint32_t AType, const std::vector<std::pair<int32_t, int32_t>>& APoints);

  int32_t FSide;
  ByteString FData;
  uint32_t FRecords = 0;
  uint32_t FNextIndex = 1;
  uint32_t FPen = 0, FBrush = 0, FFont = 0;
  bool FClosed = false;
};

}  // namespace zembra
