// TSmartPDFPageEdit: page-level changes of a direct-access document.
#include "pdf/document/SmartPDFPageEdit.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "pdf/content/PDFTiffMaker.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraDigests.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFPageWalk.h"
#include "pdf/document/SmartPDFDocument.h"

namespace zembra {

namespace {

// Changes pages of a direct-access document: adding, hiding and moving them in the page tree,
// setting boxes and rotation, and turning a page into a form XObject that can be drawn on another.
// Editing methods fetch objects through FDoc and register whichever object holds the change, while
// the content, resource and image readers go to the file's reader. A typical path is CapturePage,
// which stores the page as an XObject and hides it, then DrawCapturedPage, which appends a content
// stream and names the XObject in the target's resources. New streams are encrypted last, after
// their data is final.
ByteString Num(double V) { return FloatToDecimalStr(5, V); }

// Writes the high half of each byte before the low half, so 0x3F becomes "3F" and the result is
// twice as long as the input.
ByteString HexUpper(const uint8_t* P, size_t N) {
  static const char kHex[] = "0123456789ABCDEF";
  ByteString Out;
  for (size_t I = 0; I < N; ++I) {
    Out += kHex[P[I] >> 4];
    Out += kHex[P[I] & 15];
  }
  return Out;
}

}  // namespace

// An unknown index gives an empty name, which the box methods test for before they touch the page.
ByteString TSmartPDFPageEdit::BoxName(int32_t BoxIndex) {
  switch (BoxIndex) {
    case 1: return "MediaBox";
    case 2: return "CropBox";
    case 3: return "BleedBox";
    case 4: return "TrimBox";
    case 5: return "ArtBox";
    default: return ByteString();
  }
}

bool TSmartPDFPageEdit::Crypted() const {
  TSmartPDFInfo* I = FDoc.SmartInfo();
  return I && I->Crypt && I->Crypt->Encrypted() == spEncrypted;
}

// Generation 0 matches the references made for new objects in this class. Call it once, when the
// object is complete: a second call would encrypt the encrypted bytes again, and data set later
// would stay plain.
void TSmartPDFPageEdit::EncryptNew(TPDFObject* Obj, int32_t ObjNum) {
  if (!Obj || !Crypted()) return;
  TSmartPDFCrypt* C = FDoc.SmartInfo()->Crypt.get();
  C->EncryptObject(C->ObjectKey(ObjNum, 0), Obj);
}

// Resolves one reference and passes a direct object through.
TPDFObject* TSmartPDFPageEdit::Follow(TPDFObject* O) {
  if (auto* R = AsIndRef(O)) return FDoc.GetObject(R->ObjNum, nullptr);
  return O;
}

// Resets the document's last page lookup. It has to follow changes to the page tree, because the
// remembered page may have moved or gone.
void TSmartPDFPageEdit::ForgetPages() {
  FDoc.LastPage = -1;
  FDoc.LastPageRef = nullptr;
}

// ===========================================================================
// Blank pages, hiding and moving

void TSmartPDFPageEdit::NewPages(int32_t PageCount) {
  if (PageCount <= 0) return;
  TPDFArray* Kids = FDoc.PageKids();
  TPDFDictionary* Root = FDoc.PagesDict();
  TPDFIndRef* RootRef = FDoc.PagesRef();
  if (!Kids || !Root || !RootRef) return;
  // Read before the loop, so that the pages added below cannot be counted twice.
  const int32_t Before = FDoc.PageCount();
  TPDFStructure* L = FDoc.LocalStructure();
  for (int32_t I = 0; I < PageCount; ++I) {
    TPDFDictionary* P = L->NewDictionary();
    P->Add("Type", L->NewName("Page"));
    P->Add("Parent", L->NewIndirectRef(RootRef->ObjNum, RootRef->GenNum));
    // In points at 72 to the inch this is 8.5 by 11 inches.
    P->Add("MediaBox", L->NewIntArray({0, 0, 612, 792}));
    P->Add("Resources", L->NewDictionary());
    TPDFIndRef* R = FDoc.AddNewObject(P);
    Kids->Add(Kids->FOwner->NewIndirectRef(R->ObjNum, 0));
  }
  Root->PurgeKey("Count");
  // The new pages hang directly below the root, so its Count is the one to change: 3 pages plus 2
  // new ones gives 5. Adding in double avoids an integer overflow.
  Root->Add("Count", Root->FOwner->NewNumeric(static_cast<double>(Before) + PageCount));
  FDoc.ReplaceObject(RootRef->ObjNum, Root);
  ForgetPages();
}

TPDFIndRef* TSmartPDFPageEdit::NewPage() {
  TPDFArray* Kids = FDoc.PageKids();
  if (!Kids) return nullptr;
  // NewPages adds one object per page, so the page's number can be told in advance: with 40
  // objects it will be 41. If the count has not reached that number afterwards, NewPages gave up
  // and there is no page to return.
  const int32_t Next = FDoc.ObjectCount() + 1;
  NewPages(1);
  if (FDoc.ObjectCount() < Next) return nullptr;
  return FDoc.LocalStructure()->NewIndirectRef(Next, 0);
}

// Adds Change to the Count of the given node and of its ancestors, because each Count covers the
// pages of the whole subtree. With Change -1, a node holding 3 pages under a root holding 10 ends
// at 2 and 9. The walk ends at a node without Parent, at an object that is not a dictionary, or
// when Path.Step refuses a node.
void TSmartPDFPageEdit::AdjustPageCount(TPDFIndRef* PageNodeRef, int32_t Change) {
  TPageTreePath<int32_t> Path;
  int32_t NodeNum = PageNodeRef ? PageNodeRef->ObjNum : 0;
  for (; NodeNum > 0 && Path.Step(NodeNum);) {
    auto* D = AsDictionary(FDoc.GetObject(NodeNum, nullptr));
    if (!D) break;
    FDoc.ReplaceObject(NodeNum, D);
    TPDFObject* C = D->EntryFor("Count");
    if (auto* CR = AsIndRef(C)) {
      // A count held in an object of its own is changed there.
      if (auto* N = AsNumeric(FDoc.GetObject(CR->ObjNum, nullptr))) {
        // The number is changed in place and registered under its own object number; the node
        // keeps pointing to it.
        N->SetTo(N->AsDouble() + Change);
        FDoc.ReplaceObject(CR->ObjNum, N);
      }
    } else if (auto* N = AsNumeric(C)) {
      N->SetTo(N->AsDouble() + Change);
    }
    auto* P = D->RefFor("Parent");
    NodeNum = P ? P->ObjNum : 0;
  }
  FDoc.PageKids();  // drops the document's page caches
  ForgetPages();
}

// Takes the page out of its parent's Kids and lowers the counts above it. The page object itself
// stays, with its Parent entry, which is what lets MovePage put it back elsewhere and lets
// CapturePage return content taken from it.
void TSmartPDFPageEdit::HidePage(TPDFIndRef* PageRef) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  if (!Page) return;
  auto* ParentRef = Page->RefFor("Parent");
  TPDFDictionary* Parent = FDoc.RefToDictionary(ParentRef);
  if (!Parent) return;
  // The numbers are copied out of the reference, which belongs to the page dictionary, before
  // anything is edited.
  const int32_t ParentNum = ParentRef->ObjNum;
  const int32_t ParentGen = ParentRef->GenNum;
  TPDFObject* KV = Parent->EntryFor("Kids");
  auto* Kids = AsArray(Follow(KV));
  if (Kids) {
    // A temporary reference with the page's numbers serves as the search key, so the caller's
    // reference need not be the one stored in Kids.
    TPDFIndRef Probe(nullptr, PageRef->ObjNum, PageRef->GenNum);
    const int32_t I = Kids->ItemIndexMatch(&Probe);
    if (I >= 0) Kids->Delete(I);
    if (auto* KR = AsIndRef(KV))
      FDoc.ReplaceObject(KR->ObjNum, Kids);
    else
      FDoc.ReplaceObject(ParentNum, Parent);
  }
  TPDFIndRef Node(nullptr, ParentNum, ParentGen);
  AdjustPageCount(&Node, -1);
}

