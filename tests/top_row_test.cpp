// Texts that stand at y = 1 on the map page: the menus, prompts and
// messages of the turns, the battle list and the home land question of
// setup. Glyphs such as '/', '(', '$' and the accented capitals rise above
// the text's top edge into row 0, which lies above every area the game
// erases; whatever is drawn there, row 0 is the map's own once the text is
// erased.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/lands.h"
#include "map/markings.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "turn/turn.h"
#include "ui/graph.h"

namespace {

// Every character a key can type that is not a control key.
std::string Printable()
{
    std::string chars;
    for (int c = 32; c < 256; ++c)
        if (c != 127) chars += static_cast<char>(c);
    return chars;
}

// The pixels of row 0 of page 0 that differ from the row given, as their x.
std::vector<int> MarksInTopRow(const Page& page, const Page& map)
{
    std::vector<int> xs;
    for (int x = 0; x < ScreenWidth; ++x)
        if (Lit(page, x, 0) != Lit(map, x, 0)) xs.push_back(x);
    return xs;
}

// A land number as the land prompts take it: one digit and Enter, or two
// digits and a third key that is read and ignored.
std::string Land(int land) { return std::to_string(land) + "\r"; }

// Every character typed in both places of the home land entry, each taken
// back with Backspace; then the land itself.
TEST(TopRowTest, EveryCharacterTypedAtTheHomeLandQuestionLeavesRowZeroAsTheMapHasIt)
{
    std::string typing;
    for (char c : Printable()) typing += std::string(1, c) + c + "\b\b";
    const std::string keys = " 2AB\r" + typing + "7\rCD\r20\r  ";
    const std::size_t afterSetup = keys.size() - 2;  // the key of the home castle screen
    Page loaded{}, shown{}, marked{};
    std::size_t mostMarks = 0;
    Outcome out = RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t taken) {
                                      if (taken == 0) loaded = surface.pages[0];
                                      std::size_t marks = MarksInTopRow(surface.pages[0], loaded).size();
                                      if (marks > mostMarks) {
                                          mostMarks = marks;
                                          marked = surface.pages[0];
                                      }
                                      if (taken == afterSetup) shown = surface.pages[0];
                                  }});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(game.homeLand[1], 7);
    EXPECT_GT(mostMarks, 0U) << "some glyphs rise into row 0 while they stand";
    EXPECT_EQ(MarksInTopRow(shown, loaded), std::vector<int>{});
}

// The texts of a turn at y = 1 in the game's own order: the order menu,
// "Pris/soldat : 1 Guld", "Okej", the movement's prompts and "Vill du flytta
// mer (J/N) ?". At the next ledger row 0 is as the home castle screen left it.
TEST(TopRowTest, TheTextsOfATurnLeaveRowZeroAsTheMapHasIt)
{
    const LandId neighbour = Lands[7].neighbours.front();
    const std::string start = StartKeys({"AB", "CD"}, {7, 20});
    const std::string recruit = "17\r3\r";  // "Pris/soldat : 1 Guld", then "Okej"
    const std::string move = "37\r" + Land(neighbour) + "2\r";  // then "Okej" and "Vill du flytta mer (J/N) ?"
    const std::string keys = start + recruit + move + "N" + "5" + " ";
    const std::size_t atPrice = start.size() + 1, atQuestion = start.size() + recruit.size() + move.size();
    Page map{}, atLedger{};
    std::vector<int> priceMarks, questionMarks;
    Outcome out = RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t taken) {
                                      if (taken == start.size() - 1) map = surface.pages[0];
                                      if (taken == start.size()) game.owner[neighbour] = 1;
                                      if (taken == atPrice) priceMarks = MarksInTopRow(surface.pages[0], map);
                                      if (taken == atQuestion) questionMarks = MarksInTopRow(surface.pages[0], map);
                                      if (taken == keys.size() - 1) atLedger = surface.pages[0];
                                  }});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_NE(priceMarks, std::vector<int>{}) << "'/' rises into row 0 while it stands";
    EXPECT_NE(questionMarks, std::vector<int>{}) << "\"(J/N)\" rises into row 0 while it stands";
    EXPECT_EQ(MarksInTopRow(atLedger, map), std::vector<int>{});
}

// Every printable character drawn at every place where a character of a
// text at y = 1 stands, in that text's face, then the menu area erased.
TEST(TopRowTest, EveryCharacterAtEveryPlaceOfTheTextsAtTopIsErasedWithTheMenuArea)
{
    struct Text {
        int face, size;
        const char* text;
    };
    const Text texts[] = {
        {GothicFont, 3, "1. Soldater"},
        {GothicFont, 3, "Pris/soldat : 1 Guld"},
        {GothicFont, 3, "Okej"},
        {GothicFont, 3, "I vilket land finns"},
        {GothicFont, 3, "Till vilket land ska"},
        {GothicFont, 3, "Vilket land ska du"},
        {GothicFont, 3, "Antal Soldater ? "},
        {GothicFont, 3, "Vill du flytta mer (J/N) ?"},
        {GothicFont, 3, "1. Dina land"},
        {GothicFont, 3, "1. Nya spioner"},
        {GothicFont, 3, "En spion kostar 3 guld."},
        {GothicFont, 3, "Det kostar 1 guld."},
        {GothicFont, 3, "Var finns din spion ?"},
        {TriplexFont, 2, "Land nr 43"},
    };
    SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    ResetSurface();
    LoadMapPicture();
    SetActivePage(0);
    const Page map = surface.pages[0];
    int marked = 0;
    for (const Text& t : texts) {
        SetTextStyle(t.face, HorizDir, t.size);
        const std::string text = t.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int x = 1 + TextWidth(text.substr(0, i));
            for (char c : Printable()) {
                MoveTo(x, 1);
                PutChar(c);
            }
        }
        marked += static_cast<int>(MarksInTopRow(surface.pages[0], map).size());
        SetFillStyle(EmptyFill, 0);
        ClearMenuArea();
        EXPECT_EQ(MarksInTopRow(surface.pages[0], map), std::vector<int>{}) << t.text;
        // Nothing either side of the erased area or below it.
        EXPECT_EQ(PageDiff(surface.pages[0], map, 0, 0, 0, ScreenHeight - 1), "") << t.text;
        EXPECT_EQ(PageDiff(surface.pages[0], map, 272, 0, ScreenWidth - 1, ScreenHeight - 1), "") << t.text;
        EXPECT_EQ(PageDiff(surface.pages[0], map, 0, 126, ScreenWidth - 1, ScreenHeight - 1), "") << t.text;
    }
    EXPECT_GT(marked, 0);
}

}  // namespace
