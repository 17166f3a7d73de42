// The real game in a real X window, played with real key presses: Xvfb as the
// display, xdotool as the keyboard, the window's pixels read back into pages.
// What the window shows after each step is held against the page that the same
// keys give on the headless backend; printer bytes, text and exit codes are
// checked as a player would see them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "tests/drawing.h"
#include "tests/e2e/xsession.h"
#include "tests/harness.h"
#include "ui/graph.h"
#include "ui/headless/output.h"
#include "ui/platform.h"

namespace fs = std::filesystem;
using xsession::Ms;

namespace {

const std::string GamePath = VORNADELI_BIN_DIR "/vornadeli";

// How long one expected screen, the window or the end of the program may take
// at most. Polls end as soon as what they wait for is there; the bound only
// keeps a broken run from hanging.
constexpr Ms ScreenTimeout{30000};

const std::string Farewell =
    "           Tul tackar f\xc3\xb6r denna g\xc3\xa5ng !\n"
    "           ***************************\n"
    "\n"
    "\n";

// One step of play: the keys a player presses, as xdotool sends them, and the
// codes the game receives from them.
struct Step {
    std::vector<std::string> xdo;
    std::string codes;
    std::string what;
};

Step Type(const std::string& text) { return {{"type", "--delay", "15", text}, text, "typing " + text}; }
// One or more key names, as xdotool names them, separated by blanks.
Step Key(const std::string& names, const std::string& codes)
{
    Step step{{"key", "--delay", "15"}, codes, "key " + names};
    std::size_t from = 0;
    while (from < names.size()) {
        std::size_t to = names.find(' ', from);
        if (to == std::string::npos) to = names.size();
        step.xdo.push_back(names.substr(from, to - from));
        from = to + 1;
    }
    return step;
}
const Step Enter = Key("Return", "\r");
const Step Space = Key("space", " ");
const Step Esc = Key("Escape", "\x1b");
const Step BackSpace = Key("BackSpace", "\b");
// A key without a character: the code 0, then its scan code.
const Step Right = Key("Right", std::string("\0M", 2));
// xdotool types Å, Ä, Ö in lower case; the shifted key gives the capital.
const Step CapitalARing = Key("shift+Aring", "\x8f");

// Keys from the title to the first order menu for ANN (home 19) and ÅSA
// (home 10).
std::vector<Step> ToFirstOrderMenu()
{
    return {Space,        Type("2"), Type("ann"), Enter, Type("19"), Enter, CapitalARing, Type("sa"), Enter,
            Type("10"),   Enter,     Space,       Space};
}

// What the headless backend shows for the same keys: shown[i] is the visible
// page when the game waits for the key after the first i steps (the last
// entry is missing when the steps end the game).
struct Replay {
    std::vector<Page> shown;
    Outcome outcome;
};

Replay ReplaySteps(const std::vector<Step>& steps, const fs::path& printer,
                   const std::function<void()>& setUp = nullptr)
{
    std::vector<std::size_t> marks{0};
    std::string codes;
    for (const auto& s : steps) {
        codes += s.codes;
        marks.push_back(codes.size());
    }
    fs::remove(printer);  // the printer file is appended to
    // One key more, so that the page after the last step is seen too; a game
    // that has ended by then never reads it.
    codes += ' ';
    Replay r;
    std::size_t next = 0;
    r.outcome = RunProgramWith({.keys = codes, .printerPath = printer.string(), .beforeKey = [&](std::size_t n) {
        if (n == 0 && setUp) setUp();
        while (next < marks.size() && marks[next] == n) {
            r.shown.push_back(surface.pages[static_cast<std::size_t>(surface.visualPage)]);
            ++next;
        }
    }});
    return r;
}

// The environment of a player's session: the display (if any), the printer
// file, and a private runtime folder as a login gives one (without it the
// display libraries complain on standard error).
std::vector<std::string> GameEnvironment(const fs::path& folder, const std::string& display)
{
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> env{"VORNADELI_PRINTER=" + (folder / "printer.txt").string(),
                                 "XDG_RUNTIME_DIR=" + runtime.string(),
                                 "XDG_STATE_HOME=" + (folder / "state").string()};
    // In a sanitizer build the window process's leak report is all the
    // display libraries' and the sanitizer runtime's own, from modules that are
    // unloaded by then and so cannot be named in a suppression; the game's own
    // allocations are leak-checked by the headless whole-program tests.
    // Address and undefined-behaviour errors stay fatal here too.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                  "detect_leaks=0");
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return xsession::BaseEnvironment(env);
}

// The title clock runs with the time of day: its dial and hands are left out.
const std::vector<xsession::Rect> TitleClock{{40, 205, 161, 111}};

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFolder();
        std::string error;
        ASSERT_TRUE(server.Start(error, Screen())) << error;
    }
    // The X server's screen: its size and depth.
    virtual std::string Screen() const { return "1600x1200x24"; }
    void TearDown() override
    {
        xsession::Stop(program);
        view.Close();  // before the server goes, which would end this process
        server.StopServer();
    }

    // Starts the game, with these settings in its environment instead of
    // the usual ones, and waits until its window is shown.
    void StartGame(const std::vector<std::string>& settings = {})
    {
        xsession::SpawnOptions options;
        options.env = GameEnvironment(folder, server.Display());
        for (const std::string& setting : settings) {
            const std::string name = setting.substr(0, setting.find('=') + 1);
            std::erase_if(options.env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
            options.env.push_back(setting);
        }
        options.dir = folder.string();
        options.stdoutPath = (folder / "stdout.txt").string();
        options.stderrPath = (folder / "stderr.txt").string();
        program = xsession::Spawn({GamePath}, options);
        ASSERT_GT(program.pid, 0) << "cannot start " << GamePath;
        const unsigned long id = xsession::FindWindow(server.Display(), "Vornadeli", ScreenTimeout);
        ASSERT_NE(id, 0u) << "no window came; stderr: " << xsession::ReadText(options.stderrPath);
        ASSERT_TRUE(view.Open(server.Display(), id));
    }

    void Press(const Step& step)
    {
        std::string error;
        ASSERT_TRUE(xsession::XdoTool(server.Display(), step.xdo, error)) << error;
    }

    // Waits until the window shows one of the pages (outside the masks); gives
    // the index of the page shown, or -1 after a failure has been noted, with
    // the last shot and the first expected page saved beside the test's files.
    int WaitForScreen(const std::vector<const Page*>& expected, const std::string& what,
                      const std::vector<xsession::Rect>& masks = {})
    {
        const auto end = xsession::Clock::now() + ScreenTimeout;
        std::optional<Page> last;
        std::string why = "nothing was shown";
        while (xsession::Clock::now() < end) {
            std::string reason;
            if (auto shot = view.Shot(reason)) {
                for (std::size_t i = 0; i < expected.size(); ++i)
                    if (xsession::SameOutside(*shot, *expected[i], masks)) {
                        lastShot = *shot;
                        return static_cast<int>(i);
                    }
                last = shot;
                why = PageDiff(*shot, *expected.front());
            } else {
                why = reason;
            }
            std::this_thread::sleep_for(Ms(20));
        }
        const std::string stem = (folder / ("screen-" + std::to_string(++failures))).string();
        if (last) WritePagePng(stem + "-shown.png", *last);
        WritePagePng(stem + "-expected.png", *expected.front());
        ADD_FAILURE() << "the window did not show the expected screen " << what << ": " << why << " (pictures "
                      << stem << "-*.png)";
        return -1;
    }

    bool WaitForScreen(const Page& expected, const std::string& what, const std::vector<xsession::Rect>& masks = {})
    {
        return WaitForScreen(std::vector<const Page*>{&expected}, what, masks) == 0;
    }

    // Plays the steps, and after each waits for the page the replay showed.
    bool Play(const std::vector<Step>& steps, const Replay& replay)
    {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            Press(steps[i]);
            if (HasFatalFailure()) return false;
            if (i + 1 < replay.shown.size() && !WaitForScreen(replay.shown[i + 1], "after " + steps[i].what))
                return false;
        }
        return true;
    }

    std::optional<int> WaitExit() { return xsession::WaitExit(program, ScreenTimeout); }
    std::string Stdout() { return xsession::ReadText((folder / "stdout.txt").string()); }
    std::string Stderr() { return xsession::ReadText((folder / "stderr.txt").string()); }
    std::string Printed() { return xsession::ReadText((folder / "printer.txt").string()); }

    fs::path folder;
    xsession::XServer server;
    xsession::Process program;  // the game in its window
    xsession::WindowView view;
    Page lastShot{};
    int failures = 0;
};

