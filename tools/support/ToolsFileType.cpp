/*
 * Identifies a file by its content and describes it with an identifier, a name, a usual extension
 * and an office module. IdentifyFile first settles on a MIME type, from a PDF signature or from
 * libmagic, then refines it for ZIP containers by looking at their parts. FileTypeFromMime turns
 * that type into the description through one static table. FileTypeFromExtension searches the same
 * table by extension and needs no file. The libmagic handle is shared by the whole process and
 * guarded by a mutex.
 */
#include "tools/support/ToolsFileType.h"

#include <cctype>

#include "tools/common/ToolsByteSource.h"
#include "tools/common/ToolsOfficeMeta.h"
#include "tools/common/ToolsZip.h"

#include <magic.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace trevalo::tools {

namespace {

// One MIME type and its description. Several rows may share an identifier, as different MIME names
// or variants of a format count as one type. The extension is an empty string where a type has
// none.
struct TMimeEntry {
  const char* FMime;
  int FId;
  const char* FName;
  const char* FExtension;
  TOfficeModule FModule;
};

using M = TOfficeModule;

// Both lookups take the first matching row, so order matters where an extension occurs twice:
// "rtf" gives application/rtf and "xml" gives text/xml. MIME types are compared exactly, including
// case. A new text type needs a row here, or it falls to the plain text identifiers.
const TMimeEntry MimeTable[] = {
  {"application/pdf", 1557, "Adobe Portable Document Format (PDF)", "pdf", M::Draw},
  // Word processors
  {"application/msword", 1100, "Microsoft Word 97-2003", "doc", M::Writer},
  {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", 1101, "Microsoft Word 2007 (DOCX)", "docx", M::Writer},
  {"application/vnd.openxmlformats-officedocument.wordprocessingml.template", 1101, "Microsoft Word 2007 (DOCX)", "dotx", M::Writer},
  {"application/vnd.ms-word.document.macroenabled.12", 1101, "Microsoft Word 2007 (DOCX)", "docm", M::Writer},
  {"application/vnd.oasis.opendocument.text", 1102, "OpenDocument Text", "odt", M::Writer},
  {"application/vnd.oasis.opendocument.text-template", 1102, "OpenDocument Text", "ott", M::Writer},
  {"application/rtf", 1103, "Rich Text Format (RTF)", "rtf", M::Writer},
  {"text/rtf", 1103, "Rich Text Format (RTF)", "rtf", M::Writer},
  {"application/vnd.wordperfect", 1104, "WordPerfect", "wpd", M::Writer},
  {"application/vnd.sun.xml.writer", 1105, "StarOffice Writer", "sxw", M::Writer},
  {"application/vnd.ms-works", 1106, "Microsoft Works", "wps", M::Writer},
  // Databases
  {"application/x-dbf", 1200, "dBASE", "dbf", M::Calc},
  {"application/x-msaccess", 1201, "Microsoft Access", "mdb", M::None},
  {"application/vnd.sqlite3", 1202, "SQLite Database", "sqlite", M::None},
  {"application/x-sqlite3", 1202, "SQLite Database", "sqlite", M::None},
  // Spreadsheets
  {"application/vnd.ms-excel", 1400, "Microsoft Excel 97-2003", "xls", M::Calc},
  {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 1401, "Microsoft Excel 2007 (XLSX)", "xlsx", M::Calc},
  {"application/vnd.ms-excel.sheet.macroenabled.12", 1401, "Microsoft Excel 2007 (XLSX)", "xlsm", M::Calc},
  {"application/vnd.oasis.opendocument.spreadsheet", 1402, "OpenDocument Spreadsheet", "ods", M::Calc},
  {"text/csv", 1403, "Comma-Separated Values", "csv", M::Calc},
  {"application/vnd.sun.xml.calc", 1404, "StarOffice Calc", "sxc", M::Calc},
  // Graphics and presentations
  {"image/bmp", 1500, "Windows Bitmap (BMP)", "bmp", M::Draw},
  {"image/x-ms-bmp", 1500, "Windows Bitmap (BMP)", "bmp", M::Draw},
  {"image/gif", 1501, "Graphics Interchange Format (GIF)", "gif", M::Draw},
  {"image/jpeg", 1502, "JPEG Image", "jpg", M::Draw},
  {"image/png", 1503, "Portable Network Graphics (PNG)", "png", M::Draw},
  {"image/tiff", 1504, "Tagged Image File Format (TIFF)", "tif", M::Draw},
  {"image/vnd.zbrush.pcx", 1505, "PC Paintbrush (PCX)", "pcx", M::Draw},
  {"image/x-pcx", 1505, "PC Paintbrush (PCX)", "pcx", M::Draw},
  {"image/wmf", 1506, "Windows Metafile (WMF)", "wmf", M::Draw},
  {"image/x-wmf", 1506, "Windows Metafile (WMF)", "wmf", M::Draw},
  {"image/emf", 1507, "Enhanced Metafile (EMF)", "emf", M::Draw},
  {"image/x-emf", 1507, "Enhanced Metafile (EMF)", "emf", M::Draw},
  {"application/postscript", 1508, "PostScript", "eps", M::Draw},
  {"image/svg+xml", 1509, "Scalable Vector Graphics (SVG)", "svg", M::Draw},
  {"image/vnd.microsoft.icon", 1510, "Windows Icon", "ico", M::Draw},
  {"image/x-icon", 1510, "Windows Icon", "ico", M::Draw},
  {"image/webp", 1511, "WebP Image", "webp", M::Draw},
  {"image/jp2", 1512, "JPEG 2000 Image", "jp2", M::None},
  {"image/x-portable-bitmap", 1513, "Portable Bitmap", "pbm", M::Draw},
  {"image/x-portable-greymap", 1513, "Portable Bitmap", "pgm", M::Draw},
  {"image/x-portable-pixmap", 1513, "Portable Bitmap", "ppm", M::Draw},
  {"application/vnd.ms-powerpoint", 1520, "Microsoft PowerPoint 97-2003", "ppt", M::Impress},
  {"application/vnd.openxmlformats-officedocument.presentationml.presentation", 1521, "Microsoft PowerPoint 2007 (PPTX)", "pptx", M::Impress},
  {"application/vnd.openxmlformats-officedocument.presentationml.slideshow", 1521, "Microsoft PowerPoint 2007 (PPTX)", "ppsx", M::Impress},
  {"application/vnd.oasis.opendocument.presentation", 1522, "OpenDocument Presentation", "odp", M::Impress},
  {"application/vnd.oasis.opendocument.graphics", 1523, "OpenDocument Drawing", "odg", M::Draw},
  {"application/vnd.visio", 1524, "Microsoft Visio", "vsd", M::Draw},
  // Other types
  {"application/x-empty", 1650, "Empty File", "", M::None},
  {"inode/x-empty", 1650, "Empty File", "", M::None},
  {"application/x-ole-storage", 1651, "OLE2 Compound Document", "", M::None},
  {"application/CDFV2", 1651, "OLE2 Compound Document", "", M::None},
  // Multimedia
  {"audio/mpeg", 1700, "MPEG Audio (MP3)", "mp3", M::None},
  {"audio/x-wav", 1701, "Waveform Audio (WAV)", "wav", M::None},
  {"audio/wav", 1701, "Waveform Audio (WAV)", "wav", M::None},
  {"audio/midi", 1702, "MIDI", "mid", M::None},
  {"video/mpeg", 1703, "MPEG Video", "mpg", M::None},
  {"video/x-msvideo", 1704, "Audio Video Interleave (AVI)", "avi", M::None},
  {"video/mp4", 1705, "MPEG-4 Video", "mp4", M::None},
  {"video/quicktime", 1706, "QuickTime Movie", "mov", M::None},
  {"audio/ogg", 1707, "Ogg Media", "ogg", M::None},
  {"video/ogg", 1707, "Ogg Media", "ogg", M::None},
  {"application/ogg", 1707, "Ogg Media", "ogg", M::None},
  {"audio/flac", 1708, "FLAC Audio", "flac", M::None},
  {"audio/x-flac", 1708, "FLAC Audio", "flac", M::None},
  {"video/x-matroska", 1709, "Matroska Video", "mkv", M::None},
  {"video/webm", 1709, "Matroska Video", "webm", M::None},
  // Archives and mail
  {"application/zip", 1800, "ZIP Archive", "zip", M::None},
  {"application/gzip", 1801, "GZIP Archive", "gz", M::None},
  {"application/x-gzip", 1801, "GZIP Archive", "gz", M::None},
  {"application/x-tar", 1802, "TAR Archive", "tar", M::None},
  {"application/x-7z-compressed", 1803, "7-Zip Archive", "7z", M::None},
  {"application/x-rar", 1804, "RAR Archive", "rar", M::None},
  {"application/vnd.rar", 1804, "RAR Archive", "rar", M::None},
  {"application/x-bzip2", 1805, "BZIP2 Archive", "bz2", M::None},
  {"application/x-xz", 1806, "XZ Archive", "xz", M::None},
  {"application/vnd.ms-cab-compressed", 1807, "Microsoft Cabinet", "cab", M::None},
  {"message/rfc822", 1808, "Internet Mail Message", "eml", M::Writer},
  {"application/vnd.ms-outlook", 1809, "Outlook Message", "msg", M::None},
  // HTML and XML
  {"text/html", 2000, "HTML Document", "html", M::Writer},
  {"application/xhtml+xml", 2001, "XHTML Document", "xhtml", M::Writer},
  {"text/xml", 2030, "XML Document", "xml", M::Writer},
  {"application/xml", 2030, "XML Document", "xml", M::Writer},
};

// The magic database is read once per process: loading it costs far more
// than asking it about one file.
std::string MagicAnswer(int AFlags, int AHandle)
{
  // Closes the database when the static object is destroyed at process exit.
  struct TCookie {
    magic_t FCookie = nullptr;
    bool FLoaded = false;
    ~TCookie()
    {
      if (FCookie)
        magic_close(FCookie);
    }
  };
  // The lock covers setting the flags, asking and copying the answer. Without it another thread
  // could change the flags between the steps or overwrite the text, which belongs to the handle.
  static std::mutex lock;
  static TCookie magic;
  std::lock_guard<std::mutex> guard(lock);
  // A failed magic_open is tried again on the next call. A failed load is not: the handle then
  // exists while FLoaded stays false, and each later call answers with an empty string.
  if (!magic.FCookie) {
    magic.FCookie = magic_open(AFlags | MAGIC_ERROR);
    if (!magic.FCookie)
      return {};
    magic.FLoaded = magic_load(magic.FCookie, nullptr) == 0;
  }
  // The flags are set on each call because the handle is shared by questions for the MIME type and
  // for the encoding. MAGIC_ERROR makes system errors come back as a null result instead of as
  // text that would look like an answer.
  if (!magic.FLoaded || magic_setflags(magic.FCookie, AFlags | MAGIC_ERROR) != 0)
    return {};
  const char* r = magic_descriptor(magic.FCookie, AHandle);
  return r ? std::string(r) : std::string();
}

} // namespace

// Expects the extension without its dot and ignores case: "PDF" becomes "pdf" and gives 1557. An
// unknown or empty extension returns a default TFileType.
TFileType FileTypeFromExtension(const std::string& AExtension)
{
  TFileType t;
  std::string ext;
  // tolower is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast to unsigned char.
  for (char c : AExtension)
    ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext.empty())
    return t;
  // Rows without an office module are skipped, so "zip" or "mp3" is not found here although
  // FileTypeFromMime knows their types.
  for (const auto& e : MimeTable)
    if (e.FModule != TOfficeModule::None && ext == e.FExtension) {
      t.FId = e.FId;
      t.FName = e.FName;
      t.FMime = e.FMime;
      t.FExtension = e.FExtension;
      t.FModule = e.FModule;
      return t;
    }
  return t;
}

