/*
 * Holds typed records in memory, with a cursor, a buffer for one record being edited, sorting and
 * a binary stream format. A field setter passes its value through Coerce, which gives the stored
 * form or null, and SetFieldValue puts it into FBuffer; Post then moves the buffer into FRecords
 * at its sorted place. Reads come from the buffer while editing and from the current record
 * otherwise. Fields are added before Open, because a record holds its values by field index.
 * Moving the cursor posts a pending edit first.
 */
#include "app/core/MemTable.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <limits>

namespace trevalo {

const QString TMemTable::DataIncorrectMessage = QStringLiteral("The data is incorrect");

namespace {

bool IsFixedType(TMemFieldType AType)
{
    return AType == TMemFieldType::Smallint || AType == TMemFieldType::Integer ||
           AType == TMemFieldType::Boolean || AType == TMemFieldType::Largeint;
}

bool IsBytesType(TMemFieldType AType)
{
    return AType == TMemFieldType::Blob || AType == TMemFieldType::Memo;
}

// Width in bytes of a value in the stream, also used as the field's size. Changing a width changes
// the stream layout for both saving and loading. Types of variable length give 0.
int FixedSize(TMemFieldType AType)
{
    switch (AType) {
    case TMemFieldType::Smallint: return 2;
    case TMemFieldType::Integer: return 4;
    case TMemFieldType::Boolean: return 2;
    case TMemFieldType::Largeint: return 8;
    default: return 0;
    }
}

// Checks a type code read from a stream before LoadFromBytes relies on it. A new field type must
// be listed here too, or streams that contain it are refused.
bool IsKnownType(int16_t ACode)
{
    switch (static_cast<TMemFieldType>(ACode)) {
    case TMemFieldType::String:
    case TMemFieldType::Smallint:
    case TMemFieldType::Integer:
    case TMemFieldType::Boolean:
    case TMemFieldType::Blob:
    case TMemFieldType::Memo:
    case TMemFieldType::Largeint:
        return true;
    }
    return false;
}

// Spaces around the number are accepted, but blank text fails, so a caller that wants blank to
// mean null must test for that first.
bool ParseInt64(const QString& AText, qint64& AValue)
{
    bool ok = false;
    AValue = AText.trimmed().toLongLong(&ok);
    return ok;
}

// Appends the low ASize bytes, lowest first, whatever the byte order of the machine: 0x0102 in two
// bytes becomes 02 01. Negative numbers arrive as two's complement and keep their sign bits in the
// bytes written.
void AppendLE(QByteArray& AOut, uint64_t AValue, int ASize)
{
    for (int i = 0; i < ASize; ++i)
        AOut.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

// A bounded little-endian reader over the bytes of a stream.
class TStreamReader {
public:
    explicit TStreamReader(const QByteArray& AData) : FData(AData) {}
    qsizetype Remaining() const { return FData.size() - FPos; }
    bool AtEnd() const { return FPos >= FData.size(); }
    // Reads everything asked for or nothing: when too few bytes remain, neither the position nor
    // ADest changes. Comparing with Remaining avoids adding an unchecked count to the position.
    bool Read(void* ADest, qsizetype ACount)
    {
        if (ACount < 0 || ACount > Remaining())
            return false;
        if (ACount > 0)
            std::memcpy(ADest, FData.constData() + FPos, static_cast<size_t>(ACount));
        FPos += ACount;
        return true;
    }
    // ASize may be at most 8, the size of the local array. The last byte read is the most
    // significant, so 02 01 gives 0x0102, the reverse of AppendLE.
    bool ReadUInt(uint64_t& AValue, int ASize)
    {
        unsigned char b[8];
        if (!Read(b, ASize))
            return false;
        AValue = 0;
        for (int i = ASize - 1; i >= 0; --i)
            AValue = (AValue << 8) | b[i];
        return true;
    }
    bool ReadInt32(int32_t& AValue)
    {
        uint64_t v;
        if (!ReadUInt(v, 4))
            return false;
        // The step through the unsigned type of the same width keeps the sign: FF FF FF FF becomes
        // -1.
        AValue = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    bool ReadInt16(int16_t& AValue)
    {
        uint64_t v;
        if (!ReadUInt(v, 2))
            return false;
        AValue = static_cast<int16_t>(static_cast<uint16_t>(v));
        return true;
    }
    // Negative counts are refused here, and LoadFromBytes relies on that for the text and blob
    // lengths it takes straight from the stream.
    bool ReadBytes(QByteArray& AOut, qsizetype ACount)
    {
        if (ACount < 0 || ACount > Remaining())
            return false;
        AOut = FData.mid(FPos, ACount);
        FPos += ACount;
        return true;
    }

private:
    // Only a reference is kept, so the byte array must outlive the reader.
    const QByteArray& FData;
    qsizetype FPos = 0;
};

// One field descriptor as found in a stream. Type is the type in the stream, which decides how
// many bytes a value takes, even when the table's field of that name has another type.
struct TStoredField {
    QString Name;
    TMemFieldType Type;
    int Target;  // index of the table field, -1 when the table lacks it
};

}  // namespace

// Cuts text to AWidth code points, not UTF-16 units. With width 2, a letter, a surrogate pair and
// another letter make four units, of which the first three are kept.
QString CutToWidth(const QString& AText, int AWidth)
{
    if (AWidth <= 0)
        return QString();
    if (AText.size() <= AWidth)
        return AText;  // never more code points than UTF-16 units
    qsizetype pos = 0;
    int count = 0;
    while (pos < AText.size() && count < AWidth) {
        // A surrogate pair is stepped over as one, so the cut cannot fall inside it; a surrogate
        // without its partner counts as one by itself.
        if (AText.at(pos).isHighSurrogate() && pos + 1 < AText.size() && AText.at(pos + 1).isLowSurrogate())
            pos += 2;
        else
            pos += 1;
        ++count;
    }
    return AText.left(pos);
}

// ---------------------------------------------------------------- TMemField

bool TMemField::IsNull() const { return FDataSet->GetFieldValue(FIndex).isNull(); }

// The value is fetched through the table at each call, so the same field object follows the cursor
// and the edit buffer.
QVariant TMemField::Value() const { return FDataSet->GetFieldValue(FIndex); }

// Coerce runs first: a value it refuses throws before any handler is called, and the buffer keeps
// its old value.
void TMemField::SetValue(const QVariant& AValue) { FDataSet->SetFieldValue(*this, Coerce(AValue)); }

// Turns a value of another type into the form this field stores, or into a null variant. Setters,
// Locate and LoadFromBytes all go through it, so stored and searched values are comparable. It
// throws EMemTableError when the value does not fit the type.
QVariant TMemField::Coerce(const QVariant& AValue) const
{
    if (!AValue.isValid() || AValue.isNull())
        return QVariant();
    const auto typeId = AValue.metaType().id();
    const bool isText = typeId == QMetaType::QString || typeId == QMetaType::QByteArray;
    switch (FDataType) {
    case TMemFieldType::String: {
        QString text;
        // Spelled out because a variant's own text for a bool is in lower case, while AsString
        // gives "True" and "False".
        if (typeId == QMetaType::Bool)
            text = AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (typeId == QMetaType::QByteArray)
            text = QString::fromUtf8(AValue.toByteArray());
        else
            text = AValue.toString();
        // Text that is too long is cut without an error. Empty text becomes null, so a String
        // field does not hold an empty value distinct from null.
        text = CutToWidth(text, FSize);
        if (text.isEmpty())
            return QVariant();
        return text;
    }
    case TMemFieldType::Smallint:
    case TMemFieldType::Integer:
    case TMemFieldType::Largeint: {
        qint64 v = 0;
        if (isText) {
            const QString text = typeId == QMetaType::QString ? AValue.toString() : QString::fromUtf8(AValue.toByteArray());
            // Blank text clears a numeric field instead of being reported as a bad number.
            if (text.trimmed().isEmpty())
                return QVariant();
            if (!ParseInt64(text, v))
                throw EMemTableError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        } else if (typeId == QMetaType::Bool) {
            v = AValue.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            v = AValue.toLongLong(&ok);
            if (!ok)
                throw EMemTableError(QStringLiteral("'%1' is not a valid integer value").arg(AValue.toString()));
        }
        // A Largeint takes the whole 64-bit range, so only the two narrower types need the range
        // check below.
        if (FDataType == TMemFieldType::Largeint)
            return QVariant::fromValue<qint64>(v);
        const qint64 lo = FDataType == TMemFieldType::Smallint ? std::numeric_limits<int16_t>::min()
                                                                : std::numeric_limits<int32_t>::min();
        const qint64 hi = FDataType == TMemFieldType::Smallint ? std::numeric_limits<int16_t>::max()
                                                                : std::numeric_limits<int32_t>::max();
        // For example, 40000 is accepted by an Integer field but throws for a Smallint, whose
        // highest value is 32767.
        if (v < lo || v > hi)
            throw EMemTableError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                     .arg(v).arg(FFieldName).arg(lo).arg(hi));
        // Both narrow types are stored as int, which lets Locate compare them directly with a
        // coerced search value.
        return QVariant(static_cast<int>(v));
    }
    case TMemFieldType::Boolean: {
        if (isText) {
            const QString text = AValue.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
                return QVariant(true);
            if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
                return QVariant(false);
            throw EMemTableError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
        }
        // For a numeric value, zero is false and anything else is true.
        return QVariant(AValue.toBool());
    }
    case TMemFieldType::Blob:
    case TMemFieldType::Memo: {
        // Text is stored as UTF-8, the encoding AsString decodes. Empty content becomes null,
        // which suits the stream format, where both have length 0.
        QByteArray bytes = typeId == QMetaType::QByteArray ? AValue.toByteArray() : AValue.toString().toUtf8();
        if (bytes.isEmpty())
            return QVariant();
        return bytes;
    }
    }
    return QVariant();
}

QString TMemField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    switch (FDataType) {
    case TMemFieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TMemFieldType::Blob:
    case TMemFieldType::Memo:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

void TMemField::SetAsString(const QString& AValue) { SetValue(AValue); }

int32_t TMemField::AsInteger() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    // Text and bytes are parsed at each read. Null has already given 0 above, but stored text that
    // is not a number, spaces alone included, throws.
    if (FDataType == TMemFieldType::String || IsBytesType(FDataType)) {
        qint64 n = 0;
        if (!ParseInt64(AsString(), n) || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            throw EMemTableError(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
        return static_cast<int32_t>(n);
    }
    if (FDataType == TMemFieldType::Largeint) {
        const qint64 n = v.toLongLong();
        // A Largeint beyond 32 bits throws rather than losing its high bits; AsLargeInt reads it
        // in full.
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            throw EMemTableError(QStringLiteral("%1 is out of the integer range").arg(n));
        return static_cast<int32_t>(n);
    }
    return v.toInt();
}

void TMemField::SetAsInteger(int32_t AValue) { SetValue(QVariant(static_cast<int>(AValue))); }

int64_t TMemField::AsLargeInt() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (FDataType == TMemFieldType::String || IsBytesType(FDataType)) {
        qint64 n = 0;
        if (!ParseInt64(AsString(), n))
            throw EMemTableError(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
        return n;
    }
    // The remaining types convert directly; a Boolean gives 1 or 0.
    return v.toLongLong();
}

void TMemField::SetAsLargeInt(int64_t AValue) { SetValue(QVariant::fromValue<qint64>(AValue)); }

bool TMemField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    // Text is read by the same words Coerce accepts for a Boolean field: true, false, 1 and 0, the
    // words in either case. Other text throws.
    if (FDataType == TMemFieldType::String) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        throw EMemTableError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
    if (IsBytesType(FDataType))
        throw EMemTableError(QStringLiteral("Field '%1' cannot be read as a boolean").arg(FFieldName));
    return v.toLongLong() != 0;
}

void TMemField::SetAsBoolean(bool AValue) { SetValue(QVariant(AValue)); }

QByteArray TMemField::AsBytes() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QByteArray();
    if (IsBytesType(FDataType))
        return v.toByteArray();
    // Fields that are not blobs or memos give the UTF-8 bytes of their displayed text, so an
    // Integer 12 gives the two characters "12".
    return AsString().toUtf8();
}

void TMemField::SetAsBytes(const QByteArray& AValue) { SetValue(QVariant(AValue)); }

// ---------------------------------------------------------------- TMemTable

TMemTable::TMemTable(QString AName) : Name(std::move(AName)) {}

TMemTable::~TMemTable() = default;

// Adds a field to a closed table and returns it. Its index is the field count before adding, so it
// equals the position in FFields and in each record's values. The reference stays valid as more
// fields are added, since the vector holds pointers to them.
TMemField& TMemTable::AddField(const QString& AName, TMemFieldType AType, int ASize,
                               const QString& ADisplayLabel, int ATag)
{
    if (Active())
        throw EMemTableError(QStringLiteral("Cannot add field '%1' to an open table").arg(AName));
    if (FindField(AName))
        throw EMemTableError(QStringLiteral("Duplicate field name '%1'").arg(AName));
    int size = ASize;
    // ASize matters only for a String. Fixed types take their stream width, blobs and memos take
    // 0, and a String without a positive size gets 20.
    if (IsFixedType(AType))
        size = FixedSize(AType);
    else if (IsBytesType(AType))
        size = 0;
    else if (size <= 0)
        size = 20;
    auto field = std::unique_ptr<TMemField>(new TMemField(this, FieldCount(), AName, AType, size));
    field->DisplayLabel = ADisplayLabel;
    field->Tag = ATag;
    FFields.push_back(std::move(field));
    return *FFields.back();
}

// Names match without regard to case. AddField refuses a name that is already present, so at most
// one field can match.
TMemField* TMemTable::FindField(const QString& AName) const
{
    for (const auto& field : FFields)
        if (field->FieldName().compare(AName, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TMemField& TMemTable::FieldByName(const QString& AName) const
{
    TMemField* field = FindField(AName);
    if (!field)
        throw EMemTableError(QStringLiteral("%1: Field '%2' not found").arg(Name, AName));
    return *field;
}

void TMemTable::CheckActive() const
{
    if (!Active())
        throw EMemTableError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name));
}

// Opens the table without records. The counter for record ids is not reset, so ids are not reused
// after closing and opening again.
void TMemTable::Open()
{
    if (Active())
        return;
    FRecords.clear();
    FState = TMemTableState::Browse;
    FCurrent = -1;
    FEof = FBof = true;
    Changed();
}

void TMemTable::Close()
{
    if (!Active())
        return;
    // A pending edit is dropped here, not posted; a caller that wants to keep it must call Post
    // first.
    FRecords.clear();
    FBuffer = TRecord();
    FState = TMemTableState::Inactive;
    FCurrent = -1;
    FEof = FBof = true;
    Changed();
}

// The order of the tests matters: the value under validation comes first, then the edit buffer,
// then the current record. Without a current record every field reads as null.
QVariant TMemTable::GetFieldValue(int AIndex) const
{
    if (FValidatingField == AIndex)
        return FValidatingValue;
    if (IsEditing())
        return FBuffer.Values.at(static_cast<size_t>(AIndex));
    if (FCurrent < 0 || FCurrent >= RecordCount())
        return QVariant();
    return FRecords[static_cast<size_t>(FCurrent)].Values.at(static_cast<size_t>(AIndex));
}

void TMemTable::SetFieldValue(TMemField& AField, const QVariant& AValue)
{
    if (!IsEditing())
        throw EMemTableError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name));
    // While OnValidate runs, reading this field gives the proposed value although the buffer still
    // holds the old one. Other fields read as usual.
    if (AField.OnValidate) {
        // The previous pair is kept because a validator may set another field that has a validator
        // of its own; when the inner call ends, the outer one must see its proposed value again.
        const int previousField = FValidatingField;
        const QVariant previousValue = FValidatingValue;
        FValidatingField = AField.Index();
        FValidatingValue = AValue;
        try {
            AField.OnValidate(AField);
        } catch (...) {
            // A validator refuses a value by throwing. The state is restored first, since later
            // reads would otherwise keep returning the refused value, and the buffer is left as it
            // was.
            FValidatingField = previousField;
            FValidatingValue = previousValue;
            throw;
        }
        FValidatingField = previousField;
        FValidatingValue = previousValue;
    }
    // Stored before OnChange, so the handler reads the new value. OnChange also runs when the new
    // value equals the old one.
    FBuffer.Values.at(static_cast<size_t>(AField.Index())) = AValue;
    if (AField.OnChange)
        AField.OnChange(AField);
}

// Posts a pending edit before the cursor moves. Post may place the record elsewhere in the sort
// order, so callers work out positions only after this call.
void TMemTable::CheckBrowseMode()
{
    CheckActive();
    if (IsEditing())
        Post();
}

void TMemTable::Scrolled()
{
    // AfterScroll is called even while controls are disabled; only OnDataChanged is held back, in
    // Changed.
    if (AfterScroll)
        AfterScroll(*this);
    Changed();
}

void TMemTable::Changed()
{
    if (FDisableCount == 0 && OnDataChanged)
        OnDataChanged(*this);
}

void TMemTable::EnableControls()
{
    // Disabling nests: only the call that brings the count to zero notifies, once, however many
    // changes were made. A call at zero does nothing.
    if (FDisableCount > 0 && --FDisableCount == 0)
        Changed();
}

void TMemTable::First()
{
    CheckBrowseMode();
    FCurrent = FRecords.empty() ? -1 : 0;
    FBof = true;
    // An empty table is at its end at once, so a loop that runs until the end does not start.
    FEof = FRecords.empty();
    Scrolled();
}

void TMemTable::Last()
{
    CheckBrowseMode();
    FCurrent = RecordCount() - 1;
    FEof = true;
    FBof = FRecords.empty();
    Scrolled();
}

void TMemTable::Next()
{
    CheckBrowseMode();
    // On the last record the cursor stays and only the end flag is set, without a scroll event.
    // With two records, First stands on row 0, one Next goes to row 1, and a second Next sets the
    // flag, so a loop visits both.
    if (FCurrent + 1 < RecordCount()) {
        ++FCurrent;
        FBof = false;
        FEof = false;
        Scrolled();
    } else {
        FEof = true;
    }
}

void TMemTable::Prior()
{
    CheckBrowseMode();
    // The mirror of Next: on the first record only the start flag is set and no event is sent.
    if (FCurrent > 0) {
        --FCurrent;
        FBof = false;
        FEof = false;
        Scrolled();
    } else {
        FBof = true;
    }
}

void TMemTable::SetRecNo(int ARecNo)
{
    CheckBrowseMode();
    // Record numbers start at 1. A number out of range leaves the cursor alone, though a pending
    // edit has already been posted.
    if (ARecNo < 1 || ARecNo > RecordCount())
        return;
    FCurrent = ARecNo - 1;
    FBof = FEof = false;
    Scrolled();
}

int64_t TMemTable::RecId() const
{
    // Append gives a new record its id at once, so it can be read before Post. Without a record
    // the result is 0.
    if (FState == TMemTableState::Insert || FState == TMemTableState::Edit)
        return FBuffer.RecId;
    if (FCurrent < 0 || FCurrent >= RecordCount())
        return 0;
    return FRecords[static_cast<size_t>(FCurrent)].RecId;
}

// Reads a posted record by its row, from 0, without moving the cursor. Changes still in the edit
// buffer do not show, and a row or field out of range gives null.
QVariant TMemTable::RecordValue(int ARow, int AFieldIndex) const
{
    if (ARow < 0 || ARow >= RecordCount() || AFieldIndex < 0 || AFieldIndex >= FieldCount())
        return QVariant();
    return FRecords[static_cast<size_t>(ARow)].Values[static_cast<size_t>(AFieldIndex)];
}

int64_t TMemTable::RecordId(int ARow) const
{
    if (ARow < 0 || ARow >= RecordCount())
        return 0;
    return FRecords[static_cast<size_t>(ARow)].RecId;
}

bool TMemTable::LocateRecId(int64_t ARecId)
{
    // Posting comes first because it can move rows. When the id is not found, the cursor stays
    // where posting left it.
    CheckBrowseMode();
    for (int i = 0; i < RecordCount(); ++i) {
        if (FRecords[static_cast<size_t>(i)].RecId == ARecId) {
            FCurrent = i;
            FBof = FEof = false;
            Scrolled();
            return true;
        }
    }
    return false;
}

bool TMemTable::Locate(const QString& AFieldName, const QVariant& AValue, bool ACaseInsensitive)
{
    CheckBrowseMode();
    // RecId is a property of the record and not one of the fields, so it is handled before the
    // field lookup, which would throw for an unknown name.
    if (AFieldName.compare(QLatin1String("RecId"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const qint64 id = AValue.toLongLong(&ok);
        return ok && LocateRecId(id);
    }
    const TMemField& field = FieldByName(AFieldName);
    QVariant wanted;
    try {
        // The wanted value gets the stored form: "12" finds 12 in an Integer field, and text is
        // cut to the field's size, so "abcdef" finds "abc" when the size is 3. A value the field
        // could not store cannot be found, hence false instead of an exception.
        wanted = field.Coerce(AValue);
    } catch (const EMemTableError&) {
        return false;
    }
    for (int i = 0; i < RecordCount(); ++i) {
        const QVariant& v = FRecords[static_cast<size_t>(i)].Values[static_cast<size_t>(field.Index())];
        bool equal;
        // Null equals only null. Since empty text is coerced to null, searching for it finds the
        // first record where the field has no value.
        if (v.isNull() || wanted.isNull())
            equal = v.isNull() && wanted.isNull();
        else if (field.DataType() == TMemFieldType::String)
            equal = v.toString().compare(wanted.toString(), ACaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        else
            equal = v == wanted;
        if (equal) {
            FCurrent = i;
            FBof = FEof = false;
            Scrolled();
            return true;
        }
    }
    return false;
}

// Starts a new record in the buffer only; it enters FRecords at Post. The cursor keeps its row, so
// Cancel returns to the record that was current. An id is used up even if the record is cancelled.
void TMemTable::Append()
{
    CheckBrowseMode();
    FBuffer = TRecord();
    FBuffer.RecId = FNextRecId++;
    FBuffer.Values.assign(FFields.size(), QVariant());
    FState = TMemTableState::Insert;
}

void TMemTable::Edit()
{
    CheckActive();
    if (IsEditing())
        return;
    // With no record to edit, editing starts a new one.
    if (FCurrent < 0) {
        Append();
        return;
    }
    // The edit works on a copy that includes the record's id, so Cancel has nothing to undo in
    // FRecords and Post keeps the same id.
    FBuffer = FRecords[static_cast<size_t>(FCurrent)];
    FState = TMemTableState::Edit;
}

void TMemTable::Post()
{
    CheckActive();
    if (!IsEditing())
        return;
    // A new record is first put at the end and an edited one goes back to its own row;
    // PlaceCurrent then moves either to its sorted place.
    if (FState == TMemTableState::Insert) {
        FRecords.push_back(std::move(FBuffer));
        FCurrent = RecordCount() - 1;
    } else {
        FRecords[static_cast<size_t>(FCurrent)] = std::move(FBuffer);
    }
    // The buffer was moved from and is reset. The state returns to Browse before AfterPost, so the
    // handler reads the posted record.
    FBuffer = TRecord();
    FState = TMemTableState::Browse;
    PlaceCurrent();
    FBof = FEof = false;
    if (AfterPost)
        AfterPost(*this);
    Changed();
}

void TMemTable::Cancel()
{
    // Outside an edit this does nothing, not even notify.
    if (!IsEditing())
        return;
    FBuffer = TRecord();
    FState = TMemTableState::Browse;
    Changed();
}

void TMemTable::Delete()
{
    CheckActive();
    // A record still being inserted is only in the buffer, so deleting it means cancelling. For a
    // record being edited, the changes are dropped and the record itself is removed.
    if (FState == TMemTableState::Insert) {
        Cancel();
        return;
    }
    FState = TMemTableState::Browse;
    FBuffer = TRecord();
    if (FCurrent < 0 || FCurrent >= RecordCount())
        return;
    FRecords.erase(FRecords.begin() + FCurrent);
    // The cursor stays on the row number, which now holds the following record. After deleting the
    // last of three, row 2 is gone and the cursor goes to row 1; after deleting the only record it
    // becomes -1.
    if (FCurrent >= RecordCount())
        FCurrent = RecordCount() - 1;
    FBof = FCurrent <= 0;
    FEof = FRecords.empty();
    if (AfterDelete)
        AfterDelete(*this);
    Scrolled();
}

// Removes all records and drops a pending edit, but leaves the table open. AfterDelete and
// AfterScroll are not called.
void TMemTable::EmptyTable()
{
    CheckActive();
    FBuffer = TRecord();
    FState = TMemTableState::Browse;
    FRecords.clear();
    FCurrent = -1;
    FBof = FEof = true;
    Changed();
}

// Gives a negative, zero or positive result for the order of two records by one field. Null sorts
// before every value and equals another null, which gives the sort a consistent order.
int TMemTable::CompareRecords(const TRecord& A, const TRecord& B, int AField) const
{
    const QVariant& a = A.Values[static_cast<size_t>(AField)];
    const QVariant& b = B.Values[static_cast<size_t>(AField)];
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    switch (FFields[static_cast<size_t>(AField)]->DataType()) {
    case TMemFieldType::String:
        return a.toString().compare(b.toString(), FSortCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    case TMemFieldType::Blob:
    case TMemFieldType::Memo:
        return a.toByteArray().compare(b.toByteArray());
    default: {
        // Compared rather than subtracted, because the difference of two 64-bit numbers can
        // overflow.
        const qint64 x = a.toLongLong();
        const qint64 y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
}

// The name is looked up at each use. An empty or unknown sort field gives -1, which the callers
// take as no sorting, leaving the records in their present order.
int TMemTable::SortFieldIndex() const
{
    if (FSortField.isEmpty())
        return -1;
    const TMemField* field = FindField(FSortField);
    return field ? field->Index() : -1;
}

void TMemTable::SortRecords()
{
    const int index = SortFieldIndex();
    if (index < 0)
        return;
    // A stable sort keeps records with equal keys in the order they had, which matches how
    // PlaceCurrent puts a posted record after its equals.
    std::stable_sort(FRecords.begin(), FRecords.end(),
                     [this, index](const TRecord& a, const TRecord& b) { return CompareRecords(a, b, index) < 0; });
}

void TMemTable::PlaceCurrent()
{
    // The other records are in order: the posted one moves to its place, after
    // the records that sort equal to it.
    const int index = SortFieldIndex();
    if (index < 0 || FCurrent < 0 || FCurrent >= RecordCount())
        return;
    // The record is taken out first, so that the binary search runs over records already in order.
    // With keys 10, 20, 30 and a posted 20, the search gives position 2 and the result is 10, 20,
    // the posted 20, 30.
    TRecord record = std::move(FRecords[static_cast<size_t>(FCurrent)]);
    FRecords.erase(FRecords.begin() + FCurrent);
    const auto at = std::upper_bound(FRecords.begin(), FRecords.end(), record,
                                     [this, index](const TRecord& a, const TRecord& b) { return CompareRecords(a, b, index) < 0; });
    // The row is worked out before inserting, since the insertion invalidates the iterator.
    FCurrent = static_cast<int>(at - FRecords.begin());
    FRecords.insert(at, std::move(record));
}

void TMemTable::SetSortField(const QString& AFieldName, bool ACaseInsensitive)
{
    // A pending edit is posted before sorting: Post writes an edited record back by its row, and
    // after a sort that row could belong to another record.
    if (Active())
        CheckBrowseMode();
    FSortField = AFieldName;
    FSortCaseInsensitive = ACaseInsensitive;
    if (Active()) {
        // Sorting moves rows, so the current record is remembered by its id and found again
        // afterwards. The cursor stays on the same record, not the same row.
        const int64_t id = RecId();
        SortRecords();
        for (int i = 0; i < RecordCount(); ++i)
            if (FRecords[static_cast<size_t>(i)].RecId == id)
                FCurrent = i;
        Changed();
    }
}

// ---------------------------------------------------------------- streams

QByteArray TMemTable::SaveToBytes(const QStringList& AEmptyFields) const
{
    // The layout is "Ver", the version as an eight-byte double, a four-byte field count, one
    // descriptor per field, then the records one after another up to the end, without a record
    // count. Numbers are stored low byte first. Only posted records are written; the edit buffer
    // is not.
    QByteArray out;
    out.append("Ver", 3);
    double version = StreamVersion;
    uint64_t bits;
    static_assert(sizeof(bits) == sizeof(version));
    // The bits of the double are copied into an integer so that AppendLE can write them in the
    // same byte order as the other numbers.
    std::memcpy(&bits, &version, sizeof bits);
    AppendLE(out, bits, 8);
    AppendLE(out, static_cast<uint32_t>(FieldCount()), 4);

    std::vector<bool> writeEmpty(FFields.size(), false);
    for (const auto& field : FFields) {
        QByteArray name = field->FieldName().toUtf8();
        if (name.size() > 254)
            name.truncate(254);  // names are the program's own; never this long
        AppendLE(out, static_cast<uint32_t>(field->Size()), 4);
        AppendLE(out, static_cast<uint16_t>(field->DataType()), 2);
        // The length includes the closing zero: a name of four bytes is stored with length 5. The
        // cut at 254 above therefore keeps it within the 255 that LoadFromBytes accepts.
        AppendLE(out, static_cast<uint16_t>(name.size() + 1), 2);
        out.append(name);
        out.append('\0');
        for (const QString& empty : AEmptyFields)
            if (field->FieldName().compare(empty, Qt::CaseInsensitive) == 0)
                writeEmpty[static_cast<size_t>(field->Index())] = true;
    }

    auto writeRecord = [&](const TRecord& ARecord) {
        for (const auto& field : FFields) {
            const size_t index = static_cast<size_t>(field->Index());
            // Fields named in AEmptyFields are written as null in each record, while the table
            // itself keeps their values.
            const QVariant v = writeEmpty[index] ? QVariant() : ARecord.Values[index];
            switch (field->DataType()) {
            case TMemFieldType::String: {
                // A null text is a single zero byte with no length after it. Otherwise come a one,
                // the length in UTF-8 bytes, which can exceed the number of characters, and the
                // text.
                if (v.isNull()) {
                    out.append('\0');
                } else {
                    const QByteArray text = v.toString().toUtf8();
                    out.append('\1');
                    AppendLE(out, static_cast<uint32_t>(text.size()), 4);
                    out.append(text);
                }
                break;
            }
            case TMemFieldType::Blob:
            case TMemFieldType::Memo: {
                // Blobs and memos have no null flag; null is written as length 0.
                const QByteArray bytes = v.isNull() ? QByteArray() : v.toByteArray();
                AppendLE(out, static_cast<uint32_t>(bytes.size()), 4);
                out.append(bytes);
                break;
            }
            case TMemFieldType::Boolean:
                out.append(v.isNull() ? '\0' : '\1');
                AppendLE(out, v.isNull() ? 0 : (v.toBool() ? 1 : 0), 2);
                break;
            default:
                // The value bytes follow the flag even for null, so each fixed value has a
                // constant length: a Smallint takes three bytes, null or not.
                out.append(v.isNull() ? '\0' : '\1');
                AppendLE(out, v.isNull() ? 0 : static_cast<uint64_t>(v.toLongLong()), FixedSize(field->DataType()));
                break;
            }
        }
    };
    for (const TRecord& record : FRecords)
        writeRecord(record);
    return out;
}

bool TMemTable::SaveToStream(QIODevice& AStream, QString* AError, const QStringList& AEmptyFields) const
{
    // The whole image is built in memory before the first write. A write that takes fewer bytes
    // counts as a failure.
    const QByteArray bytes = SaveToBytes(AEmptyFields);
    if (AStream.write(bytes) != bytes.size()) {
        if (AError)
            *AError = AStream.errorString();
        return false;
    }
    return true;
}

bool TMemTable::SaveToFile(const QString& AFileName, QString* AError, const QStringList& AEmptyFields) const
{
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (AError)
            *AError = file.errorString();
        return false;
    }
    if (!SaveToStream(file, AError, AEmptyFields)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (AError)
            *AError = file.errorString();
        return false;
    }
    return true;
}

bool TMemTable::LoadFromBytes(const QByteArray& AData, QString* AError)
{
    // Used only while the header is read. Up to that point the table has not been touched, so a
    // failed load keeps its records and any pending edit.
    auto fail = [&]() {
        if (AError)
            *AError = DataIncorrectMessage;
        return false;
    };
    TStreamReader reader(AData);
    char magic[3];
    if (!reader.Read(magic, 3) || std::memcmp(magic, "Ver", 3) != 0)
        return fail();
    uint64_t versionBits;
    // The version's bytes are read to move past them; the value does not affect how the rest is
    // read.
    if (!reader.ReadUInt(versionBits, 8))
        return fail();
    int32_t count = 0;
    if (!reader.ReadInt32(count) || count < 0)
        return fail();
    // A descriptor takes at least 8 bytes: a count beyond the bytes present is damage.
    if (static_cast<qint64>(count) * 8 > reader.Remaining())
        return fail();

    std::vector<TStoredField> stored;
    stored.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t size;
        int16_t type;
        int16_t nameLength;
        if (!reader.ReadInt32(size) || !reader.ReadInt16(type) || !reader.ReadInt16(nameLength))
            return fail();
        // Read as unsigned, so a length with the high bit set becomes a large number and fails the
        // test below instead of turning negative.
        const int length = static_cast<uint16_t>(nameLength);
        if (length > 255)
            return fail();
        QByteArray name;
        if (!reader.ReadBytes(name, length))
            return fail();
        const qsizetype zero = name.indexOf('\0');
        if (zero >= 0)
            name.truncate(zero);
        // Without the type the record layout is unknown, so nothing after it can be read.
        if (!IsKnownType(type))
            return fail();
        TStoredField field;
        field.Name = QString::fromUtf8(name);
        field.Type = static_cast<TMemFieldType>(type);
        // Fields are matched by name, so the stream may list them in another order. Those the
        // table lacks are still read to keep the position right, and table fields missing from the
        // stream stay null.
        const TMemField* target = FindField(field.Name);
        field.Target = target ? target->Index() : -1;
        stored.push_back(field);
    }

    // The header is sound: the records replace those of the table.
    if (!Active())
        Open();
    // A pending edit is dropped without being posted, since the record it belongs to is about to
    // go.
    FBuffer = TRecord();
    FState = TMemTableState::Browse;
    FRecords.clear();
    FCurrent = -1;

    // With no descriptors a record has no bytes; nothing can follow.
    while (!stored.empty() && !reader.AtEnd()) {
        TRecord record;
        record.Values.assign(FFields.size(), QVariant());
        bool complete = true;
        // The stream's own fields drive the reading, in their stored order and with their stored
        // types. Conversion to the table's types comes only after a value's bytes have been taken.
        for (const TStoredField& field : stored) {
            QVariant value;
            if (field.Type == TMemFieldType::String) {
                char has = 0;
                if (!reader.Read(&has, 1)) {
                    complete = false;
                    break;
                }
                if (has != 0) {
                    int32_t length = 0;
                    QByteArray text;
                    if (!reader.ReadInt32(length) || !reader.ReadBytes(text, length)) {
                        complete = false;
                        break;
                    }
                    value = QString::fromUtf8(text);
                }
            } else if (IsBytesType(field.Type)) {
                int32_t length = 0;
                QByteArray bytes;
                if (!reader.ReadInt32(length) || !reader.ReadBytes(bytes, length)) {
                    complete = false;
                    break;
                }
                if (!bytes.isEmpty())
                    value = bytes;
            } else {
                char has = 0;
                uint64_t raw = 0;
                const int size = FixedSize(field.Type);
                // The value bytes are read before the flag is looked at, because they are present
                // for a null as well.
                if (!reader.Read(&has, 1) || !reader.ReadUInt(raw, size)) {
                    complete = false;
                    break;
                }
                if (has != 0) {
                    switch (field.Type) {
                    // Narrowing to the stored width first restores the sign: the raw value 0xFFFF
                    // of a Smallint becomes -1, where a direct conversion would give 65535.
                    case TMemFieldType::Smallint: value = static_cast<int>(static_cast<int16_t>(raw)); break;
                    case TMemFieldType::Integer: value = static_cast<int>(static_cast<int32_t>(raw)); break;
                    case TMemFieldType::Boolean: value = static_cast<uint16_t>(raw) != 0; break;
                    default: value = QVariant::fromValue<qint64>(static_cast<int64_t>(raw)); break;
                    }
                }
            }
            if (field.Target >= 0) {
                const TMemField& target = *FFields[static_cast<size_t>(field.Target)];
                try {
                    // The table's type and size apply here. If the stream holds the Integer 70000
                    // and the table has a Smallint, Coerce throws and the value becomes null,
                    // while the rest of the record is still loaded.
                    record.Values[static_cast<size_t>(field.Target)] = target.Coerce(value);
                } catch (const EMemTableError&) {
                    record.Values[static_cast<size_t>(field.Target)] = QVariant();
                }
            }
        }
        // A record cut short by the end of the data is dropped and ends the reading. The complete
        // records before it are kept, and the load still returns true.
        if (!complete)
            break;
        // The stream carries no ids, so loaded records get new ones; an id remembered from before
        // the load does not lead to the same record.
        record.RecId = FNextRecId++;
        FRecords.push_back(std::move(record));
    }
    // Sorting once after the last record is enough, and it must come before the cursor is set to
    // the first row.
    SortRecords();
    FCurrent = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
    Scrolled();
    if (AError)
        AError->clear();
    return true;
}

bool TMemTable::LoadFromStream(QIODevice& AStream, QString* AError)
{
    // Reads from the stream's current position to its end, so the table has to be the last thing
    // in the stream.
    return LoadFromBytes(AStream.readAll(), AError);
}

bool TMemTable::LoadFromFile(const QString& AFileName, QString* AError)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (AError)
            *AError = file.errorString();
        return false;
    }
    return LoadFromStream(file, AError);
}

}  // namespace trevalo
