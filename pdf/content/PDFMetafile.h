// The metafile converter: plays the records of an enhanced metafile, in file
// order, into the operators of one PDF content stream. It keeps its own model
// of the drawing context (mapping, selected pen, brush and font, current
// position, path and clipping, saved contexts) and writes through a private
// painter; fonts, images, graphics states and patterns it makes go to the
// caller's resource lists (TMetafileResources). Windows metafiles are first turned into
// enhanced records by the WMF reader (PDFMetafileReader.h).
//
// The class is defined across several files, one concern each:
//   PDFMetafile.cpp         life, the record dispatch, mapping, colours, the
//                           object table, saved contexts and clipping
//   PDFMetafileDraw.cpp     lines, curves, shapes, paths, regions, pixels and
//                           gradients
//   PDFMetafileText.cpp     fonts and text
//   PDFMetafileBitmaps.cpp  bitmaps, alpha blending and pattern brushes
//
// Work is bounded: records are read within their size, object lookups are by
// index, saved contexts and clip states have a depth cap, gradient spans and
// points share one budget per picture, and every "q" written is closed with
// "Q" before the content is handed over.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFMetafileReader.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFFont;
class TPDFImage;
class TPDFBitmap24;
class TPDFPattern;
class TEMFGraphicState;
struct TMetafileResources;

// An affine transform as the drawing context composes them: x' = x eM11 +
// y eM21 + eDx, y' = x eM12 + y eM22 + eDy.
struct TEMFXForm {
  double eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};
// AFirst applied first, then ASecond.
TEMFXForm CombineXForm(const TEMFXForm& AFirst, const TEMFXForm& ASecond);

// The drawing context's mapping of logical coordinates to the page.
struct TEMFTransform {
  int32_t Mode = 1;
  TEMFXForm InitXform;
  TEMFXForm TransXForm;
  TEMFXForm PdfXForm;
  int32_t WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  int32_t PortOrgX = 0, PortOrgY = 0, PortExtX = 1, PortExtY = 1;
};

// A colour reference (0x00BBGGRR, or 0x01 in the high byte naming an entry of
// the default palette) as 0x00BBGGRR.
uint32_t ColorRefToRGB(uint32_t AColorRef);

class TPDFMetafile {
 public:
  // Saved contexts and clip states beyond these depths are not kept.
  static constexpr int32_t kMaxSavedContexts = 1024;
  static constexpr int32_t kMaxClipStates = 64;
  // Gradient spans and plotted points of one picture.
  static constexpr int64_t kMaxGradientWork = 200000;

  // AResources receives every font, image, graphics state and pattern made;
  // its owner frees them. Fonts already listed are used again by name.
  TPDFMetafile(TPDFStructure* AStructure, TMetafileResources& AResources);
  TPDFMetafile(const TPDFMetafile&) = delete;
  TPDFMetafile& operator=(const TPDFMetafile&) = delete;
  ~TPDFMetafile();

  // Converts the enhanced metafile AEMF into AContent (the content text,
  // uncompressed). False, with AContent empty, when the data is not a
  // readable enhanced metafile, or when its picture is drawn by EMF+ records
  // only (GetEMFPlusOnly), which are not played: a blank page would pass for
  // the picture.
  bool Convert(std::string_view AEMF, ByteString& AContent);
  // The same into the stream's data, Flate-compressed.
  bool Process(std::string_view AEMF, TPDFStream* AOutStream);

  // The last Convert found EMF+ drawing and no enhanced drawing record.
  bool GetEMFPlusOnly() const { return FEMFPlusOnly; }
  // Whether the record draws on the page (anything but state, objects,
  // comments and the bracket records).
  static bool IsDrawingRecord(uint32_t AType);
  // Whether the record is a comment carrying EMF+ records.
  static bool IsEMFPlusComment(const TEMFRecord& R);

