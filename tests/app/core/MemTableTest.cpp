/*
 * Checks TMemTable from three sides: its byte stream, its field values and its record handling.
 * The stream tests compare the writer with bytes built by hand, then load good, foreign and
 * damaged streams and look at the records that result. The field and event tests follow a value
 * from Append or Edit through setting and validation to Post or Cancel. Loading works on a closed
 * table, while appending needs Open first. Reading all rows moves the table's current record, so
 * tests call First before they look at single records again.
 */
#include "app/core/MemTable.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <cstring>
#include <limits>

using namespace trevalo;

namespace {

// Builds table stream bytes by hand, independent of the writer.
class TStreamBuilder {
public:
    TStreamBuilder() = default;
    explicit TStreamBuilder(QByteArray ABytes) : FBytes(std::move(ABytes)) {}
    // Writes 3 + 8 + 4 = 15 bytes. ACount is the number of descriptors that follow, not the number
    // of records, and is not checked here, so damaged headers can be built too.
    TStreamBuilder& Header(int32_t ACount)
    {
        FBytes.append("Ver", 3);
        FBytes.append("\x8F\xC2\xF5\x28\x5C\x8F\xFE\x3F", 8);
        return I32(ACount);
    }
    // The name length counts the closing zero byte. A descriptor takes 8 bytes plus the name plus
    // one, so "T" needs 10.
    TStreamBuilder& Descriptor(int32_t ASize, int16_t AType, const QByteArray& AName)
    {
        I32(ASize);
        I16(AType);
        I16(static_cast<int16_t>(AName.size() + 1));
        FBytes.append(AName);
        FBytes.append('\0');
        return *this;
    }
    // A filled text is a presence byte, a length and the bytes. The length counts bytes, not
    // characters. Callers write an empty text as a lone Byte(0), with no length after it.
    TStreamBuilder& Text(const QByteArray& AText)
    {
        Byte(1);
        I32(static_cast<int32_t>(AText.size()));
        FBytes.append(AText);
        return *this;
    }
    TStreamBuilder& Byte(uint8_t AValue)
    {
        FBytes.append(static_cast<char>(AValue));
        return *this;
    }
    // The cast to the unsigned type of the same width keeps the sign bits from spreading into
    // higher bytes: I32(-5) gives FB FF FF FF.
    TStreamBuilder& I16(int16_t AValue) { return LE(static_cast<uint16_t>(AValue), 2); }
    TStreamBuilder& I32(int32_t AValue) { return LE(static_cast<uint32_t>(AValue), 4); }
    TStreamBuilder& I64(int64_t AValue) { return LE(static_cast<uint64_t>(AValue), 8); }
    TStreamBuilder& Raw(const QByteArray& ABytes)
    {
        FBytes.append(ABytes);
        return *this;
    }
    QByteArray Bytes() const { return FBytes; }

private:
    // Shifting puts the lowest byte first whatever the machine's own byte order is, so I16(256)
    // gives 00 01.
    TStreamBuilder& LE(uint64_t AValue, int ASize)
    {
        for (int i = 0; i < ASize; ++i)
            FBytes.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
        return *this;
    }
    QByteArray FBytes;
};

// A table with one field of every type the stream knows.
void AddAllTypes(TMemTable& ATable)
{
    ATable.AddField("Name", TMemFieldType::String, 12);
    ATable.AddField("Small", TMemFieldType::Smallint);
    ATable.AddField("Count", TMemFieldType::Integer);
    ATable.AddField("Flag", TMemFieldType::Boolean);
    ATable.AddField("Big", TMemFieldType::Largeint);
    ATable.AddField("Notes", TMemFieldType::Memo);
    ATable.AddField("Data", TMemFieldType::Blob);
}

// Values go in by field order. The table must be open, and a shorter list leaves the remaining
// fields of the new record unset. Post ends the edit and the posted record stays current.
void AppendRow(TMemTable& ATable, const QList<QVariant>& AValues)
{
    ATable.Append();
    for (int i = 0; i < AValues.size(); ++i)
        ATable.Fields(i).SetValue(AValues[i]);
    ATable.Post();
}

// Reads the current record only and does not move the table.
QList<QVariant> Row(const TMemTable& ATable)
{
    QList<QVariant> values;
    for (int i = 0; i < ATable.FieldCount(); ++i)
        values.append(ATable.Fields(i).Value());
    return values;
}

// Walks the table itself rather than a copy, so the current record is lost and the table stands at
// its end afterwards.
QList<QList<QVariant>> AllRows(TMemTable& ATable)
{
    QList<QList<QVariant>> rows;
    for (ATable.First(); !ATable.Eof(); ATable.Next())
        rows.append(Row(ATable));
    return rows;
}

}  // namespace

