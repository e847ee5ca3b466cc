// Embedded-file operations: files attached to the selected document under a
// title, their properties and contents.
#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

// Building the spec and attaching it happen in one call here; AddEmbeddedFile followed by
// AddFileAttachment does the same in two steps. An empty title or a missing file returns 0 before
// the document is touched.
int32_t TZembra::EmbedFile(const WideString& Title, const WideString& FileName, const WideString& MIMEType) {
  return Guard(0, [&] {
    if (Title.empty() || !WideFileExists(FileName)) return 0;
    TPDFDocument* Doc = FState->SelDoc;
    TPDFIndRef* Spec = Doc->MakeEmbeddedFileSpec(FileName, WideToAnsi(MIMEType));
    return Spec && Doc->AttachFile(WideToAnsi(Title), Spec) ? 1 : 0;
  });
}

// Makes the file spec without giving it a title, and returns its object and generation number
// packed into one ID. AddFileAttachment unpacks that ID, so 0 is kept for failure.
int32_t TZembra::AddEmbeddedFile(const WideString& FileName, const WideString& MIMEType) {
  return Guard(0, [&] {
    if (!WideFileExists(FileName)) return 0;
    TPDFIndRef* Spec = FState->SelDoc->MakeEmbeddedFileSpec(FileName, WideToAnsi(MIMEType));
    return Spec ? ObjectRefToID(Spec->ObjNum, Spec->GenNum) : 0;
  });
}

int32_t TZembra::AddFileAttachment(const WideString& Title, int32_t EmbeddedFileID) {
  return Guard(0, [&] {
    int32_t ObjNum = 0, GenNum = 0;
    // ObjectRefFromID fills in ObjNum and GenNum, so it has to succeed before the reference below
    // is built from them.
    if (Title.empty() || !ObjectRefFromID(EmbeddedFileID, ObjNum, GenNum)) return 0;
    TPDFDocument* Doc = FState->SelDoc;
    // This reference exists only to pass the spec to AttachFile. It is removed whether or not
    // attaching worked, which is why the outcome is held in Attached first.
    TPDFIndRef* Spec = Doc->Structure()->NewIndirectRef(ObjNum, GenNum);
    const bool Attached = Doc->AttachFile(WideToAnsi(Title), Spec);
    Doc->Structure()->RemoveObject(Spec);
    return Attached ? 1 : 0;
  });
}

int32_t TZembra::EmbeddedFileCount() {
  return Guard(0, [&] { return FState->SelDoc->EmbeddedFileCount(); });
}

int32_t TZembra::GetEmbeddedFileID(int32_t Index) {
  return Guard(0, [&] {
    TPDFIndRef* Spec = FState->SelDoc->GetEmbeddedFile(Index);
    return Spec ? ObjectRefToID(Spec->ObjNum, Spec->GenNum) : 0;
  });
}

WideString TZembra::GetEmbeddedFileStrProperty(int32_t Index, int32_t Tag) {
  return Guard(WideString(), [&] { return FState->SelDoc->GetEmbeddedFileStrProperty(Index, Tag); });
}

int32_t TZembra::GetEmbeddedFileIntProperty(int32_t Index, int32_t Tag) {
  return Guard(0, [&] { return FState->SelDoc->GetEmbeddedFileIntProperty(Index, Tag); });
}

int32_t TZembra::SetEmbeddedFileStrProperty(int32_t Index, int32_t Tag, const WideString& NewValue) {
  return Guard(0, [&] { return FState->SelDoc->SetEmbeddedFileStrProperty(Index, Tag, NewValue) ? 1 : 0; });
}

// An empty result can mean an empty file as well as a failure, because the fallback given to Guard
// is also an empty string.
ByteString TZembra::GetEmbeddedFileContentToString(int32_t Index) {
  return Guard(ByteString(), [&] { return FState->SelDoc->GetEmbeddedFileContentToString(Index); });
}

int32_t TZembra::GetEmbeddedFileContentToStream(int32_t Index, TStream& OutStream) {
  return Guard(0, [&] {
    const ByteString Data = FState->SelDoc->GetEmbeddedFileContentToString(Index);
    // Empty content returns 0 with nothing written, so 0 does not by itself mean that the stream
    // failed.
    if (Data.empty()) return 0;
    const int64_t Size = static_cast<int64_t>(Data.size());
    // A short write counts as failure, but the bytes already written are not taken back from the
    // stream.
    return OutStream.Write(Data.data(), Size) == Size ? 1 : 0;
  });
}

int32_t TZembra::GetEmbeddedFileContentToFile(int32_t Index, const WideString& FileName) {
  return Guard(0, [&] {
    const ByteString Data = FState->SelDoc->GetEmbeddedFileContentToString(Index);
    // The file is made even for an empty content, and replaced only once
    // every byte is written.
    TSmartPDFSafeFile Out(FileName, false);
    const int64_t Size = static_cast<int64_t>(Data.size());
    // Returning here skips Commit, so a partial write does not replace an existing target.
    if (Size > 0 && Out.Write(Data.data(), Size) != Size) return 0;
    if (!Out.Commit()) return 0;
    // Empty content returns 0 although the empty file has just been committed, so a caller cannot
    // read 0 as "no file was made".
    return Data.empty() ? 0 : 1;
  });
}

int32_t TZembra::RemoveEmbeddedFile(int32_t Index) {
  return Guard(0, [&] { return FState->SelDoc->RemoveEmbeddedFile(Index) ? 1 : 0; });
}

}  // namespace zembra
