// Numbers in PDF bytes never follow the user's LC_NUMERIC: a document with
// text, lines, a form field's appearance and a metafile made under a
// comma-decimal locale has the same numbers as one made under "C". And no
// source file that writes or reads PDF bytes calls the C library's
// locale-dependent number functions.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembra.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;

// Sets LC_NUMERIC for the scope; Active() is false when the system lacks it.
class TNumericLocale {
 public:
  explicit TNumericLocale(const char* AName) {
    const char* Old = std::setlocale(LC_NUMERIC, nullptr);
    FOld = Old ? Old : "C";
    FActive = std::setlocale(LC_NUMERIC, AName) != nullptr;
  }
  ~TNumericLocale() { std::setlocale(LC_NUMERIC, FOld.c_str()); }
  bool Active() const { return FActive; }

 private:
  std::string FOld;
  bool FActive = false;
};

// A comma-decimal locale the system has, or null.
const char* CommaLocale() {
  for (const char* Name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
    TNumericLocale L(Name);
    if (!L.Active()) continue;
    char Buf[16];
    std::snprintf(Buf, sizeof Buf, "%.1f", 0.5);  // proves the locale took effect
    if (std::string(Buf) == "0,5") return Name;
  }
  return nullptr;
}

// The page content and the saved file of a document drawn with fractional
// numbers everywhere the painter, the form and the metafile reader write them.
struct TMade {
  ByteString Content, File;
};

TMade MakeDocument() {
  TZembra E;
  TMade M;
  E.SetOrigin(1);
  const int32_t Font = E.AddStandardFont(0);
  E.SelectFont(Font);
  E.SetTextSize(12.345);
  E.SetLineWidth(0.75);
  E.SetTextColor(0.25, 0.5, 0.125);
  E.DrawText(72.5, 100.25, u"Numbers 1.5");
  E.DrawLine(10.125, 20.25, 300.5, 400.75);
  const int32_t Field = E.NewFormField(u"Amount", 1);
  E.SetFormFieldBounds(Field, 50.5, 60.25, 120.75, 20.5);
  E.SetFormFieldTextSize(Field, 9.5);
  E.SetFormFieldColor(Field, 0.2, 0.4, 0.6);
  E.SetFormFieldValue(Field, u"12.5");
  E.UpdateAppearanceStream(Field);
  const fs::path Emf = fs::path(TREVALO_FIXTURES_DIR) / "metafiles/writer.emf";
  if (E.ImportEMFFromFile(UTF8ToWide(Emf.string()), 0, 0) != 0) E.DrawImage(100.5, 700.5, 300.25, 200.75);
  // Resource names are made at random; the numbers are what counts.
  static const std::regex kName("/Zembra[A-Za-z]+[0-9a-f]{8}");
  M.Content = std::regex_replace(E.GetPageContentToString(), kName, "/Name");
  M.File = E.SaveToString();
  return M;
}

// "1,5"-style numbers in the uncompressed streams of a file: the text between
// "stream" and "endstream", where every number of the drawing is.
std::vector<std::string> CommaNumbers(const ByteString& AFile) {
  std::vector<std::string> Found;
  static const std::regex kComma("[0-9],[0-9]");
  size_t At = 0;
  while ((At = AFile.find("stream", At)) != ByteString::npos) {
    const size_t End = AFile.find("endstream", At + 6);
    if (End == ByteString::npos) break;
    const std::string Body = AFile.substr(At + 6, End - At - 6);
    // Compressed streams (font programs, images) are not drawing text. The
    // stream's dictionary is all of its object before "stream": nested
    // dictionaries may follow its /Filter.
    const size_t DictStart = AFile.rfind(" obj", At);
    const std::string Dict = DictStart == ByteString::npos ? std::string() : AFile.substr(DictStart, At - DictStart);
    if (Dict.find("/Filter") == std::string::npos)
      for (std::sregex_iterator It(Body.begin(), Body.end(), kComma), Stop; It != Stop; ++It)
        Found.push_back(Body.substr(std::max<long>(0, It->position() - 12), 30));
    At = End + 9;
  }
  return Found;
}

