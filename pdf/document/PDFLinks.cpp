// TPDFPageTree: annotations added to the selected page (links, file
// attachments, notes, text markup, SVG, Flash and U3D annotations), deleting
// an annotation and removing /Annots entries that are not annotations.
//
// Link targets are written as given: nothing here opens a web address or a
// file or runs a script.
#include <string>
#include <vector>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFAnnotations.h"
#include "pdf/document/PDFPageTree.h"

namespace zembra {

namespace {

// Builds annotation dictionaries and puts references to them into the current page's /Annots
// array. An adder first asks OwnAnnots for the array and stops when there is none, then fills a
// dictionary, registers it as an indirect object and adds the reference, mostly through
// AppendAnnot. FAnnots keeps an analysis of the same array, so it is attached again after the
// array changes. Y is the top edge of the rectangle throughout, with heights running downwards,
// and coordinates are written without conversion.
struct TNoteIcon {
  const char* Name;
  double Width;
  double Height;
};
// The position in this table is the note type AddNoteAnnotation takes, so the order must not
// change. Width and height size the annotation's rectangle.
constexpr TNoteIcon kNoteIcons[7] = {{"Note", 20, 24},         {"Comment", 22, 24}, {"Help", 22, 24},
                                     {"Insert", 14, 14},       {"Key", 26, 16},     {"NewParagraph", 22, 24},
                                     {"Paragraph", 22, 24}};

// AddTextMarkupAnnotation numbers these from 1, so type 1 is Highlight and type 4 StrikeOut.
constexpr const char* kMarkupSubtypes[4] = {"Highlight", "Underline", "Squiggly", "StrikeOut"};

// The 28 x 28 RGB paperclip of the attachment appearance, drawn from a few
// strokes so that no pixel table needs to be kept.
ByteString PaperclipPixels() {
  // Three bytes a pixel make 2352 bytes, all FF at first, which gives a white ground.
  ByteString P(28 * 28 * 3, '\xFF');
  // Points outside the square are dropped, so a stroke cannot write past the buffer. Pixel (8, 6)
  // starts at byte (6 * 28 + 8) * 3 = 528.
  auto Dot = [&](int X, int Y) {
    if (X < 0 || X >= 28 || Y < 0 || Y >= 28) return;
    const size_t I = (static_cast<size_t>(Y) * 28 + static_cast<size_t>(X)) * 3;
    P[I] = '\x40';
    P[I + 1] = '\x40';
    P[I + 2] = '\x50';
  };
  // The two long sides of the clip; the shorter middle wire, the bottom and the two halves of the
  // top follow. The top leaves column 13 open between its halves.
  for (int Y = 6; Y <= 22; ++Y) {
    Dot(8, Y);
    Dot(18, Y);
  }
  for (int Y = 9; Y <= 20; ++Y) Dot(13, Y);
  for (int X = 9; X <= 17; ++X) Dot(X, 23);
  for (int X = 9; X <= 12; ++X) Dot(X, 5);
  for (int X = 14; X <= 17; ++X) Dot(X, 5);
  return P;
}

// Gives two digits a byte and the closing mark: the bytes 4F 0A become "4F0A>". The mark ends the
// data for the ASCIIHex filter, which would otherwise read on into the operators after the image.
ByteString HexText(const ByteString& AData) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  ByteString Out;
  Out.reserve(AData.size() * 2 + 1);
  // Read as unsigned, so that bytes from 80 upwards give a digit index of 8 to 15 and not a
  // negative one.
  for (unsigned char C : AData) {
    Out += kHex[C >> 4];
    Out += kHex[C & 15];
  }
  Out += '>';
  return Out;
}

// Every byte of ASource from its position on.
ByteString ReadRest(TStream& ASource) {
  const int64_t Size = ASource.GetSize();
  const int64_t Pos = ASource.GetPosition();
  // A position at or past the end gives empty data. A caller that wants the whole source has to
  // set it to the start first.
  const int64_t Count = Size > Pos ? Size - Pos : 0;
  ByteString Data(static_cast<size_t>(Count), '\0');
  if (Count > 0) ASource.ReadBuffer(Data.data(), Count);
  return Data;
}

}  // namespace

// ===========================================================================
// Common steps

