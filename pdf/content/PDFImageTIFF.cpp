// Image objects from TIFF pages: strips embedded in their own compression
// where PDF has a matching filter, PackBits through RunLengthDecode, JPEG
// strips as DCT images, and everything else decoded to a bitmap first.
//
// A page is refused rather than written wrongly: an unknown compression, a
// photometric interpretation without a PDF colour space, a layout that the
// embedding paths cannot carry and the decoders cannot decode, or strips that
// hold fewer bytes than their rows need.
#include <algorithm>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFRasterDevice.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Colour components of the page's photometric interpretation as PDF sees
// them; 0 when PDF has no colour space for it.
int32_t ColorComponents(const TTIFFPage& APage) {
  // A palette page counts as one component because its samples are indexes; the three colours of
  // an entry come from the colour map. EmbeddableLayout compares this count with SamplesPerPixel.
  switch (APage.PhotometricInterpretation) {
    case piWhiteIsZero:
    case piBlackIsZero:
    case piRGBPalette:
      return 1;
    case piRGB:
      return 3;
    case piCMYK:
      return 4;
    default:
      return 0;
  }
}

// The page can be embedded sample for sample: a known colour space whose
// components are exactly the samples, chunky order, a PDF sample depth.
bool EmbeddableLayout(const TTIFFPage& APage) {
  const int32_t Comps = ColorComponents(APage);
  if (Comps == 0 || APage.SamplesPerPixel != Comps || APage.ExtraSamples != 0) return false;
  // With one sample a pixel, planar and chunky order are the same bytes, so planar is refused from
  // two samples up.
  if (APage.PlanarConfiguration == pcPlanar && APage.SamplesPerPixel > 1) return false;
  const int32_t Bits = APage.BitsPerSample;
  if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 8 && Bits != 16) return false;
  // An Indexed colour space has at most 256 entries, so a palette index must fit in 8 bits.
  if (APage.PhotometricInterpretation == piRGBPalette && Bits > 8) return false;
  if (APage.Strips.empty()) return false;
  return true;
}

// Bytes in one chunky row, rounded up because TIFF rows start on a byte: 10 pixels of 1 bit need
// (10 + 7) / 8 = 2 bytes. The width is widened first so that the product is not formed in 32 bits.
int64_t RowBytes(const TTIFFPage& APage) {
  return (int64_t(APage.Width) * APage.SamplesPerPixel * APage.BitsPerSample + 7) / 8;
}

// Rows in a full strip; callers cut the last strip down to the rows left. Without a stored value
// the height is shared out: 100 rows in 4 strips give 25. More strips than rows would give 0, so 3
// rows in 5 strips fall back to the whole height.
int32_t RowsPerStrip(const TTIFFPage& APage) {
  const int32_t N = int32_t(APage.Strips.size());
  if (APage.RowsPerStrip > 0) return APage.RowsPerStrip;
  const int32_t R = N > 0 ? APage.Height / N : APage.Height;
  return R > 0 ? R : APage.Height;
}

// PackBits data: the total length it decodes to (ending at the first run
// that the data cuts short), and with AOut the data without its no-op
// bytes (128), whole runs only.
int64_t ScanPackBits(std::string_view AData, ByteString* AOut) {
  int64_t Total = 0;
  size_t Pos = 0;
  while (Pos < AData.size()) {
    const uint8_t N = uint8_t(AData[Pos]);
    // A header below 128 announces N + 1 literal bytes, and one above 128 repeats the next byte
    // 257 - N times: 2 copies three bytes, 254 repeats one byte three times. RunLengthDecode uses
    // the same codes, so whole runs go into AOut unchanged, header included.
    if (N < 128) {
      const size_t Count = size_t(N) + 1;
      // Tested before anything is appended or counted, so a cut run adds to neither the output nor
      // the total.
      if (Pos + 1 + Count > AData.size()) break;
      if (AOut) AOut->append(AData.substr(Pos, 1 + Count));
      Total += int64_t(Count);
      Pos += 1 + Count;
    } else if (N > 128) {
      if (Pos + 2 > AData.size()) break;
      if (AOut) AOut->append(AData.substr(Pos, 2));
      Total += 257 - N;
      Pos += 2;
    } else {
      ++Pos;
    }
  }
  return Total;
}

