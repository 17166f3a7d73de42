// How the map is laid out.
//
// The lands' neighbour relation, drawn with the markers as points, is a
// triangulated disc once two edges are drawn around an obstacle: 2 to 3 runs
// over the top of land 1 (so that land 1 lies inside 2, 3 and 4), and 26 to
// 29 passes above land 27's spot. Every inner face is then a triangle and
// the outer face is the coast. Each land gets a skeleton: its label and
// castle spot, the half of every edge to a neighbour that is nearer to it
// and, on the coast, a ray out to sea. A pixel belongs to the land whose
// skeleton is nearest. Inside a triangle only its three corners' skeletons
// bound it, so only those three lands meet there, and two lands meet exactly
// where their halves of an edge join: the lands border exactly as the edges
// say. A smooth warp of the plane, too gentle to tear or fold it, makes the
// straight borders wander like real ones; a second warp and noise shape the
// coast.

#include "tools/mapgen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "map/lands.h"
#include "tools/mapcheck.h"
#include "ui/graph.h"

namespace mapgen {

namespace {

// A pixel is about half again as tall as it is wide; distances are measured
// as the eye sees them on the screen.
constexpr double Aspect = 1.5;

struct P {
    double x, y;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(double k, P a) { return {k * a.x, k * a.y}; }
double Length(P d) { return std::hypot(d.x, Aspect * d.y); }

struct Segment {
    P a, b;
    int owner;
};
struct Box {
    double x1, y1, x2, y2;
};

double DistanceToSegment(P p, P a, P b)
{
    P ab{b.x - a.x, Aspect * (b.y - a.y)}, ap{p.x - a.x, Aspect * (p.y - a.y)};
    double len2 = ab.x * ab.x + ab.y * ab.y;
    double t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(ap.x - t * ab.x, ap.y - t * ab.y);
}

double DistanceToBox(P p, const Box& b)
{
    double dx = std::max({b.x1 - p.x, 0.0, p.x - b.x2});
    double dy = std::max({b.y1 - p.y, 0.0, p.y - b.y2});
    return std::hypot(dx, Aspect * dy);
}

bool InBox(P p, const Box& b) { return p.x >= b.x1 && p.x <= b.x2 && p.y >= b.y1 && p.y <= b.y2; }

// The middle of a land's label and castle spot.
P CentreOf(int land) { return {Lands[land].markerX + 11.5, static_cast<double>(Lands[land].markerY)}; }

Box SpotBox(int land, double grow)
{
    mapcheck::Spot s = mapcheck::SpotOf(land);
    return {s.x1 - grow, s.y1 - grow, s.x2 + grow, s.y2 + grow};
}

// Edges that may not run straight between the markers.
struct Detour {
    int from, to;
    std::vector<P> via;
};
const Detour Detours[] = {
    // Over the top of land 1, so that 1 is enclosed by 2, 3 and 4.
    {2, 3, {{505, 5}, {447, 4}, {437, 12}, {438, 33}}},
    // Above the spot of land 27, which lies in the straight way.
    {26, 29, {{425, 216}}},
};

std::vector<P> PathOf(int a, int b)
{
    std::vector<P> path{CentreOf(a)};
    for (const Detour& d : Detours) {
        if (d.from == a && d.to == b) path.insert(path.end(), d.via.begin(), d.via.end());
        if (d.from == b && d.to == a) path.insert(path.end(), d.via.rbegin(), d.via.rend());
    }
    path.push_back(CentreOf(b));
    return path;
}

double Angle(P d) { return std::atan2(Aspect * d.y, d.x); }

// The walk round the outer face of the drawing: the coastal lands in order.
std::vector<int> OuterWalk()
{
    std::array<std::vector<int>, NumLands + 1> order;
    for (int a = 1; a <= NumLands; ++a) {
        std::vector<std::pair<double, int>> around;
        for (int b : Lands[a].neighbours) {
            std::vector<P> path = PathOf(a, b);
            around.emplace_back(Angle(path[1] - path[0]), b);
        }
        std::sort(around.begin(), around.end());
        for (auto& [angle, b] : around) order[static_cast<std::size_t>(a)].push_back(b);
    }
    std::vector<std::vector<int>> faces;
    std::vector<std::array<bool, NumLands + 1>> seen(NumLands + 1);
    for (int u = 1; u <= NumLands; ++u)
        for (int v : order[static_cast<std::size_t>(u)]) {
            if (seen[static_cast<std::size_t>(u)][static_cast<std::size_t>(v)]) continue;
            std::vector<int> face;
            int a = u, b = v;
            while (!seen[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]) {
                seen[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = true;
                face.push_back(a);
                const auto& o = order[static_cast<std::size_t>(b)];
                auto i = static_cast<std::size_t>(std::find(o.begin(), o.end(), a) - o.begin());
                int c = o[(i + o.size() - 1) % o.size()];
                a = b;
                b = c;
            }
            faces.push_back(face);
        }
    return *std::max_element(faces.begin(), faces.end(),
                             [](const auto& f, const auto& g) { return f.size() < g.size(); });
}

// Value noise: a smooth function of the plane with values in about -1 .. 1,
// from a fixed integer hash, so it is the same on every machine.
double Lattice(int ix, int iy, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 0x8da6b343u ^ static_cast<std::uint32_t>(iy) * 0xd8163841u ^
                      static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return (h & 0xffffu) / 32767.5 - 1.0;
}

double Smooth(double t) { return t * t * (3 - 2 * t); }

double ValueNoise(double x, double y, int seed)
{
    double fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = Smooth(x - fx), ty = Smooth(y - fy);
    double top = Lattice(ix, iy, seed) + tx * (Lattice(ix + 1, iy, seed) - Lattice(ix, iy, seed));
    double bottom = Lattice(ix, iy + 1, seed) + tx * (Lattice(ix + 1, iy + 1, seed) - Lattice(ix, iy + 1, seed));
    return top + ty * (bottom - top);
}

// Octaves of noise, each half the wavelength and half the weight of the one
// before; the result stays within about -1 .. 1.
double Fractal(P p, double wavelength, int octaves, int seed)
{
    double sum = 0, weight = 1, total = 0;
    for (int k = 0; k < octaves; ++k) {
        sum += weight * ValueNoise(p.x / wavelength, Aspect * p.y / wavelength, seed + 101 * k);
        total += weight;
        weight /= 2;
        wavelength /= 2;
    }
    return sum / total;
}

std::size_t At(int x, int y) { return static_cast<std::size_t>(y * Width + x); }

bool InEraseZone(int x, int y, int margin)
{
    for (const mapcheck::Zone& z : mapcheck::EraseZones)
        if (x >= z.x1 - margin && x <= z.x2 + margin && y >= z.y1 - margin && y <= z.y2 + margin) return true;
    return false;
}

struct Skeletons {
    std::vector<Segment> segments;
    std::array<Box, NumLands + 1> spots{};
    // Where each land's number goes: the digits' cells, 8 pixels a digit.
    std::array<Box, NumLands + 1> numbers{};
    // The boxes, grown by a margin, that belong to their land outright.
    std::vector<std::pair<Box, int>> boxes;
    std::vector<P> coast;  // the outer face's boundary, closed
};

// Splits the path from a to b where it is halfway between leaving a's spot
// and reaching b's, and gives each land its half.
void AddHalves(Skeletons& s, int a, int b)
{
    std::vector<P> path = PathOf(a, b);
    std::vector<double> at{0};
    for (std::size_t i = 1; i < path.size(); ++i) at.push_back(at.back() + Length(path[i] - path[i - 1]));
    auto point = [&](double d) {
        std::size_t i = 1;
        while (i + 1 < path.size() && at[i] < d) ++i;
        double t = at[i] > at[i - 1] ? (d - at[i - 1]) / (at[i] - at[i - 1]) : 0;
        return path[i - 1] + t * (path[i] - path[i - 1]);
    };
    Box boxA = SpotBox(a, 1), boxB = SpotBox(b, 1);
    double leave = 0, reach = at.back();
    for (double d = 0; d <= at.back(); d += 0.25)
        if (InBox(point(d), boxA)) leave = d;
    for (double d = at.back(); d >= 0; d -= 0.25)
        if (InBox(point(d), boxB)) reach = d;
    double middle = (leave + reach) / 2;
    P m = point(middle);
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (at[i] <= middle) s.segments.push_back({path[i - 1], path[i], a});
        else if (at[i - 1] >= middle) s.segments.push_back({path[i - 1], path[i], b});
        else {
            s.segments.push_back({path[i - 1], m, a});
            s.segments.push_back({m, path[i], b});
        }
    }
}

// Where the segments p1-p2 and q1-q2 cross, as the fraction along p1-p2.
bool Crossing(P p1, P p2, P q1, P q2, double& t)
{
    P r = p2 - p1, s = q2 - q1;
    double den = r.x * s.y - r.y * s.x;
    if (std::abs(den) < 1e-9) return false;
    P qp = q1 - p1;
    t = (qp.x * s.y - qp.y * s.x) / den;
    double u = (qp.x * r.y - qp.y * r.x) / den;
    return t > 1e-6 && t <= 1 && u >= 0 && u <= 1;
}

double BoxDistance(const Box& a, const Box& b)
{
    double dx = std::max({a.x1 - b.x2, 0.0, b.x1 - a.x2});
    double dy = std::max({a.y1 - b.y2, 0.0, b.y1 - a.y2});
    return std::hypot(dx, Aspect * dy);
}

double BoxToSegment(const Box& b, P a, P c)
{
    // Near enough for boxes of a few pixels: the least of the distances from
    // the box's corners and middle to the segment and from the segment's ends
    // to the box, and 0 where the segment runs through the box.
    double d = std::min(DistanceToBox(a, b), DistanceToBox(c, b));
    for (double t = 0; t <= 1 && d > 0; t += 1.0 / 64) d = std::min(d, DistanceToBox(a + t * (c - a), b));
    return d;
}

// Puts each land's number beside its spot where the land has most room:
// below the spot when there is room enough, else on the side farthest from
// every other land's skeleton. The number's box then joins the land's
// skeleton, so the land grows round it.
void PlaceNumbers(Skeletons& s)
{
    for (int land = 1; land <= NumLands; ++land) {
        double w = 8.0 * static_cast<double>(std::to_string(land).size());
        double mx = Lands[land].markerX, my = Lands[land].markerY;
        const P corners[] = {
            {mx + 12 - w / 2, my + 11},  // below
            {mx + 29, my - 4},           // right
            {mx - 6 - w, my - 4},        // left
            {mx + 12 - w / 2, my - 20},  // above
            {mx - 2, my + 11},           // below, left
            {mx + 26 - w, my + 11},      // below, right
            {mx - 2, my - 20},           // above, left
            {mx + 26 - w, my - 20},      // above, right
            {mx + 29, my + 6},           // right, low
            {mx - 6 - w, my + 6},        // left, low
        };
        double bestRoom = -1;
        Box best{};
        for (P c : corners) {
            Box b{std::round(c.x), std::round(c.y), std::round(c.x) + w - 1, std::round(c.y) + 7};
            Box grown{b.x1 - 3, b.y1 - 3, b.x2 + 3, b.y2 + 3};
            double room = std::numeric_limits<double>::max();
            for (const Segment& seg : s.segments)
                if (seg.owner != land) room = std::min(room, BoxToSegment(grown, seg.a, seg.b));
            for (int other = 1; other <= NumLands; ++other) {
                if (other == land) continue;
                room = std::min(room, BoxDistance(grown, s.spots[static_cast<std::size_t>(other)]));
                if (other < land) room = std::min(room, BoxDistance(grown, s.numbers[static_cast<std::size_t>(other)]));
            }
            if (room >= 9) {
                best = b;
                break;
            }
            if (room > bestRoom) bestRoom = room, best = b;
        }
        s.numbers[static_cast<std::size_t>(land)] = best;
    }
}

Skeletons BuildSkeletons()
{
    Skeletons s;
    for (int land = 1; land <= NumLands; ++land) s.spots[static_cast<std::size_t>(land)] = SpotBox(land, 1);
    for (int a = 1; a <= NumLands; ++a)
        for (int b : Lands[a].neighbours)
            if (a < b) AddHalves(s, a, b);
    std::vector<Segment> edges = s.segments;

    std::vector<int> walk = OuterWalk();
    std::size_t n = walk.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<P> path = PathOf(walk[i], walk[(i + 1) % n]);
        s.coast.insert(s.coast.end(), path.begin(), path.end() - 1);
    }

