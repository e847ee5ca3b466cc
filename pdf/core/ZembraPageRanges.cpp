// The page-range parser behind page extraction.
#include <algorithm>

#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// A side of a range: -1 when it does not convert (empty, or a further "-").
int32_t RangeNumber(std::string_view AText) {
  if (AText.empty()) return -1;
  return StrToIntDefA(AText, -1);
}

}  // namespace

// Filters the text, then walks its comma-separated parts and adds their pages in the order
// written. A violated option makes the whole result empty, not just the part concerned.
TZembraPageList ParsePageRanges(std::string_view AText, int32_t AFirst, int32_t ALast,
                                const TPageRangeOptions& AOptions) {
  TZembraPageList LPages;
  bool LOk = true;

  ByteString LText;
  LText.reserve(AText.size());
  // Dropping other characters lets "1 - 3" read as "1-3".
  for (char C : AText) {
    if ((C >= '0' && C <= '9') || C == ',' || C == '-')
      LText.push_back(C);
    else if (AOptions.FailBadChar)
      LOk = false;
  }
  if (LText.empty()) LOk = false;

  TZMLSortedUniqueIntegerList LSeen;
  size_t LPos = 0;
  while (LOk && LPos < LText.size()) {
    const size_t LComma = LText.find(',', LPos);
    const std::string_view LPart =
        std::string_view(LText).substr(LPos, LComma == ByteString::npos ? ByteString::npos : LComma - LPos);
    LPos = LComma == ByteString::npos ? LText.size() : LComma + 1;

    int32_t LStart, LEnd;
    const size_t LDash = LPart.find('-');
    if (LDash == std::string_view::npos) {
      LStart = LEnd = RangeNumber(LPart);
    } else {
      LStart = RangeNumber(LPart.substr(0, LDash));
      LEnd = RangeNumber(LPart.substr(LDash + 1));
    }
    // A part that does not convert, such as "1-2-3" or the gap in "1,,2", is skipped without
    // failing the whole text.
    if (LStart < 0 || LEnd < 0) continue;

    // Clamp the walk to the document first, so a range such as
    // "1-2147483647" costs no more than the pages that exist.
    const int32_t LLow = std::min(LStart, LEnd);
    const int32_t LHigh = std::max(LStart, LEnd);
    if (LLow < AFirst || LHigh > ALast) {
      if (AOptions.FailOutOfRange) {
        LOk = false;
        break;
      }
    }
    const int32_t LFrom = std::max(LLow, AFirst);
    const int32_t LTo = std::min(LHigh, ALast);
    if (LFrom > LTo) continue;
    // A descending range is walked downwards: "8-3" in a document of pages 1 to 5 gives 5, 4, 3
    // unless FailOutOfRange is set.
    const bool LUp = LStart <= LEnd;
    // Counted in 64 bits, so the step cannot overflow when ALast is the largest 32-bit value.
    for (int64_t LStep = 0; LStep <= static_cast<int64_t>(LTo) - LFrom; ++LStep) {
      const int32_t LPage = static_cast<int32_t>(LUp ? LFrom + LStep : LTo - LStep);
      if (!LSeen.AddUnique(LPage)) {
        if (AOptions.FailDuplicate) {
          LOk = false;
          // Leaves only the inner loop; the cleared LOk then ends the outer one.
          break;
        }
        if (AOptions.KeepDuplicates) LPages.push_back(LPage);
      } else {
        LPages.push_back(LPage);
      }
    }
  }

  if (!LOk) LPages.clear();
  // Sorting comes last and keeps the repeats KeepDuplicates let in.
  if (AOptions.Sort) std::sort(LPages.begin(), LPages.end());
  return LPages;
}

}  // namespace zembra
