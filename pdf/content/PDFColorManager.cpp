/*
 * Converts Lab, CMYK and tint values to packed RGB colours and builds the matching PostScript
 * colour operators. The colour spaces load their parameters from PDF arrays, following indirect
 * references through a shared resolver. A tint space runs its input through the tint transform,
 * reads the outputs according to the alternate space's name, and passes CMYK or Lab values to the
 * colour manager. GetColor of the tint spaces leaves its answer in FResultColor and FResultName
 * and remembers it in three parallel cache lists. Loading has to come before GetColor, and a
 * colour manager has to be set, for anything but the fallback result.
 */
#include "pdf/content/PDFColorManager.h"

#include <algorithm>
#include <cmath>

#include "pdf/core/ZembraUtils.h"
#include "resources/ZembraResources.h"

namespace zembra {

namespace {

// NaN is caught first because its comparisons are false, so it would otherwise pass through both
// min and max unchanged.
double Clamp(double V, double Lo, double Hi) {
  if (std::isnan(V)) return Lo;
  return std::min(std::max(V, Lo), Hi);
}

// Nearest integer, halves to even.
int32_t RoundEven(double V) {
  // NaN and infinities give 0, and other values are clamped before the cast, because converting an
  // out-of-range double to an integer is undefined. Under the default rounding mode 2.5 gives 2
  // and 3.5 gives 4.
  if (!std::isfinite(V)) return 0;
  V = Clamp(V, -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(std::nearbyint(V));
}

// Corner colours of the CMYK unit hypercube, indexed C*8 + M*4 + Y*2 + K.
constexpr double kCMYKCorners[16][3] = {
    {1, 1, 1},                {0.1373, 0.1216, 0.1255}, {1, 0.949, 0},          {0.1098, 0.102, 0},
    {0.9255, 0, 0.549},       {0.1412, 0, 0},           {0.9294, 0.1098, 0},    {0.1333, 0, 0},
    {0, 0.6784, 0.9373},      {0, 0.0588, 0.1412},      {0, 0.651, 0.4549},     {0, 0.0745, 0},
    {0.1804, 0.1922, 0.5725}, {0, 0, 0.0078},           {0.2118, 0.2119, 0.2235}, {0, 0, 0},
};

// Undoes the Lab companding: a cube above 6/29 and a straight line below it. Both branches give
// 216/24389 at the joint, so there is no step. An argument of 4/29, which is what L = 0 produces,
// gives exactly 0.
double LabInverse(double T) {
  return T >= 6.0 / 29.0 ? T * T * T : (T - 4.0 / 29.0) * 108.0 / 841.0;
}

// Applies the sRGB transfer curve to a linear value. Negative values take the linear branch, so
// pow is not given a negative base, and the final clamp brings them to 0.
double SRGBEncode(double V) {
  V = V <= 0.0031308 ? 12.92 * V : 1.055 * std::pow(V, 1 / 2.4) - 0.055;
  return Clamp(V, 0, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
TPDFSimpleColorManager::TPDFSimpleColorManager() : WhitePoint(kDefaultWhitePoint) {}

// Y has to be exactly 1 and X and Z positive. A refused white point does not keep the previous
// one: the default is restored and the answer is false.
bool TPDFSimpleColorManager::SetWhitePoint(double WX, double WY, double WZ) {
  if (WX > 0 && WY == 1 && WZ > 0) {
    WhitePoint = {WX, 1, WZ};
    return true;
  }
  WhitePoint = kDefaultWhitePoint;
  return false;
}

void TPDFSimpleColorManager::SetLabRange(double aMin, double aMax, double bMin, double bMax) {
  LabRange = {aMin, aMax, bMin, bMax};
}

TPDFXYZColor TPDFSimpleColorManager::Lab2XYZ(const TPDFLabColor& C) const {
  const double L = Clamp(C.L, 0, 100);
  // The limits are ordered with min and max so that a range given backwards still clamps properly.
  const double A = Clamp(C.a, std::min(LabRange.aMin, LabRange.aMax), std::max(LabRange.aMin, LabRange.aMax));
  const double B = Clamp(C.b, std::min(LabRange.bMin, LabRange.bMax), std::max(LabRange.bMin, LabRange.bMax));
  // For L = 100 and a = b = 0 all three terms are 1, so the result is the white point itself.
  const double Fy = (L + 16) / 116;
  const double Fx = Fy + A / 500;
  const double Fz = Fy - B / 200;
  return {WhitePoint.X * LabInverse(Fx), WhitePoint.Y * LabInverse(Fy), WhitePoint.Z * LabInverse(Fz)};
}

// Multiplies by a fixed matrix into linear RGB, then encodes each channel. Colours outside the RGB
// gamut are cut to 0..1 channel by channel in SRGBEncode.
TPDFRGBColor TPDFSimpleColorManager::XYZ2RGB(const TPDFXYZColor& C) const {
  const double R = 2.0416 * C.X - 0.565 * C.Y - 0.3447 * C.Z;
  const double G = -0.9692 * C.X + 1.876 * C.Y + 0.0416 * C.Z;
  const double B = 0.0134 * C.X - 0.1184 * C.Y + 1.0152 * C.Z;
  return {SRGBEncode(R), SRGBEncode(G), SRGBEncode(B)};
}

TPDFRGBColor TPDFSimpleColorManager::Lab2RGB(const TPDFLabColor& C) { return XYZ2RGB(Lab2XYZ(C)); }

// Interpolates linearly in four dimensions between the 16 corner colours. Each corner is weighted
// by the product of the ink amount where its bit is set and of 1 minus the amount where it is
// clear, so the weights add up to 1. Cyan 0.5 alone weights corners 0 and 8 by 0.5 each, giving
// red 0.5 and green 0.8392.
TPDFRGBColor TPDFSimpleColorManager::CMYK2RGB(const TPDFCMYKColor& C) {
  const double In[4] = {C.Cyan, C.Magenta, C.Yellow, C.Black};
  TPDFRGBColor Out;
  for (int32_t Corner = 0; Corner < 16; ++Corner) {
    double W = 1;
    for (int32_t i = 0; i < 4; ++i) {
      // Bit 3 of the corner number belongs to cyan and bit 0 to black, which has to match the
      // order of the kCMYKCorners rows.
      const bool One = (Corner >> (3 - i)) & 1;
      W *= One ? In[i] : 1 - In[i];
    }
    Out.Red += W * kCMYKCorners[Corner][0];
    Out.Green += W * kCMYKCorners[Corner][1];
    Out.Blue += W * kCMYKCorners[Corner][2];
  }
  return Out;
}

// Packs red into the low byte, then green, then blue. For example 1, 0.5, 0 becomes 255, 128, 0,
// since 127.5 rounds to the even 128, and the packed value is 0x0080FF.
TColor TPDFSimpleColorManager::RGB2Color(const TPDFRGBColor& C) {
  const auto Byte = [](double V) { return static_cast<TColor>(RoundEven(Clamp(V, 0, 1) * 255)); };
  return Byte(C.Red) | (Byte(C.Green) << 8) | (Byte(C.Blue) << 16);
}

// ---------------------------------------------------------------------------
namespace {

// Follows references through the callback when one is set, otherwise through the reference itself.
// The limit of 16 steps ends circular chains; whatever is still a reference after that counts as
// null, so callers do not receive a reference.
TPDFObject* ResolveWith(const TPDFFindObjectEvent& Find, TPDFObject* Obj) {
  for (int32_t i = 0; Obj && Obj->SpyType == 'I' && i < 16; ++i) {
    auto* Ref = static_cast<TPDFIndRef*>(Obj);
    Obj = Find ? Find(Ref) : Ref->Obj();
  }
  return Obj && Obj->SpyType == 'I' ? nullptr : Obj;
}

// Exactly ACount numbers, or false.
bool NumberArray(const TPDFFindObjectEvent& Find, TPDFObject* Obj, size_t ACount, TZMLDoubleArray& Out) {
  Out.clear();
  Obj = ResolveWith(Find, Obj);
  if (!Obj || Obj->SpyType != 'A') return false;
  auto* A = static_cast<TPDFArray*>(Obj);
  if (static_cast<size_t>(A->Count()) != ACount) return false;
  for (int32_t i = 0; i < A->Count(); ++i) {
    TPDFObject* Item = ResolveWith(Find, A->GetItem(i));
    // The type letters are case-sensitive: 'n' is a number and 'N' a name. On failure Out may hold
    // the items read so far, so callers use it only when the answer is true.
    if (!Item || Item->SpyType != 'n') return false;
    Out.push_back(static_cast<TPDFNumeric*>(Item)->AsDouble());
  }
  return true;
}

// Anything that does not resolve to a name gives an empty string, which callers treat as no match.
ByteString NameOf(const TPDFFindObjectEvent& Find, TPDFObject* Obj) {
  Obj = ResolveWith(Find, Obj);
  return Obj && Obj->SpyType == 'N' ? static_cast<TPDFName*>(Obj)->FValue : ByteString();
}

}  // namespace

TPDFObject* TPDFLabColorSpace::Resolve(TPDFObject* Obj) const { return ResolveWith(FOnFindObject, Obj); }

// Only the dictionary in the second item is required. A missing or malformed WhitePoint leaves
// FWhitePoint as it was, while Range is first reset to -100..100 for both axes.
bool TPDFLabColorSpace::LoadFromArray(TPDFArray* Source) {
  if (!Source || Source->Count() < 2) return false;
  TPDFObject* Obj = Resolve(Source->GetItem(1));
  if (!Obj || Obj->SpyType != 'D') return false;
  auto* Dict = static_cast<TPDFDictionary*>(Obj);
  TZMLDoubleArray V;
  if (NumberArray(FOnFindObject, Dict->EntryFor("WhitePoint"), 3, V)) FWhitePoint = {V[0], V[1], V[2]};
  FLabRange = {-100, 100, -100, 100};
  if (NumberArray(FOnFindObject, Dict->EntryFor("Range"), 4, V)) FLabRange = {V[0], V[1], V[2], V[3]};
  return true;
}

TColor TPDFLabColorSpace::GetColor(const TPDFLabColor& Input, TPDFColorManager* ColorManager) const {
  if (!ColorManager) return 0;
  // The simple manager keeps one white point and range for all its users, so they are set again
  // before each conversion; another space may have left its own there.
  if (auto* Simple = dynamic_cast<TPDFSimpleColorManager*>(ColorManager)) {
    Simple->SetWhitePoint(FWhitePoint.X, FWhitePoint.Y, FWhitePoint.Z);
    Simple->SetLabRange(FLabRange.aMin, FLabRange.aMax, FLabRange.bMin, FLabRange.bMax);
  }
  return ColorManager->RGB2Color(ColorManager->Lab2RGB(Input));
}

// Maps 0..MaxInput linearly onto the a range. With -100..100 and a maximum of 255, an input of 51
// gives -60. A zero maximum answers the lower end instead of dividing by it.
double TPDFLabColorSpace::ScaleA(int32_t Input, double MaxInput) const {
  if (MaxInput == 0) return FLabRange.aMin;
  return FLabRange.aMin + (FLabRange.aMax - FLabRange.aMin) * Input / MaxInput;
}

double TPDFLabColorSpace::ScaleB(int32_t Input, double MaxInput) const {
  if (MaxInput == 0) return FLabRange.bMin;
  return FLabRange.bMin + (FLabRange.bMax - FLabRange.bMin) * Input / MaxInput;
}

// ---------------------------------------------------------------------------
ByteString ColorNumberText(double AValue) { return FloatToDecimalStr(3, AValue) + " "; }

// Makes the text fit between the parentheses of a PostScript string. Bytes outside printable ASCII
// become a backslash and three octal digits, so 0xE9 is written as \351; the fixed three digits
// keep a following digit character from being read as part of the code. The loop variable is
// unsigned so that high bytes do not compare as negative.
ByteString EscapePostScriptString(const ByteString& AText) {
  ByteString Out;
  Out.reserve(AText.size());
  for (unsigned char C : AText) {
    if (C == '\\' || C == '(' || C == ')') {
      Out += '\\';
      Out += static_cast<char>(C);
    } else if (C < 0x20 || C >= 0x7F) {
      Out += '\\';
      Out += static_cast<char>('0' + ((C >> 6) & 7));
      Out += static_cast<char>('0' + ((C >> 3) & 7));
      Out += static_cast<char>('0' + (C & 7));
    } else {
      Out += static_cast<char>(C);
    }
  }
  return Out;
}

TPDFTintColorSpace::~TPDFTintColorSpace() = default;

void TPDFTintColorSpace::SetTintTransform(std::unique_ptr<TPDFFunction> ATransform) {
  FTintTransform = std::move(ATransform);
}

int32_t TPDFTintColorSpace::GetCacheCount() const { return static_cast<int32_t>(FResultCacheColors.size()); }

TPDFObject* TPDFTintColorSpace::Resolve(TPDFObject* Obj) const { return ResolveWith(FOnFindObject, Obj); }

bool TPDFTintColorSpace::LoadAlternateAndTransform(TPDFObject* Alternate, TPDFObject* Transform) {
  // Earlier results are dropped first, so a failed load does not leave an old transform in use.
  FAlternate.clear();
  FLabColorSpace.reset();
  FTintTransform.reset();
  Alternate = Resolve(Alternate);
  if (!Alternate) return false;
  if (Alternate->SpyType == 'N') {
    FAlternate = static_cast<TPDFName*>(Alternate)->FValue;
  } else if (Alternate->SpyType == 'A') {
    auto* A = static_cast<TPDFArray*>(Alternate);
    if (A->Count() < 1) return false;
    // An array is identified by its first item, the family name. Only Lab needs the array's
    // parameters later, so the others keep just the name.
    FAlternate = NameOf(FOnFindObject, A->GetItem(0));
    if (FAlternate == "Lab") {
      FLabColorSpace = std::make_unique<TPDFLabColorSpace>();
      FLabColorSpace->OnFindObject = FOnFindObject;
      if (!FLabColorSpace->LoadFromArray(A)) FLabColorSpace.reset();
    }
  }
  if (FAlternate.empty()) return false;
  FTintTransform = TPDFFunction::Load(Transform, FOnFindObject);
  return FTintTransform != nullptr;
}

// Handles the three-output cases shared by both tint spaces. False means the outputs do not fit a
// known alternate, and the caller then keeps its fallback.
bool TPDFTintColorSpace::ColourOfOutputs(const TZMLDoubleArray& Out, TColor& Colour, ByteString& RGBName) const {
  if (!FColorManager) return false;
  if (Out.size() == 3 && (FAlternate == "DeviceRGB" || FAlternate == "CalRGB" || FAlternate == "ICCBased")) {
    // The channels are packed by adding, not masking, which presumes outputs within 0..1: 1, 0.5,
    // 0 gives 255 + 256 * 128 = 33023.
    Colour = static_cast<TColor>(RoundEven(Out[0] * 255) + 256 * RoundEven(Out[1] * 255) +
                                 65536 * RoundEven(Out[2] * 255));
    RGBName = ColorNumberText(Out[0]) + ColorNumberText(Out[1]) + ColorNumberText(Out[2]) + "setrgbcolor";
    return true;
  }
  if (Out.size() == 3 && FAlternate == "Lab") {
    if (FLabColorSpace) {
      // The Lab parameters have to reach the manager before Lab2RGB below, which reads them from
      // there.
      if (auto* Simple = dynamic_cast<TPDFSimpleColorManager*>(FColorManager)) {
        Simple->SetWhitePoint(FLabColorSpace->FWhitePoint.X, FLabColorSpace->FWhitePoint.Y,
                              FLabColorSpace->FWhitePoint.Z);
        Simple->SetLabRange(FLabColorSpace->FLabRange.aMin, FLabColorSpace->FLabRange.aMax,
                            FLabColorSpace->FLabRange.bMin, FLabColorSpace->FLabRange.bMax);
      }
    }
    const TPDFRGBColor RGB = FColorManager->Lab2RGB({Out[0], Out[1], Out[2]});
    Colour = FColorManager->RGB2Color(RGB);
    RGBName = ColorNumberText(RGB.Red) + ColorNumberText(RGB.Green) + ColorNumberText(RGB.Blue) + "setrgbcolor";
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
bool TPDFSeparationColorSpace::LoadFromArray(TPDFArray* Source) {
  if (!Source || Source->Count() < 4) return false;
  if (NameOf(FOnFindObject, Source->GetItem(0)) != "Separation") return false;
  FSeparationName = NameOf(FOnFindObject, Source->GetItem(1));
  return LoadAlternateAndTransform(Source->GetItem(2), Source->GetItem(3));
}

void TPDFSeparationColorSpace::GetColor(double Input) {
  // The cached tint is compared exactly. The same index addresses all three lists, so they have to
  // grow and shrink together.
  for (size_t i = 0; i < FResultCacheInputs.size(); ++i) {
    if (FResultCacheInputs[i] == Input) {
      FResultColor = FResultCacheColors[i];
      FResultName = FResultCacheNames[i];
      return;
    }
  }
  // This fallback stands when there is no transform or manager, the transform does not take one
  // input, evaluation fails, or the alternate is not handled. It is cached like any other result.
  FResultColor = 0;
  FResultName = "0.5 setgray";
  TZMLDoubleArray Out;
  if (FTintTransform && FColorManager && FTintTransform->InputCount() == 1 &&
      FTintTransform->Evaluate({Input}, Out)) {
    TColor Colour = 0;
    ByteString Name;
    if (Out.size() == 4 && FAlternate == "DeviceCMYK") {
      FResultColor = FColorManager->RGB2Color(FColorManager->CMYK2RGB({Out[0], Out[1], Out[2], Out[3]}));
      TZMLDoubleArray Full;
      // The custom colour operator is given the ink's CMYK values at full tint, so the transform
      // is run again at 1.0; the requested tint follows separately as the operand of
      // setcustomcolor. FResultColor above uses the outputs for the actual tint.
      FTintTransform->Evaluate({1.0}, Full);
      FResultName.clear();
      for (double V : Full) FResultName += ColorNumberText(V);
      FResultName += "(" + EscapePostScriptString(FSeparationName) + ") findcmykcustomcolor " +
                     ColorNumberText(Input) + "setcustomcolor";
    } else if (Out.size() == 1 && FAlternate == "DeviceGray") {
      // The mask keeps the grey level to one byte before it is copied into the other two channels:
      // 0.5 gives 128 and then 0x808080.
      const TColor G = static_cast<TColor>(RoundEven(Out[0] * 255)) & 0xFF;
      FResultColor = G | (G << 8) | (G << 16);
      FResultName = ColorNumberText(Out[0]) + ColorNumberText(Out[0]) + ColorNumberText(Out[0]) + "setrgbcolor";
    } else if (ColourOfOutputs(Out, Colour, Name)) {
      FResultColor = Colour;
      FResultName = Name;
    }
  }
  // The cache is searched linearly, so it is held to the DeviceN space's size
  // instead of growing with every distinct tint.
  if (FResultCacheInputs.size() > 1000) {
    // The list can reach 1001 entries; the next new tint then discards them all and starts again
    // with its own result.
    FResultCacheInputs.assign(1, Input);
    FResultCacheColors.assign(1, FResultColor);
    FResultCacheNames.assign(1, FResultName);
    return;
  }
  FResultCacheInputs.push_back(Input);
  FResultCacheColors.push_back(FResultColor);
  FResultCacheNames.push_back(FResultName);
}

// ---------------------------------------------------------------------------
void TPDFDeviceNColorSpace::SetColorNames(const std::vector<ByteString>& ANames) {
  // Joins the names into one text such as [Cyan,Magenta], which later serves as the custom
  // colour's name, and takes the component count from the same list.
  FColorNames = "[";
  for (size_t i = 0; i < ANames.size(); ++i) {
    if (i > 0) FColorNames += ",";
    FColorNames += ANames[i];
  }
  FColorNames += "]";
  FComponentCount = static_cast<int32_t>(ANames.size());
}

bool TPDFDeviceNColorSpace::LoadFromArray(TPDFArray* Source) {
  if (!Source || Source->Count() < 4) return false;
  if (NameOf(FOnFindObject, Source->GetItem(0)) != "DeviceN") return false;
  TPDFObject* Names = Resolve(Source->GetItem(1));
  if (!Names || Names->SpyType != 'A') return false;
  auto* A = static_cast<TPDFArray*>(Names);
  if (A->Count() < 1 || A->Count() > TPDFFunction::kMaxInputs * 4) return false;
  std::vector<ByteString> List;
  // An item that is not a name still adds an empty string, so the component count stays equal to
  // the array's length.
  for (int32_t i = 0; i < A->Count(); ++i) List.push_back(NameOf(FOnFindObject, A->GetItem(i)));
  SetColorNames(List);
  return LoadAlternateAndTransform(Source->GetItem(2), Source->GetItem(3));
}

void TPDFDeviceNColorSpace::GetColor(const TPDFDeviceNColor& Input) {
  // The key is the formatted text of the components, so inputs that format alike share one cache
  // entry. It is also reused below as the operands of setcustomcolor, which is why each number's
  // trailing space matters.
  ByteString Key;
  for (double V : Input) Key += ColorNumberText(V);
  for (size_t i = 0; i < FResultCacheInputs.size(); ++i) {
    if (FResultCacheInputs[i] == Key) {
      FResultColor = FResultCacheColors[i];
      FResultName = FResultCacheNames[i];
      return;
    }
  }
  FResultColor = 0;
  FResultName = "0.5 setgray";
  TZMLDoubleArray Out;
  if (FTintTransform && FColorManager &&
      FTintTransform->InputCount() == static_cast<int32_t>(Input.size()) &&
      FTintTransform->Evaluate(Input, Out)) {
    TColor Colour = 0;
    ByteString Name;
    if (Out.size() == 4 && FAlternate == "DeviceCMYK") {
      FResultColor = FColorManager->RGB2Color(FColorManager->CMYK2RGB({Out[0], Out[1], Out[2], Out[3]}));
      FResultName.clear();
      // The CMYK operands come from the outputs for the actual input, unlike in the Separation
      // space, which evaluates the transform at full tint.
      for (double V : Out) FResultName += ColorNumberText(V);
      FResultName += "(" + EscapePostScriptString(FColorNames) + ") findcmykcustomcolor " + Key + "setcustomcolor";
    } else if (ColourOfOutputs(Out, Colour, Name)) {
      FResultColor = Colour;
      FResultName = Name;
    }
  }
  if (FResultCacheInputs.size() > 1000) {
    // Cut back to one entry, which the new result takes.
    FResultCacheInputs.resize(1);
    // All three lists are cut to the same length, so the index found in the inputs stays valid for
    // the colours and names.
    FResultCacheColors.resize(1);
    FResultCacheNames.resize(1);
    FResultCacheInputs[0] = Key;
    FResultCacheColors[0] = FResultColor;
    FResultCacheNames[0] = FResultName;
    return;
  }
  FResultCacheInputs.push_back(Key);
  FResultCacheColors.push_back(FResultColor);
  FResultCacheNames.push_back(FResultName);
}

// ---------------------------------------------------------------------------
TZMLByteArray LoadSRGBICCProfile() {
  // The resource is seen through a view, and its bytes are copied so that the caller gets an array
  // of its own.
  const std::string_view Data = LoadRCData(kResSRGBProfile);
  return TZMLByteArray(Data.begin(), Data.end());
}

}  // namespace zembra