    // Rays out to sea, one from each coastal land, halving the sea's angle
    // there; cut short before they cross anything.
    constexpr double RayLength = 60;
    std::vector<Segment> rays;
    for (std::size_t i = 0; i < n; ++i) {
        int v = walk[i], prev = walk[(i + n - 1) % n], next = walk[(i + 1) % n];
        std::vector<P> toPrev = PathOf(v, prev), toNext = PathOf(v, next);
        double a1 = Angle(toPrev[1] - toPrev[0]), a2 = Angle(toNext[1] - toNext[0]);
        double sweep = std::fmod(a1 - a2 + 4 * std::numbers::pi, 2 * std::numbers::pi);
        if (sweep == 0) sweep = 2 * std::numbers::pi;
        double angle = a1 - sweep / 2;
        P from = CentreOf(v);
        P dir{std::cos(angle), std::sin(angle) / Aspect};
        rays.push_back({from, from + RayLength * dir, v});
    }
    for (std::size_t i = 0; i < rays.size(); ++i) {
        double keep = 1;
        for (const Segment& e : edges) {
            double t;
            if (e.owner == rays[i].owner) continue;
            if (Crossing(rays[i].a, rays[i].b, e.a, e.b, t)) keep = std::min(keep, t * 0.9);
        }
        for (std::size_t j = 0; j < rays.size(); ++j) {
            double t;
            if (j != i && Crossing(rays[i].a, rays[i].b, rays[j].a, rays[j].b, t)) keep = std::min(keep, t * 0.95);
        }
        rays[i].b = rays[i].a + keep * (rays[i].b - rays[i].a);
    }
    s.segments.insert(s.segments.end(), rays.begin(), rays.end());
    PlaceNumbers(s);
    for (int land = 1; land <= NumLands; ++land) {
        const Box& nb = s.numbers[static_cast<std::size_t>(land)];
        s.boxes.push_back({s.spots[static_cast<std::size_t>(land)], land});
        s.boxes.push_back({{nb.x1 - 3, nb.y1 - 3, nb.x2 + 3, nb.y2 + 3}, land});
    }
    return s;
}

bool InsidePolygon(P p, const std::vector<P>& poly)
{
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    return in;
}

// Labels the 4-connected pieces of pixels for which same(i) holds.
std::vector<int> Pieces(const std::vector<std::uint8_t>& value, int& count)
{
    std::vector<int> piece(value.size(), 0);
    count = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (piece[At(x, y)]) continue;
            int id = ++count;
            std::vector<std::pair<int, int>> stack{{x, y}};
            piece[At(x, y)] = id;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                constexpr int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    int nx = cx + dx[k], ny = cy + dy[k];
                    if (nx < 0 || ny < 0 || nx >= Width || ny >= Height || piece[At(nx, ny)]) continue;
                    if (value[At(nx, ny)] != value[At(cx, cy)]) continue;
                    piece[At(nx, ny)] = id;
                    stack.emplace_back(nx, ny);
                }
            }
        }
    return piece;
}

