// fuzz-link: pdf_content
// A loaded font dictionary read as the font object and as the font
// collection's record: no crash, no unbounded growth. The input is a series
// of objects separated by "endobj"; the first is the font, and "N 0 R" names
// the N-th (references may loop).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFFontCollection.h"
#include "pdf/core/PDFObjects.h"

using namespace zembra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 16)) return 0;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  TPDFStructure S;
  std::vector<TPDFObject*> Objects;
  for (size_t At = 0; At <= Text.size() && Objects.size() < 64;) {
    const size_t End = Text.find("endobj", At);
    const std::string Part = Text.substr(At, End == std::string::npos ? std::string::npos : End - At);
    Objects.push_back(S.Decode(Part));
    if (End == std::string::npos) break;
    At = End + 6;
  }
  S.OnIndObjLookup = [&](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    Obj = ObjNum >= 1 && static_cast<size_t>(ObjNum) <= Objects.size() ? Objects[ObjNum - 1] : nullptr;
  };
  TPDFIndRef* Ref = S.NewIndirectRef(1, 0);

  TPDFFont Font(&S, "F1");
  Font.PopulateFromIndRef(Ref);
  if (Font.Widths.size() > 65536) abort();
  for (int32_t C = 0; C < 512; ++C) (void)Font.CharWidth(C);
  (void)Font.CharWidth(0xFFFF);
  (void)Font.GetCharacterCodes(u"Hello \u00E9\u0416\u65E5\uFFFF");
  (void)Font.FixWideText(u"abc\u0391");
  (void)Font.FixText(std::string("\xFE\xFF\x00\x41\xFF", 5));
  (void)Font.HasTwoByteCodes();
  (void)Font.GetSubsetString(u"AB");

  TPDFFontCollection Collection;
  if (TPDFFontCollectionData* R = Collection.FindFont(Ref)) {
    if (R->DisplayCS2.size() > (1u << 16) || (R->CIDWidths && R->CIDWidths->Count() > (1 << 16))) abort();
  }
  return 0;
}
