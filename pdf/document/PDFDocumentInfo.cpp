// TPDFDocument: the document information dictionary and the catalog's own
// entries, viewer settings, page labels, XMP metadata, version, identifier,
// base URI, usage rights, a new interactive form and unsharing of content
// streams.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_set>

#include "pdf/content/PDFColorManager.h"
#include "pdf/core/PDFNameTrees.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFXMP.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"

namespace zembra {

namespace {

// Reads and edits the settings that hang off the trailer: Info through InfoDict, and the catalog
// through CatalogOf, which may give null and is tested for it. New objects are built by
// FStructure, and those that need an object number of their own go through NewObjRef. SetInfo and
// SetPDFAMode also load the XMP packet, change it and store it again, so dictionary and metadata
// move together. The form is looked up once and remembered in FormSearched and FAcroForm until one
// of the reset methods clears the flag. Unsharing of content streams first counts uses over all
// pages and then replaces references.
constexpr std::string_view kStandardInfoKeys = "/Author/Title/Subject/Keywords/Creator/Producer/CreationDate/ModDate";
constexpr std::string_view kStandardCatalogKeys =
    "/Type/Version/Pages/PageLabels/Names/Dests/ViewerPreferences/PageLayout/PageMode/Outlines/Threads"
    "/OpenAction/AA/URI/AcroForm/Metadata/StructTreeRoot/MarkInfo/Lang/SpiderInfo/OutputIntents/PieceInfo"
    "/OCProperties/Perms/Legal";

// The position in the table is the value of the page mode enum: SetPageMode indexes with it and
// GetPageMode casts the found index back, so the order must follow the enum.
constexpr const char* kPageModeNames[] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen", "UseOC",
                                          "UseAttachments"};
// Indexed by the page layout enum in the same way; a value outside 0 to 5 stands for no layout
// entry.
constexpr const char* kPageLayoutNames[] = {"SinglePage",    "OneColumn",   "TwoColumnLeft",
                                            "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};

// Page-label numbers beyond this are written in decimal: the roman and letter
// forms grow with the number, and a file's St may be anything.
constexpr int64_t kMaxFormattedLabelNumber = 100000;

// Bytes of a string, or the decoded data of a stream; else empty.
ByteString RawValue(TPDFObject* AValue) {
  if (auto* S = AsString(AValue)) return S->AsString();
  if (auto* St = AsStream(AValue)) return St->GetDecodedStream();
  return {};
}

// Stores AValue under AKey of ADict as a string: an existing string takes the
// bytes in place; a stream is emptied and replaced; anything else replaced.
void SetStringEntry(TPDFStructure* AStructure, TPDFDictionary* ADict, const ByteString& AKey,
                    const ByteString& AValue) {
  TPDFObject* Current = ADict->ValueFor(AKey);
  if (auto* S = AsString(Current)) {
    S->SetTo(AValue);
    // Changing the bytes in place keeps the string object, so whatever else refers to it sees the
    // new value too.
    return;
  }
  // A PDF stream is an object of its own, and replacing the dictionary entry does not by itself
  // remove it. Emptying it first keeps the old value from staying behind in the document.
  if (auto* St = AsStream(Current)) St->SetTo(ByteString(), false);
  ADict->Add(AKey, AStructure->NewString(AValue));
}

bool IsStandardKey(std::string_view AList, const ByteString& AKey) {
  return AList.find("/" + AKey) != std::string_view::npos;
}

// The custom keys of ADict, each quoted and followed by a comma.
ByteString CustomKeys(TPDFDictionary* ADict, std::string_view AStandard) {
  ByteString Result;
  if (!ADict) return Result;
  for (int32_t I = 0; I < ADict->Count(); ++I) {
    const TPDFEntry E = ADict->GetEntry(I);
    if (!E.Key || IsStandardKey(AStandard, E.Key->FValue)) continue;
    // Two custom keys Dept and Ref give "Dept","Ref", with the closing comma still there; callers
    // decide whether to cut it.
    Result += "\"" + E.Key->FValue + "\",";
  }
  return Result;
}

// Thousands become a run of M, then hundreds, tens and units are spelled digit by digit. 1994
// gives M, then 9 as CM, 9 as XC and 4 as IV: MCMXCIV. Zero and negative numbers give an empty
// string, since their digits fall to the default case.
ByteString RomanNumeral(int64_t N) {
  // Rows are hundreds, tens and units; columns are the symbols for one, five and ten of that
  // scale. The ten of a row is the one of the row above it.
  static const char* const kDigits[3][3] = {{"C", "D", "M"}, {"X", "L", "C"}, {"I", "V", "X"}};
  // The lower bound of 0 matters: a negative count cast to size_t would ask for an enormous
  // string.
  ByteString R(static_cast<size_t>(std::max<int64_t>(N / 1000, 0)), 'M');
  const int64_t Scales[3] = {100, 10, 1};
  for (int K = 0; K < 3; ++K) {
    const int D = static_cast<int>((N / Scales[K]) % 10);
    const char* One = kDigits[K][0];
    const char* Five = kDigits[K][1];
    const char* Ten = kDigits[K][2];
    switch (D) {
      case 1: R += One; break;
      case 2: R += ByteString(One) + One; break;
      case 3: R += ByteString(One) + One + One; break;
      case 4: R += ByteString(One) + Five; break;
      case 5: R += Five; break;
      case 6: R += ByteString(Five) + One; break;
      case 7: R += ByteString(Five) + One + One; break;
      case 8: R += ByteString(Five) + One + One + One; break;
      case 9: R += ByteString(One) + Ten; break;
      default: break;
    }
  }
  return R;
}

// Letters repeat instead of counting in base 26, as page labels require: 1 is A, 26 is Z, 27 is
// AA, 28 is BB and 53 is AAA. The letter comes from (N - 1) % 26, the length from (N - 1) / 26 +
// 1.
ByteString LetterNumeral(int64_t N) {
  if (N < 1) return {};
  return ByteString(static_cast<size_t>((N - 1) / 26 + 1), static_cast<char>('A' + (N - 1) % 26));
}

// The content streams a page's Contents names: a reference to a stream, or
// the stream references of an array (direct or referenced).
std::vector<TPDFIndRef*> ContentRefs(TPDFDictionary* APage, TPDFArray*& AArray) {
  std::vector<TPDFIndRef*> Refs;
  // AArray stays null when Contents is a single stream or unusable; otherwise it gives the caller
  // the array itself, so that entries can be replaced in it.
  AArray = nullptr;
  TPDFObject* C = APage->EntryFor("Contents");
  if (auto* R = AsIndRef(C)) {
    TPDFObject* Target = R->Obj();
    if (AsStream(Target)) {
      Refs.push_back(R);
      return Refs;
    }
    AArray = AsArray(Target);
  } else {
    AArray = AsArray(C);
  }
  // Entries that are not references to streams are left out, so a position in Refs need not match
  // the position in the array.
  if (AArray)
    for (int32_t I = 0; I < AArray->Count(); ++I)
      if (auto* R = AsIndRef(AArray->GetItem(I)))
        if (AsStream(R->Obj())) Refs.push_back(R);
  return Refs;
}

}  // namespace

// ---------------------------------------------------------------------------
// Information dictionary

TPDFDictionary* TPDFDocument::InfoDict() {
  // Needs FTrailer to be set. A missing dictionary is created even when the caller only reads,
  // which is why callers use the result without a null test.
  if (auto* D = FTrailer->DictFor("Info")) return D;
  TPDFDictionary* D = FStructure->NewDictionary();
  FTrailer->Add("Info", NewObjRef(D));
  return D;
}

ByteString TPDFDocument::GetRawInfo(const ByteString& Key) {
  return RawValue(InfoDict()->ValueFor(Key));
}

// GetRawInfo returns the stored bytes; this decodes them as a PDF text string.
WideString TPDFDocument::GetInfo(const ByteString& Key) { return PDFTextStringToWide(GetRawInfo(Key)); }

// Mode has no effect here: the value is stored as a string. An empty Value is stored as an empty
// string and does not remove the key, unlike in SetRawCatalogInfo.
void TPDFDocument::SetRawInfo(const ByteString& Key, const ByteString& Value, TPDFStorageMode /*Mode*/) {
  SetStringEntry(FStructure.get(), InfoDict(), Key, Value);
}

void TPDFDocument::SetInfo(const ByteString& Key, const WideString& Value, TPDFStorageMode Mode) {
  SetRawInfo(Key, WideToPDFTextString(Value), Mode);
  TZembraXMP XMP;
  // SetMetadata replaces the whole stream, so the current packet is loaded first to carry its
  // other properties over.
  XMP.LoadFromString(GetMetadata());
  // A key outside these eight changes no XMP property; its value lives in the information
  // dictionary alone.
  if (Key == "Title") XMP.SetTitle(Value);
  else if (Key == "Author") XMP.SetAuthor(Value);
  else if (Key == "Subject") XMP.SetSubject(Value);
  else if (Key == "Keywords") XMP.SetKeywords(Value);
  else if (Key == "Creator") XMP.SetCreator(Value);
  else if (Key == "Producer") XMP.SetProducer(Value);
  else if (Key == "CreationDate") XMP.SetCreationDate(Value);
  else if (Key == "ModDate") XMP.SetModDate(Value);
  // A packet the XML service could not produce never replaces the old one.
  const ByteString Packet = XMP.SaveToString();
  if (!Packet.empty()) SetMetadata(Packet);
}

void TPDFDocument::RemoveInfo(const ByteString& Key) {
  // An encrypted document is left untouched, without any report to the caller.
  if (Encrypted() != peDecrypted) return;
  TPDFDictionary* Info = InfoDict();
  // The stream is emptied before its entry goes, so that the removed value does not remain in an
  // object nothing points to.
  if (auto* St = Info->StreamFor(Key)) St->SetTo(ByteString(), false);
  Info->DeleteEntryByKeyName(Key);
}

ByteString TPDFDocument::GetInfoKeys() {
  ByteString Keys = CustomKeys(InfoDict(), kStandardInfoKeys);
  // Cuts the comma CustomKeys leaves at the end; pop_back on an empty string would be undefined,
  // hence the test.
  if (!Keys.empty()) Keys.pop_back();
  return Keys;
}

// ---------------------------------------------------------------------------
// Catalog entries

namespace {
TPDFDictionary* CatalogOf(TPDFDictionary* ATrailer) {
  return ATrailer ? ATrailer->DictFor("Root") : nullptr;
}
}  // namespace

ByteString TPDFDocument::GetRawCatalogInfo(const ByteString& Key) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  return Catalog ? RawValue(Catalog->ValueFor(Key)) : ByteString();
}

