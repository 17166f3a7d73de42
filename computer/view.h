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
//   the land's garrison, and who attacked (a player who attacks does not move
//   soldiers in that turn);
// - its own land report (what the printer would give it at any time): its
//   gold, its spies at home and their posts, its own lands' yields and
//   garrisons;
// - its spies' reports, read from its own printout: a land's yields and
//   garrison, and the round of the report;
// - the clock of the title screen as the game began.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"

namespace computer {

struct LandKnowledge {
    PlayerId owner = 0;    // the label on the map; 0: none
    int gold = 0;          // the yields, 0 while unknown
    int recruits = 0;
    // The soldiers in the land: the most it can hold, and what it likely
    // holds, both as of the last ledger or battle seen (see view.cpp). Exact
    // for its own lands and wherever they were last seen.
    int most = 0;
    int likely = 0;
    // And the fewest it can hold: what was seen there, grown by the least
    // its yield can be, less every attack that can have left from it;
    // nothing once its owner may have moved soldiers away.
    int least = 0;
    int seenRound = 0;     // the round in which its garrison was last seen
    int reportRound = -1;  // the round of the last spy report from it
    // What the observer keeps to follow soldiers that may have moved: the
    // most as the round's turns began, and the garrison seen after its
    // owner's turn in the round given (a battle list, or a spy's report
    // after the owner had played).
    int mostAtTurns = 0;
    int likelyAtTurns = 0;
    int afterMoves = 0;
    int afterMovesRound = -1;
};

struct PlayerKnowledge {
    bool inGame = false;
    LandId castle = 0;  // the castle on the map; 0 once it has fallen
    int income = 0;     // on the last ledger
    int savings = 0;
    // Its soldiers in all lands together: the most it can have and what it
    // likely has. What it bought (from the ledgers) and its lands grew, less
    // what it lost in the battles, every side of which the battle lists
    // show; moving them between its lands changes nothing.
    int soldiersMost = 0;
    int soldiersLikely = 0;
    // Gold spent in each round, from the savings on two ledgers in a row:
    // spent[r] for round r, once the ledger of round r + 1 has been shown.
    std::vector<int> spent;
    // Seen on a battle list as an attacker in this round's battles, and in
    // those of the round before: a player who attacked did not move.
    bool attacked = false;
    bool attackedBefore = true;
    // The last round in which it attacked the observer's castle; 0: never.
    int struckMe = 0;
    // What it sent out of its castle in the round before, as a share of what
    // the castle held; and what it has been seen to send in this round.
    double outflow = 0;
    int castleSent = 0;
};

struct View {
    PlayerId me = 0;
    int numPlayers = 0;  // as far as the questions of setup have shown
    int round = 0;       // ledger screens shown so far
    // The time of day the title screen's clock showed as the game began, in
    // hundredths of a second: the computer's own die is thrown from it.
    std::uint32_t startTime = 0;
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
    PerPlayer<int> battleFirst{};  // the strengths on its first list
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
