// The window backend: shows the visible page in an SDL2 window, turns key
// events into the game's key codes, and supplies the clock and the pause.

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/sdl/error_box.h"
#include "ui/sdl/picture.h"

// Xlib (through SDL_syswm.h) last: its macros must not reach the headers above.
#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

namespace {

// How long an empty poll waits for the next event. Returning at once makes
// waiting spin a whole core; the wait ends as soon as a key comes.
constexpr Uint32 PollWaitMs = 50;

struct GameWindow {
    SDL_Window* window = nullptr;
    // The window's own surface takes the page (no GPU driver is loaded); where
    // a display driver has none, SDL's renderer shows a texture of the same
    // pixels instead.
    bool ownSurface = false;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    picture::Layout layout;           // the page laid out for the target's size
    Uint32 format = 0;                // the pixel format the greys were made for
    picture::Greys greys{};
    int shownPage = -1;
    std::uint64_t shownGeneration = 0;
    bool redraw = true;  // everything must be converted and shown again
    std::deque<std::uint8_t> keys;
    std::string notice;      // shown over the visible page while not empty
    bool waiting = false;    // in a wait for the world outside: a close is only noted
    bool closeAsked = false;
};
GameWindow win;

// The timing log of the benchmarks: with VORNADELI_TIMING=FILE the backend
// writes a line "key NS" when it takes a key event and "frame NS PAGE ROWS"
// when a frame has been shown (ROWS: the window rows pushed), NS on the
// monotonic clock in nanoseconds. Off (the default), it costs one test per
// key event and per frame shown.
int timingLog = -1;

std::string timingPath;

// The one line that says the timing log is not written, and why.
void TimingFailed(const std::string& why)
{
    BackendErrorOut("vornadeli: timing log " + timingPath + ": " + why + "; no timings are written\n");
}

// Opens the timing log. Only a regular file is written: a FIFO nobody reads
// would keep the window from appearing, and a device or anything else that
// is not a file is not emptied or written to; the file is emptied only once
// it is open for writing and known to be one.
void OpenTimingLog(const std::string& path)
{
    timingPath = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (const char* what = NotAFile(info.st_mode)) return TimingFailed(what);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return TimingFailed(std::string("cannot open: ") + std::strerror(errno));
    if (::fstat(fd, &info) != 0 || NotAFile(info.st_mode)) {
        ::close(fd);
        return TimingFailed(NotAFile(info.st_mode) ? NotAFile(info.st_mode) : "cannot open");
    }
    if (::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        return TimingFailed(std::string("cannot write: ") + std::strerror(error));
    }
    timingLog = fd;
}

void Timing(const char* what, int page = -1, int rows = 0)
{
    if (timingLog < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    int n = page < 0 ? std::snprintf(line, sizeof line, "%s %lld\n", what, ns)
                     : std::snprintf(line, sizeof line, "%s %lld %d %d\n", what, ns, page, rows);
    if (n > 0) {
        if (int error = WriteWhole(timingLog, std::string_view(line, static_cast<std::size_t>(n)))) {
            ::close(timingLog);
            timingLog = -1;
            TimingFailed(std::string("cannot write: ") + std::strerror(error));
        }
    }
}

void MakeGreys(Uint32 format)
{
    if (format == win.format) return;
    SDL_PixelFormat* f = SDL_AllocFormat(format);
    if (!f) return;
    for (int v = 0; v < 256; ++v) {
        const auto level = static_cast<Uint8>(v);
        win.greys.table[v] = SDL_MapRGB(f, level, level, level);
    }
    picture::ComputedGreys(win.greys, f->BytesPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    SDL_FreeFormat(f);
    win.format = format;
}

// Lays the page out for a target of w x h; true when that changed anything.
bool LayOutFor(int w, int h)
{
    if (w == win.layout.width && h == win.layout.height) return false;
    win.layout = picture::LayOut(w, h);
    return true;
}

// SDL's renderer in place of the window's surface: its software driver,
// unless the user asked for another with SDL_RENDER_DRIVER; any driver where
// that one cannot draw on this window.
bool UseRenderer()
{
    if (win.texture) SDL_DestroyTexture(win.texture);
    win.texture = nullptr;
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    win.ownSurface = false;
    win.layout = {};
    win.format = 0;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) {
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    }
    return win.renderer != nullptr;
}

// The size the window really has. A window made full screen where no window
// manager acts on it keeps its size, while SDL takes it for the screen's.
void RealWindowSize(int& w, int& h)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // Xlib is the one SDL itself has loaded; the game does not link it.
    static auto* getGeometry = [] {
        void* xlib = SDL_LoadObject("libX11.so.6");
        return xlib ? reinterpret_cast<decltype(&XGetGeometry)>(SDL_LoadFunction(xlib, "XGetGeometry")) : nullptr;
    }();
    if (!getGeometry) return;
    ::Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (getGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth)) {
        w = std::min(w, static_cast<int>(width));
        h = std::min(h, static_cast<int>(height));
    }
#else
    (void)w;
    (void)h;
#endif
}

