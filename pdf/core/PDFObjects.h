// PDF object model: the nine kinds of PDF value, the structure that owns and
// makes them, and the rectangle view over a four-number array.
//
// Ownership: a TPDFStructure owns every object created through it. Arrays,
// dictionaries and streams hold plain, non-owning pointers to other objects of
// the same structure; one object may be held by several containers. An object
// is freed only by TPDFStructure::RemoveObject (and so by Purge), by Clear or
// by the structure's destructor, and RemoveObject never frees an object that
// a registered container (a stream for its dictionary included) still holds.
//
// The parser (Decode*) lives in PDFParser.cpp, the writer (Output) in
// PDFWriter.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFStructure;
class TPDFObject;
class TPDFIndRef;
class TPDFName;
class TPDFArray;
class TPDFDictionary;
class TPDFStream;
class TZembraStringList;
class TPDFNumeric;
class TPDFString;
class TPDFBoolean;
class TPDFRectangle;

// The six numbers a b c d e f of a PDF matrix.
struct TPDFMatrix {
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
};

// How a string is written; it does not change the bytes.
enum TPDFStringMode { smLiteral, smHex };

// Resolves an indirect reference (Sender is the TPDFIndRef) into Obj, or nil.
using TIndObjLookupEvent =
    std::function<void(TPDFObject* Sender, int32_t ObjNum, int32_t GenNum, TPDFObject*& Obj)>;
// Turns Obj into a new indirect object and reports its numbers.
using TNewIndObjEvent =
    std::function<void(void* Sender, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj)>;
// Lookup handed to form objects that resolve references themselves.
using TPDFFindObjectEvent = std::function<TPDFObject*(TPDFIndRef* Ref)>;


// The typed lookups of a dictionary, read through Self's ValueFor (the value
// of Key, one reference followed): nil, or Default, when the key is missing
// or its value is of another kind.
template <class Self>
class TPDFTypedLookups {
 public:
  TPDFDictionary* DictFor(const ByteString& Key) const;
  TPDFArray* ArrayFor(const ByteString& Key) const;
  TPDFStream* StreamFor(const ByteString& Key) const;
  TPDFDictionary* DictOrStreamDictFor(const ByteString& Key) const;  // a stream's dictionary too
  TPDFNumeric* NumericFor(const ByteString& Key) const;
  TPDFString* StringFor(const ByteString& Key) const;
  TPDFName* NameObjectFor(const ByteString& Key) const;
  TPDFBoolean* BooleanFor(const ByteString& Key) const;
  ByteString NameFor(const ByteString& Key, const ByteString& Default = ByteString()) const;
  double NumberFor(const ByteString& Key, double Default) const;
  int32_t IntegerFor(const ByteString& Key, int32_t Default) const;  // rounded as IntOf
  bool BoolFor(const ByteString& Key, bool Default) const;
  // A string's bytes, or Default.
  ByteString BytesFor(const ByteString& Key, const ByteString& Default = ByteString()) const;
  // A string read as a PDF text string; empty when missing or not a string.
  WideString TextFor(const ByteString& Key) const;
  // A four-number array as a rectangle view (IsRectangle() false otherwise).
  TPDFRectangle RectFor(const ByteString& Key) const;
  // A six-number array, or nothing.
  std::optional<TPDFMatrix> MatrixFor(const ByteString& Key) const;

 private:
  TPDFObject* Value(const ByteString& Key) const { return static_cast<const Self*>(this)->ValueFor(Key); }
};

// ---------------------------------------------------------------------------
// Base of the nine kinds.
class TPDFObject {
 public:
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;
  virtual ~TPDFObject() = default;

  // The object's PDF syntax (see PDFWriter.cpp).
  ByteString Output() const;
  // Appends the object's syntax to Out; Output is built on it.
  virtual void OutputTo(ByteString& Out) const = 0;
  // The same syntax in fewer bytes, for files that are only written: a blank
  // only where two tokens would otherwise run together, a line break only
  // where a line grows long. It parses back into an object whose Output is
  // this object's Output.
  ByteString OutputCompact() const;
  void OutputCompactTo(ByteString& Out) const;
  // Asks the owner to remove and free this object (containers purge their
  // children first; children still held stay registered).
  virtual void Purge();
  // Adds Offset to the object numbers of the references inside the object.
  virtual void ShiftIndRef(int32_t Offset);
  // True when AObject is a direct child of this object.
  virtual bool HasChild(const TPDFObject* AObject) const;
  // Marks the object as the body of indirect object ObjNum GenNum.
  void Own(int32_t ObjNum, int32_t GenNum);

