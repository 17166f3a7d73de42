// Setting up the players, driven by keys from the start of the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "map/markings.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "ui/headless/headless.h"

namespace {

// Setup answers a refused home land with the character '\a' on the text screen, so the refusals of
// a run can be counted from its text alone.
int Bells(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\a')); }

// The solid block that marks a chosen home land, as lit pixels.
int BlockLit(const Page& page, LandId land)
{
    // Both corners belong to the rectangle: 18 and 8 added to the marker give 19 columns and 9
    // rows, the 171 pixels of FullBlock.
    return CountLitIn(page, game.markerX[land], game.markerY[land], game.markerX[land] + 18, game.markerY[land] + 8);
}
constexpr int FullBlock = 19 * 9;

// The name line as it stands while player p types a name: the line, whole,
// with the number in its gap.
void NameLine(int p)
{
    // Two blanks after "spelare" leave the gap, and the digit is put at x = 285 on its own. '0' +
    // p gives one character, which is enough for players 1 to 6.
    TextAt(TriplexFont, 2, 100, 150, "Vad heter spelare  ");
    OutText(" (3-bokst.) ? ");
    MoveTo(285, 150);
    PutChar(static_cast<char>('0' + p));
}

// Draws the letters of a name where setup shows them, each in a cell of its own 30 pixels wide:
// "ABC" stands at x = 430, 460 and 490. Erasing one letter can therefore be checked without
// touching its neighbours.
void Letters(const std::string& name)
{
    // Set here as well, because one comparison draws the letters without NameLine before them.
    SetTextStyle(TriplexFont, HorizDir, 2);
    for (std::size_t i = 0; i < name.size(); ++i) {
        MoveTo(430 + 30 * static_cast<int>(i), 150);
        PutChar(name[i]);
    }
}

// The hook runs before key n is taken, so at n the page shows the effect of keys 0 to n - 1. In
// this script key 0 is the blank that leaves the title, keys 1 to 4 are refused and key 5 is the
// '4'.
TEST(PlayerSetupTest, NumberOfPlayersIsOneDigitTwoToSixTakenAtOnce)
{
    // The last 'a' gives the hook a call at n = 6, after the '4' has been taken.
    std::string keys = " 170x4a";
    // Kept outside the hook, since the page seen at n = 1 is compared again at n = 5.
    Page question{};
    RunProgramWith({.keys = keys, .mapPath = BlankMapPicture(TestFolder()), .beforeKey = [&](std::size_t n) {
                        if (n == 1) {
                            question = surface.pages[1];
                            Page drawn = Drawn([] {
                                // The text has a plain a in "manga"; the small circle puts the
                                // ring of the Swedish å over it.
                                SetTextStyle(TriplexFont, HorizDir, 2);
                                Circle(173, 155, 2);
                                TextAt(TriplexFont, 2, 100, 150, "Hur manga spelare (2-6) ? ");
                            });
                            // The title's prompt and clock are gone; the question stands.
                            EXPECT_EQ(PageDiff(question, drawn, 0, 130, 719, 299), "");
                            EXPECT_EQ(surface.visualPage, 1);
                        }
                        if (n == 5) {  // '1', '7', '0' and 'x' changed nothing
                            EXPECT_EQ(PageDiff(surface.pages[1], question), "");
                            EXPECT_EQ(game.numPlayers, 0);
                        }
                        if (n == 6) {  // '4' took four players without Enter and is not shown
                            EXPECT_EQ(game.numPlayers, 4);
                            EXPECT_EQ(PageDiff(surface.pages[1], Drawn([] { NameLine(1); }), 0, 130, 719, 299), "");
                        }
                    }});
    // Refused keys count as taken too, so all seven must be gone.
    EXPECT_EQ(HeadlessKeysTaken(), keys.size());
}

// p1, p2 and p3 are the positions in the script where each player's name begins, so a check at p2
// + 3 sees the page after three keys of the second name. The digits between the names are the home
// lands 7, 20 and 43, needed to get from one name to the next.
TEST(PlayerSetupTest, NamesTakeThreeLettersInUpperCaseAndBackspaceErases)
{
    std::string keys = " 3";
    std::size_t p1 = keys.size();
    keys += "abcd\r7\r";
    std::size_t p2 = keys.size();
    keys += "ab\bc\r20\r";
    std::size_t p3 = keys.size();
    keys += "\r43\r";
    Page afterC{};
    auto letters = [](const std::string& name) { return Drawn([&] { Letters(name); }); };
    // The rectangle begins just left of the number at x = 285 and reaches past the third letter,
    // so a leftover number or letter of the player before shows up as a difference.
    auto region = [](const Page& actual, const Page& expected) { return PageDiff(actual, expected, 280, 150, 550, 250); };
    RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t n) {
                        const Page& page = surface.pages[1];
                        if (n >= p1 && n < p1 + 5) {  // typing the first name, on view
                            EXPECT_EQ(surface.activePage, 1);
                            EXPECT_EQ(surface.visualPage, 1);
                        }
                        // Three letters are in and the 'd' is still to come; the page is kept to
                        // show that the 'd' changes nothing.
                        if (n == p1 + 3) {
                            afterC = page;
                            EXPECT_EQ(region(page, Drawn([] {
                                                 NameLine(1);
                                                 Letters("ABC");
                                             })),
                                      "");
                        }
                        if (n == p1 + 4) {
    EXPECT_EQ(PageDiff(page, afterC), "") << "a fourth letter is ignored";
}
                        if (n == p2) {  // the previous number and letters are gone
                            EXPECT_EQ(region(page, Drawn([] { NameLine(2); })), "");
                        }
                        // Shows that the rectangle does catch the B at x = 460; without this the
                        // zero count after Backspace would prove nothing.
                        if (n == p2 + 2) {
    EXPECT_GT(CountLitIn(page, 450, 150, 480, 250), 0) << "B before Backspace";
}
                        if (n == p2 + 3) {
                            EXPECT_EQ(CountLitIn(page, 450, 150, 480, 250), 0) << "B erased";
                            // The A to the left of the erased cell must be untouched.
                            EXPECT_EQ(PageDiff(page, letters("A"), 430, 150, 449, 250), "");
                        }
                        if (n == p2 + 4) {
                            EXPECT_EQ(region(page, Drawn([] {
                                                 NameLine(2);
                                                 Letters("AC");
                                             })),
                                      "");
                        }
                        if (n == p3) {
    EXPECT_EQ(region(page, Drawn([] { NameLine(3); })), "");
}
                    }});
    EXPECT_EQ(game.playerName[1], "ABC");
    EXPECT_EQ(game.playerName[2], "AC");
    // The third name was a bare Enter, which setup accepts as an empty name.
    EXPECT_EQ(game.playerName[3], "");
    EXPECT_EQ(game.lastKey, 0) << "setup keeps its keys to itself";
}

