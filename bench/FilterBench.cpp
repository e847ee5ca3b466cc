// Stream filter and object text throughput.
//
// Flate: the same zlib data inflated by zlib alone (one uncompress() call into a
// buffer of the known size, zlib's own best case), by FlateDecompress, and by a
// stream's filter chain (GetDecodedStream). Two kinds of data: content-stream
// text and image-like samples.
//
// Objects: the object texts of the real-world corpus (every "N G obj" body
// found in the files, up to any "stream" keyword) parsed into a structure and
// written again.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFObjects.h"

namespace {

using zembra::ByteString;

// Prepares its inputs once, outside the timed loops, then times inflation and object parsing on
// them. The generators have fixed seeds, so one build measures the same bytes on each run. Data()
// keeps the plain and packed forms that the three Flate benchmarks share, which makes their
// figures comparable. CorpusObjects() likewise reads the corpus on first use and keeps the list
// for the object benchmark. Throughput is counted in unpacked bytes for Flate and in source text
// bytes for objects.
ByteString ContentText(size_t ASize) {
  std::mt19937 rng(1);
  ByteString s;
  while (s.size() < ASize) {
    s += "BT /F" + std::to_string(rng() % 4) + " 10 Tf " + std::to_string(rng() % 600) + " " +
         std::to_string(rng() % 800) + " Td (Lorem ipsum dolor sit amet " + std::to_string(rng() % 1000) +
         ") Tj ET\n" + std::to_string(rng() % 600) + ".5 " + std::to_string(rng() % 800) + " m 100 0 l S\n";
  }
  return s;
}

ByteString ImageSamples(size_t ASize) {
  std::mt19937 rng(2);
  ByteString s(ASize, '\0');
  int v = 128;
  for (auto& c : s) {
    // A random walk: rng() % 7 gives 0 to 6, so the step is -3 to +3. v is not clamped; the mask
    // below wraps the stored byte, so a v of 257 is written as 1.
    v += int(rng() % 7) - 3;
    c = char(v & 0xFF);
  }
  return s;
}

ByteString Deflate(const ByteString& AData) {
  // compressBound gives the worst-case packed size, so the buffer has room for any data. compress2
  // takes size as the capacity and sets it to the length written, which the resize needs to drop
  // the unused tail.
  uLongf size = compressBound(uLong(AData.size()));
  ByteString out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(AData.data()),
            uLong(AData.size()), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

struct FlateData {
  ByteString plain;
  ByteString packed;
};

const FlateData& Data(int AKind) {
  // Function-local statics: the first call builds both kinds, whichever is asked for, so callers
  // fetch the data before their loop. The text runs a little past 4 << 20 (4,194,304) bytes
  // because whole lines are appended.
  static const FlateData text{ContentText(4 << 20), Deflate(ContentText(4 << 20))};
  static const FlateData image{ImageSamples(4 << 20), Deflate(ImageSamples(4 << 20))};
  return AKind == 0 ? text : image;
}

void BM_ZlibAlone(benchmark::State& AState) {
  const FlateData& d = Data(int(AState.range(0)));
  for (auto _ : AState) {
    ByteString out(d.plain.size(), '\0');
    // uncompress overwrites size with the length it produced, so the capacity must be set again on
    // each pass. The buffer's allocation and zero fill are inside the loop and count in the time.
    uLongf size = uLongf(out.size());
    uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(d.packed.data()),
               uLong(d.packed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(d.plain.size()));
}

void BM_FlateDecompress(benchmark::State& AState) {
  const FlateData& d = Data(int(AState.range(0)));
  for (auto _ : AState) {
    ByteString out = zembra::FlateDecompress(d.packed);
    benchmark::DoNotOptimize(out.data());
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(d.plain.size()));
}

void BM_FilterChainFlate(benchmark::State& AState) {
  const FlateData& d = Data(int(AState.range(0)));
  zembra::TPDFStructure structure;
  // The cast is unchecked and relies on the literal text being a dictionary. The stream is built
  // once, before the loop, so its construction is not timed.
  auto* dict = static_cast<zembra::TPDFDictionary*>(structure.Decode("<< /Filter /FlateDecode >>"));
  zembra::TPDFStream* stream = structure.NewStreamWithDict(d.packed, dict);
  for (auto _ : AState) {
    ByteString out = stream->GetDecodedStream();
    benchmark::DoNotOptimize(out.data());
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(d.plain.size()));
}

// Arg 0: content-stream text; 1: image-like samples.
BENCHMARK(BM_ZlibAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChainFlate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- objects

// The corpus beside the repository (../shared/corpus), or $TREVALO_CORPUS_DIR.
std::filesystem::path CorpusDir() {
  if (const char* env = std::getenv("TREVALO_CORPUS_DIR")) return env;
  // Three parents up from the source path: /w/repo/bench/FilterBench.cpp gives /w, hence
  // /w/shared/corpus.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "corpus";
}

const std::vector<ByteString>& CorpusObjects() {
  static const std::vector<ByteString> objects = [] {
    std::vector<ByteString> result;
    const std::filesystem::path dir = CorpusDir() / "qpdf";
    std::error_code ec;
    // With ec passed, a directory that can't be opened yields an empty range instead of an
    // exception, and the benchmark then runs on no objects.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.path().extension() != ".pdf") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      const ByteString file = ss.str();
      // The leading space keeps "endobj" from matching as a header. The search resumes just after
      // each header found, and a header with no "endobj" after it ends the file's scan, since
      // later ones would have none either.
      for (size_t pos = 0; (pos = file.find(" obj", pos)) != ByteString::npos;) {
        const size_t start = pos + 4;
        size_t end = file.find("endobj", start);
        if (end == ByteString::npos) break;
        // When no "stream" follows, find returns npos, which is larger than end and leaves it
        // alone. A match beyond "endobj" belongs to a later object and is ignored too.
        const size_t stream = file.find("stream", start);
        if (stream < end) end = stream;
        if (end - start < 65536) result.push_back(file.substr(start, end - start));
        pos = start;
      }
    }
    return result;
  }();
  return objects;
}

void BM_ParseWriteCorpusObjects(benchmark::State& AState) {
  const std::vector<ByteString>& objects = CorpusObjects();
  int64_t bytes = 0;
  for (const ByteString& o : objects) bytes += int64_t(o.size());
  for (auto _ : AState) {
    // A new structure on each pass keeps parsed objects from piling up between passes; making and
    // freeing it is part of the time.
    zembra::TPDFStructure structure;
    size_t written = 0;
    for (const ByteString& o : objects) written += structure.Decode(o)->Output().size();
    benchmark::DoNotOptimize(written);
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * bytes);
  AState.counters["objects"] = double(objects.size());
  AState.counters["objects/s"] =
      benchmark::Counter(double(objects.size()) * double(AState.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ParseWriteCorpusObjects)->Unit(benchmark::kMillisecond);

}  // namespace
