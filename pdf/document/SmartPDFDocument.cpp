// Direct-access document. See SmartPDFDocument.h.
#include "pdf/document/SmartPDFDocument.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <cmath>
#include <unordered_set>

#include "pdf/content/PDFFontCollection.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFGrafting.h"
#include "pdf/document/PDFPageWalk.h"

namespace zembra {

namespace {

// Deepest page tree, parent chain or outline nesting followed.
constexpr int32_t kMaxTreeDepth = 256;

// Answers false for a null dictionary, so the result of a read or cast that failed can be passed
// in unchecked, as KidWeight and CollectObjects do.
bool IsTypeName(TPDFDictionary* D, const char* Type) { return D && D->DictType() == Type; }

// Typed reads of dictionaries of the file, their references resolved by the
// document rather than the structure they sit in.
class TDocReads {
 public:
  explicit TDocReads(TPDFFindObjectEvent AResolve) : FResolve(std::move(AResolve)) {}
  // The lookup is handed the address of FResolve, so this object has to live as long as the lookup
  // is used. A temporary, as in PageCount, lasts to the end of the full expression; code that
  // reads several times keeps a named TDocReads.
  TPDFLookup operator()(const TPDFDictionary* D) const { return TPDFLookup(D, &FResolve); }

 private:
  TPDFFindObjectEvent FResolve;
};

// References resolved as Follow does: the override, else the reader's
// object, parsed into AStructure when one is given.
TDocReads Through(TSmartPDFDocument* ADoc, TPDFStructure* AStructure) {
  // AStructure is captured as a bare pointer and must outlive the reads. What is parsed into it
  // dies with it, so a result read through a scratch structure may not be registered or returned
  // from the function that owns the scratch.
  return TDocReads([ADoc, AStructure](TPDFIndRef* R) { return ADoc->GetObject(R->ObjNum, AStructure); });
}

// References resolved as FindObject does: the reader's cached copy.
TDocReads Cached(TSmartPDFDocument* ADoc) {
  // Objects registered with ReplaceObject are not seen through this resolver: FindObject goes
  // straight to the reader. Use Through where a change made since loading has to count.
  return TDocReads([ADoc](TPDFIndRef* R) { return ADoc->FindObject(R); });
}

// What the page walk needs of a page tree kid, read from its text without
// parsing it: a page may hold thousands of annotations, none of which the
// walk looks at. The scan takes only plain, well-formed syntax; anything else
// (a stream, a name with escapes, a comment, a key given twice, an odd token)
// makes it give up, and the kid is parsed as before.
struct TKidScan {
  ByteString Type;  // the /Type name; empty when there is none
  bool HasKids = false;
  // Set only when /Parent is written as a reference; with any other value it stays false, and
  // Parent and ParentGen then mean nothing.
  bool HasParent = false;
  int32_t Parent = 0;
  int32_t ParentGen = 0;
};

// P is the read position in T. Integer and PlainRef put P back when they fail, because their
// callers try another reading next; the other readers may leave it anywhere, since their failure
// ends the whole scan. The text behind T must outlive the scanner.
class TKidScanner {
 public:
  explicit TKidScanner(std::string_view AText) : T(AText) {}

  bool Scan(TKidScan& AOut) {
    SkipWhite();
    if (!Take("<<")) return false;
    bool SeenType = false;
    while (true) {
      SkipWhite();
      if (Take(">>")) break;
      std::string_view Key;
      if (!Name(Key)) return false;
      SkipWhite();
      const bool IsType = Key == "Type", IsKids = Key == "Kids", IsParent = Key == "Parent";
      // A key given twice leaves open which value counts, so the scan stops there rather than
      // choose differently from the parser. Parents counts every /Parent met, including one whose
      // value is no reference, which HasParent alone would not show.
      if ((IsType && SeenType) || (IsKids && AOut.HasKids) || (IsParent && Parents > 0)) return false;
      if (IsType) {
        // A /Type that is not a name, such as a reference to one, fails here, and the kid goes to
        // the parser.
        std::string_view V;
        if (!Name(V)) return false;
        AOut.Type = ByteString(V);
        SeenType = true;
        continue;
      }
      int64_t A = 0, B = 0;
      // The place is kept because the test below may read one or two integers before it finds that
      // the value is no reference; Value then has to begin again at the first of them.
      const size_t At = P;
      if (IsParent && Integer(A) && (SkipWhite(), Integer(B)) && (SkipWhite(), Keyword() == "R")) {
        // Integer takes up to ten digits, so 9999999999 gets this far; the check keeps the casts
        // below from changing the number.
        if (A > INT32_MAX || B > INT32_MAX) return false;
        AOut.HasParent = true;
        AOut.Parent = static_cast<int32_t>(A);
        AOut.ParentGen = static_cast<int32_t>(B);
        ++Parents;
        continue;
      }
      P = At;
      if (IsParent) ++Parents;
      // The presence of the key is enough, whatever its value, just as the parsed path in
      // CountTreePages tests only for the key.
      if (IsKids) AOut.HasKids = true;
      if (!Value(0)) return false;
    }
    // A stream, or anything the reader might take for one, is left to the parser.
    return T.find("stream", P) == std::string_view::npos;
  }

 private:
  static bool IsWhite(char C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }
  static bool IsDelim(char C) {
    return C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' || C == '}' ||
           C == '/' || C == '%';
  }
  static bool IsDigit(char C) { return C >= '0' && C <= '9'; }
  void SkipWhite() {
    while (P < T.size() && IsWhite(T[P])) ++P;
  }
  // At the end of the text compare sees an empty piece and answers false, so callers need no
  // bounds check of their own.
  bool Take(std::string_view S) {
    if (T.compare(P, S.size(), S) != 0) return false;
    P += S.size();
    return true;
  }
  // A run of regular characters.
  std::string_view Regular() {
    const size_t Start = P;
    while (P < T.size() && !IsWhite(T[P]) && !IsDelim(T[P])) ++P;
    return T.substr(Start, P - Start);
  }
  std::string_view Keyword() { return Regular(); }
  bool Name(std::string_view& AName) {
    if (P >= T.size() || T[P] != '/') return false;
    ++P;
    AName = Regular();
    // A '#' begins an escaped character, so such a name could equal /Type or /Kids without looking
    // like it; it counts as unreadable here.
    return AName.find('#') == std::string_view::npos;
  }
  bool Integer(int64_t& AValue) {
    const size_t Start = P;
    std::string_view R = Regular();
    // Ten digits at most keep the sum far inside 64 bits. The caller checks the 32-bit range where
    // it matters.
    if (R.empty() || R.size() > 10) {
      P = Start;
      return false;
    }
    AValue = 0;
    for (char C : R) {
      if (!IsDigit(C)) {
        P = Start;
        return false;
      }
      AValue = AValue * 10 + (C - '0');
    }
    return true;
  }
  bool Number(std::string_view R) {
    // A sign is skipped only when something follows it, so a lone "-" fails in the loop. "-.5"
    // passes, while "." fails because no digit was seen.
    size_t I = R.size() > 1 && (R[0] == '+' || R[0] == '-') ? 1 : 0;
    bool Digits = false, Dot = false;
    for (; I < R.size(); ++I) {
      if (IsDigit(R[I])) Digits = true;
      else if (R[I] == '.' && !Dot) Dot = true;
      else return false;
    }
    return Digits;
  }
  bool LiteralString() {
    int Depth = 0;
    for (; P < T.size(); ++P) {
      const char C = T[P];
      // The character after a backslash is stepped over unseen, so an escaped parenthesis does not
      // change Depth. In "(a\)b(c))" the depth goes 1, 2, 1, 0 and the string ends at the last
      // parenthesis.
      if (C == '\\') {
        ++P;
      } else if (C == '(') {
        ++Depth;
      } else if (C == ')' && --Depth == 0) {
        ++P;
        return true;
      }
    }
    return false;
  }
  bool HexString() {
    // The first step passes the opening '<'. White space between digits is allowed; any other
    // character that is no hex digit ends the scan.
    for (++P; P < T.size(); ++P) {
      const char C = T[P];
      if (C == '>') {
        ++P;
        return true;
      }
      if (!IsWhite(C) && !std::isxdigit(static_cast<unsigned char>(C))) return false;
    }
    return false;
  }
  // A reference "N G R" in its usual spelling (single spaces), taken in one
  // step: arrays of thousands of them are common. False (nothing taken)
  // otherwise.
  bool PlainRef() {
    size_t Q = P;
    auto Digits = [&] {
      const size_t Start = Q;
      while (Q < T.size() && IsDigit(T[Q])) ++Q;
      return Q > Start && Q - Start <= 10;
    };
    if (!Digits() || Q >= T.size() || T[Q] != ' ') return false;
    ++Q;
    if (!Digits() || Q + 1 >= T.size() || T[Q] != ' ' || T[Q + 1] != 'R') return false;
    Q += 2;
    // The R must stand alone: in "12 0 RG" the letter after it shows that this is another token,
    // and P stays where it was.
    if (Q < T.size() && !IsWhite(T[Q]) && !IsDelim(T[Q])) return false;
    P = Q;
    return true;
  }
  // One value, however nested (a reference counts as one value).
  bool Value(int ADepth) {
    // The depth limit bounds the recursion on nested arrays and dictionaries; text nested deeper
    // than that goes to the parser.
    if (ADepth > 32 || P >= T.size()) return false;
    const char C = T[P];
    if (C == '/') {
      std::string_view N;
      return Name(N);
    }
    if (C == '(') return LiteralString();
    if (C == '<' && T.compare(P, 2, "<<") == 0) {
      P += 2;
      while (true) {
        SkipWhite();
        if (Take(">>")) return true;
        std::string_view K;
        if (!Name(K)) return false;
        SkipWhite();
        if (!Value(ADepth + 1)) return false;
      }
    }
    if (C == '<') return HexString();
    if (C == '[') {
      ++P;
      while (true) {
        SkipWhite();
        if (P < T.size() && T[P] == ']') {
          ++P;
          return true;
        }
        // Tried first because it takes a whole reference without the backtracking in Value. A
        // reference spaced in another way, such as by a line break, is still read by Value.
        if (PlainRef()) continue;
        if (!Value(ADepth + 1)) return false;
      }
    }
    const std::string_view R = Regular();
    // Of the bare words only true and false are taken. The word null fails in Number below, so a
    // kid that holds one is parsed instead.
    if (R == "true" || R == "false") return true;
    if (!Number(R)) return false;
    // An integer may begin a reference "N G R".
    const size_t After = P;
    // For "12 0 R" the first number is followed by an integer and an R, and all three are
    // consumed. For "12 0 5" P returns to just after 12, so 0 and 5 are read as values of their
    // own.
    int64_t G = 0;
    SkipWhite();
    if (R.find_first_not_of("0123456789") == std::string_view::npos && Integer(G)) {
      SkipWhite();
      if (Keyword() == "R") return true;
    }
    P = After;
    return true;
  }

