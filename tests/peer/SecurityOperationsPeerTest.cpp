// The engine's security operations against qpdf, pdfinfo and pdftotext:
// files qpdf encrypts open with either password and not otherwise, and come
// out of Decrypt plain with the same text; EncryptFile writes the revision
// and P asked for and DecryptFile undoes it; SecurityInfo answers what qpdf
// and pdfinfo say about qpdf's own encrypted fixtures and files qpdf
// encrypts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "tests/pdf/document/PDFDocumentFixtures.h"
#include "tests/peer/PeerSupport.h"
#include "support/TestCorpus.h"

using namespace zembra;
using namespace zembra::peer;
namespace fs = std::filesystem;

namespace {

// The first page's text. BadAESPaddingSurvivesOpenAndSave works out the padding from the length of
// the content stream built around it, so the stream in TextFile and the copy in that test must
// change together.
const char* kText = "Secure operations text";

// Builds a two page document with extractable text. The page bodies are replaced to give both
// pages the font resource /F1, and objects 9 and 10 supply the font and the Info dictionary. The
// first page's content is object 4 and the second's is object 6; later tests ask for those
// numbers.
std::string TextFile() {
  auto Objs = docfix::SimplePages({std::string("BT /F1 12 Tf 20 100 Td (") + kText + ") Tj ET",
                                   "BT /F1 12 Tf 20 100 Td (Page two) Tj ET"});
  Objs[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                 "/Resources << /Font << /F1 9 0 R >> >> >>";
  Objs[4].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R "
                 "/Resources << /Font << /F1 9 0 R >> >> >>";
  Objs.push_back({9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  Objs.push_back({10, "<< /Title (Security test) /Producer (docfix) >>"});
  return docfix::BuildPDF(Objs, "/Root 1 0 R /Info 10 0 R");
}

WideString W(const std::string& S) { return UTF8ToWide(S); }

// Every test starts with a freshly written plain Source in a scratch directory and runs command
// line tools against what the engine makes of it. The helpers return tool output as strings, so
// that a failed check can print it.
class SecurityOperationsPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // qpdf has to answer with 0, while the poppler tools only have to start: a positive exit code
    // for -v is accepted and just a negative one counts as missing.
    if (RunTool({"qpdf", "--version"}) != 0 || RunTool({"pdftotext", "-v"}) < 0 || RunTool({"pdfinfo", "-v"}) < 0)
      GTEST_SKIP() << "qpdf or poppler-utils missing";
    // The name holds only the process id, so tests of one run use the same directory one after
    // another, and TearDown empties it between them.
    Dir = fs::temp_directory_path() / ("secops-peer-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    Source = Path("source.pdf");
    std::ofstream(Source, std::ios::binary) << TextFile();
  }
  void TearDown() override {
    std::error_code Ec;
    // TearDown also runs after a skip in SetUp, when Dir has not been set yet.
    if (!Dir.empty()) fs::remove_all(Dir, Ec);
  }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  std::string Tool(const std::vector<std::string>& Args, int& Rc) {
    // All calls share tool.txt, and each one overwrites it. The text is read before returning, so
    // the results of several calls can be held side by side.
    const std::string Out = Path("tool.txt");
    Rc = RunTool(Args, Out);
    return ReadFile(Out);
  }
  // For checks that look only at the text; the exit code is dropped.
  std::string Tool(const std::vector<std::string>& Args) {
    int Rc = 0;
    return Tool(Args, Rc);
  }
  std::string Text(const std::string& File, const std::string& Password) {
    const std::string Out = Path("text.txt");
    std::vector<std::string> Args = {"pdftotext"};
    // An empty password leaves the option out, so the file is opened as a reader without a
    // password would open it.
    if (!Password.empty()) Args.insert(Args.end(), {"-upw", Password});
    Args.insert(Args.end(), {File, Out});
    // The marker stands in for the text when the tool fails, so a failed run cannot pass as an
    // empty page.
    if (RunTool(Args) != 0) return "<pdftotext failed>";
    return ReadFile(Out);
  }
  // Opens a file in the engine as its selected document: 1, or 0 with the
  // engine's code.
  int32_t Open(TZembra& E, const std::string& File, const std::string& Password) {
    return E.LoadFromFile(W(File), W(Password));
  }
  fs::path Dir;
  std::string Source;
};

// The value after "Key": in qpdf's JSON, up to the next comma or line end.
std::string JsonValue(const std::string& Json, const std::string& Key) {
  // The opening quote is part of the search, so "P" does not match the end of a longer key. The
  // first occurrence in the output counts.
  const std::string K = "\"" + Key + "\": ";
  const size_t At = Json.find(K);
  if (At == std::string::npos) return "<missing>";
  const size_t Start = At + K.size();
  const size_t End = Json.find_first_of(",\n", Start);
  // "bits": 128, gives 128, and "method": "AESv3" gives AESv3 without the quotes. With no comma or
  // line end left, the rest of the text is taken. A string that itself contains a comma would be
  // cut there.
  std::string V = Json.substr(Start, End - Start);
  if (V.size() >= 2 && V.front() == '"') V = V.substr(1, V.size() - 2);
  return V;
}

}  // namespace

TEST_F(SecurityOperationsPeer, QpdfEncryptedFilesOpenAndDecryptToTheSameText) {
  // Args selects cipher and key length, and Pre holds general options that must stand before
  // --encrypt. Together the cases cover RC4, both AES sizes, the two 256-bit revisions and objects
  // packed into object streams.
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;  // after the passwords
    std::vector<std::string> Pre;   // before --encrypt
  } Cases[] = {
      {"rc4-40", {"40"}, {}},
      {"rc4-128", {"128", "--use-aes=n"}, {}},
      {"aes-128", {"128", "--use-aes=y"}, {}},
      {"aes-256 r5", {"256", "--force-R5"}, {}},
      {"aes-256 r6", {"256"}, {}},
      {"aes-256 r6 object streams", {"256"}, {"--object-streams=generate"}},
  };
  const std::string SourceText = Text(Source, "");
  // The baseline must hold the real text; otherwise the comparisons below could agree on the
  // failure marker of Text.
  ASSERT_NE(SourceText.find(kText), std::string::npos);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Enc = Path("qenc.pdf"), Plain = Path("qplain.pdf"), FilePlain = Path("qfileplain.pdf");
    // qpdf refuses to write files with weak ciphers such as RC4 without this option.
    std::vector<std::string> Args = {"qpdf", "--allow-weak-crypto"};
    Args.insert(Args.end(), C.Pre.begin(), C.Pre.end());
    Args.insert(Args.end(), {"--encrypt", "user-pw", "owner-pw"});
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    // The double dash closes the encryption options; after it come the input and the output file.
    Args.insert(Args.end(), {"--", Source, Enc});
    ASSERT_EQ(RunTool(Args), 0);

    TZembra E;
    // The third one is the user password with a trailing space, so passwords must not be trimmed.
    // Each wrong one must give 0 with code 404, and the same engine has to open the file
    // afterwards.
    for (const char* Wrong : {"", "wrong", "user-pw "}) {
      EXPECT_EQ(Open(E, Enc, Wrong), 0) << Wrong;
      EXPECT_EQ(E.LastErrorCode(), 404) << Wrong;
    }
    for (const char* Pw : {"user-pw", "owner-pw"}) {
      SCOPED_TRACE(Pw);
      ASSERT_EQ(Open(E, Enc, Pw), 1);
      EXPECT_EQ(E.SecurityInfo(0), 1);
      // Item 11 tells whether the user password matched and item 12 whether the owner password
      // did; 3 means yes. The first letter of Pw picks the item to ask.
      EXPECT_EQ(E.SecurityInfo(Pw[0] == 'u' ? 11 : 12), 3);
      // Either password is enough to remove the encryption, and the change becomes visible to the
      // tools only after the save.
      ASSERT_EQ(E.Decrypt(), 1);
      EXPECT_EQ(E.EncryptionStatus(), 0);
      ASSERT_EQ(E.SaveToFile(W(Plain)), 1);
      int Rc = 0;
      // The printed sentence decides here, not the exit code; Rc is judged by the --check call
      // that follows.
      EXPECT_NE(Tool({"qpdf", "--show-encryption", Plain}, Rc).find("File is not encrypted"), std::string::npos);
      const std::string Check = Tool({"qpdf", "--check", Plain}, Rc);
      EXPECT_EQ(Rc, 0) << Check;
      EXPECT_EQ(Text(Plain, ""), SourceText);

      // The file path does the same without loading.
      ASSERT_EQ(E.DecryptFile(W(Enc), W(FilePlain), W(Pw)), 1) << E.LastErrorCode();
      EXPECT_NE(Tool({"qpdf", "--show-encryption", FilePlain}, Rc).find("File is not encrypted"), std::string::npos);
      const std::string FileCheck = Tool({"qpdf", "--check", FilePlain}, Rc);
      EXPECT_EQ(Rc, 0) << FileCheck;
      EXPECT_EQ(Text(FilePlain, ""), SourceText);
    }
  }
}

