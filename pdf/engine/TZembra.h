// The engine object: the one thing the application creates, calls and frees
// to do PDF work.
//
// It owns the open documents (never fewer than one), keeps one of them
// selected together with a selected image and font of that document, hands
// out integer identifiers for objects a caller names later, and leaves a
// numbered code (TZembraErrors.h) in its last-error field. No exception
// leaves an operation: each answers its failure value instead (0, an empty
// text, identifier 0).
//
// The operations come in families, one source file each: the object itself,
// its documents, selection, identifiers, progress and temporary directory
// (TZembra.cpp); units, origin and coordinate conversion (TZembraUnits.cpp).
// Further families add their own TZembra<Family>.cpp and declare their
// operations in a section of this class.
//
// One engine serves the thread that created it; engines share nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pdf/content/PDFGDIPlusSettings.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"
#include "pdf/engine/TZembraErrors.h"
#include "pdf/engine/TZembraRegistry.h"

namespace zembra {

class TPDFDocument;
class TPDFImage;
class TPDFFont;

// The engine's progress report: a percentage, 0 to 100.
using TZembraProgressCallback = std::function<void(int32_t Progress)>;

// What new documents carry as Producer and Creator unless the engine is made
// with another text.
inline constexpr char16_t kZembraDefaultProducer[] = u"Trevalo PDF Engine";

// The engine's version text.
inline constexpr char16_t kZembraLibraryVersion[] = u"8.16";

class TZembra {
 public:
  explicit TZembra(const WideString& ADefaultProducer = kZembraDefaultProducer);
  virtual ~TZembra();
  TZembra(const TZembra&) = delete;
  TZembra& operator=(const TZembra&) = delete;

  // ---------------------------------------------------------------------
  // Engine object, documents, selection and identifiers (TZembra.cpp)

  int32_t LastErrorCode() const { return FLastErrorCode; }
  // Clears the error code; "8.16".
  WideString LibraryVersion();

  int32_t DocumentCount() const;
  // Identifier of the Index-th open document (1-based, opening order); 0
  // outside 1 .. DocumentCount.
  int32_t GetDocumentID(int32_t Index);
  int32_t SelectedDocument();
  // 1, or 0 when the identifier names no open document (nothing changes).
  int32_t SelectDocument(int32_t DocumentID);
  // A new blank one-page document, selected; its identifier, 0 on failure.
  int32_t NewDocument();
  // Closes an open document: 1, or 0 when the identifier names none. The
  // last document is replaced by a new blank one.
  int32_t RemoveDocument(int32_t DocumentID);

  // String-list results handed out by identifier; items count from 1.
  int32_t GetStringListCount(int32_t StringListID);
  WideString GetStringListItem(int32_t StringListID, int32_t ItemIndex);

  // The temporary directory, always ending with "/".
  WideString GetTempPath() const { return FTempPath; }
  // 1 when NewPath exists and passes TestTempPath; on 0 the old path stays.
  int32_t SetTempPath(const WideString& NewPath);
  // 1 when a file can be written and read back in the temporary directory.
  int32_t TestTempPath();

  const WideString& DefaultProducer() const { return FDefaultProducer; }
  const TZembraProgressCallback& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TZembraProgressCallback AOnProgress) { FOnProgress = std::move(AOnProgress); }

  // ---------------------------------------------------------------------
  // Units, origin and coordinate conversion (TZembraUnits.cpp). Both
  // settings belong to the selected document.

  // 0 points, 1 millimetres, 2 inches; other values are taken as 0. Result 1.
  int32_t SetMeasurementUnits(int32_t MeasurementUnits);
  // NewScale points per unit. 0 when NewScale is not a positive finite
  // number (the scale stays), else 1.
  int32_t SetScale(double NewScale);
  // Each unit becomes MultScaleBy times larger. 0 when MultScaleBy is not a
  // positive finite number (the scale stays), else 1.
  int32_t MultiplyScale(double MultScaleBy);
  // 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; values outside
  // 0-3 are taken as 0. Result 1.
  int32_t SetOrigin(int32_t Origin);
  int32_t GetOrigin();

  // ---------------------------------------------------------------------
  // Loading, saving and document information (TZembraLoadSave.cpp)
  // @LOADSAVE-PUBLIC

