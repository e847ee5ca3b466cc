// Layout files of the main window ("bmgrstn.cfg", "tlststn.cfg",
// "prstrstn.cfg" and the designed defaults): a first line naming the kind of
// layout, then one "key=value" line per stored value, with "\\", "\n" and "\r"
// escaped in values. A file that is missing, cannot be read or does not begin
// with the expected first line counts as absent.
#pragma once

#include <QMap>
#include <QString>

namespace trevalo {

class TLayoutStore {
public:
    explicit TLayoutStore(QString AKind = QStringLiteral("layout")) : FKind(std::move(AKind)) {}

    const QString& Kind() const { return FKind; }
    QMap<QString, QString> Values;

    QString Value(const QString& AKey, const QString& ADefault = QString()) const
    {
        return Values.value(AKey, ADefault);
    }
    int IntValue(const QString& AKey, int ADefault) const;
    bool BoolValue(const QString& AKey, bool ADefault) const;
    void SetValue(const QString& AKey, const QString& AValue) { Values.insert(AKey, AValue); }
    void SetInt(const QString& AKey, int AValue) { Values.insert(AKey, QString::number(AValue)); }
    void SetBool(const QString& AKey, bool AValue) { Values.insert(AKey, AValue ? QStringLiteral("1") : QStringLiteral("0")); }

    // False (and no values changed) when the file counts as absent.
    bool LoadFromFile(const QString& AFileName);
    // Written to a temporary file beside the target, renamed over it on success.
    bool SaveToFile(const QString& AFileName) const;

private:
    QString FKind;
};

}  // namespace trevalo
