#include <gtest/gtest.h>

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
  EXPECT_TRUE(WideFileCanOpen(LName, fmCreate));
  EXPECT_TRUE(WideFileExists(LName));
  EXPECT_TRUE(std::filesystem::exists(FDir + "/D\xC3\xA4tei \xE2\x82\xAC \xCE\xB1.pdf"));
  {
    auto LStream = OpenWideFileStream(LName, fmCreate);
    LStream->WriteString("hello world");
    EXPECT_EQ(LStream->GetSize(), 11);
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
  ASSERT_TRUE(WideFileCanOpen(LName, fmCreate));
  // Access bits 3 and sharing values above 4 are invalid.
  EXPECT_THROW(TZembraWideFileStream(LName, 0x0003), EFCreateError);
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

TEST(WideFileNameTest, Parts) {
  struct TCase {
    WideString Path, Name, Folder, Ext;
  };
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
  EXPECT_EQ(WideExpandFileName(u"/a/b/"), u"/a/b/");
  const WideString LRelative = WideExpandFileName(u"rel/x.pdf");
  EXPECT_EQ(LRelative, UTF8ToWide(std::filesystem::current_path().string()) + u"/rel/x.pdf");
  EXPECT_EQ(WideExpandFileName(u""), u"");
}

TEST(MemoryStreamTest, InsertIntoMemoryStream) {
  struct TCase {
    int64_t Insert, OldPosition;
    const char* Expected;
    int64_t NewPosition;
  };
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
  EXPECT_EQ(LStream.DataString(), std::string("abc\0\0z", 6));
  EXPECT_EQ(LStream.Seek(-10, TSeekOrigin::soCurrent), -1);
  LStream.SetPosition(1);
  EXPECT_EQ(LStream.ReadString(2), "bc");
  char LByte;
  LStream.SetPosition(6);
  EXPECT_EQ(LStream.Read(&LByte, 1), 0);
  EXPECT_THROW(LStream.ReadBuffer(&LByte, 1), EReadError);
  LStream.SetSize(2);
  EXPECT_EQ(LStream.GetPosition(), 2);
  TMemoryStream LCopy;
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
  EXPECT_EQ(LStream.ReadString(100), "one\r\ntwo\r\n");
  EXPECT_THROW(LList.SaveToFile(UTF8ToWide(std::string(LTemplate) + "/no/such/folder.txt")), EFCreateError);
  std::filesystem::remove_all(LTemplate);
}

}  // namespace
