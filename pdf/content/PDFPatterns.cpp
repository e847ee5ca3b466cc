// Tiling patterns from bitmaps, and patterns read from documents.
#include "pdf/content/PDFPatterns.h"

#include <cmath>
#include <utility>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

// ---------------------------------------------------------------------------
// TPDFPattern

TPDFPattern::TPDFPattern(TPDFStructure* AStructure, const ByteString& AName)
    : FName(AName), FStructure(AStructure) {}

// Rows come out packed, since the inner loop counts pixels and never copies whatever a scan line
// holds beyond them: a bitmap 2 pixels wide gives 6 bytes a row. That is the layout a PDF reader
// expects for 8-bit RGB, where a row is padded only to a whole byte.
ByteString TPDFPattern::GetInlineStream(const TPDFBitmap24& ABM) {
  ByteString LSamples;
  LSamples.reserve(static_cast<size_t>(ABM.RowBytes()) * static_cast<size_t>(ABM.GetHeight()));
  for (int32_t LRow = 0; LRow < ABM.GetHeight(); ++LRow) {
    const uint8_t* LPixel = ABM.ScanLine(LRow);
    for (int32_t LX = 0; LX < ABM.GetWidth(); ++LX, LPixel += 3) {
      // The bitmap keeps blue first, so the three bytes are taken in reverse to match the /RGB
      // colour space named in the inline image.
      LSamples += static_cast<char>(LPixel[2]);
      LSamples += static_cast<char>(LPixel[1]);
      LSamples += static_cast<char>(LPixel[0]);
    }
  }
  return FlateCompress(LSamples);
}

bool TPDFPattern::NewPatternBitMap(const TPDFBitmap24& ABitmap) {
  // Checked before any object is made, so a refusal here leaves the structure untouched.
  if (!FStructure || !FStructure->OnNewIndObj || ABitmap.Empty()) return false;
  const int32_t LPrecision = FStructure->PDFPrecNum;
  const ByteString W = FloatToDecimalStr(LPrecision, ABitmap.GetWidth());
  const ByteString H = FloatToDecimalStr(LPrecision, ABitmap.GetHeight());
  ByteString LContent = "q \r\n";
  // An image fills the unit square, so this matrix stretches it over the whole BBox; a 16 by 8
  // bitmap needs scales of 16 and 8.
  LContent += W + " 0 0 " + H + " 0 0 cm\r\n";
  LContent += "BI\r\n/BPC 8\r\n/H " + H + "\r\n/W " + W + "\r\n/CS /RGB\r\n/F /Fl\r\n";
  // Exactly one white-space byte may follow ID. The next byte already belongs to the compressed
  // data, so a line feed added here would be read as its first byte.
  LContent += "ID\r";
  LContent += GetInlineStream(ABitmap);
  LContent += "\r\nEI\r\nQ\r\n";

  TPDFStream* LStream = FStructure->NewStream(LContent, false);
  TPDFDictionary* LDict = LStream->Dictionary();
  LDict->Add("Type", FStructure->NewName("Pattern"));
  // PatternType 1 is a tiling pattern, and PaintType 1 means the tile carries its own colours, so
  // content selecting it gives no colour components.
  LDict->Add("PatternType", FStructure->NewNumeric(1));
  LDict->Add("PaintType", FStructure->NewNumeric(1));
  LDict->Add("TilingType", FStructure->NewNumeric(1));
  LDict->Add("BBox", FStructure->NewDoubleArray({0, 0, double(ABitmap.GetWidth()), double(ABitmap.GetHeight())}));
  // Steps equal to the box size make neighbouring tiles meet with neither gap nor overlap.
  LDict->Add("XStep", FStructure->NewNumeric(ABitmap.GetWidth()));
  LDict->Add("YStep", FStructure->NewNumeric(ABitmap.GetHeight()));
  LDict->Add("Matrix", FStructure->NewDoubleArray({0.00072, 0, 0, 0.00072, 0, 0}));
  TPDFDictionary* LResources = FStructure->NewDictionary();
  LResources->Add("ProcSet", FStructure->NewArray({FStructure->NewName("PDF"), FStructure->NewName("Text"),
                                                   FStructure->NewName("ImageB"), FStructure->NewName("ImageC"),
                                                   FStructure->NewName("ImageI")}));
  LDict->Add("Resources", LResources);

  // Starting from 0 lets a handler that assigns no number be recognised below, as object 0 is
  // never a usable object in a PDF.
  int32_t LObjNum = 0;
  int32_t LGenNum = 0;
  FStructure->OnNewIndObj(this, LObjNum, LGenNum, LStream);
  if (LObjNum <= 0) return false;
  // The reference and the geometry fields change only after registration succeeded; a failed call
  // keeps their earlier values.
  FIndRef = FStructure->NewIndirectRef(LObjNum, LGenNum);
  FBBox = TPDFPatternBBox{0, 0, double(ABitmap.GetWidth()), double(ABitmap.GetHeight())};
  FXStep = ABitmap.GetWidth();
  FYStep = ABitmap.GetHeight();
  return true;
}

