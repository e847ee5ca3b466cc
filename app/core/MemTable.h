// In-memory table: typed fields, one list of records, a current record with an
// edit buffer, record identifiers, the few events the application uses, and the
// table stream format shared by the option copies (".bfg") and the saved file
// lists (".dat").
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace trevalo {

// Raised for misuse of a table (writing a field outside edit mode, a value that
// does not convert to the field's type, an unknown field name).
class EMemTableError : public std::runtime_error {
public:
    explicit EMemTableError(const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Field type codes as the table stream stores them.
enum class TMemFieldType : int16_t {
    String = 1,
    Smallint = 2,
    Integer = 3,
    Boolean = 5,
    Blob = 13,
    Memo = 14,
    Largeint = 21,
};

enum class TMemTableState { Inactive, Browse, Edit, Insert };

class TMemTable;

class TMemField {
public:
    using TFieldEvent = std::function<void(TMemField&)>;

    const QString& FieldName() const { return FFieldName; }
    TMemFieldType DataType() const { return FDataType; }
    // Text fields: the width in characters. Other fields: the value size in bytes.
    int Size() const { return FSize; }
    int Index() const { return FIndex; }
    TMemTable& DataSet() const { return *FDataSet; }

    QString DisplayLabel;  // empty: the field name is shown
    int Tag = 0;
    // Called with the new value already visible through the field, before it is
    // stored; an exception thrown here leaves the old value.
    TFieldEvent OnValidate;
    // Called after a new value has been stored.
    TFieldEvent OnChange;

    QString GetDisplayLabel() const { return DisplayLabel.isEmpty() ? FFieldName : DisplayLabel; }

    bool IsNull() const;
    // Null QVariant when the field is empty; otherwise QString (text), int
    // (smallint, integer), bool, qint64 (largeint) or QByteArray (memo, blob).
    QVariant Value() const;
    void SetValue(const QVariant& AValue);
    void Clear() { SetValue(QVariant()); }

    // Empty text for a null field; integers in decimal; booleans "True"/"False";
    // memo and blob bytes read as UTF-8.
    QString AsString() const;
    void SetAsString(const QString& AValue);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t AValue);
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t AValue);
    bool AsBoolean() const;
    void SetAsBoolean(bool AValue);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& AValue);

    // Converts a value to what a field of this type stores: text cut to the
    // width, numbers range-checked. Returns a null QVariant for an empty text or
    // an empty byte string. Raises EMemTableError when the value does not fit.
    QVariant Coerce(const QVariant& AValue) const;

private:
    friend class TMemTable;
    TMemField(TMemTable* ADataSet, int AIndex, QString AName, TMemFieldType AType, int ASize)
        : FDataSet(ADataSet), FIndex(AIndex), FFieldName(std::move(AName)), FDataType(AType), FSize(ASize) {}

    TMemTable* FDataSet;
    int FIndex;
    QString FFieldName;
    TMemFieldType FDataType;
    int FSize;
};

// Cuts a text to at most AWidth characters (code points), never inside a
// surrogate pair.
QString CutToWidth(const QString& AText, int AWidth);

class TMemTable {
public:
    using TDataSetEvent = std::function<void(TMemTable&)>;

    // The message of a table stream that cannot be read.
    static const QString DataIncorrectMessage;
    // The format version the writer stores.
    static constexpr double StreamVersion = 1.91;

    explicit TMemTable(QString AName = QString());
    ~TMemTable();
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    QString Name;

    // Field definitions; only while the table is closed. The size of a text
    // field is its width; the sizes of the other types are fixed.
    TMemField& AddField(const QString& AName, TMemFieldType AType, int ASize = 0,
                        const QString& ADisplayLabel = QString(), int ATag = 0);
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TMemField& Fields(int AIndex) const { return *FFields.at(static_cast<size_t>(AIndex)); }
    TMemField* FindField(const QString& AName) const;  // case-insensitive
    TMemField& FieldByName(const QString& AName) const;  // raises when absent

