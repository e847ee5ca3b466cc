#pragma once
// File checksums of the file list and the file-type processor: MD5 (RFC 1321)
// and the reflected CRC-32 of ISO 3309 / IEEE 802.3 / zlib.

#include <QCryptographicHash>
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace trevalo {

// Raised when a file cannot be opened ("Cannot open file %s") or read.
class EChecksum : public std::runtime_error {
public:
  explicit EChecksum(const QString& AMessage)
      : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
  const QString& Message() const { return FMessage; }

private:
  QString FMessage;
};

// MD5 over data added in any pieces. The digest is taken from a copy of the
// running state, so data added after reading it continues the same message.
class TCustomMD5 {
public:
  TCustomMD5();
  virtual ~TCustomMD5() = default;

  void Reset();
  void Add(const void* AData, size_t ASize);

  // The 16-byte digest of everything added so far.
  const std::array<uint8_t, 16>& Digest();
  // The same 16 bytes as four 32-bit words, little-endian as in memory.
  std::array<uint32_t, 4> DigestLongWord();
  // 32 upper-case hexadecimal digits, two per byte in byte order.
  QString DigestStr();

private:
  QCryptographicHash FHash;
  std::array<uint8_t, 16> FDigest{};
  bool FChanged = true;
};

class TMD5 : public TCustomMD5 {
public:
  using TCustomMD5::Add;
  void Add(uint8_t AValue) { Add(&AValue, 1); }
  void Add(uint16_t AValue);
  void Add(uint32_t AValue);
  // Adds the whole file. Raises EChecksum "Cannot open file <name>" when the
  // file cannot be opened, and "Cannot read file <name>" on a read error.
  void AddFile(const QString& AFileName);
};

// The 32-character upper-case hexadecimal MD5 of a file; errors of AddFile
// propagate.
QString GetFileMD5(const QString& AFileName);

// What one reading of a regular file gives: its status as it was opened, its
// MD5 (as GetFileMD5 gives it) and its first bytes, up to AHeadSize. Anything
// but a regular file is refused before it is read, as "Cannot open file"
// (a pipe is not waited on); other errors as TMD5::AddFile.
struct TFileReading {
  struct stat Opened {};
  QString MD5;
  QByteArray Head;
};
TFileReading ReadRegularFile(const QString& AFileName, size_t AHeadSize);

// The CRC-32 of a file as a signed value (0xCBF43926 gives -873187034). Raises
// EChecksum like TMD5::AddFile.
int32_t GetFileCRC32(const QString& AFileName);

} // namespace trevalo
