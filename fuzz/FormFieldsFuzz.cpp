// fuzz-link: pdf_document
// Reads a form's field tree from arbitrary object text and draws every
// field's appearance. The input is a list of objects separated by "endobj";
// object n (from 1) answers references to n, and object 1 is the AcroForm
// dictionary. The first line is the value every field is given.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFForm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace zembra;
  std::string_view Input(reinterpret_cast<const char*>(AData), ASize);
  const size_t Eol = Input.find('\n');
  if (Eol == std::string_view::npos) return 0;
  const WideString Value = UTF8ToWide(Input.substr(0, Eol));
  Input.remove_prefix(Eol + 1);

  TPDFStructure S;
  std::map<int32_t, TPDFObject*> Objects;
  while (!Input.empty() && Objects.size() < 64) {
    const size_t End = Input.find("endobj");
    Objects[static_cast<int32_t>(Objects.size()) + 1] = S.Decode(ByteString(Input.substr(0, End)));
    if (End == std::string_view::npos) break;
    Input.remove_prefix(End + 6);
  }
  S.OnIndObjLookup = [&](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    auto It = Objects.find(ObjNum);
    Obj = It == Objects.end() ? nullptr : It->second;
  };
  S.OnNewIndObj = [&](void*, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj) {
    ObjNum = static_cast<int32_t>(Objects.size()) + 1000;
    GenNum = 0;
    Objects[ObjNum] = Obj;
  };
  auto* FormDict = AsDictionary(Objects[1]);
  if (!FormDict) return 0;

  TPDFForm Form;
  Form.Load(FormDict);
  Form.GetCompleteXFA();
  Form.GetXFA("template");
  Form.NeedAppearances(false);
  const int32_t Count = Form.Count();
  for (int32_t I = 0; I < Count && I < 200; ++I) {
    TPDFField* F = Form.GetField(I);
    F->Title();
    F->GetValue();
    F->GetDefaultValue();
    for (int32_t Sub = 0; Sub < F->SubCount() && Sub < 50; ++Sub) {
      F->GetSubName(Sub);
      F->GetSubKidIndex(Sub);
    }
    F->Page();
    F->MaxLen();
    F->FontName();
    F->FontSize();
    F->GetFontColor(1);
    F->GetFontColorSpace();
    F->GetBorderStyle();
    F->GetBorderProperty(bpDashOn);
    F->GetJavaScriptAction("U");
    F->SetValue(Value);
    F->UpdateAppearanceStream(false);
    F->GetNormalAPDictRef();
    F->GetSelectedAPDictRef();
    if (F->FieldType() == ftCheckbox || F->FieldType() == ftRadioButton) F->SetCheckStyle(csXPCheck, cpCenter);
    for (int32_t K = 1; K <= F->KidCount() && K <= 20; ++K)
      if (auto Kid = F->MakeTempChild(K)) {
        Kid->UpdateAppearanceStream(false);
        Kid->GetSelectedAPDictRef();
      }
  }
  return 0;
}
