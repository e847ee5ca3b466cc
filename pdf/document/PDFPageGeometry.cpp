// TPDFPageTree: size and page boxes of the selected page, and the resource
// dictionary in which drawing makes fonts, images and the like available.
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPatterns.h"
#include "pdf/core/ZembraDigests.h"
#include "pdf/document/PDFObjectAccess.h"
#include "pdf/document/PDFPageTree.h"

namespace zembra {

namespace {

// Follows a reference to the number. A missing or non-numeric item, an infinity or a NaN reads as
// 0, so the box arithmetic below stays free of NaN.
double ItemNumber(TPDFArray* A, int32_t Index) {
  auto* N = AsNumeric(Follow(A->GetItem(Index)));
  return N && std::isfinite(N->AsDouble()) ? N->AsDouble() : 0.0;
}

}  // namespace

// ===========================================================================
// Size

void TPDFPageTree::ReadDefaultPageSize() {
  // These values stand when there is no pages dictionary or it holds no MediaBox array.
  DefaultPageWidth = 612;
  DefaultPageHeight = 792;
  if (!FPagesDict) return;
  if (auto* Box = AsArray(FPagesDict->EntryFor("MediaBox"))) {
    // Corners may come in either order, so the difference is taken without its sign: [0 792 612 0]
    // gives 612 by 792.
    DefaultPageWidth = std::fabs(ItemNumber(Box, 2) - ItemNumber(Box, 0));
    DefaultPageHeight = std::fabs(ItemNumber(Box, 3) - ItemNumber(Box, 1));
  }
}

// Climbs from the page through Parent to the nearest MediaBox and caches the result for the
// requested dimension only. Without a page it answers 0 and caches nothing. An inherited box is
// only read, but when no box is found this getter writes the default one into the page.
double TPDFPageTree::PageSize(bool Width) {
  // References to the members, so the assignments at the end update the cache itself.
  bool& Got = Width ? GotPageWidth : GotPageHeight;
  double& Cached = Width ? FPageWidth : FPageHeight;
  if (Got) return Cached;
  if (!FPageDict) return 0;
  TPDFArray* Box = nullptr;
  TPageTreePath<> Path;
  for (TPDFDictionary* Node = FPageDict; Node && Path.Step(Node); Node = Node->DictFor("Parent")) {
    Box = Node->ArrayFor("MediaBox");
    if (Box) break;
  }
  double V = 0;
  if (Box) {
    V = Width ? std::fabs(ItemNumber(Box, 2) - ItemNumber(Box, 0)) : std::fabs(ItemNumber(Box, 3) - ItemNumber(Box, 1));
  } else {
    // No box anywhere: the page gets the default one.
    ReadDefaultPageSize();
    // An entry that is no array may still sit under this key; it goes before the default is added.
    FPageDict->PurgeKey("MediaBox");
    FPageDict->Add("MediaBox", FStructure->NewDoubleArray({0, 0, DefaultPageWidth, DefaultPageHeight}));
    V = Width ? DefaultPageWidth : DefaultPageHeight;
  }
  Got = true;
  Cached = V;
  return V;
}

double TPDFPageTree::PageWidth() { return PageSize(true); }
double TPDFPageTree::PageHeight() { return PageSize(false); }

// Changes one dimension and keeps the other, moving the origin to 0,0 and making both boxes equal.
// On a 612 by 792 page, a width of 500 gives [0 0 500 792] for MediaBox and CropBox.
void TPDFPageTree::SetPageSize(bool Width, double Value) {
  if (!FPageDict) return;
  // The other dimension must be read before the boxes are purged, since PageSize may still have to
  // take it from the old MediaBox.
  const double W = Width ? Value : PageWidth();
  const double H = Width ? PageHeight() : Value;
  GotPageWidth = GotPageHeight = true;
  FPageWidth = W;
  FPageHeight = H;
  FPageDict->PurgeKey("MediaBox");
  FPageDict->PurgeKey("CropBox");
  FPageDict->Add("MediaBox", FStructure->NewDoubleArray({0, 0, W, H}));
  // A second array rather than the same one, so that editing one box in place leaves the other
  // unchanged.
  FPageDict->Add("CropBox", FStructure->NewDoubleArray({0, 0, W, H}));
}

void TPDFPageTree::SetPageWidth(double Value) { SetPageSize(true, Value); }
void TPDFPageTree::SetPageHeight(double Value) { SetPageSize(false, Value); }

// ===========================================================================
// Page boxes

void TPDFPageTree::SetCropBox(double Left, double Top, double Width, double Height) {
  if (!FPageDict) return;
  FPageDict->PurgeKey("CropBox");
  // Top is the upper edge and y grows upward: Left 10, Top 700, Width 200, Height 300 are stored
  // as [10 400 210 700].
  FPageDict->Add("CropBox", FStructure->NewDoubleArray({Left, Top - Height, Left + Width, Top}));
}

// The nearest entry wins, starting with Dict itself. The value is returned as stored, possibly a
// reference, so callers follow it. The climb ends when Parent holds no reference, when its target
// is no dictionary, or when Path.Step refuses the node.
TPDFObject* TPDFPageTree::FindInheritedKey(TPDFDictionary* Dict, const ByteString& Key) {
  TPageTreePath<> Path;
  for (; Dict && Path.Step(Dict);) {
    if (TPDFObject* V = Dict->EntryFor(Key)) return V;
    auto* PR = Dict->RefFor("Parent");
    if (!PR) break;
    Dict = AsDictionary(PR->Obj());
  }
  return nullptr;
}

// A box other than MediaBox and CropBox falls back to CropBox, then to MediaBox; CropBox falls
// back to MediaBox. Each name is searched through all the ancestors before the next is tried, so
// an inherited TrimBox wins over the page's own CropBox. The answer is 0 when nothing usable is
// found.
double TPDFPageTree::PageBoxProperties(const ByteString& BoxName, TPDFDimension Dimension) {
  if (!FPageDict) return 0;
  auto Inherited = [this](const char* Name) { return FollowArray(FindInheritedKey(FPageDict, Name)); };
  TPDFArray* Box = nullptr;
  if (BoxName != "MediaBox" && BoxName != "CropBox") Box = FollowArray(FindInheritedKey(FPageDict, BoxName));
  if (!Box && BoxName != "MediaBox") Box = Inherited("CropBox");
  if (!Box) Box = Inherited("MediaBox");
  if (!Box) return 0;
  TPDFRectangle R(Box);
  return R.IsRectangle() ? R.GetDimension(Dimension) : 0;
}

// Answers 1 for the page's own box, 2 for an inherited one and 0 for none. An own entry that is no
// array gives 0 without a look at the ancestors, and the fallbacks of PageBoxProperties play no
// part.
int32_t TPDFPageTree::HasPageBox(const ByteString& BoxName) {
  if (!FPageDict) return 0;
  if (FPageDict->Has(BoxName)) return FPageDict->ArrayFor(BoxName) ? 1 : 0;
  return FollowArray(FindInheritedKey(FPageDict, BoxName)) ? 2 : 0;
}

void TPDFPageTree::SetPageBoxProperties(const ByteString& BoxName, double Left, double Top, double Width,
                                        double Height) {
  if (!FPageDict) return;
  // Only the page's own entry is considered. An inherited box is not edited, so other pages under
  // the same ancestor keep theirs.
  TPDFArray* Box = FPageDict->ArrayFor(BoxName);
  TPDFRectangle R(Box);
  if (!R.IsRectangle()) {
    // The zeros give R a valid four-number array to write into; the setters below fill it.
    Box = FStructure->NewIntArray({0, 0, 0, 0});
    FPageDict->PurgeKey(BoxName);
    FPageDict->Add(BoxName, Box);
    R = TPDFRectangle(Box);
  }
  R.SetLeft(Left);
  R.SetTop(Top);
  R.SetRight(Left + Width);
  // With Left 10, Top 700, Width 200 and Height 300 the right edge becomes 210 and the bottom 400.
  R.SetBottom(Top - Height);
  // The cached size came from the old box; clearing both flags makes PageSize read the new one.
  if (BoxName == "MediaBox") GotPageWidth = GotPageHeight = false;
}

// ===========================================================================
// Resources

TPDFDictionary* TPDFPageTree::GetResources() {
  if (!FPageDict || !FStructure) return nullptr;
  // The page's own dictionary, else the one it inherits (shared with the
  // other pages below that node).
  TPDFObject* R = FindInheritedKey(FPageDict, "Resources");
  if (!R) {
    if (FPage > 0) GetPage(FPage);
    if (FParentNode && FParentNode != FPageDict) R = FParentNode->EntryFor("Resources");
  }
  if (!R) {
    TPDFDictionary* D = FStructure->NewDictionary();
    FPageDict->Add("Resources", D);
    return D;
  }
  if (TPDFDictionary* D = FollowDict(R)) return D;
  // Resources exists but is no dictionary. A fresh one is put on the page itself, where
  // FindInheritedKey meets it before any ancestor's entry.
  FPageDict->DeleteEntryByKeyName("Resources");
  TPDFDictionary* D = FStructure->NewDictionary();
  FPageDict->Add("Resources", D);
  return D;
}

// Makes Key in the given category point at Ref, creating the category when needed. Repeating a
// call changes nothing, while a key that refers to another object is redirected: F1 at 12 0,
// called with 15 0, ends at 15 0. A direct object already under the key is left alone.
void TPDFPageTree::UseResource(const ByteString& Category, const ByteString& Key, TPDFIndRef* Ref) {
  if (!Ref || Key.empty()) return;
  TPDFDictionary* R = GetResources();
  if (!R) return;
  TPDFDictionary* C = R->DictFor(Category);
  if (!C) {
    // Clears a value that is no dictionary, which would otherwise share the key with the new one.
    R->DeleteEntryByKeyName(Category);
    C = FStructure->NewDictionary();
    R->Add(Category, C);
  }
  TPDFObject* E = C->EntryFor(Key);
  if (!E) {
    // A new reference with the same numbers is stored, not Ref itself.
    C->Add(Key, FStructure->NewIndirectRef(Ref->ObjNum, Ref->GenNum));
  } else if (auto* ER = AsIndRef(E)) {
    if (ER->ObjNum != Ref->ObjNum || ER->GenNum != Ref->GenNum) {
      C->DeleteEntryByKeyName(Key);
      C->Add(Key, FStructure->NewIndirectRef(Ref->ObjNum, Ref->GenNum));
    }
  }
}

void TPDFPageTree::UseXObject(const ByteString& XOName, TPDFIndRef* XObjectRef) {
  UseResource("XObject", XOName, XObjectRef);
}
void TPDFPageTree::UseGS(const ByteString& GSName, TPDFIndRef* GS) { UseResource("ExtGState", GSName, GS); }
void TPDFPageTree::UseColorSpace(const ByteString& CSName, TPDFIndRef* CS) {
  UseResource("ColorSpace", CSName, CS);
}
void TPDFPageTree::UsePattern(const ByteString& CSName, TPDFIndRef* CS) { UseResource("Pattern", CSName, CS); }
void TPDFPageTree::UseShading(const ByteString& CSName, TPDFIndRef* CS) { UseResource("Shading", CSName, CS); }

void TPDFPageTree::UseFont(TPDFFont* Font) {
  if (Font) UseResource("Font", Font->FName, Font->FIndRef);
}

void TPDFPageTree::UseImage(TPDFImage* Image) { UseImageDepth(Image, 0); }

void TPDFPageTree::UseImageDepth(TPDFImage* Image, int32_t Depth) {
  // Depth grows by one for each level of included bitmaps, so pictures that include one another
  // stop at kMaxDepth instead of recursing forever.
  if (!Image || Depth >= kMaxDepth) return;
  // What a converted picture draws with comes first.
  for (TPDFFont* F : Image->GetIncludedFonts()) UseFont(F);
  for (TPDFImage* I : Image->GetIncludedBitmaps()) UseImageDepth(I, Depth + 1);
  for (TEMFGraphicState* G : Image->GetIncludedGS())
    if (G) UseGS(G->GSName, G->GS);
  for (TPDFPattern* Pat : Image->GetIncludedPatterns())
    if (Pat) UsePattern(Pat->GetName(), Pat->GetIndRef());
  UseResource("XObject", Image->GetName(), Image->GetIndRef());
}

// Returns the key under which the group is listed in Properties. It is derived from the group's
// name and reference, so the same group gets the same key again and UseResource adds no second
// entry; renaming the group changes the key.
ByteString TPDFPageTree::UseOCG(TPDFIndRef* OCGRef) {
  if (!OCGRef || !GetResources()) return ByteString();
  ByteString N;
  if (TPDFDictionary* D = FollowDict(OCGRef)) N = D->BytesFor("Name");
  const ByteString Digest = MD5DigestToString(MD5String(N + OCGRef->Output()));
  ByteString Key = "ZembraOCG";
  // Four digest bytes become eight hex digits: 0a ff 10 03 gives ZembraOCG0aff1003.
  for (size_t I = 0; I < 4 && I < Digest.size(); ++I) {
    char Hex[3];
    // Without the cast, a byte from 80 up could be sign-extended and print as ffffff9c, which the
    // three-byte buffer would cut to ff.
    std::snprintf(Hex, sizeof Hex, "%02x", static_cast<unsigned char>(Digest[I]));
    Key += Hex;
  }
  UseResource("Properties", Key, OCGRef);
  return Key;
}

// Puts the new image under the resource name of the old one, so content that draws that name shows
// the new picture. False, with no entry replaced, when either image has no reference or the old
// one is not listed.
bool TPDFPageTree::ReplaceImage(TPDFImage* OriginalImage, TPDFImage* NewImage) {
  if (!OriginalImage || !NewImage || !OriginalImage->GetIndRef() || !NewImage->GetIndRef()) return false;
  TPDFDictionary* R = GetResources();
  if (!R) return false;
  TPDFDictionary* X = R->DictFor("XObject");
  if (!X) return false;
  const ByteString Target = OriginalImage->GetIndRef()->Output();
  int32_t Found = -1;
  for (int32_t I = 0; I < X->Count(); ++I) {
    // Entries are matched by the written form of their reference, not by name; if several match,
    // the last is taken.
    const TPDFEntry E = X->GetEntry(I);
    if (E.Value && E.Key && E.Value->Output() == Target) Found = I;
  }
  if (Found < 0) return false;
  // The name is copied because its entry is deleted on the next line.
  const ByteString Key = X->GetEntry(Found).Key->FValue;
  X->DeleteEntryByKeyName(Key);
  TPDFIndRef* NewRef = NewImage->GetIndRef();
  X->Add(Key, FStructure->NewIndirectRef(NewRef->ObjNum, NewRef->GenNum));
  // The rename must precede UseImage, which registers the image by its name: the entry just added
  // then already matches, and only the fonts, bitmaps, states and patterns it draws with are
  // added.
  NewImage->SetName(Key);
  UseImage(NewImage);
  return true;
}

}  // namespace zembra
