// TPDFPageTree: the page list of one loaded document. It works on the
// document's own objects (root /Pages, /Kids arrays, page dictionaries),
// keeps one page selected with its content streams ("layers") and hands the
// selected layer's text to its painter; every change the painter reports is
// written back into that layer.
//
// Files: PDFPageTree.cpp (lookup, selection, layers, new pages, references),
// PDFPageGeometry.cpp (sizes, page boxes, resources).
//
// Every walk over /Kids and /Parent is bounded by a depth cap, whole-tree
// walks keep a visited set, and the page count read from the file is cut to
// a limit before it sizes the page cache.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"
#include "pdf/document/PDFPageWalk.h"

namespace zembra {

class TPDFPainter;
class TPDFImage;
class TPDFFont;
class TPDFAnnots;
class TStream;

using TFindPageEvent = std::function<int32_t(TPDFIndRef* PageRef)>;
using TPDFPageAccessEvent = std::function<void(TPDFDictionary* Page)>;
using TPDFDecryptEvent = std::function<void(int32_t ObjNum, int32_t GenNum)>;
using TPDFDeleteObjEvent = std::function<void(int32_t ObjNum, int32_t GenNum)>;
// Largest page count the document can hold (the tree never sizes its cache
// above it).
using TPDFPageLimitEvent = std::function<int32_t()>;

class TPDFPageTree {
 public:
  // Nesting deeper than this is not followed by any walk.
  static constexpr int32_t kMaxDepth = TPageTreeBounds::kMaxDepth;
  // Hard limit of the page count when the document gives none.
  static constexpr int32_t kMaxPages = TPageTreeBounds::kMaxPages;
  // Layers longer than this are not drawn into (a fresh layer is started),
  // until layers have been combined once.
  static constexpr size_t kMaxLayerBytes = 500000;

  // APages is the root /Pages dictionary or nil (an empty tree). The image
  // lists are the document's, kept but not owned.
  TPDFPageTree(TPDFDictionary* APages, void* AImages = nullptr, void* AImageLists = nullptr,
               TPDFPageLimitEvent APageLimit = nullptr, bool AUseUnsafeLayers = false);
  ~TPDFPageTree();
  TPDFPageTree(const TPDFPageTree&) = delete;
  TPDFPageTree& operator=(const TPDFPageTree&) = delete;

  // ---- Lookup (PDFPageTree.cpp)
  // The root /Count, 0 when missing, not a number or negative, cut to the
  // page limit; resizes the page cache to it.
  int32_t PageCount();
  // Page dictionary of page PageNum (1-based), nil when not found; the
  // selection is not changed.
  TPDFDictionary* GetPage(int32_t PageNum);
  // Where page PageNum sits: its /Kids array, its parent node and its
  // 1-based position there; false (Kids nil) when not found.
  bool FindPageSlot(int32_t PageNum, TPDFArray*& Kids, TPDFDictionary*& Parent, int32_t& Position);
  // Adds Delta to /Count of Node and of every node above it.
  void AdjustCount(TPDFDictionary* Node, int32_t Delta);
  void ForgetPages();

  // ---- Selection
  int32_t Page() const { return FPage; }
  // Selects a page; numbers out of range keep (and reload) the current page.
  void SetPage(int32_t PageNum);
  TPDFDictionary* PageDict() const { return FPageDict; }
  TPDFPainter* Painter() const { return FPainter.get(); }
  bool CanDraw() const { return FCanDraw; }

  // ---- Layers
  int32_t LayerCount() const { return static_cast<int32_t>(FPageContent.size()); }
  int32_t Layer() const { return FLayer; }
  void SetLayer(int32_t LayerNum);
  int32_t NewLayer();
  bool MoveLayer(int32_t FromPos, int32_t ToPos);
  bool DeleteLayer();
  bool CombineLayers();
  void Compress();
  ByteString ExtractContent();
  void SetContent(const ByteString& S);
  bool ZembraLayer();

