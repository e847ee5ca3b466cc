// Peer check of the engine's font operations: a page written with every kind
// of font the engine makes (the 14 standard fonts, Liberation referenced and
// embedded, code-page fonts, a symbol font, a Type 3 subset, a CID TrueType
// subset, an OpenType/CFF font and the CJK font) passes `qpdf --check`;
// `pdffonts` reports the kind, embedding, subset and ToUnicode of each;
// `pdftotext` gives back every character drawn; `mutool draw` paints it
// without a word on standard error; and a subset paints like the whole font.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "peer/PeerSupport.h"

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraFontConst.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunTool;

bool HaveTools() {
  return RunTool({"qpdf", "--version"}) == 0 && RunTool({"pdffonts", "-v"}) == 0 &&
         RunTool({"pdftotext", "-v"}) == 0 && RunTool({"mutool", "-v"}) >= 0 && RunTool({"pdftoppm", "-v"}) == 0;
}

bool HaveFonts() {
  return fs::exists("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf") &&
         fs::exists("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf") &&
         fs::exists("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
}

// One row of pdffonts: name, type, encoding, emb, sub, uni.
struct TFontRow {
  std::string Name, Type, Emb, Sub, Uni;
};

// The rows of `pdffonts` output (the columns are found from the dashes line).
std::vector<TFontRow> ParsePdffonts(const std::string& AText) {
  std::vector<TFontRow> Rows;
  std::istringstream In(AText);
  std::string Header, Dashes, Line;
  std::getline(In, Header);
  std::getline(In, Dashes);
  std::vector<std::pair<size_t, size_t>> Cols;
  for (size_t P = 0; P < Dashes.size();) {
    if (Dashes[P] != '-') {
      ++P;
      continue;
    }
    const size_t Start = P;
    while (P < Dashes.size() && Dashes[P] == '-') ++P;
    Cols.push_back({Start, P - Start});
  }
  auto Col = [&](const std::string& L, size_t I) {
    if (I >= Cols.size() || Cols[I].first >= L.size()) return std::string();
    std::string V = L.substr(Cols[I].first, Cols[I].second);
    while (!V.empty() && V.back() == ' ') V.pop_back();
    return V;
  };
  while (std::getline(In, Line)) {
    // name type encoding emb sub uni object ID
    TFontRow R{Col(Line, 0), Col(Line, 1), Col(Line, 3), Col(Line, 4), Col(Line, 5)};
    Rows.push_back(R);
  }
  return Rows;
}

class FontOperationsPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools missing";
    if (!HaveFonts()) GTEST_SKIP() << "fonts-liberation, fonts-urw-base35 or fonts-ipafont-gothic missing";
    Dir = fs::temp_directory_path() / ("font-ops-peer-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override {
    if (!Dir.empty()) fs::remove_all(Dir);
  }

  TPDFPainter* Painter() { return TZembraTestAccess::State(Engine).SelDoc->PageTree()->Painter(); }
  TPDFFont* SelFont() { return TZembraTestAccess::State(Engine).SelFont; }

  // Draws AText with the selected font at size 11 on the next line.
  void Line(const WideString& AText) {
    Painter()->SelectFont(SelFont(), 11);
    Painter()->DrawWideText(30, Y, AText);
    Y -= 16;
  }

  std::string Save(const std::string& AName) {
    const fs::path P = Dir / AName;
    EXPECT_EQ(Engine.SaveToFile(UTF8ToWide(P.string())), 1);
    return P.string();
  }

  fs::path Dir;
  test::TTestEngine Engine;
  double Y = 760;
};

// The text pdftotext extracts, without form feeds.
std::string ExtractText(const std::string& APdf, const fs::path& ADir) {
  const std::string Out = (ADir / "text.txt").string();
  if (RunTool({"pdftotext", "-enc", "UTF-8", APdf, Out}) != 0) return std::string();
  return ReadFile(Out);
}

