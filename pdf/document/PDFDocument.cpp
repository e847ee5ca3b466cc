// TPDFDocument: state, indirect objects, lazy parsing and the blank document.
#include "pdf/document/PDFDocument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "pdf/core/PDFSecurity.h"
#include "pdf/core/ZembraDigests.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFSourceFile.h"
#include "pdf/document/PDFSpillFile.h"

namespace zembra {

namespace {

// Lazy parses nest through indirect /Length values; deeper chains read as
// unresolved.
constexpr int32_t kMaxParseNesting = 32;
// ReserveIndObj never pre-sizes beyond this many objects at once.
constexpr int32_t kMaxObjReserve = 1 << 20;

// The six bytes PDF counts as white-space, NUL included. Both this test and the next take one
// byte, so callers do the bounds checks.
bool IsPDFWhite(char C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }
bool IsDigitOrPoint(char C) { return (C >= '0' && C <= '9') || C == '.'; }

// Takes a run of digits and points off the front of S (never its last
// character), after deleting leading characters that are not digits or a
// point while more than one character is left.
int32_t NextNumber(std::string_view& S) {
  // With "12 0 obj<<" the first call takes "12" and leaves " 0 obj<<"; the second skips the blank,
  // takes "0" and leaves " obj<<".
  size_t I = 0;
  while (S.size() - I > 1 && !IsDigitOrPoint(S[I])) ++I;
  S.remove_prefix(I);
  // N + 1 keeps the last character out of the run, so a text of just "7" gives an empty run and
  // the answer 0.
  size_t N = 0;
  while (N + 1 < S.size() && IsDigitOrPoint(S[N])) ++N;
  std::string_view Num = S.substr(0, N);
  S.remove_prefix(N);
  // INT32_MAX has ten digits, so longer runs cannot fit. Ten digits always fit the 64-bit sum
  // below, which therefore needs no overflow check of its own.
  if (Num.empty() || Num.size() > 10) return 0;
  int64_t V = 0;
  for (char C : Num) {
    // A point is taken as part of the run but makes the result 0: "1.5" is consumed whole and is
    // no object number.
    if (C < '0' || C > '9') return 0;
    V = V * 10 + (C - '0');
  }
  // Ten digits can still be too large: 4294967296 reads as 0 instead of wrapping round.
  return V > INT32_MAX ? 0 : static_cast<int32_t>(V);
}

void TrimWhite(std::string_view& S) {
  // The last character stays even when it is white, so trimming never empties a view that held
  // something.
  size_t I = 0;
  while (S.size() - I > 1 && IsPDFWhite(S[I])) ++I;
  S.remove_prefix(I);
}

ByteString NextKeyword(std::string_view& S) {
  TrimWhite(S);
  ByteString K;
  // "obj" may touch the value it introduces, as in "obj<<". Cutting at white-space alone would
  // then take part of the value into the keyword, so these four openings are handled first.
  if (S.size() >= 4 && S.substr(0, 3) == "obj" && (S[3] == '(' || S[3] == '<' || S[3] == '[' || S[3] == '/')) {
    K = "obj";
    S.remove_prefix(3);
  } else if (S.size() > 1) {
    size_t E = 0;
    while (E < S.size() && !IsPDFWhite(S[E])) ++E;
    // A word that runs to the end of the text is not accepted: K stays empty and the word stays in
    // S. An object cut off right after "obj" thus fails the header test in ParseValue.
    if (E < S.size()) {
      K.assign(S.substr(0, E));
      S.remove_prefix(E);
    }
  }
  TrimWhite(S);
  return K;
}

ByteString IntText(int64_t V) { return std::to_string(V); }

}  // namespace

// ===========================================================================
// TPDFIndObj

TPDFObject* TPDFIndObj::Obj() {
  // The order matters: spilled data must be back before anything reads the value, and there is
  // nothing to decrypt until the source is parsed. An object left undecrypted is tried again on
  // each call.
  Restore();
  if (!FDecoded) ParseSource();
  if (!FDecrypted) Decrypt();
  return FObj;
}

ByteString TPDFIndObj::Source() const {
  // FSpooled counts only for recoded objects. Anything else is still read from the loaded document
  // by position or object stream.
  if (!FRecoded) return FParent->GetIndObjSource(*this);
  if (FSpooled) return FParent->GetData(FObjNum);
  return FNewSource;
}

// Tries the declared length first and confirms it by an "endstream" behind it, then falls back to
// searching for that word. False means the object is a plain dictionary, not that an error
// occurred.
bool TPDFIndObj::FindStreamData(std::string_view AText, TPDFDictionary* ADict, int32_t ADictEnd, int64_t& AStart,
                                int64_t& ALength, bool ATransient) {
  // AText is the text after "obj".
  if (!ADict || AText.find("stream", static_cast<size_t>(std::max(0, ADictEnd))) == std::string_view::npos)
    return false;
  const int32_t L = ADictEnd;
  // The Length value may be a reference: resolve it through the document.
  int64_t Declared = -1;
  TPDFObject* LenObj = ADict->EntryFor("Length");
  if (auto* N = AsNumeric(LenObj)) {
    Declared = N->AsInteger();
  } else if (auto* R = AsIndRef(LenObj)) {
    // A /Length that refers to its own object would need itself to be parsed. Longer loops and
    // chains are stopped by the depth count, which LookupIndObj shares.
    if (R->ObjNum != FObjNum && FParent->FParseDepth < kMaxParseNesting) {
      if (TPDFIndObj* IO = FParent->FindObj(R->ObjNum, R->GenNum)) {
        ++FParent->FParseDepth;
        // Own lives only for this block, so the number has to be copied into Declared before the
        // parsed value goes away with it.
        if (ATransient && !IO->FDecoded) {
          // Read in passing: the length object stays unparsed.
          TPDFStructure Own;
          if (auto* N2 = AsNumeric(IO->ParseValue(&Own, true))) Declared = N2->AsInteger();
        } else if (auto* N2 = AsNumeric(IO->Obj())) {
          Declared = N2->AsInteger();
        }
        --FParent->FParseDepth;
      }
    }
  }
  const int64_t Size = static_cast<int64_t>(AText.size());
  int64_t P = L;
  // Besides turning away tails too short for a stream, this keeps P before the end of the text, as
  // the compare below needs a start inside it.
  if (Size - P <= 12) return false;
  // Only white-space may lie between the dictionary and "stream": text
  // further on belongs to whatever follows the object (for instance an older
  // object left in place by an update).
  int64_t Q = P;
  while (Q < Size && IsPDFWhite(AText[static_cast<size_t>(Q)])) ++Q;
  if (AText.compare(static_cast<size_t>(Q), 6, "stream") != 0) return false;
  const size_t SPos = static_cast<size_t>(Q);
  int64_t Start = static_cast<int64_t>(SPos) + 6;
  while (Start < Size && (AText[Start] == 0 || AText[Start] == 9 || AText[Start] == 12 || AText[Start] == 32)) ++Start;
  // CR LF counts as one line end, and a lone CR or LF is accepted too. Taking only the CR of a
  // pair would put the LF into the data.
  if (Start < Size && AText[Start] == '\r') {
    ++Start;
    if (Start < Size && AText[Start] == '\n') ++Start;
  } else if (Start < Size && AText[Start] == '\n') {
    ++Start;
  } else {
    // "stream" without a line end after it does not open stream data, so the object stays a
    // dictionary.
    return false;
  }
  if (Declared >= 0 && Start + Declared <= Size) {
    // E steps over the line end after the data. For "ABC", LF, "endstream" with Start 10 and
    // Length 3, E goes from 13 to 14, where the word is found, and ALength is 3.
    int64_t E = Start + Declared;
    if (E < Size && (AText[E] == 0 || AText[E] == 9 || AText[E] == 12 || AText[E] == 32)) ++E;
    // Landing on the "n" of "endstream" means the word began one byte earlier. Stepping back lets
    // the search find this one rather than a later one.
    if (E < Size && AText[E] == 'n' && E > Start) --E;
    if (E < Size && AText[E] == '\r') ++E;
    if (E < Size && AText[E] == '\n') ++E;
    size_t K = AText.find("endstream", static_cast<size_t>(E));
    if (K != std::string_view::npos) {
      AStart = Start;
      // A declared length that is too short is stretched to the word found. In the same example
      // Length 2 gives E = 12 and K = 14, so ALength is 2 + 2 = 4, the LF included.
      ALength = Declared + (static_cast<int64_t>(K) - E);
      return true;
    }
  }
  // The declared length is missing, unreadable or wrong: the data runs up to
  // the first "endstream" after its start, without the line end before it.
  // Without any "endstream" the data runs to the end of the object's text.
  size_t K = AText.find("endstream", static_cast<size_t>(Start));
  int64_t End = K == std::string_view::npos ? Size : static_cast<int64_t>(K);
  if (K != std::string_view::npos) {
    // Removes one line end at most, LF before CR because it is read backwards. The tests against
    // Start keep the length of an empty stream at 0.
    if (End > Start && AText[End - 1] == '\n') --End;
    if (End > Start && AText[End - 1] == '\r') --End;
  }
  AStart = Start;
  ALength = End - Start;
  return true;
}

void TPDFIndObj::ParseSource() {
  // Set before parsing so that loops end: if this object's /Length leads to a stream whose /Length
  // leads back here, the inner request finds the object marked and gets null instead of parsing it
  // again.
  FDecoded = true;
  // The value is about to be made from its source again, so data spilled from the earlier value
  // must not be read back over it.
  FSpillLength = -1;
  if (FObj) {
    FObj->Purge();
    FObj = nullptr;
  }
  // Members of an object stream are encrypted only through the stream that holds them. Decrypting
  // their strings again would garble them.
  if (FCompact) FDecrypted = true;
  FObj = ParseValue(FParent->Structure());
}

TPDFObject* TPDFIndObj::ParseValue(TPDFStructure* AStructure, bool ATransient) {
  // Rest owns the bytes and V only looks into them, so Rest must stay unchanged until the parse
  // and the stream search are done.
  ByteString Rest = Source();
  std::string_view V(Rest);
  TPDFObject* Result = nullptr;
  const int32_t O = NextNumber(V);
  const int32_t G = NextNumber(V);
  // The header must carry this object's own numbers. If the position leads to "12 0 obj" while
  // object 7 is wanted, the result is null rather than another object's value.
  if (O == FObjNum && G == FGenNum && NextKeyword(V) == "obj") {
    // The text after "obj" is parsed where it lies, and a stream's data is
    // kept in the one buffer the source was read into: a large stream is
    // not copied again.
    const size_t Head = Rest.size() - V.size();
    int32_t L = 0;
    TPDFObject* Parsed = AStructure->DecodeViewWithLength(V, L);
    int64_t Start = 0, Len = 0;
    if (auto* D = AsDictionary(Parsed); D && FindStreamData(V, D, L, Start, Len, ATransient)) {
      // The tail is cut before the front because Start counts from the original beginning. With
      // Head 8, Start 30 and Len 100, the buffer shrinks to 138 bytes, then loses 38 and holds
      // exactly the data. V must not be used after this.
      Rest.resize(std::min(Rest.size(), Head + static_cast<size_t>(Start + Len)));
      Rest.erase(0, Head + static_cast<size_t>(Start));
      TPDFStream* Stm = AStructure->NewStreamWithDict(ByteString(), D);
      Stm->FStream = std::move(Rest);
      // Replaces a wrong or indirect /Length by the count really found, so that a later save
      // writes a matching number.
      D->Add("Length", AStructure->NewNumeric(static_cast<double>(Len)));
      Result = Stm;
    } else {
      Result = Parsed;
    }
  }
  // Any failure ends as a null object, so callers get a value in every case.
  if (!Result) Result = AStructure->NewNull();
  Result->Own(FObjNum, FGenNum);
  return Result;
}

ByteString TPDFIndObj::OutputText(int32_t ObjNum, int32_t GenNum, const TPDFObject* AValue) {
  ByteString R;
  // A stream's data is appended once, into room made for it and the text
  // around it.
  if (auto* Stm = AsStream(AValue)) R.reserve(Stm->FStream.size() + 512);
  R += IntText(ObjNum);
  R += ' ';
  R += IntText(GenNum);
  R += " obj\n";
  // A missing value is written as null, which keeps the object's text well formed.
  if (AValue) AValue->OutputTo(R); else R += "null";
  if (R.back() != '\n') R += '\n';
  R += "endobj\n";
  return R;
}

ByteString TPDFIndObj::StreamHeadText(int32_t ObjNum, int32_t GenNum, const TPDFStream& AStream) {
  ByteString R = IntText(ObjNum);
  R += ' ';
  R += IntText(GenNum);
  R += " obj\n";
  AStream.OutputHeadTo(R);
  return R;
}

ByteString TPDFIndObj::Output() {
  Restore();
  if (!FDecoded) ParseSource();
  return OutputText(FObjNum, FGenNum, FObj);
}

void TPDFIndObj::Decrypt() {
  Restore();
  // Leaves the object unmarked while no key is available, so a call after the password was
  // accepted still decrypts it.
  if (!FObj || FDecrypted || !FParent->CanDecrypt()) return;
  FDecrypted = true;
  // The encryption dictionary is itself stored unencrypted, since it is needed to derive the key.
  // Number 0 means there is no such indirect object to exempt.
  if (FObjNum == FParent->FEncryption.DictionaryObjNum && FParent->FEncryption.DictionaryObjNum > 0) return;
  const ByteString Key = FParent->GetObjectKey(FObjNum, FGenNum);
  // A failed decryption takes the mark back, which also stops Encrypt from encrypting the still
  // encrypted bytes a second time.
  if (!Key.empty() && !FParent->DecryptObject(Key, FObj)) FDecrypted = false;
}

void TPDFIndObj::Encrypt() {
  Restore();
  // Only a value marked decrypted is encrypted, so repeated calls do not stack one encryption on
  // another.
  if (!FObj || !FDecrypted) return;
  const ByteString Key = FParent->GetObjectKey(FObjNum, FGenNum);
  if (!Key.empty()) FParent->EncryptObject(Key, FObj);
  FDecrypted = false;
}

void TPDFIndObj::Recode() {
  Restore();
  if (!FDecoded) ParseSource();
  // From here the next Obj or Output parses FNewSource. FDecrypted is left as it is, because the
  // new text holds the value in its present state, decrypted or not.
  FDecoded = false;
  FRecoded = true;
  ByteString Head = IntText(FObjNum) + " " + IntText(FGenNum) + " obj\n";
  ByteString Body;
  try {
    if (FObj) FObj->OutputTo(Body);
    FNewSource = Head + Body;
  } catch (...) {
    FNewSource = Output();
  }
  if (!AsDictionary(FObj)) FNewSource += '\n';
  FNewSource += "endobj\n";
  if (FObj) FObj->Purge();
  FObj = nullptr;
  FSpooled = false;
  // Texts of up to 1024 bytes stay in memory. Larger ones go to the temporary file when it is
  // open, and FSpooled sends Source to GetData for them.
  if (FNewSource.size() > 1024 && FParent->HasTempFile() && FParent->FMainFS) {
    FParent->StoreData(FObjNum, FNewSource);
    FNewSource.clear();
    FSpooled = true;
  }
}

// ===========================================================================
// TPDFDocument: lifecycle

TPDFDocument::TPDFDocument() {
  // InitDocument has to come first: it makes the structure that ClearDocument empties and takes
  // the new trailer from.
  InitDocument();
  ClearDocument();
}

TPDFDocument::~TPDFDocument() {
  // Cached object streams, the page tree and the form hold pointers into the structure, so they go
  // before it does.
  FObjectStreams.clear();
  FIndObjList.clear();
  HookFreePageTree();
  HookFreeForm();
  FStructure.reset();
  // The temporary file is closed before it is deleted, since some platforms refuse to delete an
  // open file.
  FMainFS.reset();
  if (!FTempFileName.empty() && WideFileExists(FTempFileName)) {
    WideDeleteFile(FTempFileName);
  }
}

void TPDFDocument::InitDocument() {
  FillSet = false;
  IndexCount = 0;
  FChanged = false;
  FPassword.clear();
  FSource.clear();
  FLastDataPos = 0;
  FStructure = std::make_unique<TPDFStructure>();
  // References find their objects through this callback. Capturing this is sound because a
  // document can be neither copied nor moved.
  FStructure->FOnIndObjLookup = [this](TPDFObject* Sender, int32_t O, int32_t G, TPDFObject*& Obj) {
    LookupIndObj(Sender, O, G, Obj);
  };
  FStructure->FOnNewIndObj = [this](void* Sender, int32_t& O, int32_t& G, TPDFObject* Obj) {
    RegisterNewIndObj(Sender, O, G, Obj);
  };
  FIndObjList.clear();
  XRefObjLoaded.Clear();
  FormSearched = false;
  FHasDefaultHTMLFonts = false;
  FScale = 1.0;
  FOrigin = FCompressImages = FCompressFonts = FUseExistingFonts = 0;
  FJavaScriptMode = smString;
  FUseUnsafeLayers = false;
  FTempFileName.clear();
  XRefTable.clear();
  BreakString = u"\r\n";
  SourceFileName.clear();
  SourceFileSize = 0;
}

void TPDFDocument::ClearDocument() {
  // Resources point into the structure that is about to be emptied.
  ClearResources();
  FObjectStreams.clear();
  FIndObjList.clear();
  FIndObjIndex.clear();
  FIndObjKey.clear();
  // The form object points into the objects cleared here.
  HookFreeForm();
  FormSearched = false;
  FStructure->Clear();
  // Made after Clear, which would have taken it away, so the document has a trailer even while
  // empty.
  FTrailer = FStructure->NewDictionary();
  FSource.clear();
  FSourceFile.reset();
  FSpillFile.reset();
  HookFreePageTree();
  // The page tree is made again only now that the new trailer stands. Settings such as FScale and
  // FJavaScriptMode are not reset here.
  HookMakePageTree(false);
  FPassword.clear();
  FIsUserPassword = FIsOwnerPassword = false;
  FPDFAModePossible = true;
  FEncryption.Length = FEncryption.R = FEncryption.V = 0;
  FEncryption.O.clear();
  FEncryption.U.clear();
  FEncryption.P = 0;
  FEncryption.Extracted = false;
  FEncryption.DictionaryPresent = false;
  FEncryption.DictionaryObjNum = 0;
  FCrypt.reset();
  IndObjEncKey.clear();
  FMaxObjNum = 0;
  FLinearized = false;
  XRefPosList.clear();
  XRefTable.clear();
  XRefTableIndex = 0;
}

bool TPDFDocument::CreateBlank() {
  ClearDocument();
  FVersion = "1.4";
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* Info = S->NewDictionary();
  TPDFDictionary* Catalog = S->NewDictionary();
  TPDFDictionary* Root = S->NewDictionary();
  TPDFDictionary* Page = S->NewDictionary();
  TPDFDictionary* Res = S->NewDictionary();
  // Registered while still empty, because the page's /Parent needs the reference. The entries
  // added to Root later land in the same dictionary.
  TPDFIndRef* RootRef = NewObjRef(Root);
  Page->Add("Type", S->NewName("Page"));
  Page->Add("Parent", RootRef);
  // At 72 units to the inch, 612 by 792 is 8.5 by 11 inches.
  Page->Add("MediaBox", S->NewIntArray({0, 0, 612, 792}));
  Page->Add("CropBox", S->NewIntArray({0, 0, 612, 792}));
  Res->Add("ProcSet", S->NewArray({S->NewName("PDF"), S->NewName("Text"), S->NewName("ImageB"),
                                   S->NewName("ImageC"), S->NewName("ImageI")}));
  Page->Add("Resources", Res);
  Root->Add("Type", S->NewName("Pages"));
  Root->Add("Count", S->NewNumeric(1));
  Root->Add("Kids", S->NewArray({NewObjRef(Page)}));
  Catalog->Add("Type", S->NewName("Catalog"));
  Catalog->Add("Pages", S->NewIndirectRef(RootRef->ObjNum, RootRef->GenNum));
  // Identifier: MD5 of the current time as a decimal number text.
  const double Now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() / 86400.0 + 25569.0;
  const ByteString ID = MD5DigestToString(MD5String(FloatToDecimalStr(10, Now)));
  TPDFString* IDStr = S->NewString(ID, smHex);
  FTrailer->Add("Root", NewObjRef(Catalog));
  FTrailer->Add("Info", NewObjRef(Info));
  // Both parts are the same for a new file; by the PDF rules only the second changes when a file
  // is updated.
  FTrailer->Add("ID", S->NewArray({IDStr, IDStr}));
  // The tree made by ClearDocument saw a document without pages, so it is built anew before page 1
  // can be selected.
  HookFreePageTree();
  HookMakePageTree(false);
  HookSelectPage(1);
  FPDFAMode = 0;
  return true;
}

void TPDFDocument::SetUseUnsafeLayers(bool Value) { FUseUnsafeLayers = Value; }

// ===========================================================================
// Indirect objects

void TPDFDocument::BuildIndObjIndex() {
  // Builds two parallel arrays: FIndObjIndex holds the object numbers in rising order, FIndObjKey
  // the list position of each. Objects 5, 2, 9 give {2, 5, 9} and {1, 0, 2}.
  const size_t N = FIndObjList.size();
  std::vector<std::pair<int32_t, int32_t>> Pairs(N);
  for (size_t I = 0; I < N; ++I) Pairs[I] = {FIndObjList[I]->FObjNum, static_cast<int32_t>(I)};
  // Equal numbers keep their list order, as an insertion-type sort would.
  std::stable_sort(Pairs.begin(), Pairs.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  FIndObjIndex.resize(N);
  FIndObjKey.resize(N);
  for (size_t I = 0; I < N; ++I) {
    FIndObjIndex[I] = Pairs[I].first;
    FIndObjKey[I] = Pairs[I].second;
  }
}

int32_t TPDFDocument::FindIndex(int32_t ObjNum) const {
  // A binary search, so the index must match the list at this moment. Of several objects with one
  // number, the first in the sorted index is found.
  auto It = std::lower_bound(FIndObjIndex.begin(), FIndObjIndex.end(), ObjNum);
  if (It == FIndObjIndex.end() || *It != ObjNum) return -1;
  return FIndObjKey[static_cast<size_t>(It - FIndObjIndex.begin())];
}

TPDFIndObj* TPDFDocument::FindObj(int32_t ObjNum, int32_t /*GenNum*/) {
  const int32_t I = FindIndex(ObjNum);
  // The pointer stays good while the list grows, since the list holds owning pointers, but not
  // after the object is deleted.
  return I < 0 ? nullptr : FIndObjList[static_cast<size_t>(I)].get();
}

void TPDFDocument::AddIndObj(TPDFObject* AObj) {
  if (!AObj) return;
  if (!AsNumeric(FTrailer->EntryFor("Size")))
    FTrailer->Add("Size", FStructure->NewNumeric(1));
  // The index is sorted, so its last entry is the highest number in use.
  const int32_t N = FIndObjIndex.empty() ? 0 : std::max(0, FIndObjIndex.back());
  auto IO = std::make_unique<TPDFIndObj>(this);
  IO->FObjNum = N + 1;
  IO->FGenNum = 0;
  IO->FObj = AObj;
  // The value exists only in memory and has no source text yet. Without these marks the first use
  // would try to parse one and lose the value.
  IO->FDecoded = IO->FDecrypted = true;
  AObj->Own(N + 1, 0);
  FIndObjList.push_back(std::move(IO));
  // Appending the highest number keeps the index sorted.
  FIndObjIndex.push_back(N + 1);
  FIndObjKey.push_back(static_cast<int32_t>(FIndObjList.size()) - 1);
  // Like the trailer's /Size, this is one above the highest number: after a highest 7, the new
  // object is 8 and both become 9.
  FMaxObjNum = N + 2;
  FTrailer->Add("Size", FStructure->NewNumeric(N + 2));
}

TPDFIndRef* TPDFDocument::NewObjRef(TPDFObject* AObj) {
  AddIndObj(AObj);
  // AddIndObj appends at the end, so the last item is the object just made. CreateNewObject and
  // NewStream rely on this too.
  const TPDFIndObj* IO = FIndObjList.back().get();
  return FStructure->NewIndirectRef(IO->FObjNum, IO->FGenNum);
}

TPDFIndRef* TPDFDocument::NewEmptyDictRef() { return NewObjRef(FStructure->NewDictionary()); }

int32_t TPDFDocument::CreateNewObject() {
  AddIndObj(FStructure->NewNull());
  return FIndObjList.back()->FObjNum;
}

int32_t TPDFDocument::NewStream(const ByteString& D, const ByteString& S) {
  TPDFStream* Stm = FStructure->NewStream(S, false);
  if (!D.empty()) {
    if (auto* Dict = AsDictionary(FStructure->Decode(D))) {
      // The count of S overrules any /Length written in D. When D does not parse to a dictionary,
      // the stream keeps the one it was made with.
      Dict->Add("Length", FStructure->NewNumeric(static_cast<double>(S.size())));
      Stm->SetDict(Dict);
    }
  }
  AddIndObj(Stm);
  return FIndObjList.back()->FObjNum;
}

void TPDFDocument::ReplaceObj(int32_t ObjNum, int32_t GenNum, TPDFObject* NewObject) {
  TPDFIndObj* IO = FindObj(ObjNum, GenNum);
  if (!IO || !NewObject) return;
  IO->FObj = NewObject;
  // Spilled data belongs to the old value; with the length left standing, Restore would act on the
  // new one.
  IO->FSpillLength = -1;
  NewObject->Own(IO->FObjNum, IO->FGenNum);
  IO->FDecoded = true;
  // The new value no longer comes from an object stream, so it must not be treated as a member of
  // one.
  IO->FCompact = false;
}

void TPDFDocument::ReserveIndObj(int32_t Count) {
  // A count of 5000000 reserves room for 1048576 more. This sets aside room only and does not
  // limit how far the list can grow.
  if (Count > 0) FIndObjList.reserve(FIndObjList.size() + static_cast<size_t>(std::min(Count, kMaxObjReserve)));
}

ByteString TPDFDocument::GetObjectSource(int32_t ObjNum) {
  TPDFIndObj* IO = FindObj(ObjNum, 0);
  if (!IO) return {};
  // Goes through Obj, so the text shows the decrypted value where the document can decrypt. The "n
  // g obj" frame is not part of it.
  TPDFObject* O = IO->Obj();
  if (!O || AsNull(O)) return {};
  return O->Output();
}

void TPDFDocument::SetObjectSource(int32_t ObjNum, const ByteString& NewObjectSource) {
  TPDFIndObj* IO = FindObj(ObjNum, 0);
  if (!IO) return;
  int32_t L = 0;
  TPDFObject* V = FStructure->DecodeWithLength(NewObjectSource, L);
  int64_t Start = 0, Len = 0;
  // NewObjectSource is the text after "obj", as FindStreamData expects, so L and Start both count
  // from its beginning.
  if (auto* D = AsDictionary(V); D && IO->FindStreamData(NewObjectSource, D, L, Start, Len)) {
    TPDFStream* Stm =
        FStructure->NewStreamWithDict(NewObjectSource.substr(static_cast<size_t>(Start), static_cast<size_t>(Len)), D);
    D->Add("Length", FStructure->NewNumeric(static_cast<double>(Len)));
    V = Stm;
  }
  // Text that parses to null leaves the object as it was.
  if (!V || AsNull(V)) return;
  ReplaceObj(IO->FObjNum, IO->FGenNum, V);
}

void TPDFDocument::CheckObjects() {
  // Parses only and does not decrypt, unlike a call of Obj.
  for (auto& IO : FIndObjList)
    if (!IO->FDecoded) IO->ParseSource();
}

ByteString TPDFDocument::IndObjects() {
  ByteString R;
  for (auto& IO : FIndObjList) R += IntText(IO->FObjNum) + " " + IntText(IO->FGenNum) + " obj\r\n";
  return R;
}

WideString TPDFDocument::IndObjSummary() {
  ByteString R;
  for (auto& IO : FIndObjList) {
    R += IntText(IO->FObjNum) + " ";
    R += IO->FDecoded ? "Decoded " : "------- ";
    R += IO->FDecrypted ? "Decrypted " : "--------  ";
    R += IO->FRecoded ? "Recoded " : "------- ";
    // Objects not yet touched show their marks only, so the summary does not parse the whole file.
    // A recoded one is parsed by Output, after its marks were written.
    if (IO->FDecoded || IO->FRecoded) {
      ByteString Out = IO->Output();
      size_t P = Out.find("obj");
      // Skips "obj" and its LF: in "7 0 obj" P is 4, so the value starts at 8.
      Out = P == ByteString::npos ? ByteString() : Out.substr(std::min(Out.size(), P + 4));
      std::replace(Out.begin(), Out.end(), '\n', ' ');
      R += Out.substr(0, 80);
    }
    R += "\r\n";
  }
  return BytesToWideString(R);
}

void TPDFDocument::SetOldFormat() { FStructure->OldFormat = true; }

TPDFDictionary* TPDFDocument::RootDict() {
  if (auto* D = FTrailer->DictFor("Root")) return D;
  FTrailer->Add("Root", NewEmptyDictRef());
  return FTrailer->DictFor("Root");
}

TPDFDictionary* TPDFDocument::PagesDict() {
  auto* Root = FTrailer->DictFor("Root");
  if (!Root) return nullptr;
  return Root->DictFor("Pages");
}

TPDFIndRef* TPDFDocument::GetPagesRef() {
  auto* Root = FTrailer->DictFor("Root");
  if (!Root) return nullptr;
  return Root->RefFor("Pages");
}

void TPDFDocument::DeleteIndObj(int32_t ObjNum, int32_t GenNum) {
  for (size_t I = 0; I < FIndObjList.size(); ++I) {
    if (FIndObjList[I]->FObjNum == ObjNum && FIndObjList[I]->FGenNum == GenNum) {
      FIndObjList.erase(FIndObjList.begin() + static_cast<std::ptrdiff_t>(I));
      // Every position behind the removed item has moved down by one, so FIndObjKey is wrong until
      // the index is rebuilt.
      BuildIndObjIndex();
      return;
    }
  }
}

void TPDFDocument::LookupIndObj(TPDFObject* /*Sender*/, int32_t ObjNum, int32_t GenNum, TPDFObject*& Obj) {
  Obj = nullptr;
  // Past the limit the reference reads as null, which ends a runaway chain of nested parses
  // instead of exhausting the stack.
  if (FParseDepth >= kMaxParseNesting) return;
  if (TPDFIndObj* IO = FindObj(ObjNum, GenNum)) {
    ++FParseDepth;
    Obj = IO->Obj();
    --FParseDepth;
  }
}

void TPDFDocument::RegisterNewIndObj(void* /*Sender*/, int32_t& ObjNum, int32_t& GenNum, TPDFObject* Obj) {
  AddIndObj(Obj);
  // The numbers are results: the caller's variables receive those AddIndObj gave to the object.
  ObjNum = FIndObjList.back()->FObjNum;
  GenNum = FIndObjList.back()->FGenNum;
}

}  // namespace zembra
