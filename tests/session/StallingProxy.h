#pragma once

#include <QCoreApplication>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <memory>
#include <vector>

// A TCP relay on loopback to one port, whose connections can be made to
// stall: what comes in is taken and dropped, nothing goes on, as on a path
// where every segment is lost for a while. Connections made after a stall
// carry on as usual, so that only a fresh connection gets through. It runs
// on a thread of its own, so that it carries on while the test's thread
// waits for a session to open.
class StallingProxy
{
public:
    // Which way a stalled connection stops carrying.
    enum Way
    {
        ToTarget = 1,
        FromTarget = 2,
        BothWays = ToTarget | FromTarget,
    };

    explicit StallingProxy(quint16 target)
    {
        FAnchor.moveToThread(&FThread);
        FThread.start();
        // Made on its thread, so that the server and sockets live there.
        QMetaObject::invokeMethod(
            &FAnchor,
            [&] {
                FRelay = new Relay;
                FRelay->Start(target);
            },
            Qt::BlockingQueuedConnection);
    }
    ~StallingProxy()
    {
        Run([&] {
            delete FRelay;
            FAnchor.moveToThread(QCoreApplication::instance()->thread());
        });
        FThread.quit();
        FThread.wait();
    }

    quint16 Port() const { return FRelay->Port; }
    int Connections()
    {
        int count = 0;
        Run([&] { count = int(FRelay->Pairs.size()); });
        return count;
    }
    // Every connection open now stalls the given way, for good.
    void StallAll(Way way)
    {
        Run([&] {
            for (auto& pair : FRelay->Pairs)
                pair->Stalled |= way;
        });
    }
    // Connections made from now on stall both ways from the start.
    void StallNew(bool stall)
    {
        Run([&] { FRelay->StallNew = stall; });
    }

private:
    struct Pair
    {
        QTcpSocket* Near; // the one that dialled us
        QTcpSocket Far;
        int Stalled = 0;
    };

    class Relay : public QObject
    {
    public:
        void Start(quint16 target)
        {
            Target = target;
            connect(&Server, &QTcpServer::newConnection, this, &Relay::OnConnection);
            Server.listen(QHostAddress::LocalHost, 0);
            Port = Server.serverPort();
        }

        void OnConnection()
        {
            while (QTcpSocket* near = Server.nextPendingConnection()) {
                auto pair = std::make_unique<Pair>();
                Pair* p = pair.get();
                p->Near = near;
                p->Stalled = StallNew ? BothWays : 0;
                // Dropped while stalled; carried otherwise. Bytes the near
                // end sends before the far one is up wait in the near socket.
                connect(near, &QTcpSocket::readyRead, this, [p] {
                    if (p->Far.state() != QAbstractSocket::ConnectedState)
                        return;
                    const QByteArray bytes = p->Near->readAll();
                    if (!(p->Stalled & ToTarget))
                        p->Far.write(bytes);
                });
                connect(&p->Far, &QTcpSocket::readyRead, this, [p] {
                    const QByteArray bytes = p->Far.readAll();
                    if (!(p->Stalled & FromTarget))
                        p->Near->write(bytes);
                });
                connect(&p->Far, &QTcpSocket::connected, this, [p] {
                    const QByteArray bytes = p->Near->readAll();
                    if (!(p->Stalled & ToTarget))
                        p->Far.write(bytes);
                });
                connect(near, &QTcpSocket::disconnected, this,
                        [p] { p->Far.disconnectFromHost(); });
                connect(&p->Far, &QTcpSocket::disconnected, this,
                        [p] { p->Near->disconnectFromHost(); });
                p->Far.connectToHost(QHostAddress::LocalHost, Target);
                Pairs.push_back(std::move(pair));
            }
        }

        quint16 Target = 0;
        quint16 Port = 0;
        bool StallNew = false;
        QTcpServer Server;
        std::vector<std::unique_ptr<Pair>> Pairs;
    };

    // Runs on the relay's thread and waits for it.
    template <typename F> void Run(F f)
    {
        QMetaObject::invokeMethod(FRelay, f, Qt::BlockingQueuedConnection);
    }

    QThread FThread;
    QObject FAnchor; // lives on the thread until the relay does
    Relay* FRelay = nullptr;
};