  std::string_view T;
  size_t P = 0;
  int Parents = 0;
};

// Appends the numbers of the references inside AObj (a stream: inside its
// dictionary) in the order they stand in its text.
void RefsInTextOrder(TPDFObject* AObj, std::vector<int32_t>& ARefs) {
  // The stack gives back last what was pushed first, so children are pushed from last to first and
  // come out in text order. References are recorded but not followed, so loops between objects do
  // no harm; a number that occurs twice is listed twice.
  std::vector<TPDFObject*> Work{AObj};
  while (!Work.empty()) {
    TPDFObject* O = Work.back();
    Work.pop_back();
    if (auto* R = AsIndRef(O)) {
      ARefs.push_back(R->ObjNum);
    } else if (auto* D = AsDictionary(O)) {
      for (int32_t I = D->Count() - 1; I >= 0; --I) Work.push_back(D->GetEntry(I).Value);
    } else if (auto* A = AsArray(O)) {
      for (int32_t I = A->Count() - 1; I >= 0; --I) Work.push_back(A->GetItem(I));
    } else if (auto* S = AsStream(O)) {
      Work.push_back(S->Dictionary());
    }
  }
}

}  // namespace

TSmartPDFDocument::TSmartPDFDocument(TSmartPDFReader* Reader)
    : FLocalStructure(std::make_unique<TPDFStructure>()), FReader(Reader) {
  // The order matters: LoadAcroForm works from the root dictionary that LoadBasicObjects finds,
  // and may decode into FLocalStructure, which is made in the initialiser list.
  FFontCol = std::make_unique<TPDFFontCollection>();
  FFontCol->FOnFindObject = [this](TPDFIndRef* Ref) { return FindTempObject(Ref); };
  FFontCol->FInstallFonts = true;
  LoadBasicObjects();
  LoadAcroForm();
}

TSmartPDFDocument::~TSmartPDFDocument() {
  // The form reads objects of both structures; it goes first.
  FAcroForm.reset();
  // FLocalStructure is a member and is destroyed only after this body has run, so what is released
  // here goes while the objects of that structure still exist.
  FImageListArray.clear();
  FFontCol.reset();
}

void TSmartPDFDocument::LoadBasicObjects() {
  if (!FReader || !FReader->TrailerDict()) return;
  FRootRef = FReader->FindDictRef("Root");
  FRootDict = FReader->FindDict("Root");
  FInfoRef = FReader->FindDictRef("Info");
  FInfoDict = FReader->FindDict("Info");
  // An information dictionary written directly in the trailer has no object number to register a
  // change under, so it is treated as missing.
  if (!FInfoRef) FInfoDict = nullptr;
  if (!FRootDict) return;
  // Only a page tree root given by reference is taken. Without one PageCount answers 1 and the
  // page searches find nothing.
  if (auto* P = FRootDict->RefFor("Pages")) {
    FPagesRef = P;
    FPagesDict = AsDictionary(GetObject(P->ObjNum, nullptr));
  }
}

void TSmartPDFDocument::LoadAcroForm() {
  if (!FRootDict) return;
  // The entry is looked at unresolved, because the two spellings differ: an inline dictionary must
  // first get a number, while a reference already has one.
  TPDFObject* AF = FRootDict->EntryFor("AcroForm");
  TPDFDictionary* Dict = nullptr;
  if (auto* D = AsDictionary(AF)) {
    // A form dictionary written inline becomes an object of its own, so that
    // a merge can register and extend it.
    TPDFDictionary* Copy = AsDictionary(FLocalStructure->Decode(D->Output()));
    if (Copy) {
      FAcroFormRef = AddNewObject(Copy);
      FRootDict->PurgeKey("AcroForm");
      FRootDict->Add("AcroForm", FLocalStructure->NewIndirectRef(FAcroFormRef->ObjNum, 0));
      // The root is registered so that the new reference is written along with the form object it
      // names.
      if (FRootRef) ReplaceObject(FRootRef->ObjNum, FRootDict);
      Dict = Copy;
    }
  } else if (auto* R = AsIndRef(AF)) {
    FAcroFormRef = R;
    Dict = AsDictionary(GetObject(R->ObjNum, nullptr));
  }
  if (!Dict) {
    FAcroFormRef = nullptr;
    return;
  }
  FAcroFormDict = Dict;
  // The fields are loaded when the form is first asked for (AcroForm): most
  // jobs never look at them, and a large form costs more to load than the
  // pages a small extraction copies. What loading adds to the dictionary,
  // an empty /CO and /DR where they are missing, is added now all the same,
  // so that what is written does not depend on whether anything asked.
  FFormDictAtOpen = Dict;
  // The additions are made in the structure that owns the dictionary, so they live exactly as long
  // as it does.
  if (TPDFStructure* S = Dict->FOwner) {
    const TDocReads Read = Cached(this);
    if (!Read(Dict).ValueFor("CO")) Dict->Add("CO", S->NewArray());
    if (!Read(Dict).ValueFor("DR")) Dict->Add("DR", S->NewDictionary());
  }
}

TPDFForm* TSmartPDFDocument::AcroForm() {
  // The form is built from the dictionary found at loading, not from FAcroFormDict, which
  // KeepFieldsOfPages may since have replaced. AddAcroForm does not set FFormDictAtOpen either, so
  // a form it made is not loaded here and the answer stays null.
  if (!FAcroForm && FFormDictAtOpen) {
    FAcroForm = std::make_unique<TPDFForm>();
    FAcroForm->SetOnFindObject([this](TPDFIndRef* Ref) { return FindObject(Ref); });
    FAcroForm->Load(FFormDictAtOpen);
  }
  return FAcroForm.get();
}

// ---------------------------------------------------------------------------
// Object access

int32_t TSmartPDFDocument::IndexOfOverride(int32_t ObjNum) const {
  // FOverrideIndex maps an object number to its position in FNewObjNums and FNewObjects, which run
  // in parallel. -1 means the object has not been registered.
  auto It = FOverrideIndex.find(ObjNum);
  return It == FOverrideIndex.end() ? -1 : It->second;
}

TPDFObject* TSmartPDFDocument::GetOverride(int32_t ObjNum) const {
  const int32_t I = IndexOfOverride(ObjNum);
  return I >= 0 ? FNewObjects[static_cast<size_t>(I)] : nullptr;
}

TPDFObject* TSmartPDFDocument::GetObject(int32_t ObjectNumber, TPDFStructure* Structure) {
  // A registered object wins over the one in the file and is returned as it is, whatever Structure
  // says. A caller that passes a scratch structure must therefore compare FOwner before changing
  // or keeping the result, as FixPages and CollectObjects do.
  if (TPDFObject* O = GetOverride(ObjectNumber)) return O;
  if (!FReader || ObjectNumber < 1 || ObjectNumber > FReader->ObjectCount()) return nullptr;
  return FReader->GetObject(ObjectNumber, Structure);
}

TPDFObject* TSmartPDFDocument::FindObject(TPDFIndRef* Ref) {
  // Overrides are passed by on purpose of the callers that want the object as loaded, and a number
  // added after loading lies above the reader's count and gives null.
  if (!Ref || !FReader || Ref->ObjNum < 1 || Ref->ObjNum > FReader->ObjectCount()) return nullptr;
  return FReader->GetObject(Ref->ObjNum, nullptr);
}

TPDFObject* TSmartPDFDocument::FindTempObject(TPDFIndRef* Ref) {
  // Nothing is found until FTempStruct has been set; the font collection's objects are then parsed
  // into that structure.
  if (!FTempStruct || !Ref || !FReader) return nullptr;
  return FReader->GetObject(Ref->ObjNum, FTempStruct);
}

int32_t TSmartPDFDocument::GetGenNum(int32_t ObjectNumber) const {
  return FReader ? FReader->GetGenNum(ObjectNumber) : 0;
}

int32_t TSmartPDFDocument::ObjectCount() const {
  const int32_t R = FReader ? FReader->ObjectCount() : 0;
  // New numbers may lie above those of the file, so the larger of the two is the highest number in
  // use, and AddNewObject counts on from it.
  return std::max(R, FMaxOverride);
}

