#pragma once

#include "ErrorOf.h"
#include "FreePort.h"
#include "TDXPlay.h"
#include "WaitFor.h"

#include <QStringList>
#include <gtest/gtest.h>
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
        Play.SetProviderName(Play.Providers().front());
    }
    void Host(quint16 port, const QString& name, const QString& session = "pelmio")
    {
        Connect(QStringLiteral("127.0.0.1"), port);
        Play.Open2(true, session, name);
    }
    void Join(quint16 port, const QString& name, const QString& hostName = "127.0.0.1")
    {
        Connect(hostName, port);
        Play.Open2(false, QStringLiteral("pelmio"), name);
    }

    quint32 Id() const { return Play.LocalPlayer() ? Play.LocalPlayer()->ID() : 0; }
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

// Each of two players sends the other a block: true when each has it,
// unchanged and from the other, within the bound.
inline bool Exchange(Player& a, Player& b)
{
    const QByteArray block = QByteArray::fromHex("0600000001000080");
    const int aHad = a.Received.size(), bHad = b.Received.size();
    a.Play.SendMessage(0, block);
    b.Play.SendMessage(0, block);
    return WaitFor(
               [&] { return a.Received.size() == aHad + 1 && b.Received.size() == bHad + 1; }) &&
           a.Received.last() == qMakePair(b.Id(), block) &&
           b.Received.last() == qMakePair(a.Id(), block);
}

// A host and two joiners in this process, all on a free loopback port.
class ThreePlayers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port = FreePort();
        ASSERT_NE(port, 0);
        host.Host(port, QStringLiteral("Host"));
        first.Join(port, QStringLiteral("First"));
        second.Join(port, QStringLiteral("Second"));
        ASSERT_TRUE(WaitFor([this] {
            return host.Play.PlayerCount() == 3 && first.Play.PlayerCount() == 3 &&
                   second.Play.PlayerCount() == 3;
        }));
    }

    quint16 port = 0;
    Player host;
    Player first;
    Player second;
};
