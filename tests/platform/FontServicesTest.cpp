// The font services on fontconfig and FreeType, against the installed Debian
// fonts (fonts-liberation, fonts-dejavu-core, fonts-urw-base35,
// fonts-ipafont-gothic) and the fixture fonts of tests/fixtures/fonts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePages.h"
#include "platform/FontServices.h"

namespace {

// Must stay above kRegular, which is built from it during static initialization in order of
// definition.
const std::string kFixtures = std::string(TREVALO_FIXTURES_DIR) + "/fonts/";
const std::string kRegular = kFixtures + "TrevaloTest-Regular.ttf";

// Names a face directly by file and index, bypassing matching, so a fixture can be read without
// being registered. The other fields keep their defaults.
platform::TFontFace FileFace(const std::string& AFileName, int32_t AIndex = 0) {
  platform::TFontFace LFace;
  LFace.FileName = AFileName;
  LFace.FaceIndex = AIndex;
  return LFace;
}

// Binary, so that bytes compare exactly; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& AFileName) {
  std::ifstream LIn(AFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(LIn), std::istreambuf_iterator<char>());
}

// The fixture's font units: 2048 to the em.
double Em(double AUnits) { return AUnits * 1000.0 / 2048.0; }

TEST(FontMatching, WindowsFamiliesGetTheirMetricTwins) {
  if (!platform::IsFontFaceInstalled(u"Liberation Sans")) GTEST_SKIP() << "fonts-liberation is not installed";
  struct TCase {
    const char16_t* Family;
    bool Bold;
    bool Italic;
    const char16_t* Expected;
  };
  const TCase kCases[] = {
      {u"Arial", true, false, u"Liberation Sans"},
      {u"Arial", false, false, u"Liberation Sans"},
      {u"Times New Roman", false, true, u"Liberation Serif"},
      {u"Courier New", true, true, u"Liberation Mono"},
  };
  for (size_t I = 0; I < std::size(kCases); ++I) {
    const TCase& C = kCases[I];
    SCOPED_TRACE(I);
    platform::TFontFace LFace;
    ASSERT_TRUE(platform::MatchFontFace(C.Family, C.Bold, C.Italic, platform::kAnsiCharset, LFace));
    EXPECT_EQ(LFace.Family, C.Expected);
    // The style must be met by the face itself, and the flag must be set because the family
    // differs from the one asked for.
    EXPECT_EQ(LFace.Bold, C.Bold);
    EXPECT_EQ(LFace.Italic, C.Italic);
    EXPECT_TRUE(LFace.Substituted);
    EXPECT_TRUE(std::filesystem::exists(LFace.FileName));
  }
  platform::TFontFace LBold;
  ASSERT_TRUE(platform::MatchFontFace(u"Arial", true, false, platform::kDefaultCharset, LBold));
  // The names belong to the face that was found, not to the Arial that was requested.
  EXPECT_EQ(LBold.FullName, u"Liberation Sans Bold");
  EXPECT_EQ(LBold.PostScriptName, "LiberationSans-Bold");
  EXPECT_EQ(std::filesystem::path(LBold.FileName).filename(), "LiberationSans-Bold.ttf");
}

TEST(FontMatching, AnInstalledFamilyIsNotSubstitutedAndAMissingOneIs) {
  platform::TFontFace LFace;
  // Asserted without a skip, so fonts-dejavu-core has to be installed for this test.
  ASSERT_TRUE(platform::MatchFontFace(u"DejaVu Sans", false, false, platform::kAnsiCharset, LFace));
  EXPECT_EQ(LFace.Family, u"DejaVu Sans");
  EXPECT_FALSE(LFace.Substituted);
  // Case and blanks do not matter, as in fontconfig.
  ASSERT_TRUE(platform::MatchFontFace(u"dejavusans", false, false, platform::kAnsiCharset, LFace));
  EXPECT_FALSE(LFace.Substituted);
  // A family nobody has installed still gets a usable face, flagged.
  ASSERT_TRUE(platform::MatchFontFace(u"No Such Family Xyzzy", false, false, platform::kAnsiCharset, LFace));
  EXPECT_TRUE(LFace.Substituted);
  EXPECT_FALSE(LFace.Family.empty());
  // The substitute must be a font that can really be opened, not just a name.
  platform::TFontMetrics LMetrics;
  EXPECT_TRUE(platform::GetFontMetrics(LFace, platform::kAnsiCharset, LMetrics));
  EXPECT_GT(LMetrics.GlyphCount, 0);
}

