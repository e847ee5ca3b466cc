// fuzz-link: pdf_content
// The BMP reader on arbitrary bytes, then what is done with a picture it
// accepts: conversion to RGB and writing it back as a BMP file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/content/PDFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool kLimited = [] {
    // A smaller decode limit keeps each run within the fuzzer's memory.
    zembra::SetImagePixelLimit(int64_t(1) << 18);
    zembra::SetFilterOutputLimit(int64_t(64) << 20);
    return true;
  }();
  (void)kLimited;
  zembra::TPDFDIBitmap Bitmap;
  if (!Bitmap.LoadFromString(std::string(reinterpret_cast<const char*>(AData), ASize))) return 0;
  zembra::TPDFBitmap24 RGB;
  (void)Bitmap.ToBitmap24(RGB);
  (void)Bitmap.SaveToString();
  return 0;
}
