/*
 * Finds font faces through fontconfig and reads their metrics, widths, outlines, kerning and
 * tables through FreeType, with measures scaled to thousandths of the em. Matching fills a
 * TFontFace, whose file name and face index are what the reading functions later use to get an
 * FT_Face from a small cache. The cache, the fontconfig configuration and the name lists sit in
 * one TFontState behind one recursive lock, and a borrowed FT_Face may be used only while that
 * lock is held. Adding or removing a private font file changes the configuration and throws the
 * cached lists away, so the next query builds them anew.
 */
#include "platform/FontServices.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/CodePages.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------
// Text helpers

std::u16string Utf8ToWide(std::string_view A) {
  std::u16string LResult;
  LResult.reserve(A.size());
  size_t I = 0;
  while (I < A.size()) {
    const uint8_t B = static_cast<uint8_t>(A[I]);
    char32_t C = 0xFFFD;
    size_t LLen = 1;
    if (B < 0x80) {
      C = B;
    } else if ((B & 0xE0) == 0xC0) {
      LLen = 2;
      C = B & 0x1F;
    } else if ((B & 0xF0) == 0xE0) {
      LLen = 3;
      C = B & 0x0F;
    } else if ((B & 0xF8) == 0xF0) {
      LLen = 4;
      C = B & 0x07;
    } else {
      LLen = 0;
    }
    // A stray byte or a sequence cut off by the end of the text costs one U+FFFD and one byte, and
    // decoding resumes at the very next byte. A text ending in E2 82 therefore yields two
    // replacement characters.
    if (LLen == 0 || I + LLen > A.size()) {
      LResult.push_back(u'\uFFFD');
      ++I;
      continue;
    }
    bool LValid = true;
    for (size_t K = 1; K < LLen; ++K) {
      const uint8_t LNext = static_cast<uint8_t>(A[I + K]);
      if ((LNext & 0xC0) != 0x80) LValid = false;
      // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x02 to 0x82 and
      // then to 0x20AC.
      C = (C << 6) | (LNext & 0x3F);
    }
    if (!LValid || C > 0x10FFFF) {
      LResult.push_back(u'\uFFFD');
      ++I;
      continue;
    }
    I += LLen;
    if (C >= 0x10000) {
      // Units above the basic plane are split into a surrogate pair: U+1F600 leaves 0xF600, whose
      // upper ten bits give 0xD83D and whose lower ten give 0xDE00.
      C -= 0x10000;
      LResult.push_back(static_cast<char16_t>(0xD800 + (C >> 10)));
      LResult.push_back(static_cast<char16_t>(0xDC00 + (C & 0x3FF)));
    } else {
      LResult.push_back(static_cast<char16_t>(C));
    }
  }
  return LResult;
}

