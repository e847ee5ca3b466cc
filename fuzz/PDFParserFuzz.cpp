// fuzz-link: pdf_core
// Object parser and writer: any bytes parse without crashing, the written
// form parses back to the same text, and editing and freeing the parsed
// objects never touches freed memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/core/PDFParser.h"
#include "pdf/core/PDFWriter.h"

using namespace zembra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 20)) return 0;
  const ByteString Source(reinterpret_cast<const char*>(Data), Size);

  TPDFStructure S;
  S.OldFormat = !(Size & 1);
  int32_t Length = -1;
  TPDFObject* Obj = S.DecodeWithLength(Source, Length);
  if (!Obj || Length < 0 || static_cast<size_t>(Length) > Size) abort();

  // Write, parse again, write again: the texts agree.
  const ByteString Written = Obj->Output();
  {
    TPDFStructure Again;
    Again.OldFormat = S.OldFormat;
    // (A blank after it: a lone "/" at the very end of a text is no name.)
    if (Again.Decode(Written + " ")->Output() != Written) abort();
  }

  // Copies between structures go through text.
  if (auto* Dict = dynamic_cast<TPDFDictionary*>(Obj)) {
    TPDFStructure Target;
    Target.OldFormat = S.OldFormat;
    TPDFDictionary* Copy = Target.NewDictionary();
    Copy->Assign(Dict);
    if (Copy->Output() != Written) abort();
    // Editing: purge the first key, wrap the rest in a stream, swap its dictionary.
    if (Dict->Count() > 0) {
      const ByteString FirstKey = Dict->GetEntry(0).Key->FValue;
      Dict->PurgeKey(FirstKey);
    }
    TPDFArray* Holder = S.NewArray({Dict});
    TPDFStream* Stream = S.NewStreamWithDict(Source.substr(0, 16), Dict);
    Stream->SetDict(S.NewDictionary());  // Dict stays alive: Holder holds it
    Stream->SetDict(Dict);
    (void)Stream->Output();
    Stream->Purge();
    Holder->Purge();
  } else if (auto* Arr = dynamic_cast<TPDFArray*>(Obj)) {
    if (Arr->Count() > 1) {
      Arr->Move(0, Arr->Count() - 1);
      Arr->Delete(0);
      Arr->DeleteObj(Arr->GetItem(0), true);
    }
  }
  Obj->Purge();
  // Remove everything that can go, last first; held objects must stay.
  for (int32_t I = S.ObjectCount() - 1; I >= 0; --I) S.RemoveObject(S.GetObject(I));

  // The single-token decoders and the reformatter.
  (void)TPDFStructure::DecodeString(Source);
  (void)TPDFStructure::DecodeHex(Source);
  (void)TPDFStructure::KillWhitespace(Source.substr(0, 4096));
  return 0;
}
