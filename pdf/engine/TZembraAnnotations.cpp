// Annotation and link operations: links, notes, attachments, text markup and
// file-based annotations added to the selected page, the page's annotations
// read and changed by 1-based index and property tag, their actions and
// destinations, and widgets joined to the form.
//
// Link targets (web addresses, file names, scripts) are stored as given; the
// engine never opens or runs them.
#include <unordered_set>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFAnnotations.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFObjectAccess.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// The selected document's tree when a page is selected, else null.
TPDFPageTree* SelectedTree(TPDFDocument* ADoc) {
  TPDFPageTree* Tree = ADoc ? ADoc->PageTree() : nullptr;
  // PageDict is the test for a selected page, so a null document, a missing tree and a tree
  // without a current page all come out as null and callers need just one check.
  return Tree && Tree->PageDict() ? Tree : nullptr;
}

// Border style names of the PDF format: solid, dashed, beveled, inset and underline.
// SetAnnotBorderStyle uses its Style argument as the index, so the order is part of what callers
// rely on: 0 gives S, 4 gives U.
constexpr const char* kBorderStyles[5] = {"S", "D", "B", "I", "U"};

}  // namespace

// Clears the identifiers of an object and of the values nested in it, so that no identifier
// outlives the object it names. It has to run while the tree is still alive, since it reads the
// containers to find their contents; DeleteAnnotation calls it before the deletion. An explicit
// stack replaces recursion, so deep nesting does not use up the call stack.
void TZembra::ForgetPDFObjectTree(TPDFObject* AObject) {
  // Objects already handled. A value reached by two routes is processed once, and a cycle ends
  // here instead of looping.
  std::unordered_set<const TPDFObject*> Seen;
  std::vector<std::pair<TPDFObject*, int32_t>> Stack{{AObject, 0}};
  while (!Stack.empty()) {
    // The pair is copied, not bound by reference, because pop_back destroys the stack element on
    // the next line.
    auto [O, Depth] = Stack.back();
    Stack.pop_back();
    // Null items and null dictionary values are pushed without a check below and dropped here.
    if (!O || !Seen.insert(O).second) continue;
    ForgetObject(O);
    // The limit stops the descent, not the clearing: an object exactly at MaxParseDepth has its
    // own identifier cleared, but its children are not pushed.
    if (Depth >= TPDFStructure::MaxParseDepth) continue;
    // A stream is walked through its dictionary. O is redirected only after the stream itself was
    // forgotten above.
    if (auto* St = AsStream(O)) O = St->Dictionary();
    if (auto* A = AsArray(O)) {
      for (int32_t I = 0; I < A->Count(); ++I) Stack.push_back({A->GetItem(I), Depth + 1});
    } else if (auto* D = AsDictionary(O)) {
      // A stream's dictionary is a separate object that did not come off the stack, so it needs
      // its own call. For a plain dictionary this repeats the call made above.
      ForgetObject(D);
      for (int32_t I = 0; I < D->Count(); ++I) Stack.push_back({D->GetEntry(I).Value, Depth + 1});
    }
  }
}

// ===========================================================================
// Adding links and annotations

int32_t TZembra::AddLinkToPage(double Left, double Top, double Width, double Height, int32_t Page, double Position,
                               int32_t Options) {
  // A result of 1 means that the call went through, not that a link exists: with no page selected
  // nothing is added and 1 is still returned. The other link, note and markup calls follow the
  // same rule once their arguments are accepted.
  return Guard(0, [&] {
    // Places on the page go through XToPoints and YToPoints, sizes through LengthToPoints.
    // Position is a height on the target page, so it is converted as a Y value.
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddLinkToPage(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height), Page,
                          YToPoints(Position), Options);
    return 1;
  });
}

int32_t TZembra::AddLinkToWeb(double Left, double Top, double Width, double Height, const WideString& Link,
                              int32_t Options) {
  return Guard(0, [&] {
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddLinkToWeb(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                         WideToAnsi(Link), Options);
    return 1;
  });
}

