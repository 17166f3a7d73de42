// Attack orders: recorded during the turn, fought out after all turns.

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "tests/turn_fixture.h"

namespace {

// Player 1's home is land 4 (neighbours 1, 2, 3, 5, 10, 11), player 2's land
// 7; each has 5 soldiers after the first income.
using Forces = std::map<std::pair<int, int>, int>;  // (land, player) to soldiers

// Walks every land and player rather than the map's entries, so an attack recorded where none was
// expected fails too. A pair missing from the map must hold 0, and an empty map means no attack at
// all. The land is the one attacked, the player the attacker.
void ExpectForces(const Forces& forces, const std::string& why)
{
    for (LandId l = 1; l <= NumLands; ++l)
        for (PlayerId p = 1; p <= MaxPlayers; ++p) {
            auto it = forces.find({l, p});
            EXPECT_EQ(game.attackForce[l][p], it == forces.end() ? 0 : it->second) << why << ": land " << l << ", player " << p;
        }
}

const std::vector<ScreenText> SourcePrompt = {{1, 1, "I vilket land finns"}, {1, 20, "dina soldaterna ? "}, {1, 40, "0 - klar"}};
const std::vector<ScreenText> TargetPrompt = {{1, 1, "Vilket land ska du"}, {1, 20, "anfalla ? "}};

// Takes the prompt by value, so the shared prompt constants stay as they are for the next case.
std::vector<ScreenText> With(std::vector<ScreenText> prompt, const char* message)
{
    prompt.push_back({1, 60, message});
    prompt.push_back({1, 80, "Tryck Knapp"});
    return prompt;
}

TEST(AttackTest, AFirstKeyWithoutADigitEndsTheTurn)
{
    // The "4" put before each key chooses the attack order in the menu; the key itself is the
    // first one of the source prompt. Capital "Q" belongs here with the keys that end the turn,
    // while small "q" at the same spot quits the program.
    for (const std::string key : {"0", "\r", " ", "x", "Q"}) {
        TurnRun run = PlayTurn("4" + key);
        EXPECT_TRUE(run.nextTurn) << key;
        EXPECT_EQ(game.garrison[4], 5) << key;
        ExpectForces({}, key);
    }
}

// An attack is entered as source, target and count. Its soldiers leave the source's garrison at
// once and are added to the target's force, so two attacks on land 5 with 2 and 3 soldiers give 5
// there and leave 0 of 5 at home.
TEST(AttackTest, RecordsUpToTwoAttacks)
{
    // Gives player 1 a second source: land 3 borders land 2 just as land 4 does, so 2 soldiers
    // from one and 12 from the other meet there as 14.
    const auto landThree = [] {
        game.owner[3] = 1;
        game.garrison[3] = 12;
    };
    const struct {
        const char* why;
        // The keys after the menu's "4". Rows with two attacks have no closing "0", since the
        // second attack ends the order by itself, even when the first sent 0 soldiers. A land
        // takes two digits and a third key that is dropped, so "05x" is 5; a count ends at its
        // fourth digit without Return, so "1234" out of 5000 leaves 3766.
        std::string keys;
        Forces forces;
        int home;  // soldiers left in land 4
        // Changes the position before the turn is played; left empty where the fixture's own
        // position will do.
        std::function<void()> position;
    } cases[] = {
        {"one attack, then 0", "4\r5\r3\r" "0", {{{5, 1}, 3}}, 2, {}},
        {"two attacks end the order", "4\r5\r2\r" "4\r5\r3\r", {{{5, 1}, 5}}, 0, {}},
        {"two targets", "4\r5\r1\r" "4\r2\r1\r", {{{5, 1}, 1}, {{2, 1}, 1}}, 3, {}},
        {"one target from two lands", "4\r2\r2\r" "3\r2\r12\r", {{{2, 1}, 14}}, 3, landThree},
        {"an attack of 0 counts", "4\r5\r0\r" "4\r5\r1\r", {{{5, 1}, 1}}, 4, {}},
        {"all soldiers", "4\r5\r5\r" "0", {{{5, 1}, 5}}, 0, {}},
        {"more than there are, then all", "4\r5\r6\r" "k" "5\r" "0", {{{5, 1}, 5}}, 0, {}},
        {"target 0, 5 and a third key", "4\r" "05x" "1\r" "0", {{{5, 1}, 1}}, 4, {}},
        {"q at the target is 0", "4\r" "q5x" "1\r" "0", {{{5, 1}, 1}}, 4, {}},
        {"q in the count is 0", "4\r5\r" "q\r" "0", {}, 5, {}},
        {"four digits end the count", "4\r5\r" "1234" "0", {{{5, 1}, 1234}}, 3766, [] { game.garrison[4] = 5000; }},
    };
    for (const auto& c : cases) {
        TurnSetup setup;
        setup.position = c.position;
        TurnRun run = PlayTurn("4" + c.keys, setup);
        EXPECT_TRUE(run.nextTurn) << c.why;
        ExpectForces(c.forces, c.why);
        EXPECT_EQ(game.garrison[4], c.home) << c.why;
        // Sending the last soldier away does not give up the land: the owner must stay 1 also in
        // the rows that leave 0 at home.
        EXPECT_EQ(game.owner[4], 1) << c.why;
    }
}

TEST(AttackTest, AnyLandOfAnotherMayBeAttacked)
{
    // Player 1 holds land 5 beside player 2's home castle 7; player 1's own
    // land 3 borders 2 and the other way round.
    TurnSetup setup;
    setup.position = [] {
        game.owner[5] = 1;
        game.garrison[5] = 10;
        game.owner[2] = 2;
        game.garrison[2] = 1;
    };
    // Four of land 5's 10 soldiers go to land 7, then one of land 4's 5 goes to land 2, which
    // leaves the 6 and 4 checked below.
    TurnRun run = PlayTurn("4" "5\r7\r4\r" "4\r2\r1\r", setup);
    EXPECT_TRUE(run.nextTurn);
    ExpectForces({{{7, 1}, 4}, {{2, 1}, 1}}, "home castle and a land of player 2");
    EXPECT_EQ(game.garrison[5], 6);
    EXPECT_EQ(game.garrison[4], 4);
    EXPECT_EQ(game.garrison[7], 5) << "the defenders stay until the battle";
}

// Esc goes back to the order menu only before the first attack is recorded;
// otherwise to the source prompt of the same attack.
TEST(AttackTest, EscLeadsBack)
{
    const Page menu = Texts(OrderMenu);
    const Page source = Texts(SourcePrompt);
    // The literals are split after each Esc because a hex escape takes in all hex digits that
    // follow: "\x1b5" would be read as one character, not as Esc and 5.
    const struct {
        const char* why;
        std::string keys;
        // Counted from 0, so it equals the number of keys up to and including the Esc: 4, Esc, 5
        // gives 2. The picture taken there is what the Esc led to.
        std::size_t at;  // the key after the Esc
        // Refers to menu or source above, which must therefore outlive the table.
        const Page& shown;
        // An attack broken off with Esc neither undoes the first one nor uses up the second: 1
        // soldier from the first and 1 from the repeated entry make 2, and the order then ends
        // without a "0".
        Forces forces;
    } cases[] = {
        {"Esc first at the source", "4\x1b" "5", 2, menu, {}},
        {"Esc second at the source", "44\x1b" "5", 3, menu, {}},
        {"Esc as the ignored third key", "443\x1b" "5", 4, menu, {}},
        {"Esc after a refused source", "46\rk\x1b" "5", 5, menu, {}},
        {"Esc at the target", "44\r\x1b" "0", 4, source, {}},
        {"Esc at the count", "44\r5\r\x1b" "0", 6, source, {}},
        {"Esc at the target, then at the source", "44\r\x1b" "\x1b" "5", 5, menu, {}},
        {"Esc at the second source", "44\r5\r1\r" "\x1b" "4\r5\r1\r", 8, source, {{{5, 1}, 2}}},
        {"Esc at the second target", "44\r5\r1\r" "4\r\x1b" "4\r5\r1\r", 10, source, {{{5, 1}, 2}}},
        {"Esc at the second count", "44\r5\r1\r" "4\r5\r\x1b" "4\r5\r1\r", 12, source, {{{5, 1}, 2}}},
        {"Esc at the second source, then 0", "44\r5\r1\r" "\x1b" "0", 8, source, {{{5, 1}, 1}}},
    };
    for (const auto& c : cases) {
        TurnRun run = PlayTurn(c.keys, {}, {c.at});
        EXPECT_EQ(MenuAreaDiff(run.shots.at(c.at), c.shown), "") << c.why;
        EXPECT_TRUE(run.nextTurn) << c.why;
        ExpectForces(c.forces, c.why);
    }
}

// A refused land: the message under the prompt, a key, the message erased
// and the same land asked again. The target checks come in the order range,
// ownership, neighbourhood.
TEST(AttackTest, RefusedLands)
{
    // The screen after the key: the message erased from the given top down
    // (for the source below "0 - klar"); what reaches past x 200 stays.
    const auto then = [](const std::vector<ScreenText>& prompt, const char* message, int eraseTop) {
        return Drawn([&] {
            DrawTexts(With(prompt, message));
            Bar(1, eraseTop, 200, 110);
        });
    };
    const auto sourceThen = [&](const char* message) { return then(SourcePrompt, message, 65); };
    const auto targetThen = [&](const char* message) { return then(TargetPrompt, message, 60); };
    // The entry is the refused land, with the keys that lead to its prompt before it and those
    // that finish the turn after it. Land 4 as its own target shows the order of the checks: it
    // does not border itself either, yet the message is the one about ownership.
    const struct {
        const char* why;
        std::string before, entry;
        Page shown, then;
        std::string rest;
    } cases[] = {
        {"source of nobody", "", "5\r", Texts(With(SourcePrompt, "Inte ditt land.")), sourceThen("Inte ditt land."),
         "4\r5\r1\r0"},
        {"source of player 2", "", "7\r", Texts(With(SourcePrompt, "Inte ditt land.")), sourceThen("Inte ditt land."),
         "4\r5\r1\r0"},
        {"source 44", "", "44x", Texts(With(SourcePrompt, "Inte ditt land.")), sourceThen("Inte ditt land."),
         "4\r5\r1\r0"},
        {"target 0", "4\r", "0\r", Texts(With(TargetPrompt, "Fel land.")), targetThen("Fel land."), "5\r1\r0"},
        {"target 44", "4\r", "44x", Texts(With(TargetPrompt, "Fel land.")), targetThen("Fel land."), "5\r1\r0"},
        {"target 99", "4\r", "99x", Texts(With(TargetPrompt, "Fel land.")), targetThen("Fel land."), "5\r1\r0"},
        {"own land, not a neighbour", "4\r", "4\r", Texts(With(TargetPrompt, "Ditt eget land.")), targetThen("Ditt eget land."),
         "5\r1\r0"},
        {"no neighbour", "4\r", "7\r", Texts(With(TargetPrompt, "Landen ej grannar.")), targetThen("Landen ej grannar."),
         "5\r1\r0"},
    };
    for (const auto& c : cases) {
        const std::string keys = "4" + c.before + c.entry + "k" + c.rest;
        // The leading 1 is the menu's "4". For target 7 that makes 1 + 2 + 2 = 5, the place of the
        // "k": the picture at 5 shows the message, the one at 6 the screen after it is dismissed.
        const std::size_t at = 1 + c.before.size() + c.entry.size();
        TurnRun run = PlayTurn(keys, {}, {at, at + 1});
        EXPECT_EQ(MenuAreaDiff(run.shots.at(at), c.shown), "") << c.why;
        EXPECT_EQ(MenuAreaDiff(run.shots.at(at + 1), c.then), "") << c.why;
        EXPECT_TRUE(run.nextTurn) << c.why;
        // The remaining keys start at the refused prompt, so this one attack comes out right only
        // if the same land is asked for again and the refused entry recorded nothing.
        ExpectForces({{{5, 1}, 1}}, c.why);
    }
}

TEST(AttackTest, TooManySoldiersAreAskedForAgain)
{
    // Keys count from 0: the "k" is number 7, pressed with the message showing, and the "5" is
    // number 8, pressed at the fresh count prompt.
    TurnRun run = PlayTurn("4" "4\r5\r" "6\r" "k" "5\r" "0", {}, {7, 8});
    // Built by the same steps as on the screen: the count prompt is drawn, a box is erased over
    // it, and the message follows, so that anything of the prompt outside the box stays in the
    // expected picture.
    const Page fewer = Drawn([] {
        DrawTexts({{1, 1, "Antal Soldater ? "}});
        Bar(1, 1, 170, 30);
        DrawTexts({{1, 20, "Mindre soldater, tack..."}, {1, 40, "Tryck Knapp"}});
    });
    const Page count = Texts({{1, 1, "Antal Soldater ? "}});
    EXPECT_EQ(MenuAreaDiff(run.shots.at(7), fewer), "");
    EXPECT_EQ(MenuAreaDiff(run.shots.at(8), count), "");
    // An attack is recorded without a word or a pause.
    for (std::size_t i = 1; i < run.times.size(); ++i) EXPECT_EQ(run.times[i], run.times[0]) << i;
}

// 'q' quits only as the first key of a source entry.
TEST(AttackTest, QuitsOnlyAtTheFirstKeyOfASource)
{
    // In the rows that do not quit, "q" is read as part of the entry: "4q" is a refused source
    // that needs the "k", "q5" at the target is 5, and "q" as a count is 0.
    const struct {
        const char* why;
        std::string keys;
        bool quits;
    } cases[] = {
        {"first key of the order", "4q", true},
        {"after a refused source", "47\rkq", true},
        {"at the second source", "44\r5\r1\rq", true},
        {"second key of the source", "44q" "x" "k" "0", false},
        {"at the target", "44\rq5x1\r0", false},
        {"in the count", "44\r5\rq\r0", false},
    };
    for (const auto& c : cases) {
        TurnRun run = PlayTurn(c.keys);
        // The exit code is 1 whether or not the player quits, so only nextTurn tells the two
        // apart.
        EXPECT_EQ(run.out.exitCode, 1) << c.why;
        EXPECT_EQ(run.out.text, "") << c.why << ": no farewell";
        EXPECT_EQ(run.nextTurn, !c.quits) << c.why;
        if (c.quits) {
            // The "q" is the last key of each quitting row, so equal sizes also prove that the
            // program did not stop before reaching it.
            EXPECT_EQ(run.times.size(), c.keys.size()) << c.why << ": nothing read after the q";
        }
    }
}

}  // namespace
