// Image operations: image files become image XObjects of the selected
// document; the selected image is queried, drawn on the selected page,
// changed and written out.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/content/PDFBitmap24.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// NaN and the infinities fail the first test, zero and negative values the second. A NaN that got
// through would spread into every product computed from it.
bool PositiveFinite(double AValue) { return std::isfinite(AValue) && AValue > 0; }

// The painter of the selected page when a page is selected that can be drawn
// on, else null.
TPDFPainter* PagePainter(TPDFDocument* ADoc) {
  // Each test guards the next call, so a null document, a missing tree or an unselected page ends
  // in null. The drawing methods ask for the painter before they call UseImage, so a refused call
  // leaves the page's use of the image as it was.
  TPDFPageTree* Tree = ADoc ? ADoc->PageTree() : nullptr;
  if (!Tree || !Tree->PageDict() || !Tree->CanDraw()) return nullptr;
  return Tree->Painter();
}

// Draws AImage as a AWidth x AHeight rectangle whose lower-left corner is
// (ALeft, ABottom), turned counter-clockwise by AAngle degrees about that
// corner.
void DrawTurned(TPDFPainter& APainter, TPDFImage* AImage, double ALeft, double ABottom, double AWidth,
                double AHeight, double AAngle) {
  // The first matrix pair is the image's width side, the second its height side, both turned by
  // the angle. A 100 x 50 image at 90 degrees gives (0, 100, -50, 0): the width runs upwards and
  // the height runs to the left of the corner. Callers must therefore choose the corner so that
  // the turned rectangle lands where they want it.
  const double Rad = AAngle * M_PI / 180.0;
  double C = std::cos(Rad);
  double S = std::sin(Rad);
  // Right angles give exact matrices.
  if (std::fabs(C) < 1e-12) C = 0;
  // The sine of 180 degrees comes out near 1.2e-16 because M_PI is rounded, and the cosine of 90
  // degrees is just as inexact. Without the snap such residues would end up in the matrix.
  if (std::fabs(S) < 1e-12) S = 0;
  // Adding 0 turns a negative zero into a plain one.
  APainter.DrawImageMatrix(AImage, AWidth * C + 0.0, AWidth * S + 0.0, -AHeight * S + 0.0, AHeight * C + 0.0, ALeft,
                           ABottom);
}

}  // namespace

// ===========================================================================
// Adding images

int32_t TZembra::AddImageFromStream(TStream& InStream, int32_t Options) {
  // All ways of adding an image end here, whether they start from a file, part of a file or a
  // string. On success the new image becomes the selected one; on failure the earlier selection
  // stays, because SelImage is assigned last.
  ClearErrorCode();
  return Guard(0, [&] {
    TPDFImage* Image = FState->SelDoc->NewImageFromStream(InStream, Options, FState->SelDoc->FCompressImages);
    if (!Image) {
      SetErrorCode(FState->SelDoc->LastImageEMFPlusOnly() ? zeMetafileEMFPlusOnly : zeImageUnreadable);
      return 0;
    }
    // 16-bit samples need PDF 1.5.
    if (Image->GetContains16Bit() && FState->SelDoc->Version() < "1.5") FState->SelDoc->SetVersion("1.5");
    // An image without an identifier could not be reached by the caller, so it is released again
    // rather than left in the document.
    const int32_t ID = ObjectToID(Image, FState->SelDoc);
    if (ID == 0) {
      FState->SelDoc->ReleaseImage(Image);
      return 0;
    }
    // Its data waits on disk until the document is saved.
    FState->SelDoc->SetSpillDirectory(FState->TempPath);
    // The directory is passed on before each spill, so the current TempPath applies to this image.
    FState->SelDoc->SpillImage(Image);
    FState->SelImage = Image;
    return ID;
  });
}