std::string WideToUtf8(std::u16string_view A) {
  std::string LResult;
  LResult.reserve(A.size());
  for (size_t I = 0; I < A.size(); ++I) {
    char32_t C = A[I];
    if (C >= 0xD800 && C < 0xDC00 && I + 1 < A.size() && A[I + 1] >= 0xDC00 && A[I + 1] < 0xE000) {
      C = 0x10000 + ((C - 0xD800) << 10) + (A[I + 1] - 0xDC00);
      ++I;
    }
    if (C < 0x80) {
      LResult.push_back(static_cast<char>(C));
    } else if (C < 0x800) {
      LResult.push_back(static_cast<char>(0xC0 | (C >> 6)));
      LResult.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
      LResult.push_back(static_cast<char>(0xE0 | (C >> 12)));
      LResult.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      LResult.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else {
      LResult.push_back(static_cast<char>(0xF0 | (C >> 18)));
      LResult.push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
      LResult.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      LResult.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    }
  }
  return LResult;
}

// Family names compare as fontconfig compares them: without regard to case
// (ASCII) and ignoring blanks.
std::string FamilyKey(std::string_view A) {
  // Both sides of a comparison must pass through this key: "DejaVu Sans" and "dejavu sans" both
  // become "dejavusans". Bytes of non-ASCII letters are copied as they are.
  std::string LKey;
  for (const char C : A) {
    if (C == ' ') continue;
    LKey.push_back((C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C);
  }
  return LKey;
}

// Turns font units into thousandths of the em, rounded to the nearest integer: 1229 units at 2048
// per em give 600.1, so 600. An em size of zero or less gives 0 instead of a division by zero.
int32_t Scale(double AValue, int32_t AUnitsPerEm) {
  if (AUnitsPerEm <= 0) return 0;
  return static_cast<int32_t>(std::lround(AValue * 1000.0 / AUnitsPerEm));
}

// ---------------------------------------------------------------------------
// Character sets

struct TCharsetInfo {
  int Charset;
  // Zero means that the row fixes no code page. CodePageFromCharset replaces it for the default
  // charset and passes it on for the symbol charset.
  int CodePage;
  const char* Lang;        // a fontconfig language the set serves, or null
  const char32_t* Probe;   // characters a face must have when there is no language
};

// The closing 0 ends the probe loop in PatternServesCharset, so a probe list must not lose it.
const char32_t kOEMProbe[] = {0x2500, 0x2502, 0x2591, 0x00C7, 0};
const char32_t kLatinProbe[] = {U'A', U'z', 0x00E9, 0};

// PatternServesCharset uses Lang when there is one and Probe otherwise. A row with neither needs
// its own case ahead of the probe loop, as the default and symbol charsets have, because that loop
// reads through Probe without a null check.
const TCharsetInfo kCharsets[] = {
    {kAnsiCharset, 1252, nullptr, kLatinProbe},
    {kDefaultCharset, 0, nullptr, nullptr},
    {kSymbolCharset, 0, nullptr, nullptr},
    {kMacCharset, 10000, nullptr, kLatinProbe},
    {kShiftJISCharset, 932, "ja", nullptr},
    {kHangulCharset, 949, "ko", nullptr},
    {kJohabCharset, 1361, "ko", nullptr},
    {kGB2312Charset, 936, "zh-cn", nullptr},
    {kChineseBig5Charset, 950, "zh-tw", nullptr},
    {kGreekCharset, 1253, "el", nullptr},
    {kTurkishCharset, 1254, "tr", nullptr},
    {kVietnameseCharset, 1258, "vi", nullptr},
    {kHebrewCharset, 1255, "he", nullptr},
    {kArabicCharset, 1256, "ar", nullptr},
    {kBalticCharset, 1257, "lt", nullptr},
    {kRussianCharset, 1251, "ru", nullptr},
    {kThaiCharset, 874, "th", nullptr},
    {kEastEuropeCharset, 1250, "pl", nullptr},
    {kOEMCharset, 437, nullptr, kOEMProbe},
};

// Null for a charset outside the table. CodePageFromCharset then answers 0, GetFontFamilyList an
// empty list, and MatchFontFace simply searches without a language.
const TCharsetInfo* FindCharset(int ACharset) {
  for (const auto& LInfo : kCharsets)
    if (LInfo.Charset == ACharset) return &LInfo;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The one lock and the state behind it

struct TFaceKey {
  // The index belongs to the key because a collection file holds several faces under one file
  // name.
  std::string FileName;
  int32_t Index;
  bool operator<(const TFaceKey& A) const {
    return FileName != A.FileName ? FileName < A.FileName : Index < A.Index;
  }
};

constexpr size_t kFaceCacheLimit = 24;

struct TFontState {
  // Recursive because a function holding the lock may call another that takes it, as
  // AddPrivateFontFile does with GetFontFileFaces.
  std::recursive_mutex Lock;
  FT_Library Library = nullptr;
  FcConfig* Config = nullptr;
  // Open faces, most recently used last.
  std::vector<std::pair<TFaceKey, FT_Face>> Faces;
  std::map<int, std::vector<std::u16string>> FamilyLists;
  // Kept apart from the set itself, so that a system without usable fonts is not listed again on
  // each call just because the set is empty.
  bool NamesLoaded = false;
  std::set<std::string> InstalledNames;  // family and full names, FamilyKey form
  std::map<std::string, int> PrivateFiles;  // registration counts

  TFontState() {
    // Either library may fail to start. The null pointer is kept and tested later: OpenFace then
    // returns no face, and the functions that search or list fonts report nothing found.
    if (FT_Init_FreeType(&Library) != 0) Library = nullptr;
    // This configuration belongs to the state and is not fontconfig's current one, so fontconfig
    // calls that search or change fonts must be given it explicitly.
    Config = FcInitLoadConfigAndFonts();
  }
  ~TFontState() {
    // Faces go before the library, since FT_Done_FreeType would release them itself and leave
    // these pointers dangling.
    for (auto& LEntry : Faces) FT_Done_Face(LEntry.second);
    if (Library) FT_Done_FreeType(Library);
    if (Config) FcConfigDestroy(Config);
  }
  // Must follow each change to the set of private fonts. Open faces may stay, because they are
  // keyed by file and not by what fontconfig lists.
  void ForgetLists() {
    FamilyLists.clear();
    NamesLoaded = false;
    InstalledNames.clear();
  }

  FT_Face OpenFace(const std::string& AFileName, int32_t AIndex) {
    // The returned face is owned by the cache. The caller must hold the lock and must not keep the
    // pointer afterwards or call FT_Done_Face on it, because a later call may evict and close it.
    if (!Library || AFileName.empty() || AIndex < 0) return nullptr;
    for (size_t I = 0; I < Faces.size(); ++I) {
      if (Faces[I].first.FileName == AFileName && Faces[I].first.Index == AIndex) {
        // Copied before the erase, which shifts the following entries down and would make a
        // reference name another face. Moving the entry to the back keeps the front as the one
        // unused for longest.
        auto LEntry = Faces[I];
        Faces.erase(Faces.begin() + static_cast<std::ptrdiff_t>(I));
        Faces.push_back(LEntry);
        return LEntry.second;
      }
    }
    FT_Face LFace = nullptr;
    if (FT_New_Face(Library, AFileName.c_str(), AIndex, &LFace) != 0) return nullptr;
    // Room is made only after the new face has opened, so a file that cannot be read does not push
    // a usable face out of the cache.
    if (Faces.size() >= kFaceCacheLimit) {
      FT_Done_Face(Faces.front().second);
      Faces.erase(Faces.begin());
    }
    Faces.push_back({TFaceKey{AFileName, AIndex}, LFace});
    return LFace;
  }
};

// Made on first use and never taken down: at exit the system frees the
// faces, mappings and fontconfig's tables at once, faster than closing them
// one by one (and no thread still using fonts meets a destroyed state).
// Under the leak checker, which cannot follow fontconfig's internal
// references, it is taken down at exit.
TFontState& State() {
#if defined(__SANITIZE_ADDRESS__)
  static TFontState LState;
  return LState;
#else
  // A local static is set up once even when several threads arrive together. That matters here
  // because the lock lives inside the object and cannot guard its own creation.
  static TFontState* const LState = new TFontState;
  return *LState;
#endif
}

using TGuard = std::lock_guard<std::recursive_mutex>;

// ---------------------------------------------------------------------------
// fontconfig patterns

std::string PatternString(FcPattern* APattern, const char* AObject, int AIndex = 0) {
  // The text belongs to the pattern, so it is copied and outlives it. A missing value and an index
  // past the last one both give an empty string, which PatternHasFamily and IsFontFaceInstalled
  // use as the end of their loops.
  FcChar8* LValue = nullptr;
  if (FcPatternGetString(APattern, AObject, AIndex, &LValue) != FcResultMatch || !LValue) return {};
  return reinterpret_cast<const char*>(LValue);
}

// Leaves out formats such as Type 1 that have no sfnt tables. A bare CFF file also reports "CFF",
// so the matching functions test FT_IS_SFNT once more after opening the face.
bool IsSfntFormat(FcPattern* APattern) {
  const std::string LFormat = PatternString(APattern, FC_FONTFORMAT);
  return LFormat == "TrueType" || LFormat == "CFF";
}

// Copies what is needed out of the pattern, so the result stays valid once the pattern is
// destroyed. Properties the pattern lacks keep the defaults of TFontFace.
TFontFace FaceFromPattern(FcPattern* APattern) {
  TFontFace LFace;
  LFace.FileName = PatternString(APattern, FC_FILE);
  int LIndex = 0;
  if (FcPatternGetInteger(APattern, FC_INDEX, 0, &LIndex) == FcResultMatch) LFace.FaceIndex = LIndex;
  LFace.Family = Utf8ToWide(PatternString(APattern, FC_FAMILY));
  LFace.Style = Utf8ToWide(PatternString(APattern, FC_STYLE));
  LFace.FullName = Utf8ToWide(PatternString(APattern, FC_FULLNAME));
  LFace.PostScriptName = PatternString(APattern, FC_POSTSCRIPT_NAME);
  int LWeight = FC_WEIGHT_REGULAR;
  // Demibold and heavier count as bold, and below any slant other than roman counts as italic, so
  // oblique faces do too. MatchFontFace compares these flags with the requested style when it
  // looks for private fonts.
  if (FcPatternGetInteger(APattern, FC_WEIGHT, 0, &LWeight) == FcResultMatch) LFace.Bold = LWeight >= FC_WEIGHT_DEMIBOLD;
  int LSlant = FC_SLANT_ROMAN;
  if (FcPatternGetInteger(APattern, FC_SLANT, 0, &LSlant) == FcResultMatch) LFace.Italic = LSlant != FC_SLANT_ROMAN;
  return LFace;
}

bool PatternHasFamily(FcPattern* APattern, const std::string& AKey) {
  // A face may carry several family names, for instance in different languages, so each is tried
  // until the list runs out.
  for (int I = 0;; ++I) {
    const std::string LFamily = PatternString(APattern, FC_FAMILY, I);
    if (LFamily.empty()) return false;
    if (FamilyKey(LFamily) == AKey) return true;
  }
}

bool PatternServesCharset(FcPattern* APattern, const TCharsetInfo& AInfo) {
  if (AInfo.Charset == kDefaultCharset) return true;
  if (AInfo.Charset == kSymbolCharset) {
    // A symbol map, or the symbol bit of the OS/2 code-page ranges.
    FcBool LSymbol = FcFalse;
    if (FcPatternGetBool(APattern, FC_SYMBOL, 0, &LSymbol) == FcResultMatch && LSymbol) return true;
    int LIndex = 0;
    FcPatternGetInteger(APattern, FC_INDEX, 0, &LIndex);
    FT_Face LFace = State().OpenFace(PatternString(APattern, FC_FILE), LIndex);
    const auto* LOS2 = LFace ? static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(LFace, FT_SFNT_OS2)) : nullptr;
    // FreeType marks a missing OS/2 table with version 0xFFFF, and the code-page ranges exist only
    // from version 1 on. Bit 31 of the first range is the symbol bit.
    return LOS2 && LOS2->version != 0xFFFF && LOS2->version >= 1 && (LOS2->ulCodePageRange1 & 0x80000000u) != 0;
  }
  if (AInfo.Lang) {
    FcLangSet* LLangs = nullptr;
    if (FcPatternGetLangSet(APattern, FC_LANG, 0, &LLangs) != FcResultMatch || !LLangs) return false;
    // Only an exact match counts. A face for another territory of the same language, such as zh-tw
    // when zh-cn is wanted, gives a different result and is turned down.
    return FcLangSetHasLang(LLangs, reinterpret_cast<const FcChar8*>(AInfo.Lang)) == FcLangEqual;
  }
  FcCharSet* LChars = nullptr;
  if (FcPatternGetCharSet(APattern, FC_CHARSET, 0, &LChars) != FcResultMatch || !LChars) return false;
  // One missing probe character rules the face out. The character set, like the language set
  // above, belongs to the pattern and is not freed here.
  for (const char32_t* C = AInfo.Probe; *C; ++C)
    if (!FcCharSetHasChar(LChars, *C)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// FreeType faces

enum class TMapKind { kNone, kUnicode, kSymbol };

TMapKind SelectMap(FT_Face AFace) {
  // The choice is stored in the face as its current map, and GlyphOf looks characters up there.
  // Run this before GlyphOf in each operation, since the cached face keeps whatever map was set
  // last. A face with neither a Unicode nor a symbol map uses its first map under the symbol
  // rules.
  if (FT_Select_Charmap(AFace, FT_ENCODING_UNICODE) == 0) return TMapKind::kUnicode;
  if (FT_Select_Charmap(AFace, FT_ENCODING_MS_SYMBOL) == 0) return TMapKind::kSymbol;
  if (AFace->num_charmaps > 0 && FT_Set_Charmap(AFace, AFace->charmaps[0]) == 0) return TMapKind::kSymbol;
  return TMapKind::kNone;
}

uint32_t GlyphOf(FT_Face AFace, TMapKind AKind, char32_t AChar) {
  if (AKind == TMapKind::kNone) return 0;
  FT_UInt LGlyph = FT_Get_Char_Index(AFace, AChar);
  // Symbol fonts often keep their characters at 0xF000 plus the byte. If 0x41 has no glyph, 0xF041
  // is tried, and a request for 0xF041 falls back to 0x41. A result of 0 means that there is no
  // glyph.
  if (LGlyph == 0 && AKind == TMapKind::kSymbol) {
    if (AChar < 0x100)
      LGlyph = FT_Get_Char_Index(AFace, 0xF000 + AChar);
    else if (AChar >= 0xF000 && AChar <= 0xF0FF)
      LGlyph = FT_Get_Char_Index(AFace, AChar - 0xF000);
  }
  return LGlyph;
}

// The fallback of 1000 keeps later divisions valid and makes Scale leave the values as they are.
int32_t UnitsPerEm(FT_Face AFace) { return AFace->units_per_EM > 0 ? AFace->units_per_EM : 1000; }

int32_t AdvanceOf(FT_Face AFace, uint32_t AGlyph) {
  // An index beyond the last glyph is measured as glyph 0, the font's missing-character glyph.
  if (AGlyph >= static_cast<uint32_t>(AFace->num_glyphs)) AGlyph = 0;
  FT_Fixed LAdvance = 0;
  if (FT_Get_Advance(AFace, AGlyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &LAdvance) != 0) return 0;
  return Scale(static_cast<double>(LAdvance), UnitsPerEm(AFace));
}

std::string LoadTable(FT_Face AFace, FT_ULong ATag) {
  FT_ULong LLength = 0;
  // With a null buffer FreeType only reports the length, which sizes the string for the second
  // call. A missing table and an empty one both come back as an empty string.
  if (FT_Load_Sfnt_Table(AFace, ATag, 0, nullptr, &LLength) != 0 || LLength == 0) return {};
  std::string LData(LLength, '\0');
  if (FT_Load_Sfnt_Table(AFace, ATag, 0, reinterpret_cast<FT_Byte*>(LData.data()), &LLength) != 0) return {};
  LData.resize(LLength);
  return LData;
}

bool FileIsCollection(const std::string& AFileName) {
  std::FILE* LFile = std::fopen(AFileName.c_str(), "rb");
  if (!LFile) return false;
  char LHead[4] = {};
  const bool LRead = std::fread(LHead, 1, 4, LFile) == 4;
  std::fclose(LFile);
  // Collection files open with the four letters "ttcf". A file that cannot be opened or has fewer
  // than four bytes counts as no collection.
  return LRead && std::string_view(LHead, 4) == "ttcf";
}

// The file in one buffer of its size, read at once (a file that grows while
// it is read is read to its end).
std::string ReadWholeFile(const std::string& AFileName) {
  std::string LData;
  const int LHandle = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (LHandle < 0) return LData;
  struct stat LInfo {};
  // The reported size is used only for regular files, since pipes and devices give no useful one.
  // Those, and files reported as empty, start with a 64 KB buffer.
  size_t LSize = ::fstat(LHandle, &LInfo) == 0 && S_ISREG(LInfo.st_mode) ? static_cast<size_t>(LInfo.st_size) : 0;
  LData.resize(LSize > 0 ? LSize : 65536);
  size_t LFilled = 0;
  for (;;) {
    if (LFilled == LData.size()) {
      // Full: a small read tells whether the file goes on before the buffer grows.
      char LMore[4096];
      ssize_t LExtra;
      do LExtra = ::read(LHandle, LMore, sizeof LMore);
      while (LExtra < 0 && errno == EINTR);
      if (LExtra <= 0) break;
      LData.resize(LData.size() * 2);
      std::memcpy(LData.data() + LFilled, LMore, static_cast<size_t>(LExtra));
      LFilled += static_cast<size_t>(LExtra);
      continue;
    }
    const ssize_t LRead = ::read(LHandle, LData.data() + LFilled, LData.size() - LFilled);
    if (LRead < 0 && errno == EINTR) continue;
    if (LRead <= 0) break;
    LFilled += static_cast<size_t>(LRead);
  }
  ::close(LHandle);
  // Cuts the buffer to the bytes really read, as it may be larger than the content, for example
  // when the starting size was only a guess.
  LData.resize(LFilled);
  return LData;
}

// Writes in big-endian order, as sfnt files require: 0x1234 is stored as 12 34. It overwrites
// bytes in place, so the string must already reach past AAt + 1.
void PutU16(std::string& AData, size_t AAt, uint32_t AValue) {
  AData[AAt] = static_cast<char>((AValue >> 8) & 0xFF);
  AData[AAt + 1] = static_cast<char>(AValue & 0xFF);
}

void PutU32(std::string& AData, size_t AAt, uint32_t AValue) {
  PutU16(AData, AAt, AValue >> 16);
  PutU16(AData, AAt + 2, AValue & 0xFFFF);
}

uint32_t TableChecksum(std::string_view AData) {
  uint32_t LSum = 0;
  // Adds big-endian 32-bit words with wraparound, reading missing bytes at the end as zero. The
  // bytes 00 01 00 00 80 give 0x00010000 + 0x80000000 = 0x80010000.
  for (size_t I = 0; I < AData.size(); I += 4) {
    uint32_t LWord = 0;
    for (size_t K = 0; K < 4; ++K)
      LWord = (LWord << 8) | (I + K < AData.size() ? static_cast<uint8_t>(AData[I + K]) : 0u);
    LSum += LWord;
  }
  return LSum;
}

// A stand-alone sfnt file from the tables of one face.
std::string BuildFontProgram(FT_Face AFace) {
  FT_ULong LCount = 0;
  // Called without a tag, FreeType reports the number of tables. More than 0xFFFF would not fit
  // the 16-bit count in the header.
  if (FT_Sfnt_Table_Info(AFace, 0, nullptr, &LCount) != 0 || LCount == 0 || LCount > 0xFFFF) return {};
  std::vector<std::pair<FT_ULong, std::string>> LTables;
  bool LHasCFF = false;
  for (FT_UInt I = 0; I < LCount; ++I) {
    FT_ULong LTag = 0;
    FT_ULong LLength = 0;
    if (FT_Sfnt_Table_Info(AFace, I, &LTag, &LLength) != 0) continue;
    if (LTag == TTAG_CFF || LTag == TTAG_CFF2) LHasCFF = true;
    LTables.emplace_back(LTag, LoadTable(AFace, LTag));
  }
  // Readers may look tables up by binary search, so the directory has to be in ascending order of
  // tag.
  std::sort(LTables.begin(), LTables.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  const uint32_t LNum = static_cast<uint32_t>(LTables.size());
  uint32_t LPower = 1;
  uint32_t LSelector = 0;
  // Finds the largest power of two not above the table count, for the search fields of the header.
  // Twelve tables give LPower 8 and LSelector 3, so the fields become 128, 3 and 192 - 128 = 64.
  while (LPower * 2 <= LNum) {
    LPower *= 2;
    ++LSelector;
  }
  // Header and directory are reserved first, so LOut.size() is the true file offset of each table
  // as it is appended, and the entries can be filled in along the way.
  std::string LOut(12 + 16 * static_cast<size_t>(LNum), '\0');
  PutU32(LOut, 0, LHasCFF ? 0x4F54544Fu : 0x00010000u);
  PutU16(LOut, 4, LNum);
  PutU16(LOut, 6, LPower * 16);
  PutU16(LOut, 8, LSelector);
  PutU16(LOut, 10, LNum * 16 - LPower * 16);
  size_t LHeadAt = 0;
  for (uint32_t I = 0; I < LNum; ++I) {
    const auto& [LTag, LData] = LTables[I];
    const size_t LEntry = 12 + 16 * static_cast<size_t>(I);
    if (LTag == TTAG_head && LData.size() >= 12) LHeadAt = LOut.size();
    PutU32(LOut, LEntry, static_cast<uint32_t>(LTag));
    PutU32(LOut, LEntry + 8, static_cast<uint32_t>(LOut.size()));
    PutU32(LOut, LEntry + 12, static_cast<uint32_t>(LData.size()));
    std::string LPadded = LData;
    // The checksum field inside "head" must count as zero both in the table's own sum and in the
    // sum over the whole file, so it is cleared in the copy before either is taken.
    if (LTag == TTAG_head && LPadded.size() >= 12) PutU32(LPadded, 8, 0);
    PutU32(LOut, LEntry + 4, TableChecksum(LPadded));
    LOut += LPadded;
    // Tables start on multiples of four. A 54-byte table gets two zero bytes, while its directory
    // entry keeps the true length of 54.
    LOut.append((4 - LOut.size() % 4) % 4, '\0');
  }
  // Once this is stored, the words of the whole file add up to 0xB1B0AFBA. It has to come last,
  // because any later change would spoil the sum. Zero can mean "no head table", as offset 0
  // always holds the header.
  if (LHeadAt) PutU32(LOut, LHeadAt + 8, 0xB1B0AFBAu - TableChecksum(LOut));
  return LOut;
}

void FillOutline(FT_Face AFace, TGlyphOutline& AOutline) {
  struct TContext {
    TGlyphOutline* Outline;
    double Factor;
    // The end of the previous segment in unscaled font units. FreeType passes only the control and
    // end points, but the conversion of a quadratic curve needs its start as well, so each
    // callback updates this.
    FT_Vector Current;
    TOutlinePoint Point(double AX, double AY) const { return {AX * Factor, AY * Factor}; }
  };
  TContext LContext{&AOutline, 1000.0 / UnitsPerEm(AFace), {0, 0}};
  FT_Outline_Funcs LFuncs{};
  LFuncs.move_to = [](const FT_Vector* ATo, void* AUser) -> int {
    auto* C = static_cast<TContext*>(AUser);
    C->Outline->Contours.push_back({C->Point(ATo->x, ATo->y), {}});
    C->Current = *ATo;
    return 0;
  };
  LFuncs.line_to = [](const FT_Vector* ATo, void* AUser) -> int {
    auto* C = static_cast<TContext*>(AUser);
    // A segment needs an open contour, as back() on an empty list is undefined. The nonzero result
    // makes FreeType stop the walk.
    if (C->Outline->Contours.empty()) return 1;
    TOutlineSegment LSegment;
    LSegment.End = C->Point(ATo->x, ATo->y);
    C->Outline->Contours.back().Segments.push_back(LSegment);
    C->Current = *ATo;
    return 0;
  };
  LFuncs.conic_to = [](const FT_Vector* AControl, const FT_Vector* ATo, void* AUser) -> int {
    auto* C = static_cast<TContext*>(AUser);
    if (C->Outline->Contours.empty()) return 1;
    // The quadratic (P0, Q, P2) is the cubic (P0, P0 + 2/3 (Q - P0), P2 + 2/3 (Q - P2), P2).
    const double P0X = C->Current.x, P0Y = C->Current.y;
    const double QX = AControl->x, QY = AControl->y;
    const double P2X = ATo->x, P2Y = ATo->y;
    TOutlineSegment LSegment;
    LSegment.Curve = true;
    // Along one axis, with P0 = 0, Q = 300 and P2 = 600, the two cubic controls land at 200 and
    // 400. Scaling comes after the arithmetic, through Point.
    LSegment.Control1 = C->Point(P0X + 2.0 / 3.0 * (QX - P0X), P0Y + 2.0 / 3.0 * (QY - P0Y));
    LSegment.Control2 = C->Point(P2X + 2.0 / 3.0 * (QX - P2X), P2Y + 2.0 / 3.0 * (QY - P2Y));
    LSegment.End = C->Point(P2X, P2Y);
    C->Outline->Contours.back().Segments.push_back(LSegment);
    C->Current = *ATo;
    return 0;
  };
  LFuncs.cubic_to = [](const FT_Vector* AControl1, const FT_Vector* AControl2, const FT_Vector* ATo,
                       void* AUser) -> int {
    auto* C = static_cast<TContext*>(AUser);
    if (C->Outline->Contours.empty()) return 1;
    TOutlineSegment LSegment;
    LSegment.Curve = true;
    LSegment.Control1 = C->Point(AControl1->x, AControl1->y);
    LSegment.Control2 = C->Point(AControl2->x, AControl2->y);
    LSegment.End = C->Point(ATo->x, ATo->y);
    C->Outline->Contours.back().Segments.push_back(LSegment);
    C->Current = *ATo;
    return 0;
  };
  // Walks the outline in the face's glyph slot, so the wanted glyph must have been loaded just
  // before. The zeroed shift and delta in LFuncs leave the coordinates unchanged.
  FT_Outline_Decompose(&AFace->glyph->outline, &LFuncs, &LContext);
}

bool OutlineOfGlyph(FT_Face AFace, uint32_t AGlyph, TGlyphOutline& AOutline) {
  AOutline = TGlyphOutline();
  if (AGlyph >= static_cast<uint32_t>(AFace->num_glyphs)) return false;
  if (FT_Load_Glyph(AFace, AGlyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  AOutline.Advance = AFace->glyph->advance.x * 1000.0 / UnitsPerEm(AFace);
  // A glyph that loads in another format still succeeds, with its advance and no contours. A blank
  // glyph such as the space likewise ends up with an advance alone.
  if (AFace->glyph->format == FT_GLYPH_FORMAT_OUTLINE) FillOutline(AFace, AOutline);
  return true;
}

// The character of one byte of a code page (0 when the byte has none here).
char32_t ByteChar(int ACodePage, uint8_t AByte) {
  // Support is checked first because CodePageToWide would quietly read an unsupported page through
  // the current one. For page 932, byte 0x41 therefore gives 'A' and byte 0x82 gives 0.
  if (ACodePage > 0 && IsCodePageSupported(ACodePage)) return CodePageToWide(ACodePage, std::string(1, static_cast<char>(AByte)))[0];
  return AByte < 0x80 ? AByte : 0;
}

// The "kern" table's horizontal format 0 pairs, by glyph, summed over subtables.
std::map<std::pair<uint16_t, uint16_t>, int32_t> ReadKernTable(std::string_view AData) {
  std::map<std::pair<uint16_t, uint16_t>, int32_t> LPairs;
  // Reads a big-endian 16-bit value without a bounds check, so each use below must first make sure
  // that both bytes lie inside AData.
  auto LU16 = [&](size_t AAt) -> uint32_t {
    return (static_cast<uint8_t>(AData[AAt]) << 8) | static_cast<uint8_t>(AData[AAt + 1]);
  };
  if (AData.size() < 4 || LU16(0) != 0) return LPairs;  // only the OpenType (version 0) layout
  const uint32_t LTables = LU16(2);
  size_t LAt = 4;
  for (uint32_t T = 0; T < LTables && LAt + 6 <= AData.size(); ++T) {
    const uint32_t LLength = LU16(LAt + 2);
    const uint32_t LCoverage = LU16(LAt + 4);
    // The 16-bit length overflows for large subtables; the last one runs to
    // the end of the table.
    size_t LEnd = (T + 1 == LTables) ? AData.size() : std::min(AData.size(), LAt + LLength);
    if (LEnd < LAt + 6) break;
    const bool LHorizontal = (LCoverage & 1) != 0;
    const bool LMinimum = (LCoverage & 2) != 0;
    const bool LCrossStream = (LCoverage & 4) != 0;
    const bool LOverride = (LCoverage & 8) != 0;
    // Format 0 has a 6-byte subtable header and 8 more bytes before the first pair, hence the 14.
    // Minimum values and cross-stream kerning are not plain horizontal adjustments and are left
    // out.
    if ((LCoverage >> 8) == 0 && LHorizontal && !LMinimum && !LCrossStream && LAt + 14 <= LEnd) {
      const uint32_t LCount = LU16(LAt + 6);
      const size_t LFirst = LAt + 14;
      // A pair takes six bytes. The stated count is capped by the pairs that fit, so a count too
      // large for the data cannot lead past its end.
      const size_t LAvailable = (LEnd - LFirst) / 6;
      for (size_t I = 0; I < LCount && I < LAvailable; ++I) {
        const size_t P = LFirst + 6 * I;
        const auto LKey = std::make_pair(static_cast<uint16_t>(LU16(P)), static_cast<uint16_t>(LU16(P + 2)));
        // The cast through 16 signed bits restores negative values: 0xFFB0 becomes -80, which
        // moves the glyphs closer together.
        const int32_t LValue = static_cast<int16_t>(LU16(P + 4));
        if (LOverride)
          LPairs[LKey] = LValue;
        else
          LPairs[LKey] += LValue;
      }
    }
    // A length shorter than the subtable's own header cannot lead to the next one, so reading ends
    // here with the pairs found so far.
    if (LLength < 6) break;
    LAt += LLength;
  }
  return LPairs;
}

}  // namespace

// ---------------------------------------------------------------------------

int CodePageFromCharset(int ACharset) {
  // Tested before the table, whose row for the default charset holds 0. The answer thus follows
  // SetSystemCodePage. Symbol and unknown charsets give 0.
  if (ACharset == kDefaultCharset) return GetSystemCodePage();
  const TCharsetInfo* LInfo = FindCharset(ACharset);
  return LInfo ? LInfo->CodePage : 0;
}

int CharsetFromCodePage(int ACodePage) {
  switch (ACodePage) {
    // Three OEM pages share one charset, while CodePageFromCharset answers 437 for it, so 850 and
    // 852 do not survive a trip there and back.
    case 437: case 850: case 852: return kOEMCharset;
    case 874: return kThaiCharset;
    case 932: return kShiftJISCharset;
    case 936: return kGB2312Charset;
    case 949: return kHangulCharset;
    case 950: return kChineseBig5Charset;
    case 1250: return kEastEuropeCharset;
    case 1251: return kRussianCharset;
    case 1252: return kAnsiCharset;
    case 1253: return kGreekCharset;
    case 1254: return kTurkishCharset;
    case 1255: return kHebrewCharset;
    case 1256: return kArabicCharset;
    case 1257: return kBalticCharset;
    case 1258: return kVietnameseCharset;
    case 1361: return kJohabCharset;
    default: return kDefaultCharset;
  }
}

bool MatchFontFaceForCharacters(std::u32string_view AChars, TFontFace& AFace) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  if (!S.Config || AChars.empty()) return false;
  FcCharSet* LWanted = FcCharSetCreate();
  for (const char32_t C : AChars)
    if (C > 0x20) FcCharSetAddChar(LWanted, C);
  FcPattern* LPattern = FcPatternCreate();
  FcPatternAddCharSet(LPattern, FC_CHARSET, LWanted);
  FcPatternAddBool(LPattern, FC_SCALABLE, FcTrue);
  // The configuration's rules and then the defaults have to be applied to the pattern before
  // FcFontSort, which expects a completed pattern.
  FcConfigSubstitute(S.Config, LPattern, FcMatchPattern);
  FcDefaultSubstitute(LPattern);
  FcResult LResult = FcResultNoMatch;
  // FcFalse keeps the full list. Trimming would drop faces whose characters are already covered by
  // earlier ones, and one of those might be the single face that has them all.
  FcFontSet* LSet = FcFontSort(S.Config, LPattern, FcFalse, nullptr, &LResult);
  bool LFound = false;
  if (LSet) {
    // The first face in fontconfig's order that has every character.
    for (int I = 0; I < LSet->nfont && !LFound; ++I) {
      FcPattern* LFont = LSet->fonts[I];
      if (!IsSfntFormat(LFont)) continue;
      FcCharSet* LHas = nullptr;
      if (FcPatternGetCharSet(LFont, FC_CHARSET, 0, &LHas) != FcResultMatch || !FcCharSetIsSubset(LWanted, LHas))
        continue;
      TFontFace LFace = FaceFromPattern(LFont);
      FT_Face LFTFace = S.OpenFace(LFace.FileName, LFace.FaceIndex);
      // Opening the face proves that the file can still be read and really is an sfnt font. If
      // not, the search moves on, and AFace is written only on success.
      if (!LFTFace || !FT_IS_SFNT(LFTFace)) continue;
      AFace = std::move(LFace);
      LFound = true;
    }
    FcFontSetDestroy(LSet);
  }
  FcPatternDestroy(LPattern);
  FcCharSetDestroy(LWanted);
  return LFound;
}

bool MatchFontFace(std::u16string_view AFamily, bool ABold, bool AItalic, int ACharset, TFontFace& AFace) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  if (!S.Config) return false;
  const std::string LFamily = WideToUtf8(AFamily);
  FcPattern* LPattern = FcPatternCreate();
  // Without a family name the pattern leaves the choice to fontconfig, and the face found is later
  // marked as substituted.
  if (!LFamily.empty()) FcPatternAddString(LPattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(LFamily.c_str()));
  FcPatternAddInteger(LPattern, FC_WEIGHT, ABold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(LPattern, FC_SLANT, AItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(LPattern, FC_SCALABLE, FcTrue);
  const TCharsetInfo* LInfo = FindCharset(ACharset);
  if (LInfo && LInfo->Lang) FcPatternAddString(LPattern, FC_LANG, reinterpret_cast<const FcChar8*>(LInfo->Lang));
  FcConfigSubstitute(S.Config, LPattern, FcMatchPattern);
  FcDefaultSubstitute(LPattern);
  FcResult LResult = FcResultNoMatch;
  FcFontSet* LSet = FcFontSort(S.Config, LPattern, FcFalse, nullptr, &LResult);
  bool LFound = false;
  if (LSet) {
    // A face of that family and style in a privately registered file is
    // taken first (in sort order), so that a font made from a file is that
    // file's font even where an installed font has the same family name.
    const std::string LKey = FamilyKey(LFamily);
    const int LStart = S.PrivateFiles.empty() || LFamily.empty() ? LSet->nfont : 0;
    for (int I = LStart; I < 2 * LSet->nfont && !LFound; ++I) {
      FcPattern* LFont = LSet->fonts[I % LSet->nfont];
      if (!IsSfntFormat(LFont)) continue;
      if (I < LSet->nfont && !PatternHasFamily(LFont, LKey)) continue;
      TFontFace LFace = FaceFromPattern(LFont);
      // The first pass insists on the exact bold and italic flags. A private face in another style
      // is not lost, as the second pass can still take it at its place in the sort order.
      if (I < LSet->nfont &&
          (!S.PrivateFiles.count(LFace.FileName) || LFace.Bold != ABold || LFace.Italic != AItalic))
        continue;
      FT_Face LFTFace = S.OpenFace(LFace.FileName, LFace.FaceIndex);
      if (!LFTFace || !FT_IS_SFNT(LFTFace)) continue;
      // Tells the caller that the face does not carry the requested family name, which happens
      // when fontconfig falls back on another font.
      LFace.Substituted = LFamily.empty() || !PatternHasFamily(LFont, FamilyKey(LFamily));
      AFace = std::move(LFace);
      LFound = true;
    }
    FcFontSetDestroy(LSet);
  }
  FcPatternDestroy(LPattern);
  return LFound;
}

std::vector<TFontFace> GetFontFileFaces(const std::string& AFileName) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  std::vector<TFontFace> LFaces;
  // Starts at 1 so that the first query runs, and that query then stores the file's real number of
  // faces here. A file that fontconfig cannot read as a font yields an empty list.
  int LCount = 1;
  for (int I = 0; I < LCount && I < 4096; ++I) {
    FcPattern* LPattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(AFileName.c_str()), I, nullptr, &LCount);
    if (!LPattern) break;
    LFaces.push_back(FaceFromPattern(LPattern));
    FcPatternDestroy(LPattern);
  }
  return LFaces;
}

bool GetFontMetrics(const TFontFace& AFace, int ACharset, TFontMetrics& AMetrics) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  // Reset before the face is opened, so a failed call leaves default values and not those of an
  // earlier font.
  AMetrics = TFontMetrics();
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  if (!F) return false;
  const int32_t LUnits = UnitsPerEm(F);
  TFontMetrics& M = AMetrics;
  M.UnitsPerEm = LUnits;
  M.GlyphCount = static_cast<int32_t>(F->num_glyphs);
  const auto* LOS2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(F, FT_SFNT_OS2));
  const auto* LHhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(F, FT_SFNT_HHEA));
  const auto* LPost = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(F, FT_SFNT_POST));
  const auto* LHead = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(F, FT_SFNT_HEAD));
  const bool LHasOS2 = LOS2 && LOS2->version != 0xFFFF;
  if (LHasOS2) {
    M.Ascent = Scale(LOS2->sTypoAscender, LUnits);
    M.Descent = Scale(LOS2->sTypoDescender, LUnits);
    M.LineGap = Scale(LOS2->sTypoLineGap, LUnits);
    M.WinAscent = Scale(LOS2->usWinAscent, LUnits);
    M.WinDescent = Scale(LOS2->usWinDescent, LUnits);
    M.AveCharWidth = Scale(LOS2->xAvgCharWidth, LUnits);
    M.Weight = LOS2->usWeightClass;
    M.EmbeddingFlags = LOS2->fsType;
    // The two heights exist in the table only from version 2 on. For older versions they stay at
    // their defaults and are measured from glyphs further down.
    if (LOS2->version >= 2) {
      M.CapHeight = Scale(LOS2->sCapHeight, LUnits);
      M.XHeight = Scale(LOS2->sxHeight, LUnits);
    }
  } else {
    M.Ascent = Scale(F->ascender, LUnits);
    M.Descent = Scale(F->descender, LUnits);
    // The descender is negative, so this is the line height minus the full extent: 2300 - 1900 +
    // (-300) leaves a gap of 100 units.
    M.LineGap = Scale(F->height - F->ascender + F->descender, LUnits);
    M.WinAscent = M.Ascent;
    // The sign flips because the Windows descent is measured downwards as a positive number, while
    // Descent is negative below the baseline.
    M.WinDescent = -M.Descent;
    M.Weight = (F->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  }
  if (LHhea) M.MaxCharWidth = Scale(LHhea->advance_Width_Max, LUnits);
  if (LHead) {
    M.BoxLeft = Scale(LHead->xMin, LUnits);
    M.BoxBottom = Scale(LHead->yMin, LUnits);
    M.BoxRight = Scale(LHead->xMax, LUnits);
    M.BoxTop = Scale(LHead->yMax, LUnits);
  } else {
    M.BoxLeft = Scale(F->bbox.xMin, LUnits);
    M.BoxBottom = Scale(F->bbox.yMin, LUnits);
    M.BoxRight = Scale(F->bbox.xMax, LUnits);
    M.BoxTop = Scale(F->bbox.yMax, LUnits);
  }
  if (LPost) {
    // The angle is stored as 16.16 fixed point, so a raw value of -786432 becomes -12 degrees.
    M.ItalicAngle = static_cast<double>(LPost->italicAngle) / 65536.0;
    M.UnderlinePosition = Scale(LPost->underlinePosition, LUnits);
    M.UnderlineThickness = Scale(LPost->underlineThickness, LUnits);
    M.FixedPitch = LPost->isFixedPitch != 0;
  }
  if (FT_IS_FIXED_WIDTH(F)) M.FixedPitch = true;
  // Has to run before the measuring below, since GlyphOf looks characters up in the map selected
  // here.
  const TMapKind LKind = SelectMap(F);
  M.Symbolic = LKind == TMapKind::kSymbol;
  M.Collection = FileIsCollection(AFace.FileName);
  FT_ULong LLength = 0;
  M.CFFOutlines = FT_Load_Sfnt_Table(F, TTAG_CFF, 0, nullptr, &LLength) == 0 ||
                  FT_Load_Sfnt_Table(F, TTAG_CFF2, 0, nullptr, &LLength) == 0;
  // Heights from the glyphs when OS/2 does not give them.
  auto LGlyphTop = [&](char32_t AChar) -> int32_t {
    TGlyphOutline LOutline;
    const uint32_t LGlyph = GlyphOf(F, LKind, AChar);
    if (LGlyph == 0 || FT_Load_Glyph(F, LGlyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return 0;
    if (F->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return 0;
    FT_BBox LBox;
    FT_Outline_Get_CBox(&F->glyph->outline, &LBox);
    return Scale(LBox.yMax, LUnits);
  };
  // The sources are tried in order: the OS/2 table, the top of the letter H, and finally the
  // ascent. Zero counts as not given.
  if (M.CapHeight == 0) M.CapHeight = LGlyphTop(U'H');
  if (M.CapHeight == 0) M.CapHeight = M.Ascent;
  if (M.XHeight == 0) M.XHeight = LGlyphTop(U'x');
  if (M.AveCharWidth == 0 && F->num_glyphs > 0) {
    double LSum = 0;
    int32_t LCount = 0;
    // Averages the printable ASCII characters that the font has. Missing ones are skipped, as they
    // would add the width of glyph 0.
    for (char32_t C = 0x20; C < 0x7F; ++C) {
      const uint32_t LGlyph = GlyphOf(F, LKind, C);
      if (LGlyph == 0) continue;
      LSum += AdvanceOf(F, LGlyph);
      ++LCount;
    }
    if (LCount) M.AveCharWidth = static_cast<int32_t>(std::lround(LSum / LCount));
  }
  // A symbol font reports the symbol charset whatever was asked for, and its bytes are looked up
  // directly instead of through a code page.
  M.Charset = M.Symbolic ? kSymbolCharset : (ACharset == kDefaultCharset ? kAnsiCharset : ACharset);
  const int LCodePage = M.Symbolic ? 0 : CodePageFromCharset(M.Charset);
  int LFirst = -1;
  int LLast = -1;
  for (int B = 0; B < 256; ++B) {
    const char32_t C = M.Symbolic ? static_cast<char32_t>(B) : ByteChar(LCodePage, static_cast<uint8_t>(B));
    // ByteChar answers 0 for a byte without a character, so only byte 0 itself may pass with that
    // value. The range found spans the lowest and highest byte with a glyph and may have gaps
    // between them.
    if ((C == 0 && B != 0) || GlyphOf(F, LKind, C) == 0) continue;
    if (LFirst < 0) LFirst = B;
    LLast = B;
  }
  M.FirstChar = static_cast<uint8_t>(LFirst < 0 ? 0 : LFirst);
  M.LastChar = static_cast<uint8_t>(LLast < 0 ? 0 : LLast);
  return true;
}

std::string GetFontProgram(const TFontFace& AFace) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  if (!F || !FT_IS_SFNT(F)) return {};
  // An ordinary font file is returned byte for byte. Only a face from a collection is rebuilt,
  // because the collection file as a whole is not a single font.
  if (!FileIsCollection(AFace.FileName)) return ReadWholeFile(AFace.FileName);
  return BuildFontProgram(F);
}

// For a collection this is the whole file with all its faces, unlike GetFontProgram. It touches no
// shared state and so takes no lock.
std::string GetFontFileData(const TFontFace& AFace) { return ReadWholeFile(AFace.FileName); }

std::string GetFontTable(const TFontFace& AFace, std::string_view ATag) {
  // Tags have exactly four characters, shorter names being padded with blanks as in "CFF ".
  if (ATag.size() != 4) return {};
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  if (!F || !FT_IS_SFNT(F)) return {};
  const FT_ULong LTag = FT_MAKE_TAG(static_cast<uint8_t>(ATag[0]), static_cast<uint8_t>(ATag[1]),
                                    static_cast<uint8_t>(ATag[2]), static_cast<uint8_t>(ATag[3]));
  return LoadTable(F, LTag);
}

uint32_t GetGlyphIndex(const TFontFace& AFace, char32_t AChar) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  // The result 0 covers both a face that cannot be opened and a character without a glyph.
  return F ? GlyphOf(F, SelectMap(F), AChar) : 0;
}

int32_t GetCharWidth(const TFontFace& AFace, char32_t AChar) {
  const std::vector<int32_t> LWidths = GetCharWidths(AFace, std::u32string_view(&AChar, 1));
  return LWidths.empty() ? 0 : LWidths[0];
}

std::vector<int32_t> GetCharWidths(const TFontFace& AFace, std::u32string_view AChars) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  // The result has one entry per character even when the face cannot be opened, and all are then
  // 0. A character the font lacks gets the width of glyph 0.
  std::vector<int32_t> LWidths(AChars.size(), 0);
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  if (!F) return LWidths;
  const TMapKind LKind = SelectMap(F);
  for (size_t I = 0; I < AChars.size(); ++I) LWidths[I] = AdvanceOf(F, GlyphOf(F, LKind, AChars[I]));
  return LWidths;
}