TEST_F(SecurityOperationsPeer, EncryptFileWritesWhatQpdfReads) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  struct TCase {
    const char* Name;
    int32_t Strength;
    // The order is print, copy, change, notes, fill, access, assemble, full print. They add 4, 16,
    // 8, 32, 256, 512, 1024 and 2048 to P. For strength 1 and 2 with nothing allowed P is 61632,
    // so copy and access give 61632 + 16 + 512 = 62160. For AES-256 the empty value is -3904, and
    // notes, assemble and full print give -3904 + 32 + 1024 + 2048 = -800.
    std::vector<int32_t> Perm;  // the eight EncodePermissions arguments
    // The revision follows from the strength: 0, 1, 2 and 3 give R 2, 3, 4 and 6.
    const char* R;
    // As qpdf --show-encryption prints it. RC4 and AES-128 files written
    // from a plain source carry P in its 16-bit form, as the file core's
    // handler makes it; AES-256 keeps all 32 bits.
    const char* P;
  } Cases[] = {
      {"rc4-40 all", 0, {1, 1, 1, 1, 1, 1, 1, 1}, "2", "65532"},
      {"rc4-40 none", 0, {0, 0, 0, 0, 0, 0, 0, 0}, "2", "65472"},
      {"rc4-40 print+copy", 0, {1, 1, 0, 0, 0, 0, 0, 0}, "2", "65492"},
      {"rc4-128 all", 1, {1, 1, 1, 1, 1, 1, 1, 1}, "3", "65532"},
      {"rc4-128 copy+access", 1, {0, 1, 0, 0, 0, 1, 0, 0}, "3", "62160"},
      {"aes-128 print low+fill", 2, {1, 0, 0, 0, 1, 0, 0, 0}, "4", "61892"},
      {"aes-128 none", 2, {0, 0, 0, 0, 0, 0, 0, 0}, "4", "61632"},
      {"aes-256 all", 3, {1, 1, 1, 1, 1, 1, 1, 1}, "6", "-4"},
      {"aes-256 notes+assemble+full", 3, {0, 0, 0, 1, 0, 0, 1, 1}, "6", "-800"},
  };
  // The small generated file and a real multi-page one go through the same cases; a corpus file
  // that is not there is passed over.
  const std::vector<std::string> Inputs = {
      Source, (fs::path(TREVALO_CORPUS_DIR) / "qpdf" / "11-pages-with-labels.pdf").string()};
  for (const std::string& Input : Inputs) {
    if (!fs::exists(Input)) continue;
    SCOPED_TRACE(Input);
    const std::string InputText = Text(Input, "");
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.Name);
      const std::string Enc = Path("enc.pdf"), Plain = Path("plain.pdf");
      TZembra E;
      const auto& P = C.Perm;
      const int32_t Perm = E.EncodePermissions(P[0], P[1], P[2], P[3], P[4], P[5], P[6], P[7]);
      // The owner password comes before the user password in this call.
      ASSERT_EQ(E.EncryptFile(W(Input), W(Enc), u"owner pw", u"user pw", C.Strength, Perm), 1)
          << E.LastErrorCode();
      for (const char* Pw : {"user pw", "owner pw"}) {
        int Rc = 0;
        const std::string Show = Tool({"qpdf", "--show-encryption", std::string("--password=") + Pw, Enc}, Rc);
        EXPECT_EQ(Rc, 0) << Show;
        // The line end belongs to the search, so an expected "2" cannot match a longer number that
        // starts with 2. The same holds for P below.
        EXPECT_NE(Show.find(std::string("R = ") + C.R + "\n"), std::string::npos) << Show;
        EXPECT_NE(Show.find(std::string("P = ") + C.P + "\n"), std::string::npos) << Show;
        const std::string Check = Tool({"qpdf", "--check", std::string("--password=") + Pw, Enc}, Rc);
        EXPECT_EQ(Rc, 0) << Check;
        EXPECT_EQ(Check.find("WARNING"), std::string::npos) << Check;
      }
      EXPECT_EQ(Text(Enc, "user pw"), InputText);
      int Rc = 0;
      // A file that opened with just any password would pass all the checks above, so a wrong one
      // has to be refused as well.
      Tool({"qpdf", "--check", "--password=wrong", Enc}, Rc);
      EXPECT_NE(Rc, 0);

      // The user password is enough, even in the cases where no permission is granted.
      ASSERT_EQ(E.DecryptFile(W(Enc), W(Plain), u"user pw"), 1) << E.LastErrorCode();
      EXPECT_NE(Tool({"qpdf", "--show-encryption", Plain}).find("File is not encrypted"), std::string::npos);
      const std::string Check = Tool({"qpdf", "--check", Plain}, Rc);
      EXPECT_EQ(Rc, 0) << Check;
      EXPECT_EQ(Text(Plain, ""), InputText);
    }
  }
}

