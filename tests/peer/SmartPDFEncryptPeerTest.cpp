// Peer check of files that our security handler encrypts: a corpus file is
// copied object by object through the direct-access reader and writer with
// every object encrypted, at each strength; qpdf, pdfinfo and mutool must
// open the result with the user and with the owner password, and qpdf must
// report the revision and P that were asked for.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/core/PDFSecurityTestSupport.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraStreams.h"
#include "support/TestCorpus.h"


namespace zembra {
namespace {

namespace fs = std::filesystem;

ByteString ReadAll(const fs::path& APath) { return sectest::ReadFileBytes(APath); }

// Runs AArgv (no shell); stdout and then stderr go to AOut. Exit status, or -1.
int RunPeerTool(const std::vector<std::string>& AArgv, ByteString* AOut = nullptr) {
  ByteString Out, Err;
  const int Status = sectest::RunTool(AArgv, &Out, &Err);
  // The target is replaced, not appended to, so a caller can reuse one string. Including stderr
  // lets the callers find warnings and errors by searching the text.
  if (AOut) *AOut = Out + Err;
  return Status;
}

// Copies ASource into a new file encrypted with the given settings; the
// number of objects written, 0 on failure.
int32_t EncryptCopy(const ByteString& ASource, const fs::path& ATarget, TSmartPDFEncryptionStrength AStrength,
                    TSmartPDFPermissions APerm, TSmartPDFExtraPermissions AExtra, const ByteString& AUser,
                    const ByteString& AOwner) {
  // The source is parsed anew on every call, because CryptObject changes the reader's objects in
  // place and a second use would encrypt them twice.
  TMemoryStream In(ASource);
  TSmartPDFReader Reader(&In);
  if (Reader.ErrorCode() != ecNone) return 0;
  TSmartPDFInfo Info(&Reader, "", false);
  // An input that the empty password does not open cannot be copied, as its strings and streams
  // would still be encrypted.
  if (Info.Encrypted() != spDecrypted) return 0;
  Reader.FixTrailer();
  // One above the source's highest number, so the encryption dictionary takes no copied object's
  // place.
  const int32_t EncryptNum = Reader.ObjectCount() + 1;
  // The owner password comes first here, the reverse of this function's own parameters.
  TPDFDictionary* EncryptDict = Info.Encrypt(AOwner, AUser, AStrength, APerm, AExtra, EncryptNum);
  if (!EncryptDict) return 0;

  TMemoryStream Out;
  TSmartPDFWriter Writer(&Out);
  Writer.New(Reader.Version().empty() ? "1.4" : Reader.Version());
  int32_t Written = 0;
  for (int32_t N = 1; N <= Reader.ObjectCount(); ++N) {
    TPDFStructure S;
    TPDFObject* Obj = Reader.GetObject(N, &S);
    if (!Obj) continue;
    if (auto* Stm = dynamic_cast<TPDFStream*>(Obj)) {
      const ByteString Type = Stm->Dictionary()->DictType();
      // These two describe how the source file was laid out. The loop asks for every object by its
      // own number and the writer makes a new layout, so copying them would leave stale data.
      if (Type == "XRef" || Type == "ObjStm") continue;
    }
    const int32_t Gen = Reader.GetGenNum(N);
    // Must come before Output. Up to AES-128 the key of an object depends on its number and
    // generation, so these have to be the ones it is written under.
    Info.CryptObject(Obj, N, Gen);
    Writer.AddObject(N, Gen, Obj->Output());
    ++Written;
  }
  // Written as it is, without CryptObject: a reader needs this dictionary in the clear to work out
  // the key.
  Writer.AddObject(EncryptNum, 0, EncryptDict->Output());
  Writer.AddTrailer(Reader.TrailerDict(), 0, true);
  std::ofstream F(ATarget, std::ios::binary | std::ios::trunc);
  F.write(Out.DataString().data(), static_cast<std::streamsize>(Out.DataString().size()));
  // A failed open or write leaves the stream in a false state, which turns the count into 0.
  return F ? Written : 0;
}

// One strength with a choice of permissions, and the revision and permission number that qpdf must
// then report.
struct TCase {
  const char* Name;
  TSmartPDFEncryptionStrength Strength;
  TSmartPDFPermissions Perm;
  TSmartPDFExtraPermissions Extra;
  int R;
  const char* P;  // as qpdf --show-encryption prints it
};

TEST(SmartPDFEncryptPeer, EncryptedCopiesOpenInOtherReaders) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  const fs::path Source = fs::path(TREVALO_CORPUS_DIR) / "qpdf" / "11-pages-with-labels.pdf";
  if (!fs::exists(Source)) GTEST_SKIP() << "corpus file missing";
  if (RunPeerTool({"qpdf", "--version"}) != 0) GTEST_SKIP() << "qpdf missing";
  // pdfinfo must answer with success, while for mutool any exit status shows that it is there; -1
  // means it could not be run.
  const bool HavePdfinfo = RunPeerTool({"pdfinfo", "-v"}) == 0;
  const bool HaveMutool = RunPeerTool({"mutool", "-v"}) >= 0;
  // P starts with all permission bits set and loses those not granted. At revision 3, print, copy
  // and full print leave out 8, 32, 256, 512 and 1024: 65532 - 1832 = 63700. At revision 6 qpdf
  // prints a negative number: -4 - 3384 = -3388.
  const TCase Cases[] = {
      {"rc4-40", ssStd, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions, 2, "65532"},
      {"rc4-40-none", ssStd, {}, {}, 2, "65472"},
      {"rc4-128", ss128Bit, {spCanPrint, spCanCopy}, {spCanPrintFull}, 3, "63700"},
      {"aes-128", ssAES128Bit, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions, 4, "65532"},
      {"aes-128-some", ssAES128Bit, {spCanAddNotes}, {spCanFillFields, spCanAssemble}, 4, "62944"},
      {"aes-256", ssAES256Bit, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions, 6, "-4"},
      {"aes-256-some", ssAES256Bit, {spCanPrint}, {spCanCopyAccess}, 6, "-3388"},
  };
  const fs::path Dir = fs::temp_directory_path() / ("trevalo-encpeer-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  const ByteString Data = ReadAll(Source);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Out = Dir / (std::string(C.Name) + ".pdf");
    ASSERT_GT(EncryptCopy(Data, Out, C.Strength, C.Perm, C.Extra, "user pw", "owner pw"), 0);
    for (const char* Password : {"user pw", "owner pw"}) {
      SCOPED_TRACE(Password);
      ByteString Text;
      EXPECT_EQ(RunPeerTool({"qpdf", "--check", std::string("--password=") + Password, Out.string()}, &Text), 0) << Text;
      EXPECT_EQ(Text.find("WARNING"), ByteString::npos) << Text;
      EXPECT_EQ(RunPeerTool({"qpdf", "--show-encryption", std::string("--password=") + Password, Out.string()}, &Text), 0);
      EXPECT_NE(Text.find("R = " + std::to_string(C.R) + "\n"), ByteString::npos) << Text;
      // The line break ends the number, so a longer one that starts with the same digits does not
      // match.
      EXPECT_NE(Text.find(std::string("P = ") + C.P + "\n"), ByteString::npos) << Text;
      const bool Owner = Password[0] == 'o';
      // Either password opens the file; this sentence tells which of the two qpdf recognised.
      EXPECT_NE(Text.find(Owner ? "Supplied password is owner password" : "Supplied password is user password"),
                ByteString::npos)
          << Text;
      if (HavePdfinfo) {
        EXPECT_EQ(RunPeerTool({"pdfinfo", Owner ? "-opw" : "-upw", Password, Out.string()}, &Text), 0) << Text;
        // The blanks are pdfinfo's column layout and have to match exactly.
        EXPECT_NE(Text.find("Pages:           11"), ByteString::npos) << Text;
      }
      if (HaveMutool) {
        EXPECT_EQ(RunPeerTool({"mutool", "info", "-p", Password, Out.string()}, &Text), 0) << Text;
        // Without its first letter the word is found as "Error" and as "error".
        EXPECT_EQ(Text.find("rror"), ByteString::npos) << Text;
      }
    }
    ByteString Text;
    EXPECT_NE(RunPeerTool({"qpdf", "--check", "--password=wrong", Out.string()}, &Text), 0);
    // The same page text as the source.
    ByteString Expected, Got;
    RunPeerTool({"qpdf", "--show-object=15", "--filtered-stream-data", Source.string()}, &Expected);
    // The copy keeps object numbers, so 15 names the same stream in both files.
    RunPeerTool({"qpdf", "--show-object=15", "--filtered-stream-data", "--password=user pw", Out.string()}, &Got);
    EXPECT_EQ(Got, Expected);
  }
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace zembra
