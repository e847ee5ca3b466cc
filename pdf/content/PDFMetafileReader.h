// Readers of Windows metafiles. The enhanced-metafile reader walks the
// records of an EMF file in file order; the WMF reader turns the records of
// a Windows metafile into the enhanced records the system's own WMF-to-EMF
// conversion would give, so that the converter (PDFMetafile.h) only ever sees
// enhanced records.
//
// Neither trusts the file: every record size is checked against the bytes
// present, every field read is checked against its record (a field beyond
// the record reads as 0), the walk moves forwards only and has a record cap,
// so a damaged or hostile file ends the walk instead of a crash or a loop.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

// Record types of enhanced metafiles used by the readers and the converter.
enum TEMFRecordType : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_POLYDRAW = 56,
  EMR_SETARCDIRECTION = 57,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_GDICOMMENT = 70,
  EMR_FILLRGN = 71,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_MASKBLT = 78,
  EMR_PLGBLT = 79,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_POLYDRAW16 = 92,
  EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_POLYTEXTOUTA = 96,
  EMR_POLYTEXTOUTW = 97,
  EMR_SETICMMODE = 98,
  EMR_SMALLTEXTOUT = 108,
  EMR_ALPHABLEND = 114,
  EMR_TRANSPARENTBLT = 116,
  EMR_GRADIENTFILL = 118,
};

// One record: its bytes, type and size fields included. Reads beyond the
// record answer 0 (or empty) and never touch memory outside it.
class TEMFRecord {
 public:
  TEMFRecord() = default;
  TEMFRecord(const uint8_t* AData, uint32_t ASize) : FData(AData), FSize(ASize) {}

  uint32_t Type() const { return U32(0); }
  uint32_t Size() const { return FSize; }
  const uint8_t* Data() const { return FData; }
  // The record holds ALength bytes from AOffset.
  bool Has(uint64_t AOffset, uint64_t ALength) const {
    return AOffset <= FSize && ALength <= uint64_t(FSize) - AOffset;
  }
  uint8_t U8(uint64_t AOffset) const { return Has(AOffset, 1) ? FData[AOffset] : 0; }
  uint16_t U16(uint64_t AOffset) const;
  int16_t I16(uint64_t AOffset) const { return int16_t(U16(AOffset)); }
  uint32_t U32(uint64_t AOffset) const;
  int32_t I32(uint64_t AOffset) const { return int32_t(U32(AOffset)); }
  float F32(uint64_t AOffset) const;
  // ALength bytes from AOffset; empty when the record does not hold them.
  std::string_view Bytes(uint64_t AOffset, uint64_t ALength) const;
  // How many of ACount items of AItemSize bytes from AOffset the record
  // holds (0 for a negative count).
  uint32_t FitCount(uint64_t AOffset, int64_t ACount, uint32_t AItemSize) const;

 private:
  const uint8_t* FData = nullptr;
  uint32_t FSize = 0;
};

// What the header record says about the picture.
struct TEMFHeaderInfo {
  int32_t BoundsLeft = 0, BoundsTop = 0, BoundsRight = 0, BoundsBottom = 0;
  int32_t FrameLeft = 0, FrameTop = 0, FrameRight = 0, FrameBottom = 0;  // 0.01 mm
  int32_t DeviceCX = 0, DeviceCY = 0;            // pixels
  int32_t MillimetersCX = 0, MillimetersCY = 0;  // millimetres
};

// Walks the records of an enhanced metafile held in memory (not copied; the
// bytes must outlive the reader).
class TEMFReader {
 public:
  // At most this many records are played from one file.
  static constexpr uint32_t kMaxRecords = 1u << 22;

  explicit TEMFReader(std::string_view AData);
  // The data starts with a readable header record carrying the " EMF"
  // signature and a frame of non-zero size.
  bool IsValid() const { return FValid; }
  const TEMFHeaderInfo& Header() const { return FHeader; }
  // The next record, the header first. False at the end of the data, after
  // EMR_EOF, at a record whose size is below 8, not a multiple of 4 or beyond
  // the data, and after kMaxRecords records.
  bool Next(TEMFRecord& ARecord);
  // The walk ended at a damaged record rather than at EMR_EOF or the end.
  bool Damaged() const { return FDamaged; }

  // The first bytes look like an enhanced metafile (header type 1 and the
  // " EMF" signature at offset 40).
  static bool IsEMF(std::string_view AData);

 private:
  std::string_view FData;
  uint64_t FPos = 0;
  uint32_t FCount = 0;
  bool FValid = false;
  bool FDone = false;
  bool FDamaged = false;
  TEMFHeaderInfo FHeader;
};

// A Windows metafile (placeable or not) as an enhanced metafile: the header
// from the placeable header's box and units (or, without one, from the first
// window origin and extents), then one or more enhanced records per WMF
// record, object slots renumbered as enhanced object indexes. Empty for data
// that is not a readable WMF. The output is capped at AOutputLimit bytes (0:
// the image buffer limit); a larger result is cut at a record boundary and
// closed with EMR_EOF.
ByteString ConvertWMFToEMF(std::string_view AData, int64_t AOutputLimit = 0);
// The first bytes look like a Windows metafile: a placeable header whose
// checksum matches, or a memory-metafile header (type 1 or 2, header size 9).
bool IsWMF(std::string_view AData);

}  // namespace zembra
