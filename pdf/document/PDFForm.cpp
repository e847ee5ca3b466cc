// Interactive form and field tree. See PDFForm.h.
#include "pdf/document/PDFForm.h"

#include <algorithm>

#include "pdf/content/PDFFont.h"
#include "pdf/core/ZembraEncodings.h"

namespace zembra {

// Keeps a form's field tree as a flat list of field objects laid over the document's own
// dictionaries. Loading walks /Fields and /Kids; a field takes its type, title and rectangle from
// its dictionary at that point, while values are looked up on request. Edits go into the
// dictionaries and into the /Fields and /CO arrays, which the list has to stay in step with.
// Fields receive the form's find handler when they are made, so it has to be set before loading.
// Fonts, colour spaces and XFA data are reached through the same form dictionary.
const char* const kStandardFormFontNames[14] = {"Cour", "CoBo", "CoBO", "CoOb", "Helv", "HeBo", "HeBO",
                                                "HeOb", "Time", "TiBo", "TiIt", "TiBI", "Symb", "ZaDb"};

namespace {

// Serialised text of a reference: "n g R".
ByteString RefText(const TPDFObject* Ref) { return Ref ? Ref->Output() : ByteString(); }

// Compares serialised text instead of pointers, so two separate reference objects reading "12 0 R"
// count as the same entry. Answers the first match, or -1 for a missing array or reference.
int32_t IndexByText(TPDFArray* Arr, const TPDFObject* Ref) {
  if (!Arr || !Ref) return -1;
  const ByteString T = RefText(Ref);
  for (int32_t I = 0; I < Arr->Count(); ++I)
    if (TPDFObject* It = Arr->GetItem(I); It && It->Output() == T) return I;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// TPDFField

TPDFObject* TPDFField::ResolveObject(TPDFObject* Obj) {
  // Anything that is not a reference passes through unchanged, so callers may hand in direct and
  // indirect values alike. Without a handler the reference's own object is used.
  auto* Ref = AsIndRef(Obj);
  if (!Ref) return Obj;
  return FOnFindObject ? FOnFindObject(Ref) : Ref->Obj();
}

// Resets the field before reading, so Parent, IndRef-related links and a title chosen by the
// caller have to be assigned after this call. A null Source leaves an empty field of unknown type.
void TPDFField::Load(TPDFDictionary* Source) {
  Parent = nullptr;
  HasKids = false;
  FPage = -1;
  FStructure = Source ? Source->FOwner : nullptr;
  FSourceDict = Source;
  FGotSubNames = false;
  FFieldType = ftFieldUnknown;
  FTitle.clear();
  FLeft = FTop = FWidth = FHeight = 0;
  if (!Source) return;
  // Called for its side effect: it fills FFieldType, which ValueToText reads directly.
  FieldType();
  if (auto* R = AsArray(Source->EntryFor("Rect"))) {
    auto Num = [&](int32_t I) {
      auto* N = AsNumeric(R->GetItem(I));
      return N ? N->AsDouble() : 0.0;
    };
    // The corners may come in either order. For [200 700 100 650] the left edge is 100, the width
    // 100, the height 50 and the top 700; an entry that is not a number counts as 0.
    double X1 = Num(0), Y1 = Num(1), X2 = Num(2), Y2 = Num(3);
    if (X1 > X2) std::swap(X1, X2);
    FLeft = X1;
    FWidth = X2 - X1;
    FHeight = Y2 > Y1 ? Y2 - Y1 : Y1 - Y2;
    FTop = std::max(Y1, Y2);
  }
  if (auto* T = AsString(Source->EntryFor("T"))) FTitle = T->AsTextString();
  FSubNames.Clear();
}

// Climbs the /Parent entries of the dictionaries, not the Parent pointers, so inheritance already
// works while a field is being loaded. The nearest value wins, and the depth limit ends the climb
// if the /Parent chain loops.
TPDFObject* TPDFField::GetInheritableValue(TPDFDictionary* Dict, const ByteString& Name) {
  for (int32_t Depth = 0; Dict && Depth <= kMaxFieldDepth; ++Depth) {
    if (TPDFObject* V = Dict->EntryFor(Name)) return V;
    Dict = Lookup(Dict).DictFor("Parent");
  }
  return nullptr;
}

// The type is worked out from the inheritable /FT and kept in FFieldType; while it is unknown, a
// later call tries again.
TPDFFieldType TPDFField::FieldType() {
  if (FFieldType == ftFieldUnknown && FSourceDict) {
    if (auto* FT = AsName(ResolveObject(GetInheritableValue(FSourceDict, "FT")))) {
      if (FT->FValue == "Tx") {
        FFieldType = ftText;
      } else if (FT->FValue == "Ch") {
        FFieldType = ftChoice;
      } else if (FT->FValue == "Sig") {
        FFieldType = ftSignature;
      } else if (FT->FValue == "Btn") {
        auto* FfN = AsNumeric(ResolveObject(GetInheritableValue(FSourceDict, "Ff")));
        const uint32_t Ff = FfN ? static_cast<uint32_t>(FfN->AsInteger()) : 0u;
        // The push button bit is tested first, so it decides when both bits are set: 65536 + 32768
        // = 98304 gives a push button.
        if (Ff & 65536u) {
          FFieldType = ftPushButton;
        } else if (Ff & 32768u) {
          FFieldType = ftRadioButton;
        } else {
          // With neither bit set, a button that has /Kids is treated as a radio group and one
          // without as a checkbox.
          HasKids = FSourceDict->FindIndexByKeyName("Kids") >= 0;
          FFieldType = HasKids ? ftRadioButton : ftCheckbox;
        }
      }
    }
  }
  // ftParent is only answered, not stored, because it depends on HasKids, which LoadField sets
  // after its first call here.
  if (FFieldType == ftFieldUnknown && HasKids) return ftParent;
  return FFieldType;
}

// Builds the full name by putting each ancestor's title in front: "c" under "b" under "a" gives
// "a.b.c". It follows the Parent pointers, so a field whose Parent was cleared is named from
// itself upwards no further.
WideString TPDFField::Title() const {
  WideString Result = FTitle;
  const TPDFField* P = Parent;
  for (int32_t Depth = 0; P && Depth < kMaxFieldDepth; ++Depth, P = P->Parent) Result = P->FTitle + u"." + Result;
  return Result;
}

// Counts the dictionary's /Kids entries, which include the kids of checkboxes and radio buttons
// that LoadField does not turn into fields.
int32_t TPDFField::KidCount() {
  if (!FSourceDict) return 0;
  auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
  return Kids ? Kids->Count() : 0;
}

WideString TPDFField::ValueToText(TPDFObject* Value) {
  Value = ResolveObject(Value);
  // A button without a value reads as "Off", so callers need not tell an absent state from an
  // unchecked one.
  if (!Value) return FFieldType == ftCheckbox || FFieldType == ftRadioButton ? u"Off" : u"";
  auto NameText = [](const TPDFName* N) {
    WideString W;
    // Name bytes above 126 have no certain character here and become the replacement character;
    // the rest map one to one.
    for (unsigned char C : N->FValue) W.push_back(C > 126 ? u'\uFFFD' : static_cast<char16_t>(C));
    return W;
  };
  switch (FFieldType) {
    case ftText:
      if (auto* S = AsString(Value)) return S->AsTextString();
      if (auto* St = AsStream(Value)) return St->GetDecodedTextStream();
      return u"";
    case ftCheckbox:
    case ftRadioButton:
      if (auto* N = AsName(Value)) return NameText(N);
      return u"Off";
    // A choice value may be a name, a string or an array of selected strings. The array's strings
    // are joined by carriage returns, so "a" and "b" give "a\rb"; items that are not strings are
    // skipped without leaving a separator.
    case ftChoice: {
      if (auto* N = AsName(Value)) return NameText(N);
      if (auto* S = AsString(Value)) return S->AsTextString();
      WideString R;
      if (auto* A = AsArray(Value)) {
        bool First = true;
        for (int32_t I = 0; I < A->Count(); ++I)
          if (auto* S = AsString(ResolveObject(A->GetItem(I)))) {
            if (!First) R.push_back(u'\r');
            R += S->AsTextString();
            First = false;
          }
      }
      return R;
    }
    case ftSignature:
      if (auto* D = AsDictionary(Value)) {
        // A signature's value is a dictionary, so its serialised text is returned, each byte
        // widened to one character.
        const ByteString T = D->Output();
        return WideString(T.begin(), T.end());
      }
      return u"";
    default:
      return u"";
  }
}

WideString TPDFField::GetValue() { return ValueToText(GetInheritableValue(FSourceDict, "V")); }
WideString TPDFField::GetDefaultValue() { return ValueToText(GetInheritableValue(FSourceDict, "DV")); }

// Matches by pointer, unlike IndexByText, so KidRef has to be the very object held in /Kids.
void TPDFField::DeleteKid(TPDFIndRef* KidRef) {
  if (!FSourceDict || !KidRef) return;
  auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
  if (!Kids) return;
  for (int32_t I = 0; I < Kids->Count(); ++I)
    if (Kids->GetItem(I) == KidRef) {
      // The slot is emptied before it is deleted, so that deleting it does not touch the
      // reference, which the field's IndRef still points to.
      Kids->ReplaceNoKill(I, nullptr);
      Kids->Delete(I);
      break;
    }
  // A parent left without kids is removed from its own parent in turn, so emptying the last branch
  // can climb several levels.
  if (Kids->Count() == 0) DeleteFromParent();
}

void TPDFField::DeleteFromParent() {
  if (Parent) Parent->DeleteKid(IndRef);
}

// ---------------------------------------------------------------------------
// TPDFForm

TPDFForm::~TPDFForm() = default;

TPDFObject* TPDFForm::ResolveObject(TPDFObject* Obj) {
  auto* Ref = AsIndRef(Obj);
  if (!Ref) return Obj;
  return FOnFindObject ? FOnFindObject(Ref) : Ref->Obj();
}

void TPDFForm::Load(TPDFDictionary* AFormDict) {
  FStructure = AFormDict ? AFormDict->FOwner : nullptr;
  FFormDict = AFormDict;
  FieldsArray = COArray = nullptr;
  DRDict = nullptr;
  if (!AFormDict) return;
  if (auto* Fields = Lookup(AFormDict).ArrayFor("Fields")) {
    FieldsArray = Fields;
    FPDFFields.clear();
    std::vector<int32_t> Seen;
    // Seen is shared by all root fields, so a field reachable from two roots is loaded once.
    // Entries of /Fields that are not references are passed over.
    for (int32_t I = 0; I < Fields->Count(); ++I)
      if (auto* Ref = AsIndRef(Fields->GetItem(I))) LoadField(nullptr, Ref, 0, Seen);
  }
  TPDFObject* CO = Lookup(AFormDict).ValueFor("CO");
  // Loading adds an empty /CO, and likewise /DR below, when the form has none, so it can change
  // the dictionary. An entry of the wrong kind is kept, and the member pointer is then null.
  if (!CO) {
    COArray = FStructure->NewArray();
    AFormDict->Add("CO", COArray);
  } else {
    COArray = AsArray(CO);
  }
  TPDFObject* DR = Lookup(AFormDict).ValueFor("DR");
  if (!DR) {
    DRDict = FStructure->NewDictionary();
    AFormDict->Add("DR", DRDict);
  } else {
    DRDict = AsDictionary(DR);
  }
}

void TPDFForm::LoadField(TPDFField* AParent, TPDFIndRef* Ref, int32_t Depth, std::vector<int32_t>& Seen) {
  // The field tree is walked with an explicit stack; a dictionary met again
  // (a cycle through /Kids) is not entered twice.
  struct TItem {
    TPDFField* Parent;
    TPDFIndRef* Ref;
    int32_t Depth;
  };
  std::vector<TItem> Stack{{AParent, Ref, Depth}};
  while (!Stack.empty()) {
    const TItem It = Stack.back();
    Stack.pop_back();
    if (std::find(Seen.begin(), Seen.end(), It.Ref->ObjNum) != Seen.end()) continue;
    auto* Dict = AsDictionary(ResolveObject(It.Ref));
    if (!Dict) continue;
    Seen.push_back(It.Ref->ObjNum);
    auto F = std::make_unique<TPDFField>();
    // The handler has to be set before Load, which may need it to resolve an indirect /FT or /Ff.
    F->SetOnFindObject(FOnFindObject);
    F->Load(Dict);
    F->IndRef = It.Ref;
    F->Form = this;
    // Set after Load, which clears it. The pointer stays valid as the list grows, because the list
    // holds owning pointers and the fields themselves do not move.
    F->Parent = It.Parent;
    TPDFField* Field = F.get();
    FPDFFields.push_back(std::move(F));
    const TPDFFieldType T = Field->FieldType();
    // The kids of checkboxes and radio buttons stay part of the button and get no list entries of
    // their own.
    if (T == ftCheckbox || T == ftRadioButton) continue;
    auto* Kids = AsArray(Dict->EntryFor("Kids"));
    if (!Kids) continue;
    // Set even when the depth limit stops the descent, so the field still counts as a parent.
    Field->HasKids = true;
    if (It.Depth >= kMaxFieldDepth) continue;
    // Pushed in reverse so that kids come off the stack in /Kids order.
    for (int32_t I = Kids->Count() - 1; I >= 0; --I)
      if (auto* KidRef = AsIndRef(Kids->GetItem(I))) Stack.push_back({Field, KidRef, It.Depth + 1});
  }
}

TPDFField* TPDFForm::GetField(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FPDFFields[static_cast<size_t>(Index)].get();
}

// Null when the reference is null or names no field in the list.
TPDFField* TPDFForm::FindFormField(const TPDFIndRef* Ref) const {
  const int32_t I = GetFormFieldIndex(Ref);
  return I >= 0 ? GetField(I) : nullptr;
}

// Compares by serialised text, so any reference with the same object and generation number finds
// the field.
int32_t TPDFForm::GetFormFieldIndex(const TPDFIndRef* Ref) const {
  if (!Ref) return -1;
  const ByteString T = RefText(Ref);
  for (int32_t I = 0; I < Count(); ++I)
    if (FPDFFields[static_cast<size_t>(I)]->IndRef && RefText(FPDFFields[static_cast<size_t>(I)]->IndRef) == T)
      return I;
  return -1;
}

// Titles are compared in full, dots included. When several fields share a title, the first in list
// order answers; no match gives an empty string, the same as an empty text value.
WideString TPDFForm::GetFormFieldByTitle(const WideString& Title) const {
  for (const auto& F : FPDFFields)
    if (F->Title() == Title) return F->GetValue();
  return u"";
}

// Unlike the getter, this writes to each field bearing the title, so fields sharing a name are
// kept at one value.
bool TPDFForm::SetFormFieldByTitle(const WideString& Title, const WideString& NewValue) {
  bool Found = false;
  for (const auto& F : FPDFFields)
    if (F->Title() == Title) {
      F->SetValue(NewValue);
      Found = true;
    }
  return Found;
}

// Has Obj registered under a new number and answers a reference to it. The form's own handler goes
// before the structure's; with neither, nothing is registered and the result is null, which
// callers have to check.
TPDFIndRef* TPDFForm::NewIndObj(TPDFObject* Obj) {
  if (!Obj || !FStructure) return nullptr;
  int32_t ObjNum = 0, GenNum = 0;
  if (FOnNewIndObj) {
    FOnNewIndObj(this, ObjNum, GenNum, Obj);
  } else if (FStructure->FOnNewIndObj) {
    FStructure->FOnNewIndObj(this, ObjNum, GenNum, Obj);
  } else {
    return nullptr;
  }
  return FStructure->NewIndirectRef(ObjNum, GenNum);
}

// Makes a top-level field over the dictionary IndRef points to. Needs a loaded form, since the
// structure comes from Load. The returned field stays owned by the list.
TPDFField* TPDFForm::NewField(const WideString& Title, TPDFFieldType FieldType, TPDFIndRef* IndRef) {
  if (!FStructure) return nullptr;
  WideString Clean;
  for (char16_t C : Title)
    if (C != u'.') Clean.push_back(C);
  auto* Dict = AsDictionary(ResolveObject(IndRef));
  auto F = std::make_unique<TPDFField>();
  F->SetOnFindObject(FOnFindObject);
  F->Load(Dict);
  TPDFField* Field = F.get();
  FPDFFields.push_back(std::move(F));
  if (FieldsArray && IndRef) FieldsArray->Add(IndRef);
  Field->IndRef = IndRef;
  // Load took the title from the dictionary, which does not hold the new one yet, so the member is
  // set here and /T is written below.
  Field->FTitle = Clean;
  Field->HasKids = false;
  Field->Parent = nullptr;
  Field->Form = this;
  // Without a dictionary the field exists in the list only, with its title and no type.
  if (!Dict) return Field;
  TPDFStructure& S = *Dict->FOwner;
  // Radio groups and parents are not widgets themselves; what is seen on the page are their kids.
  if (FieldType != ftRadioButton && FieldType != ftParent) {
    Dict->Add("Type", S.NewName("Annot"));
    Dict->Add("Subtype", S.NewName("Widget"));
  }
  auto T = [&] { Dict->Add("T", S.NewTextString(Clean)); };
  auto F4 = [&] { Dict->Add("F", S.NewNumeric(4)); };
  switch (FieldType) {
    case ftText:
      Dict->Add("FT", S.NewName("Tx"));
      F4();
      T();
      break;
    case ftPushButton:
      Dict->Add("FT", S.NewName("Btn"));
      Dict->Add("Ff", S.NewNumeric(65536));
      F4();
      T();
      break;
    case ftCheckbox: {
      Dict->Add("FT", S.NewName("Btn"));
      Dict->Add("Ff", S.NewNumeric(0));
      F4();
      T();
      Dict->Add("AS", S.NewName("Off"));
      Dict->Add("V", S.NewName("Off"));
      TPDFDictionary* AP = S.NewDictionary();
      TPDFDictionary* N = S.NewDictionary();
      // The two appearance states start as empty streams. A state is left out when no object could
      // be created for it.
      if (TPDFIndRef* Yes = NewIndObj(S.NewStream(ByteString(), false))) N->Add("Yes", Yes);
      if (TPDFIndRef* Off = NewIndObj(S.NewStream(ByteString(), false))) N->Add("Off", Off);
      AP->Add("N", N);
      Dict->Add("AP", AP);
      break;
    }
    case ftRadioButton:
      Dict->Add("FT", S.NewName("Btn"));
      Dict->Add("Ff", S.NewNumeric(32768));
      T();
      Dict->Add("AS", S.NewName("Off"));
      Dict->Add("V", S.NewName("Off"));
      Dict->Add("Kids", S.NewArray());
      break;
    case ftChoice:
      Dict->Add("FT", S.NewName("Ch"));
      T();
      Dict->Add("Opt", S.NewArray());
      F4();
      Dict->Add("Ff", S.NewNumeric(131072));
      break;
    case ftSignature:
      if (FFormDict) {
        FFormDict->PurgeKey("SigFlags");
        FFormDict->Add("SigFlags", FStructure->NewNumeric(3));
      }
      Dict->Add("FT", S.NewName("Sig"));
      T();
      F4();
      break;
    case ftParent:
      T();
      break;
    default:
      break;
  }
  // The type cached by Load predates the entries just written, so it is cleared and read again
  // from the dictionary.
  Field->FFieldType = ftFieldUnknown;
  Field->FieldType();
  return Field;
}

// Takes the field out of its parent, the list and both arrays, and hands ownership to the caller.
// Indices of later fields drop by one.
TPDFField* TPDFForm::DeleteField(int32_t FieldIndex) {
  TPDFField* Field = GetField(FieldIndex);
  if (!Field) return nullptr;
  // Runs first, while Parent and the /Kids entries are still intact.
  Field->DeleteFromParent();
  // Only the dictionary's entries go; the object itself stays, and the returned field still points
  // to it.
  if (Field->SourceDict()) Field->SourceDict()->Clear();
  std::unique_ptr<TPDFField> Owned = std::move(FPDFFields[static_cast<size_t>(FieldIndex)]);
  FPDFFields.erase(FPDFFields.begin() + FieldIndex);
  for (TPDFArray* Arr : {FieldsArray, COArray})
    if (const int32_t I = IndexByText(Arr, Field->IndRef); I >= 0) {
      Arr->ReplaceNoKill(I, nullptr);
      Arr->Delete(I);
    }
  // Fields below it lose their parent object.
  for (auto& F : FPDFFields)
    if (F->Parent == Field) F->Parent = nullptr;
  return Owned.release();
}

// Removes the references from /Fields and /CO only. The field object stays in the list, so indices
// do not shift and its dictionary is untouched.
void TPDFForm::DetachField(int32_t FieldIndex) {
  TPDFField* Field = GetField(FieldIndex);
  if (!Field) return;
  for (TPDFArray* Arr : {FieldsArray, COArray})
    if (const int32_t I = IndexByText(Arr, Field->IndRef); I >= 0) {
      Arr->ReplaceNoKill(I, nullptr);
      Arr->Delete(I);
    }
}

// Adds a single field at the top level, without descending into its /Kids. A reference already in
// the list or one that does not lead to a dictionary is refused.
bool TPDFForm::AttachField(TPDFIndRef* FieldRef) {
  if (!FieldRef || FindFormField(FieldRef)) return false;
  auto* Dict = AsDictionary(ResolveObject(FieldRef));
  if (!Dict) return false;
  auto F = std::make_unique<TPDFField>();
  F->SetOnFindObject(FOnFindObject);
  F->Load(Dict);
  F->IndRef = FieldRef;
  F->Form = this;
  FPDFFields.push_back(std::move(F));
  if (FieldsArray) FieldsArray->Add(FieldRef);
  return true;
}

// Order is a 0-based place in /CO; a negative or too large one means the end.
void TPDFForm::SetCalcOrder(TPDFIndRef* Ref, int32_t Order) {
  if (!FFormDict || !Ref) return;
  TPDFObject* CO = Lookup(FFormDict).ValueFor("CO");
  if (!CO) {
    COArray = FStructure->NewArray();
    FFormDict->Add("CO", COArray);
    CO = COArray;
  }
  auto* Arr = AsArray(CO);
  if (!Arr) return;
  const int32_t P = IndexByText(Arr, Ref);
  if (P < 0) {
    // An absent field is inserted at its place or appended: with three entries, 1 inserts before
    // the second and 3 appends.
    if (Order < 0 || Order >= Arr->Count())
      Arr->Add(Ref);
    else
      Arr->Insert(Order, Ref);
    return;
  }
  // Moving keeps the count, so the last valid place is Count - 1: with three entries, 5 becomes 2.
  if (Order < 0 || Order >= Arr->Count()) Order = Arr->Count() - 1;
  Arr->Move(P, Order);
}

// AddKey is the value written; false stores an explicit false and does not remove the key.
void TPDFForm::NeedAppearances(bool AddKey) {
  if (!FFormDict) return;
  FFormDict->PurgeKey("NeedAppearances");
  FFormDict->Add("NeedAppearances", FStructure->NewBoolean(AddKey));
}

// Answers the serialised value, so an absent key (empty) can be told from a stored false.
ByteString TPDFForm::GetNeedAppearances() {
  if (!FFormDict) return ByteString();
  TPDFObject* V = Lookup(FFormDict).ValueFor("NeedAppearances");
  return V ? V->Output() : ByteString();
}

// Finds /Font inside /DR. With Create, missing levels are made on the way and DRDict follows a new
// /DR; without it, nothing is changed and null means there are no fonts.
TPDFDictionary* TPDFForm::FontDict(bool Create) {
  if (!FFormDict) return nullptr;
  auto* DR = Lookup(FFormDict).DictFor("DR");
  if (!DR) {
    if (!Create) return nullptr;
    DR = FStructure->NewDictionary();
    FFormDict->PurgeKey("DR");
    FFormDict->Add("DR", DR);
    DRDict = DR;
  }
  auto* Font = Lookup(DR).DictFor("Font");
  if (!Font && Create) {
    Font = FStructure->NewDictionary();
    DR->PurgeKey("Font");
    DR->Add("Font", Font);
  }
  return Font;
}

int32_t TPDFForm::AddFont(const ByteString& ResourceName, TPDFIndRef* FontRef) {
  if (!FFormDict || ResourceName.empty() || !FontRef) return 0;
  TPDFDictionary* Font = FontDict(true);
  if (!Font) return 0;
  Font->Add(ResourceName, FontRef);
  // The first font added becomes the form's default text appearance, in black; a /DA already there
  // is kept. Size 0 leaves the font size to be fitted automatically.
  if (!Lookup(FFormDict).ValueFor("DA"))
    FFormDict->Add("DA", FStructure->NewString("/" + ResourceName + " 0 Tf 0 0 0 rg"));
  return Font->Count();
}

int32_t TPDFForm::AddFont(TPDFFont* Font) {
  if (!Font || !FFormDict || !FontDict(true)) return 0;
  Font->SetName(Font->FName);
  return AddFont(Font->FName, Font->FIndRef);
}

int32_t TPDFForm::FontCount() {
  TPDFDictionary* Font = FontDict(false);
  return Font ? Font->Count() : 0;
}

// Font indices run from 1 to FontCount here and in GetFormFontName, hence the - 1 on access.
ByteString TPDFForm::GetFontKey(int32_t FontIndex) {
  TPDFDictionary* Font = FontDict(false);
  if (!Font || FontIndex < 1 || FontIndex > Font->Count()) return ByteString();
  TPDFEntry E = Font->GetEntry(FontIndex - 1);
  return E.Key ? E.Key->FValue : ByteString();
}

ByteString TPDFForm::GetFormFontName(int32_t Index) {
  TPDFDictionary* Font = FontDict(false);
  if (!Font || Index < 1 || Index > Font->Count()) return ByteString();
  auto* FD = AsDictionary(ResolveObject(Font->GetEntry(Index - 1).Value));
  if (!FD) return ByteString();
  return Lookup(FD).NameFor("BaseFont");
}

ByteString TPDFForm::GetFontName(const ByteString& ResourceName) {
  TPDFDictionary* Font = FontDict(false);
  if (!Font) return ByteString();
  auto* FD = Lookup(Font).DictFor(ResourceName);
  if (!FD) return ByteString();
  return Lookup(FD).NameFor("BaseFont");
}

// The form's own resource wins over a standard font of the same name. A standard font is asked for
// by its place in the table and is not added to /DR here. Case matters: "HeBo" is 5, "HeBO" is 6.
TPDFIndRef* TPDFForm::GetFontRef(const ByteString& ResourceName) {
  if (TPDFDictionary* Font = FontDict(false))
    if (auto* Ref = Font->RefFor(ResourceName)) return Ref;
  for (int32_t I = 0; I < 14; ++I)
    if (ResourceName == kStandardFormFontNames[I]) return FOnStandardFont ? FOnStandardFont(I) : nullptr;
  return nullptr;
}

void TPDFForm::UseSeparationColor(const ByteString& CSName, TPDFIndRef* CS) {
  if (!FFormDict || !CS) return;
  auto* DR = Lookup(FFormDict).DictFor("DR");
  if (!DR) {
    DR = FStructure->NewDictionary();
    FFormDict->PurgeKey("DR");
    FFormDict->Add("DR", DR);
    DRDict = DR;
  }
  auto* CSD = Lookup(DR).DictFor("ColorSpace");
  if (!CSD) {
    CSD = FStructure->NewDictionary();
    DR->PurgeKey("ColorSpace");
    DR->Add("ColorSpace", CSD);
  }
  // CSName is the name under which field appearance text can select the colour space.
  CSD->Add(CSName, CS);
}

TPDFStream* TPDFForm::NewCompressedStream(const ByteString& Data) { return FStructure->NewStream(Data, true); }

// XFA is either one stream or an array alternating packet names and stream references. The packets
// are joined in array order, and pairs of another shape are skipped.
ByteString TPDFForm::GetCompleteXFA() {
  if (!FFormDict) return ByteString();
  TPDFObject* X = Lookup(FFormDict).ValueFor("XFA");
  if (auto* S = AsStream(X)) return S->GetDecodedStream();
  ByteString R;
  if (auto* A = AsArray(X))
    for (int32_t I = 0; I < A->Count() - 1; I += 2)
      if (AsString(ResolveObject(A->GetItem(I))))
        if (auto* Ref = AsIndRef(A->GetItem(I + 1)))
          if (auto* S = AsStream(ResolveObject(Ref))) R += S->GetDecodedStream();
  return R;
}

ByteString TPDFForm::GetXFA(const ByteString& Key) {
  if (!FFormDict) return ByteString();
  TPDFObject* X = Lookup(FFormDict).ValueFor("XFA");
  // An empty key stands for the single-stream form only; for an array the answer is empty, and
  // GetCompleteXFA is the way to get the whole.
  if (Key.empty()) {
    auto* S = AsStream(X);
    return S ? S->GetDecodedStream() : ByteString();
  }
  if (auto* A = AsArray(X))
    for (int32_t I = 0; I < A->Count() - 1; I += 2) {
      auto* N = AsString(ResolveObject(A->GetItem(I)));
      if (!N || N->AsString() != Key) continue;
      if (auto* Ref = AsIndRef(A->GetItem(I + 1)))
        if (auto* S = AsStream(ResolveObject(Ref))) return S->GetDecodedStream();
      return ByteString();
    }
  return ByteString();
}

void TPDFForm::SetXFA(const ByteString& Key, const ByteString& NewXML) {
  if (!FFormDict) return;
  TPDFObject* X = Lookup(FFormDict).ValueFor("XFA");
  if (Key.empty()) {
    if (auto* S = AsStream(X)) {
      // An existing stream is rewritten in place, so its object number and references to it stay
      // the same.
      S->SetTo(NewXML, true);
    } else if (TPDFIndRef* Ref = NewIndObj(NewCompressedStream(NewXML))) {
      // The old entry is purged only once the new object exists, so a failed creation leaves the
      // form's XFA as it was.
      FFormDict->PurgeKey("XFA");
      FFormDict->Add("XFA", Ref);
    }
    return;
  }
  auto* A = AsArray(X);
  if (A) {
    for (int32_t I = 0; I < A->Count() - 1; I += 2) {
      auto* N = AsString(ResolveObject(A->GetItem(I)));
      if (!N || N->AsString() != Key) continue;
      if (auto* Ref = AsIndRef(A->GetItem(I + 1)))
        if (auto* S = AsStream(ResolveObject(Ref))) {
          S->SetTo(NewXML, true);
          return;
        }
      break;
    }
  } else {
    // A named packet needs the array form, so an XFA entry that is not an array is replaced by a
    // new one.
    A = FStructure->NewArray();
    FFormDict->PurgeKey("XFA");
    FFormDict->Add("XFA", A);
  }
  // The reference is made before the name is added, so a failure cannot leave a name without its
  // stream and shift the pairs.
  if (TPDFIndRef* Ref = NewIndObj(NewCompressedStream(NewXML))) {
    A->Add(FStructure->NewString(Key));
    A->Add(Ref);
  }
}

bool TPDFForm::SingleXFAStream() { return FFormDict && Lookup(FFormDict).StreamFor("XFA"); }

void TPDFForm::SetCompleteXFA(TPDFIndRef* XFAStreamRef) {
  if (!FFormDict || !XFAStreamRef) return;
  FFormDict->Add("XFA", XFAStreamRef);
}

int32_t TPDFForm::RemoveXFAEntries(int32_t /*Options*/) {
  if (FFormDict) FFormDict->PurgeKey("XFA");
  return 1;
}

}  // namespace zembra
