// Field properties: values and sub-items, flags, the widget annotation,
// kids, actions and the signature value. See PDFForm.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFForm.h"

namespace zembra {

namespace {

// Positions count from 1, as the PDF flag tables do: Bit(1) is 1 and Bit(19) is 1 << 18, or
// 262144. A position outside 1 to 32 gives 0, so testing it is false and setting or clearing it
// changes nothing; the check also keeps the shift within the width of the type.
constexpr uint32_t Bit(int32_t N) { return N >= 1 && N <= 32 ? (1u << (N - 1)) : 0u; }

bool SameText(const ByteString& A, const ByteString& B) { return LowerCaseA(A) == LowerCaseA(B); }

// Matches by written-out text rather than by pointer, so two separate reference objects to the
// same target count as equal. Returns the first match, or -1 for a null argument or no match, and
// RemoveItem accepts that -1 as "nothing to do".
int32_t IndexByText(TPDFArray* Arr, const TPDFObject* Ref) {
  if (!Arr || !Ref) return -1;
  const ByteString T = Ref->Output();
  for (int32_t I = 0; I < Arr->Count(); ++I)
    if (TPDFObject* It = Arr->GetItem(I); It && It->Output() == T) return I;
  return -1;
}

void RemoveItem(TPDFArray* Arr, int32_t I) {
  if (!Arr || I < 0 || I >= Arr->Count()) return;
  // The slot is emptied first so that Delete works on a null slot. The item may be the very
  // reference a field still holds in IndRef, since UseField puts that object into the array.
  Arr->ReplaceNoKill(I, nullptr);
  Arr->Delete(I);
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

void TPDFField::SetTitle(const WideString& NewTitle) {
  if (!FSourceDict || !FStructure) return;
  // Once a widget has a T entry, SetValue no longer passes its values up to the parent field.
  if (FSourceDict->FindIndexByKeyName("T") < 0) FSourceDict->Add("T", FStructure->NewString(ByteString()));
  // FTitle changes only together with the entry; if T exists but is not a string, both keep their
  // old content.
  if (auto* T = AsString(FSourceDict->EntryFor("T"))) {
    T->SetToTextString(NewTitle);
    FTitle = NewTitle;
  }
  RefreshAppearance();
}

// Registers through the form when there is one, else directly with the structure. The result is
// null for a null object or when neither is set, so callers test it before linking the reference.
TPDFIndRef* TPDFField::NewIndObj(TPDFObject* Obj) {
  if (!Obj) return nullptr;
  if (Form) return Form->NewIndObj(Obj);
  return FStructure ? FStructure->RegisterIndirect(this, Obj) : nullptr;
}

// ---------------------------------------------------------------------------
// Values

void TPDFField::SetValue(const WideString& AValue) {
  // A widget of a field (no name of its own, a parent field above it)
  // passes the value to its field, so that every widget of the field shows
  // it; a value written on one widget would hide it from the others.
  if (Parent && FSourceDict && FSourceDict->FindIndexByKeyName("T") < 0 && FieldType() != ftCheckbox &&
      FieldType() != ftRadioButton) {
    // The parent applies the same test, so the value climbs until it reaches a field with a T
    // entry, one without a parent, or a button type.
    Parent->SetValue(AValue);
    return;
  }
  SetValueEntry(AValue, "V");
  RefreshAppearance();
}

// Uses the same rules per field type as SetValue, but writes to this dictionary even for a
// nameless widget and redraws nothing.
void TPDFField::SetDefaultValue(const WideString& AValue) { SetValueEntry(AValue, "DV"); }

// Key is V for the current value or DV for the default one. The field type decides the form of the
// entry: a text string, a state name, or a choice checked against the options.
void TPDFField::SetValueEntry(const WideString& AValue, const ByteString& Key) {
  if (!FSourceDict || !FStructure) return;
  TPDFStructure& S = *FStructure;
  TPDFDictionary* D = FSourceDict;
  switch (FieldType()) {
    case ftText:
    case ftParent:
      D->PurgeKey(Key);
      D->Add(Key, S.NewTextString(AValue));
      break;
    case ftCheckbox:
    case ftRadioButton: {
      const ByteString B = WideToPDFDocEncoding(AValue);
      SelectKidStates(B);
      // Creates the name entry when it is missing, then sets it in place, so an existing name
      // object is reused.
      auto SetName = [&](const ByteString& K) {
        if (D->FindIndexByKeyName(K) < 0) D->Add(K, S.NewName(ByteString()));
        if (auto* N = AsName(D->EntryFor(K))) N->SetTo(B);
      };
      SetName(Key);
      // AS selects which appearance state a viewer draws; with V alone the button would keep
      // showing its former state.
      if (Key == "V") SetName("AS");
      break;
    }
    case ftChoice: {
      LoadSubNames();
      // The cached names are UTF-8, so the value is converted before comparing. The comparison
      // ignores case, and the first match wins.
      const ByteString U = WideToUTF8(AValue);
      int32_t I = -1;
      for (int32_t J = 0; J < FSubNames.Count(); ++J)
        if (SameText(FSubNames.Get(J), U)) {
          I = J;
          break;
        }
      if (I < 0) {
        D->PurgeKey("V");
        D->PurgeKey("I");
        // Flag 19 is the Edit flag of a combo box: only then is text outside the options stored as
        // the value. Otherwise the field ends up with no selection.
        if (Key == "V" && (static_cast<uint32_t>(Flags()) & Bit(19))) D->Add("V", S.NewTextString(AValue));
      } else if (static_cast<uint32_t>(Flags()) & Bit(22)) {
        // Flag 22 allows several selections, so the value joins those already there. With V (Red)
        // and I [0], setting Blue at index 2 first wraps the string into an array, then gives V
        // [(Red) (Blue)] and I [0 2].
        TPDFObject* Own = D->EntryFor(Key);
        if (auto* Str = AsString(Own)) {
          D->Add(Key, S.NewArray({Str}));
          Own = D->EntryFor(Key);
        }
        if (auto* A = AsArray(Own))
          A->Add(S.NewTextString(AValue));
        else
          D->Add(Key, S.NewArray({S.NewTextString(AValue)}));
        if (Key == "V") {
          if (auto* IA = AsArray(D->EntryFor("I")))
            IA->Add(S.NewNumeric(I));
          else
            D->Add("I", S.NewIntArray({I}));
        }
      } else {
        if (D->FindIndexByKeyName(Key) < 0) D->Add(Key, S.NewString(ByteString()));
        if (auto* Str = AsString(D->EntryFor(Key))) Str->SetToTextString(AValue);
        if (Key == "V") {
          // A single selection replaces the whole index array, so that no position from an earlier
          // value stays selected.
          D->PurgeKey("I");
          D->Add("I", S.NewIntArray({I}));
        }
      }
      break;
    }
    default:
      // Push buttons and signatures hold no value of this kind.
      break;
  }
}

// Switches the widgets of a button group so that those offering State show it and the others go
// off. With two kids offering A and B, State B leaves the first at Off and the second at B. Kids
// that are not references to a dictionary are skipped.
void TPDFField::SelectKidStates(const ByteString& State) {
  auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
  if (!Kids || !FStructure) return;
  for (int32_t I = 0; I < Kids->Count(); ++I) {
    auto* Ref = AsIndRef(Kids->GetItem(I));
    auto* Kid = Ref ? AsDictionary(ResolveObject(Ref)) : nullptr;
    if (!Kid || Kid == FSourceDict) continue;
    // Off is written before the search, so a kid without an AP, or without this state in it, is
    // switched off too.
    Kid->Add("AS", FStructure->NewName("Off"));
    auto* AP = Lookup(Kid).DictFor("AP");
    if (!AP) continue;
    // One of the normal, rollover or down dictionaries naming the state is enough.
    for (const char* Sub : {"N", "R", "D"})
      if (auto* SD = Lookup(AP).DictFor(Sub); SD && SD->FindIndexByKeyName(State) >= 0) {
        Kid->Add("AS", FStructure->NewName(State));
        break;
      }
  }
}

// Collects the state names of one widget into FSubNames. A name already listed, in whatever case,
// is not added again, so a state shared by several kids keeps the index of the first one.
void TPDFField::AddStateNames(TPDFDictionary* AP, int32_t KidIndex) {
  if (!AP) return;
  for (const char* Sub : {"N", "R", "D"}) {
    auto* SD = AsDictionary(AP->EntryFor(Sub));
    if (!SD) continue;
    for (int32_t I = 0; I < SD->Count(); ++I) {
      TPDFEntry E = SD->GetEntry(I);
      if (!E.Key) continue;
      ByteString Name = E.Key->FValue;
      // PDF names are plain bytes; those that are not valid UTF-8 are converted, because the list
      // and the searches in it use UTF-8.
      if (!IsValidUTF8(Name)) Name = PDFTextStringToUTF8(Name);
      bool Known = false;
      for (int32_t J = 0; J < FSubNames.Count() && !Known; ++J) Known = SameText(FSubNames.Get(J), Name);
      // The object slot carries the kid index itself as a pointer-sized integer. It points to
      // nothing and must not be dereferenced; GetSubKidIndex casts it back.
      if (!Known) FSubNames.AddObject(Name, reinterpret_cast<void*>(static_cast<intptr_t>(KidIndex)));
    }
  }
}

void TPDFField::LoadSubNames() {
  FSubNames.Clear();
  // Set before the checks below, so an empty result is cached as well and SubCount does not load
  // again on every call.
  FGotSubNames = true;
  if (!FSourceDict) return;
  switch (FieldType()) {
    case ftCheckbox:
      // Off is entered first, which keeps it at index 0 and stops AddStateNames from listing the
      // Off state of the appearance a second time.
      FSubNames.AddObject("Off", nullptr);
      // The states belong to the field's own dictionary, so -1 marks them as coming from no kid.
      AddStateNames(AsDictionary(FSourceDict->EntryFor("AP")), -1);
      break;
    case ftRadioButton: {
      FSubNames.AddObject("Off", nullptr);
      auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
      for (int32_t I = 0; Kids && I < Kids->Count(); ++I) {
        auto* Ref = AsIndRef(Kids->GetItem(I));
        auto* Kid = Ref ? AsDictionary(ResolveObject(Ref)) : nullptr;
        // The stored kid index counts from 0, whereas MakeTempChild counts kids from 1.
        if (Kid) AddStateNames(AsDictionary(Kid->EntryFor("AP")), I);
      }
      break;
    }
    case ftChoice: {
      auto* Opt = Lookup(FSourceDict).ArrayFor("Opt");
      for (int32_t I = 0; Opt && I < Opt->Count(); ++I) {
        TPDFObject* It = ResolveObject(Opt->GetItem(I));
        // An option may be a pair of export value and display text; the export value is the one
        // listed. The pair [(DE) (Germany)] yields DE.
        if (auto* Pair = AsArray(It)) It = ResolveObject(Pair->GetItem(0));
        if (auto* Str = AsString(It)) FSubNames.AddObject(PDFTextStringToUTF8(Str->AsString()), nullptr);
      }
      break;
    }
    default:
      break;
  }
}

int32_t TPDFField::SubCount() {
  if (!FGotSubNames) LoadSubNames();
  return FSubNames.Count();
}

ByteString TPDFField::GetSubName(int32_t SubIndex) {
  if (!FGotSubNames) LoadSubNames();
  return SubIndex >= 0 && SubIndex < FSubNames.Count() ? FSubNames.Get(SubIndex) : ByteString();
}

int32_t TPDFField::GetSubKidIndex(int32_t SubIndex) {
  if (!FGotSubNames) LoadSubNames();
  // An index out of range gives 0, which is also the index of the first kid, so callers should
  // check SubIndex against SubCount to tell them apart.
  if (SubIndex < 0 || SubIndex >= FSubNames.Count()) return 0;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(FSubNames.GetObject(SubIndex)));
}

// Appends an option and creates the Opt array when there is none. The result is 0 in every case,
// not the position of the new option.
int32_t TPDFField::AddOpt(const WideString& StrValue) {
  if (!FSourceDict || !FStructure) return 0;
  auto* Opt = Lookup(FSourceDict).ArrayFor("Opt");
  if (!Opt) {
    Opt = FStructure->NewArray();
    FSourceDict->Add("Opt", Opt);
  }
  Opt->Add(FStructure->NewTextString(StrValue));
  FSourceDict->PurgeKey("DA");
  return 0;
}

int32_t TPDFField::MaxLen() {
  auto* N = AsNumeric(ResolveObject(GetInheritableValue(FSourceDict, "MaxLen")));
  if (!N) return 0;
  // A length beyond any text a field can hold is read as that limit.
  const double V = N->AsDouble();
  // Written as a negated test so that NaN also ends here. 0 stands for no limit, as it does for a
  // missing entry.
  if (!(V > 0)) return 0;
  return V > 1e6 ? 1000000 : static_cast<int32_t>(V);
}

void TPDFField::SetMaxLen(int32_t Value) {
  if (!FSourceDict || !FStructure) return;
  FSourceDict->Add("MaxLen", FStructure->NewNumeric(Value));
  const WideString V = GetValue();
  // A value that is now too long is cut through SetValue, so the change reaches the parent field
  // and the appearance: ABCDEF with a limit of 4 becomes ABCD. A negative limit leaves the value
  // alone.
  if (Value >= 0 && V.size() > static_cast<size_t>(Value)) SetValue(V.substr(0, static_cast<size_t>(Value)));
}

// ---------------------------------------------------------------------------
// Flags

int32_t TPDFField::Flags() {
  auto* N = AsNumeric(ResolveObject(GetInheritableValue(FSourceDict, "Ff")));
  // Goes through a 64-bit integer because a flag word written as unsigned can exceed the int32_t
  // range, where a direct conversion from double is undefined. 4294967295 becomes -1, with all 32
  // bits kept.
  return N ? static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(N->AsDouble()))) : 0;
}