void TSmartPDFDocument::ReplaceObject(int32_t ObjNum, TPDFObject* Obj) {
  // Only the pointer is kept, so Obj must belong to a structure that lasts as long as the
  // document, never to a scratch one. Changes made to the object after this call are written too.
  // A null is ignored, so an object cannot be removed this way.
  if (ObjNum < 1 || !Obj) return;
  // What the last counted walk read may no longer hold.
  if (!FPageKidFacts.empty()) FPageKidFacts.erase(ObjNum);
  // FKidsCache and FKidWeights are left alone here. Code that changes which pages the tree holds
  // must call ForgetPageCaches as well.
  FTreePages = -1;
  const int32_t I = IndexOfOverride(ObjNum);
  if (I >= 0) {
    FNewObjects[static_cast<size_t>(I)] = Obj;
    return;
  }
  // The index has to be taken before Add: with three objects registered Count() is 3, which is the
  // position the new one gets in both lists.
  FOverrideIndex[ObjNum] = FNewObjNums.Count();
  FNewObjNums.Add(ObjNum);
  FNewObjects.push_back(Obj);
  FMaxOverride = std::max(FMaxOverride, ObjNum);
}

TPDFIndRef* TSmartPDFDocument::AddNewObject(TPDFObject* Obj) {
  // With 40 objects in the file and 43 the highest number registered, the new object becomes 44.
  // Obj must not be null, since ReplaceObject would then register nothing under the number
  // returned.
  const int32_t Num = ObjectCount() + 1;
  ReplaceObject(Num, Obj);
  return FLocalStructure->NewIndirectRef(Num, 0);
}

int32_t TSmartPDFDocument::LSObjectCount() const { return FLocalStructure->ObjectCount(); }

ByteString TSmartPDFDocument::Status() const { return std::to_string(LSObjectCount()); }

TPDFObject* TSmartPDFDocument::Follow(TPDFObject* Obj, TPDFStructure* Structure) {
  // One step only: the object found is returned as it is. A registered object is returned in its
  // own structure, not in the one passed.
  if (auto* R = AsIndRef(Obj)) return GetObject(R->ObjNum, Structure);
  return Obj;
}

// ---------------------------------------------------------------------------
// Page tree

int32_t TSmartPDFDocument::PageCount() {
  // Without a page tree, or with a /Count that is no number, the document is taken to have one
  // page.
  if (!FPagesDict) return 1;
  auto* N = Through(this, nullptr)(FPagesDict).NumericFor("Count");
  if (!N) return 1;
  int32_t Count = std::max(0, N->AsInteger());
  if (!FCountChecked && FPagesRef) {
    // The first time, the root's /Count is held against the pages the tree
    // holds (counted as other readers count them); a count that claims more
    // is lowered (and written so).
    FCountChecked = true;
    const int64_t Present = FTreePages >= 0 ? FTreePages : CountTreePages();
    // The count is only ever lowered. With 9 pages present a /Count of 12 becomes 9 and is
    // registered for writing, while a /Count of 7 stays 7.
    if (Count > Present) {
      Count = static_cast<int32_t>(Present);
      FPagesDict->PurgeKey("Count");
      FPagesDict->Add("Count", FLocalStructure->NewNumeric(Count));
      ReplaceObject(FPagesRef->ObjNum, FPagesDict);
    }
  }
  return Count;
}

int64_t TSmartPDFDocument::PagesUnder(int32_t NodeNum) {
  // Kids points into FKidsCache while KidWeight, which calls back into this method for nodes, may
  // add entries to that cache. The map must therefore keep its elements in place as it grows, as
  // std::unordered_map does.
  const auto* Kids = NodeKids(NodeNum);
  if (!Kids) return 0;
  // The sum is kept in 64 bits because the children together may exceed 32 bits even though each
  // fits; it is cut to INT32_MAX at the end.
  int64_t Sum = 0;
  for (const auto& Kid : *Kids) {
    bool IsPg = false;
    Sum += KidWeight(Kid.first, IsPg);
  }
  return std::min<int64_t>(Sum, INT32_MAX);
}

TPDFArray* TSmartPDFDocument::PageKids() {
  if (!FPagesDict) return nullptr;
  // The array is handed out to be changed, so everything read from the old tree is forgotten
  // first, and the object that holds the array is registered: the array's own object when /Kids is
  // a reference, otherwise the root node. The caller should change it before anything fills the
  // caches again.
  ForgetPageCaches();
  TPDFObject* K = FPagesDict->EntryFor("Kids");
  if (auto* R = AsIndRef(K)) {
    auto* A = AsArray(GetObject(R->ObjNum, nullptr));
    if (A) ReplaceObject(R->ObjNum, A);
    return A;
  }
  auto* A = AsArray(K);
  if (A && FPagesRef) ReplaceObject(FPagesRef->ObjNum, FPagesDict);
  return A;
}

void TSmartPDFDocument::ForgetPageCaches() {
  FKidsCache.clear();
  FKidWeights.clear();
  FPageKidFacts.clear();
  // FCountChecked is not reset, so PageCount does not hold /Count against the tree a second time
  // after a change.
  FTreePages = -1;
}

const std::vector<std::pair<int32_t, int32_t>>* TSmartPDFDocument::NodeKids(int32_t NodeNum) {
  auto It = FKidsCache.find(NodeNum);
  if (It != FKidsCache.end()) return &It->second;
  // Only object and generation numbers leave this method, so the node can be parsed into a
  // structure that dies on return. A node that cannot be read is not remembered and is tried again
  // at the next call.
  TPDFStructure Scratch;
  TPDFDictionary* Node = nullptr;
  // The root is taken from FPagesDict, the dictionary this class edits; other nodes come through
  // GetObject, which puts overrides first.
  if (FPagesRef && NodeNum == FPagesRef->ObjNum && FPagesDict)
    Node = FPagesDict;
  else
    Node = AsDictionary(GetObject(NodeNum, &Scratch));
  if (!Node) return nullptr;
  auto* Kids = Through(this, &Scratch)(Node).ArrayFor("Kids");
  if (!Kids) return nullptr;
  std::vector<std::pair<int32_t, int32_t>> List;
  List.reserve(static_cast<size_t>(Kids->Count()));
  for (int32_t I = 0; I < Kids->Count(); ++I) {
    // A kid that is no reference still takes a place in the list, so that positions match those in
    // /Kids.
    if (auto* R = AsIndRef(Kids->GetItem(I)))
      List.emplace_back(R->ObjNum, R->GenNum);
    else
      List.emplace_back(0, 0);  // weighs nothing
  }
  return &FKidsCache.emplace(NodeNum, std::move(List)).first->second;
}

// The number of pages a kid stands for: 1 for a /Page, for a /Pages node the smaller of its /Count
// and the pages found under it, and 0 for anything else. The 0 given for a loop or too deep a node
// is not cached, because it holds only for that way down.
int32_t TSmartPDFDocument::KidWeight(int32_t ObjNum, bool& IsPageKid) {
  IsPageKid = false;
  if (ObjNum <= 0) return 0;
  auto It = FKidWeights.find(ObjNum);
  if (It != FKidWeights.end()) {
    IsPageKid = It->second.second;
    return It->second.first;
  }
  // A node on the way down to this one (a cycle), or one deeper than any
  // walk goes, holds nothing here.
  if (FWeighing.count(ObjNum) || FWeighing.size() >= static_cast<size_t>(TPageTreeBounds::kMaxDepth)) return 0;
  bool IsNode = false;
  int32_t W = 0;
  // A kid the last counted walk saw as a typed page need not be parsed again. ReplaceObject drops
  // the fact when the object changes.
  if (auto Known = FPageKidFacts.find(ObjNum); Known != FPageKidFacts.end() && Known->second.TypedPage) {
    W = 1;
    IsPageKid = true;
  } else {
    TPDFStructure Scratch;
    auto* D = AsDictionary(GetObject(ObjNum, &Scratch));
    if (IsTypeName(D, "Pages")) {
      // A node without /Count gets 0 and is not looked into, so LocatePageRef passes over it.
      W = std::max(0, Through(this, &Scratch)(D).IntegerFor("Count", 0));
      IsNode = true;
    } else if (IsTypeName(D, "Page")) {
      W = 1;
      IsPageKid = true;
    }
  }
  if (IsNode && W > 0) {
    // A node weighs no more than the pages under it, whatever its /Count.
    FWeighing.insert(ObjNum);
    // With 3 pages underneath, a /Count of 10 weighs 3 and a /Count of 2 weighs 2. ObjNum stays in
    // FWeighing only during this call, so the same node can be weighed again on another branch.
    W = static_cast<int32_t>(std::min<int64_t>(W, PagesUnder(ObjNum)));
    FWeighing.erase(ObjNum);
  }
  FKidWeights.emplace(ObjNum, std::make_pair(W, IsPageKid));
  return W;
}

TPDFIndRef* TSmartPDFDocument::LocatePageRef(int32_t Page) {
  if (!FPagesDict || !FPagesRef || Page < 1) return nullptr;
  int32_t NodeNum = FPagesRef->ObjNum;
  // Total counts the pages up to and including the last kid looked at. For page 5 under nodes of 3
  // and 4 pages it goes 3, 7; the second node is entered with Total back at 3, and its second page
  // brings it to 5, which is the page wanted.
  int64_t Total = 0;
  std::pair<int32_t, int32_t> Last{0, 0};
  bool LastIsPage = false;
  std::unordered_set<int32_t> Visited{NodeNum};
  for (int32_t Depth = 0; Depth < TPageTreeBounds::kMaxDepth; ++Depth) {
    const auto* Kids = NodeKids(NodeNum);
    if (!Kids) return nullptr;
    bool Taken = false;
    int32_t LastWeight = 0;
    for (size_t I = 0; I < Kids->size() && Total < Page; ++I) {
      if ((*Kids)[I].first <= 0) continue;
      bool IsPg = false;
      const int32_t W = KidWeight((*Kids)[I].first, IsPg);
      Total += W;
      Last = (*Kids)[I];
      LastIsPage = IsPg;
      LastWeight = W;
      Taken = true;
    }
    // The kids of this node ran out before the page was reached, so there is nothing to go down
    // into.
    if (Total < Page || !Taken) break;
    if (LastIsPage && LastWeight == 1) break;
    Total -= LastWeight;
    // A node entered a second time means that the tree loops, and the search ends without a page.
    if (!Visited.insert(Last.first).second) return nullptr;
    NodeNum = Last.first;
  }
  if (Total != Page || Last.first <= 0) return nullptr;
  if (!LastIsPage) {
    const auto* Kids = NodeKids(Last.first);
    if (!Kids || Kids->empty() || (*Kids)[0].first <= 0) return nullptr;
    Last = (*Kids)[0];
  }
  // The reference is made in FLocalStructure, which IsPage requires. Each call makes a new one, so
  // compare numbers and not pointers.
  return FLocalStructure->NewIndirectRef(Last.first, Last.second);
}

