// The lands' positions and neighbours, the map picture's loading, and what is
// drawn on the map: owner labels, castles and the home-castle screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <set>
#include <sstream>

#include "core/program.h"
#include "core/state.h"
#include "map/lands.h"
#include "map/markings.h"
#include "tests/harness.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace fs = std::filesystem;

namespace {

// The land table written out anew, apart from the game's own copy: marker
// and neighbours of every land.
struct Row {
    int x, y;
    const char* neighbours;
};
// Row 0 is a dummy, so a land's number is its index and lands run from 1 to NumLands. Each border
// is listed twice, once in the row of either land; a change to one row needs the matching change
// in the other, or the both-ways check fails.
const Row Table[NumLands + 1] = {
    {0, 0, ""},
    {450, 20, "2 3 4"}, {527, 31, "1 3 4 5 6"}, {444, 47, "1 2 4 9 10"}, {490, 49, "1 2 3 5 10 11"},
    {551, 74, "2 4 6 7 11 12"}, {591, 42, "2 5 7"}, {627, 67, "5 6 12"}, {315, 101, "9 14 15 16"},
    {397, 92, "3 8 10 15 18 19"}, {470, 89, "3 4 9 11 19"}, {520, 110, "4 5 10 12 19 20"},
    {579, 106, "5 7 11 20 21"}, {196, 146, "14 22"}, {252, 145, "8 13 16 22 23"},
    {376, 138, "8 9 16 17 18 25"}, {291, 170, "8 14 15 17 23"}, {354, 167, "15 16 23 24 25"},
    {434, 153, "9 15 19 25 28 29"}, {470, 127, "9 10 11 18 20 28"}, {532, 137, "11 12 19 21 28 30"},
    {572, 138, "12 20 30 31"}, {205, 177, "13 14 23"}, {279, 199, "14 16 17 22 24 33"},
    {359, 194, "17 23 25 26 33 34"}, {408, 186, "15 17 18 24 26 29"}, {390, 251, "24 25 27 29 34 37 38"},
    {433, 232, "26 29 35 38"}, {507, 171, "18 19 20 29 30"}, {486, 197, "18 25 26 27 28 30 35"},
    {548, 185, "20 21 28 29 31 32 35"}, {583, 174, "21 30 32"}, {591, 209, "30 31 35 40"},
    {298, 246, "23 24 34 36"}, {338, 254, "24 26 33 36 37 42"}, {552, 233, "27 29 30 32 38 39 40"},
    {304, 277, "33 34 41 42"}, {421, 284, "26 34 38 42 43"}, {467, 263, "26 27 35 37 39"},
    {562, 281, "35 38 40"}, {604, 256, "32 35 39"}, {288, 300, "36 42"}, {341, 300, "34 36 37 41 43"},
    {443, 306, "37 42"},
};

// Reads the space-separated numbers into a set, so their order in the table does not matter. The
// dummy row's empty text gives an empty set.
std::set<int> NeighboursInTable(int land)
{
    std::set<int> result;
    std::istringstream in(Table[land].neighbours);
    // The loop ends when extraction fails at the end of the text, so a stray character in a row
    // would silently cut off the numbers after it.
    for (int n; in >> n;) result.insert(n);
    return result;
}

TEST(LandsTest, NeighboursAreExactlyTheTableBothWays)
{
    int pairs = 0;
    // Both loops run two past each end, so numbers that are no land are tried as well. Every
    // ordered pair is checked, which makes (a, b) and (b, a) separate demands.
    for (int a = -2; a <= NumLands + 2; ++a)
        for (int b = -2; b <= NumLands + 2; ++b) {
            // The range tests must stand before NeighboursInTable: && stops at the first false
            // one, and that keeps a = -2 from indexing Table outside its bounds.
            bool inTable = a >= 1 && a <= NumLands && b >= 1 && b <= NumLands && NeighboursInTable(a).count(b);
            EXPECT_EQ(AreNeighbours(a, b), inTable) << a << " and " << b;
            // Counting only a < b takes each border once, although the table names it twice. The
            // total guards against a border dropped from both rows.
            if (a < b && inTable) ++pairs;
        }
    EXPECT_EQ(pairs, 103);
    for (int l = 1; l <= NumLands; ++l) EXPECT_FALSE(AreNeighbours(l, l)) << l;
    // The extremes of int are there for any index arithmetic on the arguments, and 44 is the first
    // number past the last land. The bad number is tried in the first place, the second and both.
    for (int far : {INT_MIN, -1, 0, 44, 1000, INT_MAX}) {
        EXPECT_FALSE(AreNeighbours(far, 1));
        EXPECT_FALSE(AreNeighbours(43, far));
        EXPECT_FALSE(AreNeighbours(far, far));
    }
}

TEST(LandsTest, MarkersComeFromTheTableAndOutliveClearingTheState)
{
    // Starting from a fresh state means that markers left by an earlier test cannot satisfy the
    // comparison. ClearState then runs after the positions are set, so the loop sees only what
    // survives it.
    game = GameState{};
    InitLandPositions();
    ClearState();
    for (int l = 1; l <= NumLands; ++l) {
        EXPECT_EQ(game.markerX[l], Table[l].x) << l;
        EXPECT_EQ(game.markerY[l], Table[l].y) << l;
    }
    EXPECT_EQ(game.owner, PerLand<std::int32_t>{});  // nothing else is written
}

// ---- Owner labels and castles --------------------------------------------

// The pixels a character of the 8 x 8 face lights with its top-left at (x, y).
std::set<std::pair<int, int>> Glyph(char c, int x, int y)
{
    std::set<std::pair<int, int>> lit;
    // The cast keeps characters above 127 from becoming negative indexes where char is signed.
    const Glyph8x8& g = DefaultFace8x8[static_cast<unsigned char>(c)];
    // The highest bit of a row byte is the leftmost pixel: a row of 0x81 would light columns 0 and
    // 7. Bit 7 - col is therefore the one tested for column col.
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col)
            if ((g.rows[static_cast<std::size_t>(r)] >> (7 - col)) & 1) lit.insert({x + col, y + r});
    return lit;
}