TEST(MemTableStream, EveryFieldTypeNullAndNonNullReadsBackEqual)
{
    TMemTable source("Source");
    AddAllTypes(source);
    source.Open();
    // The text mixes characters of one, two, three and four UTF-8 bytes, and its 8 characters stay
    // within the width of 12, so nothing may be cut.
    const QString name = QString::fromUtf8("Zoë 文書 \xF0\x9F\x98\x80");
    // The length is given because the first byte is zero and would otherwise end the array at
    // once.
    const QByteArray blob("\x00\x01\xFF\x80zz", 6);
    // The number fields get their lowest values here and their highest in the third row, which
    // would show a lost sign or a value narrowed on the way.
    AppendRow(source, {name, -32768, std::numeric_limits<int32_t>::min(), true,
                       QVariant::fromValue<qint64>(std::numeric_limits<int64_t>::min()),
                       QString::fromUtf8("line 1\r\nligne 2 é").toUtf8(), blob});
    AppendRow(source, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    AppendRow(source, {"x", 32767, std::numeric_limits<int32_t>::max(), false,
                       QVariant::fromValue<qint64>(std::numeric_limits<int64_t>::max()), QVariant(), QVariant()});

    const QByteArray bytes = source.SaveToBytes();

    // The target has the same fields but is never opened by the test; loading has to make it
    // readable.
    TMemTable target("Target");
    AddAllTypes(target);
    QString error;
    ASSERT_TRUE(target.LoadFromBytes(bytes, &error)) << error.toStdString();
    EXPECT_EQ(AllRows(target), AllRows(source));
    EXPECT_EQ(target.RecordCount(), 3);

    // Both tables stand at their end after the comparison above, so the single checks start again
    // from the first record.
    target.First();
    EXPECT_EQ(target.FieldByName("Name").AsString(), name);
    EXPECT_EQ(target.FieldByName("Data").AsBytes(), blob);
    target.Next();
    for (int i = 0; i < target.FieldCount(); ++i)
        EXPECT_TRUE(target.Fields(i).IsNull()) << i;
    target.Next();
    // A stored false must stay apart from no value. Only the presence byte tells them apart, as
    // both have zero value bytes.
    EXPECT_FALSE(target.FieldByName("Flag").IsNull());
    EXPECT_FALSE(target.FieldByName("Flag").AsBoolean());

    // Written again, the loaded table gives the same bytes.
    EXPECT_EQ(target.SaveToBytes(), bytes);
}

TEST(MemTableStream, WriterBytesAreExact)
{
    TMemTable table;
    table.AddField("Key", TMemFieldType::String, 5);
    table.AddField("N", TMemFieldType::Integer);
    table.AddField("B", TMemFieldType::Boolean);
    table.AddField("M", TMemFieldType::Memo);
    table.Open();
    AppendRow(table, {"ab", 7, true, QByteArray("hi")});
    // An all-empty record shows which types keep their place: numbers and booleans still write
    // zero value bytes after the presence byte, an empty text is one byte, and an empty memo is a
    // zero length.
    AppendRow(table, {QVariant(), QVariant(), QVariant(), QVariant()});

    // Record 1 takes 7 bytes for the text (1 + 4 + 2), 5 for the integer, 3 for the boolean and 6
    // for the memo. A boolean value is two bytes wide, and a memo has a length but no presence
    // byte.
    const QByteArray expected = TStreamBuilder()
                                    .Header(4)
                                    .Descriptor(5, 1, "Key")
                                    .Descriptor(4, 3, "N")
                                    .Descriptor(2, 5, "B")
                                    .Descriptor(0, 14, "M")
                                    // record 1
                                    .Text("ab").Byte(1).I32(7).Byte(1).I16(1).I32(2).Raw("hi")
                                    // record 2: empty values, the value bytes still follow
                                    .Byte(0).Byte(0).I32(0).Byte(0).I16(0).I32(0)
                                    .Bytes();
    // Comparing as spaced hex makes a failure show which byte differs.
    EXPECT_EQ(table.SaveToBytes().toHex(' '), expected.toHex(' '));
    EXPECT_EQ(table.SaveToBytes().mid(3, 8), QByteArray("\x8F\xC2\xF5\x28\x5C\x8F\xFE\x3F", 8));
}

TEST(MemTableStream, FieldsWrittenEmptyOnRequest)
{
    TMemTable table;
    table.AddField("USER_PASSWORD", TMemFieldType::String, 32);
    table.AddField("OTHER", TMemFieldType::String, 32);
    table.Open();
    AppendRow(table, {"secret", "kept"});
    // The field is named in lower case and still matches. It keeps its descriptor in the stream
    // and only its value is dropped, so a reader with the same fields finds it empty.
    const QByteArray bytes = table.SaveToBytes({"user_password"});
    EXPECT_FALSE(bytes.contains("secret"));

    TMemTable back;
    back.AddField("USER_PASSWORD", TMemFieldType::String, 32);
    back.AddField("OTHER", TMemFieldType::String, 32);
    ASSERT_TRUE(back.LoadFromBytes(bytes));
    back.First();
    EXPECT_TRUE(back.FieldByName("USER_PASSWORD").IsNull());
    EXPECT_EQ(back.FieldByName("OTHER").AsString(), "kept");
    table.First();
    EXPECT_EQ(table.FieldByName("USER_PASSWORD").AsString(), "secret");  // memory keeps it
}

// Skipping a field still means consuming its exact bytes by the stored type. One byte too few in
// any skipped field would shift TITLE, which is read last, and spoil the next record as well.
TEST(MemTableStream, ReadingRules)
{
    // The stream has fields the table lacks (of every type, to be skipped), a
    // name in another case, an over-long text; the table has a field the stream lacks.
    const QByteArray bytes = TStreamBuilder()
                                 .Header(8)
                                 .Descriptor(10, 1, "LostText")
                                 .Descriptor(2, 2, "lostsmall")
                                 .Descriptor(4, 3, "LostInt")
                                 .Descriptor(2, 5, "LostBool")
                                 .Descriptor(8, 21, "LostBig")
                                 .Descriptor(0, 13, "LostBlob")
                                 .Descriptor(0, 14, "LostMemo")
                                 .Descriptor(30, 1, "TITLE")
                                 // record 1
                                 .Text("skip me").Byte(1).I16(5).Byte(1).I32(6).Byte(1).I16(1).Byte(1).I64(9)
                                 .I32(3).Raw("abc").I32(0)
                                 .Text("abcdefghijklmnopqrstuvwxyz")
                                 // record 2
                                 .Byte(0).Byte(0).I16(0).Byte(0).I32(0).Byte(0).I16(0).Byte(0).I64(0).I32(0).I32(0)
                                 .Text("short")
                                 .Bytes();

    TMemTable table;
    table.AddField("Title", TMemFieldType::String, 10);
    table.AddField("Missing", TMemFieldType::Integer);
    table.Open();
    // This record must be gone after loading: the count of 2 below comes from the stream alone, so
    // loading replaces records and does not add to them.
    AppendRow(table, {"old", 1});
    table.First();
    // Kept to show that a loaded record does not take over the identity of the one it replaces.
    const int64_t oldId = table.RecId();

    ASSERT_TRUE(table.LoadFromBytes(bytes));
    ASSERT_EQ(table.RecordCount(), 2);
    table.First();
    // The table's width of 10 decides here, not the 30 stored in the stream's descriptor.
    EXPECT_EQ(table.FieldByName("Title").AsString(), "abcdefghij");  // cut to the width
    EXPECT_TRUE(table.FieldByName("Missing").IsNull());
    EXPECT_NE(table.RecId(), oldId);
    const int64_t firstId = table.RecId();
    table.Next();
    EXPECT_EQ(table.FieldByName("Title").AsString(), "short");
    EXPECT_NE(table.RecId(), firstId);
}

// Bytes are read by the type in the stream and only then turned into the table's type: the integer
// 42 becomes the text "42", and the text "17" becomes the number 17.
TEST(MemTableStream, StoredTypeDifferentFromTableConverts)
{
    const QByteArray bytes = TStreamBuilder()
                                 .Header(2)
                                 .Descriptor(4, 3, "A")
                                 .Descriptor(8, 1, "B")
                                 .Byte(1).I32(42).Text("17")
                                 .Byte(1).I32(1).Text("x1")
                                 .Bytes();
    TMemTable table;
    table.AddField("A", TMemFieldType::String, 8);
    table.AddField("B", TMemFieldType::Integer);
    // A value that cannot be converted empties its own field. It does not fail the load or drop
    // the record.
    ASSERT_TRUE(table.LoadFromBytes(bytes));
    table.First();
    EXPECT_EQ(table.FieldByName("A").AsString(), "42");
    EXPECT_EQ(table.FieldByName("B").AsInteger(), 17);
    table.Next();
    EXPECT_TRUE(table.FieldByName("B").IsNull());  // not a number: left empty
}

// Damage is handled in two ways. A header or descriptor that cannot be read fails the load and
// keeps the old records. Damage inside the records ends the reading without an error, and the
// complete records before it are kept.
TEST(MemTableStream, DamagedInput)
{
    const QByteArray good = TStreamBuilder()
                                .Header(2)
                                .Descriptor(8, 1, "T")
                                .Descriptor(4, 3, "N")
                                .Text("one").Byte(1).I32(1)
                                .Text("two").Byte(1).I32(2)
                                .Bytes();
    // Two descriptors of 10 bytes each after the 15 leading bytes give 35.
    const qsizetype headerSize = 15 + (8 + 2) + (8 + 2);
    // Presence byte, length and three letters make 8, and the number with its presence byte adds
    // 5, so a record is 13 bytes and the whole stream is 35 + 26 = 61.
    const qsizetype recordSize = 1 + 4 + 3 + 1 + 4;

    struct TCase {
        const char* Name;
        QByteArray Bytes;
        bool Ok;          // false: "The data is incorrect", table untouched
        int Records;      // when Ok
    };
    // One byte more than the longest accepted name. The limit includes the closing zero, so the
    // accepted case below uses 254 letters and a zero.
    const QByteArray longName(256, 'n');
    // The cuts are offsets into the 61 bytes: 13 leaves two of the four count bytes, 24 leaves
    // nine of the first descriptor's ten, and 35 + 13 + 9 = 57 ends right after the second
    // number's presence byte. Huge counts and lengths must be checked against the bytes left
    // before they are used. Without descriptors a record would take no bytes, so trailing bytes
    // must give no records instead of a loop that never advances.
    const std::vector<TCase> cases = {
        {"empty", QByteArray(), false, 0},
        {"no Ver", QByteArray("Vex").append(good.mid(3)), false, 0},
        {"cut in the version", good.left(7), false, 0},
        {"cut in the count", good.left(13), false, 0},
        {"negative count", TStreamBuilder().Header(-1).Bytes(), false, 0},
        {"count beyond the bytes", TStreamBuilder().Header(0x7FFFFFFF).Descriptor(8, 1, "T").Bytes(), false, 0},
        {"cut in a descriptor", good.left(15 + 9), false, 0},
        {"name length 256", TStreamBuilder().Header(1).I32(8).I16(1).I16(256).Raw(longName).Bytes(), false, 0},
        {"name length beyond the bytes", TStreamBuilder().Header(1).I32(8).I16(1).I16(200).Raw("ab").Bytes(), false, 0},
        {"unknown type", TStreamBuilder().Header(1).Descriptor(8, 7, "T").Byte(1).Bytes(), false, 0},
        {"name of 255 is fine", TStreamBuilder().Header(1).I32(8).I16(1).I16(255).Raw(QByteArray(254, 'n')).Raw(QByteArray(1, '\0')).Bytes(), true, 0},
        {"header only", good.left(headerSize), true, 0},
        {"whole", good, true, 2},
        {"second record cut in its text", good.left(headerSize + recordSize + 3), true, 1},
        {"second record cut in its number", good.left(headerSize + recordSize + 9), true, 1},
        {"second record one byte short", good.left(good.size() - 1), true, 1},
        {"first record cut", good.left(headerSize + 1), true, 0},
        {"negative text length",
         TStreamBuilder(good.left(headerSize)).Byte(1).I32(-5).Raw("abcdefghijkl").Bytes(), true, 0},
        {"text length beyond the bytes",
         TStreamBuilder(good.left(headerSize)).Byte(1).I32(0x7FFFFFF0).Raw("abc").Bytes(), true, 0},
        {"no descriptors, trailing bytes", TStreamBuilder().Header(0).Raw("garbage").Bytes(), true, 0},
        {"negative blob length",
         TStreamBuilder().Header(1).Descriptor(0, 13, "T").I32(2).Raw("ab").I32(-1).Raw("zzzz").Bytes(), true, 1},
    };
    for (const TCase& c : cases) {
        // Adds the case name to each failure inside the loop, since all cases share the same
        // checks.
        SCOPED_TRACE(c.Name);
        TMemTable table;
        table.AddField("T", TMemFieldType::String, 8);
        table.AddField("N", TMemFieldType::Integer);
        table.Open();
        // A record with a known text lets the failing cases prove that the table was left alone,
        // and the others that it was replaced.
        AppendRow(table, {"before", 0});
        QString error;
        EXPECT_EQ(table.LoadFromBytes(c.Bytes, &error), c.Ok);
        if (c.Ok) {
            EXPECT_TRUE(error.isEmpty());
            EXPECT_EQ(table.RecordCount(), c.Records);
        } else {
            EXPECT_EQ(error, "The data is incorrect");
            // Stops here if the record is missing, because the lines below read it.
            ASSERT_EQ(table.RecordCount(), 1);
            table.First();
            EXPECT_EQ(table.FieldByName("T").AsString(), "before");
        }
    }
}

TEST(MemTableStream, FilesAndDevices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMemTable table;
    AddAllTypes(table);
    table.Open();
    AppendRow(table, {"a", 1, 2, true, QVariant::fromValue<qint64>(3), QByteArray("m"), QByteArray("b")});
    const QString path = dir.filePath("list.dat");
    QString error;
    // Saving to a file that does not exist yet creates it; the folder is already there.
    ASSERT_TRUE(table.SaveToFile(path, &error)) << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.dat"});  // no temporary left

    TMemTable back;
    AddAllTypes(back);
    ASSERT_TRUE(back.LoadFromFile(path, &error));
    EXPECT_EQ(AllRows(back), AllRows(table));

    // A file that cannot be opened reports a text in error as well as returning false.
    EXPECT_FALSE(back.LoadFromFile(dir.filePath("absent.dat"), &error));
    EXPECT_FALSE(error.isEmpty());
    // Missing folders are not created by SaveToFile; the save fails instead.
    EXPECT_FALSE(table.SaveToFile(dir.filePath("no/such/folder/x.dat"), &error));

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(table.SaveToStream(buffer));
    // Writing leaves the buffer's position behind the last byte, so without this step the load
    // would find nothing to read.
    buffer.seek(0);
    TMemTable fromDevice;
    AddAllTypes(fromDevice);
    ASSERT_TRUE(fromDevice.LoadFromStream(buffer));
    EXPECT_EQ(fromDevice.RecordCount(), 1);
}

// The width counts whole characters, not UTF-16 units. The emoji takes two units, so "a", emoji,
// "bc" cut to 2 keeps three units, and a width of 1 keeps a whole emoji, not half of its pair.
TEST(MemTableFields, WidthCutsOnCharacterBoundary)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct TCase {
        QString Text;
        int Width;
        QString Expected;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"ab", 3, "ab"},
        {QString("a") + emoji + "bc", 2, QString("a") + emoji},
        {emoji + emoji, 1, emoji},
        {QString::fromUtf8("éèê"), 2, QString::fromUtf8("éè")},
        {"abc", 0, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CutToWidth(c.Text, c.Width), c.Expected) << c.Text.toStdString() << " " << c.Width;

    // The same cut applies when a field is set: seven characters go in and four remain, with no
    // error raised.
    TMemTable table;
    table.AddField("S", TMemFieldType::String, 4);
    table.Open();
    table.Append();
    table.FieldByName("S").SetAsString(QString::fromUtf8("日本語テキスト"));
    table.Post();
    EXPECT_EQ(table.FieldByName("S").AsString(), QString::fromUtf8("日本語テ"));
}

