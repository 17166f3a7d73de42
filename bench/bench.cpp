// vornadeli-bench: the benchmarks, run on demand (bench/run.sh), never by the
// tests. Each figure is measured beside its floor in the same run and printed
// with the ratio and the goal:
//   cpu      the game waiting on the title (its clock redraws every second)
//            and at the order menu, per cent of one core over 10 s
//   startup  process start to the first frame of the title, against the
//            floor's first frame
//   memory   peak resident set at the order menu, against the floor
//   latency  a key event reaching the game to the changed page being shown,
//            in a 1440 x 1080 window and full screen at 1920 x 1080
// The floor is a bare SDL2 window-surface program (floor.cpp).
//   engine   vornadeli-headless playing a long six-player game: rounds per
//            second, and instructions per round under callgrind (and perf
//            stat where the machine counts them), the fast drawing path beside
//            the stroke-by-stroke one
//   games    computer-only six-player games a second on one core, in this
//            process, the fast drawing path beside the stroke-by-stroke one
//
//   vornadeli-bench [--runs N] [--only NAME[,NAME...]] BUILD_DIR

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "computer/computer.h"
#include "core/asking.h"
#include "core/program.h"
#include "map/markings.h"
#include "bench/figures.h"
#include "tests/e2e/xsession.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace fs = std::filesystem;
using xsession::Clock;
using xsession::Ms;

using figures::CpuNs;
using figures::Fixed;
using figures::List;
using figures::Median;