TEST_F(SecurityOperationsPeer, SecurityInfoMatchesQpdfAndPdfinfo) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  struct TFile {
    std::string Path, Password;
  };
  std::vector<TFile> Files;
  // qpdf's encrypted fixtures that qpdf opens, with the manifest's password.
  const fs::path Corpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";
  std::ifstream Manifest(Corpus / "manifest.tsv");
  std::string Line;
  // The first line of the manifest holds the column names and is dropped.
  std::getline(Manifest, Line);
  while (std::getline(Manifest, Line)) {
    std::vector<std::string> Col;
    std::stringstream S(Line);
    // Empty fields in the middle of a row are kept, so the column numbers hold, but an empty field
    // at the very end yields no entry.
    for (std::string F; std::getline(S, F, '\t');) Col.push_back(F);
    // Column 0 is the file name and column 2 the password. Rows with an empty column 1, or with
    // "-" or "?" in column 3, have nothing to compare here.
    if (Col.size() < 5 || Col[1].empty() || Col[3] == "-" || Col[3] == "?") continue;
    Files.push_back({(Corpus / Col[0]).string(), Col[2]});
  }
  // Files qpdf encrypts here, with permissions switched off one by one.
  struct TMade {
    const char* Name;
    std::vector<std::string> Args;
  } Made[] = {
      {"m40.pdf", {"40", "--print=n", "--modify=n"}},
      {"m40b.pdf", {"40", "--extract=n", "--annotate=n"}},
      {"m128.pdf", {"128", "--use-aes=n", "--print=low", "--extract=n", "--accessibility=n"}},
      {"m128b.pdf", {"128", "--use-aes=n", "--modify=form", "--assemble=n"}},
      {"maes.pdf", {"128", "--use-aes=y", "--modify=annotate", "--print=none"}},
      {"m256.pdf", {"256", "--print=low", "--form=n", "--assemble=n"}},
      {"m256b.pdf", {"256", "--force-R5", "--extract=n", "--annotate=n", "--modify-other=n"}},
  };
  for (const TMade& M : Made) {
    std::vector<std::string> Args = {"qpdf", "--allow-weak-crypto", "--encrypt", "user-pw", "owner-pw"};
    Args.insert(Args.end(), M.Args.begin(), M.Args.end());
    Args.insert(Args.end(), {"--", Source, Path(M.Name)});
    ASSERT_EQ(RunTool(Args), 0) << M.Name;
    // Each file goes in twice, since the password that opens it changes the answers to items 11
    // and 12.
    for (const char* Pw : {"user-pw", "owner-pw"}) Files.push_back({Path(M.Name), Pw});
  }
  // The seven files made here give 14 entries, so at least 7 must come from the manifest.
  ASSERT_GT(Files.size(), 20u);

  size_t Compared = 0;
  for (const TFile& F : Files) {
    SCOPED_TRACE(F.Path + " / " + F.Password);
    const std::string Json =
        Tool({"qpdf", "--json", "--json-key=encrypt", "--password=" + F.Password, F.Path});
    // This has to stand before the number conversions: a file qpdf cannot open or reports as plain
    // may lack P and bits, and std::stol throws on "<missing>". The count at the end makes sure
    // that not too many files leave here.
    if (JsonValue(Json, "encrypted") != "true") continue;
    ++Compared;
    // P is read as a signed number and reduced to 32 bits, so -4 becomes 0xFFFFFFFC and the masks
    // below work on the same bits for either sign.
    const auto P = static_cast<uint32_t>(std::stol(JsonValue(Json, "P")));
    const int Bits = std::stoi(JsonValue(Json, "bits"));
    const std::string Method = JsonValue(Json, "method");
    const bool UserMatched = JsonValue(Json, "userpasswordmatched") == "true";
    const bool OwnerMatched = JsonValue(Json, "ownerpasswordmatched") == "true";
    int Rc = 0;
    // No password is passed, and exit code 0 means that the file asks for one. A file with an
    // empty user password is encrypted but does not need one, which gives 2 for item 1.
    Tool({"qpdf", "--requires-password", F.Path}, Rc);
    const bool NeedsPassword = Rc == 0;

    // In the answers 6 stands for allowed and 5 for not allowed.
    auto Bit = [&](uint32_t V) { return (P & V) ? 6 : 5; };
    // 40-bit RC4 does not know the permissions for filling, access and assembling. Their bits may
    // still be set in P, as in 65532, so items 7 to 9 are fixed at 5 instead of being read from
    // it.
    const bool Weak = Method == "RC4" && Bits == 40;
    int32_t Expected[14];
    Expected[0] = 1;
    Expected[1] = NeedsPassword ? 3 : 2;
    Expected[2] = 3;
    // Printing has three answers. Without bit 4 it is 5. With it, 40-bit files and files that also
    // have bit 2048 give 4, and the rest give 10 for low quality only: P 61892 at 128 bits has bit
    // 4 but not 2048, so 10 is expected.
    Expected[3] = !(P & 4) ? 5 : (Bits == 40 || (P & 2048)) ? 4 : 10;
    Expected[4] = Bit(8);
    Expected[5] = Bit(16);
    Expected[6] = Bit(32);
    Expected[7] = Weak ? 5 : Bit(256);
    Expected[8] = Weak ? 5 : Bit(512);
    Expected[9] = Weak ? 5 : Bit(1024);
    // The AES methods are tested before the key length, because AESv2 also has 128 bits and would
    // otherwise be taken for 128-bit RC4. An RC4 key of 56 bits ends at 14.
    Expected[10] = Method == "AESv3"  ? 13
                   : Method == "AESv2" ? 12
                   : Bits == 40        ? 7
                   : Bits == 128       ? 8
                   : Bits > 40 && Bits < 128 ? 14
                                             : 11;
    // A password that is both is taken as the user password.
    Expected[11] = UserMatched ? 3 : 2;
    Expected[12] = OwnerMatched && !UserMatched ? 3 : 2;
    // The length is reported just for the RC4 keys between 40 and 128 bits, the same ones that
    // give 14 in item 10; a 56-bit key answers 56, and the usual lengths answer 0.
    Expected[13] = Method == "RC4" && Bits > 40 && Bits < 128 ? Bits : 0;

    TZembra E;
    ASSERT_EQ(Open(E, F.Path, F.Password), 1) << E.LastErrorCode();
    for (int32_t Item = 0; Item <= 13; ++Item) EXPECT_EQ(E.SecurityInfo(Item), Expected[Item]) << "item " << Item;

    // pdfinfo agrees on the four basic permissions (opened as a user: with
    // the owner password it grants everything).
    if (!OwnerMatched || UserMatched) {
      std::vector<std::string> Args = {"pdfinfo"};
      if (!F.Password.empty()) Args.insert(Args.end(), {"-upw", F.Password});
      Args.push_back(F.Path);
      int InfoRc = 0;
      const std::string Info = Tool(Args, InfoRc);
      if (InfoRc != 0) continue;  // poppler cannot open every fixture qpdf opens
      auto Says = [&](const std::string& Key) {
        const size_t At = Info.find(Key + ":");
        // pdfinfo writes the permissions as "print:yes copy:no", so the letter after the colon
        // tells whether three or two characters belong to the answer.
        return At == std::string::npos ? std::string("<missing>") : Info.substr(At + Key.size() + 1, Info[At + Key.size() + 1] == 'y' ? 3 : 2);
      };
      // pdfinfo does not tell low quality from full printing, so both 4 and 10 count as yes.
      EXPECT_EQ(Says("print"), E.SecurityInfo(3) == 5 ? "no" : "yes") << Info;
      EXPECT_EQ(Says("copy"), E.SecurityInfo(5) == 6 ? "yes" : "no") << Info;
      EXPECT_EQ(Says("change"), E.SecurityInfo(4) == 6 ? "yes" : "no") << Info;
      EXPECT_EQ(Says("addNotes"), E.SecurityInfo(6) == 6 ? "yes" : "no") << Info;
    }
  }
  // Guards against a run in which qpdf's JSON could not be read and every file was passed over.
  EXPECT_GT(Compared, 20u);
}

