// The loaded (or new) PDF document: the whole file kept as one byte string,
// its indirect objects parsed from it on first use, the trailer, and the
// standard-security state. Loading (PDFDocumentLoad.cpp), saving
// (PDFDocumentSave.cpp) and object bookkeeping (PDFDocument.cpp) are
// operations of this class; the page tree, the information dictionary and
// the security family attach through the hooks near the end of the class.
//
// Ownership: the document owns its TPDFStructure (every PDF object of the
// document) and its TPDFIndObj items. Nothing here throws to the caller:
// lookups answer nil / empty / 0 and loading answers lrError.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

struct TPDFFileScan;

class TPDFDocument;
class TPDFPageTree;
class TPDFSourceFile;
class TPDFSpillFile;
class TPDFForm;
class TPDFImage;
class TPDFFont;
class TSmartPDFCrypt;
class TZembraWideFileStream;

// ---------------------------------------------------------------------------
// Standard security types of the document.
enum TPDFEncrypted { peDecrypted, peEncrypted, peUnknownEncryption };
// Scoped: the file core's direct-access handler already names eaRC4.
enum class TPDFEncryptionAlgorithm { eaRC4, eaAES128, eaAES256 };
enum TPDFEncryptionStrength { esStd, es128Bit, esAES128Bit, esAES256Bit, es48Bit, esVariable };
enum TPDFPermission { ppCanPrint, ppCanCopy, ppCanChange, ppCanAddNotes };
enum TPDFExtraPermission { ppCanFillFields, ppCanCopyAccess, ppCanAssemble, ppCanPrintFull };

// A set of up to eight enumeration values, one bit each.
template <class E>
struct TPDFSet {
  uint8_t Bits = 0;
  constexpr TPDFSet() = default;
  constexpr TPDFSet(std::initializer_list<E> AItems) {
    for (E I : AItems) Include(I);
  }
  constexpr bool Contains(E AItem) const { return (Bits >> static_cast<int>(AItem)) & 1u; }
  constexpr void Include(E AItem) { Bits |= static_cast<uint8_t>(1u << static_cast<int>(AItem)); }
  constexpr void Exclude(E AItem) { Bits &= static_cast<uint8_t>(~(1u << static_cast<int>(AItem))); }
  constexpr bool operator==(const TPDFSet&) const = default;
};
using TPDFPermissions = TPDFSet<TPDFPermission>;
using TPDFExtraPermissions = TPDFSet<TPDFExtraPermission>;

// The encryption dictionary as read or written.
struct TPDFEncryption {
  bool DictionaryPresent = false;
  bool Extracted = false;
  int32_t Length = 0;
  int32_t R = 0;
  int32_t V = 0;
  ByteString O;
  ByteString U;
  ByteString OE;
  ByteString UE;
  ByteString Perms;
  uint32_t P = 0;
  TPDFEncryptionAlgorithm Algorithm = TPDFEncryptionAlgorithm::eaRC4;
  int32_t DictionaryObjNum = 0;
  bool EncryptMetadata = true;
};

// ---------------------------------------------------------------------------
enum TPDFStorageMode { smString, smStream, smCompressedStream };
// Optional content and text extraction records.
// One entry of a configuration's flattened /Order tree: ItemType 0 other
// entry, 1 optional-content group, 2 label; ItemLevel 1 for the top array.
struct TPDFOCGConfigOrderItem {
  int32_t ItemType = 0;
  TPDFIndRef* ItemOCG = nullptr;  // set for type 1 only; held by the document's structure
  WideString ItemLabel;
  int32_t ItemLevel = 0;
};
using TPDFOCGConfigOrderItems = std::vector<TPDFOCGConfigOrderItem>;
// Whether one group is shown; one per group in /OCGs order.
struct TZMLOCGState {
  TPDFIndRef* OCGIndRef = nullptr;
  bool Show = false;
};
using TZMLOCGStateList = std::vector<TZMLOCGState>;
// Text-extraction settings (the direct-access family keeps one record of
// its own with the same option numbers).
struct TZMLExtractionOptions {
  double WordGap = 0.7;
  bool IgnoreFont = false, IgnoreColor = false, IgnoreBlocks = false, OutputCMYK = false, SortBlocks = false,
       IgnoreDescenders = false;
  bool HasArea = false;
  double Left = 0, Top = 0, Width = 0, Height = 0;
  double HorzScaleFactor = 5.0, VertScaleFactor = 8.0;
};

// lrEncryptionNotSupported: encrypted with a scheme or crypt filters the
// standard handler cannot read, so that no password can open it.
enum TZMLLoadResult { lrOkay = 0, lrWrongPassword = 1, lrError = 2, lrEncryptionNotSupported = 3 };

// Progress in percent.
using TZembraProgressEvent = std::function<void(TPDFDocument* Sender, int32_t Percent)>;

// One cross-reference entry gathered while loading (or written by saving).
struct TPDFXRefEntry {
  int32_t ObjNum = 0;
  int32_t GenNum = 0;
  int64_t ObjPos = 0;  // 0-based byte offset in the file
  bool InUse = false;
  int32_t ObjStrNum = 0;
  int32_t ObjStrIndex = 0;
  bool Compact = false;  // lives inside object stream ObjStrNum
};

// One entry of a renumbering map.
struct TNewIndObj {
  int32_t OldObjNum = 0;
  int32_t NewObjNum = 0;
};

// A decoded object stream, cached once per stream.
class TPDFObjectStream {
 public:
  ByteString DecodedStream;
  TPDFArray* IndexArray = nullptr;  // in the document's structure
  int32_t First = 0;
  int32_t N = 0;
};

// ---------------------------------------------------------------------------
// One indirect object of a document: a slice of the document's source (or a
// recoded source), parsed on first use.
class TPDFIndObj {
 public:
  explicit TPDFIndObj(TPDFDocument* AParent) : FParent(AParent) {}
  TPDFIndObj(const TPDFIndObj&) = delete;
  TPDFIndObj& operator=(const TPDFIndObj&) = delete;

