// TPDFDocument: loading from a file, a stream or bytes; the cross-reference
// chain; object sources (plain and inside object streams); the temporary
// object file.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/PDFXRefReader.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFSourceFile.h"

namespace zembra {

namespace {

// A read-only stream over bytes held elsewhere (the document's source), so
// that the cross-reference reader needs no copy of a large file.
class TByteViewStream final : public TStream {
 public:
  explicit TByteViewStream(std::string_view AData) : FData(AData) {}
  int64_t Read(void* ABuffer, int64_t ACount) override {
    if (ACount <= 0 || FPos >= Size()) return 0;
    const int64_t N = std::min(ACount, Size() - FPos);
    std::memcpy(ABuffer, FData.data() + FPos, static_cast<size_t>(N));
    FPos += N;
    return N;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    int64_t P = AOffset;
    if (AOrigin == TSeekOrigin::soCurrent) P += FPos;
    if (AOrigin == TSeekOrigin::soEnd) P += Size();
    if (P < 0) return -1;
    FPos = P;
    return FPos;
  }
  int64_t GetSize() override { return Size(); }
  void SetSize(int64_t) override { throw EStreamError("read-only stream"); }

 private:
  int64_t Size() const { return static_cast<int64_t>(FData.size()); }
  std::string_view FData;
  int64_t FPos = 0;
};

// Object streams are opened while at most this many lazy parses are nested.
constexpr int32_t kMaxObjStmNesting = 32;

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

TZMLLoadResult TPDFDocument::LoadFromFile(const WideString& FileName, const WideString& Password) {
  FPDFAModePossible = false;
  // A file that cannot be opened raises EFCreateError to the caller.
  auto FS = std::make_unique<TZembraWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  if (!TPDFSourceFile::CanReadByPosition(*FS)) return LoadFromStream(*FS, Password);
  // A regular file stays open and is read by position as objects are used.
  try {
    FSource.clear();
    FSourceFile = std::make_unique<TPDFSourceFile>(std::move(FS));
  } catch (...) {
    ClearDocument();
    return lrError;
  }
  const int64_t Size = FSourceFile->Size();
  const TZMLLoadResult Res = LoadSource(Password);
  SourceFileSize = static_cast<uint32_t>(std::clamp<int64_t>(Size, 0, UINT32_MAX));
  return Res;
}

const ByteString& TPDFDocument::Source() const {
  MaterializeSource();
  return FSource;
}

int64_t TPDFDocument::SourceSize() const {
  return FSourceFile ? FSourceFile->Size() : static_cast<int64_t>(FSource.size());
}

ByteString TPDFDocument::SourceBytes(int64_t Pos, int64_t Count) const {
  if (FSourceFile) return FSourceFile->ReadAt(Pos, Count);
  const int64_t Size = static_cast<int64_t>(FSource.size());
  if (Pos < 0 || Count <= 0 || Pos >= Size) return {};
  return FSource.substr(static_cast<size_t>(Pos), static_cast<size_t>(std::min(Count, Size - Pos)));
}

void TPDFDocument::MaterializeSource() const {
  if (!FSourceFile) return;
  FSource = FSourceFile->ReadAt(0, FSourceFile->Size());
  FSourceFile.reset();
}

TPDFDocument::TSourceScan::TSourceScan(const TPDFDocument& ADoc) : FDoc(ADoc), FFile(ADoc.FSourceFile.get()) {
  if (FFile) FFile->BeginScan();
}

TPDFDocument::TSourceScan::~TSourceScan() {
  // The file may have been read into memory (and closed) meanwhile.
  if (FFile && FDoc.FSourceFile.get() == FFile) FFile->EndScan();
}

TZMLLoadResult TPDFDocument::LoadFromStream(TStream& InStream, const WideString& Password) {
  FPDFAModePossible = false;
  try {
    const int64_t Pos = InStream.GetPosition();
    const int64_t Size = InStream.GetSize();
    const int64_t N = std::max<int64_t>(0, Size - std::max<int64_t>(0, Pos));
    // Read straight into the source: a large file is held once, not twice.
    FSourceFile.reset();
    FSource.clear();
    FSource.resize(static_cast<size_t>(N));
    int64_t Got = 0;
    while (Got < N) {
      const int64_t R = InStream.Read(FSource.data() + Got, N - Got);
      if (R <= 0) break;
      Got += R;
    }
    FSource.resize(static_cast<size_t>(Got));
    const TZMLLoadResult Res = LoadSource(Password);
    SourceFileSize = static_cast<uint32_t>(std::clamp<int64_t>(Size, 0, UINT32_MAX));
    return Res;
  } catch (...) {
    ClearDocument();
    return lrError;
  }
}

TZMLLoadResult TPDFDocument::LoadFromString(const ByteString& Source, const WideString& Password) {
  FPDFAModePossible = false;
  try {
    FSourceFile.reset();
    FSource = Source;
  } catch (...) {
    ClearDocument();
    return lrError;
  }
  return LoadSource(Password);
}

TZMLLoadResult TPDFDocument::LoadSource(const WideString& Password) {
  FPDFAModePossible = false;
  try {
    SourceFileSize = static_cast<uint32_t>(std::clamp<int64_t>(SourceSize(), 0, UINT32_MAX));
    // Offsets inside the file count from its header, found as the
    // direct-access reader finds it; bytes before it are left out.
    int64_t Header = -1;
    if (FSourceFile) {
      Header = PDFHeaderOffset(*FSourceFile);
    } else {
      TByteViewStream View(FSource);
      Header = PDFHeaderOffset(View);
    }
    if (Header < 0) {
      ClearDocument();
      return lrError;
    }
    if (Header > 0) {
      if (FSourceFile)
        FSourceFile->SkipLeadingBytes(Header);
      else
        FSource.erase(0, static_cast<size_t>(Header));
    }
    int32_t R = 0;
    {
      const TSourceScan Scan(*this);
      R = LoadDocument(Password);
    }
    if (R == 1 || R == 3) {
      ClearDocument();
      return R == 1 ? lrWrongPassword : lrEncryptionNotSupported;
    }
    if (R == 0) return lrOkay;
  } catch (...) {
  }
  ClearDocument();
  return lrError;
}

// ---------------------------------------------------------------------------
// Driver

int32_t TPDFDocument::LoadDocument(const WideString& Password) {
  if (!CheckHeader()) return 2;
  if (!ReadCrossReference()) return 2;
  int32_t Result = 0;
  TPDFObject* E = FTrailer->EntryFor("Encrypt");
  if (AsDictionary(E) || AsIndRef(E)) {
    FEncryption.Extracted = false;
    SetPassword(WideString());
    FUserPasswordBlank = FIsUserPassword;
    SetPassword(Password);
    if (!FIsUserPassword && !FIsOwnerPassword) Result = 1;
    // No password opens a scheme the handler cannot read: that is not the
    // password's fault.
    if (Result == 1 && Encrypted() == peUnknownEncryption) {
      FNoPagesDict = true;
      return 3;
    }
  }
  FNoPagesDict = false;
  // A table that reads but leaves the catalog without a page tree (entries
  // cut short, offsets into other objects) is rebuilt once from the file.
  if (Result != 1 && !PagesDict() && !FXRefRebuilt && !FTrailer->Has("Encrypt"))
    RebuildCrossReference();
  if (Result == 1 || (!PagesDict() && !RecoverPageTree())) {
    FNoPagesDict = true;
    return Result == 1 ? 1 : 2;
  }
  LimitPageCounts();
  HookFreePageTree();
  HookMakePageTree(true);
  HookSelectPage(1);
  CheckLinearized();
  return 0;
}

bool TPDFDocument::RecoverPageTree() {
  // The catalog names no page tree that can be walked: the pages are the
  // objects of type /Page, in the order they stand in the file, under a new
  // root node (as other readers recover them).
  std::vector<TPDFIndObj*> Pages;
  for (const auto& IO : FIndObjList) {
    if (!IO->FCompact && SourceBytes(IO->FPosition, std::min<int64_t>(IO->FLength, 4096)).find("/Page") ==
                             ByteString::npos)
      continue;
    auto* D = AsDictionary(IO->Obj());
    if (D && D->DictType() == "Page") Pages.push_back(IO.get());
    if (static_cast<int64_t>(Pages.size()) >= kMaxPDFObjectNumber) break;
  }
  if (Pages.empty()) return false;
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* Node = S->NewDictionary();
  TPDFArray* Kids = S->NewArray();
  Node->Add("Type", S->NewName("Pages"));
  Node->Add("Kids", Kids);
  Node->Add("Count", S->NewNumeric(static_cast<double>(Pages.size())));
  TPDFIndRef* NodeRef = NewObjRef(Node);
  if (!NodeRef) return false;
  for (TPDFIndObj* P : Pages) {
    Kids->Add(S->NewIndirectRef(P->FObjNum, P->FGenNum));
    auto* D = AsDictionary(P->Obj());
    D->DeleteEntryByKeyName("Parent");
    D->Add("Parent", S->NewIndirectRef(NodeRef->ObjNum, NodeRef->GenNum));
  }
  TPDFDictionary* Root = RootDict();
  if (!Root) return false;
  if (Root->DictType() != "Catalog") {
    Root->DeleteEntryByKeyName("Type");
    Root->Add("Type", S->NewName("Catalog"));
  }
  Root->DeleteEntryByKeyName("Pages");
  Root->Add("Pages", S->NewIndirectRef(NodeRef->ObjNum, NodeRef->GenNum));
  return PagesDict() != nullptr;
}

bool TPDFDocument::CheckHeader() {
  const ByteString HeadBytes = SourceBytes(0, 1024);
  const std::string_view Head(HeadBytes);
  auto VersionAfter = [&](size_t P, ByteString& V) {
    const std::string_view T = Head.substr(P, 10);
    size_t N = 0;
    while (N < T.size() && ((T[N] >= '0' && T[N] <= '9') || T[N] == '.')) ++N;
    const ByteString Run(T.substr(0, N));
    if (!Run.empty() && IsDecimalString(Run)) {
      V = Run;
      return true;
    }
    return false;
  };
  bool Ok = false;
  ByteString V;
  const size_t P = Head.find("%PDF-");
  const size_t PS = Head.find("%!PS-Adobe-");
  if (P == std::string_view::npos && PS == std::string_view::npos) return false;
  if (P != std::string_view::npos && VersionAfter(P + 5, V)) {
    FVersion = V;
    Ok = true;
  }
  if (PS != std::string_view::npos) {
    const std::string_view T = Head.substr(PS + 11, 20);
    const size_t Q = T.find("PDF-");
    if (Q != std::string_view::npos && VersionAfter(PS + 11 + Q + 4, V)) {
      FVersion = V;
      Ok = true;
    }
  }
  return Ok;
}

// ---------------------------------------------------------------------------
// Cross-reference chain

bool TPDFDocument::ReadCrossReference() {
  TByteViewStream View(FSource);
  TPDFXRefReader Reader(FSourceFile ? static_cast<TStream*>(FSourceFile.get()) : &View);
  Reader.FOnXRefItem = [this](int32_t O, int64_t N, int32_t G, char T) { XRefItem(O, N, G, T); };
  Reader.FOnXRefTrailer = [this](const ByteString& T) { XRefTrailer(T); };
  Reader.FOnXRefRead = [this](int64_t P) { XRefRead(P); };
  FTrailer = nullptr;
  FXRefPos = -1;
  XRefTable.clear();
  XRefTable.reserve(1000);
  XRefTableIndex = 0;
  const bool Ok = Reader.ReadXRef(Reader.FindXRefPos());
  if (!FTrailer) FTrailer = FStructure->NewDictionary();
  XRefTable.resize(static_cast<size_t>(XRefTableIndex));
  // Tables whose subsection was declared one too high.
  if (!XRefTable.empty() && XRefTable[0].ObjNum == 2 && !XRefTable[0].Compact) {
    auto* Size = AsNumeric(FTrailer->EntryFor("Size"));
    const int64_t P = XRefTable[0].ObjPos;
    if (Size && Size->AsInteger() == XRefTableIndex + 1 && P >= 0 && SourceBytes(P, 7) == "1 0 obj") {
      for (auto& E : XRefTable) --E.ObjNum;
    }
  }
  BuildIndObjList();
  FXRefRebuilt = false;
  if (Ok && XRefTableTrusted()) return true;
  return RebuildCrossReference();
}

// ---------------------------------------------------------------------------
// Repair: a cross-reference table that cannot be read or trusted is rebuilt
// from the objects found by scanning the file, as other readers do.

bool TPDFDocument::ObjectHeaderMatches(int32_t AObjNum, int32_t AGenNum, int64_t& APos) {
  if (APos <= 0) return false;
  int32_t O = 0, G = 0;
  const ByteString Head = SourceBytes(APos, 48);
  if (!PDFObjectHeaderAt(Head, O, G) || O != AObjNum || G != AGenNum) return false;
  // The header's first digit (an offset may point at white-space before it).
  APos += static_cast<int64_t>(Head.find_first_not_of(" \t\r\n\f", 0));
  return true;
}

bool TPDFDocument::XRefTableTrusted() {
  // The table holds when the trailer names a catalog and every object it
  // places in the file starts where the table says.
  auto* Root = FTrailer->RefFor("Root");
  if (!Root || !FindObj(Root->ObjNum, Root->GenNum)) return false;
  for (const auto& IO : FIndObjList) {
    int64_t Pos = IO->FPosition;
    if (!IO->FCompact && !ObjectHeaderMatches(IO->FObjNum, IO->FGenNum, Pos)) return false;
  }
  return true;
}

bool TPDFDocument::RebuildCrossReference() {
  FXRefRebuilt = true;
  TByteViewStream View(FSource);
  const TPDFFileScan Scan =
      PDFScanObjects(FSourceFile ? static_cast<TStream&>(*FSourceFile) : static_cast<TStream&>(View));
  // Entries of the table that hold stay (objects in object streams too: the
  // stream they name is checked when it is read).
  std::vector<TPDFXRefEntry> Table;
  std::unordered_set<int32_t> Have;
  for (TPDFXRefEntry E : XRefTable) {
    if (!E.InUse || Have.count(E.ObjNum)) continue;
    if (E.Compact || ObjectHeaderMatches(E.ObjNum, E.GenNum, E.ObjPos)) {
      Table.push_back(E);
      Have.insert(E.ObjNum);
    }
  }
  // Every other object from the scan: a later definition (an update) takes
  // the place of an earlier one.
  std::unordered_map<int32_t, size_t> Latest;
  for (size_t I = 0; I < Scan.Objects.size(); ++I) Latest[Scan.Objects[I].ObjNum] = I;
  std::vector<size_t> Added;
  for (const auto& [Num, I] : Latest)
    if (!Have.count(Num)) Added.push_back(I);
  std::sort(Added.begin(), Added.end());
  for (const size_t I : Added) {
    const TPDFScannedObject& O = Scan.Objects[I];
    TPDFXRefEntry E;
    E.ObjNum = O.ObjNum;
    E.GenNum = O.GenNum;
    E.ObjPos = O.Pos;
    E.InUse = true;
    Table.push_back(E);
    Have.insert(O.ObjNum);
    if (O.ObjNum > FMaxObjNum) FMaxObjNum = O.ObjNum;
  }
  // Every header found bounds the text of the object before it.
  for (const TPDFScannedObject& O : Scan.Objects) XRefPosList.push_back(O.Pos);
  for (const int64_t T : Scan.Trailers) XRefPosList.push_back(T);
  XRefTable = std::move(Table);
  XRefTableIndex = static_cast<int32_t>(XRefTable.size());
  BuildIndObjList();
  AddObjectStreamMembers(Have);
  RecoverTrailer(Scan);
  auto* Root = FTrailer->DictFor("Root");
  return Root != nullptr;
}

void TPDFDocument::AddObjectStreamMembers(std::unordered_set<int32_t>& AHave) {
  // Objects inside object streams have no header of their own to scan for:
  // each object stream found lists them in its head.
  std::vector<TPDFXRefEntry> Members;
  for (const auto& IO : FIndObjList) {
    if (IO->FCompact || SourceBytes(IO->FPosition, 512).find("/ObjStm") == ByteString::npos) continue;
    TPDFStructure Temp;
    auto* Stm = AsStream(IO->ParseValue(&Temp, true));
    if (!Stm || Stm->Dictionary()->DictType() != "ObjStm") continue;
    const int32_t First = std::max(0, Stm->Dictionary()->IntegerFor("First", 0));
    const int32_t N = std::clamp(Stm->Dictionary()->IntegerFor("N", 0), 0, 1 << 20);
    const ByteString Data = Stm->GetDecodedStream();
    const size_t F = std::min<size_t>(static_cast<size_t>(First), Data.size());
    auto* Head = AsArray(Temp.Decode("[ " + Data.substr(0, F) + " ]"));
    if (!Head) continue;
    for (int32_t K = 0; K < N && 2 * K + 1 < Head->Count(); ++K) {
      auto* Num = AsNumeric(Head->GetItem(2 * K));
      if (!Num) continue;
      const int32_t O = Num->AsInteger();
      if (O <= 0 || O > kMaxPDFObjectNumber || AHave.count(O)) continue;
      TPDFXRefEntry E;
      E.ObjNum = O;
      E.InUse = true;
      E.Compact = true;
      E.ObjStrNum = IO->FObjNum;
      E.ObjStrIndex = K;
      Members.push_back(E);
      AHave.insert(O);
      if (O > FMaxObjNum) FMaxObjNum = O;
    }
  }
  if (Members.empty()) return;
  XRefTable.insert(XRefTable.end(), Members.begin(), Members.end());
  XRefTableIndex = static_cast<int32_t>(XRefTable.size());
  BuildIndObjList();
}

void TPDFDocument::RecoverTrailer(const TPDFFileScan& AScan) {
  auto RootHolds = [this] { return FTrailer->DictFor("Root") != nullptr; };
  // Entries a found trailer gives that the current one lacks.
  auto TakeFrom = [this](TPDFDictionary* D) {
    for (const char* K : {"Root", "Info", "ID", "Encrypt", "Size"})
      if (FTrailer->FindIndexByKeyName(K) < 0 || (std::string_view(K) == "Root"))
        if (TPDFObject* V = D->EntryFor(K)) {
          FTrailer->DeleteEntryByKeyName(K);
          FTrailer->Add(K, FStructure->Decode(V->Output()));
        }
  };
  if (RootHolds()) return;
  // The last trailer dictionary in the file that names a catalog.
  for (auto It = AScan.Trailers.rbegin(); It != AScan.Trailers.rend() && !RootHolds(); ++It) {
    ByteString Buf = SourceBytes(*It + 7, 4096);
    TPDFStructure Temp;
    auto* D = AsDictionary(Temp.Decode(Buf));
    if (!D) continue;
    // The catalog is a reference, or (as some writers leave it) written in
    // place.
    TPDFObject* RootValue = D->EntryFor("Root");
    if (auto* R = AsIndRef(RootValue)) {
      TPDFIndObj* IO = FindObj(R->ObjNum, R->GenNum);
      if (!IO || !AsDictionary(IO->Obj())) continue;
    } else if (!AsDictionary(RootValue)) {
      continue;
    }
    TakeFrom(D);
  }
  // A cross-reference stream's dictionary serves as a trailer too; else the
  // last object that is a catalog with a page tree.
  TPDFIndObj* Catalog = nullptr;
  for (auto It = FIndObjList.rbegin(); It != FIndObjList.rend() && !RootHolds(); ++It) {
    TPDFIndObj& IO = **It;
    const ByteString Head = IO.FCompact ? ByteString() : SourceBytes(IO.FPosition, 1024);
    if (!IO.FCompact && Head.find("/XRef") != ByteString::npos) {
      TPDFStructure Temp;
      auto* Stm = AsStream(IO.ParseValue(&Temp, true));
      auto* D = Stm ? Stm->Dictionary() : nullptr;
      if (D && D->DictType() == "XRef" && D->RefFor("Root")) {
        auto* R = D->RefFor("Root");
        if (TPDFIndObj* C = FindObj(R->ObjNum, R->GenNum); C && AsDictionary(C->Obj())) TakeFrom(D);
      }
    }
  }
  if (RootHolds()) return;
  for (auto It = FIndObjList.rbegin(); It != FIndObjList.rend() && !Catalog; ++It) {
    TPDFIndObj& IO = **It;
    if (!IO.FCompact && SourceBytes(IO.FPosition, 2048).find("Catalog") == ByteString::npos) continue;
    auto* D = AsDictionary(IO.Obj());
    if (D && D->DictType() == "Catalog" && D->Has("Pages")) Catalog = &IO;
  }
  if (!Catalog) return;
  FTrailer->DeleteEntryByKeyName("Root");
  FTrailer->Add("Root", FStructure->NewIndirectRef(Catalog->FObjNum, Catalog->FGenNum));
}

void TPDFDocument::XRefItem(int32_t O, int64_t N, int32_t G, char T) {
  if (O < 0 || O > kMaxPDFObjectNumber) return;
  // Every object takes some bytes of the file (objects in object streams
  // compress, but not without bound): a table claiming more objects than
  // that is damaged, and its extra entries would only size memory.
  const int64_t Cap = 16 * SourceSize() + 4096;
  if (XRefTableIndex >= Cap) return;
  if (O > FMaxObjNum) FMaxObjNum = O;
  TPDFXRefEntry E;
  if (T == 'n') {
    if (!XRefObjLoaded.AddUnique(O)) return;
    E.ObjNum = O;
    E.GenNum = G;
    E.ObjPos = N;
    E.InUse = true;
  } else if (T == 'c') {
    if (!XRefObjLoaded.AddUnique(O)) return;
    if (N < 0 || N > kMaxPDFObjectNumber) return;
    E.ObjNum = O;
    E.InUse = true;
    E.Compact = true;
    E.ObjStrNum = static_cast<int32_t>(N);
    E.ObjStrIndex = G;
  } else {
    return;
  }
  if (static_cast<size_t>(XRefTableIndex) >= XRefTable.size()) XRefTable.resize(XRefTable.size() * 2 + 16);
  XRefTable[static_cast<size_t>(XRefTableIndex++)] = E;
}

void TPDFDocument::XRefTrailer(const ByteString& Trailer) {
  if (FTrailer) return;
  auto* D = AsDictionary(FStructure->Decode(Trailer));
  if (!D) return;
  FTrailer = D;
  for (const char* K : {"Prev", "Type", "W", "Index", "Length", "Filter", "DecodeParms"}) D->DeleteEntryByKeyName(K);
}

void TPDFDocument::XRefRead(int64_t Pos) {
  if (Pos >= 0) {
    XRefPosList.push_back(Pos);
  } else {
    for (auto& P : XRefPosList)
      if (P == -Pos) P = 0;
  }
}

void TPDFDocument::BuildIndObjList() {
  struct TItem {
    int64_t Pos;
    int32_t Marker;  // -1 a section start, else the table index
  };
  std::vector<TItem> Items;
  Items.reserve(XRefPosList.size() + XRefTable.size());
  for (int64_t P : XRefPosList) Items.push_back({P, -1});
  for (size_t I = 0; I < XRefTable.size(); ++I)
    if (XRefTable[I].InUse) Items.push_back({XRefTable[I].Compact ? 0 : XRefTable[I].ObjPos, static_cast<int32_t>(I)});
  // By position; at equal positions table entries by ascending object number.
  std::stable_sort(Items.begin(), Items.end(), [this](const TItem& A, const TItem& B) {
    if (A.Pos != B.Pos) return A.Pos < B.Pos;
    if (A.Marker >= 0 && B.Marker >= 0)
      return XRefTable[static_cast<size_t>(A.Marker)].ObjNum < XRefTable[static_cast<size_t>(B.Marker)].ObjNum;
    return false;
  });
  FIndObjList.clear();
  FIndObjList.reserve(XRefTable.size());
  const int64_t End = SourceSize();
  for (size_t I = 0; I < Items.size(); ++I) {
    if (Items[I].Marker < 0) continue;
    const TPDFXRefEntry& E = XRefTable[static_cast<size_t>(Items[I].Marker)];
    if (!E.InUse || E.GenNum < 0) continue;
    auto IO = std::make_unique<TPDFIndObj>(this);
    IO->FObjNum = E.ObjNum;
    IO->FGenNum = E.GenNum;
    IO->FCompact = E.Compact;
    IO->FObjStrNum = E.ObjStrNum;
    IO->FObjStrIndex = E.ObjStrIndex;
    IO->FPosition = Items[I].Pos;
    // Entries that share a position (stale or damaged tables) all get the
    // text up to the next position; the header check sorts them out.
    size_t J = I + 1;
    while (J < Items.size() && Items[J].Pos <= Items[I].Pos) ++J;
    const int64_t Next = J < Items.size() ? Items[J].Pos : End;
    IO->FLength = std::max<int64_t>(0, std::min(Next, End) - Items[I].Pos);
    FIndObjList.push_back(std::move(IO));
  }
  BuildIndObjIndex();
}

void TPDFDocument::CheckLinearized() {
  FLinearized = false;
  const ByteString HeadBytes = SourceBytes(0, 1024);
  const std::string_view Head(HeadBytes);
  if (Head.find("/Linearized") == std::string_view::npos) return;
  size_t P = Head.find(" obj");
  if (P == std::string_view::npos) return;
  auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
  // Back over non-digits to the generation, then to the object number.
  size_t I = P;
  while (I > 0 && !IsDigit(Head[I - 1])) --I;
  size_t GEnd = I;
  while (I > 0 && IsDigit(Head[I - 1])) --I;
  const ByteString Gen(Head.substr(I, GEnd - I));
  while (I > 0 && !IsDigit(Head[I - 1])) --I;
  size_t OEnd = I;
  while (I > 0 && IsDigit(Head[I - 1])) --I;
  const ByteString Num(Head.substr(I, OEnd - I));
  if (Gen.empty() || Num.empty() || Num.size() > 9 || Gen.size() > 9) return;
  TPDFIndObj* IO = FindObj(std::stoi(Num), std::stoi(Gen));
  if (!IO) return;
  auto* D = AsDictionary(IO->Obj());
  if (!D || D->FindIndexByKeyName("Linearized") < 0) return;
  FLinearized = true;
  D->Clear();
}

// ---------------------------------------------------------------------------
// Object sources

TPDFObjectStream* TPDFDocument::GetObjectStream(TPDFIndObj& AStreamObj) {
  auto* Stm = AsStream(AStreamObj.Obj());
  if (!Stm || Stm->Dictionary()->DictType() != "ObjStm") return nullptr;
  if (Stm->FLinkedObject) return static_cast<TPDFObjectStream*>(Stm->FLinkedObject);
  auto OS = std::make_unique<TPDFObjectStream>();
  OS->First = std::max(0, Stm->Dictionary()->IntegerFor("First", 0));
  OS->N = std::max(0, Stm->Dictionary()->IntegerFor("N", 0));
  OS->DecodedStream = Stm->GetDecodedStream();
  const size_t F = std::min<size_t>(static_cast<size_t>(OS->First), OS->DecodedStream.size());
  // The header holds two numbers per object; N cannot exceed what is present.
  OS->N = static_cast<int32_t>(std::min<int64_t>(OS->N, static_cast<int64_t>(F / 2) + 1));
  OS->IndexArray = AsArray(FStructure->Decode("[ " + OS->DecodedStream.substr(0, F) + " ]"));
  TPDFObjectStream* Raw = OS.get();
  FObjectStreams.push_back(std::move(OS));
  Stm->FLinkedObject = Raw;
  return Raw;
}

ByteString TPDFDocument::GetIndObjSource(const TPDFIndObj& AIndObj) {
  if (!AIndObj.FCompact) {
    if (AIndObj.FPosition <= 0) return {};
    return SourceBytes(AIndObj.FPosition, AIndObj.FLength);
  }
  const ByteString Head = std::to_string(AIndObj.FObjNum) + " " + std::to_string(AIndObj.FGenNum) + " obj\r";
  const ByteString Default = Head + "null\rendobj";
  TPDFIndObj* SO = FindObj(AIndObj.FObjStrNum, 0);
  // An object stream is never itself inside an object stream.
  if (!SO || SO == &AIndObj || SO->FCompact || FParseDepth >= kMaxObjStmNesting) return Default;
  ++FParseDepth;
  TPDFObjectStream* OS = nullptr;
  try {
    OS = GetObjectStream(*SO);
  } catch (...) {
    OS = nullptr;
  }
  --FParseDepth;
  if (!OS || OS->First <= 0 || OS->N <= 0 || !OS->IndexArray) return Default;
  const int32_t I = AIndObj.FObjStrIndex;
  if (OS->IndexArray->Count() < 2 * OS->N) return Default;
  auto NumberAt = [&](int64_t K) -> int64_t {
    if (K < 0 || K >= 2 * static_cast<int64_t>(OS->N)) return -1;
    auto* V = AsNumeric(OS->IndexArray->GetItem(static_cast<int32_t>(K)));
    return V ? V->AsInteger() : -1;
  };
  int64_t Idx = I;
  if (NumberAt(2 * Idx) != AIndObj.FObjNum) {
    // The table's index does not name this object: take the object's own
    // pair from the stream's header when it has one.
    Idx = -1;
    for (int64_t K = 0; K < OS->N; ++K)
      if (NumberAt(2 * K) == AIndObj.FObjNum) {
        Idx = K;
        break;
      }
    if (Idx < 0) return Default;
  }
  const int64_t DataSize = static_cast<int64_t>(OS->DecodedStream.size());
  const int64_t Offset = NumberAt(2 * Idx + 1);
  if (Offset < 0) return Default;
  int64_t EndOff = DataSize - OS->First;
  if (Idx < OS->N - 1 && NumberAt(2 * Idx + 3) >= 0) EndOff = NumberAt(2 * Idx + 3);
  const int64_t Start = OS->First + Offset;
  if (Offset < 0 || Start > DataSize) return Default;
  const int64_t Len = std::clamp<int64_t>(EndOff - Offset, 0, DataSize - Start);
  return Head + OS->DecodedStream.substr(static_cast<size_t>(Start), static_cast<size_t>(Len));
}

// ---------------------------------------------------------------------------
// Temporary object file

bool TPDFDocument::SetTempFileName(const WideString& FN) {
  FTempFileName.clear();
  if (WideFileExists(FN) && !WideDeleteFile(FN)) return false;
  if (WideFileExists(FN)) return false;
  if (!WideFileCanOpen(FN, fmCreate)) return false;
  FTempFileName = FN;
  return true;
}

void TPDFDocument::StoreData(int32_t ObjNum, const ByteString& Data) {
  if (FTempFileName.empty() || !FMainFS || Data.empty() || Data.size() > UINT32_MAX) return;
  unsigned char H[8];
  const uint32_t L = static_cast<uint32_t>(Data.size());
  for (int I = 0; I < 4; ++I) {
    H[I] = static_cast<unsigned char>((static_cast<uint32_t>(ObjNum) >> (8 * I)) & 0xFF);
    H[4 + I] = static_cast<unsigned char>((L >> (8 * I)) & 0xFF);
  }
  FMainFS->Seek(0, TSeekOrigin::soEnd);
  FMainFS->WriteBuffer(H, 8);
  FMainFS->WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

ByteString TPDFDocument::GetData(int32_t ObjNum) {
  if (FTempFileName.empty() || !FMainFS) return {};
  const int64_t Size = FMainFS->GetSize();
  if (Size <= 0) return {};
  auto Search = [&](int64_t From, int64_t Until, ByteString& Out) {
    int64_t P = From;
    while (P + 8 <= Until) {
      FMainFS->Seek(P, TSeekOrigin::soBeginning);
      unsigned char H[8];
      if (FMainFS->Read(H, 8) != 8) return false;
      uint32_t O = 0, L = 0;
      for (int I = 0; I < 4; ++I) {
        O |= static_cast<uint32_t>(H[I]) << (8 * I);
        L |= static_cast<uint32_t>(H[4 + I]) << (8 * I);
      }
      if (P + 8 + static_cast<int64_t>(L) > Size) return false;
      if (static_cast<int32_t>(O) == ObjNum) {
        Out = FMainFS->ReadString(L);
        FLastDataPos = P + 8 + L;
        return true;
      }
      P += 8 + static_cast<int64_t>(L);
    }
    return false;
  };
  ByteString Out;
  if (Search(FLastDataPos, Size, Out)) return Out;
  if (FLastDataPos > 0 && Search(0, Size, Out)) return Out;
  return {};
}

}  // namespace zembra