// The land: inside the outer face, and a noisy band around it.
std::vector<std::uint8_t> LandMask(const Skeletons& s)
{
    std::vector<std::uint8_t> land(static_cast<std::size_t>(Width * Height), 0);
    for (int y = 1; y < Height - 1; ++y)
        for (int x = 1; x < Width - 1; ++x) {
            P p{static_cast<double>(x), static_cast<double>(y)};
            // The coast keeps a ragged distance from the places the game erases.
            if (InEraseZone(x, y, static_cast<int>(std::lround(6 + 7 * Fractal(p, 40, 3, 14))))) continue;
            P q = p + P{10 * Fractal(p, 60, 4, 11), 10 / Aspect * Fractal(p, 60, 4, 12)};
            double reach = 16 + 16 * Fractal(p, 110, 5, 13);
            double d = InsidePolygon(q, s.coast) ? 0 : std::numeric_limits<double>::max();
            for (std::size_t i = 0; i < s.coast.size() && d > 0; ++i)
                d = std::min(d, DistanceToSegment(q, s.coast[i], s.coast[(i + 1) % s.coast.size()]));
            for (const auto& [box, l] : s.boxes) {
                if (DistanceToBox(p, box) <= 4) d = 0;
                d = std::min(d, DistanceToBox(q, box));
            }
            if (d <= reach) land[At(x, y)] = 1;
        }
    // Inlets and straits too narrow to show the sea are filled: the land is
    // grown by three pixels and shrunk back, except at the places the game
    // erases, which stay sea.
    auto grow = [](const std::vector<std::uint8_t>& from, std::uint8_t value) {
        std::vector<std::uint8_t> to = from;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                if (from[At(x, y)] == value) continue;
                for (int dy = -2; dy <= 2 && to[At(x, y)] != value; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= Width || ny >= Height) continue;
                        if (from[At(nx, ny)] == value && Length(P{static_cast<double>(dx), static_cast<double>(dy)}) <= 3.2) {
                            to[At(x, y)] = value;
                            break;
                        }
                    }
            }
        return to;
    };
    std::vector<std::uint8_t> closed = grow(grow(land, 1), 0);
    for (int y = 1; y < Height - 1; ++y)
        for (int x = 1; x < Width - 1; ++x)
            if (closed[At(x, y)] && !land[At(x, y)] && !InEraseZone(x, y, 3)) land[At(x, y)] = 1;

    // Only the land that holds the markers stays, and small lakes are filled.
    int count;
    std::vector<int> piece = Pieces(land, count);
    std::vector<int> size(static_cast<std::size_t>(count + 1), 0);
    std::vector<bool> keep(static_cast<std::size_t>(count + 1), false), open(static_cast<std::size_t>(count + 1), false);
    for (std::size_t i = 0; i < land.size(); ++i) ++size[static_cast<std::size_t>(piece[i])];
    for (int l = 1; l <= NumLands; ++l) keep[static_cast<std::size_t>(piece[At(Lands[l].markerX, Lands[l].markerY)])] = true;
    for (int x = 0; x < Width; ++x) open[static_cast<std::size_t>(piece[At(x, 0)])] = open[static_cast<std::size_t>(piece[At(x, Height - 1)])] = true;
    for (int y = 0; y < Height; ++y) open[static_cast<std::size_t>(piece[At(0, y)])] = open[static_cast<std::size_t>(piece[At(Width - 1, y)])] = true;
    for (std::size_t i = 0; i < land.size(); ++i) {
        auto k = static_cast<std::size_t>(piece[i]);
        if (land[i]) land[i] = keep[k];
        else if (!open[k] && size[k] < 400) land[i] = 1;
    }
    return land;
}

}  // namespace

