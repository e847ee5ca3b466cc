// Image objects: metafiles (EMF, WMF) as form XObjects.
#include <cmath>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFMetafileReader.h"
#include "pdf/content/PDFPatterns.h"

namespace zembra {

int32_t TPDFImage::NewFormFromMetafile(const ByteString& AData, int32_t AOptions) {
  if (!FStructure || !FStructure->OnNewIndObj) return 0;
  const bool Enhanced = TEMFReader::IsEMF(AData);
  ByteString Converted;
  if (!Enhanced) {
    if (!IsWMF(AData)) return 0;
    Converted = ConvertWMFToEMF(AData);
  }
  const ByteString& EMF = Enhanced ? AData : Converted;
  const TEMFReader Reader(EMF);
  if (!Reader.IsValid()) return 0;

  TPDFStream* Stream = FStructure->NewStreamWithDict(ByteString(), nullptr);
  TPDFMetafile Converter(FStructure, FIncludedFonts, FIncludedBitmaps, FIncludedGS, FIncludedPatterns);
  Converter.SetEnhanced(Enhanced);
  Converter.SetEmbedFonts(AOptions == 1);
  Converter.SetCompressFonts(FCompressFonts);
  Converter.SetNoEmbedFontList(FNoEmbedFontList);
  const size_t FontsBefore = FIncludedFonts.size();
  const bool Made = Converter.Process(EMF, Stream);
  FMadeFonts.insert(FMadeFonts.end(), FIncludedFonts.begin() + std::ptrdiff_t(FontsBefore), FIncludedFonts.end());
  if (!Made) return 0;

  const double W = Converter.GetFrameWidth(), H = Converter.GetFrameHeight();
  FWidth = int32_t(std::lround(W * 72 / 2540));
  FHeight = int32_t(std::lround(H * 72 / 2540));
  if (FWidth <= 0) FWidth = 1;
  if (FHeight <= 0) FHeight = 1;
  TPDFDictionary* Dict = Stream->Dictionary();
  Dict->Add("Type", FStructure->NewName("XObject"));
  Dict->Add("Subtype", FStructure->NewName("Form"));
  Dict->Add("FormType", FStructure->NewNumeric(1));
  if (W < H)
    Dict->Add("BBox", FStructure->NewDoubleArray({0, 0, 1, H / W}));
  else
    Dict->Add("BBox", FStructure->NewDoubleArray({0, 0, W / H, 1}));
  Dict->Add("Matrix", FStructure->NewIntArray({1, 0, 0, 1, 0, 0}));

  // The form carries its own resources: everything the conversion made.
  TPDFDictionary* Resources = FStructure->NewDictionary();
  auto Group = [&](const char* AKey) {
    TPDFDictionary* D = FStructure->NewDictionary();
    Resources->Add(AKey, D);
    return D;
  };
  TPDFDictionary* Fonts = Group("Font");
  for (void* P : FIncludedFonts)
    if (auto* F = static_cast<TPDFFont*>(P); F && F->GetIndRef())
      Fonts->Add(F->GetName(), FStructure->NewIndirectRef(F->GetIndRef()->ObjNum, F->GetIndRef()->GenNum));
  TPDFDictionary* XObjects = Group("XObject");
  for (void* P : FIncludedBitmaps)
    if (auto* I = static_cast<TPDFImage*>(P); I && I->GetIndRef())
      XObjects->Add(I->GetName(), FStructure->NewIndirectRef(I->GetIndRef()->ObjNum, I->GetIndRef()->GenNum));
  TPDFDictionary* States = Group("ExtGState");
  for (void* P : FIncludedGS)
    if (auto* G = static_cast<TEMFGraphicState*>(P); G && G->GS)
      States->Add(G->GSName, FStructure->NewIndirectRef(G->GS->ObjNum, G->GS->GenNum));
  TPDFDictionary* Patterns = Group("Pattern");
  for (void* P : FIncludedPatterns)
    if (auto* T = static_cast<TPDFPattern*>(P); T && T->GetIndRef())
      Patterns->Add(T->GetName(), FStructure->NewIndirectRef(T->GetIndRef()->ObjNum, T->GetIndRef()->GenNum));
  Resources->Add("ProcSet", FStructure->NewArray({FStructure->NewName("PDF"), FStructure->NewName("Text"),
                                                  FStructure->NewName("ImageB"), FStructure->NewName("ImageC")}));
  Dict->Add("Resources", Resources);
  return RegisterMain(Stream);
}

bool TPDFImage::NewEMFFromStream(TStream& AInStream, int32_t AFontOptions, int32_t AGeneralOptions) {
  // Rasterising needs the raster device, absent here.
  if (AGeneralOptions == 1) return false;
  const int64_t Size = AInStream.GetSize();
  if (Size <= 0 || Size > GetImageBufferLimit()) return false;
  AInStream.SetPosition(0);
  ByteString Data(size_t(Size), '\0');
  if (AInStream.Read(Data.data(), Size) != Size) return false;
  return NewFormFromMetafile(Data, AFontOptions) == 1;
}

}  // namespace zembra
