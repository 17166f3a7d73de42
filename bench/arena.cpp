// The arena: computer players against players of our own, headless, game
// after game, and the wins counted.
//   vornadeli-arena [--games N] [--only SERIES,...]
// The opponents type keys at the game's prompts as a person would. Two of
// them read the game state itself (they need not be fair):
// - random: at every turn a random order that the game accepts: soldiers for
//   the castle, a move, an attack or nothing, with random lands and numbers;
// - greedy: buys soldiers with all its gold, then attacks the neighbouring land
//   with the fewest soldiers with everything from its strongest land beside it.
// The others are fair: they decide from a view of the game built by the
// computer players' own observer (computer/view.h), which holds only what a
// player at the table sees, and they buy soldiers with all their gold:
// - rusher: goes for the nearest enemy castle: its soldiers march along the
//   shortest way, taking every land on it, and strike the castle with
//   everything as soon as they stand beside it;
// - spreader: takes the empty lands beside its own first, two a round, and
//   only then attacks the weakest-looking enemy land with a good margin;
// - turtle: piles its soldiers in its castle, takes an empty land beside the
//   castle with a single soldier now and then, and strikes only a castle
//   beside its own when it has well over twice its likely defenders;
// - mixed: spreads for a few rounds (2 to 8, drawn each game), then rushes,
//   and plays a turtle's turn in one round of four, drawn at random;
// - rusher-near: a rusher that takes its castle beside the nearest castle
//   chosen before it, when there is one.
// All but rusher-near choose random home lands. A game that has not ended
// after 500 rounds counts as won by nobody. With VORNADELI_ARENA_CHECK set,
// what each seat's observer knows is checked against the game at the start
// of every turn (bench/README.md).

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "computer/strategy.h"
#include "computer/view.h"
#include "core/asking.h"
#include "core/program.h"
#include "core/state.h"
#include "map/lands.h"
#include "map/markings.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace {

constexpr int MaxRounds = 500;
std::uint32_t currentSeed = 0;  // the game being played, for the checks' lines
constexpr int RoundLimitStatus = 95;
constexpr int Far = FarSteps;

enum class Kind { Computer, Random, Greedy, Rusher, Spreader, Turtle, Mixed, RusherNear };

const char* KindName(Kind k)
{
    switch (k) {
    case Kind::Computer: return "computer";
    case Kind::Random: return "random";
    case Kind::Greedy: return "greedy";
    case Kind::Rusher: return "rusher";
    case Kind::Spreader: return "spreader";
    case Kind::Turtle: return "turtle";
    case Kind::Mixed: return "mixed";
    case Kind::RusherNear: return "rusher-near";
    }
    return "?";
}

std::string Land(int land) { return std::to_string(land) + "\r"; }
// A number of up to three digits gets an Enter and a four-digit one gets none: 250 gives "250" and
// Enter, while 12000 is cut to a bare "9999".
std::string Count(int n)
{
    std::string d = std::to_string(std::clamp(n, 0, 9999));
    return d.size() < 4 ? d + "\r" : d;
}

const std::vector<LandId>& Near(LandId l) { return Lands[static_cast<std::size_t>(l)].neighbours; }

const StepTable& Steps() { return LandSteps(); }

// The lands come in rising order, so the same state and the same draws pick the same land. The
// list may be empty, and callers test for that before they take a remainder by its size.
std::vector<LandId> Owned(PlayerId p, bool withSoldiers)
{
    std::vector<LandId> out;
    for (LandId l = 1; l <= NumLands; ++l)
        if (game.owner[l] == p && (!withSoldiers || game.garrison[l] > 0)) out.push_back(l);
    return out;
}

// A fair player's turn, from its view alone. Its own garrisons and gold are
// those of its own land report.
struct FairTurn {
    const computer::View& v;
    std::mt19937& random;
    PlayerId me = v.me;
    LandId castle = v.players[v.me].castle;
    PerLand<int> garrison{};
    std::string keys;
    int recruited = 0;

