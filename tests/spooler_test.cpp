// Printing through a spooler command: every report one job, in UTF-8, titled
// with the player's name; the command run without a shell; a failed job stops
// the game with code 101 and keeps the report in LPT1.TXT. Last, the same on a
// real CUPS server started for the test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::string Bin = VORNADELI_BIN_DIR;
const std::string Map = VORNADELI_SOURCE_DIR "/data/VORNADEL.I";
// To the first player's order menu, then a land report.
const std::string ReportKeys = StartKeys({"AB", "CD"}, {7, 20}) + "21";
// AB buys a spy, posts it in land 9 and prints the land report; CD prints
// the land report; in the next round AB has the spy report on land 9.
const std::string ThreeReportKeys = StartKeys({"AB", "CD"}, {7, 20}) + "2211" + "29\r" + "5135" + "2135" + " " +
                                    "2239\r";
const std::string Earlier = "an earlier printout\r\n";

struct HeadlessRun {
    int status;
    std::string errors;
    std::string output;
};

// Runs the headless program in `dir` with the keys and the printer setting
// (quoted, so that the shell passes it on as it is).
HeadlessRun RunWithPrinter(const fs::path& dir, const std::string& keys, const std::string& printer,
                           const std::string& prefix = {})
{
    WriteFile(dir / "keys", keys);
    std::string quoted;
    for (char c : printer) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    Command c = Shell("cd '" + dir.string() + "' && " + prefix + " VORNADELI_PRINTER='" + quoted + "' '" + Bin +
                      "/vornadeli-headless' --keys keys --map '" + Map + "' 2>errors.txt");
    return {c.status, ReadFile(dir / "errors.txt"), c.output};
}

// The printer file's bytes for the keys, printed the usual way.
std::string PrintedToFile(const fs::path& dir, const std::string& keys)
{
    fs::path file = dir / "expected.lpt";
    fs::remove(file);
    WriteFile(dir / "keys", keys);
    Shell("cd '" + dir.string() + "' && '" + Bin + "/vornadeli-headless' --keys keys --map '" + Map +
          "' --printer expected.lpt");
    return ReadFile(file);
}

// The same text as a spooler gets it, converted by iconv.
std::string AsSpoolerText(const fs::path& dir, const std::string& printed)
{
    WriteFile(dir / "cp437.txt", printed);
    return Shell("iconv -f CP437 -t UTF-8 '" + (dir / "cp437.txt").string() + "' | tr -d '\\r'").output;
}

