#pragma once

#include "GameProbe.h"
#include "ModalCloser.h"
#include "TDXPlay.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// One game window taking part in a networked game, with the sounds it
// played.
struct Machine
{
    std::unique_ptr<TF_Main> form;
    std::unique_ptr<TF_MainProbe> probe;
    QStringList sounds;
    QObject context;

    TF_MainProbe* operator->() const { return probe.get(); }
};

// Game windows in this process that host and join sessions on loopback.
class NetFixture : public ::testing::Test
{
protected:
    static quint16 FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // A shown window with its data files loaded.
    Machine& NewMachine()
    {
        auto machine = std::make_unique<Machine>();
        machine->form = std::make_unique<TF_Main>();
        machine->probe = std::make_unique<TF_MainProbe>(*machine->form);
        Machine* m = machine.get();
        QObject::connect(&m->probe->Waves(), &TDXWaveList::Played, &m->context,
                         [m](const QString& name) { m->sounds << name; });
        m->form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m->form.get()));
        machines.push_back(std::move(machine));
        return *m;
    }

    // Fills in the connect panel as a player would and presses "OK".
    Machine& Connect(const QString& name, bool host,
                     const QString& address = QStringLiteral("127.0.0.1"))
    {
        Machine& m = NewMachine();
        QTest::mouseClick(m->chSingle(), Qt::LeftButton, {}, QPoint(8, 8));
        if (!host)
            QTest::mouseClick(m->chServer(), Qt::LeftButton, {}, QPoint(70, 8));
        m->edHost()->setText(address);
        m->edPort()->setValue(port);
        m->edPlayer()->setText(name);
        QTest::mouseClick(m->BitBtn1(), Qt::LeftButton);
        return m;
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
    static QString Board(Machine& m)
    {
        QString board;
        for (int n = 1; n <= 36; ++n)
            board += QStringLiteral("%1:%2 ").arg(m->GetCardValue(n)).arg(m->GetCardState(n));
        return board;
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
            if (Board(*m) != Board(*machines.front()) || Scores(*m) != Scores(*machines.front()))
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

    quint16 port = FreePort();
    ModalCloser boxes;
    std::vector<std::unique_ptr<Machine>> machines;
};
