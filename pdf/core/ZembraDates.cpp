// Date-times of the engine and PDF date strings.
#include "pdf/core/ZembraDates.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Day numbers count from 1899-12-30 as day 0, so earlier dates are negative.
constexpr double kMinDateTime = -693593.0;         // 0001-01-01
// Times 86400000 this fraction rounds to 86399999 ms, so a clamped value never rounds up into the
// year 10000.
constexpr double kMaxDateTime = 2958465.99999999;  // 9999-12-31 23:59:59.999
constexpr int64_t kUnixEpochDays = 25569;          // 1970-01-01 as a TDateTime
constexpr int64_t kMSecsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t Y, int64_t M, int64_t D) {
  // Years are counted from March: January and February belong to the year before, which puts a
  // leap day last in its year.
  Y -= M <= 2;
  const int64_t LEra = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t LYoe = Y - LEra * 400;
  // Day of the March-based year, from 0. The term (153 * m + 2) / 5 is the number of days before
  // month m: 0 for March, 31 for April.
  const int64_t LDoy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int64_t LDoe = LYoe * 365 + LYoe / 4 - LYoe / 100 + LDoy;
  // For 1970-01-01 this is era 4 and day 135080 within it: 4 * 146097 + 135080 - 719468 = 0.
  return LEra * 146097 + LDoe - 719468;
}

void CivilFromDays(int64_t Z, int& AYear, int& AMonth, int& ADay) {
  Z += 719468;
  // Integer division truncates toward zero, so a negative day is shifted first to round down. That
  // keeps LDoe within 0 to 146096.
  const int64_t LEra = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int64_t LDoe = Z - LEra * 146097;
  // The leap days passed so far are taken out before dividing by 365, or the last days of a long
  // run would fall into the next year.
  const int64_t LYoe = (LDoe - LDoe / 1460 + LDoe / 36524 - LDoe / 146096) / 365;
  const int64_t LDoy = LDoe - (365 * LYoe + LYoe / 4 - LYoe / 100);
  const int64_t LMp = (5 * LDoy + 2) / 153;
  ADay = static_cast<int>(LDoy - (153 * LMp + 2) / 5 + 1);
  AMonth = static_cast<int>(LMp < 10 ? LMp + 3 : LMp - 9);
  AYear = static_cast<int>(LYoe + LEra * 400 + (AMonth <= 2));
}

double ClampDateTime(double AValue) {
  // NaN and infinities become day 0. The clamp would not catch a NaN, and llround has no defined
  // result for one.
  if (!std::isfinite(AValue)) return 0;
  return std::clamp(AValue, kMinDateTime, kMaxDateTime);
}

// Milliseconds since 1970-01-01 00:00 of a date-time read as UTC.
int64_t DateTimeToEpochMSecs(double AValue) {
  // Rounded, not truncated: most times of day have no exact binary fraction, and cutting could
  // lose a millisecond.
  return static_cast<int64_t>(std::llround(ClampDateTime(AValue) * kMSecsPerDay)) - kUnixEpochDays * kMSecsPerDay;
}

ByteString Two(int AValue) { return IntToZeroPaddedStr(AValue, 2); }

// "Z", or the sign and "hh'mm'" of an offset east of UTC in minutes.
ByteString ZonePart(int64_t AOffsetMinutes) {
  if (AOffsetMinutes == 0) return "Z";
  // The sign is split off first so that hours and minutes come from a non-negative number: -210
  // gives "-03'30'".
  const char LSign = AOffsetMinutes > 0 ? '+' : '-';
  const int64_t LAbs = AOffsetMinutes < 0 ? -AOffsetMinutes : AOffsetMinutes;
  return ByteString(1, LSign) + Two(static_cast<int>(LAbs / 60)) + "'" + Two(static_cast<int>(LAbs % 60)) + "'";
}

ByteString FormatPDFDate(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                         int64_t AOffsetMinutes) {
  return "D:" + IntToZeroPaddedStr(AYear, 4) + Two(AMonth) + Two(ADay) + Two(AHour) + Two(AMinute) + Two(ASecond) +
         ZonePart(AOffsetMinutes);
}

// The local calendar time and UTC offset (minutes east) of an instant.
bool LocalTimeOf(int64_t ASeconds, std::tm& ATm) {
  const time_t LT = static_cast<time_t>(ASeconds);
  return localtime_r(&LT, &ATm) != nullptr;
}

// The instant of a local calendar time (daylight saving decided by the zone).
bool InstantOfLocal(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int64_t& ASeconds,
                    int64_t& AOffsetMinutes) {
  std::tm LTm{};
  LTm.tm_year = AYear - 1900;
  LTm.tm_mon = AMonth - 1;
  LTm.tm_mday = ADay;
  LTm.tm_hour = AHour;
  LTm.tm_min = AMinute;
  LTm.tm_sec = ASecond;
  // With -1 mktime finds out itself whether daylight saving applies on that date.
  LTm.tm_isdst = -1;
  const time_t LT = mktime(&LTm);
  if (LT == static_cast<time_t>(-1) && LTm.tm_year != 69) return false;
  ASeconds = static_cast<int64_t>(LT);
  // mktime fills in tm_gmtoff, in seconds, for the date given, so summer and winter dates get
  // their own offsets.
  AOffsetMinutes = LTm.tm_gmtoff / 60;
  return true;
}

}  // namespace

