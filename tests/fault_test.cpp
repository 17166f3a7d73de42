// Faults of the files and devices the program touches, beyond those of the
// map picture and printer tests: a picture that cannot be read or whose header
// is wrong, the window closed in the middle of a turn, a battle and a pause,
// and standard streams that are closed. Each has its exit code and message,
// and nothing printed before is lost. Then a fault the fuzz sweep found: a
// name whose glyphs reach above the name area.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "map/lands.h"
#include "map/markings.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "ui/graph.h"
#include "ui/platform.h"

namespace fs = std::filesystem;

namespace {

const std::string Bin = VORNADELI_BIN_DIR;

// A picture file: the header words, then every data byte `fill`.
std::string Picture(int widthLess1, int heightLess1, char fill)
{
    std::string bytes(MapPictureSize, fill);
    bytes[0] = static_cast<char>(widthLess1 & 0xFF);
    bytes[1] = static_cast<char>(widthLess1 >> 8);
    bytes[2] = static_cast<char>(heightLess1 & 0xFF);
    bytes[3] = static_cast<char>(heightLess1 >> 8);
    return bytes;
}

// ---- The map picture -------------------------------------------------------

TEST(MapPictureFaultTest, AFileThatMayNotBeReadStopsWithAccessDenied)
{
    fs::path dir = TestFolder();
    fs::path map = dir / "locked.i";
    WriteFile(map, Picture(719, 347, '\0'));
    fs::permissions(map, fs::perms::none);
    WriteFile(dir / "keys", " ");
    fs::path printer = dir / "lpt.txt";
    WriteFile(printer, "an earlier printout\r\n");
    fs::permissions(printer, fs::perms::all);
    // Root reads any file: the program then runs as nobody, in folders
    // nobody may enter.
    std::string asUser;
    if (::geteuid() == 0) {
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        fs::permissions(dir.parent_path(), fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(dir, fs::perms::others_all, fs::perm_options::add);
    }
    Command c =
        Shell("cd '" + dir.string() + "' && " + asUser + " '" + Bin + "/vornadeli-headless' --keys keys --map '" +
              map.string() + "' --printer '" + printer.string() + "' 2>&1");
    EXPECT_EQ(c.status, AccessDenied) << c.output;
    EXPECT_EQ(c.output, "vornadeli: map picture " + map.string() + ": cannot open: Permission denied\n");
    EXPECT_EQ(ReadFile(printer), "an earlier printout\r\n");
}

// What stands under the name VORNADEL.I in the current folder decides: a name
// that is there is the picture, and anything but a regular file that can be
// read stops the start with its error, never waiting and never passed over
// for the picture beside the program. Only a name that is not there at all
// lets the game look further (and find the one beside the program).
TEST(MapPictureFaultTest, TheNameInTheCurrentFolderIsThePictureOrItsError)
{
    const std::string shipped = ReadFile(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // makes VORNADEL.I at the path
        int status;
        const char* message;  // after "vornadeli: map picture VORNADEL.I: "
    };
    const Case cases[] = {
        {"a FIFO nobody writes to", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         AccessDenied, "is a FIFO, not a file"},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, AccessDenied,
         "is a device, not a file"},
        {"a socket",
         [](const fs::path& p) {
             int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(s);
         },
         AccessDenied, "is a socket, not a file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, AccessDenied, "is a folder, not a file"},
        {"a link that leads nowhere", [](const fs::path& p) { fs::create_symlink("gone.i", p); }, FileNotFound,
         "cannot open: No such file or directory"},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, PathNotFound,
         "cannot open: Too many levels of symbolic links"},
        {"too short", [&](const fs::path& p) { WriteFile(p, shipped.substr(0, 100)); }, ReadError,
         "too short: 100 of 31326 bytes"},
        {"the picture", [&](const fs::path& p) { WriteFile(p, shipped); }, KeysExhaustedStatus, nullptr},
        {"no such name: the picture beside the program", [](const fs::path&) {}, KeysExhaustedStatus, nullptr},
    };
    for (const Case& c : cases) {
        fs::path dir = TestFolder() / std::to_string(&c - cases);
        fs::create_directories(dir);
        c.make(dir / MapPictureName);
        WriteFile(dir / "keys", " ");
        Command run = Shell("cd '" + dir.string() + "' && timeout 20 '" + Bin +
                            "/vornadeli-headless' --keys keys --printer lpt.txt 2>&1 >/dev/null");
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.output, c.message ? std::string("vornadeli: map picture VORNADEL.I: ") + c.message + "\n" : "")
            << c.what;
    }
}

