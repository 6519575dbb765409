#include "TkbmMemTable.h"

#include "Exception.h"

#include <algorithm>

namespace {

bool Writing(TDataSetState state)
{
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

// A default's text as the value to assign: text defaults are written in
// quotes, numbers bare.
QString DefaultText(const TField& field)
{
    const QString& text = field.DefaultExpression;
    if (field.DataType() == TFieldType::ftString && text.size() >= 2 &&
        text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

TField* TkbmMemTable::AddField(const QString& name, TFieldType type, int size)
{
    // Rows are vectors of one value per field: the layout is fixed once open.
    if (Active())
        throw Exception(QStringLiteral("Cannot add field '%1' to an open dataset").arg(name));
    FFields.push_back(std::make_unique<TField>(this, name, type, size));
    return FFields.back().get();
}

TField* TkbmMemTable::FieldByName(const QString& name) const
{
    for (const auto& field : FFields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    throw Exception(QStringLiteral("Field '%1' not found").arg(name));
}

void TkbmMemTable::Open()
{
    if (Active())
        return;
    FRows.clear();
    FCurrent = -1;
    FEof = true;
    FState = TDataSetState::dsBrowse;
}

void TkbmMemTable::Append()
{
    CheckBrowseMode();
    FRows.emplace_back(FFields.size());
    FCurrent = RecordCount() - 1;
    FEof = false;
    FState = TDataSetState::dsInsert;
    AssignDefaults();
}

void TkbmMemTable::AssignDefaults()
{
    for (const auto& field : FFields) {
        if (!field->DefaultExpression.isEmpty())
            field->SetAsString(DefaultText(*field));
    }
}

void TkbmMemTable::Edit()
{
    CheckActive();
    if (Writing(FState))
        return;
    CheckNotEmpty();
    FState = TDataSetState::dsEdit;
}

void TkbmMemTable::Post()
{
    CheckActive();
    if (!Writing(FState))
        throw Exception(QStringLiteral("Dataset not in edit or insert mode"));
    // Values went into the row as they were assigned; what is left is the
    // state. The row stays where it is, so it stays current.
    FState = TDataSetState::dsBrowse;
}

void TkbmMemTable::First()
{
    CheckBrowseMode();
    FCurrent = FRows.empty() ? -1 : 0;
    FEof = FRows.empty();
}

void TkbmMemTable::Next()
{
    CheckBrowseMode();
    if (FCurrent + 1 < RecordCount()) {
        ++FCurrent;
        FEof = false;
    } else {
        FEof = true;
    }
}

bool TkbmMemTable::Locate(const QString& fieldName, int value)
{
    CheckBrowseMode();
    const TField* field = FieldByName(fieldName);
    const int column = IndexOf(field);
    for (int row = 0; row < RecordCount(); ++row) {
        if (Matches(FRows[row][column], *field, value)) {
            FCurrent = row;
            FEof = false;
            return true;
        }
    }
    return false;
}

bool TkbmMemTable::Matches(const QVariant& stored, const TField& field, int value)
{
    if (stored.isNull())
        return false;
    if (field.DataType() == TFieldType::ftInteger)
        return stored.toInt() == value;
    return stored.toString() == QString::number(value);
}

void TkbmMemTable::Delete()
{
    CheckBrowseMode();
    CheckNotEmpty();
    const int doomed = FCurrent;
    // The handler sees the row that is about to go; if it raises, the row
    // stays.
    if (BeforeDelete)
        BeforeDelete(this);
    FRows.erase(FRows.begin() + doomed);
    FCurrent = FRows.empty() ? -1 : std::min(doomed, RecordCount() - 1);
    FEof = FRows.empty();
}

QVariant TkbmMemTable::Value(const TField* field) const
{
    CheckActive();
    const int column = IndexOf(field);
    if (FCurrent < 0)
        return QVariant();
    return FRows[FCurrent][column];
}

void TkbmMemTable::SetValue(const TField* field, const QVariant& value)
{
    if (!Writing(FState))
        throw Exception(QStringLiteral("Dataset not in edit or insert mode"));
    FRows[FCurrent][IndexOf(field)] = value;
}

int TkbmMemTable::IndexOf(const TField* field) const
{
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (FFields[i].get() == field)
            return int(i);
    }
    throw Exception(QStringLiteral("Field '%1' not found").arg(field->FieldName()));
}

void TkbmMemTable::CheckActive() const
{
    if (!Active())
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TkbmMemTable::CheckNotEmpty() const
{
    if (FRows.empty())
        throw Exception(QStringLiteral("Cannot perform this operation on an empty dataset"));
}

void TkbmMemTable::CheckBrowseMode()
{
    // Moving away from a row that is being written stores it first, as the
    // class library's datasets do.
    CheckActive();
    if (Writing(FState))
        Post();
}
