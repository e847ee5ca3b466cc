/*
 * Builds two PDF dialogs on different data paths. The security dialog hands encryption strength
 * and permissions to free setter functions as soon as a control changes, while the two passwords
 * leave only through OnApply. The information dialog keeps two in-memory tables, each shown on its
 * own tab through a model. Its loaders refill a table first and refresh the model afterwards.
 * Initialize chooses the tab and the designed column widths, and FitToContent measures the current
 * tab, so it belongs after both Initialize and the loading.
 */
#include "app/gui/PDFForms.h"

#include "app/core/PDFTools.h"
#include "app/core/PathUtils.h"
#include "app/gui/GridCommands.h"
#include "app/gui/MemTableModel.h"
#include "app/gui/UserPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace trevalo {

namespace {

// Tag serves twice: it is the bit position in the group's edit value and the TPDFPermission number
// passed to SetPDFPermission.
struct TPermissionItem {
    const char* Caption;
    int Tag;
};

// The order here is the display order and differs from the tag order, so code must go by Tag and
// not by position. "Change Document" is the second box, yet its tag 2 gives bit value 4.
const TPermissionItem PermissionItemTable[] = {
    {"Print Document", 0},        {"Change Document", 2},  {"Content Copying", 1},
    {"Content Copying for Accessiblity", 5}, {"Document Assembly", 6}, {"Add Annotations", 3},
    {"Fill Form Fields", 4},      {"Low Resolution Printing", 7},
};

// Returns the row widget for the caller's layout and hands the box and its button back through the
// reference parameters. The caller connects the button.
QWidget* PasswordRow(QWidget* AParent, QLineEdit*& ABox, QToolButton*& AButton, const QString& AName,
                     const QString& AButtonName)
{
    auto* row = new QWidget(AParent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    ABox = new QLineEdit(row);
    ABox->setObjectName(AName);
    ABox->setEchoMode(QLineEdit::Password);
    // Tag 0 stands for masked and has to agree with the echo mode set above, because
    // TogglePasswordBox decides by the tag alone.
    ABox->setProperty("Tag", 0);
    AButton = new QToolButton(row);
    AButton->setObjectName(AButtonName);
    AButton->setText(QStringLiteral("*"));
    layout->addWidget(ABox);
    layout->addWidget(AButton);
    return row;
}

}  // namespace

TForm_PDF_Security::TForm_PDF_Security(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("Form_PDF_Security"));
    setWindowTitle(tr("PDF Security"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Owner Password"), this));
    layout->addWidget(PasswordRow(this, edOwnerPassword, btnShowOwnerPassword, QStringLiteral("edOwnerPassword"),
                                  QStringLiteral("actOwnerPassword")));
    layout->addWidget(new QLabel(tr("User Password"), this));
    layout->addWidget(
        PasswordRow(this, edPassword, btnShowPassword, QStringLiteral("edPassword"), QStringLiteral("atcPassword")));
    connect(btnShowOwnerPassword, &QToolButton::clicked, this, [this] { TogglePasswordBox(edOwnerPassword); });
    connect(btnShowPassword, &QToolButton::clicked, this, [this] { TogglePasswordBox(edPassword); });

    cgPermissions = new QGroupBox(tr("Permissions - Document Restrictions"), this);
    cgPermissions->setObjectName(QStringLiteral("cgPermissions"));
    auto* permissions = new QVBoxLayout(cgPermissions);
    for (const TPermissionItem& item : PermissionItemTable) {
        auto* box = new QCheckBox(QString::fromLatin1(item.Caption), cgPermissions);
        box->setProperty("Tag", item.Tag);
        // Ticked before the signal is connected, so building the list does not send permissions
        // while PermissionItems is still incomplete.
        box->setChecked(true);
        permissions->addWidget(box);
        PermissionItems << box;
        connect(box, &QCheckBox::toggled, this, [this] { cgPermissionsPropertiesStatesToEditValue(); });
    }
    layout->addWidget(cgPermissions);

    layout->addWidget(new QLabel(tr("Encryption"), this));
    cbEncryption = new QComboBox(this);
    cbEncryption->setObjectName(QStringLiteral("cbEncryption"));
    cbEncryption->setEditable(false);
    cbEncryption->addItems({tr("40-Bit Encryption"), tr("128-Bit RC4 Encryption"),
                            tr("128-Bit AES Encryption (Acrobat 7 or later)"),
                            tr("256-Bit AES Encryption (Acrobat 9 or later)")});
    cbEncryption->setCurrentIndex(3);
    // The list index itself is the strength passed on, so reordering the entries changes their
    // meaning. Qt reports -1 when nothing is selected, and that is not forwarded.
    connect(cbEncryption, &QComboBox::currentIndexChanged, this, [](int AIndex) {
        if (AIndex >= 0)
            SetPDFEncryptionStrength(AIndex);
    });
    layout->addWidget(cbEncryption);

    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(tr("&Apply"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise and would react to Enter.
    // Here eventFilter decides what Enter does.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    new QShortcut(QKeySequence(Qt::Key_F10), this, [this] { btnOkClick(); });

    edOwnerPassword->installEventFilter(this);
    edPassword->installEventFilter(this);
    cbEncryption->installEventFilter(this);

    // FormCreate: strongest encryption, every permission granted.
    SetPDFEncryptionStrength(3);
    // The controls got their initial state before their signals were connected, so the matching
    // settings are sent explicitly. Creating the form therefore overwrites settings made earlier.
    for (int p = 0; p < PDFPermissionCount; ++p)
        SetPDFPermission(static_cast<TPDFPermission>(p), 1);
}

// Runs at each showing, not just the first, so a reused form starts at the owner password again.
void TForm_PDF_Security::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    edOwnerPassword->setFocus();
}

// Gives Enter a path through the form: from the owner password to the user password, and from
// there or from the encryption list to btnOkClick. Returning true consumes the key, so neither the
// widget nor the dialog handles it a second time.
bool TForm_PDF_Security::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (AObject == edOwnerPassword)
                edPassword->setFocus();
            else
                btnOkClick();
            return true;
        }
    }
    return QDialog::eventFilter(AObject, AEvent);
}

