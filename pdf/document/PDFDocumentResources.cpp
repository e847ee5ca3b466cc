// TPDFDocument: the resources drawing uses. Each is made once as PDF objects
// of the document's structure under a generated name, then made available on
// a page through the page tree and selected in its painter.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFImage.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFObjectAccess.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFPageWalk.h"

namespace zembra {

namespace {

// The /BM names, in the order of TPDFBlendMode.
constexpr const char* kBlendModeNames[16] = {
    "Normal",   "Multiply",  "Screen",     "Overlay",    "Darken", "Lighten",    "ColorDodge", "ColorBurn",
    "HardLight", "SoftLight", "Difference", "Exclusion", "Hue",    "Saturation", "Color",      "Luminosity"};

// A number for object text: finite values only.
double Finite(double AValue) { return std::isfinite(AValue) ? AValue : 0.0; }

}  // namespace

// Both deletes stand in this file because PDFImage.h and PDFFont.h make the classes complete here.
// Deleting a type that is only declared would not run its destructor.
void TPDFDocument::TImageDeleter::operator()(TPDFImage* AImage) const { delete AImage; }
void TPDFDocument::TFontDeleter::operator()(TPDFFont* AFont) const { delete AFont; }

// ===========================================================================
// Images

TPDFImage* TPDFDocument::NewImageFromStream(TStream& InStream, int32_t Options, int32_t Compress) {
  // The picture is built under a local owner and moves into FImages only after every check has
  // passed. An early return or an exception therefore destroys it, and the caller sees nullptr
  // either way.
  try {
    std::unique_ptr<TPDFImage, TImageDeleter> Img(new TPDFImage(FStructure.get(), "ZembraIm" + GenerateUniqueID()));
    Img->SetCompress(Compress);
    Img->SetCompressFonts(FCompressFonts == 1);
    // The names travel as one string, each in its own tag pair: the names A and B become
    // "<ZMLNoEmbedFont>A</ZMLNoEmbedFont><ZMLNoEmbedFont>B</ZMLNoEmbedFont>". With no names the
    // string is empty.
    ByteString NoEmbed;
    for (const ByteString& Name : FNoEmbedFontList) NoEmbed += "<ZMLNoEmbedFont>" + Name + "</ZMLNoEmbedFont>";
    Img->SetNoEmbedFontList(NoEmbed);
    // A converted picture may draw with the fonts of the one before.
    if (FUseExistingFonts == 1)
      for (TPDFFont* F : FLastImageFontList) Img->GetIncludedFonts().push_back(F);
    // Cleared before the build so that an exception cannot leave the value of the previous picture
    // behind. It is read back before the result is tested, so a picture that is then refused still
    // reports it.
    FLastImageEMFPlusOnly = false;
    const int32_t Made = Img->NewImageFromStream(InStream, Options);
    FLastImageEMFPlusOnly = Img->GetEMFPlusOnly();
    if (Made != 1) return nullptr;
    // An image without pixels cannot be drawn: it is never kept.
    if (Img->GetWidth() <= 0 || Img->GetHeight() <= 0 || !Img->GetIndRef()) return nullptr;
    // The fonts the picture made belong to the document from now on.
    Img->ReleaseMadeFonts();
    FLastImageFontList.clear();
    for (TPDFFont* F : Img->GetIncludedFonts()) {
      if (!F) continue;
      FLastImageFontList.push_back(F);
      // A font handed on from an earlier picture is already owned by FFonts. Adding it again would
      // give it two owners and delete it twice, so only fonts not yet in the list are taken over.
      if (!IsFont(F)) FFonts.emplace_back(F);
    }
    // The list holds owning pointers, so the address returned below stays good while the list
    // grows. It ends with ReleaseImage or ClearResources.
    FImages.push_back(std::move(Img));
    FChanged = true;
    return FImages.back().get();
  } catch (...) {
    return nullptr;
  }
}

// Follows the same course as NewImageFromStream, with the compression setting fixed at 1 and the
// image type chosen here. Font hand-over, ownership and the nullptr result on failure work the
// same way.
TPDFImage* TPDFDocument::NewEMFFromStream(TStream& InStream, int32_t FontOptions, int32_t GeneralOptions) {
  try {
    std::unique_ptr<TPDFImage, TImageDeleter> Img(new TPDFImage(FStructure.get(), "ZembraIm" + GenerateUniqueID()));
    Img->SetCompress(1);
    Img->SetCompressFonts(FCompressFonts == 1);
    ByteString NoEmbed;
    for (const ByteString& Name : FNoEmbedFontList) NoEmbed += "<ZMLNoEmbedFont>" + Name + "</ZMLNoEmbedFont>";
    Img->SetNoEmbedFontList(NoEmbed);
    if (FUseExistingFonts == 1)
      for (TPDFFont* F : FLastImageFontList) Img->GetIncludedFonts().push_back(F);
    FLastImageEMFPlusOnly = false;
    const bool Made = Img->NewEMFFromStream(InStream, FontOptions, GeneralOptions);
    FLastImageEMFPlusOnly = Img->GetEMFPlusOnly();
    if (!Made || !Img->GetIndRef()) return nullptr;
    // The type is set from the option and not from the data: GeneralOptions 1 marks the picture as
    // itBMP, every other value as itEMF.
    Img->SetImageType(GeneralOptions == 1 ? itBMP : itEMF);
    Img->ReleaseMadeFonts();
    FLastImageFontList.clear();
    for (TPDFFont* F : Img->GetIncludedFonts()) {
      if (!F) continue;
      FLastImageFontList.push_back(F);
      if (!IsFont(F)) FFonts.emplace_back(F);
    }
    FImages.push_back(std::move(Img));
    FChanged = true;
    return FImages.back().get();
  } catch (...) {
    return nullptr;
  }
}

// Index counts from 0; a value outside the list gives nullptr.
TPDFImage* TPDFDocument::Image(int32_t Index) const {
  if (Index < 0 || Index >= ImageCount()) return nullptr;
  return FImages[static_cast<size_t>(Index)].get();
}

// The pointer is only compared with the owned ones and never followed, so a caller can ask about a
// handle whose image may have been released.
bool TPDFDocument::IsImage(const TPDFImage* AImage) const {
  if (!AImage) return false;
  return std::any_of(FImages.begin(), FImages.end(), [AImage](const auto& I) { return I.get() == AImage; });
}

// Erasing the entry destroys the owner and with it the image object, so AImage must not be used
// after a true result. An unknown or null pointer changes nothing and gives false.
bool TPDFDocument::ReleaseImage(TPDFImage* AImage) {
  auto It = std::find_if(FImages.begin(), FImages.end(), [AImage](const auto& I) { return I.get() == AImage; });
  if (!AImage || It == FImages.end()) return false;
  FImages.erase(It);
  return true;
}

bool TPDFDocument::IsImageList(const void* AImageList) const {
  return AImageList && std::find(FImageLists.begin(), FImageLists.end(), AImageList) != FImageLists.end();
}

// Takes the pointer out of the register, after which IsImageList no longer accepts it. The entries
// are plain pointers, so nothing is freed by this.
bool TPDFDocument::ReleaseImageList(void* AImageList) {
  auto It = std::find(FImageLists.begin(), FImageLists.end(), AImageList);
  if (!AImageList || It == FImageLists.end()) return false;
  FImageLists.erase(It);
  return true;
}

// FLastImageFontList, HTMLFont and the styles hold font pointers they do not own, so they are
// emptied before FFonts deletes the fonts. Lowering FHasDefaultHTMLFonts lets AddDefaultHTMLFonts
// make a new set later. The no-embed names and the equivalent tags are settings and stay.
void TPDFDocument::ClearResources() {
  FImages.clear();
  FLastImageFontList.clear();
  for (TPDFFont*& F : HTMLFont) F = nullptr;
  FHasDefaultHTMLFonts = false;
  FStyles.clear();
  FFonts.clear();
  FImageLists.clear();
  FTransparencyList.clear();
  FBlendModeList.clear();
  FOverprintList.clear();
  FSeparationColors.clear();
  FShaders.clear();
  FTilingPatterns.clear();
}

// ===========================================================================
// Graphics states

namespace {

// Makes the state available on the selected page and selects it.
void UseAndSelectGS(TPDFPageTree* ATree, const ByteString& AName, TPDFIndRef* AGS) {
  // The page gets the state under its name before the painter selects that name, since content can
  // only refer to names found in the page's resources. Without a page tree nothing is selected,
  // but the caller's cached state remains for later use.
  if (!ATree || !AGS) return;
  ATree->UseGS(AName, AGS);
  if (ATree->Painter()) ATree->Painter()->SetGS(AName);
}

}  // namespace

// Keeps one graphics state per value of TransPer and reuses it on later calls. The value is
// written as alpha in hundredths: 25 gives 0.25 for both fills (ca) and strokes (CA), and 100
// gives 1, which is opaque.
void TPDFDocument::AddTransparency(int32_t TransPer) {
  auto It = std::find_if(FTransparencyList.begin(), FTransparencyList.end(),
                         [TransPer](const TPDFTransparencyGS& G) { return G.Transparency == TransPer; });
  if (It == FTransparencyList.end()) {
    TPDFTransparencyGS G;
    G.Transparency = TransPer;
    G.GSName = "ZembraGS" + GenerateUniqueID();
    TPDFStructure* S = FStructure.get();
    TPDFDictionary* D = S->NewDictionary();
    const double V = TransPer / 100.0;
    D->Add("Type", S->NewCommonName("ExtGState"));
    // Graphics state entries persist until replaced, so a soft mask set earlier would go on
    // shaping the alpha; None switches it off.
    D->Add("SMask", S->NewCommonName("None"));
    D->Add("ca", S->NewNumeric(V));
    D->Add("CA", S->NewNumeric(V));
    G.GS = NewObjRef(D);
    FTransparencyList.push_back(G);
    // The iterator was the old end, and push_back may have moved the storage, so it is taken anew
    // before it is used below.
    It = FTransparencyList.end() - 1;
  }
  UseAndSelectGS(FPageTree, It->GSName, It->GS);
}

void TPDFDocument::AddBlendMode(TPDFBlendMode BlendMode) {
  // The mode is used as an index into kBlendModeNames, so a value past the last name must not get
  // through. Falling back before the search also makes all such values share the one Normal state.
  if (static_cast<int>(BlendMode) > bmLuminosity) BlendMode = bmNormal;
  auto It = std::find_if(FBlendModeList.begin(), FBlendModeList.end(),
                         [BlendMode](const TPDFBlendModeGS& G) { return G.BlendMode == BlendMode; });
  if (It == FBlendModeList.end()) {
    TPDFBlendModeGS G;
    G.BlendMode = BlendMode;
    G.GSName = "ZembraGS" + GenerateUniqueID();
    TPDFStructure* S = FStructure.get();
    TPDFDictionary* D = S->NewDictionary();
    D->Add("Type", S->NewCommonName("ExtGState"));
    D->Add("BM", S->NewName(kBlendModeNames[BlendMode]));
    G.GS = NewObjRef(D);
    FBlendModeList.push_back(G);
    It = FBlendModeList.end() - 1;
  }
  UseAndSelectGS(FPageTree, It->GSName, It->GS);
}

// The cache key is one letter per flag followed by the mode: true, false and 1 give "TF1". Both
// letters are always there, so two different settings cannot produce the same key.
void TPDFDocument::AddOverprint(bool StrokingOverprint, bool OtherOverprint, int32_t OverprintMode) {
  const ByteString Key =
      ByteString(StrokingOverprint ? "T" : "F") + (OtherOverprint ? "T" : "F") + std::to_string(OverprintMode);
  auto It = std::find_if(FOverprintList.begin(), FOverprintList.end(),
                         [&Key](const TPDFOverprintGS& G) { return G.OverprintKey == Key; });
  if (It == FOverprintList.end()) {
    TPDFOverprintGS G;
    G.OverprintKey = Key;
    G.GSName = "ZembraGS" + GenerateUniqueID();
    TPDFStructure* S = FStructure.get();
    TPDFDictionary* D = S->NewDictionary();
    D->Add("Type", S->NewCommonName("ExtGState"));
    // PDF names are case sensitive, so these are two separate entries: OP rules stroking and op
    // the other painting operations. Both are written even when false, so that selecting this
    // state also turns off overprint set by an earlier one.
    D->Add("OP", S->NewBoolean(StrokingOverprint));
    D->Add("op", S->NewBoolean(OtherOverprint));
    D->Add("OPM", S->NewNumeric(OverprintMode));
    G.GS = NewObjRef(D);
    FOverprintList.push_back(G);
    It = FOverprintList.end() - 1;
  }
  UseAndSelectGS(FPageTree, It->GSName, It->GS);
}

// ===========================================================================
// Colour spaces, patterns, shadings

bool TPDFDocument::AddSeparationColor(const ByteString& ColorName, double C, double M, double Y, double K) {
  // The first definition of a name stands. A second call with the same name gives false and
  // ignores its colour values, even if they differ.
  for (const TPDFSeparationColor& E : FSeparationColors)
    if (E.ColorName == ColorName) return false;
  TPDFSeparationColor E;
  E.ColorName = ColorName;
  E.CSName = "ZembraCS" + GenerateUniqueID();
  TPDFStructure* S = FStructure.get();
  // The function turns a tint into CMYK for devices without the named ink. Type 2 with N = 1 runs
  // in a straight line from C0 (no ink) to C1: with C = 0.2 and M = 0.8, a tint of 0.5 gives 0.1
  // and 0.4. Range holds the results between 0 and 1, so the amounts are fractions and not
  // percentages.
  TPDFDictionary* F = S->NewDictionary();
  F->Add("FunctionType", S->NewNumeric(2));
  F->Add("Domain", S->NewIntArray({0, 1}));
  F->Add("Range", S->NewIntArray({0, 1, 0, 1, 0, 1, 0, 1}));
  F->Add("N", S->NewNumeric(1));
  F->Add("C0", S->NewIntArray({0, 0, 0, 0}));
  F->Add("C1", S->NewDoubleArray({Finite(C), Finite(M), Finite(Y), Finite(K)}));
  TPDFIndRef* FRef = NewObjRef(F);
  // The order of the four elements is fixed by the PDF format: family, ink name, alternate space,
  // tint function. The function has four outputs because the alternate space is DeviceCMYK;
  // changing one means changing the other.
  E.CS = NewObjRef(S->NewArray({S->NewName("Separation"), S->NewName(ColorName), S->NewName("DeviceCMYK"), FRef}));
  FSeparationColors.push_back(E);
  return true;
}

// Returns a copy, so changing the result does not touch the stored record. An unknown name gives a
// default-constructed record, which the caller has to tell from a real one.
TPDFDocument::TPDFSeparationColor TPDFDocument::FindSeparation(const ByteString& ColorName) const {
  for (auto It = FSeparationColors.rbegin(); It != FSeparationColors.rend(); ++It)
    if (It->ColorName == ColorName) return *It;
  return TPDFSeparationColor();
}

// Reduces a colour space to a plain name. A name is returned as it is; for [ /ICCBased 7 0 R ] the
// /Alternate name of the profile stream is returned, such as DeviceRGB. Other array families, an
// /Alternate that is not a name, and a missing entry all give an empty string.
ByteString TPDFDocument::GetColorSpace(TPDFDictionary* Dict, const ByteString& Key) {
  if (!Dict) return ByteString();
  TPDFObject* V = Dict->ValueFor(Key);
  if (auto* N = AsName(V)) return N->FValue;
  if (auto* A = AsArray(V)) {
    if (A->Count() < 2) return ByteString();
    // Elements of the array may themselves be indirect references, so they are followed before
    // their type is tested.
    auto* First = AsName(Follow(A->GetItem(0)));
    if (!First || First->FValue != "ICCBased") return ByteString();
    if (auto* ICC = AsStream(Follow(A->GetItem(1))))
      if (auto* Alt = ICC->Dictionary()->NameObjectFor("Alternate")) return Alt->FValue;
  }
  return ByteString();
}

// Turns a form XObject into a tiling pattern that repeats the form's box. nullptr means that the
// name was already taken or that the form is missing or has no usable /BBox.
TPDFDocument::TPDFTilingPattern* TPDFDocument::NewTilingPattern(const ByteString& TilingPatternName,
                                                                TPDFStream* XObjectStream) {
  if (HasTilingPattern(TilingPatternName)) return nullptr;
  auto Pattern = std::make_unique<TPDFTilingPattern>();
  Pattern->TilingPatternName = TilingPatternName;
  Pattern->CSName = "ZembraTilingPattern" + GenerateUniqueID();
  // The name is taken even when no pattern can be made (its CS stays nil).
  TPDFTilingPattern* Raw = Pattern.get();
  FTilingPatterns.push_back(std::move(Pattern));
  if (!XObjectStream) return nullptr;
  TPDFRectangle Box = XObjectStream->Dictionary()->RectFor("BBox");
  if (!Box.IsRectangle()) return nullptr;
  TPDFStructure* S = FStructure.get();
  // Writing the dictionary out and parsing it again gives a separate copy, so the edits below
  // leave the form itself intact. Entries not touched here, such as /BBox, /Resources and /Filter,
  // carry over; /Filter has to, since the stream data is taken over as stored.
  auto* Dict = AsDictionary(S->Decode(XObjectStream->Dictionary()->Output()));
  if (!Dict) return nullptr;
  Dict->DeleteEntryByKeyName("Subtype");
  Dict->DeleteEntryByKeyName("FormType");
  Dict->DeleteEntryByKeyName("Length");
  Dict->Add("Type", S->NewCommonName("Pattern"));
  Dict->Add("PatternType", S->NewNumeric(1));
  // Paint type 1 means that the content sets its own colours, so no colour has to be given when
  // the pattern is selected.
  Dict->Add("PaintType", S->NewNumeric(1));
  Dict->Add("TilingType", S->NewNumeric(1));
  // The steps equal the size of the box, so neighbouring cells meet without gap or overlap: a box
  // of 50 by 20 repeats every 50 units across and every 20 up.
  Dict->Add("XStep", S->NewNumeric(Box.GetDimension(pdWidth)));
  Dict->Add("YStep", S->NewNumeric(Box.GetDimension(pdHeight)));
  TPDFStream* Copy = S->NewStreamWithDict(ByteString(), Dict);
  // Sets the data with its /Length, which went with the form's keys.
  Copy->SetStream(XObjectStream->FStream);
  Raw->CS = NewObjRef(Copy);
  return Raw;
}

// Also true for a name whose pattern could not be made, because NewTilingPattern records the name
// first. A caller that wants to draw needs the record from FindTilingPattern and has to check its
// reference.
bool TPDFDocument::HasTilingPattern(const ByteString& TilingPatternName) const {
  return FindTilingPattern(TilingPatternName) != nullptr;
}

TPDFDocument::TPDFTilingPattern* TPDFDocument::FindTilingPattern(const ByteString& TilingPatternName) const {
  for (auto It = FTilingPatterns.rbegin(); It != FTilingPatterns.rend(); ++It)
    if ((*It)->TilingPatternName == TilingPatternName) return It->get();
  return nullptr;
}

// Builds a two-colour linear gradient as a shading pattern. The pattern and its colour function
// become indirect objects, while the shading is written inside the pattern. The record keeps the
// arguments as given; only the numbers written to the objects pass through Finite. A name already
// in use gives nullptr and leaves the existing shader alone.
TPDFDocument::TPDFRGBAxialShader* TPDFDocument::NewRGBAxialShader(const ByteString& ShaderName, double StartX,
                                                                  double StartY, double StartRed, double StartGreen,
                                                                  double StartBlue, double EndX, double EndY,
                                                                  double EndRed, double EndGreen, double EndBlue,
                                                                  bool Extend) {
  if (HasShader(ShaderName)) return nullptr;
  auto Shader = std::make_unique<TPDFRGBAxialShader>();
  Shader->ShaderName = ShaderName;
  Shader->CSName = "ZembraShader" + GenerateUniqueID();
  Shader->StartX = StartX;
  Shader->StartY = StartY;
  Shader->StartRed = StartRed;
  Shader->StartGreen = StartGreen;
  Shader->StartBlue = StartBlue;
  Shader->EndX = EndX;
  Shader->EndY = EndY;
  Shader->EndRed = EndRed;
  Shader->EndGreen = EndGreen;
  Shader->EndBlue = EndBlue;
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* Pattern = S->NewDictionary();
  // The reference is made while the dictionary is still empty; the entries added further down go
  // into the same object through Pattern.
  Shader->CS = NewObjRef(Pattern);
  TPDFDictionary* Function = S->NewDictionary();
  TPDFIndRef* FunctionRef = NewObjRef(Function);
  TPDFDictionary* Shading = S->NewDictionary();
  Shading->Add("ShadingType", S->NewNumeric(2));
  Shading->Add("ColorSpace", S->NewCommonName("DeviceRGB"));
  // The axis runs from the first point to the second. The gradient parameter goes from 0 to 1
  // along it and serves as input to the function, so this /Domain and the function's must agree.
  Shading->Add("Coords", S->NewDoubleArray({Finite(StartX), Finite(StartY), Finite(EndX), Finite(EndY)}));
  Shading->Add("Domain", S->NewIntArray({0, 1}));
  // Without this entry PDF takes false for both ends, and nothing is painted beyond the start and
  // end points. With it the end colours continue outward.
  if (Extend) Shading->Add("Extend", S->NewArray({S->NewBoolean(true), S->NewBoolean(true)}));
  Shading->Add("Function", FunctionRef);
  Pattern->Add("Type", S->NewCommonName("Pattern"));
  Pattern->Add("PatternType", S->NewNumeric(2));
  Pattern->Add("Shading", Shading);
  Function->Add("FunctionType", S->NewNumeric(2));
  Function->Add("Domain", S->NewIntArray({0, 1}));
  Function->Add("C0", S->NewDoubleArray({Finite(StartRed), Finite(StartGreen), Finite(StartBlue)}));
  Function->Add("C1", S->NewDoubleArray({Finite(EndRed), Finite(EndGreen), Finite(EndBlue)}));
  // An exponent of 1 makes the blend linear: a red going from 0.2 to 1.0 is 0.6 halfway along the
  // axis.
  Function->Add("N", S->NewNumeric(1));
  TPDFRGBAxialShader* Raw = Shader.get();
  FShaders.push_back(std::move(Shader));
  return Raw;
}

bool TPDFDocument::HasShader(const ByteString& ShaderName) const { return FindShader(ShaderName) != nullptr; }

TPDFDocument::TPDFShader* TPDFDocument::FindShader(const ByteString& ShaderName) const {
  for (auto It = FShaders.rbegin(); It != FShaders.rend(); ++It)
    if ((*It)->ShaderName == ShaderName) return It->get();
  return nullptr;
}

// Nothing is cached here, so each call adds another object, and the caller has to keep the
// reference.
TPDFIndRef* TPDFDocument::NewPostScriptXObject(const ByteString& PS) {
  TPDFStructure* S = FStructure.get();
  TPDFStream* Stream = S->NewStream(PS, true);
  Stream->Dictionary()->Add("Subtype", S->NewCommonName("PS"));
  return NewObjRef(Stream);
}

// ===========================================================================
// Font objects

namespace {

// The position in this table is the font number used throughout the file, so the order must not
// change: StandardFont falls back to 4, and AddDefaultHTMLFonts picks 4 to 7 by number. Note that
// BoldOblique comes before Oblique, whereas Times-Italic comes before Times-BoldItalic.
constexpr const char* kStdFontNames[14] = {
    "Courier",   "Courier-Bold",     "Courier-BoldOblique", "Courier-Oblique",  "Helvetica",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Times-Roman", "Times-Bold",
    "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};

}  // namespace

// The last step of the functions that make a new font. They call it only once the font has been
// built; until then their local owner destroys a font that failed. The returned pointer belongs to
// FFonts.
TPDFFont* TPDFDocument::AdoptFont(std::unique_ptr<TPDFFont, TFontDeleter> AFont) {
  FFonts.push_back(std::move(AFont));
  FChanged = true;
  return FFonts.back().get();
}

// StdFont is a position in kStdFontNames, counted from 0, while the font object is given a number
// counted from 1: Helvetica is 4 here and 5 there.
TPDFFont* TPDFDocument::NewStdFont(int32_t StdFont) {
  if (StdFont < 0 || StdFont > 13) return nullptr;
  std::unique_ptr<TPDFFont, TFontDeleter> Font(new TPDFFont(FStructure.get(), "ZembraF" + GenerateUniqueID()));
  if (!Font->NewStandardFont(kStdFontNames[StdFont], StdFont + 1)) return nullptr;
  return AdoptFont(std::move(Font));
}

// Unlike NewStdFont, a number out of range falls back to Helvetica, and the font takes its name
// from kStandardFormFontNames instead of a generated one. If the document has form data, the font
// is also added to the form. The result is the reference to the font object, not the font.
TPDFIndRef* TPDFDocument::StandardFont(int32_t StandardFontID) {
  if (StandardFontID < 0 || StandardFontID > 13) StandardFontID = 4;
  std::unique_ptr<TPDFFont, TFontDeleter> Font(
      new TPDFFont(FStructure.get(), kStandardFormFontNames[StandardFontID]));
  if (!Font->NewStandardFont(kStdFontNames[StandardFontID], StandardFontID + 1)) return nullptr;
  TPDFFont* Raw = AdoptFont(std::move(Font));
  if (HasFormData()) FAcroForm->AddFont(Raw);
  return Raw->FIndRef;
}

TPDFFont* TPDFDocument::NewTrueTypeFont(const ByteString& FontName, bool Embed, bool Force, bool LoadKernPairs) {
  std::unique_ptr<TPDFFont, TFontDeleter> Font(new TPDFFont(FStructure.get(), "ZembraF" + GenerateUniqueID()));
  // Only the value 1 turns compression on. The flag is set before the call that builds the font,
  // here and in the functions below that make embedded or subset fonts.
  Font->FCompress = (FCompressFonts == 1);
  if (!Font->NewTrueTypeFont(FontName, Embed, Force, LoadKernPairs)) return nullptr;
  return AdoptFont(std::move(Font));
}

TPDFFont* TPDFDocument::NewSubsettedFont(const ByteString& FontName, int32_t CharSet, const WideString& SubsetChars) {
  std::unique_ptr<TPDFFont, TFontDeleter> Font(new TPDFFont(FStructure.get(), "ZembraF" + GenerateUniqueID()));
  Font->FCompress = (FCompressFonts == 1);
  if (!Font->NewSubsettedFont(FontName, CharSet, SubsetChars, true)) return nullptr;
  return AdoptFont(std::move(Font));
}

TPDFFont* TPDFDocument::NewSubsettedTrueTypeFont(const WideString& FontName, const WideString& SubsetChars,
                                                 int32_t Options) {
  std::unique_ptr<TPDFFont, TFontDeleter> Font(new TPDFFont(FStructure.get(), "ZembraF" + GenerateUniqueID()));
  Font->FCompress = (FCompressFonts == 1);
  if (!Font->NewSubsettedTrueTypeFont(FontName, SubsetChars, Options)) return nullptr;
  return AdoptFont(std::move(Font));
}

TPDFFont* TPDFDocument::NewOpenTypeFont(TStream& Source) {
  std::unique_ptr<TPDFFont, TFontDeleter> Font(new TPDFFont(FStructure.get(), "ZembraF" + GenerateUniqueID()));
  Font->FCompress = (FCompressFonts == 1);
  if (!Font->NewOpenTypeFont(Source)) return nullptr;
  return AdoptFont(std::move(Font));
}

TPDFFont* TPDFDocument::NewCJKFont(int32_t CJKFontID) {
  std::unique_ptr<TPDFFont, TFontDeleter> Font(new TPDFFont(FStructure.get(), "ZembraF" + GenerateUniqueID()));
  if (!Font->NewCJKFont(CJKFontID)) return nullptr;
  return AdoptFont(std::move(Font));
}

TPDFFont* TPDFDocument::GetFont(int32_t Index) const {
  if (Index < 0 || Index >= FontCount()) return nullptr;
  return FFonts[static_cast<size_t>(Index)].get();
}

// Compares addresses without following AFont, which is what makes it usable for pointers kept in
// styles: the font they point to may be gone.
bool TPDFDocument::IsFont(const TPDFFont* AFont) const {
  if (!AFont) return false;
  return std::any_of(FFonts.begin(), FFonts.end(), [AFont](const auto& F) { return F.get() == AFont; });
}

// Both numbers must match. Fonts that have no reference yet are passed over.
bool TPDFDocument::FontExists(int32_t ObjNum, int32_t GenNum) const {
  return std::any_of(FFonts.begin(), FFonts.end(), [&](const auto& F) {
    return F->FIndRef && F->FIndRef->ObjNum == ObjNum && F->FIndRef->GenNum == GenNum;
  });
}

// Makes font objects for the font dictionaries already in the document and returns how many were
// added. Fonts known by their object numbers are skipped, so a repeated call does not add them
// twice. They go straight into FFonts and not through AdoptFont, which would mark the document as
// changed.
int32_t TPDFDocument::FindFonts() {
  int32_t Made = 0;
  // The list can grow while fonts are read (a font's objects are parsed on
  // first use), so the count is taken once: only the loaded objects count.
  const size_t Count = FIndObjList.size();
  // Access is by index because growth of the list during the loop could invalidate iterators.
  for (size_t I = 0; I < Count; ++I) {
    try {
      TPDFIndObj* IO = FIndObjList[I].get();
      if (!IO) continue;
      TPDFDictionary* D = AsDictionary(IO->Obj());
      // The descendant of a composite font is also of /Type /Font, so it is found as an entry of
      // its own beside its parent.
      if (!D || D->DictType() != "Font") continue;
      if (FontExists(IO->ObjNum(), IO->GenNum())) continue;
      std::unique_ptr<TPDFFont, TFontDeleter> Font(
          new TPDFFont(FStructure.get(), "ZembraF" + GenerateUniqueID()));
      Font->PopulateFromIndRef(FStructure->NewIndirectRef(IO->ObjNum(), IO->GenNum()));
      FFonts.push_back(std::move(Font));
      ++Made;
    } catch (...) {
      // A font that cannot be read is left out; the others are still found.
    }
  }
  return Made;
}

// ===========================================================================
// Fonts on the pages

namespace {

// Every page dictionary in page order, each once.
std::vector<TPDFDictionary*> AllPages(TPDFDictionary* ARoot) {
  std::vector<TPDFDictionary*> Pages;
  if (!ARoot) return Pages;
  TPageTreeWalk<TPDFArray*> W(ARoot, ARoot->ArrayFor("Kids"));
  for (int32_t I; W.NextKid(I);) {
    TPDFDictionary* D = FollowDict(W.Top().Kids->GetItem(I));
    if (!D) continue;
    // A /Kids array decides before /Type does: whatever has one is entered as a node. A leaf
    // without /Type still counts as a page, but a leaf marked Pages is an empty node and is left
    // out.
    if (auto* Sub = D->ArrayFor("Kids")) {
      W.Enter(D, Sub);
    } else if ((D->DictType() == "Page" || D->DictType().empty()) && W.FirstVisit(D)) {
      Pages.push_back(D);
    }
  }
  return Pages;
}

}  // namespace

bool TPDFDocument::HasFontResources() {
  try {
    for (TPDFDictionary* Page : AllPages(PagesDict())) {
      TPDFDictionary* R = Page->DictFor("Resources");
      // The first page with a /Font dictionary settles the answer, even if that dictionary is
      // empty. An exception during the search ends it with false.
      if (R && R->DictFor("Font")) return true;
    }
  } catch (...) {
  }
  return false;
}

// Turns the TrueType fonts in the pages' resources into Type1 fonts without an embedded program.
// The dictionaries are changed in place, so a font shared by several pages is converted once: on
// the next page its /Subtype is no longer TrueType and it is skipped.
void TPDFDocument::ReplaceFonts() {
  TPDFStructure* S = FStructure.get();
  for (TPDFDictionary* Page : AllPages(PagesDict())) {
    try {
      TPDFDictionary* R = Page->DictFor("Resources");
      TPDFDictionary* Fonts = R ? R->DictFor("Font") : nullptr;
      if (!Fonts) continue;
      for (int32_t I = 0; I < Fonts->Count(); ++I) {
        TPDFDictionary* F = FollowDict(Fonts->GetEntry(I).Value);
        if (!F || F->DictType() != "Font") continue;
        if (F->NameFor("Subtype") != "TrueType") continue;
        // The font program is emptied while the descriptor still leads to it. Removing the
        // descriptor alone would leave the stream with all its data in the document.
        if (TPDFDictionary* Desc = F->DictFor("FontDescriptor"))
          if (auto* Prog = Desc->StreamFor("FontFile2")) Prog->SetTo(ByteString(), false);
        // Widths and descriptor describe the TrueType program that was just dropped. Without them
        // a reader takes the metrics from the font it finds under /BaseFont.
        for (const char* Key : {"FirstChar", "LastChar", "Widths", "FontDescriptor", "Subtype"}) F->PurgeKey(Key);
        F->Add("Subtype", S->NewCommonName("Type1"));
        if (auto* Base = F->NameObjectFor("BaseFont")) {
          // Names containing Courier are mapped to the standard fonts: CourierNew-Bold becomes
          // Courier-Bold and CourierNew becomes Courier. Only the weight is looked at, so an
          // italic Courier ends up upright. Other names stay as they are.
          if (Base->FValue.find("Courier") != ByteString::npos) {
            const bool Bold = Base->FValue.find("Bold") != ByteString::npos;
            F->PurgeKey("BaseFont");
            F->Add("BaseFont", S->NewName(Bold ? "Courier-Bold" : "Courier"));
          }
        }
      }
    } catch (...) {
      // One unreadable page does not stop the others.
    }
  }
}

// Replaces the whole list. It is read when a picture is made, so images made earlier are not
// affected.
void TPDFDocument::SetNoEmbedFontList(const TZembraStringList& FontList) {
  FNoEmbedFontList.clear();
  for (int32_t I = 0; I < FontList.Count(); ++I) FNoEmbedFontList.push_back(FontList.Get(I));
}

// ===========================================================================
// Text styles

int32_t TPDFDocument::FindStyle(const ByteString& Style) const {
  // The comparison is exact, including case. The index holds only until a style is removed, since
  // those behind it then move up.
  for (size_t I = 0; I < FStyles.size(); ++I)
    if (FStyles[I].StyleName == Style) return static_cast<int32_t>(I);
  return -1;
}

// Takes a snapshot of the painter's text and line settings under a name, for ApplyStyle to
// restore. An existing style of that name is overwritten in its place. Without a painter nothing
// is stored, not even the name.
void TPDFDocument::SaveStyle(const ByteString& Style) {
  TPDFPainter* P = FPageTree ? FPageTree->Painter() : nullptr;
  if (!P) return;
  int32_t Index = FindStyle(Style);
  if (Index < 0) {
    FStyles.emplace_back();
    Index = static_cast<int32_t>(FStyles.size()) - 1;
  }
  TPDFStyle& S = FStyles[static_cast<size_t>(Index)];
  // Resetting the record first means that nothing of an older style of this name survives in a
  // field that is not set below.
  S = TPDFStyle();
  S.StyleName = Style;
  S.Font = P->GetSelFont();
  S.FontSize = P->GetTextSize();
  S.FontColor = P->GetTextColor();
  S.TextAlign = static_cast<int32_t>(P->GetTextAlign());
  S.TextScaling = P->GetTextScaling();
  S.TextCharSpacing = P->GetTextCharSpacing();
  S.TextWordSpacing = P->GetTextWordSpacing();
  S.TextSpacing = P->GetTextSpacing();
  S.TextHighlight = static_cast<int32_t>(P->GetTextHighlight());
  S.TextUnderline = static_cast<int32_t>(P->GetTextUnderline());
  S.TextHighlightColor = P->GetHighlightColor();
  S.TextUnderlineColor = P->GetUnderlineColor();
  S.TextUnderlineDashOn = P->GetTextUnderlineDashOn();
  S.TextUnderlineDashOff = P->GetTextUnderlineDashOff();
  S.TextMode = P->TextMode;
  S.LineColor = P->GetLineColor();
  S.LineWidth = P->GetLineWidth();
  S.LineDash = P->GetLineDash();
  S.TextRise = P->GetTextRise();
  S.UnderlineWidth = P->GetUnderlineWidth();
  S.UnderlineDistance = P->GetUnderlineDistance();
  S.UseKerning = P->GetUseKerning();
  S.UnderlineCustomDash = P->GetTextUnderlineCustomDash();
}

// false means only that the style is unknown; with a known style and no painter the result is true
// although nothing is set. Settings added to SaveStyle have to be restored here as well.
bool TPDFDocument::ApplyStyle(const ByteString& Style) {
  const int32_t Index = FindStyle(Style);
  if (Index < 0) return false;
  const TPDFStyle S = FStyles[static_cast<size_t>(Index)];
  TPDFPainter* P = FPageTree ? FPageTree->Painter() : nullptr;
  if (!P) return true;
  // A style keeps its font only while the document does.
  if (IsFont(S.Font)) {
    // The font goes into the page's resources before the painter selects it. The size is applied
    // only together with the font, so if the font is gone the painter keeps both its current font
    // and its size.
    FPageTree->UseFont(S.Font);
    P->SelectFont(S.Font, S.FontSize);
  }
  P->SetTextColor(S.FontColor);
  P->SetTextAlign(static_cast<TPDFAlignment>(S.TextAlign));
  P->SetTextScaling(S.TextScaling);
  P->FTextCharSpacing = S.TextCharSpacing;
  P->FTextWordSpacing = S.TextWordSpacing;
  // The two spacings above are written directly to the fields, so the change has to be flagged by
  // hand. The same goes for the dash and the text rise below.
  P->FontSpacingChanged = true;
  P->SetTextSpacing(S.TextSpacing);
  P->SetTextHighlight(static_cast<TPDFHighlightStyle>(S.TextHighlight));
  P->SetTextUnderline(static_cast<TPDFUnderlineStyle>(S.TextUnderline));
  P->HighlightColorLine = S.TextHighlightColor;
  P->UnderlineColorLine = S.TextUnderlineColor;
  P->UnderlineDashOn = S.TextUnderlineDashOn;
  P->UnderlineDashOff = S.TextUnderlineDashOff;
  P->SetTextMode(S.TextMode);
  // These are the PDF text modes that stroke the glyph outlines. In the others, such as 0 (fill
  // only), the line settings do not affect the text, so the painter's own line colour, width and
  // dash are left as they are.
  if (S.TextMode == 1 || S.TextMode == 2 || S.TextMode == 5 || S.TextMode == 6) {
    P->SetLineColor(S.LineColor);
    P->SetLineWidth(S.LineWidth);
    P->LineDashLine = S.LineDash;
    P->LineDashChanged = true;
  }
  P->FTextRise = S.TextRise;
  P->FontRiseChanged = true;
  P->SetUnderlineWidth(S.UnderlineWidth);
  P->SetUnderlineDistance(S.UnderlineDistance);
  P->SetUseKerning(S.UseKerning);
  P->UnderlineCustomDash = S.UnderlineCustomDash;
  return true;
}

// Removes the stored record only; settings already applied to a painter stay. Indexes of the
// styles behind it drop by one.
bool TPDFDocument::RemoveStyle(const ByteString& Style) {
  const int32_t Index = FindStyle(Style);
  if (Index < 0) return false;
  FStyles.erase(FStyles.begin() + Index);
  return true;
}

// ===========================================================================
// Fonts of marked-up text

void TPDFDocument::AddDefaultHTMLFonts() {
  if (FHasDefaultHTMLFonts) return;
  // Helvetica, -Bold, -Oblique, -BoldOblique.
  constexpr int32_t kFonts[4] = {4, 5, 7, 6};
  for (int32_t I = 0; I < 4; ++I) {
    // The slots run normal, bold, italic, bold italic, whereas kStdFontNames has BoldOblique (6)
    // before Oblique (7). That is why the last two numbers are swapped.
    HTMLFont[I] = NewStdFont(kFonts[I]);
    if (FPageTree) FPageTree->UseFont(HTMLFont[I]);
  }
  FHasDefaultHTMLFonts = true;
}

void TPDFDocument::SetHTMLFonts() {
  // One empty slot is enough to replace all four fonts with the defaults, including slots that
  // were set. The flag is lowered first because AddDefaultHTMLFonts returns at once while it is
  // up.
  if (std::any_of(std::begin(HTMLFont), std::end(HTMLFont), [](TPDFFont* F) { return !F; })) {
    FHasDefaultHTMLFonts = false;
    AddDefaultHTMLFonts();
  }
  TPDFPainter* P = FPageTree ? FPageTree->Painter() : nullptr;
  if (!P) return;
  P->FHTMLSettings.NormalFont = HTMLFont[0];
  P->FHTMLSettings.BoldFont = HTMLFont[1];
  P->FHTMLSettings.ItalicFont = HTMLFont[2];
  P->FHTMLSettings.BoldItalicFont = HTMLFont[3];
  // Marked-up text can switch between the four fonts at any tag, so all of them are put into the
  // page's resources beforehand.
  for (TPDFFont* F : HTMLFont) FPageTree->UseFont(F);
  for (const ByteString& E : HTMLEquivalentTags) {
    const size_t Eq = E.find('=');
    if (Eq == ByteString::npos) continue;
    // The split is at the first equals sign and both parts are trimmed: "strong = b" gives strong
    // and b, and "x=y=z" gives x and y=z.
    P->FHTMLSettings.EquivalentTags.push_back({TrimA(E.substr(0, Eq)), TrimA(E.substr(Eq + 1))});
  }
}

void TPDFDocument::SetHTMLFont(const ByteString& /*FontSet*/, int32_t Index, TPDFFont* AFont) {
  if (Index < 1 || Index > 4) return;
  // While no set exists, the font fills all four slots whatever the index, so that none is left
  // empty for SetHTMLFonts to replace. Once the flag is up, a call changes only its own slot: 1
  // normal, 2 bold, 3 italic, 4 bold italic.
  if (!FHasDefaultHTMLFonts) {
    for (TPDFFont*& F : HTMLFont) F = AFont;
    FHasDefaultHTMLFonts = true;
    return;
  }
  HTMLFont[Index - 1] = AFont;
}

TPDFFont* TPDFDocument::GetHTMLFont(int32_t Index) const {
  return Index >= 1 && Index <= 4 ? HTMLFont[Index - 1] : nullptr;
}

// ===========================================================================
// The rest

const void* TPDFDocument::FindTable(const void* Table) const {
  // Checks a handle against the registered tables and gives it back unchanged, or nullptr. The
  // pointer is compared but never followed.
  return Table && std::find(FTables.begin(), FTables.end(), Table) != FTables.end() ? Table : nullptr;
}

// Copies only the /Font part of Source's resources into Target. Source may belong to another
// document, in which case Rewrite has to turn the reference numbers in the text into this
// document's; without it they are kept as they stand.
void TPDFDocument::MergeDefaultResourceFonts(TPDFDictionary* Target, TPDFDictionary* Source,
                                             const std::function<ByteString(const ByteString&)>& Rewrite) {
  if (!Target || !Source) return;
  TPDFDictionary* From = Source->DictFor("Font");
  if (!From) return;
  TPDFStructure* S = FStructure.get();
  // Going through text yields new objects in this document's structure, so Source and Target never
  // share one.
  auto Copy = [&](const TPDFObject* AValue) {
    return S->Decode(Rewrite ? Rewrite(AValue->Output()) : AValue->Output());
  };
  // Add replaces an entry of the same key in place.
  if (TPDFDictionary* Into = Target->DictFor("Font")) {
    // Fonts are merged name by name: those only in Target stay, and for a name in both the one
    // from Source wins.
    for (int32_t I = 0; I < From->Count(); ++I) {
      const TPDFEntry E = From->GetEntry(I);
      if (E.Key && E.Value) Into->Add(E.Key->FValue, Copy(E.Value));
    }
  } else {
    // With no /Font dictionary in Target there is nothing to merge, so the whole dictionary is
    // copied in one piece.
    Target->Add("Font", Copy(From));
  }
}

// Knows a single option, spelled exactly so, and wants a value with an equals sign; everything
// else gives false. The pair is only stored here and reaches the painter with the next
// SetHTMLFonts.
bool TPDFDocument::SetHTMLOption(const ByteString& OptionName, const ByteString& OptionValue) {
  if (OptionName != "EquivalentTag" || OptionValue.find('=') == ByteString::npos) return false;
  ByteString Lower = OptionValue;
  // Only A to Z are lowered, independent of the locale, and other bytes stay as they are:
  // "Strong=B" is stored as "strong=b".
  std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                 [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; });
  HTMLEquivalentTags.push_back(Lower);
  return true;
}

// Lists the kinds of resources the pages use, that is the keys of their /Resources dictionaries
// and not the names inside them. If one page has Font and XObject and the next Font and ExtGState,
// the result is Font, XObject and ExtGState, each followed by a line break.
ByteString TPDFDocument::GetResourceList() {
  ByteString Result;
  std::vector<ByteString> Seen;
  for (TPDFDictionary* Page : AllPages(PagesDict())) {
    try {
      TPDFDictionary* R = Page->DictFor("Resources");
      if (!R) continue;
      for (int32_t I = 0; I < R->Count(); ++I) {
        const TPDFEntry E = R->GetEntry(I);
        if (!E.Key) continue;
        // Upper case serves only to find duplicates; the result keeps the spelling met first.
        const ByteString Upper = UpperCaseA(E.Key->FValue);
        if (std::find(Seen.begin(), Seen.end(), Upper) != Seen.end()) continue;
        Seen.push_back(Upper);
        Result += E.Key->FValue + "\r\n";
      }
    } catch (...) {
    }
  }
  return Result;
}

}  // namespace zembra
