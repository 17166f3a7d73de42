// The shipped map picture, its generator and its checker.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <deque>
#include <functional>

#include "map/lands.h"
#include "tests/harness.h"
#include "tools/mapcheck.h"
#include "tools/mapgen.h"
#include "ui/graph.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that the stored map picture is byte for byte what the generator draws and that the
// checker accepts it, then damages copies of it and expects the checker to name each fault. Damage
// is done at two levels: to the layout of regions, which is then drawn again, or to the unpacked
// pixels of the picture. The layout is shared by the tests, so a test that edits it works on its
// own copy. Drawing goes through the one global surface, which is reset before each picture.
Bytes Shipped()
{
    std::string s = ReadFile(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    // The conversion to unsigned bytes makes a byte such as 0xCF count as 207 and never as a
    // negative number.
    return {s.begin(), s.end()};
}

// The generator's layout, worked out once for the whole file.
const mapgen::Layout& TheLayout()
{
    // Worked out at the first call and kept for the later ones; callers get a const reference and
    // must copy it to make changes.
    static const mapgen::Layout layout = mapgen::LayOutLands();
    return layout;
}

// Without the reset, pixels left by an earlier drawing could end up in the packed bytes.
Bytes Draw(const mapgen::Layout& layout)
{
    ResetSurface();
    mapgen::DrawMap(layout);
    return mapgen::PackPage0();
}

// Looks for the text anywhere within a problem, so a test can give just the telling part of the
// message.
bool Mentions(const mapcheck::Result& r, const std::string& text)
{
    for (const std::string& p : r.problems)
        if (p.find(text) != std::string::npos) return true;
    return false;
}

std::string Problems(const mapcheck::Result& r)
{
    std::string all;
    for (const std::string& p : r.problems) all += p + "\n";
    return all;
}

std::size_t At(int x, int y) { return static_cast<std::size_t>(y * mapgen::Width + x); }

// Runs the checker's command on a file.
Command MapcheckCommand(const std::string& file) { return Shell("'" VORNADELI_BIN_DIR "/mapcheck' '" + file + "'"); }

TEST(MapPictureTest, GeneratorDrawsTheShippedPictureByteForByte)
{
    Bytes drawn = Draw(TheLayout());
    // An assertion that stops the test, since the next lines index the first four bytes.
    ASSERT_EQ(drawn.size(), 31326u);
    // The header words are stored low byte first: 207 and 2 give 207 + 2 * 256 = 719.
    EXPECT_EQ(drawn[0] | drawn[1] << 8, 719);
    EXPECT_EQ(drawn[2] | drawn[3] << 8, 347);
    EXPECT_TRUE(drawn == Shipped()) << "data/VORNADEL.I is not what tools/mapgen draws; rebuild it with "
                                       "cmake --build build --target map-picture";
}

TEST(MapPictureTest, ShippedPictureAgreesWithTheLandTable)
{
    mapcheck::Result r = mapcheck::CheckFile(Shipped());
    EXPECT_TRUE(r.ok()) << Problems(r);
    int pairs = 0;
    for (const auto& [pair, length] : r.borders) {
        EXPECT_TRUE(AreNeighbours(pair.first, pair.second)) << pair.first << "-" << pair.second;
        EXPECT_GE(length, mapcheck::MinBorderPixels);
        ++pairs;
    }
    // The loop looks only at borders that were found, so a lost one would go unnoticed there; the
    // count catches it.
    EXPECT_EQ(pairs, 103);

    // The command says so too.
    Command c = MapcheckCommand(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    EXPECT_EQ(c.status, 0) << c.output;
    EXPECT_NE(c.output.find("agree with the land table"), std::string::npos) << c.output;
}

// Gives land `to` a path of pixels through land `through` to land `goal`:
// the shortest such path that keeps clear of all other lands, three pixels
// wide.
void Bridge(mapgen::Regions& r, int to, int through, int goal)
{
    // Holds for each pixel reached the index of the pixel it was reached from, and -1 for the
    // others. The pixels of the starting land point to themselves.
    std::vector<int> from(r.size(), -1);
    std::deque<std::size_t> queue;
    // The search starts from the whole land at once and spreads breadth first, so the first
    // contact with the goal ends a shortest path.
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i] == to) from[i] = static_cast<int>(i), queue.push_back(i);
    while (!queue.empty()) {
        std::size_t i = queue.front();
        queue.pop_front();
        int x = static_cast<int>(i) % mapgen::Width, y = static_cast<int>(i) / mapgen::Width;
        for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= mapgen::Width || ny >= mapgen::Height) continue;
            std::size_t n = At(nx, ny);
            if (from[n] >= 0) continue;
            if (r[n] == goal) {
                std::vector<std::size_t> path;
                // The walk back stops at the first pixel of the starting land, so the path must be
                // collected in full before any of it is painted; painting on the way would end the
                // walk early.
                for (std::size_t p = i; r[p] != to; p = static_cast<std::size_t>(from[p])) path.push_back(p);
                // Only pixels of the land passed through are repainted, which leaves the goal's
                // own pixels alone. A negative offset wraps as an unsigned number, and the sum
                // wraps back to the right index.
                for (std::size_t p : path)
                    for (int ex = -1; ex <= 1; ++ex)
                        for (int ey = -1; ey <= 1; ++ey)
                            if (r[p + static_cast<std::size_t>(ey * mapgen::Width + ex)] == through)
                                r[p + static_cast<std::size_t>(ey * mapgen::Width + ex)] = static_cast<std::uint8_t>(to);
                return;
            }
            if (r[n] != through) continue;
            // Keep two pixels clear of every other land, so that the bridge
            // touches no third land and stays open down its middle.
            bool clear = true;
            for (int ey = -2; ey <= 2; ++ey)
                for (int ex = -2; ex <= 2; ++ex) {
                    int v = r[At(nx + ex, ny + ey)];
                    // Sea counts as foreign here too, so the bridge keeps away from the coast.
                    if (v != to && v != through && v != goal) clear = false;
                }
            // The pixel stays unmarked and may be tested again from another side, with the same
            // result.
            if (!clear) continue;
            from[n] = static_cast<int>(i);
            queue.push_back(n);
        }
    }
    // Reached when the queue runs empty. FAIL leaves only this function, so the calling test goes
    // on with the layout unchanged.
    FAIL() << "no way from " << to << " through " << through << " to " << goal;
}

