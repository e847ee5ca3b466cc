/*
 * Checks the path, folder, scan and file helpers against the real file system, mostly through
 * tables of inputs and expected results. Two fixtures build small trees in a fresh temporary
 * folder before each of their tests: one holds several names for the same or different files, the
 * other nested folders with links and a loop. Fixture roots end with a slash, so leaf names are
 * appended directly. Folder tests point environment variables at temporary folders and then call
 * the getters, which have to read the environment again when it changes. Within a test the order
 * of steps often matters, since later checks build on files that earlier ones renamed, grew or
 * removed.
 */
#include "app/core/FolderScan.h"
#include "app/core/Folders.h"
#include "app/core/PathUtils.h"
#include "app/core/SafeFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

namespace trevalo {
namespace {

using test::MakeLink;
using test::TScopedEnv;
using test::TScopedLocale;
using test::WriteFile;

// ---------------------------------------------------------------- names ---

TEST(PathUtils, BaseFileName) {
  // The base name ends at the first dot after the last slash, not at the last dot: "/docs/a.b.pdf"
  // gives "a". The dot in "/a.b/c" belongs to a folder and is ignored, and ".profile" has nothing
  // before its dot, so the result is empty.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"archive.tar.gz", "archive"}, {"/a.b/c", "c"},        {"/docs/a.b.pdf", "a"},
      {"noext", "noext"},            {"/x/.profile", ""},    {"/x/y/", ""},
      {"", ""},                      {" \t", ""},            {"/x/name.", "name"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetBaseFileName(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(PathUtils, Delimiters) {
  // Both functions must agree on these inputs. An empty name stays empty; adding a slash to it
  // would turn "no folder" into the root folder.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"/", "/"}, {"", ""}, {"rel", "rel/"}};
  for (const auto& c : cases) {
    EXPECT_EQ(AddTrailingDelimiter(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
    EXPECT_EQ(GetShortFolderName(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
  }
}

TEST(PathUtils, PathKind) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteFile(dir.path() + "/file.txt", "x");
  // Kind 1 is an existing folder, with or without the final slash. Kind 0 is a name that can be a
  // file, and it does not prove that one exists: "/nope" gives 0 just as "/file.txt" does. Kind -1
  // covers blank names and names such as "/nope/" that ask for a folder which is not there.
  const struct {
    QString In;
    int Kind;
  } cases[] = {
      {dir.path(), 1},         {dir.path() + "/", 1},        {dir.path() + "/file.txt", 0},
      {dir.path() + "/nope", 0}, {dir.path() + "/nope/", -1}, {"", -1},
      {" \r\n", -1},           {"/x/ ", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPathKind(c.In), c.Kind) << c.In.toStdString();
}

TEST(PathUtils, BlankAndIndexOfText) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("  \t"));
  EXPECT_TRUE(IsBlank("\r\n \t"));
  EXPECT_FALSE(IsBlank("a"));
  EXPECT_FALSE(IsBlank(" a "));
  EXPECT_FALSE(IsBlank(QString(QChar(0xA0)))); // no-break space is not blank

  // "JPG" finds "jpg", so case is ignored. Yet "png" gives 2 although "PNG" at 0 also matches
  // without case, so a caller must not expect the first such match.
  const QStringList texts{"PNG", "jpg", "png"};
  EXPECT_EQ(IndexOfText("png", texts), 2);
  EXPECT_EQ(IndexOfText("JPG", texts), 1);
  EXPECT_EQ(IndexOfText("gif", texts), -1);
  EXPECT_EQ(IndexOfText("png", {}), -1);
}

TEST(PathUtils, Masks) {
  // A mask has to cover the whole name, so "*.pdf" rejects "a.pdfx", and letter case does not
  // count. "*.*" also takes names without a dot, an empty mask takes any name, and "~" and "$"
  // stand for themselves.
  const struct {
    const char* Name;
    const char* Mask;
    bool Match;
  } cases[] = {
      {"a.pdf", "*.*", true},     {"noext", "*.*", true},      {".hidden", "*.*", true},
      {"a.pdf", "*.pdf", true},   {"A.PDF", "*.pdf", true},    {"a.pdfx", "*.pdf", false},
      {"a.tar.gz", "*.gz", true}, {"ab.doc", "a?.doc", true},  {"abc.doc", "a?.doc", false},
      {"x", "*", true},           {"x", "", true},             {"abc", "a*b*c", true},
      {"abxc", "a*b*d", false},   {"~$tmp.docx", "~$*", true}, {"tmp.docx", "~$*", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesMask(QString::fromUtf8(c.Name), QString::fromUtf8(c.Mask)), c.Match)
        << c.Name << " ~ " << c.Mask;
}

// ----------------------------------------------------------- size texts ---

TEST(PathUtils, SizeTexts) {
  // The texts use the decimal separator of the current locale, so it is pinned before the exact
  // comparisons.
  TScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
  // A unit is left only when the size exceeds 1024 of it: 1024 stays "1024 bytes", while 1025
  // becomes 1.00098 KB, rounded to two decimals and shown as "1 KB" without trailing zeros. GB is
  // the largest unit, so 3 * 1024 GB reads "3072 GB". Negative sizes stay in bytes.
  const struct {
    int64_t Size;
    const char* FileSizeText;
  } cases[] = {
      {0, "Unknown"},
      {1, "1 bytes"},
      {-5, "-5 bytes"},
      {1024, "1024 bytes"},
      {1025, "1 KB"},
      {1500, "1.46 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024 KB"}, // 1023.999 rounds up
      {1048576, "1024 KB"},
      {1048577, "1 MB"},
      {3000000, "2.86 MB"},
      {1073741824, "1024 MB"},
      {1073741825, "1 GB"},
      {5368709120LL, "5 GB"}, // beyond 32 bits
      {3LL * 1024 * 1024 * 1024 * 1024, "3072 GB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileSizeText(c.Size), QString::fromLatin1(c.FileSizeText)) << c.Size;
    // Zero is the one size in the table where the two functions differ: a file size of 0 reads
    // "Unknown", a plain size "0 bytes".
    if (c.Size != 0) {
      EXPECT_EQ(GetSizeText(c.Size), QString::fromLatin1(c.FileSizeText)) << c.Size;
    }
  }
  EXPECT_EQ(GetSizeText(0), "0 bytes");
}

TEST(PathUtils, SizeTextsFollowTheLocale) {
  // The comma shows that the locale is used for the fraction, while 1024 must stay free of the dot
  // German would put between the thousands.
  TScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(GetFileSizeText(1536), "1,5 KB");
  EXPECT_EQ(GetFileSizeText(3000000), "2,86 MB");
  EXPECT_EQ(GetFileSizeText(1024), "1024 bytes"); // no group separator
  EXPECT_EQ(GetFileSizeText(1048576), "1024 KB");
}

// -------------------------------------------------------- file identity ---

// A file, a second one with the same bytes, links of both kinds, a folder, a
// pipe and a read-only file.
class FileIdentityTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FRoot = FDir.path() + "/";
    for (const char* leaf : {"a.pdf", "twin.pdf", "locked.pdf"})
      WriteFile(FRoot + leaf, "%PDF-1.4\n");
    // The first argument is the target and the second the new link. The hard link made next shares
    // the inode of a.pdf, so a.pdf has to exist by then; twin.pdf has equal bytes but its own
    // inode.
    MakeLink(FRoot + "a.pdf", FRoot + "soft.pdf");
    ASSERT_EQ(::link(QFile::encodeName(FRoot + "a.pdf").constData(), QFile::encodeName(FRoot + "hard.pdf").constData()),
              0);
    // gone.pdf is never created, which leaves this link without a target.
    MakeLink(FRoot + "gone.pdf", FRoot + "dangling.pdf");
    ASSERT_TRUE(QDir().mkpath(FRoot + "dir.pdf"));
    MakeLink(FRoot + "dir.pdf", FRoot + "dirlink.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(FRoot + "pipe.pdf").constData(), 0644), 0);
    // The mode is taken away after the file was written, because an ordinary user could not open
    // it for writing afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(FRoot + "locked.pdf").constData(), 0444), 0);
    MakeLink(FRoot + "locked.pdf", FRoot + "lockedlink.pdf");
  }
  // Gives a second spelling of a fixture path, relative to the current directory. It holds only
  // while the process stays in that directory.
  QString Relative(const QString& ALeaf) const { return QDir::current().relativeFilePath(FRoot + ALeaf); }

  QTemporaryDir FDir;
  QString FRoot;
};

TEST_F(FileIdentityTest, SameFileFollowsLinksAndResolvesNames) {
  // Existing files are compared by identity, so links and hard links match and equal bytes do not.
  // When both are missing, the names are compared after resolving "." and "..":
  // "dir.pdf/../new.pdf" equals "new.pdf". A dangling link is not followed for that comparison, so
  // it differs from its target's name. Empty names match nothing, not even each other.
  const struct {
    const char* What;
    QString A, B;
    bool Same;
  } cases[] = {
      {"same name", FRoot + "a.pdf", FRoot + "a.pdf", true},
      {"relative and absolute", Relative("a.pdf"), FRoot + "a.pdf", true},
      {"dot and dot-dot", FRoot + "dir.pdf/../a.pdf", FRoot + "./a.pdf", true},
      {"symbolic link", FRoot + "soft.pdf", FRoot + "a.pdf", true},
      {"hard link", FRoot + "hard.pdf", FRoot + "a.pdf", true},
      {"same bytes, other file", FRoot + "twin.pdf", FRoot + "a.pdf", false},
      {"missing, same name", FRoot + "new.pdf", Relative("new.pdf"), true},
      {"missing, resolved name", FRoot + "dir.pdf/../new.pdf", FRoot + "new.pdf", true},
      {"missing and existing", FRoot + "new.pdf", FRoot + "a.pdf", false},
      {"dangling link and its target", FRoot + "dangling.pdf", FRoot + "gone.pdf", false},
      {"folder by two names", FRoot + "dir.pdf/.", FRoot + "dirlink.pdf", true},
      {"folder and file", FRoot + "dir.pdf", FRoot + "a.pdf", false},
      {"read-only file", FRoot + "lockedlink.pdf", FRoot + "locked.pdf", true},
      {"empty names", "", "", false},
      {"empty and missing", "", FRoot + "new.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(SameFile(c.A, c.B), c.Same);
    // The answer must not depend on the order of the arguments, which matters most for rows where
    // one file is missing.
    EXPECT_EQ(SameFile(c.B, c.A), c.Same);
  }
}

TEST_F(FileIdentityTest, CanReplaceOnlyWritableRegularFiles) {
  // A link is judged by what it points to, and a name with nothing behind it counts as replaceable
  // even when its folder is missing. The read-only rows also run for the superuser, whom the
  // kernel would let write, so the file's mode has to decide there.
  const struct {
    const char* What;
    QString Path;
    bool Replaceable;
  } cases[] = {
      {"nothing there", FRoot + "new.pdf", true},
      {"no such folder", FRoot + "nofolder/new.pdf", true},
      {"regular file", FRoot + "a.pdf", true},
      {"relative name", Relative("a.pdf"), true},
      {"symbolic link", FRoot + "soft.pdf", true},
      {"hard link", FRoot + "hard.pdf", true},
      {"dangling link", FRoot + "dangling.pdf", true},
      {"folder", FRoot + "dir.pdf", false},
      {"link to a folder", FRoot + "dirlink.pdf", false},
      {"pipe", FRoot + "pipe.pdf", false},
      {"device", "/dev/null", false},
      {"read-only file", FRoot + "locked.pdf", false},
      {"link to a read-only file", FRoot + "lockedlink.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(CanReplace(c.Path), c.Replaceable);
  }
  // A file without a name is written in place.
  const int handle = ::open(QFile::encodeName(FDir.path()).constData(), O_TMPFILE | O_RDWR, 0600);
  // Not every file system supports O_TMPFILE, so a failed open skips this check instead of failing
  // the test.
  if (handle >= 0) {
    EXPECT_TRUE(CanReplace(QStringLiteral("/proc/self/fd/%1").arg(handle)));
    ::close(handle);
  }
  // A file in a folder this process may not write stays; the superuser may
  // write every folder.
  if (::geteuid() != 0) {
    // Without write permission on the folder, a.pdf cannot be swapped for another file. new.pdf
    // still gives true although creating it would fail: the function tells whether something
    // stands in the way, not whether a write will succeed.
    ASSERT_EQ(::chmod(QFile::encodeName(FDir.path()).constData(), 0555), 0);
    EXPECT_FALSE(CanReplace(FRoot + "a.pdf"));
    EXPECT_TRUE(CanReplace(FRoot + "new.pdf"));
    // Write permission has to come back or the temporary folder could not delete its contents. The
    // checks in between use EXPECT, so a failure there does not skip this step.
    ASSERT_EQ(::chmod(QFile::encodeName(FDir.path()).constData(), 0755), 0);
  }
}

// A stamp tells a file that was written since (longer, or another file put in
// its place) from one left alone; only a regular file has one.
TEST_F(FileIdentityTest, FileStampsTellWrittenFiles) {
  // The text "%PDF-1.4\n" is 9 bytes long. The same size in twin.pdf shows that a stamp has to
  // hold more than the size.
  const TFileStamp before = FileStampOf(FRoot + "a.pdf");
  EXPECT_TRUE(before.Exists);
  EXPECT_EQ(before.Size, 9);
  EXPECT_EQ(FileStampOf(FRoot + "a.pdf"), before);
  EXPECT_EQ(FileStampOf(FRoot + "soft.pdf"), before);
  EXPECT_NE(FileStampOf(FRoot + "twin.pdf"), before);
  for (const char* leaf : {"new.pdf", "dangling.pdf", "dir.pdf", "pipe.pdf", ""}) {
    SCOPED_TRACE(leaf);
    // For the empty leaf a null string is passed, since FRoot + "" would name the fixture folder
    // instead of an empty name.
    EXPECT_FALSE(FileStampOf(*leaf ? FRoot + leaf : QString()).Exists);
  }
  // The rename puts the inode of twin.pdf under the name a.pdf. The old inode lives on as
  // hard.pdf, which is why the growth check below uses that name.
  ASSERT_EQ(::rename(QFile::encodeName(FRoot + "twin.pdf").constData(), QFile::encodeName(FRoot + "a.pdf").constData()),
            0);
  EXPECT_NE(FileStampOf(FRoot + "a.pdf"), before);
  QFile file(FRoot + "hard.pdf");
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("x");
  // Closing flushes the buffered byte. Without it the stamp could still see 9 bytes instead of 10.
  file.close();
  const TFileStamp grown = FileStampOf(FRoot + "hard.pdf");
  EXPECT_EQ(grown.Inode, before.Inode);
  EXPECT_EQ(grown.Size, 10);
  EXPECT_NE(grown, before);
}

// -------------------------------------------------------------- folders ---

TEST(Folders, ProgramFolderAndName) {
  const QString folder = GetApplicationFolder();
  ASSERT_TRUE(folder.endsWith('/'));
  // This is the name of the test binary, so renaming the build target means changing it here too.
  EXPECT_EQ(GetApplicationFileName(), "test_app_core");
  // Both sides are resolved to canonical paths, because /proc/self/exe is itself a link and the
  // program folder may be reached through one.
  EXPECT_EQ(QFileInfo(folder + GetApplicationFileName()).canonicalFilePath(),
            QFileInfo("/proc/self/exe").canonicalFilePath());
  EXPECT_EQ(GetApplicationDataRoot(), folder);
}

TEST(Folders, ToolsFolderFollowsTheEnvironment) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    TScopedEnv tools("TREVALO_TOOLS_DIR", QFile::encodeName(dir.path() + "/tools"));
    // The value is given without a final slash and comes back with one, and the call also has to
    // create the folder, which does not exist before.
    EXPECT_EQ(GetToolsFolder(), dir.path() + "/tools/");
    EXPECT_TRUE(QFileInfo(dir.path() + "/tools").isDir());
  }
  {
    TScopedEnv tools("TREVALO_TOOLS_DIR", QByteArray());
    EXPECT_EQ(GetToolsFolder(), GetApplicationFolder() + "AppData/KestrandFiles/bin/");
  }
}

TEST(Folders, UserFoldersUnderTheDataHome) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(dir.path()));
  // The fresh temporary folder has no such subfolder yet, so the getters have to create what they
  // return.
  const QString user = dir.path() + "/Trevalo/";
  EXPECT_EQ(GetAppDataFolder(), dir.path() + "/");
  EXPECT_EQ(GetShellAppDataFolder(), dir.path() + "/");
  EXPECT_EQ(GetUserDataFolder(), user);

  const struct {
    QString (*Get)();
    const char* Sub;
  } cases[] = {
      {GetConfigFolder, "AppData/"},     {GetTempFilesFolder, "TempFiles/"},
      {GetPDFFilesFolder, "PDFFiles/"},  {GetLogFilesFolder, "LogFiles/"},
      {GetScanFilesFolder, "ScanFiles/"}, {GetDocFilesFolder, "DocFiles/"},
  };
  // The user's folders hold working copies of documents: private to the user.
  auto mode = [](const QString& AFolder) {
    struct stat st {};
    // The mask 07777 keeps the set-id and sticky bits in the comparison. A folder that cannot be
    // read gives -1, which equals no mode.
    return ::stat(QFile::encodeName(AFolder).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  EXPECT_EQ(mode(user), 0700);
  for (const auto& c : cases) {
    EXPECT_EQ(c.Get(), user + c.Sub);
    EXPECT_TRUE(QFileInfo(user + c.Sub).isDir()) << c.Sub;
    EXPECT_EQ(mode(user + c.Sub), 0700) << c.Sub;
  }
  // A folder removed during a run comes back at the next call.
  ASSERT_TRUE(QDir(user).removeRecursively());
  // The getters must not remember that a folder was made earlier: the whole user folder is gone
  // here, and one call has to rebuild both levels.
  EXPECT_EQ(GetTempFilesFolder(), user + "TempFiles/");
  EXPECT_TRUE(QFileInfo(user + "TempFiles").isDir());

  TSystemFolders system;
  // This class returns the path without the final slash that GetAppDataFolder adds.
  EXPECT_EQ(system.AppData(), dir.path());

  // A data home that does not exist yet is made private too.
  TScopedEnv missingHome("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/home/share"));
  EXPECT_EQ(GetTempFilesFolder(), dir.path() + "/home/share/Trevalo/TempFiles/");
  // Each level is checked because the missing parents are made on the way, and they must not end
  // up with wider default modes than the last folder.
  for (const char* made : {"/home", "/home/share", "/home/share/Trevalo", "/home/share/Trevalo/TempFiles"})
    EXPECT_EQ(mode(dir.path() + made), 0700) << made;
}

TEST(Folders, DocumentsFromTheUserDirs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TScopedEnv home("HOME", QFile::encodeName(dir.path()));
  TScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + "/config"));
  // With no user-dirs.dirs present the answer falls back to "Documents" below HOME. Once the file
  // is written, the next call has to pick it up and expand $HOME from the environment.
  EXPECT_EQ(GetDocumentsFolder(), dir.path() + "/Documents/");
  WriteFile(dir.path() + "/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
  EXPECT_EQ(GetDocumentsFolder(), dir.path() + "/Papiere/");
  EXPECT_EQ(TSystemFolders().Personal(), dir.path() + "/Papiere");
}

// ------------------------------------------------------------ the scan ---

// A tree with hidden files, a file link, links to folders inside and outside
// the tree and a link back up (a loop):
//   root/  a.txt .hidden b.pdf link.txt->a.txt loop->root outside->other
//   root/sub/  c.txt E.PDF up->..
//   root/sub/deeper/  d.txt .x.pdf
//   other/  never.txt
class FolderScanTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Root = FDir.path() + "/root/";
    // No folder is made separately, so WriteFile is relied on to create the parents, and writing
    // has to come before the links placed in them.
    for (const char* f : {"a.txt", ".hidden", "b.pdf", "sub/c.txt", "sub/E.PDF", "sub/deeper/d.txt",
                          "sub/deeper/.x.pdf"})
      WriteFile(Root + f, "data");
    WriteFile(FDir.path() + "/other/never.txt", "data");
    // A relative target is resolved from the folder of the link, so this one means root/a.txt, and
    // ".." in root/sub leads back to root.
    MakeLink("a.txt", Root + "link.txt");
    MakeLink(Root, Root + "loop");
    MakeLink(FDir.path() + "/other", Root + "outside");
    MakeLink("..", Root + "sub/up");
  }

  // The results grouped by folder, relative to Root, in the order the groups
  // appear; a folder showing up in two separate runs fails the test.
  std::vector<std::pair<QString, std::set<QString>>> Groups(const QStringList& AResult) {
    // The groups keep their order while the names inside are sets, because a directory does not
    // return its entries in a fixed order.
    std::vector<std::pair<QString, std::set<QString>>> groups;
    for (const QString& path : AResult) {
      EXPECT_TRUE(path.startsWith(Root)) << path.toStdString();
      const QString rel = path.mid(Root.size());
      // For "sub/deeper/d.txt" this gives the folder "sub/deeper/" and the name "d.txt". Without a
      // slash the index is -1, so the folder becomes empty and the name is the whole text.
      const qsizetype slash = rel.lastIndexOf('/');
      const QString folder = rel.left(slash + 1), name = rel.mid(slash + 1);
      if (groups.empty() || groups.back().first != folder) {
        for (const auto& g : groups)
          EXPECT_NE(g.first, folder) << "folder listed twice: " << folder.toStdString();
        groups.push_back({folder, {}});
      }
      // A set would silently swallow a path reported twice, so the result of the insertion is
      // checked.
      EXPECT_TRUE(groups.back().second.insert(name).second) << "duplicate " << path.toStdString();
    }
    return groups;
  }

  QTemporaryDir FDir;
  QString Root;
};

TEST_F(FolderScanTest, OrderMasksAndIgnoreList) {
  using TGroups = std::vector<std::pair<QString, std::set<QString>>>;
  // A folder's own files come before those of its subfolders. link.txt is listed as a file, while
  // the links to folders are neither listed nor entered, which also keeps the loop from running
  // forever. The ignore masks "*.txt" and ".*" remove both files of sub/deeper, so that group
  // vanishes altogether.
  const struct {
    const char* Mask;
    bool Sub;
    QStringList Ignore;
    TGroups Expected;
  } cases[] = {
      {"*.*", true, {},
       {{"", {"a.txt", ".hidden", "b.pdf", "link.txt"}},
        {"sub/", {"c.txt", "E.PDF"}},
        {"sub/deeper/", {"d.txt", ".x.pdf"}}}},
      {"", true, {},
       {{"", {"a.txt", ".hidden", "b.pdf", "link.txt"}},
        {"sub/", {"c.txt", "E.PDF"}},
        {"sub/deeper/", {"d.txt", ".x.pdf"}}}},
      {"*.pdf", true, {}, {{"", {"b.pdf"}}, {"sub/", {"E.PDF"}}, {"sub/deeper/", {".x.pdf"}}}},
      {"*.*", false, {}, {{"", {"a.txt", ".hidden", "b.pdf", "link.txt"}}}},
      {"*.*", true, {"*.txt", ".*"}, {{"", {"b.pdf"}}, {"sub/", {"E.PDF"}}}},
      {"*.doc", true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Mask) + (c.Sub ? " with subfolders" : " flat"));
    // The scan has to replace the list. A leftover entry would fail the check for Root in Groups.
    QStringList result{"stale entry"};
    const bool found = DoScanFolder(Root, c.Mask, c.Sub, result, c.Ignore);
    // The return value tells whether something was found, not whether the folder could be read:
    // "*.doc" gives false.
    EXPECT_EQ(found, !c.Expected.empty());
    EXPECT_EQ(Groups(result), c.Expected);
  }
}

TEST_F(FolderScanTest, FolderWithoutDelimiterAndBlankFolder) {
  QStringList result;
  // The slash is cut off here, yet the returned path must still have one between folder and file.
  EXPECT_TRUE(DoScanFolder(Root.chopped(1), "*.pdf", false, result));
  EXPECT_EQ(result, QStringList{Root + "b.pdf"});
  EXPECT_FALSE(DoScanFolder(" ", "*.*", true, result));
  EXPECT_FALSE(DoScanFolder(FDir.path() + "/missing", "*.*", true, result));
  // b.pdf from the first scan must be gone, so a failed scan does not leave old results behind.
  EXPECT_TRUE(result.isEmpty());
}

TEST_F(FolderScanTest, SeveralMasksFollowEachOther) {
  TmFileScan scan;
  scan.FilePath = Root + "sub/deeper";
  QStringList result;
  scan.FindFile({"x/*.pdf", "*.txt"}, result, {});
  EXPECT_EQ(result, (QStringList{Root + "sub/deeper/.x.pdf", Root + "sub/deeper/d.txt"}));
}

TEST_F(FolderScanTest, StopFlag) {
  TmFileScan scan;
  scan.FilePath = Root;
  QStringList result{"stale"};
  // The stop request is made before the search and has to survive its start. The list is emptied
  // all the same, and searching works again only after Start.
  scan.Stop();
  scan.FindFile({"*.*"}, result, {});
  EXPECT_TRUE(result.isEmpty());
  scan.Start();
  scan.FindFile({"*.*"}, result, {});
  // Four files in root, two in sub and two in sub/deeper.
  EXPECT_EQ(result.size(), 8);
}

TEST_F(FolderScanTest, FolderListsDoNotFollowLinks) {
  TFoldersList folders;
  // Load gives direct subfolders, relative and with a final slash, while GetAllFolders goes down
  // the tree and returns full paths, a parent before its child.
  folders.Load(Root);
  EXPECT_EQ(folders, QStringList{"sub/"});

  QStringList all{"stale"};
  TFoldersList::GetAllFolders(all, Root);
  EXPECT_EQ(all, (QStringList{Root + "sub/", Root + "sub/deeper/"}));

  TFilesList files;
  files.Load(Root, "*.*");
  // Unlike the scan, this list includes the links to folders as if they were files.
  EXPECT_EQ(std::set<QString>(files.begin(), files.end()),
            (std::set<QString>{"a.txt", ".hidden", "b.pdf", "link.txt", "loop", "outside"}));
}

TEST_F(FolderScanTest, ClearingUnlinksLinksAndGoesOneLevelDown) {
  EXPECT_FALSE(DoClearFolder(""));
  EXPECT_FALSE(DoClearFolder(" \t"));
  EXPECT_TRUE(DoClearFolder(Root));

  QStringList left;
  DoScanFolder(FDir.path(), "*.*", true, left);
  // Files and links directly in root and in sub are gone, but sub/deeper keeps its files.
  // never.txt survives because the link to its folder is removed rather than followed.
  EXPECT_EQ(std::set<QString>(left.begin(), left.end()),
            (std::set<QString>{Root + "sub/deeper/d.txt", Root + "sub/deeper/.x.pdf",
                               FDir.path() + "/other/never.txt"}));
  EXPECT_TRUE(QFileInfo(Root + "sub/deeper").isDir());
  // isSymLink looks at the link itself; an existence check would follow it and also report a link
  // whose target is missing as absent.
  EXPECT_FALSE(QFileInfo(Root + "loop").isSymLink());
  EXPECT_FALSE(QFileInfo(Root + "sub/up").isSymLink());
}

TEST(FileOperations, ClearingTheProgramFolderDeletesNothing) {
  const QString probe = GetApplicationFolder() + "clear-probe.tmp";
  WriteFile(probe, "keep");
  TFilesList files;
  files.ClearFiles(GetApplicationFolder(), "clear-probe*");
  files.ClearFiles(GetApplicationFolder().chopped(1), "clear-probe*");
  // The third spelling goes up and back down into the same folder, so comparing plain text would
  // not recognise it; the names have to be resolved first.
  files.ClearFiles(GetApplicationFolder() + "../" + QDir(GetApplicationFolder()).dirName(),
                   "clear-probe*");
  EXPECT_TRUE(QFileInfo::exists(probe));
  QFile::remove(probe);
}

// Durable copies and working copies (not synced) alike.
TEST(FileOperations, CopyFile) {
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "working copy");
    // Each pass gets its own folder, so copies made by the durable pass cannot hide a failure in
    // the other.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + "/";
    WriteFile(d + "src.bin", "source bytes");
    WriteFile(d + "old.bin", "an older and longer content");
    QDir().mkpath(d + "folder");

    // An existing folder or a name ending in a slash keeps the source's file name; otherwise the
    // last part is the new name. Missing parents are created. old.bin holds 27 bytes and the
    // source 12, so a copy that did not shorten the file would leave 15 old bytes at its end.
    const struct {
      QString Source, Destination, Result;
      bool Ok;
    } cases[] = {
        {d + "src.bin", d + "folder", d + "folder/src.bin", true},
        {d + "src.bin", d + "new/deep/", d + "new/deep/src.bin", true},
        {d + "src.bin", d + "new2/copy.bin", d + "new2/copy.bin", true},
        {d + "src.bin", d + "old.bin", d + "old.bin", true},
        {d + "src.bin", d + "src.bin", "", false},
        {d + "src.bin", d, "", false}, // onto itself through its folder
        {d + "missing.bin", d + "x.bin", "", false},
        {d + "folder", d + "y.bin", "", false},
        {"", d + "z.bin", "", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Source.toStdString() + " -> " + c.Destination.toStdString());
      EXPECT_EQ(DoCopyFile(c.Source, c.Destination, durable), c.Ok);
      if (c.Ok) {
        QFile copy(c.Result);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), "source bytes");
        // Nothing is left beside the copy but the copy.
        EXPECT_EQ(QDir(QFileInfo(c.Result).path()).entryList(QDir::Files | QDir::Hidden).filter("part").size(), 0);
      }
    }
    // The refused copies onto itself must not have emptied the source, and a missing source must
    // not leave an empty x.bin behind.
    QFile src(d + "src.bin");
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    EXPECT_EQ(src.readAll(), "source bytes");
    EXPECT_FALSE(QFileInfo::exists(d + "x.bin"));
  }
}

// A working copy that replaces a file keeps that file's mode; a new one gets
// the source's mode under the user's umask, as a durable copy does.
TEST(FileOperations, WorkingCopyModes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString d = dir.path() + "/";
  WriteFile(d + "src.bin", "source bytes");
  WriteFile(d + "old.bin", "old");
  // The modes are set explicitly so that they do not depend on how WriteFile creates files.
  ASSERT_EQ(::chmod(QFile::encodeName(d + "src.bin").constData(), 0640), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(d + "old.bin").constData(), 0600), 0);
  struct stat st {};
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "working copy");
    const QString fresh = d + (durable ? "durable.bin" : "working.bin");
    ASSERT_TRUE(DoCopyFile(d + "src.bin", fresh, durable));
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    // With a user mode of 0644 the new file gets 0640; with 0600 it gets 0600.
    EXPECT_EQ(st.st_mode & 07777, 0640 & UserFileMode());
    ASSERT_TRUE(DoCopyFile(d + "src.bin", d + "old.bin", durable));
    ASSERT_EQ(::stat(QFile::encodeName(d + "old.bin").constData(), &st), 0);
    // The replaced file stays at 0600 although the source has 0640, so new contents do not become
    // readable for the group.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

} // namespace
} // namespace trevalo
