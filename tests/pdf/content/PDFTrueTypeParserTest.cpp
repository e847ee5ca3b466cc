// The TrueType reader: its values for installed Debian fonts against a
// fontTools dump made at test time (so the expectations follow the installed
// font packages), hand-made tables for the rules of each table, the fixture
// collections and the damaged fixture fonts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/content/PDFTrueTypeParser.h"
#include "pdf/core/ZembraDigests.h"
#include "platform/FontServices.h"

// Checks the TrueType reader against two kinds of expectation. One parameterised test spawns a
// Python script, parses its text output into a TDump, and compares that with the reader and with
// the platform font services for the same font. The other tests build small sfnt files in memory
// from big-endian helpers, or read fixture files, and state the expected values outright. The
// parser is loaded first and queried afterwards. The name table is read by a separate
// ReadNameTable call before the font name is asked for.
extern char** environ;

namespace zembra {
namespace {

const std::string kFixtures = std::string(TREVALO_FIXTURES_DIR) + "/fonts/";
const std::string kDumpScript = std::string(TREVALO_FIXTURES_DIR) + "/../pdf/content/dump_truetype_values.py";
const char* const kPython = "/usr/bin/python3";

// An unreadable file gives an empty string rather than an error, so the problem shows up in
// whatever the caller does with the text.
std::string ReadFile(const std::string& AFileName) {
  std::ifstream LIn(AFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(LIn), std::istreambuf_iterator<char>());
}

// Runs AArgv (no shell) with stdout into a file; the exit status or -1.
int Run(const std::vector<std::string>& AArgv, const std::string& AOut) {
  // The pointers in LArgv borrow the strings of AArgv, which outlive the child's start. The null
  // entry at the end is what tells posix_spawn where the arguments stop.
  std::vector<char*> LArgv;
  for (const auto& A : AArgv) LArgv.push_back(const_cast<char*>(A.c_str()));
  LArgv.push_back(nullptr);
  posix_spawn_file_actions_t LActions;
  posix_spawn_file_actions_init(&LActions);
  posix_spawn_file_actions_addopen(&LActions, 1, AOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&LActions, 2, "/dev/null", O_WRONLY, 0);
  pid_t LPid = 0;
  // posix_spawn does not search PATH, so the first argument has to be a full path such as kPython.
  // The child gets this process's own environment through environ.
  const int LRc = posix_spawn(&LPid, LArgv[0], &LActions, nullptr, LArgv.data(), environ);
  posix_spawn_file_actions_destroy(&LActions);
  if (LRc != 0) return -1;
  int LStatus = 0;
  // A signal can interrupt the wait before the child has ended. Only that case is retried; another
  // error gives up with -1.
  while (waitpid(LPid, &LStatus, 0) < 0)
    if (errno != EINTR) return -1;
  // A child killed by a signal has no exit status, so it is reported as -1, the same as one that
  // could not be started.
  return WIFEXITED(LStatus) ? WEXITSTATUS(LStatus) : -1;
}

bool HaveFontTools() {
  // The static makes the import check run once per process, however many font cases ask for it.
  static const bool LHave = Run({kPython, "-c", "import fontTools.ttLib"}, "/dev/null") == 0;
  return LHave;
}

// The dump, by record name: each line's numbers (name lines keep their text).
struct TDump {
  std::map<std::string, std::vector<int64_t>> Single;  // maxp, head, hhea, os2, post, cff length
  std::map<int64_t, int64_t> Advances;
  std::map<int64_t, std::string> PostNames;
  struct TMap {
    int64_t Platform, Encoding, Format;
    std::map<int64_t, int64_t> Codes;
  };
  // Kept in the order of the dump, because the test pairs these with the reader's maps by
  // position.
  std::vector<TMap> Maps;
  std::vector<std::vector<int64_t>> Glyphs;
  std::string Name;
  std::string CFFMD5;
};

// Fills ADump from one run of the dump script. Each line starts with a word for its kind. Kinds
// with text fields are handled first, and the rest are read as a list of integers and then sorted
// by kind. The .at() calls throw on a line with too few numbers, so a malformed dump stops the
// test instead of being compared.
bool LoadDump(const std::string& AFont, int AStride, TDump& ADump) {
  // The process id in the name keeps test processes running at the same time from writing over
  // each other's dump.
  const std::string LOut = (std::filesystem::temp_directory_path() /
                            ("trevalo-ttdump-" + std::to_string(getpid()) + ".txt")).string();
  if (Run({kPython, kDumpScript, AFont, std::to_string(AStride)}, LOut) != 0) return false;
  std::istringstream LIn(ReadFile(LOut));
  std::filesystem::remove(LOut);
  std::string LLine;
  while (std::getline(LIn, LLine)) {
    std::istringstream L(LLine);
    std::string LKind;
    L >> LKind;
    std::vector<int64_t> LValues;
    if (LKind == "postname") {
      int64_t LGlyph;
      std::string LName;
      L >> LGlyph >> LName;
      ADump.PostNames[LGlyph] = LName;
      continue;
    }
    if (LKind == "name") {
      L >> ADump.Name;
      continue;
    }
    if (LKind == "cff") {
      int64_t LLength;
      L >> LLength >> ADump.CFFMD5;
      ADump.Single["cff"] = {LLength};
      continue;
    }
    for (int64_t V; L >> V;) LValues.push_back(V);
    if (LKind == "advance") {
      ADump.Advances[LValues.at(0)] = LValues.at(1);
    } else if (LKind == "cmap") {
      ADump.Maps.push_back({LValues.at(0), LValues.at(1), LValues.at(2), {}});
    } else if (LKind == "map") {
      // A "map" line does not say which character map it belongs to. It goes to the latest "cmap"
      // line, so the script has to write that line before its codes.
      ADump.Maps.back().Codes[LValues.at(0)] = LValues.at(1);
    } else if (LKind == "glyph") {
      ADump.Glyphs.push_back(LValues);
    } else {
      // Any other word becomes a key of Single, which is how "head", "maxp", "hhea", "post" and
      // "os2" get there. A repeated word would replace the earlier values.
      ADump.Single[LKind] = LValues;
    }
  }
  return !ADump.Single.empty();
}

// Four hexadecimal digits per UTF-16 unit, highest first, so "A" becomes "0041". The name can then
// be compared as plain ASCII text with the one in the dump.
std::string WideHex(const WideString& A) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string LHex;
  for (const char16_t C : A)
    for (int Shift = 12; Shift >= 0; Shift -= 4) LHex.push_back(kDigits[(C >> Shift) & 15]);
  return LHex;
}

// Font units to thousandths of an em, cut off toward zero as the reader does it: 1638 at 2048
// units per em is 799.8 and gives 799. Rounded below gives 800 for the same input and matches the
// font services. The two must not be swapped in the expectations.
int32_t Thousandths(int64_t AValue, int64_t AUnits) { return static_cast<int32_t>(AValue * 1000 / AUnits); }
int32_t Rounded(int64_t AValue, int64_t AUnits) {
  return static_cast<int32_t>(std::lround(static_cast<double>(AValue) * 1000.0 / static_cast<double>(AUnits)));
}

struct TFontCase {
  const char* Path;
  int Stride;  // every n-th glyph is compared
};

// The test font among the fixtures.
const char* FixtureFont() {
  // The static string keeps the returned pointer valid for the whole run, which TFontCase needs
  // since it stores only the pointer.
  static const std::string path = std::string(TREVALO_FIXTURES_DIR) + "/fonts/TrevaloTest-Regular.ttf";
  return path.c_str();
}

class FontToolsAgreement : public ::testing::TestWithParam<TFontCase> {};

TEST_P(FontToolsAgreement, TheReaderAndTheFontServicesGiveFontToolsValues) {
  const TFontCase LCase = GetParam();
  if (!HaveFontTools()) GTEST_SKIP() << "python3-fonttools is not installed";
  if (!std::filesystem::exists(LCase.Path)) GTEST_SKIP() << LCase.Path << " is not installed";
  TDump D;
  ASSERT_TRUE(LoadDump(LCase.Path, LCase.Stride, D));
  TPDFTrueTypeParser P;
  ASSERT_TRUE(P.LoadFromString(ReadFile(LCase.Path)));

  // The order of the "head" numbers: version, revision, flags, units per em, created, modified,
  // then xMin, yMin, xMax and yMax at 6 to 9, then macStyle, the loca format and the glyph data
  // format.
  const auto& LHead = D.Single.at("head");
  const int64_t LUnits = LHead[3];
  const TPDFTTheadTable H = P.GetHeadTable();
  // The dump gives 16.16 fixed-point numbers as raw integers while the reader gives them as
  // fractions. Version 1.0 times 65536 is 65536. The same scaling is used for the "post" version
  // and the italic angle.
  EXPECT_EQ(H.version * 65536, LHead[0]);
  EXPECT_EQ(H.fontRevision * 65536, LHead[1]);
  EXPECT_EQ(H.flags, LHead[2]);
  EXPECT_EQ(H.unitsPerEm, LUnits);
  EXPECT_EQ(H.created, LHead[4]);
  EXPECT_EQ(H.modified, LHead[5]);
  for (int I = 0; I < 4; ++I) EXPECT_EQ(H.Bounds[I], LHead[6 + I]);
  EXPECT_EQ(H.macStyle, LHead[10]);
  EXPECT_EQ(H.indexToLocFormat, LHead[11]);
  EXPECT_EQ(H.glyphDataFormat, LHead[12]);

  const int64_t LGlyphs = D.Single.at("maxp")[0];
  EXPECT_EQ(P.GetMaxpTable().numGlyphs, LGlyphs);
  EXPECT_EQ(P.GlyphCount(), LGlyphs);

  const auto& LHhea = D.Single.at("hhea");
  const TPDFTThheaTable& HH = P.GetHheaTable();
  // The metrics below are only comparable for version 1.0. For an "hhea" of another version, such
  // as the 1.1 in the hand-made test, the reader falls back to default widths.
  ASSERT_EQ(LHhea[0], 65536);
  EXPECT_EQ(HH.Ascender, Thousandths(LHhea[1], LUnits));
  EXPECT_EQ(HH.Descender, Thousandths(LHhea[2], LUnits));
  EXPECT_EQ(HH.LineGap, Thousandths(LHhea[3], LUnits));
  EXPECT_EQ(HH.advanceWidthMax, Thousandths(LHhea[4], LUnits));
  EXPECT_EQ(HH.minLeftSideBearing, Thousandths(LHhea[5], LUnits));
  EXPECT_EQ(HH.minRightSideBearing, Thousandths(LHhea[6], LUnits));
  EXPECT_EQ(HH.xMaxExtent, Thousandths(LHhea[7], LUnits));
  EXPECT_EQ(HH.caretSlopeRise, LHhea[8]);
  EXPECT_EQ(HH.caretSlopeRun, LHhea[9]);
  EXPECT_EQ(HH.caretOffset, LHhea[10]);
  EXPECT_EQ(HH.numberOfHMetrics, LHhea[11]);
  // The dump lists advances only for glyphs with a metric of their own, so their number has to
  // equal numberOfHMetrics.
  ASSERT_EQ(static_cast<int64_t>(D.Advances.size()), LHhea[11]);
  for (const auto& [LGlyph, LAdvance] : D.Advances)
    ASSERT_EQ(P.GetWidth(static_cast<int32_t>(LGlyph)), Thousandths(LAdvance, LUnits)) << "glyph " << LGlyph;
  // Glyphs past the last metric share its advance. The map is ordered by glyph, so its last entry
  // is that metric.
  EXPECT_EQ(P.GetWidth(static_cast<int32_t>(LHhea[11]) + 5), Thousandths(D.Advances.rbegin()->second, LUnits));

  const auto& LPost = D.Single.at("post");
  const TPDFTTpostTable& PT = P.GetPostTable();
  EXPECT_EQ(PT.version * 65536, LPost[0]);
  EXPECT_EQ(PT.italicAngle * 65536, LPost[1]);
  EXPECT_EQ(PT.underlinePosition, LPost[2]);
  EXPECT_EQ(PT.underlineThickness, LPost[3]);
  EXPECT_EQ(PT.isFixedPitch, LPost[4]);
  EXPECT_EQ(P.PostCount(), LGlyphs);
  for (const auto& [LGlyph, LName] : D.PostNames)
    ASSERT_EQ(PT.GlyphNames.at(static_cast<size_t>(LGlyph)), LName) << "glyph " << LGlyph;

  // The character maps of formats 0, 4 and 6, in file order.
  std::vector<TPDFTTEncodingRecord> LOurs;
  for (int32_t I = 0; I < P.GetcmapCount(); ++I) {
    const auto R = P.Getcmap(I);
    // The dump holds only these three formats. The others are left out here so that the two lists
    // line up index by index.
    if (R.format == 0 || R.format == 4 || R.format == 6) LOurs.push_back(R);
  }
  ASSERT_EQ(LOurs.size(), D.Maps.size());
  for (size_t K = 0; K < LOurs.size(); ++K) {
    SCOPED_TRACE("cmap " + std::to_string(K));
    EXPECT_EQ(LOurs[K].platformID, D.Maps[K].Platform);
    EXPECT_EQ(LOurs[K].encodingID, D.Maps[K].Encoding);
    EXPECT_EQ(LOurs[K].format, D.Maps[K].Format);
    ASSERT_EQ(LOurs[K].Codes.size(), LOurs[K].GlyfID.size());
    std::map<int64_t, int64_t> LMap;
    for (size_t I = 0; I < LOurs[K].Codes.size(); ++I)
      if (LOurs[K].GlyfID[I] != 0) LMap[LOurs[K].Codes[I]] = LOurs[K].GlyfID[I];
    std::map<int64_t, int64_t> LExpected;
    // The reader skips the closing 0xFFFF entry of a format 4 map, so the expectation leaves that
    // code out too.
    for (const auto& [LCode, LGlyph] : D.Maps[K].Codes)
      if (LGlyph != 0 && LCode != 0xFFFF) LExpected[LCode] = LGlyph;
    EXPECT_EQ(LMap, LExpected);
  }

  // Outlines.
  for (const auto& G : D.Glyphs) {
    // The order of a "glyph" line: glyph, contours, the four bounds at 2 to 5, point count,
    // on-curve points, sum of x, sum of y, component count, and the first component's glyph at 11.
    const TPDFTTglyfTable R = P.GetGlyphData(static_cast<int32_t>(G[0]));
    SCOPED_TRACE("glyph " + std::to_string(G[0]));
    ASSERT_EQ(R.numberOfContours, G[1]);
    // With neither points nor components there is no outline, and the bounds are not compared.
    if (G[6] == 0 && G[10] == 0) continue;  // empty
    EXPECT_EQ(R.xMin, G[2]);
    EXPECT_EQ(R.yMin, G[3]);
    EXPECT_EQ(R.xMax, G[4]);
    EXPECT_EQ(R.yMax, G[5]);
    ASSERT_EQ(static_cast<int64_t>(R.Points.size()), G[6]);
    int64_t LOn = 0, LSumX = 0, LSumY = 0;
    for (size_t I = 0; I < R.Points.size(); ++I) {
      // Bit 0 of a point's flag marks it as on the curve. The count and the two coordinate sums
      // stand in for a full point list: one wrongly decoded delta moves all later points and so
      // changes a sum.
      LOn += R.Flags[I] & 1;
      LSumX += R.Points[I].x;
      LSumY += R.Points[I].y;
    }
    EXPECT_EQ(LOn, G[7]);
    EXPECT_EQ(LSumX, G[8]);
    EXPECT_EQ(LSumY, G[9]);
    ASSERT_EQ(static_cast<int64_t>(R.Composites.size()), G[10]);
    if (!R.Composites.empty()) { EXPECT_EQ(R.Composites[0].glyphIndex, G[11]); }
  }

  P.ReadNameTable();
  EXPECT_EQ(WideHex(P.GetFontName()), D.Name);

  // A "cff" line appears only for fonts with that table. Without it the reader has to report
  // position 0 and no data.
  if (D.Single.count("cff")) {
    EXPECT_GT(P.GetCFFDataPosition(), 0);
    const ByteString LCFF = P.GetCFFData();
    EXPECT_EQ(static_cast<int64_t>(LCFF.size()), D.Single.at("cff")[0]);
    EXPECT_EQ(MD5DigestToHex(MD5String(LCFF)), D.CFFMD5);
  } else {
    EXPECT_EQ(P.GetCFFDataPosition(), 0);
    EXPECT_TRUE(P.GetCFFData().empty());
  }

  // The font services read the same file: OS/2 and the shared metrics.
  const auto& LOS2 = D.Single.at("os2");
  platform::TFontFace LFace;
  LFace.FileName = LCase.Path;
  platform::TFontMetrics M;
  ASSERT_TRUE(platform::GetFontMetrics(LFace, platform::kAnsiCharset, M));
  EXPECT_EQ(M.UnitsPerEm, LUnits);
  EXPECT_EQ(M.GlyphCount, LGlyphs);
  EXPECT_EQ(M.Ascent, Rounded(LOS2[1], LUnits));
  EXPECT_EQ(M.Descent, Rounded(LOS2[2], LUnits));
  EXPECT_EQ(M.LineGap, Rounded(LOS2[3], LUnits));
  EXPECT_EQ(M.WinAscent, Rounded(LOS2[4], LUnits));
  EXPECT_EQ(M.WinDescent, Rounded(LOS2[5], LUnits));
  EXPECT_EQ(M.AveCharWidth, Rounded(LOS2[6], LUnits));
  EXPECT_EQ(M.Weight, LOS2[7]);
  EXPECT_EQ(M.EmbeddingFlags, LOS2[8]);
  // OS/2 has the cap height and x-height only from version 2 on. For older tables, or a value of
  // zero, there is nothing in the dump to compare with.
  if (LOS2[0] >= 2 && LOS2[9] > 0) { EXPECT_EQ(M.CapHeight, Rounded(LOS2[9], LUnits)); }
  if (LOS2[0] >= 2 && LOS2[10] > 0) { EXPECT_EQ(M.XHeight, Rounded(LOS2[10], LUnits)); }
  EXPECT_EQ(M.BoxLeft, Rounded(LHead[6], LUnits));
  EXPECT_EQ(M.BoxTop, Rounded(LHead[9], LUnits));
  EXPECT_EQ(M.MaxCharWidth, Rounded(LHhea[4], LUnits));
  EXPECT_DOUBLE_EQ(M.ItalicAngle * 65536, static_cast<double>(LPost[1]));
  EXPECT_EQ(M.CFFOutlines, D.Single.count("cff") > 0);
  for (const auto& [LGlyph, LAdvance] : D.Advances) {
    // Only glyphs 0, 37, 74 and so on are asked for here; the reader's own widths were compared
    // for the whole list above.
    if (LGlyph % 37 != 0) continue;
    EXPECT_EQ(platform::GetGlyphWidth(LFace, static_cast<uint32_t>(LGlyph)), Rounded(LAdvance, LUnits));
  }
  platform::TFontMetrics LFromReader;
  P.ReadMetrics(LFromReader);
  // ReadMetrics mixes two scales: the box stays in font units, while the ascent is already in
  // truncated thousandths. The font services give both in rounded thousandths.
  EXPECT_EQ(LFromReader.BoxRight, LHead[8]);
  EXPECT_EQ(LFromReader.Ascent, HH.Ascender);
}

// A font that is not installed skips its case instead of failing it, so the suite also runs on
// machines without these packages.
INSTANTIATE_TEST_SUITE_P(
    DebianFonts, FontToolsAgreement,
    ::testing::Values(TFontCase{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 7},
                      TFontCase{"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 1},
                      TFontCase{"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 1},
                      TFontCase{"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 97},
                      TFontCase{FixtureFont(), 1}));

// ---------------------------------------------------------------------------
// Hand-made fonts

ByteString U16(uint32_t V) { return {static_cast<char>((V >> 8) & 0xFF), static_cast<char>(V & 0xFF)}; }
// Big-endian like everything in an sfnt file: 0x00010000 becomes the bytes 00 01 00 00.
ByteString U32(uint32_t V) { return U16(V >> 16) + U16(V & 0xFFFF); }

// An sfnt file of the given tables, in the given order.
ByteString MakeFont(const std::vector<std::pair<std::string, ByteString>>& ATables, uint32_t AVersion = 0x00010000) {
  // The 12-byte header. The three zero fields are the binary search hints, which the reader does
  // not need to load these fonts.
  ByteString LOut = U32(AVersion) + U16(static_cast<uint32_t>(ATables.size())) + U16(0) + U16(0) + U16(0);
  // Table data starts after the header and one 16-byte record per table, at 44 for two tables.
  // Offsets count from the start of the file.
  size_t LData = 12 + 16 * ATables.size();
  ByteString LBody;
  for (const auto& [LTag, LTable] : ATables) {
    // A record is tag, checksum, offset and length. The tag must be exactly four characters, hence
    // "CFF " with its space, or the following fields would shift. The checksum is left at zero.
    LOut += LTag + U32(0) + U32(static_cast<uint32_t>(LData + LBody.size())) + U32(static_cast<uint32_t>(LTable.size()));
    LBody += LTable;
    // Pads each table to a multiple of four, while the record keeps the true length. A 6-byte
    // "maxp" takes 8 bytes, and the next table begins 8 further on.
    LBody.append((4 - LBody.size() % 4) % 4, '\0');
  }
  return LOut + LBody;
}

// A 54-byte table. Units per em come after the version, revision, checksum adjustment, magic
// number and flags, and the format fields are at the very end, so the order of the terms matters.
ByteString Head(uint16_t AUnits) {
  ByteString T = U32(0x00010000) + U32(0x00010000) + U32(0) + U32(0x5F0F3CF5) + U16(0) + U16(AUnits);
  T += U32(0) + U32(1) + U32(0) + U32(2);             // dates
  T += U16(0) + U16(0xFF00) + U16(1000) + U16(800);   // bounds: 0 -256 1000 800
  T += U16(0) + U16(8) + U16(2) + U16(0) + U16(0);    // macStyle, ppem, hint, loca format 0, glyph format
  return T;
}
ByteString Maxp(uint16_t AGlyphs) { return U32(0x00005000) + U16(AGlyphs); }
// AMetrics goes into the last field and says how many advance and bearing pairs "hmtx" holds.
// Callers have to keep the two tables in step.
ByteString Hhea(uint16_t AMetrics, uint32_t AVersion = 0x00010000) {
  ByteString T = U32(AVersion) + U16(800) + U16(0xFF00) + U16(0) + U16(1000);
  T += U16(0) + U16(0) + U16(1000) + U16(1) + U16(0) + U16(0);
  T += U16(0) + U16(0) + U16(0) + U16(0) + U16(0) + U16(AMetrics);
  return T;
}
// The 32-byte header is followed by one index per glyph and then the names, each after a length
// byte. Indexes below 258 mean a standard name, and 258 + n means entry n of ANames.
ByteString Post2(const std::vector<uint16_t>& AIndexes, const std::vector<std::string>& ANames) {
  ByteString T = U32(0x00020000) + U32(0) + U16(0) + U16(0) + U32(0) + U32(0) + U32(0) + U32(0) + U32(0);
  T += U16(static_cast<uint32_t>(AIndexes.size()));
  for (const uint16_t I : AIndexes) T += U16(I);
  for (const auto& N : ANames) T += static_cast<char>(N.size()) + N;
  return T;
}
// A cmap of the given subtables, one record each.
ByteString Cmap(const std::vector<std::tuple<uint16_t, uint16_t, ByteString>>& ASubtables) {
  ByteString T = U16(0) + U16(static_cast<uint32_t>(ASubtables.size()));
  // Subtable offsets count from the start of the "cmap" table, not of the file. With four records
  // the first subtable lies at 4 + 4 x 8 = 36.
  size_t LAt = 4 + 8 * ASubtables.size();
  ByteString LBody;
  for (const auto& [LPlatform, LEncoding, LSub] : ASubtables) {
    T += U16(LPlatform) + U16(LEncoding) + U32(static_cast<uint32_t>(LAt + LBody.size()));
    LBody += LSub;
  }
  return T + LBody;
}
// Format 4 from segments (start, end, delta, range offset) and a glyph array.
ByteString Format4(const std::vector<std::array<uint16_t, 4>>& ASegments, const std::vector<uint16_t>& AArray) {
  const uint32_t N = static_cast<uint32_t>(ASegments.size());
  // The length is 16 + 8 per segment + 2 per array entry: 14 bytes of header, a 2-byte pad and
  // four 2-byte arrays. It has to fit in 16 bits, which limits the segments to 8189 with an empty
  // array. The field after the language is twice the segment count.
  ByteString T = U16(4) + U16(16 + 8 * N + 2 * static_cast<uint32_t>(AArray.size())) + U16(0) + U16(2 * N) +
                 U16(0) + U16(0) + U16(0);
  for (const auto& S : ASegments) T += U16(S[1]);
  // The format puts a reserved word between the end codes and the start codes; without it each
  // later array would be read two bytes off.
  T += U16(0);
  for (const auto& S : ASegments) T += U16(S[0]);
  for (const auto& S : ASegments) T += U16(S[2]);
  for (const auto& S : ASegments) T += U16(S[3]);
  for (const uint16_t G : AArray) T += U16(G);
  return T;
}

TEST(TrueTypeParser, WidthsWithAndWithoutMetrics) {
  struct TCase {
    const char* Name;
    ByteString Font;
    std::vector<uint16_t> Widths;  // for glyphs 0..3
  };
  // Each metric is an advance and a left side bearing. At 2048 units per em the advance 500
  // becomes 244.1, cut to 244, and 1000 becomes 488. Glyphs 2 and 3 repeat the last metric.
  const ByteString LHmtx = U16(500) + U16(0) + U16(1000) + U16(0);  // two metrics at 1000 units per em
  const TCase kCases[] = {
      {"two metrics", MakeFont({{"head", Head(1000)}, {"maxp", Maxp(4)}, {"hhea", Hhea(2)}, {"hmtx", LHmtx}}),
       {500, 1000, 1000, 1000}},
      {"2048 units", MakeFont({{"head", Head(2048)}, {"maxp", Maxp(4)}, {"hhea", Hhea(2)}, {"hmtx", LHmtx}}),
       {244, 488, 488, 488}},
      {"no hmtx", MakeFont({{"head", Head(1000)}, {"maxp", Maxp(4)}, {"hhea", Hhea(2)}}), {750, 750, 750, 750}},
      {"hhea 1.1", MakeFont({{"head", Head(1000)}, {"maxp", Maxp(4)}, {"hhea", Hhea(2, 0x00011000)}, {"hmtx", LHmtx}}),
       {750, 750, 750, 750}},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    TPDFTrueTypeParser P;
    ASSERT_TRUE(P.LoadFromString(C.Font));
    for (int32_t G = 0; G < 4; ++G) EXPECT_EQ(P.GetWidth(G), C.Widths[static_cast<size_t>(G)]);
    // A negative glyph gets the width of the last metric, or the default 750 when no metrics were
    // read.
    EXPECT_EQ(P.GetWidth(-1), C.Widths.back());
  }
}

TEST(TrueTypeParser, PostNamesOfEveryVersion) {
  // Version 2.0: standard names, two custom names and one that is missing.
  TPDFTrueTypeParser P;
  ASSERT_TRUE(P.LoadFromString(MakeFont({{"head", Head(1000)}, {"maxp", Maxp(5)},
                                          {"post", Post2({0, 36, 259, 258, 262}, {"alpha.sc", "beta.sc"})}})));
  // N refers into P, so it is only good until P loads the next font below.
  const auto& N = P.GetPostTable().GlyphNames;
  ASSERT_EQ(N.size(), 5u);
  EXPECT_EQ(N[0], ".notdef");
  EXPECT_EQ(N[1], "A");
  EXPECT_EQ(N[2], "beta.sc");
  EXPECT_EQ(N[3], "alpha.sc");
  // Index 262 asks for custom name 262 - 258 = 4, but the table holds only two. The reader then
  // makes up a name from that number.
  EXPECT_EQ(N[4], "new:4");
  // The lookup returns the glyph, not the index in the table, and respects case; -1 means no glyph
  // has the name.
  EXPECT_EQ(P.HasPostName("beta.sc"), 2);
  EXPECT_EQ(P.HasPostName("Beta.sc"), -1);

  // Version 1.0: the standard names, as far as there are glyphs.
  ByteString LPost1 = U32(0x00010000) + ByteString(28, '\0');
  ASSERT_TRUE(P.LoadFromString(MakeFont({{"maxp", Maxp(300)}, {"post", LPost1}})));
  EXPECT_EQ(P.PostCount(), 300);
  // There are 258 standard names, so glyph 257 gets the last one and the glyphs from 258 on get
  // empty names, though PostCount still covers all 300.
  EXPECT_EQ(P.GetPostTable().GlyphNames[257], "dcroat");
  EXPECT_EQ(P.GetPostTable().GlyphNames[258], "");
  // The font loaded before had 1000 units per em, so this also shows that a new load does not keep
  // old values.
  EXPECT_EQ(P.GetHeadTable().unitsPerEm, 2048);  // no "head"

  // Version 2.5: offsets into the standard names; 3.0: none.
  ByteString LPost25 = U32(0x00025000) + ByteString(28, '\0') + U16(3) + ByteString("\x03\x03\xFE", 3);
  ASSERT_TRUE(P.LoadFromString(MakeFont({{"maxp", Maxp(3)}, {"post", LPost25}})));
  // Each byte is added to its glyph's own index: glyph 0 gives 0 + 3 = 3, "space", and glyph 1
  // gives 1 + 3 = 4, "exclam".
  EXPECT_EQ(P.GetPostTable().GlyphNames, (std::vector<ByteString>{"space", "exclam", ""}));
  ASSERT_TRUE(P.LoadFromString(MakeFont({{"maxp", Maxp(3)}, {"post", U32(0x00030000) + ByteString(28, '\0')}})));
  EXPECT_EQ(P.PostCount(), 0);
}

TEST(TrueTypeParser, CharacterMaps) {
  // Segment 1 maps 65..67 through the glyph array with a delta of 1; the last
  // entry of a map that ends at 0xFFFF is skipped.
  const ByteString LFormat4 = Format4({{32, 33, 0xFFE2, 0},   // 32 -> 0, 33 -> 1... delta -30
                                       {65, 67, 1, 4},        // range offset: glyph array from here
                                       {0xFFFF, 0xFFFF, 1, 0}},
                                      {0, 41, 7});
  // First code 100 and three glyphs, so the codes are 100 to 102. The length 16 is five header
  // words and three glyph words.
  ByteString LFormat6 = U16(6) + U16(16) + U16(0) + U16(100) + U16(3) + U16(9) + U16(8) + U16(7);
  ByteString LFormat0 = U16(0) + U16(262) + U16(0);
  for (int I = 0; I < 256; ++I) LFormat0 += static_cast<char>(I == 'A' ? 5 : 0);
  TPDFTrueTypeParser P;
  ASSERT_TRUE(P.LoadFromString(MakeFont(
      {{"maxp", Maxp(50)}, {"cmap", Cmap({{3, 1, LFormat6}, {1, 0, LFormat0}, {3, 1, LFormat4}, {3, 10, U16(12) + U16(0)}})}})));
  ASSERT_EQ(P.GetcmapCount(), 4);
  // Two records have platform 3 and encoding 1: the format 6 map at index 0 and the format 4 map
  // at index 2.
  EXPECT_EQ(P.Findcmap(3, 1), 2);  // the later of two
  EXPECT_EQ(P.Findcmap(1, 0), 1);
  EXPECT_EQ(P.Findcmap(0, 3), -1);
  const auto R4 = P.Getcmap(2);
  EXPECT_EQ(R4.format, 4);
  EXPECT_EQ(R4.Codes, (std::vector<uint16_t>{32, 33, 65, 66, 67}));
  // The delta is added modulo 65536: 32 + 0xFFE2 gives 2 and 33 gives 3. The range offset 4 counts
  // from segment 1's own offset word, past it and segment 2's word, to the glyph array. There 0
  // stays 0 without the delta, 41 becomes 42 and 7 becomes 8.
  EXPECT_EQ(R4.GlyfID, (std::vector<uint16_t>{2, 3, 0, 42, 8}));
  const auto R6 = P.Getcmap(0);
  EXPECT_EQ(R6.Codes, (std::vector<uint16_t>{100, 101, 102}));
  EXPECT_EQ(R6.GlyfID, (std::vector<uint16_t>{9, 8, 7}));
  const auto R0 = P.Getcmap(1);
  ASSERT_EQ(R0.GlyfID.size(), 256u);
  EXPECT_EQ(R0.GlyfID['A'], 5);
  EXPECT_TRUE(P.Getcmap(3).Codes.empty());  // format 12 is not read
  // An index outside the list gives an empty record instead of failing, so the -1 from Findcmap
  // can be passed straight to Getcmap.
  EXPECT_EQ(P.Getcmap(4).platformID, 0);
  EXPECT_EQ(P.Getcmap(-1).encodingID, 0);
  EXPECT_EQ(P.PostCount(), 50);  // the glyph names are sized by the glyph count

  // Overlapping and backward segments, each claiming every code: at most one
  // entry per code.
  std::vector<std::array<uint16_t, 4>> LHostile;
  // Each of these covers 65535 codes. Taken one by one they would make about 131 million entries
  // from a table of some 16 KB, so the reader has to bound the total by code and not by segment.
  for (int I = 0; I < 2000; ++I) LHostile.push_back({0, 0xFFFE, 0, 0});
  LHostile.push_back({500, 100, 0, 0});
  ASSERT_TRUE(P.LoadFromString(MakeFont({{"maxp", Maxp(1)}, {"cmap", Cmap({{3, 1, Format4(LHostile, {})}})}})));
  EXPECT_EQ(P.Getcmap(0).Codes.size(), 0xFFFFu);
}

TEST(TrueTypeParser, TheFixtureFontsGlyphs) {
  TPDFTrueTypeParser P;
  ASSERT_TRUE(P.LoadFromString(ReadFile(kFixtures + "TrevaloTest-Regular.ttf")));
  ASSERT_EQ(P.GlyphCount(), 7);
  const auto D = P.GetGlyphData(4);
  EXPECT_EQ(D.numberOfContours, 1);
  // An end point is the index of a contour's last point, so 3 means four points.
  EXPECT_EQ(D.endPtsOfContours, std::vector<uint16_t>{3});
  ASSERT_EQ(D.Points.size(), 4u);
  const int32_t kExpected[4][2] = {{0, 0}, {1500, 0}, {1500, 1400}, {0, 1400}};
  for (size_t I = 0; I < 4; ++I) {
    EXPECT_EQ(D.Points[I].x, kExpected[I][0]);
    EXPECT_EQ(D.Points[I].y, kExpected[I][1]);
  }
  EXPECT_EQ(D.Flags[0] & 1, 1);
  EXPECT_EQ(D.Flags[1] & 1, 0);
  EXPECT_EQ(D.Flags[2] & 1, 0);
  const auto R = P.GetGlyphData(5);
  // The file marks a composite glyph with a negative contour count. The reader reports 0 contours
  // and lists the parts in Composites.
  EXPECT_EQ(R.numberOfContours, 0);
  ASSERT_EQ(R.Composites.size(), 2u);
  EXPECT_EQ(R.Composites[0].glyphIndex, 2);
  EXPECT_EQ(R.Composites[1].glyphIndex, 3);
  EXPECT_EQ(R.Composites[1].argument1, 450);
  EXPECT_EQ(R.Composites[1].argument2, 1500);
  EXPECT_DOUBLE_EQ(R.Composites[1].xscale, 0.25);
  EXPECT_DOUBLE_EQ(R.Composites[1].yscale, 0.25);
  EXPECT_DOUBLE_EQ(R.Composites[0].xscale, 1.0);
  EXPECT_EQ(P.GetPostTable().GlyphNames[6], "arrow.alt");
  // The font has glyphs 0 to 6. One past the end and a negative index both give an empty glyph.
  EXPECT_EQ(P.GetGlyphData(7).numberOfContours, 0);
  EXPECT_EQ(P.GetGlyphData(-1).Points.size(), 0u);
  platform::TFontMetrics M;
  // A marker value: ReadMetrics has to leave fields it does not fill as the caller set them.
  M.Weight = 123;
  P.ReadMetrics(M);
  EXPECT_EQ(M.BoxRight, 2000);
  EXPECT_EQ(M.Ascent, 799);  // 1638 x 1000 / 2048, truncated
  EXPECT_EQ(M.Descent, -200);
  EXPECT_EQ(M.Weight, 123);
}

TEST(TrueTypeParser, CollectionsAndShiftedOffsets) {
  const ByteString LRegular = ReadFile(kFixtures + "TrevaloTest-Regular.ttf");
  TPDFTrueTypeParser P;
  ByteString LCopy = LRegular;
  // A shift of 0 changes no byte, but the call still reads the table directory into P, which the
  // two checks after the comparison look at.
  EXPECT_TRUE(P.ShiftTableOffsets(LCopy, 0));
  EXPECT_EQ(LCopy, LRegular);
  EXPECT_TRUE(P.OnlyTables);
  EXPECT_FALSE(P.GetTableDirectory().empty());

  TPDFTrueTypeParser LReference;
  ASSERT_TRUE(LReference.LoadFromString(LRegular));
  for (const char* LName : {"TrevaloTest.ttc", "TrevaloTestTablesFirst.ttc"}) {
    SCOPED_TRACE(LName);
    const ByteString LCollection = ReadFile(kFixtures + LName);
    TPDFTrueTypeParser C;
    EXPECT_FALSE(C.LoadFromString(LCollection));  // a collection is no font
    for (int32_t LFace = 0; LFace < 2; ++LFace) {
      const ByteString LFont = TPDFTrueTypeParser::ExtractFontFromCollection(LCollection, LFace);
      TPDFTrueTypeParser F;
      ASSERT_TRUE(F.LoadFromString(LFont));
      EXPECT_EQ(F.GlyphCount(), 7);
      EXPECT_EQ(F.GetGlyphData(3).Points.size(), LReference.GetGlyphData(3).Points.size());
      EXPECT_EQ(F.GetWidth(2), LReference.GetWidth(2));
      // The macStyle differs between the two faces, so it shows that the requested face was taken
      // and not the first one twice.
      EXPECT_EQ(F.GetHeadTable().macStyle, LFace == 0 ? 0 : 1);
    }
    EXPECT_TRUE(TPDFTrueTypeParser::ExtractFontFromCollection(LCollection, 2).empty());
    // A collection cut off at 200 bytes gives no font at all rather than a partial one.
    EXPECT_TRUE(TPDFTrueTypeParser::ExtractFontFromCollection(LCollection.substr(0, 200), 1).empty());

    // The first face's data as the Windows font data call gives it: from its
    // header to the end of the collection, offsets counting from the collection.
    const uint32_t LFaceAt = (static_cast<uint8_t>(LCollection[12]) << 24) | (static_cast<uint8_t>(LCollection[13]) << 16) |
                             (static_cast<uint8_t>(LCollection[14]) << 8) | static_cast<uint8_t>(LCollection[15]);
    // Cutting the data at the face's header leaves each directory offset too large by LFaceAt. The
    // shift has to subtract it: a table at LFaceAt + 300 must then be found at 300.
    ByteString LData = LCollection.substr(LFaceAt);
    const ByteString LBefore = LData;
    const bool LShifted = P.ShiftTableOffsets(LData, LFaceAt);
    if (std::string(LName) == "TrevaloTest.ttc") {
      ASSERT_TRUE(LShifted);
      TPDFTrueTypeParser F;
      ASSERT_TRUE(F.LoadFromString(LData));
      EXPECT_EQ(F.GetHeadTable().macStyle, 0);
      EXPECT_EQ(F.GetGlyphData(3).Points.size(), LReference.GetGlyphData(3).Points.size());
    } else {
      // Tables before the header: refused, the data untouched.
      EXPECT_FALSE(LShifted);
      // Here tables lie before the face's header, so they are not in LData and subtracting would
      // give negative offsets. The comparison makes sure no record was changed before the refusal.
      EXPECT_EQ(LData, LBefore);
    }
  }
}

TEST(TrueTypeParser, TheAcceptedHeaders) {
  // Only the version is cut off. Each version put in front below is also four bytes long, so the
  // table offsets stay right.
  const ByteString LBody = MakeFont({{"maxp", Maxp(3)}}).substr(4);
  struct TCase {
    ByteString Version;
    bool Accepted;
  };
  const TCase kCases[] = {{U32(0x00010000), true}, {"true", true}, {"typ1", true}, {"OTTO", true},
                          {"ttcf", false},        {U32(0x00020000), false}, {"wOFF", false}};
  for (const auto& C : kCases) {
    TPDFTrueTypeParser P;
    EXPECT_EQ(P.LoadFromString(C.Version + LBody), C.Accepted) << C.Version;
    EXPECT_EQ(P.GlyphCount(), C.Accepted ? 3 : 0);
  }
  TPDFTrueTypeParser P;
  EXPECT_FALSE(P.LoadFromString(""));
  EXPECT_FALSE(P.LoadFromStream(nullptr));
  // Only the directory.
  ASSERT_TRUE(P.LoadTablesFromStream(nullptr) == false);
  TMemoryStream LStream(MakeFont({{"maxp", Maxp(3)}, {"head", Head(1000)}}));
  ASSERT_TRUE(P.LoadTablesFromStream(&LStream));
  EXPECT_EQ(P.GetTableDirectory().size(), 2u);
  EXPECT_EQ(P.GetTableDirectory()[1].tagName, "head");
  // This is the place of the record's offset field in the file, not of the table: 12 for the
  // header, 16 for the first record, 8 for the tag and checksum, together 36. The "head" data
  // itself starts at 52.
  EXPECT_EQ(P.GetTableDirectory()[1].readPosition, 12 + 16 + 8);
  // LoadTablesFromStream stops after the directory, so the count stays 0 although a "maxp" with
  // three glyphs is there.
  EXPECT_EQ(P.GlyphCount(), 0);
}

// Each damaged fixture is refused, or loads with the damaged part dropped.
TEST(TrueTypeParser, DamagedFontsFailCleanly) {
  struct TCase {
    const char* Name;
    bool Loads;
  };
  const TCase kCases[] = {
      {"truncated-half", false},         {"truncated-directory", false},   {"numtables-huge", false},
      {"glyf-offset-beyond-end", false}, {"glyf-length-beyond-end", false}, {"maxp-numglyphs-huge", false},
      {"hhea-metrics-huge", false},      {"head-unitsperem-zero", false},  {"loca-outside-glyf", true},
      {"glyph-points-huge", true},       {"glyph-contours-huge", true},    {"cmap-segments-huge", true},
      {"cmap-subtable-beyond-end", true}, {"cmap-records-huge", true},     {"post-names-huge", true},
      {"post-index-beyond-names", true}, {"head-locaformat-bad", true},    {"name-storage-beyond-end", true},
      {"name-records-huge", true},
  };
  size_t LSeen = 0;
  for (const auto& LEntry : std::filesystem::directory_iterator(kFixtures + "damaged")) {
    (void)LEntry;
    // Counting the directory's entries makes the test fail when a fixture is added or removed
    // without a change to the list above.
    ++LSeen;
  }
  EXPECT_EQ(LSeen, std::size(kCases)) << "every damaged fixture has a case here";
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    TPDFTrueTypeParser P;
    const bool LLoaded = P.LoadFromString(ReadFile(kFixtures + "damaged/" + C.Name + ".ttf"));
    EXPECT_EQ(LLoaded, C.Loads);
    // Called for refused fonts as well: it has to cope with a parser that holds no tables and
    // leave the name empty.
    P.ReadNameTable();
    if (!LLoaded) {
      EXPECT_EQ(P.GlyphCount(), 0);
      EXPECT_TRUE(P.GetTableDirectory().empty());
      // 750 is the same default width as for a font without metrics.
      EXPECT_EQ(P.GetWidth(0), 750);
      EXPECT_TRUE(P.GetFontName().empty());
      continue;
    }
    for (int32_t G = 0; G < P.GlyphCount(); ++G) {
      const auto D = P.GetGlyphData(G);
      // The last end point decides how many points a glyph has, so a glyph that kept its contours
      // must have all its points too. One that could not be read in full has to come back with 0
      // contours.
      if (D.numberOfContours > 0) { EXPECT_EQ(D.Points.size(), static_cast<size_t>(D.endPtsOfContours.back()) + 1); }
    }
  }
  // What each loaded one kept.
  auto Load = [](const char* AName, TPDFTrueTypeParser& AP) {
    return AP.LoadFromString(ReadFile(kFixtures + "damaged/" + AName + ".ttf"));
  };
  TPDFTrueTypeParser P;
  ASSERT_TRUE(Load("glyph-points-huge", P));
  // The damage stays within one glyph: glyph 2 comes back empty, while glyph 4 is still read
  // whole.
  EXPECT_EQ(P.GetGlyphData(2).numberOfContours, 0);
  EXPECT_EQ(P.GetGlyphData(4).Points.size(), 4u);
  ASSERT_TRUE(Load("loca-outside-glyf", P));
  EXPECT_EQ(P.GetGlyphData(2).numberOfContours, 0);
  EXPECT_EQ(P.GetGlyphData(4).Points.size(), 4u);
  ASSERT_TRUE(Load("cmap-segments-huge", P));
  // The map for platform 1 must survive the damage. If it were dropped, Findcmap would give -1,
  // Getcmap an empty record, and the check would fail.
  EXPECT_FALSE(P.Getcmap(P.Findcmap(1, 0)).Codes.empty());
  ASSERT_TRUE(Load("cmap-records-huge", P));
  EXPECT_EQ(P.GetcmapCount(), 0);
  ASSERT_TRUE(Load("post-index-beyond-names", P));
  // The made-up name again counts from 258, so the index in the file is 32509 + 258 = 32767.
  EXPECT_EQ(P.GetPostTable().GlyphNames[6], "new:32509");
  ASSERT_TRUE(Load("head-locaformat-bad", P));
  // With an unknown loca format the glyph positions cannot be read. The font still loads, but its
  // glyphs come back empty.
  EXPECT_EQ(P.GetGlyphData(4).numberOfContours, 0);
  ASSERT_TRUE(Load("name-storage-beyond-end", P));
  P.ReadNameTable();
  EXPECT_TRUE(P.GetFontName().empty());
}

TEST(TrueTypeParser, TheLazyReadersStayWithinTheStream) {
  // The version number spells "OTTO", the header for fonts with CFF outlines.
  ByteString LFont = MakeFont({{"maxp", Maxp(1)}, {"CFF ", "0123456789"}}, 0x4F54544F);
  // The parser goes back to this stream after loading, so the stream must outlive it. Declaring it
  // before P takes care of that.
  TMemoryStream LStream(LFont);
  TPDFTrueTypeParser P;
  ASSERT_TRUE(P.LoadFromStream(&LStream));
  EXPECT_EQ(P.GetCFFData(), "0123456789");
  // Header, two directory records and the padded "maxp": 12 + 32 + 8 = 52.
  EXPECT_EQ(P.GetCFFDataPosition(), 12 + 32 + 8);
  // The stream shrinks under the parser: the table is no longer all there.
  LStream.SetSize(40);
  // The table would run from 52 to 62, past the new end at 40. Its bytes are fetched again on each
  // call, so the bounds have to be checked then too and not only while loading.
  EXPECT_TRUE(P.GetCFFData().empty());
}

}  // namespace
}  // namespace zembra
