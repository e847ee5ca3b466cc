/*
 * Holds the list of files to convert as rows of an in-memory table. Adding paths expands folders
 * into files, lets a file-type processor work on the whole batch ahead, and then writes one row
 * per file. Later operations collect record ids first, then locate, edit and post each row, with
 * table notifications held back and the current row restored at the end. The ORDER field is the
 * sort key, so moving or renumbering rows means rewriting it. Passwords of the current row are
 * passed to callbacks whenever the table posts or scrolls.
 */
#include "app/core/FileList.h"

#include "app/core/FileFacts.h"
#include "app/core/FileTypeProcessor.h"
#include "app/core/FolderScan.h"
#include "app/core/Folders.h"
#include "app/core/PDFObject.h"
#include "app/core/PDFTools.h"
#include "app/core/PathUtils.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace trevalo {

namespace {

// One column of the table. Size is the width of a string field and 0 for the other types.
struct TFieldDef {
    const char* Name;
    TMemFieldType Type;
    int Size;
    const char* Label;
};

// The rest of the code finds fields by these names as text, so a renamed field must be changed at
// each lookup as well; the compiler will not notice a mismatch.
const TFieldDef FileListFields[] = {
    {"FOLDER_PATH", TMemFieldType::String, TFileList::PathWidth, "Directory Path"},
    {"FILE_NAME", TMemFieldType::String, TFileList::NameWidth, "File Name"},
    {"IS_FOLDER", TMemFieldType::Boolean, 0, "Is Directory"},
    {"PARENT_ID", TMemFieldType::Integer, 0, "Parent ID"},
    {"CHILD_ID", TMemFieldType::Integer, 0, "ID"},
    {"IMAGE_ID", TMemFieldType::Smallint, 0, "Image Index"},
    {"ORDER", TMemFieldType::Integer, 0, "Order"},
    {"STATE_IMAGE_ID", TMemFieldType::Integer, 0, "State Image Index"},
    {"FULL_PATH", TMemFieldType::String, TFileList::PathWidth, "File Path"},
    {"FILE_SIZE", TMemFieldType::String, 32, "File Size"},
    {"MINIMIZED_FILE_PATH", TMemFieldType::String, TFileList::PathWidth, "Minimized File Path"},
    {"FILE_SIZE_INT", TMemFieldType::Largeint, 0, "File Size (Numeric)"},
    {"OPERATION_SUCCESS", TMemFieldType::Boolean, 0, "File Operation Successful"},
    {"CONVERT_FILE", TMemFieldType::Boolean, 0, "Convert"},
    {"CONVERTED_FILE_NAME", TMemFieldType::String, TFileList::PathWidth, "Converted File Name"},
    {"FILE_ID", TMemFieldType::Integer, 0, "File ID"},
    {"FILE_DISPLAY_ENGINE", TMemFieldType::String, 128, "File Type"},
    {"OUTPUT_FILE_ID", TMemFieldType::Integer, 0, "Converted File ID"},
    {"OUTPUT_FILE_DISPLAY_ENGINE", TMemFieldType::String, 128, "Converted File Type"},
    {"CONVERTED", TMemFieldType::Boolean, 0, "Converted"},
    {"MD5_HASH", TMemFieldType::String, 200, "MD5 Checksum"},
    {"MD5_OUT_HASH", TMemFieldType::String, 200, "MD5 Checksum (Output File)"},
    {"LAST_ERROR", TMemFieldType::String, 255, "Last Error"},
    {"PASSWORD_PROTECTED", TMemFieldType::Boolean, 0, "Password Protected"},
    {"USER_PASSWORD", TMemFieldType::String, 32, "User Password"},
    {"OWNER_PASSWORD", TMemFieldType::String, 32, "Owner Password"},
    {"RESULT_TEXT", TMemFieldType::Memo, 0, ""},
    {"RESULT_TEXT_2", TMemFieldType::Memo, 0, ""},
    {"RESULT_TEXT_3", TMemFieldType::Memo, 0, ""},
    {"RESULT_BLOB_TEXT", TMemFieldType::Blob, 0, ""},
    {"RESULT_BLOB_TEXT_2", TMemFieldType::Blob, 0, ""},
    {"LAST_ERROR_CODE", TMemFieldType::Integer, 0, "Error Code"},
};

// Restores table notifications on every way out of a scope.
class TControlsGuard {
public:
    explicit TControlsGuard(TMemTable& ATable) : FTable(ATable) { FTable.DisableControls(); }
    ~TControlsGuard() { FTable.EnableControls(); }

private:
    // Held by reference, so the table must outlive the guard.
    TMemTable& FTable;
};

QString PathTooLongMessage(const QString& APath)
{
    return QStringLiteral("The path is too long for the file list (more than %1 characters): %2")
        .arg(TFileList::PathWidth)
        .arg(APath);
}

}  // namespace

