// The font collection: analysis of loaded font dictionaries into records,
// lookups by object number, and embedded programs installed for this process
// and removed with the collection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/content/PDFFontCollection.h"
#include "pdf/core/PDFObjects.h"
#include "tests/pdf/content/PDFFontTestSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using test::FontStructure;

// Runs font dictionaries through the collection and checks the records that come back.
// FontStructure parses the dictionary text and puts it behind an indirect reference, FindFont
// analyses what the reference leads to, and the tests read the record while the collection is
// alive. The last test also follows an embedded program onto disk, where the file lasts as long as
// the collection, and so uses an inner block to end its life early.
TEST(PDFFontCollectionTest, SimpleFontRecordHasNamesWidthsAndTexts) {
  FontStructure S;
  TPDFFontCollection C;
  // The map covers code 41 alone, so the three codes get their text by different routes: 65 from
  // this map, 66 from Differences and 67 from the base encoding.
  TPDFStream* ToUnicode = S.Structure.NewStream(
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <0391> endbfchar endcmap",
      false);
  TPDFDictionary* Font = S.Parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 67 /Widths [ 500 600 700 ] "
      "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 66 /Zcaron ] >> "
      "/FontDescriptor << /Ascent 800 /Descent -200 /FontBBox [ -10 -220 900 950 ] >> >>");
  Font->Add("ToUnicode", S.Ref(ToUnicode));
  TPDFIndRef* Ref = S.Ref(Font);
  TPDFFontCollectionData* R = C.FindFont(Ref);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(C.FFoundFontData, R);
  EXPECT_EQ(R->ObjNum, Ref->ObjNum);
  EXPECT_EQ(R->FontName, "Foo");
  EXPECT_FALSE(R->IsComposite);
  EXPECT_EQ(R->Enc, "WinAnsiEncoding");
  EXPECT_EQ(R->Encoding[66], "Zcaron");
  EXPECT_EQ(R->Encoding[67], "C");
  EXPECT_EQ(R->Widths[65], 500);
  EXPECT_EQ(R->Widths[67], 700);
  // Widths has three entries for codes 65 to 67, so code 68 has none and reads as 0.
  EXPECT_EQ(R->Widths[68], 0);
  EXPECT_EQ(R->DisplayCSW[65], u"\u0391");  // from ToUnicode
  EXPECT_EQ(R->DisplayCSW[66], u"\u017D");  // from the encoding
  EXPECT_EQ(R->DisplayCS[67], "C");
  ASSERT_EQ(R->DisplayCS2.size(), 1u);
  EXPECT_EQ(R->DisplayCS2[0].StartCode, 0x41u);
  EXPECT_EQ(R->Ascent, 800);
  EXPECT_EQ(R->Bound.Top, 950);
  EXPECT_EQ(R->Bound.Bottom, -220);
  EXPECT_TRUE(R->SingleByteCMap);
  // Analysed once: the same record again.
  EXPECT_EQ(C.FindFont(Ref), R);
  EXPECT_EQ(C.Count(), 1);
}

TEST(PDFFontCollectionTest, StandardAndCompositeFonts) {
  FontStructure S;
  TPDFFontCollection C;
  TPDFFontCollectionData* Helv = C.FindFont(S.Ref(S.Parse("<< /Type /Font /Subtype /Type1 /BaseFont /Arial >>")));
  ASSERT_NE(Helv, nullptr);
  // The dictionary gives no widths and no descriptor, so 667 and 718 can come only from the
  // standard font that Arial stands for.
  EXPECT_EQ(Helv->Widths[65], 667);
  EXPECT_EQ(Helv->Ascent, 718);
  TPDFFontCollectionData* CID = C.FindFont(S.Ref(S.Parse(
      "<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [ << /Subtype /CIDFontType2 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity "
      "/W [ 1 [ 500 600 ] 5 7 400 ] >> ] >>")));
  ASSERT_NE(CID, nullptr);
  EXPECT_TRUE(CID->IsComposite);
  EXPECT_EQ(CID->CIDEncoding, "Identity-H");
  EXPECT_EQ(CID->CIDSystemInfo, "Adobe-Identity-0");
  EXPECT_EQ(CID->CIDToGIDMap, "Identity");
  ASSERT_NE(CID->CIDWidths, nullptr);
  // The W array unfolds to one entry per listed code and one per range: 1 [ 500 600 ] gives "1 1
  // 500" and an entry for code 2, and 5 7 400 stays whole as "5 7 400".
  ASSERT_EQ(CID->CIDWidths->Count(), 3);
  EXPECT_EQ(CID->CIDWidths->Get(0), "1 1 500");
  EXPECT_EQ(CID->CIDWidths->Get(2), "5 7 400");
  EXPECT_EQ(C.FindFont(S.Ref(S.Structure.NewNumeric(1))), nullptr);
  EXPECT_EQ(C.FindFont(nullptr), nullptr);
}

