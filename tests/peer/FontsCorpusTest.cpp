// The fonts of every corpus file load: each file that opens has its font
// dictionaries found and read, and every font is measured and asked to
// encode text, without a crash (also under the sanitizers, where this runs
// too: it starts no checker processes).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "peer/CorpusSupport.h"

#include "pdf/content/PDFFont.h"
#include "pdf/document/PDFDocument.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;

WideString Wide(const std::string& S) { return WideString(S.begin(), S.end()); }

TEST(FontsCorpus, EveryFontOfEveryFileLoadsThroughFindFonts) {
  const fs::path& Dir = peer::QpdfCorpusDir();
  if (!fs::exists(Dir / "manifest.tsv")) GTEST_SKIP() << "corpus missing";
  WideString Sample;
  for (char16_t C = 0x20; C < 0x180; ++C) Sample.push_back(C);
  Sample += u"\u0391\u0416\u3042\u20AC";
  ByteString Bytes;
  for (int B = 0; B < 256; ++B) Bytes.push_back(static_cast<char>(B));

  int Files = 0, FilesWithFonts = 0, Fonts = 0, Composite = 0;
  for (const peer::TManifestRow& R : peer::ReadQpdfManifest()) {
    SCOPED_TRACE(R.File);
    TPDFDocument D;
    if (D.LoadFromFile(Wide((Dir / R.File).string()), Wide(R.Password)) != lrOkay) continue;
    ++Files;
    const int32_t Made = D.FindFonts();
    EXPECT_EQ(Made, D.FontCount());
    EXPECT_EQ(D.FindFonts(), 0);
    if (Made > 0) ++FilesWithFonts;
    Fonts += Made;
    for (int32_t I = 0; I < D.FontCount(); ++I) {
      TPDFFont* F = D.GetFont(I);
      ASSERT_NE(F, nullptr);
      EXPECT_NE(F->FIndRef, nullptr);
      EXPECT_LE(F->Widths.size(), 65536u);
      if (F->FFontType == ftType1CID || F->FFontType == ftTrueTypeCID) ++Composite;
      for (int32_t Code : {-1, 0, 32, 65, 255, 256, 0x3042, 65535, 65536}) {
        const int32_t W = F->CharWidth(Code);
        (void)W;
      }
      (void)F->GetCharacterCodes(Sample);
      (void)F->FixWideText(Sample);
      (void)F->FixText(Bytes);
    }
  }
  std::cout << Files << " files opened, " << FilesWithFonts << " with fonts, " << Fonts << " fonts, " << Composite
            << " composite\n";
  EXPECT_GT(Files, 250);
  EXPECT_GT(FilesWithFonts, 100);
}

}  // namespace
}  // namespace zembra
