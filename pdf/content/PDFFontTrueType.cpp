// Font objects: installed TrueType fonts, referenced or embedded, with an
// optional code page, and fonts from font pack files. See PDFFont.h.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFFontSupport.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraFontConst.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "platform/CodePages.h"

namespace zembra {

namespace fontsupport {

namespace {

// The cast matters where char is signed: a byte such as 0xE9 would otherwise be negative, compare
// as below 32 and be trimmed as a blank.
bool IsTrimmed(char C) { return static_cast<uint8_t>(C) <= 32; }

ByteString Trim(std::string_view A) {
  size_t B = 0;
  size_t E = A.size();
  while (B < E && IsTrimmed(A[B])) ++B;
  while (E > B && IsTrimmed(A[E - 1])) --E;
  return ByteString(A.substr(B, E - B));
}

// The match is exact and case-sensitive. AName is shortened only on a match, so callers can try
// one suffix after another on the same string.
bool CutSuffix(ByteString& AName, std::string_view ASuffix) {
  if (AName.size() < ASuffix.size() || AName.compare(AName.size() - ASuffix.size(), ASuffix.size(), ASuffix) != 0)
    return false;
  AName.resize(AName.size() - ASuffix.size());
  return true;
}

// The character sets of code pages as the font layer asks for them.
int32_t CharsetOfCodePage(int32_t ACodePage) {
  // A code page without a case here gets 1, and so does the 0 that ParseFontRequest stores for an
  // unusable number.
  switch (ACodePage) {
    case 437: case 850: case 852: return 255;
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 949: return 129;
    case 950: return 136;
    case 1250: return 238;
    case 1251: return 204;
    case 1252: return 0;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1258: return 163;
    case 1361: return 130;
    default: return 1;
  }
}

// Unicode value -> preferred glyph name, from the glyph list once.
const std::map<uint16_t, ByteString>& ReverseGlyphList() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid and later lookups don't parse the list again.
  static const std::map<uint16_t, ByteString> LMap = [] {
    std::map<uint16_t, ByteString> LResult;
    const std::string_view LData = GlyphListData();
    constexpr size_t kIndex = 58 * 3;
    // The walk starts behind the first 174 bytes. From there each record is a length byte, that
    // many name bytes and a two-byte value, low byte first, so a one-letter name takes 1 + 1 + 2 =
    // 4 bytes.
    size_t LPos = kIndex;
    while (LPos < LData.size()) {
      const size_t LLen = static_cast<uint8_t>(LData[LPos]);
      // A zero length or a record that would run past the end stops the walk. The two value bytes
      // read below are therefore inside the data.
      if (LLen == 0 || LPos + 1 + LLen + 2 > LData.size()) break;
      const ByteString LName(LData.substr(LPos + 1, LLen));
      const size_t V = LPos + 1 + LLen;
      const uint16_t LValue =
          static_cast<uint16_t>(static_cast<uint8_t>(LData[V]) | (static_cast<uint8_t>(LData[V + 1]) << 8));
      LPos = V + 2;
      // Only names the list gives back exactly (the first entry of a name).
      if (GlyphNameToUnicode(LName) != LValue) continue;
      // The first name found for a value stays, except that an "afii" name replaces one that is
      // not. Once an "afii" name is in place, nothing later displaces it.
      auto LAt = LResult.find(LValue);
      if (LAt == LResult.end())
        LResult.emplace(LValue, LName);
      else if (LName.compare(0, 4, "afii") == 0 && LAt->second.compare(0, 4, "afii") != 0)
        LAt->second = LName;
    }
    return LResult;
  }();
  return LMap;
}

}  // namespace

// The code page is cut off before the styles are read, because the suffix tests look at the end of
// the name. "Arial [Bold] {1250}" first becomes "Arial [Bold]" with code page 1250 and charset
// 238, then "Arial" with Bold set.
TFontRequest ParseFontRequest(std::string_view AName, bool ACodePageBraces) {
  TFontRequest R;
  ByteString LName(AName);
  if (ACodePageBraces) {
    const size_t LOpen = LName.find('{');
    if (LOpen != ByteString::npos) {
      // Without a closing brace nothing is cut: the "{" stays in the face name, and code page and
      // charset keep their defaults.
      const size_t LClose = LName.find('}', LOpen + 1);
      if (LClose != ByteString::npos) {
        const ByteString LNumber = LName.substr(LOpen + 1, LClose - LOpen - 1);
        const int64_t LValue = StrToInt64DefA(Trim(LNumber), 0);
        // Text that is no number, and values outside 1 to 99999, count as no code page. The braces
        // are still removed from the name.
        R.CodePage = (LValue > 0 && LValue < 100000) ? static_cast<int32_t>(LValue) : 0;
        // Whatever follows the closing brace is dropped, so a style has to stand before the
        // braces. Trimming removes the blank in front of "{", which would otherwise keep the
        // suffixes below from matching.
        LName = Trim(LName.substr(0, LOpen));
        R.Charset = CharsetOfCodePage(R.CodePage);
      }
    }
  }
  // Each cut exposes a new end for the next test. "X [Italic] [Bold]" therefore sets both styles,
  // while "X [Bold] [Italic]" sets Italic and leaves " [Bold]" in the face name.
  if (CutSuffix(LName, " [Bold]")) R.Bold = true;
  if (CutSuffix(LName, " [Italic]")) R.Italic = true;
  if (CutSuffix(LName, " [BoldItalic]")) R.Bold = R.Italic = true;
  R.FaceName = LName;
  return R;
}

bool MatchFace(const TFontRequest& ARequest, platform::TFontFace& AFace) {
  return platform::MatchFontFace(platform::CodePageToWide(ARequest.FaceName), ARequest.Bold, ARequest.Italic,
                                 ARequest.Charset, AFace);
}

// "Times New Roman" with Bold set gives "TimesNewRoman,Bold". The result serves as both /FontName
// and /BaseFont, so the two entries agree.
ByteString PostScriptName(const TFontRequest& ARequest) {
  ByteString LName;
  for (const char C : ARequest.FaceName)
    if (C != ' ') LName += C;
  if (ARequest.Bold && ARequest.Italic)
    LName += ",BoldItalic";
  else if (ARequest.Bold)
    LName += ",Bold";
  else if (ARequest.Italic)
    LName += ",Italic";
  return LName;
}

bool EmbeddingForbidden(uint16_t AEmbeddingFlags) {
  // The low four bits are compared as a whole, so the restricted bit counts only when it stands
  // alone: 0x0002 forbids embedding, while 0x0006, which also grants a wider permission, does not.
  // Bit 0x0200 forbids it whatever the others say.
  return (AEmbeddingFlags & 0x000F) == 0x0002 || (AEmbeddingFlags & 0x0200) != 0;
}

bool SubsettingForbidden(uint16_t AEmbeddingFlags) { return (AEmbeddingFlags & 0x0100) != 0; }

ByteString GlyphNameOf(char16_t AChar) {
  ByteString LName;
  for (const TLatinGlyph& G : LatinCharacterSet)
    if (G.Unicode == AChar) return G.Name;
  // The reverse list is needed only for characters outside the Latin set, so it isn't built until
  // the first of them is asked for.
  const auto& LMap = ReverseGlyphList();
  const auto LAt = LMap.find(AChar);
  if (LAt != LMap.end()) return LAt->second;
  return "uni" + Hex4(AChar);
}

TPDFDictionary* NewDescriptor(TPDFStructure* S, const ByteString& AFontName, const platform::TFontMetrics& M) {
  TPDFDictionary* D = S->NewDictionary();
  D->Add("Type", S->NewCommonName("FontDescriptor"));
  D->Add("FontName", S->NewName(AFontName));
  D->Add("FontBBox", S->NewIntArray({M.BoxLeft, M.BoxBottom, M.BoxRight, M.BoxTop}));
  // A PDF reader expects exactly one of 4 (symbolic) and 32 (nonsymbolic). Fixed pitch adds 1, so
  // a fixed-pitch text font gets 33.
  int32_t LFlags = M.Charset == platform::kSymbolCharset || M.Symbolic ? 4 : 32;
  if (M.FixedPitch) LFlags += 1;
  D->Add("Flags", S->NewNumeric(LFlags));
  D->Add("MissingWidth", S->NewNumeric(750));
  D->Add("StemV", S->NewNumeric(0));
  D->Add("ItalicAngle", S->NewNumeric(M.ItalicAngle));
  // The ascent fills both entries; no separate cap height is taken from the metrics.
  D->Add("CapHeight", S->NewNumeric(M.Ascent));
  D->Add("Ascent", S->NewNumeric(M.Ascent));
  // PDF wants the descent below the baseline as a negative number. A metric of 212 or of -212
  // gives -212 either way.
  D->Add("Descent", S->NewNumeric(-std::abs(M.Descent)));
  D->Add("MaxWidth", S->NewNumeric(M.MaxCharWidth));
  D->Add("AvgWidth", S->NewNumeric(M.AveCharWidth));
  return D;
}

TPDFStream* NewFontProgramStream(TPDFStructure* S, const ByteString& AData, bool ACompress) {
  TPDFStream* LStream = S->NewStream(ByteString(), false);
  // The length comes from AData and not from the stream, whose content may be compressed by SetTo.
  LStream->Dictionary()->Add("Length1", S->NewNumeric(static_cast<double>(AData.size())));
  LStream->SetTo(AData, ACompress);
  return LStream;
}

// The mask keeps the low 16 bits, so a larger value can't yield a fifth digit: 0x1F600 gives
// "F600".
ByteString Hex4(uint32_t AValue) { return IntToHexA(AValue & 0xFFFF, 4); }

void TakeBoxAndExtent(const platform::TFontMetrics& M, TPDFFont& AFont) {
  AFont.FBound.Left = M.BoxLeft;
  AFont.FBound.Top = M.BoxTop;
  AFont.FBound.Right = M.BoxRight;
  AFont.FBound.Bottom = M.BoxBottom;
  AFont.FAscent = M.Ascent;
  // The same sign rule as in NewDescriptor, so the font object and its descriptor hold the same
  // descent.
  AFont.FDescent = -std::abs(M.Descent);
}

}  // namespace fontsupport

