// The metafile converter: block transfers of device-independent bitmaps,
// alpha blending and pattern brushes.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFJpegImage.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFPatterns.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Header, bit masks and a full colour table of the largest header.
constexpr uint32_t kMaxInfoSize = 124 + 12 + 256 * 4;
// Bitmaps smaller than this on either side stay lossless.
constexpr int32_t kJPEGMinSide = 65;

// Linear search. The lists hold at most a few dozen codes and are consulted a few times per bitmap
// record, not per pixel.
bool InSet(int32_t ARop, std::initializer_list<int32_t> ASet) {
  return std::find(ASet.begin(), ASet.end(), ARop) != ASet.end();
}

// Operations for which the drawn image has black keyed out, so that the page shows through its
// black pixels. An example is 238, source OR destination, where a black source pixel leaves the
// destination as it was.
bool BlackKey(int32_t ARop) {
  return InSet(ARop, {34, 38, 42, 46, 98, 102, 106, 110, 145, 162, 174, 226, 230, 234, 238});
}
// The counterpart for white. Under 136, source AND destination, a white source pixel leaves the
// destination as it was, so white is keyed out of the image.
bool WhiteKey(int32_t ARop) {
  return (ARop >= 136 && ARop <= 139) || (ARop >= 152 && ARop <= 155) || (ARop >= 184 && ARop <= 187) ||
         InSet(ARop, {166, 168, 169, 171});
}
// A colour key matches exact sample values, and JPEG would shift them, so keyed operations need
// lossless storage. Operation 170 leaves the destination alone and is grouped with them.
bool Lossless(int32_t ARop) { return BlackKey(ARop) || WhiteKey(ARop) || ARop == 170; }

// Colours for black and for white pixels of a monochrome source under a
// raster operation: what the operation makes of them with the brush colour
// C. Codes: 0 black, 1 colour 1, 2 white, 3 0xFFFFFE, 4 C, 5 inverse of C,
// -1 unchanged.
std::pair<int, int> RecolourCodes(int32_t ARop) {
  // One group of operations that share a result: A is the code for black source pixels, B the code
  // for white ones.
  struct TRow {
    std::initializer_list<int32_t> Rops;
    int A, B;
  };
  // Codes 1 and 3 are near-black and near-white, which look like the real thing but escape the
  // colour key. Under 34, black stays 0 and is keyed out by BlackKey, while white becomes 1 and is
  // painted practically black.
  static const TRow kRows[] = {
      {{0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85}, 0, 0},
      {{2, 3, 6, 7, 18, 19, 22, 23, 66, 67, 70, 71, 82, 83, 86, 87}, 5, 0},
      {{32, 33, 36, 37, 48, 49, 52, 53, 96, 97, 100, 101, 112, 113, 116, 117, 173}, 4, 0},
      {{8, 9, 12, 13, 24, 25, 28, 29, 42, 46, 72, 73, 76, 77, 88, 89, 92, 93, 106, 110, 129}, 0, 5},
      {{10, 11, 14, 15, 26, 27, 30, 31, 74, 75, 78, 79, 90, 91, 94, 95}, 5, 5},
      {{34, 38, 98, 102}, 0, 1},
      {{35, 50, 51, 54, 55, 99, 103, 114, 115, 118, 119}, 2, 0},
      {{40, 41, 44, 45, 56, 57, 60, 61, 104, 105, 108, 109, 120, 121, 124, 125}, 4, 5},
      {{43, 47, 58, 59, 107, 111, 122, 123, 126, 127}, 2, 5},
      {{163, 167, 178, 179, 182, 183, 227, 231, 242, 243, 246, 247}, 2, 4},
      {{62, 63, 138, 139, 142, 143, 154, 155, 158, 159, 202, 203, 206, 207, 218, 219, 222, 223}, 5, 2},
      {{128, 132, 133, 144, 145, 148, 149, 162, 166, 192, 193, 196, 197, 208, 209, 212, 213, 226, 230}, 0, 4},
      {{130, 131, 134, 135, 146, 147, 150, 151, 194, 195, 198, 199, 210, 211, 214, 215}, 5, 4},
      {{152}, 1, 2},
      {{160, 161, 164, 165, 176, 177, 180, 181, 224, 225, 228, 229, 240, 241, 244, 245}, 4, 4},
      {{168, 169, 172, 184, 185, 188, 189, 232, 233, 236, 237, 248, 249, 252, 253}, 4, 2},
      {{171, 186, 187}, 3, 2},
      {{174}, 0, 3},
      {{175, 190, 191, 235, 239, 250, 251, 254, 255}, 2, 2},
  };
  for (const TRow& Row : kRows)
    if (InSet(ARop, Row.Rops)) return {Row.A, Row.B};
  // Operations without a row keep the source as it is. Plain copy, 204, ends here: black stays
  // black and white stays white.
  return {-1, -1};
}