// Converts page rows top to bottom (all of them, with the borders, when full)
// into the window's surface and pushes the rectangle that changed. Gives the
// window rows pushed, or -1.
int PresentOnSurface(const Page& page, bool full, int top, int bottom)
{
    SDL_Surface* s = SDL_GetWindowSurface(win.window);
    if (!s || (s->format->BytesPerPixel != 2 && s->format->BytesPerPixel != 4)) return -1;
    int w = s->w, h = s->h;
    RealWindowSize(w, h);
    full |= LayOutFor(w, h);
    full |= s->format->format != win.format;
    MakeGreys(s->format->format);
    if (full) {
        top = 0;
        bottom = ScreenHeight - 1;
    }
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return -1;
    const picture::Target target{s->pixels, s->pitch, s->format->BytesPerPixel};
    if (full) picture::PaintBorders(win.layout, target, win.greys);
    picture::Rect r = picture::Convert(win.layout, page, top, bottom, target, win.greys);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (full) return SDL_UpdateWindowSurface(win.window) == 0 ? s->h : -1;
    SDL_Rect rect{r.x, r.y, r.w, r.h};
    if (r.w <= 0) return 0;
    return SDL_UpdateWindowSurfaceRects(win.window, &rect, 1) == 0 ? r.h : -1;
}

// The same through SDL's renderer: the converted pixels go into a texture of
// the window's size, which is then copied whole.
int PresentWithRenderer(const Page& page, bool full, int top, int bottom)
{
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(win.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return -1;
    if (LayOutFor(w, h) || !win.texture) {
        if (win.texture) SDL_DestroyTexture(win.texture);
        win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!win.texture) return -1;
        full = true;
    }
    MakeGreys(SDL_PIXELFORMAT_ARGB8888);
    if (full) {
        top = 0;
        bottom = ScreenHeight - 1;
    }
    void* pixels;
    int pitch;
    if (full) {
        if (SDL_LockTexture(win.texture, nullptr, &pixels, &pitch) != 0) return -1;
        const picture::Target target{pixels, pitch, 4};
        picture::PaintBorders(win.layout, target, win.greys);
        picture::Convert(win.layout, page, top, bottom, target, win.greys);
        SDL_UnlockTexture(win.texture);
    } else {
        int first, last;
        picture::TargetRows(win.layout, top, bottom, first, last);
        const picture::Rect& p = win.layout.picture;
        SDL_Rect band{p.x, first, p.w, last - first + 1};
        if (first <= last && p.w > 0) {
            if (SDL_LockTexture(win.texture, &band, &pixels, &pitch) != 0) return -1;
            picture::Convert(win.layout, page, top, bottom, {pixels, pitch, 4, p.x, first}, win.greys);
            SDL_UnlockTexture(win.texture);
        }
    }
    SDL_RenderCopy(win.renderer, win.texture, nullptr, nullptr);
    SDL_RenderPresent(win.renderer);
    return h;
}

