// A structure that numbers the objects fonts register and resolves
// references to them, for tests of font objects.
#pragma once

#include <map>
#include <string>

#include "pdf/core/PDFObjects.h"

namespace zembra::test {

struct FontStructure {
  FontStructure() {
    Structure.OnNewIndObj = [this](void*, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj) {
      ObjNum = NextNumber++;
      GenNum = 0;
      Objects[ObjNum] = Obj;
    };
    Structure.OnIndObjLookup = [this](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
      const auto It = Objects.find(ObjNum);
      Obj = It == Objects.end() ? nullptr : It->second;
    };
  }
  // Parses object text (no references resolved at parse time).
  TPDFDictionary* Parse(const std::string& AText) { return AsDictionary(Structure.Decode(AText)); }
  // A reference to a new indirect object holding AObject.
  TPDFIndRef* Ref(TPDFObject* AObject) {
    const int32_t N = NextNumber++;
    Objects[N] = AObject;
    return Structure.NewIndirectRef(N, 0);
  }
  // The text of the object a reference names.
  std::string Text(TPDFIndRef* ARef) {
    TPDFObject* O = ARef ? ARef->Obj() : nullptr;
    return O ? O->Output() : std::string("<none>");
  }

  TPDFStructure Structure;
  std::map<int32_t, TPDFObject*> Objects;
  int32_t NextNumber = 1;
};

}  // namespace zembra::test
