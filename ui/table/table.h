// The table backend: one game of the table server, in a process of its own.
// Keys come from the server over a socket pair, each with the seat it was
// typed at, and only the seat the game waits for is heard; the visible page's
// changed rows, each report with the seat whose turn printed it, the prompt
// and the text screen go back. The answers the lobby knows (the title key,
// the number of players, the persons' names) the backend types itself, and
// a seat handed to the computer is played by a stand-in whose keys are
// journalled like a person's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/state.h"

struct TableSetup {
    int socket = 3;       // the socket pair's end
    int players = 2;      // the number of players the lobby was told
    std::array<std::string, MaxPlayers + 1> names{};  // code page 437, by seat
    int standInPace = 120;  // the stand-in's pause before a key, as a computer player's
    int pauseSpeed = 1;         // the game's pauses last 1/pauseSpeed of their time (tests)
    std::int64_t clockMs = -1;  // the time of day the game starts at (ms after midnight); -1: the real one
};

void ConfigureTable(const TableSetup& setup);
