// fuzz-link: pdf_document
// Font dictionaries of loaded files: the input is up to four pieces separated
// by NUL bytes, the text of the font dictionary (object 5), of a second
// dictionary (object 6, a descendant font or descriptor), the data of a
// stream (object 7, a ToUnicode map or font program) and the text of another
// object (object 8). They are put into a one-page file whose page uses font
// 5; the file is loaded, its fonts are found and every font is measured and
// asked to encode text, without crashing, hanging or allocating beyond what
// the bytes justify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/document/PDFDocument.h"

using namespace zembra;

namespace {

std::string BuildFile(const std::vector<std::string>& APieces) {
  auto Piece = [&](size_t I, const char* ADefault) { return I < APieces.size() ? APieces[I] : std::string(ADefault); };
  const std::string Stream = Piece(2, "");
  const std::vector<std::string> Bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length 23 >>\nstream\nBT /F1 12 Tf (Hi) Tj ET\nendstream",
      Piece(0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
      Piece(1, "<< /Type /FontDescriptor /FontName /X /Flags 32 >>"),
      "<< /Length " + std::to_string(Stream.size()) + " >>\nstream\n" + Stream + "\nendstream",
      Piece(3, "null"),
  };
  std::string Out = "%PDF-1.4\n";
  std::vector<size_t> Offsets;
  for (size_t I = 0; I < Bodies.size(); ++I) {
    Offsets.push_back(Out.size());
    Out += std::to_string(I + 1) + " 0 obj\n" + Bodies[I] + "\nendobj\n";
  }
  const size_t XRef = Out.size();
  Out += "xref\n0 " + std::to_string(Bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t Off : Offsets) {
    char Line[24];
    std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", Off);
    Out += Line;
  }
  Out += "trailer\n<< /Size " + std::to_string(Bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(XRef) + "\n%%EOF\n";
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 16)) return 0;
  std::vector<std::string> Pieces(1);
  for (size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0 && Pieces.size() < 4)
      Pieces.emplace_back();
    else
      Pieces.back().push_back(static_cast<char>(Data[I]));
  }
  TPDFDocument Doc;
  if (Doc.LoadFromString(BuildFile(Pieces), WideString()) != lrOkay) return 0;
  const int32_t Made = Doc.FindFonts();
  // Every font dictionary among eight objects, descendants included.
  if (Made < 0 || Made > 8 || Doc.FontCount() != Made) abort();
  // A second search finds nothing new.
  if (Doc.FindFonts() != 0) abort();

  WideString Text;
  for (char16_t C = 0; C < 0x300; ++C) Text.push_back(C);
  for (char16_t C : {char16_t(0x20AC), char16_t(0x3042), char16_t(0xFFFF), char16_t(0xD800)}) Text.push_back(C);
  ByteString Bytes;
  for (int C = 0; C < 256; ++C) Bytes.push_back(static_cast<char>(C));
  for (int32_t I = 0; I < Doc.FontCount(); ++I) {
    TPDFFont* F = Doc.GetFont(I);
    for (int32_t C : {-1, 0, 32, 65, 160, 255, 256, 0x3042, 0xFFFF, 0x10000, INT32_MIN, INT32_MAX})
      (void)F->CharWidth(C);
    (void)F->GetCharacterCodes(Text);
    (void)F->FixWideText(Text);
    (void)F->FixText(Bytes);
    (void)F->GetKernAmount(u'A', u'V');
    F->SetCharWidth(65, 500);
    F->SetCharWidth(INT32_MAX, 500);
  }
  return 0;
}
