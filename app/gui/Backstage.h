// The backstage view of the 2010 ribbon style: the application button opens a
// page over the whole window with the list commands, a Help page (the help
// page and the maker's web pages) and an About page (the About text, a
// separator and the program's logo).
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;

namespace trevalo {

class TBackstageView : public QWidget {
    Q_OBJECT
public:
    explicit TBackstageView(QWidget* AParent);

    // The pages of the right side.
    enum TPage { HelpPage = 0, AboutPage = 1 };
    void ShowPage(TPage APage);
    TPage CurrentPage() const;
    void SetAboutText(const QString& AText);
    // Colours of the ribbon's scheme for the frames and separators.
    void SetSchemeColors(const QColor& AFrame, const QColor& ASeparator);
    // Margins of the pages: 8 and 10 pixels at 96 pixels per inch.
    int SmallMargin() const;
    int LargeMargin() const;

    QListWidget* Commands = nullptr;
    QPlainTextEdit* AboutMemo = nullptr;
    QLabel* Logo = nullptr;
    QWidget* HelpLinks = nullptr;

    // The commands of the left side; each hides the view first.
    std::function<void()> OnOpenList;
    std::function<void()> OnSaveList;
    std::function<void()> OnHelp;
    std::function<void(const QString& AUrl)> OnWebPage;
    std::function<void()> OnExit;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    QStackedWidget* FPages = nullptr;
    QList<QWidget*> FSeparators;
    QList<QWidget*> FFrames;
};

}  // namespace trevalo
