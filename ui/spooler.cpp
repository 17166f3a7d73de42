// Print jobs through a spooler command, run without a shell.

#include "ui/spooler.h"

#include <dirent.h>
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
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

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

// Where the system lists the further formats of files it runs.
constexpr const char* BinfmtFolder = "/proc/sys/fs/binfmt_misc";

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

// Whether the file at `path` may be run: 0, or the error the system would give.
int RunnableFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EACCES;
    return ::access(path.c_str(), X_OK) == 0 ? 0 : EACCES;
}

// Finds a command's name as the system does: a name with a slash in it is
// that path; another is looked for in the folders of PATH in order (an empty
// one the current folder; the system's own list where PATH is not set). A
// name found but not to be run is reported as such unless a later folder has
// one to run. 0 with the path found, or the error.
int FindCommand(const std::string& name, std::string& found)
{
    if (name.find('/') != std::string::npos) {
        found = name;
        return RunnableFile(name);
    }
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/bin:/usr/bin";
    bool denied = false;
    std::size_t at = 0;
    while (true) {
        std::size_t colon = folders.find(':', at);
        std::string folder = folders.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        int e = RunnableFile(candidate);
        if (e == 0) {
            found = candidate;
            return 0;
        }
        if (e == EACCES) denied = true;
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    return denied ? EACCES : ENOENT;
}

// A name for a message: control characters (a CR left by a file written with
// CR LF line ends) shown as escapes.
std::string Shown(std::string_view name)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (byte < 32 || byte == 127) shown += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
        else shown += c;
    }
    return shown;
}

// As many of a file's first bytes as the system looks at to tell how to run it.
constexpr std::size_t HeadBytes = 256;

// Whether a format registered with the system (in `folder`, as the kernel's
// binfmt_misc lists them) runs the file at `path` that begins with `head`
// (HeadBytes, zeros after the file's end): an enabled entry whose magic bytes,
// under its mask, are there at its offset, or whose extension is the name's.
bool RegisteredFormatRuns(const std::string& folder, const std::string& head, const std::string& path)
{
    auto read = [](const std::string& file) {
        std::string text;
        int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (in < 0) return text;
        char buffer[4096];
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
        ::close(in);
        return text;
    };
    if (read(folder + "/status").rfind("enabled", 0) != 0) return false;
    // Numbers as the kernel writes them; false for anything else, which
    // passes the entry over.
    auto number = [](std::string_view text, std::size_t& value, int base) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        return error == std::errc() && end == text.data() + text.size();
    };
    auto bytes = [&](std::string_view hex, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            std::size_t byte = 0;
            if (!number(hex.substr(i, 2), byte, 16)) return false;
            out += static_cast<char>(byte);
        }
        return true;
    };
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool runs = false;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == ".." || entry == "status" || entry == "register") continue;
        std::istringstream lines(read(folder + "/" + entry));
        std::string line, magic, mask, extension;
        std::size_t offset = 0;
        bool enabled = false, readable = true;
        while (readable && std::getline(lines, line)) {
            const std::string_view l = line;
            if (l == "enabled") enabled = true;
            else if (l.rfind("offset ", 0) == 0) readable = number(l.substr(7), offset, 10);
            else if (l.rfind("magic ", 0) == 0) readable = bytes(l.substr(6), magic);
            else if (l.rfind("mask ", 0) == 0) readable = bytes(l.substr(5), mask);
            else if (l.rfind("extension .", 0) == 0) extension = line.substr(11);
        }
        if (!enabled || !readable) continue;  // off, or not an entry as the kernel writes them
        if (!extension.empty()) {
            std::size_t dot = path.find_last_of('.');
            runs = dot != std::string::npos && path.substr(dot + 1) == extension;
        } else if (!magic.empty() && offset + magic.size() <= head.size()) {
            runs = true;
            for (std::size_t i = 0; i < magic.size() && runs; ++i) {
                const auto m = static_cast<unsigned char>(i < mask.size() ? mask[i] : '\xff');
                runs = ((static_cast<unsigned char>(head[offset + i]) ^ static_cast<unsigned char>(magic[i])) & m) == 0;
            }
        }
        if (runs) break;
    }
    ::closedir(dir);
    return runs;
}

