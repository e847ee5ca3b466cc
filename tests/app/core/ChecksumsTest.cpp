/*
 * Checks the MD5 and CRC-32 functions against fixed digests, both for bytes in memory and for
 * files. Texts and generated patterns are written to a temporary folder, read back through the
 * functions and compared with the tables. The same bytes also go into TMD5 in pieces and as typed
 * values, because only their sequence may count. Named pipes, folders and missing names pin down
 * how short reads and failed opens are handled.
 */
#include "app/core/Checksums.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace trevalo {
namespace {

using test::PatternBytes;
using test::WriteFile;

// RFC 1321, appendix A.5, and the common CRC-32 check values.
const struct {
  const char* Text;
  const char* MD5;
  // Signed, so a value with its top bit set is negative: 0xCBF43926 for "123456789" stands in the
  // table as -873187034.
  int32_t CRC32;
} KnownVectors[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E", 0},
    {"a", "0CC175B9C0F1B6A831C399E269772661", int32_t(0xE8B7BE43u)},
    {"abc", "900150983CD24FB0D6963F7D28E17F72", int32_t(0x352441C2u)},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0", int32_t(0x20159D7Fu)},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B", int32_t(0x4C2750BDu)},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F", int32_t(0x1FC2E6D2u)},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A", int32_t(0x7CA94A72u)},
    {"123456789", "25F9E794323B453885F5181F1B624D0B", -873187034},
    {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6",
     int32_t(0x414FA339u)},
};

// Files of the test pattern around the block sizes of both readers (8192 and
// 65536 bytes), with digests from independent tools.
const struct {
  // One byte below, at and above each block size, where a mistake with a full, empty or tiny last
  // block would show. 100000 is one block of 65536 and a rest of 34464.
  qsizetype Size;
  const char* MD5;
  int32_t CRC32;
} PatternFiles[] = {
    {0, "D41D8CD98F00B204E9800998ECF8427E", 0},
    {1, "B96A24BE7C40DC85F976C0F866B2CD3B", 1567060338},
    {8191, "28A86437873565075B0A6E5EEA258E9C", -1817361447},
    {8192, "C726F1DD5CD790301ECA603EE9E36984", 1140141657},
    {8193, "FF2061D0817312F5BB58AC62208B9B79", -767485277},
    {65535, "3603815E39EFEEF58940A8600552F4B3", -1191404001},
    {65536, "07BA990EBDA712E3FA2CCC475C75F183", 179779785},
    {65537, "A40AB48366FF1675952062497F19958C", 900756914},
    {100000, "8ED940BFF41FC9A1AD4E33BC11F7D2CA", -1319986987},
};

class ChecksumsTest : public ::testing::Test {
protected:
  // A failed assertion here keeps the test body from running without a folder.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Path(const QString& AName) const { return FDir.path() + "/" + AName; }
  QTemporaryDir FDir;
};

TEST_F(ChecksumsTest, KnownVectorsInMemoryAndAsFiles) {
  for (const auto& v : KnownVectors) {
    SCOPED_TRACE(v.Text);
    TMD5 md5;
    md5.Add(v.Text, strlen(v.Text));
    EXPECT_EQ(md5.DigestStr(), QLatin1String(v.MD5));

    WriteFile(Path("vector"), QByteArray(v.Text));
    EXPECT_EQ(GetFileMD5(Path("vector")), QLatin1String(v.MD5));
    EXPECT_EQ(GetFileCRC32(Path("vector")), v.CRC32);
  }
}

TEST_F(ChecksumsTest, FilesAroundTheBlockSizes) {
  for (const auto& f : PatternFiles) {
    SCOPED_TRACE(f.Size);
    const QByteArray bytes = PatternBytes(f.Size);
    WriteFile(Path("pattern"), bytes);
    EXPECT_EQ(GetFileMD5(Path("pattern")), QLatin1String(f.MD5));
    EXPECT_EQ(GetFileCRC32(Path("pattern")), f.CRC32);

    // The same digest when the bytes come in uneven pieces.
    TMD5 pieces;
    qsizetype at = 0;
    // The pieces are 1, 4, 13, 40, 121, 364, 93 bytes and so on, at most 1000, so they cut across
    // MD5's 64-byte blocks at changing places. The + 1 keeps the step from becoming 0, which would
    // never end the loop.
    for (qsizetype step = 1; at < bytes.size(); step = step * 3 % 1000 + 1) {
      const qsizetype n = std::min(step, bytes.size() - at);
      pieces.Add(bytes.constData() + at, size_t(n));
      at += n;
    }
    EXPECT_EQ(pieces.DigestStr(), QLatin1String(f.MD5));
  }
}

