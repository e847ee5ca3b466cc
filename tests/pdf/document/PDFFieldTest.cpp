// Field properties, text settings and appearance streams over object
// structures built in memory: value writing by field kind, flags, widget
// rectangles, the default appearance string, borders, generated
// appearances and check box states, and hostile field trees.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFForm.h"

namespace zembra {
namespace {

// Numbered objects in one structure; references resolve through the map, and
// new indirect objects get the next number from 100.
class TFieldFixture {
 public:
  TFieldFixture() {
    // An unknown number resolves to null, as a dangling reference does in a real document. Both
    // hooks capture this fixture's address, so it must not be copied or moved.
    S.OnIndObjLookup = [this](TPDFObject*, int32_t Num, int32_t, TPDFObject*& Obj) {
      auto It = Objects.find(Num);
      Obj = It == Objects.end() ? nullptr : It->second;
    };
    S.OnNewIndObj = [this](void*, int32_t& Num, int32_t& Gen, TPDFObject* Obj) {
      // Numbers set by hand stay below 100 and can't clash with these. The first object the code
      // under test creates is therefore 100, which the signature test relies on.
      Num = NextNum++;
      Gen = 0;
      Objects[Num] = Obj;
    };
  }
  void Set(int32_t ANum, const std::string& AText) { Objects[ANum] = S.Decode(AText); }
  void SetStream(int32_t ANum, const std::string& AData) { Objects[ANum] = S.NewStream(AData, false); }
  TPDFDictionary* Dict(int32_t ANum) { return AsDictionary(Objects[ANum]); }
  // The form over object 1.
  TPDFForm& Load() {
    // The form reads its field list here, so the objects must be set first. The dictionaries stay
    // shared with the map, and a later change to an entry is seen by fields already loaded.
    Form.Load(Dict(1));
    return Form;
  }
  TPDFField* Field(int32_t I) { return Form.GetField(I); }
  // A missing key gives a text that no PDF value serialises to, so the tests can tell it from an
  // empty string or dictionary.
  std::string Entry(int32_t ANum, const char* AKey) {
    TPDFObject* O = Dict(ANum)->EntryFor(AKey);
    return O ? Norm(O) : std::string("<none>");
  }
  // Serialised text with single blanks and none inside brackets.
  static std::string Norm(const TPDFObject* O) {
    // Makes expected texts independent of how the writer lays out blanks and lines. For example,
    // "<< /A [ 1 2 ] >>" becomes "<</A [1 2]>>". Blanks inside strings are squeezed as well, so
    // this is for comparing, not for reading the text back.
    std::string R;
    for (char C : O->Output()) {
      if (C == '\n' || C == '\r') C = ' ';
      if (C == ' ' && (R.empty() || R.back() == ' ')) continue;
      R += C;
    }
    while (!R.empty() && R.back() == ' ') R.pop_back();
    for (const char* P : {"[ ", "<< "})
      for (size_t I; (I = R.find(P)) != std::string::npos;) R.erase(I + std::string(P).size() - 1, 1);
    for (const char* P : {" ]", " >>"})
      for (size_t I; (I = R.find(P)) != std::string::npos;) R.erase(I, 1);
    return R;
  }
  TPDFStream* Resolve(TPDFObject* O) { return AsStream(Follow(O)); }
  // Decoded data of the normal appearance of field dictionary ANum.
  std::string NormalAppearance(int32_t ANum) {
    auto* AP = Dict(ANum)->DictFor("AP");
    auto* N = AP ? Resolve(AP->EntryFor("N")) : nullptr;
    return N ? N->GetDecodedStream() : std::string("<none>");
  }
  TPDFStructure S;
  // Plain pointers: the map finds objects by number but doesn't free them.
  std::map<int32_t, TPDFObject*> Objects;
  int32_t NextNum = 100;
  TPDFForm Form;
};

// One of the standard 14 fonts, so it can go without /Widths. The line breaks expected in the
// layout test follow from its well-known metrics.
constexpr const char* kHelv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

TEST(PDFFieldTest, RadioValueSwitchesEveryKidAndKeepsThem) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] /NeedAppearances true >>");
  // 32768 is the radio flag. The first kid names its state under /N and the second under /D alone,
  // so both places must be searched to find A and B.
  X.Set(2, "<< /FT /Btn /Ff 32768 /T (r) /Kids [3 0 R 4 0 R] /V /A >>");
  X.Set(3, "<< /Parent 2 0 R /AS /A /AP << /N << /A 5 0 R /Off 5 0 R >> >> >>");
  X.Set(4, "<< /Parent 2 0 R /AS /Off /AP << /D << /B 5 0 R /Off 5 0 R >> >> >>");
  X.SetStream(5, "");
  X.Load();
  ASSERT_EQ(X.Form.Count(), 1);
  TPDFField* R = X.Field(0);
  EXPECT_EQ(R->FieldType(), ftRadioButton);
  // Sub-items: Off, then the state names in kid order.
  ASSERT_EQ(R->SubCount(), 3);
  EXPECT_EQ(R->GetSubName(1), "A");
  // Sub-item 2 is B and belongs to the second kid, index 1: sub-items start with Off while kids
  // count from 0, so the two indexes are not interchangeable.
  EXPECT_EQ(R->GetSubKidIndex(2), 1);
  // The value goes to the group, and each kid then shows B if it has that state and Off if not. A
  // kid left at its old state would show two buttons pressed at once.
  R->SetValue(u"B");
  EXPECT_EQ(X.Entry(2, "V"), "/B");
  EXPECT_EQ(X.Entry(3, "AS"), "/Off");
  EXPECT_EQ(X.Entry(4, "AS"), "/B");
  EXPECT_EQ(X.Entry(2, "Kids"), "[3 0 R 4 0 R]");
  EXPECT_EQ(R->GetValue(), u"B");
}