  TPDFStructure* const FOwner;
  bool FIsIndirect = false;
  int32_t FIndObjNum = 0;
  int32_t FIndGenNum = 0;
  const char SpyType;

 protected:
  TPDFObject(TPDFStructure* AOwner, char ASpyType) : FOwner(AOwner), SpyType(ASpyType) {}

  // Bookkeeping of how many container slots hold this object, so that removal
  // can refuse held objects without asking every registered object.
  static void Hold(TPDFObject* Obj) {
    if (Obj) ++Obj->FHolders;
  }
  static void Release(TPDFObject* Obj) {
    if (Obj && Obj->FHolders > 0) --Obj->FHolders;
  }
  // Called by the structure just before a registered container is freed on
  // its own: the container lets go of everything it holds.
  virtual void ReleaseChildren() {}

 private:
  friend class TPDFStructure;
  int32_t FHolders = 0;
};

class TPDFNull final : public TPDFObject {
 public:
  explicit TPDFNull(TPDFStructure* AOwner) : TPDFObject(AOwner, '0') {}
  void OutputTo(ByteString& Out) const override;
};

class TPDFBoolean final : public TPDFObject {
 public:
  TPDFBoolean(TPDFStructure* AOwner, bool AValue) : TPDFObject(AOwner, 'B'), FValue(AValue) {}
  void OutputTo(ByteString& Out) const override;
  bool AsBoolean() const { return FValue; }
  void SetTo(bool Value) { FValue = Value; }

  bool FValue;
};

class TPDFNumeric final : public TPDFObject {
 public:
  TPDFNumeric(TPDFStructure* AOwner, double AValue) : TPDFObject(AOwner, 'n'), FValue(AValue) {}
  void OutputTo(ByteString& Out) const override;
  double AsDouble() const { return FValue; }
  // Rounded to the nearest integer, halves to even; NaN gives 0 and values
  // beyond the 32-bit range are clamped to it.
  int32_t AsInteger() const;
  void SetTo(double Value) { FValue = Value; }

  double FValue;
};

class TPDFString final : public TPDFObject {
 public:
  TPDFString(TPDFStructure* AOwner, ByteString AValue, TPDFStringMode AMode)
      : TPDFObject(AOwner, 's'), FValue(std::move(AValue)), StringMode(AMode) {}
  void OutputTo(ByteString& Out) const override;
  const ByteString& AsString() const { return FValue; }
  // The bytes read as a PDF text string.
  WideString AsTextString() const;
  void SetTo(const ByteString& Value) { FValue = Value; }
  // Stores Value encoded as a PDF text string; the mode becomes smLiteral.
  void SetToTextString(const WideString& Value);

  ByteString FValue;
  TPDFStringMode StringMode;
};

class TPDFName final : public TPDFObject {
 public:
  TPDFName(TPDFStructure* AOwner, ByteString AValue)
      : TPDFObject(AOwner, 'N'), FValue(std::move(AValue)) {}
  void OutputTo(ByteString& Out) const override;
  void SetTo(const ByteString& Value) { FValue = Value; }

  ByteString FValue;     // the name without the slash, decoded
  bool FCommon = false;  // shared key object, never removed
};

