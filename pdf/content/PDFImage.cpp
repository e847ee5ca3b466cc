// Image objects: life, type detection, JPEG, PNG, GIF and the bitmap path.
#include "pdf/content/PDFImage.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFGifImage.h"
#include "pdf/content/PDFPatterns.h"
#include "pdf/content/PDFPngImage.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Big-endian word, the byte order of JPEG segments: 0x01 0x2C gives 300. The caller must have
// checked that both bytes are there.
uint16_t BE16(const uint8_t* P) { return uint16_t((P[0] << 8) | P[1]); }
uint16_t LE16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more never lands in
// the sign bit of an int.
uint32_t LE32(const uint8_t* P) { return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24); }

// Reads up to ACount bytes from position APos; the stream is left where it was.
ByteString PeekBytes(TStream& AStream, int64_t APos, int64_t ACount) {
  ByteString Result;
  const int64_t Size = AStream.GetSize();
  if (APos < 0 || APos >= Size) return Result;
  // Compared by subtraction, because APos + ACount could overflow for a huge count.
  if (ACount > Size - APos) ACount = Size - APos;
  const int64_t Old = AStream.GetPosition();
  AStream.SetPosition(APos);
  Result.resize(size_t(ACount));
  const int64_t Got = AStream.Read(Result.data(), ACount);
  // A short or failed read cuts the string to the bytes that really came, so callers have to test
  // its size instead of relying on ACount.
  Result.resize(size_t(Got < 0 ? 0 : Got));
  AStream.SetPosition(Old);
  return Result;
}

// Reads a stream from position 0 onwards through a small window, for the
// markers at the head of a file: nothing past the last marker looked at is
// read.
class TMarkerReader {
 public:
  // The reader works on the stream's own position, so nothing else may move the stream while the
  // reader is in use.
  explicit TMarkerReader(TStream& AStream) : FStream(AStream) { FStream.SetPosition(0); }
  // Position of the next byte.
  int64_t Position() const { return FStart + int64_t(FIndex); }
  // The next byte; false at the end.
  bool Next(uint8_t& AByte) {
    if (FIndex >= FWindow.size() && !Fill()) return false;
    AByte = uint8_t(FWindow[FIndex++]);
    return true;
  }
  // Up to ACount next bytes (fewer at the end).
  ByteString Take(size_t ACount) {
    ByteString Result;
    // A request may span two windows: with 2 bytes left and 6 wanted, the first pass takes 2, Fill
    // loads the next window and the second pass takes 4.
    while (Result.size() < ACount) {
      if (FIndex >= FWindow.size() && !Fill()) break;
      const size_t Part = std::min(ACount - Result.size(), FWindow.size() - FIndex);
      Result.append(FWindow, FIndex, Part);
      FIndex += Part;
    }
    return Result;
  }
  // Goes on reading at APos.
  void MoveTo(int64_t APos) {
    // A target inside the window, its end included, only moves the index. At the very end the next
    // read calls Fill, and the stream already stands at that place.
    if (APos >= FStart && APos <= FStart + int64_t(FWindow.size())) {
      FIndex = size_t(APos - FStart);
      return;
    }
    // The window has to be emptied along with this assignment: Fill adds the window's size to
    // FStart, and a leftover window would shift every later Position.
    FStart = APos;
    FWindow.clear();
    FIndex = 0;
    FStream.SetPosition(APos);
  }

 private:
  bool Fill() {
    // Runs only when the window is used up. FStart moves past the old window before that is
    // replaced, which keeps Position right across refills and at the end of the stream.
    FStart += int64_t(FWindow.size());
    FIndex = 0;
    FWindow = FStream.ReadString(kWindow);
    return !FWindow.empty();
  }
  static constexpr int64_t kWindow = 4096;
  TStream& FStream;
  ByteString FWindow;
  size_t FIndex = 0;
  int64_t FStart = 0;
};

// The whole stream from position 0; empty beyond the decode buffer limit.
ByteString ReadWhole(TStream& AStream) {
  const int64_t Size = AStream.GetSize();
  // The size is checked before anything is allocated, so an oversized file costs no memory.
  // Callers see the same empty string as for an empty stream.
  if (Size <= 0 || Size > GetImageBufferLimit()) return ByteString();
  return PeekBytes(AStream, 0, Size);
}

}  // namespace