// The figures of a ledger slot as the page shows them.
std::string LedgerFigures(const Page& ledger, int slot, int income, int savings)
{
    const int x = slot <= 3 ? 0 : 300, y = 100 * ((slot - 1) % 3);
    Page expected = Drawn([&] {
        TextAt(GothicFont, 3, x + 260, y + 70, std::to_string(income));
        TextAt(GothicFont, 3, x + 240, y + 100, std::to_string(savings));
    });
    return PageDiff(ledger, expected, x + 260, y + 70, x + (slot <= 3 ? 340 : 400), y + 100 - 1) +
           PageDiff(ledger, expected, x + 240, y + 100, x + (slot <= 3 ? 340 : 400), y + 130);
}

TEST_F(EndToEnd, TwoPlayersPlayAWholeGameFromTheTitleToTheFarewell)
{
    // Setup: ANN is typed as a, n, x, Backspace, n; ÅSA with a shifted Å. ANN's
    // home land is first typed as a cursor key (two codes: 0 and 'M', drawn as
    // typed), refused with the bell and mended with two Backspaces.
    std::vector<Step> steps{Space,  Type("2"),  Type("anx"),  BackSpace,  Type("n"),  Enter,
                            Right,  Enter,      Key("BackSpace BackSpace", "\b\b"),    Type("19"),
                            Enter,  CapitalARing, Type("sa"), Enter,      Type("10"), Enter,
                            Space,  // the home castles
                            Space}; // the first ledger: 6 and 6 for both
    const std::size_t firstLedger = steps.size() - 1;
    // Round 1. ANN buys 6 soldiers for land 19, prints the land report and
    // passes. ÅSA leaves an attack order with Esc, then sends 2 from 10
    // against land 11, which nobody holds, and ends the order with 0.
    for (const Step& s : {Type("1"), Type("19"), Enter, Type("6"), Enter, Type("2"), Type("1"), Type("3"),
                          Type("5"), Type("4"), Esc, Type("4"), Type("10"), Enter, Type("11"), Enter, Type("2"),
                          Enter, Type("0")})
        steps.push_back(s);
    const std::size_t firstBattle = steps.size();
    steps.push_back(Space);  // the battle list: ÅSA alone at land 11
    const std::size_t secondLedger = steps.size();
    steps.push_back(Space);  // ÅSA's income now holds land 11's gold
    // Round 2. ANN sends all 16 from 19 against ÅSA's castle at 10; ÅSA prints
    // the land report and moves all 8 soldiers out of the castle to land 11.
    for (const Step& s : {Type("4"), Type("19"), Enter, Type("10"), Enter, Type("16"), Enter, Type("0"), Type("2"),
                          Type("1"), Type("3"), Type("3"), Type("10"), Enter, Type("11"), Enter, Type("8"), Enter,
                          Type("n")})
        steps.push_back(s);
    const std::size_t lastBattle = steps.size();
    steps.push_back(Space);      // the battle list: ANN alone at the empty castle, which falls
    steps.push_back(Type("q"));  // "THE END"; q is an ordinary key here

    // The yields of land 11 are drawn from the time of day at start; the
    // window run's are learnt from the ledger and the printer, and each
    // possible gold yield gets a replay of its own.
    auto replayWith = [&](int gold, int recruits) {
        return ReplaySteps(steps, folder / ("replay-" + std::to_string(gold) + "-" + std::to_string(recruits)),
                           [gold, recruits] {
                               game.landGold[11] = gold;
                               game.landRecruits[11] = recruits;
                           });
    };
    std::vector<Replay> candidates;
    for (int gold = 1; gold <= 6; ++gold) candidates.push_back(replayWith(gold, 1));
    ASSERT_EQ(candidates[0].outcome.exitCode, 0) << "the replay did not play to the end";
    ASSERT_EQ(candidates[0].shown.size(), steps.size());

    StartGame();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForScreen(candidates[0].shown[0], "of the title", TitleClock));

    const Replay* replay = &candidates[0];
    Page ledger1{}, ledger2{}, firstList{}, lastList{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Press(steps[i]);
        ASSERT_FALSE(HasFatalFailure());
        if (i + 1 == steps.size()) break;
        const std::string what = "after step " + std::to_string(i + 1) + ", " + steps[i].what;
        if (i + 1 == secondLedger) {
            std::vector<const Page*> ledgers;
            for (const auto& c : candidates) ledgers.push_back(&c.shown[i + 1]);
            int index = WaitForScreen(ledgers, what);
            ASSERT_GE(index, 0);
            replay = &candidates[static_cast<std::size_t>(index)];
        } else {
            ASSERT_TRUE(WaitForScreen(replay->shown[i + 1], what));
        }
        if (i + 1 == firstLedger) ledger1 = lastShot;
        if (i + 1 == secondLedger) ledger2 = lastShot;
        if (i + 1 == firstBattle) firstList = lastShot;
        if (i + 1 == lastBattle) lastList = lastShot;
    }
    std::optional<int> code = WaitExit();
    ASSERT_TRUE(code) << "the game did not end after the last key";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(Stdout(), "\a" + Farewell);  // the bell of the refused home land, then the farewell
    EXPECT_EQ(Stderr(), "");

    // The printer: ANN's report after buying soldiers, then ÅSA's with land
    // 11 and its yields.
    const std::string printed = Printed();
    const std::string feed = std::string("\r\n") + [] {
        std::string s;
        for (int i = 0; i < 10; ++i) s += "\r\n";
        return s;
    }();
    const std::string annReport =
        "\r\nANN\r\n\r\nDu har 0 guld.\r\n\r\nDu har 0 spioner hemma.\r\n\r\nDu har spioner i l\x84nderna : "
        "\r\nLand nr : 19\r\nAntal guld i skatt : 6\r\nAntal soldater i skatt : 5\r\n"
        "Antal soldater i detta land : 11\r\n" + feed;
    ASSERT_EQ(printed.substr(0, annReport.size()), annReport);
    const std::string asaReport = printed.substr(annReport.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        asaReport, m,
        std::regex("\r\n\x8fSA\r\n\r\nDu har ([0-9]+) guld\\.\r\n\r\nDu har 0 spioner hemma\\.\r\n\r\n"
                   "Du har spioner i l\x84nderna : \r\nLand nr : 10\r\nAntal guld i skatt : 6\r\n"
                   "Antal soldater i skatt : 5\r\nAntal soldater i detta land : 8\r\n\r\nLand nr : 11\r\n"
                   "Antal guld i skatt : ([1-6])\r\nAntal soldater i skatt : ([1-5])\r\n"
                   "Antal soldater i detta land : ([0-9]+)\r\n" + feed)))
        << "ÅSA's report: " << asaReport;
    const int gold = std::stoi(m[2]), recruits = std::stoi(m[3]);
    EXPECT_EQ(std::stoi(m[1]), 12 + gold);
    EXPECT_EQ(std::stoi(m[4]), 2 + recruits);

    // The ledgers show the figures that the printed yields give.
    EXPECT_EQ(LedgerFigures(ledger1, 1, 6, 6), "");
    EXPECT_EQ(LedgerFigures(ledger1, 2, 6, 6), "");
    EXPECT_EQ(LedgerFigures(ledger2, 1, 6, 6), "");
    EXPECT_EQ(LedgerFigures(ledger2, 2, 6 + gold, 12 + gold), "");
    EXPECT_EQ(replay, &candidates[static_cast<std::size_t>(gold - 1)]);
    // The battle lists: one side each, so no battle round is fought.
    auto list = [](const std::string& land, const std::string& side) {
        return Drawn([&] {
            TextAt(TriplexFont, 2, 1, 1, "Land nr " + land);
            TextAt(TriplexFont, 2, 1, 20, side + " : ");
        });
    };
    // (The menu area is cleared from (1, 1) on; the map picture's top row stays.)
    EXPECT_EQ(PageDiff(firstList, list("11", "\x8fSA"), 1, 1, 99, 109), "");
    EXPECT_EQ(PageDiff(lastList, list("10", "ANN"), 1, 1, 99, 109), "");

    // The headless run of the same keys, with the yields the window run had,
    // printed the same bytes and wrote the same text.
    Replay same = replayWith(gold, recruits);
    EXPECT_EQ(same.outcome.printed, printed);
    EXPECT_EQ(same.outcome.text, Stdout());
    EXPECT_TRUE(game.eliminated[2]);
}

