// Image objects: one image file (JPEG, PNG, TIFF, GIF, BMP) turned into an
// image XObject, or a form XObject of strips, inside a document's object
// structure, and the handle by which pages draw it (resource name and
// indirect reference). Every stream made here gets its object number through
// the structure's OnNewIndObj event, after its dictionary is complete.
//
// The class is defined across several files, one concern each:
//   PDFImage.cpp        life, type detection, JPEG, PNG, GIF, the bitmap path
//   PDFImageTIFF.cpp    TIFF pages: strips, PackBits, JPEG strips
//   PDFImageBMP.cpp     the BMP reader and writer (TPDFDIBitmap)
//   PDFImageMasks.cpp   masks, inversion, grey conversion, clearing, saving
//
//   PDFMetafileImage.cpp metafiles (WMF, EMF) as form XObjects
//
// The rasterising paths need the raster device, which this build does not
// have: those paths answer failure.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFGDIPlusSettings.h"
#include "pdf/content/PDFTiffImage.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFFont;
class TPDFImage;
class TPDFPattern;
class TPNGReader;

enum TPDFImageType : uint8_t { itUnknown, itJPEG, itBMP, itTIFF, itPNG, itWMF, itEMF, itGIF };
enum TPDFMaskType : uint8_t { mtUnknown, mtStencilMask, mtSoftMask };

// What ReadJPEGInfo finds in a JPEG file's markers.
struct TJPEGInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 3;
  int32_t XDensity = 0;
  int32_t YDensity = 0;
  int32_t Units = -1;  // -1: no JFIF segment
};

// Graphics-state record of the metafile conversion.
class TEMFGraphicState {
 public:
  double Transparency = 0;
  ByteString GSName;
  TPDFIndRef* GS = nullptr;  // not owned
  ByteString FuncName;
};

// What a metafile conversion draws with: the fonts, images, graphics states
// and patterns it made (and fonts it was given to use again). The lists do
// not own them; whoever holds the lists frees them or hands them on.
struct TMetafileResources {
  std::vector<TPDFFont*> Fonts;
  std::vector<TPDFImage*> Bitmaps;
  std::vector<TEMFGraphicState*> States;
  std::vector<TPDFPattern*> Patterns;
};

// ---- Device-independent bitmap ----

enum TPDFPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

struct TPDFDIBColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

// A picture as a BMP file holds it: rows from the top, each RowBytes() long
// without padding; 1- and 4-bit pixels packed from the most significant bit,
// 8-bit pixels palette indexes, 15/16-bit pixels little-endian words (5-5-5
// or 5-6-5), 24-bit pixels blue, green, red, 32-bit pixels blue, green, red
// and a fourth byte.
class TPDFDIBitmap {
 public:
  TPDFPixelFormat GetPixelFormat() const { return FPixelFormat; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  bool Empty() const { return FPixels.empty(); }
  int32_t BitsPerPixel() const;
  int64_t RowBytes() const;
  uint8_t* ScanLine(int32_t ARow) { return FPixels.data() + RowBytes() * ARow; }
  const uint8_t* ScanLine(int32_t ARow) const { return FPixels.data() + RowBytes() * ARow; }
  const TZMLByteArray& Pixels() const { return FPixels; }

  // Allocates zeroed pixels; false (and an empty bitmap) for pfDevice,
  // pfCustom, a size not above 0 or beyond the decode limit.
  bool SetSize(TPDFPixelFormat AFormat, int32_t AWidth, int32_t AHeight);
  void Clear();

  std::vector<TPDFDIBColor> Palette;  // 1-, 4- and 8-bit formats
  // Pixels per metre from the file (0 when unknown).
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;

  // The picture as blue, green, red; false when it is empty or the size is
  // beyond the limit. Palette indexes outside the palette give black.
  bool ToBitmap24(TPDFBitmap24& ATarget) const;
  void FromBitmap24(const TPDFBitmap24& ASource);
  // The decoded picture of a TIFF page (tpf1Bit -> pf1bit, tpf8Bit -> pf8bit
  // with a grey ramp, tpf24Bit -> pf24bit, tpf32Bit -> pf32bit).
  void FromTIFFBitmap(const TTIFFBitmap& ASource);

  // Reads a BMP file (file header, then a core, info, V4 or V5 header; 1, 4,
  // 8, 16, 24 and 32 bits; BI_RGB, BI_RLE8, BI_RLE4 and BI_BITFIELDS; bottom-up
  // or top-down). False, with the bitmap emptied, for anything else or for
  // damaged, truncated or oversized data.
  bool LoadFromString(const ByteString& AData);
  bool LoadFromStream(TStream& AStream);
  // Writes an uncompressed BMP file (info header; palette for 1, 4 and 8
  // bits; 15/16-bit pixels as 24-bit). Nothing for an empty bitmap.
  ByteString SaveToString() const;

 private:
  TPDFPixelFormat FPixelFormat = pfDevice;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TZMLByteArray FPixels;
};

// ---- Image object ----

class TPDFImage {
 public:
  TPDFImage(TPDFStructure* AStructure, const ByteString& AName);
  TPDFImage(const TPDFImage&) = delete;
  TPDFImage& operator=(const TPDFImage&) = delete;
  ~TPDFImage();

