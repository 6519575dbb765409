#pragma once

#include "GameProbe.h"
#include "ModalCloser.h"
#include "TDXPlayPlayer.h"

#include <QCursor>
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
    std::pair<int, int> FindPair() const
    {
        for (int a = 1; a <= 36; ++a)
            for (int b = a + 1; b <= 36; ++b)
                if (probe->GetCardValue(a) == probe->GetCardValue(b) &&
                    probe->GetCardState(a) == csFaceDown && probe->GetCardState(b) == csFaceDown)
                    return {a, b};
        return {0, 0};
    }
    std::pair<int, int> FindMiss() const
    {
        for (int a = 1; a <= 36; ++a)
            for (int b = a + 1; b <= 36; ++b)
                if (probe->GetCardValue(a) != probe->GetCardValue(b) &&
                    probe->GetCardState(a) == csFaceDown && probe->GetCardState(b) == csFaceDown)
                    return {a, b};
        return {0, 0};
    }

    // Clicks the drawing area at a point of the drawing surface, with the
    // cursor there, as a player would.
    void ClickBoard(QPoint at)
    {
        TDXDraw* draw = probe->Draw();
        QCursor::setPos(draw->mapToGlobal(at));
        QTest::mouseClick(draw, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Centre of card n's place.
    QPoint CardCentre(int n) const
    {
        const TPelmioSprite* s = probe->CardSprite(n - 1);
        return QPoint(int(s->X) + s->Width / 2, int(s->Y) + s->Height / 2);
    }
    void ClickCard(int n) { ClickBoard(CardCentre(n)); }

    std::unique_ptr<TF_Main> form;
    std::unique_ptr<TF_MainProbe> probe;
    ModalCloser boxes;
    QStringList sounds;
    QObject context;
};
