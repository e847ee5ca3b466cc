// Font operations of the engine: adding fonts of every kind, selection across
// documents, the selected font's properties and edits, fonts of loaded files,
// installed families, the characters of an encoding and the list of fonts
// not to embed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembraErrors.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;

const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

ByteString ReadAll(const fs::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

class TZembraFontsTest : public test::TEngineFileTest {
 protected:
  TPDFDocument& Doc() { return *TZembraTestAccess::State(FEngine).SelDoc; }
  TPDFFont* Selected() { return TZembraTestAccess::State(FEngine).SelFont; }
  // The selected page's /Font resources (null when none).
  TPDFDictionary* PageFonts() {
    TPDFDictionary* R = Doc().PageTree()->GetResources();
    return R ? R->DictFor("Font") : nullptr;
  }
};

TEST_F(TZembraFontsTest, StandardFontsAreAddedSelectedAndMadeAvailableOnThePage) {
  EXPECT_EQ(FEngine.AddStandardFont(-1), 0);
  EXPECT_EQ(FEngine.AddStandardFont(14), 0);
  EXPECT_EQ(FEngine.FontCount(), 0);
  EXPECT_EQ(FEngine.SelectedFont(), 0);
  EXPECT_EQ(FEngine.FontType(), 0);
  EXPECT_EQ(FEngine.FontName(), u"");

  const int32_t Helv = FEngine.AddStandardFont(4);
  ASSERT_NE(Helv, 0);
  EXPECT_EQ(FEngine.SelectedFont(), Helv);
  EXPECT_EQ(FEngine.FontCount(), 1);
  EXPECT_EQ(FEngine.GetFontID(1), Helv);
  EXPECT_EQ(FEngine.GetFontID(0), 0);
  EXPECT_EQ(FEngine.GetFontID(2), 0);
  EXPECT_EQ(FEngine.FontName(), u"Helvetica");
  EXPECT_EQ(FEngine.FontType(), 2);
  EXPECT_EQ(FEngine.FontReference().substr(0, 7), u"ZembraF");
  EXPECT_GT(FEngine.GetFontObjectNumber(), 0);
  EXPECT_EQ(FEngine.CharWidth('A'), 667);
  EXPECT_EQ(FEngine.FontSize(), 0);
  EXPECT_EQ(FEngine.GetFontEncoding(), 2);
  ASSERT_NE(PageFonts(), nullptr);
  EXPECT_TRUE(PageFonts()->Has(Selected()->FName));

  const int32_t Sym = FEngine.AddStandardFont(12);
  EXPECT_EQ(FEngine.FontName(), u"Symbol");
  EXPECT_EQ(FEngine.CharWidth(0x0391), 722);  // Alpha at Symbol's code 65
  EXPECT_EQ(FEngine.SelectFont(Helv), 1);
  EXPECT_EQ(FEngine.FontName(), u"Helvetica");
  EXPECT_EQ(FEngine.SelectFont(Sym), 1);
  EXPECT_EQ(PageFonts()->Count(), 2);
}

TEST_F(TZembraFontsTest, AFontOfAnotherDocumentIsNotSelected) {
  const int32_t First = FEngine.SelectedDocument();
  const int32_t Courier = FEngine.AddStandardFont(0);
  ASSERT_NE(FEngine.NewDocument(), 0);
  const int32_t Times = FEngine.AddStandardFont(8);
  EXPECT_EQ(FEngine.SelectFont(Courier), 0);
  EXPECT_EQ(FEngine.SelectedFont(), Times);
  EXPECT_EQ(FEngine.SelectFont(0), 0);
  EXPECT_EQ(FEngine.SelectFont(Times + 1000), 0);
  // Selecting the first document selects its first font again.
  ASSERT_EQ(FEngine.SelectDocument(First), 1);
  EXPECT_EQ(FEngine.SelectedFont(), Courier);
  // A closed document's fonts no longer resolve.
  ASSERT_EQ(FEngine.RemoveDocument(First), 1);
  EXPECT_EQ(TZembraTestAccess::FontFromID(FEngine, Courier), nullptr);
}

TEST_F(TZembraFontsTest, EncodingsByNumber) {
  ASSERT_NE(FEngine.AddStandardFont(8), 0);
  EXPECT_EQ(FEngine.SetFontEncoding(3), 0);
  EXPECT_EQ(FEngine.SetFontEncoding(6), 0);
  EXPECT_EQ(FEngine.GetFontEncoding(), 2);
  EXPECT_EQ(FEngine.SetFontEncoding(4), 1);
  EXPECT_EQ(FEngine.GetFontEncoding(), 3);
  EXPECT_EQ(FEngine.SetFontEncoding(1), 1);
  EXPECT_EQ(FEngine.GetFontEncoding(), 1);
  EXPECT_EQ(FEngine.SetFontEncoding(5), 1);
  EXPECT_EQ(FEngine.GetFontEncoding(), 5);
  EXPECT_FALSE(Selected()->FFontDict->Has("Encoding"));
}

TEST_F(TZembraFontsTest, FlagsAndWidthsOfTheSelectedFont) {
  EXPECT_EQ(FEngine.SetCharWidth('A', 100), 0);
  EXPECT_EQ(FEngine.SetFontFlags(0, 1, 0, 0, 1, 0, 0, 0), 0);
  ASSERT_NE(FEngine.AddTrueTypeFont(u"Liberation Sans", 0), 0);
  EXPECT_EQ(FEngine.FontType(), 3);
  EXPECT_EQ(FEngine.SetFontFlags(0, 1, 0, 0, 1, 0, 0, 0), 1);
  TPDFDictionary* Desc = Selected()->FFontDict->DictFor("FontDescriptor");
  ASSERT_NE(Desc, nullptr);
  EXPECT_EQ(Desc->NumberFor("Flags", 0), 98);
  // The new width goes into the dictionary's /Widths.
  EXPECT_EQ(FEngine.SetCharWidth('A', 123), 1);
  TPDFArray* W = Selected()->FFontDict->ArrayFor("Widths");
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(AsNumeric(W->GetItem('A' - Selected()->FirstChar))->AsDouble(), 123);
  // A standard font measures with it too, and gets a /Widths of its own.
  ASSERT_NE(FEngine.AddStandardFont(4), 0);
  EXPECT_EQ(FEngine.SetCharWidth('A', 321), 1);
  EXPECT_EQ(FEngine.CharWidth('A'), 321);
  ASSERT_NE(Selected()->FFontDict->ArrayFor("Widths"), nullptr);
}

TEST_F(TZembraFontsTest, EmbeddedTrueTypeFontsKeepTheFontProgram) {
  if (!fs::exists(kLiberationSans)) GTEST_SKIP() << "fonts-liberation missing";
  const int32_t ID = FEngine.AddTrueTypeFont(u"Liberation Sans", 1);
  ASSERT_NE(ID, 0);
  EXPECT_EQ(FEngine.FontType(), 4);
  const int32_t Plain = FEngine.FontSize();
  EXPECT_GT(Plain, 100000);
  ASSERT_EQ(FEngine.SaveFontToFile(Path("saved.ttf")), 1);
  EXPECT_EQ(Read("saved.ttf"), ReadAll(kLiberationSans));
  EXPECT_EQ(FEngine.SaveFontToFile(Path("no/such/folder/x.ttf")), 0);

  EXPECT_EQ(FEngine.CompressFonts(2), 0);
  EXPECT_EQ(FEngine.CompressFonts(1), 1);
  ASSERT_NE(FEngine.AddTrueTypeFont(u"Liberation Sans", 1), 0);
  EXPECT_LT(FEngine.FontSize(), Plain);
  ASSERT_EQ(FEngine.SaveFontToFile(Path("again.ttf")), 1);
  EXPECT_EQ(Read("again.ttf"), ReadAll(kLiberationSans));
}

TEST_F(TZembraFontsTest, FontFiles) {
  EXPECT_EQ(FEngine.AddTrueTypeFontFromFile(Path("missing.ttf")), 0);
  Write("junk.ttf", "not a font at all");
  EXPECT_EQ(FEngine.AddTrueTypeFontFromFile(Path("junk.ttf")), 0);
  EXPECT_EQ(FEngine.FontCount(), 0);
  if (!fs::exists(kLiberationSans) || !fs::exists(kNimbusSans)) GTEST_SKIP() << "font packages missing";
  // A TrueType file: embedded whole.
  ASSERT_NE(FEngine.AddTrueTypeFontFromFile(UTF8ToWide(kLiberationSans)), 0);
  EXPECT_EQ(FEngine.FontType(), 4);
  EXPECT_EQ(FEngine.FontName(), u"Liberation Sans");
  EXPECT_NE(Selected()->FFontDict->NameFor("BaseFont").find("LiberationSans"), ByteString::npos);
  // A file with CFF outlines: an OpenType font, never a FontFile2.
  EXPECT_EQ(FEngine.AddOpenTypeFontFromFile(UTF8ToWide(kNimbusSans), 1), 0);
  const int32_t OT = FEngine.AddOpenTypeFontFromFile(UTF8ToWide(kNimbusSans), 0);
  ASSERT_NE(OT, 0);
  TPDFFont* F = Selected();
  EXPECT_EQ(F->FFontType, ftUnknown);
  EXPECT_GT(FEngine.CharWidth('A'), 0);
  EXPECT_EQ(FEngine.FontCount(), 2);
}

// A Type 1 file is no TrueType program: refused with its code, never embedded
// as another face under its name.
TEST_F(TZembraFontsTest, Type1FilesAreRefused) {
  bool Tried = false;
  for (const char* File : {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                           "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb"}) {
    if (!fs::exists(File)) continue;
    Tried = true;
    SCOPED_TRACE(File);
    TZembraTestAccess::SetErrorCode(FEngine, zeNoError);
    EXPECT_EQ(FEngine.AddTrueTypeFontFromFile(UTF8ToWide(File)), 0);
    EXPECT_EQ(FEngine.LastErrorCode(), zeFontFileNotSupported);
    EXPECT_EQ(FEngine.AddOpenTypeFontFromFile(UTF8ToWide(File), 0), 0);
    EXPECT_EQ(FEngine.FontCount(), 0);
  }
  if (!Tried) GTEST_SKIP() << "fonts-urw-base35 missing";
}

// Text the selected font cannot draw is refused whole, with its code, by
// every text operation; nothing of it reaches the page.
TEST_F(TZembraFontsTest, TextTheFontCannotDrawIsRefusedWhole) {
  ASSERT_NE(FEngine.AddStandardFont(4), 0);
  TPDFPainter* P = Doc().PageTree()->Painter();
  ASSERT_NE(P, nullptr);
  const ByteString Before = P->GetSource();
  const WideString Greek = u"Ab \u03b1\u03b2";
  struct TCase {
    const char* Name;
    std::function<int32_t()> Call;
  } const Cases[] = {
      {"DrawText", [&] { return FEngine.DrawText(10, 10, Greek); }},
      {"DrawRotatedText", [&] { return FEngine.DrawRotatedText(10, 10, 45, Greek); }},
      {"DrawSpacedText", [&] { return FEngine.DrawSpacedText(10, 10, 5, Greek); }},
      {"DrawMultiLineText", [&] { return FEngine.DrawMultiLineText(10, 10, u"|", u"ok|" + Greek); }},
      {"DrawWrappedText", [&] { return FEngine.DrawWrappedText(10, 10, 300, Greek); }},
      {"DrawTextBox", [&] { return FEngine.DrawTextBox(10, 10, 300, 100, Greek, 0); }},
      {"DrawTextArc", [&] { return FEngine.DrawTextArc(100, 100, 50, 0, Greek, 0); }},
      {"AppendText", [&] { return FEngine.AppendText(Greek); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TZembraTestAccess::SetErrorCode(FEngine, zeNoError);
    EXPECT_EQ(C.Call(), 0);
    EXPECT_EQ(FEngine.LastErrorCode(), zeTextNotDrawable);
  }
  EXPECT_EQ(P->GetSource(), Before);
  // Text it can draw still draws; control characters it has no code for
  // are no loss.
  EXPECT_EQ(FEngine.DrawText(10, 10, u"Ab\t\u00e9"), 1);
  EXPECT_NE(P->GetSource(), Before);
}

// A font whose codes the engine chooses draws what its face lacks from an
// installed face that has it: each such face travels as a subset font of
// its own on the page, the selected font is set again after its run, the
// text measures with the fallback's widths, a face already in use is used
// again (and grows), and a character no installed face has still refuses
// the whole text.
TEST_F(TZembraFontsTest, CharactersASubsetLacksComeFromAFallbackFace) {
  if (!fs::exists(kLiberationSans) || !fs::exists("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"))
    GTEST_SKIP() << "fonts-liberation or fonts-droid-fallback missing";
  ASSERT_NE(FEngine.AddTrueTypeSubsettedFont(u"Liberation Sans", u"Hello world", 0), 0);
  TPDFFont* Primary = Selected();
  ASSERT_TRUE(Primary->AcceptsFallback());
  EXPECT_FALSE(Primary->HasFallbacks());
  TPDFPainter* P = Doc().PageTree()->Painter();
  ASSERT_NE(P, nullptr);
  const ByteString Before = P->GetSource();

  const WideString Mixed = u"Hello \u4e16\u754c world";
  ASSERT_EQ(FEngine.DrawText(10, 10, Mixed), 1);
  ASSERT_TRUE(Primary->HasFallbacks());
  TPDFFont* CJK = Primary->FallbackFor(0x4e16);
  ASSERT_NE(CJK, nullptr);
  EXPECT_EQ(Primary->FallbackFor(u'H'), nullptr);
  EXPECT_EQ(FEngine.FontCount(), 1) << "a fallback is no font of the caller's";
  EXPECT_TRUE(CJK->CharacterExists(0x4e16));
  EXPECT_TRUE(CJK->CharacterExists(0x754c));
  EXPECT_EQ(CJK->FFontDict->NameFor("Encoding"), "Identity-H");
  ASSERT_NE(PageFonts(), nullptr);
  EXPECT_TRUE(PageFonts()->Has(CJK->FName));
  // Runs as shown: Latin, the two ideographs, Latin again, in their fonts.
  const std::vector<TPDFTextRun> Runs = Primary->LayOutText(Mixed);
  ASSERT_EQ(Runs.size(), 3u);
  EXPECT_EQ(Runs[0].Font, Primary);
  EXPECT_EQ(Runs[1].Font, CJK);
  EXPECT_EQ(Runs[1].Codes.size(), 4u);
  EXPECT_EQ(Runs[2].Font, Primary);
  EXPECT_EQ(Runs[0].BlankEnds, (std::vector<size_t>{12}));
  const ByteString Source = P->GetSource().substr(Before.size());
  EXPECT_NE(Source.find("/" + CJK->FName + " "), std::string::npos) << Source;
  EXPECT_NE(Source.rfind("/" + Primary->FName + " "), std::string::npos) << Source;
  EXPECT_LT(Source.find("/" + CJK->FName + " "), Source.rfind("/" + Primary->FName + " ")) << Source;

  // Measured with the fallback's widths.
  FEngine.SetTextSize(10);
  const double Ideograph = FEngine.GetTextWidth(u"\u4e16");
  EXPECT_GT(Ideograph, 0);
  EXPECT_NEAR(Ideograph / FEngine.GetTextWidth(u"H"),
              static_cast<double>(CJK->CharWidth(0x4e16)) / Primary->CharWidth(u'H'), 1e-9);
  EXPECT_NEAR(FEngine.GetTextWidth(Mixed),
              FEngine.GetTextWidth(u"Hello ") + FEngine.GetTextWidth(u"\u4e16\u754c") +
                  FEngine.GetTextWidth(u" world"),
              1e-9);

  // Another character of the same face joins the same fallback font.
  const size_t FontsBefore = static_cast<size_t>(PageFonts()->Count());
  ASSERT_EQ(FEngine.DrawText(10, 30, u"\u4eba"), 1);
  EXPECT_EQ(Primary->FallbackFor(0x4eba), CJK);
  EXPECT_EQ(static_cast<size_t>(PageFonts()->Count()), FontsBefore);
  // Its ToUnicode map gives every character back.
  const std::string ToUnicode = CJK->FFontDict->StreamFor("ToUnicode")->GetDecodedStream();
  for (const char* Hex : {"<4E16>", "<754C>", "<4EBA>"})
    EXPECT_NE(ToUnicode.find(Hex), std::string::npos) << Hex << " in " << ToUnicode;

  // No installed face has an unassigned character: nothing is drawn.
  const ByteString Drawn = P->GetSource();
  TZembraTestAccess::SetErrorCode(FEngine, zeNoError);
  EXPECT_EQ(FEngine.DrawText(10, 50, u"Hello \u0378"), 0);
  EXPECT_EQ(FEngine.LastErrorCode(), zeTextNotDrawable);
  EXPECT_EQ(P->GetSource(), Drawn);
}

// A stretched line of right-to-left words keeps the words' reading order:
// the first word is shown rightmost.
TEST_F(TZembraFontsTest, JustifiedRightToLeftWordsKeepTheirOrder) {
  if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core missing";
  const WideString Line = u"\u05d0\u05d1 \u05d2\u05d3 \u05d4\u05d5";
  ASSERT_NE(FEngine.AddTrueTypeSubsettedFont(u"DejaVu Sans", Line, 0), 0);
  TPDFFont* F = Selected();
  const std::vector<TPDFTextRun> Runs = F->LayOutText(Line);
  ASSERT_EQ(Runs.size(), 1u);
  // Six letters and two blanks, two bytes each; the last word comes first.
  ASSERT_EQ(Runs[0].Codes.size(), 16u);
  const auto CodeOf = [&](char32_t C) {
    ByteString Code;
    Code.push_back(static_cast<char>(F->EncodingCMap().GetMappingToWord(2, C) >> 8));
    Code.push_back(static_cast<char>(F->EncodingCMap().GetMappingToWord(2, C) & 0xFF));
    return Code;
  };
  EXPECT_EQ(Runs[0].Codes.substr(0, 2), CodeOf(0x05d5));
  EXPECT_EQ(Runs[0].Codes.substr(14, 2), CodeOf(0x05d0));
  EXPECT_EQ(Runs[0].BlankEnds.size(), 2u);

  TPDFPainter* P = Doc().PageTree()->Painter();
  const ByteString Before = P->GetSource();
  FEngine.SetTextAlign(4);  // every line stretched to the width
  ASSERT_EQ(FEngine.DrawTextBox(10, 700, 300, 100, Line, 0), 1);
  const ByteString Source = P->GetSource().substr(Before.size());
  // The stretched line is one text array whose first word is the line's
  // last.
  const size_t Array = Source.find("] TJ");
  ASSERT_NE(Array, std::string::npos) << Source;
  const size_t Open = Source.rfind('[', Array);
  ASSERT_NE(Open, std::string::npos);
  EXPECT_EQ(Source.substr(Open + 2, 2), CodeOf(0x05d5)) << Source.substr(Open, Array - Open);
}

TEST_F(TZembraFontsTest, SubsetFontsTakeDistinctCharactersInOrder) {
  EXPECT_EQ(FEngine.AddSubsettedFont(u"Liberation Sans", 0, u"abc"), 0);
  EXPECT_EQ(FEngine.AddSubsettedFont(u"Liberation Sans", 20, u"abc"), 0);
  WideString Many;
  for (char16_t C = 0x100; C < 0x100 + 300; ++C) Many.push_back(C);
  Many += Many;
  ASSERT_NE(FEngine.AddSubsettedFont(u"Liberation Sans", 1, Many), 0);
  EXPECT_EQ(FEngine.FontType(), 7);
  TPDFFont* F = Selected();
  EXPECT_TRUE(F->CharacterExists(0x100));
  EXPECT_TRUE(F->CharacterExists(0x100 + 254));
  EXPECT_FALSE(F->CharacterExists(0x100 + 255));

  ASSERT_NE(FEngine.AddTrueTypeSubsettedFont(u"Liberation Sans", u"Hello, Hello", 0), 0);
  EXPECT_EQ(FEngine.FontType(), 1);
  EXPECT_TRUE(Selected()->CharacterExists(u'H'));
  EXPECT_FALSE(Selected()->CharacterExists(u'x'));
  EXPECT_EQ(Selected()->FFontDict->NameFor("Encoding"), "Identity-H");
}

TEST_F(TZembraFontsTest, CJKFontsByNumber) {
  EXPECT_EQ(FEngine.AddCJKFont(0), 0);
  EXPECT_EQ(FEngine.AddCJKFont(5), 0);
  ASSERT_NE(FEngine.AddCJKFont(1), 0);
  EXPECT_EQ(FEngine.FontType(), 11);
  EXPECT_EQ(FEngine.CharWidth(0x3042), 1000);
}

TEST_F(TZembraFontsTest, FontsOfALoadedFileAreFoundOnce) {
  ASSERT_NE(FEngine.AddStandardFont(4), 0);
  ASSERT_NE(FEngine.AddTrueTypeFont(u"Liberation Serif", 0), 0);
  const ByteString Saved = FEngine.SaveToString();
  ASSERT_FALSE(Saved.empty());
  ASSERT_EQ(FEngine.LoadFromString(Saved, u""), 1);
  EXPECT_EQ(FEngine.FontCount(), 0);
  EXPECT_EQ(FEngine.HasFontResources(), 1);
  EXPECT_EQ(FEngine.FindFonts(), 2);
  EXPECT_EQ(FEngine.FindFonts(), 0);
  EXPECT_EQ(FEngine.FontCount(), 2);
  std::vector<int32_t> Types;
  for (int32_t I = 1; I <= 2; ++I) {
    ASSERT_EQ(FEngine.SelectFont(FEngine.GetFontID(I)), 1);
    Types.push_back(FEngine.FontType());
  }
  std::sort(Types.begin(), Types.end());
  EXPECT_EQ(Types, (std::vector<int32_t>{2, 3}));
  // The referenced TrueType font turns into a Type 1 font of the viewer's.
  EXPECT_EQ(FEngine.ReplaceFonts(), 1);
  const ByteString After = FEngine.SaveToString();
  EXPECT_EQ(After.find("/TrueType"), ByteString::npos);
}

TEST_F(TZembraFontsTest, InstalledFamiliesByCharacterSetAndCodePage) {
  EXPECT_EQ(FEngine.GetInstalledFontsByCharset(0, 0), u"");
  EXPECT_EQ(FEngine.GetInstalledFontsByCharset(20, 0), u"");
  EXPECT_EQ(FEngine.GetInstalledFontsByCharset(1, 2), u"");
  EXPECT_EQ(FEngine.GetInstalledFontsByCodePage(1234, 1), u"");
  const WideString Lines = FEngine.GetInstalledFontsByCodePage(1252, 1);
  EXPECT_NE(Lines.find(u"Liberation Sans\r\n"), WideString::npos);
  EXPECT_EQ(Lines, FEngine.GetInstalledFontsByCharset(1, 1));
  const WideString Quoted = FEngine.GetInstalledFontsByCharset(1, 0);
  EXPECT_NE(Quoted.find(u"\"Liberation Sans\""), WideString::npos);
  EXPECT_EQ(Quoted.front(), u'"');
  EXPECT_EQ(Quoted.back(), u'"');
  EXPECT_EQ(Quoted.find(u"\r\n"), WideString::npos);
  // Japanese fonts serve Shift-JIS.
  EXPECT_NE(FEngine.GetInstalledFontsByCodePage(932, 1).find(u"IPA"), WideString::npos);
}

TEST_F(TZembraFontsTest, CharactersOfWinAnsiInAscendingOrder) {
  EXPECT_EQ(FEngine.GetUnicodeCharactersFromEncoding(1), u"");
  EXPECT_EQ(FEngine.GetUnicodeCharactersFromEncoding(3), u"");
  const WideString W = FEngine.GetUnicodeCharactersFromEncoding(2);
  EXPECT_TRUE(std::is_sorted(W.begin(), W.end()));
  EXPECT_EQ(W.front(), u' ');
  EXPECT_NE(W.find(u'\u20AC'), WideString::npos);
  EXPECT_NE(W.find(u'\u00E9'), WideString::npos);
  EXPECT_EQ(W.find(u'\u0391'), WideString::npos);
  EXPECT_GT(W.size(), 200u);
}

TEST_F(TZembraFontsTest, NamesNotToEmbedCompareWithoutCase) {
  EXPECT_EQ(FEngine.NoEmbedFontListAdd(u"arial"), 1);
  EXPECT_EQ(FEngine.NoEmbedFontListAdd(u"Arial"), 0);
  EXPECT_EQ(FEngine.NoEmbedFontListAdd(u"Times"), 1);
  EXPECT_EQ(FEngine.NoEmbedFontListCount(), 2);
  EXPECT_EQ(FEngine.NoEmbedFontListGet(1), u"arial");
  EXPECT_EQ(FEngine.NoEmbedFontListGet(0), u"");
  EXPECT_EQ(FEngine.NoEmbedFontListGet(3), u"");
  EXPECT_EQ(FEngine.NoEmbedFontListRemoveName(u"ARIAL"), 1);
  EXPECT_EQ(FEngine.NoEmbedFontListRemoveName(u"arial"), 0);
  EXPECT_EQ(FEngine.NoEmbedFontListRemoveIndex(2), 0);
  EXPECT_EQ(FEngine.NoEmbedFontListRemoveIndex(1), 1);
  EXPECT_EQ(FEngine.NoEmbedFontListCount(), 0);
  FEngine.NoEmbedFontListAdd(u"x");
  EXPECT_EQ(FEngine.NoEmbedFontListRemoveAll(), 1);
  EXPECT_EQ(FEngine.NoEmbedFontListCount(), 0);
}

}  // namespace
}  // namespace zembra
