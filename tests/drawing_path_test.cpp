// The fast drawing path against the stroke-by-stroke one: the same pixels, bit
// for bit, and every changed row reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/drawing.h"
#include "tests/harness.h"
#include "ui/graph.h"

namespace {

class DrawingPathTest : public testing::Test {
protected:
    void SetUp() override { ResetSurface(); }
    void TearDown() override
    {
        SetDrawingPath(DrawingPath::Fast);
        ResetSurface();
    }
};

// About a third of the pixels lit, so that what is drawn over it shows
// whether it sets, clears or copies.
const Page& Noise()
{
    static const Page page = [] {
        Page p{};
        std::mt19937 random(29);
        for (auto& pixel : p) pixel = random() % 3 == 0;
        return p;
    }();
    return page;
}

struct Drawing {
    Page page;
    bool changed;  // a row reported changed
    int top, bottom;
    std::uint64_t generation;
};

// What draw gives on page 0, starting from the page given, by one path.
Drawing DrawBy(DrawingPath path, const Page& start, const std::function<void()>& draw)
{
    ResetSurface();
    surface.pages[0] = start;
    SetDrawingPath(path);
    draw();
    SetDrawingPath(DrawingPath::Fast);
    Drawing d{surface.pages[0], false, 0, 0, surface.generation[0]};
    d.changed = TakeChangedRows(0, d.top, d.bottom);
    return d;
}

// Empty when both paths give the same page, the fast one reports every row
// that changed and tells the backend that the page changed.
std::string Compare(const Page& start, const std::function<void()>& draw)
{
    const Drawing strokes = DrawBy(DrawingPath::ByStrokes, start, draw);
    const Drawing fast = DrawBy(DrawingPath::Fast, start, draw);
    if (std::string diff = PageDiff(fast.page, strokes.page); !diff.empty()) return diff;
    for (int y = 0; y < ScreenHeight; ++y) {
        const auto row = static_cast<std::ptrdiff_t>(y * ScreenWidth);
        if (!std::equal(start.begin() + row, start.begin() + row + ScreenWidth, fast.page.begin() + row)) {
            if (!fast.changed || y < fast.top || y > fast.bottom)
                return "row " + std::to_string(y) + " changed but was not reported";
            if (fast.generation == 0) return "the page changed but its generation did not";
        }
    }
    return {};
}

// Where the glyphs of a face at a size reach from their origin, with a pixel
// to spare on each side.
struct Reach {
    int left, top, right, bottom;
};
Reach GlyphReach(int face, int size)
{
    if (face == DefaultFont) return {0, 0, 8 * size - 1, 8 * size - 1};
    const SizeFactor f = StrokeSizeFactor(size);
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const StrokePoint& p : StrokedFace(face).points) {
        left = std::min<int>(left, p.x), right = std::max<int>(right, p.x);
        top = std::min<int>(top, p.y), bottom = std::max<int>(bottom, p.y);
    }
    auto scale = [&](int units, bool up) { return (units * f.num + (up ? f.den - 1 : 0)) / f.den + (up ? 1 : -1); };
    return {scale(left, false) - 1, scale(top, false) - 1, scale(right, true) + 1, scale(bottom, true) + 1};
}

// Every character of a face at a size, each on its own in a grid of cells
// that reaches past every edge of the page, the grid moved by (dx, dy):
// drawn in both write modes (colour 1 sets its pixels, colour 0 clears them)
// over noise, by both paths.
void CheckEveryCharacter(int face, int size, int dx, int dy)
{
    const Reach r = GlyphReach(face, size);
    const int cellWidth = r.right - r.left + 1, cellHeight = r.bottom - r.top + 1;
    struct Origin {
        int x, y;
    };
    std::vector<Origin> origins;
    for (int y = dy - cellHeight / 2 - r.top; y + r.top < ScreenHeight + cellHeight / 2; y += cellHeight)
        for (int x = dx - cellWidth / 2 - r.left; x + r.left < ScreenWidth + cellWidth / 2; x += cellWidth)
            origins.push_back({x, y});
    for (int color : {1, 0}) {
        for (int first = 0; first < 256; first += static_cast<int>(origins.size())) {
            const std::string diff = Compare(Noise(), [&] {
                SetTextStyle(face, HorizDir, size);
                SetColor(color);
                for (std::size_t i = 0; i < origins.size() && first + static_cast<int>(i) < 256; ++i) {
                    MoveTo(origins[i].x, origins[i].y);
                    PutChar(static_cast<char>(first + static_cast<int>(i)));
                }
            });
            EXPECT_EQ(diff, "") << "face " << face << " size " << size << " colour " << color << " moved by "
                                << dx << ", " << dy << ", characters from " << first;
        }
    }
}

