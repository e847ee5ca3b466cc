// fuzz-link: pdf_core
// The standard security handler over hostile Encrypt dictionaries: reading
// the parameters, password checks, security items and object decryption.
#include <cstddef>
#include <cstdint>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFSecurity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace zembra;
  const ByteString Text(reinterpret_cast<const char*>(Data), Size);
  TPDFStructure S;
  auto* Dict = dynamic_cast<TPDFDictionary*>(S.Decode(Text));
  TSmartPDFEncrypted Encrypted = spDecrypted;
  const TSmartPDFEncryption E = ReadSmartPDFEncryption(Dict, Encrypted);
  TSmartPDFCrypt Crypt(E, Encrypted, Size > 16 ? Text.substr(0, 16) : Text);
  Crypt.SetPassword("");
  Crypt.SetPassword("user");
  for (int32_t Item = 0; Item <= 14; ++Item) (void)Crypt.SecurityInfo(Item);
  if (Dict) Crypt.DecryptObject(Crypt.ObjectKey(1, 0), Dict);
  return 0;
}
