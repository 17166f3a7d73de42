// Whole-program runs that play one turn of player 1 from start-up, and the
// screens the turn is expected to show.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/drawing.h"
#include "tests/harness.h"

// Player 1 is called "A" and player 2 "WWW", so a lit third letter place in
// the name area tells that player 2 is on turn.
struct TurnSetup {
    std::vector<std::string> names = {"A", "WWW"};
    std::vector<int> homeLands = {4, 7};
    // Keys between start-up and the turn under test, such as earlier rounds.
    std::string before;
    // Sets up a position by hand while the game waits for the turn's first
    // key, where keys alone would take many rounds.
    std::function<void()> position;
};

struct TurnRun {
    Outcome out;
    // Player 2's turn had begun when the turn's keys were used up.
    bool nextTurn = false;
    // Page 0 while the game waited for turn key i; the key after the last
    // turn key is player 2's '6'.
    std::map<std::size_t, Page> shots;
    // The virtual clock when turn key i was asked for.
    std::vector<std::int64_t> times;
};

// Plays `keys` as player 1's turn, then lets player 2 quit with '6'.
TurnRun PlayTurn(const std::string& keys, const TurnSetup& setup = {}, const std::vector<std::size_t>& shotsAt = {});

struct ScreenText {
    int x, y;
    const char* text;
};
// Texts in the turn's style (Gothic, size 3), each at its point, with the
// turn's empty fill in force afterwards.
void DrawTexts(const std::vector<ScreenText>& lines);
Page Texts(const std::vector<ScreenText>& lines);

// The six lines of the order menu.
extern const std::vector<ScreenText> OrderMenu;

// Empty when the pages agree in the menu area and its prompt strip, the
// parts that every turn erases; otherwise where they differ.
std::string MenuAreaDiff(const Page& actual, const Page& expected);