bool TSmartPDFDocument::IsPage(TPDFIndRef* Ref) {
  // Only references made in the document's own structure are accepted, such as those LocatePageRef
  // returns; one held by an object of the reader answers false even if it names a page.
  if (!Ref || Ref->FOwner != FLocalStructure.get()) return false;
  bool IsPg = false;
  KidWeight(Ref->ObjNum, IsPg);
  return IsPg;
}

TPDFIndRef* TSmartPDFDocument::GetNextPageRef(int32_t Page, TPDFIndRef* PrevRef) {
  // Looks for the kid that follows PrevRef under the same parent, and falls back to a search from
  // the root when PrevRef is the last kid, its parent is unknown or the next kid is no page.
  // PrevRef must be the page just before Page, because the shortcut does not check the page
  // number.
  if (PrevRef) {
    TPDFStructure Scratch;
    TPDFIndRef* ParentRef = nullptr;
    if (auto Known = FPageKidFacts.find(PrevRef->ObjNum); Known != FPageKidFacts.end()) {
      // ParentRef lives in Scratch on either path and may not be used after this block.
      if (Known->second.HasParent)
        ParentRef = Scratch.NewIndirectRef(Known->second.Parent, Known->second.ParentGen);
    } else {
      auto* PrevDict = AsDictionary(GetObject(PrevRef->ObjNum, &Scratch));
      ParentRef = PrevDict ? PrevDict->RefFor("Parent") : nullptr;
    }
    if (ParentRef) {
      if (const auto* Kids = NodeKids(ParentRef->ObjNum)) {
        // The search starts where the last one ended, so a walk in order
        // over a wide node does not scan it from the start for every page.
        const size_t N = Kids->size();
        const size_t Start = FKidHintParent == ParentRef->ObjNum && FKidHint < N ? FKidHint : 0;
        for (size_t K = 0; K < N; ++K) {
          const size_t I = (Start + K) % N;
          if ((*Kids)[I].first != PrevRef->ObjNum || (*Kids)[I].second != PrevRef->GenNum) continue;
          if (I + 1 >= N) break;
          FKidHintParent = ParentRef->ObjNum;
          // The hint is the position of the page about to be returned. When that page comes back
          // as PrevRef it matches at K = 0, and the wrap-around still finds it when the hint does
          // not fit.
          FKidHint = I + 1;
          const auto& Next = (*Kids)[I + 1];
          if (Next.first > 0) {
            TPDFIndRef* R = FLocalStructure->NewIndirectRef(Next.first, Next.second);
            if (IsPage(R)) return R;
          }
          break;
        }
      }
    }
  }
  return LocatePageRef(Page);
}

TPDFIndRef* TSmartPDFDocument::FindPage(int32_t Page) {
  // The step from the last page is used only when pages are asked for in order. A search that
  // fails leaves LastPageRef null, so the next one starts from the root.
  TPDFIndRef* R = (LastPageRef && Page == LastPage + 1) ? GetNextPageRef(Page, LastPageRef) : LocatePageRef(Page);
  LastPage = Page;
  LastPageRef = R;
  return R;
}

bool TSmartPDFDocument::ResolvePages(std::vector<int32_t>* ANumbers) {
  if (ANumbers) ANumbers->clear();
  bool Whole = false;
  // Walked first for two results: a tree that is not whole ends the method at once, and the walk
  // fills FPageKidFacts and FTreePages, which spare PageCount and KidWeight work in the loop
  // below.
  CountTreePages(nullptr, &Whole);
  if (!Whole) return false;
  const int32_t N = PageCount();
  std::unordered_set<int32_t> Seen;
  for (int32_t Page = 1; Page <= N; ++Page) {
    TPDFIndRef* Ref = FindPage(Page);
    if (!Ref) return false;
    // A kid already weighed as a page is a dictionary; anything else is
    // read (into a scratch structure, so that the reader keeps nothing).
    bool IsPg = false;
    if (FKidWeights.count(Ref->ObjNum)) KidWeight(Ref->ObjNum, IsPg);
    if (!IsPg) {
      TPDFStructure Scratch;
      if (!AsDictionary(GetObject(Ref->ObjNum, &Scratch))) return false;
    }
    // Each object number is listed once, in page order, even if a page stands twice in the tree.
    // On a false result the list may be partly filled.
    if (ANumbers && Seen.insert(Ref->ObjNum).second) ANumbers->push_back(Ref->ObjNum);
  }
  return true;
}

int32_t TSmartPDFDocument::CountTreePages(std::vector<int32_t>* ANumbers, bool* AWhole) {
  if (ANumbers) ANumbers->clear();
  // Starts out true when there is a tree to walk and only ever turns false after that. The walk
  // goes on past a broken spot, so the count still covers whatever can be reached.
  if (AWhole) *AWhole = FRootDict && FPagesDict && FPagesRef;
  if (!FRootDict || !FPagesDict || !FPagesRef) return 0;
  auto Broken = [&] {
    if (AWhole) *AWhole = false;
  };
  int64_t Count = 0;
  FPageKidFacts.clear();
  // Each entered node is read into a structure of its own, dropped when the
  // walk leaves it; a node without /Kids leaves the tree broken.
  using TScratch = std::unique_ptr<TPDFStructure>;
  // The array returned may live in Scratch, so the scratch is moved into the walk together with it
  // and freed only when the walk leaves the node. The root is read from FPagesDict and needs no
  // parsing.
  auto OpenNode = [&](int32_t NodeNum, TScratch& Scratch) -> TPDFArray* {
    Scratch = std::make_unique<TPDFStructure>();
    auto* Node = NodeNum == FPagesRef->ObjNum ? FPagesDict : AsDictionary(GetObject(NodeNum, Scratch.get()));
    auto* Kids = Through(this, Scratch.get())(Node).ArrayFor("Kids");
    if (!Kids) Broken();
    return Kids;
  };
  TScratch RootScratch;
  TPDFArray* RootKids = OpenNode(FPagesRef->ObjNum, RootScratch);
  TPageTreeWalk<TPDFArray*, int32_t, TScratch> W(FPagesRef->ObjNum, RootKids, std::move(RootScratch));
  for (int32_t I; W.NextKid(I);) {
    TPDFObject* Item = W.Top().Kids->GetItem(I);
    // Such a page has no object number, so it is counted but does not appear in ANumbers or
    // FPageKidFacts.
    if (AsDictionary(Item)) {
      ++Count;  // a page written in place
      continue;
    }
    auto* R = AsIndRef(Item);
    // Each kid is scanned, or else read into a structure of its own,
    // dropped at once.
    TKidScan Kid;
    bool Scanned = false;
    // The text in the file may be used only while the object has not been replaced; for an
    // override it would describe the old state. An empty text or a scan that gave up leads to
    // parsing below.
    if (R && FReader && !GetOverride(R->ObjNum) && R->ObjNum >= 1 && R->ObjNum <= FReader->ObjectCount()) {
      const ByteString Text = FReader->GetObjectSource(R->ObjNum);
      Scanned = !Text.empty() && TKidScanner(Text).Scan(Kid);
    }
    if (!Scanned) {
      TPDFStructure KidScratch;
      auto* D = R ? AsDictionary(GetObject(R->ObjNum, &KidScratch)) : nullptr;
      if (!D) {
        Broken();
        continue;
      }
      Kid.Type = D->DictType();
      Kid.HasKids = D->FindIndexByKeyName("Kids") >= 0;
      if (auto* Parent = D->RefFor("Parent")) {
        Kid.HasParent = true;
        Kid.Parent = Parent->ObjNum;
        Kid.ParentGen = Parent->GenNum;
      }
    }
    const ByteString& Type = Kid.Type;
    // A kid without /Type counts as a node when it has /Kids. Anything else that is a dictionary
    // counts as a page, whatever its type.
    if (Type == "Pages" || (Type.empty() && Kid.HasKids)) {
      // A node met again (a loop) or a tree deeper than any real one is
      // not walked on, and the tree does not count as whole.
      TScratch Scratch;
      TPDFArray* Sub = OpenNode(R->ObjNum, Scratch);
      if (!W.Enter(R->ObjNum, Sub, std::move(Scratch))) Broken();
    } else {
      ++Count;
      if (ANumbers) ANumbers->push_back(R->ObjNum);
      TPageKidFacts& Facts = FPageKidFacts[R->ObjNum];
      // The walk also counts untyped dictionaries as pages, but KidWeight gives weight only to a
      // typed /Page, so the difference is recorded here.
      Facts.TypedPage = Type == "Page";
      Facts.HasParent = Kid.HasParent;
      Facts.Parent = Kid.Parent;
      Facts.ParentGen = Kid.ParentGen;
    }
  }
  // Kept for PageCount until ReplaceObject or ForgetPageCaches sets it back to -1.
  FTreePages = Count;
  return static_cast<int32_t>(std::min<int64_t>(Count, INT32_MAX));
}

