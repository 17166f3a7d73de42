#include "tests/turn_fixture.h"

#include "ui/headless/headless.h"

TurnRun PlayTurn(const std::string& keys, const TurnSetup& setup, const std::vector<std::size_t>& shotsAt)
{
    TurnRun run;
    const std::size_t first = StartKeys(setup.names, setup.homeLands).size() + setup.before.size();
    const std::string all = StartKeys(setup.names, setup.homeLands) + setup.before + keys + "6";
    run.out = RunProgramWith({.keys = all, .beforeKey = [&](std::size_t taken) {
                                  if (taken < first) return;
                                  std::size_t i = taken - first;
                                  if (i == 0 && setup.position) setup.position();
                                  run.times.push_back(HeadlessElapsedMs());
                                  bool wanted = i == keys.size();
                                  for (std::size_t s : shotsAt) wanted = wanted || s == i;
                                  if (wanted) run.shots[i] = surface.pages[0];
                                  if (i == keys.size()) run.nextTurn = CountLit(0, 160, 210, 240, 300) > 0;
                              }});
    return run;
}

Page Drawn(const std::function<void()>& draw)
{
    Surface saved = surface;
    ResetSurface();
    SetActivePage(0);
    SetFillStyle(EmptyFill, 0);
    draw();
    Page page = surface.pages[0];
    surface = saved;
    return page;
}

Page Texts(const std::vector<ScreenText>& lines)
{
    return Drawn([&] {
        SetTextStyle(GothicFont, HorizDir, 3);
        for (const ScreenText& line : lines) {
            MoveTo(line.x, line.y);
            OutText(line.text);
        }
    });
}

const std::vector<ScreenText> OrderMenu = {{1, 1, "1. Soldater"},  {1, 20, "2. Information"},
                                      {1, 40, "3. Flyttning"}, {1, 60, "4. Anfall"},
                                      {1, 80, "5. Inget denna rond"}, {1, 100, "Order : "}};

bool SameIn(const Page& a, const Page& b, int x1, int y1, int x2, int y2)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            std::size_t i = static_cast<std::size_t>(y * ScreenWidth + x);
            if (a[i] != b[i]) return false;
        }
    return true;
}

bool SameMenuArea(const Page& a, const Page& b)
{
    return SameIn(a, b, 1, 1, 271, 110) && SameIn(a, b, 1, 100, 80, 125);
}

std::string FirstDifference(const Page& a, const Page& b, int x1, int y1, int x2, int y2)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            std::size_t i = static_cast<std::size_t>(y * ScreenWidth + x);
            if (a[i] != b[i]) return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return "none";
}

int LitIn(const Page& page, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += page[static_cast<std::size_t>(y * ScreenWidth + x)];
    return n;
}