TEST(MemTableFields, ValuesAndConversions)
{
    TMemTable table;
    AddAllTypes(table);
    table.Open();
    table.Append();
    // The references are taken once and used across several sets and after Post, so they follow
    // the table's current state instead of holding a copy of a value.
    TMemField& name = table.FieldByName("name");  // names found without regard to case
    TMemField& small = table.FieldByName("Small");
    TMemField& flag = table.FieldByName("Flag");

    name.SetAsString("");
    EXPECT_TRUE(name.IsNull());  // an empty text is no value
    // Spaces around a number are dropped before conversion, so reading it back as text gives "12"
    // without them.
    small.SetAsString(" 12 ");
    EXPECT_EQ(small.AsInteger(), 12);
    EXPECT_EQ(small.AsString(), "12");
    // 40000 is above the Smallint maximum of 32767. The set throws instead of wrapping round, and
    // like the failed text below it leaves the earlier 12 in place.
    EXPECT_THROW(small.SetAsInteger(40000), EMemTableError);
    EXPECT_THROW(small.SetAsString("x"), EMemTableError);
    EXPECT_EQ(small.AsInteger(), 12);
    small.SetAsString("");
    EXPECT_TRUE(small.IsNull());
    // Boolean text is read without regard to case but is given back in one fixed spelling.
    flag.SetAsString("TRUE");
    EXPECT_TRUE(flag.AsBoolean());
    EXPECT_EQ(flag.AsString(), "True");
    table.Post();

    // Post ended the edit, and a field accepts a value only while its record is being appended or
    // edited.
    EXPECT_THROW(name.SetAsString("no edit"), EMemTableError);
    EXPECT_THROW(table.FieldByName("nothing"), EMemTableError);
    // FindField answers an unknown name with null, while FieldByName throws, so callers choose how
    // to treat a missing field.
    EXPECT_EQ(table.FindField("nothing"), nullptr);
    // The fields are fixed once the table is open; they have to be added before Open.
    EXPECT_THROW(table.AddField("Late", TMemFieldType::Integer), EMemTableError);
}

