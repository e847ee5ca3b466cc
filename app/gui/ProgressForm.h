// The progress form: a small window without buttons that shows what a long
// piece of work on the main thread has reached (a caption and a bar), so the
// user sees it go on. It is created once at start-up and shown when needed.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace trevalo {

class TForm_Msg : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Msg(QWidget* AParent = nullptr);
    ~TForm_Msg() override;

    // Shows the form (not modal) with the caption and AIndex of ATotal.
    void DoShowProgress(const QString& ACaption, int AIndex, int ATotal);
    // Hides the form; the bar goes back to 0.
    void DoFinish();

    QLabel* lbMessage = nullptr;
    QProgressBar* ProgressBar = nullptr;
};

}  // namespace trevalo
