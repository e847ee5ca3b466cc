// fuzz-link: app_core
// Reads arbitrary bytes as a table stream into a table of every field type,
// then walks the records and writes them again.
#include "app/core/MemTable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    using namespace trevalo;
    TMemTable table(QStringLiteral("Fuzz"));
    table.AddField(QStringLiteral("T"), TMemFieldType::String, 16);
    table.AddField(QStringLiteral("S"), TMemFieldType::Smallint);
    table.AddField(QStringLiteral("I"), TMemFieldType::Integer);
    table.AddField(QStringLiteral("B"), TMemFieldType::Boolean);
    table.AddField(QStringLiteral("L"), TMemFieldType::Largeint);
    table.AddField(QStringLiteral("M"), TMemFieldType::Memo);
    table.AddField(QStringLiteral("X"), TMemFieldType::Blob);
    const QByteArray bytes(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    QString error;
    if (table.LoadFromBytes(bytes, &error)) {
        for (table.First(); !table.Eof(); table.Next())
            for (int i = 0; i < table.FieldCount(); ++i)
                (void)table.Fields(i).AsString();
        const QByteArray again = table.SaveToBytes();
        TMemTable copy;
        copy.AddField(QStringLiteral("t"), TMemFieldType::String, 4);
        copy.LoadFromBytes(again);
    }
    return 0;
}
