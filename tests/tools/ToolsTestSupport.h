// Helpers of the exporter-tool tests: starting a tool, and small real files made
// by code (PDF, PNG, JPEG, ZIP-based office documents).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace toolstest {

// Builds the path from the build folder that the compiler is given as a macro. It does not check
// that the tool exists; a wrong path shows up as exit code -1 from RunTool.
inline QString ToolPath(const QString& ARelative)
{
  return QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/AppData/KestrandFiles/bin/") + ARelative;
}

// The result of one tool run. -1 means that the process did not start or crashed; when it did not
// start, both outputs are empty as well.
struct TRun {
  int FExitCode = -1;
  QByteArray FOut;
  QByteArray FErr;
};

// Runs a program to its end and collects its two output streams separately. The call blocks, so a
// test can look at the files the tool wrote as soon as it returns.
inline TRun RunTool(const QString& AProgram, const QStringList& AArgs,
                    const QProcessEnvironment& AEnv = QProcessEnvironment::systemEnvironment())
{
  QProcess p;
  // Has to be set before start, because a process takes its environment when it is created.
  p.setProcessEnvironment(AEnv);
  p.start(AProgram, AArgs);
  TRun r;
  if (!p.waitForStarted(30000))
    return r;
  // While it waits, QProcess keeps moving both pipes into its own buffers, so a tool that prints
  // more than a pipe holds does not block. Reading after this call is therefore enough.
  p.waitForFinished(600000);
  // The exit code means something only after a normal exit; a crash is reported as -1 instead.
  r.FExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.FOut = p.readAllStandardOutput();
  r.FErr = p.readAllStandardError();
  return r;
}

// Replaces the file's content with exactly these bytes; without the text flag no line ending is
// translated. False means that the file could not be opened or took fewer bytes. Missing folders
// are not created.
inline bool WriteBytes(const QString& APath, const QByteArray& ABytes)
{
  QFile f(APath);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(ABytes) == ABytes.size();
}

// A missing file and an empty one both give an empty array. A test that must tell them apart has
// to ask for the file's existence.
inline QByteArray ReadBytes(const QString& APath)
{
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Family of a file identifier, as the program's file-type processor names it.
inline std::string FamilyOf(int AId)
{
  // Must come before the graphics range 1500 to 1649, which contains 1557 and would otherwise
  // claim PDF.
  if (AId == 1557)
    return "PDF";
  if (AId >= 1000 && AId <= 1199)
    return "Word Processor";
  if (AId >= 1200 && AId <= 1356)
    return "Database";
  if (AId >= 1400 && AId <= 1483)
    return "Spreadsheet";
  if ((AId >= 1500 && AId <= 1649) || (AId >= 2200 && AId <= 2229) || (AId >= 5000 && AId <= 5015))
    return "Extended Graphics";
  if (AId >= 1700 && AId <= 1728)
    return "Multimedia";
  if (AId >= 1800 && AId <= 1828)
    return "Compressed and Special Archives";
  // 2018 to 2029 are left out on purpose of the ranges and fall through to "Other".
  if ((AId >= 2000 && AId <= 2017) || (AId >= 2030 && AId <= 2099))
    return "HTML/XML";
  // 4001 sits between the text identifiers but has its own family, so the range is split around
  // it.
  if (AId == 4000 || (AId >= 4002 && AId <= 4005) || (AId >= 5100 && AId <= 5200))
    return "Text Files";
  if (AId == 4001)
    return "Hexadecimal";
  // Takes the gaps between the ranges, such as 1357 to 1399, and also the -1 that ParseIdentifier
  // returns on failure.
  return "Other";
}

// The identifier fidtp printed for a file: parsed the way the program does,
// after the echoed path. -1 when there is no number.
inline int ParseIdentifier(const QByteArray& AOutput, const QByteArray& AFileName, QByteArray* AName = nullptr)
{
  // The output must begin with this text, path included, exactly as passed. Any message printed
  // ahead of it makes the result -1.
  QByteArray prefix = "File : " + AFileName + " - ID : ";
  if (!AOutput.startsWith(prefix))
    return -1;
  QByteArray rest = AOutput.mid(prefix.size());
  bool ok = false;
  // Looks at four characters at most: "1557 ..." gives 1557, and a shorter number is accepted when
  // only blanks fill the rest. A fifth digit would be cut off.
  int id = rest.left(4).trimmed().toInt(&ok);
  int at = rest.indexOf("name: ");
  if (AName && at >= 0)
    *AName = rest.mid(at + 7).trimmed();
  return ok ? id : -1;
}

// ---- small real files ----

inline void PutBE32(QByteArray& AOut, uint32_t AValue)
{
  // Highest byte first, as PNG wants it: 40 becomes 00 00 00 28. The shift is signed, so the loop
  // can end by going below zero.
  for (int shift = 24; shift >= 0; shift -= 8)
    AOut.append(static_cast<char>((AValue >> shift) & 0xFF));
}

// Lowest byte first, as ZIP wants it. Bits above the sixteenth are dropped without notice, so
// larger values come out cut.
inline void PutLE16(QByteArray& AOut, uint32_t AValue)
{
  AOut.append(static_cast<char>(AValue & 0xFF));
  AOut.append(static_cast<char>((AValue >> 8) & 0xFF));
}

// Low half first, then high half: 0x04034b50 is stored as 50 4b 03 04, the "PK" mark that opens a
// ZIP entry.
inline void PutLE32(QByteArray& AOut, uint32_t AValue)
{
  PutLE16(AOut, AValue & 0xFFFF);
  PutLE16(AOut, AValue >> 16);
}

// Appends one chunk: length, type, data, checksum. AType must have at least four characters, since
// four are read from it.
inline void PutPngChunk(QByteArray& AOut, const char* AType, const QByteArray& AData)
{
  // The length counts the data alone, whereas the checksum further down covers type and data
  // together. That is why the two are joined in body first.
  PutBE32(AOut, static_cast<uint32_t>(AData.size()));
  QByteArray body = QByteArray(AType, 4) + AData;
  AOut += body;
  PutBE32(AOut, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                            static_cast<uInt>(body.size()))));
}