void WriteScript(const fs::path& path, const std::string& body)
{
    WriteFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// A stand-in spooler that keeps every job in `out`: N.args (one word a line),
// N.title (from the environment), N.signals (the signals it has held back and
// ignored) and N.in (its standard input); it says something on both of its
// output streams, as lp does.
void WriteRecorder(const fs::path& path, const fs::path& out)
{
    fs::create_directories(out);
    WriteScript(path, "out='" + out.string() +
                          "'\n"
                          "n=1; while [ -e \"$out/$n.in\" ]; do n=$((n+1)); done\n"
                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out/$n.args\"\n"
                          "printf '%s' \"$VORNADELI_JOB_TITLE\" > \"$out/$n.title\"\n"
                          "while IFS= read -r line; do case $line in SigBlk:*|SigIgn:*) echo \"$line\";; esac; done"
                          " < /proc/$$/status > \"$out/$n.signals\"\n"
                          "cat > \"$out/$n.in\"\n"
                          "echo \"request id is Reports-$n (0 file(s))\"\n"
                          "echo 'a remark on standard error' >&2\n");
}

TEST(SpoolerTest, EveryReportIsAJobOfItsOwnInUtf8)
{
    fs::path dir = TestFolder();
    const std::string all = AsSpoolerText(dir, PrintedToFile(dir, ThreeReportKeys));
    ASSERT_NE(all.find("Rapport fr\u00e5n land nr 9."), std::string::npos) << all;

    WriteRecorder(dir / "record", dir / "jobs");
    // The game started with a broken pipe's and a full file's signals ignored.
    HeadlessRun run = RunWithPrinter(dir, ThreeReportKeys, "|" + (dir / "record").string(), "trap '' PIPE XFSZ &&");
    EXPECT_EQ(run.status, KeysExhaustedStatus);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.find("request id"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "LPT1.TXT"));

    ASSERT_TRUE(fs::exists(dir / "jobs" / "3.in"));
    EXPECT_FALSE(fs::exists(dir / "jobs" / "4.in"));
    const std::string job[3] = {ReadFile(dir / "jobs" / "1.in"), ReadFile(dir / "jobs" / "2.in"),
                                ReadFile(dir / "jobs" / "3.in")};
    EXPECT_EQ(job[0] + job[1] + job[2], all);
    EXPECT_EQ(job[0].rfind("\nAB\n\nDu har 2 guld.\n", 0), 0u) << job[0];
    EXPECT_EQ(job[1].rfind("\nCD\n\nDu har 6 guld.\n", 0), 0u) << job[1];
    EXPECT_EQ(job[2].rfind("\nRapport fr\u00e5n land nr 9.\n\n", 0), 0u) << job[2];
    for (const std::string& j : job) EXPECT_EQ(j.substr(j.size() - 12), std::string(12, '\n'));
    EXPECT_EQ(ReadFile(dir / "jobs" / "1.title"), "Vornadeli AB");
    EXPECT_EQ(ReadFile(dir / "jobs" / "2.title"), "Vornadeli CD");
    EXPECT_EQ(ReadFile(dir / "jobs" / "3.title"), "Vornadeli AB");
    // The command holds no signal back and ignores neither of those.
    std::istringstream signals(ReadFile(dir / "jobs" / "1.signals"));
    std::string field, blocked, ignored;
    signals >> field >> blocked >> field >> ignored;
    EXPECT_EQ(std::stoull(blocked, nullptr, 16), 0u) << blocked;
    const unsigned long long pipeOrSize = (1ull << (SIGPIPE - 1)) | (1ull << (SIGXFSZ - 1));
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & pipeOrSize, 0u) << ignored;
}

TEST(SpoolerTest, TheCommandIsSplitIntoWordsAndNothingIsExpanded)
{
    fs::path dir = TestFolder();
    const std::string report = AsSpoolerText(dir, PrintedToFile(dir, ReportKeys));
    fs::create_directories(dir / "path");
    struct Case {
        const char* what;
        std::string name;     // the stand-in's name, found on PATH
        std::string setting;  // after the bar
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"lp gets the title as -t, before the user's words", "lp", " lp  -d\tReports $HOME * ",
         {"-t", "Vornadeli AB", "-d", "Reports", "$HOME", "*"}},
        {"lpr gets it as -T", "lpr", "lpr -P Reports", {"-T", "Vornadeli AB", "-P", "Reports"}},
        {"another command only in the environment", "print-it", "print-it ;id `id` $(id) 'a b' >x",
         {";id", "`id`", "$(id)", "'a", "b'", ">x"}},
    };
    for (const Case& c : cases) {
        fs::path out = dir / ("jobs-" + c.name);
        WriteRecorder(dir / "path" / c.name, out);
        const std::string path = "PATH='" + (dir / "path").string() + "':\"$PATH\"";
        HeadlessRun run = RunWithPrinter(dir, ReportKeys, "|" + c.setting, path);
        EXPECT_EQ(run.status, KeysExhaustedStatus) << c.what << ": " << run.errors;
        std::string words;
        for (const std::string& w : c.words) words += w + "\n";
        EXPECT_EQ(ReadFile(out / "1.args"), words) << c.what;
        EXPECT_EQ(ReadFile(out / "1.title"), "Vornadeli AB") << c.what;
        EXPECT_EQ(ReadFile(out / "1.in"), report) << c.what;
        EXPECT_FALSE(fs::exists(out / "2.in")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "x")) << c.what;
    }
}

