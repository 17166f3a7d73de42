// The page as the window shows it: a 4:3 picture letter-boxed in the window,
// each page pixel first made an even block of whole-number size, then that
// upscaled page fitted smoothly (bilinear) to the picture. Plain code over
// memory: it writes 16- or 32-bit pixels of any format (256 grey levels,
// looked up or shifted into the channels), so the window's own surface and a
// texture both take it.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/graph.h"

namespace picture {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The 4:3 picture centred in a target of w x h.
Rect Destination(int w, int h);

// Where one target column (or row) of the picture takes its value: the two
// page pixels it lies between and the weight of the second, 0 to 256.
struct Tap {
    std::uint16_t first, second;
    std::uint16_t weight;
};

struct Layout {
    int width = 0, height = 0;  // the target
    Rect picture;
    int factorX = 1, factorY = 1;  // the whole-number upscale
    std::vector<Tap> columns;      // one per picture column
    std::vector<Tap> rows;         // one per picture row
};

Layout LayOut(int width, int height);

// The target rows that page rows top to bottom reach: [first, last], or
// first > last when none.
void TargetRows(const Layout& layout, int top, int bottom, int& first, int& last);

// Grey level v (0 black to 255 white) as a pixel of the target's format:
// from the table, or, where every colour channel is one byte of a 32-bit
// pixel, computed as v shifted into each channel, with the alpha bits set.
struct Greys {
    std::uint32_t table[256];
    bool computed = false;
    int shiftRed = 0, shiftGreen = 0, shiftBlue = 0;
    std::uint32_t alpha = 0;
};
// Sets the computing form when the masks allow it; the table is the caller's.
void ComputedGreys(Greys& greys, int bytesPerPixel, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                   std::uint32_t alpha);

// Where the pixels go: pixels points at the target's pixel (originX,
// originY) (a locked part of a texture starts there), rows pitch bytes apart,
// 2 or 4 bytes a pixel.
struct Target {
    void* pixels;
    int pitch;
    int bytesPerPixel;
    int originX = 0, originY = 0;
};

// Converts page rows top to bottom into the target, writing only the target
// rows they reach and only inside the picture. Gives the rectangle written
// (w = 0 when nothing was).
Rect Convert(const Layout& layout, const Page& page, int top, int bottom, const Target& target,
             const Greys& greys);

// Paints the target black outside the picture (the target must start at 0, 0).
void PaintBorders(const Layout& layout, const Target& target, const Greys& greys);

}  // namespace picture
