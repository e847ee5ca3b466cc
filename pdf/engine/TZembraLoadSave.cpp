// Loading documents into the engine, writing the selected one out, and its
// document information, catalog entries, viewer settings, page labels and
// metadata.
#include <memory>
#include <string_view>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

// ---------------------------------------------------------------------------
// Loading

namespace {

// Loads into a new document through ALoad; the document on lrOkay, else null
// with the code for the failure in ACode (which stays zeInputUnreadable when
// ALoad raises).
template <class F>
std::unique_ptr<TPDFDocument> LoadNewDocument(F&& ALoad, int32_t& ACode) {
  ACode = zeInputUnreadable;
  // The new document is owned here until it is returned, so each failing path frees it and the
  // documents already in the engine are not involved.
  auto Doc = std::make_unique<TPDFDocument>();
  switch (ALoad(*Doc)) {
    case lrOkay:
      ACode = zeNoError;
      return Doc;
    case lrWrongPassword:
      ACode = zeWrongPassword;
      return nullptr;
    case lrEncryptionNotSupported:
      ACode = zeEncryptionNotSupported;
      return nullptr;
    // Every other result, lrError among them, keeps the zeInputUnreadable set at the start.
    default:
      return nullptr;
  }
}

using TDocumentPtr = std::unique_ptr<TPDFDocument>;

}  // namespace

