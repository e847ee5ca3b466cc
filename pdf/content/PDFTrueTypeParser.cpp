/*
 * Turns the bytes of an sfnt font (TrueType, or OpenType with CFF outlines) into directory, glyph,
 * name, character map and width records, and cuts single faces out of collections. Loading clears
 * the old state, reads the table directory from the stream's current position, then reads the
 * tables in the order they depend on each other. Table bytes are fetched through one range-checked
 * reader and decoded by a cursor that remembers a failed read. The queries answer from the stored
 * records, except the name table and the CFF data, which are read on request, so the stream must
 * outlive the load. A failed load leaves the parser empty.
 */
#include "pdf/content/PDFTrueTypeParser.h"

#include <algorithm>
#include <string_view>

#include "pdf/core/ZembraUtils.h"
#include "platform/FontServices.h"

namespace zembra {

namespace {

// The 258 standard Macintosh glyph names of the "post" table, in order.
const char* const kMacGlyphNames[258] = {
    ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent",
    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon",
    "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h",
    "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft",
    "bar", "braceright", "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis",
    "Udieresis", "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute",
    "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger",
    "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls", "registered", "copyright",
    "trademark", "acute", "dieresis", "notequal", "AE", "Oslash", "infinity", "plusminus", "lessequal",
    "greaterequal", "yen", "mu", "partialdiff", "summation", "product", "pi", "integral", "ordfeminine",
    "ordmasculine", "Omega", "ae", "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin",
    "approxequal", "Delta", "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave",
    "Atilde", "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft",
    "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase",
    "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave",
    "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
    "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth",
    "Yacute", "yacute", "Thorn", "thorn", "minus", "multiply", "onesuperior", "twosuperior", "threesuperior",
    "onehalf", "onequarter", "threequarters", "franc", "Gbreve", "gbreve", "Idotaccent", "Scedilla",
    "scedilla", "Cacute", "cacute", "Ccaron", "ccaron", "dcroat"};

// Simple glyphs may hold at most this many points in all, beyond a fixed
// allowance per byte of "glyf": repeat flags let a few bytes claim thousands
// of points, and a hostile font must not turn that into gigabytes.
constexpr int64_t kPointsPerGlyfByte = 16;
// The two limits add up to one budget for the whole font: a "glyf" table of 1000 bytes may hold
// 65536 + 16 x 1000 = 81536 points.
constexpr int64_t kPointAllowance = 1 << 16;

// A bounds-checked big-endian reader over bytes in memory. A read past the end
// returns 0 and clears Ok; nothing is ever read outside the bytes.
class TCursor {
 public:
  // A start equal to the size is allowed and leaves nothing to read; a start beyond it fails at
  // once.
  explicit TCursor(std::string_view AData, size_t APosition = 0) : FData(AData), FPos(APosition) {
    if (FPos > FData.size()) Fail();
  }
  bool Ok() const { return FOk; }
  size_t Position() const { return FPos; }
  size_t Left() const { return FOk ? FData.size() - FPos : 0; }
  // Testing FOk first matters: after a failed start FPos may lie beyond the size, and the
  // subtraction would wrap to a huge number.
  bool Has(size_t ACount) const { return FOk && ACount <= FData.size() - FPos; }
  void Seek(size_t APosition) {
    if (APosition > FData.size())
      Fail();
    else
      FPos = APosition;
  }
  void Skip(size_t ACount) {
    if (!Has(ACount))
      Fail();
    else
      FPos += ACount;
  }
  // A failed read does not move the position, and since Has also tests FOk, every later read
  // returns 0 too. Callers can therefore read a run of fields and test Ok once at the end.
  uint8_t U8() {
    if (!Has(1)) return Fail(), 0;
    return static_cast<uint8_t>(FData[FPos++]);
  }
  int8_t I8() { return static_cast<int8_t>(U8()); }
  uint16_t U16() {
    if (!Has(2)) return Fail(), 0;
    const uint16_t V = static_cast<uint16_t>((static_cast<uint8_t>(FData[FPos]) << 8) | static_cast<uint8_t>(FData[FPos + 1]));
    FPos += 2;
    return V;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  // The high half is read in a statement of its own because C++ does not fix the order in which
  // the operands of | are evaluated.
  uint32_t U32() {
    const uint32_t LHigh = U16();
    return (LHigh << 16) | U16();
  }
  // The result is a view into the cursor's data and copies nothing, so it must not outlive those
  // bytes.
  std::string_view Bytes(size_t ACount) {
    if (!Has(ACount)) return Fail(), std::string_view();
    const std::string_view LResult = FData.substr(FPos, ACount);
    FPos += ACount;
    return LResult;
  }

 private:
  void Fail() { FOk = false; }
  std::string_view FData;
  size_t FPos = 0;
  bool FOk = true;
};

// 16.16 fixed point taken as unsigned: 0x00010000 is 1.0 and 0x00025000 is 2.3125. A field that
// can be negative needs its own cast, as the italic angle in ReadPost has.
double Fixed1616(uint32_t AValue) { return static_cast<double>(AValue) / 65536.0; }
// Signed 2.14 fixed point, from -2 to just below 2: 0x4000 is 1.0, 0x2000 is 0.5 and 0xC000 is
// -1.0.
double F2Dot14(uint16_t AValue) { return static_cast<double>(static_cast<int16_t>(AValue)) / 16384.0; }

// value x 1000 / units per em, truncated toward zero.
int32_t ScaleToThousandths(int32_t AValue, uint16_t AUnitsPerEm) {
  // With 2048 units, 1434 becomes 700 and -431 becomes -210. Zero units give 0 instead of a
  // division by zero.
  if (AUnitsPerEm == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(AValue) * 1000 / AUnitsPerEm);
}

// Overwrites four bytes in place, big-endian; the caller must make sure that AAt + 3 lies within
// AData.
void PutU32(ByteString& AData, size_t AAt, uint32_t AValue) {
  AData[AAt] = static_cast<char>(AValue >> 24);
  AData[AAt + 1] = static_cast<char>((AValue >> 16) & 0xFF);
  AData[AAt + 2] = static_cast<char>((AValue >> 8) & 0xFF);
  AData[AAt + 3] = static_cast<char>(AValue & 0xFF);
}


bool AcceptedVersion(uint32_t AVersion) {
  return AVersion == 0x00010000u || AVersion == 0x74727565u /* true */ || AVersion == 0x74797031u /* typ1 */ ||
         AVersion == 0x4F54544Fu /* OTTO */;
}

// One simple or composite glyph from its bytes; false when they run out.
bool ParseGlyph(std::string_view AData, int64_t& APointBudget, TPDFTTglyfTable& AGlyph) {
  // The cursor sees only this glyph's bytes, so a damaged glyph cannot read on into its neighbour.
  TCursor C(AData);
  const int16_t LContours = C.I16();
  AGlyph.xMin = C.I16();
  AGlyph.yMin = C.I16();
  AGlyph.xMax = C.I16();
  AGlyph.yMax = C.I16();
  if (!C.Ok()) return false;
  if (LContours >= 1) {
    AGlyph.numberOfContours = LContours;
    // Tested before the resize, so the array never grows larger than the bytes present can fill.
    if (!C.Has(static_cast<size_t>(LContours) * 2)) return false;
    AGlyph.endPtsOfContours.resize(static_cast<size_t>(LContours));
    for (auto& LEnd : AGlyph.endPtsOfContours) LEnd = C.U16();
    const uint16_t LInstructions = C.U16();
    C.Skip(LInstructions);
    if (!C.Ok()) return false;
    // End points are indices, so the last one plus 1 is the number of points: ends 3 and 7 mean
    // two contours and 8 points.
    const int64_t LPoints = static_cast<int64_t>(AGlyph.endPtsOfContours.back()) + 1;
    if (LPoints > APointBudget) return false;
    // The budget is shared by all glyphs of the font and is charged before the flags are read, so
    // a glyph that fails further down has still used its share.
    APointBudget -= LPoints;
    AGlyph.Flags.assign(static_cast<size_t>(LPoints), 0);
    // Flags are run-length coded: bit 3 says that the next byte counts further copies. The bytes
    // 0x09, 3 yield four flags of 0x09. A run that would pass the last point is cut off there.
    for (int64_t I = 0; I < LPoints;) {
      const uint8_t LFlag = C.U8();
      if (!C.Ok()) return false;
      AGlyph.Flags[static_cast<size_t>(I++)] = LFlag;
      if (LFlag & 8) {
        const uint8_t LRepeat = C.U8();
        if (!C.Ok()) return false;
        for (int K = 0; K < LRepeat && I < LPoints; ++K) AGlyph.Flags[static_cast<size_t>(I++)] = LFlag;
      }
    }
    // The data holds all flags, then all x, then all y. The flags must be expanded first, since
    // they give the size of each coordinate.
    AGlyph.Points.assign(static_cast<size_t>(LPoints), TPDFTTPoint());
    int32_t LValue = 0;
    for (size_t I = 0; I < AGlyph.Points.size(); ++I) {
      const uint8_t LFlag = AGlyph.Flags[I];
      // Coordinates are stored as differences from the previous point. With bit 1 set the
      // difference is one byte and bit 4 is its sign: flag 0x12 with byte 5 adds 5, flag 0x02
      // subtracts 5. Without bit 1, bit 4 means "same x" and takes no bytes; otherwise a signed
      // 16-bit difference follows.
      if (LFlag & 2)
        LValue += (LFlag & 16) ? C.U8() : -static_cast<int32_t>(C.U8());
      else if (!(LFlag & 16))
        LValue += C.I16();
      AGlyph.Points[I].x = LValue;
    }
    // The y values start again from 0 and follow the same scheme with bits 2 and 5.
    LValue = 0;
    for (size_t I = 0; I < AGlyph.Points.size(); ++I) {
      const uint8_t LFlag = AGlyph.Flags[I];
      if (LFlag & 4)
        LValue += (LFlag & 32) ? C.U8() : -static_cast<int32_t>(C.U8());
      else if (!(LFlag & 32))
        LValue += C.I16();
      AGlyph.Points[I].y = LValue;
    }
    // The coordinate loops do not test their reads; missing bytes count as 0 there, and this
    // result rejects the whole glyph.
    return C.Ok();
  }
  // Composite: components while "more components" (bit 5) is set. Each takes
  // at least four bytes, so the glyph's length bounds their number.
  AGlyph.numberOfContours = 0;
  // Declared outside the loop because the loop's condition tests the flags of the component just
  // read.
  uint16_t LFlags = 0;
  do {
    TPDFTTComposite LPart;
    LFlags = C.U16();
    LPart.flags = LFlags;
    LPart.glyphIndex = C.U16();
    if (LFlags & 1) {
      LPart.argument1 = C.I16();
      LPart.argument2 = C.I16();
    } else {
      LPart.argument1 = C.I8();
      LPart.argument2 = C.I8();
    }
    // At most one form of scaling is read, tested in this order: one factor for both axes, one for
    // each axis, or a full 2 x 2 matrix. Each factor is a 2.14 number.
    if (LFlags & 8) {
      LPart.xscale = LPart.yscale = F2Dot14(C.U16());
    } else if (LFlags & 64) {
      LPart.xscale = F2Dot14(C.U16());
      LPart.yscale = F2Dot14(C.U16());
    } else if (LFlags & 128) {
      LPart.xscale = F2Dot14(C.U16());
      LPart.scale01 = F2Dot14(C.U16());
      LPart.scale10 = F2Dot14(C.U16());
      LPart.yscale = F2Dot14(C.U16());
    }
    // Tested before the component is stored, so a component cut short is never added.
    if (!C.Ok()) return false;
    AGlyph.Composites.push_back(LPart);
  } while (LFlags & 32);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading

void TPDFTrueTypeParser::Clear() {
  // This pointer is only borrowed. FOwnedStream is left alone here, because Load calls Clear while
  // it may be about to read from that very stream.
  FStream = nullptr;
  FStreamSize = 0;
  FOffsetTable = TPDFTTOffsetTable();
  FTableDirectory.clear();
  FmaxpTable = TPDFTTmaxpTable();
  FheadTable = TPDFTTheadTable();
  // The value used when the font has no "head" table: ReadHead then succeeds without setting one,
  // and ReadHheaHmtx still needs a divisor. An advance of 1024 then counts as 500 thousandths.
  FheadTable.unitsPerEm = 2048;
  FGlyphOffsets.clear();
  FGlyphData.clear();
  FpostTable = TPDFTTpostTable();
  FcmapTable = TPDFTTcmapTable();
  FhheaTable = TPDFTThheaTable();
  FhmtxTable = TPDFTThmtxTable();
}

// The stream kept from an earlier LoadFromString is released, unless it is the one being loaded. A
// caller's own stream is not taken over and must stay alive as long as ReadNameTable or GetCFFData
// may be called.
bool TPDFTrueTypeParser::LoadFromStream(TStream* AStream) {
  if (AStream != FOwnedStream.get()) FOwnedStream.reset();
  if (!Load(AStream)) {
    Clear();
    return false;
  }
  return true;
}

// The stream is kept in a member and not in a local, since the readers that run after loading
// still go through FStream.
bool TPDFTrueTypeParser::LoadFromString(const ByteString& ASource) {
  auto LStream = std::make_unique<TMemoryStream>(ASource);
  FOwnedStream = std::move(LStream);
  return LoadFromStream(FOwnedStream.get());
}

// Clear does not touch OnlyTables, so the flag set here is still in force when Load reaches its
// test of it.
bool TPDFTrueTypeParser::LoadTablesFromStream(TStream* AStream) {
  OnlyTables = true;
  return LoadFromStream(AStream);
}

bool TPDFTrueTypeParser::ReadAt(int64_t AOffset, int64_t ALength, ByteString& AData) const {
  AData.clear();
  if (!FStream) return false;
  // The stream's size now: the lazy readers run after loading.
  const int64_t LSize = std::min(FStreamSize, FStream->GetSize());
  // Written as a subtraction so that a large offset and length cannot overflow a sum.
  if (AOffset < 0 || ALength < 0 || AOffset > LSize || ALength > LSize - AOffset) return false;
  if (ALength == 0) return true;
  if (FStream->Seek(AOffset, TSeekOrigin::soBeginning) != AOffset) return false;
  AData = FStream->ReadString(ALength);
  // A short read is a failure, though AData then holds the bytes that did arrive; callers must go
  // by the result.
  return static_cast<int64_t>(AData.size()) == ALength;
}

// False both for a missing table and for one that cannot be read. Readers that accept a missing
// table but not a damaged one call FindTable first. The bytes are read from the stream again on
// each call.
bool TPDFTrueTypeParser::TableData(const char* ATagName, ByteString& AData) const {
  const int32_t LIndex = FindTable(ATagName);
  if (LIndex < 0) return false;
  const auto& LEntry = FTableDirectory[static_cast<size_t>(LIndex)];
  return ReadAt(LEntry.offset, LEntry.length, AData);
}

bool TPDFTrueTypeParser::Load(TStream* AStream) {
  Clear();
  if (!AStream) return false;
  FStream = AStream;
  FStreamSize = AStream->GetSize();
  // Taken before the first read, which moves the stream. Only the header and the directory are
  // found relative to this position; table offsets count from the stream's start, less
  // TableOffset.
  const int64_t LStart = AStream->GetPosition();
  if (FStreamSize <= 0 || LStart < 0 || LStart >= FStreamSize) return false;
  ByteString LHeader;
  if (!ReadAt(LStart, 12, LHeader)) return false;
  TCursor C(LHeader);
  const uint32_t LVersion = C.U32();
  if (!AcceptedVersion(LVersion)) return false;
  FOffsetTable.snftVersion = Fixed1616(LVersion);
  FOffsetTable.numTables = C.U16();
  FOffsetTable.searchRange = C.U16();
  FOffsetTable.entrySelector = C.U16();
  FOffsetTable.rangeShift = C.U16();
  ByteString LDirectory;
  if (!ReadAt(LStart + 12, int64_t(16) * FOffsetTable.numTables, LDirectory)) return false;
  TCursor D(LDirectory);
  FTableDirectory.resize(FOffsetTable.numTables);
  for (size_t I = 0; I < FTableDirectory.size(); ++I) {
    auto& LEntry = FTableDirectory[I];
    LEntry.tag = D.U32();
    // The four raw bytes, trailing space included, which is why the CFF table must be looked up as
    // "CFF " with its space.
    LEntry.tagName = ByteString(LDirectory.data() + 16 * I, 4);
    LEntry.checkSum = D.U32();
    // The place in the stream of this entry's offset field, 8 bytes into its 16-byte record after
    // tag and checksum. For the second entry of a font at position 0 that is 12 + 16 + 8 = 36.
    LEntry.readPosition = LStart + 12 + 16 * static_cast<int64_t>(I) + 8;
    // Signed 64-bit, so that an offset smaller than TableOffset turns negative and is refused
    // below. An offset of 5000 with a TableOffset of 4096 gives 904.
    LEntry.offset = static_cast<int64_t>(D.U32()) - TableOffset;
    LEntry.length = D.U32();
    // Every table lies wholly within the bytes present.
    if (LEntry.offset < 0 || LEntry.offset > FStreamSize || LEntry.length > FStreamSize - LEntry.offset) return false;
  }
  // Directory and stream are kept, so FindTable, GetCFFData and ReadNameTable work after such a
  // load, while the glyph, map and width records stay at their defaults.
  if (OnlyTables) return true;
  // The order matters: "loca" needs the offset format from "head" and the glyph count from "maxp",
  // "glyf" needs the offsets, and "hhea" needs the units per em. Damage in "glyf", "post" or
  // "cmap" costs outlines, names or maps but does not fail the load.
  if (!ReadHead() || !ReadMaxp() || !ReadLoca()) return false;
  ReadGlyf();
  ReadPost();
  ReadCmap();
  return ReadHheaHmtx();
}

bool TPDFTrueTypeParser::ReadHead() {
  ByteString LData;
  // A missing table is accepted and leaves the defaults, while one that is present but too short
  // fails the load. ReadMaxp, ReadLoca and ReadHheaHmtx make the same distinction.
  if (FindTable("head") < 0) return true;
  if (!TableData("head", LData) || LData.size() < 54) return false;
  TCursor C(LData);
  FheadTable.version = Fixed1616(C.U32());
  FheadTable.fontRevision = Fixed1616(C.U32());
  C.Skip(8);  // checksum adjustment, magic number
  FheadTable.flags = C.U16();
  FheadTable.unitsPerEm = C.U16();
  // The dates are 64-bit; the high half is skipped and the low 32 bits are kept.
  C.Skip(4);
  FheadTable.created = C.U32();
  C.Skip(4);
  FheadTable.modified = C.U32();
  // The order is left, bottom, right, top, in font units; ReadMetrics relies on it.
  for (auto& LBound : FheadTable.Bounds) LBound = C.I16();
  FheadTable.macStyle = C.U16();
  C.Skip(4);  // lowest readable size, direction hint
  FheadTable.indexToLocFormat = C.I16();
  FheadTable.glyphDataFormat = C.I16();
  // Every length of the font is divided by the units per em.
  return C.Ok() && FheadTable.unitsPerEm != 0;
}

bool TPDFTrueTypeParser::ReadMaxp() {
  ByteString LData;
  if (FindTable("maxp") < 0) return true;
  if (!TableData("maxp", LData) || LData.size() < 6) return false;
  TCursor C(LData);
  FmaxpTable.version = Fixed1616(C.U32());
  FmaxpTable.numGlyphs = C.U16();
  return C.Ok();
}

bool TPDFTrueTypeParser::ReadLoca() {
  ByteString LData;
  if (FindTable("loca") < 0) return true;
  if (!TableData("loca", LData)) return false;
  // One offset more than there are glyphs: a glyph ends where the next one starts, so the last
  // glyph needs a closing offset.
  const size_t LCount = static_cast<size_t>(FmaxpTable.numGlyphs) + 1;
  TCursor C(LData);
  // Any other format places every glyph at 0, so that no glyph has an
  // outline: the same as no offsets at all.
  if (FheadTable.indexToLocFormat != 0 && FheadTable.indexToLocFormat != 1 && FheadTable.indexToLocFormat != 256)
    return true;
  FGlyphOffsets.assign(LCount, 0);
  // The short format stores half of each offset, so 336 stands for byte 672. Formats 1 and 256
  // both use 32-bit offsets.
  if (FheadTable.indexToLocFormat == 0) {
    if (!C.Has(2 * LCount)) return false;
    for (auto& LOffset : FGlyphOffsets) LOffset = static_cast<int64_t>(C.U16()) * 2;
  } else {
    if (!C.Has(4 * LCount)) return false;
    for (auto& LOffset : FGlyphOffsets) {
      const uint32_t LValue = C.U32();
      // An offset above 16777215 becomes 0. As the end of a glyph it makes the length zero or
      // negative, and ReadGlyf then gives that glyph no outline.
      LOffset = LValue > 16777215u ? 0 : LValue;
    }
  }
  return true;
}

void TPDFTrueTypeParser::ReadGlyf() {
  ByteString LData;
  // Without offsets no glyph has an outline; the records would all be empty.
  const size_t LCount = FmaxpTable.numGlyphs;
  if (FGlyphOffsets.size() < LCount + 1 || FindTable("glyf") < 0 || !TableData("glyf", LData)) return;
  // From here on there is one record for each glyph; a glyph skipped or damaged below keeps an
  // empty one, so indices stay equal to glyph numbers.
  FGlyphData.assign(LCount, TPDFTTglyfTable());
  int64_t LPointBudget = kPointAllowance + kPointsPerGlyfByte * static_cast<int64_t>(LData.size());
  const int64_t LEnd = static_cast<int64_t>(LData.size());
  for (size_t I = 0; I < LCount; ++I) {
    const int64_t LStart = FGlyphOffsets[I];
    const int64_t LNext = FGlyphOffsets[I + 1];
    // Empty, backwards or outside "glyf": no outline.
    if (LNext - LStart < 1 || LStart >= LEnd) continue;
    // A glyph that runs past the table is cut at its end: start 900, next 1200 and a table of 1000
    // bytes leave 100 bytes to parse.
    const int64_t LLength = std::min(LNext, LEnd) - LStart;
    // Parsed into a local record, so that a glyph failing halfway leaves nothing behind in
    // FGlyphData.
    TPDFTTglyfTable LGlyph;
    if (ParseGlyph(std::string_view(LData).substr(static_cast<size_t>(LStart), static_cast<size_t>(LLength)),
                   LPointBudget, LGlyph))
      FGlyphData[I] = std::move(LGlyph);
  }
}

void TPDFTrueTypeParser::ReadPost() {
  ByteString LData;
  if (FindTable("post") < 0 || !TableData("post", LData)) return;
  const size_t LGlyphs = FmaxpTable.numGlyphs;
  TCursor C(LData);
  const uint32_t LVersion = C.U32();
  FpostTable.version = Fixed1616(LVersion);
  // Unlike the version, the angle is signed: 0xFFF40000 is -12.0.
  FpostTable.italicAngle = static_cast<double>(static_cast<int32_t>(C.U32())) / 65536.0;
  FpostTable.underlinePosition = C.I16();
  FpostTable.underlineThickness = C.I16();
  FpostTable.isFixedPitch = C.U32();
  C.Skip(16);
  // Done before the test of the header, so a header cut short still leaves one empty name for each
  // glyph.
  FpostTable.GlyphNames.assign(LGlyphs, ByteString());
  if (!C.Ok()) return;
  auto& LNames = FpostTable.GlyphNames;
  if (LVersion == 0x00010000u) {
    for (size_t I = 0; I < LGlyphs && I < 258; ++I) LNames[I] = kMacGlyphNames[I];
  } else if (LVersion == 0x00020000u) {
    const uint16_t LCount = C.U16();
    if (!C.Has(2 * static_cast<size_t>(LCount))) {
      LNames.assign(LGlyphs, ByteString());  // damaged: no names
      return;
    }
    std::vector<int32_t> LCustom(LGlyphs, -1);
    size_t LCustomCount = 0;
    for (size_t I = 0; I < LCount; ++I) {
      // Read even for glyphs beyond the count, because the cursor must pass the whole index array
      // to reach the strings behind it.
      const uint16_t LIndex = C.U16();
      if (I >= LGlyphs) continue;
      if (LIndex <= 257) {
        LNames[I] = kMacGlyphNames[LIndex];
      } else {
        // Indices from 258 on point into the font's own strings. Index 260 is string 2: the glyph
        // is called "new:2" for now, and at least 3 strings are wanted. The placeholder stays when
        // the string turns out to be missing.
        LCustom[I] = LIndex - 258;
        LNames[I] = "new:" + std::to_string(LIndex - 258);
        LCustomCount = std::max<size_t>(LCustomCount, static_cast<size_t>(LIndex) - 257);
      }
    }
    // The custom names present (never more than the bytes hold).
    std::vector<ByteString> LStrings;
    // Each string is a length byte followed by that many characters. Reading stops at the highest
    // string in use or at the first one cut short.
    while (LStrings.size() < LCustomCount && C.Has(1)) {
      const uint8_t LLength = C.U8();
      if (!C.Has(LLength)) break;
      LStrings.emplace_back(C.Bytes(LLength));
    }
    for (size_t I = 0; I < LGlyphs; ++I)
      if (LCustom[I] >= 0 && static_cast<size_t>(LCustom[I]) < LStrings.size()) LNames[I] = LStrings[LCustom[I]];
  } else if (LVersion == 0x00025000u) {
    const uint16_t LCount = C.U16();
    for (size_t I = 0; I < LCount && I < LGlyphs && C.Has(1); ++I) {
      // Version 2.5 stores a signed distance from the glyph's own number: glyph 10 with -3 takes
      // standard name 7, "dollar". Results outside 1 to 257 leave the name empty.
      const int32_t LName = static_cast<int32_t>(I) + C.I8();
      if (LName >= 1 && LName <= 257) LNames[I] = kMacGlyphNames[LName];
    }
  } else if (LVersion == 0x00030000u) {
    LNames.clear();
  }
}

void TPDFTrueTypeParser::ReadCmap() {
  ByteString LData;
  const size_t LGlyphs = FmaxpTable.numGlyphs;
  if (FindTable("cmap") < 0 || !TableData("cmap", LData)) return;
  // After this the list has one entry for each glyph, even when "post" is missing or of version 3,
  // which has no names. It must therefore run after ReadPost.
  FpostTable.GlyphNames.resize(LGlyphs);
  TCursor C(LData);
  FcmapTable.version = C.U16();
  FcmapTable.numTables = C.U16();
  if (!C.Has(8 * static_cast<size_t>(FcmapTable.numTables))) {
    FcmapTable = TPDFTTcmapTable();  // damaged: no maps
    return;
  }
  FcmapTable.encodingRecords.resize(FcmapTable.numTables);
  for (auto& R : FcmapTable.encodingRecords) {
    R.platformID = C.U16();
    R.encodingID = C.U16();
    R.offset = C.U32();
  }
  for (auto& R : FcmapTable.encodingRecords) {
    // Six bytes hold format, length and language. A map that is skipped here or below keeps its
    // record with no codes, so the indices used by Findcmap and Getcmap do not shift.
    if (R.offset < 0 || static_cast<uint64_t>(R.offset) + 6 > LData.size()) continue;
    // Each map has its own cursor, so running out of bytes in one does not stop the others.
    TCursor S(LData, static_cast<size_t>(R.offset));
    R.format = S.U16();
    const uint16_t LLength = S.U16();
    R.language = S.U16();
    if (R.format == 0) {
      if (!S.Has(256)) continue;
      R.Codes.resize(256);
      R.GlyfID.resize(256);
      for (int I = 0; I < 256; ++I) {
        R.Codes[I] = static_cast<uint16_t>(I);
        R.GlyfID[I] = S.U8();
      }
    } else if (R.format == 4) {
      const size_t LSegments = S.U16() / 2;
      S.Skip(6);
      // End codes, pad, start codes, deltas, range offsets.
      if (LSegments == 0 || !S.Has(8 * LSegments + 2)) continue;
      // With 3 segments, counted from the subtable's start: end codes at 14, start codes at 22
      // after the 2-byte pad, deltas at 28, range offsets at 34 and the glyph array at 40, which
      // is the 16 + 8 x 3 tested below.
      const size_t LEnds = S.Position();
      const size_t LStarts = LEnds + 2 * LSegments + 2;
      const size_t LDeltas = LStarts + 2 * LSegments;
      const size_t LRanges = LDeltas + 2 * LSegments;
      const size_t LArray = LRanges + 2 * LSegments;
      // The glyph array runs to the subtable's end; a length that is too
      // small (it overflows 16 bits in large maps) gives the table's end.
      size_t LArrayEnd = static_cast<size_t>(R.offset) + LLength;
      if (LLength < 16 + 8 * LSegments || LArrayEnd > LData.size()) LArrayEnd = LData.size();
      const size_t LArrayCount = LArrayEnd > LArray ? (LArrayEnd - LArray) / 2 : 0;
      auto LWord = [&](size_t AAt) -> uint16_t {
        TCursor W(LData, AAt);
        return W.U16();
      };
      int64_t LPreviousEnd = -1;
      for (size_t K = 0; K < LSegments; ++K) {
        const uint16_t LEnd = LWord(LEnds + 2 * K);
        const uint16_t LStart = LWord(LStarts + 2 * K);
        const uint16_t LDelta = LWord(LDeltas + 2 * K);
        const uint16_t LRange = LWord(LRanges + 2 * K);
        // The closing segment ends at 0xFFFF and adds no codes to the map.
        if (LEnd == 0xFFFF) continue;
        // Segments run forwards and do not overlap, so a map holds at most
        // 65536 codes.
        if (LStart > LEnd || static_cast<int64_t>(LStart) <= LPreviousEnd) continue;
        LPreviousEnd = LEnd;
        for (uint32_t LCode = LStart; LCode <= LEnd; ++LCode) {
          uint16_t LGlyph = 0;
          if (LRange == 0) {
            // The sum is taken modulo 65536, which lets a delta act as negative: code 65 with
            // delta 65508 gives glyph 37.
            LGlyph = static_cast<uint16_t>(LCode + LDelta);
          } else {
            // The range offset counts bytes from its own place in the range array. Halving it
            // gives words, and subtracting the words left in that array turns it into an index of
            // the glyph array: with 3 segments, K = 1 and an offset of 4, the first code has index
            // 2 + 0 - 2 = 0.
            const int64_t LIndex = static_cast<int64_t>(LRange / 2) + (LCode - LStart) -
                                   (static_cast<int64_t>(LSegments) - static_cast<int64_t>(K));
            if (LIndex >= 0 && static_cast<size_t>(LIndex) < LArrayCount) LGlyph = LWord(LArray + 2 * LIndex);
            // A 0 in the array means "no glyph" and must stay 0, so the delta is added only to
            // other values.
            if (LGlyph != 0) LGlyph = static_cast<uint16_t>(LGlyph + LDelta);
          }
          // Codes and GlyfID grow together, entry for entry; codes without a glyph are stored too,
          // with glyph 0.
          R.Codes.push_back(static_cast<uint16_t>(LCode));
          R.GlyfID.push_back(LGlyph);
        }
      }
    } else if (R.format == 6) {
      // Format 6 is one run of consecutive codes: first code 32 and count 3 give glyphs for 32, 33
      // and 34.
      const uint16_t LFirst = S.U16();
      const uint16_t LCount = S.U16();
      if (!S.Has(2 * static_cast<size_t>(LCount))) continue;
      for (uint32_t I = 0; I < LCount; ++I) {
        R.Codes.push_back(static_cast<uint16_t>(LFirst + I));
        R.GlyfID.push_back(S.U16());
      }
    }
  }
}

bool TPDFTrueTypeParser::ReadHheaHmtx() {
  ByteString LData;
  if (FindTable("hhea") < 0) return true;
  if (!TableData("hhea", LData) || LData.size() < 36) return false;
  TCursor C(LData);
  if (C.U32() != 0x00010000u) return true;  // only version 1.0 is read
  const uint16_t LUnits = FheadTable.unitsPerEm;
  // Lengths are stored in thousandths of the em, whatever the font's own units. The caret slope
  // and offset further down are kept as read.
  FhheaTable.Ascender = ScaleToThousandths(C.I16(), LUnits);
  FhheaTable.Descender = ScaleToThousandths(C.I16(), LUnits);
  FhheaTable.LineGap = ScaleToThousandths(C.I16(), LUnits);
  FhheaTable.advanceWidthMax = ScaleToThousandths(C.U16(), LUnits);
  FhheaTable.minLeftSideBearing = ScaleToThousandths(C.I16(), LUnits);
  FhheaTable.minRightSideBearing = ScaleToThousandths(C.I16(), LUnits);
  FhheaTable.xMaxExtent = ScaleToThousandths(C.I16(), LUnits);
  FhheaTable.caretSlopeRise = C.I16();
  FhheaTable.caretSlopeRun = C.I16();
  FhheaTable.caretOffset = C.I16();
  C.Skip(10);  // reserved, metric data format
  FhheaTable.numberOfHMetrics = C.I16();
  if (!C.Ok()) return false;
  // Without metrics the widths stay empty, and GetWidth answers with its fixed default.
  if (FhheaTable.numberOfHMetrics <= 0 || FindTable("hmtx") < 0) return true;
  ByteString LMetrics;
  if (!TableData("hmtx", LMetrics)) return false;
  TCursor M(LMetrics);
  if (!M.Has(4 * static_cast<size_t>(FhheaTable.numberOfHMetrics))) return false;
  FhmtxTable.Widths.resize(static_cast<size_t>(FhheaTable.numberOfHMetrics));
  for (auto& LWidth : FhmtxTable.Widths) {
    const int32_t LScaled = ScaleToThousandths(M.U16(), LUnits);
    // A small em can push the result past 16 bits: an advance of 65535 at 500 units per em scales
    // to 131070 and is held at 65535.
    LWidth = static_cast<uint16_t>(std::clamp(LScaled, 0, 0xFFFF));
    // Each entry pairs the advance with a left side bearing, which is not kept.
    M.Skip(2);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Collections

bool TPDFTrueTypeParser::ShiftTableOffsets(ByteString& ASource, uint32_t AOffset) {
  OnlyTables = true;
  // The offsets still count from the collection's start, so the directory is
  // checked here, against the data as it will be once shifted.
  TCursor C(ASource);
  const uint32_t LVersion = C.U32();
  const uint16_t LTables = C.U16();
  if (!C.Ok() || !AcceptedVersion(LVersion) || 12 + 16 * static_cast<uint64_t>(LTables) > ASource.size()) return false;
  // The new offsets are collected first and written only when every table has passed, so a refusal
  // leaves ASource unchanged.
  std::vector<std::pair<size_t, uint32_t>> LWrites;
  for (size_t I = 0; I < LTables; ++I) {
    const size_t LAt = 12 + 16 * I + 8;
    TCursor E(ASource, LAt);
    const int64_t LOffset = static_cast<int64_t>(E.U32()) - AOffset;
    const uint32_t LLength = E.U32();
    if (LOffset < 0 || static_cast<uint64_t>(LOffset) + LLength > ASource.size()) return false;
    LWrites.emplace_back(LAt, static_cast<uint32_t>(LOffset));
  }
  for (const auto& [LAt, LValue] : LWrites) PutU32(ASource, LAt, LValue);
  // The parser now holds the directory of the shifted data.
  const int64_t LSavedOffset = TableOffset;
  // The offsets in ASource are already shifted; were TableOffset still in force, Load would
  // subtract it a second time. The old value is put back afterwards.
  TableOffset = 0;
  LoadFromString(ASource);
  TableOffset = LSavedOffset;
  return true;
}

ByteString TPDFTrueTypeParser::ExtractFontFromCollection(const ByteString& ASource, int32_t AFaceIndex) {
  TCursor C(ASource);
  // Anything but a collection gives an empty result, so an empty string also tells the caller that
  // the data may be a plain font.
  if (C.U32() != 0x74746366u /* ttcf */) return {};
  C.Skip(4);  // version
  const uint32_t LFaces = C.U32();
  if (!C.Ok() || AFaceIndex < 0 || static_cast<uint32_t>(AFaceIndex) >= LFaces) return {};
  // The face offsets follow the 12-byte header, four bytes each: that of face 2 lies at 12 + 8 =
  // 20.
  C.Skip(4 * static_cast<size_t>(AFaceIndex));
  const uint32_t LFaceAt = C.U32();
  if (!C.Ok() || LFaceAt > ASource.size()) return {};
  TCursor F(ASource, LFaceAt);
  const uint32_t LVersion = F.U32();
  const uint16_t LTables = F.U16();
  F.Skip(6);
  if (!F.Ok() || !AcceptedVersion(LVersion) || !F.Has(16 * static_cast<size_t>(LTables))) return {};
  // The header and directory are copied as they stand; the loop then appends each table and
  // corrects its offset in the copy, leaving tags, checksums and lengths as they were.
  ByteString LOut(ASource, LFaceAt, 12 + 16 * static_cast<size_t>(LTables));
  for (size_t I = 0; I < LTables; ++I) {
    F.Skip(8);  // tag, checksum
    const uint32_t LOffset = F.U32();
    const uint32_t LLength = F.U32();
    if (static_cast<uint64_t>(LOffset) + LLength > ASource.size()) return {};
    // The table will start where the output ends now. With 10 tables the first one starts at 12 +
    // 160 = 172; if it is 54 bytes long, two bytes of padding bring the next to 228. The padding
    // is not counted in the table's length.
    PutU32(LOut, 12 + 16 * I + 8, static_cast<uint32_t>(LOut.size()));
    LOut.append(ASource, LOffset, LLength);
    LOut.append((4 - LOut.size() % 4) % 4, '\0');
  }
  return LOut;
}

// ---------------------------------------------------------------------------
// Queries

void TPDFTrueTypeParser::ReadMetrics(platform::TFontMetrics& AMetrics) const {
  // The box is handed over in font units, as "head" stores it, whereas ascent and descent were
  // already scaled to thousandths of the em.
  AMetrics.BoxLeft = FheadTable.Bounds[0];
  AMetrics.BoxBottom = FheadTable.Bounds[1];
  AMetrics.BoxRight = FheadTable.Bounds[2];
  AMetrics.BoxTop = FheadTable.Bounds[3];
  AMetrics.Ascent = FhheaTable.Ascender;
  AMetrics.Descent = FhheaTable.Descender;
}

// When outlines were read, both counts agree; the "maxp" value serves fonts without them, such as
// those with CFF outlines.
int32_t TPDFTrueTypeParser::GlyphCount() const {
  return FGlyphData.empty() ? FmaxpTable.numGlyphs : static_cast<int32_t>(FGlyphData.size());
}

// Returns a copy; an index out of range gives an empty record, not an error.
TPDFTTglyfTable TPDFTrueTypeParser::GetGlyphData(int32_t AIndex) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FGlyphData.size()) return TPDFTTglyfTable();
  return FGlyphData[static_cast<size_t>(AIndex)];
}

int32_t TPDFTrueTypeParser::Findcmap(uint16_t APlatformID, uint16_t AEncodingID) const {
  // Searched from the end, so of several records with the same pair of IDs the last one is
  // returned.
  for (int32_t I = GetcmapCount() - 1; I >= 0; --I) {
    const auto& R = FcmapTable.encodingRecords[static_cast<size_t>(I)];
    if (R.platformID == APlatformID && R.encodingID == AEncodingID) return I;
  }
  return -1;
}

TPDFTTEncodingRecord TPDFTrueTypeParser::Getcmap(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= GetcmapCount()) return TPDFTTEncodingRecord();
  return FcmapTable.encodingRecords[static_cast<size_t>(AIndex)];
}

// Despite its name this returns a glyph number, or -1 for none; 0 is a valid hit. When several
// glyphs share a name, the highest number is returned.
int32_t TPDFTrueTypeParser::HasPostName(const ByteString& ACharName) const {
  for (int32_t I = PostCount() - 1; I >= 0; --I)
    if (FpostTable.GlyphNames[static_cast<size_t>(I)] == ACharName) return I;
  return -1;
}

uint16_t TPDFTrueTypeParser::GetWidth(int32_t AIndex) const {
  const auto& LWidths = FhmtxTable.Widths;
  // 750 thousandths stands in when no widths were loaded.
  if (LWidths.empty()) return 750;
  if (AIndex >= 0 && static_cast<size_t>(AIndex) < LWidths.size()) return LWidths[static_cast<size_t>(AIndex)];
  // Glyphs beyond the list share its last width, which is how "hmtx" shortens fonts with equal
  // advances: with 3 widths, glyph 10 gets the third. A negative index ends up here as well.
  return LWidths.back();
}

// Load does not call this; it works from the directory and needs the stream still open. If no
// usable name is found, FFontName keeps its former value.
void TPDFTrueTypeParser::ReadNameTable() {
  ByteString LData;
  if (FindTable("name") < 0 || !TableData("name", LData)) return;
  TCursor C(LData);
  C.Skip(2);  // format
  const uint16_t LCount = C.U16();
  const uint16_t LStorage = C.U16();
  if (!C.Has(12 * static_cast<size_t>(LCount))) return;
  bool LHaveMac = false;
  WideString LWindows;
  for (size_t I = 0; I < LCount; ++I) {
    TPDFTTNameRecord R;
    R.platformID = C.U16();
    R.encodingID = C.U16();
    R.languageID = C.U16();
    R.nameID = C.U16();
    R.length = C.U16();
    R.offset = C.U16();
    // Name ID 4 is the full font name.
    if (R.nameID != 4) continue;
    const size_t LAt = static_cast<size_t>(LStorage) + R.offset;
    // A record pointing outside the table is passed over, and the remaining ones are still tried.
    if (LAt > LData.size() || R.length > LData.size() - LAt) continue;
    const std::string_view LBytes(LData.data() + LAt, R.length);
    if (R.platformID == 1 && R.encodingID == 0) {
      FFontName = AnsiToWide(LBytes);
      LHaveMac = true;
    } else if (R.platformID == 3 && (R.encodingID == 1 || R.encodingID == 0) && LWindows.empty()) {
      // The bytes are big-endian UTF-16, joined in pairs; an odd byte at the end is dropped.
      for (size_t K = 0; K + 1 < LBytes.size(); K += 2)
        LWindows.push_back(static_cast<char16_t>((static_cast<uint8_t>(LBytes[K]) << 8) | static_cast<uint8_t>(LBytes[K + 1])));
    }
  }
  // A Macintosh name has precedence wherever it stands in the table. Among several of those the
  // last one counts, among Windows names the first that is not empty.
  if (!LHaveMac && !LWindows.empty()) FFontName = LWindows;
}

ByteString TPDFTrueTypeParser::GetCFFData() const {
  ByteString LData;
  if (!TableData("CFF ", LData)) return {};
  return LData;
}

int64_t TPDFTrueTypeParser::GetCFFDataPosition() const {
  const int32_t LIndex = FindTable("CFF ");
  // 0 means that there is no such table. Otherwise this is the offset with TableOffset already
  // subtracted.
  return LIndex < 0 ? 0 : FTableDirectory[static_cast<size_t>(LIndex)].offset;
}

int32_t TPDFTrueTypeParser::FindTable(const ByteString& ATagName) const {
  // Tags are compared exactly, case included; if a tag occurs twice, the first entry is used.
  for (size_t I = 0; I < FTableDirectory.size(); ++I)
    if (FTableDirectory[I].tagName == ATagName) return static_cast<int32_t>(I);
  return -1;
}

}  // namespace zembra
