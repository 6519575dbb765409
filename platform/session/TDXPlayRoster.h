#pragma once

#include "TDXPlayMember.h"

#include <memory>
#include <vector>

// The players of the session in join order, the local one among them.
class TDXPlayRoster
{
public:
    TDXPlayMember& Add(const TDXPlayMember& member);
    void Remove(quint32 id);
    void Clear() { FMembers.clear(); }

    TDXPlayMember* Find(quint32 id) const;
    TDXPlayMember* FindByLink(const TDXPlayLink* link) const;
    int Count() const { return int(FMembers.size()); }
    // Every player but the local one, in join order.
    std::vector<TDXPlayMember*> Others() const;
    std::vector<TDXPlayMember*> All() const;

    // The host after `leaving`: the earliest joined player still reached
    // (the local player always counts as reached).
    TDXPlayMember* Successor(quint32 leaving) const;
    // A fresh random id: never 0, never one in use or used before in this
    // session, and with all 32 bits random.
    quint32 FreshId();
    quint32 NextSeq() const;

private:
    std::vector<std::unique_ptr<TDXPlayMember>> FMembers;
    std::vector<quint32> FUsed;
};
