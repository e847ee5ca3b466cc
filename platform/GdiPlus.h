// Our small GDI+ layer: the part of the flat GDI+ interface that the raster
// device calls, drawing on cairo image surfaces (cairo bound at run time,
// CairoLibrary.h), decoding images through the codecs the engine registers
// and encoding them through the engine's writers, so that the paths that
// need GDI+ run on this platform.
//
// The layer is process-wide like the library it stands for: LoadGDIPlus binds
// it and sets the load status, which every user reads before calling in
// (0 not loaded, 1 not found, 2 loaded but a part missing, 3 complete). The
// parts are a complete cairo binding and the registered image codecs.
//
// Handles are plain pointers owned by the caller until the matching Delete,
// Dispose or Shutdown call. Coordinates are pixels (page unit 2).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::gdiplus {

// Status codes in their published order.
enum TGPStatus : int {
  gsOk,
  gsGenericError,
  gsInvalidParameter,
  gsOutOfMemory,
  gsObjectBusy,
  gsInsufficientBuffer,
  gsNotImplemented,
  gsWin32Error,
  gsWrongState,
  gsAborted,
  gsFileNotFound,
  gsValueOverflow,
  gsAccessDenied,
  gsUnknownImageFormat,
  gsFontFamilyNotFound,
  gsFontStyleNotFound,
  gsNotTrueTypeFont,
  gsUnsupportedGdiplusVersion,
  gsGdiplusNotInitialized,
  gsPropertyNotFound,
  gsPropertyNotSupported,
  gsProfileNotFound
};

enum TGPLoadStatus : int { glsNotLoaded = 0, glsNotFound = 1, glsIncomplete = 2, glsComplete = 3 };

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool operator==(const TGUID& A) const;
  bool operator!=(const TGUID& A) const { return !(*this == A); }
  bool IsNull() const { return *this == TGUID{}; }
};

// Published identifiers.
extern const TGUID kFrameDimensionPage;       // {7462DC86-6180-4C7E-8E3F-EE7333A7A483}
extern const TGUID kEncoderCompression;       // {E09D739D-CCD4-44EE-8EBA-3FBF8BE4FC58}
extern const TGUID kEncoderColorDepth;        // {66087055-AD66-4C7C-9A18-38A2310B8337}
inline constexpr uint32_t kEncoderValueCompressionCCITT4 = 4;
inline constexpr uint32_t kEncoderValueCompressionLZW = 2;

enum TGPFillMode : int { FillModeAlternate = 0, FillModeWinding = 1 };
enum TGPSmoothingMode : int { SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum TGPLineJoin : int { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };
enum TGPLineCap : int { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2 };
enum TGPDashCap : int { DashCapFlat = 0, DashCapRound = 2 };
enum TGPCombineMode : int { CombineModeReplace = 0, CombineModeIntersect = 1 };
enum TGPWrapMode : int { WrapModeTile = 0, WrapModeClamp = 4 };
enum TGPUnit : int { UnitPixel = 2 };
enum TGPPixelFormat : int {
  PixelFormat24bppRGB = 0x00021808,
  PixelFormat32bppARGB = 0x0026200A
};

struct TGPPointF {
  float X = 0;
  float Y = 0;
};
struct TGPRectF {
  float X = 0, Y = 0, Width = 0, Height = 0;
};

// One encoder as GdipGetImageEncoders describes it.
struct TGPImageCodecInfo {
  TGUID Clsid;
  std::string MimeType;
  std::string FormatDescription;
};

// Encoder parameters: one long value each.
struct TGPEncoderParameter {
  TGUID Guid;
  uint32_t Value = 0;
};

// One decoded frame: premultiplied ARGB32 pixels as cairo keeps them (one
// 32-bit word a pixel, rows from the top, no padding) and its resolution.
struct TGPFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  double HorizontalDPI = 96;
  double VerticalDPI = 96;
  bool HasAlpha = false;
};

