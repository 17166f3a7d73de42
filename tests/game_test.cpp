// Whole games on the headless backend: attacks given at the order menu,
// fought out in the battle phase, to the end of the game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/markings.h"
#include "tests/draws.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "turn/turn.h"
#include "ui/platform.h"

namespace {

// A land number as typed at the land prompts: one digit and Enter, or two
// digits and the third key that is read and ignored.
std::string Land(int land) { return std::to_string(land) + "\r"; }
std::string Attack(int from, int to, int soldiers) { return Land(from) + Land(to) + std::to_string(soldiers) + "\r"; }
// Order 4 with one attack, finished with "0"; or with two, which ends by itself.
std::string OneAttack(int from, int to, int soldiers) { return "4" + Attack(from, to, soldiers) + "0"; }
std::string TwoAttacks(int from, int to, int soldiers, int to2, int soldiers2)
{
    return "4" + Attack(from, to, soldiers) + Attack(from, to2, soldiers2);
}

Page Current(int page) { return surface.pages[static_cast<std::size_t>(page)]; }

// The owner label at a land's marker matches the player's initials.
std::string LabelAt(int land, PlayerId p)
{
    const int x = game.markerX[land], y = game.markerY[land];
    Page expected = Drawn([&] { DrawOwnerLabel(x, y, p); });
    return PageDiff(Current(0), expected, x, y, x + 25, y + 8);
}

// No pixel of a castle glyph at the land's marker is lit.
int CastlePixelsLit(int land)
{
    Page castle = Drawn([&] { DrawCastle(game.markerX[land], game.markerY[land]); });
    int lit = 0;
    for (std::size_t i = 0; i < castle.size(); ++i) lit += castle[i] && surface.pages[0][i];
    return lit;
}

TEST(GameTest, FourteenAgainstSixOnTheScreen)
{
    // ANN (home 5) sends 14 against land 12, which BO holds with 6.
    std::string keys = StartKeys({"ANN", "BO"}, {5, 40});
    const std::size_t firstTurn = keys.size();
    keys += OneAttack(5, 12, 14) + "5";
    const std::size_t list = keys.size();
    keys += "kk";
    const std::size_t nextIncome = keys.size();
    keys += " ";

    const std::uint32_t seed = SeedForThrows({{2, 2}, {5, 5}});
    Page before{};
    std::string shownList, shownRound, label, mapAfter;
    int attackerLeft = -1, defenderLeft = -1;
    Outcome out = RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t n) {
        if (n == firstTurn) {
            game.owner[12] = 2;
            game.garrison[12] = 6;
            game.garrison[5] = 14;
            const int face = surface.textFace, size = surface.textSize;
            SetTextStyle(DefaultFont, HorizDir, 1);
            DrawOwnerLabel(game.markerX[12], game.markerY[12], 2);
            SetTextStyle(face, HorizDir, size);
        } else if (n == list) {
            before = Current(0);
            shownList = PageDiff(before, ListPicture(12, {{"ANN", 14}, {"BO", 6}}), 0, 0, 271, 109);
            SeedRandom(seed);
        } else if (n == list + 1) {
            // The list area, erased and redrawn when BO fell, shows ANN alone;
            // nothing else on the map changed during the battle round.
            Page expected = before;
            const Page list13 = ListPicture(12, {{"ANN", 13}});
            for (int y = 0; y <= 160; ++y)
                for (int x = 0; x <= 271; ++x)
                    if (y <= 109 || x <= 150)
                        expected[static_cast<std::size_t>(y * ScreenWidth + x)] = Lit(list13, x, y);
            shownRound = PageDiff(Current(0), expected);
        } else if (n == nextIncome) {
            attackerLeft = game.attackForce[12][1];
            defenderLeft = game.attackForce[12][2];
            label = LabelAt(12, 1);
            // The map page after the battle: the list area cleared and the
            // land relabelled, nothing else touched.
            const Surface saved = surface;
            surface.pages[0] = before;
            SetActivePage(0);
            ClearMenuArea();
            SetFillStyle(EmptyFill, 0);
            Bar(1, 80, 150, 160);
            SetTextStyle(DefaultFont, HorizDir, 1);
            EraseOwnerLabel(game.markerX[12], game.markerY[12]);
            DrawOwnerLabel(game.markerX[12], game.markerY[12], 1);
            const Page expected = surface.pages[0];
            surface = saved;
            mapAfter = PageDiff(Current(0), expected);
        }
    }});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(HeadlessKeysTaken(), keys.size());
    EXPECT_EQ(shownList, "");
    EXPECT_EQ(shownRound, "");
    EXPECT_EQ(attackerLeft, 13);
    EXPECT_EQ(defenderLeft, 0);
    EXPECT_EQ(label, "");
    EXPECT_EQ(mapAfter, "");
    EXPECT_EQ(game.owner[12], 1);
    EXPECT_EQ(game.garrison[12], 13 + game.landRecruits[12]);  // the next income phase has grown it
}

