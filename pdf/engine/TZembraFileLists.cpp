// File lists, merging and page extraction: whole files combined and cut
// object by object through the direct-access reader, document and writer,
// without loading a document.
//
// Merging runs in one pass over all inputs: the first input's page tree, form
// and outlines take in those of every later input, whose objects are written
// with their numbers raised above everything written before them; the first
// input's own objects go last, once every change to them is made. Outputs
// are written to a temporary file beside the target and renamed over it only
// when everything succeeded, so a failure never leaves a half-written output
// and an input is never touched.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/SmartPDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// Renew the scratch structure after this many parsed objects.
constexpr int32_t kScratchLimit = 100;

// Output stream that gathers small writes into large ones (the writer hands
// over one object at a time). Flush before the target is committed.
class TBufferedOutput : public TStream {
 public:
  explicit TBufferedOutput(TStream& ATarget) : FTarget(ATarget), FBase(ATarget.GetPosition()) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override {
    if (ACount <= 0) return 0;
    if (static_cast<size_t>(ACount) >= kChunk) {
      // Large data (a stream's) goes straight to the target.
      Flush();
      FTarget.WriteBuffer(ABuffer, ACount);
      FBase += ACount;
      return ACount;
    }
    if (FBuffer.capacity() < kChunk) FBuffer.reserve(kChunk + kChunk / 4);
    FBuffer.append(static_cast<const char*>(ABuffer), static_cast<size_t>(ACount));
    if (FBuffer.size() >= kChunk) Flush();
    return ACount;
  }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    if (AOrigin == TSeekOrigin::soCurrent && AOffset == 0) return FBase + static_cast<int64_t>(FBuffer.size());
    Flush();
    FBase = FTarget.Seek(AOffset, AOrigin);
    return FBase;
  }
  int64_t GetSize() override {
    Flush();
    return FTarget.GetSize();
  }
  void SetSize(int64_t ANewSize) override {
    Flush();
    FTarget.SetSize(ANewSize);
    FBase = FTarget.GetPosition();
  }
  // Raises EWriteError when the target takes fewer bytes.
  void Flush() {
    if (FBuffer.empty()) return;
    FTarget.WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
    FBase += static_cast<int64_t>(FBuffer.size());
    FBuffer.clear();
  }

 private:
  static constexpr size_t kChunk = 1 << 20;
  TStream& FTarget;
  int64_t FBase;
  ByteString FBuffer;
};

// Input stream that serves reads from a window of the file, so that objects
// read in file order cost one system call per window instead of two each.
class TBufferedInput : public TStream {
 public:
  explicit TBufferedInput(TStream& ASource) : FSource(ASource), FSize(ASource.GetSize()) {}
  int64_t Read(void* ABuffer, int64_t ACount) override {
    if (ACount <= 0 || FPos >= FSize) return 0;
    ACount = std::min(ACount, FSize - FPos);
    auto* Out = static_cast<char*>(ABuffer);
    if (ACount > kWindow) {
      FSource.Seek(FPos, TSeekOrigin::soBeginning);
      const int64_t N = FSource.Read(Out, ACount);
      if (N > 0) FPos += N;
      return std::max<int64_t>(N, 0);
    }
    if (FPos < FStart || FPos + ACount > FStart + static_cast<int64_t>(FWindow.size())) {
      FStart = FPos;
      FWindow.resize(static_cast<size_t>(std::min<int64_t>(kWindow, FSize - FPos)));
      FSource.Seek(FStart, TSeekOrigin::soBeginning);
      const int64_t N = FSource.Read(FWindow.data(), static_cast<int64_t>(FWindow.size()));
      FWindow.resize(static_cast<size_t>(std::max<int64_t>(N, 0)));
      ACount = std::min<int64_t>(ACount, static_cast<int64_t>(FWindow.size()));
    }
    std::copy_n(FWindow.data() + (FPos - FStart), ACount, Out);
    FPos += ACount;
    return ACount;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    const int64_t Base = AOrigin == TSeekOrigin::soBeginning ? 0 : AOrigin == TSeekOrigin::soCurrent ? FPos : FSize;
    FPos = std::max<int64_t>(0, Base + AOffset);
    return FPos;
  }
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t) override {}

 private:
  static constexpr int64_t kWindow = 256 * 1024;
  TStream& FSource;
  int64_t FSize;
  int64_t FPos = 0;
  int64_t FStart = 0;
  ByteString FWindow;
};