  // 1 when an image was made from the stream, else 0 (nothing registered).
  // Options depend on the format (PNG: 0 .. 6; TIFF: page number, below 0
  // rasterised; WMF/EMF: -1 rasterised).
  int32_t NewImageFromStream(TStream& AInStream, int32_t AOptions);
  // A metafile (EMF or WMF) as a form XObject; AGeneralOptions 1 (rasterise)
  // needs the raster device and answers false.
  bool NewEMFFromStream(TStream& AInStream, int32_t AFontOptions, int32_t AGeneralOptions);
  // The form XObject of an EMF or WMF file held in AData: "BBox" with the
  // picture's proportions and its shorter side 1, the content made by the
  // metafile converter, "Resources" from what it made. AOptions 1 embeds new
  // TrueType fonts. 1 when made, else 0 (nothing registered).
  int32_t NewFormFromMetafile(const ByteString& AData, int32_t AOptions);

  // Number of pages an image file offers (0 for unreadable files and
  // metafiles).
  static int32_t GetImageStreamPageCount(TStream& AStream);
  // The kind of the stream's first bytes; the stream is left at position 0.
  static TPDFImageType DetectImageType(TStream& AStream);
  static TJPEGInfo ReadJPEGInfo(TStream& AStream);

  void SetName(const ByteString& ANewName) { FName = ANewName; }
  // Adds "OC" with the reference to the XObject dictionary.
  void SetOCG(TPDFIndRef* AIndRef);
  // Binds the object to an existing XObject.
  void Populate(int32_t AObjNum, int32_t AGenNum, int32_t AImWidth, int32_t AImHeight);

  // Embedding paths, usable on their own.
  int32_t NewImageFromJPEG(TStream& AStream);
  // APage: the TIFF page the bitmap comes from, or nil.
  int32_t NewImageFromBitmap(const TPDFDIBitmap& ABitmap, const TTIFFPage* APage, bool AGray8);
  int32_t NewImageFromBitmap(const TPDFBitmap24& ABitmap);
  int32_t NewImageFromPNG(TPNGReader& AReader, int32_t AOptions);
  // ALittleEndian: the file's byte order is Intel (16-bit samples are swapped).
  int32_t NewImageFromTIFF(TPDFTIFF& ATIFF, int32_t APage, bool ALittleEndian = false);
  // Page APage of the TIFF file AData drawn through the raster device's GDI+
  // model into a 24-bit bitmap of the page's size, which becomes the image.
  int32_t NewImageFromRasterisedTIFF(TPDFTIFF& ATIFF, const ByteString& AData, int64_t APage);
  // A metafile (EMF or WMF) drawn by the raster device into a bitmap of its
  // own pixel size (its frame at 96 pixels to the inch).
  int32_t NewImageFromRasterisedMetafile(const ByteString& AData);

  // ---- Masks and editing (PDFImageMasks.cpp)
  void SetImageMask(double AFromRed, double AFromGreen, double AFromBlue, double AToRed, double AToGreen,
                    double AToBlue);
  void SetImageMaskCMYK(double AFromC, double AFromM, double AFromY, double AFromK, double AToC, double AToM,
                        double AToY, double AToK);
  bool SetImageMaskFromImage(int32_t AObjNum, int32_t AGenNum, TPDFMaskType AMaskType);
  void ClearImageMask();
  TPDFMaskType GetMaskType() const;
  bool SetImageAsMask(TPDFMaskType AMaskType);
  void ConvertToGray();
  bool Reverse(bool AReset);
  void ClearImage();
  TPDFDictionary* GetMeasureDict();
  TPDFDictionary* GetPtDataDict();
  bool SaveToStream(TStream& AOutStream) const;
  bool SaveToFile(const WideString& AFileName) const;