// Rewrites a black and white bitmap in place, mapping its two colours through the codes of
// RecolourCodes. It expects pixels of exactly 0 or 0xFFFFFF, which the palette set in DIBToBitmap
// provides; other values pass through unchanged.
void RecolourForRasterOp(TPDFBitmap24& ABitmap, int32_t ARop, uint32_t AColor) {
  uint32_t C = AColor & 0xFFFFFF;
  // The brush colour must not equal a key colour, or its pixels would vanish with the keyed ones.
  // Moving it one step off also protects the inverse: white becomes 0xFFFFFE with inverse 1, and
  // black becomes 1 with inverse 0xFFFFFE.
  if (C == 0xFFFFFF) C = 0xFFFFFE;
  if (C == 0) C = 1;
  const uint32_t Inv = 0xFFFFFF - C;
  auto Colour = [&](int ACode) -> uint32_t {
    switch (ACode) {
      case 0: return 0;
      case 1: return 1;
      case 2: return 0xFFFFFF;
      case 3: return 0xFFFFFE;
      case 4: return C;
      default: return Inv;
    }
  };
  const auto [CodeA, CodeB] = RecolourCodes(ARop);
  // Checked before Colour is called, because its default branch would turn -1 into the inverse
  // colour.
  if (CodeA < 0) return;
  const uint32_t A = Colour(CodeA), B = Colour(CodeB);
  for (int32_t Y = 0; Y < ABitmap.GetHeight(); ++Y)
    for (int32_t X = 0; X < ABitmap.GetWidth(); ++X) {
      const uint32_t P = ABitmap.GetPixel(X, Y);
      const uint32_t N = P == 0 ? A : (P == 0xFFFFFF ? B : P);
      // Pixels are 0x00BBGGRR, so the low byte is passed first, as red.
      if (N != P) ABitmap.SetPixel(X, Y, uint8_t(N & 0xFF), uint8_t((N >> 8) & 0xFF), uint8_t((N >> 16) & 0xFF));
    }
}

// The rectangle (AX, AY, AW, AH) of ASource; parts outside it are white.
bool Crop(const TPDFBitmap24& ASource, int32_t AX, int32_t AY, int32_t AW, int32_t AH, TPDFBitmap24& ATarget) {
  // An empty rectangle or a size the target refuses gives false, which DIBToImage turns into a
  // null image.
  if (AW <= 0 || AH <= 0 || !ATarget.SetSize(AW, AH)) return false;
  for (int32_t Y = 0; Y < AH; ++Y) {
    // Widened to 64 bits because the offsets come straight from the record, and adding to one near
    // the 32-bit limit would overflow.
    const int64_t SY = int64_t(AY) + Y;
    if (SY < 0 || SY >= ASource.GetHeight()) continue;
    // From and To are the target columns that the source covers. With AX = -2, AW = 10 and a
    // source 5 pixels wide, From is 2 and To is 7, so source columns 0 to 4 land in target columns
    // 2 to 6.
    const int64_t From = std::max<int64_t>(0, -int64_t(AX));
    const int64_t To = std::min<int64_t>(AW, int64_t(ASource.GetWidth()) - AX);
    if (To <= From) continue;
    std::copy(ASource.ScanLine(int32_t(SY)) + (AX + From) * 3, ASource.ScanLine(int32_t(SY)) + (AX + To) * 3,
              ATarget.ScanLine(Y) + From * 3);
  }
  return true;
}

}  // namespace