// ---------------------------------------------------------------------------

TPDFImage::TPDFImage(TPDFStructure* AStructure, const ByteString& AName) : FStructure(AStructure), FName(AName) {}

TPDFImage::~TPDFImage() {
  // The images, graphics states and patterns a converted metafile made
  // belong to the image; its fonts belong to the document.
  for (TPDFImage* I : FIncluded.Bitmaps) delete I;
  for (TEMFGraphicState* G : FIncluded.States) delete G;
  for (TPDFPattern* P : FIncluded.Patterns) delete P;
  // ReleaseMadeFonts empties this list. An owner that keeps the fonts must call it before the
  // image is deleted, or its pointers dangle.
  for (TPDFFont* F : FMadeFonts) delete F;
}

TPDFIndRef* TPDFImage::Register(TPDFStream* AStream) {
  // The data was stored first; RegisterIndirect puts its Length after the
  // entries that describe the image.
  return FStructure ? FStructure->RegisterIndirect(this, AStream) : nullptr;
}

// Last step of the embedding paths. The members are set only after registration has succeeded, so
// a failure leaves an earlier binding of the object untouched.
int32_t TPDFImage::RegisterMain(TPDFStream* AStream) {
  TPDFIndRef* Ref = Register(AStream);
  if (!Ref) return 0;
  FIndRef = Ref;
  FImageDictionary = AStream->Dictionary();
  return 1;
}

TPDFStream* TPDFImage::ImageStream() const {
  if (!FIndRef) return nullptr;
  TPDFObject* Obj = FIndRef->Obj();
  return AsStream(Obj);
}

// Has no effect until an image has been registered or Populate has run, because there is no
// dictionary before that.
void TPDFImage::SetOCG(TPDFIndRef* AIndRef) {
  if (FImageDictionary && AIndRef) FImageDictionary->Add("OC", AIndRef);
}

void TPDFImage::Populate(int32_t AObjNum, int32_t AGenNum, int32_t AImWidth, int32_t AImHeight) {
  FIndRef = FStructure->NewIndirectRef(AObjNum, AGenNum);
  FWidth = AImWidth;
  FHeight = AImHeight;
  TPDFStream* Stream = AsStream(FIndRef->Obj());
  // When the reference leads to no stream, a new empty one supplies the dictionary, so
  // FImageDictionary is set either way.
  if (!Stream) Stream = FStructure->NewStream(ByteString(), false);
  FImageDictionary = Stream->Dictionary();
}

// ---------------------------------------------------------------------------
// Detection

TPDFImageType TPDFImage::DetectImageType(TStream& AStream) {
  // The longest test below needs 44 bytes. Each test checks N first, so a very short file falls
  // through to itUnknown.
  const ByteString Head = PeekBytes(AStream, 0, 100);
  AStream.SetPosition(0);
  const auto* P = reinterpret_cast<const uint8_t*>(Head.data());
  const size_t N = Head.size();
  // Placeable WMF header: the key is followed by fields whose checksum, the XOR of the first ten
  // words, stands at offset 20. That is why 22 bytes are needed; a wrong sum lets the later tests
  // run.
  if (N >= 22 && P[0] == 0xD7 && P[1] == 0xCD && P[2] == 0xC6 && P[3] == 0x9A) {
    uint16_t Sum = 0;
    for (int i = 0; i < 10; ++i) Sum ^= LE16(P + 2 * i);
    if (Sum == LE16(P + 20)) return itWMF;
  }
  // An EMF starts with a header record of type 1 and carries its signature at offset 40, so both
  // are asked for.
  if (N >= 44 && LE32(P) == 1 && Head.compare(40, 4, " EMF") == 0) return itEMF;
  // The two reserved words must be zero, which keeps ordinary text that begins with BM from
  // passing as a bitmap.
  if (N >= 10 && P[0] == 'B' && P[1] == 'M' && LE16(P + 6) == 0 && LE16(P + 8) == 0) return itBMP;
  if (N >= 2 && P[0] == 0xFF && P[1] == 0xD8) return itJPEG;
  // Only the byte-order mark is looked at. The TIFF branches that follow a detection ask
  // GetValidTIFF before they use the file.
  if (N >= 2 && ((P[0] == 'M' && P[1] == 'M') || (P[0] == 'I' && P[1] == 'I'))) return itTIFF;
  if (N >= 8 && Head.compare(0, 8, ByteString(kPNGSignature, 8)) == 0) return itPNG;
  if (N >= 6 && (Head.compare(0, 6, "GIF87a") == 0 || Head.compare(0, 6, "GIF89a") == 0)) return itGIF;
  return itUnknown;
}

