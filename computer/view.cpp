// The computer player's view, built from what a player at the table sees:
// the only place where a computer player reads the game. Every read below
// names what on the screen or on its own printout shows the same figure.

#include "computer/view.h"

#include <algorithm>
#include <cctype>

#include "core/asking.h"
#include "map/lands.h"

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

// The ledger screen: income and savings of every player still in the game.
// The gold a player spent in the round before is what the savings of then and
// the income of now leave unexplained.
void ReadLedger(View& view)
{
    ++view.round;
    for (PlayerId p = 1; p <= view.numPlayers; ++p) {
        PlayerKnowledge& k = view.players[p];
        if (!k.inGame) continue;
        const int income = game.income[p], savings = game.treasury[p];
        if (view.round >= 2) {
            k.spent.resize(static_cast<std::size_t>(view.round), 0);
            k.spent[static_cast<std::size_t>(view.round - 1)] = std::max(0, k.savings + income - savings);
        }
        k.income = income;
        k.savings = savings;
    }
    // Nobody's land changes hands before the battles.
    for (LandId l = 1; l <= NumLands; ++l) view.ownersAtTurns[l] = view.lands[l].owner;
}

// The battle list: "Land nr", then a line for every side with its strength.
void ReadBattleList(View& view)
{
    const LandId land = view.battleLand;
    for (PlayerId p = 1; p <= MaxPlayers; ++p)
        view.battleShown[p] = p <= view.numPlayers ? std::max(0, game.attackForce[land][p]) : 0;
}

// The first list of a battle: the defender's line is the land's garrison
// (none: it had no soldiers). An attacker's soldiers came from one of its
// lands that border the land; when only one of them does, that land is known
// to have that many fewer.
void StartBattle(View& view, LandId land)
{
    view.battleLand = land;
    ReadBattleList(view);
    const PlayerId defender = view.lands[land].owner;
    for (PlayerId p = 1; p <= view.numPlayers; ++p) {
        const int strength = view.battleShown[p];
        if (p == defender || strength < 1) continue;
        LandId source = 0;
        int sources = 0;
        for (LandId n : Lands[static_cast<std::size_t>(land)].neighbours)
            if (view.ownersAtTurns[n] == p) {
                source = n;
                ++sources;
            }
        if (sources == 1) view.lands[source].sentAway += strength;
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
    for (PlayerId p = 1; p <= view.numPlayers; ++p) left = std::max(left, view.battleShown[p]);
    for (LandId l = 1; l <= NumLands; ++l) {
        if (l != land && game.owner[l] == view.lands[l].owner) continue;
        LandKnowledge& k = view.lands[l];
        k.seen = {l == land ? left : 0, view.round};
        k.sentAway = 0;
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
        // A castle for every player.
        view.numPlayers = game.numPlayers;
        ReadMap(view);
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
    case Asking::TheEnd:
        ReadMap(view);
        break;
    case Asking::Nothing:
    case Asking::Title:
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
        k.seen = {game.garrison[l], view.round};
        k.sentAway = 0;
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
        k.seen = {garrison, view.round};
        k.sentAway = 0;
        k.reportRound = view.round;
        i += 4;
    }
}

}  // namespace computer