TEST(PDFFontCollectionTest, HostileDictionariesStayWithinBounds) {
  // The cases mix ranges far outside a byte, numbers too large for an integer, wrong element
  // types, and arrays that are too short or end in mid-entry.
  const char* Cases[] = {
      "<< /Subtype /TrueType /FirstChar -40 /LastChar 9999999 /Widths [ 1 2 3 ] >>",
      "<< /Subtype /Type1 /Encoding << /Differences [ 1e30 /a -3 /b (c) 255 /d /e /f ] >> >>",
      "<< /Subtype /Type0 /DescendantFonts [ << /W [ 0 4000000 5 -1 [ 1 ] 3 [ (x) ] ] >> ] >>",
      "<< /Subtype /Type0 /DescendantFonts 7 >>",
      "<< /Subtype /Type1 /FontBBox [ 1 2 ] /FontDescriptor << /FontBBox [ (a) /b 1e300 -1e300 ] >> >>",
  };
  for (const char* Text : Cases) {
    SCOPED_TRACE(Text);
    FontStructure S;
    TPDFFontCollection C;
    // A record is expected even for these dictionaries; its values are left open, because the
    // point is that analysis finishes.
    ASSERT_NE(C.FindFont(S.Ref(S.Parse(Text))), nullptr);
  }
}

TEST(PDFFontCollectionTest, EmbeddedProgramIsInstalledForTheCollectionsLife) {
  const char* File = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  if (!fs::exists(File)) GTEST_SKIP() << File << " is not installed";
  std::ifstream In(File, std::ios::binary);
  const std::string Data((std::istreambuf_iterator<char>(In)), {});
  FontStructure S;
  std::string Installed;
  {
    TPDFFontCollection C;
    // Must be set before FindFont, since a font is analysed once and later lookups return the same
    // record.
    C.FInstallFonts = true;
    TPDFDictionary* Font = S.Parse("<< /Subtype /TrueType /BaseFont /LiberationSans /FontDescriptor << >> >>");
    Font->DictFor("FontDescriptor")->Add("FontFile2", S.Ref(S.Structure.NewStream(Data, true)));
    TPDFFontCollectionData* R = C.FindFont(S.Ref(Font));
    ASSERT_NE(R, nullptr);
    ASSERT_NE(R->Rasterizer, nullptr);
    // Copied out of the record because the path is needed after the collection has gone.
    Installed = R->Rasterizer->FileName;
    ASSERT_EQ(C.ResourceList.Count(), 1);
    EXPECT_EQ(C.ResourceList.Get(0), Installed);
    EXPECT_TRUE(fs::exists(Installed));
    EXPECT_EQ(fs::file_size(Installed), Data.size());
    // A program that is no font is not kept.
    TPDFDictionary* Bad = S.Parse("<< /Subtype /TrueType /FontDescriptor << >> >>");
    Bad->DictFor("FontDescriptor")->Add("FontFile2", S.Ref(S.Structure.NewStream("not a font", false)));
    TPDFFontCollectionData* B = C.FindFont(S.Ref(Bad));
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Rasterizer, nullptr);
    EXPECT_EQ(C.ResourceList.Count(), 1);
  }
  // The closing brace above destroyed the collection, which took its installed file with it.
  EXPECT_FALSE(fs::exists(Installed));
}

}  // namespace
}  // namespace zembra