    // Opening gives an empty table in browse state; closing drops every record.
    void Open();
    void Close();
    bool Active() const { return FState != TMemTableState::Inactive; }
    TMemTableState State() const { return FState; }
    bool IsEditing() const { return FState == TMemTableState::Edit || FState == TMemTableState::Insert; }

    int RecordCount() const { return static_cast<int>(FRecords.size()); }
    bool IsEmpty() const { return FRecords.empty(); }
    int RecNo() const { return FCurrent < 0 ? 0 : FCurrent + 1; }  // 1-based; 0 with no record
    void SetRecNo(int ARecNo);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Last();
    void Next();
    void Prior();
    // Record identifier of the current record (0 when there is none).
    int64_t RecId() const;
    // Stored values by position (0-based row), for views that must not move the
    // current record; a null QVariant outside the table.
    QVariant RecordValue(int ARow, int AFieldIndex) const;
    int64_t RecordId(int ARow) const;
    bool LocateRecId(int64_t ARecId);
    // Moves to the first record whose field equals AValue (text compared with
    // or without regard to case). Returns false and stays put when none does.
    bool Locate(const QString& AFieldName, const QVariant& AValue, bool ACaseInsensitive = false);

    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void EmptyTable();

    // Records are kept in the order of this field (empty: insertion order).
    void SetSortField(const QString& AFieldName, bool ACaseInsensitive);
    const QString& SortField() const { return FSortField; }

    // Suspends OnDataChanged notifications; nested calls count.
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    TDataSetEvent AfterPost;
    TDataSetEvent AfterScroll;
    TDataSetEvent AfterDelete;
    // Any change of records, values or position, for views; not while controls
    // are disabled (one call follows the last EnableControls).
    TDataSetEvent OnDataChanged;

    // Table stream format. AEmptyFields lists fields whose values are written
    // empty in every record. Writing never fails for a memory buffer; a device
    // error is reported.
    QByteArray SaveToBytes(const QStringList& AEmptyFields = QStringList()) const;
    bool SaveToStream(QIODevice& AStream, QString* AError = nullptr,
                      const QStringList& AEmptyFields = QStringList()) const;
    // Written to a temporary file beside AFileName that replaces it on success.
    bool SaveToFile(const QString& AFileName, QString* AError = nullptr,
                    const QStringList& AEmptyFields = QStringList()) const;

    // Loading replaces all records (the table is opened when closed). A header
    // that cannot be read fails with DataIncorrectMessage and leaves the table
    // as it was; a record cut short ends the load and keeps the records before it.
    bool LoadFromBytes(const QByteArray& AData, QString* AError = nullptr);
    bool LoadFromStream(QIODevice& AStream, QString* AError = nullptr);
    bool LoadFromFile(const QString& AFileName, QString* AError = nullptr);

private:
    friend class TMemField;
    struct TRecord {
        int64_t RecId = 0;
        std::vector<QVariant> Values;
    };

    QVariant GetFieldValue(int AIndex) const;
    void SetFieldValue(TMemField& AField, const QVariant& AValue);
    void CheckActive() const;
    void CheckBrowseMode();
    void Scrolled();
    void Changed();
    void SortRecords();
    void PlaceCurrent();
    int SortFieldIndex() const;
    int CompareRecords(const TRecord& A, const TRecord& B, int AField) const;

    std::vector<std::unique_ptr<TMemField>> FFields;
    std::vector<TRecord> FRecords;
    TMemTableState FState = TMemTableState::Inactive;
    int FCurrent = -1;
    bool FEof = true;
    bool FBof = true;
    TRecord FBuffer;          // edit buffer while editing or inserting
    int FValidatingField = -1;  // field whose new value OnValidate sees
    QVariant FValidatingValue;
    int64_t FNextRecId = 1;
    QString FSortField;
    bool FSortCaseInsensitive = false;
    int FDisableCount = 0;
};

}  // namespace trevalo
