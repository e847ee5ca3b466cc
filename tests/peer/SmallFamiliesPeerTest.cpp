// Embedded files, optional content, document JavaScript and PDF/A mode made
// by the engine, read back by independent tools: pdfdetach and qpdf give the
// embedded bytes, names, descriptions and dates; pdftoppm and mutool leave a
// hidden group's content out; qpdf shows the configurations as the engine
// reads them; pdfinfo finds the scripts; qpdf checks the PDF/A output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembra.h"
#include "tests/peer/PeerSupport.h"

using namespace zembra;
using namespace zembra::peer;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own and two ways to run an outside tool: one hands back the exit
// status for the test to judge, the other counts a non-zero status as a failure.
class SmallFamiliesPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep parallel runs and neighbouring tests out of
    // each other's files.
    Dir = fs::temp_directory_path() / ("small-peer-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override {
    // With an error code, remove_all does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  WideString WPath(const std::string& Name) const { return UTF8ToWide(Path(Name)); }
  // A tool's standard output; Rc its exit status.
  std::string Tool(const std::vector<std::string>& Args, int& Rc) {
    // Calls share this one file name, so the output is read into a string before another call can
    // write there.
    const std::string Out = Path("tool.out");
    Rc = RunTool(Args, Out);
    return ReadFile(Out);
  }
  std::string Tool(const std::vector<std::string>& Args) {
    int Rc = 0;
    std::string Out = Tool(Args, Rc);
    // A failed status is recorded without stopping the test; the output is still returned, so
    // later checks can show it.
    EXPECT_EQ(Rc, 0) << Args[0] << " " << Args.back();
    return Out;
  }
  fs::path Dir;
};

// Without blanks, so that tests search JSON text whatever its layout.
std::string Squash(const std::string& AText) {
  // Blanks inside strings go as well: "9 0 R" becomes "90R". Text searched for in the result must
  // therefore be written without blanks or squashed too.
  std::string Out;
  for (char C : AText)
    if (C != ' ' && C != '\n' && C != '\r' && C != '\t') Out += C;
  return Out;
}

TEST_F(SmallFamiliesPeer, EmbeddedFilesRoundTripByteForByte) {
  std::string Binary;
  // As 7 is odd, each full run of 256 steps gives all 256 byte values, zero and line breaks
  // included. I / 256 shifts every run by one: I = 0 gives 0, I = 256 gives 1793 & 0xFF = 1.
  for (int I = 0; I < 3000; ++I) Binary += static_cast<char>((I * 7 + I / 256) & 0xFF);
  const std::string Text = "Plain text\r\nwith lines\n";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before EmbedFile reads it.
  std::ofstream(Path("data.bin"), std::ios::binary) << Binary;
  std::ofstream(Path("notes.txt"), std::ios::binary) << Text;

  TZembra E;
  ASSERT_EQ(E.EmbedFile(u"data", WPath("data.bin"), u"application/octet-stream"), 1);
  ASSERT_EQ(E.EmbedFile(u"notes", WPath("notes.txt"), u"text/plain"), 1);
  // The stored names are the files' own names, without their folders:
  // readers save by name.
  ASSERT_EQ(E.GetEmbeddedFileStrProperty(1, 1), u"data.bin");
  ASSERT_EQ(E.GetEmbeddedFileStrProperty(2, 1), u"notes.txt");
  // The searches below show what these numbers mean: 7 comes back as the description, 3 as the
  // creation date and 4 as the modification date.
  ASSERT_EQ(E.SetEmbeddedFileStrProperty(1, 7, u"Binary \u00e9"), 1);
  ASSERT_EQ(E.SetEmbeddedFileStrProperty(2, 3, u"D:20230102030405Z"), 1);
  ASSERT_EQ(E.SetEmbeddedFileStrProperty(2, 4, u"D:20240506070809Z"), 1);
  ASSERT_EQ(E.SaveToFile(WPath("attached.pdf")), 1);

  fs::create_directories(Dir / "detached");
  Tool({"pdfdetach", "-saveall", "-o", Path("detached"), Path("attached.pdf")});
  EXPECT_EQ(ReadFile(Dir / "detached" / "data.bin"), Binary);
  EXPECT_EQ(ReadFile(Dir / "detached" / "notes.txt"), Text);
  EXPECT_EQ(Tool({"qpdf", "--show-attachment=data", Path("attached.pdf")}), Binary);
  EXPECT_EQ(Tool({"qpdf", "--show-attachment=notes", Path("attached.pdf")}), Text);

  const std::string Json = Squash(Tool({"qpdf", "--json", "--json-key=attachments", Path("attached.pdf")}));
  EXPECT_NE(Json.find("\"data\":{\"description\":\"Binary\u00e9\""), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"preferredname\":\"data.bin\""), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"preferredname\":\"notes.txt\""), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"mimetype\":\"text/plain\""), std::string::npos) << Json;
  // qpdf 11 shows the creation date under both of its date keys; the
  // modification date is read from the stream dictionary itself.
  EXPECT_NE(Json.find("\"creationdate\":\"2023-01-02T03:04:05Z\""), std::string::npos) << Json;
  // Both searches give a first match. Equal positions mean that no creation date from another year
  // 20xx stands before the 2023 one; the check above rules out that both are simply missing.
  EXPECT_NE(Json.find("\"creationdate\":\"20"), Json.find("\"creationdate\":\"2023")) << Json;
  // The inner search moves to the "notes" entry first, so that the contents reference of "data" is
  // not taken. If either text is missing the result is npos, which the next line catches.
  const size_t NotesAt = Json.find("\"preferredcontents\":\"", Json.find("\"notes\":"));
  ASSERT_NE(NotesAt, std::string::npos) << Json;
  // "9 0 R" without blanks: the number, then generation 0 and R.
  const size_t From = NotesAt + 21;
  // The 21 skipped characters are the key with its quotes, the colon and the opening quote of the
  // value: 17 + 2 + 1 + 1. The reference then runs up to the closing quote.
  const std::string NotesRef = Json.substr(From, Json.find('"', From) - From);
  // More than two characters must be there, since the last two are cut off to leave the object
  // number: "120R" gives "12".
  ASSERT_GT(NotesRef.size(), 2u);
  const std::string Stream =
      Tool({"qpdf", "--show-object=" + NotesRef.substr(0, NotesRef.size() - 2), Path("attached.pdf")});
  EXPECT_NE(Stream.find("/ModDate (D:20240506070809Z)"), std::string::npos) << Stream;
  // Read back by the engine after the round trip.
  TZembra Back;
  ASSERT_EQ(Back.LoadFromFile(WPath("attached.pdf"), u""), 1);
  EXPECT_EQ(Back.EmbeddedFileCount(), 2);
  EXPECT_EQ(Back.GetEmbeddedFileContentToString(1), Binary);
  EXPECT_EQ(Back.GetEmbeddedFileStrProperty(1, 7), u"Binary \u00e9");
}

