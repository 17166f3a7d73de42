// vornadeli-server: the table server. Each person plays in their own
// browser; every game runs as a child process of its own (vornadeli-table).

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "server/config.h"
#include "server/proxy_header.h"
#include "server/server.h"

namespace {

namespace fs = std::filesystem;

// The defaults shown here are plain text, while the values used come from the initialisers in
// server/config.h, so a change there has to be repeated here: keysPerSecond = 20 and the [20]
// beside --keys-per-second, for example.
const char* const Usage =
    "Usage: vornadeli-server [--listen ADDR:PORT] [--state DIR] [--page DIR]\n"
    "                        [--max-tables N] [options]\n"
    "The table server: each person plays at their own browser, and the reports\n"
    "a seat prints reach only that seat. Open http://ADDR:PORT/ to make a table.\n"
    "\n"
    "  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080; [::1]:PORT\n"
    "                       for IPv6; port 0: one the system chooses)\n"
    "  --state DIR          the tables' folder (default\n"
    "                       $XDG_STATE_HOME/vornadeli/tables/)\n"
    "  --page DIR           the page's files (default: beside the program, or\n"
    "                       the installed share/vornadeli/page/)\n"
    "  --server-id NAME     the first part of every table id made here, for\n"
    "                       several servers behind one load balancer (default a)\n"
    "  --origin URL         a page origin allowed to open sockets, such as\n"
    "                       https://play.example.org (again for more; default:\n"
    "                       the request's own host)\n"
    "  --trusted-proxy ADDR a load balancer in front (again for more) whose\n"
    "                       connections begin with a PROXY header (version 1\n"
    "                       or 2) naming the client; the limits of an address\n"
    "                       count that client\n"
    "  --certificate FILE --key FILE\n"
    "                       speak TLS with this certificate chain and key (PEM)\n"
    "  --user NAME          started as root, run as this user (default nobody)\n"
    "  --computer-pace MS   pause before each key a computer player types\n"
    "  --quiet              no line for each table made and ended\n"
    "  --game-clock HH:MM:SS[.CC]\n"
    "                       for tests: every new game's clock starts at this\n"
    "                       time of day (it seeds the game's random generator)\n"
    "  --pause-speed N      for tests: the games' pauses are N times shorter\n"
    "Limits (defaults in brackets):\n"
    "  --max-tables N             unfinished tables in all [1000]\n"
    "  --max-tables-per-address N unfinished tables from one address [10]\n"
    "  --max-connections-per-address N [64]\n"
    "  --max-message BYTES        a page's message [512]\n"
    "  --keys-per-second N        at one seat [20]\n"
    "  --handshake-timeout S      for a request and a socket's hello [10]\n"
    "  --idle-timeout S           a socket that answers no ping is closed [30]\n"
    "  --keep-finished DAYS       finished tables are removed after [30]\n"
    "  --game-memory MIB          address space of one game [128]\n"
    "  --game-cpu SECONDS         processor time of one game [3600]\n"
    "  --game-hang SECONDS        a game that takes no key for so long has hung [30]\n"
    "  --help                     show this text\n";

// Callers rely on this not returning: they go straight on to use the value they have just checked,
// with no return of their own after the call.
[[noreturn]] void BadUsage(const std::string& message)
{
    std::cerr << "vornadeli-server: " << message << "\n" << Usage;
    std::exit(64);
}

// Accepts plain decimal digits within low to high, both included, and otherwise ends the program.
// Callers cast the result to narrower types without a check of their own, so each high bound has
// to fit the type of its setting.
long Number(const std::string& option, const std::string& text, long low, long high)
{
    // strtol alone would take leading blanks, a sign, or digits followed by other text, so those
    // are refused first. Ten characters at most keep the value within a 64-bit long; where long is
    // shorter, strtol gives its largest value, which the range check then refuses. For a port,
    // \"-5\" fails here, and \"70000\" passes here but fails against 65535.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        BadUsage("bad value for " + option + ": " + text);
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < low || v > high)
        BadUsage(option + " is " + std::to_string(low) + " to " + std::to_string(high) + ", not " + text);
    return v;
}