// An RGB PNG of the given size; with ADpi > 0 it carries a pHYs chunk.
inline QByteArray MakePng(uint32_t AWidth, uint32_t AHeight, uint32_t ADpi)
{
  // The explicit lengths here and below matter for literals with zero bytes, which would otherwise
  // end at the first zero.
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr;
  PutBE32(ihdr, AWidth);
  PutBE32(ihdr, AHeight);
  // 8 bits per sample, colour type 2 (RGB), then the standard compression and filter methods and
  // no interlacing. The pixel loop must keep writing three bytes per pixel to match.
  ihdr.append(QByteArray("\x08\x02\x00\x00\x00", 5));
  PutPngChunk(png, "IHDR", ihdr);
  // PNG requires pHYs to stand before the first IDAT, so this block can't move below the pixel
  // data.
  if (ADpi > 0) {
    QByteArray phys;
    // PNG stores pixels per metre: 300 / 0.0254 is 11811.02, rounded to 11811. Turned back that is
    // 299.9994 DPI, so a reader has to round to report 300.
    uint32_t ppm = static_cast<uint32_t>(ADpi / 0.0254 + 0.5);
    PutBE32(phys, ppm);
    PutBE32(phys, ppm);
    // Unit 1 says metre; with 0 the two numbers would only give an aspect ratio.
    phys.append('\x01');
    PutPngChunk(png, "pHYs", phys);
  }
  QByteArray raw;
  for (uint32_t y = 0; y < AHeight; ++y) {
    // Every row starts with its filter type, 0 for none. A 40 x 30 picture thus has 30 rows of 121
    // bytes, 3630 in all.
    raw.append('\0');
    // The casts wrap at 256, so red restarts after x = 51: 52 * 5 = 260 is stored as 4. The
    // pattern only has to vary.
    for (uint32_t x = 0; x < AWidth; ++x)
      raw.append(static_cast<char>(x * 5)).append(static_cast<char>(y * 7)).append('\x80');
  }
  // The worst-case size goes in through len, and compress puts the real size back into it. The
  // buffer is cut to that afterwards, or the chunk would end in stray zeros.
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  QByteArray packed(static_cast<int>(len), '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &len, reinterpret_cast<const Bytef*>(raw.constData()),
           static_cast<uLong>(raw.size()));
  packed.resize(static_cast<int>(len));
  PutPngChunk(png, "IDAT", packed);
  PutPngChunk(png, "IEND", QByteArray());
  return png;
}

