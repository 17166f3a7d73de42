// The platform services shared by both backends.

#include "ui/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <vector>

#include "computer/computer.h"
#include "core/state.h"
#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/translate.h"
#include "journal/journal.h"
#include "ui/spooler.h"

extern const StrokeFace GeneratedStrokedFaces[];
extern const int GeneratedStrokedFaceCount;

namespace {

struct Printer {
    std::string path;  // set by SetPrinterPath; empty: from the environment
    int fd = -1;
    bool file = false;    // a regular file, whose bytes can be read back and synchronised
    // A report the journal says is begun, written when the game next waits
    // with its screen shown (or takes its next key), so that no frame waits
    // for the disk; then synchronised before the journal says it is printed.
    std::string queued;
    bool hasQueued = false;
    bool unsynced = false;
    std::string spooler;  // the spooler command in use, "|..."; empty: a file
    int jobLimitSeconds = DefaultJobLimitSeconds;
    std::string pending;  // bytes of the report being written
    bool failed = false;
    PrinterSink sink = nullptr;  // set by SetPrinterSink; kept across runs
};
Printer printer;

std::mt19937 generator;
bool graphicsOpen = false;
PlayerId statusShown = 0;  // the computer player the window says is playing
std::uint32_t seedTime = 0;

struct PlaybackState {
    Playback mode = Playback::Live;
    double speed = 1;
    bool windowDeferred = false;  // the graphics screen is open, its window not yet
};
PlaybackState playback;

bool Quiet() { return playback.mode == Playback::Quiet; }

void OpenWindow();

[[noreturn]] void PrinterFailed(int error, const char* what)
{
    printer.failed = true;
    printer.pending.clear();
    printer.queued.clear();
    printer.hasQueued = false;
    StopWithError(IoErrorCode(error, true), "printer file " + PrinterPath() + ": " + what + ": " + std::strerror(error));
}

// A spooler prints every report as a job of its own; no file is opened. What
// can be known at the start is checked then: that there is a command, that
// it can be started, and the time limit of a job.
void OpenSpooler(const std::string& command)
{
    std::vector<std::string> words = SpoolerWords(command);
    std::string problem = SpoolerCommandProblem(command);
    std::string why;
    if (problem.empty() && !JobLimitFrom(std::getenv(JobLimitVariable), printer.jobLimitSeconds, why))
        problem = why;
    if (!problem.empty()) {
        printer.failed = true;
        if (words.empty()) StopWithError(WriteError, "printer command: none after the bar");
        std::string name;
        for (const std::string& w : words) name += " " + w;
        StopWithError(WriteError, "printer command" + name + ": " + problem);
    }
    printer.spooler = command;
}

// A job that takes longer than a moment: the window stays alive, and says
// that the game waits for the print command.
constexpr int NoticeAfterMs = 500;

// While a job runs, a hangup, an interrupt or a request to end (SIGHUP,
// SIGINT, SIGTERM) ends the game as a closed window does: the job is stopped
// and its report kept, where the signal would otherwise end the program at
// once and leave the command running. A signal that is ignored stays
// ignored (a game started with nohup, or in the background of a script).
// Outside a job every signal takes its usual course.
volatile std::sig_atomic_t endSignal = 0;

void NoteEndSignal(int signo) { endSignal = signo; }

class EndSignalsCaught {
public:
    EndSignalsCaught()
    {
        endSignal = 0;
        struct sigaction note {};
        note.sa_handler = NoteEndSignal;
        sigemptyset(&note.sa_mask);
        for (std::size_t i = 0; i < std::size(signals); ++i) {
            caught[i] = ::sigaction(signals[i], nullptr, &previous[i]) == 0 && previous[i].sa_handler != SIG_IGN;
            if (caught[i]) caught[i] = ::sigaction(signals[i], &note, nullptr) == 0;
        }
    }
    EndSignalsCaught(const EndSignalsCaught&) = delete;
    EndSignalsCaught& operator=(const EndSignalsCaught&) = delete;
    ~EndSignalsCaught() { Restore(); }
    // The signals take their usual course again; a signal that came after
    // the job had ended is then given that course.
    void Restore(bool deliverLate = false)
    {
        if (restored) return;
        restored = true;
        for (std::size_t i = 0; i < std::size(signals); ++i)
            if (caught[i]) ::sigaction(signals[i], &previous[i], nullptr);
        if (deliverLate && endSignal != 0) ::raise(endSignal);
        endSignal = 0;
    }

private:
    static constexpr int signals[] = {SIGHUP, SIGINT, SIGTERM};
    struct sigaction previous[std::size(signals)] {};
    bool caught[std::size(signals)] {};
    bool restored = false;
};

void PrintJob(std::string_view owner)
{
    if (printer.pending.empty()) return;
    // The report is taken out first: the game may be ended while it prints.
    const std::string report = std::move(printer.pending);
    printer.pending.clear();
    // TRANSLATORS: shown over the page while a print job takes its time; at
    // most 42 characters.
    const std::string notice = Tr("Väntar på utskriftskommandot...");
    bool noticed = false;
    EndSignalsCaught signals;
    JobWatch watch{printer.jobLimitSeconds, [&](int elapsedMs) {
                       if (elapsedMs >= NoticeAfterMs && !noticed) {
                           BackendNotice(notice);
                           noticed = true;
                       }
                       return BackendKeepAlive() && endSignal == 0;
                   }};
    JobOutcome outcome = PrintReportJob(printer.spooler, report, owner, watch);
    signals.Restore(outcome.failure.empty());
    if (noticed) BackendNotice({});
    if (outcome.failure.empty()) return;
    printer.failed = true;
    if (!outcome.brokenOff) StopWithError(WriteError, outcome.failure);
    // Ended like a closed window, with the report kept and said so.
    if (graphicsOpen) CloseGraph();
    BackendErrorOut("vornadeli: " + outcome.failure + "\n");
    StopProgram(1);
}

}  // namespace

