/*
 * Builds a star of Linux network namespaces by running ip and nft as child processes: a hub
 * holding a bridge, and one namespace per slot wired to it. Make has to come first, because it
 * finds ip and sets the prefix and count from which the namespace names are built and later
 * removed. A failed command leaves its text in FWhy. Cleanup has three routes: Remove in the
 * normal case, a detached shell when this process dies, and a sweep for leftovers at the next
 * Make.
 */
#include "Netns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <unistd.h>

namespace {

// RemoveStale reads the process id directly after this prefix, so the format built in Make must
// keep it there.
const QString Prefix = QStringLiteral("pelmio-netns-");
// Where ip keeps the names of its namespaces.
const QString NamesFolder = QStringLiteral("/run/netns");

QString Tool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    // Root's tools, when the test's path leaves them out.
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

QByteArray Comm(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Ends what still runs in the namespace (started by these tests, now or in a
// run that was killed), then removes it.
void Delete(const QString& ip, const QString& name)
{
    // Remove goes through every slot even when Make stopped halfway, so a name that was never
    // added is simply passed over.
    if (!QFile::exists(NamesFolder + '/' + name))
        return;
    QProcess pids;
    pids.start(ip, {QStringLiteral("netns"), QStringLiteral("pids"), name});
    pids.waitForFinished(10000);
    // The output's last newline leaves an empty piece that converts to 0, and kill with 0 would
    // signal this process's own group.
    for (const QByteArray& pid : pids.readAllStandardOutput().split('\n'))
        if (pid.toLongLong() > 0)
            ::kill(pid_t(pid.toLongLong()), SIGKILL);
    QProcess del;
    del.start(ip, {QStringLiteral("netns"), QStringLiteral("del"), name});
    del.waitForFinished(10000);
}

} // namespace

QString Netns::Name(int slot) const
{
    return slot == 0 ? FPrefix + QStringLiteral("hub") : FPrefix + QString::number(slot);
}

QStringList Netns::Inside(int slot, const QString& program, const QStringList& arguments) const
{
    return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), Name(slot), program} +
           arguments;
}