TEST(FontMatching, TheCharacterSetSteersAMissingFamily) {
  if (!platform::IsFontFaceInstalled(u"IPAGothic")) GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
  platform::TFontFace LFace;
  // No font has this family name, so the character set is the only hint the matcher gets.
  ASSERT_TRUE(platform::MatchFontFace(u"No Such Family Xyzzy", false, false, platform::kShiftJISCharset, LFace));
  EXPECT_NE(platform::GetGlyphIndex(LFace, U'\u65E5'), 0u);  // a face with kanji
}

TEST(FontFamilyLists, SortedWithoutDuplicatesForEveryCharacterSet) {
  const int kCharsets[] = {0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};
  for (const int LCharset : kCharsets) {
    SCOPED_TRACE(LCharset);
    const auto LList = platform::GetFontFamilyList(LCharset);
    // Starts at 1, so empty and one-entry lists pass. In a sorted list equal names are neighbours,
    // which is why comparing neighbours is enough to find duplicates.
    for (size_t I = 1; I < LList.size(); ++I) {
      EXPECT_LE(platform::CompareWide(LList[I - 1], LList[I], false), 0);
      EXPECT_NE(LList[I - 1], LList[I]);
    }
    // Cached: the same list again.
    EXPECT_EQ(platform::GetFontFamilyList(LCharset), LList);
  }
  const auto LAll = platform::GetFontFamilyList(platform::kDefaultCharset);
  const auto LAnsi = platform::GetFontFamilyList(platform::kAnsiCharset);
  const auto LCyrillic = platform::GetFontFamilyList(platform::kRussianCharset);
  auto LHas = [](const std::vector<std::u16string>& AList, const char16_t* AName) {
    return std::find(AList.begin(), AList.end(), AName) != AList.end();
  };
  EXPECT_TRUE(LHas(LAll, u"DejaVu Sans"));
  EXPECT_TRUE(LHas(LAnsi, u"DejaVu Sans"));
  EXPECT_TRUE(LHas(LCyrillic, u"DejaVu Sans"));
  // The default character set does not narrow the list, so it cannot be shorter than the ANSI one.
  EXPECT_GE(LAll.size(), LAnsi.size());
  if (platform::IsFontFaceInstalled(u"IPAGothic")) {
    EXPECT_TRUE(LHas(platform::GetFontFamilyList(platform::kShiftJISCharset), u"IPAGothic"));
    // Shows that the character set really filters: DejaVu Sans is in the full list but not in this
    // one.
    EXPECT_FALSE(LHas(platform::GetFontFamilyList(platform::kShiftJISCharset), u"DejaVu Sans"));
  }
  // Unknown character sets give an empty list rather than the full one.
  EXPECT_TRUE(platform::GetFontFamilyList(3).empty());
  EXPECT_TRUE(platform::GetFontFamilyList(-1).empty());
}

