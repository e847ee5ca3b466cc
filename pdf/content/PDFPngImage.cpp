// PNG reader and writer.
#include "pdf/content/PDFPngImage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

const char kPNGSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};

uint32_t PNGCrc32(const void* AData, size_t ALength, uint32_t ACrc) {
  // zlib's crc32 is the PNG CRC (reflected 0xEDB88320, pre- and post-inverted).
  uLong Crc = ACrc;
  const Bytef* P = static_cast<const Bytef*>(AData);
  while (ALength > 0) {
    const uInt Part = static_cast<uInt>(std::min<size_t>(ALength, 1u << 30));
    Crc = crc32(Crc, P, Part);
    P += Part;
    ALength -= Part;
  }
  return static_cast<uint32_t>(Crc);
}

namespace {

uint32_t BigEndian32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}

void PutBigEndian32(ByteString& AOut, uint32_t AValue) {
  AOut.push_back(static_cast<char>(AValue >> 24));
  AOut.push_back(static_cast<char>(AValue >> 16));
  AOut.push_back(static_cast<char>(AValue >> 8));
  AOut.push_back(static_cast<char>(AValue));
}

// Samples per pixel and colour samples per pixel of a colour type; 0 for an
// unknown type.
int32_t SamplesOf(uint8_t AColorType) {
  switch (AColorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}
int32_t ColorSamplesOf(uint8_t AColorType) {
  switch (AColorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 1;
    case 6: return 3;
    default: return 0;
  }
}
bool HasAlpha(uint8_t AColorType) { return AColorType == 4 || AColorType == 6; }

bool DepthAllowed(uint8_t AColorType, uint32_t ADepth) {
  switch (AColorType) {
    case 0: return ADepth == 1 || ADepth == 2 || ADepth == 4 || ADepth == 8 || ADepth == 16;
    case 3: return ADepth == 1 || ADepth == 2 || ADepth == 4 || ADepth == 8;
    case 2:
    case 4:
    case 6: return ADepth == 8 || ADepth == 16;
    default: return false;
  }
}

// Bytes of a row of APixels pixels of ASamples samples of ADepth bits.
int64_t RowBytes(int64_t APixels, int64_t ASamples, int64_t ADepth) {
  return (APixels * ASamples * ADepth + 7) / 8;
}

// Inflates a zlib stream, producing at most ACap bytes. A damaged or
// truncated stream keeps what was decoded before the damage. The buffer grows
// with what the stream actually gives, never to ACap ahead of the data.
ByteString InflateBounded(std::string_view AData, int64_t ACap) {
  ByteString Out;
  if (AData.empty() || ACap <= 0) return Out;
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return Out;
  const size_t Cap = static_cast<size_t>(ACap);
  Out.resize(std::min(Cap, std::max<size_t>(size_t(1) << 16, AData.size() * 4)));
  size_t InPos = 0;
  size_t OutPos = 0;
  for (;;) {
    if (Z.avail_in == 0 && InPos < AData.size()) {
      const size_t Part = std::min<size_t>(AData.size() - InPos, 1u << 30);
      Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data() + InPos));
      Z.avail_in = static_cast<uInt>(Part);
      InPos += Part;
    }
    if (OutPos == Out.size()) {
      if (Out.size() >= Cap) break;
      Out.resize(std::min(Cap, Out.size() * 2));
    }
    const size_t OutPart = std::min<size_t>(Out.size() - OutPos, 1u << 30);
    Z.next_out = reinterpret_cast<Bytef*>(Out.data() + OutPos);
    Z.avail_out = static_cast<uInt>(OutPart);
    const int Result = inflate(&Z, Z_NO_FLUSH);
    OutPos += OutPart - Z.avail_out;
    if (Result == Z_STREAM_END) break;
    if (Result != Z_OK) break;  // data error, dictionary, or no progress possible
    if (Z.avail_in == 0 && InPos >= AData.size() && Z.avail_out != 0) break;  // input exhausted
  }
  inflateEnd(&Z);
  Out.resize(OutPos);
  return Out;
}

