// The numbered codes the engine object leaves in its last-error field.
//
// An operation that sets codes clears the field on entry and leaves one of
// these when it fails; operations that set no code leave the field alone. The
// application holds the texts shown for them.
#pragma once

#include <array>
#include <cstdint>

namespace zembra {

enum TZembraErrorCode : int32_t {
  zeNoError = 0,

  // Encrypting the loaded document
  zeEncryptStrength = 101,       // strength outside 0-3
  zeEncryptPermissions = 102,    // permission value fails its check byte
  zeDocumentEncrypted = 103,     // the document is already encrypted
  zeEncryptFailed = 104,         // encrypting the document failed

  // Document information
  zeInformationKey = 202,        // information key outside 0-6

  // File operations
  zeInputUnreadable = 401,       // input cannot be opened or read
  zeOutputNotDeletable = 402,    // output exists and cannot be deleted (or is an input)
  zeOutputWriteFailed = 403,     // output cannot be created, or writing it failed
  zeWrongPassword = 404,
  zeInputNotEncrypted = 405,
  zeInputEncrypted = 406,
  zeFileEncryptStrength = 407,   // strength outside 0-3
  zeFileEncryptPermissions = 408,// permission value fails its check byte
  zeInputNotPDF = 409,           // the direct-access reader cannot read the input
  zeMergeInputEncrypted = 410,
  zeInputNotFound = 411,
  zePageRange = 412,             // page range empty or page copy failed
  zeEncryptionNotSupported = 413,// encrypted with a scheme or crypt filter the handler cannot read
  zeMetafileEMFPlusOnly = 414,   // the metafile's picture is drawn in EMF+ records only
  zeImageUnreadable = 415,       // the image or metafile is damaged or of a kind that cannot be read

  // Direct access
  zeInvalidFileHandle = 501,

  // PDF/A
  zePDFAForbids = 601,           // the document's PDF/A mode forbids the operation

  // Fonts and text
  zeTextNotDrawable = 701,       // no font at hand has a glyph for a character of the text; nothing drawn
  zeFontFileNotSupported = 702,  // the font file is no TrueType/OpenType program (a Type 1 file, ...)

  // Saving to a string
  zeSaveToStringEmpty = 999,
};

// Every code above, in ascending order.
inline constexpr std::array<int32_t, 26> kZembraErrorCodes = {
    zeNoError,           zeEncryptStrength,      zeEncryptPermissions,  zeDocumentEncrypted,
    zeEncryptFailed,     zeInformationKey,       zeInputUnreadable,     zeOutputNotDeletable,
    zeOutputWriteFailed, zeWrongPassword,        zeInputNotEncrypted,   zeInputEncrypted,
    zeFileEncryptStrength, zeFileEncryptPermissions, zeInputNotPDF,     zeMergeInputEncrypted,
    zeInputNotFound,     zePageRange,            zeEncryptionNotSupported, zeMetafileEMFPlusOnly,
    zeImageUnreadable,    zeInvalidFileHandle,
    zePDFAForbids,       zeTextNotDrawable,      zeFontFileNotSupported, zeSaveToStringEmpty,
};

}  // namespace zembra