// Each case is a whole run with two players. An entry refused at Enter rings once and stays as
// typed, so the script must erase it before it types another.
TEST(PlayerSetupTest, HomeLandIsANumberOneToFortyThreeReadLikeVal)
{
    struct Case {
        std::string entry;  // the keys of player 1's home land, Enter included
        LandId land;
        int bells;
    };
    const Case cases[] = {
        {"44\r\b\b7\r", 7, 1},  // too big; mended with Backspace
        {"0\r\b7\r", 7, 1},     // too small
        {"\r7\r", 7, 1},        // empty
        {"07\r", 7, 0},
        {" 7\r", 7, 0},         // a leading blank is skipped
        {"$A\r", 10, 0},        // hexadecimal
        {"$a\r", 10, 0},        // the a is stored in upper case
        {"7 \r\b\r", 7, 1},     // a trailing blank is no number
        {"q\r\b7\r", 7, 1},     // q is an ordinary character here
        {"-7\r\b\b7\r", 7, 1},
        {"123\r", 12, 0},       // a third character is ignored
        {"\b\b43\r", 43, 0},    // Backspace with nothing typed does nothing
    };
    for (const Case& c : cases) {
        // Player 2's name and land 1 follow the entry directly. If setup took too few or too many
        // keys for player 1, the rest would shift and player 2 would not end up with land 1. No
        // case may therefore choose land 1 itself.
        std::string keys = " 2a\r" + c.entry + "b\r1\r";
        // A name is planted for the unused place 5 before the first key, so that the check after
        // the loop can tell that setup clears it.
        Outcome out = RunProgramWith({.keys = keys, .beforeKey = [](std::size_t n) {
                                          if (n == 0) game.playerName[5] = "XYZ";
                                      }});
        EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
        EXPECT_EQ(game.homeLand[1], c.land) << c.entry;
        EXPECT_EQ(game.homeLand[2], 1) << c.entry;
        EXPECT_EQ(Bells(out.text), c.bells) << c.entry;
        // Compares the whole text, so a message or an echoed key beside the bells would fail too.
        EXPECT_EQ(out.text, std::string(static_cast<std::size_t>(c.bells), '\a')) << "nothing but bells";
    }
    // Two players: the other places keep empty names and no home land.
    for (PlayerId p = 3; p <= MaxPlayers; ++p) {
        // The state read here is the one left by the last case's run.
        EXPECT_EQ(game.playerName[p], "") << p;
        EXPECT_EQ(game.homeLand[p], 0) << p;
    }
}

