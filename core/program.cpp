/*
 * Runs the game from start-up to farewell. RunProgram resets the shared game record and calls
 * StartUp once; RoundLoop then repeats income, turns and battles until gameOver is set.
 */
#include "core/program.h"

#include "battle/battle.h"
#include "core/ledger.h"
#include "core/state.h"
#include "journal/journal.h"
#include "map/lands.h"
#include "map/markings.h"
#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/setup.h"
#include "ui/title.h"
#include "ui/translate.h"

namespace {

void StartUp()
{
    // Seeding must precede RandomizeLands, which draws the yields. DrawLedgerScreen must follow
    // PlayerSetup, since it loops to numPlayers; it draws labels that IncomePhase later only fills
    // with figures.
    Randomize();
    ClrScr();
    game.gameOver = false;
    InitLandPositions();
    ClearState();
    RandomizeLands();
    InitGraphics();
    LoadMapPicture();
    TitleScreen();
    PlayerSetup();
    SetFillStyle(EmptyFill, 0);
    Bar(0, 0, 719, 348);  // page 1: the title screen and the setup prompts
    ShowHomeCastles();
    DrawLedgerScreen();
    game.gameOver = false;
}

void RoundLoop()
{
    do {
        IncomePhase();
        // Cleared for every land and player slot, so that no force from the last round carries
        // over into this one.
        for (LandId l = 1; l <= NumLands; ++l)
            for (PlayerId p = 1; p <= MaxPlayers; ++p) game.attackForce[l][p] = 0;
        AllTurns();
        ResolveBattles();
        int out = 0;
        for (PlayerId p = 1; p <= game.numPlayers; ++p)
            if (game.eliminated[p]) ++out;
        // With four players and three out, 3 + 1 >= 4 ends the game; TheEnd sets gameOver, which
        // stops the loop.
        if (out + 1 >= game.numPlayers) TheEnd();  // at most one player left
    } while (!game.gameOver);
}

void Farewell()
{
    CloseGraph();
    ClrScr();
    WriteLn(Tr("           Tul tackar för denna gång !"));
    // TRANSLATORS: as long as the line above.
    WriteLn(Tr("           ***************************"));
    WriteLn();
    WriteLn();
}

}  // namespace

void AllTurns()
{
    SetActivePage(0);
    SetVisualPage(0);
    for (PlayerId p = 1; p <= game.numPlayers; ++p) {
        if (!game.eliminated[p]) {
            PlayerTurn(p);
            journal::SyncJournal();
        }
        // Cleared for players who are out as well.
        game.newSpyPosts[p].clear();
    }
}

void TheEnd()
{
    SetFillStyle(EmptyFill, 0);
    Bar(0, 0, 719, 350);
    SetTextStyle(GothicFont, HorizDir, 9);
    MoveTo(100, 100);
    OutText(Tr("THE END"));
    while (!KeyPressed()) {
    }
    game.lastKey = ReadKey();
    game.gameOver = true;
}

int RunProgram()
{
    try {
        ResetPlatform();
        ChooseLanguage();
        // ClearState leaves names, home lands and numPlayers alone, so the whole record is renewed
        // here.
        game = GameState{};
        OpenPrinter();
        StartUp();
        RoundLoop();
        Farewell();
        StopProgram(0);
    } catch (const ProgramStop& stop) {
        return stop.exitCode;
    }
}
