/*
 * Checks fixed expected values for colour conversion, from plain CMYK, RGB and Lab numbers up to
 * the colour spaces that PDF arrays describe. The fixture parses array text into objects, a colour
 * space loads them, and for Separation and DeviceN spaces GetColor then leaves a packed colour and
 * a PostScript text to be read back. The spaces convert through one shared colour manager, and a
 * Lab space writes its own white point and range into it. Separation and DeviceN results are
 * cached, so the cache tests depend on the order of their calls. The last tests read the embedded
 * sRGB profile byte by byte and look up resources.
 */
#include "pdf/content/PDFColorManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "pdf/core/PDFObjects.h"
#include "resources/ZembraResources.h"

using namespace zembra;

namespace {

// The expected components are written with four to six decimals, so a tighter bound would fail on
// their rounding alone.
constexpr double kEps = 1e-4;

// Red sits in the lowest byte, so Packed(0, 0, 255) is 0xFF0000. Nothing is masked: a component
// above 255 would spill into the next one.
TColor Packed(int R, int G, int B) { return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16); }

// ---- CMYK, RGB and Lab conversions ----

struct TCMYKCase {
  TPDFCMYKColor In;
  TPDFRGBColor Want;
};

// The half-black case shows the weighting: white has red 1 and the black corner 0.1373, whose mean
// is 0.56865. With cyan and magenta both at 0.5, four corners count a quarter each.
TEST(PDFSimpleColorManagerTest, CMYKToRGBInterpolatesTheCornerTable) {
  // Expected values worked out by hand from the corner table: a corner gives
  // its own colour, a point between corners their weighted mean.
  const TCMYKCase Cases[] = {
      {{0, 0, 0, 0}, {1, 1, 1}},
      {{1, 1, 1, 1}, {0, 0, 0}},
      {{0, 0, 0, 0.5}, {0.56865, 0.5608, 0.56275}},
      {{1, 0, 0, 0}, {0, 0.6784, 0.9373}},
      {{0, 1, 0, 0}, {0.9255, 0, 0.549}},
      {{1, 1, 1, 0}, {0.2118, 0.2119, 0.2235}},
      {{0.5, 0.5, 0, 0}, {0.526475, 0.46765, 0.7647}},
      {{0, 0, 1, 0.25}, {0.77745, 0.73725, 0}},
  };
  TPDFSimpleColorManager M;
  for (const TCMYKCase& C : Cases) {
    const TPDFRGBColor R = M.CMYK2RGB(C.In);
    SCOPED_TRACE(testing::Message() << C.In.Cyan << " " << C.In.Magenta << " " << C.In.Yellow << " "
                                    << C.In.Black);
    EXPECT_NEAR(R.Red, C.Want.Red, kEps);
    EXPECT_NEAR(R.Green, C.Want.Green, kEps);
    EXPECT_NEAR(R.Blue, C.Want.Blue, kEps);
  }
}

TEST(PDFSimpleColorManagerTest, RGBToColorClampsAndRoundsHalvesToEven) {
  TPDFSimpleColorManager M;
  // 1.2 and -0.1 are clamped to 1 and 0 before scaling. 0.5 * 255 = 127.5 goes to its even
  // neighbour 128, and 128 * 65536 + 255 = 8388863.
  EXPECT_EQ(M.RGB2Color({1.2, -0.1, 0.5}), 8388863u);  // 255, 0, 128
  EXPECT_EQ(M.RGB2Color({0, 0, 1}), Packed(0, 0, 255));
  EXPECT_EQ(M.RGB2Color({0, 1, 0}), Packed(0, 255, 0));
  // 63.75 rounds up to 64 and 191.25 down to 191, so plain truncation would fail here.
  EXPECT_EQ(M.RGB2Color({0.25, 0.75, 0.5}), Packed(64, 191, 128));
}

struct TLabCase {
  TPDFLabColor In;
  TPDFRGBColor Want;
};

