// TSmartPDFFields: field objects, signatures and queries of a direct-access
// document.
#include "pdf/document/SmartPDFFields.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/SmartPDFDocument.h"

namespace zembra {

namespace {
// Reads and edits form fields as plain dictionaries of a direct-access document. An edit fetches
// an object through FDoc, changes it and registers the object that holds the change with
// ReplaceObject: the enclosing dictionary, or the array itself when that is a separate object. The
// signature methods that take a name go through FindFieldByName, which compares it with names
// GetFieldName builds from the Parent chain. Field text passes through TextOf, which needs the
// number of the object holding the string, because the decryption key is derived from it.
constexpr int32_t kMaxChain = 256;
}

// The callback looks an object up by number and ignores the generation. Lookup hands out a pointer
// to FCached, so a TPDFLookup must not outlive this object.
TSmartPDFFields::TSmartPDFFields(TSmartPDFDocument& ADoc)
    : FDoc(ADoc), FCached([&ADoc](TPDFIndRef* R) { return ADoc.GetObject(R->ObjNum, nullptr); }) {}

bool TSmartPDFFields::Crypted() const {
  // The crypt object can be missing even when there is an information object. A true result
  // therefore also tells callers that SmartInfo()->Crypt can be dereferenced.
  TSmartPDFInfo* I = FDoc.SmartInfo();
  return I && I->Crypt && I->Crypt->Encrypted() == spEncrypted;
}

// Strings of objects the reader reports as compact are taken as they stand, even in an encrypted
// file, because no key of their own applies to them.
bool TSmartPDFFields::CanCrypt(int32_t ObjNum) const {
  return Crypted() && FDoc.Reader() && !FDoc.Reader()->IsCompact(ObjNum);
}

// Resolves one reference by object number and passes a direct object through, so callers can treat
// both forms alike.
TPDFObject* TSmartPDFFields::Cached(TPDFObject* O) {
  if (auto* R = AsIndRef(O)) return FDoc.GetObject(R->ObjNum, nullptr);
  return O;
}

// KeyNum and KeyGen must name the object that physically holds S: the referenced object when the
// string is indirect, otherwise the dictionary around it. A wrong number derives a wrong key and
// yields garbage.
WideString TSmartPDFFields::TextOf(TPDFString* S, int32_t KeyNum, int32_t KeyGen) {
  if (!S) return WideString();
  TPDFStructure Scratch;
  ByteString Bytes = S->AsString();
  // Only objects of the file are stored encrypted; new ones are not read here.
  if (CanCrypt(KeyNum) && FDoc.Reader() && KeyNum <= FDoc.Reader()->ObjectCount() && !FDoc.IsOverride(KeyNum)) {
    TSmartPDFCrypt* C = FDoc.SmartInfo()->Crypt.get();
    // Decryption works on the copy in Bytes. S keeps its stored form, so a second read does not
    // decrypt it twice.
    Bytes = C->DecryptBytes(C->ObjectKey(KeyNum, KeyGen), Bytes);
  }
  // The temporary string belongs to Scratch and goes with it, while the text is returned by value.
  return Scratch.NewString(Bytes)->AsTextString();
}

TPDFArray* TSmartPDFFields::TopFields() {
  TPDFDictionary* F = FDoc.AcroFormDict();
  return Lookup(F).ArrayFor("Fields");
}

// ===========================================================================
// Adding fields

TPDFIndRef* TSmartPDFFields::AddNewField(const WideString& FieldName) {
  TPDFStructure* L = FDoc.LocalStructure();
  // A document without a form gets an empty one first. The catalog has to be registered as well,
  // since its AcroForm entry is what makes the new form reachable.
  if (!FDoc.AcroFormDict()) {
    TPDFDictionary* Cat = FDoc.RootDict();
    TPDFIndRef* CatRef = FDoc.RootRef();
    if (!Cat || !CatRef) return nullptr;
    TPDFDictionary* Form = L->NewDictionary();
    TPDFIndRef* R = FDoc.AddNewObject(Form);
    // The document's own form pointers are set by hand, because AcroFormDict and AcroFormRef are
    // asked again just below and must give the new form.
    FDoc.FAcroFormDict = Form;
    FDoc.FAcroFormRef = R;
    Cat->PurgeKey("AcroForm");
    Cat->Add("AcroForm", Cat->FOwner->NewIndirectRef(R->ObjNum, 0));
    FDoc.ReplaceObject(CatRef->ObjNum, Cat);
  }
  TPDFDictionary* Form = FDoc.AcroFormDict();
  // HolderNum and Holder name the object to register at the end. They start as the form and move
  // to the Fields array when that is an object of its own.
  int32_t HolderNum = FDoc.AcroFormRef() ? FDoc.AcroFormRef()->ObjNum : 0;
  TPDFObject* Holder = Form;
  TPDFObject* FV = Form->EntryFor("Fields");
  TPDFArray* Fields = nullptr;
  if (!FV) {
    Fields = Form->FOwner->NewArray();
    Form->Add("Fields", Fields);
  } else if (auto* FR = AsIndRef(FV)) {
    Fields = AsArray(FDoc.GetObject(FR->ObjNum, nullptr));
    HolderNum = FR->ObjNum;
    Holder = Fields;
  } else {
    Fields = AsArray(FV);
  }
  if (!Fields) return nullptr;
  TPDFDictionary* Field = L->NewDictionary();
  TPDFIndRef* Ref = FDoc.AddNewObject(Field);
  Fields->Add(Fields->FOwner->NewIndirectRef(Ref->ObjNum, 0));
  TPDFString* T = L->NewTextString(FieldName);
  // The key comes from the field's object number, so the name can be encrypted only after
  // AddNewObject has assigned one.
  if (Crypted()) {
    TSmartPDFCrypt* C = FDoc.SmartInfo()->Crypt.get();
    C->EncryptObject(C->ObjectKey(Ref->ObjNum, 0), T);
  }
  Field->Add("T", T);
  if (HolderNum > 0) FDoc.ReplaceObject(HolderNum, Holder);
  return Ref;
}

int32_t TSmartPDFFields::AddSignatureField(const WideString& FieldName, TPDFIndRef* PageRef) {
  TPDFIndRef* Ref = AddNewField(FieldName);
  if (!Ref) return 0;
  // The field is fetched again by number because AddNewField returns just its reference. The
  // entries below make this one dictionary both the field and its widget annotation.
  auto* D = AsDictionary(FDoc.GetObject(Ref->ObjNum, nullptr));
  if (!D) return 0;
  TPDFStructure* L = D->FOwner;
  D->Add("Type", L->NewName("Annot"));
  D->Add("Subtype", L->NewName("Widget"));
  D->Add("FT", L->NewName("Sig"));
  D->Add("F", L->NewNumeric(4));
  // An empty rectangle gives the widget no visible area on the page.
  D->Add("Rect", L->NewIntArray({0, 0, 0, 0}));
  if (PageRef) D->Add("P", L->NewIndirectRef(PageRef->ObjNum, PageRef->GenNum));
  LinkFieldToPage(PageRef, Ref);
  return Ref->ObjNum;
}

// Makes the field's widget known to the page by appending a reference to Annots, creating the
// array if needed. Nothing happens when the page or the field reference is missing, or when Annots
// is neither an array nor a reference to one. Duplicates are not looked for, so a second call adds
// a second reference.
void TSmartPDFFields::LinkFieldToPage(TPDFIndRef* PageRef, TPDFIndRef* FieldRef) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  if (!Page || !FieldRef) return;
  TPDFObject* AV = Page->EntryFor("Annots");
  int32_t HolderNum = PageRef->ObjNum;
  TPDFObject* Holder = Page;
  TPDFArray* A = nullptr;
  if (!AV) {
    A = Page->FOwner->NewArray();
    Page->Add("Annots", A);
    FDoc.ReplaceObject(PageRef->ObjNum, Page);
  } else if (auto* AR = AsIndRef(AV)) {
    A = AsArray(FDoc.GetObject(AR->ObjNum, nullptr));
    // An Annots array in its own object is registered under its own number; the page that points
    // to it is unchanged.
    HolderNum = AR->ObjNum;
    Holder = A;
  } else {
    A = AsArray(AV);
  }
  if (!A) return;
  A->Add(A->FOwner->NewIndirectRef(FieldRef->ObjNum, FieldRef->GenNum));
  FDoc.ReplaceObject(HolderNum, Holder);
}