// Flips one box between masked and readable. The tag holds the current state (0 masked, 1
// readable) and is updated together with the echo mode.
void TForm_PDF_Security::TogglePasswordBox(QLineEdit* ABox)
{
    const bool plain = ABox->property("Tag").toInt() == 0;
    ABox->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password);
    ABox->setProperty("Tag", plain ? 1 : 0);
}

// Computed from the boxes at each call. With all eight ticked the result is 255; clearing "Add
// Annotations" (tag 3, bit value 8) gives 247.
int TForm_PDF_Security::PermissionsEditValue() const
{
    int value = 0;
    for (const QCheckBox* box : PermissionItems)
        if (box->isChecked())
            value |= 1 << box->property("Tag").toInt();
    return value;
}

// One toggle resends the state of every box, not only the changed one, and stores the combined
// mask as a property of the group.
void TForm_PDF_Security::cgPermissionsPropertiesStatesToEditValue()
{
    cgPermissions->setProperty("EditValue", PermissionsEditValue());
    for (const QCheckBox* box : PermissionItems)
        SetPDFPermission(static_cast<TPDFPermission>(box->property("Tag").toInt()), box->isChecked() ? 1 : 0);
}

// Checks the owner password first, then the user password. A blank one keeps the dialog open with
// the focus in the box concerned.
void TForm_PDF_Security::btnOkClick()
{
    if (IsBlank(edOwnerPassword->text())) {
        Prompts().Information(this, tr("PDF Security"), tr("The owner password can not be blank."));
        edOwnerPassword->setFocus();
        return;
    }
    if (IsBlank(edPassword->text())) {
        Prompts().Information(this, tr("PDF Security"), tr("The user password can not be blank."));
        edPassword->setFocus();
        return;
    }
    // The callback takes the user password first, the reverse of the screen order. It runs before
    // accept, and without a callback the dialog still closes as accepted.
    if (OnApply)
        OnApply(edPassword->text(), edOwnerPassword->text());
    accept();
}

void TForm_PDF_Security::btnCancelClick()
{
    reject();
}

// Closing the dialog does not empty the boxes, so a form kept for another showing holds the old
// text until this is called.
void TForm_PDF_Security::ClearPasswords()
{
    edOwnerPassword->clear();
    edPassword->clear();
}

// ---------------------------------------------------------------------------

