// The information menu and the land report on the printer, through the whole
// program: two players, AB at home in land 7 and CD in land 20.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "ui/headless/output.h"

namespace {

const std::string Start = StartKeys({"AB", "CD"}, {7, 20});

std::string Lines(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "\r\n";
    return s;
}

// Runs the game to the first player's order menu, sets the scene there and
// plays the keys; `at(n)` is called before the n-th of those keys.
Outcome PlayTurn(const std::string& keys, const std::function<void()>& scene,
                 const std::function<void(std::size_t)>& at = {})
{
    return RunProgramWith({.keys = Start + keys, .beforeKey = [&](std::size_t taken) {
                               if (taken < Start.size()) return;
                               if (taken == Start.size()) scene();
                               if (at) at(taken - Start.size());
                           }});
}

void HomeOnlyScene()
{
    game.treasury[1] = 12;
    game.spiesAtHome[1] = 3;
    game.garrison[7] = 5;
}

const std::string HomeOnlyReport = "\r\n"
                                   "AB\r\n"
                                   "\r\n"
                                   "Du har 12 guld.\r\n"
                                   "\r\n"
                                   "Du har 3 spioner hemma.\r\n"
                                   "\r\n"
                                   "Du har spioner i l\x84nderna : \r\n"
                                   "Land nr : 7\r\n"
                                   "Antal guld i skatt : 6\r\n"
                                   "Antal soldater i skatt : 5\r\n"
                                   "Antal soldater i detta land : 5\r\n" +
                                   Lines(11);

TEST(LandReportTest, PlayerWithOnlyTheHomeLandGetsOneBlock)
{
    Outcome out = PlayTurn("21", HomeOnlyScene);
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(out.printed, HomeOnlyReport);
    EXPECT_EQ(out.text, "");
}

TEST(LandReportTest, ListsLandsByNumberAndPostsWithCommas)
{
    Outcome out = PlayTurn("21", [] {
        HomeOnlyScene();
        // Won in the order 30, 3; land 20 is the other player's.
        game.owner[30] = 1;
        game.landGold[30] = 2;
        game.landRecruits[30] = 4;
        game.garrison[30] = 17;
        game.owner[3] = 1;
        game.landGold[3] = 1;
        game.landRecruits[3] = 3;
        game.garrison[3] = 0;
        game.spyPosts[1] = "051233";
        game.spyPosts[2] = "44";
    });
    EXPECT_EQ(out.printed, "\r\n"
                           "AB\r\n"
                           "\r\n"
                           "Du har 12 guld.\r\n"
                           "\r\n"
                           "Du har 3 spioner hemma.\r\n"
                           "\r\n"
                           "Du har spioner i l\x84nderna : 05,12,33\r\n"
                           "Land nr : 3\r\n"
                           "Antal guld i skatt : 1\r\n"
                           "Antal soldater i skatt : 3\r\n"
                           "Antal soldater i detta land : 0\r\n"
                           "\r\n"
                           "Land nr : 7\r\n"
                           "Antal guld i skatt : 6\r\n"
                           "Antal soldater i skatt : 5\r\n"
                           "Antal soldater i detta land : 5\r\n"
                           "\r\n"
                           "Land nr : 30\r\n"
                           "Antal guld i skatt : 2\r\n"
                           "Antal soldater i skatt : 4\r\n"
                           "Antal soldater i detta land : 17\r\n" +
                               Lines(11));
}

TEST(LandReportTest, PrintingTwiceChangesNothingInTheGame)
{
    nlohmann::json before;
    Outcome out = PlayTurn("211x", HomeOnlyScene, [&](std::size_t n) {
        if (n == 1) before = GameStateJson();
    });
    EXPECT_EQ(out.printed, HomeOnlyReport + HomeOnlyReport);
    nlohmann::json after = GameStateJson();
    before["lastKey"] = after["lastKey"];
    EXPECT_EQ(before, after);
}

TEST(LandReportTest, FiguresAreThoseAtTheMomentOfPrinting)
{
    // The game changes between two reports of one turn.
    Outcome out = PlayTurn("211", HomeOnlyScene, [](std::size_t n) {
        if (n == 2) {
            game.treasury[1] = 3;
            game.garrison[7] = 40;
        }
    });
    std::string second = out.printed.substr(HomeOnlyReport.size());
    EXPECT_NE(second.find("Du har 3 guld.\r\n"), std::string::npos) << second;
    EXPECT_NE(second.find("Antal soldater i detta land : 40\r\n"), std::string::npos) << second;
}

TEST(LandReportTest, RecruitReportRecruitAndPassInOneTurn)
{
    // 4 soldiers into the home land, the land report, 2 more, then '5'; the
    // second player's order menu is where the keys run out.
    std::vector<Page> returns;
    Outcome out = PlayTurn("1" "7\r" "4\r" "21" "3" "1" "7\r" "2\r" "5", HomeOnlyScene, [&](std::size_t n) {
        if (n == 5 || n == 8 || n == 13) returns.push_back(surface.pages[0]);
    });
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    std::string report = HomeOnlyReport;
    report.replace(report.find("12 guld"), 2, "8");
    report.replace(report.find("detta land : 5"), 14, "detta land : 9");
    EXPECT_EQ(out.printed, report);
    EXPECT_EQ(game.garrison[7], 11);
    EXPECT_EQ(game.treasury[1], 6);
    // Each return to the order menu draws all six lines, as the next turn's
    // first menu has them.
    ASSERT_EQ(returns.size(), 3u);
    for (const Page& page : returns) {
        EXPECT_EQ(PageDiff(page, surface.pages[0], 1, 1, 271, 110), "");
        EXPECT_EQ(PageDiff(page, surface.pages[0], 1, 100, 80, 125), "");
    }
    EXPECT_GT(CountLitIn(surface.pages[0], 1, 1, 271, 125), 1000);
}

TEST(LandReportTest, MenusComeBackAndUnknownKeysOnlyRedrawThem)
{
    // "23" opens and leaves the information menu: the order menu is then as
    // every return draws it. '2' opens the information menu again, 'x' and
    // '9' are unknown there; '2' opens the espionage menu, 'x' is unknown
    // there; '5' goes back to the information menu, '3' to the order menu,
    // where '5' ends the turn.
    Page orderMenu{}, informationMenu{}, espionageMenu{};
    Outcome out = PlayTurn("23" "2x92x535", HomeOnlyScene, [&](std::size_t n) {
        const Page& now = surface.pages[0];
        switch (n) {
        case 1: informationMenu = now; break;
        case 2: orderMenu = now; break;
        case 4:
        case 5:
        case 8: EXPECT_TRUE(PagesEqual(now, informationMenu)) << n; break;
        case 6: espionageMenu = now; break;
        case 7: EXPECT_TRUE(PagesEqual(now, espionageMenu)); break;
        case 9: EXPECT_TRUE(PagesEqual(now, orderMenu)); break;
        default: break;
        }
    });
    EXPECT_FALSE(PagesEqual(orderMenu, informationMenu));
    EXPECT_FALSE(PagesEqual(informationMenu, espionageMenu));
    EXPECT_EQ(out.printed, "");
    EXPECT_EQ(game.treasury[1], 12);
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
}

TEST(LandReportTest, MenusAndPromptsInTheMenuArea)
{
    struct Line {
        int y;
        const char* text;
    };
    struct Case {
        std::string keys;  // from the order menu
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"2", {{1, "1. Dina land"}, {20, "2. Spioneri"}, {40, "3. Tillbaka"}, {60, "Val ?"}}},
        {"22",
         {{1, "1. Nya spioner"},
          {20, "2. Skicka spion"},
          {40, "3. Spion rapport"},
          {60, "4. Ta hem spion"},
          {80, "5. Tillbaka"},
          {100, "Val ?"}}},
        {"221", {{1, "En spion kostar 3 guld."}, {20, "Du kan bara ta 9 itaget."}, {40, "Antal spioner ?"}}},
        {"222", {{1, "Det kostar 1 guld."}, {20, "Till vilket land ?"}}},
        {"223", {{1, "Vilket land ?"}}},
        {"224", {{1, "Var finns din spion ?"}}},
    };
    for (const Case& c : cases) {
        Page shown{};
        PlayTurn(c.keys + "?", HomeOnlyScene, [&](std::size_t n) {
            if (n == c.keys.size()) shown = surface.pages[0];
        });
        Page expected = Drawn([&] {
            for (const Line& line : c.lines) TextAt(GothicFont, 3, 1, line.y, line.text);
        });
        // The menu area and the prompt strip, which every menu erases first.
        EXPECT_EQ(PageDiff(shown, expected, 1, 1, 271, 110), "") << c.keys;
        EXPECT_EQ(PageDiff(shown, expected, 1, 100, 80, 125), "") << c.keys;
    }
}

