// Patterns: the bitmap tiling pattern's stream and registration, and the
// tiling parameters read from a document's pattern dictionary.
#include "pdf/content/PDFPatterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFObjects.h"

namespace zembra {
namespace {

// A structure whose registrations are recorded, numbered from 10.
struct Registry {
  // Each registry has its own structure, so the numbering starts again at 10 in each test.
  TPDFStructure S;
  std::vector<TPDFObject*> Registered;
  std::vector<void*> Senders;
  Registry() {
    // The handler holds a pointer to this registry, so the object must stay where it was built; a
    // copy's handler would still record into the first one.
    S.OnNewIndObj = [this](void* ASender, int32_t& AObjNum, int32_t& AGenNum, TPDFObject* AObj) {
      Senders.push_back(ASender);
      Registered.push_back(AObj);
      // Counted after the push, so the first object gets 9 + 1 = 10.
      AObjNum = 9 + static_cast<int32_t>(Registered.size());
      AGenNum = 0;
    };
  }
};

TPDFBitmap24 RedBlue() {
  // Width and height differ, so code that mixed them up would give other steps, another box and
  // another image header.
  TPDFBitmap24 B;
  B.SetSize(2, 1);
  B.SetPixel(0, 0, 255, 0, 0);
  B.SetPixel(1, 0, 0, 0, 255);
  return B;
}

TEST(PDFPatternsTest, InlineSamplesAreRowsOfRedGreenBlue) {
  // The length of 6 is given because the bytes contain zeros, at which a plain literal would end.
  // The red pixel gives FF 00 00 and the blue one 00 00 FF.
  EXPECT_EQ(FlateDecompress(TPDFPattern::GetInlineStream(RedBlue())), std::string("\xFF\0\0\0\0\xFF", 6));
  TPDFBitmap24 B;
  // Two rows of one pixel show that the rows follow each other from y = 0 on, without padding:
  // each takes three bytes and is not filled up to four.
  B.SetSize(1, 2);
  B.SetPixel(0, 0, 1, 2, 3);
  B.SetPixel(0, 1, 4, 5, 6);
  EXPECT_EQ(FlateDecompress(TPDFPattern::GetInlineStream(B)), std::string("\1\2\3\4\5\6", 6));
}

TEST(PDFPatternsTest, NewPatternBitMapWritesAndRegistersTheTilingPattern) {
  Registry R;
  TPDFPattern P(&R.S, "ZMLP0011aabb");
  EXPECT_EQ(P.FPatternType, 1);
  EXPECT_EQ(P.FMatrix.eM11, 1);
  EXPECT_EQ(P.FMatrix.eM22, 1);
  EXPECT_EQ(P.FXStep, 0);
  const TPDFBitmap24 B = RedBlue();
  ASSERT_TRUE(P.NewPatternBitMap(B));

  ASSERT_EQ(R.Registered.size(), 1u);
  // The pattern passes itself as the sender, and the number set by the handler becomes the
  // reference "10 0 R" below.
  EXPECT_EQ(R.Senders[0], &P);
  ASSERT_NE(P.GetIndRef(), nullptr);
  EXPECT_EQ(P.GetIndRef()->Output(), "10 0 R");
  TPDFStream* LStream = dynamic_cast<TPDFStream*>(R.Registered[0]);
  ASSERT_NE(LStream, nullptr);
  TPDFDictionary* D = LStream->Dictionary();
  EXPECT_EQ(D->EntryFor("Type")->Output(), "/Pattern");
  EXPECT_EQ(D->EntryFor("PatternType")->Output(), "1");
  EXPECT_EQ(D->EntryFor("PaintType")->Output(), "1");
  EXPECT_EQ(D->EntryFor("TilingType")->Output(), "1");
  // Whitespace is removed from both sides, so only the tokens of the array count and not how the
  // writer spaces them.
  EXPECT_EQ(TPDFStructure::KillWhitespace(D->EntryFor("BBox")->Output()), TPDFStructure::KillWhitespace("[0 0 2 1]"));
  EXPECT_EQ(D->EntryFor("XStep")->Output(), "2");
  EXPECT_EQ(D->EntryFor("YStep")->Output(), "1");
  TPDFArray* LMatrix = AsArray(D->EntryFor("Matrix"));
  ASSERT_NE(LMatrix, nullptr);
  ASSERT_EQ(LMatrix->Count(), 6);
  // Compared exactly, without a tolerance, so the values must reach the array unrounded.
  const double kMatrix[6] = {0.00072, 0, 0, 0.00072, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dynamic_cast<TPDFNumeric*>(LMatrix->GetItem(i))->AsDouble(), kMatrix[i]);
  EXPECT_EQ(TPDFStructure::KillWhitespace(D->EntryFor("Resources")->Output()),
            TPDFStructure::KillWhitespace("<< /ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ] >>"));
  // Not compressed again: the content is the text itself.
  EXPECT_FALSE(D->Has("Filter"));
  // An inline image fills the unit square, so the cm line stretches it to the tile of 2 by 1. Only
  // the samples are compressed, as /F /Fl says, and a single carriage return separates ID from
  // them; a further byte there would be read as image data.
  const std::string LExpected = "q \r\n2 0 0 1 0 0 cm\r\nBI\r\n/BPC 8\r\n/H 1\r\n/W 2\r\n/CS /RGB\r\n/F /Fl\r\nID\r" +
                                TPDFPattern::GetInlineStream(B) + "\r\nEI\r\nQ\r\n";
  EXPECT_EQ(LStream->Stream(), LExpected);
  // The length counts the complete content, including the line end after Q.
  EXPECT_EQ(D->EntryFor("Length")->Output(), std::to_string(LExpected.size()));
  // The pattern describes its tile.
  EXPECT_EQ(P.FBBox.Right, 2);
  EXPECT_EQ(P.FBBox.Bottom, 1);
  EXPECT_EQ(P.FXStep, 2);
  EXPECT_EQ(P.FYStep, 1);
}

TEST(PDFPatternsTest, NewPatternBitMapRefusesWhatCannotBeAPattern) {
  {
    SCOPED_TRACE("empty bitmap");
    // An empty bitmap is refused before the handler is called, so no object number is used up.
    Registry R;
    TPDFPattern P(&R.S, "ZMLP1");
    EXPECT_FALSE(P.NewPatternBitMap(TPDFBitmap24()));
    EXPECT_TRUE(R.Registered.empty());
    EXPECT_EQ(P.GetIndRef(), nullptr);
  }
  {
    SCOPED_TRACE("no registration handler");
    // Without a handler the pattern cannot get an object number, so it must not keep a reference
    // either.
    TPDFStructure S;
    TPDFPattern P(&S, "ZMLP1");
    EXPECT_FALSE(P.NewPatternBitMap(RedBlue()));
    EXPECT_EQ(P.GetIndRef(), nullptr);
  }
  {
    SCOPED_TRACE("handler gives no number");
    TPDFStructure S;
    // This handler leaves both numbers as they were passed in, which has to count as a failed
    // registration, or the pattern would refer to an object that has no number.
    S.OnNewIndObj = [](void*, int32_t&, int32_t&, TPDFObject*) {};
    TPDFPattern P(&S, "ZMLP1");
    EXPECT_FALSE(P.NewPatternBitMap(RedBlue()));
    EXPECT_EQ(P.GetIndRef(), nullptr);
  }
  {
    SCOPED_TRACE("no structure");
    TPDFPattern P(nullptr, "ZMLP1");
    EXPECT_FALSE(P.NewPatternBitMap(RedBlue()));
  }
}

// ---------------------------------------------------------------------------
// TZMLPattern

TEST(PDFPatternsTest, NewDocumentPatternHasItsDefaults) {
  TPDFSimpleColorManager M;
  TZMLPattern P(&M);
  EXPECT_EQ(P.FPatternType, ptUnknown);
  EXPECT_EQ(P.FColorManager, &M);
  EXPECT_EQ(P.FSource, nullptr);
  EXPECT_EQ(P.FTileScale, 1);
  EXPECT_EQ(P.FTileImageData.GetSize(), 0);
  // The identity matrix, so a pattern without its own matrix is neither scaled nor moved.
  const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(P.GetMatrix(i), kIdentity[i]);
  EXPECT_EQ(P.GetRGBCount(), 0);
}

TEST(PDFPatternsTest, IndexedReadsGiveZeroOutsideTheirRanges) {
  TZMLPattern P(nullptr);
  for (int i = 0; i < 4; ++i) {
    // Each entry gets its own value, so reading a neighbouring entry would be noticed.
    P.FCoords[i] = i + 1;
    P.FBBox[i] = 10 * (i + 1);
  }
  P.FExtend[0] = true;
  P.FExtend[1] = true;
  P.FXStep = 7;
  P.FYStep = 8;
  P.FRGBList = {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}};
  struct Case {
    const char* Name;
    double Value;
    double Expected;
  };
  // Indexes below and above the range are tried. Coordinates, box, matrix and colours then give 0
  // and the extend flags false, but a step gives 1: index 0 is the x step, 1 the y step, and 2 or
  // -1 neither.
  const Case kCases[] = {
      {"coords 0", P.GetCoords(0), 1},   {"coords 3", P.GetCoords(3), 4},    {"coords 4", P.GetCoords(4), 0},
      {"coords -1", P.GetCoords(-1), 0}, {"bbox 3", P.GetBBox(3), 40},       {"bbox 4", P.GetBBox(4), 0},
      {"matrix 5", P.GetMatrix(5), 0},   {"matrix 3", P.GetMatrix(3), 1},    {"matrix 6", P.GetMatrix(6), 0},
      {"step 0", P.GetStep(0), 7},       {"step 1", P.GetStep(1), 8},        {"step 2", P.GetStep(2), 1},
      {"step -1", P.GetStep(-1), 1},     {"rgb 1 2", P.GetRGB(1, 2), 0.6},   {"rgb 0 0", P.GetRGB(0, 0), 0.1},
      {"rgb 2 0", P.GetRGB(2, 0), 0},    {"rgb -1 0", P.GetRGB(-1, 0), 0},   {"rgb 0 3", P.GetRGB(0, 3), 0},
      {"extend 1", double(P.GetExtend(1)), 1}, {"extend 2", double(P.GetExtend(2)), 0},
      {"extend -1", double(P.GetExtend(-1)), 0},
  };
  for (const Case& C : kCases) EXPECT_EQ(C.Value, C.Expected) << C.Name;
  EXPECT_EQ(P.GetRGBCount(), 2);
}

TEST(PDFPatternsTest, ReadTilingPatternTakesBoxStepsAndMatrix) {
  struct Case {
    const char* Dictionary;
    TZMLPatternType Type;
    double Box[4];
    double XStep, YStep;
    double Matrix[6];
  };
  // The box is put in order, so [10 20 0 0] becomes 0 0 10 20. A missing step is taken from the
  // box: -2 to 8 gives a y step of 10. A matrix without six entries is ignored. Tiling type 1 and
  // a box of four numbers are required; without them nothing is taken over and the type stays
  // unknown.
  const Case kCases[] = {
      {"<< /TilingType 1 /BBox [0 0 10 20] /XStep 12 /YStep 22 >>", ptColorTile, {0, 0, 10, 20}, 12, 22,
       {1, 0, 0, 1, 0, 0}},
      {"<< /TilingType 1 /BBox [10 20 0 0] >>", ptColorTile, {0, 0, 10, 20}, 10, 20, {1, 0, 0, 1, 0, 0}},
      {"<< /TilingType 1 /BBox [-5 8 5 -2] /XStep 3 /Matrix [2 0 0 2 10 20] >>", ptColorTile, {-5, -2, 5, 8}, 3, 10,
       {2, 0, 0, 2, 10, 20}},
      {"<< /TilingType 1 /BBox [0 0 4 4] /Matrix [1 2 3] >>", ptColorTile, {0, 0, 4, 4}, 4, 4, {1, 0, 0, 1, 0, 0}},
      {"<< /TilingType 2 /BBox [0 0 10 20] >>", ptUnknown, {0, 0, 0, 0}, 0, 0, {1, 0, 0, 1, 0, 0}},
      {"<< /BBox [0 0 10 20] >>", ptUnknown, {0, 0, 0, 0}, 0, 0, {1, 0, 0, 1, 0, 0}},
      {"<< /TilingType 1 /BBox [0 0 10] >>", ptUnknown, {0, 0, 0, 0}, 0, 0, {1, 0, 0, 1, 0, 0}},
      {"<< /TilingType 1 /BBox [0 0 10 (x)] >>", ptUnknown, {0, 0, 0, 0}, 0, 0, {1, 0, 0, 1, 0, 0}},
      {"<< /TilingType 1 /BBox 5 >>", ptUnknown, {0, 0, 0, 0}, 0, 0, {1, 0, 0, 1, 0, 0}},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(C.Dictionary);
    TPDFStructure S;
    TPDFDictionary* D = dynamic_cast<TPDFDictionary*>(S.Decode(C.Dictionary));
    ASSERT_NE(D, nullptr);
    TZMLPattern P(nullptr);
    P.ReadTilingPattern(D, nullptr);
    EXPECT_EQ(P.FPatternType, C.Type);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(P.GetBBox(i), C.Box[i]) << i;
    EXPECT_EQ(P.FXStep, C.XStep);
    EXPECT_EQ(P.FYStep, C.YStep);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(P.GetMatrix(i), C.Matrix[i]) << i;
    // The pattern keeps the dictionary pointer it was given, and only when the reading succeeded.
    EXPECT_EQ(P.FSource, C.Type == ptColorTile ? D : nullptr);
  }
  TZMLPattern P(nullptr);
  P.ReadTilingPattern(nullptr, nullptr);
  EXPECT_EQ(P.FPatternType, ptUnknown);
}

TEST(PDFPatternsTest, ReadTilingPatternFollowsReferences) {
  TPDFStructure S;
  // Objects 1 to 3: the tiling type, the box and the x step.
  TPDFObject* LObjects[] = {S.NewNumeric(1), S.Decode("[0 0 6 9]"), S.NewNumeric(2)};
  TPDFDictionary* D = dynamic_cast<TPDFDictionary*>(S.Decode("<< /TilingType 1 0 R /BBox 2 0 R /XStep 3 0 R >>"));
  ASSERT_NE(D, nullptr);
  const auto Lookup = [&](TPDFIndRef* ARef) -> TPDFObject* {
    return ARef->ObjNum >= 1 && ARef->ObjNum <= 3 ? LObjects[ARef->ObjNum - 1] : nullptr;
  };
  {
    SCOPED_TRACE("through the pattern's own lookup");
    TZMLPattern P(nullptr);
    // With this handler set, references are resolved through it; the structure has no lookup of
    // its own at this point.
    P.FOnFindObject = Lookup;
    P.ReadTilingPattern(D, nullptr);
    EXPECT_EQ(P.FPatternType, ptColorTile);
    EXPECT_EQ(P.GetBBox(3), 9);
    EXPECT_EQ(P.GetStep(0), 2);
    // The dictionary has no y step, so the height of the box, 9 - 0, is used.
    EXPECT_EQ(P.GetStep(1), 9);
  }
  {
    SCOPED_TRACE("through the structure's lookup");
    S.OnIndObjLookup = [&](TPDFObject*, int32_t AObjNum, int32_t, TPDFObject*& AObj) {
      AObj = AObjNum >= 1 && AObjNum <= 3 ? LObjects[AObjNum - 1] : nullptr;
    };
    // No handler is set on this pattern, so the references have to go through the structure's
    // lookup.
    TZMLPattern P(nullptr);
    P.ReadTilingPattern(D, nullptr);
    EXPECT_EQ(P.FPatternType, ptColorTile);
    EXPECT_EQ(P.GetStep(0), 2);
    // An object that is not a reference comes back as it is, while a reference to the unknown
    // object 99 and a null pointer both give null.
    EXPECT_EQ(P.FindObject(S.NewNumeric(4))->Output(), "4");
    EXPECT_EQ(P.FindObject(S.NewIndirectRef(99, 0)), nullptr);
    EXPECT_EQ(P.FindObject(nullptr), nullptr);
  }
}

}  // namespace
}  // namespace zembra
