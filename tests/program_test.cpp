// The program as a whole: start, end, early stops, and the headless runner.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "core/state.h"
#include "tests/harness.h"
#include "ui/platform.h"

namespace fs = std::filesystem;

namespace {


const std::string Bin = VORNADELI_BIN_DIR;

}  // namespace

namespace {

// A game of two that ends after the first round: player 2 is taken out of
// the game while player 1 passes, so the end test finds one player left.
Run WholeGame()
{
    std::string keys = StartKeys({"AB", "CD"}, {7, 20});
    std::size_t pass = keys.size();
    keys += "5q";  // player 1 passes; 'q' at "THE END" is an ordinary key
    return {.keys = keys, .beforeKey = [pass](std::size_t n) {
                if (n == pass) game.eliminated[2] = true;
            }};
}

TEST(ProgramTest, RunsToTheEndAndSaysFarewell)
{
    Outcome out = RunProgramWith(WholeGame());
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.text, Farewell);
    EXPECT_TRUE(game.gameOver);
    EXPECT_EQ(game.lastKey, 'q');
    // "THE END" in Gothic size 9 from (100, 100) on the erased map page.
    EXPECT_GT(CountLit(0, 100, 100, 400, 190), 200);
    EXPECT_EQ(CountLit(0, 0, 0, 719, 99), 0);
    EXPECT_FALSE(HeadlessWindowOpen());
}

TEST(ProgramTest, WithoutBattlesTwoPlayersPlayRoundAfterRound)
{
    // Nobody falls, so every round is an income phase and two turns until
    // the keys run out.
    Outcome out = RunProgramWith({.keys = StartKeys({"AB", "CD"}, {7, 20}) + "55 55 55"});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(game.treasury[1], 4 * 6);
    EXPECT_EQ(game.treasury[2], 4 * 6);
    EXPECT_EQ(out.text, "");
}

TEST(ProgramTest, StopsWithItsOwnStatusWhenTheKeysRunOut)
{
    Outcome out = RunProgramWith({.keys = ""});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_EQ(out.text, "");
}

TEST(ProgramTest, RefusesToRunWithoutADisplay)
{
    Outcome out = RunProgramWith({.keys = "", .display = false});
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(out.text, "Detta spel går endast på Herculsgrafik...\n");
}

TEST(ProgramTest, PrinterThatCannotBeOpenedStopsBeforeAnythingElse)
{
    fs::path dir = TestFolder();
    fs::create_directories(dir / "folder");
    struct Case {
        fs::path path;
        int exitCode;
    };
    const Case cases[] = {{dir / "missing" / "printer.txt", PathNotFound}, {dir / "folder", AccessDenied}};
    for (const Case& c : cases) {
        Outcome out = RunProgramWith({.printerPath = c.path.string()});
        EXPECT_EQ(out.exitCode, c.exitCode) << c.path;
        EXPECT_NE(out.errors.find(c.path.string()), std::string::npos) << out.errors;
        EXPECT_EQ(out.errors.find('\n'), out.errors.size() - 1) << "one line: " << out.errors;
        EXPECT_EQ(out.text, "");
    }
}

TEST(ProgramTest, PrinterFileIsAppendedToNeverEmptied)
{
    fs::path printer = TestFolder() / "lpt.txt";
    WriteFile(printer, "an earlier printout\r\n");
    ::Run run = WholeGame();
    run.printerPath = printer.string();
    Outcome out = RunProgramWith(run);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.printed, "an earlier printout\r\n");
}

TEST(ProgramBinaryTest, WindowGameRefusesToRunWithoutADisplay)
{
    fs::path dir = TestFolder();
    Command c = Shell("cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + Bin +
                      "/vornadeli' </dev/null");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.output, "Detta spel går endast på Herculsgrafik...\n");
}

TEST(ProgramBinaryTest, WindowGameWaitsForALineAtTheRefusal)
{
    fs::path dir = TestFolder();
    // The refusal waits for Enter: a program that never gets its line is still
    // there after a while and ends as soon as the line comes.
    Command c = Shell("cd '" + dir.string() + "' && (sleep 1; echo) | env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" +
                      Bin + "/vornadeli'; echo \" status $?\"");
    EXPECT_EQ(c.output, "Detta spel går endast på Herculsgrafik...\n status 1\n");
}

TEST(ProgramBinaryTest, HeadlessRunnerWritesPagesAndState)
{
    fs::path dir = TestFolder();
    // Two players set up, then 'q' at the first ledger quits without farewell.
    std::string keys = StartKeys({"AB", "CD"}, {7, 20});
    keys.back() = 'q';
    WriteFile(dir / "keys", keys);
    Command c = Shell("cd '" + dir.string() + "' && '" + Bin +
                      "/vornadeli-headless' --keys keys --time 08:15:30 --page0 p0.png --page1 p1.png --state s.json");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.output, "");
    EXPECT_EQ(ReadFile(dir / "p0.png").substr(1, 3), "PNG");
    EXPECT_EQ(ReadFile(dir / "p1.png").substr(1, 3), "PNG");
    std::string state = ReadFile(dir / "s.json");
    EXPECT_NE(state.find("\"numPlayers\": 2"), std::string::npos);
    EXPECT_NE(state.find("\"markerX\": 450"), std::string::npos);
}