namespace {

// Set once by main before any benchmark runs, and only read after that. All the logs, key files
// and print-outs go into the work folder, which main removes at the end.
std::string buildDir;
fs::path work;
int runs = 5;

// Being marked as not returning, it can stand as the last statement of functions that return a
// value, such as WaitFirstFrame and Instructions.
[[noreturn]] void Fail(const std::string& why)
{
    std::cerr << "vornadeli-bench: " << why << "\n";
    std::exit(1);
}

// Start-up time is a frame time from a program's timing log less a value from here, so both must
// come from the same monotonic clock. That clock is shared by all processes and does not jump when
// the time of day is set.
long long NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Peak resident set, in KiB.
long PeakRssKiB(pid_t pid)
{
    // The kernel keeps the peak itself in the VmHWM line, so one reading late in the run is
    // enough. The result is -1 when there is no such line.
    std::istringstream in(xsession::ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The page the headless backend shows once the keys are taken: what the
// window must show when the game has got there.
Page ShownAfter(const std::string& keys)
{
    HeadlessOptions options;
    // The extra space makes the game ask for one key more, so that beforeKey is called at the
    // moment when all the real keys are taken.
    options.keys = keys + " ";
    Page shown{};
    options.beforeKey = [&](std::size_t n) {
        // The page is copied because the game goes on drawing after this call.
        if (n == keys.size()) shown = surface.pages[static_cast<std::size_t>(surface.visualPage)];
    };
    ConfigureHeadless(options);
    SetPrinterPath("/dev/null");
    SetMapPicturePath(buildDir + "/VORNADEL.I");
    RunProgram();
    return shown;
}

// One key step in two forms: the xdotool arguments that type it into a real window, and the
// characters the headless game reads for it. Both must stand for the same input, or WaitFor would
// wait for a page that the window never shows.
struct Key {
    std::vector<std::string> xdo;
    std::string codes;
};
Key Type(const std::string& s) { return {{"type", "--delay", "15", s}, s}; }
// The codes are given by the caller, as the name of a key doesn't tell its character. They may be
// empty where only the window gets the key, as with Alt+Enter.
Key Press(const std::string& name, const std::string& codes) { return {{"key", name}, codes}; }

// From the title to the first order menu, two players.
std::vector<Key> ToOrderMenu()
{
    Key enter = Press("Return", "\r"), space = Press("space", " ");
    return {space, Type("2"), Type("ann"), enter, Type("19"), enter, Type("bo"), enter, Type("10"), enter, space,
            space};
}

// Owns one running program and the view of its window, and ends both when it goes out of scope.
// Start comes first, since Keys, WaitFor and the process id depend on it.
class Window {
public:
    explicit Window(const std::string& display) : display_(display) {}
    ~Window() { Stop(); }
    void Start(const std::string& program, const std::string& title, const std::string& timing = "",
               const std::vector<std::string>& args = {})
    {
        xsession::SpawnOptions o;
        // The printer file and the state folder point into the work folder, so a run leaves the
        // user's own files alone.
        std::vector<std::string> env{"DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + (work / "runtime").string(),
                                     "VORNADELI_PRINTER=" + (work / "printer.txt").string(),
                                     "XDG_STATE_HOME=" + (work / "state").string()};
        if (!timing.empty()) env.push_back("VORNADELI_TIMING=" + timing);
        o.env = xsession::BaseEnvironment(env);
        o.dir = work.string();
        o.stderrPath = (work / "stderr.txt").string();
        startNs = NowNs();
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        process = xsession::Spawn(argv, o);
        if (process.pid < 0) Fail("cannot start " + program);
        // Waits up to 30 s for a window with this title. Without one, what the program wrote to
        // its error output goes into the message.
        id = xsession::FindWindow(display_, title, Ms(30000));
        if (!id) Fail(program + " showed no window: " + xsession::ReadText(o.stderrPath));
        if (!view.Open(display_, id)) Fail("cannot look at the window of " + program);
    }
    void Keys(const std::vector<Key>& keys)
    {
        for (const auto& k : keys) {
            std::string error;
            if (!xsession::XdoTool(display_, k.xdo, error)) Fail(error);
        }
    }
    // Compares the whole picture with the expected page every 20 ms. A shot that fails is tried
    // again like one that differs, and only 30 s without a match ends the benchmark.
    void WaitFor(const Page& page, const std::string& what)
    {
        const auto end = Clock::now() + Ms(30000);
        while (Clock::now() < end) {
            std::string why;
            if (auto shot = view.Shot(why); shot && *shot == page) return;
            std::this_thread::sleep_for(Ms(20));
        }
        Fail("the window did not show " + what);
    }
    // KeyLatencies calls this itself and the destructor calls it again, so both steps must bear a
    // second call.
    void Stop()
    {
        view.Close();
        xsession::Stop(process);
    }

    xsession::Process process;
    long long startNs = 0;
    unsigned long id = 0;
    xsession::WindowView view;

private:
    std::string display_;
};

// The timing log's lines: ("key" | "frame", ns, page, window rows pushed).
struct Event {
    std::string what;
    long long ns;
    int page;
    int rows;
};
std::vector<Event> ReadLog(const fs::path& path)
{
    std::vector<Event> events;
    std::istringstream in(xsession::ReadText(path.string()));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Event e{"", 0, -1, 0};
        // A line without a kind and a time is skipped. Missing page and rows leave the defaults,
        // since reading at the end of the line does not touch the variable.
        if (fields >> e.what >> e.ns) {
            fields >> e.page >> e.rows;
            events.push_back(e);
        }
    }
    return events;
}

std::optional<long long> FirstFrame(const fs::path& log, int page)
{
    for (const auto& e : ReadLog(log))
        if (e.what == "frame" && e.page == page) return e.ns;
    return std::nullopt;
}

// Returns the time that the program itself logged, so the 2 ms between looks adds nothing to the
// measured figure.
long long WaitFirstFrame(const fs::path& log, int page)
{
    const auto end = Clock::now() + Ms(30000);
    while (Clock::now() < end) {
        if (auto ns = FirstFrame(log, page)) return *ns;
        std::this_thread::sleep_for(Ms(2));
    }
    Fail("no frame in " + log.string());
}

// The cells of one table line, already formatted. Their order in Print must match the heading that
// main writes.
struct Row {
    std::string name, figure, floor, ratio, goal, met, runs;
};
std::vector<Row> rows;

void Print(const Row& r)
{
    rows.push_back(r);
    // Flushed line by line, so finished figures are seen while the slow benchmarks still run.
    std::cout << "| " << r.name << " | " << r.figure << " | " << r.floor << " | " << r.ratio << " | " << r.goal
              << " | " << r.met << " | " << r.runs << " |\n"
              << std::flush;
}

std::string Met(bool ok) { return ok ? "met" : "missed"; }

// ---- CPU while waiting, and memory --------------------------------------------

// Per cent of one core that the process uses over 10 s, after 1 s to settle.
double CpuPercent(pid_t pid)
{
    std::this_thread::sleep_for(Ms(1000));
    long long before = CpuNs(pid);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(Ms(10000));
    long long after = CpuNs(pid);
    // A sleep may last longer than asked, so the share is taken over the time that really passed.
    // For example, 50000000 ns of CPU time in 10 s is 0.5 per cent.
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return 100.0 * static_cast<double>(after - before) / 1e9 / seconds;
}

// Measures the title, the order menu and the floor in turn, and takes the memory figure from the
// same processes. The expected menu page is made first, before any window is open.
void CpuAndMemory(const std::string& display)
{
    const std::string game = buildDir + "/vornadeli", floor = buildDir + "/vornadeli-bench-floor";
    std::string codes;
    for (const auto& k : ToOrderMenu()) codes += k.codes;
    const Page menu = ShownAfter(codes);
    std::vector<double> titleCpu, menuCpu, floorCpu, gameRss, floorRss;
    // Half the runs, rounded up, because each round holds three measurements of 11 s: 5 runs give
    // 3 rounds.
    for (int r = 0; r < (runs + 1) / 2; ++r) {
        {
            // The block ends the game before the floor starts, so neither takes time from the
            // other while it is measured.
            Window w(display);
            w.Start(game, "Vornadeli", (work / "game-timing.txt").string());
            WaitFirstFrame(work / "game-timing.txt", 1);
            titleCpu.push_back(CpuPercent(w.process.pid));
            w.Keys(ToOrderMenu());
            w.WaitFor(menu, "the order menu");
            menuCpu.push_back(CpuPercent(w.process.pid));
            // Read last, so that the peak covers start-up, title and setup as well as the menu.
            gameRss.push_back(static_cast<double>(PeakRssKiB(w.process.pid)));
        }
        {
            Window w(display);
            w.Start(floor, "Floor", (work / "floor-timing.txt").string());
            WaitFirstFrame(work / "floor-timing.txt", 1);
            floorCpu.push_back(CpuPercent(w.process.pid));
            floorRss.push_back(static_cast<double>(PeakRssKiB(w.process.pid)));
        }
    }
    // The goals for CPU time are judged on the game's own median. The floor only gives the
    // difference that is printed beside it.
    const double tc = Median(titleCpu), mc = Median(menuCpu), fc = Median(floorCpu);
    Print({"CPU on the title, its clock redrawn every second (% of one core, 10 s)", Fixed(tc, 3) + " %",
           Fixed(fc, 3) + " %", "+" + Fixed(tc - fc, 3) + " points", "< 0.5 %", Met(tc < 0.5),
           "game " + List(titleCpu, 3) + "; floor " + List(floorCpu, 3)});
    Print({"CPU waiting at the order menu (% of one core, 10 s)", Fixed(mc, 3) + " %", Fixed(fc, 3) + " %",
           "+" + Fixed(mc - fc, 3) + " points", "< 0.3 %", Met(mc < 0.3),
           "game " + List(menuCpu, 3) + "; floor " + List(floorCpu, 3)});
    // Here the goal is relative: with a floor of 40 MiB the game may use up to 60 MiB.
    const double gm = Median(gameRss), fm = Median(floorRss);
    Print({"Peak resident set at the order menu (MiB)", Fixed(gm / 1024, 1) + " MiB", Fixed(fm / 1024, 1) + " MiB",
           Fixed(gm / fm, 3) + "x", "<= 1.5x", Met(gm <= 1.5 * fm),
           "game " + List(gameRss, 0) + " KiB; floor " + List(floorRss, 0) + " KiB"});
}

// ---- Start-up -----------------------------------------------------------------

void Startup(const std::string& display)
{
    // Spawns the programs directly and not through Window, whose search for the window is not
    // needed for this figure.
    const std::string game = buildDir + "/vornadeli", floor = buildDir + "/vornadeli-bench-floor";
    std::vector<double> gameMs, floorMs;
    // Starts are short, so there are twice as many as runs: 5 runs start each program 10 times.
    // Game and floor alternate, so a change in the machine's load touches both.
    for (int r = 0; r < runs * 2; ++r) {
        for (bool isGame : {true, false}) {
            const fs::path log = work / (isGame ? "game-start.txt" : "floor-start.txt");
            // Without this the frame logged by the start before would be found at once and taken
            // for the new one.
            fs::remove(log);
            xsession::SpawnOptions o;
            o.env = xsession::BaseEnvironment({"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + (work / "runtime").string(),
                                               "VORNADELI_PRINTER=" + (work / "printer.txt").string(),
                                               "XDG_STATE_HOME=" + (work / "state").string(),
                                               "VORNADELI_TIMING=" + log.string()});
            o.dir = work.string();
            // Taken before the process is created, so loading the program counts as part of the
            // start-up.
            long long t0 = NowNs();
            xsession::Process p = xsession::Spawn({isGame ? game : floor}, o);
            if (p.pid < 0) Fail("cannot start the program");
            long long shown = WaitFirstFrame(log, 1);
            (isGame ? gameMs : floorMs).push_back(static_cast<double>(shown - t0) / 1e6);
            // The program is ended before the next one starts, so only one runs at a time.
            xsession::Stop(p);
        }
    }
    const double g = Median(gameMs), f = Median(floorMs);
    Print({"Start-up to the first frame of the title (ms)", Fixed(g, 1) + " ms", Fixed(f, 1) + " ms",
           Fixed(g / f, 3) + "x", "<= 1.2x", Met(g / f <= 1.2),
           "game " + List(gameMs, 1) + "; floor " + List(floorMs, 1)});
}

// ---- Latency ------------------------------------------------------------------

// One key press: its latency from the key event to the first frame after it,
// and the window rows that frame pushed.
struct Shown {
    double ms;
    int rows;
};

// Plays the keys one at a time into the program's window, each after the
// frame of the one before, and gives every key's latency; keys without a frame
// of their own are counted in unchanged. With full screen, Alt+Enter first.
std::vector<Shown> KeyLatencies(const std::string& display, bool isGame, bool fullscreen, const std::vector<Key>& keys,
                                int& unchanged)
{
    // Works in two passes. The first sends the keys and only uses the log to know when to go on,
    // and the second pairs keys with frames from the finished log. The latencies thus come from
    // the program's own times and not from the polling here.
    const fs::path log = work / "latency.txt";
    fs::remove(log);
    Window w(display);
    if (isGame) {
        w.Start(buildDir + "/vornadeli", "Vornadeli", log.string());
    } else {
        // The floor goes full screen by an argument, while the game has to be switched with
        // Alt+Enter after it has started.
        w.Start(buildDir + "/vornadeli-bench-floor", "Floor", log.string(),
                fullscreen ? std::vector<std::string>{"--fullscreen"} : std::vector<std::string>{});
    }
    WaitFirstFrame(log, 1);
    // Reads the whole log again at each call, so the count grows as the program writes.
    auto frames = [&] {
        auto events = ReadLog(log);
        return std::count_if(events.begin(), events.end(), [](const Event& e) { return e.what == "frame"; });
    };
    if (isGame && fullscreen) {
        w.Keys({Press("alt+Return", "")});
        // The switch takes effect some time after the key, so the width of the window is watched
        // for up to 10 s. Keys sent earlier would be measured in the small window.
        const auto end = Clock::now() + Ms(10000);
        while (w.view.Exists() && w.view.Width() < 1920 && Clock::now() < end) std::this_thread::sleep_for(Ms(5));
        if (w.view.Width() < 1920) Fail("the game did not go full screen");
    }
    // Gives late frames of the start or the switch time to reach the log before its length is
    // taken.
    std::this_thread::sleep_for(Ms(300));
    // Everything logged so far, including the Alt+Enter, is left out of the pairing below.
    const std::size_t skip = ReadLog(log).size();
    for (const auto& k : keys) {
        // The count is taken before the key is sent. Taken after it, a quick frame would already
        // be included and the loop would wait for another.
        const auto before = frames();
        w.Keys({k});
        // A key that changes nothing brings no frame, so after 10 s the next key is sent anyway.
        const auto end = Clock::now() + Ms(10000);
        while (frames() == before && Clock::now() < end) std::this_thread::sleep_for(Ms(1));
    }
    // Stopped before the log is read for the last time, so that no more lines are added.
    w.Stop();
    std::vector<Shown> shown;
    auto events = ReadLog(log);
    for (std::size_t i = skip; i < events.size(); ++i) {
        if (events[i].what != "key") continue;
        // Looks for the next frame but stops at the next key. With key, key, frame the first key
        // counts as unchanged and the second gets the frame. A key at 100 ms and its frame at 103
        // ms give 3 ms.
        std::size_t j = i + 1;
        while (j < events.size() && events[j].what != "frame" && events[j].what != "key") ++j;
        if (j < events.size() && events[j].what == "frame") {
            shown.push_back({static_cast<double>(events[j].ns - events[i].ns) / 1e6, events[j].rows});
        } else {
            ++unchanged;
        }
    }
    return shown;
}

// With no values the result is not a number. Every comparison with it is false, so a goal on the
// worst value shows as missed when nothing was measured.
double Worst(const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); }

// Every key of the sequence changes the game's page: letters and digits
// drawn at setup, screens changing (the home castles, the ledger and the map
// are page changes, shown whole), the information menu and back, an attack
// order left with Esc. The floor shows a whole new frame for every key.
std::vector<Key> LatencyKeys()
{
    // Each character is a step of its own, unlike in ToOrderMenu, because KeyLatencies measures
    // once per step and a whole name typed in one step would not be waited for letter by letter.
    Key enter = Press("Return", "\r"), space = Press("space", " "), esc = Press("Escape", "\x1b");
    std::vector<Key> keys{space, Type("2"), Type("a"), Type("n"), Type("n"), enter, Type("1"), Type("9"), enter,
                          Type("b"), Type("o"), enter, Type("1"), Type("0"), enter, space, space};
    // Each pass ends at the menu where it began, so it can be repeated. Ten passes of 4 keys and
    // the 17 of the setup make 57 keys in one sequence.
    for (int i = 0; i < 10; ++i) {
        keys.push_back(Type("2"));
        keys.push_back(Type("3"));
        keys.push_back(Type("4"));
        keys.push_back(esc);
    }
    return keys;
}

void Latency(const std::string& display)
{
    std::vector<double> game, floor;
    // Only the game's count of keys without a frame is printed. The floor's goes into ignored,
    // because KeyLatencies needs somewhere to put it.
    int unchanged = 0, ignored = 0;
    for (int r = 0; r < (runs + 1) / 2; ++r)
        for (bool isGame : {true, false})
            for (const Shown& k : KeyLatencies(display, isGame, false, LatencyKeys(), isGame ? unchanged : ignored))
                (isGame ? game : floor).push_back(k.ms);
    // The goal takes in both the median and the worst key, so a single slow key is enough to miss
    // it.
    const double gm = Median(game), gw = Worst(game), fm = Median(floor), fw = Worst(floor);
    Print({"Latency, key event to the changed page shown, 1440 x 1080 window (ms)",
           "median " + Fixed(gm, 2) + " ms, worst " + Fixed(gw, 2) + " ms",
           "median " + Fixed(fm, 2) + " ms, worst " + Fixed(fw, 2) + " ms", Fixed(gm / fm, 3) + "x",
           "median < 5 ms, worst < 12 ms", Met(gm < 5 && gw < 12),
           std::to_string(game.size()) + " key presses (" + std::to_string(unchanged) +
               " without a frame of their own)"});
}

// A change of the whole page in a 1920 x 1080 full-screen window (under a
// window manager, which makes the window full screen): the page changes of
// the same key sequence, which are converted and shown whole.
void FullScreenLatency(const std::string& display)
{
    std::vector<double> game, floor;
    int unchanged = 0, ignored = 0;
    // Both programs play the full sequence, but only frames that pushed at least 1080 rows, the
    // full height of the screen, are kept. Smaller updates, such as a typed letter, would pull the
    // figures down.
    for (int r = 0; r < (runs + 1) / 2; ++r)
        for (bool isGame : {true, false})
            for (const Shown& k : KeyLatencies(display, isGame, true, LatencyKeys(), isGame ? unchanged : ignored))
                if (k.rows >= 1080) (isGame ? game : floor).push_back(k.ms);
    // Unlike in the window, the goal here is judged on the worst value alone.
    const double gm = Median(game), gw = Worst(game), fm = Median(floor), fw = Worst(floor);
    Print({"Latency, a whole-page change full screen at 1920 x 1080 (ms)",
           "median " + Fixed(gm, 2) + " ms, worst " + Fixed(gw, 2) + " ms",
           "median " + Fixed(fm, 2) + " ms, worst " + Fixed(fw, 2) + " ms", Fixed(gm / fm, 3) + "x", "< 8 ms",
           Met(gw < 8), std::to_string(game.size()) + " whole-page changes; game " + List(game, 2)});
}

// ---- Engine speed -------------------------------------------------------------

fs::path LongGame(int rounds)
{
    // The number of rounds is part of the name, so the long and the short game can lie side by
    // side.
    fs::path keys = work / ("longgame-" + std::to_string(rounds) + ".keys");
    xsession::SpawnOptions o;
    o.env = xsession::BaseEnvironment({});
    o.stdoutPath = keys.string();
    xsession::Process p = xsession::Spawn({buildDir + "/vornadeli-longgame", std::to_string(rounds)}, o);
    // Running out of time gives no status and is turned into -1, so it fails in the same way as an
    // error of the program.
    if (xsession::WaitExit(p, Ms(30000)).value_or(-1) != 0) Fail("vornadeli-longgame failed");
    return keys;
}

// The headless runner's option for the stroke-by-stroke path.
const std::vector<std::string> ByStrokes{"--draw-by-strokes"};

// Plays the long game; checks that it went on to the last round with all six.
double PlayLongGame(const fs::path& keys, const std::vector<std::string>& options = {},
                    const std::vector<std::string>& before = {})
{
    const fs::path state = work / "longgame.json";
    std::vector<std::string> argv = before;
    for (std::string a : {buildDir + "/vornadeli-headless", std::string("--keys"), keys.string(),
                          std::string("--printer"), (work / "longgame-printer.txt").string(), std::string("--state"),
                          state.string()})
        argv.push_back(a);
    argv.insert(argv.end(), options.begin(), options.end());
    xsession::SpawnOptions o;
    o.env = xsession::BaseEnvironment({});
    o.stderrPath = (work / "longgame-stderr.txt").string();
    fs::remove(work / "longgame-printer.txt");
    auto t0 = Clock::now();
    xsession::Process p = xsession::Spawn(argv, o);
    int code = xsession::WaitExit(p, Ms(3600000)).value_or(-1);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (code != KeysExhaustedStatus) Fail("the long game ended with status " + std::to_string(code));
    auto json = nlohmann::json::parse(xsession::ReadText(state.string()));
    int alive = 0;
    for (const auto& player : json["players"]) alive += !player["eliminated"].get<bool>();
    if (json["numPlayers"] != 6 || alive != 6) Fail("the long game lost players");
    return seconds;
}

long long Instructions(const fs::path& keys, const std::vector<std::string>& options)
{
    const fs::path out = work / "callgrind.out";
    fs::remove(out);
    PlayLongGame(keys, options, {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.string()});
    std::istringstream in(xsession::ReadText(out.string()));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
    Fail("no totals in the callgrind output");
}

// The instructions perf stat counted in user space; nothing where the machine
// has no counter for them (a virtual machine often has none).
std::optional<long long> PerfInstructions(const fs::path& keys, const std::vector<std::string>& options)
{
    const fs::path out = work / "perf.txt";
    fs::remove(out);
    PlayLongGame(keys, options, {"perf", "stat", "-x", ",", "-e", "instructions:u", "-o", out.string()});
    std::istringstream in(xsession::ReadText(out.string()));
    std::string line;
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.find("instructions") == std::string::npos) continue;
        const std::string count = line.substr(0, comma);
        if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::stoll(count);
    }
    return std::nullopt;
}