TEST(MemTableEvents, ValidateSeesNewValueAndMayRefuse)
{
    TMemTable table;
    // This reference is still used after another field has been added, so adding fields must not
    // move the earlier ones.
    TMemField& height = table.AddField("h", TMemFieldType::Integer);
    TMemField& width = table.AddField("w", TMemFieldType::Integer);
    std::vector<QString> log;
    // The handler reads the candidate through the field itself, so the new value is already
    // visible during the check. Throwing puts the old value back and keeps OnChange from running.
    height.OnValidate = [&](TMemField& f) {
        log.push_back("validate " + f.AsString());
        if (f.AsInteger() < 0)
            throw EMemTableError("negative");
    };
    height.OnChange = [&](TMemField& f) {
        log.push_back("change " + f.AsString());
        // Setting another field inside a change handler is allowed and belongs to the same edit.
        // It cannot loop here, since width has no handler that sets height.
        width.SetAsInteger(f.AsInteger());
    };
    int posts = 0;
    table.AfterPost = [&](TMemTable&) { ++posts; };
    table.Open();
    table.Append();
    height.SetAsInteger(800);
    EXPECT_EQ(width.AsInteger(), 800);
    EXPECT_THROW(height.SetAsInteger(-1), EMemTableError);
    EXPECT_EQ(height.AsInteger(), 800);
    // Setting 800 runs the check and then the change. Setting -1 runs the check only, and no
    // second change line appears.
    EXPECT_EQ(log, (std::vector<QString>{"validate 800", "change 800", "validate -1"}));
    // Setting fields does not count as posting; AfterPost waits for Post.
    EXPECT_EQ(posts, 0);
    table.Post();
    EXPECT_EQ(posts, 1);
}

