// The converting tools end to end with LibreOffice. The conversions take seconds
// each, so one document goes through each tool once; the failure paths are
// decided before LibreOffice starts and cost nothing.
#include "tools/ToolsTestSupport.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace toolstest;

namespace {

class OfficeExportTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FDir.isValid());
    // The tools' private folders go here, so the test sees that they are removed.
    ASSERT_TRUE(QDir().mkpath(TempPath()));
    FEnv = QProcessEnvironment::systemEnvironment();
    FEnv.insert("TMPDIR", TempPath());
    FDocx = FDir.filePath("report.docx");
    ASSERT_TRUE(WriteBytes(FDocx, MakeDocx({"Page one of the report.", "\f", "Page two.", "\f", "Page three."},
                                           CoreXml("Report", "Rita", "", "2024-01-01T00:00:00Z"), "")));
  }

  void TearDown() override
  {
    EXPECT_TRUE(QDir(TempPath()).isEmpty()) << "a tool left its temporary folder behind";
  }

  QString TempPath() const { return FDir.filePath("tmp"); }

  QString WriteOptions(const QString& AName, const QByteArray& ALines)
  {
    QString path = FDir.filePath(AName);
    EXPECT_TRUE(WriteBytes(path, ALines));
    return path;
  }

  TRun Convert(const QString& ATool, const QString& AInput, const QString& AOutput, const QString& AOptions)
  {
    return RunTool(ToolPath("pdfexp/" + ATool), {AInput, AOutput, AOptions}, FEnv);
  }

  // Identifier and summary of an output, through the real fidtp and xmlexp.
  std::pair<int, TSummaryResult> Inspect(const QString& AFile)
  {
    TRun id = RunTool(ToolPath("fidtp/fidtp"), {"-e", AFile});
    QString result = FDir.filePath("inspect.xml");
    RunTool(ToolPath("xmlexp/xmlexp"), {AFile, result});
    return {ParseIdentifier(id.FOut, AFile.toUtf8()), ParseSummary(ReadBytes(result))};
  }

  static bool HaveOffice() { return !QStandardPaths::findExecutable("soffice").isEmpty(); }

  QTemporaryDir FDir;
  QProcessEnvironment FEnv;
  QString FDocx;
};

} // namespace

TEST_F(OfficeExportTest, DocumentBecomesPdfHtmlAndPng)
{
  if (!HaveOffice())
    GTEST_SKIP() << "LibreOffice is not installed";

  // PDF, pages 2 to 3 of 3 (the keys as the program writes them, CR LF ended).
  QString pdf = FDir.filePath("out/report.pdf");
  ASSERT_TRUE(QDir().mkpath(FDir.filePath("out")));
  TRun r = Convert("pdfexp", FDocx, pdf,
                   WriteOptions("pdfexp.cfg", "outputid FI_PDF\r\nexportstartpage 2\r\nexportendtpage 3\r\n"
                                              "jpegquality 90\r\ncharbyteorder \r\n"));
  ASSERT_EQ(r.FExitCode, 0) << r.FErr.constData();
  auto [pdfId, pdfSummary] = Inspect(pdf);
  EXPECT_EQ(pdfId, 1557);
  EXPECT_EQ(FamilyOf(pdfId), "PDF");
  EXPECT_EQ(pdfSummary.FValues["page_count"], "2");

  QString html = FDir.filePath("out/report.html");
  r = Convert("htmexp", FDocx, html, WriteOptions("htmexp.cfg", "outputid FI_HTML\r\n"));
  ASSERT_EQ(r.FExitCode, 0) << r.FErr.constData();
  EXPECT_EQ(FamilyOf(Inspect(html).first), "HTML/XML");
  EXPECT_TRUE(ReadBytes(html).contains("Page two.")) << "the text is on the page";

  // An image of page 2 that fits in 200 x 200 pixels, proportions kept.
  QString png = FDir.filePath("out/report.png");
  r = Convert("imgexp", FDocx, png,
              WriteOptions("imgexp.cfg", "outputid FI_PNG\r\nexportstartpage 2\r\ngraphicheight 200\r\n"
                                         "graphicwidth 200\r\n"));
  ASSERT_EQ(r.FExitCode, 0) << r.FErr.constData();
  auto [pngId, pngSummary] = Inspect(png);
  EXPECT_EQ(pngId, 1503);
  EXPECT_EQ(FamilyOf(pngId), "Extended Graphics");
  int w = pngSummary.FValues["ImageWidth"].toInt(), h = pngSummary.FValues["ImageLength"].toInt();
  EXPECT_EQ(h, 200);
  EXPECT_GT(w, 100);
  EXPECT_LT(w, 200);

  // Only the three outputs are in the output folder.
  EXPECT_EQ(QDir(FDir.filePath("out")).entryList(QDir::Files, QDir::Name),
            (QStringList {"report.html", "report.pdf", "report.png"}));
}

