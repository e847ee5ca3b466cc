// Font objects: life, the standard 14 fonts, fonts read from a loaded file,
// widths, text preparation, kerning and edits of the font's dictionaries.
// See PDFFont.h.
#include "pdf/content/PDFFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pdf/core/ZembraByteReader.h"
#include "pdf/core/ZembraFontConst.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "platform/CodePages.h"
#include "platform/TextShaping.h"

namespace zembra {

// Joins a high surrogate with the low surrogate right after it into one character; a surrogate
// without its partner is passed through as its own value. The units D83D DE00 become 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600.
std::u32string CodePointsOf(std::u16string_view AText) {
  std::u32string LResult;
  LResult.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    const char16_t C = AText[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < AText.size() && AText[I + 1] >= 0xDC00 && AText[I + 1] <= 0xDFFF) {
      LResult.push_back(0x10000 + ((static_cast<char32_t>(C) - 0xD800) << 10) + (AText[I + 1] - 0xDC00));
      // The low surrogate has been used up with its partner, so the loop must step over it or it
      // would come out a second time.
      ++I;
    } else {
      LResult.push_back(C);
    }
  }
  return LResult;
}

// The inverse of CodePointsOf for one character: 0x1F600 less 0x10000 is 0xF600, whose upper bits
// give D83D and whose lower ten bits give DE00. A value above 0x10FFFF is not split; it is cut to
// its low 16 bits.
void AppendUTF16(WideString& AText, char32_t AChar) {
  if (AChar > 0xFFFF && AChar <= 0x10FFFF) {
    AText.push_back(static_cast<char16_t>(0xD800 + ((AChar - 0x10000) >> 10)));
    AText.push_back(static_cast<char16_t>(0xDC00 + ((AChar - 0x10000) & 0x3FF)));
  } else {
    AText.push_back(static_cast<char16_t>(AChar));
  }
}

namespace {

// The order is fixed by the callers. Entry I - 1 belongs to font index I, indexes 1 to 12 also
// select a row of StandardLatinWidths, and 13 and 14 mean Symbol and ZapfDingbats. Each alias must
// end in "*", the last one included, because AliasListHolds searches for the name together with
// its star.
const TPDFStandardFontInfo kStandardFonts[14] = {
    {"Courier", "Cour", 629, -157, -28, -250, 628, 805, "Courier*CourierNew*CourierNewPSMT*CourierNewPS*"},
    {"Courier-Bold", "CoBo", 626, -142, -113, -250, 749, 801,
     "Courier-Bold*Courier,Bold*CourierNew-Bold*CourierNew,Bold*CourierNewPS,BoldMT*CourierNewPS,Bold*"
     "CourierNewPS,BoldMT,Bold*"},
    {"Courier-BoldOblique", "CoBO", 626, -142, -56, -250, 868, 801,
     "Courier-BoldOblique*Courier,BoldItalic*CourierNew-BoldItalic*CourierNew,BoldItalic*"
     "CourierNewPS-BoldItalicMT*"},
    {"Courier-Oblique", "CoOb", 629, -157, -28, -250, 742, 805,
     "Courier-Oblique*Courier,Italic*CourierNew-Italic*CourierNew,Italic*CourierNewPS-ItalicMT*"
     "CourierNewPS,ItalicMT,Italic*"},
    {"Helvetica", "Helv", 718, -207, -166, -225, 1000, 931,
     "Helvetica*Arial*ArialMT*HelveticaNeue-Roman*HelveticaNeue-UltraLight*Arial,BoldMT,Bold*"},
    {"Helvetica-Bold", "HeBo", 718, -207, -170, -228, 1003, 962,
     "Helvetica-Bold*Helvetica,Bold*Arial-Bold*Arial,Bold*Arial-BoldMT*HelveticaNeue,Bold*"},
    {"Helvetica-BoldOblique", "HeBO", 718, -207, -174, -228, 1114, 962,
     "Helvetica-BoldOblique*Helvetica-BoldItalic*Helvetica,BoldItalic*Arial-BoldItalic*Arial,BoldItalic*"
     "Arial-BoldItalicMT*"},
    {"Helvetica-Oblique", "HeOb", 718, -207, -170, -225, 1116, 931,
     "Helvetica-Oblique*Helvetica-Italic*Helvetica,Italic*Arial-Italic*Arial,Italic*Arial-ItalicMT*"},
    {"Times-Roman", "Time", 683, -217, -168, -218, 1000, 898,
     "Times-Roman*TimesNewRoman*TimesNewRomanPS*TimesNewRomanPSMT*"},
    {"Times-Bold", "TiBo", 676, -205, -168, -218, 1000, 935,
     "Times-Bold*TimesNewRoman-Bold*TimesNewRoman,Bold*TimesNewRomanPS-Bold*TimesNewRomanPS-BoldMT*"
     "TimesNewRomanPS,Bold*TimesNewRomanPS,BoldMT*"},
    {"Times-Italic", "TiIt", 683, -205, -169, -217, 1010, 883,
     "Times-Italic*TimesNewRoman-Italic*TimesNewRoman,Italic*TimesNewRomanPS-Italic*"
     "TimesNewRomanPS-ItalicMT*"},
    {"Times-BoldItalic", "TiBI", 699, -205, -200, -218, 996, 921,
     "Times-BoldItalic*TimesNewRoman-BoldItalic*TimesNewRoman,BoldItalic*TimesNewRomanPS-BoldItalic*"
     "TimesNewRomanPS-BoldItalicMT*"},
    {"Symbol", "Symb", 699, -205, -180, -293, 1090, 1010, "Symbol*"},
    {"ZapfDingbats", "ZaDb", 699, -205, -180, -293, 1090, 1010, "ZapfDingbats*"},
};

// ZapfDingbats widths of codes 32..254 in its built-in encoding (AFM).
const int16_t kZapfDingbatsWidths[223] = {
    278, 974, 961, 974, 980, 719, 789, 790, 791, 690, 960, 939, 549, 855, 911, 933, 911, 945, 974, 755, 846, 762,
    761, 571, 677, 763, 760, 759, 754, 494, 552, 537, 577, 692, 786, 788, 788, 790, 793, 794, 816, 823, 789, 841,
    823, 833, 816, 831, 923, 744, 723, 749, 790, 792, 695, 776, 768, 792, 759, 707, 708, 682, 701, 826, 815, 789,
    789, 707, 687, 696, 689, 786, 787, 713, 791, 785, 791, 873, 761, 762, 762, 759, 759, 892, 892, 788, 784, 438,
    138, 277, 415, 392, 392, 668, 668, 0,   390, 390, 317, 317, 276, 276, 509, 509, 410, 410, 234, 234, 334, 334,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   732, 544, 544,
    910, 667, 760, 760, 776, 595, 694, 626, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788,
    788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788, 788,
    788, 788, 788, 788, 894, 838, 1016, 458, 748, 924, 748, 918, 927, 928, 928, 834, 873, 828, 924, 924, 917, 930,
    931, 463, 883, 836, 836, 867, 867, 696, 696, 874, 0,   874, 760, 946, 771, 865, 771, 888, 967, 888, 831, 873,
    927, 970, 918};

// Codes of a loaded font are at most two bytes; a /Widths or /W that names
// more is read only this far.
constexpr int32_t kMaxCode = 0xFFFF;

// The star added to the key ties the match to the end of an alias, so "Helvetica" finds
// "Helvetica*" but not "Helvetica-Bold*". Only the end is tied: a name that is the tail of an
// alias matches too. The test is case-sensitive.
bool AliasListHolds(const char* AAliases, std::string_view AName) {
  if (AName.empty()) return false;
  const ByteString LKey = ByteString(AName) + "*";
  return std::string_view(AAliases).find(LKey) != std::string_view::npos;
}

}  // namespace