// Returns 0 before anything is changed when the target or the page reference is missing, or when
// the target has no usable parent or Kids. Otherwise the page leaves its old place first and is
// then inserted beside the target.
int32_t TSmartPDFPageEdit::MovePage(TPDFIndRef* PageRef, TPDFIndRef* TargetPageRef, bool Before) {
  TPDFDictionary* Target = FDoc.RefToDictionary(TargetPageRef);
  if (!Target || !PageRef) return 0;
  auto* TParentRef = Target->RefFor("Parent");
  TPDFDictionary* TParent = FDoc.RefToDictionary(TParentRef);
  if (!TParent) return 0;
  const int32_t TPNum = TParentRef->ObjNum;
  const int32_t TPGen = TParentRef->GenNum;
  TPDFObject* KV = TParent->EntryFor("Kids");
  auto* Kids = AsArray(Follow(KV));
  if (!Kids) return 0;
  // Kids may be a separate object or part of the parent, and the one that holds it must be
  // registered. This is needed again after the insertion, hence the helper.
  auto RegisterKids = [&] {
    if (auto* KR = AsIndRef(KV))
      FDoc.ReplaceObject(KR->ObjNum, Kids);
    else
      FDoc.ReplaceObject(TPNum, TParent);
  };
  RegisterKids();
  HidePage(PageRef);
  TPDFIndRef Probe(nullptr, TargetPageRef->ObjNum, TargetPageRef->GenNum);
  // The target is located after HidePage, because removing a page from the same array shifts the
  // items behind it. With Kids A, B, C, moving A behind C leaves B, C; C is now at 1, so A goes in
  // at 2.
  const int32_t I = Kids->ItemIndexMatch(&Probe);
  if (I >= 0) {
    Kids->Insert(Before ? I : I + 1, Kids->FOwner->NewIndirectRef(PageRef->ObjNum, PageRef->GenNum));
    RegisterKids();
    TPDFIndRef Node(nullptr, TPNum, TPGen);
    // HidePage has already taken one off the old chain. Ancestors common to both places get -1 and
    // +1 and keep their count.
    AdjustPageCount(&Node, +1);
  }
  if (TPDFDictionary* Page = FDoc.RefToDictionary(PageRef)) {
    // Inherited entries and count changes are found by climbing Parent, so it must name the new
    // node.
    Page->PurgeKey("Parent");
    Page->Add("Parent", Page->FOwner->NewIndirectRef(TPNum, TPGen));
    FDoc.ReplaceObject(PageRef->ObjNum, Page);
  }
  ForgetPages();
  return 1;
}