    FairTurn(const computer::View& view, std::mt19937& r) : v(view), random(r)
    {
        for (LandId l = 1; l <= NumLands; ++l)
            if (Mine(l)) garrison[l] = v.lands[l].most;
    }

    bool Mine(LandId l) const { return v.lands[l].owner == me; }
    bool Empty(LandId l) const { return v.lands[l].owner == 0; }
    PlayerId CastleOf(LandId l) const
    {
        for (PlayerId p = 1; p <= v.numPlayers; ++p)
            if (p != me && v.players[p].inGame && v.players[p].castle == l) return p;
        return 0;
    }

    // All its gold becomes soldiers in its castle.
    void Recruit()
    {
        if (castle == 0 || v.treasury <= 0) return;
        recruited = std::min(v.treasury, 9999);
        keys += "1" + Land(castle) + std::to_string(recruited) + "\r";
        garrison[castle] += recruited;
    }

    std::string Attacks(const std::vector<computer::Order>& attacks)
    {
        std::string k = "4";
        for (const computer::Order& a : attacks) k += Land(a.from) + Land(a.to) + Count(a.soldiers);
        if (attacks.size() < 2) k += "0";
        return k;
    }

    // Everything of one land moved to another along its own lands.
    std::string MoveAll(LandId from, LandId to)
    {
        PerLand<LandId> previous{};
        std::deque<LandId> queue{from};
        previous[from] = from;
        while (!queue.empty()) {
            LandId l = queue.front();
            queue.pop_front();
            for (LandId n : Near(l))
                if (Mine(n) && previous[n] == 0) {
                    previous[n] = l;
                    queue.push_back(n);
                }
        }
        if (previous[to] == 0 || garrison[from] < 1) return {};
        std::vector<LandId> way{to};
        while (way.back() != from) way.push_back(previous[way.back()]);
        std::reverse(way.begin(), way.end());
        std::string k = "3";
        for (std::size_t i = 0; i + 1 < way.size(); ++i)
            k += Land(way[i]) + Land(way[i + 1]) + Count(garrison[from]) + (i + 2 < way.size() ? "j" : "n");
        return k;
    }

    LandId NearestEnemyCastle(LandId from) const
    {
        LandId best = 0;
        for (PlayerId p = 1; p <= v.numPlayers; ++p) {
            const LandId c = v.players[p].castle;
            if (p == me || !v.players[p].inGame || c == 0) continue;
            if (best == 0 || Steps()[from][c] < Steps()[from][best]) best = c;
        }
        return best;
    }

    // Up to two of its lands beside the target, the strongest first.
    std::vector<computer::Order> AllInOn(LandId target)
    {
        std::vector<LandId> sources;
        for (LandId n : Near(target))
            if (Mine(n) && garrison[n] > 0) sources.push_back(n);
        std::sort(sources.begin(), sources.end(), [&](LandId a, LandId b) { return garrison[a] > garrison[b]; });
        std::vector<computer::Order> out;
        for (std::size_t i = 0; i < sources.size() && i < 2; ++i) out.push_back({sources[i], target, garrison[sources[i]]});
        return out;
    }

    std::string Rusher()
    {
        Recruit();
        const LandId target = castle != 0 ? NearestEnemyCastle(castle) : 0;
        if (target == 0) return keys + "5";
        if (auto strike = AllInOn(target); !strike.empty()) return keys + Attacks(strike);
        // The front: its land with soldiers nearest the target; the next land
        // on the way is taken with all of them. The castle's soldiers join the
        // front first when they outnumber it.
        LandId front = 0;
        for (LandId l = 1; l <= NumLands; ++l)
            if (Mine(l) && garrison[l] > 0 && (front == 0 || Steps()[l][target] < Steps()[front][target])) front = l;
        if (front == 0) return keys + "5";
        if (front != castle && garrison[castle] > garrison[front])
            if (std::string moves = MoveAll(castle, front); !moves.empty()) return keys + moves;
        LandId next = 0;
        for (LandId n : Near(front))
            if (!Mine(n) && Steps()[n][target] < Steps()[front][target]) {
                next = n;
                break;
            }
        if (next == 0) return keys + "5";
        return keys + Attacks({{front, next, garrison[front]}});
    }

