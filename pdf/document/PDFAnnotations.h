// TPDFAnnots: the annotation list of the selected page, a view on the page's
// /Annots array that the page tree attaches whenever a page is selected or an
// /Annots array is made.
//
// It reads one annotation at a time into a small table of tagged properties
// (numbers, integers and texts keyed by integer tags) and changes annotations
// in place: colours, border style, contents, quadrilaterals, widget
// rotation, and the properties that can be written (names, flags, link
// targets). Indexes count from 0.
//
// Annotations and their actions come from files: every value is type-checked
// before use, and a link's URI or launch target is only stored and read back,
// never opened or run.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"
#include "pdf/document/PDFPageTree.h"

namespace zembra {

// Property tags of an analysed annotation.
enum TPDFAnnotTag : int32_t {
  atSubtype = 101, atContents = 102, atName = 103, atModified = 104,
  atLeft = 105, atTop = 106, atWidth = 107, atHeight = 108,
  atFlags = 109, atTitle = 110, atURI = 111, atActionType = 112,
  atLaunchWinFile = 113, atLaunchFile = 114, atRemoteFile = 115, atRemotePage = 116,
  atColorSpace = 118, atGray = 119, atRed = 120, atGreen = 121, atBlue = 122,
  atCyan = 123, atMagenta = 124, atYellow = 125, atBlack = 126,
  atSubject = 127, atInReplyTo = 128, atLaunchUnicodeFile = 129, atRemoteUnicodeFile = 130,
  atGoToPage = 131, atBorderWidth = 132, atNewWindow = 133
};

struct TTagInteger {
  int32_t Tag = 0;
  int32_t Value = 0;
};
struct TTagDouble {
  int32_t Tag = 0;
  double Value = 0;
};
struct TTagString {
  int32_t Tag = 0;
  WideString Value;
};

class TPDFAnnots {
 public:
  TPDFAnnots() { Clear(); }

  // The list becomes AAnnots (the page's /Annots array, not owned).
  void Attach(TPDFArray* AAnnots);
  void Clear();
  int32_t Count() const;
  // The position in the page's array of the AIndex-th (0-based) entry that
  // is a dictionary, or -1.
  int32_t Slot(int32_t AIndex) const;
  TPDFArray* Annots() const { return FAnnots; }

  // Fills the property table for annotation AIndex (again only when another
  // annotation, or a changed one, is asked for).
  void AnalyseAnnot(int32_t AIndex);
  int32_t GetIntegerProp(int32_t ATag) const;
  double GetDoubleProp(int32_t ATag) const;
  WideString GetStringProp(int32_t ATag) const;

  TPDFIndRef* GetAnnotRef(int32_t AIndex) const;
  TPDFArray* GetAnnotRect(int32_t AIndex) const;
  TPDFDictionary* GetAnnotAction(int32_t AIndex) const;
  TPDFObject* GetAnnotDest(int32_t AIndex) const;
  ByteString AnnotSubtype(int32_t AIndex) const;
  bool AnnotHasParent(int32_t AIndex) const;
  int32_t GetAnnotQuadCount(int32_t AIndex) const;
  double GetAnnotQuadPoints(int32_t AIndex, int32_t AQuadNumber, int32_t APointNumber) const;
  void SetAnnotQuadPoints(int32_t AIndex, int32_t AQuadNumber, double AX1, double AY1, double AX2, double AY2,
                          double AX3, double AY3, double AX4, double AY4);
  // The widget rotation /MK /R; 0 when missing.
  int32_t GetRotation(int32_t AIndex) const;
  void SetRotation(int32_t AIndex, int32_t ANewRotation);
  bool SetBorderColor(int32_t AIndex, double ARed, double AGreen, double ABlue);
  bool SetBorderColorCMYK(int32_t AIndex, double AC, double AM, double AY, double AK);
  bool SetMarkupAnnotStyle(int32_t AIndex, double ARed, double AGreen, double ABlue, double ATransparency);
  bool SetBorderStyle(int32_t AIndex, double AWidth, const ByteString& AStyle, double ADashOn, double ADashOff);
  bool SetContents(int32_t AIndex, const ByteString& AC);
  bool SetIntegerProp(int32_t AIndex, int32_t ATag, int32_t ANewValue);
  bool SetIndRefProp(int32_t AIndex, int32_t ATag, TPDFIndRef* ANewValue);
  bool SetStringProp(int32_t AIndex, int32_t ATag, const WideString& ANewValue);

  // The annotation dictionary at AIndex (a reference followed); nil outside
  // the list, for a non-dictionary or for another /Type.
  TPDFDictionary* AnnotDict(int32_t AIndex) const;

  // Page number of a page reference; set by the page tree.
  TFindPageEvent FOnFindPage;
  // Registers new indirect objects; set by the page tree.
  std::function<TPDFIndRef*(TPDFObject*)> FOnRegister;

 private:
  void AddIntegerProp(int32_t ATag, int32_t AValue) { FIntegerProps.push_back({ATag, AValue}); }
  void AddDoubleProp(int32_t ATag, double AValue) { FDoubleProps.push_back({ATag, AValue}); }
  void AddStringProp(int32_t ATag, const WideString& AValue) { FStringProps.push_back({ATag, AValue}); }
  void ClearProps();
  // The annotation is about to change: the next read analyses it again.
  void Forget();
  // The annotation's action (a new empty one when it has none).
  TPDFDictionary* OwnAction(TPDFDictionary* AAnnot);
  // ADict's AKey made a dictionary when it is not one.
  TPDFDictionary* OwnDict(TPDFDictionary* ADict, const ByteString& AKey);
  void SetColor(TPDFDictionary* AAnnot, const std::vector<double>& AValues);

  TPDFArray* FAnnots = nullptr;
  std::vector<TTagInteger> FIntegerProps;
  std::vector<TTagDouble> FDoubleProps;
  std::vector<TTagString> FStringProps;
  int32_t FLastAnalysis = -1;
};

}  // namespace zembra