// The header segments of a baseline JPEG (JFIF with a density, the frame with the
// size), then an empty scan: enough for identification and the image summary.
inline QByteArray MakeJpeg(uint16_t AWidth, uint16_t AHeight, uint16_t ADpi)
{
  QByteArray j("\xFF\xD8", 2);
  // The segment length 0x0010 counts its own two bytes but not the marker: 2 + 5 for the name + 2
  // version + 1 unit + 4 density + 2 thumbnail = 16. The last byte here is unit 1, dots per inch.
  j += QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01", 12);
  // The same density is written for both directions, high byte first: 72 becomes 00 48.
  j.append(static_cast<char>(ADpi >> 8)).append(static_cast<char>(ADpi & 0xFF));
  j.append(static_cast<char>(ADpi >> 8)).append(static_cast<char>(ADpi & 0xFF));
  j += QByteArray("\x00\x00", 2);
  // Baseline frame header. Its length 11 covers the 8-bit precision, both sizes and the one
  // component written below; another component would add 3.
  j += QByteArray("\xFF\xC0\x00\x0B\x08", 5);
  // JPEG puts the height before the width, the reverse of this function's parameters.
  j.append(static_cast<char>(AHeight >> 8)).append(static_cast<char>(AHeight & 0xFF));
  j.append(static_cast<char>(AWidth >> 8)).append(static_cast<char>(AWidth & 0xFF));
  j += QByteArray("\x01\x01\x11\x00", 4);
  // The end marker follows the frame header directly, with no tables and no pixel data between
  // them.
  j += QByteArray("\xFF\xD9", 2);
  return j;
}

