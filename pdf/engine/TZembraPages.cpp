// Page operations: selecting, adding, sizing and arranging the pages of the
// selected document, and the content streams ("layers") of the selected
// page. The document's page tree keeps the selection; its painter writes
// into the selected stream.
#include <algorithm>
#include <cmath>

#include "pdf/content/PDFCapturedPage.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFAnnotations.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// Indexed by BoxType - 1, so the callers' 1 to 5 run from MediaBox to ArtBox and this order must
// stay.
constexpr const char* kBoxNames[5] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};

bool PositiveFinite(double AValue) { return std::isfinite(AValue) && AValue > 0; }

// The selected page's tree when a page is selected, else null.
TPDFPageTree* PageTreeOf(TPDFDocument* ADoc) {
  TPDFPageTree* Tree = ADoc ? ADoc->PageTree() : nullptr;
  return Tree && Tree->PageDict() ? Tree : nullptr;
}

// The decoded data of a content stream; empty for none.
ByteString Decoded(const TPDFStream* AStream) { return AStream ? AStream->GetDecodedStream() : ByteString(); }

}  // namespace

// ===========================================================================
// Pages

int32_t TZembra::PageCount() try { return FState->SelDoc->PageCount(); } catch (...) { return GuardFailure(0); }

int32_t TZembra::SelectedPage() try {
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  return Tree ? Tree->Page() : 0;
} catch (...) {
  return GuardFailure(0);
}

