// Peer check of the font objects: a page written through the painter with
// every kind of font the engine makes (the 14 standard fonts, referenced and
// embedded TrueType, code-page fonts, a Type 3 subset, a CID TrueType subset,
// OpenType/CFF and the Japanese CID font) must pass `qpdf --check`, show the
// expected rows in `pdffonts`, give its text back through `pdftotext` and
// draw in mupdf without a message. Subsets must hold exactly the glyphs they
// need, load in fontTools and fc-query, and draw like the whole font.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraStreams.h"
#include "platform/FontServices.h"
#include "tests/peer/PeerSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::MinimalPDF;
using peer::ReadFile;

const char kLiberationSans[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char kNimbusSans[] = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char kPython[] = "/usr/bin/python3";

// Fonts register their objects here as objects 5, 6, ... of a MinimalPDF.
class FontPage {
 public:
  FontPage() {
    Structure.OnNewIndObj = [this](void*, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj) {
      ObjNum = 5 + static_cast<int32_t>(Objects.size());
      GenNum = 0;
      Objects.push_back(Obj);
    };
    Structure.OnIndObjLookup = [this](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
      const size_t I = static_cast<size_t>(ObjNum - 5);
      Obj = ObjNum >= 5 && I < Objects.size() ? Objects[I] : nullptr;
    };
    Painter.PDFPrecNum = 4;
  }

  // A new font named F<n>; nil (and a test failure) when its constructor
  // refuses.
  template <class Make>
  TPDFFont* Add(Make AMake) {
    auto F = std::make_unique<TPDFFont>(&Structure, "F" + std::to_string(Fonts.size() + 1));
    if (!AMake(*F) || !F->FIndRef) {
      ADD_FAILURE() << "font " << F->FName << " was not made";
      return nullptr;
    }
    Fonts.push_back(std::move(F));
    return Fonts.back().get();
  }

  void Line(TPDFFont* AFont, const std::u16string& AText, double ASize = 6) {
    if (!AFont) return;
    Painter.SelectFont(AFont, ASize);
    Painter.DrawWideText(4, Y, AText);
    Y -= ASize * 1.25;
  }

  std::string Pdf() {
    std::string Resources = "<< /Font << ";
    for (const auto& F : Fonts) Resources += "/" + F->FName + " " + std::to_string(F->FIndRef->ObjNum) + " 0 R ";
    Resources += ">> >>";
    std::vector<std::string> Bodies;
    for (TPDFObject* O : Objects) Bodies.push_back(O->Output());
    return MinimalPDF(Painter.GetSource(), Resources, Bodies);
  }

  TPDFStructure Structure;
  std::vector<TPDFObject*> Objects;
  std::vector<std::unique_ptr<TPDFFont>> Fonts;
  TPDFPainter Painter;
  double Y = 190;
};

std::string Utf8(const std::u16string& A) {
  std::string R;
  for (const char16_t C : A) {
    if (C < 0x80) {
      R += static_cast<char>(C);
    } else if (C < 0x800) {
      R += static_cast<char>(0xC0 | (C >> 6));
      R += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      R += static_cast<char>(0xE0 | (C >> 12));
      R += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      R += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return R;
}

class FontPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* F : {kLiberationSans, kNimbusSans})
      if (!fs::exists(F)) GTEST_SKIP() << F << " is not installed";
    Dir = fs::temp_directory_path() / ("font-peer-" + std::to_string(getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override {
    if (!Dir.empty()) fs::remove_all(Dir);
  }
  fs::path Write(const std::string& AName, const std::string& AData) {
    const fs::path P = Dir / AName;
    std::ofstream(P, std::ios::binary) << AData;
    return P;
  }
  // Runs a tool with stdout into a file; its stderr into another.
  int Run(const std::vector<std::string>& AArgv, const fs::path& AOut, const fs::path& AErr = "/dev/null") {
    return RunWithError(AArgv, AOut.string(), AErr.string());
  }
  static int RunWithError(const std::vector<std::string>& AArgv, const std::string& AOut, const std::string& AErr) {
    std::vector<char*> argv;
    for (const std::string& a : AArgv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, AOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, AErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path Dir;
};

// The rows of pdffonts: name, type, encoding, emb, sub and uni, single
// blanks between the columns; subset tags (random) and the object numbers
// left out.
std::vector<std::string> PdfFontsRows(const std::string& AOutput) {
  std::vector<std::string> Rows;
  std::istringstream In(AOutput);
  std::string Line;
  int N = 0;
  while (std::getline(In, Line)) {
    if (++N <= 2) continue;  // heading and rule
    if (Line.size() > 7 && Line[6] == '+') Line = Line.substr(7);
    // Columns are separated by two or more blanks, or one before "yes"/"no".
    std::string Collapsed;
    size_t I = 0;
    while (I < Line.size()) {
      if (Line[I] == ' ') {
        while (I < Line.size() && Line[I] == ' ') ++I;
        if (!Collapsed.empty() && I < Line.size()) Collapsed += ' ';
        continue;
      }
      Collapsed += Line[I++];
    }
    for (int K = 0; K < 2; ++K) Collapsed = Collapsed.substr(0, Collapsed.rfind(' '));
    Rows.push_back(Collapsed);
  }
  return Rows;
}

TEST_F(FontPeerTest, PageWithEveryKindOfFontChecksListsExtractsAndDraws) {
  FontPage P;
  const char* Standard[14] = {"Courier",      "Courier-Bold",  "Courier-BoldOblique",  "Courier-Oblique",
                              "Helvetica",    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
                              "Times-Roman",  "Times-Bold",    "Times-Italic",         "Times-BoldItalic",
                              "Symbol",       "ZapfDingbats"};
  std::vector<std::u16string> Expected;
  for (int I = 0; I < 12; ++I) {
    TPDFFont* F = P.Add([&](TPDFFont& A) { return A.NewStandardFont(Standard[I], I + 1); });
    const std::u16string Text = u"Std" + std::u16string(1, u'A' + I) + u" \u00E9\u20AC";
    P.Line(F, Text);
    Expected.push_back(Text);
  }
  TPDFFont* Symbol = P.Add([](TPDFFont& A) { return A.NewStandardFont("Symbol", 13); });
  P.Line(Symbol, u"\u03B1\u03B2\u03B3\u03C0");
  Expected.push_back(u"\u03B1\u03B2\u03B3\u03C0");
  TPDFFont* Dingbats = P.Add([](TPDFFont& A) { return A.NewStandardFont("ZapfDingbats", 14); });
  P.Line(Dingbats, u"!\"#");

  TPDFFont* Referenced = P.Add([](TPDFFont& A) { return A.NewTrueTypeFont("Liberation Serif", false, false, false); });
  P.Line(Referenced, u"Referenced TrueType");
  Expected.push_back(u"Referenced TrueType");
  TPDFFont* Embedded = P.Add([](TPDFFont& A) { return A.NewTrueTypeFont("Liberation Sans", true, false, true); });
  P.Line(Embedded, u"Embedded TrueType");
  Expected.push_back(u"Embedded TrueType");
  // PostScript outlines asked for as an embedded TrueType font travel as an
  // OpenType program.
  TPDFFont* Outlines = P.Add([](TPDFFont& A) { return A.NewTrueTypeFont("Nimbus Roman", true, false, false); });
  P.Line(Outlines, u"PostScript outlines");
  Expected.push_back(u"PostScript outlines");
  const std::pair<const char*, std::u16string> CodePages[] = {
      {"Liberation Sans {1250}", u"\u0141\u00F3d\u017A \u0160\u0165astn\u00FD \u0150\u0171"},
      {"Liberation Sans {1251}", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0416\u0451\u0436"},
      {"Liberation Sans {1253}", u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03A9\u03C8"},
  };
  for (const auto& [Name, Text] : CodePages) {
    TPDFFont* F = P.Add([&, N = Name](TPDFFont& A) { return A.NewTrueTypeFont(N, true, false, false); });
    P.Line(F, Text);
    Expected.push_back(Text);
  }
  // Code page 932 has no Differences: text goes as bytes.
  TPDFFont* Japanese932 = P.Add([](TPDFFont& A) { return A.NewTrueTypeFont("Liberation Sans {932}", false, false, false); });
  if (Japanese932) {
    P.Painter.SelectFont(Japanese932, 6);
    P.Painter.DrawText(4, P.Y, "Codepage932");
    P.Y -= 7.5;
    Expected.push_back(u"Codepage932");
  }
  const std::u16string Type3Text = u"Type3 \u00C4\u00D6 \u03A3";
  TPDFFont* Type3 = P.Add([&](TPDFFont& A) { return A.NewSubsettedFont("Liberation Sans", 0, Type3Text, true); });
  P.Line(Type3, Type3Text);
  Expected.push_back(Type3Text);
  const std::u16string SubsetText = u"Subset \u00C1\u00E9 \u0141\u03A9\u0416";
  TPDFFont* Subset = P.Add([&](TPDFFont& A) { return A.NewSubsettedTrueTypeFont(u"Liberation Sans", SubsetText, 0); });
  P.Line(Subset, SubsetText);
  Expected.push_back(SubsetText);
  TPDFFont* OpenType = P.Add([](TPDFFont& A) {
    TMemoryStream S;
    S.WriteString(ReadFile(kNimbusSans));
    return A.NewOpenTypeFont(S);
  });
  P.Line(OpenType, u"OpenType CFF");
  Expected.push_back(u"OpenType CFF");
  const std::u16string JapaneseText = u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8";
  TPDFFont* CJK = P.Add([](TPDFFont& A) { return A.NewCJKFont(1); });
  P.Line(CJK, JapaneseText);
  Expected.push_back(JapaneseText);

  const fs::path Pdf = Write("fonts.pdf", P.Pdf());

  const fs::path Check = Dir / "check.txt";
  ASSERT_EQ(Run({"qpdf", "--check", Pdf.string()}, Check), 0) << ReadFile(Check);
  EXPECT_EQ(ReadFile(Check).find("WARNING"), std::string::npos) << ReadFile(Check);

  const fs::path Fonts = Dir / "fonts.txt";
  ASSERT_EQ(Run({"pdffonts", Pdf.string()}, Fonts), 0);
  const std::vector<std::string> Rows = PdfFontsRows(ReadFile(Fonts));
  // How many rows show the font under that name with these columns (type,
  // encoding, emb, sub, uni).
  const auto Count = [&](const std::string& AName, const std::string& AColumns) {
    size_t N = 0;
    for (const std::string& R : Rows)
      if (R == AName + " " + AColumns) ++N;
    return N;
  };
  const std::string Listing = ReadFile(Fonts);
  for (int I = 0; I < 12; ++I) EXPECT_EQ(Count(Standard[I], "Type 1 WinAnsi no no no"), 1u) << Listing;
  EXPECT_EQ(Count("Symbol", "Type 1 Symbol no no no"), 1u) << Listing;
  EXPECT_EQ(Count("ZapfDingbats", "Type 1 ZapfDingbats no no no"), 1u) << Listing;
  EXPECT_EQ(Count("LiberationSerif", "TrueType WinAnsi no no no"), 1u) << Listing;
  EXPECT_EQ(Count("LiberationSans", "TrueType WinAnsi yes no no"), 1u) << Listing;
  EXPECT_EQ(Count("LiberationSans", "TrueType Custom yes no yes"), 3u) << Listing;  // 1250, 1251, 1253
  EXPECT_EQ(Count("LiberationSans", "TrueType WinAnsi no no no"), 1u) << Listing;  // 932
  EXPECT_EQ(Count("NimbusRoman", "Type 1C (OT) WinAnsi yes no no"), 1u) << Listing;
  EXPECT_EQ(Count("[none]", "Type 3 Custom yes no yes"), 1u) << Listing;
  EXPECT_EQ(Count("Liberation Sans", "CID TrueType Identity-H yes yes yes"), 1u) << Listing;
  EXPECT_EQ(Count("NimbusSans", "CID Type 0C Identity-H yes no yes"), 1u) << Listing;
  EXPECT_EQ(Count("HeiseiKakuGo-W5-UniJIS-UCS2-H", "CID Type 0 UniJIS-UCS2-H no no no"), 1u) << Listing;

  const fs::path Text = Dir / "text.txt";
  ASSERT_EQ(Run({"pdftotext", "-enc", "UTF-8", Pdf.string(), Text.string()}, "/dev/null"), 0);
  const std::string Extracted = ReadFile(Text);
  for (const std::u16string& E : Expected)
    EXPECT_NE(Extracted.find(Utf8(E)), std::string::npos) << "missing: " << Utf8(E) << "\n" << Extracted;

  const fs::path Png = Dir / "page.png";
  const fs::path Err = Dir / "mutool.err";
  EXPECT_EQ(Run({"mutool", "draw", "-q", "-o", Png.string(), Pdf.string()}, "/dev/null", Err), 0);
  // This mupdf build says once, whatever it draws, that it has no colour
  // management; anything else is about the page.
  std::string Messages = ReadFile(Err);
  const std::string Known = "warning: ICC support is not available\n";
  if (Messages.rfind(Known, 0) == 0) Messages = Messages.substr(Known.size());
  EXPECT_EQ(Messages, "");
}

// The glyphs of a subset, as fontTools sees them, and whether fc-query reads it.
TEST_F(FontPeerTest, SubsetHoldsExactlyItsGlyphsAndDrawsLikeTheWholeFont) {
  if (!fs::exists(kPython)) GTEST_SKIP() << "python3 is not installed";
  const std::u16string Text = u"Aa\u00C1\u00E1\u0151\u017B";  // composites: Aacute, aacute, ohungarumlaut, Zdotaccent
  FontPage Whole;
  TPDFFont* Full = Whole.Add([](TPDFFont& A) { return A.NewTrueTypeFont("Liberation Sans {1250}", true, false, false); });
  Whole.Line(Full, Text, 40);
  FontPage Part;
  TPDFFont* Sub = Part.Add([&](TPDFFont& A) { return A.NewSubsettedTrueTypeFont(u"Liberation Sans", Text, 0); });
  Part.Line(Sub, Text, 40);
  ASSERT_TRUE(Full && Sub);

  TPDFDictionary* CIDFont = Sub->FFontDict->ArrayFor("DescendantFonts")->DictAt(0);
  const fs::path FontFile = Write("subset.ttf", CIDFont->DictFor("FontDescriptor")->StreamFor("FontFile2")->GetDecodedStream());
  // fontTools computes what the subset must hold from the whole font: the
  // glyphs of the characters and, through composite glyphs, their parts. The
  // subset keeps the whole font's glyph numbers; only those glyphs have
  // outlines (notdef travels empty).
  const fs::path Glyphs = Dir / "glyphs.txt";
  ASSERT_EQ(Run({kPython, "-c",
                 "import sys\nfrom fontTools.ttLib import TTFont\n"
                 "whole = TTFont(sys.argv[1]); part = TTFont(sys.argv[2])\n"
                 "cmap = whole.getBestCmap(); glyf = whole['glyf']\n"
                 "need = {'.notdef'}; todo = [cmap[ord(c)] for c in sys.argv[3]]\n"
                 "while todo:\n"
                 "    g = todo.pop()\n"
                 "    if g in need: continue\n"
                 "    need.add(g)\n"
                 "    if glyf[g].isComposite(): todo += [c.glyphName for c in glyf[g].components]\n"
                 "need = {whole.getGlyphID(g) for g in need if g != '.notdef'}\n"
                 "pg = part['glyf']; part['hmtx']; part['head']\n"
                 "have = {i for i, g in enumerate(part.getGlyphOrder()) if pg[g].numberOfContours != 0}\n"
                 "print(len(need), sorted(need ^ have))\n",
                 kLiberationSans, FontFile.string(), Utf8(Text)},
                Glyphs),
            0);
  // The composites bring their accents; nothing else comes along.
  EXPECT_EQ(ReadFile(Glyphs), "12 []\n");
  EXPECT_EQ(Run({"fc-query", FontFile.string()}, Dir / "fcquery.txt"), 0);

  // The same text in the whole font and in the subset draws the same pixels.
  const fs::path WholePdf = Write("whole.pdf", Whole.Pdf());
  const fs::path PartPdf = Write("part.pdf", Part.Pdf());
  ASSERT_EQ(Run({"pdftoppm", "-r", "72", "-gray", WholePdf.string(), (Dir / "whole").string()}, "/dev/null"), 0);
  ASSERT_EQ(Run({"pdftoppm", "-r", "72", "-gray", PartPdf.string(), (Dir / "part").string()}, "/dev/null"), 0);
  const std::string A = ReadFile(Dir / "whole-1.pgm");
  const std::string B = ReadFile(Dir / "part-1.pgm");
  ASSERT_FALSE(A.empty());
  EXPECT_EQ(A.size(), B.size());
  size_t Ink = 0;
  for (size_t I = 20; I < A.size(); ++I)
    if (static_cast<uint8_t>(A[I]) < 128) ++Ink;
  EXPECT_GT(Ink, 100u);  // the text is there
  EXPECT_TRUE(A == B) << "the subset draws differently from the whole font";
}

// A font whose licence forbids embedding is referenced instead, however hard
// embedding is asked for, and cannot travel as a subset.
TEST_F(FontPeerTest, FontThatForbidsEmbeddingIsReferenced) {
  if (!fs::exists(kPython)) GTEST_SKIP() << "python3 is not installed";
  const fs::path Restricted = Dir / "restricted.ttf";
  ASSERT_EQ(Run({kPython, "-c",
                 "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\nf['OS/2'].fsType = 2\n"
                 "for r in f['name'].names:\n"
                 "    if r.nameID in (1, 4, 16): r.string = 'Zembra Restricted'\n"
                 "    if r.nameID == 6: r.string = 'ZembraRestricted'\n"
                 "f.save(sys.argv[2])\n",
                 kLiberationSans, Restricted.string()},
                "/dev/null"),
            0);
  ASSERT_FALSE(platform::AddPrivateFontFile(Restricted.string()).empty());
  FontPage P;
  TPDFFont* F = P.Add([](TPDFFont& A) { return A.NewTrueTypeFont("Zembra Restricted", true, true, false); });
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->FFontType, ftTrueTypeRef);
  EXPECT_EQ(F->FFontDict->DictFor("FontDescriptor")->StreamFor("FontFile2"), nullptr);
  TPDFFont Sub(&P.Structure, "F9");
  EXPECT_FALSE(Sub.NewSubsettedTrueTypeFont(u"Zembra Restricted", u"abc", 0));
  EXPECT_EQ(Sub.FIndRef, nullptr);
  platform::RemovePrivateFontFile(Restricted.string());
}

}  // namespace
}  // namespace zembra