// The folder of the running executable, taken from the link Linux keeps in /proc, so it depends
// neither on the current directory nor on how the program was called. Empty when the link can't be
// read, and Find then finds nothing.
std::string Self()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

// Beside the program (the build tree), then in the tree it was installed into.
std::string Find(const std::string& besideName, const std::string& installed)
{
    // With the program in /opt/v/bin and \"share/vornadeli/page\" as the installed name, the
    // second place is /opt/v/bin/../share/vornadeli/page, returned as /opt/v/share/vornadeli/page.
    // The error code makes a place that can't be examined count as absent instead of throwing. An
    // empty result means neither place has it.
    const std::string here = Self();
    std::error_code ec;
    if (!here.empty() && fs::exists(here + "/" + besideName, ec)) return here + "/" + besideName;
    if (!here.empty() && fs::exists(here + "/../" + installed, ec)) return fs::weakly_canonical(here + "/../" + installed).string();
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    // Writing to a connection whose other end has closed raises SIGPIPE, which by default would
    // end the whole server; ignored, the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    server::Config config;
    server::Limits& limits = config.limits;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool inlineValue = false;
        // Splits --name=value at the first '=', so a value may itself contain one. A word that
        // doesn't begin with \"--\" is left whole.
        if (std::size_t eq = arg.find('='); arg.substr(0, 2) == "--" && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            // Kept apart from the value, so that --state= means an empty value and doesn't take
            // the next word from the command line.
            inlineValue = true;
        }
        // The value of the current option. Without an inline value it moves i on, so the loop
        // doesn't read that word as an option; call it once per option, since a second call would
        // take another word. The next word is taken whatever it looks like, even if it begins with
        // \"--\".
        auto next = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= argc) BadUsage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        } else if (arg == "--listen") {
            std::string v = next();
            // The last colon separates the port, because an IPv6 address has colons of its own:
            // [::1]:8080 gives the host [::1], stored without brackets as ::1, and the port 8080.
            // A missing port leaves an empty text, which Number refuses.
            std::size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) BadUsage("--listen takes ADDR:PORT, not " + v);
            std::string host = v.substr(0, colon);
            if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
            config.listenHost = host;
            config.listenPort = static_cast<std::uint16_t>(Number("--listen", v.substr(colon + 1), 0, 65535));
        } else if (arg == "--state") {
            config.stateDir = next();
        } else if (arg == "--page") {
            config.pageDir = next();
        } else if (arg == "--table-program") {
            config.tableProgram = next();
        } else if (arg == "--map") {
            config.mapPicture = next();
        } else if (arg == "--server-id") {
            config.serverId = next();
            if (config.serverId.empty() || config.serverId.size() > 16 ||
                config.serverId.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
                BadUsage("--server-id is 1 to 16 of a-z and 0-9");
        } else if (arg == "--origin") {
            // Adds to a list, as --trusted-proxy does; for the other options that take a value,
            // the last one given wins.
            config.origins.push_back(next());
        } else if (arg == "--trusted-proxy") {
            const std::string v = next();
            // What is kept is the form CanonicalAddress returns, not the text as typed; an empty
            // result marks text that is no address.
            const std::string address = server::CanonicalAddress(v);
            if (address.empty()) BadUsage("--trusted-proxy takes an IPv4 or IPv6 address, not " + v);
            config.trustedProxies.push_back(address);
        } else if (arg == "--certificate") {
            config.certificate = next();
        } else if (arg == "--key") {
            config.privateKey = next();
        } else if (arg == "--user") {
            config.user = next();
        } else if (arg == "--computer-pace") {
            // 0 is a pace of its own, no pause, and differs from the -1 that stands for the game's
            // default when the option is absent.
            config.computerPace = static_cast<int>(Number(arg, next(), 0, 60000));
        } else if (arg == "--game-clock") {
            config.gameClock = next();
            // Eleven characters is the full length of HH:MM:SS.CC. Only the length and the
            // characters are looked at here.
            if (config.gameClock.size() > 11 || config.gameClock.find_first_not_of("0123456789:.") != std::string::npos)
                BadUsage("--game-clock takes HH:MM:SS[.CC]");
        } else if (arg == "--pause-speed") {
            // At least 1, because the pauses last 1/pauseSpeed of their time and 0 would leave
            // nothing to divide by.
            config.pauseSpeed = static_cast<int>(Number(arg, next(), 1, 1000));
        } else if (arg == "--quiet") {
            config.quiet = true;
        } else if (arg == "--max-tables") {
            limits.tables = static_cast<int>(Number(arg, next(), 1, 1000000));
        } else if (arg == "--max-tables-per-address") {
            limits.tablesPerAddress = static_cast<int>(Number(arg, next(), 1, 1000000));
        } else if (arg == "--max-connections-per-address") {
            limits.connectionsPerAddress = static_cast<int>(Number(arg, next(), 1, 1000000));
        } else if (arg == "--max-message") {
            limits.messageBytes = static_cast<std::size_t>(Number(arg, next(), 64, 16384));
        } else if (arg == "--keys-per-second") {
            limits.keysPerSecond = static_cast<int>(Number(arg, next(), 1, 1000));
        } else if (arg == "--handshake-timeout") {
            limits.handshakeSeconds = static_cast<int>(Number(arg, next(), 1, 600));
        } else if (arg == "--idle-timeout") {
            limits.idleSeconds = static_cast<int>(Number(arg, next(), 2, 3600));
        } else if (arg == "--keep-finished") {
            // The only limit here that accepts 0.
            limits.keepFinishedDays = static_cast<int>(Number(arg, next(), 0, 36500));
        } else if (arg == "--game-memory") {
            limits.childMemoryMiB = static_cast<int>(Number(arg, next(), 16, 65536));
        } else if (arg == "--game-cpu") {
            limits.childCpuSeconds = static_cast<int>(Number(arg, next(), 1, 1000000));
        } else if (arg == "--game-hang") {
            limits.hangSeconds = static_cast<int>(Number(arg, next(), 1, 3600));
        } else {
            // Shows argv[i] and not arg, which has lost any \"=value\" by now. Words without
            // dashes end up here too, as the server takes no plain arguments.
            BadUsage("unknown option " + std::string(argv[i]));
        }
    }
    // Two truth values compared: they differ just when one of the pair is given without the other.
    if (config.certificate.empty() != config.privateKey.empty()) BadUsage("--certificate and --key go together");
    // Done after the loop, so a folder given with --state never needs the environment. A variable
    // counts only if it holds an absolute path: with XDG_STATE_HOME unset, empty or relative, HOME
    // decides, and /home/x gives /home/x/.local/state/vornadeli/tables.
    if (config.stateDir.empty()) {
        const char* state = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        if (state && state[0] == '/')
            config.stateDir = std::string(state) + "/vornadeli/tables";
        else if (home && home[0] == '/')
            config.stateDir = std::string(home) + "/.local/state/vornadeli/tables";
        else
            BadUsage("no state folder: give --state DIR (neither XDG_STATE_HOME nor HOME is set)");
    }
    // The search runs only for what the command line left empty; a path that was given is not
    // looked up here. The two checks below therefore report a failed search, not a wrong option.
    if (config.pageDir.empty()) config.pageDir = Find("server-page", "share/vornadeli/page");
    if (config.tableProgram.empty()) config.tableProgram = Find("vornadeli-table", "libexec/vornadeli-table");
    if (config.pageDir.empty()) BadUsage("the page's files were not found: give --page DIR");
    if (config.tableProgram.empty()) BadUsage("vornadeli-table was not found beside the server or in libexec/");
    std::error_code ec;
    // Ties relative paths to the directory the server was started in, so they keep their meaning
    // if the working directory changes later.
    config.stateDir = fs::absolute(config.stateDir, ec).string();
    config.tableProgram = fs::absolute(config.tableProgram, ec).string();
    // An empty name has to stay empty, since it tells the game to look for the picture itself.
    if (!config.mapPicture.empty()) config.mapPicture = fs::absolute(config.mapPicture, ec).string();
    return server::RunServer(config);
}