// Stops once ANeed bytes are there and trims the last run, which can overshoot by up to 127 bytes.
// Data that ends early gives a shorter result without padding, so a caller that needs full rows
// has to compare sizes.
ByteString UnpackBits(std::string_view AData, int64_t ANeed) {
  ByteString Out;
  size_t Pos = 0;
  while (Pos < AData.size() && int64_t(Out.size()) < ANeed) {
    const uint8_t N = uint8_t(AData[Pos]);
    if (N < 128) {
      const size_t Count = size_t(N) + 1;
      if (Pos + 1 + Count > AData.size()) break;
      Out.append(AData.substr(Pos + 1, Count));
      Pos += 1 + Count;
    } else if (N > 128) {
      if (Pos + 2 > AData.size()) break;
      Out.append(size_t(257 - N), AData[Pos + 1]);
      Pos += 2;
    } else {
      ++Pos;
    }
  }
  if (int64_t(Out.size()) > ANeed) Out.resize(size_t(ANeed));
  return Out;
}

// Old-style LZW strips (least significant bit first) start with a clear
// code read that way; LZWDecode cannot read them.
bool OldStyleLZW(const ByteString& AStrip) {
  // The clear code is 256 in 9 bits. Least significant bit first, its eight low bits make byte 0
  // zero and its top bit is bit 0 of byte 1; in the other order byte 0 would be 0x80.
  return AStrip.size() >= 2 && AStrip[0] == 0 && (uint8_t(AStrip[1]) & 1) != 0;
}

// Raw samples of strip AIndex (ANeed bytes at most): the compression undone
// and with it a horizontal predictor. Empty when it cannot be decoded.
ByteString DecodeStrip(const TTIFFPage& APage, size_t AIndex, int64_t ANeed) {
  // A copy, because the bit reversal changes the bytes in place.
  ByteString Raw = APage.Strips[AIndex];
  // PackBits is left out: its run headers are read as stored, and the samples are reversed after
  // unpacking.
  if (APage.FillOrder == 2 && APage.Compression != ttPackbits) ReverseTIFFBitOrder(Raw);
  ByteString Out;
  switch (APage.Compression) {
    case ttNone:
      Out = Raw.substr(0, size_t(std::min<int64_t>(ANeed, int64_t(Raw.size()))));
      break;
    case ttPackbits:
      Out = UnpackBits(Raw, ANeed);
      if (APage.FillOrder == 2) ReverseTIFFBitOrder(Out);
      break;
    case ttDeflate:
      Out = FlateDecompress(Raw);
      break;
    case ttComp: {
      TPDFLZWDecompressor LZW;
      if (OldStyleLZW(Raw)) {
        // The two styles differ in bit order and in when the code width grows, so both fields are
        // set together.
        LZW.FFillOrder = foBottom;
        LZW.FEarlyChange = false;
      } else {
        LZW.FFillOrder = foTop;
        LZW.FEarlyChange = true;
      }
      Out = LZW.Decompress(Raw);
      break;
    }
    default:
      return ByteString();
  }
  // Differencing was applied to the samples before compression, so it is undone after
  // decompression. Colors, bits and Columns tell where the left neighbour of a sample lies and
  // where a row starts.
  if (APage.Predictor == 2 && (APage.Compression == ttDeflate || APage.Compression == ttComp)) {
    TPDFFlateParms Parms;
    Parms.Predictor = 2;
    Parms.Colors = APage.SamplesPerPixel;
    Parms.BitsPerComponent = APage.BitsPerSample;
    Parms.Columns = APage.Width;
    Out = UndoPredictor(Out, Parms);
  }
  // Surplus bytes are cut so that joined strips stay on row boundaries; a short result is passed
  // on as it is.
  if (int64_t(Out.size()) > ANeed) Out.resize(size_t(ANeed));
  return Out;
}

}  // namespace

// A TIFF colour map holds all reds, then all greens, then all blues, while an Indexed space wants
// the three bytes of an entry side by side. Entry i therefore takes its parts from i, N + i and 2N
// + i.
ByteString TIFFPaletteToHex(const TZMLIntegerArray& AColorMap, int32_t ABits) {
  static const char kHex[] = "0123456789ABCDEF";
  if (ABits < 0 || ABits > 16) return "<>";
  // Two hex digits for three bytes, times 2^ABits entries: 4 bits give 6 << 4 = 96 digits for 16
  // colours. The text is cut or filled with black to exactly this length, because the highest
  // index written by TIFFColorSpace promises that many entries.
  const size_t Want = size_t(6) << ABits;
  const size_t N = AColorMap.size() / 3;
  ByteString Hex;
  Hex.reserve(Want);
  for (size_t i = 0; i < N && Hex.size() < Want; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      // The high byte of the 16-bit value is kept: 0x80FF becomes 80.
      const uint8_t B = uint8_t((uint32_t(AColorMap[c * N + i]) >> 8) & 0xFF);
      Hex += kHex[B >> 4];
      Hex += kHex[B & 15];
    }
  }
  if (Hex.size() > Want) Hex.resize(Want);
  while (Hex.size() < Want) Hex += "00";
  return "<" + Hex + ">";
}

