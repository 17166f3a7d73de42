// vornadeli-bench-journal: what the journal costs, the game with its journal
// beside the same game without one, in the same run (bench/run.sh runs it
// after vornadeli-bench):
//   cpu      waiting at the order menu, per cent of one core over 10 s, from
//            the CPU time the scheduler counted (nanoseconds)
//   latency  a key event reaching the game to the changed page being shown,
//            over keys that end turns and print reports (the keys after which
//            the journal is synchronised to the disk)
// Without a journal: its folder cannot be made (XDG_STATE_HOME under /proc),
// and the game plays on without one.
//
//   vornadeli-bench-journal [--runs N] [--only cpu,latency] BUILD_DIR

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "tests/e2e/xsession.h"

namespace fs = std::filesystem;
using xsession::Clock;
using xsession::Ms;

using figures::CpuNs;
using figures::Fixed;
using figures::List;
using figures::Median;

namespace {

// All three are set by main before the first measurement; buildDir is absolute by then, and work
// holds the state folder, the printer file, the timing log and the game's stderr.
std::string buildDir;
fs::path work;
int runs = 5;

// ParseOptions relies on this not returning: after a missing value it would otherwise step past
// the end of argv. The exit also skips the cleanup at the end of main, so the scratch folder with
// stderr.txt stays behind.
[[noreturn]] void Fail(const std::string& why)
{
    std::cerr << "vornadeli-bench-journal: " << why << "\n";
    std::exit(1);
}

// The arguments of one xdotool call: "type" with literal text, or "key" with a key name such as
// Return.
struct Key {
    std::vector<std::string> xdo;
};
Key Type(const std::string& s) { return {{"type", s}}; }
Key Press(const std::string& name) { return {{"key", name}}; }

// Sets up a two-player game: title, player count, "ann" in land 19, "bo" in land 10, then the home
// castles and the ledger, which leaves ANN at her order menu. The Enter after a two-digit land is
// the third key the land prompt reads and ignores.
std::vector<Key> ToOrderMenu()
{
    Key enter = Press("Return"), space = Press("space");
    return {space, Type("2"), Type("a"), Type("n"), Type("n"), enter, Type("1"), Type("9"), enter,
            Type("b"), Type("o"), enter, Type("1"), Type("0"), enter, space, space};
}

// Rounds of: ANN prints a land report and passes, BO passes, the ledger. Every
// key changes the page; the passes end turns, the reports are printed.
std::vector<Key> Rounds(int n)
{
    // Six keys a round, each its own Key so that each can be sent and timed alone; Rounds(8) gives
    // 48. The sequence starts at ANN's order menu and ends there again, which is what lets rounds
    // follow one another.
    std::vector<Key> keys;
    for (int i = 0; i < n; ++i)
        for (const Key& k : {Type("2"), Type("1"), Type("3"), Type("5"), Type("5"), Press("space")}) keys.push_back(k);
    return keys;
}

struct Game {
    xsession::Process process;
    xsession::WindowView view;
    // The view goes first, while the process that owns the window is still running. Since a Game
    // is local to one run, this also ends it before the next one starts.
    ~Game()
    {
        view.Close();
        xsession::Stop(process);
    }
};

void Start(Game& g, const std::string& display, bool journal, const fs::path& timing)
{
    // A journal left by the run before would make JournalBytes report a size even if this game
    // wrote none.
    fs::remove_all(work / "state");
    xsession::SpawnOptions o;
    std::vector<std::string> env{"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + (work / "runtime").string(),
                                 "VORNADELI_PRINTER=" + (work / "printer.txt").string(),
                                 "XDG_STATE_HOME=" + (journal ? (work / "state").string() : "/proc/no-journal")};
    // With an empty path the variable is not added, so Start asks for no timing log in the CPU
    // runs.
    if (!timing.empty()) env.push_back("VORNADELI_TIMING=" + timing.string());
    o.env = xsession::BaseEnvironment(env);
    o.dir = work.string();
    o.stderrPath = (work / "stderr.txt").string();
    g.process = xsession::Spawn({buildDir + "/vornadeli"}, o);
    if (g.process.pid < 0) Fail("cannot start the game");
    unsigned long id = xsession::FindWindow(display, "Vornadeli", Ms(30000));
    if (!id || !g.view.Open(display, id)) Fail("the game showed no window");
}

void Keys(const std::string& display, const std::vector<Key>& keys)
{
    for (const auto& k : keys) {
        std::string error;
        if (!xsession::XdoTool(display, k.xdo, error)) Fail(error);
    }
}

std::uintmax_t JournalBytes()
{
    std::error_code ec;
    // Returns at the first entry found. A missing folder sets ec and gives an empty range, so the
    // result is then 0 rather than an exception.
    for (const auto& e : fs::directory_iterator(work / "state" / "vornadeli", ec)) return fs::file_size(e.path(), ec);
    return 0;
}

void Cpu(const std::string& display)
{
    std::vector<double> on, off;
    // Both variants run back to back within each pass, so slow changes in the machine's load fall
    // on both medians alike.
    for (int r = 0; r < runs; ++r)
        for (bool journal : {true, false}) {
            Game g;
            Start(g, display, journal, {});
            Keys(display, ToOrderMenu());
            std::this_thread::sleep_for(Ms(2000));  // at the order menu, settled
            if (journal && JournalBytes() == 0) Fail("no journal was written");
            // The counter runs from the start of the process, so the difference of two readings
            // leaves out the start and the setup keys.
            long long before = CpuNs(g.process.pid);
            auto t0 = Clock::now();
            std::this_thread::sleep_for(Ms(10000));
            long long after = CpuNs(g.process.pid);
            // Divides by the time really passed, as a sleep may last longer than asked. For
            // example, 25,000,000 ns of CPU over 10 s is 0.25 % of one core.
            double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            (journal ? on : off).push_back(100.0 * static_cast<double>(after - before) / 1e9 / seconds);
        }
    // The goal is judged on the median with the journal alone, not on the difference. A negative
    // difference brings its own minus sign, hence the "+" just for the other case.
    const double a = Median(on), b = Median(off);
    std::cout << "| CPU while waiting at the order menu (% of one core, 10 s) | " << Fixed(a, 3) << " % | "
              << Fixed(b, 3) << " % | " << (a - b >= 0 ? "+" : "") << Fixed(a - b, 3) << " points | < 0.3 % | "
              << (a < 0.3 ? "met" : "missed") << " | journal " << List(on, 3) << "; none " << List(off, 3)
              << " |\n"
              << std::flush;
}

// Each key event against the first frame shown after it, in ms.
std::vector<double> KeyToFrame(const fs::path& log)
{
    struct Event {
        std::string what;
        long long ns;
    };
    std::vector<Event> events;
    std::istringstream in(xsession::ReadText(log.string()));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        Event e;
        // Reads the word and the time and ignores what follows on a frame line; a line without a
        // number is dropped.
        if (l >> e.what >> e.ns) events.push_back(e);
    }
    std::vector<double> ms;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].what != "key") continue;
        // The search stops at the next key as well, so a key with no frame before its successor
        // gives no sample. Key at 1,000,000 ns, frames at 4,500,000 and 9,000,000: one sample of
        // 3.5 ms.
        std::size_t j = i + 1;
        while (j < events.size() && events[j].what != "frame" && events[j].what != "key") ++j;
        if (j < events.size() && events[j].what == "frame")
            ms.push_back(static_cast<double>(events[j].ns - events[i].ns) / 1e6);
    }
    return ms;
}

