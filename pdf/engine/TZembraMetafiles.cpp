// Metafile operations: EMF and WMF files become form XObject images of the
// selected document, and the recording canvas becomes a page.
#include <algorithm>
#include <cmath>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFMetafileCanvas.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

// ===========================================================================
// Metafile files

int32_t TZembra::ImportEMFFromFile(const WideString& FileName, int32_t FontOptions, int32_t GeneralOptions) try {
  if (!WideFileExists(FileName)) return 0;
  return Guard(0, [&] {
    TZembraWideFileStream In(FileName, fmOpenRead | fmShareDenyWrite);
    // The stream version does the import and sets the error codes. The file stays open until it
    // returns.
    return ImportEMFFromStream(In, FontOptions, GeneralOptions);
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ImportEMFFromStream(TStream& InStream, int32_t FontOptions, int32_t GeneralOptions) {
  ClearErrorCode();
  return Guard(0, [&] {
    TPDFDocument* Doc = FState->SelDoc;
    TPDFImage* Image = Doc->NewEMFFromStream(InStream, FontOptions, GeneralOptions);
    if (!Image) {
      // A file whose drawing exists only as EMF+ records gets its own code, so the caller can tell
      // it from one that cannot be read.
      SetErrorCode(Doc->LastImageEMFPlusOnly() ? zeMetafileEMFPlusOnly : zeImageUnreadable);
      return 0;
    }
    // Without an ID the caller could never reach the image, so it is released again. The image is
    // selected only after this step, and a failed import keeps the previous selection.
    const int32_t ID = ObjectToID(Image, Doc);
    if (ID == 0) {
      Doc->ReleaseImage(Image);
      return 0;
    }
    FState->SelImage = Image;
    return ID;
  });
}

// ===========================================================================
// Recording canvas

TPDFMetafileCanvas* TZembra::GetCanvasDC(int32_t CanvasWidth, int32_t CanvasHeight) {
  return Guard(static_cast<TPDFMetafileCanvas*>(nullptr), [&]() -> TPDFMetafileCanvas* {
    // The previous recording is discarded first, even when the new size is then refused, so a
    // pointer from an earlier call is no longer valid.
    FState->MetafileCanvas.reset();
    FState->MetafileWidth = FState->MetafileHeight = 0;
    if (CanvasWidth <= 0 || CanvasHeight <= 0) return nullptr;
    // The canvas is square with the larger side: 800 by 600 records on 800. The real size is kept
    // separately for the page.
    FState->MetafileCanvas = std::make_unique<TPDFMetafileCanvas>(std::max(CanvasWidth, CanvasHeight));
    FState->MetafileWidth = CanvasWidth;
    FState->MetafileHeight = CanvasHeight;
    // The engine keeps ownership. The caller may draw on the canvas until the next GetCanvasDC or
    // until the recording is placed.
    return FState->MetafileCanvas.get();
  });
}

int32_t TZembra::LoadFromCanvasDC(double DPI, int32_t Options) try {
  if (!FState->MetafileCanvas) return 0;
  return Guard(0, [&] { return PlaceCanvasRecording(DPI, Options, true); });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::NewPageFromCanvasDC(double DPI, int32_t Options) try {
  if (!FState->MetafileCanvas) return 0;
  return Guard(0, [&] { return PlaceCanvasRecording(DPI, Options, false); });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::PlaceCanvasRecording(double DPI, int32_t Options, bool ANewDocument) {
  // The recording ends here whatever happens next; the canvas goes with it.
  std::unique_ptr<TPDFMetafileCanvas> Canvas = std::move(FState->MetafileCanvas);
  const ByteString EMF = Canvas->Close();
  // A resolution that is no positive number gives no page size.
  if (!std::isfinite(DPI) || DPI <= 0) return 0;
  // Pixels become points at 72 to the inch: 960 pixels at 96 DPI give 720 points.
  const double PageWidth = FState->MetafileWidth / DPI * 72;
  const double PageHeight = FState->MetafileHeight / DPI * 72;
  if (ANewDocument) {
    if (NewDocument() == 0) return 0;
    AddStandardFont(4);
  } else if (NewPage() == 0) {
    return 0;
  }
  // The document is fetched only now because NewDocument may have changed the selection.
  TPDFDocument* Doc = FState->SelDoc;
  TPDFPageTree* Tree = Doc->PageTree();
  if (!Tree || !Tree->PageDict() || !Tree->CanDraw()) return 0;
  Tree->SetPageWidth(PageWidth);
  Tree->SetPageHeight(PageHeight);
  // Options 2 and 3 for a new document, and 4 for a new page, are combinations resolved here: they
  // set font switches on the document and then continue as 1. Other values reach the image loader
  // unchanged.
  if (ANewDocument && (Options == 2 || Options == 3)) {
    Doc->FCompressFonts = 1;
    if (Options == 3) Doc->SetNoEmbedFontList(FState->NoEmbedFontList);
    Options = 1;
  } else if (!ANewDocument && Options == 4) {
    Doc->FCompressFonts = 1;
    Doc->FUseExistingFonts = 1;
    Doc->SetNoEmbedFontList(FState->NoEmbedFontList);
    Options = 1;
  }
  TMemoryStream In(EMF);
  TPDFImage* Image = Doc->NewImageFromStream(In, Options, Doc->FCompressImages);
  // The list applies to this conversion only, so it is cleared before the result is checked.
  Doc->ClearNoEmbedFontList();
  if (!Image) return 0;
  if (ObjectToID(Image, Doc) == 0) {
    Doc->ReleaseImage(Image);
    return 0;
  }
  FState->SelImage = Image;
  // The picture is square: it spans the larger side from the top-left corner.
  const double Side = std::max(PageWidth, PageHeight);
  Tree->UseImage(Image);
  // PDF coordinates rise from the bottom, so PageHeight is the top edge. An 800 by 600 canvas at
  // 96 DPI gives a page of 600 by 450 points and a picture of 600 by 600, whose lowest 150 points
  // fall below the page.
  Tree->Painter()->DrawImage(Image, 0, PageHeight, Side, Side);
  return 1;
}

}  // namespace zembra
