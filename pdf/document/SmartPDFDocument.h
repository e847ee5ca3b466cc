// The direct-access document: a PDF file seen as numbered objects, read one
// at a time through a TSmartPDFReader, plus a small override table of the
// objects this document created or changed (they win over the file's objects
// of the same number). Merging, page extraction and the direct-access
// operations change a handful of objects here and then write every object
// number through a TSmartPDFWriter.
//
// Ownership: the document owns FLocalStructure (every object it creates),
// the font collection, the image lists and the form. Objects in the override
// table belong to FLocalStructure or to the reader's structure; the table
// does not own them. The document must die before its reader.
//
// Every walk is bounded: page-tree walks, parent chains, outline chains and
// the reachability walk keep visited sets and depth caps, and the
// reachability walk uses an explicit stack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TSmartPDFReader;
class TSmartPDFWriter;
class TSmartPDFInfo;
class TPDFFontCollection;
class TPDFForm;

struct TPDFPageInfo {
  double Width = 0;
  double Height = 0;
  double Rotate = 0;
};
using TPDFPageInfoList = std::vector<TPDFPageInfo>;

// Progress in whole percentages, 0 to 100.
using TSmartPDFProgressEvent = std::function<void(int32_t Progress)>;
// An object met by the extraction walk, parsed into a structure that lives
// until the call returns (nil for a number that names no object).
using TSmartPDFExtractVisitor = std::function<void(int32_t ObjNum, TPDFObject* Obj)>;

// An image list made for a page of the document; owned by the document.
class TSmartPDFImageList {
 public:
  virtual ~TSmartPDFImageList() = default;
};

class TSmartPDFDocument {
 public:
  explicit TSmartPDFDocument(TSmartPDFReader* Reader);
  virtual ~TSmartPDFDocument();
  TSmartPDFDocument(const TSmartPDFDocument&) = delete;
  TSmartPDFDocument& operator=(const TSmartPDFDocument&) = delete;

  // --- Object access ---
  // The override for the number, else the reader's object (parsed afresh into
  // Structure when given, else the reader's cached copy).
  TPDFObject* GetObject(int32_t ObjectNumber, TPDFStructure* Structure);
  // The reader's cached copy; overrides are not consulted.
  TPDFObject* FindObject(TPDFIndRef* Ref);
  // Parsed afresh into FTempStruct; nil while there is none.
  TPDFObject* FindTempObject(TPDFIndRef* Ref);
  int32_t GetGenNum(int32_t ObjectNumber) const;
  int32_t ObjectCount() const;
  void ReplaceObject(int32_t ObjNum, TPDFObject* Obj);
  TPDFIndRef* AddNewObject(TPDFObject* Obj);
  int32_t LSObjectCount() const;
  ByteString Status() const;
  // The override registered for ObjNum, else nil.
  TPDFObject* GetOverride(int32_t ObjNum) const;
  bool IsOverride(int32_t ObjNum) const { return GetOverride(ObjNum) != nullptr; }

  // --- Page tree ---
  int32_t PageCount();
  TPDFArray* PageKids();
  TPDFIndRef* LocatePageRef(int32_t Page);
  TPDFIndRef* GetNextPageRef(int32_t Page, TPDFIndRef* PrevRef);
  TPDFIndRef* FindPage(int32_t Page);
  bool IsPage(TPDFIndRef* Ref);
  TPDFDictionary* GetPageDict(int32_t Page);
  TPDFDictionary* RefToDictionary(TPDFObject* Ref);
  TPDFObject* GetInheritedValue(TPDFDictionary* Dict, const ByteString& Key);
  TPDFObject* ReadInheritedValue(TPDFDictionary* Dict, const ByteString& Key);
  TPDFObject* GetPageInheritedValue(TPDFIndRef* PageRef, const ByteString& Name);
  void FixPages();
  // Whether the page tree resolves: a catalog, a root node, every node with
  // its /Kids and every kid a dictionary (CountTreePages's AWhole), and every
  // one of its PageCount pages found by page lookup. An empty tree resolves.
  // ANumbers gets the pages' object numbers in page order (each once).
  bool ResolvePages(std::vector<int32_t>* ANumbers = nullptr);
  // The pages of the tree as other readers count them: every kid that is a
  // dictionary and not a node (with or without /Type /Page, by reference or
  // written in place), each node entered once. ANumbers gets the numbers of
  // those given by reference. 0 without a catalog and a root node. AWhole
  // tells whether the tree is whole: a catalog and a root node, a /Kids
  // array in every node, and no kid that fails to resolve to a dictionary.
  int32_t CountTreePages(std::vector<int32_t>* ANumbers = nullptr, bool* AWhole = nullptr);
  void GetPageInfo(TPDFPageInfoList& PageInfoList);
  double GetPageWidth(TPDFIndRef* PageRef);
  double GetPageHeight(TPDFIndRef* PageRef);
  int32_t GetPageRotation(TPDFIndRef* PageRef);

