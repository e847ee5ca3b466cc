// xmlexp: writes the summary properties of a document as XML.
//
//   xmlexp INPUT RESULT [OPTIONFILE]
//
// RESULT receives <document_summary> with one <property> element pair per
// property found (see tools/common/ToolsSummary.h): the kind of file, the
// properties of office documents (OOXML and ODF), of PDF files (information
// dictionary, page count), of images (size, resolution), the title of a web
// page, and the file's own size and dates. The option file is accepted and not
// needed. An unreadable input gives exit code 3, a reason on standard error and
// no result file; a result that cannot be written gives exit code 6.
#include "tools/common/ToolsByteSource.h"
#include "tools/common/ToolsImageInfo.h"
#include "tools/common/ToolsOfficeMeta.h"
#include "tools/common/ToolsSummary.h"
#include "tools/common/ToolsZip.h"
#include "tools/pdf/ToolsPdfInfo.h"
#include "tools/support/ToolsFileType.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace trevalo::tools;

namespace {

// Uses the machine's time zone; a time that cannot be converted gives an empty string.
std::string LocalTime(time_t ATime)
{
  struct tm tm {};
  if (!localtime_r(&ATime, &tm))
    return {};
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Works in a single pass, so decoded text is not decoded again: "&amp;lt;" becomes "&lt;", not
// "<".
std::string DecodeEntities(const std::string& AText)
{
  std::string out;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != '&') {
      out += AText[i];
      continue;
    }
    size_t semi = AText.find(';', i);
    // A name may have at most 9 characters. Otherwise the ampersand is plain text, as in "AT&T"
    // with no semicolon near, and scanning goes on with the next character.
    if (semi == std::string::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    std::string name = AText.substr(i + 1, semi - i - 1);
    if (name == "amp")
      out += '&';
    else if (name == "lt")
      out += '<';
    else if (name == "gt")
      out += '>';
    else if (name == "quot")
      out += '"';
    else if (name == "apos")
      out += '\'';
    else if (name == "nbsp")
      out += ' ';
    else if (name.size() > 1 && name[0] == '#') {
      // Both "#65" and "#x41" give "A". Digits that do not parse give 0, which like a value above
      // 0x10FFFF becomes the replacement character U+FFFD.
      long cp = name[1] == 'x' || name[1] == 'X' ? std::strtol(name.c_str() + 2, nullptr, 16)
                                                  : std::strtol(name.c_str() + 1, nullptr, 10);
      AppendUtf8(out, cp > 0 && cp <= 0x10FFFF ? static_cast<uint32_t>(cp) : 0xFFFD);
    } else {
      // An unknown name is kept whole, with its ampersand and semicolon.
      out += AText.substr(i, semi - i + 1);
    }
    i = semi;
  }
  return out;
}

// Searches a lower-case copy but cuts from the original. Lowering works byte by byte, so positions
// agree in both: <TITLE lang="en">A &amp; B</Title> gives "A & B". A title not closed within the
// first 256 KB gives an empty string.
std::string HtmlTitle(const TByteSource& ASource)
{
  std::string head = ASource.ReadUpTo(0, 256 * 1024);
  std::string lower = head;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t open = lower.find("<title");
  if (open == std::string::npos)
    return {};
  // Skips any attributes of the opening tag.
  size_t start = lower.find('>', open);
  if (start == std::string::npos)
    return {};
  size_t end = lower.find("</title", start);
  if (end == std::string::npos)
    return {};
  return DecodeEntities(head.substr(start + 1, end - start - 1));
}

std::string FormatDpi(double AValue)
{
  char buf[32];
  // Rounds to the nearest whole number, so 95.99 prints as 96.
  std::snprintf(buf, sizeof buf, "%ld", std::lround(AValue));
  return buf;
}

void AddFileProperties(const std::string& AFileName, int AHandle, TSummary& ASummary)
{
  struct stat st {};
  // Asks the open handle rather than the name, so the figures belong to the file that was read
  // even if the name now points elsewhere.
  if (::fstat(AHandle, &st) != 0)
    return;
  ASummary.Add("system_file_size", "integer", std::to_string(static_cast<long long>(st.st_size)));
#ifdef STATX_BTIME
  struct statx sx {};
  // Not every file system records a creation time; the mask tells whether one was filled in, and
  // without it the property is left out.
  if (::statx(AHandle, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    ASummary.Add("system_file_created", "date", LocalTime(static_cast<time_t>(sx.stx_btime.tv_sec)));
#endif
  (void)AFileName;
  ASummary.Add("system_file_modified", "date", LocalTime(st.st_mtime));
}

// Writes a temporary file beside the target and renames it over the target at the end. Being in
// the same folder, the rename replaces the old result in one step, so a reader sees the old text
// or the new, not a part.
bool WriteResult(const std::string& AFileName, const std::string& AText, std::string& AError)
{
  std::string templ = AFileName + ".partXXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer;
  // the later rename and unlink use that name.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    AError = std::strerror(errno);
    return false;
  }
  bool ok = true;
  // One write may take only part of the text, so the loop continues from the offset. An
  // interrupted call is repeated, and a count of 0 is a failure, since retrying it could loop
  // forever.
  for (size_t off = 0; ok && off < AText.size();) {
    ssize_t n = ::write(fd, AText.data() + off, AText.size() - off);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      ok = false;
    else
      off += static_cast<size_t>(n);
  }
  // A result that is replaced keeps its mode; a new one gets the usual mode
  // under the user's umask.
  struct stat existing {};
  // The umask can only be read by setting it, so it is put back at once. mkstemp makes the file
  // private to its owner, hence the mode change: with umask 022 a new result gets 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, ::stat(AFileName.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? (existing.st_mode & 07777)
                                                                                       : (0666 & ~mask));
  // Some write errors appear only on closing, so this is checked before the rename.
  if (::close(fd) != 0)
    ok = false;
  if (!ok || ::rename(buf.data(), AFileName.c_str()) != 0) {
    // The reason is taken before unlink can overwrite errno.
    AError = std::strerror(errno);
    ::unlink(buf.data());
    return false;
  }
  return true;
}

} // namespace