TEST(MapCheckTest, NamesTheLandsOfAMissingOrAnExtraBorder)
{
    // Sea between lands 12 and 20: they no longer share a border.
    mapgen::Layout apart = TheLayout();
    std::vector<std::uint8_t> near12(apart.regions.size(), 0);
    // The margin of 3 keeps x + d and y + d inside the picture for every d from -3 to 3.
    for (int y = 3; y < mapgen::Height - 3; ++y)
        for (int x = 3; x < mapgen::Width - 3; ++x)
            for (int d = -3; d <= 3; ++d)
                if (apart.regions[At(x + d, y)] == 12 || apart.regions[At(x, y + d)] == 12) near12[At(x, y)] = 1;
    // Only land 20 gives way, so land 12 keeps its shape.
    for (std::size_t i = 0; i < near12.size(); ++i)
        if (near12[i] && apart.regions[i] == 20) apart.regions[i] = mapgen::Sea;
    mapcheck::Result r = mapcheck::CheckFile(Draw(apart));
    EXPECT_TRUE(Mentions(r, "lands 12 and 20 share no border")) << Problems(r);

    // Land 1 reaches through land 4 to land 5, which is no neighbour of it.
    mapgen::Layout joined = TheLayout();
    Bridge(joined.regions, 1, 4, 5);
    Bytes picture = Draw(joined);
    r = mapcheck::CheckFile(picture);
    EXPECT_TRUE(Mentions(r, "lands 1 and 5 touch but are not neighbours")) << Problems(r);
    // This layout started from a fresh copy, so the gap made above must not show up here.
    EXPECT_FALSE(Mentions(r, "lands 12 and 20"));

    // The command fails on it and names the pair.
    fs::path file = TestFolder() / "joined.i";
    WriteFile(file, std::string(picture.begin(), picture.end()));
    Command c = MapcheckCommand(file.string());
    EXPECT_EQ(c.status, 1) << c.output;
    EXPECT_NE(c.output.find("lands 1 and 5 touch but are not neighbours"), std::string::npos) << c.output;
}