TEST(PDFFieldTest, ValueWritingByKind) {
  struct TCase {
    const char* Name;
    const char* Field;
    const char16_t* Value;
    const char* V;  // own /V afterwards
    const char* I;  // own /I afterwards
  };
  // /V and /I must agree. A value that is no option clears both in a plain list, while the
  // editable combo (131072 + 262144) keeps the text and drops the index, as there is none to give.
  // In the multi-select list (2097152) setting b adds to the a already chosen, so /V turns into an
  // array with matching indexes. The value B finds the pair (b) (Bee) at index 1 and is stored as
  // it was given.
  const TCase Cases[] = {
      {"text", "<< /FT /Tx /T (t) >>", u"abc", "(abc)", "<none>"},
      {"push button has no value", "<< /FT /Btn /Ff 65536 /T (p) >>", u"x", "<none>", "<none>"},
      {"signature has no value", "<< /FT /Sig /T (s) >>", u"x", "<none>", "<none>"},
      {"check box", "<< /FT /Btn /T (c) >>", u"Yes", "/Yes", "<none>"},
      {"list option", "<< /FT /Ch /T (l) /Opt [(a) [(b) (Bee)] (c)] >>", u"B", "(B)", "[1]"},
      {"list non-option", "<< /FT /Ch /T (l) /Opt [(a)] /V (a) /I [0] >>", u"zz", "<none>", "<none>"},
      {"editable combo non-option", "<< /FT /Ch /T (l) /Ff 393216 /Opt [(a)] /I [0] >>", u"zz", "(zz)", "<none>"},
      {"multi-select appends", "<< /FT /Ch /T (l) /Ff 2097152 /Opt [(a) (b)] /V (a) /I [0] >>", u"b",
       "[(a) (b)]", "[0 1]"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new fixture for each case, so that no value or object number carries over from the one
    // before.
    TFieldFixture X;
    X.Set(1, "<< /Fields [2 0 R] /NeedAppearances true >>");
    X.Set(2, C.Field);
    X.Load();
    X.Field(0)->SetValue(C.Value);
    EXPECT_EQ(X.Entry(2, "V"), C.V);
    EXPECT_EQ(X.Entry(2, "I"), C.I);
  }
}

TEST(PDFFieldTest, WidgetValueGoesToItsFieldSoEveryWidgetShowsIt) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] /NeedAppearances true >>");
  X.Set(2, "<< /FT /Tx /T (name) /Kids [3 0 R 4 0 R] /V (old) >>");
  X.Set(3, "<< /Parent 2 0 R /Rect [0 0 50 20] >>");
  X.Set(4, "<< /Parent 2 0 R /Rect [0 30 50 50] >>");
  X.Load();
  // The field and its two widgets are separate items, with the parent at 0 and its kids at 1 and
  // 2.
  ASSERT_EQ(X.Form.Count(), 3);
  X.Field(1)->SetValue(u"new");
  // A /V of the widget's own would hide the inherited one, and the two widgets could then show
  // different values.
  EXPECT_EQ(X.Entry(3, "V"), "<none>");
  EXPECT_EQ(X.Field(2)->GetValue(), u"new");
  EXPECT_EQ(X.Field(0)->GetValue(), u"new");
}