namespace {

bool IsDigit(char16_t ACh) { return ACh >= u'0' && ACh <= u'9'; }

// Reads byte and 16-bit text alike. The fields collect in LDate and reach ADate at the very end,
// so a failure part way leaves ADate cleared.
template <class TChar>
bool ParseDate(std::basic_string_view<TChar> AText, TPDFDate& ADate) {
  ADate = TPDFDate{};
  TPDFDate LDate;
  std::basic_string_view<TChar> LText = AText;
  if (LText.size() >= 2 && LText[0] == 'D' && LText[1] == ':') {
    LText.remove_prefix(2);
    LDate.Prefixed = true;
  }
  size_t LDigits = 0;
  while (LDigits < LText.size() && LDigits < 14 && IsDigit(LText[LDigits])) ++LDigits;
  // Each field after the year has two digits, so an odd count means a field cut short. A 15th
  // digit is not counted and fails the end test below.
  if (LDigits < 4 || LDigits % 2 != 0) return false;
  // Callers have already found digits over the whole span. Ranges are not checked here: a month
  // written 13 reads as 13.
  auto Number = [&](size_t AAt, size_t ACount) {
    int LValue = 0;
    for (size_t I = AAt; I < AAt + ACount; ++I) LValue = LValue * 10 + (LText[I] - '0');
    return LValue;
  };
  int* const LFields[] = {&LDate.Month, &LDate.Day, &LDate.Hour, &LDate.Minute, &LDate.Second};
  LDate.Year = Number(0, 4);
  // "20240315" has 8 digits, so 1 + 4 / 2 = 3 fields, read at offsets 0, 4 and 6.
  LDate.Fields = 1 + static_cast<int>(LDigits - 4) / 2;
  for (int I = 1; I < LDate.Fields; ++I) *LFields[I - 1] = Number(2 + 2 * I, 2);
  size_t LAt = LDigits;
  // Apostrophes are optional, so "+0130", "+01'30" and "+01'30'" give the same zone.
  auto Apostrophe = [&] {
    if (LAt < LText.size() && LText[LAt] == '\'') ++LAt;
  };
  if (LAt < LText.size() && LText[LAt] == 'Z') {
    LDate.Zone = 'Z';
    // Some writers add a zero offset: "Z00'00'".
    for (++LAt; LAt < LText.size() && (IsDigit(LText[LAt]) || LText[LAt] == '\'');) ++LAt;
  } else if (LAt + 2 < LText.size() && (LText[LAt] == '+' || LText[LAt] == '-') && IsDigit(LText[LAt + 1]) &&
             IsDigit(LText[LAt + 2])) {
    LDate.Zone = static_cast<char>(LText[LAt]);
    LDate.ZoneHour = Number(LAt + 1, 2);
    LAt += 3;
    // The minutes follow, between apostrophes as a rule.
    Apostrophe();
    // A single digit here is not taken, and then fails the end test.
    if (LAt + 1 < LText.size() && IsDigit(LText[LAt]) && IsDigit(LText[LAt + 1])) {
      LDate.ZoneMinute = Number(LAt, 2);
      LAt += 2;
      Apostrophe();
    }
  }
  while (LAt < LText.size() && LText[LAt] == ' ') ++LAt;
  // Anything else after the date makes the text something else.
  if (LAt != LText.size()) return false;
  ADate = LDate;
  return true;
}

}  // namespace

bool ParsePDFDate(std::u16string_view AText, TPDFDate& ADate) { return ParseDate(AText, ADate); }
bool ParsePDFDate(std::string_view AText, TPDFDate& ADate) { return ParseDate(AText, ADate); }

// Whole days plus a fraction of a day: 1970-01-01 12:00 gives 25569.5. The fraction counts forward
// before day 0 too, so 1899-12-29 18:00 is -1 + 0.75 = -0.25. Time fields carry over: hour 24 is
// the next midnight.
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliseconds) {
  const int64_t LDays = DaysFromCivil(AYear, AMonth, ADay) + kUnixEpochDays;
  const double LTime = (AHour * 3600000.0 + AMinute * 60000.0 + ASecond * 1000.0 + AMilliseconds) / kMSecsPerDay;
  return static_cast<double>(LDays) + LTime;
}