// Every way out but the end of a game: exit code 1, no farewell, the window
// gone.
enum class Way { Key, CloseButton, Terminate };

struct QuitCase {
    const char* name;
    std::vector<Step> before;
    Way way;
    Step key = Type("q");
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class Quitting : public EndToEnd, public testing::WithParamInterface<QuitCase> {};

std::vector<Step> ToLedger()
{
    std::vector<Step> s = ToFirstOrderMenu();
    s.pop_back();
    return s;
}

std::vector<Step> ToAttackSource()
{
    std::vector<Step> s = ToFirstOrderMenu();
    s.push_back(Type("4"));
    return s;
}

TEST_P(Quitting, EndsWithCodeOneAndNoFarewell)
{
    const QuitCase& c = GetParam();
    Replay replay = ReplaySteps(c.before, folder / "replay");
    ASSERT_EQ(replay.shown.size(), c.before.size() + 1);
    StartGame();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForScreen(replay.shown[0], "of the title", TitleClock));
    ASSERT_TRUE(Play(c.before, replay));

    switch (c.way) {
    case Way::Key: Press(c.key); break;
    case Way::CloseButton: ASSERT_TRUE(view.SendClose()) << "the window takes no WM_DELETE_WINDOW"; break;
    case Way::Terminate: ::kill(program.pid, SIGTERM); break;
    }
    std::optional<int> code = WaitExit();
    ASSERT_TRUE(code) << "the game did not end";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(Stdout(), "");
    EXPECT_EQ(Stderr(), "");
    EXPECT_FALSE(view.Exists());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Quitting,
    testing::Values(QuitCase{"QAtTheLedger", ToLedger(), Way::Key},
                    QuitCase{"SixAtTheOrderMenu", ToFirstOrderMenu(), Way::Key, Type("6")},
                    QuitCase{"QAtTheAttackSource", ToAttackSource(), Way::Key},
                    QuitCase{"CloseButtonAtTheTitle", {}, Way::CloseButton},
                    QuitCase{"CloseButtonAtTheOrderMenu", ToFirstOrderMenu(), Way::CloseButton},
                    QuitCase{"TerminatedAtTheOrderMenu", ToFirstOrderMenu(), Way::Terminate}),
    [](const testing::TestParamInfo<QuitCase>& c) { return std::string(c.param.name); });

