// Checks a map picture against the game's land table: finds each land from
// the picture's pixels (the unlit area under its marker, bounded by lit
// pixels), derives which lands share a border, and compares that with
// AreNeighbours. It also checks that every label and castle spot is clear and
// inside its land, that every land shows its number, and that the places the
// game erases on the map page hold no lit pixel.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace mapcheck {

inline constexpr int Width = 720;
inline constexpr int Height = 348;

// A shared border needs at least this many border pixels to count as one a
// player can see.
inline constexpr int MinBorderPixels = 5;

// The places the game erases on the map page; the picture must leave them
// unlit, or an erasure would leave a scar.
struct Zone {
    int x1, y1, x2, y2;
    const char* name;
};
inline constexpr Zone EraseZones[] = {
    {0, 0, 271, 125, "the menu area and prompt strip"},
    {0, 0, 390, 35, "the home-land prompt"},
    {0, 0, 150, 160, "the battle list"},
    {20, 210, 240, 300, "the name area"},
};

// The label and castle spot of a land: x - 2 .. x + 25, y - 8 .. y + 8 around
// its marker.
struct Spot {
    int x1, y1, x2, y2;
};
Spot SpotOf(int land);

struct Result {
    std::vector<std::string> problems;  // empty: the picture agrees
    // Per pixel (y * Width + x): the land whose area holds it, 0 for none.
    std::vector<int> area;
    // Border pixels of each pair of lands that touch, smaller land first.
    std::map<std::pair<int, int>, int> borders;
    // Where each land's number was found (top-left of its first digit), or
    // (-1, -1).
    std::vector<std::pair<int, int>> numberAt;
    bool ok() const { return problems.empty(); }
};

// Per pixel 0 or 1, Width * Height entries.
using Pixels = std::vector<std::uint8_t>;

// The pixels of a picture file; a file that is too short or whose header does
// not give a 720 x 348 picture yields an empty vector and a reason.
Pixels Unpack(std::span<const std::uint8_t> file, std::string* reason);

Result CheckPixels(const Pixels& lit);
Result CheckFile(std::span<const std::uint8_t> file);

}  // namespace mapcheck
