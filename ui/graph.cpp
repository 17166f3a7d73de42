// Pixels, pages, the drawing state and the figures.

#include "ui/graph.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>

Surface surface;

namespace {

// Coordinates arrive as 16-bit values in the game; anything wider is held in
// that range so that no figure can loop for ever or overflow.
int Hold(int v) { return std::clamp(v, -32768, 32767); }

// Records that rows top to bottom of the active page may have changed.
void Touch(int top, int bottom)
{
    auto page = static_cast<std::size_t>(surface.activePage);
    ++surface.generation[page];
    top = std::max(top, 0);
    bottom = std::min(bottom, ScreenHeight - 1);
    if (top > bottom) return;
    surface.changedTop[page] = std::min(surface.changedTop[page], top);
    surface.changedBottom[page] = std::max(surface.changedBottom[page], bottom);
}

// One pixel of the active page, dropped outside the page.
inline void Plot(int x, int y, int color)
{
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
    surface.pages[static_cast<std::size_t>(surface.activePage)][static_cast<std::size_t>(y * ScreenWidth + x)] =
        static_cast<std::uint8_t>(color ? 1 : 0);
}

void PlotLine(int x1, int y1, int x2, int y2, int color)
{
    long dx = std::labs(static_cast<long>(x2) - x1);
    long dy = -std::labs(static_cast<long>(y2) - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    long err = dx + dy;
    int x = x1, y = y1;
    while (true) {
        Plot(x, y, color);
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

// The outline of an ellipse with half-axes rx and ry, midpoint method.
void PlotEllipse(int cx, int cy, int rx, int ry, int color)
{
    if (rx <= 0 || ry <= 0) {
        PlotLine(cx - rx, cy - ry, cx + rx, cy + ry, color);
        return;
    }
    auto four = [&](int x, int y) {
        Plot(cx + x, cy + y, color);
        Plot(cx - x, cy + y, color);
        Plot(cx + x, cy - y, color);
        Plot(cx - x, cy - y, color);
    };
    long long a2 = static_cast<long long>(rx) * rx, b2 = static_cast<long long>(ry) * ry;
    long long x = 0, y = ry;
    long long px = 0, py = 2 * a2 * y;
    long long p = b2 - a2 * ry + a2 / 4;
    while (px < py) {
        four(static_cast<int>(x), static_cast<int>(y));
        ++x;
        px += 2 * b2;
        if (p < 0) {
            p += b2 + px;
        } else {
            --y;
            py -= 2 * a2;
            p += b2 + px - py;
        }
    }
    p = b2 * (2 * x + 1) * (2 * x + 1) / 4 + a2 * (y - 1) * (y - 1) - a2 * b2;
    while (y >= 0) {
        four(static_cast<int>(x), static_cast<int>(y));
        --y;
        py -= 2 * a2;
        if (p > 0) {
            p += a2 - py;
        } else {
            ++x;
            px += 2 * b2;
            p += a2 - py + px;
        }
    }
}

}  // namespace

// The fresh surface is made in the global's own storage: a whole Surface
// built as a temporary and assigned would take half a megabyte of stack.
void ResetSurface()
{
    static_assert(std::is_trivially_destructible_v<Surface>);
    new (&surface) Surface{};
}

void KeepTopRow()
{
    auto page = static_cast<std::size_t>(surface.activePage);
    std::copy_n(surface.pages[page].begin(), ScreenWidth, surface.keptTopRow.begin());
    surface.keptTopRowPage = surface.activePage;
}

void PutBackTopRow(int x1, int x2)
{
    if (surface.keptTopRowPage != surface.activePage) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, ScreenWidth - 1);
    if (x1 > x2) return;
    auto page = static_cast<std::size_t>(surface.activePage);
    auto from = static_cast<std::size_t>(x1), to = static_cast<std::size_t>(x2) + 1;
    std::copy(surface.keptTopRow.begin() + static_cast<std::ptrdiff_t>(from),
              surface.keptTopRow.begin() + static_cast<std::ptrdiff_t>(to),
              surface.pages[page].begin() + static_cast<std::ptrdiff_t>(from));
    Touch(0, 0);
}

bool TakeChangedRows(int page, int& top, int& bottom)
{
    auto p = static_cast<std::size_t>(page == 1 ? 1 : 0);
    top = surface.changedTop[p];
    bottom = surface.changedBottom[p];
    surface.changedTop[p] = ScreenHeight;
    surface.changedBottom[p] = -1;
    return top <= bottom;
}

std::uint8_t GetPixel(int page, int x, int y)
{
    if (page < 0 || page >= PageCount || x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return 0;
    return surface.pages[static_cast<std::size_t>(page)][static_cast<std::size_t>(y * ScreenWidth + x)];
}

void SetActivePage(int page) { surface.activePage = page == 1 ? 1 : 0; }
void SetVisualPage(int page) { surface.visualPage = page == 1 ? 1 : 0; }
void SetColor(int color) { surface.color = color ? 1 : 0; }

void SetFillStyle(int pattern, int color)
{
    surface.fillPattern = pattern == EmptyFill ? EmptyFill : SolidFill;
    surface.fillColor = color ? 1 : 0;
}

// Every line is drawn one pixel wide; the thickness is only recorded.
void SetLineStyle(int style, int pattern, int thickness)
{
    surface.lineStyle = style;
    surface.linePattern = pattern;
    surface.lineThickness = thickness;
}

void SetTextStyle(int face, int direction, int size)
{
    surface.textFace = std::clamp(face, DefaultFont, GothicFont);
    surface.textDirection = direction;
    surface.textSize = std::clamp(size, 1, 10);
}

void MoveTo(int x, int y)
{
    surface.curX = Hold(x);
    surface.curY = Hold(y);
}

// The one figure drawn pixel by pixel (the 8 x 8 face, the title's dial), so
// it keeps its bookkeeping short.
void PutPixel(int x, int y, int color)
{
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
    auto page = static_cast<std::size_t>(surface.activePage);
    surface.pages[page][static_cast<std::size_t>(y * ScreenWidth + x)] = static_cast<std::uint8_t>(color ? 1 : 0);
    ++surface.generation[page];
    if (y < surface.changedTop[page]) surface.changedTop[page] = y;
    if (y > surface.changedBottom[page]) surface.changedBottom[page] = y;
}

void Bar(int x1, int y1, int x2, int y2)
{
    int color = surface.fillPattern == EmptyFill ? 0 : surface.fillColor;
    int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), ScreenWidth - 1);
    int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
    auto& page = surface.pages[static_cast<std::size_t>(surface.activePage)];
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) page[static_cast<std::size_t>(y * ScreenWidth + x)] = static_cast<std::uint8_t>(color);
    Touch(top, bottom);
}