int32_t TZembra::AddLinkToJavaScript(double Left, double Top, double Width, double Height,
                                     const WideString& JavaScript, int32_t Options) {
  return Guard(0, [&] {
    // The document's storage mode becomes two flags for the tree: smString gives true and false,
    // smCompressedStream gives false and true, and any other mode gives false for both.
    const TPDFStorageMode Mode = FState->SelDoc->FJavaScriptMode;
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddLinkToJavaScript(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                                JavaScript, Options, Mode == smString, Mode == smCompressedStream);
    return 1;
  });
}

int32_t TZembra::AddLinkToFile(double Left, double Top, double Width, double Height, const WideString& FileName,
                               int32_t Page, double Position, int32_t NewWindow, int32_t Options) try {
  // Target pages in the other file count from 1; zero and negative numbers are refused before the
  // document is touched. No upper limit is checked here.
  if (Page <= 0) return 0;
  return Guard(0, [&] {
    // Only a NewWindow of exactly 1 passes true; 0, 2 and -1 all pass false.
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddLinkToFile(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height), FileName,
                          Page, YToPoints(Position), NewWindow == 1, Options);
    return 1;
  });
} catch (...) {
  // Catches what is thrown outside the guarded lambda, which here leaves the code around the Guard
  // call.
  return GuardFailure(0);
}

int32_t TZembra::AddLinkToLocalFile(double Left, double Top, double Width, double Height, const WideString& FileName,
                                    int32_t Options) {
  return Guard(0, [&] {
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddLinkToLocalFile(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                               FileName, Options);
    return 1;
  });
}

int32_t TZembra::AddLinkToDestination(double Left, double Top, double Width, double Height, int32_t DestID,
                                      int32_t Options) {
  return Guard(0, [&] {
    TPDFArray* Dest = GetDestArray(DestID);
    // An identifier that yields no destination array gives 0 even when no page is selected,
    // because this test comes before the look at the page.
    if (!Dest) return 0;
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddLinkToDestination(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                                 Dest, Options);
    return 1;
  });
}

int32_t TZembra::AddLinkToEmbeddedFile(double Left, double Top, double Width, double Height, int32_t EmbeddedFileID,
                                       const WideString& Title, int32_t Options) {
  return Guard(0, [&] {
    // The identifier AddEmbeddedFile and GetEmbeddedFileID hand out names the
    // file specification's object; a registered reference is taken too.
    TPDFStructure* S = FState->SelDoc->Structure();
    int32_t ObjNum = 0, GenNum = 0;
    TPDFIndRef* EFS = nullptr;
    // Set only when the reference is created in this call. It marks what has to be removed again
    // at the end; a reference found by its identifier belongs to the caller's registry and stays.
    TPDFIndRef* Made = nullptr;
    if (ObjectRefFromID(EmbeddedFileID, ObjNum, GenNum)) {
      EFS = Made = S->NewIndirectRef(ObjNum, GenNum);
    } else {
      EFS = FromID<TPDFIndRef>(EmbeddedFileID);
      // Object numbers have meaning only inside one structure, so a reference owned by another
      // document would point at an unrelated object here. It is treated as not found.
      if (EFS && EFS->FOwner != S) EFS = nullptr;
    }
    // Worked out before the temporary reference is removed, because the test goes through EFS,
    // which may be that same object. The return value then needs only this flag.
    const bool IsSpec = EFS && AsDictionary(EFS->Obj());
    if (IsSpec)
      if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
        Tree->AddLinkToEmbeddedFile(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                                    EFS, WideToAnsi(Title), Options);
    // Must follow the link call, which still uses the reference through EFS.
    if (Made) S->RemoveObject(Made);
    return IsSpec ? 1 : 0;
  });
}

