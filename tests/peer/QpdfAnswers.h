// qpdf's answers to the questions the peer walks ask about files whose bytes do
// not change from run to run (corpus files, and what qpdf itself writes from
// them deterministically), kept in a committed file so that a walk asks qpdf
// only what the file does not hold.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "peer/PeerSupport.h"

namespace zembra::peer {

// The answers in tests/peer/data/<name>, by the file's bytes (their FNV-1a
// hash and length) and the question, for one version of qpdf: answers kept
// for another version are not used. A question the file does not answer goes
// to qpdf; with TREVALO_UPDATE_QPDF_ANSWERS=1 the answers qpdf gave are added
// to the file by Save. An answer may be kept as the hash and length of what
// qpdf wrote (AHashed), and with qpdf's exit status (AStatus).
class TQpdfAnswers {
 public:
  // The answers kept in the file AName of the data folder.
  static TQpdfAnswers& Of(const std::string& AName) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TQpdfAnswers>> all;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<TQpdfAnswers>& answers = all[AName];
    if (!answers) answers.reset(new TQpdfAnswers(AName));
    return *answers;
  }

  static std::string Digest(const std::string& AData) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : AData) {
      h ^= c;
      h *= 1099511628211ull;
    }
    char b[48];
    std::snprintf(b, sizeof b, "%016llx:%zu", static_cast<unsigned long long>(h), AData.size());
    return b;
  }

  // The output of qpdf AArgs APath, APath holding ABytes; its digest with AHashed.
  std::string Ask(const std::vector<std::string>& AArgs, const std::filesystem::path& APath, const std::string& ABytes,
                  const std::filesystem::path& ATemp, bool AHashed = false, int* AStatus = nullptr) {
    return AskOf(Digest(ABytes), AArgs, APath, ATemp, AHashed, AStatus);
  }

  // The same for a file whose digest is ADigest.
  std::string AskOf(const std::string& ADigest, const std::vector<std::string>& AArgs,
                    const std::filesystem::path& APath, const std::filesystem::path& ATemp, bool AHashed = false,
                    int* AStatus = nullptr) {
    std::string key = ADigest;
    for (const std::string& a : AArgs) key += " " + a;
    if (AStatus) key += " (status)";
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (auto it = FAnswers.find(key); it != FAnswers.end()) return Split(it->second, AStatus);
    }
    std::vector<std::string> argv = {"qpdf"};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    argv.push_back(APath.string());
    const int rc = RunTool(argv, ATemp.string());
    std::string answer = ReadFile(ATemp);
    std::filesystem::remove(ATemp);
    if (AHashed) answer = Digest(answer);
    if (AStatus) answer = std::to_string(rc) + "\n" + answer;
    std::lock_guard<std::mutex> lock(FMutex);
    FAnswers[key] = answer;
    FNew[key] = answer;
    return Split(answer, AStatus);
  }

  // Adds the new answers to the file, when asked to.
  void Save() {
    const char* update = std::getenv("TREVALO_UPDATE_QPDF_ANSWERS");
    if (!update || std::string(update) != "1") return;
    std::lock_guard<std::mutex> lock(FMutex);
    if (FNew.empty()) return;
    std::map<std::string, std::string> all = Load(FName, FVersion);
    for (const auto& [k, v] : FNew) all[k] = v;
    std::string text = "# qpdf's answers for the peer tests: file digest and question, tab, answer.\n";
    text += "# " + FVersion + "\n";
    for (const auto& [k, v] : all) text += k + '\t' + Escape(v) + '\n';
    if (gzFile out = gzopen(Path(FName).c_str(), "wb9")) {
      gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
      gzclose(out);
    }
    FNew.clear();
  }

 private:
  explicit TQpdfAnswers(const std::string& AName) : FName(AName) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("qpdf-version-" + std::to_string(::getpid()));
    RunTool({"qpdf", "--version"}, out.string());
    const std::string text = ReadFile(out);
    std::filesystem::remove(out);
    FVersion = text.substr(0, text.find('\n'));
    FAnswers = Load(FName, FVersion);
  }

  static std::filesystem::path Path(const std::string& AName) {
    return std::filesystem::path(TREVALO_SOURCE_DIR) / "tests/peer/data" / AName;
  }

  // An answer kept with its status: the status into AStatus, the answer back.
  static std::string Split(const std::string& AAnswer, int* AStatus) {
    if (!AStatus) return AAnswer;
    const size_t nl = AAnswer.find('\n');
    *AStatus = std::atoi(AAnswer.substr(0, nl).c_str());
    return nl == std::string::npos ? std::string() : AAnswer.substr(nl + 1);
  }

  // The answers on file, when they are this qpdf's.
  static std::map<std::string, std::string> Load(const std::string& AName, const std::string& AVersion) {
    std::map<std::string, std::string> answers;
    std::string text;
    if (gzFile file = gzopen(Path(AName).c_str(), "rb")) {
      char buffer[65536];
      for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
      gzclose(file);
    }
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || !std::getline(in, line) || line != "# " + AVersion) return answers;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) answers[line.substr(0, tab)] = Unescape(line.substr(tab + 1));
    }
    return answers;
  }

  static std::string Escape(const std::string& AText) {
    std::string out;
    for (unsigned char c : AText) {
      if (c == '\\') out += "\\\\";
      else if (c == '\n') out += "\\n";
      else if (c < 0x20 || c >= 0x7f) {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02x", c);
        out += b;
      } else out += static_cast<char>(c);
    }
    return out;
  }

  static std::string Unescape(const std::string& AText) {
    std::string out;
    for (size_t i = 0; i < AText.size(); ++i) {
      if (AText[i] != '\\' || i + 1 >= AText.size()) {
        out += AText[i];
      } else if (AText[i + 1] == 'n') {
        out += '\n';
        ++i;
      } else if (AText[i + 1] == 'x' && i + 3 < AText.size()) {
        out += static_cast<char>(std::stoi(AText.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        out += AText[i + 1];
        ++i;
      }
    }
    return out;
  }

  std::string FName;
  std::mutex FMutex;
  std::string FVersion;
  std::map<std::string, std::string> FAnswers;
  std::map<std::string, std::string> FNew;
};

}  // namespace zembra::peer
