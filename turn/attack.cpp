// Order 4: up to two attacks on neighbouring lands the player does not own.
// An attack is only recorded here; the soldiers leave the source at once and
// wait in attackForce for the battle phase.

#include "turn/orders.h"
#include "turn/turn.h"
#include "map/lands.h"
#include "ui/graph.h"
#include "ui/translate.h"

namespace {

bool InRange(int land) { return land >= 1 && land <= NumLands; }

// Why the target cannot be attacked from the source, or nullptr when it can.
const char* TargetFault(int source, int target, PlayerId current)
{
    // TRANSLATORS: a refusal is erased up to x = 200.
    if (!InRange(target)) return TrNoop("Fel land.");
    if (game.owner[target] == current) return TrNoop("Ditt eget land.");
    if (!AreNeighbours(source, target)) return TrNoop("Landen ej grannar.");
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
        TextAt(1, 1, Tr("I vilket land finns"));
        TextAt(1, 20, Tr("dina soldaterna ? "));
        TextAt(1, 40, Tr("0 - klar"));

        LandEntry source = ReadLandNumberEsc(LandPrompt::WithQuitOrDone);
        while (source.outcome == EntryOutcome::Number && !(InRange(source.value) && game.owner[source.value] == current)) {
            // The three prompt lines stay: the erasure starts below "0 - klar".
            RefuseWithKey(Tr("Inte ditt land."), 65);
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
        TextAt(1, 1, Tr("Vilket land ska du"));
        TextAt(1, 20, Tr("anfalla ? "));
        LandEntry target = ReadLandNumberEsc(LandPrompt::Plain);
        while (target.outcome == EntryOutcome::Number) {
            const char* fault = TargetFault(source.value, target.value, current);
            if (!fault) break;
            RefuseWithKey(Tr(fault), 60);
            target = ReadLandNumberEsc(LandPrompt::Plain);
        }
        if (target.outcome == EntryOutcome::Abandoned) {
            --attackNumber;
            continue;
        }

        std::optional<int> count = ReadSoldierCount(source.value);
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