TEST_F(FontOperationsPeerTest, EveryKindOfFontChecksListsExtractsAndPaints) {
  struct TExpect {
    std::string Name;  // part of the pdffonts name
    std::string Type, Emb, Sub, Uni;
  };
  std::vector<TExpect> Expect;
  std::vector<std::string> Texts;
  auto Draw = [&](const WideString& AText) {
    Line(AText);
    Texts.push_back(WideToUTF8(AText));
  };

  // The 14 standard fonts.
  const char* const kStd[14] = {"Courier",     "Courier-Bold",   "Courier-BoldOblique", "Courier-Oblique",
                                "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
                                "Times-Roman", "Times-Bold",     "Times-Italic",        "Times-BoldItalic",
                                "Symbol",      "ZapfDingbats"};
  for (int32_t I = 0; I < 14; ++I) {
    ASSERT_NE(Engine.AddStandardFont(I), 0) << kStd[I];
    if (I < 12)
      Draw(UTF8ToWide(std::string(kStd[I]) + " Quartz fjord"));
    else if (I == 12)
      Draw(u"\u03b1\u03b2\u03b3\u03c0");
    else
      Line(u"\u2701\u2702");  // dingbats carry no text
    Expect.push_back({kStd[I], "Type 1", "no", "no", "no"});
  }
  // Liberation referenced and embedded.
  ASSERT_NE(Engine.AddTrueTypeFont(u"Liberation Sans", 0), 0);
  Draw(u"Referenced Liberation Sans");
  Expect.push_back({"LiberationSans", "TrueType", "no", "no", "no"});
  ASSERT_NE(Engine.AddTrueTypeFont(u"Liberation Serif [Bold]", 1), 0);
  Draw(u"Embedded Liberation Serif Bold");
  Expect.push_back({"LiberationSerif,Bold", "TrueType", "yes", "no", "no"});
  // Code-page fonts: Central European, Cyrillic, Greek and Shift-JIS.
  ASSERT_NE(Engine.AddTrueTypeFont(u"Liberation Sans {1250}", 1), 0);
  Draw(u"\u0141\u00f3d\u017a \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148");
  ASSERT_NE(Engine.AddTrueTypeFont(u"Liberation Sans {1251}", 1), 0);
  Draw(u"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440");
  ASSERT_NE(Engine.AddTrueTypeFont(u"Liberation Sans {1253}", 1), 0);
  Draw(u"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03a9\u03bc\u03ad\u03b3\u03b1");
  for (int I = 0; I < 3; ++I) Expect.push_back({"LiberationSans", "TrueType", "yes", "no", "yes"});
  ASSERT_NE(Engine.AddTrueTypeFont(u"IPAGothic {932}", 0), 0);
  // Code page 932 names no characters: the text is written as codes.
  Painter()->SelectFont(SelFont(), 11);
  Painter()->DrawText(30, Y, "cp932 plain");
  Y -= 16;
  Texts.push_back("cp932 plain");
  Expect.push_back({"IPAGothic", "TrueType", "no", "no", "no"});
  // A symbol TrueType font: the engine's own dingbats, given as a file.
  const fs::path Dingbats = Dir / "dingbats.ttf";
  std::ofstream(Dingbats, std::ios::binary) << LoadDingbatsFontData();
  ASSERT_NE(Engine.AddTrueTypeFontFromFile(UTF8ToWide(Dingbats.string())), 0);
  EXPECT_EQ(static_cast<int32_t>(SelFont()->FFontDict->DictFor("FontDescriptor")->NumberFor("Flags", 0)) & 4, 4);
  Line(u"!\"#");
  Expect.push_back({"", "TrueType", "yes", "no", "no"});
  // A Type 3 subset.
  ASSERT_NE(Engine.AddSubsettedFont(u"Liberation Sans", 1, u"Type three subset"), 0);
  Draw(u"Type three subset");
  Expect.push_back({"", "Type 3", "yes", "no", "yes"});
  // A CID TrueType subset with Japanese and accented letters built from parts.
  ASSERT_NE(Engine.AddTrueTypeSubsettedFont(u"IPAGothic", u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", 0), 0);
  Draw(u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8");
  Expect.push_back({"IPAGothic", "CID TrueType", "yes", "yes", "yes"});
  ASSERT_NE(Engine.AddTrueTypeSubsettedFont(u"Liberation Sans", u"\u00c5ngstr\u00f6m \u01fa", 0), 0);
  Draw(u"\u00c5ngstr\u00f6m \u01fa");
  Expect.push_back({"Liberation Sans", "CID TrueType", "yes", "yes", "yes"});
  // An OpenType font with CFF outlines (URW).
  ASSERT_NE(Engine.AddOpenTypeFontFromFile(u"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0), 0);
  Draw(u"OpenType Nimbus Sans");
  Expect.push_back({"NimbusSans", "CID Type 0C", "yes", "", "yes"});
  // The CJK font.
  ASSERT_NE(Engine.AddCJKFont(1), 0);
  Draw(u"\u3053\u3093\u306b\u3061\u306f\u4e16\u754c");
  Expect.push_back({"", "CID Type 0", "no", "no", ""});

  const std::string Pdf = Save("fonts.pdf");

  EXPECT_EQ(RunTool({"qpdf", "--check", Pdf}), 0);

  const std::string FontsOut = (Dir / "fonts.txt").string();
  ASSERT_EQ(RunTool({"pdffonts", Pdf}, FontsOut), 0);
  std::vector<TFontRow> Rows = ParsePdffonts(ReadFile(FontsOut));
  EXPECT_EQ(Rows.size(), Expect.size()) << ReadFile(FontsOut);
  // Each expectation is met by a row of its own.
  std::vector<bool> Used(Rows.size(), false);
  for (const TExpect& E : Expect) {
    bool Found = false;
    for (size_t I = 0; I < Rows.size() && !Found; ++I) {
      const TFontRow& R = Rows[I];
      if (Used[I] || R.Type != E.Type || R.Emb != E.Emb || (!E.Sub.empty() && R.Sub != E.Sub) ||
          (!E.Uni.empty() && R.Uni != E.Uni))
        continue;
      if (!E.Name.empty() && R.Name.find(E.Name) == std::string::npos) continue;
      // Subset fonts carry a tag of six capitals and a plus.
      if (R.Sub == "yes" && (R.Name.size() < 7 || R.Name[6] != '+')) continue;
      Used[I] = Found = true;
    }
    EXPECT_TRUE(Found) << E.Name << " " << E.Type << " emb " << E.Emb << " sub " << E.Sub << " uni " << E.Uni
                       << "\n" << ReadFile(FontsOut);
  }

  const std::string Text = ExtractText(Pdf, Dir);
  for (const std::string& T : Texts) EXPECT_NE(Text.find(T), std::string::npos) << T << "\n" << Text;

  const std::string Err = (Dir / "mutool.err").string();
  EXPECT_EQ(RunTool({"mutool", "draw", "-q", "-o", (Dir / "page.png").string(), Pdf}, "/dev/null", Err), 0);
  // This mupdf build says once, whatever it draws, that it has no colour
  // management; anything else is about the page.
  std::string Messages = ReadFile(Err);
  const std::string Known = "warning: ICC support is not available\n";
  if (Messages.rfind(Known, 0) == 0) Messages = Messages.substr(Known.size());
  EXPECT_EQ(Messages, "");
}

// The same text in a whole embedded font and in a subset of it paints the
// same pixels.
TEST_F(FontOperationsPeerTest, SubsetsPaintLikeTheWholeFont) {
  const WideString Text = u"\u00c5ngstr\u00f6m Hello";
  auto Render = [&](const std::string& AName, bool ASubset) {
    ASSERT_NE(Engine.NewDocument(), 0);
    if (ASubset)
      // The subset also holds a letter built from parts (A, ring, acute).
      ASSERT_NE(Engine.AddTrueTypeSubsettedFont(u"Liberation Sans", Text + u" \u01fa", 0), 0);
    else
      ASSERT_NE(Engine.AddTrueTypeFont(u"Liberation Sans", 1), 0);
    Painter()->SelectFont(SelFont(), 24);
    Painter()->DrawWideText(30, 760, Text);
    const std::string Pdf = Save(AName + ".pdf");
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "72", "-gray", "-x", "0", "-y", "0", "-W", "612", "-H", "60", Pdf,
                       (Dir / AName).string()}),
              0);
  };
  Render("whole", false);
  Render("subset", true);
  const std::string Whole = ReadFile(Dir / "whole-1.pgm");
  const std::string Subset = ReadFile(Dir / "subset-1.pgm");
  ASSERT_FALSE(Whole.empty());
  ASSERT_EQ(Whole.size(), Subset.size());
  int Differ = 0, Ink = 0;
  const size_t Start = Whole.size() - 612 * 60;
  for (size_t I = Start; I < Whole.size(); ++I) {
    if (Whole[I] != Subset[I]) ++Differ;
    if (static_cast<unsigned char>(Whole[I]) < 128) ++Ink;
  }
  EXPECT_GT(Ink, 200) << "the text was painted";
  EXPECT_EQ(Differ, 0);
}

}  // namespace
}  // namespace zembra
