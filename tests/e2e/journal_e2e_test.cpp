// Journalled games in a real window: broken off by a kill, the close button,
// 'q' at the ledger or '6' at the order menu, then resumed with --resume and
// played on; and a whole game replayed with --replay. What the window shows
// after every step, and what the printer got, is held against one
// uninterrupted headless run of the same keys from the journal's start time.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal.h"
#include "map/markings.h"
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
constexpr Ms Timeout{30000};

// The keys of one step as xdotool sends them, and the codes the game gets.
struct Step {
    std::vector<std::string> xdo;
    std::string codes;
};

std::vector<Step> Typed(const std::string& text)
{
    std::vector<Step> steps;
    for (char c : text) {
        switch (c) {
        case '\r': steps.push_back({{"key", "Return"}, "\r"}); break;
        case ' ': steps.push_back({{"key", "space"}, " "}); break;
        case '\x8f': steps.push_back({{"key", "shift+Aring"}, "\x8f"}); break;
        default: steps.push_back({{"type", std::string(1, c)}, std::string(1, c)}); break;
        }
    }
    return steps;
}

// ANN (home 19) and ÅSA (home 10). Round 1: ANN recruits, prints a land report
// and passes; ÅSA takes land 11. Round 2: ANN passes; ÅSA recruits, prints a
// land report, moves, and attacks; round 3: both pass.
const std::string Setup = " 2ann\r19\r\x8fsa\r10\r  ";
const std::string Round1 = "119\r6\r2135" "410\r11\r2\r0" "  ";
const std::string Round2Ann = "5";
const std::string Round2Asa = "110\r1\r213" "310\r11\r3\rn" "410\r";
const std::string Round2Rest = "19\r2\r0" "  ";
const std::string Round3 = "55 ";

// Where a game is broken off: after how many of the keys, and how.
enum class Way { Kill, CloseButton, Key };
struct BreakCase {
    const char* name;
    std::size_t at;
    Way way;
    std::string key;  // for Way::Key
    int exitCode;
};
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

const std::string AllKeys = Setup + Round1 + Round2Ann + Round2Asa + Round2Rest + Round3;

// The visible page of a headless run when it waits for the key after the
// first n codes, for every step's end; and what it printed.
struct Reference {
    std::vector<Page> shown;  // shown[i]: after the first i codes
    Outcome outcome;
};

Reference HeadlessRun(const std::string& codes, std::int64_t startMs, const fs::path& printer)
{
    fs::remove(printer);
    Reference r;
    r.outcome = RunProgramWith({.keys = codes + " ", .startMs = startMs, .printerPath = printer.string(),
                                .beforeKey = [&](std::size_t n) {
                                    if (n == r.shown.size() && n <= codes.size())
                                        r.shown.push_back(surface.pages[static_cast<std::size_t>(surface.visualPage)]);
                                }});
    return r;
}

class JournalWindow : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new xsession::XServer;
        std::string error;
        if (!server->Start(error)) serverError = error;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(serverError, "");
        folder = TestFolder();
        fs::create_directories(folder / "runtime");
        fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override
    {
        view.Close();
        xsession::Stop(program);
    }

    std::vector<std::string> Environment()
    {
        std::vector<std::string> env{"VORNADELI_PRINTER=" + (folder / "printer.txt").string(),
                                     "XDG_RUNTIME_DIR=" + (folder / "runtime").string(),
                                     "XDG_STATE_HOME=" + (folder / "state").string(),
                                     "DISPLAY=" + server->Display()};
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                      "detect_leaks=0");
        return xsession::BaseEnvironment(env);
    }

    void Start(const std::vector<std::string>& args, const std::string& run)
    {
        xsession::SpawnOptions options;
        options.env = Environment();
        options.dir = folder.string();
        options.stdoutPath = (folder / (run + "-stdout.txt")).string();
        options.stderrPath = (folder / (run + "-stderr.txt")).string();
        std::vector<std::string> argv{GamePath};
        argv.insert(argv.end(), args.begin(), args.end());
        program = xsession::Spawn(argv, options);
        ASSERT_GT(program.pid, 0);
        const unsigned long id = xsession::FindWindow(server->Display(), "Vornadeli", Timeout);
        ASSERT_NE(id, 0u) << "no window came; stderr: " << xsession::ReadText(options.stderrPath);
        ASSERT_TRUE(view.Open(server->Display(), id));
    }

    void Press(const Step& step)
    {
        std::string error;
        ASSERT_TRUE(xsession::XdoTool(server->Display(), step.xdo, error)) << error;
    }

    // Waits until the window shows the page; the last shot and the page are
    // saved beside the test's files when it does not come.
    bool WaitFor(const Page& expected, const std::string& what)
    {
        const auto end = xsession::Clock::now() + Timeout;
        std::optional<Page> last;
        while (xsession::Clock::now() < end) {
            std::string why;
            if (auto shot = view.Shot(why)) {
                if (PagesEqual(*shot, expected)) return true;
                last = shot;
            }
            std::this_thread::sleep_for(Ms(20));
        }
        const std::string stem = (folder / ("screen-" + std::to_string(++failures))).string();
        if (last) WritePagePng(stem + "-shown.png", *last);
        WritePagePng(stem + "-expected.png", expected);
        ADD_FAILURE() << "the window did not show the screen " << what << ": "
                      << (last ? PageDiff(*last, expected) : "nothing was shown") << " (" << stem << "-*.png)";
        return false;
    }

    std::vector<fs::path> Journals()
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder / "state" / "vornadeli", ec)) found.push_back(e.path());
        return found;
    }

    // The journal's start time, in ms after midnight, once it is there.
    std::int64_t JournalStartMs()
    {
        const auto end = xsession::Clock::now() + Timeout;
        while (xsession::Clock::now() < end) {
            auto found = Journals();
            if (found.size() == 1) {
                journal::Decoded d = journal::Decode(ReadFile(found[0]), ProgramVersion);
                if (d.ok) return d.header.startHundredths * 10LL;
            }
            std::this_thread::sleep_for(Ms(20));
        }
        ADD_FAILURE() << "no journal was made";
        return -1;
    }

    std::string Text(const std::string& file) { return xsession::ReadText((folder / file).string()); }

    static xsession::XServer* server;
    static std::string serverError;
    fs::path folder;
    xsession::Process program;
    xsession::WindowView view;
    int failures = 0;
};