int32_t GetGlyphWidth(const TFontFace& AFace, uint32_t AGlyph) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  return F ? AdvanceOf(F, AGlyph) : 0;
}

std::vector<TKerningPair> GetKerningPairs(const TFontFace& AFace, int ACodePage) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  std::vector<TKerningPair> LResult;
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  if (!F || !FT_IS_SFNT(F)) return LResult;
  const auto LPairs = ReadKernTable(LoadTable(F, TTAG_kern));
  if (LPairs.empty()) return LResult;
  const TMapKind LKind = SelectMap(F);
  // The characters of every glyph: the code page's bytes, or the face's map.
  std::map<uint32_t, std::vector<char32_t>> LChars;
  if (ACodePage > 0) {
    for (int B = 1; B < 256; ++B) {
      const char32_t C = ByteChar(ACodePage, static_cast<uint8_t>(B));
      if (C == 0) continue;
      const uint32_t LGlyph = GlyphOf(F, LKind, C);
      // With a code page the pairs are expressed in byte values, not in Unicode: for page 1252 the
      // euro sign is reported as 0x80. Without one, the codes of the selected map are used.
      if (LGlyph) LChars[LGlyph].push_back(static_cast<char32_t>(B));
    }
  } else if (LKind != TMapKind::kNone) {
    FT_UInt LGlyph = 0;
    for (FT_ULong C = FT_Get_First_Char(F, &LGlyph); LGlyph != 0; C = FT_Get_Next_Char(F, C, &LGlyph))
      LChars[LGlyph].push_back(static_cast<char32_t>(C));
  }
  const int32_t LUnits = UnitsPerEm(F);
  for (const auto& [LKey, LValue] : LPairs) {
    const auto LLeft = LChars.find(LKey.first);
    const auto LRight = LChars.find(LKey.second);
    // Pairs with a glyph that no character reaches, such as an alternate form, are dropped because
    // the caller could not name them.
    if (LLeft == LChars.end() || LRight == LChars.end()) continue;
    const int32_t LAmount = Scale(LValue, LUnits);
    // A glyph may serve several characters, so one glyph pair becomes every combination: two
    // characters on the left and three on the right give six entries.
    for (const char32_t A : LLeft->second)
      for (const char32_t B : LRight->second) LResult.push_back({A, B, LAmount});
  }
  // The pairs come out in glyph order, which says nothing about the characters, so they are sorted
  // again by first and second character.
  std::sort(LResult.begin(), LResult.end(), [](const TKerningPair& A, const TKerningPair& B) {
    return A.First != B.First ? A.First < B.First : A.Second < B.Second;
  });
  return LResult;
}