class TPDFArray final : public TPDFObject {
 public:
  explicit TPDFArray(TPDFStructure* AOwner) : TPDFObject(AOwner, 'A') {}
  void OutputTo(ByteString& Out) const override;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* AObject) const override;

  int32_t Count() const { return static_cast<int32_t>(Items.size()) - Reserved; }
  TPDFObject* GetItem(int32_t Index) const;
  // Typed item access that follows one reference: nil, or Default, for an
  // index out of range or an item of another kind.
  TPDFDictionary* DictAt(int32_t Index) const;
  TPDFArray* ArrayAt(int32_t Index) const;
  double NumberAt(int32_t Index, double Default) const;
  ByteString NameAt(int32_t Index, const ByteString& Default = ByteString()) const;
  // Appends (an array is never added into itself; nil is ignored).
  void Add(TPDFObject* Value);
  // Index 0 .. Count, else ignored.
  void Insert(int32_t Index, TPDFObject* Value);
  // Asks the owner to remove the old item, then stores Obj.
  void Replace(int32_t Index, TPDFObject* Obj);
  // Stores Obj without touching the old item.
  void ReplaceNoKill(int32_t Index, TPDFObject* Obj);
  // Asks the owner to remove the item; the freed last slot becomes spare.
  void Delete(int32_t Index);
  // Deletes the first item that is Obj, or with ByOutput whose text equals Obj's.
  void DeleteObj(TPDFObject* Obj, bool ByOutput);
  void Move(int32_t Index, int32_t NewPos);
  void Clear();
  // Makes sure at least Count spare slots exist.
  void ReserveItems(int32_t ACount);
  bool AllItemsNumeric() const;
  bool HasMatchingChild(const ByteString& Test) const;
  int32_t ItemIndexMatch(const TPDFObject* AObject) const;

  // Spare slots at the end of the item storage, and the storage's length.
  int32_t GetReserved() const { return Reserved; }
  int32_t ItemsLength() const { return static_cast<int32_t>(Items.size()); }

 protected:
  void ReleaseChildren() override;

 private:
  int32_t Reserved = 0;
  std::vector<TPDFObject*> Items;  // live items, then Reserved nil slots
};

// One dictionary entry.
struct TPDFEntry {
  TPDFName* Key = nullptr;
  TPDFObject* Value = nullptr;
};

class TPDFDictionary final : public TPDFObject, public TPDFTypedLookups<TPDFDictionary> {
 public:
  explicit TPDFDictionary(TPDFStructure* AOwner) : TPDFObject(AOwner, 'D') {}
  void OutputTo(ByteString& Out) const override;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* AObject) const override;

  // Sets KeyName (a common name object) to Value; an existing entry keeps its
  // place. Adding a dictionary to itself (or a nil value) is ignored.
  void Add(const ByteString& KeyName, TPDFObject* Value);
  int32_t FindIndexByKeyName(const ByteString& Key) const;
  bool Has(const ByteString& Key) const { return FindIndexByKeyName(Key) >= 0; }
  // Name, string or array text of Key's value (following one reference).
  ByteString StringValue(const ByteString& Key) const;
  // The Type name, read without following a reference.
  ByteString DictType() const;

  // Lookups: the typed ones (TPDFTypedLookups) follow at most one reference,
  // through the owner's lookup; TPDFLookup reads the same through a resolver
  // of its own.
  TPDFObject* EntryFor(const ByteString& Key) const;  // as stored: a reference stays one
  TPDFIndRef* RefFor(const ByteString& Key) const;    // the stored reference, if it is one
  TPDFObject* ValueFor(const ByteString& Key) const;  // any kind, one reference followed
  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
  TPDFEntry GetEntry(int32_t Index) const;
  void DeleteEntryByKeyName(const ByteString& Key);
  void PurgeKey(const ByteString& Key);
  void RenameKey(const ByteString& OldName, const ByteString& NewName);
  void Clear();
  void Assign(const TPDFDictionary* Dict);
  void AddDict(const TPDFDictionary* Dict);

  // Used by the parser: stores a parsed key object itself (a repeated key
  // keeps the first entry's place and takes the later key and value).
  void AddParsed(TPDFName* Key, TPDFObject* Value);
  // The same with the entry index already known: Index < 0 appends, else the
  // entry at Index takes Key and Value (the parser indexes big dictionaries).
  void AddParsedAt(int32_t Index, TPDFName* Key, TPDFObject* Value);

 protected:
  void ReleaseChildren() override;

 private:
  void SetEntry(TPDFName* Key, TPDFObject* Value);
  void CopyFrom(const TPDFDictionary* Dict, bool OnlyMissing);
  std::vector<TPDFEntry> Entries;
};

