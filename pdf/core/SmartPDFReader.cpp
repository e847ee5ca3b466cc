// Direct-access reader. See SmartPDFReader.h.
#include "pdf/core/SmartPDFReader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFXRefReader.h"
#include "pdf/core/ZembraDigests.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Deepest nesting of objects parsed while parsing another (a stream's Length
// reference, an object stream); deeper requests give nil.
constexpr size_t kMaxNesting = 16;

int64_t DirectNumber(const TPDFDictionary* ADict, const ByteString& AKey, bool& AFound) {
  AFound = false;
  auto* Num = AsNumeric(ADict->EntryFor(AKey));
  if (!Num || !std::isfinite(Num->FValue)) return 0;
  AFound = true;
  const double V = std::round(Num->FValue);
  if (V > 9.0e18) return int64_t(9000000000000000000);
  if (V < -9.0e18) return -int64_t(9000000000000000000);
  return static_cast<int64_t>(V);
}

inline bool IsSkipWhite(char C) { return C == 0 || C == 9 || C == 12 || C == 32; }

// White space or a delimiter: what may stand before a keyword.
inline bool IsKeywordBoundary(char C) {
  switch (C) {
    case 0: case 9: case 10: case 12: case 13: case 32:
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '%':
      return true;
    default:
      return false;
  }
}

// Position of the end of line that ends right before APos ("\r\n", "\n" or
// "\r"), or APos when there is none.
size_t StripEolBefore(const ByteString& AText, size_t APos, size_t AMin) {
  if (APos >= AMin + 2 && AText[APos - 2] == '\r' && AText[APos - 1] == '\n') return APos - 2;
  if (APos >= AMin + 1 && (AText[APos - 1] == '\n' || AText[APos - 1] == '\r')) return APos - 1;
  return APos;
}

}  // namespace

TSmartPDFReader::TSmartPDFReader(TStream* InputStream)
    : FStream(InputStream), FStructure(std::make_unique<TPDFStructure>()) {
  FStructure->FOnIndObjLookup = [this](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    Obj = GetCachedObject(ObjNum);
  };
  try {
    FFileSize = FStream ? std::max<int64_t>(0, FStream->GetSize()) : 0;
  } catch (const std::exception&) {
    FFileSize = 0;
  }
  // Offsets inside the file count from its header: a file with bytes before
  // the header is read through a view that starts there.
  FHeaderOffset = FStream ? PDFHeaderOffset(*FStream) : -1;
  if (FHeaderOffset < 0) {
    FErrorCode = ecBadHeader;
    return;
  }
  if (FHeaderOffset > 0) {
    FHeaderView = std::make_unique<TPDFStreamView>(*FStream, FHeaderOffset);
    FStream = FHeaderView.get();
    FFileSize = std::max<int64_t>(0, FFileSize - FHeaderOffset);
  }
  // Slots for object numbers the file's bytes could plausibly hold.
  // Writers number sparsely (an update may start far above the objects it
  // keeps), so the numbers may pass the byte count; the table is held by
  // number, so a bound in proportion to the file keeps a small hostile file
  // from claiming memory for millions of slots.
  FSlotLimit = std::min<int64_t>(int64_t(kMaxPDFObjectNumber) + 1, 16 * FFileSize + 1024);
  if (!ReadHeader()) {
    FErrorCode = ecBadHeader;
    return;
  }
  if (!ReadChain() || PreviousTrailers.empty() || !PreviousTrailers.front()) {
    FErrorCode = ecBadTrailer;
  } else {
    FTrailerDict = PreviousTrailers.front();
  }
  FIsEncrypted = FTrailerDict && FTrailerDict->FindIndexByKeyName("Encrypt") >= 0;
}

TSmartPDFReader::~TSmartPDFReader() {
  // Objects handed out must not call back into a reader that is gone.
  FStructure->FOnIndObjLookup = nullptr;
}

// ---------------------------------------------------------------------------
// Header and cross-reference chain

