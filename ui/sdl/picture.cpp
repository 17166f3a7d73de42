/*
 * Scales a page to a centred 4:3 picture in a window of any size and writes it as grey pixels.
 * LayOut works out, for a window size, which two page columns or rows each target pixel blends.
 * Convert then uses that layout to redraw only the target rows that a range of page rows feeds,
 * while PaintBorders fills the strips around the picture. The layout must match the window size,
 * and the Greys must match the target's pixel format.
 */
#include "ui/sdl/picture.h"

#include <algorithm>
#include <cstring>

namespace picture {

// The limiting side is found by cross-multiplying, without fractions. A 1920 by 1080 window gives
// 5760 >= 4320, so the height limits: 1440 by 1080 at x 240. A 1000 by 1000 window gives 1000 by
// 750 at y 125.
Rect Destination(int w, int h)
{
    Rect r;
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

namespace {

// The taps of n target pixels over a page length upscaled by factor: each
// target pixel's centre is placed on the upscaled page, and the two upscaled
// pixels around it give the two page pixels and the weight.
std::vector<Tap> Taps(int n, int pageLength, int factor)
{
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(n, 0)));
    const long long upscaled = static_cast<long long>(pageLength) * factor;
    // With 1080 target pixels over 720 page pixels and factor 1, i = 0 gives u = -43, which is
    // held to page pixel 0 alone; i = 1 gives u = 128, an even blend of pixels 0 and 1.
    for (int i = 0; i < n; ++i) {
        // The centre in 1/256 of an upscaled pixel, from the first pixel's centre.
        long long u = (2LL * i + 1) * upscaled * 128 / n - 128;
        // The last upscaled pixel has no right neighbour, so high is held at the end; otherwise
        // second could lie outside the page.
        long long low = u < 0 ? 0 : u >> 8, high = std::min(low + 1, upscaled - 1);
        int weight = u < 0 ? 0 : static_cast<int>(u & 255);
        Tap& t = taps[static_cast<std::size_t>(i)];
        t.first = static_cast<std::uint16_t>(low / factor);
        t.second = static_cast<std::uint16_t>(high / factor);
        // Two upscaled pixels cut from the same page pixel need no blending. Weight 0 with second
        // equal to first is the one form for an unblended tap, which SameTap and the row loop rely
        // on.
        t.weight = t.first == t.second ? 0 : static_cast<std::uint16_t>(weight);
        if (t.weight == 0) t.second = t.first;
    }
    return taps;
}

// A target row depends on both page rows it blends, so a change in either one, within top to
// bottom inclusive, means it must be redrawn.
bool Reaches(const Tap& t, int top, int bottom)
{
    return (t.first >= top && t.first <= bottom) || (t.weight > 0 && t.second >= top && t.second <= bottom);
}

bool SameTap(const Tap& a, const Tap& b) { return a.first == b.first && a.second == b.second && a.weight == b.weight; }

// The grey levels (0 to 255) of one page row across the picture's columns.
void Across(const Layout& l, const Page& page, int y, std::uint16_t* out)
{
    const std::uint8_t* p = page.data() + static_cast<std::size_t>(y) * ScreenWidth;
    // A picture exactly twice the page's width (a 4:3 picture 1440 wide, the
    // common case) is the upscale alone: no column is blended.
    if (l.picture.w == 2 * ScreenWidth) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const auto v = static_cast<std::uint16_t>(p[x] * 255);
            out[2 * x] = v;
            out[2 * x + 1] = v;
        }
        return;
    }
    const Tap* tx = l.columns.data();
    for (int x = 0; x < l.picture.w; ++x) {
        const Tap& t = tx[x];
        const unsigned v = p[t.first] * (256u - t.weight) + p[t.second] * t.weight;
        // The weights sum to 256, so a lit pixel beside a lit one gives 256; subtracting the top
        // bit brings that to 255 and leaves smaller values, such as 128, as they are.
        out[x] = static_cast<std::uint16_t>(v - (v >> 8));
    }
}

