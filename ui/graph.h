// The graphics surface: two 720 x 348 one-bit pages and the drawing state,
// with the drawing and text operations the game uses. Everything here is plain
// code over memory; a backend only shows the visible page.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int ScreenWidth = 720;
inline constexpr int ScreenHeight = 348;
inline constexpr int PageCount = 2;

// Text faces as SetTextStyle numbers them.
inline constexpr int DefaultFont = 0;
inline constexpr int TriplexFont = 1;
inline constexpr int SmallFont = 2;
inline constexpr int SansSerifFont = 3;
inline constexpr int GothicFont = 4;

inline constexpr int HorizDir = 0;

// Fill patterns: 0 fills with the background colour whatever the colour
// argument, 1 fills solid in the given colour.
inline constexpr int EmptyFill = 0;
inline constexpr int SolidFill = 1;

inline constexpr int SolidLine = 0;

// PutImage operations.
inline constexpr int CopyPut = 0;
inline constexpr int XorPut = 1;

using Page = std::array<std::uint8_t, ScreenWidth * ScreenHeight>;  // 0 or 1 per pixel

struct Surface {
    std::array<Page, PageCount> pages{};
    // Bumped by every change of a page's pixels, so that a backend shows a page
    // only when it changed.
    std::array<std::uint64_t, PageCount> generation{};
    // The rows changed since a backend last took them (top > bottom: none).
    std::array<int, PageCount> changedTop{ScreenHeight, ScreenHeight};
    std::array<int, PageCount> changedBottom{-1, -1};
    int activePage = 0;
    int visualPage = 0;
    int curX = 0;
    int curY = 0;
    int color = 1;
    int fillPattern = SolidFill;
    int fillColor = 1;
    int lineStyle = SolidLine;
    int linePattern = 1;
    int lineThickness = 1;
    int textFace = DefaultFont;
    int textDirection = HorizDir;
    int textSize = 1;
    // Row 0 of a page as KeepTopRow found it; page -1: none kept.
    int keptTopRowPage = -1;
    std::array<std::uint8_t, ScreenWidth> keptTopRow{};
};

extern Surface surface;

// Both pages blank and the drawing state as it is right after the graphics
// screen is opened.
void ResetSurface();

std::uint8_t GetPixel(int page, int x, int y);  // 0 outside the page

// How figures and text reach the page. Both ways give the same pixels and
// draw in the same order.
// - Fast: runs of pixels are written as whole bytes and words, and each glyph
//   is drawn once per face and size into a cache and copied from there.
// - ByStrokes: every line pixel by pixel and every stroked glyph stroke by
//   stroke; kept to measure the fast way against and to check it.
enum class DrawingPath { Fast, ByStrokes };
void SetDrawingPath(DrawingPath path);
DrawingPath CurrentDrawingPath();

// The pixels of the rectangle from (x1, y1) to (x2, y2) of a page, row by row
// (0 outside the page), and such pixels put back onto the active page; out
// and pixels hold (x2 - x1 + 1) * (y2 - y1 + 1) bytes.
void GetPixels(int page, int x1, int y1, int x2, int y2, std::span<std::uint8_t> out);
void PutPixels(int x1, int y1, int x2, int y2, std::span<const std::uint8_t> pixels);

// A mask of one byte a pixel (0 or 1), its rows `stride` bytes apart; the
// stride is a multiple of 8 and the bytes past the width are 0, so that a
// row can be combined with the page a word at a time.
struct PixelMask {
    int left = 0, top = 0;  // where its first pixel stands from the point it is drawn at
    int width = 0, height = 0;
    int stride = 0;
    const std::uint8_t* pixels = nullptr;
};
// Sets the pixels lit in the mask, drawn at (x, y), to colour on the active
// page, clipped to the page; the others stay as they are. Every row of the
// mask counts as changed.
void DrawMask(int x, int y, const PixelMask& mask, int color);

// Glyphs of a text that stands at y = 1 ('/', '(', '$' and others rise above
// the capitals) draw into row 0, above every area the game erases from y = 1
// on. KeepTopRow keeps row 0 of the active page; PutBackTopRow, called with
// such an erase, puts the kept pixels of columns x1 to x2 back on that page
// (nothing when another page is active or none was kept).
void KeepTopRow();
void PutBackTopRow(int x1, int x2);

// The rows of a page changed since the last call, so that a backend need show
// only those; false when no row changed.
bool TakeChangedRows(int page, int& top, int& bottom);

void SetActivePage(int page);
void SetVisualPage(int page);
void SetColor(int color);
void SetFillStyle(int pattern, int color);
void SetLineStyle(int style, int pattern, int thickness);
void SetTextStyle(int face, int direction, int size);
void MoveTo(int x, int y);

void PutPixel(int x, int y, int color);
void Bar(int x1, int y1, int x2, int y2);
void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void Circle(int x, int y, int r);

// Stored images: two little-endian 16-bit words (width - 1, height - 1), then
// the rows top first, each row ceil(width / 8) bytes, most significant bit the
// leftmost pixel, then two spare bytes.
std::uint16_t ImageSize(int x1, int y1, int x2, int y2);
void PutImage(int x, int y, std::span<const std::uint8_t> image, int operation);

// Text is a byte string in code page 437, drawn with its top-left corner at the
// current position; the position moves right by the drawn width.
void OutText(std::string_view text);
void PutChar(char c);
// A number as decimal text, character by character with PutChar.
void PutNumber(long long n);
int TextWidth(std::string_view text);

// A notice laid over a copy of a page, for a backend to show instead of the
// page while the game waits (the pages themselves are never drawn on): the
// text (code page 437) in the 8 x 8 face at twice its size, white in a black
// box with a white frame, in the middle of the page.
void DrawNotice(Page& page, std::string_view text);

// The 8 x 8 face: 8 rows per code page 437 byte, bit 7 the leftmost pixel.
struct Glyph8x8 {
    std::array<std::uint8_t, 8> rows;
    bool present;
};
extern const std::array<Glyph8x8, 256> DefaultFace8x8;

// Stroked faces: glyph outlines in design units; a capital spans 21 units from
// its top (y = 0) to the base line, descenders reach 7 units further down.
struct StrokePoint {
    std::int8_t x;
    std::int8_t y;
    bool penDown;  // false: move to this point without drawing
};
struct StrokeGlyph {
    std::uint16_t first;  // index of the first point in the face's point table
    std::uint16_t count;
    std::int8_t width;  // advance in design units
    bool present;
};
struct StrokeFace {
    const char* name;
    std::span<const StrokeGlyph> glyphs;  // 256 entries, by code page 437 byte
    std::span<const StrokePoint> points;
};
// Faces 1 to 4 by SetTextStyle number; index 0 is unused.
const StrokeFace& StrokedFace(int face);

// The size factors of the stroked faces, size 1 to 10, as numerator and
// denominator of the scale against the design size (size 4).
struct SizeFactor {
    int num;
    int den;
};
SizeFactor StrokeSizeFactor(int size);
