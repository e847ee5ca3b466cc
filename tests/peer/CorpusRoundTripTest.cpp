// Peer check of the object parser, writer and stream filters against qpdf over
// the real-world corpus. qpdf rewrites each file uncompressed and decrypted
// (QDF form, no object streams, stream data kept as stored); then every object
// of the rewrite must parse, write and parse again to the same text, and the
// decoded data of streams whose filters we decode must equal what
// `qpdf --show-object=N --filtered-stream-data` gives. qpdf writes the rewrite
// with an identifier made from its contents, so that its answers on the
// rewrite's streams can be kept (data/qpdf-stream-answers.tsv.gz, see
// TQpdfAnswers): the walk compares our data with the digest of qpdf's, and
// asks qpdf for the data itself when they differ.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "peer/PeerSupport.h"
#include "peer/QpdfAnswers.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/LZWTestEncoder.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFObjects.h"
#include "support/TestCorpus.h"


namespace zembra {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TREVALO_CORPUS_DIR) / "qpdf";
// Streams compared with qpdf per file (those with rarer filters first).
constexpr size_t kStreamsPerFile = 400;  // in effect all but the largest files

using peer::ReadFile;
using peer::RunTool;

bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

struct ManifestRow {
  std::string file;
  std::string password;
};

std::vector<ManifestRow> ReadManifest() {
  std::vector<ManifestRow> rows;
  std::ifstream in(kCorpus / "manifest.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
    if (cols.size() >= 3 && !cols[0].empty()) rows.push_back({cols[0], cols[2]});
  }
  return rows;
}

// Offsets of the objects of a file with one classic cross-reference table (as
// qpdf writes QDF files): object number -> offset.
std::vector<std::pair<int32_t, size_t>> ReadXRefTable(const ByteString& AFile) {
  std::vector<std::pair<int32_t, size_t>> result;
  const size_t sx = AFile.rfind("startxref");
  if (sx == ByteString::npos) return result;
  size_t pos = std::strtoull(AFile.c_str() + sx + 9, nullptr, 10);
  if (AFile.compare(pos, 4, "xref") != 0) return result;
  pos += 4;
  for (;;) {
    while (pos < AFile.size() && IsWhite(AFile[pos])) ++pos;
    if (pos >= AFile.size() || !isdigit(uint8_t(AFile[pos]))) break;
    char* end = nullptr;
    const long first = std::strtol(AFile.c_str() + pos, &end, 10);
    const long count = std::strtol(end, &end, 10);
    pos = size_t(end - AFile.c_str());
    for (long i = 0; i < count; ++i) {
      while (pos < AFile.size() && IsWhite(AFile[pos])) ++pos;
      if (pos + 18 > AFile.size()) return result;
      const size_t offset = std::strtoull(AFile.c_str() + pos, nullptr, 10);
      if (AFile[pos + 17] == 'n' && first + i > 0) result.emplace_back(int32_t(first + i), offset);
      pos += 18;
    }
  }
  return result;
}

struct FileResult {
  std::string file;
  bool rewritten = false;
  size_t objects = 0;
  size_t streamsCompared = 0;
  size_t otherCompared = 0;  // with parameters, several filters or not Flate
  std::vector<std::string> failures;
};

bool OnlyFiltersWeDecode(const TPDFDictionary* ADict, bool& ARare) {
  static const std::vector<ByteString> kOurs = {"FlateDecode", "Fl", "LZWDecode", "ASCII85Decode", "A85",
                                                "ASCIIHexDecode"};
  std::vector<ByteString> names;
  const TPDFObject* filter = ADict->EntryFor("Filter");
  if (const auto* name = dynamic_cast<const TPDFName*>(filter)) {
    names.push_back(name->FValue);
  } else if (const auto* array = dynamic_cast<const TPDFArray*>(filter)) {
    for (int32_t i = 0; i < array->Count(); ++i) {
      const auto* item = dynamic_cast<const TPDFName*>(array->GetItem(i));
      if (!item) return false;
      names.push_back(item->FValue);
    }
  }
  if (names.empty()) return false;
  ARare = ADict->Has("DecodeParms") || names.size() > 1;
  for (const ByteString& n : names) {
    if (std::find(kOurs.begin(), kOurs.end(), n) == kOurs.end()) return false;
    if (n != "FlateDecode") ARare = true;
  }
  return true;
}