void Present()
{
    int visible = surface.visualPage;
    std::uint64_t generation = surface.generation[static_cast<std::size_t>(visible)];
    if (!win.redraw && visible == win.shownPage && generation == win.shownGeneration) return;

    // Only the rows that changed since this page was last shown are converted
    // and pushed.
    // A new page gets all its rows, a window that must be painted again (new
    // size, exposed, full screen) the borders round the picture too.
    int top = 0, bottom = ScreenHeight - 1;
    bool changed = TakeChangedRows(visible, top, bottom);
    bool full = win.redraw;
    if (visible != win.shownPage) {
        top = 0;
        bottom = ScreenHeight - 1;
        changed = true;
    }
    // A notice is laid over a copy of the page, shown whole.
    static Page withNotice;
    if (!win.notice.empty()) {
        withNotice = surface.pages[static_cast<std::size_t>(visible)];
        DrawNotice(withNotice, win.notice);
        top = 0;
        bottom = ScreenHeight - 1;
        changed = true;
    }
    if (full || changed) {
        const Page& page = win.notice.empty() ? surface.pages[static_cast<std::size_t>(visible)] : withNotice;
        int rows = -1;
        if (win.ownSurface) {
            rows = PresentOnSurface(page, full, top, bottom);
            // A window that has lost its surface goes on with the renderer.
            if (rows < 0 && !SDL_GetWindowSurface(win.window) && UseRenderer()) full = true;
        }
        if (!win.ownSurface && win.renderer) rows = PresentWithRenderer(page, full, top, bottom);
        if (rows < 0) {
            win.redraw = true;  // shown whole at the next frame
            return;
        }
        Timing("frame", visible, rows);
    }
    win.shownPage = visible;
    win.shownGeneration = generation;
    win.redraw = false;
}

void PushExtended(std::uint8_t scan)
{
    win.keys.push_back(0);
    win.keys.push_back(scan);
}

// PC scan codes of the keys that have no character.
int ScanCode(SDL_Keycode key, Uint16 mod)
{
    if (key >= SDLK_F1 && key <= SDLK_F10) return 59 + static_cast<int>(key - SDLK_F1);
    bool numLock = (mod & KMOD_NUM) != 0;
    switch (key) {
    case SDLK_F11: return 133;
    case SDLK_F12: return 134;
    case SDLK_HOME: return 71;
    case SDLK_UP: return 72;
    case SDLK_PAGEUP: return 73;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_END: return 79;
    case SDLK_DOWN: return 80;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    default: break;
    }
    // The keypad without Num Lock works as the cursor keys.
    if (!numLock) {
        switch (key) {
        case SDLK_KP_7: return 71;
        case SDLK_KP_8: return 72;
        case SDLK_KP_9: return 73;
        case SDLK_KP_4: return 75;
        case SDLK_KP_6: return 77;
        case SDLK_KP_1: return 79;
        case SDLK_KP_2: return 80;
        case SDLK_KP_3: return 81;
        case SDLK_KP_0: return 82;
        case SDLK_KP_PERIOD: return 83;
        default: break;
        }
    }
    return -1;
}

void KeyDown(const SDL_KeyboardEvent& e)
{
    SDL_Keycode key = e.keysym.sym;
    Uint16 mod = e.keysym.mod;
    bool alt = (mod & KMOD_ALT) != 0, ctrl = (mod & KMOD_CTRL) != 0;
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) {
        if (!e.repeat) {
            bool full = (SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            win.redraw = true;
        }
        return;
    }
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: win.keys.push_back(13); return;
    case SDLK_ESCAPE: win.keys.push_back(27); return;
    case SDLK_BACKSPACE: win.keys.push_back(8); return;
    case SDLK_TAB: win.keys.push_back(9); return;
    default: break;
    }
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
        win.keys.push_back(static_cast<std::uint8_t>(key - SDLK_a + 1));
        return;
    }
    int scan = ScanCode(key, mod);
    if (scan >= 0) PushExtended(static_cast<std::uint8_t>(scan));
    // Keys with a character arrive as text input.
}

