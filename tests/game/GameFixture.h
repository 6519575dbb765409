#pragma once

#include "Machine.h"
#include "ModalCloser.h"
#include "TDXPlayPlayer.h"

#include <QTest>
#include <gtest/gtest.h>
#include <utility>

// A shown main window with its data files loaded, every sound and box it
// raises recorded.
class GameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine.Show());
        ASSERT_TRUE(probe->Draw()->Initialized());
        ASSERT_EQ(probe->Engine().Count(), 36)
            << boxes.Errors.join(QLatin1Char('\n')).toStdString();
    }

    // Card numbers of a pair and of two cards with different values.
    std::pair<int, int> FindPair() const { return probe->TwoCards(true); }
    std::pair<int, int> FindMiss() const { return probe->TwoCards(false); }

    void ClickBoard(QPoint at) { probe->ClickBoard(at); }
    void ClickCard(int n) { probe->ClickCard(n); }

    ModalCloser boxes;
    Machine machine;
    // The machine's window, probe and sounds by the names the tests use.
    TF_Main* const form = machine.form.get();
    TF_MainProbe* const probe = machine.probe.get();
    QStringList& sounds = machine.sounds;
};
