// Setting up the players: how many they are, their names (typed on page 1)
// and their home lands (chosen on the map, page 0), one player after the
// other. The keys are kept here and never stored as lastKey.

#include "ui/setup.h"

#include <cstdint>
#include <string>

#include "core/asking.h"
#include "core/state.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Enter = 13;

constexpr std::size_t NameLength = 3;
constexpr std::size_t LandLength = 2;

std::uint8_t NextKey()
{
    while (!KeyPressed()) {
    }
    return ReadKey();
}

int AskNumberOfPlayers()
{
    Ask(Asking::PlayerCount);
    // TRANSLATORS: a ring drawn over the first a makes it read as an å; it is
    // drawn only with the text untranslated. The text ends before x = 400.
    const char* const question = TrNoop("Hur manga spelare (2-6) ? ");
    if (!Translated(question)) Circle(173, 155, 2);
    MoveTo(100, 150);
    OutText(Tr(question));
    std::uint8_t key;
    do key = NextKey();
    while (key < '2' || key > '6');
    return key - '0';
}

std::string AskName(PlayerId p)
{
    Ask(Asking::Name, p);
    Bar(100, 200, 500, 250);
    Bar(280, 150, 300, 250);  // the previous player's number
    Bar(430, 150, 550, 250);  // and letters
    MoveTo(285, 150);
    PutChar(static_cast<char>('0' + p));

    std::string name;
    while (true) {
        std::uint8_t key = NextKey();
        if (key == Enter) return name;
        if (key == Backspace) {
            if (name.empty()) continue;
            name.pop_back();
            SetFillStyle(EmptyFill, 0);
            static constexpr int eraseFrom[] = {420, 450, 480};
            Bar(eraseFrom[name.size()], 150, eraseFrom[name.size()] + 30, 250);
        } else if (name.size() < NameLength) {
            name += static_cast<char>(UpCase(key));
            MoveTo(430 + 30 * static_cast<int>(name.size() - 1), 150);
            PutChar(name.back());
        }
    }
}

// The land typed, when it is a land that no player before p has chosen.
bool FreeLand(const std::string& typed, PlayerId p, LandId& land)
{
    ValResult v = Val(typed);
    if (v.errorPos != 0 || v.value < 1 || v.value > NumLands) return false;
    for (PlayerId q = 1; q < p; ++q)
        if (game.homeLand[q] == v.value) return false;
    land = static_cast<LandId>(v.value);
    return true;
}

LandId AskHomeLand(PlayerId p)
{
    Ask(Asking::HomeLand, p);
    SetActivePage(0);
    SetVisualPage(0);
    MoveTo(1, 1);
    // TRANSLATORS: the land typed follows at x = 330.
    OutText(Tr("Vilket land blir ditt hemland ?"));

    std::string typed;
    while (true) {
        std::uint8_t key = NextKey();
        if (key == Enter) {
            LandId land;
            if (FreeLand(typed, p, land)) return land;
            Bell();  // what was typed stays, to be mended with Backspace
        } else if (key == Backspace) {
            if (typed.empty()) continue;
            typed.pop_back();
            SetFillStyle(EmptyFill, 0);
            // The typed character's glyph may have risen into row 0 of the
            // map; the row goes back as the map had it.
            if (typed.empty()) {
                Bar(326, 1, 360, 35);
                PutBackTopRow(326, 360);
            } else {
                Bar(356, 1, 390, 35);
                PutBackTopRow(356, 390);
            }
        } else if (typed.size() < LandLength) {
            typed += static_cast<char>(UpCase(key));
            MoveTo(330 + 30 * static_cast<int>(typed.size() - 1), 1);
            PutChar(typed.back());
        }
    }
}

// The white block that shows the later players a land already taken.
void MarkLand(LandId land, int pattern, int colour)
{
    SetFillStyle(pattern, colour);
    Bar(game.markerX[land], game.markerY[land], game.markerX[land] + 18, game.markerY[land] + 8);
}

}  // namespace

void PlayerSetup()
{
    for (PlayerId p = 1; p <= MaxPlayers; ++p) game.playerName[p].clear();
    SetFillStyle(EmptyFill, 0);
    Bar(0, 150, 300, 349);  // the title's key prompt and clock
    SetTextStyle(TriplexFont, HorizDir, 2);
    SetColor(1);

    game.numPlayers = AskNumberOfPlayers();
    Bar(80, 130, 400, 300);
    MoveTo(100, 150);
    // TRANSLATORS: the question starts at x = 100 and the player's number is
    // drawn between its two parts, at x = 285 to 296, where x = 280 to 300 is
    // erased for the next player's. The first part's letters end before
    // x = 280 and its spaces reach x = 285 at least; the second part's letters
    // lie between x = 301 and 419, clear of the letters typed and of their
    // erasing from x = 420. A space is 9 pixels wide.
    OutText(Tr("Vad heter spelare  "));
    OutText(Tr(" (3-bokst.) ? "));

    for (PlayerId p = 1; p <= game.numPlayers; ++p) {
        game.playerName[p] = AskName(p);
        LandId land = AskHomeLand(p);
        game.homeLand[p] = land;
        MarkLand(land, SolidFill, 1);
        SetFillStyle(EmptyFill, 0);
        game.owner[land] = p;
        Bar(1, 1, 390, 30);  // the question and the typed land
        PutBackTopRow(1, 390);
        SetActivePage(1);
        SetVisualPage(1);
    }

    SetActivePage(0);
    for (PlayerId p = 1; p <= game.numPlayers; ++p) {
        LandId land = game.homeLand[p];
        game.landGold[land] = HomeLandGold;
        game.landRecruits[land] = HomeLandRecruits;
        MarkLand(land, EmptyFill, 0);
    }
    SetActivePage(1);
    SetVisualPage(0);
}