  // ---------------------------------------------------------------------
  // Security operations (TZembraSecurity.cpp)
  // @SECURITY-PUBLIC
  // Permission value for Encrypt and EncryptFile: bit i is set when the i-th
  // argument is exactly 1 (CanPrint bit 0 ... CanPrintFull bit 7); bits 16-23
  // hold a check byte that those operations verify.
  int32_t EncodePermissions(int32_t CanPrint, int32_t CanCopy, int32_t CanChange, int32_t CanAddNotes,
                            int32_t CanFillFields, int32_t CanCopyAccess, int32_t CanAssemble,
                            int32_t CanPrintFull);
  // Security item 0-13 of the selected document, as an answer code; clears
  // the error code.
  int32_t SecurityInfo(int32_t SecurityItem);
  // 0 not encrypted, 1 standard security, 2 a scheme the handler cannot read.
  int32_t EncryptionStatus();
  // Key length in bits; 0 when not encrypted.
  int32_t EncryptionStrength();
  // 0 not encrypted, 1 RC4, 2 AES 128-bit, 3 AES 256-bit.
  int32_t EncryptionAlgorithm();
  // Sets up encryption of the selected (unencrypted) document, written by the
  // next save. Strength 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit, 3 AES
  // 256-bit. Codes 601, 103, 101, 102, 104.
  int32_t Encrypt(const WideString& Owner, const WideString& User, int32_t Strength, int32_t Permissions);
  // Removes the encryption of the selected document (opened with a
  // password) and selects its current page again; 0, with the document
  // unchanged, when that is impossible. Sets no code.
  int32_t Decrypt();
  // Encrypts the selected (unencrypted) document with the settings carried
  // by a fingerprint of another document; code 103 when already encrypted.
  int32_t EncryptWithFingerprint(const WideString& Fingerprint);
  // The selected document's encryption settings, key included; empty
  // without encryption. A secret: never to be logged or shown.
  WideString GetEncryptionFingerprint();
  // The key that scrambles fingerprints (empty: the engine's default).
  void SetFingerprintKey(const ByteString& AKey) { FFingerprintKey = AKey; }
  // Writes an encrypted copy of InputFileName object by object. Codes 407,
  // 408, 401, 402 (output cannot be replaced, or is the input), 403, 409,
  // 406. The output appears only when complete; on failure an existing
  // output is left as it was.
  int32_t EncryptFile(const WideString& InputFileName, const WideString& OutputFileName, const WideString& Owner,
                      const WideString& User, int32_t Strength, int32_t Permissions);
  // Writes a decrypted copy of InputFileName, opened with Password (user or
  // owner). Codes 401, 402, 403, 409, 405, 404; output as for EncryptFile.
  int32_t DecryptFile(const WideString& InputFileName, const WideString& OutputFileName,
                      const WideString& Password);

  // ---------------------------------------------------------------------
  // File lists, merging and page extraction (TZembraFileLists.cpp)
  // @FILELISTS-PUBLIC

  // ---------------------------------------------------------------------
  // Direct-access operations (TZembraDirectAccess.cpp)
  // @DIRECTACCESS-PUBLIC

  // ---------------------------------------------------------------------
  // Page operations (TZembraPages.cpp)
  // @PAGES-PUBLIC

  // ---------------------------------------------------------------------
  // Image operations (TZembraImages.cpp)
  // @IMAGES-PUBLIC

 protected:
  // ---------------------------------------------------------------------
  // Services every family uses

  void ClearErrorCode() { FLastErrorCode = zeNoError; }
  void SetErrorCode(int32_t ACode) { FLastErrorCode = ACode; }

  // Identifiers. AOwner is the object whose destruction frees AObject (a
  // document for its images, fonts and outline items); its slot is cleared
  // with the owner's.
  template <class T>
  int32_t ObjectToID(T* AObject, const void* AOwner = nullptr) {
    return FIntCasts.ObjectToID(AObject, AOwner);
  }
  void* IDToObject(int32_t AID) const { return FIntCasts.IDToObject(AID); }
  template <class T>
  T* FromID(int32_t AID) const {
    return FIntCasts.FromID<T>(AID);
  }
  // An open document, else null.
  TPDFDocument* DocumentFromID(int32_t AID) const;
  TPDFImage* ImageFromID(int32_t AID) const { return FromID<TPDFImage>(AID); }
  TPDFFont* FontFromID(int32_t AID) const { return FromID<TPDFFont>(AID); }
  // A string-list result the engine holds, else null.
  TZembraStringList* StringListFromID(int32_t AID) const;
  // An analysis result the engine holds, else null.
  TZembraStringList* AnalysisFromID(int32_t AID) const;