// Gathers the properties in memory and touches the result only at the end, so an unreadable input
// leaves an earlier result alone.
int main(int argc, char** argv)
{
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "xmlexp: usage: xmlexp INPUT RESULT [OPTIONFILE]\n");
    return 2;
  }
  std::string input = argv[1], result = argv[2];
  TFileType type;
  std::string error;
  TFileSource source;
  if (!IdentifyFile(input, type, error) || !source.Open(input)) {
    // An empty text means that no reason was given, so errno supplies it.
    if (error.empty())
      error = std::strerror(errno);
    std::fprintf(stderr, "xmlexp: the file cannot be read: %s\n", error.c_str());
    return 3;
  }

  TSummary summary;
  summary.Add("file_type", "string", type.FName);
  if (type.FId == FileIdPdf) {
    TPdfInfo info;
    // If this fails, the summary still gets the file type and the file's own properties.
    if (ReadPdfInfo(source, info)) {
      // A missing key gives an empty string instead of an error.
      auto get = [&](const char* AKey) {
        auto it = info.FInfo.find(AKey);
        return it == info.FInfo.end() ? std::string() : it->second;
      };
      summary.Add("title", "string", get("Title"));
      summary.Add("primary_author", "string", get("Author"));
      summary.Add("subject", "string", get("Subject"));
      summary.Add("keywords", "string", get("Keywords"));
      summary.Add("creation_date", "date", FormatPdfDate(get("CreationDate")));
      summary.Add("last_save_date", "date", FormatPdfDate(get("ModDate")));
      summary.AddUserDefined("creator", "string", get("Creator"));
      summary.AddUserDefined("producer", "string", get("Producer"));
      // Zero pages are written; a negative count is left out.
      if (info.FPageCount >= 0)
        summary.Add("page_count", "integer", std::to_string(info.FPageCount));
      summary.AddUserDefined("pdf_version", "string", info.FVersion);
      if (info.FEncryptionKnown)
        summary.Add("security", "boolean", info.FEncrypted ? "1" : "0");
    }
  } else if (char sig[4]; source.GetSize() >= 4 && source.ReadAt(0, sig, 4) && std::memcmp(sig, "PK\x03\x04", 4) == 0) {
    // Chosen by the leading ZIP signature, not by the identified type, and tested before the image
    // and web page branches.
    TZipReader zip;
    if (zip.Open(source))
      ReadOfficeSummary(zip, summary);
  } else if (type.FMime.compare(0, 6, "image/") == 0) {
    TImageInfo info;
    if (ReadImageInfo(source, info)) {
      summary.Add("ImageWidth", "integer", std::to_string(info.FWidth));
      summary.Add("ImageLength", "integer", std::to_string(info.FHeight));
      // Both resolutions must be known, or neither is shown.
      if (info.FDpiX > 0 && info.FDpiY > 0)
        summary.Add("multimedia_resolution", "string", FormatDpi(info.FDpiX) + " x " + FormatDpi(info.FDpiY) + " DPI");
      if (info.FBitsPerPixel > 0)
        summary.AddUserDefined("bits_per_pixel", "integer", std::to_string(info.FBitsPerPixel));
    }
  } else if (type.FId >= 2000 && type.FId <= 2017) {
    summary.Add("title", "string", HtmlTitle(source));
  }
  // Added for every kind of file, and while the source still holds its handle open.
  AddFileProperties(input, source.GetHandle(), summary);

  if (!WriteResult(result, summary.ToXml(), error)) {
    std::fprintf(stderr, "xmlexp: the result file cannot be written: %s\n", error.c_str());
    return 6;
  }
  return 0;
}