void Handle(const SDL_Event& e)
{
    // While the game waits for the world outside, the caller ends the wait
    // and the program.
    if (win.waiting && (e.type == SDL_QUIT ||
                        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))) {
        win.closeAsked = true;
        return;
    }
    switch (e.type) {
    case SDL_QUIT:
        // Closing the window is a quit: graphics closed, no farewell, code 1.
        CloseGraph();
        StopProgram(1);
    case SDL_KEYDOWN:
        Timing("key");
        KeyDown(e.key);
        break;
    case SDL_TEXTINPUT:
        if ((SDL_GetModState() & KMOD_CTRL) == 0)
            for (char c : Utf8ToCp437(e.text.text)) win.keys.push_back(static_cast<std::uint8_t>(c));
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: win.redraw = true; break;
        case SDL_WINDOWEVENT_CLOSE:
            // The close button ends the program itself, whether SDL also
            // makes a quit of it or not (SDL_QUIT_ON_LAST_WINDOW_CLOSE).
            CloseGraph();
            StopProgram(1);
        default: break;
        }
        break;
    case SDL_RENDER_DEVICE_RESET:
        // The renderer's textures are gone with the device.
        win.texture = nullptr;
        win.layout = {};
        win.redraw = true;
        break;
    case SDL_RENDER_TARGETS_RESET: win.redraw = true; break;
    default: break;
    }
}

void Drain()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
}

// Waits at most timeoutMs for an event and handles everything that came.
void WaitForEvents(int timeoutMs)
{
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeoutMs)) {
        Handle(e);
        Drain();
    }
}

// While SDL waits for events it has a key or other event it queues wake the
// wait with a message that it sends the window over a second connection to
// the X server. When the program ends on such a key, the window can be gone
// before the server gets to that message; the server answers BadWindow, and
// Xlib's default handler would end the program then and there with a report
// on standard error. That error is let go; any other takes its usual course.
// (Xlib is the one SDL loads; the game does not link it.)
XErrorHandler defaultXError = nullptr;

int XError(Display* display, XErrorEvent* e)
{
    if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
    return defaultXError ? defaultXError(display, e) : 0;
}

void LetLateWakeUpsGo()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    void* xlib = SDL_LoadObject("libX11.so.6");
    auto set = xlib ? reinterpret_cast<decltype(&XSetErrorHandler)>(SDL_LoadFunction(xlib, "XSetErrorHandler"))
                    : nullptr;
    if (set) defaultXError = set(XError);
}

// A connection to the X server that is lost (the server ended, or the
// window killed with xkill) ends the program in Xlib: it says so on standard
// error and exits with code 1. A print job that runs then is stopped first
// and its report kept, with the line that says so, as when the window is
// closed; the job's wait cannot be returned to, as Xlib ends the program
// when this handler returns. A process that SDL has forked to show a message
// box ends at once instead: the exit handlers of the game, run there, would
// wait for threads that only the game has.
XIOErrorHandler defaultXIOError = nullptr;
pid_t gameProcess = 0;

int DisplayLost(Display* display)
{
    if (::getpid() != gameProcess) ::_exit(1);
    BreakOffPrintJob();
    return defaultXIOError ? defaultXIOError(display) : 0;
}

void NoticeLostDisplay()
{
    void* xlib = SDL_LoadObject("libX11.so.6");
    auto set = xlib ? reinterpret_cast<decltype(&XSetIOErrorHandler)>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"))
                    : nullptr;
    if (!set) return;
    gameProcess = ::getpid();
    XIOErrorHandler previous = set(DisplayLost);
    if (previous != DisplayLost) defaultXIOError = previous;
}

// Whether a Wayland compositor could be reached at all: the display library
// finds its socket through XDG_RUNTIME_DIR unless it is handed one, and says
// so on standard error when it cannot, beside the game's own message.
bool WaylandReachable()
{
    const char* socket = std::getenv("WAYLAND_SOCKET");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return (socket && *socket) || (display && display[0] == '/') || (runtime && runtime[0] == '/');
}

