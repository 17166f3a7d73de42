// The battle phase: every attacked land is fought over in land order, one
// battle round per key, and the survivor takes the land.

#include "battle/battle.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <string>

#include "core/ledger.h"
#include "map/markings.h"
#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

std::int64_t BattleLoss(std::int64_t m, std::int64_t d, std::int64_t F)
{
    const std::int64_t product = m * d;
    const std::int64_t whole = product / F;
    const std::int64_t twiceRest = 2 * (product % F);
    if (twiceRest < F) return whole;
    if (twiceRest > F) return whole + 1;
    // An exact half: rounded up only when m / F is a finite binary fraction.
    const auto reduced = static_cast<std::uint64_t>(F / std::gcd(m, F));
    return std::has_single_bit(reduced) ? whole + 1 : whole;
}

namespace {

bool InBattle(LandId land, PlayerId p) { return game.attackForce[land][p] >= 1; }

// The sides' lines, at y = 20, 40, ... in player order.
void DrawSides(LandId land)
{
    int line = 0;
    for (PlayerId p = 1; p <= game.numPlayers; ++p) {
        if (!InBattle(land, p)) continue;
        const int y = 20 * ++line;
        MoveTo(1, y);
        for (char c : game.playerName[p] + " : ") PutChar(c);
        MoveTo(100, y);
        PutNumber(game.attackForce[land][p]);
    }
}

void DrawBattleList(LandId land)
{
    MoveTo(1, 1);
    OutText(Tr("Land nr %d", {land}));
    DrawSides(land);
}

int CountSides(LandId land)
{
    int n = 0;
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (InBattle(land, p)) ++n;
    return n;
}

// One battle round: every side loses by the mean of this round, in player
// order, and a side that falls to 0 leaves the list at once.
void FightRound(LandId land)
{
    std::int64_t sum = 0;
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (InBattle(land, p)) sum += game.attackForce[land][p];
    const std::int64_t mean = sum / CountSides(land);

    for (PlayerId p = 1; p <= game.numPlayers; ++p) {
        const std::int64_t strength = game.attackForce[land][p];
        if (strength < 1) continue;
        const int draw = Random(6) + 1;
        const std::int64_t left = std::max<std::int64_t>(strength - BattleLoss(mean, draw, strength), 0);
        game.attackForce[land][p] = Saturate(left);

        // p's line as the list stands now, p itself still counted.
        int line = 0;
        for (PlayerId q = 1; q <= p; ++q)
            if (q == p || InBattle(land, q)) ++line;
        const int y = 20 * line;
        SetFillStyle(EmptyFill, 0);
        Bar(100, y, 150, y + 20);
        MoveTo(100, y);
        PutNumber(left);

        if (left == 0) {
            Bar(1, 20, 150, 160);
            DrawSides(land);
        }
    }
}

void FightOut(LandId land)
{
    SetTextStyle(TriplexFont, HorizDir, 2);
    if (CountSides(land) == 0) return;  // nobody sent soldiers here

    const PlayerId defender = game.owner[land];
    if (defender >= 1 && defender <= MaxPlayers) {
        game.attackForce[land][defender] = game.garrison[land];
        game.garrison[land] = 0;
    }

    DrawBattleList(land);
    WaitKey();
    while (CountSides(land) >= 2) {
        FightRound(land);
        WaitKey();
    }

    ClearMenuArea();
    SetFillStyle(EmptyFill, 0);
    Bar(1, 80, 150, 160);

    // When every side fell in the same round nothing is conquered: the land
    // keeps its owner, its garrison stays 0, and no castle falls.
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (InBattle(land, p)) {
            ApplyBattleOutcome(land, p);
            return;
        }
}

}  // namespace

void ResolveBattles()
{
    ClearMenuArea();
    for (LandId land = 1; land <= NumLands; ++land) FightOut(land);
}

void ApplyBattleOutcome(LandId land, PlayerId survivor)
{
    const int x = game.markerX[land];
    const int y = game.markerY[land];
    PlayerId fallen = 0;
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (p != survivor && game.homeLand[p] == land) fallen = p;
    const bool castleHeld = game.homeLand[survivor] == land;

    SetTextStyle(DefaultFont, HorizDir, 1);
    if (castleHeld) {
        game.garrison[land] = game.attackForce[land][survivor];
        return;
    }
    EraseOwnerLabel(x, y);

    if (fallen == 0) {
        game.owner[land] = survivor;
        game.garrison[land] = game.attackForce[land][survivor];
        DrawOwnerLabel(x, y, survivor);
        return;
    }

    // The castle is taken: its player falls and hands over every land,
    // without soldiers, and all the gold.
    game.homeLand[fallen] = 0;
    game.eliminated[fallen] = true;
    SetColor(0);
    DrawCastle(x, y);
    SetColor(1);
    for (LandId k = 1; k <= NumLands; ++k) {
        if (game.owner[k] != fallen) continue;
        game.owner[k] = survivor;
        game.garrison[k] = 0;
        EraseOwnerLabel(game.markerX[k], game.markerY[k]);
        DrawOwnerLabel(game.markerX[k], game.markerY[k], survivor);
    }
    game.owner[land] = survivor;
    EraseOwnerLabel(x, y);
    DrawOwnerLabel(x, y, survivor);
    game.garrison[land] = game.attackForce[land][survivor];
    AddTo(game.treasury[survivor], game.treasury[fallen]);

    SetActivePage(1);
    Bar(0, 0, 719, 350);
    DrawLedgerScreen();
    SetActivePage(0);
}