// ===========================================================================
// Boxes and rotation

TPDFArray* TSmartPDFPageEdit::BoxArray(TPDFDictionary* Page, int32_t PageNum, const ByteString& Key,
                                       int32_t& RegisterNum, TPDFObject*& RegisterObj) {
  RegisterNum = PageNum;
  RegisterObj = Page;
  TPDFObject* V = Page->EntryFor(Key);
  if (!V) {
    TPDFArray* A = Page->FOwner->NewArray();
    Page->Add(Key, A);
    return A;
  }
  if (auto* R = AsIndRef(V)) {
    auto* A = AsArray(FDoc.GetObject(R->ObjNum, nullptr));
    if (A) {
      RegisterNum = R->ObjNum;
      RegisterObj = A;
      return A;
    }
  } else if (auto* A = AsArray(V)) {
    return A;
  }
  // Anything else is replaced by a new array.
  TPDFArray* A = Page->FOwner->NewArray();
  Page->PurgeKey(Key);
  Page->Add(Key, A);
  return A;
}

void TSmartPDFPageEdit::SetBox(TPDFIndRef* PageRef, const ByteString& Key, double A, double B, double C,
                               double D) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  if (!Page) return;
  int32_t RegNum = 0;
  TPDFObject* RegObj = nullptr;
  TPDFArray* Arr = BoxArray(Page, PageRef->ObjNum, Key, RegNum, RegObj);
  const double V[4] = {A, B, C, D};
  // Four existing numbers are overwritten in place; the check also makes the cast below valid. An
  // array of another shape, including the empty one BoxArray may have made, is rebuilt.
  if (Arr->Count() == 4 && Arr->AllItemsNumeric()) {
    for (int32_t I = 0; I < 4; ++I) static_cast<TPDFNumeric*>(Arr->GetItem(I))->SetTo(V[I]);
  } else {
    Arr->Clear();
    for (double X : V) Arr->Add(Arr->FOwner->NewNumeric(X));
  }
  FDoc.ReplaceObject(RegNum, RegObj);
}

void TSmartPDFPageEdit::SetPageSize(TPDFIndRef* PageRef, double PntWidth, double PntHeight) {
  // CropBox is set along with MediaBox, as an older crop area would otherwise go on limiting what
  // is shown.
  SetBox(PageRef, "MediaBox", 0, 0, PntWidth, PntHeight);
  SetBox(PageRef, "CropBox", 0, 0, PntWidth, PntHeight);
}

void TSmartPDFPageEdit::SetPageBox(TPDFIndRef* PageRef, int32_t BoxIndex, double X1, double Y1, double X2,
                                   double Y2) {
  const ByteString Key = BoxName(BoxIndex);
  if (!Key.empty()) SetBox(PageRef, Key, X1, Y1, X2, Y2);
}

bool TSmartPDFPageEdit::HasPageBox(TPDFIndRef* PageRef, int32_t BoxIndex) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  const ByteString Key = BoxName(BoxIndex);
  // Tests the page's own entry, without the inheritance and fallback GetPageBox applies.
  // GetPageBox can therefore give a value where this is false.
  return Page && !Key.empty() && Page->Has(Key);
}

// Reads one coordinate of a box, including boxes inherited from the page tree. A result of 0 may
// be a real coordinate or mean that the page, box index, dimension or rectangle was not usable.
double TSmartPDFPageEdit::GetPageBox(TPDFIndRef* PageRef, int32_t BoxIndex, int32_t Dimension) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  ByteString Key = BoxName(BoxIndex);
  if (!Page || Key.empty() || Dimension < pdLeft || Dimension > pdBottom) return 0;
  TPDFArray* Box = nullptr;
  // A missing box falls back as the PDF format defines: bleed, trim and art boxes to CropBox, and
  // CropBox to MediaBox. Asking for an absent TrimBox on a page without CropBox takes the full
  // three steps.
  for (int32_t Step = 0; Step < 3 && !Box; ++Step) {
    Box = AsArray(Follow(FDoc.ReadInheritedValue(Page, Key)));
    if (Box) break;
    if (Key == "MediaBox") break;
    Key = Key == "CropBox" ? "MediaBox" : "CropBox";
  }
  TPDFRectangle R(Box);
  return R.IsRectangle() ? R.GetDimension(static_cast<TPDFDimension>(Dimension)) : 0;
}

// The angle is stored as given, without rounding or range check, and PDF expects a multiple of 90.
// It replaces the old rotation and is not added to it.
bool TSmartPDFPageEdit::SetPageRotation(TPDFIndRef* PageRef, int32_t Angle, int32_t /*Options*/) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  if (!Page) return true;
  if (auto* R = Page->RefFor("Rotate")) {
    // A rotation kept in its own object is changed there. A reference that leads to something
    // other than a number is replaced below by a direct value.
    if (auto* N = AsNumeric(FDoc.GetObject(R->ObjNum, nullptr))) {
      N->SetTo(Angle);
      FDoc.ReplaceObject(R->ObjNum, N);
      return true;
    }
  }
  Page->PurgeKey("Rotate");
  Page->Add("Rotate", Page->FOwner->NewNumeric(Angle));
  FDoc.ReplaceObject(PageRef->ObjNum, Page);
  return true;
}

