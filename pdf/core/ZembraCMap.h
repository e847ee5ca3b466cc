// Code maps: TZembraCMap, sections that map a 32-bit key to a short byte
// string; TZembraCMapParser, which reads a CMap program (such as a font's
// ToUnicode stream) into one; the stored form of a map; and the five
// predefined maps the program carries, with the routines that split text and
// turn codes into Unicode through them.
//
// Maps parsed from a CMap program are keyed by the destination value of each
// mapping (Unicode, read from the hexadecimal destination as one number) with
// the source code bytes as target, under the width tag that is the byte
// length of the source code. The predefined maps are keyed by the source
// code or CID and hold the CID or UTF-16BE Unicode as target.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TStream;
class TZMLBuffer;

// One (width tag, target size) pair of a map: keys in ascending order, each
// with TargetSize bytes. A key added again lands after the equal ones, and
// lookups find the first, so the first mapping added for a key wins.
class TZembraCMapSection {
 public:
  TZembraCMapSection(uint32_t AInputSize, uint32_t ATargetSize) : FInputSize(AInputSize), FTargetSize(ATargetSize) {}

  // Stores the key and the first TargetSize bytes of ATarget (zeros where it
  // is shorter).
  void AddMapping(uint32_t ACode, const uint8_t* ATarget, size_t ALength);
  bool ContainsCode(uint32_t ACode) const;
  // False and ATarget untouched when the key is absent.
  bool GetMappingToByteArray(uint32_t ACode, TZMLByteArray& ATarget) const;
  // One character for a one-byte target, else the bytes as UTF-16BE (an odd
  // last byte is the high byte of the last unit); empty when absent.
  void GetMappingToWideString(uint32_t ACode, WideString& AResult) const;
  // The target as a number (one byte, or two bytes high first; 0 otherwise).
  uint16_t GetMappingToWord(uint32_t ACode) const;

  // The stored form of one section (see TZembraCMap::SaveToStream).
  void SaveToStream(TStream& AStream) const;

  uint32_t InputSize() const { return FInputSize; }
  uint32_t TargetSize() const { return FTargetSize; }
  size_t Count() const { return FInputs.size() + FPendingInputs.size(); }
  // Keys in order and their targets (TargetSize bytes each).
  const std::vector<uint32_t>& Inputs() const;
  const TZMLByteArray& Targets() const;

 private:
  friend class TZembraCMap;
  // Index of the first entry with the key, -1 when absent.
  int64_t Find(uint32_t ACode) const;
  // Merges keys added out of order into the sorted entries. Lookups call it;
  // a map shared between threads is settled before it is shared.
  void Settle() const;

  uint32_t FInputSize;
  uint32_t FTargetSize;
  mutable std::vector<uint32_t> FInputs;
  mutable TZMLByteArray FTargets;
  mutable std::vector<uint32_t> FPendingInputs;
  mutable TZMLByteArray FPendingTargets;
};

struct TZembraCMapCodespaceRange {
  uint32_t StartCode;
  uint32_t EndCode;
  uint32_t CodeSize;
};

class TZembraCMap {
 public:
  // A map holds at most this many mappings; further ones are refused, so a
  // hostile CMap cannot make it grow without bound.
  static constexpr size_t kMaxMappings = 1u << 20;

  TZembraCMap() = default;
  TZembraCMap(const TZembraCMap&) = delete;
  TZembraCMap& operator=(const TZembraCMap&) = delete;

  // Every code maps to itself from now on (see the lookups).
  void SetIdentityMapping() { FIdentityMapping = true; }
  bool IsIdentityMapping() const { return FIdentityMapping; }
  void AddCodespaceRange(uint32_t AStartCode, uint32_t AEndCode, uint32_t ACodeSize);
  // Into the first section with that width tag and ATarget's length (a new
  // one when there is none). False when the map is full.
  bool AddMapping(uint32_t AInputSize, uint32_t ACode, const TZMLByteArray& ATarget);

