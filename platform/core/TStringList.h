#pragma once

#include <QString>
#include <memory>
#include <vector>

// An unsorted list of key texts, each with an owned object attached. Entries
// stay in the order they were appended; clearing releases every object.
template <typename T> class TStringList
{
public:
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }

    void AddObject(const QString& key, std::unique_ptr<T> object)
    {
        FItems.push_back({key, std::move(object)});
    }

    const QString& Strings(int index) const { return FItems.at(size_t(index)).key; }
    T* Objects(int index) const { return FItems.at(size_t(index)).object.get(); }

    // Linear search from the first entry; -1 when no key is equal.
    int IndexOf(const QString& key) const
    {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].key == key)
                return int(i);
        return -1;
    }

private:
    struct Entry
    {
        QString key;
        std::unique_ptr<T> object;
    };
    std::vector<Entry> FItems;
};
