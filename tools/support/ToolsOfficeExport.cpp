#include "tools/support/ToolsOfficeExport.h"

#include "tools/common/ToolsByteSource.h"
#include "tools/common/ToolsImageInfo.h"
#include "tools/common/ToolsOfficeMeta.h"
#include "tools/common/ToolsOptions.h"
#include "tools/common/ToolsZip.h"
#include "tools/pdf/ToolsPdfInfo.h"
#include "tools/support/ToolsFileType.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace trevalo::tools {

namespace {

// Longest time one LibreOffice run may take.
constexpr int ConversionTimeoutSeconds = 300;
constexpr long MaxImagePixels = 16384;

volatile std::sig_atomic_t GStopRequested = 0;

void OnStopSignal(int) { GStopRequested = 1; }

class TFailure {
public:
  TFailure(int ACode, std::string AReason) : FCode(ACode), FReason(std::move(AReason)) {}
  int FCode;
  std::string FReason;
};

// A private folder removed with everything in it when the run ends.
class TTempFolder {
public:
  TTempFolder()
  {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/trevalo-export-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
      throw TFailure(ExitConversionFailed, std::string("cannot create a temporary folder: ") + std::strerror(errno));
    FPath = buf.data();
  }
  ~TTempFolder()
  {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& GetPath() const { return FPath; }

private:
  std::string FPath;
};

std::string FileUrl(const std::string& APath)
{
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : APath) {
    if (std::isalnum(c) || std::strchr("/-._~", c))
      url += static_cast<char>(c);
    else
      url += '%', url += hex[c >> 4], url += hex[c & 15];
  }
  return url;
}

std::string OneLine(std::string AText)
{
  for (char& c : AText)
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  while (!AText.empty() && AText.back() == ' ')
    AText.pop_back();
  if (AText.size() > 300)
    AText.resize(300);
  return AText;
}

// The last line of the program's output that says something.
std::string LastMessage(const std::string& ALogFile)
{
  std::ifstream in(ALogFile, std::ios::binary);
  std::string line, last;
  for (int i = 0; i < 100000 && std::getline(in, line); ++i) {
    if (line.find("javaldx") != std::string::npos || line.find_first_not_of(" \r\t") == std::string::npos)
      continue;
    last = line;
  }
  return OneLine(last);
}

// Runs AProgram with the argument vector, output to ALogFile; returns the exit
// status, or -1 when it was stopped or could not start. The office program stays
// in this tool's process group, so whoever stops or suspends the tool's group
// reaches it too.
int RunProgram(const std::string& AProgram, const std::vector<std::string>& AArgs, const std::string& ALogFile,
               const std::string& ATempFolder)
{
  std::vector<char*> argv;
  for (const auto& a : AArgs)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Its temporary files go inside our private folder, so they leave with it
  // even when the program is stopped half-way.
  std::vector<std::string> envStrings;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "TMP=", 4) != 0 && std::strncmp(*e, "TEMP=", 5) != 0)
      envStrings.emplace_back(*e);
  envStrings.push_back("TMPDIR=" + ATempFolder);
  std::vector<char*> envp;
  for (auto& e : envStrings)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  int log = ::open(ALogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = ::fork();
  if (pid < 0) {
    if (log >= 0)
      ::close(log);
    return -1;
  }
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      ::sigaction(sig, &dfl, nullptr);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0)
      ::dup2(devnull, 0);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    ::execve(AProgram.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (log >= 0)
    ::close(log);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ConversionTimeoutSeconds);
  int status = 0;
  while (true) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid)
      break;
    if (r < 0 && errno != EINTR)
      return -1;
    if (GStopRequested || std::chrono::steady_clock::now() > deadline) {
      // Ask the whole group (the office program and its helpers) to end, this
      // tool excepted; force the direct child if it does not.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGTERM, &ignore, nullptr);
      if (::getpgrp() == ::getpid())
        ::kill(0, SIGTERM);
      else
        ::kill(pid, SIGTERM);
      auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > grace) {
          ::kill(pid, SIGKILL);
          while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
          }
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TJsonOptions {
  std::string FText;
  void Add(const char* AName, const char* AType, const std::string& AValue)
  {
    FText += FText.empty() ? "{" : ",";
    FText += std::string("\"") + AName + "\":{\"type\":\"" + AType + "\",\"value\":\"" + AValue + "\"}";
  }
  std::string Get() const { return FText.empty() ? std::string() : FText + "}"; }
};

const char* ModulePrefix(TOfficeModule AModule)
{
  switch (AModule) {
  case TOfficeModule::Writer: return "writer";
  case TOfficeModule::Calc: return "calc";
  case TOfficeModule::Impress: return "impress";
  case TOfficeModule::Draw: return "draw";
  default: return "";
  }
}