// Row size of the predictor named by the first parameter set, 0 without one.
size_t PredictorRowSize(const TPDFDictionary* ADict) {
  const TPDFObject* parms = ADict->EntryFor("DecodeParms");
  if (const auto* array = dynamic_cast<const TPDFArray*>(parms)) parms = array->GetItem(0);
  const auto* dict = dynamic_cast<const TPDFDictionary*>(parms);
  if (!dict || dict->IntegerFor("Predictor", 1) <= 1) return 0;
  const int64_t bits = int64_t(dict->IntegerFor("Columns", 1)) * dict->IntegerFor("Colors", 1) *
                       dict->IntegerFor("BitsPerComponent", 8);
  return bits > 0 ? size_t((bits + 7) / 8) + 1 : 0;
}

FileResult CheckFile(const ManifestRow& ARow, const fs::path& ATempDir, size_t AIndex) {
  FileResult r;
  r.file = ARow.file;
  auto fail = [&](const std::string& AMessage) {
    if (r.failures.size() < 6) r.failures.push_back(AMessage);
  };
  const fs::path qdf = ATempDir / ("f" + std::to_string(AIndex) + ".pdf");
  std::vector<std::string> argv = {"qpdf", "--qdf", "--object-streams=disable", "--stream-data=preserve",
                                   "--decrypt", "--deterministic-id"};
  if (!ARow.password.empty()) argv.push_back("--password=" + ARow.password);
  argv.push_back((kCorpus / ARow.file).string());
  argv.push_back(qdf.string());
  const int rc = RunTool(argv);
  if ((rc != 0 && rc != 3) || !fs::exists(qdf)) return r;  // qpdf cannot rewrite it
  r.rewritten = true;

  const ByteString file = ReadFile(qdf);
  const auto xref = ReadXRefTable(file);
  if (xref.empty()) {
    fail("no cross-reference table in the rewrite");
    return r;
  }
  std::vector<std::pair<int32_t, size_t>> sorted = xref;
  std::sort(sorted.begin(), sorted.end());
  auto offsetOf = [&](int32_t ANum) -> size_t {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(ANum, size_t(0)));
    return (it != sorted.end() && it->first == ANum) ? it->second : ByteString::npos;
  };
  // The text of object ANum after its "N G obj" header, up to "endobj".
  auto bodyOf = [&](size_t AOffset, size_t& ABodyStart) -> ByteString {
    const size_t obj = file.find("obj", AOffset);
    if (obj == ByteString::npos) return {};
    ABodyStart = obj + 3;
    const size_t end = file.find("endobj", ABodyStart);
    return file.substr(ABodyStart, (end == ByteString::npos ? file.size() : end) - ABodyStart);
  };

  TPDFStructure structure;
  struct StreamItem {
    int32_t num;
    TPDFStream* stream;
    bool rare;
  };
  std::vector<StreamItem> streams;
  for (const auto& [num, offset] : xref) {
    size_t bodyStart = 0;
    const ByteString body = bodyOf(offset, bodyStart);
    int32_t used = 0;
    TPDFObject* obj = structure.DecodeWithLength(body, used);
    ++r.objects;
    const std::string where = "object " + std::to_string(num) + ": ";
    // The parse must use the whole object (streams: up to the "stream" keyword).
    size_t rest = size_t(std::max(used, 0));
    while (rest < body.size() && IsWhite(body[rest])) ++rest;
    const bool isStream = body.compare(rest, 6, "stream") == 0;
    if (rest < body.size() && !isStream) {
      fail(where + "parse stopped at " + std::to_string(used) + " of " + std::to_string(body.size()) + " characters");
      continue;
    }
    const ByteString first = obj->Output();
    TPDFStructure again;
    const ByteString second = again.Decode(first)->Output();
    if (first != second) fail(where + "written text changes when parsed again:\n" + first + "\n---\n" + second);

    if (!isStream) continue;
    auto* dict = dynamic_cast<TPDFDictionary*>(obj);
    if (!dict) {
      fail(where + "stream without a dictionary");
      continue;
    }
    // Stream data: after "stream" and its end of line, /Length bytes.
    size_t dataStart = bodyStart + rest + 6;
    if (file.compare(dataStart, 2, "\r\n") == 0)
      dataStart += 2;
    else if (file[dataStart] == '\n' || file[dataStart] == '\r')
      dataStart += 1;
    int64_t length = -1;
    TPDFObject* lengthObj = dict->EntryFor("Length");
    if (auto* n = dynamic_cast<TPDFNumeric*>(lengthObj)) {
      length = n->AsInteger();
    } else if (auto* ref = dynamic_cast<TPDFIndRef*>(lengthObj)) {
      const size_t lo = offsetOf(ref->ObjNum);
      size_t ls = 0;
      if (lo != ByteString::npos)
        if (auto* ln = dynamic_cast<TPDFNumeric*>(structure.Decode(bodyOf(lo, ls)))) length = ln->AsInteger();
    }
    if (length < 0 || dataStart + size_t(length) > file.size()) {
      fail(where + "stream length not found");
      continue;
    }
    bool rare = false;
    if (!OnlyFiltersWeDecode(dict, rare)) continue;
    streams.push_back({num, structure.NewStreamWithDict(file.substr(dataStart, size_t(length)), dict), rare});
  }

  // Compare a sample of the streams with qpdf: the rarer kinds first, then
  // plain Flate streams spread over the file.
  std::stable_partition(streams.begin(), streams.end(), [](const StreamItem& s) { return s.rare; });
  std::vector<StreamItem> sample;
  const size_t rareCount = size_t(std::count_if(streams.begin(), streams.end(), [](auto& s) { return s.rare; }));
  for (size_t i = 0; i < rareCount && sample.size() < kStreamsPerFile; ++i) sample.push_back(streams[i]);
  const size_t plain = streams.size() - rareCount;
  const size_t room = kStreamsPerFile - sample.size();
  for (size_t k = 0; k < std::min(room, plain); ++k) sample.push_back(streams[rareCount + k * plain / std::min(room, plain)]);

  const fs::path out = ATempDir / ("s" + std::to_string(AIndex) + ".bin");
  peer::TQpdfAnswers& answers = peer::TQpdfAnswers::Of("qpdf-stream-answers.tsv.gz");
  const std::string qdfDigest = peer::TQpdfAnswers::Digest(file);
  for (const StreamItem& s : sample) {
    int src = -1;
    const std::string digest = answers.AskOf(
        qdfDigest, {"--show-object=" + std::to_string(s.num), "--filtered-stream-data"}, qdf, out, true, &src);
    if (src != 0) continue;  // qpdf could not decode it either (or warned): nothing to compare
    const ByteString ours = s.stream->GetDecodedStream();
    ++r.streamsCompared;
    r.otherCompared += s.rare;
    if (peer::TQpdfAnswers::Digest(ours) == digest) continue;
    RunTool({"qpdf", "--show-object=" + std::to_string(s.num), "--filtered-stream-data", qdf.string()}, out.string());
    const ByteString expected = ReadFile(out);
    // qpdf pads a trailing partial predictor row and decodes it; we drop it.
    if (ours.size() < expected.size() && expected.size() - ours.size() < PredictorRowSize(s.stream->Dictionary()) &&
        expected.compare(0, ours.size(), ours) == 0)
      continue;
    if (ours != expected) {
      size_t diff = 0;
      while (diff < ours.size() && diff < expected.size() && ours[diff] == expected[diff]) ++diff;
      fail("stream " + std::to_string(s.num) + " " + s.stream->Dictionary()->Output() + " decodes to " +
           std::to_string(ours.size()) + " bytes, qpdf gives " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(diff));
    }
  }
  fs::remove(out);
  fs::remove(qdf);
  return r;
}

