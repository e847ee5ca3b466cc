/*
 * Reads byte ranges by offset from a memory buffer or an open file, all or nothing: ReadAt fails
 * if part of the range lies outside the data. ReadUpTo first cuts the length to what is left.
 */
#include "tools/common/ToolsByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevalo::tools {

std::string TByteSource::ReadUpTo(int64_t AOffset, size_t ALength) const
{
  int64_t size = GetSize();
  if (AOffset < 0 || AOffset >= size)
    return {};
  size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(ALength), size - AOffset));
  std::string out(n, '\0');
  if (!ReadAt(AOffset, out.data(), n))
    return {};
  return out;
}

bool TMemorySource::ReadAt(int64_t AOffset, void* ABuffer, size_t ALength) const
{
  // The offset is checked first, so the subtraction cannot wrap around. An offset equal to FSize
  // passes with length 0.
  if (AOffset < 0 || static_cast<uint64_t>(AOffset) > FSize || ALength > FSize - static_cast<size_t>(AOffset))
    return false;
  if (ALength)
    std::memcpy(ABuffer, FData + AOffset, ALength);
  return true;
}

TFileSource::~TFileSource()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

bool TFileSource::Open(const std::string& AFileName)
{
  if (FHandle >= 0) {
    ::close(FHandle);
    FHandle = -1;
  }
  // O_NONBLOCK keeps open from waiting on a FIFO that has no writer.
  int fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Chosen before close, which may change errno.
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = err;
    return false;
  }
  FHandle = fd;
  FSize = st.st_size;
  return true;
}

bool TFileSource::ReadAt(int64_t AOffset, void* ABuffer, size_t ALength) const
{
  if (FHandle < 0 || AOffset < 0 || AOffset > FSize || static_cast<int64_t>(ALength) > FSize - AOffset)
    return false;
  auto* p = static_cast<char*>(ABuffer);
  while (ALength > 0) {
    // pread may deliver less than asked, so the loop continues; 0 means the file has shrunk since
    // Open.
    ssize_t n = ::pread(FHandle, p, ALength, AOffset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    AOffset += n;
    ALength -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace trevalo::tools
