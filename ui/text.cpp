// Text in the five faces: the 8 x 8 bitmap face and the four stroked faces.

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/graph.h"
#include "ui/raster.h"

extern const StrokeFace GeneratedStrokedFaces[];
extern const int GeneratedStrokedFaceCount;

namespace {

// Design units to pixels at the current size, rounded to the nearest pixel.
int Scale(int units, SizeFactor f)
{
    long n = 2L * units * f.num + f.den;
    long d = 2L * f.den;
    long q = n / d;
    if (n % d != 0 && n < 0) --q;  // floor for negative values
    return static_cast<int>(q);
}

// The Hershey outlines are broader than the faces the game's screens are laid
// out for: at their own width the texts run into the figures, letters and
// erase rectangles placed beside them (the player's number in the gap of the
// name line, the figures after "Inkomst : ", the erasing of "Tryck Tangent.").
// Across the line they are drawn at five sixths of their width, which keeps
// every such text clear of its neighbours; heights keep the design size.
SizeFactor Across(SizeFactor f) { return {f.num * 5, f.den * 6}; }

const StrokeGlyph* StrokeGlyphOf(int face, unsigned char c)
{
    const StrokeGlyph& g = StrokedFace(face).glyphs[c];
    return g.present ? &g : nullptr;
}

int CharWidthByStrokes(unsigned char c)
{
    if (surface.textFace == DefaultFont) return DefaultFace8x8[c].present ? 8 * surface.textSize : 0;
    const StrokeGlyph* g = StrokeGlyphOf(surface.textFace, c);
    return g ? Scale(g->width, Across(StrokeSizeFactor(surface.textSize))) : 0;
}

// A glyph as the stroke-by-stroke path draws it, pixel by pixel.
void DrawCharByStrokes(unsigned char c, int x, int y)
{
    if (surface.textFace == DefaultFont) {
        const Glyph8x8& g = DefaultFace8x8[c];
        if (!g.present) return;
        int n = surface.textSize;
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (g.rows[static_cast<std::size_t>(row)] & (0x80 >> col))
                    for (int dy = 0; dy < n; ++dy)
                        for (int dx = 0; dx < n; ++dx) PutPixel(x + col * n + dx, y + row * n + dy, surface.color);
        return;
    }
    const StrokeGlyph* g = StrokeGlyphOf(surface.textFace, c);
    if (!g) return;
    SizeFactor f = StrokeSizeFactor(surface.textSize);
    const auto points = StrokedFace(surface.textFace).points.subspan(g->first, g->count);
    int lastX = x, lastY = y;
    for (const StrokePoint& p : points) {
        int px = x + Scale(p.x, Across(f)), py = y + Scale(p.y, f);
        if (p.penDown) Line(lastX, lastY, px, py);
        lastX = px;
        lastY = py;
    }
}

// The glyph cache. A glyph's pixels do not depend on where it stands: its
// strokes' ends are whole pixels away from its origin, and a line's pixels
// depend only on its ends' difference (TraceLine); the 8 x 8 face is a fixed
// picture. So each glyph is drawn once per face and size, into a mask with
// its origin at (0, 0), and a text is those masks copied in turn. The drawing
// colour only chooses whether the mask's pixels are set or cleared.
struct CachedGlyph {
    bool built = false;
    int width = 0;  // the advance in pixels
    PixelMask mask;
    std::vector<std::uint8_t> pixels;
};
using FaceCache = std::array<CachedGlyph, 256>;
std::array<std::unique_ptr<FaceCache>, (GothicFont + 1) * 10> glyphCache;

// Lights the given pixels (origin-relative) in a mask trimmed to them.
struct MaskBuilder {
    int left, top, width, height;
    std::vector<std::uint8_t> canvas;
    MaskBuilder(int l, int t, int r, int b)
        : left(l), top(t), width(r - l + 1), height(b - t + 1),
          canvas(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0)
    {
    }
    void Light(int x, int y) { canvas[static_cast<std::size_t>((y - top) * width + (x - left))] = 1; }
    void Finish(CachedGlyph& g) const
    {
        int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (canvas[static_cast<std::size_t>(y * width + x)]) {
                    l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
                }
        if (r < l) return;  // nothing lit: nothing to draw
        PixelMask& m = g.mask;
        m.left = left + l;
        m.top = top + t;
        m.width = r - l + 1;
        m.height = b - t + 1;
        m.stride = (m.width + 7) / 8 * 8;
        g.pixels.assign(static_cast<std::size_t>(m.stride) * static_cast<std::size_t>(m.height), 0);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                g.pixels[static_cast<std::size_t>(y * m.stride + x)] =
                    canvas[static_cast<std::size_t>((t + y) * width + (l + x))];
        m.pixels = g.pixels.data();
    }
};

void BuildGlyph(CachedGlyph& g, int face, int size, unsigned char c)
{
    g.built = true;
    if (face == DefaultFont) {
        const Glyph8x8& glyph = DefaultFace8x8[c];
        if (!glyph.present) return;
        g.width = 8 * size;
        MaskBuilder b(0, 0, 8 * size - 1, 8 * size - 1);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph.rows[static_cast<std::size_t>(row)] & (0x80 >> col))
                    for (int dy = 0; dy < size; ++dy)
                        for (int dx = 0; dx < size; ++dx) b.Light(col * size + dx, row * size + dy);
        b.Finish(g);
        return;
    }
    const StrokeGlyph* glyph = StrokeGlyphOf(face, c);
    if (!glyph) return;
    const SizeFactor f = StrokeSizeFactor(size);
    g.width = Scale(glyph->width, Across(f));
    const auto points = StrokedFace(face).points.subspan(glyph->first, glyph->count);
    int l = 0, t = 0, r = 0, b = 0;  // the origin, where the first stroke may start
    for (const StrokePoint& p : points) {
        const int px = Scale(p.x, Across(f)), py = Scale(p.y, f);
        l = std::min(l, px), r = std::max(r, px), t = std::min(t, py), b = std::max(b, py);
    }
    MaskBuilder builder(l, t, r, b);
    int lastX = 0, lastY = 0;
    for (const StrokePoint& p : points) {
        const int px = Scale(p.x, Across(f)), py = Scale(p.y, f);
        if (p.penDown) TraceLine(lastX, lastY, px, py, [&](int x, int y) { builder.Light(x, y); });
        lastX = px;
        lastY = py;
    }
    builder.Finish(g);
}

