// Line layout: bidirectional ordering and shaping of installed faces.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/FontServices.h"
#include "platform/TextShaping.h"

namespace platform {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint32_t> GlyphsOf(const TTextShaper& AShaper, std::u32string_view AText) {
  std::vector<uint32_t> R;
  for (const TShapedGlyph& G : AShaper.ShapeLine(AText)) R.push_back(G.Glyph);
  return R;
}

TEST(TextShapingTest, LinesAreOrderedAndJoined) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core missing";
  TFontFace Face;
  ASSERT_TRUE(MatchFontFace(u"DejaVu Sans", false, false, kDefaultCharset, Face));
  const std::string Program = GetFontProgram(Face);
  TTextShaper Shaper(Program);
  ASSERT_TRUE(Shaper.Valid());
  const auto G = [&](char32_t C) { return GetGlyphIndex(Face, C); };

  // Left-to-right text: one glyph per character, in order.
  EXPECT_EQ(GlyphsOf(Shaper, U"Ab"), (std::vector<uint32_t>{G(U'A'), G(U'b')}));
  // Hebrew reads right to left: the first letter is shown last.
  EXPECT_EQ(GlyphsOf(Shaper, U"\u05d0\u05d1\u05d2"), (std::vector<uint32_t>{G(U'\u05d2'), G(U'\u05d1'), G(U'\u05d0')}));
  // A Latin word inside a Hebrew line keeps its own order; the runs are
  // ordered right to left.
  EXPECT_EQ(GlyphsOf(Shaper, U"\u05d0 Ab"),
            (std::vector<uint32_t>{G(U'A'), G(U'b'), G(U' '), G(U'\u05d0')}));
  // Arabic letters take their joined forms: no glyph of the isolated forms.
  const std::vector<uint32_t> Joined = GlyphsOf(Shaper, U"\u0628\u0628\u0628");
  ASSERT_EQ(Joined.size(), 3u);
  for (const uint32_t J : Joined) EXPECT_NE(J, G(U'\u0628'));
  // The joined forms are among the glyphs the closure reaches.
  const std::vector<uint32_t> Closure = GlyphSubstitutionClosure(Program, {G(U'\u0628')});
  for (const uint32_t J : Joined) EXPECT_TRUE(std::binary_search(Closure.begin(), Closure.end(), J)) << J;
  // A bracket shown right to left is mirrored.
  EXPECT_EQ(MirroredChar(U')'), U'(');
  EXPECT_EQ(MirroredChar(U'a'), 0u);

  EXPECT_FALSE(LineNeedsLayout(U"Hello \u00e9"));
  EXPECT_TRUE(LineNeedsLayout(U"x \u05d0"));
  EXPECT_TRUE(LineNeedsLayout(U"\u0645"));
}

TEST(TextShapingTest, AMappedFileServesAsItsCopy) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core missing";
  const std::string Program = GetFontProgram(TFontFace{kDejaVu});
  ASSERT_FALSE(Program.empty());
  const std::unique_ptr<TTextShaper> Mapped = TTextShaper::FromFile(kDejaVu);
  ASSERT_TRUE(Mapped->Valid());
  EXPECT_TRUE(Mapped->FontData() == Program);
  // Shaping, closure and subset on the mapped program's face give what the
  // copied program gives.
  const TTextShaper Copied(Program);
  const std::u32string Line = U"Ab \u0628\u0628 \u05d0";
  EXPECT_EQ(GlyphsOf(*Mapped, Line), GlyphsOf(Copied, Line));
  const std::vector<uint32_t> Glyphs = GlyphsOf(Copied, Line);
  EXPECT_EQ(GlyphSubstitutionClosure(*Mapped, Glyphs), GlyphSubstitutionClosure(Program, Glyphs));
  const std::string Subset = SubsetFontProgramByGlyphs(*Mapped, Glyphs, {U'A', U'b'});
  EXPECT_FALSE(Subset.empty());
  EXPECT_TRUE(Subset == SubsetFontProgramByGlyphs(Program, Glyphs, {U'A', U'b'}));
}

