// Pictures of pages written where LibreOffice's own image export cannot:
// TIFF files with every page, a chosen compression and a chosen colour layout
// (libtiff), and JPEG 2000 files (OpenJPEG). The pages come as PNG files that
// LibreOffice drew.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trevalo::tools {

// One page as 8-bit RGB samples, rows from the top.
struct TRasterPage {
  uint32_t FWidth = 0;
  uint32_t FHeight = 0;
  double FDpi = 0;  // 0 when unknown
  std::vector<uint8_t> FRGB;
};

// Reads a PNG file as RGB; transparent parts are laid on white. False, with
// AError set, when it cannot be read.
bool ReadPngPage(const std::string& AFileName, TRasterPage& APage, std::string& AError);

enum class TTiffColour { Rgb24, BlackWhite, Palette8 };
enum class TTiffCompression { None, PackBits, Lzw, Ccitt1D, CcittGroup3, CcittGroup4 };

// The TIFF settings of the image option set: tiffcolorspace ("24BitRGB",
// "BlackandWhite", "8BitPalette"), tiffcompression ("none", "Packbits",
// "LZWCompression", "CCITT-1D", "CCITT-Group3Fax", "CCITT-Group4Fax"),
// tiffbyteorder ("LittleEndian", "BigEndian") and onestriptiff ("true":
// the whole page in one strip). The CCITT codings hold black and white only,
// so they write black-and-white pages whatever the colour setting says.
struct TTiffOptions {
  TTiffColour FColour = TTiffColour::Rgb24;
  TTiffCompression FCompression = TTiffCompression::PackBits;
  bool FBigEndian = false;
  bool FOneStrip = false;
};

// False for a value that names no setting (the default is kept).
bool ParseTiffColour(const std::string& AValue, TTiffColour& AColour);
bool ParseTiffCompression(const std::string& AValue, TTiffCompression& ACompression);

// Writes the pages one after the other into one TIFF file.
class TTiffWriter {
public:
  TTiffWriter();
  ~TTiffWriter();
  TTiffWriter(const TTiffWriter&) = delete;
  TTiffWriter& operator=(const TTiffWriter&) = delete;

  bool Open(const std::string& AFileName, const TTiffOptions& AOptions, std::string& AError);
  bool AddPage(const TRasterPage& APage, std::string& AError);
  // Completes the file; false when any part of it failed.
  bool Close(std::string& AError);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// Writes one page as a JPEG 2000 file (JP2). AQuality 100 or more codes it
// losslessly; below that, the lower the quality the smaller the file.
bool WriteJpeg2000(const std::string& AFileName, const TRasterPage& APage, long AQuality, std::string& AError);

}  // namespace trevalo::tools
