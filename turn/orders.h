// The orders of the order menu. Each returns when the order is over; the
// movement and attack orders tell whether they ended the turn.
#pragma once

#include "core/state.h"

// '1': buy soldiers for a land with a castle; always back to the menu.
void RecruitOrder(PlayerId current);
// '2': the information menu (land report, espionage); back to the menu at
// "3. Tillbaka".
void InformationMenu(PlayerId current);
// '3': troop movement. False when left with Esc before any move was made.
bool MovementOrder(PlayerId current);
// '4': attack orders. False when left with Esc before any attack was recorded.
bool AttackOrder(PlayerId current);
