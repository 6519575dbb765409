#pragma once

#include "Netns.h"
#include "PeerProcess.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QSet>
#include <QtEndian>

// One block a test peer sent: its sender's slot and the sender's count.
struct Block
{
    int slot = 0;
    quint32 seq = 0;
    bool operator==(const Block&) const = default;

    QByteArray Bytes() const
    {
        QByteArray bytes("PM\0\0\0\0\0\0", 8);
        bytes[2] = char(slot);
        qToBigEndian(seq, bytes.data() + 4);
        return bytes;
    }
    // A block from Bytes(), or slot 0.
    static Block From(const QByteArray& bytes)
    {
        if (bytes.size() != 8 || !bytes.startsWith("PM"))
            return {};
        return {quint8(bytes[2]), qFromBigEndian<quint32>(bytes.constData() + 4)};
    }
};

// A block as a player received it, with the id the session said it came from.
struct Received
{
    quint32 from = 0;
    Block block;
};

// A session_peer in a player's namespace. Its session log is kept, for the
// output of a failing test.
class NetnsPeer : public PeerProcess
{
public:
    NetnsPeer(const Netns& net, int slot, const QString& name, const QStringList& arguments)
        : PeerProcess(net.Runner(), net.Inside(slot, QStringLiteral(SESSION_PEER), arguments),
                      Logged(), QProcess::SeparateChannels),
          slot(slot), name(name)
    {
    }

    // The OPEN or ERROR line, waited for; empty when neither came.
    QString Opening(int ms = 15000)
    {
        WaitFor([this] { return !OpeningLine().isEmpty(); }, ms);
        return OpeningLine();
    }
    // 0 until it opened.
    quint32 Id() const
    {
        return OpeningLine().startsWith("OPEN ") ? OpeningLine().section(' ', 1, 1).toUInt() : 0;
    }

    // Sends the command and waits for the answer line that starts with
    // prefix; empty when none came.
    QString Ask(const QByteArray& command, const QString& prefix, int ms = 5000)
    {
        const QStringList before = Starting(prefix);
        Command(command);
        WaitFor([&] { return Starting(prefix).size() > before.size(); }, ms);
        const QStringList after = Starting(prefix);
        return after.size() > before.size() ? after.back() : QString();
    }

    void Send(quint32 seq)
    {
        sent << seq;
        Command("send " + Block{slot, seq}.Bytes().toHex());
    }
    void SendNext() { Send(sent.isEmpty() ? 1 : sent.back() + 1); }

    // Ids of the other players: those in the session when it joined, then
    // ADD by ADD and DEL by DEL.
    QSet<quint32> Others() const
    {
        QSet<quint32> ids;
        for (const QString& line : Lines)
            if (line.startsWith("HAS ") || line.startsWith("ADD "))
                ids.insert(line.section(' ', 1, 1).toUInt());
            else if (line.startsWith("DEL "))
                ids.remove(line.section(' ', 1, 1).toUInt());
        return ids;
    }
    QList<quint32> Deleted() const { return Ids(QStringLiteral("DEL ")); }
    QStringList Boxes() const { return Starting(QStringLiteral("BOX ")); }

    QList<Received> Messages() const
    {
        QList<Received> messages;
        for (const QString& line : Starting(QStringLiteral("MSG ")))
            messages << Received{
                line.section(' ', 1, 1).toUInt(),
                Block::From(QByteArray::fromHex(line.section(' ', 2, 2).toLatin1()))};
        return messages;
    }
    // The counts of the blocks it received from the player in slot, in order.
    QList<quint32> From(int from) const
    {
        QList<quint32> seqs;
        for (const Received& r : Messages())
            if (r.block.slot == from)
                seqs << r.block.seq;
        return seqs;
    }

    const int slot;
    const QString name;
    // Counts of the blocks it sent, in order.
    QList<quint32> sent;
    // For a player that joined after blocks were sent (else empty): how many
    // each slot had sent by then, which it cannot have been given.
    QMap<int, qsizetype> since;

private:
    static QProcessEnvironment Logged()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("pelmio.session.debug=true"));
        return environment;
    }
    QString OpeningLine() const
    {
        for (const QString& line : Lines)
            if (line.startsWith("OPEN ") || line.startsWith("ERROR "))
                return line;
        return {};
    }
    QList<quint32> Ids(const QString& prefix) const
    {
        QList<quint32> ids;
        for (const QString& line : Starting(prefix))
            ids << line.section(' ', 1, 1).toUInt();
        return ids;
    }
};