  // Parsed (and decrypted when the document can decrypt).
  TPDFObject* Obj();
  // Source text: the slice of the document's source, or the recoded text.
  ByteString Source() const;
  // "n g obj" LF, the value's text, LF unless present, "endobj" LF; parses
  // first when needed, never decrypts.
  ByteString Output();
  // Decrypts strings and streams in place once, when the document can. An
  // object holding AES data with a bad padding stays as stored and unmarked
  // (Decrypted() false), and is written back with its original bytes.
  void Decrypt();
  // Encrypts strings and streams in place when marked decrypted.
  void Encrypt();
  // Turns the parsed value back into source text and drops it.
  void Recode();
  // True while the stream's data lies in the document's spill file (the
  // stream itself then holds none); Restore reads it back.
  bool Spilled() const { return FSpillLength >= 0; }
  void Restore();

  bool Decrypted() const { return FDecrypted; }
  int32_t ObjNum() const { return FObjNum; }
  int32_t GenNum() const { return FGenNum; }
  bool Decoded() const { return FDecoded; }
  bool Recoded() const { return FRecoded; }
  bool Compact() const { return FCompact; }

  // Finds the stream data of the text that follows "obj", whose dictionary
  // ADict (parsed from its start) ends at ADictEnd: AStart is the 0-based
  // start of the data in AText and ALength its byte count. With ATransient
  // an indirect /Length whose object is not parsed yet is read without
  // parsing that object into the document.
  bool FindStreamData(std::string_view AText, TPDFDictionary* ADict, int32_t ADictEnd, int64_t& AStart,
                      int64_t& ALength, bool ATransient = false);
  void ParseSource();
  // The value the object's source parses to, made in AStructure and not
  // stored anywhere (nothing of the object's state changes). ATransient as
  // for FindStreamData.
  TPDFObject* ParseValue(TPDFStructure* AStructure, bool ATransient = false);
  // The text Output gives for AValue as object ObjNum GenNum.
  static ByteString OutputText(int32_t ObjNum, int32_t GenNum, const TPDFObject* AValue);
  // The same text for a stream, in pieces: up to its data ("n g obj", the
  // dictionary, "stream"), then the data, then StreamTail. Savers write the
  // pieces so that a large stream's data is never copied into the text.
  static ByteString StreamHeadText(int32_t ObjNum, int32_t GenNum, const TPDFStream& AStream);
  static constexpr std::string_view StreamTail = "\nendstream\nendobj\n";

  TPDFDocument* FParent;
  int32_t FObjNum = 0;
  int32_t FGenNum = 0;
  bool FDecoded = false;
  TPDFObject* FObj = nullptr;
  int64_t FPosition = 0;
  int64_t FLength = 0;
  bool FDecrypted = false;
  bool FRecoded = false;
  ByteString FNewSource;
  bool FSpooled = false;
  bool FCompact = false;
  int32_t FObjStrNum = 0;
  int32_t FObjStrIndex = 0;
  // Where the stream's data lies in the spill file; FSpillLength -1 when
  // it is not spilled.
  int64_t FSpillPos = 0;
  int64_t FSpillLength = -1;
};

// ---------------------------------------------------------------------------
class TPDFDocument {
 public:
  TPDFDocument();
  virtual ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // --- Lifecycle and blank document (PDFDocument.cpp) ---
  // Replaces the content by a new one-page Letter document; always true.
  bool CreateBlank();

  // --- Indirect objects (PDFDocument.cpp) ---
  TPDFIndRef* NewObjRef(TPDFObject* AObj);
  TPDFIndRef* NewEmptyDictRef();
  int32_t CreateNewObject();
  int32_t NewStream(const ByteString& D, const ByteString& S);
  // The object with that number (generation not compared); nil when absent.
  TPDFIndObj* FindObj(int32_t ObjNum, int32_t GenNum);
  void ReplaceObj(int32_t ObjNum, int32_t GenNum, TPDFObject* NewObject);
  void ReserveIndObj(int32_t Count);
  ByteString GetObjectSource(int32_t ObjNum);
  void SetObjectSource(int32_t ObjNum, const ByteString& NewObjectSource);
  void CheckObjects();
  ByteString IndObjects();
  WideString IndObjSummary();
  void SetOldFormat();
  // Trailer /Root, made (as a new indirect dictionary) when missing.
  TPDFDictionary* RootDict();
  TPDFDictionary* PagesDict();
  TPDFIndRef* GetPagesRef();
  // Removes and frees the first object with these numbers.
  void DeleteIndObj(int32_t ObjNum, int32_t GenNum);

  // --- Page walking over the document's dictionaries (PDFDocumentPages.cpp) ---
  TPDFDictionary* FirstPage();
  // The first page under Start, depth first; subtrees without pages (and
  // kids that are neither pages nor nodes) are passed over, so that these
  // walks number pages as the page tree does.
  TPDFDictionary* FirstPageFrom(TPDFDictionary* Start);
  // The page after Start in document order; nil after the last.
  TPDFDictionary* NextPage(TPDFDictionary* Start);
  int32_t FindPage(TPDFIndRef* PageRef);
  int32_t GetPageFromRef(TPDFIndRef* Ref);
  TPDFObject* GetPageInheritedValue(TPDFDictionary* Start, const ByteString& Key);
  // Inherited /Rotate of the selected page; 0 without a selected page.
  int32_t PageRotation();
  // False unless a multiple of 90 and a page is selected; no normalisation.
  bool RotatePage(int32_t APageRotation);
  // Pages reachable from the root /Pages node, walked with a visited set
  // (used while no page tree object is attached).
  int32_t CountPagesInTree();
  // Lowers every /Count of the page tree that claims more pages than the
  // node holds, so that page counts and walks go by the pages present.
  void LimitPageCounts();

