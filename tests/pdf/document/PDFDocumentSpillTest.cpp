// TPDFDocument spill file: stream data moved to disk is written by a save
// exactly as it was (plain and encrypted, more than once), comes back when
// its object is asked for, and small data or a document without a spill
// directory keeps its data in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"

using namespace zembra;

namespace {

std::string SourceFile() { return docfix::BuildPDF(docfix::SimplePages({"0 0 m 10 10 l S"}), "/Root 1 0 R"); }

// ASize bytes of every value, with what a careless reader of stream data
// would stop at inside.
ByteString Payload(size_t ASize) {
  ByteString Data;
  Data.reserve(ASize);
  uint32_t X = 12345;
  while (Data.size() < ASize) {
    X = X * 1103515245u + 12345u;
    Data += char(X >> 24);
    if (Data.size() % 5000 == 0) Data += "\r\nendstream\nendobj\n";
  }
  Data.resize(ASize);
  return Data;
}

ByteString StreamData(TPDFDocument& D, int32_t ObjNum) {
  TPDFIndObj* IO = D.FindObj(ObjNum, 0);
  auto* S = IO ? dynamic_cast<TPDFStream*>(IO->Obj()) : nullptr;
  return S ? S->FStream : ByteString("<none>");
}

// A new image-like stream object holding AData; answers its number.
int32_t AddStream(TPDFDocument& D, const ByteString& AData) {
  TPDFStructure* S = D.Structure();
  TPDFStream* Stm = S->NewStreamWithDict(ByteString(), nullptr);
  Stm->SetStream(AData);
  Stm->Dictionary()->Add("Type", S->NewName("XObject"));
  Stm->Dictionary()->Add("Subtype", S->NewName("Image"));
  return D.NewObjRef(Stm)->ObjNum;
}

class PDFDocumentSpillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() / ("zembra-spill-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  WideString DirName() const { return UTF8ToWide(Dir.string()); }
  std::filesystem::path Dir;
};

}  // namespace

TEST_F(PDFDocumentSpillTest, SpilledDataIsSavedUnchangedAndComesBack) {
  struct TCase {
    const char* Name;
    bool Encrypt;
    TPDFEncryptionStrength Strength;
  };
  const TCase Cases[] = {{"plain", false, esStd}, {"rc4-128", true, es128Bit}, {"aes-256", true, esAES256Bit}};
  const ByteString Big = Payload(300 * 1024);
  const ByteString Other = Payload(70 * 1024 + 3);
  for (const TCase& C : Cases) {
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay) << C.Name;
    D.SetSpillDirectory(DirName());
    const int32_t A = AddStream(D, Big);
    const int32_t B = AddStream(D, Other);
    if (C.Encrypt) ASSERT_TRUE(D.Encrypt("o", "u", C.Strength, {}, {})) << C.Name;
    for (int32_t N : {A, B}) {
      TPDFIndObj* IO = D.FindObj(N, 0);
      ASSERT_TRUE(D.SpillObject(*IO)) << C.Name;
      EXPECT_TRUE(IO->Spilled()) << C.Name;
      EXPECT_TRUE(dynamic_cast<TPDFStream*>(IO->FObj)->FStream.empty()) << C.Name;
      EXPECT_FALSE(D.SpillObject(*IO)) << C.Name;  // once only
    }
    // Every save, the second one too, writes the data; it stays on disk.
    const ByteString Saved = D.SaveToString();
    const ByteString Again = D.SaveToString();
    EXPECT_TRUE(D.FindObj(A, 0)->Spilled()) << C.Name;
    EXPECT_TRUE(D.FindObj(B, 0)->Spilled()) << C.Name;
    for (const ByteString* File : {&Saved, &Again}) {
      TPDFDocument R;
      ASSERT_EQ(R.LoadFromString(*File, C.Encrypt ? u"u" : u""), lrOkay) << C.Name;
      EXPECT_EQ(StreamData(R, A), Big) << C.Name;
      EXPECT_EQ(StreamData(R, B), Other) << C.Name;
    }
    // Asking for the object brings the data back into memory.
    EXPECT_EQ(StreamData(D, A), Big) << C.Name;
    EXPECT_FALSE(D.FindObj(A, 0)->Spilled()) << C.Name;
    EXPECT_EQ(D.FindObj(A, 0)->Output().find(Big.substr(0, 1000)) != ByteString::npos, true) << C.Name;
    EXPECT_EQ(StreamData(D, B), Other) << C.Name;
  }
}

TEST_F(PDFDocumentSpillTest, SmallDataAndNoDirectoryStayInMemory) {
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay);
  const int32_t Big = AddStream(D, Payload(100 * 1024));
  EXPECT_FALSE(D.SpillObject(*D.FindObj(Big, 0)));  // no directory yet
  D.SetSpillDirectory(DirName());
  const int32_t Small = AddStream(D, Payload(64 * 1024 - 1));
  EXPECT_FALSE(D.SpillObject(*D.FindObj(Small, 0)));
  EXPECT_FALSE(D.SpillObject(*D.FindObj(1, 0)));  // not a stream
  EXPECT_TRUE(D.SpillObject(*D.FindObj(Big, 0)));
  // The file has no name: nothing is left in the directory.
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
  // A directory that does not exist keeps the data where it is.
  TPDFDocument E;
  ASSERT_EQ(E.LoadFromString(SourceFile(), u""), lrOkay);
  E.SetSpillDirectory(DirName() + u"/missing");
  const int32_t N = AddStream(E, Payload(100 * 1024));
  EXPECT_FALSE(E.SpillObject(*E.FindObj(N, 0)));
  EXPECT_EQ(StreamData(E, N), Payload(100 * 1024));
}

TEST_F(PDFDocumentSpillTest, ReplacedObjectForgetsItsSpilledData) {
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(SourceFile(), u""), lrOkay);
  D.SetSpillDirectory(DirName());
  const int32_t N = AddStream(D, Payload(100 * 1024));
  ASSERT_TRUE(D.SpillObject(*D.FindObj(N, 0)));
  D.SetObjectSource(N, "<< /Length 3 >>\nstream\nabc\nendstream");
  EXPECT_FALSE(D.FindObj(N, 0)->Spilled());
  EXPECT_EQ(StreamData(D, N), "abc");
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(D.SaveToString(), u""), lrOkay);
  EXPECT_EQ(StreamData(R, N), "abc");
}
