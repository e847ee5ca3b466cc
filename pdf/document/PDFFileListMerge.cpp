// Whole files merged and cut object by object. See PDFFileListMerge.h.
#include "pdf/document/PDFFileListMerge.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <zlib.h>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFGrafting.h"
#include "pdf/document/SmartPDFDocument.h"

namespace zembra {

// One input opened for direct access; the document dies before its reader.
struct TOpenPDFInput {
  std::unique_ptr<TSmartPDFReader> Reader;
  std::unique_ptr<TSmartPDFInfo> Info;
  std::unique_ptr<TSmartPDFDocument> Doc;
  TOpenPDFInput() = default;
  TOpenPDFInput(const TOpenPDFInput&) = delete;
  TOpenPDFInput& operator=(const TOpenPDFInput&) = delete;
  ~TOpenPDFInput() {
    Doc.reset();
    Info.reset();
    Reader.reset();
  }
};

namespace {

// Renew the scratch structure after this many parsed objects.
constexpr int32_t kScratchLimit = 100;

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

// The bytes the entry naming the filter adds to a compressed stream's
// dictionary ("/Filter/FlateDecode").
constexpr size_t kFilterEntryBytes = 19;

// AData compressed as a zlib stream at a fast level (most of what a merge
// writes stays as it was stored; only the plain streams come here); empty
// when zlib fails or the result, with the entry naming its filter, would not
// be smaller. ABuffer is the caller's room for the output, reused from one
// stream to the next.
ByteString PackData(std::string_view AData, std::vector<char>& ABuffer) {
  constexpr int kLevel = 1;
  if (AData.size() > std::numeric_limits<uInt>::max() / 2 || AData.size() <= kFilterEntryBytes) return {};
  z_stream Z{};
  if (deflateInit(&Z, kLevel) != Z_OK) return {};
  const size_t Room = AData.size() - kFilterEntryBytes;  // anything not smaller is of no use
  if (ABuffer.size() < Room) ABuffer.resize(Room);
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  Z.avail_in = static_cast<uInt>(AData.size());
  Z.next_out = reinterpret_cast<Bytef*>(ABuffer.data());
  Z.avail_out = static_cast<uInt>(Room);
  const int Rc = deflate(&Z, Z_FINISH);
  const size_t Size = Z.total_out;
  deflateEnd(&Z);
  if (Rc != Z_STREAM_END || Size >= Room) return {};
  return ByteString(ABuffer.data(), Size);
}

// Plain data shorter than this is not worth compressing.
constexpr size_t kWorthPacking = 64;

// Makes a stream copied into a merged file cheaper to store: its length is
// written in place (a length kept as an object of its own costs an object and
// a lookup). True when its data is stored without a filter and worth
// compressing (see Pack). XMP metadata stays as it is, readable by tools that
// do not read PDF, and so does a stream whose data lies in a file of its own.
bool PrepareStream(TPDFStream& AStream) {
  TPDFDictionary* D = AStream.Dictionary();
  if (!D || !AStream.FOwner || D->FindIndexByKeyName("F") >= 0) return false;
  if (D->RefFor("Length")) {
    D->PurgeKey("Length");
    D->Add("Length", AStream.FOwner->NewNumeric(static_cast<double>(AStream.FStream.size())));
  }
  return D->FindIndexByKeyName("Filter") < 0 && D->DictType() != "Metadata" && AStream.FStream.size() >= kWorthPacking;
}

// Stores APacked (empty: nothing smaller was made) as AStream's data.
void Pack(TPDFStream& AStream, ByteString&& APacked) {
  if (APacked.empty()) return;
  TPDFDictionary* D = AStream.Dictionary();
  D->PurgeKey("DecodeParms");
  D->PurgeKey("DP");
  AStream.SetStream(std::move(APacked));
  D->Add("Filter", AStream.FOwner->NewCommonName("FlateDecode"));
}

// Whether AObj is one a page draws with (a stream that is no container, a
// font and its parts, a graphics state or pattern dictionary), which may serve
// any number of pages: a file listed twice shares these. Pages, annotations,
// fields and outline items are not, since they name the page they are on.
bool IsResource(TPDFObject* AObj) {
  if (AsStream(AObj)) return !IsContainerStream(AObj);
  auto* D = AsDictionary(AObj);
  if (!D) return false;
  const ByteString T = D->DictType();
  return T == "Font" || T == "FontDescriptor" || T == "Encoding" || T == "ExtGState" || T == "Pattern";
}

// Calls AFn for every reference inside AObj.
template <class F>
void ForEachRef(TPDFObject* AObj, F&& AFn) {
  std::vector<TPDFObject*> Work{AObj};
  while (!Work.empty()) {
    TPDFObject* O = Work.back();
    Work.pop_back();
    if (auto* R = AsIndRef(O)) {
      AFn(*R);
    } else if (auto* D = AsDictionary(O)) {
      for (int32_t I = 0; I < D->Count(); ++I) Work.push_back(D->GetEntry(I).Value);
    } else if (auto* A = AsArray(O)) {
      for (int32_t I = 0; I < A->Count(); ++I) Work.push_back(A->GetItem(I));
    } else if (auto* S = AsStream(O)) {
      Work.push_back(S->Dictionary());
    }
  }
}

// Appends to ARefs the numbers of the references inside AObj.
void CollectRefs(TPDFObject* AObj, std::vector<int32_t>& ARefs) {
  ForEachRef(AObj, [&](const TPDFIndRef& R) { ARefs.push_back(R.ObjNum); });
}

// The object numbers of a merged file. While the merge runs, an object is
// named by its number in its input raised by that input's offset (the
// numbers the page tree, form and outline grafts use); the output numbers
// them 1, 2, 3 ... in the order they are first named, written or referred
// to, so the output carries no number for an object it leaves out, however
// sparse or large the inputs' numbers are. Every object is written with
// generation 0.
class TMergeNumbers {
 public:
  explicit TMergeNumbers(TSmartPDFWriter& AWriter) : FWriter(AWriter) {}

