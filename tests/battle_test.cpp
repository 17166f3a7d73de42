// The battle phase called on its own: what is shown, which keys are read, and
// what the game state holds afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle.h"
#include "core/ledger.h"
#include "map/lands.h"
#include "map/markings.h"
#include "tests/draws.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "turn/turn.h"
#include "ui/platform.h"

namespace {

// The menu area and the rows of the list.
std::string ListShown(const Page& expected) { return PageDiff(surface.pages[0], expected, 0, 0, 271, 165); }

Page LabelPicture(LandId land, PlayerId p, bool castle)
{
    return Drawn([&] {
        DrawOwnerLabel(game.markerX[land], game.markerY[land], p);
        if (castle) DrawCastle(game.markerX[land], game.markerY[land]);
    });
}

// The marker with the castle glyph around it.
std::string MarkerShown(LandId land, const Page& expected)
{
    const int x = game.markerX[land], y = game.markerY[land];
    return PageDiff(surface.pages[0], expected, x - 3, y - 9, x + 26, y + 9);
}

class BattleTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetPlatform();
        game = GameState{};
        InitLandPositions();
        game.numPlayers = 3;
        game.playerName[1] = "ANN";
        game.playerName[2] = "BO";
        game.playerName[3] = "CID";
        SetFillStyle(EmptyFill, 0);
    }

    static void Own(LandId land, PlayerId p, int garrison)
    {
        game.owner[land] = p;
        game.garrison[land] = garrison;
        SetTextStyle(DefaultFont, HorizDir, 1);
        DrawOwnerLabel(game.markerX[land], game.markerY[land], p);
    }
    static void Home(LandId land, PlayerId p, int garrison)
    {
        Own(land, p, garrison);
        game.homeLand[p] = land;
        DrawCastle(game.markerX[land], game.markerY[land]);
    }

    // Runs the battle phase on the keys; gives the number of keys it took, or
    // -1 when it wanted more than there were.
    static int Resolve(const std::string& keys, std::function<void(std::size_t)> beforeKey = {})
    {
        ConfigureHeadless({.keys = keys, .beforeKey = std::move(beforeKey)});
        try {
            ResolveBattles();
        } catch (const ProgramStop&) {
            return -1;
        }
        return static_cast<int>(HeadlessKeysTaken());
    }
};

TEST_F(BattleTest, WithoutAttacksOnlyTheMenuAreaIsCleared)
{
    SetFillStyle(SolidFill, 1);
    Bar(0, 0, 719, 347);
    SetFillStyle(EmptyFill, 0);
    Own(12, 2, 6);
    const Page expected = [] {
        const Surface saved = surface;
        ClearMenuArea();
        Page page = surface.pages[0];
        surface = saved;
        return page;
    }();
    EXPECT_EQ(Resolve(""), 0);
    EXPECT_EQ(PageDiff(surface.pages[0], expected), "");
    EXPECT_EQ(game.garrison[12], 6);  // nobody attacked, so the defender never joined
}

TEST_F(BattleTest, OneSideShowsOneLineReadsOneKeyAndKeepsEverySoldier)
{
    struct Case {
        const char* what;
        PlayerId owner;
    };
    for (const Case c : {Case{"land without owner", 0}, Case{"land with garrison 0", 2}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.owner) Own(12, c.owner, 0);
        game.attackForce[12][1] = 7;
        std::string shown = "no key";
        EXPECT_EQ(Resolve("k", [&](std::size_t) { shown = ListShown(ListPicture(12, {{"ANN", 7}})); }), 1);
        EXPECT_EQ(shown, "");
        EXPECT_EQ(game.owner[12], 1);
        EXPECT_EQ(game.garrison[12], 7);
        EXPECT_EQ(game.attackForce[12][1], 7);
        EXPECT_EQ(game.attackForce[12][2], 0);
        EXPECT_EQ(CountLit(0, 0, 0, 271, 165), 0);  // the list is gone
        EXPECT_EQ(MarkerShown(12, LabelPicture(12, 1, false)), "");
    }
}

TEST_F(BattleTest, ASideThatFallsLeavesTheListAndTheSidesBelowMoveUp)
{
    // Mean 81 / 3 = 27: BO (1) always falls in the first round, ANN (50) and
    // CID (30) never do. CID's line moves up from 60 to 40 when BO falls and
    // CID's new strength is drawn there.
    Own(20, 3, 30);
    game.attackForce[20][1] = 50;
    game.attackForce[20][2] = 1;
    std::string shown = "no key";
    auto look = [&](std::size_t key) {
        if (key == 1)
            shown = ListShown(ListPicture(20, {{"ANN", game.attackForce[20][1]}, {"CID", game.attackForce[20][3]}}));
    };
    const int keys = Resolve(std::string(200, 'k'), look);
    EXPECT_EQ(shown, "");
    ASSERT_GT(keys, 2);
    EXPECT_EQ(game.attackForce[20][2], 0);
    const bool annWon = game.attackForce[20][1] > 0, cidWon = game.attackForce[20][3] > 0;
    EXPECT_FALSE(annWon && cidWon);
    if (annWon || cidWon) {
        EXPECT_EQ(game.owner[20], annWon ? 1 : 3);
        EXPECT_EQ(game.garrison[20], game.attackForce[20][game.owner[20]]);
    }
}