class TExporter {
public:
  TExporter(TExportKind AKind, std::string AToolName) : FKind(AKind), FToolName(std::move(AToolName)) {}

  void Run(const std::string& AInput, const std::string& AOutput, const std::string& AOptionFile)
  {
    if (!AOptionFile.empty())
      FOptions.Load(AOptionFile);  // a missing option file means the defaults
    TFileType type = CheckInput(AInput);
    FOffice = FindProgram("soffice");
    if (FOffice.empty())
      FOffice = FindProgram("libreoffice");
    if (FOffice.empty())
      throw TFailure(ExitNoOffice, "LibreOffice is not installed (soffice not found)");
    std::string outDir = fs::path(AOutput).parent_path().string();
    if (outDir.empty())
      outDir = ".";
    if (!fs::is_directory(outDir))
      throw TFailure(ExitCannotWrite, "the output folder does not exist: " + outDir);
    if (fs::is_directory(AOutput))
      throw TFailure(ExitCannotWrite, "the output path is a folder: " + AOutput);

    TTempFolder temp;
    FTemp = temp.GetPath();
    fs::create_directory(FTemp + "/in");
    std::string ext = type.FExtension.empty() ? "dat" : type.FExtension;
    std::string input = FTemp + "/in/document." + ext;
    std::error_code ec;
    if (!fs::copy_file(AInput, input, ec))
      throw TFailure(ExitBadInput, "the file cannot be read: " + ec.message());

    std::string result;
    switch (FKind) {
    case TExportKind::Pdf: result = ExportPdf(input, type); break;
    case TExportKind::Image: result = ExportImage(input, type); break;
    case TExportKind::Html: result = ExportHtml(input, type); break;
    }
    PlaceOutput(result, AOutput);
  }

private:
  TFileType CheckInput(const std::string& AInput)
  {
    TFileType type;
    std::string error;
    if (!IdentifyFile(AInput, type, error))
      throw TFailure(ExitBadInput, "the file cannot be read: " + error);
    if (type.FModule == TOfficeModule::None)
      throw TFailure(ExitBadInput, "files of this kind cannot be converted: " + type.FName);
    TFileSource source;
    if (!source.Open(AInput))
      throw TFailure(ExitBadInput, std::string("the file cannot be read: ") + std::strerror(errno));
    bool container = type.FMime.find("openxmlformats") != std::string::npos ||
                     type.FMime.find("opendocument") != std::string::npos ||
                     type.FMime.find("macroenabled") != std::string::npos;
    if (container) {
      TZipReader zip;
      if (!zip.Open(source) || !IsOfficePackageIntact(zip))
        throw TFailure(ExitBadInput, "the file is damaged: " + type.FName);
    }
    if (type.FMime == "image/png" || type.FMime == "image/jpeg" || type.FMime == "image/gif" ||
        type.FMime == "image/bmp" || type.FMime == "image/x-ms-bmp" || type.FMime == "image/tiff") {
      TImageInfo info;
      if (!ReadImageInfo(source, info))
        throw TFailure(ExitBadInput, "the file is damaged: " + type.FName);
    }
    // The first page's size, when the engine reads the file. One it cannot
    // read is still LibreOffice's to try, as its import repairs more.
    if (type.FId == FileIdPdf)
      ReadPdfInfo(source, FInputPdfInfo);
    return type;
  }

  // How LibreOffice should read the copy, when its own detection is not wanted.
  static std::string InputFilter(const TFileType& AType)
  {
    if (AType.FId >= 2000 && AType.FId <= 2017)
      return "HTML (StarWriter)";  // as a text document, not a web page
    if (AType.FId >= 2030 && AType.FId <= 2099)
      return "Text (encoded):UTF8";  // XML is shown as its text
    return {};
  }