TEST(GameTest, TwoPlayersOneFallsAndTheGameEnds)
{
    // ANN takes BO's castle at 10, which BO left empty to attack land 11;
    // those soldiers still fight there after BO's fall and win it.
    std::string keys = StartKeys({"ANN", "BO"}, {19, 10});
    keys += OneAttack(19, 10, 5) + OneAttack(10, 11, 5);
    const std::size_t battles = keys.size();
    keys += "kk";
    const std::size_t theEnd = keys.size();
    keys += "q";
    int landsTakenAtEnd = 0;
    bool endShown = false;
    Outcome out = RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t n) {
        if (n == battles) {
            EXPECT_FALSE(game.eliminated[2]);
        }
        if (n == theEnd) {
            endShown = CountLit(0, 100, 100, 400, 190) > 200 && CountLit(0, 0, 0, 719, 99) == 0;
            landsTakenAtEnd = (game.owner[10] == 1) + (game.owner[11] == 2);
        }
    }});
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.text, Farewell);
    EXPECT_EQ(HeadlessKeysTaken(), keys.size());
    EXPECT_TRUE(endShown);
    EXPECT_EQ(landsTakenAtEnd, 2);
    EXPECT_TRUE(game.eliminated[2]);
    EXPECT_EQ(game.homeLand[2], 0);
    EXPECT_EQ(game.garrison[10], 5);
    EXPECT_EQ(game.garrison[11], 5);
}

TEST(GameTest, ThreePlayersTwoFallInOneBattlePhaseAndTheGameEnds)
{
    // ANN at 19 borders BO's castle at 10 and CID's at 28 and sends soldiers
    // against both; BO and CID empty their castles to attack lands 3 and 29.
    std::string keys = StartKeys({"ANN", "BO", "CID"}, {19, 10, 28});
    keys += TwoAttacks(19, 10, 3, 28, 2) + OneAttack(10, 3, 5) + OneAttack(28, 29, 5);
    keys += "kkkk";  // battles at 3, 10, 28 and 29, one side each
    keys += "k";     // "THE END"
    Outcome out = RunProgramWith({.keys = keys});
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.text, Farewell);
    EXPECT_EQ(HeadlessKeysTaken(), keys.size());
    EXPECT_TRUE(game.eliminated[2]);
    EXPECT_TRUE(game.eliminated[3]);
    EXPECT_FALSE(game.eliminated[1]);
    const int owners[] = {game.owner[3], game.owner[10], game.owner[28], game.owner[29]};
    EXPECT_EQ(std::vector<int>(std::begin(owners), std::end(owners)), (std::vector<int>{1, 1, 1, 3}));
}

TEST(GameTest, TwoPlayersTakingEachOthersCastlesBothFallAndTheGameEnds)
{
    // Both empty their castles against each other. BO takes ANN's castle at 10
    // first; ANN is out, yet ANN's soldiers still take BO's castle at 19.
    std::string keys = StartKeys({"ANN", "BO"}, {10, 19});
    keys += OneAttack(10, 19, 5) + OneAttack(19, 10, 5) + "kk" + "k";
    Outcome out = RunProgramWith({.keys = keys});
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.text, Farewell);
    EXPECT_EQ(HeadlessKeysTaken(), keys.size());
    EXPECT_TRUE(game.eliminated[1]);
    EXPECT_TRUE(game.eliminated[2]);
    EXPECT_EQ(game.owner[10], 1);  // BO's lands, 10 among them, went to ANN
    EXPECT_EQ(game.owner[19], 1);
    EXPECT_EQ(game.garrison[10], 0);
    EXPECT_EQ(game.garrison[19], 5);
}

