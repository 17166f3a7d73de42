#include "battle/battle.h"

void ResolveBattles() {}
void ApplyBattleOutcome(LandId, PlayerId) {}
