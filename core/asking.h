// What the game is waiting for: set where each of its prompts begins, so that
// whoever supplies the keys knows whose key the game waits for (a computer
// player at the table types its own). Nothing in the game reads it.
#pragma once

#include <cstdint>

#include "core/state.h"

enum class Asking {
    Nothing,      // before the title screen
    Title,        // any key ends the title screen
    PlayerCount,  // "Hur manga spelare (2-6) ? "
    Name,         // player's name, on page 1
    HomeLand,     // player's home land, on the map
    HomeCastles,  // "Era hemslott."
    Ledger,       // the ledger with the round's figures
    Turn,         // player's turn, from the order menu to its end
    Battle,       // the battle for land, one key a battle round
    TheEnd        // "THE END"
};

struct Prompt {
    Asking what = Asking::Nothing;
    PlayerId player = 0;  // Name, HomeLand and Turn
    LandId land = 0;      // Battle
    std::uint64_t serial = 0;  // grows by one at every prompt begun
};

inline Prompt prompt;

// A backend that must see the screen as it stands the moment a prompt
// begins, before the prompt draws anything, sets this (the table server's
// backend keeps the page at the start of a turn for the other seats); the
// game leaves it alone.
inline void (*promptBegun)() = nullptr;

inline void Ask(Asking what, PlayerId player = 0, LandId land = 0)
{
    prompt = Prompt{what, player, land, prompt.serial + 1};
    if (promptBegun) promptBegun();
}
