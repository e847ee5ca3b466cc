// Font operations: the fonts of the selected document (the 14 standard
// fonts, installed and file TrueType fonts, subsets, OpenType and the CJK
// fonts), the selected font's properties and edits, the installed font
// families, and the list of fonts conversions must not embed.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraFontConst.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraErrors.h"
#include "pdf/engine/TZembraState.h"
#include "platform/FontServices.h"

namespace zembra {

namespace {

// Windows character set of each CharsetIndex 1-19.
constexpr int32_t kCharsets[19] = {0, 1, 2, 128, 129, 134, 136, 255, 130, 177, 178, 161, 162, 163, 222, 238, 204, 77, 186};

// The CharsetIndex of a code page, 0 for a code page without one.
int32_t CharsetIndexOfCodePage(int32_t CodePage) {
  // The result is a 1-based index into kCharsets: 932 gives 4, and kCharsets[3] is 128. Code page
  // 0 is treated like 1252, and 437, 850 and 852 share index 8. Indexes 2, 3 and 18 belong to no
  // code page here and can be reached by index alone.
  switch (CodePage) {
    case 0: case 1252: return 1;
    case 437: case 850: case 852: return 8;
    case 874: return 15;
    case 932: return 4;
    case 936: return 6;
    case 949: return 5;
    case 950: return 7;
    case 1250: return 16;
    case 1251: return 17;
    case 1253: return 12;
    case 1254: return 13;
    case 1255: return 10;
    case 1256: return 11;
    case 1257: return 19;
    case 1258: return 14;
    case 1361: return 9;
    default: return 0;
  }
}

// The distinct characters of AText in first-seen order, at most AMax
// (no limit when AMax is 0).
WideString DistinctChars(const WideString& AText, size_t AMax) {
  WideString Out;
  // One flag per possible char16_t value, so a code unit can index the vector without a range
  // check. The work is per UTF-16 unit: the two halves of a surrogate pair count as two
  // characters.
  std::vector<bool> Seen(0x10000, false);
  for (char16_t C : AText) {
    if (Seen[C]) continue;
    // The limit is tested after the duplicate check, so repeats do not count against it: with AMax
    // 2, "aab" still gives "ab". The first new character beyond the limit ends the scan.
    if (AMax != 0 && Out.size() >= AMax) break;
    Seen[C] = true;
    Out.push_back(C);
  }
  return Out;
}

// The name the font layer knows a face of a font file by: its family with
// the style suffix of installed font names.
ByteString FaceNameOf(const platform::TFontFace& AFace) {
  ByteString Name = WideToAnsi(AFace.Family);
  // An empty family stays empty instead of turning into a bare style suffix;
  // AddTrueTypeFontFromFile treats the empty name as a failure.
  if (Name.empty()) return Name;
  // The combined test comes first because the single tests below would also match a bold italic
  // face. A bold face of the family Sample becomes "Sample [Bold]"; a regular face keeps the plain
  // family name.
  if (AFace.Bold && AFace.Italic)
    Name += " [BoldItalic]";
  else if (AFace.Bold)
    Name += " [Bold]";
  else if (AFace.Italic)
    Name += " [Italic]";
  return Name;
}

// The /Encoding name of a font dictionary, empty when it has none.
ByteString EncodingNameOf(const TPDFFont* AFont) {
  // A null font or a missing dictionary reads as having no encoding name.
  if (!AFont || !AFont->FFontDict) return ByteString();
  return AFont->FFontDict->NameFor("Encoding");
}

}  // namespace

// ===========================================================================
// Adding fonts

int32_t TZembra::DoAddFont(TPDFFont* AFont) {
  if (!AFont) return 0;
  // The identifier is fetched before the selection changes, so a font that gets none leaves the
  // previous font selected. The 0 returned here is what the public methods that add a font hand to
  // their caller as failure.
  const int32_t ID = ObjectToID(AFont, FState->SelDoc);
  if (ID == 0) return 0;
  DoSelectFont(AFont);
  return ID;
}

// Makes AFont the selected font for later property and edit calls. Without a selected page it
// stops after that; with one, the font is also registered with the page and then made current in
// the painter at size 12.
void TZembra::DoSelectFont(TPDFFont* AFont) {
  FState->SelFont = AFont;
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  if (!Tree || !Tree->PageDict()) return;
  // The page has to know the font before the painter is told to select it, as content that names a
  // font needs it among the page's resources.
  Tree->UseFont(AFont);
  if (Tree->Painter()) Tree->Painter()->SelectFont(AFont, 12);
}

int32_t TZembra::AddStandardFont(int32_t StandardFontID) try {
  // The 14 standard fonts are numbered from 0 to 13. The form code relies on this method with
  // number 4 when a form needs a font, and on the new font being the selected one afterwards.
  if (StandardFontID < 0 || StandardFontID > 13) return 0;
  return Guard(0, [&] { return DoAddFont(FState->SelDoc->NewStdFont(StandardFontID)); });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::AddTrueTypeFont(const WideString& FontName, int32_t Embed) {
  return Guard(0, [&] {
    // Embed 1 and 2 both embed the font, and 2 also sets the next argument. Other values are not
    // refused: they add the font without embedding it.
    const bool DoEmbed = Embed == 1 || Embed == 2;
    return DoAddFont(FState->SelDoc->NewTrueTypeFont(WideToAnsi(FontName), DoEmbed, Embed == 2,
                                                     FState->KernSupport != ksNoLoad));
  });
}

int32_t TZembra::AddTrueTypeFontFromFile(const WideString& FileName) try {
  if (!WideFileExists(FileName)) return 0;
  return Guard(0, [&] {
    {
      // The stream lives in a block of its own, so it is destroyed before the same file is handed
      // to the platform font functions below.
      TZembraWideFileStream In(FileName, fmOpenRead | fmShareDenyWrite);
      // Only a TrueType/OpenType program (or a collection of them) is made a
      // font from; anything else (a Type 1 file, ...) is refused, never
      // replaced by an installed face under its name.
      char Magic[4] = {0, 0, 0, 0};
      In.SetPosition(0);
      // The file must supply four full bytes, so a shorter one is refused. The first signature
      // contains zero bytes, which is why memcmp with a length is used and not a string
      // comparison.
      const bool Sfnt = In.Read(Magic, 4) == 4 &&
                        (std::memcmp(Magic, "\0\1\0\0", 4) == 0 || std::memcmp(Magic, "true", 4) == 0 ||
                         std::memcmp(Magic, "OTTO", 4) == 0 || std::memcmp(Magic, "ttcf", 4) == 0);
      if (!Sfnt) {
        SetErrorCode(zeFontFileNotSupported);
        return 0;
      }
      // Reading the signature moved the stream, so it is rewound before the CFF test, and once
      // more before the font is built from it.
      In.SetPosition(0);
      // A font program with CFF outlines is built directly from the stream and returns here; it
      // does not go through the by-name registration used for TrueType outlines.
      if (TPDFFont::StreamHasCFFData(In)) {
        In.SetPosition(0);
        return DoAddFont(FState->SelDoc->NewOpenTypeFont(In));
      }
    }
    // A TrueType file: made usable by name for this process only, while the
    // font is made from it.
    const std::string File = WideToUTF8(FileName);
    const std::vector<platform::TFontFace> Faces = platform::GetFontFileFaces(File);
    if (Faces.empty()) return 0;
    // A collection may hold several faces; the first one alone gives its name and becomes the
    // font.
    const ByteString Name = FaceNameOf(Faces.front());
    if (Name.empty()) return 0;
    // Registration has to succeed before the lookup by name. An empty result means nothing was
    // registered, so there is nothing to remove on this path.
    if (platform::AddPrivateFontFile(File).empty()) return 0;
    int32_t ID = 0;
    // The registration is undone on both ways out. The exception is thrown on afterwards so that
    // Guard still turns it into the failure result.
    try {
      // The arguments match Embed 1 of AddTrueTypeFont: embedding is on, since the installed name
      // disappears again right after this call.
      ID = DoAddFont(FState->SelDoc->NewTrueTypeFont(Name, true, false, FState->KernSupport != ksNoLoad));
    } catch (...) {
      platform::RemovePrivateFontFile(File);
      throw;
    }
    platform::RemovePrivateFontFile(File);
    return ID;
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::AddOpenTypeFontFromFile(const WideString& FileName, int32_t Options) try {
  // No option besides 0 is accepted. The file then takes the same path as in
  // AddTrueTypeFontFromFile, which tells CFF and TrueType outlines apart by content.
  if (Options != 0) return 0;
  return AddTrueTypeFontFromFile(FileName);
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::AddSubsettedFont(const WideString& FontName, int32_t CharsetIndex, const WideString& SubsetChars) try {
  if (CharsetIndex < 1 || CharsetIndex > 19) return 0;
  return Guard(0, [&] {
    // CharsetIndex is 1-based, hence the minus one: index 4 passes 128. The subset text is reduced
    // to distinct characters in first-seen order and cut after 255 of them.
    return DoAddFont(FState->SelDoc->NewSubsettedFont(WideToAnsi(FontName), kCharsets[CharsetIndex - 1],
                                                      DistinctChars(SubsetChars, 255)));
  });
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::AddTrueTypeSubsettedFont(const WideString& FontName, const WideString& SubsetChars,
                                          int32_t Options) {
  return Guard(0, [&] {
    // The font takes each character once itself; a pair of surrogates is one.
    return DoAddFont(FState->SelDoc->NewSubsettedTrueTypeFont(FontName, SubsetChars, Options));
  });
}

int32_t TZembra::AddCJKFont(int32_t CJKFontID) try {
  // Four CJK fonts can be asked for, numbered from 1; a number outside that range is refused
  // before the document is touched.
  if (CJKFontID < 1 || CJKFontID > 4) return 0;
  return Guard(0, [&] { return DoAddFont(FState->SelDoc->NewCJKFont(CJKFontID)); });
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// Selection

int32_t TZembra::SelectFont(int32_t FontID) {
  return Guard(0, [&] {
    TPDFFont* Font = FontFromID(FontID);
    // The identifier must belong to a font of the selected document. One that fails this check
    // returns 0 and leaves the selected font as it was.
    if (!FState->SelDoc->IsFont(Font)) return 0;
    DoSelectFont(Font);
    return 1;
  });
}

int32_t TZembra::SelectedFont() {
  return Guard(0, [&] { return FState->SelFont ? ObjectToID(FState->SelFont, FState->SelDoc) : 0; });
}

int32_t TZembra::FontCount() {
  return Guard(0, [&] { return FState->SelDoc->FontCount(); });
}

int32_t TZembra::GetFontID(int32_t Index) {
  return Guard(0, [&] {
    // Callers count fonts from 1 and the document from 0. GetFont answers null for a position
    // without a font, which becomes identifier 0.
    TPDFFont* Font = FState->SelDoc->GetFont(Index - 1);
    return Font ? ObjectToID(Font, FState->SelDoc) : 0;
  });
}

// ===========================================================================
// The selected font's properties

WideString TZembra::FontName() {
  return Guard(WideString(), [&] {
    return FState->SelFont ? AnsiToWide(FState->SelFont->FFontName) : WideString();
  });
}

WideString TZembra::FontFamily() {
  return Guard(WideString(), [&] {
    return FState->SelFont ? AnsiToWide(FState->SelFont->FFontFamily) : WideString();
  });
}

WideString TZembra::FontReference() {
  return Guard(WideString(), [&] { return FState->SelFont ? AnsiToWide(FState->SelFont->FName) : WideString(); });
}

int32_t TZembra::FontType() {
  // The enumeration value is shifted up by one so that 0 stays free to mean that no font is
  // selected.
  return Guard(0, [&] { return FState->SelFont ? static_cast<int32_t>(FState->SelFont->FFontType) + 1 : 0; });
}

int32_t TZembra::GetFontObjectNumber() {
  return Guard(0, [&] {
    // 0 also covers a selected font that has no indirect reference.
    return FState->SelFont && FState->SelFont->FIndRef ? FState->SelFont->FIndRef->ObjNum : 0;
  });
}

int32_t TZembra::FontSize() {
  return Guard(0, [&] { return FState->SelFont ? FState->SelFont->FontSize() : 0; });
}

int32_t TZembra::FontHasKerning() {
  return Guard(0, [&] { return FState->SelFont && FState->SelFont->HasKernData() ? 1 : 0; });
}

int32_t TZembra::CharWidth(int32_t CharCode) {
  return Guard(0, [&] { return FState->SelFont ? FState->SelFont->CharWidth(CharCode) : 0; });
}

// ===========================================================================
// Edits of the selected font

int32_t TZembra::SetCharWidth(int32_t CharCode, int32_t NewWidth) {
  return Guard(0, [&] {
    if (!FState->SelFont) return 0;
    FState->SelFont->SetCharWidth(CharCode, NewWidth);
    return 1;
  });
}

int32_t TZembra::SetFontFlags(int32_t Fixed, int32_t Serif, int32_t Symbolic, int32_t Script, int32_t Italic,
                              int32_t AllCap, int32_t SmallCap, int32_t ForceBold) {
  return Guard(0, [&] {
    if (!FState->SelFont) return 0;
    FState->SelFont->SetFlags(Fixed != 0, Serif != 0, Symbolic != 0, Script != 0, Italic != 0, AllCap != 0,
                              SmallCap != 0, ForceBold != 0);
    return 1;
  });
}

int32_t TZembra::SetFontEncoding(int32_t Encoding) {
  return Guard(0, [&] {
    if (!FState->SelFont) return 0;
    // Name stays empty for 0 and 5, so both make the same SetEncoding call. A number not listed
    // returns before the font is changed.
    ByteString Name;
    switch (Encoding) {
      case 0: case 5: break;
      case 1: Name = "MacRomanEncoding"; break;
      case 2: Name = "WinAnsiEncoding"; break;
      case 4: Name = "MacExpertEncoding"; break;
      default: return 0;
    }
    FState->SelFont->SetEncoding(Name);
    return 1;
  });
}

int32_t TZembra::GetFontEncoding() {
  return Guard(0, [&] {
    if (!FState->SelFont || !FState->SelFont->FFontDict) return 0;
    // A font without an /Encoding entry answers 5, which keeps it apart from an entry whose name
    // is not recognised below.
    if (!FState->SelFont->FFontDict->Has("Encoding")) return 5;
    const ByteString Name = EncodingNameOf(FState->SelFont);
    if (Name == "MacRomanEncoding") return 1;
    if (Name == "WinAnsiEncoding") return 2;
    if (Name == "MacExpertEncoding") return 3;
    return 0;
  });
}

int32_t TZembra::SaveFontToFile(const WideString& FileName) {
  return Guard(0, [&] { return FState->SelFont && FState->SelFont->SaveToFile(FileName) ? 1 : 0; });
}

int32_t TZembra::CompressFonts(int32_t Compress) try {
  if (Compress != 0 && Compress != 1) return 0;
  // The setting is kept by the document, so it has to be made again after another document is
  // selected.
  FState->SelDoc->FCompressFonts = Compress;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

// ===========================================================================
// The fonts of a loaded document

int32_t TZembra::HasFontResources() {
  return Guard(0, [&] { return FState->SelDoc->HasFontResources() ? 1 : 0; });
}

int32_t TZembra::FindFonts() {
  return Guard(0, [&] { return FState->SelDoc->FindFonts(); });
}

int32_t TZembra::ReplaceFonts() {
  return Guard(0, [&] {
    FState->SelDoc->ReplaceFonts();
    return 1;
  });
}

// ===========================================================================
// Installed fonts and encodings

WideString TZembra::GetInstalledFontsByCharset(int32_t CharsetIndex, int32_t Options) try {
  // The range check protects the array index below. It also catches the 0 that
  // GetInstalledFontsByCodePage passes on for a code page without a character set.
  if (CharsetIndex < 1 || CharsetIndex > 19 || (Options != 0 && Options != 1)) return WideString();
  return Guard(WideString(), [&] {
    const TZembraStringList& Families = GetFontFamilyList(kCharsets[CharsetIndex - 1]);
    WideString Out;
    for (int32_t I = 0; I < Families.Count(); ++I) {
      const WideString Name = UTF8ToWide(Families.Get(I));
      // Option 1 gives plain lines, each ended by CR LF including the last, with the name
      // unescaped.
      if (Options == 1) {
        Out += Name + u"\r\n";
        continue;
      }
      // Option 0 gives a comma-separated list of quoted names. Backslashes and quotes inside a
      // name are escaped so the list can be split again: the families A and B"C become "A","B\"C".
      if (I > 0) Out += u',';
      Out += u'"';
      for (char16_t C : Name) {
        if (C == u'\\')
          Out += u"\\\\";
        else if (C == u'"')
          Out += u"\\\"";
        else
          Out += C;
      }
      Out += u'"';
    }
    return Out;
  });
} catch (...) {
  return GuardFailure(WideString());
}

WideString TZembra::GetInstalledFontsByCodePage(int32_t CodePage, int32_t Options) try {
  return GetInstalledFontsByCharset(CharsetIndexOfCodePage(CodePage), Options);
} catch (...) {
  return GuardFailure(WideString());
}

WideString TZembra::GetUnicodeCharactersFromEncoding(int32_t Encoding) try {
  // Encoding 2 is the number SetFontEncoding uses for WinAnsiEncoding; other encodings give an
  // empty string.
  if (Encoding != 2) return WideString();
  return Guard(WideString(), [&] {
    WideString Out;
    // A negative Win value marks a glyph without a Windows code, and such glyphs are left out.
    for (const TLatinGlyph& G : LatinCharacterSet)
      if (G.Win >= 0) Out.push_back(static_cast<char16_t>(G.Unicode));
    // The glyph table need not be in Unicode order, so the result is sorted by code unit. Repeated
    // values would stay in it.
    std::sort(Out.begin(), Out.end());
    return Out;
  });
} catch (...) {
  return GuardFailure(WideString());
}

// ===========================================================================
// Fonts not to embed

int32_t TZembra::NoEmbedFontListAdd(const WideString& FontName) {
  return Guard(0, [&] {
    // Names are stored and compared in their ANSI form, so add and remove must convert in the same
    // way. Adding a name already listed returns 0 and changes nothing.
    const ByteString Name = WideToAnsi(FontName);
    if (FState->NoEmbedFontList.IndexOf(Name) >= 0) return 0;
    FState->NoEmbedFontList.Add(Name);
    return 1;
  });
}

int32_t TZembra::NoEmbedFontListCount() try {
  return FState->NoEmbedFontList.Count();
} catch (...) {
  return GuardFailure(0);
}

WideString TZembra::NoEmbedFontListGet(int32_t Index) {
  return Guard(WideString(), [&] {
    // Indexes run from 1 to the count; outside that range the answer is an empty string.
    if (Index < 1 || Index > FState->NoEmbedFontList.Count()) return WideString();
    return AnsiToWide(FState->NoEmbedFontList.Get(Index - 1));
  });
}

int32_t TZembra::NoEmbedFontListRemoveIndex(int32_t Index) try {
  if (Index < 1 || Index > FState->NoEmbedFontList.Count()) return 0;
  // Later entries move down by one, so a caller that removes several by index should go from the
  // last to the first.
  FState->NoEmbedFontList.Delete(Index - 1);
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::NoEmbedFontListRemoveName(const WideString& FontName) {
  return Guard(0, [&] {
    const int32_t I = FState->NoEmbedFontList.IndexOf(WideToAnsi(FontName));
    if (I < 0) return 0;
    FState->NoEmbedFontList.Delete(I);
    return 1;
  });
}

int32_t TZembra::NoEmbedFontListRemoveAll() try {
  FState->NoEmbedFontList.Clear();
  return 1;
} catch (...) {
  return GuardFailure(0);
}

}  // namespace zembra