TEST(PDFFieldTest, HostileTreesAreReadWithinBounds) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R 5 0 R] >>");
  // /Parent cycle, wrongly typed inherited values, huge /MaxLen.
  X.Set(2, "<< /T (a) /FT /Tx /Parent 3 0 R /Kids [3 0 R] >>");
  // A wrongly typed entry falls back to its default: the string in /Ff gives 0, the name in /Q
  // gives 0 and the number in /DA gives no font. /MaxLen is a number but too large for 32 bits,
  // and is held to 1000000.
  X.Set(3, "<< /T (b) /Parent 2 0 R /Ff (12) /MaxLen 99999999999 /Q /Right /DA 7 >>");
  // /FT is a string here, not a name, so the type stays unknown; /V holds no text, and /Kids is
  // neither an array nor a reference to one.
  X.Set(5, "<< /T (c) /FT (Tx) /V [1 2] /Kids 9 >>");
  X.Load();
  ASSERT_EQ(X.Form.Count(), 3);
  TPDFField* B = X.Field(1);
  EXPECT_EQ(B->FieldType(), ftText);  // /FT through the parent
  EXPECT_EQ(B->Flags(), 0);
  EXPECT_EQ(B->MaxLen(), 1000000);
  EXPECT_EQ(B->Alignment(), 0);
  EXPECT_EQ(B->FontSize(), 0);
  EXPECT_EQ(B->GetDAFontResourceName(), "");
  TPDFField* C = X.Field(2);
  EXPECT_EQ(C->FieldType(), ftFieldUnknown);
  EXPECT_EQ(C->GetValue(), u"");
  EXPECT_EQ(C->KidCount(), 0);
  // A key that nobody has makes the search go up from 2 to 3 and back to 2. It has to end with
  // null, not follow the cycle for good.
  EXPECT_EQ(X.Field(0)->GetInheritableValue(X.Dict(2), "Nothing"), nullptr);
}

TEST(PDFFieldTest, MaxLenCutsTheValue) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] /NeedAppearances true >>");
  X.Set(2, "<< /FT /Tx /T (t) /V (abcdef) >>");
  X.Load();
  // The limit applies at once to the value already there: abcdef is cut to its first three
  // characters, not just later input.
  X.Field(0)->SetMaxLen(3);
  EXPECT_EQ(X.Entry(2, "MaxLen"), "3");
  EXPECT_EQ(X.Field(0)->GetValue(), u"abc");
}

TEST(PDFFieldTest, VisibilityFlags) {
  struct TCase {
    const char* F;
    bool Visible, Printable;
    bool SetVisible, SetPrintable;
    const char* After;
  };
  // In /F, 2 is hidden, 4 is print and 32 is no-view. The 6 (2 + 4) is hidden on paper too, since
  // hidden overrides print, while 36 (32 + 4) prints but isn't seen on screen. Turning both off
  // writes 34, that is 2 + 32. Turning on the screen alone writes 0 and keeps the entry.
  const TCase Cases[] = {
      {"6", false, false, true, true, "4"},
      {"0", true, false, true, true, "4"},
      {"<none>", true, false, false, false, "34"},
      {"36", false, true, true, false, "0"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.F);
    TFieldFixture X;
    X.Set(1, "<< /Fields [2 0 R] >>");
    X.Set(2, std::string("<< /FT /Tx /T (t) ") + (std::string(C.F) == "<none>" ? "" : std::string("/F ") + C.F) +
                 " >>");
    X.Load();
    EXPECT_EQ(X.Field(0)->Visible(), C.Visible);
    EXPECT_EQ(X.Field(0)->Printable(), C.Printable);
    X.Field(0)->SetVisibilityFlags(C.SetVisible, C.SetPrintable);
    EXPECT_EQ(X.Entry(2, "F"), C.After);
  }
}