using namespace fontsupport;

namespace {

// The Differences array text of a code page; empty for code pages without.
ByteString CodePageDifferences(int32_t ACodePage) {
  // Three code pages have ready text, a second group breaks out and is computed below, and the
  // rest return empty. In the text a number sets the code and each following name takes the next
  // one: "221 /Idotaccent /Scedilla" names codes 221 and 222.
  switch (ACodePage) {
    case 1252:
      return "[ 128 /Euro 142 /Zcaron 149 /bullet 153 /trademark 158 /zcaron 160 /space ]";
    case 1254:
      return "[ 128 /Euro 149 /bullet 153 /trademark 160 /space 208 /Gbreve 221 /Idotaccent /Scedilla 240 /gbreve "
             "253 /dotlessi /scedilla ]";
    case 1258:
      return "[ 128 /Euro 149 /bullet 153 /trademark 160 /space 195 /Abreve 204 /gravecomb 208 /Dcroat 210 "
             "/hookabovecomb 213 /Ohorn 221 /Uhorn /tildecomb 227 /abreve 236 /acutecomb 240 /dcroat 242 "
             "/dotbelowcomb 245 /ohorn 253 /uhorn /dong ]";
    case 437: case 850: case 852: case 874: case 1250: case 1251: case 1253: case 1255: case 1257:
      break;
    default:
      return ByteString();
  }
  // Ordered by code, which the run-building loop at the end relies on.
  std::map<int32_t, ByteString> LNames;
  const auto LChar = [](int32_t ACP, int32_t ACode) {
    // The code goes through a one-byte string, so this suits single-byte code pages. An empty
    // conversion gives 0.
    const std::u16string W = platform::CodePageToWide(ACP, std::string(1, static_cast<char>(ACode)));
    return W.empty() ? char16_t(0) : W[0];
  };
  // A byte the code page leaves undefined comes back as the unit of the same
  // value, a C1 control.
  const auto LDefined = [](char16_t C, int32_t ACode) { return !(C == ACode && ACode >= 0x80 && ACode < 0xA0); };
  const auto LName = [&](int32_t ACode) {
    const char16_t C = LChar(ACodePage, ACode);
    return GlyphNameOf(C);
  };
  switch (ACodePage) {
    case 437:
    case 850:
      for (int32_t C = 128; C <= 255; ++C) LNames[C] = LName(C);
      break;
    case 852:
      for (int32_t C = 128; C <= 255; ++C)
        if (C != 170) LNames[C] = LName(C);
      break;
    case 874:
      // Code page 874 has no characters at 219 to 222 or 252 to 255. Those codes, and the ones
      // below 161, stay with the base encoding.
      for (int32_t C = 161; C <= 251; ++C)
        if (C <= 218 || C >= 223) LNames[C] = LName(C);
      break;
    case 1250:
      for (int32_t C = 128; C <= 255; ++C) {
        const char16_t W = LChar(1250, C);
        // Byte 129, for example, is undefined in 1250 and comes back as U+0081. It is named
        // "space" rather than given a "uni0081" name.
        LNames[C] = LDefined(W, C) ? GlyphNameOf(W) : ByteString("space");
      }
      LNames[160] = "space";
      LNames[161] = "breve";
      LNames[166] = "bar";
      LNames[173] = "hyphen";
      LNames[183] = "dotaccent";
      break;
    default: {
      for (int32_t C = 128; C <= 255; ++C) {
        const char16_t W = LChar(ACodePage, C);
        if (!LDefined(W, C) || W == LChar(1252, C)) continue;
        LNames[C] = GlyphNameOf(W);
      }
      // Only fills a gap. In 1251 code 128 is a Cyrillic letter and keeps its name; in 1253 it is
      // the euro as in 1252, was skipped above and is now written out.
      if (LNames.find(128) == LNames.end()) LNames[128] = "Euro";
      LNames[149] = "bullet";
      LNames[153] = "trademark";
      LNames[160] = "space";
      if (ACodePage == 1255) {
        LNames[173] = "sfthyphen";
        LNames[183] = "middot";
      }
      break;
    }
  }
  ByteString LText = "[";
  // No code equals -2, so the first entry always writes its number. After that a number appears
  // only where a run breaks: codes 128, 130 and 131 give "[ 128 /a 130 /b /c ]".
  int32_t LNext = -2;
  for (const auto& [LCode, LGlyph] : LNames) {
    if (LCode != LNext) LText += " " + IntToStrA(LCode);
    LText += " /" + LGlyph;
    LNext = LCode + 1;
  }
  LText += " ]";
  return LText;
}

}  // namespace

