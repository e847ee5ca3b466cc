// fuzz-link: pdf_content
// Colour spaces with tint transforms read from PDF objects. The input is the
// colour-space array's text; an optional "\nstream\n" splits off the data of
// a stream that the text reaches as "1 0 R" (a sampled or calculator
// function). The space is read and evaluated at a few tints.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/content/PDFColorManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string Input(reinterpret_cast<const char*>(AData), ASize);
  const size_t Split = Input.find("\nstream\n");
  const std::string Text = Input.substr(0, Split);
  zembra::TPDFStructure S;
  zembra::TPDFObject* Obj = S.Decode(Text);
  zembra::TPDFObject* StreamObj = nullptr;
  if (Split != std::string::npos) {
    const std::string Rest = Input.substr(Split + 8);
    const size_t DictEnd = Rest.find("\nendobj\n");
    zembra::TPDFObject* Dict = S.Decode(Rest.substr(0, DictEnd));
    if (Dict->SpyType == 'D' && DictEnd != std::string::npos)
      StreamObj = S.NewStreamWithDict(Rest.substr(DictEnd + 8), static_cast<zembra::TPDFDictionary*>(Dict));
  }
  if (Obj->SpyType != 'A') return 0;
  auto Find = [&](zembra::TPDFIndRef* Ref) -> zembra::TPDFObject* {
    return Ref->ObjNum == 1 ? StreamObj : Ref->ObjNum == 2 ? Obj : nullptr;
  };
  auto* Array = static_cast<zembra::TPDFArray*>(Obj);
  zembra::TPDFSimpleColorManager Manager;
  zembra::TPDFSeparationColorSpace Sep(&Manager);
  Sep.OnFindObject = Find;
  if (Sep.LoadFromArray(Array))
    for (double Tint : {0.0, 0.3, 1.0, -5.0, 1e300}) Sep.GetColor(Tint);
  zembra::TPDFDeviceNColorSpace DeviceN(&Manager);
  DeviceN.OnFindObject = Find;
  if (DeviceN.LoadFromArray(Array)) {
    for (double Tint : {0.0, 0.5, 1.0}) {
      zembra::TPDFDeviceNColor In(static_cast<size_t>(DeviceN.ComponentCount()), Tint);
      DeviceN.GetColor(In);
    }
  }
  zembra::TPDFLabColorSpace Lab;
  Lab.OnFindObject = Find;
  if (Lab.LoadFromArray(Array)) (void)Lab.GetColor({50, 20, -20}, &Manager);
  return 0;
}
