// Font objects: the built-in Japanese CID font HeiseiKakuGo-W5 (Adobe-Japan1,
// UniJIS-UCS2-H), not embedded. See PDFFont.h.
#include <map>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/core/ZembraCMap.h"

namespace zembra {

namespace {

// The widths of the font's CIDs, as its W array.
const char kCJKWidths[] =
    "[ 1 [ 278 278 355 556 556 889 667 191 333 333 389 584 278 278 278 278 556 556 556 556 556 556 556 556 556 556 "
    "278 278 584 584 584 556 1015 667 667 722 722 667 611 778 722 278 500 667 556 833 722 778 667 778 722 667 611 "
    "722 667 944 667 667 611 278 556 278 469 556 333 556 556 500 556 556 278 556 556 222 222 500 222 833 556 556 "
    "556 556 333 500 278 556 500 722 500 500 500 334 260 334 333 222 278 222 260 584 333 556 556 167 556 556 556 "
    "333 556 333 333 500 500 556 556 556 278 537 350 222 333 333 556 ] 126 [ 611 ] 127 137 333 140 [ 370 556 778 "
    "] 144 [ 365 889 278 222 611 944 611 584 737 584 737 400 584 333 333 556 333 834 834 834 ] 164 169 667 170 [ "
    "722 ] 171 174 667 175 178 278 179 180 722 181 185 778 186 [ 584 ] 187 190 722 191 192 667 193 198 556 199 [ "
    "500 ] 200 203 556 204 207 278 208 214 556 215 [ 584 ] 216 219 556 220 [ 500 556 500 ] 223 [ 667 667 611 556 "
    "500 ] 229 [ 500 556 ] 231 632 500 8718 [ 500 ] ]";

// Which characters the width blocks cover: the proportional Latin set of
// block 00 (U+0020-U+005E, U+0061-U+007D, U+00A1-U+00FF), the Latin letters
// of block 01, the accents of block 03, the punctuation of block 20 and the
// ligatures of block FB; the halfwidth forms of block FF are 500 each.
bool CoveredByBlocks(char16_t C) {
  const uint8_t H = static_cast<uint8_t>(C >> 8);
  switch (H) {
    case 0x00:
      return (C >= 0x20 && C <= 0x5E) || (C >= 0x61 && C <= 0x7D) || (C >= 0xA1 && C <= 0xFF);
    case 0x01:
    case 0x03:
    case 0x20:
    case 0xFB:
      return true;
    default:
      return false;
  }
}

// The width blocks: each a high byte and 256 big-endian widths (0: 1000),
// for the high bytes 00, 20, 03, 01, FB and FF.
const ByteString& CJKWidthBlocks() {
  static const ByteString LBlocks = [] {
    std::map<char16_t, int32_t> LWidths;
    TPDFStructure S;
    TPDFArray* LW = AsArray(S.Decode(kCJKWidths));
    const auto LSet = [&](int32_t ACID, int32_t AWidth) {
      if (ACID < 1 || ACID > 230) return;  // the proportional set; the rest are halfwidth or wide
      const WideString U = CIDToUnicodeByCMap("Identity-H", "Adobe-Japan1-4", static_cast<uint16_t>(ACID));
      if (U.size() != 1 || !CoveredByBlocks(U[0])) return;
      LWidths.emplace(U[0], AWidth);
    };
    for (int32_t I = 0; LW && I + 1 < LW->Count();) {
      const int32_t LFirst = IntOf(LW->GetItem(I), -1);
      if (TPDFArray* LList = AsArray(LW->GetItem(I + 1))) {
        for (int32_t K = 0; K < LList->Count(); ++K) LSet(LFirst + K, IntOf(LList->GetItem(K), 0));
        I += 2;
      } else {
        const int32_t LLast = IntOf(LW->GetItem(I + 1), -1);
        const int32_t LWidth = I + 2 < LW->Count() ? IntOf(LW->GetItem(I + 2), 0) : 0;
        for (int32_t C = LFirst; C <= LLast && C <= 230; ++C) LSet(C, LWidth);
        I += 3;
      }
    }
    for (char16_t C = 0xFF61; C <= 0xFF9F; ++C) LWidths[C] = 500;
    LWidths[0xFFE8] = 500;
    ByteString LResult;
    for (const uint8_t H : {0x00, 0x20, 0x03, 0x01, 0xFB, 0xFF}) {
      LResult.push_back(static_cast<char>(H));
      for (int32_t L = 0; L < 256; ++L) {
        const auto LAt = LWidths.find(static_cast<char16_t>((H << 8) | L));
        const int32_t W = LAt == LWidths.end() ? 0 : LAt->second;
        LResult.push_back(static_cast<char>(W >> 8));
        LResult.push_back(static_cast<char>(W & 0xFF));
      }
    }
    return LResult;
  }();
  return LBlocks;
}

}  // namespace

bool CJKFontHasCharacter(char32_t AChar) {
  // The characters that Adobe-Japan1 gives back for its CIDs: what the
  // font's encoding reaches and a reader can extract again.
  static const std::vector<bool> LCovered = [] {
    std::vector<bool> LResult(0x10000, false);
    for (uint32_t LCID = 1; LCID <= 23057; ++LCID) {
      const WideString U = CIDToUnicodeByCMap("Identity-H", "Adobe-Japan1-4", static_cast<uint16_t>(LCID));
      if (U.size() == 1) LResult[U[0]] = true;
    }
    // Of Greek, readers give back the letters without accents only.
    for (char16_t C = 0x0370; C <= 0x03FF; ++C)
      LResult[C] = LResult[C] && ((C >= 0x0391 && C <= 0x03A9) || (C >= 0x03B1 && C <= 0x03C9));
    LResult[0xA0] = true;  // drawn as a space
    return LResult;
  }();
  return AChar <= 0xFFFF && LCovered[AChar];
}

bool TPDFFont::NewCJKFont(int32_t ACJKFontID) {
  TPDFStructure* S = FStructure;
  const char* LSuffix = ACJKFontID == 2 ? ",Bold" : ACJKFontID == 3 ? ",BoldItalic" : ACJKFontID == 4 ? ",Italic" : "";
  const ByteString LName = ByteString("HeiseiKakuGo-W5") + LSuffix;
  FFontName = ByteString("HeiseiKakuGo-W5-UniJIS-UCS2-H") + LSuffix;

  TPDFDictionary* D = S->NewDictionary();
  FFontDict = D;
  FIndRef = Register(D);
  TPDFDictionary* LCIDFont = S->NewDictionary();
  TPDFIndRef* LCIDRef = Register(LCIDFont);

  D->Add("Type", S->NewCommonName("Font"));
  if (LCIDRef) D->Add("DescendantFonts", S->NewArray({LCIDRef}));
  D->Add("BaseFont", S->NewName(FFontName));
  D->Add("Subtype", S->NewCommonName("Type0"));
  D->Add("Encoding", S->NewName("UniJIS-UCS2-H"));

  LCIDFont->Add("Type", S->NewCommonName("Font"));
  LCIDFont->Add("DW", S->NewNumeric(1000));
  TPDFDictionary* LInfo = S->NewDictionary();
  LInfo->Add("Supplement", S->NewNumeric(4));
  LInfo->Add("Ordering", S->NewString("Japan1"));
  LInfo->Add("Registry", S->NewString("Adobe"));
  LCIDFont->Add("CIDSystemInfo", LInfo);
  TPDFDictionary* LDescriptor = S->NewDictionary();
  LDescriptor->Add("Type", S->NewCommonName("FontDescriptor"));
  LDescriptor->Add("Ascent", S->NewNumeric(752));
  LDescriptor->Add("CapHeight", S->NewNumeric(737));
  LDescriptor->Add("Descent", S->NewNumeric(-221));
  LDescriptor->Add("Flags", S->NewNumeric(4));
  LDescriptor->Add("FontBBox", S->NewIntArray({-92, -250, 1010, 922}));
  LDescriptor->Add("FontName", S->NewName(LName));
  LDescriptor->Add("ItalicAngle", S->NewNumeric(0));
  LDescriptor->Add("StemV", S->NewNumeric(LName.find("Bold") != ByteString::npos ? 140 : 80));
  LDescriptor->Add("XHeight", S->NewNumeric(553));
  TPDFDictionary* LStyle = S->NewDictionary();
  LStyle->Add("Panose", S->NewString(ByteString("\x08\x01\x02\x0B\x06\0\0\0\0\0\0\0", 12), smHex));
  LDescriptor->Add("Style", LStyle);
  LCIDFont->Add("FontDescriptor", LDescriptor);
  LCIDFont->Add("BaseFont", S->NewName(LName));
  LCIDFont->Add("Subtype", S->NewCommonName("CIDFontType0"));
  LCIDFont->Add("W", S->Decode(kCJKWidths));

  FCIDWidths = CJKWidthBlocks();
  FAscent = 880;
  FDescent = -120;
  FBound.Left = -92;
  FBound.Top = 922;
  FBound.Right = 1010;
  FBound.Bottom = -250;
  FFontType = ftCJK;
  FEncodingCMap = std::make_unique<TZembraCMap>();
  FEncodingCMap->SetIdentityMapping();
  return true;
}

}  // namespace zembra