TEST_F(SecurityOperationsPeer, DecryptFileKeepsClearTextMetadata) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  // qpdf's fixtures that leave their metadata stream unencrypted: the
  // decrypted copy has the same metadata text and passes qpdf's check.
  for (const char* Name : {"V4-clearmeta.pdf", "V4-aes-clearmeta.pdf"}) {
    SCOPED_TRACE(Name);
    const std::string In = (fs::path(TREVALO_CORPUS_DIR) / "qpdf" / Name).string();
    // The skip ends the whole test, so a missing first file also leaves the second one unchecked.
    if (!fs::exists(In)) GTEST_SKIP() << "corpus file missing";
    const std::string Out = Path("meta-plain.pdf");
    TZembra E;
    // The fixtures open with an empty user password.
    ASSERT_EQ(E.DecryptFile(W(In), W(Out), u""), 1) << E.LastErrorCode();
    int Rc = 0;
    const std::string Check = Tool({"qpdf", "--check", Out}, Rc);
    EXPECT_EQ(Rc, 0) << Check;
    // The date is searched in the raw bytes of the file, so the metadata stream must come out
    // readable. Running the cipher over a stream that was never encrypted would turn it into
    // noise.
    EXPECT_NE(ReadFile(Out).find("<xap:CreateDate>2003-10-10T18:04:32-03:00"), std::string::npos);
    EXPECT_EQ(Text(Out, ""), Text(In, ""));
  }
}