TEST(PDFFieldTest, BoundsAndPage) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] >>");
  // The corners are given right to left and top to bottom. The edges must be sorted first: left 20
  // and right 100 give the width 80, bottom 650 and top 700 the height 50.
  X.Set(2, "<< /FT /Tx /T (t) /Rect [100 700 20 650] /P 12 0 R >>");
  X.Set(10, "<< /Type /Pages /Kids [11 0 R 13 0 R] /Count 3 >>");
  // Page 12 comes after this node's two pages, so it is page 3. Objects 14 and 15 are not in the
  // map, and the numbering has to work without them.
  X.Set(11, "<< /Type /Pages /Parent 10 0 R /Kids [14 0 R 15 0 R] /Count 2 >>");
  X.Set(13, "<< /Type /Pages /Parent 10 0 R /Kids [12 0 R] /Count 1 >>");
  X.Set(12, "<< /Type /Page /Parent 13 0 R >>");
  X.Load();
  TPDFField* F = X.Field(0);
  EXPECT_EQ(F->Left(), 20);
  EXPECT_EQ(F->Top(), 700);
  EXPECT_EQ(F->Width(), 80);
  EXPECT_EQ(F->Height(), 50);
  EXPECT_EQ(F->Page(), 3);
  // The arguments are left, top, width and height, with y growing upwards: the bottom is 200 - 20
  // = 180 and the right edge 10 + 100 = 110.
  F->SetBounds(10, 200, 100, 20);
  EXPECT_EQ(X.Entry(2, "Rect"), "[10 180 110 200]");
}

TEST(PDFFieldTest, DefaultAppearanceEdits) {
  struct TCase {
    const char* Name;
    const char* DA;  // the field's own /DA; the form's is /F1 0 Tf 0 g
    std::function<void(TPDFField&)> Edit;
    const char* After;
  };
  // An edit changes its own part of the string and leaves the rest as it was. Size and font are
  // replaced in place. A colour is cut out with its operands and the new one is added at the end,
  // which explains the doubled or leading blanks expected here. Three components write rg and four
  // write k. Font 20 is out of range and changes nothing.
  const TCase Cases[] = {
      {"size", "/Helv 12 Tf 0 g", [](TPDFField& F) { F.SetFontSize(10.5); }, "/Helv 10.5 Tf 0 g"},
      {"size inherited", nullptr, [](TPDFField& F) { F.SetFontSize(9); }, "/F1 9 Tf 0 g"},
      {"standard font out of range", "/Helv 12 Tf 0 g", [](TPDFField& F) { F.SetStandardFont(20); },
       "/Helv 12 Tf 0 g"},
      {"standard font", "0 g /Helv 12 Tf", [](TPDFField& F) { F.SetStandardFont(13); }, "0 g /ZaDb 12 Tf"},
      {"font at start", "/Helv 12 Tf", [](TPDFField& F) { F.SetStandardFont(0); }, "/Cour 12 Tf"},
      {"rgb colour", "/Helv 12 Tf 0 g", [](TPDFField& F) { F.SetFontColor(1, 0, 0); },
       "/Helv 12 Tf  1 0 0 rg"},
      {"cmyk colour", "/Helv 12 Tf 0 0 0 rg", [](TPDFField& F) { F.SetFontColor(0, 0.5, 0, 1); },
       "/Helv 12 Tf  0 0.5 0 1 k"},
      {"colour in front", "0 g /Helv 12 Tf", [](TPDFField& F) { F.SetFontColor(0, 0, 1); },
       " /Helv 12 Tf 0 0 1 rg"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFieldFixture X;
    X.Set(1, "<< /Fields [2 0 R] /DA (/F1 0 Tf 0 g) /DR << /Font << /F1 3 0 R >> >> >>");
    // A null DA leaves the entry out, so the field starts from the form's string and the edit has
    // to work on that inherited text.
    X.Set(2, std::string("<< /FT /Tx /T (t) ") + (C.DA ? std::string("/DA (") + C.DA + ")" : "") + " >>");
    X.Set(3, kHelv);
    X.Load();
    C.Edit(*X.Field(0));
    EXPECT_EQ(X.Field(0)->DefaultAppearance(), C.After);
  }
}

TEST(PDFFieldTest, DefaultAppearanceReads) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R 4 0 R 5 0 R] /DR << /Font << /Helv 3 0 R >> >> >>");
  // Size 0 is a real value that asks for automatic sizing, and is reported as 0, not replaced by a
  // default.
  X.Set(2, "<< /FT /Tx /T (a) /DA (/Helv 0 Tf 0 g) >>");
  X.Set(3, kHelv);
  X.Set(4, "<< /FT /Tx /T (b) /DA (/Helv 9 Tf 0.2 0.4 0.6 rg) >>");
  X.Set(5, "<< /FT /Tx /T (c) /DA (/Helv 9 Tf /CS0 cs 0.5 scn) >>");
  X.Load();
  EXPECT_EQ(X.Field(0)->FontName(), "Helvetica");
  EXPECT_EQ(X.Field(0)->FontSize(), 0);
  EXPECT_EQ(X.Field(0)->GetFontColorSpace(), "DeviceGray");
  EXPECT_EQ(X.Field(1)->FontSize(), 9);
  // Components count from 1, so 3 is blue, and index 0 gives 0.
  EXPECT_DOUBLE_EQ(X.Field(1)->GetFontColor(1), 0.2);
  EXPECT_DOUBLE_EQ(X.Field(1)->GetFontColor(3), 0.6);
  EXPECT_EQ(X.Field(1)->GetFontColor(0), 0);
  EXPECT_EQ(X.Field(1)->GetFontColorSpace(), "DeviceRGB");
  EXPECT_EQ(X.Field(2)->GetFontColorSpace(), "Separation: /CS0");
  // Operator letters inside a font name are not taken for the operator.
  X.Dict(2)->Add("DA", X.S.NewString("/Ling 9 Tf 0.5 g"));
  EXPECT_DOUBLE_EQ(X.Field(0)->GetFontColor(1), 0.5);
  EXPECT_DOUBLE_EQ(X.Field(2)->GetFontColor(1), 0.5);
}

