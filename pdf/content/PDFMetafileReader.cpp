// Readers of Windows metafiles: the EMF record walk and the WMF-to-EMF
// translation.
#include "pdf/content/PDFMetafileReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pdf/content/PDFBitmap24.h"
#include "platform/CodePages.h"
#include "platform/FontServices.h"

namespace zembra {

namespace {

// Builds the value byte by byte, so neither the alignment of P nor the byte order of the machine
// matters. There is no bounds check in LE16 or LE32; the caller must know that the bytes exist.
uint16_t LE16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
uint32_t LE32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

constexpr uint32_t kEMFSignature = 0x464D4520;  // " EMF"

}  // namespace

// ---------------------------------------------------------------------------
// Records

uint16_t TEMFRecord::U16(uint64_t AOffset) const { return Has(AOffset, 2) ? LE16(FData + AOffset) : 0; }

// A field beyond the record reads as 0, so short records need no separate check before each field.
uint32_t TEMFRecord::U32(uint64_t AOffset) const { return Has(AOffset, 4) ? LE32(FData + AOffset) : 0; }

// The bits are copied with memcpy because reading them through a float pointer would break the
// aliasing rules. A missing field gives 0.0, whose bits are all zero.
float TEMFRecord::F32(uint64_t AOffset) const {
  const uint32_t Bits = U32(AOffset);
  float Value;
  std::memcpy(&Value, &Bits, 4);
  return Value;
}

// The view points into the metafile's own bytes and is valid no longer than they are. A range that
// does not fit whole gives an empty view, not a shortened one.
std::string_view TEMFRecord::Bytes(uint64_t AOffset, uint64_t ALength) const {
  if (!Has(AOffset, ALength)) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(FData) + AOffset, size_t(ALength));
}

// Cuts an item count taken from the file down to what the record can hold, before it is used for
// loops or allocations. With 100 bytes, AOffset 28 and items of 4 bytes, a claimed 50 becomes (100
// - 28) / 4 = 18.
uint32_t TEMFRecord::FitCount(uint64_t AOffset, int64_t ACount, uint32_t AItemSize) const {
  // The offset check must come before the subtraction below, which would wrap round in unsigned
  // arithmetic.
  if (ACount <= 0 || AItemSize == 0 || AOffset > FSize) return 0;
  const uint64_t Room = (uint64_t(FSize) - AOffset) / AItemSize;
  return uint32_t(std::min<uint64_t>(uint64_t(ACount), Room));
}

// ---------------------------------------------------------------------------
// EMF walk

bool TEMFReader::IsEMF(std::string_view AData) {
  // 44 bytes reach just past the signature, which lies at offset 40. This tests the kind of file
  // only; the constructor checks the rest of the header.
  if (AData.size() < 44) return false;
  const auto* P = reinterpret_cast<const uint8_t*>(AData.data());
  return LE32(P) == EMR_HEADER && LE32(P + 40) == kEMFSignature;
}

// Reads the header fields but does not move the walk position. Each early return skips the
// assignment of FValid, on which Next depends.
TEMFReader::TEMFReader(std::string_view AData) : FData(AData) {
  if (!IsEMF(AData) || AData.size() < 88) return;
  const auto* P = reinterpret_cast<const uint8_t*>(AData.data());
  const uint32_t Size = LE32(P + 4);
  // The fields read below end at byte 88, so a shorter header is refused. Records are multiples of
  // four bytes long and must lie within the data.
  if (Size < 88 || Size % 4 != 0 || Size > AData.size()) return;
  const TEMFRecord H(P, Size);
  FHeader.BoundsLeft = H.I32(8);
  FHeader.BoundsTop = H.I32(12);
  FHeader.BoundsRight = H.I32(16);
  FHeader.BoundsBottom = H.I32(20);
  FHeader.FrameLeft = H.I32(24);
  FHeader.FrameTop = H.I32(28);
  FHeader.FrameRight = H.I32(32);
  FHeader.FrameBottom = H.I32(36);
  FHeader.DeviceCX = H.I32(72);
  FHeader.DeviceCY = H.I32(76);
  FHeader.MillimetersCX = H.I32(80);
  FHeader.MillimetersCY = H.I32(84);
  // A frame without extent has no proportions to draw with.
  const int64_t FW = int64_t(FHeader.FrameRight) - FHeader.FrameLeft;
  // Widened to 64 bits because the difference of two extreme 32-bit coordinates would overflow.
  const int64_t FH = int64_t(FHeader.FrameBottom) - FHeader.FrameTop;
  // The device sizes in pixels and in millimetres must be positive as well as the frame, since
  // they describe a scale.
  FValid = FW > 0 && FH > 0 && FHeader.DeviceCX > 0 && FHeader.DeviceCY > 0 && FHeader.MillimetersCX > 0 &&
           FHeader.MillimetersCY > 0;
}

