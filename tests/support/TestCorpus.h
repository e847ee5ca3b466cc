// The real-world corpus that some tests read (qpdf/ with its manifest, images/).
// Its folder is the build's TREVALO_CORPUS_DIR setting; a clone of the project
// alone has none, and the tests that need it are then skipped with one line
// that says so. Every other test runs as usual.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestPaths.h"

namespace trevalotest {

inline bool CorpusPresent()
{
  static const bool Present = [] {
    std::error_code Ec;
    return std::filesystem::is_directory(std::filesystem::path(TREVALO_CORPUS_DIR) / "qpdf", Ec) &&
           std::filesystem::is_directory(std::filesystem::path(TREVALO_CORPUS_DIR) / "images", Ec);
  }();
  return Present;
}

}  // namespace trevalotest

// In a test body or a fixture's SetUp: skips the test when the corpus is absent.
#define TREVALO_SKIP_WITHOUT_CORPUS()                                                                  \
  do {                                                                                                 \
    if (!::trevalotest::CorpusPresent())                                                               \
      GTEST_SKIP() << "the test corpus is absent (" << TREVALO_CORPUS_DIR << "); set TREVALO_CORPUS_DIR"; \
  } while (0)