TEST(MemTableEvents, NavigationSortLocateDelete)
{
    TMemTable table;
    table.AddField("Name", TMemFieldType::String, 10);
    table.AddField("Id", TMemFieldType::Integer);
    // The true flag ignores case. With exact case "Bravo" would come before "alpha", as capitals
    // sort first.
    table.SetSortField("Name", true);
    int scrolls = 0;
    int changes = 0;
    table.AfterScroll = [&](TMemTable&) { ++scrolls; };
    table.OnDataChanged = [&](TMemTable&) { ++changes; };
    table.Open();
    // Added out of order to make the sort do work. Id is the length of the name: 5, 5, 5 and 7.
    for (const char* n : {"delta", "Bravo", "alpha", "charlie"})
        AppendRow(table, {n, static_cast<int>(std::strlen(n))});

    QStringList order;
    for (table.First(); !table.Eof(); table.Next())
        order << table.FieldByName("Name").AsString();
    EXPECT_EQ(order, (QStringList{"alpha", "Bravo", "charlie", "delta"}));
    EXPECT_GT(scrolls, 0);

    EXPECT_TRUE(table.Locate("Name", "BRAVO", true));
    // RecNo counts from 1, while RecordValue and RecordId below count rows from 0, so record 2 is
    // row 1 and "delta" is row 3.
    EXPECT_EQ(table.RecNo(), 2);
    const int scrollsBefore = scrolls;
    EXPECT_EQ(table.RecordValue(3, 0).toString(), "delta");  // read without moving
    EXPECT_EQ(table.RecordId(1), table.RecId());
    // With four records, row 4 is just past the end. Rows outside the range give an empty value or
    // an id of 0, without an exception.
    EXPECT_TRUE(table.RecordValue(4, 0).isNull());
    EXPECT_EQ(table.RecordId(-1), 0);
    EXPECT_EQ(scrolls, scrollsBefore);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_FALSE(table.Locate("Name", "BRAVO", false));
    EXPECT_EQ(table.RecNo(), 2);  // stays put
    const int64_t bravo = table.RecId();
    table.Last();
    EXPECT_TRUE(table.LocateRecId(bravo));
    // RecId can be searched like a field although the table was given no field of that name.
    EXPECT_TRUE(table.Locate("RecId", QVariant::fromValue<qint64>(bravo)));

    // Edits move the record to its sorted place and keep it current.
    table.Edit();
    // Changing the sort field does not move the record during the edit; the new place is checked
    // after Post. "zulu" sorts behind the other three and becomes record 4 with the same id.
    table.FieldByName("Name").SetAsString("zulu");
    table.Post();
    EXPECT_EQ(table.RecNo(), 4);
    EXPECT_EQ(table.RecId(), bravo);

    // Moving while editing posts the edit first.
    table.First();
    table.Edit();
    table.FieldByName("Id").SetAsInteger(99);
    // No Post is called in this step. The move itself stores the 99, and going back to the first
    // record shows it was kept.
    table.Next();
    table.First();
    EXPECT_EQ(table.FieldByName("Id").AsInteger(), 99);

    table.Edit();
    table.FieldByName("Id").SetAsInteger(1);
    // Cancel goes back to the last posted value, the 99, and drops the 1.
    table.Cancel();
    EXPECT_EQ(table.FieldByName("Id").AsInteger(), 99);

    // Removes "alpha". The record that follows it takes its place and becomes current, so
    // "charlie" can be read without a move.
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.FieldByName("Name").AsString(), "charlie");

    // While controls are disabled, data changes are held back. The move and the deletion together
    // lead to a single notification once controls are enabled again.
    table.DisableControls();
    const int before = changes;
    table.Last();
    table.Delete();
    EXPECT_EQ(changes, before);
    table.EnableControls();
    EXPECT_EQ(changes, before + 1);

    // Closing drops the records but keeps the fields, so the reopened table is empty and still
    // knows "Name". Reading a field without a current record gives an empty value.
    table.Close();
    EXPECT_FALSE(table.Active());
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_TRUE(table.Eof());
    EXPECT_TRUE(table.FieldByName("Name").IsNull());
}

