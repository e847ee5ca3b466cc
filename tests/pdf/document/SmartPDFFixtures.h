// Small PDF files made by code for the direct-access tests: a builder of
// numbered objects with a classic cross-reference table, documents with
// labelled pages, outlines and form fields, and incremental updates.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zembra::fixtures {

// Objects numbered from 1 in the order added; Build writes header, objects,
// table and trailer.
class TPDFBuilder {
 public:
  // Hands out a number before its body is known, so objects can point at each other in both
  // directions; Set fills the slot later. A slot that is not filled still gets written, as an
  // object with an empty body. The first call on a new builder returns 1.
  int Reserve() {
    FObjs.emplace_back();
    return static_cast<int>(FObjs.size());
  }
  int Add(const std::string& ABody) {
    FObjs.push_back(ABody);
    return static_cast<int>(FObjs.size());
  }
  // ANum must be a number that Reserve or Add has returned. Numbers start at 1 and the vector at
  // 0, hence the minus one.
  void Set(int ANum, const std::string& ABody) { FObjs[static_cast<size_t>(ANum - 1)] = ABody; }
  static std::string Ref(int ANum) { return std::to_string(ANum) + " 0 R"; }
  // The length counts the bytes of AData alone; the line break before endstream lies outside it,
  // so "abc" gives /Length 3. AExtra lands inside the dictionary straight after that number and
  // has to begin with a space.
  static std::string Stream(const std::string& AData, const std::string& AExtra = "") {
    return "<< /Length " + std::to_string(AData.size()) + AExtra + " >>\nstream\n" + AData + "\nendstream";
  }
  std::string Build(int ARoot, const std::string& ATrailerExtra = "") const {
    // The comment line with four bytes above 127 marks the file as binary for tools that would
    // otherwise treat it as text.
    std::string Out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> Offsets;
    for (size_t I = 0; I < FObjs.size(); ++I) {
      // Taken before the object is appended, so the offset points at the first digit of "N 0 obj",
      // which is where a reader looks.
      Offsets.push_back(Out.size());
      Out += std::to_string(I + 1) + " 0 obj\n" + FObjs[I] + "\nendobj\n";
    }
    const size_t XRef = Out.size();
    // The count includes entry 0, the head of the free list with generation 65535. Three objects
    // therefore give "0 4".
    Out += "xref\n0 " + std::to_string(FObjs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t O : Offsets) {
      char Line[24];
      // A table entry is exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter, a
      // space and the line break. Readers find an entry by multiplying, so dropping the space
      // before the line break would shift the later ones. The buffer has room for the 20 bytes and
      // the terminator.
      std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", O);
      Out += Line;
    }
    Out += "trailer\n<< /Size " + std::to_string(FObjs.size() + 1) + " /Root " + Ref(ARoot) + ATrailerExtra +
           " >>\nstartxref\n" + std::to_string(XRef) + "\n%%EOF\n";
    return Out;
  }

 private:
  std::vector<std::string> FObjs;
};

// What a generated document holds.
struct TDocSpec {
  std::string Label = "Doc";          // page I shows "<Label>-<I>"
  int Pages = 1;
  // Titles and field names are pasted unescaped into PDF literal strings, so a backslash or an
  // unmatched parenthesis would change what is read back.
  std::vector<std::string> Outlines;  // top-level outline titles
  std::vector<std::string> Fields;    // text field names
  std::string FieldFont = "Helv";     // resource name of the form font
  bool InheritedBox = false;          // MediaBox and Rotate 90 on the Pages node only
  std::string Info;                   // Title of the information dictionary, if any
  bool NeedAppearances = false;       // the form asks for appearances to be made
};

inline std::string PageText(const std::string& ALabel, int APage) {
  return ALabel + "-" + std::to_string(APage);
}