WideString TPDFDocument::GetCatalogInfo(const ByteString& Key) {
  return PDFTextStringToWide(GetRawCatalogInfo(Key));
}

void TPDFDocument::SetRawCatalogInfo(const ByteString& Key, const ByteString& Value, TPDFStorageMode Mode) {
  if (Encrypted() != peDecrypted) return;
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return;
  // An empty value means removal, whatever the storage mode.
  if (Value.empty()) {
    Catalog->DeleteEntryByKeyName(Key);
    return;
  }
  if (Mode == smString) {
    SetStringEntry(FStructure.get(), Catalog, Key, Value);
    return;
  }
  const bool Compress = Mode == smCompressedStream;
  // An existing stream is refilled, so its object and the references to it stay valid; Mode
  // decides anew whether it is compressed.
  if (auto* St = Catalog->StreamFor(Key)) {
    St->SetTo(Value, Compress);
    return;
  }
  // PDF allows streams only as indirect objects, so the entry holds a reference. Any string stored
  // under the key before is replaced.
  Catalog->Add(Key, NewObjRef(FStructure->NewStream(Value, Compress)));
}

void TPDFDocument::SetCatalogInfo(const ByteString& Key, const WideString& ValueW, TPDFStorageMode Mode) {
  SetRawCatalogInfo(Key, WideToPDFTextString(ValueW), Mode);
}

