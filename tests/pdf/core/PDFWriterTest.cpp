/*
 * Checks the text that PDF objects write, both in the normal layout of Output and in the shorter
 * one of OutputCompact, against exact strings and by parsing it back. A TPDFStructure creates the
 * objects and holds settings such as PDFPrecNum and OldFormat. OldFormat takes effect when Output
 * runs, so the same objects can be written again in another layout. Round trips write from one
 * structure, decode in a second one and compare the texts.
 */
#include "pdf/core/PDFWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "pdf/core/PDFParser.h"

namespace zembra {
namespace {

TEST(PDFWriterTest, ScalarsAndReferences) {
  TPDFStructure S;
  EXPECT_EQ(S.NewNull()->Output(), "null");
  EXPECT_EQ(S.NewBoolean(true)->Output(), "true");
  EXPECT_EQ(S.NewBoolean(false)->Output(), "false");
  EXPECT_EQ(S.NewIndirectRef(12, 0)->Output(), "12 0 R");
  EXPECT_EQ(S.NewIndirectRef(-3, 65535)->Output(), "-3 65535 R");
  // The smallest int32_t has no positive counterpart, so code that negated the number before
  // printing its digits would overflow here.
  EXPECT_EQ(S.NewIndirectRef(std::numeric_limits<int32_t>::min(), 0)->Output(), "-2147483648 0 R");
}

// A value is rounded to PDFPrecNum decimals and loses its trailing zeros: 0.123456 at 4 decimals
// gives 0.1235, 612.00004 gives 612, and 1e-5 becomes 0 at 4 decimals but 0.00001 at 8. PDF has no
// notation for exponents, NaN or infinity, so the last two are written as 0.
TEST(PDFWriterTest, NumbersUseThePrecisionAndNeverAnExponent) {
  struct Case {
    double Value;
    int32_t Decimals;
    const char* Written;
  };
  const double Inf = std::numeric_limits<double>::infinity();
  const Case Cases[] = {
      {1, 4, "1"},
      {0.5, 4, "0.5"},
      {612.00004, 4, "612"},
      {0.123456, 4, "0.1235"},
      {-3.25, 4, "-3.25"},
      {1e-5, 4, "0"},
      {1e-5, 8, "0.00001"},
      {123456789, 4, "123456789"},
      {std::numeric_limits<double>::quiet_NaN(), 4, "0"},
      {Inf, 4, "0"},
      {-Inf, 4, "0"},
  };
  for (const Case& C : Cases) {
    TPDFStructure S;
    S.PDFPrecNum = C.Decimals;
    EXPECT_EQ(S.NewNumeric(C.Value)->Output(), C.Written) << C.Value;
  }
}

TEST(PDFWriterTest, LiteralStringsEscapeOnlyWhatTheyMust) {
  TPDFStructure S;
  EXPECT_EQ(S.NewString("a\r\nb()\\")->Output(), "(a\\r\\nb\\(\\)\\\\)");
  // The lengths are given because a zero byte would end a plain C string. Both the zero byte and
  // 0xC8 go out raw between the parentheses.
  EXPECT_EQ(S.NewString(std::string("\0\xC8", 2))->Output(), std::string("(\0\xC8)", 4));
  EXPECT_EQ(S.NewString("\b\t\f\x01")->Output(), "(\\b\\t\\f\x01)");
  EXPECT_EQ(S.NewString("")->Output(), "()");
}

TEST(PDFWriterTest, HexStringsAreUpperCaseWithoutBlanks) {
  TPDFStructure S;
  EXPECT_EQ(S.NewString("Hello\xFF", smHex)->Output(), "<48656C6C6FFF>");
  EXPECT_EQ(S.NewString("", smHex)->Output(), "<>");
}

// The escape sign itself must be escaped, or a name holding # would read back as something else: #
// becomes #23, just as a blank becomes #20. An empty name is a lone slash.
TEST(PDFWriterTest, NamesEscapeDelimitersBlanksAndHighBytes) {
  struct Case {
    std::string Name;
    const char* Written;
  };
  const Case Cases[] = {
      {"A B", "/A#20B"},          {"caf\xE9", "/caf#E9"},  {"", "/"},
      {"a/b(c)d#e%f", "/a#2Fb#28c#29d#23e#25f"},            {"[{}]<>", "/#5B#7B#7D#5D#3C#3E"},
      {std::string("\0\x7F", 2), "/#00#7F"},                {"Type", "/Type"},
      {"a.b-c_d+e!*", "/a.b-c_d+e!*"},
  };
  TPDFStructure S;
  for (const Case& C : Cases) EXPECT_EQ(S.NewName(C.Name)->Output(), C.Written) << C.Name;
}

TEST(PDFWriterTest, DictionaryLayouts) {
  TPDFStructure S;
  TPDFDictionary* One = S.NewDictionary();
  One->Add("Type", S.NewName("Page"));
  TPDFDictionary* Two = S.NewDictionary();
  Two->Add("A", S.NewNumeric(1));
  Two->Add("B", One);
  TPDFDictionary* Empty = S.NewDictionary();

  EXPECT_EQ(One->Output(), "<<\n/Type /Page\n>>\n");
  EXPECT_EQ(Empty->Output(), "<<\n>>\n");
  // The line feed that ends the inner dictionary also ends its entry, so no empty line appears
  // before the outer >>.
  EXPECT_EQ(Two->Output(), "<<\n/A 1\n/B <<\n/Type /Page\n>>\n>>\n");
  // With OldFormat off, the one-entry and the empty dictionary each fit on a line. Two still gives
  // each of its entries a line, with One written inline as a value.
  S.OldFormat = false;
  EXPECT_EQ(One->Output(), "<< /Type /Page >>\n");
  EXPECT_EQ(Empty->Output(), "<< >>\n");
  EXPECT_EQ(Two->Output(), "<<\n/A 1\n/B << /Type /Page >>\n>>\n");
}

TEST(PDFWriterTest, ArraysAreBrokenAfterEightyCharacters) {
  TPDFStructure S;
  EXPECT_EQ(S.NewIntArray({1, 2, 3})->Output(), "[ 1 2 3 ]");
  EXPECT_EQ(S.NewArray()->Output(), "[ ]");
  std::vector<int32_t> Values(40, 100);
  const std::string Written = S.NewIntArray(Values)->Output();
  // "[ " and twenty "100 " make 82 characters: the line breaks there; the
  // second line holds exactly 80 and goes on.
  std::string Line;
  for (int I = 0; I < 20; ++I) Line += "100 ";
  EXPECT_EQ(Written, "[ " + Line + "\n" + Line + "]");

  // An item that ends with a line feed (a dictionary) is not followed by a blank.
  TPDFDictionary* D = S.NewDictionary();
  D->Add("A", S.NewNumeric(1));
  EXPECT_EQ(S.NewArray({D, S.NewNumeric(2)})->Output(), "[ <<\n/A 1\n>>\n2 ]");
}

TEST(PDFWriterTest, StreamsWriteTheirDataAsStored) {
  TPDFStructure S;
  // The explicit lengths, here and in the expected text, carry the zero byte inside the data;
  // Length counts it too.
  TPDFStream* Stream = S.NewStream(std::string("a\0b", 3), false);
  EXPECT_EQ(Stream->Output(), std::string("<<\n/Length 3\n>>\nstream\na\0b\nendstream", 36));
}

// Writing and parsing again gives the same text: the written form is the
// identity of objects and the carrier of copies between structures.
TEST(PDFWriterTest, WrittenTextParsesBackToTheSameText) {
  TPDFStructure S;
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 Rng(7);
  auto RandomBytes = [&](size_t N) {
    std::string B;
    for (size_t I = 0; I < N; ++I) B += static_cast<char>(Rng() & 0xFF);
    return B;
  };
  std::string AllBytes;
  for (int I = 0; I < 256; ++I) AllBytes += static_cast<char>(I);

  TPDFDictionary* Root = S.NewDictionary();
  Root->Add("Literal", S.NewString(AllBytes));
  Root->Add("Hex", S.NewString(AllBytes, smHex));
  // PDF does not allow character code 0 in a name, so this one starts with byte 1.
  Root->Add("Name", S.NewName(AllBytes.substr(1)));
  Root->Add("Empty", S.NewName(""));
  // Some of these may be rounded when written. The test compares texts and not values, so it asks
  // just that the rounded form stays the same when written again.
  Root->Add("Nums", S.NewDoubleArray({0, -1, 0.5, -0.25, 1e9, 123.4567, 1e-9}));
  Root->Add("Ref", S.NewIndirectRef(12, 3));
  Root->Add("Null", S.NewNull());
  Root->Add("Bool", S.NewBoolean(false));
  TPDFArray* Deep = S.NewArray();
  Root->Add("Deep", Deep);
  TPDFArray* Level = Deep;
  // Each round puts a dictionary into the current array and goes on inside that dictionary's own
  // array, so writer and parser must both handle 50 nested levels. The string lengths run from 0
  // to 49.
  for (int I = 0; I < 50; ++I) {
    TPDFDictionary* D = S.NewDictionary();
    D->Add("K", S.NewString(RandomBytes(I)));
    TPDFArray* Next = S.NewArray();
    D->Add("A", Next);
    Level->Add(D);
    Level->Add(S.NewIndirectRef(I, 0));
    Level = Next;
  }
  for (bool Old : {true, false}) {
    S.OldFormat = Old;
    const std::string First = Root->Output();
    TPDFStructure Other;
    Other.OldFormat = Old;
    int32_t Length = 0;
    TPDFObject* Back = Other.DecodeWithLength(First, Length);
    EXPECT_EQ(Length, static_cast<int32_t>(First.size()) - 1);  // the final LF is not consumed
    EXPECT_EQ(Back->Output(), First);
  }
  // The compact form parses back into the same object, and no line of it
  // runs on without end (the longest token here is the 514-byte hex string).
  const std::string Compact = Root->OutputCompact();
  EXPECT_LT(Compact.size(), Root->Output().size());
  TPDFStructure CompactBack;
  // S has OldFormat off by now while CompactBack keeps its default. The texts still agree because
  // each dictionary under Root has at least two entries; adding one with a single entry would make
  // the layouts differ.
  EXPECT_EQ(CompactBack.Decode(Compact)->Output(), Root->Output());
  size_t LongestLine = 0;
  // The last line has no line feed, so its end is taken as the end of the text, and the next start
  // then lies past the limit of the loop.
  for (size_t At = 0; At <= Compact.size();) {
    size_t End = Compact.find('\n', At);
    if (End == std::string::npos) End = Compact.size();
    LongestLine = std::max(LongestLine, End - At);
    At = End + 1;
  }
  // A line may hold about 200 bytes before the hex string starts, which adds two digits for each
  // of its 256 bytes and two angle brackets: below 714 in all.
  EXPECT_LT(LongestLine, 200u + 2 * 256 + 2);
  // A stream's dictionary parses back the same way; the data is framed by the
  // caller, so the parser stops before "stream".
  TPDFStream* Stream = S.NewStream(RandomBytes(100), true);
  const std::string Text = Stream->Output();
  TPDFStructure Other;
  int32_t Length = 0;
  TPDFObject* Dict = Other.DecodeWithLength(Text, Length);
  EXPECT_EQ(Dict->Output(), Stream->Dictionary()->Output());
  // Length points just behind the dictionary's >>, so the 8 characters compared are a line feed,
  // the keyword and another line feed.
  EXPECT_EQ(Text.compare(Length, 8, "\nstream\n"), 0);
}

TEST(PDFWriterTest, CompactFormKeepsBlanksOnlyWhereTokensWouldJoin) {
  TPDFStructure S;
  struct Case {
    TPDFObject* Obj;
    const char* Text;
  };
  TPDFDictionary* Page = S.NewDictionary();
  Page->Add("Type", S.NewName("Page"));
  Page->Add("Parent", S.NewIndirectRef(3, 0));
  Page->Add("MediaBox", S.NewIntArray({0, 0, 612, 792}));
  TPDFDictionary* Res = S.NewDictionary();
  TPDFDictionary* Fonts = S.NewDictionary();
  Fonts->Add("F1", S.NewIndirectRef(9, 2));
  Res->Add("Font", Fonts);
  Page->Add("Resources", Res);
  Page->Add("Rotate", S.NewNumeric(90));
  Page->Add("Hidden", S.NewBoolean(false));
  Page->Add("T", S.NewString("a (b)"));
  Page->Add("H", S.NewString("AB", smHex));
  TPDFDictionary* Odd = S.NewDictionary();
  Odd->Add("", S.NewName("After"));    // an empty key: its slash would join the name
  Odd->Add("N", S.NewName(""));        // an empty name before the next key
  Odd->Add("A", S.NewArray({S.NewNull(), S.NewNumeric(-0.5), S.NewName("X"), S.NewNumeric(1), S.NewDictionary()}));
  const Case Cases[] = {
      {Page, "<</Type/Page/Parent 3 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 9 2 R>>>>/Rotate 90"
             "/Hidden false/T(a \\(b\\))/H<4142>>>"},
      {Odd, "<</ /After/N/ /A[null -0.5/X 1<<>>]>>"},
      {S.NewDictionary(), "<<>>"},
      {S.NewArray(), "[]"},
      {S.NewStreamWithDict("xy", nullptr), "<<>>\nstream\nxy\nendstream"},
      {S.NewIndirectRef(4, 0), "4 0 R"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(C.Obj->OutputCompact(), C.Text);
    // Decode would read just the dictionary of a stream, so its text could not match the whole
    // output.
    if (AsStream(C.Obj)) continue;
    TPDFStructure Other;
    EXPECT_EQ(Other.Decode(C.Obj->OutputCompact())->Output(), C.Obj->Output()) << C.Text;
  }
  // A long run of tokens is broken into lines of about 200 bytes.
  std::vector<int32_t> Many(400, 12345);
  const std::string Long = S.NewIntArray(Many)->OutputCompact();
  // 400 numbers of 5 digits, 399 separators and 2 brackets make 2401. A line break therefore takes
  // the place of a blank and adds nothing.
  EXPECT_EQ(Long.size(), 400u * 6 + 1);
  EXPECT_GE(std::count(Long.begin(), Long.end(), '\n'), 10);
  EXPECT_LT(Long.find('\n'), 210u);
}

// Blanks inside a literal string are kept, while those inside a hex string are dropped. Comments
// vanish, and whatever follows the stream keyword is copied as it is, so the two blanks in the
// data survive.
TEST(PDFWriterTest, KillWhitespacePutsEachTokenOnItsOwnLine) {
  EXPECT_EQ(TPDFStructure::KillWhitespace("<</Type /Page /Kids [1 0 R]>>"),
            "<<\n/Type\n/Page\n/Kids\n[\n1\n0\nR\n]\n>>\n");
  EXPECT_EQ(TPDFStructure::KillWhitespace("  (a b (c)) <41 42>"), "(a b (c))\n<4142>\n");
  EXPECT_EQ(TPDFStructure::KillWhitespace("<</A 1\n% note\n>>"), "<<\n/A\n1\n>>\n");
  EXPECT_EQ(TPDFStructure::KillWhitespace("<</L 3>> stream\nab  c"), "<<\n/L\n3\n>>\nstream\nab  c\n");
}

}  // namespace
}  // namespace zembra
