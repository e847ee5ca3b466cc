/*
 * Puts file paths into a file list, as text or as a list, and checks the table rows that come out,
 * then removes, moves, checks, saves and reopens them. A double stands in for the external
 * identification tool: Control sets its answer before files are added, and LoggedRoles afterwards
 * shows how many runs were made. Rows are read by zero-based position but changed by record id, so
 * positions are turned into ids right before such a call. Remembered file facts are shared between
 * lists, so the test that compares two lists forgets them in between. The tests of saved lists
 * look at the raw bytes as well as the reopened rows, because typed passwords must stay in memory.
 */
#include "app/core/FileList.h"

#include "app/core/Checksums.h"
#include "app/core/FileFacts.h"
#include "app/core/PDFTools.h"

#include "TestSupport.h"
#include "peer/PeerSupport.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace trevalo;

namespace {

class FileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder or the tool double.
        ASSERT_TRUE(FDir.isValid());
        FDouble = std::make_unique<test::TToolDouble>(FDir.path());
        ASSERT_TRUE(FDouble->Valid()) << "build the tooldouble target first";
        // Keeps its trailing slash: paths are built by plain joining, and FOLDER_PATH is expected
        // to hold exactly this text.
        FRoot = FDir.path() + "/in/";
    }
    QString Make(const QString& ARelative, const QByteArray& ABytes = "bytes")
    {
        const QString path = FRoot + ARelative;
        test::WriteFile(path, ABytes);
        return path;
    }
    // Reads by row number and field name, so a test need not move the table's current record
    // first.
    QVariant Value(int ARow, const char* AField) const
    {
        const TMemTable& table = FList.QmFiles();
        return table.RecordValue(ARow, table.FieldByName(QString::fromLatin1(AField)).Index());
    }
    // Keeps the order given, which lets a test pass a selection out of display order, such as {4,
    // 0}. Positions are looked up at the time of the call, so ids for a new arrangement have to be
    // taken after the move that made it.
    QList<int64_t> Ids(std::initializer_list<int> ARows) const
    {
        QList<int64_t> ids;
        for (int row : ARows)
            ids << FList.QmFiles().RecordId(row);
        return ids;
    }
    // Gives the values as text: booleans read "true" or "false", numbers are decimal, and a field
    // without a value becomes an empty string.
    QStringList Column(const char* AField) const
    {
        QStringList values;
        for (int row = 0; row < FList.QmFiles().RecordCount(); ++row)
            values << Value(row, AField).toString();
        return values;
    }

    // Declared first and therefore destroyed last, so the folder outlives the tool double that was
    // set up in it.
    QTemporaryDir FDir;
    std::unique_ptr<test::TToolDouble> FDouble;
    QString FRoot;
    TFileList FList;
};

}  // namespace