// Walks from marker to marker, using each segment's length to find the next, and stops at the
// first frame header. Width and Height stay 0 when none is found, and callers take that as
// failure.
TJPEGInfo TPDFImage::ReadJPEGInfo(TStream& AStream) {
  // Only the markers up to the frame header are read, a small window at a
  // time; the stream is left at position 0.
  TJPEGInfo Info;
  TMarkerReader In(AStream);
  uint8_t B0 = 0, B1 = 0;
  if (!In.Next(B0) || !In.Next(B1) || B0 != 0xFF || B1 != 0xD8) {
    AStream.SetPosition(0);
    return Info;
  }
  uint8_t C = 0;
  bool Have = In.Next(C);
  while (Have) {
    // Bytes between segments that do not start a marker are skipped one at a time, so stray
    // padding does not end the search.
    if (C != 0xFF) {
      Have = In.Next(C);
      continue;
    }
    // Any number of 0xFF fill bytes may stand before a marker code; the loop ends with C at the
    // first byte that differs.
    while ((Have = In.Next(C)) && C == 0xFF) {
    }
    if (!Have) break;
    const uint8_t Marker = C;
    // These codes have no length field. Reading one after them would take unrelated bytes for a
    // length and lose the segment chain.
    if (Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7) || Marker == 0xD8 || Marker == 0x00) {
      Have = In.Next(C);
      continue;
    }
    // Pos is where the segment's length stands.
    const int64_t Pos = In.Position();
    const ByteString Len = In.Take(2);
    if (Len.size() < 2) break;
    const size_t Length = BE16(reinterpret_cast<const uint8_t*>(Len.data()));
    // The length counts its own two bytes. A smaller value is invalid, and Length - 2 below would
    // wrap around because size_t is unsigned.
    if (Length < 2) break;
    // The frame body is precision, height, width and component count. The bytes 08 02 58 03 20 03
    // give height 600, width 800 and 3 components.
    if (Marker >= 0xC0 && Marker <= 0xC3) {
      const ByteString Frame = In.Take(6);
      if (Frame.size() < 6) break;
      const auto* F = reinterpret_cast<const uint8_t*>(Frame.data());
      Info.Height = BE16(F + 1);
      Info.Width = BE16(F + 3);
      Info.Components = F[5];
      break;
    }
    if (Marker == 0xE0 || Marker == 0xE1) {
      // At least the twelve bytes a JFIF header needs, even when the segment
      // claims fewer.
      const ByteString Body = In.Take(std::max<size_t>(Length - 2, 12));
      const auto* P = reinterpret_cast<const uint8_t*>(Body.data());
      const size_t N = Body.size();
      if (N >= 5) {
        const ByteString Ident = Body.substr(0, 5);
        // The explicit length of 5 makes the terminating zero part of the comparison. After it
        // come two version bytes, the unit at 7 and the densities at 8 and 10, hence the 12 bytes.
        if (Marker == 0xE0 && Ident == ByteString("JFIF\0", 5) && N >= 12) {
          Info.Units = P[7];
          Info.XDensity = BE16(P + 8);
          Info.YDensity = BE16(P + 10);
        } else if (Marker == 0xE1 && Ident == ByteString("Exif\0", 5) && Info.Units == 0) {
          // Body may reach past a short segment, so End is held to the claimed length as well as
          // to the bytes read. The TIFF structure starts at offset 6, after the identifier and its
          // two zero bytes.
          const size_t End = std::min(Length - 2, N);
          if (End > 6) {
            TPDFTIFF Exif;
            Exif.LoadFromString(Body.substr(6, End - 6));
            if (Exif.GetPageCount() > 0) {
              TTIFFPage Page;
              Exif.GetPageInfo(1, Page);
              // Unit 1 means dots per inch. NewImageFromJPEG turns it into FDPIUnits 2, the value
              // the TIFF and PNG paths set as well.
              Info.Units = 1;
              Info.XDensity = Page.XRes;
              Info.YDensity = Page.YRes;
            }
          }
        }
      }
    }
    // Counted from Pos and not from the reader's place, since Take may have read less or more than
    // the segment. With Pos 4 and Length 16 the next marker is looked for at 20.
    In.MoveTo(Pos + int64_t(Length));
    Have = In.Next(C);
  }
  AStream.SetPosition(0);
  return Info;
}

