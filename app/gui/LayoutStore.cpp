/*
 * Reads and writes a string map as a small text file. Loading checks the first line against the
 * store's kind, splits each line at its equals sign and undoes the escapes; saving does the
 * reverse.
 */
#include "app/gui/LayoutStore.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace trevalo {

namespace {

constexpr qint64 MaxLayoutFileSize = 4 * 1024 * 1024;

// The kind "bar layout" gives "[Trevalo bar layout 1]".
QString Header(const QString& AKind)
{
    return QStringLiteral("[Trevalo ") + AKind + QStringLiteral(" 1]");
}

// Backslashes are doubled so that a literal backslash followed by n comes back unchanged.
QString Escape(const QString& AText)
{
    QString out;
    out.reserve(AText.size());
    for (const QChar c : AText) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString Unescape(const QString& AText)
{
    QString out;
    out.reserve(AText.size());
    for (int i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        // A backslash at the very end has no partner and is kept.
        if (c == u'\\' && i + 1 < AText.size()) {
            const QChar n = AText[++i];
            out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// A missing key or a text that is not a number gives the default.
int TLayoutStore::IntValue(const QString& AKey, int ADefault) const
{
    bool ok = false;
    const int value = Values.value(AKey).toInt(&ok);
    return ok ? value : ADefault;
}

bool TLayoutStore::BoolValue(const QString& AKey, bool ADefault) const
{
    const QString value = Values.value(AKey);
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0"))
        return false;
    return ADefault;
}

// Fills a separate map and assigns it only at the end, so a refused file leaves Values alone.
bool TLayoutStore::LoadFromFile(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxLayoutFileSize)
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (lines.isEmpty() || lines.first().trimmed() != Header(FKind))
        return false;
    QMap<QString, QString> values;
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int eq = line.indexOf(u'=');
        // Skips lines without a key. Only the first equals sign splits: "a=b=c" stores "b=c" under
        // "a".
        if (eq <= 0)
            continue;
        values.insert(line.left(eq), Unescape(line.mid(eq + 1)));
    }
    Values = values;
    return true;
}

bool TLayoutStore::SaveToFile(const QString& AFileName) const
{
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text = Header(FKind) + u'\n';
    for (auto it = Values.constBegin(); it != Values.constEnd(); ++it)
        text += it.key() + u'=' + Escape(it.value()) + u'\n';
    file.write(text.toUtf8());
    // commit() also fails after an earlier write error.
    return file.commit();
}

}  // namespace trevalo