// One input opened for direct access; the document dies before its reader.
struct TOpenInput {
  std::unique_ptr<TSmartPDFReader> Reader;
  std::unique_ptr<TSmartPDFInfo> Info;
  std::unique_ptr<TSmartPDFDocument> Doc;
  TOpenInput() = default;
  TOpenInput(const TOpenInput&) = delete;
  TOpenInput& operator=(const TOpenInput&) = delete;
  ~TOpenInput() {
    Doc.reset();
    Info.reset();
    Reader.reset();
  }
};

// Opens a merge input: 0, or 410 (encrypted) or 409 (not a readable PDF
// with a page tree).
int32_t OpenForMerge(TStream* AStream, TOpenInput& AIn) {
  try {
    AIn.Reader = std::make_unique<TSmartPDFReader>(AStream);
  } catch (const std::exception&) {
    return zeInputNotPDF;
  }
  if (AIn.Reader->IsEncrypted()) return zeMergeInputEncrypted;
  if (AIn.Reader->ErrorCode() != ecNone || AIn.Reader->ObjectCount() < 1 || !AIn.Reader->TrailerDict())
    return zeInputNotPDF;
  AIn.Doc = std::make_unique<TSmartPDFDocument>(AIn.Reader.get());
  // Without a catalog and a page tree that resolves there is nothing to graft.
  if (!AIn.Doc->ResolvePages()) return zeInputNotPDF;
  return zeNoError;
}

// Object streams and cross-reference streams describe the input file only;
// their objects are written out one by one, so the containers are not.
bool IsContainerStream(const TPDFObject* AObj) {
  auto* S = AsStream(AObj);
  if (!S || !S->Dictionary()) return false;
  const ByteString T = S->Dictionary()->DictType();
  return T == "ObjStm" || T == "XRef";
}

// A copy of AObj (of another structure) in AInto.
TPDFObject* CopyInto(TPDFStructure& AInto, const TPDFObject* AObj) {
  if (auto* S = AsStream(AObj)) {
    auto* D = AsDictionary(AInto.Decode(S->Dictionary()->Output()));
    return AInto.NewStreamWithDict(S->FStream, D);
  }
  return AInto.Decode(AObj->Output());
}

// Writes objects 1 .. ObjectCount of ADoc, each raised by AOffset; numbers in
// ASkip are left to the caller. A missing or unreadable object is written as
// null, so that the numbering has no gaps.
void WriteDocObjects(TSmartPDFDocument& ADoc, TSmartPDFWriter& AWriter, int32_t AOffset,
                     const std::unordered_set<int32_t>& ASkip, const std::function<void(int32_t)>& AProgress) {
  const int32_t N = ADoc.ObjectCount();
  const int32_t InFile = ADoc.Reader() ? ADoc.Reader()->ObjectCount() : 0;
  auto Scratch = std::make_unique<TPDFStructure>();
  for (int32_t Num = 1; Num <= N; ++Num) {
    if (AProgress) AProgress(static_cast<int32_t>(static_cast<int64_t>(Num) * 100 / N));
    if (ASkip.count(Num)) continue;
    TPDFObject* Obj = ADoc.GetObject(Num, Scratch.get());
    const int32_t Gen = Num <= InFile ? ADoc.GetGenNum(Num) : 0;
    if (!Obj || IsContainerStream(Obj)) {
      AWriter.AddObject(Num + AOffset, Gen, ByteString("null"));
    } else {
      if (Obj->FOwner != Scratch.get()) Obj = CopyInto(*Scratch, Obj);
      if (AOffset != 0) Obj->ShiftIndRef(AOffset);
      AWriter.AddObject(Num + AOffset, Gen, *Obj);
    }
    if (Scratch->ObjectCount() > kScratchLimit) Scratch = std::make_unique<TPDFStructure>();
  }
}

// Copies a whole file; a copy onto the source itself leaves it alone.
bool CopyWholeFile(const WideString& ASource, const WideString& ADest) {
  try {
    if (!WideFileExists(ASource)) return false;
    if (SameFile(ASource, ADest)) return true;
    auto In = OpenWideFileStream(ASource, fmOpenRead | fmShareDenyWrite);
    TSmartPDFSafeFile Out(ADest, false);
    const int64_t Size = In->GetSize();
    if (Size > 0 && Out.CopyFrom(*In, 0) != Size) return false;
    return Out.GetSize() == Size && Out.Commit();
  } catch (const std::exception&) {
    return false;
  }
}

ByteString PluralPages(int32_t ACount) {
  return "File merged successfully, " + std::to_string(ACount) + (ACount == 1 ? " page" : " pages");
}

}  // namespace