// Decodes the bitmap embedded in a record to 24 bits per pixel. False means there is no usable
// bitmap, which is also the normal case for records that carry only a brush operation. AMono is
// set on every path, so callers may read it after a failure.
bool TPDFMetafile::DIBToBitmap(const TEMFRecord& R, uint32_t AInfoOffset, uint32_t AInfoSize, uint32_t ABitsOffset,
                               uint32_t ABitsSize, TPDFBitmap24& ABitmap, bool& AMono) {
  AMono = false;
  // Offsets count from the start of the record, where its type and size stand, so zero can only
  // mean that no bitmap is present.
  if (AInfoOffset == 0 || ABitsOffset == 0) return false;
  const std::string_view Info = R.Bytes(AInfoOffset, std::min(AInfoSize, kMaxInfoSize));
  const std::string_view Bits = R.Bytes(ABitsOffset, ABitsSize);
  // 12 bytes is the size of the smallest bitmap header.
  if (Info.size() < 12 || Bits.empty()) return false;
  // A BMP file of the record's header, colours and bits: the BMP reader
  // checks every size against the data and the decode limit.
  ByteString File = "BM";
  const uint32_t FileSize = uint32_t(14 + Info.size() + Bits.size());
  // The pixel data follows the 14-byte file header and the info block. A 40-byte header with two
  // 4-byte colours gives 14 + 48 = 62.
  const uint32_t Offset = uint32_t(14 + Info.size());
  // The remaining file header fields, little-endian: file size, two reserved words written as one
  // zero, and the offset of the pixels.
  for (uint32_t V : {FileSize, 0u, Offset})
    for (int I = 0; I < 4; ++I) File += char((V >> (8 * I)) & 0xFF);
  File.append(Info.data(), Info.size());
  File.append(Bits.data(), Bits.size());
  TPDFDIBitmap DIB;
  if (!DIB.LoadFromString(File)) return false;
  if (DIB.GetPixelFormat() == pf1bit) {
    // A monochrome source plays as black and white whatever its colours.
    AMono = true;
    DIB.Palette.resize(2);
    DIB.Palette[0] = {0, 0, 0};
    DIB.Palette[1] = {255, 255, 255};
  }
  return DIB.ToBitmap24(ABitmap);
}

// Turns part of a record's bitmap into an image resource. ARop is the record's full raster
// operation, or -1 for none; it is 64 bits wide so that an unsigned value with its top bit set
// stays positive and is not taken for -1. The caller owns the result and must list it in
// FIncludedBitmaps. Null means that nothing could be decoded or cropped.
TPDFImage* TPDFMetafile::DIBToImage(const TEMFRecord& R, int32_t ASrcX, int32_t ASrcY, int32_t AWidth,
                                    int32_t AHeight, uint32_t AInfoOffset, uint32_t AInfoSize, uint32_t ABitsOffset,
                                    uint32_t ABitsSize, int64_t ARop) {
  TPDFBitmap24 Whole;
  bool Mono = false;
  if (!DIBToBitmap(R, AInfoOffset, AInfoSize, ABitsOffset, ABitsSize, Whole, Mono)) return nullptr;
  TPDFBitmap24 Part;
  // The sizes may be negative for mirrored transfers; the cut uses their magnitude.
  if (!Crop(Whole, ASrcX, ASrcY, std::abs(AWidth), std::abs(AHeight), Part)) return nullptr;
  // The third byte is the index of the operation: 0x00CC0020 gives 0xCC, or 204.
  const int32_t Rop = int32_t((ARop >> 16) & 0xFF);
  if (Mono && ARop >= 0) RecolourForRasterOp(Part, Rop, FFillColor);
  auto Image = std::make_unique<TPDFImage>(FStructure, "ZembraI" + GenerateUniqueID());
  Image->SetCompress(1);
  int32_t Made = 0;
  // JPEG is used only when no exact colours are needed and both sides have at least 65 pixels; a
  // 64 by 500 strip stays lossless.
  if ((ARop < 0 || !Lossless(Rop)) && Part.GetWidth() >= kJPEGMinSide && Part.GetHeight() >= kJPEGMinSide) {
    TPDFJPEGImage JPEG;
    JPEG.LoadFromBitmap(Part);
    TMemoryStream Stream;
    JPEG.SaveToStream(Stream);
    // Saving leaves the stream at its end, so it is rewound before the image reads it.
    Stream.SetPosition(0);
    if (Stream.GetSize() > 0) Made = Image->NewImageFromStream(Stream, 0);
  }
  // Reached when JPEG was not chosen and also when it failed, so a failed encoding still yields an
  // image.
  if (Made != 1) Made = Image->NewImageFromBitmap(Part);
  if (Made != 1) return nullptr;
  // Part is moved from here, so this must follow its last use above. The raster device gets the
  // uncompressed pixels under the name the content uses.
  if (FOutlineText) FRasterImages[Image->GetName()] = std::move(Part);
  return Image.release();
}