inline std::string MakeDoc(const TDocSpec& ASpec) {
  TPDFBuilder B;
  const int Catalog = B.Reserve();
  const int Pages = B.Reserve();
  const int Font = B.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::vector<int> PageNums;
  for (int I = 1; I <= ASpec.Pages; ++I) {
    const std::string Text = "BT /F1 24 Tf 20 100 Td (" + PageText(ASpec.Label, I) + ") Tj ET";
    // The content goes in directly before its page. The form branch below relies on this when it
    // takes the page's number minus one as the content's number.
    const int Content = B.Add(TPDFBuilder::Stream(Text));
    const std::string Box = ASpec.InheritedBox ? "" : " /MediaBox [0 0 300 200]";
    PageNums.push_back(B.Add("<< /Type /Page /Parent " + TPDFBuilder::Ref(Pages) + Box + " /Contents " +
                             TPDFBuilder::Ref(Content) + " /Resources << /Font << /F1 " + TPDFBuilder::Ref(Font) +
                             " >> >> >>"));
  }
  std::string Kids;
  for (int P : PageNums) Kids += TPDFBuilder::Ref(P) + " ";
  B.Set(Pages, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(ASpec.Pages) +
                   (ASpec.InheritedBox ? " /MediaBox [0 0 300 200] /Rotate 90" : "") + " >>");
  std::string CatalogExtra;
  if (!ASpec.Outlines.empty()) {
    const int Root = B.Reserve();
    std::vector<int> Items;
    // The items are all reserved before one is written, because an item names its next sibling.
    for (size_t I = 0; I < ASpec.Outlines.size(); ++I) Items.push_back(B.Reserve());
    for (size_t I = 0; I < Items.size(); ++I) {
      // Titles beyond the page count start again at the first page: three titles on two pages lead
      // to pages 1, 2 and 1. With outlines or fields the document needs at least one page.
      std::string Body = "<< /Title (" + ASpec.Outlines[I] + ") /Parent " + TPDFBuilder::Ref(Root) + " /Dest [" +
                         TPDFBuilder::Ref(PageNums[I % PageNums.size()]) + " /Fit]";
      if (I > 0) Body += " /Prev " + TPDFBuilder::Ref(Items[I - 1]);
      if (I + 1 < Items.size()) Body += " /Next " + TPDFBuilder::Ref(Items[I + 1]);
      B.Set(Items[I], Body + " >>");
    }
    B.Set(Root, "<< /Type /Outlines /First " + TPDFBuilder::Ref(Items.front()) + " /Last " +
                    TPDFBuilder::Ref(Items.back()) + " /Count " + std::to_string(Items.size()) + " >>");
    CatalogExtra += " /Outlines " + TPDFBuilder::Ref(Root);
  }
  if (!ASpec.Fields.empty()) {
    const int FormFont = B.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string FieldRefs;
    std::string Annots;
    for (size_t I = 0; I < ASpec.Fields.size(); ++I) {
      // Field and widget share one dictionary, so the same reference serves /Fields and /Annots.
      // The rectangles are 20 high and 30 apart: the first spans 10 to 30, the second 40 to 60.
      // Flag 4 lets the widget print, and font size 0 leaves the size to the viewer.
      const int F = B.Add("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /T (" + ASpec.Fields[I] +
                          ") /V (value of " + ASpec.Fields[I] + ") /DA (/" + ASpec.FieldFont +
                          " 0 Tf 0 g) /Rect [10 " + std::to_string(10 + 30 * I) + " 150 " +
                          std::to_string(30 + 30 * I) + "] /P " + TPDFBuilder::Ref(PageNums[0]) + " >>");
      FieldRefs += TPDFBuilder::Ref(F) + " ";
      Annots += TPDFBuilder::Ref(F) + " ";
    }
    const int Form = B.Add("<< /Fields [" + FieldRefs + "] /DA (/" + ASpec.FieldFont + " 0 Tf 0 g) /DR << /Font << /" +
                           ASpec.FieldFont + " " + TPDFBuilder::Ref(FormFont) + " >> >>" +
                           (ASpec.NeedAppearances ? " /NeedAppearances true" : "") + " >>");
    CatalogExtra += " /AcroForm " + TPDFBuilder::Ref(Form);
    // The widgets sit on the first page.
    std::string First = "<< /Type /Page /Parent " + TPDFBuilder::Ref(Pages) +
                        (ASpec.InheritedBox ? "" : " /MediaBox [0 0 300 200]") + " /Contents " +
                        TPDFBuilder::Ref(PageNums[0] - 1) + " /Resources << /Font << /F1 " + TPDFBuilder::Ref(Font) +
                        " >> >> /Annots [" + Annots + "] >>";
    B.Set(PageNums[0], First);
  }
  std::string TrailerExtra;
  if (!ASpec.Info.empty()) TrailerExtra = " /Info " + TPDFBuilder::Ref(B.Add("<< /Title (" + ASpec.Info + ") >>"));
  // Written last, when the references to the outlines and the form are known; the number reserved
  // at the start has not changed.
  B.Set(Catalog, "<< /Type /Catalog /Pages " + TPDFBuilder::Ref(Pages) + CatalogExtra + " >>");
  return B.Build(Catalog, TrailerExtra);
}

// Appends an update section to AFile: each (number, body) replaces or adds
// an object; the new trailer points back at the old table.
inline std::string AppendUpdate(const std::string& AFile, const std::map<int, std::string>& AObjects, int ASize,
                                int ARoot) {
  // The search runs from the end, so a file that already has updates yields its newest table and
  // calls can be chained. Ten characters skip the nine letters of the keyword and its line break;
  // stol then stops at the end of the number.
  const size_t SX = AFile.rfind("startxref");
  const long Prev = std::stol(AFile.substr(SX + 10));
  std::string Out = AFile;
  std::map<int, size_t> Offsets;
  for (const auto& [Num, Body] : AObjects) {
    Offsets[Num] = Out.size();
    Out += std::to_string(Num) + " 0 obj\n" + Body + "\nendobj\n";
  }
  const size_t XRef = Out.size();
  Out += "xref\n";
  for (const auto& [Num, Off] : Offsets) {
    char Line[24];
    std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", Off);
    // Every object gets a section of its own, such as "7 1", so the numbers need not follow one
    // another.
    Out += std::to_string(Num) + " 1\n" + Line;
  }
  Out += "trailer\n<< /Size " + std::to_string(ASize) + " /Root " + std::to_string(ARoot) + " 0 R /Prev " +
         std::to_string(Prev) + " >>\nstartxref\n" + std::to_string(XRef) + "\n%%EOF\n";
  return Out;
}

}  // namespace zembra::fixtures
