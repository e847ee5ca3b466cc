/*
 * Checks the registry that hands out integer identifiers for objects and turns them back into
 * pointers. An object is registered with its type and, if given, an owner; its identifier is the
 * tag 0x58000000 plus a slot number. Lookups go back through that slot, either untyped or checked
 * against the registered type. Forgetting an object, or what an owner holds, empties slots without
 * reusing them, so a stale identifier gives null and not a newer object.
 */
#include "pdf/engine/TZembraRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zembra {
namespace {

// The two kinds have the same layout, so only the registered type can tell them apart.
struct TKindA {
  int Value = 0;
};
struct TKindB {
  int Value = 0;
};

TEST(TZembraRegistryTest, HandsOutTaggedSlotsAndKeepsAnObjectsIdentifier) {
  TZembraRegistry Registry;
  TKindA A, B;
  EXPECT_EQ(Registry.ObjectToID<TKindA>(nullptr), 0);
  EXPECT_EQ(Registry.ObjectToID(&A), 0x58000000);
  EXPECT_EQ(Registry.ObjectToID(&B), 0x58000001);
  // Registering the same object again returns its first identifier and takes no new slot, so Count
  // stays at 2.
  EXPECT_EQ(Registry.ObjectToID(&A), 0x58000000);
  EXPECT_EQ(Registry.Count(), 2);
  EXPECT_EQ(Registry.IDToObject(0x58000000), &A);
  EXPECT_EQ(Registry.IDToObject(0x58000001), &B);
  EXPECT_EQ(Registry.FindID(&B), 0x58000001);
}

TEST(TZembraRegistryTest, RefusesIdentifiersWithoutTheTagOrOutsideTheSlots) {
  TZembraRegistry Registry;
  TKindA A, B;
  Registry.ObjectToID(&A);
  Registry.ObjectToID(&B);
  // Slots 0 and 1 are filled, so an identifier resolves only with tag bits 27, 28 and 30 set and a
  // remaining index below 2.
  const int32_t Refused[] = {
      0,                              // none
      1,                              // a bare index
      0x58000002,                     // one past the last slot
      0x58000000 + 0x07FFFFFF,        // the largest index
      0x50000000,                     // tag bit 27 missing
      0x48000000,                     // tag bit 28 missing
      0x18000000,                     // tag bit 30 missing
      0x55000001,                     // a form-field sub-item identifier
      0x5C000000,                     // index bit 26 set: far past the slots
  };
  for (int32_t ID : Refused) {
    EXPECT_EQ(Registry.IDToObject(ID), nullptr) << std::hex << ID;
    EXPECT_EQ(Registry.FromID<TKindA>(ID), nullptr) << std::hex << ID;
  }
}

TEST(TZembraRegistryTest, TypedResolutionChecksTheKindRegistered) {
  TZembraRegistry Registry;
  TKindA A;
  TKindB B;
  const int32_t IDA = Registry.ObjectToID(&A);
  const int32_t IDB = Registry.ObjectToID(&B);
  EXPECT_EQ(Registry.FromID<TKindA>(IDA), &A);
  EXPECT_EQ(Registry.FromID<TKindB>(IDB), &B);
  EXPECT_EQ(Registry.FromID<TKindB>(IDA), nullptr);
  EXPECT_EQ(Registry.FromID<TKindA>(IDB), nullptr);
}

TEST(TZembraRegistryTest, ForgottenObjectsResolveToNothingAndTheirSlotsAreNotReused) {
  TZembraRegistry Registry;
  TKindA A, B;
  const int32_t IDA = Registry.ObjectToID(&A);
  const int32_t IDB = Registry.ObjectToID(&B);
  Registry.Forget(&A);
  EXPECT_EQ(Registry.IDToObject(IDA), nullptr);
  EXPECT_EQ(Registry.FromID<TKindA>(IDA), nullptr);
  EXPECT_EQ(Registry.FindID(&A), 0);
  EXPECT_EQ(Registry.IDToObject(IDB), &B);
  // Count is the number of slots handed out, forgotten ones included, which is why the next
  // identifier ends in 2.
  EXPECT_EQ(Registry.Count(), 2);

  // A new object at the freed address gets a new identifier; the old one
  // stays dead.
  const int32_t Again = Registry.ObjectToID(&A);
  EXPECT_EQ(Again, 0x58000002);
  EXPECT_EQ(Registry.IDToObject(IDA), nullptr);
  EXPECT_EQ(Registry.IDToObject(Again), &A);

  // Forgetting null, or an object already forgotten, does nothing.
  Registry.Forget(nullptr);
  Registry.Forget(&B);
  Registry.Forget(&B);
  EXPECT_EQ(Registry.IDToObject(IDB), nullptr);
  EXPECT_EQ(Registry.Count(), 3);
}

TEST(TZembraRegistryTest, ForgettingAnOwnerClearsOnlyWhatItOwns) {
  TZembraRegistry Registry;
  TKindA Owner, Other;
  TKindB Child1, Child2, Stranger;
  const int32_t OwnerID = Registry.ObjectToID(&Owner);
  const int32_t C1 = Registry.ObjectToID(&Child1, &Owner);
  const int32_t C2 = Registry.ObjectToID(&Child2, &Owner);
  // Other is not registered itself; an owner serves only as an address to match.
  const int32_t S = Registry.ObjectToID(&Stranger, &Other);
  Registry.ForgetOwnedBy(&Owner);
  EXPECT_EQ(Registry.IDToObject(C1), nullptr);
  EXPECT_EQ(Registry.IDToObject(C2), nullptr);
  EXPECT_EQ(Registry.IDToObject(S), &Stranger);
  EXPECT_EQ(Registry.IDToObject(OwnerID), &Owner);
  // Owner was registered without an owner. A null argument must not match such entries, or it
  // would clear every object that has none.
  Registry.ForgetOwnedBy(nullptr);
  EXPECT_EQ(Registry.IDToObject(OwnerID), &Owner);
}

}  // namespace
}  // namespace zembra