// Walks the array as a PDF reader does, with a running code that numbers set and names advance.
// "128 /Euro" becomes "<80> <20AC>". The entries are gathered first because their count has to be
// written ahead of them; a null array gives a map with 0 entries.
ByteString TPDFFont::BuildDifferencesToUnicode(const TPDFArray* ADifferences) const {
  ByteString LEntries;
  int32_t LCount = 0;
  if (ADifferences) {
    int64_t LCode = 0;
    for (int32_t I = 0; I < ADifferences->Count(); ++I) {
      const TPDFObject* LItem = ADifferences->GetItem(I);
      if (const TPDFNumeric* N = AsNumeric(LItem)) {
        const double V = N->AsDouble();
        // A number outside 0 to 255 sets -1, which makes the names after it be ignored until a
        // usable number comes.
        LCode = (V >= 0 && V <= 255) ? static_cast<int64_t>(V) : -1;
      } else if (const TPDFName* LName = AsName(LItem)) {
        if (LCode >= 0 && LCode <= 255) {
          LEntries += "<" + IntToHexA(static_cast<uint32_t>(LCode), 2) + "> <" +
                      Hex4(GlyphNameToUnicode(LName->FValue)) + ">\r\n";
          ++LCount;
        }
        if (LCode >= 0) ++LCode;
      }
    }
  }
  ByteString T;
  for (const char* L : {"/CIDInit /ProcSet findresource begin", "12 dict begin", "begincmap", "/CIDSystemInfo",
                        "<< /Registry (Adobe)", "/Ordering ()", "/Supplement 0", ">> def",
                        "/CMapName /Adobe--000 def", "/CMapType 2 def", "1 begincodespacerange", "<00> <FF>",
                        "endcodespacerange"}) {
    T += L;
    T += "\r\n";
  }
  T += IntToStrA(LCount) + " beginbfchar\r\n";
  T += LEntries + "\r\n";
  for (const char* L : {"endbfchar", "endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end"}) {
    T += L;
    T += "\r\n";
  }
  return T;
}

