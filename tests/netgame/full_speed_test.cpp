// Game processes that play at full speed, each one taking its turn the
// moment it has it, round after round: however their blocks cross on the
// way, once they stop every machine must show the same game.
#include "PeerProcess.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// Longest a peer may take to answer a command.
constexpr int ReplyMs = 10000;
// A round takes a few hundredths of a second at this speed; one that has not
// ended in this long never will.
constexpr int FreezeMs = 10000;
// Flushes are repeated until two in a row find nothing new. Once nobody
// moves, only the host still answers (a scorer's request for the next deal),
// so two or three do.
constexpr int MaxFlushes = 10;

// A game_peer process that plays, and the lines it printed, taken in turn.
class Player : public PeerProcess
{
public:
    Player(const QString& name, const QStringList& arguments)
        : PeerProcess(QCoreApplication::applicationDirPath() + QStringLiteral("/game_peer"),
                      QStringList{name} + arguments),
          Name(name)
    {
    }

    // The first line that starts with prefix after the last one this gave
    // for that prefix, waiting for it a bounded time; empty when none came.
    QString Next(const QString& prefix, int ms = ReplyMs)
    {
        qsizetype& from = FNext[prefix];
        QString found;
        WaitFor(
            [&] {
                while (from < Lines.size())
                    if (Lines.at(from++).startsWith(prefix)) {
                        found = Lines.at(from - 1);
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }
    QString Ask(const QByteArray& command, const QString& answer)
    {
        Command(command);
        return Next(answer);
    }

    // Deals laid out on its board so far, as its latest "deals N" says;
    // without waiting.
    int Deals()
    {
        for (; FDealsRead < Lines.size(); ++FDealsRead)
            if (Lines.at(FDealsRead).startsWith(QStringLiteral("deals ")))
                FDeals = Lines.at(FDealsRead).section(' ', 1).toInt();
        return FDeals;
    }

    const QString Name;

private:
    QMap<QString, qsizetype> FNext;
    qsizetype FDealsRead = 0;
    int FDeals = 0;
};

using Players = std::vector<std::unique_ptr<Player>>;

// A "state" line split into its key=value words.
struct State
{
    explicit State(const QString& text) : line(text)
    {
        for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
            if (word.contains('='))
                fields[word.section('=', 0, 0)] = word.section('=', 1);
    }
    QString operator[](const char* key) const { return fields.value(QString::fromLatin1(key)); }
    // The table's rows, each ID:POINT:ALL:STATUS.
    QStringList Rows() const { return (*this)["rows"].split(',', Qt::SkipEmptyParts); }
    // Game blocks received from each other player, by id.
    QMap<QString, int> Got() const
    {
        QMap<QString, int> got;
        for (const QString& entry : (*this)["got"].split(',', Qt::SkipEmptyParts))
            got[entry.section(':', 0, 0)] = entry.section(':', 1).toInt();
        return got;
    }

    QString line;
    QMap<QString, QString> fields;
};

// Every player's state, asked for now; a player that does not answer shows
// an empty line.
std::vector<State> Dump(Players& players)
{
    for (auto& p : players)
        p->Command("dump");
    std::vector<State> states;
    for (auto& p : players)
        states.emplace_back(p->Next(QStringLiteral("state ")));
    return states;
}

// What a failure shows: every player's seed, state and boxes.
std::string Report(Players& players, const std::vector<State>& states)
{
    QString text;
    for (size_t k = 0; k < players.size(); ++k) {
        Player& p = *players[k];
        text += QStringLiteral("%1 (%2): %3\n")
                    .arg(p.Name, p.Starting(QStringLiteral("seed ")).value(0),
                         states[k].line.isEmpty() ? QStringLiteral("no answer") : states[k].line);
        for (const QString& line : p.Starting(QStringLiteral("box ")))
            text += QStringLiteral("  %1\n").arg(line);
    }
    return text.toStdString();
}

// Where the players' states differ; empty when they show one game.
QStringList Differences(Players& players, const std::vector<State>& states)
{
    QStringList problems;
    const State& first = states.front();
    const qsizetype count = qsizetype(players.size());
    int hosts = 0;
    QStringList holders;
    for (size_t k = 0; k < states.size(); ++k) {
        const State& s = states[k];
        if (s.line.isEmpty()) {
            problems << QStringLiteral("%1 gave no state").arg(players[k]->Name);
            continue;
        }
        hosts += s["host"] == QStringLiteral("1");
        if (s["turn"] == QStringLiteral("1"))
            holders << s["me"];
        // A player opens its two cards and ends the pause in one go.
        if (s["open"] != QStringLiteral("0"))
            problems << QStringLiteral("%1 has %2 cards open").arg(s["me"], s["open"]);
        if (s.Rows().size() != count)
            problems << QStringLiteral("%1 lists %2 players").arg(s["me"]).arg(s.Rows().size());
        for (const char* key : {"cards", "rows", "deals"})
            if (s[key] != first[key])
                problems << QStringLiteral("%1 and %2 differ in %3")
                                .arg(first["me"], s["me"], QString::fromLatin1(key));
        // With no card open, a value's two cards are both taken or neither:
        // one left alone could never be matched, and the round would never end.
        QMap<QString, QStringList> values; // card number/state of each value
        const QStringList cards = s["cards"].split(',');
        for (qsizetype n = 0; n < cards.size(); ++n)
            values[cards[n].section('/', 0, 0)]
                << QStringLiteral("%1/%2").arg(n + 1).arg(cards[n].section('/', 1));
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            if (it.value().size() != 2 ||
                it.value()[0].section('/', 1) != it.value()[1].section('/', 1))
                problems << QStringLiteral("%1 shows value %2 as card/state %3")
                                .arg(s["me"], it.key(), it.value().join(' '));
    }
    if (hosts != 1)
        problems << QStringLiteral("%1 hosts").arg(hosts);
    if (holders.size() != 1)
        problems << QStringLiteral("the turn is held by [%1]").arg(holders.join(' '));
    else
        for (const QString& row : first.Rows())
            if ((row.section(':', 0, 0) == holders.first()) != (row.section(':', 3) == "1"))
                problems << QStringLiteral("the turn marker is wrong on row %1").arg(row);
    // Each player's blocks reached every other player, as many everywhere.
    for (const QString& row : first.Rows()) {
        const QString id = row.section(':', 0, 0);
        QSet<int> got;
        for (const State& s : states)
            if (s["me"] != id)
                got << s.Got().value(id);
        if (got.size() != 1)
            problems << QStringLiteral("the others got different numbers of %1's blocks").arg(id);
    }
    return problems;
}

struct Size
{
    int players;
    // Round ends the host must see before everybody stops.
    int rounds;
};

void PrintTo(const Size& size, std::ostream* out)
{
    *out << size.players << " players, " << size.rounds << " round ends";
}

class FullSpeedTest : public ::testing::TestWithParam<Size>
{
};

} // namespace

TEST_P(FullSpeedTest, EveryMachineShowsTheSameGameOnceTheyStop)
{
    const auto [count, rounds] = GetParam();
    QElapsedTimer clock;
    clock.start();

    Players players;
    players.push_back(std::make_unique<Player>(
        QStringLiteral("Host%1").arg(count),
        QStringList{QStringLiteral("host"), QStringLiteral("0"), QStringLiteral("mix")}));
    const quint16 port = players.front()->Next(QStringLiteral("open ")).section(' ', 1).toUShort();
    ASSERT_NE(port, 0);
    for (int k = 1; k < count; ++k) {
        players.push_back(std::make_unique<Player>(
            QStringLiteral("Guest%1of%2").arg(k).arg(count),
            QStringList{QStringLiteral("join"), QString::number(port), QStringLiteral("mix")}));
        ASSERT_FALSE(players.back()->Next(QStringLiteral("open ")).isEmpty())
            << players.back()->Name.toStdString() << " did not get in";
    }
    // A block sent before its sender knows of a player never reaches that
    // player: nobody moves before the whole mesh is up.
    const QByteArray mesh = QByteArray("mesh ") + QByteArray::number(count);
    for (auto& p : players)
        p->Command(mesh);
    for (auto& p : players)
        ASSERT_FALSE(p->Next(QStringLiteral("mesh ")).isEmpty())
            << p->Name.toStdString() << " never saw the whole mesh";
    Player& host = *players.front();
    ASSERT_FALSE(host.Ask("deal", QStringLiteral("dealt")).isEmpty());
    const qint64 setUpMs = clock.elapsed();

    // Round ends as the host counts them: every deal it laid out but the
    // first.
    int reached = 0;
    while (reached < rounds) {
        const int before = reached;
        WaitFor(
            [&] {
                reached = host.Deals() - 1;
                return reached > before;
            },
            FreezeMs);
        if (reached == before) {
            const std::vector<State> states = Dump(players);
            FAIL() << "no round ended in " << FreezeMs / 1000 << " s after round end " << reached
                   << ":\n"
                   << Differences(players, states).join('\n').toStdString() << "\n"
                   << Report(players, states);
        }
    }
    const qint64 playMs = clock.elapsed() - setUpMs;

    for (auto& p : players)
        p->Command("stop");
    for (auto& p : players)
        ASSERT_FALSE(p->Next(QStringLiteral("stopped")).isEmpty());

    // Quiet, whatever the timing. Once nobody moves, a machine sends only in
    // answer to a game block it receives (the host deals for the scorer of a
    // round's last pair), and a flush's mark reaches each player after
    // everything its sender sent before it. When no player received a game
    // block between its marks of two flushes in a row, every block sent
    // before the second flush has come, and none of them was answered after
    // it: nothing is under way any more.
    QStringList blocks;
    for (int mark = 1;; ++mark) {
        ASSERT_LE(mark, MaxFlushes) << "blocks kept coming after everybody stopped";
        const QByteArray flush = QByteArray("flush ") + QByteArray::number(mark);
        for (auto& p : players)
            p->Command(flush);
        QStringList now;
        for (auto& p : players) {
            const QString line = p->Next(QStringLiteral("flushed %1 ").arg(mark));
            ASSERT_FALSE(line.isEmpty())
                << p->Name.toStdString() << " did not get every mark " << mark << "\n"
                << Report(players, Dump(players));
            now << line.section(' ', 2);
        }
        if (now == blocks)
            break;
        blocks = now;
    }

    const std::vector<State> states = Dump(players);
    // A request for the next deal may have been answered after the stop.
    const int ends = states.front()["deals"].toInt() - 1;
    std::cout << count << " players: " << ends << " round ends; " << setUpMs << " ms to set up, "
              << playMs << " ms of play, " << clock.elapsed() << " ms in all\n";
    const QStringList problems = Differences(players, states);
    EXPECT_TRUE(problems.isEmpty()) << "after " << ends << " round ends:\n"
                                    << problems.join('\n').toStdString() << "\n"
                                    << Report(players, states);
}

// Rounds for some 20 to 30 seconds of play each: thousands of turns handed
// on between the machines.
INSTANTIATE_TEST_SUITE_P(Players, FullSpeedTest,
                         ::testing::Values(Size{3, 360}, Size{4, 450}, Size{8, 300}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.players);
                         });