// How far and how finely the borders wander.
constexpr double WarpX = 6;
constexpr double WarpWave = 40;

Layout LayOutLands()
{
    Skeletons s = BuildSkeletons();
    std::vector<std::uint8_t> land = LandMask(s);
    Layout layout;
    layout.numbers.assign(NumLands + 1, {-1, -1});
    for (int l = 1; l <= NumLands; ++l)
        layout.numbers[static_cast<std::size_t>(l)] = {static_cast<int>(s.numbers[static_cast<std::size_t>(l)].x1),
                                                       static_cast<int>(s.numbers[static_cast<std::size_t>(l)].y1)};
    Regions& regions = layout.regions;
    regions.assign(land.size(), Sea);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (!land[At(x, y)]) continue;
            P p{static_cast<double>(x), static_cast<double>(y)};
            double nearBox = std::numeric_limits<double>::max();
            for (const auto& [box, l] : s.boxes) nearBox = std::min(nearBox, DistanceToBox(p, box));
            double strength = std::clamp((nearBox - 2) / 10, 0.0, 1.0);
            P q = p + strength * P{WarpX * Fractal(p, WarpWave, 4, 21), WarpX / Aspect * Fractal(p, WarpWave, 4, 22)};
            double best = std::numeric_limits<double>::max();
            int owner = 0;
            for (const auto& [box, l] : s.boxes) {
                double d = DistanceToBox(q, box);
                if (d < best) best = d, owner = l;
            }
            for (const Segment& seg : s.segments) {
                double d = DistanceToSegment(q, seg.a, seg.b);
                if (d < best) best = d, owner = seg.owner;
            }
            regions[At(x, y)] = static_cast<std::uint8_t>(owner);
        }

    // A stray piece of a land, away from its marker, goes to the land it
    // borders most.
    for (int round = 0; round < 10; ++round) {
        int count;
        std::vector<int> piece = Pieces(regions, count);
        std::vector<bool> home(static_cast<std::size_t>(count + 1), false);
        for (int l = 1; l <= NumLands; ++l) home[static_cast<std::size_t>(piece[At(Lands[l].markerX, Lands[l].markerY)])] = true;
        std::vector<std::array<int, NumLands + 1>> contact(static_cast<std::size_t>(count + 1));
        bool stray = false;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x + 1 < Width; ++x)
                for (auto [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                    if (ny >= Height) continue;
                    int a = regions[At(x, y)], b = regions[At(nx, ny)];
                    if (a == b) continue;
                    contact[static_cast<std::size_t>(piece[At(x, y)])][static_cast<std::size_t>(b)]++;
                    contact[static_cast<std::size_t>(piece[At(nx, ny)])][static_cast<std::size_t>(a)]++;
                }
        for (std::size_t i = 0; i < regions.size(); ++i) {
            auto k = static_cast<std::size_t>(piece[i]);
            if (regions[i] == Sea || home[k]) continue;
            auto& c = contact[k];
            auto best = std::max_element(c.begin() + 1, c.end());
            regions[i] = static_cast<std::uint8_t>(*best > 0 ? best - c.begin() : 0);
            stray = true;
        }
        if (!stray) break;
    }
    return layout;
}