int32_t TPDFImage::GetImageStreamPageCount(TStream& AStream) {
  int32_t Result = 0;
  try {
    switch (DetectImageType(AStream)) {
      case itTIFF: {
        TPDFTIFF TIFF;
        TIFF.LoadFromStream(AStream);
        Result = TIFF.GetValidTIFF() ? TIFF.GetPageCount() : 0;
        break;
      }
      case itJPEG: {
        const TJPEGInfo Info = ReadJPEGInfo(AStream);
        Result = Info.Width > 0 && Info.Height > 0 ? 1 : 0;
        break;
      }
      // The signature alone decides here; the GIF is not decoded.
      case itGIF:
        Result = 1;
        break;
      case itBMP: {
        TPDFDIBitmap BMP;
        Result = BMP.LoadFromStream(AStream) ? 1 : 0;
        break;
      }
      case itPNG: {
        TPNGReader Reader;
        // Only the dimensions are wanted, so the reader is told to pass over the pixel data. This
        // has to be set before loading.
        Reader.SetSkipImageData(true);
        AStream.SetPosition(0);
        Reader.LoadFromStream(AStream);
        Result = Reader.GetWidth() > 0 && Reader.GetHeight() > 0 ? 1 : 0;
        break;
      }
      default:
        break;
    }
  } catch (const std::exception&) {
    // A reader that throws means an unreadable file, which counts as having no pages.
    Result = 0;
  }
  AStream.SetPosition(0);
  return Result;
}

// ---------------------------------------------------------------------------
// Whole files

int32_t TPDFImage::NewImageFromStream(TStream& AInStream, int32_t AOptions) {
  // Without the event no stream could get an object number, so the call is refused before any
  // decoding is done.
  if (!FStructure || !FStructure->OnNewIndObj) return 0;
  try {
    switch (DetectImageType(AInStream)) {
      case itJPEG:
        return NewImageFromJPEG(AInStream);
      case itBMP: {
        const ByteString Data = ReadWhole(AInStream);
        TPDFDIBitmap BMP;
        if (!BMP.LoadFromString(Data)) return 0;
        // Pixels per metre become pixels per inch: 3780 / 1000 * 25.4 is 96.01, stored as 96. An
        // unknown resolution of 0 stays 0.
        FHDPI = int32_t(std::lround(BMP.XPelsPerMeter / 1000.0 * 25.4));
        FVDPI = int32_t(std::lround(BMP.YPelsPerMeter / 1000.0 * 25.4));
        return NewImageFromBitmap(BMP, nullptr, false);
      }
      case itTIFF: {
        const ByteString Data = ReadWhole(AInStream);
        TPDFTIFF TIFF;
        TIFF.LoadFromString(Data);
        if (!TIFF.GetValidTIFF() || TIFF.GetPageCount() == 0 || TIFF.GetHasJPEGTags()) return 0;
        // A negative option names the page to rasterise, so -3 means page 3. It is widened before
        // the sign changes, because negating INT32_MIN in 32 bits would overflow.
        if (AOptions < 0) return NewImageFromRasterisedTIFF(TIFF, Data, -int64_t(AOptions));
        // Pages count from 1. In a file of 4 pages, option 0 gives page 1 and option 9 gives page
        // 4. The test for zero pages above keeps the bounds of clamp in order.
        const int32_t Page = std::clamp<int32_t>(AOptions, 1, TIFF.GetPageCount());
        TTIFFPage Info;
        TIFF.GetPageInfo(Page, Info);
        FHDPI = Info.XRes;
        FVDPI = Info.YRes;
        FDPIUnits = 2;
        return NewImageFromTIFF(TIFF, Page, Data.size() >= 2 && Data[0] == 'I' && Data[1] == 'I');
      }
      case itPNG: {
        const int32_t Options = AOptions < 0 ? 0 : AOptions;
        if (Options > 6) return 0;
        TPNGReader Reader;
        // Options 0 and 3 embed the image without alpha, 1 and 4 the alpha alone as the image, and
        // 2, 5 and 6 the image with the alpha as its soft mask. The down-sampling choices must
        // reach the reader before it loads.
        Reader.SetDownSampleImage(Options == 3 || Options == 5);
        Reader.SetDownSampleAlpha(Options == 2 || Options == 4 || Options == 5);
        AInStream.SetPosition(0);
        Reader.LoadFromStream(AInStream);
        if (Reader.GetWidth() == 0 || Reader.GetHeight() == 0 || Reader.GetImageData().empty()) return 0;
        if ((Options == 1 || Options == 4) && Reader.GetAlphaData().empty()) return 0;
        return NewImageFromPNG(Reader, Options);
      }
      case itGIF: {
        TPDFGIFDecoder Decoder;
        AInStream.SetPosition(0);
        Decoder.LoadFromStream(AInStream);
        TPDFBitmap24 Bitmap;
        if (!Decoder.SaveToBitmap(Bitmap)) return 0;
        return NewImageFromBitmap(Bitmap);
      }
      case itWMF:
      case itEMF: {
        const ByteString Data = ReadWhole(AInStream);
        // Options -1 rasterises the picture at its own pixel size.
        if (AOptions == -1) return NewImageFromRasterisedMetafile(Data);
        if (NewFormFromMetafile(Data, AOptions) != 1) return 0;
        // WMF files are marked itEMF too, so the type no longer tells the two metafile formats
        // apart.
        FImageType = itEMF;
        return 1;
      }
      default:
        return 0;
    }
  } catch (const std::exception&) {
    // Exceptions from the decoders end here, so callers only have to test for 0.
    return 0;
  }
}


