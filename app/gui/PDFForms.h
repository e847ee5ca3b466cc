// The PDF security form (passwords, permissions, encryption strength) and the
// document-information dialog (security settings and information of a PDF,
// or the summary properties of any file).
#pragma once

#include "app/core/MemTable.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;
class QWidget;

namespace trevalo {

class TMemTableModel;
class TfrmUtils;

class TForm_PDF_Security : public QDialog {
    Q_OBJECT
public:
    explicit TForm_PDF_Security(QWidget* AParent = nullptr);

    // Called by "&Apply" with the user and owner passwords.
    std::function<void(const QString& AUserPassword, const QString& AOwnerPassword)> OnApply;

    QLineEdit* edOwnerPassword = nullptr;
    QLineEdit* edPassword = nullptr;
    QGroupBox* cgPermissions = nullptr;
    QList<QCheckBox*> PermissionItems;  // in display order
    QComboBox* cbEncryption = nullptr;
    QToolButton* btnShowOwnerPassword = nullptr;
    QToolButton* btnShowPassword = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The check group's edit value: bit n set when the item of tag n is ticked.
    int PermissionsEditValue() const;
    void btnOkClick();
    void btnCancelClick();
    void ClearPasswords();

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void cgPermissionsPropertiesStatesToEditValue();
    static void TogglePasswordBox(QLineEdit* ABox);
};

class TForm_Document_Info : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Document_Info(QWidget* AParent = nullptr, TfrmUtils* AUtils = nullptr);
    ~TForm_Document_Info() override;

    void Initialize(bool ASetForMetadata);
    int DoProcessDocumentMetadata(const QString& AMetaData);
    // Fills both tables from a PDF through the PDF tools; returns their text,
    // and ACode gets the tools' code.
    QString DoGetPDFDocumentInfo(const QString& AFileName, const QString& APassword, int32_t* ACode = nullptr);

    TMemTable QmDocInfo{QStringLiteral("QmDocInfo")};
    TMemTable QmDocProperties{QStringLiteral("QmDocProperties")};
    QTabWidget* pcDocInfo = nullptr;
    QWidget* tsSecurity = nullptr;
    QWidget* tsDocProperties = nullptr;
    QTreeView* DocGrid = nullptr;
    QTreeView* DocInfoGrid = nullptr;
    QPushButton* btnOk = nullptr;

    // Sizes the dialog to its rows and columns: the widest cell of each
    // column (at least the designed width) and every row, within AAvailable
    // (the screen's free area).
    void FitToContent(const QSize& AAvailable);

    // The DOC_PROPERTY cells of DocInfoGrid that begin with "(" or "-" are bold.
    static bool IsBoldProperty(const QString& AText);

private:
    static void DefineTable(TMemTable& ATable);
    TMemTableModel* FDocModel = nullptr;
    TMemTableModel* FInfoModel = nullptr;
};

}  // namespace trevalo
