// PDF object model: registry and factory of TPDFStructure, the editing
// operations of the containers, and TPDFRectangle.
#include "pdf/core/PDFObjects.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraLists.h"

namespace zembra {

namespace {

// Key names whose name objects are shared by all dictionaries of a structure.
// A key is common when "[" + key + "]" occurs in this text.
constexpr std::string_view kCommonNames =
    "[MediaBox][Length][CropBox][Type][Subtype][Name][Pages][Page][Parent][Font][Contents]"
    "[BaseFont][PDF][Text][ImageB][ImageC][ImageI][Resources][ProcSet][ExtGState][Type1]"
    "[TrueType][WinAnsiEncoding][Filter][FlateDecode][Annot][URI][Goto][XYZ][wHlx][Zembra]";

// Registry and item storage grow in steps; a reservation larger than this is
// only a hint and is cut, so that a count read from a damaged file cannot ask
// for gigabytes up front.
constexpr int32_t kMaxReservation = 1 << 22;

// Adds in 64 bits and clamps to the int32 range, so a shifted object number cannot wrap round:
// 2147483600 + 100 gives 2147483647.
int32_t AddClamped(int32_t A, int32_t B) {
  const int64_t R = int64_t(A) + int64_t(B);
  if (R > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (R < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(R);
}

bool IsContainer(const TPDFObject* Obj) {
  return AsArray(Obj) != nullptr ||
         AsDictionary(Obj) != nullptr;
}

}  // namespace

// ===========================================================================
// TPDFObject

ByteString TPDFObject::Output() const {
  ByteString Out;
  OutputTo(Out);
  return Out;
}

// The object may be deleted by this call when nothing holds it, so a caller must not touch it
// afterwards.
void TPDFObject::Purge() {
  if (FOwner) FOwner->RemoveObject(this);
}

void TPDFObject::ShiftIndRef(int32_t) {}

bool TPDFObject::HasChild(const TPDFObject*) const { return false; }

// Marks the object as the body of an indirect object. TPDFStream::SetDict reads this mark and does
// not free such a dictionary.
void TPDFObject::Own(int32_t ObjNum, int32_t GenNum) {
  FIndObjNum = ObjNum;
  FIndGenNum = GenNum;
  FIsIndirect = true;
}

// ===========================================================================
// Scalars

int32_t TPDFNumeric::AsInteger() const {
  // NaN must go first: it fails both range tests below, and converting it to an integer is
  // undefined.
  if (std::isnan(FValue)) return 0;
  // nearbyint rounds halves to even in the default rounding mode.
  const double R = std::nearbyint(FValue);
  // The range is checked before the cast because casting a double outside int32 is undefined.
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  if (R >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (R <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(R);
}

WideString TPDFString::AsTextString() const { return PDFTextStringToWide(FValue); }

void TPDFString::SetToTextString(const WideString& Value) {
  FValue = WideToPDFTextString(Value);
  StringMode = smLiteral;
}

void TPDFIndRef::ShiftIndRef(int32_t Offset) { ObjNum = AddClamped(ObjNum, Offset); }

// Asks the lookup handler on every call and keeps no result. Null comes back without an owner,
// without a handler, or when the handler sets nothing.
TPDFObject* TPDFIndRef::Obj() {
  TPDFObject* Result = nullptr;
  if (FOwner && FOwner->FOnIndObjLookup) FOwner->FOnIndObjLookup(this, ObjNum, GenNum, Result);
  return Result;
}

void TPDFIndRef::CopyRef(const TPDFIndRef* Source) {
  if (!Source) return;
  ObjNum = Source->ObjNum;
  GenNum = Source->GenNum;
}

// ===========================================================================
// TPDFArray

TPDFObject* TPDFArray::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return Items[Index];
}

TPDFDictionary* TPDFArray::DictAt(int32_t Index) const { return AsDictionary(Follow(GetItem(Index))); }

TPDFArray* TPDFArray::ArrayAt(int32_t Index) const { return AsArray(Follow(GetItem(Index))); }

double TPDFArray::NumberAt(int32_t Index, double Default) const {
  const TPDFNumeric* Num = AsNumeric(Follow(GetItem(Index)));
  return Num ? Num->FValue : Default;
}

ByteString TPDFArray::NameAt(int32_t Index, const ByteString& Default) const {
  const TPDFName* Name = AsName(Follow(GetItem(Index)));
  return Name ? Name->FValue : Default;
}

// Null and the array itself are ignored, so the count may stay the same. With 5 slots of which 2
// are spare, the value goes into slot 3 and one spare remains.
void TPDFArray::Add(TPDFObject* Value) {
  if (!Value || Value == this) return;
  if (Reserved > 0) {
    Items[Count()] = Value;
    --Reserved;
  } else {
    Items.push_back(Value);
  }
  Hold(Value);
}

// An index equal to Count() appends; one beyond it does nothing.
void TPDFArray::Insert(int32_t Index, TPDFObject* Value) {
  if (!Value || Value == this || Index < 0 || Index > Count()) return;
  if (Reserved > 0) {
    // Dropping one spare keeps Count() steady before the insertion: 5 slots less 2 spares and 4
    // less 1 both give 3.
    Items.pop_back();  // a spare slot makes room
    --Reserved;
  }
  Items.insert(Items.begin() + Index, Value);
  Hold(Value);
}

void TPDFArray::Replace(int32_t Index, TPDFObject* Obj) {
  if (!Obj || Obj == this || Index < 0 || Index >= Count()) return;
  // The old item is still held here, so removal only happens once nothing
  // holds it any more (see TPDFStructure::RemoveObject).
  if (FOwner) FOwner->RemoveObject(Items[Index]);
  ReplaceNoKill(Index, Obj);
}

void TPDFArray::ReplaceNoKill(int32_t Index, TPDFObject* Obj) {
  if (!Obj || Obj == this || Index < 0 || Index >= Count()) return;
  // The new object is held before the old one is released, so putting the same object back does
  // not leave it unheld in between.
  Hold(Obj);
  Release(Items[Index]);
  Items[Index] = Obj;
}

// RemoveObject runs while the array still holds the item, so the pointer is still valid for the
// Release that follows. Keep that order.
void TPDFArray::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  TPDFObject* Old = Items[Index];
  if (FOwner) FOwner->RemoveObject(Old);
  Release(Old);
  Items.erase(Items.begin() + Index);
  // The freed slot goes to the end as a spare, so the vector keeps its size and the next Add can
  // reuse it.
  Items.push_back(nullptr);
  ++Reserved;
}

// Deletes the first match only. With ByOutput, a different object that writes the same text also
// counts as a match.
void TPDFArray::DeleteObj(TPDFObject* Obj, bool ByOutput) {
  if (!Obj) return;
  const int32_t N = Count();
  if (!ByOutput) {
    for (int32_t I = 0; I < N; ++I)
      if (Items[I] == Obj) return Delete(I);
    return;
  }
  const ByteString Text = Obj->Output();
  for (int32_t I = 0; I < N; ++I)
    if (Items[I] == Obj || (Items[I] && Items[I]->Output() == Text)) return Delete(I);
}

// Rotates the span between the two positions, so the items in between keep their order and no hold
// changes. In a b c d, moving 1 to 3 gives a c d b, and moving 3 to 1 gives a d b c.
void TPDFArray::Move(int32_t Index, int32_t NewPos) {
  const int32_t N = Count();
  if (Index < 0 || Index >= N || NewPos < 0 || NewPos >= N || Index == NewPos) return;
  if (Index < NewPos)
    std::rotate(Items.begin() + Index, Items.begin() + Index + 1, Items.begin() + NewPos + 1);
  else
    std::rotate(Items.begin() + NewPos, Items.begin() + Index, Items.begin() + Index + 1);
}

void TPDFArray::Clear() {
  const int32_t N = Count();
  // All removals are tried before any hold is given up, so each pointer is still valid when it is
  // released below.
  if (FOwner)
    for (int32_t I = 0; I < N; ++I) FOwner->RemoveObject(Items[I]);
  for (int32_t I = 0; I < N; ++I) Release(Items[I]);
  Items.clear();
  Reserved = 0;
}

// ACount is the number of spares wanted, not the total: asking for 10 with 4 already spare adds 6
// slots. A smaller request changes nothing.
void TPDFArray::ReserveItems(int32_t ACount) {
  ACount = std::min(ACount, kMaxReservation);
  if (Reserved >= ACount) return;
  Items.resize(Items.size() + static_cast<size_t>(ACount - Reserved), nullptr);
  Reserved = ACount;
}

// An empty array gives true, so callers check the count themselves. References are not followed,
// so one that points to a number gives false.
bool TPDFArray::AllItemsNumeric() const {
  const int32_t N = Count();
  for (int32_t I = 0; I < N; ++I)
    if (!AsNumeric(Items[I])) return false;
  return true;
}

bool TPDFArray::HasMatchingChild(const ByteString& Test) const {
  const int32_t N = Count();
  for (int32_t I = 0; I < N; ++I)
    if (Items[I] && Items[I]->Output() == Test) return true;
  return false;
}

// Matches by written text, so the index may be that of another object with the same content.
int32_t TPDFArray::ItemIndexMatch(const TPDFObject* AObject) const {
  if (!AObject) return -1;
  const ByteString Text = AObject->Output();
  const int32_t N = Count();
  for (int32_t I = 0; I < N; ++I)
    if (Items[I] && Items[I]->Output() == Text) return I;
  return -1;
}

void TPDFArray::Purge() {
  const int32_t N = Count();
  // Count() is read again each round because purging an item may shrink the array.
  for (int32_t I = 0; I < N && I < Count(); ++I)
    if (Items[I]) Items[I]->Purge();
  // Must come last, as it may delete this array.
  TPDFObject::Purge();
}

// Shifts the references below this array, going down through direct children.
// TPDFStructure::ShiftIndRef covers all registered references, so using both would shift these
// twice.
void TPDFArray::ShiftIndRef(int32_t Offset) {
  const int32_t N = Count();
  for (int32_t I = 0; I < N; ++I)
    if (Items[I]) Items[I]->ShiftIndRef(Offset);
}

// Compares pointers among the direct items only and does not look deeper.
bool TPDFArray::HasChild(const TPDFObject* AObject) const {
  if (!AObject) return false;
  const int32_t N = Count();
  for (int32_t I = 0; I < N; ++I)
    if (Items[I] == AObject) return true;
  return false;
}

// Called just before deletion. It gives back the holds on the children but leaves the children
// themselves registered.
void TPDFArray::ReleaseChildren() {
  for (TPDFObject* Item : Items) Release(Item);
  Items.clear();
  Reserved = 0;
}

// ===========================================================================
// TPDFDictionary

void TPDFDictionary::SetEntry(TPDFName* Key, TPDFObject* Value) {
  // Looks for the key first, so a known key is overwritten in its place and the entry order stays;
  // a new key goes to the end.
  const int32_t Index = Key ? FindIndexByKeyName(Key->FValue) : -1;
  // Holding before releasing matters when an entry is set to the key or value it already has.
  Hold(Key);
  Hold(Value);
  if (Index >= 0) {
    Release(Entries[Index].Key);
    Release(Entries[Index].Value);
    Entries[Index].Key = Key;
    Entries[Index].Value = Value;
  } else {
    Entries.push_back(TPDFEntry{Key, Value});
  }
}

// A null value is ignored and does not delete the entry; use DeleteEntryByKeyName for that.
void TPDFDictionary::Add(const ByteString& KeyName, TPDFObject* Value) {
  if (!Value || Value == this || !FOwner) return;
  SetEntry(FOwner->NewCommonName(KeyName), Value);
}

void TPDFDictionary::AddParsed(TPDFName* Key, TPDFObject* Value) {
  if (!Key || !Value || Value == this) return;
  SetEntry(Key, Value);
}

// A negative Index appends without a search for the key, so the caller must know that the key is
// absent. An index at or beyond Count() is ignored.
void TPDFDictionary::AddParsedAt(int32_t Index, TPDFName* Key, TPDFObject* Value) {
  if (!Key || !Value || Value == this || Index >= Count()) return;
  Hold(Key);
  Hold(Value);
  if (Index < 0) {
    Entries.push_back(TPDFEntry{Key, Value});
    return;
  }
  Release(Entries[Index].Key);
  Release(Entries[Index].Value);
  Entries[Index] = TPDFEntry{Key, Value};
}

// A linear search in entry order; if a key occurs twice, the first entry is the one found.
int32_t TPDFDictionary::FindIndexByKeyName(const ByteString& Key) const {
  const int32_t N = Count();
  for (int32_t I = 0; I < N; ++I)
    if (Entries[I].Key && Entries[I].Key->FValue == Key) return I;
  return -1;
}

// Follows a reference, then takes names and strings by value and an array by its written text.
// Anything else, a number included, gives an empty string.
ByteString TPDFDictionary::StringValue(const ByteString& Key) const {
  TPDFObject* Value = ValueFor(Key);
  if (auto* Name = AsName(Value)) return Name->FValue;
  if (auto* Str = AsString(Value)) return Str->FValue;
  if (auto* Arr = AsArray(Value)) return Arr->Output();
  return ByteString();
}

// Reads the entry as stored, so a Type given through a reference yields an empty string.
ByteString TPDFDictionary::DictType() const {
  if (auto* Name = AsName(EntryFor("Type"))) return Name->FValue;
  return ByteString();
}

// Gives the stored object without following it. RefFor narrows it to a reference, and ValueFor
// goes on to the object referred to.
TPDFObject* TPDFDictionary::EntryFor(const ByteString& Key) const {
  const int32_t Index = FindIndexByKeyName(Key);
  return Index < 0 ? nullptr : Entries[Index].Value;
}
TPDFIndRef* TPDFDictionary::RefFor(const ByteString& Key) const { return AsIndRef(EntryFor(Key)); }
TPDFObject* TPDFDictionary::ValueFor(const ByteString& Key) const { return Follow(EntryFor(Key)); }

// ---------------------------------------------------------------------------
TPDFObject* TPDFLookup::Resolve(TPDFObject* O) const {
  TPDFIndRef* Ref = AsIndRef(O);
  if (!Ref) return O;
  return FResolve ? (*FResolve)(Ref) : Ref->Obj();
}

TPDFObject* TPDFLookup::EntryFor(const ByteString& Key) const {
  return FDict ? FDict->EntryFor(Key) : nullptr;
}
TPDFIndRef* TPDFLookup::RefFor(const ByteString& Key) const { return AsIndRef(EntryFor(Key)); }
TPDFObject* TPDFLookup::ValueFor(const ByteString& Key) const { return Resolve(EntryFor(Key)); }

TPDFEntry TPDFDictionary::GetEntry(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return TPDFEntry{};
  return Entries[Index];
}

// Only gives back the holds. Key and value stay registered, so a caller that has the value can add
// it again, as RegisterIndirect does.
void TPDFDictionary::DeleteEntryByKeyName(const ByteString& Key) {
  const int32_t Index = FindIndexByKeyName(Key);
  if (Index < 0) return;
  Release(Entries[Index].Key);
  Release(Entries[Index].Value);
  Entries.erase(Entries.begin() + Index);
}

// Goes further than DeleteEntryByKeyName by purging an array or dictionary value first; other
// values merely lose their hold.
void TPDFDictionary::PurgeKey(const ByteString& Key) {
  const int32_t Index = FindIndexByKeyName(Key);
  if (Index < 0) return;
  TPDFObject* Value = Entries[Index].Value;
  if (IsContainer(Value)) Value->Purge();
  // Look the entry up again: purging the value does not touch this entry
  // list, but an event handler reached on the way might.
  const int32_t Again = FindIndexByKeyName(Key);
  if (Again < 0) return;
  TPDFName* KeyObj = Entries[Again].Key;
  if (FOwner && KeyObj && !TPDFStructure::IsCommonName(KeyObj->FValue)) FOwner->RemoveObject(KeyObj);
  DeleteEntryByKeyName(Key);
}

void TPDFDictionary::RenameKey(const ByteString& OldName, const ByteString& NewName) {
  for (TPDFEntry& E : Entries)
    if (E.Key && E.Key->FValue == OldName) E.Key->SetTo(NewName);
}

void TPDFDictionary::Clear() {
  // As in TPDFArray::Clear, removal is tried for all entries before the holds are released.
  if (FOwner)
    for (const TPDFEntry& E : Entries) {
      FOwner->RemoveObject(E.Key);
      FOwner->RemoveObject(E.Value);
    }
  for (const TPDFEntry& E : Entries) {
    Release(E.Key);
    Release(E.Value);
  }
  Entries.clear();
}

// Within one structure the entries are shared and not cloned, so a later change to a value shows
// in both dictionaries.
void TPDFDictionary::CopyFrom(const TPDFDictionary* Dict, bool OnlyMissing) {
  if (!Dict || Dict == this || !FOwner) return;
  if (Dict->FOwner != FOwner) {
    // Objects never cross structures by pointer: copy through text.
    auto* Copy = AsDictionary(FOwner->Decode(Dict->Output()));
    // The decoded copy belongs to this structure, so the nested call takes the direct path below.
    if (Copy && Copy != this) CopyFrom(Copy, OnlyMissing);
    return;
  }
  if (!OnlyMissing) {
    std::vector<TPDFEntry> NewEntries;
    for (const TPDFEntry& E : Dict->Entries)
      if (E.Value != this) NewEntries.push_back(E);
    // The new entries are held before the old ones are released, because both lists may contain
    // the same objects.
    for (const TPDFEntry& E : NewEntries) {
      Hold(E.Key);
      Hold(E.Value);
    }
    for (const TPDFEntry& E : Entries) {
      Release(E.Key);
      Release(E.Value);
    }
    Entries = std::move(NewEntries);
    return;
  }
  // Existing keys win, and of a key repeated in Dict the first is taken, since the next search
  // finds it here. Appending does not disturb the loop because Dict is not this dictionary.
  for (const TPDFEntry& E : Dict->Entries) {
    if (!E.Key || E.Value == this || FindIndexByKeyName(E.Key->FValue) >= 0) continue;
    Hold(E.Key);
    Hold(E.Value);
    Entries.push_back(E);
  }
}

void TPDFDictionary::Assign(const TPDFDictionary* Dict) { CopyFrom(Dict, false); }

void TPDFDictionary::AddDict(const TPDFDictionary* Dict) { CopyFrom(Dict, true); }

void TPDFDictionary::Purge() {
  // Copy first: purging children never changes this entry list, but be safe
  // against handlers that might.
  const std::vector<TPDFEntry> Copy = Entries;
  for (const TPDFEntry& E : Copy) {
    if (E.Key) E.Key->Purge();
    if (E.Value) E.Value->Purge();
  }
  // Last step, as it may delete this dictionary.
  TPDFObject::Purge();
}

void TPDFDictionary::ShiftIndRef(int32_t Offset) {
  for (const TPDFEntry& E : Entries)
    if (E.Value) E.Value->ShiftIndRef(Offset);
}

bool TPDFDictionary::HasChild(const TPDFObject* AObject) const {
  if (!AObject) return false;
  for (const TPDFEntry& E : Entries)
    if (E.Key == AObject || E.Value == AObject) return true;
  return false;
}

void TPDFDictionary::ReleaseChildren() {
  for (const TPDFEntry& E : Entries) {
    Release(E.Key);
    Release(E.Value);
  }
  Entries.clear();
}

// ===========================================================================
// TPDFStream

TPDFStream::TPDFStream(TPDFStructure* AOwner, TPDFDictionary* ADictionary)
    : TPDFObject(AOwner, 'S'), FDict(ADictionary) {
  // Only a stream without an owner can end up with a null dictionary here, so the other methods
  // test FDict before they use it.
  if (!FDict && AOwner) FDict = AOwner->NewDictionary();
  Hold(FDict);
}

// A direct number is changed in place, while a missing Length or one given as a reference is
// replaced by a new direct number.
void TPDFStream::UpdateLength() {
  if (!FDict || !FOwner) return;
  const double Size = static_cast<double>(FStream.size());
  if (auto* Num = AsNumeric(FDict->EntryFor("Length")))
    Num->SetTo(Size);
  else
    FDict->Add("Length", FOwner->NewNumeric(Size));
}

// Stores the bytes as they are and leaves Filter alone, so the data must already match the filter
// entries. Use SetTo for plain data.
void TPDFStream::SetStream(const ByteString& Value) {
  FStream = Value;
  UpdateLength();
}

void TPDFStream::SetStream(ByteString&& Value) {
  FStream = std::move(Value);
  UpdateLength();
}

void TPDFStream::SetTo(const ByteString& NewStream, bool Compress) {
  // Without a dictionary or an owner the new data is not stored at all, because its filter could
  // not be recorded.
  if (!FDict || !FOwner) return;
  // Parameters of the old filter never apply to the new data.
  FDict->PurgeKey("DecodeParms");
  FDict->PurgeKey("DP");
  // Filter goes before the data is packed, so a failed compression leaves plain data with no
  // filter named.
  FDict->PurgeKey("Filter");
  if (Compress && !NewStream.empty()) {
    ByteString Packed = FlateCompress(NewStream);
    if (!Packed.empty()) {
      SetStream(std::move(Packed));
      FDict->Add("Filter", FOwner->NewCommonName("FlateDecode"));
      return;
    }
    // Compression failed: keep the data uncompressed rather than lose it.
  } else if (Compress) {
    // FlateCompress gives an empty result for empty input as well as for failure, so empty data is
    // handled apart: no bytes, Length 0, and the filter still named.
    SetStream(ByteString());
    FDict->Add("Filter", FOwner->NewCommonName("FlateDecode"));
    return;
  }
  SetStream(NewStream);
}

void TPDFStream::SetToTextString(const WideString& Value, bool Compress) {
  SetTo(WideToPDFTextString(Value), Compress);
}

void TPDFStream::ReadFromStream(std::istream& Source, bool Deflate) {
  // Error flags from an earlier read would make the seek fail, so they are cleared first. Reading
  // starts at the beginning, wherever the source stood.
  Source.clear();
  Source.seekg(0, std::ios::beg);
  ByteString Data((std::istreambuf_iterator<char>(Source)), std::istreambuf_iterator<char>());
  if (!Data.empty()) {
    SetTo(Data, Deflate);
    return;
  }
  // An empty source clears the bytes and sets Length to 0 but leaves the existing filter entries
  // in place.
  SetStream(Data);
}

void TPDFStream::SetDict(TPDFDictionary* NewDictionary) {
  if (!NewDictionary || NewDictionary == FDict) return;
  TPDFDictionary* Old = FDict;
  // The new dictionary is held before the old one is let go. The old one is released before
  // RemoveObject, which frees nothing that is still held.
  Hold(NewDictionary);
  FDict = NewDictionary;
  Release(Old);
  // Freed only when nothing else holds it any more: no container, and no
  // document table (an indirect object's body is marked by Own).
  if (FOwner && Old && !Old->FIsIndirect) FOwner->RemoveObject(Old);
}

// Runs the whole filter chain on every call and leaves FStream encoded, so keep the result if it
// is needed more than once.
ByteString TPDFStream::GetDecodedStream() const { return DecodeFilterChain(FDict, FStream); }

WideString TPDFStream::GetDecodedTextStream() const { return PDFTextStringToWide(GetDecodedStream()); }

void TPDFStream::Purge() {
  // The stream still holds its dictionary, so this call cannot free it. The stream itself comes
  // last, as it may be deleted.
  if (FDict) FDict->Purge();
  TPDFObject::Purge();
}

void TPDFStream::ShiftIndRef(int32_t Offset) {
  if (FDict) FDict->ShiftIndRef(Offset);
}

bool TPDFStream::HasChild(const TPDFObject* AObject) const {
  // The stream holds its dictionary as well as the dictionary's children.
  if (!AObject || !FDict) return false;
  return AObject == FDict || FDict->HasChild(AObject);
}

// Clears the pointer as well, so nothing can reach the dictionary through this stream once the
// hold is gone.
void TPDFStream::ReleaseChildren() {
  Release(FDict);
  FDict = nullptr;
}

// ===========================================================================
// TPDFStructure

TPDFStructure::TPDFStructure() = default;

TPDFStructure::~TPDFStructure() { FreeAll(); }

// Pointers to objects of this structure that are kept elsewhere become invalid here.
void TPDFStructure::FreeAll() {
  // Every object dies here; no bookkeeping between them is needed.
  std::vector<TPDFObject*> All;
  // The registry and the name cache are emptied before the first delete, so neither lists an
  // object that is already gone.
  All.swap(Objects);
  Reserved = 0;
  FCommonCache.clear();
  for (TPDFObject* Obj : All) delete Obj;
}

// Resets the objects and the number format settings but leaves the event handlers in place.
void TPDFStructure::Clear() {
  FreeAll();
  PDFPrecision = "0.0000";
  PDFPrecNum = 4;
  OldFormat = true;
}

// Reserved counts free capacity here; no null slots are stored, unlike in TPDFArray.
void TPDFStructure::ReserveObjects(int32_t Count) {
  Count = std::min(Count, kMaxReservation);
  if (Reserved >= Count) return;
  const size_t Needed = Objects.size() + static_cast<size_t>(Count);
  // At least doubling the capacity keeps repeated small steps from copying the list each time.
  // With capacity 1000 and 901 objects, a request for 1000 needs 1901 and reserves 2000.
  if (Objects.capacity() < Needed) Objects.reserve(std::max(Needed, 2 * Objects.capacity()));
  Reserved = Count;
}

void TPDFStructure::AddObject(TPDFObject* Obj) {
  if (!Obj) return;
  // Room is made before the object is stored; if that throws, the object is not registered and
  // Make deletes it.
  if (Reserved < 100) ReserveObjects(1000);
  Objects.push_back(Obj);
  --Reserved;
}

// Frees an object only if it belongs to this structure, is no shared name and has no holder;
// otherwise it does nothing, so callers may offer any object they have let go.
void TPDFStructure::RemoveObject(TPDFObject* Obj) {
  if (!Obj || Obj->FOwner != this) return;
  if (auto* Name = AsName(Obj); Name && Name->FCommon) return;
  // Held by a registered container (a stream for its dictionary included).
  if (Obj->FHolders > 0) return;
  // Searches from the end, so recently created objects are found soonest; an old one costs a scan
  // of most of the registry.
  for (int32_t I = ObjectCount() - 1; I >= 0; --I) {
    if (Objects[I] != Obj) continue;
    if (AsName(Obj))
      for (auto It = FCommonCache.begin(); It != FCommonCache.end(); ++It)
        if (It->second == Obj) {
          FCommonCache.erase(It);
          break;
        }
    // Must precede the delete: the children would otherwise keep a hold from an object that no
    // longer exists and could not be removed later.
    Obj->ReleaseChildren();
    // Later objects move down one place, so indexes for GetObject taken before a removal may no
    // longer fit.
    Objects.erase(Objects.begin() + I);
    ++Reserved;
    delete Obj;
    return;
  }
}

TPDFObject* TPDFStructure::GetObject(int32_t Index) const {
  if (Index < 0 || Index >= ObjectCount()) return nullptr;
  return Objects[Index];
}

// Scans the whole registry and returns the first name with this text, whether or not it is marked
// as shared.
TPDFName* TPDFStructure::FindName(const ByteString& Name) const {
  const int32_t N = ObjectCount();
  for (int32_t I = 0; I < N; ++I)
    if (auto* Obj = AsName(Objects[I]); Obj && Obj->FValue == Name) return Obj;
  return nullptr;
}

// Works on the registry, so each reference is shifted once however many containers hold it.
// ZeroGen also sets the generation to 0.
void TPDFStructure::ShiftIndRef(int32_t Offset, bool ZeroGen) {
  const int32_t N = ObjectCount();
  for (int32_t I = 0; I < N; ++I)
    if (auto* Ref = AsIndRef(Objects[I])) {
      Ref->ObjNum = AddClamped(Ref->ObjNum, Offset);
      if (ZeroGen) Ref->GenNum = 0;
    }
}

void TPDFStructure::ReplaceIndRef(const TZembraStringList& AddedObjects, int32_t Offset) {
  const int32_t N = ObjectCount();
  for (int32_t I = 0; I < N; ++I)
    if (auto* Ref = AsIndRef(Objects[I])) {
      // The old reference text is the search key, so it is taken before the numbers change. Index
      // 3 with Offset 100 gives object 103, generation 0.
      const int32_t Index = AddedObjects.IndexOf(Ref->Output());
      if (Index >= 0) {
        Ref->ObjNum = AddClamped(Offset, Index);
        Ref->GenNum = 0;
      } else {
        // A reference that is not in the list is set to object 0, which a PDF file does not use
        // for a live object.
        Ref->ObjNum = 0;
        Ref->GenNum = 0;
      }
    }
}

// The brackets make it a match on the whole, case-sensitive key: a part such as Media is not found
// inside MediaBox, and an empty key matches nothing.
bool TPDFStructure::IsCommonName(const ByteString& Key) {
  ByteString Probe;
  Probe.reserve(Key.size() + 2);
  Probe += '[';
  Probe += Key;
  Probe += ']';
  return kCommonNames.find(Probe) != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Factory

template <class T, class... A>
T* TPDFStructure::Make(A&&... Args) {
  // The structure takes ownership once AddObject succeeds. Until then the object belongs to
  // nobody, hence the delete when registering throws.
  T* Obj = new T(this, std::forward<A>(Args)...);
  try {
    AddObject(Obj);
  } catch (...) {
    delete Obj;
    throw;
  }
  return Obj;
}

TPDFNull* TPDFStructure::NewNull() { return Make<TPDFNull>(); }

TPDFBoolean* TPDFStructure::NewBoolean(bool Value) { return Make<TPDFBoolean>(Value); }

TPDFNumeric* TPDFStructure::NewNumeric(double Value) { return Make<TPDFNumeric>(Value); }

TPDFString* TPDFStructure::NewString(const ByteString& Value, TPDFStringMode Mode) {
  return Make<TPDFString>(Value, Mode);
}

TPDFString* TPDFStructure::NewTextString(const WideString& Value) {
  return Make<TPDFString>(WideToPDFTextString(Value), smLiteral);
}

TPDFName* TPDFStructure::NewName(const ByteString& Value) { return Make<TPDFName>(Value); }

// Hands out one shared object for each common name, so the caller must not change its text for one
// dictionary alone.
TPDFName* TPDFStructure::NewCommonName(const ByteString& Value) {
  TPDFName* Result = nullptr;
  if (IsCommonName(Value)) {
    // The cache stands for FindName's scan; an entry renamed since is stale.
    auto It = FCommonCache.find(Value);
    if (It != FCommonCache.end() && It->second->FValue == Value) {
      Result = It->second;
    } else {
      // A name that already exists, such as one made by NewName, is taken over as the shared one
      // instead of creating a second.
      Result = FindName(Value);
      if (Result) FCommonCache[Value] = Result;
    }
  }
  if (!Result) {
    Result = NewName(Value);
    if (IsCommonName(Value)) FCommonCache[Value] = Result;
  }
  // Set on every result, including names outside the common list, and it keeps RemoveObject from
  // freeing them; they stay until the structure is cleared.
  Result->FCommon = true;
  return Result;
}

TPDFArray* TPDFStructure::NewArray() { return Make<TPDFArray>(); }

TPDFArray* TPDFStructure::NewArray(std::initializer_list<TPDFObject*> Items) {
  TPDFArray* Arr = NewArray();
  // Add skips null items, so the array can come out shorter than the list and later items move
  // forward.
  for (TPDFObject* Item : Items) Arr->Add(Item);
  return Arr;
}

TPDFArray* TPDFStructure::NewArray(const std::vector<TPDFObject*>& Items) {
  TPDFArray* Arr = NewArray();
  for (TPDFObject* Item : Items) Arr->Add(Item);
  return Arr;
}

TPDFArray* TPDFStructure::NewIntArray(std::initializer_list<int32_t> Values) {
  return NewIntArray(std::vector<int32_t>(Values));
}

TPDFArray* TPDFStructure::NewIntArray(const std::vector<int32_t>& Values) {
  TPDFArray* Arr = NewArray();
  for (int32_t V : Values) Arr->Add(NewNumeric(V));
  return Arr;
}

TPDFArray* TPDFStructure::NewDoubleArray(std::initializer_list<double> Values) {
  return NewDoubleArray(std::vector<double>(Values));
}

TPDFArray* TPDFStructure::NewDoubleArray(const std::vector<double>& Values) {
  TPDFArray* Arr = NewArray();
  for (double V : Values) Arr->Add(NewNumeric(V));
  return Arr;
}

TPDFDictionary* TPDFStructure::NewDictionary() { return Make<TPDFDictionary>(); }

// Value is plain data: SetTo packs it when asked and sets Length and Filter to match.
TPDFStream* TPDFStructure::NewStream(const ByteString& Value, bool Compress) {
  TPDFStream* Stream = Make<TPDFStream>(NewDictionary());
  Stream->SetTo(Value, Compress);
  return Stream;
}

TPDFStream* TPDFStructure::NewStream(const TZMLByteArray& Value, bool Compress) {
  return NewStream(ByteString(Value.begin(), Value.end()), Compress);
}

TPDFStream* TPDFStructure::NewTextStream(const WideString& Value, bool Compress) {
  TPDFStream* Stream = Make<TPDFStream>(NewDictionary());
  Stream->SetToTextString(Value, Compress);
  return Stream;
}

// Value is taken as already encoded for StreamDict. Neither Length nor Filter is touched, so the
// dictionary must describe these bytes.
TPDFStream* TPDFStructure::NewStreamWithDict(const ByteString& Value, TPDFDictionary* StreamDict) {
  TPDFStream* Stream = Make<TPDFStream>(StreamDict ? StreamDict : NewDictionary());
  Stream->FStream = Value;
  return Stream;
}

TPDFIndRef* TPDFStructure::NewIndirectRef(int32_t ObjNum, int32_t GenNum) {
  return Make<TPDFIndRef>(ObjNum, GenNum);
}

// The handler fills in the object numbers, and a new reference to them is returned. Null comes
// back without a handler, without an object, or when the number is not above 0.
TPDFIndRef* TPDFStructure::RegisterIndirect(void* Sender, TPDFObject* Obj) {
  if (!FOnNewIndObj || !Obj) return nullptr;
  if (TPDFStream* Stream = AsStream(Obj)) {
    TPDFDictionary* Dict = Stream->Dictionary();
    if (TPDFObject* Length = Dict->EntryFor("Length")) {
      // Deleting and adding again moves Length to the end of the dictionary. The value survives in
      // between because deleting the entry only releases it.
      Dict->DeleteEntryByKeyName("Length");
      Dict->Add("Length", Length);
    }
  }
  int32_t ObjNum = 0;
  int32_t GenNum = 0;
  FOnNewIndObj(Sender, ObjNum, GenNum, Obj);
  return ObjNum > 0 ? NewIndirectRef(ObjNum, GenNum) : nullptr;
}

// ===========================================================================
// TPDFRectangle

TPDFRectangle::TPDFRectangle(TPDFArray* AArray) {
  if (!AArray || AArray->Count() != 4 || !AArray->AllItemsNumeric()) return;
  FArray = AArray;
  // The casts hold because AllItemsNumeric has accepted all four items. The pointers are borrowed
  // and must not outlive the numbers.
  FLLX = static_cast<TPDFNumeric*>(AArray->GetItem(0));
  FLLY = static_cast<TPDFNumeric*>(AArray->GetItem(1));
  FURX = static_cast<TPDFNumeric*>(AArray->GetItem(2));
  FURY = static_cast<TPDFNumeric*>(AArray->GetItem(3));
  // Swaps the pointers and not the values: for 100 200 10 20, Left() is 10 and SetLeft writes item
  // 2. The corners are ordered only here, so a later setter can put left beyond right.
  if (!(FURX->FValue >= FLLX->FValue)) std::swap(FLLX, FURX);
  if (!(FURY->FValue >= FLLY->FValue)) std::swap(FLLY, FURY);
}

double TPDFRectangle::Left() const { return FLLX ? FLLX->FValue : 0.0; }
double TPDFRectangle::Bottom() const { return FLLY ? FLLY->FValue : 0.0; }
double TPDFRectangle::Right() const { return FURX ? FURX->FValue : 0.0; }
double TPDFRectangle::Top() const { return FURY ? FURY->FValue : 0.0; }

void TPDFRectangle::SetLeft(double Value) {
  if (FLLX) FLLX->SetTo(Value);
}
void TPDFRectangle::SetBottom(double Value) {
  if (FLLY) FLLY->SetTo(Value);
}
void TPDFRectangle::SetRight(double Value) {
  if (FURX) FURX->SetTo(Value);
}
void TPDFRectangle::SetTop(double Value) {
  if (FURY) FURY->SetTo(Value);
}

double TPDFRectangle::GetDimension(TPDFDimension Dimension) const {
  switch (Dimension) {
    case pdLeft: return Left();
    case pdTop: return Top();
    case pdWidth: return Width();
    case pdHeight: return Height();
    case pdRight: return Right();
    case pdBottom: return Bottom();
  }
  // Reached only for a value outside the listed enumerators, such as a cast integer.
  return 0.0;
}

}  // namespace zembra
