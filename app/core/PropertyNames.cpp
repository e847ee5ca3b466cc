/*
 * Looks up display names in a constant table compiled in from an include file. A lower-cased key
 * leads through a hash to a table index, and the index leads to the texts; the hash is built at
 * the first lookup and only read afterwards.
 */
#include "app/core/PropertyNames.h"

#include <QHash>

namespace trevalo {

namespace {

struct TPropertyName {
  const char* Key;
  const char* DisplayName;
};

const TPropertyName kPropertyNames[] = {
#include "app/core/PropertyNamesTable.inc"
};

// The loop and range checks below trust this count, so a mismatch must stop the build.
static_assert(sizeof(kPropertyNames) / sizeof(kPropertyNames[0]) == kPropertyNameCount,
              "the property table and its count disagree");

const QHash<QString, int>& IndexByKey() {
  // Initialisation of a local static is thread-safe, so concurrent first lookups build one hash.
  static const QHash<QString, int> Index = [] {
    QHash<QString, int> H;
    H.reserve(kPropertyNameCount);
    for (int I = 0; I < kPropertyNameCount; ++I) H.insert(QString::fromLatin1(kPropertyNames[I].Key).toLower(), I);
    return H;
  }();
  return Index;
}

}  // namespace

QString GetPropertyKey(int AIndex) {
  if (AIndex < 0 || AIndex >= kPropertyNameCount) return QString();
  return QString::fromLatin1(kPropertyNames[AIndex].Key);
}

QString GetPropertyDisplayName(int AIndex) {
  if (AIndex < 0 || AIndex >= kPropertyNameCount) return QString();
  return QString::fromLatin1(kPropertyNames[AIndex].DisplayName);
}

int GetPropertyNameIndex(const QString& AKey) {
  return IndexByKey().value(AKey.toLower(), -1);
}

bool DoFindPropertyDisplayName(const QString& AKey, QString& ADisplayName) {
  const int I = GetPropertyNameIndex(AKey);
  // ADisplayName keeps its old value when the key is unknown.
  if (I < 0) return false;
  ADisplayName = GetPropertyDisplayName(I);
  return true;
}

}  // namespace trevalo
