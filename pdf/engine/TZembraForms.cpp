// Form field operations: fields of the selected document's interactive
// form by index or by widget identifier, their values, flags, placement and
// actions, appearance settings (fonts, colours, borders, check styles),
// flattening into page content, and the form's XFA data.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "pdf/content/PDFCapturedPage.h"
#include "pdf/content/PDFFont.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

// A field found by index or widget identifier; Temp owns a temporary
// widget field, freed with the lookup on every path.
struct TZembraFieldLookup {
  // Points either into the form's own list or at Temp's object. In the second case it dies with
  // the lookup, so it must not be stored anywhere that outlives it.
  TPDFField* Field = nullptr;
  std::unique_ptr<TPDFField> Temp;
  int32_t FieldIndex = 0;  // 1-based index of the list entry (the parent for a widget)
};

namespace {

// Marks an identifier that names one widget of a field and not a list entry. A plain index below
// this value cannot contain all of its bits, so the two kinds do not collide.
constexpr uint32_t kSubItemMark = 0x55000000u;

bool IsSubItemID(int32_t Index) { return (static_cast<uint32_t>(Index) & kSubItemMark) == kSubItemMark; }

int32_t SubItemID(int32_t FieldIndex, int32_t SubIndex) {
  // The low byte holds the widget number and the next 16 bits the field index: field 3, widget 2
  // gives 0x55000302. Callers must keep to 255 widgets and index 0xFFFF, or the parts run into
  // each other and into the mark.
  return static_cast<int32_t>(kSubItemMark + static_cast<uint32_t>(FieldIndex) * 256u + static_cast<uint32_t>(SubIndex));
}

// PDF border style names, indexed by the public style number: solid, dashed, bevelled, inset,
// underline. The order is part of the interface, as is that of the tables below.
constexpr const char* kBorderStyles[5] = {"S", "D", "B", "I", "U"};
constexpr const char* kIconKeys[3] = {"I", "RI", "IX"};
constexpr const char* kIconScales[4] = {"A", "B", "S", "N"};
constexpr const char* kIconScaleTypes[2] = {"A", "P"};
constexpr const char* kHighlightModes[4] = {"N", "I", "O", "P"};

// A NaN fails both comparisons, so it is refused together with values outside 0 to 1.
bool InUnit(double V) { return V >= 0 && V <= 1; }

int32_t IndexByText(TPDFArray* Arr, const TPDFObject* Ref) {
  if (!Arr || !Ref) return -1;
  // References are compared by their written form, since two objects can refer to the same target
  // without being the same pointer. The result is a 0-based position or -1.
  const ByteString T = Ref->Output();
  for (int32_t I = 0; I < Arr->Count(); ++I)
    if (TPDFObject* It = Arr->GetItem(I); It && It->Output() == T) return I;
  return -1;
}

}  // namespace

// ===========================================================================
// Lookup

bool TZembra::ResolveFormField(int32_t Index, bool AAny, TZembraFieldLookup& AOut) {
  TPDFDocument* Doc = FState->SelDoc;
  if (!Doc->HasFormData()) return false;
  TPDFForm* Form = Doc->FAcroForm;
  if (IsSubItemID(Index)) {
    // AAny says whether the caller can work on a single widget. Methods that pass false refuse
    // widget identifiers and accept list indexes alone.
    if (!AAny) return false;
    // Undoes SubItemID: 0x55000302 shifted by eight bits and masked gives field 3, and its low
    // byte gives widget 2.
    const int32_t FieldIndex = (static_cast<uint32_t>(Index) >> 8) & 0xFFFF;
    const int32_t SubIndex = Index & 0xFF;
    TPDFField* Parent = Form->GetField(FieldIndex - 1);
    if (!Parent || SubIndex < 1 || SubIndex > Parent->SubCount()) return false;
    // The widget number is first turned into a position among the field's kids, because the two
    // counts can differ. MakeTempChild counts from 1, hence the plus one.
    AOut.Temp = Parent->MakeTempChild(Parent->GetSubKidIndex(SubIndex - 1) + 1);
    AOut.Field = AOut.Temp.get();
    AOut.FieldIndex = FieldIndex;
    return AOut.Field != nullptr;
  }
  // An index outside the list is caught by GetField answering null; there is no separate range
  // check here.
  AOut.Field = Form->GetField(Index - 1);
  AOut.FieldIndex = Index;
  return AOut.Field != nullptr;
}

bool TZembra::EnsureForm() {
  TPDFDocument* Doc = FState->SelDoc;
  // An existing form is left as it is. The font below is added just to a form created by this
  // call.
  if (Doc->HasFormData()) return true;
  Doc->NewAcroForm();
  if (!Doc->HasFormData()) return false;
  TPDFFont* Font = Doc->GetFont(0);
  if (!Font) {
    // AddStandardFont selects the font it adds, so SelFont is that new font on the next line. The
    // form is still usable when no font could be added, hence true.
    if (AddStandardFont(4) == 0) return true;
    Font = FState->SelFont;
  }
  if (Font) Doc->FAcroForm->AddFont(Font);
  return true;
}

// Runs a body on the field named by the caller's Index, inside Guard. L lives as long as the body,
// so a temporary widget is freed on return. The body is variadic because its commas would
// otherwise split it into several arguments. Its return statements must have the same type as
// AFailure, since they share one lambda.
#define ZEMBRA_FIELD(AAny, AFailure, ...)                             \
  return Guard(AFailure, [&] {                                         \
    TZembraFieldLookup L;                                              \
    if (!ResolveFormField(Index, AAny, L)) return decltype(AFailure)(AFailure); \
    TPDFField& F = *L.Field;                                           \
    __VA_ARGS__                                                        \
  })

// ===========================================================================
// Fields, names and sub-items

int32_t TZembra::FormFieldCount() {
  return Guard(0, [&] { return FState->SelDoc->HasFormData() ? FState->SelDoc->FAcroForm->Count() : 0; });
}

int32_t TZembra::FindFormFieldByTitle(const WideString& Title) {
  return Guard(0, [&] {
    if (!FState->SelDoc->HasFormData()) return 0;
    TPDFForm* Form = FState->SelDoc->FAcroForm;
    // The first field with exactly this title wins, and its position is returned as a 1-based
    // index, leaving 0 for no match.
    for (int32_t I = 0; I < Form->Count(); ++I)
      if (Form->GetField(I)->Title() == Title) return I + 1;
    return 0;
  });
}

int32_t TZembra::GetFormFieldType(int32_t Index) { ZEMBRA_FIELD(true, 0, return static_cast<int32_t>(F.FieldType());); }

WideString TZembra::GetFormFieldTitle(int32_t Index) { ZEMBRA_FIELD(false, WideString(), return F.Title();); }

