// tooldouble: one small program that stands in for every exporter tool
// (fidtp, xmlexp, imgexp, pdfexp, htmexp) in tests of the code that starts them.
//
// Role. The tool it plays is the base name of argv[0] without ".exe" (so a copy
// or symlink named "fidtp" plays fidtp), unless the control file sets "role".
//
// Control file. Read from $TOOLDOUBLE_CONTROL, else from "tooldouble.ctl" in the
// folder of argv[0]. One setting per line, "key=value"; a key may be prefixed by
// a role ("fidtp.exit=3") to apply to that role only; role-specific lines win.
// Lines starting with '#' are ignored. Keys:
//   log=PATH        append one record per run: "role: R", "argc: N", each argument
//                   as "argv[i]: ...", then the option file (the last argument of
//                   xmlexp/imgexp/pdfexp/htmexp) as "option: <line>" lines, and "end"
//   exit=N          exit code (default 0)
//   sleep_ms=N      sleep before doing anything else (default 0)
//   stderr_bytes=N  write N bytes of 'E' to standard error (flooding it)
//   stdout_bytes=N  write N bytes of 'O' to standard output after the normal output
//   stdout=TEXT     print TEXT (then a newline) instead of the normal output;
//                   "\n" in TEXT stands for a line break
//   id=N            fidtp: identifier to print (default 1557)
//   name=TEXT       fidtp: identifier name to print (default "Adobe PDF")
//   write=0         do not write the output / result file
//   content=TEXT    write TEXT as the output / result file instead of the default
//
// Normal behaviour of each role (arguments as the processor passes them):
//   fidtp  -e FILE...         prints "File : FILE - ID : <id> - File type name:  <name>"
//                             for each FILE
//   xmlexp IN RESULT CFG      writes a small XML result to RESULT
//   pdfexp IN OUT CFG         writes a one-page PDF to OUT
//   imgexp IN OUT CFG         writes a 1x1 PNG to OUT
//   htmexp IN OUT CFG         writes a tiny HTML page to OUT
// Any other role prints its arguments and writes nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

namespace {

std::string BaseName(const std::string& APath)
{
  auto pos = APath.find_last_of('/');
  std::string base = pos == std::string::npos ? APath : APath.substr(pos + 1);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".exe") == 0)
    base.resize(base.size() - 4);
  return base;
}

std::string DirName(const std::string& APath)
{
  auto pos = APath.find_last_of('/');
  return pos == std::string::npos ? std::string(".") : APath.substr(0, pos);
}

std::map<std::string, std::string> ReadControl(const std::string& AArgv0)
{
  std::map<std::string, std::string> result;
  const char* env = std::getenv("TOOLDOUBLE_CONTROL");
  std::string path = env && *env ? env : DirName(AArgv0) + "/tooldouble.ctl";
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    result[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return result;
}

struct Settings {
  std::map<std::string, std::string> FValues;
  std::string FRole;

  bool Has(const std::string& AKey) const
  {
    return FValues.count(FRole + "." + AKey) || FValues.count(AKey);
  }
  std::string Get(const std::string& AKey, const std::string& ADefault = {}) const
  {
    auto it = FValues.find(FRole + "." + AKey);
    if (it != FValues.end())
      return it->second;
    it = FValues.find(AKey);
    return it != FValues.end() ? it->second : ADefault;
  }
  long GetInt(const std::string& AKey, long ADefault) const
  {
    std::string v = Get(AKey);
    return v.empty() ? ADefault : std::strtol(v.c_str(), nullptr, 10);
  }
};

std::string Unescape(const std::string& AText)
{
  std::string out;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '\\' && i + 1 < AText.size() && AText[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += AText[i];
    }
  }
  return out;
}

void WriteFile(const std::string& APath, const std::string& ABytes)
{
  std::ofstream out(APath, std::ios::binary | std::ios::trunc);
  out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
}

std::string MinimalPdf()
{
  std::vector<std::string> objs = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

void PutBE32(std::string& AOut, uint32_t AValue)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    AOut += static_cast<char>((AValue >> shift) & 0xFF);
}

