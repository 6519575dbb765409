#pragma once

#include "TDXPlayWire.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QTcpSocket;

// One try of a link's dialling end to go on over a fresh connection: it
// dials where the link went first and, once through, says Resume with what
// the link has taken by then; the other end answers Resumed. The link then
// takes the socket with whatever followed the answer.
class TDXPlayRedial : public QObject
{
    Q_OBJECT
public:
    TDXPlayRedial(const QHostAddress& address, quint16 port, QObject* parent);
    ~TDXPlayRedial() override;

    // Says Resume; called once, when Connected came.
    void Say(const TDXPlayResume& resume);
    const TDXPlayResume& Said() const { return FSaid; }
    // Once Answered: the socket, now the caller's, and the bytes read past
    // the answer.
    QTcpSocket* TakeSocket();
    QByteArray TakeInput();

signals:
    void Connected(TDXPlayRedial* redial);
    void Answered(TDXPlayRedial* redial, const TDXPlayResumed& resumed);
    // Refused, broken, or answered with anything but Resumed.
    void Failed(TDXPlayRedial* redial);

private:
    void OnReadyRead();

    QTcpSocket* FSocket;
    QByteArray FInput;
    TDXPlayResume FSaid;
    bool FAnswered = false;
};