// The evdev codes of the keys that type these codes (lower-case letters,
// digits, space, Enter).
std::vector<int> EvdevKeys(const std::string& codes)
{
    static const std::string rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int firsts[] = {2, 16, 30, 44};
    std::vector<int> keys;
    for (char c : codes) {
        if (c == ' ') {
            keys.push_back(57);
        } else if (c == '\r') {
            keys.push_back(28);
        } else {
            for (int r = 0; r < 4; ++r)
                if (auto at = rows[r].find(c); at != std::string::npos)
                    keys.push_back(firsts[r] + static_cast<int>(at));
        }
    }
    return keys;
}

// The same game as a Wayland client of a headless weston, which the test
// starts itself: from the title through setup to the order menu, each page as
// the headless backend has it; 6 then quits.
TEST(EndToEndOnWayland, FromTheTitleThroughSetupToTheOrderMenu)
{
    const fs::path folder = TestFolder();
    const std::vector<Step> steps{Space, Type("2"),  Type("ann"), Enter, Type("19"), Enter,    Type("bo"),
                                  Enter, Type("10"), Enter,       Space, Space,      Type("6")};
    Replay replay = ReplaySteps(steps, folder / "replay");
    ASSERT_EQ(replay.shown.size(), steps.size());
    xsession::Compositor weston;
    std::string error;
    ASSERT_TRUE(weston.Start(VORNADELI_WESTON_SEAT, 1600, 1200, error)) << error;

    xsession::SpawnOptions options;
    options.env = GameEnvironment(folder, "");
    std::erase_if(options.env, [](const std::string& v) { return v.rfind("XDG_RUNTIME_DIR=", 0) == 0; });
    options.env.push_back("XDG_RUNTIME_DIR=" + weston.Runtime());
    options.env.push_back("WAYLAND_DISPLAY=" + weston.Socket());
    options.dir = folder.string();
    options.stdoutPath = (folder / "stdout.txt").string();
    options.stderrPath = (folder / "stderr.txt").string();
    xsession::Process program = xsession::Spawn({GamePath}, options);
    ASSERT_GT(program.pid, 0);

    auto waitFor = [&](const Page& expected, const std::string& what, const std::vector<xsession::Rect>& masks) {
        const auto end = xsession::Clock::now() + ScreenTimeout;
        std::string why = "nothing was shown";
        std::optional<Page> last;
        while (xsession::Clock::now() < end) {
            std::string reason;
            if (auto shot = weston.Shot(reason)) {
                if (xsession::SameOutside(*shot, expected, masks)) return true;
                last = shot;
                why = PageDiff(*shot, expected);
            } else {
                why = reason;
            }
            std::this_thread::sleep_for(Ms(20));
        }
        if (last) WritePagePng((folder / "shown.png").string(), *last);
        WritePagePng((folder / "expected.png").string(), expected);
        ADD_FAILURE() << "the output did not show the expected screen " << what << ": " << why << " (pictures in "
                      << folder << "); stderr: " << xsession::ReadText(options.stderrPath);
        return false;
    };
    ASSERT_TRUE(waitFor(replay.shown[0], "of the title", TitleClock));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(weston.Type(EvdevKeys(steps[i].codes)));
        if (i + 1 < replay.shown.size()) {
            ASSERT_TRUE(waitFor(replay.shown[i + 1], "after " + steps[i].what, {}));
        }
    }
    std::optional<int> code = xsession::WaitExit(program, ScreenTimeout);
    xsession::Stop(program);
    ASSERT_TRUE(code) << "the game did not end after 6";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(xsession::ReadText(options.stdoutPath), "");
}