std::string Millions(double v) { return Fixed(v / 1e6, 2) + " M"; }

void Engine()
{
    // Long enough that the process's start is a small part even of the fast
    // path's time.
    constexpr int Rounds = 2000, Short = 400;
    const fs::path longKeys = LongGame(Rounds), shortKeys = LongGame(Short);
    // The rounds alone: the long game less the short one, which has the same
    // start-up and setup. Both paths in turn, run by run.
    auto rate = [&](const std::vector<std::string>& options, std::vector<double>& perSecond) {
        perSecond.push_back(Rounds / PlayLongGame(longKeys, options));
        const double shortSeconds = PlayLongGame(shortKeys, options);
        return (Rounds - Short) / (Rounds / perSecond.back() - shortSeconds);
    };
    std::vector<double> fast, strokes, fastWhole, strokesWhole;
    for (int r = 0; r < runs; ++r) {
        fast.push_back(rate({}, fastWhole));
        strokes.push_back(rate(ByStrokes, strokesWhole));
    }
    const double f = Median(fast), s = Median(strokes);
    Print({"Engine: six players, 6 battles a round, drawing on (rounds/s)", Fixed(f, 0) + " rounds/s",
           "by strokes " + Fixed(s, 0) + " rounds/s", Fixed(f / s, 1) + "x", "-", "-",
           "rounds alone: " + List(fast, 0) + " (by strokes " + List(strokes, 0) + "); " + std::to_string(Rounds) +
               " rounds with start-up: " +
               List(fastWhole, 0) + " (by strokes " + List(strokesWhole, 0) + ")"});

    constexpr int A = 20, B = 60;
    const fs::path shortA = LongGame(A), longB = LongGame(B);
    if (xsession::RunCommand({"valgrind", "--version"}, xsession::BaseEnvironment({}), Ms(10000)).exitCode != 0) {
        Print({"Engine: instructions per round (callgrind)", "valgrind not installed", "-", "-", "-", "-", "-"});
    } else {
        auto perRound = [&](const std::vector<std::string>& options, long long& ia, long long& ib) {
            ia = Instructions(shortA, options);
            ib = Instructions(longB, options);
            return static_cast<double>(ib - ia) / (B - A);
        };
        long long fa, fb, sa, sb;
        const double fr = perRound({}, fa, fb), sr = perRound(ByStrokes, sa, sb);
        Print({"Engine: instructions per round (callgrind, " + std::to_string(B) + " minus " + std::to_string(A) +
                   " rounds)",
               Millions(fr), "by strokes " + Millions(sr), Fixed(sr / fr, 1) + "x fewer", "< 1 M", Met(fr < 1e6),
               "start-up and setup " + Millions(static_cast<double>(fa) - A * fr) + " (by strokes " +
                   Millions(static_cast<double>(sa) - A * sr) + "); " + std::to_string(A) + " rounds " +
                   std::to_string(fa) + ", " + std::to_string(B) + " rounds " + std::to_string(fb) + " (by strokes " +
                   std::to_string(sa) + ", " + std::to_string(sb) + ")"});
    }
    const auto pa = PerfInstructions(shortA, {}), pb = PerfInstructions(longB, {});
    if (!pa || !pb) {
        Print({"Engine: instructions per round (perf stat)", "not counted on this machine", "-", "-", "-", "-", "-"});
    } else {
        const auto sa = PerfInstructions(shortA, ByStrokes), sb = PerfInstructions(longB, ByStrokes);
        const double fr = static_cast<double>(*pb - *pa) / (B - A);
        const double sr = sa && sb ? static_cast<double>(*sb - *sa) / (B - A) : NAN;
        Print({"Engine: instructions per round (perf stat, user space)", Millions(fr), "by strokes " + Millions(sr),
               Fixed(sr / fr, 1) + "x fewer", "< 1 M", Met(fr < 1e6), "-"});
    }
}

