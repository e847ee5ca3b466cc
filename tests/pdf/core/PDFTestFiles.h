// Small PDF files made by code for the tests of the cross-reference reader and
// the direct-access reader and writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra::testfiles {

// Builds a file piece by piece and remembers where each object went.
struct TPDFBuilder {
  ByteString Data;
  std::map<int32_t, int64_t> Offsets;

  explicit TPDFBuilder(const ByteString& AHead = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n") : Data(AHead) {}

  int64_t Pos() const { return static_cast<int64_t>(Data.size()); }

  int64_t Obj(int32_t ANum, const ByteString& ABody, int32_t AGen = 0) {
    const int64_t At = Pos();
    Offsets[ANum] = At;
    Data += std::to_string(ANum) + " " + std::to_string(AGen) + " obj\n" + ABody + "\nendobj\n";
    return At;
  }

  // A stream object with a correct direct Length.
  int64_t StreamObj(int32_t ANum, const ByteString& ADictEntries, const ByteString& AData) {
    return Obj(ANum, "<< " + ADictEntries + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData +
                         "\nendstream");
  }

  static ByteString Entry(int64_t AN, int32_t AG, char AT, const ByteString& AEol = " \n") {
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%010lld %05d %c", static_cast<long long>(AN), AG, AT);
    return Buf + AEol;
  }

  // A classic table of one subsection 0 .. highest recorded number (objects
  // not recorded are free), then the trailer. Returns the table's offset.
  int64_t Table(const ByteString& ATrailerEntries, const std::vector<int32_t>& ANumbers = {}) {
    const int64_t At = Pos();
    std::vector<int32_t> Nums = ANumbers;
    if (Nums.empty())
      for (const auto& [N, Off] : Offsets) Nums.push_back(N);
    int32_t Max = 0;
    for (int32_t N : Nums) Max = std::max(Max, N);
    Data += "xref\n0 " + std::to_string(Max + 1) + "\n";
    Data += Entry(0, 65535, 'f');
    for (int32_t N = 1; N <= Max; ++N) {
      bool Listed = false;
      for (int32_t M : Nums) Listed = Listed || M == N;
      Data += Listed && Offsets.count(N) ? Entry(Offsets[N], 0, 'n') : Entry(0, 1, 'f');
    }
    Data += "trailer\n<< /Size " + std::to_string(Max + 1) + " " + ATrailerEntries + " >>\n";
    return At;
  }

  void StartXRef(int64_t AOffset) { Data += "startxref\n" + std::to_string(AOffset) + "\n%%EOF\n"; }

  // A cross-reference stream object ANum with W [1 3 2] over the given
  // entries (object number, type, field 2, field 3), Index built from runs.
  int64_t XRefStream(int32_t ANum, const std::vector<std::tuple<int32_t, int, int64_t, int32_t>>& AEntries,
                     const ByteString& ADictEntries, bool ACompress = true) {
    ByteString Raw, Index;
    int32_t RunStart = -1, RunLen = 0, Last = -2;
    for (const auto& [O, T, F2, F3] : AEntries) {
      if (O != Last + 1) {
        if (RunStart >= 0) Index += std::to_string(RunStart) + " " + std::to_string(RunLen) + " ";
        RunStart = O;
        RunLen = 0;
      }
      ++RunLen;
      Last = O;
      Raw += static_cast<char>(T);
      for (int I = 2; I >= 0; --I) Raw += static_cast<char>((F2 >> (8 * I)) & 0xFF);
      for (int I = 1; I >= 0; --I) Raw += static_cast<char>((F3 >> (8 * I)) & 0xFF);
    }
    if (RunStart >= 0) Index += std::to_string(RunStart) + " " + std::to_string(RunLen);
    const ByteString Stored = ACompress ? FlateCompress(Raw) : Raw;
    return StreamObj(ANum,
                     "/Type /XRef /W [1 3 2] /Index [" + Index + "] " + ADictEntries +
                         (ACompress ? " /Filter /FlateDecode" : ""),
                     Stored);
  }
};

// An object stream body holding the given objects (number, text).
inline ByteString ObjStmBody(const std::vector<std::pair<int32_t, ByteString>>& AObjects, ByteString& AData) {
  ByteString Head, Body;
  for (const auto& [N, Text] : AObjects) {
    Head += std::to_string(N) + " " + std::to_string(Body.size()) + " ";
    Body += Text + "\n";
  }
  AData = Head + Body;
  return "/Type /ObjStm /N " + std::to_string(AObjects.size()) + " /First " + std::to_string(Head.size());
}

}  // namespace zembra::testfiles