// B tries 7, which A holds, and rings once; C tries 7 and then 20 and rings twice: three bells in
// all. The refused number is erased with one Backspace for 7 and two for 20.
TEST(PlayerSetupTest, LandOfAnEarlierPlayerRingsForEveryLaterPlayer)
{
    std::string keys = " 3a\r7\rb\r7\r\b20\rc\r7\r\b20\r\b\b43\r";
    Outcome out = RunProgramWith({.keys = keys});
    EXPECT_EQ(Bells(out.text), 3);
    EXPECT_EQ(game.homeLand[1], 7);
    EXPECT_EQ(game.homeLand[2], 20);
    EXPECT_EQ(game.homeLand[3], 43);
}

// The blank map picture leaves page 0 with nothing but what setup draws, so whole pages and pixel
// counts can be compared.
TEST(PlayerSetupTest, TypedLandIsDrawnOnTheMapAndStaysAtTheBell)
{
    std::string keys = " 2a\r";
    std::size_t first = keys.size();
    keys += "44\r\b\b7\rb\r";
    // The last two keys are the 'b' and its Enter, so this is the position of the 'b', the first
    // key after land 7 was accepted.
    std::size_t nextName = keys.size() - 2;
    Page typed{};
    RunProgramWith({.keys = keys, .mapPath = BlankMapPicture(TestFolder()), .beforeKey = [&](std::size_t n) {
                        const Page& map = surface.pages[0];
                        if (n == first) {
                            EXPECT_EQ(surface.activePage, 0);
                            EXPECT_EQ(surface.visualPage, 0);
                        }
                        if (n == first + 2) {  // Enter after 4, 4
                            typed = map;
                            Page drawn = Drawn([] {
                                TextAt(TriplexFont, 2, 1, 1, "Vilket land blir ditt hemland ?");
                                TextAt(TriplexFont, 2, 330, 1, "4");
                                TextAt(TriplexFont, 2, 360, 1, "4");
                            });
                            EXPECT_EQ(PageDiff(map, drawn), "");
                        }
                        if (n == first + 3) {  // after the bell
                            EXPECT_EQ(Bells(HeadlessTextScreen()), 1);
                            EXPECT_EQ(PageDiff(map, typed), "");
                        }
                        if (n == first + 4) {
                            // One Backspace clears the second digit at x = 360, and the first at x
                            // = 330 stays exactly as it was.
                            EXPECT_EQ(CountLitIn(map, 356, 1, 390, 35), 0);
                            EXPECT_EQ(PageDiff(map, typed, 330, 1, 355, 35), "");
                        }
                        if (n == first + 5) {
    EXPECT_EQ(CountLitIn(map, 326, 1, 390, 35), 0);
}
                        if (n == nextName) {  // land 7 taken: back on page 1 for the next name
                            EXPECT_EQ(game.homeLand[1], 7);
                            EXPECT_EQ(game.owner[7], 1);
                            EXPECT_EQ(CountLitIn(map, 1, 1, 390, 30), 0);
                            EXPECT_EQ(BlockLit(map, 7), FullBlock);
                            // The block at land 7 has as many lit pixels as the whole map area, so
                            // nothing else is left on it.
                            EXPECT_EQ(CountLitIn(map, 0, 0, 719, 347), FullBlock);
                            EXPECT_EQ(surface.activePage, 1);
                            EXPECT_EQ(surface.visualPage, 1);
                        }
                    }});
}

