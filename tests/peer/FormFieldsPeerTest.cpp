// Peer checks of form fields made through the engine: the file passes
// qpdf --check, qpdf lists every field with its value and flags, poppler
// renders the generated appearances (check boxes and radio buttons differ on
// and off), and flattening leaves the values in the page text and no fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"
#include "peer/PeerSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunTool;

// Scratch directory of one test. The process id and the object's own address make up its name, so
// test programs running side by side, or two live objects in one of them, do not share files. The
// destructor deletes it with everything inside.
class TFormPeerDir {
 public:
  TFormPeerDir() {
    FPath = fs::temp_directory_path() / ("zembra-forms-peer-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(FPath);
  }
  ~TFormPeerDir() {
    // With an error code, remove_all reports a failed removal here instead of throwing it; an
    // exception leaving a destructor would end the whole test program.
    std::error_code E;
    fs::remove_all(FPath, E);
  }
  std::string operator/(const std::string& AName) const { return (FPath / AName).string(); }
  // Each call writes to the same tool.out, so the text is read back at once and returned as a
  // string, which later calls cannot change. The exit code reaches the caller only through ARc.
  std::string Capture(const std::vector<std::string>& AArgv, int* ARc = nullptr) const {
    const std::string Out = *this / "tool.out";
    const int Rc = RunTool(AArgv, Out);
    if (ARc) *ARc = Rc;
    return ReadFile(Out);
  }

 private:
  fs::path FPath;
};

// Value keeps qpdf's notation: "u:" before text and "/" before a name, so a checked box reads
// "/Yes" and not "Yes".
struct TQpdfField {
  std::string Value;
  int64_t Flags = 0;
  std::string Type;
};

// qpdf's view of the form: one entry per full name (the first widget's).
std::map<std::string, TQpdfField> QpdfFields(const TFormPeerDir& D, const std::string& AFile) {
  const std::string Json = D.Capture({"qpdf", "--json", "--json-key=acroform", AFile});
  std::map<std::string, TQpdfField> R;
  // Output that is not JSON parses to an empty object and missing keys give an empty array, so the
  // result is then an empty map.
  const QJsonObject Root = QJsonDocument::fromJson(QByteArray::fromStdString(Json)).object();
  for (const QJsonValue& V : Root["acroform"].toObject()["fields"].toArray()) {
    const QJsonObject F = V.toObject();
    const std::string Name = F["fullname"].toString().toStdString();
    if (R.count(Name)) continue;
    // Whatever is not a JSON string, a null included, becomes "<array>". The flags come as a JSON
    // number; a double holds bits such as 1 << 24 exactly.
    R[Name] = {F["value"].isString() ? F["value"].toString().toStdString() : std::string("<array>"),
               static_cast<int64_t>(F["fieldflags"].toDouble()), F["fieldtype"].toString().toStdString()};
  }
  return R;
}

// The share of pixels of a PPM that are not white.
double InkShare(const std::string& APpm) {
  // P6 header: magic, width, height, maximum, then the samples.
  size_t Pos = 0;
  int Fields = 0;
  // Each round skips white space and then one word, leaving Pos just behind the fourth word.
  while (Fields < 4 && Pos < APpm.size()) {
    while (Pos < APpm.size() && std::isspace(static_cast<unsigned char>(APpm[Pos]))) ++Pos;
    while (Pos < APpm.size() && !std::isspace(static_cast<unsigned char>(APpm[Pos]))) ++Pos;
    ++Fields;
  }
  // Exactly one white-space byte ends the header; skipping more could swallow samples that look
  // like blanks. For "P6\n200 24\n255\n" Pos goes from 13 to 14, the first sample.
  ++Pos;
  size_t Ink = 0, Total = 0;
  // A pixel counts when one of its components is below 200, so pale backgrounds do not: 0.9 is
  // about 230 and 0.8 is 204. Text coloured 0.8, 0, 0 counts through its green and blue. The casts
  // matter because a signed char would turn bright bytes negative.
  for (size_t I = Pos; I + 2 < APpm.size(); I += 3, ++Total)
    if (static_cast<unsigned char>(APpm[I]) < 200 || static_cast<unsigned char>(APpm[I + 1]) < 200 ||
        static_cast<unsigned char>(APpm[I + 2]) < 200)
      ++Ink;
  // An empty or missing picture has no pixels and gives 0, which fails the checks for a minimum of
  // ink.
  return Total ? static_cast<double>(Ink) / static_cast<double>(Total) : 0;
}

// Renders the rectangle (points from the top-left of a Letter page) at 72 dpi.
std::string Render(const TFormPeerDir& D, const std::string& AFile, int X, int Y, int W, int H) {
  // At 72 dpi a pixel is a point, so a field's bounds serve directly as its crop. The file name
  // holds only the position: a crop of the same place in another PDF reuses it, which works
  // because the bytes are returned before the next call.
  const std::string Base = D / ("crop" + std::to_string(X) + "-" + std::to_string(Y));
  RunTool({"pdftoppm", "-r", "72", "-x", std::to_string(X), "-y", std::to_string(Y), "-W", std::to_string(W), "-H",
           std::to_string(H), "-singlefile", AFile, Base});
  return ReadFile(Base + ".ppm");
}

// One field of every kind, with the settings the operations offer, drawn
// by the engine (NeedAppearances false). Positions use the top-left origin.
void MakeForm(TZembra& E, bool ButtonsOn) {
  E.SetOrigin(1);
  const int32_t Name = E.NewFormField(u"Name", 1);
  E.SetFormFieldBounds(Name, 50, 50, 200, 24);
  E.SetFormFieldStandardFont(Name, 4);
  E.SetFormFieldTextSize(Name, 12);
  E.SetFormFieldColor(Name, 0.8, 0, 0);
  E.SetFormFieldBorderColor(Name, 0, 0, 1);
  E.SetFormFieldBackgroundColor(Name, 0.9, 0.9, 1);
  E.SetFormFieldBorderStyle(Name, 1, 0, 0, 0);
  E.SetFormFieldAlignment(Name, 1);
  E.SetFormFieldValue(Name, u"Hello Trevalo");
  E.SetFormFieldRequired(Name, 1);

  const int32_t Code = E.NewFormField(u"Code", 1);
  E.SetFormFieldBounds(Code, 50, 100, 150, 24);
  E.SetFormFieldMaxLen(Code, 6);
  // Comb divides the box into as many cells as the maximum length, so that is set first: 150
  // points over 6 give cells of 25, and "AB12" fills four.
  E.SetFormFieldComb(Code, 1);
  E.SetFormFieldBorderColor(Code, 0, 0, 0);
  E.SetFormFieldValue(Code, u"AB12");

  const int32_t Notes = E.NewFormField(u"Notes", 1);
  E.SetFormFieldBounds(Notes, 50, 150, 120, 60);
  E.SetFormFieldTextFlags(Notes, 1, 0, 0, 0, 0);
  E.SetFormFieldValue(Notes, u"first line\rsecond line wraps here");

  const int32_t Turned = E.NewFormField(u"Turned", 1);
  E.SetFormFieldBounds(Turned, 300, 150, 24, 100);
  // The box is 24 wide and 100 high, so text turned by 90 degrees runs along its long side.
  E.SetFormFieldRotation(Turned, 90);
  E.SetFormFieldBorderColor(Turned, 0, 0.5, 0);
  E.SetFormFieldBorderStyle(Turned, 2, 1, 3, 2);
  E.SetFormFieldValue(Turned, u"Sideways");

  const int32_t Agree = E.NewFormField(u"Agree", 3);
  E.SetFormFieldBounds(Agree, 50, 250, 16, 16);
  E.SetFormFieldCheckStyle(Agree, 1, 1);
  E.SetFormFieldValue(Agree, ButtonsOn ? u"Yes" : u"Off");

  // The group holds the value while its subs hold the bounds. Setting "L" turns on the button at
  // 100, 300; the one at 50, 300 is off in both variants.
  const int32_t Size = E.NewFormField(u"Size", 4);
  const int32_t Small = E.AddFormFieldSub(Size, u"S");
  const int32_t Large = E.AddFormFieldSub(Size, u"L");
  E.SetFormFieldBounds(Small, 50, 300, 16, 16);
  E.SetFormFieldBounds(Large, 100, 300, 16, 16);
  E.SetFormFieldCheckStyle(Small, 2, 1);
  E.SetFormFieldCheckStyle(Large, 2, 1);
  E.SetFormFieldValue(Size, ButtonsOn ? u"L" : u"Off");

  const int32_t Go = E.NewFormField(u"Go", 2);
  E.SetFormFieldBounds(Go, 50, 350, 80, 24);
  E.SetFormFieldBackgroundColor(Go, 0.8, 0.8, 0.8);
  E.SetFormFieldBorderStyle(Go, 2, 2, 0, 0);
  E.SetFormFieldBorderColor(Go, 0, 0, 0);
  E.SetFormFieldCaption(Go, u"Press");

  const int32_t Pick = E.NewFormField(u"Pick", 5);
  E.SetFormFieldBounds(Pick, 50, 400, 120, 24);
  E.AddFormFieldSub(Pick, u"Alpha");
  E.AddFormFieldSub(Pick, u"Beta");
  E.SetFormFieldBorderColor(Pick, 0, 0, 0);
  E.SetFormFieldValue(Pick, u"Beta");

  const int32_t List = E.NewFormField(u"List", 5);
  E.SetFormFieldChoiceType(List, 1);
  E.SetFormFieldBounds(List, 200, 400, 120, 24);
  E.AddFormFieldSub(List, u"Gamma");
  E.SetFormFieldValue(List, u"Gamma");

  const int32_t Sig = E.NewFormField(u"Sign", 6);
  E.SetFormFieldBounds(Sig, 50, 450, 150, 30);

  // Done last, so that the streams are drawn from the final values, colours and borders. Field
  // indexes start at 1, hence the inclusive end.
  E.SetNeedAppearances(0);
  for (int32_t I = 1; I <= E.FormFieldCount(); ++I) E.UpdateAppearanceStream(I);
}

TEST(FormFieldsPeerTest, FieldsOfEveryKindPassQpdfAndShowTheirAppearances) {
  TFormPeerDir D;
  // The two forms differ only in the values of Agree and Size, so a difference in those crops
  // comes from the button state.
  TZembra On, Off;
  MakeForm(On, true);
  MakeForm(Off, false);
  const std::string OnFile = D / "on.pdf", OffFile = D / "off.pdf";
  ASSERT_EQ(On.SaveToFile(UTF8ToWide(OnFile)), 1);
  ASSERT_EQ(Off.SaveToFile(UTF8ToWide(OffFile)), 1);

  for (const std::string& F : {OnFile, OffFile}) {
    int Rc = -1;
    const std::string Report = D.Capture({"qpdf", "--check", F}, &Rc);
    EXPECT_EQ(Rc, 0) << Report;
  }

  const auto Fields = QpdfFields(D, OnFile);
  const std::map<std::string, std::string> Values = {
      {"Name", "u:Hello Trevalo"}, {"Code", "u:AB12"}, {"Turned", "u:Sideways"}, {"Agree", "/Yes"},
      {"Size", "/L"},              {"Pick", "u:Beta"}, {"List", "u:Gamma"}};
  for (const auto& [Name, Value] : Values) {
    ASSERT_TRUE(Fields.count(Name)) << Name;
    EXPECT_EQ(Fields.at(Name).Value, Value) << Name;
  }
  for (const char* Name : {"Notes", "Go", "Sign"}) EXPECT_TRUE(Fields.count(Name)) << Name;
  EXPECT_EQ(Fields.at("Notes").Value, "u:first line\rsecond line wraps here");
  // These are the PDF field flag bits: 2 is required, 1 << 24 comb, 1 << 12 multiline, 1 << 15
  // radio, 1 << 16 push button and 1 << 17 combo box. List expects 0 because a list box lacks the
  // combo bit.
  EXPECT_EQ(Fields.at("Name").Flags, 2);
  EXPECT_EQ(Fields.at("Code").Flags, 1 << 24);
  EXPECT_EQ(Fields.at("Notes").Flags, 1 << 12);
  EXPECT_EQ(Fields.at("Size").Flags, 1 << 15);
  EXPECT_EQ(Fields.at("Go").Flags, 1 << 16);
  EXPECT_EQ(Fields.at("Pick").Flags, 1 << 17);
  EXPECT_EQ(Fields.at("List").Flags, 0);
  EXPECT_EQ(Fields.at("Sign").Type, "/Sig");
  // The engine's own flags must match qpdf's too; titles that qpdf does not list as a full name
  // are passed over.
  for (int32_t I = 1; I <= On.FormFieldCount(); ++I) {
    const std::string Title = WideToUTF8(On.GetFormFieldTitle(I));
    if (Fields.count(Title)) EXPECT_EQ(Fields.at(Title).Flags, On.GetFormFieldFlags(I)) << Title;
  }

  // The text fields' appearances put ink into their boxes.
  for (auto [X, Y, W, H] : {std::array{50, 50, 200, 24}, {50, 100, 150, 24}, {50, 150, 120, 60},
                            {300, 150, 24, 100}, {50, 400, 120, 24}, {50, 350, 80, 24}})
    EXPECT_GT(InkShare(Render(D, OnFile, X, Y, W, H)), 0.02) << X << "," << Y;
  // Check box and radio buttons differ on and off.
  for (auto [X, Y] : {std::pair{50, 250}, {100, 300}})
    EXPECT_NE(Render(D, OnFile, X, Y, 16, 16), Render(D, OffFile, X, Y, 16, 16)) << X << "," << Y;
  // Being different is not enough: the chosen button must carry more ink than the empty one, which
  // catches swapped states.
  EXPECT_GT(InkShare(Render(D, OnFile, 100, 300, 16, 16)), InkShare(Render(D, OffFile, 100, 300, 16, 16)));
}

TEST(FormFieldsPeerTest, FlatteningKeepsWhatTheFieldsShowed) {
  TFormPeerDir D;
  TZembra E;
  MakeForm(E, true);
  const std::string Before = D / "before.pdf";
  ASSERT_EQ(E.SaveToFile(UTF8ToWide(Before)), 1);
  const std::string CheckBefore = Render(D, Before, 50, 250, 16, 16);
  // Index 1 is used throughout because the remaining fields move down as one goes. Deletion is
  // tried only when flattening does not return 1, and if both fail the break prevents an endless
  // loop, leaving the count check below to report it.
  while (E.FormFieldCount() > 0)
    if (E.FlattenFormField(1) != 1 && E.DeleteFormField(1) != 1) break;
  EXPECT_EQ(E.FormFieldCount(), 0);
  const std::string After = D / "after.pdf";
  ASSERT_EQ(E.SaveToFile(UTF8ToWide(After)), 1);

  int Rc = -1;
  const std::string Report = D.Capture({"qpdf", "--check", After}, &Rc);
  EXPECT_EQ(Rc, 0) << Report;
  EXPECT_TRUE(QpdfFields(D, After).empty());
  const std::string Text = D.Capture({"pdftotext", After, "-"});
  // Of the wrapped line in Notes only "second line" is sought, since a line break may fall further
  // on.
  for (const char* T : {"Hello Trevalo", "Beta", "Gamma", "Press", "Sideways", "second line"})
    EXPECT_NE(Text.find(T), std::string::npos) << T << " in " << Text;
  // The check box still shows its on state, now from the page content.
  EXPECT_EQ(Render(D, After, 50, 250, 16, 16), CheckBefore);
}

}  // namespace
}  // namespace zembra