// Sees flags inherited from a parent field, while GetFieldFlags reads the field's own Ff only.
bool TPDFField::InheritedFlag(int32_t B) { return (static_cast<uint32_t>(Flags()) & Bit(B)) != 0; }

// Replaces the whole flag word in this field's own dictionary; an Ff on a parent stays as it is.
void TPDFField::SetFlags(int32_t Value) {
  if (!FSourceDict || !FStructure) return;
  if (auto* N = AsNumeric(FSourceDict->EntryFor("Ff")))
    N->SetTo(Value);
  else
    FSourceDict->Add("Ff", FStructure->NewNumeric(Value));
  RefreshAppearance();
}

bool TPDFField::GetFieldFlags(int32_t B) {
  return (static_cast<uint32_t>(Lookup(FSourceDict).IntegerFor("Ff", 0)) & Bit(B)) != 0;
}

void TPDFField::SetComb(bool Value) {
  // Starts from the effective flags, so bits inherited from a parent are copied into the field's
  // own Ff along with the comb bit.
  uint32_t F = static_cast<uint32_t>(Flags());
  F = Value ? (F | Bit(25)) : (F & ~Bit(25));
  SetFlags(static_cast<int32_t>(F));
}

// Changes one bit of the field's own Ff and leaves its other bits alone. It does not refresh, so a
// caller can set several bits and redraw once.
void TPDFField::SetFlagBit(int32_t B, bool Value) {
  if (!FSourceDict || !FStructure) return;
  if (auto* N = AsNumeric(FSourceDict->EntryFor("Ff"))) {
    uint32_t F = static_cast<uint32_t>(N->AsInteger());
    F = Value ? (F | Bit(B)) : (F & ~Bit(B));
    N->SetTo(static_cast<int32_t>(F));
  } else {
    FSourceDict->Add("Ff", FStructure->NewNumeric(Value ? static_cast<int32_t>(Bit(B)) : 0));
  }
}

