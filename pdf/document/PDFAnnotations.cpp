// The annotation list of the selected page. See PDFAnnotations.h.
#include "pdf/document/PDFAnnotations.h"

#include <algorithm>
#include <cmath>

#include "pdf/core/ZembraEncodings.h"

namespace zembra {

namespace {

// Subtypes whose /T is not a title (the "*" before each makes the search
// match whole names).
constexpr std::string_view kNoTitleSubtypes = "*Link*Popup*Movie*Widget*Screen*PrinterMark*TrapNet";

// A number item of an array, ADefault when missing or not a finite number.
double NumberItem(TPDFArray* A, int32_t Index, double ADefault = 0) {
  // Guards a null array, an index outside it, an item that is not numeric and a NaN or infinity in
  // one place, so callers can read /Rect items without checking the array's length first.
  auto* N = A && Index >= 0 && Index < A->Count() ? AsNumeric(A->GetItem(Index)) : nullptr;
  return N && std::isfinite(N->AsDouble()) ? N->AsDouble() : ADefault;
}

}  // namespace

// ===========================================================================
// The list

void TPDFAnnots::Attach(TPDFArray* AAnnots) {
  // Also runs when the same array is attached again. The cached index means nothing for another
  // list, so without the reset AnalyseAnnot could answer index 0 with the previous page's values.
  FAnnots = AAnnots;
  Forget();
}

void TPDFAnnots::Clear() {
  FAnnots = nullptr;
  Forget();
}

// Entries of the page's list that are not dictionaries (null, numbers,
// references to nothing) are no annotations: they are skipped, and an
// annotation's index counts the dictionaries before it.
int32_t TPDFAnnots::Count() const {
  // Counts by the same test as Slot, so the indexes 0 to Count() - 1 are those for which Slot
  // finds a place. AnnotDict can still refuse one of them because of its /Type.
  if (!FAnnots) return 0;
  int32_t N = 0;
  for (int32_t I = 0; I < FAnnots->Count(); ++I)
    if (AsDictionary(Follow(FAnnots->GetItem(I)))) ++N;
  return N;
}

// Turns an annotation index into a position in the raw array, or -1. With the items dictionary,
// null, dictionary, index 1 gives position 2. N++ sits behind &&, so it advances only on
// dictionaries.
int32_t TPDFAnnots::Slot(int32_t AIndex) const {
  if (!FAnnots || AIndex < 0) return -1;
  for (int32_t I = 0, N = 0; I < FAnnots->Count(); ++I)
    if (AsDictionary(Follow(FAnnots->GetItem(I))) && N++ == AIndex) return I;
  return -1;
}

void TPDFAnnots::ClearProps() {
  FIntegerProps.clear();
  FDoubleProps.clear();
  FStringProps.clear();
}

// Setting the last index to -1 makes the next AnalyseAnnot read the dictionary again even for the
// same index. The setters call this before they change anything; a new setter must do so too, or
// the Get...Prop methods would return old values.
void TPDFAnnots::Forget() {
  ClearProps();
  FLastAnalysis = -1;
}

// The common entry of the reads and setters here. It returns null for an index without an
// annotation, so callers test the result before use.
TPDFDictionary* TPDFAnnots::AnnotDict(int32_t AIndex) const {
  const int32_t At = Slot(AIndex);
  if (At < 0) return nullptr;
  TPDFDictionary* D = AsDictionary(Follow(FAnnots->GetItem(At)));
  if (!D) return nullptr;
  // A missing /Type is accepted, but one that is present must be the name Annot. The index of a
  // refused dictionary stays occupied, so the annotations behind it keep their numbers.
  if (TPDFObject* T = D->ValueFor("Type")) {
    auto* N = AsName(T);
    if (!N || N->FValue != "Annot") return nullptr;
  }
  return D;
}

// ===========================================================================
// Analysis

void TPDFAnnots::AnalyseAnnot(int32_t AIndex) {
  // Fills the three property lists that GetIntegerProp, GetDoubleProp and GetStringProp search, so
  // it has to run before them. Repeated calls for one index cost nothing until Forget resets the
  // cache.
  if (AIndex == FLastAnalysis || !FAnnots) return;
  ClearProps();
  // Recorded before the dictionary is looked up, so an index without an annotation is remembered
  // too, with empty lists, rather than leaving the previous annotation's values in place.
  FLastAnalysis = AIndex;
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D) return;

