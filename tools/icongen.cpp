// icongen: draws the desktop icon, the game's castle glyph white on a black
// tile, and writes it as a PNG image.
//
//   icongen SIZE OUTPUT.png
//
// The glyph is drawn by the game's own DrawCastle on the surface and each of
// its pixels becomes a block of whole pixels, taller than wide as on the
// game's screen, so the icon shows the castle as the map does.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "map/markings.h"
#include "ui/graph.h"

namespace {

// The glyph at the label spot (2, 8) covers x 0..27 and y 0..16.
constexpr int GlyphWidth = 28, GlyphHeight = 17;

struct Scale {
    int size, fx, fy;  // the screen's pixels are about 1.55 times as tall as wide
};
constexpr Scale Scales[] = {{32, 1, 1}, {48, 1, 2}, {64, 2, 3}, {128, 4, 6}, {256, 8, 12}};

struct Rgba {
    png_byte r, g, b, a;
};

bool WritePng(const std::string& path, int size, const std::vector<Rgba>& pixels)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y) {
            const Rgba* row = pixels.data() + static_cast<std::size_t>(y * size);
            png_write_row(png, reinterpret_cast<png_const_bytep>(row));
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && ok;
}

// Inside a square tile of the given size with rounded corners.
bool InTile(int x, int y, int size)
{
    int radius = std::max(2, size / 8);
    int cx = std::clamp(x, radius, size - 1 - radius), cy = std::clamp(y, radius, size - 1 - radius);
    int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

}  // namespace

int main(int argc, char** argv)
{
    const Scale* scale = nullptr;
    if (argc == 3)
        for (const Scale& s : Scales)
            if (std::to_string(s.size) == argv[1]) scale = &s;
    if (!scale) {
        std::fprintf(stderr, "usage: icongen SIZE OUTPUT.png (SIZE 32, 48, 64, 128 or 256)\n");
        return 64;
    }
    ResetSurface();
    SetActivePage(0);
    SetColor(1);
    DrawCastle(2, 8);

    const int size = scale->size;
    const int left = (size - GlyphWidth * scale->fx) / 2, top = (size - GlyphHeight * scale->fy) / 2;
    std::vector<Rgba> pixels(static_cast<std::size_t>(size * size), Rgba{0, 0, 0, 0});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (!InTile(x, y, size)) continue;
            Rgba& p = pixels[static_cast<std::size_t>(y * size + x)];
            p = {0, 0, 0, 255};
            int gx = x - left, gy = y - top;
            if (gx < 0 || gy < 0) continue;
            gx /= scale->fx;
            gy /= scale->fy;
            if (gx < GlyphWidth && gy < GlyphHeight && GetPixel(0, gx, gy)) p = {255, 255, 255, 255};
        }
    if (!WritePng(argv[2], size, pixels)) {
        std::fprintf(stderr, "icongen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