namespace {

std::uint8_t RegionAt(const Regions& r, int x, int y)
{
    if (x < 0 || y < 0 || x >= Width || y >= Height) return Sea;
    return r[At(x, y)];
}

bool NumberFits(const Regions& r, int land, int x, int y, int margin)
{
    int w = 8 * static_cast<int>(std::to_string(land).size());
    mapcheck::Spot spot = mapcheck::SpotOf(land);
    int x1 = x - margin, y1 = y - margin, x2 = x + w - 1 + margin, y2 = y + 7 + margin;
    if (x1 <= spot.x2 + 1 && x2 >= spot.x1 - 1 && y1 <= spot.y2 + 1 && y2 >= spot.y1 - 1) return false;
    for (int yy = y1; yy <= y2; ++yy)
        for (int xx = x1; xx <= x2; ++xx)
            if (RegionAt(r, xx, yy) != land) return false;
    return true;
}

// A land's number where the layout meant it to go or, if that is not clear,
// at the nearest place below its spot with a margin of its own land all round.
std::pair<int, int> PlaceNumber(const Layout& layout, int land)
{
    const Regions& r = layout.regions;
    auto planned = layout.numbers.at(static_cast<std::size_t>(land));
    if (NumberFits(r, land, planned.first, planned.second, 2)) return planned;
    int w = 8 * static_cast<int>(std::to_string(land).size());
    int mx = Lands[land].markerX, my = Lands[land].markerY;
    mapcheck::Spot spot = mapcheck::SpotOf(land);
    for (int margin : {3, 2}) {
        double best = std::numeric_limits<double>::max();
        std::pair<int, int> at{-1, -1};
        for (int y = my - 40; y <= my + 40; ++y)
            for (int x = mx - 50; x <= mx + 50; ++x) {
                int x1 = x - margin, y1 = y - margin, x2 = x + w - 1 + margin, y2 = y + 7 + margin;
                if (x1 <= spot.x2 + 1 && x2 >= spot.x1 - 1 && y1 <= spot.y2 + 1 && y2 >= spot.y1 - 1) continue;
                bool clear = true;
                for (int yy = y1; yy <= y2 && clear; ++yy)
                    for (int xx = x1; xx <= x2 && clear; ++xx)
                        if (RegionAt(r, xx, yy) != land) clear = false;
                if (!clear) continue;
                double score = Length(P{x + w / 2.0 - (mx + 12), y + 4.0 - (my + 15)});
                if (score < best) best = score, at = {x, y};
            }
        if (at.first >= 0) return at;
    }
    return {-1, -1};
}

// The distance of every sea pixel to the nearest land, as far as 12; 0 on
// land.
std::vector<double> DistanceToLand(const Regions& r)
{
    std::vector<double> d(r.size(), 12);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (r[At(x, y)] != Sea) {
                d[At(x, y)] = 0;
                continue;
            }
            for (int dy = -8; dy <= 8; ++dy)
                for (int dx = -12; dx <= 12; ++dx)
                    if (RegionAt(r, x + dx, y + dy) != Sea && !(x + dx < 0 || y + dy < 0 || x + dx >= Width || y + dy >= Height))
                        d[At(x, y)] = std::min(d[At(x, y)], Length(P{static_cast<double>(dx), static_cast<double>(dy)}));
        }
    return d;
}

