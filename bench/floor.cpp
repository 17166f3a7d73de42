// The floor of the benchmarks: the least an SDL2 program can do to show a
// picture. SDL's framebuffer acceleration off, a 1440 x 1080 window (or a
// full-screen one with --fullscreen), its window surface filled and shown
// once with SDL_UpdateWindowSurface; then it waits for events until it is
// closed, and each key press fills the whole surface anew and shows it. No
// renderer, so no GPU driver. With VORNADELI_TIMING=FILE it writes
// "key NS" for each key event and "frame NS 1 ROWS" for each frame shown, on
// the same clock as the game's timing log.

#include <SDL.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool fullscreen = argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("Floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1440, 1080,
                                          fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!window) return 1;
    int log = -1;
    if (const char* path = std::getenv("VORNADELI_TIMING"); path && *path)
        log = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto timing = [&](const char* what, int rows) {
        if (log < 0) return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[64];
        long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        int n = rows < 0 ? std::snprintf(line, sizeof line, "%s %lld\n", what, ns)
                         : std::snprintf(line, sizeof line, "%s %lld 1 %d\n", what, ns, rows);
        if (n > 0 && ::write(log, line, static_cast<std::size_t>(n)) < 0) log = -1;
    };

    Uint8 grey = 0;
    auto show = [&] {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (!s) return false;
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, grey, grey, grey));
        grey = static_cast<Uint8>(grey ^ 0xFF);
        if (SDL_UpdateWindowSurface(window) != 0) return false;
        timing("frame", s->h);
        return true;
    };
    if (!show()) return 1;

    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_KEYDOWN) {
            timing("key", -1);
            show();
        }
    }
    if (log >= 0) ::close(log);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