// Hands out one record per call, as a window onto the data. The end record is still returned, and
// the call after it gives false.
bool TEMFReader::Next(TEMFRecord& ARecord) {
  if (!FValid || FDone) return false;
  // Reaching the record limit, or a tail too short for a type and a size, ends the walk without
  // marking the file as damaged.
  if (FCount >= kMaxRecords || FPos + 8 > FData.size()) {
    FDone = true;
    return false;
  }
  const auto* P = reinterpret_cast<const uint8_t*>(FData.data()) + FPos;
  const uint32_t Size = LE32(P + 4);
  // A size of at least 8 guarantees that the walk advances. Comparing with what is left, rather
  // than adding Size to FPos, avoids overflow. A bad size makes the following records unfindable,
  // so the walk ends and FDamaged is set.
  if (Size < 8 || Size % 4 != 0 || Size > FData.size() - FPos) {
    FDone = true;
    FDamaged = true;
    return false;
  }
  ARecord = TEMFRecord(P, Size);
  FPos += Size;
  ++FCount;
  if (ARecord.Type() == EMR_EOF) FDone = true;
  return true;
}

// ---------------------------------------------------------------------------
// WMF translation

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// The eleventh word, at byte 20, must equal the exclusive or of the ten words before it. P must
// have 22 readable bytes, which both callers check.
bool PlaceableChecksumOK(const uint8_t* P) {
  uint16_t Sum = 0;
  for (int I = 0; I < 10; ++I) Sum ^= LE16(P + 2 * I);
  return Sum == LE16(P + 20);
}

// Writes enhanced records.
class TEMFRecordWriter {
 public:
  // ALimit bounds the whole output in bytes, not a single record. Records are written one at a
  // time: Begin, then the fields in order, then End.
  explicit TEMFRecordWriter(int64_t ALimit) : FLimit(ALimit) {}
  // Starts a record of AType; fields follow through the Put calls.
  void Begin(uint32_t AType) {
    FStart = FOut.size();
    PutU32(AType);
    // Holds the place of the size, which is not known until End fills it in.
    PutU32(0);
  }
  void PutU32(uint32_t V) {
    const char B[4] = {char(V & 0xFF), char((V >> 8) & 0xFF), char((V >> 16) & 0xFF), char((V >> 24) & 0xFF)};
    FOut.append(B, 4);
  }
  void PutI32(int32_t V) { PutU32(uint32_t(V)); }
  void PutU16(uint16_t V) {
    const char B[2] = {char(V & 0xFF), char(V >> 8)};
    FOut.append(B, 2);
  }
  void PutBytes(std::string_view A) { FOut.append(A.data(), A.size()); }
  // Pads to four bytes and writes the size; false (and the record dropped)
  // when the output would pass the limit.
  bool End(bool AForce = false) {
    while (FOut.size() % 4 != 0) FOut += '\0';
    // The size includes the type, the size field and the padding: a record with one 16-bit field
    // is 8 + 2 = 10 bytes, padded to 12. Padding the whole output pads the record too, because
    // each record starts at a multiple of four.
    const uint32_t Size = uint32_t(FOut.size() - FStart);
    if (!AForce && int64_t(FOut.size()) > FLimit) {
      // Cutting back to the start of the record leaves complete records only, so the output stays
      // readable. FFull then stops the loop in Run.
      FOut.resize(FStart);
      FFull = true;
      return false;
    }
    for (int I = 0; I < 4; ++I) FOut[FStart + 4 + I] = char((Size >> (8 * I)) & 0xFF);
    ++FRecords;
    return true;
  }
  void Rect(int32_t L, int32_t T, int32_t R, int32_t B) {
    PutI32(L);
    PutI32(T);
    PutI32(R);
    PutI32(B);
  }
  bool Full() const { return FFull; }
  uint32_t Records() const { return FRecords; }
  ByteString& Out() { return FOut; }

 private:
  ByteString FOut;
  size_t FStart = 0;
  int64_t FLimit;
  bool FFull = false;
  uint32_t FRecords = 0;
};

// WMF functions (low byte names the function, high byte the parameter size
// hint of old players; the full word is compared).
enum : uint16_t {
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_REALIZEPALETTE = 0x0035,
  META_SETPALENTRIES = 0x0037,
  META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETRELABS = 0x0105,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107,
  META_SETTEXTCHAREXTRA = 0x0108,
  META_RESTOREDC = 0x0127,
  META_INVERTREGION = 0x012A,
  META_PAINTREGION = 0x012B,
  META_SELECTCLIPREGION = 0x012C,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTORG = 0x020D,
  META_SETVIEWPORTEXT = 0x020E,
  META_OFFSETWINDOWORG = 0x020F,
  META_OFFSETVIEWPORTORG = 0x0211,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_OFFSETCLIPRGN = 0x0220,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410,
  META_SCALEVIEWPORTEXT = 0x0412,
  META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C,
  META_ESCAPE = 0x0626,
  META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41,
  META_STRETCHDIB = 0x0F43,
};