TEST(CorpusRoundTrip, ObjectsAndStreamsAgreeWithQpdf) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (RunTool({"qpdf", "--version"}) != 0) GTEST_SKIP() << "qpdf is not installed";
  const std::vector<ManifestRow> rows = ReadManifest();
  ASSERT_GT(rows.size(), 100u) << "corpus manifest missing";

  std::string tmpl = (fs::temp_directory_path() / "trevalo-peer-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path tempDir = tmpl;

  std::vector<FileResult> results(rows.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < rows.size();) results[i] = CheckFile(rows[i], tempDir, i);
    });
  for (auto& w : workers) w.join();
  fs::remove_all(tempDir);

  size_t rewritten = 0, objects = 0, compared = 0, other = 0;
  for (const FileResult& r : results) {
    rewritten += r.rewritten;
    objects += r.objects;
    compared += r.streamsCompared;
    other += r.otherCompared;
    for (const std::string& f : r.failures) ADD_FAILURE() << r.file << ": " << f;
  }
  std::cout << "files tried " << rows.size() << ", rewritten by qpdf " << rewritten << ", objects checked "
            << objects << ", streams compared " << compared << " (" << other
            << " with parameters, several filters or not Flate)\n";
  EXPECT_GT(rewritten, rows.size() / 2);
  peer::TQpdfAnswers::Of("qpdf-stream-answers.tsv.gz").Save();
  EXPECT_GT(compared, 500u);
  EXPECT_GT(other, 20u);
}