// Inputs outside the Lab range are clamped before the conversion, and channels that leave 0 to 1
// afterwards come back as exactly 0 or 1, as green and blue do in the fifth case.
TEST(PDFSimpleColorManagerTest, LabToRGBThroughXYZAndTheSRGBCurve) {
  // Worked out with the formulas: L* inverse, the XYZ matrix, the sRGB curve.
  const TLabCase Cases[] = {
      {{100, 0, 0}, {1, 1, 1}},
      {{0, 0, 0}, {0, 0, 0}},
      {{50, 0, 0}, {0.466362, 0.466344, 0.466303}},
      {{60, 40, -30}, {0.677213, 0.467517, 0.766663}},
      {{60, 300, -300}, {0.724652, 0, 1}},  // a and b clamped to the range
      {{150, 0, 0}, {1, 1, 1}},              // L clamped to 100
  };
  TPDFSimpleColorManager M;
  for (const TLabCase& C : Cases) {
    const TPDFRGBColor R = M.Lab2RGB(C.In);
    SCOPED_TRACE(testing::Message() << C.In.L << " " << C.In.a << " " << C.In.b);
    EXPECT_NEAR(R.Red, C.Want.Red, kEps);
    EXPECT_NEAR(R.Green, C.Want.Green, kEps);
    EXPECT_NEAR(R.Blue, C.Want.Blue, kEps);
  }
  EXPECT_EQ(M.RGB2Color(M.Lab2RGB({100, 0, 0})), Packed(255, 255, 255));
}

TEST(PDFSimpleColorManagerTest, LabToXYZUsesTheWhitePointAndTheLinearBranch) {
  TPDFSimpleColorManager M;
  ASSERT_TRUE(M.SetWhitePoint(0.9642, 1, 0.8249));
  // At L = 100 with a and b zero, all three cube-root terms are 1, so the result must be the white
  // point itself.
  const TPDFXYZColor W = M.Lab2XYZ({100, 0, 0});
  EXPECT_NEAR(W.X, 0.9642, 1e-9);
  EXPECT_NEAR(W.Y, 1, 1e-9);
  EXPECT_NEAR(W.Z, 0.8249, 1e-9);
  // L = 5: fy = 21/116 lies below 6/29, so Y = (fy - 4/29) * 108/841.
  const TPDFXYZColor D = M.Lab2XYZ({5, 0, 0});
  // The linear branch gives about 0.00554 here. The cubic branch would give about 0.00593, far
  // outside the tolerance, so taking the wrong branch is noticed.
  EXPECT_NEAR(D.Y, (21.0 / 116 - 4.0 / 29) * 108 / 841, 1e-12);
}

TEST(PDFSimpleColorManagerTest, WhitePointNeedsPositiveXZAndYOfOne) {
  struct {
    double X, Y, Z;
    bool Accepted;
  } const Cases[] = {
      {0.9642, 1, 0.8249, true},
      {0.9642, 0.9, 0.8249, false},
      {0, 1, 0.8249, false},
      {0.9642, 1, -1, false},
  };
  for (const auto& C : Cases) {
    TPDFSimpleColorManager M;
    // An accepted point that differs from the default is set first. A refused call must then bring
    // back kDefaultWhitePoint; without this line the test could not tell a reset from a point left
    // unchanged.
    M.SetWhitePoint(0.5, 1, 0.5);
    EXPECT_EQ(M.SetWhitePoint(C.X, C.Y, C.Z), C.Accepted);
    const TPDFXYZColor Want = C.Accepted ? TPDFXYZColor{C.X, C.Y, C.Z} : kDefaultWhitePoint;
    EXPECT_EQ(M.WhitePoint.X, Want.X);
    EXPECT_EQ(M.WhitePoint.Y, Want.Y);
    EXPECT_EQ(M.WhitePoint.Z, Want.Z);
  }
}

// ---- Colour spaces read from PDF objects ----

class ColorSpaceTest : public testing::Test {
 protected:
  // The cast is right only for an array, which type letter 'A' marks. EXPECT_EQ does not stop the
  // test, so the text passed in must really describe an array.
  TPDFArray* Array(const char* Text) {
    TPDFObject* Obj = S.Decode(Text);
    EXPECT_EQ(Obj->SpyType, 'A') << Text;
    return static_cast<TPDFArray*>(Obj);
  }
  // A stream-based function (type 0 or 4) over the given data.
  TPDFStream* FunctionStream(const char* Dict, const ByteString& Data) {
    // There is no type check before this cast: Dict must be the text of a dictionary. The data
    // goes in separately because the dictionary text holds no stream bytes.
    auto* D = static_cast<TPDFDictionary*>(S.Decode(Dict));
    return S.NewStreamWithDict(Data, D);
  }

  TPDFStructure S;
  // Tests hand out this manager's address, so it has to outlive their colour spaces. As a fixture
  // member it does, and each test starts with a new one.
  TPDFSimpleColorManager M;
};

