// Image objects: metafiles (EMF, WMF) as form XObjects.
#include <algorithm>
#include <cmath>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFMetafileReader.h"
#include "pdf/content/PDFPatterns.h"
#include "pdf/content/PDFRasterDevice.h"

namespace zembra {

namespace {

// A WMF's records turned into the enhanced records into AConverted; false when
// the bytes are neither an EMF nor a WMF.
bool EnhancedRecords(const ByteString& AData, bool AEnhanced, ByteString& AConverted) {
  if (AEnhanced) return true;
  if (!IsWMF(AData)) return false;
  AConverted = ConvertWMFToEMF(AData);
  return true;
}

}  // namespace

int32_t TPDFImage::NewFormFromMetafile(const ByteString& AData, int32_t AOptions) {
  FEMFPlusOnly = false;
  if (!FStructure || !FStructure->OnNewIndObj) return 0;
  const bool Enhanced = TEMFReader::IsEMF(AData);
  ByteString Converted;
  if (!EnhancedRecords(AData, Enhanced, Converted)) return 0;
  const ByteString& EMF = Enhanced ? AData : Converted;
  const TEMFReader Reader(EMF);
  if (!Reader.IsValid()) return 0;

  TPDFStream* Stream = FStructure->NewStreamWithDict(ByteString(), nullptr);
  TPDFMetafile Converter(FStructure, FIncluded);
  Converter.SetEnhanced(Enhanced);
  Converter.SetEmbedFonts(AOptions == 1);
  Converter.SetCompressFonts(FCompressFonts);
  Converter.SetNoEmbedFontList(FNoEmbedFontList);
  const size_t FontsBefore = FIncluded.Fonts.size();
  const bool Made = Converter.Process(EMF, Stream);
  FEMFPlusOnly = Converter.GetEMFPlusOnly();
  FMadeFonts.insert(FMadeFonts.end(), FIncluded.Fonts.begin() + std::ptrdiff_t(FontsBefore), FIncluded.Fonts.end());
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
  for (TPDFFont* F : FIncluded.Fonts)
    if (F && F->GetIndRef())
      Fonts->Add(F->GetName(), FStructure->NewIndirectRef(F->GetIndRef()->ObjNum, F->GetIndRef()->GenNum));
  TPDFDictionary* XObjects = Group("XObject");
  for (TPDFImage* I : FIncluded.Bitmaps)
    if (I && I->GetIndRef())
      XObjects->Add(I->GetName(), FStructure->NewIndirectRef(I->GetIndRef()->ObjNum, I->GetIndRef()->GenNum));
  TPDFDictionary* States = Group("ExtGState");
  for (TEMFGraphicState* G : FIncluded.States)
    if (G && G->GS)
      States->Add(G->GSName, FStructure->NewIndirectRef(G->GS->ObjNum, G->GS->GenNum));
  TPDFDictionary* Patterns = Group("Pattern");
  for (TPDFPattern* T : FIncluded.Patterns)
    if (T && T->GetIndRef())
      Patterns->Add(T->GetName(), FStructure->NewIndirectRef(T->GetIndRef()->ObjNum, T->GetIndRef()->GenNum));
  Resources->Add("ProcSet", FStructure->NewArray({FStructure->NewName("PDF"), FStructure->NewName("Text"),
                                                  FStructure->NewName("ImageB"), FStructure->NewName("ImageC")}));
  Dict->Add("Resources", Resources);
  return RegisterMain(Stream);
}

int32_t TPDFImage::NewImageFromRasterisedMetafile(const ByteString& AData) {
  FEMFPlusOnly = false;
  if (!FStructure) return 0;
  const bool Enhanced = TEMFReader::IsEMF(AData);
  ByteString Converted;
  if (!EnhancedRecords(AData, Enhanced, Converted)) return 0;
  const ByteString& EMF = Enhanced ? AData : Converted;
  if (!TEMFReader(EMF).IsValid()) return 0;

  // The picture is converted in raster mode in a structure of its own: the
  // fonts, images and states it makes serve the drawing only and never
  // reach the document.
  std::vector<TPDFObject*> Objects;
  TPDFStructure Scratch;
  Scratch.OnNewIndObj = [&Objects](void*, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj) {
    ObjNum = int32_t(Objects.size()) + 1;
    GenNum = 0;
    Obj->Own(ObjNum, 0);
    Objects.push_back(Obj);
  };
  Scratch.OnIndObjLookup = [&Objects](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    Obj = ObjNum >= 1 && size_t(ObjNum) <= Objects.size() ? Objects[size_t(ObjNum - 1)] : nullptr;
  };
  TMetafileResources Resources;
  struct TCleanup {
    TMetafileResources& R;
    ~TCleanup() {
      for (TPDFFont* F : R.Fonts) delete F;
      for (TPDFImage* I : R.Bitmaps) delete I;
      for (TEMFGraphicState* G : R.States) delete G;
      for (TPDFPattern* P : R.Patterns) delete P;
    }
  } Cleanup{Resources};
  TPDFMetafile Converter(&Scratch, Resources);
  Converter.SetEnhanced(Enhanced);
  Converter.SetRasterMode(true);
  ByteString Content;
  const bool Made = Converter.Convert(EMF, Content);
  FEMFPlusOnly = Converter.GetEMFPlusOnly();
  if (!Made) return 0;

  // Its own pixel size: the frame at 96 pixels to the inch, or, for a frame
  // larger than kMaxRasterSide pixels on a side, fewer pixels to the inch, so
  // that whatever size a picture claims its bitmap stays bounded. The image
  // keeps the frame's size through its resolution.
  const double W = Converter.GetFrameWidth(), H = Converter.GetFrameHeight();
  if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return 0;
  constexpr double kMaxRasterSide = 4096;
  double DPI = 96;
  const double Longer = std::max(W, H) * DPI / 2540;
  if (Longer > kMaxRasterSide) DPI *= kMaxRasterSide / Longer;
  const int32_t PW = int32_t(std::clamp(std::round(W * DPI / 2540), 1.0, kMaxRasterSide));
  const int32_t PH = int32_t(std::clamp(std::round(H * DPI / 2540), 1.0, kMaxRasterSide));
  TPDFRasterCanvas Canvas;
  if (!Canvas.SetSize(PW, PH)) return 0;
  {
    TPDFPicasso Device;
    Device.UseCairoModel(Canvas, "libcairo.so.2", true);
    if (Device.GetModel() != pmCairo) return 0;
    // The content's box has its shorter side 1; y grows upwards.
    const double BoxW = W < H ? 1 : W / H, BoxH = W < H ? H / W : 1;
    const double Base[6] = {PW / BoxW, 0, 0, -PH / BoxH, 0, double(PH)};
    PlayMetafileContent(Content, Converter.GetRasterImages(), Base, Device);
  }
  TPDFBitmap24 Bitmap;
  if (!Canvas.ToBitmap24(Bitmap)) return 0;
  if (NewImageFromBitmap(Bitmap) != 1) return 0;
  FHDPI = FVDPI = std::max<int32_t>(1, int32_t(std::lround(DPI)));
  FDPIUnits = 2;
  FImageType = itBMP;
  return 1;
}

bool TPDFImage::NewEMFFromStream(TStream& AInStream, int32_t AFontOptions, int32_t AGeneralOptions) {
  const int64_t Size = AInStream.GetSize();
  if (Size <= 0 || Size > GetImageBufferLimit()) return false;
  AInStream.SetPosition(0);
  ByteString Data(size_t(Size), '\0');
  if (AInStream.Read(Data.data(), Size) != Size) return false;
  // GeneralOptions 1 rasterises the picture.
  if (AGeneralOptions == 1) return NewImageFromRasterisedMetafile(Data) == 1;
  return NewFormFromMetafile(Data, AFontOptions) == 1;
}

}  // namespace zembra
