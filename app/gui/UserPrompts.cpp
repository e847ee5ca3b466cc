/*
 * Puts questions and file choices to the user through Qt's stock dialogs, returns the answers as
 * plain values, and hands URLs to the desktop. Callers get the object from Prompts(), and the
 * pointer that SetPrompts stores is the only state that changes here. Both file name dialogs pass
 * their filters through ToQtFilter first. The dialogs block until they are answered, while OpenUrl
 * blocks for a limited time only.
 */
#include "app/gui/UserPrompts.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace trevalo {

namespace {
TUserPrompts GInteractive;
TUserPrompts* GPrompts = nullptr;
}  // namespace

TUserPrompts& Prompts()
{
    // The choice is made on each call, so a reference kept from before SetPrompts still leads to
    // the former object.
    return GPrompts ? *GPrompts : GInteractive;
}

void SetPrompts(TUserPrompts* APrompts)
{
    GPrompts = APrompts;
}

QString ToQtFilter(const QString& AFilter)
{
    const QStringList parts = AFilter.split(u'|');
    QStringList filters;
    // Parts are taken in pairs of caption and pattern, and a last part without a partner is
    // dropped. "PDF|*.pdf|All (*.*)|*.*" gives "PDF (*.pdf);;All (*.*)": a caption that already
    // has a parenthesis stays as it is and its pattern part is not used.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        if (!caption.contains(u'('))
            caption += QStringLiteral(" (") + parts[i + 1] + u')';
        filters << caption;
    }
    return filters.join(QStringLiteral(";;"));
}

void TUserPrompts::Information(QWidget* AParent, const QString& ATitle, const QString& AText)
{
    QMessageBox::information(AParent, ATitle, AText);
}

bool TUserPrompts::YesNo(QWidget* AParent, const QString& ATitle, const QString& AText)
{
    return QMessageBox::question(AParent, ATitle, AText, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TUserPrompts::InputQuery(QWidget* AParent, const QString& ATitle, const QString& APrompt, QString& AValue)
{
    bool ok = false;
    const QString text = QInputDialog::getText(AParent, ATitle, APrompt, QLineEdit::Normal, AValue, &ok);
    // After a cancel AValue keeps the text the caller passed in.
    if (ok)
        AValue = text;
    return ok;
}

QStringList TUserPrompts::GetOpenFileNames(QWidget* AParent, const QString& AFilter, const QString& AStartFolder,
                                           bool AMultiSelect)
{
    if (AMultiSelect)
        return QFileDialog::getOpenFileNames(AParent, QString(), AStartFolder, ToQtFilter(AFilter));
    const QString name = QFileDialog::getOpenFileName(AParent, QString(), AStartFolder, ToQtFilter(AFilter));
    // A cancelled dialog must give an empty list, not a list holding one empty name.
    return name.isEmpty() ? QStringList() : QStringList{name};
}

QString TUserPrompts::GetSaveFileName(QWidget* AParent, const QString& AFilter, const QString& ADefaultExt,
                                      const QString& AStartFolder, const QString& ASuggestedName,
                                      bool AConfirmOverwrite)
{
    QFileDialog dialog(AParent, QString(), AStartFolder, ToQtFilter(AFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !AConfirmOverwrite);
    QString ext = ADefaultExt;
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    // A wildcard is no usable suffix: ".pdf" becomes "pdf" and is set, ".*" becomes "*" and is
    // skipped.
    if (!ext.isEmpty() && !ext.contains(u'*'))
        dialog.setDefaultSuffix(ext);
    if (!ASuggestedName.isEmpty())
        dialog.selectFile(ASuggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString TUserPrompts::GetExistingDirectory(QWidget* AParent, const QString& AStartFolder)
{
    return QFileDialog::getExistingDirectory(AParent, QString(), AStartFolder);
}

int TUserPrompts::Exec(QDialog& ADialog)
{
    return ADialog.exec();
}

bool TUserPrompts::OpenUrl(const QUrl& AUrl)
{
    // Qt hands the page to xdg-open and counts it as opened once that has
    // started, even when it finds no browser. Its answer is waited for here:
    // an exit that is not 0 means no browser took the page. A browser that
    // keeps xdg-open waiting has taken it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(AUrl);
    // On the heap because the process may outlive this call; each way out below deletes it or
    // arranges for that.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({AUrl.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // With the wait for the exit below, the caller's thread can be held for about 8 seconds (5 +
    // 3).
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    if (process->waitForFinished(3000)) {
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return opened;
    }
    // Still running: the browser has the page; the process goes when it ends.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
}

}  // namespace trevalo