// Builds the font from the inside out: program, descriptor, then font dictionary, as each one
// refers to the one registered before it. A missing face doesn't make it fail: default metrics and
// zero widths are used and true is returned.
bool TPDFFont::NewTrueTypeFont(const ByteString& ABaseFont, bool AEmbed, bool AForce, bool ALoadKernPairs) {
  (void)AForce;  // the licence decides; see below
  FFontName = ABaseFont;
  const TFontRequest R = ParseFontRequest(ABaseFont, true);
  platform::TFontFace LFace;
  platform::TFontMetrics M;
  const bool LHaveFace = MatchFace(R, LFace) && platform::GetFontMetrics(LFace, R.Charset, M);
  // Discards whatever a failed metrics call may have left in M.
  if (!LHaveFace) M = platform::TFontMetrics();

  // A font whose licence forbids embedding is referenced, Force or not.
  bool LEmbed = AEmbed && LHaveFace && !EmbeddingForbidden(M.EmbeddingFlags);
  if (AEmbed && !LHaveFace) LEmbed = true;  // an empty program, as the data cannot be read

  // 1252 is used when no code page is given, matching the WinAnsiEncoding written in that case.
  const int32_t LKernCodePage = R.CodePage > 0 ? R.CodePage : 1252;
  KernPairs.clear();
  if (ALoadKernPairs && LHaveFace) {
    // Both characters are packed into one key, the first in the high half, and the amount changes
    // sign. The pair 65, 86 with amount -80 is stored as key 0x00410056 with 80.
    for (const platform::TKerningPair& P : platform::GetKerningPairs(LFace, LKernCodePage))
      KernPairs.push_back({(static_cast<uint32_t>(P.First & 0xFFFF) << 16) | (P.Second & 0xFFFF), -P.Amount});
  }

  const ByteString LPostScript = PostScriptName(R);
  TPDFStream* LProgram = nullptr;
  TPDFIndRef* LProgramRef = nullptr;
  // PostScript outlines travel as an OpenType program (FontFile3), never as
  // FontFile2, under a Type1 font dictionary.
  const bool LCFF = M.CFFOutlines;
  if (LEmbed) {
    FFontType = ftTrueTypeEmbed;
    const ByteString LData = LHaveFace ? platform::GetFontProgram(LFace) : ByteString();
    LProgram = NewFontProgramStream(FStructure, LData, FCompress);
    if (LCFF) {
      // /Length1 belongs to FontFile2 programs; a FontFile3 stream states its format in /Subtype
      // instead.
      LProgram->Dictionary()->DeleteEntryByKeyName("Length1");
      LProgram->Dictionary()->Add("Subtype", FStructure->NewName("OpenType"));
    }
    LProgramRef = Register(LProgram);
  } else {
    FFontType = ftTrueTypeRef;
  }

  TPDFDictionary* LDescriptor = NewDescriptor(FStructure, LPostScript, M);
  if (LProgramRef) LDescriptor->Add(LCFF ? "FontFile3" : "FontFile2", LProgramRef);
  TPDFIndRef* LDescriptorRef = Register(LDescriptor);
  TakeBoxAndExtent(M, *this);

  TPDFDictionary* D = FStructure->NewDictionary();
  FFontDict = D;
  D->Add("Type", FStructure->NewCommonName("Font"));
  // Type1 is used only when the PostScript outlines are really embedded. A font that is merely
  // referenced stays TrueType whatever its outlines.
  D->Add("Subtype", FStructure->NewCommonName(LEmbed && LCFF ? "Type1" : "TrueType"));
  D->Add("BaseFont", FStructure->NewName(LPostScript));
  const bool LSymbolic = M.Symbolic || M.Charset == platform::kSymbolCharset;
  FEncodingCMap = std::make_unique<TZembraCMap>();
  // A symbolic font gets no /Encoding, so the font's own one applies, and each code 0 to 255 maps
  // to itself. A requested code page has no effect on the encoding here.
  if (LSymbolic) {
    for (uint32_t C = 0; C < 256; ++C) FEncodingCMap->AddMapping(2, C, TZMLByteArray{static_cast<uint8_t>(C)});
  } else if (R.CodePage == 0) {
    D->Add("Encoding", FStructure->NewCommonName("WinAnsiEncoding"));
    BuildEncodingMap("WinAnsiEncoding", nullptr);
  } else {
    TPDFDictionary* LEncoding = FStructure->NewDictionary();
    LEncoding->Add("Type", FStructure->NewCommonName("Encoding"));
    LEncoding->Add("BaseEncoding", FStructure->NewCommonName("WinAnsiEncoding"));
    const ByteString LText = CodePageDifferences(R.CodePage);
    // Without Differences the encoding dictionary holds just its base, and neither the encoding
    // map nor /ToUnicode is filled from it.
    if (!LText.empty()) {
      TPDFArray* LDifferences = AsArray(FStructure->Decode(LText));
      if (LDifferences) {
        LEncoding->Add("Differences", LDifferences);
        BuildEncodingMap("WinAnsiEncoding", LDifferences);
        // Gives readers the characters behind the glyph names, so that text can be searched and
        // copied even where a name alone would not tell them.
        TPDFStream* LToUnicode = FStructure->NewStream(BuildDifferencesToUnicode(LDifferences), false);
        if (TPDFIndRef* LRef = Register(LToUnicode)) D->Add("ToUnicode", LRef);
      }
    }
    D->Add("Encoding", LEncoding);
  }

  FirstChar = M.FirstChar;
  // Keeps the range from being negative, so Widths has at least one entry. A range of 32 to 255
  // gives 224.
  LastChar = std::max<int32_t>(M.LastChar, FirstChar);
  D->Add("FirstChar", FStructure->NewNumeric(FirstChar));
  D->Add("LastChar", FStructure->NewNumeric(LastChar));
  Widths.assign(static_cast<size_t>(LastChar - FirstChar + 1), 0);
  const int32_t LWidthCodePage = R.CodePage > 0 ? R.CodePage : 1252;
  for (int32_t C = FirstChar; C <= LastChar; ++C) {
    // Widths is indexed by character code, but the face is measured, and FWidthLookup filled, by
    // Unicode character. With code page 1250, code 140 is measured as U+015A and stored at index
    // 140 - FirstChar. Symbolic fonts use the code unchanged.
    char16_t LChar = static_cast<char16_t>(C);
    if (!LSymbolic) {
      const std::u16string W = platform::CodePageToWide(LWidthCodePage, std::string(1, static_cast<char>(C)));
      if (!W.empty()) LChar = W[0];
    }
    const int32_t LWidth = LHaveFace ? platform::GetCharWidth(LFace, LChar) : 0;
    Widths[C - FirstChar] = LWidth;
    FWidthLookup->AddWidth(LChar, LWidth);
  }
  D->Add("Widths", FStructure->NewIntArray(Widths));
  if (LDescriptorRef) D->Add("FontDescriptor", LDescriptorRef);
  FIndRef = Register(D);
  return true;
}