// A device whose reading fails: /proc/self/mem holds nothing at its start.
TEST(MapPictureFaultTest, AReadThatFailsStopsWithReadError)
{
    Outcome out = RunProgramWith({.keys = " ", .mapPath = "/proc/self/mem"});
    EXPECT_EQ(out.exitCode, ReadError);
    EXPECT_EQ(out.errors, "vornadeli: map picture /proc/self/mem: cannot read: Input/output error\n");
    EXPECT_EQ(out.text, "");
    EXPECT_FALSE(HeadlessWindowOpen());
}

// The game does not look at the header words: the picture is put as they
// say, never read or drawn beyond its buffer or the page, and the game goes
// on with whatever map that gives.
TEST(MapPictureFaultTest, AWrongHeaderIsDrawnAsItSaysAndTheGameGoesOn)
{
    struct Case {
        int widthLess1, heightLess1;
        int litWidth, litHeight;  // the lit rectangle from (0, 0) on a page of 720 x 348
    };
    const Case cases[] = {
        {719, 347, 720, 348},  // the right header
        {0, 0, 1, 1},  // one pixel
        {7, 347, 8, 348},  // a column eight pixels wide
        {719, 65535, 720, 348},  // taller than the page: cut at the bottom
        {399, 65535, 400, 348},  // narrower rows: the file's bytes last for 348 of them
        {720, 347, 0, 0},  // one pixel too wide: not drawn at all
        {65535, 65535, 0, 0},
    };
    fs::path dir = TestFolder();
    for (const Case& c : cases) {
        fs::path map = dir / "header.i";
        WriteFile(map, Picture(c.widthLess1, c.heightLess1, '\xff'));
        Page loaded{};
        Outcome out = RunProgramWith(
            {.keys = StartKeys({"AB", "CD"}, {7, 20}), .mapPath = map.string(), .beforeKey = [&](std::size_t taken) {
                 if (taken == 0) loaded = surface.pages[0];
             }});
        const std::string what = std::to_string(c.widthLess1) + " x " + std::to_string(c.heightLess1);
        EXPECT_EQ(out.exitCode, KeysExhaustedStatus) << what;  // played on to the first order menu
        EXPECT_EQ(out.errors, "") << what;
        int lit = 0, misplaced = 0;
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x) {
                bool inside = x < c.litWidth && y < c.litHeight;
                int v = loaded[static_cast<std::size_t>(y * ScreenWidth + x)];
                lit += v;
                if (v != (inside ? 1 : 0)) ++misplaced;
            }
        EXPECT_EQ(lit, c.litWidth * c.litHeight) << what;
        EXPECT_EQ(misplaced, 0) << what;
    }
}

// ---- The window closed -------------------------------------------------------

// The land report of player 1 at the start of the game, as a run without
// faults prints it.
const std::string Start = StartKeys({"AB", "CD"}, {7, 20});
std::string CleanReport()
{
    return RunProgramWith({.keys = Start + "21", .printerPath = (TestFolder() / "clean.txt").string()}).printed;
}

// The virtual time at which each key of the script is taken, one tenth of a
// second apart.
std::vector<std::int64_t> KeyTimes(const std::string& keys)
{
    std::vector<std::int64_t> times;
    RunProgramWith({.keys = keys, .keyIntervalMs = 100, .printerPath = "/dev/null", .beforeKey = [&](std::size_t) {
                        times.push_back(HeadlessElapsedMs());
                    }});
    return times;
}