// The window shows the page without any GPU driver: no OpenGL, EGL, LLVM or
// DRI library is mapped into the game once it has shown its title and a page
// after a key, on displays 16, 24 and 30 bits deep (one of 30 bits offers no
// visual of 24: the window is made on one of 32). (The display library links
// the small buffer-manager and DRM libraries itself; they load no driver
// unless a device is opened.)
class DisplayDepth : public EndToEnd, public testing::WithParamInterface<int> {
protected:
    std::string Screen() const override { return "1600x1200x" + std::to_string(GetParam()); }
};

TEST_P(DisplayDepth, TheWindowLoadsNoGpuDriver)
{
    const std::vector<Step> steps{Space};
    Replay replay = ReplaySteps(steps, folder / "replay");
    StartGame();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForScreen(replay.shown[0], "of the title", TitleClock));
    ASSERT_TRUE(Play(steps, replay));
    const std::string maps = xsession::ReadText("/proc/" + std::to_string(program.pid) + "/maps");
    ASSERT_NE(maps.find("libSDL2"), std::string::npos) << "the maps of the game cannot be read";
    const std::regex gpu(R"((libGL|libEGL|libGLX|libGLdispatch|libLLVM|libvulkan|_dri\.so|/dri/)[^\n]*)");
    std::smatch found;
    EXPECT_FALSE(std::regex_search(maps, found, gpu)) << "mapped: " << found.str();
    EXPECT_EQ(Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Bits, DisplayDepth, testing::Values(16, 24, 30),
                         [](const testing::TestParamInfo<int>& c) { return std::to_string(c.param); });