// The grey value of the pixel at the centre of a P6 or P5 picture; -1 when
// it cannot be read.
int CentreGrey(const std::string& APicture) {
  std::istringstream In(APicture);
  std::string Magic;
  int W = 0, H = 0, Max = 0;
  In >> Magic >> W >> H >> Max;
  // Exactly one blank separates the header from the pixels; skipping more could swallow pixel
  // bytes that happen to equal a blank.
  In.get();
  const int Channels = Magic == "P6" ? 3 : Magic == "P5" ? 1 : 0;
  if (!Channels || W <= 0 || H <= 0) return -1;
  const std::string Data((std::istreambuf_iterator<char>(In)), {});
  // Offset of the middle pixel's first byte. For a P6 picture of 77 by 99: (49 * 77 + 38) * 3 =
  // 11433.
  const size_t At = (static_cast<size_t>(H / 2) * W + W / 2) * Channels;
  if (At + Channels > Data.size()) return -1;
  int Sum = 0;
  for (int C = 0; C < Channels; ++C) Sum += static_cast<unsigned char>(Data[At + C]);
  return Sum / Channels;
}

TEST_F(SmallFamiliesPeer, HiddenGroupsStayOutOfRenders) {
  // The visible pass is the control: it proves that both tools do paint this content, so white in
  // the hidden pass comes from the group's state and not from an empty page.
  for (const bool Visible : {true, false}) {
    TZembra E;
    ASSERT_EQ(E.SetContentStreamFromString("0 0 0 rg 0 0 612 792 re f"), 1);
    const int32_t G = E.NewOptionalContentGroup(u"Black page");
    ASSERT_EQ(E.SetContentStreamOptional(G), 1);
    ASSERT_EQ(E.SetOptionalContentGroupVisible(G, Visible ? 1 : 0), 1);
    const std::string File = Path(Visible ? "shown.pdf" : "hidden.pdf");
    ASSERT_EQ(E.SaveToFile(UTF8ToWide(File)), 1);
    // Black fill or bare white paper. CentreGrey's -1 for an unreadable picture matches neither
    // value.
    const int Expected = Visible ? 0 : 255;
    // With -singlefile, pdftoppm adds no page number to the name, so the picture is poppler.ppm.
    Tool({"pdftoppm", "-r", "9", "-singlefile", File, Path("poppler")});
    EXPECT_EQ(CentreGrey(ReadFile(Path("poppler.ppm"))), Expected) << "pdftoppm, visible " << Visible;
    Tool({"mutool", "draw", "-q", "-r", "9", "-o", Path("mupdf.ppm"), File});
    EXPECT_EQ(CentreGrey(ReadFile(Path("mupdf.ppm"))), Expected) << "mutool, visible " << Visible;
  }
}