// The PDF colour space text of a page and its decode array ("" when none).
static ByteString TIFFColorSpace(const TTIFFPage& APage, ByteString& ADecode) {
  ADecode.clear();
  switch (APage.PhotometricInterpretation) {
    case piWhiteIsZero:
      // Sample 0 is white here while DeviceGray takes 0 as black, so the decode array turns the
      // range round and the data stays as it is.
      ADecode = "[ 1 0 ]";
      return "/DeviceGray";
    case piBlackIsZero:
      return "/DeviceGray";
    case piRGB:
      return "/DeviceRGB";
    case piRGBPalette:
      // The number is the highest index, not the count: 4 bits give (1 << 4) - 1 = 15.
      return "[ /Indexed /DeviceRGB " + IntToStrA((int64_t(1) << APage.BitsPerSample) - 1) + " " +
             TIFFPaletteToHex(APage.PaletteValues, APage.BitsPerSample) + " ]";
    case piCMYK:
      return "/DeviceCMYK";
    default:
      return ByteString();
  }
}

// Chooses the way a page goes into the PDF. APage counts from 1, and 0 is the answer for a refused
// page. The last four compressions try embedding first and fall through to a bitmap when the
// layout, the bit order or the LZW style rules it out.
int32_t TPDFImage::NewImageFromTIFF(TPDFTIFF& ATIFF, int32_t APage, bool ALittleEndian) {
  if (!FStructure || APage < 1 || APage > ATIFF.GetPageCount()) return 0;
  TTIFFPage Page;
  ATIFF.GetPageInfo(APage, Page);
  if (Page.Width <= 0 || Page.Height <= 0) return 0;
  if (!ImageSizeAllowed(Page.Width, Page.Height, 1)) return 0;
  const bool Layout = EmbeddableLayout(Page);
  const bool Gray8 = Page.SamplesPerPixel == 1 && Page.BitsPerSample == 8;

  switch (Page.Compression) {
    case ttCCITT4:
    case ttCCITT31d:
    case ttCCITT32d:
      // Fax data has no bitmap route here, so a layout that cannot be embedded ends in a refusal.
      if (!Layout || Page.BitsPerSample != 1) return 0;
      return NewImageFromTIFFStrips(Page);
    case ttJPEG:
      return NewImageFromTIFFJPEG(Page);
    case ttNone:
    case ttComp:
    case ttDeflate:
    case ttPackbits: {
      if (Layout) {
        // PDF reads 16-bit samples high byte first, so little-endian pages need their bytes
        // swapped, which means decoding the strips. This test must come before the paths that
        // embed the strips as they are.
        if (Page.BitsPerSample == 16 && ALittleEndian) return NewImageFromTIFFSwapped(Page);
        if (Page.Compression == ttPackbits) {
          // With reversed bit order the runs cannot be copied, since their samples need turning
          // and their headers do not; such a page falls through to the bitmap.
          if (Page.FillOrder != 2) return NewImageFromTIFFPackBits(Page);
        } else if (Page.Compression != ttComp ||
                   std::none_of(Page.Strips.begin(), Page.Strips.end(), OldStyleLZW)) {
          return NewImageFromTIFFStrips(Page);
        }
      }
      // Decode the page into a bitmap: uncompressed and LZW pages directly,
      // Deflate and PackBits pages once their strips are inflated.
      bool Decoded = false;
      const TTIFFBitmap* Bitmap = nullptr;
      if (Page.Compression == ttNone) {
        Decoded = ATIFF.SimpleExtract(APage);
        Bitmap = &ATIFF.GetBitmap();
      } else if (Page.Compression == ttComp) {
        Decoded = ATIFF.CompDecode(APage);
        Bitmap = &ATIFF.GetBitmap();
      } else {
        TTIFFPage Plain = Page;
        const int32_t Rows = RowsPerStrip(Page);
        const int64_t Planes = Page.PlanarConfiguration == pcPlanar ? Page.SamplesPerPixel : 1;
        // In planar order a strip carries one sample a pixel, so its rows are shorter: 100 pixels
        // of 8-bit RGB take 100 bytes a row instead of 300.
        const int64_t StripNeed = (Planes > 1 ? (int64_t(Page.Width) * Page.BitsPerSample + 7) / 8 : RowBytes(Page)) *
                                  std::min<int64_t>(Rows, Page.Height);
        if (StripNeed <= 0 || StripNeed > GetImageBufferLimit()) return 0;
        int64_t Total = 0;
        for (size_t i = 0; i < Plain.Strips.size(); ++i) {
          Plain.Strips[i] = DecodeStrip(Page, i, StripNeed);
          Total += int64_t(Plain.Strips[i].size());
          // The decoded strips are in memory together, so their sum is held to the limit too.
          if (Total > GetImageBufferLimit()) return 0;
        }
        // DecodeStrip has undone the compression and the bit order, so the copy must stop
        // declaring them before it is wrapped as a one-page TIFF and read as page 1.
        Plain.Compression = ttNone;
        Plain.Predictor = 1;
        Plain.FillOrder = 1;
        TPDFTIFF Single(Plain);
        Decoded = Single.SimpleExtract(1);
        if (Decoded) {
          TPDFDIBitmap DIB;
          DIB.FromTIFFBitmap(Single.GetBitmap());
          return NewImageFromBitmap(DIB, &Page, Gray8);
        }
        return 0;
      }
      if (!Decoded || !Bitmap || Bitmap->Empty()) return 0;
      TPDFDIBitmap DIB;
      DIB.FromTIFFBitmap(*Bitmap);
      return NewImageFromBitmap(DIB, &Page, Gray8);
    }
    default:
      return 0;
  }
}

