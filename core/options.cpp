#include "core/options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "computer/computer.h"

namespace {

const char* const Usage =
    "Usage: vornadeli [--resume [FILE] | --replay FILE [--speed N]]\n"
    "                 [--computer LIST] [--computer-level LEVEL] [--computer-pace MS]\n"
    "A strategy game of 43 lands for two to six players at one keyboard.\n"
    "Every game is journalled as it is played, key by key, in\n"
    "$XDG_STATE_HOME/vornadeli/ (by default ~/.local/state/vornadeli/).\n"
    "\n"
    "  --resume [FILE]  go on with the most recent unfinished game, or the one\n"
    "                   journalled in FILE, from where it stood\n"
    "  --replay FILE    play the journalled game back in the window, printing\n"
    "                   nothing; at its end a key closes it\n"
    "  --speed N        of the replay: 2 twice as fast, 0.5 half as fast\n"
    "                   (default 1)\n"
    "  --computer LIST  the computer plays these players, for example 2,3\n"
    "                   (a resumed or replayed game has those of its journal)\n"
    "  --computer-level LEVEL\n"
    "                   normal (the default) or easy: computer players a\n"
    "                   beginner can beat\n"
    "  --computer-pace MS\n"
    "                   pause before each key a computer player types\n"
    "                   (default 120; the screens shown to all wait twelve\n"
    "                   times as long)\n"
    "  --help           show this text\n";

int Refuse(const std::string& reason, std::string& err)
{
    err = "vornadeli: " + reason + "\n" + Usage;
    return UsageStatus;
}

}  // namespace

int ParseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& out, std::string& err)
{
    bool haveSpeed = false, haveMode = false, haveLevel = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (std::size_t eq = arg.find('='); arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
            value = std::string(arg.substr(eq + 1));
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        auto next = [&](bool optional) -> bool {
            if (inlineValue) return true;
            if (i + 1 < argc && (!optional || std::string_view(argv[i + 1]).substr(0, 1) != "-")) {
                value = argv[++i];
                return true;
            }
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            if (inlineValue) return Refuse("--help takes no value", err);
            out = Usage;
            return 0;
        } else if (arg == "--resume" || arg == "--replay") {
            if (haveMode) return Refuse("--resume and --replay go alone", err);
            haveMode = true;
            bool resume = arg == "--resume";
            options.mode = resume ? GameOptions::Mode::Resume : GameOptions::Mode::Replay;
            if (!next(resume) && !resume) return Refuse("--replay needs a journal", err);
            if (inlineValue && value.empty()) return Refuse(std::string(arg) + " needs a journal after =", err);
            options.journal = value;
        } else if (arg == "--speed") {
            if (!next(false)) return Refuse("--speed needs a value", err);
            char* end = nullptr;
            double speed = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !std::isfinite(speed) || speed < 0.01 || speed > 1000)
                return Refuse("bad speed " + value + " (from 0.01 to 1000)", err);
            options.speed = speed;
            haveSpeed = true;
        } else if (arg == "--computer") {
            if (!next(false)) return Refuse("--computer needs a list of players", err);
            std::string why;
            if (!ParseComputerList(value, options.computers, why)) return Refuse(why, err);
        } else if (arg == "--computer-level") {
            if (!next(false)) return Refuse("--computer-level needs a level", err);
            ComputerLevel level;
            std::string why;
            if (!ParseComputerLevel(value, level, why)) return Refuse(why, err);
            options.easyComputers = level == ComputerLevel::Easy;
            haveLevel = true;
        } else if (arg == "--computer-pace") {
            if (!next(false)) return Refuse("--computer-pace needs a value", err);
            char* end = nullptr;
            long ms = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || ms < 0 || ms > 60000)
                return Refuse("bad pace " + value + " (from 0 to 60000 ms)", err);
            options.computerPace = static_cast<int>(ms);
        } else {
            return Refuse("unknown option " + std::string(argv[i]), err);
        }
    }
    if (haveSpeed && options.mode != GameOptions::Mode::Replay) return Refuse("--speed goes with --replay", err);
    if (!options.computers.empty() && options.mode != GameOptions::Mode::Play)
        return Refuse("--computer goes with a new game: a journal brings its own computer players", err);
    if (haveLevel && options.computers.empty())
        return Refuse("--computer-level goes with --computer in a new game", err);
    return -1;
}
