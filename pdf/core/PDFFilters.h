// Stream filters: Flate (zlib) with PNG and TIFF predictors, LZW, ASCII85 and
// ASCIIHex as byte functions, and the filter chain that decodes a stream's data
// through its /Filter and /DecodeParms entries.
//
// None of the decoders throws on bad data. Each caps its output with the
// engine-wide limit below and gives an empty result when the limit would be
// exceeded; damaged input gives an empty or partial result as each routine says.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFDictionary;
class TPDFStream;

// Largest output, in bytes, that one decoder call may produce (1 GiB unless
// changed). A decoder whose output would grow beyond it fails.
constexpr int64_t kDefaultFilterOutputLimit = int64_t(1) << 30;
int64_t GetFilterOutputLimit();
void SetFilterOutputLimit(int64_t ALimit);

// Parameters of the Flate and LZW decoders. Only the first four are read here.
struct TPDFFlateParms {
  int32_t Predictor = 1;
  int32_t Colors = 1;
  int32_t BitsPerComponent = 8;
  int32_t Columns = 1;
  bool ExpandedTo8Bit = false;
  ByteString ColorSpace;
};
using TPDFLZWParms = TPDFFlateParms;

// ---- Flate ----

// The zlib stream (header and Adler-32) of AData, packed by libdeflate at
// level 7 (tighter than zlib's default level); empty when AData is empty or
// packing fails.
ByteString FlateCompress(std::string_view AData);

// The inflated data. A data error or a truncated stream keeps what was decoded
// up to that point; any other zlib failure, a stream that asks for a preset
// dictionary, or output beyond the limit give an empty result.
ByteString FlateDecompress(std::string_view AData);

// Inflates, then undoes the predictor of AParms (UndoPredictor).
ByteString FlatePredictorDecode(std::string_view AData, const TPDFFlateParms& AParms);

// ---- Predictors ----

// Undoes the predictor of AParms on already decompressed data:
//   Predictor <= 1       the data unchanged;
//   Predictor 2          TIFF horizontal differencing, per component, for any
//                        BitsPerComponent from 1 to 16;
//   Predictor 3..9       rows copied unchanged;
//   Predictor >= 10      PNG row filters, each row led by its own type byte
//                        (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth; other type
//                        bytes leave the row as it is).
// Rows are ceil(BitsPerComponent * Colors * Columns / 8) bytes; a trailing
// partial row is dropped. Columns below 1, Colors outside 1..32,
// BitsPerComponent outside 1..16, or rows larger than the output limit give an
// empty result.
ByteString UndoPredictor(std::string_view AData, const TPDFFlateParms& AParms);

// ---- ASCII85 and ASCIIHex ----

// Decodes ASCII85 text ending with "~>" (blanks and line ends ignored, "z" for
// four zero bytes). Text without the end marker gives an empty result.
ByteString DecodeASCII85(std::string_view AData);

// ASCII85 text of AData: "z" for a group of four zero bytes, CR LF after a group
// that leaves more than 70 characters on the line, "~>" at the end.
ByteString EncodeASCII85(std::string_view AData);

// ---- LZW ----

// Bit order of the codes in LZW input: foTop most significant bit first (PDF,
// TIFF), foBottom least significant bit first (GIF).
enum TPDFLZWFillOrder { foBottom, foTop };

// LZW decoder for PDF streams, TIFF strips and GIF images. The settings are set
// directly by the caller; every Decompress call starts from a fresh table, so
// one object may decode several inputs in turn.
//
// Decoding ends at the end code or when the input holds no further whole code.
// An invalid code ends decoding and keeps what was decoded before it. With
// foTop order a code that would need a table entry beyond 4,095 fails the whole
// call (empty result); with foBottom order (GIF) the table simply stops growing,
// as a GIF encoder may defer its clear code. Output beyond the limit fails.
class TPDFLZWDecompressor {
 public:
  TPDFLZWFillOrder FFillOrder = foTop;
  bool FEarlyChange = false;
  // Code size after a clear code, 3 to 12 (9 for PDF and TIFF, the GIF
  // minimum code size + 1 for GIF); other values give an empty result.
  int32_t FInitialCodeSize = 9;

  ByteString Decompress(std::string_view AInput);
  // The same, then the predictor of AParms undone (UndoPredictor).
  ByteString Decompress(std::string_view AInput, const TPDFLZWParms& AParms);

 private:
  uint32_t ReadCode(uint32_t AEndCode);

  std::string_view FInput;
  uint64_t FBitPos = 0;
  uint32_t FCodeSize = 9;
};

// ---- Filter chain ----

// AData decoded through the filters named by ADict's /Filter (a name, or an
// array whose name items are taken in order; one reference followed) with the
// parameters of /DecodeParms, or /DP when that is absent. FlateDecode and Fl,
// ASCII85Decode and A85, ASCIIHexDecode and LZWDecode are decoded; any other
// filter passes its data on unchanged. A stage that fails passes on an empty
// string. Without /Filter (or without a dictionary) the data is returned as is.
ByteString DecodeFilterChain(const TPDFDictionary* ADict, std::string_view AData);

}  // namespace zembra
