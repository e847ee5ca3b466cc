// Image objects after they were made: colour-key, stencil and soft masks,
// inversion through a decode array, conversion to grey, clearing, the
// geospatial dictionaries and writing the kept source bytes.
#include <cmath>
#include <cstdlib>

#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFJpegImage.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// A component 0..1 as an 8-bit value, halves to even.
int32_t Component8(double AValue) {
  // Written as a negated comparison so that NaN ends as 0 too. For example, 0.5 gives 127.5 and
  // rounds to 128.
  if (!(AValue > 0)) return 0;
  if (AValue > 1) AValue = 1;
  return int32_t(std::nearbyint(AValue * 255));
}

double Component(double AValue) {
  // The same negated test also turns NaN into 0.
  if (!(AValue > 0)) return 0;
  return AValue > 1 ? 1 : AValue;
}

ByteString ColorSpaceName(const TPDFDictionary* ADict) {
  // An empty result means that no name object was found under the key, so callers can only tell
  // colour spaces given by name.
  const auto* Name = ADict->NameObjectFor("ColorSpace");
  return Name ? Name->FValue : ByteString();
}

bool BoolValue(const TPDFDictionary* ADict, const ByteString& AKey) {
  const auto* B = ADict->BooleanFor(AKey);
  return B && B->AsBoolean();
}

// "BitsPerComponent", or ADefault when absent or not a number.
int32_t BitsValue(const TPDFDictionary* ADict, int32_t ADefault) {
  const auto* N = ADict->NumericFor("BitsPerComponent");
  return N ? N->AsInteger() : ADefault;
}

}  // namespace

// Writes a colour-key mask: a lowest and highest sample value for each component, in sample units.
// Pure red at 8-bit RGB becomes 255 255 0 0 0 0. One-bit and grey images use only the red
// arguments. With any other depth or colour space nothing is written, and a mask already there
// stays.
void TPDFImage::SetImageMask(double AFromRed, double AFromGreen, double AFromBlue, double AToRed, double AToGreen,
                             double AToBlue) {
  if (!FImageDictionary) return;
  const int32_t Bits = BitsValue(FImageDictionary, 0);
  const ByteString CS = ColorSpaceName(FImageDictionary);
  if (Bits == 1) {
    // One-bit samples are only 0 or 1, so the limits are rounded to those instead of scaled to
    // 255.
    FImageDictionary->Add("Mask", FStructure->NewIntArray({int32_t(std::lround(Component(AFromRed))),
                                                           int32_t(std::lround(Component(AToRed)))}));
  } else if (Bits == 8 && CS == "DeviceGray") {
    FImageDictionary->Add("Mask", FStructure->NewIntArray({Component8(AFromRed), Component8(AToRed)}));
  } else if (Bits == 8 && CS == "DeviceRGB") {
    FImageDictionary->Add("Mask", FStructure->NewIntArray({Component8(AFromRed), Component8(AToRed),
                                                           Component8(AFromGreen), Component8(AToGreen),
                                                           Component8(AFromBlue), Component8(AToBlue)}));
  }
}

// Unlike the RGB variant, this checks neither depth nor colour space; the values fit an 8-bit
// image with four components, and the caller must make sure of that.
void TPDFImage::SetImageMaskCMYK(double AFromC, double AFromM, double AFromY, double AFromK, double AToC,
                                 double AToM, double AToY, double AToK) {
  if (!FImageDictionary) return;
  FImageDictionary->Add("Mask", FStructure->NewIntArray({Component8(AFromC), Component8(AToC), Component8(AFromM),
                                                         Component8(AToM), Component8(AFromY), Component8(AToY),
                                                         Component8(AFromK), Component8(AToK)}));
}

