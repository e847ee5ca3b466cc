// Peer check of text in every script: one line each in Latin, Greek,
// Cyrillic, Hebrew, Arabic, Japanese, Chinese and with an emoji, drawn
// through the engine with a standard font, an embedded TrueType font, a
// subset font of the line, a subset font of the Latin line, an OpenType
// (CFF) font and the CJK font. `pdftotext` gives back exactly the line for
// every call that answers success; a call that cannot draw the line answers
// failure with zeTextNotDrawable. Fonts whose codes the engine chooses draw
// what they lack from an installed face that has it. Hebrew and Arabic
// drawn with a subset font paint in reading order with joined letters, as
// pango-view (cairo) paints the same line in the same face.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "peer/PeerSupport.h"

#include "pdf/content/PDFFont.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembraErrors.h"
#include "pdf/engine/TZembraTestEngine.h"
#include "platform/FontServices.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunTool;

struct TScriptLine {
  const char* Script;
  const char16_t* Text;
  const char16_t* SubsetFace;  // an installed face that has every character
};

const TScriptLine kLines[] = {
    {"Latin", u"Gr\u00fc\u00dfe aus K\u00f6ln", u"DejaVu Sans"},
    {"Greek", u"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5", u"DejaVu Sans"},
    {"Cyrillic", u"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440", u"DejaVu Sans"},
    {"Hebrew", u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", u"DejaVu Sans"},
    {"Arabic", u"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", u"DejaVu Sans"},
    {"Japanese", u"\u3053\u3093\u306b\u3061\u306f\u4e16\u754c", u"IPAGothic"},
    {"Chinese", u"\u4f60\u597d\u4e16\u754c\u4eec", u"Droid Sans Fallback"},
    {"Emoji", u"Smile \U0001F600 \u263A", u"Symbola"},
};

enum TFontKind { fkStandard, fkTrueType, fkSubset, fkSubsetOfLatin, fkOpenType, fkCJK };
const char* const kKindNames[] = {"standard", "truetype", "subset", "latin-subset", "opentype", "cjk"};
const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

bool HaveTools() { return RunTool({"pdftotext", "-v"}) == 0 && RunTool({"pdftoppm", "-v"}) == 0; }

bool HaveFonts() {
  for (const char* F : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                        "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", kNimbusSans})
    if (!fs::exists(F)) return false;
  return fs::exists("/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf") ||
         fs::exists("/usr/share/fonts/truetype/ancient-scripts/Symbola.ttf");
}

// The text without the marks pdftotext sets around right-to-left lines, form
// feeds and the blanks at the ends.
std::string Clean(std::string AText) {
  for (const char* LMark : {"\u202b", "\u202c", "\u202a", "\u200e", "\u200f", "\f"}) {
    for (size_t At; (At = AText.find(LMark)) != std::string::npos;) AText.erase(At, std::string(LMark).size());
  }
  while (!AText.empty() && (AText.back() == '\n' || AText.back() == ' ')) AText.pop_back();
  while (!AText.empty() && (AText.front() == '\n' || AText.front() == ' ')) AText.erase(0, 1);
  return AText;
}

class TextScriptsPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils missing";
    if (!HaveFonts()) GTEST_SKIP() << "fonts-dejavu-core, fonts-ipafont-gothic, fonts-droid-fallback or fonts-symbola missing";
    Dir = fs::temp_directory_path() / ("text-scripts-peer-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override {
    if (!Dir.empty() && !getenv("KEEP_PEER_DIR")) fs::remove_all(Dir);
  }

  // A new document whose selected font is of AKind for ALine; 0 when the
  // engine refused to make it.
  int32_t NewDocumentWithFont(TFontKind AKind, const TScriptLine& ALine) {
    EXPECT_NE(Engine.NewDocument(), 0);
    switch (AKind) {
      case fkStandard: return Engine.AddStandardFont(4);
      case fkTrueType: return Engine.AddTrueTypeFont(u"DejaVu Sans", 1);
      case fkSubset: return Engine.AddTrueTypeSubsettedFont(ALine.SubsetFace, ALine.Text, 0);
      case fkSubsetOfLatin: return Engine.AddTrueTypeSubsettedFont(u"DejaVu Sans", kLines[0].Text, 0);
      case fkOpenType: return Engine.AddOpenTypeFontFromFile(UTF8ToWide(kNimbusSans), 0);
      case fkCJK: return Engine.AddCJKFont(1);
    }
    return 0;
  }

  std::string Save(const std::string& AName) {
    const fs::path P = Dir / AName;
    EXPECT_EQ(Engine.SaveToFile(UTF8ToWide(P.string())), 1);
    return P.string();
  }

  std::string Extract(const std::string& APdf) {
    const std::string Out = APdf + ".txt";
    if (RunTool({"pdftotext", "-enc", "UTF-8", APdf, Out}) != 0) return "(pdftotext failed)";
    return Clean(ReadFile(Out));
  }

  fs::path Dir;
  test::TTestEngine Engine;
};