class TPDFStream final : public TPDFObject {
 public:
  // The stream holds ADictionary (never nil: a new one is made when nil).
  TPDFStream(TPDFStructure* AOwner, TPDFDictionary* ADictionary);
  void OutputTo(ByteString& Out) const override;
  // Appends what OutputTo writes before the data: the dictionary and "stream".
  void OutputHeadTo(ByteString& Out) const;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* AObject) const override;

  TPDFDictionary* Dictionary() const { return FDict; }
  const ByteString& Stream() const { return FStream; }
  // Stores the bytes unchanged and sets Length to their count.
  void SetStream(const ByteString& Value);
  void SetStream(ByteString&& Value);
  // Stores NewStream, Flate-compressed with Filter FlateDecode when Compress,
  // else unchanged with Filter removed. DecodeParms and DP, which belonged to
  // the old filters, are removed too. Should compression fail, the data is
  // kept uncompressed (no Filter) rather than lost.
  void SetTo(const ByteString& NewStream, bool Compress);
  void SetToTextString(const WideString& Value, bool Compress);
  // Reads the whole source from position 0.
  void ReadFromStream(std::istream& Source, bool Deflate);
  // Uses NewDictionary from now on and asks the owner to remove the old one
  // (which stays alive while anything else holds it).
  void SetDict(TPDFDictionary* NewDictionary);
  // The data decoded through its Filter chain, and that read as a text string.
  ByteString GetDecodedStream() const;
  WideString GetDecodedTextStream() const;

  // The stream dictionary, read-only here (SetDict replaces it).
  TPDFDictionary* const& FDictionary{FDict};
  // The data exactly as stored (still encoded). Writing it directly does not
  // update Length; SetStream does.
  ByteString FStream;
  // Any engine object the document attaches (not owned).
  void* FLinkedObject = nullptr;

 protected:
  void ReleaseChildren() override;

 private:
  void UpdateLength();
  TPDFDictionary* FDict;
};

class TPDFIndRef final : public TPDFObject {
 public:
  TPDFIndRef(TPDFStructure* AOwner, int32_t AObjNum, int32_t AGenNum)
      : TPDFObject(AOwner, 'I'), GenNum(AGenNum), ObjNum(AObjNum) {}
  void OutputTo(ByteString& Out) const override;
  void ShiftIndRef(int32_t Offset) override;
  // The referenced object through the owner's OnIndObjLookup; nil when no
  // handler is set or nothing is found.
  TPDFObject* Obj();
  void CopyRef(const TPDFIndRef* Source);

  int32_t GenNum;
  int32_t ObjNum;
};

// ---------------------------------------------------------------------------
// Registry, factory and writer settings of one set of objects.
class TPDFStructure {
 public:
  TPDFStructure();
  virtual ~TPDFStructure();
  TPDFStructure(const TPDFStructure&) = delete;
  TPDFStructure& operator=(const TPDFStructure&) = delete;

  // Frees every object and restores the writer settings.
  void Clear();

  // Registry.
  void AddObject(TPDFObject* Obj);
  // Frees Obj unless it is a common name or still held by a registered
  // container; does nothing for an object not registered here.
  void RemoveObject(TPDFObject* Obj);
  void ReserveObjects(int32_t Count);
  int32_t ObjectCount() const { return static_cast<int32_t>(Objects.size()); }
  int32_t GetObjectCount() const { return ObjectCount(); }
  TPDFObject* GetObject(int32_t Index) const;
  TPDFName* FindName(const ByteString& Name) const;
  void ShiftIndRef(int32_t Offset, bool ZeroGen);
  void ReplaceIndRef(const TZembraStringList& AddedObjects, int32_t Offset);
  // Spare registry slots and the registry's length.
  int32_t GetReserved() const { return Reserved; }
  int32_t ObjectsLength() const { return static_cast<int32_t>(Objects.size()) + Reserved; }