void TPDFField::SetTextFlags(bool MultiLine, bool Password, bool FileSelect, bool DoNotSpellCheck, bool DoNotScroll,
                             bool AComb) {
  // All six bits are written, so an argument of false clears its flag; other bits, such as
  // read-only, survive.
  if (FieldType() == ftText) {
    SetFlagBit(13, MultiLine);
    SetFlagBit(14, Password);
    SetFlagBit(21, FileSelect);
    SetFlagBit(23, DoNotSpellCheck);
    SetFlagBit(24, DoNotScroll);
    SetFlagBit(25, AComb);
  }
  RefreshAppearance();
}

// ---------------------------------------------------------------------------
// Widget annotation

int32_t TPDFField::AnnotFlags() { return Lookup(FSourceDict).IntegerFor("F", 0); }

void TPDFField::SetAnnotFlags(int32_t Value) {
  if (!FSourceDict || !FStructure) return;
  FSourceDict->Add("F", FStructure->NewNumeric(Value));
  RefreshAppearance();
}

bool TPDFField::Visible() {
  auto* N = FSourceDict ? AsNumeric(FSourceDict->EntryFor("F")) : nullptr;
  if (!N) return true;
  // 38 is 2 + 4 + 32, the Hidden, Print and NoView bits. Only 0 and 4 remain when neither Hidden
  // nor NoView is set. Without an F entry the field counts as visible but not printable.
  const int32_t F = N->AsInteger() & 38;
  return F == 0 || F == 4;
}