TEST_F(ColorSpaceTest, LabSpaceReadsWhitePointAndRangeAndScalesSamples) {
  TPDFLabColorSpace Lab;
  ASSERT_TRUE(Lab.LoadFromArray(Array("[/Lab <</WhitePoint [0.9642 1 0.8249] /Range [-50 50 -60 60]>>]")));
  EXPECT_EQ(Lab.FWhitePoint.X, 0.9642);
  EXPECT_EQ(Lab.FLabRange.aMin, -50);
  EXPECT_EQ(Lab.FLabRange.bMax, 60);
  EXPECT_DOUBLE_EQ(Lab.ScaleA(0, 255), -50);
  EXPECT_DOUBLE_EQ(Lab.ScaleA(255, 255), 50);
  // Samples map linearly onto the range: -60 + 51 / 255 * 120 = -36.
  EXPECT_DOUBLE_EQ(Lab.ScaleB(51, 255), -36);
  // The manager takes the space's white point and range: the D50 white goes
  // through the D65 matrix unadapted, (1.1192, 0.9758, 0.7320) before the curve.
  EXPECT_EQ(Lab.GetColor({100, 0, 0}, &M), Packed(255, 252, 222));
  // GetColor leaves the space's values in the manager, so a later Lab conversion through the same
  // manager would use them too.
  EXPECT_EQ(M.WhitePoint.Z, 0.8249);
  EXPECT_EQ(M.LabRange.aMax, 50);

  TPDFLabColorSpace NoRange;
  ASSERT_TRUE(NoRange.LoadFromArray(Array("[/Lab <</WhitePoint [0.95 1 1.09]>>]")));
  EXPECT_EQ(NoRange.FLabRange.aMin, -100);
  EXPECT_EQ(NoRange.FLabRange.bMax, 100);

  TPDFLabColorSpace Bad;
  // Without a dictionary in second place the space cannot be used, whether the element is absent
  // or of another type.
  EXPECT_FALSE(Bad.LoadFromArray(Array("[/Lab]")));
  EXPECT_FALSE(Bad.LoadFromArray(Array("[/Lab 5]")));
  // A white point of the wrong length is ignored: the new object's stays.
  ASSERT_TRUE(Bad.LoadFromArray(Array("[/Lab <</WhitePoint [1 1]>>]")));
  // The two refused loads before this one have not touched the white point either.
  EXPECT_EQ(Bad.FWhitePoint.X, 0);
}

TEST_F(ColorSpaceTest, SeparationEvaluatesEachAlternateSpace) {
  // With N 1 the function is linear between C0 and C1, so tint 0.25 from 1 to 0 gives 0.75, which
  // is 191 of 255. The text keeps the unrounded components while the colour is rounded. Where no
  // colour can be computed, the pair is colour 0 and "0.5 setgray".
  struct {
    const char* Space;
    double Tint;
    TColor Colour;
    const char* Name;
  } const Cases[] = {
      {"[/Separation /Gold /DeviceRGB <</FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1>>]", 1,
       Packed(255, 0, 0), "1 0 0 setrgbcolor"},
      {"[/Separation /Gold /DeviceRGB <</FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1>>]", 0.5,
       Packed(128, 0, 0), "0.5 0 0 setrgbcolor"},
      {"[/Separation /Gold /ICCBased <</FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0.2 0.4 0.6] /N 1>>]", 1,
       Packed(51, 102, 153), "0.2 0.4 0.6 setrgbcolor"},
      {"[/Separation /Ink /DeviceGray <</FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1>>]", 0.25,
       Packed(191, 191, 191), "0.75 0.75 0.75 setrgbcolor"},
      {"[/Separation /Ink [/Lab <</WhitePoint [0.9505 1 1.089]>>] "
       "<</FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [0 0 0] /N 1>>]",
       0, Packed(255, 255, 255), "1 1 1 setrgbcolor"},
      // Three outputs for a CMYK alternate do not go together: black.
      {"[/Separation /Ink /DeviceCMYK <</FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1>>]", 1, 0,
       "0.5 setgray"},
      // No usable transform.
      {"[/Separation /Ink /DeviceRGB 5]", 1, 0, "0.5 setgray"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Space);
    TPDFSeparationColorSpace Sep(&M);
    // The result is not checked, because the table includes a space without a usable transform.
    // GetColor must still be callable after such a load and give the fallback.
    Sep.LoadFromArray(Array(C.Space));
    Sep.GetColor(C.Tint);
    EXPECT_EQ(Sep.ResultColor(), C.Colour);
    EXPECT_EQ(Sep.ResultName(), C.Name);
  }
}

