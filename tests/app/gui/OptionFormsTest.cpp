/*
 * Drives the converter option forms and the appearance dialog from the main window's ribbon and
 * checks what reaches the configuration files on disk. A click on a command runs a modal form;
 * FPrompts passes that form to a callback, which edits it, presses its buttons and returns its
 * result to the waiting click. Afterwards the test reads the option file back as raw bytes, so
 * each claim about Apply, Cancel or Restore Defaults rests on file content. The callback must be
 * set before the click, because the click returns only once the form is done.
 */
#include "GuiTestSupport.h"

#include "app/gui/MainWindow.h"
#include "app/gui/OptionForms.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

using namespace trevalo;
using namespace trevalo::test;

namespace {

// Ties an option set to the ribbon command that opens its form, the window title expected there
// and the file it is saved in, relative to the folder OptionFile reads.
struct TFormCase {
    TOptionSet Set;
    const char* Command;
    const char* Title;
    const char* File;
};

// Tests also address these entries by position (0 image, 1 PDF, 2 HTML), so a new case belongs at
// the end.
const TFormCase FormCases[] = {
    {TOptionSet::Image, "btnImageConvOptions", "Image Converter - Options", "pdfexp/imgexp.cfg"},
    {TOptionSet::PDF, "btnPDF_ConvOptions", "PDF Converter - Options", "pdfexp/pdfexp.cfg"},
    {TOptionSet::HTML, "btnHTML_ConvOptions", "HTML Converter - Options", "pdfexp/htmexp.cfg"},
};

// Picks a list entry the way a user does.
void Pick(TForm_Options& AForm, const QString& AField, const QString& AValue)
{
    // A failed ASSERT leaves only this function; the calling callback carries on and still closes
    // the form.
    auto* combo = qobject_cast<QComboBox*>(AForm.Grid->Editor(AField));
    ASSERT_NE(combo, nullptr) << AField.toStdString();
    // The search goes by the stored item data, not the visible label, so callers pass the value as
    // it appears in the option file.
    const int index = combo->findData(AValue);
    ASSERT_GE(index, 0) << AValue.toStdString();
    combo->setCurrentIndex(index);
    // Qt emits activated only for user interaction, so setCurrentIndex alone would not reach code
    // listening for that signal.
    emit combo->activated(index);
}

class OptionFormsTest : public ::testing::Test {
protected:
    // The option files are the user's: in the per-user configuration folder.
    QByteArray OptionFile(const char* AName) const { return ReadAll(FHome.Path("data/Trevalo/AppData/") + AName); }
    // Opens a form through its ribbon command and lets AWork act on it.
    void WithForm(const TFormCase& ACase, const std::function<void(TForm_Options&)>& AWork)
    {
        // Shows that the callback really ran; without it a command that opens nothing would pass,
        // since the checks inside AWork would simply be skipped.
        bool opened = false;
        FPrompts.OnExec = [&](QDialog& ADialog) {
            auto* form = qobject_cast<TForm_Options*>(&ADialog);
            EXPECT_NE(form, nullptr);
            if (!form)
                return int(QDialog::Rejected);
            opened = true;
            EXPECT_EQ(form->windowTitle(), ACase.Title);
            AWork(*form);
            // Hands back the result set by whichever button AWork pressed, so the caller of the
            // dialog sees the same outcome as after a real click.
            return form->result();
        };
        FWindow.Click(ACase.Command);
        // The callback holds references to locals of this function, so it must be gone before they
        // are.
        FPrompts.OnExec = nullptr;
        EXPECT_TRUE(opened) << ACase.Command;
    }

