// The ledger screen and the income phase, driven from the start of the
// program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/markings.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "ui/headless/headless.h"

namespace {

// Plays the program from a string of keys and checks the screen and the game state at chosen waits
// for a key. The table of places feeds the function that draws the page a test expects, and that
// page is compared with page 1 of the surface. The hook given to a run gets the number of keys
// taken so far, so a test picks its moment by counting back from the end of the start keys. The
// hooks read and change the global game and surface while the program runs.
struct Point {
    int x, y;
};
struct Box {
    int x1, y1, x2, y2;
    // Both corners belong to the box: with x1 = 260 and x2 = 340, x = 340 is inside and 341 is
    // not.
    bool Holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};
struct Slot {
    Point initials, label, income, savings;
    Box incomeBox, savingsBox;
};
// The empty entry at index 0 lets player numbers, which start at 1, index the table directly.
// Slots 1 to 3 form the left column and 4 to 6 the right, 100 pixels from one row to the next. The
// two boxes of a slot overlap: in slot 1 both hold row y = 100 from x = 260 to 340.
const Slot Slots[] = {
    {},
    {{50, 100}, {150, 70}, {260, 70}, {240, 100}, {260, 70, 340, 100}, {240, 100, 340, 130}},
    {{50, 200}, {150, 170}, {260, 170}, {240, 200}, {260, 170, 340, 200}, {240, 200, 340, 230}},
    {{50, 300}, {150, 270}, {260, 270}, {240, 300}, {260, 270, 340, 300}, {240, 300, 340, 330}},
    {{350, 100}, {450, 70}, {560, 70}, {540, 100}, {560, 70, 700, 100}, {540, 100, 700, 130}},
    {{350, 200}, {450, 170}, {560, 170}, {540, 200}, {560, 170, 700, 200}, {540, 200, 700, 230}},
    {{350, 300}, {450, 270}, {560, 270}, {540, 300}, {560, 270, 700, 300}, {540, 300, 700, 330}},
};

struct Shown {
    int slot;
    std::string initials;
    std::string income, savings;  // empty: no figures
};

Page Ledger(const std::vector<Shown>& shown)
{
    return Drawn([&] {
        for (const Shown& s : shown) {
            const Slot& slot = Slots[s.slot];
            TextAt(DefaultFont, 1, slot.initials.x, slot.initials.y, s.initials);
            DrawCastle(slot.initials.x, slot.initials.y);
            TextAt(GothicFont, 3, slot.label.x, slot.label.y, "Inkomst : ");
            TextAt(GothicFont, 3, slot.label.x, slot.label.y + 30, "Sparat : ");
            // An empty income leaves out both figures, whatever savings holds.
            if (s.income.empty()) continue;
            TextAt(GothicFont, 3, slot.income.x, slot.income.y, s.income);
            TextAt(GothicFont, 3, slot.savings.x, slot.savings.y, s.savings);
        }
    });
}

const std::vector<std::string> Names = {"ABC", "DE", "F"};
const std::vector<int> Homes = {7, 20, 43};

TEST(LedgerTest, FirstIncomePhaseShowsEveryPlayersIncomeAndSavings)
{
    const std::vector<std::string> names = {"ABC", "DE", "F", "GHI", "", "KL"};
    const std::vector<int> homes = {7, 20, 43, 1, 10, 30};
    std::string keys = StartKeys(names, homes);
    // The last start key answers the ledger, so with size - 1 keys taken the page is drawn and
    // still waiting.
    std::size_t ledger = keys.size() - 1;
    // The expectations sit in the hook, so a run that never reached this wait would pass without
    // checking anything; this flag rules that out.
    bool seen = false;
    RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t n) {
                        if (n != ledger) return;
                        seen = true;
                        std::vector<Shown> shown;
                        for (PlayerId p = 1; p <= 6; ++p) {
                            EXPECT_EQ(game.income[p], 6);
                            EXPECT_EQ(game.treasury[p], 6);
                            shown.push_back({p, names[static_cast<std::size_t>(p - 1)], "6", "6"});
                        }
                        for (LandId l = 1; l <= NumLands; ++l)
                            EXPECT_EQ(game.garrison[l], game.owner[l] == 0 ? 0 : 5) << l;
                        EXPECT_EQ(surface.activePage, 1);
                        EXPECT_EQ(surface.visualPage, 1);
                        EXPECT_EQ(PageDiff(surface.pages[1], Ledger(shown)), "");
                    }});
    EXPECT_TRUE(seen);
}