  // From the first section with that width tag that holds the key; empty
  // when none does. Identity mapping plays no part.
  void GetMappingToWideString(uint32_t AInputSize, uint32_t ACode, WideString& AResult) const;
  // Width tag 0 matches every section. 0 when unmapped; identity mapping
  // plays no part.
  uint16_t GetMappingToWord(uint32_t AInputSize, uint32_t ACode) const;
  // Under identity mapping width tag 2 gives the code's two bytes, high
  // first, and other tags false. Otherwise the sections with that width tag
  // in order: one holding the key gives its target; one that lacks it but
  // holds the key 32 gives the target of 32. False and ATarget untouched when
  // none answers.
  bool GetMappingToByteArray(uint32_t AInputSize, uint32_t ACode, TZMLByteArray& ATarget) const;
  // The target GetMappingToByteArray(2, ACode) gives, read in place from the
  // lookup table: ATarget nil when nothing answers. False, with nothing set,
  // when the table cannot tell (a key above 0xFFFF, identity mapping, or the
  // table not made yet): AppendMapping answers then.
  bool TableTarget(uint32_t ACode, const char*& ATarget, uint32_t& ASize) const {
    if (ACode > 0xFFFF || !FTableMade || !FTableUsable || FIdentityMapping) return false;
    const uint32_t LAnswer = TableEntry(ACode);
    if ((LAnswer & 0x3F000000u) == 0) {
      ATarget = nullptr;
      ASize = 0;
      return true;
    }
    const TZembraCMapSection& S = *FSections[((LAnswer >> 24) & 0x3F) - 1];
    ATarget =
        reinterpret_cast<const char*>(S.FTargets.data()) + static_cast<size_t>(LAnswer & 0xFFFFFF) * S.FTargetSize;
    ASize = S.FTargetSize;
    return true;
  }
  // Always true under identity mapping.
  bool ContainsCode(uint32_t AInputSize, uint32_t ACode) const {
    if (AInputSize == 2 && ACode <= 0xFFFF && FTableMade && FTableUsable && !FIdentityMapping)
      return (TableEntry(ACode) & kHeld) != 0;
    return ContainsCodeBySearch(AInputSize, ACode);
  }
  // Appends to AOut what GetMappingToByteArray gives; false (AOut
  // untouched) when that is false.
  bool AppendMapping(uint32_t AInputSize, uint32_t ACode, ByteString& AOut) const {
    if (AInputSize == 2 && ACode <= 0xFFFF && FTableMade && FTableUsable && !FIdentityMapping) {
      const uint32_t LAnswer = TableEntry(ACode);
      if ((LAnswer & 0x3F000000u) == 0) return false;
      const TZembraCMapSection& S = *FSections[((LAnswer >> 24) & 0x3F) - 1];
      const char* P =
          reinterpret_cast<const char*>(S.FTargets.data()) + static_cast<size_t>(LAnswer & 0xFFFFFF) * S.FTargetSize;
      if (S.FTargetSize == 2) {
        AOut.push_back(P[0]);
        AOut.push_back(P[1]);
      } else {
        AOut.append(P, S.FTargetSize);
      }
      return true;
    }
    return AppendMappingBySearch(AInputSize, ACode, AOut);
  }

  // Stored form, integers little-endian: the section count, then per section
  // InputSize, TargetSize, Count (4 bytes each), the keys as differences
  // from the key before (1 byte for width tag 1, 2 for 2, else 4; a key
  // wider than that comes back cut to it) and the targets in key order. Codespace ranges, name and identity flag are not
  // part of it.
  void SaveToStream(TStream& AStream) const;
  // Replaces sections and codespace ranges. A section whose header is out of
  // range (InputSize > 4, TargetSize > 64 or Count > 65,535) stays empty and
  // reading goes on after its keys and targets; a short stream ends reading.
  void LoadFromStream(TStream& AStream);

  const std::vector<std::unique_ptr<TZembraCMapSection>>& Sections() const { return FSections; }
  const std::vector<TZembraCMapCodespaceRange>& CodespaceRanges() const { return FCodespaceRanges; }
  size_t MappingCount() const { return FMappingCount; }
  const ByteString& CMapName() const { return FCMapName; }
  // Merges pending keys of every section and makes the lookup table (done
  // before a map is shared).
  void Settle() const;

 private:
  TZembraCMapSection* SectionFor(uint32_t AInputSize, uint32_t ATargetSize);
  // Merges pending keys of every section.
  void SettleSections() const;
  bool AppendMappingBySearch(uint32_t AInputSize, uint32_t ACode, ByteString& AOut) const;
  bool ContainsCodeBySearch(uint32_t AInputSize, uint32_t ACode) const;
  // The packed answer of a key up to 0xFFFF in a table that is made.
  uint32_t TableEntry(uint32_t ACode) const {
    const uint16_t LPage = FTablePageOf[ACode >> 8];
    return LPage == 0 ? FTableDefault : FTableAnswers[(static_cast<size_t>(LPage) - 1) * 256 + (ACode & 0xFF)];
  }