bool Netns::Run(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(FIp, arguments);
    if (!input.isEmpty()) {
        process.write(input);
        // nft reads its rules from standard input up to end of file, so without this it would wait
        // until the timeout.
        process.closeWriteChannel();
    }
    if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    FWhy = QStringLiteral("ip %1: %2 %3")
               .arg(arguments.join(' '), process.errorString(),
                    QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

Netns::Outcome Netns::Make(int count)
{
    if (::geteuid() != 0) {
        FWhy = QStringLiteral("network namespaces need root");
        return Outcome::Unavailable;
    }
    FIp = Tool(QStringLiteral("ip"));
    const QString nft = Tool(QStringLiteral("nft"));
    if (FIp.isEmpty() || nft.isEmpty()) {
        FWhy = QStringLiteral("ip or nft is not installed (scripts/deps.sh installs them)");
        return Outcome::Unavailable;
    }
    RemoveStale();
    // Unique per test, and with the process id the stale ones are told apart.
    static int made = 0;
    // With process id 4321 the first Make gives "pelmio-netns-4321-1-", so slot 2 is
    // "pelmio-netns-4321-1-2".
    FPrefix = Prefix + QStringLiteral("%1-%2-").arg(QCoreApplication::applicationPid()).arg(++made);
    FCount = count;
    // Started before the first namespace exists, so that a kill halfway through Make is covered
    // too. It needs FIp, FPrefix and FCount already set.
    Watch();
    if (!Run({QStringLiteral("netns"), QStringLiteral("add"), Name(0)})) {
        FWhy = QStringLiteral("ip netns does not work here: ") + FWhy;
        return Outcome::Unavailable;
    }
    const QString hub = Name(0);
    if (!Run({"-n", hub, "link", "set", "lo", "up"}) ||
        !Run({"-n", hub, "link", "add", "br0", "type", "bridge"}) ||
        !Run({"-n", hub, "link", "set", "br0", "up"}))
        return Outcome::Failed;
    for (int slot = 1; slot <= count; ++slot) {
        const QString ns = Name(slot);
        const QString port = QStringLiteral("p%1").arg(slot);
        if (!Run({"netns", "add", ns}) ||
            !Run({"-n", hub, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns",
                  ns}) ||
            !Run({"-n", hub, "link", "set", port, "master", "br0", "up"}) ||
            !Run({"-n", ns, "addr", "add", Address(slot) + "/24", "dev", "eth0"}) ||
            !Run({"-n", ns, "link", "set", "eth0", "up"}) ||
            !Run({"-n", ns, "link", "set", "lo", "up"}))
            return Outcome::Failed;
    }
    return Outcome::Made;
}

bool Netns::Filter(int slot, const QString& rule)
{
    // The rule is a further condition before the drop; an empty one leaves only the ARP test, so
    // everything else is dropped.
    const QString chain = QStringLiteral("type filter hook %1 device \"eth0\" priority 0; "
                                         "meta protocol != arp %2 drop; ");
    const QString table = QStringLiteral("table netdev pelmio_link {\n"
                                         "  chain incoming { %1}\n"
                                         "  chain outgoing { %2}\n"
                                         "}\n")
                              .arg(chain.arg(QStringLiteral("ingress"), rule),
                                   chain.arg(QStringLiteral("egress"), rule));
    return Run(Inside(slot, Tool(QStringLiteral("nft")), {"-f", "-"}), table.toUtf8());
}

bool Netns::Cut(int slot)
{
    return Filter(slot, QString());
}

bool Netns::Lose(int slot, int percent)
{
    // The draw is 0 to 99, so 30 drops about 30 in 100. Each direction draws for itself: a request
    // and its reply both get through about 49 times in 100.
    return Filter(slot, QStringLiteral("numgen random mod 100 < %1").arg(percent));
}

bool Netns::Heal(int slot)
{
    // Deletes the whole table with both chains. When there is none, nft fails and this returns
    // false.
    return Run(
        Inside(slot, Tool(QStringLiteral("nft")), {"delete", "table", "netdev", "pelmio_link"}));
}

void Netns::Remove()
{
    // An empty prefix means there is nothing to remove, which makes a second call harmless, such
    // as the destructor's after an explicit Remove.
    if (FPrefix.isEmpty())
        return;
    for (int slot = 0; slot <= FCount; ++slot)
        Delete(FIp, Name(slot));
    // The watcher is stopped last, so it can still finish the job if this process is killed while
    // removing.
    if (FWatcher > 0)
        ::kill(pid_t(FWatcher), SIGTERM);
    FWatcher = 0;
    FPrefix.clear();
    FCount = 0;
}

// Namespaces of this prefix whose test process is gone, or whose id now
// belongs to another program: a run that was killed before it could clean up.
void Netns::RemoveStale() const
{
    const QByteArray self = Comm(QCoreApplication::applicationPid());
    for (const QString& name : QDir(NamesFolder).entryList(QDir::Files | QDir::System)) {
        if (!name.startsWith(Prefix))
            continue;
        const qint64 pid = name.mid(Prefix.size()).section('-', 0, 0).toLongLong();
        // Signal 0 only tests that the process exists. Namespaces of other Netns objects in this
        // process are kept as well, since their id is its own.
        if (pid > 0 && ::kill(pid_t(pid), 0) == 0 && Comm(pid) == self)
            continue;
        Delete(FIp, name);
    }
}

// A shell of its own, not a child of this process (so that nothing that
// kills this one and its children takes it along), that removes this run's
// namespaces once the test process is gone.
void Netns::Watch()
{
    // After the script, sh takes the watcher's name as $0, the process id as $1 and ip as $2;
    // shift 2 then leaves just the namespace names for the loop.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done\n"
                                         "ip=$2; shift 2\n"
                                         "for ns; do\n"
                                         "  for p in $(\"$ip\" netns pids \"$ns\" 2>/dev/null); do "
                                         "kill -9 \"$p\"; done\n"
                                         "  \"$ip\" netns del \"$ns\" 2>/dev/null\n"
                                         "done\n"),
                          QStringLiteral("pelmio-netns-watcher"),
                          QString::number(QCoreApplication::applicationPid()), FIp};
    for (int slot = 0; slot <= FCount; ++slot)
        arguments << Name(slot);
    QProcess watcher;
    watcher.setProgram(QStringLiteral("/bin/sh"));
    watcher.setArguments(arguments);
    watcher.setStandardInputFile(QProcess::nullDevice());
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    watcher.startDetached(&FWatcher);
}
