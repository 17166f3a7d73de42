// One player's turn: the order menu and the forms in which numbers are typed.
#pragma once

#include <cstdint>

#include "core/state.h"

void PlayerTurn(PlayerId current);
