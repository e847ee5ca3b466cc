// The interactive form of a document: the AcroForm dictionary, the flat,
// ordered list of its fields (depth-first pre-order over /Fields and /Kids),
// the calculation order /CO, the default resources /DR and the XFA packets.
//
// TPDFField here covers what the form itself needs of a field: loading,
// type, names, value text, kids. Every lookup resolves references through
// OnFindObject when it is set (the direct-access document reads objects its
// own way), else through the reference's own lookup. Walks over the field
// tree are bounded: a field dictionary met twice is not entered again, and
// parent chains stop after kMaxFieldDepth steps.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFForm;
class TPDFFont;

// ftFieldUnknown: the font kinds already name ftUnknown in this namespace.
enum TPDFFieldType { ftFieldUnknown, ftText, ftPushButton, ftCheckbox, ftRadioButton, ftChoice, ftSignature, ftParent };

using TStandardFontEvent = std::function<TPDFIndRef*(int32_t StandardFontID)>;

// Longest parent chain or kid nesting a form walk follows.
inline constexpr int32_t kMaxFieldDepth = 64;

// The 14 standard form font resource names, numbered 0 to 13.
extern const char* const kStandardFormFontNames[14];

enum TPDFBorderProperty { bpWidth, bpDashOn, bpDashOff };
enum TPDFFormFieldCheckStyle { csCrossInBox, csCheckInBox, csRadio, csXPCheck, csXPRadio };
enum TPDFFormFieldCheckPosition { cpLeft, cpCenter, cpRight };

class TPDFPainter;

// One field of the form over its field dictionary, which is also the
// field's widget when it has no widget kids. Properties (PDFForm.cpp,
// PDFField.cpp), text settings and widget characteristics
// (PDFFieldText.cpp) and appearance streams (PDFFieldAppearance.cpp).
// Setters marked "refresh" end with RefreshAppearance.
class TPDFField {
 public:
  TPDFField() = default;
  virtual ~TPDFField() = default;
  TPDFField(const TPDFField&) = delete;
  TPDFField& operator=(const TPDFField&) = delete;

  // ---- Loading, type and names (PDFForm.cpp)
  void Load(TPDFDictionary* Source);
  // Dict's own value of Name, else its ancestors' (through /Parent).
  TPDFObject* GetInheritableValue(TPDFDictionary* Dict, const ByteString& Name);
  TPDFFieldType FieldType();
  // Full name: the parent field's full name + "." + the own partial name.
  WideString Title() const;
  const WideString& ChildTitle() const { return FTitle; }
  void SetChildTitle(const WideString& ATitle) { FTitle = ATitle; }
  // Own /T := NewTitle (dots kept); refresh.
  void SetTitle(const WideString& NewTitle);
  bool HasParent() const { return Parent != nullptr; }
  int32_t KidCount();
  TPDFObject* ResolveObject(TPDFObject* Obj);
  // Typed reads of D that resolve references as ResolveObject does.
  TPDFLookup Lookup(const TPDFDictionary* D) const { return TPDFLookup(D, &FOnFindObject); }

  // ---- Values and sub-items (PDFField.cpp)
  WideString GetValue();
  // Radio and check box kids switch to the value's state, choices keep /I;
  // push buttons and signatures get no /V. Refresh.
  void SetValue(const WideString& AValue);
  WideString GetDefaultValue();
  void SetDefaultValue(const WideString& AValue);
  // Key "V" or "DV".
  void SetValueEntry(const WideString& AValue, const ByteString& Key);
  int32_t SubCount();
  ByteString GetSubName(int32_t SubIndex);
  int32_t GetSubKidIndex(int32_t SubIndex);
  int32_t AddOpt(const WideString& StrValue);
  int32_t MaxLen();
  void SetMaxLen(int32_t Value);