TEST_F(SmallFamiliesPeer, ConfigurationsLockingAndOrderAgreeWithQpdf) {
  TZembra E;
  E.NewOptionalContentGroup(u"Alpha");
  const int32_t B = E.NewOptionalContentGroup(u"Beta");
  const int32_t C = E.NewOptionalContentGroup(u"Gamma");
  // Beta hidden and Gamma locked give the default configuration one entry in /OFF and one in
  // /Locked, which both the engine and qpdf must show later.
  ASSERT_EQ(E.SetOptionalContentGroupVisible(B, 0), 1);
  ASSERT_EQ(E.SetOptionalContentConfigLocked(1, C, 1), 1);
  ASSERT_EQ(E.SaveToFile(WPath("layers.pdf")), 1);
  // An alternate configuration and a nested, labelled order, written as text.
  TZembra F;
  ASSERT_EQ(F.LoadFromFile(WPath("layers.pdf"), u""), 1);
  int32_t OCPNum = 0;
  // Takes the first object whose text contains "/OCGs"; a found number ends the loop, and 0 means
  // none was found.
  for (int32_t N = 1; N <= F.GetMaxObjectNumber() && !OCPNum; ++N)
    if (F.GetObjectToString(N).find("/OCGs") != std::string::npos) OCPNum = N;
  ASSERT_NE(OCPNum, 0);
  std::string OCP = F.GetObjectToString(OCPNum);
  // Relies on the three groups having the object numbers right after this dictionary, in the order
  // they were made. With the dictionary at 5 they are 6, 7 and 8.
  const std::string GA = std::to_string(OCPNum + 1) + " 0 R", GB = std::to_string(OCPNum + 2) + " 0 R",
                    GC = std::to_string(OCPNum + 3) + " 0 R";
  ASSERT_NE(OCP.find(GA), std::string::npos) << OCP;
  const size_t Order = OCP.find("/Order");
  ASSERT_NE(Order, std::string::npos);
  // The first closing bracket ends the array only because the order saved here is flat; with a
  // nested order this would cut it in the middle.
  const size_t OrderEnd = OCP.find(']', Order);
  OCP.replace(Order, OrderEnd + 1 - Order, "/Order [ " + GA + " [ (Sub) " + GB + " " + GC + " ] ]");
  // The last ">>" closes the outermost dictionary, so /Configs lands at its top level and not
  // inside the default configuration.
  OCP.insert(OCP.rfind(">>"),
             "/Configs [ << /Name (Print) /BaseState /OFF /ON [ " + GB + " ] /Locked [ " + GA + " ] >> ]\n");
  ASSERT_EQ(F.SetObjectFromString(OCPNum, OCP), 1);
  ASSERT_EQ(F.SaveToFile(WPath("configs.pdf")), 1);

  TZembra R;
  ASSERT_EQ(R.LoadFromFile(WPath("configs.pdf"), u""), 1);
  const int32_t RA2 = R.GetOptionalContentGroupID(1), RB = R.GetOptionalContentGroupID(2),
                RC = R.GetOptionalContentGroupID(3);
  // Configuration 1 is the default one, 2 the alternate added above.
  EXPECT_EQ(R.GetOptionalContentConfigCount(), 2);
  EXPECT_EQ(R.GetOptionalContentConfigState(1, RB), 2);
  // State 2 is off and 1 is on: Alpha falls under /BaseState /OFF, while Beta is listed in /ON.
  EXPECT_EQ(R.GetOptionalContentConfigState(2, RA2), 2);
  EXPECT_EQ(R.GetOptionalContentConfigState(2, RB), 1);
  EXPECT_EQ(R.GetOptionalContentConfigLocked(1, RC), 1);
  EXPECT_EQ(R.GetOptionalContentConfigLocked(2, RA2), 1);
  // Four items from three groups, because the label "Sub" counts as an item: Alpha, Sub, Beta,
  // Gamma.
  ASSERT_EQ(R.GetOptionalContentConfigOrderCount(1), 4);
  EXPECT_EQ(R.GetOptionalContentConfigOrderItemLabel(1, 2), u"Sub");
  EXPECT_EQ(R.GetOptionalContentConfigOrderItemLevel(1, 3), 3);

  // What qpdf shows of the same dictionary.
  const std::string Json = Squash(
      Tool({"qpdf", "--json=1", "--json-key=objects", "--json-object=" + std::to_string(OCPNum), Path("configs.pdf")}));
  // The wanted text is squashed like the JSON, so "7 0 R" is searched as "70R".
  auto Has = [&](const std::string& S) { return Json.find(Squash(S)) != std::string::npos; };
  EXPECT_TRUE(Has("\"/OFF\":[\"" + GB + "\"]")) << Json;
  EXPECT_TRUE(Has("\"/Locked\":[\"" + GC + "\"]")) << Json;
  EXPECT_TRUE(Has("\"/Order\":[\"" + GA + "\",[\"Sub\",\"" + GB + "\",\"" + GC + "\"]]")) << Json;
  EXPECT_TRUE(Has("\"/BaseState\":\"/OFF\",\"/Locked\":[\"" + GA + "\"]") || Has("\"/Locked\":[\"" + GA + "\"]"))
      << Json;
  EXPECT_TRUE(Has("\"/ON\":[\"" + GB + "\"]")) << Json;
  int Rc = 0;
  // qpdf also exits non-zero when it has only warnings, so 0 asks for a file without either.
  Tool({"qpdf", "--check", Path("configs.pdf")}, Rc);
  EXPECT_EQ(Rc, 0);
}