bool TSmartPDFReader::ReadHeader() {
  const ByteString Head = PDFReadClamped(*FStream, 0, 1024);
  const size_t Pdf = Head.find("%PDF-");
  const size_t Ps = Head.find("%!PS-Adobe-");
  if (Pdf == ByteString::npos && Ps == ByteString::npos) return false;
  // 1-based, in the input (bytes before the header included).
  const int64_t InInput = static_cast<int64_t>(Pdf) + FHeaderOffset;
  FHeaderPosition = Pdf == ByteString::npos ? 0 : static_cast<int32_t>(std::min<int64_t>(InInput, INT32_MAX - 1)) + 1;
  auto VersionRun = [](const ByteString& AText) {
    size_t N = 0;
    while (N < AText.size() && ((AText[N] >= '0' && AText[N] <= '9') || AText[N] == '.')) ++N;
    return AText.substr(0, N);
  };
  bool Good = false;
  if (Pdf != ByteString::npos) {
    const ByteString Run = VersionRun(Head.substr(Pdf + 5, 10));
    if (IsDecimalString(Run)) {
      FVersion = Run;
      Good = true;
    }
  }
  if (Ps != ByteString::npos) {
    const ByteString After = Head.substr(Ps + 11, 20);
    const size_t P = After.find("PDF-");
    if (P != ByteString::npos) {
      const ByteString Run = VersionRun(After.substr(P + 4));
      if (IsDecimalString(Run)) {
        FVersion = Run;
        Good = true;
      }
    }
  }
  return Good;
}

void TSmartPDFReader::StoreEntry(int32_t O, int64_t N, int32_t G, char T) {
  if (O <= 0 || O > kMaxPDFObjectNumber || O >= FSlotLimit) return;
  if (static_cast<size_t>(O) >= XRefEntries.size()) XRefEntries.resize(static_cast<size_t>(O) + 1);
  if (T == 'n') ObjectPosList.Add(N);
  TPDFXRefEntry& E = XRefEntries[static_cast<size_t>(O)];
  if (E.O == O) return;  // a newer section already described the object
  E.O = O;
  E.N = N;
  E.G = G;
  E.T = T;
}

bool TSmartPDFReader::ReadChain() {
  TPDFXRefReader Finder(FStream);
  try {
    FLastXRefPos = Finder.FindXRefPos();
  } catch (const std::exception&) {
    FLastXRefPos = 0;
  }
  if (FLastXRefPos <= 0) return false;
  XRefEntries.resize(1);
  std::unordered_set<int64_t> Visited;
  int64_t Budget = TPDFXRefReader::kEntryBudget;
  int64_t Cur = FLastXRefPos;
  bool Result = true;
  while (Cur > 0 && Visited.size() < TPDFXRefReader::kMaxSections && Visited.insert(Cur).second) {
    int64_t Next = 0;
    if (!ReadSection(Cur, Next, Budget)) {
      Result = false;
      break;
    }
    Cur = Next;
  }
  RepairNumbering();
  ObjectPosList.Sort();
  return Result;
}

void TSmartPDFReader::RepairNumbering() {
  if (XRefEntries.size() < 3) return;
  const TPDFXRefEntry& S1 = XRefEntries[1];
  if (S1.N != 0 || S1.G != 65535) return;
  if (PDFReadClamped(*FStream, XRefEntries[2].N, 7) != "1 0 obj") return;
  for (size_t K = 1; K + 1 < XRefEntries.size(); ++K) {
    XRefEntries[K] = XRefEntries[K + 1];
    if (XRefEntries[K].O >= 0) XRefEntries[K].O -= 1;
  }
}

bool TSmartPDFReader::ReadSection(int64_t S, int64_t& ANext, int64_t& ABudget) {
  const size_t Trailers = PreviousTrailers.size();
  if (ReadSectionAt(S, ANext, ABudget)) return true;
  // Not at its offset: the section nearest to it.
  for (const int64_t C : PDFSectionsNear(*FStream, S)) {
    PreviousTrailers.resize(Trailers);
    if (ReadSectionAt(C, ANext, ABudget)) return true;
  }
  return false;
}

