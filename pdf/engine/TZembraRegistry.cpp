/*
 * Hands out integer identifiers for object addresses and resolves them again. The slot vector and
 * the map from address to slot must change together: registering fills both, while forgetting
 * blanks the slot and erases the map entry. An address registered again later therefore gets a new
 * slot.
 */
#include "pdf/engine/TZembraRegistry.h"

namespace zembra {

int32_t TZembraRegistry::Register(void* AObject, TZembraKind AKind, const void* AOwner) {
  if (!AObject) return 0;
  auto Found = FSlotOf.find(AObject);
  if (Found != FSlotOf.end()) return kZembraIDTag + Found->second;
  // Slots beyond the index bits could not be told apart from the tag.
  if (FSlots.size() > static_cast<size_t>(kZembraIDIndexMask)) return 0;
  const int32_t Slot = static_cast<int32_t>(FSlots.size());
  FSlots.push_back(TSlot{AObject, AKind, AOwner});
  FSlotOf.emplace(AObject, Slot);
  // Tag and index share no bits, so adding them loses nothing: slot 5 gives 0x58000005.
  return kZembraIDTag + Slot;
}

const TZembraRegistry::TSlot* TZembraRegistry::SlotOf(int32_t AID) const {
  if ((AID & kZembraIDTag) != kZembraIDTag) return nullptr;
  const int32_t Index = AID & kZembraIDIndexMask;
  if (Index >= Count()) return nullptr;
  const TSlot& Slot = FSlots[static_cast<size_t>(Index)];
  return Slot.Object ? &Slot : nullptr;
}

void* TZembraRegistry::IDToObject(int32_t AID) const {
  const TSlot* Slot = SlotOf(AID);
  return Slot ? Slot->Object : nullptr;
}

void TZembraRegistry::Forget(const void* AObject) {
  if (!AObject) return;
  auto Found = FSlotOf.find(AObject);
  if (Found == FSlotOf.end()) return;
  FSlots[static_cast<size_t>(Found->second)] = TSlot{};
  FSlotOf.erase(Found);
}

void TZembraRegistry::ForgetOwnedBy(const void* AOwner) {
  if (!AOwner) return;
  for (TSlot& Slot : FSlots) {
    if (Slot.Object && Slot.Owner == AOwner) {
      // The map entry goes first, because its key is read from the slot that the next line blanks.
      FSlotOf.erase(Slot.Object);
      Slot = TSlot{};
    }
  }
}

int32_t TZembraRegistry::FindID(const void* AObject) const {
  if (!AObject) return 0;
  auto Found = FSlotOf.find(AObject);
  return Found == FSlotOf.end() ? 0 : kZembraIDTag + Found->second;
}

}  // namespace zembra