// A PDF file with the given objects (numbered from 1) and trailer entries.
inline QByteArray MakePdf(const std::vector<QByteArray>& AObjects, const QByteArray& ATrailerEntries)
{
  // The comment line with four bytes above 127 marks the file as binary, as PDF recommends. Both
  // lines take 15 bytes, so object 1 starts at offset 15.
  QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<int> offsets;
  for (size_t i = 0; i < AObjects.size(); ++i) {
    // Recorded before the object is appended, since the table needs the position of its first
    // byte. The object's number is its place in the list plus one, and references in the texts
    // rely on that.
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(static_cast<int>(i + 1)) + " 0 obj\n" + AObjects[i] + "\nendobj\n";
  }
  // Taken before the table is added, because startxref has to point at the word "xref".
  int xref = pdf.size();
  // One more than the objects, because entry 0 heads the list of free entries. The trailer's /Size
  // uses the same count.
  pdf += "xref\n0 " + QByteArray::number(static_cast<int>(AObjects.size() + 1)) + "\n0000000000 65535 f \n";
  // Each entry must be exactly 20 bytes, as readers find entry n by multiplying. Offset 15 gives
  // "0000000015 00000 n", followed by a blank and a line feed.
  for (int off : offsets)
    pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(static_cast<int>(AObjects.size() + 1)) + " " + ATrailerEntries +
         " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// One file of an archive. FDeflate false stores the bytes unchanged, which the mimetype entry of
// an ODF file needs.
struct TZipItem {
  QByteArray FName;
  QByteArray FData;
  bool FDeflate = true;
};

// A ZIP archive; AOverrideSize, when set, is written as every entry's size in
// the central directory (to make damaged archives).
inline QByteArray MakeZip(const std::vector<TZipItem>& AItems, int64_t AOverrideSize = -1)
{
  // zip collects the entries while dir collects the central directory, which can be added only
  // once every entry's offset is known.
  QByteArray zip, dir;
  for (const auto& item : AItems) {
    QByteArray packed = item.FData;
    if (item.FDeflate) {
      z_stream zs {};
      // The negative window size asks for raw deflate. ZIP readers do not expect the header and
      // checksum that zlib adds otherwise.
      deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      // With a buffer of the bound's size, the single deflate call with Z_FINISH below can
      // complete without a loop.
      packed.resize(static_cast<int>(deflateBound(&zs, static_cast<uLong>(item.FData.size()))));
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(item.FData.constData()));
      zs.avail_in = static_cast<uInt>(item.FData.size());
      zs.next_out = reinterpret_cast<Bytef*>(packed.data());
      zs.avail_out = static_cast<uInt>(packed.size());
      deflate(&zs, Z_FINISH);
      packed.resize(static_cast<int>(zs.total_out));
      deflateEnd(&zs);
    }
    // Computed over the uncompressed data, for stored entries as well as deflated ones.
    uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(item.FData.constData()), static_cast<uInt>(item.FData.size())));
    // The override reaches only the central directory; the local header keeps the true size, so
    // the two disagree. Any value from 0 up counts as set, 0 included.
    uint32_t size = AOverrideSize >= 0 ? static_cast<uint32_t>(AOverrideSize) : static_cast<uint32_t>(item.FData.size());
    // Taken before the local header is written, because the directory must point at the header and
    // not at the data.
    uint32_t offset = static_cast<uint32_t>(zip.size());
    uint16_t method = item.FDeflate ? 8 : 0;
    PutLE32(zip, 0x04034b50);
    PutLE16(zip, 20);
    PutLE16(zip, 0);
    PutLE16(zip, method);
    // Time and date together, both zero.
    PutLE32(zip, 0);
    PutLE32(zip, crc);
    PutLE32(zip, static_cast<uint32_t>(packed.size()));
    PutLE32(zip, static_cast<uint32_t>(item.FData.size()));
    PutLE16(zip, static_cast<uint32_t>(item.FName.size()));
    // No extra field, so the name and then the data follow the 30 header bytes directly.
    PutLE16(zip, 0);
    zip += item.FName + packed;
    // The directory entry repeats the local header's fields, with the version that made the file
    // in front. After the name length come the extra and comment lengths, the disk number, two
    // sets of attributes and the offset of the local header.
    PutLE32(dir, 0x02014b50);
    PutLE16(dir, 20);
    PutLE16(dir, 20);
    PutLE16(dir, 0);
    PutLE16(dir, method);
    PutLE32(dir, 0);
    PutLE32(dir, crc);
    PutLE32(dir, static_cast<uint32_t>(packed.size()));
    PutLE32(dir, size);
    PutLE16(dir, static_cast<uint32_t>(item.FName.size()));
    PutLE16(dir, 0);
    PutLE16(dir, 0);
    PutLE16(dir, 0);
    PutLE16(dir, 0);
    PutLE32(dir, 0);
    PutLE32(dir, offset);
    dir += item.FName;
  }
  // Must be read before dir is appended; afterwards zip.size() would give the end of the
  // directory.
  uint32_t dirOffset = static_cast<uint32_t>(zip.size());
  zip += dir;
  PutLE32(zip, 0x06054b50);
  PutLE16(zip, 0);
  PutLE16(zip, 0);
  // The count is written twice, for this disk and for the whole archive. It has 16 bits, which
  // limits these archives to 65535 entries.
  PutLE16(zip, static_cast<uint32_t>(AItems.size()));
  PutLE16(zip, static_cast<uint32_t>(AItems.size()));
  PutLE32(zip, static_cast<uint32_t>(dir.size()));
  PutLE32(zip, dirOffset);
  PutLE16(zip, 0);
  return zip;
}

// The arguments go into the XML as they are, so a caller must pass them already escaped, "&lt;"
// for "<". This also allows a test to hand over broken XML.
inline QByteArray CoreXml(const QByteArray& ATitle, const QByteArray& ACreator, const QByteArray& AKeywords,
                          const QByteArray& ACreated)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:title>" + ATitle + "</dc:title><dc:creator>" + ACreator + "</dc:creator>"
         "<cp:keywords>" + AKeywords + "</cp:keywords>"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + ACreated + "</dcterms:created>"
         "</cp:coreProperties>";
}