// The list keeps the comma after its last key, unlike that of GetInfoKeys.
ByteString TPDFDocument::GetCatalogKeys() { return CustomKeys(CatalogOf(FTrailer), kStandardCatalogKeys); }

// ---------------------------------------------------------------------------
// Page mode, page layout, viewer preferences, menu actions

bool TPDFDocument::SetPageMode(TPDFPageMode NewMode) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return false;
  // Keeps the index inside the table: a value of 9 is written as UseAttachments, a negative one as
  // UseNone.
  const int I = std::clamp(static_cast<int>(NewMode), 0, 5);
  Catalog->PurgeKey("PageMode");
  Catalog->Add("PageMode", FStructure->NewName(kPageModeNames[I]));
  return true;
}

TPDFDocument::TPDFPageMode TPDFDocument::GetPageMode() {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  auto* N = Catalog ? AsName(Catalog->EntryFor("PageMode")) : nullptr;
  if (!N) return pmUseNone;
  // Index 0 is skipped because UseNone, an unknown name and a missing entry share the same result.
  for (int I = 1; I < 6; ++I)
    if (N->FValue == kPageModeNames[I]) return static_cast<TPDFPageMode>(I);
  return pmUseNone;
}

bool TPDFDocument::SetPageLayout(TPDFPageLayout NewLayout) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return false;
  Catalog->PurgeKey("PageLayout");
  const int I = static_cast<int>(NewLayout);
  // There is no clamping here: a value outside the table just leaves the entry removed, and
  // GetPageLayout then reports plNone.
  if (I >= 0 && I < 6) Catalog->Add("PageLayout", FStructure->NewName(kPageLayoutNames[I]));
  return true;
}