WideString TZembra::GetFormFieldChildTitle(int32_t Index) {
  ZEMBRA_FIELD(false, WideString(), return F.ChildTitle(););
}

int32_t TZembra::SetFormFieldChildTitle(int32_t Index, const WideString& NewTitle) {
  ZEMBRA_FIELD(false, 0, F.SetTitle(NewTitle); return 1;);
}

int32_t TZembra::GetFormFieldKidCount(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.KidCount();); }

int32_t TZembra::FormFieldHasParent(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.HasParent() ? 1 : 0;); }

int32_t TZembra::GetFormFieldSubCount(int32_t Index) { ZEMBRA_FIELD(false, 0, return F.SubCount();); }

WideString TZembra::GetFormFieldSubName(int32_t Index, int32_t SubIndex) {
  ZEMBRA_FIELD(false, WideString(), return UTF8ToWide(F.GetSubName(SubIndex - 1)););
}

int32_t TZembra::GetFormFieldSubTempIndex(int32_t Index, int32_t SubIndex) {
  // Identifiers exist for radio buttons and check boxes. The limits of 255 and 0xFFFF keep both
  // parts within their bits in SubItemID, and a widget identifier cannot itself be the base of
  // another.
  ZEMBRA_FIELD(true, 0, {
    const TPDFFieldType T = F.FieldType();
    if ((T != ftRadioButton && T != ftCheckbox) || SubIndex < 1 || SubIndex > F.SubCount() || SubIndex > 255 ||
        IsSubItemID(Index) || Index > 0xFFFF)
      return 0;
    return SubItemID(Index, SubIndex);
  });
}

int32_t TZembra::AddFormFieldSub(int32_t Index, const WideString& SubName) {
  // A choice field gets a new option and returns AddOpt's result. A radio button gets a new widget
  // and returns its identifier, which is then resolved here like a caller's own to place the
  // widget on the selected page.
  ZEMBRA_FIELD(true, 0, {
    if (F.FieldType() == ftChoice) return F.AddOpt(SubName);
    if (F.FieldType() != ftRadioButton || IsSubItemID(Index) || Index > 0xFFFF) return 0;
    const int32_t N = F.AddRadioButtonChild(SubName);
    if (N < 1 || N > F.SubCount() || N > 255) return 0;
    const int32_t ID = SubItemID(Index, N);
    TZembraFieldLookup W;
    TPDFPageTree* Tree = FState->SelDoc->PageTree();
    if (ResolveFormField(ID, true, W) && Tree && Tree->PageDict()) {
      // The link has to be made in both directions: the page gets the widget, and the widget gets
      // the page. GetFormFieldPage trusts the widget's own page first and searches the pages'
      // /Annots when there is none.
      UseField(Tree->PageDict(), W.Field);
      W.Field->SetPageRef(Tree->Page(), Tree->PageRef());
    }
    return ID;
  });
}

int32_t TZembra::NewFormField(const WideString& Title, int32_t FieldType) {
  return Guard(0, [&] {
    if (!EnsureForm()) return 0;
    if (FieldType < 1 || FieldType > 7) return 0;
    TPDFDocument* Doc = FState->SelDoc;
    TPDFForm* Form = Doc->FAcroForm;
    if (!Form->FieldsArray && Form->FormDict()) {
      // A form without a /Fields array gets one, so the field is reachable.
      Form->FieldsArray = Doc->Structure()->NewArray();
      Form->FormDict()->Add("Fields", Form->FieldsArray);
    }
    // The field is built around a new empty dictionary, so it has an indirect reference from the
    // start; pages and parents identify it by that reference.
    TPDFIndRef* Ref = Doc->NewEmptyDictRef();
    TPDFField* Field = Form->NewField(Title, static_cast<TPDFFieldType>(FieldType), Ref);
    if (!Field) return 0;
    TPDFPageTree* Tree = Doc->PageTree();
    // Radio buttons and parent fields are not placed, as they show nothing themselves; the widgets
    // of a radio button are placed by AddFormFieldSub. With no page selected, other fields are
    // created without a page too.
    if (FieldType != ftRadioButton && FieldType != ftParent && Tree && Tree->PageDict()) {
      UseField(Tree->PageDict(), Field);
      Field->SetPageRef(Tree->Page(), Tree->PageRef());
    }
    // A new field starts with a text size of 10 until SetFormFieldTextSize changes it.
    Field->SetFontSize(10);
    // The new field is the last in the list, so the count is its 1-based index.
    return Form->Count();
  });
}

int32_t TZembra::NewChildFormField(int32_t Index, const WideString& Title, int32_t FieldType) {
  return Guard(0, [&] {
    TZembraFieldLookup P;
    // The parent is resolved before the child is created, so a bad parent index adds no field.
    if (!ResolveFormField(Index, true, P)) return 0;
    const int32_t ChildIndex = NewFormField(Title, FieldType);
    TZembraFieldLookup C;
    if (ChildIndex == 0 || !ResolveFormField(ChildIndex, true, C)) return 0;
    // The parent of a widget identifier is a temporary object: the list
    // entry of the same dictionary adopts the child instead.
    TPDFField* Parent = P.Field;
    if (P.Temp)
      if (TPDFField* Entry = FState->SelDoc->FAcroForm->FindFormField(P.Field->IndRef)) Parent = Entry;
    if (P.Temp && Parent == P.Field) return 0;
    Parent->AddChild(C.Field);
    FState->SelDoc->FAcroForm->DetachField(ChildIndex - 1);
    return ChildIndex;
  });
}

int32_t TZembra::DeleteFormField(int32_t Index) {
  return Guard(0, [&] {
    TZembraFieldLookup L;
    if (!ResolveFormField(Index, true, L)) return 0;
    TPDFDocument* Doc = FState->SelDoc;
    TPDFPageTree* Tree = Doc->PageTree();
    if (L.Temp) {
      // The widget also leaves its page.
      const int32_t Page = L.Field->Page();
      const int32_t Before = SelectedPage();
      // ReleaseField needs the dictionary of the widget's own page, so that page is selected for a
      // moment and the caller's page is selected again afterwards.
      if (Page > 0 && Tree && SelectPage(Page) == 1) ReleaseField(Tree->PageDict(), L.Field);
      if (Before > 0) SelectPage(Before);
      L.Field->DeleteFromParent();
      return 0;
    }
    // GetFormFieldPage also searches the pages' /Annots, so a field that does not record its page
    // is still taken off it.
    const int32_t Page = GetFormFieldPage(Index);
    const int32_t Before = SelectedPage();
    if (Page > 0 && Tree && SelectPage(Page) == 1) ReleaseField(Tree->PageDict(), L.Field);
    if (Before > 0) SelectPage(Before);
    // DeleteField hands over the field object, which is freed at the end of the call. L.Field is
    // invalid after that, so work that needs the field has to come before this line.
    std::unique_ptr<TPDFField> Gone(Doc->FAcroForm->DeleteField(Index - 1));
    return Gone ? 1 : 0;
  });
}