void BreakOffPrintJob()
{
    std::string line = BreakOffRunningJob();
    if (line.empty()) return;
    printer.failed = true;
    BackendErrorOut("vornadeli: " + line + "\n");
}

void ResetPlatform()
{
    ResetSurface();
    if (printer.fd >= 0) ::close(printer.fd);
    printer.fd = -1;
    printer.file = false;
    printer.unsynced = false;
    printer.queued.clear();
    printer.hasQueued = false;
    printer.spooler.clear();
    printer.jobLimitSeconds = DefaultJobLimitSeconds;
    printer.pending.clear();
    printer.failed = false;
    generator.seed(std::mt19937::default_seed);
    graphicsOpen = false;
    playback.windowDeferred = false;
    statusShown = 0;
}

void SetPlayback(Playback mode, double speed)
{
    playback.mode = mode;
    playback.speed = speed > 0 ? speed : 1;
    if (mode != Playback::Quiet && playback.windowDeferred) {
        playback.windowDeferred = false;
        OpenWindow();
    }
}

Playback CurrentPlayback() { return playback.mode; }

[[noreturn]] void StopProgram(int exitCode)
{
    if (!printer.failed && !printer.pending.empty()) PrinterFlush();
    if (!printer.failed) PrinterSynced();
    journal::JournalStopped(exitCode);
    playback.windowDeferred = false;  // a program that ends opens no window
    throw ProgramStop{exitCode};
}

[[noreturn]] void StopWithError(int exitCode, const std::string& message)
{
    if (graphicsOpen) CloseGraph();
    BackendErrorOut("vornadeli: " + message + "\n");
    StopProgram(exitCode);
}

int IoErrorCode(int error, bool writing)
{
    switch (error) {
    case ENOENT: return writing ? PathNotFound : FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return WriteError;
    case ENOMEM: return OutOfMemory;
    default: return writing ? WriteError : ReadError;
    }
}

const char* NotAFile(unsigned mode)
{
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    return "is not a file";
}

// ---- Text and numbers ------------------------------------------------------

ValResult Val(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // The error position of a text that ends too soon is one past its end.
    auto fail = [](std::size_t at) { return ValResult{0, static_cast<int>(at) + 1}; };
    if (i >= text.size()) return fail(text.size());
    long value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return fail(i);
        if (value > (2147483647L - digit) / base) return fail(i);
        value = value * base + digit;
    }
    return {negative ? -value : value, 0};
}

std::string Str(long long number) { return std::to_string(number); }

