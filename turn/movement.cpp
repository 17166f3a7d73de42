// Order 3: soldiers moved between neighbouring lands of the player, as many
// moves as the player likes; a move takes effect at once.

#include "turn/orders.h"
#include "turn/turn.h"
#include "map/lands.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

bool OwnLand(int land, PlayerId current) { return land >= 1 && land <= NumLands && game.owner[land] == current; }

// J or j answers yes in every language, and so does the letter of the
// language's own yes, in either case.
bool AnswersYes(std::uint8_t key)
{
    if (key == 'j' || key == 'J') return true;
    const std::string yes = YesLetter();
    return !yes.empty() && UpCase(key) == static_cast<std::uint8_t>(yes[0]);
}

}  // namespace

bool MovementOrder(PlayerId current)
{
    bool noMoveYet = true;
    while (true) {
        ClearMenuArea();
        SetTextStyle(GothicFont, HorizDir, 3);
        TextAt(1, 1, Tr("I vilket land finns"));
        // TRANSLATORS: ends both "I vilket land finns" and "Till vilket land ska".
        TextAt(1, 20, Tr("soldaterna ? "));
        LandEntry source = ReadLandNumberEsc(LandPrompt::WithQuit);
        while (source.outcome == EntryOutcome::Number && !OwnLand(source.value, current)) {
            RefuseWithKey(Tr("Inte ditt land."), 60);
            source = ReadLandNumberEsc(LandPrompt::WithQuit);
        }
        if (source.outcome == EntryOutcome::Abandoned) {
            if (!noMoveYet) continue;
            ClearMenuArea();
            return false;
        }

        ClearMenuArea();
        TextAt(1, 1, Tr("Till vilket land ska"));
        TextAt(1, 20, Tr("soldaterna ? "));
        LandEntry destination = ReadLandNumberEsc(LandPrompt::Plain);
        while (destination.outcome == EntryOutcome::Number && !OwnLand(destination.value, current)) {
            RefuseWithKey(Tr("Inte ditt land."), 60);
            destination = ReadLandNumberEsc(LandPrompt::Plain);
        }
        if (destination.outcome == EntryOutcome::Abandoned) continue;

        // Lands that do not border each other (or one land twice) start the
        // order again without a word.
        ClearMenuArea();
        if (!AreNeighbours(source.value, destination.value)) continue;
        std::optional<int> count = ReadSoldierCount(source.value);
        if (!count) continue;

        game.garrison[source.value] -= *count;
        AddTo(game.garrison[destination.value], *count);
        noMoveYet = false;
        ConfirmOkej();

        ClearMenuArea();
        // TRANSLATORS: show the letter of "yes key" for yes, which answers
        // yes beside J.
        TextAt(1, 1, Tr("Vill du flytta mer (J/N) ?"));
        if (!AnswersYes(WaitKey())) {
            ClearMenuArea();
            return true;
        }
    }
}