TPDFDocument::TPDFPageLayout TPDFDocument::GetPageLayout() {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  auto* N = Catalog ? AsName(Catalog->EntryFor("PageLayout")) : nullptr;
  if (!N) return plNone;
  for (int I = 0; I < 6; ++I)
    if (N->FValue == kPageLayoutNames[I]) return static_cast<TPDFPageLayout>(I);
  return plNone;
}

namespace {
// The catalog's ViewerPreferences dictionary, made when missing; null
// without a catalog.
TPDFDictionary* ViewerPreferencesOf(TPDFDictionary* ACatalog, TPDFStructure* AStructure) {
  // Used by the setters, which may add the dictionary; GetViewerPreferences does its own lookup so
  // that reading leaves the catalog unchanged.
  if (!ACatalog) return nullptr;
  if (auto* D = ACatalog->DictFor("ViewerPreferences")) return D;
  TPDFDictionary* D = AStructure->NewDictionary();
  ACatalog->Add("ViewerPreferences", D);
  return D;
}
}  // namespace

bool TPDFDocument::SetBoolViewerPreferences(const ByteString& Key, bool Value) {
  TPDFDictionary* VP = ViewerPreferencesOf(CatalogOf(FTrailer), FStructure.get());
  if (!VP) return false;
  // The old value goes first, since it may be of another type than the new one.
  VP->PurgeKey(Key);
  VP->Add(Key, FStructure->NewBoolean(Value));
  return true;
}

bool TPDFDocument::SetNameViewerPreferences(const ByteString& Key, const ByteString& Value) {
  TPDFDictionary* VP = ViewerPreferencesOf(CatalogOf(FTrailer), FStructure.get());
  if (!VP) return false;
  VP->PurgeKey(Key);
  VP->Add(Key, FStructure->NewName(Value));
  return true;
}

bool TPDFDocument::SetNumberViewerPreferences(const ByteString& Key, int32_t Value) {
  TPDFDictionary* VP = ViewerPreferencesOf(CatalogOf(FTrailer), FStructure.get());
  if (!VP) return false;
  VP->PurgeKey(Key);
  VP->Add(Key, FStructure->NewNumeric(Value));
  return true;
}

TPDFObject* TPDFDocument::GetViewerPreferences(const ByteString& Key) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return nullptr;
  auto* VP = Catalog->DictFor("ViewerPreferences");
  return VP ? VP->ValueFor(Key) : nullptr;
}