TEST_F(OfficeExportTest, DamagedOrUnsupportedInputLeavesNoOutput)
{
  QByteArray docx = ReadBytes(FDocx);
  QByteArray badCrc = docx;
  badCrc[static_cast<int>(badCrc.indexOf("word/document.xml") + 20)] ^= 0x55;  // inside the packed part
  // A file named as a kind that is converted but not holding one is damaged
  // (3); a kind that is not converted is refused as such (7).
  const struct {
    const char* FName;
    QByteArray FBytes;
    int FExitCode;
  } inputs[] = {
    {"truncated.docx", docx.left(docx.size() / 2), 3},
    {"corrupt.docx", badCrc, 3},
    {"archive.zip", MakeZip({{"a.txt", "hello"}}), 7},
    {"header-only.png", MakePng(8, 8, 0).left(16), 3},
    {"empty.odt", QByteArray(), 3},
  };
  for (const auto& in : inputs) {
    QString input = FDir.filePath(in.FName);
    ASSERT_TRUE(WriteBytes(input, in.FBytes));
    for (const char* tool : {"pdfexp", "htmexp", "imgexp"}) {
      SCOPED_TRACE(std::string(in.FName) + " " + tool);
      QString output = FDir.filePath(QString("out-") + tool);
      TRun r = Convert(tool, input, output, WriteOptions("x.cfg", ""));
      EXPECT_EQ(r.FExitCode, in.FExitCode) << r.FErr.constData();
      EXPECT_EQ(r.FErr.count('\n'), 1) << r.FErr.constData();
      EXPECT_TRUE(r.FErr.startsWith(QByteArray(tool) + ": ")) << r.FErr.constData();
      EXPECT_FALSE(QFileInfo::exists(output));
    }
  }
}

TEST_F(OfficeExportTest, FailureKeepsAnEarlierOutput)
{
  QString input = FDir.filePath("truncated.docx");
  ASSERT_TRUE(WriteBytes(input, ReadBytes(FDocx).left(100)));
  QString output = FDir.filePath("earlier.pdf");
  ASSERT_TRUE(WriteBytes(output, "earlier"));
  TRun r = Convert("pdfexp", input, output, QString());
  EXPECT_NE(r.FExitCode, 0);
  EXPECT_EQ(ReadBytes(output), "earlier");
}

