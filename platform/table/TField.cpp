#include "TField.h"

#include "Exception.h"
#include "TkbmMemTable.h"

namespace {

// The first maxChars code points of text. Counting code points rather than
// UTF-16 units keeps a character outside the BMP whole: a cut never leaves
// half of a surrogate pair behind.
QString CutToCodePoints(const QString& text, int maxChars)
{
    qsizetype end = 0;
    for (int chars = 0; chars < maxChars && end < text.size(); ++chars) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

int ParseInteger(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace

TField::TField(TkbmMemTable* table, const QString& fieldName, TFieldType type, int size)
    : FTable(table), FFieldName(fieldName), FType(type), FSize(size)
{
}

bool TField::IsNull() const
{
    return FTable->Value(this).isNull();
}

int TField::AsInteger() const
{
    const QVariant value = FTable->Value(this);
    if (value.isNull())
        return 0;
    return FType == TFieldType::ftInteger ? value.toInt() : ParseInteger(value.toString());
}

QString TField::AsString() const
{
    const QVariant value = FTable->Value(this);
    if (value.isNull())
        return QString();
    return FType == TFieldType::ftInteger ? QString::number(value.toInt()) : value.toString();
}

void TField::SetAsInteger(int value)
{
    if (FType == TFieldType::ftInteger)
        Assign(QVariant(value));
    else
        SetAsString(QString::number(value));
}

void TField::SetAsString(const QString& value)
{
    if (FType == TFieldType::ftString) {
        Assign(QVariant(FSize > 0 ? CutToCodePoints(value, FSize) : value));
        return;
    }
    // An empty text is no number: for an integer field it means "no value".
    if (value.isEmpty())
        Clear();
    else
        Assign(QVariant(ParseInteger(value)));
}

void TField::Clear()
{
    Assign(QVariant());
}

void TField::Assign(const QVariant& value)
{
    // The value is in the row before the handler runs, so the handler sees
    // it; an error from the handler leaves it there.
    FTable->SetValue(this, value);
    if (OnChange)
        OnChange(this);
}