// Why the system cannot start the file at `path`, which is there and may be
// run, as far as its first bytes tell without running it: empty when it can.
// A program file starts; so does a script whose #! line names an interpreter
// that can be started itself; so does a file of a format registered with the
// system. `bySearch`: the file is started by a program that searches PATH as
// a shell does (env), which runs a file of no known format with /bin/sh.
std::string StartProblem(const std::string& path, const std::string& binfmtFolder, int depth, bool bySearch)
{
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return {};  // a program that may be run but not read: only the system can tell
    std::string head(HeadBytes, '\0');
    ssize_t n = ::pread(in, head.data(), head.size(), 0);
    ::close(in);
    if (n < 0) return {};
    const std::string_view begins(head.data(), static_cast<std::size_t>(n));
    if (begins.substr(0, 4) == "\x7f" "ELF") return {};
    if (begins.substr(0, 2) != "#!") {
        if (bySearch || RegisteredFormatRuns(binfmtFolder, head, path)) return {};
        return Shown(path) + ": " + std::strerror(ENOEXEC) + " (no program, and no #! line naming an interpreter)";
    }
    // The #! line as the system reads it: the interpreter's name after blanks
    // and tabs, up to a blank, a tab or the line's end; the rest of the line,
    // trimmed, is one word handed to it.
    constexpr int MostInterpreters = 5;  // the system refuses more in a row
    if (depth >= MostInterpreters) return Shown(path) + ": too many #! interpreters in a row";
    const std::size_t lineEnd = std::min(begins.find('\n'), begins.size());
    std::string_view line = begins.substr(2, lineEnd - 2);
    const std::size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t from = 0;
    while (from < line.size() && blank(line[from])) ++from;
    std::size_t to = from;
    while (to < line.size() && !blank(line[to])) ++to;
    if (from == line.size()) return Shown(path) + ": its #! line names no interpreter";
    if (lineEnd == begins.size() && nul == std::string_view::npos && to == line.size() && begins.size() == HeadBytes)
        return Shown(path) + ": its #! line is too long: the interpreter's name runs past its first " +
               std::to_string(HeadBytes) + " bytes";
    const std::string interpreter(line.substr(from, to - from));
    std::string_view argument = line.substr(to);
    while (!argument.empty() && blank(argument.front())) argument.remove_prefix(1);
    while (!argument.empty() && blank(argument.back())) argument.remove_suffix(1);

    const std::string names = Shown(path) + ": its #! line names ";
    if (int e = RunnableFile(interpreter); e != 0) return names + Shown(interpreter) + ": " + std::strerror(e);
    if (std::string problem = StartProblem(interpreter, binfmtFolder, depth + 1, false); !problem.empty())
        return problem;
    // "#!/usr/bin/env NAME": NAME is a command looked for on PATH, as env
    // does. Options of env and settings (NAME=VALUE) are left to env.
    const bool env = BaseName(interpreter) == "env" && !argument.empty() && argument.front() != '-' &&
                     argument.find_first_of(" \t=") == std::string_view::npos;
    if (!env) return {};
    std::string command(argument), found;
    if (int e = FindCommand(command, found); e != 0)
        return names + Shown(command) + " (through " + Shown(interpreter) + "): " + std::strerror(e);
    return StartProblem(found, binfmtFolder, depth + 1, true);
}

// Why the command `name` cannot be started; empty when it can.
std::string CommandProblem(const std::string& name, const std::string& binfmtFolder)
{
    std::string found;
    if (int e = FindCommand(name, found); e != 0) return std::strerror(e);
    std::string problem = StartProblem(found, binfmtFolder, 0, false);
    // The command's own words name a path already; a name found on PATH is
    // told as the file it was found as.
    const std::string given = Shown(name) + ": ";
    if (found == name && problem.compare(0, given.size(), given) == 0) problem.erase(0, given.size());
    return problem;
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
        // The reason in full where the file tells it (a script whose
        // interpreter is gone), else as the system words it.
        std::string why = CommandProblem(words[0], BinfmtFolder);
        return {"cannot start: " + (why.empty() ? std::string(std::strerror(started)) : why)};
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
    // A failed close counts too, since a write error may show only then, but an earlier error is
    // the one reported.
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

std::string SpoolerCommandProblem(std::string_view printer) { return SpoolerCommandProblem(printer, BinfmtFolder); }

std::string SpoolerCommandProblem(std::string_view printer, const std::string& binfmtFolder)
{
#ifndef __EMSCRIPTEN__
    std::vector<std::string> words = SpoolerWords(printer);
    if (words.empty()) return "no command after the bar";
    std::string problem = CommandProblem(words[0], binfmtFolder);
    return problem.empty() ? problem : "cannot start: " + problem;
#else
    (void)printer;
    (void)binfmtFolder;
    return "cannot start: a browser runs no commands";
#endif
}