TEST_F(TextScriptsPeerTest, EveryLineIsDrawnWholeOrRefused) {
  // What must draw: the lines each kind of font has the glyphs for.
  const std::vector<std::pair<TFontKind, const char*>> kMustDraw = {
      {fkStandard, "Latin"},   {fkTrueType, "Latin"},  
      {fkSubset, "Latin"},     {fkSubset, "Greek"},    {fkSubset, "Cyrillic"},   {fkSubset, "Hebrew"},
      {fkSubset, "Arabic"},    {fkSubset, "Japanese"}, {fkSubset, "Chinese"},    {fkSubset, "Emoji"},
      {fkCJK, "Japanese"},
  };
  const auto LMustDraw = [&](TFontKind AKind, const char* AScript) {
    // Fonts whose codes the engine chooses draw every line: what they lack
    // comes from an installed face.
    if (AKind == fkSubsetOfLatin || AKind == fkOpenType) return true;
    return std::find(kMustDraw.begin(), kMustDraw.end(), std::make_pair(AKind, AScript)) != kMustDraw.end();
  };
  for (const TFontKind LKind : {fkStandard, fkTrueType, fkSubset, fkSubsetOfLatin, fkOpenType, fkCJK}) {
    for (const TScriptLine& LLine : kLines) {
      SCOPED_TRACE(std::string(kKindNames[LKind]) + " font, " + LLine.Script);
      ASSERT_NE(NewDocumentWithFont(LKind, LLine), 0);
      Engine.SetTextSize(14);
      const int32_t LDrawn = Engine.DrawText(40, 700, LLine.Text);
      const int32_t LError = Engine.LastErrorCode();
      const std::string LPdf = Save(std::string(kKindNames[LKind]) + "-" + LLine.Script + ".pdf");
      const std::string LText = Extract(LPdf);
      const bool LRequired = LMustDraw(LKind, LLine.Script);
      if (LDrawn == 1) {
        EXPECT_EQ(LText, WideToUTF8(LLine.Text)) << "success with the text lost or changed";
      } else {
        EXPECT_FALSE(LRequired) << "the font has the glyphs but the call failed";
        EXPECT_EQ(LError, zeTextNotDrawable);
        EXPECT_EQ(LText, "") << "a refused call drew something";
      }
      if (LRequired) EXPECT_EQ(LDrawn, 1);
    }
  }
}

// The ink of a gray render: its box, and the pixels inside it (true = ink).
struct TInk {
  int Width = 0, Height = 0;
  std::vector<bool> Pixels;
};

TInk InkOf(const std::string& APgm) {
  TInk LInk;
  // P5 header: "P5\n<w> <h>\n255\n"
  size_t At = 0;
  int LFields[3] = {0, 0, 0};
  At = APgm.find('\n') + 1;
  for (int& F : LFields) {
    while (At < APgm.size() && (APgm[At] == ' ' || APgm[At] == '\n')) ++At;
    while (At < APgm.size() && APgm[At] >= '0' && APgm[At] <= '9') F = F * 10 + (APgm[At++] - '0');
  }
  ++At;
  const int W = LFields[0], H = LFields[1];
  if (W <= 0 || H <= 0 || APgm.size() < At + static_cast<size_t>(W) * H) return LInk;
  const auto Dark = [&](int X, int Y) { return static_cast<unsigned char>(APgm[At + static_cast<size_t>(Y) * W + X]) < 128; };
  int L = W, R = -1, T = H, B = -1;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if (Dark(X, Y)) L = std::min(L, X), R = std::max(R, X), T = std::min(T, Y), B = std::max(B, Y);
  if (R < 0) return LInk;
  LInk.Width = R - L + 1;
  LInk.Height = B - T + 1;
  for (int Y = T; Y <= B; ++Y)
    for (int X = L; X <= R; ++X) LInk.Pixels.push_back(Dark(X, Y));
  return LInk;
}

