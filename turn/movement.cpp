// Order 3: soldiers moved between neighbouring lands of the player, as many
// moves as the player likes; a move takes effect at once.

#include "turn/orders.h"
#include "turn/turn.h"
#include "map/lands.h"
#include "ui/graph.h"

namespace {

bool OwnLand(int land, PlayerId current) { return land >= 1 && land <= NumLands && game.owner[land] == current; }

void Say(int x, int y, const char* text)
{
    MoveTo(x, y);
    OutText(text);
}

// "Inte ditt land." and a key; the message is erased, the prompt above stays.
void NotYourLand()
{
    Say(1, 60, "Inte ditt land.");
    Say(1, 80, "Tryck Knapp");
    WaitKey();
    Bar(1, 60, 200, 110);
}

}  // namespace

bool MovementOrder(PlayerId current)
{
    bool noMoveYet = true;
    while (true) {
        ClearMenuArea();
        SetTextStyle(GothicFont, HorizDir, 3);
        Say(1, 1, "I vilket land finns");
        Say(1, 20, "soldaterna ? ");
        LandEntry source = ReadLandNumberEsc(LandPrompt::WithQuit);
        while (source.outcome == EntryOutcome::Number && !OwnLand(source.value, current)) {
            NotYourLand();
            source = ReadLandNumberEsc(LandPrompt::WithQuit);
        }
        if (source.outcome == EntryOutcome::Abandoned) {
            if (!noMoveYet) continue;
            ClearMenuArea();
            return false;
        }

        ClearMenuArea();
        Say(1, 1, "Till vilket land ska");
        Say(1, 20, "soldaterna ? ");
        LandEntry destination = ReadLandNumberEsc(LandPrompt::Plain);
        while (destination.outcome == EntryOutcome::Number && !OwnLand(destination.value, current)) {
            NotYourLand();
            destination = ReadLandNumberEsc(LandPrompt::Plain);
        }
        if (destination.outcome == EntryOutcome::Abandoned) continue;

        // The count, asked again for as long as the source holds fewer.
        std::optional<int> count;
        while (true) {
            ClearMenuArea();
            if (!AreNeighbours(source.value, destination.value)) break;
            Say(1, 1, "Antal Soldater ? ");
            count = ReadAmountEsc();
            if (!count) break;
            Bar(1, 1, 170, 30);
            if (game.garrison[source.value] >= *count) break;
            Say(1, 20, "Mindre soldater, tack...");
            Say(1, 40, "Tryck Knapp");
            WaitKey();
            count.reset();
        }
        if (!count) continue;

        game.garrison[source.value] -= *count;
        AddTo(game.garrison[destination.value], *count);
        noMoveYet = false;
        ConfirmOkej();

        ClearMenuArea();
        Say(1, 1, "Vill du flytta mer (J/N) ?");
        std::uint8_t answer = WaitKey();
        if (answer != 'j' && answer != 'J') {
            ClearMenuArea();
            return true;
        }
    }
}
