// The 43 lands: where each land's marker lies on the map page, and which
// lands border each other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/state.h"

struct LandInfo {
    int markerX;
    int markerY;
    std::vector<LandId> neighbours;
};

// Land 1 to 43 at places 1 to 43; place 0 is empty.
extern const std::array<LandInfo, NumLands + 1> Lands;

void InitLandPositions();
// True when the two lands border each other; any number outside 1 .. 43 borders
// nothing. The relation is symmetric and no land borders itself.
bool AreNeighbours(int from, int to);

// The fewest borders crossed from one land to another (0 from a land to
// itself), for lands 1 to 43; place 0, reached from nowhere, is FarSteps.
inline constexpr int FarSteps = 99;
using StepTable = std::array<std::array<int, NumLands + 1>, NumLands + 1>;
const StepTable& LandSteps();
