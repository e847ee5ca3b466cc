// An engine that opens its internal services to the tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"

namespace zembra::test {

class TTestEngine : public TZembra0816 {
 public:
  using TZembra0816::TZembra0816;

  using TZembra::AddDocument;
  using TZembra::AddStringListResult;
  using TZembra::DocumentFromID;
  using TZembra::FAnalysisInfo;
  using TZembra::FLastProgress;
  using TZembra::FontFromID;
  using TZembra::ForgetObject;
  using TZembra::ForgetObjectsOwnedBy;
  using TZembra::FromID;
  using TZembra::FSelDoc;
  using TZembra::FSelFont;
  using TZembra::FSelImage;
  using TZembra::FSubProgressCount;
  using TZembra::FSubProgressOffset;
  using TZembra::FSubProgressPiece;
  using TZembra::FSubProgressScale;
  using TZembra::IDToObject;
  using TZembra::ImageFromID;
  using TZembra::LengthFromPoints;
  using TZembra::LengthToPoints;
  using TZembra::ObjectToID;
  using TZembra::ReportProgress;
  using TZembra::ReportProgressComplete;
  using TZembra::SelectedPageHeight;
  using TZembra::SelectedPageWidth;
  using TZembra::SetErrorCode;
  using TZembra::StringListFromID;
  using TZembra::AnalysisFromID;
  using TZembra::XFromPoints;
  using TZembra::XToPoints;
  using TZembra::YFromPoints;
  using TZembra::YToPoints;
};

// A test engine with a scratch folder of its own, removed after each test.
class TEngineFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() /
           ("zembra-engine-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code E;
    std::filesystem::remove_all(FDir, E);
  }
  WideString Path(const std::string& AName) const { return UTF8ToWide((FDir / AName).string()); }
  void Write(const std::string& AName, const ByteString& ABytes) const {
    std::ofstream(FDir / AName, std::ios::binary) << ABytes;
  }
  ByteString Read(const std::string& AName) const {
    std::ifstream In(FDir / AName, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
  }

  std::filesystem::path FDir;
  TTestEngine FEngine;
};

}  // namespace zembra::test
