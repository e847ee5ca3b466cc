// Direct-access operations of the engine: files that stay on disk, opened
// through a TSmartPDFLink, changed object by object and written anew or
// extended by an incremental update.
//
// A full save never writes over its own input (402) and goes through a
// temporary file beside the target that replaces it only when complete. An
// incremental update is appended to the input only once it is complete in
// memory; a failed append cuts the input back to its old size.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "pdf/core/PDFSecurity.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/SmartPDFDocument.h"
#include "pdf/document/SmartPDFFields.h"
#include "pdf/document/SmartPDFLink.h"
#include "pdf/document/SmartPDFPageEdit.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// Names are the system code page's bytes of the key (ASCII keys in practice).
ByteString KeyBytes(const WideString& K) { return WideToUTF8(K); }

}  // namespace

// ===========================================================================
// Handles

TSmartPDFLink* TZembra::DALinkFromHandle(int32_t FileHandle) const {
  // An id counts as a file handle only while its link is still in OpenFiles. Anything else gives
  // nullptr, which the callers treat as an invalid handle.
  auto* L = FromID<TSmartPDFLink>(FileHandle);
  if (!L) return nullptr;
  for (const auto& F : FState->OpenFiles)
    if (F.get() == L) return L;
  return nullptr;
}

// Accepts a null Link, so callers may pass the result of DALinkFromHandle straight in. A non-null
// result therefore proves that the link, its document and the page all exist, and callers need to
// test nothing else. A reference that this link's document does not know as a page is refused.
TPDFIndRef* TZembra::DAPageFromID(TSmartPDFLink* Link, int32_t PageRef) const {
  if (!Link || !Link->Doc()) return nullptr;
  auto* R = FromID<TPDFIndRef>(PageRef);
  return R && Link->Doc()->IsPage(R) ? R : nullptr;
}

// Shared end of the three open functions. The link has already tried to open its input when it
// arrives here. On success it is kept and its id returned. On failure the reason becomes an error
// code and the link is let go with the parameter.
int32_t TZembra::DAOpenLink(std::shared_ptr<TSmartPDFLink> Link) {
  if (Link->Okay()) {
    // The list must hold the link before its address goes out as a handle, because
    // DALinkFromHandle accepts only pointers found in that list.
    FState->OpenFiles.push_back(Link);
    return ObjectToID(Link.get());
  }
  // The text belongs to the link, which the parameter keeps alive during the comparison. A reason
  // not listed below leaves the error code as the caller cleared it and shows only in the result
  // 0.
  const ByteString& P = Link->OpenProblem();
  if (P == "CouldNotOpen")
    SetErrorCode(zeInputUnreadable);
  else if (P == "BadPassword")
    SetErrorCode(zeWrongPassword);
  else if (P == "BadStructure")
    SetErrorCode(zeInputNotPDF);
  else if (P == "FileNotFound")
    SetErrorCode(zeInputNotFound);
  return 0;
}

// Failures arrive in two ways: the link notes a reason, which DAOpenLink translates, or its
// construction throws, for which Guard is given zeInputUnreadable.
int32_t TZembra::DAOpenFile(const WideString& InputFileName, const WideString& Password) {
  ClearErrorCode();
  return Guard(0, zeInputUnreadable, [&] {
    return DAOpenLink(std::make_shared<TSmartPDFLink>(InputFileName, WideToUTF8(Password), false));
  });
}

// Differs from DAOpenFile only in the last constructor argument. Such a link can still be changed
// in memory and saved elsewhere, but DAAppendFile answers 2 for a link that reports itself
// read-only.
int32_t TZembra::DAOpenFileReadOnly(const WideString& InputFileName, const WideString& Password) {
  ClearErrorCode();
  return Guard(0, zeInputUnreadable, [&] {
    return DAOpenLink(std::make_shared<TSmartPDFLink>(InputFileName, WideToUTF8(Password), true));
  });
}

