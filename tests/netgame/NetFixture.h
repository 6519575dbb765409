#pragma once

#include "ClosedPort.h"
#include "Machine.h"
#include "ModalCloser.h"
#include "TDXPlay.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Game windows in this process that host and join sessions on loopback.
class NetFixture : public ::testing::Test
{
protected:
    // A shown window with its data files loaded.
    Machine& NewMachine()
    {
        machines.push_back(std::make_unique<Machine>());
        Machine& m = *machines.back();
        EXPECT_TRUE(m.Show());
        return m;
    }

    // A new machine whose player has joined at the test's port, or hosted on
    // a port the system picks, which then is the test's port.
    Machine& Connect(const QString& name, bool host,
                     const QString& address = QStringLiteral("127.0.0.1"))
    {
        Machine& m = NewMachine();
        // The panel sets the port typed in, and only that.
        m.form->DXPlay->TCPIPSetting.AnyFreePort = host;
        m.Connect(name, host, port, address);
        if (host && m.form->DXPlay->Opened())
            port = m.form->DXPlay->SessionPort();
        return m;
    }

    // Whether every machine here lists count players and has its link to
    // every other one up; before that, one that goes leaves the others a
    // mesh still being made.
    bool MeshUp(int count) const
    {
        return std::all_of(machines.begin(), machines.end(), [count](const auto& m) {
            return m->form->DXPlay->PlayerCount() == count && m->form->DXPlay->LinkedToAll();
        });
    }

    static void ClickCard(Machine& m, int n) { m->ClickCard(n); }

    // Ids of a machine's table rows, in table order.
    static QList<qint32> Rows(Machine& m)
    {
        QList<qint32> ids;
        TkbmMemTable& table = m->Players();
        for (table.First(); !table.Eof(); table.Next())
            ids << table.FieldByName(QStringLiteral("ID"))->AsInteger();
        return ids;
    }
    static QString Scores(Machine& m)
    {
        QString scores;
        TkbmMemTable& table = m->Players();
        for (table.First(); !table.Eof(); table.Next())
            scores += QStringLiteral("%1=%2/%3/%4 ")
                          .arg(table.FieldByName(QStringLiteral("ID"))->AsInteger())
                          .arg(table.FieldByName(QStringLiteral("POINT"))->AsInteger())
                          .arg(table.FieldByName(QStringLiteral("ALL"))->AsInteger())
                          .arg(table.FieldByName(QStringLiteral("STATUS"))->AsInteger());
        return scores;
    }
    static qint32 LocalId(Machine& m) { return qint32(m.form->DXPlay->LocalPlayer()->ID()); }

    // Every machine shows the same board, the same scores and marker.
    bool AllAgree() const
    {
        for (const auto& m : machines)
            if ((*m)->Board() != (*machines.front())->Board() ||
                Scores(*m) != Scores(*machines.front()))
                return false;
        return true;
    }

    // The one machine whose player may open cards now.
    Machine* TurnHolder() const
    {
        Machine* holder = nullptr;
        for (const auto& m : machines)
            if ((*m)->MyTurn()) {
                if (holder)
                    return nullptr;
                holder = m.get();
            }
        return holder;
    }

    static std::pair<int, int> TwoCards(Machine& m, bool pair) { return m->TwoCards(pair); }

    // Where nothing listens, until a machine here or a peer hosts.
    ClosedPort closed;
    quint16 port = closed.Port();
    ModalCloser boxes;
    std::vector<std::unique_ptr<Machine>> machines;
};