// ---------------------------------------------------------------------------
// File lists

TZembraStringList* TZembra::FindFileList(const WideString& ListName) const {
  const int32_t I = FState->FileLists.IndexOf(WideToAnsi(ListName));
  return I >= 0 ? static_cast<TZembraStringList*>(FState->FileLists.GetObject(I)) : nullptr;
}

int32_t TZembra::AddToFileList(const WideString& ListName, const WideString& FileName) {
  const ByteString Key = WideToAnsi(ListName);
  int32_t I = FState->FileLists.IndexOf(Key);
  if (I < 0) I = FState->FileLists.AddObject(Key, nullptr);
  auto* List = static_cast<TZembraStringList*>(FState->FileLists.GetObject(I));
  if (!List) {
    List = new TZembraStringList();
    FState->FileLists.PutObject(I, List);
  }
  List->Add(WideToUTF8(FileName));
  return 1;
}

int32_t TZembra::ClearFileList(const WideString& ListName) {
  const int32_t I = FState->FileLists.IndexOf(WideToAnsi(ListName));
  if (I < 0) return 0;
  delete static_cast<TZembraStringList*>(FState->FileLists.GetObject(I));
  FState->FileLists.Delete(I);
  return 1;
}

int32_t TZembra::FileListCount(const WideString& ListName) {
  TZembraStringList* List = FindFileList(ListName);
  return List ? List->Count() : 0;
}

WideString TZembra::FileListItem(const WideString& ListName, int32_t Index) {
  TZembraStringList* List = FindFileList(ListName);
  if (!List || Index < 1 || Index > List->Count()) return WideString();
  return UTF8ToWide(List->Get(Index - 1));
}

// ---------------------------------------------------------------------------
// Merging