TEST(PrivateFonts, ARegisteredFileTakesPartInMatchingUntilRemoved) {
  const std::u16string LFamily = u"Trevalo Test Sans";
  // Registration lasts beyond a single call, so this test needs a start without the family and
  // must remove what it adds.
  ASSERT_FALSE(platform::IsFontFaceInstalled(LFamily));
  // A damaged font and a file that is no font both report no families, and removing a file that
  // was never added returns false.
  EXPECT_TRUE(platform::AddPrivateFontFile(kFixtures + "damaged/truncated-directory.ttf").empty());
  EXPECT_TRUE(platform::AddPrivateFontFile(kFixtures + "make_font_fixtures.py").empty());
  EXPECT_FALSE(platform::RemovePrivateFontFile(kRegular));

  const auto LFamilies = platform::AddPrivateFontFile(kRegular);
  ASSERT_EQ(LFamilies, std::vector<std::u16string>{LFamily});
  EXPECT_TRUE(platform::IsFontFaceInstalled(LFamily));
  // The full name of a face counts as installed too, not only its family name.
  EXPECT_TRUE(platform::IsFontFaceInstalled(u"Trevalo Test Sans Regular"));
  platform::TFontFace LFace;
  ASSERT_TRUE(platform::MatchFontFace(LFamily, false, false, platform::kAnsiCharset, LFace));
  EXPECT_EQ(LFace.FileName, kRegular);
  EXPECT_FALSE(LFace.Substituted);
  // The family lists are cached, so this checks that adding a file renews them.
  const auto LList = platform::GetFontFamilyList(platform::kDefaultCharset);
  EXPECT_NE(std::find(LList.begin(), LList.end(), LFamily), LList.end());

  // The collection's Bold face is found by style.
  ASSERT_EQ(platform::AddPrivateFontFile(kFixtures + "TrevaloTest.ttc"), std::vector<std::u16string>{LFamily});
  ASSERT_TRUE(platform::MatchFontFace(LFamily, true, false, platform::kAnsiCharset, LFace));
  EXPECT_EQ(LFace.FileName, kFixtures + "TrevaloTest.ttc");
  // Faces are counted from 0, so this is the second face of the collection. The single-face file
  // added first is regular, so only the collection can supply the bold one.
  EXPECT_EQ(LFace.FaceIndex, 1);
  EXPECT_TRUE(LFace.Bold);

  // Two registered files share the family. It stays installed while one of them remains and goes
  // with the last.
  EXPECT_TRUE(platform::RemovePrivateFontFile(kFixtures + "TrevaloTest.ttc"));
  EXPECT_TRUE(platform::IsFontFaceInstalled(LFamily));
  EXPECT_TRUE(platform::RemovePrivateFontFile(kRegular));
  EXPECT_FALSE(platform::IsFontFaceInstalled(LFamily));
  ASSERT_TRUE(platform::MatchFontFace(LFamily, false, false, platform::kAnsiCharset, LFace));
  EXPECT_TRUE(LFace.Substituted);
  // Fetched again, because removing a file must renew the cached list just as adding one does.
  const auto LAfter = platform::GetFontFamilyList(platform::kDefaultCharset);
  EXPECT_EQ(std::find(LAfter.begin(), LAfter.end(), LFamily), LAfter.end());
}

TEST(PrivateFonts, AFileWhoseFamilyIsInstalledIsTheOneMatched) {
  const std::string LInstalled = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  if (!std::filesystem::exists(LInstalled)) GTEST_SKIP() << "fonts-liberation missing";
  // copy_file throws when its target exists, so the directory name carries the process id to keep
  // parallel runs apart.
  const std::filesystem::path LDir =
      std::filesystem::temp_directory_path() / ("private-font-" + std::to_string(::getpid()));
  std::filesystem::create_directories(LDir);
  const std::string LCopy = (LDir / "own-copy.ttf").string();
  std::filesystem::copy_file(LInstalled, LCopy);
  ASSERT_EQ(platform::AddPrivateFontFile(LCopy), std::vector<std::u16string>{u"Liberation Sans"});
  platform::TFontFace LFace;
  ASSERT_TRUE(platform::MatchFontFace(u"Liberation Sans", false, false, platform::kAnsiCharset, LFace));
  // Both files hold the same face, so only the file name can show that the private copy wins over
  // the installed one.
  EXPECT_EQ(LFace.FileName, LCopy);
  // Other styles of the family still come from the installed files.
  ASSERT_TRUE(platform::MatchFontFace(u"Liberation Sans", true, false, platform::kAnsiCharset, LFace));
  EXPECT_NE(LFace.FileName, LCopy);
  // Unregistered before the directory is deleted, so that matching never returns a file that is
  // gone. The installed file must then be found again.
  EXPECT_TRUE(platform::RemovePrivateFontFile(LCopy));
  ASSERT_TRUE(platform::MatchFontFace(u"Liberation Sans", false, false, platform::kAnsiCharset, LFace));
  EXPECT_EQ(LFace.FileName, LInstalled);
  std::filesystem::remove_all(LDir);
}

