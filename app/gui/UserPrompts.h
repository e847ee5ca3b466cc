// Every message box, question, input box, file dialog and modal form of the
// program goes through one object, so tests can answer them without a user.
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QUrl;
class QWidget;

namespace trevalo {

class TUserPrompts {
public:
    virtual ~TUserPrompts() = default;

    // Information box (one OK button).
    virtual void Information(QWidget* AParent, const QString& ATitle, const QString& AText);
    // Yes/no question; true for "Yes".
    virtual bool YesNo(QWidget* AParent, const QString& ATitle, const QString& AText);
    // Input box; true when confirmed, AValue holds the answer.
    virtual bool InputQuery(QWidget* AParent, const QString& ATitle, const QString& APrompt, QString& AValue);
    // File dialogs. AFilter is in the "Caption|*.ext" form; empty result when cancelled.
    virtual QStringList GetOpenFileNames(QWidget* AParent, const QString& AFilter, const QString& AStartFolder,
                                         bool AMultiSelect);
    // AConfirmOverwrite false: the caller asks itself before it replaces a file.
    virtual QString GetSaveFileName(QWidget* AParent, const QString& AFilter, const QString& ADefaultExt,
                                    const QString& AStartFolder, const QString& ASuggestedName,
                                    bool AConfirmOverwrite = true);
    virtual QString GetExistingDirectory(QWidget* AParent, const QString& AStartFolder);
    // Shows a modal form and returns its result code.
    virtual int Exec(QDialog& ADialog);
    // Opens a page or a file in the user's browser or viewer; false when none took it.
    virtual bool OpenUrl(const QUrl& AUrl);
};

// The prompts in use (the interactive ones unless a test set its own).
TUserPrompts& Prompts();
// Replaces the prompts; nullptr returns to the interactive ones. Not owned.
void SetPrompts(TUserPrompts* APrompts);

// "HTML File (*.html)|*.html" -> "HTML File (*.html)" for Qt's dialogs.
QString ToQtFilter(const QString& AFilter);

}  // namespace trevalo