// With a stream there is no file to blame, so an exception during opening is reported as
// zeInputNotPDF. DASaveToStream later refuses this same stream as its output.
int32_t TZembra::DAOpenFromStream(TStream* InStream, const WideString& Password) {
  ClearErrorCode();
  return Guard(0, zeInputNotPDF,
               [&] { return DAOpenLink(std::make_shared<TSmartPDFLink>(InStream, WideToUTF8(Password))); });
}

// Ends the life of a handle and of the ids given out with it as owner, such as those from
// DAFindPage or DACapturePage. The successful save functions finish by calling this too. A second
// close of the same handle returns 0.
int32_t TZembra::DACloseFile(int32_t FileHandle) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) return 0;
  // The ids must go while the link is still alive. After the erase below L may point to freed
  // memory, and a remaining id would lead a later call to it.
  ForgetObjectsOwnedBy(L);
  ForgetObject(L);
  auto& Files = FState->OpenFiles;
  Files.erase(std::remove_if(Files.begin(), Files.end(), [L](const auto& F) { return F.get() == L; }), Files.end());
  return 1;
} catch (...) {
  // Exceptions from anywhere in the function body land here, and GuardFailure receives the value
  // that stands for failure.
  return GuardFailure(0);
}

// ===========================================================================
// Saving

bool TZembra::DAWriteWhole(TSmartPDFLink* Link, TStream& AOut, const ByteString& Version) {
  // Writes objects 1 to N and a trailer to AOut. There is no handler here: both callers run this
  // inside Guard and treat an exception like the result false. The link stays open, and closing it
  // is left to the callers.
  TSmartPDFDocument* Doc = Link->Doc();
  TSmartPDFReader* Rd = Link->Reader();
  TSmartPDFInfo* Info = Link->Info();
  // Crypt stays null for a file that is not encrypted, and the loop below takes null to mean that
  // nothing needs sealing.
  TSmartPDFCrypt* Crypt = Info && Info->Crypt && Info->Crypt->Encrypted() == spEncrypted ? Info->Crypt.get() : nullptr;
  TSmartPDFWriter W(&AOut);
  W.New(Version);
  // The date is set before the object count is read, so that an object this may add is still
  // inside the range that is written.
  Doc->SetInformation("ModDate", UTF8ToWide(PDFDateNow()));
  const int32_t N = Doc->ObjectCount();
  FState->SubProgressScale = 1.0;
  FState->SubProgressOffset = 0;
  // Holds objects parsed from the file only for being written. Changed objects belong to the
  // document and are fetched without it.
  auto Scratch = std::make_unique<TPDFStructure>();
  int32_t Parsed = 0;
  for (int32_t Num = 1; Num <= N; ++Num) {
    // The product is formed in 64 bits because Num * 100 would overflow 32 bits from object
    // 21474837 on. Object 50 of 200 reports 25.
    ReportProgress(static_cast<int32_t>(static_cast<int64_t>(Num) * 100 / std::max(1, N)));
    const bool Override = Doc->IsOverride(Num);
    TPDFObject* O = Doc->GetObject(Num, Override ? nullptr : Scratch.get());
    // A number of the file keeps its generation, which references name.
    const int32_t Gen = Doc->GetGenNum(Num);
    // Objects taken out of an object stream are plain text; standing alone in
    // an encrypted file they need their own key.
    const bool Seal = O && Crypt && Rd->IsCompact(Num);
    // The object is encrypted in place, so from here until it is decrypted again its strings in
    // memory are unreadable to other code.
    if (Seal) Crypt->EncryptObject(Crypt->ObjectKey(Num, Gen), O);
    // A number without an object is written as null rather than skipped, which keeps the numbering
    // free of gaps up to N.
    W.AddObject(Num, Gen, O ? O->Output() : ByteString("null"));
    // A changed object lives on in the document and must be plain again for later reads or another
    // save. One parsed into Scratch is thrown away, so it can stay encrypted.
    if (Seal && Override) Crypt->DecryptObject(Crypt->ObjectKey(Num, Gen), O);
    // Dropping the scratch structure from time to time keeps memory bounded for large files. The
    // counter passes 100 at the 101st object, so 250 objects replace it twice. This must come
    // after the write, since O may live in Scratch.
    if (++Parsed > 100) {
      Scratch = std::make_unique<TPDFStructure>();
      Parsed = 0;
    }
  }
  ReportProgressComplete();
  Rd->FixTrailer();
  TPDFDictionary* T = Rd->TrailerDict();
  if (!T) return false;
  // The trailer comes from the input and may carry its old Size, so that entry is removed before
  // the new one goes in. Size is one more than the highest object number because object 0 counts:
  // 12 objects give 13.
  T->PurgeKey("Size");
  T->Add("Size", T->FOwner->NewNumeric(static_cast<double>(N) + 1));
  // Offset 0 and true mark a document that stands alone, where DAAppendFile passes the length of
  // the existing file and false.
  W.AddTrailer(T, 0, true);
  return true;
}