// One WMF record: its parameter words after the function.
class TWMFRecord {
 public:
  // ASize is in bytes and covers the whole record: four bytes of size, two of function, then the
  // parameters from byte 6.
  TWMFRecord(const uint8_t* AData, uint64_t ASize) : FData(AData), FSize(ASize) {}
  uint16_t Function() const { return Has(4, 2) ? LE16(FData + 4) : 0; }
  // Written as a subtraction so that a large AOffset or ALength cannot wrap round and pass.
  bool Has(uint64_t AOffset, uint64_t ALength) const { return AOffset <= FSize && ALength <= FSize - AOffset; }
  // Parameter word AIndex (0 = the first after the function).
  int16_t W(uint64_t AIndex) const { return Has(6 + 2 * AIndex, 2) ? int16_t(LE16(FData + 6 + 2 * AIndex)) : 0; }
  uint16_t UW(uint64_t AIndex) const { return uint16_t(W(AIndex)); }
  // A 32-bit value has its low word first, so words 0x3412 and 0x0056 give 0x00563412.
  uint32_t DW(uint64_t AIndex) const { return uint32_t(UW(AIndex)) | (uint32_t(UW(AIndex + 1)) << 16); }
  // Parameter bytes from word AIndex on.
  std::string_view Params(uint64_t AIndex) const {
    // The view runs to the end of the record, which can include padding; callers cut it to length
    // where that matters.
    const uint64_t Off = 6 + 2 * AIndex;
    if (Off >= FSize) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(FData) + Off, size_t(FSize - Off));
  }
  // A record of 5 words has 10 bytes, so (10 - 6) / 2 = 2 parameter words.
  uint64_t ParamWords() const { return FSize > 6 ? (FSize - 6) / 2 : 0; }

 private:
  const uint8_t* FData;
  uint64_t FSize;
};

// The WMF object table: a created object takes the lowest free slot.
class TWMFSlots {
 public:
  // ACount is the table size from the WMF header, so it limits how many objects can exist at once.
  explicit TWMFSlots(uint32_t ACount) : FUsed(std::min<uint32_t>(ACount, 65535), false) {}
  // The slot a new object takes, or -1 when the table is full.
  int32_t Take() {
    // WMF records do not say which number a new object gets, and later records name it by slot.
    // The search must therefore go from the lowest slot up: with 0, 1 and 2 in use and 1 deleted,
    // the next object is 1 again.
    for (size_t I = 0; I < FUsed.size(); ++I)
      if (!FUsed[I]) {
        FUsed[I] = true;
        return int32_t(I);
      }
    return -1;
  }
  void Free(uint32_t ASlot) {
    if (ASlot < FUsed.size()) FUsed[ASlot] = false;
  }
  bool Used(uint32_t ASlot) const { return ASlot < FUsed.size() && FUsed[ASlot]; }

 private:
  std::vector<bool> FUsed;
};

// Turns one WMF into one EMF. Run reads the headers first, since the picture's box and the object
// table must be known before the EMF header and the window can be written, and then passes the
// records to Translate one by one. The source bytes are only viewed and must outlive the
// translator.
class TWMFTranslator {
 public:
  TWMFTranslator(std::string_view AData, int64_t ALimit) : FData(AData), FOut(ALimit) {}
  ByteString Run();

 private:
  bool ReadHeaders();
  void Translate(const TWMFRecord& R);
  void Points(uint32_t AType, const TWMFRecord& R, uint64_t AFirstWord, uint32_t ACount);
  void Box(uint32_t AType, const TWMFRecord& R, bool AWithCorner, bool AWithArcPoints);
  void Text(int32_t AX, int32_t AY, uint32_t AOptions, std::string_view ABytes, const TWMFRecord* ADxRecord,
            uint64_t ADxWord, bool AHasRect, const int16_t* ARect);
  void Bitmap(const TWMFRecord& R, int32_t XDest, int32_t YDest, int32_t DestW, int32_t DestH, int32_t XSrc,
              int32_t YSrc, int32_t SrcW, int32_t SrcH, uint32_t ARop, uint16_t AUsage, uint64_t ADIBWord);
  void Simple(uint32_t AType, std::initializer_list<int32_t> AValues);
  void WindowChanged();
  // Index 0 is reserved in an EMF handle table, so slot 0 becomes object 1.
  uint32_t ObjectIndex(uint32_t ASlot) const { return ASlot + 1; }

  std::string_view FData;
  TEMFRecordWriter FOut;
  uint64_t FRecordsAt = 0;
  uint32_t FObjects = 0;
  bool FPlaceable = false;
  int32_t FBoxLeft = 0, FBoxTop = 0, FBoxRight = 0, FBoxBottom = 0;
  // Logical units per inch. The default of 1440 means twips and holds when there is no placeable
  // header or when that header gives 0.
  int32_t FInch = 1440;
  // The window origin as last set. WMF can shift it by an offset, while the enhanced record needs
  // the absolute position.
  int32_t FWinOrgX = 0, FWinOrgY = 0;
  // Code pages of the fonts by slot (text bytes are in the font's code page).
  std::vector<int32_t> FFontCodePage;
  // The code page of the font selected last, used by Text; it stays 1252 until a font is selected.
  int32_t FCodePage = 1252;
  TWMFSlots FSlots{0};
};