bool TSmartPDFReader::ReadSectionAt(int64_t S, int64_t& ANext, int64_t& ABudget) {
  ObjectPosList.Add(S);
  const int64_t Base = std::max<int64_t>(0, S - 10);
  const ByteString Win = PDFReadClamped(*FStream, Base, 30);
  const size_t RawX = Win.find("xref");
  const size_t TX = Win.find("txref");
  const size_t D = Win.find("<<");
  // The keyword only: an "xref" inside a longer word (a name such as
  // /Dectxrefrms in a stream dictionary) does not count.
  size_t X = RawX;
  while (X != ByteString::npos && X > 0 && !IsKeywordBoundary(Win[X - 1])) X = Win.find("xref", X + 1);
  int64_t TableAt = -1;
  if (RawX != ByteString::npos && TX != ByteString::npos && TX < RawX && D == ByteString::npos) {
    // The "xref" is the tail of a "startxref": the table is the next "xref".
    const int64_t Found = PDFFindForward(*FStream, "xref", Base + static_cast<int64_t>(TX) + 5);
    if (Found >= 0) TableAt = Found + 4;
  } else if (X != ByteString::npos && (D == ByteString::npos || D < X)) {
    TableAt = Base + static_cast<int64_t>(X) + 4;
  } else if (X != ByteString::npos && Win.find("xref\n0 0") != ByteString::npos) {
    TableAt = Base + static_cast<int64_t>(Win.find("xref\n0 0")) + 4;
  }
  if (TableAt >= 0) return ReadTableSection(TableAt, ANext, ABudget);
  if (D != ByteString::npos) return ReadStreamSection(Base + static_cast<int64_t>(D), ANext, ABudget);
  return false;
}

void TSmartPDFReader::ReserveForTable(int64_t P) {
  // The first subsection's head ("First Count"): the table's slots are made
  // room for at once instead of growing an entry at a time. The count is
  // bounded by the entries the bytes after it can hold (each takes at least
  // 19) and the slots by the same limit that bounds storing.
  const ByteString Head = PDFReadClamped(*FStream, P, 64);
  size_t I = 0;
  auto Skip = [&] {
    while (I < Head.size() && (Head[I] == ' ' || Head[I] == '\r' || Head[I] == '\n' || Head[I] == '\t')) ++I;
  };
  auto Number = [&](int64_t& V) {
    const size_t Start = I;
    V = 0;
    while (I < Head.size() && I - Start < 10 && Head[I] >= '0' && Head[I] <= '9') V = V * 10 + (Head[I++] - '0');
    return I > Start;
  };
  int64_t First = 0, Count = 0;
  Skip();
  if (!Number(First)) return;
  Skip();
  if (!Number(Count)) return;
  Count = std::min(Count, (FFileSize - P) / 19 + 1);
  const int64_t Limit = std::min<int64_t>(FSlotLimit, int64_t(kMaxPDFObjectNumber) + 1);
  const int64_t Want = std::min(First + Count, Limit);
  if (Want <= static_cast<int64_t>(XRefEntries.capacity())) return;
  // Never less than double, so that a long chain of growing sections stays
  // linear.
  const int64_t Grown = std::min(std::max(Want, 2 * static_cast<int64_t>(XRefEntries.capacity())), Limit);
  XRefEntries.reserve(static_cast<size_t>(Grown));
  ObjectPosList.SetCapacity(static_cast<int32_t>(std::min<int64_t>(ObjectPosList.Count() + Count + 16, Limit)));
}

bool TSmartPDFReader::ReadTableSection(int64_t P, int64_t& ANext, int64_t& ABudget) {
  ANext = 0;
  ReserveForTable(P);
  std::vector<int32_t> FreeInTable;
  const int64_t End = PDFReadXRefTableEntries(
      *FStream, P,
      [&](int32_t O, int64_t N, int32_t G, char T) {
        const bool WasFilled = O > 0 && static_cast<size_t>(O) < XRefEntries.size() && XRefEntries[O].O == O;
        StoreEntry(O, N, G, T);
        if (!WasFilled && T == 'f' && static_cast<size_t>(O) < XRefEntries.size() && XRefEntries[O].O == O)
          FreeInTable.push_back(O);
      },
      ABudget);
  TPDFDictionary* Trailer = nullptr;
  const int64_t T = PDFFindForward(*FStream, "trailer", End);
  if (T >= 0) {
    ByteString Buf = PDFReadClamped(*FStream, T, 2048);
    const size_t Open = Buf.find("<<");
    const size_t Close = Buf.rfind(">>");
    if (Open != ByteString::npos && Close != ByteString::npos && Close > Open) {
      Buf = Buf.substr(Open, Close + 2 - Open);
      Trailer = AsDictionary(FStructure->Decode(Buf));
    }
  }
  PreviousTrailers.push_back(Trailer);
  if (!Trailer) return false;
  // A hybrid file: the stream names the objects the table does not list.
  bool Found = false;
  const int64_t XRefStm = DirectNumber(Trailer, "XRefStm", Found);
  if (Found && XRefStm > 0) ReadHybridStream(XRefStm, FreeInTable, ABudget);
  const int64_t Prev = DirectNumber(Trailer, "Prev", Found);
  if (Found) ANext = Prev;
  return true;
}