TEST(GlyphOutlines, QuadraticPiecesBecomeTheSameCubics) {
  const auto LFace = FileFace(kRegular);
  // Builds the cubic equal to a quadratic curve: each control point lies two thirds of the way
  // from its end point to Q. From (1000, 0) through (2000, 0) to (2000, 1000) the controls are
  // (1666.67, 0) and (2000, 333.33) in font units; Em then scales them, for example 1666.67 to
  // 813.8.
  auto LCubic = [](double P0X, double P0Y, double QX, double QY, double P2X, double P2Y) {
    platform::TOutlineSegment S;
    S.Curve = true;
    S.Control1 = {Em(P0X + 2.0 / 3.0 * (QX - P0X)), Em(P0Y + 2.0 / 3.0 * (QY - P0Y))};
    S.Control2 = {Em(P2X + 2.0 / 3.0 * (QX - P2X)), Em(P2Y + 2.0 / 3.0 * (QY - P2Y))};
    S.End = {Em(P2X), Em(P2Y)};
    return S;
  };
  auto LExpectSegment = [](const platform::TOutlineSegment& A, const platform::TOutlineSegment& B) {
    EXPECT_EQ(A.Curve, B.Curve);
    EXPECT_DOUBLE_EQ(A.End.X, B.End.X);
    EXPECT_DOUBLE_EQ(A.End.Y, B.End.Y);
    // Control points mean something only for curves, so they are not compared for lines.
    if (A.Curve && B.Curve) {
      EXPECT_DOUBLE_EQ(A.Control1.X, B.Control1.X);
      EXPECT_DOUBLE_EQ(A.Control1.Y, B.Control1.Y);
      EXPECT_DOUBLE_EQ(A.Control2.X, B.Control2.X);
      EXPECT_DOUBLE_EQ(A.Control2.Y, B.Control2.Y);
    }
  };

  platform::TGlyphOutline LO;
  ASSERT_TRUE(platform::GetGlyphOutline(LFace, U'O', LO));
  ASSERT_EQ(LO.Contours.size(), 1u);
  EXPECT_DOUBLE_EQ(LO.Contours[0].Start.X, Em(1000));
  EXPECT_DOUBLE_EQ(LO.Contours[0].Start.Y, Em(0));
  // One curve for each quarter of the round shape, the last one ending at the start point.
  ASSERT_EQ(LO.Contours[0].Segments.size(), 4u);
  LExpectSegment(LO.Contours[0].Segments[0], LCubic(1000, 0, 2000, 0, 2000, 1000));
  LExpectSegment(LO.Contours[0].Segments[1], LCubic(2000, 1000, 2000, 2000, 1000, 2000));
  LExpectSegment(LO.Contours[0].Segments[3], LCubic(0, 1000, 0, 0, 1000, 0));
  // An advance of a full em is 1000, since outlines are measured in thousandths of the em.
  EXPECT_DOUBLE_EQ(LO.Advance, Em(2048));

  // Two off-curve points in a row meet at their midpoint; the contour closes
  // with a line back to its start.
  platform::TGlyphOutline LD;
  ASSERT_TRUE(platform::GetGlyphOutline(LFace, U'D', LD));
  ASSERT_EQ(LD.Contours.size(), 1u);
  ASSERT_EQ(LD.Contours[0].Segments.size(), 3u);
  // The off-curve points are (1500, 0) and (1500, 1400), so the curves join at (1500, 700), a
  // point the font does not store.
  LExpectSegment(LD.Contours[0].Segments[0], LCubic(0, 0, 1500, 0, 1500, 700));
  LExpectSegment(LD.Contours[0].Segments[1], LCubic(1500, 700, 1500, 1400, 0, 1400));
  platform::TOutlineSegment LClose;
  // The contour began at (0, 0), so the closing line ends there.
  LClose.End = {0, 0};
  LExpectSegment(LD.Contours[0].Segments[2], LClose);

  // Lines stay lines; a composite glyph gets the contours of its parts.
  platform::TGlyphOutline LA;
  ASSERT_TRUE(platform::GetGlyphOutline(LFace, U'A', LA));
  ASSERT_EQ(LA.Contours.size(), 1u);
  for (const auto& S : LA.Contours[0].Segments) EXPECT_FALSE(S.Curve);
  platform::TGlyphOutline LRing;
  ASSERT_TRUE(platform::GetGlyphOutline(LFace, U'\u00C5', LRing));
  // A alone has one contour; the second comes from the other part of the composite.
  EXPECT_EQ(LRing.Contours.size(), 2u);

  // A space has a glyph without contours; a missing character has no glyph.
  platform::TGlyphOutline LSpace;
  ASSERT_TRUE(platform::GetGlyphOutline(LFace, U' ', LSpace));
  EXPECT_TRUE(LSpace.Contours.empty());
  // 250 thousandths of the em are 512 of its 2048 units.
  EXPECT_DOUBLE_EQ(LSpace.Advance, 250.0);
  platform::TGlyphOutline LMissing;
  // A failed call must also leave the outline without contours.
  EXPECT_FALSE(platform::GetGlyphOutline(LFace, U'Z', LMissing));
  EXPECT_TRUE(LMissing.Contours.empty());
  // The font has 7 glyphs, numbered 0 to 6, so 7 is the first index outside it.
  EXPECT_FALSE(platform::GetGlyphOutlineByIndex(LFace, 7, LMissing));
  EXPECT_TRUE(platform::GetGlyphOutlineByIndex(LFace, 3, LMissing));
}