std::uint8_t UpCase(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

// ---- Keyboard, time and chance --------------------------------------------

// A computer player at the table types its own keys (computer/computer.h);
// they follow from the seed and the keys before, so they are not journalled.
// Otherwise a journal played back supplies the keys, and every key from the
// keyboard is journalled.
namespace {

// While a computer player types, the window says so, and keys typed
// meanwhile are dropped: the person's keys are only those typed at the
// person's own prompts.
void ShowComputerTyping(PlayerId computer)
{
    if (computer == statusShown || Quiet()) return;
    statusShown = computer;
    if (computer == 0) return BackendShowStatus({});
    const std::string& name = game.playerName[computer];
    BackendShowStatus(TrUtf8("Vornadeli: datorn spelar %s",
                             {name.empty() ? TrUtf8("spelare %d", {Str(computer)}) : Cp437ToUtf8(name)}));
}

}  // namespace

bool KeyPressed()
{
    ShowComputerTyping(ComputerTyping());
    if (ComputerHasKey()) return true;
    if (auto pressed = journal::KeyPressedFromJournal()) return *pressed;
    if (BackendKeyPressed()) return true;
    // The page is shown and no key waits.
    PrinterSynced();
    journal::JournalIdle();
    return false;
}

std::uint8_t ReadKey()
{
    PrinterSynced();  // a report still to be written goes out before the next key
    if (std::uint8_t key; ComputerTakesKey(key)) {
        if (playback.mode == Playback::Live) BackendDropKeys();
        return key;
    }
    if (auto key = journal::KeyFromJournal()) return *key;
    std::uint8_t key = BackendReadKey();
    journal::RecordKey(key);
    return key;
}

void Delay(int milliseconds)
{
    if (Quiet()) return;
    if (playback.mode == Playback::Watched) milliseconds = static_cast<int>(milliseconds / playback.speed);
    BackendDelay(milliseconds);
}

void GetTime(int& hour, int& minute, int& second, int& hundredths)
{
    TimeOfDay t = BackendTimeOfDay();
    hour = t.hour;
    minute = t.minute;
    second = t.second;
    hundredths = t.hundredths;
}

void Randomize()
{
    TimeOfDay t = journal::SeedTime(BackendTimeOfDay());
    seedTime = static_cast<std::uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths);
    SeedRandom(seedTime);
}

std::uint32_t SeedTimeHundredths() { return seedTime; }

void SeedRandom(std::uint32_t seed) { generator.seed(seed); }

// Uniform without bias: draws that fall into the incomplete last block of n
// values are thrown away and drawn again.
int Random(int n)
{
    if (n < 1) return 0;
    auto range = static_cast<std::uint64_t>(n);
    std::uint64_t limit = (std::uint64_t{1} << 32) - (std::uint64_t{1} << 32) % range;
    while (true) {
        std::uint64_t v = generator();
        if (v < limit) return static_cast<int>(v % range);
    }
}

// ---- Text screen -----------------------------------------------------------

void ClrScr()
{
    if (!Quiet() && BackendTextIsTerminal()) BackendTextOut("\x1b[H\x1b[2J");
}

void Write(std::string_view text)
{
    if (!Quiet()) BackendTextOut(Cp437ToUtf8(text));
}

void WriteLn(std::string_view text)
{
    if (Quiet()) return;
    BackendTextOut(Cp437ToUtf8(text));
    BackendTextOut("\n");
}

std::string ReadLn()
{
    std::string line;
    BackendReadLine(line);  // the end of input counts as Enter
    return Utf8ToCp437(line);
}

void Bell()
{
    if (!Quiet()) BackendTextOut("\a");
}