  // ---- Flags (PDFField.cpp); bits count from 1
  int32_t Flags();
  void SetFlags(int32_t Value);
  bool GetFieldFlags(int32_t Bit);
  bool ReadOnly() { return InheritedFlag(1); }
  bool Required() { return InheritedFlag(2); }
  bool NoExport() { return InheritedFlag(3); }
  void SetReadOnly(bool Value) { SetFlagBit(1, Value); }
  void SetRequired(bool Value) { SetFlagBit(2, Value); }
  void SetNoExport(bool Value) { SetFlagBit(3, Value); }
  bool Comb() { return InheritedFlag(25); }
  void SetComb(bool Value);
  void SetFlagBit(int32_t Bit, bool Value);
  void SetTextFlags(bool MultiLine, bool Password, bool FileSelect, bool DoNotSpellCheck, bool DoNotScroll,
                    bool AComb);

  // ---- Widget annotation (PDFField.cpp)
  int32_t AnnotFlags();
  void SetAnnotFlags(int32_t Value);
  bool Visible();
  bool Printable();
  void SetVisible(bool Value) { SetVisibilityFlags(Value, Printable()); }
  void SetPrintable(bool Value) { SetVisibilityFlags(Visible(), Value); }
  void SetVisibilityFlags(bool AVisible, bool APrintable);
  void SetBounds(double ALeft, double ATop, double AWidth, double AHeight);
  // 1-based page of the widget from its /P, cached; -1 when not known.
  int32_t Page();
  void SetPage(int32_t Value) { FPage = Value; }
  void SetPageRef(int32_t PageNumber, TPDFIndRef* Ref);
  WideString Description();
  void SetDescription(const WideString& Value);
  void SetOptional(TPDFIndRef* OCGRef);
  void SetAppearance(TPDFIndRef* AppRef);

  // ---- Kids (PDFField.cpp)
  // A temporary field object for the 1-based kid KidIndex; the caller owns
  // it. Null when that kid is not a reference to a dictionary.
  std::unique_ptr<TPDFField> MakeTempChild(int32_t KidIndex);
  void AddChild(TPDFField* ChildField);
  int32_t AddRadioButtonChild(const WideString& StrValue);
  // Removes the item that is KidRef from own /Kids; a field left without
  // kids leaves its own parent too.
  void DeleteKid(TPDFIndRef* KidRef);
  void DeleteFromParent();

  // ---- Actions (PDFField.cpp); trigger "U" is the field's /A
  void AddJavaScriptAction(const ByteString& ActionType, const WideString& JavaScript, bool AsString, bool Compress);
  WideString GetJavaScriptAction(const ByteString& ActionType);
  void AddWebLinkAction(const ByteString& ActionType, const ByteString& Link);
  ByteString GetWebLinkAction(const ByteString& ActionType);
  // A submit-form action to Link.
  void AddAction(const ByteString& ActionType, const ByteString& Link);
  TPDFDictionary* GetAction(const ByteString& TriggerEvent);

  // ---- Signature value (PDFField.cpp)
  TPDFDictionary* GetSigValue();
  void SetSigKeyValue(const ByteString& SigKey, const ByteString& SigValue);

  // ---- Default appearance, quadding, /MK, /BS, /H (PDFFieldText.cpp)
  // The inherited /DA, else the form's, as raw bytes; empty when none.
  ByteString DefaultAppearance();
  ByteString GetDAFontResourceName();
  TPDFIndRef* GetDAFontRef();
  ByteString FontName();
  double FontSize();
  void SetFontSize(double Value);
  void SetFontIndex(int32_t FontIndex);
  void SetStandardFont(int32_t StandardFontID);
  double GetFontColor(int32_t Component);
  ByteString GetFontColorSpace();
  void SetFontColor(double Red, double Green, double Blue);
  void SetFontColor(double C, double M, double Y, double K);
  void SetFontColor(const ByteString& CSName, double Tint);
  static ByteString RemoveDAColor(const ByteString& DA);
  int32_t Alignment();
  void SetAlignment(int32_t Value);
  void SetMKEntry(const ByteString& Key, TPDFObject* Value);
  TPDFObject* GetMKEntry(const ByteString& Key);
  void SetBorderColor(double Red, double Green, double Blue);
  void SetBorderColor(double C, double M, double Y, double K);
  void SetBorderColor(const ByteString& CSName, double Tint);
  void RemoveBorderColor();
  double GetBorderColor(int32_t Component);
  void SetBackgroundColor(double Red, double Green, double Blue);
  void SetBackgroundColor(double C, double M, double Y, double K);
  void SetBackgroundColor(const ByteString& CSName, double Tint);
  double GetBackgroundColor(int32_t Component);
  void SetCaption(const WideString& NewCaption);
  WideString GetCaption();
  void SetRotation(int32_t Angle);
  int32_t GetRotation();
  void SetIcon(const ByteString& Key, TPDFIndRef* Ref);
  void SetIconStyle(int32_t Placement, const ByteString& AScale, const ByteString& ScaleType, double HShift,
                    double VShift);
  void SetBorderStyle(double AWidth, const ByteString& Style, double DashOn, double DashOff);
  ByteString GetBorderStyle();
  double GetBorderProperty(TPDFBorderProperty BP);
  void SetHighlightMode(const ByteString& Mode);