// Finds the picture's box, the units per inch, the object count and the start of the records.
// False means that the file has no usable header or no box with an extent.
bool TWMFTranslator::ReadHeaders() {
  const auto* P = reinterpret_cast<const uint8_t*>(FData.data());
  uint64_t At = 0;
  if (FData.size() >= 22 && LE32(P) == kPlaceableKey) {
    if (!PlaceableChecksumOK(P)) return false;
    FPlaceable = true;
    FBoxLeft = int16_t(LE16(P + 6));
    FBoxTop = int16_t(LE16(P + 8));
    FBoxRight = int16_t(LE16(P + 10));
    FBoxBottom = int16_t(LE16(P + 12));
    FInch = LE16(P + 14);
    if (FInch == 0) FInch = 1440;
    // The ordinary header follows directly after the 22 bytes of the placeable one.
    At = 22;
  }
  if (FData.size() < At + 18) return false;
  const uint16_t Type = LE16(P + At);
  const uint16_t HeaderWords = LE16(P + At + 2);
  // The header length is counted in 16-bit words: 9 words are the 18 bytes skipped below.
  if ((Type != 1 && Type != 2) || HeaderWords != 9) return false;
  FObjects = LE16(P + At + 10);
  FSlots = TWMFSlots(FObjects);
  FRecordsAt = At + 18;
  if (!FPlaceable) {
    // Without a placeable header the picture is the first window that a
    // record sets up, in twips.
    bool HaveOrg = false, HaveExt = false;
    uint64_t Pos = FRecordsAt;
    // The search stops at the first origin and first extent found, and after 4096 records at the
    // latest. It changes no translator state besides the box, so Run can walk the same records
    // again.
    for (uint32_t N = 0; N < 4096 && Pos + 6 <= FData.size(); ++N) {
      const uint64_t Words = LE32(P + Pos);
      if (Words < 3 || Words * 2 > FData.size() - Pos) break;
      const TWMFRecord R(P + Pos, Words * 2);
      if (R.Function() == META_EOF) break;
      if (R.Function() == META_SETWINDOWORG && !HaveOrg) {
        FBoxTop = R.W(0);
        FBoxLeft = R.W(1);
        HaveOrg = true;
      } else if (R.Function() == META_SETWINDOWEXT && !HaveExt) {
        FBoxBottom = R.W(0);
        FBoxRight = R.W(1);
        HaveExt = true;
      }
      if (HaveOrg && HaveExt) break;
      Pos += Words * 2;
    }
    // An extent is required, while a missing origin leaves the box starting at (0, 0).
    if (!HaveExt) return false;
    // Turns the extent into an edge: origin 100 and extent 2000 give a right edge of 2100. This
    // waits until the loop is over because the two records can come in either order.
    FBoxRight += FBoxLeft;
    FBoxBottom += FBoxTop;
  }
  // A negative extent describes a flipped axis. Origin 1000 with extent -1000 gives top 1000 and
  // bottom 0, swapped here to the range 0 to 1000.
  if (FBoxRight < FBoxLeft) std::swap(FBoxLeft, FBoxRight);
  if (FBoxBottom < FBoxTop) std::swap(FBoxTop, FBoxBottom);
  return FBoxRight > FBoxLeft && FBoxBottom > FBoxTop;
}

// For records whose fields are all 32-bit values; the list must be in the order of the enhanced
// record.
void TWMFTranslator::Simple(uint32_t AType, std::initializer_list<int32_t> AValues) {
  FOut.Begin(AType);
  for (int32_t V : AValues) FOut.PutI32(V);
  FOut.End();
}

// The viewport follows the window, so that the window always spans the
// picture's box in device units (one device unit per logical unit of the
// placeable header).
void TWMFTranslator::WindowChanged() {
  // The same box is written whatever the window is. With a box from 0 to 1000 and a window from 0
  // to 500, logical 250 lands on 500.
  Simple(EMR_SETVIEWPORTORGEX, {FBoxLeft, FBoxTop});
  Simple(EMR_SETVIEWPORTEXTEX, {FBoxRight - FBoxLeft, FBoxBottom - FBoxTop});
}

void TWMFTranslator::Points(uint32_t AType, const TWMFRecord& R, uint64_t AFirstWord, uint32_t ACount) {
  // Points take two words each. With 7 parameter words and the first point at word 1 there is room
  // for (7 - 1) / 2 = 3, so a claimed 10 becomes 3 and the rest of the shape is left out.
  const uint64_t Have = R.ParamWords() > AFirstWord ? (R.ParamWords() - AFirstWord) / 2 : 0;
  const uint32_t Count = uint32_t(std::min<uint64_t>(ACount, Have));
  if (Count == 0) return;
  FOut.Begin(AType);
  // Bounds with right and bottom below left and top are empty: the translation does not compute
  // them.
  FOut.Rect(0, 0, -1, -1);
  FOut.PutU32(Count);
  for (uint32_t I = 0; I < Count; ++I) {
    // Both formats store x before y in 16 bits, so the bits are copied unchanged and negative
    // coordinates keep their sign.
    FOut.PutU16(R.UW(AFirstWord + 2 * I));
    FOut.PutU16(R.UW(AFirstWord + 2 * I + 1));
  }
  FOut.End();
}

void TWMFTranslator::Box(uint32_t AType, const TWMFRecord& R, bool AWithCorner, bool AWithArcPoints) {
  // Parameters run backwards: for arcs end y, end x, start y, start x, then
  // bottom, right, top, left; for round rectangles height, width first.
  FOut.Begin(AType);
  if (AWithArcPoints) {
    // Reading the words in falling order gives left, top, right, bottom, then the start and end
    // points with x before y.
    FOut.Rect(R.W(7), R.W(6), R.W(5), R.W(4));
    FOut.PutI32(R.W(3));
    FOut.PutI32(R.W(2));
    FOut.PutI32(R.W(1));
    FOut.PutI32(R.W(0));
  } else if (AWithCorner) {
    FOut.Rect(R.W(5), R.W(4), R.W(3), R.W(2));
    // The corner size: width, then height.
    FOut.PutI32(R.W(1));
    FOut.PutI32(R.W(0));
  } else {
    FOut.Rect(R.W(3), R.W(2), R.W(1), R.W(0));
  }
  FOut.End();
}