    std::string Spreader()
    {
        Recruit();
        // Empty lands beside its own, each from its strongest land beside it,
        // with a third of that land's soldiers (at least one).
        std::vector<computer::Order> attacks;
        PerLand<int> given{};
        std::vector<LandId> empties;
        for (LandId t = 1; t <= NumLands; ++t)
            if (Empty(t))
                for (LandId n : Near(t))
                    if (Mine(n)) {
                        empties.push_back(t);
                        break;
                    }
        std::shuffle(empties.begin(), empties.end(), random);
        for (LandId t : empties) {
            if (attacks.size() == 2) break;
            LandId from = 0;
            for (LandId n : Near(t))
                if (Mine(n) && garrison[n] - given[n] > 0 && (from == 0 || garrison[n] - given[n] > garrison[from] - given[from])) from = n;
            if (from == 0) continue;
            const int send = std::max(1, (garrison[from] - given[from]) / 3);
            attacks.push_back({from, t, send});
            given[from] += send;
        }
        if (!attacks.empty()) return keys + Attacks(attacks);
        // No empty land left beside it: the enemy land with the smallest
        // estimate, from its strongest land beside it, with everything, when
        // that is half again as many.
        LandId best = 0, bestFrom = 0;
        int bestEstimate = 0;
        for (LandId t = 1; t <= NumLands; ++t) {
            if (Mine(t) || Empty(t)) continue;
            LandId from = 0;
            for (LandId n : Near(t))
                if (Mine(n) && (from == 0 || garrison[n] > garrison[from])) from = n;
            if (from == 0) continue;
            const int estimate = computer::Estimate(v, t);
            if (garrison[from] < estimate * 3 / 2 + 3) continue;
            if (best == 0 || estimate < bestEstimate) {
                best = t;
                bestFrom = from;
                bestEstimate = estimate;
            }
        }
        if (best != 0) return keys + Attacks({{bestFrom, best, garrison[bestFrom]}});
        // Otherwise the castle's soldiers go to its land nearest an enemy castle.
        const LandId target = castle != 0 ? NearestEnemyCastle(castle) : 0;
        LandId front = 0;
        for (LandId l = 1; l <= NumLands; ++l)
            if (Mine(l) && target != 0 && (front == 0 || Steps()[l][target] < Steps()[front][target])) front = l;
        if (front != 0 && front != castle && garrison[castle] >= 10)
            if (std::string moves = MoveAll(castle, front); !moves.empty()) return keys + moves;
        return keys + "5";
    }

    std::string Turtle()
    {
        Recruit();
        if (castle == 0) return keys + "5";
        for (LandId n : Near(castle)) {
            const PlayerId holder = CastleOf(n);
            if (holder == 0) continue;
            if (garrison[castle] > 2 * computer::Estimate(v, n) + 10) return keys + Attacks({{castle, n, garrison[castle] * 3 / 4}});
        }
        std::vector<LandId> empties;
        for (LandId n : Near(castle))
            if (Empty(n)) empties.push_back(n);
        if (!empties.empty() && garrison[castle] >= 2 && random() % 2)
            return keys + Attacks({{castle, empties[random() % empties.size()], 1}});
        return keys + "5";
    }
};

struct Opponents {
    std::vector<Kind> seats;  // seat 1 at place 0
    std::mt19937 random;
    std::uint64_t serial = 0;
    int wayOuts = 0;
    std::array<computer::View, MaxPlayers + 1> views{};
    int mixedSwitch = 0;  // the round in which the mixed players begin to rush
    int round = 0;

    void Observe()
    {
        for (PlayerId p = 1; p <= MaxPlayers; ++p) computer::ObserveKey(views[p]);
    }