// Always returns a description: the table row, else a text type chosen by encoding, else binary
// data. FMime keeps the caller's string even when the table lacks it.
TFileType FileTypeFromMime(const std::string& AMime, const std::string& AEncoding)
{
  TFileType t;
  t.FMime = AMime;
  for (const auto& e : MimeTable) {
    if (AMime == e.FMime) {
      t.FId = e.FId;
      t.FName = e.FName;
      t.FExtension = e.FExtension;
      t.FModule = e.FModule;
      return t;
    }
  }
  // Runs after the table, so text/html, text/csv, text/rtf and text/xml keep their own
  // identifiers. A type such as text/x-c with the encoding us-ascii becomes 4000 with the
  // extension "txt". The prefix test on utf-16 takes in utf-16le and utf-16be, and an empty or
  // other encoding ends as 4004.
  if (AMime.compare(0, 5, "text/") == 0) {
    t.FExtension = "txt";
    t.FModule = TOfficeModule::Writer;
    if (AEncoding == "us-ascii")
      t.FId = 4000, t.FName = "Text (7-bit ASCII)";
    else if (AEncoding == "utf-8")
      t.FId = 4002, t.FName = "Text (Unicode UTF-8)";
    else if (AEncoding.compare(0, 6, "utf-16") == 0)
      t.FId = 4003, t.FName = "Text (Unicode UTF-16)";
    else
      t.FId = 4004, t.FName = "Text (8-bit)";
    return t;
  }
  // Reached by application/octet-stream and by types outside text/ that have no row. The extension
  // and module keep their defaults.
  t.FId = 4001;
  t.FName = "Binary Data";
  return t;
}

