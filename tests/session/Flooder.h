#pragma once

// A member that floods the host, for the flood tests and benchmarks.
#include "RawJoiner.h"
#include "TDXPlayProtocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <memory>

// Resident memory of this process, in bytes.
inline qint64 Resident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return 0;
}

// A raw member on a thread of its own: it joins, links up with the other
// members (pinging them, so that they keep it), and floods the host with
// blocks until told to stop. It reads nothing the host sends it.
class Flooder
{
public:
    Flooder(quint16 port, QList<quint32> members, QByteArray block)
    {
        FThread.reset(QThread::create([this, port, members, block] { Run(port, members, block); }));
        FThread->start();
    }
    ~Flooder()
    {
        FStop = true;
        FThread->wait();
    }

    bool Flooding() const { return FSent > 0; }
    qint64 Sent() const { return FSent; }
    void Stop() { FStop = true; }

private:
    void Run(quint16 port, const QList<quint32>& members, const QByteArray& block)
    {
        RawJoiner spy(port);
        std::vector<std::unique_ptr<QTcpSocket>> mesh;
        for (quint32 id : members) {
            mesh.push_back(std::make_unique<QTcpSocket>());
            if (!spy.LinkTo(*mesh.back(), id))
                return;
        }
        QElapsedTimer pinged;
        pinged.start();
        quint64 seq = 0;
        while (!FStop) {
            QByteArray batch;
            for (int i = 0; i < 256; ++i)
                batch += TDXPlayWire::Submit({++seq, block});
            spy.host.write(batch);
            FSent += 256;
            // As fast as TCP takes it, and no faster: the flood waits in the
            // network, not in this thread's memory.
            while (!FStop && spy.host.bytesToWrite() > (1 << 20))
                spy.host.waitForBytesWritten(20);
            if (spy.host.state() != QAbstractSocket::ConnectedState)
                return;
            if (pinged.elapsed() > TDXPlayProtocol::PingMs) {
                for (const auto& link : mesh) {
                    link->write(TDXPlayWire::Bare(TDXPlayProtocol::Frame::Ping));
                    link->flush();
                }
                pinged.restart();
            }
        }
    }

    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FSent{0};
};

// The floods tried: short blocks, and deals (whatever their cards).
inline QByteArray ShortBlock()
{
    return QByteArray::fromHex("0300000007000000");
}
inline QByteArray DealBlock()
{
    QByteArray deal(148, '\0');
    deal[3] = 1;
    return deal;
}
