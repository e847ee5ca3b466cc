/*
 * Checks the texts that describe a file: its attributes, its version information and its size.
 * Each kind comes in two forms, a text with a heading and a list of values with "=" after the
 * label, and the tests compare both line by line. The inputs are written into a temporary folder,
 * with synthetic PE files carrying the version blocks. Dates and sizes depend on the default
 * locale, so it is fixed to US English before texts are compared.
 */
#include "app/core/FileSummary.h"

#include "PEImageBuilder.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace trevalo {
namespace {

using test::TScopedLocale;
using test::WriteFile;

// Formats the date and time fields of AWhen as they stand, without converting to local time. A UTC
// value therefore gives the UTC text the tests expect. The default locale is read at the call, so
// the fixture's locale has to be in force.
QString LocaleDateTime(const QDateTime& AWhen) {
  const QLocale locale;
  return locale.toString(AWhen.date(), QLocale::ShortFormat) + ' ' +
         locale.toString(AWhen.time(), QLocale::ShortFormat);
}

// Sets the access time of a file to a fixed UTC time.
void SetAccessTime(const QString& APath, const QDateTime& AWhen) {
  // The first entry is the access time, the second the modification time; UTIME_OMIT leaves the
  // latter as it is.
  const struct timespec times[2] = {{AWhen.toSecsSinceEpoch(), 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(APath).constData(), times, 0), 0);
}

// Every line must end in CRLF, the last one too. Splitting "a\r\nb\r\n" gives "a", "b" and an
// empty piece, which is dropped; an empty text gives an empty list.
QStringList Lines(const QString& AText) {
  EXPECT_TRUE(AText.isEmpty() || AText.endsWith("\r\n"));
  QStringList lines = AText.split("\r\n");
  lines.removeLast();
  return lines;
}

// Drops the "Created: " line, whose time the test cannot set.
QStringList WithoutCreated(QStringList ALines) {
  // The prefix also matches the "Created: =" lines of the values form, so one filter serves both.
  ALines.removeIf([](const QString& l) { return l.startsWith("Created: "); });
  return ALines;
}

// The locale member lives as long as the fixture, so the expected and the reported texts are
// formatted alike.
class FileSummaryTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Dir() const { return FDir.path(); }
  QTemporaryDir FDir;
  TScopedLocale FEnglish{QLocale(QLocale::English, QLocale::UnitedStates)};
  const QDateTime FWhen{QDate(2021, 3, 14), QTime(15, 9, 26), QTimeZone::utc()};
};

// The lists are compared whole, so the order of the lines counts as well as their wording.
// "Created" is taken out first and its place checked separately.
TEST_F(FileSummaryTest, AttributeTextOfAPlainFile) {
  // 1500 bytes divided by 1024 are 1.4648, shown as 1.46 KB.
  WriteFile(Dir() + "/report.txt", QByteArray(1500, 'x'));
  SetAccessTime(Dir() + "/report.txt", FWhen);
  const QString accessed = LocaleDateTime(FWhen);

  const QString text = GetFileAttributesText(Dir() + "/report.txt");
  EXPECT_EQ(WithoutCreated(Lines(text)),
            (QStringList{"-- File Attributes --", "", "Directory: " + Dir(), "Drive: ",
                         "File Extension: .txt", "File Name: report.txt", "File Path: " + Dir() + "/",
                         "Attribute - File has no any attributes", "Accessed: " + accessed,
                         "Size: 1.46 KB"}));
  // Created comes right before Accessed.
  EXPECT_TRUE(Lines(text).at(8).startsWith("Created: "));

  // This form has neither the heading nor the empty line after it. An attribute line has no value
  // of its own, so it ends in "= ".
  const QString values = GetFileAttributesValues(Dir() + "/report.txt");
  EXPECT_EQ(WithoutCreated(Lines(values)),
            (QStringList{"Directory: =" + Dir(), "Drive: =", "File Extension: =.txt",
                         "File Name: =report.txt", "File Path: =" + Dir() + "/",
                         "Attribute - File has no any attributes= ", "Accessed: =" + accessed,
                         "Size: =1.46 KB"}));
}

