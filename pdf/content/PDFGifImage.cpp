// GIF reader and writer.
#include "pdf/content/PDFGifImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pdf/core/ZembraUtils.h"

namespace zembra {

// ---------------------------------------------------------------------------
// Reader

namespace {

// A cursor over the file's bytes: reads past the end give 0.
class TGIFCursor {
 public:
  explicit TGIFCursor(std::string_view AData) : FData(AData) {}
  bool AtEnd() const { return FPos >= FData.size(); }
  uint8_t ReadByte() { return FPos < FData.size() ? static_cast<uint8_t>(FData[FPos++]) : 0; }
  uint16_t ReadWord() {
    // A lone last byte is dropped rather than taken as the low half of a word, so a word cut short
    // by the end of the data reads as 0.
    if (FData.size() - std::min(FPos, FData.size()) < 2) {
      FPos = FData.size();
      return 0;
    }
    const uint16_t Low = ReadByte();
    // The low byte is read in a statement of its own because the operands of | have no fixed order
    // of evaluation. Two ReadByte calls in one expression could swap the halves.
    return static_cast<uint16_t>(Low | (ReadByte() << 8));
  }
  // Up to ACount bytes (fewer at the end).
  std::string_view Take(size_t ACount) {
    // The result is a view into the source string, not a copy, so it must not outlive that string.
    // LoadFromString copies whatever it keeps.
    const size_t Start = std::min(FPos, FData.size());
    const size_t Count = std::min(ACount, FData.size() - Start);
    FPos = Start + Count;
    return FData.substr(Start, Count);
  }
  void ReadTable(std::vector<TPDFGIFRGB>& ATable, size_t AEntries) {
    // The table gets its full size before any byte is read. A file that ends inside it leaves the
    // remaining entries black.
    ATable.assign(AEntries, TPDFGIFRGB());
    for (TPDFGIFRGB& Entry : ATable) {
      Entry.Red = ReadByte();
      Entry.Green = ReadByte();
      Entry.Blue = ReadByte();
    }
  }
  // Skips data sub-blocks up to the zero-length one (or the end).
  void SkipSubBlocks() {
    for (;;) {
      // Running out of data also yields 0 here, so a missing terminator cannot keep the loop
      // going.
      const uint8_t Length = ReadByte();
      if (Length == 0) return;
      Take(Length);
    }
  }

