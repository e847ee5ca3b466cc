// Files by wide name: names are converted to UTF-8 for the operating system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// The high byte alone marks a create mode; the low byte is not looked at, so 0xFF00 and 0xFFFF
// both count.
bool IsCreateMode(uint16_t AMode) { return (AMode & 0xFF00) == 0xFF00; }

// open(2) flags of a mode, or -1 when the mode is invalid.
int OpenFlags(uint16_t AMode) {
  if (IsCreateMode(AMode)) return O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
  // Bits 0-1 hold the access and bits 4-7 the share mode. The share mode is only range-checked: no
  // lock is taken for it. For example 0x0042 has access 2 and share 4 and opens read-write, while
  // 0x0050 has share 5 and is refused.
  const int LAccess = AMode & 0x3;
  const int LShare = (AMode >> 4) & 0xF;
  if (LAccess == 3 || LShare > 4) return -1;
  const int LFlags = LAccess == 0 ? O_RDONLY : (LAccess == 1 ? O_WRONLY : O_RDWR);
  // O_CLOEXEC keeps the descriptor from leaking into programs started by exec.
  return LFlags | O_CLOEXEC;
}

// Opens a regular file; -1 on failure (folders are refused).
int OpenFile(const WideString& AFileName, uint16_t AMode) {
  const int LFlags = OpenFlags(AMode);
  if (LFlags < 0 || AFileName.empty()) return -1;
  const std::string LName = WideToFileSystemName(AFileName);
  int LHandle;
  do {
    // 0666 matters only when the call creates the file, and the process umask is taken off it. A
    // call interrupted by a signal is repeated.
    LHandle = ::open(LName.c_str(), LFlags, 0666);
  } while (LHandle < 0 && errno == EINTR);
  if (LHandle < 0) return -1;
  struct stat LStat {};
  // open(2) succeeds on a folder when reading, so the type has to be checked on the open
  // descriptor. Devices and pipes pass this test.
  if (fstat(LHandle, &LStat) != 0 || S_ISDIR(LStat.st_mode)) {
    ::close(LHandle);
    return -1;
  }
  return LHandle;
}

// Only "/" separates folders here; a backslash is an ordinary character of a name.
size_t LastDelimiter(const WideString& APath) { return APath.rfind(u'/'); }

// The folder an operating-system name sits in: "." for a bare name.
std::string FolderOf(const std::string& AName) {
  const size_t LSlash = AName.rfind('/');
  if (LSlash == std::string::npos) return ".";
  // A slash at position 0 would give an empty string, hence the separate root case: "/a.pdf" gives
  // "/", "x/a.pdf" gives "x".
  return LSlash == 0 ? std::string("/") : AName.substr(0, LSlash);
}

}  // namespace

// Calls the converter directly instead of WideToUTF8, which drops a leading U+FEFF and would then
// name a different file.
std::string WideToFileSystemName(std::u16string_view AName) {
  ByteString LResult;
  ConvertUTF16ToUTF8(AName, LResult, ufUTF16LE, false, bmKeep, emReplace);
  return LResult;
}

// stat follows links, so a link to nowhere does not exist here. Anything that is not a folder
// counts as a file, devices included.
bool WideFileExists(const WideString& AName) {
  struct stat LStat {};
  return !AName.empty() && ::stat(WideToFileSystemName(AName).c_str(), &LStat) == 0 && !S_ISDIR(LStat.st_mode);
}

bool WideDirectoryExists(const WideString& AName) {
  struct stat LStat {};
  return !AName.empty() && ::stat(WideToFileSystemName(AName).c_str(), &LStat) == 0 && S_ISDIR(LStat.st_mode);
}

// unlink works on the name itself: a symbolic link is removed, not the file it leads to.
bool WideDeleteFile(const WideString& AName) {
  return !AName.empty() && ::unlink(WideToFileSystemName(AName).c_str()) == 0;
}

// A link count of 0 means the file lives on only through open descriptors. Such a file can still
// be reached by a path, as with /proc/self/fd on Linux.
bool WideFileIsUnnamed(const WideString& AName) {
  struct stat LStat {};
  return !AName.empty() && ::stat(WideToFileSystemName(AName).c_str(), &LStat) == 0 && S_ISREG(LStat.st_mode) &&
         LStat.st_nlink == 0;
}

WideString WideExtractFileName(const WideString& APath) {
  const size_t LPos = LastDelimiter(APath);
  return LPos == WideString::npos ? APath : APath.substr(LPos + 1);
}