TEST(MapCheckTest, FindsEveryOtherKindOfFault)
{
    const mapcheck::Pixels shipped = mapcheck::Unpack(Shipped(), nullptr);
    ASSERT_FALSE(shipped.empty());
    const mapgen::Regions& regions = TheLayout().regions;
    // A pixel of land 13's coast: the sea lies just above it.
    int coastX = -1, coastY = -1;
    // Scans row by row and stops at the first hit, because coastX is then no longer negative.
    for (int i = 0; i < mapgen::Width * mapgen::Height && coastX < 0; ++i)
        if (regions[static_cast<std::size_t>(i)] == 13 && regions[static_cast<std::size_t>(i - mapgen::Width)] == mapgen::Sea)
            coastX = i % mapgen::Width, coastY = i / mapgen::Width;
    ASSERT_GE(coastX, 0);
    auto number9 = mapcheck::CheckPixels(shipped).numberAt[9];
    ASSERT_GE(number9.first, 0);

    struct Case {
        const char* what;
        std::function<void(mapcheck::Pixels&)> edit;
        std::string problem;
    };
    // The first three edits light one pixel each, hence the 1 in their messages; the third lights
    // (652, 75).
    const Case cases[] = {
        {"a lit pixel in the menu area", [](mapcheck::Pixels& p) { p[At(100, 100)] = 1; },
         "1 lit pixels in the menu area and prompt strip"},
        {"a lit pixel in the name area", [](mapcheck::Pixels& p) { p[At(240, 300)] = 1; }, "1 lit pixels in the name area"},
        {"a lit pixel in a spot", [](mapcheck::Pixels& p) { p[At(627 + 25, 67 + 8)] = 1; }, "the spot of land 7 holds 1 lit pixels"},
        {"a gap in the coast",
         [&](mapcheck::Pixels& p) {
             // Clears a block of 3 by 3 around the coast pixel, so that the outline is broken
             // there.
             for (int dx = -1; dx <= 1; ++dx)
                 for (int dy = -1; dy <= 1; ++dy) p[At(coastX + dx, coastY + dy)] = 0;
         },
         "land 13 is not closed"},
        {"a number rubbed out",
         [&](mapcheck::Pixels& p) {
             for (int dx = 0; dx < 16; ++dx)
                 for (int dy = 0; dy < 8; ++dy) p[At(number9.first + dx, number9.second + dy)] = 0;
         },
         "land 9 shows no number of its own"},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so its fault cannot be hidden by or mistaken for an
        // earlier one.
        mapcheck::Pixels edited = shipped;
        c.edit(edited);
        mapcheck::Result r = mapcheck::CheckPixels(edited);
        EXPECT_TRUE(Mentions(r, c.problem)) << c.what << ":\n" << Problems(r);
    }

    std::string why;
    // One byte short of the 31326 that the picture has. The zeros make a wrong header as well, but
    // the message expected is the one about the length.
    EXPECT_TRUE(mapcheck::Unpack(Bytes(31325, 0), &why).empty());
    EXPECT_NE(why.find("31325 bytes"), std::string::npos) << why;
    Bytes wrongHeader = Shipped();
    // The length stays right and the first header word drops from 719 to 512, so the header alone
    // is at fault.
    wrongHeader[0] = 0;
    EXPECT_TRUE(mapcheck::Unpack(wrongHeader, &why).empty());
    EXPECT_NE(why.find("not 719 and 347"), std::string::npos) << why;
}

}  // namespace
