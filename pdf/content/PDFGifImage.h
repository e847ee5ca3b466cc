// GIF files: a reader of GIF87a and GIF89a files that paints every frame, in
// file order, into a 24-bit bitmap of the logical screen, and a writer of 24-bit
// bitmaps as single-image GIF87a files with a 256-colour palette (octree
// quantiser, cached nearest-colour lookup, LZW over an open-addressed hash).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

// ---------------------------------------------------------------------------
// Reader

struct TPDFGIFRGB {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

struct TPDFGIFLogicalScreen {
  uint16_t Width = 0;
  uint16_t Height = 0;
  bool GlobalColorTable = false;
  uint16_t Colors = 0;
  bool GCTSorted = false;
  uint16_t GCTSize = 0;
  uint8_t BackgroundColorIndex = 0;
  double PixelAspectRatio = 1.0;
};

struct TPDFGIFGraphicControlExtension {
  bool Valid = false;
  int32_t DisposalMethod = 0;
  bool UserInput = false;
  bool Transparent = false;
  uint16_t DelayTime = 0;
  int32_t TransparentColorIndex = 0;
};

struct TPDFGIFImageBlock {
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  bool HasLocalColorTable = false;
  bool Interlaced = false;
  bool LCTSorted = false;
  uint16_t LCTSize = 0;
  std::vector<TPDFGIFRGB> LocalColorTable;
  uint8_t LZWMinimumCodeSize = 0;
  ByteString ImageData;  // the data sub-blocks, concatenated
  TPDFGIFGraphicControlExtension Control;
};

class TPDFGIFDecoder {
 public:
  // Parses the file from the stream's position (to its end).
  void LoadFromStream(TStream& Source);
  void LoadFromString(const ByteString& Source);

  // Paints the parsed frames, in file order, into a bitmap of the logical
  // screen's size (white where no frame paints). Disposal, transparency and
  // delays are not applied. Answers false, with Target emptied, when there is
  // nothing to paint or the file cannot be painted faithfully: an invalid
  // header, no image, a screen beyond the decode limit, a frame with neither
  // a local nor a global colour table, or frames whose total work exceeds
  // the decode limit.
  bool SaveToBitmap(TPDFBitmap24& Target) const;

  const ByteString& GetVersion() const { return FVersion; }
  bool GetValidVersion() const { return FValidVersion; }
  bool GetError() const { return FError; }
  const TPDFGIFLogicalScreen& GetLogicalScreen() const { return FLogicalScreen; }
  const std::vector<TPDFGIFRGB>& GetGlobalColorTable() const { return FGlobalColorTable; }
  const std::vector<TPDFGIFImageBlock>& GetImageBlocks() const { return FImageBlocks; }

 private:
  ByteString FVersion;
  bool FValidVersion = false;
  TPDFGIFLogicalScreen FLogicalScreen;
  std::vector<TPDFGIFRGB> FGlobalColorTable;
  std::vector<TPDFGIFImageBlock> FImageBlocks;
  bool FError = false;
  TPDFGIFGraphicControlExtension FLastGraphicControl;
};

// Decodes GIF LZW data (codes least significant bit first) and hands each
// pixel index to ASink, which answers false to stop. AMinimumCodeSize is the
// file's minimum code size (2 to 11; other values decode nothing). The table
// stops growing at 4,096 entries; an invalid code ends decoding. Answers the
// number of indexes handed on.
template <typename TSink>
int64_t DecodeGIFLZW(std::string_view AData, int32_t AMinimumCodeSize, TSink&& ASink);

// ---------------------------------------------------------------------------
// Writer

struct TPDFPaletteEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Flags = 0;
};
using TPDFPalette = std::array<TPDFPaletteEntry, 256>;

// An 8-bit palette picture: one index a pixel, rows from the top.
struct TPDFPaletteBitmap {
  int32_t Width = 0;
  int32_t Height = 0;
  TZMLByteArray Indexes;
  TPDFPalette Palette{};
};