// Embeds the strips without decoding them. A single strip becomes the image itself. Several become
// separate images stacked by a form, since separately compressed strips do not in general make one
// valid stream when joined.
int32_t TPDFImage::NewImageFromTIFFStrips(const TTIFFPage& APage) {
  ByteString Decode;
  const ByteString CSText = TIFFColorSpace(APage, Decode);
  if (CSText.empty()) return 0;
  const int32_t N = int32_t(APage.Strips.size());
  if (N < 1) return 0;
  const int32_t Height = APage.Height;
  const int32_t PerStrip = RowsPerStrip(APage);
  const int64_t LineBytes = RowBytes(APage);

  // Check every strip that carries rows before anything is made.
  {
    // Strips past the last row are not looked at, so an unused empty one does no harm.
    // Uncompressed data can be measured without decoding: 40 rows of 8-bit grey, 100 wide, need
    // 4000 bytes.
    int32_t Remaining = Height;
    for (int32_t i = 0; i < N && Remaining > 0; ++i) {
      const int32_t Rows = std::min(Remaining, PerStrip);
      const ByteString& S = APage.Strips[size_t(i)];
      if (S.empty()) return 0;
      if (APage.Compression == ttNone && int64_t(S.size()) < LineBytes * Rows) return 0;
      Remaining -= Rows;
    }
  }

  // Set after the checks, so a page refused above leaves the object's fields unchanged.
  FImageType = itTIFF;
  FWidth = APage.Width;
  FHeight = Height;

  // ARows is the strip's own row count, which can be less than the page height. It has to match
  // the data, also in the fax parameters below.
  auto FillImageDict = [&](TPDFDictionary* D, int32_t ARows) {
    D->Add("Subtype", FStructure->NewName("Image"));
    D->Add("Width", FStructure->NewNumeric(APage.Width));
    D->Add("Height", FStructure->NewNumeric(ARows));
    D->Add("ColorSpace", FStructure->Decode(CSText));
    D->Add("BitsPerComponent", FStructure->NewNumeric(APage.BitsPerSample));
    if (!Decode.empty()) D->Add("Decode", FStructure->Decode(Decode));
    auto PredictorParms = [&]() {
      ByteString P = "<< /Predictor " + IntToStrA(APage.Predictor) + " /Colors " + IntToStrA(APage.SamplesPerPixel);
      // 8 is the PDF default and is left out.
      if (APage.BitsPerSample != 8) P += " /BitsPerComponent " + IntToStrA(APage.BitsPerSample);
      P += " /Columns " + IntToStrA(APage.Width) + " >>";
      return FStructure->Decode(P);
    };
    switch (APage.Compression) {
      case ttComp:
        D->Add("Filter", FStructure->NewName("LZWDecode"));
        if (APage.Predictor > 1) D->Add("DecodeParms", PredictorParms());
        break;
      case ttDeflate:
        D->Add("Filter", FStructure->NewName("FlateDecode"));
        if (APage.Predictor > 1) D->Add("DecodeParms", PredictorParms());
        break;
      case ttCCITT4:
      case ttCCITT31d:
      case ttCCITT32d: {
        // K is -1 for pure two-dimensional coding, 0 for one-dimensional and positive for mixed
        // rows. BlackIs1 makes black pixels 1 bits, which the decode array of a WhiteIsZero page
        // then maps to black.
        const int32_t K = APage.Compression == ttCCITT4 ? -1 : APage.Compression == ttCCITT31d ? 0 : 1;
        ByteString P = "<< /K " + IntToStrA(K) + " /Columns " + IntToStrA(APage.Width) + " /Rows " + IntToStrA(ARows) +
                       " /BlackIs1 true";
        if (APage.EncodedByteAlign) P += " /EncodedByteAlign true /EndOfLine true";
        P += " >>";
        D->Add("Filter", FStructure->NewName("CCITTFaxDecode"));
        D->Add("DecodeParms", FStructure->Decode(P));
        break;
      }
      default:
        break;
    }
  };
  auto StripData = [&](int32_t AIndex) {
    ByteString Data = APage.Strips[size_t(AIndex)];
    // PDF reads data from the most significant bit, so strips stored the other way are reversed,
    // in a copy.
    if (APage.FillOrder == 2) ReverseTIFFBitOrder(Data);
    return Data;
  };

  TPDFStream* Main = FStructure->NewStreamWithDict(ByteString(), nullptr);
  TPDFDictionary* MainDict = Main->Dictionary();
  if (N == 1) {
    const int32_t Rows = std::min(Height, PerStrip);
    Main->SetStream(StripData(0));
    FillImageDict(MainDict, Rows);
    return RegisterMain(Main);
  }

  TPDFDictionary* XObjects = FStructure->NewDictionary();
  TPDFDictionary* Resources = FStructure->NewDictionary();
  Resources->Add("XObject", XObjects);
  MainDict->Add("Subtype", FStructure->NewName("Form"));
  // The form is one unit wide and high, the same space an image fills.
  MainDict->Add("BBox", FStructure->NewIntArray({0, 0, 1, 1}));
  MainDict->Add("Resources", Resources);
  ByteString Content;
  int32_t Remaining = Height;
  // Strip edges must fall on whole rows: with fewer decimals the strips are
  // resampled when drawn.
  const int32_t Prec = std::max<int32_t>(FStructure->PDFPrecNum, 10);
  for (int32_t i = 0; i < N && Remaining > 0; ++i) {
    const int32_t Rows = std::min(Remaining, PerStrip);
    Remaining -= Rows;
    TPDFStream* Strip = FStructure->NewStreamWithDict(ByteString(), nullptr);
    Strip->SetStream(StripData(i));
    FillImageDict(Strip->Dictionary(), Rows);
    TPDFIndRef* Ref = Register(Strip);
    if (!Ref) return 0;
    const ByteString Name = "ZembraIm" + GenerateUniqueID();
    XObjects->Add(Name, Ref);
    // PDF counts y from the bottom and the first strip is the top one, so a strip's offset is what
    // remains below it. For 100 rows in strips of 40 the heights are 0.4, 0.4 and 0.2 and the
    // offsets 0.6, 0.2 and 0.
    const double Part = double(Rows) / double(Height);
    const double Y = double(Remaining) / double(Height);
    Content += "q 1 0 0 " + FloatToDecimalStr(Prec, Part) + " 0 " + FloatToDecimalStr(Prec, Y) + " cm /" + Name +
               " Do Q\n";
  }
  Main->SetTo(Content, true);
  return RegisterMain(Main);
}

