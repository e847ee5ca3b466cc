/*
 * Builds the dialogs in which the user edits converter options and the appearance. Lists of option
 * rows name a field, a category and an editor; TPropertyGrid::Bind turns such a list into a tree
 * with live editors. A changed editor writes through SetFieldValue into the table's open edit and
 * marks the grid Modified, while LoadValues carries values the other way. TForm_Options posts or
 * cancels that edit when it is applied or closed, with done() as the common exit.
 * ShowAppearanceOptions needs no table and hands its values back through references.
 */
#include "app/gui/OptionForms.h"

#include "app/core/Folders.h"
#include "app/core/PathUtils.h"
#include "app/gui/Ribbon.h"
#include "app/gui/UserPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace trevalo {

TNumberSpinBox::TNumberSpinBox(QWidget* AParent) : QSpinBox(AParent) {}

// The number does not change here, so the shown text is rewritten directly. It is written without
// a suffix, which is why Bind sets the suffix afterwards.
void TNumberSpinBox::SetGrouped(bool AGrouped)
{
    FGrouped = AGrouped;
    setValue(value());
    lineEdit()->setText(textFromValue(value()));
}

void TNumberSpinBox::keyPressEvent(QKeyEvent* AEvent)
{
    // With a large step set, PageUp and PageDown move by it, and setValue keeps the result in
    // range: with a maximum of 100 and a step of 10, 95 goes to 100. Otherwise QSpinBox handles
    // the keys.
    if (FLargeStep > 0 && (AEvent->key() == Qt::Key_PageUp || AEvent->key() == Qt::Key_PageDown)) {
        setValue(value() + (AEvent->key() == Qt::Key_PageUp ? FLargeStep : -FLargeStep));
        selectAll();
        AEvent->accept();
        return;
    }
    QSpinBox::keyPressEvent(AEvent);
}

QString TNumberSpinBox::textFromValue(int AValue) const
{
    if (!FGrouped)
        return QSpinBox::textFromValue(AValue);
    // The option is cleared on a copy, so groups show even where the widget's locale omits them:
    // 12000 reads 12,000 in an English locale.
    QLocale locale = this->locale();
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(AValue);
}

int TNumberSpinBox::valueFromText(const QString& AText) const
{
    if (!FGrouped)
        return QSpinBox::valueFromText(AText);
    // Separators are removed before parsing, so their place does not matter while the user types:
    // in an English locale both "1,234" and "12,34" read as 1234.
    QString digits = AText;
    digits.remove(locale().groupSeparator());
    return locale().toInt(digits.trimmed());
}