// Returns a set of coordinates rather than a count, so that comparing it with an expected set
// fails on a stray pixel as well as on a missing one.
std::set<std::pair<int, int>> LitOnPage0()
{
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (GetPixel(0, x, y)) lit.insert({x, y});
    return lit;
}

class MarkingsTest : public testing::Test {
protected:
    // The surface and the game are globals shared by all tests, so each test here begins by
    // putting both into a known state. The reset comes first because the page, colour and text
    // style are then set on the new surface.
    void SetUp() override
    {
        ResetSurface();
        game = GameState{};
        SetActivePage(0);
        SetColor(1);
        SetTextStyle(DefaultFont, HorizDir, 1);
    }
};

TEST_F(MarkingsTest, OwnerLabelPutsThreePlacesEightPixelsApart)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    // A name shorter than three characters is expected to be filled with blanks on the right: "Q"
    // puts its glyph at x 450 and blanks at 458 and 466. The empty name must give three blanks.
    for (const Case& c : {Case{"ABC", "ABC"}, Case{"Q", "Q  "}, Case{"", "   "}}) {
        // Without a new surface for each case, the label of the previous one would still be lit on
        // page 0 and spoil the exact comparison.
        ResetSurface();
        game.playerName[2] = c.name;
        DrawOwnerLabel(450, 20, 2);
        std::set<std::pair<int, int>> expected;
        for (int i = 0; i < 3; ++i) expected.merge(Glyph(c.shown[static_cast<std::size_t>(i)], 450 + 8 * i, 20));
        EXPECT_EQ(LitOnPage0(), expected) << c.name;
    }
}

TEST_F(MarkingsTest, ErasingALabelClearsItsRectangleAndNothingElse)
{
    // The whole page is lit first, so that every erased pixel shows up as missing. The erased
    // rectangle has inclusive corners: x 450 to 475 is 26 columns and y 20 to 28 is 9 rows, 234
    // pixels. If those are dark and the total falls by just 234, nothing outside was touched.
    SetFillStyle(SolidFill, 1);
    Bar(0, 0, ScreenWidth - 1, ScreenHeight - 1);
    SetFillStyle(EmptyFill, 0);
    EraseOwnerLabel(450, 20);
    EXPECT_EQ(CountLit(0, 450, 20, 475, 28), 0);
    EXPECT_EQ(CountLit(0, 0, 0, ScreenWidth - 1, ScreenHeight - 1), ScreenWidth * ScreenHeight - 26 * 9);
}

