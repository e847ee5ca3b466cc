// Inputs that are legal but unusual (bytes before the header, encryption the
// handler cannot read) or damaged (page trees that claim pages they do not
// hold, or that do not resolve): every file operation either answers success
// with the pages the input holds, or fails with a code and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TZembraTestEngine.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/engine/TZembraErrors.h"

namespace zembra {
namespace {

using docfix::BuildPDF;
using docfix::SimplePages;
using docfix::TObj;
using test::TEngineFileTest;
using test::TTestEngine;

const std::string kJunk = "JUNK-14-BYTES\n";  // 14 bytes before "%PDF-"

// Replaces the first AFrom in the objects (or else in the trailer entries)
// and builds the file, its table pointing at the edited objects.
std::string Edited(std::vector<TObj> AObjs, const std::string& AFrom, const std::string& ATo,
                   std::string ATrailer = "/Root 1 0 R") {
  for (TObj& O : AObjs)
    if (const size_t P = O.Body.find(AFrom); P != std::string::npos) {
      O.Body.replace(P, AFrom.size(), ATo);
      return BuildPDF(AObjs, ATrailer);
    }
  if (const size_t P = ATrailer.find(AFrom); P != std::string::npos) ATrailer.replace(P, AFrom.size(), ATo);
  return BuildPDF(AObjs, ATrailer);
}

class InputTrustTest : public TEngineFileTest {
 protected:
  // Pages of a file as a fresh engine loads it; -1 when it does not load.
  int32_t LoadedPages(const std::string& AName, const WideString& APassword = u"") const {
    TTestEngine E;
    if (E.LoadFromFile(Path(AName), APassword) != 1) return -1;
    return E.PageCount();
  }
  int32_t Permissions() { return FEngine.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1); }
  bool Exists(const std::string& AName) const { return std::filesystem::exists(FDir / AName); }
};

// ---------------------------------------------------------------------------
// Bytes before the header: offsets in the file count from "%PDF-".

TEST_F(InputTrustTest, FilesWithBytesBeforeTheHeaderKeepTheirPages) {
  const ByteString Plain = BuildPDF(SimplePages({"0 0 m 9 9 l S", "1 1 m 8 8 l S"}), "/Root 1 0 R");
  Write("plain.pdf", Plain);
  ASSERT_EQ(FEngine.EncryptFile(Path("plain.pdf"), Path("enc.pdf"), u"o", u"u", 2, Permissions()), 1);
  Write("junk.pdf", kJunk + Plain);
  Write("junk-enc.pdf", kJunk + Read("enc.pdf"));

  EXPECT_EQ(LoadedPages("junk.pdf"), 2);
  EXPECT_EQ(LoadedPages("junk-enc.pdf", u"u"), 2);

  struct TCase {
    const char* Name;
    std::function<int32_t(TTestEngine&)> Run;
    WideString Password;  // of the output
    int32_t Pages;
  };
  const TCase Cases[] = {
      {"encrypt",
       [&](TTestEngine& E) { return E.EncryptFile(Path("junk.pdf"), Path("out.pdf"), u"o", u"u", 1, Permissions()); },
       u"u", 2},
      {"decrypt", [&](TTestEngine& E) { return E.DecryptFile(Path("junk-enc.pdf"), Path("out.pdf"), u"u"); }, u"",
       2},
      {"extract", [&](TTestEngine& E) { return E.ExtractFilePages(Path("junk.pdf"), u"", Path("out.pdf"), u"1-2"); },
       u"", 2},
      {"extract encrypted",
       [&](TTestEngine& E) { return E.ExtractFilePages(Path("junk-enc.pdf"), u"u", Path("out.pdf"), u"2"); }, u"u",
       1},
      {"merge",
       [&](TTestEngine& E) {
         E.AddToFileList(u"L", Path("junk.pdf"));
         E.AddToFileList(u"L", Path("plain.pdf"));
         return E.MergeFileList(u"L", Path("out.pdf")) == 2 ? 1 : 0;
       },
       u"", 4},
  };
  for (const TCase& C : Cases) {
    std::filesystem::remove(FDir / "out.pdf");
    TTestEngine E;
    ASSERT_EQ(C.Run(E), 1) << C.Name << " code " << E.LastErrorCode();
    EXPECT_EQ(LoadedPages("out.pdf", C.Password), C.Pages) << C.Name;
  }
}

TEST_F(InputTrustTest, AnUpdateAppendedToAFileWithBytesBeforeTheHeaderCountsFromTheHeader) {
  std::vector<TObj> Objs = SimplePages({"0 0 m 9 9 l S", "1 1 m 8 8 l S"});
  Objs.push_back({9, "<< /Producer (test) >>"});
  Write("junk.pdf", kJunk + BuildPDF(Objs, "/Root 1 0 R /Info 9 0 R"));
  {
    TTestEngine E;
    const int32_t H = E.DAOpenFile(Path("junk.pdf"), u"");
    ASSERT_NE(H, 0) << E.LastErrorCode();
    EXPECT_EQ(E.DAGetPageCount(H), 2);
    E.DASetInformation(H, u"Title", u"Appended");
    ASSERT_EQ(E.DAAppendFile(H), 1);
  }
  // The new section's offsets are read as every reader reads them: from the
  // header. Read without the junk, the file must open the same way.
  Write("cut.pdf", Read("junk.pdf").substr(kJunk.size()));
  for (const char* Name : {"junk.pdf", "cut.pdf"}) {
    TTestEngine E;
    const int32_t H = E.DAOpenFile(Path(Name), u"");
    ASSERT_NE(H, 0) << Name;
    EXPECT_EQ(E.DAGetInformation(H, u"Title"), u"Appended") << Name;
    EXPECT_EQ(E.DAGetPageCount(H), 2) << Name;
    EXPECT_EQ(LoadedPages(Name), 2) << Name;
  }
}

// ---------------------------------------------------------------------------
// /Count: pages are counted by the kids present, never by what a node claims.

TEST_F(InputTrustTest, PageCountsGoByTheKidsPresent) {
  // One edit to a two-page file: the root claims two billion pages.
  Write("root.pdf", Edited(SimplePages({"0 0 m 9 9 l S", "1 1 m 8 8 l S"}), "/Count 2", "/Count 2000000000"));
  // An inner node claims them (the root's count is right).
  std::vector<TObj> Nested = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [ 7 0 R ] /Count 2 >>"},
      {7, "<< /Type /Pages /Parent 2 0 R /Kids [ 3 0 R 5 0 R ] /Count 2000000000 >>"},
      {3, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"},
      {4, "<< /Length 3 >>\nstream\nq Q\nendstream"},
      {5, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>"},
      {6, "<< /Length 3 >>\nstream\nq Q\nendstream"},
  };
  Write("inner.pdf", BuildPDF(Nested, "/Root 1 0 R"));

  for (const char* In : {"root.pdf", "inner.pdf"}) {
    SCOPED_TRACE(In);
    EXPECT_EQ(LoadedPages(In), 2);
    TTestEngine E;
    const int32_t H = E.DAOpenFileReadOnly(Path(In), u"");
    ASSERT_NE(H, 0);
    EXPECT_EQ(E.DAGetPageCount(H), 2);
    E.DACloseFile(H);

    std::filesystem::remove(FDir / "ext.pdf");
    ASSERT_EQ(E.ExtractFilePages(Path(In), u"", Path("ext.pdf"), u"1-2"), 1) << E.LastErrorCode();
    EXPECT_EQ(LoadedPages("ext.pdf"), 2);
    // A page the file does not hold is not in range.
    std::filesystem::remove(FDir / "ext.pdf");
    EXPECT_EQ(E.ExtractFilePages(Path(In), u"", Path("ext.pdf"), u"3"), 0);
    EXPECT_EQ(E.LastErrorCode(), zePageRange);
    EXPECT_FALSE(Exists("ext.pdf"));

    std::filesystem::remove(FDir / "merged.pdf");
    E.ClearFileList(u"L");
    E.AddToFileList(u"L", Path(In));
    E.AddToFileList(u"L", Path(In));
    ASSERT_EQ(E.MergeFileList(u"L", Path("merged.pdf")), 2) << E.LastErrorCode();
    EXPECT_EQ(LoadedPages("merged.pdf"), 4);
  }
}

// ---------------------------------------------------------------------------
// Page trees that do not resolve are not copied.

TEST_F(InputTrustTest, CopiesOfFilesWhosePageTreeDoesNotResolveAreRefused) {
  const std::vector<TObj> Good = SimplePages({"0 0 m 9 9 l S"});
  const std::string GoodFile = BuildPDF(Good, "/Root 1 0 R");
  // An update appended to the good file replaces the catalog; its section
  // names no older one that can be read, so the objects before it are lost.
  auto Update = [&](const std::string& APrev) {
    const std::string Obj = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Lang (en) >>\nendobj\n";
    const size_t At = GoodFile.size() + 1;
    const size_t XRef = At + Obj.size();
    char Entry[32];
    std::snprintf(Entry, sizeof Entry, "%010zu 00000 n \n", At);
    const std::string Prev = APrev == "self" ? std::to_string(XRef) : APrev;
    return GoodFile + "\n" + Obj + "xref\n0 1\n0000000000 65535 f \n1 1\n" + Entry +
           "trailer\n<< /Size 5 /Root 1 0 R /Prev " + Prev + " >>\nstartxref\n" + std::to_string(XRef) +
           "\n%%EOF\n";
  };
  struct TCase {
    const char* Name;
    std::string File;
  };
  const TCase Cases[] = {
      {"pages missing", Edited(Good, "/Pages 2 0 R", "/Pages 12 0 R")},
      {"kids missing", Edited(Good, "/Kids [ 3 0 R ]", "/Kids [ 13 0 R ]")},
      {"kids not dictionaries", Edited(Good, "/Kids [ 3 0 R ]", "/Kids [ 4 0 R (3) ]")},
      {"root not a catalog", Edited(Good, "/Root 1 0 R", "/Root 4 0 R")},
      {"update whose section names itself", Update("self")},
      {"update naming the older section indirectly", Update("5 0 R")},
  };
  // The good file itself is copied (the cases fail for their damage only).
  {
    Write("in.pdf", GoodFile);
    TTestEngine E;
    ASSERT_EQ(E.EncryptFile(Path("in.pdf"), Path("out.pdf"), u"o", u"u", 1, Permissions()), 1);
    EXPECT_EQ(LoadedPages("out.pdf", u"u"), 1);
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Write("in.pdf", C.File);
    Write("out.pdf", "the earlier output");
    struct TOp {
      const char* Name;
      std::function<int32_t(TTestEngine&)> Run;
    };
    const TOp Ops[] = {
        {"encrypt",
         [&](TTestEngine& E) { return E.EncryptFile(Path("in.pdf"), Path("out.pdf"), u"o", u"u", 1, Permissions()); }},
        {"extract", [&](TTestEngine& E) { return E.ExtractFilePages(Path("in.pdf"), u"", Path("out.pdf"), u"1"); }},
        {"merge",
         [&](TTestEngine& E) {
           E.AddToFileList(u"L", Path("in.pdf"));
           E.AddToFileList(u"L", Path("in.pdf"));
           return E.MergeFileList(u"L", Path("out.pdf"));
         }},
    };
    for (const TOp& Op : Ops) {
      TTestEngine E;
      EXPECT_EQ(Op.Run(E), 0) << Op.Name;
      EXPECT_EQ(E.LastErrorCode(), zeInputNotPDF) << Op.Name;
      EXPECT_EQ(Read("out.pdf"), "the earlier output") << Op.Name;
    }
  }
}

// ---------------------------------------------------------------------------
// Encryption the handler cannot read is named as such, not as a wrong
// password.

TEST_F(InputTrustTest, UnsupportedEncryptionAnswersItsOwnCode) {
  const std::string Id = "<00112233445566778899AABBCCDDEEFF>";
  const std::string Std = "/Filter /Standard /O <" + std::string(64, 'A') + "> /U <" + std::string(64, 'B') +
                          "> /P -4";
  struct TCase {
    const char* Name;
    std::string Encrypt;
  };
  const TCase Cases[] = {
      // Streams and strings in the clear, attachments encrypted.
      {"identity with encrypted attachments",
       "<< " + Std + " /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /AuthEvent /EFOpen /Length 16 >> >> "
                     "/StmF /Identity /StrF /Identity /EFF /StdCF >>"},
      {"unknown crypt filter method",
       "<< " + Std + " /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /Rot13 /Length 16 >> >> "
                     "/StmF /StdCF /StrF /StdCF >>"},
      {"unknown filter name",
       "<< " + Std + " /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> "
                     "/StmF /StdCF /StrF /Other >>"},
      {"unknown security handler", "<< /Filter /SomeoneElses /V 2 /R 3 /Length 128 /O <00> /U <00> /P -4 >>"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<TObj> Objs = SimplePages({"0 0 m 9 9 l S"});
    Objs.push_back({9, C.Encrypt});
    Write("in.pdf", BuildPDF(Objs, "/Root 1 0 R /Encrypt 9 0 R /ID [" + Id + Id + "]"));
    for (const WideString& Password : {WideString(), WideString(u"u")}) {
      TTestEngine E;
      EXPECT_EQ(E.LoadFromFile(Path("in.pdf"), Password), 0);
      EXPECT_EQ(E.LastErrorCode(), zeEncryptionNotSupported);
      EXPECT_EQ(E.DecryptFile(Path("in.pdf"), Path("out.pdf"), Password), 0);
      EXPECT_EQ(E.LastErrorCode(), zeEncryptionNotSupported);
      EXPECT_EQ(E.ExtractFilePages(Path("in.pdf"), Password, Path("out.pdf"), u"1"), 0);
      EXPECT_EQ(E.LastErrorCode(), zeEncryptionNotSupported);
      EXPECT_FALSE(Exists("out.pdf"));
    }
  }
}

}  // namespace
}  // namespace zembra
