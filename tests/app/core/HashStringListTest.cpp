/*
 * Checks a list of named entries, each holding a text or an object, where Add returns the new
 * index, a failed lookup returns -1, and Delete moves later entries down.
 */
#include "app/core/HashStringList.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace trevalo {
namespace {

TEST(HashStringList, Lookups) {
  UHashStringList list;
  EXPECT_EQ(list.Add("Title", "Annual Report"), 0);
  EXPECT_EQ(list.Add("Author", "K. Vale"), 1);
  // A name that differs only in case gets its own entry, so "title" finds 0 when case is ignored
  // and 2 when it counts.
  EXPECT_EQ(list.Add("title", "second"), 2);
  const struct {
    const char* Text;
    bool ByName, CaseSensitive;
    int32_t Index;
  } cases[] = {
      {"Title", true, false, 0},          {"TITLE", true, false, 0},
      {"title", true, true, 2},           {"TITLE", true, true, -1},
      {"Subject", true, false, -1},       {"k. vale", false, false, 1},
      {"k. vale", false, true, -1},       {"K. Vale", false, true, 1},
      {"", false, false, -1},             {"Annual", false, false, -1},
  };
  for (const auto& c : cases) {
    const int32_t got = c.ByName ? list.IndexOfName(c.Text, c.CaseSensitive)
                                 : list.IndexOfValue(c.Text, c.CaseSensitive);
    EXPECT_EQ(got, c.Index) << c.Text << (c.ByName ? " name" : " value")
                            << (c.CaseSensitive ? " case-sensitive" : "");
  }
}

TEST(HashStringList, ObjectsDeleteAndClear) {
  UHashStringList list;
  QPointer<QObject> kept = new QObject;
  QPointer<QObject> freed = new QObject;
  EXPECT_EQ(list.Add("kept", kept.data()), 0);
  EXPECT_EQ(list.Add("freed", freed.data()), 1);
  EXPECT_EQ(list.Add("plain", "v"), 2);
  EXPECT_EQ(list.IndexOfValue(""), 0); // entries with objects have an empty value
  // The true flag destroys the held object; the plain Delete below leaves its object alive, so the
  // test frees it at the end.
  list.Delete(1, true);
  EXPECT_TRUE(freed.isNull());
  list.Delete(0);
  EXPECT_FALSE(kept.isNull());
  // Indexes outside the list are ignored.
  list.Delete(5);
  list.Delete(-1);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Name(0), "plain");
  // The entry moved from 2 to 0, and the name lookup must follow it.
  EXPECT_EQ(list.IndexOfName("plain"), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOfName("plain"), -1);
  delete kept.data();
}

} // namespace
} // namespace trevalo