int32_t TZembra::GetFormFieldObjectNumber(int32_t Index) {
  ZEMBRA_FIELD(true, 0, return F.IndRef ? F.IndRef->ObjNum : 0;);
}

// ===========================================================================
// Values

WideString TZembra::GetFormFieldValue(int32_t Index) { ZEMBRA_FIELD(false, WideString(), return F.GetValue();); }

int32_t TZembra::SetFormFieldValue(int32_t Index, const WideString& NewValue) {
  ZEMBRA_FIELD(false, 0, F.SetValue(NewValue); return 1;);
}

WideString TZembra::GetFormFieldValueByTitle(const WideString& Title) {
  return Guard(WideString(), [&] {
    return FState->SelDoc->HasFormData() ? FState->SelDoc->FAcroForm->GetFormFieldByTitle(Title) : WideString();
  });
}

int32_t TZembra::SetFormFieldValueByTitle(const WideString& Title, const WideString& NewValue) {
  return Guard(0, [&] {
    if (!FState->SelDoc->HasFormData()) return 0;
    return FState->SelDoc->FAcroForm->SetFormFieldByTitle(Title, NewValue) ? 1 : 0;
  });
}

WideString TZembra::GetFormFieldDefaultValue(int32_t Index) {
  ZEMBRA_FIELD(true, WideString(), return F.GetDefaultValue(););
}

int32_t TZembra::SetFormFieldDefaultValue(int32_t Index, const WideString& NewDefaultValue) {
  ZEMBRA_FIELD(true, 0, F.SetDefaultValue(NewDefaultValue); return 1;);
}

WideString TZembra::GetFormFieldDescription(int32_t Index) {
  ZEMBRA_FIELD(false, WideString(), return F.Description(););
}

int32_t TZembra::SetFormFieldDescription(int32_t Index, const WideString& NewDescription) {
  ZEMBRA_FIELD(false, 0, F.SetDescription(NewDescription); return 1;);
}

// ===========================================================================
// Flags

int32_t TZembra::GetFormFieldFlags(int32_t Index) { ZEMBRA_FIELD(false, 0, return F.Flags();); }

int32_t TZembra::SetFormFieldFlags(int32_t Index, int32_t NewFlags) {
  ZEMBRA_FIELD(false, 0, F.SetFlags(NewFlags); return 1;);
}

int32_t TZembra::GetFormFieldReadOnly(int32_t Index) { ZEMBRA_FIELD(false, 0, return F.ReadOnly() ? 1 : 0;); }
// Like the other general flags of a field, this is read by list index; a widget identifier gives
// 0.
int32_t TZembra::GetFormFieldRequired(int32_t Index) { ZEMBRA_FIELD(false, 0, return F.Required() ? 1 : 0;); }
int32_t TZembra::GetFormFieldNoExport(int32_t Index) { ZEMBRA_FIELD(false, 0, return F.NoExport() ? 1 : 0;); }

int32_t TZembra::SetFormFieldReadOnly(int32_t Index, int32_t ReadOnly) {
  ZEMBRA_FIELD(false, 0, F.SetReadOnly(ReadOnly != 0); return 1;);
}
int32_t TZembra::SetFormFieldRequired(int32_t Index, int32_t Required) {
  ZEMBRA_FIELD(false, 0, F.SetRequired(Required != 0); return 1;);
}
int32_t TZembra::SetFormFieldNoExport(int32_t Index, int32_t NoExport) {
  ZEMBRA_FIELD(false, 0, F.SetNoExport(NoExport != 0); return 1;);
}

int32_t TZembra::GetFormFieldComb(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.Comb() ? 1 : 0;); }

int32_t TZembra::SetFormFieldComb(int32_t Index, int32_t Comb) {
  // Just the value 1 switches the flag on; other numbers, including other non-zero ones, switch it
  // off. The visible and printable setters read their argument the same way, unlike the read-only,
  // required and no-export ones.
  ZEMBRA_FIELD(true, 0, F.SetComb(Comb == 1); return 1;);
}

int32_t TZembra::GetFormFieldTextFlags(int32_t Index, int32_t ValueKey) try {
  // PDF field flag positions counted from 1, indexed by ValueKey. The first five follow the order
  // of the arguments of SetFormFieldTextFlags: key 1 reads bit 13, the multiline flag.
  static constexpr int32_t kBits[6] = {13, 14, 21, 23, 24, 25};
  ZEMBRA_FIELD(true, 0, {
    if (ValueKey < 1 || ValueKey > 6) return 0;
    return F.GetFieldFlags(kBits[ValueKey - 1]) ? 1 : 0;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetFormFieldTextFlags(int32_t Index, int32_t Multiline, int32_t Password, int32_t FileSelect,
                                      int32_t DoNotSpellCheck, int32_t DoNotScroll) {
  // The flags are written in one call, so a caller who wants to change one of them has to pass the
  // present state of the others as well.
  ZEMBRA_FIELD(true, 0, {
    F.SetTextFlags(Multiline == 1, Password == 1, FileSelect == 1, DoNotSpellCheck == 1, DoNotScroll == 1, false);
    return 1;
  });
}

int32_t TZembra::GetFormFieldChoiceType(int32_t Index) {
  // The combo bit decides first: with it, the edit bit separates 4 from 2; without it, the
  // multi-select bit separates 3 from 1. Flags of 393216 (bits 17 and 18, counted from 0)
  // therefore give 4. The edit bit is ignored in a list without the combo bit.
  ZEMBRA_FIELD(false, 0, {
    if (F.FieldType() != ftChoice) return 0;
    const uint32_t Ff = static_cast<uint32_t>(F.Flags());
    if (Ff & (1u << 17)) return (Ff & (1u << 18)) ? 4 : 2;
    return (Ff & (1u << 21)) ? 3 : 1;
  });
}

int32_t TZembra::SetFormFieldChoiceType(int32_t Index, int32_t ChoiceType) {
  // The three type bits are cleared before the new ones are set, so nothing of the old type
  // remains, while the other flags are kept. Going from type 4 to 3 turns 393216 into 2097152.
  ZEMBRA_FIELD(false, 0, {
    if (F.FieldType() != ftChoice || ChoiceType < 1 || ChoiceType > 4) return 0;
    constexpr uint32_t Combo = 1u << 17, Edit = 1u << 18, Multi = 1u << 21;
    uint32_t Ff = static_cast<uint32_t>(F.Flags()) & ~(Combo | Edit | Multi);
    if (ChoiceType == 2) Ff |= Combo;
    if (ChoiceType == 3) Ff |= Multi;
    if (ChoiceType == 4) Ff |= Combo | Edit;
    F.SetFlags(static_cast<int32_t>(Ff));
    return 1;
  });
}

int32_t TZembra::GetFormFieldMaxLen(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.MaxLen();); }

int32_t TZembra::SetFormFieldMaxLen(int32_t Index, int32_t NewMaxLen) {
  // A negative length is refused, while 0 is passed on to the field.
  ZEMBRA_FIELD(true, 0, {
    if (NewMaxLen < 0) return 0;
    F.SetMaxLen(NewMaxLen);
    return 1;
  });
}

// ===========================================================================
// Widget annotation and placement

int32_t TZembra::GetFormFieldAnnotFlags(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.AnnotFlags();); }

int32_t TZembra::SetFormFieldAnnotFlags(int32_t Index, int32_t NewFlags) {
  ZEMBRA_FIELD(true, 0, F.SetAnnotFlags(NewFlags); return 1;);
}

int32_t TZembra::GetFormFieldVisible(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.Visible() ? 1 : 0;); }
int32_t TZembra::GetFormFieldPrintable(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.Printable() ? 1 : 0;); }

