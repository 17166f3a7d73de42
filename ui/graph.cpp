// Pixels, pages, the drawing state and the figures.

#include "ui/graph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "ui/raster.h"

Surface surface;

namespace {

DrawingPath drawingPath = DrawingPath::Fast;

std::uint8_t* ActivePage() { return surface.pages[static_cast<std::size_t>(surface.activePage)].data(); }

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

// A line pixel by pixel, each one clipped on its own.
void PlotLine(int x1, int y1, int x2, int y2, int color)
{
    TraceLine(x1, y1, x2, y2, [color](int x, int y) { Plot(x, y, color); });
}

// The same pixels as PlotLine: a line along a row is one run of bytes, one
// down a column a step of a row at a time, and any other that lies wholly on
// the page is traced without a test a pixel.
void FastLine(int x1, int y1, int x2, int y2, int color)
{
    auto value = static_cast<std::uint8_t>(color ? 1 : 0);
    std::uint8_t* page = ActivePage();
    if (y1 == y2) {
        if (y1 < 0 || y1 >= ScreenHeight) return;
        int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), ScreenWidth - 1);
        if (left <= right)
            std::memset(page + y1 * ScreenWidth + left, value, static_cast<std::size_t>(right - left + 1));
        return;
    }
    if (x1 == x2) {
        if (x1 < 0 || x1 >= ScreenWidth) return;
        int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
        for (std::uint8_t* p = page + top * ScreenWidth + x1; top <= bottom; ++top, p += ScreenWidth) *p = value;
        return;
    }
    auto inside = [](int x, int y) { return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight; };
    if (!inside(x1, y1) || !inside(x2, y2)) {
        PlotLine(x1, y1, x2, y2, color);
        return;
    }
    TraceLine(x1, y1, x2, y2, [page, value](int x, int y) { page[y * ScreenWidth + x] = value; });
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

// Rows of a rectangle set to one value, each row a page's width on from the
// one before. Where the processor has 32-byte stores, a row of the menu area
// (271 pixels) is nine of them instead of thirty-four of eight bytes.
#if defined(__x86_64__) && defined(__GNUC__)
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));

template <std::size_t... K>
__attribute__((target("avx2"), always_inline)) inline void Store32(std::uint8_t* at, const Bytes32& v,
                                                                   std::index_sequence<K...>)
{
    (std::memcpy(at + 32 * K, &v, 32), ...);
}

// Rows of 32 * Stores + 1 to 32 * (Stores + 1) bytes: Stores stores from the
// start, and one that ends at the row's end, overlapping the one before.
template <int Stores>
__attribute__((target("avx2"))) void FillRowsWide(std::uint8_t* first, std::size_t width, int rows,
                                                  std::uint8_t value)
{
    const Bytes32 v = Bytes32{} + value;
    const std::size_t last = width - 32;
    for (; rows > 0; --rows, first += ScreenWidth) {
        Store32(first, v, std::make_index_sequence<Stores>());
        std::memcpy(first + last, &v, 32);
    }
}

template <int... Stores>
constexpr std::array<void (*)(std::uint8_t*, std::size_t, int, std::uint8_t), sizeof...(Stores)> WideFills(
    std::integer_sequence<int, Stores...>)
{
    return {FillRowsWide<Stores>...};
}
// By (width - 1) / 32, for the widths of 32 to 720 pixels.
constexpr auto WideFill = WideFills(std::make_integer_sequence<int, (ScreenWidth - 1) / 32 + 1>());

const bool wideStores = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

void FillRows(std::uint8_t* first, std::size_t width, int rows, std::uint8_t value)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideStores && width >= 32 && width <= ScreenWidth) {
        WideFill[(width - 1) / 32](first, width, rows, value);
        return;
    }
#endif
    for (; rows > 0; --rows, first += ScreenWidth) std::memset(first, value, width);
}

