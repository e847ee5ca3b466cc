// The engine tests' way into the engine: TZembraTestAccess opens the engine's
// state and its internal services; nothing else in the tests reaches them.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

// Declared a friend by TZembra; defined only here.
struct TZembraTestAccess {
  // The reference points into the engine, so it is valid only while AEngine lives, and a write
  // through it changes the engine's state without passing through any public setter.
  static TZembraState& State(TZembra& AEngine) { return *AEngine.FState; }

  template <class T>
  static int32_t ObjectToID(TZembra& AEngine, T* AObject, const void* AOwner = nullptr) {
    return AEngine.ObjectToID(AObject, AOwner);
  }
  static void* IDToObject(TZembra& AEngine, int32_t AID) { return AEngine.IDToObject(AID); }
  template <class T>
  static T* FromID(TZembra& AEngine, int32_t AID) {
    // AEngine has a concrete type, so FromID<T> parses as a template call without the template
    // keyword although T is still open here.
    return AEngine.FromID<T>(AID);
  }
  static TPDFDocument* DocumentFromID(TZembra& AEngine, int32_t AID) { return AEngine.DocumentFromID(AID); }
  static TPDFImage* ImageFromID(TZembra& AEngine, int32_t AID) { return AEngine.ImageFromID(AID); }
  static TPDFFont* FontFromID(TZembra& AEngine, int32_t AID) { return AEngine.FontFromID(AID); }
  static TZembraStringList* StringListFromID(TZembra& AEngine, int32_t AID) { return AEngine.StringListFromID(AID); }
  static TZembraStringList* AnalysisFromID(TZembra& AEngine, int32_t AID) { return AEngine.AnalysisFromID(AID); }
  static void ForgetObject(TZembra& AEngine, const void* AObject) { AEngine.ForgetObject(AObject); }
  static void ForgetObjectsOwnedBy(TZembra& AEngine, const void* AOwner) { AEngine.ForgetObjectsOwnedBy(AOwner); }
  // The caller gives the document up by moving it in: its own pointer is empty afterwards, and
  // later access goes through the returned ID or the engine's state.
  static int32_t AddDocument(TZembra& AEngine, std::unique_ptr<TPDFDocument> ADoc, bool ASelect) {
    return AEngine.AddDocument(std::move(ADoc), ASelect);
  }
  static int32_t AddStringListResult(TZembra& AEngine, std::unique_ptr<TZembraStringList> AList) {
    return AEngine.AddStringListResult(std::move(AList));
  }
  static void SetErrorCode(TZembra& AEngine, int32_t ACode) { AEngine.SetErrorCode(ACode); }
  static void ReportProgress(TZembra& AEngine, int32_t AProgress) { AEngine.ReportProgress(AProgress); }
  static void ReportProgressComplete(TZembra& AEngine) { AEngine.ReportProgressComplete(); }

  // The X and Y conversions depend on the origin and, for a mirrored axis, on the size of the
  // selected page; the Length ones use the scale alone. A width must therefore never go through
  // XToPoints.
  static double LengthToPoints(TZembra& AEngine, double AValue) { return AEngine.LengthToPoints(AValue); }
  static double XToPoints(TZembra& AEngine, double AX) { return AEngine.XToPoints(AX); }
  static double YToPoints(TZembra& AEngine, double AY) { return AEngine.YToPoints(AY); }
  static double LengthFromPoints(TZembra& AEngine, double AValue) { return AEngine.LengthFromPoints(AValue); }
  static double XFromPoints(TZembra& AEngine, double AX) { return AEngine.XFromPoints(AX); }
  static double YFromPoints(TZembra& AEngine, double AY) { return AEngine.YFromPoints(AY); }
  static double SelectedPageWidth(TZembra& AEngine) { return AEngine.SelectedPageWidth(); }
  static double SelectedPageHeight(TZembra& AEngine) { return AEngine.SelectedPageHeight(); }

  // The guard, for the tests of the error boundary.
  template <class R, class F>
  static R Guard(TZembra& AEngine, R AFailure, int32_t ACode, F&& ABody) {
    // R is deduced from AFailure alone, so the type of that argument fixes the type of the answer.
    // The two overloads differ by argument count: this one names the error code, the other leaves
    // it to the engine.
    return AEngine.Guard(std::move(AFailure), ACode, std::forward<F>(ABody));
  }
  template <class R, class F>
  static R Guard(TZembra& AEngine, R AFailure, F&& ABody) {
    return AEngine.Guard(std::move(AFailure), std::forward<F>(ABody));
  }
};

namespace test {

// The engine the tests drive: the application's class, as it is.
using TTestEngine = TZembra0816;

// A test engine with a scratch folder of its own, removed after each test.
class TEngineFileTest : public ::testing::Test {
 protected:
  // The process ID keeps test programs running side by side apart, and the test's name separates
  // the tests within one: process 4211 running Foo gets "zembra-engine-4211-Foo". A derived
  // fixture that overrides SetUp must call this one before using Path, Write or Read, because FDir
  // is empty until then.
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() /
           ("zembra-engine-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override {
    // With an error code remove_all reports a failure instead of throwing, so a folder that can't
    // be removed doesn't fail the test. FEngine is destroyed only after TearDown, when the folder
    // is already gone.
    std::error_code E;
    std::filesystem::remove_all(FDir, E);
  }
  WideString Path(const std::string& AName) const { return UTF8ToWide((FDir / AName).string()); }
  void Write(const std::string& AName, const ByteString& ABytes) const {
    // The stream is a temporary, closed at the end of the statement, so the engine can open the
    // file as soon as Write returns. Earlier content is replaced.
    std::ofstream(FDir / AName, std::ios::binary) << ABytes;
  }
  ByteString Read(const std::string& AName) const {
    std::ifstream In(FDir / AName, std::ios::binary);
    std::ostringstream S;
    // A missing file and an empty one both give an empty string, so a test that must tell them
    // apart has to check for existence too.
    S << In.rdbuf();
    return S.str();
  }

  std::filesystem::path FDir;
  TTestEngine FEngine;
};

}  // namespace test
}  // namespace zembra
