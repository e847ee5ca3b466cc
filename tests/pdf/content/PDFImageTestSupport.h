// Helpers of the image-object tests: a stand-in for the document model that
// numbers the objects images register, a writer of a one-page PDF showing one
// image, and a builder of small BMP files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf/content/PDFImage.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"

namespace imagetest {

using zembra::ByteString;

// An object structure whose OnNewIndObj numbers objects from 1 and whose
// OnIndObjLookup finds them again.
class TImageDoc {
 public:
  explicit TImageDoc(bool AWithEvent = true) {
    if (AWithEvent) {
      S.OnNewIndObj = [this](void*, int32_t& ObjNum, int32_t& GenNum, zembra::TPDFObject* Obj) {
        ObjNum = int32_t(Objects.size()) + 1;
        GenNum = 0;
        Obj->Own(ObjNum, 0);
        Objects.push_back(Obj);
      };
    }
    S.OnIndObjLookup = [this](zembra::TPDFObject*, int32_t ObjNum, int32_t, zembra::TPDFObject*& Obj) {
      Obj = ObjNum >= 1 && size_t(ObjNum) <= Objects.size() ? Objects[size_t(ObjNum - 1)] : nullptr;
    };
  }

  zembra::TPDFStream* StreamOf(const zembra::TPDFIndRef* Ref) const {
    if (!Ref || Ref->ObjNum < 1 || size_t(Ref->ObjNum) > Objects.size()) return nullptr;
    return dynamic_cast<zembra::TPDFStream*>(Objects[size_t(Ref->ObjNum - 1)]);
  }
  zembra::TPDFStream* StreamOf(const zembra::TPDFObject* Ref) const {
    return StreamOf(dynamic_cast<const zembra::TPDFIndRef*>(Ref));
  }

  // A one-page PDF (page of AWidth x AHeight points) that draws the image
  // over the whole page.
  ByteString OnePagePDF(const zembra::TPDFImage& AImage, double AWidth, double AHeight) const {
    const int32_t N = int32_t(Objects.size());
    std::vector<ByteString> Bodies;
    for (auto* O : Objects) Bodies.push_back(O->Output());
    const ByteString Content = "q " + Num(AWidth) + " 0 0 " + Num(AHeight) + " 0 0 cm /Im0 Do Q";
    Bodies.push_back("<< /Type /Catalog /Pages " + std::to_string(N + 2) + " 0 R >>");
    Bodies.push_back("<< /Type /Pages /Kids [ " + std::to_string(N + 3) + " 0 R ] /Count 1 >>");
    Bodies.push_back("<< /Type /Page /Parent " + std::to_string(N + 2) + " 0 R /MediaBox [ 0 0 " + Num(AWidth) + " " +
                     Num(AHeight) + " ] /Resources << /XObject << /Im0 " + std::to_string(AImage.GetIndRef()->ObjNum) +
                     " 0 R >> >> /Contents " + std::to_string(N + 4) + " 0 R >>");
    Bodies.push_back("<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream");
    ByteString Out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> Offsets;
    for (size_t i = 0; i < Bodies.size(); ++i) {
      Offsets.push_back(Out.size());
      Out += std::to_string(i + 1) + " 0 obj\n" + Bodies[i] + "\nendobj\n";
    }
    const size_t XRef = Out.size();
    Out += "xref\n0 " + std::to_string(Bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t O : Offsets) {
      char Line[32];
      std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", O);
      Out += Line;
    }
    Out += "trailer\n<< /Size " + std::to_string(Bodies.size() + 1) + " /Root " + std::to_string(N + 1) +
           " 0 R >>\nstartxref\n" + std::to_string(XRef) + "\n%%EOF\n";
    return Out;
  }

  static std::string Num(double V) {
    char B[32];
    std::snprintf(B, sizeof B, "%g", V);
    return B;
  }

  zembra::TPDFStructure S;
  std::vector<zembra::TPDFObject*> Objects;
};

// ---- BMP files made by code ----

inline void Put16(ByteString& S, uint32_t V) {
  S += char(V & 0xFF);
  S += char((V >> 8) & 0xFF);
}
inline void Put32(ByteString& S, uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}

struct TBmpSpec {
  int32_t Width = 1;
  int32_t Height = 1;  // negative: top-down
  uint16_t Bits = 24;
  uint32_t Compression = 0;
  uint32_t HeaderSize = 40;
  uint32_t PelsPerMeter = 0;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB
  uint32_t ColorsUsed = 0;
  std::vector<uint32_t> Masks;    // BI_BITFIELDS
  ByteString PixelData;           // as stored (rows padded, bottom-up unless top-down)
};

// A BMP file of the given header and pixel data; the palette and masks are
// written where the header size puts them.
inline ByteString MakeBMP(const TBmpSpec& A) {
  ByteString Head;
  if (A.HeaderSize == 12) {
    Put32(Head, 12);
    Put16(Head, uint32_t(A.Width));
    Put16(Head, uint32_t(A.Height));
    Put16(Head, 1);
    Put16(Head, A.Bits);
  } else {
    Put32(Head, A.HeaderSize);
    Put32(Head, uint32_t(A.Width));
    Put32(Head, uint32_t(A.Height));
    Put16(Head, 1);
    Put16(Head, A.Bits);
    Put32(Head, A.Compression);
    Put32(Head, uint32_t(A.PixelData.size()));
    Put32(Head, A.PelsPerMeter);
    Put32(Head, A.PelsPerMeter);
    Put32(Head, A.ColorsUsed);
    Put32(Head, 0);
    ByteString Masks;
    for (uint32_t M : A.Masks) Put32(Masks, M);
    if (A.HeaderSize > 40) {
      Masks.resize(A.HeaderSize - 40, '\0');
      Head += Masks;
    } else {
      Head += Masks;
    }
  }
  for (uint32_t C : A.Palette) {
    Head += char(C & 0xFF);
    Head += char((C >> 8) & 0xFF);
    Head += char((C >> 16) & 0xFF);
    if (A.HeaderSize != 12) Head += '\0';
  }
  ByteString File = "BM";
  Put32(File, uint32_t(14 + Head.size() + A.PixelData.size()));
  Put32(File, 0);
  Put32(File, uint32_t(14 + Head.size()));
  return File + Head + A.PixelData;
}

// Rows given top-down as bytes, written bottom-up and padded to 4 bytes.
inline ByteString BottomUp(const std::vector<ByteString>& ARows) {
  ByteString Out;
  for (auto It = ARows.rbegin(); It != ARows.rend(); ++It) {
    ByteString Row = *It;
    while (Row.size() % 4) Row += '\0';
    Out += Row;
  }
  return Out;
}

inline ByteString Hex(const ByteString& S) {
  static const char kHex[] = "0123456789ABCDEF";
  ByteString Out;
  for (unsigned char C : S) {
    Out += kHex[C >> 4];
    Out += kHex[C & 15];
  }
  return Out;
}

}  // namespace imagetest
