// The turn screen and the order menu.

#include "turn/turn.h"

#include <array>
#include <cstdint>

#include "core/asking.h"
#include "turn/orders.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

void DrawOrderMenu()
{
    static constexpr struct {
        int y;
        const char* text;
    } lines[] = {
        // TRANSLATORS: the texts of the menu area (menus, prompts, messages)
        // end before x = 272, and below y = 110 before x = 81; refusals
        // before x = 201. The lines stand 20 pixels apart: a tail below the
        // line (g, p, y) may touch the line below no more than in Swedish.
        {1, TrNoop("1. Soldater")},
        {20, TrNoop("2. Information")},
        {40, TrNoop("3. Flyttning")},
        {60, TrNoop("4. Anfall")},
        {80, TrNoop("5. Inget denna rond")},
        {100, TrNoop("Order : ")},
    };
    for (const auto& line : lines) {
        MoveTo(1, line.y);
        OutText(Tr(line.text));
    }
}

// A few glyphs of the name's face ('$', '(', ')', '/', '[', ']', '{', '|',
// '}') reach up to ten pixels above the name area, onto the map. Those rows
// are kept before the name is drawn and put back when it is erased, so that
// such a name leaves no mark on the map.
constexpr int NameLeft = 20, NameRight = 240, NameTop = 210, AboveName = 10;
using RowsAboveName = std::array<std::uint8_t, (NameRight - NameLeft + 1) * AboveName>;

RowsAboveName KeepRowsAboveName()
{
    RowsAboveName rows{};
    GetPixels(0, NameLeft, NameTop - AboveName, NameRight, NameTop - 1, rows);
    return rows;
}

void PutBackRowsAboveName(const RowsAboveName& rows)
{
    PutPixels(NameLeft, NameTop - AboveName, NameRight, NameTop - 1, rows);
}

}  // namespace

void PlayerTurn(PlayerId current)
{
    Ask(Asking::Turn, current);
    const RowsAboveName aboveName = KeepRowsAboveName();
    SetTextStyle(TriplexFont, HorizDir, 8);
    const std::string& name = game.playerName[current];
    for (std::size_t i = 0; i < 3; ++i) {
        MoveTo(20 + 70 * static_cast<int>(i), 210);
        PutChar(i < name.size() ? name[i] : ' ');
    }
    SetTextStyle(GothicFont, HorizDir, 3);
    bool turnOver = false;
    while (!turnOver) {
        DrawOrderMenu();
        bool redraw = false;
        while (!redraw && !turnOver) {
            switch (WaitKey()) {
            case '1':
                RecruitOrder(current);
                redraw = true;
                break;
            case '2':
                InformationMenu(current);
                redraw = true;
                break;
            case '3':
                turnOver = MovementOrder(current);
                redraw = true;
                break;
            case '4':
                turnOver = AttackOrder(current);
                redraw = true;
                break;
            case '5':
                ClearMenuArea();
                turnOver = true;
                break;
            case '6':
                CloseGraph();
                StopProgram(1);
            default:
                break;  // unknown keys are ignored without a sign
            }
        }
    }
    Bar(20, 210, 240, 300);
    PutBackRowsAboveName(aboveName);
}