// Page bytes are 0 or 1: or with a mask's bytes sets its pixels, and with
// their complement clears them. Rows of a mask of Words words, the page's
// rows a row apart.
template <int Words, bool Set>
void StampRows(std::uint8_t* to, const std::uint8_t* from, long rows)
{
    auto row = [&](long r) {
        for (int w = 0; w < Words; ++w) {
            std::uint64_t a, b;
            std::memcpy(&a, to + r * ScreenWidth + 8 * w, 8);
            std::memcpy(&b, from + (r * Words + w) * 8, 8);
            a = Set ? a | b : a & ~b;
            std::memcpy(to + r * ScreenWidth + 8 * w, &a, 8);
        }
    };
    // Four rows a step: a glyph is a few words across and many rows down.
    for (; rows >= 4; rows -= 4, to += 4 * ScreenWidth, from += 4 * Words * 8) {
        row(0);
        row(1);
        row(2);
        row(3);
    }
    for (long r = 0; r < rows; ++r) row(r);
}

// Rows of a mask of 1 to 8 words.
template <bool Set>
void StampWords(long words, std::uint8_t* to, const std::uint8_t* from, long rows)
{
    switch (words) {
    case 1:
        return StampRows<1, Set>(to, from, rows);
    case 2:
        return StampRows<2, Set>(to, from, rows);
    case 3:
        return StampRows<3, Set>(to, from, rows);
    case 4:
        return StampRows<4, Set>(to, from, rows);
    case 5:
        return StampRows<5, Set>(to, from, rows);
    case 6:
        return StampRows<6, Set>(to, from, rows);
    case 7:
        return StampRows<7, Set>(to, from, rows);
    default:
        return StampRows<8, Set>(to, from, rows);
    }
}

// The same for any width, n bytes of each row, the mask's rows stride apart.
void StampBytes(std::uint8_t* to, const std::uint8_t* from, long rows, std::size_t n, int stride, bool set)
{
    for (; rows > 0; --rows, to += ScreenWidth, from += stride) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, to + i, 8);
            std::memcpy(&b, from + i, 8);
            a = set ? a | b : a & ~b;
            std::memcpy(to + i, &a, 8);
        }
        for (; i < n; ++i) to[i] = static_cast<std::uint8_t>(set ? to[i] | from[i] : to[i] & ~from[i]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool Set, std::size_t... K>
__attribute__((target("avx2"), always_inline)) inline void Combine32(std::uint8_t* to, const std::uint8_t* from,
                                                                     std::index_sequence<K...>)
{
    auto one = [&](std::size_t at) {
        Bytes32 a, b;
        std::memcpy(&a, to + at, 32);
        std::memcpy(&b, from + at, 32);
        a = Set ? a | b : a & ~b;
        std::memcpy(to + at, &a, 32);
    };
    (one(32 * K), ...);
}

// The same, 32 bytes at a time, for rows of Vectors * 32 bytes (a whole
// text's mask is as wide as that).
template <int Vectors, bool Set>
__attribute__((target("avx2"))) void StampVectors(std::uint8_t* to, const std::uint8_t* from, long rows, int stride)
{
    for (; rows > 0; --rows, to += ScreenWidth, from += stride)
        Combine32<Set>(to, from, std::make_index_sequence<Vectors>());
}

using WideStamp = void (*)(std::uint8_t*, const std::uint8_t*, long, int);
template <bool Set, int... Vectors>
constexpr std::array<WideStamp, sizeof...(Vectors)> WideStamps(std::integer_sequence<int, Vectors...>)
{
    return {StampVectors<Vectors + 1, Set>...};
}
// By colour (clear, set) and 32-byte vectors across less one, up to a page's width.
constexpr std::array<WideStamp, ScreenWidth / 32> WideStampsBy[2] = {
    WideStamps<false>(std::make_integer_sequence<int, ScreenWidth / 32>()),
    WideStamps<true>(std::make_integer_sequence<int, ScreenWidth / 32>())};
#endif

void StampAny(std::uint8_t* to, const std::uint8_t* from, long rows, std::size_t n, int stride, bool set)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideStores && n >= 32 && n <= ScreenWidth) {
        const std::size_t whole = n / 32;
        WideStampsBy[set ? 1 : 0][whole - 1](to, from, rows, stride);
        if (whole * 32 < n) StampBytes(to + whole * 32, from + whole * 32, rows, n - whole * 32, stride, set);
        return;
    }
