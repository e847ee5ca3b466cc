// The engine object: the one thing the application creates, calls and frees
// to do PDF work.
//
// It owns the open documents (never fewer than one), keeps one of them
// selected together with a selected image and font of that document, hands
// out integer identifiers for objects a caller names later, and leaves a
// numbered code (TZembraErrors.h) in its last-error field. No exception
// leaves an operation: each runs through the guard (Guard below) and answers
// its failure value instead (0, an empty text, identifier 0), keeping the
// exception's message as the last-error text.
//
// The operations come in families, one source file each: the object itself,
// its documents, selection, identifiers, progress and temporary directory
// (TZembra.cpp); units, origin and coordinate conversion (TZembraUnits.cpp);
// loading, saving and information (TZembraLoadSave.cpp); security
// (TZembraSecurity.cpp); file lists, merging and extraction
// (TZembraFileLists.cpp); direct access (TZembraDirectAccess.cpp); pages
// (TZembraPages.cpp); images (TZembraImages.cpp); fonts (TZembraFonts.cpp);
// rendering settings (TZembraRender.cpp); drawing and text
// (TZembraDrawing.cpp, TZembraText.cpp); metafiles (TZembraMetafiles.cpp);
// outlines (TZembraOutlines.cpp); annotations (TZembraAnnotations.cpp); form
// fields (TZembraForms.cpp); JavaScript, optional content, objects, embedded
// files and settings (TZembraJavaScript.cpp and its neighbours). Each family
// declares its operations in a section of this class, in that order; the
// services they share and the guard follow in the private part.
//
// The codes' names (TZembraErrors.h) and the reader of PDF dates
// (ZembraDates.h) come with this header, for callers that show what the
// engine answers.
//
// One engine serves the thread that created it; engines share nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "pdf/core/ZembraDates.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"
#include "pdf/engine/TZembraErrors.h"
#include "pdf/engine/TZembraRegistry.h"

namespace zembra {

class TPDFDocument;
class TPDFImage;
class TPDFFont;
class TStream;
class TSmartPDFLink;
class TPDFIndRef;
class TPDFField;
struct TZembraState;
struct TZembraTestAccess;
class TPDFMetafileCanvas;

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

  int32_t LastErrorCode() const;
  // The message of the last exception an operation stopped (the reason
  // behind its failure or code); cleared with the code.
  WideString LastErrorText() const;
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
  WideString GetTempPath() const;
  // 1 when NewPath exists and passes TestTempPath; on 0 the old path stays.
  int32_t SetTempPath(const WideString& NewPath);
  // 1 when a file can be written and read back in the temporary directory.
  int32_t TestTempPath();

  const WideString& DefaultProducer() const noexcept;
  const TZembraProgressCallback& OnProgress() const noexcept;
  void SetOnProgress(TZembraProgressCallback AOnProgress);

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
  // A PDF file, stream (from its current position) or byte string loaded as a
  // new document, which becomes selected: 1, or 0 with 401 (unreadable), 404
  // (wrong password) or 413 (encryption the handler cannot read); a failed
  // load adds nothing. LoadFromFile of a file
  // that does not exist or cannot be opened answers 0 and leaves the code.
  int32_t LoadFromFile(const WideString& FileName, const WideString& Password);
  // What LoadFromFile answers for the file (1, or 0 with the same code),
  // found without adding the document: the file is read where it lies, the
  // parts a load reads, and the document is dropped.
  int32_t ProbeLoadFromFile(const WideString& FileName, const WideString& Password);
  int32_t LoadFromStream(TStream& InStream, const WideString& Password);
  int32_t LoadFromString(const ByteString& Source, const WideString& Password);
  // Stamp ModDate and write the selected document. SaveToFile replaces the
  // target only when the whole file was written (1), else 0 with 403 and the
  // old file stays. SaveToString answers the file's bytes, empty with 999 on
  // failure; SaveToStream writes them at the stream's position: 1 when there
  // were any and the stream took all of them (403 when it did not).
  int32_t SaveToFile(const WideString& FileName);
  ByteString SaveToString();
  int32_t SaveToStream(TStream& OutStream);

  // Key 0: the version text; 1-8: Author, Title, Subject, Keywords, Creator,
  // Producer, CreationDate, ModDate; other keys: empty.
  WideString GetInformation(int32_t Key);
  // Key 0 takes the versions "1.0" to "1.7"; keys 1-6 store a text. 1 when
  // GetInformation now answers NewValue; a key outside 0-6 gives 202.
  int32_t SetInformation(int32_t Key, const WideString& NewValue);
  // Information entries other than the six standard ones (those answer empty
  // and 0); RemoveCustomInformation removes any entry.
  WideString GetCustomInformation(const WideString& Key);
  int32_t SetCustomInformation(const WideString& Key, const WideString& NewValue);
  int32_t RemoveCustomInformation(const WideString& Key);
  // Location 1: custom information keys; 2: custom catalog keys.
  WideString GetCustomKeys(int32_t Location);
  // Catalog entries other than the standard ones.
  WideString GetCatalogInformation(const WideString& Key);
  int32_t SetCatalogInformation(const WideString& Key, const WideString& NewValue);
  // Raw data of location 1 (information) or 2 (catalog). Options of a catalog
  // entry: 1 stream, 2 compressed stream, other values a string.
  ByteString RetrieveCustomDataToString(const ByteString& Key, int32_t Location);
  int32_t StoreCustomDataFromString(const ByteString& Key, const ByteString& NewValue, int32_t Location,
                                    int32_t Options);
  // Writes the data to FileName (replaced only when there is data and all of
  // it was written); 1, or 0 (with 403 when writing failed).
  int32_t RetrieveCustomDataToFile(const WideString& Key, const WideString& FileName, int32_t Location);
  int32_t StoreCustomDataFromFile(const WideString& Key, const WideString& FileName, int32_t Location,
                                  int32_t Options);
  WideString GetBaseURL();
  int32_t SetBaseURL(const WideString& NewBaseURL);
  int32_t IsTaggedPDF();
  int32_t RemoveUsageRights();

  // 0 SinglePage .. 5 TwoPageRight, 6 none (values outside 0-6 are taken as 0).
  int32_t SetPageLayout(int32_t NewPageLayout);
  int32_t GetPageLayout();
  // 0 UseNone .. 5 UseAttachments (values outside 0-5 are taken as 0).
  int32_t SetPageMode(int32_t NewPageMode);
  int32_t GetPageMode();
  // Options 1-16 (HideToolbar .. NumCopies); 0 for an option or value
  // outside its list.
  int32_t SetViewerPreferences(int32_t Option, int32_t NewValue);
  int32_t GetViewerPreferences(int32_t Option);
  int32_t SetOpenActionMenu(const WideString& MenuItem);
  int32_t SetPageActionMenu(const WideString& MenuItem);
  // Style 0 no numbering, 1 D, 2 R, 3 r, 4 A, 5 a; other styles give 0.
  int32_t AddPageLabels(int32_t Start, int32_t Style, int32_t Offset, const WideString& Prefix);
  WideString GetPageLabel(int32_t Page);
  int32_t ClearPageLabels();
  int32_t SetDocumentMetadata(const WideString& XMP);
  WideString GetDocumentMetadata();
  // Metadata of a file read without loading it: 401 unreadable, 409 not a
  // PDF, 404 wrong password.
  WideString GetFileMetadata(const WideString& InputFileName, const WideString& Password);

  // Analysis of a file read without loading it: the identifier of a list of
  // 44 texts, 0 on failure (401, 409, 404).
  int32_t AnalyseFile(const WideString& InputFileName, const WideString& Password);
  // Item 0-43 of an analysis; empty for an invalid identifier or item.
  WideString GetAnalysisInfo(int32_t AnalysisID, int32_t AnalysisItem);
  int32_t DeleteAnalysis(int32_t AnalysisID);

  // ---------------------------------------------------------------------
  // Security operations (TZembraSecurity.cpp)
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
  void SetFingerprintKey(const ByteString& AKey);
  // Writes an encrypted copy of InputFileName object by object. Codes 407,
  // 408, 401, 402 (output cannot be replaced, or is the input), 403, 409
  // (not readable, or its page tree does not resolve), 406. The output appears
  // only when complete; on failure an existing output is left as it was.
  int32_t EncryptFile(const WideString& InputFileName, const WideString& OutputFileName, const WideString& Owner,
                      const WideString& User, int32_t Strength, int32_t Permissions);
  // Writes a decrypted copy of InputFileName, opened with Password (user or
  // owner). Codes 401, 402, 403, 409, 405, 413, 404; output as for
  // EncryptFile.
  int32_t DecryptFile(const WideString& InputFileName, const WideString& OutputFileName,
                      const WideString& Password);