// A window of an X display whose visual SDL's window surface cannot take (a
// display 30 bits deep) is made again on a visual of 24 bits, or of 32, that
// the display offers beside it, so that no GPU renderer is needed there
// either. True when there is a new window.
bool RemakeOnPlainVisual(int width, int height)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    static auto* match = [] {
        void* xlib = SDL_LoadObject("libX11.so.6");
        return xlib ? reinterpret_cast<decltype(&XMatchVisualInfo)>(SDL_LoadFunction(xlib, "XMatchVisualInfo"))
                    : nullptr;
    }();
    if (!match) return false;
    Display* display = info.info.x11.display;
    XVisualInfo visual{};
    bool found = false;
    for (int depth : {24, 32})
        if (!found && match(display, DefaultScreen(display), depth, TrueColor, &visual)) found = true;
    if (!found) return false;
    const std::string id = std::to_string(visual.visualid);
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id.c_str());
    SDL_Window* window = SDL_CreateWindow("Vornadeli", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE);
    SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
    if (!window) return false;
    SDL_DestroyWindow(win.window);
    win.window = window;
    return true;
#else
    (void)width;
    (void)height;
    return false;
#endif
}

// The names in a comma-separated list of drivers.
std::vector<std::string> DriverNames(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (true) {
        std::size_t comma = list.find(',', at);
        std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) return names;
        at = comma + 1;
    }
}

// Whether the Wayland compositor that SDL would connect to answers, asked
// before SDL is: SDL 2.26 crashes in SDL_Init when the compositor hangs up at
// once. The question is the display's sync request (object 1, request 0, a
// new object 2), asked on a connection of its own; a compositor that closes
// the connection before any answer hangs up. One that cannot be reached, or
// does not answer within a second, is left to SDL as it is.
// A connection handed down in WAYLAND_SOCKET can be used only once, by SDL:
// it is not asked.
bool WaylandAnswers(std::string& why)
{
    const char* socketFd = std::getenv("WAYLAND_SOCKET");
    if (socketFd && *socketFd) return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string name = display && *display ? display : "wayland-0";
    if (name[0] != '/') {
        if (!runtime || runtime[0] != '/') return true;
        name = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) return true;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    bool answers = true;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
        ssize_t sent = ::send(fd, sync, sizeof sync, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        char reply[64];
        if (sent != static_cast<ssize_t>(sizeof sync)) {
            answers = false;
        } else if (::poll(&p, 1, 1000) > 0) {
            ssize_t n = ::recv(fd, reply, sizeof reply, MSG_DONTWAIT);
            answers = n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
        }
        if (!answers) why = "the Wayland compositor at " + name + " hung up at once";
    }
    ::close(fd);
    return answers;
}

}  // namespace