TPDFArray* TPDFPageTree::OwnAnnots() {
  // Without the hook for new indirect objects no annotation could get a number, so the adders are
  // stopped here before they build anything.
  if (!FPageDict || !FStructure || !FStructure->FOnNewIndObj) return nullptr;
  if (TPDFArray* A = FPageDict->ArrayFor("Annots")) return A;
  TPDFArray* A = FStructure->NewArray();
  // Clears an /Annots entry that is present but is no array, so that the page has one such entry.
  FPageDict->DeleteEntryByKeyName("Annots");
  FPageDict->Add("Annots", A);
  FAnnots->Attach(A);
  return A;
}

void TPDFPageTree::AppendAnnot(TPDFDictionary* Annot) {
  // The callers have asked for the array already, so this normally finds the same one again. The
  // annotation goes in as a reference, and only once registration has given it a number.
  TPDFArray* A = OwnAnnots();
  if (!A) return;
  if (TPDFIndRef* R = Register(Annot)) A->Add(R);
  // The list is the same array; the analysis of the old items stays valid,
  // but a new count is to be read.
  FAnnots->Attach(A);
}

TPDFDictionary* TPDFPageTree::NewLink(double X, double Y, double W, double H, int32_t Options) {
  TPDFStructure* S = FStructure;
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Type", S->NewName("Annot"));
  D->Add("Subtype", S->NewName("Link"));
  // The two corners are upper left and lower right, as PDF allows any opposite pair: X 100, Y 700,
  // W 50, H 20 gives [100 700 150 680].
  D->Add("Rect", S->NewDoubleArray({X, Y, X + W, Y - H}));
  // Bit 0 of Options gives the link a border one unit wide; otherwise the width 0 makes it
  // invisible. AddLinkToLocalFile reads bit 1 of the same value.
  D->Add("Border", S->NewIntArray({0, 0, (Options & 1) ? 1 : 0}));
  return D;
}

// ===========================================================================
// Links