int32_t TZembra::AddNoteAnnotation(double Left, double Top, int32_t AnnotType, double PopupLeft, double PopupTop,
                                   double PopupWidth, double PopupHeight, const WideString& Title,
                                   const WideString& Contents, double Red, double Green, double Blue, int32_t Open) {
  return Guard(0, [&] {
    // Open counts as true only when it is exactly 1. The three colour values are handed on without
    // conversion or range check.
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddNoteAnnotation(XToPoints(Left), YToPoints(Top), AnnotType, XToPoints(PopupLeft),
                              YToPoints(PopupTop), LengthToPoints(PopupWidth), LengthToPoints(PopupHeight), Title,
                              Contents, Red, Green, Blue, Open == 1);
    return 1;
  });
}

int32_t TZembra::AddTextMarkupAnnotation(int32_t MarkupType, double Left, double Top, double Width, double Height) try {
  // Types 1 to 4 are passed on unchanged; 0 and 5 are refused with 0.
  if (MarkupType < 1 || MarkupType > 4) return 0;
  return Guard(0, [&] {
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddTextMarkupAnnotation(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                                    MarkupType);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

// The file annotations read their data from a file: 0 when it cannot be
// found, opened or read (nothing is added then).
int32_t TZembra::AddSVGAnnotationFromFile(double Left, double Top, double Width, double Height,
                                          const WideString& FileName, int32_t Options) try {
  if (!WideFileExists(FileName)) return 0;
  return Guard(0, [&] {
    // The file can disappear or be locked after the existence check, so the open is tested on its
    // own. Other readers are allowed while it is open, writers are not. Opening comes before the
    // page test, so an unreadable file gives 0 even without a selected page.
    auto In = OpenWideFileStream(FileName, fmOpenRead | fmShareDenyWrite);
    if (!In) return 0;
    // Only the name part of the path is passed for the annotation, so the folder does not go with
    // it.
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddSVGAnnotation(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height), *In,
                             WideToAnsi(WideExtractFileName(FileName)), Options);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::AddU3DAnnotationFromFile(double Left, double Top, double Width, double Height,
                                          const WideString& FileName, int32_t Options) try {
  if (!WideFileExists(FileName)) return 0;
  return Guard(0, [&] {
    auto In = OpenWideFileStream(FileName, fmOpenRead | fmShareDenyWrite);
    if (!In) return 0;
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddU3DAnnotation(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height), *In,
                             WideToAnsi(WideExtractFileName(FileName)), Options);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::AddSWFAnnotationFromFile(double Left, double Top, double Width, double Height,
                                          const WideString& FileName, const WideString& Title, int32_t Options) try {
  if (!WideFileExists(FileName)) return 0;
  return Guard(0, [&] {
    auto In = OpenWideFileStream(FileName, fmOpenRead | fmShareDenyWrite);
    if (!In) return 0;
    // Title stays a wide string, while the file name is narrowed.
    if (TPDFPageTree* Tree = SelectedTree(FState->SelDoc))
      Tree->AddSWFAnnotation(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height), *In,
                             Title, WideToAnsi(WideExtractFileName(FileName)), Options);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Reading and changing annotations

int32_t TZembra::AnnotationCount() try {
  TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
  return Tree ? Tree->Annots()->Count() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetAnnotIntProperty(int32_t Index, int32_t Tag) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    if (!Tree) return 0;
    // AnalyseAnnot picks the annotation, and GetIntegerProp takes only a tag, so it reads whatever
    // was analysed last. The two calls must stay together in this order. Index 1 from the caller
    // becomes 0 in the list.
    Tree->Annots()->AnalyseAnnot(Index - 1);
    return Tree->Annots()->GetIntegerProp(Tag);
  });
}

double TZembra::GetAnnotDblProperty(int32_t Index, int32_t Tag) {
  return Guard(0.0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    // Written as 0.0 because the lambda's return type is deduced and all its returns must agree on
    // double.
    if (!Tree) return 0.0;
    Tree->Annots()->AnalyseAnnot(Index - 1);
    const double V = Tree->Annots()->GetDoubleProp(Tag);
    // The list works in points. Left and top are places and convert back with the page's axes, the
    // width, height and border width are plain lengths, and other tags come back as stored.
    switch (Tag) {
      case atLeft:
        return XFromPoints(V);
      case atTop:
        return YFromPoints(V);
      case atWidth:
      case atHeight:
      case atBorderWidth:
        return LengthFromPoints(V);
      default:
        return V;
    }
  });
}

WideString TZembra::GetAnnotStrProperty(int32_t Index, int32_t Tag) {
  return Guard(WideString(), [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    if (!Tree) return WideString();
    Tree->Annots()->AnalyseAnnot(Index - 1);
    return Tree->Annots()->GetStringProp(Tag);
  });
}

int32_t TZembra::SetAnnotIntProperty(int32_t Index, int32_t Tag, int32_t NewValue) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    if (!Tree) return 0;
    // A page target is stored as a reference to the page object, not as a number, so NewValue is
    // looked up as a page first. A page that cannot be found gives 0 and leaves the annotation
    // unchanged.
    if (Tag == atGoToPage) {
      TPDFIndRef* PageRef = Tree->GetPageRef(NewValue);
      return PageRef && Tree->Annots()->SetIndRefProp(Index - 1, Tag, PageRef) ? 1 : 0;
    }
    return Tree->Annots()->SetIntegerProp(Index - 1, Tag, NewValue) ? 1 : 0;
  });
}

int32_t TZembra::SetAnnotStrProperty(int32_t Index, int32_t Tag, const WideString& NewValue) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    return Tree && Tree->Annots()->SetStringProp(Index - 1, Tag, NewValue) ? 1 : 0;
  });
}

