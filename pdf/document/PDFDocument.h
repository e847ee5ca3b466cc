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
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFDocument;
class TPDFPageTree;
class TPDFSourceFile;
class TPDFForm;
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
enum TZMLLoadResult { lrOkay = 0, lrWrongPassword = 1, lrError = 2 };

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
  // Decrypts strings and streams in place once, when the document can.
  void Decrypt();
  // Encrypts strings and streams in place when marked decrypted.
  void Encrypt();
  // Turns the parsed value back into source text and drops it.
  void Recode();

  bool Decrypted() const { return FDecrypted; }
  int32_t ObjNum() const { return FObjNum; }
  int32_t GenNum() const { return FGenNum; }
  bool Decoded() const { return FDecoded; }
  bool Recoded() const { return FRecoded; }
  bool Compact() const { return FCompact; }

  // Finds the stream data of the text that follows "obj": AStart is the
  // 0-based start of the data in AText and ALength its byte count. With
  // ATransient an indirect /Length whose object is not parsed yet is read
  // without parsing that object into the document.
  bool FindStreamData(const ByteString& AText, int64_t& AStart, int64_t& ALength, bool ATransient = false);
  void ParseSource();
  // The value the object's source parses to, made in AStructure and not
  // stored anywhere (nothing of the object's state changes). ATransient as
  // for FindStreamData.
  TPDFObject* ParseValue(TPDFStructure* AStructure, bool ATransient = false);
  // The text Output gives for AValue as object ObjNum GenNum.
  static ByteString OutputText(int32_t ObjNum, int32_t GenNum, const TPDFObject* AValue);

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
  void DecryptObject(const ByteString& Key, TPDFObject* Obj);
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
  // @INFO-PUBLIC

  // --- Merging documents and copying pages (PDFDocumentMerge.cpp) ---
  // @MERGE-PUBLIC

  // --- Page tree operations (PDFPageTreeOps.cpp) ---
  // @PAGEOPS-PUBLIC

  // --- Interactive form (PDFForm.cpp) ---
  // @FORM-PUBLIC

  // --- Document resources (PDFDocumentResources.cpp) ---
  // @RESOURCES-PUBLIC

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
  WideString FTempFileName;
  std::unique_ptr<TZembraWideFileStream> FMainFS;
  TPDFStorageMode FJavaScriptMode = smString;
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
  TPDFForm* FAcroForm = nullptr;  // owned by the form family once it exists
  int32_t FPDFAMode = 0;
  bool FPDFAModePossible = true;
  TZembraProgressEvent FOnProgress;
  bool FillSet = false;
  WideString BreakString = u"\r\n";
  ByteString XFAFormFields;
  WideString SourceFileName;
  uint32_t SourceFileSize = 0;
  // Document information and catalog entries: state
  // @INFO-STATE
  // Merging documents and copying pages: state
  // @MERGE-STATE
  // Page tree operations: state
  // @PAGEOPS-STATE
  // Interactive form: state
  // @FORM-STATE
  // Document resources: state
  // @RESOURCES-STATE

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

  std::unique_ptr<TSmartPDFCrypt> FCrypt;  // standard handler of the loaded file
  // The open file the loaded bytes are read from; nil when they are in FSource.
  mutable std::unique_ptr<TPDFSourceFile> FSourceFile;
  int32_t FParseDepth = 0;                 // nesting of lazy parses (Length references)
  friend class TPDFIndObj;
};

}  // namespace zembra