TEST_F(MarkingsTest, CastleIsAFrameWithTwoNotchedTowers)
{
    // A different font and size are set on purpose, so the two checks below can hold only if
    // DrawCastle itself selects the default font in size 1.
    SetTextStyle(GothicFont, HorizDir, 3);
    DrawCastle(450, 20);
    EXPECT_EQ(surface.textFace, DefaultFont);
    EXPECT_EQ(surface.textSize, 1);

    std::set<std::pair<int, int>> expected;
    // Fills the whole box between the two corners, which is a line only when x1 equals x2 or y1
    // equals y2. The ends may come in either order.
    auto line = [&](int x1, int y1, int x2, int y2) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
            for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) expected.insert({x, y});
    };
    // The frame is placed relative to the marker (450, 20): from 2 left and 2 above it to 25 right
    // and 8 below, which leaves the three 8-pixel label places inside.
    line(448, 18, 475, 18);  // the frame
    line(448, 28, 475, 28);
    line(448, 18, 448, 28);
    line(475, 18, 475, 28);
    // Each tower is 8 pixels wide, so the left one covers x 448 to 455 and the right one 468 to
    // 475, flush with the frame's edges. The notch is open at the top over left + 3 and left + 4
    // and has its floor at y 14.
    for (int left : {448, 468}) {  // a tower: two walls, a top with a notch
        line(left, 12, left, 18);
        line(left + 7, 12, left + 7, 18);
        line(left, 12, left + 2, 12);
        line(left + 5, 12, left + 7, 12);
        line(left + 2, 12, left + 2, 14);
        line(left + 5, 12, left + 5, 14);
        line(left + 2, 14, left + 5, 14);
    }
    EXPECT_EQ(LitOnPage0(), expected);

    // Drawing the same castle in colour 0 must leave the page blank, which means that both colours
    // touch the same pixels.
    SetColor(0);
    DrawCastle(450, 20);
    EXPECT_EQ(CountLit(0, 0, 0, ScreenWidth - 1, ScreenHeight - 1), 0);
}

TEST(HomeCastlesTest, SixCastlesAppearBeforeTheTextWhichTheKeyErases)
{
    // "BB" has only two characters, so the padding of a short name is covered here too.
    const std::vector<std::string> names{"AAA", "BB", "CCC", "DDD", "EEE", "FFF"};
    const std::vector<int> homes{1, 13, 27, 43, 7, 36};
    ResetSurface();
    game = GameState{};
    InitLandPositions();
    game.numPlayers = 6;
    for (int p = 1; p <= 6; ++p) {
        game.playerName[p] = names[static_cast<std::size_t>(p - 1)];
        game.homeLand[p] = homes[static_cast<std::size_t>(p - 1)];
        game.owner[game.homeLand[p]] = p;
    }
    SetActivePage(1);
    SetVisualPage(1);
    // The castle screen is left with a key; before it, the six castles and
    // the text are on view.
    std::set<std::pair<int, int>> expected;
    for (int p = 1; p <= 6; ++p) {
        int x = game.markerX[homes[static_cast<std::size_t>(p - 1)]], y = game.markerY[homes[static_cast<std::size_t>(p - 1)]];
        // Collects the pixels of the player's label; a name with fewer than three characters gets
        // a blank instead of being read past its end.
        for (int i = 0; i < 3; ++i)
            expected.merge(Glyph(i < static_cast<int>(game.playerName[p].size()) ? game.playerName[p][static_cast<std::size_t>(i)] : ' ',
                                 x + 8 * i, y));
        SetActivePage(1);  // a scratch page for the castle's own pixels
        SetFillStyle(EmptyFill, 0);
        Bar(0, 0, ScreenWidth - 1, ScreenHeight - 1);
        SetColor(1);
        DrawCastle(x, y);
        for (int py = 0; py < ScreenHeight; ++py)
            for (int px = 0; px < ScreenWidth; ++px)
                if (GetPixel(1, px, py)) expected.insert({px, py});
    }
    // The reset removes the scratch castles. Page 1 is then made active and visible, so the checks
    // for page 0 can hold only if ShowHomeCastles switches pages itself.
    ResetSurface();
    SetActivePage(1);
    SetVisualPage(1);
    // The checks inside the callback run only if a key is waited for. Without this flag, a
    // ShowHomeCastles that asked for no key would skip them unnoticed.
    bool looked = false;
    HeadlessOptions options;
    options.keys = "k";
    // The callback refers to locals of this test, so it must not be called after the test has
    // returned.
    options.beforeKey = [&](std::size_t) {
        looked = true;
        EXPECT_EQ(surface.visualPage, 0);
        EXPECT_GT(CountLit(0, 4, 10, 160, 100), 200);  // "Era hemslott." and "Tryck Tangent."
        for (auto [x, y] : expected) EXPECT_EQ(Pixel(0, x, y), 1) << x << ", " << y;
    };
    ConfigureHeadless(options);
    InitGraphics();
    // Set once more after InitGraphics, so that both pages are 1 at the moment ShowHomeCastles
    // starts.
    SetActivePage(1);
    SetVisualPage(1);
    ShowHomeCastles();
    EXPECT_TRUE(looked);
    EXPECT_EQ(surface.activePage, 0);
    // No home of this test reaches into this corner: the nearest, land 13 at (196, 146), has its
    // tower tops 8 above the marker, at y 138. Moving a home there would break this check.
    EXPECT_EQ(CountLit(0, 0, 0, 271, 100), 0);  // the text is gone, the map there was blank
    EXPECT_EQ(surface.fillPattern, EmptyFill);
    EXPECT_EQ(LitOnPage0(), expected);
}