// On success the handle is closed and no longer valid. On failure it stays open with its changes,
// so the caller can try again with another name.
int32_t TZembra::DASaveAsFile(int32_t FileHandle, const WideString& OutputFileName) try {
  ClearErrorCode();
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) {
    SetErrorCode(zeInvalidFileHandle);
    return 0;
  }
  // The output may not be the file being read (by any name or link), nor
  // anything that may not be replaced.
  if ((!L->FileName().empty() && SameFile(L->FileName(), OutputFileName)) || !CanReplace(OutputFileName)) {
    // Both refusals share this code and come before anything is created on the disk.
    SetErrorCode(zeOutputNotDeletable);
    return 0;
  }
  const bool Written = Guard(false, [&] {
    // Commit is reached only if the whole document was written. The reader is asked for its
    // version, so the copy keeps the one of the input.
    TSmartPDFSafeFile F(OutputFileName, false);
    return DAWriteWhole(L, F, L->Reader()->Version()) && F.Commit();
  });
  if (!Written) {
    // A false result from the writer, a failed Commit and an exception all end here with the same
    // code.
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  }
  // The file object has already gone out of scope with the lambda, so the output is finished
  // before the input is closed.
  DACloseFile(FileHandle);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// Follows the same steps as DASaveAsFile, but writes straight into the caller's stream. After a
// failure that stream may therefore hold part of a document, while the handle stays open.
int32_t TZembra::DASaveToStream(int32_t FileHandle, TStream* OutStream) try {
  ClearErrorCode();
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) {
    SetErrorCode(zeInvalidFileHandle);
    return 0;
  }
  // Objects are still being parsed from the input while the output is written, so writing into the
  // same stream would destroy what has yet to be read.
  if (!OutStream || OutStream == L->InputStream()) {
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  }
  if (!Guard(false, [&] { return DAWriteWhole(L, *OutStream, "1.4"); })) {
    SetErrorCode(zeOutputWriteFailed);
    return 0;
  }
  DACloseFile(FileHandle);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// Returns 1 when the update is on the disk, 2 for a link opened read-only and 0 otherwise. Only
