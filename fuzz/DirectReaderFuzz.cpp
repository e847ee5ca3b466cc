// fuzz-link: pdf_core
// Direct-access reader: any bytes open or fail with an error code; every
// object number is then asked for, through the cache and into a separate
// structure, and the trailer is prepared for writing, without crashing,
// hanging or allocating beyond what the bytes justify. What opens is written
// back through the writer and must open again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/SmartPDFWriter.h"

using namespace zembra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 20)) return 0;
  TMemoryStream M(ByteString(reinterpret_cast<const char*>(Data), Size));
  TSmartPDFReader R(&M);
  if (R.ObjectCount() > int64_t(Size) + 1024) abort();
  if (R.IsEncrypted()) R.OnObjStreamDecrypt = [](int32_t, TPDFStream*) {};
  TMemoryStream Out;
  TSmartPDFWriter W(&Out);
  W.New(R.Version());
  TPDFStructure S;
  const int32_t Last = std::min(R.ObjectCount() + 1, 4000);
  for (int32_t N = 0; N <= Last; ++N) {
    (void)R.GetObject(N, nullptr);
    if (TPDFObject* Obj = R.GetObject(N, &S)) W.AddObject(N, R.GetGenNum(N), Obj->Output());
    (void)R.IsCompact(N);
    (void)R.GetObjectPosition(N);
  }
  (void)R.FindDict("Root");
  (void)R.FindDictRef("Info");
  if (R.ErrorCode() == ecNone && R.TrailerDict()) {
    R.FixTrailer();
    TPDFDictionary* T = S.NewDictionary();
    T->Assign(R.TrailerDict());
    if (Size & 1)
      W.AddXRefStream(T, 0, (Size & 2) != 0);
    else
      W.AddTrailer(T, 0, (Size & 2) != 0);
    TMemoryStream Back(Out.DataString());
    TSmartPDFReader R2(&Back);
    // (A classic trailer is read from a window of 2,048 bytes.)
    if (R2.ErrorCode() != ecNone && T->Output().size() < 1500) abort();
  }
  return 0;
}