  // The output number of the object named AWide.
  int32_t Of(int32_t AWide) {
    if (AWide < 1) return Dangling();
    if (static_cast<size_t>(AWide) >= FOut.size()) FOut.resize(static_cast<size_t>(AWide) + 1, 0);
    int32_t& N = FOut[static_cast<size_t>(AWide)];
    if (N == 0) N = Next();
    return N;
  }
  // Renames the references inside AObj, which name objects AOffset below
  // their names here; a reference whose name falls outside 1 .. AHighest
  // names nothing the merge writes and comes to name a null object.
  void Rename(TPDFObject* AObj, int32_t AOffset, int32_t AHighest) {
    ForEachRef(AObj, [&](TPDFIndRef& R) {
      const int64_t Wide = static_cast<int64_t>(R.ObjNum) + AOffset;
      R.ObjNum = Wide >= 1 && Wide <= AHighest ? Of(static_cast<int32_t>(Wide)) : Dangling();
      R.GenNum = 0;
    });
  }
  // Writes AObj (null: the null object) as the object named AWide, its
  // references named as in Rename. With APack, AObj is a stream whose data
  // is compressed first (see PrepareStream).
  void Write(int32_t AWide, TPDFObject* AObj, int32_t AOffset, int32_t AHighest, bool APack = false) {
    const int32_t N = Of(AWide);
    if (IsWritten(N)) return;
    MarkWritten(N);
    if (!AObj) {
      FWriter.AddObject(N, 0, ByteString("null"));
      return;
    }
    Rename(AObj, AOffset, AHighest);
    if (auto* S = APack ? AsStream(AObj) : nullptr) Pack(*S, PackData(S->FStream, FPackBuffer));
    FWriter.AddObject(N, 0, *AObj);
  }
  // Lets the object named AWide stand for the one named ATarget, which is
  // written (or will be), so that it is written once; false when AWide
  // already has a number of its own.
  bool Share(int32_t AWide, int32_t ATarget) {
    if (AWide < 1 || ATarget < 1) return false;
    if (static_cast<size_t>(AWide) >= FOut.size()) FOut.resize(static_cast<size_t>(AWide) + 1, 0);
    if (FOut[static_cast<size_t>(AWide)] != 0) return false;
    const int32_t N = Of(ATarget);
    FOut[static_cast<size_t>(AWide)] = N;
    return true;
  }
  // Whether the object named AWide has been written.
  bool Written(int32_t AWide) const {
    return AWide >= 1 && static_cast<size_t>(AWide) < FOut.size() && FOut[static_cast<size_t>(AWide)] != 0 &&
           IsWritten(FOut[static_cast<size_t>(AWide)]);
  }
  // Writes null for every number handed out whose object was never written.
  void FinishNulls() {
    for (int32_t N = 1; N < FNext; ++N)
      if (!IsWritten(N)) {
        MarkWritten(N);
        FWriter.AddObject(N, 0, ByteString("null"));
      }
  }