// ===========================================================================
// Names and values

WideString TSmartPDFFields::GetFieldName(TPDFIndRef* FieldRef) {
  // The chain from the field up, then the names from the top down.
  std::vector<WideString> Parts;
  // Runs parallel to Parts and tells a missing T from one that is present but empty.
  std::vector<bool> HasT;
  std::unordered_set<int32_t> Seen;
  int32_t Num = FieldRef ? FieldRef->ObjNum : 0;
  int32_t Gen = FieldRef ? FieldRef->GenNum : 0;
  // The insert into Seen fails on the second visit to a number, which ends a cyclic Parent chain,
  // and kMaxChain limits a very long one. What was collected up to that point still makes the
  // name.
  for (int32_t Depth = 0; Num > 0 && Depth < kMaxChain && Seen.insert(Num).second; ++Depth) {
    auto* D = AsDictionary(FDoc.GetObject(Num, nullptr));
    if (!D) break;
    TPDFObject* TV = D->EntryFor("T");
    // A direct T is encrypted with the key of the field that contains it, an indirect one with the
    // key of its own object. The numbers are therefore settled before TextOf is called.
    int32_t KNum = Num, KGen = Gen;
    if (auto* TR = AsIndRef(TV)) {
      KNum = TR->ObjNum;
      KGen = TR->GenNum;
    }
    auto* S = AsString(Cached(TV));
    Parts.push_back(S ? TextOf(S, KNum, KGen) : WideString());
    HasT.push_back(S != nullptr);
    auto* P = D->RefFor("Parent");
    if (!P) break;
    Num = P->ObjNum;
    Gen = P->GenNum;
  }
  WideString Name;
  // Parts runs from the field up to its topmost ancestor, so it is read backwards. A field "City"
  // below "Address" is stored as City, Address and gives "Address.City".
  for (size_t I = Parts.size(); I-- > 0;) {
    const bool Top = I + 1 == Parts.size();
    if (!Top && !Name.empty()) Name += u'.';
    if (HasT[I]) Name += Parts[I];
  }
  return Name;
}