// The codecs the engine registers. A decoder fills the frames of the data it
// reads (false when the data is not an image it reads); an encoder writes one
// frame (false when it cannot). ASizeAllowed answers whether a picture of
// width x height x bytes-per-pixel stays within the engine's decode limit;
// every bitmap the layer makes goes through it.
using TGPDecoder = std::function<bool(const std::string& AData, std::vector<TGPFrame>& AFrames)>;
using TGPEncoder =
    std::function<bool(const TGPFrame& AFrame, const std::vector<TGPEncoderParameter>& AParams, std::string& AOut)>;
using TGPSizeCheck = std::function<bool(int64_t AWidth, int64_t AHeight, int64_t ABytesPerPixel)>;
struct TGPEncoderEntry {
  TGPImageCodecInfo Info;
  TGPEncoder Encode;
};
void RegisterImageCodecs(TGPDecoder ADecoder, std::vector<TGPEncoderEntry> AEncoders, TGPSizeCheck ASizeCheck);
bool ImageCodecsRegistered();

// ---- Binding ----

// Binds the layer. An empty name or "gdiplus.dll" draws with Debian's cairo;
// any other name is the library file the layer draws with and must exist (a
// missing file gives 1, a library without every cairo entry point 2). Loading
// again replaces the earlier binding. Never raises.
int LoadGDIPlus(const std::u16string& AFileName);
void UnloadGDIPlus();
int GDIPlusLoadStatus();

// True with the class identifier of the first encoder whose MIME type equals
// AMimeType exactly (case-sensitive). Needs status 3.
bool FindEncoderByMimeType(const std::string& AMimeType, TGUID& AClsid);

struct TGPGraphics;
struct TGPPath;
struct TGPBrush;
struct TGPPen;
struct TGPImage;
struct TGPRegion;
struct TGPImageAttributes;
struct TGPMatrix;

// Frame is 1-based: 0, a frame above the count or a count that cannot be read
// gives 1 (generic error) and selects nothing.
TGPStatus SelectImageFrame(TGPImage* AImage, int32_t AFrame);

// ---- The flat interface ----

TGPStatus GdiplusStartup(uintptr_t* AToken);
void GdiplusShutdown(uintptr_t AToken);

// Graphics on a caller's ARGB32 pixel buffer (rows of AStride bytes; the
// buffer must outlive the graphics object) and on a bitmap image.
TGPStatus GdipCreateFromScan0(int32_t AWidth, int32_t AHeight, int32_t AStride, uint8_t* AScan0,
                              TGPGraphics** AGraphics);
TGPStatus GdipGetImageGraphicsContext(TGPImage* AImage, TGPGraphics** AGraphics);
TGPStatus GdipDeleteGraphics(TGPGraphics* AGraphics);
TGPStatus GdipSetSmoothingMode(TGPGraphics* AGraphics, int AMode);
TGPStatus GdipSetPixelOffsetMode(TGPGraphics* AGraphics, int AMode);
TGPStatus GdipSetInterpolationMode(TGPGraphics* AGraphics, int AMode);
TGPStatus GdipSetPageUnit(TGPGraphics* AGraphics, int AUnit);
TGPStatus GdipSetCompositingMode(TGPGraphics* AGraphics, int AMode);
TGPStatus GdipSetCompositingQuality(TGPGraphics* AGraphics, int AQuality);
TGPStatus GdipGraphicsClear(TGPGraphics* AGraphics, uint32_t AARGB);
// Our layer's addition for the page renderer: the cairo operator that fills,
// strokes and image drawing composite with (CAIRO_OPERATOR_OVER by default),
// which carries the PDF blend modes.
TGPStatus GdipSetBlendOperator(TGPGraphics* AGraphics, int ACairoOperator);