// ---------------------------------------------------------------------------
// JPEG

int32_t TPDFImage::NewImageFromJPEG(TStream& AStream) {
  // The picture is never decoded: the file's bytes become the stream under DCTDecode, and the
  // header only supplies the dictionary entries.
  if (!FStructure) return 0;
  const TJPEGInfo Info = ReadJPEGInfo(AStream);
  if (Info.Width <= 0 || Info.Height <= 0) return 0;
  // The file itself is the stream's data, read once.
  ByteString Data = ReadWhole(AStream);
  AStream.SetPosition(0);
  if (Data.empty()) return 0;
  // The copy has to be taken here, because Data is moved into the stream further down.
  if (FNeedData) FImageData = Data;
  FImageType = itJPEG;
  FWidth = Info.Width;
  FHeight = Info.Height;
  // JFIF counts units as 0 none, 1 inch, 2 centimetre, while TIFF numbering uses 1, 2 and 3. The
  // -1 of a file without a JFIF segment becomes 0.
  FDPIUnits = Info.Units + 1;
  FHDPI = Info.XDensity;
  FVDPI = Info.YDensity;
  ByteString Decode;
  if (Info.Components == 1) {
    FColorSpace = "DeviceGray";
  } else if (Info.Components == 4) {
    FColorSpace = "DeviceCMYK";
    // The reversed ranges invert all four inks: sample 0 is read as full ink and 255 as none.
    Decode = "[ 1 0 1 0 1 0 1 0 ]";
  } else {
    FColorSpace = "DeviceRGB";
  }
  TPDFStream* Stream = FStructure->NewStreamWithDict(ByteString(), nullptr);
  Stream->SetStream(std::move(Data));
  TPDFDictionary* Dict = Stream->Dictionary();
  Dict->Add("Type", FStructure->NewName("XObject"));
  Dict->Add("Subtype", FStructure->NewName("Image"));
  Dict->Add("Width", FStructure->NewNumeric(FWidth));
  Dict->Add("Height", FStructure->NewNumeric(FHeight));
  Dict->Add("ColorSpace", FStructure->NewName(FColorSpace));
  if (!Decode.empty()) Dict->Add("Decode", FStructure->Decode(Decode));
  Dict->Add("BitsPerComponent", FStructure->NewNumeric(8));
  Dict->Add("Filter", FStructure->NewName("DCTDecode"));
  return RegisterMain(Stream);
}

// ---------------------------------------------------------------------------
// Bitmaps

int32_t TPDFImage::NewImageFromBitmap(const TPDFBitmap24& ABitmap) {
  TPDFDIBitmap DIB;
  DIB.FromBitmap24(ABitmap);
  // Pictures from this overload are Flate-compressed whatever the setting; the caller's value is
  // put back for later images.
  const int32_t Old = FCompress;
  FCompress = 1;
  const int32_t Result = NewImageFromBitmap(DIB, nullptr, false);
  FCompress = Old;
  return Result;
}