    std::string RandomTurn(PlayerId p)
    {
        std::string keys;
        const LandId home = game.homeLand[p];
        if (game.treasury[p] > 0 && random() % 2)
            keys += "1" + Land(home) + std::to_string(1 + random() % game.treasury[p]) + "\r";
        std::vector<LandId> from = Owned(p, true);
        const int r = static_cast<int>(random() % 10);
        if (from.empty() || r < 3) return keys + "5";
        LandId source = from[random() % from.size()];
        std::vector<LandId> mine, theirs;
        for (LandId n : Near(source)) (game.owner[n] == p ? mine : theirs).push_back(n);
        const int soldiers = 1 + static_cast<int>(random() % game.garrison[source]);
        if (r < 5 && !mine.empty())
            return keys + "3" + Land(source) + Land(mine[random() % mine.size()]) + Count(soldiers) + "n";
        if (theirs.empty()) return keys + "5";
        return keys + "4" + Land(source) + Land(theirs[random() % theirs.size()]) + Count(soldiers) + "0";
    }

    std::string GreedyTurn(PlayerId p)
    {
        std::string keys;
        const LandId home = game.homeLand[p];
        if (game.treasury[p] > 0) keys += "1" + Land(home) + std::to_string(std::min(game.treasury[p], 9999)) + "\r";
        const int bought = std::min(game.treasury[p], 9999);
        LandId weakest = 0;
        for (LandId t = 1; t <= NumLands; ++t) {
            if (game.owner[t] == p) continue;
            bool beside = false;
            for (LandId n : Near(t)) beside = beside || game.owner[n] == p;
            if (beside && (weakest == 0 || game.garrison[t] < game.garrison[weakest])) weakest = t;
        }
        if (weakest == 0) return keys + "5";
        LandId source = 0;
        int most = 0;
        for (LandId n : Near(weakest)) {
            if (game.owner[n] != p) continue;
            int soldiers = game.garrison[n] + (n == home ? bought : 0);
            if (soldiers > most) {
                most = soldiers;
                source = n;
            }
        }
        if (source == 0) return keys + "5";
        return keys + "4" + Land(source) + Land(weakest) + Count(most) + "0";
    }

    std::string FairTurnKeys(PlayerId p)
    {
        computer::View& v = views[p];
        computer::ReadOwnReport(v);
        FairTurn turn(v, random);
        switch (seats[p - 1]) {
        case Kind::Rusher:
        case Kind::RusherNear: return turn.Rusher();
        case Kind::Spreader: return turn.Spreader();
        case Kind::Turtle: return turn.Turtle();
        case Kind::Mixed:
            if (random() % 4 == 0) return turn.Turtle();
            return v.round < mixedSwitch ? turn.Spreader() : turn.Rusher();
        default: return "5";
        }
    }

    // What the observer knows against the game itself, at the start of the
    // turn of player p: every owner as on the map, and, for the lands of the
    // players still to play in this round, the garrison within the fewest
    // and the most the view allows.
    void Check(PlayerId p)
    {
        computer::View& v = views[p];
        for (LandId l = 1; l <= NumLands; ++l) {
            const computer::LandKnowledge& k = v.lands[l];
            if (k.owner != game.owner[l])
                std::cout << "    check: seed " << currentSeed << " round " << v.round << " player " << p << " land " << l << " owner " << k.owner
                          << " but " << game.owner[l] << "\n";
            const PlayerId q = game.owner[l];
            if (q == 0 || q == p || q < p) continue;
            const int most = computer::MostPossible(v, l), g = game.garrison[l];
            if (g < k.least || g > most) {
                std::cout << "    check: seed " << currentSeed << " round " << v.round << " player " << p << " land " << l << " of " << q << " holds "
                          << g << ", view least " << k.least << " most " << most << " likely " << k.likely << "; total "
                          << v.players[q].soldiersMost << "/" << v.players[q].soldiersLikely << ":";
                int total = 0;
                for (LandId m = 1; m <= NumLands; ++m)
                    if (game.owner[m] == q) {
                        total += game.garrison[m];
                        std::cout << " " << m << "=" << game.garrison[m] << "[" << v.lands[m].least << "," << v.lands[m].most << "]";
                    }
                std::cout << " in all " << total << "\n";
            }
        }
    }

