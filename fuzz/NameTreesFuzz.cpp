// fuzz-link: pdf_core
// Walks name and number trees built from arbitrary object text. The input is a
// list of objects separated by "endobj"; object n (from 1) answers references
// to n, and object 1 is the root. The first line is the key to look up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/PDFNameTrees.h"
#include "pdf/core/PDFObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string_view Input(reinterpret_cast<const char*>(AData), ASize);
  const size_t Eol = Input.find('\n');
  if (Eol == std::string_view::npos) return 0;
  const zembra::ByteString Key(Input.substr(0, Eol));
  Input.remove_prefix(Eol + 1);

  zembra::TPDFStructure S;
  std::vector<zembra::TPDFObject*> Objects;
  while (!Input.empty() && Objects.size() < 64) {
    const size_t End = Input.find("endobj");
    const std::string_view Text = Input.substr(0, End);
    Objects.push_back(S.Decode(zembra::ByteString(Text)));
    if (End == std::string_view::npos) break;
    Input.remove_prefix(End + 6);
  }
  if (Objects.empty()) return 0;
  S.OnIndObjLookup = [&](zembra::TPDFObject*, int32_t ObjNum, int32_t, zembra::TPDFObject*& Obj) {
    Obj = ObjNum >= 1 && size_t(ObjNum) <= Objects.size() ? Objects[size_t(ObjNum) - 1] : nullptr;
  };
  auto* Root = dynamic_cast<zembra::TPDFDictionary*>(Objects[0]);

  zembra::NameTreeLookup(Objects[0], Key);
  zembra::TPDFNumTreeList List;
  zembra::NumberTreeToList(Root, List);
  if (Root) zembra::NumberTreeInsert(Root, int32_t(Key.size()) - 2, S.NewDictionary());

  zembra::TPDFNameTree Tree(&S, Root);
  const int32_t Count = Tree.KeyCount();
  for (int32_t I = 0; I <= Count + 1 && I < 100; ++I) Tree.KeyName(I);
  Tree.HasKey(Key);
  Tree.FindKey(Key);
  Tree.AddKey(Key, S.NewIndirectRef(1, 0));
  Tree.DeleteKey(Key);
  zembra::NameTreeLookup(Objects[0], Key);
  return 0;
}