// Works in two stages: pixel format, palette and TIFF page select a Kind, then the rows are
// rewritten as samples in the order PDF expects. The dictionary is built from what the second
// stage chose.
int32_t TPDFImage::NewImageFromBitmap(const TPDFDIBitmap& ABitmap, const TTIFFPage* APage, bool AGray8) {
  if (!FStructure || ABitmap.Empty()) return 0;
  const int32_t W = ABitmap.GetWidth();
  const int32_t H = ABitmap.GetHeight();
  if (W <= 0 || H <= 0) return 0;

  enum { kRGB, kCMYK, kBits1, kGray8, kNone } Kind = kRGB;
  const auto& Pal = ABitmap.Palette;
  switch (ABitmap.GetPixelFormat()) {
    case pf8bit: {
      // When every entry i of the palette is the grey i, i, i, the indexes already are grey values
      // and can be written without a lookup. AGray8 has them written that way whatever the palette
      // holds.
      bool Ramp = Pal.size() == 256;
      for (size_t i = 0; Ramp && i < 256; ++i)
        Ramp = Pal[i].Red == i && Pal[i].Green == i && Pal[i].Blue == i;
      Kind = (Ramp || AGray8) ? kGray8 : kRGB;
      break;
    }
    case pf1bit:
      if (APage) {
        Kind = kBits1;
      } else {
        // Only a black-and-white palette survives as one bit a pixel; any
        // other two colours are kept as they are, in RGB.
        auto IsBW = [](const TPDFDIBColor& E) {
          return (E.Red == 0 && E.Green == 0 && E.Blue == 0) || (E.Red == 255 && E.Green == 255 && E.Blue == 255);
        };
        Kind = (Pal.size() >= 2 && IsBW(Pal[0]) && IsBW(Pal[1]) && Pal[0].Red != Pal[1].Red) ? kBits1 : kRGB;
      }
      break;
    case pf32bit:
      // Without a page the fourth byte is ignored and the pixel is RGB. With one, its photometric
      // interpretation decides, and anything but RGB or CMYK is refused.
      if (!APage || APage->PhotometricInterpretation == piRGB)
        Kind = kRGB;
      else if (APage->PhotometricInterpretation == piCMYK)
        Kind = kCMYK;
      else
        Kind = kNone;
      break;
    case pfDevice:
      Kind = kNone;
      break;
    default:
      Kind = kRGB;
      break;
  }
  // Refused before any member changes, so the object keeps its earlier state.
  if (Kind == kNone) return 0;

  if (FNeedData) FImageData = ABitmap.SaveToString();
  FImageType = APage ? itTIFF : itBMP;

  ByteString Samples;
  ByteString ColorSpace = "DeviceRGB";
  int32_t Bits = 8;
  ByteString Decode;
  switch (Kind) {
    case kRGB: {
      TPDFBitmap24 RGB;
      if (ABitmap.GetPixelFormat() == pf24bit || ABitmap.GetPixelFormat() == pf32bit) {
        // Direct, without an intermediate copy.
        const int32_t Step = ABitmap.GetPixelFormat() == pf24bit ? 3 : 4;
        // Each factor is widened first: 50000 by 50000 pixels at 3 bytes is 7.5 billion, beyond 32
        // bits. The loop below reads bytes 2, 1, 0 because rows hold blue first and PDF wants red
        // first.
        Samples.resize(size_t(W) * size_t(H) * 3);
        char* Out = Samples.data();
        for (int32_t y = 0; y < H; ++y) {
          const uint8_t* Row = ABitmap.ScanLine(y);
          for (int32_t x = 0; x < W; ++x, Row += Step) {
            *Out++ = char(Row[2]);
            *Out++ = char(Row[1]);
            *Out++ = char(Row[0]);
          }
        }
      } else {
        // Palette pictures and 15- and 16-bit pixels are first expanded to 24 bits; the same
        // reversal to red, green, blue follows.
        if (!ABitmap.ToBitmap24(RGB)) return 0;
        Samples.resize(size_t(W) * size_t(H) * 3);
        char* Out = Samples.data();
        for (int32_t y = 0; y < H; ++y) {
          const uint8_t* Row = RGB.ScanLine(y);
          for (int32_t x = 0; x < W; ++x, Row += 3) {
            *Out++ = char(Row[2]);
            *Out++ = char(Row[1]);
            *Out++ = char(Row[0]);
          }
        }
      }
      break;
    }
    case kCMYK: {
      ColorSpace = "DeviceCMYK";
      Samples.resize(size_t(W) * size_t(H) * 4);
      char* Out = Samples.data();
      // The four bytes of a pixel are written in reverse, so the last one in the row becomes cyan
      // and the first one black.
      for (int32_t y = 0; y < H; ++y) {
        const uint8_t* Row = ABitmap.ScanLine(y);
        for (int32_t x = 0; x < W; ++x, Row += 4) {
          *Out++ = char(Row[3]);
          *Out++ = char(Row[2]);
          *Out++ = char(Row[1]);
          *Out++ = char(Row[0]);
        }
      }
      break;
    }
    case kBits1: {
      ColorSpace = "DeviceGray";
      Bits = 1;
      // The bits are copied as they are and Decode gives them their meaning: in DeviceGray, [ 0 1
      // ] makes a 0 bit black and [ 1 0 ] makes it white. A TIFF page decides by its flag, other
      // bitmaps by palette entry 0.
      if (APage)
        Decode = APage->Reversed ? "[ 0 1 ]" : "[ 1 0 ]";
      else
        Decode = Pal[0].Red == 0 ? "[ 0 1 ]" : "[ 1 0 ]";
      // Rounded up to whole bytes, so 10 pixels take 2. PDF also starts each row on a byte
      // boundary, which lets rows be appended unchanged.
      const size_t RowBytes = (size_t(W) + 7) / 8;
      Samples.reserve(RowBytes * size_t(H));
      for (int32_t y = 0; y < H; ++y) Samples.append(reinterpret_cast<const char*>(ABitmap.ScanLine(y)), RowBytes);
      break;
    }
    case kGray8: {
      ColorSpace = "DeviceGray";
      Samples.reserve(size_t(W) * size_t(H));
      for (int32_t y = 0; y < H; ++y) Samples.append(reinterpret_cast<const char*>(ABitmap.ScanLine(y)), size_t(W));
      break;
    }
    case kNone:
      return 0;
  }

  FWidth = W;
  FHeight = H;
  // Only the value 1 compresses. The Filter entry below depends on the same flag, because a filter
  // named over raw samples would make the image unreadable.
  const bool Compressed = FCompress == 1;
  if (Compressed) Samples = FlateCompress(Samples);
  TPDFStream* Stream = FStructure->NewStreamWithDict(ByteString(), nullptr);
  Stream->SetStream(Samples);
  TPDFDictionary* Dict = Stream->Dictionary();
  Dict->Add("Type", FStructure->NewName("XObject"));
  Dict->Add("Subtype", FStructure->NewName("Image"));
  Dict->Add("Width", FStructure->NewNumeric(W));
  Dict->Add("Height", FStructure->NewNumeric(H));
  Dict->Add("ColorSpace", FStructure->NewName(ColorSpace));
  Dict->Add("BitsPerComponent", FStructure->NewNumeric(Bits));
  if (Compressed) Dict->Add("Filter", FStructure->NewName("FlateDecode"));
  if (!Decode.empty()) Dict->Add("Decode", FStructure->Decode(Decode));
  return RegisterMain(Stream);
}

