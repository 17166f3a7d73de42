#include "turn/turn.h"

void PlayerTurn(PlayerId) {}