// Builds a soft mask from the whole mask bitmap, without cropping. Ownership passes to the caller
// as with DIBToImage; on null the callers draw the source unmasked.
TPDFImage* TPDFMetafile::MaskImage(const TEMFRecord& R, uint32_t AInfoOffset, uint32_t AInfoSize,
                                   uint32_t ABitsOffset, uint32_t ABitsSize) {
  TPDFBitmap24 Mask;
  bool Mono = false;
  if (!DIBToBitmap(R, AInfoOffset, AInfoSize, ABitsOffset, ABitsSize, Mask, Mono)) return nullptr;
  // A soft mask is grey: white shows the source.
  TPDFDIBitmap Grey;
  if (!Grey.SetSize(pf8bit, Mask.GetWidth(), Mask.GetHeight())) return nullptr;
  Grey.Palette.resize(256);
  // An identity palette makes each index its own grey level, so the loop below can write grey
  // values directly as indexes.
  for (int I = 0; I < 256; ++I) Grey.Palette[size_t(I)] = {uint8_t(I), uint8_t(I), uint8_t(I)};
  for (int32_t Y = 0; Y < Mask.GetHeight(); ++Y)
    for (int32_t X = 0; X < Mask.GetWidth(); ++X) {
      const uint32_t P = Mask.GetPixel(X, Y);
      // The plain mean of the three channels: pure red gives 255 / 3 = 85, and white gives 255, so
      // the result fits a byte.
      Grey.ScanLine(Y)[X] = uint8_t(((P & 0xFF) + ((P >> 8) & 0xFF) + ((P >> 16) & 0xFF)) / 3);
    }
  auto Image = std::make_unique<TPDFImage>(FStructure, "ZembraI" + GenerateUniqueID());
  Image->SetCompress(1);
  if (Image->NewImageFromBitmap(Grey, nullptr, true) != 1) return nullptr;
  return Image.release();
}

// The corner goes through the full mapping, the size through the scale terms eM11 and eM22 only.
// MapHeight negates, so with eM22 = -0.5 a height of 100 becomes 50.
void TPDFMetafile::PlaceImage(TPDFImage* AImage, int32_t AX, int32_t AY, int32_t AW, int32_t AH) {
  FPainter->DrawImage(AImage, MapX(AX, AY), MapY(AX, AY), MapWidth(AW), MapHeight(AH));
}

// Paints with whatever fill the painter holds at that moment; no colour is set here. The transfer
// methods fall back on it when a record yields no image.
void TPDFMetafile::FillDestination(int32_t AX, int32_t AY, int32_t AW, int32_t AH) {
  FPainter->Rectangle(MapX(AX, AY), MapY(AX, AY), MapWidth(AW), MapHeight(AH), true, false);
}