// ---------------------------------------------------------------------------
// PNG

int32_t TPDFImage::NewImageFromPNG(TPNGReader& AReader, int32_t AOptions) {
  if (!FStructure || AOptions < 0 || AOptions > 6) return 0;
  if (AReader.GetWidth() == 0 || AReader.GetHeight() == 0 || AReader.GetImageData().empty()) return 0;
  // The reader's sizes are unsigned, while the members are signed 32-bit; larger values would turn
  // negative in the casts below.
  if (AReader.GetWidth() > uint32_t(INT32_MAX) || AReader.GetHeight() > uint32_t(INT32_MAX)) return 0;
  const bool AlphaAsImage = AOptions == 1 || AOptions == 4;
  const bool HasAlpha = !AReader.GetAlphaData().empty();
  if (AlphaAsImage && !HasAlpha) return 0;

  FImageType = itPNG;
  FWidth = int32_t(AReader.GetWidth());
  FHeight = int32_t(AReader.GetHeight());
  FHDPI = int32_t(AReader.GetHorizontalDPI());
  FVDPI = int32_t(AReader.GetVerticalDPI());
  FDPIUnits = 2;
  if (FNeedData) FImageData = AReader.GetSourceData();
  // Reports 16 bits only for a part that is embedded without down-sampling: the image under
  // options 0, 2 and 6, the alpha under 1 and 6.
  FContains16Bit = ((AOptions == 0 || AOptions == 2 || AOptions == 6) && AReader.GetImageBitDepth() == 16) ||
                   ((AOptions == 1 || AOptions == 6) && HasAlpha && AReader.GetAlphaBitDepth() == 16);

  TPDFIndRef* AlphaRef = nullptr;
  if (HasAlpha && AOptions != 0 && AOptions != 3) {
    TPDFStream* Alpha = FStructure->NewStreamWithDict(ByteString(), nullptr);
    // The reader's alpha data goes in unchanged and is declared as FlateDecode, so it must arrive
    // already compressed.
    Alpha->SetStream(AReader.GetAlphaData());
    TPDFDictionary* Dict = Alpha->Dictionary();
    Dict->Add("Type", FStructure->NewName("XObject"));
    Dict->Add("Subtype", FStructure->NewName("Image"));
    Dict->Add("Width", FStructure->NewNumeric(FWidth));
    Dict->Add("Height", FStructure->NewNumeric(FHeight));
    Dict->Add("ColorSpace", FStructure->NewName("DeviceGray"));
    Dict->Add("BitsPerComponent", FStructure->NewNumeric(AReader.GetAlphaBitDepth()));
    Dict->Add("Filter", FStructure->NewName("FlateDecode"));
    // With options 1 and 4 the alpha becomes the main object and the colour image is not written
    // at all.
    if (AlphaAsImage) return RegisterMain(Alpha);
    // The mask is registered before the main image, whose SMask entry needs its reference.
    AlphaRef = Register(Alpha);
    if (!AlphaRef) return 0;
  }

  TPDFObject* ColorSpace = nullptr;
  // PNG colour types 0 and 4 are grey without and with alpha, 3 is a palette, and 2 and 6 fall to
  // RGB.
  switch (AReader.GetColorType()) {
    case 0:
    case 4:
      ColorSpace = FStructure->NewName("DeviceGray");
      break;
    case 3:
      ColorSpace = FStructure->Decode("[ /Indexed " + AReader.MakePDFPalette() + " ]");
      break;
    default:
      ColorSpace = FStructure->NewName("DeviceRGB");
      break;
  }
  ByteString Parms;
  // With an embedded predictor each row still begins with its PNG filter byte. Predictor 15 makes
  // the viewer undo the filtering, for which it needs the row layout given here. A palette image
  // names no Colors, as PDF's default of 1 fits it.
  if (AReader.GetEmbeddedPredictor()) {
    Parms = "<< /Predictor 15 ";
    if (AReader.GetColorType() == 0) Parms += "/Colors 1 ";
    if (AReader.GetColorType() == 2) Parms += "/Colors 3 ";
    Parms += "/BitsPerComponent " + IntToStrA(AReader.GetImageBitDepth()) + " /Columns " + IntToStrA(FWidth) + " >>";
  }
  TPDFStream* Stream = FStructure->NewStreamWithDict(ByteString(), nullptr);
  Stream->SetStream(AReader.GetImageData());
  TPDFDictionary* Dict = Stream->Dictionary();
  Dict->Add("Type", FStructure->NewName("XObject"));
  Dict->Add("Subtype", FStructure->NewName("Image"));
  Dict->Add("Width", FStructure->NewNumeric(FWidth));
  Dict->Add("Height", FStructure->NewNumeric(FHeight));
  Dict->Add("ColorSpace", ColorSpace);
  Dict->Add("BitsPerComponent", FStructure->NewNumeric(AReader.GetImageBitDepth()));
  Dict->Add("Filter", FStructure->NewName("FlateDecode"));
  if (!Parms.empty()) Dict->Add("DecodeParms", FStructure->Decode(Parms));
  if (AlphaRef) Dict->Add("SMask", AlphaRef);
  return RegisterMain(Stream);
}

}  // namespace zembra
