#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Network namespaces for the session tests, one per player: each has lo and
// an eth0 at 10.77.0.<slot>/24, the other end of which sits on a bridge in a
// hub namespace of its own, so the machine's own namespace is never touched.
// A player's link can be cut silently, made lossy and healed. Everything is
// removed again when the object goes, and if the test process is killed
// first, by a watcher that outlives it; leftovers of a dead run with the same
// prefix are removed before anything is made.
class Netns
{
public:
    enum class Outcome
    {
        Made,
        Unavailable, // not root, or no ip netns here: the tests are skipped
        Failed,
    };

    Netns() = default;
    Netns(const Netns&) = delete;
    Netns& operator=(const Netns&) = delete;
    ~Netns() { Remove(); }

    // Slots 1..count; Why() tells what went wrong when not made.
    Outcome Make(int count);
    void Remove();
    QString Why() const { return FWhy; }

    QString Name(int slot) const;
    static QString Address(int slot) { return QStringLiteral("10.77.0.%1").arg(slot); }
    // The program and arguments that run program with arguments inside the
    // slot's namespace.
    QString Runner() const { return FIp; }
    QStringList Inside(int slot, const QString& program, const QStringList& arguments) const;

    // Drops everything but ARP in and out on the slot's eth0: nothing tells
    // its sockets, as when a cable far away is pulled. ARP still passes, so
    // that the kernel does not report its neighbours unreachable, which no
    // outage further away would.
    bool Cut(int slot);
    // Drops that share of the packets in and out at random.
    bool Lose(int slot, int percent);
    // Takes the cut or the loss away.
    bool Heal(int slot);

private:
    bool Run(const QStringList& arguments, const QByteArray& input = {});
    bool Filter(int slot, const QString& rule);
    void RemoveStale() const;
    void Watch();

    QString FIp;
    QString FPrefix;
    int FCount = 0;
    qint64 FWatcher = 0;
    QString FWhy;
};
