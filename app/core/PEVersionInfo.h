#pragma once
// Reader of the version resource (VS_VERSIONINFO) of Windows program files
// (.exe, .dll), so their version texts can be shown without Windows.
//
// Every offset and length in the file is checked against the bytes present;
// a damaged file gives "no version information" or a partial result, never a
// crash. Reads are bounded: headers, one resource directory path and at most
// 64 KB of version data.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class QIODevice;

namespace trevalo {

class TPEVersionInfo {
public:
  enum class TState {
    None,      // not a PE file, or no version resource
    Found,     // the version resource was read
    ReadError  // the resource is announced but cannot be read
  };

  // Each Load starts from an empty state and returns the new state.
  TState LoadFromFile(const QString& AFileName);
  TState LoadFromDevice(QIODevice& ADevice);
  TState LoadFromBytes(const QByteArray& ABytes);

  TState State() const { return FState; }
  // Size in bytes of the version resource.
  int64_t BlockSize() const { return FBlockSize; }

  // The value AName in the string table ATable (e.g. "040904E4"), both
  // compared without regard to case; nothing when absent.
  std::optional<QString> Query(const QString& ATable, const QString& AName) const;

private:
  struct TStringTable {
    QString Key;
    QList<QPair<QString, QString>> Values;
  };

  void Clear();
  void ParseVersionBlock(const QByteArray& ABlock);

  TState FState = TState::None;
  int64_t FBlockSize = 0;
  QList<TStringTable> FTables;
};

} // namespace trevalo
