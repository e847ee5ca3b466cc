/*
 * Checks file access by wide names, path helpers, memory streams and saving a string list, the
 * file parts against a real file system. The file tests share a fixture that makes a temporary
 * folder before a test and removes it afterwards. A derived fixture fills that folder with links,
 * a folder, a pipe and a read-only file for the identity and replacement tables. The memory stream
 * tests touch no disk, and the string list test makes and removes a folder of its own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraUtils.h"

using namespace zembra;

namespace {

class WideFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char LTemplate[] = "/tmp/zembra-files-XXXXXX";
    ASSERT_NE(mkdtemp(LTemplate), nullptr);
    FDir = LTemplate;
    FWideDir = UTF8ToWide(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  WideString Name(const WideString& ALeaf) const { return FWideDir + u"/" + ALeaf; }

  std::string FDir;
  WideString FWideDir;
};

TEST_F(WideFileTest, CreateWriteReadNonAsciiName) {
  const WideString LName = Name(u"D\u00E4tei \u20AC \u03B1.pdf");
  EXPECT_FALSE(WideFileExists(LName));
  EXPECT_FALSE(WideFileCanOpen(LName, fmOpenRead));
  // Probing with fmCreate leaves the new file behind, as the next check shows, while the
  // fmOpenRead probe above made nothing.
  EXPECT_TRUE(WideFileCanOpen(LName, fmCreate));
  EXPECT_TRUE(WideFileExists(LName));
  // Looks the file up by its UTF-8 bytes without the wide functions: U+00E4 is C3 A4, U+20AC is E2
  // 82 AC and U+03B1 is CE B1.
  EXPECT_TRUE(std::filesystem::exists(FDir + "/D\xC3\xA4tei \xE2\x82\xAC \xCE\xB1.pdf"));
  {
    auto LStream = OpenWideFileStream(LName, fmCreate);
    LStream->WriteString("hello world");
    EXPECT_EQ(LStream->GetSize(), 11);
    // Cutting 11 bytes to 5 also pulls the position back from 11 to 5, so it does not stay beyond
    // the end.
    LStream->SetSize(5);
    EXPECT_EQ(LStream->GetSize(), 5);
    EXPECT_EQ(LStream->GetPosition(), 5);
  }
  {
    TZembraWideFileStream LStream(LName, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(LStream.ReadString(100), "hello");
    EXPECT_EQ(LStream.Seek(1, TSeekOrigin::soBeginning), 1);
    char LBuf[2];
    EXPECT_EQ(LStream.Read(LBuf, 2), 2);
    EXPECT_EQ(std::string(LBuf, 2), "el");
    // One before the end of 5 bytes is 4, so the next read of 2 bytes gets 1 and reports that
    // instead of failing.
    EXPECT_EQ(LStream.Seek(-1, TSeekOrigin::soEnd), 4);
    EXPECT_EQ(LStream.Read(LBuf, 2), 1);
    // Writing to a read-only handle moves nothing.
    EXPECT_EQ(LStream.Write("x", 1), 0);
  }
  EXPECT_TRUE(WideDeleteFile(LName));
  EXPECT_FALSE(WideFileExists(LName));
  EXPECT_FALSE(WideDeleteFile(LName));
}

TEST_F(WideFileTest, OpenFailuresRaise) {
  const WideString LMissing = Name(u"missing.bin");
  EXPECT_THROW(TZembraWideFileStream(LMissing, fmOpenRead), EFCreateError);
  EXPECT_THROW(OpenWideFileStream(LMissing, fmOpenReadWrite), EFileStreamError);
  const WideString LName = Name(u"x.bin");
  // The file has to exist here, so that the throws below come from the mode and not from a missing
  // name.
  ASSERT_TRUE(WideFileCanOpen(LName, fmCreate));
  // Access bits 3 and sharing values above 4 are invalid.
  EXPECT_THROW(TZembraWideFileStream(LName, 0x0003), EFCreateError);
  // The sharing value sits in the second hex digit: 0x50 gives 5, one above the limit, with access
  // bits 0.
  EXPECT_THROW(TZembraWideFileStream(LName, 0x0050), EFCreateError);
  EXPECT_FALSE(WideFileCanOpen(LName, 0x0003));
  EXPECT_TRUE(WideFileCanOpen(LName, fmOpenReadWrite | fmShareDenyWrite));
  // A folder is not a file.
  EXPECT_THROW(TZembraWideFileStream(FWideDir, fmOpenRead), EFCreateError);
  EXPECT_TRUE(WideDirectoryExists(FWideDir));
  EXPECT_FALSE(WideFileExists(FWideDir));
  EXPECT_FALSE(WideDirectoryExists(LName));
  EXPECT_FALSE(WideFileExists(u""));
}

// The scene both file-identity tables work in: a file, a second one with the
// same bytes, links of both kinds, a folder, a pipe and a read-only file.
class FileIdentityTest : public WideFileTest {
 protected:
  void SetUp() override {
    // The base has to run first, because it sets FDir and FWideDir, which the names below are
    // built from.
    WideFileTest::SetUp();
    namespace fs = std::filesystem;
    for (const char* LLeaf : {"a.pdf", "twin.pdf", "locked.pdf"}) {
      auto LStream = OpenWideFileStream(Name(UTF8ToWide(LLeaf)), fmCreate);
      LStream->WriteString("%PDF-1.4\n");
    }
    fs::create_symlink(FDir + "/a.pdf", FDir + "/soft.pdf");
    fs::create_hard_link(FDir + "/a.pdf", FDir + "/hard.pdf");
    // gone.pdf is not created, so this link has a name but no target.
    fs::create_symlink(FDir + "/gone.pdf", FDir + "/dangling.pdf");
    fs::create_directory(FDir + "/dir.pdf");
    fs::create_symlink(FDir + "/dir.pdf", FDir + "/dirlink.pdf");
    ASSERT_EQ(::mkfifo((FDir + "/pipe.pdf").c_str(), 0644), 0);
    // Write permission goes only after the content is written through the stream above.
    ASSERT_EQ(::chmod((FDir + "/locked.pdf").c_str(), 0444), 0);
    fs::create_symlink(FDir + "/locked.pdf", FDir + "/lockedlink.pdf");
  }
  // The name of a file of the folder relative to the working folder.
  WideString Relative(const std::string& ALeaf) const {
    // The path is taken from the working folder and may climb with "..". The file need not exist,
    // which the new.pdf row depends on.
    return UTF8ToWide(std::filesystem::relative(FDir + "/" + ALeaf).string());
  }
};

TEST_F(FileIdentityTest, SameFileFollowsLinksAndResolvesNames) {
  const struct {
    const char* What;
    WideString A, B;
    bool Same;
  } LCases[] = {
      {"same name", Name(u"a.pdf"), Name(u"a.pdf"), true},
      {"relative and absolute", Relative("a.pdf"), Name(u"a.pdf"), true},
      {"dot and dot-dot", Name(u"dir.pdf/../a.pdf"), Name(u"./a.pdf"), true},
      {"symbolic link", Name(u"soft.pdf"), Name(u"a.pdf"), true},
      {"hard link", Name(u"hard.pdf"), Name(u"a.pdf"), true},
      {"same bytes, other file", Name(u"twin.pdf"), Name(u"a.pdf"), false},
      {"missing, same name", Name(u"new.pdf"), Relative("new.pdf"), true},
      {"missing, resolved name", Name(u"dir.pdf/../new.pdf"), Name(u"new.pdf"), true},
      {"missing and existing", Name(u"new.pdf"), Name(u"a.pdf"), false},
      {"dangling link and its target", Name(u"dangling.pdf"), Name(u"gone.pdf"), false},
      {"folder by two names", Name(u"dir.pdf/."), Name(u"dirlink.pdf"), true},
      {"folder and file", Name(u"dir.pdf"), Name(u"a.pdf"), false},
      {"read-only file", Name(u"lockedlink.pdf"), Name(u"locked.pdf"), true},
      {"empty names", u"", u"", false},
      {"empty and missing", u"", Name(u"new.pdf"), false},
  };
  for (const auto& C : LCases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(SameFile(C.A, C.B), C.Same);
    // The answer must not depend on the order of the two names.
    EXPECT_EQ(SameFile(C.B, C.A), C.Same);
  }
}

// A name with nothing behind it is replaceable, even when its folder is missing. Links are judged
// by their target, so a link to a folder or to a read-only file is refused like the target itself.
TEST_F(FileIdentityTest, CanReplaceOnlyWritableRegularFiles) {
  const struct {
    const char* What;
    WideString Path;
    bool Replaceable;
  } LCases[] = {
      {"nothing there", Name(u"new.pdf"), true},
      {"no such folder", Name(u"nofolder/new.pdf"), true},
      {"regular file", Name(u"a.pdf"), true},
      {"relative name", Relative("a.pdf"), true},
      {"symbolic link", Name(u"soft.pdf"), true},
      {"hard link", Name(u"hard.pdf"), true},
      {"dangling link", Name(u"dangling.pdf"), true},
      {"folder", Name(u"dir.pdf"), false},
      {"link to a folder", Name(u"dirlink.pdf"), false},
      {"pipe", Name(u"pipe.pdf"), false},
      {"device", u"/dev/null", false},
      {"read-only file", Name(u"locked.pdf"), false},
      {"link to a read-only file", Name(u"lockedlink.pdf"), false},
  };
  for (const auto& C : LCases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(CanReplace(C.Path), C.Replaceable);
  }
  // A file without a name is written in place.
  const int LHandle = ::open(FDir.c_str(), O_TMPFILE | O_RDWR, 0600);
  // Not every file system supports O_TMPFILE; where the open fails, this check is skipped.
  if (LHandle >= 0) {
    EXPECT_TRUE(CanReplace(u"/proc/self/fd/" + UTF8ToWide(std::to_string(LHandle))));
    ::close(LHandle);
  }
  // A file in a folder this process may not write stays; the superuser may
  // write every folder.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(FDir.c_str(), 0555), 0);
    EXPECT_FALSE(CanReplace(Name(u"a.pdf")));
    // The folder's permission counts only for a file that exists; a free name is still reported as
    // replaceable.
    EXPECT_TRUE(CanReplace(Name(u"new.pdf")));
    // Write permission has to come back, or TearDown could not remove the folder's entries.
    ASSERT_EQ(::chmod(FDir.c_str(), 0755), 0);
  }
}

TEST(WideFileNameTest, Parts) {
  struct TCase {
    WideString Path, Name, Folder, Ext;
  };
  // In each row Folder plus Name gives Path again, because the folder keeps its closing slash. The
  // extension starts at the last dot of the name, so the dot in "/a.b/c" does not count.
  for (const TCase& C : std::vector<TCase>{
           {u"/a/b/c.txt", u"c.txt", u"/a/b/", u".txt"},
           {u"/a.b/c", u"c", u"/a.b/", u""},
           {u"c", u"c", u"", u""},
           {u"", u"", u"", u""},
           {u"/a/", u"", u"/a/", u""},
           {u"x.tar.gz", u"x.tar.gz", u"", u".gz"},
       }) {
    EXPECT_EQ(WideExtractFileName(C.Path), C.Name);
    EXPECT_EQ(WideExtractFilePath(C.Path), C.Folder);
    EXPECT_EQ(WideExtractFileExt(C.Path), C.Ext);
  }
  EXPECT_EQ(WideChangeFileExt(u"/a/b.c.d", u".pdf"), u"/a/b.c.pdf");
  EXPECT_EQ(WideChangeFileExt(u"/a.b/c", u".pdf"), u"/a.b/c.pdf");
  EXPECT_EQ(WideExpandFileName(u"/a/./b/../c"), u"/a/c");
  // A closing slash survives the expansion.
  EXPECT_EQ(WideExpandFileName(u"/a/b/"), u"/a/b/");
  const WideString LRelative = WideExpandFileName(u"rel/x.pdf");
  EXPECT_EQ(LRelative, UTF8ToWide(std::filesystem::current_path().string()) + u"/rel/x.pdf");
  // An empty name stays empty and does not become the working folder.
  EXPECT_EQ(WideExpandFileName(u""), u"");
}

TEST(MemoryStreamTest, InsertIntoMemoryStream) {
  struct TCase {
    int64_t Insert, OldPosition;
    const char* Expected;
    int64_t NewPosition;
  };
  // The position moves with the content when it is at or after the insertion point: old 4 and
  // insert 2 give 6, old 2 gives 4, old 1 stays. An insertion point past the end is cut to the
  // end, so 99 acts as 6.
  for (const TCase& C : std::vector<TCase>{
           {2, 4, "abXYcdef", 6},
           {2, 1, "abXYcdef", 1},
           {2, 2, "abXYcdef", 4},
           {0, 6, "XYabcdef", 8},
           {6, 3, "abcdefXY", 3},
           {99, 0, "abcdefXY", 0},
       }) {
    TMemoryStream LStream("abcdef");
    LStream.SetPosition(C.OldPosition);
    InsertIntoMemoryStream(LStream, "XY", C.Insert);
    EXPECT_EQ(LStream.DataString(), C.Expected) << C.Insert << "/" << C.OldPosition;
    EXPECT_EQ(LStream.GetPosition(), C.NewPosition) << C.Insert << "/" << C.OldPosition;
  }
  // Content larger than one move block.
  std::string LBig(200000, 'a');
  // The running alphabet makes a block that lands in the wrong place visible, which equal letters
  // would hide.
  for (size_t I = 0; I < LBig.size(); ++I) LBig[I] = static_cast<char>('a' + I % 26);
  TMemoryStream LStream(LBig);
  InsertIntoMemoryStream(LStream, "123", 1000);
  EXPECT_EQ(LStream.DataString(), LBig.substr(0, 1000) + "123" + LBig.substr(1000));
}

TEST(MemoryStreamTest, ReadWriteSeek) {
  TMemoryStream LStream;
  LStream.WriteString("abc");
  EXPECT_EQ(LStream.Seek(5, TSeekOrigin::soBeginning), 5);
  LStream.WriteString("z");
  // Writing at 5 after 3 bytes fills the gap with two zeros. The length 6 is given because the
  // literal would otherwise end at the first zero.
  EXPECT_EQ(LStream.DataString(), std::string("abc\0\0z", 6));
  // From position 6 this would lead to -4, which is refused with -1.
  EXPECT_EQ(LStream.Seek(-10, TSeekOrigin::soCurrent), -1);
  LStream.SetPosition(1);
  EXPECT_EQ(LStream.ReadString(2), "bc");
  char LByte;
  LStream.SetPosition(6);
  EXPECT_EQ(LStream.Read(&LByte, 1), 0);
  // At the end Read reports 0 bytes, while ReadBuffer demands the full count and throws.
  EXPECT_THROW(LStream.ReadBuffer(&LByte, 1), EReadError);
  LStream.SetSize(2);
  EXPECT_EQ(LStream.GetPosition(), 2);
  TMemoryStream LCopy;
  // A count of 0 copies the whole source from its start: LStream stands at its end, 2, and both
  // bytes still arrive.
  EXPECT_EQ(LCopy.CopyFrom(LStream, 0), 2);
  EXPECT_EQ(LCopy.DataString(), "ab");
}

TEST(StringListFileTest, SaveToFile) {
  char LTemplate[] = "/tmp/zembra-list-XXXXXX";
  ASSERT_NE(mkdtemp(LTemplate), nullptr);
  const WideString LName = UTF8ToWide(std::string(LTemplate) + "/list.txt");
  TZembraStringList LList;
  LList.Add("one");
  LList.Add("two");
  LList.SaveToFile(LName);
  TZembraWideFileStream LStream(LName, fmOpenRead);
  // Each line ends in CR LF, the last one included.
  EXPECT_EQ(LStream.ReadString(100), "one\r\ntwo\r\n");
  EXPECT_THROW(LList.SaveToFile(UTF8ToWide(std::string(LTemplate) + "/no/such/folder.txt")), EFCreateError);
  std::filesystem::remove_all(LTemplate);
}

}  // namespace
