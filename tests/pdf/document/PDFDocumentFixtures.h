// Small PDF files made by code for the document tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace docfix {

struct TObj {
  int Num;
  std::string Body;  // the text between "n g obj" LF and "endobj"
  int Gen = 0;
};

// Writes header, objects, a classic table with one subsection from 0 to the
// highest number (missing numbers free) and the trailer. ATrailerExtra is
// inserted into the trailer dictionary (e.g. "/Root 1 0 R").
inline std::string BuildPDF(const std::vector<TObj>& AObjs, const std::string& ATrailerExtra,
                            const std::string& AHeader = "%PDF-1.4\n") {
  std::string Out = AHeader;
  std::map<int, std::pair<long, int>> Offsets;
  int Max = 0;
  for (const TObj& O : AObjs) {
    Offsets[O.Num] = {static_cast<long>(Out.size()), O.Gen};
    Out += std::to_string(O.Num) + " " + std::to_string(O.Gen) + " obj\n" + O.Body + "\nendobj\n";
    Max = std::max(Max, O.Num);
  }
  const long XRef = static_cast<long>(Out.size());
  Out += "xref\n0 " + std::to_string(Max + 1) + "\n";
  char Line[32];
  for (int I = 0; I <= Max; ++I) {
    auto It = Offsets.find(I);
    if (It == Offsets.end())
      std::snprintf(Line, sizeof Line, "%010d %05d f \n", 0, I == 0 ? 65535 : 0);
    else
      std::snprintf(Line, sizeof Line, "%010ld %05d n \n", It->second.first, It->second.second);
    Out += Line;
  }
  Out += "trailer\n<< /Size " + std::to_string(Max + 1) + " " + ATrailerExtra + " >>\nstartxref\n" +
         std::to_string(XRef) + "\n%%EOF\n";
  return Out;
}

// Catalog 1, pages 2, and one page per AContents entry (objects 3, 5, ...)
// with its content stream (objects 4, 6, ...).
inline std::vector<TObj> SimplePages(const std::vector<std::string>& AContents) {
  std::vector<TObj> V;
  V.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  std::string Kids;
  for (size_t I = 0; I < AContents.size(); ++I) Kids += std::to_string(3 + 2 * I) + " 0 R ";
  V.push_back({2, "<< /Type /Pages /Kids [ " + Kids + "] /Count " + std::to_string(AContents.size()) + " >>"});
  for (size_t I = 0; I < AContents.size(); ++I) {
    const int P = static_cast<int>(3 + 2 * I);
    V.push_back({P, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(P + 1) +
                        " 0 R >>"});
    V.push_back({P + 1, "<< /Length " + std::to_string(AContents[I].size()) + " >>\nstream\n" + AContents[I] +
                            "\nendstream"});
  }
  return V;
}

inline void Put(std::string& Out, uint64_t V, int Bytes) {
  for (int I = Bytes - 1; I >= 0; --I) Out += static_cast<char>((V >> (8 * I)) & 0xFF);
}

// Catalog 1 as a plain object; pages root 2, page 3 and an info dictionary 4
// inside object stream 5 (uncompressed); a cross-reference stream 6.
inline std::string ObjStmPDF() {
  std::string Out = "%PDF-1.5\n";
  const long P1 = static_cast<long>(Out.size());
  Out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const std::string O2 = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  const std::string O3 = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
  const std::string O4 = "<< /Producer (objstm) >>";
  const std::string Head = "2 0 3 " + std::to_string(O2.size() + 1) + " 4 " + std::to_string(O2.size() + O3.size() + 2) + " ";
  const std::string Data = Head + O2 + " " + O3 + " " + O4;
  const long P5 = static_cast<long>(Out.size());
  Out += "5 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(Head.size()) + " /Length " +
         std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream\nendobj\n";
  const long P6 = static_cast<long>(Out.size());
  std::string X;
  auto Row = [&](int T, uint64_t F2, uint64_t F3) {
    Put(X, static_cast<uint64_t>(T), 1);
    Put(X, F2, 4);
    Put(X, F3, 2);
  };
  Row(0, 0, 65535);
  Row(1, static_cast<uint64_t>(P1), 0);
  Row(2, 5, 0);
  Row(2, 5, 1);
  Row(2, 5, 2);
  Row(1, static_cast<uint64_t>(P5), 0);
  Row(1, static_cast<uint64_t>(P6), 0);
  Out += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Info 4 0 R /Length " + std::to_string(X.size()) +
         " >>\nstream\n" + X + "\nendstream\nendobj\nstartxref\n" + std::to_string(P6) + "\n%%EOF\n";
  return Out;
}

}  // namespace docfix