// Only a reference is stored, and the object it names is not examined. Setting one kind of mask
// does not remove the other, so call ClearImageMask first when switching; PDF gives SMask
// precedence over Mask.
bool TPDFImage::SetImageMaskFromImage(int32_t AObjNum, int32_t AGenNum, TPDFMaskType AMaskType) {
  if (!FImageDictionary) return false;
  if (AMaskType == mtStencilMask) {
    FImageDictionary->Add("Mask", FStructure->NewIndirectRef(AObjNum, AGenNum));
    return true;
  }
  if (AMaskType == mtSoftMask) {
    FImageDictionary->Add("SMask", FStructure->NewIndirectRef(AObjNum, AGenNum));
    return true;
  }
  return false;
}

void TPDFImage::ClearImageMask() {
  if (!FImageDictionary) return;
  FImageDictionary->PurgeKey("Mask");
  FImageDictionary->PurgeKey("SMask");
}

// Tells what kind of mask this image could serve as, not which mask it has. An image that carries
// a mask of its own is never reported as usable.
TPDFMaskType TPDFImage::GetMaskType() const {
  if (!FImageDictionary) return mtUnknown;
  const TPDFDictionary* D = FImageDictionary;
  const bool IM = BoolValue(D, "ImageMask");
  const bool HasMask = D->ValueFor("Mask") || D->ValueFor("SMask");
  const ByteString CS = ColorSpaceName(D);
  if (IM && !HasMask) {
    const TPDFObject* BPC = D->ValueFor("BitsPerComponent");
    const auto* BPCNum = AsNumeric(BPC);
    const bool BitsOK = !BPC || (BPCNum && BPCNum->AsInteger() == 1);
    const TPDFObject* Decode = D->ValueFor("Decode");
    ByteString DecodeText;
    if (Decode) DecodeText = Decode->Output();
    // The array is compared as output text, so only these two exact spellings count.
    const bool DecodeOK = !Decode || DecodeText == "[ 0 1 ]" || DecodeText == "[ 1 0 ]";
    if (BitsOK && CS.empty() && DecodeOK) return mtStencilMask;
  }
  if (!IM && !HasMask && CS == "DeviceGray") return mtSoftMask;
  return mtUnknown;
}

// Rewrites the dictionary so that the image can be used as a mask of the wanted kind. A stencil
// needs 1-bit grey; a soft mask takes grey of any depth, and RGB after conversion.
bool TPDFImage::SetImageAsMask(TPDFMaskType AMaskType) {
  if (!FImageDictionary) return false;
  const int32_t Bits = BitsValue(FImageDictionary, 0);
  ByteString CS = ColorSpaceName(FImageDictionary);
  // A stencil has no colour space. Naming it grey first lets the checks below treat it like an
  // ordinary 1-bit image, so that it can also become a soft mask.
  if (BoolValue(FImageDictionary, "ImageMask") && CS.empty() && Bits == 1) {
    FImageDictionary->Add("ColorSpace", FStructure->NewName("DeviceGray"));
    CS = "DeviceGray";
  }
  if (AMaskType == mtStencilMask) {
    if (CS == "DeviceGray" && Bits == 1) {
      FImageDictionary->Add("ImageMask", FStructure->NewBoolean(true));
      // PDF does not allow a colour space on a stencil mask, nor a mask on a mask image, so both
      // are removed.
      FImageDictionary->PurgeKey("ColorSpace");
      ClearImageMask();
      return true;
    }
  } else if (AMaskType == mtSoftMask) {
    if (CS == "DeviceRGB") {
      ConvertToGray();
      // ConvertToGray reports no result and may leave the image as it was, so the name is read
      // again to see whether it worked.
      CS = ColorSpaceName(FImageDictionary);
    }
    if (CS == "DeviceGray") {
      FImageDictionary->Add("ImageMask", FStructure->NewBoolean(false));
      ClearImageMask();
      return true;
    }
  }
  return false;
}