// Loading has two stages: the document is read completely on its own, and only then does
// AddDocument hand it to the engine. A failed read therefore ends with an error code and adds
// nothing.
int32_t TZembra::LoadFromStream(TStream& InStream, const WideString& Password) try {
  ClearErrorCode();
  int32_t Code = zeNoError;
  auto Doc = Guard(TDocumentPtr(), [&] {
    return LoadNewDocument([&](TPDFDocument& D) { return D.LoadFromStream(InStream, Password); }, Code);
  });
  if (!Doc) {
    SetErrorCode(Code);
    return 0;
  }
  return AddDocument(std::move(Doc), true) != 0 ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::LoadFromString(const ByteString& Source, const WideString& Password) try {
  ClearErrorCode();
  int32_t Code = zeNoError;
  auto Doc = Guard(TDocumentPtr(), [&] {
    return LoadNewDocument([&](TPDFDocument& D) { return D.LoadFromString(Source, Password); }, Code);
  });
  if (!Doc) {
    SetErrorCode(Code);
    return 0;
  }
  return AddDocument(std::move(Doc), true) != 0 ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::LoadFromFile(const WideString& FileName, const WideString& Password) try {
  ClearErrorCode();
  // A file that is not there, or that cannot be opened, fails with its code
  // like every other failure, so a caller never reads a stale or empty code.
  if (!WideFileExists(FileName)) {
    // A folder of that name exists but cannot be read as a file, so it gets a different code from
    // a name that leads to nothing.
    SetErrorCode(WideDirectoryExists(FileName) ? zeInputUnreadable : zeInputNotFound);
    return 0;
  }
  // The stream is held outside the lambda so that it can be closed at a chosen point below. The
  // share mode keeps other programs from writing to the file while it is being read.
  auto In = Guard(std::unique_ptr<TZembraWideFileStream>(), zeInputUnreadable, [&] {
    return std::make_unique<TZembraWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  });
  if (!In) {
    SetErrorCode(zeInputUnreadable);
    return 0;
  }
  int32_t Code = zeNoError;
  auto Doc = Guard(TDocumentPtr(), [&] {
    return LoadNewDocument([&](TPDFDocument& D) { return D.LoadFromStream(*In, Password); }, Code);
  });
  // The file is closed before the document joins the engine, so nothing in the document may read
  // through this stream later. Closing it also lifts the lock on writers, even when the load
  // failed.
  In.reset();
  if (!Doc) {
    SetErrorCode(Code);
    return 0;
  }
  // Of the three ways to load, only this one records a name, and GetDocumentFileName returns it.
  Doc->SourceFileName = FileName;
  return AddDocument(std::move(Doc), true) != 0 ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

// Runs a complete load and then drops the document on return. AddDocument is never called, so the
// engine's documents and its selection stay as they are, and only the result and the error code
// remain.
int32_t TZembra::ProbeLoadFromFile(const WideString& FileName, const WideString& Password) try {
  ClearErrorCode();
  // The answers of LoadFromFile, step for step.
  if (!WideFileExists(FileName)) {
    SetErrorCode(WideDirectoryExists(FileName) ? zeInputUnreadable : zeInputNotFound);
    return 0;
  }
  int32_t Code = zeNoError;
  bool Opened = true;
  auto Doc = Guard(TDocumentPtr(), [&] {
    return LoadNewDocument(
        [&](TPDFDocument& D) {
          // A failure to open the file is caught here and turned into lrError, so it ends as an
          // ordinary load result. Opened remembers the cause, and the code set after the load then
          // matches what LoadFromFile reports for a file it cannot open.
          try {
            return D.LoadFromFile(FileName, Password);
          } catch (const EFCreateError&) {
            Opened = false;
            return lrError;
          }
        },
        Code);
  });
  if (!Opened) Code = zeInputUnreadable;
  if (!Doc) {
    SetErrorCode(Code);
    return 0;
  }
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// ---------------------------------------------------------------------------
// Saving

int32_t TZembra::SaveToFile(const WideString& FileName) try {
  ClearErrorCode();
  const bool Saved = Guard(false, [&] {
    // The date must be set before writing to be part of the file. It stays in the document in
    // memory even if the save then fails.
    FState->SelDoc->SetRawInfo("ModDate", PDFDateNow());
    return FState->SelDoc->SaveToFile(FileName);
  });
  // A file that could not be made or written completely (a missing folder,
  // a full disk) is a failure with its code; the old file is left as it was.
  if (!Saved) SetErrorCode(zeOutputWriteFailed);
  return Saved ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

ByteString TZembra::SaveToString() try {
  ClearErrorCode();
  ByteString Result = Guard(ByteString(), [&] {
    FState->SelDoc->SetRawInfo("ModDate", PDFDateNow());
    return FState->SelDoc->SaveToString();
  });
  // No valid PDF file is empty, so an empty result can stand for failure, whether the save raised
  // or produced nothing.
  if (Result.empty()) SetErrorCode(zeSaveToStringEmpty);
  return Result;
} catch (...) {
  return GuardFailure(ByteString());
}

int32_t TZembra::SaveToStream(TStream& OutStream) try {
  // The whole file is built in memory before the first byte goes out, so a failed save leaves the
  // stream untouched. SaveToString has already set the error code in that case, which is why the
  // early return sets none.
  const ByteString Bytes = SaveToString();
  if (Bytes.empty()) return 0;
  // A stream that took only part of the file has no file.
  return Guard(0, zeOutputWriteFailed, [&] {
    OutStream.WriteString(Bytes);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

// ---------------------------------------------------------------------------
// Document information and catalog entries

namespace {

// Entries that the information and catalog operations leave to their own
// operations: a key is reserved when "/" + key occurs in the list.
constexpr std::string_view kReservedInfoKeys = "/Author/Title/Subject/Keywords/Creator/Producer/";
constexpr std::string_view kReservedCatalogKeys =
    "/Type/Version/Extensions/Pages/PageLabels/Names/Dests/ViewerPreferences/PageLayout/PageMode/Outlines"
    "/Threads/OpenAction/AA/URI/AcroForm/Metadata/StructTreeRoot/MarkInfo/Lang/SpiderInfo/OutputIntents"
    "/PieceInfo/OCProperties/Perms/Legal/Requirements/Collection/NeedsRendering";

// The leading slash ties the match to the start of a name: "Mode" is not reserved, although
// "/PageMode" ends with it. The test is case-sensitive.
bool IsReserved(std::string_view AList, const ByteString& AKey) {
  return AList.find("/" + AKey) != std::string_view::npos;
}

// The information keys of GetInformation 1-8.
constexpr const char* kInformationKeys[] = {"Author", "Title",   "Subject",      "Keywords",
                                            "Creator", "Producer", "CreationDate", "ModDate"};

// SetInformation accepts only these texts as a version, so "2.0" leaves the document's version
// unchanged.
constexpr const char* kVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"};

}  // namespace

WideString TZembra::GetInformation(int32_t Key) {
  return Guard(WideString(), [&] {
    // Key 0 is the PDF version, which is not an information entry. The other keys are one higher
    // than their array index, so key 7 reads index 6, CreationDate. An unknown key gives the same
    // empty text as an entry without a value.
    if (Key == 0) return AnsiToWide(FState->SelDoc->Version());
    if (Key >= 1 && Key <= 8) return FState->SelDoc->GetInfo(kInformationKeys[Key - 1]);
    return WideString();
  });
}

int32_t TZembra::SetInformation(int32_t Key, const WideString& NewValue) try {
  ClearErrorCode();
  // Keys 7 and 8, the two dates, can be read with GetInformation but not set here.
  if (Key < 0 || Key > 6) {
    SetErrorCode(zeInformationKey);
    return 0;
  }
  return Guard(0, [&] {
    if (Key == 0) {
      const ByteString V = WideToAnsi(NewValue);
      // The version changes only when the text equals a known one. The length is checked on the
      // wide text as well, so the match does not depend on the conversion alone.
      for (const char* Known : kVersions)
        if (V == Known && NewValue.size() == 3) FState->SelDoc->SetVersion(V);
    } else {
      FState->SelDoc->SetInfo(kInformationKeys[Key - 1], NewValue);
    }
    // Success is judged by reading the value back. With version "1.4", a request for "1.9" matches
    // no known version, the read gives "1.4" and the result is 0, while a request for "1.4"
    // returns 1.
    return GetInformation(Key) == NewValue ? 1 : 0;
  });
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetCustomInformation(const WideString& Key) {
  return Guard(WideString(), [&] {
    const ByteString K = WideToAnsi(Key);
    // A reserved key reads as empty, so the caller cannot tell it from an entry that has no value.
    return IsReserved(kReservedInfoKeys, K) ? WideString() : FState->SelDoc->GetInfo(K);
  });
}

int32_t TZembra::SetCustomInformation(const WideString& Key, const WideString& NewValue) {
  return Guard(0, [&] {
    const ByteString K = WideToAnsi(Key);
    if (IsReserved(kReservedInfoKeys, K)) return 0;
    FState->SelDoc->SetInfo(K, NewValue);
    return 1;
  });
}

int32_t TZembra::RemoveCustomInformation(const WideString& Key) {
  return Guard(0, [&] {
    FState->SelDoc->RemoveInfo(WideToAnsi(Key));
    return 1;
  });
}

WideString TZembra::GetCustomKeys(int32_t Location) {
  return Guard(WideString(), [&] {
    // Location 1 means the information dictionary and 2 the catalog, the same numbers that the
    // custom data operations take.
    if (Location == 1) return AnsiToWide(FState->SelDoc->GetInfoKeys());
    if (Location == 2) return AnsiToWide(FState->SelDoc->GetCatalogKeys());
    return WideString();
  });
}

WideString TZembra::GetCatalogInformation(const WideString& Key) {
  return Guard(WideString(), [&] {
    const ByteString K = WideToAnsi(Key);
    return IsReserved(kReservedCatalogKeys, K) ? WideString() : FState->SelDoc->GetCatalogInfo(K);
  });
}

int32_t TZembra::SetCatalogInformation(const WideString& Key, const WideString& NewValue) {
  return Guard(0, [&] {
    const ByteString K = WideToAnsi(Key);
    if (IsReserved(kReservedCatalogKeys, K)) return 0;
    // Text set here is stored as a string whatever its size. StoreCustomDataFromString is the way
    // to store a catalog entry as a stream.
    FState->SelDoc->SetCatalogInfo(K, NewValue, smString);
    return 1;
  });
}

ByteString TZembra::RetrieveCustomDataToString(const ByteString& Key, int32_t Location) {
  return Guard(ByteString(), [&] {
    if (Location == 1 && !IsReserved(kReservedInfoKeys, Key)) return FState->SelDoc->GetRawInfo(Key);
    if (Location == 2 && !IsReserved(kReservedCatalogKeys, Key)) return FState->SelDoc->GetRawCatalogInfo(Key);
    return ByteString();
  });
}

int32_t TZembra::StoreCustomDataFromString(const ByteString& Key, const ByteString& NewValue, int32_t Location,
                                           int32_t Options) {
  return Guard(0, [&] {
    if (Location == 1) {
      if (IsReserved(kReservedInfoKeys, Key)) return 0;
      FState->SelDoc->SetRawInfo(Key, NewValue);
      return 1;
    }
    if (Location == 2) {
      if (IsReserved(kReservedCatalogKeys, Key)) return 0;
      // Options matters only for the catalog: 1 gives a plain stream, 2 a compressed one, and any
      // other number a string. For location 1 it is ignored.
      const TPDFStorageMode Mode = Options == 1 ? smStream : Options == 2 ? smCompressedStream : smString;
      FState->SelDoc->SetRawCatalogInfo(Key, NewValue, Mode);
      return 1;
    }
    return 0;
  });
}

int32_t TZembra::RetrieveCustomDataToFile(const WideString& Key, const WideString& FileName, int32_t Location) try {
  ClearErrorCode();
  const ByteString Data = RetrieveCustomDataToString(WideToAnsi(Key), Location);
  // A reserved key, an unknown location and an empty entry all end here, before the output file is
  // touched. No write error is set, which separates "nothing to write" from a failed write.
  if (Data.empty()) return 0;
  // The file is replaced only once every byte is written.
  const int32_t Result = Guard(0, [&] {
    TSmartPDFSafeFile Out(FileName, false);
    Out.WriteString(Data);
    return Out.Commit() ? 1 : 0;
  });
  if (Result == 0) SetErrorCode(zeOutputWriteFailed);
  return Result;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::StoreCustomDataFromFile(const WideString& Key, const WideString& FileName, int32_t Location,
                                         int32_t Options) try {
  if (!WideFileExists(FileName)) return 0;
  return Guard(0, [&] {
    TZembraWideFileStream In(FileName, fmOpenRead | fmShareDenyWrite);
    // The file is read into memory in full and then stored through the string operation, so both
    // share the same reserved keys, locations and options.
    const ByteString Data = In.ReadString(In.GetSize());
    return StoreCustomDataFromString(WideToAnsi(Key), Data, Location, Options);
  });
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetBaseURL() {
  return Guard(WideString(), [&] { return AnsiToWide(FState->SelDoc->GetBaseURL()); });
}

int32_t TZembra::SetBaseURL(const WideString& NewBaseURL) {
  return Guard(0, [&] {
    FState->SelDoc->SetBaseURL(WideToAnsi(NewBaseURL));
    return 1;
  });
}

int32_t TZembra::IsTaggedPDF() {
  return Guard(0, [&] { return FState->SelDoc->IsTaggedPDF() ? 1 : 0; });
}

int32_t TZembra::RemoveUsageRights() {
  return Guard(0, [&] { return FState->SelDoc->RemoveUsageRights() ? 1 : 0; });
}

// ---------------------------------------------------------------------------
// Viewer settings, page labels, metadata

int32_t TZembra::SetPageLayout(int32_t NewPageLayout) {
  return Guard(0, [&] {
    // A number outside 0 to 6 is treated as 0 instead of being refused, so SetPageLayout(7) can
    // still return 1.
    if (NewPageLayout < 0 || NewPageLayout > 6) NewPageLayout = 0;
    if (!FState->SelDoc->SetPageLayout(static_cast<TPDFDocument::TPDFPageLayout>(NewPageLayout))) return 0;
    // Layouts 4 and 5 belong to PDF 1.5, so a document with a lower version is raised to it. The
    // version is raised only after the layout was accepted, and it is never lowered.
    if ((NewPageLayout == 4 || NewPageLayout == 5) && FState->SelDoc->Version() < "1.5") FState->SelDoc->SetVersion("1.5");
    return 1;
  });
}

int32_t TZembra::GetPageLayout() {
  return Guard(static_cast<int32_t>(TPDFDocument::plNone),
                 [&] { return static_cast<int32_t>(FState->SelDoc->GetPageLayout()); });
}

int32_t TZembra::SetPageMode(int32_t NewPageMode) {
  return Guard(0, [&] {
    // As with the layout, a number outside 0 to 5 becomes 0 and is not an error.
    if (NewPageMode < 0 || NewPageMode > 5) NewPageMode = 0;
    return FState->SelDoc->SetPageMode(static_cast<TPDFDocument::TPDFPageMode>(NewPageMode)) ? 1 : 0;
  });
}

int32_t TZembra::GetPageMode() {
  return Guard(0, [&] { return static_cast<int32_t>(FState->SelDoc->GetPageMode()); });
}

namespace {

// Ties an option number to its key in the viewer preferences. The position of a name in Names is
// the number that callers pass and get back, so reordering the names changes the meaning of
// existing calls.
struct TViewerOption {
  const char* Key;
  std::vector<const char*> Names;  // empty: a Boolean (1-6, 15) or the number (16)
};

const TViewerOption& ViewerOption(int32_t AOption) {
  static const std::vector<const char*> kBoxes = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  // Option N sits at index N - 1, so the order of the rows is the public numbering and a new row
  // can only go at the end. Both tables are built on the first call, kBoxes first because four
  // rows copy it.
  static const TViewerOption kOptions[16] = {
      {"HideToolbar", {}},
      {"HideMenubar", {}},
      {"HideWindowUI", {}},
      {"FitWindow", {}},
      {"CenterWindow", {}},
      {"DisplayDocTitle", {}},
      {"NonFullScreenPageMode", {"UseNone", "UseOutlines", "UseThumbs", "UseOC"}},
      {"Direction", {"L2R", "R2L"}},
      {"ViewArea", kBoxes},
      {"ViewClip", kBoxes},
      {"PrintArea", kBoxes},
      {"PrintClip", kBoxes},
      {"PrintScaling", {"None", "AppDefault"}},
      {"Duplex", {"Simplex", "DuplexFlipShortEdge", "DuplexFlipLongEdge"}},
      {"PickTrayByPDFSize", {}},
      {"NumCopies", {}},
  };
  // There is no range check here: callers must have limited AOption to 1 to 16, or the index runs
  // outside the table.
  return kOptions[AOption - 1];
}

}  // namespace

int32_t TZembra::SetViewerPreferences(int32_t Option, int32_t NewValue) try {
  if (Option < 1 || Option > 16) return 0;
  return Guard(0, [&] {
    const TViewerOption& O = ViewerOption(Option);
    // Option 16 must be tested before the empty name list, since its list is empty too and it
    // would otherwise be taken for a Boolean. A count of zero or less is refused.
    if (Option == 16) {
      if (NewValue <= 0) return 0;
      return FState->SelDoc->SetNumberViewerPreferences(O.Key, NewValue) ? 1 : 0;
    }
    if (O.Names.empty()) {
      if (NewValue != 0 && NewValue != 1) return 0;
      return FState->SelDoc->SetBoolViewerPreferences(O.Key, NewValue == 1) ? 1 : 0;
    }
    // The value is an index into the names. Option 14 with value 1 stores DuplexFlipShortEdge, and
    // value 3 is refused because that option has three names.
    if (NewValue < 0 || NewValue >= static_cast<int32_t>(O.Names.size())) return 0;
    return FState->SelDoc->SetNameViewerPreferences(O.Key, O.Names[static_cast<size_t>(NewValue)]) ? 1 : 0;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetViewerPreferences(int32_t Option) try {
  if (Option < 1 || Option > 16) return 0;
  return Guard(0, [&] {
    const TViewerOption& O = ViewerOption(Option);
    // The object stays the document's property and is only looked at here. Its type is checked
    // before use, because a loaded file can hold a value of the wrong kind under this key.
    TPDFObject* V = FState->SelDoc->GetViewerPreferences(O.Key);
    if (Option == 16) {
      auto* N = AsNumeric(V);
      return N ? N->AsInteger() : 0;
    }
    if (O.Names.empty()) {
      auto* B = AsBoolean(V);
      return B && B->AsBoolean() ? 1 : 0;
    }
    auto* N = AsName(V);
    if (!N) return 0;
    // The reverse of SetViewerPreferences: the stored name becomes its index. A name that is not
    // in the list gives 0, the same answer as the first name, so 0 does not prove that the entry
    // was set.
    for (size_t I = 0; I < O.Names.size(); ++I)
      if (N->FValue == O.Names[I]) return static_cast<int32_t>(I);
    return 0;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetOpenActionMenu(const WideString& MenuItem) {
  return Guard(0, [&] { return FState->SelDoc->SetOpenActionMenu(WideToAnsi(MenuItem)) ? 1 : 0; });
}

int32_t TZembra::SetPageActionMenu(const WideString& MenuItem) {
  return Guard(0, [&] { return FState->SelDoc->SetPageActionMenu(WideToAnsi(MenuItem)) ? 1 : 0; });
}

int32_t TZembra::AddPageLabels(int32_t Start, int32_t Style, int32_t Offset, const WideString& Prefix) try {
  // Style is the index into this list: 1 gives "D" and 3 gives "r". Style 0 passes no numbering
  // style.
  static const char* const kStyles[] = {"", "D", "R", "r", "A", "a"};
  if (Style < 0 || Style > 5) return 0;
  return Guard(0, [&] {
    FState->SelDoc->AddPageLabelEntry(Start, kStyles[Style], Offset, Prefix);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetPageLabel(int32_t Page) {
  return Guard(WideString(), [&] { return FState->SelDoc->GetPageLabel(Page); });
}

int32_t TZembra::ClearPageLabels() {
  return Guard(0, [&] {
    FState->SelDoc->ClearPageLabels();
    return 1;
  });
}

int32_t TZembra::SetDocumentMetadata(const WideString& XMP) {
  return Guard(0, [&] {
    FState->SelDoc->SetMetadata(WideToAnsi(XMP));
    return 1;
  });
}

WideString TZembra::GetDocumentMetadata() {
  return Guard(WideString(), [&] { return AnsiToWide(FState->SelDoc->GetMetadata()); });
}

// ---------------------------------------------------------------------------
// Files read without loading them

WideString TZembra::GetFileMetadata(const WideString& InputFileName, const WideString& Password) {
  ClearErrorCode();
  return Guard(WideString(), zeInputUnreadable, [&]() -> WideString {
    // The reader points to the stream and the info object to the reader, so the order of
    // declaration matters: they are destroyed in reverse, each before the one it depends on.
    TZembraWideFileStream In(InputFileName, fmOpenRead | fmShareDenyWrite);
    TSmartPDFReader Reader(&In);
    if (Reader.ErrorCode() != ecNone) {
      SetErrorCode(zeInputNotPDF);
      return {};
    }
    const ByteString P = WideToAnsi(Password);
    TSmartPDFInfo Info(&Reader, P, false);
    // An unencrypted file opens with any password. An encrypted one opens only if the password
    // passes the check, and every other state counts as closed and is reported as a wrong
    // password.
    const bool Open = Info.Encrypted() == spDecrypted || (Info.Encrypted() == spEncrypted && Info.CheckPassword(P));
    if (!Open) {
      SetErrorCode(zeWrongPassword);
      return {};
    }
    Info.SetPassword(P);
    return AnsiToWide(Info.GetMetadata());
  });
}

int32_t TZembra::AnalyseFile(const WideString& InputFileName, const WideString& Password) try {
  ClearErrorCode();
  if (!WideFileExists(InputFileName)) {
    SetErrorCode(zeInputUnreadable);
    return 0;
  }
  return Guard(0, zeInputUnreadable, [&] {
    TZembraWideFileStream In(InputFileName, fmOpenRead | fmShareDenyWrite);
    TSmartPDFReader Reader(&In);
    if (Reader.ErrorCode() != ecNone) {
      SetErrorCode(zeInputNotPDF);
      return 0;
    }
    const ByteString P = WideToAnsi(Password);
    TSmartPDFInfo Info(&Reader, ByteString(), false);
    const bool Open = Info.Encrypted() == spDecrypted || (Info.Encrypted() == spEncrypted && Info.CheckPassword(P));
    if (!Open) {
      SetErrorCode(zeWrongPassword);
      return 0;
    }
    Info.SetPassword(P);

    // The position in this list is the item number that callers give to GetAnalysisInfo, so the
    // order of the Add calls below is part of the interface. The file name is item 0, the size
    // item 1, the version item 8 and the page count item 9.
    auto List = std::make_unique<TZembraStringList>();
    auto Add = [&](const ByteString& AText) { List->Add(AText); };
    // Wide text is kept as UTF-8, which GetAnalysisInfo turns back when an item is read.
    auto AddWide = [&](const WideString& AText) { List->Add(WideToUTF8(AText)); };
    AddWide(WideExpandFileName(InputFileName));
    Add(IntToStrA(In.GetSize()));
    for (const char* Key : {"Author", "Title", "Subject", "Keywords", "Creator", "Producer"})
      AddWide(Info.GetInfoValue(Key));
    Add(Info.Version());
    Add(IntToStrA(Info.PageCount()));
    AddWide(Info.GetInfoValue("CreationDate"));
    AddWide(Info.GetInfoValue("ModDate"));
    Add(Info.DocID());
    if (Info.SecurityInfo(0) == "0") Add("None");
    else Add(Info.IsOwnerPassword() ? "Owner" : "User");
    const bool Rights = Info.ContainsUsageRights();
    Add(Rights ? "Yes" : "No");
    AddWide(Rights ? Info.GetUsageRightsName() : WideString());
    // Blank entries hold the places of items 16 to 19, so that the security values that follow
    // start at item 20. The blanks for 32 to 40 serve the same purpose.
    for (int I = 16; I <= 19; ++I) Add("");
    for (int I = 0; I <= 10; ++I) Add(Info.SecurityInfo(I));
    Add(IntToStrA(Info.FormFieldCount()));
    for (int I = 32; I <= 40; ++I) Add("");
    // These land on items 41 to 43. Values 0 to 10 are at 20 plus their number, but 11 to 13 are
    // at 30 plus theirs.
    for (int I = 11; I <= 13; ++I) Add(Info.SecurityInfo(I));

    TZembraStringList* Raw = List.get();
    // The engine takes ownership before the ID is made. The raw pointer stays valid because moving
    // the owner does not move the list itself. If no ID can be given, the entry just added is the
    // last one, so pop_back frees exactly that list.
    FState->AnalysisInfo.push_back(std::move(List));
    const int32_t ID = ObjectToID(Raw);
    if (ID == 0) FState->AnalysisInfo.pop_back();
    return ID;
  });
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetAnalysisInfo(int32_t AnalysisID, int32_t AnalysisItem) try {
  TZembraStringList* List = AnalysisFromID(AnalysisID);
  // Valid items run from 0 to Count() - 1. An unknown analysis and an item out of range both give
  // empty text, as the blank items do.
  if (!List || AnalysisItem < 0 || AnalysisItem >= List->Count()) return {};
  return Guard(WideString(), [&] { return UTF8ToWide(List->Get(AnalysisItem)); });
} catch (...) {
  return GuardFailure(WideString());
}

int32_t TZembra::DeleteAnalysis(int32_t AnalysisID) try {
  TZembraStringList* List = AnalysisFromID(AnalysisID);
  if (!List) return 0;
  // The ID is dropped while the list still exists. Erasing first would leave an ID that leads to
  // freed memory.
  ForgetObject(List);
  for (auto It = FState->AnalysisInfo.begin(); It != FState->AnalysisInfo.end(); ++It)
    if (It->get() == List) {
      // Erasing invalidates the iterator, so the loop has to stop right here.
      FState->AnalysisInfo.erase(It);
      break;
    }
  return 1;
} catch (...) {
  return GuardFailure(0);
}

}  // namespace zembra