int32_t TSmartPDFPageEdit::GetAnnotationCount(TPDFIndRef* PageRef) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  auto* A = Page ? Page->ArrayFor("Annots") : nullptr;
  return A ? A->Count() : 0;
}

// ===========================================================================
// Capturing and drawing pages

void TSmartPDFPageEdit::ClearContents(TPDFIndRef* PageRef) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  if (!Page) return;
  auto Empty = [&](TPDFObject* Item) {
    auto* R = AsIndRef(Item);
    if (!R) return;
    if (auto* S = AsStream(FDoc.GetObject(R->ObjNum, nullptr))) {
      S->SetTo(ByteString(), false);
      FDoc.ReplaceObject(R->ObjNum, S);
    }
  };
  TPDFObject* C = Page->EntryFor("Contents");
  TPDFObject* F = Follow(C);
  if (AsStream(F)) {
    Empty(C);
  } else if (auto* A = AsArray(F)) {
    for (int32_t I = 0; I < A->Count(); ++I) Empty(A->GetItem(I));
  }
}

TPDFIndRef* TSmartPDFPageEdit::CapturePage(TPDFIndRef* PageRef, int32_t Options) {
  FDoc.LastPage = -1;
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  if (!Page) return nullptr;
  TPDFStructure* L = FDoc.LocalStructure();
  // The content is taken first, because ClearContents at the end empties the streams it comes
  // from.
  const ByteString Content = GetPageContents(PageRef, L);
  TPDFStream* XO = L->NewStream(ByteString(), false);
  // The bytes are compressed here and stored as they are, so the Filter entry has to be added by
  // hand below.
  XO->SetStream(FlateCompress(Content));
  TPDFIndRef* Ref = FDoc.AddNewObject(XO);
  TPDFDictionary* XD = XO->Dictionary();
  XD->Add("Type", L->NewName("XObject"));
  XD->Add("Subtype", L->NewName("Form"));
  XD->Add("FormType", L->NewNumeric(1));
  XD->Add("Filter", L->Decode("[ /FlateDecode ]"));
  ByteString Key = Options == 1   ? "CropBox"
                   : Options == 2 ? "BleedBox"
                   : Options == 3 ? "TrimBox"
                   : Options == 4 ? "ArtBox"
                                  : "MediaBox";
  TPDFArray* Box = nullptr;
  // Same fallback order as in GetPageBox. If even MediaBox is missing, the BBox becomes 612 by
  // 792.
  for (int32_t Step = 0; Step < 3; ++Step) {
    Box = AsArray(Follow(FDoc.ReadInheritedValue(Page, Key)));
    if (Box || Key == "MediaBox") break;
    Key = Key == "CropBox" ? "MediaBox" : "CropBox";
  }
  // Writing the box out and parsing it again gives the XObject an array of its own, independent of
  // the page's. The resources are copied likewise; references inside them still point to the
  // shared objects.
  XD->Add("BBox", Box ? L->Decode(Box->Output()) : L->NewIntArray({0, 0, 612, 792}));
  if (auto* Res = AsDictionary(Follow(FDoc.ReadInheritedValue(Page, "Resources"))))
    XD->Add("Resources", L->Decode(Res->Output()));
  // The content was read decrypted: the new stream gets its own key.
  EncryptNew(XO, Ref->ObjNum);
  ClearContents(PageRef);
  HidePage(PageRef);
  return Ref;
}

// Adds an empty stream behind the page's existing content, so what it draws lies on top. The
// caller fills Stream and then encrypts it. Null is returned, and Stream stays null, when the page
// is missing or Contents leads to neither a stream nor an array.
TPDFIndRef* TSmartPDFPageEdit::AppendContentStream(TPDFIndRef* DestPage, TPDFStream*& Stream) {
  Stream = nullptr;
  TPDFDictionary* Page = FDoc.RefToDictionary(DestPage);
  if (!Page) return nullptr;
  TPDFStructure* L = FDoc.LocalStructure();
  TPDFObject* C = Page->EntryFor("Contents");
  auto NewStream = [&]() {
    Stream = L->NewStream(ByteString(), false);
    return FDoc.AddNewObject(Stream);
  };
  if (!C) {
    // A page without content gets a content array holding the new stream
    // (an empty array alone would leave the drawing out).
    TPDFArray* A = Page->FOwner->NewArray();
    Page->Add("Contents", A);
    FDoc.ReplaceObject(DestPage->ObjNum, Page);
    TPDFIndRef* R = NewStream();
    A->Add(A->FOwner->NewIndirectRef(R->ObjNum, 0));
    return R;
  }
  if (auto* A = AsArray(C)) {
    TPDFIndRef* R = NewStream();
    A->Add(A->FOwner->NewIndirectRef(R->ObjNum, 0));
    FDoc.ReplaceObject(DestPage->ObjNum, Page);
    return R;
  }
  if (auto* CR = AsIndRef(C)) {
    TPDFObject* Target = FDoc.GetObject(CR->ObjNum, nullptr);
    // A single content stream is wrapped: a Contents of 12 0 R becomes an array with 12 0 R
    // followed by the new reference. The old stream itself is not touched.
    if (AsStream(Target)) {
      TPDFArray* A = Page->FOwner->NewArray();
      A->Add(Page->FOwner->NewIndirectRef(CR->ObjNum, CR->GenNum));
      Page->PurgeKey("Contents");
      Page->Add("Contents", A);
      FDoc.ReplaceObject(DestPage->ObjNum, Page);
      TPDFIndRef* R = NewStream();
      A->Add(A->FOwner->NewIndirectRef(R->ObjNum, 0));
      return R;
    }
    if (auto* A = AsArray(Target)) {
      const int32_t ArrNum = CR->ObjNum;
      TPDFIndRef* R = NewStream();
      A->Add(A->FOwner->NewIndirectRef(R->ObjNum, 0));
      // The array is an object of its own, perhaps under a number far from the page's, so it is
      // registered and not the page.
      FDoc.ReplaceObject(ArrNum, A);
      return R;
    }
  }
  return nullptr;
}

