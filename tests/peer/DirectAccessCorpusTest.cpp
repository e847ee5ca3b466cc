// Peer check of the direct-access reader and writer against qpdf over the
// real-world corpus and over variants of it that qpdf writes (object streams,
// linearized, QDF):
// - every file opens or fails with an error code (no crash, no hang);
// - for files qpdf checks clean, the cross-reference entries equal
//   `qpdf --show-xref` and objects equal `qpdf --show-object` (dictionaries
//   compared with their keys sorted, strings by their bytes);
// - a file copied object by object through the writer (table and stream
//   forms, with and without free entries) passes `qpdf --check` without
//   warnings and gives back every object.
// qpdf's answers on the files themselves are kept in data/qpdf-answers.tsv.gz
// (see TQpdfAnswers); the copies are checked by qpdf every time.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "peer/PeerSupport.h"
#include "peer/QpdfAnswers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraUtils.h"
#include "support/TestCorpus.h"


namespace zembra {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";
constexpr size_t kObjectsComparedPerFile = 30;
constexpr size_t kStreamsComparedPerFile = 6;

using peer::ReadFile;
using peer::RunTool;

void WriteFileBytes(const fs::path& APath, const ByteString& AData) {
  std::ofstream out(APath, std::ios::binary);
  out << AData;
}

// Output of a tool run, or empty with ARc -1.
ByteString Capture(const std::vector<std::string>& AArgv, const fs::path& ATemp, int* ARc = nullptr) {
  const int rc = RunTool(AArgv, ATemp.string());
  if (ARc) *ARc = rc;
  return ReadFile(ATemp);
}

// qpdf's answers on the corpus files and the variants qpdf writes of them.
using peer::TQpdfAnswers;
TQpdfAnswers& QpdfAnswers() { return TQpdfAnswers::Of("qpdf-answers.tsv.gz"); }

struct TRow {
  std::string file;
  std::string password;
  std::string revision;
  std::string check;
};

std::vector<TRow> ReadManifest() {
  std::vector<TRow> rows;
  std::ifstream in(kCorpus / "manifest.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
    if (cols.size() >= 5 && !cols[0].empty()) rows.push_back({cols[0], cols[2], cols[3], cols[4]});
  }
  return rows;
}

// A form of an object that two writers agree on: keys sorted, strings as hex
// of their bytes, numbers as written by our writer.
// With AReader, dictionary entries that refer to objects the file does not
// have are left out, as qpdf shows them.
ByteString Canon(const TPDFObject* AObj, TSmartPDFReader* AReader = nullptr, int ADepth = 0) {
  if (!AObj) return "nil";
  if (ADepth > 60) return "...";
  if (auto* s = dynamic_cast<const TPDFString*>(AObj)) {
    static const char* kHex = "0123456789abcdef";
    ByteString out = "<";
    for (unsigned char c : s->AsString()) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    return out + ">";
  }
  if (auto* n = dynamic_cast<const TPDFName*>(AObj)) return "/" + n->FValue;
  if (auto* a = dynamic_cast<const TPDFArray*>(AObj)) {
    ByteString out = "[";
    for (int32_t i = 0; i < a->Count(); ++i) out += " " + Canon(a->GetItem(i), AReader, ADepth + 1);
    return out + " ]";
  }
  if (auto* d = dynamic_cast<const TPDFDictionary*>(AObj)) {
    std::map<ByteString, ByteString> entries;
    for (int32_t i = 0; i < d->Count(); ++i) {
      const TPDFEntry e = d->GetEntry(i);
      if (!e.Key || dynamic_cast<const TPDFNull*>(e.Value)) continue;
      if (auto* ref = dynamic_cast<const TPDFIndRef*>(e.Value); ref && AReader) {
        TPDFObject* target = AReader->GetObject(ref->ObjNum, nullptr);
        if (!target || dynamic_cast<TPDFNull*>(target)) continue;
      }
      entries[e.Key->FValue] = Canon(e.Value, AReader, ADepth + 1);
    }
    ByteString out = "<<";
    for (const auto& [k, v] : entries) out += " /" + k + " " + v;
    return out + " >>";
  }
  if (auto* st = dynamic_cast<const TPDFStream*>(AObj)) return Canon(st->Dictionary(), AReader, ADepth + 1) + " stream";
  if (auto* num = dynamic_cast<const TPDFNumeric*>(AObj)) return FloatToDecimalStr(4, num->FValue);
  return AObj->Output();
}

struct TXRefLine {
  int32_t num = 0;
  int32_t gen = 0;
  bool compressed = false;
  int64_t a = 0;  // offset, or object stream number
  int64_t b = 0;  // index in the object stream
};

std::vector<TXRefLine> ParseShowXRef(const ByteString& AText) {
  std::vector<TXRefLine> lines;
  std::istringstream in(AText);
  for (std::string l; std::getline(in, l);) {
    TXRefLine x;
    long long a = 0, b = 0;
    if (std::sscanf(l.c_str(), "%d/%d: uncompressed; offset = %lld", &x.num, &x.gen, &a) == 3) {
      x.a = a;
      lines.push_back(x);
    } else if (std::sscanf(l.c_str(), "%d/%d: compressed; stream = %lld, index = %lld", &x.num, &x.gen, &a, &b) == 4) {
      x.compressed = true;
      x.a = a;
      x.b = b;
      lines.push_back(x);
    }
  }
  return lines;
}

struct TResult {
  std::string file;
  bool opened = false;
  bool compared = false;
  bool copied = false;
  size_t objects = 0;
  std::vector<std::string> failures;
};

// Copies every object of AReader through the writer into AOut.
ByteString CopyFile(TSmartPDFReader& AReader, bool AStreamForm, bool AAddFree) {
  TMemoryStream out;
  TSmartPDFWriter w(&out);
  w.New(AReader.Version().empty() ? ByteString("1.7") : AReader.Version());
  TPDFStructure s;
  for (int32_t n = 1; n <= AReader.ObjectCount(); ++n) {
    const TPDFObject* obj = AReader.GetObject(n, &s);
    if (!obj) continue;
    w.AddObject(n, AReader.GetGenNum(n), obj->Output());
  }
  AReader.FixTrailer();
  TPDFDictionary* trailer = s.NewDictionary();
  trailer->Assign(AReader.TrailerDict());
  if (AStreamForm)
    w.AddXRefStream(trailer, 0, AAddFree);
  else
    w.AddTrailer(trailer, 0, AAddFree);
  return out.DataString();
}

TResult CheckFile(const fs::path& APath, const std::string& AName, bool AClean, bool AEncrypted, size_t AIndex,
                  const fs::path& ATemp) {
  TResult r;
  r.file = AName;
  auto fail = [&](const std::string& m) {
    if (r.failures.size() < 8) r.failures.push_back(m);
  };
  const ByteString bytes = ReadFile(APath);
  TMemoryStream in(bytes);
  TSmartPDFReader reader(&in);
  r.opened = reader.ErrorCode() == ecNone;
  // Every object of every file that opens can be asked for.
  if (r.opened) {
    TPDFStructure s;
    for (int32_t n = 0; n <= reader.ObjectCount() + 1; ++n) {
      (void)reader.GetObject(n, nullptr);
      (void)reader.GetObject(n, &s);
    }
  }
  if (!AClean) return r;
  if (!r.opened) {
    fail("does not open: error " + std::to_string(reader.ErrorCode()));
    return r;
  }
  const fs::path out = ATemp / ("o" + std::to_string(AIndex) + ".txt");
  // Cross-reference entries.
  TQpdfAnswers& qpdf = QpdfAnswers();
  const auto xref = ParseShowXRef(qpdf.Ask({"--show-xref"}, APath, bytes, out));
  // qpdf lists every generation of a number; ours keeps the newest, which
  // must be one of them.
  std::map<int32_t, bool> matched;
  for (const TXRefLine& x : xref) {
    bool& m = matched[x.num];
    if (x.num > reader.ObjectCount()) continue;
    const TSmartPDFReader::TPDFXRefEntry& e = reader.XRefEntries[static_cast<size_t>(x.num)];
    m = m || (x.compressed ? (e.T == 'c' && e.N == x.a && e.G == x.b) : (e.T == 'n' && e.N == x.a && e.G == x.gen));
  }
  for (const auto& [num, m] : matched)
    if (!m) fail("entry of " + std::to_string(num) + " differs");
  r.objects = xref.size();
  // Objects as qpdf shows them (strings of encrypted files differ: skipped).
  if (!AEncrypted) {
    r.compared = true;
    size_t objectsDone = 0, streamsDone = 0;
    TPDFStructure mine;
    const size_t step = std::max<size_t>(1, xref.size() / kObjectsComparedPerFile);
    for (size_t i = 0; i < xref.size(); i += step) {
      const int32_t n = xref[i].num;
      // An offset that lands on another object's header is resolved
      // differently by qpdf (which reconstructs); not compared.
      const int64_t at = reader.GetObjectPosition(n);
      if (at >= 0 && bytes.compare(static_cast<size_t>(at), std::to_string(n).size() + 1, std::to_string(n) + " ") != 0)
        continue;
      TPDFObject* ours = reader.GetObject(n, &mine);
      const std::string which = std::to_string(n) + "," + std::to_string(reader.GetGenNum(n));
      ByteString shown = qpdf.Ask({"--show-object=" + which}, APath, bytes, out);
      const ByteString kStreamHead = "Object is stream.  Dictionary:\n";
      if (shown.compare(0, kStreamHead.size(), kStreamHead) == 0) shown.erase(0, kStreamHead.size());
      TPDFStructure theirs;
      TPDFObject* theirObj = theirs.Decode(shown);
      const TPDFObject* oursForCanon = ours;
      if (auto* st = dynamic_cast<TPDFStream*>(ours)) oursForCanon = st->Dictionary();
      if (Canon(oursForCanon, &reader) != Canon(theirObj))
        fail("object " + which + ": ours " + Canon(oursForCanon, &reader).substr(0, 200) + " qpdf " +
             Canon(theirObj).substr(0, 200));
      ++objectsDone;
      if (auto* st = dynamic_cast<TPDFStream*>(ours); st && streamsDone < kStreamsComparedPerFile &&
                                                      !reader.IsCompact(n)) {
        // Raw data of a stream in an object stream's file equals the stored bytes.
        TPDFStructure fresh;
        auto* raw = dynamic_cast<TPDFStream*>(reader.GetObject(n, &fresh));
        const ByteString data = qpdf.Ask({"--show-object=" + which, "--raw-stream-data"}, APath, bytes, out, true);
        if (!raw || TQpdfAnswers::Digest(raw->FStream) != data) fail("stream data of " + std::to_string(n) + " differs");
        ++streamsDone;
      }
    }
    (void)objectsDone;
  }
  // Copies through the writer.
  if (!AEncrypted) {
    r.copied = true;
    const bool streamForm = (AIndex & 1) != 0;
    const bool addFree = (AIndex & 2) != 0;
    TMemoryStream in2(bytes);
    TSmartPDFReader source(&in2);
    const ByteString copy = CopyFile(source, streamForm, addFree);
    const fs::path copyPath = ATemp / ("c" + std::to_string(AIndex) + ".pdf");
    WriteFileBytes(copyPath, copy);
    int rc = -1;
    const ByteString check = Capture({"qpdf", "--check", copyPath.string()}, out, &rc);
    if (rc != 0 || check.find("WARNING") != ByteString::npos)
      fail(std::string("copy (") + (streamForm ? "stream" : "table") + (addFree ? ", free" : "") +
           ") fails qpdf --check: " + check.substr(0, 300));
    TMemoryStream in3(copy);
    TSmartPDFReader back(&in3);
    if (back.ErrorCode() != ecNone) {
      fail("copy does not open");
    } else {
      TMemoryStream in4(bytes);
      TSmartPDFReader orig(&in4);
      for (int32_t n = 1; n <= orig.ObjectCount(); ++n) {
        TPDFStructure a, b;
        TPDFObject* x = orig.GetObject(n, &a);
        TPDFObject* y = back.GetObject(n, &b);
        if (!x) continue;
        auto* xs = dynamic_cast<TPDFStream*>(x);
        auto* ys = dynamic_cast<TPDFStream*>(y);
        if (Canon(x) != Canon(y) || (xs && (!ys || xs->FStream != ys->FStream))) {
          fail("object " + std::to_string(n) + " lost in the copy");
          break;
        }
      }
    }
    fs::remove(copyPath);
  }
  fs::remove(out);
  return r;
}

class DirectAccessCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunTool({"qpdf", "--version"}, "/dev/null") != 0) GTEST_SKIP() << "qpdf is not installed";
    Temp = fs::temp_directory_path() / ("directaccess-" + std::to_string(::getpid()));
    fs::create_directories(Temp);
  }
  void TearDown() override {
    if (!Temp.empty()) fs::remove_all(Temp);
  }

  struct TJob {
    fs::path path;
    std::string name;
    bool clean;
    bool encrypted;
  };

  std::vector<TResult> RunAll(const std::vector<TJob>& AJobs) {
    std::vector<TResult> results(AJobs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t)
      workers.emplace_back([&] {
        for (size_t i; (i = next++) < AJobs.size();)
          results[i] = CheckFile(AJobs[i].path, AJobs[i].name, AJobs[i].clean, AJobs[i].encrypted, i, Temp);
      });
    for (auto& w : workers) w.join();
    QpdfAnswers().Save();
    return results;
  }

  void Report(const std::vector<TResult>& AResults) {
    size_t opened = 0, compared = 0, copied = 0, objects = 0, failing = 0;
    for (const TResult& r : AResults) {
      opened += r.opened;
      compared += r.compared;
      copied += r.copied;
      objects += r.objects;
      if (!r.failures.empty()) {
        ++failing;
        for (const std::string& f : r.failures) ADD_FAILURE() << r.file << ": " << f;
      }
    }
    std::cout << "[ corpus   ] " << AResults.size() << " files, " << opened << " opened, " << objects
              << " entries checked against qpdf, " << compared << " files' objects compared, " << copied
              << " files copied, " << failing << " with failures\n";
  }

  fs::path Temp;
};