// Keeps the trailing slash, so this result followed by that of WideExtractFileName gives back the
// whole path.
WideString WideExtractFilePath(const WideString& APath) {
  const size_t LPos = LastDelimiter(APath);
  return LPos == WideString::npos ? WideString() : APath.substr(0, LPos + 1);
}

WideString WideExtractFileExt(const WideString& APath) {
  const size_t LStart = LastDelimiter(APath);
  const size_t LDot = APath.rfind(u'.');
  // A dot before the last slash belongs to a folder name: "/a.b/c" has no extension. The result
  // includes its dot, and a name such as ".profile" is all extension.
  if (LDot == WideString::npos || (LStart != WideString::npos && LDot < LStart)) return WideString();
  return APath.substr(LDot);
}

// AExt has to bring its own dot: "a/b.txt" with ".pdf" gives "a/b.pdf". A path without an
// extension gets AExt appended, and an empty AExt removes the old one.
WideString WideChangeFileExt(const WideString& APath, const WideString& AExt) {
  const WideString LExt = WideExtractFileExt(APath);
  return APath.substr(0, APath.size() - LExt.size()) + AExt;
}

// Purely textual apart from asking for the current folder: the file need not exist and links are
// not resolved. If the current folder cannot be read, APath comes back unchanged.
WideString WideExpandFileName(const WideString& APath) {
  if (APath.empty()) return WideString();
  std::error_code LError;
  std::filesystem::path LPath(WideToFileSystemName(APath));
  if (LPath.is_relative()) {
    const std::filesystem::path LCurrent = std::filesystem::current_path(LError);
    if (LError) return APath;
    LPath = LCurrent / LPath;
  }
  ByteString LText = LPath.lexically_normal().string();
  // "/a/b/.." normalises to "/a/"; keep a trailing delimiter only where the
  // caller wrote one.
  if (LText.size() > 1 && LText.back() == '/' && APath.back() != u'/' && !APath.ends_with(u"/.") &&
      !APath.ends_with(u"/.."))
    LText.pop_back();
  WideString LResult;
  ConvertUTF8ToUTF16(LText, LResult, false, ufUTF16LE, bmKeep, emReplace);
  return LResult;
}

// Device and inode numbers identify a file, so hard links and symbolic links to one file compare
// equal. When either name cannot be examined, for instance because it does not exist yet, the
// expanded names are compared instead.
bool SameFile(const WideString& A, const WideString& B) {
  if (A.empty() || B.empty()) return false;
  struct stat LA {};
  struct stat LB {};
  if (::stat(WideToFileSystemName(A).c_str(), &LA) == 0 && ::stat(WideToFileSystemName(B).c_str(), &LB) == 0)
    return LA.st_dev == LB.st_dev && LA.st_ino == LB.st_ino;
  return WideExpandFileName(A) == WideExpandFileName(B);
}

// Tells whether a file may be replaced by putting a new one under its name. This needs a writable
// target and also a folder whose entries may be changed. The write bits are tested besides
// access(2) because access grants the superuser writing even to a file marked read-only.
bool CanReplace(const WideString& APath) {
  if (WideFileIsUnnamed(APath)) return true;
  const std::string LName = WideToFileSystemName(APath);
  struct stat LStat {};
  // When lstat finds nothing under the name the answer is true at once, without a look at the
  // folder.
  if (APath.empty() || ::lstat(LName.c_str(), &LStat) != 0) return true;
  // What a link leads to; a link that leads nowhere is replaced by itself.
  if (::stat(LName.c_str(), &LStat) == 0 &&
      (!S_ISREG(LStat.st_mode) || (LStat.st_mode & 0222) == 0 || ::access(LName.c_str(), W_OK) != 0))
    return false;
  // LName is the link's own name, so for a link this checks the folder holding the link, not the
  // folder of its target.
  return ::access(FolderOf(LName).c_str(), W_OK | X_OK) == 0;
}

// ---------------------------------------------------------------------------
// TZembraWideFileStream

TZembraWideFileStream::TZembraWideFileStream(const WideString& AFileName, uint16_t AMode)
    : FHandle(OpenFile(AFileName, AMode)) {
  // A throwing constructor runs no destructor, which is fine here because OpenFile leaves no
  // descriptor open when it fails.
  if (FHandle < 0) throw EFCreateError("Error");
}

// The third argument is ignored; creation rights come from OpenFile.
TZembraWideFileStream::TZembraWideFileStream(const WideString& AFileName, uint16_t AMode, uint32_t)
    : TZembraWideFileStream(AFileName, AMode) {}

TZembraWideFileStream::~TZembraWideFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