// Indexes count from 1, which leaves 0 free to mean "not a standard font" in
// StandardFontIndexFromName; anything outside 1..14 gives null.
const TPDFStandardFontInfo* StandardFontInfo(int32_t AIndex) {
  if (AIndex < 1 || AIndex > 14) return nullptr;
  return &kStandardFonts[AIndex - 1];
}

// Runs through the whole table without stopping, so when several alias lists hold the name the
// highest index wins. Answers 0 when none does.
int32_t StandardFontIndexFromName(std::string_view AName) {
  int32_t LResult = 0;
  for (int32_t I = 1; I <= 14; ++I)
    if (AliasListHolds(kStandardFonts[I - 1].Aliases, AName)) LResult = I;
  return LResult;
}

// ---------------------------------------------------------------------------
// Width lookup

void TZembraWidthLookup::AddWidth(uint16_t ACharacterCode, int32_t AWidth) {
  // The page table built by Sort does not contain the new pair, so the lookup no longer counts as
  // sorted.
  FSorted = false;
  // Room grows by 1024 entries at a time, so the vectors are usually longer than the data.
  // FCodeCount, not the vector size, tells how many entries are real.
  if (FCodeCount >= static_cast<int32_t>(FCharacterCodes.size())) {
    FCharacterCodes.resize(FCharacterCodes.size() + 1024);
    FWidths.resize(FWidths.size() + 1024);
  }
  FCharacterCodes[FCodeCount] = ACharacterCode;
  FWidths[FCodeCount] = AWidth;
  ++FCodeCount;
}

// Orders the pairs by code and builds a two-level table from them: FPageOf turns the high byte of
// a code into a page, and FPageWidths holds 256 widths for each page in use. Memory is spent only
// on high bytes that occur.
void TZembraWidthLookup::Sort() {
  // The spare room left by AddWidth has to go first; its zero entries are not real pairs.
  FCharacterCodes.resize(FCodeCount);
  FWidths.resize(FCodeCount);
  FSorted = true;
  // Sorting positions rather than the codes themselves lets both parallel vectors be rearranged by
  // the same order afterwards.
  std::vector<int32_t> LOrder(FCodeCount);
  for (int32_t I = 0; I < FCodeCount; ++I) LOrder[I] = I;
  // The sort must be stable: the loop below keeps the first of several equal codes, which is the
  // earliest added only if equal codes hold their order.
  std::stable_sort(LOrder.begin(), LOrder.end(),
                   [this](int32_t A, int32_t B) { return FCharacterCodes[A] < FCharacterCodes[B]; });
  std::vector<uint16_t> LCodes(FCodeCount);
  std::vector<int32_t> LWidths(FCodeCount);
  for (int32_t I = 0; I < FCodeCount; ++I) {
    LCodes[I] = FCharacterCodes[LOrder[I]];
    LWidths[I] = FWidths[LOrder[I]];
  }
  FCharacterCodes.swap(LCodes);
  FWidths.swap(LWidths);
  // Page numbers start at 1, so that 0 can mean that no code has this high byte.
  FPageOf.assign(256, 0);
  FPageWidths.clear();
  uint16_t LPages = 0;
  for (int32_t I = 0; I < FCodeCount; ++I) {
    const uint16_t C = FCharacterCodes[I];
    // Equal values keep the order they were added in: the first one counts.
    if (I > 0 && FCharacterCodes[I - 1] == C) continue;
    uint16_t& LPage = FPageOf[C >> 8];
    if (LPage == 0) {
      LPage = ++LPages;
      // Adds 256 zero widths for the new page, so a code never added on a page in use reads as
      // width 0.
      FPageWidths.resize(static_cast<size_t>(LPages) * 256, 0);
    }
    // The page number is taken down by one to give the offset. If the first page opened is for
    // high byte 0x01, code 0x0141 lands at 0 * 256 + 0x41 = 65.
    FPageWidths[(static_cast<size_t>(LPage) - 1) * 256 + (C & 0xFF)] = FWidths[I];
  }
}

// ---------------------------------------------------------------------------
// Life

TPDFIndRef* TPDFFont::Register(TPDFObject* AObject) {
  return FStructure ? FStructure->RegisterIndirect(this, AObject) : nullptr;
}

// ---------------------------------------------------------------------------
// Standard fonts

