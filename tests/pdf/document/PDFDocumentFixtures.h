// Small PDF files made by code for the document tests.
#pragma once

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

}  // namespace docfix