// AType is reset first, so a failure leaves no data from an earlier file in it. AError is written
// only when the result is false.
bool IdentifyFile(const std::string& AFileName, TFileType& AType, std::string& AError)
{
  AType = TFileType {};
  TFileSource source;
  if (!source.Open(AFileName)) {
    // errno is read straight after Open, before another call can change it.
    AError = std::strerror(errno);
    return false;
  }
  // Make sure the content can be read at all (a folder or a device is refused above).
  char probe;
  // An empty file skips the probe, since there is no byte to read, and is still identified.
  if (source.GetSize() > 0 && !source.ReadAt(0, &probe, 1)) {
    AError = "The file cannot be read";
    return false;
  }
  // The magic database answers application/pdf for every file that opens
  // with %PDF-; loading it costs more than a batch of PDFs spends on the
  // files themselves, so such files are told apart without it.
  char head[5] = {};
  // The size test comes first so that shorter files are not read past their end. A file with the
  // signature further in does not match and goes to libmagic.
  const bool pdf = source.GetSize() >= 5 && source.ReadAt(0, head, 5) && std::memcmp(head, "%PDF-", 5) == 0;
  // MAGIC_MIME_TYPE gives the bare type without a charset suffix, which the exact comparison in
  // the table depends on.
  std::string mime = pdf ? std::string("application/pdf") : MagicAnswer(MAGIC_MIME_TYPE, source.GetHandle());
  // The character encoding tells only text files apart.
  const std::string encoding =
    mime.compare(0, 5, "text/") == 0 ? MagicAnswer(MAGIC_MIME_ENCODING, source.GetHandle()) : std::string();
  // Covers a database that could not be opened or loaded, or that gave no answer. An empty file
  // then still gets 1650 and others 4001, unless the ZIP check below finds something better.
  if (mime.empty()) {
    mime = source.GetSize() == 0 ? "application/x-empty" : "application/octet-stream";
  }

  // Office documents are ZIP containers: their own parts say what they are.
  char sig[4] = {};
  // These four bytes are a ZIP local header's signature. Testing them spares other files the
  // search for a central directory. The test looks at the content and not at the answer so far, so
  // it also works when libmagic gave nothing.
  if (source.GetSize() >= 4 && source.ReadAt(0, sig, 4) && std::memcmp(sig, "PK\x03\x04", 4) == 0) {
    TZipReader zip;
    // When the directory cannot be read, the earlier answer stands.
    if (zip.Open(source)) {
      // The three short kinds stand for the Office formats: "word" turns a plain application/zip,
      // 1800, into 1101. A kind that is itself an application/ type is taken as it is, and another
      // leaves the type unchanged.
      std::string kind = GetOfficeDocumentKind(zip);
      if (kind == "word")
        mime = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
      else if (kind == "xl")
        mime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
      else if (kind == "ppt")
        mime = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
      else if (kind.compare(0, 12, "application/") == 0)
        mime = kind;
    }
  }
  // The encoding was asked for before the ZIP check, but it matters only for text/ types without a
  // table row.
  AType = FileTypeFromMime(mime, encoding);
  return true;
}

} // namespace trevalo::tools
