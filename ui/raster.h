// The one way a straight line is turned into pixels, shared by the figures
// and by the glyph cache of the text, so that a glyph drawn once into the
// cache has the very pixels its strokes give on the page.
#pragma once

#include <cstdlib>

// Calls plot(x, y) for every pixel of the line from (x1, y1) to (x2, y2),
// both ends included, in order from the first end. The pixels depend only on
// the two ends' difference: the same line moved by whole pixels is the same
// pixels moved.
template <typename Plot>
void TraceLine(int x1, int y1, int x2, int y2, Plot plot)
{
    long dx = std::labs(static_cast<long>(x2) - x1);
    long dy = -std::labs(static_cast<long>(y2) - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    long err = dx + dy;
    int x = x1, y = y1;
    while (true) {
        plot(x, y);
        if (x == x2 && y == y2) break;
        long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}
