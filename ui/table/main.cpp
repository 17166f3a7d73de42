// vornadeli-table: one game of the table server, started by vornadeli-server
// with its end of a socket pair; not a program to run by hand.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "journal/journal.h"
#include "map/markings.h"
#include "ui/platform.h"
#include "ui/table/table.h"

namespace {

// Goes to standard error after the message of a refused command line, and to standard output for
// --help.
const char* const Usage =
    "Usage: vornadeli-table --players N [--name SEAT=HEX]... [--computer LIST]\n"
    "                       [--computer-pace MS] [--clock HH:MM:SS[.CC]] [--pause-speed N]\n"
    "                       [--resume]\n"
    "                       [--map FILE] [--socket FD]\n"
    "One game of the table server, started by vornadeli-server with its end of\n"
    "a socket pair (descriptor 3 unless --socket says otherwise). Its journal is\n"
    "kept in $XDG_STATE_HOME/vornadeli/ as the game's own are; --resume goes on\n"
    "with the unfinished game there. A name is given as the hexadecimal code\n"
    "page 437 bytes of up to three letters; --clock starts the game's clock at\n"
    "that time of day, which seeds its random generator, and --pause-speed\n"
    "makes its pauses N times shorter, for tests.\n";

// Never returns, so callers go straight on to use what was just checked: FromHex converts its
// digits with no second test, and main needs no error path of its own.
[[noreturn]] void BadUsage(const std::string& message)
{
    std::fprintf(stderr, "vornadeli-table: %s\n%s", message.c_str(), Usage);
    std::exit(64);
}

// Both bounds are included. Digits alone pass, so a sign, a blank or a trailing letter is refused,
// while "007" gives 7. A number out of range is still written to `value`; use it only after true.
bool ParseNumber(const std::string& text, long low, long high, long& value)
{
    // Nine digits at most keep strtol from overflowing even where long has 32 bits: 999999999
    // still fits.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

// Two digits make one byte, so "414E" gives the bytes 0x41 and 0x4E. Six digits, three bytes, are
// the most, and an empty string gives an empty name.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    if (hex.size() % 2 != 0 || hex.size() > 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        BadUsage("bad name: " + hex);
    // The check above leaves only whole pairs of hexadecimal digits, so stoi cannot throw here and
    // gives 0 to 255.
    for (std::size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

// Gathers the options into a TableSetup, checks the socket, hands the setup to the backend and
// then runs a resumed or a new game, whose result becomes the exit status.
int main(int argc, char** argv)
{
    // The game ends with its server: a server that is gone leaves no table
    // running without it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ProtectStandardStreams();
    TableSetup setup;
    bool resume = false;
    std::vector<int> computers;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves `i` past the value it returns, so an option may call it only once; those that need
        // the text again keep it in a variable.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) BadUsage(arg + " needs a value");
            return argv[++i];
        };
        long n = 0;
        if (arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--players") {
            // The backend later types this number at the game's own question, as the single
            // character '0' + players.
            if (!ParseNumber(value(), 2, MaxPlayers, n)) BadUsage("bad number of players");
            setup.players = static_cast<int>(n);
        } else if (arg == "--name") {
            std::string v = value();
            std::size_t eq = v.find('=');
            // The test for a missing '=' comes first, so substr is not reached with npos. Seats
            // count from 1 and index `names` directly: "2=414E" fills names[2].
            if (eq == std::string::npos || !ParseNumber(v.substr(0, eq), 1, MaxPlayers, n)) BadUsage("bad name: " + v);
            setup.names[static_cast<std::size_t>(n)] = FromHex(v.substr(eq + 1));
        } else if (arg == "--computer") {
            std::string why;
            if (!ParseComputerList(value(), computers, why)) BadUsage(why);
        } else if (arg == "--computer-pace") {
            if (!ParseNumber(value(), 0, 60000, n)) BadUsage("bad pace");
            SetComputerPace(static_cast<int>(n));
            setup.standInPace = static_cast<int>(n);
        } else if (arg == "--clock") {
            int hh = 0, mm = 0, ss = 0, cc = 0;
            char tail = 0;
            std::string v = value();
            int got = std::sscanf(v.c_str(), "%d:%d:%d.%d%c", &hh, &mm, &ss, &cc, &tail);
            if ((got != 3 && got != 4) || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59 || cc < 0 || cc > 99)
                BadUsage("bad time of day: " + v);
            // Milliseconds after midnight: 10:20:30.25 gives 37230 * 1000 + 250 = 37230250.
            // Without --clock the field stays -1 and the backend reads the real time.
            setup.clockMs = ((hh * 60LL + mm) * 60 + ss) * 1000 + cc * 10;
        } else if (arg == "--pause-speed") {
            if (!ParseNumber(value(), 1, 1000, n)) BadUsage("bad pause speed");
            setup.pauseSpeed = static_cast<int>(n);
        } else if (arg == "--resume") {
            resume = true;
        } else if (arg == "--map") {
            SetMapPicturePath(value());
        } else if (arg == "--socket") {
            if (!ParseNumber(value(), 0, 1 << 20, n)) BadUsage("bad socket");
            setup.socket = static_cast<int>(n);
        } else {
            BadUsage("unknown option " + arg);
        }
    }
    int type = 0;
    socklen_t length = sizeof type;
    // Checked after the loop, since --socket may stand anywhere among the options. The protocol
    // relies on packets that keep their bounds, so a stream socket is refused like a descriptor
    // that is not open.
    if (::getsockopt(setup.socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
        BadUsage("descriptor " + std::to_string(setup.socket) + " is no socket pair of the server's");
    ::fcntl(setup.socket, F_SETFD, FD_CLOEXEC);
    // Started after the server died: nothing to play for.
    if (::getppid() == 1) return 0;

    // Resets the backend's state and installs its prompt and printer hooks, so it must come before
    // either way of starting the game.
    ConfigureTable(setup);
    // Returns before the list from --computer is applied: that list serves a new game only.
    if (resume) return journal::ResumeGame("");
    if (!computers.empty()) {
        SetComputerPlayers(computers);
        // The computer seats are set and noted in the header before play starts.
        journal::SetHeaderField("computers", ComputerListText(computers));
    }
    return journal::PlayRecorded();
}