  // Factory: each object is registered here and returned.
  TPDFNull* NewNull();
  TPDFBoolean* NewBoolean(bool Value);
  TPDFNumeric* NewNumeric(double Value);
  TPDFString* NewString(const ByteString& Value, TPDFStringMode Mode = smLiteral);
  TPDFString* NewTextString(const WideString& Value);
  TPDFName* NewName(const ByteString& Value);
  TPDFName* NewCommonName(const ByteString& Value);
  TPDFArray* NewArray();
  TPDFArray* NewArray(std::initializer_list<TPDFObject*> Items);
  TPDFArray* NewArray(const std::vector<TPDFObject*>& Items);
  TPDFArray* NewIntArray(std::initializer_list<int32_t> Values);
  TPDFArray* NewIntArray(const std::vector<int32_t>& Values);
  TPDFArray* NewDoubleArray(std::initializer_list<double> Values);
  TPDFArray* NewDoubleArray(const std::vector<double>& Values);
  TPDFDictionary* NewDictionary();
  TPDFStream* NewStream(const ByteString& Value, bool Compress);
  TPDFStream* NewStream(const TZMLByteArray& Value, bool Compress);
  TPDFStream* NewTextStream(const WideString& Value, bool Compress);
  // Stream over StreamDict and Value taken as they are (a new dictionary when
  // StreamDict is nil).
  TPDFStream* NewStreamWithDict(const ByteString& Value, TPDFDictionary* StreamDict);
  TPDFIndRef* NewIndirectRef(int32_t ObjNum, int32_t GenNum);
  // Announces a new indirect object through OnNewIndObj on behalf of Sender
  // and answers a reference to the number it got; nil without a handler or a
  // number. A stream's /Length moves after the entries that describe it.
  TPDFIndRef* RegisterIndirect(void* Sender, TPDFObject* Obj);

  // Parser (PDFParser.cpp). DecodeWithLength parses the first object of
  // Source and reports the characters consumed; never nil (a new null object
  // when nothing parses). An array or dictionary nested deeper than
  // MaxParseDepth is stepped over and read as null.
  TPDFObject* Decode(const ByteString& Source);
  TPDFObject* DecodeWithLength(const ByteString& Source, int32_t& ObjectLength);
  // The same over bytes held elsewhere (a part of a larger text).
  TPDFObject* DecodeViewWithLength(std::string_view Source, int32_t& ObjectLength);
  static ByteString DecodeString(const ByteString& Source);
  static ByteString DecodeHex(const ByteString& Source);
  static constexpr int32_t MaxParseDepth = 400;

  // One token a line reformatting of object text (PDFWriter.cpp).
  static ByteString KillWhitespace(const ByteString& OrigS);

  // True when Key is one of the built-in common key names.
  static bool IsCommonName(const ByteString& Key);

  // Events and writer settings, read and written directly by the owners.
  TIndObjLookupEvent FOnIndObjLookup;
  TNewIndObjEvent FOnNewIndObj;
  TIndObjLookupEvent& OnIndObjLookup = FOnIndObjLookup;
  TNewIndObjEvent& OnNewIndObj = FOnNewIndObj;
  bool OldFormat = true;
  ByteString PDFPrecision = "0.0000";
  int32_t PDFPrecNum = 4;

 private:
  template <class T, class... A>
  T* Make(A&&... Args);
  void FreeAll();

  // The registry holds only the registered objects; its spare slots are
  // counted, and backed by the vector's capacity rather than by nil entries
  // to fill, walk and free (a structure made for one object would otherwise
  // clear and walk a thousand slots).
  int32_t Reserved = 0;
  std::vector<TPDFObject*> Objects;  // registered objects
  // Shared key objects already found, standing for FindName's linear scan.
  std::unordered_map<ByteString, TPDFName*> FCommonCache;
};

// ---------------------------------------------------------------------------
// Typed access. Each conversion answers nil for nil or for an object of
// another kind, and never follows a reference; Follow does that, once.
namespace detail {
template <class T, char Kind>
inline T* AsKind(TPDFObject* O) {
  return O && O->SpyType == Kind ? static_cast<T*>(O) : nullptr;
}
template <class T, char Kind>
inline const T* AsKind(const TPDFObject* O) {
  return O && O->SpyType == Kind ? static_cast<const T*>(O) : nullptr;
}
}  // namespace detail