bool TPDFFont::NewStandardFont(const ByteString& ABaseFont, int32_t AFontIndex) {
  // The name chooses the encoding and code range, while AFontIndex chooses widths and metrics, so
  // the caller must pass a pair that belongs together. FStructure must be set, since the
  // dictionary is made through it.
  FFontName = ABaseFont;
  TPDFDictionary* LDict = FStructure->NewDictionary();
  FFontDict = LDict;
  LDict->Add("Type", FStructure->NewCommonName("Font"));
  LDict->Add("Subtype", FStructure->NewCommonName("Type1"));
  LDict->Add("BaseFont", FStructure->NewCommonName(ABaseFont));
  FEncodingCMap = std::make_unique<TZembraCMap>();
  if (ABaseFont == "Symbol") {
    // Widths has no base of its own: entry 0 belongs to FirstChar. The range 32..254 matches the
    // 223 entries that BuildSymbolicFontWidths makes; changing one without the other shifts or
    // cuts off widths.
    FirstChar = 32;
    LastChar = 254;
    BuildSymbolicFontWidths(AFontIndex);
    FEncodingCMap->AddCodespaceRange(32, 254, 1);
    for (const TSymbolGlyph& LGlyph : SymbolCharacterSet) {
      // A code is written as a single byte here, so glyphs whose code does not fit one are left
      // out of the map.
      if (LGlyph.Code < 0 || LGlyph.Code > 255) continue;
      FEncodingCMap->AddMapping(2, LGlyph.Unicode, TZMLByteArray{static_cast<uint8_t>(LGlyph.Code)});
    }
    // The encoding gives Delta, Omega and mu their mathematical characters;
    // Greek text reaches the same glyphs through the Greek letters.
    for (const auto& [LGreek, LCode] : {std::pair<uint16_t, uint8_t>{0x0394, 68}, {0x03A9, 87}, {0x03BC, 109}})
      FEncodingCMap->AddMapping(2, LGreek, TZMLByteArray{LCode});
  } else if (ABaseFont == "ZapfDingbats") {
    FirstChar = 32;
    LastChar = 254;
    BuildSymbolicFontWidths(AFontIndex);
    FEncodingCMap->AddCodespaceRange(32, 254, 1);
    // Here the character value is the font's own code: text reaches a dingbat through the
    // character of the same number, 32 to 254, and not through the Unicode dingbats block.
    for (uint32_t C = 32; C <= 254; ++C) FEncodingCMap->AddMapping(2, C, TZMLByteArray{static_cast<uint8_t>(C)});
  } else {
    LDict->Add("Encoding", FStructure->NewCommonName("WinAnsiEncoding"));
    // This range goes with the 232 entries of BuildStandardFontWidths: 255 - 24 + 1 = 232.
    FirstChar = 24;
    LastChar = 255;
    BuildStandardFontWidths(AFontIndex);
    BuildEncodingMap("WinAnsiEncoding", nullptr);
  }
  // An index outside 1..14 leaves ascent, descent and bounding box as they were, and the font is
  // still registered.
  if (const TPDFStandardFontInfo* LInfo = StandardFontInfo(AFontIndex)) {
    FAscent = LInfo->Ascent;
    FDescent = LInfo->Descent;
    FBound.Left = LInfo->BoxLeft;
    FBound.Bottom = LInfo->BoxBottom;
    FBound.Right = LInfo->BoxRight;
    FBound.Top = LInfo->BoxTop;
  }
  FIndRef = Register(LDict);
  FFontType = ftStandard;
  return true;
}

// Fills Widths for codes 24..255, so callers must set FirstChar to 24 and LastChar to 255. Codes
// without a glyph, and all codes when the index is outside 1..14, keep width 0.
void TPDFFont::BuildStandardFontWidths(int32_t AFontIndex) {
  Widths.assign(232, 0);
  if (AFontIndex >= 1 && AFontIndex <= 12) {
    const int32_t* LWidths = StandardLatinWidths[AFontIndex - 1];
    int32_t LSpace = 0;
    for (int32_t I = 0; I < kLatinGlyphCount; ++I) {
      const int32_t LCode = LatinCharacterSet[I].Win;
      if (LCode == 32) LSpace = LWidths[I];
      if (LCode >= 24 && LCode <= 255) Widths[LCode - 24] = LWidths[I];
    }
    // Code 160, the no-break space, is given the width of the ordinary space found in the loop, at
    // entry 136.
    Widths[160 - 24] = LSpace;
  } else if (AFontIndex == 13 || AFontIndex == 14) {
    // The symbolic builder replaces Widths with a table starting at code 32, while this method
    // promises one starting at 24. The values are therefore moved up eight places: the width of
    // code 32 goes from entry 0 to entry 8.
    BuildSymbolicFontWidths(AFontIndex);
    TWidthsArray LSymbolic;
    LSymbolic.swap(Widths);
    Widths.assign(232, 0);
    for (int32_t C = 32; C <= 254; ++C) Widths[C - 24] = LSymbolic[C - 32];
  }
}

// Fills Widths for codes 32..254, entry 0 being code 32. Any index other than 13 or 14 leaves 223
// zeros.
void TPDFFont::BuildSymbolicFontWidths(int32_t AFontIndex) {
  Widths.assign(223, 0);
  if (AFontIndex == 13) {
    for (const TSymbolGlyph& LGlyph : SymbolCharacterSet)
      if (LGlyph.Code >= 32 && LGlyph.Code <= 254) Widths[LGlyph.Code - 32] = LGlyph.Width;
  } else if (AFontIndex == 14) {
    for (int32_t I = 0; I < 223; ++I) Widths[I] = kZapfDingbatsWidths[I];
  }
}

// ---------------------------------------------------------------------------
// Encoding maps

