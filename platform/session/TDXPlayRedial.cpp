#include "TDXPlayRedial.h"

#include "TDXPlayLink.h"

#include <QTcpSocket>
#include <QtEndian>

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
    socket->setParent(nullptr);
    return socket;
}

QByteArray TDXPlayRedial::TakeInput()
{
    return std::exchange(FInput, {});
}

void TDXPlayRedial::OnReadyRead()
{
    if (FAnswered)
        return;
    // The answer is one short frame; the link reads what follows it.
    FInput.append(FSocket->readAll());
    if (FInput.size() < 5)
        return;
    const quint32 length = qFromBigEndian<quint32>(FInput.constData());
    if (quint8(FInput[4]) != quint8(Frame::Resumed) || length > 64) {
        emit Failed(this);
        return;
    }
    if (FInput.size() < 4 + qsizetype(length))
        return;
    const auto resumed = TDXPlayWire::ReadResumed(FInput.mid(5, length - 1));
    if (!resumed) {
        emit Failed(this);
        return;
    }
    FAnswered = true;
    FInput.remove(0, 4 + length);
    emit Answered(this, *resumed);
}
