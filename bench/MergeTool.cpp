// Measuring tool for merging and page extraction, driven by merge-bench.sh.
//   MergeTool merge OUT IN...         MergeFileList of the inputs
//   MergeTool extract IN RANGE OUT    ExtractFilePages
//   MergeTool make OUT PAGES BYTES    a file of PAGES pages, each drawing an
//                                     image of BYTES uncompressed bytes
// merge and extract print the engine's result, its error code and the
// seconds the call took (wall clock, measured inside the process).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"

namespace {

using zembra::UTF8ToWide;

// Either writes a synthetic PDF directly, without the engine, or runs one engine job and times it.
// MakeFile numbers the objects by a fixed rule: 1 is the catalog, 2 the page tree, and page P
// (from 0) takes 3 + 3P for itself and the next two for its content and image, so the second page
// has 6, 7 and 8. That rule lets references be written before their targets exist. The
// cross-reference table comes last because it needs the offsets gathered on the way.
int MakeFile(const std::string& AOut, int APages, long ABytes) {
  std::ofstream Out(AOut, std::ios::binary);
  std::vector<long> Offsets;
  long Pos = 0;
  // Everything written must go through Put: Pos is the file offset used for the table and
  // startxref, and a direct write to Out would shift them all.
  auto Put = [&](const std::string& S) {
    Out << S;
    Pos += static_cast<long>(S.size());
  };
  auto Obj = [&](int Num, const std::string& Body) {
    if (static_cast<int>(Offsets.size()) < Num) Offsets.resize(static_cast<size_t>(Num));
    // Taken before the object is written, so the offset points at its number. Slot Num - 1 holds
    // object Num, and no number may be skipped, or its slot would stay 0 and still be listed as in
    // use.
    Offsets[static_cast<size_t>(Num - 1)] = Pos;
    Put(std::to_string(Num) + " 0 obj\n" + Body + "\nendobj\n");
  };
  Put("%PDF-1.4\n");
  std::string Kids;
  for (int P = 0; P < APages; ++P) Kids += std::to_string(3 + 3 * P) + " 0 R ";
  Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  Obj(2, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(APages) + " >>");
  std::mt19937 Rng(7);
  std::string Data(static_cast<size_t>(ABytes), '\0');
  for (int P = 0; P < APages; ++P) {
    const int Page = 3 + 3 * P;
    const std::string Content = "q 100 0 0 100 50 50 cm /Im0 Do Q BT /F1 12 Tf 10 10 Td (Page " +
                                std::to_string(P + 1) + ") Tj ET";
    Obj(Page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(Page + 1) +
                  " 0 R /Resources << /XObject << /Im0 " + std::to_string(Page + 2) +
                  " 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    Obj(Page + 1, "<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream");
    for (char& C : Data) C = static_cast<char>(Rng());
    // The largest square RGB image that fits: 1000 bytes give sqrt(333.3), cut to 18, so 18 * 18 *
    // 3 = 972 bytes are used and the rest of Data is dropped.
    const long Side = ABytes >= 3 ? static_cast<long>(std::max(1.0, std::sqrt(ABytes / 3.0))) : 1;
    const long Used = Side * Side * 3;
    Obj(Page + 2, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(Side) + " /Height " +
                      std::to_string(Side) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                      std::to_string(Used) + " >>\nstream\n" + Data.substr(0, static_cast<size_t>(Used)) +
                      "\nendstream");
  }
  const long XRef = Pos;
  Put("xref\n0 " + std::to_string(Offsets.size() + 1) + "\n0000000000 65535 f \n");
  for (long O : Offsets) {
    char Line[24];
    // A table entry has a fixed 20 bytes, as readers find entries by position: ten digits, a
    // space, five digits, a space, "n", a space and the newline. The space before the newline is
    // part of that count.
    std::snprintf(Line, sizeof Line, "%010ld 00000 n \n", O);
    Put(Line);
  }
  Put("trailer\n<< /Size " + std::to_string(Offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
      std::to_string(XRef) + "\n%%EOF\n");
  return Out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: MergeTool merge OUT IN... | extract IN RANGE OUT | make OUT PAGES BYTES\n");
    return 2;
  }
  const std::string Mode = argv[1];
  if (Mode == "make" && argc == 5) return MakeFile(argv[2], std::atoi(argv[3]), std::atol(argv[4]));
  zembra::TZembra E;
  // The clock starts after the engine is made, so its construction is left out, while filling the
  // file list for a merge is counted.
  const auto T0 = std::chrono::steady_clock::now();
  int32_t R = 0;
  if (Mode == "merge") {
    for (int I = 3; I < argc; ++I) E.AddToFileList(u"LIST", UTF8ToWide(argv[I]));
    R = E.MergeFileList(u"LIST", UTF8ToWide(argv[2]));
  } else if (Mode == "extract" && argc == 5) {
    // The engine takes the output path before the page range, the reverse of the command line.
    R = E.ExtractFilePages(UTF8ToWide(argv[2]), u"", UTF8ToWide(argv[4]), UTF8ToWide(argv[3]));
  } else {
    return 2;
  }
  const double Secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  std::printf("result %d error %d seconds %.4f\n", R, E.LastErrorCode(), Secs);
  return R > 0 ? 0 : 1;
}
