// The code-page tables against glibc's converters, byte by byte.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "platform/CodePages.h"

namespace {

// The character glibc gives for one byte, or -1 when the byte is undefined.
int IconvByte(const char* ACharset, uint8_t AByte) {
  iconv_t LConverter = iconv_open("UTF-16LE", ACharset);
  if (LConverter == reinterpret_cast<iconv_t>(-1)) return -2;
  char LIn[1] = {static_cast<char>(AByte)};
  char LOut[8] = {};
  char* LInPtr = LIn;
  char* LOutPtr = LOut;
  size_t LInLeft = 1;
  size_t LOutLeft = sizeof(LOut);
  size_t LResult = iconv(LConverter, &LInPtr, &LInLeft, &LOutPtr, &LOutLeft);
  // Stateful converters (1255, 1258) hold a base letter back until flushed.
  if (LResult != static_cast<size_t>(-1)) LResult = iconv(LConverter, nullptr, nullptr, &LOutPtr, &LOutLeft);
  iconv_close(LConverter);
  if (LResult == static_cast<size_t>(-1) || sizeof(LOut) - LOutLeft != 2) return -1;
  return static_cast<uint8_t>(LOut[0]) | (static_cast<uint8_t>(LOut[1]) << 8);
}

TEST(CodePageTables, EveryByteAgreesWithGlibc) {
  const int kCodePages[] = {437, 850, 852, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
  for (const int LCodePage : kCodePages) {
    SCOPED_TRACE(LCodePage);
    ASSERT_TRUE(platform::IsCodePageSupported(LCodePage));
    const std::string LName = "CP" + std::to_string(LCodePage);
    for (int B = 0; B < 256; ++B) {
      const int LGlibc = IconvByte(LName.c_str(), static_cast<uint8_t>(B));
      ASSERT_NE(LGlibc, -2) << "glibc has no " << LName;
      const char16_t LOurs = platform::CodePageToWide(LCodePage, std::string(1, static_cast<char>(B)))[0];
      // Undefined bytes keep their own value, so that every byte round-trips.
      EXPECT_EQ(LOurs, LGlibc < 0 ? B : LGlibc) << "byte " << B;
      EXPECT_EQ(platform::WideToCodePage(LCodePage, std::u16string(1, LOurs)), std::string(1, static_cast<char>(B)))
          << "byte " << B;
    }
  }
  // Mac Roman: Apple's table, which Windows follows where glibc differs (0xC6, 0xF0).
  EXPECT_EQ(platform::CodePageToWide(10000, "\x80\xC6\xF0\xDB"), u"\u00C4\u2206\uF8FF\u20AC");
  EXPECT_FALSE(platform::IsCodePageSupported(932));
}

}  // namespace
