/*
 * Judges AES data by decrypting just its last block and testing the padding there, so nothing is
 * modified and long streams cost no more than short ones. AESObjectValid walks an object with an
 * explicit work list instead of recursion, hands string values and stream data to AESDataValid and
 * stops at the first failure. ClearSignatureContents tells it which dictionary value to pass over.
 */
#include "pdf/core/PDFSecurityCheck.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraCiphers.h"

namespace zembra {

namespace {
// Objects nested deeper than this are passed over, not reported as invalid.
constexpr int32_t kMaxCheckDepth = 400;
}

const TPDFObject* ClearSignatureContents(const TPDFDictionary* ADict) {
  if (!ADict || !AsArray(ADict->EntryFor("ByteRange"))) return nullptr;
  const TPDFString* Contents = AsString(ADict->EntryFor("Contents"));
  if (!Contents) return nullptr;
  if (ADict->Has("Type")) {
    const ByteString Type = ADict->DictType();
    if (Type != "Sig" && Type != "DocTimeStamp") return nullptr;
  }
  return Contents;
}

bool AESDataValid(const ByteString& AKey, std::string_view AData) {
  if (AData.empty()) return true;
  // The least is 32 bytes: a 16-byte IV and one block. With 48 bytes, the IV used below is bytes
  // 16 to 31 and the block is bytes 32 to 47.
  if (AData.size() < 32 || AData.size() % 16 != 0) return false;
  // The padding lies in the last block, whose IV is the block before it.
  const ByteString Plain = AESDecryptCBC(AKey, AData.substr(AData.size() - 32, 16), AData.substr(AData.size() - 16));
  if (Plain.empty()) return false;
  const auto N = static_cast<unsigned char>(Plain.back());
  if (N < 1 || N > 16 || N > Plain.size()) return false;
  for (size_t I = Plain.size() - N; I < Plain.size(); ++I)
    if (static_cast<unsigned char>(Plain[I]) != N) return false;
  return true;
}

bool AESObjectValid(const ByteString& AKey, TPDFObject* AObj, bool AEncryptMetadata) {
  std::vector<std::pair<TPDFObject*, int32_t>> Work{{AObj, 0}};
  std::unordered_set<TPDFObject*> Seen;
  while (!Work.empty()) {
    auto [Cur, D] = Work.back();
    Work.pop_back();
    if (!Cur || D > kMaxCheckDepth || !Seen.insert(Cur).second) continue;
    if (auto* Str = AsString(Cur)) {
      if (!AESDataValid(AKey, Str->FValue)) return false;
    } else if (auto* Dict = AsDictionary(Cur)) {
      const TPDFObject* Clear = ClearSignatureContents(Dict);
      for (int32_t I = 0; I < Dict->Count(); ++I)
        if (Dict->GetEntry(I).Value != Clear) Work.emplace_back(Dict->GetEntry(I).Value, D + 1);
    } else if (auto* Arr = AsArray(Cur)) {
      for (int32_t I = 0; I < Arr->Count(); ++I) Work.emplace_back(Arr->GetItem(I), D + 1);
    } else if (auto* Stm = AsStream(Cur)) {
      TPDFDictionary* SD = Stm->Dictionary();
      const ByteString Type = SD ? SD->DictType() : ByteString();
      if (Type == "XRef") continue;
      if (!(Type == "Metadata" && !AEncryptMetadata) && !AESDataValid(AKey, Stm->FStream)) return false;
      // The dictionary's strings are checked even when the metadata stream's own data was not.
      Work.emplace_back(SD, D + 1);
    }
  }
  return true;
}

}  // namespace zembra