int32_t TZembra::AddImageFromFile(const WideString& FileName, int32_t Options) try {
  // A missing file returns 0 before the stream method runs, so the error code of an earlier call
  // is not cleared on this path.
  if (!WideFileExists(FileName)) return 0;
  return Guard(0, [&] {
    TZembraWideFileStream In(FileName, fmOpenRead | fmShareDenyWrite);
    // GDI+ is absent here: its settings (Options -1) would change nothing.
    return AddImageFromStream(In, Options);
  });
} catch (...) {
  // The handler belongs to the whole function body, so it also catches what is thrown outside the
  // Guard call, such as by the file test above.
  return GuardFailure(0);
}

int32_t TZembra::AddImageFromString(const ByteString& Source, int32_t Options) try {
  TMemoryStream In(Source);
  return AddImageFromStream(In, Options);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::AddImageFromFileOffset(const WideString& FileName, int64_t Offset, int64_t DataLength,
                                        int32_t Options) try {
  // The length is held to the buffer limit before anything is read, since the whole range is later
  // loaded into memory at once.
  if (Offset < 0 || DataLength <= 0 || DataLength > GetImageBufferLimit()) return 0;
  if (!WideFileExists(FileName)) return 0;
  return Guard(0, [&] {
    TZembraWideFileStream In(FileName, fmOpenRead | fmShareDenyWrite);
    // The length is compared with what remains after the offset, because adding offset and length
    // could overflow. With a size of 1000 and an offset of 900, a length of 100 passes and 101
    // fails. Testing the offset first keeps the difference from going negative.
    const int64_t Size = In.GetSize();
    // The range must lie inside the file.
    if (Size < 0 || Offset > Size || DataLength > Size - Offset) return 0;
    In.SetPosition(Offset);
    const ByteString Data = In.ReadString(DataLength);
    // A short read is refused, so a truncated image never reaches the decoder.
    if (static_cast<int64_t>(Data.size()) != DataLength) return 0;
    // The bytes go through a memory stream of their own, so the image reader sees the range as a
    // complete file that starts at position 0.
    return AddImageFromString(Data, Options);
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetImagePageCount(const WideString& FileName) try {
  if (!WideFileExists(FileName)) return 0;
  // Counting works on the stream alone: no image is added and the selection does not change.
  return Guard(0, [&] {
    TZembraWideFileStream In(FileName, fmOpenRead | fmShareDenyWrite);
    return TPDFImage::GetImageStreamPageCount(In);
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetImagePageCountFromString(const ByteString& Source) {
  return Guard(0, [&] {
    TMemoryStream In(Source);
    return TPDFImage::GetImageStreamPageCount(In);
  });
}

// ===========================================================================
// Selection and queries

int32_t TZembra::ImageCount() try {
  ClearErrorCode();
  return FState->SelDoc->ImageCount();
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetImageID(int32_t Index) try {
  ClearErrorCode();
  // Callers count images from 1 and the document from 0, so Index 1 asks for Image(0). A null
  // result becomes identifier 0.
  TPDFImage* Image = FState->SelDoc->Image(Index - 1);
  return Image ? ObjectToID(Image, FState->SelDoc) : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SelectImage(int32_t ImageID) try {
  TPDFImage* Image = ImageFromID(ImageID);
  // The identifier must lead to an image of the selected document. Otherwise the earlier selection
  // is kept.
  if (!FState->SelDoc->IsImage(Image)) return 0;
  FState->SelImage = Image;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SelectedImage() try {
  return FState->SelImage ? ObjectToID(FState->SelImage, FState->SelDoc) : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ImageWidth() try {
  ClearErrorCode();
  return FState->SelImage ? FState->SelImage->GetWidth() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ImageHeight() try {
  ClearErrorCode();
  return FState->SelImage ? FState->SelImage->GetHeight() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ImageType() try {
  ClearErrorCode();
  return FState->SelImage ? static_cast<int32_t>(FState->SelImage->GetImageType()) : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ImageFillColor() try {
  ClearErrorCode();
  return FState->SelImage ? static_cast<int32_t>(FState->SelImage->GetFillColor()) : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ImageHorizontalResolution() try {
  return FState->SelImage ? FState->SelImage->GetHorizontalDPI() : 0;
} catch (...) {
  return GuardFailure(0);
}
int32_t TZembra::ImageVerticalResolution() try {
  return FState->SelImage ? FState->SelImage->GetVerticalDPI() : 0;
} catch (...) {
  return GuardFailure(0);
}
int32_t TZembra::ImageResolutionUnits() try {
  return FState->SelImage ? FState->SelImage->GetDPIUnits() : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetImageResolution(int32_t Horizontal, int32_t Vertical, int32_t Units) try {
  if (!FState->SelImage) return 0;
  // FitImage reads these two values and uses just their ratio, so 300 by 300 fits like 72 by 72.
  // DrawImage and DrawScaledImage do not look at them here.
  FState->SelImage->SetHorizontalDPI(Horizontal);
  FState->SelImage->SetVerticalDPI(Vertical);
  FState->SelImage->SetDPIUnits(Units);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Drawing

int32_t TZembra::DrawImage(double Left, double Top, double Width, double Height) try {
  if (!FState->SelImage) return 0;
  TPDFPainter* Painter = PagePainter(FState->SelDoc);
  if (!Painter) return 0;
  // The image is announced to the page before the painter draws it; every drawing method in this
  // group keeps that order.
  FState->SelDoc->PageTree()->UseImage(FState->SelImage);
  Painter->DrawImage(FState->SelImage, XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height));
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DrawScaledImage(double Left, double Top, double Scale) try {
  if (!FState->SelImage || !PositiveFinite(Scale)) return 0;
  TPDFPainter* Painter = PagePainter(FState->SelDoc);
  if (!Painter) return 0;
  // The size is in points and is not passed through LengthToPoints: one pixel covers Scale points.
  // At a scale of 0.5, a 300 x 200 image covers 150 x 100 points, whatever unit the position is
  // given in.
  const double W = Scale * FState->SelImage->GetWidth();
  const double H = Scale * FState->SelImage->GetHeight();
  // A finite scale can still overflow in the product: 1e306 times 1000 pixels is infinite.
  if (!std::isfinite(W) || !std::isfinite(H)) return 0;
  FState->SelDoc->PageTree()->UseImage(FState->SelImage);
  Painter->DrawImage(FState->SelImage, XToPoints(Left), YToPoints(Top), W, H);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DrawRotatedImage(double Left, double Bottom, double Width, double Height, double Angle) try {
  if (!FState->SelImage || !std::isfinite(Angle)) return 0;
  TPDFPainter* Painter = PagePainter(FState->SelDoc);
  if (!Painter) return 0;
  FState->SelDoc->PageTree()->UseImage(FState->SelImage);
  // The position is the corner the image turns about, so it is the lower-left one here, not the
  // upper-left one as in DrawImage.
  DrawTurned(*Painter, FState->SelImage, XToPoints(Left), YToPoints(Bottom), LengthToPoints(Width),
             LengthToPoints(Height), Angle);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::DrawImageMatrix(double M11, double M12, double M21, double M22, double MDX, double MDY) try {
  if (!FState->SelImage) return 0;
  TPDFPainter* Painter = PagePainter(FState->SelDoc);
  if (!Painter) return 0;
  FState->SelDoc->PageTree()->UseImage(FState->SelImage);
  // The six values reach the painter unconverted, so the caller's units and origin settings are
  // not applied to them.
  Painter->DrawImageMatrix(FState->SelImage, M11, M12, M21, M22, MDX, MDY);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::FitImage(double Left, double Top, double Width, double Height, int32_t HAlign, int32_t VAlign,
                          int32_t Rotate) try {
  if (!FState->SelImage || HAlign < 0 || HAlign > 2 || VAlign < 0 || VAlign > 2 || Rotate < 0 || Rotate > 3) return 0;
  TPDFPainter* Painter = PagePainter(FState->SelDoc);
  if (!Painter) return 0;
  double w = FState->SelImage->GetWidth();
  const double h = FState->SelImage->GetHeight();
  const int32_t HDPI = FState->SelImage->GetHorizontalDPI();
  const int32_t VDPI = FState->SelImage->GetVerticalDPI();
  // Pixels that are not square are stretched to square ones.
  if (HDPI != 0 && VDPI != 0 && HDPI != VDPI) w = std::nearbyint(w * VDPI / HDPI);
  // Quarter turns swap the sides, so c and d are the width and height of the image as it will
  // appear, while w and h stay those of the unturned image.
  const bool Turned = Rotate == 1 || Rotate == 2;
  const double c = Turned ? h : w;
  const double d = Turned ? w : h;
  double L = XToPoints(Left);
  double T = YToPoints(Top);
  const double W = LengthToPoints(Width);
  const double H = LengthToPoints(Height);
  // The smaller ratio makes the whole image fit and keeps its proportions. A 200 x 100 image in a
  // 100 x 100 box gets 0.5 and is drawn 100 x 50.
  const double s = std::min(W / c, H / d);
  // A scale that cannot be written (no pixels, no box) draws nothing.
  if (!std::isfinite(s)) return 0;
  // The spare room is shared out with the turned size. L moves right, while T moves down by
  // subtraction because y grows upwards in points. With 50 points spare in height, VAlign 1 lowers
  // the top by 25 and VAlign 2 by 50.
  if (HAlign == 1) L += (W - c * s) / 2;
  if (HAlign == 2) L = L + W - c * s;
  if (VAlign == 1) T -= (H - d * s) / 2;
  if (VAlign == 2) T = T - H + d * s;
  FState->SelDoc->PageTree()->UseImage(FState->SelImage);
  const double DW = w * s;
  const double DH = h * s;
  // L and T are now the upper-left corner of the visible rectangle. Each turned case passes the
  // point where the image's own lower-left corner ends up: lower right for 90 degrees, upper left
  // for -90 and upper right for 180. DW and DH stay unswapped because DrawTurned does the turning.
  switch (Rotate) {
    case 0:
      Painter->DrawImage(FState->SelImage, L, T, DW, DH);
      break;
    case 1:
      DrawTurned(*Painter, FState->SelImage, L + DH, T - DW, DW, DH, 90);
      break;
    case 2:
      DrawTurned(*Painter, FState->SelImage, L, T, DW, DH, -90);
      break;
    default:
      DrawTurned(*Painter, FState->SelImage, L + DW, T, DW, DH, 180);
      break;
  }
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Masks and editing

int32_t TZembra::SetImageMask(double FromRed, double FromGreen, double FromBlue, double ToRed, double ToGreen,
                              double ToBlue) try {
  if (!FState->SelImage) return 0;
  FState->SelImage->SetImageMask(FromRed, FromGreen, FromBlue, ToRed, ToGreen, ToBlue);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetImageMaskCMYK(double FromC, double FromM, double FromY, double FromK, double ToC, double ToM,
                                  double ToY, double ToK) try {
  if (!FState->SelImage) return 0;
  FState->SelImage->SetImageMaskCMYK(FromC, FromM, FromY, FromK, ToC, ToM, ToY, ToK);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetImageAsMask(int32_t MaskType) try {
  if (!FState->SelImage || (MaskType != 1 && MaskType != 2)) return 0;
  // MaskType 1 makes a stencil mask and 2 a soft mask; other values were refused above.
  return FState->SelImage->SetImageAsMask(MaskType == 1 ? mtStencilMask : mtSoftMask) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetImageMaskFromImage(int32_t ImageID) try {
  TPDFImage* Mask = ImageFromID(ImageID);
  // The mask comes by identifier and the image it is applied to by selection. The membership test
  // stands before the dereference, so a pointer that is not an image of this document is never
  // followed. The mask also needs an indirect reference, since it is linked by object and
  // generation number.
  if (!FState->SelImage || !FState->SelDoc->IsImage(Mask) || !Mask->GetIndRef()) return 0;
  return FState->SelImage->SetImageMaskFromImage(Mask->GetIndRef()->ObjNum, Mask->GetIndRef()->GenNum,
                                          Mask->GetMaskType())
             ? 1
             : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ReverseImage(int32_t Reset) try {
  if (!FState->SelImage) return 0;
  // Reset counts as set for exactly 1; other values, including other nonzero ones, mean false.
  return FState->SelImage->Reverse(Reset == 1) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ReplaceImage(int32_t OriginalImageID, int32_t NewImageID) try {
  TPDFImage* Original = ImageFromID(OriginalImageID);
  TPDFImage* New = ImageFromID(NewImageID);
  // Both images must belong to the selected document, and the page tree that carries out the
  // exchange must exist.
  if (!FState->SelDoc->IsImage(Original) || !FState->SelDoc->IsImage(New) || !FState->SelDoc->PageTree()) return 0;
  return FState->SelDoc->PageTree()->ReplaceImage(Original, New) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ClearImage(int32_t ImageID) try {
  TPDFImage* Image = ImageFromID(ImageID);
  if (!FState->SelDoc->IsImage(Image)) return 0;
  // Unlike ReleaseImage, this leaves the identifier and the selection alone.
  Image->ClearImage();
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ReleaseImage(int32_t ImageID) try {
  TPDFImage* Image = ImageFromID(ImageID);
  if (!FState->SelDoc->IsImage(Image)) return 0;
  // Nothing may name the image once it is freed: its identifier and the
  // selection go first.
  ForgetObject(Image);
  return FState->SelDoc->ReleaseImage(Image) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::ReleaseImageList(int32_t ImageListID) try {
  void* List = IDToObject(ImageListID);
  if (!FState->SelDoc->IsImageList(List)) return 0;
  // The list's identifier is dropped before the list is released, the same order as in
  // ReleaseImage, so no identifier leads to freed memory.
  ForgetObject(List);
  return FState->SelDoc->ReleaseImageList(List) ? 1 : 0;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Writing image data

int32_t TZembra::SaveImageToFile(const WideString& FileName) try {
  if (!FState->SelImage) return 0;
  return Guard(0, [&] { return FState->SelImage->SaveToFile(FileName) ? 1 : 0; });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SaveImageToStream(TStream& OutStream) try {
  if (!FState->SelImage) return 0;
  return Guard(0, [&] { return FState->SelImage->SaveToStream(OutStream) ? 1 : 0; });
} catch (...) {
  return GuardFailure(0);
}

ByteString TZembra::SaveImageToString() try {
  TMemoryStream Out;
  // An empty string stands for both no selection and a failed write; anything already written to
  // the stream is dropped.
  if (SaveImageToStream(Out) != 1) return ByteString();
  return Out.DataString();
} catch (...) {
  return GuardFailure(ByteString());
}

// ===========================================================================
// Settings

int32_t TZembra::CompressImages(int32_t Compress) try {
  if (Compress != 0 && Compress != 1) return 0;
  // The flag belongs to the selected document and is read when an image is added, so
  // AddImageFromStream applies it to later images.
  FState->SelDoc->FCompressImages = Compress;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetJPEGQuality(int32_t Quality) try {
  // Values out of range are moved to the nearest limit rather than refused: 0 becomes 1 and 250
  // becomes 100.
  FState->JPEGQuality = std::clamp(Quality, 1, 100);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetPNGTransparencyColor(int32_t RedByte, int32_t GreenByte, int32_t BlueByte) try {
  // Red sits in the lowest byte, so (255, 128, 0) is stored as 0x0080FF. The masks keep the low
  // eight bits of each argument, which stops a large or negative value from spilling into its
  // neighbours: 256 becomes 0 and -1 becomes 255.
  FState->PNGTransparencyColor = static_cast<uint32_t>(RedByte & 0xFF) |
                                 (static_cast<uint32_t>(GreenByte & 0xFF) << 8) |
                                 (static_cast<uint32_t>(BlueByte & 0xFF) << 16);
  // Black packs to 0, so a separate flag is needed to tell a chosen black from no colour at all.
  FState->HasPNGTransparency = true;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetFindImagesMode(int32_t NewFindImagesMode) try {
  // A mode outside 1 to 4 is refused and the current one stays in force.
  if (NewFindImagesMode < 1 || NewFindImagesMode > 4) return 0;
  FState->FindImagesMode = NewFindImagesMode;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

}  // namespace zembra
