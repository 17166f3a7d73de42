// The espionage menu through the whole program: three players, AB at home in
// land 20, CD in 33 and EF in 41. Every run opens the espionage menu from the
// first player's order menu ("22") and sets the scene there.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "tests/harness.h"
#include "ui/headless/headless.h"

namespace {

// Plays key scripts through the whole program to check how spies are bought, posted, asked for
// reports and called home. Play starts a three-player game, writes a Scene into the global game
// state just before the menu is opened, and notes the virtual time at the keys that follow. The
// tests then compare that global state, the printed text and the length of the pauses with what a
// case expects. Since the state is shared between runs, a case has to be checked before the next
// Play.
const std::string Start = StartKeys({"AB", "CD", "EF"}, {20, 33, 41});

// What player 1 has when the menu opens. The defaults are enough for buying or posting a spy, so a
// case names just what it changes.
struct Scene {
    int treasury = 10;
    int spies = 3;
    // Land numbers of two digits each, joined without a separator: "1007" is one spy in 10 and one
    // in 7. A spy posted this turn is entered here and in newPosts.
    std::string posts;
    // The posts made this turn, in the same form. A land listed here gives no report until the
    // list is emptied by the next turn.
    std::string newPosts;
    // Runs after the four values above are set, for changes to lands or other players; may be left
    // empty.
    std::function<void()> more;
};

// clock[0] belongs to the first key after "22", so clock[i] is the time at keys[i], and
// clock[keys.size()] is the time at the extra key Play adds.
struct Played {
    Outcome out;
    std::vector<std::int64_t> clock;  // the virtual time at each key after "22"

    // The time from key `from` to key `to`: 1000 ms of "Okej" when the action
    // between them was done, 0 when it was refused in silence.
    std::int64_t Pause(std::size_t from, std::size_t to) const { return clock.at(to) - clock.at(from); }
};

// Plays "22" and then `keys` (and one more key, so that the last action is
// seen to end) from the first player's order menu.
Played Play(const Scene& scene, const std::string& keys)
{
    Played played;
    // The count of keys taken before the first one of `keys`: the start script and the two of
    // "22".
    const std::size_t first = Start.size() + 2;
    played.out = RunProgramWith({.keys = Start + "22" + keys + "?", .beforeKey = [&](std::size_t taken) {
                                     // The start script has been taken and the first "2" has not,
                                     // so the new game is already set up and cannot overwrite the
                                     // scene.
                                     if (taken == Start.size()) {
                                         game.treasury[1] = scene.treasury;
                                         game.spiesAtHome[1] = scene.spies;
                                         game.spyPosts[1] = scene.posts;
                                         game.newSpyPosts[1] = scene.newPosts;
                                         if (scene.more) scene.more();
                                     }
                                     if (taken >= first) played.clock.push_back(HeadlessElapsedMs());
                                 }});
    return played;
}

std::string Lines(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "\r\n";
    return s;
}

// Fills a post list up to a limit: Posts(126, "05") is 126 spies in land 5, 252 characters.
std::string Posts(int count, const std::string& code)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += code;
    return s;
}

TEST(EspionageTest, BuyingSpies)
{
    struct Case {
        const char* what;
        int treasury;
        std::string keys;
        int treasuryAfter;
        int spiesAfter;
    };
    // A spy costs 3 gold: eight cost 24, which leaves 2 of 26 and makes 3 + 8 = 11 spies. Nine
    // would cost 27 and are refused whole, not cut down to what the gold allows.
    const Case cases[] = {
        {"nine for 27 gold of 26", 26, "19", 26, 3},
        {"eight for 24 gold of 26", 26, "18", 2, 11},
        {"one for all the gold", 3, "11", 0, 4},
        {"0 cancels", 26, "10", 26, 3},
        {"a letter cancels", 26, "1a", 26, 3},
    };
    for (const Case& c : cases) {
        Played p = Play({.treasury = c.treasury}, c.keys);
        EXPECT_EQ(game.treasury[1], c.treasuryAfter) << c.what;
        EXPECT_EQ(game.spiesAtHome[1], c.spiesAfter) << c.what;
        // A purchase always costs gold here, so an unchanged treasury marks the refused and
        // cancelled cases.
        bool done = c.treasuryAfter != c.treasury;
        EXPECT_EQ(p.Pause(0, 2), done ? 1000 : 0) << c.what;
        EXPECT_EQ(p.out.printed, "") << c.what;
    }
}