QValidator::State TNumberSpinBox::validate(QString& AText, int& APos) const
{
    if (!FGrouped)
        return QSpinBox::validate(AText, APos);
    QString digits = AText;
    digits.remove(locale().groupSeparator());
    digits = digits.trimmed();
    // An empty field is a stage of typing; Invalid would keep the user from deleting the last
    // digit.
    if (digits.isEmpty())
        return QValidator::Intermediate;
    bool ok = false;
    const int number = locale().toInt(digits, &ok);
    if (!ok)
        return QValidator::Invalid;
    // A number out of range is Intermediate, not Invalid, because typing may pass through it: with
    // a minimum of 72, the 1 and the 15 on the way to 150 must be allowed.
    return number >= minimum() && number <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

namespace {

// Rows shared by the image and PDF sets. The fifth value names the row under which this one hangs,
// so ssfittopage has to stand before ssscalepercent: Bind looks for parents among the rows it has
// already made.
const std::vector<TOptionRow>& CommonRows()
{
    static const std::vector<TOptionRow> rows = {
        {"General/Print Margins", "defaultmargintop", nullptr, "DefaultMargins"},
        {"General/Print Margins", "defaultmarginbottom", nullptr, "DefaultMargins"},
        {"General/Print Margins", "defaultmarginleft", nullptr, "DefaultMargins"},
        {"General/Print Margins", "defaultmarginright", nullptr, "DefaultMargins"},
        {"Database", "dbfittopage", nullptr, "ScaleFit"},
        {"Database", "dbshowgridlines", nullptr, "TrueFalse_YN"},
        {"Database", "dbshowheadings", nullptr, "TrueFalse_YN"},
        {"Spreadsheets", "ssfittopage", nullptr, "SS_ScaleFit"},
        {"Spreadsheets", "ssscalepercent", nullptr, "Percent", "ssfittopage"},
        {"Spreadsheets", "ssdirection", nullptr, "PrintDirection"},
        {"Spreadsheets", "showhiddenssdata", nullptr, "YesNo"},
        {"Spreadsheets", "ssshowgridlines", nullptr, "TrueFalse_YN"},
        {"Spreadsheets", "showhiddensscells", nullptr, "YesNo"},
    };
    return rows;
}

// Tries the prefix with its final y and then without it, so "Percent" finds
// EditorRepositoryPercent or else EditorRepositorPercent. The result may be null, which Bind
// handles.
const TEditorRepositoryItem* FindRepositoryEditor(const QString& AName)
{
    if (const TEditorRepositoryItem* item = TdmCommonData::FindEditor(QStringLiteral("EditorRepository") + AName))
        return item;
    return TdmCommonData::FindEditor(QStringLiteral("EditorRepositor") + AName);
}

// Qt stacks override cursors, so each one set needs exactly one restore. Tying both to a scope
// covers early returns, as in actTemplateExecute.
class TCursorGuard {
public:
    TCursorGuard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorGuard() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ---------------------------------------------------------------------------

TPropertyGrid::TPropertyGrid(QWidget* AParent) : QTreeWidget(AParent)
{
    setColumnCount(2);
    setHeaderLabels({tr("Option"), tr("Value")});
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
}

// Makes missing parents first by calling itself with the path up to the last slash:
// "General/Image/Size" asks for "General/Image", which asks for "General", and the new item is
// labelled "Size". Items are kept by full path, so equal last parts in different branches stay
// apart.
QTreeWidgetItem* TPropertyGrid::CategoryItem(const QString& APath)
{
    if (QTreeWidgetItem* item = FCategories.value(APath))
        return item;
    const int slash = APath.lastIndexOf(u'/');
    QTreeWidgetItem* parent = slash < 0 ? nullptr : CategoryItem(APath.left(slash));
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, slash < 0 ? APath : APath.mid(slash + 1));
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    // The tree view keeps the spanning, so this works only once the item is in the tree.
    item->setFirstColumnSpanned(true);
    FCategories.insert(APath, item);
    return item;
}

void TPropertyGrid::SetFieldValue(const QString& AFieldName, const QString& AValue)
{
    // Spin boxes and check boxes also signal changes made by code. Without the FLoading test,
    // filling the editors would open an edit and mark the grid Modified.
    if (FLoading || !FTable)
        return;
    TMemField* field = FTable->FindField(AFieldName);
    if (!field)
        return;
    try {
        // The first change opens the edit and later ones join it. Posting is left to the dialog,
        // so all changes can still be cancelled together.
        if (!FTable->IsEditing())
            FTable->Edit();
        field->SetAsString(AValue);
        Modified = true;
    } catch (const std::exception&) {
        // A value the field refuses leaves the old one; the editor shows it again.
        LoadValues();
    }
}

void TPropertyGrid::Bind(TMemTable& ATable, const std::vector<TOptionRow>& ARows)
{
    // Only the address is kept, so the table must live as long as the grid uses it.
    FTable = &ATable;
    for (const TOptionRow& row : ARows) {
        const QString fieldName = QString::fromLatin1(row.Field);
        TMemField* field = ATable.FindField(fieldName);
        if (!field)
            continue;
        // A parent that was skipped or comes later in the list is not found here, and the row then
        // goes directly under its category.
        QTreeWidgetItem* parent = row.Parent ? FRows.value(QString::fromLatin1(row.Parent)) : nullptr;
        if (!parent)
            parent = CategoryItem(QString::fromLatin1(row.Category));
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, row.Caption ? QString::fromLatin1(row.Caption) : field->GetDisplayLabel());
        item->setData(0, Qt::UserRole, fieldName);
        FRows.insert(fieldName, item);
        const QString editorName = QString::fromLatin1(row.Editor);
        QWidget* editor = nullptr;
        if (editorName == QLatin1String("Browse")) {
            auto* box = new QWidget(this);
            auto* layout = new QHBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* edit = new QLineEdit(box);
            edit->setObjectName(fieldName);
            auto* button = new QToolButton(box);
            button->setText(QStringLiteral("..."));
            button->setObjectName(fieldName + QStringLiteral("Browse"));
            layout->addWidget(edit);
            layout->addWidget(button);
            // editingFinished comes with Enter or loss of focus, so the field is not written at
            // each key.
            connect(edit, &QLineEdit::editingFinished, this, [this, edit, fieldName] { SetFieldValue(fieldName, edit->text()); });
            connect(button, &QToolButton::clicked, this, [this, fieldName] {
                if (OnBrowse)
                    OnBrowse(fieldName);
            });
            setItemWidget(item, 1, box);
            // The line edit is registered, not the box around it, because LoadValues casts the
            // stored widget according to its kind.
            FEditors.insert(fieldName, edit);
            FEditorKinds.insert(fieldName, QStringLiteral("Text"));
            continue;
        }
        std::vector<TEditorChoice> choices;
        // An editor name without a repository entry stays List with no choices and gives an empty
        // combo box. The Spin branch may use repository unchecked, since that kind can only come
        // from a found entry.
        TEditorRepositoryItem::TKind kind = TEditorRepositoryItem::List;
        const TEditorRepositoryItem* repository = nullptr;
        if (editorName == QLatin1String("GridAdvance")) {
            choices = {{QStringLiteral("across"), QStringLiteral("Across")}, {QStringLiteral("down"), QStringLiteral("Down")}};
        } else {
            repository = FindRepositoryEditor(editorName);
            if (repository) {
                kind = repository->Kind;
                choices = repository->Choices;
            }
        }
        if (kind == TEditorRepositoryItem::List) {
            auto* combo = new QComboBox(this);
            for (const TEditorChoice& choice : choices)
                combo->addItem(choice.Text, choice.Value);
            // activated reports choices of the user only, not setCurrentIndex, so loading a value
            // does not trigger it.
            connect(combo, &QComboBox::activated, this, [this, combo, fieldName](int AIndex) {
                SetFieldValue(fieldName, combo->itemData(AIndex).toString());
            });
            editor = combo;
            FEditorKinds.insert(fieldName, QStringLiteral("List"));
        } else if (kind == TEditorRepositoryItem::Spin) {
            auto* spin = new TNumberSpinBox(this);
            // The range is set before valueChanged is connected. A minimum above 0 moves the value
            // of the fresh box, and that signal would otherwise reach the table as an edit.
            spin->setRange(repository->MinValue, repository->MaxValue);
            spin->setSingleStep(1);
            spin->SetLargeStep(repository->LargeIncrement);
            spin->SetGrouped(repository->DisplayFormat.startsWith(QLatin1String("#,")));
            // The suffix is for display only: 50 shows as 50% and is written to the field as 50.
            if (repository->DisplayFormat.endsWith(u'%'))
                spin->setSuffix(QStringLiteral("%"));
            connect(spin, &QSpinBox::valueChanged, this, [this, fieldName](int AValue) {
                SetFieldValue(fieldName, QString::number(AValue));
            });
            editor = spin;
            FEditorKinds.insert(fieldName, QStringLiteral("Spin"));
        } else {
            auto* check = new QCheckBox(this);
            connect(check, &QCheckBox::toggled, this, [this, fieldName](bool AOn) {
                SetFieldValue(fieldName, AOn ? QStringLiteral("true") : QStringLiteral("false"));
            });
            editor = check;
            FEditorKinds.insert(fieldName, QStringLiteral("Check"));
        }
        editor->setObjectName(fieldName);
        setItemWidget(item, 1, editor);
        FEditors.insert(fieldName, editor);
    }
    expandAll();
    LoadValues();
}

void TPropertyGrid::LoadValues()
{
    if (!FTable)
        return;
    // Set for the whole loop, so nothing the editors signal meanwhile comes back through
    // SetFieldValue.
    FLoading = true;
    for (auto it = FEditors.constBegin(); it != FEditors.constEnd(); ++it) {
        TMemField* field = FTable->FindField(it.key());
        if (!field)
            continue;
        const QString value = field->AsString();
        const QString kind = FEditorKinds.value(it.key());
        if (kind == QLatin1String("List")) {
            auto* combo = static_cast<QComboBox*>(it.value());
            // Stays -1 when no choice matches, which leaves the box blank. Case is ignored, so a
            // stored "TRUE" selects the choice "true".
            int found = -1;
            for (int i = 0; i < combo->count(); ++i)
                if (combo->itemData(i).toString().compare(value, Qt::CaseInsensitive) == 0)
                    found = i;
            combo->setCurrentIndex(found);
        } else if (kind == QLatin1String("Spin")) {
            // Empty or non-numeric text reads as 0, and the box moves any number into its range.
            // The field keeps its own value, because the change is not written back.
            static_cast<QSpinBox*>(it.value())->setValue(value.toInt());
        } else if (kind == QLatin1String("Check")) {
            static_cast<QCheckBox*>(it.value())->setChecked(value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        } else {
            static_cast<QLineEdit*>(it.value())->setText(value);
        }
    }
    FLoading = false;
}

// ---------------------------------------------------------------------------

std::vector<TOptionRow> TForm_Options::RowsOf(TOptionSet ASet)
{
    std::vector<TOptionRow> rows;
    switch (ASet) {
    case TOptionSet::Image:
        // A null third value lets Bind show the field's own display label. Categories share items
        // by path, so the order of the rows is the order in the tree.
        rows = {
            {"General/Image", "outputid", nullptr, "ImageFormat"},
            {"General/Image", "jpegquality", nullptr, "Percent"},
            {"General/Image", "jpegcompression", nullptr, "EnabledDisabled", "jpegquality"},
            {"General/Image", "gifinterlace", nullptr, "YesNo"},
            {"General/Image/Size", "graphicoutputdpi", "Output DPI", "ImageOutputDPI"},
            {"General/Image/Size", "graphicsizemethod", "Resize Method", "ImageSizeMethod"},
            {"General/Image/Size", "usedocpagesettings", nullptr, "TrueFalse_YN"},
            {"General/Image/Size/Image Size", "contrainproportions", nullptr, "TrueFalseCkBox"},
            {"General/Image/Size/Image Size", "graphicheight", "Height", "ImageSizeLimit"},
            {"General/Image/Size/Image Size", "graphicwidth", "Width", "ImageSizeLimit"},
            {"General/Image/TIFF Images", "tiffmultipage", nullptr, "TrueFalse_YN"},
            {"General/Image/TIFF Images", "tiffcompression", nullptr, "TIFFCompression"},
            {"General/Image/TIFF Images", "tiffcolorspace", nullptr, "TIFFColorSpace"},
        };
        break;
    case TOptionSet::PDF:
        rows = {
            {"General/PDF", "outputid", nullptr, "PDF_Format"},
            {"General/PDF", "compress", "ZLib Compression", "TrueFalse_YN"},
            {"General/PDF", "usedocpagesettings", nullptr, "TrueFalse_YN"},
            {"General/PDF/Images", "graphicoutputdpi", "Output DPI", "ImageOutputDPI"},
            {"General/PDF/Images", "lzwcompression", nullptr, "EnabledDisabled"},
            {"General/PDF/Images", "jpegquality", nullptr, "Percent"},
            {"General/PDF/Images", "jpegcompression", nullptr, "EnabledDisabled", "jpegquality"},
        };
        break;
    case TOptionSet::HTML:
        // Returns without the common rows. They also contain showhiddenssdata, and a second row
        // for one field would replace the first in the grid's maps, so LoadValues would no longer
        // fill the first editor.
        return {
            {"General/HTML", "outputid", nullptr, "HTMLFormat"},
            {"General/HTML", "template", nullptr, "Browse", "outputid"},
            {"General/HTML", "strictdtd", nullptr, "YesNo", "outputid"},
            {"General/HTML", "flavor", nullptr, "HTMLFlavor", "outputid"},
            {"General/HTML", "wellformed", nullptr, "YesNo", "outputid"},
            {"General/HTML", "javascripttabs", nullptr, "YesNo", "outputid"},
            {"General/HTML", "showhiddentext", nullptr, "YesNo", "outputid"},
            {"General/HTML", "simplestylenames", nullptr, "YesNo", "outputid"},
            {"General/HTML", "nosourceformatting", nullptr, "YesNo", "outputid"},
            {"General/HTML", "collapsewhitespace", nullptr, "YesNo", "outputid"},
            {"General/HTML", "emailheader", nullptr, "EmailHeader", "outputid"},
            {"General/HTML", "genbulletsandnums", nullptr, "YesNo", "outputid"},
            {"General/HTML", "usedocpagesettings", nullptr, "TrueFalse_YN", "outputid"},
            {"General/HTML/Print", "suppressfontsize", nullptr, "YesNo"},
            {"General/HTML/Print", "suppressfontcolor", nullptr, "YesNo"},
            {"General/HTML/Print", "suppressfontface", nullptr, "YesNo"},
            {"General/Images", "graphicoutputdpi", "Output DPI", "ImageOutputDPI"},
            {"General/Images", "jpegquality", nullptr, "Percent"},
            {"General/Images", "jpegcompression", nullptr, "EnabledDisabled", "jpegquality"},
            {"General/Images", "lzwcompression", nullptr, "EnabledDisabled"},
            {"General/Images", "graphicwidthlimit", nullptr, "ImageSizeLimit"},
            {"General/Images", "graphictype", nullptr, "HTMLGraphiOutput"},
            {"General/Images", "preventgraphicoverlap", nullptr, "YesNo"},
            {"General/Spreadsheets - Database", "gridwrap", nullptr, "TrueFalse_YN"},
            {"General/Spreadsheets - Database", "ssdbborderoptions", nullptr, "HTMLBorderOptions"},
            {"General/Spreadsheets - Database", "showhiddenssdata", nullptr, "YesNo"},
            {"General/Spreadsheets - Database", "showssdbrowcolheadings", nullptr, "YesNo"},
            {"General/Spreadsheets - Database", "gridadvance", nullptr, "GridAdvance"},
        };
    }
    // "General/Print Margins" joins the General branch that the set's own rows have already
    // opened.
    const auto& common = CommonRows();
    rows.insert(rows.end(), common.begin(), common.end());
    return rows;
}

TForm_Options::TForm_Options(TdmCommonData& ACommonData, TOptionSet ASet, QWidget* AParent)
    : QDialog(AParent), FCommonData(ACommonData), FSet(ASet)
{
    // The title set here also heads the messages of PostSet and btnResetDefaultsClick.
    switch (ASet) {
    case TOptionSet::Image:
        setObjectName(QStringLiteral("Form_Image_Options"));
        setWindowTitle(tr("Image Converter - Options"));
        break;
    case TOptionSet::PDF:
        setObjectName(QStringLiteral("Form_PDF_Options"));
        setWindowTitle(tr("PDF Converter - Options"));
        break;
    case TOptionSet::HTML:
        setObjectName(QStringLiteral("Form_HTML_Options"));
        setWindowTitle(tr("HTML Converter - Options"));
        break;
    }
    resize(520, 560);
    auto* layout = new QVBoxLayout(this);
    Grid = new TPropertyGrid(this);
    Grid->setObjectName(ASet == TOptionSet::Image ? QStringLiteral("vgImageOptions")
                        : ASet == TOptionSet::PDF ? QStringLiteral("vgPDFOptions")
                                                  : QStringLiteral("vgHTMLOptions"));
    Grid->Bind(FCommonData.Table(ASet), RowsOf(ASet));
    // The field name is ignored because template is the only row with a Browse editor. The grid
    // tests OnBrowse at the click, so it may be set after Bind.
    Grid->OnBrowse = [this](const QString&) { actTemplateExecute(); };
    layout->addWidget(Grid);
    auto* buttons = new QHBoxLayout;
    btnResetDefaults = new QPushButton(tr("&Restore Defaults"), this);
    btnResetDefaults->setObjectName(QStringLiteral("btnResetDefaults"));
    btnOK = new QPushButton(tr("&Apply"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(tr("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Push buttons in a dialog are auto-default, so Enter pressed in an editor could click one of
    // them, such as Restore Defaults.
    for (QPushButton* button : {btnResetDefaults, btnOK, btnCancel})
        button->setAutoDefault(false);
    buttons->addWidget(btnResetDefaults);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnResetDefaults, &QPushButton::clicked, this, [this] { btnResetDefaultsClick(); });
    new QShortcut(QKeySequence(Qt::Key_F10), this, [this] { btnOKClick(); });
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this, [this] { btnResetDefaultsClick(); });
    if (ASet == TOptionSet::HTML)
        new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this, [this] { actTemplateExecute(); });
    // Centres the dialog on the primary screen by subtracting its own middle: at 520 by 560 that
    // is (259, 279), so a screen centre of (959, 519) puts the corner at (700, 240).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// True means that nothing had to be posted or that Post succeeded. After a failure the user has
// seen the message, Modified stays set, and the edit is not cancelled here.
bool TForm_Options::PostSet()
{
    TMemTable& table = FCommonData.Table(FSet);
    if (!table.IsEditing() || !Grid->Modified)
        return true;
    try {
        table.Post();
        Grid->Modified = false;
        return true;
    } catch (const EOptionFileError& e) {
        Prompts().Information(this, windowTitle(), e.Message());
    } catch (const EMemTableError& e) {
        Prompts().Information(this, windowTitle(), e.Message());
    }
    return false;
}

void TForm_Options::btnOKClick()
{
    // Must come before accept(), which leads to done(), where the flag decides between posting and
    // cancelling. After a successful post the second PostSet in done() returns at once.
    FCanceled = false;
    PostSet();
    accept();
}

void TForm_Options::btnCancelClick()
{
    FCanceled = true;
    reject();
}

void TForm_Options::closeEvent(QCloseEvent* AEvent)
{
    // QDialog answers a close with reject(), which leads to done() without passing btnCancelClick,
    // so FCanceled keeps the value it had.
    QDialog::closeEvent(AEvent);
}

void TForm_Options::done(int AResult)
{
    // Accepting, rejecting and closing all end here, so this is the place that settles an open
    // edit before the dialog goes away.
    TMemTable& table = FCommonData.Table(FSet);
    if (!FCanceled) {
        PostSet();
    } else if (table.IsEditing()) {
        // Changes not applied are dropped, so no later post of the set writes them.
        table.Cancel();
        Grid->Modified = false;
    }
    QDialog::done(AResult);
}

void TForm_Options::btnResetDefaultsClick()
{
    TMemTable& table = FCommonData.Table(FSet);
    // Pending changes are dropped first, so the reset does not start in the middle of an open
    // edit.
    if (table.IsEditing())
        table.Cancel();
    try {
        switch (FSet) {
        case TOptionSet::Image:
            FCommonData.DoResetImageOptions();
            break;
        case TOptionSet::PDF:
            FCommonData.DoResetPDFOptions();
            break;
        case TOptionSet::HTML:
            FCommonData.DoResetHTMLOptions();
            break;
        }
    } catch (const EOptionFileError& e) {
        Prompts().Information(this, windowTitle(), e.Message());
    }
    // Reached after a failed reset too, so the editors show whatever the table holds now.
    Grid->Modified = false;
    Grid->LoadValues();
}

void TForm_Options::actTemplateExecute()
{
    TCursorGuard cursor;
    const QStringList names =
        Prompts().GetOpenFileNames(this, QStringLiteral("All Files (*.*)|*.*"), GetDocumentsFolder(), false);
    if (names.isEmpty() || IsBlank(names.first()))
        return;
    // Going through SetFieldValue marks the grid Modified, as if the name had been typed. That
    // leaves the line edit as it was, so LoadValues has to follow.
    Grid->SetFieldValue(QStringLiteral("template"), names.first());
    Grid->LoadValues();
}

// ---------------------------------------------------------------------------

TForm_Appearance_Options::TForm_Appearance_Options(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("Form_Appearance_Options"));
    setWindowTitle(tr("Appearance Options"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbColorScheme = new QComboBox(this);
    cbColorScheme->setObjectName(QStringLiteral("cbColorScheme"));
    cbRibbonStyle = new QComboBox(this);
    cbRibbonStyle->setObjectName(QStringLiteral("cbRibbonStyle"));
    cbScreenTip = new QComboBox(this);
    cbScreenTip->setObjectName(QStringLiteral("cbScreenTip"));
    // These three come first in this order; names from ColorSchemeNames are added only when not
    // yet in the list, compared with case.
    QStringList schemes = {QStringLiteral("Black"), QStringLiteral("Blue"), QStringLiteral("Silver")};
    for (const QString& name : ColorSchemeNames())
        if (!schemes.contains(name))
            schemes << name;
    cbColorScheme->addItems(schemes);
    // The order of both lists matters: ShowAppearanceOptions hands the ribbon style on as a
    // position and reads the ScreenTip flags from positions 0 to 2.
    cbRibbonStyle->addItems({tr("Office 2007"), tr("Office 2010"), tr("Scenic")});
    cbScreenTip->addItems({tr("Show feature descriptions in ScreenTips"),
                           tr("Don't show feature descriptions in ScreenTips"), tr("Don't show ScreenTips")});
    form->addRow(tr("Color scheme:"), cbColorScheme);
    form->addRow(tr("Ribbon Style:"), cbRibbonStyle);
    form->addRow(tr("ScreenTip style:"), cbScreenTip);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns true only when the dialog was accepted; otherwise the three references keep the caller's
// values.
bool ShowAppearanceOptions(QWidget* AParent, QString& AColorSchemeName, TScreenTipOptions& AScreenTips,
                           int& ARibbonStyle)
{
    TForm_Appearance_Options dialog(AParent);
    // A style outside 0 to 2 selects nothing, and a box left that way gives -1 back.
    dialog.cbRibbonStyle->setCurrentIndex(ARibbonStyle >= 0 && ARibbonStyle <= 2 ? ARibbonStyle : -1);
    dialog.cbColorScheme->setCurrentIndex(dialog.cbColorScheme->findText(AColorSchemeName));
    // Tips off gives 2 whatever the other flag says; with tips on, descriptions give 0 and no
    // descriptions give 1.
    dialog.cbScreenTip->setCurrentIndex(!AScreenTips.ShowScreenTips ? 2 : AScreenTips.ShowDescripitons ? 0 : 1);
    if (Prompts().Exec(dialog) != QDialog::Accepted)
        return false;
    AColorSchemeName = dialog.cbColorScheme->currentText();
    ARibbonStyle = dialog.cbRibbonStyle->currentIndex();
    // The reverse mapping: 0 sets both flags, 1 sets only ShowScreenTips, and 2 clears both, so a
    // description setting is not kept while tips are off.
    AScreenTips.ShowScreenTips = dialog.cbScreenTip->currentIndex() != 2;
    AScreenTips.ShowDescripitons = dialog.cbScreenTip->currentIndex() == 0;
    return true;
}

}  // namespace trevalo