void TSmartPDFPageEdit::DrawCapturedPage(TPDFIndRef* DestPage, TPDFIndRef* XObjectRef, double PntLeft,
                                         double PntBottom, double PntWidth, double PntHeight) {
  // NaN stands for "no angle". Zero could not, as it is a valid angle and would take the branch
  // with the two matrices.
  DrawRotatedCapturedPage(DestPage, XObjectRef, PntLeft, PntBottom, PntWidth, PntHeight, NAN);
}

void TSmartPDFPageEdit::DrawRotatedCapturedPage(TPDFIndRef* DestPage, TPDFIndRef* XObjectRef, double PntLeft,
                                                double PntBottom, double PntWidth, double PntHeight,
                                                double Angle) {
  if (!XObjectRef) return;
  TPDFStream* S = nullptr;
  TPDFIndRef* R = AppendContentStream(DestPage, S);
  if (!R || !S) return;
  const ByteString Name = UseXObject(XObjectRef, DestPage);
  TPDFRectangle Box(XObjectBBox(XObjectRef));
  // A zero width or height would divide by zero in the scale below. Without a usable box or name
  // the appended stream stays empty and draws nothing.
  if (Box.IsRectangle() && Box.Width() != 0 && Box.Height() != 0 && !Name.empty()) {
    const double Sx = PntWidth / Box.Width();
    const double Sy = PntHeight / Box.Height();
    // Moves the scaled box so that its left edge lands on PntLeft. A box from 10 to 622 drawn 306
    // wide has scale 0.5 and Tx = PntLeft - 5, and 10 * 0.5 + Tx is PntLeft again.
    const double Tx = PntLeft - Sx * Box.Left();
    const double Ty = PntBottom - Sy * Box.Bottom();
    ByteString T;
    if (std::isnan(Angle)) {
      // q and Q confine the matrix to this drawing. The trailing space keeps Q apart from the text
      // of a stream that follows.
      T = "q " + Num(Sx) + " 0 0 " + Num(Sy) + " " + Num(Tx) + " " + Num(Ty) + " cm /" + Name + " Do Q ";
    } else {
      const double A = Angle * M_PI / 180.0;
      const double C = std::cos(A);
      const double Si = std::sin(A);
      // The matrix given last applies to the coordinates first, so the page is scaled and then
      // turned. For a box that starts at 0 0 the turn is counterclockwise around the point
      // PntLeft, PntBottom; 90 degrees gives cosine 0 and sine 1.
      T = "q " + Num(C) + " " + Num(Si) + " " + Num(-Si) + " " + Num(C) + " " + Num(Tx) + " " + Num(Ty) + " cm " +
          Num(Sx) + " 0 0 " + Num(Sy) + " 0 0 cm /" + Name + " Do Q ";
    }
    S->SetTo(T, false);
  }
  EncryptNew(S, R->ObjNum);
}