  // --- Grafting (merging; the form and the outline through PDFGrafting.h) ---
  void SetPagesParent(int32_t ObjNum, int32_t GenNum);
  void AddPages(int32_t ObjNum, int32_t GenNum, int32_t Count);
  void AddAcroForm();
  bool HasFields() const { return FAcroFormDict != nullptr; }
  TPDFArray* FieldsArray();
  bool FormNeedAppearances();
  TPDFDictionary* AcroFormFonts();
  bool HasOutline();
  TPDFIndRef* GetOutlineRef();
  TPDFDictionary* GetOutlineDict();
  TPDFIndRef* GetNamedOutlineRef(const ByteString& Key);
  TPDFDictionary* GetNamedOutlineDict(const ByteString& Key);
  // References of the top-level outline items in chain order (a chain that
  // comes back to an item it passed ends there).
  void GetTopLevelOutlines(std::vector<TPDFIndRef*>& List);
  void SetOutlineParent(const std::vector<TPDFIndRef*>& List, int32_t NewParentObjNum, int32_t NewParentGenNum);
  void SetOutline(TPDFIndRef* OutlineRef, int32_t Offset);

  // --- Extraction, information, output ---
  // With AVisit, every object listed is handed to it as it is met, so that
  // a caller writing them does not parse them again.
  void ExtractObjects(const TZembraPageList& PageList, const TSmartPDFExtractVisitor& AVisit = nullptr);
  int32_t ExtractObjectCount() const { return ExtractList.Count(); }
  // Pages the last ExtractObjects placed in the new page list (a number
  // that names no page is left out).
  int32_t ExtractedPageCount() const { return FExtractedPages; }
  int32_t GetExtractObjectNumber(int32_t ExtractIndex) const;
  WideString GetInformation(const ByteString& Key);
  void SetInformation(const ByteString& Key, const WideString& NewValue);
  TPDFDictionary* WriteNewObjects(TSmartPDFWriter* Writer);
  bool EmbedFileStreams(const WideString& RootPath);

  // --- Accessors ---
  TSmartPDFReader* Reader() const { return FReader; }
  TPDFStructure* LocalStructure() const { return FLocalStructure.get(); }
  TPDFDictionary* RootDict() const { return FRootDict; }
  TPDFIndRef* RootRef() const { return FRootRef; }
  TPDFDictionary* InfoDict() const { return FInfoDict; }
  TPDFIndRef* InfoRef() const { return FInfoRef; }
  TPDFIndRef* PagesRef() const { return FPagesRef; }
  TPDFDictionary* PagesDict() const { return FPagesDict; }
  TPDFIndRef* AcroFormRef() const { return FAcroFormRef; }
  TPDFDictionary* AcroFormDict() const { return FAcroFormDict; }
  // The form the document had when opened, its fields loaded on the first
  // call (nil without one).
  TPDFForm* AcroForm();
  TPDFFontCollection* FontCollection() const { return FFontCol.get(); }
  TSmartPDFInfo* SmartInfo() const { return FSmartInfo; }
  void SetSmartInfo(TSmartPDFInfo* AInfo) { FSmartInfo = AInfo; }
  void SetOnProgress(TSmartPDFProgressEvent AEvent) { FOnProgress = std::move(AEvent); }
  // Number of override entries, and the i-th (0-based) number and object.
  int32_t OverrideCount() const { return FNewObjNums.Count(); }
  int32_t OverrideNumber(int32_t Index) const { return FNewObjNums[Index]; }
  TPDFObject* OverrideObject(int32_t Index) const { return FNewObjects[static_cast<size_t>(Index)]; }