TGPStatus GdipCreatePath(int AFillMode, TGPPath** APath);
TGPStatus GdipDeletePath(TGPPath* APath);
TGPStatus GdipAddPathLine(TGPPath* APath, float AX1, float AY1, float AX2, float AY2);
TGPStatus GdipAddPathBezier(TGPPath* APath, float AX1, float AY1, float AX2, float AY2, float AX3, float AY3,
                            float AX4, float AY4);
TGPStatus GdipStartPathFigure(TGPPath* APath);
TGPStatus GdipClosePathFigure(TGPPath* APath);
TGPStatus GdipSetPathFillMode(TGPPath* APath, int AFillMode);
TGPStatus GdipGetPointCount(TGPPath* APath, int32_t* ACount);

TGPStatus GdipCreateSolidFill(uint32_t AARGB, TGPBrush** ABrush);
TGPStatus GdipCreateLineBrush(const TGPPointF* APoint1, const TGPPointF* APoint2, uint32_t AColor1,
                              uint32_t AColor2, int AWrapMode, TGPBrush** ABrush);
TGPStatus GdipSetLinePresetBlend(TGPBrush* ABrush, const uint32_t* AColors, const float* APositions,
                                 int32_t ACount);
TGPStatus GdipCreateTexture2(TGPImage* AImage, int AWrapMode, float AX, float AY, float AWidth, float AHeight,
                             TGPBrush** ABrush);
TGPStatus GdipSetTextureTransform(TGPBrush* ABrush, TGPMatrix* AMatrix);
TGPStatus GdipScaleTextureTransform(TGPBrush* ABrush, float ASX, float ASY, int AOrder);
TGPStatus GdipDeleteBrush(TGPBrush* ABrush);

TGPStatus GdipCreatePen1(uint32_t AARGB, float AWidth, int AUnit, TGPPen** APen);
TGPStatus GdipSetPenDashArray(TGPPen* APen, const float* ADash, int32_t ACount);
TGPStatus GdipSetPenDashOffset(TGPPen* APen, float AOffset);
TGPStatus GdipSetPenLineJoin(TGPPen* APen, int AJoin);
TGPStatus GdipSetPenStartCap(TGPPen* APen, int ACap);
TGPStatus GdipSetPenEndCap(TGPPen* APen, int ACap);
TGPStatus GdipSetPenDashCap197819(TGPPen* APen, int ACap);
TGPStatus GdipSetPenMiterLimit(TGPPen* APen, float ALimit);
TGPStatus GdipDeletePen(TGPPen* APen);

TGPStatus GdipFillPath(TGPGraphics* AGraphics, TGPBrush* ABrush, TGPPath* APath);
TGPStatus GdipDrawPath(TGPGraphics* AGraphics, TGPPen* APen, TGPPath* APath);

TGPStatus GdipSetClipPath(TGPGraphics* AGraphics, TGPPath* APath, int ACombineMode);
TGPStatus GdipCreateRegion(TGPRegion** ARegion);
TGPStatus GdipGetClip(TGPGraphics* AGraphics, TGPRegion* ARegion);
TGPStatus GdipSetClipRegion(TGPGraphics* AGraphics, TGPRegion* ARegion, int ACombineMode);
TGPStatus GdipDeleteRegion(TGPRegion* ARegion);
TGPStatus GdipGetVisibleClipBounds(TGPGraphics* AGraphics, TGPRectF* ARect);

TGPStatus GdipCreateMatrix2(float AM11, float AM12, float AM21, float AM22, float ADx, float ADy,
                            TGPMatrix** AMatrix);
TGPStatus GdipInvertMatrix(TGPMatrix* AMatrix);
TGPStatus GdipDeleteMatrix(TGPMatrix* AMatrix);
TGPStatus GdipSetLineTransform(TGPBrush* ABrush, TGPMatrix* AMatrix);

TGPStatus GdipCreateImageAttributes(TGPImageAttributes** AAttributes);
TGPStatus GdipSetImageAttributesColorKeys(TGPImageAttributes* AAttributes, bool AEnable, uint32_t ALow,
                                          uint32_t AHigh);
