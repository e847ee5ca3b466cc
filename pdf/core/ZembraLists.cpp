/*
 * Implements the string list, the integer list, the sorted number list and the paged bit set. The
 * string list keeps its items in a vector and mirrors the size in FCount, so whatever changes one
 * must change the other. Once sorted, it adds and looks up strings by bisection through Find,
 * which depends on the order staying intact. The number list appends freely and must be sorted
 * before it is asked for a following number. The set splits an integer into a page and a bit, and
 * remembers the last page to shorten repeated lookups.
 */
#include "pdf/core/ZembraLists.h"

#include <algorithm>
#include <functional>

#include "pdf/core/ZembraUtils.h"
#include "platform/CodePages.h"

namespace zembra {

namespace {
// Get returns a reference, so an index outside the range needs a string that outlives the call.
const ByteString kEmpty;
}

// ---------------------------------------------------------------------------
// TZembraStringList

TZembraStringList::TZembraStringList() = default;

TZembraStringList::~TZembraStringList() = default;

// Sorting, bisection, IndexOf and name lookup share this comparison, so they agree on which
// strings are equal.
int TZembraStringList::CompareStrings(std::string_view A, std::string_view B) const {
  return platform::CompareCodePageText(A, B, FCaseSensitive);
}

// Grows by 4 up to a capacity of 8, by 16 up to 64 and by a quarter beyond: 0, 4, 8, 12, 28, 44,
// 60, 76, 95.
void TZembraStringList::Grow() {
  int32_t LDelta = 4;
  if (FCapacity > 64)
    LDelta = FCapacity / 4;
  else if (FCapacity > 8)
    LDelta = 16;
  SetCapacity(FCapacity + LDelta);
}

void TZembraStringList::SetCapacity(int32_t ACapacity) {
  if (ACapacity < FCount) return;
  if (ACapacity < FCapacity) {
    // reserve never gives memory back, so a smaller capacity first drops the spare room and then
    // reserves what was asked for.
    FList.shrink_to_fit();
  }
  FList.reserve(static_cast<size_t>(ACapacity));
  FCapacity = ACapacity;
}

// Checks neither the index nor the order; the callers must pass 0 .. FCount and, for a sorted
// list, the place Find returned.
void TZembraStringList::InsertItem(int32_t AIndex, std::string_view AS, void* AObject) {
  if (FCount == FCapacity) Grow();
  FList.insert(FList.begin() + AIndex, TZembraStringItem{ByteString(AS), AObject});
  ++FCount;
}

int32_t TZembraStringList::AddObject(std::string_view AS, void* AObject) {
  int32_t LIndex = FCount;
  if (FSorted) {
    // When the string is absent, Find has left its insertion place in LIndex. When it is present,
    // the stored object stays and AObject is not taken over.
    if (Find(AS, LIndex)) {
      // Duplicates stay ignored: nothing in the engine changes that setting.
      return LIndex;
    }
  }
  InsertItem(LIndex, AS, AObject);
  return LIndex;
}

void TZembraStringList::AddStrings(const TZembraStringList& AStrings) {
  // Without the copy, appending would raise the very Count that bounds the loop, and a
  // reallocation could move a string still being read.
  if (&AStrings == this) {
    // Adding a list to itself: take a snapshot first.
    const std::vector<TZembraStringItem> LCopy(FList.begin(), FList.end());
    for (const auto& LItem : LCopy) AddObject(LItem.FString, LItem.FObject);
    return;
  }
  for (int32_t I = 0; I < AStrings.Count(); ++I) AddObject(AStrings.Get(I), AStrings.GetObject(I));
}

void TZembraStringList::InsertObject(int32_t AIndex, std::string_view AS, void* AObject) {
  if (AIndex < 0 || AIndex > FCount) return;
  InsertItem(AIndex, AS, AObject);
}

void TZembraStringList::Delete(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= FCount) return;
  FList.erase(FList.begin() + AIndex);
  --FCount;
}

// The sorted setting survives, so strings added afterwards are still placed in order.
void TZembraStringList::Clear() {
  FList.clear();
  FList.shrink_to_fit();
  FCount = 0;
  FCapacity = 0;
}

const ByteString& TZembraStringList::Get(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= FCount) return kEmpty;
  return FList[static_cast<size_t>(AIndex)].FString;
}

void TZembraStringList::Put(int32_t AIndex, std::string_view AS) {
  if (AIndex < 0 || AIndex >= FCount) return;
  // The item keeps its position, in a sorted list too, so the new text has to fit the order Find
  // relies on.
  FList[static_cast<size_t>(AIndex)].FString.assign(AS);
}

void* TZembraStringList::GetObject(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= FCount) return nullptr;
  return FList[static_cast<size_t>(AIndex)].FObject;
}

void TZembraStringList::PutObject(int32_t AIndex, void* AObject) {
  if (AIndex < 0 || AIndex >= FCount) return;
  FList[static_cast<size_t>(AIndex)].FObject = AObject;
}