TEST(EspionageTest, PostingASpy)
{
    auto formerHome = [] {
        // EF is out; the castle in 41 was taken by CD.
        game.eliminated[3] = true;
        // With no home land left to EF, 41 counts as an ordinary land although CD owns it. The
        // case where CD owns its own home 33 shows the contrast: being a home is what refuses a
        // spy, not the owner.
        game.homeLand[3] = 0;
        game.owner[41] = 2;
    };
    struct Case {
        const char* what;
        Scene scene;
        std::string keys;
        std::string postsAfter;  // empty: refused
    };
    // "43x" succeeds like "10\r", so the key after two digits need not be Enter, while a single
    // digit is ended by it and stored with a leading zero. The limit of 127 posts holds for each
    // of the two lists on its own: a full newPosts refuses even when posts is empty.
    const Case cases[] = {
        {"land 10", {}, "10\r", "10"},
        {"land 7", {}, "7\r", "07"},
        {"a land with a spy already", {.posts = "07"}, "7\r", "0707"},
        {"land 43", {}, "43x", "43"},
        {"a former home land", {.more = formerHome}, "41\r", "41"},
        {"the own home land", {}, "20\r", ""},
        {"another player's home land", {}, "33\r", ""},
        {"another player's home land, all of it his", {.more = [] { game.owner[33] = 2; }}, "33\r", ""},
        {"land 44", {}, "44\r", ""},
        {"0 first cancels", {}, "0", ""},
        {"a letter second cancels", {}, "4x", ""},
        {"no gold", {.treasury = 0}, "10\r", ""},
        {"no spy at home", {.spies = 0}, "10\r", ""},
        {"the 127th post", {.posts = Posts(126, "05")}, "7\r", Posts(126, "05") + "07"},
        {"a 128th post", {.posts = Posts(127, "05")}, "7\r", ""},
        {"a 128th post of this turn", {.newPosts = Posts(127, "05")}, "7\r", ""},
    };
    for (const Case& c : cases) {
        Played p = Play(c.scene, "2" + c.keys);
        bool done = !c.postsAfter.empty();
        std::string before = c.scene.posts;
        std::string newBefore = c.scene.newPosts;
        EXPECT_EQ(game.spyPosts[1], done ? c.postsAfter : before) << c.what;
        // The last two characters of postsAfter are the post just made: "0707" gives "07", which
        // must also be added to this turn's list.
        EXPECT_EQ(game.newSpyPosts[1], done ? newBefore + c.postsAfter.substr(c.postsAfter.size() - 2) : newBefore)
            << c.what;
        // A posting costs 1 gold and takes one spy from home; a refusal takes neither.
        EXPECT_EQ(game.treasury[1], c.scene.treasury - (done ? 1 : 0)) << c.what;
        EXPECT_EQ(game.spiesAtHome[1], c.scene.spies - (done ? 1 : 0)) << c.what;
        EXPECT_EQ(p.Pause(0, 1 + c.keys.size()), done ? 1000 : 0) << c.what;
    }
}

// The expected printout, byte for byte. \x86 is the letter å in the DOS code page 437. The first
// line end after the garrison closes its line, and the other eleven are blank lines.
std::string SpyReport(int land, int gold, int recruits, int garrison)
{
    return "\r\nRapport fr\x86n land nr " + std::to_string(land) + ".\r\n\r\nAntal guld i skatt : " +
           std::to_string(gold) + "\r\nAntal soldater i skatt : " + std::to_string(recruits) +
           "\r\nAntal soldater i detta land : " + std::to_string(garrison) + "\r\n" + Lines(11);
}

TEST(EspionageTest, SpiesReportFromTheNextTurnOn)
{
    // Round 1: AB posts spies to 10 and 7 and asks both for reports in vain,
    // leaves the menus and passes; CD and EF pass. Round 2 begins with a key
    // at the ledger; AB asks again.
    const std::string round1 = "2" "10\r" "2" "7\r" "3" "10\r" "3" "7\r" "5" "3" "5" "5" "5";
    const std::string round2 = " " "22" "3" "10\r" "3" "7\r";
    // The two lands hold different amounts, so a report that mixed them up would show.
    Played p = Play({.treasury = 10, .spies = 2,
                     .more =
                         [] {
                             game.landGold[7] = 3;
                             game.landRecruits[7] = 2;
                             game.landGold[10] = 5;
                             game.landRecruits[10] = 1;
                         }},
                    round1 + round2);
    EXPECT_EQ(p.out.exitCode, KeysExhaustedStatus);
    // Just the two reports of round 2 are printed; the requests of round 1 left nothing on the
    // paper.
    EXPECT_EQ(p.out.printed, SpyReport(10, 5, 1, 0) + SpyReport(7, 3, 2, 0));
    // Spelled out once in full, so that a mistake in SpyReport cannot hide by appearing on both
    // sides.
    EXPECT_EQ(p.out.printed.substr(SpyReport(10, 5, 1, 0).size()),
              "\r\n"
              "Rapport fr\x86n land nr 7.\r\n"
              "\r\n"
              "Antal guld i skatt : 3\r\n"
              "Antal soldater i skatt : 2\r\n"
              "Antal soldater i detta land : 0\r\n" +
                  Lines(11));
    EXPECT_EQ(game.spyPosts[1], "1007");
    // The new turn emptied this list, which is what lets both spies report.
    EXPECT_EQ(game.newSpyPosts[1], "");
    EXPECT_EQ(game.spiesAtHome[1], 0);
}