// ---- Loading the picture --------------------------------------------------

std::string Picture(std::size_t size, char fill)
{
    std::string bytes(size, fill);
    // The two numbers are stored low byte first: 0x02cf is 719. Sizes below 4 are left alone
    // because replace would lengthen so short a string and the file would no longer have the size
    // asked for.
    if (size >= 4) bytes.replace(0, 4, std::string{'\xcf', '\x02', '\x5b', '\x01'});  // 719, 347
    return bytes;
}

// The places of the map page that the game draws on and erases before the
// first round; everywhere else page 0 shows the map picture until then.
bool Erased(int x, int y)
{
    // The bounds are inclusive and the rectangles overlap. For example (300, 30) counts as erased
    // through the second one, while (300, 36) lies in none and must show the picture.
    return (x <= 271 && y <= 125) || (x <= 390 && y <= 35) || (x <= 150 && y <= 160) ||
           (x >= 20 && x <= 240 && y >= 210 && y <= 300);
}

// Kept outside the functions so that callbacks without captures can write to it. It is blanked
// before each run, so a run that stops before its first key leaves a blank page and not the
// previous picture.
Page mapPage;  // page 0 as it is at the program's first wait for a key

// Runs the program with the map picture given, until its first key.
Outcome LoadOnly(const fs::path& map)
{
    mapPage = Page{};
    // Only the wait with no key taken yet is copied; a later wait would overwrite the page with a
    // later screen.
    return RunProgramWith({.keys = "k", .mapPath = map.string(), .beforeKey = [](std::size_t taken) {
                               if (taken == 0) mapPage = surface.pages[0];
                           }});
}

int LitOutsideErased(const Page& page)
{
    int n = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (!Erased(x, y)) n += page[static_cast<std::size_t>(y * ScreenWidth + x)];
    return n;
}

int CellsOutsideErased()
{
    // Counting on a fully lit page derives the expected number from Erased itself, so it stays
    // right when those rectangles change.
    Page full;
    full.fill(1);
    return LitOutsideErased(full);
}

TEST(MapPictureTest, ReadsOneBlockAndIgnoresWhatFollows)
{
    fs::path dir = TestFolder();
    std::string shipped = ReadFile(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    // This has to stop the test, since the padding length and the byte indexes below rely on the
    // size.
    ASSERT_EQ(shipped.size(), MapPictureSize);
    WriteFile(dir / "exact.i", shipped);
    // The added bytes have all bits set, so any that were taken for picture data would light
    // pixels and make the two pages differ.
    WriteFile(dir / "long.i", shipped + std::string(40000 - shipped.size(), '\xff'));

    LoadOnly(dir / "exact.i");
    // Copied now because the next LoadOnly overwrites mapPage.
    Page exact = mapPage;
    LoadOnly(dir / "long.i");
    EXPECT_TRUE(PagesEqual(mapPage, exact));
    // The picture lands on page 0 bit for bit.
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            if (Erased(x, y)) continue;
            // The picture follows 4 header bytes, with 90 bytes to a row and the leftmost pixel in
            // the highest bit. Pixel (403, 50) is thus in byte 4 + 4500 + 50 = 4554, shifted right
            // by 4.
            int bit = (static_cast<unsigned char>(shipped[4 + static_cast<std::size_t>(y * 90 + x / 8)]) >> (7 - x % 8)) & 1;
            ASSERT_EQ(exact[static_cast<std::size_t>(y * ScreenWidth + x)], bit) << x << ", " << y;
        }
}

