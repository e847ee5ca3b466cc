// Damaged and unusual files as other producers write them: a last update
// whose offset points a few bytes off, a cross-reference table with wrong
// offsets or none at all, a catalog whose page tree cannot be walked, an
// annotation list with null entries, an attachment whose file specification
// is a direct dictionary. Each loads as qpdf and mutool read it; hostile
// variants end quickly with an error code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraErrors.h"

namespace zembra {
namespace {

// A file made of numbered object texts with a correct classic table; the
// table's offsets can be shifted and the startxref value moved.
struct TFileMaker {
  std::vector<std::string> Objects;  // the text between "N 0 obj" and "endobj"
  std::string Trailer = "<< /Size %SIZE% /Root 1 0 R >>";
  int64_t OffsetShift = 0;    // added to every table offset
  int64_t StartXRefShift = 0;  // added to the startxref value
  bool WithTable = true;
  std::string BeforeXRef;  // bytes between the last object and "xref"

  std::string Make() const {
    std::string F = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<int64_t> Offsets;
    for (size_t I = 0; I < Objects.size(); ++I) {
      Offsets.push_back(static_cast<int64_t>(F.size()));
      F += std::to_string(I + 1) + " 0 obj\n" + Objects[I] + "\nendobj\n";
    }
    F += BeforeXRef;
    const int64_t XRef = static_cast<int64_t>(F.size());
    std::string T = Trailer;
    const size_t S = T.find("%SIZE%");
    if (S != std::string::npos) T.replace(S, 6, std::to_string(Objects.size() + 1));
    if (WithTable) {
      F += "xref\n0 " + std::to_string(Objects.size() + 1) + "\n0000000000 65535 f \n";
      for (int64_t O : Offsets) {
        char Line[32];
        std::snprintf(Line, sizeof Line, "%010lld 00000 n \n", static_cast<long long>(O + OffsetShift));
        F += Line;
      }
    }
    F += "trailer\n" + T + "\nstartxref\n" + std::to_string(XRef + StartXRefShift) + "\n%%EOF\n";
    return F;
  }
};

TFileMaker ThreePages() {
  TFileMaker M;
  M.Objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  };
  return M;
}

struct TLoaded {
  int32_t Ok = 0, Code = 0, Pages = 0;
};

TLoaded Load(const std::string& AFile) {
  TZembra E;
  TLoaded L;
  L.Ok = E.LoadFromString(AFile, WideString());
  L.Code = E.LastErrorCode();
  L.Pages = L.Ok == 1 ? E.PageCount() : 0;
  return L;
}

TEST(TZembraRepair, DamagedCrossReferenceSectionsAreRepairedAsThePeersRepairThem) {
  struct TCase {
    const char* Name;
    TFileMaker File;
    int32_t Pages;
  };
  std::vector<TCase> Cases;
  Cases.push_back({"sound file", ThreePages(), 3});
  {
    // The update's offset lands 25 bytes early, in white-space before the
    // table.
    TFileMaker M = ThreePages();
    M.BeforeXRef = std::string(40, ' ') + "\n";
    M.StartXRefShift = -25;
    Cases.push_back({"startxref 25 bytes early", M, 3});
  }
  {
    TFileMaker M = ThreePages();
    M.StartXRefShift = 7;
    Cases.push_back({"startxref inside the table", M, 3});
  }
  {
    TFileMaker M = ThreePages();
    M.OffsetShift = 3;
    Cases.push_back({"every offset 3 bytes off", M, 3});
  }
  {
    TFileMaker M = ThreePages();
    M.WithTable = false;
    Cases.push_back({"no table, trailer kept", M, 3});
  }
  {
    TFileMaker M = ThreePages();
    M.WithTable = false;
    M.Trailer = "<< /Size 6 >>";
    M.StartXRefShift = 100000;
    Cases.push_back({"no table, no root in the trailer: the catalog is found", M, 3});
  }
  {
    // The catalog's page tree is a number: the page objects are the pages.
    TFileMaker M = ThreePages();
    M.Objects[0] = "<< /Type /Catalog /Pages 99 >>";
    Cases.push_back({"page tree missing", M, 3});
  }
  {
    TFileMaker M = ThreePages();
    M.Objects[1] = "null";
    Cases.push_back({"page tree object is null", M, 3});
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TLoaded L = Load(C.File.Make());
    EXPECT_EQ(L.Ok, 1);
    EXPECT_EQ(L.Code, 0);
    EXPECT_EQ(L.Pages, C.Pages);
  }
}

TEST(TZembraRepair, FilesWithoutObjectsOrPagesFailWithACode) {
  const std::vector<std::string> Files = {
      "%PDF-1.4\nnothing here\n%%EOF\n",
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n",
      // Object headers by the thousand, none of them a page.
      "%PDF-1.4\n" + [] {
        std::string S;
        for (int I = 0; I < 20000; ++I) S += std::to_string(I % 50 + 1) + " 0 obj\n[" + std::to_string(I) + "]\nendobj\n";
        return S;
      }() + "trailer\n<< /Root 1 0 R >>\n%%EOF\n",
      // Headers with no end, numbers too large, a trailer that names itself.
      "%PDF-1.4\n99999999999 0 obj 1 0 obj 1 0 obj << /Type /Catalog /Kids [1 0 R] >> trailer << /Root 1 0 R "
      "/Prev 9 >>\n%%EOF",
  };
  for (const std::string& F : Files) {
    const TLoaded L = Load(F);
    EXPECT_EQ(L.Ok, 0) << F.substr(0, 60);
    EXPECT_EQ(L.Code, zeInputUnreadable) << F.substr(0, 60);
  }
}

TEST(TZembraRepair, NullAnnotationEntriesAreNoAnnotations) {
  TFileMaker M = ThreePages();
  M.Objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [null 6 0 R 42 7 0 R 99 0 R] >>";
  M.Objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (first) >>");
  M.Objects.push_back("<< /Type /Annot /Subtype /Square /Rect [20 20 30 30] >>");
  TZembra E;
  ASSERT_EQ(E.LoadFromString(M.Make(), WideString()), 1);
  ASSERT_EQ(E.SelectPage(1), 1);
  EXPECT_EQ(E.AnnotationCount(), 2);
  EXPECT_EQ(E.GetAnnotStrProperty(1, 101), u"Text");
  EXPECT_EQ(E.GetAnnotStrProperty(2, 101), u"Square");
  EXPECT_EQ(E.DeleteAnnotation(1), 1);
  EXPECT_EQ(E.AnnotationCount(), 1);
  EXPECT_EQ(E.GetAnnotStrProperty(1, 101), u"Square");
}

TEST(TZembraRepair, AttachmentWithADirectFileSpecificationReadsItsNameAndBytes) {
  TFileMaker M = ThreePages();
  M.Objects[0] =
      "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a.txt) << /Type /Filespec /F (a.txt) "
      "/UF (a.txt) /EF << /F 6 0 R >> >>] >> >> >>";
  M.Objects.push_back("<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream");
  TZembra E;
  ASSERT_EQ(E.LoadFromString(M.Make(), WideString()), 1);
  ASSERT_EQ(E.EmbeddedFileCount(), 1);
  EXPECT_EQ(E.GetEmbeddedFileStrProperty(1, 1), u"a.txt");
  EXPECT_EQ(E.GetEmbeddedFileStrProperty(1, 5), u"a.txt");
  EXPECT_EQ(E.GetEmbeddedFileContentToString(1), "hello");
}

}  // namespace
}  // namespace zembra