    LandId HomeLand(PlayerId p)
    {
        if (seats[p - 1] == Kind::RusherNear) {
            // Beside the nearest castle chosen before: the one of the player
            // just before it, else the first.
            std::vector<LandId> beside;
            for (PlayerId q = p - 1; q >= 1 && beside.empty(); --q)
                for (LandId n : Near(game.homeLand[q]))
                    if (!IsAnyHomeLand(n)) beside.push_back(n);
            if (!beside.empty()) return beside[random() % beside.size()];
        }
        LandId land;
        do land = 1 + static_cast<LandId>(random() % NumLands);
        while (IsAnyHomeLand(land));
        return land;
    }

    void More(std::string& keys)
    {
        Observe();
        const bool fresh = prompt.serial != serial;
        serial = prompt.serial;
        switch (prompt.what) {
        case Asking::Nothing:
        case Asking::Title: keys += " "; return;
        case Asking::PlayerCount: keys += std::to_string(seats.size()); return;
        case Asking::Name: keys += std::string(1, KindName(seats[prompt.player - 1])[0] & ~0x20) + std::to_string(prompt.player) + "\r"; return;
        case Asking::HomeLand: {
            if (!fresh) keys += "\b\b";
            keys += Land(HomeLand(prompt.player));
            return;
        }
        case Asking::Turn: {
            if (!fresh) {
                ++wayOuts;
                keys += "\x1b\x1b\x1b" "535" "0n";
                return;
            }
            const PlayerId p = prompt.player;
            if (std::getenv("VORNADELI_ARENA_CHECK")) Check(p);
            switch (seats[p - 1]) {
            case Kind::Greedy: keys += GreedyTurn(p); return;
            case Kind::Random: keys += RandomTurn(p); return;
            default: keys += FairTurnKeys(p); return;
            }
        }
        default: keys += " "; return;
        }
    }
};

struct GameResult {
    bool ended = false;  // "THE END" came
    int winner = 0;      // 0: nobody
    int rounds = 0;
    int wayOuts = 0;
    int earlyFalls = 0;  // computer castles taken in rounds 1 and 2
    PerPlayer<LandId> homes{};  // the home lands chosen
};