int32_t TZembra::SetFormFieldVisible(int32_t Index, int32_t Visible) {
  ZEMBRA_FIELD(false, 0, F.SetVisible(Visible == 1); return 1;);
}
int32_t TZembra::SetFormFieldPrintable(int32_t Index, int32_t Printable) {
  ZEMBRA_FIELD(false, 0, F.SetPrintable(Printable == 1); return 1;);
}

double TZembra::GetFormFieldBound(int32_t Index, int32_t Edge) {
  // The field keeps points; the caller gets the current units. Left and top use the position
  // conversions, width and height the length conversion, and the two must not be mixed up. An
  // unknown edge gives 0, which a real bound can be as well.
  ZEMBRA_FIELD(true, 0.0, {
    switch (Edge) {
      case 0: return XFromPoints(F.Left());
      case 1: return YFromPoints(F.Top());
      case 2: return LengthFromPoints(F.Width());
      case 3: return LengthFromPoints(F.Height());
      default: return 0.0;
    }
  });
}

int32_t TZembra::SetFormFieldBounds(int32_t Index, double Left, double Top, double Width, double Height) {
  // Infinite and NaN values are stopped before conversion, so they do not reach the widget's
  // rectangle. Top is the upper edge, as in GetFormFieldBound, and the conversions mirror the ones
  // used there.
  ZEMBRA_FIELD(true, 0, {
    if (!std::isfinite(Left) || !std::isfinite(Top) || !std::isfinite(Width) || !std::isfinite(Height)) return 0;
    F.SetBounds(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height));
    return 1;
  });
}

int32_t TZembra::GetFormFieldPage(int32_t Index) {
  // The page the field records is used when there is one. Otherwise the /Annots arrays of the
  // pages are searched in order for the field's reference, which costs time in a long document.
  // The search reads pages through the tree and leaves the selected page alone.
  ZEMBRA_FIELD(true, 0, {
    const int32_t P = F.Page();
    if (P > 0) return P;
    if (!F.IndRef) return 0;
    TPDFPageTree* Tree = FState->SelDoc->PageTree();
    const int32_t N = PageCount();
    for (int32_t I = 1; Tree && I <= N; ++I) {
      TPDFDictionary* Page = Tree->GetPage(I);
      auto* Annots = Page ? Page->ArrayFor("Annots") : nullptr;
      if (IndexByText(Annots, F.IndRef) >= 0) {
        // Keeps the page that was found, so a field from the list is spared the search next time.
        F.SetPage(I);
        // A temporary widget caches nothing; its own /P is left alone.
        return I;
      }
    }
    return 0;
  });
}

int32_t TZembra::SetFormFieldPage(int32_t Index, int32_t NewPage) {
  // The widget moves in two steps, off the old page and onto the new one. Both work on the
  // selected page's dictionary, so each page is selected in turn, and the caller's selection is
  // put back at the end.
  ZEMBRA_FIELD(true, 0, {
    TPDFPageTree* Tree = FState->SelDoc->PageTree();
    // A page that does not exist leaves the widget where it is.
    if (!Tree || NewPage < 1 || NewPage > PageCount()) return 0;
    const int32_t Before = SelectedPage();
    const int32_t Old = F.Page();
    if (Old > 0 && SelectPage(Old) == 1) ReleaseField(Tree->PageDict(), &F);
    int32_t Result = 0;
    if (NewPage >= 1 && NewPage <= PageCount() && SelectPage(NewPage) == 1) {
      // PageRef belongs to the page that is selected at this moment, so it is correct just after
      // the successful SelectPage above.
      F.SetPageRef(NewPage, Tree->PageRef());
      UseField(Tree->PageDict(), &F);
      Result = 1;
    }
    if (Before > 0) SelectPage(Before);
    return Result;
  });
}

int32_t TZembra::GetFormFieldTabOrder(int32_t Index) {
  return Guard(0, [&] {
    const int32_t Page = GetFormFieldPage(Index);
    TZembraFieldLookup L;
    if (Page < 1 || !ResolveFormField(Index, true, L)) return 0;
    TPDFDictionary* P = FState->SelDoc->PageTree()->GetPage(Page);
    auto* Annots = P ? P->ArrayFor("Annots") : nullptr;
    // The tab order is the position in the page's /Annots, counted from 1. Other annotations count
    // too: a field behind one link has order 2. A field that is not found gives -1 + 1, which is
    // 0.
    return IndexByText(Annots, L.Field->IndRef) + 1;
  });
}

int32_t TZembra::SetFormFieldTabOrder(int32_t Index, int32_t Order) {
  return Guard(0, [&] {
    const int32_t Pos = GetFormFieldTabOrder(Index);
    if (Pos < 1) return 0;
    TPDFDictionary* P = FState->SelDoc->PageTree()->GetPage(GetFormFieldPage(Index));
    auto* Annots = P ? P->ArrayFor("Annots") : nullptr;
    // The target must be an existing position, from 1 to the number of annotations on the page and
    // not the number of form fields.
    if (!Annots || Order < 1 || Order > Annots->Count()) return 0;
    // Both numbers are 1-based for the caller and 0-based in the array: moving order 3 to 1 calls
    // Move(2, 0).
    Annots->Move(Pos - 1, Order - 1);
    return 1;
  });
}

int32_t TZembra::SetFormFieldCalcOrder(int32_t Index, int32_t Order) {
  ZEMBRA_FIELD(true, 0, {
    FState->SelDoc->FAcroForm->SetCalcOrder(F.IndRef, Order);
    return 1;
  });
}