  // ---- Appearance streams (PDFFieldAppearance.cpp)
  void RefreshAppearance();
  void UpdateAppearanceStream(bool OnlyIfNecessary);
  // The normal appearance of the field's own widget (a field that is its
  // widget) and of every widget among its kids, each showing the value.
  void UpdateWidgetAppearances();
  // Whether AFont can show AText (line breaks aside) with its own glyphs.
  static bool ShowsText(const TPDFFont& AFont, const WideString& AText);
  // A font that can show AText: a standard font of ADR's fonts, else a new
  // one (Helvetica, else a subset of an installed face that has the
  // characters) added to ADR; nil when no installed face has them.
  std::unique_ptr<TPDFFont> FontForText(TPDFDictionary* ADR, const WideString& AText);
  void DrawBackgroundAndBorder(TPDFPainter& Painter, double& Margin, double W, double H, int32_t CombCount);
  bool HasTypeFlag(int32_t Bit);
  void RemoveAppearanceStream();
  TPDFIndRef* GetNormalAPDictRef();
  TPDFIndRef* GetSelectedAPDictRef();
  void SetCheckStyle(TPDFFormFieldCheckStyle Style, TPDFFormFieldCheckPosition Position);
  void DrawCheckAppearances(TPDFFormFieldCheckStyle Style, TPDFFormFieldCheckPosition Position, TPDFStream* OnStream,
                            TPDFStream* OffStream, double W, double H);

  TPDFDictionary* SourceDict() const { return FSourceDict; }
  double Left() const { return FLeft; }
  double Top() const { return FTop; }
  double Width() const { return FWidth; }
  double Height() const { return FHeight; }
  bool TempField() const { return FTemp; }
  void SetTempField(bool AValue) { FTemp = AValue; }
  const TPDFFindObjectEvent& OnFindObject() const { return FOnFindObject; }
  void SetOnFindObject(TPDFFindObjectEvent AEvent) { FOnFindObject = std::move(AEvent); }

  TPDFStructure* FStructure = nullptr;
  TPDFDictionary* FSourceDict = nullptr;
  TZembraStringList FSubNames;
  double FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  WideString FTitle;
  int32_t FPage = -1;
  bool FGotSubNames = false;
  TPDFFieldType FFieldType = ftFieldUnknown;
  TPDFFindObjectEvent FOnFindObject;
  bool FTemp = false;
  TPDFForm* Form = nullptr;
  TPDFField* Parent = nullptr;
  bool HasKids = false;
  TPDFIndRef* IndRef = nullptr;

 private:
  WideString ValueToText(TPDFObject* Value);
  bool InheritedFlag(int32_t Bit);
  void SelectKidStates(const ByteString& State);
  void LoadSubNames();
  void AddStateNames(TPDFDictionary* AP, int32_t KidIndex);
  // A new object stored as an indirect object of the document; null when
  // nothing can store it.
  TPDFIndRef* NewIndObj(TPDFObject* Obj);
  // Own Key resolved to a dictionary; a new one (indirect) when absent.
  TPDFDictionary* OwnDictFor(const ByteString& Key, bool Create);
  void StoreDA(const ByteString& DA);
  void ReplaceDAFont(const ByteString& FontKey);
  void SetDAColor(const ByteString& ColorText);
  void SetMKColor(const ByteString& Key, std::initializer_list<double> Values);
  void AddActionDict(const ByteString& ActionType, TPDFDictionary* Action);
  int32_t CountPagesBefore(TPDFObject* Node, int32_t Depth);
};

