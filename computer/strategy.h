// What a computer player decides, from its view alone. The strategy is
// plain and explainable: keep the castle stronger than what its neighbours
// could bring, buy soldiers with the rest of the gold, take empty lands on the
// way to the nearest enemy castle, keep spies in the enemy lands that matter
// and read their reports before deciding, attack only with a margin the loss
// rule makes likely to win, bring the soldiers of the back lands forward, and
// strike an enemy castle as soon as the soldiers beside it can take it.
#pragma once

#include <string>
#include <vector>

#include "computer/view.h"

namespace computer {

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
LandId ChooseHomeLand(const View& view);
// The posts whose spies can report now, read at the start of every turn.
std::vector<LandId> ReportsToRead(const View& view);
TurnPlan PlanTurn(const View& view);

// The soldiers the land is believed to hold at the battles of this round: for
// a land of its own the report's figure; for others the last sighting, less
// what was seen to leave it, plus its yield for every round since (4 while the
// yield is unknown), and for an enemy castle also all the gold its player has
// spent since and all it has saved, which could all have become soldiers there.
int Estimate(const View& view, LandId land);

}  // namespace computer
