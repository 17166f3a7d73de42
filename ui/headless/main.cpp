// vornadeli-headless: the game on the headless backend, for tests, bug
// reports, scripted play and benchmarks.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "core/program.h"
#include "journal/journal.h"
#include "map/markings.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/headless/output.h"
#include "ui/platform.h"

namespace {

const char* const Usage =
    "Usage: vornadeli-headless [options]\n"
    "Runs the game without a window. Keys are read as raw bytes, one byte a key\n"
    "(Enter 13, Esc 27, Backspace 8; a key without a character is 0 and its scan\n"
    "code). When the keys run out the run stops with status 90; when a page or\n"
    "the state cannot be written, with status 92 (after a line saying which file\n"
    "and why, and the status the game ended with). Bad options or a key script\n"
    "that cannot be read give status 64.\n"
    "\n"
    "  --keys FILE          the key script ('-' or none: standard input)\n"
    "  --journal FILE       play a game's journal: its start time, its keys and\n"
    "                       its computer players (instead of --keys and --time);\n"
    "                       a journal that is damaged or of another version\n"
    "                       gives status 65\n"
    "  --time HH:MM:SS[.CC] time of day at start (default 12:00:00); it seeds\n"
    "                       the random generator, so it fixes the whole game\n"
    "  --key-interval MS    virtual time between two keys (default 0)\n"
    "  --printer FILE       the printer file (default: $VORNADELI_PRINTER, else\n"
    "                       LPT1.TXT)\n"
    "  --map FILE           the map picture (default: VORNADEL.I where the game\n"
    "                       looks for it)\n"
    "  --page0 FILE.png     write page 0 (the map page) on exit\n"
    "  --page1 FILE.png     write page 1 (title and ledger page) on exit\n"
    "  --state FILE.json    write the game state on exit\n"
    "  --computer LIST      the computer plays these players, for example 2,3\n"
    "  --computer-level LEVEL  normal (the default) or easy: computer players\n"
    "                       a beginner can beat\n"
    "  --computer-pace MS   virtual pause before each key a computer player\n"
    "                       types (default 120; the screens shown to all wait\n"
    "                       twelve times as long)\n"
    "  --help               show this text\n"
    "\n"
    "The language follows LANGUAGE (or LC_ALL, LC_MESSAGES, LANG) as the game's\n"
    "does: Swedish by default, English with LANGUAGE=en.\n";

[[noreturn]] void BadUsage(const std::string& message)
{
    std::cerr << "vornadeli-headless: " << message << "\n" << Usage;
    std::exit(64);
}

// The whole key script: a file, a pipe or standard input (fd 0). A folder or
// a file that cannot be read is a bad argument.
std::string ReadKeyScript(const std::string& name)
{
    int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) BadUsage("cannot read the key script " + name + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) BadUsage("the key script " + name + " is a folder");
    std::string keys;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) BadUsage("cannot read the key script " + name + ": " + std::strerror(errno));
        if (n == 0) break;
        keys.append(buffer, static_cast<std::size_t>(n));
    }
    if (fd != STDIN_FILENO) ::close(fd);
    return keys;
}

// Writes one file asked for on exit; false, after a line saying which file
// and why, when that fails.
template <typename Write>
bool WriteOutput(const char* what, const std::string& path, int status, Write write)
{
    errno = 0;
    if (write()) return true;
    int error = errno;
    std::cerr << "vornadeli-headless: cannot write " << what << " " << path << ": "
              << (error ? std::strerror(error) : "write failed") << " (the game ended with status " << status
              << ")\n";
    return false;
}

std::int64_t ParseTime(const std::string& s)
{
    int hh = 0, mm = 0, ss = 0, cc = 0;
    char tail = 0;
    int n = std::sscanf(s.c_str(), "%d:%d:%d.%d%c", &hh, &mm, &ss, &cc, &tail);
    if ((n != 3 && n != 4) || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59 || cc < 0 || cc > 99)
        BadUsage("bad time of day: " + s);
    return ((hh * 60LL + mm) * 60 + ss) * 1000 + cc * 10;
}

}  // namespace

int main(int argc, char** argv)
{
    ProtectStandardStreams();
    HeadlessOptions options;
    options.echoText = true;
    std::string keysFile = "-", journalFile, page0, page1, stateFile;
    bool haveKeys = false, haveTime = false, haveComputers = false, haveLevel = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) BadUsage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        } else if (arg == "--keys") {
            keysFile = value();
            haveKeys = true;
        } else if (arg == "--journal") {
            journalFile = value();
        } else if (arg == "--time") {
            options.startMs = ParseTime(value());
            haveTime = true;
        } else if (arg == "--key-interval") {
            std::string v = value();
            char* end = nullptr;
            long ms = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || ms < 0 || ms > 3600000) BadUsage("bad key interval: " + v);
            options.keyIntervalMs = static_cast<int>(ms);
        } else if (arg == "--printer") {
            SetPrinterPath(value());
        } else if (arg == "--map") {
            SetMapPicturePath(value());
        } else if (arg == "--page0") {
            page0 = value();
        } else if (arg == "--page1") {
            page1 = value();
        } else if (arg == "--state") {
            stateFile = value();
        } else if (arg == "--computer") {
            std::vector<int> seats;
            std::string error;
            if (!ParseComputerList(value(), seats, error)) BadUsage(error);
            SetComputerPlayers(seats);
            haveComputers = true;
        } else if (arg == "--computer-level") {
            ComputerLevel level;
            std::string error;
            if (!ParseComputerLevel(value(), level, error)) BadUsage(error);
            SetComputerLevel(level);
            haveLevel = true;
        } else if (arg == "--computer-pace") {
            std::string v = value();
            char* end = nullptr;
            long ms = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || !end || *end || ms < 0 || ms > 60000) BadUsage("bad pace: " + v);
            SetComputerPace(static_cast<int>(ms));
        } else {
            BadUsage("unknown option " + arg);
        }
    }

    if (!journalFile.empty()) {
        if (haveKeys || haveTime) BadUsage("--journal brings its own keys and time");
        if (haveComputers || haveLevel) BadUsage("--journal brings its own computer players");
        journal::Decoded played;
        std::string message;
        int code = 0;
        if (!journal::LoadJournal(journalFile, played, message, code)) {
            std::cerr << message << "\n";
            return code;
        }
        options.keys = played.keys;
        options.startMs = played.header.startHundredths * 10LL;
        std::vector<int> seats;
        std::string error;
        if (!ParseComputerList(played.header.Field("computers"), seats, error)) seats.clear();
        SetComputerPlayers(seats);
        ComputerLevel level = ComputerLevel::Normal;
        if (!ParseComputerLevel(played.header.Field("computer-level"), level, error)) level = ComputerLevel::Normal;
        SetComputerLevel(level);
    } else {
        if (haveLevel && !haveComputers) BadUsage("--computer-level goes with --computer");
        options.keys = ReadKeyScript(keysFile);
    }
    ConfigureHeadless(options);

    int status = RunProgram();

    bool written = true;
    if (!page0.empty())
        written &= WriteOutput("page 0 to", page0, status, [&] { return WritePagePng(page0, surface.pages[0]); });
    if (!page1.empty())
        written &= WriteOutput("page 1 to", page1, status, [&] { return WritePagePng(page1, surface.pages[1]); });
    if (!stateFile.empty())
        written &= WriteOutput("the state to", stateFile, status, [&] {
            std::ofstream out(stateFile);
            out << GameStateJson().dump(2) << '\n';
            return static_cast<bool>(out.flush());
        });
    return written ? status : OutputFailedStatus;
}
