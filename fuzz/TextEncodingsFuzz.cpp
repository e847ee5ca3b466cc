// fuzz-link: pdf_core
// Text encodings, number texts and page ranges over any bytes: no crash, and
// the round trips that must hold do hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"

using namespace zembra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 16)) return 0;
  const ByteString Bytes(reinterpret_cast<const char*>(Data), Size);

  // Every converter setting over the bytes as UTF-8 and as 16-bit units.
  WideString Units((Size + 1) / 2, u'\0');
  for (size_t I = 0; I < Size; ++I) Units[I / 2] |= static_cast<char16_t>(Data[I] << (I % 2 ? 8 : 0));
  for (int Form = 0; Form <= 4; ++Form)
    for (int BOM = 0; BOM <= 2; ++BOM)
      for (int Err = 0; Err <= 4; ++Err) {
        WideString W;
        ByteString B;
        ConvertUTF8ToUTF16(Bytes, W, false, TUnicodeForm(Form), TBOMMode(BOM), TUnicodeErrorMode(Err));
        ConvertUTF16ToUTF8(Units, B, TUnicodeForm(Form), false, TBOMMode(BOM), TUnicodeErrorMode(Err));
        ConvertUTF16ToUTF16(Units, W, TUnicodeForm(Form), TUnicodeForm((Form + 1) % 5), TBOMMode(BOM),
                            TUnicodeErrorMode(Err));
      }

  // Decoded text survives a round trip through UTF-8 (a leading length
  // marker is removed on the way, by design); valid UTF-8 without a leading
  // mark comes back unchanged.
  const WideString Wide = UTF8ToWide(Bytes);
  const ByteString Back = WideToUTF8(Wide);
  const bool Marker = Wide.size() >= 2 && (Wide[0] & 0xFF00) == 0xE700 && (Wide[1] & 0xFF00) == 0xF800;
  if (!Marker && UTF8ToWide(Back) != Wide) abort();
  if (IsValidUTF8(Bytes) && !Marker && !(Size >= 3 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF) && Back != Bytes)
    abort();

  // PDF text strings: decoding never fails; encoding what was decoded from a
  // PDFDocEncoding string decodes to the same text.
  const WideString Text = PDFTextStringToWide(Bytes);
  PDFTextStringToUTF8(Bytes);
  UnicodeBytesToWide(Bytes);
  WinAnsiToPDFDocEncoding(Bytes);
  const ByteString Encoded = WideToPDFTextString(Text, false);
  if (Size >= 2 && Data[0] != 0xFE && Data[0] != 0xFF && Text.find(u'\uFFFD') == WideString::npos &&
      Text.size() >= 2 && !((Text[0] & 0xFF00) == 0xE700 && (Text[1] & 0xFF00) == 0xF800) &&
      PDFTextStringToWide(Encoded) != Text)
    abort();
  WideToPDFDocEncoding(Units);
  WideToPDFTextString(Units, true);
  StripLengthMarker(Units);

  // Number texts.
  DecimalStrToFloat(Bytes);
  StrToIntDefA(Bytes, 0);
  StrToInt64DefA(Bytes, 0);
  FloatToDecimalStr(Size % 12, DecimalStrToFloat(Bytes));

  // Page ranges against a large document: the list stays within the pages.
  TPageRangeOptions Options;
  Options.Sort = Size & 1;
  Options.KeepDuplicates = (Size >> 1) & 1;
  Options.FailDuplicate = (Size >> 2) & 1;
  const TZembraPageList Pages = ParsePageRanges(Bytes.substr(0, 64), 1, 100000, Options);
  for (int32_t P : Pages)
    if (P < 1 || P > 100000) abort();
  if (Options.Sort && !std::is_sorted(Pages.begin(), Pages.end())) abort();
  return 0;
}