// A Word 2007 document whose body has the given paragraphs; a paragraph "\f"
// is a page break.
inline QByteArray MakeDocx(const QStringList& AParagraphs, const QByteArray& ACore, const QByteArray& AApp)
{
  QByteArray body;
  for (const QString& p : AParagraphs) {
    // The form feed must be the whole paragraph to count as a break; other text is escaped and put
    // in as a run. AApp and ACore, in contrast, are inserted unescaped.
    if (p == "\f")
      body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    else
      body += "<w:p><w:r><w:t>" + p.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
  }
  // The relationships lead a reader from the package to the document and its two property parts.
  // The targets there, the overrides in the content types and the item names must stay in step.
  std::vector<TZipItem> items = {
    {"[Content_Types].xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
     "<Override PartName=\"/word/document.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
     "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
     "<Override PartName=\"/docProps/app.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
     "</Types>"},
    {"_rels/.rels",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
     "Target=\"word/document.xml\"/>"
     "<Relationship Id=\"rId2\" "
     "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
     "Target=\"docProps/core.xml\"/>"
     "<Relationship Id=\"rId3\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
     "Target=\"docProps/app.xml\"/>"
     "</Relationships>"},
    {"word/document.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body +
       "</w:body></w:document>"},
    {"docProps/core.xml", ACore},
    {"docProps/app.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">" + AApp +
       "</Properties>"},
  };
  return MakeZip(items);
}

inline QByteArray MakeXlsx(int ASheets, const QByteArray& ACore)
{
  QByteArray sheets;
  // Sheet names, ids and relationship ids all count from 1; three sheets give Sheet1 to Sheet3.
  // With ASheets 0 the list is empty. Only the workbook names the sheets, as no worksheet parts
  // are added.
  for (int i = 1; i <= ASheets; ++i)
    sheets += "<sheet name=\"Sheet" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i) +
              "\" r:id=\"rId" + QByteArray::number(i) + "\"/>";
  return MakeZip({
    {"[Content_Types].xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
     "<Override PartName=\"/xl/workbook.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
    {"xl/workbook.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" + sheets +
       "</sheets></workbook>"},
    {"docProps/core.xml", ACore},
  });
}

inline QByteArray MakeOdt(const QByteArray& AMetaBody)
{
  // The mimetype entry has to be first and stored. Its text then begins at byte 30 + 8 = 38, where
  // a reader can recognise the type without unpacking.
  return MakeZip({
    {"mimetype", "application/vnd.oasis.opendocument.text", false},
    {"META-INF/manifest.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
     "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
     "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
     "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>"
     "</manifest:manifest>"},
    {"content.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
     "<office:body><office:text><text:p>Hello from ODF</text:p></office:text></office:body>"
     "</office:document-content>"},
    {"meta.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
     "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
     "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
     "office:version=\"1.2\"><office:meta>" + AMetaBody + "</office:meta></office:document-meta>"},
  });
}

// The properties of an XML exporter result: name (or user-defined name) -> text.
struct TSummaryResult {
  bool FWellFormed = false;
  // True when "/>" occurs anywhere in the bytes, whichever element it belongs to.
  bool FSelfClosed = false;
  // Reading with [] adds an empty entry for a missing name, so a property that is absent and one
  // that is empty look alike that way.
  std::map<QString, QString> FValues;
};

inline TSummaryResult ParseSummary(const QByteArray& AXml)
{
  TSummaryResult r;
  // Searched in the raw bytes, because the XML reader reports a self-closed element just like an
  // opened and closed one.
  r.FSelfClosed = AXml.contains("/>");
  QXmlStreamReader xml(AXml);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("property")) {
      QString key = xml.attributes().value("name").toString();
      // The fixed name wins; the user-defined one is used only when the first is missing or empty.
      if (key.isEmpty())
        key = xml.attributes().value("user_defined_name").toString();
      // Moves the reader on to the property's end tag. When a name comes twice, the later text
      // replaces the earlier.
      r.FValues[key] = xml.readElementText();
    }
  }
  // The loop also ends at the first error, so values read before the damage are kept and only this
  // flag tells of it.
  r.FWellFormed = !xml.hasError();
  return r;
}

} // namespace toolstest