  const ByteString Subtype = D->NameFor("Subtype");
  if (!Subtype.empty()) AddStringProp(atSubtype, ASCIIToWide(Subtype));
  if (auto* S = D->StringFor("Contents")) AddStringProp(atContents, S->AsTextString());
  if (auto* S = D->StringFor("NM")) AddStringProp(atName, S->AsTextString());
  if (auto* S = D->StringFor("Subj")) AddStringProp(atSubject, S->AsTextString());
  // Finds the annotation this one replies to by comparing the written form of the references. The
  // stored number counts from 1, unlike AIndex: for a list of 5 0 R and 7 0 R, an /IRT of 7 0 R
  // gives 2. 0 means that the target is not in this list.
  if (auto* IRT = D->RefFor("IRT")) {
    const ByteString Text = IRT->Output();
    int32_t Found = 0;
    for (int32_t I = 0, N = 0; I < FAnnots->Count(); ++I) {
      TPDFObject* Item = FAnnots->GetItem(I);
      // Skips the same entries as Slot, so that the number found minus one is a valid annotation
      // index.
      if (!AsDictionary(Follow(Item))) continue;
      ++N;
      if (Item->Output() == Text) {
        Found = N;
        break;
      }
    }
    AddIntegerProp(atInReplyTo, Found);
  }
  if (auto* S = D->StringFor("M")) AddStringProp(atModified, S->AsTextString());
  if (TPDFArray* Rect = D->ArrayFor("Rect")) {
    double X1 = NumberItem(Rect, 0), Y1 = NumberItem(Rect, 1), X2 = NumberItem(Rect, 2), Y2 = NumberItem(Rect, 3);
    // The two corners may come in either order. [100 700 50 650] is sorted to 50, 650, 100, 700
    // and gives left 50, top 700, width 50 and height 50; top is the larger Y because PDF
    // coordinates grow upwards.
    if (X1 > X2) std::swap(X1, X2);
    if (Y1 > Y2) std::swap(Y1, Y2);
    AddDoubleProp(atLeft, X1);
    AddDoubleProp(atTop, Y2);
    AddDoubleProp(atWidth, X2 - X1);
    AddDoubleProp(atHeight, Y2 - Y1);
  }
  if (TPDFDictionary* BS = D->DictFor("BS")) {
    // A border dictionary without /W has width 1. Without a /BS no property is added at all, and
    // GetDoubleProp then answers 0.
    const double W = BS->NumberFor("W", 1.0);
    AddDoubleProp(atBorderWidth, std::isfinite(W) ? W : 1.0);
  }
  if (auto* F = D->NumericFor("F")) AddIntegerProp(atFlags, F->AsInteger());
  // Without a subtype "*" alone is found, so no title is read either.
  if (!Subtype.empty() && kNoTitleSubtypes.find("*" + Subtype) == std::string_view::npos)
    if (auto* S = D->StringFor("T")) AddStringProp(atTitle, S->AsTextString());

  if (TPDFDictionary* A = D->DictFor("A")) {
    const ByteString S = A->NameFor("S");
    if (!S.empty()) {
      AddStringProp(atActionType, ASCIIToWide(S));
      if (S == "URI") {
        if (auto* U = A->StringFor("URI")) AddStringProp(atURI, ASCIIToWide(U->AsString()));
      } else if (S == "Launch") {
        if (TPDFDictionary* Win = A->DictFor("Win"))
          if (auto* F = Win->StringFor("F")) AddStringProp(atLaunchWinFile, ASCIIToWide(F->AsString()));
        // The file may be a plain string or a file specification dictionary, so both forms are
        // tried; only the dictionary can supply the separate Unicode name from /UF.
        TPDFObject* F = A->ValueFor("F");
        if (auto* FS = AsDictionary(F)) {
          if (auto* Str = FS->StringFor("F")) AddStringProp(atLaunchFile, ASCIIToWide(Str->AsString()));
          if (auto* Str = FS->StringFor("UF")) AddStringProp(atLaunchUnicodeFile, Str->AsTextString());
        } else if (auto* Str = AsString(F)) {
          AddStringProp(atLaunchFile, Str->AsTextString());
        }
        if (A->BoolFor("NewWindow", false)) AddIntegerProp(atNewWindow, 1);
      } else if (S == "GoTo") {
        TPDFArray* Dest = A->ArrayFor("D");
        // Only an explicit destination array that starts with a page reference is resolved here.
        // The page number comes from the FOnFindPage callback, and without one the property stays
        // absent.
        auto* R = Dest && Dest->Count() > 0 ? AsIndRef(Dest->GetItem(0)) : nullptr;
        if (R && FOnFindPage) AddIntegerProp(atGoToPage, FOnFindPage(R));
      } else if (S == "GoToR") {
        TPDFObject* F = A->ValueFor("F");
        if (auto* FS = AsDictionary(F)) {
          if (auto* Str = FS->StringFor("F")) AddStringProp(atRemoteFile, ASCIIToWide(Str->AsString()));
          if (auto* Str = FS->StringFor("UF")) AddStringProp(atRemoteUnicodeFile, Str->AsTextString());
        } else if (auto* Str = AsString(F)) {
          AddStringProp(atRemoteFile, ASCIIToWide(Str->AsString()));
        }
        TPDFArray* Dest = A->ArrayFor("D");
        // A page in another file is given by number, not by reference, since that file's objects
        // cannot be referenced from here.
        auto* N = Dest && Dest->Count() > 0 ? AsNumeric(Dest->GetItem(0)) : nullptr;
        if (N) {
          const double V = N->AsDouble();
          // The file counts pages from 0 and the property from 1, so 0 becomes 1. The upper bound
          // keeps both the cast and the added 1 within 32 bits; the sign and finiteness tests drop
          // values that are no page.
          if (std::isfinite(V) && V >= 0 && V < INT32_MAX) AddIntegerProp(atRemotePage, static_cast<int32_t>(V) + 1);
        }
        if (A->BoolFor("NewWindow", false)) AddIntegerProp(atNewWindow, 1);
      }
    }
  }

