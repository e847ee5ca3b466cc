// Helpers the whole engine shares: byte-string and wide-string routines,
// number formats of PDF text, PDF dates, page ranges, unique identifiers,
// paper sizes and files opened by wide name.
//
// Positions count from 1, as in the engine's string conventions; 0 means
// "absent".
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

// Raised by the conversions without a default (StrToIntA, StrToFloatA).
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

// ---------------------------------------------------------------------------
// Byte strings

// 1-based position of the first ASub in AS, 0 when absent (or ASub empty).
int32_t PosA(std::string_view ASub, std::string_view AS);
// Substring from 1-based AIndex of ACount bytes; out-of-range parts are cut.
ByteString CopyA(std::string_view AS, int64_t AIndex, int64_t ACount);
// Without leading and trailing blanks and control characters (bytes <= 0x20).
ByteString TrimA(std::string_view AS);
// ASCII letters only; other bytes are left as they are.
ByteString UpperCaseA(std::string_view AS);
ByteString LowerCaseA(std::string_view AS);

ByteString IntToStrA(int64_t AValue);
// Upper-case hexadecimal of at least ADigits digits of an unsigned value.
ByteString IntToHexBitsA(uint64_t AValue, int ADigits);
// Upper-case hexadecimal of at least ADigits digits. A negative value of a
// type of up to 32 bits is written as its 32-bit two's complement (8 digits),
// a negative 64-bit one as 16 digits.
template <std::integral T>
ByteString IntToHexA(T AValue, int ADigits) {
  if constexpr (sizeof(T) <= 4)
    return IntToHexBitsA(static_cast<uint32_t>(AValue), ADigits);
  else
    return IntToHexBitsA(static_cast<uint64_t>(AValue), ADigits);
}
// Decimal (optional sign) or hexadecimal after "$" (also "0x"); leading
// blanks are skipped, nothing may follow the digits. StrToIntA raises
// EConvertError on bad text or overflow.
int32_t StrToIntA(std::string_view AS);
int32_t StrToIntDefA(std::string_view AS, int32_t ADefault);
int64_t StrToInt64DefA(std::string_view AS, int64_t ADefault);

// Default float text: up to 15 significant digits, "." as separator, exponent
// form ("1E20", "1E-5") for very large or small magnitudes.
ByteString FloatToStrA(double AValue);
// Raises EConvertError on bad text. Accepts "." as separator.
double StrToFloatA(std::string_view AS);
// Format patterns: sections "pos;neg;zero", digit placeholders "0" and "#",
// "." decimal point, "," thousands separator, "E+"/"E-"/"e+"/"e-" exponent,
// quoted literals ('...' or "..."), "\" escapes; "." is the separator.
ByteString FormatFloatA(std::string_view AFormat, double AValue);
// Date patterns: yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss z zzz
// am/pm ampm, "/" "-" ":" and quoted literals; "m" after "h" means minutes.
ByteString FormatDateTimeA(std::string_view AFormat, TDateTime AValue);

// Replaces every occurrence of APattern, case-sensitively, left to right;
// the search resumes behind each inserted text. AFlags is accepted, unused.
ByteString StringReplaceA(std::string_view AS, std::string_view APattern, std::string_view ANewPattern,
                          int AFlags = 0);

ByteString BoolToTF(bool AValue);
bool TFToBool(std::string_view AS);  // true exactly for "T"
// All exponent bits set and a non-zero mantissa.
bool IsSingleNaN(uint32_t ABits);

// ---------------------------------------------------------------------------
// Wide strings

enum TReplaceFlag : int { rfReplaceAll = 1, rfIgnoreCase = 2 };
// rfReplaceAll replaces every occurrence, otherwise only the first;
// rfIgnoreCase compares upper-cased copies.
WideString StringReplaceW(std::u16string_view AS, std::u16string_view APattern, std::u16string_view ANewPattern,
                          int AFlags);
