// Draws the map picture the game ships: 43 lands around their markers, each
// bordering exactly the lands it neighbours, a coast, the sea and the lands'
// numbers, drawn with the game's own drawing layer on page 0 of the surface.
// Everything is computed from fixed data, so every run gives the same bytes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace mapgen {

inline constexpr int Width = 720;
inline constexpr int Height = 348;
inline constexpr int Sea = 0;

// Which land (1 .. 43) or the sea (0) each pixel belongs to, y * Width + x.
using Regions = std::vector<std::uint8_t>;

struct Layout {
    Regions regions;
    // Where each land's number is meant to go (top-left of its first digit),
    // by land number; place 0 is unused.
    std::vector<std::pair<int, int>> numbers;
};

Layout LayOutLands();

// Draws the map on page 0 of the surface (which it clears first): borders and
// coast, the sea, each land's number, and the decorations. A number whose
// place is not clear inside its land goes to the nearest place that is.
void DrawMap(const Layout& layout);

// Page 0 of the surface as a picture file: the header words 719 and 347, the
// rows, and two spare bytes.
std::vector<std::uint8_t> PackPage0();

// The whole picture file.
std::vector<std::uint8_t> MakeMapPicture();

}  // namespace mapgen