xsession::XServer* JournalWindow::server = nullptr;
std::string JournalWindow::serverError;

class JournalBreak : public JournalWindow, public testing::WithParamInterface<BreakCase> {};

TEST_P(JournalBreak, ResumedGameShowsAndPrintsWhatTheUninterruptedOneDoes)
{
    const BreakCase& c = GetParam();
#ifdef VORNADELI_ONE_BREAK_ENOUGH
    if (c.way != Way::Kill) GTEST_SKIP() << "the kill alone in this build";
#endif
    const std::vector<Step> steps = Typed(AllKeys);
    ASSERT_EQ(steps.size(), AllKeys.size());

    Start({}, "first");
    ASSERT_FALSE(HasFatalFailure());
    Press(steps[0]);
    const std::int64_t startMs = JournalStartMs();
    ASSERT_GE(startMs, 0);
    const Reference want = HeadlessRun(AllKeys, startMs, folder / "reference-printer.txt");
    ASSERT_EQ(want.outcome.exitCode, KeysExhaustedStatus);
    ASSERT_EQ(want.shown.size(), AllKeys.size() + 1);

    for (std::size_t i = 1; i <= c.at; ++i) {
        ASSERT_TRUE(WaitFor(want.shown[i], "after key " + std::to_string(i)));
        if (i < c.at) Press(steps[i]);
    }
    switch (c.way) {
    case Way::Kill: ::kill(program.pid, SIGKILL); break;
    case Way::CloseButton: ASSERT_TRUE(view.SendClose()); break;
    case Way::Key: Press(Typed(c.key)[0]); break;
    }
    std::optional<int> code = xsession::WaitExit(program, Timeout);
    ASSERT_TRUE(code) << "the game did not end";
    EXPECT_EQ(*code, c.exitCode);
    view.Close();
    const auto gone = xsession::Clock::now() + Timeout;
    while (xsession::FindWindow(server->Display(), "Vornadeli", Ms(0)) != 0 && xsession::Clock::now() < gone)
        std::this_thread::sleep_for(Ms(20));

    Start({"--resume"}, "resumed");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor(want.shown[c.at], "where the game stood"));
    for (std::size_t i = c.at; i < steps.size(); ++i) {
        Press(steps[i]);
        ASSERT_TRUE(WaitFor(want.shown[i + 1], "after key " + std::to_string(i + 1) + " (resumed)"));
    }
    // Every report printed once, as in the uninterrupted run.
    EXPECT_EQ(Text("printer.txt"), want.outcome.printed);
    EXPECT_NE(want.outcome.printed.find("Land nr : 11"), std::string::npos);
    EXPECT_EQ(Text("first-stderr.txt"), "");
    EXPECT_EQ(Text("resumed-stderr.txt"), "");
    EXPECT_EQ(Text("resumed-stdout.txt"), "");

    // The journal holds the whole game, in one file.
    ::kill(program.pid, SIGTERM);
    ASSERT_TRUE(xsession::WaitExit(program, Timeout));
    auto found = Journals();
    ASSERT_EQ(found.size(), 1u);
    journal::Decoded d = journal::Decode(ReadFile(found[0]), ProgramVersion);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.keys, AllKeys);
}

const std::size_t MidAttack = Setup.size() + Round1.size() + Round2Ann.size() + Round2Asa.size();
const std::size_t AtLedger = Setup.size() + Round1.size() - 1;
const std::size_t AtOrderMenu = Setup.size() + Round1.size() + Round2Ann.size();

INSTANTIATE_TEST_SUITE_P(Breaks, JournalBreak,
                         testing::Values(BreakCase{"KilledMidTurn", MidAttack, Way::Kill, "", 128 + SIGKILL},
                                         BreakCase{"WindowClosedMidTurn", MidAttack, Way::CloseButton, "", 1},
                                         BreakCase{"QAtTheLedger", AtLedger, Way::Key, "q", 1},
                                         BreakCase{"SixAtTheOrderMenu", AtOrderMenu, Way::Key, "6", 1}),
                         [](const testing::TestParamInfo<BreakCase>& c) { return std::string(c.param.name); });