// Writes a Named action, which a viewer runs when the document opens. MenuItem, for example
// NextPage, goes in as given, without a check against the names viewers know.
bool TPDFDocument::SetOpenActionMenu(const ByteString& MenuItem) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return false;
  Catalog->PurgeKey("OpenAction");
  TPDFDictionary* Action = FStructure->NewDictionary();
  Action->Add("Type", FStructure->NewName("Action"));
  Action->Add("S", FStructure->NewName("Named"));
  Action->Add("N", FStructure->NewName(MenuItem));
  Catalog->Add("OpenAction", Action);
  return true;
}

bool TPDFDocument::SetPageActionMenu(const ByteString& MenuItem) {
  TPDFDictionary* Page = HookSelectedPageDict();
  if (!Page) return false;
  // The whole additional-actions dictionary is dropped, so an action for closing the page is lost
  // along with the one for opening it.
  Page->PurgeKey("AA");
  TPDFDictionary* Action = FStructure->NewDictionary();
  Action->Add("S", FStructure->NewName("Named"));
  Action->Add("N", FStructure->NewName(MenuItem));
  TPDFDictionary* AA = FStructure->NewDictionary();
  // O is the trigger for opening the page.
  AA->Add("O", Action);
  Page->Add("AA", AA);
  return true;
}

// ---------------------------------------------------------------------------
// Page labels

void TPDFDocument::ClearPageLabels() {
  if (TPDFDictionary* Catalog = CatalogOf(FTrailer)) Catalog->PurgeKey("PageLabels");
}

// Start is a page number counted from 1. Labels run from that page until the next range begins. An
// empty Style leaves out S, so pages show the prefix alone, and an Offset of 0 or less leaves out
// St, so numbering starts at 1.
void TPDFDocument::AddPageLabelEntry(int32_t Start, const ByteString& Style, int32_t Offset,
                                     const WideString& Prefix) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return;
  auto* Labels = Catalog->DictFor("PageLabels");
  if (!Labels) {
    Labels = FStructure->NewDictionary();
    Catalog->Add("PageLabels", NewObjRef(Labels));
  }
  TPDFDictionary* Entry = FStructure->NewDictionary();
  if (!Style.empty()) Entry->Add("S", FStructure->NewName(Style));
  if (!Prefix.empty()) Entry->Add("P", FStructure->NewString(WideToPDFTextString(Prefix)));
  if (Offset > 0) Entry->Add("St", FStructure->NewNumeric(Offset));
  // The number tree counts pages from 0, so Start 5 is stored under 4. The subtraction is done in
  // 64 bits and bounded, because INT32_MIN - 1 would overflow.
  NumberTreeInsert(Labels, static_cast<int32_t>(std::max<int64_t>(int64_t(Start) - 1, INT32_MIN)), Entry);
}

WideString TPDFDocument::GetPageLabel(int32_t Page) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  auto* Labels = Catalog ? Catalog->DictFor("PageLabels") : nullptr;
  // Without labels a page is known by its plain decimal number.
  if (!Labels) return AnsiToWide(IntToStrA(Page));
  TPDFNumTreeList List;
  NumberTreeToList(Labels, List);
  const int64_t Index = int64_t(Page) - 1;
  WideString Result;
  for (const TPDFNumTreeItem& Item : List) {
    // The loop runs on past a match, so the last range starting at or before the page wins; this
    // relies on the list being in ascending order.
    if (Item.Num > Index) continue;
    TPDFObject* V = Item.Obj;
    if (auto* R = AsIndRef(V)) V = R->Obj();
    auto* D = AsDictionary(V);
    if (!D) continue;
    const ByteString S = D->NameFor("S");
    const WideString P = D->TextFor("P");
    const int64_t St = D->IntegerFor("St", 1);
    // With ranges at 0 (style r) and 4 (style D), both with St 1, page 3 has index 2 and N = 1 + 2
    // = 3, giving iii; page 6 has index 5 and N = 1 + (5 - 4) = 2, giving 2.
    const int64_t N = St + (Index - Item.Num);
    const bool Formattable = N <= kMaxFormattedLabelNumber;
    if (S.empty()) Result = P;
    else if (S == "D") Result = P + AnsiToWide(IntToStrA(N));
    else if ((S == "R" || S == "r") && Formattable) {
      const ByteString R = RomanNumeral(N);
      Result = P + AnsiToWide(S == "R" ? R : LowerCaseA(R));
    } else if ((S == "A" || S == "a") && Formattable) {
      const ByteString L = LetterNumeral(N);
      Result = P + AnsiToWide(S == "A" ? L : LowerCaseA(L));
    } else if (S == "R" || S == "r" || S == "A" || S == "a") {
      Result = P + AnsiToWide(IntToStrA(N));
    }
  }
  return Result;
}

