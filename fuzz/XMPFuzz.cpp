// fuzz-link: pdf_core
// XMP packets from files: load, set a property, save and load the result.
#include <cstddef>
#include <cstdint>

#include "pdf/core/PDFXMP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const zembra::ByteString Source(reinterpret_cast<const char*>(Data), Size);
  zembra::TZembraXMP X;
  X.LoadFromString(Source);
  X.SetTitle(u"Fuzz title");
  X.SetCreationDate(u"D:20240102030405+01'00'");
  X.SetPDFAID(u"1B");
  const zembra::ByteString Saved = X.SaveToString();
  zembra::TZembraXMP Y;
  Y.LoadFromString(Saved);
  (void)Y.SaveToString();
  return 0;
}