  // ---------------------------------------------------------------------
  // File lists, merging and page extraction (TZembraFileLists.cpp)
  // Named lists of file names (names matched without regard to case).
  int32_t AddToFileList(const WideString& ListName, const WideString& FileName);
  int32_t ClearFileList(const WideString& ListName);
  int32_t FileListCount(const WideString& ListName);
  WideString FileListItem(const WideString& ListName, int32_t Index);
  // Merges the listed files into OutputFileName: the number of files merged,
  // 0 on failure (no output is written unless every file was merged).
  int32_t MergeFileList(const WideString& ListName, const WideString& OutputFileName);
  // The same for the files that can be read; one message per file goes to the
  // list ListName + "Result".
  int32_t MergeFileListFast(const WideString& ListName, const WideString& OutputFileName);
  int32_t MergeFiles(const WideString& FirstFileName, const WideString& SecondFileName,
                     const WideString& OutputFileName);
  int32_t MergeStreams(TStream& FirstStream, TStream& SecondStream, TStream& OutputStream);
  // Merges an open document into the selected one.
  int32_t MergeDocument(int32_t DocumentID);
  // Writes the pages of RangeList ("5,1-3,3", "9-7") of InputFileName, in
  // that order, to OutputFileName; an encrypted input stays encrypted. A
  // page tree in which not every page is found answers 409.
  int32_t ExtractFilePages(const WideString& InputFileName, const WideString& Password,
                           const WideString& OutputFileName, const WideString& RangeList);
  // The content stream text of one page of a file.
  ByteString ExtractFilePageContentToString(const WideString& InputFileName, const WideString& Password,
                                            int32_t Page);

  // ---------------------------------------------------------------------
  // Direct-access operations (TZembraDirectAccess.cpp)
  // Files that stay on disk, read object by object. A file handle names an
  // open file; page references and captured pages of a file are further
  // identifiers. Positions and sizes are points. Every member answers its
  // failure value for an invalid handle or a page reference of another file.
  int32_t DAOpenFile(const WideString& InputFileName, const WideString& Password);
  int32_t DAOpenFileReadOnly(const WideString& InputFileName, const WideString& Password);
  // The caller keeps the stream, which must outlive the handle.
  int32_t DAOpenFromStream(TStream* InStream, const WideString& Password);
  int32_t DACloseFile(int32_t FileHandle);
  // Writes the whole file anew (never over its own input) and closes the handle.
  int32_t DASaveAsFile(int32_t FileHandle, const WideString& OutputFileName);
  int32_t DASaveToStream(int32_t FileHandle, TStream* OutStream);
  // Appends an incremental update to the input and closes the handle; 2 for
  // a file opened read-only. When writing the update fails it is taken off
  // the file again and the answer is 0 with 403.
  int32_t DAAppendFile(int32_t FileHandle);
  WideString DAGetInformation(int32_t FileHandle, const WideString& Key);
  int32_t DASetInformation(int32_t FileHandle, const WideString& Key, const WideString& NewValue);
  int32_t DAGetPageCount(int32_t FileHandle);
  int32_t DANewPages(int32_t FileHandle, int32_t PageCount);
  int32_t DANewPage(int32_t FileHandle);
  int32_t DAFindPage(int32_t FileHandle, int32_t Page);
  int32_t DAHidePage(int32_t FileHandle, int32_t PageRef);
  int32_t DAMovePage(int32_t FileHandle, int32_t PageRef, int32_t TargetPageRef, int32_t Options);
  int32_t DAPageRotation(int32_t FileHandle, int32_t PageRef);
  int32_t DARotatePage(int32_t FileHandle, int32_t PageRef, int32_t Angle, int32_t Options);
  double DAGetPageWidth(int32_t FileHandle, int32_t PageRef);
  double DAGetPageHeight(int32_t FileHandle, int32_t PageRef);
  int32_t DASetPageSize(int32_t FileHandle, int32_t PageRef, double PntWidth, double PntHeight);
  double DAGetPageBox(int32_t FileHandle, int32_t PageRef, int32_t BoxIndex, int32_t Dimension);
  int32_t DASetPageBox(int32_t FileHandle, int32_t PageRef, int32_t BoxIndex, double X1, double Y1, double X2,
                       double Y2);
  int32_t DAHasPageBox(int32_t FileHandle, int32_t PageRef, int32_t BoxIndex);
  int32_t DACapturePage(int32_t FileHandle, int32_t PageRef);
  int32_t DACapturePageEx(int32_t FileHandle, int32_t PageRef, int32_t Options);
  int32_t DADrawCapturedPage(int32_t FileHandle, int32_t DACaptureID, int32_t DestPageRef, double PntLeft,
                             double PntBottom, double PntWidth, double PntHeight);
  int32_t DADrawRotatedCapturedPage(int32_t FileHandle, int32_t DACaptureID, int32_t DestPageRef, double PntLeft,
                                    double PntBottom, double PntWidth, double PntHeight, double Angle);
  ByteString DAGetPageContentToString(int32_t FileHandle, int32_t PageRef);
  int32_t DAGetAnnotationCount(int32_t FileHandle, int32_t PageRef);
  int32_t DAGetObjectCount(int32_t FileHandle);
  ByteString DAGetObjectToString(int32_t FileHandle, int32_t ObjectNumber);
  int32_t DAGetFormFieldCount(int32_t FileHandle);
  WideString DAGetFormFieldTitle(int32_t FileHandle, int32_t FieldIndex);
  WideString DAGetFormFieldValue(int32_t FileHandle, int32_t FieldIndex);
  int32_t DAEmbedFileStreams(int32_t FileHandle, const WideString& RootPath);
  int32_t DARemoveUsageRights(int32_t FileHandle);
  int32_t DAReleaseImageList(int32_t FileHandle, int32_t ImageListID);
  int32_t DASetTextExtractionWordGap(double NewWordGap);
  int32_t DASetTextExtractionOptions(int32_t OptionID, int32_t NewValue);
  int32_t DASetTextExtractionArea(double Left, double Top, double Width, double Height);
  int32_t DASetTextExtractionScaling(int32_t Options, double Horizontal, double Vertical);

  // ---------------------------------------------------------------------
  // Page operations (TZembraPages.cpp)
  // Page numbers and content-stream numbers count from 1. Results are 1 or a
  // value on success and 0 (or an empty text) on failure; only the copying
  // operations set an error code (412).
  int32_t PageCount();
  int32_t SelectedPage();
  // 1 when PageNumber is now the selected page.
  int32_t SelectPage(int32_t PageNumber);
  // Appends a page of the selected page's size and selects it; its number.
  int32_t NewPage();
  // 1-99,999 pages appended; the new page count.
  int32_t NewPages(int32_t PageCount);
  // 1-9,999 pages inserted before StartPage; the new page count.
  int32_t InsertPages(int32_t StartPage, int32_t PageCount);
  // At least one page always remains; the new page count.
  int32_t DeletePages(int32_t StartPage, int32_t PageCount);
  int32_t ClonePages(int32_t StartPage, int32_t EndPage, int32_t RepeatCount);
  // Moves the selected page; 0 (nothing moved) for a target outside
  // 1 .. page count or equal to the current position.
  int32_t MovePage(int32_t NewPosition);
  int32_t HidePage();
  int32_t RotatePage(int32_t PageRotation);
  int32_t PageRotation();
  double PageWidth();
  double PageHeight();
  int32_t SetPageDimensions(double NewPageWidth, double NewPageHeight);
  // One of the 49 paper names ("A4", "LETTER", ...), optionally with the
  // word LANDSCAPE.
  int32_t SetPageSize(const WideString& PaperName);
  int32_t SetCropBox(double Left, double Top, double Width, double Height);
  // BoxType 1 MediaBox, 2 CropBox, 3 BleedBox, 4 TrimBox, 5 ArtBox;
  // Dimension 0 left, 1 top, 2 width, 3 height, 4 right, 5 bottom.
  int32_t SetPageBox(int32_t BoxType, double Left, double Top, double Width, double Height);
  double GetPageBox(int32_t BoxType, int32_t Dimension);
  int32_t HasPageBox(int32_t BoxType);
  int32_t SetPageThumbnail();
  // CS 1 DeviceRGB, 2 DeviceCMYK.
  int32_t SetPageTransparencyGroup(int32_t CS, int32_t Isolate, int32_t Knockout);
  WideString GetPageColorSpaces(int32_t Options);
  int32_t AddLGIDictToPage(const WideString& DictContent);
  int32_t DeletePageLGIDict(int32_t DictIndex);
  WideString GetPageLGIDictContent(int32_t DictIndex);
  int32_t GetPageLGIDictCount();
  // Only 0 is taken: the page loses its rotation and its crop box moves to
  // the origin, content and annotations turned to match.
  int32_t NormalizePage(int32_t NormalizeOptions);
  int32_t CompressContent();
  int32_t CompressPage();
  int32_t BeginPageUpdate();
  int32_t EndPageUpdate();

  // Content streams of the selected page.
  int32_t ContentStreamCount();
  int32_t SelectContentStream(int32_t NewIndex);
  int32_t NewContentStream();
  int32_t DeleteContentStream();
  int32_t MoveContentStream(int32_t FromPosition, int32_t ToPosition);
  int32_t CombineContentStreams();
  int32_t EditableContentStream();
  int32_t ContentStreamSafe();
  int32_t UseUnsafeContentStreams(int32_t SafetyLevel);
  ByteString GetContentStreamToString();
  int32_t SetContentStreamFromString(const ByteString& Source);
  ByteString GetPageContentToString();
  int32_t SetPageContentFromString(const ByteString& Source);
  int32_t EncapsulateContentStream();
  // Replaces every occurrence of Tag in the page content (the search resumes
  // after each inserted value); the number of replacements.
  int32_t ReplaceTag(const WideString& Tag, const WideString& NewValue);
  int32_t RemoveSharedContentStreams();