  // Rasterising: text becomes the filled outlines of its glyphs and every
  // bitmap placed is kept by its image name, so that the content can be
  // played on the raster device (PlayMetafileContent).
  void SetRasterMode(bool AValue) { FOutlineText = AValue; }
  const std::map<ByteString, TPDFBitmap24>& GetRasterImages() const { return FRasterImages; }

  // The picture's frame in hundredths of a millimetre (after Convert).
  int32_t GetFrameWidth() const { return FFrameWidth; }
  int32_t GetFrameHeight() const { return FFrameHeight; }

  bool GetEnhanced() const { return FEnhanced; }
  void SetEnhanced(bool AValue) { FEnhanced = AValue; }
  bool GetEmbedFonts() const { return FEmbedFonts; }
  void SetEmbedFonts(bool AValue) { FEmbedFonts = AValue; }
  bool GetCompressFonts() const { return FCompressFonts; }
  void SetCompressFonts(bool AValue) { FCompressFonts = AValue; }
  const ByteString& GetNoEmbedFontList() const { return FNoEmbedFontList; }
  void SetNoEmbedFontList(const ByteString& AValue) { FNoEmbedFontList = AValue; }

 private:
  struct TSavedContext {
    TEMFTransform Trans;
    double XPos = 0, YPos = 0;
    int32_t WXPos = 0, WYPos = 0;
    ByteString PainterState;
    int32_t StateCounter = 0;
  };

  // ---- Records (PDFMetafile.cpp)
  void Dispatch(const TEMFRecord& R);
  void DoHeader(const TEMFHeaderInfo& AHeader);
  void UpdateMapping();
  void SetMappingMode(int32_t AMode);
  double MapX(double AX, double AY) const { return AX * eM11 + AY * eM21 + eDx; }
  double MapY(double AX, double AY) const { return AX * eM12 + AY * eM22 + eDy; }
  double MapWidth(double AW) const { return AW * eM11; }
  double MapHeight(double AH) const { return -AH * eM22; }
  double DeviceMapX(double AX, double AY) const { return AX * eM11b + AY * eM21b + eDxb; }
  double DeviceMapY(double AX, double AY) const { return AX * eM12b + AY * eM22b + eDyb; }
  void SetCurrentPosition(int32_t AX, int32_t AY);
  // The current position moved to a page point (the logical one rounded).
  void MoveToPagePoint(double AX, double AY);
  // Path figures: StartFigure begins one at a page point, ContinueFigure
  // begins one at the current position unless a figure is open, DiscardPath
  // drops the painter's pending path.
  void StartFigure(double AX, double AY);
  void ContinueFigure();
  void DiscardPath();
  void SetPainterFill(uint32_t ARGB);
  void SetPainterLine(uint32_t ARGB);
  void SetPainterText(uint32_t ARGB);
  void SetPainterHighlight(uint32_t ARGB);

  // ---- Objects, saved contexts and clipping (PDFMetafile.cpp)
  void AddObject(std::map<uint32_t, ByteString>& AList, uint32_t AIndex, const ByteString& AText);
  void CreatePen(const TEMFRecord& R, bool AExtended);
  void CreateBrush(const TEMFRecord& R);
  void SelectObject(uint32_t AIndex);
  void SelectRecordObject(uint32_t AIndex);
  void SelectStockObject(uint32_t AIndex);
  void DeleteObject(uint32_t AIndex);
  void SaveDC();
  void RestoreDC(int32_t ALevel);
  void PushClipState();
  void ClearClip();
  void IntersectClipRect(const TEMFRecord& R);
  void SelectClipPath(uint32_t AMode);
  void ExtSelectClipRgn(const TEMFRecord& R);
  void CloseAllStates();