int32_t TZembra::SetAnnotContents(int32_t Index, const WideString& NewContents) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    return Tree && Tree->Annots()->SetContents(Index - 1, WideToAnsi(NewContents)) ? 1 : 0;
  });
}

int32_t TZembra::SetAnnotBorderColor(int32_t Index, double Red, double Green, double Blue) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    return Tree && Tree->Annots()->SetBorderColor(Index - 1, Red, Green, Blue) ? 1 : 0;
  });
}

int32_t TZembra::SetAnnotBorderStyle(int32_t Index, double Width, int32_t Style, double DashOn, double DashOff) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    if (!Tree) return 0;
    // Styles outside 0 to 4 fall back to solid: 1 picks D, while 5 and -1 pick S.
    const char* S = Style >= 0 && Style <= 4 ? kBorderStyles[Style] : kBorderStyles[0];
    return Tree->Annots()->SetBorderStyle(Index - 1, LengthToPoints(Width), S, LengthToPoints(DashOn),
                                          LengthToPoints(DashOff))
               ? 1
               : 0;
  });
}

int32_t TZembra::SetMarkupAnnotStyle(int32_t Index, double Red, double Green, double Blue, double Transparency) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    return Tree && Tree->Annots()->SetMarkupAnnotStyle(Index - 1, Red, Green, Blue, Transparency) ? 1 : 0;
  });
}

int32_t TZembra::GetAnnotQuadCount(int32_t Index) try {
  TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
  return Tree ? Tree->Annots()->GetAnnotQuadCount(Index - 1) : 0;
} catch (...) {
  return GuardFailure(0);
}

double TZembra::GetAnnotQuadPoints(int32_t Index, int32_t QuadNumber, int32_t PointNumber) try {
  TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
  return Tree ? Tree->Annots()->GetAnnotQuadPoints(Index - 1, QuadNumber, PointNumber) : 0.0;
} catch (...) {
  return GuardFailure(0.0);
}

