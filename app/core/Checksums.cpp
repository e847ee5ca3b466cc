/*
 * Computes MD5 and CRC-32 checksums of files block by block, so a large file never has to fit in
 * memory. One shared reader opens, checks and closes the file and passes each block to a sink,
 * which folds it into a running MD5 or CRC state. The MD5 class caches its digest and works it out
 * again only after the state has changed. A file that cannot be opened or read ends in EChecksum,
 * so the functions that take a file name return no partial checksum.
 */
#include "app/core/Checksums.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstring>
#include <vector>

namespace trevalo {

namespace {

// Entry n is what eight shift steps make of n, so UpdateCRC32 can take a whole byte per lookup.
// For n = 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCRCTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> CRCTable = MakeCRCTable();

QString CannotOpen(const QString& AFileName) {
  return QStringLiteral("Cannot open file %1").arg(AFileName);
}

QString CannotRead(const QString& AFileName) {
  return QStringLiteral("Cannot read file %1").arg(AFileName);
}

// Reads the whole file in blocks of ABlockSize and hands every non-empty block
// to ASink. Reads go on until the end of the file: a short block is not the end.
// AOpened, when given, gets the file's status as it was opened. With
// ARegularOnly anything but a regular file is refused, and a pipe is not
// waited on to open.
template <class TSink>
void ReadFileBlocks(const QString& AFileName, size_t ABlockSize, TSink&& ASink, struct stat* AOpened = nullptr,
                    bool ARegularOnly = false) {
  // O_NONBLOCK lets a pipe without a writer open at once, so that the type check below can refuse
  // it.
  const int flags = O_RDONLY | O_CLOEXEC | (ARegularOnly ? O_NONBLOCK : 0);
  const int fd = AFileName.isEmpty() ? -1 : ::open(QFile::encodeName(AFileName).constData(), flags);
  if (fd < 0)
    throw EChecksum(CannotOpen(AFileName));
  // Closes the descriptor on every way out, including an exception from ASink.
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  // The status comes from the descriptor, not the path, so it describes the file being read even
  // if the path is replaced meanwhile.
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (ARegularOnly && !S_ISREG(st.st_mode)))
    throw EChecksum(CannotOpen(AFileName));
  if (AOpened)
    *AOpened = st;
  std::vector<char> buffer(ABlockSize);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any data came; it is simply repeated.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      throw EChecksum(CannotRead(AFileName));
    if (got == 0)
      break;
    ASink(buffer.data(), size_t(got));
  }
}

// The inversion on return is undone by the one on entry, so passing the last result back in
// continues the same checksum. A new one starts from 0.
uint32_t UpdateCRC32(uint32_t ACrc, const void* AData, size_t ASize) {
  uint32_t c = ACrc ^ 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(AData);
  for (size_t i = 0; i < ASize; ++i)
    c = (c >> 8) ^ CRCTable[(c ^ p[i]) & 0xFF];
  return c ^ 0xFFFFFFFFu;
}

} // namespace

TCustomMD5::TCustomMD5() : FHash(QCryptographicHash::Md5) {}

void TCustomMD5::Reset() {
  FHash.reset();
  FChanged = true;
}

void TCustomMD5::Add(const void* AData, size_t ASize) {
  // Nothing changes here, so the cached digest stays valid.
  if (ASize == 0)
    return;
  FHash.addData(QByteArrayView(static_cast<const char*>(AData), qsizetype(ASize)));
  FChanged = true;
}

const std::array<uint8_t, 16>& TCustomMD5::Digest() {
  if (FChanged) {
    // QCryptographicHash finishes a copy of its state; adding more data
    // afterwards continues the message.
    const QByteArray result = FHash.result();
    std::memcpy(FDigest.data(), result.constData(), FDigest.size());
    FChanged = false;
  }
  return FDigest;
}

std::array<uint32_t, 4> TCustomMD5::DigestLongWord() {
  const auto& d = Digest();
  std::array<uint32_t, 4> words{};
  // Shifts give the same words on any host: bytes 01 02 03 04 become 0x04030201.
  for (size_t i = 0; i < 4; ++i)
    words[i] = uint32_t(d[4 * i]) | uint32_t(d[4 * i + 1]) << 8 | uint32_t(d[4 * i + 2]) << 16 |
               uint32_t(d[4 * i + 3]) << 24;
  return words;
}

QString TCustomMD5::DigestStr() {
  const auto& d = Digest();
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size())).toHex().toUpper());
}

void TMD5::Add(uint16_t AValue) {
  const uint8_t bytes[2] = {uint8_t(AValue), uint8_t(AValue >> 8)};
  Add(bytes, sizeof bytes);
}

void TMD5::Add(uint32_t AValue) {
  const uint8_t bytes[4] = {uint8_t(AValue), uint8_t(AValue >> 8), uint8_t(AValue >> 16),
                            uint8_t(AValue >> 24)};
  Add(bytes, sizeof bytes);
}

// Continues the current message without a reset. After a read error the blocks already added stay
// in it.
void TMD5::AddFile(const QString& AFileName) {
  ReadFileBlocks(AFileName, 65536, [this](const char* AData, size_t ASize) { Add(AData, ASize); });
}

QString GetFileMD5(const QString& AFileName) {
  TMD5 md5;
  md5.AddFile(AFileName);
  return md5.DigestStr();
}

TFileReading ReadRegularFile(const QString& AFileName, size_t AHeadSize) {
  TFileReading reading;
  TMD5 md5;
  ReadFileBlocks(
      AFileName, 65536,
      [&](const char* AData, size_t ASize) {
        // The head may span blocks: with AHeadSize 100000 the first full block gives 65536 bytes
        // and the next 34464.
        if (size_t(reading.Head.size()) < AHeadSize)
          reading.Head.append(AData, qsizetype(std::min(ASize, AHeadSize - size_t(reading.Head.size()))));
        md5.Add(AData, ASize);
      },
      &reading.Opened, true);
  reading.MD5 = md5.DigestStr();
  return reading;
}

int32_t GetFileCRC32(const QString& AFileName) {
  uint32_t crc = 0;
  ReadFileBlocks(AFileName, 65536,
                 [&crc](const char* AData, size_t ASize) { crc = UpdateCRC32(crc, AData, ASize); });
  return int32_t(crc);
}

} // namespace trevalo