TEST_F(DrawingPathTest, EveryCharacterOfTheGamesStylesIsTheSameWhereverItStands)
{
    struct Style {
        int face, size;
    };
    const Style used[] = {{DefaultFont, 1}, {TriplexFont, 1}, {TriplexFont, 2}, {TriplexFont, 8},
                          {GothicFont, 3},  {GothicFont, 5},  {GothicFont, 9}};
    // Every phase of a pixel within a word across, and rows above and below.
    const int moves[][2] = {{0, 0}, {1, 5}, {2, -3}, {3, 1}, {4, 7}, {5, -6}, {6, 2}, {7, -1}};
    for (const Style& s : used)
        for (const auto& m : moves) CheckEveryCharacter(s.face, s.size, m[0], m[1]);
}

TEST_F(DrawingPathTest, EveryOtherFaceAndSizeIsTheSameToo)
{
    for (int face = DefaultFont; face <= GothicFont; ++face)
        for (int size = 1; size <= 10; ++size)
            for (const auto& m : {std::array{3, 0}, std::array{6, 4}}) CheckEveryCharacter(face, size, m[0], m[1]);
}

// Whole texts, as the game draws its menu lines: every character in runs of
// a dozen, and lines of the game, each drawn at several places (over every
// edge too) in both colours, so that they are drawn again where they were
// drawn before somewhere else.
TEST_F(DrawingPathTest, TextsAreTheSameWhereverTheyStand)
{
    std::vector<std::string> texts = {"1. Soldater", "5. Inget denna rond", "Order : ", "THE END", "Val ? ", "ab"};
    for (int c = 1; c < 256; c += 12) {
        std::string run;
        for (int k = c; k < std::min(c + 12, 256); ++k) run += static_cast<char>(k);
        texts.push_back(run);
    }
    for (int face = DefaultFont; face <= GothicFont; ++face)
        for (int size = 1; size <= 10; ++size) {
            const Reach r = GlyphReach(face, size);
            const int lineHeight = r.bottom - r.top + 1;
            for (int color : {1, 0}) {
                const std::string diff = Compare(Noise(), [&] {
                    SetTextStyle(face, HorizDir, size);
                    SetColor(color);
                    int line = 0;
                    for (int y = -lineHeight / 2 - r.top; y + r.top < ScreenHeight; y += lineHeight, ++line) {
                        const std::string& text = texts[static_cast<std::size_t>(line) % texts.size()];
                        const int starts[] = {-TextWidth(text) / 2, 5 + line % 8, ScreenWidth - TextWidth(text) / 3};
                        MoveTo(starts[line % 3], y);
                        OutText(text);
                        OutText(text);  // straight after itself
                    }
                });
                EXPECT_EQ(diff, "") << "face " << face << " size " << size << " colour " << color;
            }
        }
}

// Texts far off the page, where the strokes are held to 16-bit coordinates,
// and texts whose position runs into the end of that range.
TEST_F(DrawingPathTest, TextsFarOffThePageAreTheSame)
{
    const int places[][2] = {{-32768, 100}, {-31000, 100}, {32767, 100}, {32000, 100},   {100, -32768},
                             {100, 32767},  {710, 340},    {-40, -20},   {-32768, -32768}, {32767, 32767}};
    for (int face : {DefaultFont, TriplexFont, GothicFont})
        for (const auto& p : places) {
            EXPECT_EQ(Compare(Noise(),
                              [&] {
                                  SetTextStyle(face, HorizDir, 9);
                                  MoveTo(p[0], p[1]);
                                  OutText("Wg$|(THE END)");
                                  EXPECT_EQ(surface.curX, std::min(32767, p[0] + TextWidth("Wg$|(THE END)")));
                              }),
                      "")
                << "face " << face << " at " << p[0] << ", " << p[1];
        }
}

