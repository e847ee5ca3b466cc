// fuzz-link: pdf_content
// The WMF reader on arbitrary bytes, then the converter playing what it reads
// into content, images, fonts and graphics states.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFMetafileReader.h"
#include "pdf/content/PDFPatterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kLimited = [] {
    // A smaller decode limit keeps each run within the fuzzer's memory.
    zembra::SetImagePixelLimit(int64_t(1) << 18);
    // The limits are process-wide settings, so the static initializer applies them once, on the
    // first input, and they hold for later inputs: 16 MiB of filter output here.
    zembra::SetFilterOutputLimit(int64_t(16) << 20);
    return true;
  }();
  (void)kLimited;
  const std::string Input(reinterpret_cast<const char*>(AData), ASize);
  (void)zembra::IsWMF(Input);
  const std::string EMF = zembra::ConvertWMFToEMF(Input);
  // An empty result means there is no converted metafile, so neither the record walk nor the
  // converter has anything to play.
  if (EMF.empty()) return 0;
  const bool Enhanced = false;
  zembra::TEMFReader Reader(EMF);
  zembra::TEMFRecord Record;
  while (Reader.Next(Record)) (void)Record.U32(Record.Size() - 4);
  zembra::TPDFStructure Structure;
  std::vector<zembra::TPDFObject*> Objects;
  // Each new object is numbered by its place in Objects: the first gets 1, generation 0. The
  // lookup below subtracts 1 again and yields null for numbers outside 1 to the vector's size.
  Structure.OnNewIndObj = [&](void*, int32_t& ObjNum, int32_t& GenNum, zembra::TPDFObject* Obj) {
    Objects.push_back(Obj);
    ObjNum = int32_t(Objects.size());
    GenNum = 0;
  };
  Structure.OnIndObjLookup = [&](zembra::TPDFObject*, int32_t ObjNum, int32_t, zembra::TPDFObject*& Obj) {
    Obj = ObjNum >= 1 && size_t(ObjNum) <= Objects.size() ? Objects[size_t(ObjNum - 1)] : nullptr;
  };
  zembra::TMetafileResources Made;
  {
    // The inner block ends the converter's life before the resources collected in Made are deleted
    // below.
    zembra::TPDFMetafile Converter(&Structure, Made);
    Converter.SetEnhanced(Enhanced);
    std::string Content;
    (void)Converter.Convert(EMF, Content);
  }
  for (zembra::TPDFFont* F : Made.Fonts) delete F;
  for (zembra::TPDFImage* I : Made.Bitmaps) delete I;
  for (zembra::TEMFGraphicState* G : Made.States) delete G;
  for (zembra::TPDFPattern* P : Made.Patterns) delete P;
  return 0;
}
