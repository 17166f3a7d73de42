// The arena: computer players against simple players of our own, headless,
// game after game, and the wins counted.
//   vornadeli-arena [--games N] [--only random,greedy,greedy4,computers]
// The opponents type keys at the game's prompts as a person would, but read
// the game state itself (they need not be fair):
// - random: at every turn a random order that the game accepts: soldiers for
//   the castle, a move, an attack or nothing, with random lands and numbers;
// - greedy: buys soldiers with all its gold, then attacks the neighbouring land
//   with the fewest soldiers with everything from its strongest land beside it.
// A game that has not ended after 500 rounds counts as won by nobody.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "core/asking.h"
#include "core/program.h"
#include "core/state.h"
#include "map/lands.h"
#include "map/markings.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace {

// The limit counts ledger prompts. Play stops the game when a ledger would make the count 501, so
// 500 whole rounds are played.
constexpr int MaxRounds = 500;
// This status lets Play tell a stop at the round limit from any other early stop. It must differ
// from 0, which Play reads as a game that came to its end.
constexpr int RoundLimitStatus = 95;

enum class Kind { Computer, Random, Greedy };

// The names double as the keys of Tally::wins.
const char* KindName(Kind k) { return k == Kind::Computer ? "computer" : k == Kind::Random ? "random" : "greedy"; }

std::string Land(int land) { return std::to_string(land) + "\r"; }
// A number of up to three digits gets an Enter and a four-digit one gets none: 250 gives "250" and
// Enter, while 12000 is cut to a bare "9999".
std::string Count(int n)
{
    std::string d = std::to_string(std::clamp(n, 0, 9999));
    return d.size() < 4 ? d + "\r" : d;
}

// The lands come in rising order, so the same state and the same draws pick the same land. The
// list may be empty, and callers test for that before they take a remainder by its size.
std::vector<LandId> Owned(PlayerId p, bool withSoldiers)
{
    std::vector<LandId> out;
    for (LandId l = 1; l <= NumLands; ++l)
        if (game.owner[l] == p && (!withSoldiers || game.garrison[l] > 0)) out.push_back(l);
    return out;
}

// Play fills this as an aggregate, so the order of the fields matters. More is the way in: it
// looks at the global prompt and appends an answer, and at a player's turn it leaves the keys to
// RandomTurn or GreedyTurn.
struct Opponents {
    std::vector<Kind> seats;  // seat 1 at place 0
    std::mt19937 random;
    // The serial of the prompt answered last. Meeting it again means the same prompt still wants
    // keys after that answer.
    std::uint64_t serial = 0;
    int wayOuts = 0;

    // The whole turn is composed at once from the state as it stands, before the game has taken
    // any of the keys. Soldiers bought by the first order are therefore not yet in the garrisons
    // read below.
    std::string RandomTurn(PlayerId p)
    {
        std::string keys;
        const LandId home = game.homeLand[p];
        // The test for gold also keeps the remainder from dividing by 0. With gold, one turn in
        // two buys between 1 and all of it.
        if (game.treasury[p] > 0 && random() % 2)
            keys += "1" + Land(home) + std::to_string(1 + random() % game.treasury[p]) + "\r";
        std::vector<LandId> from = Owned(p, true);
        // Of the ten values, 0 to 2 give no order, 3 and 4 a move and 5 to 9 an attack. A move
        // with no land of the player's own next to the source turns into an attack.
        const int r = static_cast<int>(random() % 10);
        if (from.empty() || r < 3) return keys + "5";
        LandId source = from[random() % from.size()];
        std::vector<LandId> mine, theirs;
        for (LandId n : Lands[static_cast<std::size_t>(source)].neighbours)
            (game.owner[n] == p ? mine : theirs).push_back(n);
        // The garrison is at least 1 here because Owned was asked for lands with soldiers. The
        // draw has a statement of its own since operands of + have no fixed order of evaluation,
        // and two draws in one expression could make a seed play differently under another
        // compiler.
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
        // The same sum as typed above, kept because the garrison of the castle doesn't show these
        // soldiers until the game has handled the keys.
        const int bought = std::min(game.treasury[p], 9999);
        LandId weakest = 0;
        for (LandId t = 1; t <= NumLands; ++t) {
            if (game.owner[t] == p) continue;
            bool beside = false;
            for (LandId n : Lands[static_cast<std::size_t>(t)].neighbours) beside = beside || game.owner[n] == p;
            // Land 0 stands for none found yet. The strict comparison keeps the lowest land number
            // among equals.
            if (beside && (weakest == 0 || game.garrison[t] < game.garrison[weakest])) weakest = t;
        }
        if (weakest == 0) return keys + "5";
        LandId source = 0;
        int most = 0;
        for (LandId n : Lands[static_cast<std::size_t>(weakest)].neighbours) {
            if (game.owner[n] != p) continue;
            // With 20 soldiers in the castle and 50 gold spent, the castle counts as 70 and all 70
            // can be sent.
            int soldiers = game.garrison[n] + (n == home ? bought : 0);
            // Since most starts at 0, a land without soldiers is never the source. If all the
            // player's lands beside the target are empty, source stays 0 and no attack is typed.
            if (soldiers > most) {
                most = soldiers;
                source = n;
            }
        }
        if (source == 0) return keys + "5";
        return keys + "4" + Land(source) + Land(weakest) + Count(most) + "0";
    }