// Returns the name under which the page's resources know the XObject, adding an entry if there is
// none. HolderNum and Holder follow the path from page to resources to XObject dictionary and end
// on the innermost separate object, which is the one the new entry changes.
ByteString TSmartPDFPageEdit::UseXObject(TPDFIndRef* XObjectRef, TPDFIndRef* PageRef) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  if (!Page || !XObjectRef) return ByteString();
  int32_t HolderNum = PageRef->ObjNum;
  TPDFObject* Holder = Page;
  TPDFObject* RV = Page->EntryFor("Resources");
  TPDFDictionary* Res = nullptr;
  if (!RV) {
    // A page that inherits its resources keeps what it inherits.
    auto* Inh = AsDictionary(Follow(FDoc.ReadInheritedValue(Page, "Resources")));
    // The inherited dictionary is copied, so the new entry does not reach other pages that share
    // it.
    Res = Inh ? AsDictionary(Page->FOwner->Decode(Inh->Output())) : nullptr;
    if (!Res) Res = Page->FOwner->NewDictionary();
    Page->Add("Resources", Res);
  } else if (auto* RR = AsIndRef(RV)) {
    Res = AsDictionary(FDoc.GetObject(RR->ObjNum, nullptr));
    HolderNum = RR->ObjNum;
    Holder = Res;
  } else {
    Res = AsDictionary(RV);
  }
  // Resources of a wrong kind are replaced by a direct dictionary. The holder goes back to the
  // page, since the reference followed above is no longer used.
  if (!Res) {
    Res = Page->FOwner->NewDictionary();
    Page->PurgeKey("Resources");
    Page->Add("Resources", Res);
    HolderNum = PageRef->ObjNum;
    Holder = Page;
  }
  TPDFObject* XV = Res->EntryFor("XObject");
  TPDFDictionary* XO = nullptr;
  if (!XV) {
    XO = Res->FOwner->NewDictionary();
    Res->Add("XObject", XO);
  } else if (auto* XR = AsIndRef(XV)) {
    XO = AsDictionary(FDoc.GetObject(XR->ObjNum, nullptr));
    // The holder moves on only when the reference leads to a dictionary. Otherwise a new one is
    // placed in Res below, and the holder of Res remains the right object to register.
    if (XO) {
      HolderNum = XR->ObjNum;
      Holder = XO;
    }
  } else {
    XO = AsDictionary(XV);
  }
  if (!XO) {
    XO = Res->FOwner->NewDictionary();
    Res->PurgeKey("XObject");
    Res->Add("XObject", XO);
  }
  const ByteString Want = XObjectRef->Output();
  int64_t Max = 0;
  for (int32_t I = 0; I < XO->Count(); ++I) {
    TPDFEntry E = XO->GetEntry(I);
    const ByteString& K = E.Key->FValue;
    // The prefix is 9 characters long and the size limit leaves 1 to 8 digits, which std::stoll
    // can convert without throwing. Longer numbers and other endings are ignored.
    if (K.rfind("ZembraCap", 0) == 0 && K.size() > 9 && K.size() < 18 &&
        K.find_first_not_of("0123456789", 9) == ByteString::npos)
      Max = std::max<int64_t>(Max, std::stoll(K.substr(9)));
    // An XObject already listed is used under its present name, whatever that is, so drawing it
    // repeatedly adds no entries.
    if (E.Value && E.Value->Output() == Want) return K;
  }
  // One above the highest number seen, so it cannot collide: with ZembraCap2 and ZembraCap7
  // present the new name is ZembraCap8, and gaps are not filled.
  const ByteString Name = "ZembraCap" + std::to_string(Max + 1);
  XO->Add(Name, XO->FOwner->NewIndirectRef(XObjectRef->ObjNum, XObjectRef->GenNum));
  FDoc.ReplaceObject(HolderNum, Holder);
  return Name;
}

TPDFArray* TSmartPDFPageEdit::XObjectBBox(TPDFIndRef* XObjectRef) {
  if (!XObjectRef) return nullptr;
  auto* S = AsStream(FDoc.GetObject(XObjectRef->ObjNum, nullptr));
  return S ? S->Dictionary()->ArrayFor("BBox") : nullptr;
}

// ===========================================================================
// Page contents

ByteString TSmartPDFPageEdit::ContentsOf(TPDFIndRef* PageRef, TPDFStructure* Structure, bool Decode) {
  TSmartPDFReader* Rd = FDoc.Reader();
  if (!PageRef || !Rd) return ByteString();
  TPDFStructure* S = Structure ? Structure : FDoc.LocalStructure();
  auto* Page = AsDictionary(Rd->GetObject(PageRef->ObjNum, S));
  if (!Page) return ByteString();
  std::vector<TPDFIndRef*> List;
  TPDFObject* C = Page->EntryFor("Contents");
  if (auto* CR = AsIndRef(C)) {
    TPDFObject* T = Rd->GetObject(CR->ObjNum, S);
    if (AsStream(T)) {
      List.push_back(CR);
    } else if (auto* A = AsArray(T)) {
      for (int32_t I = 0; I < A->Count(); ++I)
        if (auto* R = AsIndRef(A->GetItem(I))) List.push_back(R);
    }
  } else if (auto* A = AsArray(C)) {
    for (int32_t I = 0; I < A->Count(); ++I)
      if (auto* R = AsIndRef(A->GetItem(I))) List.push_back(R);
  }
  ByteString Out;
  for (TPDFIndRef* R : List) {
    // Parsed afresh, so decrypting in place touches no cached object.
    auto* St = AsStream(Rd->GetObject(R->ObjNum, S));
    if (!St) continue;
    RendererDecrypt(St, R);
    if (Decode) {
      // A stream that cannot be decoded adds nothing, and the rest of the page is still returned.
      try {
        Out += St->GetDecodedStream();
      } catch (...) {
      }
    } else {
      Out += St->FStream;
    }
    RendererEncrypt(St, R);
  }
  return Out;
}

ByteString TSmartPDFPageEdit::GetPageContents(TPDFIndRef* PageRef, TPDFStructure* Structure) {
  return ContentsOf(PageRef, Structure, true);
}

ByteString TSmartPDFPageEdit::GetEncodedPageContents(TPDFIndRef* PageRef, TPDFStructure* Structure) {
  return ContentsOf(PageRef, Structure, false);
}

// Decrypts the stream in place with the key of its own object. It must be paired with
// RendererEncrypt; both skip under the same conditions, so the pair leaves unencrypted and compact
// objects untouched.
void TSmartPDFPageEdit::RendererDecrypt(TPDFStream* Source, TPDFIndRef* Ref) {
  if (!Source || !Ref || !Crypted() || !FDoc.Reader() || FDoc.Reader()->IsCompact(Ref->ObjNum)) return;
  TSmartPDFCrypt* C = FDoc.SmartInfo()->Crypt.get();
  C->DecryptObject(C->ObjectKey(Ref->ObjNum, Ref->GenNum), Source);
}

