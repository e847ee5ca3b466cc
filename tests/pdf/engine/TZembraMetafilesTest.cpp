// Metafiles through the engine's operations: a picture drawn in EMF+ records
// only is refused with its own code, option -1 rasterises a picture into a
// bitmap drawn by the raster device, and every damaged metafile of the
// corpus converts or fails (also rasterised), never crashing; this last
// check is small and runs under the sanitizers too.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "pdf/content/EMFBuilderSupport.h"
#include "pdf/content/PDFMetafileCanvas.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/engine/TZembra.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using emftest::TEMFBuilder;

// An EMF+ comment record: "EMF+" and one EMF+ record of AType.
void EMFPlusComment(TEMFBuilder& B, uint16_t AType) {
  ByteString Body;
  TEMFBuilder::U32(Body, 16);          // data size
  TEMFBuilder::U32(Body, 0x2B464D45);  // "EMF+"
  TEMFBuilder::U16(Body, AType);
  TEMFBuilder::U16(Body, 0);
  TEMFBuilder::U32(Body, 12);
  TEMFBuilder::U32(Body, 0);
  B.Raw(70, Body);
}

TEST(TZembraMetafilesTest, PicturesInEMFPlusRecordsOnlyAreRefusedWithTheirCode) {
  struct TCase {
    const char* Name;
    bool Plus, Drawing;
    int32_t Code;  // 0: the picture is made
  } const Cases[] = {
      {"EMF+ records only", true, false, zeMetafileEMFPlusOnly},
      {"a dual picture: EMF+ and enhanced drawing records", true, true, 0},
      {"no drawing at all", false, false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEMFBuilder B;
    if (C.Plus) {
      EMFPlusComment(B, 0x4001);  // header
      EMFPlusComment(B, 0x400A);  // fill rectangles
    }
    if (C.Drawing) B.Rec(43, {10, 10, 500, 500});
    for (int32_t Options : {0, -1}) {
      TZembra E;
      const int32_t ID = E.AddImageFromString(B.Bytes(), Options);
      EXPECT_EQ(ID != 0, C.Code == 0) << Options;
      EXPECT_EQ(E.LastErrorCode(), C.Code) << Options;
      TMemoryStream In(B.Bytes());
      EXPECT_EQ(E.ImportEMFFromStream(In, 0, Options == -1 ? 1 : 0) != 0, C.Code == 0) << Options;
      EXPECT_EQ(E.LastErrorCode(), C.Code) << Options;
    }
  }
}

TEST(TZembraMetafilesTest, UnreadablePicturesAreRefusedWithTheirCode) {
  TEMFBuilder B;
  B.Rec(43, {10, 10, 500, 500});
  const ByteString Whole = B.Bytes();
  ByteString BadHeader = Whole;
  BadHeader[8 * 4 + 8] = 'X';  // the " EMF" signature
  const ByteString Cases[] = {Whole.substr(0, 60), BadHeader, ByteString("not a picture at all"),
                              ByteString("\xD7\xCD\xC6\x9A", 4)};
  for (const ByteString& Data : Cases) {
    SCOPED_TRACE(Data.size());
    for (int32_t Options : {0, -1}) {
      TZembra E;
      EXPECT_EQ(E.AddImageFromString(Data, Options), 0);
      EXPECT_EQ(E.LastErrorCode(), zeImageUnreadable) << Options;
      TMemoryStream In(Data);
      EXPECT_EQ(E.ImportEMFFromStream(In, 0, Options == -1 ? 1 : 0), 0);
      EXPECT_EQ(E.LastErrorCode(), zeImageUnreadable) << Options;
    }
  }
}

TEST(TZembraMetafilesTest, OptionMinusOneRasterisesThePicture) {
  // A 40 x 20 mm picture: its own pixel size at 96 dpi is 151 x 76.
  TEMFBuilder B(4000, 2000, 1000, 1000, 100, 100);
  B.Rec(39, {1, 0, 0x0000FF, 0}).Rec(37, {1}).Rec(43, {0, 0, 200, 200});
  TZembra E;
  ASSERT_NE(E.AddImageFromString(B.Bytes(), -1), 0);
  EXPECT_EQ(E.ImageWidth(), 151);
  EXPECT_EQ(E.ImageHeight(), 76);
  TMemoryStream In(B.Bytes());
  ASSERT_NE(E.ImportEMFFromStream(In, 0, 1), 0);
  EXPECT_EQ(E.ImageWidth(), 151);
  // The recording canvas rasterised with option -1.
  TZembra Canvas;
  TPDFMetafileCanvas* DC = Canvas.GetCanvasDC(100, 50);
  ASSERT_NE(DC, nullptr);
  DC->SetBrush(0x00FF00);
  DC->Rectangle(10, 10, 60, 40);
  EXPECT_EQ(Canvas.LoadFromCanvasDC(96, -1), 1);
}

TEST(TZembraMetafilesTest, DamagedCorpusFilesConvertOrFail) {
  const fs::path Dir = fs::path(TREVALO_CORPUS_DIR) / "emf" / "emf-corrupted";
  if (!fs::is_directory(Dir)) GTEST_SKIP() << "no damaged metafiles at " << Dir;
  int Files = 0, Refused = 0;
  for (const fs::directory_entry& F : fs::directory_iterator(Dir)) {
    SCOPED_TRACE(F.path().filename().string());
    ++Files;
    for (int32_t Options : {0, -1}) {
      // The raster device draws the smaller files only, to keep the
      // sanitizer run short; every file is converted.
      if (Options == -1 && fs::file_size(F.path()) > 256 * 1024) continue;
      TZembra E;
      const int32_t ID = E.AddImageFromFile(F.path().u16string(), Options);
      const int32_t Code = E.LastErrorCode();
      // Made, or refused with the code that says why: unreadable, or drawn
      // in EMF+ only.
      if (ID != 0) {
        EXPECT_EQ(Code, 0);
        EXPECT_GT(E.ImageWidth(), 0);
      } else {
        EXPECT_TRUE(Code == zeImageUnreadable || Code == zeMetafileEMFPlusOnly) << Code;
        ++Refused;
      }
    }
  }
  EXPECT_GT(Files, 0);
  std::printf("%d damaged files, %d conversions refused\n", Files, Refused);
}

}  // namespace
}  // namespace zembra
