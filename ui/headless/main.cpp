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
#include "core/options.h"
#include "core/program.h"
#include "journal/journal.h"
#include "map/markings.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/headless/output.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

// Ends the program with UsageStatus and never returns, so ReadKeyScript needs no error path: the
// code after a call to it runs only when the check before it passed.
[[noreturn]] void BadUsage(const std::string& message)
{
    std::cerr << "vornadeli-headless: " << message << "\n" << OptionsUsage(OptionsOf::Headless);
    std::exit(UsageStatus);
}

// The whole key script: a file, a pipe or standard input (fd 0). A folder or
// a file that cannot be read is a bad argument.
std::string ReadKeyScript(const std::string& name)
{
    int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) BadUsage("cannot read the key script " + name + ": " + std::strerror(errno));
    struct stat info {};
    // Opening a folder for reading can succeed, with only the read failing later, so it is caught
    // here for a plainer message. When fstat itself fails, the read below decides.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) BadUsage("the key script " + name + " is a folder");
    std::string keys;
    char buffer[4096];
    // A pipe may hand over its bytes in pieces, so reading goes on until a read gives 0, and one
    // interrupted by a signal is repeated. Line ends are kept too, and count as keys.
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
    // Cleared so that an older error is not reported as the reason; a failure that sets no errno
    // then reads "write failed".
    errno = 0;
    if (write()) return true;
    // Taken before anything is printed, since output may change errno.
    int error = errno;
    std::cerr << "vornadeli-headless: cannot write " << what << " " << path << ": "
              << (error ? std::strerror(error) : "write failed") << " (the game ended with status " << status
              << ")\n";
    return false;
}

}  // namespace

// Settles the options, then the key script, configures the backend, runs the game and writes the
// requested files last, from the state the run left behind.
int main(int argc, char** argv)
{
    ProtectStandardStreams();
    GameOptions given;
    std::string out, err;
    int refused = ParseOptions(OptionsOf::Headless, argc, argv, given, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    // A refusal of 0 or more is itself the exit status; a negative value means the run goes ahead.
    if (refused >= 0) return refused;
    HeadlessOptions options;
    options.echoText = true;
    options.startMs = given.startMs;
    options.keyIntervalMs = given.keyIntervalMs;
    if (!given.printer.empty()) SetPrinterPath(given.printer);
    if (!given.map.empty()) SetMapPicturePath(given.map);
    if (given.computerPace >= 0) SetComputerPace(given.computerPace);
    SetComputerPlayers(given.computers);
    SetComputerLevel(given.easyComputers ? ComputerLevel::Easy : ComputerLevel::Normal);
    if (given.drawByStrokes) SetDrawingPath(DrawingPath::ByStrokes);
    const std::string &journalFile = given.playJournal, &page0 = given.page0, &page1 = given.page1,
                      &stateFile = given.state;

    if (!journalFile.empty()) {
        journal::Decoded played;
        std::string message;
        int code = 0;
        if (!journal::LoadJournal(journalFile, played, message, code)) {
            std::cerr << message << "\n";
            return code;
        }
        // The journal's keys, start time, computer seats and level replace those from the command
        // line; the key interval and computer pace given there still hold.
        options.keys = played.keys;
        // Hundredths to milliseconds: 4320000 becomes 43200000, which is noon. The LL makes the
        // product 64 bits wide.
        options.startMs = played.header.startHundredths * 10LL;
        std::vector<int> seats;
        std::string error;
        // A list that cannot be parsed counts as no computer seats, and does not stop the replay.
        if (!ParseComputerList(played.header.Field("computers"), seats, error)) seats.clear();
        SetComputerPlayers(seats);
        ComputerLevel level = ComputerLevel::Normal;
        if (!ParseComputerLevel(played.header.Field("computer-level"), level, error)) level = ComputerLevel::Normal;
        SetComputerLevel(level);
        PinYesLetter(played.header.Field("yes"));  // the game's yes, whatever the language now
    } else {
        options.keys = ReadKeyScript(given.keysFile);
    }
    // Must come before RunProgram, because it replaces the backend's whole state, clock and
    // collected text included.
    ConfigureHeadless(options);

    int status = RunProgram();

    // With &= each requested file is tried even after an earlier one failed.
    bool written = true;
    if (!page0.empty())
        written &= WriteOutput("page 0 to", page0, status, [&] { return WritePagePng(page0, surface.pages[0]); });
    if (!page1.empty())
        written &= WriteOutput("page 1 to", page1, status, [&] { return WritePagePng(page1, surface.pages[1]); });
    if (!stateFile.empty())
        written &= WriteOutput("the state to", stateFile, status, [&] {
            std::ofstream file(stateFile);
            file << GameStateJson().dump(2) << '\n';
            // Flushing here brings out errors still hidden in the buffer; a file that never opened
            // also ends up false.
            return static_cast<bool>(file.flush());
        });
    // A failed output hides the game's own status, which is why WriteOutput prints it.
    return written ? status : OutputFailedStatus;
}
