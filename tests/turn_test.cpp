// A player's turn: the order menu and its keys, the turn screen, the number
// entry forms, and the round's turns.

#include <gtest/gtest.h>

#include <optional>

#include "tests/turn_fixture.h"
#include "turn/turn.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace {

const std::vector<std::string> Names = {"A", "WWW"};
const std::vector<int> Homes = {4, 7};

// The name area showing a name in the turn's large letters.
Page NameShown(const std::string& name)
{
    return Drawn([&] {
        SetTextStyle(TriplexFont, HorizDir, 8);
        for (std::size_t i = 0; i < 3; ++i) {
            MoveTo(20 + 70 * static_cast<int>(i), 210);
            PutChar(i < name.size() ? name[i] : ' ');
        }
    });
}

std::string NameAreaDiff(const Page& actual, const Page& expected) { return PageDiff(actual, expected, 20, 210, 240, 300); }

TEST(OrderMenuTest, UnknownKeysChangeNothingAndTheNextKeyIsTheOrder)
{
    TurnRun run = PlayTurn("7x5", {}, {0, 1, 2});
    EXPECT_EQ(run.out.exitCode, 1);
    EXPECT_TRUE(run.nextTurn) << "'5' after the unknown keys ends the turn";
    EXPECT_EQ(run.shots.at(1), run.shots.at(0)) << "'7' changed page 0";
    EXPECT_EQ(run.shots.at(2), run.shots.at(0)) << "'x' changed page 0";
}

TEST(OrderMenuTest, SixQuitsWithoutFarewellWhereverTheMenuStands)
{
    // At the first menu of the game, and at a menu redrawn after an order.
    for (const std::string keys : {"6", "1" "9\r" "6"}) {
        Outcome out = RunProgramWith({.keys = StartKeys(Names, Homes) + keys + "5"});
        EXPECT_EQ(out.exitCode, 1) << keys;
        EXPECT_EQ(out.text, "") << keys;
        EXPECT_FALSE(HeadlessWindowOpen()) << keys;
        EXPECT_EQ(HeadlessKeysTaken(), StartKeys(Names, Homes).size() + keys.size()) << keys;
    }
}

TEST(OrderMenuTest, NameAndMenuStandAtTheirPlaces)
{
    // The first menu of the game is drawn over whatever the home-castle
    // screen left; a menu drawn again after an order stands on a cleared area.
    TurnRun run = PlayTurn("1" "9\r" "5", {}, {0, 3});
    EXPECT_EQ(NameAreaDiff(run.shots.at(0), NameShown("A")), "");
    EXPECT_EQ(MenuAreaDiff(run.shots.at(3), Texts(OrderMenu)), "");
    EXPECT_TRUE(run.nextTurn);
}

// Names with the Swedish letters (and the other accented letters of code
// page 437) show in the turn's large letters, each place as the face draws
// that letter.
TEST(OrderMenuTest, NamesWithAccentedLettersShowDuringTheTurn)
{
    for (const std::string name : {"\x8fSA", "\x8e\x99\x9a", "\x86\x84\x94", "\x90\x80\xa5"}) {
        TurnSetup setup;
        setup.names = {name, "WWW"};
        TurnRun run = PlayTurn("5", setup, {0});
        const Page& shown = run.shots.at(0);
        EXPECT_EQ(NameAreaDiff(shown, NameShown(name)), "") << name;
        for (int place = 0; place < 3; ++place)
            EXPECT_GT(CountLitIn(shown, 20 + 70 * place, 200, 89 + 70 * place, 300), 100) << name << " " << place;
    }
}