// Undoes one PNG row filter in place. APrior is the unfiltered row above (all
// zeros for the first row of a pass).
void Unfilter(uint8_t AFilter, uint8_t* ARow, const uint8_t* APrior, size_t ALength, size_t ADistance) {
  switch (AFilter) {
    case 1:
      for (size_t i = ADistance; i < ALength; ++i) ARow[i] = uint8_t(ARow[i] + ARow[i - ADistance]);
      break;
    case 2:
      for (size_t i = 0; i < ALength; ++i) ARow[i] = uint8_t(ARow[i] + APrior[i]);
      break;
    case 3:
      for (size_t i = 0; i < ALength; ++i) {
        const unsigned Left = i >= ADistance ? ARow[i - ADistance] : 0;
        ARow[i] = uint8_t(ARow[i] + ((Left + APrior[i]) >> 1));
      }
      break;
    case 4:
      for (size_t i = 0; i < ALength; ++i) {
        const int A = i >= ADistance ? ARow[i - ADistance] : 0;
        const int B = APrior[i];
        const int C = i >= ADistance ? APrior[i - ADistance] : 0;
        const int P = A + B - C;
        const int PA = P > A ? P - A : A - P;
        const int PB = P > B ? P - B : B - P;
        const int PC = P > C ? P - C : C - P;
        const int Pred = (PA <= PB && PA <= PC) ? A : (PB <= PC ? B : C);
        ARow[i] = uint8_t(ARow[i] + Pred);
      }
      break;
    default:
      break;  // None, and unknown types, leave the row as it is
  }
}

struct TAdam7Pass {
  int64_t X0, Y0, DX, DY;
};
constexpr TAdam7Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr TAdam7Pass kWholeImage = {0, 0, 1, 1};

// The first byte of every two-byte sample.
ByteString HighBytes(const ByteString& AData) {
  ByteString Out(AData.size() / 2, '\0');
  for (size_t i = 0; i < Out.size(); ++i) Out[i] = AData[2 * i];
  return Out;
}

// Reads up to ACount bytes, never more than the stream holds.
ByteString ReadAvailable(TStream& AStream, int64_t ACount, int64_t AStreamSize) {
  const int64_t Left = AStreamSize - AStream.GetPosition();
  if (Left <= 0 || ACount <= 0) return ByteString();
  return AStream.ReadString(std::min(ACount, Left));
}

// Reads past up to ACount bytes without keeping them, adding them to the CRC;
// answers how many there were.
int64_t SkipAvailable(TStream& AStream, int64_t ACount, int64_t AStreamSize, uint32_t& ACrc) {
  int64_t Done = 0;
  while (Done < ACount) {
    const ByteString Part = ReadAvailable(AStream, std::min<int64_t>(ACount - Done, int64_t(1) << 16), AStreamSize);
    if (Part.empty()) break;
    ACrc = PNGCrc32(Part.data(), Part.size(), ACrc);
    Done += static_cast<int64_t>(Part.size());
  }
  return Done;
}

// Deflate codes at most 258 bytes in two bits, so no zlib stream inflates to
// more than 1032 times its size.
constexpr int64_t kMaxInflateRatio = 1032;

// The chunks the reader looks at. Any other chunk is passed over unread, so a
// damage to it changes nothing.
bool ChunkUsed(std::string_view AType) {
  return AType == "IHDR" || AType == "PLTE" || AType == "IDAT" || AType == "IEND" || AType == "tRNS" ||
         AType == "pHYs";
}