    // Members are built in this order and destroyed in reverse: the home folder and the prompts
    // exist before the main window starts and outlive it.
    TGuiHome FHome;
    TTestPrompts FPrompts;
    TForm_Main FWindow;
};

TEST_F(OptionFormsTest, ApplyWritesTheFileCancelDropsTheChangeRestoreDefaultsResets)
{
    for (const TFormCase& c : FormCases) {
        SCOPED_TRACE(c.Title);
        // The first start keeps only the saved copy; Restore Defaults writes the option file.
        WithForm(c, [&](TForm_Options& AForm) { AForm.btnResetDefaultsClick(); });
        const QByteArray defaults = OptionFile(c.File);
        ASSERT_TRUE(defaults.contains("outputid")) << defaults.constData();
        // The HTML set is tested through another field than the other two. For PDF, the applied
        // file must contain "ssdirection DownandAcross"; for HTML, "flavor html30".
        const QString field = c.Set == TOptionSet::HTML ? "flavor" : "ssdirection";
        const QString value = c.Set == TOptionSet::HTML ? "html30" : "DownandAcross";
        // Cancel: nothing written, and the set is not left half-edited.
        WithForm(c, [&](TForm_Options& AForm) {
            // The form counts as canceled from the moment it opens; only Apply clears the flag, as
            // checked further down.
            EXPECT_TRUE(AForm.FCanceled);
            Pick(AForm, field, value);
            AForm.btnCancel->click();
        });
        EXPECT_EQ(OptionFile(c.File), defaults);
        EXPECT_FALSE(FWindow.dmCommonData.Table(c.Set).IsEditing());
        // Apply: written at once.
        WithForm(c, [&](TForm_Options& AForm) {
            Pick(AForm, field, value);
            AForm.btnOK->click();
            EXPECT_FALSE(AForm.FCanceled);
        });
        const QByteArray applied = OptionFile(c.File);
        EXPECT_TRUE(applied.contains((field + " " + value).toUtf8())) << applied.constData();
        // Restore Defaults: at once, without Apply.
        WithForm(c, [&](TForm_Options& AForm) {
            AForm.btnResetDefaults->click();
            // The editor must show the restored value at once, so it is compared with the table
            // while the form is still open.
            EXPECT_EQ(qobject_cast<QComboBox*>(AForm.Grid->Editor(field))->currentData().toString(),
                      FWindow.dmCommonData.Table(c.Set).FieldByName(field).AsString());
            // Cancel after Restore Defaults must not bring the applied value back: the file has to
            // match the defaults byte for byte.
            AForm.btnCancel->click();
        });
        EXPECT_EQ(OptionFile(c.File), defaults);
    }
}

TEST_F(OptionFormsTest, RestoringTheHTMLSetLeavesThePDFSet)
{
    // Both sets first get a saved value that differs from their defaults, so a reset reaching too
    // far would show in the PDF file.
    WithForm(FormCases[1], [&](TForm_Options& AForm) {
        Pick(AForm, "outputid", "FI_PDFA");
        AForm.btnOK->click();
    });
    WithForm(FormCases[2], [&](TForm_Options& AForm) {
        Pick(AForm, "flavor", "html30");
        AForm.btnOK->click();
    });
    WithForm(FormCases[2], [&](TForm_Options& AForm) { AForm.btnResetDefaultsClick(); });
    EXPECT_FALSE(OptionFile("pdfexp/htmexp.cfg").contains("flavor html30"));
    EXPECT_TRUE(OptionFile("pdfexp/pdfexp.cfg").contains("outputid FI_PDFA"));
}

TEST_F(OptionFormsTest, TemplateIsWrittenOnlyOnApply)
{
    const QString templ = FHome.Write("home/Documents/page.htm", "<html></html>");
    WithForm(FormCases[2], [&](TForm_Options& AForm) {
        FPrompts.OpenAnswers = {{templ}};
        AForm.findChild<QToolButton*>("templateBrowse")->click();
        // The path is already in the editor here, which proves that Cancel drops a choice that had
        // really been made.
        EXPECT_EQ(qobject_cast<QLineEdit*>(AForm.Grid->Editor("template"))->text(), templ);
        AForm.btnCancel->click();
    });
    EXPECT_FALSE(OptionFile("pdfexp/htmexp.cfg").contains("template"));
    WithForm(FormCases[2], [&](TForm_Options& AForm) {
        FPrompts.OpenAnswers = {{templ}};
        // This time the action is called directly instead of through the browse button; both
        // routes take the queued file name.
        AForm.actTemplateExecute();
        AForm.btnOK->click();
    });
    EXPECT_TRUE(OptionFile("pdfexp/htmexp.cfg").contains(("template " + templ).toUtf8()));
}

TEST_F(OptionFormsTest, FormsShowTheirRowsWithTheRepositoryEditors)
{
    WithForm(FormCases[0], [&](TForm_Options& AForm) {
        EXPECT_EQ(AForm.Grid->Row("graphicoutputdpi")->text(0), "Output DPI");
        EXPECT_EQ(AForm.Grid->Row("graphicheight")->text(0), "Height");
        // Compression is nested under quality in the grid rather than standing beside it.
        EXPECT_EQ(AForm.Grid->Row("jpegcompression")->parent(), AForm.Grid->Row("jpegquality"));
        auto* spin = qobject_cast<QSpinBox*>(AForm.Grid->Editor("jpegquality"));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->maximum(), 100);
        spin->setValue(55);
        AForm.btnOK->click();
    });
    EXPECT_TRUE(OptionFile("pdfexp/imgexp.cfg").contains("jpegquality 55"));
    WithForm(FormCases[1], [&](TForm_Options& AForm) {
        EXPECT_EQ(AForm.Grid->Row("compress")->text(0), "ZLib Compression");
        // Row gives null for a field the form does not show, which is how the absence is tested.
        EXPECT_EQ(AForm.Grid->Row("tiffcompression"), nullptr);
        AForm.btnCancel->click();
    });
    WithForm(FormCases[2], [&](TForm_Options& AForm) {
        auto* advance = qobject_cast<QComboBox*>(AForm.Grid->Editor("gridadvance"));
        ASSERT_NE(advance, nullptr);
        EXPECT_EQ(advance->count(), 2);
        EXPECT_EQ(advance->itemText(0), "Across");
        AForm.btnCancel->click();
    });
}