bool GetGlyphOutline(const TFontFace& AFace, char32_t AChar, TGlyphOutline& AOutline) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  AOutline = TGlyphOutline();
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  if (!F) return false;
  const uint32_t LGlyph = GlyphOf(F, SelectMap(F), AChar);
  // A character without a glyph fails here, whereas GetGlyphOutlineByIndex will deliver the
  // outline of glyph 0 when asked for it.
  return LGlyph != 0 && OutlineOfGlyph(F, LGlyph, AOutline);
}

bool GetGlyphOutlineByIndex(const TFontFace& AFace, uint32_t AGlyph, TGlyphOutline& AOutline) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  AOutline = TGlyphOutline();
  FT_Face F = S.OpenFace(AFace.FileName, AFace.FaceIndex);
  return F && OutlineOfGlyph(F, AGlyph, AOutline);
}

std::vector<std::u16string> GetFontFamilyList(int ACharset) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  const TCharsetInfo* LInfo = FindCharset(ACharset);
  if (!LInfo || !S.Config) return {};
  const auto LCached = S.FamilyLists.find(ACharset);
  if (LCached != S.FamilyLists.end()) return LCached->second;
  std::vector<std::u16string> LList;
  FcPattern* LPattern = FcPatternCreate();
  // fontconfig returns only the properties named here, so each one that IsSfntFormat or
  // PatternServesCharset reads has to be in the list.
  FcObjectSet* LObjects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_LANG, FC_CHARSET, FC_SYMBOL, FC_FILE, FC_INDEX, nullptr);
  FcFontSet* LSet = FcFontList(S.Config, LPattern, LObjects);
  if (LSet) {
    for (int I = 0; I < LSet->nfont; ++I) {
      FcPattern* LFont = LSet->fonts[I];
      if (!IsSfntFormat(LFont) || !PatternServesCharset(LFont, *LInfo)) continue;
      const std::string LFamily = PatternString(LFont, FC_FAMILY);
      if (!LFamily.empty()) LList.push_back(Utf8ToWide(LFamily));
    }
    FcFontSetDestroy(LSet);
  }
  FcObjectSetDestroy(LObjects);
  FcPatternDestroy(LPattern);
  auto LLess = [](const std::u16string& A, const std::u16string& B) {
    const int LOrder = CompareWide(A, B, false);
    // Names that differ only in case compare as equal, so the plain order breaks the tie.
    // Identical names then lie side by side, which std::unique needs in order to remove them all.
    return LOrder != 0 ? LOrder < 0 : A < B;
  };
  std::sort(LList.begin(), LList.end(), LLess);
  LList.erase(std::unique(LList.begin(), LList.end()), LList.end());
  S.FamilyLists[ACharset] = LList;
  return LList;
}