TEST(ProgramBinaryTest, HeadlessRunnerReportsBadUsageAndRunOutKeys)
{
    fs::path dir = TestFolder();
    Command help = Shell("'" + Bin + "/vornadeli-headless' --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--keys"), std::string::npos);
    EXPECT_EQ(Shell("'" + Bin + "/vornadeli-headless' --time 25:00:00 </dev/null 2>/dev/null").status, 64);
    EXPECT_EQ(Shell("'" + Bin + "/vornadeli-headless' --bogus </dev/null 2>/dev/null").status, 64);
    EXPECT_EQ(Shell("cd '" + dir.string() + "' && '" + Bin + "/vornadeli-headless' </dev/null").status,
              KeysExhaustedStatus);
}

// Its own faults: a key script it cannot read is a bad argument (the usage
// and 64); a page or the state it cannot write gives a status of its own and
// a line naming the file, whatever the game ended with.
TEST(ProgramBinaryTest, HeadlessRunnerStopsWithItsOwnStatusesForItsOwnFiles)
{
    fs::path dir = TestFolder();
    fs::create_directories(dir / "a folder");
    WriteFile(dir / "keys", " ");
    struct Case {
        const char* options;
        int status;
        const char* message;  // the first line on standard error
    };
    const Case cases[] = {
        {"--keys 'a folder'", 64, "vornadeli-headless: the key script a folder is a folder"},
        {"--keys missing", 64, "vornadeli-headless: cannot read the key script missing: No such file or directory"},
        {"--keys keys --page0 'no such folder/p0.png'", 92,
         "vornadeli-headless: cannot write page 0 to no such folder/p0.png: No such file or directory (the game "
         "ended with status 90)"},
        {"--keys keys --page1 'a folder'", 92,
         "vornadeli-headless: cannot write page 1 to a folder: Is a directory (the game ended with status 90)"},
        {"--keys keys --state /dev/full", 92,
         "vornadeli-headless: cannot write the state to /dev/full: No space left on device (the game ended with "
         "status 90)"},
        {"--keys keys --page0 p0.png --state s.json", KeysExhaustedStatus, ""},
        // An empty value is refused, never taken for nothing given or for 0.
        {"--keys keys --key-interval ''", 64, "vornadeli-headless: --key-interval is empty: it needs a value"},
        {"--keys keys --printer=", 64, "vornadeli-headless: --printer is empty: it needs a file"},
        {"--keys keys --page0 ''", 64, "vornadeli-headless: --page0 is empty: it needs a file"},
        {"--keys keys --page1 ''", 64, "vornadeli-headless: --page1 is empty: it needs a file"},
        {"--keys keys --state ''", 64, "vornadeli-headless: --state is empty: it needs a file"},
        {"--journal ''", 64, "vornadeli-headless: --journal is empty: it needs a file"},
        {"--keys keys --map ''", 64, "vornadeli-headless: --map is empty: it needs a file"},
        {"--keys ''", 64, "vornadeli-headless: --keys is empty: it needs a file"},
        // A time of day with anything after it, or a fraction that is not
        // one or two decimals.
        {"--keys keys --time 12:30:15,50", 64,
         "vornadeli-headless: bad time of day \"12:30:15,50\" (HH:MM:SS or HH:MM:SS.CC)"},
        {"--keys keys --time 12:00:00x", 64,
         "vornadeli-headless: bad time of day \"12:00:00x\" (HH:MM:SS or HH:MM:SS.CC)"},
        {"--keys keys --time '12:00:00 junk'", 64,
         "vornadeli-headless: bad time of day \"12:00:00 junk\" (HH:MM:SS or HH:MM:SS.CC)"},
        {"--keys keys --time 12:00:00:00", 64,
         "vornadeli-headless: bad time of day \"12:00:00:00\" (HH:MM:SS or HH:MM:SS.CC)"},
        {"--keys keys --time 12:00:00.505", 64,
         "vornadeli-headless: bad time of day \"12:00:00.505\" (HH:MM:SS or HH:MM:SS.CC)"},
        {"--keys keys --time ' 12:00:00'", 64,
         "vornadeli-headless: bad time of day \" 12:00:00\" (HH:MM:SS or HH:MM:SS.CC)"},
        {"--keys keys --time 7:05:09.5", KeysExhaustedStatus, ""},
        {"--keys keys --key-interval +5", 64,
         "vornadeli-headless: bad key interval \"+5\" (from 0 to 3600000 ms)"},
        {"--keys keys --keys keys", 64, "vornadeli-headless: --keys is given twice"},
        {"--keys=keys --state=s.json", KeysExhaustedStatus, ""},
    };
    for (const Case& c : cases) {
        Command run = Shell("cd '" + dir.string() + "' && '" + Bin + "/vornadeli-headless' " + c.options +
                            " --printer lpt.txt 2>&1 >/dev/null");
        EXPECT_EQ(run.status, c.status) << c.options;
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.message) << c.options;
        if (c.status == 64) {
            EXPECT_NE(run.output.find("Usage: vornadeli-headless"), std::string::npos) << c.options;
        }
    }
    Command help = Shell("'" + Bin + "/vornadeli-headless' --help");
    EXPECT_NE(help.output.find("status 92"), std::string::npos);

    // The fraction of a second is decimal: .5 is the game of .50, not of .05.
    auto state = [&](const std::string& time) {
        Shell("cd '" + dir.string() + "' && '" + Bin + "/vornadeli-headless' --keys keys --printer lpt.txt --time " +
              time + " --state s.json");
        return ReadFile(dir / "s.json");
    };
    const std::string half = state("12:00:00.5");
    EXPECT_EQ(half, state("12:00:00.50"));
    EXPECT_NE(half, state("12:00:00.05"));
}

}  // namespace