void TSmartPDFReader::ReadHybridStream(int64_t AOffset, const std::vector<int32_t>& AFreeInTable,
                                       int64_t& ABudget) {
  const int64_t Base = std::max<int64_t>(0, AOffset - 10);
  const ByteString Win = PDFReadClamped(*FStream, Base, 30);
  const size_t D = Win.find("<<");
  if (D == ByteString::npos) return;
  ObjectPosList.Add(AOffset);
  // Slots this table marked free may be taken by the stream's entries.
  for (int32_t O : AFreeInTable) XRefEntries[static_cast<size_t>(O)].O = -1;
  TPDFXRefStreamSection Section;
  TPDFStructure Scratch;
  Section.Read(*FStream, Base + static_cast<int64_t>(D), Scratch,
               [&](int32_t O, int64_t N, int32_t G, char T) { StoreEntry(O, N, G, T); }, ABudget);
  for (int32_t O : AFreeInTable) {
    TPDFXRefEntry& E = XRefEntries[static_cast<size_t>(O)];
    if (E.O != O) E.O = O;  // the stream did not name it: the free entry stands
  }
}

bool TSmartPDFReader::ReadStreamSection(int64_t Q, int64_t& ANext, int64_t& ABudget) {
  ANext = 0;
  TPDFXRefStreamSection Section;
  const bool Ok = Section.Read(*FStream, Q, *FStructure,
                               [&](int32_t O, int64_t N, int32_t G, char T) { StoreEntry(O, N, G, T); }, ABudget);
  if (!Ok) return false;
  FHasXRefStream = true;
  PreviousTrailers.push_back(Section.Dict);
  if (Section.Prev > 0) ANext = Section.Prev;
  return true;
}

// ---------------------------------------------------------------------------
// Objects

int64_t TSmartPDFReader::GetObjectPosition(int32_t ObjectNumber) const {
  if (ObjectNumber < 1 || static_cast<size_t>(ObjectNumber) >= XRefEntries.size()) return -1;
  const TPDFXRefEntry& E = XRefEntries[static_cast<size_t>(ObjectNumber)];
  if (E.T == 'c') return -1;
  return E.N;
}

int32_t TSmartPDFReader::GetGenNum(int32_t ObjectNumber) const {
  if (ObjectNumber < 1 || static_cast<size_t>(ObjectNumber) >= XRefEntries.size()) return 0;
  const TPDFXRefEntry& E = XRefEntries[static_cast<size_t>(ObjectNumber)];
  return E.T == 'c' ? 0 : E.G;
}

bool TSmartPDFReader::IsCompact(int32_t ObjNum) const {
  if (ObjNum < 1 || static_cast<size_t>(ObjNum) >= XRefEntries.size()) return false;
  return XRefEntries[static_cast<size_t>(ObjNum)].T == 'c';
}

ByteString TSmartPDFReader::GetObjectSource(int32_t ObjectNumber) {
  if (ObjectNumber < 1 || static_cast<size_t>(ObjectNumber) >= XRefEntries.size()) return ByteString();
  const TPDFXRefEntry E = XRefEntries[static_cast<size_t>(ObjectNumber)];
  if (E.O != ObjectNumber) return ByteString();
  if (E.T == 'c') {
    if (E.N < 1 || E.N > kMaxPDFObjectNumber || E.G < 0) return ByteString();
    return GetObjectSourceFromStream(static_cast<int32_t>(E.N), ObjectNumber, E.G);
  }
  // Free entries and unknown types have no text.
  if (E.T != 'n' || E.N < 0 || E.N >= FFileSize) return ByteString();
  int64_t End = ObjectPosList.GetNextNum(E.N);
  if (End <= E.N) End = FFileSize;
  // The keyword stands in the object's first bytes: the text after it is
  // read on its own, in one piece.
  constexpr int64_t kHead = 64;
  if (End - E.N > kHead) {
    const ByteString Head = PDFReadClamped(*FStream, E.N, kHead);
    const size_t P = Head.find("obj");
    if (P != ByteString::npos) {
      const int64_t From = E.N + static_cast<int64_t>(P) + 3;
      return PDFReadClamped(*FStream, From, End - From);
    }
  }
  const ByteString Text = PDFReadClamped(*FStream, E.N, End - E.N);
  const size_t P = Text.find("obj");
  if (P == ByteString::npos) return ByteString();
  return Text.substr(P + 3);
}