// Follows setup to its end: the marks while lands are still being chosen, then the castles in
// their place, then the page once the texts are gone.
TEST(PlayerSetupTest, HomeLandsGetOwnersYieldsAndCastles)
{
    std::string keys = StartKeys({"ABC", "DE", "F"}, {7, 20, 43});
    // Names hold letters alone, so the first "43\r" is where the third player types the land; at
    // that moment two lands are marked and the third is not.
    std::size_t third = keys.find("43\r");
    // The script ends with one key for the castle prompt and one for the ledger; the hook sees
    // each screen just before its key is taken.
    std::size_t castles = keys.size() - 2, ledger = keys.size() - 1;
    struct Home {
        LandId land;
        const char* label;
    };
    const Home homes[] = {{7, "ABC"}, {20, "DE"}, {43, "F"}};
    // Builds the expected map with or without the two prompt lines, so the same castles serve for
    // both screens. The label is drawn before the castle, at the same marker.
    auto castlesDrawn = [&](bool withText) {
        return Drawn([&] {
            for (const Home& h : homes) {
                TextAt(DefaultFont, 1, game.markerX[h.land], game.markerY[h.land], h.label);
                DrawCastle(game.markerX[h.land], game.markerY[h.land]);
            }
            if (!withText) return;
            TextAt(GothicFont, 3, 4, 10, "Era hemslott.");
            TextAt(GothicFont, 3, 4, 50, "Tryck Tangent.");
        });
    };
    Outcome out = RunProgramWith({.keys = keys, .mapPath = BlankMapPicture(TestFolder()), .beforeKey = [&](std::size_t n) {
        if (n == third) {  // the lands of the players before are marked
            EXPECT_EQ(BlockLit(surface.pages[0], 7), FullBlock);
            EXPECT_EQ(BlockLit(surface.pages[0], 20), FullBlock);
            EXPECT_EQ(BlockLit(surface.pages[0], 43), 0);
        }
        if (n == castles) {
            for (LandId l = 1; l <= NumLands; ++l) {
                // Checked ahead of the skip, so the home lands too must start without soldiers.
                EXPECT_EQ(game.garrison[l], 0) << l;
                if (l == 7 || l == 20 || l == 43) continue;
                EXPECT_EQ(game.owner[l], 0) << l;
            }
            for (PlayerId p = 1; p <= 3; ++p) {
                // Players count from 1 and the array from 0.
                LandId home = homes[p - 1].land;
                EXPECT_EQ(game.homeLand[p], home);
                EXPECT_EQ(game.owner[home], p);
                EXPECT_EQ(game.landGold[home], 6);
                EXPECT_EQ(game.landRecruits[home], 5);
            }
            // No white block is left; initials and castles stand at the markers.
            EXPECT_EQ(PageDiff(surface.pages[0], castlesDrawn(true)), "");
            EXPECT_EQ(surface.visualPage, 0);
            EXPECT_EQ(CountLit(1, 0, 0, 719, 347), 0) << "page 1 erased after setup";
        }
        if (n == ledger) {
    EXPECT_EQ(PageDiff(surface.pages[0], castlesDrawn(false)), "") << "the texts erased";
}
    }});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(HeadlessKeysTaken(), keys.size());
}

}  // namespace
