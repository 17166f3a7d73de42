// The command lines of the two programs, read by one parser: the game in its
// window (without arguments it is the game as it always was; the options only
// add to it) and the headless runner. Both take an option as `--name value`
// or `--name=value`, refuse an option given twice, an unknown one, a missing
// or empty value and a malformed number alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whose command line it is.
enum class OptionsOf { Game, Headless };

struct GameOptions {
    // Both programs.
    std::vector<int> computers;  // the players the computer plays, in a new game
    int computerPace = -1;       // the computer players' pause before a key; -1: the default
    bool easyComputers = false;  // --computer-level easy

    // The game in its window.
    enum class Mode { Play, Resume, Replay };
    Mode mode = Mode::Play;
    std::string journal;  // for Resume (empty: the most recent unfinished game) and Replay
    double speed = 1;     // of a replay

    // The headless runner. An empty file name: not given.
    std::string keysFile = "-";  // the key script; "-": standard input
    std::string playJournal;     // a journal to play instead of keys and a time
    std::int64_t startMs = 12 * 3600 * 1000;  // time of day at start, in ms after midnight
    int keyIntervalMs = 0;
    std::string printer, map, page0, page1, state;
    bool drawByStrokes = false;  // the stroke-by-stroke drawing, for benchmarks
};

// The status of a command line that is refused.
inline constexpr int UsageStatus = 64;

// Reads the arguments after the program's name. Gives -1 to go on, or the
// status to end with at once: 0 after --help (the usage in out), UsageStatus
// for a bad command line (one line with the reason, then the usage, in err).
int ParseOptions(OptionsOf program, int argc, const char* const* argv, GameOptions& options, std::string& out,
                 std::string& err);

// What --help shows.
const char* OptionsUsage(OptionsOf program);

// The game's command line.
inline int ParseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& out,
                            std::string& err)
{
    return ParseOptions(OptionsOf::Game, argc, argv, options, out, err);
}

// A time of day as HH:MM:SS or HH:MM:SS.F, the fraction of a second in
// decimal (.5 and .50 are half a second) to hundredths; false for anything
// else, trailing characters included.
bool ParseTimeOfDay(const std::string& text, std::int64_t& ms);