// Figures of every kind, one after another at random, on and off the page,
// in both colours and both fills: each the same by both paths.
TEST_F(DrawingPathTest, FiguresAreTheSameByBothPaths)
{
    std::mt19937 random(4711);
    auto any = [&](int low, int high) { return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)); };
    auto x = [&] { return random() % 8 ? any(-60, 780) : any(-40000, 40000); };
    auto y = [&] { return random() % 8 ? any(-60, 410) : any(-40000, 40000); };
    Page page = Noise();
    for (int step = 0; step < 600; ++step) {
        const int kind = any(0, 8), color = any(0, 1);
        const int x1 = x(), y1 = y(), x2 = random() % 4 ? x() : x1, y2 = random() % 4 ? y() : y1;
        const int radius = any(0, 200), width = any(0, 60), height = any(0, 20), dx = any(-9, 9), dy = any(-5, 5);
        const int face = any(0, 4), size = any(1, 10);
        const bool noisy = random() % 2;
        std::vector<std::uint8_t> image;
        if (kind == 6) {
            const int across = any(1, 90), down = any(1, 40);
            image = {static_cast<std::uint8_t>((across - 1) & 0xFF), static_cast<std::uint8_t>((across - 1) >> 8),
                     static_cast<std::uint8_t>(down - 1), 0};
            // Now and then fewer rows than the header gives.
            const int rows = random() % 3 ? down : any(0, down);
            for (int i = 0; i < (across + 7) / 8 * rows; ++i) image.push_back(static_cast<std::uint8_t>(random()));
        }
        auto draw = [&] {
            SetColor(color);
            switch (kind) {
            case 0:
            case 1: Line(x1, y1, x2, y2); break;
            case 2: Rectangle(x1, y1, x2, y2); break;
            case 3:
                SetFillStyle(color ? SolidFill : EmptyFill, color);
                Bar(x1, y1, x2, y2);
                break;
            case 4: PutPixel(x1 % 800, y1 % 400, color); break;
            case 5: Circle(x1 % 800, y1 % 400, radius); break;
            case 6: PutImage(x1 % 800, y1 % 400, image, color ? XorPut : CopyPut); break;
            case 7: {
                // A rectangle of pixels taken from page 0 and put back a little way off.
                const int left = std::min(x1, x2) % 800, top = std::min(y1, y2) % 400;
                const int right = left + width, bottom = top + height;
                std::vector<std::uint8_t> pixels(static_cast<std::size_t>((right - left + 1) * (bottom - top + 1)));
                GetPixels(0, left, top, right, bottom, pixels);
                if (noisy)  // any byte but 0 is a lit pixel
                    for (auto& pixel : pixels) pixel = static_cast<std::uint8_t>(pixel * (1 + step % 255));
                PutPixels(left + dx, top + dy, right + dx, bottom + dy, pixels);
                break;
            }
            default:
                SetTextStyle(face, HorizDir, size);
                MoveTo(x1, y1);
                OutText("Order : 1234");
                break;
            }
        };
        ASSERT_EQ(Compare(page, draw), "") << "step " << step << " kind " << kind << " colour " << color << " from "
                                           << x1 << ", " << y1 << " to " << x2 << ", " << y2;
        page = surface.pages[0];
    }
}

// The headless runner by strokes: the same game, the same pages and printout,
// a few rounds of six players with computer players in every seat. A flag
// takes no value.
TEST(DrawingPathRunnerTest, DrawsTheSameGameByStrokes)
{
    const std::string headless = VORNADELI_BIN_DIR "/vornadeli-headless";
    const auto folder = TestFolder();
    WriteFile(folder / "keys", " 6");
    auto play = [&](const std::string& name, const std::string& options) {
        const std::string base = (folder / name).string();
        std::string command = headless;
        for (const std::string& word : {options, std::string("--computer 1,2,3,4,5,6 --computer-pace 0 --keys"),
                                        (folder / "keys").string(), "--printer " + base + ".txt",
                                        "--page0 " + base + "0.png", "--page1 " + base + "1.png",
                                        "--state " + base + ".json >/dev/null 2>&1"})
            command += " " + word;
        EXPECT_EQ(Shell(command).status, 0) << options;
        return ReadFile(base + "0.png") + ReadFile(base + "1.png") + ReadFile(base + ".txt") + ReadFile(base + ".json");
    };
    const std::string fast = play("fast", ""), strokes = play("strokes", "--draw-by-strokes");
    EXPECT_GT(fast.size(), 1000u);
    EXPECT_TRUE(fast == strokes);
    EXPECT_EQ(Shell(headless + " --draw-by-strokes=1 </dev/null 2>&1").status, 64);
}

}  // namespace
