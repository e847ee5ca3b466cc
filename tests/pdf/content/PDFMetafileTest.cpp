// The metafile converter on metafiles built record by record: golden
// operator sequences for the drawing records, the object table, saved
// contexts and clipping; mapping modes, header proportions and colour
// references; text and bitmaps; damaged and hostile records.
#include <gtest/gtest.h>

#include <functional>

#include "EMFBuilderSupport.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFMetafileReader.h"

using namespace zembra;
using emftest::TEMFBuilder;

namespace {

struct TGoldenCase {
  const char* Name;
  std::function<void(TEMFBuilder&)> Build;
  const char* Expected;
};

void CheckGolden(const std::vector<TGoldenCase>& ACases) {
  for (const TGoldenCase& C : ACases) {
    SCOPED_TRACE(C.Name);
    TEMFBuilder B;
    C.Build(B);
    emftest::TConversion Conv;
    const ByteString Content = Conv.Run(B.Bytes());
    ASSERT_TRUE(Conv.Ok);
    EXPECT_EQ(emftest::Body(Content), C.Expected) << "@@" << C.Name << "@@\n" << emftest::Body(Content) << "@@END";
    EXPECT_EQ(emftest::QBalance(Content), 0);
  }
}

constexpr int32_t kStock = int32_t(0x80000000u);

}  // namespace

