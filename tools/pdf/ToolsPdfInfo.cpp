#include "tools/pdf/ToolsPdfInfo.h"

#include <algorithm>
#include <cstdint>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraDates.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembra.h"
#include "tools/common/ToolsSummary.h"

namespace trevalo::tools {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The engine's reading stream over a byte source: reads only.
class TSourceStream : public zembra::TStream {
 public:
  explicit TSourceStream(const TByteSource& ASource) : FSource(ASource), FSize(ASource.GetSize()) {}

  int64_t Read(void* ABuffer, int64_t ACount) override {
    const int64_t n = std::clamp<int64_t>(FSize - FPosition, 0, std::max<int64_t>(ACount, 0));
    if (n == 0 || !FSource.ReadAt(FPosition, ABuffer, static_cast<size_t>(n))) return 0;
    FPosition += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t AOffset, zembra::TSeekOrigin AOrigin) override {
    const int64_t base = AOrigin == zembra::TSeekOrigin::soBeginning ? 0
                         : AOrigin == zembra::TSeekOrigin::soCurrent ? FPosition
                                                                     : FSize;
    if (AOffset > 0 ? base > INT64_MAX - AOffset : base < INT64_MIN - AOffset) return -1;
    if (base + AOffset < 0) return -1;
    FPosition = base + AOffset;
    return FPosition;
  }
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t) override { throw zembra::EStreamError("the PDF file is read only"); }

 private:
  const TByteSource& FSource;
  int64_t FSize;
  int64_t FPosition = 0;
};

std::string ToUtf8(const zembra::WideString& AText) {
  std::string out;
  for (size_t i = 0; i < AText.size(); ++i) {
    uint32_t u = AText[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] < 0xE000)
      u = 0x10000 + ((u - 0xD800) << 10) + (AText[++i] - 0xDC00);
    AppendUtf8(out, u);
  }
  return out;
}

// The version of the header line "%PDF-1.7" within the first kilobyte; false
// without one.
bool ReadHeaderVersion(const TByteSource& ASource, std::string& AVersion) {
  const std::string head = ASource.ReadUpTo(0, 1024);
  const size_t sig = head.find("%PDF-");
  if (sig == std::string::npos) return false;
  size_t end = sig + 5;
  while (end < head.size() && end - sig < 12 && (IsDigit(head[end]) || head[end] == '.')) ++end;
  AVersion = head.substr(sig + 5, end - sig - 5);
  return true;
}

// The keys of the engine's information entries 1 to 8.
constexpr const char* kInformationKeys[] = {"Author",  "Title",    "Subject",      "Keywords",
                                            "Creator", "Producer", "CreationDate", "ModDate"};

// Everything of a document the engine loaded.
void ReadLoaded(zembra::TZembra& AEngine, TPdfInfo& AInfo) {
  AInfo.FVersion = ToUtf8(AEngine.GetInformation(0));
  AInfo.FEncrypted = AEngine.EncryptionStatus() != 0;
  AInfo.FEncryptionKnown = true;
  for (int32_t key = 1; key <= 8; ++key) {
    std::string value = ToUtf8(AEngine.GetInformation(key));
    if (!value.empty()) AInfo.FInfo[kInformationKeys[key - 1]] = std::move(value);
  }
  AInfo.FPageCount = AEngine.PageCount();
  AEngine.SetMeasurementUnits(0);
  if (AInfo.FPageCount > 0 && AEngine.SelectPage(1) == 1) {
    AInfo.FPageWidth = AEngine.PageWidth();
    AInfo.FPageHeight = AEngine.PageHeight();
  }
}

// The information, page count and first page's size by direct access, which
// reads files the full load refuses (a catalog without a page tree, a
// damaged page). ATreeCount is the count the page tree's root states, -1
// without one. False when direct access cannot open the file either.
bool ReadDirect(zembra::TZembra& AEngine, zembra::TStream& AStream, long ATreeCount, TPdfInfo& AInfo) {
  const int32_t file = AEngine.DAOpenFromStream(&AStream, u"");
  if (file == 0) return false;
  for (const char* key : kInformationKeys) {
    std::string value = ToUtf8(AEngine.DAGetInformation(file, zembra::UTF8ToWide(key)));
    if (!value.empty()) AInfo.FInfo[key] = std::move(value);
  }
  // Without a page tree direct access still answers one page (and finds
  // none): a count needs a page tree.
  const int32_t pages = AEngine.DAGetPageCount(file);
  const int32_t first = pages > 0 ? AEngine.DAFindPage(file, 1) : 0;
  if (pages == 0 || first != 0 || ATreeCount >= 0) AInfo.FPageCount = pages;
  if (first != 0) {
    AInfo.FPageWidth = AEngine.DAGetPageWidth(file, first);
    AInfo.FPageHeight = AEngine.DAGetPageHeight(file, first);
  }
  AEngine.DACloseFile(file);
  return true;
}

