// The metafile converter on metafiles built record by record: golden
// operator sequences for the drawing records, the object table, saved
// contexts and clipping; mapping modes, header proportions and colour
// references; text and bitmaps; damaged and hostile records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EMFBuilderSupport.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFMetafileReader.h"

using namespace zembra;
using emftest::TEMFBuilder;

namespace {

// One metafile described by the records it adds, with the exact operator text it must produce.
// Line breaks and number formatting count as part of the result.
struct TGoldenCase {
  const char* Name;
  std::function<void(TEMFBuilder&)> Build;
  const char* Expected;
};

// Every case gets its own builder and converter, so no pen, clip or position carries over. A
// failed conversion leaves this function at once and skips the cases after it.
void CheckGolden(const std::vector<TGoldenCase>& ACases) {
  for (const TGoldenCase& C : ACases) {
    SCOPED_TRACE(C.Name);
    TEMFBuilder B;
    C.Build(B);
    emftest::TConversion Conv;
    const ByteString Content = Conv.Run(B.Bytes());
    ASSERT_TRUE(Conv.Ok);
    // On a mismatch the actual text is printed between markers, so it can be compared with, or
    // copied into, the expected string.
    EXPECT_EQ(emftest::Body(Content), C.Expected) << "@@" << C.Name << "@@\n" << emftest::Body(Content) << "@@END";
    // Each q needs its Q. An open graphics state would pass its clip and colours on to whatever is
    // painted next.
    EXPECT_EQ(emftest::QBalance(Content), 0);
  }
}

// The high bit marks a stock object instead of an entry in the metafile's object table: kStock | 7
// is the black pen, while a bare 7 would be table entry 7.
constexpr int32_t kStock = int32_t(0x80000000u);

}  // namespace