  // Copying and capturing pages (they need the document's page copying).
  int32_t ExtractPages(int32_t StartPage, int32_t PageCount);
  int32_t ExtractPageRanges(const WideString& RangeList);
  int32_t CopyPageRanges(int32_t DocumentID, const WideString& RangeList);
  int32_t CapturePage(int32_t Page);
  int32_t CapturePageEx(int32_t Page, int32_t Options);
  int32_t DrawCapturedPage(int32_t CaptureID, double Left, double Top, double Width, double Height);
  int32_t DrawRotatedCapturedPage(int32_t CaptureID, double Left, double Bottom, double Width, double Height,
                                  double Angle);
  int32_t SetCapturedPageTransparencyGroup(int32_t CaptureID, int32_t CS, int32_t Isolate, int32_t Knockout);

  // ---------------------------------------------------------------------
  // Image operations (TZembraImages.cpp)
  // Images belong to the selected document; adding one selects it. Results
  // are 1, an identifier or a value on success and 0 on failure.
  int32_t AddImageFromFile(const WideString& FileName, int32_t Options);
  int32_t AddImageFromStream(TStream& InStream, int32_t Options);
  int32_t AddImageFromString(const ByteString& Source, int32_t Options);
  // DataLength bytes from Offset of the file; both must lie inside it.
  int32_t AddImageFromFileOffset(const WideString& FileName, int64_t Offset, int64_t DataLength, int32_t Options);
  int32_t GetImagePageCount(const WideString& FileName);
  int32_t GetImagePageCountFromString(const ByteString& Source);
  int32_t ImageCount();
  // Index counts from 1.
  int32_t GetImageID(int32_t Index);
  int32_t SelectImage(int32_t ImageID);
  int32_t SelectedImage();
  int32_t ImageWidth();
  int32_t ImageHeight();
  int32_t ImageType();
  int32_t ImageFillColor();
  int32_t ImageHorizontalResolution();
  int32_t ImageVerticalResolution();
  int32_t ImageResolutionUnits();
  int32_t SetImageResolution(int32_t Horizontal, int32_t Vertical, int32_t Units);
  // The rectangle extends down from Top, in the document's units and origin.
  int32_t DrawImage(double Left, double Top, double Width, double Height);
  // Scale points per pixel; 0 for a scale that is not a positive finite number.
  int32_t DrawScaledImage(double Left, double Top, double Scale);
  int32_t DrawRotatedImage(double Left, double Bottom, double Width, double Height, double Angle);
  int32_t DrawImageMatrix(double M11, double M12, double M21, double M22, double MDX, double MDY);
  // HAlign and VAlign 0-2, Rotate 0-3 (none, 90, -90, 180 degrees).
  int32_t FitImage(double Left, double Top, double Width, double Height, int32_t HAlign, int32_t VAlign,
                   int32_t Rotate);
  int32_t SetImageMask(double FromRed, double FromGreen, double FromBlue, double ToRed, double ToGreen,
                       double ToBlue);
  int32_t SetImageMaskCMYK(double FromC, double FromM, double FromY, double FromK, double ToC, double ToM,
                           double ToY, double ToK);
  int32_t SetImageAsMask(int32_t MaskType);
  int32_t SetImageMaskFromImage(int32_t ImageID);
  int32_t ReverseImage(int32_t Reset);
  int32_t ReplaceImage(int32_t OriginalImageID, int32_t NewImageID);
  int32_t ClearImage(int32_t ImageID);
  // Frees the image; the selection and its identifier no longer name it.
  int32_t ReleaseImage(int32_t ImageID);
  int32_t ReleaseImageList(int32_t ImageListID);
  int32_t SaveImageToFile(const WideString& FileName);
  int32_t SaveImageToStream(TStream& OutStream);
  ByteString SaveImageToString();
  int32_t CompressImages(int32_t Compress);
  int32_t SetJPEGQuality(int32_t Quality);
  int32_t SetPNGTransparencyColor(int32_t RedByte, int32_t GreenByte, int32_t BlueByte);
  int32_t SetFindImagesMode(int32_t NewFindImagesMode);

  // ---------------------------------------------------------------------
  // Font operations (TZembraFonts.cpp)
  // Fonts belong to the selected document. Adding a font selects it (as
  // SelectFont does) and answers its identifier, 0 when the document did not
  // make it. The queries and edits act on the selected font and answer 0 (or
  // an empty text) when none is selected.
  // StandardFontID 0-13: Courier, -Bold, -BoldOblique, -Oblique, Helvetica
  // (the same four), Times-Roman, -Bold, -Italic, -BoldItalic, Symbol,
  // ZapfDingbats.
  int32_t AddStandardFont(int32_t StandardFontID);
  // An installed font by name ("Family [Bold] {1250}"); Embed 1 or 2 embeds
  // it (2 also when its licence asks not to be embedded: a font whose licence
  // forbids embedding is referenced instead).
  int32_t AddTrueTypeFont(const WideString& FontName, int32_t Embed);
  // A font file, read through the font layer's private registration; CFF
  // outlines make an OpenType font.
  int32_t AddTrueTypeFontFromFile(const WideString& FileName);
  // Options must be 0.
  int32_t AddOpenTypeFontFromFile(const WideString& FileName, int32_t Options);
  // A Type 3 font of the distinct characters of SubsetChars (at most 255);
  // CharsetIndex 1-19.
  int32_t AddSubsettedFont(const WideString& FontName, int32_t CharsetIndex, const WideString& SubsetChars);
  // A Type0 font embedding a subset with the distinct characters of SubsetChars.
  int32_t AddTrueTypeSubsettedFont(const WideString& FontName, const WideString& SubsetChars, int32_t Options);
  // CJKFontID 1-4.
  int32_t AddCJKFont(int32_t CJKFontID);
  int32_t SelectFont(int32_t FontID);
  int32_t SelectedFont();
  int32_t FontCount();
  // Index counts from 1.
  int32_t GetFontID(int32_t Index);
  WideString FontName();
  WideString FontFamily();
  WideString FontReference();
  // The font's kind + 1: 1 unknown, 2 standard, 3 TrueType referenced, 4
  // TrueType embedded, 5 packaged, 6 Type 1, 7 subset, 8 Type 3, 9 CID Type 1,
  // 10 CID TrueType, 11 CJK.
  int32_t FontType();
  int32_t GetFontObjectNumber();
  // Stored (encoded) byte length of the embedded TrueType program.
  int32_t FontSize();
  int32_t FontHasKerning();
  int32_t CharWidth(int32_t CharCode);
  int32_t SetCharWidth(int32_t CharCode, int32_t NewWidth);
  int32_t SetFontFlags(int32_t Fixed, int32_t Serif, int32_t Symbolic, int32_t Script, int32_t Italic,
                       int32_t AllCap, int32_t SmallCap, int32_t ForceBold);
  // 0 and 5 remove the named encoding, 1 MacRoman, 2 WinAnsi, 4 MacExpert.
  int32_t SetFontEncoding(int32_t Encoding);
  // 1 MacRoman, 2 WinAnsi, 3 MacExpert, 5 none, 0 anything else.
  int32_t GetFontEncoding();
  int32_t SaveFontToFile(const WideString& FileName);
  int32_t CompressFonts(int32_t Compress);
  int32_t HasFontResources();
  int32_t FindFonts();
  int32_t ReplaceFonts();
  // Options 0: quoted names separated by commas; 1: one name per CR LF line.
  WideString GetInstalledFontsByCharset(int32_t CharsetIndex, int32_t Options);
  WideString GetInstalledFontsByCodePage(int32_t CodePage, int32_t Options);
  // Encoding 2 (WinAnsi) only: its characters in ascending order.
  WideString GetUnicodeCharactersFromEncoding(int32_t Encoding);
  // Names of fonts that conversions must not embed; compared without regard
  // to case; indexes count from 1.
  int32_t NoEmbedFontListAdd(const WideString& FontName);
  int32_t NoEmbedFontListCount();
  WideString NoEmbedFontListGet(int32_t Index);
  int32_t NoEmbedFontListRemoveIndex(int32_t Index);
  int32_t NoEmbedFontListRemoveName(const WideString& FontName);
  int32_t NoEmbedFontListRemoveAll();

  // ---------------------------------------------------------------------
  // Rendering settings and raster conversions (TZembraRender.cpp)
  // The settings are kept on the engine for the page renderer and the image
  // paths that rasterise through the raster device.
  // 1 the GDI+ layer, 2 cairo; the ID, or 0 for another value.
  int32_t SelectRenderer(int32_t RendererID);
  // The cairo library is loaded on trial and released; 1 when it could be
  // loaded (the name is then kept), else 0.
  int32_t SetCairoFileName(const WideString& FileName);
  // An existing file becomes the GDI+ library file; 1, else 0.
  int32_t SetGDIPlusFileName(const WideString& DLLFileName);
  // Option 0 UseGDIPlus, 1 Smoothing, 2 AccurateInterpolation, 3 SmoothImages,
  // 4 ProcessNullPath (each 0 or 1), 5 MonoThreshold (0-255); 1, or 0 for
  // another option or value.
  int32_t SetGDIPlusOptions(int32_t OptionID, int32_t NewValue);
  int32_t SetRenderScale(double NewScale);
  double GetRenderScale();
  int32_t SetRenderDCOffset(int32_t NewOffsetX, int32_t NewOffsetY);
  int32_t SetRenderDCErasePage(int32_t NewErasePage);
  // 1-5; 1, else 0.
  int32_t SetRenderCropType(int32_t NewCropType);
  WideString LastRenderError();
  // An image file as a bilevel CCITT Group 4 TIFF through the GDI+ layer,
  // with the engine's monochrome threshold; 1, else 0 (the reason in
  // LastRenderError).
  int32_t ConvertStreamToG4(TStream& InStream, TStream& OutStream);