// Replaces 8-bit RGB samples with one grey byte each. All checks and the decoding come before the
// first change, so an image that cannot be converted keeps its data and dictionary.
void TPDFImage::ConvertToGray() {
  TPDFStream* Stream = ImageStream();
  if (!Stream) return;
  TPDFDictionary* D = Stream->Dictionary();
  if (ColorSpaceName(D) != "DeviceRGB") return;
  // Only 8-bit samples are turned into grey; other depths stay as they are.
  if (BitsValue(D, 8) != 8) return;
  const int64_t W = D->IntegerFor("Width", 0);
  const int64_t H = D->IntegerFor("Height", 0);
  // The size check comes before the products are formed, which keeps Pixels * 3 within bounds.
  if (W <= 0 || H <= 0 || !ImageSizeAllowed(W, H, 3)) return;
  const int64_t Pixels = W * H;

  ByteString RGB;
  const TPDFName* FilterName = D->NameObjectFor("Filter");
  if (FilterName && (FilterName->FValue == "DCTDecode" || FilterName->FValue == "DCT")) {
    // JPEG data: decode the picture itself.
    TPDFJPEGImage JPEG;
    TMemoryStream Source(Stream->Stream());
    TPDFBitmap24 Bitmap;
    if (!JPEG.LoadFromStream(Source) || !JPEG.AssignTo(Bitmap)) return;
    // The loop indexes by the size in the dictionary, so the decoded picture must have exactly
    // that size.
    if (Bitmap.GetWidth() != W || Bitmap.GetHeight() != H) return;
    RGB.resize(size_t(Pixels) * 3);
    for (int64_t i = 0; i < Pixels; ++i) {
      const uint8_t* P = Bitmap.Pixels().data() + i * 3;
      // The bitmap stores blue first, while the grey formula below expects red first.
      RGB[size_t(i * 3)] = char(P[2]);
      RGB[size_t(i * 3 + 1)] = char(P[1]);
      RGB[size_t(i * 3 + 2)] = char(P[0]);
    }
  } else {
    RGB = Stream->GetDecodedStream();
  }
  // Data that is not whole 8-bit RGB samples of the picture is left alone.
  if (RGB.empty() || int64_t(RGB.size()) < Pixels * 3) return;
  ByteString Gray(size_t(Pixels), '\0');
  for (int64_t i = 0; i < Pixels; ++i) {
    const auto* P = reinterpret_cast<const uint8_t*>(RGB.data()) + i * 3;
    // The weights add up to 0.9999, so white gives 254.97 and rounds to 255, and no clamping is
    // needed. Pure red gives 76.
    Gray[size_t(i)] = char(int32_t(std::lround(0.2989 * P[0] + 0.587 * P[1] + 0.114 * P[2])));
  }
  D->Add("ColorSpace", FStructure->NewName("DeviceGray"));
  // A Decode array for RGB has six numbers and would not fit a single component.
  D->PurgeKey("Decode");
  Stream->SetTo(Gray, true);
}

// Inverts the image through its Decode array without touching the samples. A second call turns it
// back; AReset removes the array, which restores the default mapping.
bool TPDFImage::Reverse(bool AReset) {
  if (!FImageDictionary) return false;
  if (AReset) {
    FImageDictionary->PurgeKey("Decode");
    return true;
  }
  ByteString CS = ColorSpaceName(FImageDictionary);
  auto* Decode = FImageDictionary->ArrayFor("Decode");
  if (Decode) {
    // A stencil carries no colour space but has one component, so its array is measured like a
    // grey one.
    if (BoolValue(FImageDictionary, "ImageMask")) CS = "DeviceGray";
    const int32_t Comps = CS == "DeviceCMYK" ? 4 : CS == "DeviceRGB" ? 3 : CS == "DeviceGray" ? 1 : 0;
    if (Comps == 0 || Decode->Count() != 2 * Comps) return false;
    std::vector<TPDFNumeric*> Items;
    for (int32_t i = 0; i < Decode->Count(); ++i) {
      auto* N = AsNumeric(Decode->GetItem(i));
      if (!N || (N->AsDouble() != 0 && N->AsDouble() != 1)) return false;
      Items.push_back(N);
    }
    // Every pair must run the same way, all 0 1 or all 1 0. Nothing is changed until the whole
    // array has passed, so a refused array stays intact.
    const double First = Items[0]->AsDouble();
    for (size_t i = 0; i < Items.size(); ++i)
      if (Items[i]->AsDouble() != ((i % 2 == 0) ? First : 1 - First)) return false;
    // First is a copy taken beforehand, so overwriting the items does not disturb it. With First =
    // 0 the items become 1, 0, 1, 0; with First = 1 they become 0, 1, 0, 1.
    for (size_t i = 0; i < Items.size(); ++i) Items[i]->SetTo(std::fabs(double((i + 1) % 2) - First));
    return true;
  }
  ByteString Text;
  if (CS == "DeviceGray")
    Text = "[ 1 0 ]";
  else if (CS == "DeviceRGB")
    Text = "[ 1 0 1 0 1 0 ]";
  else if (CS == "DeviceCMYK")
    Text = "[ 1 0 1 0 1 0 1 0 ]";
  else
    return false;
  FImageDictionary->Add("Decode", FStructure->Decode(Text));
  return true;
}