template <typename Pixel, bool Computed>
void ConvertRows(const Layout& l, const Page& page, int first, int last, const Target& target, const Greys& greys)
{
    // The page rows across the picture, the two that the current target row
    // lies between; each is worked out once for all the target rows it feeds.
    static std::vector<std::uint16_t> bufferA, bufferB;
    const auto width = static_cast<std::size_t>(l.picture.w);
    // The buffers only grow and are shared by all calls of the same instantiation, so two such
    // calls must not run at once.
    if (bufferA.size() < width) {
        bufferA.assign(width, 0);
        bufferB.assign(width, 0);
    }
    std::uint16_t* a = bufferA.data();
    std::uint16_t* b = bufferB.data();
    // -1 means that the buffer holds no row of this page yet; what an earlier call left in it is
    // not reused.
    int rowA = -1, rowB = -1;
    const int sr = greys.shiftRed, sg = greys.shiftGreen, sb = greys.shiftBlue;
    const std::uint32_t alpha = greys.alpha;
    auto pixel = [&](std::uint32_t v) {
        if constexpr (Computed)
            return static_cast<Pixel>((v << sr) | (v << sg) | (v << sb) | alpha);
        else
            return static_cast<Pixel>(greys.table[v]);
    };

    auto* base = static_cast<std::uint8_t*>(target.pixels);
    const std::size_t rowBytes = width * sizeof(Pixel);
    Pixel* previous = nullptr;
    for (int y = first; y <= last; ++y) {
        const Tap& ty = l.rows[static_cast<std::size_t>(y - l.picture.y)];
        // Rows and columns count from the window's corner, while the target's memory starts at its
        // origin. The pitch is in bytes, so the row step is taken before the cast to pixels.
        Pixel* out = reinterpret_cast<Pixel*>(base + static_cast<std::ptrdiff_t>(y - target.originY) * target.pitch) +
                     (l.picture.x - target.originX);
        // In an enlarged picture neighbouring rows often have equal taps, and the finished row
        // above is copied. The null check keeps the first row from looking at a row this call has
        // not written.
        if (previous && SameTap(ty, l.rows[static_cast<std::size_t>(y - 1 - l.picture.y)])) {
            std::memcpy(out, previous, rowBytes);
            previous = out;
            continue;
        }
        if (rowA != ty.first) {
            // Going down the page, the lower row of one blend becomes the upper row of the next:
            // after taps 1 and 2 come 2 and 3, so row 2 is swapped into place and only row 3 is
            // worked out.
            if (rowB == ty.first) {
                std::swap(a, b);
                std::swap(rowA, rowB);
            } else {
                Across(l, page, ty.first, a);
                rowA = ty.first;
            }
        }
        if (ty.weight == 0) {
            for (std::size_t x = 0; x < width; ++x) out[x] = pixel(a[x]);
        } else {
            if (rowB != ty.second) {
                Across(l, page, ty.second, b);
                rowB = ty.second;
            }
            // Levels up to 255 and weights summing to 256 keep the sum in 16 bits.
            const auto wa = static_cast<std::uint16_t>(256u - ty.weight), wb = static_cast<std::uint16_t>(ty.weight);
            for (std::size_t x = 0; x < width; ++x) {
                // The 128 rounds to nearest, and the largest sum is 255 * 256 + 128 = 65408.
                // Levels 255 and 0 at equal weights give 32768, hence 128.
                const auto sum = static_cast<std::uint16_t>(a[x] * wa + b[x] * wb + 128u);
                out[x] = pixel(static_cast<std::uint32_t>(sum >> 8));
            }
        }
        previous = out;
    }
}

template <typename Pixel>
void Fill(const Target& target, int x, int y, int w, int h, std::uint32_t value)
{
    auto* base = static_cast<std::uint8_t*>(target.pixels);
    for (int row = y; row < y + h; ++row) {
        Pixel* out = reinterpret_cast<Pixel*>(base + static_cast<std::ptrdiff_t>(row - target.originY) * target.pitch);
        std::fill(out + x, out + x + w, static_cast<Pixel>(value));
    }
}

}  // namespace

