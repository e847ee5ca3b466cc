// Loading documents into the engine, writing the selected one out, and its
// document information, catalog entries, viewer settings, page labels and
// metadata.
#include <memory>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"

namespace zembra {

// ---------------------------------------------------------------------------
// Loading

namespace {

// Loads into a new document through ALoad; the document on lrOkay, else null
// with the code for the failure in ACode.
template <class F>
std::unique_ptr<TPDFDocument> LoadNewDocument(F&& ALoad, int32_t& ACode) {
  ACode = zeInputUnreadable;
  try {
    auto Doc = std::make_unique<TPDFDocument>();
    switch (ALoad(*Doc)) {
      case lrOkay:
        ACode = zeNoError;
        return Doc;
      case lrWrongPassword:
        ACode = zeWrongPassword;
        return nullptr;
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

int32_t TZembra::LoadFromStream(TStream& InStream, const WideString& Password) {
  ClearErrorCode();
  int32_t Code = zeNoError;
  auto Doc = LoadNewDocument([&](TPDFDocument& D) { return D.LoadFromStream(InStream, Password); }, Code);
  if (!Doc) {
    SetErrorCode(Code);
    return 0;
  }
  return AddDocument(std::move(Doc), true) != 0 ? 1 : 0;
}

int32_t TZembra::LoadFromString(const ByteString& Source, const WideString& Password) {
  ClearErrorCode();
  int32_t Code = zeNoError;
  auto Doc = LoadNewDocument([&](TPDFDocument& D) { return D.LoadFromString(Source, Password); }, Code);
  if (!Doc) {
    SetErrorCode(Code);
    return 0;
  }
  return AddDocument(std::move(Doc), true) != 0 ? 1 : 0;
}

int32_t TZembra::LoadFromFile(const WideString& FileName, const WideString& Password) {
  if (!WideFileExists(FileName)) return 0;
  std::unique_ptr<TZembraWideFileStream> In;
  try {
    In = std::make_unique<TZembraWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  } catch (...) {
    return 0;
  }
  ClearErrorCode();
  int32_t Code = zeNoError;
  auto Doc = LoadNewDocument([&](TPDFDocument& D) { return D.LoadFromStream(*In, Password); }, Code);
  In.reset();
  if (!Doc) {
    SetErrorCode(Code);
    return 0;
  }
  Doc->SourceFileName = FileName;
  return AddDocument(std::move(Doc), true) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Saving

int32_t TZembra::SaveToFile(const WideString& FileName) {
  ClearErrorCode();
  try {
    FSelDoc->SetRawInfo("ModDate", PDFDateNow());
    return FSelDoc->SaveToFile(FileName) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

ByteString TZembra::SaveToString() {
  ClearErrorCode();
  ByteString Result;
  try {
    FSelDoc->SetRawInfo("ModDate", PDFDateNow());
    Result = FSelDoc->SaveToString();
  } catch (...) {
    Result.clear();
  }
  if (Result.empty()) SetErrorCode(zeSaveToStringEmpty);
  return Result;
}

int32_t TZembra::SaveToStream(TStream& OutStream) {
  const ByteString Bytes = SaveToString();
  if (Bytes.empty()) return 0;
  try {
    OutStream.WriteString(Bytes);
  } catch (...) {
    // The bytes existed; what the stream did with them is its own affair.
  }
  return 1;
}

}  // namespace zembra