// ---------------------------------------------------------------------------
// XMP metadata and PDF/A

ByteString TPDFDocument::GetMetadata() {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  auto* St = Catalog ? Catalog->StreamFor("Metadata") : nullptr;
  if (!St || St->Dictionary()->DictType() != "Metadata") return {};
  auto IsXML = [&](const char* AKey) { return St->Dictionary()->NameFor(AKey) == "XML"; };
  // Both spellings of the key are accepted when reading; SetMetadata writes Subtype.
  return IsXML("Subtype") || IsXML("SubType") ? St->GetDecodedStream() : ByteString();
}

void TPDFDocument::SetMetadata(const ByteString& XMP) {
  if (Encrypted() != peDecrypted) return;
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return;
  auto* St = Catalog->StreamFor("Metadata");
  if (!St) {
    St = FStructure->NewStream(ByteString(), false);
    Catalog->Add("Metadata", NewObjRef(St));
  }
  // Written on each call, also for an existing stream, because GetMetadata returns nothing from a
  // stream without this type and subtype.
  St->Dictionary()->Add("Type", FStructure->NewName("Metadata"));
  St->Dictionary()->Add("Subtype", FStructure->NewName("XML"));
  // Stored uncompressed, so the packet can be found by tools that scan the file without decoding
  // streams.
  St->SetTo(XMP, false);
}

bool TPDFDocument::SetPDFAMode(int32_t NewMode) {
  // Mode 2 is the one value accepted; a refusal leaves both the mode and the metadata as they
  // were.
  if (!FPDFAModePossible || NewMode != 2) return false;
  FPDFAMode = 2;
  TZembraXMP XMP;
  XMP.LoadFromString(GetMetadata());
  XMP.SetPDFAID(u"1B");
  const ByteString Packet = XMP.SaveToString();
  if (!Packet.empty()) SetMetadata(Packet);
  return true;
}

void TPDFDocument::AddOutputIntent(const ByteString& /*ColorSpace*/) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return;
  TZMLByteArray Profile;
  try {
    // Loaded before any object is created, so that a failure leaves no empty OutputIntents array
    // behind.
    Profile = LoadSRGBICCProfile();
  } catch (...) {
    return;  // no profile among the resources: no output intent to point at
  }
  auto* Intents = Catalog->ArrayFor("OutputIntents");
  if (!Intents) {
    Intents = FStructure->NewArray();
    Catalog->Add("OutputIntents", Intents);
  }
  TPDFStream* ProfileStream = FStructure->NewStream(Profile, false);
  // The number of colour components in the profile: three for RGB.
  ProfileStream->Dictionary()->Add("N", FStructure->NewNumeric(3));
  TPDFDictionary* Intent = FStructure->NewDictionary();
  Intent->Add("Type", FStructure->NewName("OutputIntent"));
  Intent->Add("S", FStructure->NewName("GTS_PDFA1"));
  Intent->Add("OutputConditionIdentifier", FStructure->NewString("sRGB"));
  Intent->Add("DestOutputProfile", NewObjRef(ProfileStream));
  // Intents already present are kept, and another call appends a further one.
  Intents->Add(Intent);
}

