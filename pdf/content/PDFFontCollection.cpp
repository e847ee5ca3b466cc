// Font collection. See PDFFontCollection.h.
#include "pdf/content/PDFFontCollection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "pdf/content/PDFFont.h"
#include "pdf/core/ZembraByteReader.h"
#include "pdf/core/ZembraCMap.h"
#include "pdf/core/ZembraFontConst.h"
#include "pdf/core/ZembraUtils.h"
#include "platform/CodePages.h"
#include "platform/FontServices.h"

namespace zembra {

namespace {

// Bounds on what one font may make the analysis keep.
constexpr size_t kMaxRanges = 1u << 16;
// Room for a two-byte glyph number for each of 65536 CIDs, 131072 bytes. A longer CIDToGIDMap
// stream is cut here.
constexpr size_t kMaxCIDToGIDMap = 2u * 65536;
// Highest character code accepted in a W array. A range that starts or ends above it stops the
// reading of the array, and list entries that would pass it are dropped.
constexpr int32_t kMaxCode = 0xFFFF;

// An object of another type gives an empty string, which matches none of the encoding names
// compared later.
ByteString NameOf(const TPDFObject* AObject) {
  const TPDFName* N = AsName(AObject);
  return N ? N->FValue : ByteString();
}

// Values outside the open range of plus or minus ten million count as missing, and so does a NaN,
// which fails both comparisons. This keeps later roundings and casts to int32_t in range.
double NumberOf(const TPDFObject* AObject, double ADefault) {
  const TPDFNumeric* N = AsNumeric(AObject);
  if (!N) return ADefault;
  const double V = N->AsDouble();
  return (V > -1e7 && V < 1e7) ? V : ADefault;
}

}  // namespace

TPDFFontCollection::TPDFFontCollection() = default;

TPDFFontCollection::~TPDFFontCollection() {
  // The records go first, as their rasterizers name the files deleted below.
  FFontData.clear();
  // Every font file installed here is withdrawn from the font layer and
  // deleted, whether or not the withdrawal succeeds.
  for (int32_t I = 0; I < ResourceList.Count(); ++I) {
    const ByteString& Name = ResourceList.Get(I);
    if (Name.empty()) continue;
    platform::RemovePrivateFontFile(Name);
    ::unlink(Name.c_str());
  }
  ResourceList.Clear();
}

TPDFObject* TPDFFontCollection::FindObject(TPDFIndRef* Ref) {
  if (!Ref) return nullptr;
  if (FOnFindObject) return FOnFindObject(Ref);
  return Ref->Obj();
}

void TPDFFontCollection::AddInstalledResource(const ByteString& AFileName) { ResourceList.Add(AFileName); }

// Array items may be references, so they pass through here before their type is tested. One
// reference is followed; a direct object comes back unchanged.
TPDFObject* TPDFFontCollection::Resolve(TPDFObject* AObject) {
  if (TPDFIndRef* R = AsIndRef(AObject)) return FindObject(R);
  return AObject;
}

TPDFFontCollectionData* TPDFFontCollection::FindFont(TPDFIndRef* Ref) {
  if (!Ref) return nullptr;
  return FindFontData(Ref->ObjNum, AsDictionary(FindObject(Ref)));
}

// FMapObjNum is searched by halves, and the same position in FMapIndex gives the record's place in
// FFontData. Fonts 12, 5 and 9 met in that order leave FMapObjNum as 5, 9, 12 and FMapIndex as 1,
// 2, 0. Both vectors must be changed together.
TPDFFontCollectionData* TPDFFontCollection::FindFontData(int32_t AObjNum, TPDFDictionary* AFontDict) {
  const auto LAt = std::lower_bound(FMapObjNum.begin(), FMapObjNum.end(), AObjNum);
  const size_t LPos = static_cast<size_t>(LAt - FMapObjNum.begin());
  // The number alone is the key. On a hit AFontDict is not looked at, so dictionaries given under
  // one number share the record of the first.
  if (LAt != FMapObjNum.end() && *LAt == AObjNum) {
    FFoundFontData = FFontData[static_cast<size_t>(FMapIndex[LPos])].get();
    return FFoundFontData;
  }
  // Nothing is cached for a missing dictionary, so a later call with one can still analyse it.
  // FFoundFontData keeps its earlier value.
  if (!AFontDict) return nullptr;
  auto LRecord = std::make_unique<TPDFFontCollectionData>();
  LRecord->ObjNum = AObjNum;
  Analyse(AFontDict, *LRecord);
  // LAt and LPos were taken before Analyse ran, so nothing reached from Analyse, the lookup
  // callback included, may add a font to the collection.
  FMapObjNum.insert(LAt, AObjNum);
  FMapIndex.insert(FMapIndex.begin() + static_cast<std::ptrdiff_t>(LPos), static_cast<int32_t>(FFontData.size()));
  // Records are held by pointer, so those already handed out stay valid when the vector grows.
  FFontData.push_back(std::move(LRecord));
  FFoundFontData = FFontData.back().get();
  return FFoundFontData;
}

void TPDFFontCollection::Analyse(TPDFDictionary* AFontDict, TPDFFontCollectionData& R) {
  // Values are read through the document's lookup, one reference followed.
  const auto Lookup = [this](const TPDFDictionary* D) { return TPDFLookup(D, &FOnFindObject); };
  // BaseFont, Subtype and ToUnicode are read from the given dictionary. For a Type0 font LFont
  // then moves to the descendant, which supplies the CID data, metrics and descriptor.
  TPDFDictionary* LFont = AFontDict;
  R.FontName = Lookup(LFont).NameFor("BaseFont");
  const ByteString LSubtype = Lookup(LFont).NameFor("Subtype");

  // The ToUnicode map: every (code, text) entry, and the one-byte codes'
  // texts.
  if (TPDFStream* LToUnicode = Lookup(LFont).StreamFor("ToUnicode")) {
    TZMLBuffer LBuffer;
    LBuffer.SetAnsiStringSource(LToUnicode->GetDecodedStream());
    TZembraCMapParser LParser;
    if (std::unique_ptr<TZembraCMap> LMap = LParser.ParseCMap(LBuffer)) {
      for (const TZembraCMapCodespaceRange& C : LMap->CodespaceRanges())
        if (C.CodeSize == 1) R.SingleByteCMap = true;
      for (const auto& LSection : LMap->Sections()) {
        // The parsed map runs from text to code: each input is a character value, and its code
        // lies in Targets as LSize bytes, packed one after another.
        const std::vector<uint32_t>& LKeys = LSection->Inputs();
        const TZMLByteArray& LTargets = LSection->Targets();
        const size_t LSize = LSection->TargetSize();
        for (size_t I = 0; I < LKeys.size() && R.DisplayCS2.size() < kMaxRanges; ++I) {
          // A section without a target size, or with fewer target bytes than its inputs need, ends
          // here instead of being read past its end.
          if (LSize == 0 || (I + 1) * LSize > LTargets.size()) break;
          uint32_t LCode = 0;
          // The high byte comes first: bytes 01 41 give code 0x0141.
          for (size_t K = 0; K < LSize && K < 4; ++K) LCode = (LCode << 8) | LTargets[I * LSize + K];
          R.DisplayCS2.push_back({LCode, LCode, {LKeys[I]}});
          // The first text found for a one-byte code stays. Values above FFFF do not fit the
          // single UTF-16 unit stored here and are kept in DisplayCS2 only.
          if (LSize == 1 && LCode < 256 && R.DisplayCSW[LCode].empty() && LKeys[I] <= 0xFFFF) {
            R.DisplayCSW[LCode] = WideString(1, static_cast<char16_t>(LKeys[I]));
            R.Mappings[LCode] = ByteString{static_cast<char>(LKeys[I] >> 8), static_cast<char>(LKeys[I] & 0xFF)};
          }
        }
      }
    }
  }

  if (LSubtype == "Type0") {
    R.IsComposite = true;
    R.CIDEncoding = Lookup(LFont).NameFor("Encoding");
    // Without a usable descendant LFont stays the Type0 dictionary, and the reading below goes on
    // there.
    if (TPDFArray* LDescendants = Lookup(LFont).ArrayFor("DescendantFonts"))
      if (TPDFDictionary* D = AsDictionary(Resolve(LDescendants->GetItem(0)))) LFont = D;
    if (TPDFDictionary* LInfo = Lookup(LFont).DictFor("CIDSystemInfo")) {
      const auto LText = [&](const char* AKey) {
        const TPDFString* S = Lookup(LInfo).StringFor(AKey);
        return S ? S->AsString() : ByteString();
      };
      // A missing part leaves its place empty, so a CIDSystemInfo without entries gives "--0".
      R.CIDSystemInfo = LText("Registry") + "-" + LText("Ordering") + "-" +
                        IntToStrA(static_cast<int64_t>(NumberOf(Lookup(LInfo).NumericFor("Supplement"), 0)));
    }
    // CIDToGIDMap receives either the text of a name or the bytes of a stream. A reader of the
    // record has to tell the two apart.
    TPDFObject* LMap = Lookup(LFont).ValueFor("CIDToGIDMap");
    if (AsName(LMap))
      R.CIDToGIDMap = NameOf(LMap);
    else if (TPDFStream* S = AsStream(LMap))
      R.CIDToGIDMap = S->GetDecodedStream().substr(0, kMaxCIDToGIDMap);
    // Widths: one "first last width" item per range of the W array.
    R.CIDWidths = std::make_unique<TZembraStringList>();
    // W mixes two forms: a first code with a list of widths, and a first code, last code and one
    // width. The array 10 [500 600] 20 29 250 becomes "10 10 500", "11 11 600" and "20 29 250".
    if (TPDFArray* LW = Lookup(LFont).ArrayFor("W")) {
      int32_t I = 0;
      while (I + 1 < LW->Count() && static_cast<size_t>(R.CIDWidths->Count()) < kMaxRanges) {
        const double LFirst = NumberOf(Resolve(LW->GetItem(I)), -1);
        // The default of -1 makes an item that is no number fail here. Once an item is out of
        // place the later ones cannot be assigned, so reading stops and keeps what it has.
        if (LFirst < 0 || LFirst > kMaxCode) break;
        TPDFObject* LNext = Resolve(LW->GetItem(I + 1));
        if (TPDFArray* LList = AsArray(LNext)) {
          for (int32_t K = 0; K < LList->Count() && LFirst + K <= kMaxCode; ++K) {
            const int64_t C = static_cast<int64_t>(LFirst) + K;
            R.CIDWidths->Add(IntToStrA(C) + " " + IntToStrA(C) + " " +
                             IntToStrA(std::lround(NumberOf(Resolve(LList->GetItem(K)), 0))));
          }
          I += 2;
        } else {
          const double LLast = NumberOf(LNext, -1);
          if (LLast < LFirst || LLast > kMaxCode || I + 2 >= LW->Count()) break;
          R.CIDWidths->Add(IntToStrA(static_cast<int64_t>(LFirst)) + " " + IntToStrA(static_cast<int64_t>(LLast)) + " " +
                           IntToStrA(std::lround(NumberOf(Resolve(LW->GetItem(I + 2)), 0))));
          I += 3;
        }
      }
    }
  } else {
    // The simple font's encoding: base encoding, then Differences.
    const int32_t LStandard = StandardFontIndexFromName(R.FontName);
    TPDFEncodingVector LBase = peStandard;
    // These fonts start from peSymbol; an encoding named in the dictionary still replaces it
    // below.
    if (LStandard == 13 || LStandard == 14 || LSubtype == "Type3") LBase = peSymbol;
    TPDFObject* LEncoding = Lookup(LFont).ValueFor("Encoding");
    TPDFArray* LDifferences = nullptr;
    ByteString LBaseName = NameOf(LEncoding);
    if (TPDFDictionary* D = AsDictionary(LEncoding)) {
      LBaseName = Lookup(D).NameFor("BaseEncoding");
      LDifferences = Lookup(D).ArrayFor("Differences");
    }
    if (LBaseName == "WinAnsiEncoding")
      LBase = peWinAnsi;
    else if (LBaseName == "MacRomanEncoding")
      LBase = peMacRoman;
    else if (LBaseName == "MacExpertEncoding")
      LBase = peMacExpertEncoding;
    else if (LBaseName == "StandardEncoding")
      LBase = peStandard;
    R.Enc = LBaseName;
    TPDFCharsetNames LNames;
    BuildEncodingGlyphNames(LBase, LNames);
    // Differences are laid over the base names, so they must come second.
    if (LDifferences) ApplyDifferences(LNames, LDifferences);
    for (int32_t C = 0; C < 256; ++C) R.Encoding[C] = LNames[C];
    TPDFCharsetWide LChars;
    EncodingToUnicode(LNames, LChars);
    for (int32_t C = 0; C < 256; ++C)
      if (R.DisplayCSW[C].empty() && LChars[C] != 0) R.DisplayCSW[C] = WideString(1, LChars[C]);
    // Built-in widths serve only a standard font that brings no Widths of its own; otherwise the
    // array is read below.
    if (LStandard >= 1 && !LFont->Has("Widths")) {
      TPDFCharsetWidths LWidths{};
      StandardFontWidths(LStandard, LNames, LWidths);
      R.Widths = LWidths;
    }
  }
  // DisplayCS is derived from DisplayCSW, so this waits until both the ToUnicode map and the
  // encoding have filled it.
  for (int32_t C = 0; C < 256; ++C) R.DisplayCS[C] = platform::WideToCodePage(R.DisplayCSW[C]);

  // Widths of a simple font by code; FirstChar and LastChar within 0..255.
  const double LFirst = NumberOf(Lookup(LFont).NumericFor("FirstChar"), 0);
  const double LLast = NumberOf(Lookup(LFont).NumericFor("LastChar"), 255);
  R.FirstChar = static_cast<int32_t>(std::clamp(LFirst, 0.0, 255.0));
  R.LastChar = static_cast<int32_t>(std::clamp(LLast, 0.0, 255.0));
  if (TPDFArray* LWidths = Lookup(LFont).ArrayFor("Widths"); LWidths && !R.IsComposite) {
    // Entries past LastChar are ignored: with FirstChar 32, LastChar 34 and five widths, only
    // codes 32 to 34 are set. A negative FirstChar drops the array, since clamping it to 0 would
    // shift every width.
    for (int32_t I = 0; I < LWidths->Count() && R.FirstChar + I <= R.LastChar && LFirst >= 0; ++I)
      R.Widths[static_cast<size_t>(R.FirstChar + I)] = NumberOf(Resolve(LWidths->GetItem(I)), 0);
  }

  TPDFDictionary* LDescriptor = Lookup(LFont).DictFor("FontDescriptor");
  const TPDFStandardFontInfo* LInfo = StandardFontInfo(StandardFontIndexFromName(R.FontName));
  // Standard metrics go in first and act as defaults where the descriptor lacks an entry.
  if (LInfo) {
    R.Ascent = LInfo->Ascent;
    R.Descent = LInfo->Descent;
    R.Bound = {LInfo->BoxLeft, LInfo->BoxTop, LInfo->BoxRight, LInfo->BoxBottom};
  }
  TPDFArray* LBox = Lookup(LFont).ArrayFor("FontBBox");
  if (LDescriptor) {
    R.Ascent = NumberOf(Lookup(LDescriptor).NumericFor("Ascent"), R.Ascent);
    R.Descent = NumberOf(Lookup(LDescriptor).NumericFor("Descent"), R.Descent);
    if (TPDFArray* B = Lookup(LDescriptor).ArrayFor("FontBBox")) LBox = B;
  }
  if (LBox && LBox->Count() == 4) {
    const auto V = [&](int32_t I) { return static_cast<int32_t>(std::lround(NumberOf(Resolve(LBox->GetItem(I)), 0))); };
    // A PDF box lists left, bottom, right, top, while the record holds left, top, right, bottom.
    // The box -10 -200 900 800 is stored as -10, 800, 900, -200.
    R.Bound = {V(0), V(3), V(2), V(1)};
  }

  if (FInstallFonts && LDescriptor) {
    for (const char* LKey : {"FontFile2", "FontFile3", "FontFile"}) {
      if (TPDFStream* LProgram = Lookup(LDescriptor).StreamFor(LKey)) {
        Install(LProgram, LDescriptor->RefFor(LKey), R);
        break;
      }
    }
  }
}

// The stream is decrypted, read and encrypted again, so the document keeps it as it was. A failure
// at any later step leaves the record without a Rasterizer and no file behind.
void TPDFFontCollection::Install(TPDFStream* AProgram, TPDFIndRef* AProgramRef, TPDFFontCollectionData& ARecord) {
  if (FOnDecrypt) FOnDecrypt(AProgram, AProgramRef);
  ByteString LData = AProgram->GetDecodedStream();
  if (FOnEncrypt) FOnEncrypt(AProgram, AProgramRef);
  if (LData.empty()) return;
  std::error_code LError;
  ByteString LTemplate = (std::filesystem::temp_directory_path(LError) / "zembra-font-XXXXXX").string();
  if (LError) return;
  // mkstemp creates the file and writes its real name over the X letters, so LTemplate is the
  // file's name from here on.
  const int LHandle = ::mkstemp(LTemplate.data());
  if (LHandle < 0) return;
  size_t LDone = 0;
  while (LDone < LData.size()) {
    // A write may take fewer bytes than offered, so the loop goes on from LDone until all are
    // written or a call fails.
    const ssize_t N = ::write(LHandle, LData.data() + LDone, LData.size() - LDone);
    if (N <= 0) break;
    LDone += static_cast<size_t>(N);
  }
  // close stands first in the condition so that it runs even after a short write.
  const bool LWritten = ::close(LHandle) == 0 && LDone == LData.size();
  // Registered for this process only: the program's faces take part in
  // matching while the collection lives.
  if (!LWritten || platform::AddPrivateFontFile(LTemplate).empty()) {
    ::unlink(LTemplate.c_str());
    return;
  }
  // This entry is what makes the destructor withdraw and delete the file; the Rasterizer only
  // carries its name.
  ResourceList.Add(LTemplate);
  auto LRasterizer = std::make_unique<TPDFFontCollectionData::TRasterizer>();
  LRasterizer->FileName = LTemplate;
  ARecord.Rasterizer = std::move(LRasterizer);
}

}  // namespace zembra
