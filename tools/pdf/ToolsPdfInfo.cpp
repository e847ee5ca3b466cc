#include "tools/pdf/ToolsPdfInfo.h"

#include <algorithm>
#include <cstdint>

#include "pdf/core/ZembraStreams.h"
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

// The keys of the engine's information entries 1 to 8.
constexpr const char* kInformationKeys[] = {"Author",  "Title",    "Subject",      "Keywords",
                                            "Creator", "Producer", "CreationDate", "ModDate"};

}  // namespace

bool ReadPdfInfo(const TByteSource& ASource, TPdfInfo& AInfo) {
  AInfo = TPdfInfo{};
  try {
    TSourceStream stream(ASource);  // outlives the engine
    zembra::TZembra engine;
    if (engine.LoadFromStream(stream, u"") != 1) {
      AInfo.FEncrypted = engine.LastErrorCode() == zembra::zeWrongPassword;
      return AInfo.FEncrypted;
    }
    AInfo.FVersion = ToUtf8(engine.GetInformation(0));
    AInfo.FEncrypted = engine.EncryptionStatus() != 0;
    for (int32_t key = 1; key <= 8; ++key) {
      std::string value = ToUtf8(engine.GetInformation(key));
      if (!value.empty()) AInfo.FInfo[kInformationKeys[key - 1]] = std::move(value);
    }
    AInfo.FPageCount = engine.PageCount();
    engine.SetMeasurementUnits(0);
    if (AInfo.FPageCount > 0 && engine.SelectPage(1) == 1) {
      AInfo.FPageWidth = engine.PageWidth();
      AInfo.FPageHeight = engine.PageHeight();
    }
    return true;
  } catch (...) {
    // Only making the engine (memory) can fail this way.
    AInfo = TPdfInfo{};
    return false;
  }
}

std::string FormatPdfDate(const std::string& AText) {
  std::string s = AText;
  if (s.compare(0, 2, "D:") == 0) s = s.substr(2);
  size_t n = 0;
  while (n < s.size() && n < 14 && IsDigit(s[n])) ++n;
  if (n < 4 || n % 2 != 0) return AText;
  std::string out = s.substr(0, 4);
  const char* seps[] = {"-", "-", " ", ":", ":"};
  std::string defaults[] = {"01", "01", "00", "00", "00"};
  for (int i = 0; i < 5; ++i)
    out += seps[i] + (4 + 2 * static_cast<size_t>(i) + 2 <= n ? s.substr(4 + 2 * i, 2) : defaults[i]);
  std::string zone = s.substr(n);
  if (!zone.empty() && zone[0] == 'Z') {
    out += " UTC";
  } else if (zone.size() >= 3 && (zone[0] == '+' || zone[0] == '-') && IsDigit(zone[1]) && IsDigit(zone[2])) {
    std::string minutes = "00";
    size_t m = zone.find_first_of("0123456789", 3);
    if (m != std::string::npos && m + 1 < zone.size() && IsDigit(zone[m + 1])) minutes = zone.substr(m, 2);
    out += " " + zone.substr(0, 3) + ":" + minutes;
  }
  return out;
}

}  // namespace trevalo::tools