std::size_t Frames(const fs::path& log)
{
    std::string text = xsession::ReadText(log.string());
    std::size_t n = 0;
    // The trailing space is part of the match, so a frame line still being written counts once its
    // word and space are in the file.
    for (std::size_t at = text.find("frame "); at != std::string::npos; at = text.find("frame ", at + 1)) ++n;
    return n;
}

void Latency(const std::string& display)
{
    std::vector<double> on, off;
    const std::vector<Key> keys = Rounds(8);
    // Half the runs, rounded up: 5 gives 3 passes, 1 gives 1. Each pass has 48 timed keys per
    // variant.
    for (int r = 0; r < (runs + 1) / 2; ++r)
        for (bool journal : {true, false}) {
            const fs::path log = work / "latency.txt";
            // Frames and KeyToFrame read the whole file, so lines from an earlier game would be
            // counted as this one's.
            fs::remove(log);
            Game g;
            Start(g, display, journal, log);
            Keys(display, ToOrderMenu());
            std::this_thread::sleep_for(Ms(1000));
            // The number of samples the setup keys produced. The log is read again from its start
            // later, and that many are cut from the front.
            const std::size_t from = KeyToFrame(log).size();
            for (const auto& k : keys) {
                // Counted before the key is sent, so that a frame shown at once is still seen as
                // new. Waiting for it keeps two keys from sharing a frame; after 10 s the loop
                // moves on.
                const std::size_t before = Frames(log);
                Keys(display, {k});
                const auto end = Clock::now() + Ms(10000);
                while (Frames(log) == before && Clock::now() < end) std::this_thread::sleep_for(Ms(1));
            }
            std::vector<double> all = KeyToFrame(log);
            (journal ? on : off).insert((journal ? on : off).end(), all.begin() + static_cast<long>(from), all.end());
        }
    // max_element of an empty vector gives its end, which must not be dereferenced. NAN from an
    // empty side carries through the medians to the ratio, where the comparison is false and the
    // row says "missed".
    auto worst = [](const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); };
    const double a = Median(on), b = Median(off);
    std::cout << "| Latency, key event to the changed page shown (ms) | median " << Fixed(a, 2) << " ms, worst "
              << Fixed(worst(on), 2) << " ms | median " << Fixed(b, 2) << " ms, worst " << Fixed(worst(off), 2)
              << " ms | " << Fixed(a / b, 3) << "x | unchanged | " << (std::abs(a / b - 1) < 0.1 ? "met" : "missed")
              << " | " << on.size() << " and " << off.size() << " key presses |\n"
              << std::flush;
}

}  // namespace

int main(int argc, char** argv)
{
    const figures::Options options =
        figures::ParseOptions(argc, argv, "vornadeli-bench-journal [--runs N] [--only cpu,latency] BUILD_DIR", Fail);
    buildDir = options.buildDir;
    runs = options.runs;
    work = figures::ScratchFolder("vornadeli-bench-journal");

    // A list naming neither measurement ends here as a success, before the table head is printed
    // or an X server started.
    if (!options.Wanted("cpu") && !options.Wanted("latency")) return 0;
    std::cout << "| the journal's cost | with the journal | without | difference | goal | | every run |\n"
                 "|---|---|---|---|---|---|---|\n";
    xsession::XServer server;
    std::string error;
    if (!server.Start(error)) Fail(error);
    if (options.Wanted("cpu")) Cpu(server.Display());
    if (options.Wanted("latency")) Latency(server.Display());
    server.StopServer();
    fs::remove_all(work);
    return 0;
}
