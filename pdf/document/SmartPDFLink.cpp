// TSmartPDFLink: opening a file or stream for direct access.
#include "pdf/document/SmartPDFLink.h"

#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/SmartPDFDocument.h"

namespace zembra {

// Opens a PDF in stages: stream, reader, information object with password check, then the document
// over the reader. Both constructors end in OpenStream and catch what it throws, so callers must
// test Okay() before using Doc(). A failure in any stage releases the stages before it, in the
// order document, information, reader, because the later ones refer to the earlier.
TSmartPDFLink::TSmartPDFLink(TStream* InputStream, const ByteString& Password) {
  try {
    OpenStream(InputStream, Password);
  } catch (...) {
    FDoc.reset();
    FInfo.reset();
    FReader.reset();
    FOkay = false;
    if (FOpenProblem.empty()) FOpenProblem = "BadStructure";
  }
}

TSmartPDFLink::TSmartPDFLink(const WideString& InputFile, const ByteString& Password, bool ReadOnly)
    : FReadOnly(ReadOnly), FFileName(InputFile) {
  try {
    if (!WideFileExists(InputFile)) {
      FOpenProblem = "FileNotFound";
      return;
    }
    constexpr uint16_t kReadOnly = fmOpenRead | fmShareDenyWrite;        // 32
    constexpr uint16_t kReadWrite = fmOpenReadWrite | fmShareDenyWrite;  // 34
    std::unique_ptr<TZembraWideFileStream> S;
    // Leaves S empty on any failure, exceptions included, so the caller can simply try the next
    // mode.
    auto TryOpen = [&](uint16_t Mode) {
      try {
        if (WideFileCanOpen(InputFile, Mode)) S = OpenWideFileStream(InputFile, Mode);
      } catch (...) {
        S.reset();
      }
    };
    if (ReadOnly) {
      TryOpen(kReadOnly);
    } else {
      TryOpen(kReadWrite);
      if (!S) {
        TryOpen(kReadOnly);
        if (S) FReadOnlyAccess = true;
      }
    }
    if (!S) {
      FOpenProblem = "CouldNotOpen";
      return;
    }
    // The link takes ownership before the reader is made, since the reader keeps using the stream
    // after this constructor returns.
    FInputStream = std::move(S);
    OpenStream(FInputStream.get(), Password);
  } catch (...) {
    // The link reports whatever state it reached; never half open.
    FDoc.reset();
    FInfo.reset();
    FReader.reset();
    FOkay = false;
  }
}

TSmartPDFLink::~TSmartPDFLink() {
  // The document refers to the reader and the info: it goes first.
  FDoc.reset();
  FInfo.reset();
  FReader.reset();
  // Left to the language, members would go in reverse order of declaration and the stream would
  // end before the reader built on it. Resetting by hand puts it last.
  FInputStream.reset();
}

void TSmartPDFLink::OpenStream(TStream* AStream, const ByteString& Password) {
  FOpenProblem.clear();
  FDoc.reset();
  FInfo.reset();
  FReader.reset();
  FOkay = false;
  FStream = AStream;
  if (!AStream) {
    FOpenProblem = "BadStructure";
    return;
  }
  FReader = std::make_unique<TSmartPDFReader>(AStream);
  if (FReader->ErrorCode() != ecNone) {
    FOpenProblem = "BadStructure";
    FReader.reset();
    return;
  }
  FInfo = std::make_unique<TSmartPDFInfo>(FReader.get(), Password, true);
  switch (FInfo->Encrypted()) {
    case spEncrypted:
      // An encrypted file opens only if the password passes; the check is skipped for spDecrypted.
      if (FInfo->CheckPassword(Password))
        FOkay = true;
      else
        FOpenProblem = "BadPassword";
      break;
    case spDecrypted:
      FOkay = true;
      break;
    default:
      // Another security handler: not opened, no problem word.
      break;
  }
  if (FOkay) {
    FInfo->SetPassword(Password);
    FDoc = std::make_unique<TSmartPDFDocument>(FReader.get());
    FDoc->SetSmartInfo(FInfo.get());
  } else {
    FInfo.reset();
    FReader.reset();
  }
}

}  // namespace zembra
