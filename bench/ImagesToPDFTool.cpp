// Images to one PDF, as the application's images-to-PDF tool drives the
// engine: for each image a page (the first page, then NewPage), the image
// added with option 0, the page sized to its pixels and the image drawn over
// it; then SaveToFile.
// Usage: ImagesToPDFTool OUTPUT.pdf IMAGE...
#include <cstdio>

#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembra.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf IMAGE...\n", argv[0]);
    return 2;
  }
  zembra::TZembra0816 Engine;
  int Failed = 0;
  for (int I = 2; I < argc; ++I) {
    const int32_t Page = I == 2 ? 1 : Engine.NewPage();
    Engine.SelectPage(Page);
    if (Engine.AddImageFromFile(zembra::UTF8ToWide(argv[I]), 0) == 0) {
      std::fprintf(stderr, "not added: %s\n", argv[I]);
      ++Failed;
      continue;
    }
    const int32_t W = Engine.ImageWidth();
    const int32_t H = Engine.ImageHeight();
    Engine.SetPageDimensions(W, H);
    Engine.DrawImage(0, H, W, H);
  }
  if (Engine.SaveToFile(zembra::UTF8ToWide(argv[1])) != 1) {
    std::fprintf(stderr, "not saved (error %d)\n", Engine.LastErrorCode());
    return 1;
  }
  return Failed == 0 ? 0 : 1;
}
