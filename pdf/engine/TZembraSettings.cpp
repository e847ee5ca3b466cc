// Settings kept for printing and text extraction, the printer list (from the
// print system), and the geospatial dictionaries of the selected page's
// viewports and of the selected image.
#include "pdf/content/PDFImage.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"
#include "platform/Printers.h"

namespace zembra {

// ===========================================================================
// Printing

int32_t TZembra::PrintOptions(int32_t PageScaling, int32_t AutoRotateCenter, const WideString& Title) {
  return Guard(0, [&] {
    // Each call appends, even for a title already in the list, because the position becomes part
    // of the returned number. Removing or reordering entries would make numbers already handed out
    // point to other titles.
    FState->PrintTitles.push_back(Title);
    const int32_t Position = static_cast<int32_t>(FState->PrintTitles.size()) - 1;
    // Bits 0-3 hold the scaling, bit 4 the rotate-and-centre switch, and the bits from 8 up hold
    // 450 plus the title's position. Scaling 1 with the switch on and the first title gives 1 + 16
    // + 450 * 256 = 115217. The mask keeps a larger scaling out of the other fields: 17 is stored
    // as 1.
    return (PageScaling & 15) | (AutoRotateCenter == 1 ? 16 : 0) | ((450 + Position) << 8);
  });
}

WideString TZembra::GetPrinterNames() {
  return Guard(WideString(), [&] {
    WideString Result;
    for (const std::string& Name : platform::GetPrinterNames()) {
      // Testing Result for emptiness is enough to place the commas, since even an empty name adds
      // its two quotes.
      if (!Result.empty()) Result += u',';
      Result += u'"' + UTF8ToWide(Name) + u'"';
    }
    return Result;
  });
}

int32_t TZembra::SetPrinterDevModeFromString(const ByteString& Source) {
  return Guard(0, [&] {
    // The block is kept byte for byte and is not parsed here, so 1 says only that it was stored.
    FState->PrinterDevMode = Source;
    return 1;
  });
}

// ===========================================================================
// Text extraction of the selected document

int32_t TZembra::SetTextExtractionWordGap(double NewWordGap) {
  return Guard(0, [&] {
    // The option lives in the selected document, not in the engine, so it does not follow the
    // selection to another document.
    FState->SelDoc->TextExtractOptions.WordGap = NewWordGap;
    return 1;
  });
}

int32_t TZembra::SetTextExtractionOptions(int32_t OptionID, int32_t NewValue) {
  return Guard(0, [&] {
    // The value is checked before the option number, and both refusals leave the options
    // untouched.
    if (NewValue != 0 && NewValue != 1) return 0;
    const bool V = NewValue == 1;
    TZMLExtractionOptions& O = FState->SelDoc->TextExtractOptions;
    switch (OptionID) {
      case 1: O.IgnoreFont = V; break;
      case 2: O.IgnoreColor = V; break;
      case 3: O.IgnoreBlocks = V; break;
      case 4: O.OutputCMYK = V; break;
      case 5: O.SortBlocks = V; break;
      case 6: O.IgnoreDescenders = V; break;
      default: return 0;
    }
    return 1;
  });
}

int32_t TZembra::SetTextExtractionArea(double Left, double Top, double Width, double Height) {
  return Guard(0, [&] {
    TZMLExtractionOptions& O = FState->SelDoc->TextExtractOptions;
    // A width or height of 0 switches the area off and answers 2, so the caller can tell this from
    // an area that was set (1). The old coordinates stay stored, with HasArea false.
    O.HasArea = Width != 0 && Height != 0;
    if (!O.HasArea) return 2;
    // The area is stored in points, converted at the time of the call.
    O.Left = XToPoints(Left);
    O.Top = YToPoints(Top);
    O.Width = LengthToPoints(Width);
    O.Height = LengthToPoints(Height);
    return 1;
  });
}

int32_t TZembra::SetTextExtractionScaling(int32_t Options, double Horizontal, double Vertical) {
  return Guard(0, [&] {
    // The comparisons are negated so that NaN is refused too; NaN < 1.0 would be false and let it
    // through. Options has no accepted value but 0.
    if (Options != 0 || !(Horizontal >= 1.0) || !(Vertical >= 1.0)) return 0;
    FState->SelDoc->TextExtractOptions.HorzScaleFactor = Horizontal;
    FState->SelDoc->TextExtractOptions.VertScaleFactor = Vertical;
    return 1;
  });
}

// ===========================================================================
// Geospatial dictionaries

namespace {
// A dictionary an identifier names, when it belongs to ADoc.
TPDFDictionary* OwnDict(TPDFDictionary* ADict, TPDFDocument* ADoc) {
  // Comparing the owner with the document's structure turns an identifier from another document
  // into null, so the callers below treat it like an unknown one.
  return ADict && ADict->FOwner == ADoc->Structure() ? ADict : nullptr;
}
}  // namespace

int32_t TZembra::GetPageViewPortCount() {
  return Guard(0, [&] { return FState->SelDoc->GetViewPortCount(); });
}

int32_t TZembra::GetPageViewPortID(int32_t Index) {
  return Guard(0, [&] {
    // Callers count viewports from 1, the document from 0: Index 1 asks for viewport 0.
    TPDFDictionary* VP = FState->SelDoc->GetViewPort(Index - 1);
    return VP ? ObjectToID(VP, FState->SelDoc) : 0;
  });
}

WideString TZembra::GetViewPortName(int32_t ViewPortID) {
  return Guard(WideString(), [&] {
    // An empty result can mean an identifier that is not the selected document's as well as a
    // viewport without a name.
    TPDFDictionary* VP = OwnDict(FromID<TPDFDictionary>(ViewPortID), FState->SelDoc);
    return VP ? VP->TextFor("Name") : WideString();
  });
}

double TZembra::GetViewPortBBox(int32_t ViewPortID, int32_t Dimension) {
  return Guard(0.0, [&] {
    TPDFDictionary* VP = OwnDict(FromID<TPDFDictionary>(ViewPortID), FState->SelDoc);
    // The range must be checked before the cast to TPDFDimension further down, since the number
    // comes straight from the caller.
    if (!VP || Dimension < 0 || Dimension > 5) return 0.0;
    const TPDFRectangle Box = VP->RectFor("BBox");
    // A missing or malformed box answers 0.0, the same as a refused identifier.
    return Box.IsRectangle() ? Box.GetDimension(static_cast<TPDFDimension>(Dimension)) : 0.0;
  });
}

int32_t TZembra::GetViewPortMeasureDict(int32_t ViewPortID) {
  return Guard(0, [&] {
    TPDFDictionary* VP = OwnDict(FromID<TPDFDictionary>(ViewPortID), FState->SelDoc);
    // The null test on VP comes first because OwnDict may have refused the identifier; a viewport
    // without this entry ends in the same 0.
    TPDFDictionary* D = VP ? VP->DictFor("Measure") : nullptr;
    return D ? ObjectToID(D, FState->SelDoc) : 0;
  });
}

int32_t TZembra::GetViewPortPtDataDict(int32_t ViewPortID) {
  return Guard(0, [&] {
    TPDFDictionary* VP = OwnDict(FromID<TPDFDictionary>(ViewPortID), FState->SelDoc);
    TPDFDictionary* D = VP ? VP->DictFor("PtData") : nullptr;
    return D ? ObjectToID(D, FState->SelDoc) : 0;
  });
}

int32_t TZembra::GetImageMeasureDict() {
  return Guard(0, [&] {
    // Without a selected image the answer is 0. The identifier is made for SelDoc because the
    // selected image belongs to that document.
    TPDFDictionary* D = FState->SelImage ? FState->SelImage->GetMeasureDict() : nullptr;
    return D ? ObjectToID(D, FState->SelDoc) : 0;
  });
}

int32_t TZembra::GetImagePtDataDict() {
  return Guard(0, [&] {
    TPDFDictionary* D = FState->SelImage ? FState->SelImage->GetPtDataDict() : nullptr;
    return D ? ObjectToID(D, FState->SelDoc) : 0;
  });
}

}  // namespace zembra