// The compass rose, in the open sea at the bottom right, and the scale bar
// under the name area.
constexpr int RoseX = 676, RoseY = 300, RoseRadius = 30;
constexpr int ScaleX = 40, ScaleY = 322;

bool OnDecoration(int x, int y)
{
    if (Length(P{static_cast<double>(x - RoseX), static_cast<double>(y - RoseY)}) <= RoseRadius + 6) return true;
    if (x >= RoseX - 4 && x <= RoseX + 11 && y >= RoseY - RoseRadius / Aspect - 16 && y <= RoseY) return true;
    return x >= ScaleX - 6 && x <= ScaleX + 170 && y >= ScaleY - 14 && y <= ScaleY + 14;
}

// A point of the rose: a kite from the middle to the tip, one half filled.
void RosePoint(double angle, double length, double width)
{
    auto at = [](double a, double len) {
        return P{RoseX + len * std::cos(a), RoseY + len * std::sin(a) / Aspect};
    };
    P tip = at(angle, length), left = at(angle - std::numbers::pi / 4, width), right = at(angle + std::numbers::pi / 4, width);
    P mid{RoseX, RoseY};
    auto line = [](P a, P b) {
        Line(static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)), static_cast<int>(std::lround(b.x)),
             static_cast<int>(std::lround(b.y)));
    };
    line(mid, left);
    line(left, tip);
    line(tip, right);
    line(right, mid);
    for (int k = 0; k <= 16; ++k) line(tip, mid + (k / 16.0) * (right - mid));
}