TEST(FontMetrics, TheFixtureFontsValues) {
  platform::TFontMetrics M;
  ASSERT_TRUE(platform::GetFontMetrics(FileFace(kRegular), platform::kDefaultCharset, M));
  // Given in the font's own units, unlike the measures below, which are scaled to 1000 per em.
  EXPECT_EQ(M.UnitsPerEm, 2048);
  EXPECT_EQ(M.GlyphCount, 7);
  EXPECT_EQ(M.Ascent, 800);
  EXPECT_EQ(M.Descent, -200);
  EXPECT_EQ(M.LineGap, 33);
  EXPECT_EQ(M.WinAscent, 977);
  EXPECT_EQ(M.WinDescent, 200);
  EXPECT_EQ(M.CapHeight, 700);
  EXPECT_EQ(M.XHeight, 488);
  EXPECT_EQ(M.BoxLeft, 0);
  EXPECT_EQ(M.BoxBottom, 0);
  // The O reaches 2000 units: 2000 * 1000 / 2048 = 976.56, rounded to 977.
  EXPECT_EQ(M.BoxRight, 977);
  EXPECT_EQ(M.BoxTop, 977);
  EXPECT_EQ(M.UnderlinePosition, -73);
  EXPECT_EQ(M.UnderlineThickness, 49);
  EXPECT_EQ(M.MaxCharWidth, 1000);
  EXPECT_EQ(M.Weight, 400);
  EXPECT_EQ(M.EmbeddingFlags, 8);
  EXPECT_FALSE(M.FixedPitch);
  EXPECT_FALSE(M.Symbolic);
  EXPECT_FALSE(M.Collection);
  EXPECT_FALSE(M.CFFOutlines);
  // The call asked for the default character set; the result names a definite one.
  EXPECT_EQ(M.Charset, platform::kAnsiCharset);
  EXPECT_EQ(M.FirstChar, 0x20);
  // The font also maps U+2190, but that character does not extend the range.
  EXPECT_EQ(M.LastChar, 0xC5);
  // M is filled anew, so these values must come from the second face of the collection and not
  // from the call before.
  ASSERT_TRUE(platform::GetFontMetrics(FileFace(kFixtures + "TrevaloTest.ttc", 1), platform::kAnsiCharset, M));
  EXPECT_TRUE(M.Collection);
  EXPECT_EQ(M.Weight, 700);

  platform::TFontFace LFace;
  // The fixed values hold only for the real font, so a substitute skips these checks. This one has
  // PostScript outlines, kept in its CFF table.
  if (platform::MatchFontFace(u"Nimbus Sans", false, false, platform::kAnsiCharset, LFace) && !LFace.Substituted) {
    ASSERT_TRUE(platform::GetFontMetrics(LFace, platform::kAnsiCharset, M));
    EXPECT_TRUE(M.CFFOutlines);
    EXPECT_EQ(M.UnitsPerEm, 1000);
    EXPECT_FALSE(platform::GetFontTable(LFace, "CFF ").empty());
  }
  if (platform::MatchFontFace(u"Liberation Mono", false, false, platform::kAnsiCharset, LFace) && !LFace.Substituted) {
    ASSERT_TRUE(platform::GetFontMetrics(LFace, platform::kAnsiCharset, M));
    EXPECT_TRUE(M.FixedPitch);
    // A narrow letter as wide as the others is what a fixed pitch means.
    EXPECT_EQ(platform::GetCharWidth(LFace, U'i'), 600);
  }
}

