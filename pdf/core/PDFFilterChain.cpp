// The filter chain: a stream's data decoded through /Filter and /DecodeParms.
#include <vector>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFObjects.h"

namespace zembra {

namespace {

// Predictor, Colors, BitsPerComponent and Columns of a parameter dictionary
// (defaults 1, 1, 8, 1 also without one).
TPDFFlateParms ReadPredictorParms(const TPDFDictionary* AParms) {
  TPDFFlateParms parms;
  if (AParms) {
    parms.Colors = AParms->IntegerFor("Colors", 1);
    parms.BitsPerComponent = AParms->IntegerFor("BitsPerComponent", 8);
    parms.Columns = AParms->IntegerFor("Columns", 1);
    parms.Predictor = AParms->IntegerFor("Predictor", 1);
  }
  return parms;
}

// Runs one step of the chain. A Flate step goes through the predictor only when its dictionary
// asks for one greater than 1; without a dictionary the inflated bytes are final.
ByteString ApplyFilter(const ByteString& AName, const TPDFDictionary* AParms, ByteString AData) {
  if (AName == "FlateDecode" || AName == "Fl") {
    if (!AParms) return FlateDecompress(AData);
    const TPDFFlateParms parms = ReadPredictorParms(AParms);
    return parms.Predictor > 1 ? FlatePredictorDecode(AData, parms) : FlateDecompress(AData);
  }
  if (AName == "ASCII85Decode" || AName == "A85") return DecodeASCII85(AData);
  if (AName == "ASCIIHexDecode") return TPDFStructure::DecodeHex("<" + AData + ">");
  if (AName == "LZWDecode") {
    TPDFLZWDecompressor lzw;
    // PDF packs LZW codes from the high bit down and starts at 9 bits: 256 byte values plus the
    // clear and end codes, 256 and 257, do not fit in 8.
    lzw.FFillOrder = foTop;
    lzw.FInitialCodeSize = 9;
    lzw.FEarlyChange = (AParms ? AParms->IntegerFor("EarlyChange", 1) : 1) == 1;
    return lzw.Decompress(AData, ReadPredictorParms(AParms));
  }
  return AData;  // a filter without a decoder here: passed over
}

}  // namespace

ByteString DecodeFilterChain(const TPDFDictionary* ADict, std::string_view AData) {
  ByteString data(AData);
  if (!ADict) return data;

  std::vector<ByteString> filters;
  const TPDFObject* filter = ADict->ValueFor("Filter");
  if (const auto* name = AsName(filter)) {
    filters.push_back(name->FValue);
  } else if (const auto* array = AsArray(filter)) {
    for (int32_t i = 0; i < array->Count(); ++i)
      if (const auto* item = AsName(array->GetItem(i))) filters.push_back(item->FValue);
  }
  if (filters.empty()) return data;

  // One slot per filter, null where a filter has no parameters. The filter list is not empty here,
  // so slot 0 exists for a lone dictionary.
  std::vector<const TPDFDictionary*> parms(filters.size(), nullptr);
  const TPDFObject* decodeParms = ADict->ValueFor("DecodeParms");
  if (!decodeParms) decodeParms = ADict->ValueFor("DP");
  if (const auto* dict = AsDictionary(decodeParms)) {
    parms[0] = dict;
  } else if (const auto* array = AsArray(decodeParms)) {
    // Parameters pair with filters by index. Entries past the last filter are ignored, and one
    // that is no dictionary, such as null, leaves its slot null.
    for (int32_t i = 0; i < array->Count() && size_t(i) < filters.size(); ++i)
      parms[size_t(i)] = AsDictionary(array->GetItem(i));
  }

  // The first name is the outermost encoding: for ASCII85Decode followed by FlateDecode the text
  // becomes bytes first, and those are then inflated.
  for (size_t i = 0; i < filters.size(); ++i) data = ApplyFilter(filters[i], parms[i], std::move(data));
  return data;
}

}  // namespace zembra