TEST_F(FileListTest, AddedRowCarriesIdentificationChecksumAndDefaults)
{
    ASSERT_TRUE(FDouble->Control("fidtp.id=1000\nfidtp.name=Microsoft Word 2007\n"));
    const QString file = Make("report.docx", test::PatternBytes(3000));
    ASSERT_EQ(FList.DoAddFilesToList(file), 1);
    ASSERT_EQ(FList.QmFiles().RecordCount(), 1);

    struct TCase {
        const char* Field;
        QVariant Expected;
    };
    // A default QVariant marks a field that adding leaves without a value, such as the output
    // file's id and checksum.
    const TCase cases[] = {
        {"FOLDER_PATH", FRoot},
        {"FILE_NAME", "report.docx"},
        {"IS_FOLDER", false},
        {"PARENT_ID", 0},
        {"CHILD_ID", 1},
        {"IMAGE_ID", 2},
        {"ORDER", 1},
        {"STATE_IMAGE_ID", 2},
        {"FULL_PATH", file},
        {"FILE_SIZE_INT", QVariant::fromValue<qint64>(3000)},
        {"MINIMIZED_FILE_PATH", file},
        {"OPERATION_SUCCESS", true},
        {"CONVERT_FILE", true},
        {"CONVERTED", false},
        {"CONVERTED_FILE_NAME", QVariant()},
        {"FILE_ID", 1000},
        {"FILE_DISPLAY_ENGINE", "Microsoft Word 2007"},
        {"OUTPUT_FILE_ID", QVariant()},
        {"OUTPUT_FILE_DISPLAY_ENGINE", QVariant()},
        {"MD5_HASH", GetFileMD5(file)},
        {"MD5_OUT_HASH", QVariant()},
        {"PASSWORD_PROTECTED", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Value(0, c.Field), c.Expected) << c.Field;
    // The readable size is only required to be present; the exact number is checked through
    // FILE_SIZE_INT above.
    EXPECT_FALSE(Value(0, "FILE_SIZE").toString().isEmpty());
    EXPECT_EQ(FDouble->LoggedRoles(), QStringList{"fidtp"});
}

TEST_F(FileListTest, FilesAddedTogetherAreIdentifiedInOneRunLineForLine)
{
    ASSERT_TRUE(FDouble->Control("fidtp.id=1000\nfidtp.name=Microsoft Word 2007\n"));
    // The same path comes first and last. It must keep both places, because the tool's lines are
    // matched to the files by position.
    const QString text = Make("a.docx") + "\n" + Make("b c.docx") + "\n" + Make("a.docx");
    ASSERT_EQ(FList.DoAddFilesToList(text), 3);
    EXPECT_EQ(Column("FILE_ID"), (QStringList{"1000", "1000", "1000"}));
    EXPECT_EQ(Column("FILE_DISPLAY_ENGINE"),
              (QStringList{"Microsoft Word 2007", "Microsoft Word 2007", "Microsoft Word 2007"}));
    // A single entry means the answer for the whole group was accepted; a refused one would have
    // led to further runs.
    EXPECT_EQ(FDouble->LoggedRoles(), QStringList{"fidtp"});
}

// A list of paths takes each as it is: a line break or a trailing "\r" is
// part of the name, and blank entries are passed over.
TEST_F(FileListTest, AListOfPathsKeepsEachNameWhole)
{
    ASSERT_TRUE(FDouble->Control("fidtp.id=1000\nfidtp.name=Microsoft Word 2007\n"));
    const QStringList names{Make("two\nlines.docx"), Make("carriage\r"), Make("plain.docx")};
    // Five entries give three rows. Given as one text, the first name would fall apart at its line
    // break, so this call has to use the list form.
    ASSERT_EQ(FList.DoAddFilesToList(QStringList{names[0], "", " ", names[1], names[2]}), 3);
    EXPECT_EQ(Column("FULL_PATH"), names);
    EXPECT_EQ(Column("FILE_ID"), QStringList(3, "1000"));
}

TEST_F(FileListTest, ALongListIsIdentifiedInAsFewRunsAsItsCommandLinesAllow)
{
    // 500 names of 200 characters are more than one command line of the
    // tool carries: two runs, each answering its own files line for line.
    ASSERT_TRUE(FDouble->Control("fidtp.id=1000\nfidtp.name=Microsoft Word 2007\n"));
    QStringList files;
    // The number is padded with zeros to 195 characters and ".docx" makes it 200, which still fits
    // the 255 of FILE_NAME. The names alone come to 100,000 characters, before the folder in front
    // of each is counted.
    for (int i = 0; i < 500; ++i)
        files << Make(QStringLiteral("%1.docx").arg(i, 195, 10, QLatin1Char('0')), "x");
    ASSERT_EQ(FList.DoAddFilesToList(files.join('\n')), 500);
    EXPECT_EQ(Column("FILE_ID"), QStringList(500, "1000"));
    EXPECT_EQ(FDouble->LoggedRoles(), (QStringList{"fidtp", "fidtp"}));
}

TEST_F(FileListTest, AnAnswerThatIsNotLineForLineIsAskedAgainPerFile)
{
    // The tool's answer names another file: none of the group is taken from
    // it, and each file gets a run of its own.
    ASSERT_TRUE(FDouble->Control("fidtp.stdout=File : /elsewhere - ID : 1000 - File type name:  Word\n"));
    const QString text = Make("a.docx") + "\n" + Make("b.docx");
    ASSERT_EQ(FList.DoAddFilesToList(text), 2);
    // One run for the pair, then one for each of its two files.
    EXPECT_EQ(FDouble->LoggedRoles(), (QStringList{"fidtp", "fidtp", "fidtp"}));
}

TEST_F(FileListTest, FoldersAreScannedRecursivelyAndBlankOrFolderOnlyLinesSkipped)
{
    Make("tree/a.txt");
    Make("tree/sub/b.txt");
    Make("tree/sub/deeper/c.txt");
    const QString single = Make("single.odt");
    // In turn: an empty line, a folder whose line ends in "\r", a line of blanks, a file, and a
    // folder path that does not exist. The folder yields three rows and the file one, so four are
    // expected; the other lines yield nothing and raise no count.
    const QString text = "\n" + FRoot + "tree\r\n   \n" + single + "\n" + FRoot + "nowhere/\n";
    EXPECT_EQ(FList.DoAddFilesToList(text), 4);
    QStringList names = Column("FILE_NAME");
    EXPECT_EQ(names.size(), 4);
    // Rows follow the order of the lines, so the file named after the folder comes last. Within a
    // folder no scan order is promised, which is why the names are sorted before they are
    // compared.
    EXPECT_EQ(names.last(), "single.odt");
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.txt", "b.txt", "c.txt", "single.odt"}));
    // The folders that were walked get no row of their own.
    for (const QString& isFolder : Column("IS_FOLDER"))
        EXPECT_EQ(isFolder, "false");
    EXPECT_EQ(Column("ORDER"), (QStringList{"1", "2", "3", "4"}));
}

TEST_F(FileListTest, MissingFileIsAddedWithUnknownSizeAndChecksumMessage)
{
    const QString missing = FRoot + "gone.pdf";
    ASSERT_TRUE(FDouble->Control("fidtp.stdout=\n"));  // the tool says nothing
    ASSERT_EQ(FList.DoAddFilesToList(missing), 1);
    // A missing file still gets its row: size 0 shown as "Unknown", id 0 and no type name.
    // MD5_HASH then holds a message that names the file, so a filled cell is not proof of a
    // digest.
    EXPECT_EQ(Value(0, "FILE_SIZE_INT").toLongLong(), 0);
    EXPECT_EQ(Value(0, "FILE_SIZE").toString(), "Unknown");
    EXPECT_EQ(Value(0, "FILE_ID").toInt(), 0);
    EXPECT_TRUE(Value(0, "FILE_DISPLAY_ENGINE").isNull());
    EXPECT_TRUE(Value(0, "MD5_HASH").toString().contains("gone.pdf"));
    EXPECT_FALSE(Value(0, "PASSWORD_PROTECTED").toBool());
}

// Files added together have their checksums and encryption probes worked out
// ahead of their rows: every row still carries what adding its file alone
// gives, and the probe remembered for each file is the one a fresh probe
// answers (an encrypted file, a damaged one, one that starts after junk).
TEST_F(FileListTest, RowsAddedTogetherCarryWhatEachFileAddedAloneGives)
{
    ASSERT_TRUE(FDouble->Control("fidtp.id=1557\nfidtp.name=Adobe Portable Document Format (PDF)\n"));
    const QByteArray page = QByteArray::fromStdString(zembra::peer::MinimalPDF("0 0 1 rg 10 10 50 50 re f"));
    const QString plain = Make("plain.pdf", page);
    const QString secret = FRoot + "secret.pdf";
    ASSERT_TRUE(DoEncryptPDFFile(plain, secret, "owner", "user", 2));
    const QString damaged = Make("damaged.pdf", "%PDF-1.4\n%%EOF\n");
    const QString junk = Make("junk.pdf", "junk\n" + page);
    const QString notPDF = Make("text.pdf", "no header here");
    // The encrypted file appears twice and the last path does not exist, so work done ahead must
    // still reach the right row with duplicates and failures among the files.
    const QStringList files{plain, secret, damaged, junk, notPDF, secret, FRoot + "gone.pdf"};
    // Starts with nothing remembered, so the rows show what this call finds and not what making
    // the files may have left behind.
    TFileFacts::ForgetAll();
    ASSERT_EQ(FList.DoAddFilesToList(files), files.size());
    QStringList together;
    for (int row = 0; row < files.size(); ++row)
        together << Value(row, "MD5_HASH").toString() + " " + Value(row, "PASSWORD_PROTECTED").toString();
    // Collected before the facts are forgotten below; afterwards these calls would probe the files
    // anew and the comparison would show nothing.
    QList<TPDFProbe> remembered;
    for (const QString& file : files)
        remembered << IsPDFEncrypted(file);

    // Otherwise the second list could answer from what the first one found, and the two would
    // agree without any work being repeated.
    TFileFacts::ForgetAll();
    TFileList alone;
    for (const QString& file : files)
        ASSERT_EQ(alone.DoAddFilesToList(QStringList{file}), 1);
    const TMemTable& table = alone.QmFiles();
    for (int row = 0; row < files.size(); ++row) {
        SCOPED_TRACE(files[row].toStdString());
        const auto value = [&](const char* AField) {
            return table.RecordValue(row, table.FieldByName(QString::fromLatin1(AField)).Index()).toString();
        };
        EXPECT_EQ(together[row], value("MD5_HASH") + " " + value("PASSWORD_PROTECTED"));
        // Forgotten again for every row, so the probe on the next line has to open the file
        // itself.
        TFileFacts::ForgetAll();
        const TPDFProbe fresh = IsPDFEncrypted(files[row]);
        EXPECT_EQ(remembered[row].Encrypted, fresh.Encrypted);
        EXPECT_EQ(remembered[row].Code, fresh.Code);
    }
    // Ties the encrypted file's row to known values, since two lists that were wrong in the same
    // way would still agree with each other.
    EXPECT_EQ(together[1], GetFileMD5(secret) + " true");
}

TEST_F(FileListTest, PathsThatDoNotFitAreRefusedNeverCut)
{
    // The folder's own name already fills PathWidth, so with the root before it the path is too
    // long. The file name below is over its limit by a single character.
    const QString longFolder = FRoot + QString(TFileList::PathWidth, u'd') + "/";
    const QString longName = FRoot + QString(TFileList::NameWidth + 1, u'n');
    const QString fits = Make("fits.txt");
    // Neither long path exists on disk, but that alone would not keep them out, as a missing file
    // is given a row. They are refused for their length, each with a message.
    EXPECT_EQ(FList.DoAddFilesToList(longFolder + "x.txt\n" + longName + "\n" + fits), 1);
    EXPECT_EQ(FList.Messages().size(), 2);
    EXPECT_EQ(Column("FULL_PATH"), QStringList{fits});
    // Refused paths use up no number: the file that fits, third in the text, is still 1, and so is
    // the counter.
    EXPECT_EQ(Value(0, "CHILD_ID").toInt(), 1);
    EXPECT_EQ(FList.FOrderCount, 1);
}

TEST_F(FileListTest, SameFileTwiceRemoveRenumberAndClear)
{
    const QString file = Make("a.txt");
    FList.DoAddFilesToList(file + "\n" + file);
    EXPECT_EQ(Column("CHILD_ID"), (QStringList{"1", "2"}));
    FList.DoAddFilesToList(file + "\n" + file + "\n" + file);
    ASSERT_EQ(FList.QmFiles().RecordCount(), 5);

    // Takes out the second and third of five rows. ORDER is the position and closes up to 1, 2, 3;
    // CHILD_ID belongs to the row, so 1, 4 and 5 stay and the gap remains.
    FList.DoRemoveRows(Ids({1, 2}));
    EXPECT_EQ(Column("ORDER"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Column("CHILD_ID"), (QStringList{"1", "4", "5"}));

    FList.DoClearRows();
    EXPECT_EQ(FList.QmFiles().RecordCount(), 0);
    // Clearing also restarts the counter: the next file gets 1, not 6.
    FList.DoAddFilesToList(file);
    EXPECT_EQ(Column("CHILD_ID"), QStringList{"1"});
}

TEST_F(FileListTest, CheckingMovingAndTheConversionList)
{
    QStringList files;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"})
        files << Make(name);
    FList.DoAddFilesToList(files.join('\n'));

    FList.DoCheckFiles(false, Ids({2}));  // one selected row: every row
    QStringList conversion;
    // With no row checked there is nothing to convert, and the call reports that by returning
    // false.
    EXPECT_FALSE(FList.DoBuildConversionList(conversion));
    FList.DoCheckFiles(true, Ids({0, 2, 4}));  // three selected: only those
    EXPECT_EQ(Column("CONVERT_FILE"), (QStringList{"true", "false", "true", "false", "true"}));

    // Rows 1 and 5 (display order kept among them) go before row 3.
    FList.DoMoveRows(Ids({4, 0}), FList.QmFiles().RecordId(2));
    // The ids were passed as 5.txt, 1.txt, yet 1.txt lands first: the order on display decides,
    // not the order of selection. Without the two rows the list is 2, 3, 4, and they go in ahead
    // of 3.
    EXPECT_EQ(Column("FILE_NAME"), (QStringList{"2.txt", "1.txt", "5.txt", "3.txt", "4.txt"}));
    EXPECT_EQ(Column("ORDER"), (QStringList{"1", "2", "3", "4", "5"}));
    // A drop on the last row places after it.
    FList.DoMoveRows(Ids({0}), FList.QmFiles().RecordId(4));
    // 2.txt leaves the top and ends up behind 4.txt. Going before the target, as in the move
    // above, would have left no way to reach the end of the list.
    EXPECT_EQ(Column("FILE_NAME"), (QStringList{"1.txt", "5.txt", "3.txt", "4.txt", "2.txt"}));

    ASSERT_TRUE(FList.DoBuildConversionList(conversion));
    QStringList expected;
    // The checked files 1.txt, 5.txt and 3.txt now stand in the first three rows. The check marks
    // moved with their rows, and the conversion list holds record ids as text in display order.
    for (int row : {0, 1, 2})
        expected << QString::number(FList.QmFiles().RecordId(row));
    EXPECT_EQ(conversion, expected);

    TFileList empty;
    EXPECT_FALSE(empty.DoBuildConversionList(conversion));
}

TEST_F(FileListTest, PasswordCellsBecomeCurrentPasswords)
{
    // Starting from "none" tells a callback that was never called from one called with an empty
    // password.
    QString user = "none";
    QString owner = "none";
    FList.OnUserPassword = [&](const QString& A) { user = A; };
    FList.OnOwnerPassword = [&](const QString& A) { owner = A; };
    FList.DoAddFilesToList(Make("a.pdf") + "\n" + Make("b.pdf"));
    EXPECT_EQ(user, "none");  // blank cells change nothing

    TMemTable& table = FList.QmFiles();
    table.First();
    table.Edit();
    table.FieldByName("USER_PASSWORD").SetAsString("u1");
    table.Post();
    EXPECT_EQ(user, "u1");
    // Goes over the second row, whose cell is blank, and back again; the blank must not replace
    // the password in use.
    table.Next();
    table.First();
    EXPECT_EQ(user, "u1");
    // Reports the edited value through the callback without an Edit and Post on the table, and the
    // field name selects which of the two callbacks is called.
    FList.DoPasswordCellEdited("OWNER_PASSWORD", "o2");
    EXPECT_EQ(owner, "o2");
}

TEST_F(FileListTest, SavedListOpensWithTheSameRowsAndBlankPasswords)
{
    FList.DoAddFilesToList(Make("a.docx") + "\n" + Make("b ü.txt"));
    TMemTable& table = FList.QmFiles();
    table.First();
    table.Edit();
    // Both passwords contain "secret", so one search of the saved bytes covers the two fields.
    table.FieldByName("USER_PASSWORD").SetAsString("secret-user");
    table.FieldByName("OWNER_PASSWORD").SetAsString("secret-owner");
    table.Post();

    const QString dat = FDir.path() + "/list.dat";
    QString error;
    ASSERT_TRUE(FList.DoSaveFileListDataFile(dat, &error)) << error.toStdString();
    const QByteArray bytes = test::ReadFileBytes(dat);
    EXPECT_FALSE(bytes.contains("secret"));
    EXPECT_EQ(table.FieldByName("USER_PASSWORD").AsString(), "secret-user");  // memory keeps them

    // The stream's header: "Ver", the version, then the field descriptors.
    ASSERT_GT(bytes.size(), 15);
    EXPECT_EQ(bytes.left(3), "Ver");
    // The field count starts at byte 11, after the three letters and eight more bytes. It takes
    // four bytes itself, which is why the file must be longer than 15.
    QDataStream in(bytes.mid(11));
    // QDataStream reads big-endian unless told otherwise; a stored count of 1 would come out as
    // 16777216.
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 count = 0;
    in >> count;
    ASSERT_EQ(count, table.FieldCount());
    struct TDescriptor {
        const char* Name;
        int16_t Type;
        int32_t Size;
    };
    const TDescriptor firstFields[] = {
        {"FOLDER_PATH", 1, 4096}, {"FILE_NAME", 1, 255}, {"IS_FOLDER", 5, 2}, {"PARENT_ID", 3, 4},
        {"CHILD_ID", 3, 4},       {"IMAGE_ID", 2, 2},    {"ORDER", 3, 4},     {"STATE_IMAGE_ID", 3, 4},
        {"FULL_PATH", 1, 4096},
    };
    // The descriptors follow one another without separators, so every read must take exactly its
    // share: four bytes of size, two of type, two of name length, then the name. One wrong width
    // would shift all the fields after it.
    for (const TDescriptor& d : firstFields) {
        qint32 size = 0;
        qint16 type = 0;
        qint16 length = 0;
        in >> size >> type >> length;
        QByteArray name(length, '\0');
        in.readRawData(name.data(), length);
        // The stored length may include a closing zero byte, so the name is cut at the first one,
        // or taken whole if there is none.
        EXPECT_EQ(name.left(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0')), QByteArray(d.Name));
        EXPECT_EQ(type, d.Type) << d.Name;
        EXPECT_EQ(size, d.Size) << d.Name;
    }

    TFileList reopened;
    // Set to a value that two rows could not produce, to show that opening a list leaves the
    // counter alone. The file added at the end then gets 8, where a counter taken from the rows
    // would give 3.
    reopened.FOrderCount = 7;
    ASSERT_TRUE(reopened.DoOpenFileListDataFile(dat, &error)) << error.toStdString();
    EXPECT_EQ(reopened.FOrderCount, 7);
    ASSERT_EQ(reopened.QmFiles().RecordCount(), 2);
    for (int row = 0; row < 2; ++row)
        for (int f = 0; f < table.FieldCount(); ++f) {
            const QString name = table.Fields(f).FieldName();
            // The table in memory still holds the typed passwords, so for those fields the
            // expected value is an empty one instead of the table's.
            const QVariant expected =
                TFileList::PasswordFields().contains(name) ? QVariant() : table.RecordValue(row, f);
            EXPECT_EQ(reopened.QmFiles().RecordValue(row, f), expected) << name.toStdString();
        }
    // Adding after opening continues from the counter.
    reopened.DoAddFilesToList(Make("c.txt"));
    EXPECT_EQ(reopened.QmFiles().RecordValue(2, table.FieldByName("CHILD_ID").Index()).toInt(), 8);
}

TEST_F(FileListTest, DamagedListFileFailsWithAMessageAndKeepsTheRows)
{
    FList.DoAddFilesToList(Make("a.txt"));
    const QString dat = FDir.path() + "/list.dat";
    ASSERT_TRUE(FList.DoSaveFileListDataFile(dat));
    const QByteArray good = test::ReadFileBytes(dat);

    // Bytes 11 to 14 are the little-endian field count. FF FF FF 7F makes it 2147483647, far more
    // fields than the file has bytes for, and opening has to fail on it with a message.
    QByteArray hugeCount = good;
    hugeCount[11] = '\xff';
    hugeCount[12] = '\xff';
    hugeCount[13] = '\xff';
    hugeCount[14] = '\x7f';
    // An empty file, the tag alone, a cut five bytes into the first descriptor, a wrong tag before
    // otherwise good data, and the huge count.
    const QByteArray damaged[] = {QByteArray(), "Ver", good.left(20), "XYZ" + good.mid(3), hugeCount};
    // One list takes all the failed attempts, so its row must survive every one of them; a reader
    // that cleared the table before checking the file would lose it.
    TFileList other;
    other.DoAddFilesToList(Make("keep.txt"));
    for (const QByteArray& bytes : damaged) {
        const QString path = FDir.path() + "/damaged.dat";
        test::WriteFile(path, bytes);
        QString error;
        EXPECT_FALSE(other.DoOpenFileListDataFile(path, &error)) << bytes.size();
        EXPECT_FALSE(error.isEmpty());
        ASSERT_EQ(other.QmFiles().RecordCount(), 1);
        // Field 1 is FILE_NAME, the second in the stored order.
        EXPECT_EQ(other.QmFiles().RecordValue(0, 1).toString(), "keep.txt");
    }
    QString error;
    EXPECT_FALSE(other.DoOpenFileListDataFile(FDir.path() + "/absent.dat", &error));
    EXPECT_FALSE(error.isEmpty());
}

// The bytes of a saved two-row list are fixed (tests/fixtures/filelist/
// two-rows.dat); the typed passwords never reach them, and the file opens
// again to the same rows with blank passwords.
TEST(FileListGolden, SmallListBytes)
{
    // The rows are written field by field instead of being added from disk, so no temporary path,
    // tool answer or real checksum gets into the bytes.
    TFileList list;
    TMemTable& table = list.QmFiles();
    struct TRow {
        const char* Folder;
        const char* Name;
        int64_t Size;
        const char* User;
    };
    // The second row covers a folder name outside ASCII, a size of 0 and blank passwords.
    const TRow rows[] = {
        {"/data/in/", "report.docx", 12345, "typed-user"},
        {"/data/in/ü/", "notes.odt", 0, ""},
    };
    int order = 0;
    for (const TRow& r : rows) {
        ++order;
        table.Append();
        // Writes to the record that Append has just opened; the values become a row with the Post
        // at the end of the loop.
        auto set = [&](const char* AField, const QVariant& AValue) { table.FieldByName(AField).SetValue(AValue); };
        set("FOLDER_PATH", QString::fromUtf8(r.Folder));
        set("FILE_NAME", QString::fromUtf8(r.Name));
        set("FULL_PATH", QString::fromUtf8(r.Folder) + QString::fromUtf8(r.Name));
        set("IS_FOLDER", false);
        set("PARENT_ID", 0);
        set("CHILD_ID", order);
        set("IMAGE_ID", 2);
        set("ORDER", order);
        set("STATE_IMAGE_ID", 2);
        set("FILE_SIZE_INT", QVariant::fromValue<qint64>(r.Size));
        set("CONVERT_FILE", true);
        set("CONVERTED", order == 1);
        set("FILE_ID", 1101);
        set("MD5_HASH", "0123456789abcdef0123456789abcdef");
        set("USER_PASSWORD", QString::fromUtf8(r.User));
        set("OWNER_PASSWORD", order == 1 ? "typed-owner" : "");
        table.Post();
    }
    QTemporaryDir dir;
    const QString saved = dir.path() + "/list.dat";
    QString error;
    ASSERT_TRUE(list.DoSaveFileListDataFile(saved, &error)) << error.toStdString();
    const QByteArray bytes = test::ReadFileBytes(saved);
    const QByteArray golden = test::ReadFileBytes(QString::fromUtf8(TREVALO_FIXTURES_DIR) + QStringLiteral("/filelist/two-rows.dat"));
    // Checked apart from the comparison below, so it holds whatever the golden file contains.
    EXPECT_FALSE(bytes.contains("typed"));
    if (bytes != golden) {
        // QFile::copy does not overwrite, so a result left by an earlier run has to go first, or
        // the old bytes would be mistaken for the new ones.
        QFile::remove(QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/two-rows.actual.dat"));
        QFile::copy(saved, QString::fromUtf8(TREVALO_BUILD_DIR) + QStringLiteral("/two-rows.actual.dat"));
        ADD_FAILURE() << "saved bytes differ from the golden file; see " << TREVALO_BUILD_DIR << "/two-rows.actual.dat";
    }

    TFileList reopened;
    // Opens the golden file, not the one just saved, so reading the fixed format is tested even
    // when the written bytes differ.
    ASSERT_TRUE(reopened.DoOpenFileListDataFile(QString::fromUtf8(TREVALO_FIXTURES_DIR) + QStringLiteral("/filelist/two-rows.dat"), &error))
        << error.toStdString();
    ASSERT_EQ(reopened.QmFiles().RecordCount(), 2);
    for (int row = 0; row < 2; ++row)
        for (int f = 0; f < table.FieldCount(); ++f) {
            const QString name = table.Fields(f).FieldName();
            const QVariant expected =
                TFileList::PasswordFields().contains(name) ? QVariant() : table.RecordValue(row, f);
            EXPECT_EQ(reopened.QmFiles().RecordValue(row, f), expected) << name.toStdString();
        }
}
