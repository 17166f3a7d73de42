// The information menu and the land report on the printer.

#include "turn/report.h"

#include "turn/orders.h"
#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

void DrawInformationMenu()
{
    ClearMenuArea();
    TextAt(1, 1, Tr("1. Dina land"));
    TextAt(1, 20, Tr("2. Spioneri"));
    TextAt(1, 40, Tr("3. Tillbaka"));
    TextAt(1, 60, Tr("Val ?"));
}

// The player's gold, spies and posts, then a block for every land the player
// owns, in land order. Goes only to the printer; the menu stays as it is.
void PrintLandReport(PlayerId current)
{
    PrinterWriteLn();
    PrinterWriteLn(game.playerName[current]);
    PrinterWriteLn();
    PrinterWriteLn(Tr("Du har %d guld.", {game.treasury[current]}));
    PrinterWriteLn();
    PrinterWriteLn(TrPlural("Du har %d spioner hemma.", "Du har %d spioner hemma.", game.spiesAtHome[current]));
    PrinterWriteLn();
    PrinterWrite(Tr("Du har spioner i länderna : "));
    const std::string& posts = game.spyPosts[current];
    for (std::size_t at = 0; at + 1 < posts.size(); at += 2) {
        if (at > 0) PrinterWrite(",");
        PrinterWrite(posts.substr(at, 2));
    }
    // The posts' line is ended by the first land's block, or by the empty
    // line after the last one.
    for (LandId k = 1; k <= NumLands; ++k) {
        if (game.owner[k] != current) continue;
        PrinterWriteLn();
        PrinterWriteLn(Tr("Land nr : %d", {k}));
        PrintLandLines(k);
    }
    PrinterWriteLn();
    PrinterFeed();
    PrinterFlush(game.playerName[current]);
}

}  // namespace

void InformationMenu(PlayerId current)
{
    while (true) {
        DrawInformationMenu();
        switch (WaitKey()) {
        case '1':
            PrintLandReport(current);
            break;
        case '2':
            EspionageMenu(current);
            break;
        case '3':
            ClearMenuArea();
            return;
        default:
            break;  // an unknown key only redraws the menu
        }
    }
}

void PrintLandLines(LandId land)
{
    PrinterWriteLn(Tr("Antal guld i skatt : %d", {game.landGold[land]}));
    PrinterWriteLn(Tr("Antal soldater i skatt : %d", {game.landRecruits[land]}));
    PrinterWriteLn(Tr("Antal soldater i detta land : %d", {game.garrison[land]}));
}

void PrinterFeed()
{
    for (int i = 0; i < 10; ++i) PrinterWriteLn();
}

std::string SpyPostCode(LandId land) { return (land >= 0 && land <= 9 ? "0" : "") + Str(land); }