// A transfer without scaling: W and H serve as both the source and the destination size. A record
// without a readable bitmap is played as a fill with the current brush.
void TPDFMetafile::BitBlt(const TEMFRecord& R) {
  const int32_t X = R.I32(24), Y = R.I32(28), W = R.I32(32), H = R.I32(36);
  const uint32_t RopValue = R.U32(40);
  const int32_t Rop = int32_t((RopValue >> 16) & 0xFF);
  TPDFImage* Image = DIBToImage(R, R.I32(44), R.I32(48), W, H, R.U32(84), R.U32(88), R.U32(92), R.U32(96), RopValue);
  if (Image) {
    // The mask gives a lower and an upper bound per channel, from 0 to 1. Equal bounds key out one
    // colour; the full range used for 170 covers every colour, so the image leaves the page
    // unchanged.
    if (BlackKey(Rop))
      Image->SetImageMask(0, 0, 0, 0, 0, 0);
    else if (WhiteKey(Rop))
      Image->SetImageMask(1, 1, 1, 1, 1, 1);
    else if (Rop == 170)
      Image->SetImageMask(0, 0, 0, 1, 1, 1);
    FIncludedBitmaps.push_back(Image);
    PlaceImage(Image, X, Y, W, H);
    return;
  }
  // A brush operation.
  if (FFillColor == 0xFFFFFF || FFillColor == 0) {
    // With a pure white or black brush, the brush colour takes the place of the source colour in
    // the key test: if the operation would key that colour out, nothing is painted.
    const bool Keyed = FFillColor == 0xFFFFFF ? WhiteKey(Rop) : BlackKey(Rop);
    if (Keyed || Rop == 170 || !FHasFill) return;
    const ByteString Remembered = FPainter->GetFillColor();
    SetPainterFill(FFillColor);
    FillDestination(X, Y, W, H);
    SetPainterFill(FBkColor);
    (void)Remembered;
    return;
  }
  FillDestination(X, Y, W, H);
}

// Plays two record types that hold the same information at different offsets. The source rectangle
// is cut out in bitmap pixels, and PlaceImage scales it to the destination size.
void TPDFMetafile::StretchBlt(const TEMFRecord& R, bool ADIBits) {
  int32_t X, Y, W, H, SX, SY, SW, SH;
  uint32_t RopValue, InfoAt, InfoSize, BitsAt, BitsSize;
  if (ADIBits) {
    X = R.I32(8 + 16), Y = R.I32(28), SX = R.I32(32), SY = R.I32(36), SW = R.I32(40), SH = R.I32(44);
    InfoAt = R.U32(48), InfoSize = R.U32(52), BitsAt = R.U32(56), BitsSize = R.U32(60);
    RopValue = R.U32(68);
    W = R.I32(72), H = R.I32(76);
  } else {
    X = R.I32(24), Y = R.I32(28), W = R.I32(32), H = R.I32(36);
    RopValue = R.U32(40);
    SX = R.I32(44), SY = R.I32(48);
    InfoAt = R.U32(84), InfoSize = R.U32(88), BitsAt = R.U32(92), BitsSize = R.U32(96);
    SW = R.I32(100), SH = R.I32(104);
  }
  const int32_t Rop = int32_t((RopValue >> 16) & 0xFF);
  if (ADIBits) {
    // Rows of a bottom-up bitmap count from the bottom: the source rectangle
    // is measured from the top here.
    const uint32_t Height = R.U32(InfoAt + 8);
    const int32_t SignedHeight = int32_t(Height);
    // A bitmap 100 rows high with SY = 10 and SH = 30 starts at 100 - 10 - 30 = 60 from the top. A
    // negative height marks rows stored from the top, so SY is right already.
    if (InfoAt && SignedHeight > 0) SY = SignedHeight - SY - std::abs(SH);
  }
  TPDFImage* Image = DIBToImage(R, SX, SY, SW, SH, InfoAt, InfoSize, BitsAt, BitsSize, RopValue);
  if (Image) {
    if (BlackKey(Rop))
      Image->SetImageMask(0, 0, 0, 0, 0, 0);
    else if (WhiteKey(Rop))
      Image->SetImageMask(1, 1, 1, 1, 1, 1);
    else if (Rop == 170)
      Image->SetImageMask(0, 0, 0, 1, 1, 1);
    FIncludedBitmaps.push_back(Image);
    PlaceImage(Image, X, Y, W, H);
    return;
  }
  // No source image: white and black brushes skip the operations that would key them out, as in
  // BitBlt, and 170 changes nothing.
  if (FFillColor == 0xFFFFFF && (WhiteKey(Rop) || Rop == 170)) return;
  if (FFillColor == 0 && (BlackKey(Rop) || Rop == 170)) return;
  FillDestination(X, Y, W, H);
}