int32_t TZembra::SetAnnotQuadPoints(int32_t Index, int32_t QuadNumber, double X1, double Y1, double X2, double Y2,
                                    double X3, double Y3, double X4, double Y4) try {
  // Quads count from 1 and the number is passed on as it is, unlike Index, which is lowered by
  // one.
  if (QuadNumber <= 0) return 0;
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    if (!Tree) return 0;
    // The four corners are converted one by one as places on the page. The outcome of this call is
    // not looked at, so 1 says only that a page was selected and nothing was thrown.
    Tree->Annots()->SetAnnotQuadPoints(Index - 1, QuadNumber, XToPoints(X1), YToPoints(Y1), XToPoints(X2),
                                       YToPoints(Y2), XToPoints(X3), YToPoints(Y3), XToPoints(X4), YToPoints(Y4));
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetAnnotDest(int32_t Index) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    return Tree ? PDFObjectToID(Tree->Annots()->GetAnnotDest(Index - 1)) : 0;
  });
}

// The identifier returned here is the one to hand to GetActionType and GetActionDest, which turn
// it back into the action's dictionary.
int32_t TZembra::GetAnnotActionID(int32_t Index) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    return Tree ? PDFObjectToID(Tree->Annots()->GetAnnotAction(Index - 1)) : 0;
  });
}

WideString TZembra::GetActionType(int32_t ActionID) {
  return Guard(WideString(), [&] {
    TPDFDictionary* A = ActionFromID(ActionID);
    // S holds the action type in a PDF action dictionary, for example GoTo or URI. An unknown
    // identifier gives an empty string.
    return A ? AnsiToWide(A->NameFor("S")) : WideString();
  });
}

int32_t TZembra::GetActionDest(int32_t ActionID) {
  return Guard(0, [&] {
    TPDFDictionary* A = ActionFromID(ActionID);
    // D is the destination entry of a go-to action.
    return A ? PDFObjectToID(A->ValueFor("D")) : 0;
  });
}

int32_t TZembra::DeleteAnnotation(int32_t Index) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    if (!Tree) return 0;
    // A direct annotation goes with its array slot: identifiers of its values
    // are cleared before the structure frees them.
    if (TPDFArray* A = Tree->Annots()->Annots()) {
      // Slot turns the list index into a position in the page's annotation array; a negative
      // result means there is nothing to clear.
      const int32_t At = Tree->Annots()->Slot(Index - 1);
      if (At >= 0 && A->Count() > 1) ForgetPDFObjectTree(A->GetItem(At));
    }
    return Tree->DeleteAnnotation(Index - 1) ? 1 : 0;
  });
}

int32_t TZembra::CheckPageAnnots() {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    return Tree && Tree->CheckPageAnnots() ? 1 : 0;
  });
}

// Gives 0 when the annotation cannot stand as a field of its own, 1 when the form already has it,
// and 2 when it is a widget that could be joined. AttachAnnotToForm depends on the 2.
int32_t TZembra::IsAnnotFormField(int32_t Index) {
  return Guard(0, [&] {
    TPDFPageTree* Tree = SelectedTree(FState->SelDoc);
    if (!Tree || !FState->SelDoc->HasFormData() || !FState->SelDoc->FAcroForm) return 0;
    TPDFAnnots* L = Tree->Annots();
    // A widget with a parent hangs below another field, so it is not looked up as a field itself.
    if (L->AnnotSubtype(Index - 1) != "Widget" || L->AnnotHasParent(Index - 1)) return 0;
    TPDFIndRef* Ref = L->GetAnnotRef(Index - 1);
    // The condition covers both parts, so a widget without a reference gives 2 as well, the same
    // as one the form does not list.
    return Ref && FState->SelDoc->FAcroForm->FindFormField(Ref) ? 1 : 2;
  });
}

int32_t TZembra::AttachAnnotToForm(int32_t Index) {
  return Guard(0, [&] {
    // Refuses both 0 and 1, so a widget already in the form is not attached a second time.
    if (IsAnnotFormField(Index) != 2) return 0;
    // The tree and FAcroForm are used without a null check because a result of 2 is reached only
    // when both exist. The reference can still be null, since 2 also covers that case; the call
    // then returns 0.
    TPDFIndRef* Ref = SelectedTree(FState->SelDoc)->Annots()->GetAnnotRef(Index - 1);
    return Ref && FState->SelDoc->FAcroForm->AttachField(Ref) ? 1 : 0;
  });
}

}  // namespace zembra
