#pragma once

// A player that is only a socket, for the tests of what comes in over the
// network, and the frame helpers it needs.
#include "SessionFixture.h"
#include "TDXPlayWire.h"

#include <QTcpSocket>
#include <QtEndian>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

// Reads one frame from a raw socket, a bounded time.
inline std::optional<QPair<quint8, QByteArray>> ReadFrame(QTcpSocket& socket, QByteArray& buffer)
{
    WaitFor([&] {
        buffer += socket.readAll();
        return buffer.size() >= 4 &&
               buffer.size() >= 4 + qFromBigEndian<quint32>(buffer.constData());
    });
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (buffer.size() < 4 + qsizetype(length) || length == 0)
        return std::nullopt;
    const auto frame = qMakePair(quint8(buffer[4]), buffer.mid(5, length - 1));
    buffer.remove(0, 4 + length);
    return frame;
}

// The four length bytes of a frame, and nothing of it.
inline QByteArray LengthOnly(quint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}

// A connection that says nothing, from loopback address 127.0.0.n, so that
// strangers can come from several machines' worth of addresses.
inline std::unique_ptr<QTcpSocket> SilentFrom(int n, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(n)));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket->waitForConnected(3000) ? std::move(socket) : nullptr;
}

// count such connections, the i-th from 127.0.0.from(i); fewer when one
// could not connect.
inline std::vector<std::unique_ptr<QTcpSocket>>
SilentMany(int count, quint16 port, const std::function<int(int)>& from)
{
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < count; ++i)
        if (auto socket = SilentFrom(from(i), port))
            silent.push_back(std::move(socket));
    return silent;
}

// A raw client that joins the session the honest way: it says hello, takes
// its welcome (learning where the other players take their mesh links) and
// then does whatever the test makes it do. It takes no mesh links.
struct RawJoiner
{
    explicit RawJoiner(quint16 port)
    {
        host.connectToHost(QHostAddress::LocalHost, port);
        if (!host.waitForConnected(3000))
            return;
        TDXPlayHello hello;
        hello.Session = QStringLiteral("pelmio");
        hello.Player = QStringLiteral("Raw");
        hello.MeshPort = 1; // never connected to in these tests
        host.write(TDXPlayWire::Hello(hello));
        const auto frame = ReadFrame(host, buffer);
        if (frame && frame->first == quint8(TDXPlayProtocol::Frame::Welcome))
            welcome = TDXPlayWire::ReadWelcome(frame->second);
    }

    // Its id, 0 when it was not welcomed.
    quint32 Id() const { return welcome ? welcome->YourId : 0; }
    const TDXPlayEntry* Entry(quint32 id) const
    {
        for (const TDXPlayEntry& e : welcome->Members)
            if (e.Id == id)
                return &e;
        return nullptr;
    }

    // Opens a mesh link to a member the honest way, with the pair's token;
    // true once the member has answered with the same token.
    bool LinkTo(QTcpSocket& link, quint32 member) const
    {
        const TDXPlayEntry* entry = welcome ? Entry(member) : nullptr;
        if (!entry)
            return false;
        link.connectToHost(entry->Address, entry->Port);
        if (!link.waitForConnected(3000))
            return false;
        link.write(TDXPlayWire::PeerHello({Id(), member, entry->Token}));
        QByteArray input;
        std::optional<QPair<quint8, QByteArray>> frame;
        do
            frame = ReadFrame(link, input);
        while (frame && frame->first == quint8(TDXPlayProtocol::Frame::Ping));
        return frame && frame->first == quint8(TDXPlayProtocol::Frame::PeerWelcome) &&
               frame->second == entry->Token;
    }

    QTcpSocket host;
    QByteArray buffer;
    std::optional<TDXPlayWelcome> welcome;
};