// ===========================================================================
// Actions

int32_t TZembra::FormFieldJavaScriptAction(int32_t Index, const WideString& ActionType, const WideString& JavaScript) {
  // The script is stored the way the document's JavaScript mode asks. The two flags stand for a
  // string and a compressed stream; in another mode both are false.
  ZEMBRA_FIELD(false, 0, {
    const TPDFStorageMode Mode = FState->SelDoc->FJavaScriptMode;
    F.AddJavaScriptAction(WideToAnsi(ActionType), JavaScript, Mode == smString, Mode == smCompressedStream);
    return 1;
  });
}

WideString TZembra::GetFormFieldJavaScript(int32_t Index, const WideString& ActionType) {
  ZEMBRA_FIELD(false, WideString(), return F.GetJavaScriptAction(WideToAnsi(ActionType)););
}

int32_t TZembra::FormFieldWebLinkAction(int32_t Index, const WideString& ActionType, const WideString& Link) {
  ZEMBRA_FIELD(true, 0, F.AddWebLinkAction(WideToAnsi(ActionType), WideToAnsi(Link)); return 1;);
}

WideString TZembra::GetFormFieldWebLink(int32_t Index, const WideString& ActionType) {
  ZEMBRA_FIELD(true, WideString(), return AnsiToWide(F.GetWebLinkAction(WideToAnsi(ActionType))););
}

int32_t TZembra::SetFormFieldSubmitAction(int32_t Index, const WideString& ActionType, const WideString& Link) {
  ZEMBRA_FIELD(true, 0, F.AddAction(WideToAnsi(ActionType), WideToAnsi(Link)); return 1;);
}

int32_t TZembra::GetFormFieldActionID(int32_t Index, const WideString& TriggerEvent) {
  // The trigger name selects one of the field's actions. Its dictionary is given an identifier for
  // use with other calls; 0 means there is no such action.
  ZEMBRA_FIELD(true, 0, {
    TPDFDictionary* A = F.GetAction(WideToAnsi(TriggerEvent));
    return A ? ObjectToID(A, FState->SelDoc) : 0;
  });
}

// ===========================================================================
// Appearance

int32_t TZembra::SetNeedAppearances(int32_t NewValue) {
  return Guard(0, [&] {
    TPDFDocument* Doc = FState->SelDoc;
    // Setting the flag creates the form when the document has none, whatever the new value is.
    if (!Doc->HasFormData()) Doc->NewAcroForm();
    if (!Doc->HasFormData()) return 1;
    // A form without fonts gets one: the document's first font, or else standard font 4. In the
    // second case the added font also becomes the selected font.
    if (Doc->FAcroForm->FontCount() == 0) {
      TPDFFont* Font = Doc->GetFont(0);
      if (!Font && AddStandardFont(4) != 0) Font = FState->SelFont;
      if (Font) Doc->FAcroForm->AddFont(Font);
    }
    Doc->FAcroForm->NeedAppearances(NewValue != 0);
    return 1;
  });
}

int32_t TZembra::UpdateAppearanceStream(int32_t Index) {
  ZEMBRA_FIELD(true, 0, F.UpdateWidgetAppearances(); return 1;);
}

int32_t TZembra::RemoveAppearanceStream(int32_t Index) {
  ZEMBRA_FIELD(true, 0, F.RemoveAppearanceStream(); return 1;);
}

// Paints a widget's appearance stream into the content of its page as a form XObject. It finds the
// page, works out the scale and shift from the appearance's box to the widget's rectangle, and
// adds a drawing command. It leaves the widget's page selected, so callers have to restore the
// selection.
void TZembra::DrawFieldOnPage(int32_t Index, TPDFField* Widget, TPDFIndRef* AppRef) {
  // A hidden widget showed nothing, so flattening draws nothing for it.
  if (!Widget || !AppRef || (Widget->AnnotFlags() & 2) != 0) return;
  int32_t Page = Widget->Page();
  if (Page < 0) {
    // The widget's page from the pages' /Annots; a temporary widget is
    // looked up by its own reference.
    TPDFPageTree* Tree = FState->SelDoc->PageTree();
    // The loop ends at the first page that lists the widget, since Page is no longer negative
    // then.
    for (int32_t I = 1; Tree && I <= PageCount() && Page < 0; ++I) {
      TPDFDictionary* P = Tree->GetPage(I);
      auto* Annots = P ? P->ArrayFor("Annots") : nullptr;
      if (IndexByText(Annots, Widget->IndRef) >= 0) Page = I;
    }
    // GetFormFieldPage is asked for list fields alone: for a temporary widget, Index may name the
    // whole field and give the page of another widget.
    if (Page < 0 && !Widget->TempField()) Page = GetFormFieldPage(Index);
    if (Page > 0) Widget->SetPage(Page);
  }
  auto* Form = AsStream(Widget->ResolveObject(AppRef));
  // Written as "not greater than 0" so that a NaN size is refused along with zero and negative
  // ones. A reference that does not lead to a stream also ends here.
  if (Page <= 0 || !(Widget->Width() > 0) || !(Widget->Height() > 0) || !Form) return;
  TPDFStructure* S = FState->SelDoc->Structure();
  // The Do operator needs to know the stream is a form, so the subtype is set even when the
  // appearance did not state it.
  Form->Dictionary()->Add("Subtype", S->NewName("Form"));
  if (SelectPage(Page) != 1) return;
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  // The form's box (through its /Matrix) is mapped onto the widget's
  // rectangle, as a viewer shows the appearance.
  const TPDFLookup FormDict(Form->Dictionary(), &Widget->OnFindObject());
  // Without a /BBox of four numbers, the box is taken to be as large as the widget, which gives a
  // scale of 1 when there is no /Matrix.
  double BX0 = 0, BY0 = 0, BX1 = Widget->Width(), BY1 = Widget->Height();
  if (auto* BBox = FormDict.ArrayFor("BBox"); BBox && BBox->Count() == 4) {
    BX0 = BBox->NumberAt(0, 0), BY0 = BBox->NumberAt(1, 0), BX1 = BBox->NumberAt(2, 0), BY1 = BBox->NumberAt(3, 0);
  }
  // Starts as the identity, and an entry of /Matrix that cannot be read keeps its identity value.
  double M[6] = {1, 0, 0, 1, 0, 0};
  if (auto* Mx = FormDict.ArrayFor("Matrix"); Mx && Mx->Count() == 6)
    for (int32_t I = 0; I < 6; ++I) M[I] = Mx->NumberAt(I, M[I]);
  double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
  // The four corners are transformed, not just two, because a rotated box has other extremes. With
  // the matrix 0 1 -1 0 0 0, a box from 0,0 to 50,10 covers -10 to 0 across and 0 to 50 upwards.
  for (auto [X, Y] : {std::pair{BX0, BY0}, {BX1, BY0}, {BX0, BY1}, {BX1, BY1}}) {
    const double TX = M[0] * X + M[2] * Y + M[4], TY = M[1] * X + M[3] * Y + M[5];
    MinX = std::min(MinX, TX), MaxX = std::max(MaxX, TX), MinY = std::min(MinY, TY), MaxY = std::max(MaxY, TY);
  }
  // A box without area would cause a division by zero in the scale below, so nothing is drawn.
  if (!(MaxX - MinX > 0) || !(MaxY - MinY > 0)) return;
  // Width and height are scaled separately, so the appearance fills the rectangle even if its
  // proportions differ.
  const double SX = Widget->Width() / (MaxX - MinX), SY = Widget->Height() / (MaxY - MinY);
  // PDF coordinates grow upwards, so the lower edge is the top minus the height.
  const double Left = Widget->Left(), Bottom = Widget->Top() - Widget->Height();
  // The unique part keeps the name from clashing with XObjects the page already uses, including
  // fields flattened earlier.
  const ByteString Name = "ZembraField" + GenerateUniqueID();
  Tree->UseXObject(Name, AppRef);
  auto N = [&](double V) { return FloatToDecimalStr(S->PDFPrecNum, V) + " "; };
  // A box from 10,10 to 60,20 on a widget of 100 by 20 at left 72, bottom 700 has scale 2 and
  // shifts 72 - 20 = 52 and 700 - 20 = 680, so its corner 10,10 lands on 72,700. The q and Q pair
  // keeps the matrix from affecting later content.
  const ByteString Draw = "q " + N(SX) + "0 0 " + N(SY) + N(Left - MinX * SX) + N(Bottom - MinY * SY) + "cm /" + Name +
                          " Do Q\n";
  // The command is written to a newly made layer, so the page's existing content is not edited; if
  // no layer can be made, nothing is drawn.
  if (Tree->NewLayer() > 0) {
    Tree->SetContent(Draw);
    Tree->SetLayer(Tree->Layer());
  }
}