void Line(int x1, int y1, int x2, int y2)
{
    PlotLine(Hold(x1), Hold(y1), Hold(x2), Hold(y2), surface.color);
    Touch(std::min(y1, y2), std::max(y1, y2));
}

void Rectangle(int x1, int y1, int x2, int y2)
{
    Line(x1, y1, x2, y1);
    Line(x2, y1, x2, y2);
    Line(x2, y2, x1, y2);
    Line(x1, y2, x1, y1);
}

// A pixel on the screen is about 1.55 times as tall as it is wide (a 4:3
// picture of 720 x 348), so a round circle is r pixels across and r / 1.55
// pixels high.
void Circle(int x, int y, int r)
{
    r = std::clamp(r, 0, 32767);
    int ry = (r * 1392 * 2 + 2160) / (2 * 2160);
    PlotEllipse(Hold(x), Hold(y), r, ry, surface.color);
    Touch(Hold(y) - ry, Hold(y) + ry);
}

std::uint16_t ImageSize(int x1, int y1, int x2, int y2)
{
    long width = std::labs(static_cast<long>(x2) - x1) + 1;
    long height = std::labs(static_cast<long>(y2) - y1) + 1;
    long size = 6 + height * ((width + 7) / 8);
    return static_cast<std::uint16_t>(std::min(size, 0xFFFFL));
}

void PutImage(int x, int y, std::span<const std::uint8_t> image, int operation)
{
    if (image.size() < 4) return;
    int width = (image[0] | image[1] << 8) + 1;
    int height = (image[2] | image[3] << 8) + 1;
    // An image that would reach past the right edge is not drawn at all; one
    // that reaches past the bottom is cut there.
    if (x < 0 || y < 0 || x + width - 1 >= ScreenWidth) return;
    std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
    std::size_t rowsHeld = (image.size() - 4) / rowBytes;
    int rows = std::min({height, ScreenHeight - y, static_cast<int>(std::min<std::size_t>(rowsHeld, 65536))});
    auto& page = surface.pages[static_cast<std::size_t>(surface.activePage)];
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = image.data() + 4 + static_cast<std::size_t>(r) * rowBytes;
        std::uint8_t* dest = page.data() + static_cast<std::size_t>((y + r) * ScreenWidth + x);
        for (int c = 0; c < width; ++c) {
            std::uint8_t bit = (row[c >> 3] >> (7 - (c & 7))) & 1;
            switch (operation) {
            case XorPut: dest[c] ^= bit; break;
            case CopyPut: dest[c] = bit; break;
            default: break;
            }
        }
    }
    Touch(y, y + rows - 1);
}
