// The title screen and its clock, seen from the start of the program.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/drawing.h"
#include "tests/harness.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"
#include "ui/title.h"

namespace {

constexpr std::int64_t At(int h, int m, int s, int ms = 0) { return ((h * 60LL + m) * 60 + s) * 1000 + ms; }

struct Point {
    int x, y;
};

// Page 1 as it stands when the title's key is about to be handed over.
Page TitleAsShown(std::int64_t startMs, int keyIntervalMs = 0, std::uint64_t* frames = nullptr)
{
    Page shown{};
    RunProgramWith({.keys = " ", .startMs = startMs, .keyIntervalMs = keyIntervalMs, .beforeKey = [&](std::size_t n) {
                        if (n != 0) return;
                        shown = surface.pages[1];
                        if (frames) *frames = HeadlessFramesShown();
                    }});
    return shown;
}

// A hand ends at the point: the point is lit and no neighbour farther from
// the centre is.
std::string HandEndsAt(const Page& page, Point end)
{
    if (!Lit(page, end.x, end.y)) return "the end point is not lit";
    auto distance = [](int x, int y) { return (x - 120) * (x - 120) + (y - 260) * (y - 260); };
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int x = end.x + dx, y = end.y + dy;
            if (distance(x, y) > distance(end.x, end.y) && Lit(page, x, y))
                return "lit beyond the end at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return {};
}

TEST(TitleScreenTest, TextsDialAndPrompt)
{
    Page page = TitleAsShown(At(10, 20, 30));
    Page texts = Drawn([] {
        TextAt(TriplexFont, 2, 600, 1, "Ver 2.01");
        TextAt(GothicFont, 5, 100, 90, "============");
        TextAt(GothicFont, 5, 100, 70, "Vornadeli");
        TextAt(TriplexFont, 2, 400, 300, "Made by Vantrel");
        TextAt(TriplexFont, 1, 100, 150, "Press any key !!");
    });
    // Everything but the clock in the lower left is these texts.
    EXPECT_EQ(PageDiff(page, texts, 0, 0, 719, 199), "");
    EXPECT_EQ(PageDiff(page, texts, 300, 200, 719, 347), "");

    // The first pixels of the dial, and the last two, at t = 6.3 and 6.4.
    for (Point p : {Point{197, 265}, Point{196, 270}, Point{194, 275}, Point{197, 261}, Point{197, 266}})
        EXPECT_TRUE(Lit(page, p.x, p.y)) << p.x << ", " << p.y;
    // The dial reaches from x = 43 to 197 and from y = 210 to 310.
    EXPECT_GT(CountLitIn(page, 43, 200, 43, 320), 0);
    EXPECT_GT(CountLitIn(page, 197, 200, 197, 320), 0);
    EXPECT_GT(CountLitIn(page, 30, 210, 210, 210), 0);
    EXPECT_GT(CountLitIn(page, 30, 310, 210, 310), 0);
    EXPECT_EQ(CountLitIn(page, 0, 200, 42, 347), 0);
    EXPECT_EQ(CountLitIn(page, 198, 200, 299, 347), 0);
    EXPECT_EQ(CountLitIn(page, 0, 200, 299, 209), 0);
    EXPECT_EQ(CountLitIn(page, 0, 311, 299, 347), 0);
    // The clock mark below the centre.
    Page mark = Drawn([] { TextAt(TriplexFont, 2, 98, 270, "VELM"); });
    EXPECT_EQ(PageDiff(page, mark, 98, 268, 115, 295), "");
}

TEST(TitleScreenTest, HandsEndWhereTheTimeSays)
{
    struct Case {
        std::int64_t time;
        Point end;
        const char* what;
    };
    // The other hands point elsewhere at each of these times.
    const Case cases[] = {
        {At(10, 20, 0), {120, 215}, "second 0"},    {At(10, 20, 15), {190, 260}, "second 15"},
        {At(10, 20, 30), {120, 305}, "second 30"},  {At(10, 20, 45), {50, 260}, "second 45"},
        {At(3, 0, 30), {170, 260}, "hour at 3:00"}, {At(0, 1, 30), {120, 228}, "hour at 0:00"},
        {At(12, 1, 30), {120, 228}, "hour at 12:00"}, {At(9, 30, 15), {72, 252}, "hour at 9:30"},
        {At(10, 20, 30), {82, 239}, "hour at 10:20"}, {At(9, 31, 15), {113, 305}, "minute 31"},
    };
    for (const Case& c : cases) EXPECT_EQ(HandEndsAt(TitleAsShown(c.time), c.end), "") << c.what;
}

TEST(TitleScreenTest, RedrawsOnceASecondAndErasesTheOldSecondHand)
{
    std::uint64_t frames = 0;
    // Seconds 0, 1 and 2 go by before the key.
    Page page = TitleAsShown(At(10, 20, 0), 2500, &frames);
    EXPECT_EQ(HandEndsAt(page, {135, 216}), "") << "second 2";
    EXPECT_FALSE(Lit(page, 127, 215)) << "second 1 erased";
    EXPECT_EQ(CountLitIn(page, 120, 215, 120, 250), 0) << "second 0 erased, all along";
    // About 250 polls went by; the page changed only when a second did.
    EXPECT_LE(frames, 5u);
}

TEST(TitleScreenTest, MinuteAndHourHandsMoveOnAtSecondZero)
{
    // 10:19:59, then 10:20:00: minute 19 and hour figure 309 give way to
    // minute 20 and 310.
    Page page = TitleAsShown(At(10, 19, 59), 1500);
    EXPECT_FALSE(Lit(page, 184, 278)) << "minute 19 erased";
    EXPECT_FALSE(Lit(page, 81, 240)) << "hour 309 erased";
    EXPECT_FALSE(Lit(page, 113, 215)) << "second 59 erased";
    EXPECT_GT(CountLitIn(page, 180, 281, 182, 283), 0) << "minute 20";
    EXPECT_EQ(HandEndsAt(page, {82, 239}), "") << "hour 310";
    EXPECT_EQ(HandEndsAt(page, {120, 215}), "") << "second 0";
}

TEST(TitleScreenTest, OldMinuteAndHourHandsStayAtOtherSeconds)
{
    // The hands of minute 30 and of hour figure 284 stand on the page when
    // the clock starts at 9:31:58; seconds 58 and 59 leave them alone.
    ResetPlatform();
    ConfigureHeadless({.keys = " ", .startMs = At(9, 31, 58), .keyIntervalMs = 1500});
    auto oldHands = [] {
        SetActivePage(1);
        Line(120, 260, 120, 305);
        Line(120, 260, 71, 252);
    };
    oldHands();
    Page before = Drawn(oldHands);
    TitleScreen();
    EXPECT_EQ(HeadlessElapsedMs(), 1500);
    int kept = 0, lost = 0;
    for (int y = 240; y < ScreenHeight; ++y)
        for (int x = 0; x < 200; ++x) {
            if (!Lit(before, x, y) || (std::abs(x - 120) <= 3 && std::abs(y - 260) <= 3)) continue;
            (GetPixel(1, x, y) ? kept : lost) += 1;
        }
    EXPECT_GT(kept, 60);
    EXPECT_EQ(lost, 0);
}

TEST(TitleScreenTest, KeyAlreadyWaitingEndsItAfterTheFirstPass)
{
    std::int64_t atTitleKey = -1, atNextKey = -1;
    Page page{};
    RunProgramWith({.keys = " 2", .startMs = At(10, 20, 30), .beforeKey = [&](std::size_t n) {
                        if (n == 0) {
                            atTitleKey = HeadlessElapsedMs();
                            page = surface.pages[1];
                        } else {
                            atNextKey = HeadlessElapsedMs();
                            // What the title leaves set for the rest of the game.
                            EXPECT_EQ(surface.lineStyle, SolidLine);
                            EXPECT_EQ(surface.lineThickness, 3);
                        }
                    }});
    EXPECT_EQ(atTitleKey, 0);
    EXPECT_EQ(atNextKey, 0);
    EXPECT_EQ(HandEndsAt(page, {120, 305}), "");
}

TEST(TitleScreenTest, ExtendedKeyEndsItWithItsFirstCode)
{
    // The second code of the key is the next key read: here, the number of
    // players.
    std::string keys("\0003", 2);
    Outcome out = RunProgramWith({.keys = keys});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(game.numPlayers, 3);
}

}  // namespace