void DrawCompassRose()
{
    SetColor(1);
    for (int k = 0; k < 4; ++k) RosePoint(std::numbers::pi / 4 + k * std::numbers::pi / 2, RoseRadius * 0.6, RoseRadius * 0.14);
    for (int k = 0; k < 4; ++k) RosePoint(-std::numbers::pi / 2 + k * std::numbers::pi / 2, RoseRadius, RoseRadius * 0.2);
    Circle(RoseX, RoseY, static_cast<int>(RoseRadius * 0.45));
    SetTextStyle(DefaultFont, HorizDir, 1);
    MoveTo(RoseX - 3, static_cast<int>(RoseY - RoseRadius / Aspect - 11));
    OutText("N");
}

// A scale bar of 0 to 50 "mil", alternate lengths filled.
void DrawScaleBar()
{
    SetColor(1);
    constexpr int step = 30, height = 5;
    for (int k = 0; k < 5; ++k) {
        int x1 = ScaleX + k * step;
        Rectangle(x1, ScaleY, x1 + step, ScaleY + height);
        if (k % 2 == 0) {
            SetFillStyle(SolidFill, 1);
            Bar(x1, ScaleY, x1 + step, ScaleY + height);
        }
    }
    SetFillStyle(EmptyFill, 0);
    SetTextStyle(DefaultFont, HorizDir, 1);
    for (int k = 0; k <= 5; k += 1) {
        std::string label = std::to_string(10 * k);
        MoveTo(ScaleX + k * step - 4 * static_cast<int>(label.size()) + 1, ScaleY + 7);
        OutText(label);
    }
    MoveTo(ScaleX + 5 * step + 8, ScaleY - 2);
    OutText("mil");
}

}  // namespace