bool TPDFField::Printable() {
  auto* N = FSourceDict ? AsNumeric(FSourceDict->EntryFor("F")) : nullptr;
  if (!N) return false;
  const int32_t F = N->AsInteger() & 38;
  // 36 is Print with NoView: on paper but not on screen. Hidden rules out printing, so 6 does not
  // pass.
  return F == 4 || F == 36;
}

void TPDFField::SetVisibilityFlags(bool AVisible, bool APrintable) {
  if (!FSourceDict || !FStructure) return;
  // Hidden would suppress printing too, so it is set only when both are unwanted. Visible and
  // printable give 4, print only 36, screen only 0 and neither 34, which Visible and Printable
  // read back as the same pair. Other bits of an existing F are kept.
  const bool Hidden = !(AVisible || APrintable);
  const bool NoView = !AVisible;
  if (auto* N = AsNumeric(FSourceDict->EntryFor("F"))) {
    int32_t F = N->AsInteger();
    F = Hidden ? (F | 2) : (F & ~2);
    F = APrintable ? (F | 4) : (F & ~4);
    F = NoView ? (F | 32) : (F & ~32);
    N->SetTo(F);
  } else {
    FSourceDict->Add("F", FStructure->NewNumeric((Hidden ? 2 : 0) + (APrintable ? 4 : 0) + (NoView ? 32 : 0)));
  }
}

