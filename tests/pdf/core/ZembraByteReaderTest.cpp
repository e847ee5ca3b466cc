/*
 * Checks that a byte buffer reads, searches, moves and resizes alike over a string, an array, a
 * raw block and a stream. Each TEST_P body runs once per source kind: it calls Attach, which hands
 * the test's bytes to that kind's function, and then works on FBuffer. The plain tests after them
 * cover what depends on the source, such as how far it can grow, who owns a stream and what a
 * failed file open leaves behind.
 */
#include "pdf/core/ZembraByteReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {
namespace {

TZMLByteArray Bytes(const std::string& AText) { return TZMLByteArray(AText.begin(), AText.end()); }

// Every kind of source over the same bytes, so each behaviour is checked for
// all of them.
struct TSourceKind {
  const char* Name;
  std::function<void(TZMLBuffer&, const std::string&)> Attach;
};

class ZembraByteReaderTest : public ::testing::TestWithParam<TSourceKind> {
 protected:
  void Attach(const std::string& AData) {
    FData = AData;
    // Passes FData and not AData, as the pointer source keeps the address it is given and AData
    // may be a temporary.
    GetParam().Attach(FBuffer, FData);
  }
  std::string FData;  // keeps pointer sources alive
  TZMLBuffer FBuffer;
};

// Stream sources need a stream that outlives the buffer's use of it.
std::unique_ptr<TMemoryStream> GStream;

const TSourceKind kSources[] = {
    {"String", [](TZMLBuffer& B, const std::string& D) { B.SetAnsiStringSource(D); }},
    {"ByteArray", [](TZMLBuffer& B, const std::string& D) { B.SetByteArraySource(Bytes(D)); }},
    {"Pointer",
     [](TZMLBuffer& B, const std::string& D) { B.SetPointerSource(D.data(), static_cast<uint32_t>(D.size())); }},
    {"Stream",
     [](TZMLBuffer& B, const std::string& D) {
       GStream = std::make_unique<TMemoryStream>(D);
       B.SetStreamSource(GStream.get());
     }},
};

// The kind's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Sources, ZembraByteReaderTest, ::testing::ValuesIn(kSources),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Distances count from the current position, 0 meaning the byte there, and -1 means no match
// before the end. The DistanceToOther calls look for the first byte that is not listed: past a and
// b in "ab cd" that is the space, at 2.
TEST_P(ZembraByteReaderTest, DistancesDoNotMove) {
  Attach("ab cd");
  EXPECT_EQ(FBuffer.GetBufferLength(), 5);
  EXPECT_EQ(FBuffer.DistanceToByte(' '), 2);
  EXPECT_EQ(FBuffer.DistanceToAnyByte(Bytes("ab")), 0);
  EXPECT_EQ(FBuffer.DistanceToOtherBytes(Bytes("ab")), 2);
  EXPECT_EQ(FBuffer.DistanceToByte('z'), -1);
  EXPECT_EQ(FBuffer.DistanceToOtherByte('a'), 1);
  EXPECT_EQ(FBuffer.DistanceToAnyByte({}), -1);
  EXPECT_EQ(FBuffer.GetPosition(), 0);
  FBuffer.SetPosition(3);
  EXPECT_EQ(FBuffer.DistanceToByte('d'), 1);
  EXPECT_EQ(FBuffer.DistanceToByte('a'), -1);
  EXPECT_EQ(FBuffer.DistanceToOtherBytes(Bytes("cd")), -1);
  FBuffer.SetPosition(5);
  EXPECT_EQ(FBuffer.DistanceToOtherByte('x'), -1);
  EXPECT_EQ(FBuffer.GetPosition(), 5);
}

TEST_P(ZembraByteReaderTest, DistancesReachPastTheFirstWindows) {
  std::string Data(5000, ' ');
  Data += "%";
  Data += std::string(20000, 'x');
  Data += "y";
  Attach(Data);
  FBuffer.SetPosition(1);
  EXPECT_EQ(FBuffer.DistanceToByte('%'), 4999);
  EXPECT_EQ(FBuffer.DistanceToOtherByte(' '), 4999);
  EXPECT_EQ(FBuffer.DistanceToAnyByte(Bytes("y%")), 4999);
  // From position 1, the y at 25001 is 25000 away; the other three searches all stop at the % at
  // 5000.
  EXPECT_EQ(FBuffer.DistanceToOtherBytes(Bytes(" %x")), 25000);
  EXPECT_EQ(FBuffer.GetPosition(), 1);
}

TEST_P(ZembraByteReaderTest, ShortReadsStopAtTheEnd) {
  Attach("hello");
  EXPECT_EQ(FBuffer.ReadAnsiString(10), "hello");
  EXPECT_EQ(FBuffer.GetPosition(), 5);
  // At the end a byte read gives 0, the same as a stored zero, so only the position tells them
  // apart.
  EXPECT_EQ(FBuffer.ReadByte(), 0);
  EXPECT_EQ(FBuffer.ReadByteArray(3), TZMLByteArray());
  EXPECT_EQ(FBuffer.GetPosition(), 5);
}

TEST_P(ZembraByteReaderTest, FixedSizeReadsAreLittleEndian) {
  Attach(std::string("\x34\x12\x78\x56\x34\x12\xfe\xff\xff\xff\x01\x02\x03", 13));
  EXPECT_EQ(FBuffer.ReadWord(), 0x1234);
  EXPECT_EQ(FBuffer.ReadCardinal(), 0x12345678u);
  EXPECT_EQ(FBuffer.ReadInteger(), -2);
  // Three bytes left: a four-byte read gives 0 and still consumes them.
  EXPECT_EQ(FBuffer.ReadCardinal(), 0u);
  EXPECT_EQ(FBuffer.GetPosition(), 13);

  Attach("\x07");
  EXPECT_EQ(FBuffer.ReadWord(), 0);
  EXPECT_EQ(FBuffer.GetPosition(), 1);
}

TEST_P(ZembraByteReaderTest, NegativeAndZeroCountsReadNothing) {
  Attach("abc");
  EXPECT_EQ(FBuffer.ReadByteArray(-1), TZMLByteArray());
  EXPECT_EQ(FBuffer.ReadByteArray(0), TZMLByteArray());
  EXPECT_EQ(FBuffer.ReadAnsiString(-5), "");
  EXPECT_EQ(FBuffer.GetPosition(), 0);
  EXPECT_EQ(FBuffer.ReadByteArray(2), Bytes("ab"));
  EXPECT_EQ(FBuffer.ReadByte(), 'c');
}

TEST_P(ZembraByteReaderTest, SetPositionStaysInsideTheSource) {
  Attach("abcde");
  // The cases share one buffer and run in order. A target outside 0 to 5 is ignored, not clamped:
  // INT64_MAX comes after 0 and leaves 0, not 5.
  const struct {
    int64_t Target, Expected;
  } Cases[] = {{3, 3}, {5, 5}, {6, 5}, {-1, 5}, {0, 0}, {INT64_MAX, 0}};
  for (const auto& C : Cases) {
    FBuffer.SetPosition(C.Target);
    EXPECT_EQ(FBuffer.GetPosition(), C.Expected) << "target " << C.Target;
  }
}

TEST_P(ZembraByteReaderTest, ShrinkingKeepsThePositionInside) {
  Attach("abcdefgh");
  FBuffer.SetPosition(6);
  // Position 6 lies past the new length of 4 and is pulled back to it. The negative length further
  // down is ignored.
  FBuffer.SetBufferLength(4);
  EXPECT_EQ(FBuffer.GetBufferLength(), 4);
  EXPECT_EQ(FBuffer.GetPosition(), 4);
  EXPECT_EQ(FBuffer.ReadByte(), 0);
  FBuffer.SetPosition(0);
  EXPECT_EQ(FBuffer.ReadAnsiString(10), "abcd");
  FBuffer.SetBufferLength(-1);
  EXPECT_EQ(FBuffer.GetBufferLength(), 4);
}

TEST(ZembraByteReaderSourceTest, NewBufferIsEmptyByteArray) {
  TZMLBuffer Buffer;
  EXPECT_EQ(Buffer.GetSourceType(), TZMLBufferSource::bsByteArray);
  EXPECT_EQ(Buffer.GetBufferLength(), 0);
  EXPECT_EQ(Buffer.ReadByte(), 0);
  EXPECT_EQ(Buffer.DistanceToOtherByte(0), -1);
}

TEST(ZembraByteReaderSourceTest, PointerSourceNeverGrowsBeyondItsBlock) {
  // No terminating zero, so a read past ten bytes would leave the array.
  const char Block[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  TZMLBuffer Buffer;
  Buffer.SetPointerSource(Block, 10);
  EXPECT_EQ(Buffer.GetSourceType(), TZMLBufferSource::bsPointer);
  Buffer.SetBufferLength(20);
  EXPECT_EQ(Buffer.GetBufferLength(), 10);
  Buffer.SetBufferLength(4);
  // Growing back to 8 works after the cut to 4 because the block's own size of 10 is the limit,
  // not the current length.
  Buffer.SetBufferLength(8);
  EXPECT_EQ(Buffer.GetBufferLength(), 8);
  EXPECT_EQ(Buffer.ReadAnsiString(20), "01234567");
  // A missing block has no bytes.
  Buffer.SetPointerSource(nullptr, 100);
  EXPECT_EQ(Buffer.GetBufferLength(), 0);
  EXPECT_EQ(Buffer.ReadByte(), 0);
}

TEST(ZembraByteReaderSourceTest, GrowingStringAndArraySourcesAddZeroBytes) {
  TZMLBuffer Buffer;
  Buffer.SetAnsiStringSource("ab");
  Buffer.SetBufferLength(4);
  EXPECT_EQ(Buffer.ReadAnsiString(4), std::string("ab\0\0", 4));
  Buffer.SetByteArraySource(Bytes("xy"));
  Buffer.SetBufferLength(3);
  EXPECT_EQ(Buffer.ReadByteArray(5), TZMLByteArray({'x', 'y', 0}));
}

TEST(ZembraByteReaderSourceTest, StreamSourceIsResizedAndNotOwned) {
  TMemoryStream Stream("0123456789");
  {
    TZMLBuffer Buffer;
    Buffer.SetStreamSource(&Stream);
    EXPECT_EQ(Buffer.GetSourceType(), TZMLBufferSource::bsStream);
    Buffer.SetPosition(7);
    Buffer.SetBufferLength(5);
    EXPECT_EQ(Stream.GetSize(), 5);
    EXPECT_EQ(Buffer.GetPosition(), 5);
    Buffer.SetAnsiStringSource("new");
    EXPECT_EQ(Buffer.GetBufferLength(), 3);
  }
  // Read after the buffer has changed source and been destroyed: the stream still exists and keeps
  // the cut made through it.
  EXPECT_EQ(Stream.DataString(), "01234");
}

TEST(ZembraByteReaderSourceTest, FileSourceReadsTheFile) {
  char Name[] = "/tmp/zembra-bytereader-XXXXXX";
  // mkstemp writes the final name into Name, so that must be a modifiable array.
  const int Fd = mkstemp(Name);
  ASSERT_GE(Fd, 0);
  close(Fd);
  {
    std::ofstream Out(Name, std::ios::binary);
    Out << "%PDF-1.7\n" << std::string(3000, 'x') << "\nend";
  }
  std::u16string WideName;
  for (const char* P = Name; *P; ++P) WideName += static_cast<char16_t>(*P);
  {
    TZMLBuffer Buffer;
    Buffer.SetFileSource(WideName);
    EXPECT_EQ(Buffer.GetSourceType(), TZMLBufferSource::bsStream);
    EXPECT_EQ(Buffer.GetBufferLength(), 9 + 3000 + 4);
    EXPECT_EQ(Buffer.ReadAnsiString(8), "%PDF-1.7");
    // From position 8, a newline, 3000 x and another newline make 3002 bytes before the e.
    EXPECT_EQ(Buffer.DistanceToAnyByte(Bytes("e")), 3002);
    EXPECT_EQ(Buffer.GetPosition(), 8);
  }
  std::remove(Name);

  TZMLBuffer Buffer;
  Buffer.SetAnsiStringSource("kept?");
  EXPECT_ANY_THROW(Buffer.SetFileSource(u"/nonexistent/zembra/file"));
  // The old source is gone even though the open failed, so a caller that catches this must set a
  // source again.
  EXPECT_EQ(Buffer.GetBufferLength(), 0);
}

}  // namespace
}  // namespace zembra