#endif
    StampBytes(to, from, rows, n, stride, set);
}

// Each byte of a stored image as the eight page bytes of its pixels, the
// most significant bit first.
const std::array<std::uint64_t, 256>& SpreadBits()
{
    static const std::array<std::uint64_t, 256> table = [] {
        std::array<std::uint64_t, 256> t{};
        for (unsigned v = 0; v < 256; ++v) {
            std::uint8_t bytes[8];
            for (unsigned b = 0; b < 8; ++b) bytes[b] = static_cast<std::uint8_t>((v >> (7 - b)) & 1);
            std::memcpy(&t[v], bytes, 8);
        }
        return t;
    }();
    return table;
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
    auto color = static_cast<std::uint8_t>(surface.fillPattern == EmptyFill ? 0 : surface.fillColor);
    int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), ScreenWidth - 1);
    int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
    std::uint8_t* page = ActivePage();
    if (drawingPath == DrawingPath::ByStrokes) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) page[y * ScreenWidth + x] = color;
    } else if (left == 0 && right == ScreenWidth - 1 && top <= bottom) {
        // Whole rows lie one after another: one run of bytes.
        std::memset(page + top * ScreenWidth, color, static_cast<std::size_t>((bottom - top + 1) * ScreenWidth));
    } else if (left <= right) {
        FillRows(page + top * ScreenWidth + left, static_cast<std::size_t>(right - left + 1), bottom - top + 1, color);
    }
    Touch(top, bottom);
}

void Line(int x1, int y1, int x2, int y2)
{
    if (drawingPath == DrawingPath::ByStrokes)
        PlotLine(Hold(x1), Hold(y1), Hold(x2), Hold(y2), surface.color);
    else
        FastLine(Hold(x1), Hold(y1), Hold(x2), Hold(y2), surface.color);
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
    std::uint8_t* page = ActivePage();
    if (drawingPath == DrawingPath::ByStrokes || (operation != XorPut && operation != CopyPut)) {
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* row = image.data() + 4 + static_cast<std::size_t>(r) * rowBytes;
            std::uint8_t* dest = page + (y + r) * ScreenWidth + x;
            for (int c = 0; c < width; ++c) {
                std::uint8_t bit = (row[c >> 3] >> (7 - (c & 7))) & 1;
                switch (operation) {
                case XorPut: dest[c] ^= bit; break;
                case CopyPut: dest[c] = bit; break;
                default: break;
                }
            }
        }
    } else {
        // Eight pixels at a time: each image byte becomes eight page bytes.
        const auto& spread = SpreadBits();
        const int whole = width / 8;
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* row = image.data() + 4 + static_cast<std::size_t>(r) * rowBytes;
            std::uint8_t* dest = page + (y + r) * ScreenWidth + x;
            for (int b = 0; b < whole; ++b, dest += 8) {
                std::uint64_t bits = spread[row[b]];
                if (operation == XorPut) {
                    std::uint64_t old;
                    std::memcpy(&old, dest, 8);
                    bits ^= old;
                }
                std::memcpy(dest, &bits, 8);
            }
            for (int c = whole * 8; c < width; ++c, ++dest) {
                auto bit = static_cast<std::uint8_t>((row[c >> 3] >> (7 - (c & 7))) & 1);
                *dest = operation == XorPut ? static_cast<std::uint8_t>(*dest ^ bit) : bit;
            }
        }
    }
    Touch(y, y + rows - 1);
}

void SetDrawingPath(DrawingPath path) { drawingPath = path; }
DrawingPath CurrentDrawingPath() { return drawingPath; }

void GetPixels(int page, int x1, int y1, int x2, int y2, std::span<std::uint8_t> out)
{
    const int width = x2 - x1 + 1;
    if (width <= 0 || y2 < y1 || out.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(y2 - y1 + 1))
        return;
    std::uint8_t* to = out.data();
    for (int y = y1; y <= y2; ++y, to += width) {
        if (drawingPath == DrawingPath::ByStrokes || page < 0 || page >= PageCount || y < 0 || y >= ScreenHeight ||
            x1 < 0 || x2 >= ScreenWidth) {
            for (int x = x1; x <= x2; ++x) to[x - x1] = GetPixel(page, x, y);
        } else {
            std::memcpy(to, surface.pages[static_cast<std::size_t>(page)].data() + y * ScreenWidth + x1,
                        static_cast<std::size_t>(width));
        }
    }
}