struct TOctreeNode {
  bool IsLeaf = false;
  // 64-bit sums: a leaf may gather every pixel of a very large picture.
  uint64_t PixelCount = 0;
  uint64_t RedSum = 0;
  uint64_t GreenSum = 0;
  uint64_t BlueSum = 0;
  TOctreeNode* Next = nullptr;  // next reducible node of the same level
  std::array<std::unique_ptr<TOctreeNode>, 8> Child;
  int32_t Index = 0;
};

class TColorQuantizer {
 public:
  TColorQuantizer(int32_t MaxColors, int32_t ColorBits);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  // A palette picture of the bitmap's size with at most MaxColors colours.
  TPDFPaletteBitmap ProcessImage(const TPDFBitmap24& BM);
  // The 256 entries of the colour table; entries past the leaves are black.
  TPDFPalette MakePalette();
  int32_t ColorCount() const { return FLeafCount; }

 private:
  void AddColour(uint8_t ARed, uint8_t AGreen, uint8_t ABlue);
  // False when no node is left to merge.
  bool MergeDeepestNode();
  void GetColorTable(TOctreeNode* ANode, TPDFPalette& ATable, int32_t& AIndex);

  std::unique_ptr<TOctreeNode> FTree;
  int32_t FLeafCount = 0;
  std::array<TOctreeNode*, 9> FReducibleNodes{};
  int32_t FMaxColors;
  int32_t FColorBits;
};

class TFastColorLookup {
 public:
  explicit TFastColorLookup(const TPDFPalette& Palette, int32_t Colors = 256);
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue);

 private:
  TPDFPalette FPaletteEntries;
  std::vector<int16_t> FInverseLookup;  // 32,768 cells, -1 while not looked up
  int32_t FColors;
};

class THashTable {
 public:
  static constexpr int32_t kSize = 8009;
  THashTable();
  void Clear();
  void Insert(uint32_t Key, uint32_t Code);
  // The code stored for Key, or 0xFFFF.
  uint32_t Lookup(uint32_t Key) const;

 private:
  std::vector<uint32_t> HashTable;
};

// Collects bytes into data sub-blocks of up to 255 bytes.
class TGIFStream {
 public:
  explicit TGIFStream(TStream& AStream) : FStream(AStream) {}
  ~TGIFStream();
  TGIFStream(const TGIFStream&) = delete;
  TGIFStream& operator=(const TGIFStream&) = delete;
  void WriteByte(uint8_t B);
  // Writes the last, partial sub-block.
  void Flush();

 private:
  ByteString FData;
  TStream& FStream;
};

class TAbstractGIFEncoder {
 public:
  virtual ~TAbstractGIFEncoder() = default;
  // Writes the minimum code size byte, the LZW data as sub-blocks and the
  // zero-length block that ends them. AData holds AWidth * AHeight indexes,
  // rows from the top; an interlaced image is written in the four GIF passes.
  void Compress(TStream& AStream, int32_t ABitsPerPixel, int32_t AWidth, int32_t AHeight, bool AInterlace,
                const uint8_t* AData, int32_t AMaxColor);

 protected:
  virtual void WriteCode(int32_t Code);
  virtual void ResetTable() = 0;
  virtual void EncodePixels() = 0;
  // The next pixel index in file order; false when none are left.
  bool NextPixel(uint8_t& APixel);

  int32_t MaxColor = 0;
  int32_t BitsPerPixel = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Interlace = false;
  const uint8_t* Data = nullptr;
  TGIFStream* GIFStream = nullptr;
  uint32_t OutputBucket = 0;
  int32_t OutputBits = 0;
  bool ClearFlag = false;
  int32_t BitsPerCode = 0;
  int32_t InitialBitsPerCode = 0;
  int32_t MaxCode = 0;
  int32_t ClearCode = 0;
  int32_t EOFCode = 0;
  int32_t BaseCode = 0;
  // Position of the next pixel: column, row and interlace pass.
  int64_t cX = 0;
  int64_t Y = 0;
  int32_t Pass = 0;
};