TEST(PDFFieldTest, BorderStyleAndCharacteristics) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R 3 0 R] >>");
  // A /BS of another /Type is ignored as a whole: neither its dashed style nor its width of 3
  // comes through, and the defaults are solid and 0.
  X.Set(2, "<< /FT /Tx /T (a) /BS << /Type /Foo /S /D /W 3 >> >>");
  X.Set(3, "<< /FT /Tx /T (b) >>");
  X.Load();
  EXPECT_EQ(X.Field(0)->GetBorderStyle(), "S");
  EXPECT_EQ(X.Field(0)->GetBorderProperty(bpWidth), 0);
  TPDFField* B = X.Field(1);
  B->SetBorderStyle(2, "D", 3, 1);
  auto* BS = X.Dict(3)->DictFor("BS");
  ASSERT_NE(BS, nullptr);
  EXPECT_EQ(X.Norm(BS), "<</Type /Border /W 2 /S /D /D [3 1]>>");
  EXPECT_EQ(B->GetBorderProperty(bpDashOff), 1);
  // A solid border has no use for the dash numbers, so /D goes. The dictionary is updated in
  // place, which is why the pointer taken earlier still shows the change.
  B->SetBorderStyle(1, "S", 3, 1);
  EXPECT_EQ(X.Norm(BS), "<</Type /Border /W 1 /S /S>>");
  B->SetBorderColor(1, 0, 0);
  // Four components make a CMYK colour, so component 2 is magenta. The border above has three, and
  // asking it for a fourth gives 0.
  B->SetBackgroundColor(0, 1, 0, 0);
  EXPECT_EQ(B->GetBorderColor(1), 1);
  EXPECT_EQ(B->GetBorderColor(4), 0);
  EXPECT_EQ(B->GetBackgroundColor(2), 1);
  B->SetCaption(u"Go");
  B->SetRotation(90);
  EXPECT_EQ(B->GetCaption(), u"Go");
  EXPECT_EQ(B->GetRotation(), 90);
  B->SetIconStyle(0, "A", "A", 1, 0);
  EXPECT_EQ(X.Norm(B->GetMKEntry("IF")), "<</SW /A /S /A /A [1 0]>>");
}

