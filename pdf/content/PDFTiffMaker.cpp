#include "pdf/content/PDFTiffMaker.h"

namespace zembra {

namespace {

void PutU16(ByteString& AOut, size_t APos, uint32_t AValue) {
  AOut[APos] = char(AValue & 0xFF);
  AOut[APos + 1] = char((AValue >> 8) & 0xFF);
}
void PutU32(ByteString& AOut, size_t APos, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AOut[APos + size_t(i)] = char((AValue >> (8 * i)) & 0xFF);
}
uint64_t RoundUp32(uint64_t AValue) { return (AValue + 31) / 32 * 32; }

}  // namespace

void TPDFTIFFMaker::AddTag(uint16_t ATag, uint16_t AType, uint32_t ACount, uint32_t AValue) {
  TTIFFEntry entry;
  entry.Tag = ATag;
  entry.TagType = AType;
  entry.Length = ACount;
  entry.Offset = AValue;
  FTags.push_back(std::move(entry));
}

bool TPDFTIFFMaker::WriteTIFFToStream(TStream& AStream) {
  FTags.clear();
  if (FWidth <= 0 || FHeight <= 0) return false;
  uint32_t compression = 0;
  switch (FCompression) {
    case ttCCITT4: compression = 4; break;
    case ttComp: compression = 5; break;
    case ttCCITT31d:
    case ttCCITT32d: compression = 3; break;
    case ttPackbits:
    case ttJPEG:
    case ttDeflate: return false;
    default: break;  // uncompressed data needs no entry
  }
  const uint64_t dataStart = 128;
  uint64_t next = RoundUp32(dataStart + FSource.size());
  const bool withDPI = FHorizontalDPI > 0 && FVerticalDPI > 0;
  uint64_t xResAt = 0, yResAt = 0;

  AddTag(256, 4, 1, uint32_t(FWidth));
  AddTag(257, 4, 1, uint32_t(FHeight));
  AddTag(258, 3, 1, 1);
  if (compression != 0) AddTag(259, 3, 1, compression);
  AddTag(262, 3, 1, FReversed ? 1 : 0);
  AddTag(266, 3, 1, 1);
  AddTag(273, 4, 1, uint32_t(dataStart));
  AddTag(277, 3, 1, 1);
  AddTag(278, 4, 1, uint32_t(FHeight));
  AddTag(279, 4, 1, uint32_t(FSource.size()));
  if (withDPI) {
    xResAt = next;
    next += 8;
    AddTag(282, 5, 1, uint32_t(xResAt));
    yResAt = next;
    next += 8;
    AddTag(283, 5, 1, uint32_t(yResAt));
  }
  if (FCompression == ttCCITT31d || FCompression == ttCCITT32d)
    AddTag(292, 4, 1, (FEncodedByteAlign ? 4u : 0u) + (FCompression == ttCCITT32d ? 1u : 0u));
  if (FCompression == ttCCITT4) AddTag(293, 4, 1, 0);
  if (withDPI) AddTag(296, 3, 1, 2);

  const uint64_t ifd = RoundUp32(next + 32);
  const uint64_t total = ifd + 2 + 12 * FTags.size() + 4;
  if (total > 0xFFFFFFFFu) {
    FTags.clear();
    return false;
  }
  ByteString out(size_t(total), '\0');
  out[0] = 'I';
  out[1] = 'I';
  PutU16(out, 2, 42);
  PutU32(out, 4, uint32_t(ifd));
  std::copy(FSource.begin(), FSource.end(), out.begin() + dataStart);
  if (withDPI) {
    PutU32(out, size_t(xResAt), uint32_t(FHorizontalDPI));
    PutU32(out, size_t(xResAt) + 4, 1);
    PutU32(out, size_t(yResAt), uint32_t(FVerticalDPI));
    PutU32(out, size_t(yResAt) + 4, 1);
  }
  PutU16(out, size_t(ifd), uint32_t(FTags.size()));
  for (size_t i = 0; i < FTags.size(); ++i) {
    const size_t pos = size_t(ifd) + 2 + 12 * i;
    PutU16(out, pos, FTags[i].Tag);
    PutU16(out, pos + 2, FTags[i].TagType);
    PutU32(out, pos + 4, FTags[i].Length);
    PutU32(out, pos + 8, FTags[i].Offset);
  }
  AStream.WriteString(out);
  return true;
}

bool BitmapToTIFFStream(TPDFBitmap24& /*ABitmap*/, TStream& /*ATarget*/, const TGDIPlusSettings& /*ASettings*/,
                        double /*ADPI*/) {
  // The TIFF encoder is GDI+'s; without it nothing is written.
  return GDIPlusAvailable() && false;
}

bool BitmapToG4TIFFStream(TPDFBitmap24& ABitmap, TStream& /*ATarget*/, const TGDIPlusSettings& ASettings,
                          double /*ADPI*/) {
  if (ASettings.MonoThreshold > 0) {
    const int limit = 3 * ASettings.MonoThreshold;
    for (int32_t y = 0; y < ABitmap.GetHeight(); ++y) {
      uint8_t* row = ABitmap.ScanLine(y);
      for (int32_t x = 0; x < ABitmap.GetWidth(); ++x) {
        uint8_t* p = row + 3 * int64_t(x);
        if (int(p[0]) + p[1] + p[2] < limit) p[0] = p[1] = p[2] = 0;
      }
    }
  }
  // The Group 4 conversion is the raster device's, through GDI+.
  return GDIPlusAvailable() && false;
}

ByteString WhiteBilevelRow(int32_t AWidth) {
  if (AWidth < 0) return {};
  return ByteString(size_t(AWidth / 8 + 1), '\xFF');
}

}  // namespace zembra