  // ---------------------------------------------------------------------
  // Vector graphics (TZembraDrawing.cpp); text drawing, measurement and
  // formatting (TZembraText.cpp)
  // Everything draws on the selected page through its painter. Positions
  // and lengths are in the document's units and origin; angles in degrees.
  // DrawOptions and PathOptions: 0 outline, 1 fill, 2 both, other values
  // neither (3 for the arcs: both, closed by the chord). Results are 1 for
  // success and 0 for failure; members that the document's PDF/A mode
  // forbids answer 0 with 601. An argument that is not a finite number, or
  // a size that draws nothing visible in a way that cannot be written
  // (a radius or scale of 0), answers 0 and writes nothing.
  int32_t StartPath(double StartX, double StartY);
  int32_t MovePath(double NewX, double NewY);
  int32_t AddLineToPath(double EndX, double EndY);
  int32_t AddCurveToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY);
  // Turns about the centre from the current point; positive clockwise on
  // the page. 0 for an angle of 0.
  int32_t AddArcToPath(double CenterX, double CenterY, double TotalAngle);
  int32_t ClosePath();
  int32_t DrawPath(int32_t PathOptions);
  int32_t DrawPathEvenOdd(int32_t PathOptions);
  int32_t SetClippingPath();
  int32_t SetClippingPathEvenOdd();
  int32_t DrawLine(double StartX, double StartY, double EndX, double EndY);
  int32_t DrawBox(double Left, double Top, double Width, double Height, int32_t DrawOptions);
  int32_t DrawRotatedBox(double Left, double Bottom, double Width, double Height, double Angle, int32_t DrawOptions);
  int32_t DrawRoundedBox(double Left, double Top, double Width, double Height, double Radius, int32_t DrawOptions);
  int32_t DrawCircle(double XPos, double YPos, double Radius, int32_t DrawOptions);
  int32_t DrawEllipse(double XPos, double YPos, double Width, double Height, int32_t DrawOptions);
  // 0 when the angles lie more than a turn apart.
  int32_t DrawArc(double XPos, double YPos, double Radius, double StartAngle, double EndAngle, int32_t Pie,
                  int32_t DrawOptions);
  int32_t DrawEllipticArc(double XPos, double YPos, double Width, double Height, double StartAngle, double EndAngle,
                          int32_t Pie, int32_t DrawOptions);
  int32_t SaveState();
  int32_t LoadState();
  int32_t SetLineWidth(double LineWidth);
  // 0 outside 0-2.
  int32_t SetLineCap(int32_t LineCap);
  int32_t SetLineJoin(int32_t LineJoin);
  // Either length below 0.1 point gives a solid line.
  int32_t SetLineDash(double DashOn, double DashOff);
  // Blank-separated numbers in points; the empty text is solid.
  int32_t SetLineDashEx(const WideString& DashValues);
  // Comma-separated lengths, taken up to the first that is not above 0.
  int32_t SetCustomLineDash(const WideString& DashPattern, double DashPhase);
  int32_t SetLineColor(double Red, double Green, double Blue);
  int32_t SetLineColorCMYK(double C, double M, double Y, double K);
  int32_t SetLineColorSep(const WideString& ColorName, double Tint);
  int32_t SetFillColor(double Red, double Green, double Blue);
  int32_t SetFillColorCMYK(double C, double M, double Y, double K);
  int32_t SetFillColorSep(const WideString& ColorName, double Tint);
  int32_t AddSeparationColor(const WideString& ColorName, double C, double M, double Y, double K, int32_t Options);
  int32_t SetFillShader(const WideString& ShaderName);
  int32_t SetLineShader(const WideString& ShaderName);
  int32_t NewRGBAxialShader(const WideString& ShaderName, double StartX, double StartY, double StartRed,
                            double StartGreen, double StartBlue, double EndX, double EndY, double EndRed,
                            double EndGreen, double EndBlue, int32_t Extend);
  int32_t NewTilingPatternFromCapturedPage(const WideString& PatternName, int32_t CaptureID);
  int32_t SetFillTilingPattern(const WideString& PatternName);
  // Percent 0-100.
  int32_t SetTransparency(int32_t Transparency);
  // 0-15: Normal .. Luminosity.
  int32_t SetBlendMode(int32_t BlendMode);
  int32_t SetOverprint(int32_t StrokingOverprint, int32_t OtherOverprint, int32_t OverprintMode);
  // Decimals 2-8 of numbers written from now on.
  int32_t SetPrecision(int32_t NewPrecision);
  // The identifier of the new PostScript form, 0 when none was made.
  int32_t NewPostScriptXObject(const WideString& PS);
  int32_t DrawPostScriptXObject(int32_t PSRef);

  // Text in the selected font; members that need one add Helvetica when
  // none is selected. Characters the font cannot show are left out; the
  // document's break string stands for a line break in wrapped text and
  // boxes. Measurements answer the caller's units.
  int32_t DrawText(double XPos, double YPos, const WideString& Text);
  // 0 for an empty text or an angle outside 0-360.
  int32_t DrawRotatedText(double XPos, double YPos, double Angle, const WideString& Text);
  // Character i at XPos + i x Spacing.
  int32_t DrawSpacedText(double XPos, double YPos, double Spacing, const WideString& Text);
  int32_t DrawMultiLineText(double XPos, double YPos, const WideString& Delimiter, const WideString& Text);
  int32_t DrawRotatedMultiLineText(double XPos, double YPos, double Angle, const WideString& Delimiter,
                                   const WideString& Text);
  int32_t DrawWrappedText(double XPos, double YPos, double Width, const WideString& Text);
  // Options 0 centred, 1 top, 2 bottom, 3-5 the same with one line; the
  // number of lines drawn.
  int32_t DrawTextBox(double Left, double Top, double Width, double Height, const WideString& Text,
                      int32_t Options);
  int32_t DrawRotatedTextBox(double Left, double Top, double Width, double Height, double Angle,
                             const WideString& Text, int32_t Options);
  // Options 0-2, plus 100 (no word cut) and 1000 (the size may grow).
  int32_t FitTextBox(double Left, double Top, double Width, double Height, const WideString& Text, int32_t Options);
  int32_t FitRotatedTextBox(double Left, double Top, double Width, double Height, double Angle,
                            const WideString& Text, int32_t Options);
  // DrawOptions 0 clockwise, 1 counter-clockwise along the lower part.
  int32_t DrawTextArc(double XPos, double YPos, double Radius, double Angle, const WideString& Text,
                      int32_t DrawOptions);
  int32_t AppendText(const WideString& Text);
  // RelativeSpace times the text height.
  int32_t AppendSpace(double RelativeSpace);
  double GetTextWidth(const WideString& Text);
  double GetTextHeight();
  double GetTextAscent();
  double GetTextDescent();
  // 1 left, 2 top, 3 right, 4 bottom of the font box; 0 otherwise.
  double GetTextBound(int32_t Edge);
  WideString GetWrappedText(double Width, const WideString& Delimiter, const WideString& Text);
  double GetWrappedTextHeight(double Width, const WideString& Text);
  int32_t GetWrappedTextLineCount(double Width, const WideString& Text);
  WideString GetWrappedTextBreakString(double Width, const WideString& Delimiter, const WideString& Text);

  // Text formatting: the state of the selected page's painter.
  int32_t SetTextSize(double TextSize);
  double GetTextSize();
  // 1 centre, 2 right, 3 justified, 4 force-justified, 5 last line
  // justified; anything else left.
  int32_t SetTextAlign(int32_t TextAlign);
  int32_t SetTextMode(int32_t TextMode);
  int32_t SetTextColor(double Red, double Green, double Blue);
  int32_t SetTextColorCMYK(double C, double M, double Y, double K);
  int32_t SetTextColorSep(const WideString& ColorName, double Tint);
  int32_t SetTextShader(const WideString& ShaderName);
  // 1 square, 2 rounded, anything else none.
  int32_t SetTextHighlight(int32_t Highlight);
  int32_t SetTextHighlightColor(double Red, double Green, double Blue);
  int32_t SetTextHighlightColorCMYK(double C, double M, double Y, double K);
  int32_t SetTextHighlightColorSep(const WideString& ColorName, double Tint);
  // 1 single, 2 double, 3 strike-out, 4 over-line, anything else none.
  int32_t SetTextUnderline(int32_t Underline);
  int32_t SetTextUnderlineColor(double Red, double Green, double Blue);
  int32_t SetTextUnderlineColorCMYK(double C, double M, double Y, double K);
  int32_t SetTextUnderlineColorSep(const WideString& ColorName, double Tint);
  // Multiples of the underline width.
  int32_t SetTextUnderlineDash(double DashOn, double DashOff);
  int32_t SetTextUnderlineCustomDash(const WideString& DashPattern, double DashPhase);
  // Points; the next font or size selection sets them back.
  int32_t SetTextUnderlineWidth(double UnderlineWidth);
  int32_t SetTextUnderlineDistance(double UnderlineDistance);
  int32_t SetTextScaling(double ScalePercentage);
  int32_t SetTextRise(double Rise);
  int32_t SetTextWordSpacing(double WordSpacing);
  int32_t SetTextCharSpacing(double CharSpacing);
  // Extra space between the lines of a block.
  int32_t SetTextSpacing(double Spacing);
  int32_t ClearTextFormatting();
  int32_t SetBreakString(const WideString& NewBreakString);
  // 0 load kerning pairs of new fonts without using them, 1 load and use,
  // 2 do not load.
  int32_t UseKerning(int32_t Kern);
  int32_t GetKerning(const WideString& CharPair);
  int32_t SetKerning(const WideString& CharPair, int32_t Adjustment);
  int32_t SaveStyle(const WideString& StyleName);
  int32_t ApplyStyle(const WideString& StyleName);
  int32_t RemoveStyle(const WideString& StyleName);
  int32_t SetHTMLNormalFont(const WideString& FontSet, int32_t FontID);
  int32_t SetHTMLBoldFont(const WideString& FontSet, int32_t FontID);
  int32_t SetHTMLItalicFont(const WideString& FontSet, int32_t FontID);
  int32_t SetHTMLBoldItalicFont(const WideString& FontSet, int32_t FontID);

  // ---------------------------------------------------------------------
  // Metafiles and the recording canvas (TZembraMetafiles.cpp)
  // An EMF or WMF file becomes a form XObject image of the selected document,
  // registered and selected: its identifier, or 0. FontOptions 1 embeds the
  // fonts the picture makes; GeneralOptions 1 rasterises it: a bitmap image
  // of its own pixel size drawn by the raster device. A picture drawn in EMF+
  // records only is refused with code 414.
  int32_t ImportEMFFromFile(const WideString& FileName, int32_t FontOptions, int32_t GeneralOptions);
  int32_t ImportEMFFromStream(TStream& InStream, int32_t FontOptions, int32_t GeneralOptions);
  // A recording canvas, square with the larger of the two sides (pixels),
  // owned by the engine until a page is made from it; null, and an earlier
  // canvas freed, when either side is not above 0.
  TPDFMetafileCanvas* GetCanvasDC(int32_t CanvasWidth, int32_t CanvasHeight);
  // The recording as the one page of a new document of CanvasWidth / DPI x
  // CanvasHeight / DPI inches (Options 2 compresses fonts, 3 also passes the
  // no-embed list; -1 rasterises the recording): 1, else 0.
  int32_t LoadFromCanvasDC(double DPI, int32_t Options);
  // The same as a new page of the selected document (Options 4 compresses
  // fonts, reuses the fonts of the picture before and passes the no-embed
  // list).
  int32_t NewPageFromCanvasDC(double DPI, int32_t Options);

  // ---------------------------------------------------------------------
  // Outlines and destinations (TZembraOutlines.cpp)
  // None of them sets an error code (nor do the annotations below): an
  // identifier that names nothing of the expected kind answers 0, 0.0 or an
  // empty text. Positions are in the document's units from its origin
  // corner, unless a comment says points.

  // Outline items. Identifiers name references to items: two identifiers may
  // name the same item (CompareOutlines tells). A Parent of 0 is the top level.
  int32_t OutlineCount();
  int32_t GetOutlineID(int32_t Index);
  int32_t GetFirstOutline();
  int32_t GetFirstChildOutline(int32_t OutlineID);
  int32_t GetNextOutline(int32_t OutlineID);
  int32_t GetPrevOutline(int32_t OutlineID);
  int32_t GetParentOutline(int32_t OutlineID);
  int32_t NewOutline(int32_t Parent, const WideString& Title, int32_t DestPage, double DestPosition);
  int32_t NewStaticOutline(int32_t Parent, const WideString& Title);
  WideString OutlineTitle(int32_t OutlineID);
  int32_t SetOutlineTitle(int32_t OutlineID, const WideString& NewTitle);
  int32_t SetOutlineColor(int32_t OutlineID, double Red, double Green, double Blue);
  double GetOutlineColor(int32_t OutlineID, int32_t ColorComponent);
  int32_t SetOutlineStyle(int32_t OutlineID, int32_t SetItalic, int32_t SetBold);
  int32_t GetOutlineStyle(int32_t OutlineID);
  int32_t OpenOutline(int32_t OutlineID);
  int32_t CloseOutline(int32_t OutlineID);
  int32_t RemoveOutline(int32_t OutlineID);
  // 0 (nothing moves) for the same item or a sibling inside the item's own
  // subtree.
  int32_t MoveOutlineBefore(int32_t OutlineID, int32_t SiblingID);
  int32_t MoveOutlineAfter(int32_t OutlineID, int32_t SiblingID);
  int32_t CompareOutlines(int32_t FirstOutlineID, int32_t SecondOutlineID);
  int32_t GetOutlineObjectNumber(int32_t OutlineID);
  int32_t SetOutlineDestination(int32_t OutlineID, int32_t DestPage, double DestPosition);
  // Zoom -1 Fit, -2 FitH, 0 .. 6400 XYZ at Zoom percent.
  int32_t SetOutlineDestinationZoom(int32_t OutlineID, int32_t DestPage, double DestPosition, int32_t Zoom);
  // DestType 1 XYZ, 2 Fit, 3 FitH, 4 FitV, 5 FitR, 6 FitB, 7 FitBH, 8 FitBV.
  int32_t SetOutlineDestinationFull(int32_t OutlineID, int32_t DestPage, int32_t Zoom, int32_t DestType,
                                    double Left, double Top, double Right, double Bottom);
  int32_t SetOutlineNamedDestination(int32_t OutlineID, const WideString& DestName);
  int32_t GetOutlineDest(int32_t OutlineID);
  int32_t GetOutlinePage(int32_t OutlineID);
  int32_t GetOutlineActionID(int32_t OutlineID);
  int32_t CloneOutlineAction(int32_t OutlineID);
  int32_t SetOutlineJavaScript(int32_t OutlineID, const WideString& JavaScript);
  WideString GetOutlineJavaScript(int32_t OutlineID);
  int32_t SetOutlineWebLink(int32_t OutlineID, const WideString& Link);
  WideString GetOutlineWebLink(int32_t OutlineID);
  int32_t SetOutlineOpenFile(int32_t OutlineID, const WideString& FileName);
  WideString GetOutlineOpenFile(int32_t OutlineID);
  // Points, and the page written as given.
  int32_t SetOutlineRemoteDestination(int32_t OutlineID, const WideString& FileName, int32_t OpenPage, int32_t Zoom,
                                      int32_t DestType, double PntLeft, double PntTop, double PntRight,
                                      double PntBottom, int32_t NewWindow);

  // Destinations. Identifiers name a destination array, a dictionary with
  // /D, a named destination's string or name, or a reference to one of them.
  int32_t NewDestination(int32_t DestPage, int32_t Zoom, int32_t DestType, double Left, double Top, double Right,
                         double Bottom);
  int32_t GetDestPage(int32_t DestID);
  int32_t GetDestType(int32_t DestID);
  // ValueKey 1 Left, 2 Top, 3 Bottom, 4 Right, 5 Zoom.
  double GetDestValue(int32_t DestID, int32_t ValueKey);
  // Positions in points.
  int32_t SetDestProperties(int32_t DestID, int32_t Zoom, int32_t DestType, double Left, double Top, double Right,
                            double Bottom);
  int32_t SetDestValue(int32_t DestID, int32_t ValueKey, double NewValue);
  WideString GetDestName(int32_t DestID);
  int32_t GetNamedDestination(const WideString& DestName);
  // 1 for a new name; an existing name is pointed at the destination and
  // answers 0.
  int32_t NewNamedDestination(const WideString& DestName, int32_t DestID);
  int32_t SetOpenActionDestination(int32_t OpenPage, int32_t Zoom);
  int32_t SetOpenActionDestinationFull(int32_t OpenPage, int32_t Zoom, int32_t DestType, double Left, double Top,
                                       double Right, double Bottom);
  int32_t GetOpenActionDestination();

  // ---------------------------------------------------------------------
  // Annotations and links (TZembraAnnotations.cpp)
  // Links and annotations of the selected page; Index counts from 1. Link
  // targets are stored as given and never opened or run.
  int32_t AddLinkToPage(double Left, double Top, double Width, double Height, int32_t Page, double Position,
                        int32_t Options);
  int32_t AddLinkToWeb(double Left, double Top, double Width, double Height, const WideString& Link,
                       int32_t Options);
  int32_t AddLinkToJavaScript(double Left, double Top, double Width, double Height, const WideString& JavaScript,
                              int32_t Options);
  int32_t AddLinkToFile(double Left, double Top, double Width, double Height, const WideString& FileName,
                        int32_t Page, double Position, int32_t NewWindow, int32_t Options);
  int32_t AddLinkToLocalFile(double Left, double Top, double Width, double Height, const WideString& FileName,
                             int32_t Options);
  int32_t AddLinkToDestination(double Left, double Top, double Width, double Height, int32_t DestID,
                               int32_t Options);
  int32_t AddLinkToEmbeddedFile(double Left, double Top, double Width, double Height, int32_t EmbeddedFileID,
                                const WideString& Title, int32_t Options);
  int32_t AddNoteAnnotation(double Left, double Top, int32_t AnnotType, double PopupLeft, double PopupTop,
                            double PopupWidth, double PopupHeight, const WideString& Title,
                            const WideString& Contents, double Red, double Green, double Blue, int32_t Open);
  // MarkupType 1 Highlight, 2 Underline, 3 Squiggly, 4 StrikeOut.
  int32_t AddTextMarkupAnnotation(int32_t MarkupType, double Left, double Top, double Width, double Height);
  int32_t AddSVGAnnotationFromFile(double Left, double Top, double Width, double Height,
                                   const WideString& FileName, int32_t Options);
  int32_t AddU3DAnnotationFromFile(double Left, double Top, double Width, double Height,
                                   const WideString& FileName, int32_t Options);
  int32_t AddSWFAnnotationFromFile(double Left, double Top, double Width, double Height,
                                   const WideString& FileName, const WideString& Title, int32_t Options);
  int32_t AnnotationCount();
  // Tags 101 .. 133 (subtype, contents, rectangle, flags, action targets, colour ...).
  int32_t GetAnnotIntProperty(int32_t Index, int32_t Tag);
  double GetAnnotDblProperty(int32_t Index, int32_t Tag);
  WideString GetAnnotStrProperty(int32_t Index, int32_t Tag);
  int32_t SetAnnotIntProperty(int32_t Index, int32_t Tag, int32_t NewValue);
  int32_t SetAnnotStrProperty(int32_t Index, int32_t Tag, const WideString& NewValue);
  int32_t SetAnnotContents(int32_t Index, const WideString& NewContents);
  int32_t SetAnnotBorderColor(int32_t Index, double Red, double Green, double Blue);
  // Style 0 solid, 1 dashed, 2 beveled, 3 inset, 4 underline.
  int32_t SetAnnotBorderStyle(int32_t Index, double Width, int32_t Style, double DashOn, double DashOff);
  int32_t SetMarkupAnnotStyle(int32_t Index, double Red, double Green, double Blue, double Transparency);
  int32_t GetAnnotQuadCount(int32_t Index);
  // In points.
  double GetAnnotQuadPoints(int32_t Index, int32_t QuadNumber, int32_t PointNumber);
  int32_t SetAnnotQuadPoints(int32_t Index, int32_t QuadNumber, double X1, double Y1, double X2, double Y2,
                             double X3, double Y3, double X4, double Y4);
  int32_t GetAnnotDest(int32_t Index);
  int32_t GetAnnotActionID(int32_t Index);
  WideString GetActionType(int32_t ActionID);
  int32_t GetActionDest(int32_t ActionID);
  // 0, changing nothing, for an index outside the list.
  int32_t DeleteAnnotation(int32_t Index);
  // 1 when entries that are not annotations were removed.
  int32_t CheckPageAnnots();
  // 0 not a top-level widget (or no form), 1 a field of the form, 2 not yet.
  int32_t IsAnnotFormField(int32_t Index);
  int32_t AttachAnnotToForm(int32_t Index);

  // ---------------------------------------------------------------------
  // Form fields (TZembraForms.cpp)
  // Fields of the selected document's form by 1-based index (positions
  // shift down when a field is deleted). Where a member takes a widget of a
  // radio button or check box too, Index may also be a sub-item identifier,
  // 0x55000000 + field index * 256 + 1-based sub-item. Results: 1, a value
  // or an identifier on success, 0 (or an empty text) otherwise; no error
  // code is set. Positions and sizes are in the document's units.
  int32_t FormFieldCount();
  int32_t FindFormFieldByTitle(const WideString& Title);
  // 0 unknown, 1 text, 2 push button, 3 check box, 4 radio button, 5
  // choice, 6 signature, 7 parent.
  int32_t GetFormFieldType(int32_t Index);
  WideString GetFormFieldTitle(int32_t Index);
  WideString GetFormFieldChildTitle(int32_t Index);
  int32_t SetFormFieldChildTitle(int32_t Index, const WideString& NewTitle);
  int32_t GetFormFieldKidCount(int32_t Index);
  int32_t FormFieldHasParent(int32_t Index);
  int32_t GetFormFieldSubCount(int32_t Index);
  WideString GetFormFieldSubName(int32_t Index, int32_t SubIndex);
  int32_t GetFormFieldSubTempIndex(int32_t Index, int32_t SubIndex);
  // A radio button widget for the state SubName (its identifier), or an
  // option of a choice field (0).
  int32_t AddFormFieldSub(int32_t Index, const WideString& SubName);
  // A new field on the selected page (radio groups and parents get no
  // widget); its index. FieldType 1-7 as GetFormFieldType.
  int32_t NewFormField(const WideString& Title, int32_t FieldType);
  int32_t NewChildFormField(int32_t Index, const WideString& Title, int32_t FieldType);
  // 1 for a field (later fields move down), 0 for a widget identifier
  // (the widget is removed all the same).
  int32_t DeleteFormField(int32_t Index);
  int32_t GetFormFieldObjectNumber(int32_t Index);
  WideString GetFormFieldValue(int32_t Index);
  int32_t SetFormFieldValue(int32_t Index, const WideString& NewValue);
  WideString GetFormFieldValueByTitle(const WideString& Title);
  int32_t SetFormFieldValueByTitle(const WideString& Title, const WideString& NewValue);
  WideString GetFormFieldDefaultValue(int32_t Index);
  int32_t SetFormFieldDefaultValue(int32_t Index, const WideString& NewDefaultValue);
  WideString GetFormFieldDescription(int32_t Index);
  int32_t SetFormFieldDescription(int32_t Index, const WideString& NewDescription);
  int32_t GetFormFieldFlags(int32_t Index);
  int32_t SetFormFieldFlags(int32_t Index, int32_t NewFlags);
  int32_t GetFormFieldReadOnly(int32_t Index);
  int32_t GetFormFieldRequired(int32_t Index);
  int32_t GetFormFieldNoExport(int32_t Index);
  int32_t SetFormFieldReadOnly(int32_t Index, int32_t ReadOnly);
  int32_t SetFormFieldRequired(int32_t Index, int32_t Required);
  int32_t SetFormFieldNoExport(int32_t Index, int32_t NoExport);
  int32_t GetFormFieldComb(int32_t Index);
  int32_t SetFormFieldComb(int32_t Index, int32_t Comb);
  // ValueKey 1 Multiline, 2 Password, 3 FileSelect, 4 DoNotSpellCheck, 5
  // DoNotScroll, 6 Comb.
  int32_t GetFormFieldTextFlags(int32_t Index, int32_t ValueKey);
  int32_t SetFormFieldTextFlags(int32_t Index, int32_t Multiline, int32_t Password, int32_t FileSelect,
                                int32_t DoNotSpellCheck, int32_t DoNotScroll);
  // 1 list box, 2 combo box, 3 multi-select list box, 4 editable combo box.
  int32_t GetFormFieldChoiceType(int32_t Index);
  int32_t SetFormFieldChoiceType(int32_t Index, int32_t ChoiceType);
  int32_t GetFormFieldMaxLen(int32_t Index);
  int32_t SetFormFieldMaxLen(int32_t Index, int32_t NewMaxLen);
  int32_t GetFormFieldAnnotFlags(int32_t Index);
  int32_t SetFormFieldAnnotFlags(int32_t Index, int32_t NewFlags);
  int32_t GetFormFieldVisible(int32_t Index);
  int32_t GetFormFieldPrintable(int32_t Index);
  int32_t SetFormFieldVisible(int32_t Index, int32_t Visible);
  int32_t SetFormFieldPrintable(int32_t Index, int32_t Printable);
  // Edge 0 left, 1 top, 2 width, 3 height.
  double GetFormFieldBound(int32_t Index, int32_t Edge);
  int32_t SetFormFieldBounds(int32_t Index, double Left, double Top, double Width, double Height);
  int32_t GetFormFieldPage(int32_t Index);
  int32_t SetFormFieldPage(int32_t Index, int32_t NewPage);
  int32_t GetFormFieldTabOrder(int32_t Index);
  int32_t SetFormFieldTabOrder(int32_t Index, int32_t Order);
  int32_t SetFormFieldCalcOrder(int32_t Index, int32_t Order);
  int32_t FormFieldJavaScriptAction(int32_t Index, const WideString& ActionType, const WideString& JavaScript);
  WideString GetFormFieldJavaScript(int32_t Index, const WideString& ActionType);
  int32_t FormFieldWebLinkAction(int32_t Index, const WideString& ActionType, const WideString& Link);
  WideString GetFormFieldWebLink(int32_t Index, const WideString& ActionType);
  int32_t SetFormFieldSubmitAction(int32_t Index, const WideString& ActionType, const WideString& Link);
  int32_t GetFormFieldActionID(int32_t Index, const WideString& TriggerEvent);

  // Appearance, fonts, colours, borders, flattening and XFA.
  int32_t SetNeedAppearances(int32_t NewValue);
  int32_t UpdateAppearanceStream(int32_t Index);
  int32_t RemoveAppearanceStream(int32_t Index);
  // Draws what the field shows into its pages' content and removes the
  // field.
  int32_t FlattenFormField(int32_t Index);
  // CheckStyle 0 cross, 1 check, 2 radio, 3 XP check, 4 XP radio; Position
  // 0 left, 1 centre, 2 right.
  int32_t SetFormFieldCheckStyle(int32_t Index, int32_t CheckStyle, int32_t Position);
  int32_t GetFormFontCount();
  WideString GetFormFontName(int32_t FontIndex);
  int32_t AddFormFont(int32_t FontID);
  int32_t SetFormFieldFont(int32_t Index, int32_t FontIndex);
  int32_t SetFormFieldStandardFont(int32_t Index, int32_t StandardFontID);
  WideString GetFormFieldFontName(int32_t Index);
  double GetFormFieldTextSize(int32_t Index);
  int32_t SetFormFieldTextSize(int32_t Index, double NewTextSize);
  double GetFormFieldColor(int32_t Index, int32_t ColorComponent);
  int32_t SetFormFieldColor(int32_t Index, double Red, double Green, double Blue);
  int32_t SetFormFieldColorCMYK(int32_t Index, double C, double M, double Y, double K);
  int32_t SetFormFieldColorSep(int32_t Index, const WideString& ColorName, double Tint);
  double GetFormFieldBorderColor(int32_t Index, int32_t ColorComponent);
  int32_t SetFormFieldBorderColor(int32_t Index, double Red, double Green, double Blue);
  int32_t SetFormFieldBorderColorCMYK(int32_t Index, double C, double M, double Y, double K);
  int32_t SetFormFieldBorderColorSep(int32_t Index, const WideString& ColorName, double Tint);
  int32_t RemoveFormFieldBorderColor(int32_t Index);
  double GetFormFieldBackgroundColor(int32_t Index, int32_t ColorComponent);
  int32_t SetFormFieldBackgroundColor(int32_t Index, double Red, double Green, double Blue);
  int32_t SetFormFieldBackgroundColorCMYK(int32_t Index, double C, double M, double Y, double K);
  int32_t SetFormFieldBackgroundColorSep(int32_t Index, const WideString& ColorName, double Tint);
  // Style 0 solid, 1 dashed, 2 beveled, 3 inset, 4 underline.
  int32_t GetFormFieldBorderStyle(int32_t Index);
  int32_t SetFormFieldBorderStyle(int32_t Index, double Width, int32_t Style, double DashOn, double DashOff);
  // PropKey 1 width, 2 dash on, 3 dash off.
  double GetFormFieldBorderProperty(int32_t Index, int32_t PropKey);
  int32_t GetFormFieldAlignment(int32_t Index);
  int32_t SetFormFieldAlignment(int32_t Index, int32_t Alignment);
  int32_t GetFormFieldRotation(int32_t Index);
  int32_t SetFormFieldRotation(int32_t Index, int32_t Angle);
  WideString GetFormFieldCaption(int32_t Index);
  int32_t SetFormFieldCaption(int32_t Index, const WideString& NewCaption);
  // IconType 0 normal, 1 rollover, 2 down; CaptureID a captured page.
  int32_t SetFormFieldIcon(int32_t Index, int32_t IconType, int32_t CaptureID);
  int32_t SetFormFieldIconStyle(int32_t Index, int32_t Placement, int32_t Scale, int32_t ScaleType,
                                int32_t HorizontalShift, int32_t VerticalShift);
  // 0 none, 1 invert, 2 outline, 3 push.
  int32_t SetFormFieldHighlightMode(int32_t Index, int32_t NewMode);
  // The XFA data as stored (bytes); nothing in it is run or resolved.
  ByteString GetXFAToString(int32_t Options);
  int32_t SetXFAFromString(const ByteString& Source, int32_t Options);
  int32_t RemoveXFAEntries(int32_t Options);

  // ---------------------------------------------------------------------
  // JavaScript (TZembraJavaScript.cpp)
  // This family and the ones after it act on the selected document. Scripts
  // are stored and read back, never run.

  // 0 string, 1 stream, 2 compressed stream; other values string. Always 1.
  int32_t SetJavaScriptMode(int32_t JSMode);
  int32_t SetOpenActionJavaScript(const WideString& JavaScript);
  WideString GetOpenActionJavaScript();
  // ActionType "WC", "WS", "DS", "WP" or "DP".
  int32_t DocJavaScriptAction(const WideString& ActionType, const WideString& JavaScript);
  WideString GetDocJavaScript(const WideString& ActionType);
  // ActionType "O" (page open) or "C" (page close), for the selected page.
  int32_t PageJavaScriptAction(const WideString& ActionType, const WideString& JavaScript);
  WideString GetPageJavaScript(const WideString& ActionType);
  int32_t AddGlobalJavaScript(const WideString& PackageName, const WideString& JavaScript);
  WideString GetGlobalJavaScript(const WideString& PackageName);
  int32_t RemoveGlobalJavaScript(const WideString& PackageName);
  int32_t GlobalJavaScriptCount();
  // Index counts from 1.
  WideString GlobalJavaScriptPackageName(int32_t Index);

  // ---------------------------------------------------------------------
  // Optional content (TZembraOptionalContent.cpp)
  // Groups are named by identifiers; configurations by their number (1 the
  // default, 2 .. n + 1 the others); states 1 ON, 2 OFF, 3 Unchanged.

  // Raises the version to 1.5 when it is lower; the group's identifier.
  int32_t NewOptionalContentGroup(const WideString& GroupName);
  int32_t OptionalContentGroupCount();
  // Index counts from 1.
  int32_t GetOptionalContentGroupID(int32_t Index);
  WideString GetOptionalContentGroupName(int32_t OptionalContentGroupID);
  int32_t SetOptionalContentGroupVisible(int32_t OptionalContentGroupID, int32_t Visible);
  int32_t GetOptionalContentGroupVisible(int32_t OptionalContentGroupID);
  int32_t SetOptionalContentGroupPrintable(int32_t OptionalContentGroupID, int32_t Printable);
  int32_t GetOptionalContentGroupPrintable(int32_t OptionalContentGroupID);
  int32_t DeleteOptionalContentGroup(int32_t OptionalContentGroupID);
  int32_t SetCapturedPageOptional(int32_t CaptureID, int32_t OptionalContentGroupID);
  // Wraps the selected content stream in a marked section of the group.
  int32_t SetContentStreamOptional(int32_t OptionalContentGroupID);
  int32_t SetImageOptional(int32_t OptionalContentGroupID);
  // Index counts the form's fields from 1.
  int32_t SetFormFieldOptional(int32_t Index, int32_t OptionalContentGroupID);
  int32_t GetOptionalContentConfigCount();
  int32_t GetOptionalContentConfigState(int32_t OptionalContentConfigID, int32_t OptionalContentGroupID);
  int32_t SetOptionalContentConfigState(int32_t OptionalContentConfigID, int32_t OptionalContentGroupID,
                                        int32_t NewState);
  int32_t GetOptionalContentConfigLocked(int32_t OptionalContentConfigID, int32_t OptionalContentGroupID);
  int32_t SetOptionalContentConfigLocked(int32_t OptionalContentConfigID, int32_t OptionalContentGroupID,
                                         int32_t NewLocked);
  // Items of the configuration's /Order, flattened; ItemIndex counts from 1.
  // Type 0 other entry, 1 group, 2 label; level 1 for the top array.
  int32_t GetOptionalContentConfigOrderCount(int32_t OptionalContentConfigID);
  int32_t GetOptionalContentConfigOrderItemID(int32_t OptionalContentConfigID, int32_t ItemIndex);
  WideString GetOptionalContentConfigOrderItemLabel(int32_t OptionalContentConfigID, int32_t ItemIndex);
  int32_t GetOptionalContentConfigOrderItemLevel(int32_t OptionalContentConfigID, int32_t ItemIndex);
  int32_t GetOptionalContentConfigOrderItemType(int32_t OptionalContentConfigID, int32_t ItemIndex);

  // ---------------------------------------------------------------------
  // Objects and document facts, compatibility and PDF/A (TZembraObjects.cpp)

  int32_t GetObjectCount();
  int32_t GetMaxObjectNumber();
  ByteString GetObjectToString(int32_t ObjectNumber);
  // Source is parsed first; text that does not parse as one object changes
  // nothing and gives 0.
  int32_t SetObjectFromString(int32_t ObjectNumber, const ByteString& Source);
  int32_t CreateNewObject();
  int32_t CheckObjects();
  int32_t Linearized();
  WideString GetDocumentFileName();
  int32_t GetDocumentFileSize();
  // Part 0 or 1 of the trailer identifier; Options 1 as hexadecimal text.
  WideString GetDocumentIdentifier(int32_t Part, int32_t Options);
  WideString GetDocumentResourceList();
  int32_t SetTempFile(const WideString& FileName);
  // Only 2 (PDF/A-1b): identification in the XMP packet and an sRGB output intent.
  int32_t SetPDFAMode(int32_t NewMode);
  // Items 100-199; mode 1 sets, 0 clears.
  int32_t SetCompatibility(int32_t CompatibilityItem, int32_t CompatibilityMode);

  // ---------------------------------------------------------------------
  // Embedded files (TZembraEmbeddedFiles.cpp)
  // Index counts from 1 in the order of their titles. Tags:
  // 1 file name, 2 MIME type, 3 creation date, 4 modification date, 5 title
  // (5 and 6 the size for the integer property), 7 description.
  int32_t EmbedFile(const WideString& Title, const WideString& FileName, const WideString& MIMEType);
  // A file specification not attached yet; its identifier.
  int32_t AddEmbeddedFile(const WideString& FileName, const WideString& MIMEType);
  int32_t AddFileAttachment(const WideString& Title, int32_t EmbeddedFileID);
  int32_t EmbeddedFileCount();
  int32_t GetEmbeddedFileID(int32_t Index);
  WideString GetEmbeddedFileStrProperty(int32_t Index, int32_t Tag);
  int32_t GetEmbeddedFileIntProperty(int32_t Index, int32_t Tag);
  int32_t SetEmbeddedFileStrProperty(int32_t Index, int32_t Tag, const WideString& NewValue);
  ByteString GetEmbeddedFileContentToString(int32_t Index);
  // 0 when the content is empty.
  int32_t GetEmbeddedFileContentToStream(int32_t Index, TStream& OutStream);
  // FileName is replaced only once the whole content is written; an empty
  // content leaves an empty file and gives 0.
  int32_t GetEmbeddedFileContentToFile(int32_t Index, const WideString& FileName);
  int32_t RemoveEmbeddedFile(int32_t Index);

  // ---------------------------------------------------------------------
  // Print, text-extraction and geospatial settings (TZembraSettings.cpp)

  // Bits 0-3 PageScaling, bit 4 auto-rotate-and-centre, bits 8 and up 450 +
  // the position of Title among the stored print titles.
  int32_t PrintOptions(int32_t PageScaling, int32_t AutoRotateCenter, const WideString& Title);
  // Every printer's name in double quotes, separated by commas; empty
  // without printers (or without a print server).
  WideString GetPrinterNames();
  // The printer settings block, kept as given.
  int32_t SetPrinterDevModeFromString(const ByteString& Source);
  // Text extraction of the selected document, with the option numbers of
  // the direct-access family.
  int32_t SetTextExtractionWordGap(double NewWordGap);
  int32_t SetTextExtractionOptions(int32_t OptionID, int32_t NewValue);
  int32_t SetTextExtractionArea(double Left, double Top, double Width, double Height);
  int32_t SetTextExtractionScaling(int32_t Options, double Horizontal, double Vertical);
  // Geospatial viewports of the selected page (Index from 1) and the
  // measure and point-data dictionaries of viewports and of the selected
  // image. BBox dimensions 0-5: left, top, width, height, right, bottom.
  int32_t GetPageViewPortCount();
  int32_t GetPageViewPortID(int32_t Index);
  WideString GetViewPortName(int32_t ViewPortID);
  double GetViewPortBBox(int32_t ViewPortID, int32_t Dimension);
  int32_t GetViewPortMeasureDict(int32_t ViewPortID);
  int32_t GetViewPortPtDataDict(int32_t ViewPortID);
  int32_t GetImageMeasureDict();
  int32_t GetImagePtDataDict();

 private:
  friend struct TZembraTestAccess;

  // ---------------------------------------------------------------------
  // Services every family uses

  void ClearErrorCode() noexcept;
  void SetErrorCode(int32_t ACode) noexcept;

  // Identifiers. AOwner is the object whose destruction frees AObject (a
  // document for its images, fonts and outline items); its slot is cleared
  // with the owner's.
  template <class T>
  int32_t ObjectToID(T* AObject, const void* AOwner = nullptr) {
    return Registry().ObjectToID(AObject, AOwner);
  }
  void* IDToObject(int32_t AID) const { return Registry().IDToObject(AID); }
  template <class T>
  T* FromID(int32_t AID) const {
    return Registry().template FromID<T>(AID);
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
  // Helpers of single families

  // File lists, merging and page extraction
  // The list named ListName, or null (the name is found without regard to case).
  TZembraStringList* FindFileList(const WideString& ListName) const;
  // Merges AInputs (in order) into AOutput in one pass (MergePDFFiles): the
  // number merged, else the index of the input that failed, with its code.
  int32_t MergeInputs(const std::vector<TStream*>& AInputs, TStream& AOutput, bool AWithOutlines,
                      int32_t& AFailedInput);
  // Fonts: registers and selects a font the selected document made; its
  // identifier, 0 for none.
  int32_t DoAddFont(TPDFFont* AFont);
  // Makes AFont the selected font, available on the selected page and
  // selected in its painter at size 12.
  void DoSelectFont(TPDFFont* AFont);
  // Direct-access operations
  TSmartPDFLink* DALinkFromHandle(int32_t FileHandle) const;
  TPDFIndRef* DAPageFromID(TSmartPDFLink* Link, int32_t PageRef) const;
  int32_t DAOpenLink(std::shared_ptr<TSmartPDFLink> Link);
  // Writes every object of the file to AOut; false on any write failure.
  bool DAWriteWhole(TSmartPDFLink* Link, TStream& AOut, const ByteString& Version);
  // Metafiles: the closed canvas recording placed on a new document's page
  // (ANewDocument) or a new page of the selected one; frees the canvas.
  int32_t PlaceCanvasRecording(double DPI, int32_t Options, bool ANewDocument);

  // Drawing and text: the selected page's painter, null when no page is
  // selected; the font ensured for text (Helvetica added when none); the
  // width of "W" in the caller's units; a text cut at ASeparator, each piece
  // passed through the font's character filter, joined again; whether the
  // PDF/A mode forbids the operation (then 601 is left).
  class TPDFPainter* SelPainter() const;
  bool EnsureFont();
  double MinimumTextWidth();
  // The text as the selected font draws it: control characters it has no
  // code for are left out. A character it cannot draw leaves
  // zeTextNotDrawable and ends the operation (through the guard) before
  // anything is drawn: text is never lost silently.
  WideString FixText(const WideString& AText);
  WideString PrepareText(const WideString& AText, const WideString& ASeparator);
  // AText itself when PrepareText would give it back unchanged (the font
  // draws every character and no separator splits it), else AStore holding
  // PrepareText's result.
  const WideString& PreparedText(const WideString& AText, const WideString& ASeparator, WideString& AStore);
  bool PDFAForbids();
  // The separation colour named AColorName made available on the page; its
  // resource name, empty when the document has none of that name.
  ByteString UseSeparation(const WideString& AColorName);
  // A shading or tiling pattern made available on the page; its resource
  // name, empty when none.
  ByteString UseShader(const WideString& AShaderName);

  // Outlines, destinations and annotations
  // The outline reference an identifier names, else null.
  TPDFIndRef* OutlineFromID(int32_t OutlineID) const;
  // A PDF object of the selected document handed out as an identifier.
  int32_t PDFObjectToID(class TPDFObject* AObject);
  // The destination array an identifier leads to, else null.
  class TPDFArray* GetDestArray(int32_t DestID);
  // The action dictionary an identifier names, else null.
  class TPDFDictionary* ActionFromID(int32_t ActionID) const;
  // Clears the identifiers of AObject and of the values it holds directly
  // (before the structure frees them).
  void ForgetPDFObjectTree(class TPDFObject* AObject);

  // Form fields
  // The field Index names (AAny: also a widget identifier, made as a
  // temporary field that AOut owns); false when there is none.
  bool ResolveFormField(int32_t Index, bool AAny, struct TZembraFieldLookup& AOut);
  // Makes a form (with one form font) when the selected document has none;
  // false when it still has none.
  bool EnsureForm();
  // Draws one widget's appearance on its page.
  void DrawFieldOnPage(int32_t Index, TPDFField* Widget, TPDFIndRef* AppRef);

  // JavaScript, optional content and the smaller families
  // The identifier of object ObjNum GenNum of the selected document (an
  // optional-content group, a file specification): the same object always
  // gets the same identifier.
  int32_t ObjectRefToID(int32_t AObjNum, int32_t AGenNum);
  // The object numbers an identifier names, when it names an object of the
  // selected document.
  bool ObjectRefFromID(int32_t AID, int32_t& AObjNum, int32_t& AGenNum) const;
  // Whether compatibility switch AItem is on.
  bool IsCompatibilitySet(int32_t AItem) const;

  // ---------------------------------------------------------------------
  // The error boundary

  // Guard's code for "leave the error code as it is".
  static constexpr int32_t kKeepErrorCode = -1;

  // The engine's one error boundary. Runs ABody and answers its result; an
  // exception that leaves ABody stops here: the operation answers AFailure
  // (0, an empty text, identifier 0), keeps the exception's message as the
  // last-error text and, when ACode is given, leaves that code. Every public
  // operation runs its body through it, and so do the few steps inside an
  // operation that may fail without ending it. An operation whose body is a
  // function-try-block hands what it caught to GuardFailure instead:
  //   int32_t TZembra::Op() try { ... } catch (...) { return GuardFailure(0); }
  template <class R, class F>
  R Guard(R AFailure, int32_t ACode, F&& ABody) noexcept {
    try {
      return std::forward<F>(ABody)();
    } catch (...) {
      return GuardFailure(std::move(AFailure), ACode);
    }
  }
  // The same for a failure that leaves the error code as it is.
  template <class R, class F>
  R Guard(R AFailure, F&& ABody) noexcept {
    return Guard(std::move(AFailure), kKeepErrorCode, std::forward<F>(ABody));
  }
  // The guard's answer to the exception being handled (to be called inside a
  // catch block only): its message kept, ACode left when given, AFailure
  // answered.
  template <class R>
  R GuardFailure(R AFailure, int32_t ACode = kKeepErrorCode) const noexcept {
    NoteCaughtException(ACode);
    return AFailure;
  }
  void GuardFailure() const noexcept { NoteCaughtException(kKeepErrorCode); }
  void NoteCaughtException(int32_t ACode) const noexcept;
  // The guard with the selected page's painter: ABody(TPDFPainter*) runs
  // when a page is selected, else the operation answers AFailure.
  template <class R, class F>
  R WithPainter(R AFailure, F&& ABody) noexcept {
    return Guard(AFailure, [&]() -> R {
      class TPDFPainter* P = SelPainter();
      if (!P) return AFailure;
      return ABody(P);
    });
  }

  TZembraRegistry& Registry() const;

  // A new blank document with its information entries; null on failure.
  std::unique_ptr<TPDFDocument> MakeBlankDocument();
  // Makes ADoc the selected document and picks its first image and font.
  void DoSelectDocument(TPDFDocument* ADoc);
  int32_t IndexOfDocument(const TPDFDocument* ADoc) const;

  // Everything the engine keeps between operations (TZembraState.h).
  std::unique_ptr<TZembraState> FState;
};

// The class the application derives from; it adds nothing.
class TZembra0816 : public TZembra {
 public:
  using TZembra::TZembra;
};

}  // namespace zembra