// The operation may recolour a monochrome source, but no colour key is set; transparency comes
// from the mask alone.
void TPDFMetafile::MaskBlt(const TEMFRecord& R) {
  const int32_t X = R.I32(24), Y = R.I32(28), W = R.I32(32), H = R.I32(36);
  TPDFImage* Image = DIBToImage(R, R.I32(44), R.I32(48), W, H, R.U32(84), R.U32(88), R.U32(92), R.U32(96), R.U32(40));
  if (!Image) {
    FillDestination(X, Y, W, H);
    return;
  }
  FIncludedBitmaps.push_back(Image);
  // A zero offset means the record has no mask, and the image is then drawn opaque.
  if (R.U32(112) != 0)
    if (TPDFImage* Mask = MaskImage(R, R.U32(112), R.U32(116), R.U32(120), R.U32(124))) {
      FIncludedBitmaps.push_back(Mask);
      // The image refers to the mask by object and generation number, so the mask is a separate
      // resource and is listed for the caller to free as well.
      Image->SetImageMaskFromImage(Mask->GetIndRef()->ObjNum, Mask->GetIndRef()->GenNum, mtSoftMask);
    }
  PlaceImage(Image, X, Y, W, H);
}

// Draws a bitmap into a parallelogram given by three corners: P0, P1 along the top edge from it,
// and P2 down the side.
void TPDFMetafile::PlgBlt(const TEMFRecord& R) {
  const double P0X = R.I32(24), P0Y = R.I32(28), P1X = R.I32(32), P1Y = R.I32(36), P2X = R.I32(40), P2Y = R.I32(44);
  // The sides are measured along the slanted edges. From (0, 0) to (30, 40) the width is 50, not
  // 30.
  const double W = std::round(std::hypot(P1X - P0X, P1Y - P0Y));
  const double H = std::round(std::hypot(P2X - P0X, P2Y - P0Y));
  const double ShearX = P1X == P0X ? 0 : (P1Y - P0Y) / (P1X - P0X);
  // The second test prevents a division by zero when the side edge is level.
  const double ShearY = (P2X == P0X || P2Y == P0Y) ? 0 : (P2X - P0X) / (P2Y - P0Y);
  // This record has no raster operation, so -1 keeps a monochrome source black and white.
  TPDFImage* Image =
      DIBToImage(R, R.I32(48), R.I32(52), R.I32(56), R.I32(60), R.U32(96), R.U32(100), R.U32(104), R.U32(108), -1);
  if (!Image) {
    const double QX = std::min(P0X, P2X), QY = std::max(P0Y, P1Y);
    FPainter->Rectangle(MapX(QX, QY), MapY(QX, QY), MapWidth(W), MapHeight(H), true, false);
    return;
  }
  FIncludedBitmaps.push_back(Image);
  if (R.U32(124) != 0)
    if (TPDFImage* Mask = MaskImage(R, R.U32(124), R.U32(128), R.U32(132), R.U32(136))) {
      FIncludedBitmaps.push_back(Mask);
      Image->SetImageMaskFromImage(Mask->GetIndRef()->ObjNum, Mask->GetIndRef()->GenNum, mtSoftMask);
    }
  FPainter->DrawShearedImage(Image, MapX(P2X, P2Y), MapY(P0X, P0Y), MapWidth(W), MapHeight(H), ShearX, ShearY);
}