// success closes the handle.
int32_t TZembra::DAAppendFile(int32_t FileHandle) try {
  ClearErrorCode();
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) return 0;
  if (L->ReadOnly()) return 2;
  TStream* In = L->InputStream();
  if (!In) return 0;
  // Minus one means that the input has not been touched yet. The failure branch relies on this to
  // know whether there is anything to cut off.
  int64_t OldSize = -1;
  const bool Appended = Guard(false, [&] {
    TSmartPDFDocument* Doc = L->Doc();
    TSmartPDFReader* Rd = L->Reader();
    // Setting the date first makes it one of the changes that WriteNewObjects collects.
    Doc->SetInformation("ModDate", UTF8ToWide(PDFDateNow()));
    TMemoryStream Mem;
    TSmartPDFWriter W(&Mem);
    // The trailer has to be put in order before WriteNewObjects, which returns the dictionary that
    // closes the update.
    Rd->FixTrailer();
    // Changed objects that lived in an object stream are written on their own:
    // in an encrypted file they are sealed with their own key for the write.
    TSmartPDFInfo* Info = L->Info();
    TSmartPDFCrypt* Crypt =
        Info && Info->Crypt && Info->Crypt->Encrypted() == spEncrypted ? Info->Crypt.get() : nullptr;
    // Remembers exactly which objects are encrypted for the write, so that the same ones are
    // decrypted afterwards.
    std::vector<std::pair<int32_t, TPDFObject*>> Sealed;
    if (Crypt)
      for (int32_t I = 0; I < Doc->OverrideCount(); ++I)
        if (Rd->IsCompact(Doc->OverrideNumber(I))) Sealed.push_back({Doc->OverrideNumber(I), Doc->OverrideObject(I)});
    // Generation 0 is right for all of these, because PDF gives objects inside object streams no
    // other generation.
    for (auto& [N, O] : Sealed) Crypt->EncryptObject(Crypt->ObjectKey(N, 0), O);
    TPDFDictionary* T = Doc->WriteNewObjects(&W);
    for (auto& [N, O] : Sealed) Crypt->DecryptObject(Crypt->ObjectKey(N, 0), O);
    // Nothing has been written at this point and OldSize is still -1, so the input is left alone
    // and no write error is set.
    if (!T) return false;
    OldSize = In->GetSize();
    // The update starts on a line of its own.
    ByteString Lead;
    if (OldSize > 0) {
      // Reading the last byte moves the stream position, which is why it is set again before the
      // update is written.
      In->SetPosition(OldSize - 1);
      const ByteString Last = In->ReadString(1);
      if (Last != "\n" && Last != "\r") Lead = "\n";
    }
    // Offsets in the file count from its header.
    const int64_t Offset = OldSize + static_cast<int64_t>(Lead.size()) - std::max<int64_t>(0, Rd->HeaderOffset());
    // The update continues with the kind of cross-reference the file already uses. Offset shifts
    // positions in Mem to positions in the file: 1000 old bytes without a final line break and a
    // header at byte 10 give 1000 + 1 - 10 = 991. A negative header offset counts as 0.
    if (Rd->HasXRefStream())
      W.AddXRefStream(T, Offset, false);
    else
      W.AddTrailer(T, Offset, false);
    In->SetPosition(OldSize);
    In->WriteString(Lead);
    In->WriteString(Mem.DataString());
    // The update counts once it is on the disk.
    if (auto* File = dynamic_cast<TZembraWideFileStream*>(In); File && ::fsync(File->Handle()) != 0)
      throw EWriteError("Stream write error");
    return true;
  });
  if (!Appended) {
    // A part-written update is taken off again: the file stays as it was.
    if (OldSize >= 0) {
      // The cut has a Guard of its own, so that a failure while repairing does not replace the
      // result of this function.
      Guard(false, [&] {
        In->SetSize(OldSize);
        return true;
      });
      // Set only when the old size was known and writing may have begun. Earlier failures return 0
      // without this code.
      SetErrorCode(zeOutputWriteFailed);
    }
    return 0;
  }
  DACloseFile(FileHandle);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Information and pages

WideString TZembra::DAGetInformation(int32_t FileHandle, const WideString& Key) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  return L ? L->Doc()->GetInformation(KeyBytes(Key)) : WideString();
} catch (...) {
  return GuardFailure(WideString());
}

// The key goes through the same conversion as in DAGetInformation, so a value is found again under
// the name it was set with. The change stays in memory until a save or an append.
int32_t TZembra::DASetInformation(int32_t FileHandle, const WideString& Key, const WideString& NewValue) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) return 0;
  L->Doc()->SetInformation(KeyBytes(Key), NewValue);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DAGetPageCount(int32_t FileHandle) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  return L ? L->Doc()->PageCount() : 0;
} catch (...) {
  return GuardFailure(0);
}

