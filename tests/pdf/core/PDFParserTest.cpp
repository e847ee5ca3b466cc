/*
 * Checks how TPDFStructure turns PDF source text into objects, by parsing short inputs and
 * comparing the written form, the consumed length or the decoded bytes. A table drives the test of
 * first-object parsing; the later tests walk the object graph for what written output does not
 * show, such as entry positions, string modes and object counts. Nesting tests build their input
 * from MaxParseDepth, so they follow a change of that bound. DecodeString and DecodeHex are static
 * and tested apart, because they treat some malformed input differently from Decode.
 */
#include "pdf/core/PDFParser.h"

#include <gtest/gtest.h>

#include <string>

namespace zembra {
namespace {

struct ParseCase {
  std::string Source;
  std::string Written;  // Output of the result with OldFormat off
  // Counted from the start of Source, so leading white space and comments are included but
  // trailing ones are not: in the row with the comment before 7, 15 characters precede the digit
  // and the result is 16.
  int32_t Length;       // characters consumed
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; without it a failing row would be shown as raw bytes.
void PrintTo(const ParseCase& C, std::ostream* Os) { *Os << '"' << C.Source << '"'; }

class PDFParserTableTest : public testing::TestWithParam<ParseCase> {};

TEST_P(PDFParserTableTest, ParsesFirstObject) {
  const ParseCase& C = GetParam();
  TPDFStructure S;
  // Must be set before Output is called, since the Written column holds the form produced with
  // this flag off.
  S.OldFormat = false;
  // Starts at -1, which no row expects, so a call that left Length untouched would fail even the
  // rows that expect 0.
  int32_t Length = -1;
  // Unparsable input still yields an object, not a null pointer: "(abc" gives a null object with
  // Length 0, while the keyword null gives the same output with Length 4.
  TPDFObject* Obj = S.DecodeWithLength(C.Source, Length);
  ASSERT_NE(Obj, nullptr);
  EXPECT_EQ(Obj->Output(), C.Written);
  EXPECT_EQ(Length, C.Length);
}

// Rows that look alike differ in how far the parser looks ahead. "12 0 R" is one reference of 6
// characters, but "12 0 obj" gives back everything after 12 and consumes 2. An incomplete escape
// keeps its # as a plain character, which is then written as #23, so "/A#4" becomes "/A#234". In a
// dictionary a key without a value is dropped, surplus values are skipped, and a repeated key
// takes the last value at its first position. An unclosed array with items is accepted, an
// unclosed string is not.
INSTANTIATE_TEST_SUITE_P(
    PDFParserTokens, PDFParserTableTest,
    testing::Values(
        // References and numbers
        ParseCase{"12 0 R", "12 0 R", 6}, ParseCase{"12 0 obj", "12", 2}, ParseCase{"12.0 0 R", "12", 4},
        ParseCase{"12 0R/X", "12 0 R", 5}, ParseCase{"1 2", "1", 1}, ParseCase{"-.5", "-0.5", 3},
        ParseCase{".5", "0.5", 2}, ParseCase{"5.", "5", 2}, ParseCase{"-", "0", 1}, ParseCase{"+5", "null", 0},
        ParseCase{"1.2.3", "1.2", 3}, ParseCase{"3-4", "3", 1}, ParseCase{"123456789", "123456789", 9},
        ParseCase{"12345678", "12345678", 8}, ParseCase{"-12345678", "-12345678", 9},
        ParseCase{"0.0000001", "0", 9}, ParseCase{"  \r\n% comment\n 7 ", "7", 16},
        // A second number that does not fit means only that this is no reference
        ParseCase{"[1 99999999999]", "[ 1 99999999999 ]", 15},
        ParseCase{"[99999999999 0 R]", "[ 99999999999 0 ]", 15},
        ParseCase{"[3000000000 0 R]", "[ 3000000000 0 ]", 14},
        ParseCase{"[1 2.5 R]", "[ 1 2 R ]", 9},
        // Keywords
        ParseCase{"true", "true", 4}, ParseCase{"false ", "false", 5}, ParseCase{"null", "null", 4},
        ParseCase{"true1", "null", 0}, ParseCase{"[true]", "[ true ]", 6}, ParseCase{"nullx", "null", 0},
        ParseCase{"true}", "null", 0},
        // Names
        ParseCase{"/A#42C", "/ABC", 6}, ParseCase{"/A#4", "/A#234", 4}, ParseCase{"/a}b", "/a#7Db", 4},
        ParseCase{"/a{b", "/a", 2}, ParseCase{"/ x", "/", 1}, ParseCase{"/", "null", 0},
        ParseCase{"/Type/Page", "/Type", 5},
        // Strings
        ParseCase{"(a\\(b\\)c)", "(a\\(b\\)c)", 9}, ParseCase{"(abc", "null", 0}, ParseCase{"(", "null", 0},
        ParseCase{"(a(b)c)", "(a\\(b\\)c)", 7}, ParseCase{"<48 65 6c6C6f>", "<48656C6C6F>", 14},
        ParseCase{"<4>", "<40>", 3}, ParseCase{"<>", "<>", 2}, ParseCase{"<4865", "null", 0},
        ParseCase{"<", "null", 0},
        // Containers
        ParseCase{"<< /A 1 /B >>", "<< /A 1 >>\n", 13}, ParseCase{"[1 2", "[ 1 2 ]", 4},
        ParseCase{"[]", "[ ]", 2}, ParseCase{"[", "null", 0}, ParseCase{"<<>>", "<< >>\n", 4},
        ParseCase{"<<>", "null", 0}, ParseCase{"<</A 1/B 2/A 3>>", "<<\n/A 3\n/B 2\n>>\n", 16},
        ParseCase{"<</A 1 2 3>>", "<< /A 1 >>\n", 12}, ParseCase{"<</A[1 0 R 2 0 R]>>", "<< /A [ 1 0 R 2 0 R ] >>\n", 19},
        // Stray delimiters parse as nothing
        ParseCase{"]", "null", 0}, ParseCase{">>", "null", 0}, ParseCase{")", "null", 0},
        ParseCase{"{", "null", 0}, ParseCase{"", "null", 0}, ParseCase{"   ", "null", 3},
        ParseCase{"R", "null", 0}));

TEST(PDFParserTest, DictionaryWithReferenceListReservesItsSlotsOnce) {
  TPDFStructure S;
  auto* Dict = dynamic_cast<TPDFDictionary*>(S.Decode("<</Type/Page/Kids[1 0 R 2 0 R]/Count 2>>"));
  ASSERT_NE(Dict, nullptr);
  EXPECT_EQ(Dict->Count(), 3);
  EXPECT_EQ(Dict->DictType(), "Page");
  EXPECT_EQ(Dict->IntegerFor("Count", 0), 2);
  auto* Kids = AsArray(Dict->EntryFor("Kids"));
  ASSERT_NE(Kids, nullptr);
  EXPECT_EQ(Kids->Count(), 2);
  // The six tokens of the list collapse into two references, and the array must end up with room
  // for just those two and nothing left in reserve.
  EXPECT_EQ(Kids->ItemsLength(), 2);
  EXPECT_EQ(Kids->GetReserved(), 0);
  EXPECT_NE(dynamic_cast<TPDFIndRef*>(Kids->GetItem(1)), nullptr);
  // The parsed key is the key object itself, not a shared common name.
  EXPECT_FALSE(Dict->GetEntry(0).Key->FCommon);
}

TEST(PDFParserTest, RepeatedKeysKeepTheFirstPlaceInBigDictionaries) {
  // Small and big dictionaries (the parser indexes the keys of big ones).
  for (int Keys : {3, 40}) {
    std::string Text = "<<";
    for (int I = 0; I < Keys; ++I) Text += "/K" + std::to_string(I) + " " + std::to_string(I);
    // With 3 keys the text ends in "/K1 (again)/K2 /Last": one repeat from the middle and one of
    // the last key, so both must replace a value without adding an entry or moving one.
    Text += "/K1 (again)/K" + std::to_string(Keys - 1) + " /Last>>";
    TPDFStructure S;
    auto* Dict = dynamic_cast<TPDFDictionary*>(S.Decode(Text));
    ASSERT_NE(Dict, nullptr);
    EXPECT_EQ(Dict->Count(), Keys);
    EXPECT_EQ(Dict->FindIndexByKeyName("K1"), 1);
    EXPECT_EQ(Dict->StringValue("K1"), "again");
    EXPECT_EQ(Dict->StringValue("K" + std::to_string(Keys - 1)), "Last");
    EXPECT_EQ(Dict->GetEntry(Keys - 1).Key->FValue, "K" + std::to_string(Keys - 1));
    // The default of -1 differs from the stored 0, so this also proves that K0 is still found.
    EXPECT_EQ(Dict->IntegerFor("K0", -1), 0);
  }
}

TEST(PDFParserTest, LiteralStringEscapes) {
  struct Case {
    std::string Source;
    std::string Bytes;
  };
  // An octal escape takes at most three digits, so \0053 is byte 5 followed by the character 3.
  // Digits 8 and 9 count as well and the value wraps to a byte: \999 is 576 + 72 + 9 = 657, which
  // leaves 145. An unknown escape keeps its backslash, an escaped line end vanishes, and a bare CR
  // or CRLF becomes one LF. The last row passes explicit lengths because a NUL would otherwise end
  // the literal.
  const Case Cases[] = {
      {"(a\\(b\\)c)", "a(b)c"},
      {"(\\101\\102)", "AB"},
      {"(\\7x)", std::string("\x07x")},
      {"(\\0053)", std::string("\x05") + "3"},
      {"(\\999)", std::string(1, char((9 * 64 + 9 * 8 + 9) % 256))},
      {"(\\18)", std::string(1, char(1 * 8 + 8))},
      {"(a\\qb)", "a\\qb"},
      {"(a\\\nb)", "ab"},
      {"(a\\\r\nb)", "ab"},
      {"(a\\\rb)", "ab"},
      {"(a\r\nb)", "a\nb"},
      {"(a\rb)", "a\nb"},
      {"(a\nb)", "a\nb"},
      {"(\\n\\r\\t\\b\\f\\\\)", "\n\r\t\b\f\\"},
      {"(a\\)", "a\\"},  // the backslash has too little after it to escape
      {"(())", "()"},
      {std::string("(\0\xC8)", 4), std::string("\0\xC8", 2)},
  };
  for (const Case& C : Cases) {
    TPDFStructure S;
    auto* Str = dynamic_cast<TPDFString*>(S.Decode(C.Source));
    ASSERT_NE(Str, nullptr) << C.Source;
    EXPECT_EQ(Str->AsString(), C.Bytes) << C.Source;
    EXPECT_EQ(Str->StringMode, smLiteral);
  }
}

TEST(PDFParserTest, HexStringsAreHexMode) {
  TPDFStructure S;
  auto* Str = dynamic_cast<TPDFString*>(S.Decode("<48 65 6c6C6f>"));
  ASSERT_NE(Str, nullptr);
  EXPECT_EQ(Str->AsString(), "Hello");
  EXPECT_EQ(Str->StringMode, smHex);
  // White space is skipped and a lone last digit becomes the high half of its byte, so 4 gives
  // 0x40 and not 0x04.
  auto* Odd = dynamic_cast<TPDFString*>(S.Decode("< 4\n>"));
  ASSERT_NE(Odd, nullptr);
  EXPECT_EQ(Odd->AsString(), "\x40");
  auto* Junk = dynamic_cast<TPDFString*>(S.Decode("<4G1>"));
  ASSERT_NE(Junk, nullptr);
  EXPECT_EQ(Junk->AsString(), "\x41");  // letters beyond F are dropped
}

TEST(PDFParserTest, NineDigitAndEightDigitIntegersAgree) {
  TPDFStructure S;
  auto* Nine = dynamic_cast<TPDFNumeric*>(S.Decode("123456789"));
  // The leading zero makes nine characters with an eight-digit value, so the length of the token
  // and the size of the number are tested independently.
  auto* Eight = dynamic_cast<TPDFNumeric*>(S.Decode("012345678"));
  auto* Short = dynamic_cast<TPDFNumeric*>(S.Decode("12345678"));
  ASSERT_TRUE(Nine && Eight && Short);
  EXPECT_EQ(Nine->AsDouble(), 123456789.0);
  EXPECT_EQ(Eight->AsDouble(), 12345678.0);
  EXPECT_EQ(Short->AsDouble(), 12345678.0);
}

// Counts matches that do not overlap, so "<<<<" holds "<<" twice. APart must not be empty, or the
// search would never advance.
size_t Occurrences(const std::string& AText, const std::string& APart) {
  size_t Count = 0;
  for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + APart.size())) ++Count;
  return Count;
}

TEST(PDFParserTest, NestingDepthIsBounded) {
  const int32_t Max = TPDFStructure::MaxParseDepth;
  // The dictionary opener carries a key so that the next container becomes its value; a bare "<<"
  // would put a dictionary where a key belongs.
  for (const char* Open : {"[", "<</A "}) {
    const std::string Close = std::string(Open) == "[" ? "]" : ">>";
    const std::string Opener = std::string(Open) == "[" ? "[" : "<<";
    std::string Ok, TooDeep;
    for (int32_t I = 0; I < Max; ++I) Ok += Open;
    for (int32_t I = 0; I < Max; ++I) Ok += Close;
    // This adds an opener but no closer, so the outermost container is ended by the end of the
    // text.
    TooDeep = std::string(Open) + Ok;
    TPDFStructure S;
    int32_t Length = -1;
    TPDFObject* Deep = S.DecodeWithLength(Ok, Length);
    EXPECT_EQ(Length, static_cast<int32_t>(Ok.size())) << Open;
    // No null may appear at exactly Max levels. The innermost dictionary, "<</A >>", has a key
    // without a value, which is dropped and not written as null.
    EXPECT_EQ(Deep->Output().find("null"), std::string::npos);
    // One level more: the innermost container is read as null, the levels
    // around it stay, and the whole text is consumed.
    TPDFObject* Cut = S.DecodeWithLength(TooDeep, Length);
    EXPECT_EQ(Length, static_cast<int32_t>(TooDeep.size())) << Open;
    const std::string Written = Cut->Output();
    EXPECT_EQ(Occurrences(Written, Opener), static_cast<size_t>(Max)) << Open;
    EXPECT_EQ(Occurrences(Written, "null"), 1u) << Open;
  }
  // Far deeper (and unterminated) input neither crashes nor recurses without
  // end: it is read to its end, no deeper than the bound.
  TPDFStructure S;
  int32_t Length = -1;
  // Everything past the bound is swallowed as one value, which is why a million openers still
  // leave a single null.
  const std::string Written = S.DecodeWithLength(std::string(1000000, '['), Length)->Output();
  EXPECT_EQ(Length, 1000000);
  EXPECT_EQ(Occurrences(Written, "["), static_cast<size_t>(Max));
  EXPECT_EQ(Occurrences(Written, "null"), 1u);
}

TEST(PDFParserTest, AValueNestedTooDeepIsNullAndItsNeighboursStay) {
  const int32_t Max = TPDFStructure::MaxParseDepth;
  // Going 100 levels past the bound makes the dropped part deeply nested itself, so finding its
  // end takes real bracket matching.
  const std::string Deep = std::string(Max + 100, '[') + std::string(Max + 100, ']');
  struct Case {
    std::string Name;
    std::string Value;  // the too-deep value, in the middle of a dictionary
  };
  // Brackets inside strings and comments of the dropped value do not count.
  const Case Cases[] = {
      {"arrays", Deep},
      {"dictionaries", [&] {
         // Builds "<</K <</K ... >>>>", where each dictionary is the value of the one around it
         // and the innermost K has no value.
         std::string D;
         for (int32_t I = 0; I < Max + 100; ++I) D += "<</K ";
         for (int32_t I = 0; I < Max + 100; ++I) D += ">>";
         return D;
       }()},
      {"strings", std::string(Max + 5, '[') + "(]]>>) (a(b]c)d) <5D5D> % ]]]\n" + std::string(Max + 5, ']')},
      {"escapes", std::string(Max + 5, '[') + "(\\)]]) (\\\\) (\\(]) " + std::string(Max + 5, ']')},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Parsing must resume exactly behind the closer that matches the dropped value. Stopping early
    // or late would lose Author and After or misread them as part of Title.
    const std::string Text = "<< /Before (b) /Title " + C.Value + " /Author (ok) /After [1 2] >>";
    TPDFStructure S;
    int32_t Length = -1;
    auto* Dict = dynamic_cast<TPDFDictionary*>(S.DecodeWithLength(Text, Length));
    ASSERT_NE(Dict, nullptr);
    EXPECT_EQ(Length, static_cast<int32_t>(Text.size()));
    // The free AsString yields the string object, which is checked for null below; the method of
    // the same name yields its bytes.
    auto* Before = AsString(Dict->EntryFor("Before"));
    auto* Author = AsString(Dict->EntryFor("Author"));
    auto* After = AsArray(Dict->EntryFor("After"));
    ASSERT_TRUE(Before && Author && After);
    EXPECT_EQ(Before->AsString(), "b");
    EXPECT_EQ(Author->AsString(), "ok");
    EXPECT_EQ(After->Count(), 2);
    const std::string Title = Dict->EntryFor("Title")->Output();
    EXPECT_EQ(Occurrences(Title, "null"), 1u);
  }
}

TEST(PDFParserTest, EveryMadeObjectIsRegistered) {
  TPDFStructure S;
  // /B has no value and so makes no entry, but its key object was already created and still has to
  // be counted.
  S.Decode("<< /A [1 2] /B >>");
  // dictionary, /A, array, 1, 2, /B
  EXPECT_EQ(S.ObjectCount(), 6);
}

TEST(PDFParserTest, DecodeStringUsesTheOlderRules) {
  struct Case {
    std::string Source;
    std::string Bytes;
  };
  // Unlike Decode, an unknown escape loses its backslash, a bare CR stays as it is, and only 0 to
  // 7 count as octal digits: \780 is byte 7 followed by "80". A backslash right before the final
  // parenthesis yields nothing, and input too short to hold both parentheses gives an empty
  // string.
  const Case Cases[] = {
      {"(a\\qb)", "aqb"},
      {"(\\101)", "A"},
      {"(\\780)", std::string("\x07") + "80"},
      {"(\\8)", "8"},
      {"(\\b\\t\\n\\f\\r)", "\b\t\n\f\r"},
      {"(\\(\\)\\\\)", "()\\"},
      {"(a\\\r\nb\\\nc\\\rd)", "abcd"},
      {"(a\rb)", "a\rb"},
      {"(ab\\)", "ab"},
      {"()", ""},
      {"(", ""},
      {"", ""},
  };
  for (const Case& C : Cases) EXPECT_EQ(TPDFStructure::DecodeString(C.Source), C.Bytes) << C.Source;
}

TEST(PDFParserTest, DecodeHexTable) {
  struct Case {
    std::string Source;
    std::string Bytes;
  };
  // Both angle brackets are required, otherwise the result is empty. Letters beyond F count as
  // zero digits here, whereas Decode drops them: GZ makes a zero byte and 41 makes A, and that NUL
  // is why the expected string needs an explicit length.
  const Case Cases[] = {
      {"<48656c6C6f>", "Hello"}, {"<4>", "\x40"},       {"<>", ""},
      {"48>", ""},               {"<48", ""},           {"<4 8\n>", "H"},
      {"<GZ41>", std::string("\0A", 2)},                {"<48656C6C6F>>", "Hello"},
  };
  for (const Case& C : Cases) EXPECT_EQ(TPDFStructure::DecodeHex(C.Source), C.Bytes) << C.Source;
}

}  // namespace
}  // namespace zembra
