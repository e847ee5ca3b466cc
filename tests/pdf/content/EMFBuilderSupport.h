// A record-by-record builder of enhanced metafiles for the converter tests,
// and a harness that converts one and answers its content text.
//
// The default picture: 1000 x 1000 device pixels on 100 x 100 mm, frame
// 0..10000 hundredths of a millimetre. Logical units then map to page units
// one to one with y flipped: (x, y) becomes (x, 1000 - y) inside the
// 0.001-scaled content.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "PDFImageTestSupport.h"
#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFPatterns.h"

namespace emftest {

using zembra::ByteString;

class TEMFBuilder {
 public:
  explicit TEMFBuilder(int32_t AFrameW = 10000, int32_t AFrameH = 10000, int32_t ADeviceW = 1000,
                       int32_t ADeviceH = 1000, int32_t AMmW = 100, int32_t AMmH = 100) {
    ByteString H;
    I32s(H, {0, 0, ADeviceW - 1, ADeviceH - 1, 0, 0, AFrameW, AFrameH});
    U32(H, 0x464D4520);
    I32s(H, {0x10000, 0, 0});
    U16(H, 1);
    U16(H, 0);
    I32s(H, {0, 0, 0, ADeviceW, ADeviceH, AMmW, AMmH});
    Raw(1, H);
  }

  static void U16(ByteString& S, uint32_t V) {
    S += char(V & 0xFF);
    S += char((V >> 8) & 0xFF);
  }
  static void U32(ByteString& S, uint32_t V) {
    U16(S, V & 0xFFFF);
    U16(S, V >> 16);
  }
  static void I32s(ByteString& S, std::initializer_list<int32_t> AValues) {
    for (int32_t V : AValues) U32(S, uint32_t(V));
  }
  static void F32(ByteString& S, float V) {
    uint32_t Bits;
    std::memcpy(&Bits, &V, 4);
    U32(S, Bits);
  }

  // A record of AType whose body (after type and size) is ABody, padded.
  TEMFBuilder& Raw(uint32_t AType, ByteString ABody) {
    while (ABody.size() % 4) ABody += '\0';
    U32(FData, AType);
    U32(FData, uint32_t(ABody.size() + 8));
    FData += ABody;
    return *this;
  }
  // A record of 32-bit fields.
  TEMFBuilder& Rec(uint32_t AType, std::initializer_list<int32_t> AValues) {
    ByteString B;
    I32s(B, AValues);
    return Raw(AType, B);
  }
  // A poly record: bounds, count, points (32-bit or 16-bit).
  TEMFBuilder& Poly(uint32_t AType, std::vector<std::pair<int32_t, int32_t>> APoints, bool A16 = false) {
    ByteString B;
    I32s(B, {0, 0, -1, -1, int32_t(APoints.size())});
    for (auto [X, Y] : APoints) {
      if (A16) {
        U16(B, uint16_t(X));
        U16(B, uint16_t(Y));
      } else {
        I32s(B, {X, Y});
      }
    }
    return Raw(AType, B);
  }
  // EMR_EXTCREATEFONTINDIRECTW of a face, height, weight, italic, charset.
  TEMFBuilder& Font(int32_t AIndex, const std::u16string& AFace, int32_t AHeight, int32_t AWeight = 400,
                    bool AItalic = false, int32_t ACharset = 1, int32_t AEscapement = 0) {
    ByteString B;
    I32s(B, {AIndex, AHeight, 0, AEscapement, AEscapement, AWeight});
    B += char(AItalic ? 1 : 0);
    B += '\0';
    B += '\0';
    B += char(ACharset);
    B += ByteString(4, '\0');
    for (size_t I = 0; I < 32; ++I) U16(B, I < AFace.size() ? AFace[I] : 0);
    return Raw(82, B);
  }
  // EMR_EXTTEXTOUTW at (AX, AY), with advances when given.
  TEMFBuilder& TextW(int32_t AX, int32_t AY, const std::u16string& AText, std::vector<int32_t> AAdvances = {},
                     uint32_t AOptions = 0) {
    ByteString B;
    const uint32_t Count = uint32_t(AText.size());
    const uint32_t StringAt = 76;
    const uint32_t StringBytes = (Count * 2 + 3) / 4 * 4;
    I32s(B, {0, 0, -1, -1, 1, 0, 0, AX, AY, int32_t(Count), int32_t(StringAt), int32_t(AOptions), 0, 0, -1, -1,
             AAdvances.empty() ? 0 : int32_t(StringAt + StringBytes)});
    for (char16_t C : AText) U16(B, C);
    if (Count % 2) U16(B, 0);
    for (int32_t A : AAdvances) U32(B, uint32_t(A));
    return Raw(84, B);
  }
  // A record that reads a bitmap: AFixed 32-bit fields (after type and size)
  // with the bitmap-info and bits offsets patched in by the caller's indexes.
  ByteString Bytes() const {
    ByteString Out = FData;
    ByteString Eof;
    I32s(Eof, {0, 0, 20});
    U32(Out, 14);
    U32(Out, 20);
    return Out + Eof;
  }

 private:
  ByteString FData;
};

// Converts AEMF in an object structure of its own and answers the content
// text; frees what the conversion made.
class TConversion {
 public:
  ByteString Run(const ByteString& AEMF, bool AEnhanced = true, bool ARaster = false) {
    zembra::TPDFMetafile Converter(&Doc.S, Made);
    Converter.SetEnhanced(AEnhanced);
    Converter.SetRasterMode(ARaster);
    ByteString Content;
    Ok = Converter.Convert(AEMF, Content);
    return Content;
  }
  ~TConversion() {
    for (zembra::TPDFFont* F : Made.Fonts) delete F;
    for (zembra::TPDFImage* I : Made.Bitmaps) delete I;
    for (zembra::TEMFGraphicState* G : Made.States) delete G;
    for (zembra::TPDFPattern* P : Made.Patterns) delete P;
  }

  imagetest::TImageDoc Doc;
  zembra::TMetafileResources Made;
  std::vector<zembra::TPDFFont*>& Fonts = Made.Fonts;
  std::vector<zembra::TPDFImage*>& Bitmaps = Made.Bitmaps;
  std::vector<zembra::TEMFGraphicState*>& States = Made.States;
  std::vector<zembra::TPDFPattern*>& Patterns = Made.Patterns;
  bool Ok = false;
};

// The content between the header lines (the 0.001 scale) and the end.
inline ByteString Body(const ByteString& AContent) {
  const ByteString Head = "0.001 0 0 0.001 0 0 cm\n";
  const size_t At = AContent.find(Head);
  return At == ByteString::npos ? AContent : AContent.substr(At + Head.size());
}

// Balance of q and Q operators (each on a line of its own).
inline int QBalance(const ByteString& AContent) {
  int Depth = 0;
  size_t Start = 0;
  while (Start < AContent.size()) {
    size_t End = AContent.find('\n', Start);
    if (End == ByteString::npos) End = AContent.size();
    const ByteString Line = AContent.substr(Start, End - Start);
    if (Line == "q") ++Depth;
    if (Line == "Q") {
      if (--Depth < 0) return -1000;
    }
    Start = End + 1;
  }
  return Depth;
}

}  // namespace emftest