TEST(WindowCloseTest, ClosingTheWindowInATurnABattleOrAPauseQuitsAndKeepsThePrintout)
{
    const LandId target = Lands[7].neighbours.front();
    // Player 1 prints a report and goes back to the order menu, then:
    const std::string report = "213";
    struct Case {
        const char* where;
        std::string keys;  // the whole script
        std::size_t closeAfter;  // the window closes 50 ms after this key was taken
        std::function<void()> expectState;
    };
    const std::string recruit = Start + report + "17\r3\r";
    const std::string attack = Start + report + "47\r" + std::to_string(target) + "\r5\r0" + "5";
    const Case cases[] = {
        {"at the order menu", Start + report + "5", Start.size() + report.size() - 1,
         [] { EXPECT_GT(CountLit(0, 1, 100, 80, 125), 0) << "Order : "; }},
        {"in the pause after a purchase", recruit + "5", recruit.size() - 1,
         [] {
             EXPECT_EQ(game.garrison[7], 5 + 3);
             EXPECT_GT(CountLit(0, 1, 1, 80, 30), 0) << "Okej";
         }},
        {"at the battle list", attack + " ", attack.size() - 1,
         [target] {
             EXPECT_EQ(game.attackForce[target][1], 5);
             EXPECT_EQ(game.owner[target], 0) << "the battle was not over";
             EXPECT_GT(CountLit(0, 1, 1, 150, 40), 0) << "Land nr";
         }},
    };
    const std::string clean = CleanReport();
    ASSERT_FALSE(clean.empty());
    for (const Case& c : cases) {
        std::vector<std::int64_t> times = KeyTimes(c.keys);
        ASSERT_GT(times.size(), c.closeAfter) << c.where;
        fs::path printer = TestFolder() / (std::to_string(&c - cases) + ".txt");
        Outcome out = RunProgramWith({.keys = c.keys,
                                      .keyIntervalMs = 100,
                                      .closeAtMs = times[c.closeAfter] + 50,
                                      .printerPath = printer.string()});
        EXPECT_EQ(out.exitCode, 1) << c.where;
        EXPECT_EQ(HeadlessKeysTaken(), c.closeAfter + 1) << c.where;
        EXPECT_EQ(out.text, "") << c.where << ": no farewell";
        EXPECT_EQ(out.errors, "") << c.where;
        EXPECT_FALSE(HeadlessWindowOpen()) << c.where;
        EXPECT_FALSE(GraphicsOpen()) << c.where;
        EXPECT_EQ(out.printed, clean) << c.where;
        c.expectState();
    }
}

// ---- Standard streams ---------------------------------------------------------

TEST(StandardStreamTest, ClosedInputAtTheRefusalCountsAsEnter)
{
    fs::path dir = TestFolder();
    Command c = Shell("cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + Bin +
                      "/vornadeli' <&- 2>/dev/null");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.output, "Detta spel går endast på Herculsgrafik...\n");
}

// A closed standard stream must not lend its number to the printer file: the
// text screen and the error messages never end up on the paper.
TEST(StandardStreamTest, ClosedOutputOrErrorsAreNotPrinted)
{
    fs::path dir = TestFolder();
    Command refused = Shell("cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" +
                            Bin + "/vornadeli' </dev/null >&- 2>/dev/null; echo $?");
    EXPECT_EQ(refused.output, "1\n");
    EXPECT_EQ(ReadFile(dir / "LPT1.TXT"), "");

    WriteFile(dir / "keys", " ");
    Command noMap = Shell("cd '" + dir.string() + "' && '" + Bin +
                          "/vornadeli-headless' --keys keys --map missing.i --printer lpt.txt 2>&-; echo $?");
    EXPECT_EQ(noMap.output, std::to_string(FileNotFound) + "\n");
    EXPECT_EQ(ReadFile(dir / "lpt.txt"), "");
}