TEST_F(ColorSpaceTest, SeparationToCMYKNamesTheFullTintAndEscapesTheColorant) {
  TPDFSeparationColorSpace Sep(&M);
  ASSERT_TRUE(Sep.LoadFromArray(
      Array("[/Separation /Spot#28A#29#20#5C /DeviceCMYK "
            "<</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0.5 0 0.2] /N 1>>]")));
  // The name's #28, #29, #20 and #5C are hexadecimal escapes for the two parentheses, the blank
  // and the backslash. They are decoded once, on loading.
  EXPECT_EQ(Sep.FSeparationName, "Spot(A) \\");
  Sep.GetColor(0.5);
  EXPECT_EQ(Sep.ResultColor(), M.RGB2Color(M.CMYK2RGB({0.5, 0.25, 0, 0.1})));
  // The text holds the colorant's CMYK at tint 1 and applies the tint separately, whereas the
  // colour above already has it mixed in: half of 1 0.5 0 0.2. Parentheses and backslashes are
  // escaped because they would otherwise end or alter the PostScript string.
  EXPECT_EQ(Sep.ResultName(), "1 0.5 0 0.2 (Spot\\(A\\) \\\\) findcmykcustomcolor 0.5 setcustomcolor");
}

TEST_F(ColorSpaceTest, SeparationCachesResultsByTint) {
  TPDFSeparationColorSpace Sep(&M);
  ASSERT_TRUE(Sep.LoadFromArray(
      Array("[/Separation /Gold /DeviceRGB <</FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 0] /N 1>>]")));
  Sep.GetColor(0.2);
  Sep.GetColor(0.4);
  Sep.GetColor(0.2);
  EXPECT_EQ(Sep.GetCacheCount(), 2);
  // The third call is a cache hit. It must bring back the stored text for 0.2 and not leave the
  // one from 0.4.
  EXPECT_EQ(Sep.ResultName(), "0.2 0.2 0 setrgbcolor");
}

TEST_F(ColorSpaceTest, DeviceNUsesItsOwnOutputsAndAllInputs) {
  TPDFDeviceNColorSpace Dn(&M);
  // A type 4 function works on a stack that starts with its inputs. Pushing two zeros on 0.2 0.4
  // leaves 0.2 0.4 0 0, the four outputs CMYK needs.
  auto* Fn = FunctionStream("<</FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]>>", "{ 0 0 }");
  TPDFArray* Space = Array("[/DeviceN [/Cyan /Magenta] /DeviceCMYK]");
  Space->Add(Fn);
  ASSERT_TRUE(Dn.LoadFromArray(Space));
  EXPECT_EQ(Dn.ComponentCount(), 2);
  EXPECT_EQ(Dn.FColorNames, "[Cyan,Magenta]");
  Dn.GetColor({0.2, 0.4});
  EXPECT_EQ(Dn.ResultName(), "0.2 0.4 0 0 ([Cyan,Magenta]) findcmykcustomcolor 0.2 0.4 setcustomcolor");
  EXPECT_EQ(Dn.ResultColor(), M.RGB2Color(M.CMYK2RGB({0.2, 0.4, 0, 0})));
  // The wrong number of inputs leaves black.
  Dn.GetColor({0.2});
  // This also shows that the result of the earlier valid call does not linger.
  EXPECT_EQ(Dn.ResultColor(), 0u);
  EXPECT_EQ(Dn.ResultName(), "0.5 setgray");
}

TEST_F(ColorSpaceTest, DeviceNCacheIsCutBackAfterAThousandEntries) {
  TPDFDeviceNColorSpace Dn(&M);
  auto* Fn = FunctionStream("<</FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]>>", "{ 0 }");
  TPDFArray* Space = Array("[/DeviceN [/A /B] /DeviceRGB]");
  Space->Add(Fn);
  ASSERT_TRUE(Dn.LoadFromArray(Space));
  // The 1001 first components all differ, so each call adds an entry.
  for (int i = 0; i < 1001; ++i) Dn.GetColor({i / 1000.0, 0});
  // The limit may be passed by one: the cut happens only when the next new colour arrives.
  EXPECT_EQ(Dn.GetCacheCount(), 1001);
  Dn.GetColor({0, 0.5});
  EXPECT_EQ(Dn.GetCacheCount(), 1);
  EXPECT_EQ(Dn.ResultName(), "0 0.5 0 setrgbcolor");
  Dn.GetColor({0, 0.75});
  EXPECT_EQ(Dn.GetCacheCount(), 2);
  // The surviving entry is the result that replaced the old cache.
  Dn.GetColor({0, 0.5});
  // An unchanged count proves a hit; a recomputed result would have made it 3.
  EXPECT_EQ(Dn.GetCacheCount(), 2);
  EXPECT_EQ(Dn.ResultName(), "0 0.5 0 setrgbcolor");
}

