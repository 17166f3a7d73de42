// Troop movement between neighbouring lands of the player.

#include <gtest/gtest.h>

#include <map>

#include "tests/turn_fixture.h"

namespace {

// Player 1 holds land 4 (home, 5 soldiers after the first income) and, set
// up by hand, the lands below; player 2's home is land 40.
const std::map<int, int> Start = {{4, 5}, {5, 50}, {6, 60}, {7, 70}, {10, 100}, {42, 0}, {43, 5000}};

// Both home lands come from the setup, while the position hook writes owner and garrison into the
// global game. It rewrites land 4 too, and leaves lands missing from Start untouched, which
// ExpectGarrisons then expects empty and unowned, apart from land 40.
TurnSetup Holdings()
{
    TurnSetup setup;
    setup.homeLands = {4, 40};
    // The hook captures nothing: Start and game live at namespace scope, so it stays valid after
    // this function has returned.
    setup.position = [] {
        for (auto [land, soldiers] : Start) {
            game.owner[land] = 1;
            game.garrison[land] = soldiers;
        }
    };
    return setup;
}

// Every land's garrison is as at the start but for the changes given, and
// every owner is unchanged.
void ExpectGarrisons(const std::map<int, int>& changed, const std::string& why)
{
    for (LandId l = 1; l <= NumLands; ++l) {
        // Membership in Start decides, not the number of soldiers: land 42 is held with 0 soldiers
        // and still has to belong to player 1.
        int expected = Start.count(l) ? Start.at(l) : (l == 40 ? 5 : 0);
        // The changes are final counts, not differences: one soldier leaving land 7 is written {7,
        // 69}.
        if (changed.count(l)) expected = changed.at(l);
        EXPECT_EQ(game.garrison[l], expected) << why << ": land " << l;
        // The changes play no part here, so a land emptied by a move must keep its owner.
        EXPECT_EQ(game.owner[l], Start.count(l) ? 1 : (l == 40 ? 2 : 0)) << why << ": owner of " << l;
    }
}

const std::vector<ScreenText> SourcePrompt = {{1, 1, "I vilket land finns"}, {1, 20, "soldaterna ? "}};
const std::vector<ScreenText> DestinationPrompt = {{1, 1, "Till vilket land ska"}, {1, 20, "soldaterna ? "}};

// The prompt is taken by value, so the shared constants stay as they are while the message is
// added to the copy.
std::vector<ScreenText> With(std::vector<ScreenText> prompt, const std::vector<ScreenText>& more)
{
    prompt.insert(prompt.end(), more.begin(), more.end());
    return prompt;
}

const std::vector<ScreenText> NotYours = {{1, 60, "Inte ditt land."}, {1, 80, "Tryck Knapp"}};

// A land is one digit and Enter, or two keys and a third that is ignored. A key that is no digit
// counts as 0, so "a5x" is land 5. Only the joined keys matter: in "1a" + "x4\r" the x still
// closes the source, 10, and "4\r" is the destination.
TEST(MovementTest, LandsAsTyped)
{
    const struct {
        std::string source, destination;
        int from, to;
    } cases[] = {
        {"7\r", "6\r", 7, 6},  {"07x", "6\r", 7, 6},  {"43x", "42\r", 43, 42}, {"a5x", "6\r", 5, 6},
        {"1a", "x4\r", 10, 4}, {"7\r", "06x", 7, 6},  {"7\r", "q6x", 7, 6},
    };
    for (const auto& c : cases) {
        // '3' picks the order, "1\r" moves one soldier and 'n' declines another move. The first
        // case thus types 3, 7, Enter, 6, Enter, 1, Enter, n and takes land 7 from 70 to 69 and
        // land 6 from 60 to 61.
        const std::string keys = "3" + c.source + c.destination + "1\r" + "n";
        TurnRun run = PlayTurn(keys, Holdings());
        EXPECT_TRUE(run.nextTurn) << keys;
        ExpectGarrisons({{c.from, Start.at(c.from) - 1}, {c.to, Start.at(c.to) + 1}}, keys);
    }
}

// The count ends at Enter or at its fourth digit: "1234" needs no Enter and leaves 5000 - 1234 =
// 3766 in land 43. Too high a count is refused, 'k' answers the message and the count is asked
// again. Esc drops the count and leads back to the source prompt, so those cases type both lands
// anew.
TEST(MovementTest, CountsAsTypedAndChecked)
{
    const struct {
        const char* why;
        // The literals are split after \x1b because a hex escape takes in every hex digit that
        // follows: "\x1b7" would be one escape, not Esc and 7.
        std::string keys;
        // Empty when no soldier changes place. In the last case 50 join the 60 in land 6, and all
        // 110 go on to the 70 in land 7, giving 180.
        std::map<int, int> changed;
    } cases[] = {
        {"all soldiers", "7\r6\r" "70\r" "n", {{7, 0}, {6, 130}}},
        {"more than there are, then all", "7\r6\r" "71\r" "k" "70\r" "n", {{7, 0}, {6, 130}}},
        {"from an empty land only 0", "42\r43\r" "1\r" "k" "0\r" "n", {}},
        {"four digits end the count", "43\r42\r" "1234" "n", {{43, 3766}, {42, 1234}}},
        {"one digit and Enter", "7\r6\r" "5\r" "n", {{7, 65}, {6, 65}}},
        {"Esc as first key of the count", "7\r6\r" "\x1b" "7\r6\r1\r" "n", {{7, 69}, {6, 61}}},
        {"Esc as third key of the count", "7\r6\r" "12\x1b" "7\r6\r1\r" "n", {{7, 69}, {6, 61}}},
        {"Esc as fourth key of the count", "7\r6\r" "123\x1b" "7\r6\r1\r" "n", {{7, 69}, {6, 61}}},
        {"q in the count is 0", "7\r6\r" "q\r" "n", {}},
        {"moved soldiers move on", "5\r6\r" "50\r" "J" "6\r7\r" "110\r" "n", {{5, 0}, {6, 0}, {7, 180}}},
    };
    for (const auto& c : cases) {
        TurnRun run = PlayTurn("3" + c.keys, Holdings());
        EXPECT_TRUE(run.nextTurn) << c.why;
        ExpectGarrisons(c.changed, c.why);
    }
}

// Refused lands: the message under the prompt, a key, the message erased and
// the same land asked again; lands that are no neighbours start the order
// again at the source prompt without a word.
TEST(MovementTest, RefusedLands)
{
    const struct {
        const char* why;
        std::string before, entry;
        // The menu area once the entry is typed, and after one key more. Where no message appears,
        // that extra key is already the first digit of the new source, and the prompt must still
        // look the same.
        std::vector<ScreenText> shown, then;
        // After a refused destination the source is kept, so only "6\r1\r" follows the 'k'. Every
        // case ends with the same move of one soldier from 7 to 6.
        std::string rest;
    } cases[] = {
        {"source 44", "", "44x", With(SourcePrompt, NotYours), SourcePrompt, "k" "7\r6\r1\r" "n"},
        {"source of nobody", "", "12\r", With(SourcePrompt, NotYours), SourcePrompt, "k" "7\r6\r1\r" "n"},
        {"source of player 2", "", "40\r", With(SourcePrompt, NotYours), SourcePrompt, "k" "7\r6\r1\r" "n"},
        {"source 0", "", "0\r", With(SourcePrompt, NotYours), SourcePrompt, "k" "7\r6\r1\r" "n"},
        {"destination of nobody", "7\r", "12\r", With(DestinationPrompt, NotYours), DestinationPrompt, "k" "6\r1\r" "n"},
        {"destination 99", "7\r", "99x", With(DestinationPrompt, NotYours), DestinationPrompt, "k" "6\r1\r" "n"},
        {"own land, no neighbour", "7\r", "43\r", SourcePrompt, SourcePrompt, "7\r6\r1\r" "n"},
        {"the source itself", "7\r", "7\r", SourcePrompt, SourcePrompt, "7\r6\r1\r" "n"},
    };
    for (const auto& c : cases) {
        const std::string keys = "3" + c.before + c.entry + c.rest;
        // Shots are numbered by the keys already taken: the order key, those before and the entry.
        // For "12\r" as source that is 1 + 0 + 3 = 4, the screen on which 'k' is awaited.
        const std::size_t at = 1 + c.before.size() + c.entry.size();
        TurnRun run = PlayTurn(keys, Holdings(), {at, at + 1});
        EXPECT_EQ(MenuAreaDiff(run.shots.at(at), Texts(c.shown)), "") << c.why;
        EXPECT_EQ(MenuAreaDiff(run.shots.at(at + 1), Texts(c.then)), "") << c.why;
        EXPECT_TRUE(run.nextTurn) << c.why;
        ExpectGarrisons({{7, 69}, {6, 61}}, c.why);
    }
}

TEST(MovementTest, ScreensOfTheCountAndTheQuestion)
{
    const std::string keys = "3" "7\r6\r" "71\r" "k" "1\r" "n";
    // Counted from 0, key 5 is the first digit of the count, key 8 the 'k', key 9 the new count
    // and key 11 the 'n', so each shot shows the screen that key answers.
    TurnRun run = PlayTurn(keys, Holdings(), {5, 8, 9, 11});
    const Page count = Texts({{1, 1, "Antal Soldater ? "}});
    // The drawing order is part of the expected picture: the bar goes over the prompt, and the
    // message comes after the bar.
    const Page fewer = Drawn([] {
        DrawTexts({{1, 1, "Antal Soldater ? "}});
        Bar(1, 1, 170, 30);
        DrawTexts({{1, 20, "Mindre soldater, tack..."}, {1, 40, "Tryck Knapp"}});
    });
    const Page question = Texts({{1, 1, "Vill du flytta mer (J/N) ?"}});
    EXPECT_EQ(MenuAreaDiff(run.shots.at(5), count), "");
    EXPECT_EQ(MenuAreaDiff(run.shots.at(8), fewer), "");
    EXPECT_EQ(MenuAreaDiff(run.shots.at(9), count), "");
    EXPECT_EQ(MenuAreaDiff(run.shots.at(11), question), "");
    // "Okej" holds the game for one second between the count and the question.
    EXPECT_EQ(run.times[11] - run.times[10], 1000);
    EXPECT_EQ(run.times[10] - run.times[9], 0);
    EXPECT_TRUE(run.nextTurn);
}

// Esc goes back to the order menu only before the first move of the order;
// otherwise to the source prompt.
TEST(MovementTest, EscLeadsBack)
{
    const Page menu = Texts(OrderMenu);
    const Page source = Texts(SourcePrompt);
    const struct {
        const char* why;
        std::string keys;
        std::size_t at;  // the key after the Esc
        // Refers to the two pages above, which must outlive the table.
        const Page& shown;
        // A move of 0 counts as a first move too. In both cases after a move the '5' is therefore
        // land 5 at the source prompt, whereas on the order menu it passes the turn.
        std::map<int, int> changed;
    } cases[] = {
        {"Esc first at the source", "3\x1b" "5", 2, menu, {}},
        {"Esc second at the source", "37\x1b" "5", 3, menu, {}},
        {"Esc as the ignored third key", "343\x1b" "5", 4, menu, {}},
        {"Esc after a refused source", "344xk\x1b" "5", 6, menu, {}},
        {"Esc at the destination, then at the source", "37\r\x1b" "\x1b" "5", 4, source, {}},
        {"Esc at the source after a move", "37\r6\r1\r" "J" "\x1b" "5\r6\r1\r" "n", 9, source, {{7, 69}, {6, 62}, {5, 49}}},
        {"Esc after a move of 0", "37\r6\r0\r" "J" "\x1b" "5\r6\r1\r" "n", 9, source, {{6, 61}, {5, 49}}},
    };
    for (const auto& c : cases) {
        TurnRun run = PlayTurn(c.keys, Holdings(), {c.at});
        EXPECT_EQ(MenuAreaDiff(run.shots.at(c.at), c.shown), "") << c.why;
        EXPECT_TRUE(run.nextTurn) << c.why;
        ExpectGarrisons(c.changed, c.why);
    }
}

// J asks for another move in every language, and so does the letter of the
// language's own yes (Y in English), in either case; any other key ends the
// turn. In Swedish, Y is no.
TEST(MovementTest, JAndTheLanguagesYesAskForAnotherMove)
{
    const struct {
        const char* language;
        const char* more;
        const char* done;
    } cases[] = {
        {"", "Jj", "nNyY\x1bqx\r"},
        {"en", "JjYy", "nN\x1bqx\r"},
    };
    for (const auto& c : cases) {
        const InLanguage chosen(c.language);
        for (const char* answers : {c.more, c.done})
            for (const char answer : std::string_view(answers)) {
                // This compares pointers, not text, which works because answers is a copy of one
                // of the two.
                const bool more = answers == c.more;
                // A yes is proved by a second move of 2 back from 6 to 7: land 7 ends at 70 - 1 +
                // 2 = 71 and land 6 at 60 + 1 - 2 = 59. The explicit std::string is needed, since
                // adding a char to a literal would only shift its pointer.
                const std::string keys = std::string("3" "7\r6\r1\r") + answer + (more ? "6\r7\r2\r" "n" : "");
                const std::string why = std::string(c.language) + " " + answer;
                TurnRun run = PlayTurn(keys, Holdings());
                EXPECT_TRUE(run.nextTurn) << why;
                EXPECT_EQ(run.out.exitCode, 1) << why;
                ExpectGarrisons(more ? std::map<int, int>{{7, 71}, {6, 59}} : std::map<int, int>{{7, 69}, {6, 61}}, why);
            }
    }
}

// 'q' quits only as the first key of a source entry.
TEST(MovementTest, QuitsOnlyAtTheFirstKeyOfASource)
{
    const struct {
        const char* why;
        // Away from the first key, q is a digit 0: "4qx" is land 40, which is refused and needs
        // the 'k', and "q6x" is land 6.
        std::string keys;
        bool quits;
    } cases[] = {
        {"first key of the order", "3q", true},
        {"after a refused source", "344xkq", true},
        {"after a move", "37\r6\r1\rJq", true},
        {"second key of the source", "34qx" "k" "7\r6\r1\rn", false},
        {"capital Q", "3Q7x" "6\r1\rn", false},
        {"at the destination", "37\rq6x" "1\rn", false},
    };
    for (const auto& c : cases) {
        TurnRun run = PlayTurn(c.keys, Holdings());
        EXPECT_EQ(run.out.exitCode, 1) << c.why;
        EXPECT_EQ(run.out.text, "") << c.why << ": no farewell";
        // The exit code is 1 in all cases, so only this tells quitting from a turn that ended.
        EXPECT_EQ(run.nextTurn, !c.quits) << c.why;
        if (c.quits) {
            // The q is the last key of each quitting case, so "3q" must give exactly two times.
            EXPECT_EQ(run.times.size(), c.keys.size()) << c.why << ": nothing read after the q";
        }
    }
}

}  // namespace
