/*
 * Turns the PNG of a page into RGB samples and encodes such samples as TIFF or JPEG 2000.
 * ReadPngPage fills a TRasterPage, which then goes either to a TTiffWriter, one AddPage per page
 * between Open and Close, or in a single call to WriteJpeg2000. The TIFF writer keeps the libtiff
 * handle, the options in force and a failure flag between calls, and a failed page makes Close
 * report failure too. Both encoders read FRGB as width x height x 3 bytes without row padding, so
 * a page must hold that many.
 */
#include "tools/support/ToolsRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

namespace trevalo::tools {

namespace {

// Largest page, in pixels, that is read back from LibreOffice's drawing.
constexpr uint64_t MaxPagePixels = 16384ull * 16384ull;

// The weights add up to 1000 and the 500 rounds to nearest, so white gives exactly 255 and the
// result fits a byte. Pure red gives (76245 + 500) / 1000 = 76, which AddPage counts as black.
uint8_t Luminance(const uint8_t* APixel)
{
  return static_cast<uint8_t>((APixel[0] * 299 + APixel[1] * 587 + APixel[2] * 114 + 500) / 1000);
}

// The index of a colour in the 6 x 6 x 6 colour cube of the palette.
uint8_t CubeIndex(const uint8_t* APixel)
{
  // Rounds a sample to the nearest of six levels 51 apart: 25 gives 0, 26 gives 1, 128 gives 3.
  // The colour (255, 128, 0) becomes 5 * 36 + 3 * 6 + 0 = 198.
  auto level = [](uint8_t AValue) { return (AValue * 5 + 127) / 255; };
  return static_cast<uint8_t>(level(APixel[0]) * 36 + level(APixel[1]) * 6 + level(APixel[2]));
}

void SilenceLibTiff()
{
  // The handlers are process-wide, and the static initialiser sets them just once. With them off
  // libtiff prints nothing, so its failures show only in return values.
  static const bool done = [] {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

bool ReadPngPage(const std::string& AFileName, TRasterPage& APage, std::string& AError)
{
  png_image image;
  // libpng expects a zeroed structure with the version set before the first read call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, AFileName.c_str())) {
    AError = std::string("the drawn page cannot be read: ") + image.message;
    return false;
  }
  // The width is widened first because a 32-bit product could wrap: 65536 x 65536 would become 0
  // and pass. The header has been read by now, so leaving here must release libpng's state.
  if (image.width == 0 || image.height == 0 || uint64_t(image.width) * image.height > MaxPagePixels) {
    png_image_free(&image);
    AError = "the drawn page has an impossible size";
    return false;
  }
  // Has to be set before the buffer is sized, since PNG_IMAGE_SIZE and the final read both follow
  // this format: three bytes per pixel, whatever the file holds.
  image.format = PNG_FORMAT_RGB;
  APage.FWidth = image.width;
  APage.FHeight = image.height;
  APage.FRGB.assign(PNG_IMAGE_SIZE(image), 0);
  const png_color white = {255, 255, 255};
  // A row stride of 0 means tightly packed rows, the layout the encoders index. This call releases
  // libpng's state on success and on failure, so no png_image_free follows.
  if (!png_image_finish_read(&image, &white, APage.FRGB.data(), 0, nullptr)) {
    AError = std::string("the drawn page cannot be read: ") + image.message;
    APage.FRGB.clear();
    return false;
  }
  return true;
}

bool ParseTiffColour(const std::string& AValue, TTiffColour& AColour)
{
  if (AValue == "24BitRGB")
    AColour = TTiffColour::Rgb24;
  else if (AValue == "BlackandWhite")
    AColour = TTiffColour::BlackWhite;
  else if (AValue == "8BitPalette")
    AColour = TTiffColour::Palette8;
  else
    return false;
  return true;
}

bool ParseTiffCompression(const std::string& AValue, TTiffCompression& ACompression)
{
  if (AValue == "none")
    ACompression = TTiffCompression::None;
  else if (AValue == "Packbits")
    ACompression = TTiffCompression::PackBits;
  else if (AValue == "LZWCompression")
    ACompression = TTiffCompression::Lzw;
  else if (AValue == "CCITT-1D")
    ACompression = TTiffCompression::Ccitt1D;
  else if (AValue == "CCITT-Group3Fax")
    ACompression = TTiffCompression::CcittGroup3;
  else if (AValue == "CCITT-Group4Fax")
    ACompression = TTiffCompression::CcittGroup4;
  else
    return false;
  return true;
}

// Keeps the libtiff types out of the header. FFile is null before Open, after a failed Open and
// after Close.
struct TTiffWriter::TState {
  TIFF* FFile = nullptr;
  TTiffOptions FOptions;
  // Set by AddPage and not cleared again, so no page is added after a broken one.
  bool FFailed = false;
};

TTiffWriter::TTiffWriter() : FState(std::make_unique<TState>()) {}

TTiffWriter::~TTiffWriter()
{
  if (FState->FFile)
    TIFFClose(FState->FFile);
}

bool TTiffWriter::Open(const std::string& AFileName, const TTiffOptions& AOptions, std::string& AError)
{
  SilenceLibTiff();
  FState->FOptions = AOptions;
  // Only the stored copy is changed, and AddPage reads that copy, so a CCITT coding always meets
  // 1-bit samples.
  if (AOptions.FCompression == TTiffCompression::Ccitt1D || AOptions.FCompression == TTiffCompression::CcittGroup3 ||
      AOptions.FCompression == TTiffCompression::CcittGroup4)
    FState->FOptions.FColour = TTiffColour::BlackWhite;
  // The second letter is the byte order, not a binary flag: b for big-endian, l for little-endian.
  FState->FFile = TIFFOpen(AFileName.c_str(), AOptions.FBigEndian ? "wb" : "wl");
  if (!FState->FFile) {
    AError = "the image file cannot be written";
    return false;
  }
  return true;
}

// Tags come first, then the rows, then the directory, because libtiff fixes the layout once data
// is written. Without an open file, or after an earlier failure, it returns false and leaves
// AError as it was.
bool TTiffWriter::AddPage(const TRasterPage& APage, std::string& AError)
{
  TIFF* tif = FState->FFile;
  const TTiffOptions& o = FState->FOptions;
  if (!tif || FState->FFailed)
    return false;
  const uint32_t w = APage.FWidth, h = APage.FHeight;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  if (APage.FDpi > 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(APage.FDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(APage.FDpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  uint16_t compression = COMPRESSION_NONE;
  switch (o.FCompression) {
  case TTiffCompression::None: compression = COMPRESSION_NONE; break;
  case TTiffCompression::PackBits: compression = COMPRESSION_PACKBITS; break;
  case TTiffCompression::Lzw: compression = COMPRESSION_LZW; break;
  case TTiffCompression::Ccitt1D: compression = COMPRESSION_CCITTRLE; break;
  case TTiffCompression::CcittGroup3: compression = COMPRESSION_CCITTFAX3; break;
  case TTiffCompression::CcittGroup4: compression = COMPRESSION_CCITTFAX4; break;
  }
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);

  tmsize_t rowBytes = 0;
  switch (o.FColour) {
  case TTiffColour::Rgb24:
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    rowBytes = tmsize_t(w) * 3;
    break;
  case TTiffColour::BlackWhite:
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    // Rounded up to whole bytes: 10 pixels take 2 bytes.
    rowBytes = (tmsize_t(w) + 7) / 8;
    break;
  case TTiffColour::Palette8: {
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    // The inverse of CubeIndex, scaled to 16 bits: 5 * 51 * 257 = 65535. Entry 198 gives levels 5,
    // 3, 0. Entries 216 to 255 stay black and no pixel uses them.
    for (int i = 0; i < 216; ++i) {
      red[i] = static_cast<uint16_t>((i / 36) * 51 * 257);
      green[i] = static_cast<uint16_t>(((i / 6) % 6) * 51 * 257);
      blue[i] = static_cast<uint16_t>((i % 6) * 51 * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    rowBytes = tmsize_t(w);
    break;
  }
  }
  // The default strip size is worked out from the row size and the compression, so this must
  // follow those tags.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, o.FOneStrip ? h : TIFFDefaultStripSize(tif, 0));

  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = APage.FRGB.data() + size_t(y) * w * 3;
    switch (o.FColour) {
    case TTiffColour::Rgb24: std::memcpy(row.data(), src, row.size()); break;
    case TTiffColour::BlackWhite:
      std::fill(row.begin(), row.end(), 0);
      // Zero bits are white under MINISWHITE, so only dark pixels set one. The leftmost pixel is
      // the top bit: x = 10 sets 0x20 in byte 1.
      for (uint32_t x = 0; x < w; ++x)
        if (Luminance(src + x * 3) < 128)
          row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      break;
    case TTiffColour::Palette8:
      for (uint32_t x = 0; x < w; ++x)
        row[x] = CubeIndex(src + x * 3);
      break;
    }
    if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
      FState->FFailed = true;
      AError = "the image file cannot be written";
      return false;
    }
  }
  // Ends this page and starts an empty directory, which is why each call sets all tags anew.
  if (!TIFFWriteDirectory(tif)) {
    FState->FFailed = true;
    AError = "the image file cannot be written";
    return false;
  }
  return true;
}

bool TTiffWriter::Close(std::string& AError)
{
  bool ok = FState->FFile && !FState->FFailed;
  if (FState->FFile) {
    // TIFFClose returns nothing, so the flush is the last chance to see a write error. It stands
    // left of the && to run even when ok is already false.
    ok = TIFFFlush(FState->FFile) == 1 && ok;
    TIFFClose(FState->FFile);
    FState->FFile = nullptr;
  }
  if (!ok && AError.empty())
    AError = "the image file cannot be written";
  return ok;
}

bool WriteJpeg2000(const std::string& AFileName, const TRasterPage& APage, long AQuality, std::string& AError)
{
  const uint32_t w = APage.FWidth, h = APage.FHeight;
  if (w == 0 || h == 0) {
    AError = "the page is empty";
    return false;
  }
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  if (AQuality >= 100) {
    parameters.tcp_rates[0] = 0;  // lossless
  } else {
    parameters.irreversible = 1;
    // The rate is a compression ratio: quality 99 gives 1.5, 75 gives 13.5, and 1 or less gives
    // 50.5.
    parameters.tcp_rates[0] = static_cast<float>(1.0 + (100.0 - std::clamp(AQuality, 1L, 99L)) / 2.0);
  }
  // Each further resolution level halves the smallest side.
  int levels = 1;
  // OpenJPEG refuses more levels than the image size allows. A smallest side of 1 gets one level,
  // 3 gets two, and 32 or more gets the full six.
  while (levels < 6 && (std::min(w, h) >> levels) >= 1)
    ++levels;
  parameters.numresolution = levels;

  opj_image_cmptparm_t components[3];
  std::memset(components, 0, sizeof components);
  for (auto& c : components) {
    c.dx = c.dy = 1;
    c.w = w;
    c.h = h;
    c.prec = 8;
    c.sgnd = 0;
  }
  opj_image_t* image = opj_image_create(3, components, OPJ_CLRSPC_SRGB);
  if (!image) {
    AError = "the JPEG 2000 image cannot be made";
    return false;
  }
  image->x0 = image->y0 = 0;
  image->x1 = w;
  image->y1 = h;
  const size_t pixels = size_t(w) * h;
  // Splits the interleaved samples into one plane per colour: the green of pixel 2 comes from
  // FRGB[7].
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c)
      image->comps[c].data[i] = APage.FRGB[i * 3 + c];

  bool ok = false;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  opj_stream_t* stream = nullptr;
  if (codec && opj_setup_encoder(codec, &parameters, image)) {
    // The file is opened only after the encoder has accepted the settings. Start, encode and end
    // must run in this order, and the first failure skips the rest.
    stream = opj_stream_create_default_file_stream(AFileName.c_str(), OPJ_FALSE);
    ok = stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
         opj_end_compress(codec, stream);
  }
  if (stream)
    opj_stream_destroy(stream);
  if (codec)
    opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok)
    AError = "the JPEG 2000 image cannot be written";
  return ok;
}

}  // namespace trevalo::tools