// The fields are defined before the sort field names one of them and before the table opens. Both
// handlers capture this, which ties them to the address of this object.
TFileList::TFileList() : FQmFiles(QStringLiteral("QmFiles"))
{
    DefineFields();
    FQmFiles.SetSortField(QStringLiteral("ORDER"), false);
    FQmFiles.AfterPost = [this](TMemTable&) { PasswordsToCurrent(); };
    FQmFiles.AfterScroll = [this](TMemTable&) { PasswordsToCurrent(); };
    FQmFiles.Open();
}

TFileList::~TFileList() = default;

void TFileList::DefineFields()
{
    for (const TFieldDef& def : FileListFields)
        FQmFiles.AddField(QString::fromLatin1(def.Name), def.Type, def.Size, QString::fromLatin1(def.Label));
}

// The fields that hold passwords. DoSaveFileListDataFile hands these names to the table when it
// saves, so a new password field has to be listed here too.
QStringList TFileList::PasswordFields()
{
    return {QStringLiteral("USER_PASSWORD"), QStringLiteral("OWNER_PASSWORD")};
}

// Blank passwords are not passed on: moving to a row without one makes no call, and the listener
// keeps what it was last given.
void TFileList::PasswordsToCurrent()
{
    if (!PasswordEventsEnabled || !FQmFiles.Active() || FQmFiles.IsEmpty())
        return;
    const QString user = FQmFiles.FieldByName(QStringLiteral("USER_PASSWORD")).AsString();
    const QString owner = FQmFiles.FieldByName(QStringLiteral("OWNER_PASSWORD")).AsString();
    if (!IsBlank(user) && OnUserPassword)
        OnUserPassword(user);
    if (!IsBlank(owner) && OnOwnerPassword)
        OnOwnerPassword(owner);
}

// Unlike PasswordsToCurrent, this passes a blank value on too, so clearing a cell reaches the
// listener.
void TFileList::DoPasswordCellEdited(const QString& AFieldName, const QString& AValue)
{
    if (AFieldName.compare(QLatin1String("USER_PASSWORD"), Qt::CaseInsensitive) == 0 && OnUserPassword)
        OnUserPassword(AValue);
    else if (AFieldName.compare(QLatin1String("OWNER_PASSWORD"), Qt::CaseInsensitive) == 0 && OnOwnerPassword)
        OnOwnerPassword(AValue);
}

// Takes one path per line and accepts both line endings: "a\r\n\nb" gives "a", "" and "b". The
// blank entry is left for the other overload to skip.
int TFileList::DoAddFilesToList(const QString& AText)
{
    QStringList paths;
    for (QString line : AText.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        paths << line;
    }
    return DoAddFilesToList(paths);
}