int WriteWhole(int fd, std::string_view bytes)
{
    sigset_t held, previous;
    sigemptyset(&held);
    sigaddset(&held, SIGPIPE);
    sigaddset(&held, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    int error = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error != 0) {
        const timespec none{};
        while (sigtimedwait(&held, nullptr, &none) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

// ---- Printer ---------------------------------------------------------------

void SetPrinterPath(std::string path) { printer.path = std::move(path); }

std::string PrinterPath()
{
    if (!printer.path.empty()) return printer.path;
    const char* env = std::getenv("VORNADELI_PRINTER");
    return env && *env ? env : "LPT1.TXT";
}

// A standard stream that was closed would lend its number to the printer
// file, and the text screen or the error messages would then be printed. Such
// a stream is opened on /dev/null first.
//
// A standard output or error that is a pipe whose reader has gone, or a file
// at the size limit, would end the program by a signal at the next line
// written to it: the farewell, the bell of setup, the refusal or an error
// line. With those signals ignored such a write fails, the failure is let go,
// and the program ends with the status it would have had. The printer checks
// its own writes and stops with their error.
void ProtectStandardStreams()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

// Appending keeps every earlier printout; the file is created when missing.
// A FIFO is how the printout is piped to a viewer: opening it waits until
// something reads it, and the text screen says so, once, before the wait.
void OpenPrinter()
{
    if (printer.fd >= 0 || !printer.spooler.empty()) return;
    ProtectStandardStreams();
    if (printer.sink) return;
    // A replay to watch prints nothing and leaves the printer file alone.
    if (playback.mode == Playback::Watched) return;
    std::string path = PrinterPath();
    if (IsSpoolerCommand(path)) return OpenSpooler(path);
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    struct stat info {};
    int fd = -1;
    if (::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        // The mode too, since O_CREAT makes a file where the FIFO was removed in between.
        fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        } else if (errno == ENXIO) {
            // The path as the system gave it, like the error lines, not code page 437.
            BackendTextOut(TrUtf8("vornadeli: the printer file %s is a FIFO; waiting for a program to read it...\n",
                                  {path}));
            fd = ::open(path.c_str(), flags, 0666);
        }
    } else {
        fd = ::open(path.c_str(), flags, 0666);
    }
    if (fd < 0) PrinterFailed(errno, "cannot open");
    printer.fd = fd;
    printer.file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

void SetPrinterSink(PrinterSink sink) { printer.sink = sink; }

void PrinterWrite(std::string_view text) { printer.pending.append(text); }

void PrinterWriteLn(std::string_view text)
{
    printer.pending.append(text);
    printer.pending.append("\r\n");
}

namespace {

// What the printer file holds where a report was begun before a break: the
// whole report; a part of it, or zeros where a power cut lost its last
// blocks, up to the file's end; or something else (the file has been
// emptied or replaced, or the report never got there).
enum class Begun { Whole, Torn, No };

Begun FoundInPrinter(std::uint64_t at, std::string_view report)
{
    struct stat mine {}, named {};
    if (!printer.file || at == journal::UnknownOffset || ::fstat(printer.fd, &mine) != 0) return Begun::No;
    const auto size = static_cast<std::uint64_t>(mine.st_size);
    if (size <= at) return Begun::No;
    // The printer is open for writing only; its bytes are read through its name.
    int in = ::open(PrinterPath().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return Begun::No;
    std::string there(std::min<std::uint64_t>(size - at, report.size()), '\0');
    ssize_t n = -1;
    if (::fstat(in, &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino)
        n = ::pread(in, there.data(), there.size(), static_cast<off_t>(at));
    ::close(in);
    if (n != static_cast<ssize_t>(there.size())) return Begun::No;
    if (there == report) return Begun::Whole;
    if (size - at > report.size()) return Begun::No;
    for (std::size_t k = 0; k < there.size(); ++k)
        if (there[k] != report[k] && there[k] != 0) return Begun::No;
    return Begun::Torn;
}

void SyncPrinterFile()
{
    if (!printer.file) return;
    if (::fsync(printer.fd) != 0 && errno != EINVAL && errno != EROFS) PrinterFailed(errno, "cannot write");
}

}  // namespace

void PrinterSynced()
{
    if (printer.hasQueued) {
        printer.hasQueued = false;
        journal::ReportBegunOnDisk();
        const std::string bytes = std::move(printer.queued);
        printer.queued.clear();
        if (int error = WriteWhole(printer.fd, bytes)) PrinterFailed(error, "cannot write");
        printer.unsynced = true;
    }
    if (!printer.unsynced) return;
    printer.unsynced = false;
    SyncPrinterFile();
    journal::ReportPrinted();
}

// Every report is printed once, also across a break and a resume: the
// journal says that a report is being printed, on lasting storage, before
// its first byte goes out, and that it was printed once the printer file is
// synchronised (or the print job taken). With a journal a report goes to the
// printer file when the game next waits for a key with its screen shown, or
// before its next key, report or end. A journal played back prints again
// only what it never says was printed; a report it says was begun is looked
// for in the printer file first, and a part of one that a power cut left is
// put right instead of printed after.
void PrinterFlush(std::string_view owner)
{
    if (printer.failed) return;
    PrinterSynced();
    // A computer player reads its own printout, also when a journal is
    // played back, and nobody else may: it never reaches the printer, and
    // the journal keeps no record of it.
    if (ComputerReadsPrintout(printer.pending)) {
        printer.pending.clear();
        return;
    }
    // A table keeps every seat's printout itself and builds it again from
    // what a resumed game prints quietly.
    if (printer.sink) {
        if (!printer.pending.empty()) printer.sink(printer.pending, playback.mode != Playback::Live);
        printer.pending.clear();
        if (playback.mode == Playback::Live) journal::SyncJournal();
        return;
    }
    if (playback.mode == Playback::Watched) {
        printer.pending.clear();
        return;
    }
    const journal::ReportState known = journal::ReportAsked();
    if (known.printed) {
        printer.pending.clear();
        return;
    }
    if (known.begunAt != journal::UnknownOffset) {
        switch (FoundInPrinter(known.begunAt, printer.pending)) {
        case Begun::Whole:
            printer.pending.clear();
            SyncPrinterFile();
            journal::ReportPrinted();
            return;
        case Begun::Torn:
            if (::ftruncate(printer.fd, static_cast<off_t>(known.begunAt)) != 0) PrinterFailed(errno, "cannot write");
            break;
        case Begun::No: break;
        }
    }
    if (!printer.spooler.empty()) {
        if (journal::ReportPrinting(journal::UnknownOffset)) journal::ReportBegunOnDisk();
        PrintJob(owner);
        journal::ReportPrinted();
        return;
    }
    struct stat info {};
    std::uint64_t offset = journal::UnknownOffset;
    if (printer.file && ::fstat(printer.fd, &info) == 0) offset = static_cast<std::uint64_t>(info.st_size);
    const bool journalled = journal::ReportPrinting(offset);
    printer.queued = std::move(printer.pending);
    printer.pending.clear();
    printer.hasQueued = journalled;
    if (journalled && journal::JournalSyncWaits()) return;
    if (journalled) {
        PrinterSynced();
        return;
    }
    int error = WriteWhole(printer.fd, printer.queued);
    printer.queued.clear();
    if (error != 0) PrinterFailed(error, "cannot write");
}

// ---- Graphics screen -------------------------------------------------------

void InitGraphics()
{
    // The driver and the four stroked faces come from tables inside the
    // program; a face without glyphs is refused as a bad font.
    static const char* const names[] = {"Herc", "Gothic", "SansSerif", "Small", "Triplex"};
    static const int faces[] = {0, GothicFont, SansSerifFont, SmallFont, TriplexFont};
    for (int k = 1; k < 5; ++k) {
        bool usable = faces[k] <= GeneratedStrokedFaceCount &&
                      GeneratedStrokedFaces[faces[k] - 1].glyphs.size() == 256 &&
                      GeneratedStrokedFaces[faces[k] - 1].glyphs['A'].present;
        if (!usable) {
            WriteLn(std::string(names[k]) + Tr(": Invalid font file"));
            StopProgram(1);
        }
    }
    ResetSurface();
    graphicsOpen = true;
    // Played back quietly, the game opens its window when it goes on live.
    if (Quiet())
        playback.windowDeferred = true;
    else
        OpenWindow();
}

namespace {

void OpenWindow()
{
    std::string error;
    if (!BackendOpen(error)) {
        graphicsOpen = false;
        if (!error.empty()) {
            WriteLn(Tr("Graphics init error: ") + error);
            StopProgram(1);
        }
        ClrScr();
        WriteLn(Tr("Detta spel går endast på Herculsgrafik..."));
        ReadLn();
        StopProgram(1);
    }
}

}  // namespace

void CloseGraph()
{
    if (!graphicsOpen) return;
    journal::GraphicsClosing();
    graphicsOpen = false;
    if (playback.windowDeferred)
        playback.windowDeferred = false;
    else
        BackendClose();
}

bool GraphicsOpen() { return graphicsOpen; }