void TWMFTranslator::Text(int32_t AX, int32_t AY, uint32_t AOptions, std::string_view ABytes,
                          const TWMFRecord* ADxRecord, uint64_t ADxWord, bool AHasRect, const int16_t* ARect) {
  if (ABytes.empty()) return;
  // The bytes are in the selected font's code page; the enhanced record
  // carries UTF-16.
  const std::u16string Wide = platform::CodePageToWide(FCodePage, ABytes);
  if (Wide.empty()) return;
  const uint32_t Count = uint32_t(Wide.size());
  // The fixed part of the record is 76 bytes, so the string begins right behind it. The fields
  // below must keep their order and number for this to hold.
  const uint32_t StringOffset = 76;
  // The string is rounded up to four bytes so that the spacing array starts aligned: 5 characters
  // take 10 bytes, rounded to 12, which puts the array at 76 + 12 = 88.
  const uint32_t StringBytes = (Count * 2 + 3) / 4 * 4;
  // The source has one advance per byte and the enhanced record one per UTF-16 unit. They match
  // only if the conversion kept the count; in a double-byte code page they may not, and the
  // advances are then left out.
  const bool HaveDx = ADxRecord && ADxRecord->ParamWords() >= ADxWord + ABytes.size() && Count == ABytes.size();
  FOut.Begin(EMR_EXTTEXTOUTW);
  FOut.Rect(0, 0, -1, -1);
  FOut.PutU32(1);  // graphics mode: compatible
  FOut.PutU32(0);  // scales, unused
  FOut.PutU32(0);
  FOut.PutI32(AX);
  FOut.PutI32(AY);
  FOut.PutU32(Count);
  FOut.PutU32(StringOffset);
  FOut.PutU32(AOptions & ~uint32_t(0x10));
  if (AHasRect)
    FOut.Rect(ARect[0], ARect[1], ARect[2], ARect[3]);
  else
    FOut.Rect(0, 0, -1, -1);
  FOut.PutU32(HaveDx ? StringOffset + StringBytes : 0);
  for (char16_t C : Wide) FOut.PutU16(uint16_t(C));
  // Fills the string up to the rounded length on which the offset of the spacing array is based.
  if (Count % 2) FOut.PutU16(0);
  if (HaveDx)
    for (uint32_t I = 0; I < Count; ++I) FOut.PutI32(ADxRecord->W(ADxWord + I));
  FOut.End();
}

void TWMFTranslator::Bitmap(const TWMFRecord& R, int32_t XDest, int32_t YDest, int32_t DestW, int32_t DestH,
                            int32_t XSrc, int32_t YSrc, int32_t SrcW, int32_t SrcH, uint32_t ARop, uint16_t AUsage,
                            uint64_t ADIBWord) {
  // Splits the bitmap into its header with colours and its pixels, since the enhanced record gives
  // a separate offset and length for each.
  const std::string_view DIB = R.Params(ADIBWord);
  uint32_t InfoSize = 0;
  if (DIB.size() >= 40) {
    const auto* P = reinterpret_cast<const uint8_t*>(DIB.data());
    const uint32_t HeaderSize = LE32(P);
    const uint16_t Bits = LE16(P + 14);
    uint32_t Colors = LE32(P + 32);
    if (HeaderSize >= 40 && HeaderSize <= DIB.size()) {
      // A colour count of 0 means the full table for the depth: 8 bits give 256 entries, so the
      // info part is 40 + 256 * 4 = 1064 bytes.
      if (Colors == 0 && Bits <= 8) Colors = 1u << Bits;
      // The three masks take four bytes each, like table entries, so they are counted as three
      // colours: 40 + 12 = 52 bytes.
      if (Bits > 8 && LE32(P + 16) == 3 && HeaderSize == 40) Colors = 3;  // bit-field masks
      // The count comes from the file; limiting it to 256 and adding in 64 bits keeps the sum from
      // overflowing.
      const uint64_t Info = uint64_t(HeaderSize) + uint64_t(std::min<uint32_t>(Colors, 256)) * 4;
      if (Info <= DIB.size()) InfoSize = uint32_t(Info);
    }
  }
  // The length of the fields written before the bitmap, and so the offset at which its header
  // starts.
  const uint32_t Fixed = 80;
  FOut.Begin(EMR_STRETCHDIBITS);
  FOut.Rect(0, 0, -1, -1);
  FOut.PutI32(XDest);
  FOut.PutI32(YDest);
  FOut.PutI32(XSrc);
  FOut.PutI32(YSrc);
  FOut.PutI32(SrcW);
  FOut.PutI32(SrcH);
  FOut.PutU32(InfoSize ? Fixed : 0);
  FOut.PutU32(InfoSize);
  // The bitmap is copied in one piece, so its pixels follow directly after the info part. When
  // InfoSize is 0 the offsets and lengths are all 0 and no bitmap bytes are written.
  FOut.PutU32(InfoSize ? Fixed + InfoSize : 0);
  FOut.PutU32(InfoSize ? uint32_t(DIB.size() - InfoSize) : 0);
  FOut.PutU32(AUsage);
  FOut.PutU32(ARop);
  FOut.PutI32(DestW);
  FOut.PutI32(DestH);
  if (InfoSize) FOut.PutBytes(DIB);
  FOut.End();
}