TEST(TZembraNumbersLocale, DrawingFormsAndMetafilesWriteTheSameNumbersUnderACommaLocale) {
  const char* Comma = CommaLocale();
  if (!Comma) GTEST_SKIP() << "no comma-decimal locale installed (scripts/setup makes de_DE.UTF-8)";
  const TMade Plain = MakeDocument();
  ASSERT_NE(Plain.Content.find("12.345 Tf"), ByteString::npos) << Plain.Content;
  TMade Local;
  {
    TNumericLocale L(Comma);
    ASSERT_TRUE(L.Active());
    Local = MakeDocument();
  }
  EXPECT_EQ(Local.Content, Plain.Content);
  EXPECT_TRUE(CommaNumbers(Plain.File).empty());
  for (const std::string& Hit : CommaNumbers(Local.File)) ADD_FAILURE() << "comma number in: " << Hit;
}

TEST(TZembraNumbersLocale, TheNumberReaderIgnoresTheLocale) {
  const char* Comma = CommaLocale();
  if (!Comma) GTEST_SKIP() << "no comma-decimal locale installed";
  TNumericLocale L(Comma);
  struct TCase {
    const char* Text;
    bool Ok;
    double Value;
  } Cases[] = {
      {"1.5", true, 1.5},   {"-.25", true, -0.25}, {"+3", true, 3},    {"1E-5", true, 1e-5},
      {" 7. ", true, 7},    {"1,5", false, 0},     {"", false, 0},     {"inf", false, 0},
      {"0x10", false, 0},   {"nan", false, 0},     {"1e999", false, 0}, {"--1", false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    double V = -99;
    EXPECT_EQ(ReadNumberText(C.Text, V), C.Ok);
    EXPECT_EQ(V, C.Ok ? C.Value : -99);
  }
  EXPECT_EQ(FloatToDecimalStr(4, 97.83891), "97.8389");
  EXPECT_EQ(FloatToStrA(0.5), "0.5");
}

// The C library's number functions follow LC_NUMERIC; code that writes or
// reads PDF bytes goes through ReadNumberText and FloatToDecimalStr instead.
TEST(TZembraNumbersLocale, NoPdfCodeCallsLocaleDependentNumberFunctions) {
  const fs::path Source = fs::path(TREVALO_SOURCE_DIR);
  if (!fs::is_directory(Source / "pdf")) GTEST_SKIP() << "sources not found";
  // Reading: strtod and friends, stod and friends, atof, sscanf/scanf of a
  // float. Writing: any printf-family call with a floating-point conversion.
  static const std::regex kRead(R"(\b(strto(d|f|ld)|sto(d|f|ld)|atof|wcsto(d|f|ld))\s*\()");
  static const std::regex kScanFloat(R"(scanf\s*\([^;]*%[-+ #0-9.*lLhqjzt]*[fFeEgGaA])");
  static const std::regex kPrintFloat(R"(printf\s*\([^;]*%[-+ #0-9.*lLhqjzt]*[fFeEgGaA])");
  std::vector<std::string> Hits;
  for (const char* Dir : {"pdf", "platform"}) {
    for (const auto& Entry : fs::recursive_directory_iterator(Source / Dir)) {
      const std::string Ext = Entry.path().extension().string();
      if (Ext != ".cpp" && Ext != ".h" && Ext != ".inc") continue;
      std::ifstream In(Entry.path());
      std::stringstream SS;
      SS << In.rdbuf();
      std::string Text = SS.str();
      // Line comments do not count.
      Text = std::regex_replace(Text, std::regex("//[^\n]*"), "");
      for (const std::regex* R : {&kRead, &kScanFloat, &kPrintFloat}) {
        std::smatch M;
        if (std::regex_search(Text, M, *R))
          Hits.push_back(fs::relative(Entry.path(), Source).string() + ": " + M.str());
      }
    }
  }
  for (const std::string& H : Hits) ADD_FAILURE() << H;
}

}  // namespace
}  // namespace zembra