// Opens PageNumber and carries the font and text size across. Other methods call it with the
// current number, so that the tree opens the same page again after its content was changed.
int32_t TZembra::SelectPage(int32_t PageNumber) try {
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  if (!Tree) return 0;
  // The font and the text size carry over to the new page, whose resources
  // then list the font.
  const double TextSize = Tree->Painter() ? Tree->Painter()->GetTextSize() : 0;
  // Handed over before SetPage, so that the tree has the document's present setting while it opens
  // the page.
  Tree->FUseUnsafeLayers = FState->SelDoc->UseUnsafeLayers();
  Tree->SetPage(PageNumber);
  if (FState->SelFont && Tree->PageDict()) {
    // A font that cannot be selected does not undo the page change: the guard keeps the failure
    // from reaching the return below.
    Guard(false, [&] {
      DoSelectFont(FState->SelFont);
      if (TextSize > 0 && Tree->Painter()) Tree->Painter()->SelectFont(FState->SelFont, TextSize);
      return true;
    });
  } else if (TextSize > 0 && Tree->Painter()) {
    Tree->Painter()->FTextSize = TextSize;
  }
  // Success is read back from the tree: 1 needs both the wanted number and an open page
  // dictionary.
  return Tree->Page() == PageNumber && Tree->PageDict() ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

// Appends one page of the selected page's size, selects it and returns its number, which is also
// the new page count: 4 for a document that had 3 pages.
int32_t TZembra::NewPage() try {
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  if (!Tree) return 0;
  const int32_t Before = PageCount();
  const double TextSize = Tree->Painter() ? Tree->Painter()->GetTextSize() : 0;
  Tree->NewPages(Before + 1, 1, SelectedPageWidth(), SelectedPageHeight());
  if (PageCount() != Before + 1) return 0;
  // Selected again so that the font and its size come along.
  SelectPage(Before + 1);
  // SelectPage reads the size from the painter as it stands after the page was added, so the size
  // noted before that is applied once more here.
  if (FState->SelFont && TextSize > 0 && SelectedPage() == Before + 1 && Tree->Painter())
    Guard(false, [&] {
      Tree->Painter()->SelectFont(FState->SelFont, TextSize);
      return true;
    });
  return Before + 1;
} catch (...) {
  return GuardFailure(0);
}

// Returns the new total, not the number of the first added page: 3 pages plus 2 gives 5. Unlike
// NewPage, it does not go on to select an added page.
int32_t TZembra::NewPages(int32_t APageCount) try {
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  if (!Tree || APageCount < 1 || APageCount > 99999) return 0;
  const int32_t Before = PageCount();
  FState->SelDoc->ReserveIndObj(2 * APageCount);
  Tree->NewPages(Before + 1, APageCount, SelectedPageWidth(), SelectedPageHeight());
  return PageCount() == Before + APageCount ? PageCount() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::InsertPages(int32_t StartPage, int32_t APageCount) try {
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  if (!Tree || APageCount < 1 || APageCount > 9999) return 0;
  const int32_t Before = PageCount();
  // Before + 1 is allowed and appends: in a 4-page document StartPage 5 puts the new pages after
  // page 4.
  if (StartPage < 1 || StartPage > Before + 1) return 0;
  Tree->NewPages(StartPage, APageCount, SelectedPageWidth(), SelectedPageHeight());
  return PageCount() == Before + APageCount ? PageCount() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DeletePages(int32_t StartPage, int32_t APageCount) try {
  const int32_t N = PageCount();
  if (APageCount <= 0 || StartPage < 1 || StartPage > N) return 0;
  // Cuts the run at the last page: with 10 pages, StartPage 8 and a count of 5, min(5, 3) leaves
  // 3, so pages 8 to 10 go.
  APageCount = std::min(APageCount, N - StartPage + 1);
  // At least one page remains.
  if (APageCount >= N) APageCount = N - 1;
  if (APageCount <= 0) return 0;
  FState->SelDoc->DeletePages(StartPage, APageCount);
  // The document changed its page list itself, so the tree must drop what it knew of the pages
  // before SelectPage asks it for page 1.
  if (TPDFPageTree* Tree = FState->SelDoc->PageTree()) Tree->ForgetPages();
  SelectPage(1);
  return PageCount() == N - APageCount ? PageCount() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ClonePages(int32_t StartPage, int32_t EndPage, int32_t RepeatCount) try {
  if (StartPage < 1 || StartPage > EndPage || EndPage > PageCount()) return 0;
  FState->SelDoc->ClonePages(StartPage, EndPage, RepeatCount);
  if (TPDFPageTree* Tree = FState->SelDoc->PageTree()) Tree->ForgetPages();
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::MovePage(int32_t NewPosition) try {
  const int32_t N = PageCount();
  const int32_t Current = SelectedPage();
  // A target outside the document moves nothing, so nothing can be lost.
  if (NewPosition < 1 || NewPosition > N || NewPosition == Current || Current < 1) return 0;
  FState->SelDoc->MovePage(Current, NewPosition);
  if (TPDFPageTree* Tree = FState->SelDoc->PageTree()) Tree->ForgetPages();
  return PageCount() == N ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::HidePage() try {
  // Hiding the sole page would leave none to select, so it is refused.
  if (PageCount() < 2) return 0;
  const int32_t Page = SelectedPage();
  SelectPage(Page);
  FState->SelDoc->HidePage();
  if (TPDFPageTree* Tree = FState->SelDoc->PageTree()) Tree->ForgetPages();
  // Keeps the old number where it still exists. When page 5 of 5 was hidden and the count is now
  // 4, min(5, 4) picks page 4.
  SelectPage(std::max(1, std::min(Page, PageCount())));
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::RotatePage(int32_t APageRotation) try {
  return FState->SelDoc->RotatePage(APageRotation) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::PageRotation() try { return FState->SelDoc->PageRotation(); } catch (...) { return GuardFailure(0); }

double TZembra::PageWidth() try {
  return LengthFromPoints(SelectedPageWidth());
} catch (...) {
  return GuardFailure(0.0);
}

double TZembra::PageHeight() try {
  return LengthFromPoints(SelectedPageHeight());
} catch (...) {
  return GuardFailure(0.0);
}

int32_t TZembra::SetPageDimensions(double NewPageWidth, double NewPageHeight) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree) return 0;
  const double Width = LengthToPoints(NewPageWidth);
  const double Height = LengthToPoints(NewPageHeight);
  // A page without area (or with a size that cannot be written) is no page.
  if (!PositiveFinite(Width) || !PositiveFinite(Height)) return 0;
  const double OldWidth = Tree->PageWidth();
  const double OldHeight = Tree->PageHeight();
  Tree->SetPageWidth(Width);
  Tree->SetPageHeight(Height);
  // The size is read back to see whether it was taken. If either side differs, both old values
  // return, so the page does not keep a new width with an old height.
  if (Tree->PageWidth() == Width && Tree->PageHeight() == Height) return 1;
  Tree->SetPageWidth(OldWidth);
  Tree->SetPageHeight(OldHeight);
  return 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetPageSize(const WideString& PaperName) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree) return 0;
  ByteString Name = UpperCaseA(WideToAnsi(PaperName));
  bool Landscape = false;
  // The word may stand anywhere in the name: "a4 landscape" is "A4 LANDSCAPE" by now, loses 9
  // characters and is trimmed to "A4" for the lookup.
  const size_t At = Name.find("LANDSCAPE");
  if (At != ByteString::npos) {
    Name.erase(At, 9);
    Name = TrimA(Name);
    Landscape = true;
  }
  for (const TPaperSize& Paper : PaperSizes) {
    if (Name != Paper.Name) continue;
    // LEDGER is already the landscape form of TABLOID.
    const bool Swap = Landscape && Name != "LEDGER";
    // Table sizes are in millimetres. With 25.4 mm and 72 points to the inch, 210 by 297 becomes
    // about 595.28 by 841.89 points, or the reverse pair when swapped.
    const double Width = (Swap ? Paper.Height : Paper.Width) / 25.4 * 72;
    const double Height = (Swap ? Paper.Width : Paper.Height) / 25.4 * 72;
    Tree->SetPageWidth(Width);
    Tree->SetPageHeight(Height);
    return 1;
  }
  return 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetCropBox(double Left, double Top, double Width, double Height) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree) return 0;
  // Left and Top are positions and follow the document's origin; Width and Height are lengths and
  // are scaled without it.
  Tree->SetCropBox(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height));
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetPageBox(int32_t BoxType, double Left, double Top, double Width, double Height) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree || BoxType < 1 || BoxType > 5) return 0;
  Tree->SetPageBoxProperties(kBoxNames[BoxType - 1], XToPoints(Left), YToPoints(Top), LengthToPoints(Width),
                             LengthToPoints(Height));
  return 1;
} catch (...) {
  return GuardFailure(0);
}

double TZembra::GetPageBox(int32_t BoxType, int32_t Dimension) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree || BoxType < 1 || BoxType > 5 || Dimension < 0 || Dimension > 5) return 0;
  const auto Dim = static_cast<TPDFDimension>(Dimension);
  const double V = Tree->PageBoxProperties(kBoxNames[BoxType - 1], Dim);
  switch (Dim) {
    case pdLeft:
    case pdRight:
      return XFromPoints(V);
    case pdTop:
    case pdBottom:
      return YFromPoints(V);
    // The remaining dimensions are lengths, which the origin does not shift.
    default:
      return LengthFromPoints(V);
  }
} catch (...) {
  return GuardFailure(0.0);
}