// A print command that reads the report and then never ends: the window
// stays alive and says over the page that the game waits for the print
// command; closing it, SIGTERM, a hangup or an interrupt end the game at
// once, with the report kept in LPT1.TXT, a line saying so, and the command
// stopped. A connection to the display that is lost (the window killed, the
// X server ended) does the same, and then ends as a lost display does.
TEST_F(EndToEnd, APrintCommandThatHangsKeepsTheWindowAliveAndIsBrokenOffByClosingIt)
{
    std::vector<Step> steps = ToFirstOrderMenu();
    steps.push_back(Type("2"));
    Replay replay = ReplaySteps(steps, folder / "replay");
    ASSERT_EQ(replay.shown.size(), steps.size() + 1);
    steps.push_back(Type("1"));  // the land report
    const std::string report = ReplaySteps(steps, folder / "replay").outcome.printed;
    ASSERT_FALSE(report.empty());
    const fs::path hang = folder / "hang";
    WriteFile(hang, "#!/bin/sh\ncat >/dev/null\necho $$ > '" + (folder / "hang.pid").string() + "'\nexec sleep 60\n");
    fs::permissions(hang, fs::perms::owner_all);
    const std::string notice = Utf8ToCp437("Väntar på utskriftskommandot...");
    enum class End { CloseButton, Signal, WindowKilled, ServerEnded };
    struct Case {
        const char* what;
        End end;
        int signal;
    };
    // The server's end comes last: the rest need it.
    const Case cases[] = {{"the close button", End::CloseButton, 0},   {"SIGTERM", End::Signal, SIGTERM},
                          {"SIGHUP", End::Signal, SIGHUP},             {"SIGINT", End::Signal, SIGINT},
                          {"the window killed", End::WindowKilled, 0}, {"the X server ended", End::ServerEnded, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder / "LPT1.TXT");
        fs::remove(folder / "hang.pid");
        StartGame({"VORNADELI_PRINTER=|" + hang.string()});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitForScreen(replay.shown[0], "of the title", TitleClock));
        ASSERT_TRUE(Play(std::vector<Step>(steps.begin(), steps.end() - 1), replay));
        Press(steps.back());
        // The notice is there, over whatever the page shows.
        const auto end = xsession::Clock::now() + ScreenTimeout;
        bool shown = false;
        while (!shown && xsession::Clock::now() < end) {
            std::string why;
            if (auto shot = view.Shot(why)) {
                Page with = *shot;
                DrawNotice(with, notice);
                shown = with == *shot;
            }
            if (!shown) std::this_thread::sleep_for(Ms(20));
        }
        ASSERT_TRUE(shown) << "no notice over the page; stderr: " << Stderr();
        const std::string display = server.Display();
        std::string error;
        switch (c.end) {
        case End::CloseButton: ASSERT_TRUE(view.SendClose()) << "the window takes no WM_DELETE_WINDOW"; break;
        case End::Signal: ::kill(program.pid, c.signal); break;
        case End::WindowKilled:
            ASSERT_TRUE(xsession::XdoTool(server.Display(), {"search", "--name", "^Vornadeli$", "windowkill"}, error))
                << error;
            break;
        case End::ServerEnded:
            view.Close();
            server.StopServer();
            break;
        }
        std::optional<int> code = xsession::WaitExit(program, Ms(5000));
        ASSERT_TRUE(code) << "the game did not end at once";
        EXPECT_EQ(*code, 1);
        EXPECT_EQ(Stdout(), "");
        const std::string line = "vornadeli: printer command " + hang.string() +
                                 ": broken off, as the game was ended while it ran; the report is kept in LPT1.TXT\n";
        if (c.end == End::WindowKilled || c.end == End::ServerEnded) {
            // Then the display library's own line of a lost display.
            const std::string said = Stderr();
            EXPECT_EQ(said.substr(0, line.size()), line) << said;
            EXPECT_NE(said.find(display, line.size()), std::string::npos) << said;
        } else {
            EXPECT_EQ(Stderr(), line);
        }
        EXPECT_EQ(ReadFile(folder / "LPT1.TXT"), report);
        const std::string pid = ReadFile(folder / "hang.pid");
        ASSERT_FALSE(pid.empty());
        const std::string stat = xsession::ReadText("/proc/" + std::to_string(std::stoi(pid)) + "/stat");
        EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << "the command still runs: " << stat;
        view.Close();
    }
}