void TPDFField::SetBounds(double ALeft, double ATop, double AWidth, double AHeight) {
  if (!FSourceDict || !FStructure) return;
  auto* R = Lookup(FSourceDict).ArrayFor("Rect");
  if (!R || R->Count() != 4) {
    R = FStructure->NewIntArray({0, 0, 0, 0});
    FSourceDict->Add("Rect", R);
  }
  // The cached bounds must be updated before the refresh below, because the appearance is drawn
  // from FWidth and FHeight and not from Rect.
  FWidth = AWidth;
  FHeight = AHeight;
  FTop = ATop;
  FLeft = ALeft;
  // Rect holds the lower left and upper right corners with y pointing up, and ATop is the upper
  // edge. Left 100, top 700, width 200 and height 20 give [100 680 300 700].
  const double V[4] = {ALeft, ATop - AHeight, ALeft + AWidth, ATop};
  for (int32_t I = 0; I < 4; ++I) {
    if (auto* N = AsNumeric(R->GetItem(I)))
      N->SetTo(V[I]);
    else
      R->Replace(I, FStructure->NewNumeric(V[I]));
  }
  RefreshAppearance();
}

// Adds up the pages in front of Node among its siblings, then repeats this for the parent up to
// the root. For a second page whose parent follows a branch of 10 pages the sum is 1 + 10 = 11,
// and Page returns 12.
int32_t TPDFField::CountPagesBefore(TPDFObject* Node, int32_t Depth) {
  auto* D = AsDictionary(ResolveObject(Node));
  // The depth limit ends the climb when Parent links form a loop.
  if (!D || Depth > kMaxFieldDepth) return 0;
  auto* ParentRef = D->RefFor("Parent");
  auto* ParentDict = ParentRef ? AsDictionary(ResolveObject(ParentRef)) : nullptr;
  if (!ParentDict || ParentDict == D) return 0;
  int32_t Count = 0;
  if (auto* Kids = Lookup(ParentDict).ArrayFor("Kids")) {
    const ByteString Own = Node->Output();
    for (int32_t I = 0; I < Kids->Count(); ++I) {
      TPDFObject* It = Kids->GetItem(I);
      if (!It || It->Output() == Own) break;
      auto* Kid = AsIndRef(It) ? AsDictionary(ResolveObject(It)) : nullptr;
      if (!Kid) continue;
      const ByteString Type = Lookup(Kid).NameFor("Type");
      if (Type == "Pages") {
        // A whole branch is counted by its Count entry, without visiting its pages.
        const int32_t N = Lookup(Kid).IntegerFor("Count", 0);
        if (N > 0) Count += N;
      } else if (Type == "Page") {
        ++Count;
      }
    }
  }
  return Count + CountPagesBefore(ParentRef, Depth + 1);
}