void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute, int& ASecond,
                    int& AMilliseconds) {
  // Rounding the whole value before splitting it lets a carry run through all fields;
  // 23:59:59.9999 becomes the next day at 00:00:00.000, not second 60.
  const int64_t LMSecs = static_cast<int64_t>(std::llround(ClampDateTime(AValue) * kMSecsPerDay));
  int64_t LDays = LMSecs / kMSecsPerDay;
  int64_t LRest = LMSecs % kMSecsPerDay;
  // Division truncates toward zero, so negative values borrow a day: -0.25 is -21600000 ms, which
  // becomes day -1 and 64800000 ms, or 18:00.
  if (LRest < 0) {
    LRest += kMSecsPerDay;
    --LDays;
  }
  CivilFromDays(LDays - kUnixEpochDays, AYear, AMonth, ADay);
  AHour = static_cast<int>(LRest / 3600000);
  AMinute = static_cast<int>(LRest / 60000 % 60);
  ASecond = static_cast<int>(LRest / 1000 % 60);
  AMilliseconds = static_cast<int>(LRest % 1000);
}

TDateTime DateTimeNow() {
  // Seconds and milliseconds come from one clock reading, so they belong to the same instant.
  timespec LNow{};
  clock_gettime(CLOCK_REALTIME, &LNow);
  std::tm LTm{};
  if (!LocalTimeOf(LNow.tv_sec, LTm)) return 0;
  return EncodeDateTime(LTm.tm_year + 1900, LTm.tm_mon + 1, LTm.tm_mday, LTm.tm_hour, LTm.tm_min, LTm.tm_sec,
                        static_cast<int>(LNow.tv_nsec / 1000000));
}

ByteString PDFDateNow() {
  std::tm LTm{};
  // Without a local time the result is still a well-formed date.
  if (!LocalTimeOf(static_cast<int64_t>(time(nullptr)), LTm)) return "D:19700101000000Z";
  return FormatPDFDate(LTm.tm_year + 1900, LTm.tm_mon + 1, LTm.tm_mday, LTm.tm_hour, LTm.tm_min, LTm.tm_sec,
                       LTm.tm_gmtoff / 60);
}

// Without AShiftToLocal the value is taken as local time already: its fields are written unchanged
// and the zone is looked up just for the offset.
ByteString DateTimeToPDFDate(bool AShiftToLocal, TDateTime AValue) {
  if (AShiftToLocal) {
    // AValue is UTC: write the local time of that instant with its offset.
    const int64_t LMSecs = DateTimeToEpochMSecs(AValue);
    int64_t LSeconds = LMSecs / 1000;
    // Rounds down before 1970: -1500 ms is second -2, where plain division gives -1.
    if (LMSecs % 1000 < 0) --LSeconds;
    std::tm LTm{};
    if (LocalTimeOf(LSeconds, LTm))
      return FormatPDFDate(LTm.tm_year + 1900, LTm.tm_mon + 1, LTm.tm_mday, LTm.tm_hour, LTm.tm_min, LTm.tm_sec,
                           LTm.tm_gmtoff / 60);
  }
  int LYear, LMonth, LDay, LHour, LMinute, LSecond, LMSec;
  DecodeDateTime(AValue, LYear, LMonth, LDay, LHour, LMinute, LSecond, LMSec);
  int64_t LInstant = 0;
  int64_t LOffset = 0;
  // An offset of 0 is written as "Z".
  if (!InstantOfLocal(LYear, LMonth, LDay, LHour, LMinute, LSecond, LInstant, LOffset)) LOffset = 0;
  return FormatPDFDate(LYear, LMonth, LDay, LHour, LMinute, LSecond, LOffset);
}

// Positive when ATime lies in the past, negative when it lies ahead, and 0 when a local ATime
// cannot be turned into an instant.
int32_t MillisecondsSince(const TSystemTime& ATime, bool AIsUTC) {
  int64_t LThen = 0;
  if (AIsUTC) {
    LThen = DaysFromCivil(ATime.wYear, ATime.wMonth, ATime.wDay) * 86400 + ATime.wHour * 3600 + ATime.wMinute * 60 +
            ATime.wSecond;
  } else {
    int64_t LOffset = 0;
    if (!InstantOfLocal(ATime.wYear, ATime.wMonth, ATime.wDay, ATime.wHour, ATime.wMinute, ATime.wSecond, LThen,
                        LOffset))
      return 0;
  }
  timespec LNow{};
  clock_gettime(CLOCK_REALTIME, &LNow);
  // From 10.250 s to 12.100 s: 2 * 1000 + 100 - 250 = 1850.
  const int64_t LDiff = (static_cast<int64_t>(LNow.tv_sec) - LThen) * 1000 + LNow.tv_nsec / 1000000 -
                        ATime.wMilliseconds;
  // 32 bits hold about 24.8 days of milliseconds; longer spans stay at the limit instead of
  // wrapping.
  return static_cast<int32_t>(std::clamp<int64_t>(LDiff, INT32_MIN, INT32_MAX));
}

}  // namespace zembra
