// The form's field list over object structures built in memory: loading
// order, field kinds, new fields, calculation order, form fonts and XFA.
#include "pdf/document/PDFForm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"

namespace zembra {
namespace {

// Numbered objects in one structure; references resolve through the map, and
// new indirect objects get the next number.
class TFormFixture {
 public:
  // Both callbacks capture this, so the fixture has to stay at one address for as long as S is in
  // use. The lookup goes through find, so an unknown number yields null and adds nothing to the
  // map.
  TFormFixture() {
    S.OnIndObjLookup = [this](TPDFObject*, int32_t Num, int32_t, TPDFObject*& Obj) {
      auto It = Objects.find(Num);
      Obj = It == Objects.end() ? nullptr : It->second;
    };
    S.OnNewIndObj = [this](void*, int32_t& Num, int32_t& Gen, TPDFObject* Obj) {
      // The number comes from the map's size, so with objects 1 and 2 set, the first new object
      // becomes 102. It cannot hit a hand-set object as long as tests number theirs below 100 and
      // nothing is erased.
      Num = static_cast<int32_t>(Objects.size()) + 100;
      Gen = 0;
      Objects[Num] = Obj;
    };
  }
  void Set(int32_t ANum, const std::string& AText) { Objects[ANum] = S.Decode(AText); }
  // Null for an object of another kind, and also for a number that was never set. In that case
  // operator[] leaves a null entry behind, which raises the next new number by one.
  TPDFDictionary* Dict(int32_t ANum) { return dynamic_cast<TPDFDictionary*>(Objects[ANum]); }
  std::vector<std::string> Titles(const TPDFForm& F) {
    std::vector<std::string> R;
    for (int32_t I = 0; I < F.Count(); ++I) R.push_back(WideToUTF8(F.GetField(I)->Title()));
    return R;
  }
  TPDFStructure S;
  std::map<int32_t, TPDFObject*> Objects;
};

TEST(PDFFormTest, FieldsAreListedDepthFirst) {
  TFormFixture X;
  X.Set(1, "<< /Fields [2 0 R 6 0 R 7 0 R] >>");
  // The middle kid is a direct dictionary. The expected titles have no "person.direct", because
  // only kids given by reference become fields.
  X.Set(2, "<< /T (person) /Kids [3 0 R << /T (direct) >> 4 0 R] >>");
  X.Set(3, "<< /T (name) /FT /Tx /Parent 2 0 R /V (Ann) >>");
  X.Set(4, "<< /T (age) /FT /Ch /Parent 2 0 R /V [(1) (2)] >>");
  X.Set(6, "<< /T (agree) /FT /Btn /Kids [8 0 R] /V /Yes >>");  // check box with widgets: kids not listed
  // 65536 is 1 << 16, the push button flag of a /Btn field. Object 6 has no /Ff but has kids, and
  // is expected as ftRadioButton below.
  X.Set(7, "<< /T (push) /FT /Btn /Ff 65536 >>");
  X.Set(8, "<< /Parent 6 0 R /AS /Yes >>");
  TPDFForm F;
  F.Load(X.Dict(1));
  // A parent comes before its kids, and a kid's title is its ancestors' /T values and its own,
  // joined with dots.
  EXPECT_EQ(X.Titles(F), (std::vector<std::string>{"person", "person.name", "person.age", "agree", "push"}));
  EXPECT_EQ(F.GetField(0)->FieldType(), ftParent);
  EXPECT_EQ(F.GetField(1)->FieldType(), ftText);
  EXPECT_EQ(F.GetField(2)->FieldType(), ftChoice);
  EXPECT_EQ(F.GetField(3)->FieldType(), ftRadioButton);
  EXPECT_EQ(F.GetField(4)->FieldType(), ftPushButton);
  EXPECT_EQ(F.GetFormFieldByTitle(u"person.name"), u"Ann");
  // A /V array of several strings is read as one text with a carriage return between the values.
  EXPECT_EQ(F.GetFormFieldByTitle(u"person.age"), u"1\r2");
  EXPECT_EQ(F.GetFormFieldByTitle(u"agree"), u"Yes");
  EXPECT_TRUE(F.SetFormFieldByTitle(u"person.name", u"Bea"));
  EXPECT_EQ(F.GetFormFieldByTitle(u"person.name"), u"Bea");
  EXPECT_FALSE(F.SetFormFieldByTitle(u"nobody", u"x"));
  // Loading added the missing calculation order and resources.
  EXPECT_NE(AsArray(X.Dict(1)->EntryFor("CO")), nullptr);
  EXPECT_NE(AsDictionary(X.Dict(1)->EntryFor("DR")), nullptr);
  // Probe is a separate reference object that the form has never seen, so the match must go by the
  // object number it carries and not by pointer. Object 4 is person.age, at zero-based index 2.
  TPDFIndRef Probe(&X.S, 4, 0);
  EXPECT_EQ(F.GetFormFieldIndex(&Probe), 2);
  // Five fields were listed, so valid indexes are 0 to 4, and anything beyond gives null.
  EXPECT_EQ(F.GetField(9), nullptr);
}

TEST(PDFFormTest, CyclicKidsAndParentsEnd) {
  TFormFixture X;
  X.Set(1, "<< /Fields [2 0 R] >>");
  X.Set(2, "<< /T (a) /Kids [3 0 R] /Parent 3 0 R >>");
  // Object 3 names both its parent and itself as kids. The walk must take each object once, giving
  // 2 and then 3, or loading would never end.
  X.Set(3, "<< /T (b) /Kids [2 0 R 3 0 R] /Parent 2 0 R >>");
  TPDFForm F;
  F.Load(X.Dict(1));
  EXPECT_EQ(F.Count(), 2);
  EXPECT_EQ(F.GetField(1)->FieldType(), ftParent);
  // Neither object has /FT, and the parents lead from 2 to 3 and back to 2. The climb has to
  // notice the loop and return null.
  EXPECT_EQ(F.GetField(0)->GetInheritableValue(X.Dict(2), "FT"), nullptr);
}

TEST(PDFFormTest, NewFieldsGetTheEntriesOfTheirKind) {
  struct TCase {
    TPDFFieldType Type;
    std::vector<std::string> Keys;
  };
  // The keys are compared in order, so these lists also fix the order in which entries are added.
  // The radio button case has Kids but no Type, Subtype or F, since it is a field without a widget
  // of its own.
  const TCase Cases[] = {
      {ftText, {"Type", "Subtype", "FT", "F", "T"}},
      {ftPushButton, {"Type", "Subtype", "FT", "Ff", "F", "T"}},
      {ftCheckbox, {"Type", "Subtype", "FT", "Ff", "F", "T", "AS", "V", "AP"}},
      {ftRadioButton, {"FT", "Ff", "T", "AS", "V", "Kids"}},
      {ftChoice, {"Type", "Subtype", "FT", "T", "Opt", "F", "Ff"}},
      {ftSignature, {"Type", "Subtype", "FT", "T", "F"}},
      {ftParent, {"T"}},
  };
  for (const TCase& C : Cases) {
    TFormFixture X;
    X.Set(1, "<< /Fields [] >>");
    X.Set(2, "<< >>");
    TPDFForm F;
    F.Load(X.Dict(1));
    // Object 2 starts out empty and is filled through the reference. Each case needs a fresh
    // fixture because the call also changes /Fields and, for a signature, /SigFlags.
    TPDFField* Field = F.NewField(u"a.b", C.Type, X.S.NewIndirectRef(2, 0));
    ASSERT_NE(Field, nullptr);
    std::vector<std::string> Keys;
    for (int32_t I = 0; I < X.Dict(2)->Count(); ++I) Keys.push_back(X.Dict(2)->GetEntry(I).Key->FValue);
    EXPECT_EQ(Keys, C.Keys) << C.Type;
    // The dot separates the levels of a full title, so it is dropped from a single field's name:
    // "a.b" becomes "ab".
    EXPECT_EQ(Field->Title(), u"ab");
    // A parent without kids yet has no type of its own.
    EXPECT_EQ(Field->FieldType(), C.Type == ftParent ? ftFieldUnknown : C.Type);
    EXPECT_EQ(F.Count(), 1);
    EXPECT_EQ(F.FieldsArray->Count(), 1);
    EXPECT_EQ(X.Dict(1)->Has("SigFlags"), C.Type == ftSignature);
  }
}

TEST(PDFFormTest, CalculationOrderMovesAndInserts) {
  TFormFixture X;
  X.Set(1, "<< /Fields [] /CO [1 0 R 2 0 R 3 0 R] >>");
  TPDFForm F;
  F.Load(X.Dict(1));
  // Serializes the array anew at each call, so every check sees its current state. Whitespace is
  // removed on both sides to keep the output's layout out of the comparison.
  auto CO = [&] { return TPDFStructure::KillWhitespace(F.COArray->Output()); };
  // Positions count from zero. A reference not yet in the array is inserted at the position, and
  // -1 appends it.
  F.SetCalcOrder(X.S.NewIndirectRef(9, 0), 1);
  EXPECT_EQ(CO(), TPDFStructure::KillWhitespace("[1 0 R 9 0 R 2 0 R 3 0 R]"));
  F.SetCalcOrder(X.S.NewIndirectRef(8, 0), -1);
  EXPECT_EQ(CO(), TPDFStructure::KillWhitespace("[1 0 R 9 0 R 2 0 R 3 0 R 8 0 R]"));
  // Object 1 is already listed, so it is moved, not added again. Position 99 lies past the end and
  // is taken as the end.
  F.SetCalcOrder(X.S.NewIndirectRef(1, 0), 99);
  EXPECT_EQ(CO(), TPDFStructure::KillWhitespace("[9 0 R 2 0 R 3 0 R 8 0 R 1 0 R]"));
  F.SetCalcOrder(X.S.NewIndirectRef(3, 0), 0);
  EXPECT_EQ(CO(), TPDFStructure::KillWhitespace("[3 0 R 9 0 R 2 0 R 8 0 R 1 0 R]"));
}

TEST(PDFFormTest, FormFontsAndStandardNames) {
  TFormFixture X;
  X.Set(1, "<< /Fields [] >>");
  X.Set(5, "<< /Type /Font /BaseFont /Helvetica >>");
  TPDFForm F;
  F.Load(X.Dict(1));
  EXPECT_EQ(F.FontCount(), 0);
  EXPECT_EQ(F.GetDefaultFontKey(), "");
  // Fonts count from 1, unlike fields. The first font also becomes the default one, as the /DA
  // string checked next shows.
  EXPECT_EQ(F.AddFont("F1", X.S.NewIndirectRef(5, 0)), 1);
  EXPECT_EQ(X.Dict(1)->StringValue("DA"), "/F1 0 Tf 0 0 0 rg");
  EXPECT_EQ(F.FontCount(), 1);
  EXPECT_EQ(F.GetFontKey(1), "F1");
  EXPECT_EQ(F.GetFormFontName(1), "Helvetica");
  EXPECT_EQ(F.GetFontName("F1"), "Helvetica");
  EXPECT_EQ(F.GetFontRef("F1")->ObjNum, 5);
  // Starts at a value that is no font number, so the 9 expected later proves that the callback
  // ran.
  int32_t Asked = -1;
  F.SetOnStandardFont([&](int32_t Id) {
    Asked = Id;
    return X.S.NewIndirectRef(77, 0);
  });
  // "TiBo" is not among the form's own fonts, so it is resolved as a standard name through the
  // callback. "Nope" is neither, and gives null.
  EXPECT_EQ(F.GetFontRef("TiBo")->ObjNum, 77);
  EXPECT_EQ(Asked, 9);
  EXPECT_EQ(F.GetFontRef("Nope"), nullptr);
  F.NeedAppearances(false);
  EXPECT_EQ(F.GetNeedAppearances(), "false");
}

TEST(PDFFormTest, XFAPacketsAndDeletion) {
  TFormFixture X;
  X.Set(1, "<< /Fields [2 0 R 3 0 R] /CO [3 0 R] >>");
  X.Set(2, "<< /T (a) /FT /Tx >>");
  X.Set(3, "<< /T (b) /FT /Tx >>");
  TPDFForm F;
  F.Load(X.Dict(1));
  F.SetXFA("template", "<t/>");
  F.SetXFA("datasets", "<d/>");
  // Setting a packet again replaces its content in place: template still comes before datasets in
  // the complete text.
  F.SetXFA("template", "<t2/>");
  EXPECT_EQ(F.GetXFA("template"), "<t2/>");
  EXPECT_EQ(F.GetCompleteXFA(), "<t2/><d/>");
  EXPECT_FALSE(F.SingleXFAStream());
  EXPECT_EQ(F.RemoveXFAEntries(0), 1);
  EXPECT_EQ(F.GetCompleteXFA(), "");
  // The removed field object is handed to the caller, who has to free it. Index 1 is object 3,
  // which must also leave /Fields and /CO and lose its entries.
  std::unique_ptr<TPDFField> Gone(F.DeleteField(1));
  ASSERT_NE(Gone, nullptr);
  EXPECT_EQ(F.Count(), 1);
  EXPECT_EQ(F.FieldsArray->Count(), 1);
  EXPECT_EQ(F.COArray->Count(), 0);
  EXPECT_EQ(X.Dict(3)->Count(), 0);
  // Object 3 still exists, only emptied, so it can be attached again. The second call is refused
  // because the field is already listed.
  EXPECT_TRUE(F.AttachField(X.S.NewIndirectRef(3, 0)));
  EXPECT_FALSE(F.AttachField(X.S.NewIndirectRef(3, 0)));
  EXPECT_EQ(F.Count(), 2);
}

}  // namespace
}  // namespace zembra