  // ---- Drawing (PDFMetafileDraw.cpp)
  void PaintPath();
  void DrawPoly(const TEMFRecord& R, bool A16);
  void DrawPolyPoly(const TEMFRecord& R, bool A16);
  void DrawPolyDraw(const TEMFRecord& R, bool A16);
  void DrawBox(const TEMFRecord& R);
  void DrawArc(const TEMFRecord& R);
  void DrawAngleArc(const TEMFRecord& R);
  // An arc of the axis-aligned ellipse about (ACX, ACY) with radii ARX, ARY
  // (page space), from angle AFrom turning by ASweep radians (positive turns
  // counterclockwise as seen), added to the path as curves from its start,
  // which is the path's current point.
  void AddArcCurves(double ACX, double ACY, double ARX, double ARY, double AFrom, double ASweep);
  // A closed figure of the box (L, T)-(R, B) in logical units added to the
  // painter's path: a rectangle, a rectangle with corners rounded by the
  // ellipse ACornerW x ACornerH, or the inscribed ellipse.
  void AddBoxFigure(uint32_t AType, int32_t AL, int32_t AT, int32_t AR, int32_t AB, double ACornerW,
                    double ACornerH);
  // The line width of a pen AWidth logical units wide. A cosmetic pen is
  // one pixel of whatever device shows the picture: a hairline. A geometric
  // pen is as wide as its mapped width, which a device draws at least one
  // pixel wide, as GDI does.
  double PenWidth(int32_t AWidth, bool ACosmetic) const;
  void DrawPathRecord(const TEMFRecord& R);
  void FillRegion(const TEMFRecord& R);
  void SetPixel(const TEMFRecord& R);
  void GradientFill(const TEMFRecord& R);
  void FillTriangleGouraud(const double AV[3][5]);
  void PlotGradientPoint(double AX, double AY, double AR, double AG, double AB);
  // Takes one unit of gradient work; false once the budget is spent.
  bool GradientWork() { return FGradientWork++ < kMaxGradientWork; }

  // ---- Fonts and text (PDFMetafileText.cpp)
  TPDFFont* FindIncludedFont(const ByteString& AName) const;
  bool FaceAvailable(const std::u16string& AFace);
  TPDFFont* MakeFont(const ByteString& AName);
  void CreateFont(const TEMFRecord& R);
  void SelectStockFont(const ByteString& AName, bool ABold, bool AItalic, double ASize);
  void SelectFontDescriptor(const ByteString& AText);
  // The em size of a font per unit of its cell height.
  double CellToEm(TPDFFont* AFont);
  std::vector<double> ReadAdvances(const TEMFRecord& R, uint32_t AOffset, uint32_t ACount, bool APairs);
  void DrawRecordText(int32_t AX, int32_t AY, double AScale, const std::vector<double>& ASpacing,
                      const ByteString& AText);
  // ALine's codes as glyph outlines of the size ASize; ALine's width becomes
  // the outlines' advance.
  void WriteOutlineText(TPDFPlacedText& ALine, double ASize, const std::vector<double>& ASpacing);
  void WriteSpacedText(double AX, double AY, double AAngle, const ByteString& AText,
                       const std::vector<double>& ASpacing, double AScale);
  void ExtTextOut(const TEMFRecord& R, bool AWide);
  void PolyTextOut(const TEMFRecord& R, bool AWide);
  void SmallTextOut(const TEMFRecord& R);

