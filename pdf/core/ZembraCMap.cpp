/*
 * Stores mappings from numeric keys to fixed-size byte strings and answers lookups on them. A map
 * is a list of sections, one per pair of key size and target size, filled either by the parser
 * from CMap text or by LoadFromStream from an inflated resource. The parser stores entries
 * reversed: the destination value is the key and the character code's bytes are the target.
 * Additions may arrive unsorted, so sections settle into sorted order before they are searched,
 * and two-byte keys get a paged answer table on top. Settling changes state inside const methods,
 * so a map shared between threads has to be settled first.
 */
#include "pdf/core/ZembraCMap.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraByteReader.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "resources/ZembraResources.h"

namespace zembra {

// ---------------------------------------------------------------------------
// Sections

void TZembraCMapSection::AddMapping(uint32_t ACode, const uint8_t* ATarget, size_t ALength) {
  // A target longer than the section's size is cut and a shorter one is padded with zeros, which
  // keeps FTargets exactly FTargetSize bytes per key.
  const size_t LCopy = std::min<size_t>(ALength, FTargetSize);
  // Keys arriving in order (the usual case) go straight to the sorted part.
  const bool LInOrder = FPendingInputs.empty() && (FInputs.empty() || FInputs.back() <= ACode);
  // Once one key is pending, later keys are pending too, even if they would fit at the end. Keys
  // 5, 9, 7, 12 leave 5 and 9 in the sorted part and 7 and 12 pending. Settle relies on this: a
  // pending key is newer than the sorted ones.
  std::vector<uint32_t>& LInputs = LInOrder ? FInputs : FPendingInputs;
  TZMLByteArray& LTargets = LInOrder ? FTargets : FPendingTargets;
  LInputs.push_back(ACode);
  const size_t LAt = LTargets.size();
  LTargets.resize(LAt + FTargetSize, 0);
  if (LCopy) std::memcpy(LTargets.data() + LAt, ATarget, LCopy);
}

// Merges the pending keys into the sorted part in one pass. Code that reads FInputs or FTargets
// directly has to call this first, since until then recent mappings are missing from them.
void TZembraCMapSection::Settle() const {
  if (FPendingInputs.empty()) return;
  // Pending keys are ordered stably and merged after the equal keys already
  // in place, as if each had been inserted after the last key not above it.
  std::vector<uint32_t> LOrder(FPendingInputs.size());
  std::iota(LOrder.begin(), LOrder.end(), 0u);
  // Only indexes are sorted, so the targets are copied once, during the merge. Stability keeps
  // equal keys in order of arrival.
  std::stable_sort(LOrder.begin(), LOrder.end(),
                   [this](uint32_t A, uint32_t B) { return FPendingInputs[A] < FPendingInputs[B]; });
  std::vector<uint32_t> LInputs;
  TZMLByteArray LTargets;
  LInputs.reserve(FInputs.size() + FPendingInputs.size());
  LTargets.reserve(FTargets.size() + FPendingTargets.size());
  size_t I = 0, J = 0;
  const auto Take = [&](const std::vector<uint32_t>& AKeys, const TZMLByteArray& ATargets, size_t AIndex) {
    LInputs.push_back(AKeys[AIndex]);
    LTargets.insert(LTargets.end(), ATargets.begin() + static_cast<ptrdiff_t>(AIndex * FTargetSize),
                    ATargets.begin() + static_cast<ptrdiff_t>((AIndex + 1) * FTargetSize));
  };
  // On a tie the key already in place goes first. Sorted 5, 9 and pending 7, 5 merge to 5 (old), 5
  // (new), 7, 9, so the oldest mapping of a key stays in front.
  while (I < FInputs.size() || J < LOrder.size()) {
    if (J == LOrder.size() || (I < FInputs.size() && FInputs[I] <= FPendingInputs[LOrder[J]]))
      Take(FInputs, FTargets, I++);
    else
      Take(FPendingInputs, FPendingTargets, LOrder[J++]);
  }
  FInputs.swap(LInputs);
  FTargets.swap(LTargets);
  FPendingInputs.clear();
  FPendingInputs.shrink_to_fit();
  FPendingTargets.clear();
  FPendingTargets.shrink_to_fit();
}

// The reference points into the section, so a later AddMapping can change or move what it refers
// to.
const std::vector<uint32_t>& TZembraCMapSection::Inputs() const {
  Settle();
  return FInputs;
}

const TZMLByteArray& TZembraCMapSection::Targets() const {
  Settle();
  return FTargets;
}

// lower_bound lands on the first of equal keys, so the mapping added first wins. The result is a
// key index; its target starts at that index times FTargetSize.
int64_t TZembraCMapSection::Find(uint32_t ACode) const {
  Settle();
  const auto LIt = std::lower_bound(FInputs.begin(), FInputs.end(), ACode);
  return (LIt != FInputs.end() && *LIt == ACode) ? LIt - FInputs.begin() : -1;
}

bool TZembraCMapSection::ContainsCode(uint32_t ACode) const { return Find(ACode) >= 0; }

// ATarget keeps its contents when the code is not found.
bool TZembraCMapSection::GetMappingToByteArray(uint32_t ACode, TZMLByteArray& ATarget) const {
  const int64_t LIndex = Find(ACode);
  if (LIndex < 0) return false;
  const auto LStart = FTargets.begin() + static_cast<ptrdiff_t>(LIndex * FTargetSize);
  ATarget.assign(LStart, LStart + FTargetSize);
  return true;
}

// Reads the target as big-endian 16-bit units. Bytes 30 42 give U+3042, a one-byte target gives
// one character, and a last odd byte becomes the high half of a unit. A missing code or a target
// size of 0 gives an empty string.
void TZembraCMapSection::GetMappingToWideString(uint32_t ACode, WideString& AResult) const {
  AResult.clear();
  const int64_t LIndex = Find(ACode);
  if (LIndex < 0 || FTargetSize == 0) return;
  const uint8_t* P = FTargets.data() + LIndex * FTargetSize;
  if (FTargetSize == 1) {
    AResult.push_back(static_cast<char16_t>(P[0]));
    return;
  }
  for (uint32_t K = 0; K < FTargetSize; K += 2) {
    const uint8_t LLow = K + 1 < FTargetSize ? P[K + 1] : 0;
    AResult.push_back(static_cast<char16_t>((P[K] << 8) | LLow));
  }
}

// 0 stands for a missing code, for a target that is neither one nor two bytes, and for a stored
// zero alike.
uint16_t TZembraCMapSection::GetMappingToWord(uint32_t ACode) const {
  const int64_t LIndex = Find(ACode);
  if (LIndex < 0) return 0;
  const uint8_t* P = FTargets.data() + LIndex * FTargetSize;
  if (FTargetSize == 1) return P[0];
  if (FTargetSize == 2) return static_cast<uint16_t>((P[0] << 8) | P[1]);
  return 0;
}

namespace {

void WriteCardinal(TStream& AStream, uint32_t AValue) {
  // Built by shifts, so the stored order does not depend on the machine.
  const uint8_t B[4] = {static_cast<uint8_t>(AValue), static_cast<uint8_t>(AValue >> 8),
                        static_cast<uint8_t>(AValue >> 16), static_cast<uint8_t>(AValue >> 24)};
  AStream.WriteBuffer(B, 4);
}

// Little-endian unsigned of ASize bytes; false when the stream ends first.
bool ReadUnsigned(TStream& AStream, int ASize, uint32_t& AValue) {
  uint8_t B[4] = {};
  // ASize must not exceed 4, the size of the local buffer.
  if (AStream.Read(B, ASize) != ASize) return false;
  AValue = 0;
  for (int I = ASize - 1; I >= 0; --I) AValue = (AValue << 8) | B[I];
  return true;
}

// Three-byte keys are stored in 4 bytes. SaveToStream and LoadFromStream both take the width from
// here, and the format breaks if they differ.
int KeyWidth(uint32_t AInputSize) { return AInputSize == 1 ? 1 : AInputSize == 2 ? 2 : 4; }

}  // namespace

// Writes input size, target size and key count, then all keys, then all targets. Keys are stored
// as differences from the previous key, low byte first: one-byte keys 0x20, 0x21, 0x30 become 20
// 01 0F.
void TZembraCMapSection::SaveToStream(TStream& AStream) const {
  Settle();
  WriteCardinal(AStream, FInputSize);
  WriteCardinal(AStream, FTargetSize);
  WriteCardinal(AStream, static_cast<uint32_t>(FInputs.size()));
  const int LWidth = KeyWidth(FInputSize);
  ByteString LKeys;
  LKeys.reserve(FInputs.size() * LWidth);
  uint32_t LPrevious = 0;
  for (uint32_t K : FInputs) {
    const uint32_t D = K - LPrevious;
    for (int B = 0; B < LWidth; ++B) LKeys.push_back(static_cast<char>(D >> (8 * B)));
    LPrevious = K;
  }
  AStream.WriteString(LKeys);
  if (!FTargets.empty()) AStream.WriteBuffer(FTargets.data(), static_cast<int64_t>(FTargets.size()));
}

// ---------------------------------------------------------------------------
// Maps

void TZembraCMap::AddCodespaceRange(uint32_t AStartCode, uint32_t AEndCode, uint32_t ACodeSize) {
  // Ranges come from the file; a bound keeps a hostile list finite.
  if (FCodespaceRanges.size() < 4096) FCodespaceRanges.push_back({AStartCode, AEndCode, ACodeSize});
}

// Sections stay in order of creation, and lookups walk them in that order, so an earlier section
// takes precedence. Holding them by unique_ptr keeps returned pointers valid while the list grows.
TZembraCMapSection* TZembraCMap::SectionFor(uint32_t AInputSize, uint32_t ATargetSize) {
  for (auto& S : FSections)
    if (S->FInputSize == AInputSize && S->FTargetSize == ATargetSize) return S.get();
  FSections.push_back(std::make_unique<TZembraCMapSection>(AInputSize, ATargetSize));
  return FSections.back().get();
}

bool TZembraCMap::AddMapping(uint32_t AInputSize, uint32_t ACode, const TZMLByteArray& ATarget) {
  // Repeated keys count too. False tells the caller that the map is full and nothing was added.
  if (FMappingCount >= kMaxMappings) return false;
  // Answers computed before this key would be stale, so the table goes first.
  DropTable();
  SectionFor(AInputSize, static_cast<uint32_t>(ATarget.size()))->AddMapping(ACode, ATarget.data(), ATarget.size());
  ++FMappingCount;
  return true;
}

void TZembraCMap::GetMappingToWideString(uint32_t AInputSize, uint32_t ACode, WideString& AResult) const {
  AResult.clear();
  for (const auto& S : FSections)
    if (S->FInputSize == AInputSize && S->ContainsCode(ACode)) {
      S->GetMappingToWideString(ACode, AResult);
      return;
    }
}

// Packs into one number what a walk over the two-byte sections would find. The first section
// holding either the code or code 32 supplies the target, as in GetMappingToByteArray, and kHeld
// is added if a section holds the code itself. If the first section has just code 32 and the
// second has the code, the answer names the first section with both kBySpace and kHeld set. 0
// means that neither was found.
uint32_t TZembraCMap::SearchAnswer(uint32_t ACode) const {
  uint32_t LAnswer = 0;
  for (size_t I = 0; I < FSections.size(); ++I) {
    const TZembraCMapSection& S = *FSections[I];
    if (S.FInputSize != 2) continue;
    // Section numbers start at 1 so that 0 can mean no target. The third section with key index 5
    // gives 0x03000005 before the flags.
    const uint32_t LSection = static_cast<uint32_t>(std::min(I + 1, kMaxTableSections)) << 24;
    if (const int64_t LAt = S.Find(ACode); LAt >= 0) {
      if (LAnswer == 0) LAnswer = LSection | static_cast<uint32_t>(LAt);
      return LAnswer | kHeld;
    }
    if (LAnswer == 0)
      if (const int64_t LAt = S.Find(32); LAt >= 0) LAnswer = kBySpace | LSection | static_cast<uint32_t>(LAt);
  }
  return LAnswer;
}

// The first lookup builds the table. False means the table cannot serve this map and the caller
// has to search the sections; ACode must be at most 0xFFFF.
bool TZembraCMap::TableAnswer(uint32_t ACode, uint32_t& AAnswer) const {
  if (!FTableMade) Settle();
  if (!FTableUsable) return false;
  AAnswer = TableEntry(ACode);
  return true;
}

// The answer must carry a section number, since 0 would index before the first section. The
// pointer leads into the section's own storage and holds until that section changes.
const uint8_t* TZembraCMap::AnswerTarget(uint32_t AAnswer, uint32_t& ASize) const {
  const TZembraCMapSection& S = *FSections[((AAnswer >> 24) & 0x3F) - 1];
  ASize = S.FTargetSize;
  return S.FTargets.data() + static_cast<size_t>(AAnswer & 0xFFFFFF) * S.FTargetSize;
}

// An input size of 0 accepts sections of any key size and bypasses the table, which covers
// two-byte keys alone.
uint16_t TZembraCMap::GetMappingToWord(uint32_t AInputSize, uint32_t ACode) const {
  if (uint32_t LAnswer = 0; AInputSize == 2 && ACode <= 0xFFFF && TableAnswer(ACode, LAnswer)) {
    // Only an answer from a section that holds the key counts here.
    if (!(LAnswer & kHeld)) return 0;
    // With kBySpace set the answer points at the target of code 32, while a later section holds
    // the code. The search below finds that section.
    if (!(LAnswer & kBySpace)) {
      uint32_t LSize = 0;
      const uint8_t* P = AnswerTarget(LAnswer, LSize);
      if (LSize == 1) return P[0];
      if (LSize == 2) return static_cast<uint16_t>((P[0] << 8) | P[1]);
      return 0;
    }
  }
  for (const auto& S : FSections)
    if ((AInputSize == 0 || S->FInputSize == AInputSize) && S->ContainsCode(ACode)) return S->GetMappingToWord(ACode);
  return 0;
}

bool TZembraCMap::GetMappingToByteArray(uint32_t AInputSize, uint32_t ACode, TZMLByteArray& ATarget) const {
  // An identity map hands back the key itself, high byte first: 0x3042 gives 30 42.
  if (FIdentityMapping) {
    if (AInputSize != 2) return false;
    ATarget = {static_cast<uint8_t>(ACode >> 8), static_cast<uint8_t>(ACode)};
    return true;
  }
  if (uint32_t LAnswer = 0; AInputSize == 2 && ACode <= 0xFFFF && TableAnswer(ACode, LAnswer)) {
    // No section number: neither the code nor code 32 has a target.
    if ((LAnswer & 0x3F000000u) == 0) return false;
    uint32_t LSize = 0;
    const uint8_t* P = AnswerTarget(LAnswer, LSize);
    ATarget.assign(P, P + LSize);
    return true;
  }
  for (const auto& S : FSections) {
    if (S->FInputSize != AInputSize) continue;
    if (S->GetMappingToByteArray(ACode, ATarget)) return true;
    // Code 32 of this section is tried before the next section is looked at, so the substitute can
    // win over a real mapping further on. SearchAnswer has to keep the same order.
    if (S->GetMappingToByteArray(32, ATarget)) return true;
  }
  return false;
}

// With a table the target is appended straight from the section, without a temporary array. AOut
// is unchanged when the result is false.
bool TZembraCMap::AppendMappingBySearch(uint32_t AInputSize, uint32_t ACode, ByteString& AOut) const {
  if (uint32_t LAnswer = 0; !FIdentityMapping && AInputSize == 2 && ACode <= 0xFFFF && TableAnswer(ACode, LAnswer)) {
    if ((LAnswer & 0x3F000000u) == 0) return false;
    uint32_t LSize = 0;
    const uint8_t* P = AnswerTarget(LAnswer, LSize);
    AOut.append(reinterpret_cast<const char*>(P), LSize);
    return true;
  }
  TZMLByteArray LTarget;
  if (!GetMappingToByteArray(AInputSize, ACode, LTarget)) return false;
  AOut.append(LTarget.begin(), LTarget.end());
  return true;
}

// Having a substitute through code 32 does not count as containing the code, hence the test of
// kHeld.
bool TZembraCMap::ContainsCodeBySearch(uint32_t AInputSize, uint32_t ACode) const {
  if (FIdentityMapping) return true;
  if (uint32_t LAnswer = 0; AInputSize == 2 && ACode <= 0xFFFF && TableAnswer(ACode, LAnswer))
    return (LAnswer & kHeld) != 0;
  for (const auto& S : FSections)
    if (S->FInputSize == AInputSize && S->ContainsCode(ACode)) return true;
  return false;
}

void TZembraCMap::SettleSections() const {
  for (const auto& S : FSections) S->Settle();
}

void TZembraCMap::Settle() const {
  // The loops below read FInputs directly and need it complete and sorted.
  SettleSections();
  if (FTableMade) return;
  FTablePageOf.clear();
  FTableAnswers.clear();
  FTableDefault = 0;
  size_t LSections = 0;
  for (const auto& S : FSections) LSections += S->FInputSize == 2 ? 1 : 0;
  // Staying below kMaxTableSections means that the clamp in SearchAnswer never merges two section
  // numbers.
  FTableUsable = LSections > 0 && FSections.size() < kMaxTableSections;
  // Set even when no table can be used, so that later lookups do not repeat this work.
  FTableMade = true;
  if (!FTableUsable) return;
  // Pages that hold a key; every other key shares the answer of a key that
  // no section holds.
  FTablePageOf.assign(256, 0);
  for (const auto& S : FSections) {
    if (S->FInputSize != 2) continue;
    for (const uint32_t K : S->FInputs)
      if (K <= 0xFFFF) FTablePageOf[K >> 8] = 1;
  }
  // Used pages are numbered from 1, leaving 0 for a page without keys. With keys in pages 0x00 and
  // 0x30 these become 1 and 2, the table has 512 answers, and key 0x3042 sits at (2 - 1) * 256 +
  // 0x42 = 322.
  uint16_t LPages = 0;
  for (uint16_t& P : FTablePageOf)
    if (P) P = ++LPages;
  FTableAnswers.resize(static_cast<size_t>(LPages) * 256);
  bool LDefaultMade = false;
  for (uint32_t LPage = 0; LPage < 256; ++LPage) {
    if (!FTablePageOf[LPage]) {
      // No two-byte section has a key in this page, so its first code can stand for all unheld
      // codes: the answer is the target of code 32 or 0.
      if (!LDefaultMade) FTableDefault = SearchAnswer(LPage << 8);
      LDefaultMade = true;
      continue;
    }
    uint32_t* LAnswers = FTableAnswers.data() + (static_cast<size_t>(FTablePageOf[LPage]) - 1) * 256;
    for (uint32_t K = 0; K < 256; ++K) LAnswers[K] = SearchAnswer((LPage << 8) | K);
  }
}

// Codespace ranges and the identity flag are not part of the stored form.
void TZembraCMap::SaveToStream(TStream& AStream) const {
  WriteCardinal(AStream, static_cast<uint32_t>(FSections.size()));
  for (const auto& S : FSections) S->SaveToStream(AStream);
}

// Replaces the sections, ranges and count. When the data ends early, loading stops quietly and the
// sections completed so far remain.
void TZembraCMap::LoadFromStream(TStream& AStream) {
  DropTable();
  FSections.clear();
  FCodespaceRanges.clear();
  FMappingCount = 0;
  uint32_t LCount = 0;
  if (!ReadUnsigned(AStream, 4, LCount)) return;
  for (uint32_t N = 0; N < LCount; ++N) {
    uint32_t LInputSize = 0, LTargetSize = 0, LKeys = 0;
    if (!ReadUnsigned(AStream, 4, LInputSize) || !ReadUnsigned(AStream, 4, LTargetSize) ||
        !ReadUnsigned(AStream, 4, LKeys))
      return;
    auto LSection = std::make_unique<TZembraCMapSection>(LInputSize, LTargetSize);
    const int LWidth = KeyWidth(LInputSize);
    // Sizes come from the data and are checked before they are used to allocate memory.
    if (LInputSize > 4 || LTargetSize > 64 || LKeys > 65535 || FMappingCount + LKeys > kMaxMappings) {
      // The section stays empty; its keys and targets are stepped over, so
      // the sections after it are read from their own bytes.
      const int64_t LPos = AStream.GetPosition();
      const int64_t LLeft = AStream.GetSize() - LPos;
      const int64_t LEntrySize = LWidth + int64_t(LTargetSize);
      // Dividing avoids a product that could overflow. With 100 bytes left and 30 keys of 4 bytes
      // each, 100 / 30 = 3 is below 4, so the section cannot fit.
      if (LKeys > 0 && LEntrySize > LLeft / LKeys) return;  // more than the stream holds
      AStream.SetPosition(LPos + int64_t(LKeys) * LEntrySize);
    } else {
      ByteString LKeyBytes(static_cast<size_t>(LKeys) * LWidth, '\0');
      TZMLByteArray LTargets(static_cast<size_t>(LKeys) * LTargetSize);
      if (AStream.Read(LKeyBytes.data(), static_cast<int64_t>(LKeyBytes.size())) !=
              static_cast<int64_t>(LKeyBytes.size()) ||
          AStream.Read(LTargets.data(), static_cast<int64_t>(LTargets.size())) !=
              static_cast<int64_t>(LTargets.size()))
        return;
      // Undoes the differences: stored 20 01 0F becomes 0x20, 0x21, 0x30.
      uint32_t LKey = 0;
      for (uint32_t K = 0; K < LKeys; ++K) {
        uint32_t D = 0;
        for (int B = LWidth - 1; B >= 0; --B) D = (D << 8) | static_cast<uint8_t>(LKeyBytes[K * LWidth + B]);
        // Differences wrap within the key width for widths 1 and 2.
        LKey = LWidth == 1 ? ((LKey + D) & 0xFF) : LWidth == 2 ? ((LKey + D) & 0xFFFF) : LKey + D;
        LSection->AddMapping(LKey, LTargets.data() + static_cast<size_t>(K) * LTargetSize, LTargetSize);
      }
      // The section's own AddMapping is called above, which bypasses the map's count, so the keys
      // are counted here.
      FMappingCount += LKeys;
    }
    FSections.push_back(std::move(LSection));
  }
}

// ---------------------------------------------------------------------------
// Parser

namespace {

bool IsBlockKeyword(const ByteString& AToken) {
  return AToken == "begincodespacerange" || AToken == "beginbfchar" || AToken == "beginbfrange" ||
         AToken == "begincidchar" || AToken == "begincidrange";
}

// The end keyword of a block mode ("begincmap-beginbfchar" -> "endbfchar").
ByteString EndKeywordOf(const ByteString& AMode) { return "end" + AMode.substr(std::strlen("begincmap-begin")); }

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// "<>" passes this test; HexTokenValue then rejects it and TokenToBytes turns it into no bytes.
bool IsHexToken(std::string_view AToken) {
  return AToken.size() >= 2 && AToken.front() == '<' && AToken.back() == '>';
}

}  // namespace

TZembraCMapParser::TZembraCMapParser() {
  FEndOfLine = {10, 13};
  FAllWhitespace = {0, 9, 12, 32, 10, 13};
  // The bytes that end a bare token. Brackets are included so that "[" and "]" come out as tokens
  // of their own even without spaces around them.
  FNonCharacter = {0, 9, 12, 32, 10, 13, '%', '[', ']'};
}

bool TZembraCMapParser::HexTokenValue(std::string_view AToken, uint32_t& AValue) {
  if (!IsHexToken(AToken) || AToken.size() == 2) return false;
  uint64_t LValue = 0;
  for (size_t I = 1; I + 1 < AToken.size(); ++I) {
    const int D = HexDigit(AToken[I]);
    // Checked before the shift so that the 64-bit value cannot overflow. The caller receives its
    // low 32 bits.
    if (D < 0 || LValue > (UINT64_C(0x7FFFFFFFFFFFFFFF) >> 4)) return false;
    LValue = (LValue << 4) | static_cast<uint64_t>(D);
  }
  AValue = static_cast<uint32_t>(LValue);
  return true;
}

// Hex tokens give one byte per pair of digits: an odd last digit is dropped and a pair with a bad
// digit becomes 0. Other tokens are read as decimal and use 1, 2 or 4 bytes, high byte first, so
// 300 gives 01 2C. Negative, too large or non-numeric text gives no bytes.
TZMLByteArray TZembraCMapParser::TokenToBytes(std::string_view AToken) {
  TZMLByteArray LBytes;
  if (IsHexToken(AToken)) {
    const size_t LCount = (AToken.size() - 2) / 2;
    LBytes.reserve(LCount);
    for (size_t I = 0; I < LCount; ++I) {
      const int H = HexDigit(AToken[1 + 2 * I]), L = HexDigit(AToken[2 + 2 * I]);
      LBytes.push_back(H < 0 || L < 0 ? 0 : static_cast<uint8_t>((H << 4) | L));
    }
    return LBytes;
  }
  const int64_t LValue = StrToInt64DefA(AToken, -1);
  if (LValue < 0 || LValue > 0xFFFFFFFFLL) return LBytes;
  const int LSize = LValue <= 0xFF ? 1 : LValue <= 0xFFFF ? 2 : 4;
  for (int I = LSize - 1; I >= 0; --I) LBytes.push_back(static_cast<uint8_t>(LValue >> (8 * I)));
  return LBytes;
}

// Returns the next token and leaves the position just behind it. An empty result means the end of
// the data, including a comment or bare token that runs to the end without a delimiter.
ByteString TZembraCMapParser::NextToken() {
  TZMLBuffer& B = *FBuffer;
  const int64_t LLength = B.GetBufferLength();
  int64_t LPos = B.GetPosition();
  if (LPos >= LLength) return {};
  // Looks at a byte without consuming it; the position ends up at AAt.
  const auto Peek = [&](int64_t AAt) {
    B.SetPosition(AAt);
    const uint8_t C = B.ReadByte();
    B.SetPosition(AAt);
    return C;
  };
  uint8_t C = Peek(LPos);
  if (std::find(FAllWhitespace.begin(), FAllWhitespace.end(), C) != FAllWhitespace.end()) {
    const int64_t D = B.DistanceToOtherBytes(FAllWhitespace);
    if (D < 0) return {};  // only whitespace is left
    LPos += D;
    C = Peek(LPos);
  }
  const auto Take = [&](int64_t ACount) {
    // ReadAnsiString takes a 32-bit length, so the count is limited to that as well as to the
    // bytes left.
    ACount = std::min({ACount, LLength - LPos, int64_t(INT32_MAX)});
    B.SetPosition(LPos);
    return B.ReadAnsiString(static_cast<int32_t>(ACount));
  };
  if (C == '%') {
    const int64_t D = B.DistanceToAnyByte(FEndOfLine);
    if (D < 0) {
      B.SetPosition(LLength);
      return {};
    }
    return Take(D);
  }
  if (C == '[' || C == ']') return Take(1);
  if (C != '<') {
    const int64_t D = B.DistanceToAnyByte(FNonCharacter);
    if (D < 0) {
      B.SetPosition(LLength);
      return {};
    }
    return Take(D);
  }
  // Measured from "<" and done before the next Peek moves the position; Take moves it back. For
  // "<0041>" the distance is 5 and 6 bytes are taken. Without a closing ">" the lone "<" is
  // returned, so the parser still advances.
  const int64_t D = B.DistanceToByte('>');
  if (LPos + 1 < LLength && Peek(LPos + 1) == '<') {
    // A dictionary up to its first ">" and one byte beyond.
    return Take(D < 0 ? LLength - LPos : D + 2);
  }
  return Take(D < 0 ? 1 : D + 1);
}

void TZembraCMapParser::ParseCodespaceRange(const ByteString& ALow, const ByteString& AHigh) {
  uint32_t LLow = 0, LHigh = 0;
  // The code size in bytes is half the number of hex digits of the low bound: "<8140>" gives 2.
  if (HexTokenValue(ALow, LLow) && HexTokenValue(AHigh, LHigh))
    FCMap->AddCodespaceRange(LLow, LHigh, static_cast<uint32_t>((ALow.size() - 2) / 2));
}

// Stores a run of codes under consecutive destinations, keyed by destination. "<20>", "<22>",
// "<0041>" gives keys 0x41, 0x42, 0x43 with targets 20, 21, 22. The section's input size is the
// byte width of the code, not of the destination. Bounds of different length, a reversed range or
// a bad token add nothing.
void TZembraCMapParser::AddTokenRange(const ByteString& ALow, const ByteString& AHigh,
                                      const ByteString& ADestination) {
  uint32_t LLow = 0, LHigh = 0, LDest = 0;
  if (ALow.size() != AHigh.size() || !HexTokenValue(ALow, LLow) || !HexTokenValue(AHigh, LHigh) ||
      !HexTokenValue(ADestination, LDest))
    return;
  TZMLByteArray LBytes = TokenToBytes(ALow);
  if (LBytes.empty() || LHigh < LLow) return;
  const uint32_t LWidthTag = static_cast<uint32_t>((ALow.size() - 2) / 2);
  // Computed in 64 bits, because a range from 0 to FFFFFFFF would otherwise count as 0. The cap
  // limits the work a single entry can cause.
  const uint64_t LCount = std::min<uint64_t>(uint64_t(LHigh) - LLow + 1, kMaxRangeCodes);
  const size_t N = LBytes.size();
  for (uint64_t K = 0; K < LCount; ++K) {
    const uint32_t LCode = LLow + static_cast<uint32_t>(K);
    if (N == 1 || N == 2 || N == 4)
      for (size_t I = 0; I < N; ++I) LBytes[I] = static_cast<uint8_t>(LCode >> (8 * (N - 1 - I)));
    if (!FCMap->AddMapping(LWidthTag, LDest + static_cast<uint32_t>(K), LBytes)) return;
  }
}

// Handles the form in which each code has its own destination: "<10> <12> [<0041> <0042> <0043>]"
// pairs 0x10 with 0x41 and so on. The opening bracket is already consumed, and the elements are
// taken straight from NextToken, so they neither enter the token stack nor count towards the
// block's entries.
void TZembraCMapParser::ReadRangeArray(const ByteString& ALow, const ByteString& AHigh) {
  uint32_t LLow = 0, LHigh = 0;
  bool LClosed = false;
  if (ALow.size() == AHigh.size() && HexTokenValue(ALow, LLow) && HexTokenValue(AHigh, LHigh) && LLow <= LHigh) {
    // Each code is written with the digits of the entry's low code, so it
    // keeps the entry's code width.
    const int LDigits = static_cast<int>(ALow.size() - 2);
    // A 64-bit counter lets the loop end when the high code is FFFFFFFF.
    for (uint64_t C = LLow; C <= LHigh; ++C) {
      ByteString LToken = NextToken();
      while (!LToken.empty() && LToken[0] == '%') LToken = NextToken();
      if (LToken.empty()) return;
      if (LToken == "]") {
        LClosed = true;
        break;
      }
      const ByteString LCode = "<" + IntToHexA(static_cast<uint32_t>(C), LDigits) + ">";
      AddTokenRange(LCode, LCode, LToken);
    }
  }
  // Skips surplus elements, or the whole array of a rejected range, so that ParseCMap does not
  // take them for the start of the next entry.
  while (!LClosed) {
    const ByteString LToken = NextToken();
    if (LToken.empty() || LToken == "]") break;
  }
}

// Keeps the last ten tokens with the newest at index 0; the oldest falls off.
void TZembraCMapParser::PushToken(const ByteString& AToken) {
  for (int I = 9; I > 0; --I) FTokenStack[I] = std::move(FTokenStack[I - 1]);
  FTokenStack[0] = AToken;
}

// A small state machine: LMode is empty before "begincmap", then "begincmap", then "begincmap-"
// plus the keyword while inside a block. Tokens outside these states are just pushed, so a block
// keyword can find its count on the stack.
std::unique_ptr<TZembraCMap> TZembraCMapParser::ParseCMap(TZMLBuffer& ABuffer) {
  auto LMap = std::make_unique<TZembraCMap>();
  FBuffer = &ABuffer;
  FCMap = LMap.get();
  for (auto& T : FTokenStack) T.clear();
  ByteString LMode;
  int64_t LExpected = 0;
  int LTokenCount = 0;
  for (;;) {
    const ByteString LToken = NextToken();
    if (LToken.empty() || LToken == "endcmap") break;
    // Comments are whitespace: they neither count towards an entry nor
    // stand as the count before a block keyword.
    if (LToken[0] == '%') continue;
    const bool LInBlock = LMode.size() > 10;  // "begincmap-..."
    if (LToken == "begincmap") {
      LMode = LToken;
    } else if (LMode == "begincmap" && IsBlockKeyword(LToken)) {
      LMode = "begincmap-" + LToken;
      // The count stands before the keyword, as in "2 beginbfchar", and is on top of the stack
      // because the current token is pushed at the end of the loop. Without a valid count it is 0
      // and the block's content is ignored.
      LExpected = std::max<int64_t>(0, StrToInt64DefA(FTokenStack[0], 0));
      LTokenCount = 0;
    } else if (LInBlock && LToken == EndKeywordOf(LMode)) {
      LMode = "begincmap";
      LExpected = 0;
    } else if (LInBlock && LExpected > 0) {
      ++LTokenCount;
      // Strips the ten characters of "begincmap-".
      const ByteString LBlock = LMode.substr(10);
      bool LDone = false;
      if (LBlock == "begincodespacerange") {
        if (LTokenCount == 2) {
          ParseCodespaceRange(FTokenStack[0], LToken);
          LDone = true;
        }
      } else if (LBlock == "beginbfchar" || LBlock == "begincidchar") {
        if (LTokenCount == 2) {
          // A single code is a range of one, so the source token serves as both bounds.
          AddTokenRange(FTokenStack[0], FTokenStack[0], LToken);
          LDone = true;
        }
      } else if (LTokenCount == 3) {
        // The third token completes the entry: the low bound is at index 1 of the stack, the high
        // bound at index 0, and the destination is the current token.
        LDone = true;
        if (LToken != "[")
          AddTokenRange(FTokenStack[1], FTokenStack[0], LToken);
        else if (LBlock == "beginbfrange")
          ReadRangeArray(FTokenStack[1], FTokenStack[0]);
        else
          LExpected = 1;  // a cidrange array: the rest of the block is ignored
      }
      // An LExpected set to 1 for a cidrange array drops to 0 here, which switches the block off
      // until its end keyword.
      if (LDone) {
        LTokenCount = 0;
        --LExpected;
      }
    }
    PushToken(LToken);
  }
  // Both pointers are borrowed for this call: the buffer belongs to the caller and the map is
  // about to.
  FBuffer = nullptr;
  FCMap = nullptr;
  // The lookup table is made when the map is first searched.
  LMap->SettleSections();
  return LMap;
}

// ---------------------------------------------------------------------------
// Predefined maps

std::unique_ptr<TZembraCMap> LoadPredefinedCMap(int32_t AResourceID) {
  auto LMap = std::make_unique<TZembraCMap>();
  const TZembraResource* R = FindRCData(AResourceID);
  // A missing resource gives an empty map rather than null, so callers can look codes up without a
  // check.
  if (!R) return LMap;
  TMemoryStream LStream;
  LStream.SetDataString(FlateDecompress(R->View()));
  if (LStream.GetSize() > 0) LMap->LoadFromStream(LStream);
  // Builds the table now, so that lookups on the shared map have nothing left to change.
  LMap->Settle();
  return LMap;
}

const TZembraCMap* PredefinedCMap(int32_t AResourceID) {
  // Loaded on first use; function statics make the first use safe from
  // several threads, and settled maps are only read afterwards.
  switch (AResourceID) {
    case kResCMapJapan1ToUnicode: {
      static const auto M = LoadPredefinedCMap(kResCMapJapan1ToUnicode);
      return M.get();
    }
    case kResCMap90mspRKSJ: {
      static const auto M = LoadPredefinedCMap(kResCMap90mspRKSJ);
      return M.get();
    }
    case kResCMap90msRKSJ: {
      static const auto M = LoadPredefinedCMap(kResCMap90msRKSJ);
      return M.get();
    }
    case kResCMapShiftJIS: {
      static const auto M = LoadPredefinedCMap(kResCMapShiftJIS);
      return M.get();
    }
    case kResCMapGBK: {
      static const auto M = LoadPredefinedCMap(kResCMapGBK);
      return M.get();
    }
    default:
      return nullptr;
  }
}

// Works in two steps, from code to CID and from CID to text. The Identity names and
// "UniJIS-UCS2-H" use the code itself as the CID; the RKSJ names look it up with input size 0,
// which accepts one-byte and two-byte codes. An unsupported map name or ordering gives an empty
// string.
WideString CIDToUnicodeByCMap(std::string_view ACMapName, std::string_view AOrdering, uint16_t ACode) {
  WideString LResult;
  uint16_t LCID = 0;
  if (ACMapName == "Identity-H" || ACMapName == "Identity-V" || ACMapName == "UniJIS-UCS2-H")
    LCID = ACode;
  else if (ACMapName == "90msp-RKSJ-H")
    LCID = PredefinedCMap(kResCMap90mspRKSJ)->GetMappingToWord(0, ACode);
  else if (ACMapName == "90ms-RKSJ-H")
    LCID = PredefinedCMap(kResCMap90msRKSJ)->GetMappingToWord(0, ACode);
  else
    return LResult;
  // Compared by prefix, so whatever follows the last hyphen does not matter.
  if (AOrdering.substr(0, 13) == "Adobe-Japan1-")
    PredefinedCMap(kResCMapJapan1ToUnicode)->GetMappingToWideString(2, LCID, LResult);
  else if (AOrdering.substr(0, 15) == "Adobe-Identity-")
    LResult.assign(1, static_cast<char16_t>(ACode));
  return LResult;
}

// Cuts a string into character codes. False means that the map name is not supported, and ACodes
// is then untouched.
bool SplitCodesByCMap(std::string_view ACMapName, std::string_view ABytes, TZembraCodeList& ACodes) {
  const auto Byte = [&](size_t I) { return static_cast<uint8_t>(ABytes[I]); };
  if (ACMapName == "Identity-H" || ACMapName == "Identity-V" || ACMapName == "UniJIS-UCS2-H" ||
      ACMapName == "UniGB-UCS2-H" || ACMapName == "UniCNS-UCS2-H") {
    ACodes.clear();
    // A last odd byte has no partner and is dropped.
    for (size_t I = 0; I + 1 < ABytes.size(); I += 2) ACodes.push_back(static_cast<uint16_t>((Byte(I) << 8) | Byte(I + 1)));
    return true;
  }
  const TZembraCMap* LMap = ACMapName == "90msp-RKSJ-H" ? PredefinedCMap(kResCMap90mspRKSJ)
                            : ACMapName == "90ms-RKSJ-H" ? PredefinedCMap(kResCMap90msRKSJ)
                            : ACMapName == "GBK-EUC-H"   ? PredefinedCMap(kResCMapGBK)
                                                         : nullptr;
  if (!LMap) return false;
  ACodes.clear();
  size_t LPos = 0;
  uint32_t LWidth = 1;
  // Tries one byte first and two if the map lacks it. For 41 82 A0, if the map holds 0x41 and
  // 0x82A0 but not 0x82 as a one-byte code, the result is 0x41, 0x82A0. A pair that is not in the
  // map is stepped over without producing a code, so the loop still advances.
  while (LPos < ABytes.size()) {
    // With a single byte left, that byte alone is the code, which avoids reading past the end.
    const uint32_t LCode =
        (LWidth == 1 || LPos + 1 >= ABytes.size()) ? Byte(LPos) : ((Byte(LPos) << 8) | Byte(LPos + 1));
    if (LMap->ContainsCode(LWidth, LCode)) {
      ACodes.push_back(static_cast<uint16_t>(LCode));
      LPos += LWidth;
      LWidth = 1;
    } else if (LWidth == 1) {
      LWidth = 2;
    } else {
      LPos += 2;
    }
  }
  return true;
}

namespace {

// Entries are 16-bit, high byte first, at twice the code: 0x8140 is stored at offset 66176. ACode
// must be at most 0xFFFF to stay inside the 131072-byte table.
void PutWord(ByteString& ATable, uint32_t ACode, uint16_t AValue) {
  ATable[2 * ACode] = static_cast<char>(AValue >> 8);
  ATable[2 * ACode + 1] = static_cast<char>(AValue);
}

}  // namespace

ByteString BuildCMap11101Table() {
  ByteString LTable(131072, '\0');
  const TZembraCMap* M = PredefinedCMap(kResCMapJapan1ToUnicode);
  // Entries above 8959 keep the initial zeros, the same value that a CID without a mapping gets.
  for (uint32_t C = 0; C <= 8959; ++C) PutWord(LTable, C, M->GetMappingToWord(2, C));
  return LTable;
}

ByteString BuildCMap11104Table() {
  ByteString LTable(131072, '\0');
  const TZembraCMap* M = PredefinedCMap(kResCMapShiftJIS);
  // One-byte and two-byte codes share one table. They cannot collide, because the two-byte ranges
  // start at 0x8140.
  for (uint32_t C = 0x20; C <= 0x80; ++C) PutWord(LTable, C, M->GetMappingToWord(1, C));
  for (uint32_t C = 0xA0; C <= 0xDF; ++C) PutWord(LTable, C, M->GetMappingToWord(1, C));
  for (uint32_t C = 0x8140; C <= 0x9FFC; ++C) PutWord(LTable, C, M->GetMappingToWord(2, C));
  for (uint32_t C = 0xE040; C <= 0xFCFC; ++C) PutWord(LTable, C, M->GetMappingToWord(2, C));
  return LTable;
}

ByteString BuildCMap11105Table() {
  ByteString LTable(131072, '\0');
  const TZembraCMap* M = PredefinedCMap(kResCMapGBK);
  // The bytes 0x81 to 0xFE start two-byte codes in GBK, so their one-byte entries stay 0, and 0xFF
  // is looked up separately.
  for (uint32_t C = 0x00; C <= 0x80; ++C) PutWord(LTable, C, M->GetMappingToWord(1, C));
  PutWord(LTable, 0xFF, M->GetMappingToWord(1, 0xFF));
  for (uint32_t C = 0x8140; C <= 0xFEFE; ++C) PutWord(LTable, C, M->GetMappingToWord(2, C));
  return LTable;
}

}  // namespace zembra
