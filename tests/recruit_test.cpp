// Recruiting: soldiers bought for a land with a castle.

#include <gtest/gtest.h>

#include "tests/turn_fixture.h"

namespace {

// Two rounds of passing give player 1 12 gold and 10 soldiers at home (land
// 4); player 2's home is land 7.
TurnSetup SecondRound()
{
    TurnSetup setup;
    setup.before = "55 ";
    return setup;
}

TEST(RecruitTest, PaysOneGoldASoldierUpToTheTreasury)
{
    const struct {
        const char* why;
        std::string keys;
        int home1, home2, treasury1, pauses;
    } cases[] = {
        {"all of the gold", "1" "4\r" "12\r" "5", 22, 10, 0, 1},
        {"more than the gold", "1" "4\r" "13\r" "5", 10, 10, 12, 0},
        {"nothing", "1" "4\r" "\r" "5", 10, 10, 12, 0},
        {"twice into one land", "1" "4\r" "3\r" "1" "4\r" "4\r" "5", 17, 10, 5, 2},
        {"another player's castle", "1" "7\r" "5\r" "5", 10, 15, 7, 1},
    };
    const Page menu = Texts(OrderMenu);
    for (const auto& c : cases) {
        // The menu is back, with no message, before the last key ('5').
        TurnRun run = PlayTurn(c.keys, SecondRound(), {c.keys.size() - 1});
        EXPECT_TRUE(run.nextTurn) << c.why;
        EXPECT_EQ(MenuAreaDiff(run.shots.at(c.keys.size() - 1), menu), "") << c.why;
        EXPECT_EQ(game.garrison[4], c.home1) << c.why;
        EXPECT_EQ(game.garrison[7], c.home2) << c.why;
        EXPECT_EQ(game.treasury[1], c.treasury1) << c.why;
        EXPECT_EQ(game.treasury[2], 12) << c.why << ": the current player pays";
        // "Okej" holds the game for a second after each purchase, and only then.
        int pauses = 0;
        for (std::size_t i = 1; i < run.times.size(); ++i) {
            std::int64_t gap = run.times[i] - run.times[i - 1];
            EXPECT_TRUE(gap == 0 || gap == 1000) << c.why << ": " << gap << " ms before key " << i;
            pauses += gap == 1000;
        }
        EXPECT_EQ(pauses, c.pauses) << c.why;
    }
}

TEST(RecruitTest, WithNoGoldEveryAmountIsRefused)
{
    TurnSetup setup;
    setup.position = [] { game.treasury[1] = 0; };
    for (const std::string amount : {"1\r", "0\r", "\r"}) {
        TurnRun run = PlayTurn("1" "4\r" + amount + "5", setup);
        EXPECT_TRUE(run.nextTurn) << amount;
        EXPECT_EQ(game.garrison[4], 5) << amount;
        EXPECT_EQ(game.treasury[1], 0) << amount;
    }
}

// The recruiting screen, and which lands are refused before the amount is
// asked for. Player 3 (home land 20) has fallen to player 1 in some cases.
TEST(RecruitTest, LandsWithoutACastleAreRefusedBeforeTheAmount)
{
    const auto fallen = [] {
        game.eliminated[3] = true;
        game.homeLand[3] = 0;
        game.owner[20] = 1;
    };
    const struct {
        const char* why;
        bool playerOut;
        std::string land;
        bool amountAsked;
    } cases[] = {
        {"own land without a castle", false, "5\r", false},
        {"no land at all", false, "99x", false},
        {"land 0 while all are in the game", false, "0\r", false},
        {"a former castle", true, "20\r", false},
        {"land 0 once a player is out", true, "0\r", true},
        {"own castle", false, "4\r", true},
    };
    const Page screen = Texts({{1, 1, "Pris/soldat : 1 Guld"}, {1, 25, "Du har 6 guld."}, {1, 50, "Till vilket land med slott ?"}});
    const Page withAmount = Texts({{1, 1, "Pris/soldat : 1 Guld"},
                                   {1, 25, "Du har 6 guld."},
                                   {1, 50, "Till vilket land med slott ?"},
                                   {1, 70, "Antal soldater ? "}});
    const Page menu = Texts(OrderMenu);
    for (const auto& c : cases) {
        TurnSetup setup;
        setup.names = {"A", "WWW", "C"};
        setup.homeLands = {4, 7, 20};
        setup.position = [&] {
            game.owner[5] = 1;
            if (c.playerOut) fallen();
        };
        // The amount, if asked, is a price player 1 can pay; without a castle
        // it buys nothing all the same.
        const std::string keys = "1" + c.land + "3\r" + "5";
        TurnRun run = PlayTurn(keys, setup, {1, 1 + c.land.size()});
        EXPECT_EQ(MenuAreaDiff(run.shots.at(1), screen), "") << c.why;
        const Page& after = run.shots.at(1 + c.land.size());
        if (c.amountAsked) {
            EXPECT_EQ(MenuAreaDiff(after, withAmount), "") << c.why;
        } else {
            EXPECT_EQ(MenuAreaDiff(after, menu), "") << c.why << ": the menu is back at once";
        }
        const bool bought = c.land == "4\r";
        int soldiers = 0;
        for (LandId l = 1; l <= NumLands; ++l) soldiers += game.garrison[l];
        EXPECT_EQ(game.garrison[4], bought ? 8 : 5) << c.why;
        EXPECT_EQ(soldiers, bought ? 18 : 15) << c.why;
        EXPECT_EQ(game.treasury[1], bought ? 3 : 6) << c.why;
    }
}

// The land is typed as two digits or one and Enter; the amount as digits up
// to Enter, of which four count.
TEST(RecruitTest, LandAndAmountAsTyped)
{
    TurnSetup setup;
    setup.names = {"A", "WWW", "C", "D"};
    setup.homeLands = {4, 7, 40, 43};
    const struct {
        std::string land;
        int is;
    } lands[] = {{"4\r", 4}, {"43\r", 43}, {"4x\r", 40}, {"435", 43}, {"\r7\r", 7}};
    for (const auto& c : lands) {
        TurnRun run = PlayTurn("1" + c.land + "1\r" + "5", setup);
        EXPECT_TRUE(run.nextTurn) << c.land;
        for (int home : {4, 7, 40, 43}) EXPECT_EQ(game.garrison[home], home == c.is ? 6 : 5) << c.land << " " << home;
        EXPECT_EQ(game.treasury[1], 5) << c.land;
    }

    setup.position = [] { game.treasury[1] = 20000; };
    const struct {
        std::string amount;
        int is;
    } amounts[] = {{"12\b5\r", 15}, {"99999\r", 9999}, {"12345\r", 1234}, {"\b3\r", 3}, {"1\b\b\r", 0}, {"1x2\x1b\r", 12}};
    for (const auto& c : amounts) {
        TurnRun run = PlayTurn("1" "4\r" + c.amount + "5", setup);
        EXPECT_TRUE(run.nextTurn) << c.amount;
        EXPECT_EQ(game.garrison[4], 5 + c.is) << c.amount;
        EXPECT_EQ(game.treasury[1], 20000 - c.is) << c.amount;
    }
}

TEST(RecruitTest, AGarrisonStopsAtTheLargestCount)
{
    TurnSetup setup;
    setup.position = [] {
        game.garrison[4] = 2147483000;
        game.treasury[1] = 5000;
    };
    TurnRun run = PlayTurn("1" "4\r" "5000\r" "5", setup);
    EXPECT_TRUE(run.nextTurn);
    EXPECT_EQ(game.garrison[4], 2147483647);
    EXPECT_EQ(game.treasury[1], 0);
}

}  // namespace