// What a file's own structure tells without its password: whether its trailer
// names an encryption dictionary, and the page count its page tree's root
// states. Numbers are never encrypted, but an encrypted file's object streams
// are, so there only objects outside them are read.
struct TStructureFacts {
  bool FRead = false;  // the cross-reference data and the trailer were read
  bool FEncrypted = false;
  long FPageCount = -1;
};

TStructureFacts ReadStructure(zembra::TStream& AStream) {
  TStructureFacts facts;
  zembra::TSmartPDFReader reader(&AStream);
  zembra::TPDFDictionary* trailer = reader.TrailerDict();
  if (reader.ErrorCode() != zembra::ecNone || !trailer) return facts;
  facts.FRead = true;
  facts.FEncrypted = reader.IsEncrypted();
  const zembra::TPDFFindObjectEvent plain = [&](zembra::TPDFIndRef* ref) -> zembra::TPDFObject* {
    return facts.FEncrypted && reader.IsCompact(ref->ObjNum) ? nullptr : reader.GetObject(ref->ObjNum, nullptr);
  };
  auto* catalog = zembra::TPDFLookup(trailer, &plain).DictFor("Root");
  auto* tree = zembra::TPDFLookup(catalog, &plain).DictFor("Pages");
  auto* count = zembra::TPDFLookup(tree, &plain).NumericFor("Count");
  if (count && count->AsDouble() >= 0 && count->AsDouble() <= INT32_MAX && count->AsDouble() == count->AsInteger())
    facts.FPageCount = count->AsInteger();
  return facts;
}

}  // namespace

bool ReadPdfInfo(const TByteSource& ASource, TPdfInfo& AInfo) {
  AInfo = TPdfInfo{};
  std::string header;
  const bool hasHeader = ReadHeaderVersion(ASource, header);
  try {
    TSourceStream stream(ASource);  // outlives the engine
    zembra::TZembra engine;
    if (engine.LoadFromStream(stream, u"") == 1) {
      ReadLoaded(engine, AInfo);
      if (AInfo.FVersion.empty()) AInfo.FVersion = header;
      return true;
    }
    const bool needsPassword = engine.LastErrorCode() == zembra::zeWrongPassword;
    AInfo.FVersion = header;
    stream.Seek(0, zembra::TSeekOrigin::soBeginning);
    const TStructureFacts facts = ReadStructure(stream);
    AInfo.FEncrypted = needsPassword || facts.FEncrypted;
    AInfo.FEncryptionKnown = needsPassword || facts.FRead;
    if (needsPassword) {
      AInfo.FPageCount = facts.FPageCount;
      return true;
    }
    stream.Seek(0, zembra::TSeekOrigin::soBeginning);
    return ReadDirect(engine, stream, facts.FPageCount, AInfo) || hasHeader;
  } catch (...) {
    // Only running out of memory fails this way.
    AInfo = TPdfInfo{};
    return false;
  }
}

std::string FormatPdfDate(const std::string& AText) {
  zembra::TPDFDate date;
  if (!zembra::ParsePDFDate(AText, date)) return AText;
  // Fields the date leaves out take the start of the period.
  const int fields[] = {date.Month, date.Day, date.Hour, date.Minute, date.Second};
  const int defaults[] = {1, 1, 0, 0, 0};
  const char* seps[] = {"-", "-", " ", ":", ":"};
  std::string out = zembra::IntToZeroPaddedStr(date.Year, 4);
  for (int i = 0; i < 5; ++i)
    out += seps[i] + zembra::IntToZeroPaddedStr(i + 1 < date.Fields ? fields[i] : defaults[i], 2);
  if (date.Zone == 'Z') {
    out += " UTC";
  } else if (date.Zone != 0) {
    out += std::string(" ") + date.Zone + zembra::IntToZeroPaddedStr(date.ZoneHour, 2) + ":" +
           zembra::IntToZeroPaddedStr(date.ZoneMinute, 2);
  }
  return out;
}

}  // namespace trevalo::tools
