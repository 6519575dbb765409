/*
 * Keeps the members sorted by Seq, so that a walk from the front follows join order. Each member
 * has its own allocation, so pointers handed out survive later Adds and end with Remove or Clear.
 * Ids noted in FUsed outlast both.
 */
#include "TDXPlayRoster.h"

#include <QRandomGenerator>
#include <algorithm>

TDXPlayMember& TDXPlayRoster::Add(const TDXPlayMember& member)
{
    // Stops at the first higher Seq, so a member with an equal Seq goes after those already there.
    auto at = std::find_if(FMembers.begin(), FMembers.end(),
                           [&](const auto& m) { return m->Seq > member.Seq; });
    at = FMembers.insert(at, std::make_unique<TDXPlayMember>(member));
    (*at)->Since.start();
    FUsed.push_back(member.Id);
    return **at;
}

void TDXPlayRoster::Remove(quint32 id)
{
    std::erase_if(FMembers, [id](const auto& m) { return m->Id == id; });
}

TDXPlayMember* TDXPlayRoster::Find(quint32 id) const
{
    for (const auto& m : FMembers)
        if (m->Id == id)
            return m.get();
    return nullptr;
}

TDXPlayMember* TDXPlayRoster::FindByLink(const TDXPlayLink* link) const
{
    for (const auto& m : FMembers)
        if (m->Link == link)
            return m.get();
    return nullptr;
}

std::vector<TDXPlayMember*> TDXPlayRoster::Others() const
{
    std::vector<TDXPlayMember*> others;
    for (const auto& m : FMembers)
        if (!m->Local)
            others.push_back(m.get());
    return others;
}

std::vector<TDXPlayMember*> TDXPlayRoster::All() const
{
    std::vector<TDXPlayMember*> all;
    for (const auto& m : FMembers)
        all.push_back(m.get());
    return all;
}

TDXPlayMember* TDXPlayRoster::Successor(quint32 leaving) const
{
    // The first match has the lowest Seq; null when nobody qualifies.
    for (const auto& m : FMembers)
        if (m->Id != leaving && !m->Lost && (m->Local || m->Link))
            return m.get();
    return nullptr;
}

// Does not reserve the id: it counts as used only once Add has recorded it.
quint32 TDXPlayRoster::FreshId()
{
    for (;;) {
        const quint32 id = QRandomGenerator::system()->generate();
        if (id != 0 && std::find(FUsed.begin(), FUsed.end(), id) == FUsed.end())
            return id;
    }
}

// One past the highest Seq present, 0 when empty. After 0, 1 and 2, removing 2 makes 2 the next
// again.
quint32 TDXPlayRoster::NextSeq() const
{
    quint32 seq = 0;
    for (const auto& m : FMembers)
        seq = std::max(seq, m->Seq + 1);
    return seq;
}
