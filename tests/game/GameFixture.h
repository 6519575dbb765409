#pragma once

#include "GameProbe.h"
#include "ModalCloser.h"
#include "TDXPlayPlayer.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// A shown main window with its data files loaded, every sound and box it
// raises recorded.
class GameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<TF_Main>();
        probe = std::make_unique<TF_MainProbe>(*form);
        QObject::connect(&probe->Waves(), &TDXWaveList::Played, &context,
                         [this](const QString& name) { sounds << name; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(probe->Draw()->Initialized());
        ASSERT_EQ(probe->Engine().Count(), 36)
            << boxes.Errors.join(QLatin1Char('\n')).toStdString();
    }

    void TearDown() override
    {
        probe.reset();
        form.reset();
    }

    // Single play started from the connect panel with this name.
    void StartSinglePlay(const QString& name = QStringLiteral("Anna"))
    {
        probe->edPlayer()->setText(name);
        QTest::mouseClick(probe->BitBtn1(), Qt::LeftButton);
    }

    // Card numbers of a pair and of two cards with different values.
    std::pair<int, int> FindPair() const { return probe->TwoCards(true); }
    std::pair<int, int> FindMiss() const { return probe->TwoCards(false); }

    void ClickBoard(QPoint at) { probe->ClickBoard(at); }
    void ClickCard(int n) { probe->ClickCard(n); }

    std::unique_ptr<TF_Main> form;
    std::unique_ptr<TF_MainProbe> probe;
    ModalCloser boxes;
    QStringList sounds;
    QObject context;
};
