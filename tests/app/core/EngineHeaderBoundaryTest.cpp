// The application reaches PDF work through the engine object only: no file
// under app/ includes an engine header other than pdf/engine/TZembra.h.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace trevalo {
namespace {

namespace fs = std::filesystem;

// Compared for exact equality with the captured path, so the engine's header passes in this one
// spelling; "../pdf/engine/TZembra.h" is reported.
constexpr const char* kEngineApi = "pdf/engine/TZembra.h";

// "file:line: include" for every engine header other than the engine's own
// one that a source file below ARoot includes.
std::vector<std::string> EngineIncludesBelow(const fs::path& ARoot) {
  // Anchored at the line start with blanks at most before the "#", so a commented-out include does
  // not count. Leading "../" steps are part of the capture, which catches relative spellings;
  // after them the path must begin with "pdf/", so "app/core/PDFTools.h" does not match.
  static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]((?:\.\./)*pdf/[^>"]*)[>"])");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(ARoot)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (std::regex_search(line, m, kInclude) && m[1] != kEngineApi)
        found.push_back(fs::relative(entry.path(), ARoot).string() + ":" + std::to_string(number) + ": " + m[1].str());
    }
  }
  return found;
}

// Tries the scan on known lines first: a pattern that matched nothing would let the check of the
// real tree below pass without looking at anything.
TEST(EngineHeaderBoundary, TheCheckFindsEveryEngineHeaderButTheEngineObjects) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct {
    const char* Line;
    bool Flagged;
  } cases[] = {
      {"#include \"pdf/engine/TZembra.h\"", false},
      {"#include \"app/core/PDFTools.h\"", false},
      {"#include <QPdfWriter>", false},
      {"// #include \"pdf/core/PDFObjects.h\"", false},
      {"#include \"pdf/core/PDFObjects.h\"", true},
      {"#include <pdf/document/PDFDocument.h>", true},
      {"  #  include \"pdf/engine/TZembraErrors.h\"", true},
      {"#include \"../../pdf/content/PDFImage.h\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const fs::path root = fs::path(dir.path().toStdString()) / "app";
    fs::remove_all(root);
    test::WriteFile(QString::fromStdString((root / "core" / "Some.cpp").string()),
                    QByteArray("// x\n") + c.Line + "\n");
    const std::vector<std::string> found = EngineIncludesBelow(root);
    if (c.Flagged) {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_TRUE(found[0].starts_with("core/Some.cpp:2: ")) << found[0];
    } else {
      EXPECT_TRUE(found.empty()) << found.front();
    }
  }
}

TEST(EngineHeaderBoundary, AppIncludesNoEngineHeaderButTheEngineObjects) {
  const fs::path app = fs::path(TREVALO_SOURCE_DIR) / "app";
  // The directory iterator throws on a missing folder; this stops earlier and names the path.
  ASSERT_TRUE(fs::is_directory(app)) << app;
  for (const std::string& include : EngineIncludesBelow(app))
    ADD_FAILURE() << "app/" << include << " (only " << kEngineApi << " is the engine's interface)";
}

}  // namespace
}  // namespace trevalo