// Makes one image of the whole page: strips are decoded, joined, swapped and compressed again with
// Flate, because the swapped samples no longer match the page's own compressed data.
int32_t TPDFImage::NewImageFromTIFFSwapped(const TTIFFPage& APage) {
  ByteString Decode;
  const ByteString CSText = TIFFColorSpace(APage, Decode);
  if (CSText.empty() || APage.BitsPerSample != 16) return 0;
  const int64_t LineBytes = RowBytes(APage);
  const int32_t PerStrip = RowsPerStrip(APage);
  const int64_t Need = LineBytes * APage.Height;
  if (Need <= 0 || Need > GetImageBufferLimit()) return 0;
  ByteString Samples;
  int32_t Remaining = APage.Height;
  for (size_t i = 0; i < APage.Strips.size() && Remaining > 0; ++i) {
    const int32_t Rows = std::min(Remaining, PerStrip);
    const ByteString Strip = DecodeStrip(APage, i, LineBytes * Rows);
    // A short strip would shift the rows after it, so the page is refused.
    if (int64_t(Strip.size()) < LineBytes * Rows) return 0;
    Samples += Strip;
    Remaining -= Rows;
  }
  if (Remaining > 0) return 0;
  // Rows of 16-bit samples have an even byte count, so pairs stay aligned across rows and strips:
  // 34 12 becomes 12 34.
  for (size_t i = 0; i + 1 < Samples.size(); i += 2) std::swap(Samples[i], Samples[i + 1]);
  FImageType = itTIFF;
  FWidth = APage.Width;
  FHeight = APage.Height;
  FContains16Bit = true;
  TPDFStream* Stream = FStructure->NewStreamWithDict(ByteString(), nullptr);
  Stream->SetStream(FlateCompress(Samples));
  TPDFDictionary* D = Stream->Dictionary();
  D->Add("Type", FStructure->NewName("XObject"));
  D->Add("Subtype", FStructure->NewName("Image"));
  D->Add("Width", FStructure->NewNumeric(FWidth));
  D->Add("Height", FStructure->NewNumeric(FHeight));
  D->Add("ColorSpace", FStructure->Decode(CSText));
  if (!Decode.empty()) D->Add("Decode", FStructure->Decode(Decode));
  D->Add("BitsPerComponent", FStructure->NewNumeric(16));
  D->Add("Filter", FStructure->NewName("FlateDecode"));
  return RegisterMain(Stream);
}