TEST_F(OptionFormsTest, AppearanceDialog)
{
    // An unknown scheme name selects nothing (index -1), and accepting the dialog like that turns
    // the name into an empty string.
    QString scheme = "NoSuchScheme";
    TScreenTipOptions tips;
    tips.ShowScreenTips = false;
    int style = 1;
    FPrompts.OnExec = [&](QDialog& ADialog) {
        auto* dialog = qobject_cast<TForm_Appearance_Options*>(&ADialog);
        EXPECT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->cbColorScheme->currentIndex(), -1);
        EXPECT_EQ(dialog->cbColorScheme->itemText(0), "Black");
        EXPECT_EQ(dialog->cbRibbonStyle->currentIndex(), 1);
        EXPECT_EQ(dialog->cbScreenTip->currentIndex(), 2);
        // Entry 2 stood for tips switched off; entry 1 turns tips on but leaves descriptions off,
        // as the checks after the call confirm.
        dialog->cbScreenTip->setCurrentIndex(1);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(ShowAppearanceOptions(nullptr, scheme, tips, style));
    EXPECT_EQ(scheme, "");
    EXPECT_TRUE(tips.ShowScreenTips);
    EXPECT_FALSE(tips.ShowDescripitons);

    FPrompts.OnExec = [&](QDialog& ADialog) {
        auto* dialog = qobject_cast<TForm_Appearance_Options*>(&ADialog);
        dialog->cbColorScheme->setCurrentIndex(dialog->cbColorScheme->findText("Black"));
        dialog->cbRibbonStyle->setCurrentIndex(0);
        return int(QDialog::Accepted);
    };
    FWindow.Click("btnOptions");
    EXPECT_EQ(FWindow.AColorSchemeName, "Black");
    EXPECT_TRUE(FWindow.Action("btnBlackScheme")->isChecked());
    // Rejecting the second dialog must leave the scheme accepted in the first one.
    FPrompts.OnExec = [](QDialog&) { return int(QDialog::Rejected); };
    FWindow.Click("btnOptions");
    EXPECT_EQ(FWindow.AColorSchemeName, "Black");
}

}  // namespace
