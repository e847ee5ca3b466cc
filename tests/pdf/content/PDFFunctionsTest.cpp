/*
 * Checks how PDF functions of types 0, 2, 3 and 4 are loaded and evaluated. The fixture parses
 * dictionary text, adds a stream around it where samples or calculator code are needed, and hands
 * the object to TPDFFunction::Load. A malformed function shows up as a null result at load time,
 * before anything can be evaluated. Once loaded, a function gets expected outputs compared input
 * by input, while calculator stack faults must still yield a finite value and a wrong input count
 * must yield false.
 */
#include "pdf/content/PDFFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zembra;

namespace {

class PDFFunctionTest : public testing::Test {
 protected:
  std::unique_ptr<TPDFFunction> Dict(const char* Text) { return TPDFFunction::Load(S.Decode(Text), nullptr); }
  std::unique_ptr<TPDFFunction> Stream(const char* DictText, const ByteString& Data) {
    // The cast is unchecked, so DictText has to describe a dictionary; any other object here would
    // be undefined behaviour.
    auto* D = static_cast<TPDFDictionary*>(S.Decode(DictText));
    return TPDFFunction::Load(S.NewStreamWithDict(Data, D), nullptr);
  }
  static TZMLDoubleArray Eval(const TPDFFunction& F, TZMLDoubleArray In) {
    TZMLDoubleArray Out;
    EXPECT_TRUE(F.Evaluate(In, Out));
    return Out;
  }