WideString TSmartPDFFields::GetFieldValue(TPDFIndRef* FieldRef) {
  TPDFDictionary* D = FDoc.RefToDictionary(FieldRef);
  if (!D) return WideString();
  TPDFObject* V = FDoc.ReadInheritedValue(D, "V");
  int32_t KNum = FieldRef->ObjNum, KGen = FieldRef->GenNum;
  // A value held in its own object is decrypted with that object's numbers instead of the field's.
  if (auto* R = AsIndRef(V)) {
    KNum = R->ObjNum;
    KGen = R->GenNum;
  }
  // A value that is not a string, such as a name or a signature dictionary, is passed on as null
  // and gives empty text.
  return TextOf(AsString(Cached(V)), KNum, KGen);
}

TPDFIndRef* TSmartPDFFields::FindFieldByName(const WideString& Name) {
  TPDFArray* Fields = TopFields();
  if (!Fields) return nullptr;
  // The scan stays at the top level and builds a name for each reference it tests, so the cost
  // grows with the number of fields. Direct items in Fields are skipped, since there is no
  // reference to return for them.
  for (int32_t I = 0; I < Fields->Count(); ++I) {
    auto* R = AsIndRef(Fields->GetItem(I));
    if (R && GetFieldName(R) == Name) return R;
  }
  return nullptr;
}