bool IsFontFaceInstalled(std::u16string_view AName) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  if (!S.Config) return false;
  // The names are gathered once, and later calls are a single lookup until ForgetLists clears
  // them.
  if (!S.NamesLoaded) {
    FcPattern* LPattern = FcPatternCreate();
    FcObjectSet* LObjects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_FONTFORMAT, nullptr);
    FcFontSet* LSet = FcFontList(S.Config, LPattern, LObjects);
    if (LSet) {
      for (int I = 0; I < LSet->nfont; ++I) {
        FcPattern* LFont = LSet->fonts[I];
        if (!IsSfntFormat(LFont)) continue;
        for (const char* LObject : {FC_FAMILY, FC_FULLNAME})
          for (int K = 0;; ++K) {
            const std::string LName = PatternString(LFont, LObject, K);
            if (LName.empty()) break;
            S.InstalledNames.insert(FamilyKey(LName));
          }
      }
      FcFontSetDestroy(LSet);
    }
    FcObjectSetDestroy(LObjects);
    FcPatternDestroy(LPattern);
    S.NamesLoaded = true;
  }
  return S.InstalledNames.count(FamilyKey(WideToUtf8(AName))) > 0;
}

std::vector<std::u16string> AddPrivateFontFile(const std::string& AFileName) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  std::vector<std::u16string> LFamilies;
  if (!S.Config) return LFamilies;
  // The file is examined before it is registered, so one without a readable family name returns an
  // empty list and leaves the configuration untouched.
  for (const TFontFace& LFace : GetFontFileFaces(AFileName))
    if (!LFace.Family.empty() && std::find(LFamilies.begin(), LFamilies.end(), LFace.Family) == LFamilies.end())
      LFamilies.push_back(LFace.Family);
  if (LFamilies.empty()) return LFamilies;
  // Only the first registration reaches fontconfig, and further ones just raise the count. If
  // fontconfig refuses the file, the fresh entry is removed again, so that a later attempt starts
  // from zero.
  if (S.PrivateFiles[AFileName]++ == 0 &&
      !FcConfigAppFontAddFile(S.Config, reinterpret_cast<const FcChar8*>(AFileName.c_str()))) {
    S.PrivateFiles.erase(AFileName);
    return {};
  }
  S.ForgetLists();
  return LFamilies;
}

bool RemovePrivateFontFile(const std::string& AFileName) {
  TFontState& S = State();
  TGuard LGuard(S.Lock);
  const auto LEntry = S.PrivateFiles.find(AFileName);
  if (LEntry == S.PrivateFiles.end() || !S.Config) return false;
  // Each removal undoes one AddPrivateFontFile. While others remain, the font stays available and
  // the call still succeeds.
  if (--LEntry->second > 0) return true;
  // Erased before the loop below, which registers the remaining private files again and would
  // otherwise bring this one back.
  S.PrivateFiles.erase(LEntry);
  // fontconfig forgets application fonts only all at once.
  FcConfigAppFontClear(S.Config);
  for (const auto& LFile : S.PrivateFiles)
    FcConfigAppFontAddFile(S.Config, reinterpret_cast<const FcChar8*>(LFile.first.c_str()));
  S.ForgetLists();
  return true;
}

}  // namespace platform
