// Order 4: up to two attacks on neighbouring lands the player does not own.
// An attack is only recorded here; the soldiers leave the source at once and
// wait in attackForce for the battle phase.

#include "turn/orders.h"
#include "turn/turn.h"
#include "map/lands.h"
#include "ui/graph.h"

namespace {

bool InRange(int land) { return land >= 1 && land <= NumLands; }

void Say(int x, int y, const char* text)
{
    MoveTo(x, y);
    OutText(text);
}

// A refusal at (1, 60) and a key; the given area is erased afterwards.
void Refuse(const char* message, int eraseTop)
{
    Say(1, 60, message);
    Say(1, 80, "Tryck Knapp");
    WaitKey();
    Bar(1, eraseTop, 200, 110);
}

// Why the target cannot be attacked from the source, or nullptr when it can.
const char* TargetFault(int source, int target, PlayerId current)
{
    if (!InRange(target)) return "Fel land.";
    if (game.owner[target] == current) return "Ditt eget land.";
    if (!AreNeighbours(source, target)) return "Landen ej grannar.";
    return nullptr;
}

}  // namespace

bool AttackOrder(PlayerId current)
{
    SetTextStyle(GothicFont, HorizDir, 3);
    int attackNumber = 0;
    bool noAttackYet = true;
    while (true) {
        ClearMenuArea();
        ++attackNumber;
        Say(1, 1, "I vilket land finns");
        Say(1, 20, "dina soldaterna ? ");
        Say(1, 40, "0 - klar");

        LandEntry source = ReadLandNumberEsc(LandPrompt::WithQuitOrDone);
        while (source.outcome == EntryOutcome::Number && !(InRange(source.value) && game.owner[source.value] == current)) {
            // The three prompt lines stay: the erasure starts below "0 - klar".
            Refuse("Inte ditt land.", 65);
            source = ReadLandNumberEsc(LandPrompt::WithQuitOrDone);
        }
        if (source.outcome == EntryOutcome::Finished) {
            ClearMenuArea();
            return true;
        }
        if (source.outcome == EntryOutcome::Abandoned) {
            if (noAttackYet) {
                ClearMenuArea();
                return false;
            }
            --attackNumber;
            continue;
        }

        ClearMenuArea();
        Say(1, 1, "Vilket land ska du");
        Say(1, 20, "anfalla ? ");
        LandEntry target = ReadLandNumberEsc(LandPrompt::Plain);
        while (target.outcome == EntryOutcome::Number) {
            const char* fault = TargetFault(source.value, target.value, current);
            if (!fault) break;
            Refuse(fault, 60);
            target = ReadLandNumberEsc(LandPrompt::Plain);
        }
        if (target.outcome == EntryOutcome::Abandoned) {
            --attackNumber;
            continue;
        }

        // The count, asked again for as long as the source holds fewer.
        std::optional<int> count;
        while (true) {
            ClearMenuArea();
            Say(1, 1, "Antal Soldater ? ");
            count = ReadAmountEsc();
            if (!count) break;
            Bar(1, 1, 170, 30);
            if (game.garrison[source.value] >= *count) break;
            Say(1, 20, "Mindre soldater, tack...");
            Say(1, 40, "Tryck Knapp");
            WaitKey();
        }
        if (!count) {
            --attackNumber;
            continue;
        }

        game.garrison[source.value] -= *count;
        AddTo(game.attackForce[target.value][current], *count);
        noAttackYet = false;
        if (attackNumber == 2) {
            ClearMenuArea();
            return true;
        }
    }
}
