/*
 * Checks how lengths and coordinates in user units become points and how they come back. The tests
 * set units, scale and origin through the engine's public calls and read the effect through
 * TZembraTestAccess. Those settings belong to the selected document, and a new engine already has
 * one selected, with a blank page. Table-driven tests build a new engine for each row, so no row
 * inherits the scale or origin of the one before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "TZembraTestEngine.h"

namespace zembra {
namespace {

using test::TTestEngine;

// NaN compares false with everything, so a range check such as "value <= 0" alone would let it
// through; it needs rows of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gives the selected document's first page another media box.
void SetMediaBox(TTestEngine& AEngine, double X1, double Y1, double X2, double Y2) {
  TPDFDictionary* Page = TZembraTestAccess::State(AEngine).SelDoc->FirstPage();
  // ASSERT_NE returns from this helper only; the calling test carries on after it.
  ASSERT_NE(Page, nullptr);
  // The corners are stored in the order given, without sorting, which lets a caller build a box
  // whose first corner is the upper right one.
  Page->Add("MediaBox", TZembraTestAccess::State(AEngine).SelDoc->Structure()->NewDoubleArray({X1, Y1, X2, Y2}));
  // The page tree caches the selected page's size until the page is selected again.
  TZembraTestAccess::State(AEngine).SelDoc->PageTree()->SetPage(1);
}

TEST(TZembraUnitsTest, MeasurementUnitsSetTheScale) {
  struct {
    // 0 is points, 1 millimetres and 2 inches. The other numbers tried are accepted too, with the
    // answer 1, and act like 0.
    int32_t Units;
    double Length;
    double Points;  // exact
  } const Cases[] = {
      {0, 25.4, 25.4},
      {1, 25.4, 71.99999999999999},  // the stored millimetre scale is rounded
      {1, 0, 0},
      {2, 1, 72},
      {2, -0.5, -36},
      {7, 10, 10},   // unknown units are points
      {-1, 10, 10},
      {3, 10, 10},
  };
  for (const auto& C : Cases) {
    TTestEngine Engine;
    Engine.SetMeasurementUnits(2);  // something else first, so points must be restored
    EXPECT_EQ(Engine.SetMeasurementUnits(C.Units), 1);
    // The comparison is exact on purpose: a change in how the stored scale is rounded shows up
    // here, as in the 71.99999999999999 row.
    EXPECT_EQ(TZembraTestAccess::LengthToPoints(Engine, C.Length), C.Points) << C.Units << " " << C.Length;
  }
}

TEST(TZembraUnitsTest, SetScaleAndMultiplyScale) {
  TTestEngine Engine;
  // The scale is the number of points per user unit. SetScale replaces it and MultiplyScale works
  // on the current one: 2, then 2 * 2 = 4, then 4 * 0.25 = 1.
  EXPECT_EQ(Engine.SetScale(2), 1);
  EXPECT_EQ(TZembraTestAccess::LengthToPoints(Engine, 1), 2);
  EXPECT_EQ(Engine.MultiplyScale(2), 1);
  EXPECT_EQ(TZembraTestAccess::LengthToPoints(Engine, 1), 4);
  EXPECT_EQ(Engine.MultiplyScale(0.25), 1);
  EXPECT_EQ(TZembraTestAccess::LengthToPoints(Engine, 1), 1);
  EXPECT_EQ(TZembraTestAccess::LengthFromPoints(Engine, 72), 72);
}

TEST(TZembraUnitsTest, ScalesThatCannotBeDividedByAreRefused) {
  struct {
    const char* Name;
    bool Multiply;
    double Value;
  } const Cases[] = {
      {"SetScale 0", false, 0},
      {"SetScale -0", false, -0.0},
      {"SetScale negative", false, -2},
      {"SetScale NaN", false, kNaN},
      {"SetScale infinite", false, kInf},
      {"SetScale tiny (reciprocal overflows)", false, 1e-320},
      {"MultiplyScale 0", true, 0},
      {"MultiplyScale negative", true, -1},
      {"MultiplyScale NaN", true, kNaN},
      {"MultiplyScale infinite", true, kInf},
      {"MultiplyScale tiny (scale overflows)", true, 1e-310},
  };
  // Both tiny values are above zero and still refused: 1 / 1e-320 is beyond the largest double,
  // about 1.8e308, and so is (1 / 3) / 1e-310.
  for (const auto& C : Cases) {
    TTestEngine Engine;
    // Starting from 3 rather than the default 1 shows that a refused call leaves the old scale
    // alone instead of resetting it.
    Engine.SetScale(3);
    const int32_t Result = C.Multiply ? Engine.MultiplyScale(C.Value) : Engine.SetScale(C.Value);
    EXPECT_EQ(Result, 0) << C.Name;
    EXPECT_DOUBLE_EQ(TZembraTestAccess::LengthToPoints(Engine, 1), 3) << C.Name;
  }
  // Shrinking the scale until it would vanish stops before it does.
  TTestEngine Engine;
  // The first call makes a unit 1e300 points. The second would make it 1e600, whose reciprocal is
  // 0 in a double, so it answers 0 and the scale stays at 1e300.
  EXPECT_EQ(Engine.MultiplyScale(1e300), 1);
  EXPECT_EQ(Engine.MultiplyScale(1e300), 0);
  EXPECT_TRUE(std::isfinite(TZembraTestAccess::LengthToPoints(Engine, 1)));
}

TEST(TZembraUnitsTest, OriginOutsideItsRangeIsBottomLeft) {
  struct {
    int32_t Given, Stored;
  } const Cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {INT32_MAX, 0}, {INT32_MIN, 0}};
  for (const auto& C : Cases) {
    TTestEngine Engine;
    // Starting from 2 tells a fallback to 0 apart from a call that was merely ignored, which would
    // leave 2.
    Engine.SetOrigin(2);
    EXPECT_EQ(Engine.SetOrigin(C.Given), 1);
    EXPECT_EQ(Engine.GetOrigin(), C.Stored) << C.Given;
  }
}

TEST(TZembraUnitsTest, CoordinatesAreMeasuredFromTheChosenCorner) {
  // A blank document's page is 612 x 792 points.
  struct {
    // 0 is the bottom left corner, 1 top left, 2 top right and 3 bottom right. From the right X is
    // mirrored and from the top Y is: origin 2 takes (12, 92) to 612 - 12 = 600 and 792 - 92 =
    // 700.
    int32_t Origin;
    int32_t Units;
    double X, Y;
    double XPoints, YPoints;
  } const Cases[] = {
      {0, 0, 10, 20, 10, 20},
      {0, 0, 0, 0, 0, 0},
      {1, 0, 10, 72, 10, 720},
      {1, 0, 0, 0, 0, 792},
      {2, 0, 0, 0, 612, 792},
      {2, 0, 12, 92, 600, 700},
      {3, 0, 0, 0, 612, 0},
      {3, 0, 612, 10, 0, 10},
      {0, 2, 1, 2, 72, 144},
      {1, 2, 1, 1, 72, 720},
      {3, 2, 8.5, 11, 0, 792},
      {2, 2, 8.5, 11, 0, 0},
  };
  for (const auto& C : Cases) {
    TTestEngine Engine;
    Engine.SetMeasurementUnits(C.Units);
    Engine.SetOrigin(C.Origin);
    // The inch scale is rounded, so a far corner lands within rounding of 0.
    EXPECT_NEAR(TZembraTestAccess::XToPoints(Engine, C.X), C.XPoints, 1e-9) << "origin " << C.Origin << " x " << C.X;
    EXPECT_NEAR(TZembraTestAccess::YToPoints(Engine, C.Y), C.YPoints, 1e-9) << "origin " << C.Origin << " y " << C.Y;
    // Lengths never flip.
    EXPECT_DOUBLE_EQ(TZembraTestAccess::LengthToPoints(Engine, C.X), C.Units == 2 ? C.X * 72 : C.X);
  }
}

TEST(TZembraUnitsTest, ConversionsBackGiveTheUserValuesAgain) {
  for (int32_t Origin = 0; Origin <= 3; ++Origin) {
    for (int32_t Units = 0; Units <= 2; ++Units) {
      TTestEngine Engine;
      Engine.SetOrigin(Origin);
      Engine.SetMeasurementUnits(Units);
      // 100 inches is 7200 points, far outside the page, so these values also show that nothing is
      // clamped. With origin 2 in inches, 1 becomes 612 - 72 = 540 and comes back as (612 - 540) /
      // 72 = 1.
      for (double V : {0.0, 1.0, 17.25, 100.0}) {
        EXPECT_NEAR(TZembraTestAccess::XFromPoints(Engine, TZembraTestAccess::XToPoints(Engine, V)), V, 1e-9) << Origin << "/" << Units;
        EXPECT_NEAR(TZembraTestAccess::YFromPoints(Engine, TZembraTestAccess::YToPoints(Engine, V)), V, 1e-9) << Origin << "/" << Units;
        EXPECT_NEAR(TZembraTestAccess::LengthFromPoints(Engine, TZembraTestAccess::LengthToPoints(Engine, V)), V, 1e-9);
      }
    }
  }
}

TEST(TZembraUnitsTest, FlippedCoordinatesFollowThePageSize) {
  TTestEngine Engine;
  SetMediaBox(Engine, 0, 0, 300, 400);
  EXPECT_EQ(TZembraTestAccess::SelectedPageWidth(Engine), 300);
  EXPECT_EQ(TZembraTestAccess::SelectedPageHeight(Engine), 400);
  Engine.SetOrigin(2);
  // The mirrored axes use the new box, not the blank page's 612 x 792: X is 300 - 0, and Y is 400
  // - 100 = 300.
  EXPECT_EQ(TZembraTestAccess::XToPoints(Engine, 0), 300);
  EXPECT_EQ(TZembraTestAccess::YToPoints(Engine, 100), 300);
  // A box given the other way round still has a positive size.
  SetMediaBox(Engine, 500, 600, 100, 100);
  // The size is the distance between the corners whatever their order: 500 to 100 is 400 wide, 600
  // to 100 is 500 high.
  EXPECT_EQ(TZembraTestAccess::SelectedPageWidth(Engine), 400);
  EXPECT_EQ(TZembraTestAccess::SelectedPageHeight(Engine), 500);
}

TEST(TZembraUnitsTest, EachDocumentKeepsItsOwnUnitsAndOrigin) {
  TTestEngine Engine;
  const int32_t First = Engine.SelectedDocument();
  Engine.SetMeasurementUnits(1);
  Engine.SetOrigin(1);

  // NewDocument also selects what it makes: the next two checks read the new document's defaults
  // without a SelectDocument call.
  const int32_t Second = Engine.NewDocument();
  ASSERT_NE(Second, 0);
  EXPECT_EQ(Engine.GetOrigin(), 0);
  EXPECT_EQ(TZembraTestAccess::LengthToPoints(Engine, 10), 10);
  Engine.SetScale(3);

  ASSERT_EQ(Engine.SelectDocument(First), 1);
  EXPECT_EQ(Engine.GetOrigin(), 1);
  // The scale of 3 set on the second document has not reached the first, which still converts
  // millimetres.
  EXPECT_EQ(TZembraTestAccess::LengthToPoints(Engine, 25.4), 71.99999999999999);
  ASSERT_EQ(Engine.SelectDocument(Second), 1);
  EXPECT_EQ(Engine.GetOrigin(), 0);
  EXPECT_EQ(TZembraTestAccess::LengthToPoints(Engine, 1), 3);
}

}  // namespace
}  // namespace zembra
