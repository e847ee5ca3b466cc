// The engine's image codecs as the GDI+ layer's decoders and encoders.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "pdf/content/PDFGifImage.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFJpegImage.h"
#include "pdf/content/PDFPngImage.h"
#include "pdf/content/PDFRasterDevice.h"
#include "pdf/content/PDFTiffImage.h"
#include "pdf/content/PDFTiffMaker.h"

namespace zembra {

namespace gp = platform::gdiplus;

namespace {

// The class identifiers GDI+ gives its built-in encoders.
constexpr gp::TGUID EncoderID(uint32_t ALast) {
  // ALast is added to the first field, the one part in which these identifiers differ:
  // EncoderID(6) begins with 0x557CF406.
  return {0x557CF400u + ALast, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}

// Bitmap rows hold blue, green, red, while a frame pixel is one 32-bit value with alpha on top, so
// bytes 10 20 30 (hex) become 0xFF302010. Each pixel comes out opaque, and HasAlpha is left
// untouched. A resolution of zero or less, as from a file that states none, falls back to 96.
gp::TGPFrame FrameFromBitmap(const TPDFBitmap24& ABM, double ADPIX = 96, double ADPIY = 96) {
  gp::TGPFrame F;
  F.Width = ABM.GetWidth();
  F.Height = ABM.GetHeight();
  F.HorizontalDPI = ADPIX > 0 ? ADPIX : 96;
  F.VerticalDPI = ADPIY > 0 ? ADPIY : 96;
  F.Pixels.resize(size_t(F.Width) * size_t(F.Height));
  for (int32_t y = 0; y < F.Height; ++y) {
    const uint8_t* S = ABM.ScanLine(y);
    uint32_t* D = F.Pixels.data() + size_t(y) * size_t(F.Width);
    for (int32_t x = 0; x < F.Width; ++x, S += 3)
      D[x] = 0xFF000000u | (uint32_t(S[2]) << 16) | (uint32_t(S[1]) << 8) | S[0];
  }
  return F;
}

// The frame composited on white.
bool BitmapFromFrame(const gp::TGPFrame& AF, TPDFBitmap24& ABM) {
  if (!ABM.SetSize(AF.Width, AF.Height)) return false;
  for (int32_t y = 0; y < AF.Height; ++y) {
    uint8_t* D = ABM.ScanLine(y);
    const uint32_t* S = AF.Pixels.data() + size_t(y) * size_t(AF.Width);
    for (int32_t x = 0; x < AF.Width; ++x, D += 3) {
      const uint32_t P = S[x], A = P >> 24;
      // Frame colours are premultiplied by alpha, so laying them on white only needs the uncovered
      // share, 255 - A, added. With A = 128 and c = 64 the result is 64 + 127 = 191; with A = 0
      // and c = 0 it is 255, pure white. The cap catches a colour larger than its alpha, which
      // would otherwise wrap in the byte.
      auto On = [A](uint32_t c) { return uint8_t(std::min<uint32_t>(255, c + 255 - A)); };
      D[0] = On(P & 0xFF);
      D[1] = On((P >> 8) & 0xFF);
      D[2] = On((P >> 16) & 0xFF);
    }
  }
  return true;
}

// ---- decoders

bool DecodeBMP(const std::string& AData, std::vector<gp::TGPFrame>& AFrames) {
  TPDFDIBitmap DIB;
  TPDFBitmap24 BM;
  if (!DIB.LoadFromString(AData) || !DIB.ToBitmap24(BM)) return false;
  // The file gives pixels per metre, and one inch is 0.0254 m: 3780 per metre is about 96 dpi. A
  // stored 0 gives 0 here and becomes 96 in FrameFromBitmap.
  AFrames.push_back(FrameFromBitmap(BM, DIB.XPelsPerMeter * 0.0254, DIB.YPelsPerMeter * 0.0254));
  return true;
}

// PNG files are read by cairo, whose reader the cairo binding holds.
platform::TCairoDLL* PNGCairo() {
  static std::once_flag Once;
  static std::unique_ptr<platform::TCairoDLL> DLL;
  // The library is attached on the first PNG and then kept in the static pointer, which owns it;
  // callers must not delete it. If attaching or completing fails, DLL stays null, and since the
  // block does not run again, later calls get null too.
  std::call_once(Once, [] {
    auto D = std::make_unique<platform::TCairoDLL>();
    if (D->Attach(platform::kDefaultCairoLibrary) && D->Complete()) DLL = std::move(D);
  });
  return DLL.get();
}

// The read position that ReadPNG keeps between cairo's calls. Data is only pointed to, so the
// string must outlive the call that creates the surface.
struct TPNGSource {
  const std::string* Data;
  size_t Pos;
};

platform::cairo_status_t ReadPNG(void* AClosure, unsigned char* AData, unsigned int ALength) {
  auto* S = static_cast<TPNGSource*>(AClosure);
  // Pos never passes the end of the data, so the subtraction cannot wrap. A request for more than
  // is left copies nothing and reports an error, which makes cairo give up on a truncated file.
  if (S->Data->size() - S->Pos < ALength) return platform::CAIRO_STATUS_READ_ERROR;
  std::memcpy(AData, S->Data->data() + S->Pos, ALength);
  S->Pos += ALength;
  return platform::CAIRO_STATUS_SUCCESS;
}

bool DecodePNG(const std::string& AData, std::vector<gp::TGPFrame>& AFrames) {
  // The header's size goes through the decode limit before cairo allocates.
  if (AData.size() < 33 || AData.compare(12, 4, "IHDR") != 0) return false;
  // PNG numbers are big-endian. The 8-byte signature, the chunk length and the chunk type put the
  // width at offset 16 and the height at 20; the whole IHDR chunk with its CRC ends at 33, the
  // minimum size tested above.
  auto U32 = [&](size_t At) {
    return (uint32_t(uint8_t(AData[At])) << 24) | (uint32_t(uint8_t(AData[At + 1])) << 16) |
           (uint32_t(uint8_t(AData[At + 2])) << 8) | uint8_t(AData[At + 3]);
  };
  const uint32_t W = U32(16), H = U32(20);
  if (W == 0 || H == 0 || W > 32767 || H > 32767 || !ImageSizeAllowed(W, H, 4)) return false;
  platform::TCairoDLL* C = PNGCairo();
  if (!C) return false;
  TPNGSource Src{&AData, 0};
  platform::cairo_surface_t* S = C->cairo_image_surface_create_from_png_stream(ReadPNG, &Src);
  // On failure cairo returns a surface in an error state and not null, so the status decides, and
  // the same destroy call at the end serves both outcomes.
  bool Ok = C->cairo_surface_status(S) == platform::CAIRO_STATUS_SUCCESS;
  if (Ok) {
    // Cairo asks for a flush before the pixel memory is read directly.
    C->cairo_surface_flush(S);
    gp::TGPFrame F;
    F.Width = C->cairo_image_surface_get_width(S);
    F.Height = C->cairo_image_surface_get_height(S);
    const int Stride = C->cairo_image_surface_get_stride(S);
    const unsigned char* Data = C->cairo_image_surface_get_data(S);
    // The size is checked again as the surface reports it, because these values, not the ones from
    // the header, govern the allocation and the row copies. Rows are copied one at a time since
    // the stride may be larger than Width * 4.
    Ok = Data && F.Width > 0 && F.Height > 0 && ImageSizeAllowed(F.Width, F.Height, 4);
    if (Ok) {
      F.HasAlpha = true;
      F.Pixels.resize(size_t(F.Width) * size_t(F.Height));
      for (int32_t y = 0; y < F.Height; ++y)
        std::memcpy(F.Pixels.data() + size_t(y) * size_t(F.Width), Data + size_t(y) * size_t(Stride),
                    size_t(F.Width) * 4);
      // Frames without an alpha channel come as RGB24: the top byte is
      // undefined there.
      TPNGReader Header;
      // The flag must be set before loading. This second pass is there for the colour type and the
      // resolution; the pixels already came from cairo.
      Header.SetSkipImageData(true);
      TMemoryStream In(AData);
      Header.LoadFromStream(In);
      if (Header.GetColorType() != 4 && Header.GetColorType() != 6 && AData.find("tRNS") == std::string::npos)
        for (uint32_t& P : F.Pixels) P |= 0xFF000000u;
      if (Header.GetHorizontalDPI() > 0) F.HorizontalDPI = Header.GetHorizontalDPI();
      if (Header.GetVerticalDPI() > 0) F.VerticalDPI = Header.GetVerticalDPI();
      AFrames.push_back(std::move(F));
    }
  }
  // The pixels were copied into the frame, so the surface can go, whether or not the decoding
  // worked.
  C->cairo_surface_destroy(S);
  return Ok;
}

bool DecodeJPEG(const std::string& AData, std::vector<gp::TGPFrame>& AFrames) {
  TPDFJPEGImage JPEG;
  TMemoryStream In(AData);
  TPDFBitmap24 BM;
  if (!JPEG.LoadFromStream(In) || JPEG.Empty() || !JPEG.AssignTo(BM)) return false;
  // The JPEG class offers one resolution, which is used for both axes.
  const double DPI = JPEG.GetDPI() > 0 ? JPEG.GetDPI() : 96;
  AFrames.push_back(FrameFromBitmap(BM, DPI, DPI));
  return true;
}

bool DecodeGIF(const std::string& AData, std::vector<gp::TGPFrame>& AFrames) {
  TPDFGIFDecoder GIF;
  GIF.LoadFromString(AData);
  TPDFBitmap24 BM;
  if (GIF.GetError() || !GIF.SaveToBitmap(BM) || BM.Empty()) return false;
  AFrames.push_back(FrameFromBitmap(BM));
  return true;
}

// One TIFF page as a bitmap; false for a page none of the engine's decoders
// reads.
bool DecodeTIFFPage(TPDFTIFF& ATIFF, int32_t APage, TPDFBitmap24& ABM) {
  TTIFFPage Page;
  ATIFF.GetPageInfo(APage, Page);
  if (Page.Width <= 0 || Page.Height <= 0 || !ImageSizeAllowed(Page.Width, Page.Height, 3)) return false;
  const bool WhiteIsZero = Page.PhotometricInterpretation == piWhiteIsZero;
  if (Page.Compression == ttCCITT4) {
    if (Page.BitsPerSample > 1 || Page.SamplesPerPixel != 1) return false;
    const int32_t RowsPer = Page.RowsPerStrip > 0 ? Page.RowsPerStrip : Page.Height;
    if (!ABM.SetSize(Page.Width, Page.Height)) return false;
    const size_t RowBytes = (size_t(Page.Width) + 7) / 8;
    int32_t Row = 0;
    for (size_t s = 0; s < Page.Strips.size() && Row < Page.Height; ++s) {
      // The last strip may be shorter: 150 rows in strips of 64 are decoded as 64, 64 and 22. Each
      // strip is decoded on its own, with y counted from its first row and Row giving its place in
      // the page.
      const int32_t Rows = std::min(RowsPer, Page.Height - Row);
      ByteString Strip = Page.Strips[s];
      if (Page.FillOrder == 2) ReverseTIFFBitOrder(Strip);
      ByteString Bits;
      DecodeG4(Strip, Page.Width, Rows, Bits);
      if (Bits.empty()) return false;
      for (int32_t y = 0; y < Rows; ++y) {
        uint8_t* D = ABM.ScanLine(Row + y);
        for (int32_t x = 0; x < Page.Width; ++x, D += 3) {
          // The leftmost pixel is the highest bit of its byte: x = 10 is found in byte 1, bit 5.
          const bool One = (uint8_t(Bits[size_t(y) * RowBytes + size_t(x) / 8]) >> (7 - x % 8)) & 1;
          // Black is a set bit when white is zero and a clear bit otherwise, so equality of the
          // two flags means black in both cases.
          const uint8_t V = (One == WhiteIsZero) ? 0 : 255;
          D[0] = D[1] = D[2] = V;
        }
      }
      Row += Rows;
    }
    return true;
  }
  bool Ok = false;
  if (Page.Compression == ttNone) Ok = ATIFF.SimpleExtract(APage);
  else if (Page.Compression == ttComp) Ok = ATIFF.CompDecode(APage);
  if (!Ok) return false;
  const TTIFFBitmap& T = ATIFF.GetBitmap();
  if (T.Empty()) return false;
  if (!ABM.SetSize(T.GetWidth(), T.GetHeight())) return false;
  const bool Palette = Page.PhotometricInterpretation == piRGBPalette;
  // The palette holds all reds, then all greens, then all blues, as 16-bit values of which the
  // high byte is kept. With 256 entries, index 5 reads values 5, 261 and 517.
  const size_t PaletteSize = Page.PaletteValues.size() / 3;
  for (int32_t y = 0; y < T.GetHeight(); ++y) {
    const uint8_t* S = T.ScanLine(y);
    uint8_t* D = ABM.ScanLine(y);
    for (int32_t x = 0; x < T.GetWidth(); ++x, D += 3) {
      switch (T.GetPixelFormat()) {
        case tpf1Bit: {
          const bool One = (S[x / 8] >> (7 - x % 8)) & 1;
          D[0] = D[1] = D[2] = (One == WhiteIsZero) ? 0 : 255;
          break;
        }
        case tpf8Bit: {
          const uint8_t V = S[x];
          // An index beyond the palette would read outside PaletteValues, so such a pixel is
          // treated as a grey level instead.
          if (Palette && V < PaletteSize) {
            D[2] = uint8_t(Page.PaletteValues[V] >> 8);
            D[1] = uint8_t(Page.PaletteValues[PaletteSize + V] >> 8);
            D[0] = uint8_t(Page.PaletteValues[2 * PaletteSize + V] >> 8);
          } else {
            D[0] = D[1] = D[2] = WhiteIsZero ? uint8_t(255 - V) : V;
          }
          break;
        }
        case tpf24Bit: std::memcpy(D, S + 3 * int64_t(x), 3); break;
        case tpf32Bit: {
          const uint8_t* P = S + 4 * int64_t(x);
          if (Page.PhotometricInterpretation == piCMYK) {
            // Stored K, Y, M, C.
            D[2] = uint8_t(255 - std::min(255, P[3] + P[0]));
            D[1] = uint8_t(255 - std::min(255, P[2] + P[0]));
            D[0] = uint8_t(255 - std::min(255, P[1] + P[0]));
          } else {
            std::memcpy(D, P, 3);
          }
          break;
        }
        default: return false;
      }
    }
  }
  return true;
}

bool DecodeTIFF(const std::string& AData, std::vector<gp::TGPFrame>& AFrames) {
  TPDFTIFF TIFF;
  TIFF.LoadFromString(AData);
  if (!TIFF.GetValidTIFF() || TIFF.GetPageCount() == 0) return false;
  // Pages are numbered from 1. One page that cannot be decoded fails the whole file;
  // DecodeRasterImage then drops the frames gathered so far.
  for (int32_t p = 1; p <= TIFF.GetPageCount(); ++p) {
    TPDFBitmap24 BM;
    if (!DecodeTIFFPage(TIFF, p, BM)) return false;
    TTIFFPage Page;
    TIFF.GetPageInfo(p, Page);
    AFrames.push_back(FrameFromBitmap(BM, Page.XRes, Page.YRes));
  }
  return true;
}

// ---- encoders

bool EncodeBMP(const gp::TGPFrame& AF, const std::vector<gp::TGPEncoderParameter>&, std::string& AOut) {
  TPDFBitmap24 BM;
  if (!BitmapFromFrame(AF, BM)) return false;
  TPDFDIBitmap DIB;
  DIB.FromBitmap24(BM);
  DIB.XPelsPerMeter = int32_t(AF.HorizontalDPI / 0.0254);
  DIB.YPelsPerMeter = int32_t(AF.VerticalDPI / 0.0254);
  AOut = DIB.SaveToString();
  return !AOut.empty();
}

bool EncodePNG(const gp::TGPFrame& AF, const std::vector<gp::TGPEncoderParameter>&, std::string& AOut) {
  TPDFBitmap24 BM;
  if (!BitmapFromFrame(AF, BM)) return false;
  TPNGWriter W(BM);
  W.SetDPI(int32_t(std::lround(AF.HorizontalDPI)));
  TPDFBitmap24 Mask;
  // Without alpha, or if the mask cannot be allocated, the writer W made above saves the colours
  // composited on white.
  if (AF.HasAlpha && Mask.SetSize(AF.Width, AF.Height)) {
    // Colours un-premultiplied, alpha as the mask's blue component.
    for (int32_t y = 0; y < AF.Height; ++y) {
      uint8_t* D = BM.ScanLine(y);
      uint8_t* M = Mask.ScanLine(y);
      for (int32_t x = 0; x < AF.Width; ++x, D += 3, M += 3) {
        const uint32_t P = AF.Pixels[size_t(y) * size_t(AF.Width) + size_t(x)], A = P >> 24;
        // Reverses the premultiplication: c = 64 with A = 128 gives 127. A fully transparent pixel
        // has no colour to recover and becomes black, which also avoids dividing by zero.
        auto Un = [A](uint32_t c) { return uint8_t(A ? std::min<uint32_t>(255, c * 255 / A) : 0); };
        D[0] = Un(P & 0xFF);
        D[1] = Un((P >> 8) & 0xFF);
        D[2] = Un((P >> 16) & 0xFF);
        M[0] = M[1] = M[2] = uint8_t(A);
      }
    }
    // A second writer is needed because the loop has just replaced the composited colours in BM
    // with un-premultiplied ones; it must be built after the loop.
    TPNGWriter WA(BM);
    WA.SetDPI(int32_t(std::lround(AF.HorizontalDPI)));
    WA.SetAlphaChannel(&Mask, false);
    TMemoryStream Out;
    if (!WA.SaveToStream(Out)) return false;
    AOut = Out.DataString();
    return true;
  }
  TMemoryStream Out;
  if (!W.SaveToStream(Out)) return false;
  AOut = Out.DataString();
  return true;
}

bool EncodeJPEG(const gp::TGPFrame& AF, const std::vector<gp::TGPEncoderParameter>&, std::string& AOut) {
  TPDFBitmap24 BM;
  if (!BitmapFromFrame(AF, BM)) return false;
  TPDFJPEGImage JPEG;
  JPEG.Assign(BM);
  JPEG.SetDPI(int32_t(std::lround(AF.HorizontalDPI)));
  TMemoryStream Out;
  JPEG.SaveToStream(Out);
  AOut = Out.DataString();
  return !AOut.empty();
}

bool EncodeGIF(const gp::TGPFrame& AF, const std::vector<gp::TGPEncoderParameter>&, std::string& AOut) {
  TPDFBitmap24 BM;
  if (!BitmapFromFrame(AF, BM)) return false;
  TPDFGIFWriter W;
  W.Assign(BM);
  TMemoryStream Out;
  if (!W.SaveToStream(Out)) return false;
  AOut = Out.DataString();
  return true;
}

void PutU16(std::string& AOut, uint32_t AValue) {
  AOut += char(AValue & 0xFF);
  AOut += char((AValue >> 8) & 0xFF);
}
void PutU32(std::string& AOut, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AOut += char((AValue >> (8 * i)) & 0xFF);
}

// An uncompressed 8-bit RGB TIFF of one strip, little-endian.
bool WriteRGBTIFF(const TPDFBitmap24& ABM, double ADPI, std::string& AOut) {
  const uint32_t W = uint32_t(ABM.GetWidth()), H = uint32_t(ABM.GetHeight());
  const uint64_t DataSize = uint64_t(W) * H * 3;
  // TIFF offsets are 32 bits wide. The limit leaves room above the data for the 32 bytes before it
  // and the directory after it, so IFDAt cannot overflow. DataSize is 64-bit so that the product
  // itself does not wrap before this test.
  if (DataSize > 0xFFFF0000u) return false;
  const uint32_t DPI = uint32_t(ADPI > 0 && ADPI < 100000 ? std::lround(ADPI) : 96);
  // Header, then the bits-per-sample and resolution values, then the data,
  // then the directory.
  std::string Out = "II";
  PutU16(Out, 42);
  // The offsets must match the order of the writes below: the 8-byte header, three 2-byte sample
  // depths up to 14, two 8-byte fractions up to 30, then padding to 32.
  const uint32_t BPSAt = 8, XResAt = 14, YResAt = 22, DataAt = 32;
  // The directory must start at an even offset, so an odd end is rounded up: one pixel ends at 35
  // and the directory starts at 36.
  const uint32_t IFDAt = uint32_t((DataAt + DataSize + 1) / 2 * 2);
  PutU32(Out, IFDAt);
  PutU16(Out, 8);
  PutU16(Out, 8);
  PutU16(Out, 8);
  PutU32(Out, DPI);
  PutU32(Out, 1);
  PutU32(Out, DPI);
  PutU32(Out, 1);
  Out.resize(DataAt, '\0');
  for (uint32_t y = 0; y < H; ++y) {
    const uint8_t* S = ABM.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < W; ++x, S += 3) {
      Out += char(S[2]);
      Out += char(S[1]);
      Out += char(S[0]);
    }
  }
  Out.resize(IFDAt, '\0');
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  // Entries must stay in ascending tag order, as TIFF requires. Type 3 is a 16-bit value, 4 a
  // 32-bit value and 5 a fraction; values that do not fit in four bytes, here the three sample
  // depths and the fractions, are given by their offset.
  const TEntry Entries[] = {{256, 4, 1, W},      {257, 4, 1, H},        {258, 3, 3, BPSAt},
                            {259, 3, 1, 1},      {262, 3, 1, 2},        {273, 4, 1, DataAt},
                            {277, 3, 1, 3},      {278, 4, 1, H},        {279, 4, 1, uint32_t(DataSize)},
                            {282, 5, 1, XResAt}, {283, 5, 1, YResAt},   {284, 3, 1, 1},
                            {296, 3, 1, 2}};
  PutU16(Out, uint32_t(std::size(Entries)));
  for (const TEntry& E : Entries) {
    PutU16(Out, E.Tag);
    PutU16(Out, E.Type);
    PutU32(Out, E.Count);
    // A single 16-bit value sits in the first two bytes of the four-byte field, and the rest is
    // padding.
    if (E.Type == 3 && E.Count == 1) {
      PutU16(Out, E.Value);
      PutU16(Out, 0);
    } else {
      PutU32(Out, E.Value);
    }
  }
  // A next-directory offset of 0 ends the file's chain of pages.
  PutU32(Out, 0);
  AOut = std::move(Out);
  return true;
}

bool EncodeTIFF(const gp::TGPFrame& AF, const std::vector<gp::TGPEncoderParameter>& AParams, std::string& AOut) {
  TPDFBitmap24 BM;
  if (!BitmapFromFrame(AF, BM)) return false;
  bool G4 = false;
  for (const gp::TGPEncoderParameter& P : AParams) {
    if (P.Guid == gp::kEncoderCompression && P.Value == gp::kEncoderValueCompressionCCITT4) G4 = true;
  }
  if (!G4) return WriteRGBTIFF(BM, AF.HorizontalDPI, AOut);
  // Bilevel: a pixel darker than middle grey becomes black.
  const size_t RowBytes = (size_t(AF.Width) + 7) / 8;
  ByteString Rows(RowBytes * size_t(AF.Height), '\0');
  for (int32_t y = 0; y < AF.Height; ++y) {
    const uint8_t* S = BM.ScanLine(y);
    for (int32_t x = 0; x < AF.Width; ++x, S += 3) {
      // The three components are summed and compared with 384 to avoid a division: 127, 128, 128
      // turns black and 128, 128, 128 stays white. Transparent areas were composited on white
      // before, so they stay white. A set bit means black, and Rows starts out all clear.
      if (int(S[0]) + S[1] + S[2] < 3 * 128)
        Rows[size_t(y) * RowBytes + size_t(x) / 8] =
            char(uint8_t(Rows[size_t(y) * RowBytes + size_t(x) / 8]) | (0x80 >> (x % 8)));
    }
  }
  TPDFTIFFMaker Maker;
  Maker.SetSource(EncodeG4(Rows, AF.Width, AF.Height));
  Maker.SetWidth(AF.Width);
  Maker.SetHeight(AF.Height);
  Maker.SetCompression(ttCCITT4);
  Maker.SetReversed(false);
  Maker.SetHorizontalDPI(int32_t(std::lround(AF.HorizontalDPI)));
  Maker.SetVerticalDPI(int32_t(std::lround(AF.VerticalDPI)));
  TMemoryStream Out;
  if (!Maker.WriteTIFFToStream(Out)) return false;
  AOut = Out.DataString();
  return true;
}

}  // namespace

// The format is chosen by the leading bytes alone. AFrames is emptied at the start and again on
// failure, so a caller gets either all frames or none.
bool DecodeRasterImage(const std::string& AData, std::vector<gp::TGPFrame>& AFrames) {
  AFrames.clear();
  bool Ok = false;
  try {
    if (AData.size() >= 2 && AData[0] == 'B' && AData[1] == 'M') Ok = DecodeBMP(AData, AFrames);
    else if (AData.size() >= 8 && AData.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) Ok = DecodePNG(AData, AFrames);
    else if (AData.size() >= 2 && uint8_t(AData[0]) == 0xFF && uint8_t(AData[1]) == 0xD8) Ok = DecodeJPEG(AData, AFrames);
    else if (AData.size() >= 4 && AData.compare(0, 4, "GIF8") == 0) Ok = DecodeGIF(AData, AFrames);
    else if (AData.size() >= 4 && (AData.compare(0, 2, "II") == 0 || AData.compare(0, 2, "MM") == 0))
      Ok = DecodeTIFF(AData, AFrames);
  } catch (...) {
    // A codec that raises on damaged data reads nothing.
    Ok = false;
  }
  if (!Ok) AFrames.clear();
  return Ok && !AFrames.empty();
}

void RegisterRasterCodecs() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    std::vector<gp::TGPEncoderEntry> Encoders = {
        {{EncoderID(0), "image/bmp", "BMP"}, EncodeBMP},
        {{EncoderID(1), "image/jpeg", "JPEG"}, EncodeJPEG},
        {{EncoderID(2), "image/gif", "GIF"}, EncodeGIF},
        {{EncoderID(5), "image/tiff", "TIFF"}, EncodeTIFF},
        {{EncoderID(6), "image/png", "PNG"}, EncodePNG},
    };
    // The size limit is passed along as a function, so the GDI+ layer can apply the same rule as
    // the decoders here. Registration runs once, however often this function is called.
    gp::RegisterImageCodecs(DecodeRasterImage, std::move(Encoders),
                            [](int64_t W, int64_t H, int64_t B) { return ImageSizeAllowed(W, H, B); });
  });
}

}  // namespace zembra