  // ---- New pages
  void NewPages(int32_t StartPos, int32_t APageCount, double NewPageWidth, double NewPageHeight);

  // ---- References
  TPDFIndRef* PageRef();
  TPDFIndRef* GetPageRef(int32_t PageNumber);
  TPDFIndRef* CreatePageRef(int32_t PageNum);
  // Page number of a reference: by index in a flat tree, else through
  // FOnFindPage when set, else by a bounded walk of the whole tree.
  int32_t FindPage(TPDFIndRef* APageRef);
  int32_t FindPageInTree(TPDFIndRef* APageRef);
  void Decrypt();

  // ---- Geometry (PDFPageGeometry.cpp)
  double PageWidth();
  void SetPageWidth(double Value);
  double PageHeight();
  void SetPageHeight(double Value);
  void SetCropBox(double Left, double Top, double Width, double Height);
  double PageBoxProperties(const ByteString& BoxName, TPDFDimension Dimension);
  // 0 none, 1 the page's own, 2 inherited.
  int32_t HasPageBox(const ByteString& BoxName);
  void SetPageBoxProperties(const ByteString& BoxName, double Left, double Top, double Width, double Height);
  void ReadDefaultPageSize();
  // Key of Dict or of the nearest node above it holding it, as stored.
  TPDFObject* FindInheritedKey(TPDFDictionary* Dict, const ByteString& Key);

  // ---- Resources (PDFPageGeometry.cpp)
  TPDFDictionary* GetResources();
  void UseImage(TPDFImage* Image);
  // The font under its resource name (on a page that inherits its
  // resources, in the inherited /Font dictionary).
  void UseFont(TPDFFont* Font);
  void UseXObject(const ByteString& XOName, TPDFIndRef* XObjectRef);
  void UseGS(const ByteString& GSName, TPDFIndRef* GS);
  void UseColorSpace(const ByteString& CSName, TPDFIndRef* CS);
  void UsePattern(const ByteString& CSName, TPDFIndRef* CS);
  void UseShading(const ByteString& CSName, TPDFIndRef* CS);
  ByteString UseOCG(TPDFIndRef* OCGRef);
  bool ReplaceImage(TPDFImage* OriginalImage, TPDFImage* NewImage);

  // ---- Annotations (PDFLinks.cpp)
  // The annotation list of the selected page (never nil).
  TPDFAnnots* Annots() const { return FAnnots.get(); }
  // New annotations on the selected page. (X, Y) is the rectangle's upper-left
  // corner in points, W and H its size. Nothing is written without a selected
  // page or without a way to register objects. Targets (web addresses, file
  // names, scripts) are stored as given and never opened or run.
  void AddLinkToWeb(double X, double Y, double W, double H, const ByteString& Link, int32_t Options);
  void AddLinkToPage(double X, double Y, double W, double H, int32_t Page, double Position, int32_t Options);
  void AddLinkToJavaScript(double X, double Y, double W, double H, const WideString& JavaScript, int32_t Options,
                           bool AsString, bool Compress);
  void AddLinkToFile(double X, double Y, double W, double H, const WideString& FileName, int32_t Page,
                     double Position, bool NewWindow, int32_t Options);
  void AddLinkToLocalFile(double X, double Y, double W, double H, const WideString& FileName, int32_t Options);
  void AddLinkToDestination(double X, double Y, double W, double H, TPDFArray* Dest, int32_t Options);
  void AddLinkToEmbeddedFile(double X, double Y, double W, double H, TPDFIndRef* EFS, const ByteString& Title,
                             int32_t Options);
  void AddNoteAnnotation(double X, double Y, int32_t AnnotType, double PopupX, double PopupY, double PopupWidth,
                         double PopupHeight, const WideString& Title, const WideString& Contents, double ColorR,
                         double ColorG, double ColorB, bool Open);
  void AddTextMarkupAnnotation(double X, double Y, double W, double H, int32_t MarkupType);
  // The data is every byte of Source from its position on; reading errors
  // are the stream's own.
  void AddSVGAnnotation(double X, double Y, double W, double H, TStream& Source, const ByteString& Title,
                        int32_t Options);
  void AddSWFAnnotation(double X, double Y, double W, double H, TStream& Source, const WideString& Title,
                        const ByteString& FileNameString, int32_t Options);
  void AddU3DAnnotation(double X, double Y, double W, double H, TStream& Source, const ByteString& Title,
                        int32_t Options);
  // A file specification with its embedded file stream (AData compressed),
  // for file-attachment annotations; nil when nothing can be registered.
  TPDFIndRef* NewEmbeddedFileSpec(const WideString& FileName, const ByteString& AData);
  // Index counts from 0; false, changing nothing, outside the list. A page
  // whose only annotation goes loses its /Annots.
  bool DeleteAnnotation(int32_t Index);
  // Removes /Annots entries that are not annotations (another /Type, or no
  // /Rect); true when something was removed.
  bool CheckPageAnnots();

