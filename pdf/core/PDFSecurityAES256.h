// Password hashing and key checks of the 256-bit AES standard security
// handler, shared by the direct-access handler and the document model.
//
// Revision 5 hashes a password with a single SHA-256; revision 6 uses the
// iterated hash of ISO 32000-2 (algorithm 2.B). A password counts with its
// first 127 bytes. U and O hold 48 bytes (hash, validation salt, key salt),
// UE and OE 32 bytes; any other length fails the check.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

constexpr size_t kAES256MaxPasswordLength = 127;

// The first 127 bytes of APassword.
ByteString PDFAES256Password(std::string_view APassword);

// The 32-byte password hash of revision ARevision (5: SHA-256 of password,
// salt and user key; 6 and above: ISO 32000-2 algorithm 2.B). AUserKey is
// empty for user hashes and the 48 bytes of U for owner hashes.
ByteString PDFAES256Hash(int32_t ARevision, std::string_view APassword, std::string_view ASalt,
                         std::string_view AUserKey);

// User password check: true when APassword matches U; AFileKey then gets the
// 32-byte file key decrypted from UE. On failure AFileKey is left unchanged.
bool PDFAES256CheckUser(int32_t ARevision, std::string_view APassword, std::string_view AU, std::string_view AUE,
                        ByteString& AFileKey);
// Owner password check against O (and the 48 bytes of U); AFileKey gets the
// file key decrypted from OE.
bool PDFAES256CheckOwner(int32_t ARevision, std::string_view APassword, std::string_view AO, std::string_view AOE,
                         std::string_view AU, ByteString& AFileKey);

// The entries of a new 256-bit Encrypt dictionary for AFileKey (32 bytes):
// U/UE from the user password, O/OE from the owner password, Perms from AP.
// Every salt comes from the secure random source.
struct TPDFAES256Entries {
  ByteString U, UE, O, OE, Perms;
};
TPDFAES256Entries PDFAES256MakeEntries(int32_t ARevision, std::string_view AOwnerPassword,
                                       std::string_view AUserPassword, std::string_view AFileKey, uint32_t AP,
                                       bool AEncryptMetadata);

// Decrypts Perms under the file key; true when it is well formed ("adb" at
// bytes 9..11), with AP the permissions stored in it.
bool PDFAES256ReadPerms(std::string_view AFileKey, std::string_view APerms, uint32_t& AP);

}  // namespace zembra
