/*
 * Turns the codes of simple fonts into glyph names, and those names into Unicode values,
 * WinAnsiEncoding codes and widths. A caller fills a 256-entry name array from a base encoding,
 * may lay a Differences array over it, and passes it on to the conversions; this order matters
 * because they see only the names. Latin and Symbol names are found by binary search in sorted
 * tables, other names through a packed glyph list inflated on first use. The font family lists are
 * a separate matter, cached per character set behind a mutex.
 */
#include "pdf/core/ZembraFontConst.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraUtils.h"
#include "platform/FontServices.h"
#include "resources/ZembraResources.h"

namespace zembra {

#include "pdf/core/ZembraFontTables.inc"

namespace {

// Layout of the packed glyph list: 58 little-endian 24-bit 1-based positions,
// one per first byte "A" to "z", then (length, name, 16-bit value) entries.
constexpr size_t kGlyphListIndexSize = 58 * 3;

// Byte order of names, as the tables are sorted.
bool NameLess(const char* A, std::string_view B) { return std::string_view(A) < B; }

// The table must be sorted by name in byte order or entries are missed. lower_bound yields only
// the place where the name would stand, so the name is compared again before it counts as found.
template <typename T, size_t N>
const T* FindByName(const T (&ATable)[N], std::string_view AName) {
  const T* LEnd = ATable + N;
  const T* LIt = std::lower_bound(ATable, LEnd, AName,
                                  [](const T& AItem, std::string_view AKey) { return NameLess(AItem.Name, AKey); });
  return (LIt != LEnd && AName == LIt->Name) ? LIt : nullptr;
}

int16_t LatinCode(const TLatinGlyph& AGlyph, TPDFEncodingVector AEncoding) {
  switch (AEncoding) {
    case peStandard: return AGlyph.Std;
    case peMacRoman: return AGlyph.Mac;
    case peWinAnsi: return AGlyph.Win;
    case pePDFDoc: return AGlyph.PDF;
    // An encoding without a column matches no glyph, so BuildEncodingGlyphNames gives ".notdef"
    // for all its codes.
    default: return -1;
  }
}

}  // namespace

std::string_view GlyphListData() {
  // Initialised once, even with several threads calling, and kept until the program ends, so views
  // into it stay valid. A missing resource leaves it empty, and each name lookup then gives 0.
  static const ByteString LData = [] {
    const TZembraResource* R = FindRCData(kResGlyphList);
    return R ? FlateDecompress(R->View()) : ByteString();
  }();
  return LData;
}

uint16_t GlyphNameToUnicode(std::string_view AName) {
  if (AName.empty()) return 0;
  const uint8_t LFirst = static_cast<uint8_t>(AName[0]);
  // The index has slots for "A" (65) to "z" (122) only, which is 58; any other first byte would
  // read outside it.
  if (LFirst < 'A' || LFirst > 'z') return 0;
  const std::string_view LData = GlyphListData();
  if (LData.size() < kGlyphListIndexSize) return 0;
  const auto Byte = [&](size_t I) { return static_cast<uint8_t>(LData[I]); };
  const size_t LSlot = (LFirst - 'A') * 3;
  // "B" uses slot bytes 3 to 5, low byte first. A stored 175 means offset 174, the first byte
  // behind the index; 0 means that no name starts with this byte.
  size_t LPos = Byte(LSlot) | (Byte(LSlot + 1) << 8) | (Byte(LSlot + 2) << 16);
  if (LPos == 0) return 0;
  --LPos;  // the index counts from 1
  // Entries are sorted, so the run of names with this first byte is walked
  // until a name starts with another byte.
  while (LPos < LData.size()) {
    const size_t LLen = Byte(LPos);
    // An entry takes 1 + length + 2 bytes and must lie wholly inside the data. The zero test also
    // protects the read of LName[0] below and ends the walk at an empty entry.
    if (LLen == 0 || LPos + 1 + LLen + 2 > LData.size()) return 0;
    const std::string_view LName = LData.substr(LPos + 1, LLen);
    if (static_cast<uint8_t>(LName[0]) != LFirst) return 0;
    const size_t LValuePos = LPos + 1 + LLen;
    if (LName == AName) return static_cast<uint16_t>(Byte(LValuePos) | (Byte(LValuePos + 1) << 8));
    LPos = LValuePos + 2;
  }
  return 0;
}

void BuildEncodingGlyphNames(TPDFEncodingVector AEncoding, TPDFCharsetNames& ANames) {
  if (AEncoding == peSymbol) {
    for (auto& N : ANames) N.clear();
    for (const TSymbolGlyph& G : SymbolCharacterSet)
      if (G.Code >= 0 && G.Code <= 255) ANames[G.Code] = G.Name;
    return;
  }
  // Pointers start as null, which tells codes the table leaves open from named ones, so the
  // fallback names below never override a table entry. If two glyphs share a code, the later one
  // in the table wins.
  std::array<const char*, 256> LMarked{};
  if (AEncoding == peMacExpertEncoding) {
    for (const TMacExpertGlyph& G : MacExpertSubset)
      if (G.Code >= 0 && G.Code <= 255) LMarked[G.Code] = G.Name;
  } else {
    for (const TLatinGlyph& G : LatinCharacterSet) {
      const int16_t LCode = LatinCode(G, AEncoding);
      if (LCode >= 0 && LCode <= 255) LMarked[LCode] = G.Name;
    }
  }
  for (int I = 0; I < 256; ++I) {
    if (LMarked[I]) {
      ANames[I] = LMarked[I];
    } else if (AEncoding == peWinAnsi) {
      ANames[I] = I < 33 ? ".notdef" : I == 160 ? "space" : I == 173 ? "hyphen" : "bullet";
    } else if (AEncoding == peMacRoman && I == 202) {
      ANames[I] = "space";
    } else {
      ANames[I] = ".notdef";
    }
  }
}

void BuildSymbolGlyphNames(TPDFEncodingVector AEncoding, TPDFCharsetNames& ANames) {
  // Clearing comes before the encoding test, so any other encoding leaves the array empty rather
  // than with its old names.
  for (auto& N : ANames) N.clear();
  if (AEncoding != peSymbol) return;
  for (const TSymbolGlyph& G : SymbolCharacterSet)
    if (G.Code >= 0 && G.Code <= 255) ANames[G.Code] = "U+" + IntToHexA(G.Unicode, 4);
}

// Call this after the base names are built, since it overwrites single entries. The items 39
// /quotesingle 96 /grave /a set codes 39, 96 and 97. Missing items and other types are passed over
// without advancing the code.
void ApplyDifferences(TPDFCharsetNames& ANames, const TPDFArray* ADifferences) {
  if (!ADifferences) return;
  int64_t LCode = 0;
  for (int32_t I = 0; I < ADifferences->Count(); ++I) {
    const TPDFObject* LItem = ADifferences->GetItem(I);
    if (!LItem) continue;
    if (LItem->SpyType == 'n') {
      LCode = static_cast<const TPDFNumeric*>(LItem)->AsInteger();
    } else if (LItem->SpyType == 'N') {
      if (LCode >= 0 && LCode <= 255) ANames[LCode] = static_cast<const TPDFName*>(LItem)->FValue;
      // The code advances even when the name was not stored: starting from -1, the first name is
      // dropped and the second lands on code 0.
      ++LCode;
    }
  }
}

void EncodingToUnicode(const TPDFCharsetNames& ANames, TPDFCharsetWide& AChars) {
  // Empty names are fine here: they give 0, like unknown ones.
  for (int I = 0; I < 256; ++I) AChars[I] = static_cast<char16_t>(GlyphNameToUnicode(ANames[I]));
}

void EncodingToByteCodes(const TPDFCharsetNames& ANames, TPDFCharsetNames& ACodes) {
  for (int I = 0; I < 256; ++I) {
    const ByteString& LName = ANames[I];
    uint8_t LCode = UnicodeToWinAnsiCode(GlyphNameToUnicode(LName));
    // Tried only when the glyph list led to no code. "CID:65" gives 65, the code of "A".
    if (LCode == 0 && LName.compare(0, 4, "CID:") == 0) {
      // The rest is a decimal Unicode value; a name that is no number, or
      // one beyond 16 bits, has no code (glyph names come from files).
      const int64_t LValue = StrToInt64DefA(std::string_view(LName).substr(4), -1);
      if (LValue >= 0 && LValue <= 0xFFFF) LCode = UnicodeToWinAnsiCode(static_cast<uint16_t>(LValue));
    }
    // Each entry is exactly one byte long, a zero byte where there is no code, so it is never an
    // empty string.
    ACodes[I] = ByteString(1, static_cast<char>(LCode));
  }
}

void StandardFontWidths(int32_t AFont, const TPDFCharsetNames& ANames, TPDFCharsetWidths& AWidths) {
  if (AFont >= sfCourier && AFont <= sfTimesBoldItalic) {
    for (int I = 0; I < 256; ++I) {
      const int32_t LNumber = LatinGlyphNumber(ANames[I]);
      // Font and glyph numbers both count from 1, hence the two subtractions; glyph number 0 means
      // the name is unknown.
      AWidths[I] = LNumber > 0 ? StandardLatinWidths[AFont - 1][LNumber - 1] : 750.0;
    }
  } else if (AFont == sfSymbol) {
    for (int I = 0; I < 256; ++I) {
      const TSymbolGlyph* G = FindByName(SymbolCharacterSet, ANames[I]);
      AWidths[I] = G ? G->Width : 750.0;
    }
  }
}

void UnicodeToGlyphName(uint16_t AValue, ByteString& AName) {
  // The tables are ordered by name, not by value, so both are scanned from the start. The Latin
  // set goes first and wins for characters that both sets have.
  for (const TLatinGlyph& G : LatinCharacterSet)
    if (G.Unicode == AValue) {
      AName = G.Name;
      return;
    }
  for (const TSymbolGlyph& G : SymbolCharacterSet)
    if (G.Unicode == AValue) {
      AName = G.Name;
      return;
    }
}

uint8_t UnicodeToWinAnsiCode(uint16_t AValue) {
  // The first glyph with the value decides: if it has no WinAnsi code the result is 0, and later
  // glyphs with the same value are not tried.
  for (const TLatinGlyph& G : LatinCharacterSet)
    if (G.Unicode == AValue) return G.Win > 0 ? static_cast<uint8_t>(G.Win) : 0;
  return 0;
}

int32_t LatinGlyphNumber(std::string_view AName) {
  const TLatinGlyph* G = FindByName(LatinCharacterSet, AName);
  // The number doubles as the column of StandardLatinWidths, so the order of the Latin set and
  // that of the width table must change together.
  return G ? static_cast<int32_t>(G - LatinCharacterSet) + 1 : 0;
}

// Inflates the font anew on every call, unlike GlyphListData, so a caller needing it repeatedly
// should keep the result. Empty when the resource is missing.
ByteString LoadDingbatsFontData() {
  const TZembraResource* R = FindRCData(kResDingbatsFont);
  return R ? FlateDecompress(R->View()) : ByteString();
}

const TZembraStringList& GetFontFamilyList(int32_t ACharSet) {
  struct TCached {
    std::vector<std::u16string> Families;
    TZembraStringList List;
  };
  static std::mutex Lock;
  static std::map<int32_t, std::unique_ptr<TCached>> Cache;
  // The font layer keeps its own list per character set; this one is made
  // again only when that list has changed.
  std::vector<std::u16string> Families = platform::GetFontFamilyList(ACharSet);
  std::lock_guard<std::mutex> Guard(Lock);
  std::unique_ptr<TCached>& Entry = Cache[ACharSet];
  if (!Entry) Entry = std::make_unique<TCached>();
  // Comparing with the stored families avoids converting every name again on each call.
  if (Entry->List.Count() == 0 || Entry->Families != Families) {
    Entry->Families = std::move(Families);
    // Entries are never removed, so a returned reference stays valid, but a changed set of
    // families refills the same list in place. Do not hold on to its items across calls.
    Entry->List.Clear();
    for (const std::u16string& Name : Entry->Families) Entry->List.Add(WideToUTF8(Name));
  }
  return Entry->List;
}

}  // namespace zembra