  // ---- Data
  int32_t PageObjNum = 0;
  int32_t PageGenNum = 0;
  double DefaultPageWidth = 612;
  double DefaultPageHeight = 792;
  TPDFIndRef* FPagePointer = nullptr;
  TPDFArray* FPagePointerArray = nullptr;
  int32_t FLayer = 0;
  TPDFStructure* FStructure = nullptr;
  TPDFDictionary* FPagesDict = nullptr;
  int32_t FPage = 0;
  TPDFDictionary* FParentNode = nullptr;
  TPDFDictionary* FPageDict = nullptr;
  std::vector<TPDFStream*> FPageContent;
  std::unique_ptr<TPDFPainter> FPainter;
  TPDFPageAccessEvent FOnPageAccess;
  TPDFDecryptEvent FOnDecrypt;
  TPDFDeleteObjEvent FOnDeleteObj;
  bool FCanDraw = false;
  void* FImages = nullptr;
  void* FImageLists = nullptr;
  double FPageWidth = 0;
  double FPageHeight = 0;
  bool FUseUnsafeLayers = false;
  bool LayersCombined = false;
  bool GotPageWidth = false;
  bool GotPageHeight = false;
  std::vector<TPDFDictionary*> FKnownPages;
  TFindPageEvent FOnFindPage;
  TPDFPageLimitEvent FOnPageLimit;
  std::unique_ptr<TPDFAnnots> FAnnots;

 private:
  // Page PageNum, walking down from the root's kids; FParentNode becomes the
  // node that holds it.
  TPDFDictionary* FindPageInKids(TPDFArray* RootKids, int32_t PageNum);
  bool FindPageSlotInKids(TPDFArray* RootKids, int32_t PageNum, TPDFArray*& OutKids, TPDFDictionary*& Parent,
                          int32_t& Position);
  void PainterChanged();
  void LoadPainter(const ByteString& Text);
  // A new stream registered as an indirect object (marked as the engine's
  // own layer when Marked); its reference, nil when nothing can register.
  TPDFIndRef* NewLayerStream(bool Marked, TPDFStream*& Stream);
  // Registers Obj as an indirect object; nil without the structure's event.
  TPDFIndRef* Register(TPDFObject* Obj);
  TPDFArray* ContentsArray();
  double PageSize(bool Width);
  void SetPageSize(bool Width, double Value);
  void UseResource(const ByteString& Category, const ByteString& Key, TPDFIndRef* Ref);
  void UseImageDepth(TPDFImage* Image, int32_t Depth);
  // Annotations: the selected page's /Annots array (a new one attached when
  // it has none), and a new annotation registered and appended to it.
  TPDFArray* OwnAnnots();
  void AppendAnnot(TPDFDictionary* Annot);
  TPDFDictionary* NewLink(double X, double Y, double W, double H, int32_t Options);
};

}  // namespace zembra