int32_t TZembra::MergeInputs(const std::vector<TStream*>& AInputs, TStream& AOutput, bool AWithOutlines,
                             int32_t& AFailedInput) {
  AFailedInput = -1;
  const int32_t N = static_cast<int32_t>(AInputs.size());
  if (N < 1) return 0;
  // Each input is read through a window of its own while it is open.
  auto Buffered = [&](int32_t K) { return std::make_unique<TBufferedInput>(*AInputs[static_cast<size_t>(K)]); };
  std::unique_ptr<TBufferedInput> InA = Buffered(0);
  TOpenInput A;
  if (const int32_t E = OpenForMerge(InA.get(), A)) {
    SetErrorCode(E);
    AFailedInput = 0;
    return 0;
  }
  TSmartPDFDocument& DA = *A.Doc;
  DA.AddAcroForm();
  int32_t B = DA.ObjectCount();
  const int32_t ARootNum = DA.PagesRef()->ObjNum;
  const int32_t ARootGen = DA.PagesRef()->GenNum;
  TBufferedOutput Output(AOutput);
  TSmartPDFWriter W(&Output);
  W.New("1.4");

  // Outline chain across the inputs. The root and the current last top-level
  // item may belong to an input already written; then they are held back as
  // copies (with output numbers) and written once they are final.
  struct TOutNum {
    int32_t Num = 0;
    int32_t Gen = 0;
  };
  bool HaveRoot = false, RootInA = false, LastInA = false;
  TOutNum Root, LastItem;
  TPDFStructure Hold;
  TPDFDictionary* PendingRoot = nullptr;
  TPDFDictionary* PendingLast = nullptr;
  if (AWithOutlines && DA.HasOutline()) {
    std::vector<TPDFIndRef*> Items;
    DA.GetTopLevelOutlines(Items);
    TPDFIndRef* R = DA.GetOutlineRef();
    HaveRoot = RootInA = true;
    Root = {R->ObjNum, R->GenNum};
    if (!Items.empty()) {
      LastItem = {Items.back()->ObjNum, Items.back()->GenNum};
      LastInA = true;
    }
  }
  auto FlushPendingLast = [&] {
    if (PendingLast) W.AddObject(LastItem.Num, LastItem.Gen, PendingLast->Output());
    PendingLast = nullptr;
  };

  FState->SubProgressCount = std::max(1, N - 1);
  FState->SubProgressScale = 1.0;
  FState->SubProgressOffset = 0;
  for (int32_t K = 1; K < N; ++K) {
    FState->SubProgressPiece = K;
    std::unique_ptr<TBufferedInput> InK = Buffered(K);
    TOpenInput In;
    if (const int32_t E = OpenForMerge(InK.get(), In)) {
      SetErrorCode(E);
      AFailedInput = K;
      return K;
    }
    TSmartPDFDocument& DK = *In.Doc;
    DK.FixPages();
    DK.SetPagesParent(ARootNum - B, ARootGen);
    DA.AddPages(DK.PagesRef()->ObjNum + B, DK.PagesRef()->GenNum, DK.PageCount());
    if (DK.HasFields()) {
      DA.AddFields(DK.FieldsArray(), DK.COArray(), B, DK.FormNeedAppearances());
      DA.AddFieldFonts(DK.AcroFormFonts(), B);
    }
    std::unordered_set<int32_t> Skip;
    TPDFIndRef* AdoptedRoot = nullptr;
    TPDFIndRef* NewLast = nullptr;
    if (AWithOutlines && DK.HasOutline()) {
      std::vector<TPDFIndRef*> Items;
      DK.GetTopLevelOutlines(Items);
      TPDFIndRef* KR = DK.GetOutlineRef();
      TPDFDictionary* KRD = DK.GetOutlineDict();
      if (!Items.empty() && KR && KRD) {
        TPDFIndRef* KFirst = Items.front();
        TPDFIndRef* KLast = Items.back();
        if (!HaveRoot) {
          DA.SetOutline(KR, B);
          HaveRoot = true;
          RootInA = false;
          Root = {KR->ObjNum + B, KR->GenNum};
          AdoptedRoot = KR;
          Skip.insert(KR->ObjNum);
        } else {
          DK.SetOutlineParent(Items, Root.Num - B, Root.Gen);
          if (LastItem.Num > 0) {
            if (auto* FD = AsDictionary(DK.GetObject(KFirst->ObjNum, nullptr))) {
              FD->PurgeKey("Prev");
              FD->Add("Prev", DK.LocalStructure()->NewIndirectRef(LastItem.Num - B, LastItem.Gen));
              DK.ReplaceObject(KFirst->ObjNum, FD);
            }
            TPDFDictionary* LD =
                LastInA ? AsDictionary(DA.GetObject(LastItem.Num, nullptr)) : PendingLast;
            if (LD) {
              TPDFStructure* Owner = LastInA ? DA.LocalStructure() : &Hold;
              LD->PurgeKey("Next");
              LD->Add("Next", Owner->NewIndirectRef(KFirst->ObjNum + B, KFirst->GenNum));
              if (LastInA) DA.ReplaceObject(LastItem.Num, LD);
            }
          }
          TPDFDictionary* RD = RootInA ? DA.GetOutlineDict() : PendingRoot;
          if (RD) {
            TPDFStructure* Owner = RootInA ? DA.LocalStructure() : &Hold;
            auto* KC = AsNumeric(KRD->FindValueByKeyName("Count"));
            const double Add = KC ? KC->AsDouble() : 0;
            if (auto* C = AsNumeric(RD->FindValueByKeyName("Count"))) {
              C->SetTo(C->AsDouble() + Add);
            } else {
              RD->Add("Count", Owner->NewNumeric(Add));
            }
            RD->PurgeKey("Last");
            RD->Add("Last", Owner->NewIndirectRef(KLast->ObjNum + B, KLast->GenNum));
            if (RootInA) DA.ReplaceObject(Root.Num, RD);
          }
        }
        FlushPendingLast();
        NewLast = KLast;
        Skip.insert(KLast->ObjNum);
      }
    }
    WriteDocObjects(DK, W, B, Skip, [this](int32_t P) { ReportProgress(P); });
    auto HoldCopy = [&](TPDFIndRef* Ref) -> TPDFDictionary* {
      TPDFObject* O = DK.GetObject(Ref->ObjNum, nullptr);
      auto* D = O ? AsDictionary(CopyInto(Hold, O)) : nullptr;
      if (D) D->ShiftIndRef(B);
      return D;
    };
    if (AdoptedRoot) {
      PendingRoot = HoldCopy(AdoptedRoot);
      if (!PendingRoot) W.AddObject(Root.Num, Root.Gen, "null");
    }
    if (NewLast) {
      LastItem = {NewLast->ObjNum + B, NewLast->GenNum};
      LastInA = false;
      PendingLast = HoldCopy(NewLast);
      if (!PendingLast) W.AddObject(LastItem.Num, LastItem.Gen, "null");
    }
    B += DK.ObjectCount();
  }
  FlushPendingLast();
  if (PendingRoot) W.AddObject(Root.Num, Root.Gen, PendingRoot->Output());
  WriteDocObjects(DA, W, 0, {}, nullptr);
  A.Reader->FixTrailer();
  TPDFDictionary* Trailer = A.Reader->TrailerDict();
  Trailer->PurgeKey("Size");
  Trailer->Add("Size", A.Reader->ReaderStructure()->NewNumeric(static_cast<double>(B) + 1));
  W.AddTrailer(Trailer, 0, true);
  Output.Flush();
  FState->SubProgressPiece = FState->SubProgressCount = 1;
  return N;
}