  if (TPDFArray* C = D->ArrayFor("C")) {
    auto Each = [&](int32_t First) {
      for (int32_t I = 0; I < C->Count(); ++I)
        if (auto* N = AsNumeric(C->GetItem(I))) AddDoubleProp(First + I, N->AsDouble());
    };
    // The number of components alone decides the colour space. An empty array, which means no
    // colour in PDF, and other lengths add no colour properties.
    if (C->Count() == 1) {
      AddStringProp(atColorSpace, u"Gray");
      Each(atGray);
    } else if (C->Count() == 3) {
      AddStringProp(atColorSpace, u"RGB");
      Each(atRed);
    } else if (C->Count() == 4) {
      AddStringProp(atColorSpace, u"CMYK");
      Each(atCyan);
    }
  }
}

// Answers for the annotation last given to AnalyseAnnot. A missing tag and a stored 0 look the
// same to the caller; GetDoubleProp works alike.
int32_t TPDFAnnots::GetIntegerProp(int32_t ATag) const {
  for (const TTagInteger& P : FIntegerProps)
    if (P.Tag == ATag) return P.Value;
  return 0;
}

double TPDFAnnots::GetDoubleProp(int32_t ATag) const {
  for (const TTagDouble& P : FDoubleProps)
    if (P.Tag == ATag) return P.Value;
  return 0;
}

WideString TPDFAnnots::GetStringProp(int32_t ATag) const {
  for (const TTagString& P : FStringProps)
    if (P.Tag == ATag) return P.Value;
  return WideString();
}

// ===========================================================================
// Single reads

TPDFIndRef* TPDFAnnots::GetAnnotRef(int32_t AIndex) const {
  // Null also when the annotation stands directly in the array instead of behind a reference.
  // Unlike AnnotDict, this does not look at /Type.
  const int32_t At = Slot(AIndex);
  return At < 0 ? nullptr : AsIndRef(FAnnots->GetItem(At));
}

// This and the reads below go to the dictionary itself, so they need no AnalyseAnnot and leave its
// cached properties alone.
TPDFArray* TPDFAnnots::GetAnnotRect(int32_t AIndex) const {
  TPDFDictionary* D = AnnotDict(AIndex);
  return D ? D->ArrayFor("Rect") : nullptr;
}

TPDFDictionary* TPDFAnnots::GetAnnotAction(int32_t AIndex) const {
  TPDFDictionary* D = AnnotDict(AIndex);
  return D ? D->DictFor("A") : nullptr;
}

TPDFObject* TPDFAnnots::GetAnnotDest(int32_t AIndex) const {
  TPDFDictionary* D = AnnotDict(AIndex);
  return D ? D->ValueFor("Dest") : nullptr;
}

ByteString TPDFAnnots::AnnotSubtype(int32_t AIndex) const {
  TPDFDictionary* D = AnnotDict(AIndex);
  return D ? D->NameFor("Subtype") : ByteString();
}