// A whole game journalled to its end, then replayed in the window: it
// reaches the end screen, says so on the terminal and keeps it until a key
// (the game's own last key does not close it), and no printer file is
// touched.
TEST_F(JournalWindow, ReplayOfAWholeGameKeepsTheEndScreenUntilAKey)
{
    const std::string whole = " 2ann\r19\r\x8fsa\r10\r  " "119\r6\r2135" "4\x1b" "410\r11\r2\r0" "  "
                              "419\r10\r16\r0" "2133" "10\r11\r8\rn" " " "q";
    const std::int64_t startMs = ((17 * 60 + 5) * 60 + 42) * 1000 + 120;
    // The journal, made on the headless backend in this process.
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    HeadlessOptions o;
    o.keys = whole;
    o.startMs = startMs;
    ConfigureHeadless(o);
    SetPrinterPath((folder / "recorded-printer.txt").string());
    SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    ASSERT_EQ(journal::PlayRecorded(), 0) << "the game ends";
    ::unsetenv("XDG_STATE_HOME");
    auto found = Journals();
    ASSERT_EQ(found.size(), 1u);
    const std::string journalBytes = ReadFile(found[0]);
    // The end screen, from a headless run of the same keys: what the window
    // shows when the game waits for its last key.
    const Reference want = HeadlessRun(whole, startMs, folder / "reference-printer.txt");
    ASSERT_EQ(want.shown.size(), whole.size());
    const Page& end = want.shown.back();
    ASSERT_GT(std::count(end.begin(), end.end(), 1), 1000) << "THE END is written large";

    WriteFile(folder / "printer.txt", "an earlier printout\r\n");
    Start({"--replay", found[0].string(), "--speed", "8"}, "replay");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor(end, "THE END"));
    const std::string line = "vornadeli: the replay of " + found[0].string() + " has come to the end of the journal (" +
                             std::to_string(whole.size()) + " keys); a key ends it\n";
    const auto until = xsession::Clock::now() + Timeout;
    while (Text("replay-stdout.txt") != line && xsession::Clock::now() < until) std::this_thread::sleep_for(Ms(20));
    EXPECT_EQ(Text("replay-stdout.txt"), line);
    std::this_thread::sleep_for(Ms(300));
    ASSERT_TRUE(xsession::Running(program)) << "the replay waits for a key";
    ASSERT_TRUE(WaitFor(end, "THE END, still"));
    Press(Typed(" ")[0]);
    std::optional<int> code = xsession::WaitExit(program, Timeout);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(Text("replay-stdout.txt").substr(line.size()).find("Tul tackar"), 11u) << "then the farewell";
    EXPECT_EQ(Text("replay-stderr.txt"), "");
    EXPECT_EQ(Text("printer.txt"), "an earlier printout\r\n");
    EXPECT_EQ(ReadFile(found[0]), journalBytes);
    EXPECT_EQ(Journals().size(), 1u) << "a replay makes no journal";
}

// A journal that release 2.1.0 wrote in a window, killed in the middle of a
// game, is resumed by this version where it stood and played on: every
// screen and every report as an uninterrupted game of the same keys.
TEST_F(JournalWindow, JournalOfTheReleaseBeforeIsResumedWhereItStood)
{
    const fs::path data = VORNADELI_SOURCE_DIR "/tests/data";
    fs::create_directories(folder / "state" / "vornadeli");
    const fs::path name = folder / "state" / "vornadeli" / "2027-01-04-143057.journal";
    fs::copy_file(data / "release-2.1.0-killed.journal", name);
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    WriteFile(folder / "printer.txt", ReadFile(data / "release-2.1.0-killed.prn"));
    const journal::Decoded d = journal::Decode(ReadFile(name), ProgramVersion);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.header.program, "2.1.0");
    // At ANN's order menu: a land report, back, her turn ends, BOB's too, the ledger.
    const std::string rest = "21355 ";
    const Reference want = HeadlessRun(d.keys + rest, d.header.startHundredths * 10LL, folder / "reference-printer.txt");
    ASSERT_EQ(want.shown.size(), d.keys.size() + rest.size() + 1);

    Start({"--resume"}, "resumed");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor(want.shown[d.keys.size()], "where the game stood"));
    const std::vector<Step> steps = Typed(rest);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Press(steps[i]);
        ASSERT_TRUE(WaitFor(want.shown[d.keys.size() + i + 1], "after key " + std::to_string(i + 1) + " (resumed)"));
    }
    EXPECT_EQ(Text("printer.txt"), want.outcome.printed);
    EXPECT_EQ(Text("resumed-stderr.txt"), "");
    ::kill(program.pid, SIGTERM);
    ASSERT_TRUE(xsession::WaitExit(program, Timeout));
    const journal::Decoded after = journal::Decode(ReadFile(name), ProgramVersion);
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.keys, d.keys + rest);
}

}  // namespace