// Returns the number of rows added. Paths too long for the list are left out and noted in
// FMessages, which covers the latest call only. An exception ends the batch, but rows already
// posted stay.
int TFileList::DoAddFilesToList(const QStringList& APaths)
{
    FMessages.clear();
    // Also true for an empty list, so that returns here as well.
    if (std::all_of(APaths.begin(), APaths.end(), [](const QString& APath) { return IsBlank(APath); }))
        return 0;
    QStringList files;
    FGlobalFileProcessor = nullptr;
    for (const QString& path : APaths) {
        if (IsBlank(path))
            continue;
        // Kind 1 is scanned as a folder and kind 0 is taken as a single file; a path of another
        // kind is passed over without a message.
        const int32_t kind = GetPathKind(path);
        if (kind == 1) {
            QStringList found;
            DoScanFolder(path, QStringLiteral("*.*"), true, found);
            files += found;
        } else if (kind == 0) {
            files << path;
        }
    }
    int added = 0;
    if (!files.isEmpty()) {
        auto processor = std::make_unique<TFileTypeProcessor>();
        // A borrowed pointer through which DoAddFileRow reaches the processor. The processor lives
        // only in this block, so the pointer is cleared before the block ends.
        FGlobalFileProcessor = processor.get();
        processor->PrepareIdentifications(files);
        // The checksums and the encryption probes of the rows are worked out
        // ahead of them; each row takes its file's answers. Every worker probes
        // with one engine object of its own.
        processor->PrepareChecksums(files, [] {
            // This outer function makes the engine and the inner one uses it. Sharing ownership
            // keeps the engine alive as long as any copy of the inner function exists.
            auto engine = std::make_shared<TPDFObject>();
            return [engine](const QString& AFile, const TFileStamp& ABefore) {
                ProbeAndRememberPDFEncryption(AFile, *engine, ABefore);
            };
        });
        TControlsGuard guard(FQmFiles);
        try {
            for (int i = 0; i < files.size(); ++i)
                if (DoAddFileRow(files[i], static_cast<int>(files.size()), i + 1))
                    ++added;
        } catch (...) {
            FGlobalFileProcessor = nullptr;
            // DoAddFileRow cancels its own row before it throws; this covers an edit that is still
            // open for another reason.
            if (FQmFiles.IsEditing())
                FQmFiles.Cancel();
            // Progress of 0 out of 0 marks the end, on failure as on success.
            if (OnAddProgress)
                OnAddProgress(0, 0);
            throw;
        }
        FGlobalFileProcessor = nullptr;
    }
    if (OnAddProgress)
        OnAddProgress(0, 0);
    return added;
}

