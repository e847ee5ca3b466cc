// Text encodings: UTF-8 <-> 16-bit Unicode forms, and PDF text strings
// (PDFDocEncoding, or UTF-16BE behind FE FF, or UTF-8 behind EF BB BF).
#pragma once

#include <cstdint>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

// Wide strings hold 16-bit units in memory order. A 16-bit "form" on the
// converter side describes how the units of a wide string are to be read or
// written: the big-endian forms hold byte-swapped units, so that the string's
// bytes in memory are in that byte order.
enum TUnicodeForm : uint8_t { ufNone = 0, ufUTF16LE = 1, ufUTF16BE = 2, ufUCS2LE = 3, ufUCS2BE = 4 };
enum TBOMMode : uint8_t { bmKeep = 0, bmStrip = 1, bmWrite = 2 };
enum TUnicodeErrorMode : uint8_t { emStopClear = 0, emStop = 1, emSkip = 2, emReplace = 3, emKeep = 4 };

// 256 Unicode values indexed by PDFDocEncoding byte.
extern const uint16_t PDFDocEncodingTable[256];

// The converters return true unless the call failed (ufNone, a Reserved flag
// set) or an invalid character was met in mode emStopClear or emStop.
bool ConvertUTF8ToUTF16(std::string_view ASource, WideString& ADest, bool AReserved, TUnicodeForm ATarget,
                        TBOMMode ABOM, TUnicodeErrorMode AErrors);
bool ConvertUTF16ToUTF16(std::u16string_view ASource, WideString& ADest, TUnicodeForm ASourceForm,
                         TUnicodeForm ATarget, TBOMMode ABOM, TUnicodeErrorMode AErrors);
bool ConvertUTF16ToUTF8(std::u16string_view ASource, ByteString& ADest, TUnicodeForm ASourceForm, bool AReserved,
                        TBOMMode ABOM, TUnicodeErrorMode AErrors);

// The PDFDocEncoding code of a character, -1 when it has none.
int PDFDocCodeOf(char16_t ACh);
// PDFDocEncoding bytes when every character has a code, AForceUnicode is
// false and the bytes do not begin like a byte order mark; else FE FF
// followed by UTF-16BE. Empty for empty text.
ByteString WideToPDFTextString(std::u16string_view AText, bool AForceUnicode = false);
// The one decoder of PDF text strings. FE FF: UTF-16BE (an odd last byte
// becomes the high byte of one more unit); EF BB BF: UTF-8; FF FE: UTF-16LE;
// else PDFDocEncoding byte by byte.
WideString PDFTextStringToWide(std::string_view AText);
// The same text as UTF-8.
ByteString PDFTextStringToUTF8(std::string_view AText);
// PDFDocEncoding, "?" for characters without a code; one byte per unit.
ByteString WideToPDFDocEncoding(std::u16string_view AText);
// Windows-1252 bytes mapped to PDFDocEncoding byte by byte through
// WinAnsiToPDFDocTable; a text starting with FE FF is returned unchanged.
ByteString WinAnsiToPDFDocEncoding(std::string_view AText);
// 256 bytes, a one-to-one map: a Windows-1252 byte whose character
// PDFDocEncoding has goes to that code; the nine bytes left over (0x1A, 0x1F,
// 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xA0, 0xAD) take the nine codes left over.
const uint8_t* WinAnsiToPDFDocTable();
// Each byte widened; bytes above 126 become U+FFFD.
WideString ASCIIToWide(std::string_view AText);
// Units up to U+00FF as bytes; others left out.
ByteString WideToLatin1(std::u16string_view AText);

// Fixed-setting wrappers of the converters.
// UTF-8 to wide; invalid sequences become U+FFFD; a leading BOM is dropped.
WideString UTF8ToWide(std::string_view AText);
// True when AText is well-formed UTF-8 without noncharacters.
bool IsValidUTF8(std::string_view AText);
// StripLengthMarker, then UTF-16 to UTF-8; unpaired surrogates become U+FFFD;
// a leading U+FEFF is dropped and no BOM is written.
ByteString WideToUTF8(std::u16string_view AText);
// FE FF (at least two bytes): UTF-16BE with the mark dropped and an odd last
// byte padded; otherwise UTF8ToWide.
WideString UnicodeBytesToWide(std::string_view AText);

}  // namespace zembra
