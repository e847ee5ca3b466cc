// fuzz-link: pdf_core
// Cross-reference reader: any bytes, read as a whole file, end with a result
// (no crash, hang or huge allocation); every reported entry has an object
// number within the PDF limit, and offsets handed to ReadXRef directly
// (including ones past the end) end the same way; so does the scan for
// object headers that repairs a damaged table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf/core/PDFXRefReader.h"

using namespace zembra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 20)) return 0;
  TMemoryStream M(ByteString(reinterpret_cast<const char*>(Data), Size));
  TPDFXRefReader R(&M);
  int64_t Items = 0;
  R.OnXRefItem = [&](int32_t O, int64_t, int32_t, char) {
    if (O < 0 || O > kMaxPDFObjectNumber) abort();
    ++Items;
  };
  R.OnXRefTrailer = [](const ByteString&) {};
  R.OnXRefRead = [](int64_t) {};
  const int64_t Start = R.FindXRefPos();
  if (Start < 0) abort();
  (void)R.ReadXRef(Start);
  // The first bytes as a start offset, wherever it points.
  if (Size >= 2) (void)R.ReadXRef((int64_t(Data[0]) << 8 | Data[1]) % (int64_t(Size) + 16));
  if (Items > TPDFXRefReader::kEntryBudget * 2) abort();
  // The repair scan: every header it reports lies inside the bytes, with
  // numbers inside the limits, and it reports no more than the bytes hold.
  const TPDFFileScan Scan = PDFScanObjects(M);
  if (Scan.Objects.size() > Size / 7 + 1) abort();
  for (const TPDFScannedObject& O : Scan.Objects)
    if (O.Pos < 0 || O.Pos >= static_cast<int64_t>(Size) || O.ObjNum > kMaxPDFObjectNumber || O.GenNum > 65535) abort();
  (void)TPDFXRefReader::XRefStreamHeaderComplete(ByteString(reinterpret_cast<const char*>(Data), Size));
  return 0;
}
