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
// (TZembra.cpp); units, origin and coordinate conversion (TZembraUnits.cpp);
// loading, saving and information (TZembraLoadSave.cpp); security
// (TZembraSecurity.cpp); file lists, merging and extraction
// (TZembraFileLists.cpp); direct access (TZembraDirectAccess.cpp); pages
// (TZembraPages.cpp); images (TZembraImages.cpp); fonts (TZembraFonts.cpp);
// JavaScript, optional content, objects, embedded files and settings
// (TZembraJavaScript.cpp and its neighbours). Each family declares its
// operations in a section of this class.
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
struct TZembraState;
struct TZembraTestAccess;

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

  const WideString& DefaultProducer() const;
  const TZembraProgressCallback& OnProgress() const;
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

 protected:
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

 public:
  // ---------------------------------------------------------------------
  // JavaScript (TZembraJavaScript.cpp), optional content
  // (TZembraOptionalContent.cpp), objects and document facts, compatibility
  // and PDF/A (TZembraObjects.cpp), embedded files
  // (TZembraEmbeddedFiles.cpp), print, text-extraction and geospatial
  // settings (TZembraSettings.cpp)
  // All of them act on the selected document. Scripts are stored and read
  // back, never run. Optional-content groups are named by identifiers;
  // configurations by their number (1 the default, 2 .. n + 1 the others);
  // states 1 ON, 2 OFF, 3 Unchanged.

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

  // Embedded files; Index counts from 1 in the order of their titles. Tags:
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

 protected:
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

 private:
  friend struct TZembraTestAccess;

  // Guard's code for "leave the error code as it is".
  static constexpr int32_t kKeepErrorCode = -1;

  // The engine's one error boundary. Runs ABody and answers its result; an
  // exception that leaves ABody stops here: the operation answers AFailure
  // (0, an empty text, identifier 0) and, when ACode is given, leaves that
  // code. Operations run their bodies through it, and so do the few steps
  // inside an operation that may fail without ending it.
  template <class R, class F>
  R Guard(R AFailure, int32_t ACode, F&& ABody) noexcept {
    try {
      return std::forward<F>(ABody)();
    } catch (...) {
      if (ACode != kKeepErrorCode) SetErrorCode(ACode);
      return AFailure;
    }
  }
  // The same for a failure that leaves the error code as it is.
  template <class R, class F>
  R Guard(R AFailure, F&& ABody) noexcept {
    return Guard(std::move(AFailure), kKeepErrorCode, std::forward<F>(ABody));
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