TEST(EspionageTest, ReportsThatAreRefused)
{
    struct Case {
        const char* what;
        Scene scene;
        std::string keys;
    };
    // One spy posted this turn silences the land even for an older spy in it. "0112" contains the
    // characters 11, but across two pairs, so a plain text search would find a spy that is not
    // there. Land 44 is refused even with a post entered for it.
    const Case cases[] = {
        {"no spy in the land", {.posts = "0533"}, "12\r"},
        {"posts are pairs: 0112 holds no 11", {.posts = "0112"}, "11\r"},
        {"a spy posted this turn, an older one too", {.posts = "1212", .newPosts = "12"}, "12\r"},
        {"land 44", {.posts = "44"}, "44\r"},
        {"0 first cancels", {.posts = "05"}, "0"},
    };
    for (const Case& c : cases) {
        Played p = Play(c.scene, "3" + c.keys);
        EXPECT_EQ(p.out.printed, "") << c.what;
        EXPECT_EQ(p.Pause(0, 1 + c.keys.size()), 0) << c.what;
        EXPECT_EQ(game.spyPosts[1], c.scene.posts) << c.what;
    }
}

TEST(EspionageTest, ReportsNeedNoOkejAndCostNothing)
{
    Played p = Play({.treasury = 0, .posts = "0533"}, "3" "33\r");
    const std::string head = "\r\nRapport fr\x86n land nr 33.\r\n";
    // Only the heading is compared, since the scene does not set what land 33 holds.
    EXPECT_EQ(p.out.printed.substr(0, head.size()), head);
    // Four keys are played, "3", "3", "3" and Enter, so index 4 is the extra key after the report.
    EXPECT_EQ(p.Pause(0, 4), 0);
    EXPECT_EQ(game.treasury[1], 0);
    EXPECT_EQ(game.spyPosts[1], "0533");
}

TEST(EspionageTest, CallingASpyHome)
{
    struct Case {
        const char* what;
        std::string posts;
        std::string keys;
        std::string postsAfter;
        bool done;
    };
    // One pair is removed per call, the first that matches: calling 5 from "051205" leaves "1205",
    // not "0512".
    const Case cases[] = {
        {"one of two in 12", "1212", "12\r", "12", true},
        {"the first post found, the rest in order", "051205", "5\r", "1205", true},
        {"the last post", "051233", "33\r", "0512", true},
        {"posts are pairs: 0112 holds no 11", "0112", "11\r", "0112", false},
        {"no spy there", "0512", "7\r", "0512", false},
        {"land 44", "44", "44\r", "44", false},
        {"a letter cancels", "05", "x", "05", false},
    };
    for (const Case& c : cases) {
        Played p = Play({.spies = 1, .posts = c.posts}, "4" + c.keys);
        EXPECT_EQ(game.spyPosts[1], c.postsAfter) << c.what;
        EXPECT_EQ(game.spiesAtHome[1], c.done ? 2 : 1) << c.what;
        // Calling a spy home is free, done or refused; 10 is the scene's default treasury.
        EXPECT_EQ(game.treasury[1], 10) << c.what;
        EXPECT_EQ(p.Pause(0, 1 + c.keys.size()), c.done ? 1000 : 0) << c.what;
    }
}

TEST(EspionageTest, CallingHomeASpyPostedThisTurn)
{
    // An older spy is in 12 already; a new one goes there and comes straight
    // back. The gold stays spent, and 12 cannot report for the rest of the turn.
    Played p = Play({.treasury = 5, .spies = 1, .posts = "12"}, "2" "12\r" "4" "12\r" "3" "12\r");
    EXPECT_EQ(game.treasury[1], 4);
    EXPECT_EQ(game.spiesAtHome[1], 1);
    EXPECT_EQ(game.spyPosts[1], "12");
    // The recall takes the pair out of spyPosts but leaves this turn's entry, and that entry is
    // why the older spy in 12 stays silent.
    EXPECT_EQ(game.newSpyPosts[1], "12");
    EXPECT_EQ(p.out.printed, "");
}

}  // namespace
