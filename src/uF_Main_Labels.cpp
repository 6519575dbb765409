// Player labels: name, points and total of each row, drawn on the "Name"
// picture and redrawn whenever the table assigns their value.
#include "uF_Main.h"

#include "TDXImageList.h"
#include "TDXSpriteEngine.h"
#include "TImageSprite.h"
#include "TkbmMemTable.h"

#include <QFont>
#include <QPainter>

namespace {

constexpr int RowPitch = 25;
constexpr int FirstRowY = 10;
constexpr int LabelZ = 1;

} // namespace

void TF_Main::DrawLabel(QImage& Bitmap, const QString& Text, int Style)
{
    Bitmap = lsImages->Find(QStringLiteral("Name")).Picture.convertToFormat(QImage::Format_RGB32);
    QPainter canvas(&Bitmap);
    QFont font(QStringLiteral("Times new roman"));
    font.setPointSize(16);
    font.setBold(Style == lbBold);
    font.setStrikeOut(Style == lbStruckOut);
    canvas.setFont(font);
    // Three passes give red text with a grey and a white edge toward the
    // lower right; text past the picture's edges is cut off.
    const struct
    {
        int offset;
        QColor colour;
    } passes[] = {{4, QColor(255, 255, 255)}, {3, QColor(128, 128, 128)}, {2, QColor(255, 0, 0)}};
    for (const auto& pass : passes) {
        canvas.setPen(pass.colour);
        canvas.drawText(QRect(pass.offset, pass.offset, Bitmap.width(), Bitmap.height()),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
    }
}

void TF_Main::AddLabelSprite(int X, const QString& Text, const QString& FieldName)
{
    QImage bitmap;
    DrawLabel(bitmap, Text, lbPlain);
    TPictureCollectionItem& item = lsImages->Add();
    const int index = lsImages->Count() - 1;
    item.Picture = bitmap;
    item.Name = FieldName + QString::number(index);
    // Black is see-through, so the labels float on the background.
    item.Transparent = true;
    item.TransparentColor = qRgb(0, 0, 0);
    item.Restore();

    auto* sprite = new TImageSprite(&Sprites->Engine());
    sprite->Image = &item;
    sprite->Width = item.Width();
    sprite->Height = item.Height();
    sprite->X = X;
    sprite->Y = (tPlayers->RecordCount() - 1) * RowPitch + FirstRowY;
    sprite->SetZ(LabelZ);

    tPlayers->Edit();
    tPlayers->FieldByName(FieldName)->SetAsInteger(index);
    tPlayers->Post();
}

void TF_Main::RedrawLabel(TField* indexField, const QString& text, int style)
{
    // A row whose labels were never made has no item to redraw; reading its
    // null index as 0 would paint over the card back.
    if (indexField->IsNull())
        return;
    QImage bitmap;
    DrawLabel(bitmap, text, style);
    TPictureCollectionItem& item = lsImages->Items(indexField->AsInteger());
    item.Picture = bitmap;
    item.Restore();
}

void TF_Main::tPlayersPOINTChange(TField* Sender)
{
    if (!Sender->IsNull())
        RedrawLabel(tPlayerspointIMG, QString::number(Sender->AsInteger()), lbPlain);
}

void TF_Main::tPlayersALLChange(TField* Sender)
{
    if (!Sender->IsNull())
        RedrawLabel(tPlayersallIMG, QString::number(Sender->AsInteger()), lbPlain);
}

void TF_Main::tPlayersSTATUSChange(TField* Sender)
{
    if (!Sender->IsNull())
        RedrawLabel(tPlayersplayerIMG, tPlayersNAME->AsString(),
                    Sender->AsInteger() != 0 ? lbBold : lbPlain);
}

void TF_Main::tPlayersBeforeDelete(TkbmMemTable* DataSet)
{
    Q_UNUSED(DataSet);
    RedrawLabel(tPlayersplayerIMG, tPlayersNAME->AsString(), lbStruckOut);
}