inline TPDFNull* AsNull(TPDFObject* O) { return detail::AsKind<TPDFNull, '0'>(O); }
inline TPDFBoolean* AsBoolean(TPDFObject* O) { return detail::AsKind<TPDFBoolean, 'B'>(O); }
inline TPDFNumeric* AsNumeric(TPDFObject* O) { return detail::AsKind<TPDFNumeric, 'n'>(O); }
inline TPDFString* AsString(TPDFObject* O) { return detail::AsKind<TPDFString, 's'>(O); }
inline TPDFName* AsName(TPDFObject* O) { return detail::AsKind<TPDFName, 'N'>(O); }
inline TPDFArray* AsArray(TPDFObject* O) { return detail::AsKind<TPDFArray, 'A'>(O); }
inline TPDFDictionary* AsDictionary(TPDFObject* O) { return detail::AsKind<TPDFDictionary, 'D'>(O); }
inline TPDFStream* AsStream(TPDFObject* O) { return detail::AsKind<TPDFStream, 'S'>(O); }
inline TPDFIndRef* AsIndRef(TPDFObject* O) { return detail::AsKind<TPDFIndRef, 'I'>(O); }

inline const TPDFBoolean* AsBoolean(const TPDFObject* O) { return detail::AsKind<TPDFBoolean, 'B'>(O); }
inline const TPDFNumeric* AsNumeric(const TPDFObject* O) { return detail::AsKind<TPDFNumeric, 'n'>(O); }
inline const TPDFString* AsString(const TPDFObject* O) { return detail::AsKind<TPDFString, 's'>(O); }
inline const TPDFName* AsName(const TPDFObject* O) { return detail::AsKind<TPDFName, 'N'>(O); }
inline const TPDFArray* AsArray(const TPDFObject* O) { return detail::AsKind<TPDFArray, 'A'>(O); }
inline const TPDFDictionary* AsDictionary(const TPDFObject* O) {
  return detail::AsKind<TPDFDictionary, 'D'>(O);
}
inline const TPDFStream* AsStream(const TPDFObject* O) { return detail::AsKind<TPDFStream, 'S'>(O); }
inline const TPDFIndRef* AsIndRef(const TPDFObject* O) { return detail::AsKind<TPDFIndRef, 'I'>(O); }

// The object a reference points at (nil when it points at nothing), or the
// object itself.
inline TPDFObject* Follow(TPDFObject* O) {
  if (TPDFIndRef* R = AsIndRef(O)) return R->Obj();
  return O;
}

// The dictionary of a dictionary or of a stream, following one reference.
inline TPDFDictionary* DictOrStreamDict(TPDFObject* O) {
  O = Follow(O);
  if (TPDFStream* S = AsStream(O)) return S->Dictionary();
  return AsDictionary(O);
}

// A number as an integer (rounded as TPDFNumeric::AsInteger), or Default.
inline int32_t IntOf(const TPDFObject* O, int32_t Default) {
  const TPDFNumeric* N = AsNumeric(O);
  return N ? N->AsInteger() : Default;
}

// ---------------------------------------------------------------------------
enum TPDFDimension { pdLeft, pdTop, pdWidth, pdHeight, pdRight, pdBottom };

// View of a four-number array as a rectangle; owns nothing.
class TPDFRectangle {
 public:
  explicit TPDFRectangle(TPDFArray* AArray);

  bool IsRectangle() const { return FArray != nullptr; }
  double Left() const;
  double Bottom() const;
  double Right() const;
  double Top() const;
  double Width() const { return Right() - Left(); }
  double Height() const { return Top() - Bottom(); }
  void SetLeft(double Value);
  void SetBottom(double Value);
  void SetRight(double Value);
  void SetTop(double Value);
  double GetDimension(TPDFDimension Dimension) const;

  TPDFArray* FArray = nullptr;
  TPDFNumeric* FLLX = nullptr;
  TPDFNumeric* FLLY = nullptr;
  TPDFNumeric* FURX = nullptr;
  TPDFNumeric* FURY = nullptr;
};

// Typed reads of one dictionary whose references are resolved by a given
// lookup (forms and the lazy reader resolve through the document, not the
// structure). Without a resolver it reads as the dictionary's own lookups do.
class TPDFLookup : public TPDFTypedLookups<TPDFLookup> {
 public:
  explicit TPDFLookup(const TPDFDictionary* ADict, const TPDFFindObjectEvent* AResolve = nullptr)
      : FDict(ADict), FResolve(AResolve && *AResolve ? AResolve : nullptr) {}

