/*
 * Puts the main window through three staged looks and saves a picture of each under /tmp for a
 * person to compare. It checks nothing itself, so it fails only if a step crashes or throws. The
 * looks build on one another: what is set for the first picture stays in force for the later ones
 * unless changed.
 */
#include "GuiTestSupport.h"
#include "app/gui/MainWindow.h"
#include "app/gui/Ribbon.h"
#include "app/gui/PDFForms.h"
#include "app/gui/FileListModel.h"
#include <QLineEdit>
#include <QTabBar>
#include <QTreeView>
#include <QSplitter>
#include <QImage>
using namespace trevalo;
using namespace trevalo::test;
TEST(ZzLook, Shots)
{
    TGuiHome home(true);
    TTestPrompts prompts;
    TForm_Main window;
    window.resize(1280, 800);
    window.show();
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // QImage::save does not create folders, so the path must exist before the pictures are
    // written.
    QDir().mkpath(home.Path("home/Documents/pics"));
    picture.save(home.Path("home/Documents/pics/photo.png"));
    QImage p2(300, 400, QImage::Format_RGB32); p2.fill(Qt::darkYellow); p2.save(home.Path("home/Documents/pics/tall.png"));
    home.Write("home/Documents/pics/note.txt", "text");
    window.InputShell->SetFolder(home.Path("home/Documents/pics"));
    window.FileList.DoAddFilesToList(home.Path("home/Documents/pics"));
    window.FileListModel->Refresh();
    window.Form_PDF_Security->edPassword->setText("x");
    window.Click("btnExtraLargeIcons");
    window.Click("btnOutReportView");
    // The condition never holds, so this lasts its full timeout, giving the window time to settle
    // before the grab.
    WaitUntil([] { return false; }, 1500);
    window.grab().save("/tmp/look1.png");
    window.Ribbon->TabBar()->setCurrentIndex(2);
    window.Ribbon->SetRibbonStyle(1);
    window.DoSetColorScheme("Office2010Black");
    window.Click("btnIcons");
    WaitUntil([] { return false; }, 800);
    window.grab().save("/tmp/look2.png");
    window.DoShowBackstage(TBackstageView::AboutPage);
    WaitUntil([] { return false; }, 500);
    window.grab().save("/tmp/look3.png");
}