// Parameters are mostly stored last argument first, so points are read as W(1), W(0) and
// rectangles as W(3) down to W(0), while the enhanced records want x before y.
void TWMFTranslator::Translate(const TWMFRecord& R) {
  switch (R.Function()) {
    case META_SAVEDC: Simple(EMR_SAVEDC, {}); break;
    case META_RESTOREDC: Simple(EMR_RESTOREDC, {R.W(0)}); break;
    case META_SETBKMODE: Simple(EMR_SETBKMODE, {R.UW(0)}); break;
    case META_SETMAPMODE:
      // The window is always mapped onto the picture's box (anisotropic).
      break;
    case META_SETPOLYFILLMODE: Simple(EMR_SETPOLYFILLMODE, {R.UW(0)}); break;
    case META_SETTEXTALIGN: Simple(EMR_SETTEXTALIGN, {R.UW(0)}); break;
    case META_SETBKCOLOR: Simple(EMR_SETBKCOLOR, {int32_t(R.DW(0))}); break;
    case META_SETTEXTCOLOR: Simple(EMR_SETTEXTCOLOR, {int32_t(R.DW(0))}); break;
    case META_SETWINDOWORG:
      FWinOrgY = R.W(0);
      FWinOrgX = R.W(1);
      Simple(EMR_SETWINDOWORGEX, {FWinOrgX, FWinOrgY});
      WindowChanged();
      break;
    case META_SETWINDOWEXT:
      Simple(EMR_SETWINDOWEXTEX, {R.W(1), R.W(0)});
      WindowChanged();
      break;
    case META_OFFSETWINDOWORG:
      FWinOrgY += R.W(0);
      FWinOrgX += R.W(1);
      Simple(EMR_SETWINDOWORGEX, {FWinOrgX, FWinOrgY});
      break;
    case META_SCALEWINDOWEXT: Simple(EMR_SCALEWINDOWEXTEX, {R.W(3), R.W(2), R.W(1), R.W(0)}); break;
    case META_LINETO: Simple(EMR_LINETO, {R.W(1), R.W(0)}); break;
    case META_MOVETO: Simple(EMR_MOVETOEX, {R.W(1), R.W(0)}); break;
    case META_INTERSECTCLIPRECT: Simple(EMR_INTERSECTCLIPRECT, {R.W(3), R.W(2), R.W(1), R.W(0)}); break;
    case META_ELLIPSE: Box(EMR_ELLIPSE, R, false, false); break;
    case META_RECTANGLE: Box(EMR_RECTANGLE, R, false, false); break;
    case META_ROUNDRECT: Box(EMR_ROUNDRECT, R, true, false); break;
    case META_ARC: Box(EMR_ARC, R, false, true); break;
    case META_PIE: Box(EMR_PIE, R, false, true); break;
    case META_CHORD: Box(EMR_CHORD, R, false, true); break;
    // The colour fills words 0 and 1, which moves y to word 2 and x to word 3.
    case META_SETPIXEL: Simple(EMR_SETPIXELV, {R.W(3), R.W(2), int32_t(R.DW(0))}); break;
    case META_POLYGON: Points(EMR_POLYGON16, R, 1, R.UW(0)); break;
    case META_POLYLINE: Points(EMR_POLYLINE16, R, 1, R.UW(0)); break;
    case META_POLYPOLYGON: {
      const uint32_t Polys = R.UW(0);
      // Unlike Points, a record that is too short is dropped whole, because the point counts would
      // no longer match the points.
      if (Polys == 0 || R.ParamWords() < 1 + uint64_t(Polys)) break;
      uint64_t Total = 0;
      for (uint32_t I = 0; I < Polys; ++I) Total += R.UW(1 + I);
      // The points start after the polygon count and one length per polygon. Two polygons of 3 and
      // 4 points start at word 3 and need 3 + 2 * 7 = 17 words in all.
      const uint64_t First = 1 + uint64_t(Polys);
      if (R.ParamWords() < First + 2 * Total) break;
      FOut.Begin(EMR_POLYPOLYGON16);
      FOut.Rect(0, 0, -1, -1);
      FOut.PutU32(Polys);
      FOut.PutU32(uint32_t(Total));
      for (uint32_t I = 0; I < Polys; ++I) FOut.PutU32(R.UW(1 + I));
      for (uint64_t I = 0; I < 2 * Total; ++I) FOut.PutU16(R.UW(First + I));
      FOut.End();
      break;
    }
    case META_SELECTOBJECT: {
      Simple(EMR_SELECTOBJECT, {int32_t(ObjectIndex(R.UW(0)))});
      const uint32_t Slot = R.UW(0);
      // Slots of pens and brushes hold 0 or lie beyond the list, so selecting one leaves the
      // text's code page as it was.
      if (Slot < FFontCodePage.size() && FFontCodePage[Slot] > 0) FCodePage = FFontCodePage[Slot];
      break;
    }
    case META_DELETEOBJECT:
      Simple(EMR_DELETEOBJECT, {int32_t(ObjectIndex(R.UW(0)))});
      // The slot may next go to a pen or brush, which must not bring the old font's code page with
      // it.
      if (R.UW(0) < FFontCodePage.size()) FFontCodePage[R.UW(0)] = 0;
      FSlots.Free(R.UW(0));
      break;
    case META_CREATEPENINDIRECT: {
      const int32_t Slot = FSlots.Take();
      // With a full table the object is not created, as there is no number by which later records
      // could name it.
      if (Slot < 0) break;
      Simple(EMR_CREATEPEN, {int32_t(ObjectIndex(Slot)), R.UW(0), R.W(1), R.W(2), int32_t(R.DW(3))});
      break;
    }
    case META_CREATEBRUSHINDIRECT: {
      const int32_t Slot = FSlots.Take();
      if (Slot < 0) break;
      Simple(EMR_CREATEBRUSHINDIRECT, {int32_t(ObjectIndex(Slot)), R.UW(0), int32_t(R.DW(1)), R.UW(3)});
      break;
    }
    case META_CREATEFONTINDIRECT: {
      const int32_t Slot = FSlots.Take();
      if (Slot < 0) break;
      // LOGFONT16: height, width, escapement, orientation, weight (words),
      // then italic, underline, strike-out, character set, precision,
      // clipping, quality, pitch (bytes), then the face name (32 bytes).
      const std::string_view P = R.Params(0);
      auto Byte = [&](size_t AAt) { return AAt < P.size() ? uint8_t(P[AAt]) : uint8_t(0); };
      const uint8_t Charset = Byte(13);
      int CP = platform::CodePageFromCharset(Charset);
      // An unknown or unsupported character set falls back to 1252, so the slot keeps a positive
      // value that marks it as a font.
      if (CP <= 0 || !platform::IsCodePageSupported(CP)) CP = 1252;
      if (size_t(Slot) >= FFontCodePage.size()) FFontCodePage.resize(size_t(Slot) + 1, 0);
      FFontCodePage[size_t(Slot)] = CP;
      std::string Face;
      // The face name ends at its first zero byte, at 32 bytes or at the end of the record,
      // whichever comes first.
      for (size_t I = 18; I < 50 && I < P.size() && P[I] != '\0'; ++I) Face += P[I];
      const std::u16string WideFace = platform::CodePageToWide(1252, Face);
      FOut.Begin(EMR_EXTCREATEFONTINDIRECTW);
      FOut.PutU32(ObjectIndex(Slot));
      FOut.PutI32(R.W(0));   // height
      FOut.PutI32(R.W(1));   // width
      FOut.PutI32(R.W(2));   // escapement
      FOut.PutI32(R.W(3));   // orientation
      FOut.PutI32(R.W(4));   // weight
      // The eight single-byte fields, from italic to pitch, have the same order in both formats
      // and are copied as they are.
      for (size_t I = 10; I < 18; ++I) FOut.PutBytes(std::string(1, char(Byte(I))));
      // The enhanced record has a fixed field of 32 UTF-16 units; the rest is filled with zeros.
      for (size_t I = 0; I < 32; ++I) FOut.PutU16(I < WideFace.size() ? uint16_t(WideFace[I]) : 0);
      FOut.End();
      break;
    }
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH:
    case META_DIBCREATEPATTERNBRUSH:
    case META_CREATEREGION:
      // Objects drawn as nothing here still take their slot.
      FSlots.Take();
      break;
    case META_TEXTOUT: {
      const uint32_t Count = R.UW(0);
      // The string is padded to whole words, and y and x come after it. For 5 bytes Words is 3, so
      // y is word 4, x is word 5 and the record needs 6 words.
      const uint64_t Words = (uint64_t(Count) + 1) / 2;
      if (R.ParamWords() < 1 + Words + 2) break;
      const std::string_view Bytes = R.Params(1).substr(0, Count);
      Text(R.W(1 + Words + 1), R.W(1 + Words), 0, Bytes, nullptr, 0, false, nullptr);
      break;
    }
    case META_EXTTEXTOUT: {
      const int32_t Y = R.W(0), X = R.W(1);
      const uint32_t Count = R.UW(2);
      const uint32_t Options = R.UW(3);
      uint64_t At = 4;
      int16_t Rect[4] = {0, 0, 0, 0};
      // These option bits say that a rectangle is present. It takes four more words, in the order
      // left, top, right, bottom, and so moves the start of the string.
      const bool HasRect = (Options & 0x0006) != 0;
      if (HasRect) {
        for (int I = 0; I < 4; ++I) Rect[I] = R.W(At + I);
        At += 4;
      }
      if (R.ParamWords() < At) break;
      const std::string_view Rest = R.Params(At);
      const std::string_view Bytes = Rest.substr(0, std::min<size_t>(Count, Rest.size()));
      // The advances follow the padded string. Without a rectangle, 5 bytes from word 4 put them
      // at 4 + 3 = word 7. Text checks whether they are really there.
      const uint64_t DxWord = At + (uint64_t(Bytes.size()) + 1) / 2;
      Text(X, Y, Options, Bytes, &R, DxWord, HasRect, Rect);
      break;
    }
    case META_STRETCHDIB:
      // The raster operation is in words 0 and 1 and the colour usage in word 2; the source and
      // destination sizes and positions follow backwards, and the bitmap starts at word 11.
      Bitmap(R, R.W(10), R.W(9), R.W(8), R.W(7), R.W(6), R.W(5), R.W(4), R.W(3), R.DW(0), R.UW(2), 11);
      break;
    case META_DIBSTRETCHBLT:
      if (R.ParamWords() <= 10) break;  // without a bitmap: a brush operation, not drawn
      Bitmap(R, R.W(9), R.W(8), R.W(7), R.W(6), R.W(5), R.W(4), R.W(3), R.W(2), R.DW(0), 0, 10);
      break;
    case META_DIBBITBLT:
      if (R.ParamWords() <= 9) break;
      Bitmap(R, R.W(8), R.W(7), R.W(6), R.W(5), R.W(4), R.W(3), R.W(6), R.W(5), R.DW(0), 0, 9);
      break;
    // Records without a case, such as META_ESCAPE, write nothing, and the walk goes on behind
    // them.
    default:
      break;
  }
}

