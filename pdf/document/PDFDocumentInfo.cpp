// TPDFDocument: the document information dictionary and the catalog's own
// entries, viewer settings, page labels, XMP metadata, version, identifier,
// base URI, usage rights, form presence and unsharing of content streams.
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocument.h"

namespace zembra {

namespace {

// Bytes of a string, or the decoded data of a stream; else empty.
ByteString RawValue(TPDFObject* AValue) {
  if (auto* S = dynamic_cast<TPDFString*>(AValue)) return S->AsString();
  if (auto* St = dynamic_cast<TPDFStream*>(AValue)) return St->GetDecodedStream();
  return {};
}

// Stores AValue under AKey of ADict as a string: an existing string takes the
// bytes in place; a stream is emptied and replaced; anything else replaced.
void SetStringEntry(TPDFStructure* AStructure, TPDFDictionary* ADict, const ByteString& AKey,
                    const ByteString& AValue) {
  TPDFObject* Current = ADict->FindValueByKeyName(AKey, true);
  if (auto* S = dynamic_cast<TPDFString*>(Current)) {
    S->SetTo(AValue);
    return;
  }
  if (auto* St = dynamic_cast<TPDFStream*>(Current)) St->SetTo(ByteString(), false);
  ADict->Add(AKey, AStructure->NewString(AValue));
}

}  // namespace

// ---------------------------------------------------------------------------
// Information dictionary

TPDFDictionary* TPDFDocument::InfoDict() {
  if (auto* D = dynamic_cast<TPDFDictionary*>(FTrailer->FindValueByKeyName("Info", true))) return D;
  TPDFDictionary* D = FStructure->NewDictionary();
  FTrailer->Add("Info", NewObjRef(D));
  return D;
}

ByteString TPDFDocument::GetRawInfo(const ByteString& Key) {
  return RawValue(InfoDict()->FindValueByKeyName(Key, true));
}

WideString TPDFDocument::GetInfo(const ByteString& Key) { return PDFTextStringToWide(GetRawInfo(Key)); }

void TPDFDocument::SetRawInfo(const ByteString& Key, const ByteString& Value, TPDFStorageMode /*Mode*/) {
  SetStringEntry(FStructure.get(), InfoDict(), Key, Value);
}

}  // namespace zembra
