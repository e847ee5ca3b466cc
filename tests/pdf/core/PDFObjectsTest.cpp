/*
 * Exercises the PDF object model: the structure that registers and frees objects, the
 * dictionaries, arrays and streams that hold them, and the scalars, references and rectangles used
 * with them. Objects come from a structure's factory methods, and containers then hold plain
 * pointers to them, so many tests ask whether an object is still registered after its holder
 * changed. References resolve through the OnIndObjLookup event, which the tests set to small
 * lambdas, or through a resolver passed to TPDFLookup. Contents are mostly compared as written
 * text from Output.
 */
#include "pdf/core/PDFObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "pdf/core/ZembraLists.h"

namespace zembra {
namespace {

// Gives nullptr when the object is of another kind, so calls that use the result directly rely on
// the test knowing the type.
template <class T>
T* As(TPDFObject* Obj) {
  return dynamic_cast<T*>(Obj);
}

// Compares addresses and does not look into Obj, so it can be asked about an object that has
// already been freed.
bool IsRegistered(const TPDFStructure& S, const TPDFObject* Obj) {
  for (int32_t I = 0; I < S.ObjectCount(); ++I)
    if (S.GetObject(I) == Obj) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Registry

TEST(PDFStructureTest, RegistryGrowsInThousandsWhenFewerThanHundredSlotsAreSpare) {
  // Growth is decided before an object is stored: with fewer than 100 spare slots, the array is
  // extended until 1000 are spare. The first object therefore sees 0 spare, gets 1000 slots and
  // leaves 999.
  TPDFStructure S;
  EXPECT_EQ(S.ObjectsLength(), 0);
  S.NewNull();
  EXPECT_EQ(S.ObjectsLength(), 1000);
  EXPECT_EQ(S.GetReserved(), 999);
  // This brings the count to 901. The last of these calls still found exactly 100 spare slots,
  // which is not fewer than 100, so nothing grew.
  for (int I = 1; I < 901; ++I) S.NewNull();
  EXPECT_EQ(S.ObjectsLength(), 1000);
  EXPECT_EQ(S.GetReserved(), 99);
  S.NewNull();  // the 902nd
  // 901 objects plus 1000 spare slots make 1901, and the new object takes one of the spare ones.
  EXPECT_EQ(S.ObjectsLength(), 1901);
  EXPECT_EQ(S.GetReserved(), 999);
  EXPECT_EQ(S.ObjectCount(), 902);
  // Indexes outside 0 to Count - 1 give nullptr, even where a spare slot exists.
  EXPECT_EQ(S.GetObject(-1), nullptr);
  EXPECT_EQ(S.GetObject(902), nullptr);
  // An explicit reservation tops the spare slots up to the count asked for,
  // and objects made after it keep registration order.
  S.ReserveObjects(5000);
  EXPECT_EQ(S.GetReserved(), 5000);
  // The 902 objects in use plus the 5000 slots asked for.
  EXPECT_EQ(S.ObjectsLength(), 5902);
  TPDFNull* Last = S.NewNull();
  EXPECT_EQ(S.GetObject(902), Last);
  EXPECT_EQ(S.GetReserved(), 4999);
}

// Removal closes the gap, so the objects after it move down by one. An index kept from before a
// removal may then point at another object.
TEST(PDFStructureTest, RemoveObjectFreesOnlyUnheldObjects) {
  TPDFStructure S;
  TPDFNumeric* A = S.NewNumeric(1);
  TPDFNumeric* B = S.NewNumeric(2);
  TPDFNumeric* C = S.NewNumeric(3);
  TPDFArray* Arr = S.NewArray({B});
  ASSERT_EQ(S.ObjectCount(), 4);

  S.RemoveObject(B);  // held by the array
  EXPECT_EQ(S.ObjectCount(), 4);

  const int32_t Spare = S.GetReserved();
  S.RemoveObject(A);  // held by nothing: freed, the gap closes
  EXPECT_EQ(S.ObjectCount(), 3);
  // The freed slot becomes a spare one at the end; the registry keeps its length.
  EXPECT_EQ(S.GetReserved(), Spare + 1);
  EXPECT_EQ(S.ObjectsLength(), 1000);
  EXPECT_EQ(S.GetObject(3), nullptr);
  EXPECT_EQ(S.GetObject(0), B);
  EXPECT_EQ(S.GetObject(1), C);
  EXPECT_EQ(S.GetObject(2), Arr);

  // Once its holder is gone, the former child can be freed.
  Arr->Purge();
  EXPECT_FALSE(IsRegistered(S, Arr));
  EXPECT_TRUE(IsRegistered(S, B));
  S.RemoveObject(B);
  EXPECT_FALSE(IsRegistered(S, B));

  TPDFStructure Other;
  TPDFNull* Foreign = Other.NewNull();
  S.RemoveObject(Foreign);  // not registered here: nothing happens
  EXPECT_EQ(Other.ObjectCount(), 1);
  // Nil is accepted and ignored.
  S.RemoveObject(nullptr);
}

// Clear resets more than the object list. The spare slots are dropped too, and the output settings
// return to their starting values, where the precision number 4 matches the four decimals of the
// pattern.
TEST(PDFStructureTest, ClearFreesEverythingAndRestoresWriterSettings) {
  TPDFStructure S;
  S.NewDictionary()->Add("Type", S.NewName("Page"));
  S.OldFormat = false;
  S.PDFPrecNum = 8;
  S.PDFPrecision = "0.00000000";
  S.Clear();
  EXPECT_EQ(S.ObjectCount(), 0);
  EXPECT_EQ(S.GetReserved(), 0);
  EXPECT_TRUE(S.OldFormat);
  EXPECT_EQ(S.PDFPrecNum, 4);
  EXPECT_EQ(S.PDFPrecision, "0.0000");
  // Common names are made afresh after a clear.
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Type", S.NewName("Page"));
  EXPECT_EQ(D->DictType(), "Page");
}

// Two names with the same text are separate objects when made by the factory. The search goes in
// registration order and compares case.
TEST(PDFStructureTest, FindNameGivesTheFirstRegisteredNameWithThatText) {
  TPDFStructure S;
  TPDFName* First = S.NewName("Foo");
  S.NewName("Foo");
  EXPECT_EQ(S.FindName("Foo"), First);
  EXPECT_EQ(S.FindName("foo"), nullptr);
}

// One reference sits in an array and the other in none, yet both are shifted, since the walk runs
// over the registry. Held ends at 15 and not 25, so being reachable through the array does not
// shift it a second time.
TEST(PDFStructureTest, ShiftIndRefReachesEveryRegisteredReference) {
  TPDFStructure S;
  TPDFIndRef* Held = S.NewIndirectRef(5, 2);
  TPDFIndRef* Loose = S.NewIndirectRef(7, 1);
  S.NewArray({Held});
  S.ShiftIndRef(10, false);
  EXPECT_EQ(Held->ObjNum, 15);
  EXPECT_EQ(Held->GenNum, 2);
  EXPECT_EQ(Loose->ObjNum, 17);
  // With true as the second argument the generation numbers are set to 0; with false, above, they
  // were kept.
  S.ShiftIndRef(1, true);
  EXPECT_EQ(Held->ObjNum, 16);
  EXPECT_EQ(Held->GenNum, 0);
  EXPECT_EQ(Loose->GenNum, 0);
  // No overflow at the ends of the range.
  Loose->ObjNum = std::numeric_limits<int32_t>::max();
  S.ShiftIndRef(5, false);
  EXPECT_EQ(Loose->ObjNum, std::numeric_limits<int32_t>::max());
}

// The new number is the start value plus the position of the reference's written form in the list.
// The text 12 0 R is at index 3, so it becomes 100 + 3 = 103. The reference 13 2 R is not listed
// and turns into 0 0 R.
TEST(PDFStructureTest, ReplaceIndRefRenumbersListedReferencesAndZeroesTheRest) {
  TPDFStructure S;
  TPDFIndRef* Listed = S.NewIndirectRef(12, 0);
  TPDFIndRef* Unlisted = S.NewIndirectRef(13, 2);
  TZembraCaseSensitiveStringList Added;
  Added.Add("1 0 R");
  Added.Add("2 0 R");
  Added.Add("3 0 R");
  Added.Add("12 0 R");
  S.ReplaceIndRef(Added, 100);
  EXPECT_EQ(Listed->ObjNum, 103);
  EXPECT_EQ(Listed->GenNum, 0);
  EXPECT_EQ(Unlisted->ObjNum, 0);
  EXPECT_EQ(Unlisted->GenNum, 0);
}

// The factory registers what it makes and sets FOwner to the structure; the final loop checks this
// for the whole registry.
TEST(PDFStructureTest, FactoryMakesRegisteredObjectsOfEachKind) {
  TPDFStructure S;
  EXPECT_EQ(S.NewNull()->SpyType, '0');
  EXPECT_EQ(S.NewBoolean(true)->SpyType, 'B');
  EXPECT_EQ(S.NewNumeric(1)->SpyType, 'n');
  EXPECT_EQ(S.NewString("x", smHex)->StringMode, smHex);
  // The text Type is a common name, but a name made here is still an object of its own; the shared
  // ones come into being as dictionary keys.
  EXPECT_FALSE(S.NewName("Type")->FCommon);
  EXPECT_EQ(S.NewIntArray({1, 2, 3})->Output(), "[ 1 2 3 ]");
  EXPECT_EQ(S.NewDoubleArray({0.5, -1.25})->Output(), "[ 0.5 -1.25 ]");
  TPDFIndRef* Ref = S.NewIndirectRef(4, 1);
  EXPECT_EQ(Ref->SpyType, 'I');
  TPDFStream* Stream = S.NewStreamWithDict("abc", nullptr);
  EXPECT_EQ(Stream->Stream(), "abc");
  EXPECT_EQ(Stream->Dictionary()->Count(), 0);  // taken as it is: no Length
  for (int32_t I = 0; I < S.ObjectCount(); ++I) EXPECT_EQ(S.GetObject(I)->FOwner, &S);
}

// The stored form depends on the text. The first text fits one byte per character and is stored
// that way, while Greek letters do not fit and are stored with the byte order mark FE FF in front.
TEST(PDFStructureTest, TextStringsRoundTrip) {
  TPDFStructure S;
  const WideString Latin = u"Caf\u00e9";
  const WideString Greek = u"\u03b1\u03b2";
  TPDFString* A = S.NewTextString(Latin);
  TPDFString* B = S.NewTextString(Greek);
  EXPECT_EQ(A->AsString(), "Caf\xE9");
  EXPECT_EQ(A->AsTextString(), Latin);
  EXPECT_EQ(B->AsString().substr(0, 2), "\xFE\xFF");
  EXPECT_EQ(B->AsTextString(), Greek);
  // The string is set to hex first to show that SetToTextString puts the mode back to literal
  // along with the new bytes.
  B->StringMode = smHex;
  B->SetToTextString(Latin);
  EXPECT_EQ(B->StringMode, smLiteral);
  EXPECT_EQ(B->AsString(), "Caf\xE9");
}

// ---------------------------------------------------------------------------
// Dictionaries

TEST(PDFDictionaryTest, AddingAnExistingKeyReplacesInPlaceAndKeepsTheOldValue) {
  TPDFStructure S;
  TPDFDictionary* D = S.NewDictionary();
  TPDFNumeric* Old = S.NewNumeric(1);
  D->Add("A", Old);
  D->Add("B", S.NewNumeric(2));
  D->Add("A", S.NewNumeric(3));
  ASSERT_EQ(D->Count(), 2);
  EXPECT_EQ(D->GetEntry(0).Key->FValue, "A");
  EXPECT_EQ(As<TPDFNumeric>(D->GetEntry(0).Value)->AsDouble(), 3);
  EXPECT_TRUE(IsRegistered(S, Old));
}

// A container holding itself would have no finite written form, so each way of putting it in is
// ignored: Add, Insert, Replace and ReplaceNoKill. The slot keeps the null it had before.
TEST(PDFDictionaryTest, ContainersAreNeverAddedIntoThemselves) {
  TPDFStructure S;
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Self", D);
  EXPECT_EQ(D->Count(), 0);
  TPDFArray* A = S.NewArray();
  A->Add(A);
  A->Insert(0, A);
  EXPECT_EQ(A->Count(), 0);
  A->Add(S.NewNull());
  A->Replace(0, A);
  A->ReplaceNoKill(0, A);
  EXPECT_NE(A->GetItem(0), A);
  EXPECT_EQ(A->Output(), "[ null ]");
}

// Type is a common name and gives both dictionaries the same key object. Custom is not, so each
// dictionary has its own.
TEST(PDFDictionaryTest, CommonKeysShareOneNameObject) {
  TPDFStructure S;
  TPDFDictionary* D1 = S.NewDictionary();
  TPDFDictionary* D2 = S.NewDictionary();
  D1->Add("Type", S.NewName("Page"));
  D2->Add("Type", S.NewName("Pages"));
  D1->Add("Custom", S.NewNull());
  D2->Add("Custom", S.NewNull());
  TPDFName* Shared = D1->GetEntry(0).Key;
  EXPECT_EQ(Shared, D2->GetEntry(0).Key);
  EXPECT_TRUE(Shared->FCommon);
  EXPECT_NE(D1->GetEntry(1).Key, D2->GetEntry(1).Key);

  // Neither dictionary uses the shared key any more, yet removal is still refused.
  D1->DeleteEntryByKeyName("Type");
  D2->DeleteEntryByKeyName("Type");
  const int32_t Before = S.ObjectCount();
  S.RemoveObject(Shared);  // never removed, held or not
  EXPECT_EQ(S.ObjectCount(), Before);

  D1->Add("Type", S.NewName("Page"));
  D2->Add("Type", S.NewName("Pages"));
  // Renaming changes the shared object itself, so the second dictionary loses its Type key as well
  // and now shows Kind. Anyone renaming a common key must expect this in each dictionary that
  // shares it.
  D1->RenameKey("Type", "Kind");
  // Type was deleted and added again, so it now follows Custom as the last entry.
  EXPECT_EQ(D2->FindIndexByKeyName("Kind"), D2->Count() - 1);
  EXPECT_EQ(D2->FindIndexByKeyName("Type"), -1);
  // A later Add of Type makes a new shared object (the old one was renamed).
  D1->Add("Type", S.NewName("X"));
  EXPECT_EQ(D1->GetEntry(D1->FindIndexByKeyName("Type")).Key->FValue, "Type");
}

// A mere beginning such as Typ does not count, nor does another case such as type.
TEST(PDFDictionaryTest, CommonNameTestIsExactAndCaseSensitive) {
  struct Case {
    const char* Key;
    bool Common;
  };
  const Case Cases[] = {{"Type", true}, {"type", false}, {"Typ", false}, {"Zembra", true},
                        {"MediaBox", true}, {"", false}, {"FlateDecode", true}, {"Foo", false}};
  for (const Case& C : Cases) EXPECT_EQ(TPDFStructure::IsCommonName(C.Key), C.Common) << C.Key;
}

// The object count is the same before and after: the entry leaves the dictionary, but the array
// stays registered and usable. Purging a key that is not there changes nothing.
TEST(PDFDictionaryTest, PurgeKeyRemovesTheEntryButFreesNothingStillHeld) {
  TPDFStructure S;
  TPDFDictionary* D = S.NewDictionary();
  TPDFArray* Arr = S.NewIntArray({1, 2});
  D->Add("Kids", Arr);
  D->Add("Count", S.NewNumeric(2));
  const int32_t Before = S.ObjectCount();
  D->PurgeKey("Kids");
  EXPECT_EQ(D->Count(), 1);
  EXPECT_EQ(D->FindIndexByKeyName("Kids"), -1);
  EXPECT_EQ(S.ObjectCount(), Before);
  EXPECT_EQ(Arr->Output(), "[ 1 2 ]");  // still alive
  D->PurgeKey("Missing");
  EXPECT_EQ(D->Count(), 1);
}

// Covers the lookups at three levels: EntryFor and RefFor give what is stored, ValueFor follows
// one reference, and the typed ones also check the kind of the result.
TEST(PDFDictionaryTest, LookupsFollowOneReference) {
  TPDFStructure S;
  TPDFDictionary* Target = S.NewDictionary();
  Target->Add("Type", S.NewName("Font"));
  TPDFNumeric* Num = S.NewNumeric(2.5);
  TPDFName* Name = S.NewName("Helvetica");
  TPDFIndRef* Inner = S.NewIndirectRef(1, 0);
  // Objects 1 to 4 are known and any other number gives nullptr. Object 4 is itself a reference to
  // object 1, which tests where resolving stops.
  S.OnIndObjLookup = [&](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    Obj = ObjNum == 1   ? static_cast<TPDFObject*>(Target)
          : ObjNum == 2 ? static_cast<TPDFObject*>(Num)
          : ObjNum == 3 ? static_cast<TPDFObject*>(Name)
          : ObjNum == 4 ? static_cast<TPDFObject*>(Inner)  // a reference to a reference
                        : nullptr;
  };
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Font", S.NewIndirectRef(1, 0));
  D->Add("W", S.NewIndirectRef(2, 0));
  D->Add("BaseFont", S.NewIndirectRef(3, 0));
  D->Add("Missing", S.NewIndirectRef(9, 0));
  D->Add("Type", S.NewIndirectRef(3, 0));
  D->Add("Twice", S.NewIndirectRef(4, 0));
  D->Add("Str", S.NewString("bytes"));
  D->Add("Arr", S.NewIntArray({1, 2}));

  // As stored, and one reference followed.
  EXPECT_EQ(D->ValueFor("Font"), Target);
  ASSERT_NE(D->RefFor("Font"), nullptr);
  EXPECT_EQ(D->RefFor("Font")->ObjNum, 1);
  EXPECT_EQ(D->EntryFor("Font"), D->RefFor("Font"));
  EXPECT_EQ(D->RefFor("Str"), nullptr);
  EXPECT_EQ(D->EntryFor("Str"), D->ValueFor("Str"));
  // Has only asks for the key, so it is true even though object 9 does not exist and ValueFor
  // finds nothing.
  EXPECT_TRUE(D->Has("Missing"));
  EXPECT_EQ(D->ValueFor("Missing"), nullptr);
  EXPECT_FALSE(D->Has("Absent"));
  EXPECT_EQ(D->EntryFor("Absent"), nullptr);
  EXPECT_EQ(D->ValueFor("Absent"), nullptr);
  EXPECT_EQ(D->RefFor("Absent"), nullptr);
  // A reference to a reference: one is followed, the second is not.
  EXPECT_EQ(D->ValueFor("Twice"), Inner);
  EXPECT_EQ(D->DictFor("Twice"), nullptr);
  EXPECT_EQ(D->RefFor("Twice")->ObjNum, 4);

  // Typed lookups: the value through a reference, nil (or Default) when the
  // key is missing or the value is of another kind.
  EXPECT_EQ(D->DictFor("Font"), Target);
  EXPECT_EQ(D->DictOrStreamDictFor("Font"), Target);
  EXPECT_EQ(D->DictFor("W"), nullptr);
  EXPECT_EQ(D->DictFor("Absent"), nullptr);
  EXPECT_EQ(D->NumericFor("W"), Num);
  EXPECT_EQ(D->NumericFor("Font"), nullptr);
  // W leads to the number 2.5. Font leads to a dictionary, so the next line gets the default 7,
  // just as a missing key does.
  EXPECT_EQ(D->NumberFor("W", 0), 2.5);
  EXPECT_EQ(D->NumberFor("Font", 7), 7);
  EXPECT_EQ(D->NumberFor("Absent", 7), 7);
  EXPECT_EQ(D->IntegerFor("W", -1), 2);  // 2.5 rounds to even
  EXPECT_EQ(D->IntegerFor("Font", -1), -1);
  EXPECT_EQ(D->IntegerFor("Absent", 7), 7);
  EXPECT_EQ(D->NameObjectFor("BaseFont"), Name);
  EXPECT_EQ(D->NameFor("BaseFont"), "Helvetica");
  EXPECT_EQ(D->NameFor("Str"), "");
  EXPECT_EQ(D->NameFor("Absent", "None"), "None");
  EXPECT_EQ(D->StringFor("BaseFont"), nullptr);
  EXPECT_EQ(D->BytesFor("Str"), "bytes");
  EXPECT_EQ(D->BytesFor("BaseFont", "x"), "x");
  EXPECT_EQ(D->TextFor("Str"), u"bytes");
  EXPECT_EQ(D->TextFor("Arr"), u"");
  EXPECT_NE(D->ArrayFor("Arr"), nullptr);
  EXPECT_EQ(D->ArrayFor("Str"), nullptr);
  EXPECT_EQ(D->StreamFor("Font"), nullptr);
  EXPECT_EQ(D->BooleanFor("Str"), nullptr);
  EXPECT_TRUE(D->BoolFor("Absent", true));
  EXPECT_FALSE(D->RectFor("Arr").IsRectangle());  // two numbers
  EXPECT_FALSE(D->RectFor("Absent").IsRectangle());
  EXPECT_FALSE(D->MatrixFor("Arr").has_value());
  EXPECT_FALSE(D->MatrixFor("Absent").has_value());

  EXPECT_EQ(D->StringValue("BaseFont"), "Helvetica");
  EXPECT_EQ(D->StringValue("Str"), "bytes");
  // For an array StringValue gives its written form.
  EXPECT_EQ(D->StringValue("Arr"), "[ 1 2 ]");
  EXPECT_EQ(D->StringValue("W"), "");
  EXPECT_EQ(D->DictType(), "");  // a reference is not followed here
  EXPECT_EQ(Target->DictType(), "Font");
  // An index out of range gives an entry whose Key and Value are both nullptr.
  EXPECT_EQ(D->GetEntry(99).Key, nullptr);
  EXPECT_EQ(D->GetEntry(-1).Value, nullptr);

  // Without a handler nothing can be resolved, so ValueFor and DictFor give nullptr. EntryFor
  // still works because it reads the stored reference.
  S.OnIndObjLookup = nullptr;
  EXPECT_EQ(D->ValueFor("Font"), nullptr);
  EXPECT_EQ(D->DictFor("Font"), nullptr);
  EXPECT_NE(D->EntryFor("Font"), nullptr);
}

// The typed lookups check the shape as well as the kind: a matrix needs six numbers, so five
// numbers, four numbers and six items ending in a name are all refused.
TEST(PDFDictionaryTest, TypedLookupsReadRectanglesMatricesBooleansAndStreams) {
  TPDFStructure S;
  TPDFStream* Stream = S.NewStream(ByteString("data"), false);
  S.OnIndObjLookup = [&](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    Obj = ObjNum == 5 ? static_cast<TPDFObject*>(Stream) : nullptr;
  };
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Box", S.NewArray({S.NewNumeric(1), S.NewNumeric(2), S.NewNumeric(11), S.NewNumeric(22)}));
  D->Add("Matrix", S.NewArray({S.NewNumeric(2), S.NewNumeric(0), S.NewNumeric(0), S.NewNumeric(3), S.NewNumeric(4),
                               S.NewNumeric(5)}));
  D->Add("Five", S.NewIntArray({1, 0, 0, 1, 0}));
  D->Add("Named", S.NewArray({S.NewNumeric(1), S.NewNumeric(0), S.NewNumeric(0), S.NewNumeric(1), S.NewNumeric(0),
                              S.NewName("Zero")}));
  D->Add("Flag", S.NewBoolean(true));
  D->Add("Data", S.NewIndirectRef(5, 0));

  // The corners are 1 2 and 11 22, so the left side is 1, the top is 22 and the width is 11 - 1 =
  // 10.
  const TPDFRectangle Box = D->RectFor("Box");
  ASSERT_TRUE(Box.IsRectangle());
  EXPECT_EQ(Box.Left(), 1);
  EXPECT_EQ(Box.Top(), 22);
  EXPECT_EQ(Box.Width(), 10);
  EXPECT_FALSE(D->RectFor("Flag").IsRectangle());

  const std::optional<TPDFMatrix> M = D->MatrixFor("Matrix");
  ASSERT_TRUE(M.has_value());
  // The six numbers fill A to F in array order, so A is 2, D is 3, and E and F are 4 and 5.
  EXPECT_EQ(M->A, 2);
  EXPECT_EQ(M->D, 3);
  EXPECT_EQ(M->E, 4);
  EXPECT_EQ(M->F, 5);
  EXPECT_FALSE(D->MatrixFor("Five").has_value());
  EXPECT_FALSE(D->MatrixFor("Named").has_value());
  EXPECT_FALSE(D->MatrixFor("Box").has_value());

  EXPECT_TRUE(D->BoolFor("Flag", false));
  EXPECT_NE(D->BooleanFor("Flag"), nullptr);
  // The array in Box is no boolean, so the default true comes back.
  EXPECT_TRUE(D->BoolFor("Box", true));

  EXPECT_EQ(D->StreamFor("Data"), Stream);
  // A stream is accepted here and stands for its dictionary. DictFor is stricter and gives nullptr
  // for the same entry.
  EXPECT_EQ(D->DictOrStreamDictFor("Data"), Stream->Dictionary());
  EXPECT_EQ(D->DictFor("Data"), nullptr);
}

// The two lookups know different objects: the structure's event knows only number 1, the caller's
// resolver only 2 and 3. Each result therefore shows which one was asked.
TEST(PDFLookupTest, ResolvesThroughTheCallersLookup) {
  TPDFStructure S;
  TPDFDictionary* Target = S.NewDictionary();
  TPDFNumeric* Num = S.NewNumeric(4.5);
  TPDFIndRef* Inner = S.NewIndirectRef(1, 0);
  // The structure's own lookup knows object 1 only.
  S.OnIndObjLookup = [&](TPDFObject*, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    Obj = ObjNum == 1 ? static_cast<TPDFObject*>(Target) : nullptr;
  };
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Font", S.NewIndirectRef(1, 0));
  D->Add("Size", S.NewIndirectRef(2, 0));
  D->Add("Twice", S.NewIndirectRef(3, 0));
  D->Add("Name", S.NewName("N"));

  int32_t Calls = 0;
  // Counts its calls, so the test can prove how many references were followed.
  const TPDFFindObjectEvent Find = [&](TPDFIndRef* Ref) -> TPDFObject* {
    ++Calls;
    return Ref->ObjNum == 2 ? static_cast<TPDFObject*>(Num) : Ref->ObjNum == 3 ? Inner : nullptr;
  };
  const TPDFLookup L(D, &Find);
  EXPECT_EQ(L.ValueFor("Size"), Num);  // the caller's lookup, not the structure's
  EXPECT_EQ(D->ValueFor("Size"), nullptr);
  EXPECT_EQ(L.NumberFor("Size", 0), 4.5);
  EXPECT_EQ(L.IntegerFor("Size", 0), 4);  // 4.5 rounds to even
  // The resolver does not know object 1 and its nullptr is final. There is no second try with the
  // structure's event, which would have found the dictionary.
  EXPECT_EQ(L.DictFor("Font"), nullptr);
  EXPECT_EQ(L.NameFor("Name"), "N");  // a direct value asks no one
  Calls = 0;
  EXPECT_EQ(L.ValueFor("Twice"), Inner);  // one reference followed, not two
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(L.EntryFor("Font"), D->EntryFor("Font"));
  EXPECT_EQ(L.RefFor("Font")->ObjNum, 1);
  EXPECT_TRUE(L.Has("Font"));
  // Inner refers to object 1, unknown to the resolver. On the next line a value that is not a
  // reference is handed back unchanged.
  EXPECT_EQ(L.Resolve(Inner), nullptr);
  EXPECT_EQ(L.Resolve(Num), Num);

  // No resolver, or an empty one: the reference's own lookup.
  const TPDFFindObjectEvent Empty;
  EXPECT_EQ(TPDFLookup(D, &Empty).DictFor("Font"), Target);
  EXPECT_EQ(TPDFLookup(D).DictFor("Font"), Target);
  // No dictionary: nothing, or the Default.
  const TPDFLookup None(nullptr, &Find);
  EXPECT_FALSE(None.Has("Font"));
  EXPECT_EQ(None.ValueFor("Font"), nullptr);
  EXPECT_EQ(None.NumberFor("Size", 9), 9);
  EXPECT_EQ(None.NameFor("Name", "D"), "D");
}

TEST(PDFDictionaryTest, AssignAndAddDictShareWithinAStructure) {
  TPDFStructure S;
  TPDFDictionary* Src = S.NewDictionary();
  TPDFNumeric* One = S.NewNumeric(1);
  Src->Add("A", One);
  Src->Add("B", S.NewNumeric(2));
  TPDFDictionary* Dst = S.NewDictionary();
  Dst->Add("B", S.NewNumeric(20));
  Dst->Add("C", S.NewNumeric(30));

  TPDFDictionary* Merged = S.NewDictionary();
  Merged->Assign(Dst);
  // AddDict adds only the keys that are not there yet: B keeps its 20, and A comes in, making
  // three entries.
  Merged->AddDict(Src);
  EXPECT_EQ(Merged->Count(), 3);
  EXPECT_EQ(As<TPDFNumeric>(Merged->EntryFor("B"))->AsDouble(), 20);
  EXPECT_EQ(Merged->EntryFor("A"), One);

  // Assign replaces the whole content, so C is gone afterwards. The value for A is the very object
  // held by the source, not a copy, because both dictionaries belong to one structure.
  Dst->Assign(Src);
  EXPECT_EQ(Dst->Count(), 2);
  EXPECT_EQ(Dst->EntryFor("A"), One);
  Dst->Assign(Dst);  // nothing happens
  EXPECT_EQ(Dst->Count(), 2);
}

TEST(PDFDictionaryTest, AssignAcrossStructuresCopiesThroughText) {
  TPDFStructure Source;
  TPDFDictionary* Src = Source.NewDictionary();
  Src->Add("Type", Source.NewName("Page"));
  Src->Add("MediaBox", Source.NewIntArray({0, 0, 612, 792}));
  Src->Add("Parent", Source.NewIndirectRef(3, 0));
  {
    // The target lives in an inner scope so that it is destroyed before the source is checked
    // again. A value shared between the two structures would be tied to both of them.
    TPDFStructure Target;
    TPDFDictionary* Dst = Target.NewDictionary();
    Dst->Add("Extra", Target.NewNull());
    Dst->Assign(Src);
    EXPECT_EQ(Dst->Output(), Src->Output());
    // Equal text alone would not show whether objects were shared, so the owner of every key and
    // value is checked too.
    for (int32_t I = 0; I < Dst->Count(); ++I) {
      EXPECT_EQ(Dst->GetEntry(I).Key->FOwner, &Target);
      EXPECT_EQ(Dst->GetEntry(I).Value->FOwner, &Target);
    }
    TPDFDictionary* More = Target.NewDictionary();
    More->Add("Type", Target.NewName("Kept"));
    More->AddDict(Src);
    EXPECT_EQ(More->DictType(), "Kept");
    // The existing Type is kept, and MediaBox and Parent are added from the source.
    EXPECT_EQ(More->Count(), 3);
  }
  // The source is untouched by the target's destruction.
  EXPECT_EQ(Src->Count(), 3);
}

// The number is held by the dictionary and by an array. After Clear the array can still write it,
// so clearing did not free it.
TEST(PDFDictionaryTest, ClearEmptiesWithoutFreeingHeldChildren) {
  TPDFStructure S;
  TPDFDictionary* D = S.NewDictionary();
  TPDFNumeric* N = S.NewNumeric(1);
  D->Add("A", N);
  TPDFArray* Other = S.NewArray({N});
  D->Clear();
  EXPECT_EQ(D->Count(), 0);
  EXPECT_EQ(Other->Output(), "[ 1 ]");
}

// ---------------------------------------------------------------------------
// Arrays

TEST(PDFArrayTest, DeleteLeavesASpareSlotThatAddReuses) {
  TPDFStructure S;
  TPDFName* A = S.NewName("a");
  TPDFName* B = S.NewName("b");
  TPDFName* C = S.NewName("c");
  TPDFArray* Arr = S.NewArray({A, B, C});
  // The remaining items move down and the third slot becomes spare: Count is 2 while the array
  // still has three slots.
  Arr->Delete(0);
  EXPECT_EQ(Arr->Count(), 2);
  EXPECT_EQ(Arr->GetReserved(), 1);
  EXPECT_EQ(Arr->GetItem(0), B);
  EXPECT_EQ(Arr->GetItem(1), C);
  EXPECT_EQ(Arr->GetItem(2), nullptr);
  // The spare slot is filled first, so the length stays at 3.
  Arr->Add(S.NewName("d"));
  EXPECT_EQ(Arr->Count(), 3);
  EXPECT_EQ(Arr->ItemsLength(), 3);
  EXPECT_EQ(Arr->Output(), "[ /b /c /d ]");
  Arr->Delete(5);
  Arr->Delete(-1);
  EXPECT_EQ(Arr->Count(), 3);
}

// Runs a chain of edits on one array, so each expected text depends on all the steps before it.
TEST(PDFArrayTest, EditingOperations) {
  TPDFStructure S;
  TPDFArray* Arr = S.NewIntArray({0, 1, 2, 3});
  // The item is taken out first and then put in so that it ends up at the target index: 0 1 2 3
  // becomes 1 2 3 0.
  Arr->Move(0, 3);
  EXPECT_EQ(Arr->Output(), "[ 1 2 3 0 ]");
  Arr->Move(3, 1);
  EXPECT_EQ(Arr->Output(), "[ 1 0 2 3 ]");
  Arr->Move(0, 4);  // out of range: nothing
  EXPECT_EQ(Arr->Output(), "[ 1 0 2 3 ]");

  Arr->Insert(0, S.NewNumeric(9));
  // The array has five items at this point, so index 5 equals Count and the 8 is appended. For the
  // next call Count is 6, which puts index 7 out of range.
  Arr->Insert(5, S.NewNumeric(8));
  Arr->Insert(7, S.NewNumeric(7));  // beyond Count: ignored
  EXPECT_EQ(Arr->Output(), "[ 9 1 0 2 3 8 ]");

  Arr->ReserveItems(3);
  EXPECT_EQ(Arr->GetReserved(), 3);
  Arr->Insert(1, S.NewNumeric(5));  // takes a spare slot
  EXPECT_EQ(Arr->GetReserved(), 2);
  EXPECT_EQ(Arr->Output(), "[ 9 5 1 0 2 3 8 ]");

  TPDFNumeric* Probe = S.NewNumeric(2);
  // Probe is not in the array itself; it matches the item at index 4 because both are written as
  // 2.
  EXPECT_EQ(Arr->ItemIndexMatch(Probe), 4);
  EXPECT_TRUE(Arr->HasMatchingChild("8"));
  EXPECT_FALSE(Arr->HasMatchingChild("42"));
  // With false only the same object counts. With true, below, the item with the same written form
  // is removed.
  Arr->DeleteObj(Probe, false);  // not held itself
  EXPECT_EQ(Arr->Count(), 7);
  Arr->DeleteObj(Probe, true);  // by written form
  EXPECT_EQ(Arr->Output(), "[ 9 5 1 0 3 8 ]");
  Arr->DeleteObj(nullptr, true);
  EXPECT_TRUE(Arr->AllItemsNumeric());
  Arr->Replace(0, S.NewName("X"));
  EXPECT_FALSE(Arr->AllItemsNumeric());
  EXPECT_EQ(Arr->Output(), "[ /X 5 1 0 3 8 ]");
  // An empty array counts as numeric, so a caller that needs numbers must check Count as well.
  EXPECT_TRUE(S.NewArray()->AllItemsNumeric());

  Arr->Clear();
  EXPECT_EQ(Arr->Count(), 0);
  EXPECT_EQ(Arr->GetReserved(), 0);
  EXPECT_EQ(Arr->GetItem(0), nullptr);
}

// Shifting goes down into the dictionary inside the array: 1 + 10 = 11 there and 2 + 10 = 12 for
// the direct item, with generations kept. HasChild looks one level deep, so the array does not
// report the inner reference.
TEST(PDFArrayTest, ShiftIndRefReachesNestedReferences) {
  TPDFStructure S;
  TPDFIndRef* Inner = S.NewIndirectRef(1, 3);
  TPDFDictionary* D = S.NewDictionary();
  D->Add("P", Inner);
  TPDFIndRef* Direct = S.NewIndirectRef(2, 0);
  TPDFArray* Arr = S.NewArray({D, Direct, S.NewNumeric(5)});
  Arr->ShiftIndRef(10);
  EXPECT_EQ(Inner->ObjNum, 11);
  EXPECT_EQ(Inner->GenNum, 3);
  EXPECT_EQ(Direct->ObjNum, 12);
  EXPECT_TRUE(Arr->HasChild(D));
  EXPECT_FALSE(Arr->HasChild(Inner));
  EXPECT_TRUE(D->HasChild(Inner));
}

// ---------------------------------------------------------------------------
// Streams

TEST(PDFStreamTest, StreamDataKeepsLengthUpToDate) {
  TPDFStructure S;
  TPDFStream* Stream = S.NewStream("hello", false);
  EXPECT_EQ(Stream->Dictionary()->IntegerFor("Length", -1), 5);
  // Kept to show that a direct Length number is changed in place and not replaced by a new object.
  TPDFObject* LengthObj = Stream->Dictionary()->EntryFor("Length");
  Stream->SetStream("hi");
  EXPECT_EQ(Stream->Dictionary()->EntryFor("Length"), LengthObj);  // updated in place
  EXPECT_EQ(Stream->Dictionary()->IntegerFor("Length", -1), 2);
  // No handler is set, so this reference cannot be resolved. Reading 3 after SetStream shows that
  // a direct number has taken its place.
  Stream->Dictionary()->Add("Length", S.NewIndirectRef(9, 0));
  Stream->SetStream("abc");
  EXPECT_EQ(Stream->Dictionary()->IntegerFor("Length", -1), 3);
}

// With compression on, Length must be the size of the packed bytes and not of the original data,
// because it describes what is stored.
TEST(PDFStreamTest, SetToCompressesAndDecodesBack) {
  TPDFStructure S;
  const ByteString Data(5000, 'x');
  TPDFStream* Stream = S.NewStream(Data, true);
  EXPECT_EQ(Stream->Dictionary()->StringValue("Filter"), "FlateDecode");
  EXPECT_LT(Stream->Stream().size(), Data.size());
  EXPECT_EQ(Stream->Dictionary()->IntegerFor("Length", -1), static_cast<int32_t>(Stream->Stream().size()));
  EXPECT_EQ(Stream->GetDecodedStream(), Data);

  // Old filter parameters never apply to new data.
  TPDFDictionary* Parms = S.NewDictionary();
  Parms->Add("Predictor", S.NewNumeric(12));
  // Parameters left over from an earlier filter would make the plain data decode wrongly, so SetTo
  // has to drop them together with Filter.
  Stream->Dictionary()->Add("DecodeParms", Parms);
  Stream->SetTo("plain", false);
  EXPECT_FALSE(Stream->Dictionary()->Has("Filter"));
  EXPECT_FALSE(Stream->Dictionary()->Has("DecodeParms"));
  EXPECT_EQ(Stream->Stream(), "plain");
  EXPECT_EQ(Stream->GetDecodedStream(), "plain");

  Stream->SetToTextString(u"\u03b1", false);
  EXPECT_EQ(Stream->GetDecodedTextStream(), u"\u03b1");

  // Empty data still gets a Length entry, with the value 0.
  TPDFStream* Empty = S.NewStream(ByteString(), false);
  EXPECT_EQ(Empty->Stream(), "");
  EXPECT_EQ(Empty->Dictionary()->IntegerFor("Length", -1), 0);
}

TEST(PDFStreamTest, ReadFromStreamReadsFromTheStart) {
  TPDFStructure S;
  TPDFStream* Stream = S.NewStream("old", true);
  std::istringstream In("new data");
  // Moves the read position to the word data. The full text is still expected, so the position the
  // caller left is not used.
  In.seekg(4);
  Stream->ReadFromStream(In, false);
  EXPECT_EQ(Stream->Stream(), "new data");
  EXPECT_FALSE(Stream->Dictionary()->Has("Filter"));
  std::istringstream Packed("packed data");
  Stream->ReadFromStream(Packed, true);
  EXPECT_EQ(Stream->GetDecodedStream(), "packed data");
  // An empty source leaves the filter alone.
  std::istringstream Empty("");
  Stream->ReadFromStream(Empty, false);
  // The filter comes from the packed data before; only Length follows the empty content.
  EXPECT_EQ(Stream->Dictionary()->StringValue("Filter"), "FlateDecode");
  EXPECT_EQ(Stream->Dictionary()->IntegerFor("Length", -1), 0);
}

// Walks one dictionary through its holders: two streams, then one, then none. It is freed only
// when the last stream replaces it.
TEST(PDFStreamTest, DictionaryInUseIsNeverFreed) {
  TPDFStructure S;
  TPDFDictionary* SharedDict = S.NewDictionary();
  SharedDict->Add("Type", S.NewName("XObject"));
  TPDFStream* A = S.NewStreamWithDict("a", SharedDict);
  TPDFStream* B = S.NewStreamWithDict("b", SharedDict);

  S.RemoveObject(SharedDict);  // held by both streams
  EXPECT_TRUE(IsRegistered(S, SharedDict));

  // Replacing A's dictionary must not free the one B still uses.
  A->SetDict(S.NewDictionary());
  EXPECT_TRUE(IsRegistered(S, SharedDict));
  EXPECT_EQ(B->Dictionary()->DictType(), "XObject");

  // Purging A leaves B's dictionary alone.
  A->Purge();
  EXPECT_FALSE(IsRegistered(S, A));
  EXPECT_EQ(B->Output(), "<<\n/Type /XObject\n>>\nstream\nb\nendstream");

  // Once no stream holds it, a replaced dictionary is freed.
  TPDFDictionary* Replacement = S.NewDictionary();
  // A is already purged, so B is the last holder and replacing the dictionary frees it at once.
  B->SetDict(Replacement);
  EXPECT_FALSE(IsRegistered(S, SharedDict));
  EXPECT_EQ(B->Dictionary(), Replacement);
  EXPECT_TRUE(B->HasChild(Replacement));

  // Nor is a dictionary that is the body of an indirect object.
  TPDFDictionary* Indirect = S.NewDictionary();
  // Own gives the dictionary an object number. That alone keeps it registered after B lets go of
  // it, since references elsewhere may still name it.
  Indirect->Own(5, 0);
  B->SetDict(Indirect);
  B->SetDict(S.NewDictionary());
  EXPECT_TRUE(IsRegistered(S, Indirect));
}

// ---------------------------------------------------------------------------
// Scalars, references and rectangles

TEST(PDFNumericTest, AsIntegerRoundsHalvesToEven) {
  struct Case {
    double Value;
    int32_t Expected;
  };
  const Case Cases[] = {{2.5, 2},
                        {3.5, 4},
                        {-2.5, -2},
                        {-3.5, -4},
                        {2.4999, 2},
                        {0.0, 0},
                        {1e20, std::numeric_limits<int32_t>::max()},
                        {-1e20, std::numeric_limits<int32_t>::min()},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()}};
  TPDFStructure S;
  for (const Case& C : Cases) EXPECT_EQ(S.NewNumeric(C.Value)->AsInteger(), C.Expected) << C.Value;
}

// A reference keeps only numbers and asks the handler when Obj is called, so the same reference
// first gives nullptr and later the target once a handler is set.
TEST(PDFIndRefTest, ObjAndCopyRef) {
  TPDFStructure S;
  TPDFIndRef* Ref = S.NewIndirectRef(4, 2);
  EXPECT_EQ(Ref->Obj(), nullptr);  // no handler
  TPDFNull* Target = S.NewNull();
  TPDFObject* SeenSender = nullptr;
  S.OnIndObjLookup = [&](TPDFObject* Sender, int32_t ObjNum, int32_t GenNum, TPDFObject*& Obj) {
    SeenSender = Sender;
    Obj = (ObjNum == 4 && GenNum == 2) ? Target : nullptr;
  };
  EXPECT_EQ(Ref->Obj(), Target);
  // The handler receives the reference itself as sender.
  EXPECT_EQ(SeenSender, Ref);
  TPDFIndRef* Copy = S.NewIndirectRef(0, 0);
  Copy->CopyRef(Ref);
  EXPECT_EQ(Copy->Output(), "4 2 R");
  // Copying from nil leaves the numbers as they were.
  Copy->CopyRef(nullptr);
  EXPECT_EQ(Copy->Output(), "4 2 R");
  // Own marks the object as indirect and records its object and generation numbers.
  Target->Own(7, 1);
  EXPECT_TRUE(Target->FIsIndirect);
  EXPECT_EQ(Target->FIndObjNum, 7);
  EXPECT_EQ(Target->FIndGenNum, 1);
}

// The corners come in the order right, top, left, bottom. The rectangle works out which item is
// which side and leaves the array as it is.
TEST(PDFRectangleTest, NormalisesCornersWithoutReorderingTheArray) {
  TPDFStructure S;
  TPDFArray* Arr = S.NewIntArray({100, 200, 50, 20});
  TPDFRectangle R(Arr);
  ASSERT_TRUE(R.IsRectangle());
  EXPECT_EQ(R.Left(), 50);
  EXPECT_EQ(R.Bottom(), 20);
  EXPECT_EQ(R.Right(), 100);
  EXPECT_EQ(R.Top(), 200);
  EXPECT_EQ(R.Width(), 50);
  EXPECT_EQ(R.Height(), 180);
  EXPECT_EQ(R.GetDimension(pdWidth), 50);
  EXPECT_EQ(R.GetDimension(pdHeight), 180);
  EXPECT_EQ(R.GetDimension(pdLeft), 50);
  EXPECT_EQ(R.GetDimension(pdTop), 200);
  // A value outside the enumeration gives 0.
  EXPECT_EQ(R.GetDimension(static_cast<TPDFDimension>(42)), 0);
  EXPECT_EQ(Arr->Output(), "[ 100 200 50 20 ]");
  // The left side is the smaller x, the 50 at index 2, so 10 is written there. The top is the
  // larger y, the 200 at index 1, which becomes 300.
  R.SetLeft(10);
  R.SetTop(300);
  EXPECT_EQ(Arr->Output(), "[ 100 300 10 20 ]");
}

// The count must be exactly four and each item a number. Five numbers are refused rather than cut
// down to four, and a null object in the last place is refused too.
TEST(PDFRectangleTest, OnlyFourNumbersMakeARectangle) {
  TPDFStructure S;
  EXPECT_FALSE(TPDFRectangle(nullptr).IsRectangle());
  EXPECT_FALSE(TPDFRectangle(S.NewIntArray({1, 2, 3})).IsRectangle());
  EXPECT_FALSE(TPDFRectangle(S.NewIntArray({1, 2, 3, 4, 5})).IsRectangle());
  EXPECT_FALSE(TPDFRectangle(S.NewArray({S.NewNumeric(1), S.NewNumeric(2), S.NewNumeric(3), S.NewNull()}))
                   .IsRectangle());
  EXPECT_TRUE(TPDFRectangle(S.NewIntArray({0, 0, 1, 1})).IsRectangle());
}

}  // namespace
}  // namespace zembra
