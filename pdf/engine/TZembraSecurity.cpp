// The engine's security operations: the numbered security items, status,
// strength and algorithm of the selected document; encrypting, decrypting
// and fingerprinting that document; and encrypting or decrypting a whole
// file object by object through the direct-access reader and writer,
// without loading it.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"
#include "pdf/core/PDFSecurityCheck.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/SmartPDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

namespace fs = std::filesystem;

// Bits 16-23 of a permission value: its low byte combined with this constant,
// so that a value not made by EncodePermissions is noticed.
constexpr uint32_t kPermissionCheck = 0x96;

uint32_t PermissionCheckByte(int32_t APermissions) {
  return (static_cast<uint32_t>(APermissions) & 0xFFu) ^ kPermissionCheck;
}

bool PermissionCheckValid(int32_t APermissions) {
  return ((static_cast<uint32_t>(APermissions) >> 16) & 0xFFu) == PermissionCheckByte(APermissions);
}

// "1.7" > "1.6" > "1.10"? Versions compare by major, then minor number.
bool VersionBelow(const ByteString& AVersion, int AMajor, int AMinor) {
  int Major = 0, Minor = 0;
  size_t I = 0;
  while (I < AVersion.size() && AVersion[I] >= '0' && AVersion[I] <= '9' && Major < 1000)
    Major = Major * 10 + (AVersion[I++] - '0');
  if (I < AVersion.size() && AVersion[I] == '.') ++I;
  while (I < AVersion.size() && AVersion[I] >= '0' && AVersion[I] <= '9' && Minor < 1000)
    Minor = Minor * 10 + (AVersion[I++] - '0');
  return Major < AMajor || (Major == AMajor && Minor < AMinor);
}

// Old cross-reference and object streams say nothing in a file written with
// one classic table and every object direct; they are written as null.
bool IsStructureStream(TPDFObject* AObj) {
  auto* Stm = AsStream(AObj);
  if (!Stm || !Stm->Dictionary()) return false;
  const ByteString Type = Stm->Dictionary()->DictType();
  return Type == "XRef" || Type == "ObjStm";
}

TSmartPDFEncryptionStrength SmartStrength(int32_t AStrength) {
  switch (AStrength) {
    case 0: return ssStd;
    case 1: return ss128Bit;
    case 2: return ssAES128Bit;
    default: return ssAES256Bit;
  }
}