TEST(PDFFieldTest, RefreshRemovesOrRedrawsTheAppearance) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
  X.Set(2, "<< /FT /Tx /T (t) /Rect [0 0 100 20] /AP << /N 4 0 R >> >>");
  X.Set(3, kHelv);
  X.SetStream(4, "old");
  X.Load();
  X.Field(0)->SetValue(u"first");
  EXPECT_EQ(X.Form.GetNeedAppearances(), "true");
  // Viewers that rebuild appearances may; the others show the new value too.
  EXPECT_NE(X.NormalAppearance(2).find("(first)Tj"), std::string::npos) << X.NormalAppearance(2);

  // With the flag off, viewers won't rebuild the appearance, so the drawn stream is all they have
  // to show the new value.
  X.Form.NeedAppearances(false);
  X.Field(0)->SetValue(u"second");
  const std::string AP = X.NormalAppearance(2);
  // The text must sit between /Tx BMC and EMC, as viewers that edit the field replace that part.
  // The q and Q inside it keep its graphics state from leaking out.
  EXPECT_EQ(AP.rfind("/Tx BMC q ", 0), 0u) << AP;
  EXPECT_NE(AP.find("(second)Tj"), std::string::npos) << AP;
  EXPECT_EQ(AP.substr(AP.size() - 6), " Q EMC");
}

TEST(PDFFieldTest, NormalAppearanceLayouts) {
  struct TCase {
    const char* Name;
    const char* Field;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  };
  // Flags: 4096 multi-line, 8192 password, 16777216 comb. Five comb cells across 100 points are 20
  // wide, so the last divider is at 80; a huge /MaxLen or the password flag gives plain text in
  // one line instead. In the long word, abcdefg takes 35.58 points at size 10 and fits, while o
  // would bring hijklmn to 36.67 and so starts a new line. The rotation matrix turns the content a
  // quarter and moves it 100 to the right, back into the box.
  const TCase Cases[] = {
      {"zero width draws nothing", "/Rect [10 0 10 20] /V (x)", {"<none>"}, {}},
      {"huge comb length is one line", "/Rect [0 0 100 20] /Ff 16777216 /MaxLen 99999999 /V (ab) /MK << /BC [0] >>",
       {"(ab)Tj"}, {"1 0.5 m"}},
      {"long word breaks by characters", "/Rect [0 0 40 200] /Ff 4096 /DA (/Helv 10 Tf 0 g) /V (abcdefghijklmnop)",
       {"(abcdefg)Tj", "(hijklmn)Tj", "(op)Tj"}, {}},
      {"comb lines and cells",
       "/Rect [0 0 100 20] /Ff 16777216 /MaxLen 5 /V (ab) /MK << /BC [0 0 0] >>",
       {"0 0.5 m 0 19 l S", "80 0.5 m 80 19 l S", "(a)Tj", "(b)Tj"},
       {"(ab)Tj"}},
      {"password comb is one line",
       "/Rect [0 0 100 20] /Ff 16785408 /MaxLen 5 /V (ab) /MK << /BC [0 0 0] >>",
       {"(ab)Tj"},
       {"(a)Tj"}},
      {"text border is one point", "/Rect [0 0 100 20] /V (x) /MK << /BC [1 0 0] >> /BS << /W 3 >>",
       {"0.5 0.5 99 19 re", "1 0 0 RG"}, {}},
      {"multi-line wraps", "/Rect [0 0 60 80] /Ff 4096 /DA (/Helv 10 Tf 0 g) /V (one two three four five six)",
       {"(one two)Tj", "(five six)Tj"}, {"(one two three four five six)Tj"}},
      {"rotated box", "/Rect [0 0 100 20] /V (x) /MK << /R 90 >>", {"0 1 -1 0 100 0 cm"}, {}},
      {"background", "/Rect [0 0 100 20] /V (x) /MK << /BG [0 0 1] >>", {"0 0 1 rg", "0 0 100 20 re"}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFieldFixture X;
    X.Set(1, "<< /Fields [2 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
    X.Set(2, std::string("<< /FT /Tx /T (t) ") + C.Field + " >>");
    X.Set(3, kHelv);
    X.Load();
    // Drawn directly from the /V in the field's text, without SetValue, so that a wrong result
    // points at the drawing and not at the value writing.
    X.Field(0)->UpdateAppearanceStream(false);
    const std::string AP = X.NormalAppearance(2);
    for (const std::string& P : C.Present) EXPECT_NE(AP.find(P), std::string::npos) << P << "\n" << AP;
    for (const std::string& A : C.Absent) EXPECT_EQ(AP.find(A), std::string::npos) << A << "\n" << AP;
  }
}

TEST(PDFFieldTest, CheckStylesDrawOffAndOnStates) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] >>");
  // Exactly one on state besides Off, so the two streams there can be refilled in place and keep
  // their numbers 3 and 4.
  X.Set(2, "<< /FT /Btn /T (c) /Rect [0 0 12 12] /AS /Off /AP << /N << /Yes 3 0 R /Off 4 0 R >> /D << >> >> >>");
  X.SetStream(3, "");
  X.SetStream(4, "");
  X.Load();
  TPDFField* C = X.Field(0);
  C->SetCheckStyle(csCheckInBox, cpCenter);
  const std::string On = AsStream(X.Objects[3])->GetDecodedStream();
  const std::string Off = AsStream(X.Objects[4])->GetDecodedStream();
  // The box is 12 wide and its frame is set in by 0.6 on each side, leaving 10.8. Both states draw
  // the same frame, and the on state must differ from the off state by its mark.
  EXPECT_NE(Off.find("0.6 0.6 10.8 10.8 re"), std::string::npos) << Off;
  EXPECT_NE(On.find("0.6 0.6 10.8 10.8 re"), std::string::npos) << On;
  EXPECT_NE(On, Off);
  EXPECT_EQ(On.rfind("q ", 0), 0u);
  EXPECT_EQ(X.Entry(2, "AS"), "/Off");
  auto* AP = AsDictionary(X.Dict(2)->EntryFor("AP"));
  // A pressed look left from the old style would no longer match the new one, so /D is removed.
  EXPECT_FALSE(AP->Has("D"));
  TPDFIndRef* Sel = C->GetSelectedAPDictRef();
  ASSERT_NE(Sel, nullptr);
  // The choice follows /AS: Off leads to stream 4, and after the value is set to Yes it leads to
  // stream 3.
  EXPECT_EQ(Sel->ObjNum, 4);
  C->SetValue(u"Yes");
  EXPECT_EQ(C->GetSelectedAPDictRef()->ObjNum, 3);

  // Three states: /N is replaced by new Yes and Off streams.
  X.Set(5, "<< /FT /Btn /T (d) /Rect [0 0 12 12] /AP << /N << /A 3 0 R /B 3 0 R /Off 4 0 R >> >> >>");
  X.Dict(1)->Add("Fields", X.S.NewArray({X.S.NewIndirectRef(5, 0)}));
  // X.Form was loaded before /Fields was replaced, so a second form reads the new list.
  TPDFForm F2;
  F2.Load(X.Dict(1));
  F2.GetField(0)->SetCheckStyle(csRadio, cpLeft);
  auto* N = AsDictionary(AsDictionary(X.Dict(5)->EntryFor("AP"))->EntryFor("N"));
  ASSERT_EQ(N->Count(), 2);
  EXPECT_EQ(N->GetEntry(0).Key->FValue, "Yes");
  EXPECT_EQ(N->GetEntry(1).Key->FValue, "Off");
}

