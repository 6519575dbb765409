#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class TkbmMemTable;

enum class TFieldType { ftInteger, ftString };

// One persistent field of a TkbmMemTable. Reads and writes go to the table's
// current row; every assignment runs OnChange inside it, also when the value
// does not change.
class TField
{
public:
    TField(TkbmMemTable* table, const QString& fieldName, TFieldType type, int size = 0);

    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FType; }
    int Size() const { return FSize; }
    TkbmMemTable* DataSet() const { return FTable; }

    // Text of a default value assigned inside Append ("" = none).
    QString DefaultExpression;
    std::function<void(TField* sender)> OnChange;

    bool IsNull() const;
    int AsInteger() const;     // null reads 0
    QString AsString() const;  // null reads ""
    void SetAsInteger(int value);
    void SetAsString(const QString& value); // cut to Size characters
    void Clear();                           // assign null

private:
    void Assign(const QVariant& value);

    TkbmMemTable* FTable;
    QString FFieldName;
    TFieldType FType;
    int FSize;
};