// Logarithmic in a sorted list. An unsorted one is scanned from the front and gives the first
// match.
int32_t TZembraStringList::IndexOf(std::string_view AS) const {
  if (FSorted) {
    int32_t LIndex = 0;
    return Find(AS, LIndex) ? LIndex : -1;
  }
  for (int32_t I = 0; I < FCount; ++I)
    if (CompareStrings(FList[static_cast<size_t>(I)].FString, AS) == 0) return I;
  return -1;
}

// Scans even a sorted list, because the order covers whole items and not just their names. Items
// without "=" are passed over.
int32_t TZembraStringList::IndexOfName(std::string_view AName) const {
  for (int32_t I = 0; I < FCount; ++I) {
    const ByteString& LS = FList[static_cast<size_t>(I)].FString;
    const size_t LEq = LS.find('=');
    if (LEq != ByteString::npos && CompareStrings(std::string_view(LS).substr(0, LEq), AName) == 0) return I;
  }
  return -1;
}

int32_t TZembraStringList::IndexOfObject(const void* AObject) const {
  for (int32_t I = 0; I < FCount; ++I)
    if (FList[static_cast<size_t>(I)].FObject == AObject) return I;
  return -1;
}

ByteString TZembraStringList::Values(std::string_view AName) const {
  const int32_t LIndex = IndexOfName(AName);
  if (LIndex < 0) return ByteString();
  const ByteString& LS = FList[static_cast<size_t>(LIndex)].FString;
  // Skips the name and the "=": for "Author=Jo" and a name of 6 characters the value starts at 7.
  const size_t LStart = AName.size() + 1;
  return LStart <= LS.size() ? LS.substr(LStart) : ByteString();
}

// Narrows LLow .. LHigh until it is empty; LLow is then the first place whose string is not
// smaller. Searching "d" in "a", "c", "e" compares "c", then "e", and ends with index 2 and false.
// An empty list gives index 0.
bool TZembraStringList::Find(std::string_view AS, int32_t& AIndex) const {
  bool LResult = false;
  int32_t LLow = 0;
  int32_t LHigh = FCount - 1;
  while (LLow <= LHigh) {
    const int32_t LMid = LLow + (LHigh - LLow) / 2;
    const int LCmp = CompareStrings(FList[static_cast<size_t>(LMid)].FString, AS);
    if (LCmp < 0) {
      LLow = LMid + 1;
    } else {
      LHigh = LMid - 1;
      if (LCmp == 0) {
        LResult = true;
        // With LHigh already below LMid this ends the loop at the match. Among equal strings it
        // may be any of them, not necessarily the first.
        LLow = LMid;
      }
    }
  }
  AIndex = LLow;
  return LResult;
}

// Objects move with their strings. The order of equal strings is not preserved, and FSorted is
// left as it was.
void TZembraStringList::Sort() {
  std::sort(FList.begin(), FList.end(), [this](const TZembraStringItem& A, const TZembraStringItem& B) {
    return CompareStrings(A.FString, B.FString) < 0;
  });
}

void TZembraStringList::SetSorted(bool AValue) {
  // Sorts only on the change from unsorted to sorted. Duplicates already in the list stay.
  if (AValue && !FSorted) Sort();
  FSorted = AValue;
}

ByteString TZembraStringList::GetText() const {
  size_t LSize = 0;
  // The 2 counts the CR LF after each item, so the result is allocated once.
  for (const auto& LItem : FList) LSize += LItem.FString.size() + 2;
  ByteString LResult;
  LResult.reserve(LSize);
  for (const auto& LItem : FList) {
    LResult += LItem.FString;
    LResult += "\r\n";
  }
  return LResult;
}

// AText must not point into this list, since Clear frees the strings first. Lines go through Add,
// so a sorted list reorders them and drops repeats.
void TZembraStringList::SetText(std::string_view AText) {
  Clear();
  // Empty text still gives one empty item; the loop below would give none.
  if (AText.empty()) {
    Add("");
    return;
  }
  size_t LStart = 0;
  while (LStart < AText.size()) {
    size_t LEnd = LStart;
    while (LEnd < AText.size() && AText[LEnd] != '\r' && AText[LEnd] != '\n' && AText[LEnd] != '\0') ++LEnd;
    Add(AText.substr(LStart, LEnd - LStart));
    // A line end at the very end of the text starts no further item: "a" CR LF gives one item,
    // while "a" CR LF CR LF "b" gives "a", an empty one and "b".
    if (LEnd >= AText.size()) break;
    if (AText[LEnd] == '\r' && LEnd + 1 < AText.size() && AText[LEnd + 1] == '\n')
      LStart = LEnd + 2;
    else
      LStart = LEnd + 1;
  }
}

void TZembraStringList::SaveToStream(TStream& AStream) const {
  const ByteString LText = GetText();
  AStream.WriteString(LText);
}