// ---------------------------------------------------------------------------
// TZMLPattern

TZMLPattern::TZMLPattern(TPDFColorManager* AColorManager) : FColorManager(AColorManager) {}

double TZMLPattern::GetCoords(int32_t AIndex) const { return AIndex >= 0 && AIndex < 4 ? FCoords[AIndex] : 0; }

double TZMLPattern::GetBBox(int32_t AIndex) const { return AIndex >= 0 && AIndex < 4 ? FBBox[AIndex] : 0; }

double TZMLPattern::GetMatrix(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < 6 ? FPatternMatrix[AIndex] : 0;
}

bool TZMLPattern::GetExtend(int32_t AIndex) const { return AIndex >= 0 && AIndex < 2 ? FExtend[AIndex] : false; }

double TZMLPattern::GetStep(int32_t AIndex) const {
  if (AIndex == 0) return FXStep;
  if (AIndex == 1) return FYStep;
  return 1;
}

double TZMLPattern::GetRGB(int32_t APart, int32_t AIndex) const {
  // This also covers an empty sample list, where the count is 0 and every APart is refused.
  if (APart < 0 || APart >= GetRGBCount()) return 0;
  const TPDFRGBColor& LColor = FRGBList[static_cast<size_t>(APart)];
  switch (AIndex) {
    case 0:
      return LColor.Red;
    case 1:
      return LColor.Green;
    case 2:
      return LColor.Blue;
    default:
      return 0;
  }
}

TPDFObject* TZMLPattern::FindObject(TPDFObject* AValue) const {
  TPDFIndRef* LRef = AsIndRef(AValue);
  if (!LRef) return AValue;
  if (FOnFindObject) return FOnFindObject(LRef);
  return LRef->Obj();
}

namespace {

// The numbers of an array of exactly ACount numbers (references to numbers
// followed through AFind); false otherwise.
template <class TFind>
bool ReadNumbers(TPDFObject* AValue, const TFind& AFind, int32_t ACount, double* ATarget) {
  TPDFArray* LArray = AsArray(AFind(AValue));
  if (!LArray || LArray->Count() != ACount) return false;
  // Room for six numbers, so ACount must not exceed 6; the callers ask for 4 and 6.
  double LValues[6];
  for (int32_t i = 0; i < ACount; ++i) {
    TPDFNumeric* LNumber = AsNumeric(AFind(LArray->GetItem(i)));
    if (!LNumber || !std::isfinite(LNumber->AsDouble())) return false;
    LValues[i] = LNumber->AsDouble();
  }
  // Copied only once every item has passed, so a failure midway leaves ATarget as it was. The
  // identity default of the pattern matrix depends on this.
  for (int32_t i = 0; i < ACount; ++i) ATarget[i] = LValues[i];
  return true;
}

}  // namespace

// FOnFindObject has to be assigned beforehand if references are to go through it. All refusals
// come before the first field is written, so a rejected dictionary leaves the previous state
// whole.
void TZMLPattern::ReadTilingPattern(TPDFDictionary* ADictionary, [[maybe_unused]] TPDFStream* AStream) {
  if (!ADictionary) return;
  const auto LFind = [this](TPDFObject* AValue) { return FindObject(AValue); };
  const TPDFLookup LPattern(ADictionary, &FOnFindObject);
  TPDFNumeric* LTilingType = LPattern.NumericFor("TilingType");
  if (!LTilingType || LTilingType->AsDouble() != 1) return;
  double LBox[4];
  if (!ReadNumbers(LPattern.EntryFor("BBox"), LFind, 4, LBox)) return;
  FSource = ADictionary;
  FPatternType = ptColorTile;
  // Any two opposite corners may be given: 10 20 0 5 becomes 0 5 10 20.
  if (LBox[0] > LBox[2]) std::swap(LBox[0], LBox[2]);
  if (LBox[1] > LBox[3]) std::swap(LBox[1], LBox[3]);
  for (int32_t i = 0; i < 4; ++i) FBBox[i] = LBox[i];
  // The pattern matrix, identity when the dictionary has none.
  double LMatrix[6] = {1, 0, 0, 1, 0, 0};
  // The result can be ignored, because a missing or malformed Matrix leaves LMatrix at identity.
  ReadNumbers(LPattern.EntryFor("Matrix"), LFind, 6, LMatrix);
  for (int32_t i = 0; i < 6; ++i) FPatternMatrix[i] = LMatrix[i];
  TPDFNumeric* LXStep = LPattern.NumericFor("XStep");
  TPDFNumeric* LYStep = LPattern.NumericFor("YStep");
  // Must follow the corner swap, or a default step could be negative; the box 0 5 10 20 gives
  // steps 10 and 15. A step found in the dictionary is kept with its sign.
  FXStep = LXStep ? LXStep->AsDouble() : FBBox[2] - FBBox[0];
  FYStep = LYStep ? LYStep->AsDouble() : FBBox[3] - FBBox[1];
}

}  // namespace zembra
