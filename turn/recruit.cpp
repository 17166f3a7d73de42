// Order 1: soldiers bought for a land with a castle, one gold each.

#include "turn/orders.h"
#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"

namespace {

// The home land of some player 1 to numPlayers, in the game or out of it. A
// player who is out has home land 0, so 0 counts once a player has fallen.
bool IsSomeHomeLand(int land)
{
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (game.homeLand[p] == land) return true;
    return false;
}

// A land that holds the castle of a player still in the game.
bool HasCastle(int land)
{
    if (land < 1 || land > NumLands) return false;
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (!game.eliminated[p] && game.homeLand[p] == land) return true;
    return false;
}

}  // namespace

void RecruitOrder(PlayerId current)
{
    ClearMenuArea();
    SetTextStyle(GothicFont, HorizDir, 3);
    MoveTo(1, 1);
    OutText("Pris/soldat : 1 Guld");
    MoveTo(1, 25);
    OutText("Du har ");
    for (char c : Str(game.treasury[current])) PutChar(c);
    OutText(" guld.");
    MoveTo(1, 50);
    OutText("Till vilket land med slott ?");
    int land = ReadLandNumber();
    if (!IsSomeHomeLand(land)) {
        ClearMenuArea();
        return;
    }
    MoveTo(1, 70);
    OutText("Antal soldater ? ");
    int amount = ReadAmount();
    if (amount <= 0 || amount > game.treasury[current] || !HasCastle(land)) {
        ClearMenuArea();
        return;
    }
    AddTo(game.garrison[land], amount);
    game.treasury[current] -= amount;
    ConfirmOkej();
    ClearMenuArea();
}