// ---- Computer-only games -------------------------------------------------------

struct GamesPlayed {
    double cpuSeconds = 0;
    int games = 0, ended = 0;
    long rounds = 0;
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Six computer players, game after game in this process, from the same seeds
// whichever the path; a game not ended after 500 rounds is stopped.
GamesPlayed PlayComputerGames(int games, DrawingPath path)
{
    constexpr int MaxRounds = 500, RoundLimitStatus = 95;
    GamesPlayed played;
    SetDrawingPath(path);
    SetComputerPace(0);
    for (int g = 0; g < games; ++g) {
        SetComputerPlayers({1, 2, 3, 4, 5, 6});
        int rounds = 0;
        std::uint64_t ledgerSerial = 0;
        auto count = [&] {
            if (prompt.what == Asking::Ledger && prompt.serial != ledgerSerial) {
                ledgerSerial = prompt.serial;
                if (++rounds > MaxRounds) StopProgram(RoundLimitStatus);
            }
        };
        SetComputerKeyWatcher([&](std::uint8_t) { count(); });
        HeadlessOptions options;
        options.startMs = (4600u + static_cast<unsigned>(g)) * 7919u % (24u * 3600 * 1000);
        // What no seat types: the title's key and the number of players.
        options.moreKeys = [&](std::string& keys) { keys += prompt.what == Asking::PlayerCount ? "6" : " "; };
        options.beforeKey = [&](std::size_t) { count(); };
        ConfigureHeadless(options);
        SetPrinterPath("/dev/null");
        SetMapPicturePath(buildDir + "/VORNADEL.I");
        const double t0 = ThreadCpuSeconds();
        const int status = RunProgram();
        played.cpuSeconds += ThreadCpuSeconds() - t0;
        SetComputerKeyWatcher({});
        ++played.games;
        played.ended += status == 0;
        played.rounds += std::min(rounds, MaxRounds);
    }
    SetComputerPlayers({});
    SetDrawingPath(DrawingPath::Fast);
    return played;
}

void ComputerGames()
{
    // On one core: this process stays on the one it is on.
    cpu_set_t saved, one;
    sched_getaffinity(0, sizeof saved, &saved);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    constexpr int Games = 20;
    std::vector<double> fast, strokes;
    GamesPlayed f, s;
    for (int r = 0; r < runs; ++r) {
        // In turn which path goes first, so that neither always finds the
        // caches warm.
        for (bool strokesFirst : {r % 2 == 1, r % 2 == 0}) {
            if (strokesFirst) {
                s = PlayComputerGames(Games, DrawingPath::ByStrokes);
                strokes.push_back(s.games / s.cpuSeconds);
            } else {
                f = PlayComputerGames(Games, DrawingPath::Fast);
                fast.push_back(f.games / f.cpuSeconds);
            }
        }
    }
    sched_setaffinity(0, sizeof saved, &saved);
    if (f.ended != f.games || s.ended != s.games || f.rounds != s.rounds)
        Fail("the computer-only games did not all end, or not alike by both paths");
    const double fm = Median(fast), sm = Median(strokes);
    Print({"Computer-only six-player games a second, one core (" + std::to_string(Games) + " games a run, " +
               Fixed(static_cast<double>(f.rounds) / f.games, 1) + " rounds a game)",
           Fixed(fm, 0) + " games/s", "by strokes " + Fixed(sm, 1) + " games/s", Fixed(fm / sm, 1) + "x",
           ">= 150 games/s", Met(fm >= 150), "fast " + List(fast, 0) + "; by strokes " + List(strokes, 1)});
}

}  // namespace