TEST(PDFFieldTest, ActionsAndKids) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] >>");
  X.Set(2, "<< /T (group) /Kids [3 0 R] >>");
  X.Set(3, "<< /FT /Btn /Ff 32768 /T (r) /Parent 2 0 R /Kids [4 0 R] >>");
  X.Set(4, "<< /Parent 3 0 R >>");
  X.Load();
  // Just the group and the radio field count. Unlike the widgets of a text field, the buttons of a
  // radio field are not items of the form.
  ASSERT_EQ(X.Form.Count(), 2);
  TPDFField* R = X.Field(1);
  R->AddJavaScriptAction("U", u"app.alert(1)", true, false);
  // The action is not in the field's /AA, which stays empty, but the getter finds it. Look for a
  // mouse action through the getter and not in /AA.
  EXPECT_EQ(X.Entry(3, "AA"), "<<>>");
  EXPECT_EQ(R->GetJavaScriptAction("U"), u"app.alert(1)");
  R->AddWebLinkAction("D", "http://x.example/");
  EXPECT_EQ(R->GetWebLinkAction("D"), "http://x.example/");
  const int32_t N = R->AddRadioButtonChild(u"Yes");
  EXPECT_EQ(N, 2);
  EXPECT_EQ(R->KidCount(), 2);
  // Removing every kid of the radio group also takes it out of its parent.
  auto* Kids = AsArray(X.Dict(3)->EntryFor("Kids"));
  // The last kid goes first, so that index 0 still means the remaining one in the next call.
  R->DeleteKid(AsIndRef(Kids->GetItem(1)));
  R->DeleteKid(AsIndRef(Kids->GetItem(0)));
  EXPECT_EQ(X.Entry(2, "Kids"), "[]");
}