void TPDFMetafile::TransparentBlt(const TEMFRecord& R) {
  const int32_t X = R.I32(24), Y = R.I32(28), W = R.I32(32), H = R.I32(36);
  // Offset 40 holds the transparent colour here, so -1 is passed to keep it from being read as a
  // raster operation. The source size has its own fields and may differ from the destination's.
  TPDFImage* Image =
      DIBToImage(R, R.I32(44), R.I32(48), R.I32(100), R.I32(104), R.U32(84), R.U32(88), R.U32(92), R.U32(96), -1);
  if (!Image) {
    FillDestination(X, Y, W, H);
    return;
  }
  const uint32_t C = ColorRefToRGB(R.U32(40));
  // ColorRefToRGB has already resolved palette references. Red is the low byte, so 0x000000FF
  // becomes 1, 0, 0.
  const double Rd = (C & 0xFF) / 255.0, Gr = ((C >> 8) & 0xFF) / 255.0, Bl = ((C >> 16) & 0xFF) / 255.0;
  Image->SetImageMask(Rd, Gr, Bl, Rd, Gr, Bl);
  FIncludedBitmaps.push_back(Image);
  PlaceImage(Image, X, Y, W, H);
}

void TPDFMetafile::AlphaBlend(const TEMFRecord& R) {
  const int32_t X = R.I32(24), Y = R.I32(28), W = R.I32(32), H = R.I32(36);
  const uint32_t Blend = R.U32(40);
  // The constant opacity is the third byte of the blend function: 128 gives about 0.502.
  const double Alpha = ((Blend >> 16) & 0xFF) / 255.0;
  // Opacity is part of the graphics state, so it is set between this save and the LoadState at the
  // end; otherwise later records would be drawn translucent too. Keep an early return out of this
  // stretch.
  FPainter->SaveState();
  TEMFGraphicState* State = nullptr;
  for (TEMFGraphicState* G : FIncludedGS)
    if (G && G->FuncName == "AlphaBlend" && G->Transparency == Alpha) State = G;
  if (!State) {
    TPDFDictionary* Dict = FStructure->NewDictionary();
    Dict->Add("Type", FStructure->NewName("ExtGState"));
    Dict->Add("SMask", FStructure->NewName("None"));
    Dict->Add("ca", FStructure->NewNumeric(Alpha));
    Dict->Add("CA", FStructure->NewNumeric(Alpha));
    if (TPDFIndRef* Ref = FStructure->RegisterIndirect(this, Dict)) {
      auto G = std::make_unique<TEMFGraphicState>();
      G->GSName = "ZembraGS" + GenerateUniqueID();
      G->Transparency = Alpha;
      G->GS = Ref;
      G->FuncName = "AlphaBlend";
      State = G.get();
      // The caller's list takes ownership; State still points to the same object and stays valid.
      FIncludedGS.push_back(G.release());
    }
  }
  // If no state could be registered, the transfer is still drawn, without the opacity.
  if (State) FPainter->SetGS(State->GSName);
  TPDFImage* Image =
      DIBToImage(R, R.I32(44), R.I32(48), R.I32(100), R.I32(104), R.U32(84), R.U32(88), R.U32(92), R.U32(96), Blend);
  if (Image) {
    FIncludedBitmaps.push_back(Image);
    PlaceImage(Image, X, Y, W, H);
  } else {
    FillDestination(X, Y, W, H);
  }
  FPainter->LoadState();
}

// Stores the brush as text in the object table, with its kind before the first bar. The pattern
// goes into the resource list before the table names it, so an entry of this kind has a resource
// behind it.
void TPDFMetafile::CreatePatternBrush(const TEMFRecord& R) {
  const uint32_t Index = R.U32(8);
  TPDFBitmap24 Bitmap;
  bool Mono = false;
  const ByteString Name = "ZMLP" + GenerateUniqueID();
  if (DIBToBitmap(R, R.U32(16), R.U32(20), R.U32(24), R.U32(28), Bitmap, Mono)) {
    auto Pattern = std::make_unique<TPDFPattern>(FStructure, Name);
    if (Pattern->NewPatternBitMap(Bitmap)) {
      FIncludedPatterns.push_back(Pattern.release());
      AddObject(FBrushes, Index, "ImgPtn|" + Name);
      return;
    }
  }
  // A pattern that could not be made paints as a plain brush in the current
  // fill colour rather than naming a resource that does not exist.
  AddObject(FBrushes, Index, "Plain|" + FPainter->GetFillColor() + "|" + std::to_string(int64_t(FFillColor)));
}

}  // namespace zembra