TEST_F(OfficeExportTest, MissingLibreOfficeIsReported)
{
  QProcessEnvironment env = FEnv;
  ASSERT_TRUE(QDir().mkpath(FDir.filePath("emptybin")));
  env.insert("PATH", FDir.filePath("emptybin"));
  QString output = FDir.filePath("out.pdf");
  TRun r = RunTool(ToolPath("pdfexp/pdfexp"), {FDocx, output, WriteOptions("p.cfg", "")}, env);
  EXPECT_EQ(r.FExitCode, 4);
  EXPECT_EQ(r.FErr.count('\n'), 1);
  EXPECT_TRUE(r.FErr.contains("LibreOffice")) << r.FErr.constData();
  EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(OfficeExportTest, ArgumentAndOptionErrors)
{
  // Too few arguments.
  TRun r = RunTool(ToolPath("pdfexp/pdfexp"), {FDocx}, FEnv);
  EXPECT_EQ(r.FExitCode, 2);
  // An output folder that does not exist.
  r = Convert("pdfexp", FDocx, FDir.filePath("no/such/out.pdf"), QString());
  EXPECT_NE(r.FExitCode, 0);
  EXPECT_FALSE(QFileInfo::exists(FDir.filePath("no")));
  // An image format that is not written.
  QString output = FDir.filePath("out.wmf");
  r = Convert("imgexp", FDocx, output, WriteOptions("i.cfg", "outputid FI_WMF\r\n"));
  EXPECT_EQ(r.FExitCode, 7) << r.FErr.constData();
  EXPECT_FALSE(QFileInfo::exists(output));
}

namespace {

// A PDF of three 200 x 300 point pages, each with a black square.
QByteArray ThreePagePdf()
{
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
  for (int p = 0; p < 3; ++p)
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents " + QByteArray::number(6 + p) +
                      " 0 R >>");
  for (int p = 0; p < 3; ++p) {
    const QByteArray content = "0 0 0 rg " + QByteArray::number(20 + 40 * p) + " 100 60 60 re f";
    objects.push_back("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return MakePdf(objects, "/Root 1 0 R");
}

} // namespace

// With LibreOffice drawing the pages: a TIFF file takes the range of pages
// asked for, in the compression and colour layout of the option set (each
// layout itself is checked in ToolsRasterTest); a JPEG 2000 file is written.
// libtiff's tiffinfo reads the TIFF back.
TEST_F(OfficeExportTest, TiffPagesAndJpeg2000)
{
  if (!HaveOffice())
    GTEST_SKIP() << "LibreOffice is not installed";
  ASSERT_TRUE(QDir().mkpath(FDir.filePath("out")));
  const QString pdf = FDir.filePath("three.pdf");
  ASSERT_TRUE(WriteBytes(pdf, ThreePagePdf()));

  const QString tiff = FDir.filePath("out/three.tiff");
  TRun r = Convert("imgexp", pdf, tiff,
                   WriteOptions("imgexp.cfg", "outputid FI_TIFF\r\ntiffmultipage true\r\nexportstartpage 2\r\n"
                                              "exportendtpage 3\r\ntiffcompression CCITT-Group4Fax\r\n"
                                              "tiffcolorspace 24BitRGB\r\ngraphicoutputdpi 72\r\n"));
  ASSERT_EQ(r.FExitCode, 0) << r.FErr.constData();
  QProcess info;
  info.start("tiffinfo", {tiff});
  ASSERT_TRUE(info.waitForFinished(60000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_EQ(text.count("TIFF Directory at offset"), 2) << text.toStdString();
  EXPECT_EQ(text.count("Compression Scheme: CCITT Group 4"), 2) << text.toStdString();
  EXPECT_EQ(text.count("Bits/Sample: 1"), 2) << text.toStdString();  // the fax coding holds black and white only
  EXPECT_EQ(text.count("Image Width: 200 Image Length: 300"), 2) << text.toStdString();
  EXPECT_EQ(FamilyOf(Inspect(tiff).first), "Extended Graphics");

  const QString jp2 = FDir.filePath("out/three.jp2");
  r = Convert("imgexp", pdf, jp2,
              WriteOptions("imgexp.cfg", "outputid FI_JPEG2000\r\nexportstartpage 3\r\ngraphicwidth 120\r\n"
                                         "graphicheight 120\r\njpegquality 80\r\n"));
  ASSERT_EQ(r.FExitCode, 0) << r.FErr.constData();
  const QByteArray bytes = ReadBytes(jp2);
  EXPECT_TRUE(bytes.startsWith(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)));
  // The image header box: height, then width; the page fits 120 x 120 by its height.
  const int ihdr = bytes.indexOf("ihdr");
  ASSERT_GT(ihdr, 0);
  auto be32 = [&](int AAt) {
    return (uint32_t(uint8_t(bytes[AAt])) << 24) | (uint32_t(uint8_t(bytes[AAt + 1])) << 16) |
           (uint32_t(uint8_t(bytes[AAt + 2])) << 8) | uint32_t(uint8_t(bytes[AAt + 3]));
  };
  EXPECT_EQ(be32(ihdr + 4), 120u);
  EXPECT_EQ(be32(ihdr + 8), 80u);
  EXPECT_EQ(FamilyOf(Inspect(jp2).first), "Extended Graphics");
}