void TZembraStringList::SaveToFile(const WideString& AFileName) const {
  TZembraWideFileStream LStream(AFileName, fmCreate);
  SaveToStream(LStream);
  // Closed explicitly so that a failure becomes an exception instead of passing unnoticed.
  if (!LStream.Close()) throw EWriteError("Stream write error");
}

// ---------------------------------------------------------------------------
// TZembraIntegerList

int32_t TZembraIntegerList::Add(int32_t AValue) {
  FItems.push_back(AValue);
  return static_cast<int32_t>(FItems.size()) - 1;
}

void TZembraIntegerList::Insert(int32_t AIndex, int32_t AItem) {
  if (AIndex < 0 || AIndex > Count()) return;
  FItems.insert(FItems.begin() + AIndex, AItem);
}

void TZembraIntegerList::Delete(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FItems.erase(FItems.begin() + AIndex);
}

int32_t TZembraIntegerList::IndexOf(int32_t AValue) const {
  const auto LIt = std::find(FItems.begin(), FItems.end(), AValue);
  return LIt == FItems.end() ? -1 : static_cast<int32_t>(LIt - FItems.begin());
}

int32_t TZembraIntegerList::Items(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return 0;
  return FItems[static_cast<size_t>(AIndex)];
}

void TZembraIntegerList::SetItem(int32_t AIndex, int32_t AValue) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FItems[static_cast<size_t>(AIndex)] = AValue;
}

void TZembraIntegerList::SetCapacity(int32_t ACapacity) {
  // Only ever reserves more room; a value not above Count is ignored.
  if (ACapacity > Count()) FItems.reserve(static_cast<size_t>(ACapacity));
}

// Comparisons, never subtraction: the values may span the whole 32-bit range.
void TZembraIntegerList::SortList() { std::sort(FItems.begin(), FItems.end()); }

void TZembraIntegerList::SortListReverse() { std::sort(FItems.begin(), FItems.end(), std::greater<int32_t>()); }

// ---------------------------------------------------------------------------
// TSortedNumberList

void TSortedNumberList::Sort() { std::sort(FNums.begin(), FNums.end()); }

void TSortedNumberList::SetCapacity(int32_t ACapacity) {
  if (ACapacity > Count()) FNums.reserve(static_cast<size_t>(ACapacity));
}

int64_t TSortedNumberList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return 0;
  return FNums[static_cast<size_t>(AIndex)];
}

// Bisects, so Sort must have run after the last Add. With 10, 20, 30 stored, 10 gives 20, 25 gives
// 30 and 30 gives 30 again.
int64_t TSortedNumberList::GetNextNum(int64_t ANum) const {
  if (FNums.empty()) return 0;
  const auto LIt = std::upper_bound(FNums.begin(), FNums.end(), ANum);
  return LIt == FNums.end() ? FNums.back() : *LIt;
}

// ---------------------------------------------------------------------------
// TZMLSortedUniqueIntegerList

TZMLSortedUniqueIntegerList::TPage* TZMLSortedUniqueIntegerList::PageOf(uint32_t AKey, bool ACreate) const {
  // Each page covers 1024 consecutive keys: key 2049 lies in page 2 at bit 1. Negative numbers
  // arrive as large unsigned keys and need no special case.
  const uint32_t LPageKey = AKey / kPageBits;
  if (FLastPage && FLastKey == LPageKey) return FLastPage;
  TPage* LPage = nullptr;
  if (ACreate) {
    LPage = &FPages[LPageKey];  // a new page starts all clear
  } else {
    const auto LIt = FPages.find(LPageKey);
    // A miss returns before the remembered page is touched, so FLastPage never refers to a page
    // that does not exist.
    if (LIt == FPages.end()) return nullptr;
    LPage = &LIt->second;
  }
  FLastKey = LPageKey;
  FLastPage = LPage;
  return LPage;
}

bool TZMLSortedUniqueIntegerList::AddUnique(int32_t ANew) {
  const uint32_t LKey = static_cast<uint32_t>(ANew);
  TPage& LPage = *PageOf(LKey, true);
  const uint32_t LBit = LKey % kPageBits;
  // Bit 130 of a page is bit 2 of word 2.
  uint64_t& LWord = LPage[LBit / 64];
  const uint64_t LMask = uint64_t{1} << (LBit % 64);
  if (LWord & LMask) return false;
  LWord |= LMask;
  ++FCount;
  return true;
}

bool TZMLSortedUniqueIntegerList::Contains(int32_t ANumber) const {
  const uint32_t LKey = static_cast<uint32_t>(ANumber);
  // Looks up without creating, so asking for absent numbers costs no memory.
  const TPage* LPage = PageOf(LKey, false);
  if (!LPage) return false;
  const uint32_t LBit = LKey % kPageBits;
  return ((*LPage)[LBit / 64] >> (LBit % 64)) & 1u;
}

}  // namespace zembra