bool TPDFAnnots::AnnotHasParent(int32_t AIndex) const {
  TPDFDictionary* D = AnnotDict(AIndex);
  return D && D->RefFor("Parent");
}

// ===========================================================================
// Quadrilaterals: the caller numbers the points counter-clockwise from the
// lower left; /QuadPoints holds upper-left, upper-right, lower-left,
// lower-right.

int32_t TPDFAnnots::GetAnnotQuadCount(int32_t AIndex) const {
  TPDFDictionary* D = AnnotDict(AIndex);
  TPDFArray* Q = D ? D->ArrayFor("QuadPoints") : nullptr;
  // Eight numbers make one quadrilateral, and an incomplete one at the end is not counted: 20
  // numbers give 2.
  return Q ? Q->Count() / 8 : 0;
}

double TPDFAnnots::GetAnnotQuadPoints(int32_t AIndex, int32_t AQuadNumber, int32_t APointNumber) const {
  TPDFDictionary* D = AnnotDict(AIndex);
  TPDFArray* Q = D ? D->ArrayFor("QuadPoints") : nullptr;
  if (!Q || AQuadNumber < 1 || AQuadNumber > Q->Count()) return 0;
  // Maps the caller's coordinate number, 1 to 8 for x and y of four points in turn, to the place
  // in the stored order. For quadrilateral 2 and number 3, the x of the lower right point, B is 8
  // and the offset 6, so item 14 is read.
  static constexpr int32_t kOffsets[8] = {4, 5, 6, 7, 2, 3, 0, 1};
  // Computed in 64 bits because the multiplication by 8 could overflow for a large quadrilateral
  // number.
  const int64_t B = (static_cast<int64_t>(AQuadNumber) - 1) * 8;
  const int64_t Pos = APointNumber >= 1 && APointNumber <= 8 ? B + kOffsets[APointNumber - 1] : B - 1;
  if (Pos < 0 || Pos >= Q->Count()) return 0;
  auto* N = AsNumeric(Q->GetItem(static_cast<int32_t>(Pos)));
  return N ? N->AsDouble() : 0;
}

void TPDFAnnots::SetAnnotQuadPoints(int32_t AIndex, int32_t AQuadNumber, double AX1, double AY1, double AX2,
                                    double AY2, double AX3, double AY3, double AX4, double AY4) {
  TPDFDictionary* D = AnnotDict(AIndex);
  // The array grows by eight numbers per quadrilateral: a number far beyond
  // the ones present is refused rather than allocated.
  if (!D || AQuadNumber < 1 || AQuadNumber > 65536) return;
  TPDFStructure* S = D->FOwner;
  TPDFObject* V = D->ValueFor("QuadPoints");
  TPDFArray* Q = AsArray(V);
  // An array is created only when the key is absent. A value of another type is left untouched,
  // and the method ends without a change.
  if (!V) {
    Q = S->NewArray();
    D->Add("QuadPoints", Q);
  }
  if (!Q) return;
  Forget();
  // Missing numbers are filled with zeros, so writing quadrilateral 3 into an empty array leaves 1
  // and 2 as zeros. The limit above keeps this at 524288 items or fewer.
  const int32_t Need = AQuadNumber * 8;
  while (Q->Count() < Need) Q->Add(S->NewNumeric(0));
  const int32_t B = (AQuadNumber - 1) * 8;
  // The reverse of kOffsets: points 4, 3, 1, 2 of the caller are upper left, upper right, lower
  // left and lower right. Both tables must change together.
  const double Values[8] = {AX4, AY4, AX3, AY3, AX1, AY1, AX2, AY2};
  for (int32_t I = 0; I < 8; ++I)
    if (auto* N = AsNumeric(Q->GetItem(B + I))) N->SetTo(Values[I]);
}

// ===========================================================================
// Rotation of widgets

int32_t TPDFAnnots::GetRotation(int32_t AIndex) const {
  TPDFDictionary* D = AnnotDict(AIndex);
  TPDFDictionary* MK = D ? D->DictFor("MK") : nullptr;
  return MK ? MK->IntegerFor("R", 0) : 0;
}

void TPDFAnnots::SetRotation(int32_t AIndex, int32_t ANewRotation) {
  TPDFDictionary* D = AnnotDict(AIndex);
  TPDFDictionary* MK = D ? D->DictFor("MK") : nullptr;
  auto* R = MK ? MK->NumericFor("R") : nullptr;
  // Only an existing /R is changed; no /MK or /R is created. The angle is stored as given, without
  // a check for multiples of 90.
  if (!R) return;
  Forget();
  R->SetTo(ANewRotation);
}

