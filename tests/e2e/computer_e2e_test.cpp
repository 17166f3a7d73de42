// A computer player in the real window: Xvfb as the display, xdotool as the
// person's keyboard, the window's pixels held against the pages of the
// headless run of the same keys and the same computer player, step by step,
// and at the end against the headless run of the journal the window wrote.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "computer/computer.h"
#include "core/asking.h"
#include "core/state.h"
#include "journal/journal.h"
#include "tests/drawing.h"
#include "tests/e2e/xsession.h"
#include "tests/harness.h"
#include "ui/graph.h"
#include "ui/headless/output.h"

namespace fs = std::filesystem;
using xsession::Ms;

namespace {

constexpr Ms ScreenTimeout{30000};
// Slow enough that keys typed right after the person's last one fall into
// the computer player's turn.
constexpr int Pace = 60;

struct Step {
    std::vector<std::string> xdo;
    std::string codes;
};
Step Type(const std::string& text) { return {{"type", "--delay", "15", text}, text}; }
const Step Enter{{"key", "--delay", "15", "Return"}, "\r"};
const Step Space{{"key", "--delay", "15", "space"}, " "};

TEST(ComputerEndToEnd, OnePersonAndAComputerPlayToTheFirstBattleAsTheHeadlessRunDoes)
{
    // ANN (home 19) is the person; player 2 is the computer's, which types
    // its name and home land itself. ANN presses the keys of the home castles
    // and the ledger, passes nothing, and sends 3 soldiers from 19 against
    // land 20, which nobody holds; the computer plays its turn; the battles
    // follow, each waiting for ANN's key, as long as ANN is in the game; the
    // run ends at the first. Right after the "0" that ends ANN's
    // turn, "x x 5" is typed while the computer plays: those keys are
    // dropped, so neither the pages nor the journal show them.
    const Step endAndTypeOn{{"type", "--delay", "15", "0x x 5"}, "0"};
    const std::vector<Step> steps{Space, Type("2"), Type("ann"), Enter, Type("19"), Enter, Space, Space,
                                  Type("4"), Type("19"), Enter, Type("20"), Enter, Type("3"), Enter, endAndTypeOn};

    // The headless run: the visible page whenever the person's next key is
    // waited for.
    std::vector<std::size_t> marks{0};
    std::string codes;
    for (const Step& s : steps) {
        codes += s.codes;
        marks.push_back(codes.size());
    }
    // The computer player's own die is thrown from the clock the game began
    // at, so the run that the window is held against starts at the time of
    // day the window's journal begins with, once the first key has made it.
    std::vector<Page> shown;
    std::vector<Asking> asked;
    const fs::path folder = TestFolder();
    auto reference = [&](std::int64_t startMs) {
        shown.clear();
        asked.clear();
        SetComputerPlayers({2});
        SetComputerPace(Pace);
        std::size_t next = 0;
        RunProgramWith({.keys = codes + " ", .startMs = startMs, .printerPath = (folder / "replay.txt").string(),
                        .beforeKey = [&](std::size_t n) {
                            while (next < marks.size() && marks[next] == n) {
                                shown.push_back(surface.pages[static_cast<std::size_t>(surface.visualPage)]);
                                asked.push_back(prompt.what);
                                ++next;
                            }
                        }});
        SetComputerPlayers({});
        SetComputerPace(DefaultComputerPace);
    };
    reference(12 * 3600 * 1000);  // for the title, whose clock is left out
    ASSERT_EQ(shown.size(), steps.size() + 1);

    xsession::XServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const char* asan = std::getenv("ASAN_OPTIONS");
    xsession::SpawnOptions options;
    options.env = xsession::BaseEnvironment(
        {"VORNADELI_PRINTER=" + (folder / "printer.txt").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
         "DISPLAY=" + server.Display(), "XDG_STATE_HOME=" + (folder / "state").string(),
         std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
    options.dir = folder.string();
    options.stderrPath = (folder / "stderr.txt").string();
    xsession::Process program = xsession::Spawn(
        {VORNADELI_BIN_DIR "/vornadeli", "--computer", "2", "--computer-pace", std::to_string(Pace)}, options);
    ASSERT_GT(program.pid, 0);
    xsession::WindowView view;
    const unsigned long id = xsession::FindWindow(server.Display(), "Vornadeli", ScreenTimeout);
    ASSERT_NE(id, 0u) << xsession::ReadText(options.stderrPath);
    ASSERT_TRUE(view.Open(server.Display(), id));

    // The title clock runs with the time of day: it is left out on the title.
    const std::vector<xsession::Rect> clock{{40, 205, 161, 111}};
    Page lastShot{};
    auto waitFor = [&](const Page& expected, const std::vector<xsession::Rect>& masks, const std::string& what) {
        const auto end = xsession::Clock::now() + ScreenTimeout;
        std::optional<Page> last;
        while (xsession::Clock::now() < end) {
            std::string why;
            if (auto shot = view.Shot(why)) {
                if (xsession::SameOutside(*shot, expected, masks)) {
                    lastShot = *shot;
                    return true;
                }
                last = shot;
            }
            std::this_thread::sleep_for(Ms(20));
        }
        if (last) WritePagePng((folder / "shown.png").string(), *last);
        WritePagePng((folder / "expected.png").string(), expected);
        ADD_FAILURE() << "the window did not show the page of the headless run " << what << ": "
                      << (last ? PageDiff(*last, expected) : "nothing shown") << " (pictures in " << folder << ")";
        return false;
    };
    auto windowStart = [&]() -> std::int64_t {
        const auto end = xsession::Clock::now() + ScreenTimeout;
        while (xsession::Clock::now() < end) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder / "state" / "vornadeli", ec)) {
                journal::Decoded d;
                std::string message;
                int code = 0;
                if (journal::LoadJournal(e.path().string(), d, message, code)) return d.header.startHundredths * 10LL;
            }
            std::this_thread::sleep_for(Ms(20));
        }
        return -1;
    };
    bool same = waitFor(shown[0], clock, "at the title");
    for (std::size_t i = 0; same && i < steps.size(); ++i) {
        ASSERT_TRUE(xsession::XdoTool(server.Display(), steps[i].xdo, error)) << error;
        if (i == 0) {
            const std::int64_t start = windowStart();
            ASSERT_GE(start, 0) << "no journal";
            reference(start);
            ASSERT_EQ(shown.size(), steps.size() + 1);
            ASSERT_EQ(asked.back(), Asking::Battle);
            ASSERT_EQ(game.playerName[2], "D2");
        }
        same = waitFor(shown[i + 1], i == 0 ? clock : std::vector<xsession::Rect>{},
                       "after step " + std::to_string(i + 1) + " (" + steps[i].codes + ")");
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(xsession::Running(program)) << "the game stopped, stderr: " << xsession::ReadText(options.stderrPath);

    view.Close();
    xsession::Stop(program);
    server.StopServer();
    ASSERT_TRUE(same);

    // The journal holds the person's keys and the computer player's place;
    // played on the headless backend it shows what the window showed.
    std::vector<fs::path> journals;
    for (const auto& e : fs::directory_iterator(folder / "state" / "vornadeli")) journals.push_back(e.path());
    ASSERT_EQ(journals.size(), 1u);
    journal::Decoded played;
    std::string message;
    int code = 0;
    ASSERT_TRUE(journal::LoadJournal(journals[0].string(), played, message, code)) << message;
    EXPECT_EQ(played.header.Field("computers"), "2");
    EXPECT_EQ(played.keys, codes);
    std::vector<int> seats;
    ASSERT_TRUE(ParseComputerList(played.header.Field("computers"), seats, message));
    SetComputerPlayers(seats);
    SetComputerPace(Pace);
    Outcome headless = RunProgramWith({.keys = played.keys, .startMs = played.header.startHundredths * 10LL,
                                       .printerPath = (folder / "journal-replay.txt").string()});
    SetComputerPlayers({});
    SetComputerPace(DefaultComputerPace);
    EXPECT_EQ(headless.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(prompt.what, Asking::Battle);
    const Page& page = surface.pages[static_cast<std::size_t>(surface.visualPage)];
    EXPECT_TRUE(PagesEqual(page, lastShot)) << PageDiff(lastShot, page);
}

}  // namespace