// Only the alpha factor (the matrix's [3][3] entry) of the colour matrix is used.
TGPStatus GdipSetImageAttributesColorMatrix(TGPImageAttributes* AAttributes, bool AEnable,
                                            const float AMatrix[5][5]);
TGPStatus GdipDisposeImageAttributes(TGPImageAttributes* AAttributes);

// Images. The data is the whole file; ICM is accepted and changes nothing.
TGPStatus GdipLoadImageFromStream(const std::string& AData, TGPImage** AImage);
TGPStatus GdipLoadImageFromStreamICM(const std::string& AData, TGPImage** AImage);
TGPStatus GdipLoadImageFromFile(const std::string& AFileName, TGPImage** AImage);
TGPStatus GdipCreateBitmapFromScan0(int32_t AWidth, int32_t AHeight, int32_t AStride, int AFormat,
                                    const uint8_t* AScan0, TGPImage** AImage);
TGPStatus GdipDisposeImage(TGPImage* AImage);
TGPStatus GdipGetImageWidth(TGPImage* AImage, uint32_t* AWidth);
TGPStatus GdipGetImageHeight(TGPImage* AImage, uint32_t* AHeight);
TGPStatus GdipGetImageDimension(TGPImage* AImage, float* AWidth, float* AHeight);
TGPStatus GdipGetImageHorizontalResolution(TGPImage* AImage, float* ADPI);
TGPStatus GdipGetImageVerticalResolution(TGPImage* AImage, float* ADPI);
TGPStatus GdipGetImagePixelFormat(TGPImage* AImage, int* AFormat);
TGPStatus GdipBitmapSetResolution(TGPImage* AImage, float AXDPI, float AYDPI);
TGPStatus GdipImageGetFrameDimensionsCount(TGPImage* AImage, uint32_t* ACount);
TGPStatus GdipImageGetFrameDimensionsList(TGPImage* AImage, TGUID* AList, uint32_t ACount);
TGPStatus GdipImageGetFrameCount(TGPImage* AImage, const TGUID* ADimension, uint32_t* ACount);
TGPStatus GdipImageSelectActiveFrame(TGPImage* AImage, const TGUID* ADimension, uint32_t AIndex);
// The active frame's pixels (premultiplied ARGB32).
const TGPFrame* GdipImageActiveFrame(TGPImage* AImage);
TGPStatus GdipGetImageEncodersSize(uint32_t* ACount, uint32_t* ASize);
TGPStatus GdipGetImageEncoders(uint32_t ACount, uint32_t ASize, std::vector<TGPImageCodecInfo>& AEncoders);
TGPStatus GdipSaveImageToStream(TGPImage* AImage, std::string& AOut, const TGUID* AClsid,
                                const std::vector<TGPEncoderParameter>* AParams);
TGPStatus GdipSaveImageToFile(TGPImage* AImage, const std::string& AFileName, const TGUID* AClsid,
                              const std::vector<TGPEncoderParameter>* AParams);

TGPStatus GdipDrawImageRect(TGPGraphics* AGraphics, TGPImage* AImage, float AX, float AY, float AWidth,
                            float AHeight);
TGPStatus GdipDrawImageRectI(TGPGraphics* AGraphics, TGPImage* AImage, int32_t AX, int32_t AY, int32_t AWidth,
                             int32_t AHeight);
// Three points: upper-left, upper-right and lower-left of the destination.
TGPStatus GdipDrawImagePoints(TGPGraphics* AGraphics, TGPImage* AImage, const TGPPointF* APoints, int32_t ACount);
TGPStatus GdipDrawImagePointsRect(TGPGraphics* AGraphics, TGPImage* AImage, const TGPPointF* APoints,
                                  int32_t ACount, float ASrcX, float ASrcY, float ASrcWidth, float ASrcHeight,
                                  int ASrcUnit, TGPImageAttributes* AAttributes);

}  // namespace platform::gdiplus
