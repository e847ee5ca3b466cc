// The file list: the converter's work queue, one row per input file, held in
// the in-memory table QmFiles. Rows are added from paths (files, or folders
// scanned with all their subfolders), identified and checksummed as they are
// added, marked for conversion, reordered, removed or cleared, and saved to and
// opened from ".dat" list files. The batch run reads the marked rows and writes
// its results back into them.
//
// Display order is the order of the ORDER field, which is the table's sort
// field. Selections are given as lists of record identifiers (RecId).
#pragma once

#include "app/core/MemTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace trevalo {

class TFileTypeProcessor;

class TFileList {
public:
    // Widths of the path fields: a Linux path has at most 4096 bytes, so at most
    // 4096 characters. A longer path is refused, never cut.
    static constexpr int PathWidth = 4096;
    static constexpr int NameWidth = 255;

    TFileList();
    ~TFileList();
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    TMemTable& QmFiles() { return FQmFiles; }
    const TMemTable& QmFiles() const { return FQmFiles; }

    // The running row counter; reset to 0 when the list is cleared.
    int FOrderCount = 0;
    // Folder handed to the processor as the program folder.
    QString ApplicationPath;

    // Progress of an addition: the 1-based position and the total.
    std::function<void(int AIndex, int ATotal)> OnAddProgress;
    // A non-blank password cell became the current user / owner password.
    std::function<void(const QString&)> OnUserPassword;
    std::function<void(const QString&)> OnOwnerPassword;

    // The batch run switches the password events off while its worker moves
    // through the rows, so they never fire on the worker thread.
    bool PasswordEventsEnabled = true;

    // Messages of the last addition (paths refused), empty when all went in.
    const QStringList& Messages() const { return FMessages; }

    // Adds every file and folder named, each path as it is (blank ones are
    // passed over). Returns the number of rows added.
    int DoAddFilesToList(const QStringList& APaths);
    // The same for a text of one path per line (a line may end in "\r").
    int DoAddFilesToList(const QString& AText);
    // Appends one row; false (with a message) when the path does not fit.
    bool DoAddFileRow(const QString& AFileName, int ATotal, int AIndex);
    // PARENT_ID := 0 and ORDER := 1, 2, 3 ... in display order.
    void DoRenumberRows();
    // CONVERT_FILE := AValue on every row, or on the selected rows only when
    // two or more are selected.
    void DoCheckFiles(bool AValue, const QList<int64_t>& ASelected = {});
    // The RecId values (as text) of the rows to convert, in display order;
    // false for a closed or empty table or when no row is marked.
    bool DoBuildConversionList(QStringList& AConversionList);
    // Deletes the selected rows (after the user said yes) and renumbers.
    void DoRemoveRows(const QList<int64_t>& ASelected);
    // Drops every row and resets the counter.
    void DoClearRows();
    // Moves the rows, in their display order, before ATarget; after it when
    // ATarget is the last row; to the beginning when ATarget is the first row,
    // unless AFocused (the list's focused row) is the last one, in which case
    // after that last row. Then renumbers.
    void DoMoveRows(const QList<int64_t>& ARows, int64_t ATarget, int64_t AFocused = 0);
    // Editing a password cell makes its value the current password.
    void DoPasswordCellEdited(const QString& AFieldName, const QString& AValue);

    // Writes the whole list in the table stream format; the password columns
    // are written empty. False with a message on failure.
    bool DoSaveFileListDataFile(const QString& AFileName, QString* AError = nullptr) const;
    // Replaces the rows with those of a list file. A damaged file leaves the
    // list as it was and gives false with a message. The counter is unchanged.
    bool DoOpenFileListDataFile(const QString& AFileName, QString* AError = nullptr);

    // The fields never written to list files.
    static QStringList PasswordFields();

private:
    void DefineFields();
    void PasswordsToCurrent();

    TMemTable FQmFiles;
    TFileTypeProcessor* FGlobalFileProcessor = nullptr;
    QStringList FMessages;
};

}  // namespace trevalo
