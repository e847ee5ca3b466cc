// Per-document cache of analysed font dictionaries. The direct-access
// document makes one and hands it its object lookup; each font object met
// while a page is drawn or read is analysed once (FindFont) into a record of
// its names, widths, character texts, CID data and metrics. With
// FInstallFonts the embedded font program is written to a temporary file and
// registered with the font layer for this process only (never for the whole
// machine); releasing the collection withdraws every such file and deletes
// it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

// Decrypts or re-encrypts a font stream in place.
using TPDFFontStreamCryptEvent = std::function<void(TPDFStream* Source, TPDFIndRef* Ref)>;

struct TPDFFontCollectionRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// One ToUnicode entry: start code, end code and the result codes.
struct TPDFFontCollectionRange {
  uint32_t StartCode = 0;
  uint32_t EndCode = 0;
  std::vector<uint32_t> Codes;
};

// What the font analysis found for one font object.
class TPDFFontCollectionData {
 public:
  // The glyph rasterizer belongs to the record: the installed face of the
  // font's embedded program.
  class TRasterizer {
   public:
    virtual ~TRasterizer() = default;
    ByteString FileName;  // the temporary font file (UTF-8)
    int32_t FaceIndex = 0;
  };

  int32_t ObjNum = 0;
  std::array<double, 256> Widths{};
  std::array<ByteString, 256> Mappings;
  ByteString FontName;
  std::unique_ptr<TRasterizer> Rasterizer;
  std::array<ByteString, 256> Encoding;
  bool IsComposite = false;
  std::unique_ptr<TZembraStringList> CIDWidths;
  double Ascent = 0;
  double Descent = 0;
  TPDFFontCollectionRect Bound;
  std::array<ByteString, 256> DisplayCS;
  std::array<WideString, 256> DisplayCSW;
  std::vector<TPDFFontCollectionRange> DisplayCS2;
  int32_t FirstChar = 0;
  int32_t LastChar = 0;
  ByteString CIDToGIDMap;
  bool SingleByteCMap = false;
  ByteString CIDEncoding;
  ByteString CIDSystemInfo;
  ByteString Enc;
};

class TPDFFontCollection {
 public:
  TPDFFontCollection();
  ~TPDFFontCollection();
  TPDFFontCollection(const TPDFFontCollection&) = delete;
  TPDFFontCollection& operator=(const TPDFFontCollection&) = delete;

  // The object lookup when set, else the reference's own lookup.
  TPDFObject* FindObject(TPDFIndRef* Ref);
  // The record of the font a reference names, analysed on first use and
  // kept (FFoundFontData is set to it). Nil when it names no dictionary.
  TPDFFontCollectionData* FindFont(TPDFIndRef* Ref);
  // The same for a font dictionary given directly with its object number.
  TPDFFontCollectionData* FindFontData(int32_t AObjNum, TPDFDictionary* AFontDict);
  // Remembers a font file installed for this collection (UTF-8 name); it is
  // withdrawn and deleted when the collection dies.
  void AddInstalledResource(const ByteString& AFileName);

  int32_t Count() const { return static_cast<int32_t>(FFontData.size()); }

  // Lookups, in the order FFontData holds the records; FMapObjNum is kept
  // ascending with FMapIndex giving each number's record.
  std::vector<int32_t> FMapObjNum;
  std::vector<int32_t> FMapIndex;
  std::vector<std::unique_ptr<TPDFFontCollectionData>> FFontData;
  TPDFFindObjectEvent FOnFindObject;
  TPDFFontStreamCryptEvent FOnDecrypt;
  TPDFFontStreamCryptEvent FOnEncrypt;
  TPDFFontCollectionData* FFoundFontData = nullptr;
  bool FInstallFonts = false;
  TZembraStringList ResourceList;
  bool FUsingTextFunnel = false;

 private:
  // Reads the font dictionary into ARecord.
  void Analyse(TPDFDictionary* AFontDict, TPDFFontCollectionData& ARecord);
  // Writes the embedded program to a temporary file and registers it.
  void Install(TPDFStream* AProgram, TPDFIndRef* AProgramRef, TPDFFontCollectionData& ARecord);
  TPDFObject* Resolve(TPDFObject* AObject);
};

}  // namespace zembra