// The glyphs of the current face and size, each drawn into its mask the
// first time it is asked for.
FaceCache& CurrentFaceCache()
{
    auto& cache = glyphCache[static_cast<std::size_t>(surface.textFace * 10 + surface.textSize - 1)];
    if (!cache) cache = std::make_unique<FaceCache>();
    return *cache;
}

const CachedGlyph& Cached(FaceCache& cache, unsigned char c)
{
    CachedGlyph& g = cache[c];
    if (!g.built) BuildGlyph(g, surface.textFace, surface.textSize, c);
    return g;
}

// A glyph's strokes are held to the range of 16-bit coordinates like every
// figure's; where that would bend one (far off the page), it is drawn stroke
// by stroke.
constexpr int Reach = 2048;  // beyond any stroke of any face at any size
bool Cacheable(int x, int y)
{
    return x > -32768 + Reach && x < 32767 - Reach && y > -32768 + Reach && y < 32767 - Reach;
}

// Whole texts. The game draws the same few hundred texts (the lines of its
// menus, its prompts) over and over, and a text's glyphs always stand at the
// same distances from its start: so a text of two characters or more is one
// mask too, its glyphs' masks combined, drawn in one go. Drawing it sets (or
// clears) the same pixels as its glyphs one after another would.
struct CachedText {
    int width = 0;                  // the advance of the whole text
    int nearest = 0, farthest = 0;  // the glyphs' origins, from the text's own
    bool whole = true;              // false: too large to keep; drawn glyph by glyph
    PixelMask mask;
    std::vector<std::uint8_t> pixels;
};
std::unordered_map<std::string, CachedText> textCache;  // by face, size and text
std::size_t textCacheBytes = 0;
constexpr std::size_t MostTexts = 512, MostTextBytes = 2 << 20, MostBytesAText = 64 << 10;

void BuildText(CachedText& t, FaceCache& cache, std::string_view text)
{
    long x = 0, left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;
    long nearest = 0, farthest = 0;
    for (char c : text) {
        const PixelMask& m = Cached(cache, static_cast<unsigned char>(c)).mask;
        if (m.height > 0) {
            left = std::min(left, x + m.left), right = std::max(right, x + m.left + m.width - 1);
            top = std::min(top, static_cast<long>(m.top)), bottom = std::max(bottom, static_cast<long>(m.top + m.height - 1));
        }
        x += Cached(cache, static_cast<unsigned char>(c)).width;
        nearest = std::min(nearest, x), farthest = std::max(farthest, x);
    }
    t.width = static_cast<int>(x);
    t.nearest = static_cast<int>(nearest);
    t.farthest = static_cast<int>(farthest);
    if (right < left) return;  // nothing lit
    const long stride = (right - left + 1 + 31) / 32 * 32, height = bottom - top + 1;
    if (static_cast<std::size_t>(stride * height) > MostBytesAText) {
        t.whole = false;
        return;
    }
    t.pixels.assign(static_cast<std::size_t>(stride * height), 0);
    x = 0;
    for (char c : text) {
        const CachedGlyph& g = Cached(cache, static_cast<unsigned char>(c));
        const PixelMask& m = g.mask;
        for (int row = 0; row < m.height; ++row) {
            std::uint8_t* to = t.pixels.data() + (m.top + row - top) * stride + (x + m.left - left);
            const std::uint8_t* from = m.pixels + row * m.stride;
            for (int col = 0; col < m.width; ++col) to[col] |= from[col];
        }
        x += g.width;
    }
    t.mask = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
              static_cast<int>(height), static_cast<int>(stride), t.pixels.data()};
}

