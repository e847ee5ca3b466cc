// fuzz-link: pdf_content
// JPEG reading and decoding. The first byte chooses the decode settings
// (greyscale, 8-bit palette, CMYK taken as stored, compress the result again);
// the rest is the JPEG file. Nothing may crash, hang or allocate hugely, and a
// decoded picture must have the size the header gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/content/PDFJpegImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kLimited = [] {
    zembra::SetImagePixelLimit(int64_t(1) << 22);
    zembra::SetFilterOutputLimit(int64_t(64) << 20);
    return true;
  }();
  (void)kLimited;
  if (ASize < 1) return 0;
  const uint8_t Mode = AData[0];
  zembra::TMemoryStream Input(std::string(reinterpret_cast<const char*>(AData + 1), ASize - 1));
  zembra::TPDFJPEGImage Image;
  Image.SetGrayscale(Mode & 1);
  if (Mode & 2) Image.SetPixelFormat(zembra::jf8Bit);
  if (!Image.LoadFromStream(Input)) return 0;
  const int32_t Width = Image.GetWidth();
  const int32_t Height = Image.GetHeight();
  if (Mode & 4) Image.InvertCMYK();
  const zembra::TPDFBitmap24* Bitmap = Image.GetBitmap();
  if (!Bitmap) return 0;
  if (Bitmap->GetWidth() != Width || Bitmap->GetHeight() != Height) std::abort();
  if (Mode & 8) {
    // Compress the decoded picture and read it back.
    zembra::TPDFJPEGImage Copy;
    Copy.Assign(*Bitmap);
    zembra::TMemoryStream Out;
    Copy.SaveToStream(Out);
    Out.SetPosition(0);
    zembra::TPDFJPEGImage Again;
    if (!Again.LoadFromStream(Out) || Again.GetWidth() != Width || Again.GetHeight() != Height) std::abort();
    const zembra::TPDFBitmap24* Back = Again.GetBitmap();
    if (!Back || Back->GetWidth() != Width) std::abort();
  }
  return 0;
}
