/*
 * Runs one dial as a chain of socket events. Once connected, the receiver of Connected calls Say,
 * and the bytes that come back are gathered until one frame can be judged. A valid Resumed leads
 * to Answered, after which TakeSocket and TakeInput hand over the connection.
 */
#include "TDXPlayRedial.h"

#include "TDXPlayLink.h"

#include <QTcpSocket>

using namespace TDXPlayProtocol;

TDXPlayRedial::TDXPlayRedial(const QHostAddress& address, quint16 port, QObject* parent)
    : QObject(parent), FSocket(new QTcpSocket(this))
{
    connect(FSocket, &QTcpSocket::connected, this, [this] {
        TDXPlayLink::Tune(*FSocket);
        emit Connected(this);
    });
    connect(FSocket, &QTcpSocket::readyRead, this, &TDXPlayRedial::OnReadyRead);
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this] { emit Failed(this); });
    FSocket->connectToHost(address, port);
}

TDXPlayRedial::~TDXPlayRedial()
{
    if (FSocket) {
        // Cut first, so that nothing abort signals reaches an object being destroyed.
        FSocket->disconnect(this);
        FSocket->abort();
    }
}

void TDXPlayRedial::Say(const TDXPlayResume& resume)
{
    FSaid = resume;
    FSocket->write(TDXPlayWire::Resume(resume));
}

QTcpSocket* TDXPlayRedial::TakeSocket()
{
    QTcpSocket* socket = FSocket;
    FSocket = nullptr;
    socket->disconnect(this);
    // Without a parent the socket outlives this object; the null FSocket keeps the destructor from
    // aborting it.
    socket->setParent(nullptr);
    return socket;
}

QByteArray TDXPlayRedial::TakeInput()
{
    return std::exchange(FInput, {});
}

void TDXPlayRedial::OnReadyRead()
{
    // Later bytes stay in the socket for its next owner.
    if (FAnswered)
        return;
    // The answer is one frame; the link reads what follows it.
    FInput.append(FSocket->readAll());
    const TDXPlayFrameCut frame = TDXPlayWire::CutFrame(FInput, 0);
    if (frame.What == TDXPlayFrameCut::State::Partial)
        return;
    const auto resumed =
        frame.What == TDXPlayFrameCut::State::Whole && frame.Type == quint8(Frame::Resumed)
            ? TDXPlayWire::ReadResumed(frame.Body)
            : std::nullopt;
    if (!resumed) {
        emit Failed(this);
        return;
    }
    FAnswered = true;
    // The 4 bytes are the length prefix: a Length of 9 removes 13 bytes, and the rest is for
    // TakeInput.
    FInput.remove(0, 4 + frame.Length);
    emit Answered(this, *resumed);
}
