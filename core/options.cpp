/*
 * Turns the command line of either the windowed game or the headless runner into a GameOptions, or
 * into a text and an exit status. One table says which program takes an option and whether a value
 * goes with it. ParseOptions walks the arguments once, looks each up in that table, fetches its
 * value by the table's rule, then checks and stores it with the small number and time parsers.
 * Rules between options wait until the walk is over, because options may come in any order. Values
 * are stored as they are read, so after a refusal the GameOptions may be partly filled.
 */
#include "core/options.h"

#include <cstdlib>
#include <set>
#include <string_view>

#include "computer/computer.h"

namespace {

// The usage texts are written by hand, not built from the option table, so a new option or a
// changed limit has to be entered here too. A refusal prints the whole text below its reason.
const char* const GameUsage =
    "Usage: vornadeli [--resume [FILE] | --replay FILE [--speed N]]\n"
    "                 [--computer LIST [--computer-level LEVEL]]\n"
    "                 [--computer-pace MS]\n"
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
    "                   (default 120; where no person is left in the game,\n"
    "                   it waits twelve times as long on the screens shown\n"
    "                   to all)\n"
    "  --help           show this text\n"
    "\n"
    "An option's value may also follow it after '=' (--computer=2). An option\n"
    "given twice, or a bad value, is refused with status 64.\n";

const char* const HeadlessUsage =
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
    "                       a journal that is damaged or of rules this version\n"
    "                       does not play gives status 65, one that is no\n"
    "                       regular file status 5\n"
    "  --time HH:MM:SS[.CC] time of day at start (default 12:00:00); it seeds\n"
    "                       the random generator, so it fixes the whole game;\n"
    "                       the fraction is decimal (.5 is half a second)\n"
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
    "                       types (default 120; where no person is left in\n"
    "                       the game, twelve times as long on the screens\n"
    "                       shown to all)\n"
    "  --draw-by-strokes    draw every glyph stroke by stroke and every line pixel\n"
    "                       by pixel: the same pixels, slower (for benchmarks)\n"
    "  --help               show this text\n"
    "\n"
    "An option's value may also follow it after '=' (--computer=2). An option\n"
    "given twice, or an empty or bad value, is refused with status 64.\n"
    "\n"
    "The language follows LANGUAGE (or LC_ALL, LC_MESSAGES, LANG) as the game's\n"
    "does: Swedish by default, English with LANGUAGE=en.\n";

// The difference shows when the value is a separate argument: Value takes whatever comes next,
// even if it begins with '-', which is how "--keys -" reaches standard input. OptionalValue leaves
// such an argument alone, as it is probably the next option.
enum class Takes { Nothing, Value, OptionalValue };

struct Option {
    std::string_view name;
    Takes takes;
    const char* needs;  // what its value is, for the refusal of a missing or empty one
    bool game, headless;  // which programs take it
};

// A row makes an option known, but its effect lies in the chain of names in ParseOptions. That
// chain has no final else, so a row without a branch there would be accepted and do nothing.
constexpr Option Options[] = {
    {"--help", Takes::Nothing, "", true, true},
    {"--computer", Takes::Value, "a list of players 1 to 6", true, true},
    {"--computer-pace", Takes::Value, "a value", true, true},
    {"--computer-level", Takes::Value, "a level", true, true},
    {"--resume", Takes::OptionalValue, "a journal", true, false},
    {"--replay", Takes::Value, "a journal", true, false},
    {"--speed", Takes::Value, "a value", true, false},
    {"--keys", Takes::Value, "a file", false, true},
    {"--journal", Takes::Value, "a file", false, true},
    {"--time", Takes::Value, "a time of day", false, true},
    {"--key-interval", Takes::Value, "a value", false, true},
    {"--printer", Takes::Value, "a file", false, true},
    {"--map", Takes::Value, "a file", false, true},
    {"--page0", Takes::Value, "a file", false, true},
    {"--page1", Takes::Value, "a file", false, true},
    {"--state", Takes::Value, "a file", false, true},
    {"--draw-by-strokes", Takes::Nothing, "", false, true},
};

// An option of the other program gives nullptr just as a misspelt one does: --speed is unknown to
// the headless runner. The pointer leads into the constant table, so it stays valid.
const Option* Find(OptionsOf program, std::string_view name)
{
    if (name == "-h") name = "--help";
    for (const Option& o : Options)
        if (o.name == name && (program == OptionsOf::Game ? o.game : o.headless)) return &o;
    return nullptr;
}

// A whole number written in decimal digits alone: no blank, no sign.
bool Digits(std::string_view text, long most, long& value)
{
    // Nine digits give at most 999999999, which fits even a 32-bit long, so the loop cannot
    // overflow. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // The value has been written by now even if it is over the limit, so callers may use it only
    // when the result is true.
    return value <= most;
}

// Decimal digits with at most one point among them.
bool Decimal(std::string_view text, double& value)
{
    // Without a point, find gives npos and substr takes the whole text. With two points the second
    // stays in the fraction, where the digit check refuses it: "1.2.3" splits into "1" and "2.3".
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digitsOnly = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    if (whole.empty() && fraction.empty()) return false;
    // ".5" passes, since the whole part may be empty, but "5." does not: a point needs a digit
    // after it.
    if (!digitsOnly(whole) || !digitsOnly(fraction) || (point != std::string_view::npos && fraction.empty()))
        return false;
    // The checks above have to come first, because strtod alone would also take signs, leading
    // blanks, exponents and "inf". The copy into a string gives it the closing zero that a
    // string_view does not promise.
    value = std::strtod(std::string(text).c_str(), nullptr);
    return true;
}

}  // namespace

