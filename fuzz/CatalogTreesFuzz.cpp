// fuzz-link: pdf_document
// Loads a document and reads what its catalog holds in optional content,
// embedded files and document JavaScript: every configuration's order
// tree, states and locks, every embedded file's properties and content,
// every script; then makes a few edits and reads again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/document/PDFDocument.h"

// Loads the input, reads the catalog's data through the document's getters, edits it and reads it
// again, so the second pass runs over changed structures. Input that doesn't load ends the run at
// once. The values read are dropped: nothing is compared, and a failure shows as a crash or a
// sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  zembra::TPDFDocument Doc;
  const std::string Input(reinterpret_cast<const char*>(AData), ASize);
  if (Doc.LoadFromString(Input, u"") != zembra::lrOkay) return 0;
  auto ReadAll = [&] {
    // The caps here and below bound the work when a small input declares huge counts.
    const int32_t Groups = std::min(Doc.OCGCount(), 50);
    const int32_t Configs = std::min(Doc.GetOptionalContentConfigCount(), 10);
    for (int32_t C = 1; C <= Configs; ++C) {
      const int32_t Items = std::min(Doc.GetOptionalContentConfigOrderCount(C), 50);
      // Items count from 1, so the loop also asks for index 0 and one past the last: 3 items give
      // 0 to 4. The file and script loops do the same.
      for (int32_t I = 0; I <= Items + 1; ++I) {
        Doc.GetOptionalContentConfigOrderItemType(C, I);
        Doc.GetOptionalContentConfigOrderItemLabel(C, I);
        Doc.GetOptionalContentConfigOrderItemLevel(C, I);
        Doc.GetOptionalContentConfigOrderItemOCG(C, I);
      }
      for (int32_t G = 1; G <= Groups; ++G) {
        Doc.GetOptionalContentConfigState(C, Doc.OCGRef(G));
        Doc.GetOptionalContentConfigLocked(C, Doc.OCGRef(G));
      }
    }
    for (int32_t G = 1; G <= Groups; ++G) Doc.OCGName(Doc.OCGRef(G));
    Doc.GetViewOCGList();
    const int32_t Files = std::min(Doc.EmbeddedFileCount(), 20);
    for (int32_t F = 0; F <= Files + 1; ++F) {
      for (int32_t Tag = 0; Tag <= 8; ++Tag) {
        Doc.GetEmbeddedFileStrProperty(F, Tag);
        Doc.GetEmbeddedFileIntProperty(F, Tag);
      }
      Doc.GetEmbeddedFileContentToString(F);
    }
    Doc.GetOpenActionJavaScript();
    Doc.GetDocJavaScript("WC");
    const int32_t Scripts = std::min(Doc.GlobalJavaScriptCount(), 20);
    for (int32_t S = 0; S <= Scripts + 1; ++S) Doc.GetGlobalJavaScript(Doc.GlobalJavaScriptPackageName(S));
  };
  ReadAll();
  // The edits to an existing group need one to be present; those after this block run regardless.
  // Deletion comes last because G is used by the calls before it.
  if (zembra::TPDFIndRef* G = Doc.OCGRef(1)) {
    Doc.SetOCGVisible(G, false);
    Doc.SetOptionalContentConfigState(2, G, 2);
    Doc.SetOptionalContentConfigLocked(1, G, true);
    Doc.DeleteOCG(Doc.OCGRef(1));
  }
  Doc.NewOCG(u"Fuzz");
  Doc.SetEmbeddedFileStrProperty(1, 5, u"renamed");
  Doc.SetEmbeddedFileStrProperty(1, 7, u"described");
  Doc.RemoveEmbeddedFile(2);
  Doc.AddGlobalJavaScript(u"Fuzz", u"f();");
  Doc.RemoveGlobalJavaScript(u"Fuzz");
  ReadAll();
  return 0;
}
