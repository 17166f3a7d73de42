// Fighting out the round's attacks, conquest and the fall of players.
#pragma once

#include "core/state.h"

void ResolveBattles();
void ApplyBattleOutcome(LandId land, PlayerId survivor);
