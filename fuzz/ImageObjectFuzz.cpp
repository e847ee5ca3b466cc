// fuzz-link: pdf_content
// The whole road from an image file to an image object: detection, the
// format's reader and the XObjects made from it, with the options chosen by
// the last byte; then the objects made are written out.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/content/PDFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kLimited = [] {
    // A smaller decode limit keeps each run within the fuzzer's memory.
    zembra::SetImagePixelLimit(int64_t(1) << 18);
    zembra::SetFilterOutputLimit(int64_t(64) << 20);
    return true;
  }();
  (void)kLimited;
  if (ASize < 1) return 0;
  const int32_t Options = int32_t(AData[ASize - 1] % 9) - 1;  // -1 .. 7
  zembra::TPDFStructure Structure;
  std::vector<zembra::TPDFObject*> Objects;
  Structure.OnNewIndObj = [&](void*, int32_t& ObjNum, int32_t& GenNum, zembra::TPDFObject* Obj) {
    Objects.push_back(Obj);
    ObjNum = int32_t(Objects.size());
    GenNum = 0;
  };
  Structure.OnIndObjLookup = [&](zembra::TPDFObject*, int32_t ObjNum, int32_t, zembra::TPDFObject*& Obj) {
    Obj = ObjNum >= 1 && size_t(ObjNum) <= Objects.size() ? Objects[size_t(ObjNum - 1)] : nullptr;
  };
  zembra::TMemoryStream In(std::string_view(reinterpret_cast<const char*>(AData), ASize - 1));
  zembra::TPDFImage Image(&Structure, "Im");
  (void)zembra::TPDFImage::GetImageStreamPageCount(In);
  if (Image.NewImageFromStream(In, Options) == 1) {
    for (zembra::TPDFObject* O : Objects) (void)O->Output();
    Image.ConvertToGray();
  }
  return 0;
}
