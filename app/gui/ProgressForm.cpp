/*
 * Drives a reusable modeless wait window: progress calls update the caption and bar and show the
 * form if it is hidden, and finishing hides and resets it for the next run.
 */
#include "app/gui/ProgressForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace trevalo {

TForm_Msg::TForm_Msg(QWidget* AParent) : QDialog(AParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form_Msg"));
    setWindowTitle(tr("Please wait..."));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setValue(0);
    layout->addWidget(lbMessage);
    layout->addWidget(ProgressBar);
    setMinimumWidth(360);
}

TForm_Msg::~TForm_Msg()
{
    ProgressBar->setValue(0);
}

void TForm_Msg::DoShowProgress(const QString& ACaption, int AIndex, int ATotal)
{
    lbMessage->setText(ACaption);
    // The maximum stays at least 1 because QProgressBar shows a busy indicator for the range 0 to
    // 0. It is set before the value, which is clamped to it: 7 of 5 shows 5.
    ProgressBar->setMaximum(std::max(1, ATotal));
    ProgressBar->setValue(std::clamp(AIndex, 0, std::max(1, ATotal)));
    if (!isVisible())
        show();
}

void TForm_Msg::DoFinish()
{
    hide();
    ProgressBar->setValue(0);
    lbMessage->clear();
}

}  // namespace trevalo
