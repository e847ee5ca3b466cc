// Device-independent bitmaps: the BMP reader and writer and the conversions
// between the engine's bitmap kinds.
//
// The reader trusts nothing in the file: every offset and count is checked
// against the bytes present, sizes are computed in 64 bits and checked
// against the decode limit before anything is allocated, and RLE data can
// neither write outside the picture nor run longer than its input.
#include <bit>
#include <cstring>

#include "pdf/content/PDFImage.h"

namespace zembra {

namespace {

// Values are put together byte by byte, low byte first, so a read works at any alignment and on a
// host of either byte order. Nothing is bounds-checked here; the caller must have done that.
uint16_t U16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
uint32_t U32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
// Writes the low 16 bits of V, low byte first, and drops the rest. Put32 sends its low half first,
// which keeps the whole value little-endian.
void Put16(ByteString& S, uint32_t V) {
  S += char(V & 0xFF);
  S += char((V >> 8) & 0xFF);
}
void Put32(ByteString& S, uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}

// One colour channel of a bit-field pixel scaled to 8 bits.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  // The shift and the largest value come from the mask alone: 0x07E0 gives shift 5 and six bits,
  // so Max is 63. A full 32-bit mask is handled apart because shifting a 32-bit one by 32 places
  // is undefined. A zero mask leaves every field at 0.
  explicit TChannel(uint32_t AMask) : Mask(AMask) {
    if (Mask) {
      Shift = std::countr_zero(Mask);
      const int Bits = std::popcount(Mask >> Shift);
      Max = Bits >= 32 ? 0xFFFFFFFFu : ((uint32_t(1) << Bits) - 1);
    }
  }
  // Scales to 0..255 with rounding to nearest. In a 5-bit channel, 31 gives 255 and 16 gives (16 *
  // 255 + 15) / 31 = 132. The product is taken in 64 bits because a wide mask would overflow 32. A
  // channel without a mask reads as 0.
  uint8_t Get(uint32_t APixel) const {
    if (!Mask || !Max) return 0;
    const uint64_t V = (APixel & Mask) >> Shift;
    return uint8_t((V * 255 + Max / 2) / Max);
  }
};

constexpr uint32_t kBI_RGB = 0, kBI_RLE8 = 1, kBI_RLE4 = 2, kBI_BITFIELDS = 3, kBI_ALPHABITFIELDS = 6;

}  // namespace

