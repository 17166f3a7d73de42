// The floor of the benchmarks: a minimal SDL2 program of our own that opens a
// window as the game does (same size, same renderer), shows one frame of a
// 720 x 348 page, and then waits for events until it is closed. With
// VORNADELI_TIMING=FILE it writes "frame NS 1" when its frame has been shown,
// on the same clock as the game's timing log.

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
    std::vector<Uint32> pixels(720 * 348, 0xFF000000u);
    for (int x = 0; x < 720; ++x) pixels[static_cast<std::size_t>(174 * 720 + x)] = 0xFFFFFFFFu;
    SDL_UpdateTexture(page, nullptr, pixels.data(), 720 * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, page, nullptr, nullptr);
    SDL_RenderPresent(renderer);

    if (const char* log = std::getenv("VORNADELI_TIMING"); log && *log) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        int fd = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        char line[64];
        int n = std::snprintf(line, sizeof line, "frame %lld 1\n",
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        if (fd >= 0 && n > 0 && ::write(fd, line, static_cast<std::size_t>(n)) < 0) n = 0;
        if (fd >= 0) ::close(fd);
    }

    SDL_Event e;
    while (SDL_WaitEvent(&e))
        if (e.type == SDL_QUIT) break;
    SDL_DestroyTexture(page);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