TPDFDictionary* TSmartPDFDocument::GetPageDict(int32_t Page) {
  TPDFIndRef* R = LocatePageRef(Page);
  return R ? AsDictionary(GetObject(R->ObjNum, nullptr)) : nullptr;
}

TPDFDictionary* TSmartPDFDocument::RefToDictionary(TPDFObject* Ref) {
  auto* R = AsIndRef(Ref);
  return R ? AsDictionary(GetObject(R->ObjNum, nullptr)) : nullptr;
}

// Returns the value as it stands in the nearest dictionary that has the key, Dict itself included;
// it may be a reference, so callers pass it through Follow. A parent that Path.Step refuses or one
// that cannot be read ends the walk with null.
TPDFObject* TSmartPDFDocument::InheritedWalk(TPDFDictionary* Dict, const ByteString& Key, bool Register) {
  TPageTreePath<int32_t> Path;
  for (int32_t Depth = 0; Dict && Depth < TPageTreeBounds::kMaxDepth; ++Depth) {
    if (TPDFObject* V = Dict->EntryFor(Key)) return V;
    auto* P = Dict->RefFor("Parent");
    if (!P || !Path.Step(P->ObjNum)) return nullptr;
    TPDFObject* PO = GetObject(P->ObjNum, nullptr);
    // Registers every ancestor read on the way, though not Dict itself. Code that only looks at a
    // value uses ReadInheritedValue, so that unchanged nodes are not written again.
    if (Register && PO) ReplaceObject(P->ObjNum, PO);
    Dict = AsDictionary(PO);
  }
  return nullptr;
}

TPDFObject* TSmartPDFDocument::GetInheritedValue(TPDFDictionary* Dict, const ByteString& Key) {
  return InheritedWalk(Dict, Key, true);
}

TPDFObject* TSmartPDFDocument::ReadInheritedValue(TPDFDictionary* Dict, const ByteString& Key) {
  return InheritedWalk(Dict, Key, false);
}

TPDFObject* TSmartPDFDocument::GetPageInheritedValue(TPDFIndRef* PageRef, const ByteString& Name) {
  if (!PageRef) return nullptr;
  auto* D = AsDictionary(GetObject(PageRef->ObjNum, nullptr));
  return Follow(ReadInheritedValue(D, Name), nullptr);
}

void TSmartPDFDocument::FixPages() {
  // Used when neither the page nor its ancestors have a /MediaBox: 612 by 792 points, the US
  // Letter size. It is decoded once and kept for later calls.
  if (!FDefaultBox) FDefaultBox = AsArray(FLocalStructure->Decode("[ 0 0 612 792 ]"));
  const int32_t N = PageCount();
  TPDFIndRef* Prev = nullptr;
  for (int32_t Page = 1; Page <= N; ++Page) {
    TPDFIndRef* Ref = GetNextPageRef(Page, Prev);
    if (!Ref) continue;
    Prev = Ref;
    TPDFStructure Scratch;
    // Read into a scratch copy first; only a page that gains entries is
    // kept (as a copy of our own) and registered.
    TPDFObject* Obj = GetObject(Ref->ObjNum, &Scratch);
    auto* Page0 = AsDictionary(Obj);
    if (!Page0) continue;
    const bool HasMedia = Page0->FindIndexByKeyName("MediaBox") >= 0;
    const bool HasCrop = Page0->FindIndexByKeyName("CropBox") >= 0;
    const bool HasRotate = Page0->FindIndexByKeyName("Rotate") >= 0;
    // Only the presence of the keys counts here. A page that has all three is left out of the
    // written changes, whatever their values are.
    if (HasMedia && HasCrop && HasRotate) continue;
    auto* Dict = Page0;
    // A page in Scratch dies at the end of this round and has to be copied before it is
    // registered. A page with another owner is an override already kept by the document and is
    // extended in place.
    if (Page0->FOwner == &Scratch) {
      Dict = AsDictionary(FLocalStructure->Decode(Page0->Output()));
      if (!Dict) continue;
    }
    TPDFArray* Media = nullptr;
    if (HasMedia) {
      Media = Through(this, nullptr)(Dict).ArrayFor("MediaBox");
    } else {
      Media = AsArray(Follow(GetInheritedValue(Dict, "MediaBox"), nullptr));
      if (!Media) Media = FDefaultBox;
      // The value goes through its text, so each page gets an array of its own and a later change
      // to one page cannot reach another or the default.
      Dict->Add("MediaBox", FLocalStructure->Decode(Media->Output()));
    }
    // The media box must be settled before the crop box, which falls back on it when no /CropBox
    // is inherited.
    if (!Media) Media = FDefaultBox;
    if (!HasCrop) {
      auto* Crop = AsArray(Follow(GetInheritedValue(Dict, "CropBox"), nullptr));
      Dict->Add("CropBox", FLocalStructure->Decode((Crop ? Crop : Media)->Output()));
    }
    if (!HasRotate) {
      auto* Rot = AsNumeric(Follow(GetInheritedValue(Dict, "Rotate"), nullptr));
      Dict->Add("Rotate", FLocalStructure->NewNumeric(Rot ? Rot->AsDouble() : 0));
    }
    ReplaceObject(Ref->ObjNum, Dict);
  }
}

void TSmartPDFDocument::GetPageInfo(TPDFPageInfoList& PageInfoList) {
  // The list is sized by PageCount first. Entries the walk does not reach keep their default
  // values, and pages beyond that size are not looked at.
  PageInfoList.assign(static_cast<size_t>(PageCount()), TPDFPageInfo{});
  if (!FPagesRef) return;
  size_t Index = 0;
  TPageTreeWalk<const std::vector<std::pair<int32_t, int32_t>>*, int32_t> W(FPagesRef->ObjNum,
                                                                          NodeKids(FPagesRef->ObjNum));
  // One walk over the tree in page order visits each node once, where looking up every page by
  // number would start from the root each time.
  for (int32_t I; Index < PageInfoList.size() && W.NextKid(I);) {
    const auto Kid = (*W.Top().Kids)[static_cast<size_t>(I)];
    if (Kid.first <= 0) continue;
    TPDFStructure Scratch;
    auto* D = AsDictionary(GetObject(Kid.first, &Scratch));
    if (!D) continue;
    if (IsTypeName(D, "Pages")) {
      // The answer of Enter is not needed: a node it refuses is just not walked, and the walk goes
      // on with the next kid.
      W.Enter(Kid.first, NodeKids(Kid.first));
      continue;
    }
    TPDFPageInfo& Info = PageInfoList[Index++];
    if (auto* Box = AsArray(Follow(ReadInheritedValue(D, "MediaBox"), &Scratch))) {
      TPDFRectangle R(Box);
      Info.Width = R.Width();
      Info.Height = R.Height();
      if (auto* Rot = AsNumeric(Follow(ReadInheritedValue(D, "Rotate"), &Scratch)))
        Info.Rotate = Rot->AsInteger();
    }
  }
}

double TSmartPDFDocument::GetPageWidth(TPDFIndRef* PageRef) {
  auto* Box = AsArray(GetPageInheritedValue(PageRef, "MediaBox"));
  return Box ? TPDFRectangle(Box).Width() : 0;
}

double TSmartPDFDocument::GetPageHeight(TPDFIndRef* PageRef) {
  auto* Box = AsArray(GetPageInheritedValue(PageRef, "MediaBox"));
  return Box ? TPDFRectangle(Box).Height() : 0;
}

int32_t TSmartPDFDocument::GetPageRotation(TPDFIndRef* PageRef) {
  auto* N = AsNumeric(GetPageInheritedValue(PageRef, "Rotate"));
  // The angle is returned as written, not brought into the range 0 to 359; a page with no /Rotate
  // of its own or inherited gives 0.
  return N ? N->AsInteger() : 0;
}

// ---------------------------------------------------------------------------
// Grafting

void TSmartPDFDocument::SetPagesParent(int32_t ObjNum, int32_t GenNum) {
  if (!FPagesDict || !FPagesRef) return;
  // Registering stores the pointer to FPagesDict, so the changes made below are written as well.
  ReplaceObject(FPagesRef->ObjNum, FPagesDict);
  FPagesDict->PurgeKey("Parent");
  FPagesDict->Add("Parent", FLocalStructure->NewIndirectRef(ObjNum, GenNum));
  // Once this root hangs under another node it is a kid like any other, and KidWeight knows a node
  // only by its /Type.
  if (!IsTypeName(FPagesDict, "Pages")) {
    FPagesDict->PurgeKey("Type");
    FPagesDict->Add("Type", FLocalStructure->NewName("Pages"));
  }
}

void TSmartPDFDocument::AddPages(int32_t ObjNum, int32_t GenNum, int32_t Count) {
  if (!FPagesDict || !FPagesRef) return;
  // Read before the new kid is appended: PageCount may walk the tree to check /Count and would
  // then meet the new node too. With 5 pages here and a Count of 3 the new /Count is 8.
  const int32_t Current = PageCount();
  if (TPDFArray* Kids = PageKids()) Kids->Add(FLocalStructure->NewIndirectRef(ObjNum, GenNum));
  FPagesDict->PurgeKey("Count");
  FPagesDict->Add("Count", FLocalStructure->NewNumeric(static_cast<double>(Count) + Current));
  ReplaceObject(FPagesRef->ObjNum, FPagesDict);
}