const CachedText& CachedTextOf(FaceCache& cache, std::string_view text)
{
    static std::string key;
    key.assign({static_cast<char>(surface.textFace), static_cast<char>(surface.textSize)});
    key.append(text);
    if (auto found = textCache.find(key); found != textCache.end()) return found->second;
    if (textCache.size() >= MostTexts || textCacheBytes >= MostTextBytes) {
        textCache.clear();
        textCacheBytes = 0;
    }
    CachedText& t = textCache[key];
    BuildText(t, cache, text);
    textCacheBytes += t.pixels.size() + key.size();
    return t;
}

}  // namespace

const StrokeFace& StrokedFace(int face)
{
    int index = std::clamp(face, TriplexFont, GeneratedStrokedFaceCount) - 1;
    return GeneratedStrokedFaces[index];
}

SizeFactor StrokeSizeFactor(int size)
{
    static constexpr SizeFactor factors[] = {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                             {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};
    return factors[std::clamp(size, 1, 10) - 1];
}

int TextWidth(std::string_view text)
{
    int width = 0;
    if (CurrentDrawingPath() == DrawingPath::ByStrokes) {
        for (char c : text) width += CharWidthByStrokes(static_cast<unsigned char>(c));
    } else {
        FaceCache& cache = CurrentFaceCache();
        for (char c : text) width += Cached(cache, static_cast<unsigned char>(c)).width;
    }
    return width;
}

// Characters are drawn one after another, each advancing by its own width in
// whole pixels, so a text drawn character by character with PutChar is the
// same as one OutText of the whole text.
void OutText(std::string_view text)
{
    if (CurrentDrawingPath() == DrawingPath::ByStrokes) {
        for (char c : text) {
            auto u = static_cast<unsigned char>(c);
            DrawCharByStrokes(u, surface.curX, surface.curY);
            surface.curX = std::min(surface.curX + CharWidthByStrokes(u), 32767);
        }
        return;
    }
    FaceCache& cache = CurrentFaceCache();
    if (text.size() >= 2) {
        const CachedText& t = CachedTextOf(cache, text);
        if (t.whole && Cacheable(surface.curX + t.nearest, surface.curY) &&
            Cacheable(surface.curX + t.farthest, surface.curY)) {
            DrawMask(surface.curX, surface.curY, t.mask, surface.color);
            surface.curX = std::min(surface.curX + t.width, 32767);
            return;
        }
    }
    for (char c : text) {
        const CachedGlyph& g = Cached(cache, static_cast<unsigned char>(c));
        if (Cacheable(surface.curX, surface.curY))
            DrawMask(surface.curX, surface.curY, g.mask, surface.color);
        else
            DrawCharByStrokes(static_cast<unsigned char>(c), surface.curX, surface.curY);
        surface.curX = std::min(surface.curX + g.width, 32767);
    }
}

void PutChar(char c) { OutText(std::string_view(&c, 1)); }

void PutNumber(long long n)
{
    for (char c : std::to_string(n)) PutChar(c);
}

void DrawNotice(Page& page, std::string_view text)
{
    constexpr int Times = 2, Cell = 8 * Times, Margin = 14;
    const int chars = std::min<int>(static_cast<int>(text.size()), (ScreenWidth - 2 * Margin - 8) / Cell);
    const int w = chars * Cell + 2 * Margin, h = Cell + 2 * Margin;
    const int left = (ScreenWidth - w) / 2, top = (ScreenHeight - h) / 2;
    auto set = [&](int x, int y, std::uint8_t v) {
        if (x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight)
            page[static_cast<std::size_t>(y * ScreenWidth + x)] = v;
    };
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x) {
            bool frame = x < left + 2 || x >= left + w - 2 || y < top + 2 || y >= top + h - 2;
            set(x, y, frame ? 1 : 0);
        }
    for (int i = 0; i < chars; ++i) {
        const Glyph8x8& g = DefaultFace8x8[static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)])];
        if (!g.present) continue;
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (g.rows[static_cast<std::size_t>(row)] & (0x80 >> col))
                    for (int dy = 0; dy < Times; ++dy)
                        for (int dx = 0; dx < Times; ++dx)
                            set(left + Margin + i * Cell + col * Times + dx, top + Margin + row * Times + dy, 1);
    }
}