TEST(LandReportTest, ReportsLeaveTheScreenAsItWas)
{
    // A land report from the information menu, then a spy report from land 7
    // from the espionage menu; each menu is drawn again after its report.
    Page informationMenu{}, espionageMenu{}, ledger{};
    Outcome out = PlayTurn("2123" "7\r" "5",
                           [] {
                               HomeOnlyScene();
                               game.spyPosts[1] = "07";
                           },
                           [&](std::size_t n) {
                               EXPECT_EQ(surface.visualPage, 0);
                               if (n == 0) ledger = surface.pages[1];
                               if (n == 1) informationMenu = surface.pages[0];
                               if (n == 2) {
                                   EXPECT_TRUE(PagesEqual(surface.pages[0], informationMenu));
                               }
                               if (n == 3) espionageMenu = surface.pages[0];
                               if (n == 6) {
                                   EXPECT_TRUE(PagesEqual(surface.pages[0], espionageMenu));
                               }
                               EXPECT_TRUE(PagesEqual(surface.pages[1], ledger)) << n;
                           });
    std::string landReport = HomeOnlyReport;
    landReport.insert(landReport.find(" : \r\nLand nr") + 3, "07");
    EXPECT_EQ(out.printed.substr(0, landReport.size()), landReport);
    EXPECT_NE(out.printed.find("Rapport fr\x86n land nr 7.\r\n"), std::string::npos);
    EXPECT_FALSE(PagesEqual(informationMenu, espionageMenu));
    EXPECT_EQ(out.text, "");
}

}  // namespace