// Returns the total after the edit, not the number of pages added: a document of 3 pages asked for
// 2 more answers 5.
int32_t TZembra::DANewPages(int32_t FileHandle, int32_t PageCount) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) return 0;
  TSmartPDFPageEdit(*L->Doc()).NewPages(PageCount);
  return L->Doc()->PageCount();
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DANewPage(int32_t FileHandle) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) return 0;
  TPDFIndRef* R = TSmartPDFPageEdit(*L->Doc()).NewPage();
  // Registering the reference with L as owner lets DACloseFile withdraw the id together with the
  // document that holds the reference.
  return R ? ObjectToID(R, L) : 0;
} catch (...) {
  return GuardFailure(0);
}

// Pages count from 1. The id returned here is what the other page functions expect as PageRef, and
// it is valid until the file is closed.
int32_t TZembra::DAFindPage(int32_t FileHandle, int32_t Page) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L || Page < 1 || Page > L->Doc()->PageCount()) return 0;
  TPDFIndRef* R = L->Doc()->FindPage(Page);
  return R ? ObjectToID(R, L) : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DAHidePage(int32_t FileHandle, int32_t PageRef) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  if (!R) return 0;
  TSmartPDFPageEdit(*L->Doc()).HidePage(R);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// Moves one page next to another of the same file. Options 0 passes true to the page editor and
// any other value passes false.
int32_t TZembra::DAMovePage(int32_t FileHandle, int32_t PageRef, int32_t TargetPageRef, int32_t Options) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  TPDFIndRef* T = DAPageFromID(L, TargetPageRef);
  // Object numbers are compared instead of pointers, since two reference objects may name the same
  // page. Moving a page relative to itself is refused.
  if (!R || !T || R->ObjNum == T->ObjNum) return 0;
  return TSmartPDFPageEdit(*L->Doc()).MovePage(R, T, Options == 0);
} catch (...) {
  return GuardFailure(0);
}

// An unknown page also gives 0, which is the answer for an unrotated page, so a caller that must
// tell them apart has to check the id first.
int32_t TZembra::DAPageRotation(int32_t FileHandle, int32_t PageRef) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  return R ? L->Doc()->GetPageRotation(R) : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DARotatePage(int32_t FileHandle, int32_t PageRef, int32_t Angle, int32_t Options) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  // The remainder is 0 for negative and large multiples as well, so -90 and 450 pass on to the
  // page editor while 45 is refused.
  if (!R || Angle % 90 != 0) return 0;
  return TSmartPDFPageEdit(*L->Doc()).SetPageRotation(R, Angle, Options) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

double TZembra::DAGetPageWidth(int32_t FileHandle, int32_t PageRef) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  return R ? L->Doc()->GetPageWidth(R) : 0.0;
} catch (...) {
  return GuardFailure(0.0);
}

double TZembra::DAGetPageHeight(int32_t FileHandle, int32_t PageRef) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  return R ? L->Doc()->GetPageHeight(R) : 0.0;
} catch (...) {
  return GuardFailure(0.0);
}

// The sizes are passed on as given. Unlike the drawing functions, nothing here converts the
// caller's units or origin.
int32_t TZembra::DASetPageSize(int32_t FileHandle, int32_t PageRef, double PntWidth, double PntHeight) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  if (!R) return 0;
  TSmartPDFPageEdit(*L->Doc()).SetPageSize(R, PntWidth, PntHeight);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

double TZembra::DAGetPageBox(int32_t FileHandle, int32_t PageRef, int32_t BoxIndex, int32_t Dimension) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  // Boxes run from 1 to 5 and dimensions from 0 to 5. A refusal returns 0.0, which may also be a
  // genuine coordinate; DAHasPageBox answers whether the box is there.
  if (!R || BoxIndex < 1 || BoxIndex > 5 || Dimension < 0 || Dimension > 5) return 0.0;
  return TSmartPDFPageEdit(*L->Doc()).GetPageBox(R, BoxIndex, Dimension);
} catch (...) {
  return GuardFailure(0.0);
}