// The order of the reads is the file format: name and program, each behind its length, then box,
// italic angle, cap height, ascent, descent, maximum and average width, first and last character,
// and the counted widths. Moving or adding one read shifts all that follow.
bool TPDFFont::NewPackagedFont(const WideString& AFontPack) {
  std::unique_ptr<TZembraWideFileStream> LFile = OpenWideFileStream(AFontPack, fmOpenRead | fmShareDenyWrite);
  const int64_t LSize = LFile->GetSize();
  // Every field is a 32-bit little-endian integer; a short file leaves the
  // rest at 0. Lengths beyond the file are cut to what it holds.
  const auto LInt = [&]() -> int32_t {
    uint8_t B[4] = {0, 0, 0, 0};
    // A partly read field counts as 0 too, not as the bytes that did arrive.
    if (LFile->Read(B, 4) != 4) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(B[0]) | (static_cast<uint32_t>(B[1]) << 8) |
                                (static_cast<uint32_t>(B[2]) << 16) | (static_cast<uint32_t>(B[3]) << 24));
  };
  const auto LBytes = [&](int32_t ACount) -> ByteString {
    if (ACount <= 0) return ByteString();
    // Computed in 64 bits and held at 0 or above, so a length larger than the rest of the file
    // reads just that rest.
    const int64_t LLeft = LSize - LFile->GetPosition();
    return LFile->ReadString(std::min<int64_t>(ACount, std::max<int64_t>(LLeft, 0)));
  };
  FFontName = LBytes(LInt());
  const ByteString LProgram = LBytes(LInt());
  // Braced initialisers are evaluated from left to right, so the four reads arrive in file order:
  // left, bottom, right, top. Passing the calls as function arguments would not guarantee this.
  const int32_t LBox[4] = {LInt(), LInt(), LInt(), LInt()};
  const int32_t LItalicAngle = LInt();
  const int32_t LCapHeight = LInt();
  FAscent = LInt();
  // Taken with the sign the file holds; it isn't forced negative as for installed fonts.
  FDescent = LInt();
  const int32_t LMaxWidth = LInt();
  const int32_t LAvgWidth = LInt();
  FirstChar = LInt();
  LastChar = LInt();
  const int32_t LCount = LInt();
  Widths.clear();
  // Counts the whole 32-bit values left, which bounds the loop whatever count the file states.
  // With 40 bytes left, a count of 1000000 reads 10 widths; a negative count reads none.
  const int64_t LAvailable = std::max<int64_t>(0, (LSize - LFile->GetPosition()) / 4);
  const int64_t LRead = std::min<int64_t>(std::max(LCount, 0), LAvailable);
  for (int64_t I = 0; I < LRead; ++I) Widths.push_back(LInt());
  FBound.Left = LBox[0];
  FBound.Bottom = LBox[1];
  FBound.Right = LBox[2];
  FBound.Top = LBox[3];

  TPDFStream* LStream = NewFontProgramStream(FStructure, LProgram, FCompress);
  TPDFIndRef* LProgramRef = Register(LStream);
  TPDFStructure* S = FStructure;
  TPDFDictionary* LDescriptor = S->NewDictionary();
  LDescriptor->Add("Type", S->NewCommonName("FontDescriptor"));
  LDescriptor->Add("FontName", S->NewName(FFontName));
  LDescriptor->Add("FontBBox", S->NewIntArray({LBox[0], LBox[1], LBox[2], LBox[3]}));
  // 32 (nonsymbolic) plus 2 (serif), the same for every packaged font, as the file has no field
  // for flags.
  LDescriptor->Add("Flags", S->NewNumeric(34));
  LDescriptor->Add("MissingWidth", S->NewNumeric(750));
  LDescriptor->Add("StemV", S->NewNumeric(0));
  LDescriptor->Add("ItalicAngle", S->NewNumeric(LItalicAngle));
  LDescriptor->Add("CapHeight", S->NewNumeric(LCapHeight));
  LDescriptor->Add("Ascent", S->NewNumeric(FAscent));
  LDescriptor->Add("Descent", S->NewNumeric(FDescent));
  LDescriptor->Add("MaxWidth", S->NewNumeric(LMaxWidth));
  LDescriptor->Add("AvgWidth", S->NewNumeric(LAvgWidth));
  // As with installed fonts, the entry is left out when registering gave no reference.
  if (LProgramRef) LDescriptor->Add("FontFile2", LProgramRef);
  TPDFIndRef* LDescriptorRef = Register(LDescriptor);

  TPDFDictionary* D = S->NewDictionary();
  FFontDict = D;
  D->Add("Type", S->NewCommonName("Font"));
  D->Add("Subtype", S->NewCommonName("TrueType"));
  D->Add("BaseFont", S->NewName(FFontName));
  // Packaged fonts have no code page choice; their codes are read as WinAnsiEncoding.
  D->Add("Encoding", S->NewCommonName("WinAnsiEncoding"));
  D->Add("FirstChar", S->NewNumeric(FirstChar));
  D->Add("LastChar", S->NewNumeric(LastChar));
  D->Add("Widths", S->NewIntArray(Widths));
  if (LDescriptorRef) D->Add("FontDescriptor", LDescriptorRef);
  FIndRef = Register(D);
  FFontType = ftPackaged;
  return true;
}

}  // namespace zembra
