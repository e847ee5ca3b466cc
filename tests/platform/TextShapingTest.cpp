// Line layout: bidirectional ordering and shaping of installed faces.
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(TextShapingTest, BadProgramsShapeNothing) {
  TTextShaper Shaper("not a font");
  EXPECT_FALSE(Shaper.Valid());
  EXPECT_TRUE(Shaper.ShapeLine(U"abc").empty());
  EXPECT_TRUE(SubsetFontProgramByGlyphs("junk", {1, 2}, {U'a'}).empty());
  EXPECT_EQ(GlyphSubstitutionClosure("junk", {3, 1}), (std::vector<uint32_t>{1, 3}));
}

}  // namespace
}  // namespace platform
