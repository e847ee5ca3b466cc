#pragma once
// A list of name-value entries, each with an optional object, looked up by
// hashes of the name or the value.

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace trevalo {

class UHashStringList {
public:
  UHashStringList() = default;
  ~UHashStringList() = default;
  UHashStringList(const UHashStringList&) = delete;
  UHashStringList& operator=(const UHashStringList&) = delete;

  // Appends an entry and returns its index. The list does not own AObject
  // unless it is deleted with AFreeObject set.
  int32_t Add(const QString& AName, const QString& AValue);
  int32_t Add(const QString& AName, QObject* AObject);

  // Removes one entry, deleting its object when AFreeObject is set. An index
  // out of range does nothing.
  void Delete(int32_t AIndex, bool AFreeObject = false);
  // Removes every entry; objects are not deleted.
  void Clear();
  int32_t Count() const { return int32_t(FItems.size()); }

  const QString& Name(int32_t AIndex) const { return FItems.at(size_t(AIndex)).Name; }
  const QString& Value(int32_t AIndex) const { return FItems.at(size_t(AIndex)).Value; }
  QObject* Object(int32_t AIndex) const { return FItems.at(size_t(AIndex)).Object; }

  // Index of the first entry whose name (value) equals AText, without regard
  // to case unless ACaseSensitive; -1 when none does.
  int32_t IndexOfName(const QString& AText, bool ACaseSensitive = false) const;
  int32_t IndexOfValue(const QString& AText, bool ACaseSensitive = false) const;

private:
  // The two hashes of a text: one of the text as it is, one of its case-folded form.
  struct THashes {
    uint32_t Exact = 0;
    uint32_t Folded = 0;
  };
  struct TEntry {
    QString Name, Value;
    QObject* Object = nullptr;
    THashes NameHash, ValueHash;
  };

  static THashes HashesOf(const QString& AText);
  int32_t IndexOf(const QString& AText, bool ACaseSensitive, bool AByName) const;

  std::vector<TEntry> FItems;
};

} // namespace trevalo