// An empty result means failure. A damaged record or a full output, on the other hand, just ends
// the translation, and what was translated before it is kept.
ByteString TWMFTranslator::Run() {
  if (!ReadHeaders()) return ByteString();
  const auto* P = reinterpret_cast<const uint8_t*>(FData.data());
  // Header: one device unit per logical unit of the box, FInch of them to
  // the inch.
  const int64_t W = int64_t(FBoxRight) - FBoxLeft;
  const int64_t H = int64_t(FBoxBottom) - FBoxTop;
  FOut.Begin(EMR_HEADER);
  FOut.Rect(FBoxLeft, FBoxTop, FBoxRight, FBoxBottom);
  // The frame is in hundredths of a millimetre, 2540 to the inch: 1440 units at FInch = 1440 give
  // 2540. The product is formed in 64 bits and divided last, to keep precision.
  FOut.Rect(int32_t(int64_t(FBoxLeft) * 2540 / FInch), int32_t(int64_t(FBoxTop) * 2540 / FInch),
            int32_t(int64_t(FBoxLeft) * 2540 / FInch + W * 2540 / FInch),
            int32_t(int64_t(FBoxTop) * 2540 / FInch + H * 2540 / FInch));
  FOut.PutU32(kEMFSignature);
  FOut.PutU32(0x10000);
  FOut.PutU32(0);  // bytes, records and handles are not read back
  FOut.PutU32(0);
  // One more than the object count, for the reserved index 0.
  FOut.PutU16(uint16_t(std::min<uint32_t>(FObjects + 1, 65535)));
  FOut.PutU16(0);
  FOut.PutU32(0);
  FOut.PutU32(0);
  FOut.PutU32(0);
  // The device is declared as ten inches on a side: FInch * 10 units across 254 millimetres, which
  // makes one device unit one logical unit of the box.
  FOut.PutI32(FInch * 10);
  FOut.PutI32(FInch * 10);
  FOut.PutI32(254);
  FOut.PutI32(254);
  FOut.End();
  // A box can be so small that its frame rounds down to nothing, and TEMFReader would refuse such
  // a frame.
  if (W * 2540 / FInch <= 0 || H * 2540 / FInch <= 0) return ByteString();
  Simple(EMR_SETMAPMODE, {8});
  // Sets a window equal to the box, so files that draw before setting up a window of their own
  // still have one.
  Simple(EMR_SETWINDOWORGEX, {FBoxLeft, FBoxTop});
  Simple(EMR_SETWINDOWEXTEX, {int32_t(W), int32_t(H)});
  WindowChanged();

  uint64_t Pos = FRecordsAt;
  uint32_t N = 0;
  while (Pos + 6 <= FData.size() && N < TEMFReader::kMaxRecords && !FOut.Full()) {
    const uint64_t Words = LE32(P + Pos);
    // Three words, the size and the function, are the least a record can have, so Pos moves on by
    // at least 6 bytes. Dividing what is left avoids multiplying a size taken from the file.
    if (Words < 3 || Words > (FData.size() - Pos) / 2) break;
    const TWMFRecord R(P + Pos, Words * 2);
    if (R.Function() == META_EOF) break;
    Translate(R);
    Pos += Words * 2;
    ++N;
  }
  FOut.Begin(EMR_EOF);
  FOut.PutU32(0);
  FOut.PutU32(0);
  // The last field of the end record repeats its own length: 8 bytes of type and size plus three
  // fields of 4.
  FOut.PutU32(20);
  FOut.End(true);  // the end record always fits: it may pass the limit by its 20 bytes
  return FOut.Out();
}

}  // namespace

bool IsWMF(std::string_view AData) {
  const auto* P = reinterpret_cast<const uint8_t*>(AData.data());
  // A file with the placeable key is judged by its checksum alone; a wrong one is not tried as an
  // ordinary WMF.
  if (AData.size() >= 22 && LE32(P) == kPlaceableKey) return PlaceableChecksumOK(P);
  // Looks at the header only. A file accepted here can still convert to nothing, for instance when
  // it has no placeable header and sets no window extent.
  return AData.size() >= 18 && (LE16(P) == 1 || LE16(P) == 2) && LE16(P + 2) == 9;
}

ByteString ConvertWMFToEMF(std::string_view AData, int64_t AOutputLimit) {
  // A limit of 0 or less stands for the general image buffer limit.
  if (AOutputLimit <= 0) AOutputLimit = GetImageBufferLimit();
  TWMFTranslator Translator(AData, AOutputLimit);
  return Translator.Run();
}

}  // namespace zembra
