/*
 * Draws expected pictures away from the game's screen and compares pages pixel by pixel.
 * ListPicture hands its TextAt calls to Drawn, and the page that comes back can be held against a
 * game page with PageDiff. Drawn swaps out the shared surface while it runs, so a drawing cannot
 * build on what the game has drawn.
 */
#include "tests/drawing.h"

#include "tests/harness.h"

Page Drawn(const std::function<void()>& draw)
{
    Surface saved = surface;
    ResetSurface();
    draw();
    // Copied before the restore below; a drawing that switches pages is read from the page it left
    // active.
    Page page = surface.pages[static_cast<std::size_t>(surface.activePage)];
    surface = saved;
    return page;
}

std::string PageDiff(const Page& actual, const Page& expected, int x1, int y1, int x2, int y2)
{
    int count = 0, firstX = -1, firstY = -1;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (Lit(actual, x, y) != Lit(expected, x, y)) {
                if (count++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(firstX) + ", " +
           std::to_string(firstY) + "), lit " + std::to_string(Lit(actual, firstX, firstY)) + " instead of " +
           std::to_string(Lit(expected, firstX, firstY));
}

int CountLitIn(const Page& page, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += Lit(page, x, y);
    return n;
}

std::string BlankMapPicture(const std::filesystem::path& folder)
{
    // 6 bytes, then 348 rows of 90 bytes at one bit a pixel: 6 + 31320 = 31326.
    std::string bytes(31326, '\0');
    // Low byte first: 719 becomes 207, 2 and 347 becomes 91, 1.
    bytes[0] = static_cast<char>(719 & 0xFF);
    bytes[1] = static_cast<char>(719 >> 8);
    bytes[2] = static_cast<char>(347 & 0xFF);
    bytes[3] = static_cast<char>(347 >> 8);
    std::filesystem::path path = folder / "blank.I";
    WriteFile(path, bytes);
    return path.string();
}

void TextAt(int face, int size, int x, int y, const std::string& text)
{
    SetTextStyle(face, HorizDir, size);
    MoveTo(x, y);
    OutText(text);
}

Page ListPicture(int land, const std::vector<std::pair<std::string, int>>& sides)
{
    return Drawn([&] {
        TextAt(TriplexFont, 2, 1, 1, "Land nr " + std::to_string(land));
        // Sides stand at 20, 40, 60 in the order given, so a fallen side must be left out for
        // those below to move up.
        int y = 20;
        for (const auto& [name, strength] : sides) {
            TextAt(TriplexFont, 2, 1, y, name + " : ");
            TextAt(TriplexFont, 2, 100, y, std::to_string(strength));
            y += 20;
        }
    });
}