ByteString TSmartPDFReader::GetObjectSourceFromStream(int32_t StreamObjectNum, int32_t ObjNum, int32_t Index) {
  if (Index < 0) return ByteString();
  size_t Slot = 0;
  while (Slot < FObjectStreamNumbers.size() && FObjectStreamNumbers[Slot] != StreamObjectNum) ++Slot;
  if (Slot == FObjectStreamNumbers.size()) {
    // An object stream that (through others) lists itself gives nothing.
    if (!FStreamsInProgress.insert(StreamObjectNum).second || FStreamsInProgress.size() > kMaxNesting) {
      FStreamsInProgress.erase(StreamObjectNum);
      FGuardHit = true;
      return ByteString();
    }
    TPDFStream* Stream = AsStream(GetObject(StreamObjectNum, nullptr));
    FStreamsInProgress.erase(StreamObjectNum);
    if (!Stream) return ByteString();
    if (FIsEncrypted) {
      // Without a security handler the data cannot be read.
      if (!FOnObjStreamDecrypt) return ByteString();
      FOnObjStreamDecrypt(StreamObjectNum, Stream);
    }
    TPDFDictionary* Dict = Stream->Dictionary();
    Stream->SetStream(Stream->GetDecodedStream());
    Dict->PurgeKey("Filter");
    Dict->PurgeKey("DecodeParms");
    // Offsets of the stream's objects, bounded by the decoded data.
    TObjStreamIndex Ix;
    bool HasN = false, HasFirst = false;
    const int64_t N = DirectNumber(Dict, "N", HasN);
    const int64_t First = DirectNumber(Dict, "First", HasFirst);
    const int64_t Size = static_cast<int64_t>(Stream->FStream.size());
    if (Dict->DictType() == "ObjStm" && HasN && HasFirst && N > 0 && First >= 0) {
      Ix.First = std::min(First, Size);
      TPDFStructure Scratch;
      auto* Arr = AsArray(Scratch.Decode("[ " + Stream->FStream.substr(0, Ix.First) + " ]"));
      if (Arr && Arr->Count() >= 2 * N) {
        Ix.Pairs.reserve(static_cast<size_t>(2 * N));
        for (int64_t I = 0; I < 2 * N; ++I) {
          auto* Num = AsNumeric(Arr->GetItem(static_cast<int32_t>(I)));
          const double V = Num && std::isfinite(Num->FValue) ? std::round(Num->FValue) : 0.0;
          Ix.Pairs.push_back(V < 0 ? -1 : V > 9.0e18 ? int64_t(9000000000000000000) : static_cast<int64_t>(V));
        }
        for (int64_t I = 0; I < N; ++I) Ix.ByNumber.emplace(Ix.Pairs[2 * static_cast<size_t>(I)], static_cast<int32_t>(I));
      }
    }
    FObjectStreams.push_back(Stream);
    FObjectStreamNumbers.push_back(StreamObjectNum);
    FObjectStreamIndex.push_back(std::move(Ix));
  }
  const TObjStreamIndex& Ix = FObjectStreamIndex[Slot];
  const ByteString& Data = FObjectStreams[Slot]->FStream;
  const int64_t Count = static_cast<int64_t>(Ix.Pairs.size()) / 2;
  if (Index >= Count || Ix.Pairs[2 * static_cast<size_t>(Index)] != ObjNum) {
    // An index that does not name the object: the stream's own list decides.
    const auto Found = Ix.ByNumber.find(ObjNum);
    if (Found == Ix.ByNumber.end()) return ByteString();
    Index = Found->second;
  }
  const int64_t Size = static_cast<int64_t>(Data.size());
  const int64_t Off = Ix.Pairs[2 * static_cast<size_t>(Index) + 1];
  if (Off < 0) return ByteString();
  const int64_t Start = std::min(Size, Ix.First + Off);
  int64_t End = Size;
  if (Index + 1 < Count) {
    const int64_t NextOff = Ix.Pairs[2 * static_cast<size_t>(Index) + 3];
    if (NextOff >= 0) End = std::min(Size, Ix.First + NextOff);
  }
  if (End <= Start) return ByteString();
  return Data.substr(static_cast<size_t>(Start), static_cast<size_t>(End - Start));
}

