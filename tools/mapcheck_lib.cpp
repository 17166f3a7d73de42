/*
 * Unpacks a one-bit picture into a byte per pixel, grows each land's area from its marker, and
 * compares the borders between areas with AreNeighbours. CheckPixels collects problems rather than
 * stopping at the first; only a picture of the wrong size ends it early. Its steps build on each
 * other: flooding numbers the connected areas, the area map turns those numbers into lands, and
 * the closure, border and number checks read that map.
 */
#include "tools/mapcheck.h"

#include <algorithm>
#include <array>
#include <set>

#include "map/lands.h"
#include "ui/graph.h"

namespace mapcheck {

namespace {

// The header's 4 bytes and 348 rows of 90 bytes make 31324; the last two bytes are required but
// not read.
constexpr std::size_t PictureBytes = 31326;
constexpr int RowBytes = Width / 8;

std::size_t At(int x, int y) { return static_cast<std::size_t>(y * Width + x); }

bool Inside(int x, int y) { return x >= 0 && x < Width && y >= 0 && y < Height; }

// Gives every unlit pixel 4-connected to (x, y) the number id.
void Flood(const Pixels& lit, std::vector<int>& component, int x, int y, int id)
{
    // An explicit stack keeps a large area from exhausting the call stack. Pixels are numbered
    // when pushed, so none is pushed twice. The id must not be 0, which means unvisited. As only
    // the four straight neighbours are followed, a diagonal line of lit pixels is enough to hold
    // the flood.
    std::vector<std::pair<int, int>> stack{{x, y}};
    component[At(x, y)] = id;
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        constexpr int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            int nx = cx + dx[k], ny = cy + dy[k];
            if (!Inside(nx, ny) || lit[At(nx, ny)] || component[At(nx, ny)]) continue;
            component[At(nx, ny)] = id;
            stack.emplace_back(nx, ny);
        }
    }
}

std::string Pair(int a, int b) { return "lands " + std::to_string(a) + " and " + std::to_string(b); }

// Looks for the land's number drawn in the 8 x 8 face on a clear ground
// inside the land: the digits' cells match the face exactly and the ring of
// pixels around them is unlit and part of the land.
std::pair<int, int> FindNumber(const Pixels& lit, const std::vector<int>& area, int land)
{
    std::string digits = std::to_string(land);
    int w = 8 * static_cast<int>(digits.size());
    int minX = Width, minY = Height, maxX = -1, maxY = -1;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (area[At(x, y)] == land) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // The search stays one pixel inside the land's bounding box, so the ring around the digits
    // never leaves the picture. A land without pixels keeps maxX and maxY at -1, and neither loop
    // runs.
    for (int y0 = minY + 1; y0 + 8 <= maxY; ++y0)
        for (int x0 = minX + 1; x0 + w <= maxX; ++x0) {
            bool match = true;
            for (int r = 0; r < 8 && match; ++r)
                for (int c = 0; c < w && match; ++c) {
                    // The highest bit of a row is its leftmost pixel. For land 12, column 9 falls
                    // in the second digit, '2', and reads bit 7 - 1 = 6.
                    auto ch = static_cast<unsigned char>(digits[static_cast<std::size_t>(c / 8)]);
                    int bit = (DefaultFace8x8[ch].rows[static_cast<std::size_t>(r)] >> (7 - c % 8)) & 1;
                    if (lit[At(x0 + c, y0 + r)] != bit) match = false;
                }
            // The area map holds a land only at unlit pixels, so this one comparison proves the
            // ring both unlit and part of the land. Starting at -1 and ending at w takes in the
            // corners.
            for (int c = -1; c <= w && match; ++c)
                for (int r : {-1, 8})
                    if (area[At(x0 + c, y0 + r)] != land) match = false;
            for (int r = 0; r < 8 && match; ++r)
                for (int c : {-1, w})
                    if (area[At(x0 + c, y0 + r)] != land) match = false;
            if (match) return {x0, y0};
        }
    return {-1, -1};
}

}  // namespace

