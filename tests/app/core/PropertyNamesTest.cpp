/*
 * Checks the property name table through its lookup functions: from a key to its display name or
 * index, and from an index back to key and name. Fixed samples pin the wording, while a walk over
 * the whole table proves that keys are unique and that both directions agree.
 */
#include "app/core/PropertyNames.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace trevalo;

TEST(PropertyNamesTest, DisplayNames) {
  struct TCase {
    const char* Key;
    const char* DisplayName;
  };
  // Keys are looked up as stored, trailing colon included; the colon goes away in the display name
  // alone.
  const TCase Cases[] = {
      // The rule: trailing ":" dropped, words at "-", "_" and blanks, each capitalised.
      {"abstract", "Abstract"},
      {"business-phone", "Business Phone"},
      {"X-NETCOM-Date:", "X Netcom Date"},
      {"album_sort_order", "Album Sort Order"},
      {"Checked By", "Checked By"},
      {"DTTM Created", "Date/Time Created"},
      {"Lines:", "Lines"},
      {"Organization:", "Organization"},
      {"LogicalStyles-Q", "Logical Styles Q"},
      {"display-as-2", "Display As 2"},
      {"ImageLength", "Image Length"},
      {"countslideshidden", "Hidden Slides Count"},
      {"multimedia_creationdate", "Multimedia Creation Date"},
      {"ccme", "Carbon Copy to Me"},
      {"year", "Year"},
      // Exceptions, kept exactly as they are.
      {"account", "Account: "},
      {"bpm", "BMP"},
      {"Chart 5", "Chart"},
      {"Page", "Page d%"},
      {"para1", "Paragraph d%"},
      {"received_from", "DSX_RECEIVEDFROM;"},
      {"X-Newsreader:", "X News-Reader"},
      {"Message-ID:", "Message ID"},
      {"object_angle", "Object Angel"},
      {"reminder-topic", "Remimder Topic"},
      {"copyright_message", ""},
      // Lookup ignores case.
      {"LAST_SAVE_DATE", "Last Saved Date"},
      {"last_save_date", "Last Saved Date"},
      {"x-netcom-date:", "X Netcom Date"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Key);
    QString Name = QStringLiteral("unchanged");
    ASSERT_TRUE(DoFindPropertyDisplayName(QString::fromLatin1(C.Key), Name));
    EXPECT_EQ(Name, QString::fromLatin1(C.DisplayName));
  }
}

TEST(PropertyNamesTest, UnknownKeysHaveNoDisplayName) {
  // Near misses count as unknown: "X-NETCOM-Date" lacks the colon of its key, and "business phone"
  // has a blank where the key has a hyphen. The output argument must then keep its old value.
  for (const char* Key : {"", "no_such_property", "X-NETCOM-Date", "business phone", "page_count "}) {
    SCOPED_TRACE(Key);
    QString Name = QStringLiteral("unchanged");
    EXPECT_FALSE(DoFindPropertyDisplayName(QString::fromLatin1(Key), Name));
    EXPECT_EQ(Name, QStringLiteral("unchanged"));
    EXPECT_EQ(GetPropertyNameIndex(QString::fromLatin1(Key)), -1);
  }
}

TEST(PropertyNamesTest, TableShape) {
  EXPECT_EQ(GetPropertyKey(0), QStringLiteral("abstract"));
  EXPECT_EQ(GetPropertyKey(kPropertyNameCount - 1), QStringLiteral("year"));
  // An index just outside either end gives an empty string, so callers may pass the -1 of a failed
  // lookup.
  EXPECT_EQ(GetPropertyKey(-1), QString());
  EXPECT_EQ(GetPropertyKey(kPropertyNameCount), QString());
  EXPECT_EQ(GetPropertyDisplayName(kPropertyNameCount), QString());
  QSet<QString> Seen;
  int Empty = 0;
  for (int I = 0; I < kPropertyNameCount; ++I) {
    const QString Key = GetPropertyKey(I);
    ASSERT_FALSE(Key.isEmpty()) << I;
    // Lookup ignores case, so two keys that differ in case alone would share one index and the
    // round trip below would fail for one of them.
    EXPECT_FALSE(Seen.contains(Key.toLower())) << Key.toStdString();
    Seen.insert(Key.toLower());
    EXPECT_EQ(GetPropertyNameIndex(Key), I);
    EXPECT_EQ(GetPropertyNameIndex(Key.toUpper()), I);
    if (GetPropertyDisplayName(I).isEmpty()) ++Empty;
  }
  // Adding or removing a key means changing this number as well.
  EXPECT_EQ(Seen.size(), 494);
  EXPECT_EQ(Empty, 1);  // only copyright_message
}
