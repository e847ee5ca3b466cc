// JPEG image: a JPEG file and its decoded bitmap, converted in both
// directions with libjpeg. CMYK files are turned into RGB through a
// replaceable colour manager; compressing writes a resolution into the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFColorManager.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

enum TJPEGPixelFormat { jf24Bit, jf8Bit };
enum TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };
enum TProgressStage { psStarting, psRunning, psEnding };

struct TJPEGRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

class TPDFJPEGImage;

// Progress of a decode or a compression. Setting AAbort stops the work: a
// decode keeps the rows done so far, a compression keeps no JPEG data.
using TJPEGProgressEvent =
    std::function<void(TPDFJPEGImage* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                       const TJPEGRect& R, const ByteString& Msg, bool& AAbort)>;

// The JPEG file shared by every image assigned from one another.
class TJPEGData {
 public:
  std::unique_ptr<TMemoryStream> FData;  // the complete file; nil when there is none
  int32_t FHeight = 0;
  int32_t FWidth = 0;
  bool FGrayscale = false;  // the file's colour space is greyscale
};

class TPDFJPEGImage {
 public:
  TPDFJPEGImage();
  ~TPDFJPEGImage();
  TPDFJPEGImage(const TPDFJPEGImage&) = delete;
  TPDFJPEGImage& operator=(const TPDFJPEGImage&) = delete;

  // Refers to the same JPEG data and copies the decoded bitmap if any.
  void Assign(const TPDFJPEGImage& Source);
  // New empty data and a copy of the bitmap, compressed when first saved.
  void Assign(const TPDFBitmap24& Source);
  void LoadFromBitmap(const TPDFBitmap24& Source) { Assign(Source); }
  // The decoded picture; false (Dest emptied) when there is nothing to
  // decode or the data is damaged.
  bool AssignTo(TPDFBitmap24& Dest);
  // The decoded bitmap, decoded on first use; nil when it cannot be decoded.
  const TPDFBitmap24* GetBitmap();

  // Reads the rest of Stream as the JPEG file. False, with the image left
  // empty, when the data is too large or its header cannot be read; empty
  // input answers true and leaves width and height 0.
  bool LoadFromStream(TStream& Stream);
  // Compresses first when there is no JPEG data, then writes the data.
  void SaveToStream(TStream& Stream);
  // Writes the decoded picture as a BMP file (nothing when there is none).
  void SaveBitmapToStream(TStream& Stream);
  // Form-file data: a 32-bit size, then that many bytes of JPEG data.
  bool ReadData(TStream& Stream);
  void WriteData(TStream& Stream);

  void JPEGNeeded();
  void Compress();
  // Takes CMYK components as stored instead of complemented (decodes again).
  void InvertCMYK();

  bool Equals(const TPDFJPEGImage& Other) const;
  bool Empty() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;

  bool GetGrayscale() const;
  void SetGrayscale(bool Value);
  TJPEGPixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TJPEGPixelFormat Value);
  int32_t GetCompressionQuality() const { return FQuality; }
  // Kept within 1..100.
  void SetCompressionQuality(int32_t Value);
  int32_t GetDPI() const { return FDPI; }
  void SetDPI(int32_t Value) { FDPI = Value; }
  TPDFColorManager* GetColorManager() const { return FColorManager; }
  // Nil is ignored; the given manager stays its owner's.
  void SetColorManager(TPDFColorManager* Value);
  bool GetProgressiveEncoding() const { return FProgressiveEncoding; }
  bool GetInverted() const { return FInverted; }
  const std::shared_ptr<TJPEGData>& GetData() const { return FImage; }

  TJPEGProgressEvent OnProgress;

  // Bound on the scans of a progressive file, each of which costs a pass
  // over the whole picture.
  static constexpr int32_t kMaxScans = 500;

  // Pixel format of new images: a headless system has no palette screen.
  static TJPEGPixelFormat DefaultPixelFormat() { return jf24Bit; }

 private:
  friend struct TJPEGGlue;
  void NewImage();
  void FreeBitmap();
  bool Decode();
  void Changed() {}
  void Progress(TProgressStage Stage, uint8_t Percent, bool RedrawNow, const TJPEGRect& R, bool& Abort);

  std::shared_ptr<TJPEGData> FImage;
  std::unique_ptr<TPDFBitmap24> FBitmap;
  int32_t FScaledWidth = 0;
  int32_t FScaledHeight = 0;
  bool FSmoothing = true;
  bool FGrayScale = false;
  TJPEGPixelFormat FPixelFormat = jf24Bit;
  int32_t FQuality = 90;
  int32_t FDPI = 96;
  bool FProgressiveEncoding = false;
  TJPEGPerformance FPerformance = jpBestQuality;
  TJPEGScale FScale = jsFullSize;
  bool FInverted = false;
  TPDFColorManager* FColorManager = nullptr;
  bool FExternalColorManager = false;
  bool FDecodeFailed = false;  // the data could not be decoded; not tried again
};

}  // namespace zembra