void PutPixels(int x1, int y1, int x2, int y2, std::span<const std::uint8_t> pixels)
{
    const int width = x2 - x1 + 1;
    if (width <= 0 || y2 < y1 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(y2 - y1 + 1))
        return;
    const std::uint8_t* from = pixels.data();
    if (drawingPath == DrawingPath::ByStrokes) {
        for (int y = y1; y <= y2; ++y, from += width)
            for (int x = x1; x <= x2; ++x) PutPixel(x, y, from[x - x1]);
        return;
    }
    const int left = std::max(x1, 0), right = std::min(x2, ScreenWidth - 1);
    const int top = std::max(y1, 0), bottom = std::min(y2, ScreenHeight - 1);
    if (left > right || top > bottom) return;
    std::uint8_t* page = ActivePage();
    from += (top - y1) * width;
    const auto n = static_cast<std::size_t>(right - left + 1);
    for (int y = top; y <= bottom; ++y, from += width) {
        std::uint8_t* to = page + y * ScreenWidth + left;
        const std::uint8_t* row = from + (left - x1);
        std::size_t i = 0;
        // Eight pixels at a time, each byte that is not 0 made 1: its top bit
        // is set by itself or by adding 0x7F to its lower seven bits.
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, row + i, 8);
            constexpr std::uint64_t Low = 0x7F7F7F7F7F7F7F7FULL;
            w = ((((w & Low) + Low) | w) >> 7) & 0x0101010101010101ULL;
            std::memcpy(to + i, &w, 8);
        }
        for (; i < n; ++i) to[i] = row[i] ? 1 : 0;
    }
    Touch(top, bottom);
}

void DrawMask(int x, int y, const PixelMask& mask, int color)
{
    if (mask.height <= 0 || mask.width <= 0) return;
    const long gx = static_cast<long>(x) + mask.left, gy = static_cast<long>(y) + mask.top;
    const long words = mask.stride / 8;
    auto page = static_cast<std::size_t>(surface.activePage);
    if (gx >= 0 && gy >= 0 && gx + mask.stride <= ScreenWidth && gy + mask.height <= ScreenHeight && words <= 8) {
        // A few words across and wholly on the page, as nearly every glyph
        // is. A whole text's mask, or one that the page cuts, goes below.
        // Called directly, not through a table of functions: the browser
        // build can then see that drawing never waits.
        ++surface.generation[page];
        const auto top = static_cast<int>(gy), bottom = static_cast<int>(gy + mask.height - 1);
        if (top < surface.changedTop[page]) surface.changedTop[page] = top;
        if (bottom > surface.changedBottom[page]) surface.changedBottom[page] = bottom;
        std::uint8_t* to = surface.pages[page].data() + gy * ScreenWidth + gx;
        if (color)
            StampWords<true>(words, to, mask.pixels, mask.height);
        else
            StampWords<false>(words, to, mask.pixels, mask.height);
        return;
    }
    Touch(static_cast<int>(std::clamp(gy, -1L, static_cast<long>(ScreenHeight))),
          static_cast<int>(std::clamp(gy + mask.height - 1, -1L, static_cast<long>(ScreenHeight))));
    // The mask's columns and rows that fall on the page.
    const long c0 = std::max(0L, -gx), c1 = std::min(static_cast<long>(mask.stride), ScreenWidth - gx);
    const long r0 = std::max(0L, -gy), r1 = std::min(static_cast<long>(mask.height), ScreenHeight - gy);
    if (c0 >= c1 || r0 >= r1) return;
    StampAny(surface.pages[page].data() + (gy + r0) * ScreenWidth + gx + c0, mask.pixels + r0 * mask.stride + c0,
             r1 - r0, static_cast<std::size_t>(c1 - c0), mask.stride, color != 0);
}