TEST_F(BattleTest, WhenEverySideFallsNothingIsConquered)
{
    // Forces 1 and 2 give mean 1: the single soldier always falls, the pair
    // falls on a throw of 3 or more.
    struct Case {
        const char* what;
        LandId land;
        PlayerId owner;  // 0: nobody
        PlayerId single, pair;
    };
    for (const Case c : {Case{"a home castle", 20, 2, 1, 2}, Case{"a land without owner", 33, 0, 1, 3}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.owner) Home(c.land, c.owner, 2);
        game.attackForce[c.land][c.single] = 1;
        if (!c.owner) game.attackForce[c.land][c.pair] = 2;
        game.treasury[1] = 5;
        game.treasury[2] = 9;
        const Page marker = surface.pages[0];
        SeedForThrows({{1, 6}, {3, 6}});
        EXPECT_EQ(Resolve("kk"), 2);
        EXPECT_EQ(game.owner[c.land], c.owner);
        EXPECT_EQ(game.garrison[c.land], 0);
        for (PlayerId p = 1; p <= 3; ++p) EXPECT_EQ(game.attackForce[c.land][p], 0) << p;
        EXPECT_EQ(MarkerShown(c.land, marker), "");  // label and castle as they were
        EXPECT_EQ(game.homeLand[2], c.owner ? c.land : 0);
        EXPECT_FALSE(game.eliminated[2]);
        EXPECT_EQ(game.treasury[1], 5);
        EXPECT_EQ(game.treasury[2], 9);
    }
}

TEST_F(BattleTest, AFallenPlayersLandsChangeHandsBeforeTheLaterBattles)
{
    // ANN takes BO's castle at 10. BO's land 30 is then ANN's with nobody in
    // it, so CID takes it unopposed; ANN's own soldiers sent against BO's land
    // 40 are replaced by its garrison of 0, which leaves no side at all; BO's
    // soldiers sent against the empty land 35 still fight there and win it.
    Home(10, 2, 0);
    Own(30, 2, 8);
    Own(40, 2, 5);
    Home(19, 1, 4);
    Home(28, 3, 4);
    game.attackForce[10][1] = 5;
    game.attackForce[30][3] = 4;
    game.attackForce[40][1] = 3;
    game.attackForce[35][2] = 6;
    std::vector<std::string> shown;
    auto look = [&](std::size_t key) {
        static const LandId lands[] = {10, 30, 35, 40};
        const LandId land = lands[key];
        std::vector<std::pair<std::string, int>> sides;
        for (PlayerId p = 1; p <= 3; ++p)
            if (game.attackForce[land][p] > 0) sides.emplace_back(game.playerName[p], game.attackForce[land][p]);
        shown.push_back(std::to_string(sides.size()) + " " + ListShown(ListPicture(land, sides)));
    };
    EXPECT_EQ(Resolve("kkkk", look), 4);
    EXPECT_EQ(shown, (std::vector<std::string>{"1 ", "1 ", "1 ", "0 "}));  // no side at all at 40

    EXPECT_TRUE(game.eliminated[2]);
    const std::vector<std::pair<int, int>> held = {{game.owner[10], game.garrison[10]},
                                                   {game.owner[30], game.garrison[30]},
                                                   {game.owner[35], game.garrison[35]},
                                                   {game.owner[40], game.garrison[40]}};
    EXPECT_EQ(held, (std::vector<std::pair<int, int>>{{1, 5}, {3, 4}, {2, 6}, {1, 0}}));
    EXPECT_EQ(game.attackForce[40][1], 0);
    EXPECT_EQ(MarkerShown(10, LabelPicture(10, 1, false)), "");
    EXPECT_EQ(MarkerShown(30, LabelPicture(30, 3, false)), "");
    EXPECT_EQ(MarkerShown(35, LabelPicture(35, 2, false)), "");
    EXPECT_EQ(MarkerShown(40, LabelPicture(40, 1, false)), "");
    EXPECT_EQ(MarkerShown(19, LabelPicture(19, 1, true)), "");

    // The ledger was drawn afresh on page 1 without BO, and the map page is
    // drawn on and shown again.
    EXPECT_EQ(PageDiff(surface.pages[1], Drawn([] { DrawLedgerScreen(); })), "");
    EXPECT_EQ(CountLit(1, 0, 160, 345, 235), 0);
    EXPECT_GT(CountLit(1, 0, 260, 345, 335), 0);
    EXPECT_EQ(surface.activePage, 0);
    EXPECT_EQ(surface.visualPage, 0);
}

TEST_F(BattleTest, TheDefenderKeepsItsLandsWithWhatIsLeft)
{
    // An ordinary land is relabelled with the same initials; a home castle
    // keeps label and glyph untouched.
    Own(5, 2, 200);
    Home(12, 3, 200);
    game.attackForce[5][1] = 1;
    game.attackForce[12][1] = 1;
    const Page before = surface.pages[0];
    EXPECT_EQ(Resolve("kkkk"), 4);
    EXPECT_EQ(game.owner[5], 2);
    EXPECT_EQ(game.owner[12], 3);
    EXPECT_GE(game.garrison[5], 197);  // the loss is round(100 d / 200) <= 3
    EXPECT_GE(game.garrison[12], 197);
    EXPECT_EQ(game.garrison[5], game.attackForce[5][2]);
    EXPECT_EQ(game.garrison[12], game.attackForce[12][3]);
    EXPECT_EQ(MarkerShown(5, before), "");
    EXPECT_EQ(MarkerShown(12, before), "");
    EXPECT_EQ(game.homeLand[3], 12);
}

}  // namespace