  // --- Loading (PDFDocumentLoad.cpp) ---
  // A file that cannot be opened raises the stream's error (EFCreateError).
  TZMLLoadResult LoadFromFile(const WideString& FileName, const WideString& Password);
  TZMLLoadResult LoadFromStream(TStream& InStream, const WideString& Password);
  TZMLLoadResult LoadFromString(const ByteString& Source, const WideString& Password);
  void XRefItem(int32_t O, int64_t N, int32_t G, char T);
  void XRefTrailer(const ByteString& Trailer);
  void XRefRead(int64_t Pos);
  bool SetTempFileName(const WideString& FN);
  bool HasTempFile() const { return !FTempFileName.empty(); }
  WideString TempFileName() const { return FTempFileName; }
  void StoreData(int32_t ObjNum, const ByteString& Data);
  ByteString GetData(int32_t ObjNum);
  // Source text of an object (slice of FSource, or cut from its object stream).
  ByteString GetIndObjSource(const TPDFIndObj& AIndObj);

  // --- Stream data on disk (PDFDocumentSpill.cpp) ---
  // Moves the data of the image's stream and of its soft mask, when large,
  // into the document's spill file. The data comes back whenever its object is
  // asked for, and a save copies it from there. False when nothing was
  // moved; any failure leaves the data in memory.
  bool SpillImage(const TPDFImage* AImage);
  // Moves one stream object's data (64 KiB or more) to the spill file.
  bool SpillObject(TPDFIndObj& AIO);
  // Where the spill file is made when first needed; nothing is spilled
  // while this is empty.
  void SetSpillDirectory(const WideString& ADirectory);
  // The text of a spilled object up to and with "stream" and its line end.
  ByteString SpilledHead(const TPDFIndObj& AIO) const;
  // Writes the spilled data and what follows it up to "endobj"; answers the
  // count of bytes written.
  int64_t WriteSpilledTail(const TPDFIndObj& AIO, TStream& ATarget) const;

  // --- Saving (PDFDocumentSave.cpp) ---
  bool SaveToStream(TStream& Stream);
  // Writes a temporary file beside FileName and renames it over FileName
  // only when everything was written; false on any failure (the old file is
  // then untouched).
  bool SaveToFile(const WideString& FileName);
  ByteString SaveToString();
  bool Compress();
  void CompressPage(int32_t PageNumber);

  // --- Security on use (PDFDocumentSecurity.cpp) ---
  TPDFEncrypted Encrypted();
  bool CanDecrypt();
  // Parses and decrypts object ObjNum and everything it references.
  void DecryptIndObj(int32_t ObjNum, int32_t GenNum);
  ByteString GetObjectKey(int32_t ObjNum, int32_t GenNum);
  void EncryptObject(const ByteString& Key, TPDFObject* Obj);
  // False, changing nothing, when AES data in Obj has a bad padding.
  bool DecryptObject(const ByteString& Key, TPDFObject* Obj);
  // Checks APassword as user, then owner password; sets the flags and keys.
  void SetPassword(const WideString& APassword);

  // --- Whole-document security (PDFDocumentEncrypt.cpp) ---
  // Key length in bits (256 for AES-256); 0 unless encrypted.
  int32_t EncryptionStrength();
  // 0 not encrypted, 1 RC4, 2 AES-128, 3 AES-256.
  int32_t EncryptionAlgorithm();
  bool HasOwnerPassword();
  bool HasUserPassword();
  bool CheckUserPassword(const WideString& Password);
  bool CheckOwnerPassword(const WideString& Password);
  // New encryption of the whole document, written by the next save; an
  // encrypted document is decrypted first. False when that is impossible.
  bool Encrypt(const ByteString& Owner, const ByteString& User, TPDFEncryptionStrength Strength,
               TPDFPermissions Perm, TPDFExtraPermissions ExtraPerm);
  // Removes the encryption of a document opened with a password. False, with
  // nothing changed, when it is not encrypted, no password was accepted or
  // any object fails to decrypt.
  bool Decrypt();
  // The numbered security items (0 to 13) of the engine's SecurityInfo.
  int32_t SecurityInfo(int32_t SecurityItem);
  // Trailer /ID, made when missing.
  TPDFArray* GetID();
  // The encryption settings (file key included) as a hexadecimal text, for
  // EncryptWithFingerprint on another document; empty without encryption or
  // without an accepted password. Never to be logged.
  ByteString EncryptionFingerprint();
  // Encrypts this (unencrypted) document with the settings of a fingerprint;
  // false when the text is not one.
  bool EncryptWithFingerprint(const ByteString& Fingerprint);
  // Key that scrambles fingerprints; empty means the engine's default.
  ByteString FingerprintKey;

  // --- Document information and catalog entries (PDFDocumentInfo.cpp) ---
  // The trailer's Info dictionary; an empty one is made (as a new indirect
  // object) when there is none, so never null.
  TPDFDictionary* InfoDict();
  // An entry's bytes (a string, or a stream's decoded data); else empty.
  ByteString GetRawInfo(const ByteString& Key);
  WideString GetInfo(const ByteString& Key);
  // Stores Value as a string (Mode is not used: information is always a string).
  void SetRawInfo(const ByteString& Key, const ByteString& Value, TPDFStorageMode Mode = smString);
  // Stores Value as a text string and mirrors the standard keys into the XMP
  // packet, which is written back for every key (not while encrypted).
  void SetInfo(const ByteString& Key, const WideString& Value, TPDFStorageMode Mode = smString);
  // Removes the entry (a stream value is emptied first); not while encrypted.
  void RemoveInfo(const ByteString& Key);
  // The keys that are not standard information keys, each in double quotes,
  // separated by commas.
  ByteString GetInfoKeys();
  // Catalog entries read and written like the information entries; writes do
  // nothing while encrypted, and an empty Value removes the entry.
  ByteString GetRawCatalogInfo(const ByteString& Key);
  WideString GetCatalogInfo(const ByteString& Key);
  void SetRawCatalogInfo(const ByteString& Key, const ByteString& Value, TPDFStorageMode Mode);
  void SetCatalogInfo(const ByteString& Key, const WideString& ValueW, TPDFStorageMode Mode);
  // Like GetInfoKeys with the catalog's standard keys; keeps a last comma.
  ByteString GetCatalogKeys();