// A field whose additional actions are held by reference keeps them when an
// action is added.
TEST(PDFFieldTest, AddedActionsJoinAdditionalActionsHeldByReference) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] >>");
  X.Set(2, "<< /FT /Tx /T (t) /AA 3 0 R >>");
  // The brackets are escaped as PDF strings require, so the script reads back as keep().
  X.Set(3, "<< /K << /S /JavaScript /JS (keep\\(\\)) >> >>");
  X.Load();
  TPDFField* T = X.Field(0);
  T->AddJavaScriptAction("F", u"format()", true, false);
  // The entry is still the reference, so the new action went into object 3. A new dictionary put
  // here instead would have dropped the K action.
  EXPECT_EQ(X.Entry(2, "AA"), "3 0 R");
  EXPECT_EQ(T->GetJavaScriptAction("K"), u"keep()");
  EXPECT_EQ(T->GetJavaScriptAction("F"), u"format()");
}

TEST(PDFFieldTest, SignatureValue) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] >>");
  X.Set(2, "<< /FT /Sig /T (s) >>");
  X.Load();
  // The field has no /V, so asking for it creates the dictionary as a new object, 100, and links
  // it. This getter changes the document.
  TPDFDictionary* V = X.Field(0)->GetSigValue();
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(X.Entry(2, "V").substr(0, 4), "100 ");
  // 512 characters between two delimiters: the room for the signature is there before any signing.
  EXPECT_EQ(V->EntryFor("Contents")->Output().size(), 514u);
  X.Field(0)->SetSigKeyValue("ExtraCert", "c2");
  // The first place in /Cert belongs to the signer's own certificate, so an extra one goes second
  // and an empty string holds the first.
  EXPECT_EQ(X.Norm(V->EntryFor("Cert")), "[() (c2)]");
}

}  // namespace
}  // namespace zembra

namespace zembra {
namespace {

// A value set on a field with two widgets (or through one of them) shows on
// both; a value the default appearance's font (a form's few-glyph subset)
// cannot show is drawn with a font of the resources that can.
TEST(PDFFieldTest, EveryWidgetShowsTheValueInAFontThatHasItsGlyphs) {
  TFieldFixture X;
  X.Set(1, "<< /Fields [2 0 R] /DA (/F0 0 Tf 0 g) /DR << /Font << /F0 3 0 R >> >> >>");
  X.Set(2, "<< /FT /Tx /T (name) /Kids [5 0 R 6 0 R] >>");
  // The font covers codes 65 to 66, that is A and B. None of the letters of Hello are among them,
  // so drawing with it would show nothing readable.
  X.Set(3, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding /WinAnsiEncoding "
           "/FirstChar 65 /LastChar 66 /Widths [600 600] >>");
  X.Set(5, "<< /Parent 2 0 R /Subtype /Widget /Rect [0 0 100 20] >>");
  X.Set(6, "<< /Parent 2 0 R /Subtype /Widget /Rect [0 100 100 120] >>");
  X.Load();
  TPDFField* Name = nullptr;
  // Finds the field by its dictionary, so the test doesn't depend on the order in which fields and
  // widgets are listed.
  for (int32_t I = 0; I < X.Form.Count(); ++I)
    if (X.Field(I)->SourceDict() == X.Dict(2)) Name = X.Field(I);
  ASSERT_NE(Name, nullptr);
  Name->SetValue(u"Hello");
  for (const int32_t W : {5, 6}) {
    SCOPED_TRACE(W);
    // The appearances belong to the widgets, which have the rectangles. The value was set on the
    // parent, so both must have been redrawn from there.
    const std::string AP = X.NormalAppearance(W);
    EXPECT_NE(AP.find("(Hello)Tj"), std::string::npos) << AP;
    EXPECT_EQ(AP.find("/F0 "), std::string::npos) << "drawn with the subset: " << AP;
  }
  // The font it took is in the resources the appearances use.
  const std::string DR = X.Entry(1, "DR");
  // An appearance stream names its font by a resource key. Without an entry for that key the text
  // could not be drawn, so adding the font to the resources is part of switching to it.
  EXPECT_NE(DR.find("/ZaF1"), std::string::npos) << DR;
}

}  // namespace
}  // namespace zembra
