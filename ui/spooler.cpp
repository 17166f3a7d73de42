// Print jobs through a spooler command, run without a shell.

#include "ui/spooler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ui/platform.h"

// Hands a report to an external command on its standard input and, when that fails in whatever
// way, appends the report to a file instead, so the caller gets one message telling both what went
// wrong and where the text is. PrintReportJob drives it: the printer setting is split into words,
// the command is spawned with a job title, fed and waited for, and its exit status decides the
// outcome. Throughout, an empty string means success and anything else is the reason for the
// failure.
extern char** environ;

namespace {

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// The game's name, then the player's name when there is one.
std::string SpoolerJobTitle(std::string_view playerName)
{
    // Bytes below 32 and 127 are dropped; the cast keeps the codes from 128 up, which a signed
    // char would make negative. A name with nothing left gives the bare title.
    std::string name;
    for (char c : playerName)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) name += c;
    return name.empty() ? "Vornadeli" : "Vornadeli " + Cp437ToUtf8(name);
}

#ifndef __EMSCRIPTEN__
constexpr std::string_view TitleVariable = "VORNADELI_JOB_TITLE=";

// The report as a spooler takes text: CR LF line ends become LF, and code
// page 437 becomes UTF-8.
std::string JobText(std::string_view report)
{
    std::string lines;
    lines.reserve(report.size());
    for (std::size_t i = 0; i < report.size(); ++i) {
        // Only a CR directly before an LF goes, so "A\r\nB" becomes "A\nB" while a lone CR stays.
        if (report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n') continue;
        lines += report[i];
    }
    return Cp437ToUtf8(lines);
}

// An unnamed file for the command's standard error; -1 when none can be made.
int ScratchFile()
{
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/vornadeli-job-XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    // mkostemp has put the real name into pattern. With the name removed at once, the file lasts
    // only while a descriptor is open and needs no later clean-up.
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

// The last line the command wrote on its standard error, with control
// characters made blanks and cut to a reasonable length; empty when none.
std::string LastErrorLine(int fd)
{
    if (fd < 0) return {};
    off_t size = ::lseek(fd, 0, SEEK_END);
    constexpr off_t Tail = 4096;
    // At most the last 4096 bytes are read: a file of 5000 bytes is read from offset 904.
    off_t from = size > Tail ? size - Tail : 0;
    std::string text(static_cast<std::size_t>(size - from), '\0');
    ssize_t n = ::pread(fd, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::size_t start = text.find_last_of('\n');
    std::string line = text.substr(start == std::string::npos ? 0 : start + 1);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    constexpr std::size_t Longest = 200;
    if (line.size() > Longest) line = line.substr(0, Longest) + "...";
    return line;
}

std::string BaseName(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs the command once for the report; empty on success, else the reason.
std::string SpoolReport(const std::vector<std::string>& words, std::string_view report, const std::string& title)
{
    // at(0) throws on an empty list; PrintReportJob calls this only with at least one word.
    std::vector<std::string> args{words.at(0)};
    std::string program = BaseName(words[0]);
    // The title option goes before the user's own words: "lp -d x" runs as lp -t TITLE -d x. Other
    // commands find the title only in the environment variable set below.
    if (program == "lp" || program == "lpr") {
        args.push_back(program == "lp" ? "-t" : "-T");
        args.push_back(title);
    }
    args.insert(args.end(), words.begin() + 1, words.end());
    // argv points into the strings of args, so args must not change from here until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string titleSetting = std::string(TitleVariable) + title;
    std::vector<char*> envp;
    // An inherited title setting is left out, so the command sees just the one added after the
    // loop.
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, TitleVariable.size()) != TitleVariable) envp.push_back(*e);
    envp.push_back(titleSetting.data());
    envp.push_back(nullptr);

    int input[2];
    // Close-on-exec keeps the write end out of the command; holding it open itself, the command
    // would never see its input end. The copy that dup2 makes on standard input stays open.
    if (::pipe2(input, O_CLOEXEC) != 0) return std::string("cannot start: ") + std::strerror(errno);
    int errors = ScratchFile();

    // The command starts with no signal held back, and with the signals of a
    // broken pipe and of a full file at their defaults.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // Then the command gets none of the game's other open files.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawnp looks the program up in PATH and returns the error number itself, so errno is
    // not consulted.
    int started = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    if (started != 0) {
        ::close(input[1]);
        if (errors >= 0) ::close(errors);
        return std::string("cannot start: ") + std::strerror(started);
    }

    int writeError = WriteWhole(input[1], JobText(report));
    ::close(input[1]);
    // The write end has to be closed before this wait: a command that reads to the end of its
    // input would otherwise never finish, and neither would the wait.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    // The command's own failure comes before a write error, which is often just its consequence. A
    // command that ends with 0 without taking the whole report still counts as failed.
    std::string reason;
    if (WIFSIGNALED(status))
        reason = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        reason = "ended with exit status " + std::to_string(WEXITSTATUS(status));
    else if (writeError != 0)
        reason = std::string("did not take the whole report: ") + std::strerror(writeError);
    if (!reason.empty()) {
        // Read only after the wait, when the command has finished writing its messages.
        std::string said = LastErrorLine(errors);
        if (!said.empty()) reason += " (" + said + ")";
    }
    if (errors >= 0) ::close(errors);
    return reason;
}
#else
// A page in a browser starts no programs.
std::string SpoolReport(const std::vector<std::string>&, std::string_view, const std::string&)
{
    return "cannot start: a browser runs no commands";
}
#endif

// Appends the report's bytes to KeptReportsFile; empty on success, else the
// reason.
std::string KeepReportInFile(std::string_view report)
{
    int fd = ::open(KeptReportsFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    int error = WriteWhole(fd, report);
    // A failed close counts too, since a write error may show only then, but an earlier error is
    // the one reported.
    if (::close(fd) != 0 && error == 0) error = errno;
    return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace

bool IsSpoolerCommand(std::string_view printer) { return !printer.empty() && printer.front() == '|'; }

// Splits at blanks and tabs only, with no quoting: "|lp -d x" gives lp, -d and x, and a bar alone
// gives an empty list.
std::vector<std::string> SpoolerWords(std::string_view printer)
{
    std::vector<std::string> words;
    if (IsSpoolerCommand(printer)) printer.remove_prefix(1);
    std::size_t i = 0;
    while (i < printer.size()) {
        while (i < printer.size() && (printer[i] == ' ' || printer[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < printer.size() && printer[i] != ' ' && printer[i] != '\t') ++i;
        // Trailing blanks leave i equal to start, and no empty word is added.
        if (i > start) words.emplace_back(printer.substr(start, i - start));
    }
    return words;
}

std::string PrintReportJob(std::string_view printer, std::string_view report, std::string_view playerName)
{
    std::vector<std::string> words = SpoolerWords(printer);
    std::string command = "printer command" + (words.empty() ? "" : " " + Joined(words)) + ": ";
    std::string reason =
        words.empty() ? "no command after the bar" : SpoolReport(words, report, SpoolerJobTitle(playerName));
    if (reason.empty()) return {};
    // The file gets the report's bytes as they came, without the line-end and UTF-8 conversion
    // made for the command.
    std::string kept = KeepReportInFile(report);
    if (kept.empty()) return command + reason + "; the report is kept in " + KeptReportsFile;
    return command + reason + "; the report could not be kept in " + KeptReportsFile + ": " + kept;
}