class TGIFEncoder : public TAbstractGIFEncoder {
 protected:
  void WriteCode(int32_t Code) override;
  void ResetTable() override;
  void EncodePixels() override;

 private:
  int32_t Prefix = 0;
  int32_t FreeEntry = 0;
  std::unique_ptr<THashTable> HashTable;
};

class TPDFGIFWriter {
 public:
  // Takes the picture to write, reduced to 256 colours.
  void Assign(const TPDFBitmap24& ABitmap);
  // Writes the file; false (nothing written) when no picture was assigned or
  // its sides exceed 65,535 pixels. Stream errors raise.
  bool SaveToStream(TStream& Stream) const;
  // Creates the file and saves into it; false (no file made) as above. File
  // creation and stream errors raise.
  bool SaveToFile(const WideString& FileName) const;

 private:
  uint32_t FWidth = 0;
  uint32_t FHeight = 0;
  std::unique_ptr<TPDFPaletteBitmap> FBitmap;
  TPDFPalette FPalette{};
};

// ---------------------------------------------------------------------------

template <typename TSink>
int64_t DecodeGIFLZW(std::string_view AData, int32_t AMinimumCodeSize, TSink&& ASink) {
  if (AMinimumCodeSize < 2 || AMinimumCodeSize > 11) return 0;
  const uint32_t Clear = 1u << AMinimumCodeSize;
  const uint32_t End = Clear + 1;
  std::vector<uint16_t> Prefix(4096);
  std::vector<uint8_t> Suffix(4096);
  std::vector<uint8_t> First(4096);
  std::vector<uint8_t> Stack(4097);
  for (uint32_t i = 0; i < Clear; ++i) {
    Suffix[i] = static_cast<uint8_t>(i);
    First[i] = static_cast<uint8_t>(i);
  }
  uint32_t CodeSize = AMinimumCodeSize + 1;
  uint32_t Next = Clear + 2;
  int64_t Previous = -1;
  int64_t Count = 0;
  const uint64_t TotalBits = uint64_t(AData.size()) * 8;
  uint64_t BitPos = 0;
  const auto* Bytes = reinterpret_cast<const uint8_t*>(AData.data());
  for (;;) {
    if (BitPos + CodeSize > TotalBits) break;
    uint32_t Code = 0;
    for (uint32_t b = 0; b < CodeSize; ++b, ++BitPos) {
      Code |= uint32_t((Bytes[BitPos >> 3] >> (BitPos & 7)) & 1) << b;
    }
    if (Code == Clear) {
      CodeSize = AMinimumCodeSize + 1;
      Next = Clear + 2;
      Previous = -1;
      continue;
    }
    if (Code == End) break;
    if (Previous < 0) {
      if (Code >= Clear) break;  // the first code after a clear must be a pixel
      ++Count;
      if (!ASink(static_cast<uint8_t>(Code))) return Count;
      Previous = Code;
      continue;
    }
    uint32_t Emit = Code;
    uint8_t Lead;
    if (Code < Next && Code != Clear && Code != End) {
      Lead = First[Code];
    } else if (Code == Next && Next < 4096) {
      Lead = First[Previous];
    } else {
      break;  // invalid code
    }
    if (Next < 4096) {
      Prefix[Next] = static_cast<uint16_t>(Previous);
      Suffix[Next] = Lead;
      First[Next] = First[Previous];
      ++Next;
      if (Next == (1u << CodeSize) && CodeSize < 12) ++CodeSize;
    }
    // The string of Emit, last pixel first.
    size_t Depth = 0;
    while (Emit >= Clear && Depth + 1 < Stack.size()) {
      Stack[Depth++] = Suffix[Emit];
      Emit = Prefix[Emit];
    }
    if (Emit >= Clear) break;  // cannot happen: every entry's prefix is an older code
    Stack[Depth++] = static_cast<uint8_t>(Emit);
    while (Depth > 0) {
      ++Count;
      if (!ASink(Stack[--Depth])) return Count;
    }
    Previous = Code;
  }
  return Count;
}

}  // namespace zembra