// Turns the image into a single black RGB pixel that is masked out, so the object remains valid
// but paints nothing.
void TPDFImage::ClearImage() {
  TPDFStream* Stream = ImageStream();
  if (!Stream) return;
  TPDFDictionary* D = Stream->Dictionary();
  Stream->SetTo(ByteString(3, '\0'), false);
  D->Add("Width", FStructure->NewNumeric(1));
  D->Add("Height", FStructure->NewNumeric(1));
  D->Add("ColorSpace", FStructure->NewName("DeviceRGB"));
  D->Add("BitsPerComponent", FStructure->NewNumeric(8));
  D->Add("ImageMask", FStructure->NewBoolean(false));
  // The range 0 to 0 in all three components matches the one black pixel and so makes it
  // transparent.
  D->Add("Mask", FStructure->NewIntArray({0, 0, 0, 0, 0, 0}));
  D->PurgeKey("Decode");
  // A soft mask would override the colour key just set.
  D->PurgeKey("SMask");
  // The cached size has to follow the dictionary.
  FWidth = 1;
  FHeight = 1;
}

// Creates the entry on first use, so even asking for it changes the image dictionary. Later calls
// find the same entry; null means there is no image dictionary.
TPDFDictionary* TPDFImage::GetMeasureDict() {
  if (!FImageDictionary) return nullptr;
  if (auto* D = FImageDictionary->DictFor("Measure")) return D;
  TPDFDictionary* D = FStructure->NewDictionary();
  FImageDictionary->Add("Measure", D);
  return D;
}

// Works like GetMeasureDict, but a new dictionary already gets its type and subtype.
TPDFDictionary* TPDFImage::GetPtDataDict() {
  if (!FImageDictionary) return nullptr;
  if (auto* D = FImageDictionary->DictFor("PtData")) return D;
  TPDFDictionary* D = FStructure->NewDictionary();
  D->Add("Type", FStructure->NewName("PtData"));
  D->Add("Subtype", FStructure->NewName("Cloud"));
  FImageDictionary->Add("PtData", D);
  return D;
}

// Writes at the stream's current position. Missing data, a short write and an exception all give
// false.
bool TPDFImage::SaveToStream(TStream& AOutStream) const {
  if (FImageData.empty()) return false;
  try {
    return AOutStream.Write(FImageData.data(), int64_t(FImageData.size())) == int64_t(FImageData.size());
  } catch (const std::exception&) {
    return false;
  }
}

bool TPDFImage::SaveToFile(const WideString& AFileName) const {
  try {
    TZembraWideFileStream File(AFileName, fmCreate);
    // The file has been created by now, so an image without kept data leaves an empty file and
    // counts as success, unlike in SaveToStream.
    if (FImageData.empty()) return true;
    return File.Write(FImageData.data(), int64_t(FImageData.size())) == int64_t(FImageData.size());
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zembra
