/*
 * Stateless helpers that bring addresses, names and tokens from the network into the form the
 * session compares, stores or announces.
 */
#include "TDXPlayProtocol.h"

#include <QRandomGenerator>

#include <QList>

namespace TDXPlayProtocol {

QHostAddress WithoutIpv4Mapping(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

QString AnnouncedAddress(const QString& known, const QHostAddress& receiver,
                         const QHostAddress& hostSide)
{
    // The mapping is stripped before the test, so that an IPv4 loopback end shown in its mapped
    // form is judged as plain IPv4.
    if (!WithoutIpv4Mapping(QHostAddress(known)).isLoopback() ||
        WithoutIpv4Mapping(receiver).isLoopback())
        return known;
    return WithoutIpv4Mapping(hostSide).toString();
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

QByteArray NewToken()
{
    // Left uninitialized because the next call writes every byte.
    QByteArray token(TokenSize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(token.begin(), token.end());
    return token;
}

bool SameToken(const QByteArray& a, const QByteArray& b)
{
    // Keeps the loop inside both arrays; it also means that two empty tokens do not match.
    if (a.size() != TokenSize || b.size() != TokenSize)
        return false;
    int diff = 0;
    for (int i = 0; i < TokenSize; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

} // namespace TDXPlayProtocol