TEST_F(DirectAccessCorpusTest, CorpusFiles) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  std::vector<TJob> jobs;
  for (const TRow& row : ReadManifest())
    jobs.push_back({kCorpus / row.file, row.file, row.check == "clean", row.revision != "-"});
  ASSERT_GT(jobs.size(), 100u);
  Report(RunAll(jobs));
}

// Files qpdf writes from clean corpus files: object streams, linearized,
// QDF (classic tables), and a hand-made hybrid file.
TEST_F(DirectAccessCorpusTest, VariantsWrittenByQpdf) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  std::vector<TJob> jobs;
  size_t seeds = 0;
  const fs::path out = Temp / "log.txt";
  for (const TRow& row : ReadManifest()) {
    if (row.check != "clean" || row.revision != "-" || seeds >= 25) continue;
    if (fs::file_size(kCorpus / row.file) > 200000) continue;
    ++seeds;
    const std::vector<std::pair<std::string, std::vector<std::string>>> variants = {
        {"objstm", {"--object-streams=generate"}},
        {"linear", {"--linearize"}},
        {"qdf", {"--qdf", "--object-streams=disable"}},
    };
    // The same bytes each run (no random /ID), so qpdf's answers on them keep.
    for (const auto& [tag, args] : variants) {
      const fs::path target = Temp / (tag + "-" + row.file);
      std::vector<std::string> argv = {"qpdf", "--deterministic-id"};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back((kCorpus / row.file).string());
      argv.push_back(target.string());
      const int rc = RunTool(argv, out.string());
      if (rc == 0) jobs.push_back({target, tag + "-" + row.file, true, false});
    }
  }
  // Hybrid: a table file whose update lists one object only in an XRefStm stream.
  {
    const ByteString base = "%PDF-1.5\n";
    ByteString f = base;
    auto obj = [&](int n, const ByteString& body) {
      const int64_t at = static_cast<int64_t>(f.size());
      f += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
      return at;
    };
    const int64_t o1 = obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const int64_t o2 = obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const int64_t o3 = obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
    const ByteString content = "BT ET";
    const int64_t o5 = obj(5, "<< /Length 5 >>\nstream\n" + content + "\nendstream");
    const ByteString stmData = "6 0 (hidden)";
    const int64_t o4 = obj(4, "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(stmData.size()) +
                                  " >>\nstream\n" + stmData + "\nendstream");
    auto be = [](ByteString& d, int t, int64_t a, int b) {
      d += static_cast<char>(t);
      d += static_cast<char>((a >> 16) & 255);
      d += static_cast<char>((a >> 8) & 255);
      d += static_cast<char>(a & 255);
      d += static_cast<char>((b >> 8) & 255);
      d += static_cast<char>(b & 255);
    };
    ByteString xs;
    be(xs, 2, 4, 0);
    const int64_t ox = obj(7, "<< /Type /XRef /Size 8 /W [1 3 2] /Index [6 1] /Length 6 >>\nstream\n" + xs +
                                  "\nendstream");
    auto entry = [](int64_t off, int gen, char t) {
      char b[24];
      std::snprintf(b, sizeof b, "%010lld %05d %c \n", static_cast<long long>(off), gen, t);
      return ByteString(b);
    };
    const int64_t xt = static_cast<int64_t>(f.size());
    f += "xref\n0 8\n" + entry(6, 65535, 'f') + entry(o1, 0, 'n') + entry(o2, 0, 'n') + entry(o3, 0, 'n') +
         entry(o4, 0, 'n') + entry(o5, 0, 'n') + entry(0, 1, 'f') + entry(ox, 0, 'n') +
         "trailer\n<< /Size 8 /Root 1 0 R /XRefStm " + std::to_string(ox) + " /Extra 6 0 R >>\nstartxref\n" +
         std::to_string(xt) + "\n%%EOF\n";
    const fs::path hybrid = Temp / "hybrid.pdf";
    WriteFileBytes(hybrid, f);
    TMemoryStream m(f);
    TSmartPDFReader r(&m);
    ASSERT_EQ(r.ErrorCode(), ecNone);
    ASSERT_NE(r.GetObject(6, nullptr), nullptr);
    EXPECT_EQ(r.GetObject(6, nullptr)->Output(), "(hidden)");
    // qpdf sees the same object.
    EXPECT_EQ(Capture({"qpdf", "--show-object=6", hybrid.string()}, out), "(hidden)\n");
    jobs.push_back({hybrid, "hybrid.pdf", true, false});
  }
  ASSERT_GT(jobs.size(), 30u);
  Report(RunAll(jobs));
}

}  // namespace
}  // namespace zembra