int32_t TZembra::MergeStreams(TStream& FirstStream, TStream& SecondStream, TStream& OutputStream) {
  ClearErrorCode();
  try {
    // An encrypted input is named before a damaged one.
    for (TStream* S : {&FirstStream, &SecondStream}) {
      TOpenInput Probe;
      if (OpenForMerge(S, Probe) == zeMergeInputEncrypted) {
        SetErrorCode(zeMergeInputEncrypted);
        return 0;
      }
    }
    int32_t Failed = -1;
    const int32_t R = MergeInputs({&FirstStream, &SecondStream}, OutputStream, true, Failed);
    ReportProgressComplete();
    return R == 2 ? 1 : 0;
  } catch (const std::exception&) {
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  }
}

int32_t TZembra::MergeFiles(const WideString& FirstFileName, const WideString& SecondFileName,
                            const WideString& OutputFileName) {
  ClearErrorCode();
  std::unique_ptr<TZembraWideFileStream> First, Second;
  try {
    First = OpenWideFileStream(FirstFileName, fmOpenRead | fmShareDenyWrite);
    Second = OpenWideFileStream(SecondFileName, fmOpenRead | fmShareDenyWrite);
  } catch (const std::exception&) {
    SetErrorCode(zeInputUnreadable);
    return 0;
  }
  if (SameFile(OutputFileName, FirstFileName) || SameFile(OutputFileName, SecondFileName) ||
      !CanReplace(OutputFileName)) {
    SetErrorCode(zeOutputNotDeletable);
    return 0;
  }
  try {
    TSmartPDFSafeFile Out(OutputFileName, false);
    const int32_t R = MergeStreams(*First, *Second, Out);
    if (R != 1) return 0;
    if (!Out.Commit()) {
      SetErrorCode(zeOutputWriteFailed);
      return 0;
    }
    return 1;
  } catch (const std::exception&) {
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  }
}

int32_t TZembra::MergeFileList(const WideString& ListName, const WideString& OutputFileName) {
  ClearErrorCode();
  if (TestTempPath() != 1) {
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  }
  TZembraStringList* List = FindFileList(ListName);
  if (!List || List->Count() == 0) return 0;
  auto ResetProgress = [this] {
    FState->SubProgressPiece = FState->SubProgressCount = 1;
    FState->SubProgressScale = 1.0;
    FState->SubProgressOffset = 0;
    ReportProgress(100);
  };
  const int32_t C = List->Count();
  std::vector<WideString> Names;
  for (int32_t I = 0; I < C; ++I) Names.push_back(UTF8ToWide(List->Get(I)));
  if (C == 1) {
    if (!CopyWholeFile(Names[0], OutputFileName)) {
      SetErrorCode(WideFileExists(Names[0]) ? zeOutputWriteFailed : zeInputUnreadable);
      return 0;
    }
    ResetProgress();
    return 1;
  }
  // The count of files merged before the first step that fails, as a merge
  // two at a time would report it.
  auto MergedBefore = [](int32_t FailedIndex) { return FailedIndex >= 2 ? FailedIndex : 0; };
  int32_t Result = 0;
  try {
    std::vector<std::unique_ptr<TZembraWideFileStream>> Streams;
    std::vector<TStream*> Inputs;
    for (int32_t I = 0; I < C; ++I) {
      if (SameFile(OutputFileName, Names[static_cast<size_t>(I)])) {
        SetErrorCode(zeOutputNotDeletable);
        ResetProgress();
        return 0;
      }
    }
    if (!CanReplace(OutputFileName)) {
      SetErrorCode(zeOutputNotDeletable);
      ResetProgress();
      return 0;
    }
    for (int32_t I = 0; I < C; ++I) {
      try {
        Streams.push_back(OpenWideFileStream(Names[static_cast<size_t>(I)], fmOpenRead | fmShareDenyWrite));
      } catch (const std::exception&) {
        SetErrorCode(zeInputUnreadable);
        ResetProgress();
        return MergedBefore(I);
      }
      Inputs.push_back(Streams.back().get());
    }
    TSmartPDFSafeFile Out(OutputFileName, false);
    int32_t Failed = -1;
    const int32_t R = MergeInputs(Inputs, Out, true, Failed);
    if (Failed >= 0) {
      Result = MergedBefore(Failed);
    } else if (R == C && Out.Commit()) {
      Result = C;
    } else {
      SetErrorCode(zeOutputWriteFailed);
    }
  } catch (const std::exception&) {
    SetErrorCode(zeOutputWriteFailed);
  }
  ResetProgress();
  return Result;
}

