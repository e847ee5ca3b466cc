// Document JavaScript: the catalog's open action, the document actions of
// the catalog's /AA, and the named scripts of /Names /JavaScript. Scripts
// are stored as the document's JavaScript mode says and read back as text;
// nothing here runs them.
#include "pdf/core/PDFNameTrees.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFEmbeddedFiles.h"
#include "pdf/document/PDFObjectAccess.h"

namespace zembra {

namespace {

// Scripts hang below the catalog that the trailer's /Root names; without a catalog the methods
// here do nothing or give an empty, zero or false result. Writers build an action through
// NewJavaScriptAction, whose /JS takes the form NewScriptValue picks from the mode, and store it
// directly in the catalog or its /AA, or behind an indirect reference in the name tree. Readers
// end in ScriptOfAction, which accepts both forms, so scripts stay readable when the mode changes
// later. Writers set FChanged once they have altered something.
TPDFDictionary* CatalogOf(TPDFDictionary* ATrailer) { return ATrailer ? ATrailer->DictFor("Root") : nullptr; }

// An action's /JS: a string as a text string, a stream's decoded data as one.
WideString ScriptOfAction(TPDFDictionary* Action) {
  // ValueFor is asked rather than a typed getter because /JS may be either kind; with neither, the
  // result is the same empty text as for an empty script.
  TPDFObject* V = Action ? Action->ValueFor("JS") : nullptr;
  if (TPDFString* S = AsString(V)) return S->AsTextString();
  if (TPDFStream* St = AsStream(V)) return St->GetDecodedTextStream();
  return WideString();
}

// The /Names /JavaScript tree root; made (with /Names) when AMake.
TPDFDictionary* JavaScriptRoot(TPDFStructure* S, TPDFDictionary* ATrailer, bool AMake) {
  TPDFDictionary* Catalog = CatalogOf(ATrailer);
  if (!Catalog) return nullptr;
  TPDFDictionary* Names = Catalog->DictFor("Names");
  if (!Names) {
    // Lookups pass AMake as false, so reading a document without scripts adds nothing to it.
    if (!AMake) return nullptr;
    Names = S->NewDictionary();
    Catalog->Add("Names", Names);
  }
  TPDFDictionary* Root = Names->DictFor("JavaScript");
  if (!Root && AMake) {
    Root = S->NewDictionary();
    // A new root is its own only leaf: it starts with an empty /Names array and no /Kids.
    Root->Add("Names", S->NewArray());
    Names->Add("JavaScript", Root);
  }
  return Root;
}

}  // namespace

namespace {
// The value of a new /JS entry as the mode says: a text string, or a new
// indirect stream (compressed or not) referred to.
TPDFObject* NewScriptValue(TPDFDocument& ADoc, const WideString& AScript) {
  TPDFStructure* S = ADoc.Structure();
  switch (ADoc.JavaScriptMode()) {
    // PDF streams must be indirect objects, so both stream modes put a reference into /JS, while a
    // text string can sit in the action directly.
    case smStream: return ADoc.NewObjRef(S->NewTextStream(AScript, false));
    case smCompressedStream: return ADoc.NewObjRef(S->NewTextStream(AScript, true));
    default: return S->NewTextString(AScript);
  }
}

// The action comes back unattached and unregistered; the caller decides where it lives. AWithType
// governs just the optional /Type entry, which named scripts leave out.
TPDFDictionary* NewJavaScriptAction(TPDFDocument& ADoc, const WideString& AScript, bool AWithType) {
  TPDFStructure* S = ADoc.Structure();
  TPDFDictionary* Action = S->NewDictionary();
  if (AWithType) Action->Add("Type", S->NewName("Action"));
  Action->Add("S", S->NewName("JavaScript"));
  Action->Add("JS", NewScriptValue(ADoc, AScript));
  return Action;
}
}  // namespace

bool TPDFDocument::SetOpenActionJavaScript(const WideString& JavaScript) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return false;
  // An open action may also be a destination array, so the old entry goes whatever its kind.
  Catalog->PurgeKey("OpenAction");
  Catalog->Add("OpenAction", NewJavaScriptAction(*this, JavaScript, true));
  FChanged = true;
  return true;
}

WideString TPDFDocument::GetOpenActionJavaScript() {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  return Catalog ? ScriptOfAction(Catalog->DictFor("OpenAction")) : WideString();
}

