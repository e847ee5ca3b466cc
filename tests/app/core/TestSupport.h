#pragma once
// Small helpers shared by the application-core tests.

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

namespace trevalo::test {

// Sets (or, for a null value, unsets) an environment variable for one scope.
class TScopedEnv {
public:
  TScopedEnv(const char* AName, const QByteArray& AValue)
      : FName(AName), FHad(qEnvironmentVariableIsSet(AName)), FOld(qgetenv(AName)) {
    if (AValue.isNull())
      qunsetenv(AName);
    else
      qputenv(AName, AValue);
  }
  ~TScopedEnv() {
    if (FHad)
      qputenv(FName.constData(), FOld);
    else
      qunsetenv(FName.constData());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  QByteArray FName;
  bool FHad;
  QByteArray FOld;
};

// Uses one locale for number and date texts for one scope.
class TScopedLocale {
public:
  explicit TScopedLocale(const QLocale& ALocale) { QLocale::setDefault(ALocale); }
  ~TScopedLocale() { QLocale::setDefault(FOld); }

private:
  QLocale FOld;
};

inline void WriteFile(const QString& APath, const QByteArray& ABytes) {
  QDir().mkpath(APath.left(APath.lastIndexOf(u'/')));
  QFile file(APath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << APath.toStdString();
  ASSERT_EQ(file.write(ABytes), ABytes.size());
}

inline void MakeLink(const QString& ATarget, const QString& ALink) {
  ASSERT_EQ(::symlink(QFile::encodeName(ATarget).constData(), QFile::encodeName(ALink).constData()), 0)
      << ALink.toStdString();
}

// Bytes 0..ASize-1 of a fixed pattern that is not periodic in 256.
inline QByteArray PatternBytes(qsizetype ASize) {
  QByteArray bytes(ASize, Qt::Uninitialized);
  uint32_t x = 12345;
  for (qsizetype i = 0; i < ASize; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = char(x >> 16);
  }
  return bytes;
}

// A 24-bit BMP of AWidth x AHeight in one colour.
inline QByteArray BMP(int AWidth, int AHeight)
{
    const int row = (AWidth * 3 + 3) & ~3;
    QByteArray pixels(row * AHeight, '\0');
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x) {
            pixels[y * row + x * 3] = char(200);
            pixels[y * row + x * 3 + 2] = char(40);
        }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("BM", 2);
    s << quint32(54 + pixels.size()) << quint32(0) << quint32(54) << quint32(40) << qint32(AWidth) << qint32(AHeight)
      << quint16(1) << quint16(24) << quint32(0) << quint32(pixels.size()) << qint32(2835) << qint32(2835)
      << quint32(0) << quint32(0);
    s.writeRawData(pixels.constData(), pixels.size());
    return out;
}

inline QByteArray ReadFileBytes(const QString& APath) {
  QFile file(APath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The SHA-256 of a file's bytes, to show that a file was left alone.
inline QByteArray FileHash(const QString& APath) {
  return QCryptographicHash::hash(ReadFileBytes(APath), QCryptographicHash::Sha256).toHex();
}

// Code that delivers work to the main thread needs an application object.
inline void EnsureCoreApplication() {
  if (QCoreApplication::instance())
    return;
  static int argc = 1;
  static char name[] = "test_app_core";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// A tools folder whose exporter tools are links to the test double, with the
// double's control file and log, and the data folder pointed into ARoot.
class TToolDouble {
public:
  static QString DoublePath() { return QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/tests/tooldouble/tooldouble"); }

  // Sets everything up below ARoot; check Valid() afterwards.
  explicit TToolDouble(const QString& ARoot) {
    FTools = ARoot + "/tools/";
    FControl = ARoot + "/double.ctl";
    FLog = ARoot + "/double.log";
    FValid = QFileInfo(DoublePath()).isExecutable();
    for (const char* tool : {"fidtp/fidtp", "xmlexp/xmlexp", "pdfexp/pdfexp", "pdfexp/imgexp", "pdfexp/htmexp"}) {
      const QString link = FTools + tool;
      QDir().mkpath(QFileInfo(link).path());
      FValid = FValid && QFile::link(DoublePath(), link);
    }
    FValid = FValid && Control("");
    FEnv.push_back(std::make_unique<TScopedEnv>("TOOLDOUBLE_CONTROL", QFile::encodeName(FControl)));
    FEnv.push_back(std::make_unique<TScopedEnv>("TREVALO_TOOLS_DIR", QFile::encodeName(FTools)));
    FEnv.push_back(std::make_unique<TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(ARoot + "/data")));
  }

  bool Valid() const { return FValid; }
  const QString& Tools() const { return FTools; }
  const QString& Log() const { return FLog; }

  // Replaces the double's settings ("key=value" lines); the log stays on.
  bool Control(const QByteArray& ASettings) {
    QFile file(FControl);
    const QByteArray text = "log=" + FLog.toUtf8() + "\n" + ASettings;
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
  }

  // The roles of the logged runs, in order.
  QStringList LoggedRoles() const {
    QStringList roles;
    for (const QString& line : QString::fromUtf8(ReadFileBytes(FLog)).split('\n'))
      if (line.startsWith("role: "))
        roles << line.mid(6);
    return roles;
  }

private:
  QString FTools;
  QString FControl;
  QString FLog;
  bool FValid = false;
  std::vector<std::unique_ptr<TScopedEnv>> FEnv;
};

} // namespace trevalo::test