// ===========================================================================
// Colours, border, contents

void TPDFAnnots::SetColor(TPDFDictionary* AAnnot, const std::vector<double>& AValues) {
  TPDFArray* C = AAnnot->ArrayFor("C");
  // An array of the same length is updated in place; otherwise it is replaced, since its length
  // tells the colour space. Changing from RGB to CMYK therefore builds a new array. Callers have
  // already called Forget.
  if (C && C->Count() == static_cast<int32_t>(AValues.size()) && C->AllItemsNumeric()) {
    for (int32_t I = 0; I < C->Count(); ++I) AsNumeric(C->GetItem(I))->SetTo(AValues[static_cast<size_t>(I)]);
    return;
  }
  AAnnot->DeleteEntryByKeyName("C");
  AAnnot->Add("C", AAnnot->FOwner->NewDoubleArray(AValues));
}

bool TPDFAnnots::SetBorderColor(int32_t AIndex, double ARed, double AGreen, double ABlue) {
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D) return false;
  Forget();
  SetColor(D, {ARed, AGreen, ABlue});
  return true;
}

bool TPDFAnnots::SetBorderColorCMYK(int32_t AIndex, double AC, double AM, double AY, double AK) {
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D) return false;
  Forget();
  SetColor(D, {AC, AM, AY, AK});
  return true;
}

bool TPDFAnnots::SetMarkupAnnotStyle(int32_t AIndex, double ARed, double AGreen, double ABlue,
                                     double ATransparency) {
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D) return false;
  Forget();
  SetColor(D, {ARed, AGreen, ABlue});
  // /CA is an opacity in PDF, 1 being opaque, and the argument is stored there unchanged. A value
  // that is not a number is removed first, so that the key does not occur twice.
  if (auto* CA = D->NumericFor("CA")) {
    CA->SetTo(ATransparency);
  } else {
    D->DeleteEntryByKeyName("CA");
    D->Add("CA", D->FOwner->NewNumeric(ATransparency));
  }
  return true;
}

bool TPDFAnnots::SetBorderStyle(int32_t AIndex, double AWidth, const ByteString& AStyle, double ADashOn,
                                double ADashOff) {
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D) return false;
  TPDFStructure* S = D->FOwner;
  TPDFObject* V = D->ValueFor("BS");
  TPDFDictionary* BS = AsDictionary(V);
  if (!V) {
    BS = S->NewDictionary();
    // The callback may turn the new dictionary into an indirect object, in which case the
    // annotation holds the reference. Without a callback, or when it returns null, the dictionary
    // is stored directly.
    TPDFIndRef* Ref = FOnRegister ? FOnRegister(BS) : nullptr;
    if (Ref)
      D->Add("BS", Ref);
    else
      D->Add("BS", BS);
  }
  if (!BS) return false;
  Forget();
  // The old entries go first so that a dash array from an earlier style cannot survive: /D is
  // written again only for style "D". Other keys of the dictionary are kept.
  for (const char* Key : {"Type", "W", "S", "D"}) BS->DeleteEntryByKeyName(Key);
  BS->Add("Type", S->NewName("Border"));
  BS->Add("W", S->NewNumeric(AWidth));
  BS->Add("S", S->NewName(AStyle));
  if (AStyle == "D") BS->Add("D", S->NewDoubleArray({ADashOn, ADashOff}));
  return true;
}

bool TPDFAnnots::SetContents(int32_t AIndex, const ByteString& AC) {
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D) return false;
  Forget();
  // The bytes are stored as they come, while AnalyseAnnot reads them as a PDF text string, so the
  // caller must pass text already encoded that way.
  if (auto* S = D->StringFor("Contents")) {
    S->SetTo(AC);
  } else {
    D->DeleteEntryByKeyName("Contents");
    D->Add("Contents", D->FOwner->NewString(AC));
  }
  // /RC holds a rich text version of the contents. Left in place, it would still carry the old
  // text beside the new.
  D->DeleteEntryByKeyName("RC");
  return true;
}

// ===========================================================================
// Writable tags

TPDFDictionary* TPDFAnnots::OwnDict(TPDFDictionary* ADict, const ByteString& AKey) {
  // Returns the dictionary under the key, creating it when needed. A value of another type is
  // replaced: a file given as a plain string under /F gives way to an empty dictionary, which the
  // caller then fills.
  if (TPDFDictionary* Sub = ADict->DictFor(AKey)) return Sub;
  TPDFDictionary* Sub = ADict->FOwner->NewDictionary();
  ADict->DeleteEntryByKeyName(AKey);
  ADict->Add(AKey, Sub);
  return Sub;
}