// Negative sizes count as 0 and give empty tap tables. The factors are whole and at least 1, so a
// picture smaller than the page is sampled from the page itself.
Layout LayOut(int width, int height)
{
    Layout l;
    l.width = std::max(width, 0);
    l.height = std::max(height, 0);
    l.picture = Destination(l.width, l.height);
    l.factorX = std::max(1, l.picture.w / ScreenWidth);
    l.factorY = std::max(1, l.picture.h / ScreenHeight);
    l.columns = Taps(l.picture.w, ScreenWidth, l.factorX);
    l.rows = Taps(l.picture.h, ScreenHeight, l.factorY);
    return l;
}

void TargetRows(const Layout& layout, int top, int bottom, int& first, int& last)
{
    // These starting values leave first greater than last when no row is reached, which Convert
    // takes as nothing to draw; the shift by picture.y keeps that order.
    first = layout.picture.h;
    last = -1;
    for (int y = 0; y < layout.picture.h; ++y)
        if (Reaches(layout.rows[static_cast<std::size_t>(y)], top, bottom)) {
            first = std::min(first, y);
            last = y;
        }
    first += layout.picture.y;
    last += layout.picture.y;
}

// Returns the window rectangle it wrote, as wide as the picture, or an empty one. The range is
// clipped to the page first. Any pixel size other than 4 bytes is written as 2 bytes through the
// table.
Rect Convert(const Layout& layout, const Page& page, int top, int bottom, const Target& target, const Greys& greys)
{
    int first, last;
    TargetRows(layout, std::max(top, 0), std::min(bottom, ScreenHeight - 1), first, last);
    if (first > last || layout.picture.w <= 0) return {};
    if (target.bytesPerPixel == 4 && greys.computed)
        ConvertRows<std::uint32_t, true>(layout, page, first, last, target, greys);
    else if (target.bytesPerPixel == 4)
        ConvertRows<std::uint32_t, false>(layout, page, first, last, target, greys);
    else
        ConvertRows<std::uint16_t, false>(layout, page, first, last, target, greys);
    return {layout.picture.x, first, layout.picture.w, last - first + 1};
}

// The top and bottom strips span the window and the side strips only the picture's height, so none
// overlap. The colour comes from table[0] even when the greys are computed, so that entry must be
// set in both cases.
void PaintBorders(const Layout& l, const Target& target, const Greys& greys)
{
    const Rect& p = l.picture;
    auto fill = [&](int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) return;
        if (target.bytesPerPixel == 4)
            Fill<std::uint32_t>(target, x, y, w, h, greys.table[0]);
        else
            Fill<std::uint16_t>(target, x, y, w, h, greys.table[0]);
    };
    fill(0, 0, l.width, p.y);
    fill(0, p.y + p.h, l.width, l.height - p.y - p.h);
    fill(0, p.y, p.x, p.h);
    fill(p.x + p.w, p.y, l.width - p.x - p.w, p.h);
}

// Computing replaces the table lookup only for 4-byte pixels whose three masks are each eight
// adjacent bits. A mask of 0xff0000 gives shift 16; 0x3ff gives -1, and Convert then uses the
// table.
void ComputedGreys(Greys& greys, int bytesPerPixel, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                   std::uint32_t alpha)
{
    // A one-byte channel: 255 shifted; gives the shift, or -1.
    auto shift = [](std::uint32_t mask) {
        for (int s = 0; s <= 24; ++s)
            if (mask == 255u << s) return s;
        return -1;
    };
    const int r = shift(red), g = shift(green), b = shift(blue);
    greys.computed = bytesPerPixel == 4 && r >= 0 && g >= 0 && b >= 0;
    greys.shiftRed = std::max(r, 0);
    greys.shiftGreen = std::max(g, 0);
    greys.shiftBlue = std::max(b, 0);
    greys.alpha = greys.computed ? alpha : 0;
}

}  // namespace picture