// Without leading and trailing U+0020.
WideString WideTrimBlanks(std::u16string_view AS);
// Inserts ASub before 1-based AIndex (clamped to 1 .. length + 1).
void WideInsert(std::u16string_view ASub, WideString& AS, int64_t AIndex);
int32_t WidePos(std::u16string_view ASub, std::u16string_view AS);
// One character per byte, character code = byte value.
WideString BytesToWideString(std::string_view AS);
WideString BytesToUnicodeString(std::string_view AS);
// The low byte of each character.
ByteString WideToBytes(std::u16string_view AS);
// Through the engine's system code page ("?" for characters without a byte).
ByteString WideToAnsi(std::u16string_view AS);
// The other way, for texts the engine stores in the system code page.
WideString AnsiToWide(std::string_view AS);
// Two leading units 0xE7xx 0xF8xx give the length L of the text behind them
// ((low byte of the second) * 256 + low byte of the first): the L units after
// them (at most the rest). Otherwise AS itself.
WideString StripLengthMarker(std::u16string_view AS);

// ---------------------------------------------------------------------------
// Numbers in PDF text

// Default decimals of numbers written in PDF text.
constexpr int kDefaultPDFPrecNum = 4;

// At most ADecimals fraction digits, rounded half away from zero, trailing
// zeros and a bare point dropped, at least one integer digit, "." whatever the
// locale, never an exponent. NaN and infinities give "0"; "-0" gives "0".
ByteString FloatToDecimalStr(int ADecimals, double AValue);
// The same text appended to AOut.
void AppendDecimal(ByteString& AOut, int ADecimals, double AValue);
// FloatToDecimalStr padded with "0" on the left to AWidth; a negative value
// gives "-" and the padded text of its magnitude in AWidth - 1.
ByteString FloatToZeroPaddedStr(int AWidth, int ADecimals, double AValue);
// Decimal text padded with "0" to AWidth; a negative value gives AWidth zeros.
ByteString IntToZeroPaddedStr(int64_t AValue, int AWidth);
// After trimming: only "0123456789.-", at most one ".", "-" only in front.
// The empty text passes.
bool IsDecimalString(std::string_view AS);
// 0 when !IsDecimalString. Up to 9 fraction digits count (more are ignored,
// not rounded).
double DecimalStrToFloat(std::string_view AS);
// The reader of numbers in PDF bytes and in the engine's own number texts
// (with FloatToDecimalStr and FloatToStrA as writers): after trimming, an
// optional sign, digits with at most one ".", and an optional exponent
// ("1E-5"); "." whatever the locale. Anything else, or a value that is not
// finite, answers false and leaves AValue alone. Never use strtod, stod,
// atof or a "%f"-style format for PDF bytes: they follow LC_NUMERIC.
bool ReadNumberText(std::string_view AText, double& AValue);
// ReadNumberText's value, or ADefault.
double NumberTextOr(std::string_view AText, double ADefault);

// ---------------------------------------------------------------------------
// Dates

struct TSystemTime {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// The current local time.
TDateTime DateTimeNow();
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                         int AMilliseconds = 0);
// Calendar fields of a date-time (proleptic Gregorian calendar).
void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute,
                    int& ASecond, int& AMilliseconds);

// "D:" yyyymmddhhmmss and the UTC offset of the instant: "Z" for 0, else
// "+hh'mm'" (east of UTC) or "-hh'mm'".
ByteString PDFDateNow();
// AValue is local time; with AShiftToLocal it is UTC and is written as the
// local time of that instant.
ByteString DateTimeToPDFDate(bool AShiftToLocal, TDateTime AValue);
// Milliseconds from ATime (local unless AIsUTC) to now, clamped to 32 bits.
int32_t MillisecondsSince(const TSystemTime& ATime, bool AIsUTC);

// ---------------------------------------------------------------------------
// Page ranges

// How ParsePageRanges treats what it meets. Every flag is named, so callers
// set exactly the ones they mean.
struct TPageRangeOptions {
  bool FailOutOfRange = false;  // a page outside First..Last fails the whole list
  bool FailBadChar = false;     // a character other than "0123456789,-" fails
  bool FailDuplicate = false;   // a page met twice fails
  bool KeepDuplicates = false;  // a page met twice is listed again
  bool Sort = false;            // the result is sorted ascending
};

