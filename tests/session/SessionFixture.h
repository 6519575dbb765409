#pragma once

#include "ErrorOf.h"
#include "TDXPlay.h"
#include "WaitFor.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

// One session component with everything it told the game written down.
struct Player
{
    Player()
    {
        QObject::connect(&Play, &TDXPlay::OnOpen, &Play, [this] {
            Events << QStringLiteral("open");
            CountAtOpen = Play.PlayerCount();
        });
        QObject::connect(&Play, &TDXPlay::OnAddPlayer, &Play, [this](QObject*, TDXPlayPlayer* p) {
            Events << QStringLiteral("add %1").arg(p->ID());
        });
        QObject::connect(&Play, &TDXPlay::OnDeletePlayer, &Play,
                         [this](QObject*, TDXPlayPlayer* p) {
                             Events << QStringLiteral("del %1").arg(p->ID());
                             HostAtDelete << Play.IsHost();
                         });
        QObject::connect(&Play, &TDXPlay::OnMessage, &Play,
                         [this](QObject*, TDXPlayPlayer* from, const QByteArray& data) {
                             Received << qMakePair(from->ID(), data);
                         });
    }

    void Connect(const QString& hostName, quint16 port)
    {
        Play.TCPIPSetting.Enabled = true;
        Play.TCPIPSetting.HostName = hostName;
        Play.TCPIPSetting.Port = port;
        Play.TCPIPSetting.AnyFreePort = false;
        Play.SetProviderName(Play.Providers().front());
    }
    // Hosts on a port the system picks, so that no other test can take it
    // first; Port() tells which.
    void Host(const QString& name, const QString& session = "pelmio")
    {
        Connect(QStringLiteral("127.0.0.1"), 0);
        Play.TCPIPSetting.AnyFreePort = true;
        Play.Open2(true, session, name);
    }
    void HostAt(quint16 port, const QString& name)
    {
        Connect(QStringLiteral("127.0.0.1"), port);
        Play.Open2(true, QStringLiteral("pelmio"), name);
    }
    void Join(quint16 port, const QString& name, const QString& hostName = "127.0.0.1")
    {
        Connect(hostName, port);
        Play.Open2(false, QStringLiteral("pelmio"), name);
    }

    quint32 Id() const { return Play.LocalPlayer() ? Play.LocalPlayer()->ID() : 0; }
    quint16 Port() const { return Play.SessionPort(); }
    // Ids of the players list, in its order.
    QList<quint32> Ids() const
    {
        QList<quint32> ids;
        for (int i = 0; i < Play.PlayerCount(); ++i)
            ids << Play.Players(i)->ID();
        return ids;
    }
    bool Has(quint32 id) const { return Ids().contains(id); }
    QString Add(quint32 id) const { return QStringLiteral("add %1").arg(id); }
    QString Del(quint32 id) const { return QStringLiteral("del %1").arg(id); }

    TDXPlay Play;
    QStringList Events;
    int CountAtOpen = -1;
    QList<bool> HostAtDelete;
    QList<QPair<quint32, QByteArray>> Received;
};

// Each of two players sends the other a block: true when each has it, once,
// unchanged and from the other, within the bound. The blocks go to every
// player and are new at each call, so a third player's blocks of an earlier
// exchange, still on their way here, count for nothing.
inline bool Exchange(Player& a, Player& b)
{
    static quint32 exchanges = 0;
    QByteArray block = QByteArray::fromHex("06000000");
    block.append(QByteArray::number(++exchanges).rightJustified(4, '0'));
    const auto fromA = qMakePair(a.Id(), block), fromB = qMakePair(b.Id(), block);
    a.Play.SendMessage(0, block);
    b.Play.SendMessage(0, block);
    return WaitFor([&] { return a.Received.contains(fromB) && b.Received.contains(fromA); }) &&
           a.Received.count(fromB) == 1 && b.Received.count(fromA) == 1;
}

// True once, within the bound, each of these players lists count players
// and has its link to every other one up. A joiner counts everyone before its
// links to the others are up; a player that goes before then leaves them to
// sort out a mesh still being made, not the one a test means to try.
inline bool MeshUp(std::initializer_list<const Player*> players, int count, int ms = 5000)
{
    return WaitFor(
        [&] {
            return std::all_of(players.begin(), players.end(), [count](const Player* p) {
                return p->Play.PlayerCount() == count && p->Play.LinkedToAll();
            });
        },
        ms);
}

// A host and two joiners in this process on loopback, every pair linked.
class ThreePlayers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.Host(QStringLiteral("Host"));
        port = host.Port();
        ASSERT_NE(port, 0);
        first.Join(port, QStringLiteral("First"));
        second.Join(port, QStringLiteral("Second"));
        ASSERT_TRUE(MeshUp({&host, &first, &second}, 3));
    }

    quint16 port = 0;
    Player host;
    Player first;
    Player second;
};
