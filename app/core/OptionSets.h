// The exporter tools' option sets: three one-record tables whose field names
// are the keys of the tools' option files, the files written from them, their
// saved copies in the table stream format, the built-in defaults and the value
// lists that the option forms offer.
#pragma once

#include "app/core/MemTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace trevalo {

// An option file or its saved copy could not be written.
class EOptionFileError : public std::runtime_error {
public:
    explicit EOptionFileError(const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Field tags that steer the option-file writer.
enum TOptionFieldTag : int {
    OptionTagWritten = 0,     // "key value"
    OptionTagNeverWritten = 1,
    OptionTagScaleToPercent = 2,  // ssfittopage: replaced by the ssscalepercent line
    OptionTagExistingFile = 4,    // template: only a non-blank path of an existing file
};

enum class TOptionSet { Image, PDF, HTML };

// One entry of a value list: the stored value and the text shown for it.
struct TEditorChoice {
    QString Value;
    QString Text;
};

// One editor of the shared editor repository.
struct TEditorRepositoryItem {
    enum TKind { List, Spin, CheckBox };
    QString Name;
    TKind Kind = List;
    std::vector<TEditorChoice> Choices;  // List
    int MinValue = 0;                    // Spin
    int MaxValue = 0;
    int LargeIncrement = 0;
    QString DisplayFormat;
};

// A help or web action of the options data module.
struct TWebAction {
    QString Name;
    QString Caption;
    QString Url;  // empty: the action opens no page
};

class TdmCommonData {
public:
    // Option file names relative to FCommonCMDFilesPath; the saved copies have
    // the same names with the extension ".bfg".
    static const QString ImageOptionsFile;
    static const QString PDFOptionsFile;
    static const QString HTMLOptionsFile;

    // Creates the three sets with their defaults (DataModuleCreate).
    TdmCommonData();
    TdmCommonData(const TdmCommonData&) = delete;
    TdmCommonData& operator=(const TdmCommonData&) = delete;

    TMemTable QmImageOptions{QStringLiteral("QmImageOptions")};
    TMemTable QmPDFOptions{QStringLiteral("QmPDFOptions")};
    TMemTable QmHTMLOptions{QStringLiteral("QmHTMLOptions")};

    // The folder of the option files, with a trailing "/"; set before
    // DoLoadConfigurationFiles. The program uses the per-user configuration
    // folder (GetConfigFolder), where the file-type processor passes the same
    // files to the tools; the program's own folder may not be writable.
    QString FCommonCMDFilesPath;
    bool FModifyingSize = false;

    // Called with the image set's outputid after the set is loaded from its
    // copy, reset or posted (the main window follows the image format).
    std::function<void(const QString& AOutputID)> OnImageOutputFormat;

    TMemTable& Table(TOptionSet ASet);
    static QString OptionFileName(TOptionSet ASet);
    const QByteArray& DefaultSnapshot(TOptionSet ASet) const;

    // Saves the three sets, as they stand, into the default snapshots.
    void DoStoreDefaultOptions();
    // Writes the option file for the table's current record, then (for an
    // option set) its ".bfg" copy. Both are written to a temporary file beside
    // the target and renamed over it. Raises EOptionFileError on failure.
    void DoGenerateConfigurationFile(const QString& AFileName, TMemTable& AMemTable);
    // The lines of the option file, each without its line end.
    static QStringList OptionFileLines(TMemTable& AMemTable);
    // Restores each set from its copy, or writes the copy from the defaults
    // when none exists. A copy that cannot be read leaves the set at its
    // defaults; the messages of such failures are returned.
    QStringList DoLoadConfigurationFiles();
    void DoResetImageOptions();
    void DoResetPDFOptions();
    void DoResetHTMLOptions();
    void DoRestoreDefaultOptions(const QString& AFileName, TMemTable& AMemTable, const QByteArray& ADefaults);

    void QmImageOptionsAfterPost(TMemTable& ADataSet);
    void QmPDFOptionsAfterPost(TMemTable& ADataSet);
    void QmHTMLOptionsAfterPost(TMemTable& ADataSet);
    // The constrain-proportions rule of the image set.
    void QmImageOptionsgraphicheightChange(TMemField& ASender);
    void QmImageOptionsgraphicwidthChange(TMemField& ASender);
    void QmImageOptionscontrainproportionsValidate(TMemField& ASender);

    // Whether the exporter tools act on an option of a set. The others have
    // no counterpart in the LibreOffice conversions the tools use; the option
    // forms show them as unavailable.
    static bool IsOptionHonoured(TOptionSet ASet, const QString& AKey);
    static QStringList HonouredOptions(TOptionSet ASet);

    // The value lists of the option forms.
    static const std::vector<TEditorRepositoryItem>& EditorRepository();
    static const TEditorRepositoryItem* FindEditor(const QString& AName);

    // Help and web actions: the help file below the program folder, and the
    // maker's pages.
    static QString HelpFileName(const QString& AProgramFolder);
    static constexpr int HelpContext = 2;
    static const std::vector<TWebAction>& WebActions();

private:
    void CreateSet(TMemTable& ATable, TOptionSet ASet);
    void LoadDefaults(TMemTable& ATable, TOptionSet ASet);
    void UpdateImageFormat();
    QString ToolsFile(TOptionSet ASet) const;
    static QString CopyName(const QString& AOptionFile);

    QByteArray FDefaultImage;
    QByteArray FDefaultPDF;
    QByteArray FDefaultHTML;
};

}  // namespace trevalo