TEST(FontMetrics, WidthsAndKerningPairs) {
  const auto LFace = FileFace(kRegular);
  EXPECT_EQ(platform::GetCharWidths(LFace, U"A O\u00C5Z"),
            (std::vector<int32_t>{684, 250, 1000, 684, 500}));  // Z has no glyph: .notdef
  EXPECT_EQ(platform::GetGlyphWidth(LFace, 4), 781);
  // The last of the seven glyphs, reached through a character beyond one byte.
  EXPECT_EQ(platform::GetGlyphIndex(LFace, U'\u2190'), 6u);
  // Both code pages must give the same pairs here, sorted by first character. A negative amount
  // moves the two characters closer together.
  for (const int LCodePage : {0, 1252}) {
    const auto LPairs = platform::GetKerningPairs(LFace, LCodePage);
    ASSERT_EQ(LPairs.size(), 2u);
    EXPECT_EQ(LPairs[0].First, U'A');
    EXPECT_EQ(LPairs[0].Second, U'O');
    EXPECT_EQ(LPairs[0].Amount, -39);
    EXPECT_EQ(LPairs[1].First, U'D');
    EXPECT_EQ(LPairs[1].Second, U'A');
    EXPECT_EQ(LPairs[1].Amount, 20);
  }
  platform::TFontFace LLiberation;
  if (platform::MatchFontFace(u"Liberation Sans", false, false, platform::kAnsiCharset, LLiberation) &&
      !LLiberation.Substituted) {
    const auto LPairs = platform::GetKerningPairs(LLiberation, 1252);
    ASSERT_FALSE(LPairs.empty());
    // Sorted by first and then by second character; equal neighbours are allowed.
    for (size_t I = 1; I < LPairs.size(); ++I)
      EXPECT_TRUE(LPairs[I - 1].First < LPairs[I].First ||
                  (LPairs[I - 1].First == LPairs[I].First && LPairs[I - 1].Second <= LPairs[I].Second));
    // 1252 is a single-byte code page, so the first character of a pair has to fit in one byte.
    for (const auto& P : LPairs) EXPECT_LT(P.First, 256u);
    EXPECT_EQ(platform::GetCharWidth(LLiberation, U'A'), 667);
  }
}

TEST(FontPrograms, ACollectionFaceBecomesAStandAloneFont) {
  // A file with a single face is returned unchanged, byte for byte.
  EXPECT_EQ(platform::GetFontProgram(FileFace(kRegular)), ReadFile(kRegular));
  const auto LTmp = std::filesystem::temp_directory_path() / ("trevalo-font-" + std::to_string(getpid()) + ".ttf");
  for (const char* LCollection : {"TrevaloTest.ttc", "TrevaloTestTablesFirst.ttc"}) {
    SCOPED_TRACE(LCollection);
    const auto LFace = FileFace(kFixtures + LCollection, 1);
    const std::string LProgram = platform::GetFontProgram(LFace);
    // The header of a TrueType file alone takes 12 bytes, so anything useful is longer.
    ASSERT_GT(LProgram.size(), 12u);
    // The length is given because the text starts with a zero byte and would otherwise be read as
    // empty.
    EXPECT_EQ(LProgram.substr(0, 4), std::string("\0\1\0\0", 4));
    // The file data is the whole collection, while the font program holds just the chosen face.
    EXPECT_EQ(platform::GetFontFileData(LFace), ReadFile(kFixtures + LCollection));
    { std::ofstream(LTmp, std::ios::binary) << LProgram; }
    // The stream above is a temporary that closes at the end of its statement, so the whole
    // program is on disk before it is read back.
    const auto LFaces = platform::GetFontFileFaces(LTmp.string());
    // A single face, with the bold name, shows that the result is no longer a collection.
    ASSERT_EQ(LFaces.size(), 1u);
    EXPECT_EQ(LFaces[0].FullName, u"Trevalo Test Sans Bold");
    for (const char* LTag : {"glyf", "loca", "cmap", "hmtx", "name", "OS/2", "kern"})
      EXPECT_EQ(platform::GetFontTable(FileFace(LTmp.string()), LTag), platform::GetFontTable(LFace, LTag)) << LTag;
    platform::TGlyphOutline LOutline;
    EXPECT_TRUE(platform::GetGlyphOutline(FileFace(LTmp.string()), U'O', LOutline));
  }
  std::filesystem::remove(LTmp);
  EXPECT_EQ(platform::GetFontTable(FileFace(kRegular), "OS/2").size(), 96u);
  // An absent table, a tag that is not four characters long and a missing file each give an empty
  // result instead of an error.
  EXPECT_TRUE(platform::GetFontTable(FileFace(kRegular), "CFF ").empty());
  EXPECT_TRUE(platform::GetFontTable(FileFace(kRegular), "OS/").empty());
  EXPECT_TRUE(platform::GetFontProgram(FileFace(kFixtures + "missing.ttf")).empty());
}