void TForm_Document_Info::DefineTable(TMemTable& ATable)
{
    // Field order matters: DoGetPDFDocumentInfo copies by position, and the bold rule looks at
    // column 0, the property name.
    ATable.AddField(QStringLiteral("DOC_PROPERTY"), TMemFieldType::String, PDFInfoNameWidth, QStringLiteral("Property"));
    ATable.AddField(QStringLiteral("DOC_PROPERTY_DATA"), TMemFieldType::String, PDFInfoValueWidth,
                    QStringLiteral("Value"));
    ATable.Open();
}

// Only the very first character counts: "(General)" and "--- Fonts" are bold, "Title" and "
// (General)" are not.
bool TForm_Document_Info::IsBoldProperty(const QString& AText)
{
    return !IsBlank(AText) && (AText.startsWith(u'(') || AText.startsWith(u'-'));
}

TForm_Document_Info::TForm_Document_Info(QWidget* AParent, TfrmUtils* AUtils) : QDialog(AParent)
{
    setObjectName(QStringLiteral("Form_Document_Info"));
    setWindowTitle(tr("Document Information"));
    resize(560, 420);
    // Both tables have their fields and are open before makeGrid puts models over them.
    DefineTable(QmDocInfo);
    DefineTable(QmDocProperties);

    auto* layout = new QVBoxLayout(this);
    pcDocInfo = new QTabWidget(this);
    pcDocInfo->setObjectName(QStringLiteral("pcDocInfo"));
    auto makeGrid = [&](QWidget*& ATab, QTreeView*& AGrid, TMemTableModel*& AModel, TMemTable& ATable,
                        const QString& ATabName, const QString& AGridName, const QString& ACaption) {
        ATab = new QWidget(pcDocInfo);
        ATab->setObjectName(ATabName);
        auto* tabLayout = new QVBoxLayout(ATab);
        AGrid = new QTreeView(ATab);
        AGrid->setObjectName(AGridName);
        AGrid->setRootIsDecorated(false);
        AGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        AGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        AModel = new TMemTableModel(ATable, AGrid);
        AGrid->setModel(AModel);
        tabLayout->addWidget(AGrid);
        pcDocInfo->addTab(ATab, ACaption);
        if (AUtils)
            AUtils->AttachGrid(AGrid);
    };
    makeGrid(tsSecurity, DocGrid, FDocModel, QmDocInfo, QStringLiteral("tsSecurity"), QStringLiteral("DocGrid"),
             tr("Security and Restrictions"));
    makeGrid(tsDocProperties, DocInfoGrid, FInfoModel, QmDocProperties, QStringLiteral("tsDocProperties"),
             QStringLiteral("DocInfoGrid"), tr("Document Details"));
    // An empty QVariant means no special font, which is the answer for the value column and for
    // ordinary names.
    FInfoModel->OnCellFont = [](int, int AColumn, const QString& AText) -> QVariant {
        if (AColumn != 0 || !IsBoldProperty(AText))
            return {};
        QFont font(QStringLiteral("Tahoma"));
        font.setBold(true);
        return font;
    };
    layout->addWidget(pcDocInfo);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(tr("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->addStretch();
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    pcDocInfo->setCurrentIndex(0);
}

TForm_Document_Info::~TForm_Document_Info() = default;

// Metadata mode swaps the column widths, giving the name 300 and the value 216. These widths are
// the lower limits that FitToContent later keeps.
void TForm_Document_Info::Initialize(bool ASetForMetadata)
{
    DocGrid->setColumnWidth(0, 216);
    DocGrid->setColumnWidth(1, 300);
    const int securityIndex = pcDocInfo->indexOf(tsSecurity);
    // The tab is hidden rather than removed, so a later call with false can bring it back.
    pcDocInfo->setTabVisible(securityIndex, !ASetForMetadata);
    DocInfoGrid->setColumnWidth(0, ASetForMetadata ? 300 : 216);
    DocInfoGrid->setColumnWidth(1, ASetForMetadata ? 216 : 300);
    pcDocInfo->setCurrentWidget(ASetForMetadata ? tsDocProperties : tsSecurity);
}

// Turns "name=value" lines into one row each and returns 0 in every case. Only the first "="
// splits: "Title=A=B" gives "Title" and "A=B". A line without "=" becomes a row with both cells
// empty.
int TForm_Document_Info::DoProcessDocumentMetadata(const QString& AMetaData)
{
    QmDocProperties.Close();
    QmDocProperties.Open();
    // Paired with EnableControls after the loop; an early return added in between would skip it.
    QmDocProperties.DisableControls();
    QString text = AMetaData;
    // The pair must be replaced first. Otherwise the lone "\r" rule would turn one "\r\n" into two
    // breaks and add an empty row.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A closing line break leaves one empty piece after the split, and only that one is dropped.
    // "a=1\n" gives one row, and empty text gives none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        // Each line shows its own value, also when an earlier line has the same name.
        const int eq = line.indexOf(u'=');
        const QString name = eq < 0 ? QString() : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        QmDocProperties.Append();
        QmDocProperties.FieldByName(QStringLiteral("DOC_PROPERTY")).SetAsString(name);
        QmDocProperties.FieldByName(QStringLiteral("DOC_PROPERTY_DATA")).SetAsString(value);
        QmDocProperties.Post();
    }
    QmDocProperties.EnableControls();
    QmDocProperties.First();
    FInfoModel->Refresh();
    return 0;
}

void TForm_Document_Info::FitToContent(const QSize& AAvailable)
{
    QTreeView* grid = pcDocInfo->currentWidget() == tsSecurity ? DocGrid : DocInfoGrid;
    int columns = 0;
    for (int column = 0; column < 2; ++column) {
        // Read before resizeColumnToContents overwrites it. A designed width of 216 stays with
        // content of 180 and grows to 400 with content of 400.
        const int designed = grid->columnWidth(column);
        grid->resizeColumnToContents(column);
        const int width = std::max(designed, grid->columnWidth(column));
        grid->setColumnWidth(column, width);
        columns += width;
    }
    int rows = grid->header()->sizeHint().height();
    const int count = grid->model() ? grid->model()->rowCount() : 0;
    // The font height is the floor for a row whose size hint is smaller or unavailable.
    for (int row = 0; row < count; ++row)
        rows += std::max(grid->sizeHintForRow(row), grid->fontMetrics().height());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // What lies around the grid: frames, the tabs, the button row, the margins.
    const QSize around = sizeHint() - grid->sizeHint();
    // Room for a vertical scroll bar is always reserved. With columns of 516, frame 1, scroll bar
    // 17 and 22 around the grid, the width is 516 + 2 + 17 + 4 + 22 = 561.
    QSize wanted(columns + 2 * grid->frameWidth() + scrollBar + 4 + std::max(0, around.width()),
                 rows + 2 * grid->frameWidth() + 4 + std::max(0, around.height()));
    // The available size is applied last, so it wins over the minimum hint. An invalid size sets
    // no limit.
    wanted = wanted.expandedTo(minimumSizeHint()).boundedTo(AAvailable.isValid() ? AAvailable : wanted);
    resize(wanted);
}

QString TForm_Document_Info::DoGetPDFDocumentInfo(const QString& AFileName, const QString& APassword, int32_t* ACode)
{
    // The tools fill tables of their own layout; the rows are copied over by position.
    TMemTable security;
    TMemTable information;
    DefinePDFInfoTable(security);
    DefinePDFInfoTable(information);
    QString text;
    // The qualifier is needed because the member of the same name hides the free function. The
    // code is only reported: the tables are copied whatever its value.
    const int32_t code = trevalo::DoGetPDFDocumentInfo(AFileName, APassword, security, information, text);
    if (ACode)
        *ACode = code;
    auto copy = [](TMemTable& AFrom, TMemTable& ATo) {
        ATo.Close();
        ATo.Open();
        // An inactive source adds no rows, but the target has been reopened by then.
        if (!AFrom.Active())
            return;
        for (int row = 0; row < AFrom.RecordCount(); ++row) {
            ATo.Append();
            // Bounded by both layouts: the target has two fields, and a narrower source fills only
            // those it has.
            for (int col = 0; col < 2 && col < AFrom.FieldCount(); ++col)
                ATo.Fields(col).SetAsString(AFrom.RecordValue(row, col).toString());
            ATo.Post();
        }
        ATo.First();
    };
    copy(security, QmDocInfo);
    copy(information, QmDocProperties);
    FDocModel->Refresh();
    FInfoModel->Refresh();
    return text;
}

}  // namespace trevalo