// A file of one page-less document holding AData as object 1 under ADict.
ByteString OneStreamPDF(const ByteString& ADict, const ByteString& AData) {
  ByteString pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  offsets.push_back(pdf.size());
  pdf += "1 0 obj\n<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData +
         "\nendstream\nendobj\n";
  offsets.push_back(pdf.size());
  pdf += "2 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";
  offsets.push_back(pdf.size());
  pdf += "3 0 obj\n<< /Type /Pages /Kids [ ] /Count 0 >>\nendobj\n";
  const size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 4 /Root 2 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The single LZW strip of a TIFF file written by libtiff (width changes up to
// 12 bits, clear codes, early change) decoded by us and by qpdf as a PDF stream.
TEST(CorpusRoundTrip, TiffLzwStripAgreesWithQpdf) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (RunTool({"qpdf", "--version"}) != 0) GTEST_SKIP() << "qpdf is not installed";
  const ByteString tiff = ReadFile(fs::path(TREVALO_CORPUS_DIR) / "images" / "libtiff" / "lzw-single-strip.tiff");
  ASSERT_GE(tiff.size(), 222u + 76042u);
  // Little-endian file; its one strip lies at 222 and is 76,042 bytes long.
  ASSERT_EQ(tiff.compare(0, 2, "II"), 0);
  const ByteString strip = tiff.substr(222, 76042);

  std::string tmpl = (fs::temp_directory_path() / "trevalo-peer-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  {
    std::ofstream(dir / "lzw.pdf", std::ios::binary) << OneStreamPDF("/Filter /LZWDecode", strip);
  }
  const int rc = RunTool({"qpdf", "--show-object=1", "--filtered-stream-data", (dir / "lzw.pdf").string()},
                         (dir / "out.bin").string());
  const ByteString expected = ReadFile(dir / "out.bin");
  fs::remove_all(dir);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(expected.size(), 975u * 3122u) << "one bit per pixel, 7,795 x 3,122";

  TPDFStructure structure;
  TPDFStream* stream =
      structure.NewStreamWithDict(strip, static_cast<TPDFDictionary*>(structure.Decode("<< /Filter /LZWDecode >>")));
  EXPECT_TRUE(stream->GetDecodedStream() == expected);
}

// LZW data of both code-width rules (EarlyChange 1 and 0), long enough for
// every width up to 12 bits and several clear codes: qpdf and we must both
// decode it to the original.
TEST(CorpusRoundTrip, LzwEarlyChangeAgreesWithQpdf) {
  if (RunTool({"qpdf", "--version"}) != 0) GTEST_SKIP() << "qpdf is not installed";
  ByteString plain;
  for (int i = 0; plain.size() < 300000; ++i)
    plain += "q " + std::to_string(i % 977) + " 0 0 " + std::to_string(i * 7 % 1013) + " cm /Im" +
             std::to_string(i % 31) + " Do Q\n";
  std::string tmpl = (fs::temp_directory_path() / "trevalo-peer-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  for (int early : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "EarlyChange " << early);
    const ByteString dict = "/Filter /LZWDecode /DecodeParms << /EarlyChange " + std::to_string(early) + " >>";
    const ByteString coded = test::LzwEncode(plain, early == 1);
    {
      std::ofstream(dir / "lzw.pdf", std::ios::binary) << OneStreamPDF(dict, coded);
    }
    ASSERT_EQ(RunTool({"qpdf", "--show-object=1", "--filtered-stream-data", (dir / "lzw.pdf").string()},
                      (dir / "out.bin").string()),
              0);
    EXPECT_TRUE(ReadFile(dir / "out.bin") == plain) << "qpdf decodes the test data";
    TPDFStructure structure;
    TPDFStream* stream =
        structure.NewStreamWithDict(coded, static_cast<TPDFDictionary*>(structure.Decode("<< " + dict + " >>")));
    EXPECT_TRUE(stream->GetDecodedStream() == plain);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zembra