void TPDFPageTree::AddLinkToWeb(double X, double Y, double W, double H, const ByteString& Link, int32_t Options) {
  if (!OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  TPDFDictionary* D = NewLink(X, Y, W, H, Options);
  TPDFDictionary* A = S->NewDictionary();
  A->Add("Type", S->NewName("Action"));
  A->Add("S", S->NewName("URI"));
  // The bytes go in unchanged, so the caller has to supply an address already encoded as a URI.
  A->Add("URI", S->NewString(Link));
  D->Add("A", A);
  AppendAnnot(D);
}

void TPDFPageTree::AddLinkToPage(double X, double Y, double W, double H, int32_t Page, double Position,
                                 int32_t Options) {
  if (!FPageDict) return;
  // The target is found before OwnAnnots is called, so a page number without a target does not
  // leave a new empty /Annots behind.
  TPDFIndRef* Target = CreatePageRef(Page);
  if (!Target || !OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  TPDFDictionary* D = NewLink(X, Y, W, H, Options);
  TPDFDictionary* A = S->NewDictionary();
  A->Add("Type", S->NewName("Action"));
  A->Add("S", S->NewName("GoTo"));
  // The destination is page, /XYZ, left, top and zoom. A zoom of 0 keeps the reader's current one,
  // and Position is the height in the target page's own coordinates.
  A->Add("D", S->NewArray({Target, S->NewName("XYZ"), S->NewNumeric(0), S->NewNumeric(Position), S->NewNumeric(0)}));
  D->Add("A", A);
  AppendAnnot(D);
}

void TPDFPageTree::AddLinkToJavaScript(double X, double Y, double W, double H, const WideString& JavaScript,
                                       int32_t Options, bool AsString, bool Compress) {
  if (!FPageDict || !GetPage(FPage) || !OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  TPDFObject* JS = nullptr;
  // The parameter AsString hides the function of that name in this method. A string can be stored
  // in the action directly, but a stream has to be registered and referred to.
  if (AsString)
    JS = S->NewTextString(JavaScript);
  else
    JS = Register(S->NewTextStream(JavaScript, Compress));
  // A script stream that could not be registered ends the call before a link without a script is
  // added.
  if (!JS) return;
  TPDFDictionary* D = NewLink(X, Y, W, H, Options);
  TPDFDictionary* A = S->NewDictionary();
  A->Add("Type", S->NewName("Action"));
  A->Add("S", S->NewName("JavaScript"));
  A->Add("JS", JS);
  D->Add("A", A);
  AppendAnnot(D);
}

namespace {

// << /UF (name as a text string) /F (name in the system code page) >>
TPDFDictionary* FileNameDict(TPDFStructure* S, const WideString& FileName) {
  TPDFDictionary* F = S->NewDictionary();
  // /UF holds the full Unicode name; /F serves readers that do not know /UF and can lose
  // characters the code page lacks.
  F->Add("UF", S->NewTextString(FileName));
  F->Add("F", S->NewString(WideToAnsi(FileName)));
  return F;
}

}  // namespace

void TPDFPageTree::AddLinkToFile(double X, double Y, double W, double H, const WideString& FileName, int32_t Page,
                                 double Position, bool NewWindow, int32_t Options) {
  if (!OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  TPDFDictionary* D = NewLink(X, Y, W, H, Options);
  TPDFDictionary* A = S->NewDictionary();
  A->Add("Type", S->NewName("Action"));
  A->Add("S", S->NewName("GoToR"));
  A->Add("F", FileNameDict(S, FileName));
  A->Add("NewWindow", S->NewBoolean(NewWindow));
  // A page of another file cannot be referred to as an object, so it is given as a number counted
  // from 0: Page 1 is written as 0.
  A->Add("D", S->NewArray({S->NewNumeric(static_cast<double>(Page) - 1), S->NewName("XYZ"), S->NewNumeric(0),
                           S->NewNumeric(Position), S->NewNumeric(0)}));
  D->Add("A", A);
  AppendAnnot(D);
}

void TPDFPageTree::AddLinkToLocalFile(double X, double Y, double W, double H, const WideString& FileName,
                                      int32_t Options) {
  if (!OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  TPDFDictionary* D = NewLink(X, Y, W, H, Options);
  TPDFDictionary* A = S->NewDictionary();
  A->Add("Type", S->NewName("Action"));
  A->Add("S", S->NewName("Launch"));
  // Options carries two choices here: 2 opens a new window, 1 draws the border in NewLink, and 3
  // does both.
  A->Add("NewWindow", S->NewBoolean((Options & 2) != 0));
  A->Add("F", FileNameDict(S, FileName));
  D->Add("A", A);
  AppendAnnot(D);
}

void TPDFPageTree::AddLinkToDestination(double X, double Y, double W, double H, TPDFArray* Dest, int32_t Options) {
  if (!Dest || !OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  TPDFDictionary* D = NewLink(X, Y, W, H, Options);
  // An indirect destination is shared by reference. A direct one already belongs to its holder, so
  // the link gets a copy made by writing it out and parsing the text again.
  if (Dest->FIsIndirect && Dest->FIndObjNum > 0)
    D->Add("Dest", S->NewIndirectRef(Dest->FIndObjNum, Dest->FIndGenNum));
  else
    D->Add("Dest", S->Decode(Dest->Output()));
  AppendAnnot(D);
}

// ===========================================================================
// File attachments

TPDFIndRef* TPDFPageTree::NewEmbeddedFileSpec(const WideString& FileName, const ByteString& AData) {
  // Makes the file specification without placing it on a page; the reference returned is what
  // AddLinkToEmbeddedFile takes. Null means that one of the two objects could not be registered.
  if (!FStructure || !FStructure->FOnNewIndObj) return nullptr;
  TPDFStructure* S = FStructure;
  TPDFStream* EF = S->NewStream(AData, true);
  EF->Dictionary()->Add("Type", S->NewName("EmbeddedFile"));
  TPDFDictionary* Params = S->NewDictionary();
  // /Size is the length of the file's data as passed in, not of the stream as stored.
  Params->Add("Size", S->NewNumeric(static_cast<double>(AData.size())));
  EF->Dictionary()->Add("Params", Params);
  // The stream is registered first, because /EF has to name it by reference.
  TPDFIndRef* EFRef = Register(EF);
  if (!EFRef) return nullptr;
  TPDFDictionary* FS = S->NewDictionary();
  FS->Add("Type", S->NewName("Filespec"));
  FS->Add("F", S->NewString(WideToAnsi(FileName)));
  FS->Add("UF", S->NewTextString(FileName));
  TPDFDictionary* EFDict = S->NewDictionary();
  EFDict->Add("F", EFRef);
  FS->Add("EF", EFDict);
  return Register(FS);
}

void TPDFPageTree::AddLinkToEmbeddedFile(double X, double Y, double W, double H, TPDFIndRef* EFS,
                                         const ByteString& Title, int32_t Options) {
  if (!EFS || !OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  // Untagged text is all title and leaves the description empty. "<ZMLTitle>Plan</ZMLTitle>Draft"
  // has the closing tag at 14, so the title is the 4 characters from 10, "Plan", and the
  // description is "Draft". The opening tag counts only at the very start.
  ByteString TitlePart = Title;
  ByteString Description;
  static const ByteString kOpen = "<ZMLTitle>";
  static const ByteString kClose = "</ZMLTitle>";
  const size_t Close = Title.find(kClose);
  if (Title.compare(0, kOpen.size(), kOpen) == 0 && Close != ByteString::npos && Close >= kOpen.size()) {
    TitlePart = Title.substr(kOpen.size(), Close - kOpen.size());
    Description = Title.substr(Close + kClose.size());
  }
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Type", S->NewName("Annot"));
  D->Add("Subtype", S->NewName("FileAttachment"));
  D->Add("Rect", S->NewDoubleArray({X, Y, X + W, Y - H}));
  // A reference of its own, so that several annotations can point to one file specification.
  D->Add("FS", S->NewIndirectRef(EFS->ObjNum, EFS->GenNum));
  D->Add("Contents", S->NewString(WinAnsiToPDFDocEncoding(Description)));
  if (!TitlePart.empty()) D->Add("T", S->NewString(WinAnsiToPDFDocEncoding(TitlePart)));
  // Values from 1000 to 1100 carry the opacity in percent: 1050 gives 0.5. They lie outside the
  // icon choices below, so one call sets either an opacity or an icon.
  if (Options >= 1000 && Options <= 1100) D->Add("CA", S->NewNumeric((Options - 1000) / 100.0));
  // 1 draws the paperclip, 2 gives an appearance that draws nothing, and 3 to 5 name an icon for
  // the reader to draw. Other values leave the look to the reader.
  if (Options == 1 || Options == 2) {
    ByteString Content;
    // The matrix stretches the image's unit square to the 10 x 10 of /BBox. Filters are undone in
    // the order listed, hex before Flate, so the pixels are compressed first and written as hex
    // last. The hex also keeps compressed bytes from being taken for the EI that ends the image.
    if (Options == 1)
      Content = "q 10 0 0 10 0 0 cm BI /W 28 /H 28 /CS /RGB /BPC 8 /F [ /AHx /Fl ] ID " +
                HexText(FlateCompress(PaperclipPixels())) + " EI Q";
    TPDFStream* F = S->NewStream(Content, true);
    // An empty appearance keeps its filter entry too.
    if (Content.empty()) {
      F->Dictionary()->DeleteEntryByKeyName("Filter");
      F->Dictionary()->Add("Filter", S->NewName("FlateDecode"));
      // Compressing no data still yields a complete Flate stream, which the filter named above can
      // decode; zero bytes would not be one.
      F->SetStream(FlateCompress(ByteString()));
    }
    F->Dictionary()->Add("Subtype", S->NewName("Form"));
    F->Dictionary()->Add("Resources", S->NewDictionary());
    F->Dictionary()->Add("BBox", S->NewIntArray({0, 0, 10, 10}));
    // The appearance is optional: if it cannot be registered, the annotation is still added
    // without /AP.
    if (TPDFIndRef* FR = Register(F)) {
      TPDFDictionary* AP = S->NewDictionary();
      AP->Add("N", FR);
      D->Add("AP", AP);
    }
  } else if (Options >= 3 && Options <= 5) {
    static constexpr const char* kIcons[3] = {"Graph", "Paperclip", "Tag"};
    D->Add("Name", S->NewName(kIcons[Options - 3]));
  }
  AppendAnnot(D);
}

// ===========================================================================
// Notes and text markup

void TPDFPageTree::AddNoteAnnotation(double X, double Y, int32_t AnnotType, double PopupX, double PopupY,
                                     double PopupWidth, double PopupHeight, const WideString& Title,
                                     const WideString& Contents, double ColorR, double ColorG, double ColorB,
                                     bool Open) {
  TPDFArray* Annots = OwnAnnots();
  if (!Annots) return;
  TPDFStructure* S = FStructure;
  int32_t T0 = AnnotType;
  bool WithDate = true;
  // Adding 100 to the type leaves out the modification date: 102 is the Help icon without /M. A
  // type outside the table then falls back to Note.
  if (T0 >= 100) {
    WithDate = false;
    T0 -= 100;
  }
  if (T0 < 0 || T0 > 6) T0 = 0;
  const TNoteIcon& Icon = kNoteIcons[T0];
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Type", S->NewName("Annot"));
  D->Add("Subtype", S->NewName("Text"));
  if (WithDate) D->Add("M", S->NewString(PDFDateNow()));
  D->Add("Name", S->NewName(Icon.Name));
  // The icon hangs down from Y: a Note at X 50, Y 700 gets [50 676 70 700].
  D->Add("Rect", S->NewDoubleArray({X, Y - Icon.Height, X + Icon.Width, Y}));
  D->Add("C", S->NewDoubleArray({ColorR, ColorG, ColorB}));
  D->Add("T", S->NewTextString(Title));
  D->Add("Contents", S->NewTextString(Contents));
  D->Add("F", S->NewNumeric(28));
  // The note is registered before the popup is built, because /Parent needs its number. /Popup is
  // added to the note afterwards, so this relies on the registered object still being D.
  TPDFIndRef* Rn = Register(D);
  if (!Rn) return;
  TPDFDictionary* P = S->NewDictionary();
  P->Add("Type", S->NewName("Annot"));
  P->Add("Subtype", S->NewName("Popup"));
  P->Add("Parent", S->NewIndirectRef(Rn->ObjNum, Rn->GenNum));
  P->Add("Rect", S->NewDoubleArray({PopupX, PopupY - PopupHeight, PopupX + PopupWidth, PopupY}));
  P->Add("F", S->NewNumeric(25));
  P->Add("Open", S->NewBoolean(Open));
  TPDFIndRef* Rp = Register(P);
  // Note and popup name each other through new references, while Rn and Rp themselves go into the
  // page's array. A popup that cannot be registered leaves the note standing alone.
  if (Rp) D->Add("Popup", S->NewIndirectRef(Rp->ObjNum, Rp->GenNum));
  Annots->Add(Rn);
  if (Rp) Annots->Add(Rp);
  FAnnots->Attach(Annots);
}

void TPDFPageTree::AddTextMarkupAnnotation(double X, double Y, double W, double H, int32_t MarkupType) {
  if (!OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Type", S->NewName("Annot"));
  if (MarkupType >= 1 && MarkupType <= 4) D->Add("Subtype", S->NewName(kMarkupSubtypes[MarkupType - 1]));
  D->Add("Rect", S->NewDoubleArray({X, Y - H, X + W, Y}));
  // The corners run upper left, upper right, lower left, lower right, the order readers use in
  // practice. X 100, Y 700, W 50, H 12 gives 100 700 150 700 100 688 150 688; swapping the last
  // two can distort the mark.
  D->Add("QuadPoints", S->NewDoubleArray({X, Y, X + W, Y, X, Y - H, X + W, Y - H}));
  D->Add("C", S->NewDoubleArray({1, 1, 0.22}));
  D->Add("Border", S->NewIntArray({0, 0, 1}));
  // Partly transparent, so that the text under the mark stays readable.
  D->Add("CA", S->NewNumeric(0.8));
  AppendAnnot(D);
}

// ===========================================================================
// SVG, Flash and U3D annotations

void TPDFPageTree::AddSVGAnnotation(double X, double Y, double W, double H, TStream& Source, const ByteString& Title,
                                    int32_t /*Options*/) {
  if (!OwnAnnots()) return;
  TPDFStructure* S = FStructure;
  // Read after the check for an array, so the source keeps its position when nothing can be added.
  const ByteString Data = ReadRest(Source);
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Type", S->NewName("Annot"));
  D->Add("Subtype", S->NewName("SVG"));
  D->Add("Rect", S->NewDoubleArray({X, Y - H, X + W, Y}));
  const ByteString DocTitle = WinAnsiToPDFDocEncoding(Title);
  D->Add("T", S->NewString(DocTitle));
  D->Add("TU", S->NewString(DocTitle));
  // Takes the unconverted title because it has to match the name in /Resources below byte for
  // byte; /T and /TU use the converted one.
  D->Add("StartResource", S->NewString(Title));
  TPDFDictionary* FS = S->NewDictionary();
  FS->Add("Type", S->NewName("Filespec"));
  FS->Add("F", S->NewString(Title));
  TPDFIndRef* Rfs = Register(FS);
  TPDFStream* ST = S->NewStream(Data, true);
  ST->Dictionary()->Add("Type", S->NewName("EmbeddedFile"));
  ST->Dictionary()->Add("Subtype", S->NewName("image/svg+xml"));
  TPDFIndRef* Rst = Register(ST);
  // The annotation is added last, so a file specification or stream that could not be registered
  // leaves the page's list as it was.
  if (!Rfs || !Rst) return;
  TPDFDictionary* EF = S->NewDictionary();
  EF->Add("F", Rst);
  // FS is already registered; /EF can be filled in only now that the stream has a reference.
  FS->Add("EF", EF);
  TPDFDictionary* Res = S->NewDictionary();
  Res->Add("Names", S->NewArray({S->NewString(Title), Rfs}));
  D->Add("Resources", Res);
  D->Add("F", S->NewNumeric(4));
  D->Add("H", S->NewName("P"));
  D->Add("FT", S->NewName("Btn"));
  D->Add("Ff", S->NewNumeric(65536));
  AppendAnnot(D);
}

void TPDFPageTree::AddSWFAnnotation(double X, double Y, double W, double H, TStream& Source, const WideString& Title,
                                    const ByteString& FileNameString, int32_t Options) {
  TPDFArray* Annots = OwnAnnots();
  if (!Annots) return;
  TPDFStructure* S = FStructure;
  const ByteString Data = ReadRest(Source);
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Type", S->NewName("Annot"));
  D->Add("Subtype", S->NewName("Screen"));
  D->Add("Rect", S->NewDoubleArray({X, Y - H, X + W, Y}));
  D->Add("T", S->NewTextString(Title));
  D->Add("F", S->NewNumeric(4));
  // The annotation needs its number early, because the rendition action names it in /AN.
  TPDFIndRef* Rd = Register(D);
  if (!Rd) return;
  Annots->Add(Rd);
  FAnnots->Attach(Annots);
  TPDFDictionary* RA = S->NewDictionary();
  RA->Add("S", S->NewName("Rendition"));
  RA->Add("OP", S->NewNumeric(0));
  RA->Add("AN", S->NewIndirectRef(Rd->ObjNum, Rd->GenNum));
  // The action is an indirect object because two entries start it: /A takes this reference, and
  // the trigger in /AA gets another to the same object.
  TPDFIndRef* Ra = Register(RA);
  if (!Ra) return;
  D->Add("A", Ra);
  if (TPDFIndRef* P = PageRef()) D->Add("P", P);
  TPDFDictionary* MC = S->NewDictionary();
  MC->Add("Type", S->NewName("MediaClip"));
  MC->Add("S", S->NewName("MCD"));
  MC->Add("N", S->NewString("Media clip for Flash Insert"));
  MC->Add("CT", S->NewString("application/x-shockwave-flash"));
  TPDFDictionary* Perm = S->NewDictionary();
  // Lets the player write the media to a temporary file, which it may need in order to play it.
  Perm->Add("TF", S->NewString("TEMPACCESS"));
  MC->Add("P", Perm);
  TPDFDictionary* RD = S->NewDictionary();
  RD->Add("S", S->NewName("MR"));
  RD->Add("N", S->NewString("Rendition for Flash Insert"));
  RD->Add("C", MC);
  // The rendition holds MC directly, so the /D added to MC at the end still reaches this action.
  RA->Add("R", RD);
  TPDFDictionary* AA = S->NewDictionary();
  // Options picks the trigger: 1 when the pointer enters the area, 2 when the mouse button is
  // pressed, anything else when the page becomes visible.
  AA->Add(Options == 1 ? "E" : Options == 2 ? "D" : "PV", S->NewIndirectRef(Ra->ObjNum, Ra->GenNum));
  D->Add("AA", AA);
  TPDFDictionary* FS = S->NewDictionary();
  FS->Add("Type", S->NewName("Filespec"));
  FS->Add("F", S->NewString(FileNameString));
  TPDFIndRef* Rfs = Register(FS);
  TPDFStream* ST = S->NewStream(Data, true);
  ST->Dictionary()->Add("Type", S->NewName("EmbeddedFile"));
  TPDFDictionary* Params = S->NewDictionary();
  Params->Add("Size", S->NewNumeric(static_cast<double>(Data.size())));
  ST->Dictionary()->Add("Params", Params);
  ST->Dictionary()->Add("Subtype", S->NewName("application/x-shockwave-flash"));
  TPDFIndRef* Rst = Register(ST);
  if (!Rfs || !Rst) return;
  TPDFDictionary* EF = S->NewDictionary();
  EF->Add("F", Rst);
  FS->Add("EF", EF);
  // Joined last, once both the specification and its stream have numbers; this is what connects
  // the clip with its data.
  MC->Add("D", Rfs);
}

void TPDFPageTree::AddU3DAnnotation(double X, double Y, double W, double H, TStream& Source,
                                    const ByteString& /*Title*/, int32_t Options) {
  TPDFArray* Annots = OwnAnnots();
  if (!Annots) return;
  TPDFStructure* S = FStructure;
  const ByteString Data = ReadRest(Source);
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Type", S->NewName("Annot"));
  D->Add("Subtype", S->NewName("3D"));
  D->Add("Rect", S->NewDoubleArray({X, Y - H, X + W, Y}));
  D->Add("Border", S->NewIntArray({0, 0, 0}));
  D->Add("F", S->NewNumeric(4));
  // Parsed from PDF text: the model is activated when the page opens and stays instantiated when
  // it is deactivated.
  D->Add("3DA", S->Decode("<</A/PO/DIS/I>>"));
  D->Add("3DI", S->NewBoolean((Options & 1) != 0));
  TPDFStream* ST = S->NewStream(Data, true);
  ST->Dictionary()->Add("Type", S->NewName("3D"));
  ST->Dictionary()->Add("Subtype", S->NewName("U3D"));
  TPDFIndRef* Rst = Register(ST);
  // The model's stream comes before the annotation, so nothing enters the page's list without a
  // model to show.
  if (!Rst) return;
  D->Add("3DD", Rst);
  TPDFIndRef* Rd = Register(D);
  if (!Rd) return;
  Annots->Add(Rd);
  FAnnots->Attach(Annots);
  // An empty normal appearance, for when the model is not active. It is added last and may fail
  // without affecting the annotation.
  if (TPDFIndRef* Empty = Register(S->NewStream(ByteString(), false))) {
    TPDFDictionary* AP = S->NewDictionary();
    AP->Add("N", Empty);
    D->Add("AP", AP);
  }
}

// ===========================================================================
// Deleting and checking

bool TPDFPageTree::DeleteAnnotation(int32_t Index) {
  TPDFArray* A = FPageDict ? FPageDict->ArrayFor("Annots") : nullptr;
  if (!A) {
    FAnnots->Clear();
    return false;
  }
  // An index outside the list changes nothing; entries that are not
  // dictionaries do not count.
  FAnnots->Attach(A);
  // From here Index is a position in the array, not the caller's count of annotations. In an array
  // of dictionary, null, dictionary the second annotation is at position 2. Attaching first makes
  // the mapping fit the present array.
  Index = FAnnots->Slot(Index);
  if (Index < 0) return false;
  // This counts array entries of any kind; when the one to be deleted is the last, /Annots goes
  // with it, so no empty array stays on the page.
  if (A->Count() == 1) {
    FPageDict->DeleteEntryByKeyName("Annots");
    FAnnots->Clear();
    return true;
  }
  // Only this entry goes: a note's popup has an entry of its own and needs its own call.
  A->Delete(Index);
  FAnnots->Attach(A);
  return true;
}

bool TPDFPageTree::CheckPageAnnots() {
  if (!FPageDict || !FStructure || !FStructure->FOnNewIndObj) return false;
  TPDFArray* A = FPageDict->ArrayFor("Annots");
  if (!A) return false;
  // Entries are collected first and deleted afterwards, because a deletion inside the loop would
  // shift the rest and make it skip one.
  std::vector<TPDFObject*> Marked;
  for (int32_t I = 0; I < A->Count(); ++I) {
    auto* R = AsIndRef(A->GetItem(I));
    TPDFDictionary* D = R ? AsDictionary(R->Obj()) : nullptr;
    // Entries written directly, and references that do not lead to a dictionary, are passed over
    // and stay in the array.
    if (!D) continue;
    TPDFObject* T = D->ValueFor("Type");
    // /Type is optional for annotations, so its absence is accepted; another value, or a missing
    // /Rect, marks the entry for removal.
    const bool AnnotType = !T || (AsName(T) && AsName(T)->FValue == "Annot");
    if (!AnnotType || !D->ArrayFor("Rect")) Marked.push_back(R);
  }
  for (TPDFObject* R : Marked) A->DeleteObj(R, true);
  FAnnots->Attach(A);
  // True means that at least one entry was marked and the page's list was altered.
  return !Marked.empty();
}

}  // namespace zembra
