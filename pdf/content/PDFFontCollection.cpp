// Font collection. See PDFFontCollection.h.
#include "pdf/content/PDFFontCollection.h"

#include <unistd.h>

namespace zembra {

TPDFFontCollection::TPDFFontCollection() = default;

TPDFFontCollection::~TPDFFontCollection() {
  FFontData.clear();
  // Fonts are used by name only while the collection lives; nothing here
  // registers them with the system, so withdrawing one is deleting its file.
  for (int32_t I = 0; I < ResourceList.Count(); ++I) {
    const ByteString& Name = ResourceList.Get(I);
    if (!Name.empty()) ::unlink(Name.c_str());
  }
  ResourceList.Clear();
}

TPDFObject* TPDFFontCollection::FindObject(TPDFIndRef* Ref) {
  if (!Ref) return nullptr;
  if (FOnFindObject) return FOnFindObject(Ref);
  return Ref->Obj();
}

void TPDFFontCollection::AddInstalledResource(const ByteString& AFileName) { ResourceList.Add(AFileName); }

}  // namespace zembra