TEST(MemTableEvents, SortedAppendsAndEdits)
{
    TMemTable table;
    table.AddField("Order", TMemFieldType::Integer);
    table.AddField("Tag", TMemFieldType::String, 8);
    table.SetSortField("Order", false);
    table.Open();
    for (int i = 0; i < 50; ++i) {
        // 37 and 50 share no factor, so the remainders run through 0 to 49 once each, and halving
        // gives every key from 0 to 24 twice. Key 0 comes from i = 0 and from i = 23, where 851 %
        // 50 is 1 and 1 / 2 is 0.
        const int key = (i * 37) % 50 / 2;  // every key twice, out of order
        AppendRow(table, {key, QString::number(i)});
        EXPECT_EQ(table.FieldByName("Tag").AsString(), QString::number(i));  // the posted record stays current
    }
    // Starts below the smallest key, so the first comparison holds.
    int previous = -1;
    QStringList firstTags;
    for (table.First(); !table.Eof(); table.Next()) {
        EXPECT_LE(previous, table.FieldByName("Order").AsInteger());
        if (table.FieldByName("Order").AsInteger() == 0)
            firstTags << table.FieldByName("Tag").AsString();
        previous = table.FieldByName("Order").AsInteger();
    }
    EXPECT_EQ(firstTags, (QStringList{"0", "23"}));  // equal keys keep the order they came in
    table.First();
    table.Edit();
    // Larger than the top key of 24, so the edited record has to travel from the first place to
    // the last of 50.
    table.FieldByName("Order").SetAsInteger(1000);
    table.Post();
    EXPECT_EQ(table.RecNo(), 50);
}