TEST_F(TextScriptsPeerTest, RightToLeftAndJoinedLinesPaintAsPangoPaintsThem) {
  if (RunTool({"pango-view", "--version"}) != 0) GTEST_SKIP() << "pango1.0-tools missing";
  // The line in a subset font of its own, and in a subset font of Latin
  // letters, which draws it from the face fontconfig finds for its letters.
  for (const TFontKind LKind : {fkSubset, fkSubsetOfLatin})
  for (const TScriptLine& LLine : kLines) {
    const std::string LScript = std::string(LLine.Script) + "-" + kKindNames[LKind];
    if (std::string(LLine.Script) != "Hebrew" && std::string(LLine.Script) != "Arabic") continue;
    SCOPED_TRACE(LScript);
    std::string LFamily = "DejaVu Sans";
    if (LKind == fkSubsetOfLatin) {
      std::u32string LLetters;
      for (const char32_t C : CodePointsOf(LLine.Text))
        if (C != U' ') LLetters.push_back(C);
      std::sort(LLetters.begin(), LLetters.end());
      LLetters.erase(std::unique(LLetters.begin(), LLetters.end()), LLetters.end());
      platform::TFontFace LFace;
      ASSERT_TRUE(platform::MatchFontFaceForCharacters(LLetters, LFace));
      LFamily = WideToUTF8(LFace.Family);
    }
    ASSERT_NE(NewDocumentWithFont(LKind, LLine), 0);
    Engine.SetTextSize(40);
    ASSERT_EQ(Engine.DrawText(40, 700, LLine.Text), 1);
    const std::string LOurs = Save(LScript + "-ours.pdf");
    const std::string LTheirs = (Dir / (LScript + "-pango.pdf")).string();
    ASSERT_EQ(RunTool({"pango-view", "--no-display", "--dpi=72", "--hinting=none", "--font=" + LFamily + " 40",
                       "--text=" + WideToUTF8(LLine.Text), "-o", LTheirs}),
              0);
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "100", "-gray", "-singlefile", LOurs, (Dir / (LScript + "-ours")).string()}), 0);
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "100", "-gray", "-singlefile", LTheirs, (Dir / (LScript + "-pango")).string()}),
              0);
    const TInk A = InkOf(ReadFile(Dir / (LScript + "-ours.pgm")));
    const TInk B = InkOf(ReadFile(Dir / (LScript + "-pango.pgm")));
    ASSERT_GT(A.Width, 50);
    EXPECT_NEAR(A.Width, B.Width, 3);
    EXPECT_NEAR(A.Height, B.Height, 3);
    // Overlaid at their top-left corners, the inks agree within a pixel or
    // two of anti-aliasing and placement; the same line mirrored (what a
    // wrong order gives) does not.
    const auto LDiffer = [](const TInk& AOne, const TInk& AOther, bool AMirror) {
      const auto At = [](const TInk& I, int X, int Y) {
        return X >= 0 && Y >= 0 && X < I.Width && Y < I.Height && I.Pixels[static_cast<size_t>(Y) * I.Width + X];
      };
      int LCount = 0;
      for (int Y = 0; Y < AOne.Height; ++Y)
        for (int X = 0; X < AOne.Width; ++X) {
          if (!At(AOne, X, Y)) continue;
          const int XO = AMirror ? AOne.Width - 1 - X : X;
          bool LNear = false;
          for (int DY = -2; DY <= 2 && !LNear; ++DY)
            for (int DX = -2; DX <= 2 && !LNear; ++DX) LNear = At(AOther, XO + DX, Y + DY);
          LCount += !LNear;
        }
      return LCount;
    };
    int LInk = 0;
    for (const bool P : A.Pixels) LInk += P;
    EXPECT_LT(LDiffer(A, B, false) + LDiffer(B, A, false), LInk / 15)
        << "the line differs from pango's in " << LDiffer(A, B, false) << " + " << LDiffer(B, A, false) << " of "
        << LInk << " pixels";
    EXPECT_GT(LDiffer(A, B, true) + LDiffer(B, A, true), LInk / 4) << "the check cannot tell the order";
  }
}

}  // namespace
}  // namespace zembra
