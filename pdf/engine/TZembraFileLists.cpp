// File lists, merging and page extraction: the file-list bookkeeping, and the
// checks and error codes around merging and cutting whole files, which the
// document layer does object by object (PDFFileListMerge.h). Outputs are
// written to a temporary file beside the target and renamed over it only
// when everything succeeded, so a failure never leaves a half-written output
// and an input is never touched.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFFileListMerge.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// Whether AOutput may not be written: it is one of AInputs, or an existing
// file that could not be replaced.
bool OutputRefused(const WideString& AOutput, const std::vector<WideString>& AInputs) {
  // Inputs are compared first: an output that is also an input is refused even when it could be
  // replaced, since the merge still has to read it.
  for (const WideString& Name : AInputs)
    if (SameFile(AOutput, Name)) return true;
  return !CanReplace(AOutput);
}

// Copies a whole file; a copy onto the source itself leaves it alone.
bool CopyWholeFile(const WideString& ASource, const WideString& ADest) {
  if (!WideFileExists(ASource)) return false;
  // This test comes before either file is opened, so a copy onto itself succeeds without the
  // output being created.
  if (SameFile(ASource, ADest)) return true;
  auto In = OpenWideFileStream(ASource, fmOpenRead | fmShareDenyWrite);
  TSmartPDFSafeFile Out(ADest, false);
  const int64_t Size = In->GetSize();
  // An empty source skips the copy and still commits an empty output. A short copy returns before
  // Commit and leaves the target as it was.
  if (Size > 0 && Out.CopyFrom(*In, 0) != Size) return false;
  return Out.GetSize() == Size && Out.Commit();
}

// A count of 1 gives "File merged successfully, 1 page"; other counts, 0 included, take "pages".
ByteString PluralPages(int32_t ACount) {
  return "File merged successfully, " + std::to_string(ACount) + (ACount == 1 ? " page" : " pages");
}

// The engine's code for what a merge or an extraction came to.
int32_t FileWorkCode(TFileWorkResult AResult) {
  switch (AResult) {
    case fwOkay: return zeNoError;
    case fwNotPDF: return zeInputNotPDF;
    case fwEncrypted: return zeMergeInputEncrypted;
    case fwEncryptionNotSupported: return zeEncryptionNotSupported;
    case fwWrongPassword: return zeWrongPassword;
    case fwNoPages: return zePageRange;
  }
  // Reached only by a value that none of the cases above names.
  return zeInputNotPDF;
}

using TInputFile = std::unique_ptr<TZembraWideFileStream>;

}  // namespace

// ---------------------------------------------------------------------------
// File lists

TZembraStringList* TZembra::FindFileList(const WideString& ListName) const {
  // Lists are keyed by the ANSI form of their name, so two wide names that convert to the same
  // bytes share one list. An unknown name gives null.
  const int32_t I = FState->FileLists.IndexOf(WideToAnsi(ListName));
  return I >= 0 ? static_cast<TZembraStringList*>(FState->FileLists.GetObject(I)) : nullptr;
}