GameResult Play(const std::vector<Kind>& seats, std::uint32_t seed)
{
    currentSeed = seed;
    Opponents opponents;
    opponents.seats = seats;
    opponents.random.seed(seed);
    opponents.mixedSwitch = 2 + static_cast<int>(opponents.random() % 7);
    for (PlayerId p = 1; p <= MaxPlayers; ++p) opponents.views[p] = computer::NewView(p);
    std::vector<int> computers;
    for (std::size_t i = 0; i < seats.size(); ++i)
        if (seats[i] == Kind::Computer) computers.push_back(static_cast<int>(i + 1));
    SetComputerPlayers(computers);
    SetComputerPace(0);
    int rounds = 0;
    std::uint64_t ledgerSerial = 0;
    PerPlayer<bool> fallen{};
    GameResult result;
    auto count = [&] {
        opponents.Observe();
        for (int c : computers)
            if (game.eliminated[c] && !fallen[c]) {
                fallen[c] = true;
                if (rounds <= 2) ++result.earlyFalls;
            }
        if (prompt.what == Asking::Ledger && prompt.serial != ledgerSerial) {
            ledgerSerial = prompt.serial;
            if (rounds == 0)
                for (PlayerId p = 1; p <= game.numPlayers; ++p) result.homes[p] = game.homeLand[p];
            if (++rounds > MaxRounds) StopProgram(RoundLimitStatus);
            if (std::getenv("VORNADELI_ARENA_TRACE")) {
                std::cout << "    round " << rounds << ":";
                for (PlayerId p = 1; p <= game.numPlayers; ++p) {
                    if (game.eliminated[p]) continue;
                    int lands = 0, soldiers = 0;
                    for (LandId l = 1; l <= NumLands; ++l)
                        if (game.owner[l] == p) {
                            ++lands;
                            soldiers += game.garrison[l];
                        }
                    std::cout << " " << KindName(seats[static_cast<std::size_t>(p - 1)]) << p << " castle "
                              << game.homeLand[p] << "=" << game.garrison[game.homeLand[p]] << " lands " << lands
                              << " soldiers " << soldiers << " gold " << game.treasury[p] << ";";
                }
                std::cout << "\n";
            }
        }
    };
    const bool showKeys = std::getenv("VORNADELI_ARENA_KEYS") != nullptr;
    std::uint64_t keysFor = 0;
    SetComputerKeyWatcher([&](std::uint8_t key) {
        count();
        if (!showKeys || prompt.what != Asking::Turn) return;
        if (prompt.serial != keysFor) std::cout << "\n    keys of " << prompt.player << " in round " << rounds << ": ";
        keysFor = prompt.serial;
        std::cout << (key == '\r' ? '/' : static_cast<char>(key));
    });

    HeadlessOptions options;
    options.startMs = (seed * 7919u) % (24u * 3600 * 1000);
    options.moreKeys = [&](std::string& keys) { opponents.More(keys); };
    options.beforeKey = [&](std::size_t) {
        count();
        if (showKeys && prompt.what == Asking::Battle && prompt.serial != keysFor) {
            keysFor = prompt.serial;
            std::cout << "\n    battle at " << prompt.land << ":";
            for (PlayerId p = 1; p <= game.numPlayers; ++p)
                if (game.attackForce[prompt.land][p] > 0) std::cout << " " << p << "=" << game.attackForce[prompt.land][p];
        }
    };
    ConfigureHeadless(options);
    SetPrinterPath("/dev/null");
    SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    const int status = RunProgram();
    count();
    SetComputerKeyWatcher({});

    result.rounds = std::min(rounds, MaxRounds);
    result.wayOuts = opponents.wayOuts + ComputerWayOutsTaken();
    result.ended = status == 0;
    if (!result.ended && std::getenv("VORNADELI_ARENA_VERBOSE")) {
        for (PlayerId p = 1; p <= game.numPlayers; ++p) {
            int lands = 0, soldiers = 0;
            for (LandId l = 1; l <= NumLands; ++l)
                if (game.owner[l] == p) {
                    ++lands;
                    soldiers += game.garrison[l];
                }
            std::cout << "    player " << p << (game.eliminated[p] ? " out" : "") << ": castle " << game.homeLand[p]
                      << " with " << game.garrison[game.homeLand[p]] << ", " << lands << " lands, " << soldiers
                      << " soldiers, " << game.treasury[p] << " gold\n";
        }
    }
    if (status == 0)
        for (PlayerId p = 1; p <= game.numPlayers; ++p)
            if (!game.eliminated[p]) result.winner = p;
    if (status != 0 && status != RoundLimitStatus)
        std::cerr << "game with seed " << seed << " stopped with status " << status << "\n";
    return result;
}

struct Tally {
    std::map<std::string, int> wins;
    int games = 0, none = 0, unended = 0, wayOuts = 0, maxRounds = 0, earlyFalls = 0;
    long totalRounds = 0;
    std::map<int, std::pair<int, int>> bySeat;  // the computer's seat: games, wins
};

// Games of the seats as given, the seats turned round by one each game so that
// every kind plays from every place.
int firstGame = 0;  // --from: the games before are left out

