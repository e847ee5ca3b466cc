// Checks that AES-encrypted data will decrypt cleanly before anything is
// changed: a decryption that would meet a bad padding is refused as a whole
// instead of leaving an empty string or stream behind.
#pragma once

#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFObject;
class TPDFDictionary;

// The signed bytes of a signature dictionary (its /Contents string, beside a
// /ByteRange, in a dictionary of type Sig, DocTimeStamp or none) are never
// encrypted: the walks that encrypt, decrypt or check leave this value alone.
// Nil when ADict is not such a dictionary.
const TPDFObject* ClearSignatureContents(const TPDFDictionary* ADict);

// True when AData is well-formed AES data under AKey: empty, or an IV, whole
// blocks and a valid PKCS#5 padding.
bool AESDataValid(const ByteString& AKey, std::string_view AData);

// Whether every string and stream of AObj that decrypting would touch holds
// valid AES data under AKey: the same walk as TSmartPDFCrypt's decryption
// (cross-reference streams, and the metadata stream when AEncryptMetadata is
// false, are left alone). Bounded in depth; shared objects count once.
bool AESObjectValid(const ByteString& AKey, TPDFObject* AObj, bool AEncryptMetadata);

}  // namespace zembra