TEST(GameTest, FourPlayersOneFallsWithFiveLandsAndTheGameGoesOn)
{
    // BO holds the castle at 10 with nobody in it and four more lands; ANN
    // takes the castle.
    const std::vector<int> boLands = {1, 2, 6, 7, 10};
    std::string keys = StartKeys({"ANN", "BO", "CID", "DAN"}, {19, 10, 30, 40});
    const std::size_t firstTurn = keys.size();
    keys += OneAttack(19, 10, 5) + "555";
    const std::size_t battle = keys.size();
    keys += "k";
    const std::size_t income2 = keys.size();
    keys += " ";
    const std::size_t annTurn2 = keys.size();
    keys += "5";
    const std::size_t secondTurn2 = keys.size();
    keys += "55";
    keys += "q";  // the third income phase: had BO taken a turn, this key would go to DAN's order menu

    struct Seen {
        std::vector<int> owners, garrisons;
        std::string labels, ledger;
        int castleLit = -1, treasuryBeforeIncome = -1;
        bool eliminated = false;
        int homeLand = -1;
        std::string newPostsAfterBosPlace = "unset", secondPlayerShown;
    } seen;
    Outcome out = RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t n) {
        if (n == firstTurn) {
            const int face = surface.textFace, size = surface.textSize;
            SetTextStyle(DefaultFont, HorizDir, 1);
            for (int land : boLands) {
                game.owner[land] = 2;
                game.garrison[land] = 7;
                DrawOwnerLabel(game.markerX[land], game.markerY[land], 2);
            }
            game.garrison[10] = 0;
            SetTextStyle(face, HorizDir, size);
            game.treasury[2] = 30;
        } else if (n == battle) {
            EXPECT_EQ(CastlePixelsLit(10), CountLitIn(Drawn([] { DrawCastle(game.markerX[10], game.markerY[10]); }),
                                                       0, 0, 719, 347));
        } else if (n == income2) {
            for (int land : boLands) {
                seen.owners.push_back(game.owner[land]);
                seen.garrisons.push_back(game.garrison[land] - game.landRecruits[land]);  // before this income
                seen.labels += LabelAt(land, 1);
            }
            seen.castleLit = CastlePixelsLit(10);
            seen.treasuryBeforeIncome = game.treasury[1] - game.income[1];
            seen.eliminated = game.eliminated[2];
            seen.homeLand = game.homeLand[2];
            // The ledger without BO: slot 2 is empty, the other slots stay.
            Page ledger = Current(1);
            if (CountLitIn(ledger, 0, 160, 345, 235) != 0) seen.ledger += "slot 2 shown; ";
            for (auto [x, y] : {std::pair{40, 60}, {40, 260}, {340, 60}})
                if (CountLitIn(ledger, x, y, x + 300, y + 75) == 0) seen.ledger += "a slot missing; ";
        } else if (n == annTurn2) {
            game.newSpyPosts[2] = "05";
        } else if (n == secondTurn2) {
            seen.newPostsAfterBosPlace = game.newSpyPosts[2];
            Page name = Drawn([] {
                SetTextStyle(TriplexFont, HorizDir, 8);
                for (int i = 0; i < 3; ++i) {
                    MoveTo(20 + 70 * i, 210);
                    PutChar("CID"[i]);
                }
            });
            seen.secondPlayerShown = PageDiff(Current(0), name, 20, 210, 240, 300);
        }
    }});
    EXPECT_EQ(out.exitCode, 1);  // 'q' at the income screen
    EXPECT_EQ(HeadlessKeysTaken(), keys.size());
    EXPECT_EQ(seen.owners, std::vector<int>(5, 1));
    EXPECT_EQ(seen.garrisons, (std::vector<int>{0, 0, 0, 0, 5}));
    EXPECT_EQ(seen.labels, "");
    EXPECT_EQ(seen.castleLit, 0);
    EXPECT_EQ(seen.treasuryBeforeIncome, 6 + 30);
    EXPECT_EQ(game.treasury[2], 30);
    EXPECT_TRUE(seen.eliminated);
    EXPECT_EQ(seen.homeLand, 0);
    EXPECT_EQ(seen.ledger, "");
    EXPECT_EQ(seen.newPostsAfterBosPlace, "");
    EXPECT_EQ(seen.secondPlayerShown, "");
}

}  // namespace
