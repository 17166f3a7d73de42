// Print jobs through a spooler command, run without a shell.

#include "ui/spooler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ui/platform.h"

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
    std::string name;
    for (char c : playerName)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) name += c;
    return name.empty() ? "Vornadeli" : "Vornadeli " + Cp437ToUtf8(name);
}

// The job that runs now, for an end of the game that cannot wait until the
// wait for the job returns.
struct RunningJob {
    pid_t pid = -1;          // -1: none runs
    std::string_view report;  // its bytes, kept when it is stopped
    std::string command;      // "printer command WORDS: "
};
RunningJob running;

constexpr const char* BrokenOffReason = "broken off, as the game was ended while it ran";

#ifndef __EMSCRIPTEN__
constexpr std::string_view TitleVariable = "VORNADELI_JOB_TITLE=";

// The report as a spooler takes text: CR LF line ends become LF, and code
// page 437 becomes UTF-8.
std::string JobText(std::string_view report)
{
    std::string lines;
    lines.reserve(report.size());
    for (std::size_t i = 0; i < report.size(); ++i) {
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

// A job that is still running when the game stops waiting for it: its
// process group is asked to end, and killed when it has not within a second.
// Gives the command's wait status.
int StopJob(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGCONT);  // a stopped command could not end
    int status = 0;
    for (int wait = 0; wait < 100; ++wait) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return status;
        ::usleep(10000);
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Runs the command once for the report; no failure when it was printed.
JobOutcome SpoolReport(const std::vector<std::string>& words, std::string_view report, const std::string& title,
                       const JobWatch& watch)
{
    std::vector<std::string> args{words.at(0)};
    std::string program = BaseName(words[0]);
    if (program == "lp" || program == "lpr") {
        args.push_back(program == "lp" ? "-t" : "-T");
        args.push_back(title);
    }
    args.insert(args.end(), words.begin() + 1, words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string titleSetting = std::string(TitleVariable) + title;
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, TitleVariable.size()) != TitleVariable) envp.push_back(*e);
    envp.push_back(titleSetting.data());
    envp.push_back(nullptr);

    // The game keeps the read end of the command's input open too, so that
    // writing never fails for a command that has gone, and what the command
    // left unread is still in the pipe when it has ended.
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return {std::string("cannot start: ") + std::strerror(errno)};
    int errors = ScratchFile();

    // The command starts with no signal held back, with the signals of a
    // broken pipe and of a full file at their defaults, and in a process
    // group of its own, so that a job that is stopped ends with everything
    // it started.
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
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    int started = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        ::close(input[0]);
        ::close(input[1]);
        if (errors >= 0) ::close(errors);
        return {std::string("cannot start: ") + std::strerror(started)};
    }

    running.pid = pid;
    // The report goes out as the command takes it, while the game waits for
    // the command's end (on a descriptor of the process where the system has
    // one, else in short steps) and stays alive meanwhile.
    const std::string text = JobText(report);
    std::size_t sent = 0;
    int writeError = 0;
    ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
    auto finishWriting = [&] {
        if (input[1] >= 0) ::close(input[1]);
        input[1] = -1;
    };
    if (text.empty()) finishWriting();
#ifdef SYS_pidfd_open
    int exitWatch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exitWatch >= 0) ::fcntl(exitWatch, F_SETFD, FD_CLOEXEC);
#else
    int exitWatch = -1;
#endif
    const auto start = std::chrono::steady_clock::now();
    const long long limitMs = watch.limitSeconds * 1000LL;
    constexpr long long StepMs = 20;
    int status = 0;
    bool ended = false, timedOut = false, brokenOff = false;
    while (true) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            ended = true;
            break;
        }
        long long elapsed = MsSince(start);
        if (limitMs > 0 && elapsed >= limitMs) {
            timedOut = true;
            break;
        }
        if (watch.keepAlive && !watch.keepAlive(static_cast<int>(elapsed))) {
            brokenOff = true;
            break;
        }
        pollfd fds[2];
        nfds_t n = 0;
        if (input[1] >= 0) fds[n++] = {input[1], POLLOUT, 0};
        if (exitWatch >= 0) fds[n++] = {exitWatch, POLLIN, 0};
        long long wait = StepMs;
        if (limitMs > 0) wait = std::min(wait, std::max(0LL, limitMs - MsSince(start)));
        ::poll(fds, n, static_cast<int>(wait));
        if (input[1] >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = ::write(input[1], text.data() + sent, text.size() - sent);
            if (w > 0) sent += static_cast<std::size_t>(w);
            if (w < 0 && errno != EAGAIN && errno != EINTR) {
                writeError = errno;
                finishWriting();
            }
            if (sent == text.size()) finishWriting();
        }
    }
    if (!ended) status = StopJob(pid);
    running.pid = -1;
    if (exitWatch >= 0) ::close(exitWatch);
    finishWriting();
    int unread = 0;
    if (::ioctl(input[0], FIONREAD, &unread) != 0) unread = 0;
    ::close(input[0]);
    const std::size_t taken = sent - std::min<std::size_t>(sent, static_cast<std::size_t>(std::max(unread, 0)));

    JobOutcome outcome;
    std::string& reason = outcome.failure;
    if (brokenOff) {
        outcome.brokenOff = true;
        reason = BrokenOffReason;
    } else if (timedOut) {
        reason = "did not end within its time limit of " + std::to_string(watch.limitSeconds) + " s (" +
                 JobLimitVariable + ")";
    } else if (WIFSIGNALED(status)) {
        reason = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        reason = "ended with exit status " + std::to_string(WEXITSTATUS(status));
    } else if (writeError != 0) {
        reason = std::string("did not take the whole report: ") + std::strerror(writeError);
    } else if (taken < text.size()) {
        reason = "ended without reading the whole report (" + std::to_string(taken) + " of " +
                 std::to_string(text.size()) + " bytes read)";
    }
    if (!reason.empty() && !brokenOff) {
        std::string said = LastErrorLine(errors);
        if (!said.empty()) reason += " (" + said + ")";
    }
    if (errors >= 0) ::close(errors);
    return outcome;
}
#else
// A page in a browser starts no programs.
JobOutcome SpoolReport(const std::vector<std::string>&, std::string_view, const std::string&, const JobWatch&)
{
    return {"cannot start: a browser runs no commands"};
}
#endif