int main(int argc, char** argv)
{
    const figures::Options options =
        figures::ParseOptions(argc, argv, "vornadeli-bench [--runs N] [--only NAME,...] BUILD_DIR", Fail);
    buildDir = options.buildDir;
    runs = options.runs;
    work = figures::ScratchFolder("vornadeli-bench");

    std::cout << "| benchmark | median | floor | ratio | goal | | every run |\n|---|---|---|---|---|---|---|\n";
    if (options.Wanted("cpu") || options.Wanted("memory") || options.Wanted("startup") || options.Wanted("latency")) {
        xsession::XServer server;
        std::string error;
        if (!server.Start(error)) Fail(error);
        if (options.Wanted("cpu") || options.Wanted("memory")) CpuAndMemory(server.Display());
        if (options.Wanted("startup")) Startup(server.Display());
        if (options.Wanted("latency")) Latency(server.Display());
    }
    if (options.Wanted("fullscreen")) {
        xsession::XServer server;
        std::string error;
        if (!server.Start(error, "1920x1080x24") || !server.StartWindowManager(error)) Fail(error);
        FullScreenLatency(server.Display());
    }
    if (options.Wanted("engine")) Engine();
    if (options.Wanted("games")) ComputerGames();
    fs::remove_all(work);
    return 0;
}