  // ---- Properties
  const ByteString& GetName() const { return FName; }
  TPDFIndRef* GetIndRef() const { return FIndRef; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  bool GetContains16Bit() const { return FContains16Bit; }
  TPDFDictionary* GetImageDictionary() const { return FImageDictionary; }
  TPDFStructure* GetStructure() const { return FStructure; }
  TPDFImageType GetImageType() const { return FImageType; }
  void SetImageType(TPDFImageType AValue) { FImageType = AValue; }
  const ByteString& GetImageData() const { return FImageData; }
  void SetImageData(const ByteString& AValue) { FImageData = AValue; }
  int32_t GetCompress() const { return FCompress; }
  void SetCompress(int32_t AValue) { FCompress = AValue; }
  bool GetCompressFonts() const { return FCompressFonts; }
  void SetCompressFonts(bool AValue) { FCompressFonts = AValue; }
  bool GetNeedData() const { return FNeedData; }
  void SetNeedData(bool AValue) { FNeedData = AValue; }
  int32_t GetHorizontalDPI() const { return FHDPI; }
  void SetHorizontalDPI(int32_t AValue) { FHDPI = AValue; }
  int32_t GetVerticalDPI() const { return FVDPI; }
  void SetVerticalDPI(int32_t AValue) { FVDPI = AValue; }
  int32_t GetDPIUnits() const { return FDPIUnits; }
  void SetDPIUnits(int32_t AValue) { FDPIUnits = AValue; }
  uint32_t GetFillColor() const { return FFillColor; }
  void SetFillColor(uint32_t AValue) { FFillColor = AValue; }
  const ByteString& GetColorSpace() const { return FColorSpace; }
  const ByteString& GetNoEmbedFontList() const { return FNoEmbedFontList; }
  void SetNoEmbedFontList(const ByteString& AValue) { FNoEmbedFontList = AValue; }
  // Resources collected by the metafile conversion (not owned objects of the
  // structure; the lists themselves belong to the image).
  std::vector<TPDFFont*>& GetIncludedFonts() { return FIncluded.Fonts; }
  std::vector<TPDFImage*>& GetIncludedBitmaps() { return FIncluded.Bitmaps; }
  std::vector<TEMFGraphicState*>& GetIncludedGS() { return FIncluded.States; }
  std::vector<TPDFPattern*>& GetIncludedPatterns() { return FIncluded.Patterns; }
  // Fonts the metafile conversion made belong to the image until its owner
  // (the document) takes them over with this call.
  void ReleaseMadeFonts() { FMadeFonts.clear(); }
  // The last metafile failed because its picture is drawn in EMF+ records
  // only.
  bool GetEMFPlusOnly() const { return FEMFPlusOnly; }

  TGDIPlusSettings GDIPlusSettings;

 private:
  // Registers AStream through OnNewIndObj and answers its reference (nil
  // when the event is not assigned).
  TPDFIndRef* Register(TPDFStream* AStream);
  // Sets FIndRef and FImageDictionary for the main stream; answers 1, or 0
  // when registration failed.
  int32_t RegisterMain(TPDFStream* AStream);
  int32_t NewImageFromTIFFStrips(const TTIFFPage& APage);
  // Strips decoded to raw samples, 16-bit samples swapped, Flate-compressed.
  int32_t NewImageFromTIFFSwapped(const TTIFFPage& APage);
  int32_t NewImageFromTIFFPackBits(const TTIFFPage& APage);
  int32_t NewImageFromTIFFJPEG(const TTIFFPage& APage);
  // The XObject stream that FIndRef refers to, or nil.
  TPDFStream* ImageStream() const;

  ByteString FImageData;
  TPDFStructure* FStructure = nullptr;
  ByteString FName;
  TPDFIndRef* FIndRef = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPDFDictionary* FImageDictionary = nullptr;
  TPDFImageType FImageType = itUnknown;
  int32_t FCompress = 0;
  bool FCompressFonts = false;
  bool FNeedData = false;
  int32_t FHDPI = 0;
  int32_t FVDPI = 0;
  int32_t FDPIUnits = 0;
  uint32_t FFillColor = 0xFFFFFF;  // red in the low byte
  // The images, states and patterns are owned; the fonts belong to the
  // document, except those in FMadeFonts until they are released.
  TMetafileResources FIncluded;
  std::vector<TPDFFont*> FMadeFonts;
  bool FEMFPlusOnly = false;
  bool FContains16Bit = false;
  ByteString FColorSpace;
  ByteString FNoEmbedFontList;
};

// "<" + the high bytes of the colour map as hex + ">", cut or padded to
// 2^ABits entries.
ByteString TIFFPaletteToHex(const TZMLIntegerArray& AColorMap, int32_t ABits);

}  // namespace zembra