TEST(TextShapingTest, BadProgramsShapeNothing) {
  TTextShaper Shaper("not a font");
  EXPECT_FALSE(Shaper.Valid());
  EXPECT_TRUE(Shaper.ShapeLine(U"abc").empty());
  EXPECT_TRUE(SubsetFontProgramByGlyphs("junk", {1, 2}, {U'a'}).empty());
  EXPECT_EQ(GlyphSubstitutionClosure("junk", {3, 1}), (std::vector<uint32_t>{1, 3}));
  EXPECT_TRUE(SubsetFontProgramByGlyphs(Shaper, {1, 2}, {U'a'}).empty());
  // A file that is missing or no font: nothing mapped, nothing shaped.
  for (const char* LFile : {"/nonexistent/font.ttf", "/etc/passwd"}) {
    const std::unique_ptr<TTextShaper> Mapped = TTextShaper::FromFile(LFile);
    EXPECT_FALSE(Mapped->Valid()) << LFile;
    EXPECT_TRUE(Mapped->ShapeLine(U"abc").empty()) << LFile;
  }
  EXPECT_TRUE(TTextShaper::FromFile("/nonexistent/font.ttf")->FontData().empty());
}

}  // namespace
}  // namespace platform

// A line drawn from several faces is split where the face changes, and the
// runs come in the order they are shown: right-to-left text reads right to
// left across faces too.
TEST(TextShapingTest, LinesSplitIntoRunsByLevelAndFace) {
  struct TRunText {
    std::u32string Text;  // the run's characters in logical order
    bool RightToLeft;
    uint32_t Face;
  };
  struct TCase {
    const char* Name;
    std::u32string Line;
    std::vector<uint32_t> Faces;
    std::vector<TRunText> Runs;  // left to right as shown
  };
  const std::vector<TCase> kCases = {
      {"one face, left to right", U"abc def", {}, {{U"abc def", false, 0}}},
      {"a face change inside a Latin line", U"ab\u4e16\u754ccd", {0, 0, 1, 1, 0, 0},
       {{U"ab", false, 0}, {U"\u4e16\u754c", false, 1}, {U"cd", false, 0}}},
      {"Hebrew from a second face after Latin", U"ab \u05d0\u05d1", {0, 0, 0, 1, 1},
       {{U"ab ", false, 0}, {U"\u05d0\u05d1", true, 1}}},
      // A right-to-left paragraph whose letters come from two faces: the
      // second face's word is shown left of the first's.
      {"right-to-left words from two faces", U"\u05d0\u05d1 \u05d2\u05d3", {0, 0, 0, 1, 1},
       {{U"\u05d2\u05d3", true, 1}, {U"\u05d0\u05d1 ", true, 0}}},
      {"a Latin word from another face in a Hebrew line", U"\u05d0 Ab \u05d1", {0, 0, 1, 1, 0, 0},
       {{U" \u05d1", true, 0}, {U"Ab", false, 1}, {U"\u05d0 ", true, 0}}},
      {"an emoji from a fallback face", U"Hi \U0001F600!", {0, 0, 0, 2, 0},
       {{U"Hi ", false, 0}, {U"\U0001F600", false, 2}, {U"!", false, 0}}},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Name);
    const std::vector<TLineRun> Runs = OrderLineRuns(C.Line, C.Faces);
    ASSERT_EQ(Runs.size(), C.Runs.size());
    for (size_t I = 0; I < Runs.size(); ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(C.Line.substr(Runs[I].Start, Runs[I].End - Runs[I].Start), C.Runs[I].Text);
      EXPECT_EQ((Runs[I].Level & 1) != 0, C.Runs[I].RightToLeft);
      EXPECT_EQ(Runs[I].Face, C.Runs[I].Face);
    }
  }
  EXPECT_TRUE(OrderLineRuns(U"", {}).empty());
}
