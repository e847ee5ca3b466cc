/*
 * Keeps name-value entries in the order they were added and finds them by a scan from the front
 * that compares text only where stored 32-bit hashes agree. Adding an entry computes its hashes
 * once; a lookup hashes the wanted text through the same HashesOf, and both sides must keep using
 * it or equal texts would be missed.
 */
#include "app/core/HashStringList.h"

namespace trevalo {

namespace {

// FNV-1a over the UTF-16 code units.
uint32_t Fnv1a(const QString& AText) {
  uint32_t h = 2166136261u;
  for (QChar c : AText) {
    // Each code unit goes in as two bytes, low byte first; the multiplication is meant to wrap at
    // 32 bits.
    h = (h ^ (c.unicode() & 0xFF)) * 16777619u;
    h = (h ^ (c.unicode() >> 8)) * 16777619u;
  }
  return h;
}

} // namespace

UHashStringList::THashes UHashStringList::HashesOf(const QString& AText) {
  return {Fnv1a(AText), Fnv1a(AText.toCaseFolded())};
}

int32_t UHashStringList::Add(const QString& AName, const QString& AValue) {
  FItems.push_back({AName, AValue, nullptr, HashesOf(AName), HashesOf(AValue)});
  return Count() - 1;
}

int32_t UHashStringList::Add(const QString& AName, QObject* AObject) {
  FItems.push_back({AName, QString(), AObject, HashesOf(AName), HashesOf(QString())});
  return Count() - 1;
}

void UHashStringList::Delete(int32_t AIndex, bool AFreeObject) {
  if (AIndex < 0 || AIndex >= Count())
    return;
  // The pointer is saved because erase destroys the entry. The object is deleted last, when the
  // list no longer refers to it; later entries have moved down by one.
  QObject* object = FItems[size_t(AIndex)].Object;
  FItems.erase(FItems.begin() + AIndex);
  if (AFreeObject)
    delete object;
}

void UHashStringList::Clear() {
  FItems.clear();
}

int32_t UHashStringList::IndexOf(const QString& AText, bool ACaseSensitive, bool AByName) const {
  const THashes wanted = HashesOf(AText);
  const Qt::CaseSensitivity cs = ACaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TEntry& e = FItems[i];
    const THashes& h = AByName ? e.NameHash : e.ValueHash;
    // Texts differing only in case have different exact hashes, so a search that ignores case must
    // use the folded pair.
    const bool hashMatch = ACaseSensitive ? h.Exact == wanted.Exact : h.Folded == wanted.Folded;
    // The hash finds candidates; the text decides, so a collision is no match.
    if (hashMatch && (AByName ? e.Name : e.Value).compare(AText, cs) == 0)
      return int32_t(i);
  }
  return -1;
}

int32_t UHashStringList::IndexOfName(const QString& AText, bool ACaseSensitive) const {
  return IndexOf(AText, ACaseSensitive, true);
}

int32_t UHashStringList::IndexOfValue(const QString& AText, bool ACaseSensitive) const {
  return IndexOf(AText, ACaseSensitive, false);
}

} // namespace trevalo