TPDFEncryptionStrength DocumentStrength(int32_t AStrength) {
  switch (AStrength) {
    case 0: return esStd;
    case 1: return es128Bit;
    case 2: return esAES128Bit;
    default: return esAES256Bit;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The selected document

int32_t TZembra::EncodePermissions(int32_t CanPrint, int32_t CanCopy, int32_t CanChange, int32_t CanAddNotes,
                                   int32_t CanFillFields, int32_t CanCopyAccess, int32_t CanAssemble,
                                   int32_t CanPrintFull) try {
  const int32_t Flags[8] = {CanPrint,      CanCopy,       CanChange,   CanAddNotes,
                            CanFillFields, CanCopyAccess, CanAssemble, CanPrintFull};
  uint32_t Value = 0;
  for (int I = 0; I < 8; ++I)
    if (Flags[I] == 1) Value |= 1u << I;
  Value |= PermissionCheckByte(static_cast<int32_t>(Value)) << 16;
  return static_cast<int32_t>(Value);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SecurityInfo(int32_t SecurityItem) {
  ClearErrorCode();
  return Guard(11, [&] { return FState->SelDoc->SecurityInfo(SecurityItem); });
}

int32_t TZembra::EncryptionStatus() {
  return Guard(0, [&] {
    switch (FState->SelDoc->Encrypted()) {
      case peDecrypted: return 0;
      case peEncrypted: return 1;
      case peUnknownEncryption: return 2;
    }
    return 0;
  });
}

int32_t TZembra::EncryptionStrength() {
  return Guard(0, [&] { return FState->SelDoc->EncryptionStrength(); });
}

int32_t TZembra::EncryptionAlgorithm() {
  return Guard(0, [&] { return FState->SelDoc->EncryptionAlgorithm(); });
}

int32_t TZembra::Encrypt(const WideString& Owner, const WideString& User, int32_t Strength, int32_t Permissions) {
  ClearErrorCode();
  return Guard(0, zeEncryptFailed, [&] {
    if (FState->SelDoc->PDFAMode() == 1 || FState->SelDoc->PDFAMode() == 2) {
      SetErrorCode(zePDFAForbids);
      return 0;
    }
    if (EncryptionStatus() != 0) {
      SetErrorCode(zeDocumentEncrypted);
      return 0;
    }
    if (Strength < 0 || Strength > 3) {
      SetErrorCode(zeEncryptStrength);
      return 0;
    }
    if (!PermissionCheckValid(Permissions)) {
      SetErrorCode(zeEncryptPermissions);
      return 0;
    }
    TPDFPermissions Perm;
    TPDFExtraPermissions Extra;
    for (int I = 0; I < 4; ++I) {
      if (Permissions & (1 << I)) Perm.Include(static_cast<TPDFPermission>(I));
      if (Permissions & (1 << (I + 4))) Extra.Include(static_cast<TPDFExtraPermission>(I));
    }
    if (!FState->SelDoc->Encrypt(WideToAnsi(Owner), WideToAnsi(User), DocumentStrength(Strength), Perm, Extra)) {
      SetErrorCode(zeEncryptFailed);
      return 0;
    }
    // AES needs a newer header than the document may have.
    if (Strength == 2 && VersionBelow(FState->SelDoc->Version(), 1, 6)) FState->SelDoc->SetVersion("1.6");
    if (Strength == 3 && VersionBelow(FState->SelDoc->Version(), 1, 7)) FState->SelDoc->SetVersion("1.7");
    return 1;
  });
}

int32_t TZembra::Decrypt() {
  return Guard(0, [&] {
    if (!FState->SelDoc->Decrypt()) return 0;
    // Page state is rebuilt from the decrypted objects.
    if (TPDFPageTree* Tree = FState->SelDoc->PageTree()) Tree->SetPage(Tree->Page());
    return 1;
  });
}

int32_t TZembra::EncryptWithFingerprint(const WideString& Fingerprint) {
  ClearErrorCode();
  return Guard(0, [&] {
    if (EncryptionStatus() != 0) {
      SetErrorCode(zeDocumentEncrypted);
      return 0;
    }
    FState->SelDoc->FingerprintKey = FState->FingerprintKey;
    return FState->SelDoc->EncryptWithFingerprint(WideToAnsi(Fingerprint)) ? 1 : 0;
  });
}

WideString TZembra::GetEncryptionFingerprint() {
  return Guard(WideString(), [&] {
    FState->SelDoc->FingerprintKey = FState->FingerprintKey;
    return AnsiToWide(FState->SelDoc->EncryptionFingerprint());
  });
}

// ---------------------------------------------------------------------------
// Whole files

namespace {

// What a file pass needs open, released in reverse order on every path.
struct TFilePass {
  std::unique_ptr<TZembraWideFileStream> Input;
  std::unique_ptr<TBufferedInputStream> BufferedInput;
  std::unique_ptr<TSmartPDFSafeFile> Output;
  std::unique_ptr<TBufferedOutputStream> BufferedOutput;
  std::unique_ptr<TSmartPDFReader> Reader;
  std::unique_ptr<TSmartPDFInfo> Info;
  std::unique_ptr<TSmartPDFDocument> Doc;
  std::unique_ptr<TSmartPDFWriter> Writer;

  ~TFilePass() {
    Writer.reset();
    Doc.reset();
    Info.reset();
    Reader.reset();
    BufferedOutput.reset();
    Output.reset();  // not committed: the temporary file goes, the target stays
    BufferedInput.reset();
    Input.reset();
  }
};

// Opens the input, makes sure the output may be written and is not the
// input, starts the output beside its target and reads the input's
// structure. Stage follows the steps, for the code an exception answers.
// 0, or the code to answer.
int32_t OpenFilePass(TFilePass& F, const WideString& AInput, const WideString& AOutput, int32_t& Stage) {
  if (!WideFileExists(AInput)) return zeInputUnreadable;
  F.Input = std::make_unique<TZembraWideFileStream>(AInput, fmOpenRead | fmShareDenyWrite);
  Stage = zeOutputNotDeletable;
  if (SameFile(AInput, AOutput) || !CanReplace(AOutput)) return zeOutputNotDeletable;
  Stage = zeOutputWriteFailed;
  F.Output = std::make_unique<TSmartPDFSafeFile>(AOutput, false);
  // Objects are read and written one at a time: both sides go through
  // buffers, not a system call or two each.
  F.BufferedOutput = std::make_unique<TBufferedOutputStream>(*F.Output);
  F.BufferedInput = std::make_unique<TBufferedInputStream>(*F.Input);
  F.Reader = std::make_unique<TSmartPDFReader>(F.BufferedInput.get());
  if (F.Reader->ErrorCode() != ecNone || !F.Reader->TrailerDict()) return zeInputNotPDF;
  return zeNoError;
}

// The copy of a file must carry the input's pages: a page tree that does not
// resolve (a damaged file) is refused rather than written without them. The
// document stays open in the pass; APages gets the page object numbers.
bool OpenPageTree(TFilePass& F, std::unordered_set<int32_t>& APages) {
  F.Doc = std::make_unique<TSmartPDFDocument>(F.Reader.get());
  std::vector<int32_t> Numbers;
  bool Whole = false;
  F.Doc->CountTreePages(&Numbers, &Whole);
  if (!Whole) return false;
  APages.insert(Numbers.begin(), Numbers.end());
  return true;
}

}  // namespace

int32_t TZembra::EncryptFile(const WideString& InputFileName, const WideString& OutputFileName,
                             const WideString& Owner, const WideString& User, int32_t Strength,
                             int32_t Permissions) try {
  ClearErrorCode();
  if (Strength < 0 || Strength > 3) {
    SetErrorCode(zeFileEncryptStrength);
    return 0;
  }
  if (!PermissionCheckValid(Permissions)) {
    SetErrorCode(zeFileEncryptPermissions);
    return 0;
  }
  TFilePass F;
  // The code a failure answers depends on how far the pass got.
  int32_t Stage = zeInputUnreadable;
  const int32_t Result = Guard(-1, [&] {
    if (const int32_t Code = OpenFilePass(F, InputFileName, OutputFileName, Stage)) {
      SetErrorCode(Code);
      return 0;
    }
    F.Info = std::make_unique<TSmartPDFInfo>(F.Reader.get(), ByteString(), false);
    if (F.Info->Encrypted() != spDecrypted) {
      SetErrorCode(zeInputEncrypted);
      return 0;
    }
    std::unordered_set<int32_t> Pages;
    if (!OpenPageTree(F, Pages)) {
      SetErrorCode(zeInputNotPDF);
      return 0;
    }
    TSmartPDFReader& Reader = *F.Reader;
    Reader.FixTrailer();
    Reader.TrailerDict()->PurgeKey("Prev");
    const int32_t N = Reader.ObjectCount();
    TSmartPDFPermissions Perm;
    TSmartPDFExtraPermissions Extra;
    for (int I = 0; I < 4; ++I) {
      if (Permissions & (1 << I)) Perm.Include(static_cast<TSmartPDFPermission>(I));
      if (Permissions & (1 << (I + 4))) Extra.Include(static_cast<TSmartPDFExtraPermission>(I));
    }
    TPDFDictionary* EncryptDict =
        F.Info->Encrypt(WideToAnsi(Owner), WideToAnsi(User), SmartStrength(Strength), Perm, Extra, N + 1);
    if (!EncryptDict) {
      SetErrorCode(zeOutputWriteFailed);
      return 0;
    }
    F.Writer = std::make_unique<TSmartPDFWriter>(F.BufferedOutput.get());
    F.Writer->New(Strength == 3 ? "1.7" : Strength == 2 ? "1.6" : "1.4");
    FState->SubProgressScale = 1.0;
    FState->SubProgressOffset = 0;
    for (int32_t Num = 1; Num <= N; ++Num) {
      ReportProgress(static_cast<int32_t>(static_cast<int64_t>(Num) * 100 / N));
      const int32_t Gen = Reader.GetGenNum(Num);
      // Each object is parsed into a structure of its own and dropped after
      // writing, so memory stays bounded for any file size.
      TPDFStructure S;
      TPDFObject* Obj = Reader.GetObject(Num, &S);
      if (Pages.count(Num) && !AsDictionary(Obj)) {
        SetErrorCode(zeInputNotPDF);
        return 0;
      }
      if (!Obj || IsStructureStream(Obj)) {
        F.Writer->AddObject(Num, Gen, "null");
        continue;
      }
      F.Info->CryptObject(Obj, Num, Gen);
      F.Writer->AddObject(Num, Gen, *Obj);
    }
    ReportProgress(100);
    F.Writer->AddObject(N + 1, 0, EncryptDict->Output());
    F.Writer->AddTrailer(Reader.TrailerDict(), 0, false);
    F.BufferedOutput->Flush();
    if (!F.Output->Commit()) {
      SetErrorCode(zeOutputWriteFailed);
      return 0;
    }
    return 1;
  });
  if (Result >= 0) return Result;
  SetErrorCode(Stage);
  return 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DecryptFile(const WideString& InputFileName, const WideString& OutputFileName,
                             const WideString& Password) try {
  ClearErrorCode();
  TFilePass F;
  // The code a failure answers depends on how far the pass got.
  int32_t Stage = zeInputUnreadable;
  const int32_t Result = Guard(-1, [&] {
    if (const int32_t Code = OpenFilePass(F, InputFileName, OutputFileName, Stage)) {
      SetErrorCode(Code);
      return 0;
    }
    const ByteString Pw = WideToAnsi(Password);
    F.Info = std::make_unique<TSmartPDFInfo>(F.Reader.get(), Pw, false);
    if (F.Info->Encrypted() == spDecrypted) {
      SetErrorCode(zeInputNotEncrypted);
      return 0;
    }
    if (!F.Info->EncryptionSupported()) {
      SetErrorCode(zeEncryptionNotSupported);
      return 0;
    }
    if (!F.Info->CheckPassword(Pw)) {
      SetErrorCode(zeWrongPassword);
      return 0;
    }
    F.Info->SetPassword(Pw);
    std::unordered_set<int32_t> Pages;
    if (!OpenPageTree(F, Pages)) {
      SetErrorCode(zeInputNotPDF);
      return 0;
    }
    TSmartPDFReader& Reader = *F.Reader;
    // The old Encrypt dictionary's own object is not encrypted.
    int32_t EncryptNum = 0;
    if (auto* Ref = Reader.TrailerDict()->RefFor("Encrypt"))
      EncryptNum = Ref->ObjNum;
    Reader.FixTrailer();
    Reader.TrailerDict()->PurgeKey("Prev");
    Reader.TrailerDict()->PurgeKey("Encrypt");
    const int32_t N = Reader.ObjectCount();
    const bool AES = F.Info->Crypt->Encryption().Algorithm == eaAES;
    const bool MetadataEncrypted = F.Info->Crypt->Encryption().EncryptMetadata;
    F.Writer = std::make_unique<TSmartPDFWriter>(F.BufferedOutput.get());
    F.Writer->New("1.4");
    FState->SubProgressScale = 1.0;
    FState->SubProgressOffset = 0;
    for (int32_t Num = 1; Num <= N; ++Num) {
      ReportProgress(static_cast<int32_t>(static_cast<int64_t>(Num) * 100 / N));
      const int32_t Gen = Reader.GetGenNum(Num);
      TPDFStructure S;
      TPDFObject* Obj = Reader.GetObject(Num, &S);
      if (Pages.count(Num) && !AsDictionary(Obj)) {
        SetErrorCode(zeInputNotPDF);
        return 0;
      }
      if (!Obj || IsStructureStream(Obj) || Num == EncryptNum) {
        F.Writer->AddObject(Num, Gen, "null");
        continue;
      }
      // Objects of an object stream came out of a stream decrypted as a
      // whole; decrypting them again would garble them.
      // AES data with a bad padding would come out empty: the file is
      // damaged, and no output is made rather than one missing content.
      if (!Reader.IsCompact(Num)) {
        if (AES && !AESObjectValid(F.Info->Crypt->ObjectKey(Num, Gen), Obj, MetadataEncrypted)) {
          SetErrorCode(zeInputNotPDF);
          return 0;
        }
        F.Info->DecryptObject(Obj, Num, Gen);
      }
      F.Writer->AddObject(Num, Gen, *Obj);
    }
    ReportProgress(100);
    F.Writer->AddTrailer(Reader.TrailerDict(), 0, false);
    F.BufferedOutput->Flush();
    if (!F.Output->Commit()) {
      SetErrorCode(zeOutputWriteFailed);
      return 0;
    }
    return 1;
  });
  if (Result >= 0) return Result;
  SetErrorCode(Stage);
  return 0;
} catch (...) {
  return GuardFailure(0);
}

}  // namespace zembra