// Both corners belong to the spot, which is 28 by 17 pixels: a marker at (2, 8) gives (0, 0) to
// (27, 16). CheckPixels indexes the spot without a bounds test, so markers must stand far enough
// from the page's edges.
Spot SpotOf(int land) { return {Lands[land].markerX - 2, Lands[land].markerY - 8, Lands[land].markerX + 25, Lands[land].markerY + 8}; }

Pixels Unpack(std::span<const std::uint8_t> file, std::string* reason)
{
    if (file.size() < PictureBytes) {
        if (reason) *reason = "the file holds " + std::to_string(file.size()) + " bytes, fewer than " + std::to_string(PictureBytes);
        return {};
    }
    // The header holds width and height less one, low byte first: 719 is stored as 207, 2, since 2
    // * 256 + 207 = 719.
    int w = file[0] | file[1] << 8, h = file[2] | file[3] << 8;
    if (w != Width - 1 || h != Height - 1) {
        if (reason) *reason = "the header gives " + std::to_string(w) + " and " + std::to_string(h) + ", not 719 and 347";
        return {};
    }
    Pixels lit(static_cast<std::size_t>(Width * Height));
    // Rows follow each other without padding, as 720 divides evenly by 8. Pixel x = 10 is in byte
    // 1 of its row, at bit 7 - 2 = 5.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            lit[At(x, y)] = (file[4 + static_cast<std::size_t>(y * RowBytes + x / 8)] >> (7 - x % 8)) & 1;
    return lit;
}