    // Called when the headless backend needs more keys. Every branch appends at least one key, so
    // the game can go on.
    void More(std::string& keys)
    {
        const bool fresh = prompt.serial != serial;
        serial = prompt.serial;
        switch (prompt.what) {
        case Asking::Nothing:
        case Asking::Title: keys += " "; return;
        // The number goes without an Enter.
        case Asking::PlayerCount: keys += std::to_string(seats.size()); return;
        case Asking::Name: keys += (seats[prompt.player - 1] == Kind::Random ? "R" : "G") + std::to_string(prompt.player) + "\r"; return;
        case Asking::HomeLand: {
            // When the prompt comes back for more, two backspaces go before the new number, enough
            // to clear a two-digit land.
            if (!fresh) keys += "\b\b";
            // Draws until the land is nobody's home yet. This ends only because there are more
            // lands than players.
            LandId land;
            do land = 1 + static_cast<LandId>(random() % NumLands);
            while (IsAnyHomeLand(land));
            keys += Land(land);
            return;
        }
        case Asking::Turn: {
            // The turn's keys ran out while the same prompt was still open, so the order did not
            // go through as composed. A fixed way out is typed instead of a new order, and
            // counted.
            if (!fresh) {
                ++wayOuts;
                // The literal is split after the escapes because a hex escape takes in every hex
                // digit that follows: "\x1b535" would be read as one character.
                keys += "\x1b\x1b\x1b" "535" "0n";
                return;
            }
            const PlayerId p = prompt.player;
            keys += seats[p - 1] == Kind::Greedy ? GreedyTurn(p) : RandomTurn(p);
            return;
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
};

// Plays one game in this process, on the global game, prompt and headless settings, so games must
// run one after another. Seats of kind Computer are handed to the computer players, and the rest
// are typed by Opponents. The same seats and seed give the same opponents' draws.
GameResult Play(const std::vector<Kind>& seats, std::uint32_t seed)
{
    Opponents opponents{seats, std::mt19937(seed), 0, 0};
    std::vector<int> computers;
    for (std::size_t i = 0; i < seats.size(); ++i)
        if (seats[i] == Kind::Computer) computers.push_back(static_cast<int>(i + 1));
    SetComputerPlayers(computers);
    SetComputerPace(0);
    int rounds = 0;
    std::uint64_t ledgerSerial = 0;
    // Called before each key, so it sees one ledger many times. Comparing serials makes every
    // ledger count once.
    auto count = [&] {
        if (prompt.what == Asking::Ledger && prompt.serial != ledgerSerial) {
            ledgerSerial = prompt.serial;
            if (++rounds > MaxRounds) StopProgram(RoundLimitStatus);
        }
    };
    // The counter hangs on the computer players' keys as well as on the headless ones below. The
    // serial check keeps a ledger seen by both from counting twice.
    SetComputerKeyWatcher([&](std::uint8_t) { count(); });

    HeadlessOptions options;
    // The start is derived from the seed and kept within the 86400000 ms of a day: seed 1000 gives
    // 7919000.
    options.startMs = (seed * 7919u) % (24u * 3600 * 1000);
    options.moreKeys = [&](std::string& keys) { opponents.More(keys); };
    options.beforeKey = [&](std::size_t) { count(); };
    ConfigureHeadless(options);
    SetPrinterPath("/dev/null");
    SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    const int status = RunProgram();
    // The watcher refers to local variables of this call, so it is taken off before they go.
    SetComputerKeyWatcher({});

    GameResult result;
    // At the limit the counter has already reached 501, and 500 is reported.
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
        for (LandId l = 1; l <= NumLands; ++l) std::cout << l << ":" << game.owner[l] << "/" << game.garrison[l] << " ";
        std::cout << "\n";
    }
    // The winner is the player not eliminated. If all are out, winner stays 0 and the game counts
    // as ended with nobody left.
    if (status == 0)
        for (PlayerId p = 1; p <= game.numPlayers; ++p)
            if (!game.eliminated[p]) result.winner = p;
    // Reaching the round limit is an expected result and stays quiet. Other statuses are reported,
    // though Series counts both as not ended.
    if (status != 0 && status != RoundLimitStatus)
        std::cerr << "game with seed " << seed << " stopped with status " << status << "\n";
    return result;
}

// Every game falls into exactly one of wins, none and unended, so together they add up to games.
// Wins are kept by kind and not by seat: three greedy players share one count.
struct Tally {
    std::map<std::string, int> wins;
    int games = 0, none = 0, unended = 0, wayOuts = 0, maxRounds = 0;
    long totalRounds = 0;
};

// Games of the seats as given, the seats turned round by one each game so that
// every kind plays from every place.
Tally Series(std::vector<Kind> seats, int games, std::uint32_t firstSeed)
{
    Tally t;
    for (int g = 0; g < games; ++g) {
        std::vector<Kind> turned(seats.size());
        // In game g the kind from place i sits at (i + g) modulo the number of seats. With
        // computer and greedy, the computer is first in games 0, 2, 4 and second in games 1, 3, 5.
        for (std::size_t i = 0; i < seats.size(); ++i) turned[(i + static_cast<std::size_t>(g)) % seats.size()] = seats[i];
        GameResult r = Play(turned, firstSeed + static_cast<std::uint32_t>(g));
        if (std::getenv("VORNADELI_ARENA_VERBOSE")) {
            std::cout << "  seed " << firstSeed + g << ":";
            for (Kind k : turned) std::cout << " " << KindName(k);
            std::cout << " -> " << (r.winner ? KindName(turned[static_cast<std::size_t>(r.winner - 1)]) : "nobody")
                      << " (player " << r.winner << ") after " << r.rounds << " rounds\n";
        }
        ++t.games;
        t.totalRounds += r.rounds;
        t.maxRounds = std::max(t.maxRounds, r.rounds);
        t.wayOuts += r.wayOuts;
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
    // The mean is a whole number, cut off: 1255 rounds in 10 games print as 125. Zero games print
    // 0 instead of dividing by 0.
    std::cout << " nobody left " << t.none << "; not ended " << t.unended << "; rounds mean " << (t.games ? t.totalRounds / t.games : 0) << ", most "
              << t.maxRounds << "; way outs " << t.wayOuts << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    int games = 100;
    std::string only = "random,greedy,greedy4,computers";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--games" && i + 1 < argc)
            games = std::atoi(argv[++i]);
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            std::cerr << "usage: vornadeli-arena [--games N] [--only random,greedy,greedy4,computers]\n";
            return 64;
        }
    }
    // Commas are put round both the list and the name so that only whole names match: "greedy" is
    // not found in "greedy4".
    auto wanted = [&](const std::string& name) { return ("," + only + ",").find("," + name + ",") != std::string::npos; };
    using K = Kind;
    if (wanted("random")) Print("computer vs random, 2 players", Series({K::Computer, K::Random}, games, 1000));
    if (wanted("greedy")) Print("computer vs greedy, 2 players", Series({K::Computer, K::Greedy}, games, 2000));
    if (wanted("greedy4"))
        Print("computer vs 3 greedy, 4 players", Series({K::Computer, K::Greedy, K::Greedy, K::Greedy}, games, 3000));
    if (wanted("computers")) {
        for (int n : {2, 3, 4, 6}) {
            std::vector<Kind> seats(static_cast<std::size_t>(n), K::Computer);
            // The first seed depends on the number of players: two players start at 4200, three at
            // 4300. Up to 100 games, the series share no seeds.
            Print("computers only, " + std::to_string(n) + " players", Series(seats, games, 4000 + 100 * n));
        }
    }
    return 0;
}