  // ---- Bitmaps (PDFMetafileBitmaps.cpp)
  bool DIBToBitmap(const TEMFRecord& R, uint32_t AInfoOffset, uint32_t AInfoSize, uint32_t ABitsOffset,
                   uint32_t ABitsSize, TPDFBitmap24& ABitmap, bool& AMono);
  TPDFImage* DIBToImage(const TEMFRecord& R, int32_t ASrcX, int32_t ASrcY, int32_t AWidth, int32_t AHeight,
                        uint32_t AInfoOffset, uint32_t AInfoSize, uint32_t ABitsOffset, uint32_t ABitsSize,
                        int64_t ARop);
  TPDFImage* MaskImage(const TEMFRecord& R, uint32_t AInfoOffset, uint32_t AInfoSize, uint32_t ABitsOffset,
                       uint32_t ABitsSize);
  void PlaceImage(TPDFImage* AImage, int32_t AX, int32_t AY, int32_t AW, int32_t AH);
  void FillDestination(int32_t AX, int32_t AY, int32_t AW, int32_t AH);
  void BitBlt(const TEMFRecord& R);
  void StretchBlt(const TEMFRecord& R, bool ADIBits);
  void MaskBlt(const TEMFRecord& R);
  void PlgBlt(const TEMFRecord& R);
  void TransparentBlt(const TEMFRecord& R);
  void AlphaBlend(const TEMFRecord& R);
  void CreatePatternBrush(const TEMFRecord& R);

  bool FEnhanced = true;
  TPDFStructure* FStructure;
  std::vector<TPDFFont*>& FIncludedFonts;
  std::vector<TPDFImage*>& FIncludedBitmaps;
  std::vector<TEMFGraphicState*>& FIncludedGS;
  std::vector<TPDFPattern*>& FIncludedPatterns;
  // The object table by the metafile's object index.
  std::map<uint32_t, ByteString> FFonts;
  std::map<uint32_t, ByteString> FBrushes;
  std::map<uint32_t, ByteString> FPens;
  std::vector<TSavedContext> FSaved;
  // Face names already asked about, and whether the font layer has a face
  // for each (FaceAvailable).
  std::map<std::u16string, bool> FWinFonts;
  std::map<ByteString, double> FCellToEm;
  std::unique_ptr<TPDFPainter> FPainter;

  int32_t FFillMode = 1;
  uint32_t FFillColor = 0xFFFFFF;
  int32_t FTextMode = 0;
  bool FHasFill = true;
  bool FHasPen = false;
  bool FInPath = false;
  // Inside a path: a figure is open, so lines continue it.
  bool FFigureOpen = false;
  double FXPos = 0, FYPos = 0;
  int32_t WFXPos = 0, WFYPos = 0;
  int32_t FArcDirection = 1;
  int32_t FBkMode = 1;
  uint32_t FBkColor = 0xFFFFFF;
  int32_t FTextAlign = 0;
  int32_t FStateCounter = 0;
  int32_t FIcmMode = 2;
  TPDFFont* FSelFont = nullptr;
  bool FFntUnderLine = false;
  int32_t FFntCharSet = 1;
  double FFntSize = 0;
  int32_t FFntAngle = 0;
  int32_t FHorzRes = 0, FVertRes = 0, FHorzSize = 0, FVertSize = 0;
  TEMFTransform FTrans;
  double FMiterLimit = 10;
  bool FEmbedFonts = false;
  bool FCompressFonts = false;
  ByteString FNoEmbedFontList;
  double eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
  double eM11b = 1, eM12b = 0, eM21b = 0, eM22b = 1, eDxb = 0, eDyb = 0;
  int64_t FGradientWork = 0;
  int32_t FFrameWidth = 0, FFrameHeight = 0;
  bool FEMFPlusOnly = false;
  bool FOutlineText = false;
  // The characters of the text being drawn, for its outlines.
  std::u16string FOutlineChars;
  // The character set the subset font for the text being drawn was made
  // for (-1 while the text is drawn in the selected font).
  int32_t FOutlineCharSet = -1;
  std::map<ByteString, TPDFBitmap24> FRasterImages;
};

// Plays content made by the converter in raster mode on ADevice: paths,
// colours, line settings, clips, saved states, transforms and the images of
// AImages; everything else is skipped. APageToDevice maps the content's
// coordinates to the device's pixels.
class TPDFPicasso;
void PlayMetafileContent(const ByteString& AContent, const std::map<ByteString, TPDFBitmap24>& AImages,
                         const double APageToDevice[6], TPDFPicasso& ADevice);

}  // namespace zembra
