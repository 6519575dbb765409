#pragma once

#include "Exception.h"

#include <QString>
#include <memory>
#include <vector>

// The owned, named items of a picture or sound list, in the order they were
// added.
template <typename T> class TCollection
{
public:
    int Count() const { return int(FItems.size()); }

    // Raises "List index out of bounds (%d)" for a bad index.
    T& Items(int index) const
    {
        if (index < 0 || index >= Count())
            throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
        return *FItems[size_t(index)];
    }

    // The first item of that name, compared without regard to case.
    T* FindByName(const QString& name) const
    {
        for (const auto& item : FItems)
            if (item->Name.compare(name, Qt::CaseInsensitive) == 0)
                return item.get();
        return nullptr;
    }

    T& Add(std::unique_ptr<T> item)
    {
        FItems.push_back(std::move(item));
        return *FItems.back();
    }

    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};