// Read-only and hidden each give a line, neither of them gives the "no any attributes" line, and
// both together give no line at all.
TEST_F(FileSummaryTest, AttributeLines) {
  WriteFile(Dir() + "/plain.pdf", "x");
  WriteFile(Dir() + "/locked.pdf", "x");
  ::chmod(QFile::encodeName(Dir() + "/locked.pdf").constData(), 0444);
  // A leading dot is what makes a file hidden.
  WriteFile(Dir() + "/.hidden.cfg", "x");
  WriteFile(Dir() + "/.locked", "x");
  ::chmod(QFile::encodeName(Dir() + "/.locked").constData(), 0400);
  // Mode 0464 denies writing to the owner but allows it to the group. One write bit is enough for
  // a file not to count as read-only.
  WriteFile(Dir() + "/group.pdf", "x");
  ::chmod(QFile::encodeName(Dir() + "/group.pdf").constData(), 0464);
  const struct {
    const char* Name;
    const char* Line; // nullptr: no attribute line
  } cases[] = {
      {"/plain.pdf", "Attribute - File has no any attributes"},
      {"/locked.pdf", "Attribute - Read only file"},
      {"/group.pdf", "Attribute - File has no any attributes"},
      {"/.hidden.cfg", "Attribute - File is hidden"},
      {"/.locked", nullptr}, // read-only and hidden together
      {"", nullptr},         // the folder itself
      {"/missing.pdf", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QStringList lines = Lines(GetFileAttributesText(Dir() + c.Name));
    // Keeps the lines that contain the marker, so the comparison below also fails if a file gets
    // two attribute lines.
    const QStringList attribute = lines.filter("Attribute - ");
    if (c.Line)
      EXPECT_EQ(attribute, QStringList{c.Line});
    else
      EXPECT_TRUE(attribute.isEmpty());
  }
}

// The path lines come from the name alone, so a missing file has them too, with both times at the
// epoch, a size of zero and no attribute line. Only the part after the last dot is the extension:
// "none.tar.gz" gives ".gz".
TEST_F(FileSummaryTest, MissingFileAndOddNames) {
  // The start of 1601 in UTC is the zero point of Windows file times; it stands for a time that is
  // not known.
  const QString epoch = LocaleDateTime(QDateTime(QDate(1601, 1, 1), QTime(0, 0), QTimeZone::utc()));
  EXPECT_EQ(Lines(GetFileAttributesValues(Dir() + "/none.tar.gz")),
            (QStringList{"Directory: =" + Dir(), "Drive: =", "File Extension: =.gz",
                         "File Name: =none.tar.gz", "File Path: =" + Dir() + "/",
                         "Created: =" + epoch, "Accessed: =" + epoch, "Size: =0 bytes"}));
  // For a file directly under the root the directory stays "/" and gets no second slash. Only the
  // five lines taken from the name are compared.
  const QStringList root = Lines(GetFileAttributesValues("/noext"));
  EXPECT_EQ(root.mid(0, 5), (QStringList{"Directory: =/", "Drive: =", "File Extension: =",
                                          "File Name: =noext", "File Path: =/"}));
}

TEST_F(FileSummaryTest, VersionTexts) {
  // Values are trimmed, and those with nothing but white space are left out, as are keys without a
  // label, such as "Unlisted". The order is that of the report and not of the block: "Author"
  // stands before "FileVersion" here but comes after it in the text.
  const QByteArray block = test::BuildVersionBlock({
      {"040904E4",
       {{"CompanyName", "Kestrand Ltd"},
        {"FileDescription", "  Exporter tool \r\n"},
        {"ProductVersion", "   "},
        {"Comments", "\r"},
        {"InternalName", ""},
        {"Unlisted", "not shown"},
        {"Author", "A. Writer"},
        {"FileVersion", "2.1.0.7"}}},
  });
  WriteFile(Dir() + "/tool.exe", test::BuildPE(block).Bytes);
  // The reported size is that of the version block, not of the whole executable.
  const QString size = GetSizeText(block.size());
  EXPECT_EQ(Lines(GetFileVersionText(Dir() + "/tool.exe")),
            (QStringList{"", "-- File Version Information --", "", "File Version Size: " + size,
                         "Company Name: Kestrand Ltd", "Description: Exporter tool",
                         "File Version: 2.1.0.7", "Author: A. Writer"}));
  EXPECT_EQ(Lines(GetFileVersionValues(Dir() + "/tool.exe")),
            (QStringList{"File Version Size: =" + size, "Company Name: =Kestrand Ltd",
                         "Description: =Exporter tool", "File Version: =2.1.0.7",
                         "Author: =A. Writer"}));
}

// Tells three outcomes apart: a block whose strings are not used gives only its size, a file
// without version information or a missing file gives the "none" message, and a PE file whose data
// lies outside it gives empty texts.
TEST_F(FileSummaryTest, VersionTextsWithoutUsableInformation) {
  // The key 0407 04B0 means German with Unicode, while the block of the test above is US English
  // (0409). The company name under this key does not reach the text.
  const QByteArray german =
      test::BuildVersionBlock({{"040704B0", {{"CompanyName", "Kestrand GmbH"}}}});
  WriteFile(Dir() + "/german.dll", test::BuildPE(german).Bytes);
  WriteFile(Dir() + "/notes.txt", "plain text");
  WriteFile(Dir() + "/broken.exe", test::BuildPE(german, {.DataOutsideFile = true}).Bytes);
  const QString heading = "\r\n-- File Version Information --\r\n\r\n";
  const QString none = "( No File Version Information Found )";
  const struct {
    const char* Name;
    QString Text;
    QString Values;
  } cases[] = {
      {"/german.dll", heading + "File Version Size: " + GetSizeText(german.size()) + "\r\n",
       "File Version Size: =" + GetSizeText(german.size()) + "\r\n"},
      {"/notes.txt", heading + none + "\r\n", none + "= \r\n"},
      {"/missing.exe", heading + none + "\r\n", none + "= \r\n"},
      {"/broken.exe", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileVersionText(Dir() + c.Name), c.Text) << c.Name;
    EXPECT_EQ(GetFileVersionValues(Dir() + c.Name), c.Values) << c.Name;
  }
}

TEST(FileSummary, BlankValuesAndSizes) {
  const struct {
    const char* Text;
    bool Blank;
  } cases[] = {{"", true},      {"\r", true},  {"\n", true},   {" \r\n\t ", true},
               {"a", false},    {"\ra", false}, {"\n\n.", false}};
  // A single visible character anywhere makes a value count: "\n\n." is not blank.
  for (const auto& c : cases)
    EXPECT_EQ(IsBlankValue(c.Text), c.Blank) << c.Text;
  // This test does not use the fixture, so it sets the locale that decides the decimal point by
  // itself.
  TScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(GetSizeText(0), "0 bytes");
  EXPECT_EQ(GetSizeText(1500), "1.46 KB");
}

} // namespace
} // namespace trevalo
