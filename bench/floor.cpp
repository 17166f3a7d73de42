// The floor of the benchmarks: a minimal SDL2 program of our own that opens a
// window as the game does (same size, same renderer), shows one frame of a
// 720 x 348 page, and then waits for events until it is closed; each key
// press changes the page and shows it again, in one pass with no upscaling of
// its own. With VORNADELI_TIMING=FILE it writes "key NS" for each key event
// and "frame NS 1" for each frame shown, on the same clock as the game's
// timing log.

#include <SDL.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int, char**)
{
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    int width = 1440, height = 1080;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        height = std::min(height, usable.h * 9 / 10);
        width = std::min(height * 4 / 3, usable.w * 9 / 10);
        height = width * 3 / 4;
    }
    SDL_Window* window = SDL_CreateWindow("Floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE) : nullptr;
    SDL_Texture* page = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                     720, 348)
                                 : nullptr;
    if (!page) return 1;
    int log = -1;
    if (const char* path = std::getenv("VORNADELI_TIMING"); path && *path)
        log = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto timing = [&](const char* what) {
        if (log < 0) return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[64];
        int n = std::snprintf(line, sizeof line, "%s %lld%s\n", what,
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                              what[0] == 'f' ? " 1" : "");
        if (n > 0 && ::write(log, line, static_cast<std::size_t>(n)) < 0) log = -1;
    };

    std::vector<Uint32> pixels(720 * 348, 0xFF000000u);
    int row = 0;
    auto show = [&] {
        for (int x = 0; x < 720; ++x) pixels[static_cast<std::size_t>(row * 720 + x)] ^= 0x00FFFFFFu;
        row = (row + 1) % 348;
        SDL_UpdateTexture(page, nullptr, pixels.data(), 720 * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, page, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        timing("frame");
    };
    show();

    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_KEYDOWN) {
            timing("key");
            show();
        }
    }
    if (log >= 0) ::close(log);
    SDL_DestroyTexture(page);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