int32_t TZembra::HasPageBox(int32_t BoxType) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree || BoxType < 1 || BoxType > 5) return 0;
  return Tree->HasPageBox(kBoxNames[BoxType - 1]);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetPageThumbnail() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree || !FState->SelImage || !FState->SelImage->GetIndRef()) return 0;
  TPDFIndRef* Ref = FState->SelImage->GetIndRef();
  // The page gets a reference object of its own with the image's object and generation numbers, so
  // the one the image holds is not shared.
  FState->SelDoc->SetThumb(FState->SelDoc->Structure()->NewIndirectRef(Ref->ObjNum, Ref->GenNum));
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetPageTransparencyGroup(int32_t CS, int32_t Isolate, int32_t Knockout) try {
  // CS 1 stands for DeviceRGB and 2 for DeviceCMYK. The two flags below count as set with exactly
  // 1.
  if (!PageTreeOf(FState->SelDoc) || (CS != 1 && CS != 2)) return 0;
  FState->SelDoc->SetPageTransparencyGroup(CS == 1 ? "DeviceRGB" : "DeviceCMYK", Isolate == 1, Knockout == 1);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetPageColorSpaces(int32_t Options) try {
  if (!PageTreeOf(FState->SelDoc)) return WideString();
  return AnsiToWide(FState->SelDoc->FindColorSpaces(Options));
} catch (...) {
  return GuardFailure(WideString());
}

int32_t TZembra::AddLGIDictToPage(const WideString& DictContent) try {
  return PageTreeOf(FState->SelDoc) && FState->SelDoc->AddLGIDict(WideToAnsi(DictContent)) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DeletePageLGIDict(int32_t DictIndex) try {
  // Callers count the dictionaries from 1, the document from 0.
  return PageTreeOf(FState->SelDoc) && FState->SelDoc->DeleteLGIDict(DictIndex - 1) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetPageLGIDictContent(int32_t DictIndex) try {
  if (!PageTreeOf(FState->SelDoc)) return WideString();
  return AnsiToWide(FState->SelDoc->GetLGIDictContent(DictIndex - 1));
} catch (...) {
  return GuardFailure(WideString());
}

int32_t TZembra::GetPageLGIDictCount() try {
  return PageTreeOf(FState->SelDoc) ? FState->SelDoc->GetLGIDictCount() : 0;
} catch (...) {
  return GuardFailure(0);
}

// Makes the crop box start at 0, 0 and the rotation 0 while the page looks the same: the offset
// and the turn move into the content and the annotations. The old box and rotation must be read
// before they are overwritten.
int32_t TZembra::NormalizePage(int32_t NormalizeOptions) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (NormalizeOptions != 0 || !Tree) return 0;
  // Everything here is in points from the lower-left corner, whatever the
  // document's units and origin.
  const double A = Tree->PageBoxProperties("CropBox", pdLeft);
  const double D = Tree->PageBoxProperties("CropBox", pdBottom);
  const double W0 = Tree->PageBoxProperties("CropBox", pdWidth);
  const double H0 = Tree->PageBoxProperties("CropBox", pdHeight);
  // Brings the rotation to 0, 90, 180 or 270. 450 gives 5 % 4 * 90 = 90; -90 stays -90 here and
  // becomes 270 on the next line.
  int32_t R = (FState->SelDoc->PageRotation() / 90) % 4 * 90;
  if (R < 0) R += 360;
  const bool Turned = R == 90 || R == 270;
  // A quarter turn swaps the sides: a 600 by 800 crop box at R 90 gives a page 800 wide and 600
  // high.
  const double NW = Turned ? H0 : W0;
  const double NH = Turned ? W0 : H0;

  FState->SelDoc->RotatePage(0);
  // Left 0 and top NH with size NW by NH span 0, 0 to NW, NH. All five boxes get this area, so a
  // smaller trim or bleed box is not kept.
  for (const char* Box : kBoxNames) Tree->SetPageBoxProperties(Box, 0, NH, NW, NH);

  auto Num = [](double V) { return FloatToDecimalStr(4, V); };
  // Moves the crop box corner to the origin. In PDF the matrix written last is applied to the
  // coordinates first, so Shift stands after the turn in order to act before it.
  const ByteString Shift = "1 0 0 1 " + Num(-A) + " " + Num(-D) + " cm";
  ByteString Matrix;
  switch (R) {
    case 90:
      // Sends x, y to y, NH - x. With a 600 by 800 box NH is 600, and the shifted point 100, 50
      // lands at 50, 500.
      Matrix = "0 -1 1 0 0 " + Num(NH) + " cm " + Shift;
      break;
    case 180:
      Matrix = "-1 0 0 -1 " + Num(NW) + " " + Num(NH) + " cm " + Shift;
      break;
    case 270:
      // Sends x, y to NW - y, x. In the same box NW is 800, so 100, 50 lands at 750, 100.
      Matrix = "0 1 -1 0 " + Num(NW) + " 0 cm " + Shift;
      break;
    default:
      Matrix = Shift;
      break;
  }
  // q and Q confine the matrix to the old content, so later drawing starts from plain page
  // coordinates. The old content is read as one string before the setter replaces it.
  SetPageContentFromString("q " + Matrix + " " + GetPageContentToString() + " Q ");

  // Annotation rectangles follow the content.
  if (TPDFArray* Annots = Tree->PageDict()->ArrayFor("Annots")) {
    for (int32_t I = 0; I < Annots->Count(); ++I) {
      TPDFDictionary* Annot = Annots->DictAt(I);
      if (!Annot) continue;
      TPDFRectangle Rect(Annot->ArrayFor("Rect"));
      if (Rect.IsRectangle()) {
        const double L = Rect.GetDimension(pdLeft) - A;
        const double T = Rect.GetDimension(pdTop) - D;
        const double Rt = Rect.GetDimension(pdRight) - A;
        const double B = Rect.GetDimension(pdBottom) - D;
        double NL = L, NT = T, NR = Rt, NB = B;
        if (R == 90) {
          // Same mapping as the content's matrix, with T used as the smaller y and B as the
          // larger. For W0 600, L 100, T 50, Rt 200 and B 80 the new edges are NL 50, NT 400, NR
          // 80 and NB 500.
          NL = T, NT = W0 - Rt, NR = B, NB = W0 - L;
        } else if (R == 180) {
          NL = W0 - Rt, NT = H0 - B, NR = W0 - L, NB = H0 - T;
        } else if (R == 270) {
          NL = H0 - B, NT = L, NR = H0 - T, NB = Rt;
        }
        Rect.SetLeft(NL);
        Rect.SetTop(NT);
        Rect.SetRight(NR);
        Rect.SetBottom(NB);
      }
      // The widget's own rotation (/MK /R) turns back with the page.
      if (TPDFDictionary* MK = Annot->DictFor("MK"))
        if (TPDFNumeric* Rot = MK->NumericFor("R")) Rot->SetTo(Rot->AsDouble() - R);
    }
    // Rectangles and rotations changed: the annotation list reads them again.
    Tree->Annots()->Attach(Annots);
  }
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::CompressContent() try {
  FState->SelDoc->Compress();
  // The page's streams may have changed, so the page is selected again and the tree opens it anew.
  SelectPage(SelectedPage());
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::CompressPage() try {
  FState->SelDoc->CompressPage(SelectedPage());
  SelectPage(SelectedPage());
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::BeginPageUpdate() try {
  if (TPDFPageTree* Tree = FState->SelDoc->PageTree()) Tree->Painter()->BeginUpdate();
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::EndPageUpdate() try {
  if (TPDFPageTree* Tree = FState->SelDoc->PageTree()) Tree->Painter()->EndUpdate();
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Content streams

int32_t TZembra::ContentStreamCount() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  return Tree ? Tree->LayerCount() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SelectContentStream(int32_t NewIndex) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree) return 0;
  Tree->SetLayer(NewIndex);
  return Tree->Layer() == NewIndex ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::NewContentStream() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  return Tree ? Tree->NewLayer() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DeleteContentStream() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  // The last remaining stream is not deleted, so the page keeps one.
  if (!Tree || Tree->LayerCount() < 2) return 0;
  return Tree->DeleteLayer() ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::MoveContentStream(int32_t FromPosition, int32_t ToPosition) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  return Tree && Tree->MoveLayer(FromPosition, ToPosition) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::CombineContentStreams() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree || !Tree->CombineLayers()) return 0;
  // The separate streams are gone, so the page is selected again to go on from the merged one.
  SelectPage(SelectedPage());
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::EditableContentStream() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  return Tree && Tree->CanDraw() ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ContentStreamSafe() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  return Tree && Tree->ZembraLayer() ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

// Level 1 turns the document's setting on and 0 turns it off; SelectPage passes it to the tree.
// With either level a blank last stream is dropped if it is the selected one and not the sole one.
int32_t TZembra::UseUnsafeContentStreams(int32_t SafetyLevel) try {
  if (SafetyLevel != 0 && SafetyLevel != 1) return 0;
  FState->SelDoc->SetUseUnsafeLayers(SafetyLevel == 1);
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  // The empty stream the engine opened for drawing is not needed any more.
  // A stream that cannot be decoded counts as empty.
  if (Tree && Tree->LayerCount() > 1 && Tree->Layer() == Tree->LayerCount() &&
      Guard(ByteString(), [&] { return Decoded(Tree->FPageContent.back()); }).find_first_not_of(" \r\n\t") ==
          ByteString::npos)
    Tree->DeleteLayer();
  return 1;
} catch (...) {
  return GuardFailure(0);
}

ByteString TZembra::GetContentStreamToString() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  return Tree ? Tree->ExtractContent() : ByteString();
} catch (...) {
  return GuardFailure(ByteString());
}

int32_t TZembra::SetContentStreamFromString(const ByteString& Source) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree || Tree->Layer() < 1) return 0;
  Tree->SetContent(Source);
  // The painter goes on from the new text.
  Tree->SetLayer(Tree->Layer());
  return 1;
} catch (...) {
  return GuardFailure(0);
}

ByteString TZembra::GetPageContentToString() try {
  // An error left by an earlier call must not be taken for one from this reading.
  ClearErrorCode();
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree) return ByteString();
  // A stream that cannot be decoded adds nothing; the others still count.
  ByteString Result;
  for (size_t I = 0; I < Tree->FPageContent.size(); ++I) {
    // Keeps the last token of one stream apart from the first of the next: Q and q would otherwise
    // run together as Qq.
    if (I > 0) Result += ' ';
    Result += Guard(ByteString(), [&] { return Decoded(Tree->FPageContent[I]); });
  }
  return Result;
} catch (...) {
  return GuardFailure(ByteString());
}

// Replaces the content of the whole page. The streams are merged first, so that none of the old
// ones stays beside the new text.
int32_t TZembra::SetPageContentFromString(const ByteString& Source) try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree || !Tree->CombineLayers() || Tree->LayerCount() < 1) return 0;
  // SetContent writes to the selected stream, so the merged one is selected before it, and again
  // after it so that the painter goes on from the new text.
  Tree->SetLayer(1);
  Tree->SetContent(Source);
  Tree->SetLayer(1);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::EncapsulateContentStream() try {
  TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
  if (!Tree || Tree->Layer() < 1) return 0;
  // The pair q and Q undoes at the end the graphics state the content sets, so later drawing does
  // not inherit it.
  Tree->SetContent("q " + Tree->ExtractContent() + " Q ");
  Tree->SetLayer(Tree->Layer());
  // After Q the colours, font and other settings made inside no longer hold, so the painter must
  // write its own again.
  Tree->Painter()->ChangeAll();
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ReplaceTag(const WideString& Tag, const WideString& NewValue) try {
  if (!PageTreeOf(FState->SelDoc)) return 0;
  // Matching works on the bytes of the decoded content. Text split between show operators does not
  // match, and a value put inside a string must already have its brackets and backslashes escaped.
  ByteString Content = GetPageContentToString();
  const ByteString From = WideToAnsi(Tag);
  const ByteString To = WideToAnsi(NewValue);
  int32_t Count = 0;
  // An empty tag would be found at every position and the loop would never end.
  if (!From.empty()) {
    // The search goes on after each inserted value, so a value that holds
    // the tag is never searched again.
    size_t Pos = Content.find(From);
    while (Pos != ByteString::npos) {
      Content.replace(Pos, From.size(), To);
      ++Count;
      // With tag aa, value aaa and content aaaa, the hit at 0 gives aaaaa, the search resumes at
      // 3, and the second hit gives aaaaaa: two replacements.
      Pos = Content.find(From, Pos + To.size());
    }
  }
  // Written back even without a hit, so the page's streams are merged in that case too.
  SetPageContentFromString(Content);
  return Count;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::RemoveSharedContentStreams() try {
  // Encrypted documents are never changed here.
  if (FState->SelDoc->Encrypted() != peDecrypted) return 0;
  return FState->SelDoc->RemoveSharedLayers() ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Copying and capturing

int32_t TZembra::ExtractPageRanges(const WideString& RangeList) try {
  ClearErrorCode();
  // Noted first, because NewDocument changes the selection and the source is needed for the
  // copying and for going back.
  TPDFDocument* Source = FState->SelDoc;
  const int32_t WorkID = NewDocument();
  TPDFDocument* Work = DocumentFromID(WorkID);
  if (!Work) {
    SelectDocument(ObjectToID(Source));
    SetErrorCode(zePageRange);
    return 0;
  }
  int32_t Result = 0;
  // The guard turns a failed copy into false, so that the work document is still removed below.
  const bool Copied = Guard(false, [&] { return Work->CopyPagesFromDoc(Source, WideToAnsi(RangeList)); });
  if (Copied) {
    // The caller gets a document loaded from these saved bytes, not the work document, which
    // serves just to gather the pages.
    const ByteString Text = Work->SaveToString();
    Result = Text.empty() ? 0 : LoadFromString(Text, WideString());
    if (Result == 0) SetErrorCode(zePageRange);
  } else {
    SetErrorCode(zePageRange);
  }
  // On failure the caller gets the old selection back; on success the source is not selected
  // again.
  if (Result == 0) SelectDocument(ObjectToID(Source));
  RemoveDocument(WorkID);
  return Result;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ExtractPages(int32_t StartPage, int32_t APageCount) try {
  const int32_t N = PageCount();
  if (StartPage > N) StartPage = N;
  // Cuts the range at the last page. With 10 pages, a start of 8 and a count of 5 give the list
  // 8-10; a start of 12 becomes 10 and gives 10-10.
  if (StartPage + APageCount - 1 > N) APageCount = N - StartPage + 1;
  return ExtractPageRanges(AnsiToWide(std::to_string(StartPage) + "-" + std::to_string(StartPage + APageCount - 1)));
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::CopyPageRanges(int32_t DocumentID, const WideString& RangeList) try {
  TPDFDocument* Other = DocumentFromID(DocumentID);
  if (!Other || Other == FState->SelDoc) return 0;
  const int32_t Remembered = SelectedPage();
  return Guard(0, [&] {
    const int32_t Added = NewPage();
    if (Added != 0 && FState->SelDoc->CopyPagesFromDoc(Other, WideToAnsi(RangeList))) {
      if (TPDFPageTree* Tree = FState->SelDoc->PageTree()) Tree->ForgetPages();
      return 1;
    }
    SetErrorCode(zePageRange);
    // DeletePages selects page 1, so the remembered page has to be selected after it.
    if (Added != 0) DeletePages(Added, 1);
    SelectPage(Remembered);
    return 0;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::CapturePage(int32_t Page) try {
  return CapturePageEx(Page, 0);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::CapturePageEx(int32_t Page, int32_t Options) try {
  // A captured page is taken away through HidePage, which refuses a sole page, so two pages are
  // needed.
  if (Page < 1 || Page > PageCount() || PageCount() < 2) return 0;
  if (SelectPage(Page) != 1) return 0;
  TPDFCapturedPage* Capture = FState->SelDoc->CapturePage(Options);
  if (!Capture) return 0;
  // The document is registered as owner, so that ForgetOwnedBy with that document clears this
  // identifier too.
  const int32_t ID = ObjectToID(Capture, FState->SelDoc);
  // Must follow the capture, which needs the page to be selected still.
  HidePage();
  return ID;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DrawCapturedPage(int32_t CaptureID, double Left, double Top, double Width, double Height) {
  return Guard(0, [&] {
    auto* Capture = FromID<TPDFCapturedPage>(CaptureID);
    TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
    // Besides resolving to a captured page, the identifier must name one that the selected
    // document holds; a capture from another document is refused.
    if (!Capture || !FState->SelDoc->HasCapturedPage(Capture) || !Capture->XObject || !Tree || !Tree->Painter())
      return 0;
    const double L = XToPoints(Left), T = YToPoints(Top), W = LengthToPoints(Width), H = LengthToPoints(Height);
    // A page scaled to nothing (or by a number that cannot be written) is
    // not drawn.
    for (const double V : {L, T, W, H})
      if (!std::isfinite(V)) return 0;
    if (W == 0 || H == 0) return 0;
    // The page must know the XObject under its name before the painter writes an operator that
    // uses that name.
    Tree->UseXObject(Capture->XObjectName, Capture->XObject);
    Tree->Painter()->DrawXObject(*Capture, L, T, W, H);
    return 1;
  });
}

int32_t TZembra::DrawRotatedCapturedPage(int32_t CaptureID, double Left, double Bottom, double Width, double Height,
                                         double Angle) {
  return Guard(0, [&] {
    auto* Capture = FromID<TPDFCapturedPage>(CaptureID);
    TPDFPageTree* Tree = PageTreeOf(FState->SelDoc);
    if (!Capture || !FState->SelDoc->HasCapturedPage(Capture) || !Capture->XObject || !Tree || !Tree->Painter())
      return 0;
    const double L = XToPoints(Left), B = YToPoints(Bottom), W = LengthToPoints(Width), H = LengthToPoints(Height);
    for (const double V : {L, B, W, H, Angle})
      if (!std::isfinite(V)) return 0;
    // Written as !(x > 0) so that a NaN is refused along with zero and negative sizes.
    if (W == 0 || H == 0 || !(Capture->OriginalWidth > 0) || !(Capture->OriginalHeight > 0)) return 0;
    Tree->UseXObject(Capture->XObjectName, Capture->XObject);
    Tree->Painter()->DrawXObjectAngle(Capture->XObjectName, L, B, W, H, Capture->OriginalWidth,
                                      Capture->OriginalHeight, Angle);
    return 1;
  });
}

int32_t TZembra::SetCapturedPageTransparencyGroup(int32_t CaptureID, int32_t CS, int32_t Isolate,
                                                  int32_t Knockout) try {
  auto* Capture = FromID<TPDFCapturedPage>(CaptureID);
  if (!Capture || !FState->SelDoc->HasCapturedPage(Capture) || (CS != 1 && CS != 2) || !Capture->XObject) return 0;
  TPDFStream* Form = AsStream(Capture->XObject->Obj());
  if (!Form) return 0;
  TPDFStructure* S = FState->SelDoc->Structure();
  // An existing group dictionary keeps its other keys; anything else under
  // /Group is replaced by a new dictionary.
  TPDFDictionary* Group = Form->Dictionary()->DictFor("Group");
  if (!Group) {
    Group = S->NewDictionary();
    Form->Dictionary()->PurgeKey("Group");
    Form->Dictionary()->Add("Group", Group);
  }
  // Purges the key first, so that a value already in a kept group dictionary is replaced and not
  // joined by a second one.
  const auto Put = [&](const char* Key, TPDFObject* Value) {
    Group->PurgeKey(Key);
    Group->Add(Key, Value);
  };
  Put("Type", S->NewCommonName("Group"));
  Put("S", S->NewCommonName("Transparency"));
  Put("CS", S->NewCommonName(CS == 1 ? "DeviceRGB" : "DeviceCMYK"));
  // Written when false as well, so that a flag set by an earlier call is turned off.
  Put("I", S->NewBoolean(Isolate == 1));
  Put("K", S->NewBoolean(Knockout == 1));
  return 1;
} catch (...) {
  return GuardFailure(0);
}

}  // namespace zembra
