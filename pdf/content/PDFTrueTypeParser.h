// The TrueType / OpenType (sfnt) reader: the table directory, "head", "maxp",
// "loca", "glyf", "post", "cmap", "hhea" and "hmtx" as plain records, the full
// font name from "name", the "CFF " table of an OpenType font with PostScript
// outlines, and the rewriting of table offsets of a face taken out of a font
// collection. Numbers in the file are big-endian.
//
// Every offset, length and count is checked against the bytes present. A font
// whose header, directory or required tables ("head", "maxp", "loca", "hhea",
// "hmtx") do not fit is refused: LoadFromStream returns false and the parser
// holds nothing. Damage confined to one glyph, one character map or the glyph
// names drops only that part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace platform {
struct TFontMetrics;
}

namespace zembra {

struct TPDFTTOffsetTable {
  double snftVersion = 0;
  uint16_t numTables = 0;
  uint16_t searchRange = 0;
  uint16_t entrySelector = 0;
  uint16_t rangeShift = 0;
};

struct TPDFTTDirectoryEntry {
  uint32_t tag = 0;
  ByteString tagName;       // the tag as four characters
  uint32_t checkSum = 0;
  int64_t offset = 0;       // file offset less TableOffset
  uint32_t length = 0;
  int64_t readPosition = 0; // stream position of this entry's offset field
};

struct TPDFTTheadTable {
  double version = 0;
  double fontRevision = 0;
  uint16_t flags = 0;
  uint16_t unitsPerEm = 0;
  uint32_t created = 0;     // low halves of the 64-bit dates
  uint32_t modified = 0;
  int32_t Bounds[4] = {0, 0, 0, 0};  // xMin, yMin, xMax, yMax, font units
  uint16_t macStyle = 0;
  int32_t indexToLocFormat = 0;
  int32_t glyphDataFormat = 0;
};

struct TPDFTTmaxpTable {
  double version = 0;
  uint16_t numGlyphs = 0;
};

struct TPDFTTPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct TPDFTTComposite {
  int32_t flags = 0;
  int32_t glyphIndex = 0;
  int32_t argument1 = 0;
  int32_t argument2 = 0;
  double xscale = 1.0;
  double yscale = 1.0;
  double scale01 = 0;
  double scale10 = 0;
};

struct TPDFTTglyfTable {
  int32_t numberOfContours = 0;  // 0 for composite and empty glyphs
  int32_t xMin = 0;
  int32_t yMin = 0;
  int32_t xMax = 0;
  int32_t yMax = 0;
  std::vector<uint16_t> endPtsOfContours;
  std::vector<TPDFTTPoint> Points;  // absolute, font units
  std::vector<uint8_t> Flags;
  std::vector<TPDFTTComposite> Composites;
};

struct TPDFTTpostTable {
  double version = 0;
  double italicAngle = 0;
  int32_t underlinePosition = 0;
  int32_t underlineThickness = 0;
  uint32_t isFixedPitch = 0;
  std::vector<ByteString> GlyphNames;
};

struct TPDFTTEncodingRecord {
  uint16_t platformID = 0;
  uint16_t encodingID = 0;
  int64_t offset = 0;
  uint16_t language = 0;
  uint16_t format = 0;
  std::vector<uint16_t> Codes;   // Codes[i] maps to GlyfID[i]
  std::vector<uint16_t> GlyfID;
};

struct TPDFTTcmapTable {
  uint16_t version = 0;
  uint16_t numTables = 0;
  std::vector<TPDFTTEncodingRecord> encodingRecords;
};

// Lengths in thousandths of the em, except the caret values and the count.
struct TPDFTThheaTable {
  int32_t Ascender = 0;
  int32_t Descender = 0;
  int32_t LineGap = 0;
  int32_t advanceWidthMax = 0;
  int32_t minLeftSideBearing = 0;
  int32_t minRightSideBearing = 0;
  int32_t xMaxExtent = 0;
  int32_t caretSlopeRise = 0;
  int32_t caretSlopeRun = 0;
  int32_t caretOffset = 0;
  int32_t numberOfHMetrics = 0;
};

struct TPDFTThmtxTable {
  std::vector<uint16_t> Widths;  // advance widths, thousandths of the em
};

struct TPDFTTNameRecord {
  uint16_t platformID = 0;
  uint16_t encodingID = 0;
  uint16_t languageID = 0;
  uint16_t nameID = 0;
  uint16_t length = 0;
  uint16_t offset = 0;
};

class TPDFTrueTypeParser {
 public:
  TPDFTrueTypeParser() = default;
  TPDFTrueTypeParser(const TPDFTrueTypeParser&) = delete;
  TPDFTrueTypeParser& operator=(const TPDFTrueTypeParser&) = delete;