// Metafile y runs down and page y runs up. With the default builder a point (x, y) comes out as
// (x, 1000 - y), so (200, 300) becomes 200 700. Pen and brush settings are written when something
// is drawn, so selecting objects alone leaves no output.
TEST(TPDFMetafileDrawing, GoldenOperatorSequences) {
  CheckGolden({
      {"moveto lineto with the black pen",
       [](TEMFBuilder& B) { B.Rec(37, {kStock | 7}).Rec(27, {100, 100}).Rec(54, {200, 300}); }, "0 0 0 RG\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "100 900 m 200 700 l S\n"},
      {"lineto without a pen only moves",
       [](TEMFBuilder& B) { B.Rec(37, {kStock | 8}).Rec(54, {200, 300}).Rec(37, {kStock | 7}).Rec(54, {300, 300}); }, "0 0 0 RG\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "200 700 m 300 700 l S\n"},
      {"polygon even-odd with the default brush",
       [](TEMFBuilder& B) { B.Poly(3, {{0, 0}, {100, 0}, {100, 100}}); }, "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "h\n"
         "B*\n"},
      {"polygon winding", [](TEMFBuilder& B) { B.Rec(19, {2}).Poly(3, {{0, 0}, {100, 0}, {100, 100}}); }, "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "h\n"
         "B\n"},
      {"polyline and polyline16 are stroked, never closed",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 5}).Rec(37, {kStock | 7});
         // The last argument writes the points as 16-bit values. Both record forms must give the
         // same path.
         B.Poly(4, {{0, 0}, {10, 10}}).Poly(87, {{0, 0}, {10, 10}}, true);
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "10 990 l\n"
         "S\n"
         "0 1000 m\n"
         "10 990 l\n"
         "S\n"},
      {"polylineto strokes from the current position and moves",
       [](TEMFBuilder& B) { B.Poly(6, {{10, 10}, {20, 10}, {20, 20}}).Rec(37, {kStock | 7}).Rec(54, {30, 30}); }, "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "10 990 l\n"
         "20 990 l\n"
         "20 980 l\n"
         "S\n"
         "0 0 0 RG\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "20 980 m 30 970 l S\n"},
      {"polybezier of 4 and of 6 points",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 5}).Rec(37, {kStock | 7});
         B.Poly(2, {{0, 0}, {10, 0}, {20, 10}, {30, 30}});
         // The first point starts the curve and the next three complete it. Two points are left
         // over, too few for another curve, so the output equals that of the four-point record.
         B.Poly(2, {{0, 0}, {10, 0}, {20, 10}, {30, 30}, {40, 40}, {50, 50}});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "10 1000 20 990 30 970 c\n"
         "S\n"
         "0 1000 m\n"
         "10 1000 20 990 30 970 c\n"
         "S\n"},
      {"polybezierto from the current position",
       [](TEMFBuilder& B) { B.Rec(27, {5, 5}).Poly(5, {{10, 0}, {20, 10}, {30, 30}}); }, "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "5 995 m\n"
         "10 1000 20 990 30 970 c\n"
         "S\n"},
      {"polypolyline strokes its figures as one path",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 7});
         // After the bounds come 2 figures, 5 points in all, then the counts 2 and 3 and the
         // points. Two moves followed by a single S show that the figures form one path.
         B.Rec(7, {0, 0, -1, -1, 2, 5, 2, 3, 0, 0, 10, 0, 50, 50, 60, 50, 70, 60});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "10 1000 l\n"
         "50 950 m\n"
         "60 950 l\n"
         "70 940 l\n"
         "S\n"},
      {"polypolygon and polypolygon16 paint their figures together",
       [](TEMFBuilder& B) {
         B.Rec(8, {0, 0, -1, -1, 2, 6, 3, 3, 0, 0, 10, 0, 10, 10, 50, 50, 60, 50, 60, 60});
         // Built by hand because the counts stay 32-bit here while the points are 16-bit. It
         // describes the same two triangles as the record before it.
         ByteString P;
         TEMFBuilder::I32s(P, {0, 0, -1, -1, 2, 6, 3, 3});
         for (int V : {0, 0, 10, 0, 10, 10, 50, 50, 60, 50, 60, 60}) TEMFBuilder::U16(P, uint16_t(V));
         B.Raw(91, P);
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "10 1000 l\n"
         "10 990 l\n"
         "h\n"
         "50 950 m\n"
         "60 950 l\n"
         "60 940 l\n"
         "h\n"
         "B*\n"
         "0 1000 m\n"
         "10 1000 l\n"
         "10 990 l\n"
         "h\n"
         "50 950 m\n"
         "60 950 l\n"
         "60 940 l\n"
         "h\n"
         "B*\n"},
      {"polydraw closed triangle is stroked",
       [](TEMFBuilder& B) {
         ByteString P;
         TEMFBuilder::I32s(P, {0, 0, -1, -1, 4, 0, 0, 10, 0, 10, 10, 0, 0});
         // One type byte for each point: 6 moves, 2 draws a line, and 3 is a line with the closing
         // bit 1 added, which yields the h after the fourth point.
         P += ByteString("\x06\x02\x02\x03", 4);
         B.Raw(56, P);
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "10 1000 l\n"
         "10 990 l\n"
         "0 1000 l\n"
         "h\n"
         "S\n"},
      {"rectangle, roundrect and ellipse",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 7});
         // The rounded corners come from a 20 x 10 ellipse, so their radii are 10 and 5. The
         // ellipse box of 10 to 111 comes out as 9.5 to 110.5, half a unit to the left, and
         // likewise half a unit up.
         B.Rec(43, {10, 20, 110, 70}).Rec(44, {10, 20, 110, 70, 20, 10}).Rec(42, {10, 20, 111, 71});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "10 930 100 50 re\n"
         "B\n"
         "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "10 935 m\n"
         "10 932.2386 14.4772 930 20 930 c\n"
         "100 930 l\n"
         "105.5228 930 110 932.2386 110 935 c\n"
         "110 975 l\n"
         "110 977.7614 105.5228 980 100 980 c\n"
         "20 980 l\n"
         "14.4772 980 10 977.7614 10 975 c\n"
         "10 935 l\n"
         "B\n"
         "9.5 955 m\n"
         "9.5 940.9167 32.1096 929.5 60 929.5 c\n"
         "87.8904 929.5 110.5 940.9167 110.5 955 c\n"
         "110.5 969.0833 87.8904 980.5 60 980.5 c\n"
         "32.1096 980.5 9.5 969.0833 9.5 955 c\n"
         "B\n"},
      {"nothing drawn without pen and brush",
       [](TEMFBuilder& B) { B.Rec(37, {kStock | 5}).Rec(37, {kStock | 8}).Rec(43, {10, 20, 110, 70}); }, ""},
      {"arc clockwise from right to top: three quarters, stroked",
       [](TEMFBuilder& B) {
         // Direction 2 is clockwise. Starting at the right of the circle and ending at the top,
         // the arc passes the bottom and the left side and needs three quarter curves.
         B.Rec(37, {kStock | 7}).Rec(57, {2});
         B.Rec(45, {0, 0, 200, 200, 200, 100, 100, 0});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "200 900 m\n"
         "200 844.7715 155.2285 800 100 800 c\n"
         "44.7715 800 0 844.7715 0 900 c\n"
         "0 955.2285 44.7715 1000 100 1000 c\n"
         "S\n"},
      {"pie and chord counterclockwise; arcto draws from the position and moves",
       [](TEMFBuilder& B) {
         // Without a direction record the same end points enclose just the upper right quarter.
         // The pie begins at the centre (100, 100), while the chord closes straight from end to
         // start.
         B.Rec(47, {0, 0, 200, 200, 200, 100, 100, 0}).Rec(46, {0, 0, 200, 200, 200, 100, 100, 0});
         // The position is still (0, 0), so arcto first draws a line from there to the arc's
         // start. It ends at (100, 0), where the next line begins.
         B.Rec(55, {0, 0, 200, 200, 200, 100, 100, 0}).Rec(37, {kStock | 7}).Rec(54, {150, 150});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "100 900 m\n"
         "200 900 l\n"
         "200 955.2285 155.2285 1000 100 1000 c\n"
         "h\n"
         "B*\n"
         "200 900 m\n"
         "200 955.2285 155.2285 1000 100 1000 c\n"
         "h\n"
         "B*\n"
         "0 1000 m\n"
         "200 900 l\n"
         "200 955.2285 155.2285 1000 100 1000 c\n"
         "S\n"
         "0 0 0 RG\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "100 1000 m 150 850 l S\n"},
      {"anglearc draws from the position",
       [](TEMFBuilder& B) {
         // Centre and radius are integers but the two angles are floats, so the record is put
         // together as raw bytes. From 0 over 90 degrees the arc runs from (150, 100) up to (100,
         // 50), after a line from the current position.
         ByteString P;
         TEMFBuilder::I32s(P, {100, 100, 50});
         TEMFBuilder::F32(P, 0);
         TEMFBuilder::F32(P, 90);
         B.Rec(37, {kStock | 7}).Raw(41, P);
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "150 900 l\n"
         "150 927.6142 127.6142 950 100 950 c\n"
         "S\n"},
      {"shapes inside a path join it and are painted with it",
       [](TEMFBuilder& B) {
         // Between records 59 and 60 shapes are collected and not painted. Filling them together
         // by the even-odd rule leaves the ellipse as a hole in the square. Here its box stays at
         // 20 to 80, without the half-unit shift of a directly drawn ellipse.
         B.Rec(59, {}).Rec(43, {0, 0, 100, 100}).Rec(42, {20, 20, 80, 80}).Rec(60, {}).Rec(62, {0, 0, -1, -1});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "0 900 l\n"
         "100 900 l\n"
         "100 1000 l\n"
         "h\n"
         "80 950 m\n"
         "80 966.5685 66.5685 980 50 980 c\n"
         "33.4315 980 20 966.5685 20 950 c\n"
         "20 933.4315 33.4315 920 50 920 c\n"
         "66.5685 920 80 933.4315 80 950 c\n"
         "h\n"
         "f*\n"},
      {"path bracket filled",
       [](TEMFBuilder& B) {
         // Record 61 closes the figure and gives the h. The path has to be ended by 60 before 62
         // can paint it.
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {100, 0}).Rec(54, {100, 100}).Rec(61, {}).Rec(60, {}).Rec(62, {0, 0, -1, -1});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "h\n"
         "f*\n"},
      {"stroke-and-fill, stroke and abort",
       [](TEMFBuilder& B) {
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {100, 0}).Rec(60, {}).Rec(63, {0, 0, -1, -1});
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {0, 100}).Rec(60, {}).Rec(64, {0, 0, -1, -1});
         // The third path is dropped by record 68, so none of its points appear in the expected
         // text.
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {5, 5}).Rec(60, {}).Rec(68, {});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "B*\n"
         "0 1000 m\n"
         "0 900 l\n"
         "S\n"},
      {"fillrgn of two rectangles with a red brush",
       [](TEMFBuilder& B) {
         // Colours keep red in the low byte, so 0x0000FF is red. The brush is never selected: the
         // region record names it by its table number.
         B.Rec(39, {1, 0, 0x0000FF, 0});
         // The region data is 64 bytes, a 32-byte header and two rectangles of 16 bytes. The last
         // two numbers lie beyond them and have no effect. The zero bounds in the header do not
         // limit the fill either.
         B.Rec(71, {0, 0, -1, -1, 64, 1, 32, 1, 2, 32, 0, 0, 0, 0, 0, 0, 10, 10, 20, 20, 30, 30, 40, 40});
       },
       "0 0 0 RG\n"
         "1 0 0 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "0 990 l\n"
         "10 990 l\n"
         "10 1000 l\n"
         "h\n"
         "20 980 m\n"
         "20 970 l\n"
         "30 970 l\n"
         "30 980 l\n"
         "h\n"
         "f\n"},
      {"setpixelv keeps the fill colour", [](TEMFBuilder& B) { B.Rec(15, {10, 10, 0x00FF00}).Rec(43, {0, 0, 5, 5}); }, "0 0 0 RG\n"
         "0 1 0 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "9 988 3 3 re\n"
         "f\n"
         "1 1 1 rg\n"
         "0 995 5 5 re\n"
         "B\n"},
      {"gradient rectangle white to black over 4 units, equal colours",
       [](TEMFBuilder& B) {
         ByteString P;
         TEMFBuilder::I32s(P, {0, 0, -1, -1, 3, 2, 0});
         // Writes one vertex: two 32-bit coordinates, then 16-bit red, green and blue of equal
         // value and a zero alpha.
         auto V = [&](int X, int Y, int C) {
           TEMFBuilder::I32s(P, {X, Y});
           for (int K = 0; K < 3; ++K) TEMFBuilder::U16(P, uint16_t(C));
           TEMFBuilder::U16(P, 0);
         };
         // A channel is divided by 65536, so 0xFF00 gives 0.9961. Over four units the colour falls
         // by a quarter each time: 0.7471, 0.498, 0.249.
         V(0, 0, 0xFF00);
         V(4, 10, 0);
         // Has the same colour as the vertex before it, so the second rectangle needs no strips
         // and becomes one plain fill. Both vertices have y = 10, which makes its height 0.
         V(10, 10, 0);
         // Each rectangle is a pair of vertex numbers, and vertex 1 serves as the end of the first
         // and the start of the second.
         TEMFBuilder::I32s(P, {0, 1, 1, 2});
         B.Raw(118, P);
       },
       "0.9961 0.9961 0.9961 RG\n"
         "10 M 2 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m 0 990 l S\n"
         "0.7471 0.7471 0.7471 RG\n"
         "1 1000 m 1 990 l S\n"
         "0.498 0.498 0.498 RG\n"
         "2 1000 m 2 990 l S\n"
         "0.249 0.249 0.249 RG\n"
         "3 1000 m 3 990 l S\n"
         "0 0 0 rg\n"
         "4 990 6 0 re\n"
         "f\n"},
      {"gradient triangle on one line draws one span",
       [](TEMFBuilder& B) {
         ByteString P;
         TEMFBuilder::I32s(P, {0, 0, -1, -1, 3, 1, 2});
         for (int X : {0, 2, 4}) {
           TEMFBuilder::I32s(P, {X, 5});
           for (int K = 0; K < 4; ++K) TEMFBuilder::U16(P, 0);
         }
         TEMFBuilder::I32s(P, {0, 1, 2});
         B.Raw(118, P);
       },
       ""},
  });
}