const char* OptionsUsage(OptionsOf program) { return program == OptionsOf::Game ? GameUsage : HeadlessUsage; }

// Reads the fields from left to right with one position in the text, and writes ms only on
// success. "7:05:09.5" gives the fields 7, 5, 9 and 50, and so 25509 seconds and 500 ms, 25509500
// in all.
bool ParseTimeOfDay(const std::string& text, std::int64_t& ms)
{
    // One or two digits for each field; the fraction one or two.
    long field[4] = {0, 0, 0, 0};
    const long most[4] = {23, 59, 59, 99};
    std::size_t at = 0;
    for (int k = 0; k < 4; ++k) {
        // Only the fraction may be left out. A text that ends earlier, such as "12:00", fails at
        // the separator check for the seconds.
        if (k == 3 && at == text.size()) break;
        if (k > 0) {
            if (at >= text.size() || text[at] != (k == 3 ? '.' : ':')) return false;
            ++at;
        }
        std::size_t end = at;
        while (end < text.size() && end - at < 2 && text[end] >= '0' && text[end] <= '9') ++end;
        // A field stops after two digits, so a third one is met as a wrong separator in the next
        // pass, or as left-over text after the fraction.
        if (end == at || !Digits(std::string_view(text).substr(at, end - at), most[k], field[k])) return false;
        if (k == 3 && end - at == 1) field[k] *= 10;  // .5 is .50
        at = end;
    }
    if (at != text.size()) return false;
    ms = ((field[0] * 60 + field[1]) * 60 + field[2]) * 1000 + field[3] * 10;
    return true;
}

