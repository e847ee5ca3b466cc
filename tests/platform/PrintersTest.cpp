// The CUPS print layer: settings blocks read and written, and the printer
// list, which is empty or a list of names without a print server to ask.
#include "platform/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(PrinterSettings, BlocksRoundTripThroughCUPS) {
  const platform::TPrintOptions Options = {
      {"copies", "2"}, {"media", "A4"}, {"job-name", "Quarterly \"report\" \\ 2024"}, {"empty", ""}};
  // CUPS hands options back sorted by name.
  platform::TPrintOptions Sorted = Options;
  std::sort(Sorted.begin(), Sorted.end());
  const std::string Block = platform::FormatPrintOptions(Options);
  EXPECT_EQ(platform::ParsePrintOptions(Block), Sorted) << Block;
  EXPECT_EQ(platform::ParsePrintOptions(platform::FormatPrintOptions(Sorted)), Sorted);
  // A later option of one name wins.
  EXPECT_EQ(platform::ParsePrintOptions("copies=1 copies=3"), (platform::TPrintOptions{{"copies", "3"}}));
  EXPECT_TRUE(platform::ParsePrintOptions("").empty());
  // No print server in the test run: whatever answers, the names are names.
  for (const std::string& Name : platform::GetPrinterNames()) EXPECT_FALSE(Name.empty());
}

}  // namespace