void TSmartPDFFields::GetSignatures(TZembraStringList& List) {
  List.Clear();
  TPDFArray* Fields = TopFields();
  if (!Fields) return;
  for (int32_t I = 0; I < Fields->Count(); ++I) {
    auto* R = AsIndRef(Fields->GetItem(I));
    auto* D = R ? FDoc.RefToDictionary(R) : nullptr;
    // The reference stored with the item is the one inside the Fields array, not a copy, so the
    // list depends on that array staying alive.
    if (D && Lookup(D).NameFor("FT") == "Sig") List.AddObject(WideToUTF8(GetFieldName(R)), R);
  }
}

bool TSmartPDFFields::HasSignatureField(const WideString& FieldName) {
  TPDFIndRef* R = FindFieldByName(FieldName);
  TPDFDictionary* D = FDoc.RefToDictionary(R);
  auto* FT = D ? AsName(D->EntryFor("FT")) : nullptr;
  return FT && FT->FValue == "Sig";
}

int32_t TSmartPDFFields::GetSignatureObjectNumber(const WideString& FieldName) {
  TPDFIndRef* R = FindFieldByName(FieldName);
  return R ? R->ObjNum : 0;
}

int32_t TSmartPDFFields::GetSignatureValueObjectNumber(const WideString& FieldName) {
  TPDFDictionary* D = FDoc.RefToDictionary(FindFieldByName(FieldName));
  // Zero covers three cases: no such field, no V yet, and a V written directly into the field,
  // which has no object number.
  auto* V = D ? D->RefFor("V") : nullptr;
  return V ? V->ObjNum : 0;
}

ByteString TSmartPDFFields::GetSignatureValue(TPDFIndRef* FieldRef, int32_t ValueKey) {
  TPDFDictionary* F = FDoc.RefToDictionary(FieldRef);
  auto* VR = F ? F->RefFor("V") : nullptr;
  TPDFDictionary* Sig = FDoc.RefToDictionary(VR);
  if (!Sig) return ByteString();
  const TPDFLookup L = Lookup(Sig);
  switch (ValueKey) {
    case 0: return L.BytesFor("Contents");
    case 1: return L.BytesFor("Cert");
    case 2: return L.NameFor("Filter");
    case 3: return L.NameFor("SubFilter");
    case 11:
    case 12:
    case 13:
    case 14: {
      auto* BR = L.ArrayFor("ByteRange");
      if (!BR || BR->Count() != 4) return ByteString();
      // Keys 11 to 14 map to array items 0 to 3, so 13 reads item 2. The count was checked above,
      // which keeps the index in range.
      auto* N = AsNumeric(BR->GetItem(ValueKey - 11));
      return N ? N->Output() : ByteString();
    }
    default: return ByteString();
  }
}

void TSmartPDFFields::SetSignatureValue(const WideString& FieldName, const ByteString& NewDict) {
  TPDFIndRef* R = FindFieldByName(FieldName);
  TPDFDictionary* F = FDoc.RefToDictionary(R);
  if (!F) return;
  const int32_t FieldNum = R->ObjNum;
  FDoc.ReplaceObject(FieldNum, F);
  TPDFObject* V = FDoc.LocalStructure()->Decode(NewDict);
  // The value becomes an object of its own before it is encrypted, since the key is derived from
  // the number it receives here.
  TPDFIndRef* VR = FDoc.AddNewObject(V);
  if (Crypted()) {
    TSmartPDFCrypt* C = FDoc.SmartInfo()->Crypt.get();
    C->EncryptObject(C->ObjectKey(VR->ObjNum, 0), V);
  }
  // The old V is removed first so that the dictionary does not end up with two entries of the same
  // key.
  F->PurgeKey("V");
  F->Add("V", F->FOwner->NewIndirectRef(VR->ObjNum, 0));
}

