// Real processes under a virtual X server: the server itself, the game in its
// window, xdotool for the keys, and screenshots of the window turned back into
// pages. Used by the end-to-end tests and by the benchmarks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/graph.h"

namespace xsession {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

struct Process {
    pid_t pid = -1;     // -1 once the child has been reaped
    int stdinFd = -1;   // the write end of the child's standard input, when asked for
    int stdoutFd = -1;  // the read end of the child's standard output, when asked for
    int exitCode = -1;  // after the child was reaped: its code, or 128 + the signal
};

struct SpawnOptions {
    std::vector<std::string> env;  // the whole environment, NAME=VALUE
    std::string dir;               // working directory; empty: unchanged
    std::string stdoutPath;        // empty: /dev/null
    std::string stderrPath;        // empty: /dev/null
    bool stdinPipe = false;        // false: standard input is /dev/null
    bool stdoutPipe = false;       // overrides stdoutPath
    int passFd = -1;               // handed to the child as its descriptor 3
};

// Starts a program. The child is killed when the process that started it
// dies, so that no test leaves a process behind, whatever happens to it.
Process Spawn(const std::vector<std::string>& argv, const SpawnOptions& options);
// The exit code (128 + the signal for a killed child), or nothing when the
// child is still running after the timeout.
std::optional<int> WaitExit(Process& p, Ms timeout);
bool Running(const Process& p);
// SIGTERM, a bounded wait, then SIGKILL; reaps the child.
void Stop(Process& p);

// The current environment's variables that a child should see (PATH, HOME,
// the sanitizers' options), plus the ones given, and VORNADELI_NO_MESSAGE_BOX=1
// unless it is given.
std::vector<std::string> BaseEnvironment(const std::vector<std::string>& extra);

struct CommandResult {
    int exitCode = -1;  // -1: it did not finish in time
    std::string out;
};
CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env, Ms timeout);

// An Xvfb server on a display number of its own choosing, stopped when this
// object goes.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();
    // False, with the reason, when the server could not be started.
    bool Start(std::string& error, const std::string& screen = "1600x1200x24");
    const std::string& Display() const { return display_; }
    // Starts Debian's openbox on the server and waits until it manages
    // windows; false, with the reason, when it did not come.
    bool StartWindowManager(std::string& error);
    void StopServer();

private:
    Process process_;
    Process windowManager_;
    std::string display_;
};

// Debian's weston with its headless backend (pixman, drawn on the CPU), as
// the Wayland compositor of a test. The kiosk shell makes every client window
// fill the output. The headless backend has no seat: the module
// weston_seat.c gives it a keyboard, typed through a FIFO, and hands out the
// output's pixels.
class Compositor {
public:
    Compositor() = default;
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    ~Compositor() { StopCompositor(); }
    // module: the built weston_seat module.
    bool Start(const std::string& module, int width, int height, std::string& error);
    // The XDG_RUNTIME_DIR of its socket (a short path of its own: a socket's
    // path has at most 107 bytes) and the socket's name, WAYLAND_DISPLAY.
    const std::string& Runtime() const { return runtime_; }
    const std::string& Socket() const { return socket_; }
    // Presses and releases the keys with these evdev codes, one after the other.
    bool Type(const std::vector<int>& codes);
    // The page shown on the output, as WindowView::Shot gives it.
    std::optional<Page> Shot(std::string& why);
    void StopCompositor();

private:
    bool Command(const std::string& line);
    Process process_;
    std::string runtime_, socket_;
    int fifo_ = -1;
    int shots_ = 0;
};

// The key presses of one step, sent with xdotool to the window that has the
// focus, exactly as a player's keyboard would: "type TEXT" or "key NAME...".
bool XdoTool(const std::string& display, const std::vector<std::string>& args, std::string& error);

// Waits, within the timeout, for a visible window with this exact name; 0
// when none came.
unsigned long FindWindow(const std::string& display, const std::string& name, Ms timeout);

// A connection of our own to the server, to look at a window's pixels.
class WindowView {
public:
    WindowView() = default;
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;
    ~WindowView();
    bool Open(const std::string& display, unsigned long window);
    // Xlib ends the process when the server of an open connection goes away:
    // close the view first.
    void Close();
    // The page shown in the window, sampled at the centre of every page
    // pixel's footprint in the 4:3 picture; nothing (with the reason) when the
    // window is gone or a sample is neither black nor white.
    std::optional<Page> Shot(std::string& why);
    // The window manager's close button: WM_DELETE_WINDOW sent to the window.
    bool SendClose();
    bool Exists();
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    int width_ = 0, height_ = 0;
};

// The 4:3 picture inside a window of w x h, as the window backend places it.
struct Rect {
    int x, y, w, h;
};
Rect PictureIn(int w, int h);

// Whether two pages light the same pixels outside the masked rectangles
// (page coordinates).
bool SameOutside(const Page& a, const Page& b, const std::vector<Rect>& masks);

// The page shown in a w x h picture whose pixels rgb gives (0xRRGGBB),
// sampled at the centre of every page pixel's footprint in the 4:3 picture;
// nothing (with the reason) when a sample is neither black nor white.
std::optional<Page> SamplePage(int w, int h, const std::function<std::uint32_t(int, int)>& rgb, std::string& why);

std::string ReadText(const std::string& path);

}  // namespace xsession
