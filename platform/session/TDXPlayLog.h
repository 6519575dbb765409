#pragma once

#include <QHostAddress>
#include <QLoggingCategory>
#include <QString>

// The session's log: one line for each player that joins or is dropped, each
// connection turned away, each link that goes down, each host change and each
// lost session, led by the local player's id. It is off unless turned on, with
// QT_LOGGING_RULES="pelmio.session.debug=true", and goes where Qt's messages go
// (standard error). The lines are listed in docs/session-protocol.md.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

namespace TDXPlayLog {

// A player id as every line writes it: eight hex digits, as "%08x" does.
QString Id(quint32 id);
// A name in quotes with its control characters escaped, so that a name from
// the network can neither break a line in two nor pass for another line.
QString Quoted(const QString& name);
// "address:port"; an IPv4 peer of a dual-stack socket as plain IPv4.
QString Endpoint(const QHostAddress& address, quint16 port);

} // namespace TDXPlayLog
