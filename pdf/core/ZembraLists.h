// The engine's own containers: byte-string lists with attached objects, an
// integer list, a sorted number list and a set of unique integers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

struct TZembraStringItem {
  ByteString FString;
  void* FObject = nullptr;  // not owned
};

// A list of byte strings, each with an optional object the list does not own.
// Case-insensitive and unsorted after construction; duplicates are ignored in
// sorted lists.
class TZembraStringList {
 public:
  TZembraStringList();
  TZembraStringList(const TZembraStringList&) = delete;
  TZembraStringList& operator=(const TZembraStringList&) = delete;
  virtual ~TZembraStringList();

  int32_t Add(std::string_view AS) { return AddObject(AS, nullptr); }
  // Unsorted: appended. Sorted: inserted at its place; an equal string already
  // present is not added again and its index is returned.
  int32_t AddObject(std::string_view AS, void* AObject);
  void AddStrings(const TZembraStringList& AStrings);
  // AIndex 0 .. Count, else ignored. No sorting check.
  void Insert(int32_t AIndex, std::string_view AS) { InsertObject(AIndex, AS, nullptr); }
  void InsertObject(int32_t AIndex, std::string_view AS, void* AObject);
  void Delete(int32_t AIndex);  // ignored outside 0 .. Count - 1
  void Clear();

  // Outside the range Get gives an empty string, GetObject nullptr, and the
  // setters do nothing.
  const ByteString& Get(int32_t AIndex) const;
  void Put(int32_t AIndex, std::string_view AS);
  void* GetObject(int32_t AIndex) const;
  void PutObject(int32_t AIndex, void* AObject);
  const ByteString& operator[](int32_t AIndex) const { return Get(AIndex); }

  int32_t IndexOf(std::string_view AS) const;
  // First item containing "=" whose text before it equals AName.
  int32_t IndexOfName(std::string_view AName) const;
  int32_t IndexOfObject(const void* AObject) const;
  // The text after "AName=" of the item IndexOfName finds; empty when absent.
  ByteString Values(std::string_view AName) const;
  // Bisection search of a sorted list; AIndex is the item or its insertion place.
  bool Find(std::string_view AS, int32_t& AIndex) const;

  void Sort();
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool AValue);
  bool GetCaseSensitive() const { return FCaseSensitive; }
  TDuplicates GetDuplicates() const { return FDuplicates; }

  int32_t Count() const { return FCount; }
  int32_t GetCapacity() const { return FCapacity; }
  // Values below Count are ignored.
  void SetCapacity(int32_t ACapacity);

  // Every string followed by CR LF.
  ByteString GetText() const;
  // Cleared, then one item per line (CR, LF, CR LF or a zero byte end a line).
  void SetText(std::string_view AText);

  void SaveToStream(TStream& AStream) const;
  // Creates or truncates the file; raises EFCreateError when it cannot, and
  // EWriteError when writing or closing it fails.
  void SaveToFile(const WideString& AFileName) const;

  // The list's comparison: negative, zero or positive.
  int CompareStrings(std::string_view A, std::string_view B) const;

 protected:
  bool FCaseSensitive = false;

 private:
  void Grow();
  void InsertItem(int32_t AIndex, std::string_view AS, void* AObject);
  void QuickSort(int32_t L, int32_t R);

  std::vector<TZembraStringItem> FList;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  bool FSorted = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
};

class TZembraCaseSensitiveStringList : public TZembraStringList {
 public:
  TZembraCaseSensitiveStringList() { FCaseSensitive = true; }
};

// A list of 32-bit integers.
class TZembraIntegerList {
 public:
  int32_t Add(int32_t AValue);
  // AIndex 0 .. Count, else ignored.
  void Insert(int32_t AIndex, int32_t AItem);
  void Delete(int32_t AIndex);  // ignored outside the range
  int32_t IndexOf(int32_t AValue) const;
  bool Find(int32_t AValue) const { return IndexOf(AValue) >= 0; }
  // 0 outside the range; SetItem is ignored there.
  int32_t Items(int32_t AIndex) const;
  void SetItem(int32_t AIndex, int32_t AValue);
  int32_t operator[](int32_t AIndex) const { return Items(AIndex); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Clear() { FItems.clear(); }
  void SetCapacity(int32_t ACapacity);
  void SortList();         // ascending
  void SortListReverse();  // descending
  const std::vector<int32_t>& Data() const { return FItems; }

 private:
  std::vector<int32_t> FItems;
};

// Numbers (byte offsets: 64-bit) that answer which stored number follows a
// given one.
class TSortedNumberList {
 public:
  void Add(int64_t ANum) { FNums.push_back(ANum); }
  void Sort();
  void SetCapacity(int32_t ACapacity);
  int32_t Count() const { return static_cast<int32_t>(FNums.size()); }
  // 0 outside the range.
  int64_t GetItem(int32_t AIndex) const;
  void Clear() { FNums.clear(); }
  // On a sorted list: the smallest number greater than ANum; the last number
  // when none is greater; 0 for an empty list.
  int64_t GetNextNum(int64_t ANum) const;

 private:
  std::vector<int64_t> FNums;
};

// A set of integers for visiting each object number once. Memory grows with
// the numbers held (a small bitmap per touched block of numbers), never with
// their magnitude.
class TZMLSortedUniqueIntegerList {
 public:
  TZMLSortedUniqueIntegerList() = default;
  TZMLSortedUniqueIntegerList(const TZMLSortedUniqueIntegerList& AOther)
      : FPages(AOther.FPages), FCount(AOther.FCount) {}
  TZMLSortedUniqueIntegerList& operator=(const TZMLSortedUniqueIntegerList& AOther) {
    if (this != &AOther) {
      FPages = AOther.FPages;
      FCount = AOther.FCount;
      FLastPage = nullptr;
    }
    return *this;
  }
  void Clear() {
    FPages.clear();
    FCount = 0;
    FLastPage = nullptr;
  }
  // True when ANew was absent (it is now present).
  bool AddUnique(int32_t ANew);
  bool Contains(int32_t ANumber) const;
  // How many numbers are held.
  int64_t Count() const { return FCount; }

 private:
  static constexpr uint32_t kPageBits = 1024;
  using TPage = std::array<uint64_t, kPageBits / 64>;
  TPage* PageOf(uint32_t AKey, bool ACreate) const;

  mutable std::unordered_map<uint32_t, TPage> FPages;
  int64_t FCount = 0;
  // The page met last: walks touch the same page many times in a row. Map
  // nodes never move, so the pointer stays good until Clear.
  mutable uint32_t FLastKey = 0;
  mutable TPage* FLastPage = nullptr;
};

}  // namespace zembra