void TSmartPDFDocument::AddAcroForm() {
  // An existing form is never replaced. The new one is a numbered object registered together with
  // the root, so that a merge can extend its /Fields.
  if (FAcroFormDict || !FRootDict) return;
  TPDFStructure& S = *FLocalStructure;
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Fields", S.NewArray());
  D->Add("CO", S.NewArray());
  D->Add("NeedAppearances", S.NewBoolean(false));
  FAcroFormRef = AddNewObject(D);
  FAcroFormDict = D;
  FRootDict->PurgeKey("AcroForm");
  FRootDict->Add("AcroForm", S.NewIndirectRef(FAcroFormRef->ObjNum, 0));
  if (FRootRef) ReplaceObject(FRootRef->ObjNum, FRootDict);
}

TPDFArray* TSmartPDFDocument::FieldsArray() {
  // Resolved through the overrides, so a /Fields array that is an object of its own and has been
  // replaced is returned in its present state.
  return Through(this, nullptr)(FAcroFormDict).ArrayFor("Fields");
}

bool TSmartPDFDocument::FormNeedAppearances() {
  return Cached(this)(FAcroFormDict).BoolFor("NeedAppearances", false);
}

TPDFDictionary* TSmartPDFDocument::AcroFormFonts() {
  const TDocReads Read = Cached(this);
  return Read(Read(FAcroFormDict).DictFor("DR")).DictFor("Font");
}

bool TSmartPDFDocument::HasOutline() {
  auto* D = GetOutlineDict();
  // An outline dictionary without a /First reference counts as no outline.
  return D && D->RefFor("First");
}

TPDFIndRef* TSmartPDFDocument::GetOutlineRef() {
  return FRootDict ? FRootDict->RefFor("Outlines") : nullptr;
}

TPDFDictionary* TSmartPDFDocument::GetOutlineDict() {
  TPDFIndRef* R = GetOutlineRef();
  return R ? AsDictionary(GetObject(R->ObjNum, nullptr)) : nullptr;
}

TPDFIndRef* TSmartPDFDocument::GetNamedOutlineRef(const ByteString& Key) {
  TPDFDictionary* D = GetOutlineDict();
  return D ? D->RefFor(Key) : nullptr;
}

TPDFDictionary* TSmartPDFDocument::GetNamedOutlineDict(const ByteString& Key) {
  TPDFIndRef* R = GetNamedOutlineRef(Key);
  return R ? AsDictionary(GetObject(R->ObjNum, nullptr)) : nullptr;
}

void TSmartPDFDocument::GetTopLevelOutlines(std::vector<TPDFIndRef*>& List) {
  const std::vector<TPDFIndRef*> Chain = OutlineChain(
      GetNamedOutlineRef("First"), ObjectCount(),
      [this](TPDFIndRef* R) { return AsDictionary(GetObject(R->ObjNum, nullptr)); });
  // The items are added behind whatever List already holds; it is not cleared.
  List.insert(List.end(), Chain.begin(), Chain.end());
}

void TSmartPDFDocument::SetOutlineParent(const std::vector<TPDFIndRef*>& List, int32_t NewParentObjNum,
                                         int32_t NewParentGenNum) {
  for (TPDFIndRef* R : List) {
    if (!R) continue;
    auto* D = AsDictionary(GetObject(R->ObjNum, nullptr));
    if (!D) continue;
    if (auto* P = D->RefFor("Parent")) {
      // The reference inside the item is changed in place, so the dictionary must be registered
      // afterwards for the change to be written. An item without a /Parent reference is left as it
      // is.
      P->ObjNum = NewParentObjNum;
      P->GenNum = NewParentGenNum;
      ReplaceObject(R->ObjNum, D);
    }
  }
}

void TSmartPDFDocument::SetOutline(TPDFIndRef* OutlineRef, int32_t Offset) {
  if (!FRootDict || !OutlineRef) return;
  FRootDict->PurgeKey("Outlines");
  // Offset is added for an outline whose objects were given higher numbers: object 12 with an
  // offset of 100 is referred to as 112. The generation is kept.
  FRootDict->Add("Outlines", FLocalStructure->NewIndirectRef(OutlineRef->ObjNum + Offset, OutlineRef->GenNum));
  if (FRootRef) ReplaceObject(FRootRef->ObjNum, FRootDict);
}

// ---------------------------------------------------------------------------
// Extraction

void TSmartPDFDocument::ExtractObjects(const TZembraPageList& PageList, const TSmartPDFExtractVisitor& AVisit) {
  // Works in a fixed order: a flat page tree of the chosen pages is built, then form fields and
  // page labels are cut down to them, and only then is everything reachable from the root and the
  // information dictionary collected. Collecting earlier would follow references that the first
  // steps remove.
  const int32_t N = static_cast<int32_t>(PageList.size());
  auto Progress = [&](int32_t P) {
    if (FOnProgress) FOnProgress(P);
  };
  if (FRootDict && FRootRef) ReplaceObject(FRootRef->ObjNum, FRootDict);
  std::vector<int32_t> Selected;
  std::vector<int32_t> Placed;  // the page number of each page of the new tree
  FExtractedPages = 0;
  if (FPagesDict && FPagesRef) {
    FPagesDict->PurgeKey("Count");
    FPagesDict->Add("Count", FLocalStructure->NewNumeric(N));
    ReplaceObject(FPagesRef->ObjNum, FPagesDict);
    if (Cached(this)(FPagesDict).ArrayFor("Kids")) {
      TPDFStructure Scratch;
      // The new array may live in Scratch because only its text is taken over, when it is decoded
      // into FLocalStructure below.
      TPDFArray* NewKids = Scratch.NewArray();
      std::vector<TPDFIndRef*> Refs;
      std::unordered_set<int32_t> Used;
      TPDFIndRef* PrevRef = nullptr;
      for (int32_t I = 0; I < N; ++I) {
        Progress(N > 0 ? I * 33 / N : 0);
        const int32_t Pg = PageList[static_cast<size_t>(I)];
        // A page that follows the one before it in the list is looked for beside it; any other is
        // searched from the root. For 4, 5, 9 only page 5 takes the short way.
        TPDFIndRef* R = (I > 0 && PrevRef && Pg == PageList[static_cast<size_t>(I - 1)] + 1)
                            ? GetNextPageRef(Pg, PrevRef)
                            : LocatePageRef(Pg);
        if (!R) continue;  // a number that names no page is left out
        PrevRef = R;
        Placed.push_back(Pg);
        if (!Used.insert(R->ObjNum).second) {
          // A page may stand only once in a page tree: a page listed again
          // becomes a copy of its own under a new number.
          auto* Page = AsDictionary(GetObject(R->ObjNum, nullptr));
          auto* Copy = Page ? AsDictionary(FLocalStructure->Decode(Page->Output())) : nullptr;
          if (!Copy) continue;
          Copy->PurgeKey("Parent");
          Copy->Add("Parent", FLocalStructure->NewIndirectRef(FPagesRef->ObjNum, FPagesRef->GenNum));
          TPDFIndRef* CopyRef = AddNewObject(Copy);
          // Pairs the number of the copy with that of the page it was made from, in that order.
          ExtractCopies.emplace_back(CopyRef->ObjNum, R->ObjNum);
          NewKids->Add(Scratch.NewIndirectRef(CopyRef->ObjNum, 0));
          Selected.push_back(CopyRef->ObjNum);
          continue;
        }
        Refs.push_back(R);
        NewKids->Add(Scratch.NewIndirectRef(R->ObjNum, R->GenNum));
        Selected.push_back(R->ObjNum);
      }
      // CollectObjects looks pages up by binary search, so the list must be sorted.
      std::sort(Selected.begin(), Selected.end());
      Progress(33);
      std::unordered_set<int32_t> Done;
      // /Parent is rewritten in a second pass because GetNextPageRef reads the old parent of a
      // page to find its neighbour. Changing it while pages are still being located would lead the
      // search away from the node that holds them.
      for (size_t I = 0; I < Refs.size(); ++I) {
        Progress(33 + static_cast<int32_t>(I * 33 / std::max<size_t>(1, Refs.size())));
        if (!Done.insert(Refs[I]->ObjNum).second) continue;
        auto* Page = AsDictionary(GetObject(Refs[I]->ObjNum, nullptr));
        if (!Page) continue;
        Page->PurgeKey("Parent");
        Page->Add("Parent", FLocalStructure->NewIndirectRef(FPagesRef->ObjNum, FPagesRef->GenNum));
        ReplaceObject(Refs[I]->ObjNum, Page);
      }
      // Copies count as pages of their own: the list 3, 3, 5 gives three.
      FExtractedPages = NewKids->Count();
      FPagesDict->PurgeKey("Kids");
      FPagesDict->Add("Kids", FLocalStructure->Decode(NewKids->Output()));
      // The cached kids and weights still describe the old tree.
      ForgetPageCaches();
    }
  }
  KeepFieldsOfPages(Selected);
  KeepLabelsOfPages(Placed);
  if (FRootRef) CollectObjects(FRootRef->ObjNum, Selected, AVisit);
  Progress(88);
  if (FInfoRef) CollectObjects(FInfoRef->ObjNum, Selected, AVisit);
  Progress(100);
}

