// The window backend: shows the visible page in an SDL2 window, turns key
// events into the game's key codes, and supplies the clock and the pause.

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <iostream>

#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/sdl/picture.h"

// Xlib (through SDL_syswm.h) last: its macros must not reach the headers above.
#include <SDL_syswm.h>
#include <X11/Xproto.h>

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
};
GameWindow win;

// The timing log of the benchmarks: with VORNADELI_TIMING=FILE the backend
// writes a line "key NS" when it takes a key event and "frame NS PAGE ROWS"
// when a frame has been shown (ROWS: the window rows pushed), NS on the
// monotonic clock in nanoseconds. Off (the default), it costs one test per
// key event and per frame shown.
int timingLog = -1;

void Timing(const char* what, int page = -1, int rows = 0)
{
    if (timingLog < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    int n = page < 0 ? std::snprintf(line, sizeof line, "%s %lld\n", what, ns)
                     : std::snprintf(line, sizeof line, "%s %lld %d %d\n", what, ns, page, rows);
    if (n > 0 && ::write(timingLog, line, static_cast<std::size_t>(n)) < 0) {
        ::close(timingLog);
        timingLog = -1;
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
    if (full || changed) {
        const Page& page = surface.pages[static_cast<std::size_t>(visible)];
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

}  // namespace

bool BackendOpen(std::string& error)
{
    // Without this SDL quietly falls back to an invisible off-screen driver
    // when no display can be reached.
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, WaylandReachable() ? "x11,wayland" : "x11");
    // The window's own surface is filled by this backend; SDL would otherwise
    // show it through a GPU renderer (SDL_FRAMEBUFFER_ACCELERATION still
    // decides where the user set it).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    LetLateWakeUpsGo();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    if (const char* log = std::getenv("VORNADELI_TIMING"); log && *log && timingLog < 0)
        timingLog = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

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
    SDL_Surface* own = SDL_GetWindowSurface(win.window);
    win.ownSurface = own && (own->format->BytesPerPixel == 2 || own->format->BytesPerPixel == 4);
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
}