// Adds one posted row, or returns false for a path that is too long. Any exception cancels the row
// and goes on to the caller. The encryption probe runs only for files identified as PDF, since the
// file ID is tested first.
bool TFileList::DoAddFileRow(const QString& AFileName, int ATotal, int AIndex)
{
    // The folder keeps its slash: "/a/b.pdf" splits into "/a/" and "b.pdf". Without a slash the
    // folder is empty and the whole text is the name.
    const QString folder = AFileName.left(AFileName.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = AFileName.mid(AFileName.lastIndexOf(QLatin1Char('/')) + 1);
    // Checked before the counter rises, so a refused path uses up no number and reports no
    // progress.
    if (AFileName.size() > PathWidth || name.size() > NameWidth) {
        FMessages << PathTooLongMessage(AFileName);
        return false;
    }
    // Serves as both CHILD_ID and ORDER. Removing rows does not lower it, so new rows still sort
    // last: after five additions and two removals the rows left are ordered 1 to 3 and the next
    // gets 6.
    ++FOrderCount;
    if (OnAddProgress)
        OnAddProgress(AIndex, ATotal);
    if (!FQmFiles.Active())
        FQmFiles.Open();

    // The file's state as the row finds it: its size, and what the answers
    // worked out for the file before are checked against.
    const TFileStamp stamp = FileStampOf(AFileName);
    // A file that no longer exists counts as size 0.
    const int64_t size = stamp.Exists ? stamp.Size : 0;
    FQmFiles.Append();
    auto set = [this](const char* AField, const QVariant& AValue) {
        FQmFiles.FieldByName(QString::fromLatin1(AField)).SetValue(AValue);
    };
    try {
        set("FOLDER_PATH", AddTrailingDelimiter(folder));
        set("FILE_NAME", name);
        set("FULL_PATH", AFileName);
        set("IS_FOLDER", false);
        set("PARENT_ID", 0);
        set("CHILD_ID", FOrderCount);
        set("STATE_IMAGE_ID", 2);
        set("IMAGE_ID", 2);
        set("ORDER", FOrderCount);
        set("FILE_SIZE_INT", QVariant::fromValue<qint64>(size));
        set("FILE_SIZE", GetFileSizeText(size));
        set("MINIMIZED_FILE_PATH", AFileName);
        set("OPERATION_SUCCESS", true);
        set("CONVERT_FILE", true);
        set("CONVERTED", false);
        set("CONVERTED_FILE_NAME", QVariant());

        int32_t fileID = 0;
        QString stringID;
        // Without a processor the row keeps file ID 0, an empty type and no checksum.
        if (FGlobalFileProcessor) {
            FGlobalFileProcessor->Initialize(AFileName, ApplicationPath, QString(), QString(), QString());
            QString fileIDString;
            int16_t shortID = 0;
            // The identification is remembered for the unchanged file: the
            // batch run gives it to the copies it makes of the file.
            if (FGlobalFileProcessor->GetFileTypeInformation(stringID, fileIDString, shortID, false))
                TFileFacts::RememberIdentification(AFileName, stamp, stringID, shortID);
            // Taken over whether or not the identification succeeded; only a success is remembered
            // above.
            fileID = shortID;
            set("MD5_HASH", FGlobalFileProcessor->GetFileMD5CheckSum(&stamp));
        }
        set("FILE_DISPLAY_ENGINE", stringID);
        set("FILE_ID", fileID);
        set("PASSWORD_PROTECTED",
            fileID == TFileTypeProcessor::PDFFileID && ProbeAndRememberPDFEncryption(AFileName, &stamp));
        set("OUTPUT_FILE_DISPLAY_ENGINE", QVariant());
        set("OUTPUT_FILE_ID", QVariant());
        // Posting comes last, so a failure in any step above drops the whole row rather than
        // leaving it half filled.
        FQmFiles.Post();
    } catch (...) {
        FQmFiles.Cancel();
        throw;
    }
    return true;
}

// Gives the rows ORDER values 1, 2, 3 and so on in their present order, closing the gaps that
// removals leave.
void TFileList::DoRenumberRows()
{
    if (!FQmFiles.Active() || FQmFiles.IsEmpty())
        return;
    TControlsGuard guard(FQmFiles);
    // Remembered by record id, because a row's position can change while ORDER is rewritten.
    const int64_t current = FQmFiles.RecId();
    // The ids are collected before the first edit: posting a new ORDER can re-sort the table, and
    // a walk by row number could then skip or repeat rows.
    QList<int64_t> ids;
    for (int row = 0; row < FQmFiles.RecordCount(); ++row)
        ids << FQmFiles.RecordId(row);
    for (int i = 0; i < ids.size(); ++i) {
        if (!FQmFiles.LocateRecId(ids[i]))
            continue;
        FQmFiles.Edit();
        FQmFiles.FieldByName(QStringLiteral("PARENT_ID")).SetAsInteger(0);
        FQmFiles.FieldByName(QStringLiteral("ORDER")).SetAsInteger(i + 1);
        FQmFiles.Post();
    }
    FQmFiles.LocateRecId(current);
}

void TFileList::DoCheckFiles(bool AValue, const QList<int64_t>& ASelected)
{
    if (!FQmFiles.Active() || FQmFiles.IsEmpty())
        return;
    TControlsGuard guard(FQmFiles);
    const int64_t current = FQmFiles.RecId();
    QList<int64_t> ids;
    // Fewer than two selected rows means the whole list, so a single selected row does not limit
    // the change to itself.
    if (ASelected.size() < 2) {
        for (int row = 0; row < FQmFiles.RecordCount(); ++row)
            ids << FQmFiles.RecordId(row);
    } else {
        ids = ASelected;
    }
    for (int64_t id : ids) {
        if (!FQmFiles.LocateRecId(id))
            continue;
        FQmFiles.Edit();
        FQmFiles.FieldByName(QStringLiteral("CONVERT_FILE")).SetAsBoolean(AValue);
        FQmFiles.Post();
    }
    FQmFiles.LocateRecId(current);
}

// Gives the record ids of the checked rows as decimal text, in row order, without moving the
// current row. Returns false when none is checked. If the table is closed or empty,
// AConversionList is left as it was.
bool TFileList::DoBuildConversionList(QStringList& AConversionList)
{
    if (!FQmFiles.Active() || FQmFiles.IsEmpty())
        return false;
    AConversionList.clear();
    const int convert = FQmFiles.FieldByName(QStringLiteral("CONVERT_FILE")).Index();
    for (int row = 0; row < FQmFiles.RecordCount(); ++row)
        if (FQmFiles.RecordValue(row, convert).toBool())
            AConversionList << QString::number(FQmFiles.RecordId(row));
    return !AConversionList.isEmpty();
}

void TFileList::DoRemoveRows(const QList<int64_t>& ASelected)
{
    if (!FQmFiles.Active() || FQmFiles.IsEmpty())
        return;
    {
        // The inner block ends this guard before DoRenumberRows sets up its own.
        TControlsGuard guard(FQmFiles);
        for (int64_t id : ASelected)
            if (FQmFiles.LocateRecId(id))
                FQmFiles.Delete();
    }
    DoRenumberRows();
}

// Relies on closing the table to drop its rows. The counter restarts with it, so the next row
// added is number 1 again.
void TFileList::DoClearRows()
{
    FQmFiles.Close();
    FQmFiles.Open();
    FOrderCount = 0;
}

// Puts the rows before ATarget, or at the end in the cases toEnd covers. With rows 1 2 3 4, moving
// 4 onto 2 gives 1 4 2 3, while moving 2 onto 4, the last row, gives 1 3 4 2.
void TFileList::DoMoveRows(const QList<int64_t>& ARows, int64_t ATarget, int64_t AFocused)
{
    if (!FQmFiles.Active() || FQmFiles.IsEmpty() || ARows.isEmpty())
        return;
    QList<int64_t> order;
    for (int row = 0; row < FQmFiles.RecordCount(); ++row)
        order << FQmFiles.RecordId(row);
    // The target must stay in the list while the moved rows are taken out, otherwise there would
    // be no position to insert at.
    if (!order.contains(ATarget) || ARows.contains(ATarget))
        return;
    // Where the rows go is decided on the list as it stands before the move.
    const bool targetLast = order.last() == ATarget;
    // The second case needs the target to be the first row and the focused row the last; AFocused
    // of 0 rules it out.
    const bool toEnd = targetLast || (order.first() == ATarget && AFocused != 0 && order.last() == AFocused);
    // Collected in list order, whatever the order of ARows: 4, 2 is moved as 2, 4. Unknown and
    // repeated ids drop out here.
    QList<int64_t> moved;
    for (int64_t id : order)
        if (ARows.contains(id))
            moved << id;
    if (moved.isEmpty())
        return;
    for (int64_t id : moved)
        order.removeAll(id);
    // Looked up after the removal, which may have shifted the target. Counting up keeps the moved
    // rows in sequence.
    qsizetype at = toEnd ? order.size() : order.indexOf(ATarget);
    for (int64_t id : moved)
        order.insert(at++, id);
    TControlsGuard guard(FQmFiles);
    const int64_t current = FQmFiles.RecId();
    // The new order exists only in the id list until here; writing it to ORDER is what moves the
    // rows.
    for (int i = 0; i < order.size(); ++i) {
        if (!FQmFiles.LocateRecId(order[i]))
            continue;
        FQmFiles.Edit();
        FQmFiles.FieldByName(QStringLiteral("PARENT_ID")).SetAsInteger(0);
        FQmFiles.FieldByName(QStringLiteral("ORDER")).SetAsInteger(i + 1);
        FQmFiles.Post();
    }
    FQmFiles.LocateRecId(current);
}

bool TFileList::DoSaveFileListDataFile(const QString& AFileName, QString* AError) const
{
    return FQmFiles.SaveToFile(AFileName, AError, PasswordFields());
}

bool TFileList::DoOpenFileListDataFile(const QString& AFileName, QString* AError)
{
    // Holds notifications back until loading has ended, whether it succeeds or fails.
    TControlsGuard guard(FQmFiles);
    return FQmFiles.LoadFromFile(AFileName, AError);
}

}  // namespace trevalo