// A built program run in a folder with its standard streams and limits set
// up as a case asks. The child's signals are the defaults whatever the tests
// have set, so that a write to a dead pipe would kill it as in a shell.
struct Started {
    std::vector<std::string> args;   // the program first
    std::vector<std::string> env;    // NAME=VALUE set, or NAME alone to unset
    bool deadOutput = false;         // standard output a pipe whose reader has gone
    bool deadErrors = false;         // the same for standard error
    std::string outputFile;          // otherwise standard output goes to this file (or /dev/null)
    std::string errorFile;           // otherwise standard error goes to this file (or /dev/null)
    rlim_t fileLimit = RLIM_INFINITY;  // bytes a file may grow to
    rlim_t stackLimit = RLIM_INFINITY;
    int timeoutSeconds = 0;          // then the program is killed and the status is 124; 0: none
};

// The exit status, or 128 plus the signal that ended the program.
int StartIn(const fs::path& dir, const Started& s)
{
    int dead[2];
    if (::pipe2(dead, O_CLOEXEC) != 0) return -1;
    ::close(dead[0]);
    pid_t pid = ::fork();
    if (pid == 0) {
        for (int sig : {SIGPIPE, SIGXFSZ}) std::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        int in = ::open("/dev/null", O_RDONLY);
        int out = s.deadOutput ? dead[1]
                               : ::open(s.outputFile.empty() ? "/dev/null" : s.outputFile.c_str(),
                                        O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = s.deadErrors ? dead[1]
                               : ::open(s.errorFile.empty() ? "/dev/null" : s.errorFile.c_str(),
                                        O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        rlimit file{s.fileLimit, s.fileLimit}, stack{s.stackLimit, s.stackLimit};
        ::setrlimit(RLIMIT_FSIZE, &file);
        ::setrlimit(RLIMIT_STACK, &stack);
        for (const std::string& e : s.env) {
            std::size_t eq = e.find('=');
            if (eq == std::string::npos)
                ::unsetenv(e.c_str());
            else
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(dead[1]);
    int status = 0;
    if (pid < 0) return -1;
    for (int waited = 0; s.timeoutSeconds > 0; ++waited) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (waited >= s.timeoutSeconds * 100) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return 124;
        }
        ::usleep(10000);
    }
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const std::vector<std::string> NoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
const std::vector<std::string> DummyDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy"};

// Keys of a whole game: BO takes ANN's castle, ANN's soldiers take BO's; then
// "THE END" and the farewell.
std::string WholeGameKeys()
{
    return StartKeys({"ANN", "BO"}, {10, 19}) + "410\r19\r5\r0" + "419\r10\r5\r0" + "kk" + "k";
}

// What the folder holds for a case: the key scripts and a folder in the
// place of the map picture.
fs::path StreamFolder()
{
    fs::path dir = TestFolder();
    WriteFile(dir / "game.keys", WholeGameKeys());
    // Player 1 types a land that does not exist; the bell rings and the
    // keys run out at the question.
    WriteFile(dir / "bell.keys", " 2AB\r99\r");
    fs::create_directories(dir / "folder" / MapPictureName);
    return dir;
}

// The text screen and the error line are not worth a game: a standard output
// or error that cannot be written to (a pipe whose reader has gone, a file at
// its size limit) is let go, and the program ends as it would have.
TEST(StandardStreamTest, AStreamThatCannotBeWrittenNeverEndsTheProgram)
{
    const std::string game = Bin + "/vornadeli", headless = Bin + "/vornadeli-headless";
    struct Case {
        const char* what;
        Started start;
        const char* folder;  // where it runs, inside the test's folder
        int status;
    };
    const Case cases[] = {
        {"the refusal to a dead output", {.args = {game}, .env = NoDisplay, .deadOutput = true}, ".", 1},
        {"the refusal with output and errors dead",
         {.args = {game}, .env = NoDisplay, .deadOutput = true, .deadErrors = true}, ".", 1},
        {"the window game's error line to dead errors",
         {.args = {game}, .env = DummyDisplay, .deadOutput = true, .deadErrors = true}, "folder", AccessDenied},
        {"the error line of a missing picture",
         {.args = {headless, "--keys", "game.keys", "--map", "missing.i"}, .deadOutput = true, .deadErrors = true},
         ".", FileNotFound},
        {"the farewell of a finished game",
         {.args = {headless, "--keys", "game.keys", "--printer", "lpt.txt"}, .deadOutput = true}, ".", 0},
        {"the bell of a refused home land",
         {.args = {headless, "--keys", "bell.keys", "--printer", "lpt.txt"}, .deadOutput = true}, ".",
         KeysExhaustedStatus},
        {"the farewell to a file at its size limit",
         {.args = {headless, "--keys", "game.keys", "--printer", "lpt.txt"}, .outputFile = "out.txt", .fileLimit = 0},
         ".", 0},
        {"usage to dead errors", {.args = {headless, "--bogus"}, .deadOutput = true, .deadErrors = true}, ".", 64},
    };
    const fs::path dir = StreamFolder();
    for (const Case& c : cases) EXPECT_EQ(StartIn(dir / c.folder, c.start), c.status) << c.what;
}

// ---- The display -------------------------------------------------------------

// A Wayland compositor that takes every connection and hangs up at once.
struct HangingUpCompositor {
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit HangingUpCompositor(const fs::path& socket)
    {
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0)
            ADD_FAILURE() << "cannot listen on " << socket;
        thread = std::thread([this] {
            while (!stop) {
                pollfd p{listener, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (c >= 0) ::close(c);
                }
            }
        });
    }
    ~HangingUpCompositor()
    {
        stop = true;
        thread.join();
        ::close(listener);
    }
};

// The window game without a display that SDL can use says why beside its
// refusal, and never waits for ever: an empty SDL_VIDEODRIVER is none set
// (and so asks for a real display); a driver set by name that SDL has not
// gets SDL's reason on standard error; a Wayland compositor that hangs up at
// once is left out before SDL could crash on it. A timing log that is not a
// regular file or cannot be opened is one line, and the window opens.
TEST(DisplayFaultTest, TheWindowGameSaysWhyItHasNoDisplayAndNeverWaitsOnItsTimingLog)
{
    const std::string game = Bin + "/vornadeli";
    const fs::path dir = StreamFolder();
    // A socket's path has at most 107 bytes: the runtime folder is a short one.
    std::string pattern = "/tmp/vornadeli-rt-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path runtime = pattern;
    struct Removed {
        fs::path path;
        ~Removed() { fs::remove_all(path); }
    } removed{runtime};
    ASSERT_EQ(::mkfifo((dir / "timing.fifo").c_str(), 0600), 0);
    HangingUpCompositor compositor(runtime / "wayland-hangs-up");
    const std::string refusal = "Detta spel går endast på Herculsgrafik...\n";
    const std::string noPicture = "vornadeli: map picture VORNADEL.I: is a folder, not a file\n";
    const std::string runtimeSetting = "XDG_RUNTIME_DIR=" + runtime.string();
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* folder;
        int status;
        std::string output, errors;
    };
    const Case cases[] = {
        {"an empty SDL_VIDEODRIVER", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=", runtimeSetting}, ".", 1,
         refusal, ""},
        {"a driver SDL has not", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=bogus", runtimeSetting}, ".", 1,
         refusal, "vornadeli: SDL_VIDEODRIVER=bogus: bogus not available\n"},
        {"a compositor that hangs up at once",
         {"DISPLAY", "SDL_VIDEODRIVER", runtimeSetting, "WAYLAND_DISPLAY=wayland-hangs-up"}, ".", 1, refusal,
         "vornadeli: the Wayland compositor at " + (runtime / "wayland-hangs-up").string() +
             " hung up at once; it is not used\n"},
        {"the same asked for by name",
         {"DISPLAY", "SDL_VIDEODRIVER=wayland", runtimeSetting, "WAYLAND_DISPLAY=wayland-hangs-up"}, ".", 1, refusal,
         "vornadeli: the Wayland compositor at " + (runtime / "wayland-hangs-up").string() + " hung up at once\n"},
        {"a timing log that is a FIFO nobody reads", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy",
                                                     "VORNADELI_TIMING=" + (dir / "timing.fifo").string()},
         "folder", AccessDenied, "",
         "vornadeli: timing log " + (dir / "timing.fifo").string() + ": is a FIFO, not a file; no timings are "
                                                                        "written\n" + noPicture},
        {"a timing log in a folder that does not exist",
         {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy", "VORNADELI_TIMING=" + (dir / "no" / "t").string()},
         "folder", AccessDenied, "",
         "vornadeli: timing log " + (dir / "no" / "t").string() +
             ": cannot open: No such file or directory; no timings are written\n" + noPicture},
        {"a timing log that is a device",
         {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy", "VORNADELI_TIMING=/dev/zero"}, "folder",
         AccessDenied, "", "vornadeli: timing log /dev/zero: is a device, not a file; no timings are written\n" + noPicture},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / "out.txt", err = dir / "err.txt";
        Started start{.args = {game}, .env = c.env, .outputFile = out.string(), .errorFile = err.string(),
                      .timeoutSeconds = 20};
        EXPECT_EQ(StartIn(dir / c.folder, start), c.status) << c.what;
        EXPECT_EQ(ReadFile(out), c.output) << c.what;
        EXPECT_EQ(ReadFile(err), c.errors) << c.what;
    }
}

// No half-megabyte temporary on the stack: both programs start, and the
// headless one plays a whole game, with a stack of 256 KiB.
TEST(SmallStackTest, BothProgramsRunOnAQuarterMegabyteStack)
{
    const std::string game = Bin + "/vornadeli", headless = Bin + "/vornadeli-headless";
    const rlim_t stack = 256 * 1024;
    struct Case {
        const char* what;
        Started start;
        const char* folder;
        int status;
    };
    const Case cases[] = {
        {"the window game refused without a display", {.args = {game}, .env = NoDisplay, .stackLimit = stack}, ".",
         1},
        {"the window game with a window, up to its map picture",
         {.args = {game}, .env = DummyDisplay, .stackLimit = stack}, "folder", AccessDenied},
        {"the headless game to its end",
         {.args = {headless, "--keys", "game.keys", "--printer", "lpt.txt", "--page0", "p0.png", "--state", "s.json"},
          .stackLimit = stack},
         ".", 0},
    };
    const fs::path dir = StreamFolder();
    for (const Case& c : cases) EXPECT_EQ(StartIn(dir / c.folder, c.start), c.status) << c.what;
}

// ---- Names that reach above their area ---------------------------------------

// Every character of the name's face, drawn at the last of the three places,
// stays inside the name area (x 20 to 240, y 210 to 300) but for the ten rows
// above it.
TEST(NameAreaTest, EveryGlyphOfTheNameStaysInItsAreaOrTheTenRowsAbove)
{
    for (int c = 32; c < 256; ++c) {
        Page drawn = Drawn([c] { TextAt(TriplexFont, 8, 160, 210, std::string(1, static_cast<char>(c))); });
        int outside = 0;
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                if (Lit(drawn, x, y) && (x < 160 || x > 240 || y < 200 || y > 300)) ++outside;
        EXPECT_EQ(outside, 0) << "character " << c;
    }
}

TEST(NameAreaTest, ANameThatReachesAboveItsAreaLeavesNoMarkOnTheMap)
{
    // '$', '(' and '/' rise ten pixels above the capitals, and so do '[',
    // '|' and '}'. Both players pass; then comes the next ledger.
    const std::string keys = StartKeys({"$(/", "[|}"}, {7, 20}) + "55 ";
    const std::size_t firstTurn = keys.size() - 3;
    Page loaded{}, inTurn{}, after{};
    Outcome out = RunProgramWith({.keys = keys, .beforeKey = [&](std::size_t taken) {
                                      if (taken == 0) loaded = surface.pages[0];
                                      if (taken == firstTurn) inTurn = surface.pages[0];
                                      if (taken == keys.size() - 1) after = surface.pages[0];
                                  }});
    EXPECT_EQ(out.exitCode, KeysExhaustedStatus);
    EXPECT_NE(PageDiff(inTurn, loaded, 20, 200, 240, 209), "") << "the glyphs show in full during the turn";
    EXPECT_EQ(PageDiff(after, loaded, 20, 200, 240, 209), "");
    EXPECT_EQ(CountLitIn(after, 20, 210, 240, 300), 0);
}

}  // namespace
