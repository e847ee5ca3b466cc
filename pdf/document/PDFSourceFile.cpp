// TPDFSourceFile: positioned reads of a loaded file. See PDFSourceFile.h.
#include "pdf/document/PDFSourceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zembra {

TPDFSourceFile::TPDFSourceFile(std::unique_ptr<TZembraWideFileStream> AFile) : FFile(std::move(AFile)) {
  struct stat St {};
  if (FFile && ::fstat(FFile->Handle(), &St) == 0 && S_ISREG(St.st_mode)) FSize = static_cast<int64_t>(St.st_size);
}

bool TPDFSourceFile::CanReadByPosition(TZembraWideFileStream& AFile) {
  struct stat St {};
  return ::fstat(AFile.Handle(), &St) == 0 && S_ISREG(St.st_mode);
}

int64_t TPDFSourceFile::ReadInto(int64_t APos, char* ABuffer, int64_t ACount) const {
  if (!FFile || APos < 0 || ACount <= 0 || APos >= FSize) return 0;
  ACount = std::min(ACount, FSize - APos);
  const int64_t Block = APos - APos % kBlockSize;
  if (FBlockReads && APos + ACount <= Block + kBlockSize) {
    if (FBlockPos != Block) {
      FBlockPos = -1;
      FBlock.resize(static_cast<size_t>(kBlockSize));
      FBlock.resize(static_cast<size_t>(ReadFromFile(Block, FBlock.data(), std::min(kBlockSize, FSize - Block))));
      FBlockPos = Block;
    }
    const int64_t From = APos - Block;
    const int64_t N = std::clamp<int64_t>(static_cast<int64_t>(FBlock.size()) - From, 0, ACount);
    if (N > 0) std::memcpy(ABuffer, FBlock.data() + From, static_cast<size_t>(N));
    return N;
  }
  return ReadFromFile(APos, ABuffer, ACount);
}

int64_t TPDFSourceFile::ReadFromFile(int64_t APos, char* ABuffer, int64_t ACount) const {
  int64_t Done = 0;
  while (Done < ACount) {
    const size_t Step = static_cast<size_t>(std::min<int64_t>(ACount - Done, 1 << 30));
    const ssize_t R = ::pread(FFile->Handle(), ABuffer + Done, Step, static_cast<off_t>(FBase + APos + Done));
    if (R < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (R == 0) break;  // the file became shorter
    Done += R;
  }
  return Done;
}

void TPDFSourceFile::SetBlockReads(bool AOn) {
  FBlockReads = AOn;
  FBlockPos = -1;
  FBlock = ByteString();
}

void TPDFSourceFile::SkipLeadingBytes(int64_t ACount) {
  FBlockPos = -1;
  ACount = std::clamp<int64_t>(ACount, 0, FSize);
  FBase += ACount;
  FSize -= ACount;
  FPos = 0;
}

ByteString TPDFSourceFile::ReadAt(int64_t APos, int64_t ACount) const {
  if (APos < 0 || ACount <= 0 || APos >= FSize) return {};
  ByteString R;
  R.resize(static_cast<size_t>(std::min(ACount, FSize - APos)));
  R.resize(static_cast<size_t>(ReadInto(APos, R.data(), static_cast<int64_t>(R.size()))));
  return R;
}

int64_t TPDFSourceFile::Read(void* ABuffer, int64_t ACount) {
  const int64_t N = ReadInto(FPos, static_cast<char*>(ABuffer), ACount);
  FPos += N;
  return N;
}

int64_t TPDFSourceFile::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t P = AOffset;
  if (AOrigin == TSeekOrigin::soCurrent) P += FPos;
  if (AOrigin == TSeekOrigin::soEnd) P += FSize;
  if (P < 0) return -1;
  FPos = P;
  return FPos;
}

void TPDFSourceFile::SetSize(int64_t) { throw EStreamError("read-only stream"); }

}  // namespace zembra