  bool Has(const ByteString& Key) const { return FDict && FDict->Has(Key); }
  TPDFObject* EntryFor(const ByteString& Key) const;
  TPDFIndRef* RefFor(const ByteString& Key) const;
  TPDFObject* ValueFor(const ByteString& Key) const;

  // Resolves O the way this lookup resolves its values (one reference).
  TPDFObject* Resolve(TPDFObject* O) const;

 private:
  const TPDFDictionary* FDict;
  const TPDFFindObjectEvent* FResolve;
};

// ---------------------------------------------------------------------------
template <class Self>
TPDFDictionary* TPDFTypedLookups<Self>::DictFor(const ByteString& Key) const { return AsDictionary(Value(Key)); }
template <class Self>
TPDFArray* TPDFTypedLookups<Self>::ArrayFor(const ByteString& Key) const { return AsArray(Value(Key)); }
template <class Self>
TPDFStream* TPDFTypedLookups<Self>::StreamFor(const ByteString& Key) const { return AsStream(Value(Key)); }
template <class Self>
TPDFDictionary* TPDFTypedLookups<Self>::DictOrStreamDictFor(const ByteString& Key) const {
  TPDFObject* O = Value(Key);
  if (TPDFStream* S = AsStream(O)) return S->Dictionary();
  return AsDictionary(O);
}
template <class Self>
TPDFNumeric* TPDFTypedLookups<Self>::NumericFor(const ByteString& Key) const { return AsNumeric(Value(Key)); }
template <class Self>
TPDFString* TPDFTypedLookups<Self>::StringFor(const ByteString& Key) const { return AsString(Value(Key)); }
template <class Self>
TPDFName* TPDFTypedLookups<Self>::NameObjectFor(const ByteString& Key) const { return AsName(Value(Key)); }
template <class Self>
TPDFBoolean* TPDFTypedLookups<Self>::BooleanFor(const ByteString& Key) const { return AsBoolean(Value(Key)); }
template <class Self>
ByteString TPDFTypedLookups<Self>::NameFor(const ByteString& Key, const ByteString& Default) const {
  const TPDFName* Name = NameObjectFor(Key);
  return Name ? Name->FValue : Default;
}
template <class Self>
double TPDFTypedLookups<Self>::NumberFor(const ByteString& Key, double Default) const {
  const TPDFNumeric* Num = NumericFor(Key);
  return Num ? Num->FValue : Default;
}
template <class Self>
int32_t TPDFTypedLookups<Self>::IntegerFor(const ByteString& Key, int32_t Default) const {
  return IntOf(Value(Key), Default);
}
template <class Self>
bool TPDFTypedLookups<Self>::BoolFor(const ByteString& Key, bool Default) const {
  const TPDFBoolean* B = BooleanFor(Key);
  return B ? B->FValue : Default;
}
template <class Self>
ByteString TPDFTypedLookups<Self>::BytesFor(const ByteString& Key, const ByteString& Default) const {
  const TPDFString* S = StringFor(Key);
  return S ? S->FValue : Default;
}
template <class Self>
WideString TPDFTypedLookups<Self>::TextFor(const ByteString& Key) const {
  const TPDFString* S = StringFor(Key);
  return S ? S->AsTextString() : WideString();
}
template <class Self>
TPDFRectangle TPDFTypedLookups<Self>::RectFor(const ByteString& Key) const {
  return TPDFRectangle(ArrayFor(Key));
}
template <class Self>
std::optional<TPDFMatrix> TPDFTypedLookups<Self>::MatrixFor(const ByteString& Key) const {
  const TPDFArray* A = ArrayFor(Key);
  if (!A || A->Count() != 6 || !A->AllItemsNumeric()) return std::nullopt;
  double V[6];
  for (int32_t I = 0; I < 6; ++I) V[I] = AsNumeric(A->GetItem(I))->FValue;
  return TPDFMatrix{V[0], V[1], V[2], V[3], V[4], V[5]};
}

}  // namespace zembra
