// Direct-access reader: objects of an existing PDF file on demand, without
// loading the document. The constructor checks the header and reads the chain
// of cross-reference sections into an entry table (newest entry of each
// object wins; a hybrid table's XRefStm stream fills the slots the table left
// empty or free); objects are then parsed one at a time, objects inside
// object streams included, with a small first-in-first-out cache.
//
// Every object the reader parses for itself lives in its own structure and
// dies with the reader. The reader never writes to its stream and never
// raises on bad data: unknown or unreadable objects come back as nil.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

enum TSmartPDFErrorCode { ecNone, ecBadHeader, ecBadTrailer };

// Called before an object stream of an encrypted file is decoded: the handler
// decrypts Stream's data in place.
using TObjStreamDecryptEvent = std::function<void(int32_t ObjNum, TPDFStream* Stream)>;
using TSmartPDFNotifyEvent = std::function<void(void* Sender)>;

class TSmartPDFReader {
 public:
  // One cross-reference entry; see TPDFXRefItemEvent for the meaning of N, G,
  // T. (Nested: the document model has a record of the same name.)
  struct TPDFXRefEntry {
    int32_t O = -1;  // object number; equal to the slot index when the slot is filled
    int32_t G = 0;
    int64_t N = 0;
    char T = 0;
  };

  // Reads header, cross-reference chain and trailer of InputStream (not
  // owned; it must outlive the reader).
  explicit TSmartPDFReader(TStream* InputStream);
  virtual ~TSmartPDFReader();
  TSmartPDFReader(const TSmartPDFReader&) = delete;
  TSmartPDFReader& operator=(const TSmartPDFReader&) = delete;

  // With a structure: parsed afresh into it (streams keep their raw data).
  // Without: the reader's cached copy, owned by the reader.
  TPDFObject* GetObject(int32_t ObjectNumber, TPDFStructure* Structure);
  TPDFObject* GetRawObject(int32_t ObjectNumber, TPDFStructure* Structure);
  TPDFObject* GetCachedObject(int32_t ObjectNumber);
  // The object's text after "obj" (or its text inside an object stream).
  ByteString GetObjectSource(int32_t ObjectNumber);
  ByteString GetObjectSourceFromStream(int32_t StreamObjectNum, int32_t ObjNum, int32_t Index);
  // Finds the data of a stream object inside its text: SStart is the 1-based
  // position of the first data byte, SLen the data's length.
  bool IsStream(const ByteString& Content, int64_t& SStart, int64_t& SLen);
  // Offset of an uncompressed in-use entry; -1 otherwise.
  int64_t GetObjectPosition(int32_t ObjectNumber) const;
  // Generation of an uncompressed entry; 0 otherwise.
  int32_t GetGenNum(int32_t ObjectNumber) const;
  bool IsCompact(int32_t ObjNum) const;
  TPDFDictionary* FindDict(const ByteString& Name);
  TPDFIndRef* FindDictRef(const ByteString& Name);
  // Prepares the newest trailer for a file written anew.
  void FixTrailer();

  int32_t ObjectCount() const { return static_cast<int32_t>(XRefEntries.size()) - 1; }
  const ByteString& Version() const { return FVersion; }
  TPDFDictionary* TrailerDict() const { return FTrailerDict; }
  TPDFDictionary* PreviousTrailer() const { return PreviousTrailers.empty() ? nullptr : PreviousTrailers.front(); }
  TSmartPDFErrorCode ErrorCode() const { return FErrorCode; }
  TPDFStructure* ReaderStructure() const { return FStructure.get(); }
  int64_t LastXRefPos() const { return FLastXRefPos; }
  bool HasXRefStream() const { return FHasXRefStream; }
  int32_t HeaderPosition() const { return FHeaderPosition; }
  // Offset of the header in the input stream (offsets in the file count
  // from it); -1 when the input has no header.
  int64_t HeaderOffset() const { return FHeaderOffset; }
  bool IsEncrypted() const { return FIsEncrypted; }

  ByteString FVersion;
  TStream* FStream;
  std::unique_ptr<TPDFStructure> FStructure;
  TPDFDictionary* FTrailerDict = nullptr;
  TSmartPDFErrorCode FErrorCode = ecNone;
  std::vector<TPDFStream*> FObjectStreams;
  std::vector<int32_t> FObjectStreamNumbers;
  int64_t FLastXRefPos = 0;
  TSmartPDFNotifyEvent FOnIDChange;
  TObjStreamDecryptEvent FOnObjStreamDecrypt;
  TSmartPDFNotifyEvent& OnIDChange = FOnIDChange;
  TObjStreamDecryptEvent& OnObjStreamDecrypt = FOnObjStreamDecrypt;
  bool FIsEncrypted = false;
  std::vector<TPDFXRefEntry> XRefEntries;
  TSortedNumberList ObjectPosList;
  std::vector<TPDFDictionary*> PreviousTrailers;
  std::vector<TPDFObject*> FObjectCache;
  std::vector<int32_t> FObjectCacheIndex;
  int32_t FObjectCacheSize = 100;
  bool FHasXRefStream = false;
  int32_t FHeaderPosition = 0;

 private:
  bool ReadHeader();
  bool ReadChain();
  bool ReadSection(int64_t S, int64_t& ANext, int64_t& ABudget);
  bool ReadSectionAt(int64_t S, int64_t& ANext, int64_t& ABudget);
  bool ReadTableSection(int64_t P, int64_t& ANext, int64_t& ABudget);
  void ReserveForTable(int64_t P);
  bool ReadStreamSection(int64_t Q, int64_t& ANext, int64_t& ABudget);
  void ReadHybridStream(int64_t AOffset, const std::vector<int32_t>& AFreeInTable, int64_t& ABudget);
  void StoreEntry(int32_t O, int64_t N, int32_t G, char T);
  void RepairNumbering();
  bool FindStreamData(const ByteString& Content, TPDFDictionary* Dict, int32_t DictEnd, int64_t& SStart,
                      int64_t& SLen);
  // Position of the first data byte after the "stream" keyword that follows
  // DictEnd; npos when there is none.
  static size_t FindDataStart(const ByteString& Content, int32_t DictEnd);
  // The Length entry (a reference followed); false when missing or invalid.
  bool DeclaredLength(TPDFDictionary* Dict, int64_t& Length);
  // A large stream object whose Length is right, its data read once straight
  // into the stream; false (nothing kept) when the object needs the full parse.
  bool ReadLargeStream(int32_t ObjectNumber, TPDFStructure* S, TPDFObject*& AResult);
  // Offsets and numbers of an opened object stream (parallel to FObjectStreams).
  struct TObjStreamIndex {
    int64_t First = 0;
    std::vector<int64_t> Pairs;  // object number, offset, ...
    std::unordered_map<int64_t, int32_t> ByNumber;  // object number -> first pair
  };
  std::vector<TObjStreamIndex> FObjectStreamIndex;

  int64_t FFileSize = 0;
  int64_t FHeaderOffset = 0;
  // The input from its header on, when bytes stand before the header.
  std::unique_ptr<TStream> FHeaderView;
  int64_t FSlotLimit = 0;
  // Objects being parsed right now (a stream's Length or an object stream that
  // leads back to one of them gives nil instead of recursing).
  std::unordered_set<int32_t> FInProgress;
  std::unordered_set<int32_t> FStreamsInProgress;
  bool FGuardHit = false;
};

}  // namespace zembra