size_t TSmartPDFReader::FindDataStart(const ByteString& Content, int32_t DictEnd) {
  if (DictEnd < 0 || Content.size() < static_cast<size_t>(DictEnd) + 14) return ByteString::npos;
  const size_t KW = Content.find("stream", static_cast<size_t>(DictEnd));
  if (KW == ByteString::npos) return ByteString::npos;
  size_t P = KW + 6;
  while (P < Content.size() && IsSkipWhite(Content[P])) ++P;
  if (P < Content.size() && Content[P] == '\r') {
    ++P;
    if (P < Content.size() && Content[P] == '\n') ++P;
  } else if (P < Content.size() && Content[P] == '\n') {
    ++P;
  } else {
    return ByteString::npos;
  }
  return P;
}

bool TSmartPDFReader::DeclaredLength(TPDFDictionary* Dict, int64_t& Length) {
  Length = 0;
  TPDFObject* LenObj = Dict->EntryFor("Length");
  if (auto* Ref = AsIndRef(LenObj)) LenObj = GetCachedObject(Ref->ObjNum);
  if (auto* Num = AsNumeric(LenObj); Num && std::isfinite(Num->FValue) && Num->FValue >= 0 &&
                                                      Num->FValue < 9.0e18) {
    Length = static_cast<int64_t>(std::round(Num->FValue));
    return true;
  }
  return false;
}

bool TSmartPDFReader::FindStreamData(const ByteString& Content, TPDFDictionary* Dict, int32_t DictEnd,
                                     int64_t& SStart, int64_t& SLen) {
  SStart = 0;
  SLen = 0;
  if (!Dict) return false;
  const size_t DataStart = FindDataStart(Content, DictEnd);
  if (DataStart == ByteString::npos) return false;
  SStart = static_cast<int64_t>(DataStart) + 1;

  // The declared length, a reference followed.
  int64_t Length = 0;
  const bool HasLength = DeclaredLength(Dict, Length);
  const int64_t Size = static_cast<int64_t>(Content.size());
  if (HasLength && static_cast<int64_t>(DataStart) + Length <= Size) {
    size_t E = DataStart + static_cast<size_t>(Length);
    while (E < Content.size() && IsSkipWhite(Content[E])) ++E;
    if (E < Content.size() && Content[E] == 'n' && E > DataStart) --E;
    if (E < Content.size() && Content[E] == '\r') ++E;
    if (E < Content.size() && Content[E] == '\n') ++E;
    if (Content.compare(E, 9, "endstream") == 0) {
      SLen = Length;
      return true;
    }
    const size_t Further = Content.find("endstream", E);
    if (Further != ByteString::npos) {
      const size_t NewEnd = std::max(DataStart + static_cast<size_t>(Length), StripEolBefore(Content, Further, E));
      SLen = static_cast<int64_t>(NewEnd - DataStart);
      return true;
    }
  }
  // A missing or wrong Length: the data runs to the first "endstream".
  const size_t Found = Content.find("endstream", DataStart);
  if (Found == ByteString::npos) return false;
  SLen = static_cast<int64_t>(StripEolBefore(Content, Found, DataStart) - DataStart);
  return true;
}

bool TSmartPDFReader::IsStream(const ByteString& Content, int64_t& SStart, int64_t& SLen) {
  SStart = 0;
  SLen = 0;
  if (Content.find("stream") == ByteString::npos) return false;
  TPDFStructure Scratch;
  int32_t Used = 0;
  auto* Dict = AsDictionary(Scratch.DecodeWithLength(Content, Used));
  return FindStreamData(Content, Dict, Used, SStart, SLen);
}

