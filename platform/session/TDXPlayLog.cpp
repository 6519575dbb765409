#include "TDXPlayLog.h"

#include "TDXPlayProtocol.h"

#include <QDebug>

// Warnings would show without any rule; the session writes its lines below
// that, so a player sees nothing until the category is turned on.
Q_LOGGING_CATEGORY(lcSession, "pelmio.session", QtWarningMsg)

namespace TDXPlayLog {

QString Id(quint32 id)
{
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0'));
}

QString Quoted(const QString& name)
{
    QString quoted;
    QDebug(&quoted).nospace() << name;
    return quoted;
}

QString Endpoint(const QHostAddress& address, quint16 port)
{
    const QHostAddress plain = TDXPlayProtocol::WithoutIpv4Mapping(address);
    const QString host = plain.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(plain.toString())
                             : plain.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

} // namespace TDXPlayLog
