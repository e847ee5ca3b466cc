// fuzz-link: app_core
// Feeds arbitrary bytes to the reader of Windows version resources.

#include "app/core/PEVersionInfo.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  trevalo::TPEVersionInfo info;
  if (info.LoadFromBytes(bytes) == trevalo::TPEVersionInfo::TState::Found) {
    info.Query(QStringLiteral("040904E4"), QStringLiteral("CompanyName"));
    info.Query(QStringLiteral("040904E4"), QStringLiteral("FileVersion"));
  }
  return 0;
}
