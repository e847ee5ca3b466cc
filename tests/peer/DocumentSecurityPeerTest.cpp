// Document security against qpdf and pdftotext: files the document encrypts
// (each strength, a table of permissions) read back with the revision, P and
// text asked for; removing the encryption gives a plain file with the same
// text; files qpdf encrypts open with either password and refuse a wrong one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "tests/pdf/document/PDFDocumentFixtures.h"
#include "tests/peer/PeerSupport.h"

using namespace zembra;
using namespace zembra::peer;
namespace fs = std::filesystem;

namespace {

// Sends one known line of text through encryption and decryption in both directions and looks for
// it again in what pdftotext extracts. One test encrypts with TPDFDocument and lets qpdf judge,
// the next encrypts with qpdf and lets TPDFDocument read; the last two cover clear metadata and a
// document built in memory. The fixture writes the source file and wraps the tools, whose output
// passes through two fixed files in Dir, so each result must be taken before the next call
// replaces it.
const char* kText = "Hello secure world";

// A single page showing kText in 12 point Helvetica. The resources name the font as object 5, so
// the one extra object passed to MinimalPDF has to receive that number.
std::string TextFile() {
  return MinimalPDF(std::string("BT /F1 12 Tf 20 100 Td (") + kText + ") Tj ET", "<< /Font << /F1 5 0 R >> >>",
                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

class DocumentSecurityPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("docsec-peer-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    Source = (Dir / "source.pdf").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a test opens it.
    std::ofstream(Source, std::ios::binary) << TextFile();
  }
  void TearDown() override {
    // With an error code remove_all reports trouble there instead of throwing out of TearDown.
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  // Extracts the text of File by way of text.txt. If the tool fails, the returned marker does not
  // contain kText, so a caller's search fails as well and stale text from an earlier call is not
  // read.
  std::string Text(const std::string& File, const std::string& Password) {
    const std::string Out = Path("text.txt");
    std::vector<std::string> Args = {"pdftotext"};
    if (!Password.empty()) Args.insert(Args.end(), {"-upw", Password});
    Args.insert(Args.end(), {File, Out});
    if (RunTool(Args) != 0) return "<pdftotext failed>";
    return ReadFile(Out);
  }
  // Runs a tool and returns the output captured in tool.txt, with the exit code in Rc. Callers
  // share one Rc, so it speaks for the latest call.
  std::string Tool(const std::vector<std::string>& Args, int& Rc) {
    const std::string Out = Path("tool.txt");
    Rc = RunTool(Args, Out);
    return ReadFile(Out);
  }
  fs::path Dir;
  std::string Source;
};

// One encryption request and what qpdf must print for it. R and P are kept as text because they
// are searched for in qpdf's output.
struct TCase {
  const char* Name;
  TPDFEncryptionStrength Strength;
  TPDFPermissions Perm;
  TPDFExtraPermissions Extra;
  const char* R;
  const char* P;
};

const TPDFPermissions kAll{ppCanPrint, ppCanCopy, ppCanChange, ppCanAddNotes};
const TPDFExtraPermissions kAllExtra{ppCanFillFields, ppCanCopyAccess, ppCanAssemble, ppCanPrintFull};

}  // namespace

TEST_F(DocumentSecurityPeer, EncryptedFilesReadBackInQpdfAndPdftotext) {
  // P is a signed 32-bit mask. With nothing granted it is -64 at revision 2 and -3904 from
  // revision 3 on, where the four extra rights have bits of their own. Copy adds 16 and copy for
  // access adds 512, so "rc4-128 copy" gives -3904 + 528 = -3376. Print, fill and full print add 4
  // + 256 + 2048, giving -1596. Everything granted gives -4 at either level.
  const std::vector<TCase> Cases = {
      {"rc4-40 all", esStd, kAll, kAllExtra, "R = 2", "P = -4"},
      {"rc4-40 none", esStd, {}, {}, "R = 2", "P = -64"},
      {"rc4-128 copy", es128Bit, {ppCanCopy}, {ppCanCopyAccess}, "R = 3", "P = -3376"},
      {"aes-128 print+fill", esAES128Bit, {ppCanPrint}, {ppCanFillFields, ppCanPrintFull}, "R = 4", "P = -1596"},
      {"aes-128 none", esAES128Bit, {}, {}, "R = 4", "P = -3904"},
      {"aes-256 all", esAES256Bit, kAll, kAllExtra, "R = 6", "P = -4"},
      {"aes-256 notes", esAES256Bit, {ppCanAddNotes}, {ppCanAssemble}, "R = 6", "P = -2848"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Enc = Path("enc.pdf"), Plain = Path("plain.pdf");
    {
      TPDFDocument D;
      ASSERT_EQ(D.LoadFromFile(AnsiToWide(Source), u""), lrOkay);
      // Encrypt takes the owner password first, while qpdf's --encrypt takes the user password
      // first. Swapping them would turn the owner and user checks around.
      ASSERT_TRUE(D.Encrypt("owner-pw", "user-pw", C.Strength, C.Perm, C.Extra));
      ASSERT_TRUE(D.SaveToFile(AnsiToWide(Enc)));
    }
    int Rc = 0;
    const std::string Show = Tool({"qpdf", "--show-encryption", "--password=owner-pw", Enc}, Rc);
    EXPECT_EQ(Rc, 0) << Show;
    // The line end is part of the search, so that "P = -4" does not match a longer number such as
    // -40.
    EXPECT_NE(Show.find(std::string(C.R) + "\n"), std::string::npos) << Show;
    EXPECT_NE(Show.find(std::string(C.P) + "\n"), std::string::npos) << Show;
    EXPECT_NE(Show.find("Supplied password is owner password"), std::string::npos) << Show;
    const std::string Check = Tool({"qpdf", "--check", "--password=user-pw", Enc}, Rc);
    EXPECT_EQ(Rc, 0) << Check;
    EXPECT_NE(Check.find("No syntax or stream encoding errors"), std::string::npos) << Check;
    EXPECT_NE(Text(Enc, "user-pw").find(kText), std::string::npos);
    // The output is of no interest here: a wrong password must give a non-zero exit code.
    Tool({"qpdf", "--check", "--password=wrong", Enc}, Rc);
    EXPECT_NE(Rc, 0);

    {
      TPDFDocument D;
      // Decrypt is expected to work after opening with the user password, even in the cases that
      // grant no permissions.
      ASSERT_EQ(D.LoadFromFile(AnsiToWide(Enc), u"user-pw"), lrOkay);
      ASSERT_TRUE(D.Decrypt());
      ASSERT_TRUE(D.SaveToFile(AnsiToWide(Plain)));
    }
    EXPECT_NE(Tool({"qpdf", "--show-encryption", Plain}, Rc).find("File is not encrypted"), std::string::npos);
    EXPECT_EQ(Tool({"qpdf", "--check", Plain}, Rc).find("ERROR"), std::string::npos);
    // Rc now belongs to the --check call just above, not to --show-encryption.
    EXPECT_EQ(Rc, 0);
    EXPECT_NE(Text(Plain, "").find(kText), std::string::npos);
  }
}

TEST_F(DocumentSecurityPeer, QpdfEncryptedFilesOpenWithEitherPassword) {
  // One qpdf setting and the algorithm and key length the document must report. Pre has a default,
  // so most rows can leave it out.
  struct TQ {
    const char* Name;
    std::vector<std::string> Args;  // between the passwords and "--"
    int32_t Algorithm;
    int32_t Bits;
    std::vector<std::string> Pre = {};  // options before --encrypt
  };
  // Both RC4 strengths report algorithm 1, AES-128 reports 2 and AES-256 reports 3, with revisions
  // 5 and 6 giving the same pair. The object stream rows matter because strings inside such a
  // stream are encrypted with the stream as a whole and must not be decrypted a second time.
  const std::vector<TQ> Cases = {
      {"rc4-40", {"40"}, 1, 40},
      {"rc4-128", {"128", "--use-aes=n"}, 1, 128},
      {"aes-128", {"128", "--use-aes=y"}, 2, 128},
      {"aes-256 r5", {"256", "--force-R5"}, 3, 256},
      {"aes-256 r6", {"256"}, 3, 256},
      {"aes-128 object streams", {"128", "--use-aes=y"}, 2, 128, {"--object-streams=generate"}},
      {"aes-256 r6 object streams", {"256"}, 3, 256, {"--object-streams=generate"}},
  };
  for (const TQ& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Enc = Path("qenc.pdf"), Plain = Path("qplain.pdf");
    std::vector<std::string> Args = {"qpdf", "--allow-weak-crypto"};
    // Pre holds general options and goes before --encrypt, since what follows up to "--" is read
    // as encryption settings.
    Args.insert(Args.end(), C.Pre.begin(), C.Pre.end());
    Args.insert(Args.end(), {"--encrypt", "user-pw", "owner-pw"});
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    Args.insert(Args.end(), {"--", Source, Enc});
    ASSERT_EQ(RunTool(Args), 0);
    for (const char16_t* Pw : {u"user-pw", u"owner-pw"}) {
      TPDFDocument D;
      ASSERT_EQ(D.LoadFromFile(AnsiToWide(Enc), Pw), lrOkay);
      EXPECT_EQ(D.Encrypted(), peEncrypted);
      EXPECT_EQ(D.EncryptionAlgorithm(), C.Algorithm);
      EXPECT_EQ(D.EncryptionStrength(), C.Bits);
      // The first letter tells the two passwords apart: 'o' for owner-pw, 'u' for user-pw.
      EXPECT_EQ(D.IsOwnerPassword(), Pw[0] == u'o');
    }
    TPDFDocument W;
    EXPECT_EQ(W.LoadFromFile(AnsiToWide(Enc), u"wrong"), lrWrongPassword);

    // This removal starts from the owner password; the test above starts from the user password.
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromFile(AnsiToWide(Enc), u"owner-pw"), lrOkay);
    ASSERT_TRUE(D.Decrypt());
    ASSERT_TRUE(D.SaveToFile(AnsiToWide(Plain)));
    int Rc = 0;
    EXPECT_NE(Tool({"qpdf", "--show-encryption", Plain}, Rc).find("File is not encrypted"), std::string::npos);
    const std::string Check = Tool({"qpdf", "--check", Plain}, Rc);
    EXPECT_EQ(Rc, 0) << Check;
    EXPECT_NE(Text(Plain, "").find(kText), std::string::npos);
  }
}

TEST_F(DocumentSecurityPeer, ClearTextMetadataStaysReadable) {
  const std::string Xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">plain metadata text</x:xmpmeta>";
  // Starts from a ready set of page objects and replaces the catalog and the page, so that they
  // refer to the font as object 8 and the metadata as object 9, both added below.
  auto Objs = docfix::SimplePages({std::string("BT /F1 12 Tf 20 100 Td (") + kText + ") Tj ET"});
  Objs[0].Body = "<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R >>";
  Objs[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                 "/Resources << /Font << /F1 8 0 R >> >> >>";
  Objs.push_back({8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  // Length counts the XMP text alone; the line break before endstream is not part of the data.
  Objs.push_back({9, "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(Xmp.size()) + " >>\nstream\n" +
                         Xmp + "\nendstream"});
  const std::string Src = Path("meta.pdf"), Enc = Path("meta-enc.pdf"), Resaved = Path("meta-re.pdf"),
                    Plain = Path("meta-plain.pdf");
  std::ofstream(Src, std::ios::binary) << docfix::BuildPDF(Objs, "/Root 1 0 R");
  ASSERT_EQ(RunTool({"qpdf", "--encrypt", "user-pw", "owner-pw", "256", "--cleartext-metadata", "--", Src, Enc}), 0);
  // Makes sure qpdf really left the metadata readable, or the searches below would say nothing
  // about this library's saving.
  ASSERT_NE(ReadFile(Enc).find("plain metadata text"), std::string::npos);
  int Rc = 0;
  {
    // Saved still encrypted: the metadata stays in the clear, the rest reads.
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromFile(AnsiToWide(Enc), u"user-pw"), lrOkay);
    ASSERT_TRUE(D.SaveToFile(AnsiToWide(Resaved)));
  }
  // A search of the raw bytes, so the text must be neither encrypted nor compressed.
  EXPECT_NE(ReadFile(Resaved).find("plain metadata text"), std::string::npos);
  const std::string Check = Tool({"qpdf", "--check", "--password=user-pw", Resaved}, Rc);
  EXPECT_EQ(Rc, 0) << Check;
  EXPECT_NE(Text(Resaved, "user-pw").find(kText), std::string::npos);
  {
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromFile(AnsiToWide(Enc), u"user-pw"), lrOkay);
    // The metadata was not encrypted in the first place, so Decrypt has to leave that stream as it
    // is. Running the cipher over it would garble the text searched for below.
    ASSERT_TRUE(D.Decrypt());
    ASSERT_TRUE(D.SaveToFile(AnsiToWide(Plain)));
  }
  EXPECT_NE(ReadFile(Plain).find("plain metadata text"), std::string::npos);
  EXPECT_NE(Tool({"qpdf", "--show-encryption", Plain}, Rc).find("File is not encrypted"), std::string::npos);
  EXPECT_NE(Text(Plain, "").find(kText), std::string::npos);
}

// Encrypts a document that was not loaded from a file, once at each strength.
TEST_F(DocumentSecurityPeer, BlankDocumentEncryptedPassesQpdfCheck) {
  for (TPDFEncryptionStrength S : {esStd, es128Bit, esAES128Bit, esAES256Bit}) {
    SCOPED_TRACE(static_cast<int>(S));
    const std::string Out = Path("blank.pdf");
    TPDFDocument D;
    ASSERT_TRUE(D.CreateBlank());
    ASSERT_TRUE(D.Encrypt("owner-pw", "user-pw", S, kAll, {}));
    ASSERT_TRUE(D.SaveToFile(AnsiToWide(Out)));
    int Rc = 0;
    const std::string Check = Tool({"qpdf", "--check", "--password=user-pw", Out}, Rc);
    EXPECT_EQ(Rc, 0) << Check;
    // The passwords differ, so qpdf must recognise this one as the user password.
    EXPECT_NE(Check.find("Supplied password is user password"), std::string::npos) << Check;
  }
}
