// Long games: thousands of rounds in which treasuries and garrisons pass
// 32,767. The ledger shows the figures, the state holds them and the land
// report prints them, and no sum ever wraps.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/state.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "ui/graph.h"

namespace {

constexpr std::int32_t Top = std::numeric_limits<std::int32_t>::max();

const std::string Start = StartKeys({"AB", "CD"}, {7, 20});

// The ledger page's figures of a slot as the game's own text routine draws
// them at their places; empty when the page shows exactly those.
std::string LedgerFigures(const Page& ledger, int incomeX, int incomeY, int savingsX, int savingsY, std::int32_t income,
                          std::int32_t savings)
{
    Page expected = Drawn([&] {
        SetActivePage(1);
        TextAt(GothicFont, 3, incomeX, incomeY, std::to_string(income));
        TextAt(GothicFont, 3, savingsX, savingsY, std::to_string(savings));
    });
    // From each figure's place to the edge of its column, so that a digit
    // drawn past the erase box counts as well.
    std::string diff = PageDiff(ledger, expected, incomeX, incomeY, incomeX + 189, incomeY + 29);
    return diff.empty() ? PageDiff(ledger, expected, savingsX, savingsY, savingsX + 179, savingsY + 29) : diff;
}

bool Printed(const std::string& printed, const std::string& line)
{
    return printed.find("\r\n" + line + "\r\n") != std::string::npos;
}

// Built with the sanitizers every key costs many times as much: there the
// game is given the figures of its first 6,300 rounds at the start and plays
// the last 700.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Skipped = 6300;
#else
constexpr int Skipped = 0;
#endif

TEST(LongGameTest, SevenThousandRoundsPastTheSixteenBitRange)
{
    // Both players pass round after round; every thousandth round player 2
    // first buys 2,500 soldiers for the home castle. In the last round both
    // print a land report before they pass.
    constexpr int Rounds = 7000;
    constexpr int Bought = 2500;
    auto boughtBefore = [](int round) { return Bought * ((round - 1) / 1000); };
    std::string keys = Start;  // to player 1's order menu in the first round
    for (int round = Skipped + 1; round <= Rounds; ++round) {
        const std::string pass = round == Rounds ? "2135" : "5";
        keys += pass;
        if (round % 1000 == 0) keys += "120\r" + std::to_string(Bought) + "\r";
        keys += pass;
        keys += " ";  // the ledger of the next round
    }

    const std::size_t firstTurn = Start.size();
    int round = Skipped + 1, wrong = 0;
    Page lastLedger{};
    Outcome out = RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t taken) {
                                      if (taken == firstTurn) {
                                          game.treasury[1] = 6 * round;
                                          game.garrison[7] = 5 * round;
                                          game.treasury[2] = 6 * round - boughtBefore(round);
                                          game.garrison[20] = 5 * round + boughtBefore(round);
                                      }
                                      if (taken <= firstTurn || surface.visualPage != 1) return;
                                      // The income phase of the next round: the figures as the rounds say.
                                      ++round;
                                      if (game.treasury[1] != 6 * round || game.garrison[7] != 5 * round ||
                                          game.treasury[2] != 6 * round - boughtBefore(round) ||
                                          game.garrison[20] != 5 * round + boughtBefore(round))
                                          ++wrong;
                                      if (round == Rounds + 1) lastLedger = surface.pages[1];
                                  }});
    ASSERT_EQ(out.exitCode, KeysExhaustedStatus);
    ASSERT_EQ(round, Rounds + 1);
    EXPECT_EQ(wrong, 0);

    // The ledger of round 7001, and what the game holds then.
    const int bought = 7 * Bought;
    EXPECT_EQ(LedgerFigures(lastLedger, 260, 70, 240, 100, 6, 42006), "");
    EXPECT_EQ(LedgerFigures(lastLedger, 260, 170, 240, 200, 6, 42006 - bought), "");
    EXPECT_EQ(game.treasury[1], 42006);
    EXPECT_EQ(game.garrison[7], 35005);
    EXPECT_EQ(game.treasury[2], 42006 - bought);
    EXPECT_EQ(game.garrison[20], 35005 + bought);

    // The reports of round 7000.
    EXPECT_TRUE(Printed(out.printed, "Du har 42000 guld.")) << out.printed;
    EXPECT_TRUE(Printed(out.printed, "Antal soldater i detta land : 35000"));
    EXPECT_TRUE(Printed(out.printed, "Du har " + std::to_string(42000 - bought) + " guld."));
    EXPECT_TRUE(Printed(out.printed, "Antal soldater i detta land : " + std::to_string(35000 + bought)));
}

// At the top of the 32-bit range recruiting and income stop at
// 2,147,483,647 instead of turning negative, and the ledger and the printer
// show that figure.
TEST(LongGameTest, SumsStopAtTheTopOfTheirRange)
{
    std::string keys = Start;
    keys += "17\r9999\r5";  // player 1 buys 9,999 soldiers for a full castle, then passes
    keys += "5";  // player 2 passes
    keys += " ";  // round 2: the income on top
    keys +=
        "2135"
        "2135";  // both print a land report and pass
    const std::size_t firstTurn = Start.size();
    int ledgers = 0;
    Page ledger{};
    Outcome out = RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t taken) {
                                      if (taken == firstTurn) {
                                          game.treasury[1] = 20000;
                                          game.garrison[7] = Top - 5000;
                                          game.treasury[2] = Top - 3;
                                          game.garrison[20] = Top - 2;
                                      }
                                      if (surface.visualPage == 1 && game.homeLand[2] == 20 && ++ledgers == 2)
                                          ledger = surface.pages[1];
                                  }});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(game.treasury[1], 20000 - 9999 + 12);
    EXPECT_EQ(game.garrison[7], Top);
    EXPECT_EQ(game.treasury[2], Top);
    EXPECT_EQ(game.garrison[20], Top);
    EXPECT_EQ(LedgerFigures(ledger, 260, 70, 240, 100, 6, 20000 - 9999 + 6), "");
    EXPECT_EQ(LedgerFigures(ledger, 260, 170, 240, 200, 6, Top), "");
    EXPECT_TRUE(Printed(out.printed, "Du har 10007 guld.")) << out.printed;
    EXPECT_TRUE(Printed(out.printed, "Du har 2147483647 guld."));
    // Lands 7 and 20 in the two reports.
    const std::string full = "\r\nAntal soldater i detta land : 2147483647\r\n";
    std::size_t first = out.printed.find(full);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.printed.find(full, first + 1), std::string::npos);
}

}  // namespace
