// The folders the tests read and write, as the build configured them: the
// shared fixtures, the real-world corpus, the build tree and the checkout.
// They are looked up when a test runs, not compiled into each test, so the
// tests' objects are the same wherever the checkout is (a compiler cache
// serves a checkout at another path). Every test source sees this header
// through the test programs' precompiled header.
#pragma once

namespace trevalotest {
const char* FixturesDir();
const char* CorpusDir();
const char* BuildDir();
const char* SourceDir();
}  // namespace trevalotest

#define TREVALO_FIXTURES_DIR (::trevalotest::FixturesDir())
#define TREVALO_CORPUS_DIR (::trevalotest::CorpusDir())
#define TREVALO_BUILD_DIR (::trevalotest::BuildDir())
#define TREVALO_SOURCE_DIR (::trevalotest::SourceDir())
