/*
 * Holds the single game record and the functions that clear it and draw the yields of its lands.
 */
#include "core/state.h"

#include "ui/platform.h"

GameState game;

bool IsAnyHomeLand(int land)
{
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (game.homeLand[p] == land) return true;
    return false;
}

void ClearState()
{
    for (LandId l = 1; l <= NumLands; ++l) {
        game.garrison[l] = 0;
        game.owner[l] = 0;
    }
    for (PlayerId p = 1; p <= MaxPlayers; ++p) {
        game.treasury[p] = 0;
        game.income[p] = 0;
        game.spiesAtHome[p] = 0;
        game.eliminated[p] = false;
        game.spyPosts[p].clear();
    }
}

// All soldier yields are drawn before the first gold yield.
void RandomizeLands()
{
    // The order decides which draw each yield gets, so swapping the loops would change the lands
    // that a given seed produces.
    for (LandId l = 1; l <= NumLands; ++l) game.landRecruits[l] = Random(5) + 1;
    for (LandId l = 1; l <= NumLands; ++l) game.landGold[l] = Random(6) + 1;
}