  // --- State ---
  std::unique_ptr<TPDFStructure> FLocalStructure;
  TPDFDictionary* FRootDict = nullptr;
  TPDFIndRef* FRootRef = nullptr;
  TPDFDictionary* FInfoDict = nullptr;
  TPDFIndRef* FInfoRef = nullptr;
  TPDFIndRef* FPagesRef = nullptr;
  TPDFDictionary* FPagesDict = nullptr;
  TPDFIndRef* FAcroFormRef = nullptr;
  TPDFDictionary* FAcroFormDict = nullptr;
  TSmartPDFReader* FReader = nullptr;
  std::vector<TPDFObject*> FNewObjects;
  TZembraIntegerList FNewObjNums;
  TSmartPDFInfo* FSmartInfo = nullptr;
  TSmartPDFProgressEvent FOnProgress;
  TPDFStructure* FTempStruct = nullptr;
  std::unique_ptr<TPDFFontCollection> FFontCol;
  std::vector<std::unique_ptr<TSmartPDFImageList>> FImageListArray;
  std::unique_ptr<TPDFForm> FAcroForm;  // loaded by AcroForm()
  int32_t LastPage = 0;
  TPDFIndRef* LastPageRef = nullptr;
  // Where in its parent's kids the page after the last one asked for of
  // GetNextPageRef stands: pages are mostly walked in order.
  int32_t FKidHintParent = 0;
  size_t FKidHint = 0;
  TZembraIntegerList ExtractList;
  // Pages listed more than once by ExtractObjects: (number of the copy,
  // number of the page it copies).
  std::vector<std::pair<int32_t, int32_t>> ExtractCopies;

 private:
  void LoadBasicObjects();
  void LoadAcroForm();
  int32_t IndexOfOverride(int32_t ObjNum) const;
  TPDFObject* Follow(TPDFObject* Obj, TPDFStructure* Structure);
  TPDFObject* InheritedWalk(TPDFDictionary* Dict, const ByteString& Key, bool Register);
  void CollectObjects(int32_t ObjNum, const std::vector<int32_t>& SelectedPages,
                      const TSmartPDFExtractVisitor& AVisit);
  // Drops from the form the fields that have no widget on a kept page; a
  // form left without fields goes altogether.
  void KeepFieldsOfPages(const std::vector<int32_t>& SelectedPages);
  // The page labels of the kept pages (APlaced: the old page number of each
  // page of the new tree, in order), as a number tree of their own.
  void KeepLabelsOfPages(const std::vector<int32_t>& APlaced);

  // The (number, generation) references of a page-tree node's Kids, read
  // once; dropped when a root Kids array changes.
  const std::vector<std::pair<int32_t, int32_t>>* NodeKids(int32_t NodeNum);
  // Weight of a kid in the counted page walk: its Count for a Pages node
  // (never more than the pages under it), 1 for a page, else 0; read once
  // per number.
  int32_t KidWeight(int32_t ObjNum, bool& IsPageKid);
  // Pages held under a node: the weights of its kids added up.
  int64_t PagesUnder(int32_t NodeNum);
  void ForgetPageCaches();

  // The form dictionary found when the document was opened; AcroForm loads
  // it.
  TPDFDictionary* FFormDictAtOpen = nullptr;
  // Position of each override number in FNewObjNums, for quick lookups.
  std::unordered_map<int32_t, int32_t> FOverrideIndex;
  int32_t FMaxOverride = 0;
  TPDFArray* FDefaultBox = nullptr;
  std::unordered_map<int32_t, std::vector<std::pair<int32_t, int32_t>>> FKidsCache;
  std::unordered_map<int32_t, std::pair<int32_t, bool>> FKidWeights;
  // Nodes whose weight is being worked out (the path from the root).
  std::unordered_set<int32_t> FWeighing;
  // What the last counted walk (CountTreePages) read of each kid it took as
  // a page, so that finding the pages does not parse each again: whether it
  // has /Type /Page and the reference its /Parent holds, if any. An
  // entry goes when its object is replaced.
  struct TPageKidFacts {
    bool TypedPage = false;
    bool HasParent = false;
    int32_t Parent = 0;
    int32_t ParentGen = 0;
  };
  std::unordered_map<int32_t, TPageKidFacts> FPageKidFacts;
  // The page count of the tree as CountTreePages found it, for PageCount's
  // first check; -1 when not counted since the caches were last dropped.
  int64_t FTreePages = -1;
  bool FCountChecked = false;
  int32_t FExtractedPages = 0;
};

}  // namespace zembra