bool TSmartPDFReader::ReadLargeStream(int32_t ObjectNumber, TPDFStructure* S, TPDFObject*& AResult) {
  // Only worth it for objects whose data dwarfs their dictionary.
  constexpr int64_t kMinSpan = 64 * 1024;
  constexpr int64_t kHead = 16 * 1024;
  // Bytes read past the declared end, enough for the end of line and keyword.
  constexpr int64_t kTail = 64;
  if (ObjectNumber < 1 || static_cast<size_t>(ObjectNumber) >= XRefEntries.size()) return false;
  const TPDFXRefEntry E = XRefEntries[static_cast<size_t>(ObjectNumber)];
  if (E.O != ObjectNumber || E.T != 'n' || E.N < 0 || E.N >= FFileSize) return false;
  int64_t End = ObjectPosList.GetNextNum(E.N);
  if (End <= E.N) End = FFileSize;
  if (End - E.N < kMinSpan) return false;
  const ByteString Head = PDFReadClamped(*FStream, E.N, kHead);
  const size_t Obj = Head.find("obj");
  if (Obj == ByteString::npos) return false;
  const ByteString Text = Head.substr(Obj + 3);
  // The object text as GetObjectSource gives it starts at Base and has
  // ContentSize bytes; Text is its beginning.
  const int64_t Base = E.N + static_cast<int64_t>(Obj) + 3;
  const int64_t ContentSize = End - Base;
  int32_t Used = 0;
  TPDFObject* Parsed = S->DecodeWithLength(Text, Used);
  auto* Dict = AsDictionary(Parsed);
  bool Done = false;
  // The dictionary, keyword and end of line must lie inside Text, short of
  // its end, so that parsing the whole text would have found the same.
  const size_t DataStart = Dict ? FindDataStart(Text, Used) : ByteString::npos;
  int64_t Length = 0;
  if (DataStart != ByteString::npos && DataStart + 2 <= Text.size() && DeclaredLength(Dict, Length) &&
      static_cast<int64_t>(DataStart) + Length <= ContentSize) {
    // One read of the data (and a few bytes after it) into its final buffer.
    const int64_t Want = std::min(Length + kTail, ContentSize - static_cast<int64_t>(DataStart));
    ByteString Data = PDFReadClamped(*FStream, Base + static_cast<int64_t>(DataStart), Want);
    const size_t Len = static_cast<size_t>(Length);
    const size_t Lim = Data.size();
    // The Length is right when "endstream" follows it (the same test as
    // FindStreamData's, on the bytes at hand; anything else takes the slow way).
    size_t P = Len;
    while (P < Lim && IsSkipWhite(Data[P])) ++P;
    if (Lim >= Len && P < Lim) {
      if (Data[P] == 'n' && P > 0) --P;
      if (P < Lim && Data[P] == '\r') ++P;
      if (P < Lim && Data[P] == '\n') ++P;
      if (P + 9 <= Lim && Data.compare(P, 9, "endstream") == 0) {
        Data.resize(Len);
        TPDFStream* Stream = S->NewStreamWithDict(ByteString(), Dict);
        Stream->FStream = std::move(Data);
        AResult = Stream;
        Done = true;
      }
    }
  }
  if (!Done && Parsed) Parsed->Purge();
  return Done;
}

TPDFObject* TSmartPDFReader::GetRawObject(int32_t ObjectNumber, TPDFStructure* Structure) {
  if (FInProgress.count(ObjectNumber) || FInProgress.size() >= kMaxNesting) {
    FGuardHit = true;
    return nullptr;
  }
  FInProgress.insert(ObjectNumber);
  TPDFObject* Result = nullptr;
  try {
    TPDFStructure* S = Structure ? Structure : FStructure.get();
    const ByteString Text = ReadLargeStream(ObjectNumber, S, Result) ? ByteString() : GetObjectSource(ObjectNumber);
    if (!Text.empty()) {
      int32_t Used = 0;
      Result = S->DecodeWithLength(Text, Used);
      if (auto* Dict = AsDictionary(Result)) {
        int64_t SStart = 0, SLen = 0;
        if (Text.find("stream", static_cast<size_t>(std::max(0, Used))) != ByteString::npos &&
            FindStreamData(Text, Dict, Used, SStart, SLen))
          Result = S->NewStreamWithDict(Text.substr(static_cast<size_t>(SStart - 1), static_cast<size_t>(SLen)), Dict);
      }
    }
  } catch (const std::exception&) {
    Result = nullptr;
  }
  FInProgress.erase(ObjectNumber);
  return Result;
}