int32_t TPDFField::Page() {
  // A negative FPage means the number is not yet known. It is worked out once, counting from 1,
  // and kept; without a usable P entry it stays negative and the next call tries again.
  if (FPage < 0 && FSourceDict)
    if (auto* P = FSourceDict->RefFor("P"))
      if (AsDictionary(ResolveObject(P))) FPage = 1 + CountPagesBefore(P, 0);
  return FPage;
}

void TPDFField::SetPageRef(int32_t PageNumber, TPDFIndRef* Ref) {
  if (!FSourceDict || !Ref) return;
  FSourceDict->Add("P", Ref);
  // Fills the cache, so Page returns this number without walking the page tree; it must be the
  // number, from 1, of the page Ref points to.
  FPage = PageNumber;
}

WideString TPDFField::Description() { return Lookup(FSourceDict).TextFor("TU"); }

void TPDFField::SetDescription(const WideString& Value) {
  if (!FSourceDict || !FStructure) return;
  if (auto* S = Lookup(FSourceDict).StringFor("TU"))
    S->SetToTextString(Value);
  else
    FSourceDict->Add("TU", FStructure->NewTextString(Value));
  RefreshAppearance();
}

void TPDFField::SetOptional(TPDFIndRef* OCGRef) {
  if (FSourceDict && OCGRef) FSourceDict->Add("OC", OCGRef);
}

void TPDFField::SetAppearance(TPDFIndRef* AppRef) {
  if (!FSourceDict || !AppRef) return;
  FSourceDict->DeleteEntryByKeyName("AP");
  FSourceDict->Add("AP", AppRef);
}

// ---------------------------------------------------------------------------
// Kids

std::unique_ptr<TPDFField> TPDFField::MakeTempChild(int32_t KidIndex) {
  auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
  // KidIndex counts from 1. A kid must be a reference to a dictionary other than the field's own.
  if (!Kids || KidIndex < 1 || KidIndex > Kids->Count()) return nullptr;
  auto* Ref = AsIndRef(Kids->GetItem(KidIndex - 1));
  auto* Dict = Ref ? AsDictionary(ResolveObject(Ref)) : nullptr;
  if (!Dict || Dict == FSourceDict) return nullptr;
  auto F = std::make_unique<TPDFField>();
  // Set before Load, so that loading can already resolve references.
  F->SetOnFindObject(FOnFindObject);
  F->Load(Dict);
  // The temporary field keeps a plain pointer to this one and must not outlive it. FStructure is
  // not set here; UpdateWidgetAppearances assigns it before drawing, which needs it.
  F->Parent = this;
  F->FTemp = true;
  F->IndRef = Ref;
  F->Form = Form;
  return F;
}

void TPDFField::AddChild(TPDFField* ChildField) {
  if (!ChildField || !FSourceDict || !FStructure || ChildField == this) return;
  HasKids = true;
  auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
  if (!Kids) {
    Kids = FStructure->NewArray();
    FSourceDict->Add("Kids", Kids);
  }
  // The two directions are linked separately: Kids needs the child's reference and Parent needs
  // this field's. Both objects should therefore be registered before the call. Duplicates are not
  // checked, so call it once for each child.
  if (ChildField->IndRef) Kids->Add(ChildField->IndRef);
  if (ChildField->SourceDict() && IndRef) ChildField->SourceDict()->Add("Parent", IndRef);
  ChildField->Parent = this;
}

int32_t TPDFField::AddRadioButtonChild(const WideString& StrValue) {
  if (!FSourceDict || !FStructure) return 0;
  TPDFStructure& S = *FStructure;
  auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
  if (!Kids) {
    Kids = S.NewArray();
    FSourceDict->Add("Kids", Kids);
  }
  TPDFDictionary* W = S.NewDictionary();
  W->Add("Type", S.NewName("Annot"));
  W->Add("Subtype", S.NewName("Widget"));
  W->Add("FT", S.NewName("Btn"));
  W->Add("F", S.NewNumeric(4));
  if (IndRef) W->Add("Parent", IndRef);
  W->Add("AS", S.NewName("Off"));
  TPDFIndRef* WRef = NewIndObj(W);
  // Without a reference the widget cannot be listed in Kids, so the group stays as it was.
  if (!WRef) return SubCount();
  Kids->Add(WRef);
  TPDFDictionary* N = S.NewDictionary();
  // The key is the state name that SetValue later selects. Both streams start empty; only the
  // states are created here.
  if (TPDFIndRef* On = NewIndObj(S.NewStream(ByteString(), false))) N->Add(WideToUTF8(StrValue), On);
  if (TPDFIndRef* Off = NewIndObj(S.NewStream(ByteString(), false))) N->Add("Off", Off);
  TPDFDictionary* AP = S.NewDictionary();
  AP->Add("N", N);
  W->Add("AP", AP);
  HasKids = true;
  // Reloading comes after AP is attached, because the names are read from the kids' appearances.
  // The result counts Off as well, so a first button named A returns 2, and a name already in the
  // group does not raise it.
  LoadSubNames();
  return FSubNames.Count();
}