// Alt+Enter twice, with a window manager (openbox) and on a bare server, where
// nobody acts on the request and the window keeps its size: the picture is
// always laid out for the window's real size, the keys go on reaching the
// game, and the close button then ends it at once.
class FullScreen : public EndToEnd, public testing::WithParamInterface<bool> {};

TEST_P(FullScreen, AltEnterTwiceKeepsThePictureWholeAndTheCloseButtonWorks)
{
    const bool managed = GetParam();
    if (managed) {
        std::string error;
        ASSERT_TRUE(server.StartWindowManager(error)) << error;
    }
    // Each Alt+Enter is followed by a key that changes the page, so that the
    // page after it shows the toggle has been taken.
    const Step altEnter = Key("alt+Return", "");
    const std::vector<Step> steps{altEnter, Space, Type("2"), altEnter, Type("a"), Type("n")};
    // The window's width after each step: the screen's while full screen.
    const std::vector<int> widths = managed ? std::vector<int>{1600, 1600, 1600, 1440, 1440, 1440}
                                            : std::vector<int>(steps.size(), 1440);
    Replay replay = ReplaySteps(steps, folder / "replay");
    ASSERT_EQ(replay.shown.size(), steps.size() + 1);
    StartGame();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForScreen(replay.shown[0], "of the title", TitleClock));
    ASSERT_EQ(view.Width(), 1440);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Press(steps[i]);
        ASSERT_FALSE(HasFatalFailure());
        const auto end = xsession::Clock::now() + ScreenTimeout;
        while (view.Exists() && view.Width() != widths[i] && xsession::Clock::now() < end)
            std::this_thread::sleep_for(Ms(10));
        ASSERT_EQ(view.Width(), widths[i]) << "after step " << i + 1;
        ASSERT_TRUE(WaitForScreen(replay.shown[i + 1], "after step " + std::to_string(i + 1) + ", " + steps[i].what,
                                  i < 2 ? TitleClock : std::vector<xsession::Rect>{}));
    }
    ASSERT_TRUE(view.SendClose()) << "the window takes no WM_DELETE_WINDOW";
    std::optional<int> code = xsession::WaitExit(program, Ms(3000));
    ASSERT_TRUE(code) << "the game did not end at once after the close button";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(Stdout(), "");
    EXPECT_EQ(Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAWindowManager, FullScreen, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& c) {
                             return std::string(c.param ? "Openbox" : "BareServer");
                         });

