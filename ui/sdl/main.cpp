#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "core/program.h"

namespace {

const char* const Usage =
    "Usage: vornadeli [options]\n"
    "The game in a window. Without options it is the game as it always was.\n"
    "\n"
    "  --computer LIST      the computer plays these players, for example 2,3\n"
    "  --computer-pace MS   pause before each key a computer player types\n"
    "                       (default 120; the screens shown to all wait twelve\n"
    "                       times as long)\n"
    "  --help               show this text\n";

[[noreturn]] void BadUsage(const std::string& message)
{
    std::cerr << "vornadeli: " << message << "\n" << Usage;
    std::exit(64);
}

int Milliseconds(const std::string& text)
{
    char* end = nullptr;
    long ms = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || ms < 0 || ms > 60000) BadUsage("bad pace: " + text);
    return static_cast<int>(ms);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) BadUsage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        } else if (arg == "--computer") {
            std::vector<int> seats;
            std::string error;
            if (!ParseComputerList(value(), seats, error)) BadUsage(error);
            SetComputerPlayers(seats);
        } else if (arg == "--computer-pace") {
            SetComputerPace(Milliseconds(value()));
        } else {
            BadUsage("unknown option " + arg);
        }
    }
    return RunProgram();
}