// Returns -1 when the program should go on with the options, 0 when help was asked for and its
// text is in out, and UsageStatus when err holds the reason. The first trouble or --help ends the
// walk: "--help --bogus" shows the help, "--bogus --help" is refused.
int ParseOptions(OptionsOf program, int argc, const char* const* argv, GameOptions& options, std::string& out,
                 std::string& err)
{
    const bool game = program == OptionsOf::Game;
    const char* usage = OptionsUsage(program);
    auto refuse = [&](const std::string& reason) {
        err = std::string(game ? "vornadeli: " : "vornadeli-headless: ") + reason + "\n" + usage;
        return UsageStatus;
    };
    // Holds the names as the table spells them, so the views outlast the loop, and the checks at
    // the end can still ask what was given.
    std::set<std::string_view> given;
    // Flags are needed where the stored value cannot tell: "--speed 1" asks for the default speed,
    // yet must still be refused without --replay.
    bool haveSpeed = false, haveMode = false, haveKeys = false, haveTime = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only the first '=' divides, so "--keys=a=b" names the file "a=b". A single dash does not
        // divide, which leaves "-h=x" an unknown option.
        if (std::size_t eq = arg.find('='); arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
            value = std::string(arg.substr(eq + 1));
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const Option* option = Find(program, arg);
        if (!option) return refuse("unknown option " + std::string(argv[i]));
        const std::string name(option->name);
        if (!given.insert(option->name).second) return refuse(name + " is given twice");
        switch (option->takes) {
        case Takes::Nothing:
            if (hasValue) return refuse(name + " takes no value");
            break;
        case Takes::OptionalValue:
            // In "--resume --computer-pace 50" the pace is not taken for a file name. A journal
            // whose name begins with '-' can still be given as "--resume=-name".
            if (!hasValue && i + 1 < argc && argv[i + 1][0] != '-') {
                value = argv[++i];
                hasValue = true;
            }
            if (hasValue && value.empty()) return refuse(name + " is empty: it needs " + option->needs);
            break;
        case Takes::Value:
            if (!hasValue && i + 1 < argc) {
                value = argv[++i];
                hasValue = true;
            }
            if (!hasValue) return refuse(name + " needs " + option->needs);
            // An empty list of players is refused as a list below.
            if (value.empty() && name != "--computer")
                return refuse(name + " is empty: it needs " + option->needs);
            break;
        }

        long number = 0;
        if (name == "--help") {
            out = usage;
            return 0;
        } else if (name == "--resume" || name == "--replay") {
            if (haveMode) return refuse("--resume and --replay go alone");
            haveMode = true;
            options.mode = name == "--resume" ? GameOptions::Mode::Resume : GameOptions::Mode::Replay;
            // Empty only for a bare --resume, since an empty value was refused above.
            options.journal = value;
        } else if (name == "--speed") {
            double speed = 0;
            if (!Decimal(value, speed) || speed < 0.01 || speed > 1000)
                return refuse("bad speed \"" + value + "\" (from 0.01 to 1000)");
            options.speed = speed;
            haveSpeed = true;
        } else if (name == "--computer") {
            std::string why;
            if (!ParseComputerList(value, options.computers, why)) return refuse(why);
        } else if (name == "--computer-level") {
            ComputerLevel level = ComputerLevel::Normal;
            std::string why;
            if (!ParseComputerLevel(value, level, why)) return refuse(why);
            options.easyComputers = level == ComputerLevel::Easy;
        } else if (name == "--computer-pace") {
            if (!Digits(value, 60000, number)) return refuse("bad pace \"" + value + "\" (from 0 to 60000 ms)");
            options.computerPace = static_cast<int>(number);
        } else if (name == "--keys") {
            options.keysFile = value;
            haveKeys = true;
        } else if (name == "--journal") {
            options.playJournal = value;
        } else if (name == "--time") {
            if (!ParseTimeOfDay(value, options.startMs))
                return refuse("bad time of day \"" + value + "\" (HH:MM:SS or HH:MM:SS.CC)");
            haveTime = true;
        } else if (name == "--key-interval") {
            // The limit also keeps the number within an int for the cast below.
            if (!Digits(value, 3600000, number))
                return refuse("bad key interval \"" + value + "\" (from 0 to 3600000 ms)");
            options.keyIntervalMs = static_cast<int>(number);
        } else if (name == "--printer") {
            options.printer = value;
        } else if (name == "--map") {
            options.map = value;
        } else if (name == "--page0") {
            options.page0 = value;
        } else if (name == "--page1") {
            options.page1 = value;
        } else if (name == "--state") {
            options.state = value;
        } else if (name == "--draw-by-strokes") {
            options.drawByStrokes = true;
        }
    }
    if (haveSpeed && options.mode != GameOptions::Mode::Replay) return refuse("--speed goes with --replay");
    if (!options.computers.empty() && options.mode != GameOptions::Mode::Play)
        return refuse("--computer goes with a new game: a journal brings its own computer players");
    // An empty playJournal means that --journal was not given, because the loop refuses an empty
    // value for it.
    if (!options.playJournal.empty()) {
        if (haveKeys || haveTime) return refuse("--journal brings its own keys and time");
        // The level is tested here as well, so that "--journal FILE --computer-level easy" is told
        // about the journal and not, by the last check, to add --computer.
        if (!options.computers.empty() || given.count("--computer-level"))
            return refuse("--journal brings its own computer players");
    }
    // This also catches a level given with --resume or --replay, which the check on the list of
    // computer players lets through when that list is empty.
    if (given.count("--computer-level") && options.computers.empty())
        return refuse("--computer-level goes with --computer in a new game");
    return -1;
}
