#pragma once

#include "GameProbe.h"
#include "TSpinEdit.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <memory>

// One game window, as on one machine of a networked game or the only one of
// a single game: the main window, its probe and every sound it played. Make
// a ModalCloser before it: the window may raise an error box while it is
// made.
struct Machine
{
    Machine()
    {
        QObject::connect(&probe->Waves(), &TDXWaveList::Played, &context,
                         [this](const QString& name) { sounds << name; });
    }

    // Shows the window; true once it is on the screen.
    bool Show()
    {
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }

    // Fills in the connect panel as a player would and presses "OK": single
    // play with this name.
    void StartSinglePlay(const QString& name = QStringLiteral("Anna"))
    {
        probe->edPlayer()->setText(name);
        QTest::mouseClick(probe->BitBtn1(), Qt::LeftButton);
    }
    // The same for a networked game, hosted here or joined at address.
    void Connect(const QString& name, bool host, quint16 port,
                 const QString& address = QStringLiteral("127.0.0.1"))
    {
        QTest::mouseClick(probe->chSingle(), Qt::LeftButton, {}, QPoint(8, 8));
        if (!host)
            QTest::mouseClick(probe->chServer(), Qt::LeftButton, {}, QPoint(70, 8));
        probe->edHost()->setText(address);
        probe->edPort()->setValue(port);
        probe->edPlayer()->setText(name);
        QTest::mouseClick(probe->BitBtn1(), Qt::LeftButton);
    }

    TF_MainProbe* operator->() const { return probe.get(); }

    std::unique_ptr<TF_Main> form = std::make_unique<TF_Main>();
    std::unique_ptr<TF_MainProbe> probe = std::make_unique<TF_MainProbe>(*form);
    QStringList sounds;
    QObject context;
};
