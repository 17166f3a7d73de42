#include "ui/sdl/picture.h"

#include <algorithm>
#include <cstring>

namespace picture {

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
    for (int i = 0; i < n; ++i) {
        // The centre in 1/256 of an upscaled pixel, from the first pixel's centre.
        long long u = (2LL * i + 1) * upscaled * 128 / n - 128;
        long long low = u < 0 ? 0 : u >> 8, high = std::min(low + 1, upscaled - 1);
        int weight = u < 0 ? 0 : static_cast<int>(u & 255);
        Tap& t = taps[static_cast<std::size_t>(i)];
        t.first = static_cast<std::uint16_t>(low / factor);
        t.second = static_cast<std::uint16_t>(high / factor);
        t.weight = t.first == t.second ? 0 : static_cast<std::uint16_t>(weight);
        if (t.weight == 0) t.second = t.first;
    }
    return taps;
}

bool Reaches(const Tap& t, int top, int bottom)
{
    return (t.first >= top && t.first <= bottom) || (t.weight > 0 && t.second >= top && t.second <= bottom);
}

bool SameTap(const Tap& a, const Tap& b) { return a.first == b.first && a.second == b.second && a.weight == b.weight; }

template <typename Pixel>
void ConvertRows(const Layout& l, const Page& page, int first, int last, const Target& target, const Greys& greys)
{
    // One page row mixed from the two the target row lies between: 0 to 256.
    std::uint16_t mixed[ScreenWidth];
    auto* base = static_cast<std::uint8_t*>(target.pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(l.picture.w) * sizeof(Pixel);
    Pixel* previous = nullptr;
    for (int y = first; y <= last; ++y) {
        const Tap& ty = l.rows[static_cast<std::size_t>(y - l.picture.y)];
        Pixel* out = reinterpret_cast<Pixel*>(base + static_cast<std::ptrdiff_t>(y - target.originY) * target.pitch) +
                     (l.picture.x - target.originX);
        if (previous && SameTap(ty, l.rows[static_cast<std::size_t>(y - 1 - l.picture.y)])) {
            std::memcpy(out, previous, rowBytes);
            previous = out;
            continue;
        }
        const std::uint8_t* a = page.data() + static_cast<std::size_t>(ty.first) * ScreenWidth;
        const std::uint8_t* b = page.data() + static_cast<std::size_t>(ty.second) * ScreenWidth;
        const unsigned wa = 256u - ty.weight, wb = ty.weight;
        for (int x = 0; x < ScreenWidth; ++x)
            mixed[x] = static_cast<std::uint16_t>((a[x] ? wa : 0u) + (b[x] ? wb : 0u));
        const Tap* tx = l.columns.data();
        for (int x = 0; x < l.picture.w; ++x) {
            const Tap& t = tx[x];
            const unsigned g = (mixed[t.first] * (256u - t.weight) + mixed[t.second] * t.weight + 128u) >> 8;
            out[x] = static_cast<Pixel>(greys[g]);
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

Rect Convert(const Layout& layout, const Page& page, int top, int bottom, const Target& target, const Greys& greys)
{
    int first, last;
    TargetRows(layout, std::max(top, 0), std::min(bottom, ScreenHeight - 1), first, last);
    if (first > last || layout.picture.w <= 0) return {};
    if (target.bytesPerPixel == 4)
        ConvertRows<std::uint32_t>(layout, page, first, last, target, greys);
    else
        ConvertRows<std::uint16_t>(layout, page, first, last, target, greys);
    return {layout.picture.x, first, layout.picture.w, last - first + 1};
}

void PaintBorders(const Layout& l, const Target& target, const Greys& greys)
{
    const Rect& p = l.picture;
    auto fill = [&](int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) return;
        if (target.bytesPerPixel == 4)
            Fill<std::uint32_t>(target, x, y, w, h, greys[0]);
        else
            Fill<std::uint16_t>(target, x, y, w, h, greys[0]);
    };
    fill(0, 0, l.width, p.y);
    fill(0, p.y + p.h, l.width, l.height - p.y - p.h);
    fill(0, p.y, p.x, p.h);
    fill(p.x + p.w, p.y, l.width - p.x - p.w, p.h);
}

}  // namespace picture