// Joins the strips' runs into one stream. This works because a run depends on nothing before it,
// so RunLengthDecode can read them as one sequence.
int32_t TPDFImage::NewImageFromTIFFPackBits(const TTIFFPage& APage) {
  ByteString Decode;
  const ByteString CSText = TIFFColorSpace(APage, Decode);
  if (CSText.empty()) return 0;
  // Runs without the no-op bytes, which RunLengthDecode reads as its end.
  ByteString Runs;
  int64_t Decoded = 0;
  for (const ByteString& Strip : APage.Strips) {
    Decoded += ScanPackBits(Strip, &Runs);
    if (int64_t(Runs.size()) > GetImageBufferLimit()) return 0;
  }
  // Measured on the decoded total of the strips together: 100 rows of 13 bytes need 1300, whatever
  // the size of the runs.
  if (Decoded < RowBytes(APage) * APage.Height) return 0;
  FImageType = itTIFF;
  FWidth = APage.Width;
  FHeight = APage.Height;
  FHDPI = APage.XRes;
  FVDPI = APage.YRes;
  FDPIUnits = 2;
  TPDFStream* Stream = FStructure->NewStreamWithDict(ByteString(), nullptr);
  Stream->SetStream(FlateCompress(Runs));
  TPDFDictionary* D = Stream->Dictionary();
  D->Add("Type", FStructure->NewName("XObject"));
  D->Add("Subtype", FStructure->NewName("Image"));
  D->Add("Width", FStructure->NewNumeric(FWidth));
  D->Add("Height", FStructure->NewNumeric(FHeight));
  D->Add("ColorSpace", FStructure->Decode(CSText));
  if (!Decode.empty()) D->Add("Decode", FStructure->Decode(Decode));
  D->Add("BitsPerComponent", FStructure->NewNumeric(APage.BitsPerSample));
  // Filters are listed in the order a reader undoes them: Flate was applied last, so it comes
  // first.
  D->Add("Filter", FStructure->Decode("[ /FlateDecode /RunLengthDecode ]"));
  return RegisterMain(Stream);
}

