/*
 * Exercises the string and integer containers through their public calls and pins what callers can
 * rely on: ordering, duplicates, bad indexes, text splitting and growth. Each test fills its own
 * list and reads it back after a group of changes, so no state passes from one test to the next.
 * Strings turns a string list into a vector, which lets one comparison check length, order and
 * spelling. Attached objects are addresses of local ints, used as markers to compare.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "pdf/core/ZembraLists.h"

using namespace zembra;

namespace {

std::vector<ByteString> Strings(const TZembraStringList& AList) {
  std::vector<ByteString> LResult;
  for (int32_t I = 0; I < AList.Count(); ++I) LResult.push_back(AList.Get(I));
  return LResult;
}

TEST(StringListTest, SortedCaseInsensitiveIgnoresDuplicates) {
  TZembraStringList LList;
  LList.SetSorted(true);
  LList.Add("Width");
  const int32_t LFont = LList.Add("Font");
  EXPECT_EQ(LFont, 0);
  EXPECT_EQ(LList.IndexOf("FONT"), 0);
  EXPECT_EQ(LList.Add("font"), 0);
  EXPECT_EQ(LList.Count(), 2);
  EXPECT_EQ(LList.Get(0), "Font");  // the first spelling stays
  EXPECT_EQ(LList.IndexOf("Missing"), -1);
  // Starts at a value that is no valid place, so the 1 below shows that Find sets it even when it
  // returns false: "Name" belongs between "Font" at 0 and "Width" at 1.
  int32_t LPlace = -1;
  EXPECT_FALSE(LList.Find("Name", LPlace));
  EXPECT_EQ(LPlace, 1);
  EXPECT_EQ(LList.Add("Name"), 1);
  EXPECT_EQ(Strings(LList), (std::vector<ByteString>{"Font", "Name", "Width"}));
}

TEST(StringListTest, CaseSensitiveKeepsBothSpellings) {
  TZembraCaseSensitiveStringList LList;
  LList.SetSorted(true);
  LList.Add("a");
  LList.Add("A");
  LList.Add("a");
  EXPECT_EQ(LList.Count(), 2);
  EXPECT_NE(LList.IndexOf("a"), LList.IndexOf("A"));
  EXPECT_EQ(LList.Get(LList.IndexOf("A")), "A");
  EXPECT_EQ(LList.IndexOf("b"), -1);
}

TEST(StringListTest, UnsortedAcceptsDuplicates) {
  TZembraStringList LList;
  int LObjects[2];
  LList.AddObject("A", &LObjects[0]);
  LList.AddObject("A", &LObjects[1]);
  EXPECT_EQ(LList.Count(), 2);
  EXPECT_EQ(LList.IndexOf("a"), 0);
  EXPECT_EQ(LList.IndexOfObject(&LObjects[1]), 1);
  EXPECT_EQ(LList.IndexOfObject(nullptr), -1);
}

TEST(StringListTest, OutOfRangeIndexesAreHarmless) {
  TZembraStringList LList;
  LList.Add("x");
  int LObject = 0;
  EXPECT_EQ(LList.Get(-1), "");
  EXPECT_EQ(LList.Get(1), "");
  EXPECT_EQ(LList.GetObject(5), nullptr);
  LList.Put(1, "y");
  LList.PutObject(-1, &LObject);
  LList.Delete(1);
  LList.Delete(-1);
  // An insert may go from 0 up to Count, so 2 is refused while the list holds one string, whereas
  // 1 further down appends.
  LList.Insert(2, "z");
  LList.InsertObject(-1, "z", nullptr);
  EXPECT_EQ(Strings(LList), std::vector<ByteString>{"x"});
  LList.Insert(1, "end");
  LList.Insert(0, "start");
  EXPECT_EQ(Strings(LList), (std::vector<ByteString>{"start", "x", "end"}));
  LList.Delete(1);
  LList.Put(0, "S");
  LList.PutObject(1, &LObject);
  EXPECT_EQ(Strings(LList), (std::vector<ByteString>{"S", "end"}));
  EXPECT_EQ(LList.GetObject(1), &LObject);
}

TEST(StringListTest, SortCarriesObjects) {
  TZembraStringList LList;
  int LObjects[3];
  LList.AddObject("charlie", &LObjects[0]);
  LList.AddObject("Alpha", &LObjects[1]);
  LList.AddObject("bravo", &LObjects[2]);
  // Sort orders the list once without turning sorted mode on. The later Add therefore appends
  // "aardvark" at 3, and SetSorted(true) has to reorder what is already there, which moves it to 0
  // and "charlie" to 3.
  LList.Sort();
  EXPECT_FALSE(LList.GetSorted());
  EXPECT_EQ(Strings(LList), (std::vector<ByteString>{"Alpha", "bravo", "charlie"}));
  EXPECT_EQ(LList.GetObject(0), &LObjects[1]);
  EXPECT_EQ(LList.GetObject(2), &LObjects[0]);
  LList.Add("aardvark");
  LList.SetSorted(true);
  EXPECT_EQ(LList.Get(0), "aardvark");
  EXPECT_EQ(LList.IndexOf("CHARLIE"), 3);
}

TEST(StringListTest, NamesAndValues) {
  TZembraStringList LList;
  LList.Add("NoEquals");
  LList.Add("Key=Value=More");
  LList.Add("key=second");
  // Name lookup ignores case and stops at the first match, so "key=second" stays hidden. The first
  // equals sign ends the name; later ones belong to the value.
  EXPECT_EQ(LList.IndexOfName("KEY"), 1);
  EXPECT_EQ(LList.Values("key"), "Value=More");
  EXPECT_EQ(LList.Values("NoEquals"), "");
  EXPECT_EQ(LList.IndexOfName("Missing"), -1);
}

struct TTextCase {
  const char* Name;
  std::string Text;
  std::vector<ByteString> Lines;
};

TEST(StringListTest, TextWriteSplitsLines) {
  // CR LF is one break but LF CR is two, which leaves a blank line in the middle. A final break
  // opens no further line, yet empty text still gives one empty line. The zero byte also ends a
  // line; that text needs an explicit length because a plain literal would stop at "a".
  const std::vector<TTextCase> LCases = {
      {"mixed_terminators", "a\r\nb\nc", {"a", "b", "c"}},
      {"single", "x", {"x"}},
      {"trailing_lf", "x\n", {"x"}},
      {"trailing_crlf", "x\r\n", {"x"}},
      {"empty", "", {""}},
      {"cr_only", "a\rb", {"a", "b"}},
      {"zero_byte", std::string("a\0b", 3), {"a", "b"}},
      {"blank_lines", "\n\n", {"", ""}},
      {"lf_cr_is_two", "a\n\rb", {"a", "", "b"}},
      {"last_single_char", "ab\nc", {"ab", "c"}},
  };
  for (const auto& C : LCases) {
    TZembraStringList LList;
    LList.Add("old");
    LList.SetText(C.Text);
    EXPECT_EQ(Strings(LList), C.Lines) << C.Name;
  }
}

TEST(StringListTest, TextReadAndSave) {
  TZembraStringList LList;
  EXPECT_EQ(LList.GetText(), "");
  LList.Add("a");
  LList.Add("");
  LList.Add("b");
  // The last line gets a CR LF too. An empty list does not survive a round trip: its text is "",
  // which SetText reads as one empty line.
  EXPECT_EQ(LList.GetText(), "a\r\n\r\nb\r\n");
  TMemoryStream LStream;
  LList.SaveToStream(LStream);
  EXPECT_EQ(LStream.DataString(), "a\r\n\r\nb\r\n");
}

TEST(StringListTest, CapacityGrowth) {
  TZembraStringList LList;
  std::vector<int32_t> LSeen = {LList.GetCapacity()};
  for (int I = 0; I < 90; ++I) {
    LList.Add(std::to_string(I));
    if (LList.GetCapacity() != LSeen.back()) LSeen.push_back(LList.GetCapacity());
  }
  // Growth is by 4 up to 12, then by 16 up to 76, then by a quarter: 76 + 76 / 4 = 95, which holds
  // all 90 strings.
  EXPECT_EQ(LSeen, (std::vector<int32_t>{0, 4, 8, 12, 28, 44, 60, 76, 95}));
  LList.SetCapacity(10);  // below Count: ignored
  EXPECT_EQ(LList.GetCapacity(), 95);
  LList.Clear();
  EXPECT_EQ(LList.Count(), 0);
  EXPECT_EQ(LList.GetCapacity(), 0);
}

TEST(StringListTest, AddStringsKeepsObjectsAndOrder) {
  TZembraStringList LSource;
  int LObject = 0;
  LSource.AddObject("b", &LObject);
  LSource.Add("a");
  TZembraStringList LTarget;
  LTarget.SetSorted(true);
  LTarget.AddStrings(LSource);
  EXPECT_EQ(Strings(LTarget), (std::vector<ByteString>{"a", "b"}));
  EXPECT_EQ(LTarget.GetObject(1), &LObject);
  // Source and target are the same list here. Just the two entries present at the start are
  // copied; a loop that read Count again on each turn would not end.
  LSource.AddStrings(LSource);
  EXPECT_EQ(Strings(LSource), (std::vector<ByteString>{"b", "a", "b", "a"}));
}

TEST(StringListTest, EmbeddedZeroBytesCompare) {
  TZembraStringList LList;
  LList.SetSorted(true);
  LList.Add(std::string("a\0b", 3));
  LList.Add(std::string("a\0c", 3));
  LList.Add("a");
  // A comparison that stopped at the zero byte would take all three for "a" and keep one.
  EXPECT_EQ(LList.Count(), 3);
  EXPECT_EQ(LList.IndexOf(std::string("a\0c", 3)), 2);
}

// ---------------------------------------------------------------------------

TEST(IntegerListTest, SortsTheWholeRange) {
  TZembraIntegerList LList;
  // Both ends of the range are present because comparing by subtraction would overflow, as in
  // INT32_MIN - 1, and misplace them.
  for (int32_t V : {0, INT32_MAX, -1, INT32_MIN, 1, INT32_MAX - 1, INT32_MIN + 1}) LList.Add(V);
  LList.SortList();
  EXPECT_EQ(LList.Data(), (std::vector<int32_t>{INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX}));
  LList.SortListReverse();
  EXPECT_EQ(LList.Data(), (std::vector<int32_t>{INT32_MAX, INT32_MAX - 1, 1, 0, -1, INT32_MIN + 1, INT32_MIN}));
}

TEST(IntegerListTest, IndexesAndSearch) {
  TZembraIntegerList LList;
  EXPECT_EQ(LList.Add(5), 0);
  EXPECT_EQ(LList.Add(7), 1);
  LList.Insert(1, 6);
  LList.Insert(9, 100);  // ignored
  EXPECT_EQ(LList.Data(), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(LList.IndexOf(7), 2);
  EXPECT_EQ(LList.IndexOf(8), -1);
  EXPECT_TRUE(LList.Find(6));
  EXPECT_EQ(LList.Items(-1), 0);
  EXPECT_EQ(LList.Items(3), 0);
  LList.SetItem(3, 1);
  LList.SetItem(0, 4);
  // Delete takes an index, not a value: 7 is out of range, so the stored 7 survives, and index 1
  // then removes the 6.
  LList.Delete(7);
  LList.Delete(1);
  EXPECT_EQ(LList.Data(), (std::vector<int32_t>{4, 7}));
  LList.Clear();
  EXPECT_EQ(LList.Count(), 0);
}

TEST(SortedNumberListTest, NextNumber) {
  TSortedNumberList LList;
  EXPECT_EQ(LList.GetNextNum(5), 0);
  for (int64_t V : {300, 100, 200}) LList.Add(V);
  LList.Sort();
  struct TCase {
    int64_t Num, Next;
  };
  // The answer is the smallest entry strictly above the number, so 100 gives 200. With nothing
  // above it, the largest entry comes back, as for 300 and 1000.
  for (const TCase& C : std::vector<TCase>{{150, 200}, {300, 300}, {50, 100}, {100, 200}, {1000, 300}})
    EXPECT_EQ(LList.GetNextNum(C.Num), C.Next) << C.Num;
  // Offsets beyond 32 bits.
  LList.Add(5000000000);
  LList.Add(6000000000);
  LList.Sort();
  EXPECT_EQ(LList.GetNextNum(300), 5000000000);
  EXPECT_EQ(LList.GetNextNum(5000000000), 6000000000);
  EXPECT_EQ(LList.GetItem(4), 6000000000);
  EXPECT_EQ(LList.GetItem(5), 0);
  EXPECT_EQ(LList.Count(), 5);
}

TEST(UniqueIntegerSetTest, AddAndContains) {
  TZMLSortedUniqueIntegerList LSet;
  EXPECT_TRUE(LSet.AddUnique(70000));
  EXPECT_FALSE(LSet.AddUnique(70000));
  EXPECT_TRUE(LSet.Contains(70000));
  EXPECT_FALSE(LSet.Contains(70001));
  EXPECT_FALSE(LSet.Contains(0));
  EXPECT_TRUE(LSet.AddUnique(0));
  EXPECT_TRUE(LSet.AddUnique(INT32_MAX));
  EXPECT_TRUE(LSet.Contains(INT32_MAX));
  EXPECT_EQ(LSet.Count(), 3);
  LSet.Clear();
  EXPECT_FALSE(LSet.Contains(70000));
  EXPECT_TRUE(LSet.AddUnique(70000));
}

TEST(UniqueIntegerSetTest, ScatteredNumbersCostLittle) {
  // One number in every block of 65,536 over the whole range: a set that
  // allocated per block of the range would need gigabytes here.
  TZMLSortedUniqueIntegerList LSet;
  // The counter is 64-bit because the step after the last block reaches 2147483648, which would
  // overflow an int32_t. The loop adds 2^31 / 65536 = 32768 numbers.
  for (int64_t N = 0; N <= INT32_MAX; N += 65536) ASSERT_TRUE(LSet.AddUnique(static_cast<int32_t>(N)));
  EXPECT_EQ(LSet.Count(), 32768);
  EXPECT_TRUE(LSet.Contains(65536 * 100));
  EXPECT_FALSE(LSet.Contains(65536 * 100 + 1));
}

}  // namespace

namespace {

TEST(UniqueIntegerSetTest, CopiesAreIndependent) {
  TZMLSortedUniqueIntegerList LSet;
  LSet.AddUnique(5);
  TZMLSortedUniqueIntegerList LCopy(LSet);
  EXPECT_TRUE(LCopy.AddUnique(6));
  EXPECT_FALSE(LSet.Contains(6));
  LSet = LCopy;
  EXPECT_TRUE(LSet.Contains(6));
  // Clearing the copy after the assignment would also empty LSet if the two shared storage.
  LCopy.Clear();
  EXPECT_TRUE(LSet.Contains(5));
  EXPECT_FALSE(LCopy.Contains(5));
}

}  // namespace
