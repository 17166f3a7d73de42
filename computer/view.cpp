// The computer player's view, built from what a player at the table sees:
// the only place where a computer player reads the game. Every read below
// names what on the screen or on its own printout shows the same figure.

#include "computer/view.h"

#include <algorithm>
#include <cctype>

#include "core/asking.h"
#include "map/lands.h"
#include "ui/platform.h"

namespace computer {
namespace {

// The map: a label at every owned land, a castle at the home land of every
// player still in the game, and that player's slot on the ledger page.
void ReadMap(View& view)
{
    for (LandId l = 1; l <= NumLands; ++l) view.lands[l].owner = game.owner[l];
    for (PlayerId p = 1; p <= view.numPlayers; ++p) {
        view.players[p].inGame = !game.eliminated[p];
        view.players[p].castle = game.eliminated[p] ? 0 : game.homeLand[p];
    }
}

// The yields a player at the table counts on for a land whose yields it has
// not seen: at most 5 soldiers, and 3 as a rule.
int MostRecruits(const View& view, LandId l) { return view.lands[l].recruits ? view.lands[l].recruits : 5; }
int LikelyRecruits(const View& view, LandId l) { return view.lands[l].recruits ? view.lands[l].recruits : 3; }
int LeastRecruits(const View& view, LandId l) { return view.lands[l].recruits ? view.lands[l].recruits : 1; }

// What a player has in all bounds each land of its: no land holds more than
// its player has, less the fewest its other lands hold.
void Bound(View& view)
{
    PerPlayer<long> least{};
    for (LandId l = 1; l <= NumLands; ++l)
        if (view.lands[l].owner != 0) least[view.lands[l].owner] += view.lands[l].least;
    for (LandId l = 1; l <= NumLands; ++l) {
        LandKnowledge& k = view.lands[l];
        if (k.owner == 0 || k.owner == view.me) continue;
        const PlayerKnowledge& owner = view.players[k.owner];
        if (!owner.inGame) continue;
        // (Never below what it is known to hold: a total that falls short of
        // it was counted too low.)
        const long others = least[k.owner] - k.least;
        k.least = std::min(k.least, k.most);
        k.most = static_cast<int>(std::max<long>(k.least, std::min<long>(k.most, owner.soldiersMost - others)));
        k.likely = static_cast<int>(std::max<long>(k.least, std::min<long>(k.likely, owner.soldiersLikely - others)));
        k.likely = std::min(k.likely, k.most);
    }
}

// The ledger screen: income and savings of every player still in the game.
// The gold a player spent in the round before is what the savings of then and
// the income of now leave unexplained: soldiers bought in its castle, as far
// as anybody can tell. A player who attacked nowhere in the round before may
// have moved its soldiers anywhere within its lands: what was not seen after
// its turn may all stand in any land of its that was not seen. Then every
// land grows by its yield.
void ReadLedger(View& view)
{
    ++view.round;
    const int last = view.round - 1;
    PerPlayer<int> spentLast{};
    for (PlayerId p = 1; p <= view.numPlayers; ++p) {
        PlayerKnowledge& k = view.players[p];
        k.attackedBefore = k.attacked;
        k.attacked = false;
        if (!k.inGame) continue;
        const int income = game.income[p], savings = game.treasury[p];
        if (view.round >= 2) {
            k.spent.resize(static_cast<std::size_t>(view.round), 0);
            spentLast[p] = std::max(0, k.savings + income - savings);
            k.spent[static_cast<std::size_t>(view.round - 1)] = spentLast[p];
        }
        k.income = income;
        k.savings = savings;
    }
    // The share of its castle each player sent out in the round before.
    for (PlayerId p = 1; p <= view.numPlayers; ++p) {
        PlayerKnowledge& k = view.players[p];
        const LandId c = k.castle;
        if (p == view.me || c == 0) continue;
        const int held = view.lands[c].likelyAtTurns + spentLast[p];
        k.outflow = held > 0 ? std::min(1.0, static_cast<double>(k.castleSent) / held) : 0.0;
        k.castleSent = 0;
    }
    // Soldiers bought are in the castle before any move of the same turn.
    for (PlayerId p = 1; p <= view.numPlayers; ++p) {
        if (p != view.me) {
            view.players[p].soldiersMost = std::min(view.players[p].soldiersMost + spentLast[p], 1000000);
            view.players[p].soldiersLikely = std::min(view.players[p].soldiersLikely + spentLast[p], 1000000);
        }
        const LandId c = view.players[p].castle;
        if (p == view.me || c == 0 || view.ownersAtTurns[c] != p) continue;
        view.lands[c].mostAtTurns += spentLast[p];
        if (view.lands[c].owner == p) {
            view.lands[c].most += spentLast[p];
            view.lands[c].likely += spentLast[p];
        }
    }
    // The lands as they were owned during the turns, in parts joined by land.
    PerLand<bool> done{};
    for (LandId l = 1; l <= NumLands; ++l) {
        const PlayerId q = view.ownersAtTurns[l];
        // A player out of the game has no turns: what it still holds stays.
        if (q == 0 || q == view.me || done[l] || view.players[q].attackedBefore || !view.players[q].inGame) continue;
        std::vector<LandId> part{l};
        done[l] = true;
        for (std::size_t i = 0; i < part.size(); ++i)
            for (LandId n : Lands[static_cast<std::size_t>(part[i])].neighbours)
                if (!done[n] && view.ownersAtTurns[n] == q) {
                    done[n] = true;
                    part.push_back(n);
                }
        long unseen = 0;
        for (LandId m : part) {
            const LandKnowledge& k = view.lands[m];
            unseen += k.mostAtTurns - (k.afterMovesRound == last ? k.afterMoves : 0);
        }
        unseen = std::clamp<long>(unseen, 0, view.players[q].soldiersMost);
        for (LandId m : part) {
            LandKnowledge& k = view.lands[m];
            if (k.owner == q && k.afterMovesRound != last) {
                k.most = static_cast<int>(unseen);
                k.least = 0;
            }
        }
    }
    for (LandId l = 1; l <= NumLands; ++l) {
        LandKnowledge& k = view.lands[l];
        if (k.owner == 0) k.most = k.likely = 0;
        if (k.owner != 0 && k.owner != view.me) {
            k.most = std::min(k.most + MostRecruits(view, l), 1000000);
            k.likely = std::min(k.likely + LikelyRecruits(view, l), k.most);
            k.least = std::min(k.least + LeastRecruits(view, l), k.most);
            PlayerKnowledge& owner = view.players[k.owner];
            owner.soldiersMost = std::min(owner.soldiersMost + MostRecruits(view, l), 1000000);
            owner.soldiersLikely = std::min(owner.soldiersLikely + LikelyRecruits(view, l), 1000000);
        }
    }
    // No land holds more than its player has in all.
    for (LandId l = 1; l <= NumLands; ++l) {
        LandKnowledge& k = view.lands[l];
        if (k.owner != 0 && k.owner != view.me && view.players[k.owner].inGame) {
            const PlayerKnowledge& owner = view.players[k.owner];
            k.most = std::min(k.most, owner.soldiersMost);
            k.likely = std::min({k.likely, owner.soldiersLikely, k.most});
        }
    }
    Bound(view);
    for (LandId l = 1; l <= NumLands; ++l) {
        LandKnowledge& k = view.lands[l];
        k.mostAtTurns = k.most;
        k.likelyAtTurns = k.likely;
    }
    // Nobody's land changes hands before the battles.
    for (LandId l = 1; l <= NumLands; ++l) view.ownersAtTurns[l] = view.lands[l].owner;
}

// A land's garrison seen after its owner's turn in this round.
void SeenAfterMoves(View& view, LandId l, int garrison)
{
    LandKnowledge& k = view.lands[l];
    k.afterMoves = garrison;
    k.afterMovesRound = view.round;
}

// The battle list: "Land nr", then a line for every side with its strength.
void ReadBattleList(View& view)
{
    const LandId land = view.battleLand;
    for (PlayerId p = 1; p <= MaxPlayers; ++p)
        view.battleShown[p] = p <= view.numPlayers ? std::max(0, game.attackForce[land][p]) : 0;
}

// The first list of a battle: every side but the land's owner attacked. An
// attacker's soldiers came from one of its lands that border the land; when
// only one of them does, that land is known to hold that many fewer.
void StartBattle(View& view, LandId land)
{
    view.battleLand = land;
    ReadBattleList(view);
    view.battleFirst = view.battleShown;
    const PlayerId defender = view.lands[land].owner;
    if (defender != 0) SeenAfterMoves(view, land, view.battleShown[defender]);
    // A list without a line: the land's owner took it earlier in these
    // battles, with the castle of the player who had it, and lost there the
    // soldiers it had sent against it, how many nobody is shown.
    bool anyLine = false;
    for (PlayerId p = 1; p <= view.numPlayers; ++p) anyLine = anyLine || view.battleShown[p] > 0;
    if (!anyLine && defender != 0 && defender != view.me)
        for (LandId n : Lands[static_cast<std::size_t>(land)].neighbours)
            if (view.lands[n].owner == defender && view.ownersAtTurns[n] == defender) view.lands[n].least = 0;
    if (defender != 0 && defender != view.me) {
        LandKnowledge& k = view.lands[land];
        k.most = k.likely = k.least = view.battleShown[defender];
    }
    for (PlayerId p = 1; p <= view.numPlayers; ++p) {
        const int strength = view.battleShown[p];
        if (p == defender || strength < 1) continue;
        view.players[p].attacked = true;
        if (p == view.me) continue;
        if (defender == view.me && view.players[view.me].castle == land) view.players[p].struckMe = view.round;
        // Where several of its lands border the land, the soldiers likely
        // came from the one likely to have had them. A land taken from it
        // earlier in these battles may have been where they came from, but
        // holds the soldiers of the player who took it now.
        LandId source = 0;
        int sources = 0;
        for (LandId n : Lands[static_cast<std::size_t>(land)].neighbours) {
            if (view.ownersAtTurns[n] != p) continue;
            ++sources;
            // (And a land seen since its owner's turn holds what they left.)
            if (view.lands[n].owner != p || view.lands[n].afterMovesRound == view.round) continue;
            if (source == 0 || view.lands[n].likely > view.lands[source].likely) source = n;
            if (n == view.players[p].castle) view.players[p].castleSent += strength;
            // Each of them may be where they came from.
            view.lands[n].least = std::max(0, view.lands[n].least - strength);
        }
        if (source == 0) continue;
        LandKnowledge& k = view.lands[source];
        if (sources == 1) k.most = std::max(0, k.most - strength);
        k.likely = std::min(k.most, std::max(0, k.likely - strength));
    }
}

// After the last list of a battle: the survivor's strength, as last shown, is
// the land's garrison (0 when no side was left). A castle that fell handed
// every land of its player to the survivor without soldiers: those are the
// lands whose label changed although nobody fought over them.
void FinishBattle(View& view)
{
    const LandId land = view.battleLand;
    view.battleLand = 0;
    int left = 0;
    for (PlayerId p = 1; p <= view.numPlayers; ++p) {
        left = std::max(left, view.battleShown[p]);
        // What every side lost here.
        PlayerKnowledge& k = view.players[p];
        const int lost = std::max(0, view.battleFirst[p] - view.battleShown[p]);
        k.soldiersMost = std::max(0, k.soldiersMost - lost);
        k.soldiersLikely = std::max(0, k.soldiersLikely - lost);
    }
    for (LandId l = 1; l <= NumLands; ++l) {
        if (l != land && game.owner[l] == view.lands[l].owner) continue;
        LandKnowledge& k = view.lands[l];
        k.most = k.likely = k.least = l == land ? left : 0;
        k.seenRound = view.round;
        if (l != land) SeenAfterMoves(view, l, 0);
    }
}

}  // namespace

View NewView(PlayerId me)
{
    View view;
    view.me = me;
    return view;
}

void ObserveKey(View& view)
{
    const bool fresh = prompt.serial != view.lastSerial;
    view.lastSerial = prompt.serial;
    if (fresh && view.battleLand != 0) FinishBattle(view);

    switch (prompt.what) {
    case Asking::Name:
        // "Vad heter spelare p"
        view.numPlayers = std::max(view.numPlayers, prompt.player);
        break;
    case Asking::HomeLand:
        // The white blocks of the home lands chosen before.
        view.numPlayers = std::max(view.numPlayers, prompt.player);
        for (PlayerId q = 1; q < prompt.player; ++q) view.players[q].castle = game.homeLand[q];
        break;
    case Asking::HomeCastles:
        // A castle for every player; a home land yields 6 gold and 5 soldiers.
        view.numPlayers = game.numPlayers;
        ReadMap(view);
        for (PlayerId p = 1; p <= view.numPlayers; ++p) {
            view.lands[view.players[p].castle].gold = 6;
            view.lands[view.players[p].castle].recruits = 5;
        }
        break;
    case Asking::Ledger:
        ReadMap(view);
        if (fresh) ReadLedger(view);
        break;
    case Asking::Battle:
        if (fresh) {
            ReadMap(view);
            StartBattle(view, prompt.land);
        } else {
            ReadBattleList(view);
        }
        break;
    case Asking::Turn:
        // Nothing on the map changes hands during a turn.
        if (fresh) ReadMap(view);
        break;
    case Asking::TheEnd:
        ReadMap(view);
        break;
    case Asking::Title:
        // The clock as the game began.
        view.startTime = SeedTimeHundredths();
        break;
    case Asking::Nothing:
    case Asking::PlayerCount: break;
    }
}

void ReadOwnReport(View& view)
{
    const PlayerId me = view.me;
    view.treasury = game.treasury[me];        // "Du har ... guld."
    view.spiesAtHome = game.spiesAtHome[me];  // "Du har ... spioner hemma."
    // "Du har spioner i länderna : ", two digits a post.
    auto lands = [](const std::string& posts) {
        std::vector<LandId> out;
        for (std::size_t at = 0; at + 1 < posts.size(); at += 2)
            out.push_back((posts[at] - '0') * 10 + (posts[at + 1] - '0'));
        return out;
    };
    view.posts = lands(game.spyPosts[me]);
    // Not on the report, but its own doing in this very turn.
    view.newPosts = lands(game.newSpyPosts[me]);
    // A block for every land it owns: yields and garrison.
    for (LandId l = 1; l <= NumLands; ++l) {
        if (game.owner[l] != me) continue;
        LandKnowledge& k = view.lands[l];
        k.gold = game.landGold[l];
        k.recruits = game.landRecruits[l];
        k.most = k.likely = k.least = game.garrison[l];
        k.seenRound = view.round;
    }
}

// A spy report is a line that ends in the land's number and a full stop, an
// empty line, and three lines that end in the land's gold, its soldiers' yield
// and its garrison. Only the layout is read, not the words.
void ReadPrintout(View& view, const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // The number at the end of a line, -1 when there is none.
    auto trailing = [](const std::string& line, bool fullStop) {
        std::size_t end = line.size();
        if (fullStop) {
            if (end == 0 || line[end - 1] != '.') return -1;
            --end;
        }
        std::size_t begin = end;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
        if (begin == end || end - begin > 9 || begin == 0 || line[begin - 1] != ' ') return -1;
        return std::stoi(line.substr(begin, end - begin));
    };
    for (std::size_t i = 0; i + 4 < lines.size(); ++i) {
        const int land = trailing(lines[i], true);
        if (land < 1 || land > NumLands || !lines[i + 1].empty()) continue;
        const int gold = trailing(lines[i + 2], false), recruits = trailing(lines[i + 3], false),
                  garrison = trailing(lines[i + 4], false);
        if (gold < 0 || recruits < 0 || garrison < 0) continue;
        LandKnowledge& k = view.lands[land];
        k.gold = gold;
        k.recruits = recruits;
        // Its owner's soldiers there now are all it can attack with from
        // there in this round; when the owner has played in this round, they
        // are also where its moves left them.
        k.most = k.likely = k.least = garrison;
        k.seenRound = k.reportRound = view.round;
        if (k.owner != 0 && k.owner < view.me) {
            SeenAfterMoves(view, land, garrison);
        } else {
            k.mostAtTurns = k.likelyAtTurns = garrison;
        }
        // Soldiers seen are soldiers it has (a castle can be given soldiers
        // that another player paid for).
        if (k.owner != 0 && k.owner != view.me) {
            PlayerKnowledge& owner = view.players[k.owner];
            owner.soldiersMost = std::max(owner.soldiersMost, garrison);
            owner.soldiersLikely = std::max(owner.soldiersLikely, garrison);
        }
        i += 4;
    }
    Bound(view);
}

}  // namespace computer