void DrawMap(const Layout& layout)
{
    const Regions& r = layout.regions;
    SetActivePage(0);
    SetFillStyle(EmptyFill, 0);
    Bar(0, 0, Width - 1, Height - 1);
    SetColor(1);

    // Borders and coast: a land's pixel is lit where a 4-neighbour is the sea
    // or a land of a higher number, so each border is one pixel wide.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            int a = RegionAt(r, x, y);
            if (a == Sea) continue;
            bool edge = false;
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                int b = RegionAt(r, x + dx, y + dy);
                if (b != a && (b == Sea || b > a)) edge = true;
            }
            if (edge) PutPixel(x, y, 1);
        }

    // The sea: a dotted line following the coast a few pixels out, and a
    // light pattern of dots beyond it, kept out of the places the game
    // erases and off the decorations.
    std::vector<double> shore = DistanceToLand(r);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (InEraseZone(x, y, 0) || OnDecoration(x, y)) continue;
            double d = shore[At(x, y)];
            bool line = d >= 3.5 && d < 4.5 && (x + y) % 3 != 0;
            bool dot = d >= 7 && ((y % 4 == 0 && x % 8 == 0) || (y % 4 == 2 && x % 8 == 4));
            if (line || dot) PutPixel(x, y, 1);
        }
    DrawCompassRose();
    DrawScaleBar();

    SetTextStyle(DefaultFont, HorizDir, 1);
    for (int land = 1; land <= NumLands; ++land) {
        auto [x, y] = PlaceNumber(layout, land);
        if (x < 0) continue;
        MoveTo(x, y);
        OutText(std::to_string(land));
    }
}

std::vector<std::uint8_t> PackPage0()
{
    std::vector<std::uint8_t> file(4 + Height * (Width / 8) + 2, 0);
    file[0] = (Width - 1) & 0xff;
    file[1] = (Width - 1) >> 8;
    file[2] = (Height - 1) & 0xff;
    file[3] = (Height - 1) >> 8;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (GetPixel(0, x, y)) file[4 + static_cast<std::size_t>(y * (Width / 8) + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return file;
}

std::vector<std::uint8_t> MakeMapPicture()
{
    ResetSurface();
    DrawMap(LayOutLands());
    return PackPage0();
}

}  // namespace mapgen
