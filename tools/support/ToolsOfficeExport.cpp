#include "tools/support/ToolsOfficeExport.h"

#include "tools/common/ToolsByteSource.h"
#include "tools/common/ToolsImageInfo.h"
#include "tools/common/ToolsOfficeMeta.h"
#include "tools/common/ToolsOptions.h"
#include "tools/common/ToolsZip.h"
#include "tools/pdf/ToolsPdfInfo.h"
#include "tools/support/ToolsFileType.h"
#include "tools/support/ToolsOfficeBridge.h"
#include "tools/support/ToolsRaster.h"

#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"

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
#include <iterator>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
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

// This tool's child processes now: those it started, and the helpers handed
// to it when their parent ended (it is their subreaper).
std::vector<pid_t> ChildProcesses()
{
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    long child;
    while (in >> child)
      children.push_back(static_cast<pid_t>(child));
  }
  return children;
}

// Waits until every process this tool started, and every helper those left
// behind, has ended, so that nothing writes into the private folder while it
// is removed. With AAskFirst the group is asked to end at once (this tool
// excepted); whatever still runs after a grace period is killed.
void EndDescendants(bool AAskFirst)
{
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (AAskFirst) {
    ::sigaction(SIGTERM, &ignore, nullptr);
    if (::getpgrp() == ::getpid())
      ::kill(0, SIGTERM);
    for (pid_t child : ChildProcesses())
      ::kill(child, SIGTERM);
  }
  auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(AAskFirst ? 5 : 10);
  bool forced = false;
  while (true) {
    int status = 0;
    pid_t r = ::waitpid(-1, &status, WNOHANG);
    if (r > 0 || (r < 0 && errno == EINTR))
      continue;
    if (r < 0)
      break;  // no child left
    if (std::chrono::steady_clock::now() > grace) {
      if (forced && std::chrono::steady_clock::now() > grace + std::chrono::seconds(5))
        break;
      for (pid_t child : ChildProcesses())
        ::kill(child, SIGKILL);
      forced = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
    if (r < 0 && errno != EINTR) {
      EndDescendants(false);
      return -1;
    }
    if (GStopRequested || std::chrono::steady_clock::now() > deadline) {
      EndDescendants(true);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The office program may leave a helper behind; it must be gone before the
  // private folder is removed.
  EndDescendants(false);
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
    FOutputName = AOutput;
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
    if (type.FModule == TOfficeModule::None) {
      // A file named as a kind that is converted, whose content is not of that
      // kind (a document cut short, a broken container), is damaged.
      std::string ext = fs::path(AInput).extension().string();
      TFileType named = FileTypeFromExtension(ext.empty() ? ext : ext.substr(1));
      if (named.FId >= 0)
        throw TFailure(ExitBadInput, "the file is damaged: " + named.FName);
      throw TFailure(ExitUnsupported, "files of this kind cannot be converted: " + type.FName);
    }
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

  // One LibreOffice run over every file of AInputs; returns the produced files
  // (the inputs' names with AExtension), in that order.
  // In a batch run the run's shared LibreOffice does it; without one, or when
  // that fails, LibreOffice is started for this conversion alone.
  std::vector<std::string> ConvertMany(const std::vector<std::string>& AInputs, const std::string& AConvertTo,
                                       const std::string& AInFilter, const std::string& AOutFolderName,
                                       const std::string& AExtension = "png")
  {
    std::string outDir = FTemp + "/" + AOutFolderName;
    fs::create_directories(outDir);
    std::vector<std::string> produced;
    for (const std::string& input : AInputs)
      produced.push_back(outDir + "/" + fs::path(input).stem().string() + "." + AExtension);
    auto allWritten = [&] {
      std::error_code ec;
      for (const std::string& file : produced)
        if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0)
          return false;
      return true;
    };
    if (std::string runFolder = OfficeRunFolder(); !runFolder.empty()) {
      std::string why;
      switch (ConvertThroughBridge(runFolder, FOffice, AInputs, produced, AConvertTo, AInFilter,
                                   ConversionTimeoutSeconds, [] { return GStopRequested != 0; }, why)) {
      case TBridgeResult::Done:
        if (allWritten())
          return produced;
        break;
      case TBridgeResult::Stopped:
        throw TFailure(ExitConversionFailed, "stopped");
      case TBridgeResult::TimedOut:
        throw TFailure(ExitConversionFailed, "LibreOffice could not convert the file: LibreOffice did not finish");
      case TBridgeResult::Unavailable:
        break;
      }
      // What the bridge left is no result: LibreOffice does it once more here.
      for (const std::string& file : produced) {
        std::error_code ec;
        fs::remove(file, ec);
      }
      if (GStopRequested)
        throw TFailure(ExitConversionFailed, "stopped");
    }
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
    args.insert(args.end(), AInputs.begin(), AInputs.end());
    std::string log = FTemp + "/office.log";
    std::string tmp = FTemp + "/tmp";
    fs::create_directories(tmp);
    int rc = RunProgram(FOffice, args, log, tmp);
    if (GStopRequested)
      throw TFailure(ExitConversionFailed, "stopped");
    if (rc != 0 || !allWritten()) {
      std::string why = rc < 0 ? "LibreOffice did not finish" : LastMessage(log);
      throw TFailure(ExitConversionFailed,
                     "LibreOffice could not convert the file" + (why.empty() ? std::string() : ": " + why));
    }
    return produced;
  }

  // One LibreOffice run: returns the produced file of extension AExtension.
  std::string Convert(const std::string& AInput, const std::string& AConvertTo, const std::string& AInFilter,
                      const std::string& AExtension, const std::string& AOutFolderName)
  {
    return ConvertMany({AInput}, AConvertTo, AInFilter, AOutFolderName, AExtension).front();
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

  // The pixel size a page of APageWidth x APageHeight points is drawn at: the
  // size asked for (both given: the page fits inside, keeping its
  // proportions), else the resolution asked for (96 dots per inch by default).
  std::pair<long, long> PixelSize(double APageWidth, double APageHeight) const
  {
    long w = FOptions.GetInt("graphicwidth", 0), h = FOptions.GetInt("graphicheight", 0);
    double outW, outH;
    if (w > 0 && h > 0) {
      double s = std::min(w / APageWidth, h / APageHeight);
      outW = APageWidth * s, outH = APageHeight * s;
    } else if (w > 0) {
      outW = w, outH = APageHeight * w / APageWidth;
    } else if (h > 0) {
      outW = APageWidth * h / APageHeight, outH = h;
    } else {
      long dpi = FOptions.GetInt("graphicoutputdpi", 0);
      if (dpi <= 0)
        dpi = 96;
      outW = APageWidth * dpi / 72.0, outH = APageHeight * dpi / 72.0;
    }
    return {std::clamp(std::lround(outW), 1L, MaxImagePixels), std::clamp(std::lround(outH), 1L, MaxImagePixels)};
  }

  // The document as a PDF file: the input itself, or LibreOffice's export of
  // it (of the page range APageRange when not empty).
  std::string DocumentPdf(const std::string& AInput, const TFileType& AType, const std::string& APageRange,
                          const std::string& AFolderName, TPdfInfo& AInfo)
  {
    if (AType.FId == FileIdPdf && APageRange.empty()) {
      AInfo = FInputPdfInfo;
      return AInput;
    }
    std::string filter = std::string("pdf:") + ModulePrefix(AType.FModule) + "_pdf_Export";
    if (!APageRange.empty())
      filter += ":{\"PageRange\":{\"type\":\"string\",\"value\":\"" + APageRange + "\"}}";
    std::string pdf = Convert(AInput, filter, AType.FId == FileIdPdf ? "draw_pdf_import" : InputFilter(AType), "pdf",
                              AFolderName);
    TFileSource s;
    if (!s.Open(pdf) || !ReadPdfInfo(s, AInfo))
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
      return ExportTiff(AInput, AType);
    else if (id == "FI_JPEG2000")
      return ExportJpeg2000(AInput, AType);
    else
      throw TFailure(ExitUnsupported, "this image format cannot be written: " + OneLine(id));
    long page = std::max(1L, FOptions.GetInt("exportstartpage", 1));

    // The page is first made a one-page PDF; the drawing program then renders it
    // at the size asked for, in any of the formats.
    TPdfInfo info;
    std::string pdf = DocumentPdf(AInput, AType, AType.FId == FileIdPdf && page == 1 ? "" : std::to_string(page),
                                  "page", info);

    TJsonOptions json;
    if (info.FPageWidth > 0 && info.FPageHeight > 0) {
      auto [pxW, pxH] = PixelSize(info.FPageWidth, info.FPageHeight);
      json.Add("PixelWidth", "long", std::to_string(pxW));
      json.Add("PixelHeight", "long", std::to_string(pxH));
    }
    if (ext == "jpg")
      json.Add("Quality", "long", std::to_string(std::clamp(FOptions.GetInt("jpegquality", 100), 1L, 100L)));
    if (ext == "gif")
      json.Add("Interlaced", "long", FOptions.Get("gifinterlace", "no") == "yes" ? "1" : "0");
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

  // The pages AFirst to ALast of the document drawn as RGB pictures, one after
  // the other into AOnPage. Each page is cut out of the document's PDF by the
  // engine; LibreOffice draws them all in one run.
  template <class F>
  void DrawPages(const std::string& AInput, const TFileType& AType, long AFirst, long ALast, F AOnPage)
  {
    // A PDF file the engine reads gives its pages itself; any other document
    // is first exported, the range only.
    std::string pdf = AInput;
    long offset = AFirst - 1, count = 0;
    if (AType.FId == FileIdPdf && FInputPdfInfo.FPageCount > 0) {
      long last = ALast > 0 ? std::min(ALast, FInputPdfInfo.FPageCount) : FInputPdfInfo.FPageCount;
      count = last - AFirst + 1;
    } else {
      TPdfInfo info;
      pdf = DocumentPdf(AInput, AType, std::to_string(AFirst) + "-" + (ALast > 0 ? std::to_string(ALast) : ""),
                        "range", info);
      offset = 0;
      count = info.FPageCount;
    }
    if (count <= 0)
      throw TFailure(ExitConversionFailed, "the document has no page " + std::to_string(AFirst));
    fs::create_directories(FTemp + "/pages");
    // The pages by their pixel size: LibreOffice draws one size per run.
    std::map<std::pair<long, long>, std::vector<long>> bySize;
    std::vector<std::string> pageFiles(static_cast<size_t>(count));
    std::vector<double> dpi(static_cast<size_t>(count), 0);
    for (long p = 0; p < count; ++p) {
      std::string name = FTemp + "/pages/p" + std::to_string(p + 1) + ".pdf";
      zembra::TZembra engine;
      if (engine.ExtractFilePages(zembra::UTF8ToWide(pdf), u"", zembra::UTF8ToWide(name),
                                  zembra::UTF8ToWide(std::to_string(p + 1 + offset))) != 1)
        throw TFailure(ExitConversionFailed, "page " + std::to_string(p + 1 + offset) + " cannot be read");
      TFileSource s;
      TPdfInfo pageInfo;
      if (!s.Open(name) || !ReadPdfInfo(s, pageInfo) || pageInfo.FPageWidth <= 0 || pageInfo.FPageHeight <= 0)
        throw TFailure(ExitConversionFailed, "page " + std::to_string(p + 1 + offset) + " cannot be read");
      auto size = PixelSize(pageInfo.FPageWidth, pageInfo.FPageHeight);
      dpi[static_cast<size_t>(p)] = size.first * 72.0 / pageInfo.FPageWidth;
      bySize[size].push_back(p);
      pageFiles[static_cast<size_t>(p)] = name;
    }
    int run = 0;
    std::map<long, std::string> drawn;
    for (const auto& [size, pages] : bySize) {
      TJsonOptions json;
      json.Add("PixelWidth", "long", std::to_string(size.first));
      json.Add("PixelHeight", "long", std::to_string(size.second));
      std::vector<std::string> inputs;
      for (long p : pages)
        inputs.push_back(pageFiles[static_cast<size_t>(p)]);
      std::vector<std::string> files =
          ConvertMany(inputs, "png:draw_png_Export:" + json.Get(), "draw_pdf_import", "drawn" + std::to_string(run++));
      for (size_t i = 0; i < pages.size(); ++i)
        drawn[pages[i]] = files[i];
    }
    for (long p = 0; p < count; ++p) {
      TRasterPage page;
      std::string error;
      if (!ReadPngPage(drawn[p], page, error))
        throw TFailure(ExitConversionFailed, "LibreOffice did not draw page " + std::to_string(p + 1 + offset));
      page.FDpi = dpi[static_cast<size_t>(p)];
      fs::remove(drawn[p]);
      AOnPage(page);
    }
  }

  // Every page into one TIFF file when "tiffmultipage" is "true" (the
  // exportstartpage to exportendtpage range when given), else the one page
  // exportstartpage.
  std::string ExportTiff(const std::string& AInput, const TFileType& AType)
  {
    TTiffOptions options;
    ParseTiffColour(FOptions.Get("tiffcolorspace"), options.FColour);
    ParseTiffCompression(FOptions.Get("tiffcompression"), options.FCompression);
    options.FBigEndian = FOptions.Get("tiffbyteorder") == "BigEndian";
    options.FOneStrip = FOptions.Get("onestriptiff") == "true";
    long first = std::max(1L, FOptions.GetInt("exportstartpage", 1));
    long last = FOptions.Get("tiffmultipage", "true") == "true" ? FOptions.GetInt("exportendtpage", 0) : first;
    if (last > 0 && last < first)
      last = first;
    std::string result = FTemp + "/out.tif";
    TTiffWriter writer;
    std::string error;
    if (!writer.Open(result, options, error))
      throw TFailure(ExitConversionFailed, error);
    DrawPages(AInput, AType, first, last, [&](const TRasterPage& APage) {
      if (!writer.AddPage(APage, error))
        throw TFailure(ExitConversionFailed, error);
    });
    if (!writer.Close(error))
      throw TFailure(ExitConversionFailed, error);
    return result;
  }

  // The page exportstartpage as a JPEG 2000 file; lossless unless JPEG
  // compression is on with a quality below 100.
  std::string ExportJpeg2000(const std::string& AInput, const TFileType& AType)
  {
    long page = std::max(1L, FOptions.GetInt("exportstartpage", 1));
    long quality = FOptions.Get("jpegcompression", "enabled") == "disabled" ? 100 : FOptions.GetInt("jpegquality", 100);
    std::string result = FTemp + "/out.jp2";
    std::string error;
    DrawPages(AInput, AType, page, page, [&](const TRasterPage& APage) {
      if (!WriteJpeg2000(result, APage, quality, error))
        throw TFailure(ExitConversionFailed, error);
    });
    return result;
  }

  std::string ExportHtml(const std::string& AInput, const TFileType& AType)
  {
    std::string id = FOptions.Get("outputid", "FI_HTML");
    if (!id.empty() && id != "FI_HTML" && id != "FI_MHTML")
      throw TFailure(ExitUnsupported, "this web page format cannot be written: " + OneLine(id));
    // LibreOffice's web export of a picture is a frame of pages that lose the
    // picture: the page is made here, the picture inside it.
    if (AType.FMime.compare(0, 6, "image/") == 0)
      return ImagePage(AInput, AType);
    std::string filter;
    switch (AType.FModule) {
    case TOfficeModule::Calc: filter = "html:HTML (StarCalc)"; break;
    case TOfficeModule::Impress: filter = "html:impress_html_Export"; break;
    case TOfficeModule::Draw: filter = "html:draw_html_Export"; break;
    default: filter = "html:HTML (StarWriter):EmbedImages"; break;
    }
    return Convert(AInput, filter, InputFilter(AType), "html", "out");
  }

  // A web page showing the picture AInput, embedded in the page. Kinds that
  // browsers do not show (TIFF, metafiles...) are drawn as PNG first.
  std::string ImagePage(const std::string& AInput, const TFileType& AType)
  {
    static const char* const shown[] = {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/x-ms-bmp",
                                        "image/webp", "image/svg+xml"};
    std::string mime = AType.FMime;
    std::string picture = AInput;
    if (std::find(std::begin(shown), std::end(shown), mime) == std::end(shown)) {
      picture = Convert(AInput, "png:draw_png_Export", InputFilter(AType), "png", "picture");
      mime = "image/png";
      TFileSource s;
      TImageInfo check;
      if (!s.Open(picture) || !ReadImageInfo(s, check))
        throw TFailure(ExitConversionFailed, "LibreOffice drew no picture");
    }
    std::ifstream in(picture, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
      throw TFailure(ExitBadInput, "the file cannot be read");
    if (bytes.empty())
      throw TFailure(ExitBadInput, "the file is damaged: " + AType.FName);
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
      const unsigned b0 = static_cast<unsigned char>(bytes[i]);
      const unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
      const unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
      const unsigned n = (b0 << 16) | (b1 << 8) | b2;
      encoded += digits[(n >> 18) & 63];
      encoded += digits[(n >> 12) & 63];
      encoded += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
      encoded += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    std::string title = fs::path(FOutputName).stem().string();
    std::string escaped;
    for (char c : title) {
      switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
      }
    }
    std::string result = FTemp + "/out.html";
    std::ofstream out(result, std::ios::binary | std::ios::trunc);
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << escaped
        << "</title>\n</head>\n<body>\n<img src=\"data:" << mime << ";base64," << encoded << "\" alt=\"" << escaped
        << "\">\n</body>\n</html>\n";
    out.close();
    if (!out)
      throw TFailure(ExitCannotWrite, "the web page cannot be written");
    return result;
  }

  // Moves the result to exactly AOutput, replacing a file there only at the end.
  void PlaceOutput(const std::string& AResult, const std::string& AOutput)
  {
    // A file that is replaced keeps its mode; a new one gets the usual mode
    // under the user's umask.
    struct stat existing {};
    const mode_t mode = ::stat(AOutput.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? (existing.st_mode & 07777)
                            : (0666 & ~CurrentUmask());
    ::chmod(AResult.c_str(), mode);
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
    ::fchmod(fd, mode);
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
  std::string FOutputName;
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
  // which the office program joins. Helpers it leaves behind are handed to
  // this tool, which waits for them before it removes its private folder.
  if (::getpgrp() != ::getpid())
    ::setpgid(0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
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