// Whether a process whose number a command wrote into a file is gone (or
// has ended and waits to be reaped), within a moment for the signal to land.
bool Gone(const fs::path& pidFile)
{
    const std::string pid = ReadFile(pidFile);
    if (pid.empty()) return false;
    for (int wait = 0; wait < 200; ++wait) {
        const std::string stat = ReadFile("/proc/" + std::to_string(std::stoi(pid)) + "/stat");
        std::size_t paren = stat.rfind(')');
        if (stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SpoolerTest, AFailedJobStopsTheGameAndKeepsTheReportInLpt1)
{
    fs::path dir = TestFolder();
    const std::string report = PrintedToFile(dir, ReportKeys);
    ASSERT_FALSE(report.empty());
    const std::string bytes = std::to_string(AsSpoolerText(dir, report).size());
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    WriteScript(bin / "refuse",
                "cat >/dev/null\necho 'lp: Error - The printer or class does not exist.' >&2\nexit 1\n");
    WriteScript(bin / "die", "kill -KILL $$\n");
    // Takes the first job and refuses the second.
    WriteScript(bin / "once", "if [ -e '" + (dir / "first").string() + "' ]; then exit 3; fi\ncat > '" +
                                  (dir / "first").string() + "'\n");
    // End with status 0 having read nothing, or one line.
    WriteScript(bin / "idle", "sleep 0.3\n");
    WriteScript(bin / "oneline", "read line\n");
    // Never end: having read the report, or nothing, or stopped as a
    // scheduler that is stopped leaves lp; each leaves its number, and the
    // first one that of a child of its own, to see that all are stopped.
    WriteScript(bin / "hang", "sleep 600 & echo $! > '" + (dir / "child.pid").string() +
                                  "'\ncat >/dev/null\necho $$ > '" + (dir / "hang.pid").string() + "'\nwait\n");
    WriteScript(bin / "deaf", "echo $$ > '" + (dir / "deaf.pid").string() + "'\nexec sleep 600\n");
    WriteScript(bin / "stopped", "echo $$ > '" + (dir / "stopped.pid").string() + "'\nkill -STOP $$\n");

    struct Case {
        const char* what;
        std::string command;
        std::string keys;
        std::string reason;
        std::string kept;  // what LPT1.TXT holds after the earlier printout
        std::string pidFile;  // a process of the job that must be gone
    };
    const std::string limit = ": did not end within its time limit of 1 s (VORNADELI_PRINT_TIMEOUT)";
    const Case cases[] = {
        {"a command that ends with an error", (bin / "refuse").string(), ReportKeys,
         "printer command " + (bin / "refuse").string() +
             ": ended with exit status 1 (lp: Error - The printer or class does not exist.)",
         report},
        {"a command that is killed", (bin / "die").string(), ReportKeys,
         "printer command " + (bin / "die").string() + ": killed by signal 9 (Killed)", report},
        {"no command after the bar", " ", ReportKeys, "printer command: none after the bar", ""},
        {"a command that refuses the second job", (bin / "once").string(), ReportKeys + "1",
         "printer command " + (bin / "once").string() + ": ended with exit status 3", report},
        {"a command that ends with 0 without reading", (bin / "idle").string(), ReportKeys,
         "printer command " + (bin / "idle").string() + ": ended without reading the whole report (0 of " + bytes +
             " bytes read)",
         report},
        {"true", "true", ReportKeys,
         "printer command true: ended without reading the whole report (0 of " + bytes + " bytes read)", report},
        {"a command that reads one line", (bin / "oneline").string(), ReportKeys,
         "printer command " + (bin / "oneline").string() + ": ended without reading the whole report (1 of " +
             bytes + " bytes read)",
         report},
        {"a command that never ends", (bin / "hang").string(), ReportKeys,
         "printer command " + (bin / "hang").string() + limit, report, "child.pid"},
        {"a command that never reads", (bin / "deaf").string(), ReportKeys,
         "printer command " + (bin / "deaf").string() + limit, report, "deaf.pid"},
        {"a command that is stopped", (bin / "stopped").string(), ReportKeys,
         "printer command " + (bin / "stopped").string() + limit, report, "stopped.pid"},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "LPT1.TXT", Earlier);
        // A folder on PATH that the user may not search would make a missing
        // command a denied one.
        HeadlessRun run =
            RunWithPrinter(dir, c.keys, "|" + c.command, "PATH=/usr/bin:/bin VORNADELI_PRINT_TIMEOUT=1");
        EXPECT_EQ(run.status, WriteError) << c.what;
        const std::string line =
            "vornadeli: " + c.reason + (c.kept.empty() ? "" : "; the report is kept in LPT1.TXT") + "\n";
        EXPECT_EQ(run.errors, line) << c.what;
        EXPECT_EQ(ReadFile(dir / "LPT1.TXT"), Earlier + c.kept) << c.what;
        if (!c.pidFile.empty()) {
            EXPECT_TRUE(Gone(dir / c.pidFile)) << c.what << ": the job's processes are stopped";
        }
    }
    EXPECT_TRUE(Gone(dir / "hang.pid"));
    // The first job of the "once" case went through, and is not kept a second time.
    EXPECT_EQ(ReadFile(dir / "first"), AsSpoolerText(dir, report));
}

// What can be known at the start is refused then, before the title screen,
// as a bar without a command is: a command that is not found or may not be
// run, and a time limit that is no number of seconds. Nothing is kept, as
// nothing was printed.
TEST(SpoolerTest, ACommandThatCannotBeStartedIsRefusedAtTheStart)
{
    fs::path dir = TestFolder();
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "folder");
    WriteFile(dir / "plain", "#!/bin/sh\ncat >/dev/null\n");
    fs::permissions(dir / "plain", fs::perms::owner_read | fs::perms::owner_write);
    WriteScript(dir / "empty" / "lp", "cat >/dev/null\n");
    struct Case {
        const char* what;
        std::string command;
        std::string prefix;
        std::string message;  // after "vornadeli: "
    };
    const std::string denied = ": cannot start: Permission denied";
    const Case cases[] = {
        {"a command that does not exist", "vornadeli-no-such-spooler -d Reports", "PATH=/usr/bin:/bin",
         "printer command vornadeli-no-such-spooler -d Reports: cannot start: No such file or directory"},
        {"lpr where no lpr is installed", "lpr -P Office", "PATH='" + (dir / "empty").string() + "'",
         "printer command lpr -P Office: cannot start: No such file or directory"},
        {"a path to nothing", (dir / "gone").string(), "",
         "printer command " + (dir / "gone").string() + ": cannot start: No such file or directory"},
        {"a file that may not be run", (dir / "plain").string(), "", "printer command " + (dir / "plain").string() + denied},
        {"a folder", (dir / "folder").string(), "", "printer command " + (dir / "folder").string() + denied},
        {"a bad time limit", "lp", "PATH='" + (dir / "empty").string() + "' VORNADELI_PRINT_TIMEOUT=soon",
         "printer command lp: bad time limit \"soon\" in VORNADELI_PRINT_TIMEOUT (whole seconds from 1 to 86400)"},
        {"a time limit of 0", "lp", "PATH='" + (dir / "empty").string() + "' VORNADELI_PRINT_TIMEOUT=0",
         "printer command lp: bad time limit \"0\" in VORNADELI_PRINT_TIMEOUT (whole seconds from 1 to 86400)"},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "LPT1.TXT", Earlier);
        // One key: the game would wait at the title screen.
        HeadlessRun run = RunWithPrinter(dir, " ", "|" + c.command, c.prefix);
        EXPECT_EQ(run.status, WriteError) << c.what;
        EXPECT_EQ(run.errors, "vornadeli: " + c.message + "\n") << c.what;
        EXPECT_EQ(run.output, "") << c.what;
        EXPECT_EQ(ReadFile(dir / "LPT1.TXT"), Earlier) << c.what;
    }
    // The same command found on PATH, with an empty setting of the limit
    // (the default), starts the game.
    HeadlessRun found =
        RunWithPrinter(dir, " ", "|lp", "PATH='" + (dir / "empty").string() + "' VORNADELI_PRINT_TIMEOUT=");
    EXPECT_EQ(found.status, KeysExhaustedStatus) << found.errors;
}

