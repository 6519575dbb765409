// Game messages of the other machines, applied to this machine's board,
// players table and turn state.
#include "uF_Main.h"

#include "GameMessages.h"
#include "TDXPlay.h"
#include "TkbmMemTable.h"

namespace {

// A block shorter than its type's layout is ignored: reading its words
// would run past what the sender sent.
int RequiredSize(quint32 type)
{
    return type == quint32(gmDeal) ? TDealMessage::Size : TGameMessage::Size;
}

// What a card message does to the card, and the sound it plays: a taken
// card plays "selectBAD" and a card turned back "selectOK".
struct CardMessage
{
    qint32 state;
    const char* sound;
};
constexpr CardMessage CardMessages[] = {
    {csFaceUp, "open"}, {csRemoved, "selectBAD"}, {csFaceDown, "selectOK"}};
static_assert(gmRemoveCard == gmOpenCard + 1 && gmCloseCard == gmOpenCard + 2);

bool IsCardValue(qint32 value)
{
    return value >= 1 && value <= CardValueCount;
}

} // namespace

void TF_Main::DXPlayMessage(QObject* Sender, TDXPlayPlayer* From, const QByteArray& Data)
{
    Q_UNUSED(Sender);
    Q_UNUSED(From);
    if (Data.size() < 4)
        return;
    const quint32 type = quint32(MessageWord(Data, 0));
    if (type == 0 || type > quint32(gmNextRound) || Data.size() < RequiredSize(type))
        return;
    const qint32 value = MessageWord(Data, 1);
    switch (type) {
    case gmDeal: {
        std::array<qint32, CardCount> values{};
        for (int k = 0; k < CardCount; ++k) {
            values[size_t(k)] = MessageWord(Data, k + 1);
            // A deal that is not a deal of card values is dropped whole.
            if (!IsCardValue(values[size_t(k)]))
                return;
        }
        LayOutCards(values);
        AddUpPoints();
        break;
    }
    case gmTurn:
        FMyTurn = IsLocalPlayer(value);
        MarkTurn(value);
        FOpenCount = 0;
        break;
    case gmOpenCard:
    case gmRemoveCard:
    case gmCloseCard: {
        const CardMessage& card = CardMessages[type - gmOpenCard];
        SetCardState(value, card.state);
        PlayWave(QString::fromLatin1(card.sound));
        break;
    }
    case gmPoint:
        AddPoint(value);
        break;
    case gmNextRound:
        if (DXPlay->IsHost())
            NewRound();
        break;
    }
}

void TF_Main::MarkTurn(qint32 id)
{
    // Only the row of the player who may open cards now is bold; an id no
    // row has leaves nobody marked.
    tPlayers->First();
    while (!tPlayers->Eof()) {
        tPlayers->Edit();
        tPlayersSTATUS->SetAsInteger(0);
        tPlayers->Post();
        tPlayers->Next();
    }
    if (tPlayers->Locate(QStringLiteral("ID"), id)) {
        tPlayers->Edit();
        tPlayersSTATUS->SetAsInteger(1);
        tPlayers->Post();
    }
}
