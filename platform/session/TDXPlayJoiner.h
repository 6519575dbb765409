#pragma once

#include "TDXPlayOpenRequest.h"
#include "TDXPlayWire.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

class QHostInfo;
class TDXPlayLink;

// Finds the session at the request's address and asks to join it: looks the
// host name up, tries its addresses in turn, says hello and waits for the
// welcome, all within one short deadline. Ends with exactly one of its two
// signals; the welcomed link is held, so nothing after the welcome is read
// before the session takes it over.
class TDXPlayJoiner : public QObject
{
    Q_OBJECT
public:
    // meshListen opens the joiner's own listener for mesh links and
    // returns its port, 0 on failure.
    using MeshListen = std::function<quint16()>;

    TDXPlayJoiner(const TDXPlayOpenRequest& request, MeshListen meshListen,
                  QObject* parent = nullptr);
    ~TDXPlayJoiner() override;

    void Start();

signals:
    void Welcomed(TDXPlayLink* link, const TDXPlayWelcome& welcome);
    void Failed(const QString& error);

private:
    void OnLookup(const QHostInfo& info);
    void TryNext();
    void OnConnected();
    void OnFrame(TDXPlayLink* link, quint8 type, const QByteArray& body);
    void Fail(const QString& error);
    QString NotFound() const;
    QString NoList() const;
    QString CannotOpen() const;

    TDXPlayOpenRequest FRequest;
    MeshListen FMeshListen;
    QList<QHostAddress> FAddresses;
    TDXPlayLink* FLink = nullptr;
    QTimer FDeadline;
    int FLookupId = -1;
    bool FDone = false;
};