// Runs in a folder for as long as it lives: a kept report goes into the
// current folder's LPT1.TXT.
struct InFolder {
    fs::path before = fs::current_path();
    explicit InFolder(const fs::path& dir) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(before); }
};

// A job that takes its time: the game says on the page that it waits for the
// print command and stays alive; at the time limit the job is a failed job,
// and a window closed meanwhile ends the game at once with the report kept.
TEST(SpoolerTest, AJobThatTakesItsTimeIsWaitedForWithANoticeAndCanBeBrokenOff)
{
    fs::path dir = TestFolder();
    const std::string report = PrintedToFile(dir, ReportKeys);
    // Reads the report, then keeps the game waiting (for long enough that a
    // game that cannot break off the wait fails rather than hangs).
    WriteScript(dir / "hang", "echo $$ > '" + (dir / "hang.pid").string() + "'\ncat >/dev/null\nexec sleep 20\n");
    std::int64_t printedAt = 0;
    RunProgramWith({.keys = ReportKeys, .printerPath = "/dev/null", .beforeKey = [&](std::size_t taken) {
                        if (taken + 1 == ReportKeys.size()) printedAt = HeadlessElapsedMs();
                    }});
    const std::string notice = Utf8ToCp437("Väntar på utskriftskommandot...");
    const std::string command = "vornadeli: printer command " + (dir / "hang").string() + ": ";
    struct Case {
        const char* what;
        const char* limit;       // VORNADELI_PRINT_TIMEOUT
        std::int64_t closeAtMs;  // -1: the window stays open
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"at the time limit", "1", -1, WriteError,
         command + "did not end within its time limit of 1 s (VORNADELI_PRINT_TIMEOUT); the report is kept in "
                   "LPT1.TXT\n"},
        {"the window closed while it waits", "", printedAt + 800, 1,
         command + "broken off, as the game was ended while it ran; the report is kept in LPT1.TXT\n"},
    };
    InFolder here(dir);
    for (const Case& c : cases) {
        fs::remove(dir / "LPT1.TXT");
        fs::remove(dir / "hang.pid");
        ::setenv("VORNADELI_PRINT_TIMEOUT", c.limit, 1);
        Outcome out =
            RunProgramWith({.keys = ReportKeys + "5", .closeAtMs = c.closeAtMs, .printerPath = "|" + (dir / "hang").string()});
        ::unsetenv("VORNADELI_PRINT_TIMEOUT");
        EXPECT_EQ(out.exitCode, c.status) << c.what;
        EXPECT_EQ(out.errors, c.line) << c.what;
        EXPECT_EQ(out.text, "") << c.what << ": no farewell";
        EXPECT_EQ(ReadFile(dir / "LPT1.TXT"), report) << c.what;
        EXPECT_EQ(HeadlessNoticesShown(), std::vector<std::string>{notice}) << c.what;
        EXPECT_EQ(HeadlessNotice(), "") << c.what << ": the notice is taken away";
        EXPECT_FALSE(GraphicsOpen()) << c.what;
        EXPECT_EQ(HeadlessKeysTaken(), ReportKeys.size()) << c.what;
        EXPECT_TRUE(Gone(dir / "hang.pid")) << c.what;
    }
}