// The selected page's /Annots gains the field's widget reference (once).
void UseField(TPDFDictionary* PageDict, TPDFField* Field);
// The selected page's /Annots loses the field's and its kids' references.
void ReleaseField(TPDFDictionary* PageDict, TPDFField* Field);

class TPDFForm {
 public:
  TPDFForm() = default;
  virtual ~TPDFForm();
  TPDFForm(const TPDFForm&) = delete;
  TPDFForm& operator=(const TPDFForm&) = delete;

  void Load(TPDFDictionary* AFormDict);
  int32_t Count() const { return static_cast<int32_t>(FPDFFields.size()); }
  TPDFField* GetField(int32_t Index) const;
  TPDFField* FindFormField(const TPDFIndRef* Ref) const;
  int32_t GetFormFieldIndex(const TPDFIndRef* Ref) const;
  WideString GetFormFieldByTitle(const WideString& Title) const;
  bool SetFormFieldByTitle(const WideString& Title, const WideString& NewValue);
  TPDFField* NewField(const WideString& Title, TPDFFieldType FieldType, TPDFIndRef* IndRef);
  // Takes the field out of the tree and the list; the caller frees it.
  TPDFField* DeleteField(int32_t FieldIndex);
  void DetachField(int32_t FieldIndex);
  bool AttachField(TPDFIndRef* FieldRef);
  void SetCalcOrder(TPDFIndRef* Ref, int32_t Order);
  void NeedAppearances(bool AddKey);
  ByteString GetNeedAppearances();
  // Registers Font (its resource name and reference) as a form font.
  int32_t AddFont(const ByteString& ResourceName, TPDFIndRef* FontRef);
  // The font names itself with its resource name and is entered under it.
  int32_t AddFont(TPDFFont* Font);
  int32_t FontCount();
  ByteString GetFontKey(int32_t FontIndex);
  ByteString GetDefaultFontKey() { return GetFontKey(1); }
  ByteString GetFormFontName(int32_t Index);
  ByteString GetFontName(const ByteString& ResourceName);
  TPDFIndRef* GetFontRef(const ByteString& ResourceName);
  void UseSeparationColor(const ByteString& CSName, TPDFIndRef* CS);
  TPDFIndRef* NewIndObj(TPDFObject* Obj);
  ByteString GetCompleteXFA();
  ByteString GetXFA(const ByteString& Key);
  void SetXFA(const ByteString& Key, const ByteString& NewXML);
  bool SingleXFAStream();
  void SetCompleteXFA(TPDFIndRef* XFAStreamRef);
  int32_t RemoveXFAEntries(int32_t Options);

  TPDFObject* ResolveObject(TPDFObject* Obj);
  // Typed reads of D that resolve references as ResolveObject does.
  TPDFLookup Lookup(const TPDFDictionary* D) const { return TPDFLookup(D, &FOnFindObject); }
  TPDFDictionary* FormDict() const { return FFormDict; }
  const TNewIndObjEvent& OnNewIndObj() const { return FOnNewIndObj; }
  void SetOnNewIndObj(TNewIndObjEvent AEvent) { FOnNewIndObj = std::move(AEvent); }
  void SetOnStandardFont(TStandardFontEvent AEvent) { FOnStandardFont = std::move(AEvent); }
  const TPDFFindObjectEvent& OnFindObject() const { return FOnFindObject; }
  void SetOnFindObject(TPDFFindObjectEvent AEvent) { FOnFindObject = std::move(AEvent); }

  TNewIndObjEvent FOnNewIndObj;
  TPDFStructure* FStructure = nullptr;
  TPDFDictionary* FFormDict = nullptr;
  std::vector<std::unique_ptr<TPDFField>> FPDFFields;
  TStandardFontEvent FOnStandardFont;
  TPDFFindObjectEvent FOnFindObject;
  TPDFArray* FieldsArray = nullptr;
  TPDFArray* COArray = nullptr;
  TPDFDictionary* DRDict = nullptr;

 private:
  void LoadField(TPDFField* AParent, TPDFIndRef* Ref, int32_t Depth, std::vector<int32_t>& Seen);
  TPDFDictionary* FontDict(bool Create);
  TPDFStream* NewCompressedStream(const ByteString& Data);
};

}  // namespace zembra
