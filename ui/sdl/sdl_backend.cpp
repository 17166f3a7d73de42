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

namespace {

// How long an empty poll waits for the next event. Returning at once makes
// waiting spin a whole core; the wait ends as soon as a key comes.
constexpr Uint32 PollWaitMs = 50;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* page = nullptr;     // the visible page upscaled by whole factors
    int factorX = 0, factorY = 0;    // the factors page was made for
    bool lost = true;                // the texture's contents cannot be trusted
    int shownPage = -1;
    std::uint64_t shownGeneration = 0;
    bool redraw = true;  // the window needs painting whether the page changed or not
    std::deque<std::uint8_t> keys;
};
Window win;

// The timing log of the benchmarks: with VORNADELI_TIMING=FILE the backend
// writes a line "key NS" when it takes a key event and "frame NS PAGE" when a
// frame has been shown, NS on the monotonic clock in nanoseconds. Off (the
// default), it costs one test per key event and per frame shown.
int timingLog = -1;

void Timing(const char* what, int page = -1)
{
    if (timingLog < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    int n = page < 0 ? std::snprintf(line, sizeof line, "%s %lld\n", what, ns)
                     : std::snprintf(line, sizeof line, "%s %lld %d\n", what, ns, page);
    if (n > 0 && ::write(timingLog, line, static_cast<std::size_t>(n)) < 0) {
        ::close(timingLog);
        timingLog = -1;
    }
}

// The 4:3 picture, letter-boxed in the window.
SDL_Rect Destination(int w, int h)
{
    SDL_Rect r;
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

// (Re)makes the page texture for the whole-number factors of the window.
bool PageTexture(int fx, int fy)
{
    if (win.page && fx == win.factorX && fy == win.factorY) return true;
    if (win.page) SDL_DestroyTexture(win.page);
    win.page = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 ScreenWidth * fx, ScreenHeight * fy);
    if (!win.page) return false;
    SDL_SetTextureScaleMode(win.page, SDL_ScaleModeLinear);
    win.factorX = fx;
    win.factorY = fy;
    return true;
}

void Present()
{
    int visible = surface.visualPage;
    std::uint64_t generation = surface.generation[static_cast<std::size_t>(visible)];
    if (!win.redraw && visible == win.shownPage && generation == win.shownGeneration) return;

    int w, h;
    SDL_GetRendererOutputSize(win.renderer, &w, &h);
    SDL_Rect dest = Destination(w, h);
    // Every pixel becomes an even block of whole-number size while the
    // texture is filled; the one smooth fit of the remainder is left to the
    // renderer. One pass on the renderer keeps a frame cheap where it draws
    // on the CPU.
    int fx = std::max(1, dest.w / ScreenWidth), fy = std::max(1, dest.h / ScreenHeight);
    bool resized = fx != win.factorX || fy != win.factorY;
    if (!PageTexture(fx, fy)) return;

    // Only the rows that changed since the texture last got this page are
    // filled again; another page, a new texture or a lost one get them all.
    int top, bottom;
    bool changed = TakeChangedRows(visible, top, bottom);
    if (visible != win.shownPage || resized || win.lost) {
        top = 0;
        bottom = ScreenHeight - 1;
        changed = true;
    }
    void* pixels;
    int pitch;
    SDL_Rect rows{0, top * fy, ScreenWidth * fx, (bottom - top + 1) * fy};
    if (changed && SDL_LockTexture(win.page, &rows, &pixels, &pitch) == 0) {
        const Page& src = surface.pages[static_cast<std::size_t>(visible)];
        auto* out = static_cast<Uint8*>(pixels);
        const std::size_t rowBytes = static_cast<std::size_t>(ScreenWidth * fx) * sizeof(Uint32);
        for (int y = top; y <= bottom; ++y) {
            auto* row = reinterpret_cast<Uint32*>(out + static_cast<std::ptrdiff_t>((y - top) * fy) * pitch);
            const std::uint8_t* in = src.data() + static_cast<std::size_t>(y * ScreenWidth);
            for (int x = 0; x < ScreenWidth; ++x) {
                Uint32 colour = in[x] ? 0xFFFFFFFFu : 0xFF000000u;
                for (int k = 0; k < fx; ++k) row[x * fx + k] = colour;
            }
            for (int k = 1; k < fy; ++k)
                std::memcpy(out + static_cast<std::ptrdiff_t>((y - top) * fy + k) * pitch, row, rowBytes);
        }
        SDL_UnlockTexture(win.page);
        win.lost = false;
    }

    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    SDL_RenderCopy(win.renderer, win.page, nullptr, &dest);
    SDL_RenderPresent(win.renderer);
    Timing("frame", visible);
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
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED)
            win.redraw = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        win.redraw = true;
        win.lost = true;
        break;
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

}  // namespace

bool BackendOpen(std::string& error)
{
    // Without this SDL quietly falls back to an invisible off-screen driver
    // when no display can be reached.
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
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
    win = Window{};
    win.window = SDL_CreateWindow("Vornadeli", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_RESIZABLE);
    if (!win.window) {
        error = SDL_GetError();
        SDL_Quit();
        return false;
    }
    win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer || !PageTexture(1, 1)) {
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
    if (win.page) SDL_DestroyTexture(win.page);
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) SDL_DestroyWindow(win.window);
    win = Window{};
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