// A hangup, an interrupt or a request to end while a job runs ends the game
// as a closed window does: the job stopped, the report kept, the line, code
// 1. A signal ignored when the game was started (nohup, the background of a
// script) stays ignored: the job goes on to its time limit.
TEST(SpoolerTest, ASignalWhileAJobRunsStopsItAndKeepsTheReport)
{
    fs::path dir = TestFolder();
    const std::string report = PrintedToFile(dir, ReportKeys);
    WriteScript(dir / "hang", "echo $$ > '" + (dir / "hang.pid").string() + "'\ncat >/dev/null\nexec sleep 20\n");
    WriteFile(dir / "keys", ReportKeys + "5");
    const std::string command = "vornadeli: printer command " + (dir / "hang").string() + ": ";
    struct Case {
        const char* what;
        int signal;
        const char* shellPrefix;  // run before the game, in the shell that starts it
        int status;
        std::string line;
    };
    const std::string brokenOff =
        command + "broken off, as the game was ended while it ran; the report is kept in LPT1.TXT\n";
    const Case cases[] = {
        {"SIGHUP", SIGHUP, "", 1, brokenOff},
        {"SIGINT", SIGINT, "", 1, brokenOff},
        {"SIGTERM", SIGTERM, "", 1, brokenOff},
        {"SIGINT ignored from the start", SIGINT, "trap '' INT; ", WriteError,
         command + "did not end within its time limit of 1 s (VORNADELI_PRINT_TIMEOUT); the report is kept in "
                   "LPT1.TXT\n"},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "LPT1.TXT");
        fs::remove(dir / "hang.pid");
        const std::string line = std::string(c.shellPrefix) + "cd '" + dir.string() + "' && VORNADELI_PRINTER='|" +
                                 (dir / "hang").string() + "' VORNADELI_PRINT_TIMEOUT=" +
                                 (c.status == 1 ? "60" : "1") + " exec '" + Bin +
                                 "/vornadeli-headless' --keys keys --map '" + Map + "' 2>errors.txt >/dev/null";
        std::vector<char*> argv{const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(line.c_str()),
                                nullptr};
        // The signals at their defaults, as a terminal gives them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int s : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&defaults, s);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        for (int wait = 0; wait < 1000 && ReadFile(dir / "hang.pid").empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(ReadFile(dir / "hang.pid").empty()) << c.what << ": the job did not start";
        ::kill(pid, c.signal);
        int status = 0;
        for (int wait = 0; wait < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << c.what << ": the game did not end";
        }
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), c.status) << c.what;
        EXPECT_EQ(ReadFile(dir / "errors.txt"), c.line) << c.what;
        EXPECT_EQ(ReadFile(dir / "LPT1.TXT"), report) << c.what;
        EXPECT_TRUE(Gone(dir / "hang.pid")) << c.what << ": the command still runs";
    }
}