TEST(LedgerTest, AfterTheKeyTheFiguresOfAllSixSlotsAreErased)
{
    // Three players: slots 4 to 6 are empty, and their boxes are erased all
    // the same. Every box's corners are lit before the key, and so are the
    // pixels just outside it that lie in no box.
    std::vector<Box> boxes;
    for (int k = 1; k <= MaxPlayers; ++k) {
        boxes.push_back(Slots[k].incomeBox);
        boxes.push_back(Slots[k].savingsBox);
    }
    auto inAnyBox = [&](int x, int y) {
        for (const Box& b : boxes)
            if (b.Holds(x, y)) return true;
        return false;
    };
    std::vector<Point> corners, outside;
    for (const Box& b : boxes) {
        for (Point p : {Point{b.x1, b.y1}, Point{b.x2, b.y1}, Point{b.x1, b.y2}, Point{b.x2, b.y2}}) corners.push_back(p);
        // A neighbour of one box may lie in the other box of its slot and be erased with it. In
        // slot 1, (260, 101) is just below the income box but inside the savings box, so it is
        // left out.
        for (Point p : {Point{b.x1 - 1, b.y1}, Point{b.x2 + 1, b.y1}, Point{b.x1 - 1, b.y2}, Point{b.x2 + 1, b.y2},
                        Point{b.x1, b.y1 - 1}, Point{b.x2, b.y1 - 1}, Point{b.x1, b.y2 + 1}, Point{b.x2, b.y2 + 1}})
            if (!inAnyBox(p.x, p.y)) outside.push_back(p);
    }
    std::string keys = StartKeys(Names, Homes);
    std::size_t ledger = keys.size() - 1;
    auto light = [](Point p) { surface.pages[1][static_cast<std::size_t>(p.y * ScreenWidth + p.x)] = 1; };
    // The added 5 gives the hook a further call, at ledger + 1, when the ledger key has been
    // handled.
    RunProgramWith({.keys = keys + "5", .beforeKey = [&](std::size_t n) {
                        // The pixels are lit before the key is handled, because a corner that was
                        // dark already would prove nothing about the erasing.
                        if (n == ledger) {
                            for (Point p : corners) light(p);
                            for (Point p : outside) light(p);
                        }
                        if (n != ledger + 1) return;
                        for (Point p : corners) EXPECT_FALSE(Pixel(1, p.x, p.y)) << p.x << ", " << p.y;
                        for (Point p : outside) EXPECT_TRUE(Pixel(1, p.x, p.y)) << p.x << ", " << p.y;
                        // Only the figures went: initials, castles and labels stay whole.
                        Page expected = Ledger({{1, "ABC", "", ""}, {2, "DE", "", ""}, {3, "F", "", ""}});
                        // The test lit these pixels itself, so the expected page needs them too.
                        for (Point p : outside) expected[static_cast<std::size_t>(p.y * ScreenWidth + p.x)] = 1;
                        EXPECT_EQ(PageDiff(surface.pages[1], expected), "");
                    }});
    // Each slot keeps 12 of its 16 neighbours, which makes 72. The bound keeps the loops over them
    // from passing on a list that is nearly empty.
    EXPECT_GT(outside.size(), 40u);
}

TEST(LedgerTest, OnlyLowerCaseQQuitsWithoutFarewell)
{
    struct Case {
        std::string afterFirstLedger;
        int rounds;
    };
    // 'Q' goes on to the turns like any other key; the second round's 'q' quits.
    const Case cases[] = {{"q", 1}, {"Q55q", 2}};
    for (const Case& c : cases) {
        std::string keys = StartKeys({"AB", "CD"}, {7, 20});
        // Takes off the key that answers the first ledger, so that the first key of the case
        // answers it instead.
        keys.pop_back();
        keys += c.afterFirstLedger;
        Outcome out = RunProgramWith({.keys = keys});
        EXPECT_EQ(out.exitCode, 1) << c.afterFirstLedger;
        EXPECT_EQ(out.text, "") << "no farewell";
        EXPECT_FALSE(HeadlessWindowOpen()) << "graphics closed";
        // Every key was read, so the second case ended at its last q and not at the Q.
        EXPECT_EQ(HeadlessKeysTaken(), keys.size());
        EXPECT_EQ(game.lastKey, 'q');
        // One income phase comes before each ledger, so the second case ends with 12 gold, and
        // with 10 soldiers in each home land.
        EXPECT_EQ(game.treasury[1], 6 * c.rounds);
        for (LandId l = 1; l <= NumLands; ++l)
            EXPECT_EQ(game.garrison[l], l == 7 || l == 20 ? 5 * c.rounds : 0) << l;
    }
}

TEST(LedgerTest, PlayerOutOfTheGameIsMissingButStillPaid)
{
    std::string keys = StartKeys(Names, Homes);
    // Castles is the wait one key before the ledger; at the ledger itself the page is already
    // drawn, and a change to the player would come too late to show.
    std::size_t castles = keys.size() - 2, ledger = keys.size() - 1;
    RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t n) {
                        if (n == castles) game.eliminated[2] = true;  // before the ledger is drawn
                        if (n != ledger) return;
                        EXPECT_EQ(game.treasury[2], 6);
                        EXPECT_EQ(game.garrison[20], 5);
                        EXPECT_EQ(PageDiff(surface.pages[1], Ledger({{1, "ABC", "6", "6"}, {3, "F", "6", "6"}})), "");
                    }});
}

}  // namespace
