// Colour management: device and CIE colours turned into the screen's RGB, the
// colour-space objects that evaluate Lab, Separation and DeviceN colours, and
// the sRGB ICC profile kept among the engine's resources.
#pragma once

#include <cstdint>
#include <memory>

#include "pdf/content/PDFFunctions.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

// A packed screen colour: red in the low byte, then green, then blue.
using TColor = uint32_t;

struct TPDFCMYKColor {
  double Cyan = 0;
  double Magenta = 0;
  double Yellow = 0;
  double Black = 0;
};

struct TPDFRGBColor {
  double Red = 0;
  double Green = 0;
  double Blue = 0;
};

struct TPDFXYZColor {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

struct TPDFLabColor {
  double L = 0;
  double a = 0;
  double b = 0;
};

// One tint per colorant.
using TPDFDeviceNColor = TZMLDoubleArray;

// Range of the a* and b* components.
struct TPDFLabRange {
  double aMin = -128;
  double aMax = 127;
  double bMin = -128;
  double bMax = 127;
};

// Replaceable conversion to the screen's RGB; users hold this base so that
// another manager can be put in place.
class TPDFColorManager {
 public:
  virtual ~TPDFColorManager() = default;
  virtual TPDFRGBColor CMYK2RGB(const TPDFCMYKColor& C) = 0;
  virtual TColor RGB2Color(const TPDFRGBColor& C) = 0;
  virtual TPDFRGBColor Lab2RGB(const TPDFLabColor& C) = 0;
};

class TPDFSimpleColorManager : public TPDFColorManager {
 public:
  TPDFSimpleColorManager();

  // Accepted only when WX > 0, WY is exactly 1 and WZ > 0; otherwise the
  // default white point (D65) is restored and the answer is false.
  bool SetWhitePoint(double WX, double WY, double WZ);
  void SetLabRange(double aMin, double aMax, double bMin, double bMax);

  TPDFXYZColor Lab2XYZ(const TPDFLabColor& C) const;
  TPDFRGBColor XYZ2RGB(const TPDFXYZColor& C) const;

  TPDFRGBColor CMYK2RGB(const TPDFCMYKColor& C) override;
  TColor RGB2Color(const TPDFRGBColor& C) override;
  TPDFRGBColor Lab2RGB(const TPDFLabColor& C) override;

  TPDFXYZColor WhitePoint;
  TPDFLabRange LabRange;
  bool FixedGamma = true;
};

// The default white point (D65) and its Lab range.
constexpr TPDFXYZColor kDefaultWhitePoint{0.9505, 1.0, 1.089};

// A Lab colour space: [/Lab << /WhitePoint [..] /Range [..] >>].
class TPDFLabColorSpace {
 public:
  // Reads the space's dictionary (the second item of Source); answers false
  // when the array is too short or the second item is no dictionary.
  bool LoadFromArray(TPDFArray* Source);
  TColor GetColor(const TPDFLabColor& Input, TPDFColorManager* ColorManager) const;
  // Image samples (0..MaxInput) to a* and b* values.
  double ScaleA(int32_t Input, double MaxInput) const;
  double ScaleB(int32_t Input, double MaxInput) const;

  TPDFXYZColor FWhitePoint{0, 0, 0};
  TPDFLabRange FLabRange;
  TPDFFindObjectEvent FOnFindObject;
  TPDFFindObjectEvent& OnFindObject = FOnFindObject;

 private:
  TPDFObject* Resolve(TPDFObject* Obj) const;
};

// Shared evaluation of Separation and DeviceN spaces: the alternate space,
// the tint transform and the result of the last evaluation.
class TPDFTintColorSpace {
 public:
  explicit TPDFTintColorSpace(TPDFColorManager* ColorManager) : FColorManager(ColorManager) {}
  virtual ~TPDFTintColorSpace();
  TPDFTintColorSpace(const TPDFTintColorSpace&) = delete;
  TPDFTintColorSpace& operator=(const TPDFTintColorSpace&) = delete;

  const ByteString& ResName() const { return FResName; }
  TColor ResultColor() const { return FResultColor; }
  const ByteString& ResultName() const { return FResultName; }

  // Direct set-up, for spaces built by code rather than read from a file.
  void SetAlternate(const ByteString& AAlternate) { FAlternate = AAlternate; }
  // Takes ownership of the transform.
  void SetTintTransform(std::unique_ptr<TPDFFunction> ATransform);
  void SetResName(const ByteString& AResName) { FResName = AResName; }
  int32_t GetCacheCount() const;

  ByteString FAlternate;                  // alternate space name, no slash
  std::unique_ptr<TPDFLabColorSpace> FLabColorSpace;
  std::unique_ptr<TPDFFunction> FTintTransform;
  ByteString FResName;
  std::vector<TColor> FResultCacheColors;
  std::vector<ByteString> FResultCacheNames;
  TColor FResultColor = 0;
  ByteString FResultName;
  TPDFColorManager* FColorManager;  // not owned
  TPDFFindObjectEvent FOnFindObject;
  TPDFFindObjectEvent& OnFindObject = FOnFindObject;

 protected:
  TPDFObject* Resolve(TPDFObject* Obj) const;
  // Reads the alternate space (a name, or an array such as [/Lab <<..>>] or
  // [/ICCBased ref]) and the tint transform; false when either is unusable.
  bool LoadAlternateAndTransform(TPDFObject* Alternate, TPDFObject* Transform);
  // Colour and PostScript text of the alternate-space values Outputs, when
  // the transform's output count and the alternate space go together.
  bool ColourOfOutputs(const TZMLDoubleArray& Outputs, TColor& Colour, ByteString& RGBName) const;
};

class TPDFSeparationColorSpace : public TPDFTintColorSpace {
 public:
  explicit TPDFSeparationColorSpace(TPDFColorManager* ColorManager)
      : TPDFTintColorSpace(ColorManager) {}

  // [/Separation /name alternate tintTransform]; false when unusable (the
  // space then answers black and "0.5 setgray").
  bool LoadFromArray(TPDFArray* Source);
  void SetSeparationName(const ByteString& AName) { FSeparationName = AName; }

  void GetColor(double Input);

  ByteString FSeparationName;
  std::vector<double> FResultCacheInputs;
};

class TPDFDeviceNColorSpace : public TPDFTintColorSpace {
 public:
  explicit TPDFDeviceNColorSpace(TPDFColorManager* ColorManager)
      : TPDFTintColorSpace(ColorManager) {}

  // [/DeviceN [names] alternate tintTransform (attributes)].
  bool LoadFromArray(TPDFArray* Source);
  // The colorant names, written "[" name "," name ... "]".
  void SetColorNames(const std::vector<ByteString>& ANames);
  int32_t ComponentCount() const { return FComponentCount; }

  void GetColor(const TPDFDeviceNColor& Input);

  ByteString FColorNames;
  std::vector<ByteString> FResultCacheInputs;
  int32_t FComponentCount = 0;
};

// A number in PostScript colour text: at most three decimals, trailing zeros
// dropped, a point as separator, followed by one blank.
ByteString ColorNumberText(double AValue);
// Bytes written as the inside of a PostScript string: "\", "(" and ")"
// escaped, bytes outside printable ASCII as three-digit octal escapes.
ByteString EscapePostScriptString(const ByteString& AText);

// The raw sRGB ICC profile (resource 12101). Raises EResNotFound when the
// resource is missing from the build.
TZMLByteArray LoadSRGBICCProfile();

}  // namespace zembra