Tally Series(std::vector<Kind> seats, int games, std::uint32_t firstSeed)
{
    Tally t;
    for (int g = firstGame; g < firstGame + games; ++g) {
        std::vector<Kind> turned(seats.size());
        for (std::size_t i = 0; i < seats.size(); ++i) turned[(i + static_cast<std::size_t>(g)) % seats.size()] = seats[i];
        GameResult r = Play(turned, firstSeed + static_cast<std::uint32_t>(g));
        if (std::getenv("VORNADELI_ARENA_VERBOSE")) {
            std::cout << "  seed " << firstSeed + g << ":";
            for (Kind k : turned) std::cout << " " << KindName(k);
            std::cout << " -> " << (r.winner ? KindName(turned[static_cast<std::size_t>(r.winner - 1)]) : "nobody")
                      << " (player " << r.winner << ") after " << r.rounds << " rounds, homes";
            for (std::size_t i = 0; i < turned.size(); ++i) std::cout << (i ? "," : " ") << r.homes[static_cast<PlayerId>(i + 1)];
            std::cout
                      << (r.earlyFalls ? ", a computer castle fell early" : "") << "\n";
        }
        ++t.games;
        t.totalRounds += r.rounds;
        t.maxRounds = std::max(t.maxRounds, r.rounds);
        t.wayOuts += r.wayOuts;
        t.earlyFalls += r.earlyFalls;
        const auto seat = std::find(turned.begin(), turned.end(), Kind::Computer);
        if (std::count(turned.begin(), turned.end(), Kind::Computer) == 1) {
            auto& s = t.bySeat[static_cast<int>(seat - turned.begin()) + 1];
            ++s.first;
            if (r.winner != 0 && turned[static_cast<std::size_t>(r.winner - 1)] == Kind::Computer) ++s.second;
        }
        if (!r.ended)
            ++t.unended;
        else if (r.winner == 0)
            ++t.none;
        else
            ++t.wins[KindName(turned[static_cast<std::size_t>(r.winner - 1)])];
    }
    return t;
}

void Print(const std::string& title, const Tally& t)
{
    std::cout << title << ": " << t.games << " games;";
    for (const auto& [kind, n] : t.wins) std::cout << " " << kind << " " << n << ";";
    std::cout << " nobody left " << t.none << "; not ended " << t.unended << "; rounds mean "
              << (t.games ? t.totalRounds / t.games : 0) << ", most " << t.maxRounds << "; way outs " << t.wayOuts;
    if (!t.bySeat.empty()) {
        std::cout << "; computer castles fallen in rounds 1-2: " << t.earlyFalls << "; wins by the computer's seat:";
        for (const auto& [seat, s] : t.bySeat) std::cout << " " << seat << ":" << s.second << "/" << s.first;
    }
    std::cout << std::endl;
}

}  // namespace

int main(int argc, char** argv)
{
    int games = 200;
    std::string only = "random,greedy,greedy4,rusher,rusher4,spreader,spreader4,turtle,turtle4,mixed,mixed4,"
                       "rusher-near,rusher-near4,computers";
    const std::string usage =
        "usage: vornadeli-arena [--games N] [--from G] [--level normal|easy] [--only " + only + "]\n";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--games" && i + 1 < argc)
            games = std::atoi(argv[++i]);
        else if (arg == "--level" && i + 1 < argc) {
            ComputerLevel level;
            std::string error;
            if (!ParseComputerLevel(argv[++i], level, error)) {
                std::cerr << error << "\n" << usage;
                return 64;
            }
            SetComputerLevel(level);
        } else if (arg == "--from" && i + 1 < argc)
            firstGame = std::atoi(argv[++i]);
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            std::cerr << usage;
            return 64;
        }
    }
    auto wanted = [&](const std::string& name) { return ("," + only + ",").find("," + name + ",") != std::string::npos; };
    using K = Kind;
    const std::vector<std::pair<std::string, Kind>> kinds = {
        {"random", K::Random},     {"greedy", K::Greedy}, {"rusher", K::Rusher},
        {"spreader", K::Spreader}, {"turtle", K::Turtle}, {"mixed", K::Mixed}, {"rusher-near", K::RusherNear}};
    std::uint32_t seed = 1000;
    for (const auto& [name, kind] : kinds) {
        if (wanted(name)) Print("computer vs " + name + ", 2 players", Series({K::Computer, kind}, games, seed));
        if (wanted(name + "4"))
            Print("computer vs 3 " + name + ", 4 players", Series({K::Computer, kind, kind, kind}, games, seed + 500));
        seed += 1000;
    }
    if (wanted("computers")) {
        for (int n : {2, 3, 4, 6}) {
            std::vector<Kind> seats(static_cast<std::size_t>(n), K::Computer);
            Print("computers only, " + std::to_string(n) + " players", Series(seats, games, 20000 + 1000 * n));
        }
    }
    return 0;
}