void TSmartPDFPageEdit::RendererEncrypt(TPDFStream* Source, TPDFIndRef* Ref) {
  if (!Source || !Ref || !Crypted() || !FDoc.Reader() || FDoc.Reader()->IsCompact(Ref->ObjNum)) return;
  TSmartPDFCrypt* C = FDoc.SmartInfo()->Crypt.get();
  C->EncryptObject(C->ObjectKey(Ref->ObjNum, Ref->GenNum), Source);
}

// The nearest Resources dictionary wins and is not merged with those further up. An entry that is
// not a dictionary is passed over and the search goes on in the parent. Both kMaxDepth and
// Path.Step limit the climb.
TPDFDictionary* TSmartPDFPageEdit::GetPageResources(TPDFIndRef* PageRef) {
  if (!PageRef || !FDoc.Reader()) return nullptr;
  auto* Page = AsDictionary(FDoc.Reader()->GetObject(PageRef->ObjNum, nullptr));
  TPageTreePath<int32_t> Path;
  for (int32_t Depth = 0; Page && Depth < TPageTreeBounds::kMaxDepth; ++Depth) {
    TPDFObject* R = Page->EntryFor("Resources");
    if (auto* RR = AsIndRef(R)) R = FDoc.Reader()->GetObject(RR->ObjNum, nullptr);
    if (auto* D = AsDictionary(R)) return D;
    auto* P = Page->RefFor("Parent");
    if (!P || !Path.Step(P->ObjNum)) break;
    Page = AsDictionary(FDoc.Reader()->GetObject(P->ObjNum, nullptr));
  }
  return nullptr;
}

// Condenses the page's number, parent, rotation, size and raw stream data into 32 hexadecimal
// digits. The order and form of the parts are part of the result: changing them changes the hash
// of an unchanged page.
ByteString TSmartPDFPageEdit::GetPageDXPageHash1(TPDFIndRef* PageRef) {
  TPDFDictionary* Page = FDoc.RefToDictionary(PageRef);
  if (!Page) return ByteString();
  ByteString T = std::to_string(PageRef->ObjNum);
  if (auto* P = Page->RefFor("Parent")) T += std::to_string(P->ObjNum);
  T += std::to_string(FDoc.GetPageRotation(PageRef));
  // The fraction is cut off, so widths of 595.28 and 595.9 count as the same.
  T += std::to_string(static_cast<int64_t>(FDoc.GetPageWidth(PageRef)));
  T += std::to_string(static_cast<int64_t>(FDoc.GetPageHeight(PageRef)));
  T += GetEncodedPageContents(PageRef, nullptr);
  if (TPDFDictionary* Res = GetPageResources(PageRef)) {
    TPDFObject* XV = Res->EntryFor("XObject");
    // The reader is present here, because GetPageResources returns null without one.
    if (auto* XR = AsIndRef(XV)) XV = FDoc.Reader()->GetObject(XR->ObjNum, nullptr);
    if (auto* XO = AsDictionary(XV))
      for (int32_t I = 0; I < XO->Count(); ++I) {
        TPDFObject* V = XO->GetEntry(I).Value;
        if (auto* R = AsIndRef(V)) V = FDoc.Reader()->GetObject(R->ObjNum, nullptr);
        if (auto* S = AsStream(V)) T += S->FStream;
      }
  }
  TMD5Digest D;
  MD5String(T, D);
  return HexUpper(D.v.data(), D.v.size());
}

// ---------------------------------------------------------------------------
// Objects a page's resources reach, and scanned pages

namespace {

// The references inside AObj (a stream's dictionary included), in order.
void CollectRefs(TPDFObject* AObj, std::vector<TPDFIndRef*>& ARefs, int32_t ADepth) {
  // References are collected, not followed, so the depth limit concerns nesting inside one object.
  // The pointers lead into AObj, which must outlive the list.
  if (!AObj || ADepth > TPDFStructure::MaxParseDepth) return;
  if (auto* R = AsIndRef(AObj)) {
    ARefs.push_back(R);
  } else if (auto* A = AsArray(AObj)) {
    for (int32_t I = 0; I < A->Count(); ++I) CollectRefs(A->GetItem(I), ARefs, ADepth + 1);
  } else if (auto* D = AsDictionary(AObj)) {
    for (int32_t I = 0; I < D->Count(); ++I) CollectRefs(D->GetEntry(I).Value, ARefs, ADepth + 1);
  } else if (auto* S = AsStream(AObj)) {
    CollectRefs(S->Dictionary(), ARefs, ADepth + 1);
  }
}

// Keeps the resource walk out of the page tree. A single Parent or page reference would otherwise
// lead to every page of the document.
bool IsTreeNodeOrCatalog(TPDFObject* AObj) {
  auto* D = AsDictionary(AObj);
  if (!D) return false;
  const ByteString Type = D->DictType();
  return Type == "Page" || Type == "Pages" || Type == "Catalog";
}

// Rounded to the nearest integer, halves to even.
int32_t RoundHalfEven(double AValue) { return static_cast<int32_t>(std::nearbyint(AValue)); }

}  // namespace

