// The standard security handler's own rules: reading Encrypt dictionaries,
// key derivation against qpdf's files (known answers), permissions, object
// keys, object encryption and the numbered security items.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "PDFSecurityTestSupport.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/PDFSecurityAES256.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraStreams.h"
#include "support/TestCorpus.h"

namespace zembra {
namespace {

using namespace sectest;
namespace fs = std::filesystem;

// Parameters, keys and objects are checked here one layer at a time. Encrypt dictionaries written
// as text go through ReadDict into plain parameters, and CryptOf wraps those in a crypt; other
// tests start from empty parameters and let SetupEncryption fill them. Whichever way a crypt is
// made, its file key must be in IndObjEncKey before ObjectKey is called, because object keys come
// from it and are then handed to EncryptObject and DecryptObject. The known-answer test takes its
// parameters from corpus files through LoadParams instead.
TSmartPDFEncryption ReadDict(const ByteString& AText, TSmartPDFEncrypted& AEncrypted) {
  TPDFStructure S;
  auto* D = dynamic_cast<TPDFDictionary*>(S.Decode(AText));
  // A fatal assertion needs a void function, so text that is not a dictionary is reported and the
  // call goes on with null, which the reader accepts as "not encrypted".
  EXPECT_NE(D, nullptr) << AText;
  return ReadSmartPDFEncryption(D, AEncrypted);
}

// A crypt over the parameters of an Encrypt dictionary given as text.
std::unique_ptr<TSmartPDFCrypt> CryptOf(const ByteString& AText, const ByteString& AFileID = "id") {
  TSmartPDFEncrypted Enc = spDecrypted;
  // ReadDict sets Enc as well as returning the parameters, so it has to run before the constructor
  // reads Enc.
  const TSmartPDFEncryption E = ReadDict(AText, Enc);
  return std::make_unique<TSmartPDFCrypt>(E, Enc, AFileID);
}

struct TDictCase {
  const char* Text;
  TSmartPDFEncrypted Encrypted;
  int32_t V, R, Length;
  TSmartPDFEncryptionAlgorithm Algorithm;
  // Held as 32 unsigned bits: /P -4 and /P 4294967292 both give 0xFFFFFFFC, and /P -1028 gives
  // 0xFFFFFBFC.
  uint32_t P;
  bool EncryptMetadata;
};

// Length does not simply repeat the dictionary: V 1 with R 2 gives 40 although the text says 128,
// while V 1 with R 3 keeps its 56. AESV2 without a Length gives 128, and both V 5 rows give 32. A
// rejected dictionary leaves the numbers at zero but still counts as encrypted; without a V the
// state is spUnknownEncryption.
TEST(SmartPDFEncryptDict, ParametersFollowTheStandardHandlerRules) {
  const TDictCase Cases[] = {
      {"<< /Filter /Standard /V 1 /R 2 /Length 128 /O (o) /U (u) /P -64 >>", spEncrypted, 1, 2, 40, eaRC4,
       0xFFFFFFC0u, true},
      {"<< /Filter /Standard /V 1 /R 3 /Length 56 /P -4 >>", spEncrypted, 1, 3, 56, eaRC4, 0xFFFFFFFCu, true},
      // No Length: 0, read later as a 16-byte key.
      {"<< /Filter /Standard /V 2 /R 3 /P 4294967292 >>", spEncrypted, 2, 3, 0, eaRC4, 0xFFFFFFFCu, true},
      {"<< /Filter /Standard /V 4 /R 4 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /AESV2 >> >> "
       "/EncryptMetadata false /P -4 >>",
       spEncrypted, 4, 4, 128, eaAES, 0xFFFFFFFCu, false},
      {"<< /Filter /Standard /V 4 /R 4 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /V2 >> >> /P -4 >>",
       spEncrypted, 4, 4, 40, eaRC4, 0xFFFFFFFCu, true},
      // The crypt filter without a Length takes the dictionary's.
      {"<< /Filter /Standard /V 4 /R 4 /Length 128 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /V2 >> >> "
       "/P -4 >>",
       spEncrypted, 4, 4, 128, eaRC4, 0xFFFFFFFCu, true},
      // A crypt filter the handler does not know: nothing is taken.
      {"<< /Filter /Standard /V 4 /R 4 /StrF /Identity /StmF /StdCF /CF << /StdCF << /CFM /AESV2 >> >> /P -4 >>",
       spEncrypted, 0, 0, 0, eaRC4, 0, true},
      {"<< /Filter /Standard /V 5 /R 6 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /AESV3 /Length 256 >> >> "
       "/P -1028 >>",
       spEncrypted, 5, 6, 32, eaAES, 0xFFFFFBFCu, true},
      {"<< /Filter /Standard /V 5 /R 5 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /AESV3 >> >> /P -4 >>",
       spEncrypted, 5, 5, 32, eaAES, 0xFFFFFFFCu, true},
      {"<< /Filter /Standard /V 5 /R 4 /P -4 >>", spEncrypted, 0, 0, 0, eaRC4, 0, true},
      {"<< /Filter /Adobe.PubSec /V 4 /R 4 /P -4 >>", spEncrypted, 0, 0, 0, eaRC4, 0, true},
      {"<< /Filter /Standard /R 2 /P -4 >>", spUnknownEncryption, 0, 0, 0, eaRC4, 0, true},
  };
  for (const TDictCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    // No row expects spDecrypted, so a match shows that the reader set the state itself.
    TSmartPDFEncrypted Enc = spDecrypted;
    const TSmartPDFEncryption E = ReadDict(C.Text, Enc);
    EXPECT_EQ(Enc, C.Encrypted);
    EXPECT_EQ(E.V, C.V);
    EXPECT_EQ(E.R, C.R);
    EXPECT_EQ(E.Length, C.Length);
    EXPECT_EQ(E.Algorithm, C.Algorithm);
    EXPECT_EQ(E.P, C.P);
    EXPECT_EQ(E.EncryptMetadata, C.EncryptMetadata);
  }
  // The start value is the opposite of the expected one, so the null dictionary must actively
  // reset it.
  TSmartPDFEncrypted Enc = spEncrypted;
  ReadSmartPDFEncryption(nullptr, Enc);
  EXPECT_EQ(Enc, spDecrypted);
}

// The Encrypt parameters and file identifier of a corpus file.
struct TFileParams {
  TSmartPDFEncryption E;
  TSmartPDFEncrypted Encrypted = spDecrypted;
  ByteString ID;
};

bool LoadParams(const char* AName, TFileParams& AOut) {
  const fs::path Path = CorpusFile(AName);
  if (!fs::exists(Path)) return false;
  // Reader points at In and Info points at Reader, so they are declared in this order and
  // destroyed in reverse.
  TMemoryStream In(ReadFileBytes(Path));
  TSmartPDFReader Reader(&In);
  TSmartPDFInfo Info(&Reader, "", false);
  AOut.E = Info.FEncryption;
  AOut.Encrypted = Info.Encrypted();
  auto* IDs = AsArray(Reader.TrailerDict()->EntryFor("ID"));
  auto* First = IDs ? dynamic_cast<TPDFString*>(IDs->GetItem(0)) : nullptr;
  if (First) AOut.ID = First->FValue;
  return true;
}

// Known answers: encrypting with the file's passwords, identifier and
// permissions gives the O and U that qpdf wrote (algorithms 3 to 5, and the
// owner part of the AES-128 handler).
TEST(SmartPDFCryptKnownAnswers, SetupReproducesQpdfOwnerAndUserValues) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  struct TCase {
    const char* File;
    const char* User;
    const char* Owner;
    TSmartPDFEncryptionStrength Strength;
    bool CompareU;
  };
  const TCase Cases[] = {
      {"enc-R2,V1,U=view,O=view.pdf", "view", "view", ssStd, true},
      {"enc-R2,V1,O=master.pdf", "", "master", ssStd, true},
      {"enc-R3,V2,U=view,O=master.pdf", "view", "master", ss128Bit, true},
      // Metadata left in the clear changes the key and so U, but not O.
      {"V4-aes-clearmeta.pdf", "", "", ssAES128Bit, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    TFileParams F;
    // A missing file drops its own row; the others are still checked.
    if (!LoadParams(C.File, F)) continue;
    // Starting from the file's own parameters makes Permissions() and ExtraPermissions() give back
    // what the file's P grants.
    TSmartPDFCrypt Crypt(F.E, F.Encrypted, F.ID);
    // The owner password comes first here, although the table lists the user password first.
    // Swapping them would change both O and U.
    Crypt.SetupEncryption(C.Owner, C.User, C.Strength, Crypt.Permissions(), Crypt.ExtraPermissions());
    // P is part of the key derivation, so if it did not survive the round trip through the
    // permission sets, U could not match either.
    EXPECT_EQ(Crypt.GetPermKey(), F.E.P);
    EXPECT_EQ(Crypt.GetOwnerKey(), F.E.O);
    if (C.CompareU) {
      // Revision 2 defines all 32 bytes of U. From revision 3 on the first 16 carry the check
      // value and the rest is arbitrary filler, so those are left out.
      if (C.Strength == ssStd)
        EXPECT_EQ(Crypt.GetUserKey(), F.E.U);
      else
        EXPECT_EQ(Crypt.GetUserKey().substr(0, 16), F.E.U.substr(0, 16));
    }
  }
}

// Encrypting from an unencrypted source: the P written, the strength seen
// back, and the passwords that open the result.
TEST(SmartPDFCryptSetup, EachStrengthOpensWithItsPasswords) {
  struct TCase {
    TSmartPDFEncryptionStrength Strength;
    TSmartPDFPermissions Perm;
    TSmartPDFExtraPermissions Extra;
    uint32_t P;
    // Expected item 10, which describes the strength read back from the parameters. ssVariable
    // gives 8 like ss128Bit, since its key here is also 16 bytes long.
    int32_t StrengthItem;
    size_t KeyLength;
  };
  // With nothing granted P ends in F0C0, and each permission adds its bit: print 4 and full print
  // 0x800 give F8C4; copy 0x10 and assembly 0x400 give F4D0. At ssStd the extra bits stay set even
  // for empty sets, hence 65472 (FFC0). The upper 16 bits are zero except for AES-256, where they
  // are all ones.
  const TCase Cases[] = {
      {ssStd, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions, 65532, 7, 5},
      {ssStd, {}, {}, 65472, 7, 5},
      {ss128Bit, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions, 65532, 8, 16},
      {ss128Bit, {spCanPrint}, {spCanPrintFull}, 0xFFFF & 0xFFFFF8C4u, 8, 16},
      {ssVariable, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions, 65532, 8, 16},
      {ssAES128Bit, {spCanCopy}, {spCanAssemble}, 0xFFFF & 0xFFFFF4D0u, 12, 16},
      {ssAES256Bit, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions, 0xFFFFFFFCu, 13, 32},
      {ssAES256Bit, {spCanAddNotes}, {spCanFillFields}, 0xFFFFF1E0u, 13, 32},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "strength " << C.Strength << " P " << C.P);
    TSmartPDFCrypt Crypt(TSmartPDFEncryption(), spDecrypted, ByteString(16, '\x5A'));
    Crypt.SetupEncryption("owner", "user", C.Strength, C.Perm, C.Extra);
    EXPECT_EQ(Crypt.GetPermKey(), C.P);
    EXPECT_EQ(Crypt.IndObjEncKey.size(), C.KeyLength);
    EXPECT_TRUE(Crypt.IsUserPassword("user"));
    EXPECT_TRUE(Crypt.IsOwnerPassword("owner"));
    EXPECT_FALSE(Crypt.IsUserPassword("owner"));
    EXPECT_FALSE(Crypt.IsOwnerPassword("user"));
    EXPECT_FALSE(Crypt.IsUserPassword(""));
    EXPECT_EQ(Crypt.SecurityInfo(10), C.StrengthItem);
    // 3 because the user password is not empty; the unencrypted crypt further down gives 2.
    EXPECT_EQ(Crypt.SecurityInfo(1), 3);
    // For the permission items 6 means allowed and 5 means not allowed.
    EXPECT_EQ(Crypt.SecurityInfo(4), C.Perm.Contains(spCanChange) ? 6 : 5);
    EXPECT_EQ(Crypt.SecurityInfo(5), C.Perm.Contains(spCanCopy) ? 6 : 5);
    // The 40-bit handler has no extra permissions, so these items read 5 at ssStd even in the row
    // that passes all of them.
    const bool Extra = C.Strength != ssStd;
    EXPECT_EQ(Crypt.SecurityInfo(7), Extra && C.Extra.Contains(spCanFillFields) ? 6 : 5);
    EXPECT_EQ(Crypt.SecurityInfo(9), Extra && C.Extra.Contains(spCanAssemble) ? 6 : 5);
    // Printing has three answers: 5 for none, 4 for full and 10 for print without spCanPrintFull.
    // At ssStd the plain print permission is enough for 4.
    const int32_t Print = !C.Perm.Contains(spCanPrint) ? 5
                          : (C.Strength == ssStd || C.Extra.Contains(spCanPrintFull)) ? 4
                                                                                       : 10;
    EXPECT_EQ(Crypt.SecurityInfo(3), Print);
    // The key in use is the one a reader of the new parameters derives.
    const ByteString Key = Crypt.IndObjEncKey;
    // The identifier must equal the one used for setup, because it goes into the RC4 and AES-128
    // file keys.
    TSmartPDFCrypt Reader(Crypt.Encryption(), spEncrypted, ByteString(16, '\x5A'));
    Reader.SetPassword("user");
    EXPECT_EQ(Reader.IndObjEncKey, Key);
    Reader.SetPassword("owner");
    EXPECT_EQ(Reader.IndObjEncKey, Key);
    // Read while the owner password is the one in use.
    EXPECT_EQ(Reader.SecurityInfo(12), 3);
  }
}

// AES-256 is left out of the loop because it counts more than 32 bytes of a password.
TEST(SmartPDFCryptSetup, RC4AndAES128PasswordsCountWithTheirFirst32Bytes) {
  const ByteString Owner = "0123456789abcdef0123456789ABCDEF-owner";
  const ByteString User = "0123456789abcdef0123456789ABCDEF-user";
  for (TSmartPDFEncryptionStrength Strength : {ssStd, ss128Bit, ssAES128Bit}) {
    SCOPED_TRACE(Strength);
    TSmartPDFCrypt Crypt(TSmartPDFEncryption(), spDecrypted, "id");
    Crypt.SetupEncryption(Owner, User, Strength, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions);
    // Both cut to the same 32 bytes: the owner check recovers the user
    // password, so either opens as owner.
    EXPECT_TRUE(Crypt.IsOwnerPassword(Owner.substr(0, 32) + "anything"));
    EXPECT_TRUE(Crypt.IsUserPassword(User.substr(0, 32)));
    // A 31-byte password is filled up with the standard padding, so its 32nd byte is the first
    // padding byte and not 'F', and the key differs.
    EXPECT_FALSE(Crypt.IsUserPassword(User.substr(0, 31)));
  }
}

TEST(SmartPDFCryptSetup, AES256IsFreshEveryTimeAndNeverOpensWithAnEmptyOwner) {
  TSmartPDFCrypt A(TSmartPDFEncryption(), spDecrypted, "id");
  TSmartPDFCrypt B(TSmartPDFEncryption(), spDecrypted, "id");
  A.SetupEncryption("", "secret", ssAES256Bit, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions);
  B.SetupEncryption("", "secret", ssAES256Bit, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions);
  // Both crypts got identical input, so the difference can come only from a random file key; the
  // user values differ through their random salts.
  EXPECT_NE(A.IndObjEncKey, B.IndObjEncKey);
  EXPECT_NE(A.GetUserKey(), B.GetUserKey());
  // 48 bytes are a 32-byte hash, an 8-byte validation salt and an 8-byte key salt.
  EXPECT_EQ(A.GetUserKey().size(), 48u);
  EXPECT_EQ(A.GetOwnerKey().size(), 48u);
  // The file key encrypted under the user password; the owner's copy below has the same size.
  EXPECT_EQ(A.GetUserEncKey().size(), 32u);
  EXPECT_EQ(A.GetOwnerEncKey().size(), 32u);
  EXPECT_EQ(A.GetPermsKey().size(), 16u);
  // Without an owner password the user password stands for it.
  EXPECT_FALSE(A.IsOwnerPassword(""));
  EXPECT_FALSE(A.IsUserPassword(""));
  EXPECT_TRUE(A.IsOwnerPassword("secret"));
  uint32_t P = 0;
  // Perms is P encrypted with the file key as one AES block. The assertion is fatal because P
  // means nothing unless the block decrypts.
  ASSERT_TRUE(PDFAES256ReadPerms(A.IndObjEncKey, A.GetPermsKey(), P));
  EXPECT_EQ(P, 0xFFFFFFFCu);
}

TEST(SmartPDFCryptObjects, ObjectKeysFollowTheKeyLength) {
  // V 2 without Length: a 16-byte file key, so 16-byte object keys.
  auto NoLengthPtr = CryptOf("<< /Filter /Standard /V 2 /R 3 /P -4 >>", "id");
  TSmartPDFCrypt& NoLength = *NoLengthPtr;
  // Setting the key directly avoids a password, which these dictionaries could not check as they
  // have no O or U.
  NoLength.IndObjEncKey = ByteString(16, '\x01');
  EXPECT_EQ(NoLength.ObjectKey(7, 0).size(), 16u);
  auto FortyPtr = CryptOf("<< /Filter /Standard /V 1 /R 2 /P -4 >>", "id");
  TSmartPDFCrypt& Forty = *FortyPtr;
  Forty.IndObjEncKey = ByteString(5, '\x01');
  // An object key is five bytes longer than the file key, up to 16: 5 + 5 = 10 here, while 16 + 5
  // is cut to 16 above.
  EXPECT_EQ(Forty.ObjectKey(7, 0).size(), 10u);
  // Object number and generation both enter the hash, so equal strings in different objects
  // encrypt differently.
  EXPECT_NE(Forty.ObjectKey(7, 0), Forty.ObjectKey(8, 0));
  EXPECT_NE(Forty.ObjectKey(7, 0), Forty.ObjectKey(7, 1));
  auto AES256Ptr = CryptOf("<< /Filter /Standard /V 5 /R 6 /StrF /StdCF /StmF /StdCF /CF << /StdCF << "
                           "/CFM /AESV3 >> >> /P -4 >>");
  TSmartPDFCrypt& AES256 = *AES256Ptr;
  AES256.IndObjEncKey = ByteString(32, '\x02');
  // AES-256 uses the file key unchanged for each object.
  EXPECT_EQ(AES256.ObjectKey(7, 0), AES256.IndObjEncKey);
}

TEST(SmartPDFCryptObjects, EncryptAndDecryptWalkTheWholeObject) {
  for (TSmartPDFEncryptionStrength Strength : {ssStd, ssAES128Bit, ssAES256Bit}) {
    SCOPED_TRACE(Strength);
    TSmartPDFCrypt Crypt(TSmartPDFEncryption(), spDecrypted, "id");
    Crypt.SetupEncryption("o", "u", Strength, kAllSmartPDFPermissions, kAllSmartPDFExtraPermissions);
    TPDFStructure S;
    // Strings sit at the top level, in an array and in a dictionary inside it, one of them in hex,
    // so the walk has to recurse. The number and the names have to come back unchanged too.
    const ByteString Text = "<< /A (one) /B [ (two) << /C <74687265> >> 5 /N ] >>";
    TPDFObject* Obj = S.Decode(Text);
    const ByteString Key = Crypt.ObjectKey(12, 0);
    Crypt.EncryptObject(Key, Obj);
    // Obj is changed in place, so the comparison needs a fresh decode of the text. Comparing
    // outputs also keeps differences in spelling from the source text out of it.
    EXPECT_NE(Obj->Output(), S.Decode(Text)->Output());
    Crypt.DecryptObject(Key, Obj);
    EXPECT_EQ(Obj->Output(), S.Decode(Text)->Output());

    TPDFStream* Stm = S.NewStreamWithDict("stream data", dynamic_cast<TPDFDictionary*>(S.Decode("<< /T (x) >>")));
    Crypt.EncryptObject(Key, Stm);
    if (Strength != ssStd) {
      // "stream data" is 11 bytes, padded to 16, plus a 16-byte IV. RC4 would keep the 11.
      EXPECT_EQ(Stm->FStream.size(), 32u);  // IV and one padded block
    }
    // Length has to follow the encrypted size; the default of -1 makes a missing entry fail.
    EXPECT_EQ(Stm->Dictionary()->IntegerFor("Length", -1), static_cast<int32_t>(Stm->FStream.size()));
    Crypt.DecryptObject(Key, Stm);
    EXPECT_EQ(Stm->FStream, "stream data");
    EXPECT_EQ(Stm->Dictionary()->StringValue("T"), "x");
  }
}

TEST(SmartPDFCryptObjects, DecryptionLeavesXRefStreamsAndClearMetadata) {
  // The dictionary is left open so that the loop can add EncryptMetadata or just close it.
  const ByteString Base = "<< /Filter /Standard /V 4 /R 4 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /V2 "
                          "/Length 16 >> >> /P -4 ";
  for (bool Clear : {false, true}) {
    auto CryptPtr = CryptOf(Base + (Clear ? "/EncryptMetadata false >>" : ">>"));
    TSmartPDFCrypt& Crypt = *CryptPtr;
    Crypt.IndObjEncKey = ByteString(16, '\x03');
    TPDFStructure S;
    // The streams hold plain data that was never encrypted. RC4 decryption would scramble it, so
    // unchanged bytes show that a stream was skipped.
    auto* XRef = S.NewStreamWithDict("xref data", dynamic_cast<TPDFDictionary*>(S.Decode("<< /Type /XRef >>")));
    auto* Meta =
        S.NewStreamWithDict("<x:xmpmeta/>", dynamic_cast<TPDFDictionary*>(S.Decode("<< /Type /Metadata >>")));
    auto* Other = S.NewStreamWithDict("plain", nullptr);
    for (TPDFStream* Stm : {XRef, Meta, Other}) Crypt.DecryptObject(Crypt.ObjectKey(1, 0), Stm);
    EXPECT_EQ(XRef->FStream, "xref data");
    // One check for both passes: the metadata stays readable exactly when EncryptMetadata is
    // false.
    EXPECT_EQ(Meta->FStream == "<x:xmpmeta/>", Clear);
    EXPECT_NE(Other->FStream, "plain");
  }
}

TEST(SmartPDFCryptItems, UnencryptedAndUnknownFiles) {
  TSmartPDFCrypt Plain(TSmartPDFEncryption(), spDecrypted, "");
  // Pairs of item and expected answer. Item 42 shows that a number outside the known items gets
  // 11, like those that do not apply to an unencrypted file.
  const std::pair<int32_t, int32_t> PlainItems[] = {{0, 0},  {1, 2},  {2, 2},  {3, 4},  {4, 6},  {7, 6},
                                                    {9, 6},  {10, 11}, {11, 11}, {12, 11}, {13, 11}, {42, 11}};
  for (auto [Item, Expected] : PlainItems) EXPECT_EQ(Plain.SecurityInfo(Item), Expected) << Item;
  // Without encryption the empty password counts as the user password, and any other is refused.
  EXPECT_TRUE(Plain.IsUserPassword(""));
  EXPECT_FALSE(Plain.IsUserPassword("x"));
  TSmartPDFCrypt Unknown(TSmartPDFEncryption(), spUnknownEncryption, "");
  for (int32_t Item = 0; Item < 15; ++Item) EXPECT_EQ(Unknown.SecurityInfo(Item), 9);
  // Another handler: encrypted, and no password opens it.
  auto OtherPtr = CryptOf("<< /Filter /FOO /V 2 /R 3 /P -4 >>", "");
  TSmartPDFCrypt& Other = *OtherPtr;
  EXPECT_FALSE(Other.IsUserPassword(""));
  EXPECT_FALSE(Other.IsOwnerPassword(""));
  // Item 0 tells encrypted (1) from unencrypted (0), even when the handler is not supported.
  EXPECT_EQ(Other.SecurityInfo(0), 1);
}

// 56 bits is neither 40 nor 128, so the strength reads as variable (14) and item 13 gives the
// length in bits. For the unencrypted crypt item 13 is 11.
TEST(SmartPDFCryptItems, VariableLengthRC4) {
  auto CryptPtr = CryptOf("<< /Filter /Standard /V 2 /R 3 /Length 56 /P -4 >>", "");
  TSmartPDFCrypt& Crypt = *CryptPtr;
  EXPECT_EQ(Crypt.SecurityInfo(10), 14);
  EXPECT_EQ(Crypt.SecurityInfo(13), 56);
  EXPECT_EQ(Crypt.EncryptionStrength(), ssVariable);
}

}  // namespace
}  // namespace zembra
