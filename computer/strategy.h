// What a computer player decides, from its view alone.
//
// The default player keeps its castle safe from everything it can see coming:
// the labels beside it, what the ledgers say each enemy can have bought, what
// the battle lists showed of their soldiers, and whether they attacked (a
// player who did not attack may have moved its soldiers anywhere within its
// lands, but never more than it has in all). It weighs every battle by the
// odds of the loss rule. No strike leaves its castle short of this round's
// threat; a castle short of it brings home its biggest garrisons, when they
// make up at least half of what it lacks; and its army stays home while an
// enemy army stands within three lands of the castle. With the soldiers its
// castle can spare it claims empty land with a soldier, two or three where
// somebody can reach it; it takes enemy lands the odds favour, counts a
// castle beside its own with a single soldier every round (which takes it
// when all its soldiers have gone out), strikes at a castle beside its own
// whose player has not struck at it when what that player likely sends out
// again leaves the odds high, gathers its soldiers beside the castle it goes
// for, and strikes when the odds are high. With nothing to attack, its spare
// soldiers go to a land beside the castle from which they can. Spies go
// where the figures they report save it soldiers, once its income can pay
// for them. Its first castle stands where few lands are within two steps.
//
// The easy player is a beginner's opponent: it keeps in its castle only what
// its neighbours have been seen with (never more than a quarter of its
// soldiers), thinks nothing of what the ledger says an enemy can buy or of
// soldiers an enemy may have moved, attacks on a simple margin, once a turn,
// counts no castle with a single soldier and buys no spies.
#pragma once

#include <string>
#include <vector>

#include "computer/view.h"

namespace computer {

enum class Level { Normal, Easy };

struct Order {
    LandId from = 0;
    LandId to = 0;
    int soldiers = 0;
};

// A turn: the espionage first, then soldiers bought for the castle, then one
// of passing, moving or attacking, which ends the turn.
struct TurnPlan {
    std::vector<LandId> recall;  // spies called home
    int buySpies = 0;
    std::vector<LandId> post;    // spies posted
    int recruit = 0;             // soldiers bought for its castle
    enum class Finish { Pass, Moves, Attacks } finish = Finish::Pass;
    std::vector<Order> moves;    // one after another, each from the state the one before left
    std::vector<Order> attacks;  // at most two
};

std::string ChooseName(PlayerId me);
LandId ChooseHomeLand(const View& view, Level level = Level::Normal);
// The posts whose spies can report now, read at the start of every turn.
std::vector<LandId> ReportsToRead(const View& view);
TurnPlan PlanTurn(const View& view, Level level = Level::Normal);

// The soldiers the land likely holds at the battles of this round, and the
// most it can hold: for a land of its own the report's figure; for an enemy
// castle also all the gold its player has saved, which could become soldiers
// there before the battles.
int Estimate(const View& view, LandId land);
int MostPossible(const View& view, LandId land);

// The chance that an attacker of the given strength takes a land from a
// defender of the given strength, the two alone in the battle (a battle that
// leaves nobody keeps the land with its owner).
double AttackerWins(int attacker, int defender);

}  // namespace computer