TEST_F(SecurityOperationsPeer, BadAESPaddingSurvivesOpenAndSave) {
  // An AES-128 file whose first content stream (object 4) has a damaged
  // padding: the byte of the block before the last over the padding length
  // is changed so that the length decrypts to 0.
  const std::string Enc = Path("enc.pdf"), Bad = Path("bad.pdf"), Out = Path("out.pdf");
  TZembra E;
  // Strength 2 is AES-128, whose streams start with a 16-byte initialisation vector and are
  // chained block to block.
  ASSERT_EQ(E.EncryptFile(W(Source), W(Enc), u"o", u"u", 2, E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)), 1);
  std::string Data = ReadFile(Enc);
  ByteString Raw;
  {
    TMemoryStream In(Data);
    // The reader gets no password, so FStream holds the stored, still encrypted bytes, and these
    // can be found again in the file. Raw is declared outside the block to outlive the reader and
    // the object.
    TSmartPDFReader Reader(&In);
    TPDFStructure S;
    auto* Stm = dynamic_cast<TPDFStream*>(Reader.GetObject(4, &S));
    ASSERT_NE(Stm, nullptr);
    Raw = Stm->FStream;
  }
  const size_t At = Data.find(Raw);
  ASSERT_NE(At, std::string::npos);
  // The vector plus at least one cipher block; below that there is no block before the last to
  // change.
  ASSERT_GE(Raw.size(), 32u);
  const std::string Content = std::string("BT /F1 12 Tf 20 100 Td (") + kText + ") Tj ET";
  // In CBC mode each decrypted block is XORed with the cipher block before it, so a bit changed
  // there flips the same bit in the last plain block. Counting back 17 bytes from the end reaches
  // the last byte of that earlier block, which lies over the padding length.
  const size_t Flip = At + Raw.size() - 17;
  // The content has 53 bytes, and 53 % 16 = 5, so the padding is 11 bytes of value 11. XOR with 11
  // makes the last one 11 ^ 11 = 0, a length that padding never has. For a multiple of 16 the
  // formula gives 16, which is the right padding there too.
  Data[Flip] = static_cast<char>(Data[Flip] ^ (16 - Content.size() % 16));
  const std::string Damaged = Data.substr(At, Raw.size());
  std::ofstream(Bad, std::ios::binary) << Data;

  ASSERT_EQ(Open(E, Bad, "u"), 1);
  EXPECT_EQ(E.Decrypt(), 0);  // the damaged stream cannot be made plain
  // The failed Decrypt must leave the document in a state that can be saved, with its encryption
  // still in place: the tools below open the result with the same password.
  ASSERT_EQ(E.SaveToFile(W(Out)), 1);
  const std::string Saved = ReadFile(Out);
  // The damaged stream is carried over byte for byte, neither repaired nor encrypted again.
  EXPECT_NE(Saved.find(Damaged), std::string::npos);

  // qpdf judges and reads both files alike: the same check status, the same
  // bytes for the damaged stream, the second page's content intact.
  int InRc = 0, OutRc = 0;
  // No particular status is asked for, only that saving makes the file neither better nor worse in
  // qpdf's eyes.
  const std::string InCheck = Tool({"qpdf", "--password=u", "--check", Bad}, InRc);
  const std::string OutCheck = Tool({"qpdf", "--password=u", "--check", Out}, OutRc);
  EXPECT_EQ(InRc, OutRc) << InCheck << "\n----\n" << OutCheck;
  for (const char* Obj : {"4", "6"}) {
    const std::string Args = std::string("--show-object=") + Obj;
    const std::string InData = Tool({"qpdf", "--password=u", Args, "--raw-stream-data", Bad}, InRc);
    const std::string OutData = Tool({"qpdf", "--password=u", Args, "--raw-stream-data", Out}, OutRc);
    EXPECT_EQ(InRc, OutRc) << Obj;
    EXPECT_EQ(InData, OutData) << Obj;
  }
  // Comparing with the fixed text shows that the equal results above are real content and not the
  // same error twice.
  EXPECT_EQ(Tool({"qpdf", "--password=u", "--show-object=6", "--raw-stream-data", Out}),
            "BT /F1 12 Tf 20 100 Td (Page two) Tj ET");
  EXPECT_EQ(Text(Out, "u"), Text(Bad, "u"));
}

