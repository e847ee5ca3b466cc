// PDF dates as text: "D:YYYYMMDDHHmmSSOHH'mm'". The one reader of such dates;
// whoever shows or converts a date takes its fields from here.
#pragma once

#include <string_view>

namespace zembra {

// The fields of a PDF date. A writer may stop after any field from the year
// on; Fields counts those written (1 for the year alone, 6 up to the second),
// and the ones after them are 0. Zone is 0 when no zone follows the last
// field, else 'Z', '+' or '-'; a sign comes with ZoneHour and ZoneMinute (0
// when the minutes are left out).
struct TPDFDate {
  bool Prefixed = false;  // the text began with "D:"
  int Fields = 0;
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  char Zone = 0;
  int ZoneHour = 0, ZoneMinute = 0;
};

// Reads a PDF date, the "D:" optional, blanks after it allowed. False, with
// ADate cleared, when the text is none: no four-digit year, a field cut
// short, or anything else after the date.
bool ParsePDFDate(std::u16string_view AText, TPDFDate& ADate);
bool ParsePDFDate(std::string_view AText, TPDFDate& ADate);

}  // namespace zembra