void TPDFFont::BuildEncodingMap(const ByteString& AEncodingName, const TPDFArray* ADifferences) {
  // Builds the map from characters to one-byte codes in two layers: a table of the base encoding
  // indexed by code, then the replacements of ADifferences over it. Working by code first lets a
  // replaced code lose its base character before anything enters the map.
  FEncodingCMap = std::make_unique<TZembraCMap>();
  std::array<uint16_t, 256> LTable{};
  int32_t LLowest = 256;
  int32_t LHighest = 0;
  // Every base name other than MacRomanEncoding, an empty one included, takes the Windows codes.
  const bool LMac = AEncodingName == "MacRomanEncoding";
  for (const TLatinGlyph& LGlyph : LatinCharacterSet) {
    const int32_t LCode = LMac ? LGlyph.Mac : LGlyph.Win;
    if (LCode < 0 || LCode > 255) continue;
    LTable[LCode] = LGlyph.Unicode;
    LLowest = std::min(LLowest, LCode);
    LHighest = std::max(LHighest, LCode);
  }
  // The array mixes numbers and names: a number sets the current code and each name takes that
  // code and moves it on. With [65 /B /C], code 65 gets B and code 66 gets C.
  if (ADifferences) {
    int64_t LCode = 0;
    for (int32_t I = 0; I < ADifferences->Count(); ++I) {
      const TPDFObject* LItem = ADifferences->GetItem(I);
      if (const TPDFNumeric* LNumber = AsNumeric(LItem)) {
        const double LValue = LNumber->AsDouble();
        // A number outside 0..255 gives -1, which makes the names after it be skipped until the
        // next usable number. Names before the first number count from code 0.
        LCode = (LValue >= 0 && LValue <= 255) ? static_cast<int64_t>(LValue) : -1;
      } else if (const TPDFName* LName = AsName(LItem)) {
        if (LCode >= 0 && LCode <= 255) {
          LTable[LCode] = GlyphNameToUnicode(LName->FValue);
          LLowest = std::min<int32_t>(LLowest, static_cast<int32_t>(LCode));
          LHighest = std::max<int32_t>(LHighest, static_cast<int32_t>(LCode));
        }
        // A code beyond 255 stays beyond: the names after it fall outside.
        if (LCode >= 0) ++LCode;
      }
    }
  }
  // One range spans the lowest to the highest code seen, so codes in between that have no
  // character still lie inside it.
  if (LLowest <= LHighest) FEncodingCMap->AddCodespaceRange(LLowest, LHighest, 1);
  // A table value of 0 means the code has no character, and it gets no mapping. The key is the
  // character as a two-byte value and the target is the single code byte.
  for (int32_t C = 0; C < 256; ++C)
    if (LTable[C] != 0) FEncodingCMap->AddMapping(2, LTable[C], TZMLByteArray{static_cast<uint8_t>(C)});
}

// Used when a loaded font gives no usable encoding: characters 0..255 are taken as their own
// one-byte codes, and characters above 255 have no mapping.
void TPDFFont::BuildIdentityEncodingMap() {
  FEncodingCMap = std::make_unique<TZembraCMap>();
  FEncodingCMap->AddCodespaceRange(0, 255, 1);
  for (uint32_t C = 0; C < 256; ++C) FEncodingCMap->AddMapping(2, C, TZMLByteArray{static_cast<uint8_t>(C)});
}

// ---------------------------------------------------------------------------
// Loaded fonts

namespace {

// The value of a name object (empty for anything else).
ByteString NameValue(const TPDFObject* AObject) {
  const TPDFName* LName = AsName(AObject);
  return LName ? LName->FValue : ByteString();
}

// Needs exactly four entries; otherwise ABound is left untouched and the answer is false.
bool ReadBox(const TPDFArray* AArray, TPDFFontRect& ABound) {
  if (!AArray || AArray->Count() != 4) return false;
  auto LValue = [AArray](int32_t I, int32_t ADefault) {
    const double V = AArray->NumberAt(I, ADefault);
    // Written as a negated range so that NaN fails as well and the old edge is kept. The limit
    // also keeps the rounded value within int32_t.
    if (!(V > -1e6 && V < 1e6)) return ADefault;
    return static_cast<int32_t>(std::lround(V));
  };
  ABound.Left = LValue(0, ABound.Left);
  ABound.Bottom = LValue(1, ABound.Bottom);
  ABound.Right = LValue(2, ABound.Right);
  ABound.Top = LValue(3, ABound.Top);
  return true;
}

// A number as a code in 0..kMaxCode, or -1.
int32_t CodeOf(const TPDFObject* AObject) {
  const TPDFNumeric* LNumber = AsNumeric(AObject);
  if (!LNumber) return -1;
  const double LValue = LNumber->AsDouble();
  if (!(LValue >= 0 && LValue <= kMaxCode)) return -1;
  return static_cast<int32_t>(LValue);
}

// Rounds to the nearest whole unit, so 500.6 becomes 501. Anything that is not a number, and
// values of ten million or more in size, count as 0; the negated test catches NaN too.
int32_t WidthOf(const TPDFObject* AObject) {
  const TPDFNumeric* LNumber = AsNumeric(AObject);
  if (!LNumber) return 0;
  const double LValue = LNumber->AsDouble();
  if (!(LValue > -1e7 && LValue < 1e7)) return 0;
  return static_cast<int32_t>(std::lround(LValue));
}

}  // namespace

