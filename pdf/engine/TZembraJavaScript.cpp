// JavaScript operations: the selected document's open action, document
// actions, document-level named scripts and the selected page's open and
// close actions, and how new scripts are stored. Scripts are only stored and
// read back; the engine never runs them.
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

// A JSMode other than 1 or 2 is not refused: it selects smString and still returns 1. The mode is
// kept in the selected document, where PageJavaScriptAction reads it back.
int32_t TZembra::SetJavaScriptMode(int32_t JSMode) {
  return Guard(0, [&] {
    TPDFStorageMode Mode = smString;
    if (JSMode == 1) Mode = smStream;
    if (JSMode == 2) Mode = smCompressedStream;
    FState->SelDoc->SetJavaScriptMode(Mode);
    return 1;
  });
}

int32_t TZembra::SetOpenActionJavaScript(const WideString& JavaScript) {
  return Guard(0, [&] { return FState->SelDoc->SetOpenActionJavaScript(JavaScript) ? 1 : 0; });
}

WideString TZembra::GetOpenActionJavaScript() {
  return Guard(WideString(), [&] { return FState->SelDoc->GetOpenActionJavaScript(); });
}

int32_t TZembra::DocJavaScriptAction(const WideString& ActionType, const WideString& JavaScript) {
  return Guard(0, [&] {
    // The comparison is exact and case-sensitive, so "wc" returns 0 and the document is not
    // touched.
    if (ActionType != u"WC" && ActionType != u"WS" && ActionType != u"DS" && ActionType != u"WP" &&
        ActionType != u"DP")
      return 0;
    FState->SelDoc->DocJavaScriptAction(WideToAnsi(ActionType), JavaScript);
    return 1;
  });
}

WideString TZembra::GetDocJavaScript(const WideString& ActionType) {
  return Guard(WideString(), [&] { return FState->SelDoc->GetDocJavaScript(WideToAnsi(ActionType)); });
}

int32_t TZembra::PageJavaScriptAction(const WideString& ActionType, const WideString& JavaScript) {
  return Guard(0, [&] {
    if (ActionType != u"O" && ActionType != u"C") return 0;
    // The storage mode travels as two flags: smString gives true and false, smStream gives false
    // and false, and smCompressedStream gives false and true. A new storage mode would need its
    // own pair here.
    const TPDFStorageMode Mode = FState->SelDoc->JavaScriptMode();
    FState->SelDoc->PageActionJavaScript(WideToAnsi(ActionType), JavaScript, Mode == smString,
                                         Mode == smCompressedStream);
    return 1;
  });
}

WideString TZembra::GetPageJavaScript(const WideString& ActionType) {
  return Guard(WideString(), [&] { return FState->SelDoc->GetPageJavaScript(WideToAnsi(ActionType)); });
}

int32_t TZembra::AddGlobalJavaScript(const WideString& PackageName, const WideString& JavaScript) {
  return Guard(0, [&] {
    // An empty package name is refused, because the name is the key by which the script is later
    // read or removed.
    if (PackageName.empty()) return 0;
    FState->SelDoc->AddGlobalJavaScript(PackageName, JavaScript);
    return 1;
  });
}

WideString TZembra::GetGlobalJavaScript(const WideString& PackageName) {
  return Guard(WideString(), [&] { return FState->SelDoc->GetGlobalJavaScript(PackageName); });
}

int32_t TZembra::RemoveGlobalJavaScript(const WideString& PackageName) {
  return Guard(0, [&] {
    if (PackageName.empty()) return 0;
    return FState->SelDoc->RemoveGlobalJavaScript(PackageName) ? 1 : 0;
  });
}

// A caller lists the named scripts with this count and GlobalJavaScriptPackageName, then passes
// each name to GetGlobalJavaScript for the text. Adding or removing a script changes the count, so
// it has to be read again afterwards.
int32_t TZembra::GlobalJavaScriptCount() {
  return Guard(0, [&] { return FState->SelDoc->GlobalJavaScriptCount(); });
}

WideString TZembra::GlobalJavaScriptPackageName(int32_t Index) {
  return Guard(WideString(), [&] { return FState->SelDoc->GlobalJavaScriptPackageName(Index); });
}

}  // namespace zembra