bool BackendOpen(std::string& error)
{
    // An empty setting is no setting. Without one SDL quietly falls back to
    // an invisible off-screen driver when no display can be reached: the
    // game asks for a real display. A Wayland compositor that hangs up at
    // once would make SDL crash; it is left out, or refused where the user
    // asked for it alone.
    if (const char* set = std::getenv("SDL_VIDEODRIVER"); set && !*set) ::unsetenv("SDL_VIDEODRIVER");
    std::optional<std::string> chosen;
    if (const char* set = std::getenv("SDL_VIDEODRIVER")) chosen = set;
    std::string drivers = chosen ? *chosen : WaylandReachable() ? "x11,wayland" : "x11";
    std::vector<std::string> names = DriverNames(drivers);
    if (std::string why; std::erase(names, "wayland") > 0 && !WaylandAnswers(why)) {
        drivers.clear();
        for (const std::string& n : names) drivers += (drivers.empty() ? "" : ",") + n;
        BackendErrorOut("vornadeli: " + why + (drivers.empty() ? "" : "; it is not used") + "\n");
        if (drivers.empty()) return false;
        if (chosen) ::setenv("SDL_VIDEODRIVER", drivers.c_str(), 1);
    }
    if (!chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // The window's own surface is filled by this backend; SDL would otherwise
    // show it through a GPU renderer (SDL_FRAMEBUFFER_ACCELERATION still
    // decides where the user set it).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    LetLateWakeUpsGo();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // The driver the user asked for, and what SDL says of it, beside the
        // refusal of the text screen.
        if (chosen) BackendErrorOut("vornadeli: SDL_VIDEODRIVER=" + *chosen + ": " + SDL_GetError() + "\n");
        return false;
    }
    NoticeLostDisplay();
    if (const char* log = std::getenv("VORNADELI_TIMING"); log && *log && timingLog < 0) OpenTimingLog(log);

    int width = 1440, height = 1080;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        height = std::min(height, usable.h * 9 / 10);
        width = std::min(height * 4 / 3, usable.w * 9 / 10);
        height = width * 3 / 4;
    }
    width = std::max(width, 720);
    height = std::max(height, 540);
    win = GameWindow{};
    win.window = SDL_CreateWindow("Vornadeli", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_RESIZABLE);
    if (!win.window) {
        error = SDL_GetError();
        SDL_Quit();
        return false;
    }
    // The window's own surface needs no GPU driver; without one, SDL's
    // renderer.
    auto ownSurface = [] {
        SDL_Surface* own = SDL_GetWindowSurface(win.window);
        return own && (own->format->BytesPerPixel == 2 || own->format->BytesPerPixel == 4);
    };
    win.ownSurface = ownSurface();
    if (!win.ownSurface && RemakeOnPlainVisual(width, height)) win.ownSurface = ownSurface();
    if (!win.ownSurface && !UseRenderer()) {
        error = SDL_GetError();
        BackendClose();
        return false;
    }
    SDL_StartTextInput();
    // Nothing is shown yet: the first frame is the one the game draws before
    // it first waits for a key, so no blank page flashes up before it.
    return true;
}

void BackendClose()
{
    if (win.texture) SDL_DestroyTexture(win.texture);
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) SDL_DestroyWindow(win.window);
    win = GameWindow{};
    SDL_Quit();
    if (timingLog >= 0) ::close(timingLog);
    timingLog = -1;
}

bool BackendKeyPressed()
{
    if (!win.window) return false;
    Present();
    Drain();
    if (win.keys.empty()) WaitForEvents(PollWaitMs);
    if (win.redraw) Present();
    return !win.keys.empty();
}

std::uint8_t BackendReadKey()
{
    while (win.keys.empty()) {
        if (!win.window) return 0;
        Present();
        WaitForEvents(100);
    }
    std::uint8_t key = win.keys.front();
    win.keys.pop_front();
    return key;
}

void BackendDropKeys()
{
    if (!win.window) return;
    Drain();
    win.keys.clear();
}

void BackendShowStatus(std::string_view utf8)
{
    if (win.window) SDL_SetWindowTitle(win.window, utf8.empty() ? "Vornadeli" : std::string(utf8).c_str());
}

// Keys typed during the pause stay queued; the window stays alive.
void BackendDelay(int milliseconds)
{
    if (!win.window) {
        SDL_Delay(static_cast<Uint32>(std::max(milliseconds, 0)));
        return;
    }
    Present();
    Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(milliseconds, 0));
    while (true) {
        Uint64 now = SDL_GetTicks64();
        if (now >= end) break;
        WaitForEvents(static_cast<int>(std::min<Uint64>(end - now, 100)));
        if (win.redraw) Present();
    }
}

bool BackendKeepAlive()
{
    if (!win.window) return true;
    win.waiting = true;
    Drain();
    win.waiting = false;
    if (win.redraw) Present();
    return !win.closeAsked;
}

void BackendNotice(std::string_view cp437)
{
    if (win.notice == cp437) return;
    win.notice = cp437;
    win.redraw = true;
    if (win.window) Present();
}

TimeOfDay BackendTimeOfDay()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms / 10)};
}

void BackendTextOut(std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

bool BackendTextIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool BackendReadLine(std::string& line) { return static_cast<bool>(std::getline(std::cin, line)); }

void BackendErrorOut(std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
    NoteErrorText(utf8);
}
