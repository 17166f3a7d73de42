// One whole game played from a fixed key script, through every screen, menu,
// refusal and printed report, with the pages seen before every key and at the
// end; and the packed form in which such a game is kept as test data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/graph.h"

// Two players, ANN at 5 and BO at 10, three rounds; BO falls in the third and
// the game ends with the farewell text.
const std::string& ScriptedGameKeys();

struct Snapshot {
    std::uint8_t visualPage;
    Page page0, page1;
};

struct RecordedGame {
    int exitCode = -1;
    std::size_t keysTaken = 0;
    std::string text;     // the text screen
    std::string printed;  // the printer file
    // Before every key, then once more after the program ended.
    std::vector<Snapshot> snapshots;
};

RecordedGame PlayScriptedGame();

// The snapshots packed: each page one bit a pixel and XOR-ed with the same
// page of the snapshot before, the whole deflated. Empty on a damaged file.
std::string PackSnapshots(const std::vector<Snapshot>& snapshots);
std::vector<Snapshot> UnpackSnapshots(const std::string& packed);

// The first place where two pages differ, or empty.
std::string FirstDifference(const Page& actual, const Page& expected);