// The result 0 for a format without a fixed depth is what makes SetSize refuse it.
int32_t TPDFDIBitmap::BitsPerPixel() const {
  switch (FPixelFormat) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

// Rows in memory are rounded up to whole bytes only, while rows in a BMP file are padded to four.
// Ten 1-bit pixels take 2 bytes here and 4 in the file, so reader and writer must copy row by row.
int64_t TPDFDIBitmap::RowBytes() const { return (int64_t(FWidth) * BitsPerPixel() + 7) / 8; }

void TPDFDIBitmap::Clear() {
  FPixelFormat = pfDevice;
  FWidth = 0;
  FHeight = 0;
  FPixels.clear();
  Palette.clear();
  XPelsPerMeter = 0;
  YPelsPerMeter = 0;
}

// Gives a zeroed picture of the new size. Palette and resolution are not touched, and
// LoadFromString depends on that because it stores the resolution before calling here. On failure
// the size is 0 by 0 and the pixels are gone, but the new format stays set.
bool TPDFDIBitmap::SetSize(TPDFPixelFormat AFormat, int32_t AWidth, int32_t AHeight) {
  FPixels.clear();
  FWidth = 0;
  FHeight = 0;
  // The format must be stored first, since BitsPerPixel reads the field and not the argument.
  FPixelFormat = AFormat;
  const int32_t Bits = BitsPerPixel();
  if (Bits == 0 || AWidth <= 0 || AHeight <= 0) return false;
  // Three bytes a pixel at least: the picture may be turned into RGB.
  if (!ImageSizeAllowed(AWidth, AHeight, std::max(3, (Bits + 7) / 8))) return false;
  FWidth = AWidth;
  FHeight = AHeight;
  FPixels.assign(size_t(RowBytes()) * size_t(AHeight), 0);
  return true;
}

// Indexed pixels go through the palette, 15 and 16-bit pixels through channel masks, and deeper
// ones are copied. The target holds blue, green, red in that order. On failure the target is
// emptied, so no old picture remains in it.
bool TPDFDIBitmap::ToBitmap24(TPDFBitmap24& ATarget) const {
  if (Empty() || !ATarget.SetSize(FWidth, FHeight)) {
    ATarget.SetSize(0, 0);
    return false;
  }
  // Blue sits in the low five bits of both 16-bit layouts, so one blue channel serves 5-5-5 and
  // 5-6-5.
  const TChannel R15(0x7C00), G15(0x03E0), B15(0x001F), R16(0xF800), G16(0x07E0);
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint8_t* Src = ScanLine(y);
    uint8_t* Dst = ATarget.ScanLine(y);
    for (int32_t x = 0; x < FWidth; ++x, Dst += 3) {
      int32_t Index = -1;
      switch (FPixelFormat) {
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1, shifted right by 5. In
        // the 4-bit case an even x takes the high half of the byte.
        case pf1bit: Index = (Src[x >> 3] >> (7 - (x & 7))) & 1; break;
        case pf4bit: Index = (Src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
        case pf8bit: Index = Src[x]; break;
        case pf15bit:
        case pf16bit: {
          const uint32_t P = U16(Src + 2 * int64_t(x));
          const bool Is16 = FPixelFormat == pf16bit;
          Dst[2] = (Is16 ? R16 : R15).Get(P);
          Dst[1] = (Is16 ? G16 : G15).Get(P);
          Dst[0] = B15.Get(P);
          break;
        }
        case pf24bit: std::memcpy(Dst, Src + 3 * int64_t(x), 3); break;
        // The first three bytes are already blue, green, red; the fourth is dropped.
        case pf32bit: std::memcpy(Dst, Src + 4 * int64_t(x), 3); break;
        default: break;
      }
      if (Index >= 0) {
        // A palette may be shorter than the depth allows, so an index past its end becomes black
        // instead of reading beyond it.
        if (size_t(Index) < Palette.size()) {
          Dst[0] = Palette[size_t(Index)].Blue;
          Dst[1] = Palette[size_t(Index)].Green;
          Dst[2] = Palette[size_t(Index)].Red;
        } else {
          Dst[0] = Dst[1] = Dst[2] = 0;
        }
      }
    }
  }
  return true;
}

// The pixels are copied as one block, which relies on both classes holding the same packed rows of
// three bytes a pixel.
void TPDFDIBitmap::FromBitmap24(const TPDFBitmap24& ASource) {
  Clear();
  if (ASource.Empty() || !SetSize(pf24bit, ASource.GetWidth(), ASource.GetHeight())) return;
  std::memcpy(FPixels.data(), ASource.Pixels().data(), FPixels.size());
}

// Only the four listed pixel formats are taken over; for others the bitmap stays empty. The
// samples are copied unchanged, and 1 and 8-bit pictures get a palette that makes them black and
// white or a grey ramp.
void TPDFDIBitmap::FromTIFFBitmap(const TTIFFBitmap& ASource) {
  Clear();
  TPDFPixelFormat Format;
  switch (ASource.GetPixelFormat()) {
    case tpf1Bit: Format = pf1bit; break;
    case tpf8Bit: Format = pf8bit; break;
    case tpf24Bit: Format = pf24bit; break;
    case tpf32Bit: Format = pf32bit; break;
    default: return;
  }
  if (ASource.Empty() || !SetSize(Format, ASource.GetWidth(), ASource.GetHeight())) return;
  // A single block copy is right only if both sides use the same row length, and the source must
  // hold at least as many bytes as are copied.
  if (ASource.RowBytes() != RowBytes() || ASource.Pixels().size() < FPixels.size()) {
    Clear();
    return;
  }
  std::memcpy(FPixels.data(), ASource.Pixels().data(), FPixels.size());
  if (Format == pf1bit) {
    Palette = {{0, 0, 0}, {255, 255, 255}};
  } else if (Format == pf8bit) {
    Palette.resize(256);
    for (int i = 0; i < 256; ++i) Palette[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  }
}

// Reads the whole stream from its start, wherever it stood, and rewinds it afterwards so that the
// caller can read it again. Exceptions, including those thrown while decoding, end as an empty
// bitmap and false.
bool TPDFDIBitmap::LoadFromStream(TStream& AStream) {
  Clear();
  try {
    const int64_t Size = AStream.GetSize();
    if (Size <= 0 || Size > GetImageBufferLimit()) return false;
    AStream.SetPosition(0);
    const ByteString Data = AStream.ReadString(Size);
    AStream.SetPosition(0);
    return LoadFromString(Data);
  } catch (const std::exception&) {
    Clear();
    return false;
  }
}

// Checks the headers, then takes one of three ways: RLE data is unpacked to 8-bit indexes, layouts
// that match a memory format are copied row by row, and the rest goes through the channel masks
// into 24-bit. Every way ends with the top row first.
bool TPDFDIBitmap::LoadFromString(const ByteString& AData) {
  Clear();
  const auto* P = reinterpret_cast<const uint8_t*>(AData.data());
  const uint64_t N = AData.size();
  // Fields such as the resolution are filled in while parsing, so every refusal has to clear them
  // again.
  auto Fail = [this]() {
    Clear();
    return false;
  };
  // The 14-byte file header and the smallest info header of 12 bytes must be there before the
  // fixed offsets below are read.
  if (N < 14 + 12 || P[0] != 'B' || P[1] != 'M') return Fail();
  const uint64_t OffBits = U32(P + 10);
  const uint64_t HeaderSize = U32(P + 14);
  if (HeaderSize < 12 || 14 + HeaderSize > N) return Fail();

  int64_t Width, Height;
  uint32_t Bpp, Compression = kBI_RGB, ColorsUsed = 0;
  uint32_t Masks[3] = {0, 0, 0};
  uint64_t PaletteEntrySize = 4;
  uint64_t PalettePos = 14 + HeaderSize;
  const uint8_t* H = P + 14;
  // The 12-byte header has 16-bit dimensions and palette entries of three bytes instead of four.
  if (HeaderSize == 12) {
    Width = U16(H + 4);
    Height = int16_t(U16(H + 6));
    Bpp = U16(H + 10);
    PaletteEntrySize = 3;
  } else if (HeaderSize >= 40) {
    Width = int32_t(U32(H + 4));
    Height = int32_t(U32(H + 8));
    Bpp = U16(H + 14);
    Compression = U32(H + 16);
    XPelsPerMeter = std::max<int32_t>(0, int32_t(U32(H + 24)));
    YPelsPerMeter = std::max<int32_t>(0, int32_t(U32(H + 28)));
    ColorsUsed = U32(H + 32);
    if (Compression == kBI_BITFIELDS || Compression == kBI_ALPHABITFIELDS) {
      // Masks follow a plain info header, or sit inside the larger ones.
      const uint64_t MaskPos = 14 + 40;
      if (MaskPos + 12 > N) return Fail();
      for (int i = 0; i < 3; ++i) Masks[i] = U32(P + MaskPos + 4 * i);
      // After a plain 40-byte header the masks take up 12 or 16 bytes of their own, which moves
      // the palette start.
      if (HeaderSize == 40) PalettePos += Compression == kBI_ALPHABITFIELDS ? 16 : 12;
    }
  } else {
    return Fail();
  }
  const bool TopDown = Height < 0;
  // Negating in 64 bits is well defined even for the lowest 32-bit value, which the range check
  // below then refuses.
  if (TopDown) Height = -Height;
  if (Width <= 0 || Height <= 0 || Width > INT32_MAX || Height > INT32_MAX) return Fail();

  // What the header asks for must be one of the known layouts.
  const bool RLE = Compression == kBI_RLE8 || Compression == kBI_RLE4;
  if (Compression == kBI_RLE8 && Bpp != 8) return Fail();
  if (Compression == kBI_RLE4 && Bpp != 4) return Fail();
  if ((Compression == kBI_BITFIELDS || Compression == kBI_ALPHABITFIELDS) && Bpp != 16 && Bpp != 32) return Fail();
  if (Compression != kBI_RGB && !RLE && Compression != kBI_BITFIELDS && Compression != kBI_ALPHABITFIELDS)
    return Fail();
  if (RLE && TopDown) return Fail();
  if (Bpp != 1 && Bpp != 4 && Bpp != 8 && Bpp != 16 && Bpp != 24 && Bpp != 32) return Fail();

  // Palette.
  std::vector<TPDFDIBColor> Pal;
  if (Bpp <= 8) {
    uint64_t Count = uint64_t(1) << Bpp;
    if (ColorsUsed > 0 && ColorsUsed < Count) Count = ColorsUsed;
    // Writers may store fewer entries than the depth allows: only those
    // before the pixel data are palette; missing entries are black.
    if (OffBits >= PalettePos && (OffBits - PalettePos) / PaletteEntrySize < Count)
      Count = (OffBits - PalettePos) / PaletteEntrySize;
    if (PalettePos + Count * PaletteEntrySize > N) return Fail();
    Pal.resize(size_t(Count));
    for (uint64_t i = 0; i < Count; ++i) {
      const uint8_t* E = P + PalettePos + i * PaletteEntrySize;
      Pal[size_t(i)] = {E[2], E[1], E[0]};
    }
  }
  if (OffBits >= N || OffBits < 14 + HeaderSize) return Fail();
  const uint8_t* Bits = P + OffBits;
  const uint64_t Avail = N - OffBits;
  const int32_t W = int32_t(Width), Ht = int32_t(Height);
  if (!ImageSizeAllowed(W, Ht, 4)) return Fail();

  if (RLE) {
    // Indexes of the whole picture, bottom row first; unwritten pixels take
    // palette entry 0.
    TZMLByteArray Index(size_t(W) * size_t(Ht), 0);
    // X and Y are the write position, with Y = 0 as the bottom row. X never wraps by itself; only
    // an end-of-line code starts the next row.
    int64_t X = 0, Y = 0;
    uint64_t Pos = 0;
    const bool Four = Compression == kBI_RLE4;
    // Pixels outside the picture are dropped but X still moves on, so runs and deltas may point
    // past the edge without writing there.
    auto PutPixel = [&](uint8_t AValue) {
      if (X < W && Y < Ht) Index[size_t(Y) * size_t(W) + size_t(X)] = AValue;
      ++X;
    };
    while (Pos + 1 < Avail && Y < Ht) {
      const uint8_t Count = Bits[Pos], Value = Bits[Pos + 1];
      Pos += 2;
      if (Count > 0) {
        // In RLE4 the two halves of Value alternate: count 5 with value 0x12 gives 1, 2, 1, 2, 1.
        for (uint32_t i = 0; i < Count && X < W; ++i)
          PutPixel(Four ? ((i & 1) ? (Value & 15) : (Value >> 4)) : Value);
        continue;
      }
      if (Value == 0) {  // end of line
        X = 0;
        ++Y;
      } else if (Value == 1) {  // end of bitmap
        break;
      } else if (Value == 2) {  // delta
        if (Pos + 2 > Avail) break;
        X += Bits[Pos];
        Y += Bits[Pos + 1];
        Pos += 2;
      } else {  // absolute run of Value pixels, padded to a word
        // Five 4-bit pixels need 3 bytes, and the position then moves by 4 because runs are padded
        // to an even length. A run cut short by the end of the data fails the load, whereas data
        // that merely stops keeps what was decoded.
        const uint64_t Bytes = Four ? (uint64_t(Value) + 1) / 2 : Value;
        if (Pos + Bytes > Avail) return Fail();
        for (uint32_t i = 0; i < Value; ++i) {
          const uint8_t B = Bits[Pos + (Four ? i / 2 : i)];
          PutPixel(Four ? ((i & 1) ? (B & 15) : (B >> 4)) : B);
        }
        Pos += (Bytes + 1) & ~uint64_t(1);
      }
    }
    // RLE4 pictures also end up as 8-bit, since Index holds one byte a pixel. The copy below turns
    // the rows over.
    if (!SetSize(pf8bit, W, Ht)) return Fail();
    for (int32_t y = 0; y < Ht; ++y)
      std::memcpy(ScanLine(Ht - 1 - y), Index.data() + size_t(y) * size_t(W), size_t(W));
    Palette = std::move(Pal);
    return true;
  }

  // File rows are padded to four bytes: 5 pixels at 24 bits use 15 bytes and take 16.
  const uint64_t Stride = ((uint64_t(W) * Bpp + 31) / 32) * 4;
  // The last row needs only its pixel bytes, not its padding.
  const uint64_t LastRow = (uint64_t(W) * Bpp + 7) / 8;
  if (Stride * uint64_t(Ht - 1) + LastRow > Avail) return Fail();
  auto SourceRow = [&](int32_t y) { return Bits + Stride * uint64_t(TopDown ? y : Ht - 1 - y); };

  const bool Fields = Compression == kBI_BITFIELDS || Compression == kBI_ALPHABITFIELDS;
  // A 32-bit picture with exactly these masks has the same byte order as an unmasked one, so it
  // can be copied without conversion.
  if (Bpp <= 8 || Bpp == 24 || (Bpp == 32 && (!Fields || (Masks[0] == 0xFF0000 && Masks[1] == 0xFF00 &&
                                                           Masks[2] == 0xFF)))) {
    const TPDFPixelFormat F = Bpp == 1 ? pf1bit : Bpp == 4 ? pf4bit : Bpp == 8 ? pf8bit : Bpp == 24 ? pf24bit : pf32bit;
    if (!SetSize(F, W, Ht)) return Fail();
    for (int32_t y = 0; y < Ht; ++y) std::memcpy(ScanLine(y), SourceRow(y), size_t(RowBytes()));
    Palette = std::move(Pal);
    return true;
  }

  // 16 bits, and 32 bits with other masks: through the masks into RGB.
  if (!Fields) {
    Masks[0] = Bpp == 16 ? 0x7C00 : 0xFF0000;
    Masks[1] = Bpp == 16 ? 0x03E0 : 0xFF00;
    Masks[2] = Bpp == 16 ? 0x001F : 0xFF;
  }
  const TChannel Red(Masks[0]), Green(Masks[1]), Blue(Masks[2]);
  if (!SetSize(pf24bit, W, Ht)) return Fail();
  for (int32_t y = 0; y < Ht; ++y) {
    const uint8_t* Src = SourceRow(y);
    uint8_t* Dst = ScanLine(y);
    for (int32_t x = 0; x < W; ++x, Dst += 3) {
      const uint32_t Px = Bpp == 16 ? U16(Src + 2 * uint64_t(x)) : U32(Src + 4 * uint64_t(x));
      Dst[0] = Blue.Get(Px);
      Dst[1] = Green.Get(Px);
      Dst[2] = Red.Get(Px);
    }
  }
  return true;
}

// Writes an uncompressed file with a 40-byte header. An empty string means an empty bitmap, a
// failed conversion or a file too large for the 32-bit size field.
ByteString TPDFDIBitmap::SaveToString() const {
  if (Empty()) return ByteString();
  TPDFBitmap24 RGB;
  const TPDFDIBitmap* Source = this;
  TPDFDIBitmap Converted;
  // The 15 and 16-bit formats are written as 24-bit. Size and resolution are still taken from this
  // object, as FromBitmap24 clears the resolution of the copy.
  if (FPixelFormat == pf15bit || FPixelFormat == pf16bit) {
    if (!ToBitmap24(RGB)) return ByteString();
    Converted.FromBitmap24(RGB);
    Source = &Converted;
  }
  const int32_t Bpp = Source->BitsPerPixel();
  const uint64_t Stride = ((uint64_t(FWidth) * Bpp + 31) / 32) * 4;
  // The palette is always written at full length, and missing entries get the default colour. A
  // 1-bit picture thus has its pixels at 14 + 40 + 8 = 62.
  const uint32_t PalCount = Bpp <= 8 ? uint32_t(1) << Bpp : 0;
  const uint64_t OffBits = 14 + 40 + uint64_t(PalCount) * 4;
  const uint64_t Total = OffBits + Stride * uint64_t(FHeight);
  if (Total > 0xFFFFFFFFu) return ByteString();
  ByteString S;
  S.reserve(size_t(Total));
  S += "BM";
  Put32(S, uint32_t(Total));
  Put32(S, 0);
  Put32(S, uint32_t(OffBits));
  Put32(S, 40);
  Put32(S, uint32_t(FWidth));
  Put32(S, uint32_t(FHeight));
  Put16(S, 1);
  Put16(S, uint32_t(Bpp));
  Put32(S, kBI_RGB);
  Put32(S, uint32_t(Stride * uint64_t(FHeight)));
  Put32(S, uint32_t(XPelsPerMeter));
  Put32(S, uint32_t(YPelsPerMeter));
  Put32(S, PalCount);
  Put32(S, 0);
  for (uint32_t i = 0; i < PalCount; ++i) {
    const TPDFDIBColor E = i < Palette.size() ? Palette[i] : TPDFDIBColor{};
    S += char(E.Blue);
    S += char(E.Green);
    S += char(E.Red);
    S += char(0);
  }
  const ByteString Pad(size_t(Stride - uint64_t(Source->RowBytes())), '\0');
  // The height is written as a positive number, which means bottom row first, so the rows go out
  // in reverse.
  for (int32_t y = FHeight - 1; y >= 0; --y) {
    S.append(reinterpret_cast<const char*>(Source->ScanLine(y)), size_t(Source->RowBytes()));
    S += Pad;
  }
  return S;
}

}  // namespace zembra
