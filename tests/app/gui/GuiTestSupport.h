/*
 * Puts the process into a known state before a window is built and restores it afterwards.
 * TGuiHome makes a temporary folder and points environment variables at it through TScopedEnv
 * objects, whose destructors put the old values back. TTestPrompts registers itself as the
 * program's prompts while it lives, so questions from program code are answered from its queues
 * and recorded in its lists. Tests create the home first, then the prompts, then the window, so
 * the window starts and ends inside both.
 */
#pragma once
// Shared pieces of the GUI tests: one QApplication, a private home for each
// test (configuration, documents, option files), and prompts that answer
// without a user and remember what they were asked.

#include "app/gui/UserPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this through the argument's namespace, so it has to stand in the global one
// beside QString. It makes failed comparisons show readable text.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace trevalo::test {

inline void EnsureApplication()
{
    // The first caller creates the application and later callers reuse it, since Qt allows one
    // instance per process.
    if (QApplication::instance())
        return;
    // QApplication keeps references to argc and argv for its whole life, so these are static. The
    // application itself is never deleted and lasts until the process ends.
    static int argc = 1;
    static char name[] = "test_app_gui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Sets one environment variable for the lifetime of the object. The old state is read in the
// initialiser list, before the constructor body overwrites it.
class TScopedEnv {
public:
    TScopedEnv(const char* AName, const QByteArray& AValue)
        : FName(AName), FHad(qEnvironmentVariableIsSet(AName)), FOld(qgetenv(AName))
    {
        qputenv(AName, AValue);
    }
    ~TScopedEnv()
    {
        // A variable that was not set is removed again instead of being left empty, since programs
        // can treat the two differently.
        if (FHad)
            qputenv(FName.constData(), FOld);
        else
            qunsetenv(FName.constData());
    }

private:
    QByteArray FName;
    bool FHad;
    QByteArray FOld;
};

// A home of its own: HOME, XDG folders and, unless the real tools are wanted,
// an empty tools folder for the option files.
class TGuiHome {
public:
    explicit TGuiHome(bool ARealTools = false)
    {
        EnsureApplication();
        // Environment values are bytes, so the path is encoded as the file system expects it.
        const QByteArray root = QFile::encodeName(FDir.path());
        QDir().mkpath(FDir.path() + "/home/Documents");
        QDir().mkpath(FDir.path() + "/tools");
        FEnv.push_back(std::make_unique<TScopedEnv>("HOME", root + "/home"));
        FEnv.push_back(std::make_unique<TScopedEnv>("XDG_DATA_HOME", root + "/data"));
        FEnv.push_back(std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", root + "/config"));
        FEnv.push_back(std::make_unique<TScopedEnv>("XDG_DOCUMENTS_DIR", root + "/home/Documents"));
        FEnv.push_back(std::make_unique<TScopedEnv>(
            "TREVALO_TOOLS_DIR", ARealTools ? QByteArray(TREVALO_BUILD_DIR) + "/AppData/KestrandFiles/bin/" : root + "/tools/"));
    }
    // Called without an argument it gives the home's root with a slash at the end.
    QString Path(const QString& ARelative = QString()) const { return FDir.path() + u'/' + ARelative; }
    QString ConfigFolder() const { return FDir.path() + "/data/Trevalo/AppData/"; }
    QString Documents() const { return FDir.path() + "/home/Documents/"; }
    // Creates missing parent folders by cutting the path at its last slash: "in/a.txt" first makes
    // "in". The file is closed on return, so the caller can read it at once. A failed open is
    // recorded as a test failure, but the path is still returned.
    QString Write(const QString& ARelative, const QByteArray& ABytes) const
    {
        const QString path = Path(ARelative);
        QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(ABytes);
        return path;
    }

private:
    // Declared before FEnv, so the environment is restored first and the folder is removed after
    // that.
    QTemporaryDir FDir;
    std::vector<std::unique_ptr<TScopedEnv>> FEnv;
};

// A file that is missing or cannot be opened gives an empty array, the same as an empty file.
// Callers that need to tell these apart must check for existence themselves.
inline QByteArray ReadAll(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop until ACondition holds or AMaxMs passed; the result is
// ACondition's last answer.
inline bool WaitUntil(const std::function<bool()>& ACondition, int AMaxMs = 180000)
{
    // The condition is called before the first round of events and once more at the end, so it
    // must be cheap to repeat and free of side effects. The timer runs out only when its event is
    // handled, which the loop itself does.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(AMaxMs);
    while (!ACondition() && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return ACondition();
}

struct TMessage {
    QString Title;
    QString Text;
};

// The destructor sets the prompts to null and not to an earlier object, so one instance at a time
// is the rule.
class TTestPrompts : public TUserPrompts {
public:
    TTestPrompts() { SetPrompts(this); }
    ~TTestPrompts() override { SetPrompts(nullptr); }

    std::vector<TMessage> Messages;
    std::vector<TMessage> Questions;
    std::deque<bool> YesNoAnswers;             // empty: "No"
    std::deque<QString> InputAnswers;          // empty: cancelled
    std::deque<QStringList> OpenAnswers;       // empty: cancelled
    std::deque<QString> SaveAnswers;           // empty: cancelled
    QStringList SaveSuggestions;
    QStringList SaveFilters;
    std::function<int(QDialog&)> OnExec;       // unset: rejected
    int ExecCount = 0;
    std::vector<QUrl> OpenedUrls;              // opened in no browser

    void Information(QWidget*, const QString& ATitle, const QString& AText) override
    {
        Messages.push_back({ATitle, AText});
    }
    bool YesNo(QWidget*, const QString& ATitle, const QString& AText) override
    {
        // Recorded before the answer is chosen, so a test can count the questions even when the
        // answer is "No".
        Questions.push_back({ATitle, AText});
        if (YesNoAnswers.empty())
            return false;
        const bool answer = YesNoAnswers.front();
        YesNoAnswers.pop_front();
        return answer;
    }
    bool InputQuery(QWidget*, const QString&, const QString&, QString& AValue) override
    {
        // On cancel AValue keeps what the caller put there.
        if (InputAnswers.empty())
            return false;
        AValue = InputAnswers.front();
        InputAnswers.pop_front();
        return true;
    }
    QStringList GetOpenFileNames(QWidget*, const QString&, const QString&, bool) override
    {
        if (OpenAnswers.empty())
            return {};
        QStringList answer = OpenAnswers.front();
        OpenAnswers.pop_front();
        return answer;
    }
    QString GetSaveFileName(QWidget*, const QString& AFilter, const QString&, const QString&,
                            const QString& ASuggestedName, bool = true) override
    {
        // The suggestion and the filter are noted even for a cancelled dialog, so both lists have
        // one entry per call.
        SaveSuggestions << ASuggestedName;
        SaveFilters << AFilter;
        if (SaveAnswers.empty())
            return {};
        QString answer = SaveAnswers.front();
        SaveAnswers.pop_front();
        return answer;
    }
    QString GetExistingDirectory(QWidget*, const QString&) override
    {
        if (OpenAnswers.empty())
            return {};
        // Folder dialogs share the queue of the open-file dialogs, so answers for both kinds have
        // to be queued in the order they are asked. The first entry of the list is the folder; an
        // empty list gives an empty string.
        QString answer = OpenAnswers.front().value(0);
        OpenAnswers.pop_front();
        return answer;
    }
    int Exec(QDialog& ADialog) override
    {
        ++ExecCount;
        return OnExec ? OnExec(ADialog) : int(QDialog::Rejected);
    }

    bool OpenUrl(const QUrl& AUrl) override
    {
        OpenedUrls.push_back(AUrl);
        return true;
    }

    QString LastMessage() const { return Messages.empty() ? QString() : Messages.back().Text; }
};

}  // namespace trevalo::test