TEST_F(ColorSpaceTest, ReferencesAreResolvedThroughTheLookup) {
  auto* Fn = static_cast<TPDFDictionary*>(
      S.Decode("<</FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] /N 1>>"));
  std::map<int, TPDFObject*> Objects{{7, Fn}};
  TPDFSeparationColorSpace Sep(&M);
  // The lambda holds Objects by reference and the map stores plain pointers, so both the map and
  // the parsed dictionary must stay alive while a space may resolve references.
  Sep.OnFindObject = [&](TPDFIndRef* Ref) -> TPDFObject* {
    auto It = Objects.find(Ref->ObjNum);
    return It == Objects.end() ? nullptr : It->second;
  };
  ASSERT_TRUE(Sep.LoadFromArray(Array("[/Separation /Blue /DeviceRGB 7 0 R]")));
  Sep.GetColor(1);
  EXPECT_EQ(Sep.ResultColor(), Packed(0, 0, 255));
  // A reference to nothing gives an unusable space.
  TPDFSeparationColorSpace Missing(&M);
  Missing.OnFindObject = Sep.OnFindObject;
  EXPECT_FALSE(Missing.LoadFromArray(Array("[/Separation /Blue /DeviceRGB 8 0 R]")));
}

TEST(ColorTextTest, NumbersHaveThreeDecimalsAndABlank) {
  EXPECT_EQ(ColorNumberText(1), "1 ");
  // Trailing zeros are dropped, and the blank lets numbers be joined without a separator.
  EXPECT_EQ(ColorNumberText(0.5), "0.5 ");
  EXPECT_EQ(ColorNumberText(1.0 / 3), "0.333 ");
  EXPECT_EQ(ColorNumberText(0.12345), "0.123 ");
  // Bytes outside printable ASCII become three octal digits: newline is 10, octal 012, and 0xFF is
  // octal 377. The fixed length keeps a following digit from being read as part of the escape.
  EXPECT_EQ(EscapePostScriptString("a(b)\\c\n\xff"), "a\\(b\\)\\\\c\\012\\377");
}

// ---- sRGB profile ----

uint32_t BigEndian32(const TZMLByteArray& B, size_t At) {
  // The bytes are widened before shifting, since a byte of 128 or more shifted by 24 as a signed
  // int would not fit. The caller must make sure that At + 3 lies within the array.
  return (uint32_t(B[At]) << 24) | (uint32_t(B[At + 1]) << 16) | (uint32_t(B[At + 2]) << 8) | B[At + 3];
}
std::string Tag(const TZMLByteArray& B, size_t At) { return std::string(B.begin() + At, B.begin() + At + 4); }

TEST(SRGBProfileTest, EmbeddedProfileIsAnRGBDisplayProfile) {
  const TZMLByteArray P = LoadSRGBICCProfile();
  // An ICC header takes 128 bytes and the tag count four more, so the size is asserted before any
  // field is read.
  ASSERT_GE(P.size(), 132u);
  EXPECT_EQ(BigEndian32(P, 0), P.size());  // the header's own size field
  EXPECT_EQ(P[8], 2);                      // major version 2
  EXPECT_EQ(Tag(P, 12), "mntr");
  EXPECT_EQ(Tag(P, 16), "RGB ");
  EXPECT_EQ(Tag(P, 20), "XYZ ");
  EXPECT_EQ(Tag(P, 36), "acsp");
  // The tag table lists a description, the colorants and the curves.
  const uint32_t Count = BigEndian32(P, 128);
  // Each table entry is 12 bytes: signature, offset and size. This has to stop the test on
  // failure, or the loop would read past the end.
  ASSERT_LE(132 + 12 * size_t(Count), P.size());
  std::set<std::string> Tags;
  for (uint32_t i = 0; i < Count; ++i) {
    Tags.insert(Tag(P, 132 + 12 * i));
    // The sum is widened to size_t first, so a large offset plus a size cannot wrap in 32 bits and
    // look valid.
    EXPECT_LE(size_t(BigEndian32(P, 132 + 12 * i + 4)) + BigEndian32(P, 132 + 12 * i + 8), P.size());
  }
  for (const char* Need : {"desc", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC", "wtpt"})
    EXPECT_TRUE(Tags.count(Need)) << Need;
}

TEST(SRGBProfileTest, ResourcesAreFoundByNumberAndName) {
  const TZembraResource* R = FindRCData(kResSRGBProfile);
  ASSERT_NE(R, nullptr);
  // Comparing pointers shows that number and name lead to the same table entry, not just to equal
  // data.
  EXPECT_EQ(FindRCDataByName("sRGB.icc"), R);
  EXPECT_EQ(FindRCData(99999), nullptr);
  // The two calls fail differently: a search returns null, while loading throws.
  EXPECT_THROW(LoadRCData(99999), EResNotFound);
}

}  // namespace