  // Lookups with width tag 2 of keys up to 0xFFFF (the characters of text
  // drawn in a font) are answered from a table made on first use, in pages
  // of 256 keys; a page holding no key of any such section shares one
  // answer. An answer packs bit 31: some section holds the key; bit 30: the
  // answer is the key 32 of a section that lacks the key; bits 24-29: the
  // answering section's index + 1 (0: no answer); bits 0-23: the entry's
  // index in that section. Every addition drops the table.
  static constexpr uint32_t kHeld = 0x80000000u;
  static constexpr uint32_t kBySpace = 0x40000000u;
  static constexpr size_t kMaxTableSections = 63;
  // The packed answer for a key of width tag 2 (any key), by search.
  uint32_t SearchAnswer(uint32_t ACode) const;
  // The packed answer from the table (made when missing) for a key up to
  // 0xFFFF; false when the map has too many sections for the table.
  bool TableAnswer(uint32_t ACode, uint32_t& AAnswer) const;
  // The target of a packed answer that has one.
  const uint8_t* AnswerTarget(uint32_t AAnswer, uint32_t& ASize) const;
  void DropTable() { FTableMade = false; }
  friend class TZembraCMapParser;

  mutable bool FTableMade = false;
  mutable bool FTableUsable = false;
  mutable uint32_t FTableDefault = 0;
  mutable std::vector<uint16_t> FTablePageOf;   // 256: 0, or the page's number + 1
  mutable std::vector<uint32_t> FTableAnswers;  // 256 per page

  std::vector<std::unique_ptr<TZembraCMapSection>> FSections;
  std::vector<TZembraCMapCodespaceRange> FCodespaceRanges;
  ByteString FCMapName;
  bool FIdentityMapping = false;
  size_t FMappingCount = 0;
};

// Reads a CMap program: codespace ranges, bfchar and bfrange, cidchar and
// cidrange blocks with hexadecimal destinations. Nothing raises on bad text:
// malformed entries add nothing and the map built so far is returned.
class TZembraCMapParser {
 public:
  // The codes of one range entry are cut at this many (a two-byte codespace
  // holds no more); the map's own bound caps the total.
  static constexpr uint32_t kMaxRangeCodes = 65536;

  TZembraCMapParser();
  // A new map read from the buffer's current position; the buffer is not
  // owned.
  std::unique_ptr<TZembraCMap> ParseCMap(TZMLBuffer& ABuffer);

  // <hex digits>: the number's low 32 bits; false without digits, with a bad
  // digit or beyond 63 bits.
  static bool HexTokenValue(std::string_view AToken, uint32_t& AValue);
  // <hex digits>: a byte per digit pair (a bad pair gives 0, an odd last
  // digit is dropped); otherwise a decimal number as 1, 2 or 4 bytes, high
  // first; anything else gives no bytes.
  static TZMLByteArray TokenToBytes(std::string_view AToken);

 private:
  ByteString NextToken();
  void AddTokenRange(const ByteString& ALow, const ByteString& AHigh, const ByteString& ADestination);
  void ParseCodespaceRange(const ByteString& ALow, const ByteString& AHigh);
  // The array form of a bfrange entry: one destination per code up to "]".
  void ReadRangeArray(const ByteString& ALow, const ByteString& AHigh);
  void PushToken(const ByteString& AToken);

  TZMLBuffer* FBuffer = nullptr;
  TZMLByteArray FEndOfLine;
  TZMLByteArray FAllWhitespace;
  TZMLByteArray FNonCharacter;
  TZembraCMap* FCMap = nullptr;
  ByteString FTokenStack[10];  // [0] the token read before the current one
};

// A predefined map read from its resource (empty when the resource is
// missing or damaged).
std::unique_ptr<TZembraCMap> LoadPredefinedCMap(int32_t AResourceID);
// The predefined map of a resource, loaded once and kept; nil for a number
// that names none.
const TZembraCMap* PredefinedCMap(int32_t AResourceID);

// Unicode of a code of a CJK font by its CMap name and ordering: the CID is
// the code for Identity-H/V and UniJIS-UCS2-H, from 90msp-RKSJ-H and
// 90ms-RKSJ-H through their maps; Adobe-Japan1 orderings map the CID through
// the Adobe-Japan1 map, Adobe-Identity orderings give the code itself.
WideString CIDToUnicodeByCMap(std::string_view ACMapName, std::string_view AOrdering, uint16_t ACode);
// Splits bytes into character codes by a CMap name; false (ACodes
// unchanged) for a name it does not know.
bool SplitCodesByCMap(std::string_view ACMapName, std::string_view ABytes, TZembraCodeList& ACodes);

// 131,072-byte lookup tables of big-endian 16-bit values at 2 x code.
ByteString BuildCMap11101Table();  // Adobe-Japan1 CID 0..8959 to Unicode
ByteString BuildCMap11104Table();  // Shift-JIS code to Unicode
ByteString BuildCMap11105Table();  // GBK code to Unicode

}  // namespace zembra