void TSmartPDFDocument::KeepLabelsOfPages(const std::vector<int32_t>& APlaced) {
  if (!FRootDict || !FRootRef || APlaced.empty()) return;
  // The old labels are read into Scratch and Ranges points at them, so it has to last for the
  // whole method.
  TPDFStructure Scratch;
  const TDocReads Read = Through(this, &Scratch);
  auto* Tree = Read(FRootDict).DictFor("PageLabels");
  if (!Tree) return;
  // The number tree's leaves in key order: (first page index, label dict).
  std::vector<std::pair<int64_t, TPDFDictionary*>> Ranges;
  // Keeps a kid reached by two ways, or by a loop, from being read again; the depth limit applies
  // besides.
  std::unordered_set<int32_t> Seen;
  std::vector<std::pair<TPDFDictionary*, int32_t>> Work{{Tree, 0}};
  while (!Work.empty()) {
    auto [Node, Depth] = Work.back();
    Work.pop_back();
    if (auto* Nums = Read(Node).ArrayFor("Nums")) {
      // Keys and labels stand in pairs, so a key left over at the end without a label is ignored.
      for (int32_t I = 0; I + 1 < Nums->Count(); I += 2) {
        auto* Key = AsNumeric(Follow(Nums->GetItem(I), &Scratch));
        auto* Label = AsDictionary(Follow(Nums->GetItem(I + 1), &Scratch));
        if (Key && Label) Ranges.emplace_back(static_cast<int64_t>(Key->FValue), Label);
      }
    }
    auto* Kids = Depth + 1 < kMaxTreeDepth ? Read(Node).ArrayFor("Kids") : nullptr;
    for (int32_t I = 0; Kids && I < Kids->Count(); ++I) {
      auto* R = AsIndRef(Kids->GetItem(I));
      auto* Kid = R && Seen.insert(R->ObjNum).second ? AsDictionary(GetObject(R->ObjNum, &Scratch)) : nullptr;
      if (Kid) Work.emplace_back(Kid, Depth + 1);
    }
  }
  // The stack does not visit the leaves in key order, and the binary search below needs them
  // sorted.
  std::stable_sort(Ranges.begin(), Ranges.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  // Each kept page is labelled as it was: a new range starts wherever the
  // pages stop running on in one range of the old labels.
  TPDFStructure& S = *FLocalStructure;
  TPDFArray* Nums = S.NewArray();
  int64_t PrevRange = -1;
  int32_t PrevPage = 0;
  for (size_t I = 0; I < APlaced.size(); ++I) {
    const int64_t Index = int64_t(APlaced[I]) - 1;
    // Finds the first range that begins after the page; the one before it holds the page. With
    // ranges at 0 and 4, index 5 gives range 1. A page ahead of the first range gives -1 and gets
    // an empty label.
    auto It = std::upper_bound(Ranges.begin(), Ranges.end(), Index,
                               [](int64_t V, const auto& E) { return V < E.first; });
    const int64_t Range = It == Ranges.begin() ? -1 : (It - Ranges.begin()) - 1;
    // With old ranges at 0 and 4, pages 2, 3 and 6 give two entries: key 0 starting at 2, which
    // page 3 runs on from, and key 2 for page 6, which starts at 2 again.
    if (I > 0 && Range == PrevRange && APlaced[I] == PrevPage + 1) {
      PrevPage = APlaced[I];
      continue;
    }
    PrevRange = Range;
    PrevPage = APlaced[I];
    TPDFDictionary* Label = S.NewDictionary();
    if (Range >= 0) {
      const auto& [First, Old] = Ranges[static_cast<size_t>(Range)];
      Label = AsDictionary(S.Decode(Old->Output()));
      // Nothing has been changed yet at this point, so the old label tree stays in place.
      if (!Label) return;
      // References in the label are replaced by what they name, so /St can be read as a number
      // below. An entry whose target is missing or is a stream is dropped.
      for (const char* Key : {"S", "P", "St"})
        if (auto* V = Label->RefFor(Key)) {
          TPDFObject* Target = GetObject(V->ObjNum, &Scratch);
          Label->PurgeKey(Key);
          if (Target && !AsStream(Target)) Label->Add(Key, S.Decode(Target->Output()));
        }
      auto* St = AsNumeric(Label->EntryFor("St"));
      // The number the page had before: the range's start plus the distance from its first page.
      // For index 5 in a range from 4 that starts at 1 this gives 2. A start of 1 is the default
      // in PDF and is not written.
      const int64_t Start = (St ? static_cast<int64_t>(St->FValue) : 1) + (Index - First);
      Label->PurgeKey("St");
      if (Start != 1) Label->Add("St", S.NewNumeric(static_cast<double>(Start)));
    }
    Nums->Add(S.NewNumeric(static_cast<double>(I)));
    Nums->Add(Label);
  }
  TPDFDictionary* NewTree = S.NewDictionary();
  NewTree->Add("Nums", Nums);
  FRootDict->PurgeKey("PageLabels");
  FRootDict->Add("PageLabels", NewTree);
  ReplaceObject(FRootRef->ObjNum, FRootDict);
}

void TSmartPDFDocument::KeepFieldsOfPages(const std::vector<int32_t>& SelectedPages) {
  if (!FAcroFormDict || !FAcroFormRef) return;
  TPDFStructure Scratch;
  auto* Fields = Through(this, &Scratch)(FAcroFormDict).ArrayFor("Fields");
  if (!Fields) return;
  // The annotations of the kept pages.
  std::unordered_set<int32_t> OnPages;
  // Each page gets its own scratch structure, so the memory used does not grow with the number of
  // pages.
  for (int32_t Num : SelectedPages) {
    TPDFStructure PageScratch;
    auto* Page = AsDictionary(GetObject(Num, &PageScratch));
    auto* Annots = Through(this, &PageScratch)(Page).ArrayFor("Annots");
    if (!Annots) continue;
    for (int32_t I = 0; I < Annots->Count(); ++I)
      if (auto* R = AsIndRef(Annots->GetItem(I))) OnPages.insert(R->ObjNum);
  }
  // A field is kept when it, or a field or widget under it, is one of them,
  // or when it has no widget at all (a field that only holds a value); the
  // nodes of the kept fields are gathered for the calculation order.
  std::unordered_set<int32_t> KeptNodes;
  // Walks the field and everything under its /Kids with an explicit stack. Seen ends loops and at
  // the same time gathers the nodes that go into KeptNodes if the field stays.
  auto Kept = [&](int32_t AField) {
    std::unordered_set<int32_t> Seen{AField};
    std::vector<std::pair<int32_t, int32_t>> Work{{AField, 0}};
    bool OnPage = false, HasWidget = false;
    while (!Work.empty()) {
      const auto [Num, Depth] = Work.back();
      Work.pop_back();
      // The starting field is tested too, since a field and its only widget may be one and the
      // same object.
      OnPage = OnPage || OnPages.count(Num) > 0;
      TPDFStructure NodeScratch;
      auto* Node = AsDictionary(GetObject(Num, &NodeScratch));
      if (auto* Sub = Node ? AsName(Node->EntryFor("Subtype")) : nullptr)
        HasWidget = HasWidget || Sub->FValue == "Widget";
      auto* Kids = Through(this, &NodeScratch)(Node).ArrayFor("Kids");
      if (!Kids || Depth + 1 >= kMaxTreeDepth) continue;
      for (int32_t I = 0; I < Kids->Count(); ++I)
        if (auto* R = AsIndRef(Kids->GetItem(I)))
          if (Seen.insert(R->ObjNum).second) Work.emplace_back(R->ObjNum, Depth + 1);
    }
    const bool Keep = OnPage || !HasWidget;
    if (Keep) KeptNodes.insert(Seen.begin(), Seen.end());
    return Keep;
  };
  TPDFStructure& S = *FLocalStructure;
  TPDFArray* NewFields = S.NewArray();
  bool Dropped = false;
  for (int32_t I = 0; I < Fields->Count(); ++I) {
    TPDFObject* Item = Fields->GetItem(I);
    auto* R = AsIndRef(Item);
    // A field written directly in the array has no number to look up and is kept.
    if (R && !Kept(R->ObjNum)) {
      Dropped = true;
      continue;
    }
    NewFields->Add(S.Decode(Item->Output()));
  }
  // Nothing was removed, so the form stays untouched and is not registered as changed.
  if (!Dropped) return;
  if (NewFields->Count() == 0 && FRootDict && FRootRef) {
    // No field is left: the form goes, and with it what only the form used
    // (its default resources, often every font of the whole file).
    FRootDict->PurgeKey("AcroForm");
    ReplaceObject(FRootRef->ObjNum, FRootDict);
    return;
  }
  // A copy is changed, so the dictionary that AcroForm loads its fields from keeps its full list.
  auto* Form = AsDictionary(S.Decode(FAcroFormDict->Output()));
  if (!Form) return;
  Form->PurgeKey("Fields");
  Form->Add("Fields", NewFields);
  if (auto* CO = Through(this, &Scratch)(Form).ArrayFor("CO")) {
    TPDFArray* NewCO = S.NewArray();
    for (int32_t I = 0; I < CO->Count(); ++I) {
      auto* R = AsIndRef(CO->GetItem(I));
      // Fields that went are taken out of the calculation order as well; otherwise their
      // references would bring them back when the objects are collected. The order of the rest
      // stays.
      if (R && KeptNodes.count(R->ObjNum)) NewCO->Add(S.NewIndirectRef(R->ObjNum, R->GenNum));
    }
    Form->PurgeKey("CO");
    Form->Add("CO", NewCO);
  }
  FAcroFormDict = Form;
  ReplaceObject(FAcroFormRef->ObjNum, Form);
}

void TSmartPDFDocument::CollectObjects(int32_t ObjNum, const std::vector<int32_t>& SelectedPages,
                                       const TSmartPDFExtractVisitor& AVisit) {
  // Depth first with an explicit stack of object numbers; each object is
  // parsed into a scratch structure that dies once its references are read.
  std::unordered_set<int32_t> Listed(ExtractList.Data().begin(), ExtractList.Data().end());
  std::vector<int32_t> Stack{ObjNum};
  std::vector<int32_t> Refs;
  while (!Stack.empty()) {
    const int32_t Num = Stack.back();
    Stack.pop_back();
    // A number is marked when it is taken from the stack, before its object is read, so objects
    // that refer to each other are each handled once.
    if (Num < 1 || !Listed.insert(Num).second) continue;
    ExtractList.Add(Num);
    TPDFStructure Scratch;
    TPDFObject* Obj = GetObject(Num, &Scratch);
    // An override belongs to the document, so it is copied into Scratch first: the visitor may
    // change what it is given without altering the registered object.
    if (Obj && Obj->FOwner != &Scratch) {
      auto* St = AsStream(Obj);
      Obj = St ? Scratch.NewStreamWithDict(St->FStream, AsDictionary(Scratch.Decode(St->Dictionary()->Output())))
               : Scratch.Decode(Obj->Output());
    }
    // The visitor is also called, with null, for a number whose object cannot be read; that number
    // is in ExtractList by then.
    if (AVisit) AVisit(Num, Obj);
    if (!Obj) continue;
    TPDFDictionary* D = AsDictionary(Obj);
    if (!D)
      if (auto* St = AsStream(Obj)) D = St->Dictionary();
    // A page that was not chosen, reached for instance through a link, is listed and visited, but
    // its references are not followed, so its contents and resources are not pulled in by it.
    if (IsTypeName(D, "Page") && !std::binary_search(SelectedPages.begin(), SelectedPages.end(), Num)) continue;
    // The references the object holds now, in the order they stand in its
    // text: one the visitor took out (a length written in place) is not
    // followed.
    Refs.clear();
    RefsInTextOrder(Obj, Refs);
    // Pushed in reverse, so the first reference is taken next: for references 5 and 8, object 5
    // and what it leads to come before 8.
    for (auto It = Refs.rbegin(); It != Refs.rend(); ++It)
      if (!Listed.count(*It)) Stack.push_back(*It);
  }
}

int32_t TSmartPDFDocument::GetExtractObjectNumber(int32_t ExtractIndex) const {
  // ExtractIndex counts from 1, and 0 stands for no object.
  if (ExtractIndex < 1 || ExtractIndex > ExtractList.Count()) return 0;
  return ExtractList[ExtractIndex - 1];
}

// ---------------------------------------------------------------------------
// Information and output

WideString TSmartPDFDocument::GetInformation(const ByteString& Key) {
  if (!FInfoDict) return WideString();
  TPDFObject* V = FInfoDict->EntryFor(Key);
  int32_t HolderNum = FInfoRef ? FInfoRef->ObjNum : 0;
  int32_t HolderGen = FInfoRef ? FInfoRef->GenNum : 0;
  if (auto* R = AsIndRef(V)) {
    // The key depends on the object in which the string is stored: the information dictionary for
    // a value written in place, the object referred to otherwise.
    HolderNum = R->ObjNum;
    HolderGen = R->GenNum;
    V = GetObject(R->ObjNum, nullptr);
  }
  if (!V) return WideString();
  const bool Crypted = FSmartInfo && FSmartInfo->Crypt && FSmartInfo->Crypt->Encrypted() == spEncrypted &&
                       FReader && !FReader->IsCompact(HolderNum);
  // Read on a copy so that the object stays as stored.
  TPDFStructure Scratch;
  TPDFObject* Copy = V;
  if (Crypted) {
    if (auto* St = AsStream(V)) {
      Copy = Scratch.NewStreamWithDict(St->FStream, AsDictionary(Scratch.Decode(St->Dictionary()->Output())));
    } else {
      Copy = Scratch.Decode(V->Output());
    }
    FSmartInfo->Crypt->DecryptObject(FSmartInfo->Crypt->ObjectKey(HolderNum, HolderGen), Copy);
  }
  if (auto* S = AsString(Copy)) return S->AsTextString();
  if (auto* St = AsStream(Copy)) return St->GetDecodedTextStream();
  return WideString();
}

void TSmartPDFDocument::SetInformation(const ByteString& Key, const WideString& NewValue) {
  // Without an information dictionary there is nowhere to put the entry.
  if (!FInfoDict || !FInfoRef) return;
  // GetInformation decrypts by the number and generation of the information dictionary, so the new
  // text must be encrypted with the same pair. It has to happen before the string is added,
  // because WriteNewObjects writes objects as they stand.
  TPDFString* S = FLocalStructure->NewTextString(NewValue);
  if (FSmartInfo && FSmartInfo->Crypt && FSmartInfo->Crypt->Encrypted() == spEncrypted && FReader &&
      !FReader->IsCompact(FInfoRef->ObjNum))
    FSmartInfo->Crypt->EncryptObject(FSmartInfo->Crypt->ObjectKey(FInfoRef->ObjNum, FInfoRef->GenNum), S);
  FInfoDict->PurgeKey(Key);
  FInfoDict->Add(Key, S);
  ReplaceObject(FInfoRef->ObjNum, FInfoDict);
}

TPDFDictionary* TSmartPDFDocument::WriteNewObjects(TSmartPDFWriter* Writer) {
  // The highest number in the file or among the registered objects. /Size is one more, because
  // numbering starts at 0: 57 gives 58. With a null Writer only the trailer is prepared.
  int32_t Highest = FReader ? FReader->ObjectCount() : 0;
  for (int32_t I = 0; I < FNewObjNums.Count(); ++I) Highest = std::max(Highest, FNewObjNums[I]);
  if (Writer)
    for (int32_t I = 0; I < FNewObjNums.Count(); ++I) {
      // A changed object of the file keeps the generation its references
      // name; new numbers (and ones the file has free or in an object
      // stream) get 0.
      const int32_t Num = FNewObjNums[I];
      const bool InUse = FReader && Num >= 1 && static_cast<size_t>(Num) < FReader->XRefEntries.size() &&
                         FReader->XRefEntries[static_cast<size_t>(Num)].T == 'n';
      const int32_t Gen = InUse ? FReader->GetGenNum(Num) : 0;
      Writer->AddObject(Num, Gen, FNewObjects[static_cast<size_t>(I)]->Output());
    }
  TPDFDictionary* Trailer = FReader ? FReader->TrailerDict() : nullptr;
  if (!Trailer) return nullptr;
  // The new entries are made in the reader's structure because the reader's own trailer is changed
  // and returned; the caller does not get a copy.
  TPDFStructure& S = *FReader->ReaderStructure();
  Trailer->PurgeKey("Size");
  Trailer->Add("Size", S.NewNumeric(static_cast<double>(Highest) + 1));
  Trailer->PurgeKey("Prev");
  // Points back to the file's own last cross-reference section, so the objects written here can be
  // appended as an update and the older ones are still found through it.
  Trailer->Add("Prev", S.NewNumeric(static_cast<double>(FReader->LastXRefPos())));
  return Trailer;
}

bool TSmartPDFDocument::EmbedFileStreams(const WideString& RootPath) {
  bool Result = false;
  TPDFStructure Scratch;
  const TDocReads Read = Through(this, &Scratch);
  // Taken once before the loop. Replacing a stream keeps its number, so the range does not grow.
  const int32_t N = ObjectCount();
  for (int32_t Num = 1; Num <= N; ++Num) {
    auto* St = AsStream(GetObject(Num, &Scratch));
    if (!St) continue;
    TPDFObject* F = Read(St->Dictionary()).ValueFor("F");
    if (!F) continue;
    // Set as soon as a stream with /F is met, so the result tells that there were external
    // streams, not that each was embedded.
    Result = true;
    ByteString Name;
    if (auto* FS = AsString(F)) Name = FS->AsString();
    // Done before the check below, so a name with backslashes is split into the same parts as one
    // with slashes.
    std::replace(Name.begin(), Name.end(), '\\', '/');
    // The name comes from the file: it may only name a file below RootPath.
    bool Escapes = Name.empty() || Name.front() == '/';
    // Compares whole parts of the path: "img/../a" is split into "img", ".." and "a" and refused,
    // while a part such as "a..b" is accepted.
    for (size_t P = 0; !Escapes && P < Name.size();) {
      const size_t E = Name.find('/', P);
      const ByteString Part = Name.substr(P, E == ByteString::npos ? ByteString::npos : E - P);
      if (Part == "..") Escapes = true;
      if (E == ByteString::npos) break;
      P = E + 1;
    }
    if (Escapes) continue;
    WideString Path = RootPath;
    if (Path.empty() || Path.back() != u'/') Path += u'/';
    Path += UTF8ToWide(Name);
    ByteString Data;
    {
      auto In = OpenWideFileStream(Path, fmOpenRead | fmShareDenyWrite);
      const int64_t Size = In->GetSize();
      // An empty file leaves the stream as it was, with its /F entry.
      if (Size <= 0) continue;
      Data = In->ReadString(Size);
    }
    auto* Dict = AsDictionary(FLocalStructure->Decode(St->Dictionary()->Output()));
    if (!Dict) continue;
    Dict->PurgeKey("F");
    if (TPDFObject* FF = Dict->EntryFor("FFilter")) {
      if (auto* R = AsIndRef(FF)) FF = FLocalStructure->Decode(Follow(R, &Scratch) ? Follow(R, &Scratch)->Output() : "null");
      Dict->Add("Filter", FF);
      Dict->DeleteEntryByKeyName("FFilter");
    }
    // /Length is rewritten only where the dictionary had one, whether direct or by reference; it
    // then becomes the direct size of the data just read.
    if (Read(Dict).NumericFor("Length")) {
      Dict->PurgeKey("Length");
      Dict->Add("Length", FLocalStructure->NewNumeric(static_cast<double>(Data.size())));
    }
    // Dictionary and stream both belong to FLocalStructure, so the registered object outlives
    // Scratch, which holds the stream it was made from.
    ReplaceObject(Num, FLocalStructure->NewStreamWithDict(Data, Dict));
  }
  return Result;
}

}  // namespace zembra
