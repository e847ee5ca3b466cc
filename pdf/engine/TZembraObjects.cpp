// Objects and document facts of the selected document: raw indirect objects
// as text, counts and numbers, where the document came from, its identifier
// and resource categories, the temporary object file; the compatibility
// switches and PDF/A mode.
#include <algorithm>
#include <climits>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\0'; }

ByteString Trimmed(const ByteString& AText) {
  size_t B = 0, E = AText.size();
  while (B < E && IsBlank(AText[B])) ++B;
  while (E > B && IsBlank(AText[E - 1])) --E;
  return AText.substr(B, E - B);
}

// Whether AText is the text of exactly one object: a value the parser reads
// to the end of the text, or a dictionary followed by its stream data. A
// partial value ("<< /A 1") or words that are no PDF ("hello") are not.
bool ParsesAsOneObject(const ByteString& AText) {
  const ByteString Text = Trimmed(AText);
  if (Text.empty()) return false;
  TPDFStructure Scratch;
  int32_t Length = 0;
  TPDFObject* Value = Scratch.DecodeWithLength(Text, Length);
  if (!Value || (AsNull(Value) && Text != "null")) return false;
  if (Length < 0 || static_cast<size_t>(Length) > Text.size()) return false;
  const ByteString Rest = Trimmed(Text.substr(static_cast<size_t>(Length)));
  if (Rest.empty()) {
    // The parser stops at the end of the text even inside an open container:
    // the text must close what it opens.
    const ByteString Out = Value->Output();
    const char Last = Text.back();
    if (AsDictionary(Value)) return Text.size() >= 4 && Text.compare(Text.size() - 2, 2, ">>") == 0;
    if (AsArray(Value)) return Last == ']';
    if (AsString(Value)) return Last == ')' || Last == '>';
    return !Out.empty();
  }
  return AsDictionary(Value) && Rest.compare(0, 6, "stream") == 0 && Rest.size() >= 15 &&
         Rest.compare(Rest.size() - 9, 9, "endstream") == 0;
}

}  // namespace

int32_t TZembra::GetObjectCount() {
  return Guard(0, [&] { return FState->SelDoc->ObjCount(); });
}

int32_t TZembra::GetMaxObjectNumber() {
  return Guard(0, [&] { return FState->SelDoc->MaxObjNum(); });
}

ByteString TZembra::GetObjectToString(int32_t ObjectNumber) {
  return Guard(ByteString(), [&] { return FState->SelDoc->GetObjectSource(ObjectNumber); });
}

int32_t TZembra::SetObjectFromString(int32_t ObjectNumber, const ByteString& Source) {
  return Guard(0, [&] {
    TPDFDocument* Doc = FState->SelDoc;
    if (ObjectNumber < 1 || ObjectNumber > Doc->MaxObjNum()) return 0;
    // A number in range that no object has: nothing to replace.
    if (!Doc->FindObj(ObjectNumber, 0)) return 0;
    // Nothing is replaced unless the new text parses.
    if (!ParsesAsOneObject(Source)) return 0;
    Doc->SetObjectSource(ObjectNumber, Source);
    return 1;
  });
}

int32_t TZembra::CreateNewObject() {
  return Guard(0, [&] { return FState->SelDoc->CreateNewObject(); });
}

int32_t TZembra::CheckObjects() {
  return Guard(0, [&] {
    FState->SelDoc->CheckObjects();
    return 1;
  });
}

int32_t TZembra::Linearized() {
  ClearErrorCode();
  return Guard(0, [&] { return FState->SelDoc->Linearized() ? 1 : 0; });
}

WideString TZembra::GetDocumentFileName() {
  return Guard(WideString(), [&] { return FState->SelDoc->SourceFileName; });
}

int32_t TZembra::GetDocumentFileSize() {
  return Guard(0, [&] {
    return static_cast<int32_t>(std::min<uint32_t>(FState->SelDoc->SourceFileSize, INT32_MAX));
  });
}

WideString TZembra::GetDocumentIdentifier(int32_t Part, int32_t Options) {
  return Guard(WideString(), [&] { return AnsiToWide(FState->SelDoc->GetDocID(Part, Options)); });
}

WideString TZembra::GetDocumentResourceList() {
  return Guard(WideString(), [&] { return AnsiToWide(FState->SelDoc->GetResourceList()); });
}

int32_t TZembra::SetTempFile(const WideString& FileName) {
  return Guard(0, [&] { return FState->SelDoc->SetTempFileName(FileName) ? 1 : 0; });
}

int32_t TZembra::SetPDFAMode(int32_t NewMode) {
  return Guard(0, [&] {
    TPDFDocument* Doc = FState->SelDoc;
    if (NewMode != 2 || !Doc->SetPDFAMode(NewMode)) return 0;
    Doc->AddOutputIntent("DeviceRGB");
    return 1;
  });
}

int32_t TZembra::SetCompatibility(int32_t CompatibilityItem, int32_t CompatibilityMode) try {
  if (CompatibilityItem < 100 || CompatibilityItem > 199) return 0;
  if (CompatibilityMode != 0 && CompatibilityMode != 1) return 0;
  const ByteString Tag = "[" + IntToStrA(CompatibilityItem) + "]";
  ByteString& Switches = FState->Compatibility;
  const size_t At = Switches.find(Tag);
  if (CompatibilityMode == 1 && At == ByteString::npos) Switches += Tag;
  if (CompatibilityMode == 0 && At != ByteString::npos) Switches.erase(At, Tag.size());
  return 1;
} catch (...) {
  return GuardFailure(0);
}

bool TZembra::IsCompatibilitySet(int32_t AItem) const {
  return FState->Compatibility.find("[" + IntToStrA(AItem) + "]") != ByteString::npos;
}

}  // namespace zembra
