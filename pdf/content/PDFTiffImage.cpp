/*
 * Reads the directories of a TIFF file into page records, decodes uncompressed and LZW pages into
 * a bitmap, and writes a Group 4 page back out as a new file. Loading walks the chain of
 * directories first, then fills one record per directory and copies its strips, so decoding and
 * saving no longer need the source. A page has to be loaded, or given to the constructor, before
 * it can be decoded or saved. Decoding leaves its result in the shared bitmap, replacing the
 * previous page. Damaged input shortens the page list or makes a decode return false.
 */
#include "pdf/content/PDFTiffImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Sizes of the TIFF field types 1..12.
constexpr uint32_t kTypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// More directories than a page count can hold end the chain.
constexpr size_t kMaxPages = 65535;

// A view of the file's bytes that applies its byte order. It does not own the data, so the source
// string must outlive it. The number readers do no range check; callers must ask Has first.
class TTIFFData {
 public:
  TTIFFData(std::string_view AData, bool ABigEndian) : FData(AData), FBigEndian(ABigEndian) {}

  uint64_t Size() const { return FData.size(); }
  bool Has(uint64_t APos, uint64_t ALength) const {
    // Subtracting on the right side avoids the sum APos + ALength, which could wrap around for
    // huge values and pass the test wrongly.
    return APos <= FData.size() && ALength <= FData.size() - APos;
  }
  uint8_t U8(uint64_t APos) const { return static_cast<uint8_t>(FData[APos]); }
  uint16_t U16(uint64_t APos) const {
    const uint16_t a = U8(APos), b = U8(APos + 1);
    // The bytes 01 02 give 0x0102 in big-endian data and 0x0201 in little-endian data.
    return FBigEndian ? uint16_t((a << 8) | b) : uint16_t((b << 8) | a);
  }
  uint32_t U32(uint64_t APos) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      // Takes the most significant byte first in either order, by walking forwards or backwards
      // through the four bytes.
      const uint32_t byte = U8(APos + (FBigEndian ? i : 3 - i));
      v = (v << 8) | byte;
    }
    return v;
  }
  uint64_t U64(uint64_t APos) const {
    const uint64_t a = U32(APos), b = U32(APos + 4);
    return FBigEndian ? (a << 32) | b : (b << 32) | a;
  }
  std::string_view Bytes(uint64_t APos, uint64_t ALength) const {
    return FData.substr(size_t(APos), size_t(ALength));
  }

 private:
  std::string_view FData;
  bool FBigEndian;
};

// Tags whose values the reader uses; the values of other tags are never read.
bool TagWanted(uint16_t ATag) {
  switch (ATag) {
    case 256: case 257: case 258: case 259: case 262: case 266: case 273: case 277:
    case 278: case 279: case 282: case 283: case 284: case 292: case 296: case 317:
    case 320: case 338:
      return true;
    default:
      return false;
  }
}

bool IsJPEGTag(uint16_t ATag) {
  return ATag == 347 || ATag == 519 || ATag == 520 || ATag == 521 || ATag == 529 || ATag == 530;
}