  // One LibreOffice run: returns the produced file of extension AExtension.
  std::string Convert(const std::string& AInput, const std::string& AConvertTo, const std::string& AInFilter,
                      const std::string& AExtension, const std::string& AOutFolderName)
  {
    std::string outDir = FTemp + "/" + AOutFolderName;
    fs::create_directories(outDir);
    std::vector<std::string> args = {FOffice,
                                     "-env:UserInstallation=" + FileUrl(FTemp + "/profile"),
                                     "--headless",
                                     "--invisible",
                                     "--nologo",
                                     "--norestore",
                                     "--nolockcheck",
                                     "--nodefault",
                                     "--convert-to",
                                     AConvertTo,
                                     "--outdir",
                                     outDir};
    if (!AInFilter.empty())
      args.push_back("--infilter=" + AInFilter);
    args.push_back(AInput);
    std::string log = FTemp + "/office.log";
    std::string tmp = FTemp + "/tmp";
    fs::create_directories(tmp);
    int rc = RunProgram(FOffice, args, log, tmp);
    if (GStopRequested)
      throw TFailure(ExitConversionFailed, "stopped");
    std::string produced = outDir + "/" + fs::path(AInput).stem().string() + "." + AExtension;
    std::error_code ec;
    if (rc != 0 || !fs::is_regular_file(produced, ec) || fs::file_size(produced, ec) == 0) {
      std::string why = rc < 0 ? "LibreOffice did not finish" : LastMessage(log);
      throw TFailure(ExitConversionFailed,
                     "LibreOffice could not convert the file" + (why.empty() ? std::string() : ": " + why));
    }
    return produced;
  }

  std::string ExportPdf(const std::string& AInput, const TFileType& AType)
  {
    TJsonOptions json;
    long start = FOptions.GetInt("exportstartpage", 0), end = FOptions.GetInt("exportendtpage", 0);
    if (start > 0 || end > 0) {
      if (start <= 0)
        start = 1;
      json.Add("PageRange", "string", std::to_string(start) + "-" + (end >= start ? std::to_string(end) : ""));
    }
    long quality = FOptions.GetInt("jpegquality", 0);
    if (quality > 0)
      json.Add("Quality", "long", std::to_string(std::clamp(quality, 1L, 100L)));
    long dpi = FOptions.GetInt("graphicoutputdpi", 0);
    if (dpi > 0) {
      json.Add("ReduceImageResolution", "boolean", "true");
      json.Add("MaxImageResolution", "long", std::to_string(std::clamp(dpi, 50L, 2400L)));
    }
    if (FOptions.Get("jpegcompression") == "disabled")
      json.Add("UseLosslessCompression", "boolean", "true");
    if (FOptions.Get("outputid") == "FI_PDFA")
      json.Add("SelectPdfVersion", "long", "2");
    std::string filter = std::string("pdf:") + ModulePrefix(AType.FModule) + "_pdf_Export";
    if (!json.Get().empty())
      filter += ":" + json.Get();
    std::string pdf = Convert(AInput, filter, InputFilter(AType), "pdf", "out");
    if (TFileSource s; !s.Open(pdf) || s.ReadUpTo(0, 5) != "%PDF-")
      throw TFailure(ExitConversionFailed, "LibreOffice wrote no PDF file");
    return pdf;
  }

  std::string ExportImage(const std::string& AInput, const TFileType& AType)
  {
    std::string id = FOptions.Get("outputid", "FI_PNG");
    std::string ext;
    if (id == "FI_PNG" || id.empty())
      ext = "png";
    else if (id == "FI_JPEG")
      ext = "jpg";
    else if (id == "FI_GIF")
      ext = "gif";
    else if (id == "FI_BMP")
      ext = "bmp";
    else if (id == "FI_TIFF")
      ext = "tif";
    else
      throw TFailure(ExitBadInput, "this image format cannot be written: " + OneLine(id));
    long page = std::max(1L, FOptions.GetInt("exportstartpage", 1));

    // The page is first made a one-page PDF; the drawing program then renders it
    // at the size asked for, in any of the formats.
    std::string pdf = AInput;
    TPdfInfo info = FInputPdfInfo;
    if (AType.FId != FileIdPdf || page != 1) {
      std::string filter = std::string("pdf:") + ModulePrefix(AType.FModule) + "_pdf_Export:{\"PageRange\":{\"type\":" +
                           "\"string\",\"value\":\"" + std::to_string(page) + "\"}}";
      pdf = Convert(AInput, filter, InputFilter(AType), "pdf", "page");
      TFileSource s;
      if (!s.Open(pdf) || !ReadPdfInfo(s, info))
        throw TFailure(ExitConversionFailed, "LibreOffice wrote no PDF file");
    }

    TJsonOptions json;
    double pw = info.FPageWidth, ph = info.FPageHeight;
    if (pw > 0 && ph > 0) {
      long w = FOptions.GetInt("graphicwidth", 0), h = FOptions.GetInt("graphicheight", 0);
      double outW, outH;
      if (w > 0 && h > 0) {
        double s = std::min(w / pw, h / ph);
        outW = pw * s, outH = ph * s;
      } else if (w > 0) {
        outW = w, outH = ph * w / pw;
      } else if (h > 0) {
        outW = pw * h / ph, outH = h;
      } else {
        long dpi = FOptions.GetInt("graphicoutputdpi", 0);
        if (dpi <= 0)
          dpi = 96;
        outW = pw * dpi / 72.0, outH = ph * dpi / 72.0;
      }
      long pxW = std::clamp(std::lround(outW), 1L, MaxImagePixels);
      long pxH = std::clamp(std::lround(outH), 1L, MaxImagePixels);
      json.Add("PixelWidth", "long", std::to_string(pxW));
      json.Add("PixelHeight", "long", std::to_string(pxH));
    }
    if (ext == "jpg")
      json.Add("Quality", "long", std::to_string(std::clamp(FOptions.GetInt("jpegquality", 100), 1L, 100L)));
    std::string filter = ext + ":draw_" + ext + "_Export";
    if (!json.Get().empty())
      filter += ":" + json.Get();
    std::string image = Convert(pdf, filter, "draw_pdf_import", ext, "out");
    TFileSource s;
    TImageInfo check;
    if (!s.Open(image) || !ReadImageInfo(s, check))
      throw TFailure(ExitConversionFailed, "LibreOffice wrote no image");
    return image;
  }

