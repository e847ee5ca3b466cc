#pragma once
// Builds small Windows PE images with a version resource in memory, for the
// tests of the version reader and the file summary texts.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace trevalo::test {

struct TVersionTable {
  QString Key; // e.g. "040904E4"
  std::vector<std::pair<QString, QString>> Strings;
};

// Little-endian writer with 4-byte alignment relative to the buffer's start.
class TByteWriter {
public:
  QByteArray Bytes;
  void U16(uint16_t v) { Bytes.append(char(v)).append(char(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
  void Text(const QString& s) {
    for (QChar c : s)
      U16(c.unicode());
    U16(0);
  }
  void Align4() {
    while (Bytes.size() % 4)
      Bytes.append('\0');
  }
  void PutU16(qsizetype at, uint16_t v) {
    Bytes[at] = char(v);
    Bytes[at + 1] = char(v >> 8);
  }
  void PutU32(qsizetype at, uint32_t v) {
    PutU16(at, uint16_t(v));
    PutU16(at + 2, uint16_t(v >> 16));
  }
};

// One node: length, value length, type, key, value, then the children.
template <class TChildren>
void WriteVersionNode(TByteWriter& w, const QString& key, uint16_t type, const QByteArray& value,
                      uint16_t valueLength, TChildren&& children) {
  w.Align4();
  const qsizetype start = w.Bytes.size();
  w.U16(0);
  w.U16(valueLength);
  w.U16(type);
  w.Text(key);
  w.Align4();
  w.Bytes.append(value);
  children();
  w.PutU16(start, uint16_t(w.Bytes.size() - start));
}

inline QByteArray BuildVersionBlock(const std::vector<TVersionTable>& tables) {
  TByteWriter w;
  TByteWriter fixed; // VS_FIXEDFILEINFO
  fixed.U32(0xFEEF04BDu);
  fixed.U32(0x00010000u);
  for (int i = 0; i < 11; ++i)
    fixed.U32(0);
  WriteVersionNode(w, "VS_VERSION_INFO", 0, fixed.Bytes, uint16_t(fixed.Bytes.size()), [&] {
    WriteVersionNode(w, "StringFileInfo", 1, {}, 0, [&] {
      for (const TVersionTable& table : tables)
        WriteVersionNode(w, table.Key, 1, {}, 0, [&] {
          for (const auto& [name, value] : table.Strings) {
            TByteWriter text;
            text.Text(value);
            WriteVersionNode(w, name, 1, text.Bytes, uint16_t(value.size() + 1), [] {});
          }
        });
    });
    TByteWriter translation;
    translation.U32(0x04E40409u);
    WriteVersionNode(w, "VarFileInfo", 1, {}, 0, [&] {
      WriteVersionNode(w, "Translation", 0, translation.Bytes, 4, [] {});
    });
  });
  return w.Bytes;
}

struct TPEOptions {
  bool Plus = false;            // PE32+ (64-bit) optional header
  uint32_t ResourceType = 16;   // RT_VERSION
  uint32_t Language = 0x409;
  bool DataOutsideFile = false; // the data entry points past the file's end
};

// Offsets of interest in the built image.
struct TPEImage {
  QByteArray Bytes;
  qsizetype VersionAt = 0; // file offset of the version block
};

inline TPEImage BuildPE(const QByteArray& versionBlock, const TPEOptions& o = {}) {
  constexpr uint32_t peAt = 0x80, rawAt = 0x200, rva = 0x1000;
  const uint16_t optionalSize = o.Plus ? 240 : 224;

  // Resource section: three directory levels, a data entry, the block.
  TByteWriter r;
  auto directory = [&r](uint32_t id, uint32_t offset) {
    for (int i = 0; i < 3; ++i)
      r.U32(0);
    r.U16(0); // named entries
    r.U16(1); // id entries
    r.U32(id);
    r.U32(offset);
  };
  directory(o.ResourceType, 0x80000000u | 0x18);
  directory(1, 0x80000000u | 0x30);
  directory(o.Language, 0x48);
  r.U32(o.DataOutsideFile ? rva + 0x100000 : rva + 0x58);
  r.U32(uint32_t(versionBlock.size()));
  r.U32(0);
  r.U32(0);
  r.Align4();
  r.Bytes.append(versionBlock);
  const uint32_t rsrcSize = uint32_t(r.Bytes.size());
  const uint32_t rawSize = (rsrcSize + 0x1FF) & ~0x1FFu;

  TByteWriter w;
  w.Bytes = QByteArray(rawAt, '\0');
  w.Bytes[0] = 'M';
  w.Bytes[1] = 'Z';
  w.PutU32(0x3C, peAt);
  qsizetype at = peAt;
  w.Bytes.replace(at, 4, QByteArray("PE\0\0", 4));
  w.PutU16(at + 4, o.Plus ? 0x8664 : 0x14C);
  w.PutU16(at + 6, 1);            // one section
  w.PutU16(at + 20, optionalSize);
  w.PutU16(at + 22, 0x0102);
  at += 24;
  w.PutU16(at, o.Plus ? 0x20B : 0x10B);
  const qsizetype countAt = at + (o.Plus ? 108 : 92);
  w.PutU32(countAt, 16);
  w.PutU32(countAt + 4 + 2 * 8, rva);
  w.PutU32(countAt + 4 + 2 * 8 + 4, rsrcSize);
  at += optionalSize;
  w.Bytes.replace(at, 8, QByteArray(".rsrc\0\0\0", 8));
  w.PutU32(at + 8, rsrcSize);
  w.PutU32(at + 12, rva);
  w.PutU32(at + 16, rawSize);
  w.PutU32(at + 20, rawAt);
  w.PutU32(at + 36, 0x40000040u);

  r.Bytes.resize(rawSize, '\0');
  w.Bytes.append(r.Bytes);
  return {w.Bytes, qsizetype(rawAt + 0x58)};
}

} // namespace trevalo::test