TEST(MapPictureTest, BlankAndFullPictures)
{
    fs::path dir = TestFolder();
    // The two extremes complement each other: the blank picture shows that nothing else lights the
    // area, the full one that every pixel of it is written.
    WriteFile(dir / "zero.i", Picture(MapPictureSize, '\0'));
    WriteFile(dir / "full.i", Picture(MapPictureSize, '\xff'));
    LoadOnly(dir / "zero.i");
    EXPECT_EQ(LitOutsideErased(mapPage), 0);
    LoadOnly(dir / "full.i");
    EXPECT_EQ(LitOutsideErased(mapPage), CellsOutsideErased());
}

TEST(MapPictureTest, FilesThatCannotBeReadStopTheProgramWithTheirCode)
{
    fs::path dir = TestFolder();
    // One byte too few, with a correct header, is already enough for a read error.
    WriteFile(dir / "short.i", Picture(MapPictureSize - 1, '\0'));
    WriteFile(dir / "empty.i", "");
    fs::create_directories(dir / "folder.i");
    struct Case {
        fs::path path;
        int exitCode;
    };
    // A missing file in an existing folder and a file in a missing folder have different codes,
    // and a folder in the file's place counts as denied access.
    const Case cases[] = {
        {dir / "short.i", ReadError},  {dir / "empty.i", ReadError},         {dir / "missing.i", FileNotFound},
        {dir / "folder.i", AccessDenied}, {dir / "no" / "such" / "VORNADEL.I", PathNotFound},
    };
    for (const Case& c : cases) {
        Outcome out = LoadOnly(c.path);
        EXPECT_EQ(out.exitCode, c.exitCode) << c.path;
        // The message must name the path that failed and be a single line in the error output,
        // while the ordinary output stays empty and no window is left open.
        EXPECT_NE(out.errors.find(c.path.string()), std::string::npos) << out.errors;
        EXPECT_EQ(std::count(out.errors.begin(), out.errors.end(), '\n'), 1) << "one line: " << out.errors;
        EXPECT_EQ(out.text, "");
        EXPECT_FALSE(HeadlessWindowOpen());
    }
}

// The picture is looked for in the current directory first, then beside the
// program (where the build puts the shipped one).
TEST(MapPictureTest, LooksInTheCurrentDirectoryFirst)
{
    fs::path dir = TestFolder();
    // The current directory belongs to the whole process, so loadFrom puts it back after each run;
    // otherwise later relative paths would start from the test's folder.
    fs::path before = fs::current_path();
    auto loadFrom = [&](const fs::path& where) {
        fs::current_path(where);
        HeadlessOptions options;
        options.keys = "k";
        mapPage = Page{};
        options.beforeKey = [](std::size_t taken) {
            if (taken == 0) mapPage = surface.pages[0];
        };
        ConfigureHeadless(options);
        SetPrinterPath((dir / "printer.txt").string());
        SetMapPicturePath("");
        RunProgram();
        fs::current_path(before);
    };
    fs::create_directories(dir / "own");
    // A fully lit picture cannot be confused with the shipped one, so the page shows which of the
    // two files was read.
    WriteFile(dir / "own" / MapPictureName, Picture(MapPictureSize, '\xff'));
    loadFrom(dir / "own");
    EXPECT_EQ(LitOutsideErased(mapPage), CellsOutsideErased());

    // None in the current directory: the one beside the program, which the
    // build put there.
    fs::create_directories(dir / "none");
    loadFrom(dir / "none");
    Page shipped = mapPage;
    LoadOnly(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    EXPECT_TRUE(PagesEqual(shipped, mapPage));
    // Two blank pages would also be equal, so this makes sure that a picture was really loaded.
    EXPECT_GT(LitOutsideErased(shipped), 1000);
}

}  // namespace