void TPDFDocument::SetMarkInfo(bool NewMarkInfo) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return;
  auto* Mark = Catalog->DictFor("MarkInfo");
  if (!Mark) {
    Mark = FStructure->NewDictionary();
    Catalog->Add("MarkInfo", Mark);
  }
  Mark->Add("Marked", FStructure->NewBoolean(NewMarkInfo));
}

bool TPDFDocument::IsTaggedPDF() {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  auto* Mark = Catalog ? Catalog->DictFor("MarkInfo") : nullptr;
  return Mark && Mark->BoolFor("Marked", false);
}

// ---------------------------------------------------------------------------
// Version, identifier, base URI, usage rights, form

namespace {
// Characters one and three of a "d.d" text as a number; 0 for another shape.
int32_t VersionNumber(const ByteString& AText) {
  auto Digit = [](char C) { return C >= '0' && C <= '9'; };
  if (AText.size() < 3 || !Digit(AText[0]) || !Digit(AText[2])) return 0;
  // 1.7 becomes 17 and 2.0 becomes 20, so versions compare as integers. The middle character is
  // not looked at, and text after the third is ignored.
  return (AText[0] - '0') * 10 + (AText[2] - '0');
}
}  // namespace

void TPDFDocument::SetMinimumVersion(const ByteString& MinVer) {
  if (MinVer.size() != 3 || MinVer[1] != '.') return;
  const int32_t M = VersionNumber(MinVer);
  if (M <= 0) return;
  // The version is raised but never lowered: 1.4 (14) gives way to 1.6 (16), while 1.7 stays. An
  // FVersion of another shape counts as 0 and is replaced.
  if (VersionNumber(FVersion) < M) SetVersion(MinVer);
}

ByteString TPDFDocument::GetDocID(int32_t Part, int32_t Options) {
  if (Part != 0 && Part != 1) return {};
  // GetID makes an identifier when there is none and marks the document changed, so even this
  // query can modify it.
  TPDFArray* ID = GetID();
  auto* S = ID ? AsString(ID->GetItem(Part)) : nullptr;
  if (!S) return {};
  if (Options != 1) return S->AsString();
  ByteString Hex;
  // The unsigned type matters: as a signed char, a byte from 0x80 up would turn into a negative
  // number. A 16-byte identifier gives 32 digits.
  for (unsigned char C : S->AsString()) Hex += IntToHexA(C, 2);
  return Hex;
}

void TPDFDocument::SetBaseURL(const ByteString& NewBaseURL) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return;
  auto* URI = Catalog->DictFor("URI");
  if (!URI) {
    URI = FStructure->NewDictionary();
    Catalog->Add("URI", URI);
  }
  URI->Add("Base", FStructure->NewString(NewBaseURL));
}

ByteString TPDFDocument::GetBaseURL() {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  auto* URI = Catalog ? Catalog->DictFor("URI") : nullptr;
  return URI ? URI->BytesFor("Base") : ByteString();
}

bool TPDFDocument::RemoveUsageRights() {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  auto* Perms = Catalog ? Catalog->DictFor("Perms") : nullptr;
  if (!Perms) return false;
  Perms->DeleteEntryByKeyName("UR");
  Perms->DeleteEntryByKeyName("UR3");
  // Perms may hold other entries, such as a certification signature, so it goes only once it is
  // empty. The result says that Perms existed, not that a right was removed.
  if (Perms->Count() == 0) Catalog->DeleteEntryByKeyName("Perms");
  return true;
}

