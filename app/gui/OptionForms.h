// The option forms: one property grid per option set (image, PDF, HTML) with
// "&Apply", "&Cancel" and "&Restore Defaults", and the appearance dialog
// (colour scheme, ribbon style, ScreenTip style).
#pragma once

#include "app/core/OptionSets.h"

#include <QDialog>
#include <QSpinBox>
#include <QTreeWidget>

class QComboBox;
class QKeyEvent;
class QPushButton;

namespace trevalo {

// One row of an option form: a field of the set under a category path
// ("General/Image"), or beneath another field's row.
struct TOptionRow {
    const char* Category;  // "/"-separated; ignored when Parent is set
    const char* Field;
    const char* Caption;   // null: the field's display label
    const char* Editor;    // repository editor name without its prefix; "Browse" and "GridAdvance" are the form's own
    const char* Parent = nullptr;
};

// A whole-number spin box with a large step (Page Up, Page Down) and, for the
// "#,0" display format, the locale's group separators ("9,600").
class TNumberSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit TNumberSpinBox(QWidget* AParent = nullptr);
    void SetLargeStep(int AStep) { FLargeStep = AStep; }
    int LargeStep() const { return FLargeStep; }
    void SetGrouped(bool AGrouped);

    QString textFromValue(int AValue) const override;
    int valueFromText(const QString& AText) const override;
    QValidator::State validate(QString& AText, int& APos) const override;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    int FLargeStep = 0;
    bool FGrouped = false;
};

// A grid of categories and editor rows bound to the current record of a
// one-record table. A changed editor puts the table into edit state and writes
// the field at once; posting is left to the form.
class TPropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    explicit TPropertyGrid(QWidget* AParent = nullptr);

    void Bind(TMemTable& ATable, const std::vector<TOptionRow>& ARows);
    // Re-reads every editor from the table.
    void LoadValues();
    // The editor widget of a field's row (combo, spin, check or line edit).
    QWidget* Editor(const QString& AFieldName) const { return FEditors.value(AFieldName); }
    QTreeWidgetItem* Row(const QString& AFieldName) const { return FRows.value(AFieldName); }
    bool Modified = false;
    // The browse button of a row was pressed.
    std::function<void(const QString& AFieldName)> OnBrowse;
    // Writes a field from an editor: edit state, value, Modified.
    void SetFieldValue(const QString& AFieldName, const QString& AValue);

private:
    QTreeWidgetItem* CategoryItem(const QString& APath);
    TMemTable* FTable = nullptr;
    QMap<QString, QTreeWidgetItem*> FCategories;
    QMap<QString, QTreeWidgetItem*> FRows;
    QMap<QString, QWidget*> FEditors;
    QMap<QString, QString> FEditorKinds;
    bool FLoading = false;
};

class TForm_Options : public QDialog {
    Q_OBJECT
public:
    TForm_Options(TdmCommonData& ACommonData, TOptionSet ASet, QWidget* AParent = nullptr);

    static std::vector<TOptionRow> RowsOf(TOptionSet ASet);

    void btnOKClick();
    void btnCancelClick();
    void btnResetDefaultsClick();
    void actTemplateExecute();

    TPropertyGrid* Grid = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnResetDefaults = nullptr;
    bool FCanceled = true;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void done(int AResult) override;

private:
    bool PostSet();
    TdmCommonData& FCommonData;
    TOptionSet FSet;
};

struct TScreenTipOptions {
    bool ShowScreenTips = true;
    bool ShowDescripitons = true;
};

class TForm_Appearance_Options : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Appearance_Options(QWidget* AParent = nullptr);
    QComboBox* cbColorScheme = nullptr;
    QComboBox* cbRibbonStyle = nullptr;
    QComboBox* cbScreenTip = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// Shows the appearance dialog; true on "OK", and only then are the values written.
bool ShowAppearanceOptions(QWidget* AParent, QString& AColorSchemeName, TScreenTipOptions& AScreenTips,
                           int& ARibbonStyle);

}  // namespace trevalo
