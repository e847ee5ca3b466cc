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

class TPDFField {
 public:
  TPDFField() = default;
  virtual ~TPDFField() = default;
  TPDFField(const TPDFField&) = delete;
  TPDFField& operator=(const TPDFField&) = delete;

  void Load(TPDFDictionary* Source);
  // Dict's own value of Name, else its ancestors' (through /Parent).
  TPDFObject* GetInheritableValue(TPDFDictionary* Dict, const ByteString& Name);
  TPDFFieldType FieldType();
  // Full name: the parent field's full name + "." + the own partial name.
  WideString Title() const;
  const WideString& ChildTitle() const { return FTitle; }
  void SetChildTitle(const WideString& ATitle) { FTitle = ATitle; }
  bool HasParent() const { return Parent != nullptr; }
  int32_t KidCount();
  WideString GetValue();
  void SetValue(const WideString& AValue);
  WideString GetDefaultValue();
  // Removes the item that is KidRef from own /Kids; a field left without
  // kids leaves its own parent too.
  void DeleteKid(TPDFIndRef* KidRef);
  void DeleteFromParent();
  TPDFObject* ResolveObject(TPDFObject* Obj);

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
};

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