// Fills the font from its dictionary. The steps depend on each other: the dictionary that carries
// the data is found first, FirstChar and LastChar must be known before /Widths is read, and the
// font type before /W. When the reference leads to no dictionary, the type stays ftUnknown and
// nothing else is read.
void TPDFFont::PopulateFromIndRef(TPDFIndRef* AIndRef) {
  FFontType = ftUnknown;
  FIndRef = AIndRef;
  TPDFDictionary* LDict = AsDictionary(Follow(AIndRef));
  if (!LDict) return;
  FFontDict = LDict;
  ByteString LSubtype = LDict->NameFor("Subtype");
  const bool LType0 = LSubtype == "Type0";
  if (LType0) {
    // /ToUnicode is read from the outer Type0 dictionary, so this comes before FFontDict moves to
    // the descendant. A stream that does not parse leaves the present map in place.
    if (TPDFStream* LToUnicode = LDict->StreamFor("ToUnicode")) {
      const ByteString LData = LToUnicode->GetDecodedStream();
      TZMLBuffer LBuffer;
      LBuffer.SetAnsiStringSource(LData);
      TZembraCMapParser LParser;
      if (std::unique_ptr<TZembraCMap> LMap = LParser.ParseCMap(LBuffer)) FEncodingCMap = std::move(LMap);
    }
    if (TPDFArray* LDescendants = LDict->ArrayFor("DescendantFonts")) {
      if (LDescendants->Count() >= 1) {
        TPDFDictionary* LDescendant = AsDictionary(Follow(LDescendants->GetItem(0)));
        // Without a readable descendant the method ends here, keeping the outer dictionary and the
        // type ftUnknown.
        if (!LDescendant) return;
        // From here on the descendant supplies the name, metrics, descriptor and widths, and later
        // edits such as SetFlags or SetCharWidth go to it too. LType0 remembers that it was
        // reached through a Type0 font.
        FFontDict = LDescendant;
        LSubtype = LDescendant->NameFor("Subtype");
      }
    }
  }
  TPDFDictionary* LFont = FFontDict;

  TPDFObject* LEncoding = LFont->ValueFor("Encoding");
  if (AsName(LEncoding)) {
    if (NameValue(LEncoding) == "WinAnsiEncoding") BuildEncodingMap("WinAnsiEncoding", nullptr);
  } else if (TPDFDictionary* LEncodingDict = AsDictionary(LEncoding)) {
    if (TPDFArray* LDifferences = LEncodingDict->ArrayFor("Differences"))
      BuildEncodingMap(LEncodingDict->NameFor("BaseEncoding"), LDifferences);
  } else if (!LType0) {
    // A Type0 font keeps the map its ToUnicode gave; its descendant has no
    // encoding of its own.
    BuildIdentityEncodingMap();
  } else if (FEncodingCMap->MappingCount() == 0) {
    BuildIdentityEncodingMap();
  }

  FFontName = LFont->NameFor("BaseFont");
  ReadBox(LFont->ArrayFor("FontBBox"), FBound);
  // CodeOf answers -1 for a missing or unusable number, in which case the present value of
  // FirstChar or LastChar stays.
  if (const int32_t LFirst = CodeOf(LFont->NumericFor("FirstChar")); LFirst >= 0) FirstChar = LFirst;
  if (const int32_t LLast = CodeOf(LFont->NumericFor("LastChar")); LLast >= 0) LastChar = LLast;

  TPDFDictionary* LDescriptor = LFont->DictFor("FontDescriptor");
  // A Type1 font without a descriptor carries no metrics of its own, so its name is looked up
  // among the standard fonts and the built-in figures are used. The loop does not stop at a hit;
  // the last matching font decides.
  if (!LDescriptor && LSubtype == "Type1") {
    for (int32_t I = 1; I <= 14; ++I) {
      const TPDFStandardFontInfo& LInfo = kStandardFonts[I - 1];
      if (!AliasListHolds(LInfo.Aliases, FFontName)) continue;
      FirstChar = 24;
      LastChar = 255;
      BuildStandardFontWidths(I);
      FAscent = LInfo.Ascent;
      FDescent = LInfo.Descent;
      FBound.Left = LInfo.BoxLeft;
      FBound.Bottom = LInfo.BoxBottom;
      FBound.Right = LInfo.BoxRight;
      FBound.Top = LInfo.BoxTop;
      FFontType = ftStandard;
    }
  }
  // Reached only if the font was not recognised as a standard one. The CID types also require the
  // outer Type0 dictionary, and a subtype not named here leaves ftUnknown.
  if (FFontType == ftUnknown) {
    if (LSubtype == "Type1")
      FFontType = ftType1;
    else if (LSubtype == "TrueType")
      FFontType = ftTrueTypeRef;
    else if (LSubtype == "Type3")
      FFontType = ftType3;
    else if (LType0 && LSubtype == "CIDFontType0")
      FFontType = ftType1CID;
    else if (LType0 && LSubtype == "CIDFontType2")
      FFontType = ftTrueTypeCID;
  }

  if (LDescriptor) {
    // A missing Ascent or Descent reads as 0, and 0 is then replaced by the standard font's figure
    // when the name is a known alias.
    FAscent = WidthOf(LDescriptor->NumericFor("Ascent"));
    FDescent = WidthOf(LDescriptor->NumericFor("Descent"));
    const int32_t LIndex = StandardFontIndexFromName(FFontName);
    if (FAscent == 0 && LIndex > 0) FAscent = kStandardFonts[LIndex - 1].Ascent;
    if (FDescent == 0 && LIndex > 0) FDescent = kStandardFonts[LIndex - 1].Descent;
    if (const TPDFString* LFamily = LDescriptor->StringFor("FontFamily")) FFontFamily = LFamily->AsString();
    // Read after the font dictionary's own box, so the descriptor's values win where both are
    // present.
    ReadBox(LDescriptor->ArrayFor("FontBBox"), FBound);
    // A TrueType font counts as embedded only if the descriptor really holds its program;
    // otherwise it stays a reference to an outside font.
    if (FFontType == ftTrueTypeRef && LDescriptor->StreamFor("FontFile2")) FFontType = ftTrueTypeEmbed;
  }

  if (TPDFArray* LWidths = LFont->ArrayFor("Widths")) {
    // A range that is empty, reversed or beyond two-byte codes reads nothing.
    const int64_t LLength = static_cast<int64_t>(LastChar) - FirstChar + 1;
    // The int64_t length avoids overflow in the subtraction, and the upper limit keeps a damaged
    // LastChar from causing a huge allocation.
    if (LLength >= 1 && LLength <= kMaxCode + 1) {
      Widths.assign(static_cast<size_t>(LLength), 0);
      // Array and range may differ in length: codes past the end of a short array keep width 0,
      // and surplus items are ignored.
      const int64_t LCount = std::min<int64_t>(LWidths->Count(), LLength);
      for (int64_t I = 0; I < LCount; ++I) Widths[I] = WidthOf(Follow(LWidths->GetItem(static_cast<int32_t>(I))));
    } else {
      Widths.clear();
    }
  }

  if (FFontType == ftType1CID || FFontType == ftTrueTypeCID) {
    TPDFArray* LW = LFont->ArrayFor("W");
    if (LW && LW->Count() >= 2) {
      // /W mixes two forms: a first code with a list of widths, or a first code, a last code and
      // one width for all. [10 [500 600] 20 22 700] gives 10 = 500, 11 = 600 and 20 to 22 = 700.
      // The pairs are gathered first because the code range, and so the size of Widths, is known
      // only at the end.
      std::vector<std::pair<int32_t, int32_t>> LPairs;
      int32_t I = 0;
      const int32_t LCount = LW->Count();
      // The size test bounds the work when a file repeats large ranges: no new entry is begun once
      // more than kMaxCode pairs are held, and one entry adds at most 65536.
      while (I < LCount && LPairs.size() <= static_cast<size_t>(kMaxCode)) {
        const int32_t LFirst = CodeOf(Follow(LW->GetItem(I)));
        // A damaged entry ends the reading, but the pairs gathered before it are still used.
        if (LFirst < 0 || I + 1 >= LCount) break;
        TPDFObject* LNext = Follow(LW->GetItem(I + 1));
        if (TPDFArray* LList = AsArray(LNext)) {
          for (int32_t K = 0; K < LList->Count() && LFirst + K <= kMaxCode; ++K)
            LPairs.emplace_back(LFirst + K, WidthOf(Follow(LList->GetItem(K))));
          I += 2;
        } else {
          const int32_t LLast = CodeOf(LNext);
          if (LLast < 0 || LLast < LFirst || I + 2 >= LCount) break;
          const TPDFObject* LWidthObj = Follow(LW->GetItem(I + 2));
          if (!AsNumeric(LWidthObj)) break;
          const int32_t LWidth = WidthOf(LWidthObj);
          for (int32_t C = LFirst; C <= LLast; ++C) LPairs.emplace_back(C, LWidth);
          I += 3;
        }
      }
      if (!LPairs.empty()) {
        int32_t LLow = kMaxCode;
        int32_t LHigh = 0;
        for (const auto& LPair : LPairs) {
          LLow = std::min(LLow, LPair.first);
          LHigh = std::max(LHigh, LPair.first);
        }
        FirstChar = LLow;
        LastChar = LHigh;
        // Covers the span from lowest to highest code, with 0 for the gaps. In the example above,
        // codes 10 to 22 give 13 entries, and 12 to 19 stay 0.
        Widths.assign(static_cast<size_t>(LHigh - LLow + 1), 0);
        // Pairs are written in file order, so a code named twice takes its last width.
        for (const auto& LPair : LPairs) Widths[LPair.first - LLow] = LPair.second;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Widths

int32_t TPDFFont::LookUpCharWidth(int32_t AChar) {
  // A character drawn from a fallback face measures as that face draws it.
  if (!FFallbackOf.empty() && AChar >= 0)
    if (TPDFFont* LFallback = FallbackFor(static_cast<char32_t>(AChar))) return LFallback->CharWidth(AChar);
  // Characters beyond U+FFFF do not fit the 16-bit tables below and have a map of their own; one
  // that is not in it measures 0.
  if (AChar > 0xFFFF) {
    const auto LAt = FWideWidths.find(static_cast<char32_t>(AChar));
    return LAt == FWideWidths.end() ? 0 : LAt->second;
  }
  // Once the lookup holds any pair it answers alone, and neither the CID widths nor Widths is
  // consulted.
  if (FWidthLookup->Count() > 0) return FWidthLookup->GetWidth(static_cast<uint16_t>(AChar));
  if (FFontType == ftCJK) {
    if (AChar == 160) AChar = 32;
    const uint8_t LHigh = static_cast<uint8_t>((AChar >> 8) & 0xFF);
    const uint8_t LLow = static_cast<uint8_t>(AChar & 0xFF);
    // FCIDWidths is a run of 513-byte blocks: a high byte, then 256 widths of two bytes each, high
    // byte first. For U+4E2D the block starting with 0x4E is sought, and the width lies at offset
    // 1 + 2 * 45 = 91 within it. The loop condition leaves out an incomplete last block.
    for (size_t LAt = 0; LAt + 513 <= FCIDWidths.size(); LAt += 513) {
      if (static_cast<uint8_t>(FCIDWidths[LAt]) != LHigh) continue;
      const size_t LPos = LAt + 1 + 2 * static_cast<size_t>(LLow);
      const int32_t LWidth = (static_cast<uint8_t>(FCIDWidths[LPos]) << 8) | static_cast<uint8_t>(FCIDWidths[LPos + 1]);
      // A stored 0 means that no width was given, so it yields the same 1000 as a character whose
      // block is absent.
      return LWidth == 0 ? 1000 : LWidth;
    }
    return 1000;
  }
  const uint32_t LChar = static_cast<uint32_t>(AChar) & 0xFFFF;
  int32_t LCode = AChar;
  if (FFontType != ftSubset)
    LCode = FEncodingCMap->GetMappingToWord(2, LChar);
  else if (FEncodingCMap->ContainsCode(2, LChar))
    // A Type 3 subset places characters outside the code page at free codes;
    // the character's own value names its code only when it is not mapped.
    LCode = FEncodingCMap->GetMappingToWord(2, LChar);
  // From here the value is a code of the font, not a character. Codes outside the range, or beyond
  // a Widths table shorter than the range, measure 0.
  if (LCode < FirstChar || LCode > LastChar) return 0;
  const size_t LIndex = static_cast<size_t>(LCode - FirstChar);
  return LIndex < Widths.size() ? Widths[LIndex] : 0;
}

// AChar is compared with FirstChar and LastChar directly, so it is a code of the font and goes
// through no encoding map. Codes outside the range are ignored. The new width goes both into
// Widths and into the dictionary, so that measuring and the written file agree.
void TPDFFont::SetCharWidth(int32_t AChar, int32_t ANewWidth) {
  if (AChar < FirstChar || AChar > LastChar) return;
  const size_t LIndex = static_cast<size_t>(AChar - FirstChar);
  if (LIndex >= Widths.size()) Widths.resize(static_cast<size_t>(LastChar - FirstChar + 1), 0);
  Widths[LIndex] = ANewWidth;
  if (!FFontDict) return;
  // With an array already present only the one number is changed; an index the array does not
  // reach, or an item that is no number, is left alone.
  if (TPDFArray* LArray = AsArray(FFontDict->EntryFor("Widths"))) {
    if (TPDFNumeric* LItem = AsNumeric(LArray->GetItem(static_cast<int32_t>(LIndex)))) LItem->SetTo(ANewWidth);
    return;
  }
  // Without an array all three entries are written afresh together, because the array's first item
  // is read as the width of FirstChar.
  FFontDict->PurgeKey("FirstChar");
  FFontDict->PurgeKey("LastChar");
  FFontDict->PurgeKey("Widths");
  FFontDict->Add("FirstChar", FStructure->NewNumeric(FirstChar));
  FFontDict->Add("LastChar", FStructure->NewNumeric(LastChar));
  FFontDict->Add("Widths", FStructure->NewIntArray(Widths));
}

// ---------------------------------------------------------------------------
// Text preparation

bool TPDFFont::HasTwoByteCodes() const {
  // These types count as two-byte whatever their map says. For the others an identity mapping, or
  // a single codespace range of two bytes or more, is enough.
  if (FFontType == ftCJK || FFontType == ftType1CID || FFontType == ftTrueTypeCID) return true;
  if (FEncodingCMap->IsIdentityMapping()) return true;
  for (const TZembraCMapCodespaceRange& R : FEncodingCMap->CodespaceRanges())
    if (R.CodeSize >= 2) return true;
  return false;
}

bool TPDFFont::CharacterExists(char32_t AC) const {
  if (FFontType == ftCJK) return CJKFontHasCharacter(AC);
  // Characters above U+FFFF are kept under four-byte keys.
  return AC > 0xFFFF ? FEncodingCMap->ContainsCode(4, AC) : FEncodingCMap->ContainsCode(2, AC);
}

// Empty text can be drawn. The walk over the text has no early exit, so once a character fails
// LAll merely spares the remaining lookups.
bool TPDFFont::CanDrawText(const WideString& AText) const {
  bool LAll = true;
  ForEachCodePoint(AText, [&](char32_t C) {
    if (LAll && !CharacterExists(C)) LAll = false;
  });
  return LAll;
}

namespace {

// Whether a line may need ordering or shaping: only characters from U+0300
// on can (see platform::LineNeedsLayout), so most lines are passed over
// without a copy.
bool MayNeedLayout(std::u16string_view AText) {
  for (const char16_t C : AText)
    if (C >= 0x0300) return true;
  return false;
}

}  // namespace

ByteString TPDFFont::GetCharacterCodes(const WideString& AText) const {
  // With a shaper, the cheap scan runs first and the text is copied to code points only if it
  // finds something; the exact test then decides whether shaping takes over the whole line.
  if (FShaper && MayNeedLayout(AText)) {
    const std::u32string LChars = CodePointsOf(AText);
    if (platform::LineNeedsLayout(LChars)) return ShapedCodes(LChars);
  }
  // Codes are written in place into room for two bytes a unit, grown when
  // longer codes need it.
  const TZembraCMap& LMap = *FEncodingCMap;
  // Two bytes per UTF-16 unit also leave four for a character written as a surrogate pair. LUsed
  // marks the end of the real codes, and the rest is room that is cut off at the end.
  ByteString LResult(AText.size() * 2, '\0');
  size_t LUsed = 0;
  ForEachCodePoint(AText, [&](char32_t C) {
    const char* LTarget = nullptr;
    uint32_t LSize = 0;
    if (LMap.TableTarget(C, LTarget, LSize)) {
      // The table has answered, but with no code for this character, so it is left out of the
      // result.
      if (!LTarget) return;
      if (LUsed + LSize > LResult.size()) LResult.resize(std::max(LResult.size() * 2, LUsed + LSize));
      if (LSize == 2) {
        LResult[LUsed] = LTarget[0];
        LResult[LUsed + 1] = LTarget[1];
      } else {
        std::memcpy(LResult.data() + LUsed, LTarget, LSize);
      }
      LUsed += LSize;
      return;
    }
    // AppendMapping writes at the end of the string, so the unused room must be cut first;
    // otherwise zero bytes would stand between the codes. Afterwards the room is restored for the
    // characters still to come.
    LResult.resize(LUsed);
    LMap.AppendMapping(C > 0xFFFF ? 4 : 2, C, LResult);
    LUsed = LResult.size();
    LResult.resize(LUsed + 2 * AText.size());
  });
  LResult.resize(LUsed);
  return LResult;
}

WideString TPDFFont::FixWideText(const WideString& ASource) const {
  // Mostly every character exists: the text comes back as it is, else it is
  // built from the first character that does not.
  const std::u16string_view LSource = ASource;
  size_t LAt = 0;
  while (LAt < LSource.size()) {
    const char16_t C = LSource[LAt];
    const bool LPair = C >= 0xD800 && C <= 0xDBFF && LAt + 1 < LSource.size() && LSource[LAt + 1] >= 0xDC00 &&
                       LSource[LAt + 1] <= 0xDFFF;
    // Pairs are joined as in CodePointsOf so that the character is tested as a whole; a lone
    // surrogate is tested as its own value.
    const char32_t LChar =
        LPair ? 0x10000 + ((static_cast<char32_t>(C) - 0xD800) << 10) + (LSource[LAt + 1] - 0xDC00) : C;
    if (!CharacterExists(LChar)) break;
    LAt += LPair ? 2 : 1;
  }
  if (LAt == LSource.size()) return ASource;
  // LAt always stands at the start of a character, so neither the copied beginning nor the rest
  // can split a surrogate pair.
  WideString LResult(LSource.substr(0, LAt));
  ForEachCodePoint(LSource.substr(LAt), [&](char32_t C) {
    if (CharacterExists(C)) AppendUTF16(LResult, C);
  });
  return LResult;
}

// Brings byte text into the form the font type takes. CID fonts get a zero byte before each byte,
// so "A" becomes 00 41. CJK fonts need a leading byte-order mark, which is removed; without one,
// or with fewer than two bytes, the result is empty.
ByteString TPDFFont::FixText(const ByteString& ASource) const {
  ByteString LResult;
  switch (FFontType) {
    case ftType1CID:
    case ftTrueTypeCID:
      for (const char B : ASource) {
        LResult.push_back('\0');
        LResult.push_back(B);
      }
      return LResult;
    case ftCJK: {
      if (ASource.size() < 2) return LResult;
      const uint8_t B0 = static_cast<uint8_t>(ASource[0]);
      const uint8_t B1 = static_cast<uint8_t>(ASource[1]);
      if (B0 == 0xFF && B1 == 0xFE) {
        // Little-endian pairs; a final odd byte is dropped.
        const size_t LEnd = 2 + ((ASource.size() - 2) & ~size_t(1));
        return ASource.substr(2, LEnd - 2);
      }
      if (B0 == 0xFE && B1 == 0xFF) return ASource.substr(2);
      return LResult;
    }
    // For one-byte fonts a character stays only if its code lies in the range and has a width of
    // at least 1; codes the font gives no width are dropped.
    default:
      for (const char B : ASource) {
        const int32_t LCode = static_cast<uint8_t>(B);
        if (LCode < FirstChar || LCode > LastChar) continue;
        const size_t LIndex = static_cast<size_t>(LCode - FirstChar);
        if (LIndex < Widths.size() && Widths[LIndex] >= 1) LResult.push_back(B);
      }
      return LResult;
  }
}

// ---------------------------------------------------------------------------
// Kerning

int32_t TPDFFont::FindKernPair(char16_t AC1, char16_t AC2) const {
  // The key holds the low byte of the first character in its upper half and that of the second in
  // its lower half: "A" and "V" give 0x00410056.
  const uint32_t LMatch = (static_cast<uint32_t>(AC1 & 255) << 16) + (AC2 & 255);
  for (size_t I = 0; I < KernPairs.size(); ++I)
    if (KernPairs[I].Match == LMatch) return static_cast<int32_t>(I);
  return -1;
}

// A pair that is not listed needs no adjustment, so 0 is also the answer for "not found".
int32_t TPDFFont::GetKernAmount(char16_t AC1, char16_t AC2) const {
  const int32_t LIndex = FindKernPair(AC1, AC2);
  return LIndex < 0 ? 0 : KernPairs[LIndex].Adjust;
}

// An existing pair is changed in place, which keeps its position in KernPairs. An amount of 0 is
// stored like any other and does not remove the pair.
void TPDFFont::SetKernAmount(char16_t AC1, char16_t AC2, int32_t AAmount) {
  const int32_t LIndex = FindKernPair(AC1, AC2);
  if (LIndex >= 0) {
    KernPairs[LIndex].Adjust = AAmount;
    return;
  }
  KernPairs.push_back({(static_cast<uint32_t>(AC1) << 16) | AC2, AAmount});
}

// ---------------------------------------------------------------------------
// Dictionary edits

void TPDFFont::SetFlags(bool AFixed, bool ASerif, bool ASymbolic, bool AScript, bool AItalic, bool AAllCap,
                        bool ASmallCap, bool AForceBold) {
  // Each property is a separate bit of the descriptor's /Flags, so adding works like combining.
  // The value 32 stands for nonsymbolic and is set exactly when ASymbolic is not, as the two
  // exclude each other. A fixed, serif, nonsymbolic font gives 1 + 2 + 32 = 35.
  int32_t LFlags = 0;
  if (AFixed) LFlags += 1;
  if (ASerif) LFlags += 2;
  if (ASymbolic) LFlags += 4;
  if (AScript) LFlags += 8;
  if (!ASymbolic) LFlags += 32;
  if (AItalic) LFlags += 64;
  if (AAllCap) LFlags += 65536;
  if (ASmallCap) LFlags += 131072;
  if (AForceBold) LFlags += 262144;
  if (!FFontDict) return;
  // The flags are kept nowhere but in the descriptor, so for a font without one the call has no
  // effect.
  TPDFDictionary* LDescriptor = FFontDict->DictFor("FontDescriptor");
  if (!LDescriptor) return;
  if (TPDFNumeric* LValue = LDescriptor->NumericFor("Flags"))
    LValue->SetTo(LFlags);
  else
    LDescriptor->Add("Flags", FStructure->NewNumeric(LFlags));
}

// Replaces the dictionary entry and rebuilds the character map along with it, so that text is
// coded as the file declares. An empty name only removes the entry and leaves the present map in
// use.
void TPDFFont::SetEncoding(const ByteString& AEncodingName) {
  if (!FFontDict) return;
  FFontDict->PurgeKey("Encoding");
  if (AEncodingName.empty()) return;
  FFontDict->Add("Encoding", FStructure->NewName(AEncodingName));
  BuildEncodingMap(AEncodingName, nullptr);
}

void TPDFFont::SetName(const ByteString& AName) {
  if (FFontDict) FFontDict->Add("Name", FStructure->NewName(AName));
}

// Gives the number of bytes held in the TrueType program's stream, not the length of the decoded
// data that SaveToFile writes. Other subtypes and fonts without an embedded program answer 0.
int32_t TPDFFont::FontSize() const {
  if (!FFontDict || FFontDict->NameFor("Subtype") != "TrueType") return 0;
  TPDFDictionary* LDescriptor = FFontDict->DictFor("FontDescriptor");
  if (!LDescriptor) return 0;
  TPDFStream* LProgram = LDescriptor->StreamFor("FontFile2");
  return LProgram ? static_cast<int32_t>(LProgram->Stream().size()) : 0;
}

// Writes the embedded program of a TrueType or Type1 font. Every failure, exceptions included, is
// reported as false.
bool TPDFFont::SaveToFile(const WideString& AFileName) const {
  try {
    if (!FFontDict) return false;
    const ByteString LSubtype = FFontDict->NameFor("Subtype");
    TPDFDictionary* LDescriptor = FFontDict->DictFor("FontDescriptor");
    if (!LDescriptor) return false;
    TPDFStream* LProgram = nullptr;
    if (LSubtype == "TrueType")
      LProgram = LDescriptor->StreamFor("FontFile2");
    else if (LSubtype == "Type1")
      LProgram = LDescriptor->StreamFor("FontFile");
    if (!LProgram) return false;
    // Decoding comes before the file is opened, so a program that is missing or fails to decode
    // does not create or overwrite the target.
    const ByteString LData = LProgram->GetDecodedStream();
    std::unique_ptr<TZembraWideFileStream> LFile = OpenWideFileStream(AFileName, fmCreate);
    LFile->WriteString(LData);
    return LFile->Close();
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------

void QSortWordArray(std::vector<uint16_t>& AValues, int32_t AHigh) {
  // AHigh is the last index to sort, not a count: 4 sorts the first five values and leaves the
  // rest in place. A negative value sorts nothing, and one past the end is limited to the vector's
  // size.
  if (AHigh < 0) return;
  const size_t LEnd = std::min(AValues.size(), static_cast<size_t>(AHigh) + 1);
  std::sort(AValues.begin(), AValues.begin() + static_cast<std::ptrdiff_t>(LEnd));
}

}  // namespace zembra