// Critical chunks have an upper-case first letter.
bool ChunkCritical(std::string_view AType) { return (uint8_t(AType[0]) & 0x20) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Reader

void TPNGReader::ClearImage() {
  FWidth = 0;
  FHeight = 0;
  FImageData.clear();
  FAlphaData.clear();
  FEmbeddedPredictor = false;
}

void TPNGReader::Reset() {
  ClearImage();
  FSourceBitDepth = FImageBitDepth = FAlphaBitDepth = 0;
  FColorType = FCompressionMethod = FFilterMethod = FInterlaceMethod = 0;
  FPaletteSize = 0;
  FPaletteData.clear();
  FTransparencyData.clear();
  FSourceData.clear();
  FHorizontalDPI = FVerticalDPI = 96;
  FPalettePosition = FTransparencyPosition = FFirstDataPosition = 0;
}

// Every chunk the reader uses has its CRC compared. As libpng does by default,
// a damaged critical chunk (IHDR, PLTE, IDAT, IEND) refuses the whole file,
// and a damaged ancillary one (tRNS, pHYs) is left out as if it were absent.
void TPNGReader::LoadFromStream(TStream& InStream) {
  char Signature[8];
  if (InStream.Read(Signature, 8) != 8 || std::memcmp(Signature, kPNGSignature, 8) != 0) return;
  const int64_t StreamSize = InStream.GetSize();
  bool First = true;
  bool Truncated = false;
  bool Damaged = false;
  int64_t DataBytes = 0;  // compressed image data present, in all IDAT chunks
  for (;;) {
    const int64_t ChunkStart = InStream.GetPosition();
    uint8_t Head[8];
    if (InStream.Read(Head, 8) != 8) {
      Truncated = true;  // no IEND: the file was cut short
      break;
    }
    const uint32_t Length = BigEndian32(Head);
    const std::string_view Type(reinterpret_cast<const char*>(Head + 4), 4);
    if (First && Type != "IHDR") break;
    First = false;
    if (!ChunkUsed(Type)) {
      if (StreamSize < InStream.GetPosition() + int64_t(Length) + 4) break;
      InStream.Seek(int64_t(Length) + 4, TSeekOrigin::soCurrent);
      continue;
    }
    const bool IsData = Type == "IDAT";
    if (IsData && FFirstDataPosition == 0) FFirstDataPosition = ChunkStart;
    uint32_t Crc = PNGCrc32(Head + 4, 4);
    ByteString Data;
    int64_t Got = 0;
    if (IsData && FSkipImageData) {
      Got = SkipAvailable(InStream, Length, StreamSize, Crc);
    } else {
      Data = ReadAvailable(InStream, Length, StreamSize);
      Got = static_cast<int64_t>(Data.size());
      Crc = PNGCrc32(Data.data(), Data.size(), Crc);
    }
    uint8_t Stored[4];
    if (Got != int64_t(Length) || InStream.Read(Stored, 4) != 4) {
      if (IsData) {
        // A cut-off chunk still gives the rows it holds; there is no CRC to
        // compare it with.
        Truncated = true;
        DataBytes += Got;
        if (!FSkipImageData) FSourceData += Data;
      }
      break;
    }
    if (BigEndian32(Stored) != Crc) {
      if (ChunkCritical(Type)) {
        Damaged = true;
        break;
      }
      continue;
    }
    if (Type == "IEND") break;
    if (Type == "IHDR") {
      if (Length < 13) break;
      const uint8_t* H = reinterpret_cast<const uint8_t*>(Data.data());
      FWidth = BigEndian32(H);
      FHeight = BigEndian32(H + 4);
      FSourceBitDepth = H[8];
      FColorType = H[9];
      FCompressionMethod = H[10];
      FFilterMethod = H[11];
      FInterlaceMethod = H[12];
    } else if (Type == "PLTE") {
      FPalettePosition = ChunkStart + 8;
      FPaletteData = std::move(Data);
      FPaletteSize = static_cast<int32_t>(Length / 3);
    } else if (Type == "tRNS") {
      FTransparencyPosition = ChunkStart;
      FTransparencyData = std::move(Data);
    } else if (IsData) {
      DataBytes += Got;
      FSourceData += Data;
    } else if (Type == "pHYs") {
      if (Length >= 9) {
        const uint8_t* D = reinterpret_cast<const uint8_t*>(Data.data());
        const uint64_t X = BigEndian32(D);
        const uint64_t Y = BigEndian32(D + 4);
        if (X == 0 || Y == 0) {
          FHorizontalDPI = 96;
          FVerticalDPI = 96;
        } else if (D[8] == 1) {
          FHorizontalDPI = static_cast<uint32_t>(X * 254 / 10000);
          FVerticalDPI = static_cast<uint32_t>(Y * 254 / 10000);
        } else {
          FHorizontalDPI = 96;
          FVerticalDPI = static_cast<uint32_t>(Y * 96 / X);
        }
      }
    }
  }
  if (Damaged || !HeaderValid()) {
    Reset();
    return;
  }
  // Image data that cannot inflate to the rows the header declares: the
  // header is damaged (or the file is no image), and nothing is decoded.
  if (DataBytes > 0 && FilteredSize() > DataBytes * kMaxInflateRatio) {
    Reset();
    return;
  }
  if (FSkipImageData || FSourceData.empty()) return;
  DecodeImage();
  // A file cut short inside its image data is decoded here rather than passed
  // on: its own zlib stream would be broken.
  if (Truncated && FEmbeddedPredictor) {
    FEmbeddedPredictor = false;
    FullDecode();
  }
}

void TPNGReader::LoadFromFile(const WideString& FileName) {
  try {
    std::unique_ptr<TZembraWideFileStream> Stream = OpenWideFileStream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(*Stream);
  } catch (const std::exception&) {
    Reset();
  }
}

// What the filtered rows of all passes take up once inflated.
int64_t TPNGReader::FilteredSize() const {
  const int64_t Width = FWidth;
  const int64_t Height = FHeight;
  const bool Interlaced = FInterlaceMethod == 1;
  const TAdam7Pass* Passes = Interlaced ? kAdam7 : &kWholeImage;
  const int PassCount = Interlaced ? 7 : 1;
  int64_t Size = 0;
  for (int p = 0; p < PassCount; ++p) {
    const TAdam7Pass& Pass = Passes[p];
    const int64_t PW = Width > Pass.X0 ? (Width - Pass.X0 + Pass.DX - 1) / Pass.DX : 0;
    const int64_t PH = Height > Pass.Y0 ? (Height - Pass.Y0 + Pass.DY - 1) / Pass.DY : 0;
    if (PW == 0 || PH == 0) continue;
    Size += PH * (RowBytes(PW, SamplesOf(FColorType), FSourceBitDepth) + 1);
  }
  return Size;
}

bool TPNGReader::HeaderValid() const {
  if (FWidth == 0 || FHeight == 0) return false;
  if (FWidth > 0x7FFFFFFFu || FHeight > 0x7FFFFFFFu) return false;
  if (!DepthAllowed(FColorType, FSourceBitDepth)) return false;
  if (FCompressionMethod != 0 || FFilterMethod != 0 || FInterlaceMethod > 1) return false;
  if (FColorType == 3) {
    if (FPaletteSize < 1 || FPaletteSize > 256 || FPaletteData.size() % 3 != 0) return false;
  }
  const int64_t BytesPerPixel = std::max<int64_t>(1, SamplesOf(FColorType) * int64_t(FSourceBitDepth) / 8);
  return ImageSizeAllowed(FWidth, FHeight, BytesPerPixel);
}

void TPNGReader::DecodeImage() {
  FEmbeddedPredictor = !(HasAlpha(FColorType) || FInterlaceMethod == 1 ||
                         (FDownSampleImage && FSourceBitDepth == 16));
  if (FEmbeddedPredictor) {
    FImageBitDepth = FSourceBitDepth;
    FImageData = FSourceData;
    return;
  }
  FullDecode();
}

// Inflates the image data, undoes the row filters, gathers the passes of an
// interlaced image and splits off the alpha channel; then compresses both.
void TPNGReader::FullDecode() {
  const int64_t Width = FWidth;
  const int64_t Height = FHeight;
  const int64_t Depth = FSourceBitDepth;
  const int64_t Samples = SamplesOf(FColorType);
  const int64_t ColorSamples = ColorSamplesOf(FColorType);
  const bool Alpha = HasAlpha(FColorType);
  const size_t Distance = static_cast<size_t>(std::max<int64_t>(1, Samples * Depth / 8));

  const bool Interlaced = FInterlaceMethod == 1;
  const TAdam7Pass* Passes = Interlaced ? kAdam7 : &kWholeImage;
  const int PassCount = Interlaced ? 7 : 1;

  // What the filtered rows take up, so that inflating stops there.
  const int64_t Expected = FilteredSize();
  if (Expected > GetImageBufferLimit()) {
    ClearImage();
    return;
  }
  const ByteString Inflated = InflateBounded(FSourceData, Expected);
  const uint8_t* In = reinterpret_cast<const uint8_t*>(Inflated.data());
  const int64_t InSize = static_cast<int64_t>(Inflated.size());

  FImageBitDepth = static_cast<uint32_t>(Depth);
  FAlphaBitDepth = static_cast<uint32_t>(Depth);
  const int64_t ImageRow = RowBytes(Width, ColorSamples, Depth);
  const int64_t AlphaRow = Width * Depth / 8;
  FImageData.assign(static_cast<size_t>(ImageRow * Height), '\0');
  FAlphaData.clear();
  if (Alpha) FAlphaData.assign(static_cast<size_t>(AlphaRow * Height), '\0');
  uint8_t* Image = reinterpret_cast<uint8_t*>(FImageData.data());
  uint8_t* AlphaOut = reinterpret_cast<uint8_t*>(FAlphaData.data());

  const int64_t SampleBytes = Depth / 8;  // 1 or 2 for depths 8 and 16
  int64_t Pos = 0;
  TZMLByteArray Row;
  TZMLByteArray Prior;
  for (int p = 0; p < PassCount; ++p) {
    const TAdam7Pass& Pass = Passes[p];
    const int64_t PW = Width > Pass.X0 ? (Width - Pass.X0 + Pass.DX - 1) / Pass.DX : 0;
    const int64_t PH = Height > Pass.Y0 ? (Height - Pass.Y0 + Pass.DY - 1) / Pass.DY : 0;
    if (PW == 0 || PH == 0) continue;
    const size_t RowLength = static_cast<size_t>(RowBytes(PW, Samples, Depth));
    Row.assign(RowLength, 0);
    Prior.assign(RowLength, 0);
    for (int64_t r = 0; r < PH; ++r) {
      if (InSize - Pos < int64_t(RowLength) + 1) {
        std::fill(Row.begin(), Row.end(), uint8_t(0xFF));
      } else {
        const uint8_t Filter = In[Pos];
        std::memcpy(Row.data(), In + Pos + 1, RowLength);
        Unfilter(Filter, Row.data(), Prior.data(), RowLength, Distance);
      }
      Pos += int64_t(RowLength) + 1;

      const int64_t Y = Pass.Y0 + r * Pass.DY;
      uint8_t* ImageLine = Image + Y * ImageRow;
      if (Depth >= 8) {
        const int64_t ColorBytes = ColorSamples * SampleBytes;
        const int64_t PixelBytes = Samples * SampleBytes;
        for (int64_t i = 0; i < PW; ++i) {
          const int64_t X = Pass.X0 + i * Pass.DX;
          const uint8_t* Src = Row.data() + i * PixelBytes;
          std::memcpy(ImageLine + X * ColorBytes, Src, static_cast<size_t>(ColorBytes));
          if (Alpha) {
            std::memcpy(AlphaOut + Y * AlphaRow + X * SampleBytes, Src + ColorBytes, static_cast<size_t>(SampleBytes));
          }
        }
      } else {
        const unsigned Mask = (1u << Depth) - 1;
        for (int64_t i = 0; i < PW; ++i) {
          const int64_t SrcBit = i * Depth;
          const unsigned Value = (Row[static_cast<size_t>(SrcBit / 8)] >> (8 - Depth - SrcBit % 8)) & Mask;
          const int64_t DstBit = (Pass.X0 + i * Pass.DX) * Depth;
          ImageLine[DstBit / 8] = uint8_t(ImageLine[DstBit / 8] | (Value << (8 - Depth - DstBit % 8)));
        }
      }
      Row.swap(Prior);
    }
  }

  if (FDownSampleImage && FImageBitDepth == 16) {
    FImageData = HighBytes(FImageData);
    FImageBitDepth = 8;
  }
  FImageData = FlateCompress(FImageData);
  if (FDownSampleAlpha && FAlphaBitDepth == 16) {
    FAlphaData = HighBytes(FAlphaData);
    FAlphaBitDepth = 8;
  }
  if (!FAlphaData.empty()) FAlphaData = FlateCompress(FAlphaData);
}

ByteString TPNGReader::MakePDFPalette() const {
  static const char kHex[] = "0123456789ABCDEF";
  ByteString Out = "/DeviceRGB " + std::to_string(FPaletteSize - 1) + "<";
  Out.reserve(Out.size() + FPaletteData.size() * 2 + 1);
  for (unsigned char C : FPaletteData) {
    Out.push_back(kHex[C >> 4]);
    Out.push_back(kHex[C & 15]);
  }
  Out.push_back('>');
  return Out;
}

// ---------------------------------------------------------------------------
// Writer

TPNGWriter::TPNGWriter(const TPDFBitmap24& FromBitmap) : FBitmap(FromBitmap) {}

void TPNGWriter::AddColorProfile(const ByteString& ProfileData) {
  FCompressedColorProfileData = FlateCompress(ProfileData);
}

void TPNGWriter::SetAlphaChannel(const TPDFBitmap24* Mask, bool Reverse) {
  if (Mask == nullptr || Mask->Empty()) return;
  FMask.assign(static_cast<size_t>(Mask->GetHeight()), TZMLByteArray());
  for (int32_t y = 0; y < Mask->GetHeight(); ++y) {
    const uint8_t* Line = Mask->ScanLine(y);
    TZMLByteArray& Out = FMask[static_cast<size_t>(y)];
    Out.resize(static_cast<size_t>(Mask->GetWidth()));
    for (int32_t x = 0; x < Mask->GetWidth(); ++x) {
      const uint8_t V = Line[int64_t(x) * 3];  // the blue component
      Out[static_cast<size_t>(x)] = Reverse ? uint8_t(255 - V) : V;
    }
  }
  FHasMask = true;
}

namespace {

void WriteChunk(TStream& AStream, const char* AType, std::string_view AData) {
  ByteString Chunk;
  Chunk.reserve(AData.size() + 12);
  PutBigEndian32(Chunk, static_cast<uint32_t>(AData.size()));
  Chunk.append(AType, 4);
  Chunk.append(AData);
  PutBigEndian32(Chunk, PNGCrc32(Chunk.data() + 4, Chunk.size() - 4));
  AStream.WriteString(Chunk);
}

// Index into a mask of AMaskSize entries for image position AIndex of
// AImageSize, stretching the mask over the image.
size_t MaskIndex(int64_t AIndex, int64_t AImageSize, int64_t AMaskSize) {
  if (AImageSize <= 1) return AMaskSize == 1 ? static_cast<size_t>(AIndex) : 0;
  return static_cast<size_t>((AMaskSize - 1) * AIndex / (AImageSize - 1));
}

}  // namespace

bool TPNGWriter::SaveToStream(TStream& Stream) const {
  if (FBitmap.Empty()) return false;
  const int64_t Width = FBitmap.GetWidth();
  const int64_t Height = FBitmap.GetHeight();
  const bool Alpha = FHasMask && !FMask.empty() && !FMask.front().empty();

  Stream.WriteBuffer(kPNGSignature, 8);

  ByteString Header;
  PutBigEndian32(Header, static_cast<uint32_t>(Width));
  PutBigEndian32(Header, static_cast<uint32_t>(Height));
  Header.push_back(8);
  Header.push_back(Alpha ? 6 : 2);
  Header.append(3, '\0');
  WriteChunk(Stream, "IHDR", Header);

  if (FDPI > 0) {
    const uint32_t PerMetre = static_cast<uint32_t>(int64_t(FDPI) * 10000 / 254 + 1);
    ByteString Phys;
    PutBigEndian32(Phys, PerMetre);
    PutBigEndian32(Phys, PerMetre);
    Phys.push_back(1);
    WriteChunk(Stream, "pHYs", Phys);
  }

  if (FHasTransparencyColor && !Alpha) {
    ByteString Trns(6, '\0');
    Trns[1] = static_cast<char>(FTransparencyColor & 0xFF);
    Trns[3] = static_cast<char>((FTransparencyColor >> 8) & 0xFF);
    Trns[5] = static_cast<char>((FTransparencyColor >> 16) & 0xFF);
    WriteChunk(Stream, "tRNS", Trns);
  }

  if (!FCompressedColorProfileData.empty()) {
    ByteString Iccp("ZMLProfile");
    Iccp.push_back('\0');
    Iccp.push_back('\0');
    Iccp += FCompressedColorProfileData;
    WriteChunk(Stream, "iCCP", Iccp);
  }

  const int64_t PixelBytes = Alpha ? 4 : 3;
  ByteString Raw(static_cast<size_t>(Height * (Width * PixelBytes + 1)), '\0');
  const int64_t MaskRows = static_cast<int64_t>(FMask.size());
  const int64_t MaskColumns = Alpha ? static_cast<int64_t>(FMask.front().size()) : 0;
  size_t Out = 0;
  for (int64_t y = 0; y < Height; ++y) {
    Raw[Out++] = 0;  // filter type None
    const uint8_t* Line = FBitmap.ScanLine(static_cast<int32_t>(y));
    const TZMLByteArray* MaskRow = Alpha ? &FMask[MaskIndex(y, Height, MaskRows)] : nullptr;
    for (int64_t x = 0; x < Width; ++x) {
      const uint8_t* P = Line + x * 3;
      Raw[Out++] = static_cast<char>(P[2]);
      Raw[Out++] = static_cast<char>(P[1]);
      Raw[Out++] = static_cast<char>(P[0]);
      if (Alpha) {
        const size_t Column = MaskIndex(x, Width, MaskColumns);
        // Rows of a mask are all as long as the first; guard a short one anyway.
        Raw[Out++] = static_cast<char>(Column < MaskRow->size() ? (*MaskRow)[Column] : 255);
      }
    }
  }
  WriteChunk(Stream, "IDAT", FlateCompress(Raw));
  WriteChunk(Stream, "IEND", std::string_view());
  return true;
}

bool TPNGWriter::SaveToFile(const WideString& FileName) const {
  if (FBitmap.Empty()) return false;
  std::unique_ptr<TZembraWideFileStream> Stream = OpenWideFileStream(FileName, fmCreate);
  return SaveToStream(*Stream);
}

}  // namespace zembra
