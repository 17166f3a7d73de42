/*
 * Runs child programs and displays for the tests and turns what a display shows into pages. Spawn
 * fills a Process record that WaitExit, Stop and RunCommand carry to its end through Reap, which
 * sets pid to -1. XServer::Start must succeed before StartWindowManager, which connects to the
 * display it found, while Compositor::Start opens the FIFO through which Type and Shot send
 * commands. Both Shot methods fetch pixels in their own way and hand them to SamplePage for the
 * verdict on black and white. The Start methods and the Shots give a reason in a string when they
 * fail.
 */
#include "tests/e2e/xsession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

// Xlib last: its macros (None, Status, Bool) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern char** environ;

namespace xsession {

namespace {

// Resets the caller's variable as well, so a second call does nothing. A number closed twice could
// by then belong to another open file.
void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Close-on-exec keeps this descriptor out of children. The one meant to have it gets a dup2 copy,
// which does not carry the flag.
int OpenOut(const std::string& path)
{
    return ::open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Keeps the status of a reaped child in the process record.
bool Reap(Process& p, bool block)
{
    // A child already reaped, or one that was not started, counts as finished and keeps its
    // exitCode, so callers may ask again at will.
    if (p.pid < 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(p.pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child still runs: the record stays as it was.
    if (r == 0) return false;
    if (r < 0) {
        // waitpid has no status to give, for instance when the child is not ours to wait for. A
        // code is set all the same, so that waiting loops end.
        p.exitCode = 255;
    } else if (WIFEXITED(status)) {
        p.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // As a shell reports it: SIGKILL, signal 9, gives 137.
        p.exitCode = 128 + WTERMSIG(status);
    }
    // After reaping, the system may give the number to another process, and -1 keeps Stop from
    // signalling that one. stdoutFd stays open, since output may still be waiting in the pipe.
    p.pid = -1;
    CloseFd(p.stdinFd);
    return true;
}

// Xlib's default handler ends the process on an error, such as asking for the
// pixels of a window that has just gone; errors are noted instead.
int xErrors = 0;
// Returning lets Xlib go on. Errors arrive some time after the request that caused them, so a
// caller notes xErrors, makes its requests, waits for the server's answer and then compares.
int NoteError(::Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// The server's keyboard gets keys for å, ä and ö (with Å, Ä, Ö shifted), as
// a Swedish keyboard has. Without them xdotool binds a spare key for each
// such key press and takes the binding back at once, and a client that looks
// the key up after that finds nothing: the letter is lost now and then.
bool AddSwedishLetters(const std::string& display)
{
    ::Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(d, &low, &high);
    // The result is one row of perCode symbols for each keycode, the first row being that of low.
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &perCode);
    const KeySym letters[][2] = {{XK_aring, XK_Aring}, {XK_adiaeresis, XK_Adiaeresis}, {XK_odiaeresis, XK_Odiaeresis}};
    std::size_t next = 0;
    // Goes from the highest keycode down and takes codes whose whole row is empty, so no existing
    // key is changed. With low 8 and perCode 7, code 10 owns entries 14 to 20.
    for (int code = high; code >= low && next < std::size(letters); --code) {
        bool unused = true;
        for (int i = 0; i < perCode; ++i) unused &= map[(code - low) * perCode + i] == NoSymbol;
        if (!unused) continue;
        KeySym pair[2] = {letters[next][0], letters[next][1]};
        XChangeKeyboardMapping(d, code, 2, pair, 1);
        ++next;
    }
    XFree(map);
    // Waits until the server has handled the changes, so that clients started afterwards find the
    // letters.
    XSync(d, False);
    XCloseDisplay(d);
    // False when fewer than three keycodes were free.
    return next == std::size(letters);
}

}  // namespace

// A failure before or at the fork leaves pid at -1. One in the child, such as a program that is
// not found, shows only later as exit code 127. On Linux the death signal follows the thread that
// forked, not the whole process: a child spawned from a short-lived thread dies with that thread.
Process Spawn(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    // Both pointer arrays are built before the fork: the child of a process with several threads
    // must not allocate, as another thread may have held the allocator's lock. They point into the
    // caller's strings.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    Process p;
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (options.stdinPipe && ::pipe2(in, O_CLOEXEC) != 0) return p;
    if (options.stdoutPipe && ::pipe2(out, O_CLOEXEC) != 0) return p;
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int outFd = options.stdoutPipe ? out[1] : OpenOut(options.stdoutPath);
    int errFd = OpenOut(options.stderrPath);
    int inFd = options.stdinPipe ? in[0] : devNull;
    const pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, its death signal would not come. The child
        // then has another parent, and this test catches that.
        if (::getppid() != parent) ::_exit(127);
        // The copies made by dup2 lose close-on-exec and survive the exec, while the originals
        // close there.
        if (::dup2(inFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(127);
        // dup2 of 3 onto itself would change nothing and leave close-on-exec set, so the flag is
        // cleared directly.
        if (options.passFd == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else if (options.passFd >= 0 && ::dup2(options.passFd, 3) < 0) {
            ::_exit(127);
        }
        // The output files were opened before the fork, so their relative paths count from the
        // caller's folder, not from this one.
        if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(127);
        // The signals a terminal leaves at their defaults, whatever runs the tests.
        for (int s : {SIGPIPE, SIGHUP, SIGINT}) ::signal(s, SIG_DFL);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(devNull);
    // With a pipe, outFd is out[1], which is closed just below; closing it here too would close
    // the number twice.
    if (!options.stdoutPipe) ::close(outFd);
    ::close(errFd);
    // The parent gives up the child's ends. If it kept out[1], a reader of stdoutFd would not see
    // the end of the output when the child exits.
    CloseFd(in[0]);
    CloseFd(out[1]);
    if (pid < 0) {
        CloseFd(in[1]);
        CloseFd(out[0]);
        return p;
    }
    p.pid = pid;
    p.stdinFd = in[1];
    p.stdoutFd = out[0];
    return p;
}

// Looks before it checks the clock, so a timeout of 0 still notices a child that has ended. On a
// timeout the child goes on running and the caller decides what to do with it.
std::optional<int> WaitExit(Process& p, Ms timeout)
{
    const auto end = Clock::now() + timeout;
    while (!Reap(p, false)) {
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(Ms(5));
    }
    return p.exitCode;
}

// Reads only the record. A child that has exited still counts as running until Reap has been
// called, which is why the start loops below call it in each round.
bool Running(const Process& p) { return p.pid > 0; }

void Stop(Process& p)
{
    // Done even for a child already reaped, because Reap leaves this descriptor open.
    CloseFd(p.stdoutFd);
    if (p.pid < 0) return;
    ::kill(p.pid, SIGTERM);
    // SIGKILL cannot be caught or ignored, so the blocking Reap after it is used only once the
    // three seconds have passed.
    if (!WaitExit(p, Ms(3000))) {
        ::kill(p.pid, SIGKILL);
        Reap(p, true);
    }
}

// DISPLAY and WAYLAND_DISPLAY are not among the kept names: a child sees the tester's own desktop
// only if the caller passes it in extra.
std::vector<std::string> BaseEnvironment(const std::vector<std::string>& extra)
{
    static const char* const kept[] = {"PATH", "HOME", "USER", "LOGNAME", "TMPDIR", "LANG", "LC_ALL",
                                       "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    std::vector<std::string> env;
    for (const char* name : kept)
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    env.insert(env.end(), extra.begin(), extra.end());
    // A test reads the game's standard error: the game's message box of a
    // fatal error would wait for a click that never comes. Unless asked for.
    const std::string noBox = "VORNADELI_NO_MESSAGE_BOX=";
    // rfind from position 0 is a test for the prefix, so an entry in extra with any value, even an
    // empty one, keeps the default out.
    if (std::none_of(extra.begin(), extra.end(), [&](const std::string& e) { return e.rfind(noBox, 0) == 0; }))
        env.push_back(noBox + "1");
    return env;
}

// Reads the output to its end before waiting for the exit, since a child facing a full pipe would
// block and not finish. One deadline covers both parts. On a timeout exitCode stays -1 and out
// holds what had arrived by then.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env, Ms timeout)
{
    SpawnOptions options;
    options.env = env;
    options.stdoutPipe = true;
    Process p = Spawn(argv, options);
    CommandResult result;
    if (p.pid < 0) return result;
    const auto end = Clock::now() + timeout;
    bool open = true;
    while (open) {
        // Worked out anew in each round, so that a program that keeps writing cannot stretch the
        // deadline.
        auto left = std::chrono::duration_cast<Ms>(end - Clock::now()).count();
        if (left <= 0) break;
        pollfd fd{p.stdoutFd, POLLIN, 0};
        int r = ::poll(&fd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(p.stdoutFd, buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            open = false;
        }
    }
    // What the reading left of the time: with 20000 ms given and the output closed after 150, the
    // exit may take 19850. Never below 0, which still allows one look.
    auto left = std::max<long long>(0, std::chrono::duration_cast<Ms>(end - Clock::now()).count());
    if (auto code = WaitExit(p, Ms(left))) {
        result.exitCode = *code;
    } else {
        ::kill(p.pid, SIGKILL);
        Reap(p, true);
    }
    CloseFd(p.stdoutFd);
    return result;
}

XServer::~XServer() { StopServer(); }

void XServer::StopServer()
{
    // The window manager is a client of the server, so it goes first. Stop does nothing for a
    // process that was not started, which makes this fit for the destructor and for repeated
    // calls.
    Stop(windowManager_);
    Stop(process_);
    display_.clear();
}

bool XServer::Start(std::string& error, const std::string& screen)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    SpawnOptions options;
    options.env = BaseEnvironment({});
    // The server's end of the pipe becomes its descriptor 3, the one named after -displayfd.
    options.passFd = fds[1];
    // Without -noreset the server would start afresh when its last client leaves. The connection
    // that adds the Swedish letters closes before other clients come, and the new keys would go
    // with it.
    process_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, options);
    ::close(fds[1]);
    if (process_.pid < 0) {
        ::close(fds[0]);
        error = "Xvfb could not be started";
        return false;
    }
    // The server writes its display number when it is ready for clients.
    std::string number;
    const auto end = Clock::now() + Ms(30000);
    while (number.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<Ms>(end - Clock::now()).count();
        pollfd fd{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) break;
        char c;
        // If Xvfb exits without answering, read gives 0, because the parent has closed its own
        // write end. The wait then ends at once instead of after 30 seconds.
        if (::read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    ::close(fds[0]);
    // Digits without the newline may be cut short, such as the 1 of 12, so they do not count as a
    // display.
    if (number.empty() || number.find('\n') == std::string::npos) {
        error = "Xvfb did not report a display (is it installed? tools/install-deps.sh --tests)";
        Stop(process_);
        return false;
    }
    // Drops the newline: "99\n" becomes the display ":99".
    number.pop_back();
    display_ = ":" + number;
    if (!AddSwedishLetters(display_)) {
        error = "no keys for the Swedish letters on " + display_;
        StopServer();
        return false;
    }
    return true;
}

bool XServer::StartWindowManager(std::string& error)
{
    SpawnOptions options;
    options.env = BaseEnvironment({"DISPLAY=" + display_});
    windowManager_ = Spawn({"openbox", "--sm-disable"}, options);
    if (windowManager_.pid < 0) {
        error = "openbox could not be started";
        return false;
    }
    // A window manager that has taken over names its check window on the root,
    // but openbox names it before it acts on a window that asks to be mapped:
    // a window mapped in between stays unmapped, and SDL waits for it for
    // ever. So it is ready only once a probe window of ours has been framed
    // (given a parent other than the root) and mapped; a probe that was itself
    // mapped too early is made again.
    ::Display* d = XOpenDisplay(display_.c_str());
    if (!d) {
        error = "cannot connect to " + display_;
        return false;
    }
    const Window root = DefaultRootWindow(d);
    // False creates the atom if nobody has named it yet, so this works before openbox has set the
    // property.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Window probe = 0;
    Clock::time_point probed{};
    bool managing = false;
    const auto end = Clock::now() + Ms(30000);
    // Alternates between two states: without a probe it waits for the check window's name, with
    // one it watches what happens to the probe. An openbox that exits ends the loop early, through
    // the Reap at its foot.
    while (!managing && Running(windowManager_) && Clock::now() < end) {
        if (!probe) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // A property that is not there also gives Success, with a count of 0, so both are
            // tested.
            if (XGetWindowProperty(d, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                    Success &&
                count == 1) {
                probe = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
                XMapWindow(d, probe);
                XSync(d, False);
                probed = Clock::now();
            }
            if (data) XFree(data);
        } else {
            Window rootOf = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            XWindowAttributes a{};
            // IsViewable means that the probe and all its ancestors are mapped, so a frame that is
            // not yet shown does not pass.
            if (XQueryTree(d, probe, &rootOf, &parent, &children, &n) && parent != root &&
                XGetWindowAttributes(d, probe, &a) && a.map_state == IsViewable)
                managing = true;
            if (children) XFree(children);
            // After a second without success the probe is given up. With probe back at 0, the next
            // round makes a new one, which openbox meets as a fresh request.
            if (!managing && Clock::now() - probed > Ms(1000)) {
                XDestroyWindow(d, probe);
                XSync(d, False);
                probe = 0;
            }
        }
        if (!managing) std::this_thread::sleep_for(Ms(20));
        Reap(windowManager_, false);
    }
    // The probe must not stay behind as a window on the display under test.
    if (probe) {
        XDestroyWindow(d, probe);
        XSync(d, False);
    }
    XCloseDisplay(d);
    if (!managing)
        error = "openbox did not take over " + display_ + " (is it installed? tools/install-deps.sh --tests)";
    return managing;
}

bool Compositor::Start(const std::string& module, int width, int height, std::string& error)
{
    // An array and not a pointer to the literal, because mkdtemp writes the chosen name over the
    // X's.
    char folder[] = "/tmp/vornadeli-wl-XXXXXX";
    if (!::mkdtemp(folder)) {
        error = std::string("no runtime folder: ") + std::strerror(errno);
        return false;
    }
    // Set before the steps that can fail, so that StopCompositor, called at the latest by the
    // destructor, removes the folder.
    runtime_ = folder;
    socket_ = "wayland-0";
    const std::string fifo = runtime_ + "/keys";
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        error = "cannot make " + fifo + ": " + std::strerror(errno);
        return false;
    }
    SpawnOptions options;
    options.env = BaseEnvironment({"XDG_RUNTIME_DIR=" + runtime_, "VORNADELI_WESTON_FIFO=" + fifo});
    options.stderrPath = runtime_ + "/weston.log";
    process_ = Spawn({"weston", "--backend=headless-backend.so", "--use-pixman", "--width=" + std::to_string(width),
                      "--height=" + std::to_string(height), "--socket=" + socket_, "--shell=kiosk-shell.so",
                      "--no-config", "--idle-time=0", "--modules=" + module},
                     options);
    if (process_.pid < 0) {
        error = "weston could not be started";
        return false;
    }
    // Ready once its socket is there and the module has opened the FIFO (a
    // write end opened without blocking finds a reader).
    const std::string path = runtime_ + "/" + socket_;
    const auto end = Clock::now() + Ms(30000);
    while (Running(process_) && Clock::now() < end) {
        // Without a reader the open fails at once instead of waiting, and is tried again in the
        // next round. The descriptor that succeeds is kept for Command.
        if (fifo_ < 0) fifo_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifo_ >= 0 && ::access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(Ms(10));
        Reap(process_, false);
    }
    // The log is read before StopCompositor, which removes the folder it lies in.
    error = "weston did not start (are weston and libweston-10-dev installed? tools/install-deps.sh --tests): " +
            ReadText(runtime_ + "/weston.log");
    StopCompositor();
    return false;
}

// Sends the line and its newline in one write. The FIFO is open without blocking, so a full one
// gives false rather than a wait.
bool Compositor::Command(const std::string& line)
{
    const std::string text = line + "\n";
    return fifo_ >= 0 && ::write(fifo_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool Compositor::Type(const std::vector<int>& codes)
{
    for (int code : codes) {
        // 1 presses the key and 0 releases it.
        if (!Command("key " + std::to_string(code) + " 1") || !Command("key " + std::to_string(code) + " 0"))
            return false;
        // As a typist would: the client takes each key before the next.
        std::this_thread::sleep_for(Ms(15));
    }
    return true;
}

std::optional<Page> Compositor::Shot(std::string& why)
{
    // Each picture has a number of its own, so a file left from an earlier shot cannot be taken
    // for this one.
    const std::string path = runtime_ + "/shot-" + std::to_string(++shots_);
    if (!Command("shot " + path)) {
        why = "weston takes no commands";
        return std::nullopt;
    }
    // The wait ends as soon as the name exists; the two size tests below decide whether what was
    // read is a whole picture.
    const auto end = Clock::now() + Ms(5000);
    while (::access(path.c_str(), F_OK) != 0 && Clock::now() < end) std::this_thread::sleep_for(Ms(2));
    const std::string data = ReadText(path);
    ::unlink(path.c_str());
    std::uint32_t size[2] = {0, 0};
    if (data.size() < sizeof size) {
        why = "weston gave no pixels";
        return std::nullopt;
    }
    std::memcpy(size, data.data(), sizeof size);
    // Two 32-bit numbers, width and height, come before four bytes for each pixel: 720 x 348 makes
    // 8 + 1002240 = 1002248 bytes. The cast makes the product a size_t, so that a large size does
    // not wrap at 32 bits.
    if (data.size() != sizeof size + static_cast<std::size_t>(size[0]) * size[1] * 4) {
        why = "weston gave a short picture";
        return std::nullopt;
    }
    const char* pixels = data.data() + sizeof size;
    return SamplePage(static_cast<int>(size[0]), static_cast<int>(size[1]),
                      [&](int x, int y) {
                          std::uint32_t v;
                          const std::size_t at = static_cast<std::size_t>(y) * size[0] + static_cast<std::size_t>(x);
                          // Copied rather than read through a pointer, as the bytes of a string
                          // need not be aligned for a 32-bit number. The mask then leaves the
                          // 0xRRGGBB that SamplePage expects.
                          std::memcpy(&v, pixels + at * 4, 4);
                          return v & 0xFFFFFFu;
                      },
                      why);
}

void Compositor::StopCompositor()
{
    if (fifo_ >= 0) ::close(fifo_);
    fifo_ = -1;
    // Weston is stopped before its folder is removed, since its socket, log and FIFO lie there.
    Stop(process_);
    if (!runtime_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
    runtime_.clear();
}

bool XdoTool(const std::string& display, const std::vector<std::string>& args, std::string& error)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = RunCommand(argv, BaseEnvironment({"DISPLAY=" + display}), Ms(20000));
    if (r.exitCode == 0) return true;
    error = "xdotool";
    for (const auto& a : args) error += " " + a;
    // A negative code means that RunCommand got no exit status, because the time ran out or the
    // program could not be started.
    error += r.exitCode < 0 ? ": no answer" : ": exit code " + std::to_string(r.exitCode);
    return false;
}

unsigned long FindWindow(const std::string& display, const std::string& name, Ms timeout)
{
    // Keys sent before the window is mapped are lost: wait until it is visible.
    CommandResult r = RunCommand({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + name + "$"},
                                 BaseEnvironment({"DISPLAY=" + display}), timeout);
    if (r.exitCode != 0) return 0;
    // xdotool prints one window number to a line; strtoul stops at the first newline and so takes
    // the first match.
    return std::strtoul(r.out.c_str(), nullptr, 10);
}

// The largest 4:3 rectangle that fits, centred. 1920 x 1080 is wider than 4:3 and gives 1440 x
// 1080 at x 240; 600 x 800 is narrower and gives 600 x 450 at y 175.
Rect PictureIn(int w, int h)
{
    Rect r{};
    if (w * 3 >= h * 4) {
        r.h = h;
        r.w = h * 4 / 3;
    } else {
        r.w = w;
        r.h = w * 3 / 4;
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

bool SameOutside(const Page& a, const Page& b, const std::vector<Rect>& masks)
{
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            bool masked = false;
            // Left and top edges belong to a mask, x + w and y + h do not: a mask at 20 with width
            // 10 covers 20 to 29.
            for (const auto& m : masks) masked |= x >= m.x && x < m.x + m.w && y >= m.y && y < m.y + m.h;
            const std::size_t at = static_cast<std::size_t>(y * ScreenWidth + x);
            if (!masked && a[at] != b[at]) return false;
        }
    return true;
}

WindowView::~WindowView() { Close(); }

void WindowView::Close()
{
    if (display_) XCloseDisplay(static_cast<::Display*>(display_));
    display_ = nullptr;
}

bool WindowView::Open(const std::string& display, unsigned long window)
{
    Close();
    // The handler holds for the whole process, not for this connection alone. It is set before the
    // first request about the window, which may already be gone.
    XSetErrorHandler(NoteError);
    display_ = XOpenDisplay(display.c_str());
    window_ = window;
    return display_ != nullptr && Exists();
}

// Also refreshes width_ and height_, and Shot relies on that: a window resized since the last look
// is read at its present size. Both keep their old values when the answer is false.
bool WindowView::Exists()
{
    auto* d = static_cast<::Display*>(display_);
    if (!d) return false;
    XWindowAttributes a{};
    int errors = xErrors;
    Status ok = XGetWindowAttributes(d, window_, &a);
    if (!ok || xErrors != errors || a.map_state != IsViewable) return false;
    width_ = a.width;
    height_ = a.height;
    return true;
}

std::optional<Page> WindowView::Shot(std::string& why)
{
    auto* d = static_cast<::Display*>(display_);
    if (!Exists()) {
        why = "the window is not shown";
        return std::nullopt;
    }
    // The window can still go between Exists and the reading of its pixels, so the error count is
    // compared once more after XSync has brought in late errors.
    int errors = xErrors;
    XImage* image = XGetImage(d, window_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                              AllPlanes, ZPixmap);
    XSync(d, False);
    if (!image || xErrors != errors) {
        if (image) XDestroyImage(image);
        why = "the window's pixels could not be read";
        return std::nullopt;
    }
    // Shifts the mask down to bit 0 and stretches the value to 0 to 255. With mask 0xF800, pixel
    // 0x8000 becomes 16 of 31, which gives 131. An empty mask must be turned away first, as the
    // loop would not end on it.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) return 0ul;
        while ((mask & 1) == 0) {
            mask >>= 1;
            pixel >>= 1;
        }
        return (pixel & mask) * 255 / mask;
    };
    std::optional<Page> page = SamplePage(
        width_, height_,
        [&](int x, int y) {
            unsigned long v = XGetPixel(image, x, y);
            return static_cast<std::uint32_t>(channel(v, image->red_mask) << 16 | channel(v, image->green_mask) << 8 |
                                              channel(v, image->blue_mask));
        },
        why);
    // Only now, because the function given to SamplePage reads from the image.
    XDestroyImage(image);
    return page;
}

std::optional<Page> SamplePage(int w, int h, const std::function<std::uint32_t(int, int)>& rgb, std::string& why)
{
    const Rect pic = PictureIn(w, h);
    Page page{};
    int unclear = 0;
    for (int y = 0; y < ScreenHeight; ++y) {
        const int py = pic.y + static_cast<int>((2LL * y + 1) * pic.h / (2 * ScreenHeight));
        for (int x = 0; x < ScreenWidth; ++x) {
            const int px = pic.x + static_cast<int>((2LL * x + 1) * pic.w / (2 * ScreenWidth));
            const std::uint32_t v = rgb(px, py);
            const unsigned r = v >> 16 & 255, g = v >> 8 & 255, b = v & 255;
            // All three channels must agree. Greys between the limits are unclear, and so is a
            // pure red, with one channel high and two low.
            bool white = r > 191 && g > 191 && b > 191, black = r < 64 && g < 64 && b < 64;
            if (!white && !black) ++unclear;
            page[static_cast<std::size_t>(y * ScreenWidth + x)] = white ? 1 : 0;
        }
    }
    // The whole page is sampled before giving up, so that the reason tells how many samples were
    // unclear.
    if (unclear > 0) {
        why = std::to_string(unclear) + " samples neither black nor white";
        return std::nullopt;
    }
    return page;
}

bool WindowView::SendClose()
{
    auto* d = static_cast<::Display*>(display_);
    if (!d) return false;
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // As a window manager does: only a window that takes part in the protocol
    // gets the message.
    Atom* list = nullptr;
    int count = 0;
    bool takesPart = false;
    if (XGetWMProtocols(d, window_, &list, &count)) {
        for (int i = 0; i < count; ++i) takesPart |= list[i] == deleteWindow;
        XFree(list);
    }
    if (!takesPart) return false;
    XEvent e{};
    // The message follows the WM_PROTOCOLS form: 32-bit items, first the protocol's atom, then a
    // time.
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(deleteWindow);
    e.xclient.data.l[1] = CurrentTime;
    int errors = xErrors;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(d, window_, False, NoEventMask, &e);
    XSync(d, False);
    return xErrors == errors;
}

std::string ReadText(const std::string& path)
{
    // In one read where the size is known (a picture of several megabytes);
    // piece by piece for what has none (/proc).
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > 0) {
        std::string text(static_cast<std::size_t>(size), '\0');
        in.read(text.data(), static_cast<std::streamsize>(size));
        // Cut to what was really read, in case the file shrank after its size was taken.
        text.resize(static_cast<std::size_t>(in.gcount()));
        return text;
    }
    // A file that cannot be opened ends up here too and gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace xsession