void PutChunk(std::string& AOut, const char* AType, const std::string& AData)
{
  PutBE32(AOut, static_cast<uint32_t>(AData.size()));
  std::string body = std::string(AType, 4) + AData;
  AOut += body;
  PutBE32(AOut, static_cast<uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string MinimalPng()
{
  // 1x1 grey pixel, 8-bit greyscale.
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  PutBE32(ihdr, 1);
  PutBE32(ihdr, 1);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  PutChunk(png, "IHDR", ihdr);
  const unsigned char raw[2] = {0, 0x80};
  unsigned char packed[64];
  uLongf packedLen = sizeof packed;
  compress(packed, &packedLen, raw, sizeof raw);
  PutChunk(png, "IDAT", std::string(reinterpret_cast<char*>(packed), packedLen));
  PutChunk(png, "IEND", std::string());
  return png;
}

std::string MinimalXml()
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<document_summary>"
         "<property id=\"1\" name=\"title\" type=\"string\">Tool Double</property>"
         "<property id=\"2\" name=\"page_count\" type=\"integer\">1</property>"
         "</document_summary>\n";
}

void AppendLog(const Settings& ASettings, int argc, char** argv, const std::string& AOptionFile)
{
  std::string path = ASettings.Get("log");
  if (path.empty())
    return;
  std::ostringstream rec;
  rec << "role: " << ASettings.FRole << "\n";
  rec << "argc: " << argc << "\n";
  for (int i = 0; i < argc; ++i)
    rec << "argv[" << i << "]: " << argv[i] << "\n";
  if (!AOptionFile.empty()) {
    std::ifstream opt(AOptionFile, std::ios::binary);
    std::string line;
    while (std::getline(opt, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      rec << "option: " << line << "\n";
    }
  }
  rec << "end\n";
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << rec.str();
}

} // namespace

int main(int argc, char** argv)
{
  std::string argv0 = argc > 0 ? argv[0] : "tooldouble";
  Settings settings;
  settings.FValues = ReadControl(argv0);
  settings.FRole = BaseName(argv0);
  if (settings.FValues.count("role"))
    settings.FRole = settings.FValues["role"];

  long sleepMs = settings.GetInt("sleep_ms", 0);
  if (sleepMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));

  const std::string& role = settings.FRole;
  bool converter = role == "xmlexp" || role == "pdfexp" || role == "imgexp" || role == "htmexp";
  std::string optionFile = converter && argc >= 4 ? argv[3] : std::string();
  AppendLog(settings, argc, argv, optionFile);

  long errBytes = settings.GetInt("stderr_bytes", 0);
  if (errBytes > 0) {
    std::string chunk(4096, 'E');
    for (long left = errBytes; left > 0; left -= static_cast<long>(chunk.size()))
      std::fwrite(chunk.data(), 1, static_cast<size_t>(std::min<long>(left, 4096)), stderr);
    std::fflush(stderr);
  }

  if (settings.Has("stdout")) {
    std::printf("%s\n", Unescape(settings.Get("stdout")).c_str());
  } else if (role == "fidtp") {
    for (int i = 2; i < std::max(argc, 3); ++i)
      std::printf("File : %s - ID : %ld - File type name:  %s\n", i < argc ? argv[i] : "",
                  settings.GetInt("id", 1557), settings.Get("name", "Adobe PDF").c_str());
  } else if (!converter) {
    for (int i = 1; i < argc; ++i)
      std::printf("%s\n", argv[i]);
  }

  if (converter && argc >= 3 && settings.Get("write", "1") != "0") {
    std::string content;
    if (settings.Has("content"))
      content = Unescape(settings.Get("content"));
    else if (role == "xmlexp")
      content = MinimalXml();
    else if (role == "pdfexp")
      content = MinimalPdf();
    else if (role == "imgexp")
      content = MinimalPng();
    else
      content = "<html><head><title>Tool Double</title></head><body><p>Tool Double</p></body></html>\n";
    WriteFile(argv[2], content);
  }

  long outBytes = settings.GetInt("stdout_bytes", 0);
  if (outBytes > 0) {
    std::string chunk(4096, 'O');
    for (long left = outBytes; left > 0; left -= static_cast<long>(chunk.size()))
      std::fwrite(chunk.data(), 1, static_cast<size_t>(std::min<long>(left, 4096)), stdout);
  }
  std::fflush(stdout);
  return static_cast<int>(settings.GetInt("exit", 0));
}
