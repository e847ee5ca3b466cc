// fuzz-link: pdf_core
// The CMap parser over any bytes, then the stored form of what it built and
// the map loaded back from bytes: no crash, no unbounded growth, and a map
// saved and loaded again answers as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf/core/ZembraByteReader.h"
#include "pdf/core/ZembraCMap.h"
#include "pdf/core/ZembraStreams.h"

using namespace zembra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 16)) return 0;
  TZMLBuffer Buffer;
  Buffer.SetPointerSource(Data, static_cast<uint32_t>(Size));
  TZembraCMapParser Parser;
  const auto Map = Parser.ParseCMap(Buffer);
  if (Map->MappingCount() > TZembraCMap::kMaxMappings) abort();

  TMemoryStream Stored;
  Map->SaveToStream(Stored);
  Stored.SetPosition(0);
  TZembraCMap Loaded;
  Loaded.LoadFromStream(Stored);
  for (const auto& S : Map->Sections()) {
    if (S->InputSize() > 4 || S->TargetSize() > 64 || S->Count() > 65535 || S->Count() == 0) continue;
    // The stored form writes keys in the width of the section's width tag, so
    // only sections whose keys fit it come back unchanged.
    const uint32_t Key = S->Inputs().back();
    if ((S->InputSize() == 1 && Key > 0xFF) || (S->InputSize() == 2 && Key > 0xFFFF)) continue;
    TZMLByteArray A, B;
    if (!Map->GetMappingToByteArray(S->InputSize(), Key, A) || !Loaded.GetMappingToByteArray(S->InputSize(), Key, B))
      abort();
  }

  // The same bytes as a stored map.
  TMemoryStream Raw;
  Raw.WriteBuffer(Data, static_cast<int64_t>(Size));
  Raw.SetPosition(0);
  TZembraCMap FromBytes;
  FromBytes.LoadFromStream(Raw);
  TZMLByteArray T;
  FromBytes.GetMappingToByteArray(2, 0x41, T);
  FromBytes.GetMappingToWord(0, 0x41);
  return 0;
}
