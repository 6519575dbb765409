#include "TDXPlayProtocol.h"

#include <QList>

namespace {

// A dual-stack socket shows IPv4 ends as mapped IPv6 addresses.
QHostAddress Plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

namespace TDXPlayProtocol {

QString AnnouncedAddress(const QString& known, const QHostAddress& receiver,
                         const QHostAddress& hostSide)
{
    if (!Plain(QHostAddress(known)).isLoopback() || Plain(receiver).isLoopback())
        return known;
    return Plain(hostSide).toString();
}

QString CutName(const QString& name)
{
    // Counted in code points, so a character outside the basic plane is
    // kept or dropped whole.
    const QList<uint> points = name.toUcs4();
    if (points.size() <= MaxName)
        return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), MaxName);
}

} // namespace TDXPlayProtocol