// True once the process sits in a read of its standard input.
bool ReadingStandardInput(const xsession::Process& p)
{
    const std::string path = "/proc/" + std::to_string(p.pid) + "/syscall";
    const auto end = xsession::Clock::now() + ScreenTimeout;
    while (xsession::Running(p) && xsession::Clock::now() < end) {
        // The system call's number, then its first argument: read(2) of 0.
        if (xsession::ReadText(path).rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0) return true;
        std::this_thread::sleep_for(Ms(10));
    }
    return false;
}

// Without a display the game says that it needs one, waits for Enter (or the
// end of its input) and ends with code 1; nothing else is said, also where
// the session has no runtime folder.
TEST(EndToEndWithoutDisplay, SaysSoWaitsForALineAndEndsWithCodeOne)
{
    const fs::path folder = TestFolder();
    for (int run = 0; run < 3; ++run) {
        const bool enter = run != 1, runtimeFolder = run != 2;
        SCOPED_TRACE(std::string(enter ? "Enter" : "end of input") + (runtimeFolder ? "" : ", no XDG_RUNTIME_DIR"));
        xsession::SpawnOptions options;
        options.env = GameEnvironment(folder, "");
        if (!runtimeFolder)
            std::erase_if(options.env, [](const std::string& v) { return v.rfind("XDG_RUNTIME_DIR=", 0) == 0; });
        options.dir = folder.string();
        options.stdoutPath = (folder / "stdout.txt").string();
        options.stderrPath = (folder / "stderr.txt").string();
        options.stdinPipe = true;
        xsession::Process p = xsession::Spawn({GamePath}, options);
        ASSERT_GT(p.pid, 0);
        const std::string message = "Detta spel g\xc3\xa5r endast p\xc3\xa5 Herculsgrafik...\n";
        const auto end = xsession::Clock::now() + ScreenTimeout;
        while (xsession::ReadText(options.stdoutPath) != message && xsession::Running(p) &&
               xsession::Clock::now() < end)
            std::this_thread::sleep_for(Ms(10));
        EXPECT_EQ(xsession::ReadText(options.stdoutPath), message);
        EXPECT_TRUE(ReadingStandardInput(p)) << "it does not wait for a line";
        if (enter) {
            ASSERT_EQ(::write(p.stdinFd, "\n", 1), 1);
        } else {
            ::close(p.stdinFd);
            p.stdinFd = -1;
        }
        std::optional<int> code = xsession::WaitExit(p, ScreenTimeout);
        xsession::Stop(p);
        ASSERT_TRUE(code) << "it did not end after the line";
        EXPECT_EQ(*code, 1);
        EXPECT_EQ(xsession::ReadText(options.stderrPath), "");
    }
}

}  // namespace