TEST_F(SecurityOperationsPeer, EveryCorpusFileEncryptsOrFailsWithACode) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  // Damaged files give one of the operations' codes, never a crash or hang;
  // files qpdf checks clean come out readable by qpdf with either password.
  const fs::path Corpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";
  // The rows use the same columns as in SecurityInfoMatchesQpdfAndPdfinfo, with column 4 telling
  // whether the file is clean.
  std::ifstream Manifest(Corpus / "manifest.tsv");
  if (!Manifest) GTEST_SKIP() << "corpus missing";
  std::string Line;
  std::getline(Manifest, Line);
  int Encrypted = 0, Decrypted = 0, Checked = 0;
  const std::string Out = Path("corpus-out.pdf");
  while (std::getline(Manifest, Line)) {
    std::vector<std::string> Col;
    std::stringstream S(Line);
    for (std::string F; std::getline(S, F, '\t');) Col.push_back(F);
    if (Col.size() < 5) continue;
    const std::string In = (Corpus / Col[0]).string();
    SCOPED_TRACE(Col[0]);
    // A new engine for each row, so that LastErrorCode speaks of this file and not of an earlier
    // one.
    TZembra E;
    if (E.EncryptFile(W(In), W(Out), u"owner", u"user", 2, E.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)) == 1) {
      ++Encrypted;
      // Every tenth clean file is checked by qpdf, to keep the test short.
      if (Col[3] == "-" && Col[4] == "clean" && Encrypted % 10 == 1) {
        ++Checked;
        int Rc = 0;
        const std::string Check = Tool({"qpdf", "--check", "--password=user", Out}, Rc);
        EXPECT_EQ(Rc, 0) << Check;
      }
    } else {
      const int32_t Code = E.LastErrorCode();
      // Code 406 is accepted from EncryptFile alone; 404, 405 and 413 can come only from
      // DecryptFile below. Any other code fails the test for that file.
      EXPECT_TRUE(Code == 401 || Code == 406 || Code == 409) << Code;
    }
    // A "-" in column 3 marks rows that are not tried for decryption; the others use the password
    // of column 2. Out is overwritten, so the check of the encrypted copy has to come first.
    if (Col[3] != "-" && E.DecryptFile(W(In), W(Out), W(Col[2])) == 1) {
      ++Decrypted;
    } else if (Col[3] != "-") {
      const int32_t Code = E.LastErrorCode();
      EXPECT_TRUE(Code == 401 || Code == 404 || Code == 405 || Code == 409 || Code == 413) << Code;
    }
  }
  std::printf("corpus: %d encrypted, %d decrypted, %d checked by qpdf\n", Encrypted, Decrypted, Checked);
  // The loop accepts failures that carry a known code, so an engine that refused everything would
  // pass it. These lower limits are what demands that most of the work succeeds.
  EXPECT_GT(Encrypted, 250);
  EXPECT_GT(Decrypted, 10);
}