 private:
  int32_t Next() { return FNext++; }
  int32_t Dangling() {
    if (FDangling == 0) FDangling = Next();
    return FDangling;
  }
  bool IsWritten(int32_t N) const { return static_cast<size_t>(N) < FWritten.size() && FWritten[static_cast<size_t>(N)]; }
  void MarkWritten(int32_t N) {
    if (static_cast<size_t>(N) >= FWritten.size()) FWritten.resize(static_cast<size_t>(N) + 1, false);
    FWritten[static_cast<size_t>(N)] = true;
  }

  TSmartPDFWriter& FWriter;
  std::vector<char> FPackBuffer;  // room for compressed data
  std::vector<int32_t> FOut;  // output number by name; 0 while none is given
  std::vector<bool> FWritten;
  int32_t FNext = 1;
  int32_t FDangling = 0;
};

// Writes the objects of ADoc that can be reached from the numbers ARoots
// (numbers above the document's own are not followed: they belong to other
// inputs), named AOffset higher in the merge, in the order the walk meets
// them; numbers in ASkip are walked through but left to the caller. A
// reference inside them is valid up to the name AHighest. A reference to a
// missing or unreadable object is written as null. Objects nothing reaches
// (an input's own catalog and information, objects an update left behind)
// are not written and take no number.
//
// AShared (when given) marks the resources (see IsResource) that an input
// with the same bytes has written: the names of these are shared beforehand
// (see TMergeNumbers::Share), and the walk passes them by without reading
// them or what only they reach. AWritten (when given) gets the resources
// this walk writes, for the inputs that repeat this one.
void WriteDocObjects(TSmartPDFDocument& ADoc, TMergeNumbers& ANumbers, int32_t AOffset,
                     const std::unordered_set<int32_t>& ASkip, const std::vector<int32_t>& ARoots, int32_t ALimit,
                     int32_t AHighest, const std::function<void(int32_t)>& AProgress,
                     const std::vector<bool>* AShared = nullptr, std::vector<bool>* AWritten = nullptr) {
  const int32_t N = std::min(ADoc.ObjectCount(), ALimit);
  std::vector<bool> Seen(static_cast<size_t>(std::max(N, 0)) + 1, false);
  std::vector<int32_t> Stack(ARoots.rbegin(), ARoots.rend());
  std::vector<int32_t> Refs;
  auto Scratch = std::make_unique<TPDFStructure>();
  int32_t Done = 0;
  while (!Stack.empty()) {
    const int32_t Num = Stack.back();
    Stack.pop_back();
    if (Num < 1 || Num > N || Seen[static_cast<size_t>(Num)]) continue;
    Seen[static_cast<size_t>(Num)] = true;
    if (AProgress) AProgress(static_cast<int32_t>(static_cast<int64_t>(++Done) * 100 / N));
    if (AShared && static_cast<size_t>(Num) < AShared->size() && (*AShared)[static_cast<size_t>(Num)] &&
        ANumbers.Written(Num + AOffset))
      continue;
    TPDFObject* Obj = ADoc.GetObject(Num, Scratch.get());
    // A stream is prepared before its references are followed: a length it
    // writes in place is no object to copy.
    bool Pack = false;
    if (Obj && AsStream(Obj) && !IsContainerStream(Obj) && !ASkip.count(Num)) {
      if (Obj->FOwner != Scratch.get()) Obj = CopyInto(*Scratch, Obj);
      Pack = PrepareStream(*AsStream(Obj));
    }
    if (AWritten && !ASkip.count(Num) && IsResource(Obj)) {
      if (AWritten->size() <= static_cast<size_t>(Num)) AWritten->resize(static_cast<size_t>(N) + 1, false);
      (*AWritten)[static_cast<size_t>(Num)] = true;
    }
    if (Obj && !IsContainerStream(Obj)) {
      Refs.clear();
      CollectRefs(Obj, Refs);
      for (auto It = Refs.rbegin(); It != Refs.rend(); ++It)
        if (*It >= 1 && *It <= N && !Seen[static_cast<size_t>(*It)]) Stack.push_back(*It);
    }
    if (ASkip.count(Num)) continue;
    if (!Obj || IsContainerStream(Obj)) {
      ANumbers.Write(Num + AOffset, nullptr, AOffset, AHighest);
    } else {
      // Renaming changes the object: it must be a copy of the walk's own.
      if (Obj->FOwner != Scratch.get()) Obj = CopyInto(*Scratch, Obj);
      ANumbers.Write(Num + AOffset, Obj, AOffset, AHighest, Pack);
    }
    if (Scratch->ObjectCount() > kScratchLimit) Scratch = std::make_unique<TPDFStructure>();
  }
  if (AProgress) AProgress(100);
}

// Whether two inputs hold the same bytes (the same file listed twice). Both
// are read from their start; their readers seek before every read.
bool SameBytes(TStream& A, TStream& B) {
  const int64_t Size = A.GetSize();
  if (&A == &B) return true;
  if (Size != B.GetSize() || Size < 0) return false;
  if (A.Seek(0, TSeekOrigin::soBeginning) != 0 || B.Seek(0, TSeekOrigin::soBeginning) != 0) return false;
  constexpr int64_t kChunk = 256 * 1024;
  std::vector<char> BufA(static_cast<size_t>(std::min(Size, kChunk))), BufB(BufA.size());
  for (int64_t Done = 0; Done < Size;) {
    const int64_t Want = std::min(Size - Done, kChunk);
    if (A.Read(BufA.data(), Want) != Want || B.Read(BufB.data(), Want) != Want) return false;
    if (std::memcmp(BufA.data(), BufB.data(), static_cast<size_t>(Want)) != 0) return false;
    Done += Want;
  }
  return true;
}

// The inputs a merge has written, for the ones that repeat them: a file
// listed again shares the streams (page contents, images, fonts) written for
// its first appearance rather than storing them once more. Its pages, page
// tree, annotations and fields stay objects of its own.
class TRepeatedInputs {
 public:
  explicit TRepeatedInputs(const std::vector<TStream*>& AInputs) : FInputs(AInputs) {
    FSizes.reserve(AInputs.size());
    for (TStream* S : AInputs) FSizes.push_back(S->GetSize());
  }
  // The earlier written input with the bytes of input K: its offset and the
  // streams it wrote; null when there is none.
  const std::pair<int32_t, std::vector<bool>>* Earlier(int32_t K) {
    for (const auto& [J, Written] : FWritten)
      if (FSizes[static_cast<size_t>(J)] == FSizes[static_cast<size_t>(K)] &&
          SameBytes(*FInputs[static_cast<size_t>(J)], *FInputs[static_cast<size_t>(K)]))
        return &Written;
    return nullptr;
  }
  // Where a walk of input K (first of its bytes) records the streams it
  // writes; named AOffset higher in the merge.
  std::vector<bool>* Record(int32_t K, int32_t AOffset) {
    auto& Slot = FWritten.emplace_back(K, std::make_pair(AOffset, std::vector<bool>()));
    return &Slot.second.second;
  }

