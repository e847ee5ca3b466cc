#include "app/core/PEVersionInfo.h"

#include <QBuffer>
#include <QFile>

#include <cstring>
#include <vector>

namespace trevalo {

namespace {

constexpr uint32_t RT_VERSION = 16;
constexpr uint32_t VS_VERSION_INFO_ID = 1;
constexpr int64_t MaxVersionBlock = 65536;     // the block's own length field is 16-bit
constexpr int64_t MaxHeaderRead = 1 << 20;     // section table, optional header, directories
constexpr uint32_t SubdirectoryFlag = 0x80000000u;

uint16_t U16(const char* p) {
  return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

uint32_t U32(const char* p) {
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}

// Random access to the file with every request checked against its size.
class TFileReader {
public:
  explicit TFileReader(QIODevice& ADevice) : FDevice(ADevice), FSize(ADevice.size()) {}

  int64_t Size() const { return FSize; }

  // Exactly ALength bytes at AOffset, or false.
  bool Read(int64_t AOffset, int64_t ALength, QByteArray& AOut) {
    AOut.clear();
    if (AOffset < 0 || ALength < 0 || ALength > MaxHeaderRead || AOffset > FSize ||
        ALength > FSize - AOffset)
      return false;
    if (!FDevice.seek(AOffset))
      return false;
    AOut.resize(qsizetype(ALength));
    int64_t done = 0;
    while (done < ALength) {
      const qint64 got = FDevice.read(AOut.data() + done, ALength - done);
      if (got <= 0) {
        AOut.clear();
        return false;
      }
      done += got;
    }
    return true;
  }

private:
  QIODevice& FDevice;
  int64_t FSize;
};

struct TSection {
  uint32_t VirtualAddress, VirtualSize, RawSize, RawOffset;
};

// File offset of a relative virtual address whose ALength bytes lie inside
// one section's raw data; -1 otherwise.
int64_t RvaToOffset(const std::vector<TSection>& ASections, uint32_t ARva, uint32_t ALength) {
  for (const TSection& s : ASections) {
    const uint64_t span = s.RawSize;
    if (ARva < s.VirtualAddress)
      continue;
    const uint64_t delta = uint64_t(ARva) - s.VirtualAddress;
    if (delta + ALength <= span)
      return int64_t(uint64_t(s.RawOffset) + delta);
  }
  return -1;
}

// Reads the version resource bytes. Returns None when the file has no
// version resource, ReadError when one is announced but cannot be read.
TPEVersionInfo::TState FindVersionResource(TFileReader& AReader, QByteArray& ABlock,
                                           int64_t& ASize) {
  using TState = TPEVersionInfo::TState;
  QByteArray buf;
  if (!AReader.Read(0, 64, buf) || buf[0] != 'M' || buf[1] != 'Z')
    return TState::None;
  const int64_t peAt = U32(buf.constData() + 0x3C);
  if (!AReader.Read(peAt, 24, buf) || std::memcmp(buf.constData(), "PE\0\0", 4) != 0)
    return TState::None;
  const uint16_t sectionCount = U16(buf.constData() + 6);
  const uint16_t optionalSize = U16(buf.constData() + 20);
  const int64_t optionalAt = peAt + 24;
  QByteArray optional;
  if (!AReader.Read(optionalAt, optionalSize, optional) || optionalSize < 2)
    return TState::None;
  const uint16_t magic = U16(optional.constData());
  int64_t countAt = 0;
  if (magic == 0x10B)
    countAt = 92;
  else if (magic == 0x20B)
    countAt = 108;
  else
    return TState::None;
  const int64_t dirsAt = countAt + 4;
  if (optionalSize < dirsAt + 3 * 8)
    return TState::None;
  if (U32(optional.constData() + countAt) < 3)
    return TState::None;
  const uint32_t rsrcRva = U32(optional.constData() + dirsAt + 2 * 8);
  const uint32_t rsrcSize = U32(optional.constData() + dirsAt + 2 * 8 + 4);
  if (rsrcRva == 0 || rsrcSize == 0)
    return TState::None;

  QByteArray table;
  if (!AReader.Read(optionalAt + optionalSize, int64_t(sectionCount) * 40, table))
    return TState::None;
  std::vector<TSection> sections;
  for (int i = 0; i < sectionCount; ++i) {
    const char* s = table.constData() + i * 40;
    sections.push_back({U32(s + 12), U32(s + 8), U32(s + 16), U32(s + 20)});
  }

  // Reads ALength bytes at offset ARel of the resource section.
  auto readResource = [&](uint32_t ARel, uint32_t ALength, QByteArray& AOut) {
    if (ARel > rsrcSize || ALength > rsrcSize - ARel)
      return false;
    const int64_t at = RvaToOffset(sections, rsrcRva + ARel, ALength);
    return at >= 0 && AReader.Read(at, ALength, AOut);
  };

  // One level of the resource tree: the entry with the wanted id (or, when
  // AWantedId is 0, that id preferred and else the first entry), whose
  // subdirectory flag must equal ASubdirectory. Returns its offset field.
  auto pickEntry = [&](uint32_t ADirAt, uint32_t AWantedId, bool AFirstAllowed, bool ASubdirectory,
                       uint32_t& AOffset) {
    QByteArray head;
    if (!readResource(ADirAt, 16, head))
      return false;
    const uint32_t count = uint32_t(U16(head.constData() + 12)) + U16(head.constData() + 14);
    QByteArray entries;
    if (count == 0 || !readResource(ADirAt + 16, count * 8, entries))
      return false;
    int64_t chosen = -1;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t name = U32(entries.constData() + i * 8);
      if (name == AWantedId) {
        chosen = i;
        break;
      }
    }
    if (chosen < 0 && AFirstAllowed)
      chosen = 0;
    if (chosen < 0)
      return false;
    const uint32_t offset = U32(entries.constData() + chosen * 8 + 4);
    if (((offset & SubdirectoryFlag) != 0) != ASubdirectory)
      return false;
    AOffset = offset & ~SubdirectoryFlag;
    return true;
  };

  uint32_t typeDir = 0, nameDir = 0, dataEntryAt = 0;
  if (!pickEntry(0, RT_VERSION, false, true, typeDir))
    return TState::None;
  if (!pickEntry(typeDir, VS_VERSION_INFO_ID, true, true, nameDir))
    return TState::None;
  if (!pickEntry(nameDir, 0xFFFFFFFFu, true, false, dataEntryAt))
    return TState::None;
  QByteArray dataEntry;
  if (!readResource(dataEntryAt, 16, dataEntry))
    return TState::None;
  const uint32_t dataRva = U32(dataEntry.constData());
  const uint32_t dataSize = U32(dataEntry.constData() + 4);
  if (dataSize == 0)
    return TState::None;
  ASize = dataSize;
  const uint32_t length = uint32_t(std::min<int64_t>(dataSize, MaxVersionBlock));
  const int64_t at = RvaToOffset(sections, dataRva, length);
  if (at < 0 || !AReader.Read(at, length, ABlock))
    return TState::ReadError;
  return TState::Found;
}

// One node of the version block: length, value length, type, key, value and
// children, all relative to the start of the block.
struct TNode {
  int64_t End = 0;
  uint16_t ValueLength = 0;
  uint16_t Type = 0;
  QString Key;
  int64_t ValueAt = 0;
  int64_t ChildrenAt = 0;
};

int64_t Align4(int64_t AOffset) {
  return (AOffset + 3) & ~int64_t(3);
}

// The node at AAt inside [AAt, ALimit); false when it does not fit.
bool ReadNode(const QByteArray& ABlock, int64_t AAt, int64_t ALimit, TNode& ANode) {
  if (AAt < 0 || AAt + 6 > ALimit)
    return false;
  const char* p = ABlock.constData();
  const uint16_t length = U16(p + AAt);
  if (length < 6)
    return false;
  ANode.End = std::min<int64_t>(AAt + length, ALimit);
  ANode.ValueLength = U16(p + AAt + 2);
  ANode.Type = U16(p + AAt + 4);
  ANode.Key.clear();
  int64_t at = AAt + 6;
  while (at + 2 <= ANode.End) {
    const char16_t c = U16(p + at);
    at += 2;
    if (c == 0)
      break;
    ANode.Key.append(QChar(c));
  }
  ANode.ValueAt = std::min(Align4(at), ANode.End);
  const int64_t valueBytes = ANode.Type == 1 ? int64_t(ANode.ValueLength) * 2 : ANode.ValueLength;
  ANode.ChildrenAt = std::min(Align4(ANode.ValueAt + valueBytes), ANode.End);
  return true;
}

// Text of a string node: UTF-16 from its value up to a NUL or the node's end.
QString NodeText(const QByteArray& ABlock, const TNode& ANode) {
  QString text;
  for (int64_t at = ANode.ValueAt; at + 2 <= ANode.End; at += 2) {
    const char16_t c = U16(ABlock.constData() + at);
    if (c == 0)
      break;
    text.append(QChar(c));
  }
  return text;
}

// Calls AVisit for every child of ANode, in order.
template <class TVisit>
void ForEachChild(const QByteArray& ABlock, const TNode& ANode, TVisit&& AVisit) {
  int64_t at = ANode.ChildrenAt;
  TNode child;
  while (ReadNode(ABlock, at, ANode.End, child)) {
    AVisit(child);
    at = Align4(child.End); // every node is at least 6 bytes long, so this moves on
  }
}

} // namespace

void TPEVersionInfo::Clear() {
  FState = TState::None;
  FBlockSize = 0;
  FTables.clear();
}

TPEVersionInfo::TState TPEVersionInfo::LoadFromDevice(QIODevice& ADevice) {
  Clear();
  if (!ADevice.isOpen() || ADevice.isSequential())
    return FState;
  TFileReader reader(ADevice);
  QByteArray block;
  int64_t size = 0;
  FState = FindVersionResource(reader, block, size);
  if (FState == TState::Found) {
    FBlockSize = size;
    ParseVersionBlock(block);
  }
  return FState;
}

TPEVersionInfo::TState TPEVersionInfo::LoadFromFile(const QString& AFileName) {
  Clear();
  QFile file(AFileName);
  if (AFileName.isEmpty() || !file.open(QIODevice::ReadOnly))
    return FState;
  return LoadFromDevice(file);
}

TPEVersionInfo::TState TPEVersionInfo::LoadFromBytes(const QByteArray& ABytes) {
  QByteArray bytes = ABytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return LoadFromDevice(buffer);
}

void TPEVersionInfo::ParseVersionBlock(const QByteArray& ABlock) {
  TNode root;
  if (!ReadNode(ABlock, 0, ABlock.size(), root) ||
      root.Key.compare(QLatin1String("VS_VERSION_INFO"), Qt::CaseInsensitive) != 0)
    return;
  ForEachChild(ABlock, root, [&](const TNode& AInfo) {
    if (AInfo.Key.compare(QLatin1String("StringFileInfo"), Qt::CaseInsensitive) != 0)
      return;
    ForEachChild(ABlock, AInfo, [&](const TNode& ATable) {
      TStringTable table;
      table.Key = ATable.Key;
      ForEachChild(ABlock, ATable, [&](const TNode& AString) {
        table.Values.append({AString.Key, NodeText(ABlock, AString)});
      });
      FTables.append(std::move(table));
    });
  });
}

std::optional<QString> TPEVersionInfo::Query(const QString& ATable, const QString& AName) const {
  for (const TStringTable& table : FTables) {
    if (table.Key.compare(ATable, Qt::CaseInsensitive) != 0)
      continue;
    for (const auto& value : table.Values)
      if (value.first.compare(AName, Qt::CaseInsensitive) == 0)
        return value.second;
  }
  return std::nullopt;
}

} // namespace trevalo
