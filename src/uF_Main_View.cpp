// The board view: the one-time set-up, the frame and the click.
#include "uF_Main.h"

#include "PelmioSprite.h"
#include "TApplication.h"
#include "TDXDraw.h"
#include "TDXImageList.h"
#include "TDXSpriteEngine.h"
#include "TDXWaveList.h"

#include <QCursor>
#include <QFileInfo>

namespace {

constexpr int GridLeft = 220;
constexpr int GridTop = 10;
constexpr int CardGap = 2;
// Raw pixel value of the background: dark blue in a 32-bit surface.
constexpr quint32 BackgroundPixel = 160;

QString ExeFolder()
{
    const QString exe = Application()->ExeName();
    // The trailing slash stays, so a file name can be appended directly.
    return exe.left(exe.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void TF_Main::DXDrawInitialize(QObject* Sender)
{
    Q_UNUSED(Sender);
    const QString folder = ExeFolder();
    lsImages->LoadFromFile(folder + QStringLiteral("Images.dxg"));
    lsWaves->LoadFromFile(folder + QStringLiteral("sounds.dxw"));
    // CardSprite looks sprites up by engine index, so these must be created before any label
    // sprite.
    for (int i = 0; i < CardCount; ++i) {
        auto* sprite = new TPelmioSprite(&Sprites->Engine());
        sprite->FImageList = lsImages;
        sprite->SetImageIndex(0);
        // Six columns, filled row by row: i = 8 is card 9, in column 2 of row 1. Width and Height
        // are known only after SetImageIndex.
        sprite->X = (i % 6) * (sprite->Width + CardGap) + GridLeft;
        sprite->Y = (i / 6) * (sprite->Height + CardGap) + GridTop;
        sprite->FNumber = i + 1;
    }
    Panel4->resize(790, Panel4->height());
    Panel4->resize(790, 590);
}

void TF_Main::DXTimer1Timer(QObject* Sender, int LagCount)
{
    Q_UNUSED(Sender);
    Q_UNUSED(LagCount);
    if (!DXDraw->CanDraw())
        return;
    DXDraw->Fill(BackgroundPixel);
    // Before the first deal FCards is empty, so this loop leaves the sprites as they were set up.
    for (int i = 0; i < FCards->Count(); ++i) {
        TPelmioSprite* sprite = CardSprite(i);
        if (!sprite)
            continue;
        const TPelmioTable* card = FCards->Objects(i);
        switch (card->FState) {
        case csFaceDown:
            sprite->SetImageIndex(0);
            break;
        case csFaceUp:
            sprite->SetImageIndex(card->FValue);
            break;
        case csRemoved:
            // The other cases do not restore Visible; LayOutCards does that at the next deal.
            if (sprite->Visible)
                sprite->Visible = false;
            break;
        default:
            break;
        }
    }
    Sprites->Draw();
    DXDraw->Flip();
}

void TF_Main::DXDrawClick(QObject* Sender)
{
    Q_UNUSED(Sender);
    const int y = MouseY();
    const int x = MouseX();
    // A label or an empty spot casts to null and the click is ignored. Whether the card may be
    // opened is decided in OpenCard.
    if (auto* card = dynamic_cast<TPelmioSprite*>(Sprites->Engine().GetSpriteAt(x, y)))
        OpenCard(card->FNumber);
}

int TF_Main::MouseX() const
{
    // Takes the cursor's position at the time of the call, since the click handler receives none.
    // With the cursor at 500 and the surface's left edge at 210, the result is 290.
    return QCursor::pos().x() - DXDraw->mapToGlobal(QPoint(0, 0)).x();
}

int TF_Main::MouseY() const
{
    return QCursor::pos().y() - DXDraw->mapToGlobal(QPoint(0, 0)).y();
}