// ---------------------------------------------------------------------------
// Actions

void TPDFField::AddActionDict(const ByteString& ActionType, TPDFDictionary* Action) {
  // The field's own /AA may be held by reference: the new action joins the
  // ones it has rather than replacing them all.
  TPDFDictionary* AA = Lookup(FSourceDict).DictFor("AA");
  // FSourceDict and FStructure are used unchecked from here on; the public Add methods test both
  // before calling.
  if (!AA) {
    AA = FStructure->NewDictionary();
    FSourceDict->Add("AA", AA);
  }
  // Mouse-up is the plain activation of a widget, which PDF keeps in A; the other triggers go into
  // AA.
  if (ActionType == "U")
    FSourceDict->Add("A", Action);
  else
    AA->Add(ActionType, Action);
}

void TPDFField::AddJavaScriptAction(const ByteString& ActionType, const WideString& JavaScript, bool AsString,
                                    bool Compress) {
  if (!FSourceDict || !FStructure || ActionType.empty()) return;
  TPDFStructure& S = *FStructure;
  TPDFDictionary* A = S.NewDictionary();
  A->Add("Type", S.NewName("Action"));
  A->Add("S", S.NewName("JavaScript"));
  if (AsString) {
    A->Add("JS", S.NewTextString(JavaScript));
  } else {
    // PDF streams have to be indirect objects, so the script is registered first; if that fails it
    // is stored as a string instead. Compress matters only for the stream form.
    TPDFIndRef* Ref = S.RegisterIndirect(this, S.NewTextStream(JavaScript, Compress));
    if (Ref)
      A->Add("JS", Ref);
    else
      A->Add("JS", S.NewTextString(JavaScript));
  }
  AddActionDict(ActionType, A);
}

TPDFDictionary* TPDFField::GetAction(const ByteString& TriggerEvent) {
  if (!FSourceDict) return nullptr;
  // An empty trigger means the activation action in A. Since AddActionDict stores U there, asking
  // for U finds only an entry in AA, and the getters below add the second lookup.
  if (TriggerEvent.empty()) return Lookup(FSourceDict).DictFor("A");
  auto* AA = Lookup(FSourceDict).DictFor("AA");
  return Lookup(AA).DictFor(TriggerEvent);
}

WideString TPDFField::GetJavaScriptAction(const ByteString& ActionType) {
  auto JSOf = [&](TPDFDictionary* A) -> WideString {
    TPDFObject* JS = Lookup(A).ValueFor("JS");
    if (auto* St = AsStream(JS)) return St->GetDecodedTextStream();
    if (auto* Str = AsString(JS)) return Str->AsTextString();
    return WideString();
  };
  WideString R = ActionType.empty() ? WideString() : JSOf(GetAction(ActionType));
  // A script under AA wins; A is read only when that one is missing or empty.
  if (R.empty() && ActionType == "U") R = JSOf(GetAction(ByteString()));
  return R;
}

void TPDFField::AddWebLinkAction(const ByteString& ActionType, const ByteString& Link) {
  if (!FSourceDict || !FStructure || ActionType.empty()) return;
  TPDFStructure& S = *FStructure;
  TPDFDictionary* A = S.NewDictionary();
  A->Add("Type", S.NewName("Action"));
  A->Add("S", S.NewName("URI"));
  A->Add("URI", S.NewString(Link));
  AddActionDict(ActionType, A);
}

ByteString TPDFField::GetWebLinkAction(const ByteString& ActionType) {
  auto URIOf = [&](TPDFDictionary* A) -> ByteString { return Lookup(A).BytesFor("URI"); };
  ByteString R = ActionType.empty() ? ByteString() : URIOf(GetAction(ActionType));
  if (R.empty() && ActionType == "U") R = URIOf(GetAction(ByteString()));
  return R;
}