int32_t TZembra::MergeFileListFast(const WideString& ListName, const WideString& OutputFileName) {
  ClearErrorCode();
  const WideString ResultName = ListName + u"Result";
  ClearFileList(ResultName);
  TZembraStringList* List = FindFileList(ListName);
  if (!List) return 0;
  const int32_t C = List->Count();
  auto Message = [&](const ByteString& AText) { AddToFileList(ResultName, UTF8ToWide(AText)); };
  // Examines one file: its message, and whether it can be merged.
  auto Examine = [&](const WideString& AName, int32_t& APages) -> bool {
    APages = 0;
    if (!WideFileExists(AName)) {
      Message("File does not exist");
      return false;
    }
    try {
      auto S = OpenWideFileStream(AName, fmOpenRead | fmShareDenyWrite);
      TOpenInput In;
      const int32_t E = OpenForMerge(S.get(), In);
      if (E == zeMergeInputEncrypted || (E != zeNoError && In.Reader && In.Reader->ErrorCode() != ecNone)) {
        Message("File is encrypted or may be corrupt");
        return false;
      }
      if (E != zeNoError) {
        Message("File is corrupt");
        return false;
      }
      APages = In.Doc->PageCount();
    } catch (const std::exception&) {
      Message("File could not be opened");
      return false;
    }
    return true;
  };
  if (C == 1) {
    const WideString Name = UTF8ToWide(List->Get(0));
    if (!WideFileExists(Name)) return 0;
    int32_t Pages = 0;
    {
      // The count is only for the message; an unreadable file shows 0 pages.
      try {
        auto S = OpenWideFileStream(Name, fmOpenRead | fmShareDenyWrite);
        TOpenInput In;
        if (OpenForMerge(S.get(), In) == zeNoError) Pages = In.Doc->PageCount();
      } catch (const std::exception&) {
      }
    }
    if (!CopyWholeFile(Name, OutputFileName)) {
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
  if (Accepted.size() < 2) return 0;
  for (const WideString& Name : Accepted)
    if (SameFile(OutputFileName, Name)) {
      SetErrorCode(zeOutputNotDeletable);
      return 0;
    }
  if (!CanReplace(OutputFileName)) {
    SetErrorCode(zeOutputNotDeletable);
    return 0;
  }
  int32_t Result = 0;
  try {
    std::vector<std::unique_ptr<TZembraWideFileStream>> Streams;
    std::vector<TStream*> Inputs;
    for (const WideString& Name : Accepted) {
      Streams.push_back(OpenWideFileStream(Name, fmOpenRead | fmShareDenyWrite));
      Inputs.push_back(Streams.back().get());
    }
    TSmartPDFSafeFile Out(OutputFileName, false);
    int32_t Failed = -1;
    const int32_t R = MergeInputs(Inputs, Out, false, Failed);
    if (Failed < 0 && R == static_cast<int32_t>(Accepted.size()) && Out.Commit()) {
      Result = R;
    } else {
      SetErrorCode(zeOutputWriteFailed);
    }
  } catch (const std::exception&) {
    SetErrorCode(zeOutputWriteFailed);
  }
  FState->SubProgressPiece = FState->SubProgressCount = 1;
  return Result;
}

int32_t TZembra::MergeDocument(int32_t DocumentID) {
  ClearErrorCode();
  TPDFDocument* Doc = DocumentFromID(DocumentID);
  if (!Doc || Doc == FState->SelDoc || !FState->SelDoc) return 0;
  try {
    if (!FState->SelDoc->Merge(Doc)) return 0;
    RemoveDocument(DocumentID);
    // The merged document says who made it, and reads its form afresh.
    if (TPDFDictionary* Trailer = FState->SelDoc->Trailer())
      if (auto* Info = AsDictionary(Trailer->FindValueByKeyName("Info", true))) {
        Info->PurgeKey("Producer");
        Info->Add("Producer", Info->FOwner->NewTextString(FState->DefaultProducer));
      }
    FState->SelDoc->ResetForm();
    FState->SelDoc->FChanged = true;
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Page extraction

namespace {

// Opens an input for reading with a password. 0, or 409 (not readable), 413
// (encrypted in a way the handler cannot read) or 404 (encrypted and the
// password is neither the user's nor the owner's).
int32_t OpenWithPassword(TStream* AStream, const WideString& APassword, TOpenInput& AIn) {
  try {
    AIn.Reader = std::make_unique<TSmartPDFReader>(AStream);
  } catch (const std::exception&) {
    return zeInputNotPDF;
  }
  if (AIn.Reader->ErrorCode() != ecNone || AIn.Reader->ObjectCount() < 1 || !AIn.Reader->TrailerDict())
    return zeInputNotPDF;
  // The security handler must stand before any object stream is read, so
  // that those streams are decrypted with the right key.
  AIn.Info = std::make_unique<TSmartPDFInfo>(AIn.Reader.get(), WideToAnsi(APassword), false);
  if (!AIn.Info->EncryptionSupported()) return zeEncryptionNotSupported;
  if (AIn.Info->Encrypted() != spDecrypted && AIn.Info->Crypt->Password().empty()) return zeWrongPassword;
  AIn.Doc = std::make_unique<TSmartPDFDocument>(AIn.Reader.get());
  AIn.Doc->SetSmartInfo(AIn.Info.get());
  return zeNoError;
}

}  // namespace

int32_t TZembra::ExtractFilePages(const WideString& InputFileName, const WideString& Password,
                                  const WideString& OutputFileName, const WideString& RangeList) {
  ClearErrorCode();
  std::unique_ptr<TZembraWideFileStream> Input;
  try {
    Input = OpenWideFileStream(InputFileName, fmOpenRead | fmShareDenyWrite);
  } catch (const std::exception&) {
    SetErrorCode(zeInputUnreadable);
    return 0;
  }
  if (SameFile(OutputFileName, InputFileName) || !CanReplace(OutputFileName)) {
    SetErrorCode(zeOutputNotDeletable);
    return 0;
  }
  try {
    TBufferedInput BufferedInput(*Input);
    TOpenInput In;
    if (const int32_t E = OpenWithPassword(&BufferedInput, Password, In)) {
      SetErrorCode(E);
      return 0;
    }
    // Pages are copied from a page tree that resolves, or not at all.
    if (!In.Doc->ResolvePages()) {
      SetErrorCode(zeInputNotPDF);
      return 0;
    }
    TSmartPDFDocument& Doc = *In.Doc;
    const bool Encrypted = In.Info->Encrypted() == spEncrypted;
    TPageRangeOptions Opt;
    Opt.KeepDuplicates = true;
    const TZembraPageList Pages = ParsePageRanges(WideToAnsi(RangeList), 1, Doc.PageCount(), Opt);
    if (Pages.empty()) {
      SetErrorCode(zePageRange);
      return 0;
    }
    TSmartPDFSafeFile Out(OutputFileName, false);
    TBufferedOutput BufferedOut(Out);
    TSmartPDFWriter W(&BufferedOut);
    In.Reader->FixTrailer();
    TPDFDictionary* Trailer = In.Reader->TrailerDict();
    Trailer->PurgeKey("Prev");
    W.New("1.4");
    FState->SubProgressPiece = FState->SubProgressCount = 1;
    FState->SubProgressScale = 0.5;
    FState->SubProgressOffset = 0;
    Doc.SetOnProgress([this](int32_t P) { ReportProgress(P); });
    Doc.ExtractObjects(Pages);
    if (Doc.ExtractedPageCount() != static_cast<int32_t>(Pages.size())) {
      SetErrorCode(zeInputNotPDF);
      return 0;
    }
    FState->SubProgressOffset = 50;
    std::vector<int32_t> Numbers;
    for (int32_t I = 1; I <= Doc.ExtractObjectCount(); ++I) Numbers.push_back(Doc.GetExtractObjectNumber(I));
    // The encryption dictionary goes along, as stored.
    int32_t EncryptNum = 0;
    if (auto* ER = AsIndRef(Trailer->FindValueByKeyName("Encrypt"))) {
      EncryptNum = ER->ObjNum;
      if (std::find(Numbers.begin(), Numbers.end(), EncryptNum) == Numbers.end()) Numbers.push_back(EncryptNum);
    }
    TSmartPDFCrypt* Crypt = Encrypted ? In.Info->Crypt.get() : nullptr;
    auto Scratch = std::make_unique<TPDFStructure>();
    const size_t Count = Numbers.size();
    for (size_t I = 0; I < Count; ++I) {
      ReportProgress(static_cast<int32_t>(I * 100 / Count));
      const int32_t Num = Numbers[I];
      const int32_t Gen = Doc.GetGenNum(Num);
      TPDFObject* Obj = Doc.GetObject(Num, Scratch.get());
      ByteString Text;
      if (!Obj || IsContainerStream(Obj)) {
        Text = "null";
      } else {
        // Objects taken out of an object stream were decrypted with their
        // container; they are encrypted again with their own key. Objects
        // stored on their own keep their bytes.
        // A page copy holds its original's bytes and takes its own key.
        const auto Copy = std::find_if(Doc.ExtractCopies.begin(), Doc.ExtractCopies.end(),
                                       [Num](const auto& C) { return C.first == Num; });
        if (Crypt && Copy != Doc.ExtractCopies.end()) {
          Obj = CopyInto(*Scratch, Obj);
          const int32_t Orig = Copy->second;
          if (!In.Reader->IsCompact(Orig)) Crypt->DecryptObject(Crypt->ObjectKey(Orig, Doc.GetGenNum(Orig)), Obj);
          Crypt->EncryptObject(Crypt->ObjectKey(Num, Gen), Obj);
        } else if (Crypt && Num != EncryptNum && In.Reader->IsCompact(Num)) {
          if (Obj->FOwner != Scratch.get()) Obj = CopyInto(*Scratch, Obj);
          Crypt->EncryptObject(Crypt->ObjectKey(Num, Gen), Obj);
        }
        Text = Obj->Output();
      }
      W.AddObject(Num, Gen, Text);
      if (Scratch->ObjectCount() > kScratchLimit) Scratch = std::make_unique<TPDFStructure>();
    }
    ReportProgressComplete();
    W.AddTrailer(Trailer, 0, true);
    BufferedOut.Flush();
    if (!Out.Commit()) {
      SetErrorCode(zeOutputWriteFailed);
      return 0;
    }
    return 1;
  } catch (const std::exception&) {
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  }
}

ByteString TZembra::ExtractFilePageContentToString(const WideString& InputFileName, const WideString& Password,
                                                   int32_t Page) {
  ClearErrorCode();
  std::unique_ptr<TZembraWideFileStream> Input;
  try {
    Input = OpenWideFileStream(InputFileName, fmOpenRead | fmShareDenyWrite);
  } catch (const std::exception&) {
    SetErrorCode(zeInputUnreadable);
    return ByteString();
  }
  try {
    TOpenInput In;
    if (const int32_t E = OpenWithPassword(Input.get(), Password, In)) {
      SetErrorCode(E);
      return ByteString();
    }
    TSmartPDFDocument& Doc = *In.Doc;
    TPDFIndRef* PageRef = Doc.FindPage(Page);
    if (!PageRef) return ByteString();
    TPDFStructure Scratch;
    auto* PageDict = AsDictionary(Doc.GetObject(PageRef->ObjNum, &Scratch));
    if (!PageDict) return ByteString();
    const bool Encrypted = In.Info->Encrypted() == spEncrypted;
    auto StreamText = [&](TPDFIndRef* Ref) -> ByteString {
      auto* S = AsStream(Doc.GetObject(Ref->ObjNum, &Scratch));
      if (!S) return ByteString();
      if (Encrypted && !In.Reader->IsCompact(Ref->ObjNum)) {
        if (S->FOwner != &Scratch) S = static_cast<TPDFStream*>(CopyInto(Scratch, S));
        In.Info->Crypt->DecryptObject(In.Info->Crypt->ObjectKey(Ref->ObjNum, Doc.GetGenNum(Ref->ObjNum)), S);
      }
      return S->GetDecodedStream();
    };
    TPDFObject* Contents = PageDict->FindValueByKeyName("Contents");
    if (auto* R = AsIndRef(Contents)) {
      TPDFObject* Target = Doc.GetObject(R->ObjNum, &Scratch);
      if (AsStream(Target)) return StreamText(R);
      Contents = Target;
    }
    ByteString Result;
    if (auto* A = AsArray(Contents))
      for (int32_t I = 0; I < A->Count(); ++I)
        if (auto* R = AsIndRef(A->GetItem(I))) {
          if (!Result.empty()) Result += '\n';
          Result += StreamText(R);
        }
    return Result;
  } catch (const std::exception&) {
    return ByteString();
  }
}

}  // namespace zembra