// ===========================================================================
// Usage rights and queries

bool TSmartPDFFields::RemoveUsageRights() {
  TPDFDictionary* Cat = FDoc.RootDict();
  if (!Cat) return false;
  TPDFIndRef* PR = Cat->RefFor("Perms");
  TPDFDictionary* Perms = Lookup(Cat).DictFor("Perms");
  if (!Perms) return false;
  Perms->DeleteEntryByKeyName("UR");
  Perms->DeleteEntryByKeyName("UR3");
  const int32_t CatNum = FDoc.RootRef() ? FDoc.RootRef()->ObjNum : 0;
  // An indirect Perms is registered under its own number; a direct one is part of the catalog, so
  // the catalog is registered in its place.
  if (PR)
    FDoc.ReplaceObject(PR->ObjNum, Perms);
  else if (CatNum > 0)
    FDoc.ReplaceObject(CatNum, Cat);
  // An empty Perms is taken out of the catalog altogether, which changes the catalog even when
  // Perms was a separate object.
  if (Perms->Count() == 0) {
    Cat->DeleteEntryByKeyName("Perms");
    if (CatNum > 0) FDoc.ReplaceObject(CatNum, Cat);
  }
  return true;
}

// Walks the objects by number and looks at the streams among them. StopOnFirst shortens the walk
// but does not alter the result.
bool TSmartPDFFields::SearchForFilter(const ByteString& FilterName, bool StopOnFirst) {
  bool Found = false;
  const int32_t N = FDoc.ObjectCount();
  auto Scratch = std::make_unique<TPDFStructure>();
  for (int32_t Num = 1; Num <= N; ++Num) {
    // Starting a fresh structure every 100 objects keeps a large file from piling up in memory. It
    // happens before the next object is fetched, so no pointer into the old structure is still in
    // use.
    if (Num % 100 == 0) Scratch = std::make_unique<TPDFStructure>();
    auto* S = AsStream(FDoc.GetObject(Num, Scratch.get()));
    if (!S) continue;
    TPDFObject* F = S->Dictionary()->EntryFor("Filter");
    if (auto* R = AsIndRef(F)) F = FDoc.FindObject(R);
    bool Match = false;
    if (auto* Nm = AsName(F)) {
      Match = Nm->FValue == FilterName;
    } else if (auto* A = AsArray(F)) {
      // A stream may pass through several filters, and a match anywhere in the array counts. Both
      // the array and its items may be references.
      for (int32_t I = 0; I < A->Count() && !Match; ++I) {
        TPDFObject* It = A->GetItem(I);
        if (auto* R = AsIndRef(It)) It = FDoc.FindObject(R);
        auto* IN = AsName(It);
        Match = IN && IN->FValue == FilterName;
      }
    }
    if (Match) {
      Found = true;
      if (StopOnFirst) break;
    }
  }
  return Found;
}

bool TSmartPDFFields::HasCatalogEntry(const ByteString& EntryName) {
  TPDFDictionary* Cat = FDoc.RootDict();
  return Cat && Cat->FindIndexByKeyName(EntryName) >= 0;
}

// Compares addresses without dereferencing the argument, so a pointer to a list already released
// simply gives false.
bool TSmartPDFFields::HasImageList(const TSmartPDFImageList* ImageList) const {
  for (const auto& L : FDoc.FImageListArray)
    if (L.get() == ImageList) return true;
  return false;
}

bool TSmartPDFFields::ReleaseImageList(const TSmartPDFImageList* ImageList) {
  auto& A = FDoc.FImageListArray;
  for (size_t I = 0; I < A.size(); ++I)
    if (A[I].get() == ImageList) {
      // Erasing shifts the later items, so the loop has to end here. The caller's pointer must not
      // be used afterwards unless something else keeps the list alive.
      A.erase(A.begin() + static_cast<std::ptrdiff_t>(I));
      return true;
    }
  return false;
}

}  // namespace zembra
