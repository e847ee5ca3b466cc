// The recording canvas: GDI-style calls written as enhanced records.
#include "pdf/content/PDFMetafileCanvas.h"

#include <algorithm>
#include <cmath>

#include "pdf/content/PDFMetafileReader.h"

namespace zembra {

namespace {

// Builds an enhanced metafile in memory by appending drawing calls as binary records to one
// growing byte string. The constructor writes the header and selects a starting brush and pen;
// state and drawing calls then add records through Record, and Close adds the end record and
// returns the bytes. Pens, brushes and fonts take their object numbers from one shared counter, so
// a number is not used twice in a recording. Once closed, the canvas still accepts calls but its
// data no longer changes.
void Put32(ByteString& S, uint32_t V) {
  for (int I = 0; I < 4; ++I) S += char((V >> (8 * I)) & 0xFF);
}

}  // namespace

TPDFMetafileCanvas::TPDFMetafileCanvas(int32_t ASide, double ADPI) : FSide(std::max(ASide, 1)) {
  // The negated test also catches NaN, which fails any ordered comparison; zero, negative and
  // infinite values fall back to 96 as well.
  if (!(ADPI > 0) || !std::isfinite(ADPI)) ADPI = 96;
  // The device is the picture: ASide pixels on ASide / ADPI inches.
  const int32_t Mm = std::max<int32_t>(1, int32_t(std::lround(FSide * 25.4 / ADPI)));
  // The frame is in hundredths of a millimetre: 96 pixels at 96 DPI give 2540, while Mm rounds
  // 25.4 to 25. The cap keeps the value within 32 bits.
  const int32_t Frame = int32_t(std::min<double>(std::lround(FSide * 2540.0 / ADPI), 2e9));
  ByteString Tail;
  Put32(Tail, 0x464D4520);
  Put32(Tail, 0x10000);
  for (int I = 0; I < 3; ++I) Put32(Tail, 0);
  for (int I = 0; I < 3; ++I) Put32(Tail, 0);
  // The bounds name the last pixel inside the picture, so a side of 96 gives 95.
  std::vector<int32_t> Head = {0, 0, FSide - 1, FSide - 1, 0, 0, Frame, Frame};
  ByteString Sizes;
  Put32(Sizes, uint32_t(FSide));
  Put32(Sizes, uint32_t(FSide));
  Put32(Sizes, uint32_t(Mm));
  Put32(Sizes, uint32_t(Mm));
  Record(EMR_HEADER, Head, Tail + Sizes);
  // No brush or pen is current yet, so these two calls create objects 1 and 2 and write no delete
  // record.
  SetBrush(0xFFFFFF, 1);
  SetPen(0, 1, 0);
}

void TPDFMetafileCanvas::Record(uint32_t AType, const std::vector<int32_t>& AFields, const ByteString& ATail) {
  if (FClosed) return;
  ByteString R;
  Put32(R, AType);
  // Holds the place of the record size, which is filled in once the tail and its padding are
  // known.
  Put32(R, 0);
  for (int32_t V : AFields) Put32(R, uint32_t(V));
  R += ATail;
  while (R.size() % 4) R += '\0';
  const uint32_t Size = uint32_t(R.size());
  for (int I = 0; I < 4; ++I) R[size_t(4 + I)] = char((Size >> (8 * I)) & 0xFF);
  FData += R;
  ++FRecords;
}

// Takes the next number and stores it as current, but writes no record. Callers must save the old
// number first, because it is overwritten here and they need it for the delete record.
uint32_t TPDFMetafileCanvas::Replace(uint32_t& ACurrent) {
  const uint32_t Old = ACurrent;
  ACurrent = FNextIndex++;
  (void)Old;
  return ACurrent;
}

void TPDFMetafileCanvas::SetPen(uint32_t AColor, int32_t AWidth, int32_t AStyle) {
  const uint32_t Old = FPen;
  const uint32_t Index = Replace(FPen);
  Record(EMR_CREATEPEN, {int32_t(Index), AStyle, AWidth, 0, int32_t(AColor & 0xFFFFFF)});
  Record(EMR_SELECTOBJECT, {int32_t(Index)});
  // The old pen goes after the new one is selected, so the pen being deleted is no longer in use.
  // An index of 0 means there was none.
  if (Old) Record(EMR_DELETEOBJECT, {int32_t(Old)});
}

void TPDFMetafileCanvas::SetBrush(uint32_t AColor, int32_t AStyle) {
  const uint32_t Old = FBrush;
  const uint32_t Index = Replace(FBrush);
  // Any style other than 1 is written as a solid brush.
  Record(EMR_CREATEBRUSHINDIRECT, {int32_t(Index), AStyle == 1 ? 1 : 0, int32_t(AColor & 0xFFFFFF), 0});
  Record(EMR_SELECTOBJECT, {int32_t(Index)});
  if (Old) Record(EMR_DELETEOBJECT, {int32_t(Old)});
}

void TPDFMetafileCanvas::SetFont(const WideString& AFace, int32_t AHeight, int32_t AWeight, bool AItalic,
                                 int32_t AEscapement) {
  const uint32_t Old = FFont;
  const uint32_t Index = Replace(FFont);
  ByteString Tail;
  Tail += char(AItalic ? 1 : 0);
  Tail += '\0';
  Tail += '\0';
  Tail += char(1);  // default character set
  Tail += ByteString(4, '\0');
  // The face name fills a fixed 32 UTF-16 units. At most 31 come from AFace, so the last unit
  // stays zero and ends the name; longer names are cut.
  for (size_t I = 0; I < 32; ++I) {
    const char16_t C = I < AFace.size() && I < 31 ? AFace[I] : 0;
    Tail += char(C & 0xFF);
    Tail += char(C >> 8);
  }
  Record(EMR_EXTCREATEFONTINDIRECTW, {int32_t(Index), AHeight, 0, AEscapement, AEscapement, AWeight}, Tail);
  Record(EMR_SELECTOBJECT, {int32_t(Index)});
  if (Old) Record(EMR_DELETEOBJECT, {int32_t(Old)});
}

void TPDFMetafileCanvas::SetTextColor(uint32_t AColor) { Record(EMR_SETTEXTCOLOR, {int32_t(AColor & 0xFFFFFF)}); }
void TPDFMetafileCanvas::SetBkMode(int32_t AMode) { Record(EMR_SETBKMODE, {AMode}); }
void TPDFMetafileCanvas::SetBkColor(uint32_t AColor) { Record(EMR_SETBKCOLOR, {int32_t(AColor & 0xFFFFFF)}); }
void TPDFMetafileCanvas::SetTextAlign(int32_t AFlags) { Record(EMR_SETTEXTALIGN, {AFlags}); }
void TPDFMetafileCanvas::MoveTo(int32_t AX, int32_t AY) { Record(EMR_MOVETOEX, {AX, AY}); }
void TPDFMetafileCanvas::LineTo(int32_t AX, int32_t AY) { Record(EMR_LINETO, {AX, AY}); }
void TPDFMetafileCanvas::Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) { Record(EMR_RECTANGLE, {L, T, R, B}); }
void TPDFMetafileCanvas::RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) {
  Record(EMR_ROUNDRECT, {L, T, R, B, W, H});
}
void TPDFMetafileCanvas::Ellipse(int32_t L, int32_t T, int32_t R, int32_t B) { Record(EMR_ELLIPSE, {L, T, R, B}); }