TEST(SpoolerTest, AReportThatCannotBeKeptIsSaidSoToo)
{
    fs::path dir = TestFolder();
    fs::create_directories(dir / "LPT1.TXT");
    HeadlessRun run = RunWithPrinter(dir, ReportKeys, "|false");
    EXPECT_EQ(run.status, WriteError);
    EXPECT_EQ(run.errors,
              "vornadeli: printer command false: ended with exit status 1; the report could not be kept in LPT1.TXT: "
              "Is a directory\n");
}

// ---- A real CUPS server ------------------------------------------------------

bool Installed(const std::string& program) { return Shell("command -v " + program + " >/dev/null").status == 0; }

int FreePort()
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// A CUPS server of its own in `root`, on a free port of the loopback address:
// its own configuration, spool, logs and programs, no system file or service
// used. Its queues print through a backend that keeps every job in a folder.
// Run as root, the server runs its backends as the user lp.
struct CupsServer {
    fs::path root;
    pid_t pid = -1;
    std::string host;  // 127.0.0.1:PORT

    explicit CupsServer(fs::path folder) : root(std::move(folder)) {}
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;
    ~CupsServer() { Stop(); }

    void Configure(int port)
    {
        for (const char* d : {"spool/tmp", "cache", "state", "log", "bin/backend"}) fs::create_directories(root / d);
        for (const char* d : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"}) {
            fs::path system = fs::path("/usr/lib/cups") / d;
            if (fs::exists(system) && !fs::exists(root / "bin" / d))
                fs::create_directory_symlink(system, root / "bin" / d);
        }
        WriteScript(root / "bin" / "backend" / "keep",
                    "# keep:/FOLDER - every job to FOLDER/JOB, its title to FOLDER/JOB.title\n"
                    "if [ $# -eq 0 ]; then echo 'direct keep \"Unknown\" \"Keeps every job\"'; exit 0; fi\n"
                    "folder=${DEVICE_URI#keep:}\n"
                    "printf '%s' \"$3\" > \"$folder/$1.title.part\" || exit 1\n"
                    "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$folder/$1\" || exit 1\n"
                    "mv \"$folder/$1.title.part\" \"$folder/$1.title\"\n");
        WriteFile(root / "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port) +
                                           "\n"
                                           "LogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                           "  </Limit>\n</Policy>\n");
        const std::string r = root.string();
        WriteFile(root / "cups-files.conf", "ServerRoot " + r + "\nServerBin " + r + "/bin\nRequestRoot " + r +
                                                "/spool\nTempDir " + r + "/spool/tmp\nCacheDir " + r +
                                                "/cache\nStateDir " + r + "/state\nAccessLog " + r +
                                                "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                                                "/log/page_log\nFileDevice Yes\n");
        host = "127.0.0.1:" + std::to_string(port);
    }

    // Starts the server and waits until it answers; false when it does not.
    bool Start()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Configure(FreePort());
            std::string conf = (root / "cupsd.conf").string(), files = (root / "cups-files.conf").string();
            std::string program = "cupsd";
            std::vector<char*> argv{program.data(), const_cast<char*>("-f"), const_cast<char*>("-c"), conf.data(),
                                    const_cast<char*>("-s"), files.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            std::string log = (root / "log" / "cupsd.out").string();
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
            int started = ::posix_spawnp(&pid, "cupsd", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (started != 0) return false;
            for (int wait = 0; wait < 100; ++wait) {
                if (Shell("lpstat -h " + host + " -r 2>/dev/null").output == "scheduler is running\n") return true;
                int status;
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;  // the port was taken meanwhile: another one
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            Stop();
        }
        return false;
    }

    void Stop()
    {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

    std::string Log() { return ReadFile(root / "log" / "error_log") + ReadFile(root / "log" / "cupsd.out"); }
};

TEST(SpoolerTest, ThreeReportsAreThreeJobsOnACupsServer)
{
    for (const char* program : {"cupsd", "lpadmin", "lp", "lpstat"}) {
        if (Installed(program)) continue;
        const std::string why = std::string(program) + " is not installed: the CUPS test needs Debian's " +
                                "cups-daemon and cups-client (tools/install-deps.sh --tests)";
        // Where the whole test command runs (tools/check.sh), every test must run.
        if (std::getenv("VORNADELI_NO_SKIPS")) FAIL() << why;
        GTEST_SKIP() << why;
    }
    fs::path dir = TestFolder();
    const std::string printed = PrintedToFile(dir, ThreeReportKeys);
    const std::string all = AsSpoolerText(dir, printed);

    CupsServer cups(dir / "cups");
    ASSERT_TRUE(cups.Start()) << cups.Log();
    // The backend runs as the user lp when the server runs as root.
    fs::path jobs = dir / "jobs";
    fs::create_directories(jobs);
    fs::permissions(jobs, fs::perms::all);
    Command queue = Shell("lpadmin -h " + cups.host + " -p Reports -E -v keep:" + jobs.string() + " 2>&1");
    ASSERT_EQ(queue.status, 0) << queue.output;

    HeadlessRun run = RunWithPrinter(dir, ThreeReportKeys, "|lp -h " + cups.host + " -d Reports");
    EXPECT_EQ(run.status, KeysExhaustedStatus) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(fs::exists(dir / "LPT1.TXT"));

    // The jobs are printed one after another; each title is written last.
    for (int wait = 0; wait < 200 && !fs::exists(jobs / "3.title"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(jobs / "3.title")) << cups.Log();
    EXPECT_FALSE(fs::exists(jobs / "4"));
    const std::string job[3] = {ReadFile(jobs / "1"), ReadFile(jobs / "2"), ReadFile(jobs / "3")};
    EXPECT_EQ(job[0] + job[1] + job[2], all);
    EXPECT_EQ(job[0].rfind("\nAB\n", 0), 0u) << job[0];
    EXPECT_EQ(job[1].rfind("\nCD\n", 0), 0u) << job[1];
    EXPECT_EQ(job[2].rfind("\nRapport fr\u00e5n land nr 9.\n", 0), 0u) << job[2];
    EXPECT_EQ(ReadFile(jobs / "1.title"), "Vornadeli AB");
    EXPECT_EQ(ReadFile(jobs / "2.title"), "Vornadeli CD");
    EXPECT_EQ(ReadFile(jobs / "3.title"), "Vornadeli AB");

    // A queue that does not exist is a failed job, with the server's word.
    run = RunWithPrinter(dir, ReportKeys, "|lp -h " + cups.host + " -d NoSuchQueue");
    EXPECT_EQ(run.status, WriteError);
    const std::string said =
        "vornadeli: printer command lp -h " + cups.host + " -d NoSuchQueue: ended with exit status 1 (lp: ";
    const std::string kept = "); the report is kept in LPT1.TXT\n";
    EXPECT_EQ(run.errors.rfind(said, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("does not exist"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.substr(std::max(run.errors.size(), kept.size()) - kept.size()), kept) << run.errors;
    EXPECT_EQ(ReadFile(dir / "LPT1.TXT"), PrintedToFile(dir, ReportKeys));
}

}  // namespace