int32_t TZembra::DASetPageBox(int32_t FileHandle, int32_t PageRef, int32_t BoxIndex, double X1, double Y1, double X2,
                              double Y2) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  if (!R || BoxIndex < 1 || BoxIndex > 5) return 0;
  TSmartPDFPageEdit(*L->Doc()).SetPageBox(R, BoxIndex, X1, Y1, X2, Y2);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DAHasPageBox(int32_t FileHandle, int32_t PageRef, int32_t BoxIndex) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  return R && TSmartPDFPageEdit(*L->Doc()).HasPageBox(R, BoxIndex) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DACapturePage(int32_t FileHandle, int32_t PageRef) try {
  return DACapturePageEx(FileHandle, PageRef, 0);
} catch (...) {
  return GuardFailure(0);
}

// The captured form belongs to this link's document, so its id ends with the handle and is meant
// for drawing on pages of the same file.
int32_t TZembra::DACapturePageEx(int32_t FileHandle, int32_t PageRef, int32_t Options) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  if (!R) return 0;
  TPDFIndRef* X = TSmartPDFPageEdit(*L->Doc()).CapturePage(R, Options);
  return X ? ObjectToID(X, L) : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DADrawCapturedPage(int32_t FileHandle, int32_t DACaptureID, int32_t DestPageRef, double PntLeft,
                                    double PntBottom, double PntWidth, double PntHeight) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* D = DAPageFromID(L, DestPageRef);
  auto* X = FromID<TPDFIndRef>(DACaptureID);
  if (!D || !X) return 0;
  TSmartPDFPageEdit(*L->Doc()).DrawCapturedPage(D, X, PntLeft, PntBottom, PntWidth, PntHeight);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DADrawRotatedCapturedPage(int32_t FileHandle, int32_t DACaptureID, int32_t DestPageRef,
                                           double PntLeft, double PntBottom, double PntWidth, double PntHeight,
                                           double Angle) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* D = DAPageFromID(L, DestPageRef);
  auto* X = FromID<TPDFIndRef>(DACaptureID);
  // A NaN or infinite angle would spoil the rotation matrix, so it is refused before anything is
  // added to the page.
  if (!D || !X || !std::isfinite(Angle)) return 0;
  TSmartPDFPageEdit(*L->Doc()).DrawRotatedCapturedPage(D, X, PntLeft, PntBottom, PntWidth, PntHeight, Angle);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

ByteString TZembra::DAGetPageContentToString(int32_t FileHandle, int32_t PageRef) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  if (!R) return ByteString();
  // Objects parsed for this call live only until the return. That is enough because the content is
  // handed back as a string of its own.
  TPDFStructure Scratch;
  return TSmartPDFPageEdit(*L->Doc()).GetPageContents(R, &Scratch);
} catch (...) {
  return GuardFailure(ByteString());
}

int32_t TZembra::DAGetAnnotationCount(int32_t FileHandle, int32_t PageRef) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFIndRef* R = DAPageFromID(L, PageRef);
  return R ? TSmartPDFPageEdit(*L->Doc()).GetAnnotationCount(R) : 0;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Objects and fields

int32_t TZembra::DAGetObjectCount(int32_t FileHandle) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  // Numbers without an object are included: DAWriteWhole walks from 1 to this count and writes
  // null for the gaps.
  return L ? L->Doc()->ObjectCount() : 0;
} catch (...) {
  return GuardFailure(0);
}

ByteString TZembra::DAGetObjectToString(int32_t FileHandle, int32_t ObjectNumber) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) return ByteString();
  TPDFStructure Scratch;
  TPDFObject* O = L->Doc()->GetObject(ObjectNumber, &Scratch);
  return O ? O->Output() : ByteString();
} catch (...) {
  return GuardFailure(ByteString());
}

