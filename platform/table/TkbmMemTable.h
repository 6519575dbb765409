#pragma once

#include "TField.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The in-memory table that holds the players: rows in append order, no index.
// Fields are declared with AddField before Open. Assigning a field outside
// Edit/Append raises "Dataset not in edit or insert mode".
class TkbmMemTable
{
public:
    TkbmMemTable() = default;
    TkbmMemTable(const TkbmMemTable&) = delete;
    TkbmMemTable& operator=(const TkbmMemTable&) = delete;

    TField* AddField(const QString& name, TFieldType type, int size = 0);
    TField* FieldByName(const QString& name) const; // raises "Field '%s' not found"
    int FieldCount() const { return int(FFields.size()); }

    void Open();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }

    void Append();
    void Edit();
    void Post();
    void First();
    void Next();
    bool Eof() const { return FEof; }
    bool Locate(const QString& fieldName, int value);
    void Delete();
    int RecordCount() const { return int(FRows.size()); }
    int RecNo() const { return FCurrent; } // current row index, -1 when none

    std::function<void(TkbmMemTable* dataSet)> BeforeDelete;

private:
    friend class TField;
    QVariant Value(const TField* field) const;
    void SetValue(const TField* field, const QVariant& value);
    int IndexOf(const TField* field) const;
    void CheckActive() const;
    void CheckNotEmpty() const;
    void CheckBrowseMode();
    void AssignDefaults();
    static bool Matches(const QVariant& stored, const TField& field, int value);

    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<std::vector<QVariant>> FRows;
    TDataSetState FState = TDataSetState::dsInactive;
    int FCurrent = -1;
    bool FEof = true;
};