  // To be called when a registered object is destroyed: clears its slot and
  // any selection that points at it. A family that empties a document in
  // place (a load into it, a reset) calls ForgetObjectsOwnedBy for it.
  void ForgetObject(const void* AObject);
  // The same for every object registered as owned by AOwner.
  void ForgetObjectsOwnedBy(const void* AOwner);

  // Takes a document made by a family (loaded, extracted), appends it to the
  // open documents and registers it; selects it when ASelect. Its
  // identifier, 0 on failure (the document is then freed).
  int32_t AddDocument(std::unique_ptr<TPDFDocument> ADoc, bool ASelect);

  // Takes a string-list result (items in UTF-8) and answers its identifier.
  int32_t AddStringListResult(std::unique_ptr<TZembraStringList> AList);

  // Progress of the long operations, scaled into the current piece.
  void ReportProgress(int32_t Progress);
  void ReportProgressComplete();

  // Conversions from the selected document's units and origin to points
  // from the selected page's lower-left corner, and back.
  double LengthToPoints(double AValue) const;
  double XToPoints(double AX);
  double YToPoints(double AY);
  double LengthFromPoints(double AValue) const;
  double XFromPoints(double AX);
  double YFromPoints(double AY);
  // Size of the selected page in points.
  double SelectedPageWidth();
  double SelectedPageHeight();

  // ---------------------------------------------------------------------
  // State

  std::vector<std::unique_ptr<TPDFDocument>> FDocs;  // never empty
  TPDFDocument* FSelDoc = nullptr;                   // one of FDocs
  TPDFImage* FSelImage = nullptr;                    // owned by FSelDoc, or none
  TPDFFont* FSelFont = nullptr;                      // owned by FSelDoc, or none
  int32_t FLastErrorCode = zeNoError;
  std::vector<std::unique_ptr<TZembraStringList>> FAnalysisInfo;
  // Named file lists: each item's text is the list name, its object a
  // TZembraStringList of UTF-8 file names that this engine owns.
  TZembraStringList FFileLists;
  WideString FTempPath;
  TZembraProgressCallback FOnProgress;
  double FSubProgressScale = 0.0;
  int32_t FSubProgressOffset = 0;
  int32_t FSubProgressPiece = 1;
  int32_t FSubProgressCount = 1;
  int32_t FLastProgress = 0;
  ByteString FLastRenderError;
  TGDIPlusSettings FGDIPlusSettings;
  int32_t FJPEGQuality = 75;
  TZembraStringList FPrintTitles;
  TZembraStringList FCustomPrinters;
  int32_t FMetafileWidth = 0;
  int32_t FMetafileHeight = 0;
  WideString FPrintToFile;
  ByteString FPrinterDevMode;
  bool FPrinterStatusNeeded = false;
  bool FPrinterStartPaused = false;
  int32_t FPrinterJobID = 0;
  ByteString FPrinterJobPrinterName;
  ByteString FCompatibility;
  int32_t FRenderDCOffsetX = 0;
  int32_t FRenderDCOffsetY = 0;
  bool FRenderDCErasePage = true;
  double FRenderScale = 1.0;
  int32_t FFindImagesMode = 1;
  TZembraStringList FNoEmbedFontList;
  int32_t FRenderCropType = 2;
  bool FUseCairo = false;
  uint32_t FPNGTransparencyColor = 0xFFFFFF;
  bool FHasPNGTransparency = false;
  std::vector<std::unique_ptr<TZembraStringList>> FStringLists;
  TZembraRegistry FIntCasts;
  WideString FDefaultProducer;
  // Loading, saving and document information: state
  // @LOADSAVE-STATE
  // Security operations: state
  // @SECURITY-STATE
  ByteString FFingerprintKey;  // empty: the document's default key
  // File lists, merging and page extraction: state
  // @FILELISTS-STATE
  // Direct-access operations: state
  // @DIRECTACCESS-STATE
  // Page operations: state
  // @PAGES-STATE
  // Image operations: state
  // @IMAGES-STATE

 private:
  // A new blank document with its information entries; null on failure.
  std::unique_ptr<TPDFDocument> MakeBlankDocument();
  // Makes ADoc the selected document and picks its first image and font.
  void DoSelectDocument(TPDFDocument* ADoc);
  int32_t IndexOfDocument(const TPDFDocument* ADoc) const;
};

// The class the application derives from; it adds nothing.
class TZembra0816 : public TZembra {
 public:
  using TZembra::TZembra;
};

}  // namespace zembra
