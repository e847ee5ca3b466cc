// Patterns: TPDFPattern writes a tiling pattern whose tile is a bitmap, drawn
// as an inline image (the metafile conversion makes one for each bitmap
// pattern brush and fills areas with it by name); TZMLPattern holds a pattern
// taken from a document (tiling parameters, or the geometry and colour
// samples of an axial or radial shading) for the raster output device.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFColorManager.h"
#include "pdf/content/PDFXForm.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

struct TPDFPatternBBox {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

class TPDFPattern {
 public:
  // AStructure is the document's object structure (not owned); AName the
  // resource name under which content selects the pattern.
  TPDFPattern(TPDFStructure* AStructure, const ByteString& AName);
  TPDFPattern(const TPDFPattern&) = delete;
  TPDFPattern& operator=(const TPDFPattern&) = delete;

  // Writes the pattern stream whose tile is ABitmap, drawn once as an inline
  // RGB image scaled to the bitmap's pixel size, and registers it through the
  // structure's OnNewIndObj; FIndRef then refers to it. False, with nothing
  // registered, for an empty bitmap (a tile without size is no pattern) and
  // when the structure cannot register the stream.
  bool NewPatternBitMap(const TPDFBitmap24& ABitmap);
  // The bitmap's samples for the inline image: rows top to bottom, each pixel
  // red, green, blue, Flate-compressed.
  static ByteString GetInlineStream(const TPDFBitmap24& ABM);

  const ByteString& GetName() const { return FName; }
  TPDFIndRef* GetIndRef() const { return FIndRef; }

  ByteString FName;
  TPDFXForm FMatrix;  // identity at creation
  double FPatternType = 1;
  double FPaintType = 1;
  double FTilingType = 1;
  TPDFPatternBBox FBBox;
  double FXStep = 0;
  double FYStep = 0;
  ByteString FFilter;
  ByteString FStream;
  TPDFStructure* FStructure = nullptr;  // not owned
  TPDFIndRef* FIndRef = nullptr;        // owned by the structure
};

enum TZMLPatternType : uint8_t { ptUnknown, ptAxial, ptRadial, ptColorTile };

class TZMLPattern {
 public:
  // AColorManager converts shading colours (not owned; may be nil, then
  // colours other than grey and RGB are not converted).
  explicit TZMLPattern(TPDFColorManager* AColorManager);
  TZMLPattern(const TZMLPattern&) = delete;
  TZMLPattern& operator=(const TZMLPattern&) = delete;

  // Indexed reads; 0 (false) outside the ranges. GetStep: XStep for 0, YStep
  // for 1, 1 for any other index.
  double GetCoords(int32_t AIndex) const;
  double GetBBox(int32_t AIndex) const;
  double GetMatrix(int32_t AIndex) const;
  bool GetExtend(int32_t AIndex) const;
  double GetStep(int32_t AIndex) const;
  int32_t GetRGBCount() const { return static_cast<int32_t>(FRGBList.size()); }
  // Component AIndex (0 red, 1 green, 2 blue, 0..1) of sample APart.
  double GetRGB(int32_t APart, int32_t AIndex) const;

  // The object behind an indirect reference (through FOnFindObject when
  // assigned, else the reference's own lookup); any other object itself.
  TPDFObject* FindObject(TPDFObject* AValue) const;

  // Reads the tiling parameters of a tiling pattern dictionary: nothing when
  // TilingType is not 1 or BBox is not four numbers; otherwise the type
  // becomes ptColorTile, the box is normalised (first corner lower-left) and
  // the steps default to the box's width and height. AStream is the
  // pattern's content, which the raster device paints into FTileImageData.
  void ReadTilingPattern(TPDFDictionary* ADictionary, TPDFStream* AStream);

  TPDFDictionary* FSource = nullptr;  // not owned
  TPDFFindObjectEvent FOnFindObject;
  TZMLPatternType FPatternType = ptUnknown;
  double FPatternMatrix[6] = {1, 0, 0, 1, 0, 0};
  TPDFColorManager* FColorManager = nullptr;  // not owned
  TMemoryStream FTileImageData;
  double FCoords[4] = {0, 0, 0, 0};
  double FDomain[2] = {0, 1};
  bool FExtend[2] = {false, false};
  std::vector<TPDFRGBColor> FRGBList;
  double FBBox[4] = {0, 0, 0, 0};
  double FXStep = 0;
  double FYStep = 0;
  double FTileScale = 1;
};

}  // namespace zembra