// Damaged files are read within bounds, whatever each call makes of them
// (the sanitizer run is what catches a read outside the file).
TEST(FontServices, DamagedFilesGiveNothing) {
  int LFiles = 0;
  for (const auto& LEntry : std::filesystem::directory_iterator(kFixtures + "damaged")) {
    ++LFiles;
    const auto LFace = FileFace(LEntry.path().string());
    platform::TFontMetrics M;
    platform::TGlyphOutline LOutline;
    platform::GetFontMetrics(LFace, platform::kAnsiCharset, M);
    // The loop also takes the literal's terminating zero, so U+0000 is tried along with the five
    // characters.
    for (char32_t C : U" AOD\u00C5") platform::GetGlyphOutline(LFace, C, LOutline);
    platform::GetKerningPairs(LFace, 0);
    platform::GetCharWidths(LFace, U"AO");
    (void)platform::GetFontProgram(LFace);
  }
  EXPECT_GE(LFiles, 19);  // the damaged fixtures must be there, or nothing was tried
}

TEST(FontServices, CallsFromSeveralThreads) {
  std::vector<std::thread> LThreads;
  // Sized before the threads start and never resized. Each thread writes only its own element, so
  // no lock is needed.
  std::vector<int> LOk(4, 0);
  for (int T = 0; T < 4; ++T)
    LThreads.emplace_back([T, &LOk] {
      for (int I = 0; I < 20; ++I) {
        platform::TFontFace LFace;
        platform::TGlyphOutline LOutline;
        // Odd rounds ask for bold and even ones for regular, so the threads mix two faces while
        // going through the letters a to t.
        if (platform::MatchFontFace(u"DejaVu Sans", (I & 1) != 0, false, platform::kAnsiCharset, LFace) &&
            platform::GetGlyphOutline(LFace, U'a' + I, LOutline) && !LOutline.Contours.empty())
          ++LOk[T];
      }
    });
  // The counts may be read only after every thread has ended.
  for (auto& LThread : LThreads) LThread.join();
  for (const int LCount : LOk) EXPECT_EQ(LCount, 20);
}

TEST(FontCharsets, CodePagesAndCharacterSets) {
  struct TCase {
    int CodePage;
    int Charset;
  };
  // Some character sets appear more than once: 437, 850 and 852 all give 255, and 65001 and 0 both
  // give 1.
  const TCase kCases[] = {{437, 255}, {850, 255}, {852, 255}, {874, 222},  {932, 128},  {936, 134},
                          {949, 129}, {950, 136}, {1250, 238}, {1251, 204}, {1252, 0},   {1253, 161},
                          {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186}, {1258, 163}, {1361, 130},
                          {65001, 1}, {0, 1}};
  for (const auto& C : kCases) EXPECT_EQ(platform::CharsetFromCodePage(C.CodePage), C.Charset) << C.CodePage;
  for (const auto& C : kCases) {
    // Only one code page can come back from a shared character set: 255 returns 437, so 850 and
    // 852 are left out. 1 is left out because it stands for the system's code page, tested below.
    if (C.Charset != 1 && C.CodePage != 850 && C.CodePage != 852) {
      EXPECT_EQ(platform::CodePageFromCharset(C.Charset), C.CodePage) << C.Charset;
    }
  }
  EXPECT_EQ(platform::CodePageFromCharset(platform::kDefaultCharset), platform::GetSystemCodePage());
  // 0 means that there is no code page for the character set, which covers symbol fonts and
  // unknown values such as 3.
  EXPECT_EQ(platform::CodePageFromCharset(platform::kSymbolCharset), 0);
  EXPECT_EQ(platform::CodePageFromCharset(platform::kMacCharset), 10000);
  EXPECT_EQ(platform::CodePageFromCharset(3), 0);
}

}  // namespace
