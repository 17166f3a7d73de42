// The ledger screen on page 1 and the income phase that fills it each round.

#include "core/ledger.h"

#include <string>

#include "core/state.h"
#include "map/markings.h"
#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

struct Point {
    int x, y;
};
struct Box {
    int x1, y1, x2, y2;
};

// A player's slot is the player's number: 1 to 3 down the left column, 4 to
// 6 down the right one.
struct Slot {
    Point initials;  // also where the castle stands
    Point label;     // "Inkomst : "; "Sparat : " 30 pixels below
    Point income;
    Point savings;
    Box incomeBox;   // where the figures are erased after the key
    Box savingsBox;
};

constexpr Slot Slots[MaxPlayers + 1] = {
    {},
    {{50, 100}, {150, 70}, {260, 70}, {240, 100}, {260, 70, 340, 100}, {240, 100, 340, 130}},
    {{50, 200}, {150, 170}, {260, 170}, {240, 200}, {260, 170, 340, 200}, {240, 200, 340, 230}},
    {{50, 300}, {150, 270}, {260, 270}, {240, 300}, {260, 270, 340, 300}, {240, 300, 340, 330}},
    {{350, 100}, {450, 70}, {560, 70}, {540, 100}, {560, 70, 700, 100}, {540, 100, 700, 130}},
    {{350, 200}, {450, 170}, {560, 170}, {540, 200}, {560, 170, 700, 200}, {540, 200, 700, 230}},
    {{350, 300}, {450, 270}, {560, 270}, {540, 300}, {560, 270, 700, 300}, {540, 300, 700, 330}},
};

void DrawFigure(Point at, std::int32_t value)
{
    MoveTo(at.x, at.y);
    PutNumber(value);
}

void Erase(const Box& b) { Bar(b.x1, b.y1, b.x2, b.y2); }

}  // namespace

void DrawLedgerScreen()
{
    SetActivePage(1);
    SetVisualPage(0);
    SetFillStyle(EmptyFill, 0);
    Bar(0, 0, 719, 350);
    for (PlayerId k = 1; k <= game.numPlayers; ++k) {
        if (game.eliminated[k]) continue;
        SetTextStyle(DefaultFont, HorizDir, 1);
        Point at = Slots[k].initials;
        DrawOwnerLabel(at.x, at.y, k);
        DrawCastle(at.x, at.y);
    }
    for (PlayerId k = 1; k <= game.numPlayers; ++k) {
        if (game.eliminated[k]) continue;
        SetTextStyle(GothicFont, HorizDir, 3);
        Point at = Slots[k].label;
        MoveTo(at.x, at.y);
        // TRANSLATORS: the income follows 110 pixels from the start, the savings
        // below it 90 pixels from the start.
        OutText(Tr("Inkomst : "));
        MoveTo(at.x, at.y + 30);
        OutText(Tr("Sparat : "));
    }
}

void IncomePhase()
{
    SetActivePage(1);
    SetVisualPage(1);
    SetTextStyle(GothicFont, HorizDir, 3);

    for (PlayerId p = 1; p <= game.numPlayers; ++p) game.income[p] = 0;
    // Every owned land pays its owner and grows soldiers, whether or not the
    // owner is still in the game.
    for (LandId l = 1; l <= NumLands; ++l) {
        PlayerId o = game.owner[l];
        if (o < 1 || o > game.numPlayers) continue;
        AddTo(game.income[o], game.landGold[l]);
        AddTo(game.garrison[l], game.landRecruits[l]);
    }
    for (PlayerId p = 1; p <= game.numPlayers; ++p) AddTo(game.treasury[p], game.income[p]);

    for (PlayerId p = 1; p <= game.numPlayers; ++p) {
        if (game.eliminated[p]) continue;
        DrawFigure(Slots[p].income, game.income[p]);
        DrawFigure(Slots[p].savings, game.treasury[p]);
    }

    if (WaitKey() == QuitKey) {
        CloseGraph();
        StopProgram(1);
    }

    // All six slots, used or not: incomes first, then savings.
    SetFillStyle(EmptyFill, 0);
    for (PlayerId k = 1; k <= MaxPlayers; ++k) Erase(Slots[k].incomeBox);
    for (PlayerId k = 1; k <= MaxPlayers; ++k) Erase(Slots[k].savingsBox);
}
