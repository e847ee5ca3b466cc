// The engine object itself: construction, documents, selection, identifiers,
// string-list results, progress and the temporary directory.
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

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
  // An empty TMPDIR counts as unset; passed on, it would become "/" once the constructor adds the
  // trailing delimiter.
  const char* Env = std::getenv("TMPDIR");
  WideString Path = (Env && *Env) ? UTF8ToWide(Env) : WideString(u"/tmp");
  return Path;
}

// "/tmp" becomes "/tmp/", "/tmp/" stays as it is and an empty path becomes "/". TestTempPath
// appends its file name straight to the stored path and relies on this ending.
WideString WithTrailingDelimiter(WideString APath) {
  if (APath.empty() || APath.back() != u'/') APath.push_back(u'/');
  return APath;
}

// Sets an entry of the information dictionary to a plain string.
void SetInfoString(TPDFDocument& ADoc, const char* AKey, const ByteString& AValue) {
  // A document without a trailer or an Info dictionary is left unchanged, and the caller gets no
  // sign of it.
  TPDFDictionary* Trailer = ADoc.Trailer();
  if (!Trailer) return;
  TPDFDictionary* Info = Trailer->DictFor("Info");
  if (!Info) return;
  Info->Add(AKey, ADoc.Structure()->NewString(AValue));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TZembraState::~TZembraState() {
  // The documents go first: objects they own die with them, and nothing may
  // resolve to them through the registry afterwards.
  SelDoc = nullptr;
  SelImage = nullptr;
  SelFont = nullptr;
  Docs.clear();
  // These entries are plain object pointers, so the lists have to be deleted by hand. Each slot is
  // cleared so that FileLists holds no dangling pointer until it is destroyed itself.
  for (int32_t I = 0; I < FileLists.Count(); ++I) {
    delete static_cast<TZembraStringList*>(FileLists.GetObject(I));
    FileLists.PutObject(I, nullptr);
  }
}

TZembra::TZembra(const WideString& ADefaultProducer) : FState(std::make_unique<TZembraState>()) {
  FState->DefaultProducer = ADefaultProducer;
  FState->TempPath = WithTrailingDelimiter(SystemTempPath());

  // The engine is never without a selected document. Failing to make the
  // first one (memory) leaves nothing to work on, so that failure is raised.
  std::unique_ptr<TPDFDocument> Doc = MakeBlankDocument();
  // MakeBlankDocument reports failure as null, which is turned back into an exception here because
  // a constructor has no result to return.
  if (!Doc) throw std::bad_alloc();
  TPDFDocument* Raw = Doc.get();
  FState->Docs.push_back(std::move(Doc));
  ObjectToID(Raw);
  DoSelectDocument(Raw);
}

// Defined here, where TZembraState is a complete type, because the smart pointer needs that to
// delete it.
TZembra::~TZembra() = default;

// ---------------------------------------------------------------------------
// Services and settings kept in the state

int32_t TZembra::LastErrorCode() const try { return FState->LastErrorCode; } catch (...) { return GuardFailure(0); }
WideString TZembra::LastErrorText() const try {
  return FState->LastErrorText;
} catch (...) {
  return GuardFailure(WideString());
}

void TZembra::ClearErrorCode() noexcept {
  FState->LastErrorCode = zeNoError;
  FState->LastErrorText.clear();
}

// Sets the code alone; the text stays as it was last noted or cleared.
void TZembra::SetErrorCode(int32_t ACode) noexcept { FState->LastErrorCode = ACode; }

// Called inside a catch block only: the exception being handled is thrown
// again to read its message.
void TZembra::NoteCaughtException(int32_t ACode) const noexcept {
  // With kKeepErrorCode an earlier code survives, while the text is still replaced by that of the
  // current exception.
  if (ACode != kKeepErrorCode) FState->LastErrorCode = ACode;
  // Cleared before the message is read, so that a failed conversion or a foreign exception leaves
  // an empty text and not the message of an older error.
  FState->LastErrorText.clear();
  try {
    // With no exception being handled, this statement would end the program through
    // std::terminate.
    throw;
  } catch (const std::exception& E) {
    // The conversion allocates and may throw; since the method is noexcept, an exception leaving
    // it would end the program.
    try {
      FState->LastErrorText = UTF8ToWide(E.what());
    } catch (...) {
      // No room for the text: the code alone tells.
    }
  } catch (...) {
    // Not an exception of the library: no message to keep.
  }
}
TZembraRegistry& TZembra::Registry() const { return FState->Registry; }

WideString TZembra::GetTempPath() const try {
  return FState->TempPath;
} catch (...) {
  return GuardFailure(WideString());
}
const WideString& TZembra::DefaultProducer() const noexcept { return FState->DefaultProducer; }
const TZembraProgressCallback& TZembra::OnProgress() const noexcept { return FState->OnProgress; }
void TZembra::SetOnProgress(TZembraProgressCallback AOnProgress) try {
  FState->OnProgress = std::move(AOnProgress);
} catch (...) {
  GuardFailure();
}
void TZembra::SetFingerprintKey(const ByteString& AKey) try {
  FState->FingerprintKey = AKey;
} catch (...) {
  GuardFailure();
}

// Gives null when CreateBlank fails, so callers must test the result. The default producer is
// written as both Producer and Creator.
std::unique_ptr<TPDFDocument> TZembra::MakeBlankDocument() {
  return Guard(std::unique_ptr<TPDFDocument>(), [&]() -> std::unique_ptr<TPDFDocument> {
    auto Doc = std::make_unique<TPDFDocument>();
    if (!Doc->CreateBlank()) return nullptr;
    const ByteString Producer = WideToAnsi(FState->DefaultProducer);
    SetInfoString(*Doc, "Producer", Producer);
    SetInfoString(*Doc, "Creator", Producer);
    SetInfoString(*Doc, "CreationDate", PDFDateNow());
    SetInfoString(*Doc, "ModDate", PDFDateNow());
    return Doc;
  });
}

// ---------------------------------------------------------------------------
// Documents and selection

WideString TZembra::LibraryVersion() try {
  // Asking for the version also wipes the last error, so an error has to be read before this call.
  ClearErrorCode();
  return kZembraLibraryVersion;
} catch (...) {
  return GuardFailure(WideString());
}

int32_t TZembra::DocumentCount() const try {
  return static_cast<int32_t>(FState->Docs.size());
} catch (...) {
  return GuardFailure(0);
}

// Zero-based position, or -1 for null or a document not in the list. Addresses are compared
// without being dereferenced.
int32_t TZembra::IndexOfDocument(const TPDFDocument* ADoc) const {
  if (!ADoc) return -1;
  for (size_t I = 0; I < FState->Docs.size(); ++I)
    if (FState->Docs[I].get() == ADoc) return static_cast<int32_t>(I);
  return -1;
}

// Being registered is not enough: the document must also be in Docs, otherwise the result is null.
TPDFDocument* TZembra::DocumentFromID(int32_t AID) const {
  TPDFDocument* Doc = FromID<TPDFDocument>(AID);
  return IndexOfDocument(Doc) >= 0 ? Doc : nullptr;
}

int32_t TZembra::GetDocumentID(int32_t Index) try {
  // Callers count from 1: Index 1 is Docs[0], and 0 or anything above the count gives 0.
  if (Index < 1 || Index > DocumentCount()) return 0;
  return ObjectToID(FState->Docs[static_cast<size_t>(Index - 1)].get());
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SelectedDocument() try { return ObjectToID(FState->SelDoc); } catch (...) { return GuardFailure(0); }

void TZembra::DoSelectDocument(TPDFDocument* ADoc) {
  FState->SelDoc = ADoc;
  // The first image and the first font of the document become selected.
  FState->SelImage = ADoc ? ADoc->Image(0) : nullptr;
  FState->SelFont = ADoc ? ADoc->GetFont(0) : nullptr;
}

int32_t TZembra::SelectDocument(int32_t DocumentID) try {
  TPDFDocument* Doc = DocumentFromID(DocumentID);
  if (!Doc) return 0;
  DoSelectDocument(Doc);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// Takes ownership in every case. On failure the result is 0, the document is freed and the
// selection stays as it was.
int32_t TZembra::AddDocument(std::unique_ptr<TPDFDocument> ADoc, bool ASelect) {
  if (!ADoc) return 0;
  // The address is taken before the move, which leaves ADoc empty; moving the pointer into the
  // list does not move the document.
  TPDFDocument* Raw = ADoc.get();
  // A document the list cannot take is freed with ADoc.
  const bool Taken = Guard(false, [&] {
    FState->Docs.push_back(std::move(ADoc));
    return true;
  });
  if (!Taken) return 0;
  const int32_t ID = ObjectToID(Raw);
  // Without an identifier nobody could reach the document, so it is taken out again. pop_back
  // frees it, and Raw must not be used after that.
  if (ID == 0) {
    FState->Docs.pop_back();
    return 0;
  }
  if (ASelect) DoSelectDocument(Raw);
  return ID;
}

int32_t TZembra::NewDocument() try {
  return AddDocument(MakeBlankDocument(), true);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::RemoveDocument(int32_t DocumentID) try {
  TPDFDocument* Doc = DocumentFromID(DocumentID);
  if (!Doc) return 0;
  // The last document is replaced before it is removed, so the engine keeps one throughout.
  // NewDocument also selects the replacement, and if it fails nothing is removed.
  if (FState->Docs.size() == 1 && NewDocument() == 0) return 0;
  if (FState->SelDoc == Doc) {
    const int32_t Index = IndexOfDocument(Doc);
    // The preceding document takes over: removing index 2 selects index 1. Removing index 0
    // selects index 1, which exists because the list holds at least two documents here.
    DoSelectDocument(FState->Docs[Index > 0 ? static_cast<size_t>(Index - 1) : 1].get());
  }
  // Nothing may resolve to the document or to what it owns once it is gone.
  ForgetObjectsOwnedBy(Doc);
  ForgetObject(Doc);
  FState->Docs.erase(FState->Docs.begin() + IndexOfDocument(Doc));
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// ---------------------------------------------------------------------------
// Identifiers

void TZembra::ForgetObject(const void* AObject) {
  if (!AObject) return;
  // SelDoc is not touched here, so a selected document must be deselected before it is forgotten,
  // as RemoveDocument does.
  FState->Registry.Forget(AObject);
  if (FState->SelImage == AObject) FState->SelImage = nullptr;
  if (FState->SelFont == AObject) FState->SelFont = nullptr;
}

void TZembra::ForgetObjectsOwnedBy(const void* AOwner) {
  if (!AOwner) return;
  // Selections belong to the selected document: when that is the owner they
  // go with it.
  if (FState->SelDoc == AOwner) {
    FState->SelImage = nullptr;
    FState->SelFont = nullptr;
  }
  // The owner's own entry is dropped separately, through ForgetObject.
  FState->Registry.ForgetOwnedBy(AOwner);
}

// ---------------------------------------------------------------------------
// String-list results

TZembraStringList* TZembra::StringListFromID(int32_t AID) const {
  TZembraStringList* List = FromID<TZembraStringList>(AID);
  if (!List) return nullptr;
  // String lists and analysis results share one type, so the type cannot tell their identifiers
  // apart. Membership in StringLists does: the identifier of an analysis result gives null here.
  for (const auto& Held : FState->StringLists)
    if (Held.get() == List) return List;
  return nullptr;
}

TZembraStringList* TZembra::AnalysisFromID(int32_t AID) const {
  TZembraStringList* List = FromID<TZembraStringList>(AID);
  if (!List) return nullptr;
  // The counterpart of StringListFromID, searching AnalysisInfo, so that a string-list identifier
  // is refused.
  for (const auto& Held : FState->AnalysisInfo)
    if (Held.get() == List) return List;
  return nullptr;
}

int32_t TZembra::AddStringListResult(std::unique_ptr<TZembraStringList> AList) {
  if (!AList) return 0;
  TZembraStringList* Raw = AList.get();
  const bool Taken = Guard(false, [&] {
    FState->StringLists.push_back(std::move(AList));
    return true;
  });
  if (!Taken) return 0;
  return ObjectToID(Raw);
}

int32_t TZembra::GetStringListCount(int32_t StringListID) try {
  TZembraStringList* List = StringListFromID(StringListID);
  // 0 stands for an unknown identifier as well as for an empty list.
  return List ? List->Count() : 0;
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetStringListItem(int32_t StringListID, int32_t ItemIndex) try {
  TZembraStringList* List = StringListFromID(StringListID);
  // Items are numbered from 1 for callers and from 0 in the list; an index outside the range gives
  // an empty text.
  if (!List || ItemIndex < 1 || ItemIndex > List->Count()) return {};
  return Guard(WideString(), [&] { return UTF8ToWide(List->Get(ItemIndex - 1)); });
} catch (...) {
  return GuardFailure(WideString());
}

// ---------------------------------------------------------------------------
// Progress

void TZembra::ReportProgress(int32_t Progress) {
  if (!FState->OnProgress) return;
  const double Scaled = static_cast<double>(Progress) * FState->SubProgressScale + FState->SubProgressOffset;
  // Halves go to the even neighbour (the default rounding mode).
  double Rounded = std::nearbyint(Scaled);
  // clamp would let a NaN through, and converting one to an integer is undefined, so it is
  // replaced first. The clamp that follows does the same service for values too large to convert.
  if (std::isnan(Rounded)) Rounded = 0;
  Rounded = std::clamp(Rounded, static_cast<double>(std::numeric_limits<int32_t>::min()),
                       static_cast<double>(std::numeric_limits<int32_t>::max()));
  const int64_t R = static_cast<int64_t>(Rounded);
  // A count of zero or less means undivided work and keeps the divisions below defined.
  const int64_t Count = FState->SubProgressCount > 0 ? FState->SubProgressCount : 1;
  // Each piece covers an equal share of the whole. With scale 1, offset 0, 4 pieces, piece 3 and
  // Progress 50, this is 50 / 4 = 12 plus 2 * 100 / 4 = 50, so 62 is reported. Both divisions drop
  // their fraction, and 64 bits keep the product from overflowing.
  const int64_t V64 = R / Count + (static_cast<int64_t>(FState->SubProgressPiece) - 1) * 100 / Count;
  const int32_t V = static_cast<int32_t>(std::clamp<int64_t>(V64, std::numeric_limits<int32_t>::min(),
                                                              std::numeric_limits<int32_t>::max()));
  if (V == FState->LastProgress) return;
  // Stored before the call, so a report of the same value made from within the callback is
  // dropped.
  FState->LastProgress = V;
  FState->OnProgress(V);
}

void TZembra::ReportProgressComplete() {
  // LastProgress is neither consulted nor updated, so a listener may receive 100 twice.
  if (FState->OnProgress) FState->OnProgress(100);
}

// ---------------------------------------------------------------------------
// Temporary directory

int32_t TZembra::TestTempPath() try {
  if (!WideDirectoryExists(FState->TempPath)) return 0;
  const WideString Probe = FState->TempPath + AnsiToWide(GenerateUniqueID()) + u".dat";
  if (WideFileExists(Probe)) WideDeleteFile(Probe);
  // A leftover that cannot be deleted ends the test, since it would no longer show whether a new
  // file can be created.
  if (WideFileExists(Probe)) return 0;

  const int32_t Result = Guard(0, [&] {
    // The range is 1 to 65534, so the two bytes are never both 00 or both FF. They are written low
    // byte first: 0x1234 becomes 34 12.
    const uint16_t Value = static_cast<uint16_t>(1 + SecureRandomUInt32() % 65534);
    const uint8_t Written[2] = {static_cast<uint8_t>(Value & 0xFF), static_cast<uint8_t>(Value >> 8)};
    bool WroteAll = false;
    {
      TZembraWideFileStream Out(Probe, fmCreate);
      WroteAll = Out.Write(Written, 2) == 2;
      // Close stands first so that it runs even after a short write; its own failure also fails
      // the test.
      WroteAll = Out.Close() && WroteAll;
    }
    if (WroteAll) {
      TZembraWideFileStream In(Probe, fmOpenRead);
      // The zeros cannot pass for the written value, which is never 0.
      uint8_t Read[2] = {0, 0};
      if (In.Read(Read, 2) == 2 && Read[0] == Written[0] && Read[1] == Written[1]) return 1;
    }
    return 0;
  });
  // Placed after the guarded part, so the probe is also removed when writing or reading it failed.
  if (WideFileExists(Probe)) WideDeleteFile(Probe);
  return Result;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetTempPath(const WideString& NewPath) try {
  const WideString Previous = FState->TempPath;
  // TestTempPath examines the stored path, so the new one has to be in place before the test; a
  // result of 0 brings the previous one back.
  FState->TempPath = WithTrailingDelimiter(NewPath);
  const int32_t Result = WideDirectoryExists(FState->TempPath) ? TestTempPath() : 0;
  if (Result == 0) FState->TempPath = Previous;
  return Result;
} catch (...) {
  return GuardFailure(0);
}

}  // namespace zembra