// Appends the report's bytes to KeptReportsFile; empty on success, else the
// reason.
std::string KeepReportInFile(std::string_view report)
{
    int fd = ::open(KeptReportsFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    int error = WriteWhole(fd, report);
    if (::close(fd) != 0 && error == 0) error = errno;
    return error == 0 ? std::string() : std::strerror(error);
}

// The report of a failed job kept, and the one line that says why it failed
// and where the report is.
std::string FailedJob(const std::string& command, const std::string& reason, std::string_view report)
{
    std::string kept = KeepReportInFile(report);
    return command + reason +
           (kept.empty() ? std::string("; the report is kept in ") + KeptReportsFile
                         : std::string("; the report could not be kept in ") + KeptReportsFile + ": " + kept);
}

}  // namespace

bool IsSpoolerCommand(std::string_view printer) { return !printer.empty() && printer.front() == '|'; }

std::vector<std::string> SpoolerWords(std::string_view printer)
{
    std::vector<std::string> words;
    if (IsSpoolerCommand(printer)) printer.remove_prefix(1);
    std::size_t i = 0;
    while (i < printer.size()) {
        while (i < printer.size() && (printer[i] == ' ' || printer[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < printer.size() && printer[i] != ' ' && printer[i] != '\t') ++i;
        if (i > start) words.emplace_back(printer.substr(start, i - start));
    }
    return words;
}

JobOutcome PrintReportJob(std::string_view printer, std::string_view report, std::string_view playerName,
                          const JobWatch& watch)
{
    std::vector<std::string> words = SpoolerWords(printer);
    std::string command = "printer command" + (words.empty() ? "" : " " + Joined(words)) + ": ";
    running.report = report;
    running.command = command;
    JobOutcome outcome = words.empty() ? JobOutcome{"no command after the bar"}
                                       : SpoolReport(words, report, SpoolerJobTitle(playerName), watch);
    running = {};
    if (!outcome.failure.empty()) outcome.failure = FailedJob(command, outcome.failure, report);
    return outcome;
}

std::string BreakOffRunningJob()
{
    if (running.pid < 0) return {};
#ifndef __EMSCRIPTEN__
    StopJob(running.pid);
#endif
    running.pid = -1;
    return FailedJob(running.command, BrokenOffReason, running.report);
}

bool JobLimitFrom(const char* setting, int& seconds, std::string& why)
{
    seconds = DefaultJobLimitSeconds;
    if (!setting || !*setting) return true;
    std::string_view text = setting;
    long value = 0;
    bool digits = text.size() <= 6 && text.find_first_not_of("0123456789") == std::string_view::npos;
    for (char c : text) value = value * 10 + (c - '0');
    if (!digits || value < 1 || value > 86400) {
        why = std::string("bad time limit \"") + setting + "\" in " + JobLimitVariable +
              " (whole seconds from 1 to 86400)";
        return false;
    }
    seconds = static_cast<int>(value);
    return true;
}

std::string SpoolerCommandProblem(std::string_view printer)
{
#ifndef __EMSCRIPTEN__
    std::vector<std::string> words = SpoolerWords(printer);
    if (words.empty()) return "no command after the bar";
    const std::string& name = words[0];
    // A file that may be run, as the system would start it.
    auto check = [](const std::string& path) -> int {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return errno;
        if (S_ISDIR(info.st_mode)) return EACCES;
        return ::access(path.c_str(), X_OK) == 0 && S_ISREG(info.st_mode) ? 0 : EACCES;
    };
    int error = ENOENT;
    if (name.find('/') != std::string::npos) {
        error = check(name);
    } else {
        // The folders of PATH in order, an empty one the current folder; the
        // system's own list where PATH is not set. A name found but not to be
        // run is reported as such unless a later folder has one to run.
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/bin:/usr/bin";
        bool denied = false;
        std::size_t at = 0;
        while (true) {
            std::size_t colon = folders.find(':', at);
            std::string folder = folders.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            int e = check((folder.empty() ? "." : folder) + "/" + name);
            if (e == 0) return {};
            if (e == EACCES) denied = true;
            if (colon == std::string::npos) break;
            at = colon + 1;
        }
        error = denied ? EACCES : ENOENT;
    }
    return error == 0 ? std::string() : std::string("cannot start: ") + std::strerror(error);
#else
    (void)printer;
    return "cannot start: a browser runs no commands";
#endif
}