 private:
  const std::vector<TStream*>& FInputs;
  std::vector<int64_t> FSizes;
  // Written inputs with different bytes: (input, (offset, streams written)).
  std::deque<std::pair<int32_t, std::pair<int32_t, std::vector<bool>>>> FWritten;
};

// Shares the streams AEarlier wrote (offset, flags) with the input about to
// be written AOffset higher; the flags the walk then passes by.
const std::vector<bool>* ShareRepeated(TMergeNumbers& ANumbers,
                                       const std::pair<int32_t, std::vector<bool>>* AEarlier, int32_t AOffset) {
  if (!AEarlier) return nullptr;
  const auto& [Offset, Streams] = *AEarlier;
  for (size_t Num = 1; Num < Streams.size(); ++Num)
    if (Streams[Num]) ANumbers.Share(static_cast<int32_t>(Num) + AOffset, static_cast<int32_t>(Num) + Offset);
  return &Streams;
}

// The references of a trailer or dictionary, as numbers.
std::vector<int32_t> RefsOf(TPDFDictionary* ADict) {
  std::vector<int32_t> Refs;
  if (ADict) CollectRefs(ADict, Refs);
  return Refs;
}

// Opens a merge input: fwOkay, fwEncrypted, or fwNotPDF (not a readable PDF
// with a page tree).
TFileWorkResult OpenForMerge(TStream* AStream, TOpenPDFInput& AIn) {
  try {
    AIn.Reader = std::make_unique<TSmartPDFReader>(AStream);
  } catch (const std::exception&) {
    return fwNotPDF;
  }
  if (AIn.Reader->IsEncrypted()) return fwEncrypted;
  if (AIn.Reader->ErrorCode() != ecNone || AIn.Reader->ObjectCount() < 1 || !AIn.Reader->TrailerDict()) return fwNotPDF;
  AIn.Doc = std::make_unique<TSmartPDFDocument>(AIn.Reader.get());
  // Without a catalog and a page tree that resolves there is nothing to graft.
  if (!AIn.Doc->ResolvePages()) return fwNotPDF;
  return fwOkay;
}

// Opens an input for reading with a password: fwOkay, fwNotPDF,
// fwEncryptionNotSupported or fwWrongPassword.
TFileWorkResult OpenWithPassword(TStream* AStream, const WideString& APassword, TOpenPDFInput& AIn) {
  try {
    AIn.Reader = std::make_unique<TSmartPDFReader>(AStream);
  } catch (const std::exception&) {
    return fwNotPDF;
  }
  if (AIn.Reader->ErrorCode() != ecNone || AIn.Reader->ObjectCount() < 1 || !AIn.Reader->TrailerDict()) return fwNotPDF;
  // The security handler must stand before any object stream is read, so
  // that those streams are decrypted with the right key.
  AIn.Info = std::make_unique<TSmartPDFInfo>(AIn.Reader.get(), WideToAnsi(APassword), false);
  if (!AIn.Info->EncryptionSupported()) return fwEncryptionNotSupported;
  if (AIn.Info->Encrypted() != spDecrypted && AIn.Info->Crypt->Password().empty()) return fwWrongPassword;
  AIn.Doc = std::make_unique<TSmartPDFDocument>(AIn.Reader.get());
  AIn.Doc->SetSmartInfo(AIn.Info.get());
  return fwOkay;
}

}  // namespace

// ---------------------------------------------------------------------------
// Merging

TFileWorkResult MergePDFFiles(const std::vector<TStream*>& AInputs, TStream& AOutput, bool AWithOutlines,
                              int32_t& AFailedInput, const TFileWorkProgress& AProgress) {
  AFailedInput = -1;
  const int32_t N = static_cast<int32_t>(AInputs.size());
  if (N < 1) return fwOkay;
  // Each input is read through a window of its own while it is open.
  auto Buffered = [&](int32_t K) { return std::make_unique<TBufferedInputStream>(*AInputs[static_cast<size_t>(K)]); };
  std::unique_ptr<TBufferedInputStream> InA = Buffered(0);
  TOpenPDFInput A;
  if (const TFileWorkResult E = OpenForMerge(InA.get(), A)) {
    AFailedInput = 0;
    return E;
  }
  TSmartPDFDocument& DA = *A.Doc;
  DA.AddAcroForm();
  int32_t B = DA.ObjectCount();
  const int32_t ABase = B;
  const int32_t ARootNum = DA.PagesRef()->ObjNum;
  const int32_t ARootGen = DA.PagesRef()->GenNum;
  TBufferedOutputStream Output(AOutput);
  TSmartPDFWriter W(&Output);
  W.SetCompact(true);
  W.New("1.4");
  TMergeNumbers Numbers(W);
  std::optional<TOutlineSplicer> Outlines;
  // The outline items held back are named as the grafts name them.
  if (AWithOutlines)
    Outlines.emplace(DA, [&Numbers](int32_t ANum, TPDFObject* AObj) {
      Numbers.Write(ANum, AObj, 0, std::numeric_limits<int32_t>::max());
    });

  TRepeatedInputs Repeated(AInputs);
  const int32_t Pieces = std::max(1, N - 1);
  for (int32_t K = 1; K < N; ++K) {
    std::unique_ptr<TBufferedInputStream> InK = Buffered(K);
    TOpenPDFInput In;
    if (const TFileWorkResult E = OpenForMerge(InK.get(), In)) {
      AFailedInput = K;
      return E;
    }
    TSmartPDFDocument& DK = *In.Doc;
    DK.FixPages();
    DK.SetPagesParent(ARootNum - B, ARootGen);
    DA.AddPages(DK.PagesRef()->ObjNum + B, DK.PagesRef()->GenNum, DK.PageCount());
    GraftForm(DA, DK, B);
    std::unordered_set<int32_t> Skip;
    // What the merged file takes of this input: its page tree, its form and
    // its outline items.
    std::vector<int32_t> Roots{DK.PagesRef()->ObjNum};
    if (DK.AcroFormRef()) Roots.push_back(DK.AcroFormRef()->ObjNum);
    if (Outlines) {
      if (TPDFIndRef* OutlineRef = DK.GetOutlineRef()) Roots.push_back(OutlineRef->ObjNum);
      Outlines->Append(DK, B, Skip);
      Roots.insert(Roots.end(), Skip.begin(), Skip.end());
    }
    const auto* Earlier = Repeated.Earlier(K);
    const std::vector<bool>* Shared = ShareRepeated(Numbers, Earlier, B);
    WriteDocObjects(
        DK, Numbers, B, Skip, Roots, DK.ObjectCount(), B + DK.ObjectCount(),
        [&](int32_t P) {
          if (AProgress) AProgress(K, Pieces, P);
        },
        Shared, Earlier ? nullptr : Repeated.Record(K, B));
    if (Outlines) Outlines->Hold(DK, B);
    B += DK.ObjectCount();
  }
  if (Outlines) Outlines->Finish();
  A.Reader->FixTrailer();
  TPDFDictionary* Trailer = A.Reader->TrailerDict();
  // The first input's objects are those its trailer reaches, below the
  // names given to the later inputs.
  {
    const auto* Earlier = Repeated.Earlier(0);
    const std::vector<bool>* Shared = ShareRepeated(Numbers, Earlier, 0);
    WriteDocObjects(DA, Numbers, 0, {}, RefsOf(Trailer), ABase, B, nullptr, Shared);
  }
  Numbers.Rename(Trailer, 0, B);
  Numbers.FinishNulls();
  W.AddTrailer(Trailer, 0, true);
  Output.Flush();
  return fwOkay;
}

TMergeInputCheck CheckMergeInput(TStream* AStream) {
  TMergeInputCheck Check;
  TOpenPDFInput In;
  Check.Result = OpenForMerge(AStream, In);
  Check.Damaged = In.Reader && In.Reader->ErrorCode() != ecNone;
  if (Check.Result == fwOkay) Check.Pages = In.Doc->PageCount();
  return Check;
}

// ---------------------------------------------------------------------------
// Page extraction

TPDFPageExtraction::TPDFPageExtraction() = default;

TPDFPageExtraction::~TPDFPageExtraction() {
  // The document and reader go before the input they read.
  FIn.reset();
  FInput.reset();
}

TFileWorkResult TPDFPageExtraction::Open(TStream& AInput, const WideString& APassword, const ByteString& ARangeList) {
  FInput = std::make_unique<TBufferedInputStream>(AInput);
  FIn = std::make_unique<TOpenPDFInput>();
  if (const TFileWorkResult E = OpenWithPassword(FInput.get(), APassword, *FIn)) return E;
  // Pages are copied from a page tree that resolves, or not at all.
  if (!FIn->Doc->ResolvePages()) return fwNotPDF;
  TPageRangeOptions Opt;
  Opt.KeepDuplicates = true;
  FPages = ParsePageRanges(ARangeList, 1, FIn->Doc->PageCount(), Opt);
  return FPages.empty() ? fwNoPages : fwOkay;
}

TFileWorkResult TPDFPageExtraction::WriteTo(TStream& AOutput, const TFileWorkProgress& AProgress) {
  if (!FIn || !FIn->Doc || FPages.empty()) return fwNotPDF;
  TOpenPDFInput& In = *FIn;
  TSmartPDFDocument& Doc = *In.Doc;
  const bool Encrypted = In.Info->Encrypted() == spEncrypted;
  auto Progress = [&](int32_t APiece, int32_t APercent) {
    if (AProgress) AProgress(APiece, 2, APercent);
  };
  TBufferedOutputStream BufferedOut(AOutput);
  TSmartPDFWriter W(&BufferedOut);
  In.Reader->FixTrailer();
  TPDFDictionary* Trailer = In.Reader->TrailerDict();
  Trailer->PurgeKey("Prev");
  W.SetCompact(true);
  W.New("1.4");
  Doc.SetOnProgress([&](int32_t P) { Progress(1, P); });
  // The encryption dictionary goes along, as stored.
  int32_t EncryptNum = 0;
  if (auto* ER = Trailer->RefFor("Encrypt")) EncryptNum = ER->ObjNum;
  TSmartPDFCrypt* Crypt = Encrypted ? In.Info->Crypt.get() : nullptr;
  // Each object is written as the walk meets it, parsed once.
  std::unordered_map<int32_t, int32_t> CopyOf(Doc.ExtractCopies.begin(), Doc.ExtractCopies.end());
  bool EncryptWritten = false;
  int32_t Highest = 0;
  // Plain stream data is compressed as in a merge, unless the file is
  // encrypted (its data is cipher text).
  const bool MayPack = !Crypt && EncryptNum == 0;
  std::vector<char> PackBuffer;
  auto Write = [&](int32_t Num, TPDFObject* Obj) {
    const int32_t Gen = Doc.GetGenNum(Num);
    EncryptWritten = EncryptWritten || Num == EncryptNum;
    Highest = std::max(Highest, Num);
    if (!Obj || IsContainerStream(Obj)) {
      W.AddObject(Num, Gen, ByteString("null"));
      return;
    }
    // A stream's length is written in place before the walk reads its
    // references, so the length object is not taken along.
    if (auto* S = AsStream(Obj))
      if (PrepareStream(*S) && MayPack) Pack(*S, PackData(S->FStream, PackBuffer));
    // Objects taken out of an object stream were decrypted with their
    // container; they are encrypted again with their own key. Objects
    // stored on their own keep their bytes. A page copy holds its
    // original's bytes and takes its own key. The walk hands over a copy of
    // its own, which may be changed.
    if (Crypt) {
      const auto Copy = CopyOf.find(Num);
      if (Copy != CopyOf.end()) {
        const int32_t Orig = Copy->second;
        if (!In.Reader->IsCompact(Orig)) Crypt->DecryptObject(Crypt->ObjectKey(Orig, Doc.GetGenNum(Orig)), Obj);
        Crypt->EncryptObject(Crypt->ObjectKey(Num, Gen), Obj);
      } else if (Num != EncryptNum && In.Reader->IsCompact(Num)) {
        Crypt->EncryptObject(Crypt->ObjectKey(Num, Gen), Obj);
      }
    }
    W.AddObject(Num, Gen, *Obj);
  };
  // Page copies are made by the walk itself; they are known once it starts.
  Doc.ExtractObjects(FPages, [&](int32_t Num, TPDFObject* Obj) {
    if (CopyOf.size() != Doc.ExtractCopies.size()) CopyOf = {Doc.ExtractCopies.begin(), Doc.ExtractCopies.end()};
    Write(Num, Obj);
  });
  if (Doc.ExtractedPageCount() != static_cast<int32_t>(FPages.size())) return fwNotPDF;
  if (EncryptNum > 0 && !EncryptWritten) {
    TPDFStructure Scratch;
    TPDFObject* Obj = Doc.GetObject(EncryptNum, &Scratch);
    if (Obj && !IsContainerStream(Obj))
      W.AddObject(EncryptNum, Doc.GetGenNum(EncryptNum), *Obj);
    else
      W.AddObject(EncryptNum, Doc.GetGenNum(EncryptNum), ByteString("null"));
    Highest = std::max(Highest, EncryptNum);
  }
  Progress(2, 100);
  // The objects keep their numbers; the table lists those written, in runs,
  // and none of the input's other numbers (a few pages of a large file would
  // otherwise carry a free entry for each object left behind).
  Trailer->PurgeKey("Size");
  Trailer->Add("Size", Trailer->FOwner->NewNumeric(static_cast<double>(Highest) + 1));
  W.AddTrailer(Trailer, 0, false);
  BufferedOut.Flush();
  return fwOkay;
}

ByteString PDFPageContentText(TStream& AInput, const WideString& APassword, int32_t APage, TFileWorkResult& AResult) {
  TOpenPDFInput In;
  AResult = OpenWithPassword(&AInput, APassword, In);
  if (AResult != fwOkay) return ByteString();
  TSmartPDFDocument& Doc = *In.Doc;
  TPDFIndRef* PageRef = Doc.FindPage(APage);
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
  TPDFObject* Contents = PageDict->EntryFor("Contents");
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
}

}  // namespace zembra
