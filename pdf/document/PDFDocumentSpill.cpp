// TPDFDocument: stream data kept in the spill file instead of memory. The
// images added to a document are its bulk; once made, their data is only
// written out by a save, so it waits on disk and a document of many images
// takes no more memory than one of them. Holding it would cost more than
// the disk: every image would need fresh memory, while one buffer serves
// them all on their way to the spill file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "pdf/content/PDFImage.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFSpillFile.h"

namespace zembra {

namespace {

// Smaller data stays in memory: moving it would save nothing worth a write.
constexpr size_t kSpillMin = 64 * 1024;
// A save copies spilled data in pieces of this size.
constexpr int64_t kCopyPiece = 1 << 20;

}  // namespace

// ===========================================================================
// TPDFSpillFile

TPDFSpillFile::TPDFSpillFile(const WideString& ADirectory) {
  std::string Dir = WideToFileSystemName(ADirectory);
  while (Dir.size() > 1 && Dir.back() == '/') Dir.pop_back();
  if (Dir.empty()) throw EFCreateError("No directory for the spill file");
#ifdef O_TMPFILE
  FHandle = ::open(Dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (FHandle < 0) {
    // File systems without unnamed files: a named one, removed at once.
    std::string Name = Dir + "/zembra-spill-XXXXXX";
    FHandle = ::mkostemp(Name.data(), O_CLOEXEC);
    if (FHandle >= 0) ::unlink(Name.c_str());
  }
  if (FHandle < 0) throw EFCreateError("Cannot create a spill file in " + Dir);
}

TPDFSpillFile::~TPDFSpillFile() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TPDFSpillFile::Append(const ByteString& AData) {
  const int64_t At = FSize;
  size_t Done = 0;
  while (Done < AData.size()) {
    const ssize_t N = ::pwrite(FHandle, AData.data() + Done, AData.size() - Done, At + static_cast<int64_t>(Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      // What was written is beyond FSize and is overwritten by the next one.
      throw EWriteError("Spill file write failed");
    }
    Done += static_cast<size_t>(N);
  }
  FSize += static_cast<int64_t>(AData.size());
  return At;
}

void TPDFSpillFile::ReadExactly(int64_t APos, char* ABuffer, int64_t ACount) const {
  if (APos < 0 || ACount < 0 || ACount > FSize - APos) throw EReadError("Spill file read out of range");
  int64_t Done = 0;
  while (Done < ACount) {
    const ssize_t N = ::pread(FHandle, ABuffer + Done, static_cast<size_t>(ACount - Done), APos + Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) throw EReadError("Spill file read failed");
    Done += N;
  }
}

ByteString TPDFSpillFile::ReadAt(int64_t APos, int64_t ACount) const {
  ByteString Result;
  if (ACount <= 0) return Result;
  Result.resize(static_cast<size_t>(ACount));
  ReadExactly(APos, Result.data(), ACount);
  return Result;
}

void TPDFSpillFile::CopyTo(int64_t APos, int64_t ACount, TStream& ATarget) const {
  ByteString Piece;
  Piece.resize(static_cast<size_t>(std::min(ACount, kCopyPiece)));
  while (ACount > 0) {
    const int64_t N = std::min(ACount, kCopyPiece);
    ReadExactly(APos, Piece.data(), N);
    ATarget.WriteBuffer(Piece.data(), N);
    APos += N;
    ACount -= N;
  }
}

// ===========================================================================
// TPDFIndObj

void TPDFIndObj::Restore() {
  if (FSpillLength < 0) return;
  auto* Stm = AsStream(FObj);
  if (Stm && FParent->FSpillFile) Stm->FStream = FParent->FSpillFile->ReadAt(FSpillPos, FSpillLength);
  FSpillLength = -1;
  FSpillPos = 0;
}

// ===========================================================================
// TPDFDocument

bool TPDFDocument::SpillObject(TPDFIndObj& AIO) {
  if (AIO.Spilled() || !AIO.FDecoded || FSpillDirectory.empty()) return false;
  auto* Stm = AsStream(AIO.FObj);
  if (!Stm || Stm->FStream.size() < kSpillMin) return false;
  try {
    if (!FSpillFile) FSpillFile = std::make_unique<TPDFSpillFile>(FSpillDirectory);
    AIO.FSpillPos = FSpillFile->Append(Stm->FStream);
  } catch (const std::exception&) {
    // No room on disk is no reason to fail: the data stays in memory.
    return false;
  }
  AIO.FSpillLength = static_cast<int64_t>(Stm->FStream.size());
  // Length keeps the count of the data, which only lies elsewhere.
  ByteString().swap(Stm->FStream);
  return true;
}

void TPDFDocument::SetSpillDirectory(const WideString& ADirectory) { FSpillDirectory = ADirectory; }

bool TPDFDocument::SpillImage(const TPDFImage* AImage) {
  if (!AImage || !AImage->GetIndRef() || FSpillDirectory.empty()) return false;
  bool Moved = false;
  auto SpillRef = [&](const TPDFIndRef* ARef) {
    if (!ARef) return;
    if (TPDFIndObj* IO = FindObj(ARef->ObjNum, ARef->GenNum)) Moved = SpillObject(*IO) || Moved;
  };
  SpillRef(AImage->GetIndRef());
  if (TPDFDictionary* Dict = AImage->GetImageDictionary())
    SpillRef(Dict->RefFor("SMask"));
  return Moved;
}

ByteString TPDFDocument::SpilledHead(const TPDFIndObj& AIO) const {
  // The stream's data lies in the spill file; its text is written around it.
  const TPDFStream* Stm = AsStream(AIO.FObj);
  if (!Stm) throw EWriteError("Spilled object is not a stream");
  return TPDFIndObj::StreamHeadText(AIO.FObjNum, AIO.FGenNum, *Stm);
}

int64_t TPDFDocument::WriteSpilledTail(const TPDFIndObj& AIO, TStream& ATarget) const {
  if (!FSpillFile) throw EReadError("Spill file missing");
  FSpillFile->CopyTo(AIO.FSpillPos, AIO.FSpillLength, ATarget);
  ATarget.WriteString(TPDFIndObj::StreamTail);
  return AIO.FSpillLength + static_cast<int64_t>(TPDFIndObj::StreamTail.size());
}

}  // namespace zembra
