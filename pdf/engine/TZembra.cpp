// The engine object itself: construction, documents, selection, identifiers,
// string-list results, progress and the temporary directory.
#include "pdf/engine/TZembra.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraRandom.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"

namespace zembra {

namespace {

// The system's temporary directory: $TMPDIR when set, else /tmp.
WideString SystemTempPath() {
  const char* Env = std::getenv("TMPDIR");
  WideString Path = (Env && *Env) ? UTF8ToWide(Env) : WideString(u"/tmp");
  return Path;
}

WideString WithTrailingDelimiter(WideString APath) {
  if (APath.empty() || APath.back() != u'/') APath.push_back(u'/');
  return APath;
}

// Sets an entry of the information dictionary to a plain string.
void SetInfoString(TPDFDocument& ADoc, const char* AKey, const ByteString& AValue) {
  TPDFDictionary* Trailer = ADoc.Trailer();
  if (!Trailer) return;
  auto* Info = dynamic_cast<TPDFDictionary*>(Trailer->FindValueByKeyName("Info", true));
  if (!Info) return;
  Info->Add(AKey, ADoc.Structure()->NewString(AValue));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TZembra::TZembra(const WideString& ADefaultProducer) : FDefaultProducer(ADefaultProducer) {
  FGDIPlusSettings.FileName = u"gdiplus.dll";
  FGDIPlusSettings.Smoothing = true;
  FGDIPlusSettings.UseGDIPlus = true;
  FGDIPlusSettings.AccurateInterpolation = true;
  FGDIPlusSettings.SmoothImages = false;
  FGDIPlusSettings.ProcessNullPath = true;
  FGDIPlusSettings.MonoThreshold = 0;

  FTempPath = WithTrailingDelimiter(SystemTempPath());

  // The engine is never without a selected document. Failing to make the
  // first one (memory) leaves nothing to work on, so that failure is raised.
  std::unique_ptr<TPDFDocument> Doc = MakeBlankDocument();
  if (!Doc) throw std::bad_alloc();
  TPDFDocument* Raw = Doc.get();
  FDocs.push_back(std::move(Doc));
  ObjectToID(Raw);
  DoSelectDocument(Raw);
}

TZembra::~TZembra() {
  // The documents go first: objects they own die with them, and nothing may
  // resolve to them through the registry afterwards.
  FSelDoc = nullptr;
  FSelImage = nullptr;
  FSelFont = nullptr;
  FDocs.clear();
  for (int32_t I = 0; I < FFileLists.Count(); ++I) {
    delete static_cast<TZembraStringList*>(FFileLists.GetObject(I));
    FFileLists.PutObject(I, nullptr);
  }
}

std::unique_ptr<TPDFDocument> TZembra::MakeBlankDocument() {
  try {
    auto Doc = std::make_unique<TPDFDocument>();
    if (!Doc->CreateBlank()) return nullptr;
    const ByteString Producer = WideToAnsi(FDefaultProducer);
    SetInfoString(*Doc, "Producer", Producer);
    SetInfoString(*Doc, "Creator", Producer);
    SetInfoString(*Doc, "CreationDate", PDFDateNow());
    SetInfoString(*Doc, "ModDate", PDFDateNow());
    return Doc;
  } catch (...) {
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Documents and selection

WideString TZembra::LibraryVersion() {
  ClearErrorCode();
  return kZembraLibraryVersion;
}

int32_t TZembra::DocumentCount() const { return static_cast<int32_t>(FDocs.size()); }

int32_t TZembra::IndexOfDocument(const TPDFDocument* ADoc) const {
  if (!ADoc) return -1;
  for (size_t I = 0; I < FDocs.size(); ++I)
    if (FDocs[I].get() == ADoc) return static_cast<int32_t>(I);
  return -1;
}

TPDFDocument* TZembra::DocumentFromID(int32_t AID) const {
  TPDFDocument* Doc = FromID<TPDFDocument>(AID);
  return IndexOfDocument(Doc) >= 0 ? Doc : nullptr;
}

int32_t TZembra::GetDocumentID(int32_t Index) {
  if (Index < 1 || Index > DocumentCount()) return 0;
  return ObjectToID(FDocs[static_cast<size_t>(Index - 1)].get());
}

int32_t TZembra::SelectedDocument() { return ObjectToID(FSelDoc); }

void TZembra::DoSelectDocument(TPDFDocument* ADoc) {
  FSelDoc = ADoc;
  // The first image and the first font of the document become selected. The
  // document keeps no font list yet, so there is no font.
  FSelImage = ADoc ? ADoc->Image(0) : nullptr;
  FSelFont = nullptr;
}

int32_t TZembra::SelectDocument(int32_t DocumentID) {
  TPDFDocument* Doc = DocumentFromID(DocumentID);
  if (!Doc) return 0;
  DoSelectDocument(Doc);
  return 1;
}

int32_t TZembra::AddDocument(std::unique_ptr<TPDFDocument> ADoc, bool ASelect) {
  if (!ADoc) return 0;
  TPDFDocument* Raw = ADoc.get();
  try {
    FDocs.push_back(std::move(ADoc));
  } catch (...) {
    return 0;
  }
  const int32_t ID = ObjectToID(Raw);
  if (ID == 0) {
    FDocs.pop_back();
    return 0;
  }
  if (ASelect) DoSelectDocument(Raw);
  return ID;
}

int32_t TZembra::NewDocument() { return AddDocument(MakeBlankDocument(), true); }

int32_t TZembra::RemoveDocument(int32_t DocumentID) {
  TPDFDocument* Doc = DocumentFromID(DocumentID);
  if (!Doc) return 0;
  if (FDocs.size() == 1 && NewDocument() == 0) return 0;
  if (FSelDoc == Doc) {
    const int32_t Index = IndexOfDocument(Doc);
    DoSelectDocument(FDocs[Index > 0 ? static_cast<size_t>(Index - 1) : 1].get());
  }
  // Nothing may resolve to the document or to what it owns once it is gone.
  ForgetObjectsOwnedBy(Doc);
  ForgetObject(Doc);
  FDocs.erase(FDocs.begin() + IndexOfDocument(Doc));
  return 1;
}

// ---------------------------------------------------------------------------
// Identifiers

void TZembra::ForgetObject(const void* AObject) {
  if (!AObject) return;
  FIntCasts.Forget(AObject);
  if (FSelImage == AObject) FSelImage = nullptr;
  if (FSelFont == AObject) FSelFont = nullptr;
}

void TZembra::ForgetObjectsOwnedBy(const void* AOwner) {
  if (!AOwner) return;
  // Selections belong to the selected document: when that is the owner they
  // go with it.
  if (FSelDoc == AOwner) {
    FSelImage = nullptr;
    FSelFont = nullptr;
  }
  FIntCasts.ForgetOwnedBy(AOwner);
}

// ---------------------------------------------------------------------------
// String-list results

TZembraStringList* TZembra::StringListFromID(int32_t AID) const {
  TZembraStringList* List = FromID<TZembraStringList>(AID);
  if (!List) return nullptr;
  for (const auto& Held : FStringLists)
    if (Held.get() == List) return List;
  return nullptr;
}

TZembraStringList* TZembra::AnalysisFromID(int32_t AID) const {
  TZembraStringList* List = FromID<TZembraStringList>(AID);
  if (!List) return nullptr;
  for (const auto& Held : FAnalysisInfo)
    if (Held.get() == List) return List;
  return nullptr;
}

int32_t TZembra::AddStringListResult(std::unique_ptr<TZembraStringList> AList) {
  if (!AList) return 0;
  TZembraStringList* Raw = AList.get();
  try {
    FStringLists.push_back(std::move(AList));
  } catch (...) {
    return 0;
  }
  return ObjectToID(Raw);
}

int32_t TZembra::GetStringListCount(int32_t StringListID) {
  TZembraStringList* List = StringListFromID(StringListID);
  return List ? List->Count() : 0;
}

WideString TZembra::GetStringListItem(int32_t StringListID, int32_t ItemIndex) {
  TZembraStringList* List = StringListFromID(StringListID);
  if (!List || ItemIndex < 1 || ItemIndex > List->Count()) return {};
  try {
    return UTF8ToWide(List->Get(ItemIndex - 1));
  } catch (...) {
    return {};
  }
}

// ---------------------------------------------------------------------------
// Progress

void TZembra::ReportProgress(int32_t Progress) {
  if (!FOnProgress) return;
  const double Scaled = static_cast<double>(Progress) * FSubProgressScale + FSubProgressOffset;
  // Halves go to the even neighbour (the default rounding mode).
  double Rounded = std::nearbyint(Scaled);
  if (std::isnan(Rounded)) Rounded = 0;
  Rounded = std::clamp(Rounded, static_cast<double>(std::numeric_limits<int32_t>::min()),
                       static_cast<double>(std::numeric_limits<int32_t>::max()));
  const int64_t R = static_cast<int64_t>(Rounded);
  const int64_t Count = FSubProgressCount > 0 ? FSubProgressCount : 1;
  const int64_t V64 = R / Count + (static_cast<int64_t>(FSubProgressPiece) - 1) * 100 / Count;
  const int32_t V = static_cast<int32_t>(std::clamp<int64_t>(V64, std::numeric_limits<int32_t>::min(),
                                                              std::numeric_limits<int32_t>::max()));
  if (V == FLastProgress) return;
  FLastProgress = V;
  FOnProgress(V);
}

void TZembra::ReportProgressComplete() {
  if (FOnProgress) FOnProgress(100);
}

// ---------------------------------------------------------------------------
// Temporary directory

int32_t TZembra::TestTempPath() {
  if (!WideDirectoryExists(FTempPath)) return 0;
  const WideString Probe = FTempPath + AnsiToWide(GenerateUniqueID()) + u".dat";
  if (WideFileExists(Probe)) WideDeleteFile(Probe);
  if (WideFileExists(Probe)) return 0;

  int32_t Result = 0;
  try {
    const uint16_t Value = static_cast<uint16_t>(1 + SecureRandomUInt32() % 65534);
    const uint8_t Written[2] = {static_cast<uint8_t>(Value & 0xFF), static_cast<uint8_t>(Value >> 8)};
    bool WroteAll = false;
    {
      TZembraWideFileStream Out(Probe, fmCreate);
      WroteAll = Out.Write(Written, 2) == 2;
      WroteAll = Out.Close() && WroteAll;
    }
    if (WroteAll) {
      TZembraWideFileStream In(Probe, fmOpenRead);
      uint8_t Read[2] = {0, 0};
      if (In.Read(Read, 2) == 2 && Read[0] == Written[0] && Read[1] == Written[1]) Result = 1;
    }
  } catch (...) {
    Result = 0;
  }
  if (WideFileExists(Probe)) WideDeleteFile(Probe);
  return Result;
}

int32_t TZembra::SetTempPath(const WideString& NewPath) {
  const WideString Previous = FTempPath;
  FTempPath = WithTrailingDelimiter(NewPath);
  const int32_t Result = WideDirectoryExists(FTempPath) ? TestTempPath() : 0;
  if (Result == 0) FTempPath = Previous;
  return Result;
}

}  // namespace zembra
