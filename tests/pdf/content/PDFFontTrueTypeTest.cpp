// Font objects made from installed fonts (Liberation, URW), font pack files,
// Type 3 and CID subsets, OpenType/CFF and the Japanese CID font.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/content/PDFTrueTypeParser.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraStreams.h"
#include "platform/FontServices.h"
#include "tests/pdf/content/PDFFontTestSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using test::FontStructure;

// Builds fonts from files installed on the machine and inspects the resulting dictionaries,
// embedded programs and character codes. Tests that need a font file skip themselves when it is
// absent. Most follow one path: make the font by name, stream or pack file, walk from FFontDict
// down to the descriptor and its stream, and compare this with values taken independently, either
// by parsing the font program again or by asking the platform's font services. The subset tests
// also check that the codes written, the ToUnicode map and the glyphs kept agree with each other.
const char kLiberationSans[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char kNimbusSans[] = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Reads in binary so that no byte is changed. A file that cannot be opened gives an empty string,
// which is why callers check that it exists first.
std::string ReadAll(const std::string& AFile) {
  std::ifstream In(AFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in; it has to
// be expanded in the test body itself, ahead of any work with the file.
#define REQUIRE_FILE(F)                                        \
  if (!fs::exists(F)) GTEST_SKIP() << F << " is not installed"

TEST(PDFFontTrueTypeTest, CodePageAndStyleAreReadFromTheName) {
  REQUIRE_FILE(kLiberationSans);
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  // The brackets hold the style and the braces the code page. FFontName keeps the request as
  // typed, while BaseFont is made from the parts: spaces removed and the style put after a comma.
  ASSERT_TRUE(F.NewTrueTypeFont("Arial [Bold] {1250}", false, false, false));
  EXPECT_EQ(F.FFontName, "Arial [Bold] {1250}");
  EXPECT_EQ(F.FFontType, ftTrueTypeRef);
  TPDFDictionary* D = F.FFontDict;
  EXPECT_EQ(D->NameFor("BaseFont"), "Arial,Bold");
  TPDFDictionary* Enc = D->DictFor("Encoding");
  ASSERT_NE(Enc, nullptr);
  EXPECT_EQ(Enc->NameFor("BaseEncoding"), "WinAnsiEncoding");
  TPDFArray* Diff = Enc->ArrayFor("Differences");
  ASSERT_NE(Diff, nullptr);
  // Differences starts at 128 because codes below that mean the same characters in both encodings.
  EXPECT_EQ(Diff->NumberAt(0, -1), 128);
  ASSERT_NE(D->StreamFor("ToUnicode"), nullptr);
  const std::string ToUnicode = D->StreamFor("ToUnicode")->GetDecodedStream();
  EXPECT_NE(ToUnicode.find("<8A> <0160>\r\n"), std::string::npos);  // Scaron
  EXPECT_NE(ToUnicode.find("<A1> <02D8>\r\n"), std::string::npos);  // breve, not caron
  EXPECT_NE(ToUnicode.find(" beginbfchar\r\n"), std::string::npos);
  // Central European characters encode to their code page 1250 bytes and
  // measure through the code page.
  EXPECT_EQ(F.GetCharacterCodes(u"\u0160\u0165"), "\x8A\x9D");
  EXPECT_GT(F.CharWidth(0x0160), 0);
  // The first flag was false, so the descriptor describes the font but carries no program.
  EXPECT_EQ(D->DictFor("FontDescriptor")->StreamFor("FontFile2"), nullptr);
}

TEST(PDFFontTrueTypeTest, NameFormsTable) {
  REQUIRE_FILE(kLiberationSans);
  struct Case {
    const char* Request;
    const char* BaseFont;
    const char* Encoding;  // name, or "dict"
  };
  // Only a closed brace counts as a code page: "{1250" without its end stays part of the name and
  // leaves the encoding plain. Page 1251 differs from WinAnsiEncoding, so that font gets an
  // encoding dictionary in place of a name.
  const Case Cases[] = {
      {"Times New Roman", "TimesNewRoman", "WinAnsiEncoding"},
      {"Arial {1250", "Arial{1250", "WinAnsiEncoding"},
      {"Arial [Italic]", "Arial,Italic", "WinAnsiEncoding"},
      {"Arial [BoldItalic] {1251}", "Arial,BoldItalic", "dict"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Request);
    FontStructure S;
    TPDFFont F(&S.Structure, "F1");
    ASSERT_TRUE(F.NewTrueTypeFont(C.Request, false, false, false));
    EXPECT_EQ(F.FFontDict->NameFor("BaseFont"), C.BaseFont);
    // "dict" is a marker of this table, not an encoding name; it asks only that a dictionary is
    // there.
    if (std::string(C.Encoding) == "dict")
      EXPECT_NE(F.FFontDict->DictFor("Encoding"), nullptr);
    else
      EXPECT_EQ(F.FFontDict->NameFor("Encoding"), C.Encoding);
  }
}

TEST(PDFFontTrueTypeTest, CodePageWithoutDifferencesEncodesNothingButMeasures) {
  REQUIRE_FILE(kLiberationSans);
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  ASSERT_TRUE(F.NewTrueTypeFont("Liberation Sans {932}", false, false, false));
  TPDFDictionary* Enc = F.FFontDict->DictFor("Encoding");
  ASSERT_NE(Enc, nullptr);
  EXPECT_EQ(Enc->Count(), 2);
  EXPECT_EQ(F.FFontDict->StreamFor("ToUnicode"), nullptr);
  // With no Differences for this code page no character has a code, so all of the text is dropped,
  // yet the width below is still found.
  EXPECT_EQ(F.FixWideText(u"Hello"), u"");
  EXPECT_GT(F.CharWidth(u'H'), 0);
}

TEST(PDFFontTrueTypeTest, LiberationWidthsAreTheSumOfItsAdvances) {
  REQUIRE_FILE(kLiberationSans);
  // The advances straight from the file's hmtx table (font units, 2048 an
  // em), each rounded to 1/1000 em as a PDF width is.
  const std::string File = ReadAll(kLiberationSans);
  TPDFTrueTypeParser Parser;
  ASSERT_TRUE(Parser.LoadFromString(File));
  // Platform 3 with encoding 1 is the Windows Unicode table, so its codes can be compared directly
  // with UTF-16 units.
  const TPDFTTEncodingRecord Map = Parser.Getcmap(Parser.Findcmap(3, 1));
  int64_t Hmtx = -1;
  for (const TPDFTTDirectoryEntry& E : Parser.GetTableDirectory())
    if (E.tagName == "hmtx") Hmtx = E.offset;
  // Stops the test if the table was not found, since the offset is used below to index the file's
  // bytes.
  ASSERT_GT(Hmtx, 0);
  // A full hmtx record is four bytes, the advance first and then the side bearing, both 16 bits
  // with the high byte first. Glyph 10 is therefore read at Hmtx + 40. This holds for glyphs that
  // have a full record of their own.
  const auto Advance = [&](uint16_t AGlyph) {
    const size_t At = static_cast<size_t>(Hmtx) + 4u * AGlyph;
    return (static_cast<uint8_t>(File[At]) << 8) | static_cast<uint8_t>(File[At + 1]);
  };
  // Has pairs that fonts commonly kern, such as AV and To, as well as accented letters from
  // outside ASCII.
  const std::u16string Text = u"Wavy Tokyo AVATAR \u00E9t\u00E9";
  double Expected = 0;
  for (const char16_t C : Text) {
    // Codes and GlyfID run in parallel: the position where the code is found gives the glyph.
    // Rounding is done per glyph before adding, because a sum rounded once could differ from the
    // sum of the PDF widths.
    for (size_t I = 0; I < Map.Codes.size(); ++I)
      if (Map.Codes[I] == C) Expected += std::lround(Advance(Map.GlyfID[I]) * 1000.0 / 2048);
  }
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  ASSERT_TRUE(F.NewTrueTypeFont("Liberation Sans", true, false, true));
  TPDFPainter P;
  P.PDFPrecNum = 4;
  P.SelectFont(&F, 10);
  // Kerning is not switched on yet, so the width is the bare sum of advances even though the font
  // has kerning pairs.
  EXPECT_NEAR(P.WideTextWidth(Text), Expected * 10 / 1000, 1e-9);

  // Kerning pairs come from the font's kern table; asked for, the kerned
  // line moves the pairs by them.
  ASSERT_TRUE(F.HasKernData());
  const int32_t AV = F.GetKernAmount(u'A', u'V');
  EXPECT_GT(AV, 0);  // closer: a positive amount in TJ
  P.SetUseKerning(true);
  P.DrawWideText(0, 0, u"AV");
  EXPECT_NE(P.GetSource().find("(A)\n" + std::to_string(AV) + " (V)] TJ"), std::string::npos) << P.GetSource();

  // Embedded as FontFile2 with Length1, the whole program.
  TPDFDictionary* Descriptor = F.FFontDict->DictFor("FontDescriptor");
  ASSERT_NE(Descriptor, nullptr);
  TPDFStream* Program = Descriptor->StreamFor("FontFile2");
  ASSERT_NE(Program, nullptr);
  EXPECT_EQ(Program->GetDecodedStream(), ReadAll(kLiberationSans));
  EXPECT_EQ(Program->Dictionary()->IntegerFor("Length1", 0), static_cast<int32_t>(fs::file_size(kLiberationSans)));
  // FontSize answers the length of the stream as it is stored, whereas Length1 above is the length
  // of the decoded program.
  EXPECT_EQ(F.FontSize(), static_cast<int32_t>(Program->Stream().size()));
  // The process number keeps test runs going on at the same time from writing to one file.
  const fs::path Saved = fs::temp_directory_path() / ("font-save-" + std::to_string(getpid()) + ".ttf");
  EXPECT_TRUE(F.SaveToFile(Saved.u16string()));
  EXPECT_EQ(ReadAll(Saved.string()), ReadAll(kLiberationSans));
  fs::remove(Saved);
  // A path that cannot be written is reported by the return value and not by an exception.
  EXPECT_FALSE(F.SaveToFile(u"/nonexistent-dir/x.ttf"));
}

TEST(PDFFontTrueTypeTest, PostScriptOutlinesAreNeverFontFile2) {
  REQUIRE_FILE(kNimbusSans);
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  ASSERT_TRUE(F.NewTrueTypeFont("Nimbus Sans", true, false, false));
  TPDFDictionary* Descriptor = F.FFontDict->DictFor("FontDescriptor");
  ASSERT_NE(Descriptor, nullptr);
  // FontFile2 is reserved for TrueType outlines. A program with PostScript outlines goes into
  // FontFile3, whose Subtype tells a reader its format, and the font dictionary itself becomes
  // Type1 to match.
  EXPECT_EQ(Descriptor->StreamFor("FontFile2"), nullptr);
  TPDFStream* Program = Descriptor->StreamFor("FontFile3");
  ASSERT_NE(Program, nullptr);
  EXPECT_EQ(Program->Dictionary()->NameFor("Subtype"), "OpenType");
  EXPECT_EQ(F.FFontDict->NameFor("Subtype"), "Type1");
}

TEST(PDFFontTrueTypeTest, PackedFontFileGivesAnEmbeddedFont) {
  const fs::path Pack = fs::temp_directory_path() / ("font-pack-" + std::to_string(getpid()) + ".bin");
  {
    std::ofstream Out(Pack, std::ios::binary);
    // Writes 32 bits with the low byte first, the order in which the pack file is read: 4 becomes
    // 04 00 00 00.
    const auto Int = [&](int32_t V) {
      for (int I = 0; I < 4; ++I) Out.put(static_cast<char>((static_cast<uint32_t>(V) >> (8 * I)) & 0xFF));
    };
    // The name and the program each follow their own length; then come sixteen integers. The
    // second, -200, turns up as the bottom of the box, the seventh, 750, as the ascent, and 32 and
    // 34 bound the three widths at the end.
    Int(4);
    Out << "Pack";
    Int(3);
    Out << "abc";
    for (int32_t V : {-10, -200, 900, 800, 0, 700, 750, -250, 1000, 500, 32, 34, 3, 250, 300, 350}) Int(V);
  }
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  ASSERT_TRUE(F.NewPackagedFont(Pack.u16string()));
  EXPECT_EQ(F.FFontType, ftPackaged);
  EXPECT_EQ(F.FFontDict->NameFor("BaseFont"), "Pack");
  EXPECT_EQ(F.Widths, (TWidthsArray{250, 300, 350}));
  EXPECT_EQ(F.FBound.Bottom, -200);
  EXPECT_EQ(F.FAscent, 750);
  TPDFDictionary* Descriptor = F.FFontDict->DictFor("FontDescriptor");
  ASSERT_NE(Descriptor, nullptr);
  EXPECT_EQ(Descriptor->IntegerFor("Flags", 0), 34);
  EXPECT_EQ(Descriptor->StreamFor("FontFile2")->GetDecodedStream(), "abc");
  // A short file leaves the fields it does not reach at 0.
  fs::resize_file(Pack, 4 + 4 + 4 + 3 + 8);
  TPDFFont Short(&S.Structure, "F2");
  EXPECT_TRUE(Short.NewPackagedFont(Pack.u16string()));
  EXPECT_EQ(Short.FirstChar, 0);
  EXPECT_TRUE(Short.Widths.empty());
  fs::remove(Pack);
  TPDFFont Missing(&S.Structure, "F3");
  // A file that is missing altogether throws, unlike one that is merely short.
  EXPECT_THROW(Missing.NewPackagedFont(u"/nonexistent/pack.bin"), EFileStreamError);
}

TEST(PDFFontSubsetTest, WidthsTextCompactsRunsAndRanges) {
  struct Case {
    std::vector<uint16_t> Chars;
    std::vector<int32_t> Widths;
    const char* Text;
  };
  // Neighbouring codes of one width become "first last width", and neighbours of differing widths
  // share one bracketed list. A gap ends a run, so 65, 67 and 69 stand alone although their widths
  // are equal, and a single code uses the bracketed form.
  const Case Cases[] = {
      {{65, 66, 67, 68}, {600, 600, 600, 600}, "[ 65 68 600 ]"},
      {{65, 66, 67, 68}, {500, 600, 700, 800}, "[ 65 [500 600 700 800]]"},
      {{65, 67, 69}, {500, 500, 500}, "[ 65 [500] 67 [500] 69 [500]]"},
      {{65}, {500}, "[ 65 [500]]"},
      {{}, {}, "[ ]"},
  };
  for (const Case& C : Cases) EXPECT_EQ(BuildCIDWidthsText(C.Chars, C.Widths), C.Text);
}

TEST(PDFFontSubsetTest, Type3FontOfTwoCharacters) {
  REQUIRE_FILE(kLiberationSans);
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  ASSERT_TRUE(F.NewSubsettedFont("Liberation Sans", 0, u"AB\u03B1", true));
  EXPECT_EQ(F.FFontType, ftSubset);
  EXPECT_EQ(F.FirstChar, 65);
  EXPECT_EQ(F.LastChar, 255);  // alpha is outside the code page: code 255
  TPDFDictionary* Enc = F.FFontDict->DictFor("Encoding");
  // Code numbers are written only where a run starts: 65 covers A and B, and 255 starts again for
  // alpha. Each glyph name ends in the character's hexadecimal value and is the key of its
  // procedure in CharProcs.
  EXPECT_EQ(Enc->ArrayFor("Differences")->Output(), "[ 65 /Zembra0041 /Zembra0042 255 /Zembra03B1 ]");
  EXPECT_NE(F.FFontDict->ArrayFor("FontMatrix"), nullptr);
  EXPECT_EQ(F.GetSubsetString(u"BA\u03B1"), "BA\xFF");
  EXPECT_EQ(F.GetCharacterCodes(u"\u03B1A"), "\xFF" "A");
  EXPECT_GT(F.CharWidth(0x03B1), 0);
  const std::string ToUnicode = F.FFontDict->StreamFor("ToUnicode")->GetDecodedStream();
  EXPECT_NE(ToUnicode.find("3 beginbfchar\n<41> <0041>\n<42> <0042>\n<FF> <03B1>\nendbfchar\n"), std::string::npos)
      << ToUnicode;
  const std::string Proc = F.FFontDict->DictFor("CharProcs")->StreamFor("Zembra0041")->GetDecodedStream();
  // " d1" begins three places before the first line break only if the first line ends with it. The
  // glyph's width and box must be declared before anything is drawn.
  EXPECT_EQ(Proc.find(" d1\n"), Proc.find('\n') - 3) << Proc;
  EXPECT_EQ(Proc.find("rg"), std::string::npos);  // no colour in a d1 procedure
  EXPECT_NE(Proc.find("f\n"), std::string::npos);
}

TEST(PDFFontSubsetTest, CIDSubsetHoldsExactlyTheGlyphsNeeded) {
  REQUIRE_FILE(kLiberationSans);
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  // The characters are given out of order, and one of them is accented, so that its outline may be
  // built from other glyphs.
  ASSERT_TRUE(F.NewSubsettedTrueTypeFont(u"Liberation Sans", u"zCBA\u00C1", 0));
  const std::string Name = F.FFontName;
  // Six capital letters and a plus sign make 7, and the font's own name adds 15. The tag marks the
  // font as a subset.
  ASSERT_EQ(Name.size(), 7 + 15u);
  for (int I = 0; I < 6; ++I) EXPECT_TRUE(Name[I] >= 'A' && Name[I] <= 'Z') << Name;
  EXPECT_EQ(Name.substr(6), "+Liberation Sans");
  EXPECT_EQ(F.FFontDict->NameFor("Encoding"), "Identity-H");
  // Codes are the face's glyph numbers, which the subset keeps.
  platform::TFontFace Face;
  ASSERT_TRUE(platform::MatchFontFace(u"Liberation Sans", false, false, 1, Face));
  const auto Code = [&](char32_t C) {
    const uint32_t G = platform::GetGlyphIndex(Face, C);
    // A code is the glyph number in two bytes, high byte first, as Identity-H reads it. With
    // CIDToGIDMap Identity the same number also selects the outline in the embedded program.
    return std::string{static_cast<char>(G >> 8), static_cast<char>(G & 0xFF)};
  };
  EXPECT_EQ(F.GetCharacterCodes(u"Az"), Code(U'A') + Code(U'z'));
  const std::string ToUnicode = F.FFontDict->StreamFor("ToUnicode")->GetDecodedStream();
  for (const char32_t C : std::u32string(U"zCBA\u00C1")) {
    const uint32_t G = platform::GetGlyphIndex(Face, C);
    char Line[32];
    std::snprintf(Line, sizeof Line, "<%04X> <%04X>\n", G, static_cast<unsigned>(C));
    EXPECT_NE(ToUnicode.find(Line), std::string::npos) << Line << ToUnicode;
  }

  TPDFDictionary* CIDFont = F.FFontDict->ArrayFor("DescendantFonts")->DictAt(0);
  ASSERT_NE(CIDFont, nullptr);
  EXPECT_EQ(CIDFont->NameFor("Subtype"), "CIDFontType2");
  EXPECT_EQ(CIDFont->NameFor("CIDToGIDMap"), "Identity");
  TPDFStream* Program = CIDFont->DictFor("FontDescriptor")->StreamFor("FontFile2");
  ASSERT_NE(Program, nullptr);
  const std::string Subset = Program->GetDecodedStream();
  EXPECT_EQ(Program->Dictionary()->IntegerFor("Length1", 0), static_cast<int32_t>(Subset.size()));
  TPDFTrueTypeParser Parser;
  ASSERT_TRUE(Parser.LoadFromString(Subset));
  // Outlines only for z, C, B, A, Aacute and the parts Aacute is
  // built from (the acute accent); every other glyph is empty.
  std::set<int32_t> Needed = {0};
  for (const char32_t C : std::u32string(U"zCBA\u00C1")) Needed.insert(platform::GetGlyphIndex(Face, C));
  const std::set<int32_t> Direct = Needed;
  // Loops over the copy because Needed grows inside the loop. Parts are followed one level deep:
  // the parts of a part are not looked up.
  for (const int32_t G : Direct)
    for (const TPDFTTComposite& Part : Parser.GetGlyphData(G).Composites) Needed.insert(Part.glyphIndex);
  EXPECT_GT(Needed.size(), Direct.size());  // the accent came along
  const std::vector<int64_t>& Offsets = Parser.GetGlyphOffsets();
  std::set<int32_t> WithOutline;
  // Glyph G lies between offsets G and G + 1, and two equal offsets mean that it has no outline.
  // Writing the test as G + 1 < size also keeps an empty list from wrapping below zero.
  for (size_t G = 0; G + 1 < Offsets.size(); ++G)
    if (Offsets[G + 1] > Offsets[G]) WithOutline.insert(static_cast<int32_t>(G));
  // (notdef travels without its outline)
  WithOutline.erase(0);
  // Glyph 0 is taken out of both sets, so the comparison says nothing about its outline.
  Needed.erase(0);
  EXPECT_EQ(WithOutline, Needed);

  // Measured from the installed font.
  EXPECT_EQ(F.CharWidth(u'A'), platform::GetCharWidth(Face, U'A'));
}

TEST(PDFFontSubsetTest, SubsetTagsDiffer) {
  REQUIRE_FILE(kLiberationSans);
  FontStructure S;
  std::set<std::string> Tags;
  for (int I = 0; I < 4; ++I) {
    TPDFFont F(&S.Structure, "F1");
    ASSERT_TRUE(F.NewSubsettedTrueTypeFont(u"Liberation Sans", u"a", 0));
    Tags.insert(F.FFontName.substr(0, 6));
  }
  // Asks only that the four tags are not all the same; a repeat among them is tolerated.
  EXPECT_GT(Tags.size(), 1u);
}

TEST(PDFFontSubsetTest, OpenTypeFontEmbedsItsCFFTable) {
  REQUIRE_FILE(kNimbusSans);
  FontStructure S;
  TMemoryStream Source;
  Source.WriteString(ReadAll(kNimbusSans));
  EXPECT_TRUE(TPDFFont::StreamHasCFFData(Source));
  TPDFFont F(&S.Structure, "F1");
  // The stream that was just examined is used again here, so StreamHasCFFData must leave it fit
  // for reading.
  ASSERT_TRUE(F.NewOpenTypeFont(Source));
  // The type stays ftUnknown after success too, so it cannot tell a built font from an empty one;
  // the return value and FIndRef can.
  EXPECT_EQ(F.FFontType, ftUnknown);
  TPDFDictionary* CIDFont = F.FFontDict->ArrayFor("DescendantFonts")->DictAt(0);
  EXPECT_EQ(CIDFont->NameFor("Subtype"), "CIDFontType0");
  TPDFStream* Program = CIDFont->DictFor("FontDescriptor")->StreamFor("FontFile3");
  ASSERT_NE(Program, nullptr);
  EXPECT_EQ(Program->Dictionary()->NameFor("Subtype"), "CIDFontType0C");
  // The stream starts with the table itself and not with the header of the OpenType file around
  // it, which is what CIDFontType0C calls for.
  EXPECT_EQ(Program->GetDecodedStream().substr(0, 1), std::string(1, '\x01'));  // CFF major version
  EXPECT_GT(F.CharWidth(u'A'), 500);
  EXPECT_EQ(F.GetCharacterCodes(u"A").size(), 2u);

  TMemoryStream NotCFF;
  NotCFF.WriteString(ReadAll(kLiberationSans));
  EXPECT_FALSE(TPDFFont::StreamHasCFFData(NotCFF));
  TPDFFont G(&S.Structure, "F2");
  EXPECT_FALSE(G.NewOpenTypeFont(NotCFF));
  // A refused stream registers no object, so the document gains no half-made font.
  EXPECT_EQ(G.FIndRef, nullptr);
}

TEST(PDFFontSubsetTest, JapaneseFontNamesAndWidths) {
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  ASSERT_TRUE(F.NewCJKFont(3));
  EXPECT_EQ(F.FFontDict->NameFor("BaseFont"), "HeiseiKakuGo-W5-UniJIS-UCS2-H,BoldItalic");
  // The descendant is held through a reference, which Follow resolves before the cast.
  TPDFDictionary* CIDFont = AsDictionary(Follow(F.FFontDict->ArrayFor("DescendantFonts")->GetItem(0)));
  ASSERT_NE(CIDFont, nullptr);
  EXPECT_EQ(CIDFont->NameFor("BaseFont"), "HeiseiKakuGo-W5,BoldItalic");
  EXPECT_EQ(CIDFont->DictFor("FontDescriptor")->IntegerFor("StemV", 0), 140);
  // Widths are looked up by Unicode value: proportional for Latin letters, half an em for the
  // halfwidth katakana FF71 and a full em for the ideograph 65E5.
  EXPECT_EQ(F.CharWidth(0x41), 667);
  EXPECT_EQ(F.CharWidth(0x5F), 1000);
  EXPECT_EQ(F.CharWidth(160), 278);
  EXPECT_EQ(F.CharWidth(32), 278);
  EXPECT_EQ(F.CharWidth(0x22), 355);
  EXPECT_EQ(F.CharWidth(0xFF71), 500);
  EXPECT_EQ(F.CharWidth(0x65E5), 1000);
  EXPECT_EQ(F.GetCharacterCodes(u"\u65E5A"), std::string("\x65\xE5\0A", 4));
  // Byte text for this font needs the byte order mark FE FF, which is removed; without it the same
  // two bytes give an empty string.
  EXPECT_EQ(F.FixText("\xFE\xFF\x30\x42"), "\x30\x42");
  EXPECT_EQ(F.FixText("\x30\x42"), "");
  TPDFFont Regular(&S.Structure, "F2");
  Regular.NewCJKFont(1);
  // Style 1 adds nothing to the name, whereas style 3 above added ",BoldItalic".
  EXPECT_EQ(Regular.FFontDict->NameFor("BaseFont"), "HeiseiKakuGo-W5-UniJIS-UCS2-H");
}

}  // namespace
}  // namespace zembra

namespace zembra {
namespace {

// Characters above U+FFFF are one character: measured, encoded and mapped
// back whole; a character the face lacks is not drawable, never drawn as an
// empty glyph.
TEST(PDFFontSubsetTest, SurrogatePairsAndMissingCharacters) {
  const std::u16string Pair = u"\U0001F600";
  // The pair D83D DE00 joins into one value, while the lone D800 is kept as a value of its own, so
  // no input unit is lost.
  EXPECT_EQ(CodePointsOf(u"a" + Pair + u"\xD800" u"b"), (std::u32string{U'a', 0x1F600, 0xD800, U'b'}));
  WideString Back;
  AppendUTF16(Back, 0x1F600);
  EXPECT_EQ(Back, Pair);

  // Comes after the conversion checks so that these run even where the font is not installed.
  if (!std::filesystem::exists("/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"))
    GTEST_SKIP() << "fonts-symbola missing";
  FontStructure S;
  TPDFFont F(&S.Structure, "F1");
  // The face has no glyph for U+4E16, yet the subset is still built from the remaining characters.
  ASSERT_TRUE(F.NewSubsettedTrueTypeFont(u"Symbola", u"A" + Pair + u"\u4e16", 0));
  EXPECT_TRUE(F.CanDrawText(u"A" + Pair));
  EXPECT_FALSE(F.CanDrawText(u"\u4e16")) << "Symbola has no CJK glyph";
  EXPECT_EQ(F.FixWideText(u"A\u4e16" + Pair), u"A" + Pair);
  // Two bytes are a single code, so the surrogate pair was encoded as one glyph and not as two.
  EXPECT_EQ(F.GetCharacterCodes(Pair).size(), 2u);
  EXPECT_GT(F.CharWidth(0x1F600), 0);
  const std::string ToUnicode = F.FFontDict->StreamFor("ToUnicode")->GetDecodedStream();
  // The target is written in UTF-16: 1F600 - 10000 = F600, whose upper ten bits 3D give D83D and
  // lower ten bits 200 give DE00.
  EXPECT_NE(ToUnicode.find("<D83DDE00>"), std::string::npos) << ToUnicode;
}

}  // namespace
}  // namespace zembra