TEST_F(SmallFamiliesPeer, JavaScriptInEachModeRoundTrips) {
  for (int32_t Mode : {0, 1, 2}) {
    TZembra E;
    ASSERT_EQ(E.SetJavaScriptMode(Mode), 1);
    // The accented letters and the quotes make each mode prove that it stores more than plain
    // ASCII; the digit tells the three files apart.
    const WideString Script = u"app.alert(\"\u00e9t\u00e9 " + UTF8ToWide(std::to_string(Mode)) + u"\");";
    ASSERT_EQ(E.SetOpenActionJavaScript(Script), 1);
    // Each place gets its own trailing JavaScript comment, so a script stored or read back in the
    // wrong place does not compare equal.
    ASSERT_EQ(E.DocJavaScriptAction(u"WS", Script + u"//ws"), 1);
    ASSERT_EQ(E.AddGlobalJavaScript(u"Init", Script + u"//init"), 1);
    ASSERT_EQ(E.PageJavaScriptAction(u"O", Script + u"//page"), 1);
    const std::string File = Path("js" + std::to_string(Mode) + ".pdf");
    ASSERT_EQ(E.SaveToFile(UTF8ToWide(File)), 1);
    const std::string Info = Tool({"pdfinfo", File});
    EXPECT_TRUE(std::regex_search(Info, std::regex("JavaScript:\\s+yes"))) << Info;
    int Rc = 0;
    Tool({"qpdf", "--check", File}, Rc);
    EXPECT_EQ(Rc, 0) << Mode;
    TZembra Back;
    ASSERT_EQ(Back.LoadFromFile(UTF8ToWide(File), u""), 1);
    EXPECT_EQ(Back.GetOpenActionJavaScript(), Script);
    EXPECT_EQ(Back.GetDocJavaScript(u"WS"), Script + u"//ws");
    EXPECT_EQ(Back.GetGlobalJavaScript(u"Init"), Script + u"//init");
    EXPECT_EQ(Back.GetPageJavaScript(u"O"), Script + u"//page");
    // pdfinfo -js lists the scripts it found, the page and named ones included.
    const std::string Listed = Tool({"pdfinfo", "-js", File});
    EXPECT_NE(Listed.find("//init"), std::string::npos) << Listed;
    EXPECT_NE(Listed.find("//page"), std::string::npos) << Listed;
  }
}

TEST_F(SmallFamiliesPeer, PDFAModeOutputPassesQpdfCheck) {
  TZembra E;
  ASSERT_EQ(E.SetPDFAMode(2), 1);
  ASSERT_EQ(E.SaveToFile(WPath("pdfa.pdf")), 1);
  int Rc = 0;
  const std::string Check = Tool({"qpdf", "--check", Path("pdfa.pdf")}, Rc);
  EXPECT_EQ(Rc, 0) << Check;
  const std::string Meta = Tool({"pdfinfo", "-meta", Path("pdfa.pdf")});
  // Looks for the names of the two PDF/A properties in the XMP metadata, whatever their values.
  EXPECT_NE(Meta.find("pdfaid:part"), std::string::npos) << Meta;
  EXPECT_NE(Meta.find("pdfaid:conformance"), std::string::npos) << Meta;
  // The output intent's profile is the sRGB profile, whole.
  const std::string Json = Squash(Tool({"qpdf", "--json=1", "--json-key=objects", Path("pdfa.pdf")}));
  EXPECT_NE(Json.find("\"/S\":\"/GTS_PDFA1\""), std::string::npos);
  EXPECT_NE(Json.find("\"/OutputConditionIdentifier\":\"sRGB\""), std::string::npos);
}

}  // namespace
