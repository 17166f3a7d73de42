// Text in the five faces: the 8 x 8 bitmap face and the four stroked faces.

#include <algorithm>
#include <string>

#include "ui/graph.h"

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

int CharWidth(unsigned char c)
{
    if (surface.textFace == DefaultFont) return DefaultFace8x8[c].present ? 8 * surface.textSize : 0;
    const StrokeGlyph* g = StrokeGlyphOf(surface.textFace, c);
    return g ? Scale(g->width, Across(StrokeSizeFactor(surface.textSize))) : 0;
}

void DrawChar(unsigned char c, int x, int y)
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
    for (char c : text) width += CharWidth(static_cast<unsigned char>(c));
    return width;
}

// Characters are drawn one after another, each advancing by its own width in
// whole pixels, so a text drawn character by character with PutChar is the
// same as one OutText of the whole text.
void OutText(std::string_view text)
{
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        DrawChar(u, surface.curX, surface.curY);
        surface.curX = std::min(surface.curX + CharWidth(u), 32767);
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
