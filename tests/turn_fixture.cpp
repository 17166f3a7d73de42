/*
 * Runs the whole program through one turn and records what stood at each key request, and builds
 * the expected pages to compare with it. The hook passed to RunProgramWith counts from the turn's
 * first key, so shots and times share one index.
 */
#include "tests/turn_fixture.h"

#include "ui/headless/headless.h"

TurnRun PlayTurn(const std::string& keys, const TurnSetup& setup, const std::vector<std::size_t>& shotsAt)
{
    TurnRun run;
    const std::string start = StartKeys(setup.names, setup.homeLands) + setup.before;
    run.out = RunProgramWith({.keys = start + keys + "6", .beforeKey = [&](std::size_t taken) {
                                  // Start-up keys are passed over, which also keeps the unsigned
                                  // subtraction below from wrapping.
                                  if (taken < start.size()) return;
                                  std::size_t i = taken - start.size();
                                  if (i == 0 && setup.position) setup.position();
                                  run.times.push_back(HeadlessElapsedMs());
                                  // The request after the turn's last key is always kept: with
                                  // keys "5", shot 1 is the screen that follows the '5'.
                                  bool wanted = i == keys.size();
                                  for (std::size_t s : shotsAt) wanted = wanted || s == i;
                                  if (wanted) run.shots[i] = surface.pages[0];
                                  if (i == keys.size()) run.nextTurn = CountLit(0, 160, 210, 240, 300) > 0;
                              }});
    return run;
}

void DrawTexts(const std::vector<ScreenText>& lines)
{
    for (const ScreenText& line : lines) TextAt(GothicFont, 3, line.x, line.y, line.text);
    SetFillStyle(EmptyFill, 0);
}

Page Texts(const std::vector<ScreenText>& lines)
{
    return Drawn([&] { DrawTexts(lines); });
}

const std::vector<ScreenText> OrderMenu = {{1, 1, "1. Soldater"},  {1, 20, "2. Information"},
                                           {1, 40, "3. Flyttning"}, {1, 60, "4. Anfall"},
                                           {1, 80, "5. Inget denna rond"}, {1, 100, "Order : "}};

std::string MenuAreaDiff(const Page& actual, const Page& expected)
{
    // The rectangles overlap in rows 100 to 110; only the strip reaches down to row 125.
    std::string menu = PageDiff(actual, expected, 1, 1, 271, 110);
    std::string strip = PageDiff(actual, expected, 1, 100, 80, 125);
    if (menu.empty() && strip.empty()) return {};
    return "menu area: " + (menu.empty() ? "same" : menu) + "; prompt strip: " + (strip.empty() ? "same" : strip);
}