  // Reads the header and directory from the stream's position, then (unless
  // OnlyTables) the tables. AStream is not owned: ReadNameTable and the CFF
  // readers read from it later, so it must outlive their use. False when the
  // bytes are no sfnt (a collection included) or the font is damaged.
  bool LoadFromStream(TStream* AStream);
  // The same over a copy of ASource that the parser keeps, so the lazy
  // readers work afterwards.
  bool LoadFromString(const ByteString& ASource);
  // Only the header and the directory.
  bool LoadTablesFromStream(TStream* AStream);

  // Makes the table offsets of a face's data taken from a collection count
  // from the start of that data: every directory offset less AOffset. False,
  // with ASource untouched, when a table would then start before the data or
  // end beyond it (a collection whose tables lie before the face's header;
  // ExtractFontFromCollection handles those).
  bool ShiftTableOffsets(ByteString& ASource, uint32_t AOffset);
  // A stand-alone font file of one face of a collection ("ttcf"): its header,
  // directory and tables, wherever in the collection they lie. Empty when
  // ASource is no collection, has no such face or is damaged.
  static ByteString ExtractFontFromCollection(const ByteString& ASource, int32_t AFaceIndex);

  // The font box (font units) and the "hhea" ascent and descent (thousandths
  // of the em); the other members are left as they are.
  void ReadMetrics(platform::TFontMetrics& AMetrics) const;

  int32_t GlyphCount() const;
  TPDFTTglyfTable GetGlyphData(int32_t AIndex) const;
  TPDFTTheadTable GetHeadTable() const { return FheadTable; }
  const TPDFTTmaxpTable& GetMaxpTable() const { return FmaxpTable; }
  const TPDFTTpostTable& GetPostTable() const { return FpostTable; }
  const TPDFTThheaTable& GetHheaTable() const { return FhheaTable; }
  const TPDFTTOffsetTable& GetOffsetTable() const { return FOffsetTable; }
  const std::vector<TPDFTTDirectoryEntry>& GetTableDirectory() const { return FTableDirectory; }
  const std::vector<int64_t>& GetGlyphOffsets() const { return FGlyphOffsets; }
  // The last encoding record with both IDs, or -1.
  int32_t Findcmap(uint16_t APlatformID, uint16_t AEncodingID) const;
  int32_t GetcmapCount() const { return static_cast<int32_t>(FcmapTable.encodingRecords.size()); }
  TPDFTTEncodingRecord Getcmap(int32_t AIndex) const;
  int32_t PostCount() const { return static_cast<int32_t>(FpostTable.GlyphNames.size()); }
  // The index of the last glyph named exactly ACharName, or -1.
  int32_t HasPostName(const ByteString& ACharName) const;
  // The advance width at AIndex (thousandths of the em); the last width for
  // an index beyond them; 750 when there are none.
  uint16_t GetWidth(int32_t AIndex) const;
  // The full font name (name ID 4) of the Macintosh Roman records through the
  // system code page, else of the Windows Unicode records.
  void ReadNameTable();
  const WideString& GetFontName() const { return FFontName; }
  ByteString GetCFFData() const;
  int64_t GetCFFDataPosition() const;
  // The first directory entry with exactly this four-character name, or -1.
  int32_t FindTable(const ByteString& ATagName) const;

  bool OnlyTables = false;
  int64_t TableOffset = 0;

 private:
  void Clear();
  bool Load(TStream* AStream);
  // ALength bytes at AOffset of the stream, or false when they are not all there.
  bool ReadAt(int64_t AOffset, int64_t ALength, ByteString& AData) const;
  bool TableData(const char* ATagName, ByteString& AData) const;
  bool ReadHead();
  bool ReadMaxp();
  bool ReadLoca();
  void ReadGlyf();
  void ReadPost();
  void ReadCmap();
  bool ReadHheaHmtx();

  TStream* FStream = nullptr;
  std::unique_ptr<TMemoryStream> FOwnedStream;
  int64_t FStreamSize = 0;
  TPDFTTOffsetTable FOffsetTable;
  std::vector<TPDFTTDirectoryEntry> FTableDirectory;
  TPDFTTmaxpTable FmaxpTable;
  TPDFTTheadTable FheadTable;
  std::vector<int64_t> FGlyphOffsets;
  std::vector<TPDFTTglyfTable> FGlyphData;
  TPDFTTpostTable FpostTable;
  TPDFTTcmapTable FcmapTable;
  TPDFTThheaTable FhheaTable;
  TPDFTThmtxTable FhmtxTable;
  WideString FFontName;
};

}  // namespace zembra