int32_t TZembra::FlattenFormField(int32_t Index) {
  return Guard(0, [&] {
    const int32_t Before = SelectedPage();
    TZembraFieldLookup L;
    if (!ResolveFormField(Index, true, L)) return 0;
    TPDFField& F = *L.Field;
    const TPDFFieldType T = F.FieldType();
    if (T < ftText || T > ftSignature) return 0;
    // Check boxes and radio buttons have one appearance per state, so the one for the current
    // state is drawn; other types have a single normal appearance.
    const bool Stated = T == ftCheckbox || T == ftRadioButton;
    TPDFForm* Form = FState->SelDoc->FAcroForm;
    TPDFPageTree* Tree = FState->SelDoc->PageTree();
    // A widget's page loses the widget whichever page it is on.
    auto Release = [&](TPDFField* W) {
      const int32_t P = W->Page();
      if (P > 0 && Tree && SelectPage(P) == 1) ReleaseField(Tree->PageDict(), W);
    };
    if (L.Temp) {
      // One widget of a radio button or check box: drawn, then taken out.
      DrawFieldOnPage(Index, &F, Stated ? F.GetSelectedAPDictRef() : F.GetNormalAPDictRef());
      // Drawing comes first because it needs the widget's page and rectangle. The widget then
      // leaves its page, and last its parent field.
      Release(&F);
      F.DeleteFromParent();
      if (Before > 0) SelectPage(Before);
      return 1;
    }
    // Without kids the field is its own widget. It is not released here, since DeleteFormField at
    // the end takes it off its page.
    if (F.KidCount() == 0) {
      DrawFieldOnPage(Index, &F, Stated ? F.GetSelectedAPDictRef() : F.GetNormalAPDictRef());
    } else {
      // Releasing a widget takes it off the page but not out of the field's kids, so counting
      // upwards does not skip one.
      for (int32_t K = 1; K <= F.KidCount(); ++K) {
        std::unique_ptr<TPDFField> W = F.MakeTempChild(K);
        if (!W) continue;
        // A widget without a value of its own shows the field's.
        TPDFIndRef* App = Stated ? W->GetSelectedAPDictRef() : W->GetNormalAPDictRef();
        DrawFieldOnPage(Index, W.get(), App);
        Release(W.get());
      }
    }
    // Fields below this one in the tree go with it.
    std::vector<TPDFIndRef*> Below;
    // Collects fields at any depth below F by following the parent links. References are kept
    // instead of indexes, because each deletion in the next loop renumbers the list.
    for (int32_t I = Form->Count() - 1; I >= 0; --I)
      for (TPDFField* P = Form->GetField(I)->Parent; P; P = P->Parent)
        if (P == &F) {
          Below.push_back(Form->GetField(I)->IndRef);
          break;
        }
    for (TPDFIndRef* Ref : Below) {
      // The index is looked up afresh for each reference, and one that is no longer in the list is
      // skipped.
      const int32_t I = Form->GetFormFieldIndex(Ref);
      if (I < 0) continue;
      Release(Form->GetField(I));
      // Takes over the deleted field object and frees it at the end of this pass.
      std::unique_ptr<TPDFField> Gone(Form->DeleteField(I));
    }
    // F may have moved: if two descendants stood before it at positions 0 and 1, it goes from 2 to
    // 0. The plus one below turns this into the 1-based index DeleteFormField expects.
    const int32_t Now = Form->GetFormFieldIndex(F.IndRef);
    // The caller's page is restored before the deletion, because DeleteFormField notes the
    // selected page on entry and returns to it.
    if (Before > 0) SelectPage(Before);
    if (Now >= 0) DeleteFormField(Now + 1);
    if (Before > 0) SelectPage(Before);
    return 1;
  });
}

