// The engine object's identifier registry.
//
// Objects a caller may name later (documents, images, fonts, captured pages,
// direct-access files, outline items, ...) are handed out as the integer
// kZembraIDTag + slot. The registry owns nothing: an owner that destroys a
// registered object clears its slot (Forget, ForgetOwnedBy), so a stale
// identifier resolves to nothing rather than to freed memory. Slots are never
// reused and the registry never shrinks, so an identifier never comes to name
// another object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zembra {

// Every registry identifier has all of these bits set; the slot sits in the
// low 27 bits.
inline constexpr int32_t kZembraIDTag = 0x58000000;
inline constexpr int32_t kZembraIDIndexMask = 0x07FFFFFF;

// The kind an object was registered as: the address of a tag per class, so
// that kinds work with classes only declared where they are resolved.
using TZembraKind = const void*;
template <class T>
struct TZembraKindOf {
  static constexpr char Tag = 0;
};
template <class T>
inline constexpr TZembraKind ZembraKind = &TZembraKindOf<T>::Tag;

class TZembraRegistry {
 public:
  TZembraRegistry() = default;
  TZembraRegistry(const TZembraRegistry&) = delete;
  TZembraRegistry& operator=(const TZembraRegistry&) = delete;

  // The object's identifier: its existing one when it is registered already,
  // else a new slot. AOwner is the object whose destruction frees AObject
  // (ForgetOwnedBy); null for objects the engine frees itself. 0 for a null
  // object, and when the registry is full.
  template <class T>
  int32_t ObjectToID(T* AObject, const void* AOwner = nullptr) {
    return Register(AObject, ZembraKind<T>, AOwner);
  }

  // The object in the identifier's slot, of whatever kind; null when the
  // identifier lacks a tag bit, its slot is out of range or was cleared.
  void* IDToObject(int32_t AID) const;

  // As IDToObject, but only when the object was registered as a T.
  template <class T>
  T* FromID(int32_t AID) const {
    const TSlot* Slot = SlotOf(AID);
    if (!Slot || Slot->Kind != ZembraKind<T>) return nullptr;
    return static_cast<T*>(Slot->Object);
  }

  // Clears the slot of an object that is being destroyed (nothing when the
  // object is not registered).
  void Forget(const void* AObject);
  // Clears the slot of every object registered with AOwner as its owner.
  void ForgetOwnedBy(const void* AOwner);

  // Identifier of a registered object, 0 when it has no live slot; never
  // registers.
  int32_t FindID(const void* AObject) const;

  // Number of slots handed out (cleared ones included).
  int32_t Count() const { return static_cast<int32_t>(FSlots.size()); }

 private:
  struct TSlot {
    void* Object = nullptr;
    TZembraKind Kind = nullptr;
    const void* Owner = nullptr;
  };

  int32_t Register(void* AObject, TZembraKind AKind, const void* AOwner);
  const TSlot* SlotOf(int32_t AID) const;

  std::vector<TSlot> FSlots;
  // Slot of every live object, so that registering again finds it at once.
  std::unordered_map<const void*, int32_t> FSlotOf;
};

}  // namespace zembra
