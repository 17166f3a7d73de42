// What a computer player knows: only what a player at the table sees or is
// told. The view is filled by the functions of view.cpp alone, which is the
// one file of the computer players that reads the game; the strategy decides
// from the view and nothing else.
//
// The sources, and what each gives:
// - the map: the owner's label at every owned land and the castles of the
//   players still in the game (and, during setup, the white blocks of the home
//   lands already chosen);
// - the ledger screen, once a round: every remaining player's income and
//   savings;
// - the battle lists on the map: the sides of every battle with their
//   strengths, round by round, and so the survivor's soldiers, which become
//   the land's garrison;
// - its own land report (what the printer would give it at any time): its
//   gold, its spies at home and their posts, its own lands' yields and
//   garrisons;
// - its spies' reports, read from its own printout: a land's yields and
//   garrison, and the round of the report.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"

namespace computer {

// A land's garrison as last seen, and when: in which round (counted in ledger
// screens), after that round's income.
struct Sighting {
    int garrison = 0;
    int round = 0;
};

struct LandKnowledge {
    PlayerId owner = 0;    // the label on the map; 0: none
    int gold = 0;          // the yields, 0 while unknown
    int recruits = 0;
    Sighting seen;         // every land is empty at the start, which all can see
    int sentAway = 0;      // soldiers seen to leave it since (see view.cpp)
    int reportRound = -1;  // the round of the last spy report from it
};

struct PlayerKnowledge {
    bool inGame = false;
    LandId castle = 0;  // the castle on the map; 0 once it has fallen
    int income = 0;     // on the last ledger
    int savings = 0;
    // Gold spent in each round, from the savings on two ledgers in a row:
    // spent[r] for round r, once the ledger of round r + 1 has been shown.
    std::vector<int> spent;
};

struct View {
    PlayerId me = 0;
    int numPlayers = 0;  // as far as the questions of setup have shown
    int round = 0;       // ledger screens shown so far
    PerLand<LandKnowledge> lands{};
    PerPlayer<PlayerKnowledge> players{};
    // Its own report.
    int treasury = 0;
    int spiesAtHome = 0;
    std::vector<LandId> posts;     // where its spies are, one entry a spy
    std::vector<LandId> newPosts;  // posted in this turn: they report from the next

    // What the observer keeps between keys to read the battles.
    std::uint64_t lastSerial = 0;
    LandId battleLand = 0;
    PerPlayer<int> battleShown{};  // the strengths on the list, as last shown
    PerLand<PlayerId> ownersAtTurns{};  // the map while the orders were given
};

// A new game: nothing seen yet.
View NewView(PlayerId me);
// At every key the game takes, whoever types it: what the screen shows now.
void ObserveKey(View& view);
// At its own turn: what its land report would print.
void ReadOwnReport(View& view);
// Its own printout, as the printer receives it: the spy reports in it.
void ReadPrintout(View& view, const std::string& text);

}  // namespace computer
