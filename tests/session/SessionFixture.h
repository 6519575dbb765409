#pragma once

#include "Exception.h"
#include "TDXPlay.h"

#include <QStringList>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A free loopback port: bound once to port 0, then let go.
inline quint16 FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// The text of the error an action raises, empty when it raises none.
inline QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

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

// Waits for a condition, a bounded time.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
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