int32_t TZembra::DAGetFormFieldCount(int32_t FileHandle) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  return L && L->Doc()->AcroForm() ? L->Doc()->AcroForm()->Count() : 0;
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::DAGetFormFieldTitle(int32_t FileHandle, int32_t FieldIndex) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFForm* F = L ? L->Doc()->AcroForm() : nullptr;
  // Callers count fields from 1 and the form from 0. With 4 fields, index 4 reads entry 3 and
  // index 5 is refused.
  if (!F || FieldIndex < 1 || FieldIndex > F->Count()) return WideString();
  TPDFField* Fld = F->GetField(FieldIndex - 1);
  return Fld ? Fld->Title() : WideString();
} catch (...) {
  return GuardFailure(WideString());
}

WideString TZembra::DAGetFormFieldValue(int32_t FileHandle, int32_t FieldIndex) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  TPDFForm* F = L ? L->Doc()->AcroForm() : nullptr;
  if (!F || FieldIndex < 1 || FieldIndex > F->Count()) return WideString();
  TPDFField* Fld = F->GetField(FieldIndex - 1);
  // A value that cannot be worked out reads as empty, just like a field that is not there.
  return Fld ? Guard(WideString(), [&] { return Fld->GetValue(); }) : WideString();
} catch (...) {
  return GuardFailure(WideString());
}

int32_t TZembra::DAEmbedFileStreams(int32_t FileHandle, const WideString& RootPath) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  if (!L) return 0;
  // A referenced file that cannot be read stays external; the operation
  // succeeds all the same.
  Guard(false, [&] {
    L->Doc()->EmbedFileStreams(RootPath);
    return true;
  });
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DARemoveUsageRights(int32_t FileHandle) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  return L && TSmartPDFFields(*L->Doc()).RemoveUsageRights() ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DAReleaseImageList(int32_t FileHandle, int32_t ImageListID) try {
  TSmartPDFLink* L = DALinkFromHandle(FileHandle);
  auto* IL = FromID<TSmartPDFImageList>(ImageListID);
  // Membership is checked first, so a list of another document is neither forgotten nor released.
  if (!L || !IL || !TSmartPDFFields(*L->Doc()).HasImageList(IL)) return 0;
  // The id is withdrawn while the pointer is still good, because the list may be gone after the
  // release.
  ForgetObject(IL);
  return TSmartPDFFields(*L->Doc()).ReleaseImageList(IL) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Text-extraction settings

int32_t TZembra::DASetTextExtractionWordGap(double NewWordGap) try {
  // The extraction settings live in the engine state and not in a link, so they apply across files
  // and outlast closing one.
  FState->DATextExtractOptions.WordGap = NewWordGap;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DASetTextExtractionOptions(int32_t OptionID, int32_t NewValue) try {
  // The value is checked before the option number, so a refused call changes no setting.
  if (NewValue != 0 && NewValue != 1) return 0;
  const bool V = NewValue == 1;
  auto& O = FState->DATextExtractOptions;
  switch (OptionID) {
    case 1: O.IgnoreFont = V; break;
    case 2: O.IgnoreColor = V; break;
    case 3: O.IgnoreBlocks = V; break;
    case 4: O.OutputCMYK = V; break;
    case 5: O.SortBlocks = V; break;
    case 6: O.IgnoreDescenders = V; break;
    default: return 0;
  }
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DASetTextExtractionArea(double Left, double Top, double Width, double Height) try {
  auto& O = FState->DATextExtractOptions;
  // A zero width or height switches the area off and answers 2. The old coordinates stay stored
  // but HasArea marks them as not in force.
  O.HasArea = Width != 0 && Height != 0;
  if (!O.HasArea) return 2;
  O.Left = Left;
  O.Top = Top;
  O.Width = Width;
  O.Height = Height;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DASetTextExtractionScaling(int32_t Options, double Horizontal, double Vertical) try {
  // Written as negated comparisons so that NaN fails too. Both factors are checked before either
  // is stored, so they change together or not at all.
  if (Options != 0 || !(Horizontal >= 1.0) || !(Vertical >= 1.0)) return 0;
  FState->DATextExtractOptions.HorzScaleFactor = Horizontal;
  FState->DATextExtractOptions.VertScaleFactor = Vertical;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

}  // namespace zembra