TPDFObject* TSmartPDFReader::GetCachedObject(int32_t ObjectNumber) {
  for (size_t I = 0; I < FObjectCacheIndex.size(); ++I)
    if (FObjectCacheIndex[I] == ObjectNumber) return FObjectCache[I];
  const bool OuterGuard = FGuardHit;
  FGuardHit = false;
  TPDFObject* Obj = GetRawObject(ObjectNumber, nullptr);
  const bool Guarded = FGuardHit;
  FGuardHit = OuterGuard || Guarded;
  // A result cut short by a loop guard is not remembered.
  if (Guarded) return Obj;
  if (static_cast<int32_t>(FObjectCache.size()) >= FObjectCacheSize && !FObjectCache.empty()) {
    FObjectCache.erase(FObjectCache.begin());
    FObjectCacheIndex.erase(FObjectCacheIndex.begin());
  }
  FObjectCache.push_back(Obj);
  FObjectCacheIndex.push_back(ObjectNumber);
  return Obj;
}

TPDFObject* TSmartPDFReader::GetObject(int32_t ObjectNumber, TPDFStructure* Structure) {
  return Structure ? GetRawObject(ObjectNumber, Structure) : GetCachedObject(ObjectNumber);
}

// ---------------------------------------------------------------------------
// Trailers

TPDFDictionary* TSmartPDFReader::FindDict(const ByteString& Name) {
  if (!FTrailerDict) return nullptr;
  auto Lookup = [&](TPDFDictionary* D) -> TPDFObject* {
    if (!D) return nullptr;
    TPDFObject* V = D->EntryFor(Name);
    if (auto* Ref = AsIndRef(V)) V = GetObject(Ref->ObjNum, nullptr);
    return V;
  };
  TPDFObject* V = Lookup(FTrailerDict);
  for (size_t I = 0; !V && I < PreviousTrailers.size(); ++I) V = Lookup(PreviousTrailers[I]);
  return AsDictionary(V);
}

TPDFIndRef* TSmartPDFReader::FindDictRef(const ByteString& Name) {
  TPDFObject* V = FTrailerDict ? FTrailerDict->EntryFor(Name) : nullptr;
  for (size_t I = 0; !V && I < PreviousTrailers.size(); ++I)
    if (PreviousTrailers[I]) V = PreviousTrailers[I]->EntryFor(Name);
  return AsIndRef(V);
}

void TSmartPDFReader::FixTrailer() {
  if (!FTrailerDict) return;
  TPDFStructure& S = *FStructure;
  FTrailerDict->PurgeKey("Size");
  FTrailerDict->Add("Size", S.NewNumeric(ObjectCount() + 1));
  for (const char* Key : {"Info", "Root"}) {
    if (FTrailerDict->FindIndexByKeyName(Key) < 0)
      if (TPDFIndRef* Ref = FindDictRef(Key)) FTrailerDict->Add(Key, S.NewIndirectRef(Ref->ObjNum, Ref->GenNum));
  }
  const ByteString NewID = MD5DigestToString(MD5String(GenerateUniqueID()));
  TPDFObject* ID = FTrailerDict->EntryFor("ID");
  if (auto* Ref = AsIndRef(ID)) ID = GetCachedObject(Ref->ObjNum);
  if (auto* Arr = AsArray(ID)) {
    if (Arr->Count() > 1 && AsString(Arr->GetItem(1))) Arr->Replace(1, S.NewString(NewID, smHex));
  } else if (!ID) {
    // An encrypted file without an identifier was sealed with an empty one:
    // the first element stays empty so that its key stays the same.
    const bool Sealed = FTrailerDict->FindIndexByKeyName("Encrypt") >= 0;
    FTrailerDict->Add("ID", S.NewArray({S.NewString(Sealed ? ByteString() : NewID, smHex), S.NewString(NewID, smHex)}));
    if (FOnIDChange) FOnIDChange(this);
  }
  // A cross-reference stream's dictionary serves as a classic trailer; the
  // old sections' offsets mean nothing in the new file.
  for (const char* Key : {"Prev", "DecodeParms", "Filter", "Length", "Type", "W", "Index", "XRefStm"})
    FTrailerDict->PurgeKey(Key);
}

}  // namespace zembra
