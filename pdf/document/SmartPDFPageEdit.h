// Page editing on a file opened for direct access: blank pages, hiding and
// moving pages in the page tree, page boxes and rotation, capturing a page
// as a form XObject and drawing it on another page, and reading a page's
// content streams. Every change is made on objects read through the
// direct-access document and registered in its override table, so that the
// next direct-access save writes it.
//
// TSmartPDFPageEdit works on a TSmartPDFDocument it does not own. New
// streams and strings it adds to an encrypted file are encrypted with the
// key of their own object number, like every other object of the file.
#pragma once

#include <cstdint>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"
#include "pdf/document/PDFDocument.h"

namespace zembra {

class TSmartPDFDocument;

class TSmartPDFPageEdit {
 public:
  explicit TSmartPDFPageEdit(TSmartPDFDocument& ADoc) : FDoc(ADoc) {}

  // Box indexes: 1 MediaBox, 2 CropBox, 3 BleedBox, 4 TrimBox, 5 ArtBox;
  // empty for any other index.
  static ByteString BoxName(int32_t BoxIndex);

  void NewPages(int32_t PageCount);
  // One blank page; nil when the root has no Kids array.
  TPDFIndRef* NewPage();
  void HidePage(TPDFIndRef* PageRef);
  // 1 when the page was put before (or after) the target, else 0.
  int32_t MovePage(TPDFIndRef* PageRef, TPDFIndRef* TargetPageRef, bool Before);
  void AdjustPageCount(TPDFIndRef* PageNodeRef, int32_t Change);
  void SetPageSize(TPDFIndRef* PageRef, double PntWidth, double PntHeight);
  void SetPageBox(TPDFIndRef* PageRef, int32_t BoxIndex, double X1, double Y1, double X2, double Y2);
  bool HasPageBox(TPDFIndRef* PageRef, int32_t BoxIndex);
  double GetPageBox(TPDFIndRef* PageRef, int32_t BoxIndex, int32_t Dimension);
  bool SetPageRotation(TPDFIndRef* PageRef, int32_t Angle, int32_t Options);
  int32_t GetAnnotationCount(TPDFIndRef* PageRef);
  // Reference of a new form XObject holding the page's content (the page is
  // emptied and taken out of the tree); nil when PageRef names no page.
  TPDFIndRef* CapturePage(TPDFIndRef* PageRef, int32_t Options);
  void ClearContents(TPDFIndRef* PageRef);
  void DrawCapturedPage(TPDFIndRef* DestPage, TPDFIndRef* XObjectRef, double PntLeft, double PntBottom,
                        double PntWidth, double PntHeight);
  void DrawRotatedCapturedPage(TPDFIndRef* DestPage, TPDFIndRef* XObjectRef, double PntLeft, double PntBottom,
                               double PntWidth, double PntHeight, double Angle);
  // The resource name under which the page's resources hold the XObject
  // (added when missing); empty when the page is not a dictionary.
  ByteString UseXObject(TPDFIndRef* XObjectRef, TPDFIndRef* PageRef);
  TPDFArray* XObjectBBox(TPDFIndRef* XObjectRef);
  // Decoded (or stored) data of the page's content streams as the file
  // holds them, in order.
  ByteString GetPageContents(TPDFIndRef* PageRef, TPDFStructure* Structure);
  ByteString GetEncodedPageContents(TPDFIndRef* PageRef, TPDFStructure* Structure);
  void RendererDecrypt(TPDFStream* Source, TPDFIndRef* Ref);
  void RendererEncrypt(TPDFStream* Source, TPDFIndRef* Ref);
  TPDFDictionary* GetPageResources(TPDFIndRef* PageRef);
  // MD5 (upper-case hex) of the page's numbers, size, contents and images.
  ByteString GetPageDXPageHash1(TPDFIndRef* PageRef);
  // Adds to List the text ("n g R") of every reference reachable from the
  // resource dictionary, page tree nodes and the catalog excepted (their
  // references are not followed either). Searched holds the references
  // already visited and grows with the walk; both lists may be shared
  // between calls so that objects are counted once.
  void GetReferencedObjects(TPDFDictionary* Resources, TZembraStringList& List, TZembraStringList& Searched);
  // A page that is one scanned image: its first XObject. A Flate image gives
  // the data "Flate"; a CCITT image a whole TIFF file (group 4) with the
  // image's width and height. Otherwise the outputs stay empty and 0.
  void FastGetPageImageData(TPDFIndRef* PageRef, ByteString& ImageData, int32_t& ImageWidth,
                            int32_t& ImageHeight);
  // Optional content is not read on direct access: always an empty list.
  TZMLOCGStateList GetViewOCGList() const { return {}; }

 private:
  bool Crypted() const;
  // Encrypts a new object's strings and streams with the key of ObjNum 0.
  void EncryptNew(TPDFObject* Obj, int32_t ObjNum);
  TPDFObject* Follow(TPDFObject* O);
  // The array under Key of Holder, made when missing; HolderNum is the
  // number to register when the array itself was reached by reference.
  TPDFArray* BoxArray(TPDFDictionary* Page, int32_t PageNum, const ByteString& Key, int32_t& RegisterNum,
                      TPDFObject*& RegisterObj);
  void SetBox(TPDFIndRef* PageRef, const ByteString& Key, double A, double B, double C, double D);
  TPDFIndRef* AppendContentStream(TPDFIndRef* DestPage, TPDFStream*& Stream);
  ByteString ContentsOf(TPDFIndRef* PageRef, TPDFStructure* Structure, bool Decode);
  void ForgetPages();

  TSmartPDFDocument& FDoc;
};

}  // namespace zembra