void TPDFField::AddAction(const ByteString& ActionType, const ByteString& Link) {
  if (!FSourceDict || !FStructure || ActionType.empty()) return;
  TPDFStructure& S = *FStructure;
  TPDFDictionary* A = S.NewDictionary();
  A->Add("Type", S.NewName("Action"));
  A->Add("S", S.NewName("SubmitForm"));
  TPDFDictionary* FS = S.NewDictionary();
  FS->Add("F", S.NewString(Link));
  // Marks the file specification as a URL, so that F is read as an address and not as a file path.
  FS->Add("FS", S.NewName("URL"));
  FS->Add("Type", S.NewName("FileSpec"));
  FS->Add("UF", S.NewString(Link));
  A->Add("F", FS);
  AddActionDict(ActionType, A);
}

// ---------------------------------------------------------------------------
// Signature value

TPDFDictionary* TPDFField::GetSigValue() {
  if (!FSourceDict || !FStructure) return nullptr;
  // An existing signature dictionary is returned as it is. Otherwise this getter changes the
  // document: it builds one with default entries and links it to V.
  if (auto* D = Lookup(FSourceDict).DictFor("V")) return D;
  TPDFStructure& S = *FStructure;
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Type", S.NewName("Sig"));
  D->Add("Filter", S.NewName("Adobe.PPKLite"));
  D->Add("SubFilter", S.NewName("adbe.x509.rsa_sha1"));
  D->Add("Contents", S.NewString(ByteString(256, '\0'), smHex));
  D->Add("ByteRange", S.NewIntArray({999999990, 999999991, 999999992, 999999993}));
  // The adbe.x509.rsa_sha1 format keeps the signer's certificate in Cert, outside Contents.
  D->Add("Cert", S.NewString(ByteString()));
  if (TPDFIndRef* Ref = NewIndObj(D)) FSourceDict->Add("V", Ref);
  return D;
}

void TPDFField::SetSigKeyValue(const ByteString& SigKey, const ByteString& SigValue) {
  TPDFDictionary* D = GetSigValue();
  if (!D || SigKey.empty()) return;
  if (SigKey != "ExtraCert") {
    D->Add(SigKey, FStructure->NewString(SigValue));
    return;
  }
  // ExtraCert is not written as a key: it turns the Cert string into an array of that certificate
  // and the extra one. Set Cert first, because setting it later writes a single string again.
  if (auto* Cert = AsString(D->EntryFor("Cert")))
    D->Add("Cert", FStructure->NewArray({Cert, FStructure->NewString(SigValue)}));
}

// ---------------------------------------------------------------------------
// Widgets on pages

void UseField(TPDFDictionary* PageDict, TPDFField* Field) {
  if (!PageDict || !Field || !Field->IndRef || !PageDict->FOwner) return;
  TPDFArray* Annots = PageDict->ArrayFor("Annots");
  // An Annots entry that is not an array cannot take the widget, so it is dropped and a new array
  // is made.
  if (!Annots && PageDict->Has("Annots")) PageDict->DeleteEntryByKeyName("Annots");
  if (!Annots) {
    Annots = PageDict->FOwner->NewArray();
    PageDict->Add("Annots", Annots);
  }
  // Checking first keeps the widget listed once, however often the field is put on the page.
  if (IndexByText(Annots, Field->IndRef) < 0) Annots->Add(Field->IndRef);
}

void ReleaseField(TPDFDictionary* PageDict, TPDFField* Field) {
  if (!PageDict || !Field) return;
  TPDFArray* Annots = PageDict->ArrayFor("Annots");
  if (!Annots) return;
  RemoveItem(Annots, IndexByText(Annots, Field->IndRef));
  TPDFDictionary* D = Field->SourceDict();
  // A field with several widgets has its kids listed on the page rather than itself, so their
  // references are taken out too. The field's own Kids array is not changed.
  auto* Kids = Field->Lookup(D).ArrayFor("Kids");
  for (int32_t I = 0; Kids && I < Kids->Count(); ++I)
    if (auto* Ref = AsIndRef(Kids->GetItem(I))) RemoveItem(Annots, IndexByText(Annots, Ref));
}

}  // namespace zembra