// Every way of ending a turn leaves the menu and name areas blank: the next
// player's screen shows nothing but that player's name and a clean menu.
TEST(OrderMenuTest, EveryWayATurnEndsLeavesTheMenuAndNameAreasBlank)
{
    const struct {
        const char* why;
        std::string keys;
    } cases[] = {
        {"pass", "5"},
        {"pass after an Esc out of movement", "3\x1b" "5"},
        {"pass after an Esc out of attack", "4\x1b" "5"},
        {"pass after a refused recruit", "1" "5\r" "5"},
        {"a move", "3" "4\r" "5\r" "1\r" "n"},
        {"an attack order left at once", "40"},
        {"one attack, then 0", "4" "4\r" "2\r" "1\r" "0"},
        {"two attacks", "4" "4\r" "2\r" "1\r" "4\r" "3\r" "1\r"},
    };
    TurnSetup setup;
    setup.position = [] { game.owner[5] = 1; };
    const Page menu = Texts(OrderMenu);
    const Page name = NameShown("WWW");
    for (const auto& c : cases) {
        TurnRun run = PlayTurn(c.keys, setup);
        ASSERT_TRUE(run.nextTurn) << c.why;
        const Page& next = run.shots.at(c.keys.size());
        EXPECT_EQ(MenuAreaDiff(next, menu), "") << c.why;
        EXPECT_EQ(NameAreaDiff(next, name), "") << c.why;
    }
}

TEST(RoundTest, PlayersWhoAreOutTakeNoTurn)
{
    const std::string start = StartKeys({"A", "WWW", "CC"}, {4, 7, 20});
    Page second;
    Outcome out = RunProgramWith({.keys = start + "5" + "6", .beforeKey = [&](std::size_t taken) {
                                      if (taken == start.size()) {  // player 2 falls before the turns
                                          game.eliminated[2] = true;
                                          game.homeLand[2] = 0;
                                          game.owner[7] = 3;
                                      }
                                      if (taken == start.size() + 1) second = surface.pages[0];
                                  }});
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(NameAreaDiff(second, NameShown("CC")), "") << "player 3 follows player 1";
}

TEST(RoundTest, AttackForcesAreClearedBeforeTheTurns)
{
    // An attack force left from the battles (set here while the second
    // round's ledger waits for its key) is gone when the turns begin.
    const std::string start = StartKeys(Names, Homes);
    bool clear = false;
    RunProgramWith({.keys = start + "55" + " " + "6", .beforeKey = [&](std::size_t taken) {
                        if (taken == start.size() + 2) {
                            game.attackForce[5][1] = 3;
                            game.attackForce[43][6] = 9;
                        }
                        if (taken == start.size() + 3) {
                            clear = true;
                            for (LandId l = 1; l <= NumLands; ++l)
                                for (PlayerId p = 1; p <= MaxPlayers; ++p) clear = clear && game.attackForce[l][p] == 0;
                        }
                    }});
    EXPECT_TRUE(clear);
}

// The forms that the espionage dialogue uses, on their own: the value they
// give (none for a cancel) and how many keys they take.
TEST(NumberFormTest, CheckedLandNumberAndSingleDigit)
{
    const struct {
        const char* form;
        std::string keys;
        std::optional<int> value;
        std::size_t taken;
    } cases[] = {
        {"checked", "10\r", 10, 3},     {"checked", "7\r", 7, 2},     {"checked", "435", 43, 3},
        {"checked", "0", std::nullopt, 1}, {"checked", "\r", std::nullopt, 1}, {"checked", "4x", std::nullopt, 2},
        {"checked", "4\x1b", std::nullopt, 2}, {"digit", "9", 9, 1},  {"digit", "1", 1, 1},
        {"digit", "0", std::nullopt, 1}, {"digit", "\r", std::nullopt, 1}, {"digit", "a", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        ConfigureHeadless({.keys = c.keys + "#"});
        std::optional<int> value =
            std::string(c.form) == "checked" ? ReadCheckedLandNumber() : ReadSingleDigit();
        EXPECT_EQ(value, c.value) << c.form << " " << c.keys;
        EXPECT_EQ(HeadlessKeysTaken(), c.taken) << c.form << " " << c.keys;
        EXPECT_EQ(game.lastKey, static_cast<std::uint8_t>(c.keys[c.taken - 1])) << c.form << " " << c.keys;
    }
}

}  // namespace
