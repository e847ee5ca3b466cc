// The buffered views of a stream: every read gives the source's bytes
// wherever it falls (across blocks, at the end, larger than the cache), the
// source is read a block at a time however the reads jump about, and
// gathered writes reach the target whole and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pdf/core/ZembraStreams.h"

namespace zembra {
namespace {

// A memory stream that counts what is asked of it.
class TCountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  int64_t Read(void* ABuffer, int64_t ACount) override {
    ++Reads;
    const int64_t N = TMemoryStream::Read(ABuffer, ACount);
    BytesRead += N;
    return N;
  }
  int64_t Write(const void* ABuffer, int64_t ACount) override {
    ++Writes;
    return TMemoryStream::Write(ABuffer, ACount);
  }
  int64_t GetSize() override {
    ++SizeQueries;
    return TMemoryStream::GetSize();
  }
  int64_t Reads = 0, BytesRead = 0, Writes = 0, SizeQueries = 0;
};

std::string Pattern(size_t ASize) {
  std::string S(ASize, '\0');
  for (size_t I = 0; I < ASize; ++I) S[I] = static_cast<char>((I * 131 + I / 251) & 0xFF);
  return S;
}

std::string ReadAt(TStream& AStream, int64_t AOffset, int64_t ACount) {
  std::string Out(static_cast<size_t>(std::max<int64_t>(ACount, 0)), '\0');
  AStream.Seek(AOffset, TSeekOrigin::soBeginning);
  int64_t Got = 0;
  while (Got < ACount) {
    const int64_t N = AStream.Read(Out.data() + Got, ACount - Got);
    if (N <= 0) break;
    Got += N;
  }
  Out.resize(static_cast<size_t>(Got));
  return Out;
}

constexpr int64_t kBlock = TBufferedInputStream::kBlock;
constexpr int64_t kCache = kBlock * static_cast<int64_t>(TBufferedInputStream::kBlocks);

TEST(ZembraBufferedStreams, ReadsGiveTheSourceBytesWhereverTheyFall) {
  const std::string Data = Pattern(static_cast<size_t>(3 * kCache + 1234));
  const auto Size = static_cast<int64_t>(Data.size());
  struct TCase {
    const char* Name;
    int64_t Offset, Count;
  } Cases[] = {
      {"start", 0, 10},
      {"inside a block", 100, 1000},
      {"across a block edge", kBlock - 7, 20},
      {"across several blocks", kBlock / 2, 3 * kBlock},
      {"larger than the cache", 5, kCache + 99},
      {"the last bytes", Size - 9, 9},
      {"over the end", Size - 5, 100},
      {"past the end", Size + 10, 10},
      {"nothing", 50, 0},
  };
  TCountingStream Source(Data);
  TBufferedInputStream In(Source);
  EXPECT_EQ(In.GetSize(), Size);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const int64_t From = std::min(C.Offset, Size);
    const std::string Want = Data.substr(static_cast<size_t>(From), static_cast<size_t>(C.Count));
    EXPECT_EQ(ReadAt(In, C.Offset, C.Count), Want);
    EXPECT_EQ(In.GetPosition(), C.Offset + static_cast<int64_t>(Want.size()));
  }
  // The source's size is asked once, not on every read.
  EXPECT_EQ(Source.SizeQueries, 1);
}

TEST(ZembraBufferedStreams, ReadsThatJumpAboutReadEachBlockOnce) {
  // Objects met in reference order lie all over a file: with a file the
  // cache holds, every block comes from the source once, however often
  // and in whatever order small reads land in it.
  const std::string Data = Pattern(static_cast<size_t>(kCache - 100));
  TCountingStream Source(Data);
  TBufferedInputStream In(Source);
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int64_t> At(0, static_cast<int64_t>(Data.size()) - 1);
  for (int I = 0; I < 5000; ++I) {
    const int64_t Offset = At(Rng);
    const int64_t Count = std::min<int64_t>(1 + Offset % 700, static_cast<int64_t>(Data.size()) - Offset);
    ASSERT_EQ(ReadAt(In, Offset, Count), Data.substr(static_cast<size_t>(Offset), static_cast<size_t>(Count)));
  }
  EXPECT_EQ(Source.BytesRead, static_cast<int64_t>(Data.size()));
  EXPECT_LE(Source.Reads, static_cast<int64_t>(TBufferedInputStream::kBlocks));
}

TEST(ZembraBufferedStreams, GatheredWritesReachTheTargetInOrder) {
  TCountingStream Target;
  Target.WriteString("head:");
  std::string Want = "head:";
  {
    TBufferedOutputStream Out(Target);
    // The position counts what is still held.
    EXPECT_EQ(Out.GetPosition(), 5);
    for (int I = 0; I < 2000; ++I) {
      const std::string Piece = "object " + std::to_string(I) + "\n";
      Out.WriteString(Piece);
      Want += Piece;
    }
    EXPECT_EQ(Out.GetPosition(), static_cast<int64_t>(Want.size()));
    // A large write goes straight through, after what is held.
    const std::string Large = Pattern(3 << 20);
    Out.WriteString(Large);
    Want += Large;
    Out.WriteString("tail");
    Want += "tail";
    Out.Flush();
  }
  EXPECT_EQ(Target.DataString(), Want);
  EXPECT_LE(Target.Writes, 4);
}

}  // namespace
}  // namespace zembra
