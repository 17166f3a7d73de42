// Order 1: soldiers bought for a land with a castle, one gold each.

#include "turn/orders.h"
#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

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
    TextAt(1, 1, Tr("Pris/soldat : 1 Guld"));
    TextAt(1, 25, Tr("Du har %d guld.", {game.treasury[current]}));
    TextAt(1, 50, Tr("Till vilket land med slott ?"));
    int land = ReadLandNumber();
    if (!IsAnyHomeLand(land)) {
        ClearMenuArea();
        return;
    }
    TextAt(1, 70, Tr("Antal soldater ? "));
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