  enum TPDFPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen, pmUseOC, pmUseAttachments };
  enum TPDFPageLayout {
    plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight, plTwoPageLeft, plTwoPageRight, plNone
  };
  // False without a catalog.
  bool SetPageMode(TPDFPageMode NewMode);
  TPDFPageMode GetPageMode();
  bool SetPageLayout(TPDFPageLayout NewLayout);
  TPDFPageLayout GetPageLayout();
  // Entries of the catalog's ViewerPreferences (made when missing); false
  // without a catalog.
  bool SetBoolViewerPreferences(const ByteString& Key, bool Value);
  bool SetNameViewerPreferences(const ByteString& Key, const ByteString& Value);
  bool SetNumberViewerPreferences(const ByteString& Key, int32_t Value);
  TPDFObject* GetViewerPreferences(const ByteString& Key);
  // A named-menu action on opening the document / the selected page.
  bool SetOpenActionMenu(const ByteString& MenuItem);
  bool SetPageActionMenu(const ByteString& MenuItem);

  void ClearPageLabels();
  // A label range from page Start (from 1): style name ("D", "R", "r", "A",
  // "a" or empty), first number Offset (when above 0) and Prefix.
  void AddPageLabelEntry(int32_t Start, const ByteString& Style, int32_t Offset, const WideString& Prefix);
  WideString GetPageLabel(int32_t Page);

  // The XMP packet of the catalog's Metadata stream; empty when none.
  ByteString GetMetadata();
  // Stores the packet uncompressed (not while encrypted).
  void SetMetadata(const ByteString& XMP);
  // Only mode 2 (PDF/A-1b), and only while the document allows it.
  bool SetPDFAMode(int32_t NewMode);
  // Appends an sRGB output intent (ColorSpace is not used).
  void AddOutputIntent(const ByteString& ColorSpace);
  void SetMarkInfo(bool NewMarkInfo);
  bool IsTaggedPDF();
  // Raises the version to MinVer (digit, point, digit); never lowers it.
  void SetMinimumVersion(const ByteString& MinVer);
  // Part 0 or 1 of the trailer ID; with Options 1 in upper-case hexadecimal.
  ByteString GetDocID(int32_t Part, int32_t Options);
  void SetBaseURL(const ByteString& NewBaseURL);
  ByteString GetBaseURL();
  // Removes UR and UR3 from the catalog's Perms; false without Perms.
  bool RemoveUsageRights();
  // Whether the catalog holds an interactive form; the form (FAcroForm) is
  // loaded on the first call and kept until the search is cleared. A form
  // filed under the misspelt key Acroform is renamed to AcroForm.
  bool HasFormData();
  // Clears the cached search and looks again.
  bool ReloadFormData();
  void ResetForm();
  // A new empty interactive form unless the catalog holds one directly.
  void NewAcroForm();
  // Gives each page its own copy of every content stream that several pages
  // share; false (nothing changed) when none is shared.
  bool RemoveSharedLayers();

  // --- Merging documents and copying pages (PDFDocumentMerge.cpp) ---
  // Appends every page of Next with all of its objects, renumbered above
  // this document's numbers. Next is changed in the process and must be
  // discarded afterwards. Always true.
  bool Merge(TPDFDocument* Next);
  // Copies the listed pages of SourceDoc (with the objects they reach) after
  // this document's pages, in place of the last page (a blank one the caller
  // appended). False, with nothing changed, when the list names no page.
  bool CopyPagesFromDoc(TPDFDocument* SourceDoc, const ByteString& PageRanges);
  // Moves the selected page's content into a new form XObject; nil when no
  // page is selected or the chosen box is not a valid rectangle. Options: 1
  // CropBox, 2 BleedBox, 3 TrimBox, 4 ArtBox, else MediaBox.
  class TPDFCapturedPage* CapturePage(int32_t Options);
  bool HasCapturedPage(const class TPDFCapturedPage* Capture) const;
  // Every page gets its own copies of inherited resources and boxes.
  void FixPageResources();
  // Recodes every object.
  void Compact();
  // Writes the document to text and loads it again; needs a temporary
  // object file name.
  void Reload();

  // --- Page tree operations (PDFPageTreeOps.cpp) ---
  // Operations on the page tree's shape and page-level keys; pages are
  // 1-based and the caller checks ranges. Every walk is bounded.
  // Removes pages StartPage .. StartPage+PageCount-1 from the tree (their
  // dictionaries stay as unreferenced objects; their content is emptied
  // unless a kept page shares it).
  void DeletePages(int32_t StartPage, int32_t PageCount);
  // Blanks (data "123") resource streams used only by those pages.
  void RemoveUnsharedResources(int32_t StartPage, int32_t PageCount);
  // Takes the selected page out of the tree; its object stays.
  void HidePage();
  void MovePage(int32_t OldPosition, int32_t NewPosition);
  // Appends RepeatCount copies of pages StartPage..EndPage; selects the first copy.
  void ClonePages(int32_t StartPage, int32_t EndPage, int32_t RepeatCount);
  // Gives the selected page its own copies of inherited keys.
  void CloneResources(bool AllBoxes);
  void SetPageCount(int32_t NewPageCount);
  // The root /Kids array, nil when not an array.
  TPDFArray* KidsArray();
  void SetThumb(TPDFIndRef* ImageRef);
  void SetPageTransparencyGroup(const ByteString& CS, bool IsolateFlag, bool KnockoutFlag);
  void PageActionJavaScript(const ByteString& ActionType, const WideString& JavaScript, bool AsString,
                            bool Compress);
  WideString GetPageJavaScript(const ByteString& ActionType);
  bool AddLGIDict(const ByteString& DictContent);
  bool DeleteLGIDict(int32_t Index);
  ByteString GetLGIDictContent(int32_t Index);
  int32_t GetLGIDictCount();
  int32_t GetViewPortCount();
  TPDFDictionary* GetViewPort(int32_t Index);
  // Colour-space report of the selected page, one CR LF line per entry.
  ByteString FindColorSpaces(int32_t Options);

  // --- Document resources (PDFDocumentResources.cpp) ---
  // Graphics states, colour spaces, shadings and patterns are made once per
  // key and live as long as the document; images live until released.
  struct TPDFTransparencyGS {
    int32_t Transparency = 0;
    ByteString GSName;
    TPDFIndRef* GS = nullptr;
  };
  enum TPDFBlendMode : uint8_t {
    bmNormal, bmMultiply, bmScreen, bmOverlay, bmDarken, bmLighten, bmColorDodge, bmColorBurn,
    bmHardLight, bmSoftLight, bmDifference, bmExclusion, bmHue, bmSaturation, bmColor, bmLuminosity
  };
  struct TPDFBlendModeGS {
    TPDFBlendMode BlendMode = bmNormal;
    ByteString GSName;
    TPDFIndRef* GS = nullptr;
  };
  struct TPDFOverprintGS {
    bool StrokingOverprint = false;
    bool OtherOverprint = false;
    int32_t OverprintMode = 0;
    ByteString OverprintKey;
    ByteString GSName;
    TPDFIndRef* GS = nullptr;
  };
  struct TPDFSeparationColor {
    ByteString ColorName;
    double C = 0, M = 0, Y = 0, K = 0;
    ByteString CSName;
    TPDFIndRef* CS = nullptr;
  };
  class TPDFShader {
   public:
    virtual ~TPDFShader() = default;
    ByteString ShaderName;
    ByteString CSName;
    TPDFIndRef* CS = nullptr;
  };
  class TPDFRGBAxialShader : public TPDFShader {
   public:
    double StartX = 0, StartY = 0, StartRed = 0, StartGreen = 0, StartBlue = 0;
    double EndX = 0, EndY = 0, EndRed = 0, EndGreen = 0, EndBlue = 0;
  };
  class TPDFTilingPattern {
   public:
    ByteString TilingPatternName;
    ByteString CSName;
    TPDFIndRef* CS = nullptr;  // nil when the source had no usable /BBox
  };
  struct TImageDeleter {
    void operator()(TPDFImage* AImage) const;
  };
  using TPDFImageList = std::vector<std::unique_ptr<TPDFImage, TImageDeleter>>;

  // Images (pdf/content image objects named "ZembraIm" + unique id). Null
  // when the data is no image the readers can show faithfully.
  TPDFImage* NewImageFromStream(TStream& InStream, int32_t Options, int32_t Compress);
  // An EMF or WMF file as a form XObject image (FontOptions 1 embeds new
  // fonts), or with GeneralOptions 1 as a bitmap drawn by the raster device.
  TPDFImage* NewEMFFromStream(TStream& InStream, int32_t FontOptions, int32_t GeneralOptions);
  // The last of the two above failed on a metafile whose picture is drawn
  // in EMF+ records only.
  bool LastImageEMFPlusOnly() const { return FLastImageEMFPlusOnly; }
  int32_t ImageCount() const { return static_cast<int32_t>(FImages.size()); }
  // 0-based; null outside the range.
  TPDFImage* Image(int32_t Index) const;
  bool IsImage(const TPDFImage* AImage) const;
  // Frees the image; false when it is not one of this document's.
  bool ReleaseImage(TPDFImage* AImage);
  // Image lists come from page image extraction, which this build does not
  // make; the document only counts and releases them.
  bool IsImageList(const void* AImageList) const;
  bool ReleaseImageList(void* AImageList);

  // Graphics states: each made available on the selected page and selected
  // in its painter.
  void AddTransparency(int32_t TransPer);
  void AddBlendMode(TPDFBlendMode BlendMode);
  void AddOverprint(bool StrokingOverprint, bool OtherOverprint, int32_t OverprintMode);
  bool AddSeparationColor(const ByteString& ColorName, double C, double M, double Y, double K);
  // A copy of the last entry of that name; an empty ColorName when none.
  TPDFSeparationColor FindSeparation(const ByteString& ColorName) const;
  ByteString GetColorSpace(TPDFDictionary* Dict, const ByteString& Key);
  TPDFTilingPattern* NewTilingPattern(const ByteString& TilingPatternName, TPDFStream* XObjectStream);
  bool HasTilingPattern(const ByteString& TilingPatternName) const;
  TPDFTilingPattern* FindTilingPattern(const ByteString& TilingPatternName) const;
  TPDFRGBAxialShader* NewRGBAxialShader(const ByteString& ShaderName, double StartX, double StartY, double StartRed,
                                        double StartGreen, double StartBlue, double EndX, double EndY,
                                        double EndRed, double EndGreen, double EndBlue, bool Extend);
  bool HasShader(const ByteString& ShaderName) const;
  TPDFShader* FindShader(const ByteString& ShaderName) const;
  TPDFIndRef* NewPostScriptXObject(const ByteString& PS);

  // Fonts. The document owns every font object it makes or finds; each is
  // named "ZembraF" + unique id unless said otherwise. The constructors
  // answer null (and keep nothing) when the font cannot be made.
  struct TFontDeleter {
    void operator()(TPDFFont* AFont) const;
  };
  using TPDFFontList = std::vector<std::unique_ptr<TPDFFont, TFontDeleter>>;
  // StdFont 0-13: Courier ... ZapfDingbats; other values give null.
  TPDFFont* NewStdFont(int32_t StdFont);
  // The form's standard font StandardFontID (0-13, anything else counts as
  // Helvetica) under its form name ("Helv" ...), entered in the form's
  // default resources; its reference.
  TPDFIndRef* StandardFont(int32_t StandardFontID);
  TPDFFont* NewTrueTypeFont(const ByteString& FontName, bool Embed, bool Force, bool LoadKernPairs);
  TPDFFont* NewSubsettedFont(const ByteString& FontName, int32_t CharSet, const WideString& SubsetChars);
  TPDFFont* NewSubsettedTrueTypeFont(const WideString& FontName, const WideString& SubsetChars, int32_t Options);
  TPDFFont* NewOpenTypeFont(TStream& Source);
  TPDFFont* NewCJKFont(int32_t CJKFontID);
  // 0-based; null outside the range.
  TPDFFont* GetFont(int32_t Index) const;
  int32_t FontCount() const { return static_cast<int32_t>(FFonts.size()); }
  bool IsFont(const TPDFFont* AFont) const;
  bool FontExists(int32_t ObjNum, int32_t GenNum) const;
  // A font object for every font dictionary among the loaded objects that no
  // font object stands for yet (descendant fonts included); how many.
  int32_t FindFonts();
  bool HasFontResources();
  void ReplaceFonts();
  void SetNoEmbedFontList(const TZembraStringList& FontList);
  void ClearNoEmbedFontList() { FNoEmbedFontList.clear(); }

  // Text styles: the painter's text state saved under a name.
  struct TPDFStyle {
    ByteString StyleName;
    TPDFFont* Font = nullptr;  // not owned
    double FontSize = 0;
    ByteString FontColor;
    int32_t TextAlign = 0;
    double TextScaling = 0, TextCharSpacing = 0, TextWordSpacing = 0, TextSpacing = 0;
    int32_t TextHighlight = 0, TextUnderline = 0;
    ByteString TextHighlightColor, TextUnderlineColor;
    double TextUnderlineDashOn = 0, TextUnderlineDashOff = 0;
    int32_t TextMode = 0;
    ByteString LineColor;
    double LineWidth = 0;
    ByteString LineDash;
    double TextRise = 0, UnderlineWidth = 0, UnderlineDistance = 0;
    bool UseKerning = false;
    ByteString UnderlineCustomDash;
  };
  void SaveStyle(const ByteString& Style);
  // False when no style has that name.
  bool ApplyStyle(const ByteString& Style);
  bool RemoveStyle(const ByteString& Style);
  // Index of the first style of that name, -1 when none.
  int32_t FindStyle(const ByteString& Style) const;

  // Fonts of marked-up text: 1 normal, 2 bold, 3 italic, 4 bold italic.
  void AddDefaultHTMLFonts();
  void SetHTMLFonts();
  void SetHTMLFont(const ByteString& FontSet, int32_t Index, TPDFFont* AFont);
  TPDFFont* GetHTMLFont(int32_t Index) const;
  bool SetHTMLOption(const ByteString& OptionName, const ByteString& OptionValue);
  // Table layouts are made outside this build; the document only knows them.
  const void* FindTable(const void* Table) const;
  // Copies the /Font entries of a default-resource dictionary into another
  // one of this document (an existing key is replaced) by their text;
  // Rewrite, when given, turns that text into the text to parse here.
  void MergeDefaultResourceFonts(TPDFDictionary* Target, TPDFDictionary* Source,
                                 const std::function<ByteString(const ByteString&)>& Rewrite = {});
  // Distinct keys of every page's own /Resources, each followed by CR LF.
  ByteString GetResourceList();
  // Frees every resource object (the document is being emptied).
  void ClearResources();

  // Keeps a font that a constructor made; the font is answered.
  TPDFFont* AdoptFont(std::unique_ptr<TPDFFont, TFontDeleter> AFont);

  // --- Optional content groups (PDFOptionalContent.cpp) ---
  // Groups live in the catalog's /OCProperties; a group is identified inside
  // /ON, /OFF, /Locked and /AS by the text of its reference. Configuration
  // 1 is /D, 2 .. n + 1 the elements of /Configs; states 1 ON, 2 OFF,
  // 3 Unchanged.
  TPDFIndRef* NewOCG(const WideString& GroupName);
  int32_t OCGCount();
  // Index from 1; null outside the range or for an element that is no reference.
  TPDFIndRef* OCGRef(int32_t Index);
  WideString OCGName(TPDFIndRef* OCGRef);
  bool SetOCGVisible(TPDFIndRef* OCGRef, bool Visible);
  bool GetOCGVisible(TPDFIndRef* OCGRef);
  bool SetOCGPrintable(TPDFIndRef* OCGRef, bool Printable);
  // Always false: printability is written, not read back.
  bool GetOCGPrintable(TPDFIndRef* OCGRef);
  bool SetOCGUsage(TPDFIndRef* OCGRef, const ByteString& Key, const ByteString& Value);
  bool SetOCGAutoState(TPDFIndRef* OCGRef, const ByteString& Key, bool Include);
  bool DeleteOCG(TPDFIndRef* OCGRef);
  TZMLOCGStateList GetViewOCGList();
  TZMLOCGStateList GetPrintOCGList();
  int32_t GetOptionalContentConfigCount();
  TPDFDictionary* GetOptionalContentConfigDict(int32_t ConfigID);
  int32_t GetOptionalContentConfigState(int32_t ConfigID, TPDFIndRef* OCGRef);
  bool SetOptionalContentConfigState(int32_t ConfigID, TPDFIndRef* OCGRef, int32_t NewState);
  bool GetOptionalContentConfigLocked(int32_t ConfigID, TPDFIndRef* OCGRef);
  bool SetOptionalContentConfigLocked(int32_t ConfigID, TPDFIndRef* OCGRef, bool Locked);
  // Flattens an /Order array into ItemList. Arrays reached again while they
  // are being read (a cycle through references), nesting deeper than
  // MaxOrderDepth and items beyond MaxOrderItems are not read.
  void BuildOptionalContentConfigOrderArray(TPDFArray* Source, TPDFOCGConfigOrderItems& ItemList, int32_t Level);
  int32_t GetOptionalContentConfigOrderCount(int32_t ConfigID);
  // ItemIndex from 1; 0, empty or null outside the range.
  int32_t GetOptionalContentConfigOrderItemType(int32_t ConfigID, int32_t ItemIndex);
  WideString GetOptionalContentConfigOrderItemLabel(int32_t ConfigID, int32_t ItemIndex);
  TPDFIndRef* GetOptionalContentConfigOrderItemOCG(int32_t ConfigID, int32_t ItemIndex);
  int32_t GetOptionalContentConfigOrderItemLevel(int32_t ConfigID, int32_t ItemIndex);
  static constexpr int32_t MaxOrderDepth = 64;
  static constexpr int32_t MaxOrderItems = 100000;

  // --- Embedded files (PDFEmbeddedFiles.cpp) ---
  // Files attached in the catalog's /Names /EmbeddedFiles name tree, counted
  // from 1 in the tree's key order. Tags of the properties: 1 file name,
  // 2 MIME type, 3 creation date, 4 modification date, 5 title, 6 size
  // (integer), 7 description.
  // A new file specification holding the file's bytes; null when the file
  // cannot be opened.
  TPDFIndRef* MakeEmbeddedFileSpec(const WideString& FileName, const ByteString& MIMEType);
  // False for a null reference or a title already in the tree.
  bool AttachFile(const ByteString& Title, TPDFIndRef* EmbeddedFile);
  int32_t EmbeddedFileCount();
  TPDFIndRef* GetEmbeddedFile(int32_t Index);
  TPDFStream* GetEmbeddedFileStream(int32_t Index, WideString& FileName, WideString& Title,
                                    WideString& Description);
  WideString GetEmbeddedFileStrProperty(int32_t Index, int32_t Tag);
  int32_t GetEmbeddedFileIntProperty(int32_t Index, int32_t Tag);
  bool SetEmbeddedFileStrProperty(int32_t Index, int32_t Tag, const WideString& NewValue);
  void SetEmbeddedFileName(int32_t Index, const WideString& NewFileName);
  void SetEmbeddedTitle(int32_t Index, const WideString& NewTitle);
  void SetEmbeddedDescription(int32_t Index, const WideString& NewDescription);
  ByteString GetEmbeddedFileContentToString(int32_t Index);
  // Empties the embedded stream and takes the entry out of the tree.
  bool RemoveEmbeddedFile(int32_t Index);

  // --- Document JavaScript (PDFJavaScript.cpp) ---
  // Scripts are stored by FJavaScriptMode and only ever stored and read.
  bool SetOpenActionJavaScript(const WideString& JavaScript);
  WideString GetOpenActionJavaScript();
  // ActionType is a trigger of the catalog's /AA ("WC", "WS", ...).
  bool DocJavaScriptAction(const ByteString& ActionType, const WideString& JavaScript);
  WideString GetDocJavaScript(const ByteString& ActionType);
  void AddGlobalJavaScript(const WideString& PackageName, const WideString& JavaScript);
  WideString GetGlobalJavaScript(const WideString& PackageName);
  bool RemoveGlobalJavaScript(const WideString& PackageName);
  int32_t GlobalJavaScriptCount();
  // Index from 1; empty outside the range.
  WideString GlobalJavaScriptPackageName(int32_t Index);
  TPDFStorageMode JavaScriptMode() const { return FJavaScriptMode; }
  void SetJavaScriptMode(TPDFStorageMode Value) { FJavaScriptMode = Value; }

  // --- Properties ---
  bool Changed() const { return FChanged; }
  const ByteString& Version() const { return FVersion; }
  void SetVersion(const ByteString& Value) {
    FVersion = Value;
    FChanged = true;
  }
  // The root /Pages node's /Count (0 when missing or negative), never more
  // than the number of objects.
  int32_t PageCount();
  TPDFPageTree* PageTree() const { return FPageTree; }
  uint32_t PermissionsKey() const { return PermKey; }
  bool Linearized() const { return FLinearized; }
  int32_t ObjCount() const { return static_cast<int32_t>(FIndObjList.size()); }
  int32_t MaxObjNum() const { return FMaxObjNum; }
  TPDFDictionary* Trailer() const { return FTrailer; }
  TPDFStructure* Structure() { return FStructure.get(); }
  // The whole file as loaded. A document loaded from a file reads its
  // objects from the file by position and holds no copy: asking for Source
  // reads the file into memory once (SourceSize and SourceBytes never do).
  const ByteString& Source() const;
  int64_t SourceSize() const;
  // Up to Count bytes of the source from Pos (fewer at its end).
  ByteString SourceBytes(int64_t Pos, int64_t Count) const;
  double Scale() const { return FScale; }
  int32_t Origin() const { return FOrigin; }
  bool NoPagesDict() const { return FNoPagesDict; }
  int32_t PDFAMode() const { return FPDFAMode; }
  bool IsUserPassword() const { return FIsUserPassword; }
  bool IsOwnerPassword() const { return FIsOwnerPassword; }
  bool UseUnsafeLayers() const { return FUseUnsafeLayers; }
  void SetUseUnsafeLayers(bool Value);
  const TPDFIndObj* IndObj(int32_t Index) const { return FIndObjList[static_cast<size_t>(Index)].get(); }

  // --- Data ---
  TZMLSortedUniqueIntegerList XRefObjLoaded;
  std::vector<TPDFXRefEntry> XRefTable;
  int32_t XRefTableIndex = 0;
  int32_t IndexCount = 0;
  std::vector<ByteString> HTMLEquivalentTags;
  int64_t FLastDataPos = 0;
  int64_t FXRefPos = -1;
  std::vector<int64_t> XRefPosList;
  std::vector<std::unique_ptr<TPDFObjectStream>> FObjectStreams;
  std::vector<ByteString> FNoEmbedFontList;
  bool FChanged = false;
  ByteString FVersion;
  // The loaded bytes; empty while they are read from FSourceFile (use
  // Source, SourceSize or SourceBytes rather than this field).
  mutable ByteString FSource;
  std::unique_ptr<TPDFStructure> FStructure;
  std::vector<std::unique_ptr<TPDFIndObj>> FIndObjList;
  std::vector<int32_t> FIndObjIndex;
  std::vector<int32_t> FIndObjKey;
  TPDFDictionary* FTrailer = nullptr;
  TPDFPageTree* FPageTree = nullptr;  // owned; made and freed through the page-tree hooks
  TPDFEncryption FEncryption;
  TPDFEncryption FCachedEncryption;
  WideString FPassword;
  bool FIsUserPassword = false;
  bool FIsOwnerPassword = false;
  bool FLinearized = false;
  bool FHasDefaultHTMLFonts = false;
  double FScale = 1.0;
  int32_t FOrigin = 0;
  int32_t FCompressImages = 0;
  int32_t FCompressFonts = 0;
  int32_t FUseExistingFonts = 0;
  bool FLastImageEMFPlusOnly = false;
  WideString FTempFileName;
  std::unique_ptr<TZembraWideFileStream> FMainFS;
  TPDFStorageMode FJavaScriptMode = smString;
  TZMLExtractionOptions TextExtractOptions;
  bool FUseUnsafeLayers = false;
  bool FNoPagesDict = false;
  int32_t FMaxObjNum = 0;
  ByteString IndObjEncKey;
  ByteString EncryptionKey;
  uint32_t PermKey = 0;
  TPDFPermissions FPermissions;
  TPDFExtraPermissions FExtraPermissions;
  TPDFEncryptionStrength FEncryptionStrength = esStd;
  ByteString OwnerKey;
  ByteString UserKey;
  ByteString OwnerEncKey;
  ByteString UserEncKey;
  ByteString PermsKey;
  ByteString FOwnerPassword;
  ByteString FUserPassword;
  bool FUserPasswordBlank = false;
  bool MalformedPermKey = false;
  bool FormSearched = false;
  TPDFForm* FAcroForm = nullptr;  // owned; read by HasFormData, freed through HookFreeForm
  int32_t FPDFAMode = 0;
  bool FPDFAModePossible = true;
  TZembraProgressEvent FOnProgress;
  bool FillSet = false;
  WideString BreakString = u"\r\n";
  ByteString XFAFormFields;
  WideString SourceFileName;
  uint32_t SourceFileSize = 0;
  // Merging documents and copying pages: state
  // Pages captured by CapturePage; owned.
  std::vector<std::shared_ptr<class TPDFCapturedPage>> CapturedPages;
  // Document resources: state
  TPDFImageList FImages;
  TPDFFontList FFonts;
  // The fonts the last converted picture used (owned by FFonts).
  std::vector<TPDFFont*> FLastImageFontList;
  TPDFFont* HTMLFont[4] = {nullptr, nullptr, nullptr, nullptr};  // owned by FFonts
  std::vector<TPDFStyle> FStyles;
  std::vector<const void*> FTables;  // not made in this build
  std::vector<void*> FImageLists;  // not made in this build
  std::vector<TPDFTransparencyGS> FTransparencyList;
  std::vector<TPDFBlendModeGS> FBlendModeList;
  std::vector<TPDFOverprintGS> FOverprintList;
  std::vector<TPDFSeparationColor> FSeparationColors;
  std::vector<std::unique_ptr<TPDFShader>> FShaders;
  std::vector<std::unique_ptr<TPDFTilingPattern>> FTilingPatterns;

 private:
  void InitDocument();
  void ClearDocument();
  void AddIndObj(TPDFObject* AObj);
  void BuildIndObjIndex();
  int32_t FindIndex(int32_t ObjNum) const;
  void LookupIndObj(TPDFObject* Sender, int32_t ObjNum, int32_t GenNum, TPDFObject*& Obj);
  void RegisterNewIndObj(void* Sender, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj);

  // Loads from the bytes already in FSource (both load entry points).
  TZMLLoadResult LoadSource(const WideString& Password);
  int32_t LoadDocument(const WideString& Password);
  bool CheckHeader();
  bool ReadCrossReference();
  void BuildIndObjList();
  // Repair of a table that cannot be read or trusted.
  bool ObjectHeaderMatches(int32_t AObjNum, int32_t AGenNum, int64_t& APos);
  bool XRefTableTrusted();
  bool RebuildCrossReference();
  bool FXRefRebuilt = false;
  void AddObjectStreamMembers(std::unordered_set<int32_t>& AHave);
  void RecoverTrailer(const TPDFFileScan& AScan);
  // A page tree made of the file's page objects when the catalog has none
  // that can be walked; false when the file has no page objects.
  bool RecoverPageTree();
  void CheckLinearized();
  TPDFObjectStream* GetObjectStream(TPDFIndObj& AStreamObj);
  void ReadEncryptionDict();
  void DecryptReferenced(TPDFObject* Obj, TZMLSortedUniqueIntegerList& Visited, int32_t Depth);
  // Stores D as the new /Encrypt dictionary and makes FileKey the key in use.
  bool InstallEncryptDict(TPDFDictionary* D, const ByteString& FileKey);

  // Hooks of the families built on the document. Until they are attached the
  // page-tree hooks keep no page tree object, the information hook does
  // nothing, and the security hooks use the file core's standard handler.
  void HookMakePageTree(bool AfterLoad);
  void HookFreePageTree();
  void HookFreeForm();
  void HookSelectPage(int32_t PageNumber);
  int32_t HookSelectedPage();
  TPDFDictionary* HookSelectedPageDict();
  void HookCompressPageContent(int32_t PageNumber);

  // Reads the file into FSource and stops reading it by position.
  void MaterializeSource() const;
  // While one lives, small reads of the source file (a load or a save reads
  // every object, mostly in file order) go through the file's block cache.
  class TSourceScan {
   public:
    explicit TSourceScan(const TPDFDocument& ADoc);
    ~TSourceScan();
    TSourceScan(const TSourceScan&) = delete;
    TSourceScan& operator=(const TSourceScan&) = delete;

   private:
    const TPDFDocument& FDoc;
    const TPDFSourceFile* FFile;
  };

  std::unique_ptr<TSmartPDFCrypt> FCrypt;  // standard handler of the loaded file
  // The open file the loaded bytes are read from; nil when they are in FSource.
  mutable std::unique_ptr<TPDFSourceFile> FSourceFile;
  // Data of spilled streams, and the directory it is made in.
  std::unique_ptr<TPDFSpillFile> FSpillFile;
  WideString FSpillDirectory;
  int32_t FParseDepth = 0;                 // nesting of lazy parses (Length references)
  friend class TPDFIndObj;
};

}  // namespace zembra
