// fuzz-link: pdf_core
// Drives the byte reader with a script of operations over arbitrary bytes. The
// first byte gives the script length n; the next n bytes are operations with
// their arguments taken from the script itself; the rest is the source, read
// once as a string and once as a stream, which must give the same results.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/core/ZembraByteReader.h"
#include "pdf/core/ZembraStreams.h"

namespace {

uint64_t Run(zembra::TZMLBuffer& ABuffer, const uint8_t* AScript, size_t ALength) {
  uint64_t Sum = 0;  // unsigned: the running hash may wrap
  for (size_t I = 0; I < ALength; ++I) {
    const uint8_t Op = AScript[I];
    const int32_t Arg = int32_t(int8_t(AScript[(I + 1) % ALength])) * 37;
    switch (Op % 12) {
      case 0: Sum += ABuffer.ReadByte(); break;
      case 1: Sum += ABuffer.ReadWord(); break;
      case 2: Sum += ABuffer.ReadCardinal(); break;
      case 3: Sum += ABuffer.ReadInteger(); break;
      case 4: Sum += uint64_t(ABuffer.ReadAnsiString(Arg).size()); break;
      case 5: Sum += uint64_t(ABuffer.ReadByteArray(Arg).size()); break;
      case 6: Sum += ABuffer.DistanceToByte(uint8_t(Arg)); break;
      case 7: Sum += ABuffer.DistanceToOtherByte(uint8_t(Arg)); break;
      case 8: Sum += ABuffer.DistanceToAnyByte({uint8_t(Arg), uint8_t(Op)}); break;
      case 9: Sum += ABuffer.DistanceToOtherBytes({uint8_t(Arg), uint8_t(Op)}); break;
      case 10: ABuffer.SetPosition(ABuffer.GetPosition() + Arg); break;
      case 11: ABuffer.SetBufferLength(ABuffer.GetBufferLength() - (Arg & 0xFF)); break;
    }
    if (ABuffer.GetPosition() < 0 || ABuffer.GetPosition() > ABuffer.GetBufferLength()) std::abort();
    Sum = Sum * 31 + uint64_t(ABuffer.GetPosition());
  }
  return Sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 2) return 0;
  const size_t ScriptLength = AData[0] % (ASize - 1) + 1;
  const uint8_t* Script = AData + 1;
  const std::string Source(reinterpret_cast<const char*>(AData + 1 + ScriptLength), ASize - 1 - ScriptLength);

  zembra::TZMLBuffer FromString;
  FromString.SetAnsiStringSource(Source);
  zembra::TMemoryStream Stream(Source);
  zembra::TZMLBuffer FromStream;
  FromStream.SetStreamSource(&Stream);
  if (Run(FromString, Script, ScriptLength) != Run(FromStream, Script, ScriptLength)) std::abort();
  return 0;
}