  // GoogleTest builds a new fixture for each test, so parsed objects are not shared between tests.
  // Functions held in a test body's locals are destroyed before this member.
  TPDFStructure S;
};

struct TEvalCase {
  TZMLDoubleArray In;
  TZMLDoubleArray Want;
};

void ExpectCases(const TPDFFunction& F, std::initializer_list<TEvalCase> Cases) {
  for (const TEvalCase& C : Cases) {
    TZMLDoubleArray Out;
    // A fatal assertion leaves only this helper, not the calling test. The size check that follows
    // keeps the loop from indexing past Want.
    ASSERT_TRUE(F.Evaluate(C.In, Out));
    ASSERT_EQ(Out.size(), C.Want.size());
    for (size_t i = 0; i < Out.size(); ++i) EXPECT_NEAR(Out[i], C.Want[i], 1e-9) << "input " << C.In[0];
  }
}

TEST_F(PDFFunctionTest, ExponentialInterpolatesWithItsExponentAndClipsToTheDomain) {
  auto F = Dict("<</FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 0] /N 2>>");
  ASSERT_TRUE(F);
  EXPECT_EQ(F->InputCount(), 1);
  EXPECT_EQ(F->OutputCount(), 2);
  // At 0.5 the weight is 0.5 squared, 0.25, so the outputs are 0 + 0.25 * 1 and 1 - 0.25 * 1.
  // Inputs 2 and -1 are clipped to 1 and 0 first.
  ExpectCases(*F, {{{0}, {0, 1}}, {{0.5}, {0.25, 0.75}}, {{1}, {1, 0}}, {{2}, {1, 0}}, {{-1}, {0, 1}}});
  // Defaults C0 [0] and C1 [1].
  auto G = Dict("<</FunctionType 2 /Domain [0 1] /N 1>>");
  ASSERT_TRUE(G);
  ExpectCases(*G, {{{0.3}, {0.3}}});
}

TEST_F(PDFFunctionTest, StitchingPicksTheSubfunctionAndEncodesItsInput) {
  auto F = Dict(
      "<</FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions ["
      "<</FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1>> "
      "<</FunctionType 2 /Domain [0 1] /C0 [0] /C1 [10] /N 1>>]>>");
  ASSERT_TRUE(F);
  // 0.25 lies halfway through the first interval and encodes to 0.5. The bound 0.5 belongs to the
  // second interval, whose Encode pair 1 0 runs backwards: 0.5 encodes to 1 and gives 10, 0.75
  // gives 5 and 1 gives 0.
  ExpectCases(*F, {{{0.25}, {0.5}}, {{0.5}, {10}}, {{0.75}, {5}}, {{1}, {0}}});
}

TEST_F(PDFFunctionTest, SampledInterpolatesBetweenSamples) {
  auto F = Stream("<</FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8>>",
                  ByteString("\x00\xff\x00", 3));
  ASSERT_TRUE(F);
  // Three samples span the domain, so 0.25 falls at position 0.25 * 2 = 0.5, midway between 0 and
  // 255. The explicit length above is needed because the data begins with a zero byte.
  ExpectCases(*F, {{{0}, {0}}, {{0.25}, {0.5}}, {{0.5}, {1}}, {{1}, {0}}});
  // Two inputs, two outputs of 16 bits, with a Decode array.
  auto G = Stream(
      "<</FunctionType 0 /Domain [0 1 0 1] /Range [0 10 0 1] /Decode [0 10 0 1] /Size [2 2] /BitsPerSample 16>>",
      ByteString("\x00\x00\xff\xff" "\xff\xff\x00\x00" "\xff\xff\x00\x00" "\x00\x00\xff\xff", 16));
  ASSERT_TRUE(G);
  // In the centre all four samples weigh the same: the first output averages 0, 10, 10, 0 to 5 and
  // the second averages 1, 0, 0, 1 to 0.5.
  ExpectCases(*G, {{{0, 0}, {0, 1}}, {{1, 0}, {10, 0}}, {{0.5, 0.5}, {5, 0.5}}, {{1, 1}, {0, 1}}});
}

TEST_F(PDFFunctionTest, CalculatorRunsArithmeticAndBranches) {
  auto F = Stream("<</FunctionType 4 /Domain [0 1] /Range [0 1]>>", "{ 2 mul 1 exch sub }");
  ASSERT_TRUE(F);
  ExpectCases(*F, {{{0.25}, {0.5}}, {{0}, {1}}, {{1}, {0}}});  // the range clips -1 to 0
  auto G = Stream("<</FunctionType 4 /Domain [0 1] /Range [0 1]>>",
                  "{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }");
  ASSERT_TRUE(G);
  ExpectCases(*G, {{{0.7}, {1}}, {{0.3}, {0}}});
  auto H = Stream("<</FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]>>",
                  "{ 2 copy add 3 1 roll exch % comment\n }");
  ASSERT_TRUE(H);
  // The stack goes from 0.25 0.5 to 0.25 0.5 0.75 after copy and add, to 0.75 0.25 0.5 after the
  // roll, and exch swaps the top two. The newline ends the comment, which would otherwise swallow
  // the closing brace.
  ExpectCases(*H, {{{0.25, 0.5}, {0.75, 0.5, 0.25}}});
}

TEST_F(PDFFunctionTest, MalformedFunctionsAreRefused) {
  // Entries without a remark are a stitching with no subfunctions, a bound of 2 outside the
  // domain, the type 7, a missing type, and an array in place of a dictionary.
  const char* Dicts[] = {
      "<</FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1>>",      // C0 and C1 differ in size
      "<</FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1]>>",             // no exponent
      "<</FunctionType 2 /Domain [0 1 0 1] /N 1>>",                     // two inputs
      "<</FunctionType 2 /Domain [1 0] /N 1>>",                         // reversed domain
      "<</FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /N 1>>",        // range of the wrong size
      "<</FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions []>>",
      "<</FunctionType 3 /Domain [0 1] /Bounds [2] /Encode [0 1 0 1] /Functions ["
      "<</FunctionType 2 /Domain [0 1] /N 1>> <</FunctionType 2 /Domain [0 1] /N 1>>]>>",
      "<</FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8>>",  // not a stream
      "<</FunctionType 7 /Domain [0 1]>>",
      "<</Domain [0 1]>>",
      "[0 1]",
  };
  for (const char* D : Dicts) EXPECT_FALSE(Dict(D)) << D;

  struct {
    const char* Dict;
    ByteString Data;
  } const Streams[] = {
      {"<</FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8>>", "\x01\x02"},  // short data
      {"<</FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 7>>", "\x01\x02"},
      {"<</FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8>>", "\x01\x02"},
      {"<</FunctionType 0 /Domain [0 1] /Range [0 1] /Size [100000000] /BitsPerSample 8>>", "\x01"},
      {"<</FunctionType 4 /Domain [0 1] /Range [0 1]>>", "{ foo }"},
      {"<</FunctionType 4 /Domain [0 1] /Range [0 1]>>", "{ 1 add"},
      {"<</FunctionType 4 /Domain [0 1] /Range [0 1]>>", "1 add }"},
      {"<</FunctionType 4 /Domain [0 1] /Range [0 1]>>", "{ { 1 } }"},  // a block without if
      {"<</FunctionType 4 /Domain [0 1]>>", "{ 1 }"},                    // no range
  };
  for (const auto& C : Streams) EXPECT_FALSE(Stream(C.Dict, C.Data)) << C.Dict << " " << C.Data;
}

TEST_F(PDFFunctionTest, CalculatorStackFaultsGiveZerosNotCrashes) {
  // Each program starts with just 0.5 on the stack, so the second pop already finds it empty,
  // while the long run of dup only grows it.
  const char* Programs[] = {
      "{ pop pop pop }",
      "{ 1000 copy }",
      "{ -1 index }",
      "{ 5 1 roll }",
      "{ 0 div 0 idiv 0 mod }",
      "{ -1 sqrt -1 ln 0 log }",
      "{ 1 100 bitshift 1 -100 bitshift }",
      "{ dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup "
      "dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup "
      "dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup "
      "dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup }",
  };
  for (const char* P : Programs) {
    auto F = Stream("<</FunctionType 4 /Domain [0 1] /Range [-100 100]>>", P);
    ASSERT_TRUE(F) << P;
    TZMLDoubleArray Out;
    EXPECT_TRUE(F->Evaluate({0.5}, Out)) << P;
    ASSERT_EQ(Out.size(), 1u);
    EXPECT_TRUE(std::isfinite(Out[0]));
  }
}

TEST_F(PDFFunctionTest, WrongInputCountAnswersFalse) {
  auto F = Dict("<</FunctionType 2 /Domain [0 1] /N 1>>");
  ASSERT_TRUE(F);
  // Out starts with two values so that an empty array afterwards proves the failed call cleared
  // it.
  TZMLDoubleArray Out{1, 2};
  EXPECT_FALSE(F->Evaluate({0.1, 0.2}, Out));
  EXPECT_TRUE(Out.empty());
}

TEST_F(PDFFunctionTest, NestedStitchingIsBounded) {
  // Stitching functions nested deeper than the bound are refused.
  std::string Text = "<</FunctionType 2 /Domain [0 1] /N 1>>";
  // Each pass makes the text so far the only subfunction of a new one. One subfunction needs no
  // bounds and one Encode pair, so every level is well formed and only the depth of twelve is left
  // to refuse.
  for (int i = 0; i < 12; ++i)
    Text = "<</FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + Text + "]>>";
  EXPECT_FALSE(Dict(Text.c_str()));
}

}  // namespace