int32_t TZembra::AddToFileList(const WideString& ListName, const WideString& FileName) try {
  const ByteString Key = WideToAnsi(ListName);
  int32_t I = FState->FileLists.IndexOf(Key);
  // The name is stored with a null object and the list is created afterwards. Should creating it
  // throw, the name stays with a null list: FindFileList then reports it like an unknown name, and
  // the next AddToFileList fills it in.
  if (I < 0) I = FState->FileLists.AddObject(Key, nullptr);
  auto* List = static_cast<TZembraStringList*>(FState->FileLists.GetObject(I));
  if (!List) {
    List = new TZembraStringList();
    FState->FileLists.PutObject(I, List);
  }
  // File names are kept as UTF-8, unlike the ANSI list names, so every reader has to go through
  // UTF8ToWide.
  List->Add(WideToUTF8(FileName));
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ClearFileList(const WideString& ListName) try {
  const int32_t I = FState->FileLists.IndexOf(WideToAnsi(ListName));
  if (I < 0) return 0;
  // The list is freed while its entry can still be looked up, then the entry goes. Pointers
  // obtained earlier from FindFileList for this name are invalid from here on.
  delete static_cast<TZembraStringList*>(FState->FileLists.GetObject(I));
  FState->FileLists.Delete(I);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::FileListCount(const WideString& ListName) try {
  TZembraStringList* List = FindFileList(ListName);
  return List ? List->Count() : 0;
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::FileListItem(const WideString& ListName, int32_t Index) try {
  TZembraStringList* List = FindFileList(ListName);
  // Index counts from 1: in a list of three, 1 to 3 are valid and read slots 0 to 2. Anything
  // else, or an unknown list, gives an empty string.
  if (!List || Index < 1 || Index > List->Count()) return WideString();
  return UTF8ToWide(List->Get(Index - 1));
} catch (...) {
  return GuardFailure(WideString());
}

// ---------------------------------------------------------------------------
// Merging

int32_t TZembra::MergeInputs(const std::vector<TStream*>& AInputs, TStream& AOutput, bool AWithOutlines,
                             int32_t& AFailedInput) {
  // Callers must look at AFailedInput and not only at the return value. It stays -1 while no input
  // is to blame, but on failure the same zero-based index is also returned: if the third of five
  // inputs fails, the result is 2, which could pass for a count.
  AFailedInput = -1;
  const int32_t N = static_cast<int32_t>(AInputs.size());
  if (N < 1) return 0;
  // ExtractFilePages uses these same fields for its own scaling and leaves the values of its last
  // piece behind, so they are set back before progress is reported.
  FState->SubProgressScale = 1.0;
  FState->SubProgressOffset = 0;
  auto Progress = [this](int32_t APiece, int32_t ACount, int32_t APercent) {
    // ReportProgress receives only the percentage, so the piece and count must be in the state
    // before it is called.
    FState->SubProgressPiece = APiece;
    FState->SubProgressCount = ACount;
    ReportProgress(APercent);
  };
  const TFileWorkResult R = MergePDFFiles(AInputs, AOutput, AWithOutlines, AFailedInput, Progress);
  if (R != fwOkay) {
    SetErrorCode(FileWorkCode(R));
    return AFailedInput;
  }
  FState->SubProgressPiece = FState->SubProgressCount = 1;
  return N;
}

int32_t TZembra::MergeStreams(TStream& FirstStream, TStream& SecondStream, TStream& OutputStream) {
  ClearErrorCode();
  return Guard(0, zeOutputWriteFailed, [&] {
    // An encrypted input is named before a damaged one.
    for (TStream* S : {&FirstStream, &SecondStream})
      if (CheckMergeInput(S).Result == fwEncrypted) {
        SetErrorCode(zeMergeInputEncrypted);
        return 0;
      }
    int32_t Failed = -1;
    const int32_t R = MergeInputs({&FirstStream, &SecondStream}, OutputStream, true, Failed);
    ReportProgressComplete();
    // With two inputs a failing index can only be 0 or 1, so 2 is unambiguous here and
    // AFailedInput need not be examined.
    return R == 2 ? 1 : 0;
  });
}

int32_t TZembra::MergeFiles(const WideString& FirstFileName, const WideString& SecondFileName,
                            const WideString& OutputFileName) try {
  ClearErrorCode();
  TInputFile First, Second;
  const bool Opened = Guard(false, zeInputUnreadable, [&] {
    First = OpenWideFileStream(FirstFileName, fmOpenRead | fmShareDenyWrite);
    Second = OpenWideFileStream(SecondFileName, fmOpenRead | fmShareDenyWrite);
    return true;
  });
  if (!Opened) return 0;
  // The output is checked after both inputs are open, so an unreadable input is reported ahead of
  // an output that cannot be replaced.
  if (OutputRefused(OutputFileName, {FirstFileName, SecondFileName})) {
    SetErrorCode(zeOutputNotDeletable);
    return 0;
  }
  return Guard(0, zeOutputWriteFailed, [&] {
    TSmartPDFSafeFile Out(OutputFileName, false);
    // MergeStreams clears and sets the error code itself, so its code is left standing. Out is
    // dropped without Commit and the target keeps its old content.
    if (MergeStreams(*First, *Second, Out) != 1) return 0;
    if (!Out.Commit()) {
      SetErrorCode(zeOutputWriteFailed);
      return 0;
    }
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::MergeFileList(const WideString& ListName, const WideString& OutputFileName) try {
  ClearErrorCode();
  if (TestTempPath() != 1) {
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  }
  TZembraStringList* List = FindFileList(ListName);
  // No list, or an empty one, names no file to merge.
  if (!List || List->Count() == 0) {
    SetErrorCode(zeInputNotFound);
    return 0;
  }
  // Puts the progress fields back to a single unscaled piece and reports 100. The merge of several
  // files ends with this whether it succeeded or not.
  auto ResetProgress = [this] {
    FState->SubProgressPiece = FState->SubProgressCount = 1;
    FState->SubProgressScale = 1.0;
    FState->SubProgressOffset = 0;
    ReportProgress(100);
  };
  const int32_t C = List->Count();
  std::vector<WideString> Names;
  for (int32_t I = 0; I < C; ++I) Names.push_back(UTF8ToWide(List->Get(I)));
  // A single file is copied byte for byte without being parsed, so it need not be a PDF to
  // succeed. OutputRefused is not asked either: naming the file itself as output returns 1 here,
  // while in a longer list it is refused.
  if (C == 1) {
    if (!Guard(false, [&] { return CopyWholeFile(Names[0], OutputFileName); })) {
      // The code is picked by whether the source exists: if it does, the failure is put down to
      // the output.
      SetErrorCode(WideFileExists(Names[0]) ? zeOutputWriteFailed : zeInputUnreadable);
      return 0;
    }
    ResetProgress();
    return 1;
  }
  // The count of files merged before the first step that fails, as a merge
  // two at a time would report it.
  auto MergedBefore = [](int32_t FailedIndex) { return FailedIndex >= 2 ? FailedIndex : 0; };
  const int32_t Result = Guard(0, zeOutputWriteFailed, [&] {
    if (OutputRefused(OutputFileName, Names)) {
      SetErrorCode(zeOutputNotDeletable);
      return 0;
    }
    // Streams owns the open files and Inputs only borrows them. Moving a unique_ptr does not move
    // the stream it points to, so the borrowed pointers stay valid as the vector grows, but
    // Streams must outlive the merge.
    std::vector<TInputFile> Streams;
    std::vector<TStream*> Inputs;
    for (int32_t I = 0; I < C; ++I) {
      TInputFile S = Guard(TInputFile(), zeInputUnreadable, [&] {
        return OpenWideFileStream(Names[static_cast<size_t>(I)], fmOpenRead | fmShareDenyWrite);
      });
      // Nothing has been merged at this point; the number is only what a merge two at a time would
      // have reached.
      if (!S) return MergedBefore(I);
      Inputs.push_back(S.get());
      Streams.push_back(std::move(S));
    }
    TSmartPDFSafeFile Out(OutputFileName, false);
    int32_t Failed = -1;
    const int32_t R = MergeInputs(Inputs, Out, true, Failed);
    // MergeInputs has already set the code that fits this input, so it must not be overwritten by
    // the one below.
    if (Failed >= 0) return MergedBefore(Failed);
    if (R == C && Out.Commit()) return C;
    // Reached when Commit fails, or when the merge fails without naming an input.
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  });
  ResetProgress();
  return Result;
} catch (...) {
  return GuardFailure(0);
}

// Unlike MergeFileList, this skips files that cannot be merged and joins the rest, leaving one
// message per examined file in a second list named after the first plus "Result". The return value
// counts the files joined, which may be fewer than the list holds.
int32_t TZembra::MergeFileListFast(const WideString& ListName, const WideString& OutputFileName) try {
  ClearErrorCode();
  const WideString ResultName = ListName + u"Result";
  // Messages of an earlier run are dropped before anything else; the first Message creates the
  // list anew.
  ClearFileList(ResultName);
  TZembraStringList* List = FindFileList(ListName);
  if (!List) {
    SetErrorCode(zeInputNotFound);
    return 0;
  }
  const int32_t C = List->Count();
  // Adding a message can add an entry to FileLists while List is in use. List points to a
  // separately allocated object, so it stays valid.
  auto Message = [&](const ByteString& AText) { AddToFileList(ResultName, UTF8ToWide(AText)); };
  // When too few files can be merged, the code says why the first one
  // refused could not be.
  int32_t FirstRefusal = zeInputNotFound;
  bool Refused = false;
  auto Refuse = [&](const ByteString& AText, int32_t ACode) {
    Message(AText);
    if (!Refused) FirstRefusal = ACode;
    Refused = true;
    // The result is constantly false, so Examine can return it directly. Only the first refusal
    // sets the code: a missing file followed by an encrypted one leaves zeInputNotFound.
    return false;
  };
  // A look at one file, or nothing when it cannot be opened.
  auto Check = [&](const WideString& AName) {
    // An empty optional means the file could not be opened, as distinct from a check that ran and
    // found a problem. The stream closes on return, so accepted files are opened again for the
    // merge.
    return Guard(std::optional<TMergeInputCheck>(), [&] {
      TInputFile S = OpenWideFileStream(AName, fmOpenRead | fmShareDenyWrite);
      return std::optional<TMergeInputCheck>(CheckMergeInput(S.get()));
    });
  };
  // Examines one file: its message, and whether it can be merged.
  auto Examine = [&](const WideString& AName, int32_t& APages) -> bool {
    APages = 0;
    if (!WideFileExists(AName)) return Refuse("File does not exist", zeInputNotFound);
    const std::optional<TMergeInputCheck> Found = Check(AName);
    if (!Found) return Refuse("File could not be opened", zeInputUnreadable);
    if (Found->Result == fwEncrypted)
      return Refuse("File is encrypted or may be corrupt", zeMergeInputEncrypted);
    // Damage shares its message with encryption, but the code still tells them apart. Results
    // other than fwEncrypted, such as fwNoPages, end up as zeInputNotPDF.
    if (Found->Result != fwOkay && Found->Damaged) return Refuse("File is encrypted or may be corrupt", zeInputNotPDF);
    if (Found->Result != fwOkay) return Refuse("File is corrupt", zeInputNotPDF);
    APages = Found->Pages;
    return true;
  };
  if (C == 1) {
    const WideString Name = UTF8ToWide(List->Get(0));
    if (!WideFileExists(Name)) {
      SetErrorCode(zeInputNotFound);
      return 0;
    }
    // The count is only for the message; an unreadable file shows 0 pages.
    const std::optional<TMergeInputCheck> Found = Check(Name);
    const int32_t Pages = Found ? Found->Pages : 0;
    if (!Guard(false, [&] { return CopyWholeFile(Name, OutputFileName); })) {
      Message("File does not exist");
      SetErrorCode(zeOutputWriteFailed);
      return 0;
    }
    Message(PluralPages(Pages));
    return 1;
  }
  std::vector<WideString> Accepted;
  for (int32_t I = 0; I < C; ++I) {
    const WideString Name = UTF8ToWide(List->Get(I));
    int32_t Pages = 0;
    if (Examine(Name, Pages)) {
      Accepted.push_back(Name);
      Message(PluralPages(Pages));
    }
  }
  // With three files of which one is good, no output is written and 0 is returned, although the
  // result list still holds a "merged successfully" message for the good one.
  if (Accepted.size() < 2) {
    SetErrorCode(FirstRefusal);
    return 0;
  }
  if (OutputRefused(OutputFileName, Accepted)) {
    SetErrorCode(zeOutputNotDeletable);
    return 0;
  }
  const int32_t Result = Guard(0, zeOutputWriteFailed, [&] {
    std::vector<TInputFile> Streams;
    std::vector<TStream*> Inputs;
    for (const WideString& Name : Accepted) {
      Streams.push_back(OpenWideFileStream(Name, fmOpenRead | fmShareDenyWrite));
      Inputs.push_back(Streams.back().get());
    }
    TSmartPDFSafeFile Out(OutputFileName, false);
    int32_t Failed = -1;
    // Outlines are left out here, whereas MergeFileList and MergeStreams ask for them.
    const int32_t R = MergeInputs(Inputs, Out, false, Failed);
    if (Failed < 0 && R == static_cast<int32_t>(Accepted.size()) && Out.Commit()) return R;
    // Whatever code MergeInputs set is replaced: the inputs were already examined, so a failure at
    // this stage is reported as one of output.
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  });
  FState->SubProgressPiece = FState->SubProgressCount = 1;
  return Result;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::MergeDocument(int32_t DocumentID) try {
  ClearErrorCode();
  TPDFDocument* Doc = DocumentFromID(DocumentID);
  // The selected document cannot be merged into itself, because the source document is removed
  // afterwards. These refusals return 0 with the error code left clear.
  if (!Doc || Doc == FState->SelDoc || !FState->SelDoc) return 0;
  return Guard(0, [&] {
    if (!FState->SelDoc->Merge(Doc)) return 0;
    // The source is removed only once the merge has succeeded; after this, neither Doc nor
    // DocumentID may be used.
    RemoveDocument(DocumentID);
    // The merged document says who made it, and reads its form afresh.
    if (TPDFDictionary* Trailer = FState->SelDoc->Trailer())
      if (TPDFDictionary* Info = Trailer->DictFor("Info")) {
        // The old entry is purged first so that it cannot remain beside the new one. The new
        // string is made by the owner of the Info dictionary, which keeps both in the same
        // document.
        Info->PurgeKey("Producer");
        Info->Add("Producer", Info->FOwner->NewTextString(FState->DefaultProducer));
      }
    FState->SelDoc->ResetForm();
    FState->SelDoc->FChanged = true;
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

// ---------------------------------------------------------------------------
// Page extraction

int32_t TZembra::ExtractFilePages(const WideString& InputFileName, const WideString& Password,
                                  const WideString& OutputFileName, const WideString& RangeList) try {
  ClearErrorCode();
  TInputFile Input = Guard(TInputFile(), zeInputUnreadable,
                           [&] { return OpenWideFileStream(InputFileName, fmOpenRead | fmShareDenyWrite); });
  if (!Input) return 0;
  if (OutputRefused(OutputFileName, {InputFileName})) {
    SetErrorCode(zeOutputNotDeletable);
    return 0;
  }
  return Guard(0, zeOutputWriteFailed, [&] {
    TPDFPageExtraction Extraction;
    // The condition treats any nonzero result as failure, so it depends on fwOkay being 0. Open
    // runs before the output is created, so a wrong password or an empty range is reported without
    // an output being started.
    if (const TFileWorkResult R = Extraction.Open(*Input, Password, WideToAnsi(RangeList))) {
      SetErrorCode(FileWorkCode(R));
      return 0;
    }
    TSmartPDFSafeFile Out(OutputFileName, false);
    FState->SubProgressPiece = FState->SubProgressCount = 1;
    const TFileWorkResult R = Extraction.WriteTo(Out, [this](int32_t APiece, int32_t ACount, int32_t APercent) {
      FState->SubProgressScale = 1.0 / ACount;
      // Pieces count from 1. For piece 3 of 4 the scale is 0.25 and the offset 2 * 100 / 4 = 50.
      // The division is on integers, so piece 2 of 3 starts at 33, and ACount must not be 0.
      FState->SubProgressOffset = (APiece - 1) * 100 / ACount;
      ReportProgress(APercent);
    });
    if (R != fwOkay) {
      SetErrorCode(FileWorkCode(R));
      return 0;
    }
    ReportProgressComplete();
    if (!Out.Commit()) {
      SetErrorCode(zeOutputWriteFailed);
      return 0;
    }
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

ByteString TZembra::ExtractFilePageContentToString(const WideString& InputFileName, const WideString& Password,
                                                   int32_t Page) try {
  ClearErrorCode();
  TInputFile Input = Guard(TInputFile(), zeInputUnreadable,
                           [&] { return OpenWideFileStream(InputFileName, fmOpenRead | fmShareDenyWrite); });
  if (!Input) return ByteString();
  return Guard(ByteString(), [&] {
    TFileWorkResult R = fwOkay;
    ByteString Text = PDFPageContentText(*Input, Password, Page, R);
    // The text is returned even when a code is set, so a caller who gets an empty string has to
    // consult the error code to tell a failure from a page without content.
    if (R != fwOkay) SetErrorCode(FileWorkCode(R));
    return Text;
  });
} catch (...) {
  return GuardFailure(ByteString());
}

}  // namespace zembra
