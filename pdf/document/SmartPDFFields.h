// Form fields, signatures and queries of a file opened for direct access,
// at the level of field objects: adding a field or an empty signature field,
// full field names and values, signature dictionaries, removing usage
// rights, searching for a stream filter.
//
// TSmartPDFFields works on a TSmartPDFDocument it does not own. Changes are
// registered in the document's override table. Strings the file stores
// encrypted are read from decrypted copies; strings written into an
// encrypted file are encrypted with the key of the object that holds them.
// Parent chains are walked with a visited set, so a cyclic chain ends.
#pragma once

#include <cstdint>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TSmartPDFDocument;
class TSmartPDFImageList;

class TSmartPDFFields {
 public:
  explicit TSmartPDFFields(TSmartPDFDocument& ADoc);

  // A new top-level field; nil when the form's Fields is not an array.
  TPDFIndRef* AddNewField(const WideString& FieldName);
  // Object number of a new signature field that is also the page's widget;
  // 0 when no field could be added.
  int32_t AddSignatureField(const WideString& FieldName, TPDFIndRef* PageRef);
  void LinkFieldToPage(TPDFIndRef* PageRef, TPDFIndRef* FieldRef);
  // The first top-level field whose full name is Name; nil when none.
  TPDFIndRef* FindFieldByName(const WideString& Name);
  WideString GetFieldName(TPDFIndRef* FieldRef);
  WideString GetFieldValue(TPDFIndRef* FieldRef);
  // One item per top-level signature field: its full name (UTF-8), with the
  // field's reference as the item's object.
  void GetSignatures(TZembraStringList& List);
  bool HasSignatureField(const WideString& FieldName);
  int32_t GetSignatureObjectNumber(const WideString& FieldName);
  int32_t GetSignatureValueObjectNumber(const WideString& FieldName);
  // 0 Contents, 1 Cert, 2 Filter, 3 SubFilter, 11-14 the ByteRange items.
  ByteString GetSignatureValue(TPDFIndRef* FieldRef, int32_t ValueKey);
  void SetSignatureValue(const WideString& FieldName, const ByteString& NewDict);
  bool RemoveUsageRights();
  bool SearchForFilter(const ByteString& FilterName, bool StopOnFirst);
  bool HasCatalogEntry(const ByteString& EntryName);
  bool HasImageList(const TSmartPDFImageList* ImageList) const;
  bool ReleaseImageList(const TSmartPDFImageList* ImageList);

 private:
  bool Crypted() const;
  bool CanCrypt(int32_t ObjNum) const;
  TPDFObject* Cached(TPDFObject* O);
  // Typed reads of D whose references resolve as Cached resolves them.
  TPDFLookup Lookup(const TPDFDictionary* D) const { return TPDFLookup(D, &FCached); }
  WideString TextOf(TPDFString* S, int32_t KeyNum, int32_t KeyGen);
  TPDFArray* TopFields();

  TSmartPDFDocument& FDoc;
  TPDFFindObjectEvent FCached;
};

}  // namespace zembra