// A pipe hands its bytes over in short reads; they are not the end of the data.
TEST_F(ChecksumsTest, ShortReadsAreNotTheEnd) {
  const QByteArray bytes = PatternBytes(100000);
  const struct {
    bool MD5;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    const QString fifo = Path(c.MD5 ? "md5.fifo" : "crc.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a named pipe for writing waits for a reader and the other way round, so the two
    // sides need separate threads.
    std::thread writer([&] {
      // A reader that stops early must fail the test, not end the program.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
      if (fd < 0)
        return;
      // 1000 divides 100000 evenly, so the last write stays inside the array.
      for (qsizetype at = 0; at < bytes.size(); at += 1000) {
        if (::write(fd, bytes.constData() + at, 1000) != 1000)
          break;
        std::this_thread::yield();
      }
      ::close(fd);
    });
    if (c.MD5)
      EXPECT_EQ(GetFileMD5(fifo), "8ED940BFF41FC9A1AD4E33BC11F7D2CA");
    else
      EXPECT_EQ(GetFileCRC32(fifo), -1319986987);
    // The thread uses local variables by reference, and a std::thread destroyed before it is
    // joined ends the program.
    writer.join();
  }
}

TEST_F(ChecksumsTest, FilesThatCannotBeOpened) {
  // The system lets a folder be opened for reading, yet it must be refused like a missing file.
  // The empty name gives a message that ends after the space.
  const QString cases[] = {Path("missing.pdf"), FDir.path(), QString()};
  for (const QString& name : cases) {
    SCOPED_TRACE(name.toStdString());
    const QString expected = "Cannot open file " + name;
    try {
      GetFileMD5(name);
      ADD_FAILURE() << "MD5 of an unopenable file";
    } catch (const EChecksum& e) {
      EXPECT_EQ(e.Message(), expected);
      EXPECT_EQ(std::string(e.what()), expected.toStdString());
    }
    try {
      GetFileCRC32(name);
      ADD_FAILURE() << "CRC-32 of an unopenable file";
    } catch (const EChecksum& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
}

// One reading of a regular file gives what GetFileMD5 and a status of the
// file give, and its head; anything else is refused without waiting on it.
TEST_F(ChecksumsTest, OneReadingOfARegularFile) {
  const QByteArray bytes = PatternBytes(100000);
  const QString file = Path("pattern");
  WriteFile(file, bytes);
  const struct {
    size_t HeadSize;
  } cases[] = {{0}, {1024}, {65536}, {70000}, {200000}};
  // No head, heads below, at and above 65536 bytes, and one larger than the file, for which the
  // head is just the whole file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.HeadSize);
    const TFileReading reading = ReadRegularFile(file, c.HeadSize);
    EXPECT_EQ(reading.MD5, GetFileMD5(file));
    EXPECT_EQ(reading.Head, bytes.left(qsizetype(c.HeadSize)));
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &now), 0);
    EXPECT_EQ(reading.Opened.st_ino, now.st_ino);
    EXPECT_EQ(reading.Opened.st_size, bytes.size());
  }
  const QString fifo = Path("nobody-writes.fifo");
  // Nothing ever opens this pipe for writing, so an ordinary blocking open for reading would hang
  // the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& name : {fifo, FDir.path(), Path("missing.pdf")}) {
    SCOPED_TRACE(name.toStdString());
    try {
      ReadRegularFile(name, 1024);
      ADD_FAILURE() << "read what is no regular file";
    } catch (const EChecksum& e) {
      EXPECT_EQ(e.Message(), "Cannot open file " + name);
    }
  }
}

TEST(MD5, ValuesAreAddedLittleEndian) {
  const struct {
    void (*Add)(TMD5&);
    const char* Same;
  } cases[] = {
      {[](TMD5& m) { m.Add(uint8_t('a')); }, "a"},
      {[](TMD5& m) { m.Add(uint16_t(0x6261)); }, "ab"},
      {[](TMD5& m) { m.Add(uint32_t(0x64636261)); }, "abcd"},
      {[](TMD5& m) { m.Add(uint32_t(0x64636261)); m.Add(uint16_t(0x6665)); m.Add(uint8_t('g')); },
       "abcdefg"},
  };
  for (const auto& c : cases) {
    TMD5 typed, bytes;
    c.Add(typed);
    bytes.Add(c.Same, strlen(c.Same));
    EXPECT_EQ(typed.DigestStr(), bytes.DigestStr()) << c.Same;
  }
}

TEST(MD5, DigestForms) {
  TMD5 md5;
  md5.Add("abc", 3);
  const auto& digest = md5.Digest();
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[15], 0x72);
  const auto words = md5.DigestLongWord();
  // The same 16 bytes read as little-endian words: 90 01 50 98 becomes 0x98500190, and the last
  // four, 28 E1 7F 72, become 0x727FE128.
  EXPECT_EQ(words[0], 0x98500190u);
  EXPECT_EQ(words[3], 0x727FE128u);
}

TEST(MD5, AddingAfterTheDigestContinuesTheMessage) {
  TMD5 md5;
  md5.Add("ab", 2);
  EXPECT_EQ(md5.DigestStr(), "187EF4436122D1CC2F40DC2B92F0EBA0"); // "ab"
  EXPECT_EQ(md5.DigestStr(), "187EF4436122D1CC2F40DC2B92F0EBA0"); // asked again
  // The padding that finished the digest of "ab" must not have entered the running state, or this
  // would not give the digest of "abc".
  md5.Add("c", 1);
  EXPECT_EQ(md5.DigestStr(), "900150983CD24FB0D6963F7D28E17F72"); // "abc"
  md5.Reset();
  EXPECT_EQ(md5.DigestStr(), "D41D8CD98F00B204E9800998ECF8427E");
}

} // namespace
} // namespace trevalo