void TPDFMetafileCanvas::Points(uint32_t AType, const std::vector<std::pair<int32_t, int32_t>>& APoints) {
  if (APoints.empty()) return;
  // Five fields after the 8-byte record head put the first point at offset 28, where DrawPoly
  // reads it.
  std::vector<int32_t> Fields = {0, 0, -1, -1, int32_t(APoints.size())};
  for (auto [X, Y] : APoints) {
    Fields.push_back(X);
    Fields.push_back(Y);
  }
  Record(AType, Fields);
}

void TPDFMetafileCanvas::Polygon(const std::vector<std::pair<int32_t, int32_t>>& APoints) { Points(EMR_POLYGON, APoints); }
void TPDFMetafileCanvas::Polyline(const std::vector<std::pair<int32_t, int32_t>>& APoints) {
  // A polyline is an open figure: the 16-bit form where the points fit.
  const bool Fits = std::all_of(APoints.begin(), APoints.end(), [](auto P) {
    return P.first >= -32768 && P.first <= 32767 && P.second >= -32768 && P.second <= 32767;
  });
  if (!Fits || APoints.empty()) {
    // Far points become separate move and line pairs with full 32-bit coordinates. A single such
    // point records nothing.
    for (size_t I = 1; I < APoints.size(); ++I) {
      MoveTo(APoints[I - 1].first, APoints[I - 1].second);
      LineTo(APoints[I].first, APoints[I].second);
    }
    return;
  }
  ByteString Tail;
  // The 16-bit cast stops a negative X from spilling its sign bits into Y: (-1, 2) packs to
  // 0x0002FFFF.
  for (auto [X, Y] : APoints) Put32(Tail, (uint32_t(uint16_t(X))) | (uint32_t(uint16_t(Y)) << 16));
  Record(EMR_POLYLINE16, {0, 0, -1, -1, int32_t(APoints.size())}, Tail);
}

void TPDFMetafileCanvas::TextOut(int32_t AX, int32_t AY, const WideString& AText) {
  if (AText.empty()) return;
  ByteString Tail;
  for (char16_t C : AText) {
    Tail += char(C & 0xFF);
    Tail += char(C >> 8);
  }
  // The 76 is the text's offset in the record: 8 bytes of head plus 17 fields of 4 bytes.
  Record(EMR_EXTTEXTOUTW,
         {0, 0, -1, -1, 1, 0, 0, AX, AY, int32_t(AText.size()), 76, 0, 0, 0, -1, -1, 0}, Tail);
}

void TPDFMetafileCanvas::SaveDC() { Record(EMR_SAVEDC, {}); }
void TPDFMetafileCanvas::RestoreDC() { Record(EMR_RESTOREDC, {-1}); }
void TPDFMetafileCanvas::IntersectClipRect(int32_t L, int32_t T, int32_t R, int32_t B) {
  Record(EMR_INTERSECTCLIPRECT, {L, T, R, B});
}

ByteString TPDFMetafileCanvas::Close() {
  if (!FClosed) {
    // The end record must precede the flag, since Record ignores calls once it is set. Its last
    // field repeats its own size, 8 + 3 * 4 = 20.
    Record(EMR_EOF, {0, 0, 20});
    FClosed = true;
  }
  return FData;
}

}  // namespace zembra