Result CheckPixels(const Pixels& lit)
{
    Result result;
    auto& problems = result.problems;
    // Everything below indexes by the fixed width and height, so no other size may pass.
    if (lit.size() != static_cast<std::size_t>(Width * Height)) {
        problems.push_back("the picture is not 720 x 348 pixels");
        return result;
    }

    // The zones overlap, so one lit pixel can be counted in several of these messages.
    for (const Zone& z : EraseZones) {
        int n = 0;
        for (int y = z.y1; y <= z.y2; ++y)
            for (int x = z.x1; x <= z.x2; ++x) n += lit[At(x, y)];
        if (n)
            problems.push_back(std::to_string(n) + " lit pixels in " + z.name + " (" + std::to_string(z.x1) + ", " +
                               std::to_string(z.y1) + ") to (" + std::to_string(z.x2) + ", " + std::to_string(z.y2) + ")");
    }

    // Each land's area: the unlit pixels connected to its marker.
    std::vector<int> component(lit.size(), 0);
    // An entry of 0 marks a land for which no area was found; lands that run together share one
    // number.
    std::array<int, NumLands + 1> componentOf{};
    std::map<int, int> landOfComponent;
    int next = 0;
    for (int land = 1; land <= NumLands; ++land) {
        Spot s = SpotOf(land);
        int clutter = 0, sx = -1, sy = -1;
        for (int y = s.y1; y <= s.y2; ++y)
            for (int x = s.x1; x <= s.x2; ++x) {
                // Remembers the first unlit pixel as a starting point in case the marker itself is
                // lit.
                if (lit[At(x, y)]) ++clutter;
                else if (sx < 0) sx = x, sy = y;
            }
        if (clutter) problems.push_back("the spot of land " + std::to_string(land) + " holds " + std::to_string(clutter) + " lit pixels");
        // A wholly lit spot gives no place to start. The land stays without an area, and its
        // expected borders are reported as missing later.
        if (sx < 0) continue;
        int mx = Lands[land].markerX, my = Lands[land].markerY;
        if (!lit[At(mx, my)]) sx = mx, sy = my;
        // A pixel already numbered was reached from an earlier land, which is how two lands with
        // no border between them are found.
        if (!component[At(sx, sy)]) Flood(lit, component, sx, sy, ++next);
        int id = component[At(sx, sy)];
        componentOf[static_cast<std::size_t>(land)] = id;
        if (auto other = landOfComponent.find(id); other != landOfComponent.end()) {
            problems.push_back(Pair(other->second, land) + " are one area: no border parts them");
            // The shared area stays with the lower-numbered land. The higher one owns no pixels,
            // so it can also be reported for missing borders and a missing number.
            continue;
        }
        landOfComponent[id] = land;
        bool whole = true;
        for (int y = s.y1; y <= s.y2; ++y)
            for (int x = s.x1; x <= s.x2; ++x)
                if (!lit[At(x, y)] && component[At(x, y)] != id) whole = false;
        if (!whole) problems.push_back("the spot of land " + std::to_string(land) + " is not wholly inside the land");
    }

    result.area.assign(lit.size(), 0);
    // Component numbers start at 1, so the sea and other unvisited pixels, which hold 0, find no
    // land here.
    for (std::size_t i = 0; i < lit.size(); ++i)
        if (auto it = landOfComponent.find(component[i]); it != landOfComponent.end()) result.area[i] = it->second;

    // A land must be closed: its area reaches neither the page's edge nor a
    // place the game erases (both belong to the sea).
    std::set<int> open;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            int land = result.area[At(x, y)];
            if (!land) continue;
            bool edge = x == 0 || y == 0 || x == Width - 1 || y == Height - 1;
            for (const Zone& z : EraseZones)
                if (x >= z.x1 && x <= z.x2 && y >= z.y1 && y <= z.y2) edge = true;
            if (edge) open.insert(land);
        }
    for (int land : open) problems.push_back("land " + std::to_string(land) + " is not closed: its area runs into the sea");

    // Two lands touch where one lit pixel has both among its eight neighbours.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (!lit[At(x, y)]) continue;
            // Nine entries suffice for the 3 x 3 block. Its centre is lit and so adds no land.
            int found[9], n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!Inside(x + dx, y + dy)) continue;
                    int land = result.area[At(x + dx, y + dy)];
                    if (land && std::find(found, found + n, land) == found + n) found[n++] = land;
                }
            // A pixel where three lands meet counts once for each of the three pairs. A straight
            // border two pixels thick counts for nothing, since neither of its pixels has both
            // lands beside it.
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j) ++result.borders[{std::min(found[i], found[j]), std::max(found[i], found[j])}];
        }
    for (int a = 1; a <= NumLands; ++a)
        for (int b = a + 1; b <= NumLands; ++b) {
            auto it = result.borders.find({a, b});
            int length = it == result.borders.end() ? 0 : it->second;
            // The first test keeps two lands without any area, both 0, from passing as merged.
            bool merged = componentOf[static_cast<std::size_t>(a)] &&
                          componentOf[static_cast<std::size_t>(a)] == componentOf[static_cast<std::size_t>(b)];
            if (AreNeighbours(a, b)) {
                if (merged) continue;  // already named
                if (length == 0) problems.push_back(Pair(a, b) + " share no border");
                else if (length < MinBorderPixels)
                    problems.push_back(Pair(a, b) + " share a border of only " + std::to_string(length) + " pixels");
            } else if (length > 0 || merged) {
                if (!merged) problems.push_back(Pair(a, b) + " touch but are not neighbours");
            }
        }

    // Entry 0 is unused, so that land numbers index the list directly.
    result.numberAt.assign(NumLands + 1, {-1, -1});
    for (int land = 1; land <= NumLands; ++land) {
        if (!componentOf[static_cast<std::size_t>(land)]) continue;
        result.numberAt[static_cast<std::size_t>(land)] = FindNumber(lit, result.area, land);
        if (result.numberAt[static_cast<std::size_t>(land)].first < 0)
            problems.push_back("land " + std::to_string(land) + " shows no number of its own");
    }
    return result;
}

Result CheckFile(std::span<const std::uint8_t> file)
{
    std::string reason;
    Pixels lit = Unpack(file, &reason);
    // A picture that unpacks is never empty, so an empty vector can only mean that the file was
    // refused.
    if (lit.empty()) {
        Result r;
        r.problems.push_back(reason);
        return r;
    }
    return CheckPixels(lit);
}

}  // namespace mapcheck
