#pragma once
// Small helpers shared by the application-core tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QString>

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

} // namespace trevalo::test
