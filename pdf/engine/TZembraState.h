// The engine object's state, private to the engine's families (and to the
// engine tests, through TZembraTestAccess). TZembra.h only names it, so the
// application never sees these fields.
//
// A field joins this state with the first operation that reads or writes it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFGDIPlusSettings.h"
#include "pdf/content/PDFMetafileCanvas.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraErrors.h"
#include "pdf/engine/TZembraRegistry.h"

namespace zembra {

class TPDFDocument;
class TPDFImage;
class TPDFFont;
class TSmartPDFLink;

// Text-extraction options of the direct-access family: the document's record,
// with its defaults.
using TDATextExtractOptions = TZMLExtractionOptions;

struct TZembraState {
  // Documents, selection and identifiers
  std::vector<std::unique_ptr<TPDFDocument>> Docs;  // never empty
  TPDFDocument* SelDoc = nullptr;                   // one of Docs
  TPDFImage* SelImage = nullptr;                    // owned by SelDoc, or none
  TPDFFont* SelFont = nullptr;                      // owned by SelDoc, or none
  int32_t LastErrorCode = zeNoError;
  WideString LastErrorText;  // the message of the exception behind the code
  TZembraRegistry Registry;
  // String-list results and analyses handed out by identifier.
  std::vector<std::unique_ptr<TZembraStringList>> StringLists;
  std::vector<std::unique_ptr<TZembraStringList>> AnalysisInfo;
  WideString TempPath;
  WideString DefaultProducer;

  // Progress: the current piece of a long operation and the last value sent.
  TZembraProgressCallback OnProgress;
  double SubProgressScale = 0.0;
  int32_t SubProgressOffset = 0;
  int32_t SubProgressPiece = 1;
  int32_t SubProgressCount = 1;
  int32_t LastProgress = 0;

  // Images
  int32_t JPEGQuality = 75;
  int32_t FindImagesMode = 1;
  uint32_t PNGTransparencyColor = 0xFFFFFF;
  bool HasPNGTransparency = false;

  // Fonts: whether new TrueType fonts load their kerning pairs, and the
  // names of fonts conversions must not embed.
  TKernSupport KernSupport = ksLoadNoUse;
  TZembraStringList NoEmbedFontList;

  // Security: the key that scrambles fingerprints; empty: the document's
  // default key.
  ByteString FingerprintKey;

  // Named file lists: each item's text is the list name, its object a
  // TZembraStringList of UTF-8 file names that the state owns.
  TZembraStringList FileLists;

  // Direct access: open files, in opening order, and the text-extraction
  // options.
  std::vector<std::shared_ptr<TSmartPDFLink>> OpenFiles;
  TDATextExtractOptions DATextExtractOptions;

  // Rendering settings (TZembraRender.cpp): the GDI+ options, the cairo
  // library, the renderer chosen, scale, device-context offset, erasing,
  // crop box and the last rendering failure.
  TGDIPlusSettings GDIPlusSettings;
  WideString CairoFileName;
  bool UseCairo = false;
  double RenderScale = 1.0;
  int32_t RenderDCOffsetX = 0;
  int32_t RenderDCOffsetY = 0;
  bool RenderDCErasePage = false;
  int32_t RenderCropType = 1;
  WideString LastRenderError;
  // Metafiles: the recording canvas of the canvas operations and the size
  // that was asked for, in pixels.
  std::unique_ptr<TPDFMetafileCanvas> MetafileCanvas;
  int32_t MetafileWidth = 0;
  int32_t MetafileHeight = 0;
  // JavaScript, optional content and the smaller families: one handle
  // per (document, object number) handed out for groups and files, the
  // compatibility switches ("[item]" each), the print titles and the
  // printer settings block. A handle names an object of a document; the
  // object itself is looked up on each use.
  struct TObjectRef {
    const TPDFDocument* Doc = nullptr;
    int32_t ObjNum = 0;
    int32_t GenNum = 0;
  };
  std::map<std::tuple<const TPDFDocument*, int32_t, int32_t>, std::unique_ptr<TObjectRef>> ObjectRefs;
  ByteString Compatibility;
  std::vector<WideString> PrintTitles;
  ByteString PrinterDevMode;

  TZembraState() = default;
  TZembraState(const TZembraState&) = delete;
  TZembraState& operator=(const TZembraState&) = delete;
  // Frees the documents first, then the file lists (TZembra.cpp).
  ~TZembraState();
};

}  // namespace zembra
