// fuzz-link: pdf_content
// The GIF reader on arbitrary bytes: parse, paint every frame, and write a
// small result again through the quantiser and the LZW encoder.
#include <cstddef>
#include <cstdint>

#include "pdf/content/PDFGifImage.h"
#include "pdf/core/ZembraStreams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kLimited = [] {
    // A smaller decode limit keeps each run within the fuzzer's memory.
    zembra::SetImagePixelLimit(int64_t(1) << 18);
    return true;
  }();
  (void)kLimited;
  zembra::TPDFGIFDecoder Decoder;
  Decoder.LoadFromString(zembra::ByteString(reinterpret_cast<const char*>(AData), ASize));
  zembra::TPDFBitmap24 Bitmap;
  if (Decoder.SaveToBitmap(Bitmap) && int64_t(Bitmap.GetWidth()) * Bitmap.GetHeight() <= 4096) {
    zembra::TPDFGIFWriter Writer;
    Writer.Assign(Bitmap);
    zembra::TMemoryStream Out;
    Writer.SaveToStream(Out);
  }
  return 0;
}
