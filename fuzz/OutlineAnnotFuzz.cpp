// fuzz-link: pdf_document
// Reads and edits the outline, destinations and page annotations of a
// document built from arbitrary object text. The input is a list of objects
// separated by "endobj"; object n (from 1) is written as "n 0 obj" into a
// file with a correct cross-reference table, and object 1 is the catalog.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document/PDFAnnotations.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFOutlines.h"
#include "pdf/document/PDFPageTree.h"

namespace {

// The input is first wrapped into a complete file, so that fuzzed objects reach the document code
// through the normal loader. The driver then reads the outline, reads and changes annotations page
// by page, and edits the outline last, so the reading calls see the outline as loaded. Results are
// mostly dropped: the run looks for crashes and hangs, not wrong answers. Caps on objects, items,
// pages and annotations bound the work.
std::string BuildFile(std::string_view AInput) {
  std::vector<std::string_view> Objects;
  while (!AInput.empty() && Objects.size() < 64) {
    const size_t End = AInput.find("endobj");
    // Without a further separator End is npos, and substr then takes all the remaining text as the
    // last object.
    Objects.push_back(AInput.substr(0, End));
    if (End == std::string_view::npos) break;
    AInput.remove_prefix(End + 6);
  }
  std::string Out = "%PDF-1.4\n";
  std::vector<size_t> Offsets;
  for (size_t I = 0; I < Objects.size(); ++I) {
    // The offset is taken before the header is appended, so it points at the object number.
    Offsets.push_back(Out.size());
    Out += std::to_string(I + 1) + " 0 obj\n";
    Out += Objects[I];
    Out += "\nendobj\n";
  }
  const size_t XRef = Out.size();
  // The count includes the free entry 0: three objects give "0 4".
  Out += "xref\n0 " + std::to_string(Objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t O : Offsets) {
    char Line[24];
    // An entry is exactly 20 bytes, 10 + 1 + 5 + 1 + 1 and the two-character ending, as the
    // fixed-width table requires.
    std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", O);
    Out += Line;
  }
  Out += "trailer\n<< /Size " + std::to_string(Objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(XRef) + "\n%%EOF\n";
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace zembra;
  if (ASize > 65536) return 0;
  const std::string File = BuildFile(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  TPDFDocument Doc;
  if (Doc.LoadFromString(File, u"") != lrOkay) return 0;

  // Reading the outline.
  TPDFOutlines O(Doc);
  std::vector<TPDFIndRef*> Items;
  O.Walk([&](TPDFIndRef* R, TPDFDictionary*, int32_t) {
    Items.push_back(R);
    // The callback returns false on storing the 256th item.
    return Items.size() < 256;
  });
  for (TPDFIndRef* R : Items) {
    O.OutlineTitle(R);
    O.GetOutlinePage(R);
    O.GetOutlineColor(R, 1);
    O.OutlineIsBold(R);
    O.GetOutlineWebLink(R);
    O.GetOutlineOpenFile(R);
    O.GetOutlineJS(R);
    O.GetOutlineDest(R);
    O.FirstChildOutline(R);
    O.PrevOutline(R);
    // Only a destination given as a string is a name to look up; other kinds make AsString return
    // null.
    if (auto* S = AsString(O.GetOutlineDest(R))) O.GetNamedDestination(S->AsString());
  }
  O.GetOutlineFromIndex(3);
  if (TPDFArray* Open = O.GetOpenActionDestination()) {
    O.DestPage(Open);
    O.GetDestName(Open);
  }

  // Reading the annotations of the first pages.
  TPDFPageTree* Tree = Doc.PageTree();
  const int32_t Pages = Tree ? std::min(Tree->PageCount(), 8) : 0;
  // Pages count from 1, annotations from 0.
  for (int32_t P = 1; P <= Pages; ++P) {
    Tree->SetPage(P);
    TPDFAnnots* L = Tree->Annots();
    const int32_t N = std::min(L->Count(), 64);
    for (int32_t I = 0; I < N; ++I) {
      L->AnalyseAnnot(I);
      // This call takes no index, so it relies on AnalyseAnnot(I) just before it.
      L->GetStringProp(atSubtype);
      L->GetAnnotQuadPoints(I, 1, 7);
      L->GetAnnotQuadCount(I);
      L->GetRotation(I);
      L->AnnotSubtype(I);
      L->AnnotHasParent(I);
      if (TPDFIndRef* R = L->GetAnnotRef(I)) O.GetAnnotDest(R);
    }
    // And changing them.
    if (N > 0) {
      // N > 0 makes both 0 and N - 1 valid; with one annotation they are the same.
      L->SetBorderColor(0, 1, 0, 0);
      L->SetBorderStyle(N - 1, 2, "D", 3, 1);
      L->SetAnnotQuadPoints(0, 2, 1, 2, 3, 4, 5, 6, 7, 8);
      L->SetStringProp(0, atLaunchUnicodeFile, u"x");
      L->SetIntegerProp(0, atRemotePage, 2);
      L->SetContents(0, "c");
      Tree->CheckPageAnnots();
      // Deleting comes last, after the calls that use index 0.
      Tree->DeleteAnnotation(0);
    }
  }

  // Editing the outline.
  if (Items.size() >= 2) {
    O.MoveOutline(Items.front(), Items.back(), false);
    O.MoveOutline(Items.back(), Items.front(), true);
    O.RemoveOutline(Items[Items.size() / 2]);
    O.CloseOutline(Items.front());
  }
  // With no items the parent is null, so even an empty outline gets an entry.
  TPDFIndRef* New = O.NewOutline(Items.empty() ? nullptr : Items.back(), u"new", 2, 10);
  O.SetOutlineJS(New, u"x");
  // The script set just above gives the new item an action to clone.
  O.CloneOutlineAction(New);
  O.OutlineCount();
  return 0;
}
