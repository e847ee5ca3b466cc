// The engine's "system code page": one setting, Windows-1252 by default, with
// our own byte <-> UTF-16 tables. Nothing here consults the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Code pages with a table here: the single-byte Windows code pages 874 and
// 1250-1258, the OEM code pages 437, 850 and 852, Mac Roman (10000) and
// ISO 8859-1 (28591). The double-byte code pages (932, 936, 949, 950, 1361)
// have none.
bool IsCodePageSupported(int ACodePage);

// The current setting (1252 unless changed). Setting an unsupported code page
// is refused and returns false.
int GetSystemCodePage();
bool SetSystemCodePage(int ACodePage);

// One byte of the current code page as UTF-16. Bytes the code page leaves
// undefined map to the unit of the same value, so every byte round-trips.
char16_t CodePageByteToWide(uint8_t AByte);
// The byte of the current code page for AChar, or -1 when it has none.
int WideToCodePageByte(char16_t AChar);

// Whole strings through the current code page; characters without a byte
// become ADefault.
std::u16string CodePageToWide(std::string_view AText);
std::string WideToCodePage(std::u16string_view AText, char ADefault = '?');

// The same through a named code page (the current one when unsupported).
std::u16string CodePageToWide(int ACodePage, std::string_view AText);
std::string WideToCodePage(int ACodePage, std::u16string_view AText, char ADefault = '?');

// Simple case mapping of one UTF-16 unit (Latin, Greek and Cyrillic letters);
// other units come back unchanged.
char16_t WideCharUpper(char16_t AChar);
char16_t WideCharLower(char16_t AChar);

// Collation of two texts: letters ordered alphabetically without regard to
// case first; with ACaseSensitive an otherwise equal pair is ordered lower
// case before upper case. Negative, zero or positive.
int CompareWide(std::u16string_view A, std::u16string_view B, bool ACaseSensitive);
// The same for byte strings read in the current code page (whole lengths,
// zero bytes included).
int CompareCodePageText(std::string_view A, std::string_view B, bool ACaseSensitive);

}  // namespace platform