  std::string ExportHtml(const std::string& AInput, const TFileType& AType)
  {
    std::string id = FOptions.Get("outputid", "FI_HTML");
    if (!id.empty() && id != "FI_HTML" && id != "FI_MHTML")
      throw TFailure(ExitBadInput, "this web page format cannot be written: " + OneLine(id));
    std::string filter;
    switch (AType.FModule) {
    case TOfficeModule::Calc: filter = "html:HTML (StarCalc)"; break;
    case TOfficeModule::Impress: filter = "html:impress_html_Export"; break;
    case TOfficeModule::Draw: filter = "html:draw_html_Export"; break;
    default: filter = "html:HTML (StarWriter):EmbedImages"; break;
    }
    return Convert(AInput, filter, InputFilter(AType), "html", "out");
  }

  // Moves the result to exactly AOutput, replacing a file there only at the end.
  void PlaceOutput(const std::string& AResult, const std::string& AOutput)
  {
    std::error_code ec;
    fs::rename(AResult, AOutput, ec);
    if (!ec)
      return;
    // Another file system: copy beside the target, then rename over it.
    std::string templ = AOutput + ".partXXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0)
      throw TFailure(ExitCannotWrite, "the output file cannot be written: " + std::string(std::strerror(errno)));
    std::string part = buf.data();
    bool ok = true;
    {
      std::ifstream in(AResult, std::ios::binary);
      char chunk[65536];
      while (ok && in) {
        in.read(chunk, sizeof chunk);
        std::streamsize n = in.gcount();
        for (std::streamsize off = 0; ok && off < n;) {
          ssize_t w = ::write(fd, chunk + off, static_cast<size_t>(n - off));
          if (w < 0 && errno == EINTR)
            continue;
          if (w <= 0)
            ok = false;
          else
            off += w;
        }
      }
      if (in.bad())
        ok = false;
    }
    ::fchmod(fd, 0644 & ~CurrentUmask());
    if (::fsync(fd) != 0)
      ok = false;
    ::close(fd);
    if (!ok || ::rename(part.c_str(), AOutput.c_str()) != 0) {
      std::string why = std::strerror(errno);
      ::unlink(part.c_str());
      throw TFailure(ExitCannotWrite, "the output file cannot be written: " + why);
    }
  }

  static mode_t CurrentUmask()
  {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }

  TExportKind FKind;
  std::string FToolName;
  TOptionFile FOptions;
  std::string FOffice;
  std::string FTemp;
  TPdfInfo FInputPdfInfo;
};

} // namespace

std::string FindProgram(const std::string& AName)
{
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos)
      end = dirs.size();
    std::string dir = dirs.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty() || dir[0] != '/')
      continue;  // only absolute folders: never the current one
    std::string candidate = dir + "/" + AName;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

int RunExportTool(TExportKind AKind, int argc, char** argv)
{
  std::string tool = argc > 0 ? fs::path(argv[0]).filename().string() : "export";
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "%s: usage: %s INPUT OUTPUT [OPTIONFILE]\n", tool.c_str(), tool.c_str());
    return ExitUsage;
  }
  // Lead a process group of our own (a no-op when the program started us so),
  // which the office program joins.
  if (::getpgrp() != ::getpid())
    ::setpgid(0, 0);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  try {
    TExporter exporter(AKind, tool);
    exporter.Run(argv[1], argv[2], argc > 3 ? argv[3] : "");
    return ExitOk;
  } catch (const TFailure& e) {
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), OneLine(e.FReason).c_str());
    return e.FCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), OneLine(e.what()).c_str());
    return ExitConversionFailed;
  }
}

} // namespace trevalo::tools