TEST(TPDFMetafileDrawing, GoldenOperatorSequences) {
  CheckGolden({
      {"moveto lineto with the black pen",
       [](TEMFBuilder& B) { B.Rec(37, {kStock | 7}).Rec(27, {100, 100}).Rec(54, {200, 300}); }, "0 0 0 RG\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "100 900 m 200 700 l S\n"},
      {"lineto without a pen only moves", [](TEMFBuilder& B) { B.Rec(54, {200, 300}).Rec(37, {kStock | 7}).Rec(54, {300, 300}); }, "0 0 0 RG\n"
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
         "f*\n"},
      {"polygon winding", [](TEMFBuilder& B) { B.Rec(19, {2}).Poly(3, {{0, 0}, {100, 0}, {100, 100}}); }, "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "h\n"
         "f\n"},
      {"polyline closes, polyline16 does not",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 5}).Rec(37, {kStock | 7});
         B.Poly(4, {{0, 0}, {10, 10}}).Poly(87, {{0, 0}, {10, 10}}, true);
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "10 990 l\n"
         "h\n"
         "S\n"
         "0 1000 m\n"
         "10 990 l\n"
         "S\n"},
      {"polylineto strokes from the first point and moves",
       [](TEMFBuilder& B) { B.Poly(6, {{10, 10}, {20, 10}, {20, 20}}).Rec(37, {kStock | 7}).Rec(54, {30, 30}); }, "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "10 990 m\n"
         "20 990 l\n"
         "20 980 l\n"
         "h\n"
         "S\n"
         "0 0 0 RG\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "20 980 m 30 970 l S\n"},
      {"polybezier of 4 and of 6 points",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 5}).Rec(37, {kStock | 7});
         B.Poly(2, {{0, 0}, {10, 0}, {20, 10}, {30, 30}});
         B.Poly(2, {{0, 0}, {10, 0}, {20, 10}, {30, 30}, {40, 40}, {50, 50}});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m\n"
         "10 1000 20 990 30 970 c\n"
         "h\n"
         "S\n"
         "0 1000 m\n"
         "10 1000 20 990 30 970 c\n"
         "h\n"
         "S\n"},
      {"polybezierto from the current position",
       [](TEMFBuilder& B) { B.Rec(27, {5, 5}).Poly(5, {{10, 0}, {20, 10}, {30, 30}}); }, "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "5 995 m\n"
         "10 1000 20 990 30 970 c\n"
         "h\n"
         "f*\n"},
      {"polypolyline draws lines per figure",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 7});
         B.Rec(7, {0, 0, -1, -1, 2, 5, 2, 3, 0, 0, 10, 0, 50, 50, 60, 50, 70, 60});
       },
       "0 0 0 RG\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 1000 m 10 1000 l S\n"
         "50 950 m 60 950 l S\n"
         "60 950 m 70 940 l S\n"},
      {"polypolygon paints once, polypolygon16 per figure",
       [](TEMFBuilder& B) {
         B.Rec(8, {0, 0, -1, -1, 2, 6, 3, 3, 0, 0, 10, 0, 10, 10, 50, 50, 60, 50, 60, 60});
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
         "0 1000 l\n"
         "10 1000 l\n"
         "10 990 l\n"
         "h\n"
         "50 950 m\n"
         "50 950 l\n"
         "60 950 l\n"
         "60 940 l\n"
         "h\n"
         "f*\n"
         "0 1000 m\n"
         "0 1000 l\n"
         "10 1000 l\n"
         "10 990 l\n"
         "h\n"
         "f*\n"
         "50 950 m\n"
         "50 950 l\n"
         "60 950 l\n"
         "60 940 l\n"
         "h\n"
         "f*\n"},
      {"polydraw closed triangle",
       [](TEMFBuilder& B) {
         ByteString P;
         TEMFBuilder::I32s(P, {0, 0, -1, -1, 4, 0, 0, 10, 0, 10, 10, 0, 0});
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
         "f*\n"},
      {"rectangle, roundrect and ellipse",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 7});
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
      {"nothing drawn without pen and brush", [](TEMFBuilder& B) { B.Rec(37, {kStock | 5}).Rec(43, {10, 20, 110, 70}); }, ""},
      {"arc clockwise from right to top",
       [](TEMFBuilder& B) {
         B.Rec(37, {kStock | 7}).Rec(57, {2});
         B.Rec(45, {0, 0, 200, 200, 200, 100, 100, 0});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "200 900 m\n"
         "200 955.2246 155.2346 999.9945 100.01 1000 c\n"
         "B\n"},
      {"pie and chord counterclockwise, arcto moves",
       [](TEMFBuilder& B) {
         B.Rec(47, {0, 0, 200, 200, 200, 100, 100, 0}).Rec(46, {0, 0, 200, 200, 200, 100, 100, 0});
         B.Rec(55, {0, 0, 200, 200, 200, 100, 100, 0}).Rec(37, {kStock | 7}).Rec(54, {150, 150});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "100 900 m\n"
         "100.01 1000 l\n"
         "155.2346 999.9945 200 955.2246 200 900 c\n"
         "h\n"
         "f\n"
         "100.01 1000 m\n"
         "155.2346 999.9945 200 955.2246 200 900 c\n"
         "h\n"
         "f\n"
         "100.01 1000 m\n"
         "155.2346 999.9945 200 955.2246 200 900 c\n"
         "f\n"
         "0 0 0 RG\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "100 1000 m 150 850 l S\n"},
      {"anglearc",
       [](TEMFBuilder& B) {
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
         "150 900 m\n"
         "150 927.6142 127.6142 950 100 950 c\n"
         "B\n"},
      {"path bracket filled",
       [](TEMFBuilder& B) {
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {100, 0}).Rec(54, {100, 100}).Rec(61, {}).Rec(60, {}).Rec(62, {0, 0, -1, -1});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 0 m\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "100 900 l\n"
         "h\n"
         "f*\n"},
      {"stroke-and-fill, stroke and abort",
       [](TEMFBuilder& B) {
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {100, 0}).Rec(60, {}).Rec(63, {0, 0, -1, -1});
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {0, 100}).Rec(60, {}).Rec(64, {0, 0, -1, -1});
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {5, 5}).Rec(60, {}).Rec(68, {});
       },
       "0 0 0 RG\n"
         "1 1 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 0 m\n"
         "0 1000 m\n"
         "100 1000 l\n"
         "B\n"
         "0 0 m\n"
         "0 1000 m\n"
         "0 900 l\n"
         "S\n"},
      {"fillrgn of two rectangles with a red brush",
       [](TEMFBuilder& B) {
         B.Rec(39, {1, 0, 0x0000FF, 0});
         B.Rec(71, {0, 0, -1, -1, 64, 1, 32, 1, 2, 32, 0, 0, 0, 0, 0, 0, 10, 10, 20, 20, 30, 30, 40, 40});
       },
       "0 0 0 RG\n"
         "1 0 0 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 0 m\n"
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
         "f\n"},
      {"gradient rectangle white to black over 4 units, equal colours",
       [](TEMFBuilder& B) {
         ByteString P;
         TEMFBuilder::I32s(P, {0, 0, -1, -1, 3, 2, 0});
         auto V = [&](int X, int Y, int C) {
           TEMFBuilder::I32s(P, {X, Y});
           for (int K = 0; K < 3; ++K) TEMFBuilder::U16(P, uint16_t(C));
           TEMFBuilder::U16(P, 0);
         };
         V(0, 0, 0xFF00);
         V(4, 10, 0);
         V(10, 10, 0);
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
         "10 M 1 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "f\n"},
      {"hatched brush paints in the background colour",
       [](TEMFBuilder& B) { B.Rec(25, {0x00FF00}).Rec(39, {3, 2, 0x0000FF, 1}).Rec(37, {3}).Rec(43, {0, 0, 10, 10}); }, "0 0 0 RG\n"
         "0 1 0 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "f\n"},
      {"stock 9 and 15 select nothing, deleted object stays selected",
       [](TEMFBuilder& B) {
         B.Rec(39, {4, 0, 0xFF0000, 0}).Rec(37, {4}).Rec(40, {4}).Rec(37, {kStock | 9}).Rec(37, {kStock | 15});
         B.Rec(37, {4}).Rec(43, {0, 0, 10, 10});
       },
       "0 0 0 RG\n"
         "0 0 1 rg\n"
         "10 M 0.001 w 0 J 0 j\n"
         "[] 0 d\n"
         "0 990 10 10 re\n"
         "f\n"},
      {"savedc, clip, restoredc closes both states",
       [](TEMFBuilder& B) {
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
         "f\n"},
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
         "f\n"
         "Q\n"},
      {"extselectcliprgn copy without data removes the clip, keeps colours",
       [](TEMFBuilder& B) {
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
         "f\n"},
      {"extselectcliprgn of two rectangles",
       [](TEMFBuilder& B) {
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
      {"selectclippath copy",
       [](TEMFBuilder& B) {
         B.Rec(59, {}).Rec(27, {0, 0}).Rec(54, {100, 0}).Rec(54, {100, 100}).Rec(60, {}).Rec(67, {5});
       },
       "q\n"
         "0 0 m\n"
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
         "f\n"},
  });
}