// Ranges separated by ","; "A-B" runs up or down; a single number is one
// page; parts that do not parse are skipped. Failure gives an empty list.
TZembraPageList ParsePageRanges(std::string_view AText, int32_t AFirst, int32_t ALast,
                                const TPageRangeOptions& AOptions);

// ---------------------------------------------------------------------------
// Unique identifiers

// 8 lower-case hexadecimal digits from secure random bytes, new on each call.
ByteString GenerateUniqueID();

// ---------------------------------------------------------------------------
// Paper sizes

struct TPaperSize {
  const char* Name;
  double Width;   // millimetres, portrait
  double Height;
};
constexpr int kPaperSizeCount = 49;
extern const std::array<TPaperSize, kPaperSizeCount> PaperSizes;
// Position of a paper name (case-insensitive), -1 when unknown.
int FindPaperSize(std::string_view AName);

// ---------------------------------------------------------------------------
// Files by wide name (converted to UTF-8 for the operating system)

// File open modes: bits 0-1 access (0 read, 1 write, 2 read and write);
// bits 4-7 sharing (0/1 exclusive, 2 deny write, 3 deny read, 4 deny none);
// a high byte of 0xFF creates (or truncates) the file for reading and writing.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFF00;

// The operating system's name of a wide file name (UTF-8).
std::string WideToFileSystemName(std::u16string_view AName);

bool WideFileExists(const WideString& AName);
bool WideDirectoryExists(const WideString& AName);
bool WideDeleteFile(const WideString& AName);
// The name leads to a regular file that no folder lists: a file made without a
// name and reached through its descriptor ("/proc/self/fd/N"). Nobody else
// can see such a file, so it is written in place instead of being replaced.
bool WideFileIsUnnamed(const WideString& AName);
// Paths use "/" as the folder delimiter.
WideString WideExtractFileName(const WideString& APath);
WideString WideExtractFilePath(const WideString& APath);
WideString WideExtractFileExt(const WideString& APath);
WideString WideChangeFileExt(const WideString& APath, const WideString& AExt);
// Absolute, with "." and ".." resolved (the file need not exist).
WideString WideExpandFileName(const WideString& APath);
// Whether two names lead to one file: the same file on disk (device and inode,
// links followed), or, where either name leads nowhere, the same absolute name
// (WideExpandFileName). An empty name leads to no file.
bool SameFile(const WideString& A, const WideString& B);
// Whether an output may be written at APath. Nothing there yet: yes (whether
// the folder takes a new file shows when it is written). An existing entry is
// replaced by renaming a finished file over it, so it must be a regular file
// (or a link to one) that carries a write permission and that this process
// may write, in a folder this process may write; folders, devices, pipes and
// read-only files are never replaced. A file without a name (see
// WideFileIsUnnamed) is written in place and may always be.
bool CanReplace(const WideString& APath);

class TZembraWideFileStream : public TStream {
 public:
  // Raises EFCreateError("Error") when the file cannot be created or opened.
  TZembraWideFileStream(const WideString& AFileName, uint16_t AMode);
  TZembraWideFileStream(const WideString& AFileName, uint16_t AMode, uint32_t ARights);
  ~TZembraWideFileStream() override;

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t GetSize() override;
  // Seeks there and truncates; raises EStreamError on failure.
  void SetSize(int64_t ANewSize) override;
  // Closes the file now; false when the system reports an error (a write it
  // had delayed failed). The stream can do nothing more afterwards.
  bool Close();

  int Handle() const { return FHandle; }

 private:
  int FHandle = -1;
};

// A new stream; raises EFCreateError when the file cannot be opened or created.
std::unique_ptr<TZembraWideFileStream> OpenWideFileStream(const WideString& AFileName, uint16_t AMode);
// With a create mode the file is created (or truncated) and closed; otherwise
// whether it can be opened in AMode. Never raises.
bool WideFileCanOpen(const WideString& AFileName, uint16_t AMode);

// Inserts ABytes at APosition of AStream (positions past the end append).
// The stream position afterwards is the old one, moved by the length of
// ABytes when it was at or after APosition.
void InsertIntoMemoryStream(TMemoryStream& AStream, std::string_view ABytes, int64_t APosition);

}  // namespace zembra