bool TZembraWideFileStream::Close() {
  if (FHandle < 0) return false;
  const int LHandle = FHandle;
  // Cleared before closing so that neither the destructor nor a second Close can close a number
  // the system may have given to another file.
  FHandle = -1;
  return ::close(LHandle) == 0;
}

int64_t TZembraWideFileStream::Read(void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  int64_t LDone = 0;
  char* LBuf = static_cast<char*>(ABuffer);
  while (LDone < ACount) {
    // Steps of at most 1 GiB keep each request below the limit of a single system call; 2.5 GiB
    // takes at least three rounds. A short read just leads to another round until ACount is met or
    // the file ends.
    const size_t LStep = static_cast<size_t>(std::min<int64_t>(ACount - LDone, 1 << 30));
    const ssize_t LRead = ::read(FHandle, LBuf + LDone, LStep);
    if (LRead < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (LRead == 0) break;
    LDone += LRead;
  }
  return LDone;
}

int64_t TZembraWideFileStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  int64_t LDone = 0;
  const char* LBuf = static_cast<const char*>(ABuffer);
  while (LDone < ACount) {
    const size_t LStep = static_cast<size_t>(std::min<int64_t>(ACount - LDone, 1 << 30));
    const ssize_t LWritten = ::write(FHandle, LBuf + LDone, LStep);
    if (LWritten < 0) {
      if (errno == EINTR) continue;
      break;  // what went before is written; the caller sees a short count
    }
    // Without this stop a write that accepts nothing would loop forever.
    if (LWritten == 0) break;
    LDone += LWritten;
  }
  return LDone;
}

int64_t TZembraWideFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int LWhence = SEEK_SET;
  if (AOrigin == TSeekOrigin::soCurrent) LWhence = SEEK_CUR;
  if (AOrigin == TSeekOrigin::soEnd) LWhence = SEEK_END;
  // Returns the new position from the start of the file, or -1 when lseek refuses.
  return static_cast<int64_t>(::lseek(FHandle, static_cast<off_t>(AOffset), LWhence));
}

int64_t TZembraWideFileStream::GetSize() {
  struct stat LStat {};
  // Asks the descriptor for the size, so the stream position is not disturbed.
  if (fstat(FHandle, &LStat) != 0) return -1;
  return static_cast<int64_t>(LStat.st_size);
}

void TZembraWideFileStream::SetSize(int64_t ANewSize) {
  // The order matters to callers: the seek comes first, so the position ends at the new size, and
  // it has already moved if ftruncate then fails. Growing a file of 10 bytes to 100 leaves the
  // position at 100 and fills the gap with zeros.
  if (ANewSize < 0 || Seek(ANewSize, TSeekOrigin::soBeginning) != ANewSize ||
      ::ftruncate(FHandle, static_cast<off_t>(ANewSize)) != 0)
    throw EStreamError("Error setting stream size");
}

std::unique_ptr<TZembraWideFileStream> OpenWideFileStream(const WideString& AFileName, uint16_t AMode) {
  return std::make_unique<TZembraWideFileStream>(AFileName, AMode);
}

// The probe is a real open: with a create mode it creates the file, or empties an existing one.
bool WideFileCanOpen(const WideString& AFileName, uint16_t AMode) {
  const int LHandle = OpenFile(AFileName, AMode);
  if (LHandle < 0) return false;
  ::close(LHandle);
  return true;
}

// ABytes must not view the stream's own memory, since growing and shifting it can change those
// bytes. With 10 bytes in the stream, inserting 3 at 4 moves bytes 4..9 to 7..12.
void InsertIntoMemoryStream(TMemoryStream& AStream, std::string_view ABytes, int64_t APosition) {
  if (ABytes.empty()) return;
  const int64_t LOldPosition = AStream.GetPosition();
  const int64_t LSize = AStream.GetSize();
  APosition = std::clamp<int64_t>(APosition, 0, LSize);
  const int64_t LLength = static_cast<int64_t>(ABytes.size());
  AStream.SetSize(LSize + LLength);
  // Fetched only after SetSize, in case growing moves the buffer.
  char* LData = AStream.Memory();
  // The two ranges can overlap, so memmove is required.
  std::memmove(LData + APosition + LLength, LData + APosition, static_cast<size_t>(LSize - APosition));
  std::memcpy(LData + APosition, ABytes.data(), ABytes.size());
  // The position stays on the same byte as before: in that example 4 becomes 7 and 3 stays 3.
  AStream.SetPosition(LOldPosition >= APosition ? LOldPosition + LLength : LOldPosition);
}

}  // namespace zembra