 private:
  std::string_view FData;
  size_t FPos = 0;
};

}  // namespace

void TPDFGIFDecoder::LoadFromStream(TStream& Source) {
  const int64_t Left = Source.GetSize() - Source.GetPosition();
  // A stream already at its end is parsed as an empty string, which fails the header test and
  // leaves FValidVersion false.
  LoadFromString(Left > 0 ? Source.ReadString(Left) : ByteString());
}

void TPDFGIFDecoder::LoadFromString(const ByteString& Source) {
  TGIFCursor Cursor(Source);
  const std::string_view Header = Cursor.Take(6);
  FVersion.clear();
  if (Header.size() == 6 && Header.substr(0, 3) == "GIF") FVersion = ByteString(Header.substr(3, 3));
  FValidVersion = FVersion == "87a" || FVersion == "89a";
  if (!FValidVersion) return;

  TPDFGIFLogicalScreen& Screen = FLogicalScreen;
  Screen.Width = Cursor.ReadWord();
  Screen.Height = Cursor.ReadWord();
  const uint8_t Packed = Cursor.ReadByte();
  Screen.GlobalColorTable = (Packed & 0x80) != 0;
  // Both sizes are stored as an exponent less one. A packed byte of 0x91 gives bits 4 to 6 = 1, so
  // 4 colours, and low bits = 1, so a global table of 4 entries; its top bit says that the table
  // is present.
  Screen.Colors = static_cast<uint16_t>(1u << (((Packed >> 4) & 7) + 1));
  Screen.GCTSorted = (Packed & 0x08) != 0;
  Screen.GCTSize = static_cast<uint16_t>(1u << ((Packed & 7) + 1));
  Screen.BackgroundColorIndex = Cursor.ReadByte();
  const uint8_t Aspect = Cursor.ReadByte();
  // The byte holds 64 times the ratio, less 15: 49 gives (49 + 15) / 64 = 1.0. Zero means that no
  // ratio is given.
  Screen.PixelAspectRatio = Aspect != 0 ? (Aspect + 15) / 64.0 : 1.0;
  if (Screen.GlobalColorTable) Cursor.ReadTable(FGlobalColorTable, Screen.GCTSize);

  FLastGraphicControl.Valid = false;
  // Each turn consumes at least the introducer byte, so the loop ends on any input, with or
  // without a trailer.
  while (!FError && !Cursor.AtEnd()) {
    const uint8_t Introducer = Cursor.ReadByte();
    if (Introducer == ';') break;
    if (Introducer == '!') {
      const uint8_t Label = Cursor.ReadByte();
      // Only the graphic control label is interpreted. Other extensions are stepped over by their
      // sub-block lengths, without knowing their contents.
      if (Label != 0xF9) {
        Cursor.SkipSubBlocks();
        continue;
      }
      if (Cursor.ReadByte() != 4) {
        // An error stops the parse but keeps the frames collected so far. SaveToBitmap does not
        // consult FError, so those frames can still be painted; callers who care must ask
        // GetError.
        FError = true;
        break;
      }
      TPDFGIFGraphicControlExtension& Control = FLastGraphicControl;
      const uint8_t Flags = Cursor.ReadByte();
      // Bits 2 to 4 hold the disposal method: flags of 0x09 give method 2, no user input and a
      // transparent colour.
      Control.DisposalMethod = (Flags >> 2) & 7;
      Control.UserInput = (Flags & 2) != 0;
      Control.Transparent = (Flags & 1) != 0;
      Control.DelayTime = Cursor.ReadWord();
      Control.TransparentColorIndex = Cursor.ReadByte();
      if (Cursor.ReadByte() != 0) {
        FError = true;
        break;
      }
      Control.Valid = true;
    } else if (Introducer == ',') {
      TPDFGIFImageBlock Block;
      Block.Left = Cursor.ReadWord();
      Block.Top = Cursor.ReadWord();
      Block.Width = Cursor.ReadWord();
      Block.Height = Cursor.ReadWord();
      const uint8_t Flags = Cursor.ReadByte();
      Block.HasLocalColorTable = (Flags & 0x80) != 0;
      Block.Interlaced = (Flags & 0x40) != 0;
      Block.LCTSorted = (Flags & 0x20) != 0;
      // The size is worked out even when the flag for a local table is clear, so LCTSize alone
      // does not show that a table exists.
      Block.LCTSize = static_cast<uint16_t>(1u << ((Flags & 7) + 1));
      if (Block.HasLocalColorTable) Cursor.ReadTable(Block.LocalColorTable, Block.LCTSize);
      Block.LZWMinimumCodeSize = Cursor.ReadByte();
      // The length bytes are removed while joining, because an LZW code may straddle two
      // sub-blocks and the decoder needs one unbroken run of bits.
      for (;;) {
        const uint8_t Length = Cursor.ReadByte();
        if (Length == 0) break;
        Block.ImageData += Cursor.Take(Length);
      }
      // A graphic control applies to the next image only. The block takes a copy, and clearing
      // Valid keeps a later image without its own control from appearing to have one.
      Block.Control = FLastGraphicControl;
      FLastGraphicControl.Valid = false;
      FImageBlocks.push_back(std::move(Block));
    }
    // Any other byte is skipped.
  }
}

namespace {

// Rows of a frame in the order its data holds them.
std::vector<int32_t> FrameRowOrder(int32_t AHeight, bool AInterlaced) {
  std::vector<int32_t> Rows;
  Rows.reserve(static_cast<size_t>(AHeight));
  if (!AInterlaced) {
    for (int32_t r = 0; r < AHeight; ++r) Rows.push_back(r);
    return Rows;
  }
  // Four passes visit each row exactly once. For a height of 5 they give row 0, then 4, then 2,
  // then 1 and 3. NextPixel of the encoder walks the same two tables.
  static const int32_t kStart[4] = {0, 4, 2, 1};
  static const int32_t kStep[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p) {
    for (int32_t r = kStart[p]; r < AHeight; r += kStep[p]) Rows.push_back(r);
  }
  return Rows;
}

// Paints one frame onto the screen bitmap, clipped to it. AWork counts the
// pixels handled against ABudget; false when the budget runs out.
bool PaintFrame(const TPDFGIFImageBlock& ABlock, const std::vector<TPDFGIFRGB>& ATable, TPDFBitmap24& ATarget,
                int64_t& AWork, int64_t ABudget) {
  const int32_t Width = ABlock.Width;
  const int32_t Height = ABlock.Height;
  if (Width == 0 || Height == 0) return true;
  // The rows are charged before the list is built, so many tall frames with little or no data
  // still use up the budget.
  AWork += Height;  // the row order below
  if (AWork > ABudget) return false;
  const std::vector<int32_t> Rows = FrameRowOrder(Height, ABlock.Interlaced);

  // Colours by index, blue-green-red; indexes beyond the table are black.
  uint8_t Colours[256][3] = {};
  for (size_t i = 0; i < std::min<size_t>(ATable.size(), 256); ++i) {
    Colours[i][0] = ATable[i].Blue;
    Colours[i][1] = ATable[i].Green;
    Colours[i][2] = ATable[i].Red;
  }

  const int32_t ScreenWidth = ATarget.GetWidth();
  const int32_t ScreenHeight = ATarget.GetHeight();
  // Columns of the frame that fall on the screen: [0, VisibleColumns).
  const int32_t VisibleColumns = std::clamp(ScreenWidth - int32_t(ABlock.Left), 0, Width);
  int32_t Column = 0;
  size_t Sequence = 0;  // index into Rows
  uint8_t* Line = nullptr;
  auto SelectLine = [&]() {
    const int32_t Y = int32_t(ABlock.Top) + Rows[Sequence];
    // A row below the screen gets a null line. Its pixels must still be decoded and counted, since
    // the position in the frame follows from the number of indexes received.
    Line = Y < ScreenHeight ? ATarget.ScanLine(Y) + int64_t(ABlock.Left) * 3 : nullptr;
  };
  // The first row can be selected without a test because a height of 0 has returned above.
  SelectLine();
  bool OverBudget = false;

  DecodeGIFLZW(ABlock.ImageData, ABlock.LZWMinimumCodeSize, [&](uint8_t AIndex) {
    // The decoder stops in the same way for a spent budget and for a full frame, so the flag is
    // needed to tell the two apart afterwards.
    if (AWork >= ABudget) {
      OverBudget = true;
      return false;
    }
    ++AWork;
    if (Line != nullptr && Column < VisibleColumns) std::memcpy(Line + int64_t(Column) * 3, Colours[AIndex], 3);
    if (++Column == Width) {
      Column = 0;
      // The last row is complete, so surplus data is ignored. This also keeps SelectLine from
      // indexing past Rows.
      if (++Sequence == Rows.size()) return false;
      SelectLine();
    }
    return true;
  });
  if (OverBudget) return false;

  // Missing data: the rest of the frame takes index 0.
  while (Sequence < Rows.size()) {
    // The first turn finishes a row that was begun, later turns take whole rows. If a fully
    // visible row of 10 stops after 3 pixels, 7 are filled at a cost of 8; the extra 1 charges for
    // rows that show nothing.
    const int64_t Visible = Line != nullptr ? std::max(0, VisibleColumns - Column) : 0;
    AWork += 1 + Visible;
    if (AWork > ABudget) return false;
    for (int32_t x = Column; x < VisibleColumns && Line != nullptr; ++x) {
      std::memcpy(Line + int64_t(x) * 3, Colours[0], 3);
    }
    Column = 0;
    if (++Sequence < Rows.size()) SelectLine();
  }
  return true;
}

}  // namespace

bool TPDFGIFDecoder::SaveToBitmap(TPDFBitmap24& Target) const {
  Target.SetSize(0, 0);
  if (!FValidVersion || FImageBlocks.empty()) return false;
  if (!Target.SetSize(FLogicalScreen.Width, FLogicalScreen.Height) || Target.Empty()) {
    Target.SetSize(0, 0);
    return false;
  }
  // Frames may overlap and repeat: their total work is held to a small
  // multiple of the decode limit.
  const int64_t Budget = 2 * std::min(GetImagePixelLimit(), int64_t(1) << 60);
  // One counter runs through all the frames, so the budget covers the picture as a whole and not
  // each frame.
  int64_t Work = 0;
  for (const TPDFGIFImageBlock& Block : FImageBlocks) {
    const std::vector<TPDFGIFRGB>* Table = nullptr;
    if (Block.HasLocalColorTable) {
      Table = &Block.LocalColorTable;
    } else if (FLogicalScreen.GlobalColorTable) {
      Table = &FGlobalColorTable;
    }
    // A failure in a later frame discards the earlier ones too; a partly painted picture is not
    // handed out.
    if (Table == nullptr || !PaintFrame(Block, *Table, Target, Work, Budget)) {
      Target.SetSize(0, 0);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Octree quantiser

TColorQuantizer::TColorQuantizer(int32_t MaxColors, int32_t ColorBits)
    : FMaxColors(std::max(1, MaxColors)), FColorBits(std::clamp(ColorBits, 1, 8)) {}

TColorQuantizer::~TColorQuantizer() = default;

// Walks from the root towards the leaf for this colour, creating missing nodes on the way, and
// adds the colour to that leaf's sums. After merging, the leaf may lie above the full depth, so
// similar colours then share it.
void TColorQuantizer::AddColour(uint8_t ARed, uint8_t AGreen, uint8_t ABlue) {
  auto NewNode = [this](int32_t ALevel) {
    auto Node = std::make_unique<TOctreeNode>();
    if (ALevel == FColorBits) {
      Node->IsLeaf = true;
      ++FLeafCount;
    } else {
      // Inner nodes are pushed on the front of their level's list, which makes the newest the
      // first to be merged. The list holds plain pointers; ownership stays with the parent's Child
      // or with FTree.
      Node->Next = FReducibleNodes[static_cast<size_t>(ALevel)];
      FReducibleNodes[static_cast<size_t>(ALevel)] = Node.get();
    }
    return Node;
  };
  if (!FTree) FTree = NewNode(0);
  TOctreeNode* Node = FTree.get();
  // No bound is needed on the level: NewNode makes a leaf at FColorBits, and every leaf returns.
  for (int32_t Level = 0;; ++Level) {
    if (Node->IsLeaf) {
      Node->PixelCount += 1;
      Node->RedSum += ARed;
      Node->GreenSum += AGreen;
      Node->BlueSum += ABlue;
      return;
    }
    const int Shift = 7 - Level;
    const unsigned M = 0x80u >> Level;
    // One bit of each channel picks the child. For red 200, green 100, blue 50 the top bits are 1,
    // 0, 0, giving child 4; the next bits are 1, 1, 0, giving child 6.
    const size_t Index = (((ARed & M) >> Shift) << 2) | (((AGreen & M) >> Shift) << 1) | ((ABlue & M) >> Shift);
    if (!Node->Child[Index]) Node->Child[Index] = NewNode(Level + 1);
    Node = Node->Child[Index].get();
  }
}

// Folds one inner node into a leaf. Taking it from the deepest level that has inner nodes ensures
// that all its children are leaves, so their sums are complete and no node still on a list is
// destroyed with them.
bool TColorQuantizer::MergeDeepestNode() {
  int32_t Level = FColorBits - 1;
  while (Level > 0 && FReducibleNodes[static_cast<size_t>(Level)] == nullptr) --Level;
  TOctreeNode* Node = FReducibleNodes[static_cast<size_t>(Level)];
  if (Node == nullptr) return false;
  // The node leaves the list before it becomes a leaf, as the lists may hold inner nodes only.
  FReducibleNodes[static_cast<size_t>(Level)] = Node->Next;
  int32_t Children = 0;
  for (std::unique_ptr<TOctreeNode>& Child : Node->Child) {
    if (!Child) continue;
    Node->PixelCount += Child->PixelCount;
    Node->RedSum += Child->RedSum;
    Node->GreenSum += Child->GreenSum;
    Node->BlueSum += Child->BlueSum;
    Child.reset();
    ++Children;
  }
  Node->IsLeaf = true;
  // Three children become one leaf, so the count falls by 2. A single child changes nothing, which
  // is why ProcessImage keeps merging in a loop.
  FLeafCount -= Children - 1;
  return true;
}

void TColorQuantizer::GetColorTable(TOctreeNode* ANode, TPDFPalette& ATable, int32_t& AIndex) {
  if (ANode == nullptr) return;
  if (ANode->IsLeaf) {
    // More than 256 leaves are possible when the quantiser is made with a larger maximum. The
    // extra ones are numbered but get no palette entry.
    if (AIndex < 256) {
      const uint64_t Count = std::max<uint64_t>(1, ANode->PixelCount);
      TPDFPaletteEntry& Entry = ATable[static_cast<size_t>(AIndex)];
      // The entry is the average of the gathered pixels, rounded down: a sum of 301 over 2 pixels
      // gives 150.
      Entry.Red = static_cast<uint8_t>(ANode->RedSum / Count);
      Entry.Green = static_cast<uint8_t>(ANode->GreenSum / Count);
      Entry.Blue = static_cast<uint8_t>(ANode->BlueSum / Count);
      Entry.Flags = 0;
    }
    ANode->Index = AIndex++;
    return;
  }
  for (std::unique_ptr<TOctreeNode>& Child : ANode->Child) GetColorTable(Child.get(), ATable, AIndex);
}

TPDFPalette TColorQuantizer::MakePalette() {
  TPDFPalette Table{};
  int32_t Index = 0;
  GetColorTable(FTree.get(), Table, Index);
  return Table;
}

// Works in two passes: the first gathers every pixel into the tree, the second maps pixels to the
// finished palette. Indexes cannot be assigned earlier, since merging goes on until the last row.
TPDFPaletteBitmap TColorQuantizer::ProcessImage(const TPDFBitmap24& BM) {
  for (int32_t y = 0; y < BM.GetHeight(); ++y) {
    const uint8_t* Line = BM.ScanLine(y);
    for (int32_t x = 0; x < BM.GetWidth(); ++x) AddColour(Line[x * 3 + 2], Line[x * 3 + 1], Line[x * 3]);
    // Merging once a row bounds the tree's growth: between merges it gains at most one leaf for
    // each pixel of the row.
    while (FLeafCount > FMaxColors && MergeDeepestNode()) {
    }
  }
  TPDFPaletteBitmap Result;
  Result.Width = BM.GetWidth();
  Result.Height = BM.GetHeight();
  Result.Palette = MakePalette();
  Result.Indexes.resize(static_cast<size_t>(int64_t(Result.Width) * Result.Height));
  TFastColorLookup Lookup(Result.Palette, 256);
  size_t Out = 0;
  for (int32_t y = 0; y < BM.GetHeight(); ++y) {
    const uint8_t* Line = BM.ScanLine(y);
    for (int32_t x = 0; x < BM.GetWidth(); ++x) {
      Result.Indexes[Out++] = Lookup.Lookup(Line[x * 3 + 2], Line[x * 3 + 1], Line[x * 3]);
    }
  }
  return Result;
}

// ---------------------------------------------------------------------------
// Nearest-colour lookup

TFastColorLookup::TFastColorLookup(const TPDFPalette& Palette, int32_t Colors)
    : FPaletteEntries(Palette), FInverseLookup(32768, -1), FColors(std::clamp(Colors, 0, 256)) {
  for (int32_t i = 0; i < FColors; ++i) {
    const TPDFPaletteEntry& E = FPaletteEntries[static_cast<size_t>(i)];
    // Five bits of each channel form a cell number below 32,768. Red 200, green 100, blue 50 give
    // 6 * 1024 + 12 * 32 + 25 = 6553. When two entries share a cell, the lower index keeps it.
    const size_t Cell = size_t(E.Blue >> 3) * 1024 + size_t(E.Green >> 3) * 32 + size_t(E.Red >> 3);
    if (FInverseLookup[Cell] == -1) FInverseLookup[Cell] = static_cast<int16_t>(i);
  }
}

// The answer is exact to the cell, not to the colour: the first colour searched in an empty cell
// decides for all others that fall there. Results can therefore depend on the order of the calls.
uint8_t TFastColorLookup::Lookup(uint8_t Red, uint8_t Green, uint8_t Blue) {
  const size_t Cell = size_t(Blue >> 3) * 1024 + size_t(Green >> 3) * 32 + size_t(Red >> 3);
  if (FInverseLookup[Cell] != -1) return static_cast<uint8_t>(FInverseLookup[Cell]);
  int32_t Best = 0;
  int32_t BestDistance = 0x7FFFFFFF;
  for (int32_t i = 0; i < FColors; ++i) {
    const TPDFPaletteEntry& E = FPaletteEntries[static_cast<size_t>(i)];
    const int32_t Distance = std::abs(int32_t(E.Red) - Red) + std::abs(int32_t(E.Green) - Green) +
                             std::abs(int32_t(E.Blue) - Blue);
    // The strict comparison gives ties to the lower index.
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = i;
    }
  }
  FInverseLookup[Cell] = static_cast<int16_t>(Best);
  return static_cast<uint8_t>(Best);
}

// ---------------------------------------------------------------------------
// Hash table of the LZW encoder

namespace {
constexpr uint32_t kHashEmpty = 0xFFFFFFFFu;
int32_t HashIndex(uint32_t AKey) { return static_cast<int32_t>((AKey ^ (AKey >> 4)) % THashTable::kSize); }
int32_t NextHashIndex(int32_t AHash) {
  // For a positive slot this doubles it modulo the table size: 1732 goes to 3464, and 5000 goes to
  // 1991. Slot 0 would double to itself, so it steps to the last slot instead.
  int32_t Next = AHash > 0 ? AHash - (THashTable::kSize - AHash) : AHash - 1;
  if (Next < 0) Next += THashTable::kSize;
  return Next;
}
}  // namespace

THashTable::THashTable() : HashTable(kSize, kHashEmpty) {}

void THashTable::Clear() { std::fill(HashTable.begin(), HashTable.end(), kHashEmpty); }

void THashTable::Insert(uint32_t Key, uint32_t Code) {
  int32_t H = HashIndex(Key);
  // The probe sequence visits half the table; the encoder fills less than that.
  for (int32_t Probe = 0; Probe < kSize; ++Probe) {
    if (HashTable[static_cast<size_t>(H)] == kHashEmpty) {
      // The upper 20 bits hold the key, a 12-bit prefix code and an 8-bit pixel; the lower 12 hold
      // the code. Key 0x4142 with code 0x102 is stored as 0x04142102. The encoder's codes stop at
      // 4094, so no entry can equal kHashEmpty. Duplicates are not checked: EncodePixels looks a
      // key up before inserting it.
      HashTable[static_cast<size_t>(H)] = (Key << 12) | (Code & 0xFFF);
      return;
    }
    H = NextHashIndex(H);
  }
}

uint32_t THashTable::Lookup(uint32_t Key) const {
  int32_t H = HashIndex(Key);
  for (int32_t Probe = 0; Probe < kSize; ++Probe) {
    const uint32_t Entry = HashTable[static_cast<size_t>(H)];
    // An empty slot proves the key absent, because entries are not removed singly; Clear empties
    // the whole table.
    if (Entry == kHashEmpty) break;
    if ((Entry >> 12) == Key) return Entry & 0xFFF;
    H = NextHashIndex(H);
  }
  return 0xFFFF;
}

// ---------------------------------------------------------------------------
// LZW encoder

TGIFStream::~TGIFStream() {
  // An exception leaving a destructor would end the program, above all while another one is
  // already unwinding the stack.
  try {
    Flush();
  } catch (...) {
    // A failing stream has already raised from an earlier write or flush.
  }
}

void TGIFStream::WriteByte(uint8_t B) {
  FData.push_back(static_cast<char>(B));
  // A sub-block's length must fit in one byte, so 255 is the most it can hold.
  if (FData.size() == 255) Flush();
}

void TGIFStream::Flush() {
  // An empty sub-block would be written as a zero length, which ends the image data.
  if (FData.empty()) return;
  const char Length = static_cast<char>(FData.size());
  FData.insert(FData.begin(), Length);
  // The buffer is emptied before the write. If the write raises, the destructor's Flush finds
  // nothing and does not send the block a second time.
  const ByteString Block = std::move(FData);
  FData.clear();
  FStream.WriteString(Block);
}

// Sets all the state for one image, then lets EncodePixels produce the codes. Every index in AData
// must be below 1 << BitsPerPixel, or it would be read as a clear, end or table code.
void TAbstractGIFEncoder::Compress(TStream& AStream, int32_t ABitsPerPixel, int32_t AWidth, int32_t AHeight,
                                   bool AInterlace, const uint8_t* AData, int32_t AMaxColor) {
  MaxColor = AMaxColor;
  BitsPerPixel = std::clamp(ABitsPerPixel, 2, 8);
  Width = AWidth;
  Height = AHeight;
  Interlace = AInterlace;
  Data = AData;
  InitialBitsPerCode = BitsPerPixel + 1;
  const char CodeSize = static_cast<char>(BitsPerPixel);
  AStream.WriteBuffer(&CodeSize, 1);

  // With 8 bits a pixel, codes start 9 bits wide with a MaxCode of 511; 256 is the clear code, 257
  // the end code and 258 the first table entry.
  BitsPerCode = InitialBitsPerCode;
  MaxCode = (1 << BitsPerCode) - 1;
  ClearCode = 1 << (InitialBitsPerCode - 1);
  EOFCode = ClearCode + 1;
  BaseCode = ClearCode + 2;
  OutputBucket = 0;
  OutputBits = 0;
  ClearFlag = false;
  cX = 0;
  Y = 0;
  Pass = 0;

  TGIFStream Stream(AStream);
  GIFStream = &Stream;
  if (Data != nullptr && Width > 0 && Height > 0) EncodePixels();
  WriteCode(EOFCode);
  // The last sub-block must go out before the terminator. Left to the destructor, it would land
  // after it.
  Stream.Flush();
  GIFStream = nullptr;
  const char Terminator = 0;
  AStream.WriteBuffer(&Terminator, 1);
}

bool TAbstractGIFEncoder::NextPixel(uint8_t& APixel) {
  static const int32_t kStart[4] = {0, 4, 2, 1};
  static const int32_t kStep[4] = {8, 8, 4, 2};
  // A loop, because a low image has passes without rows. At a height of 3 the second pass starts
  // at row 4 and is passed over, so the order is 0, 2, 1.
  while (Y >= Height) {
    if (!Interlace || ++Pass >= 4) return false;
    Y = kStart[Pass];
  }
  APixel = Data[Y * Width + cX];
  if (++cX == Width) {
    cX = 0;
    Y += Interlace ? kStep[Pass] : 1;
  }
  return true;
}

void TAbstractGIFEncoder::WriteCode(int32_t Code) {
  if (OutputBits > 0) {
    // New bits go above those still waiting, low bits first. At 9 bits, code 256 writes 0x00 and
    // leaves a single 1 bit; code 65 then makes 1 | 65 << 1 = 0x83, which is written next. At most
    // 7 waiting bits meet a code of 12, so the bucket does not overflow.
    OutputBucket = (OutputBucket & ((1u << OutputBits) - 1)) | (uint32_t(Code) << OutputBits);
  } else {
    OutputBucket = uint32_t(Code);
  }
  OutputBits += BitsPerCode;
  while (OutputBits >= 8) {
    GIFStream->WriteByte(static_cast<uint8_t>(OutputBucket & 0xFF));
    OutputBucket >>= 8;
    OutputBits -= 8;
  }
  // The end code is the last one, so its remaining bits are sent as a final byte padded with
  // zeros.
  if (Code == EOFCode && OutputBits > 0) {
    GIFStream->WriteByte(static_cast<uint8_t>(OutputBucket & 0xFF));
    OutputBucket = 0;
    OutputBits = 0;
  }
}

// The width changes only after the code has gone out. At 9 bits, the code written while FreeEntry
// is 512 is still 9 bits wide and the next one takes 10, in step with DecodeGIFLZW, which widens
// once its own Next reaches 512.
void TGIFEncoder::WriteCode(int32_t Code) {
  TAbstractGIFEncoder::WriteCode(Code);
  if (FreeEntry > MaxCode || ClearFlag) {
    if (ClearFlag) {
      BitsPerCode = InitialBitsPerCode;
      MaxCode = (1 << BitsPerCode) - 1;
      ClearFlag = false;
    } else {
      ++BitsPerCode;
      // At 12 bits the limit lies above any value FreeEntry reaches, so the width grows no
      // further.
      MaxCode = BitsPerCode >= 12 ? 4096 : (1 << BitsPerCode) - 1;
    }
  }
}

void TGIFEncoder::ResetTable() {
  // The flag must be set before the call: the clear code itself goes out at the current width, and
  // WriteCode then returns to the initial width.
  ClearFlag = true;
  WriteCode(ClearCode);
  HashTable->Clear();
  FreeEntry = ClearCode + 2;
}

void TGIFEncoder::EncodePixels() {
  HashTable = std::make_unique<THashTable>();
  FreeEntry = ClearCode + 2;
  ResetTable();
  uint8_t Pixel = 0;
  if (!NextPixel(Pixel)) return;
  Prefix = Pixel;
  uint8_t C = 0;
  // Extends the current string while the table knows it, and otherwise writes its code and starts
  // again from the last pixel. Four pixels of 65 give 65, then 258 for the pair just learnt, then
  // 65, between the clear code 256 and the end code 257.
  while (NextPixel(C)) {
    const uint32_t Key = (uint32_t(Prefix) << 8) | C;
    const uint32_t Code = HashTable->Lookup(Key);
    if (Code != 0xFFFF) {
      Prefix = static_cast<int32_t>(Code);
      continue;
    }
    WriteCode(Prefix);
    Prefix = C;
    // Entry 4094 is the last one used. The pair that finds the table full is not stored, but
    // Prefix already holds its second pixel, so no pixel is lost across the reset.
    if (FreeEntry > 4094) {
      ResetTable();
    } else {
      HashTable->Insert(Key, static_cast<uint32_t>(FreeEntry));
      ++FreeEntry;
    }
  }
  // The string still being matched has not been written yet; without this the last pixels would be
  // missing.
  WriteCode(Prefix);
  HashTable.reset();
}

// ---------------------------------------------------------------------------
// Writer

void TPDFGIFWriter::Assign(const TPDFBitmap24& ABitmap) {
  // The old picture goes first, so if quantising raises, the writer holds none and saving answers
  // false.
  FBitmap.reset();
  // A new quantiser is made for each picture because its tree keeps the colours of earlier
  // ProcessImage calls.
  TColorQuantizer Quantizer(256, 8);
  FBitmap = std::make_unique<TPDFPaletteBitmap>(Quantizer.ProcessImage(ABitmap));
  FWidth = static_cast<uint32_t>(FBitmap->Width);
  FHeight = static_cast<uint32_t>(FBitmap->Height);
  FPalette = FBitmap->Palette;
}

bool TPDFGIFWriter::SaveToStream(TStream& Stream) const {
  // The sides are stored as 16-bit words, which sets the upper limit.
  if (!FBitmap || FWidth == 0 || FHeight == 0 || FWidth > 0xFFFF || FHeight > 0xFFFF) return false;
  ByteString Head("GIF87a");
  auto PutWord = [&Head](uint32_t AValue) {
    Head.push_back(static_cast<char>(AValue & 0xFF));
    Head.push_back(static_cast<char>((AValue >> 8) & 0xFF));
  };
  PutWord(FWidth);
  PutWord(FHeight);
  Head.push_back(0x70);  // no global table, 8 bits of colour resolution
  Head.push_back(0);     // background index
  Head.push_back(0);     // aspect
  Head.push_back(0x2C);
  PutWord(0);
  PutWord(0);
  PutWord(FWidth);
  PutWord(FHeight);
  // The top bit announces the local table and the low three bits give its size, 1 << (7 + 1) =
  // 256. The interlace bit, 0x40, is clear and must agree with the false passed to Compress below.
  Head.push_back(static_cast<char>(0x87));  // a local table of 256 entries
  for (const TPDFPaletteEntry& Entry : FPalette) {
    Head.push_back(static_cast<char>(Entry.Red));
    Head.push_back(static_cast<char>(Entry.Green));
    Head.push_back(static_cast<char>(Entry.Blue));
  }
  Stream.WriteString(Head);
  TGIFEncoder Encoder;
  Encoder.Compress(Stream, 8, static_cast<int32_t>(FWidth), static_cast<int32_t>(FHeight), false,
                   FBitmap->Indexes.data(), 255);
  Stream.WriteString(";");
  return true;
}

bool TPDFGIFWriter::SaveToFile(const WideString& FileName) const {
  // The test is made here as well as in SaveToStream because opening with fmCreate would already
  // have created the file.
  if (!FBitmap || FWidth == 0 || FHeight == 0 || FWidth > 0xFFFF || FHeight > 0xFFFF) return false;
  std::unique_ptr<TZembraWideFileStream> Stream = OpenWideFileStream(FileName, fmCreate);
  return SaveToStream(*Stream);
}

}  // namespace zembra