TPDFDictionary* TPDFAnnots::OwnAction(TPDFDictionary* AAnnot) { return OwnDict(AAnnot, "A"); }

bool TPDFAnnots::SetIntegerProp(int32_t AIndex, int32_t ATag, int32_t ANewValue) {
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D) return false;
  if (ATag == atFlags) {
    Forget();
    if (auto* F = D->NumericFor("F")) {
      F->SetTo(ANewValue);
    } else {
      D->DeleteEntryByKeyName("F");
      D->Add("F", D->FOwner->NewNumeric(ANewValue));
    }
    return true;
  }
  if (ATag != atRemotePage) return false;
  Forget();
  TPDFDictionary* A = OwnAction(D);
  TPDFArray* Dest = A->ArrayFor("D");
  // The page number is changed only inside an existing destination array that starts with a
  // number; the items behind it, such as the view, stay as they are.
  auto* N = Dest && Dest->Count() > 0 ? AsNumeric(Dest->GetItem(0)) : nullptr;
  if (!N) return false;
  // Back from the property's count from 1 to the file's count from 0. Subtracting as a double
  // avoids integer overflow at the smallest 32-bit value.
  N->SetTo(static_cast<double>(ANewValue) - 1);
  return true;
}

bool TPDFAnnots::SetIndRefProp(int32_t AIndex, int32_t ATag, TPDFIndRef* ANewValue) {
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D || ATag != atGoToPage || !ANewValue) return false;
  Forget();
  TPDFDictionary* A = OwnAction(D);
  TPDFArray* Dest = A->ArrayFor("D");
  auto* R = Dest && Dest->Count() > 0 ? AsIndRef(Dest->GetItem(0)) : nullptr;
  if (!R) return false;
  // Copies the object and generation numbers into the reference already in the destination, so
  // ANewValue itself is not linked into the document and the view behind the page is kept.
  R->ObjNum = ANewValue->ObjNum;
  R->GenNum = ANewValue->GenNum;
  return true;
}

bool TPDFAnnots::SetStringProp(int32_t AIndex, int32_t ATag, const WideString& ANewValue) {
  TPDFDictionary* D = AnnotDict(AIndex);
  if (!D) return false;
  TPDFStructure* S = D->FOwner;
  // A string under AKey of ADict takes the value, one byte per character.
  auto SetString = [&](TPDFDictionary* ADict, const char* AKey) {
    auto* Str = ADict->StringFor(AKey);
    if (!Str) {
      Str = S->NewString(ByteString());
      ADict->DeleteEntryByKeyName(AKey);
      ADict->Add(AKey, Str);
    }
    Str->SetTo(WideToLatin1(ANewValue));
  };
  // Tags of the annotation itself are finished here, and unknown ones leave before anything is
  // touched. Those of the action go on to the second switch, so OwnAction never creates an action
  // for the former.
  switch (ATag) {
    case atName:
      Forget();
      SetString(D, "NM");
      return true;
    case atTitle:
      Forget();
      SetString(D, "T");
      return true;
    case atSubject:
      Forget();
      SetString(D, "Subj");
      return true;
    case atURI:
    case atActionType:
    case atLaunchWinFile:
    case atLaunchFile:
    case atRemoteFile:
    case atLaunchUnicodeFile:
    case atRemoteUnicodeFile:
      break;
    default:
      return false;
  }
  Forget();
  TPDFDictionary* A = OwnAction(D);
  switch (ATag) {
    case atURI:
      SetString(A, "URI");
      return true;
    case atLaunchWinFile:
      SetString(OwnDict(A, "Win"), "F");
      return true;
    case atLaunchFile:
    case atRemoteFile:
      SetString(OwnDict(A, "F"), "F");
      return true;
    case atLaunchUnicodeFile:
    case atRemoteUnicodeFile: {
      TPDFDictionary* FS = OwnDict(A, "F");
      auto* Str = FS->StringFor("UF");
      if (!Str) {
        Str = S->NewString(ByteString());
        FS->DeleteEntryByKeyName("UF");
        FS->Add("UF", Str);
      }
      // Written as a text string, which can hold characters outside Latin-1, and read back the
      // same way by AnalyseAnnot; the other keys go through WideToLatin1.
      Str->SetToTextString(ANewValue);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zembra