// Both lists are read as well as extended, so passing them on from page to page skips what earlier
// calls have visited. Searched receives each reference visited, List those that count as belonging
// to the resources.
void TSmartPDFPageEdit::GetReferencedObjects(TPDFDictionary* Resources, TZembraStringList& List,
                                             TZembraStringList& Searched) {
  if (!Resources || !FDoc.Reader()) return;
  // Sets beside the lists, so that a large file is not searched line by line.
  std::unordered_set<ByteString> InSearched, InList;
  for (int32_t I = 0; I < Searched.Count(); ++I) InSearched.insert(Searched[I]);
  for (int32_t I = 0; I < List.Count(); ++I) InList.insert(List[I]);
  TPDFStructure Scratch;
  std::vector<TPDFIndRef*> Pending;
  // The walk runs over a copy parsed into Scratch, which lives until the method ends, so the
  // pointers in Pending stay valid while the reader loads other objects.
  CollectRefs(Scratch.Decode(Resources->Output()), Pending, 0);
  // Pending is used as a stack from its end, so references are put in backwards. If the resources
  // name 5 and 7, and 5 names 9, the order of visits is 5, 9, 7.
  std::reverse(Pending.begin(), Pending.end());
  // Depth first, in the order the references appear; each reference is
  // visited once, so the walk ends on any file.
  while (!Pending.empty()) {
    TPDFIndRef* Ref = Pending.back();
    Pending.pop_back();
    const ByteString Text = Ref->Output();
    if (!InSearched.insert(Text).second) continue;
    Searched.Add(Text);
    TPDFObject* Obj = FDoc.Reader()->GetObject(Ref->ObjNum, nullptr);
    // Objects already listed and page tree nodes count as searched but are not entered.
    if (InList.count(Text) || IsTreeNodeOrCatalog(Obj)) continue;
    InList.insert(Text);
    List.Add(Text);
    // A reference that leads nowhere has been listed by now; it just has nothing inside to follow.
    if (!Obj) continue;
    std::vector<TPDFIndRef*> Inner;
    CollectRefs(Scratch.Decode(Obj->Output()), Inner, 0);
    for (auto It = Inner.rbegin(); It != Inner.rend(); ++It) Pending.push_back(*It);
  }
}

// Looks at the first XObject only, as a quick test for scanned pages. A fax image comes back as a
// complete TIFF with its size, a Flate image as the word "Flate" with size 0, and anything else as
// empty data.
void TSmartPDFPageEdit::FastGetPageImageData(TPDFIndRef* PageRef, ByteString& ImageData, int32_t& ImageWidth,
                                             int32_t& ImageHeight) {
  ImageData.clear();
  ImageWidth = ImageHeight = 0;
  TPDFDictionary* Res = GetPageResources(PageRef);
  if (!Res) return;
  TPDFDictionary* XObjects = Res;
  for (int32_t I = 0; I < Res->Count(); ++I) {
    const TPDFEntry E = Res->GetEntry(I);
    if (!E.Key || E.Key->FValue != "XObject") continue;
    TPDFObject* V = E.Value;
    if (auto* R = AsIndRef(V)) V = FDoc.Reader()->GetObject(R->ObjNum, nullptr);
    XObjects = AsDictionary(V);
    break;
  }
  if (!XObjects || XObjects->Count() == 0) return;
  auto* First = AsIndRef(XObjects->GetEntry(0).Value);
  TPDFStream* Image = First ? AsStream(FDoc.Reader()->GetObject(First->ObjNum, nullptr)) : nullptr;
  if (!Image) return;
  TPDFDictionary* D = Image->Dictionary();
  TPDFObject* Filter = D->ValueFor("Filter");
  if (!Filter) return;
  // A Flate image is only named: its data needs no container to be used.
  if (TPDFStructure::KillWhitespace(Filter->Output()) == TPDFStructure::KillWhitespace("[ /FlateDecode ]")) {
    ImageData = "Flate";
    return;
  }
  auto* FilterArray = AsArray(Filter);
  // Accepts a single filter, written as a name or as an array of one. A longer chain gives an
  // empty name and ends at the test below.
  const ByteString Name = AsName(Filter) ? AsName(Filter)->FValue
                          : FilterArray && FilterArray->Count() == 1 ? FilterArray->NameAt(0)
                                                                     : ByteString();
  if (Name != "CCITTFaxDecode") return;
  const int32_t Width = D->IntegerFor("Width", 0);
  const int32_t Height = D->IntegerFor("Height", 0);
  TPDFTIFFMaker Maker;
  // The fax data goes in still encoded, since TIFF can carry it as it is and just adds a header
  // around it.
  Maker.SetSource(Image->FStream);
  Maker.SetWidth(Width);
  Maker.SetHeight(Height);
  Maker.SetCompression(ttCCITT4);
  // The resolution assumes that the scan fills a page of 8.5 by 11 inches: 1700 by 2200 pixels
  // gives 200 in both directions.
  Maker.SetHorizontalDPI(RoundHalfEven(Width / 8.5));
  Maker.SetVerticalDPI(RoundHalfEven(Height / 11.0));
  TMemoryStream Out;
  // The outputs were cleared at the start and are set only after this succeeds, so a failed write
  // looks like a page without an image.
  if (!Maker.WriteTIFFToStream(Out)) return;
  ImageData.assign(Out.Memory(), static_cast<size_t>(Out.GetSize()));
  ImageWidth = Width;
  ImageHeight = Height;
}

}  // namespace zembra
