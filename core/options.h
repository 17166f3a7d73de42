// The command line of the game. Without arguments it is the game as it always
// was; the options only add to it.
#pragma once

#include <string>
#include <vector>

struct GameOptions {
    enum class Mode { Play, Resume, Replay };
    Mode mode = Mode::Play;
    std::string journal;  // for Resume (empty: the most recent unfinished game) and Replay
    double speed = 1;     // of a replay
    std::vector<int> computers;  // the players the computer plays, in a new game
    int computerPace = -1;       // the computer players' pause before a key; -1: the default
    bool easyComputers = false;  // --computer-level easy
};

// The status of a command line that is refused.
inline constexpr int UsageStatus = 64;

// Reads the arguments after the program's name. Gives -1 to go on, or the
// status to end with at once: 0 after --help (the usage in out), UsageStatus
// for a bad command line (the reason and the usage in err).
int ParseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& out, std::string& err);
