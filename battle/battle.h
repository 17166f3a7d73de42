// Fighting out the round's attacks, conquest and the fall of players.
#pragma once

#include <cstdint>

#include "core/state.h"

void ResolveBattles();
void ApplyBattleOutcome(LandId land, PlayerId survivor);

// The soldiers a side of strength F loses in a battle round with mean m and
// draw d: m * d / F rounded to the nearest whole number, a half rounded up,
// except that an exact half is rounded down when F / gcd(m, F) is not a power
// of two. This is the value a program gets that forms m / F in floating point,
// multiplies by d, cuts off both results and then rounds halves away from
// zero: a quotient that is no finite binary fraction comes out a little too
// small, and an exact half made from it falls just below the half. Computed
// exactly in integers. Needs m >= 0, d >= 0 and F >= 1.
std::int64_t BattleLoss(std::int64_t m, std::int64_t d, std::int64_t F);