// A single strip becomes the image directly. Several become separate JPEG images in a form
// measured in pixels, with heights taken from the JPEG headers and not from RowsPerStrip.
int32_t TPDFImage::NewImageFromTIFFJPEG(const TTIFFPage& APage) {
  if (APage.Strips.empty()) return 0;
  if (APage.Strips.size() == 1) {
    TMemoryStream Strip(APage.Strips[0]);
    return NewImageFromJPEG(Strip);
  }
  // Check every strip first: nothing is registered for a damaged page.
  std::vector<int32_t> Heights;
  for (const ByteString& S : APage.Strips) {
    TMemoryStream Strip(S);
    const TJPEGInfo Info = ReadJPEGInfo(Strip);
    if (Info.Width <= 0 || Info.Height <= 0) return 0;
    Heights.push_back(Info.Height);
  }
  TPDFStream* Main = FStructure->NewStreamWithDict(ByteString(), nullptr);
  TPDFDictionary* MainDict = Main->Dictionary();
  TPDFDictionary* XObjects = FStructure->NewDictionary();
  TPDFDictionary* Resources = FStructure->NewDictionary();
  Resources->Add("XObject", XObjects);
  MainDict->Add("Subtype", FStructure->NewName("Form"));
  MainDict->Add("BBox", FStructure->NewIntArray({0, 0, APage.Width, APage.Height}));
  MainDict->Add("Resources", Resources);
  ByteString Content;
  int64_t Used = 0;
  const int32_t Prec = FStructure->PDFPrecNum;
  for (size_t i = 0; i < APage.Strips.size(); ++i) {
    TPDFImage StripImage(FStructure, ByteString());
    TMemoryStream Strip(APage.Strips[i]);
    if (StripImage.NewImageFromJPEG(Strip) == 0) return 0;
    const ByteString Name = "ZembraIm" + GenerateUniqueID();
    XObjects->Add(Name, StripImage.GetIndRef());
    // Used counts the rows down to this strip's lower edge, so the page height less Used is its
    // offset from the bottom: strips of 64 and 36 rows in a 100-row page land at 36 and 0.
    Used += Heights[i];
    Content += "q " + IntToStrA(APage.Width) + " 0 0 " + IntToStrA(Heights[i]) + "  0 " +
               FloatToDecimalStr(Prec, double(APage.Height - Used)) + " cm /" + Name + " Do Q ";
  }
  Main->SetStream(Content);
  FImageType = itTIFF;
  FWidth = APage.Width;
  FHeight = APage.Height;
  return RegisterMain(Main);
}

// Draws the page with GDI+ and embeds the resulting picture. AData must be the bytes of the TIFF
// that ATIFF has parsed: one supplies the pixels, the other the size and resolution.
int32_t TPDFImage::NewImageFromRasterisedTIFF(TPDFTIFF& ATIFF, const ByteString& AData, int64_t APage) {
  if (APage < 1 || APage > ATIFF.GetPageCount()) return 0;
  // A page the device cannot read would leave a blank picture.
  std::vector<platform::gdiplus::TGPFrame> Frames;
  if (!DecodeRasterImage(AData, Frames) || size_t(APage) > Frames.size()) return 0;
  // The frames served as a trial decode and are released before the canvas takes its memory.
  Frames.clear();
  TTIFFPage Info;
  ATIFF.GetPageInfo(int32_t(APage), Info);
  TPDFRasterCanvas Canvas;
  if (!Canvas.SetSize(Info.Width, Info.Height)) return 0;
  GDIPlusSettings.Smoothing = GDIPlusSettings.UseGDIPlus = GDIPlusSettings.AccurateInterpolation = true;
  GDIPlusSettings.SmoothImages = GDIPlusSettings.ProcessNullPath = true;
  GDIPlusSettings.MonoThreshold = 0;
  {
    // The enclosing block ends the device's life before the canvas is converted.
    TPDFPicasso Device;
    Device.UseGDIPlusModel(Canvas, GDIPlusSettings);
    // Another model means GDI+ was not taken up, so nothing is drawn.
    if (Device.GetModel() != pmGDIPlus) return 0;
    TMemoryStream In(AData);
    Device.DrawAnyImage(0, 0, Info.Width, Info.Height, In, int32_t(APage), false);
  }
  TPDFBitmap24 Bitmap;
  if (!Canvas.ToBitmap24(Bitmap)) return 0;
  FHDPI = Info.XRes;
  FVDPI = Info.YRes;
  FDPIUnits = 2;
  return NewImageFromBitmap(Bitmap);
}

}  // namespace zembra