bool TPDFDocument::HasFormData() {
  if (FormSearched) return FAcroForm != nullptr;
  // Set before the search, so that a document without a form is not searched again on later calls.
  FormSearched = true;
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return FAcroForm != nullptr;
  auto* FormDict = Catalog->DictFor("AcroForm");
  if (!FormDict && Catalog->DictFor("Acroform")) {
    // An AcroForm entry that is no dictionary gives way, so that the renamed
    // entry is the only one of its name.
    for (int32_t Guard = Catalog->Count(); Guard > 0 && Catalog->FindIndexByKeyName("AcroForm") >= 0; --Guard)
      Catalog->DeleteEntryByKeyName("AcroForm");
    Catalog->RenameKey("Acroform", "AcroForm");
    FormDict = Catalog->DictFor("AcroForm");
  }
  if (FormDict) {
    // After a reset FAcroForm may still hold the earlier form, and the raw pointer is overwritten
    // next, so the hook has to run first.
    HookFreeForm();
    FAcroForm = new TPDFForm();
    FAcroForm->Load(FormDict);
    // Lets the form register its new objects with the document. Both callbacks capture this, so
    // they must not be called after the document is gone, and they are set after Load, which
    // therefore runs without them.
    FAcroForm->SetOnNewIndObj([this](void* Sender, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj) {
      RegisterNewIndObj(Sender, ObjNum, GenNum, Obj);
    });
    FAcroForm->SetOnStandardFont([this](int32_t StandardFontID) { return StandardFont(StandardFontID); });
  }
  return FAcroForm != nullptr;
}

bool TPDFDocument::ReloadFormData() {
  FormSearched = false;
  return HasFormData();
}

void TPDFDocument::ResetForm() {
  FormSearched = false;
  HasFormData();
}

void TPDFDocument::NewAcroForm() {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!Catalog) return;
  // Cleared before the early return, so the next HasFormData searches again in either case.
  FormSearched = false;
  if (AsDictionary(Catalog->EntryFor("AcroForm"))) return;
  TPDFDictionary* Form = FStructure->NewDictionary();
  Form->Add("Fields", FStructure->NewArray());
  Catalog->Add("AcroForm", NewObjRef(Form));
}

// ---------------------------------------------------------------------------
// Shared content streams

bool TPDFDocument::RemoveSharedLayers() {
  // Pages in order, each once (a damaged tree may list a page twice or loop).
  std::vector<TPDFDictionary*> Pages;
  std::unordered_set<TPDFDictionary*> SeenPages;
  // The walk ends at the first page met a second time, since insert then reports false.
  for (TPDFDictionary* P = FirstPage(); P && SeenPages.insert(P).second; P = NextPage(P)) Pages.push_back(P);

  std::unordered_set<int32_t> Seen;
  std::map<int32_t, ByteString> Shared;
  for (TPDFDictionary* P : Pages) {
    TPDFArray* Array = nullptr;
    for (TPDFIndRef* R : ContentRefs(P, Array)) {
      // The first use of an object number only enters it in Seen. The second use gets past this
      // test and stores the content; later uses stop at Shared. With object 12 on three pages,
      // page 1 records it, page 2 decodes it and page 3 is skipped. Two uses on one page count as
      // sharing too.
      if (Seen.insert(R->ObjNum).second || Shared.count(R->ObjNum)) continue;
      // The cast holds because ContentRefs returns only references whose target is a stream.
      Shared[R->ObjNum] = static_cast<TPDFStream*>(R->Obj())->GetDecodedStream();
    }
  }
  if (Shared.empty()) return false;

  // Every replaced use gets a new compressed stream of its own, the first use included. The
  // original object is not deleted here.
  auto NewCopy = [&](int32_t AObjNum) { return NewObjRef(FStructure->NewStream(Shared[AObjNum], true)); };
  for (TPDFDictionary* P : Pages) {
    TPDFObject* C = P->EntryFor("Contents");
    if (auto* R = AsIndRef(C); R && Shared.count(R->ObjNum)) {
      if (AsStream(R->Obj())) {
        P->Add("Contents", NewCopy(R->ObjNum));
        continue;
      }
    }
    TPDFArray* Array = nullptr;
    ContentRefs(P, Array);
    if (!Array) continue;
    for (int32_t I = 0; I < Array->Count(); ++I) {
      auto* R = AsIndRef(Array->GetItem(I));
      // The copy takes the same position, because a page's content is its streams joined in array
      // order. Streams used once keep their reference.
      if (R && Shared.count(R->ObjNum) && AsStream(R->Obj())) Array->ReplaceNoKill(I, NewCopy(R->ObjNum));
    }
  }
  return true;
}

}  // namespace zembra