int32_t TZembra::SetFormFieldCheckStyle(int32_t Index, int32_t CheckStyle, int32_t Position) try {
  // Both numbers are cast to enumerations below, so they are checked here, before the field is
  // looked up.
  if (CheckStyle < 0 || CheckStyle > 4 || Position < 0 || Position > 2) return 0;
  ZEMBRA_FIELD(true, 0, {
    F.SetCheckStyle(static_cast<TPDFFormFieldCheckStyle>(CheckStyle), static_cast<TPDFFormFieldCheckPosition>(Position));
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Fonts

int32_t TZembra::GetFormFontCount() {
  return Guard(0, [&] { return FState->SelDoc->HasFormData() ? FState->SelDoc->FAcroForm->FontCount() : 0; });
}

WideString TZembra::GetFormFontName(int32_t FontIndex) {
  return Guard(WideString(), [&] {
    if (!FState->SelDoc->HasFormData()) return WideString();
    return BytesToWideString(FState->SelDoc->FAcroForm->GetFormFontName(FontIndex));
  });
}

int32_t TZembra::AddFormFont(int32_t FontID) {
  return Guard(0, [&] {
    TPDFFont* Font = FontFromID(FontID);
    TPDFDocument* Doc = FState->SelDoc;
    // A font of another document must not get into this form, so membership in the selected
    // document is checked before a form is created.
    if (!Font || !Doc->IsFont(Font)) return 0;
    if (!Doc->HasFormData()) Doc->NewAcroForm();
    if (!Doc->HasFormData()) return 0;
    return Doc->FAcroForm->AddFont(Font);
  });
}

int32_t TZembra::SetFormFieldFont(int32_t Index, int32_t FontIndex) {
  // Font indexes run from 1 to the number of fonts in the form. They are not the font identifiers
  // AddFormFont takes.
  ZEMBRA_FIELD(true, 0, {
    if (FontIndex < 1 || FontIndex > FState->SelDoc->FAcroForm->FontCount()) return 0;
    F.SetFontIndex(FontIndex);
    return 1;
  });
}

int32_t TZembra::SetFormFieldStandardFont(int32_t Index, int32_t StandardFontID) try {
  if (StandardFontID < 0 || StandardFontID > 13) return 0;
  ZEMBRA_FIELD(true, 0, F.SetStandardFont(StandardFontID); return 1;);
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetFormFieldFontName(int32_t Index) {
  ZEMBRA_FIELD(true, WideString(), return BytesToWideString(F.FontName()););
}

double TZembra::GetFormFieldTextSize(int32_t Index) { ZEMBRA_FIELD(true, 0.0, return F.FontSize();); }

int32_t TZembra::SetFormFieldTextSize(int32_t Index, double NewTextSize) {
  // A form without fonts is first given standard font 4, added to the document and then to the
  // form by its identifier. As a side effect, that font becomes the selected one.
  ZEMBRA_FIELD(true, 0, {
    if (!std::isfinite(NewTextSize)) return 0;
    if (FState->SelDoc->FAcroForm->FontCount() == 0) {
      const int32_t ID = AddStandardFont(4);
      if (ID != 0) AddFormFont(ID);
    }
    F.SetFontSize(NewTextSize);
    return 1;
  });
}

// ===========================================================================
// Colours

double TZembra::GetFormFieldColor(int32_t Index, int32_t ColorComponent) try {
  // Components are numbered 1 to 3. A number outside that range gives 0, which cannot be told from
  // a component whose value is 0.
  if (ColorComponent < 1 || ColorComponent > 3) return 0;
  ZEMBRA_FIELD(true, 0.0, return F.GetFontColor(ColorComponent););
} catch (...) {
  return GuardFailure(0.0);
}

int32_t TZembra::SetFormFieldColor(int32_t Index, double Red, double Green, double Blue) try {
  // The components must lie from 0 to 1; one bad value refuses the call, so a colour is not set in
  // part.
  if (!InUnit(Red) || !InUnit(Green) || !InUnit(Blue)) return 0;
  ZEMBRA_FIELD(true, 0, F.SetFontColor(Red, Green, Blue); return 1;);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetFormFieldColorCMYK(int32_t Index, double C, double M, double Y, double K) try {
  if (!InUnit(C) || !InUnit(M) || !InUnit(Y) || !InUnit(K)) return 0;
  // The four-argument call selects the CMYK form of SetFontColor; the method above uses the
  // three-argument one for RGB.
  ZEMBRA_FIELD(true, 0, F.SetFontColor(C, M, Y, K); return 1;);
} catch (...) {
  return GuardFailure(0);
}

namespace {
// Picks the setter that ZEMBRA_SEP_COLOR calls: text, border or background.
enum TSepTarget { stText, stBorder, stBackground };
}

// Shared body of the three separation colour setters; it reads Index, ColorName and Tint from the
// method around it. The colour must already exist in the document: the name is compared and the
// colour space checked, because a failed search still returns a record. The colour space is
// registered with the form before a field refers to it by name.
#define ZEMBRA_SEP_COLOR(TARGET)                                                             \
  return Guard(0, [&] {                                                                      \
    const ByteString Name = WideToAnsi(ColorName);                                           \
    const TPDFDocument::TPDFSeparationColor Sep = FState->SelDoc->FindSeparation(Name);      \
    if (Name.empty() || Sep.ColorName != Name || !Sep.CS) return 0;                          \
    TZembraFieldLookup L;                                                                    \
    if (!ResolveFormField(Index, true, L)) return 0;                                         \
    FState->SelDoc->FAcroForm->UseSeparationColor(Sep.CSName, Sep.CS);                       \
    if ((TARGET) == stText) L.Field->SetFontColor(Sep.CSName, Tint);                         \
    if ((TARGET) == stBorder) L.Field->SetBorderColor(Sep.CSName, Tint);                     \
    if ((TARGET) == stBackground) L.Field->SetBackgroundColor(Sep.CSName, Tint);             \
    return 1;                                                                                \
  })

int32_t TZembra::SetFormFieldColorSep(int32_t Index, const WideString& ColorName, double Tint) try {
  ZEMBRA_SEP_COLOR(stText);
} catch (...) {
  return GuardFailure(0);
}

double TZembra::GetFormFieldBorderColor(int32_t Index, int32_t ColorComponent) try {
  if (ColorComponent < 1 || ColorComponent > 3) return 0;
  ZEMBRA_FIELD(true, 0.0, return F.GetBorderColor(ColorComponent););
} catch (...) {
  return GuardFailure(0.0);
}

int32_t TZembra::SetFormFieldBorderColor(int32_t Index, double Red, double Green, double Blue) {
  ZEMBRA_FIELD(true, 0, F.SetBorderColor(Red, Green, Blue); return 1;);
}

int32_t TZembra::SetFormFieldBorderColorCMYK(int32_t Index, double C, double M, double Y, double K) {
  ZEMBRA_FIELD(true, 0, F.SetBorderColor(C, M, Y, K); return 1;);
}

int32_t TZembra::SetFormFieldBorderColorSep(int32_t Index, const WideString& ColorName, double Tint) try {
  ZEMBRA_SEP_COLOR(stBorder);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::RemoveFormFieldBorderColor(int32_t Index) {
  ZEMBRA_FIELD(true, 0, F.RemoveBorderColor(); return 1;);
}

double TZembra::GetFormFieldBackgroundColor(int32_t Index, int32_t ColorComponent) try {
  if (ColorComponent < 1 || ColorComponent > 3) return 0;
  ZEMBRA_FIELD(true, 0.0, return F.GetBackgroundColor(ColorComponent););
} catch (...) {
  return GuardFailure(0.0);
}

int32_t TZembra::SetFormFieldBackgroundColor(int32_t Index, double Red, double Green, double Blue) {
  ZEMBRA_FIELD(true, 0, F.SetBackgroundColor(Red, Green, Blue); return 1;);
}

int32_t TZembra::SetFormFieldBackgroundColorCMYK(int32_t Index, double C, double M, double Y, double K) {
  ZEMBRA_FIELD(true, 0, F.SetBackgroundColor(C, M, Y, K); return 1;);
}

int32_t TZembra::SetFormFieldBackgroundColorSep(int32_t Index, const WideString& ColorName, double Tint) try {
  ZEMBRA_SEP_COLOR(stBackground);
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Borders, alignment, rotation, caption, icons, highlight

int32_t TZembra::GetFormFieldBorderStyle(int32_t Index) {
  // The search starts at 1 because 0, the solid style, is also the answer for a style that is not
  // recognised. For example, "I" gives 3.
  ZEMBRA_FIELD(true, 0, {
    const ByteString S = F.GetBorderStyle();
    for (int32_t I = 1; I < 5; ++I)
      if (S == kBorderStyles[I]) return I;
    return 0;
  });
}

int32_t TZembra::SetFormFieldBorderStyle(int32_t Index, double Width, int32_t Style, double DashOn,
                                         double DashOff) try {
  // An unknown style number falls back to solid instead of failing. The width and both dash
  // lengths arrive in the current units and are stored in points.
  if (Style < 0 || Style > 4) Style = 0;
  ZEMBRA_FIELD(true, 0, {
    F.SetBorderStyle(LengthToPoints(Width), kBorderStyles[Style], LengthToPoints(DashOn), LengthToPoints(DashOff));
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

double TZembra::GetFormFieldBorderProperty(int32_t Index, int32_t PropKey) try {
  if (PropKey < 1 || PropKey > 3) return 0;
  // Keys 1 to 3 map to the enumeration values 0 to 2, and the result is converted back from points
  // to the current units.
  ZEMBRA_FIELD(true, 0.0, return LengthFromPoints(F.GetBorderProperty(static_cast<TPDFBorderProperty>(PropKey - 1))););
} catch (...) {
  return GuardFailure(0.0);
}

int32_t TZembra::GetFormFieldAlignment(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.Alignment();); }

int32_t TZembra::SetFormFieldAlignment(int32_t Index, int32_t Alignment) try {
  if (Alignment < 0 || Alignment > 3) return 0;
  ZEMBRA_FIELD(true, 0, F.SetAlignment(Alignment); return 1;);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetFormFieldRotation(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.GetRotation();); }

int32_t TZembra::SetFormFieldRotation(int32_t Index, int32_t Angle) try {
  // Multiples of 90 pass, including negative ones and those above 360, since the remainder is 0
  // for them too; the value goes to the field unreduced.
  if (Angle % 90 != 0) return 0;
  ZEMBRA_FIELD(true, 0, F.SetRotation(Angle); return 1;);
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::GetFormFieldCaption(int32_t Index) { ZEMBRA_FIELD(true, WideString(), return F.GetCaption();); }

int32_t TZembra::SetFormFieldCaption(int32_t Index, const WideString& NewCaption) {
  ZEMBRA_FIELD(true, 0, F.SetCaption(NewCaption); return 1;);
}

int32_t TZembra::SetFormFieldIcon(int32_t Index, int32_t IconType, int32_t CaptureID) try {
  // IconType indexes kIconKeys, so 0 to 2 are the PDF keys for the normal, rollover and down
  // icons. The captured page must belong to the selected document and have an XObject, because the
  // field will refer to that object.
  if (IconType < 0 || IconType > 2) return 0;
  ZEMBRA_FIELD(true, 0, {
    auto* Capture = FromID<TPDFCapturedPage>(CaptureID);
    if (!Capture || !FState->SelDoc->HasCapturedPage(Capture) || !Capture->XObject) return 0;
    F.SetIcon(kIconKeys[IconType], Capture->XObject);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetFormFieldIconStyle(int32_t Index, int32_t Placement, int32_t Scale, int32_t ScaleType,
                                      int32_t HorizontalShift, int32_t VerticalShift) try {
  // Choices outside their range fall back to 0, which also keeps the table indexes below valid.
  if (Placement < 0 || Placement > 6) Placement = 0;
  if (Scale < 0 || Scale > 3) Scale = 0;
  if (ScaleType < 0 || ScaleType > 1) ScaleType = 0;
  // Shifts are percentages limited to 0 to 100 and stored as fractions: 25 becomes 0.25 and 150
  // becomes 1. Dividing by 100.0 avoids an integer division.
  const double H = std::clamp(HorizontalShift, 0, 100) / 100.0;
  const double V = std::clamp(VerticalShift, 0, 100) / 100.0;
  ZEMBRA_FIELD(true, 0, {
    F.SetIconStyle(Placement, kIconScales[Scale], kIconScaleTypes[ScaleType], H, V);
    return 1;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetFormFieldHighlightMode(int32_t Index, int32_t NewMode) try {
  // An unknown mode becomes 0, the PDF mode N without highlighting, instead of an error.
  if (NewMode < 0 || NewMode > 3) NewMode = 0;
  ZEMBRA_FIELD(true, 0, F.SetHighlightMode(kHighlightModes[NewMode]); return 1;);
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// XFA

ByteString TZembra::GetXFAToString(int32_t /*Options*/) {
  return Guard(ByteString(), [&] {
    return FState->SelDoc->HasFormData() ? FState->SelDoc->FAcroForm->GetCompleteXFA() : ByteString();
  });
}

int32_t TZembra::SetXFAFromString(const ByteString& Source, int32_t /*Options*/) {
  return Guard(0, [&] {
    TPDFDocument* Doc = FState->SelDoc;
    // XFA data is attached to an existing form; unlike AddFormFont, this method does not create
    // one.
    if (!Doc->HasFormData()) return 0;
    // The data becomes a stream object of its own, and the form receives a reference to it.
    // Without that reference the form is not changed.
    TPDFIndRef* Ref = Doc->NewObjRef(Doc->Structure()->NewStream(Source, true));
    if (!Ref) return 0;
    Doc->FAcroForm->SetCompleteXFA(Ref);
    return 1;
  });
}

int32_t TZembra::RemoveXFAEntries(int32_t Options) {
  return Guard(0, [&] {
    // A document without a form has no entries to remove and gives 0.
    return FState->SelDoc->HasFormData() ? FState->SelDoc->FAcroForm->RemoveXFAEntries(Options) : 0;
  });
}

#undef ZEMBRA_SEP_COLOR
#undef ZEMBRA_FIELD

}  // namespace zembra