bool TPDFDocument::DocJavaScriptAction(const ByteString& ActionType, const WideString& JavaScript) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return false;
  TPDFDictionary* AA = Catalog->DictFor("AA");
  if (!AA) {
    // DictFor also finds nothing when /AA exists but is no dictionary; such an entry is cleared
    // before the new one goes in.
    Catalog->PurgeKey("AA");
    AA = FStructure->NewDictionary();
    Catalog->Add("AA", AA);
  }
  // ActionType is the /AA key itself, such as WS for the script run before saving; actions for
  // other events stay.
  AA->PurgeKey(ActionType);
  AA->Add(ActionType, NewJavaScriptAction(*this, JavaScript, true));
  FChanged = true;
  return true;
}

WideString TPDFDocument::GetDocJavaScript(const ByteString& ActionType) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  TPDFDictionary* AA = Catalog ? Catalog->DictFor("AA") : nullptr;
  return AA ? ScriptOfAction(AA->DictFor(ActionType)) : WideString();
}

void TPDFDocument::AddGlobalJavaScript(const WideString& PackageName, const WideString& JavaScript) {
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* Root = JavaScriptRoot(S, FTrailer, true);
  if (!Root) return;
  TPDFNameTree Tree(S, Root);
  // Tree keys are byte strings, so the name is encoded the same way for adding, finding and
  // removing; otherwise equal names would not match.
  const ByteString Key = WideToPDFTextString(PackageName);
  if (Tree.HasKey(Key)) {
    TPDFIndRef* Ref = Tree.FindKey(Key);
    TPDFDictionary* Action = Ref ? FollowDict(Ref) : nullptr;
    TPDFObject* JS = Action ? Action->ValueFor("JS") : nullptr;
    // A known name keeps its action and the kind of its /JS: a string stays a string even in a
    // stream mode. For a stream the mode settles only whether it is compressed.
    if (TPDFString* Str = AsString(JS)) {
      Str->SetToTextString(JavaScript);
    } else if (TPDFStream* St = AsStream(JS)) {
      St->SetToTextString(JavaScript, FJavaScriptMode == smCompressedStream);
    }
    FChanged = true;
    return;
  }
  // The action is made indirect because FindKey hands back a reference, which a later replacement
  // or removal follows.
  TPDFIndRef* Ref = NewObjRef(NewJavaScriptAction(*this, JavaScript, false));
  // Name tree keys must stay in order, since readers may search them by halves.
  AddSortedNameTreeKey(S, Tree, Key, Ref);
  FChanged = true;
}

WideString TPDFDocument::GetGlobalJavaScript(const WideString& PackageName) {
  TPDFDictionary* Root = JavaScriptRoot(FStructure.get(), FTrailer, false);
  if (!Root) return WideString();
  TPDFObject* Value = NameTreeLookup(Root, WideToPDFTextString(PackageName));
  return ScriptOfAction(FollowDict(Value));
}

bool TPDFDocument::RemoveGlobalJavaScript(const WideString& PackageName) {
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* Root = JavaScriptRoot(S, FTrailer, true);
  if (!Root) return false;
  TPDFNameTree Tree(S, Root);
  const ByteString Key = WideToPDFTextString(PackageName);
  if (!Tree.HasKey(Key)) return false;
  TPDFIndRef* Ref = Tree.FindKey(Key);
  TPDFDictionary* Action = Ref ? FollowDict(Ref) : nullptr;
  TPDFObject* JS = Action ? Action->ValueFor("JS") : nullptr;
  // The text is emptied while the key still leads to it, so another reference to the same action
  // finds an empty script after the key is gone.
  if (TPDFString* Str = AsString(JS)) {
    Str->SetTo(ByteString());
  } else if (TPDFStream* St = AsStream(JS)) {
    St->SetTo(ByteString(), false);
  }
  Tree.DeleteKey(Key);
  FChanged = true;
  return true;
}

int32_t TPDFDocument::GlobalJavaScriptCount() {
  TPDFDictionary* Root = JavaScriptRoot(FStructure.get(), FTrailer, false);
  return Root ? TPDFNameTree(FStructure.get(), Root).KeyCount() : 0;
}

WideString TPDFDocument::GlobalJavaScriptPackageName(int32_t Index) {
  TPDFDictionary* Root = JavaScriptRoot(FStructure.get(), FTrailer, false);
  if (!Root) return WideString();
  // Index goes to KeyName as it is, so its base and bounds are the name tree's; the key is then
  // turned back from its text string encoding.
  return PDFTextStringToWide(TPDFNameTree(FStructure.get(), Root).KeyName(Index));
}

}  // namespace zembra
