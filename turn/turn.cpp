// The turn screen and the order menu.

#include "turn/turn.h"

#include "turn/orders.h"
#include "ui/graph.h"
#include "ui/platform.h"

namespace {

void DrawOrderMenu()
{
    static constexpr struct {
        int y;
        const char* text;
    } lines[] = {{1, "1. Soldater"}, {20, "2. Information"},      {40, "3. Flyttning"},
                 {60, "4. Anfall"},  {80, "5. Inget denna rond"}, {100, "Order : "}};
    for (const auto& line : lines) {
        MoveTo(1, line.y);
        OutText(line.text);
    }
}

}  // namespace

void PlayerTurn(PlayerId current)
{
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
}