// Reads the entry at APos. Returns false when the entry carries no values (a
// type outside 1..12 with a count, or values that lie outside the data, or the
// value budget spent); AStop is set when the budget is spent.
bool ReadEntry(const TTIFFData& AData, uint64_t APos, TTIFFEntry& AEntry, int64_t& ABudget, bool& AStop) {
  // An entry is 12 bytes: tag, type, count, then a field that holds either the values or their
  // offset. The caller must have checked that these bytes are present.
  AEntry.Tag = AData.U16(APos);
  AEntry.TagType = AData.U16(APos + 2);
  AEntry.Length = AData.U32(APos + 4);
  AEntry.Offset = AData.U32(APos + 8);
  AEntry.StringValue.clear();
  AEntry.IntegerValues.clear();
  AEntry.DoubleValues.clear();
  // An entry without values reads as a single zero, whatever its type, and costs nothing from the
  // budget.
  if (AEntry.Length == 0) {
    AEntry.IntegerValues.push_back(0);
    AEntry.DoubleValues.push_back(0);
    return true;
  }
  if (AEntry.TagType < 1 || AEntry.TagType > 12) return false;
  const uint64_t count = AEntry.Length;
  // The count has at most 32 bits and a type at most 8 bytes, so the 64-bit product cannot
  // overflow.
  const uint64_t total = count * kTypeSize[AEntry.TagType];
  // Values of up to 4 bytes in total sit in the entry itself. Two 16-bit values fit there; three
  // need 6 bytes and are found at the offset.
  const uint64_t at = total <= 4 ? APos + 8 : AEntry.Offset;
  if (!AData.Has(at, total)) return false;
  // Charged only after the range test and before the lists are allocated, so a count that the data
  // cannot back costs nothing.
  ABudget -= int64_t(count);
  if (ABudget < 0) {
    AStop = true;
    return false;
  }
  switch (AEntry.TagType) {
    case 2:
      // Leaves out the last byte, which in a TIFF text value is the terminating zero.
      if (count > 1) AEntry.StringValue.assign(AData.Bytes(at, count - 1));
      return true;
    case 7:
      AEntry.StringValue.assign(AData.Bytes(at, count));
      return true;
    default:
      break;
  }
  // Both lists get the full length, but a type fills just one of them and the other stays zero.
  // FirstReal on an integer field therefore gives 0, as does FirstInt on a fraction.
  AEntry.IntegerValues.assign(size_t(count), 0);
  AEntry.DoubleValues.assign(size_t(count), 0.0);
  for (uint64_t i = 0; i < count; ++i) {
    const size_t k = size_t(i);
    switch (AEntry.TagType) {
      case 1: AEntry.IntegerValues[k] = AData.U8(at + i); break;
      case 3: AEntry.IntegerValues[k] = AData.U16(at + 2 * i); break;
      case 6: AEntry.IntegerValues[k] = int8_t(AData.U8(at + i)); break;
      case 8: AEntry.IntegerValues[k] = int16_t(AData.U16(at + 2 * i)); break;
      case 4:
      // An unsigned value above 2147483647 turns negative here. The strip lists store it back as
      // unsigned, which restores it; plain fields such as the width stay negative.
      case 9: AEntry.IntegerValues[k] = static_cast<int32_t>(AData.U32(at + 4 * i)); break;
      case 5: {
        const uint32_t num = AData.U32(at + 8 * i), den = AData.U32(at + 8 * i + 4);
        // A zero denominator gives 0 instead of an infinity.
        AEntry.DoubleValues[k] = den == 0 ? 0.0 : double(num) / double(den);
        break;
      }
      case 10: {
        const int32_t num = static_cast<int32_t>(AData.U32(at + 8 * i));
        const int32_t den = static_cast<int32_t>(AData.U32(at + 8 * i + 4));
        AEntry.DoubleValues[k] = den == 0 ? 0.0 : double(num) / double(den);
        break;
      }
      case 11: {
        const uint32_t bits = AData.U32(at + 4 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        AEntry.DoubleValues[k] = f;
        break;
      }
      case 12: {
        const uint64_t bits = AData.U64(at + 8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        AEntry.DoubleValues[k] = d;
        break;
      }
      default:
        break;
    }
  }
  return true;
}

// Gives 0 when the entry holds no integers, as with the text types.
int32_t FirstInt(const TTIFFEntry& AEntry) {
  return AEntry.IntegerValues.empty() ? 0 : AEntry.IntegerValues[0];
}
double FirstReal(const TTIFFEntry& AEntry) {
  return AEntry.DoubleValues.empty() ? 0.0 : AEntry.DoubleValues[0];
}

// Rounded to the nearest integer, halves to even, kept within 32 bits.
int32_t RoundResolution(double AValue) {
  if (!std::isfinite(AValue)) return 0;
  const double r = std::nearbyint(AValue);
  // The limits are tested before the cast, since converting a double outside the 32-bit range is
  // undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Maps each byte to its mirror image. The macros expand two index bits at a time: the lowest pair
// of the index picks the highest pair of the result, so entry 1 is 128 and entry 2 is 64.
const uint8_t kBitReverse[256] = {
#define R2(n) n, n + 2 * 64, n + 1 * 64, n + 3 * 64
#define R4(n) R2(n), R2(n + 2 * 16), R2(n + 1 * 16), R2(n + 3 * 16)
#define R6(n) R4(n), R4(n + 2 * 4), R4(n + 1 * 4), R4(n + 3 * 4)
    R6(0), R6(2), R6(1), R6(3)
#undef R6
#undef R4
#undef R2
};

// Lowers the filters' output limit for one decoder call, so that a strip
// cannot inflate far beyond the bytes it has to give.
class TOutputLimitGuard {
 public:
  explicit TOutputLimitGuard(int64_t ALimit) : FOld(GetFilterOutputLimit()) {
    // Taking the minimum means a guard can tighten a limit already in force but never loosen it.
    // The destructor puts the old value back even when the decoder throws.
    SetFilterOutputLimit(std::min(FOld, ALimit));
  }
  ~TOutputLimitGuard() { SetFilterOutputLimit(FOld); }
  TOutputLimitGuard(const TOutputLimitGuard&) = delete;
  TOutputLimitGuard& operator=(const TOutputLimitGuard&) = delete;

 private:
  int64_t FOld;
};

ByteString DecodeLZWStrip(std::string_view ARaw, int64_t ANeed) {
  // Allows twice the needed bytes or 65536 extra, whichever is more. A strip needing 1000 bytes
  // may give 66536; one needing 100000 may give 200000.
  TOutputLimitGuard guard(std::max<int64_t>(ANeed * 2, ANeed + 65536));
  TPDFLZWDecompressor lzw;
  // Old-style strips (written least significant bit first, without the early
  // code-size change) start with a clear code read that way: 00 followed by a
  // byte whose low bit is set.
  if (ARaw.size() >= 2 && ARaw[0] == 0 && (static_cast<uint8_t>(ARaw[1]) & 1) != 0) {
    lzw.FFillOrder = foBottom;
    lzw.FEarlyChange = false;
  } else {
    lzw.FFillOrder = foTop;
    lzw.FEarlyChange = true;
  }
  lzw.FInitialCodeSize = 9;
  return lzw.Decompress(ARaw);
}

// What the decoded picture is made from.
enum TSourceKind { skBits1, skGrey8, skRGB24, skRGB32, skCMYK32, skPalette };

}  // namespace

// Works in place and is its own inverse. Reading and writing both use it for pages whose FillOrder
// is 2.
void ReverseTIFFBitOrder(ByteString& AData) {
  for (char& c : AData) c = static_cast<char>(kBitReverse[static_cast<uint8_t>(c)]);
}

// ---------------------------------------------------------------- bitmap

int64_t TTIFFBitmap::RowBytes() const {
  // Rows are packed without padding to a wider boundary: 10 pixels take 2 bytes at 1 bit and 30
  // bytes at 24 bits. Copying bilevel rows in DecodePage relies on this same rounding.
  switch (FPixelFormat) {
    case tpf1Bit: return (int64_t(FWidth) + 7) / 8;
    case tpf8Bit: return FWidth;
    case tpf24Bit: return int64_t(FWidth) * 3;
    case tpf32Bit: return int64_t(FWidth) * 4;
    default: return 0;
  }
}

// Keeps the dimensions but no pixels, which is how a page that could not be decoded still reports
// its size. Negative sizes become 0.
void TTIFFBitmap::SetSizeOnly(int32_t AWidth, int32_t AHeight) {
  FPixels.clear();
  FPixelFormat = tpfNone;
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
}

// Takes its dimensions from an earlier SetSizeOnly. When the size is refused the bitmap stays
// without format or pixels but keeps its dimensions.
bool TTIFFBitmap::Allocate(TTIFFPixelFormat AFormat) {
  FPixels.clear();
  FPixelFormat = tpfNone;
  // Bilevel pictures are checked as if they took a whole byte per pixel, which is stricter than
  // the memory they use.
  const int64_t bytesPerPixel = AFormat == tpf32Bit ? 4 : AFormat == tpf24Bit ? 3 : 1;
  if (AFormat == tpfNone || !ImageSizeAllowed(FWidth, FHeight, bytesPerPixel)) return false;
  FPixelFormat = AFormat;
  FPixels.assign(size_t(RowBytes() * FHeight), 0);
  return true;
}

void TTIFFBitmap::Clear() { SetSizeOnly(0, 0); }

// ---------------------------------------------------------------- reader

TPDFTIFF::TPDFTIFF() = default;

// Wraps one finished page so that it can be saved or decoded. No directory pointers are recorded,
// so GetIFDPointer gives four zero bytes.
TPDFTIFF::TPDFTIFF(const TTIFFPage& APage) {
  FValidTIFF = true;
  FPageCount = 1;
  FPages.push_back(APage);
}

void TPDFTIFF::Reset() {
  FValidTIFF = false;
  FPageCount = 0;
  FPages.clear();
  FBitmap.Clear();
  FFirstIFDPosition = 0;
  FIFDPointers.clear();
  FHasJPEGTags = false;
}

void TPDFTIFF::LoadFromString(const ByteString& ASource) {
  Reset();
  // The header takes 8 bytes: byte order mark, the number 42, and the offset of the first
  // directory.
  if (ASource.size() < 8) return;
  bool bigEndian;
  if (ASource[0] == 'I' && ASource[1] == 'I') {
    bigEndian = false;
  } else if (ASource[0] == 'M' && ASource[1] == 'M') {
    bigEndian = true;
  } else {
    return;
  }
  const TTIFFData data(ASource, bigEndian);
  if (data.U16(2) != 42) return;
  // From here the file counts as a TIFF, even if no usable directory follows and the page count
  // stays 0.
  FValidTIFF = true;
  // This is the position of the field that points to the first directory, not of the directory
  // itself. The field's bytes are kept in the file's own order.
  FFirstIFDPosition = 4;
  FIFDPointers.push_back(ASource.substr(4, 4));

  // The chain of directories. A directory that does not fit in the data, that
  // has no entries, or that overlaps one already taken (a loop or a damaged
  // chain) ends it.
  std::vector<uint64_t> ifds;
  std::map<uint64_t, uint64_t> taken;  // start -> end of every directory
  uint64_t offset = data.U32(4);
  while (offset != 0 && ifds.size() < kMaxPages) {
    if (!data.Has(offset, 2)) break;
    const uint64_t entries = data.U16(offset);
    if (entries == 0) break;
    // Two bytes of count, 12 per entry and 4 for the next offset: 13 entries at offset 8 end at 8
    // + 2 + 156 + 4 = 170.
    const uint64_t end = offset + 2 + entries * 12 + 4;
    if (!data.Has(offset, end - offset)) {
      // The entries must be present; a missing next-directory field ends the chain.
      if (!data.Has(offset, end - offset - 4)) break;
    }
    // The directories taken so far do not overlap, so checking the nearest one on each side is
    // enough. A link back to a known directory finds that same start as next, which lies before
    // end, and stops the walk.
    auto next = taken.lower_bound(offset);
    if (next != taken.end() && next->first < end) break;
    if (next != taken.begin() && std::prev(next)->second > offset) break;
    taken.emplace(offset, end);
    ifds.push_back(offset);
    offset = data.Has(end - 4, 4) ? data.U32(end - 4) : 0;
  }

  // Work and copies stay proportional to the file: values read and strip bytes
  // copied (each strip counting at least 16 bytes) are bounded by its size.
  int64_t valueBudget = int64_t(data.Size()) * 2 + 4096;
  // The minimum charge bounds lists of empty strips too. A 1000 byte file gets 69536, which pays
  // for 4346 strips at 16 each.
  int64_t stripBudget = int64_t(data.Size()) * 4 + 65536;
  bool stop = false;

  std::vector<uint32_t> stripOffsets, stripCounts;
  for (const uint64_t ifd : ifds) {
    TTIFFPage page;
    double xRes = 0, yRes = 0;
    // Inches are the unit when the directory does not name one.
    int32_t unit = 2;
    const uint64_t entries = data.U16(ifd);
    TTIFFEntry entry;
    for (uint64_t i = 0; i < entries && !stop; ++i) {
      const uint64_t pos = ifd + 2 + i * 12;
      const uint16_t tag = data.U16(pos);
      // Noted before the filter below, because none of these tags is among the wanted ones.
      if (IsJPEGTag(tag)) FHasJPEGTags = true;
      if (!TagWanted(tag)) continue;
      // An entry that cannot be read leaves the page's field at its default and does not reject
      // the page.
      if (!ReadEntry(data, pos, entry, valueBudget, stop)) continue;
      switch (tag) {
        case 256: page.Width = FirstInt(entry); break;
        case 257: page.Height = FirstInt(entry); break;
        case 258: page.BitsPerSample = FirstInt(entry); break;
        case 259:
          switch (FirstInt(entry)) {
            case 1: page.Compression = ttNone; break;
            case 3: page.Compression = ttCCITT31d; break;
            case 4: page.Compression = ttCCITT4; break;
            case 5: page.Compression = ttComp; break;
            case 6: case 7: page.Compression = ttJPEG; break;
            case 8: case 32946: page.Compression = ttDeflate; break;
            case 32773: page.Compression = ttPackbits; break;
            default: break;
          }
          break;
        case 262: {
          const int32_t v = FirstInt(entry);
          // The range is tested before the cast, so only values 0 to 7 enter the enumeration;
          // others leave the field as it was.
          if (v >= 0 && v <= 7) {
            page.PhotometricInterpretation = static_cast<TTIFFPhotometricInterpretation>(v);
            page.Reversed = v == 1;
          }
          break;
        }
        case 266: page.FillOrder = FirstInt(entry); break;
        case 273:
          stripOffsets.assign(entry.IntegerValues.begin(), entry.IntegerValues.end());
          break;
        case 277: page.SamplesPerPixel = FirstInt(entry); break;
        case 278:
          page.RowsPerStrip = FirstInt(entry);
          // Works when the offsets and height came earlier, as the ascending tag order provides.
          // The same step after the loop covers a directory that lacks this tag or is out of
          // order.
          if (stripOffsets.size() == 1 && page.RowsPerStrip <= 1) page.RowsPerStrip = page.Height;
          break;
        case 279:
          stripCounts.assign(entry.IntegerValues.begin(), entry.IntegerValues.end());
          break;
        case 282: xRes = FirstReal(entry); break;
        case 283: yRes = FirstReal(entry); break;
        case 284:
          if (FirstInt(entry) == 2) page.PlanarConfiguration = pcPlanar;
          break;
        case 292:
          // Bit 0 selects two-dimensional coding and bit 2 says that codes are aligned to bytes,
          // so a value of 5 sets both. It depends on the compression tag having been read before.
          if (page.Compression == ttCCITT31d) {
            const int32_t v = FirstInt(entry);
            if (v & 1) page.Compression = ttCCITT32d;
            page.EncodedByteAlign = (v & 4) != 0;
          }
          break;
        case 296: unit = FirstInt(entry); break;
        case 317: page.Predictor = FirstInt(entry); break;
        case 320: page.PaletteValues = entry.IntegerValues; break;
        case 338: page.ExtraSamples = FirstInt(entry); break;
        default: break;
      }
    }
    // With the budget spent, the page being read is dropped and loading ends; pages finished
    // earlier remain.
    if (stop) break;

    // The strips, from the offsets and counts known so far (a directory
    // without them takes the previous one's lists).
    page.Strips.reserve(stripOffsets.size());
    for (size_t k = 0; k < stripOffsets.size() && !stop; ++k) {
      const uint64_t at = stripOffsets[k];
      const uint64_t want = k < stripCounts.size() ? stripCounts[k] : 0;
      // Cuts a strip at the end of the data: in a 1000 byte file, a strip at 900 that claims 500
      // bytes gets 100. A strip without a count, or starting past the end, gets none.
      const uint64_t length = at < data.Size() ? std::min(want, data.Size() - at) : 0;
      stripBudget -= int64_t(std::max<uint64_t>(length, 16));
      if (stripBudget < 0) {
        stop = true;
        break;
      }
      // Empty strips are added as well, because DecodePage finds a strip by its position in the
      // list.
      page.Strips.emplace_back(length == 0 ? std::string_view() : data.Bytes(at, length));
    }
    if (stop) break;

    if (unit == 3) {
      // Turns a resolution per centimetre into one per inch, so 100 becomes 254.
      page.XRes = RoundResolution(xRes * 2.54);
      page.YRes = RoundResolution(yRes * 2.54);
    } else {
      page.XRes = RoundResolution(xRes);
      page.YRes = RoundResolution(yRes);
    }
    // Fax pages are bilevel whatever their coding.
    if (page.BitsPerSample == 0) {
      const bool fax = page.Compression == ttCCITT31d || page.Compression == ttCCITT32d ||
                       page.Compression == ttCCITT4;
      page.BitsPerSample = fax ? 1 : 8;
    }
    if (stripOffsets.size() == 1 && page.RowsPerStrip <= 1) page.RowsPerStrip = page.Height;
    // Outside Packbits an impossible depth becomes 0, which DecodePage matches with no layout and
    // so refuses.
    if (page.BitsPerSample > 32) page.BitsPerSample = page.Compression == ttPackbits ? 1 : 0;

    // Stores the link to the next directory. As the header's link is already first in the list,
    // entry p - 1 is the one that leads to page p, and the list is one longer than the pages.
    const uint64_t end = ifd + 2 + entries * 12 + 4;
    if (data.Has(end - 4, 4)) {
      FIFDPointers.emplace_back(data.Bytes(end - 4, 4));
    } else {
      FIFDPointers.emplace_back(4, '\0');
    }
    FPages.push_back(std::move(page));
  }
  // The cast loses nothing, since the walk above stops at 65535 directories.
  FPageCount = static_cast<uint16_t>(FPages.size());
}

void TPDFTIFF::LoadFromStream(TStream& AInStream) {
  AInStream.Seek(0, TSeekOrigin::soBeginning);
  const int64_t size = AInStream.GetSize();
  // A stream that is too large clears what was loaded before, so the old pages do not pass for the
  // new file's.
  if (size < 0 || size > GetImageBufferLimit()) {
    Reset();
    return;
  }
  ByteString data = AInStream.ReadString(size);
  LoadFromString(data);
}

void TPDFTIFF::LoadFromFile(const WideString& AFileName) {
  TZembraWideFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

// A page number outside the list leaves ARecord unchanged, so callers should set it up beforehand.
void TPDFTIFF::GetPageInfo(int32_t APage, TTIFFPage& ARecord) const {
  if (APage >= 1 && APage <= int32_t(FPages.size()) && APage <= FPageCount) ARecord = FPages[size_t(APage - 1)];
}

ByteString TPDFTIFF::GetIFDPointer(int32_t APage) const {
  if (APage < 1 || APage > FPageCount || size_t(APage) > FIFDPointers.size()) return ByteString(4, '\0');
  return FIFDPointers[size_t(APage - 1)];
}

bool TPDFTIFF::SimpleExtract(int32_t APage) { return DecodePage(APage, false); }
bool TPDFTIFF::CompDecode(int32_t APage) { return DecodePage(APage, true); }

// Settles the layout first, then goes band by band: decode the strip of each plane, then convert
// its rows into the bitmap. The size is set before the checks, so a refused page still reports its
// dimensions.
bool TPDFTIFF::DecodePage(int32_t APage, bool ALZW) {
  FBitmap.Clear();
  if (APage < 1 || APage > FPageCount || size_t(APage) > FPages.size()) return false;
  const TTIFFPage& page = FPages[size_t(APage - 1)];
  FBitmap.SetSizeOnly(page.Width, page.Height);
  if (page.Width <= 0 || page.Height <= 0) return false;
  // Each decoder reads its own coding only, and a page without strip bytes
  // (tiles, or no data at all) has no picture to give.
  if (page.Compression != (ALZW ? ttComp : ttNone)) return false;
  if (std::all_of(page.Strips.begin(), page.Strips.end(), [](const ByteString& s) { return s.empty(); }))
    return false;
  const int64_t width = page.Width, height = page.Height;
  const int32_t bits = page.BitsPerSample;
  const int64_t spp = page.SamplesPerPixel;
  const auto photo = page.PhotometricInterpretation;
  // The upper bound matches the 32 row pointers in the conversion loop below; raise both together.
  if (spp < 1 || spp > 32) return false;
  if (ALZW && page.Predictor != 1 && page.Predictor != 2) return false;

  // The layout: what the samples are and the bitmap format they become.
  TSourceKind kind;
  TTIFFPixelFormat format;
  if (photo == piRGBPalette) {
    if (spp != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) return false;
    // The colour map needs three values for each possible index, so 4 bits need 3 << 4 = 48. This
    // check is what keeps the palette lookup below inside the list.
    if (page.PaletteValues.size() < size_t(3) << bits) return false;
    kind = skPalette;
    format = tpf24Bit;
  } else if (bits == 1) {
    if (spp != 1 || (photo != piWhiteIsZero && photo != piBlackIsZero && photo != piTransparencyMask))
      return false;
    kind = skBits1;
    format = tpf1Bit;
  } else if (bits == 8) {
    // A second sample beside the grey one is accepted but not used.
    if ((photo == piWhiteIsZero || photo == piBlackIsZero) && spp <= 2) {
      kind = skGrey8;
      format = tpf8Bit;
    } else if (photo == piRGB && spp >= 3) {
      // Uncompressed pages keep a fourth sample; LZW pages drop extra samples.
      kind = (!ALZW && spp > 3) ? skRGB32 : skRGB24;
      format = kind == skRGB32 ? tpf32Bit : tpf24Bit;
    } else if (photo == piCMYK && spp >= 4) {
      kind = skCMYK32;
      format = tpf32Bit;
    } else {
      return false;
    }
  } else {
    return false;
  }

  // With one sample per pixel both arrangements are the same, so that case is read as chunky.
  const bool planar = page.PlanarConfiguration == pcPlanar && spp > 1;
  const int64_t planes = planar ? spp : 1;
  // Bytes of one row of one plane (chunky: all samples).
  int64_t rowBytes;
  if (kind == skBits1 || kind == skPalette) {
    rowBytes = (width * bits + 7) / 8;
  } else {
    rowBytes = planar ? width : width * spp;
  }
  // Dividing the limit by the height, which is positive here, avoids a product that could
  // overflow.
  if (rowBytes * planes > GetImageBufferLimit() / height) return false;
  if (!FBitmap.Allocate(format)) return false;

  int64_t rows = page.RowsPerStrip;
  if (rows <= 0 || rows > height) rows = height;
  // Rounds up: 100 rows in strips of 32 make 4 bands, the last with 4 rows.
  const int64_t bands = (height + rows - 1) / rows;

  TPDFFlateParms parms;
  parms.Predictor = 2;
  parms.BitsPerComponent = 8;
  if (kind == skBits1 || kind == skPalette) {
    parms.Colors = 1;
    parms.Columns = int32_t(rowBytes);
  } else {
    // The predictor adds each sample to the one of the same colour a pixel earlier, so chunky data
    // needs the real number of samples and a single plane needs 1.
    parms.Colors = planar ? 1 : int32_t(spp);
    parms.Columns = page.Width;
  }

  std::vector<ByteString> plane(static_cast<size_t>(planes));
  for (int64_t band = 0; band < bands; ++band) {
    const int64_t first = band * rows;
    const int64_t count = std::min(rows, height - first);
    const int64_t need = count * rowBytes;
    for (int64_t p = 0; p < planes; ++p) {
      // Planes are stored one after another, each with all its bands. With 4 bands, band 2 of
      // plane 1 is strip 1 * 4 + 2 = 6.
      const uint64_t index = uint64_t(p * bands + band);
      ByteString& out = plane[size_t(p)];
      out.clear();
      if (index < page.Strips.size()) {
        const ByteString& raw = page.Strips[size_t(index)];
        if (page.FillOrder == 2) {
          // Reverses a copy, since the page record must keep its strips for later decodes and for
          // saving.
          ByteString reversed = raw;
          ReverseTIFFBitOrder(reversed);
          out = ALZW ? DecodeLZWStrip(reversed, need) : reversed.substr(0, size_t(need));
        } else {
          out = ALZW ? DecodeLZWStrip(raw, need) : raw.substr(0, size_t(need));
        }
      }
      // Missing bytes are white.
      out.resize(size_t(need), '\xFF');
      // Runs after the strip has been brought to its exact size, so the predictor sees whole rows.
      // A result of another length discards the picture, including bands already converted.
      if (ALZW && page.Predictor == 2) {
        out = UndoPredictor(out, parms);
        if (int64_t(out.size()) != need) {
          FBitmap.SetSizeOnly(page.Width, page.Height);
          return false;
        }
      }
    }

    for (int64_t r = 0; r < count; ++r) {
      uint8_t* dst = FBitmap.ScanLine(int32_t(first + r));
      const uint8_t* src[32];
      for (int64_t p = 0; p < planes; ++p)
        src[p] = reinterpret_cast<const uint8_t*>(plane[size_t(p)].data()) + r * rowBytes;
      // Gives sample c of pixel x in either arrangement: from its own plane, or from the
      // interleaved row.
      auto sample = [&](int64_t x, int64_t c) -> uint8_t {
        return planar ? src[c][x] : src[0][x * spp + c];
      };
      switch (kind) {
        case skBits1:
          // The bits are copied as stored, without turning white-is-zero data; the page's Reversed
          // field tells the two apart.
          std::memcpy(dst, src[0], size_t(rowBytes));
          break;
        case skGrey8:
          for (int64_t x = 0; x < width; ++x) {
            const uint8_t v = sample(x, 0);
            // The bitmap holds grey levels; white-is-zero samples are turned.
            dst[x] = photo == piWhiteIsZero ? uint8_t(255 - v) : v;
          }
          break;
        case skRGB24:
          for (int64_t x = 0; x < width; ++x) {
            // The bitmap stores blue first, so the samples are taken in reverse.
            dst[3 * x] = sample(x, 2);
            dst[3 * x + 1] = sample(x, 1);
            dst[3 * x + 2] = sample(x, 0);
          }
          break;
        case skRGB32:
          for (int64_t x = 0; x < width; ++x) {
            dst[4 * x] = sample(x, 2);
            dst[4 * x + 1] = sample(x, 1);
            dst[4 * x + 2] = sample(x, 0);
            dst[4 * x + 3] = sample(x, 3);
          }
          break;
        case skCMYK32:
          for (int64_t x = 0; x < width; ++x) {
            // The four inks are stored in reverse as well, with black first and cyan last.
            dst[4 * x] = sample(x, 3);
            dst[4 * x + 1] = sample(x, 2);
            dst[4 * x + 2] = sample(x, 1);
            dst[4 * x + 3] = sample(x, 0);
          }
          break;
        case skPalette: {
          // The map lists the reds, then the greens, then the blues, n of each. Values have 16
          // bits, and the shift keeps the high byte.
          const size_t n = page.PaletteValues.size() / 3;
          const int32_t* map = page.PaletteValues.data();
          const int mask = (1 << bits) - 1;
          for (int64_t x = 0; x < width; ++x) {
            const int64_t bit = x * bits;
            // Indexes are packed from the high bits down. At 2 bits, pixel 5 starts at bit 10, so
            // it is in byte 1 and is shifted right by 8 - 2 - 2 = 4.
            const int shift = 8 - bits - int(bit & 7);
            const size_t i = size_t((src[0][bit >> 3] >> shift) & mask);
            dst[3 * x] = uint8_t(map[2 * n + i] >> 8);
            dst[3 * x + 1] = uint8_t(map[n + i] >> 8);
            dst[3 * x + 2] = uint8_t(map[i] >> 8);
          }
          break;
        }
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------- writer

namespace {

// Overwrites bytes that are already there, lowest first, so the string must be long enough
// beforehand.
void PutU16(ByteString& AOut, size_t APos, uint32_t AValue) {
  AOut[APos] = char(AValue & 0xFF);
  AOut[APos + 1] = char((AValue >> 8) & 0xFF);
}
void PutU32(ByteString& AOut, size_t APos, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AOut[APos + size_t(i)] = char((AValue >> (8 * i)) & 0xFF);
}

}  // namespace

// Writes nothing when the page cannot be saved.
bool TPDFTIFF::SaveToStream(TStream& AOutStream) const {
  const ByteString data = SaveToString();
  if (data.empty()) return false;
  AOutStream.WriteString(data);
  return true;
}

// Writes the first page alone. The strips are copied without recoding, and an empty string means
// that the page was refused or the file grew too large.
ByteString TPDFTIFF::SaveToString() const {
  // Only Group 4 data may be labelled as Group 4.
  if (FPages.empty() || FPageCount == 0) return {};
  const TTIFFPage& page = FPages[0];
  if (page.Compression != ttCCITT4 || page.Strips.empty() || page.Width <= 0 || page.Height <= 0)
    return {};

  struct TOut {
    uint16_t Tag, Type;
    uint32_t Count;
    ByteString Value;  // little-endian bytes of all values
  };
  auto shortValue = [](uint32_t v) { return ByteString{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  auto longValue = [](uint32_t v) {
    return ByteString{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
  };
  const ByteString rational96 = longValue(96) + longValue(1);
  const uint32_t rowsPerStrip = page.RowsPerStrip > 0 ? uint32_t(page.RowsPerStrip) : uint32_t(page.Height);

  // Data blocks from offset 188, each on a multiple of 4: the strips first.
  ByteString out(188, '\0');
  // Pads to a multiple of 4, then appends and returns the block's offset. After 189 bytes the next
  // block starts at 192.
  auto addBlock = [&out](std::string_view ABytes) -> uint64_t {
    out.resize((out.size() + 3) / 4 * 4, '\0');
    const uint64_t at = out.size();
    out.append(ABytes);
    return at;
  };
  ByteString offsets, counts;
  for (const ByteString& strip : page.Strips) {
    uint64_t at;
    // The output has no fill order tag, so readers assume the usual order and such strips must be
    // turned.
    if (page.FillOrder == 2) {
      ByteString reversed = strip;
      ReverseTIFFBitOrder(reversed);
      at = addBlock(reversed);
    } else {
      at = addBlock(strip);
    }
    // Offsets are 32-bit fields in this format, so a file that outgrows them is given up.
    if (out.size() > 0xFFFFFFF0u) return {};
    offsets += longValue(uint32_t(at));
    counts += longValue(uint32_t(strip.size()));
  }
  const uint32_t n = uint32_t(page.Strips.size());
  const ByteString software = FSoftware + '\0';
  // TIFF wants entries in ascending tag order, so a new one must go in its proper place. The text
  // in tag 305 counts its terminating zero.
  std::vector<TOut> entries = {
      {256, 4, 1, longValue(uint32_t(page.Width))},
      {257, 4, 1, longValue(uint32_t(page.Height))},
      {258, 3, 1, shortValue(uint32_t(page.BitsPerSample))},
      {259, 3, 1, shortValue(4)},
      {262, 3, 1, shortValue(page.Reversed ? 1 : 0)},
      {273, 4, n, offsets},
      {277, 3, 1, shortValue(uint32_t(page.SamplesPerPixel))},
      {278, 4, 1, longValue(rowsPerStrip)},
      {279, 4, n, counts},
      {282, 5, 1, rational96},
      {283, 5, 1, rational96},
      {296, 3, 1, shortValue(2)},
      {305, 2, uint32_t(software.size()), software},
  };
  // The 13 entries end at 12 + 2 + 156 + 4 = 174, inside the 188 bytes set aside. A fourteenth
  // would end at 186 and still fit; beyond that the reserved space must grow, or the directory
  // would overwrite the first strip.
  const size_t ifd = 12;
  PutU16(out, 0, 'I' | ('I' << 8));
  PutU16(out, 2, 42);
  PutU32(out, 4, uint32_t(ifd));
  PutU16(out, ifd, uint32_t(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const TOut& e = entries[i];
    const size_t pos = ifd + 2 + 12 * i;
    PutU16(out, pos, e.Tag);
    PutU16(out, pos + 2, e.Type);
    PutU32(out, pos + 4, e.Count);
    // Short values go into the entry itself, at its start. The offset of a single strip takes 4
    // bytes and stays here, while two strips need 8 and get a block.
    if (e.Value.size() <= 4) {
      for (size_t k = 0; k < e.Value.size(); ++k) out[pos + 8 + k] = e.Value[k];
    } else {
      const uint64_t at = addBlock(e.Value);
      if (out.size() > 0xFFFFFFF0u) return {};
      PutU32(out, pos + 8, uint32_t(at));
    }
  }
  // A next offset of zero ends the chain after this page.
  PutU32(out, ifd + 2 + 12 * entries.size(), 0);
  return out;
}

}  // namespace zembra