// Created objects are stored under the number given in their record and take effect when record 37
// selects them. The first case selects the black stock pen before pen 1, and its line comes out
// red and 4 wide. In the last case a restore of five levels with one save undoes that one, and the
// next restore finds nothing to undo.
TEST(TPDFMetafileObjects, GoldenOperatorSequences) {
  CheckGolden({
      {"createpen dashed, selected later",
       [](TEMFBuilder& B) { B.Rec(38, {1, 1, 4, 0, 0x0000FF}).Rec(37, {kStock | 7}).Rec(37, {1}).Rec(27, {0, 0}).Rec(54, {10, 0}); }, "1 0 0 RG\n"
         "10 M 4 w 0 J 0 j\n"
         "[ 3 3] 0 d\n"
         "0 1000 m 10 1000 l S\n"},
      {"null pen from extcreatepen stops outlines",
       [](TEMFBuilder& B) { B.Rec(37, {kStock | 7}).Rec(95, {2, 0, 0, 0, 0, 5, 1, 0, 0, 0, 0}).Rec(37, {2}).Rec(43, {0, 0, 10, 10}); }, "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "f\n"},
      {"hatched brush paints in the background colour",
       [](TEMFBuilder& B) { B.Rec(25, {0x00FF00}).Rec(39, {3, 2, 0x0000FF, 1}).Rec(37, {3}).Rec(43, {0, 0, 10, 10}); }, "0 0 0 RG\n"
         "0 1 0 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "B\n"},
      {"stock 9 and 15 select nothing, deleted object stays selected",
       [](TEMFBuilder& B) {
         // Deleting brush 4 while it is selected does not take it away from the drawing state, and
         // selecting undefined stock numbers changes nothing either.
         B.Rec(39, {4, 0, 0xFF0000, 0}).Rec(37, {4}).Rec(40, {4}).Rec(37, {kStock | 9}).Rec(37, {kStock | 15});
         // Number 4 no longer exists, so this selection is ignored as well and the rectangle is
         // still filled blue.
         B.Rec(37, {4}).Rec(43, {0, 0, 10, 10});
       },
       "0 0 0 RG\n"
         "0 0 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "B\n"},
      {"savedc, clip, restoredc closes both states",
       [](TEMFBuilder& B) {
         // The save opens one graphics state and the clip a second one inside it, so a single
         // restore writes two Q lines. It also undoes the selection of the black brush: the
         // rectangle is white again.
         B.Rec(33, {}).Rec(30, {0, 0, 100, 100}).Rec(37, {kStock | 4}).Rec(34, {-1}).Rec(43, {0, 0, 10, 10});
       },
       "q\n"
         "q\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "0 900 l\n"
         "h\n"
         "W n\n"
         "Q\n"
         "Q\n"
         "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "B\n"},
      {"intersectcliprect twice keeps the second only",
       [](TEMFBuilder& B) { B.Rec(30, {0, 0, 100, 100}).Rec(30, {10, 10, 20, 20}).Rec(43, {0, 0, 10, 10}); }, "q\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "0 900 l\n"
         "h\n"
         "W n\n"
         "Q\n"
         "q\n"
         "10 990 m\n"
         "20 990 l\n"
         "20 980 l\n"
         "10 980 l\n"
         "h\n"
         "W n\n"
         "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "B\n"
         "Q\n"},
      {"extselectcliprgn copy without data removes the clip, keeps colours",
       [](TEMFBuilder& B) {
         // Mode 5 replaces the clip, and with a data size of 0 there is no new one. Closing the
         // clip's q also discards colours on the page, so pen and brush are written again. Nothing
         // was restored in the metafile, so the brush remains black.
         B.Rec(30, {0, 0, 100, 100}).Rec(37, {kStock | 4}).Rec(75, {0, 5}).Rec(43, {0, 0, 10, 10});
       },
       "q\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "0 900 l\n"
         "h\n"
         "W n\n"
         "Q\n"
         "0 0 0 RG\n"
         "0 0 0 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "B\n"},
      {"extselectcliprgn of two rectangles",
       [](TEMFBuilder& B) {
         // The same region data as in the fill case, now preceded by its size and the combining
         // mode. Both rectangles go into one clipping path, which is closed at the end although
         // nothing is drawn.
         B.Rec(75, {64, 1, 32, 1, 2, 32, 0, 0, 0, 0, 0, 0, 10, 10, 20, 20, 30, 30, 40, 40});
       },
       "q\n"
         "0 1000 m\n"
         "10 1000 l\n"
         "10 990 l\n"
         "0 990 l\n"
         "h\n"
         "20 980 m\n"
         "30 980 l\n"
         "30 970 l\n"
         "20 970 l\n"
         "h\n"
         "W n\n"
         "Q\n"},
      {"selectclippath copy: the inside by the fill mode, alternate",
       [](TEMFBuilder& B) {
         // The path becomes the new clip. The default fill mode is alternate, hence W* and not W.
         // The figure was not closed by a record, so no h is written.
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {100, 0}).Rec(54, {100, 100}).Rec(60, {}).Rec(67, {5});
       },
       "q\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "W* n\n"
         "Q\n"},
      {"selectclippath and, winding",
       [](TEMFBuilder& B) {
         // Record 19 with 2 switches to winding before the path is used, which turns the clip
         // operator into W. With no clip in place, combining by mode 1 leaves the path as it is.
         B.Rec(19, {2}).Rec(59, {}).Rec(27, {0, 0}).Rec(54, {100, 0}).Rec(54, {100, 100}).Rec(60, {}).Rec(67, {1});
       },
       "q\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "W n\n"
         "Q\n"},
      {"restoredc beyond the saves stops",
       [](TEMFBuilder& B) { B.Rec(33, {}).Rec(34, {-5}).Rec(34, {-1}).Rec(43, {0, 0, 10, 10}); }, "q\n"
         "Q\n"
         "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "B\n"},
  });
}

// ---------------------------------------------------------------------------
// Mapping, header and colours

namespace {

// The line drawn from logical (0, 0) to (10, 10) after ASetup.
ByteString LineAfter(const std::function<void(TEMFBuilder&)>& ASetup, TEMFBuilder B = TEMFBuilder()) {
  // Selected before the setup runs, so the line is visible in every case. The builder is a copy,
  // and records added here do not reach the caller's.
  B.Rec(37, {kStock | 7});
  ASetup(B);
  B.Rec(27, {0, 0}).Rec(54, {10, 10});
  emftest::TConversion Conv;
  const ByteString Body = emftest::Body(Conv.Run(B.Bytes()));
  // The text ends with a line break, so the search starts one character before it and finds the
  // break ahead of the last line. If there is just one line, npos + 1 is 0 and the whole text is
  // returned.
  const size_t At = Body.rfind("\n", Body.size() - 2);
  return Body.substr(At + 1);
}

}  // namespace

// With the default header one output unit is 0.1 mm. Ten units of mode 4 are 0.1 inch, or 25.4 of
// them; ten of mode 6 are 10 / 1440 inch, or 1.7639. In modes 2 to 7 y grows upwards, which takes
// the line above 1000, while in modes 1 and 8 it goes down.
TEST(TPDFMetafileMapping, MappingModes) {
  struct {
    int32_t Mode;
    const char* Line;
  } const kCases[] = {
      {1, "0 1000 m 10 990 l S\n"},
      {2, "0 1000 m 10 1010 l S\n"},
      {3, "0 1000 m 1 1001 l S\n"},
      {4, "0 1000 m 25.4 1025.4 l S\n"},
      {5, "0 1000 m 2.54 1002.54 l S\n"},
      {6, "0 1000 m 1.7639 1001.7639 l S\n"},
      {7, "0 1000 m 10 1010 l S\n"},
      {8, "0 1000 m 10 990 l S\n"},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Mode);
    EXPECT_EQ(LineAfter([&](TEMFBuilder& B) { B.Rec(17, {C.Mode}); }), C.Line);
  }
}

// Scale is viewport extent over window extent. In the first case it is 200 / 100 = 2 across and
// 400 / 100 = 4 down, and with the origin at (5, 5) the point (10, 10) lands on (25, 45), written
// as 25 955. Mode 7 uses the smaller factor, 2, on both axes. Extents are ignored in the fixed
// modes.
TEST(TPDFMetafileMapping, WindowViewportScalingAndWorldTransform) {
  struct {
    const char* Name;
    // Adds the mapping records under test. LineAfter draws its line after them, so the line shows
    // their combined effect.
    std::function<void(TEMFBuilder&)> Setup;
    const char* Line;
  } const kCases[] = {
      {"anisotropic window and viewport",
       [](TEMFBuilder& B) { B.Rec(17, {8}).Rec(9, {100, 100}).Rec(11, {200, 400}).Rec(12, {5, 5}); },
       "5 995 m 25 955 l S\n"},
      {"window extent 0 keeps the mapping", [](TEMFBuilder& B) { B.Rec(17, {8}).Rec(9, {0, 0}); }, "0 1000 m 10 990 l S\n"},
      {"scaleviewportext in mode 8 doubles the picture",
       [](TEMFBuilder& B) { B.Rec(17, {8}).Rec(31, {2, 1, 2, 1}); }, "0 1000 m 20 980 l S\n"},
      {"scaleviewportext in a fixed mode changes nothing",
       [](TEMFBuilder& B) { B.Rec(31, {2, 1, 2, 1}); }, "0 1000 m 10 990 l S\n"},
      {"scalewindowext by one half in mode 8 doubles the picture",
       [](TEMFBuilder& B) { B.Rec(17, {8}).Rec(9, {100, 100}).Rec(11, {100, 100}).Rec(32, {1, 2, 1, 2}); },
       "0 1000 m 20 980 l S\n"},
      {"scalewindowext in mode 2 changes nothing",
       [](TEMFBuilder& B) { B.Rec(17, {2}).Rec(32, {1, 2, 1, 2}); }, "0 1000 m 10 1010 l S\n"},
      {"scale with a zero denominator changes nothing",
       [](TEMFBuilder& B) { B.Rec(17, {8}).Rec(32, {1, 0, 1, 0}); }, "0 1000 m 10 990 l S\n"},
      {"window and viewport extents are ignored in the fixed modes",
       [](TEMFBuilder& B) { B.Rec(9, {1000, 1000}).Rec(11, {10, 10}).Rec(17, {2}).Rec(9, {1, 1}); },
       "0 1000 m 10 1010 l S\n"},
      {"isotropic keeps one scale on both axes",
       [](TEMFBuilder& B) { B.Rec(17, {7}).Rec(9, {100, 100}).Rec(11, {200, 400}); }, "0 1000 m 20 980 l S\n"},
      {"world transform scale 2",
       [](TEMFBuilder& B) {
         ByteString X;
         // The four matrix factors come first and then the x and y shift, all as floats.
         for (float V : {2.f, 0.f, 0.f, 2.f, 0.f, 0.f}) TEMFBuilder::F32(X, V);
         B.Raw(35, X);
       },
       "0 1000 m 20 980 l S\n"},
      {"modify world transform: identity resets",
       [](TEMFBuilder& B) {
         ByteString X;
         for (float V : {2.f, 0.f, 0.f, 2.f, 0.f, 0.f}) TEMFBuilder::F32(X, V);
         B.Raw(35, X);
         // Appended to the bytes already sent, so record 36 carries the doubling matrix again.
         // Mode 1 has to ignore that matrix and go back to identity, which the unscaled line
         // proves.
         TEMFBuilder::U32(X, 1);
         B.Raw(36, X);
       },
       "0 1000 m 10 990 l S\n"},
      {"modify world transform: right multiply a translation",
       [](TEMFBuilder& B) {
         ByteString X;
         for (float V : {1.f, 0.f, 0.f, 1.f, 5.f, 5.f}) TEMFBuilder::F32(X, V);
         // Mode 3 multiplies the given matrix onto the current one, so the shift of (5, 5) moves
         // both ends of the line.
         TEMFBuilder::U32(X, 3);
         B.Raw(36, X);
       },
       "5 995 m 15 985 l S\n"},
      {"a world transform of NaN is refused",
       [](TEMFBuilder& B) {
         ByteString X;
         // If this were accepted, each x coordinate computed from it would be NaN too, and no
         // valid number could be written. The previous transform stays in use.
         for (float V : {NAN, 0.f, 0.f, 1.f, 0.f, 0.f}) TEMFBuilder::F32(X, V);
         B.Raw(35, X);
       },
       "0 1000 m 10 990 l S\n"},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(LineAfter(C.Setup), C.Line);
  }
}

// The shorter side of the picture is 1000 units and the longer one is scaled to match: a frame of
// 20000 x 10000 gives 2000 x 1000. With the factor 0.001 put in front, the final size is 2 x 1.
TEST(TPDFMetafileMapping, HeaderProportions) {
  struct {
    const char* Name;
    TEMFBuilder Builder;
    // The lower right corner of the picture in logical units. A line to it from the origin must
    // end at the full width and at y = 0.
    std::pair<int, int> To;
    const char* Line;
  } const kCases[] = {
      {"wider than high: x up to W/H", TEMFBuilder(20000, 10000, 2000, 1000, 200, 100), {2000, 1000}, "0 1000 m 2000 0 l S\n"},
      {"taller than wide: y up to H/W", TEMFBuilder(10000, 20000, 1000, 2000, 100, 200), {1000, 2000}, "0 2000 m 1000 0 l S\n"},
      {"square", TEMFBuilder(), {1000, 1000}, "0 1000 m 1000 0 l S\n"},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    // The table is const and adding records changes a builder, so each case works on a copy.
    TEMFBuilder B = C.Builder;
    B.Rec(37, {kStock | 7}).Rec(27, {0, 0}).Rec(54, {C.To.first, C.To.second});
    emftest::TConversion Conv;
    const ByteString Body = emftest::Body(Conv.Run(B.Bytes()));
    EXPECT_EQ(Body.substr(Body.rfind("\n", Body.size() - 2) + 1), C.Line);
  }
  // The content is scaled by 0.001 inside the stream.
  emftest::TConversion Conv;
  // Position 0 means that the scaling stands before everything else. Operators written ahead of it
  // would be a thousand times too large.
  EXPECT_EQ(Conv.Run(TEMFBuilder().Bytes()).find("0.001 0 0 0.001 0 0 cm\n"), 0u);
}

TEST(TPDFMetafileMapping, ColourReferences) {
  // A high byte of 1 marks a palette index: 5 gives 0x800080. Index 0x14 has no colour of its own
  // here and comes back as the number itself. For 2, 0 and 0xFF the high byte is dropped and the
  // other three bytes are the colour.
  const std::pair<uint32_t, uint32_t> kCases[] = {
      {0x01000005, 0x800080}, {0x0100000F, 0x00FFFF}, {0x02123456, 0x123456}, {0x010000F6, 0xF0FBFF},
      {0x010000FF, 0xFFFFFF}, {0x01000014, 0x000014}, {0x00ABCDEF, 0xABCDEF}, {0xFF000001, 0x000001},
  };
  for (auto [Ref, RGB] : kCases) EXPECT_EQ(ColorRefToRGB(Ref), RGB) << std::hex << Ref;
}

TEST(TPDFMetafileObjects, MiterLimitReachesThePainterWithThePen) {
  struct {
    float Limit;
    // A limit of 1 reaches the page as 1.4, while 4 passes through unchanged. The usual line, 10
    // M, contains neither text, so it cannot satisfy the search by accident.
    const char* Expected;
  } const kCases[] = {{1.0f, "1.4 M"}, {4.0f, "4 M"}};
  for (const auto& C : kCases) {
    TEMFBuilder B;
    ByteString L;
    TEMFBuilder::F32(L, C.Limit);
    // The limit is a float and needs a raw record. It comes before the pen is created and used,
    // because the pen settings are written when the line is drawn.
    B.Raw(58, L).Rec(38, {1, 0, 1, 0, 0}).Rec(37, {1}).Rec(27, {0, 0}).Rec(54, {5, 5});
    emftest::TConversion Conv;
    EXPECT_NE(Conv.Run(B.Bytes()).find(C.Expected), ByteString::npos) << C.Limit;
  }
}

// ---------------------------------------------------------------------------
// Hostile and damaged input

TEST(TPDFMetafileInput, DamagedRecordsEndCleanly) {
  struct {
    const char* Name;
    std::function<ByteString()> Make;
    // False where the header is refused. A bad record after a good header ends or skips work but
    // still counts as a conversion, with what was drawn so far.
    bool Ok;
  } const kCases[] = {
      {"not a metafile", [] { return ByteString(200, 'x'); }, false},
      {"zero frame",
       [] {
         // A frame without size gives no proportions to scale by, so the file is rejected as a
         // whole.
         TEMFBuilder B(0, 0);
         return B.Bytes();
       },
       false},
      {"record size 0 stops the walk",
       [] {
         TEMFBuilder B;
         B.Rec(37, {kStock | 7});
         ByteString S = B.Bytes();
         ByteString Bad;
         TEMFBuilder::U32(Bad, 54);
         // The walk moves on by the record size, so 0 would keep it on this record for ever.
         TEMFBuilder::U32(Bad, 0);
         // The final record takes 20 bytes. The bad one is put in front of it, so the walk must
         // meet the bad one first.
         return S.substr(0, S.size() - 20) + Bad + S.substr(S.size() - 20);
       },
       true},
      {"record size beyond the file", [] {
         TEMFBuilder B;
         ByteString S = B.Bytes();
         ByteString Bad;
         TEMFBuilder::U32(Bad, 54);
         // Added to the current offset, this size may pass the range of a signed 32-bit number.
         // The end record is left off, so the file stops right here.
         TEMFBuilder::U32(Bad, 0x7FFFFFF0);
         return S.substr(0, S.size() - 20) + Bad;
       },
       true},
      {"point count of 2^31",
       [] {
         TEMFBuilder B;
         // This count is negative when read as signed and 2^31 when read as unsigned. The next
         // record has the largest positive count, so that both readings are tried. Each holds just
         // two points.
         B.Rec(3, {0, 0, -1, -1, int32_t(0x80000000u), 1, 1, 2, 2});
         B.Rec(3, {0, 0, -1, -1, int32_t(0x7FFFFFFF), 1, 1, 2, 2});
         // Both the number of figures and the number of points are far more than the record can
         // hold, so memory must not be reserved by either of them.
         B.Rec(8, {0, 0, -1, -1, int32_t(0x7FFFFFFF), int32_t(0x7FFFFFFF), 3});
         // Two figures of five points each are announced, but the record ends after a single
         // point.
         B.Rec(7, {0, 0, -1, -1, 2, int32_t(0xFFFFFFFF), 5, 5, 0, 0});
         B.Rec(56, {0, 0, -1, -1, int32_t(0x7FFFFFFF), 1, 1});
         B.Rec(71, {0, 0, -1, -1, 64, 1, 32, 1, 2, int32_t(0x7FFFFFFF)});
         B.Rec(75, {64, 1, 32, 1, 2, int32_t(0x7FFFFFFF)});
         B.Rec(96, {0, 0, -1, -1, 1, 0, 0, int32_t(0x7FFFFFFF)});
         B.Rec(84, {0, 0, -1, -1, 1, 0, 0, 5, 5, int32_t(0x7FFFFFFF), 76, 0, 0, 0, -1, -1, 0});
         // Here the length is harmless and the text offset is not: it is 16 below 2^32, or -16 if
         // read as signed, and points outside the record in both cases.
         B.Rec(84, {0, 0, -1, -1, 1, 0, 0, 5, 5, 2, int32_t(0xFFFFFFF0), 0, 0, 0, -1, -1, 0});
         B.Rec(118, {0, 0, -1, -1, int32_t(0x7FFFFFFF), int32_t(0x7FFFFFFF), 2});
         return B.Bytes();
       },
       true},
      {"a bitmap of 2^31 pixels claimed with a few bytes",
       [] {
         TEMFBuilder B;
         ByteString P;
         // The last four numbers place the bitmap header at 100 with 40 bytes and the pixels at
         // 140 with 16. Offsets count from the record's start: 8 bytes of type and size plus 23
         // numbers of 4 bytes make 100.
         TEMFBuilder::I32s(P, {0, 0, -1, -1, 0, 0, 10, 10, 0x00CC0020, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 100, 40, 140, 16});
         // A header of 40 bytes for 65536 x 65536 pixels of 24 bits, followed by 16 bytes of pixel
         // data. The offsets are valid, so the size must be checked against the data present.
         TEMFBuilder::I32s(P, {40, 0x10000, 0x10000, 0x00180001, 0, 0, 0, 0, 0, 0});
         P += ByteString(16, '\x7F');
         return B.Raw(76, P).Bytes();
       },
       true},
      {"gradients of huge extent stop at the work cap",
       [] {
         TEMFBuilder B;
         ByteString P;
         TEMFBuilder::I32s(P, {0, 0, -1, -1, 3, 1, 2});
         // The corners are up to 4000000000 apart, more than a signed 32-bit difference can hold.
         for (auto [X, Y] : {std::pair{-2000000000, -2000000000}, {2000000000, 0}, {0, 2000000000}}) {
           TEMFBuilder::I32s(P, {X, Y});
           // Each 32-bit number fills two 16-bit channels. With the low half first, this makes red
           // 0xFF00 and leaves the others 0.
           TEMFBuilder::I32s(P, {0x0000FF00, 0});
         }
         TEMFBuilder::I32s(P, {0, 1, 2});
         B.Raw(118, P);
         ByteString Q;
         TEMFBuilder::I32s(Q, {0, 0, -1, -1, 2, 1, 0});
         // One rectangle 4000000000 units wide. Strips of one unit, as in the small gradient
         // above, would never finish in reasonable time or space, so the work has to be capped.
         TEMFBuilder::I32s(Q, {-2000000000, 0, 0xFF00, 0, 2000000000, 10, 0, 0, 0, 1});
         return B.Raw(118, Q).Bytes();
       },
       true},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    emftest::TConversion Conv;
    const ByteString Content = Conv.Run(C.Make());
    EXPECT_EQ(Conv.Ok, C.Ok);
    // A refused file has no content worth checking. For the others the states must balance, and
    // the output must stay under 64 MiB however large the claimed sizes are.
    if (C.Ok) {
      EXPECT_EQ(emftest::QBalance(Content), 0);
      EXPECT_LT(Content.size(), size_t(64) << 20);
    }
  }
}

TEST(TPDFMetafileInput, SavesAndClipsStayBalancedAndBounded) {
  TEMFBuilder B;
  // Saves without matching restores, so the converter has to limit how many it keeps and close
  // those still open at the end.
  for (int I = 0; I < 3000; ++I) B.Rec(33, {});
  // Each round makes a rectangle path and intersects the clip with it. Every such clip can nest
  // another graphics state in the output.
  for (int I = 0; I < 500; ++I) B.Rec(59, {}).Rec(43, {0, 0, 5, 5}).Rec(60, {}).Rec(67, {1});
  for (int I = 0; I < 10; ++I) B.Rec(34, {1});
  B.Rec(75, {64, 2, 32, 1, 1, 16, 0, 0, 0, 0, 0, 0, 10, 10});
  emftest::TConversion Conv;
  const ByteString Content = Conv.Run(B.Bytes());
  ASSERT_TRUE(Conv.Ok);
  EXPECT_EQ(emftest::QBalance(Content), 0);
  size_t Qs = 0;
  // Advancing by one character lets two neighbouring q lines share the line break between them.
  // Skipping the whole match would miss every second one in a run.
  for (size_t At = 0; (At = Content.find("\nq\n", At)) != ByteString::npos; ++At) ++Qs;
  // Compares with the sum of both limits and not with the thousands of records sent, so nesting
  // stays bounded however long the input is.
  EXPECT_LE(Qs, size_t(TPDFMetafile::kMaxSavedContexts + TPDFMetafile::kMaxClipStates + 2));
}

TEST(TPDFMetafileInput, ReaderChecksEveryField) {
  // A record of type 1 and size 12 with one field, 0x7FFFFFFF, stored low byte first. The field
  // ends exactly at the end of the record.
  const uint8_t Bytes[12] = {1, 0, 0, 0, 12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  const TEMFRecord R(Bytes, 12);
  EXPECT_EQ(R.I32(8), 0x7FFFFFFF);
  // Four bytes from offset 10 would reach past byte 11. The result is 0, not a value made from the
  // two bytes that exist.
  EXPECT_EQ(R.U32(10), 0u);
  // Cut to 32 bits this offset would be 0 and the read would return the type, 1. A result of 0
  // shows that the full offset is checked.
  EXPECT_EQ(R.U32(uint64_t(1) << 40), 0u);
  // Four bytes are available and five are wanted. The answer is empty, not a shortened piece.
  EXPECT_TRUE(R.Bytes(8, 5).empty());
  // Limits a claimed count to the items that fit: (12 - 8) / 4 = 1. A negative count gives 0.
  EXPECT_EQ(R.FitCount(8, int64_t(1) << 31, 4), 1u);
  EXPECT_EQ(R.FitCount(8, -1, 4), 0u);
  // The start lies beyond the record, where an unsigned 12 - 100 would wrap to a huge remainder.
  // The count must be 0.
  EXPECT_EQ(R.FitCount(100, 5, 4), 0u);
}