namespace toolstest {

// The small set of real files that identification and metadata run on, with what
// each must give.
struct TSample {
  // The extension is part of the case, so a test can write the bytes under this name as a real
  // file.
  QString FFileName;
  QByteArray FBytes;
  std::string FFamily;
  std::map<QString, QString> FExpected;  // summary properties
};

// Builds the samples anew on each call. The expected values below are tied to the contents here,
// so the two have to be changed together.
inline std::vector<TSample> MakeSamples()
{
  // UTF-16BE title with a non-ASCII letter, an author in its own object.
  QByteArray info = "<< /Title <FEFF00DC0062006500720073006900630068007400> /Author 6 0 R /Subject (Plans \\(draft\\))"
                    " /CreationDate (D:20240102030405+01'00') /Producer (Hand) >>";
  // The references follow list positions: 1 catalog, 2 page tree, 3 and 4 pages, 5 info, 6 author.
  // Inserting an object in the middle would shift them and break the links.
  QByteArray pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                            info,
                            "(Ann Author)"},
                           "/Root 1 0 R /Info 5 0 R");
  QByteArray core = CoreXml("Plans &lt;2025&gt; &amp; more", "Dora Docx", "alpha, beta", "2024-05-06T07:08:09Z");
  // The page and word counts are stated properties that the two paragraphs don't match, so a tool
  // that counted for itself would not give 3 and 42.
  QByteArray docx = MakeDocx({"First paragraph.", "Second paragraph."}, core,
                             "<Pages>3</Pages><Words>42</Words><Company>Kestrand Ltd</Company>");
  QByteArray xlsx = MakeXlsx(3, CoreXml("Budget", "Xavier Xlsx", "", "2023-11-12T10:00:00Z"));
  // Several conversions are tested at once: two keyword elements become "red, green", the fraction
  // .789 is dropped from the date, and PT1H30M0S becomes 90 minutes.
  QByteArray odt = MakeOdt("<dc:title>Odt Title</dc:title><meta:initial-creator>Olga Odt</meta:initial-creator>"
                           "<meta:keyword>red</meta:keyword><meta:keyword>green</meta:keyword>"
                           "<meta:creation-date>2022-02-03T04:05:06.789</meta:creation-date>"
                           "<meta:editing-duration>PT1H30M0S</meta:editing-duration>"
                           "<meta:document-statistic meta:page-count=\"4\" meta:word-count=\"17\"/>");
  QByteArray html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quarterly &amp; Report</title></head>"
                    "<body><p>Numbers.</p></body></html>\n";
  QByteArray text = "plain text\nsecond line\n";
  // Measured from the bytes instead of written as a number, since the packed size depends on the
  // zlib in use.
  auto size = [](const QByteArray& b) { return QString::number(b.size()); };
  // The expected title is split after \x9C because the following "be" are hex digits and would be
  // read into the escape. It is U+00DC in UTF-8, the same letter as 00DC in the PDF's UTF-16
  // title. The PDF date's zone +01'00' is expected as +01:00, and the JPEG and PNG densities as
  // whole DPI.
  return {
    {"sample.pdf", pdf, "PDF",
     {{"title", QString::fromUtf8("\xC3\x9C" "bersicht")}, {"primary_author", "Ann Author"}, {"subject", "Plans (draft)"},
      {"creation_date", "2024-01-02 03:04:05 +01:00"}, {"page_count", "2"}, {"pdf_version", "1.4"},
      {"security", "0"}, {"producer", "Hand"}, {"system_file_size", size(pdf)}}},
    {"sample.png", MakePng(40, 30, 300), "Extended Graphics",
     {{"ImageWidth", "40"}, {"ImageLength", "30"}, {"multimedia_resolution", "300 x 300 DPI"}}},
    {"sample.jpg", MakeJpeg(64, 48, 72), "Extended Graphics",
     {{"ImageWidth", "64"}, {"ImageLength", "48"}, {"multimedia_resolution", "72 x 72 DPI"}}},
    {"sample.odt", odt, "Word Processor",
     {{"title", "Odt Title"}, {"primary_author", "Olga Odt"}, {"keywords", "red, green"},
      {"creation_date", "2022-02-03 04:05:06"}, {"edit_minutes", "90"}, {"page_count", "4"}, {"word_count", "17"}}},
    {"sample.docx", docx, "Word Processor",
     {{"title", "Plans <2025> & more"}, {"primary_author", "Dora Docx"}, {"keywords", "alpha, beta"},
      {"creation_date", "2024-05-06 07:08:09 UTC"}, {"page_count", "3"}, {"word_count", "42"},
      {"company", "Kestrand Ltd"}, {"system_file_size", size(docx)}}},
    {"sample.xlsx", xlsx, "Spreadsheet", {{"title", "Budget"}, {"primary_author", "Xavier Xlsx"}, {"sheet_count", "3"}}},
    {"sample.html", html, "HTML/XML", {{"title", "Quarterly & Report"}}},
    {"sample.txt", text, "Text Files", {{"system_file_size", size(text)}}},
  };
}

} // namespace toolstest
