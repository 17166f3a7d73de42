// The drawing layer, read back pixel by pixel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"
#include "ui/graph.h"

namespace {

// The drawing calls share one global surface, so what one test draws would still be there for the
// next. SetUp clears it before each TEST_F, and the tests count lit pixels from that blank state.
class GraphTest : public testing::Test {
protected:
    void SetUp() override { ResetSurface(); }
};

// The rows and columns a page has lit pixels in.
struct Extent {
    // Starts inside out, so the first lit pixel replaces all four values through min and max. A
    // blank page leaves them as they are, with right below left.
    int left = 9999, top = 9999, right = -1, bottom = -1;
};
Extent LitExtent(int page)
{
    Extent e;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (GetPixel(page, x, y)) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

// Builds an image buffer: a four-byte header with width - 1 and height - 1, low byte first, then
// rows rounded up to whole bytes, then two closing bytes. A 16 by 2 image takes 4 + 2 * 2 + 2 = 10
// bytes, with row 0 at byte 4 and row 1 at byte 6.
std::vector<std::uint8_t> Image(int width, int height, std::uint8_t fill)
{
    std::vector<std::uint8_t> image(4 + static_cast<std::size_t>(height) * ((width + 7) / 8) + 2, fill);
    image[0] = static_cast<std::uint8_t>((width - 1) & 0xFF);
    image[1] = static_cast<std::uint8_t>((width - 1) >> 8);
    image[2] = static_cast<std::uint8_t>((height - 1) & 0xFF);
    image[3] = static_cast<std::uint8_t>((height - 1) >> 8);
    return image;
}

TEST_F(GraphTest, OpensBlankWithTheStartingState)
{
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 0);
    EXPECT_EQ(CountLit(1, 0, 0, 719, 347), 0);
    EXPECT_EQ(surface.activePage, 0);
    EXPECT_EQ(surface.visualPage, 0);
    EXPECT_EQ(surface.curX, 0);
    EXPECT_EQ(surface.curY, 0);
    EXPECT_EQ(surface.color, 1);
    EXPECT_EQ(surface.fillPattern, SolidFill);
    EXPECT_EQ(surface.fillColor, 1);
    EXPECT_EQ(surface.lineStyle, SolidLine);
    EXPECT_EQ(surface.lineThickness, 1);
    EXPECT_EQ(surface.textFace, DefaultFont);
    EXPECT_EQ(surface.textSize, 1);
}

TEST_F(GraphTest, EmptyBarOverTheWholePageErasesOnlyTheActivePage)
{
    // Both pages are filled first, so that an erase reaching the wrong page would show in the
    // count.
    for (int page = 0; page < 2; ++page) {
        SetActivePage(page);
        SetFillStyle(SolidFill, 1);
        Bar(0, 0, 719, 347);
    }
    SetActivePage(1);
    SetFillStyle(EmptyFill, 1);  // the empty pattern fills with colour 0 whatever the colour
    Bar(0, 0, 719, 350);
    EXPECT_EQ(CountLit(1, 0, 0, 719, 347), 0);
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 720 * 348);
}

TEST_F(GraphTest, BarIncludesBothCornersAndIsClipped)
{
    Bar(10, 20, 12, 21);
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 6);
    EXPECT_EQ(Pixel(0, 12, 21), 1);
    EXPECT_EQ(Pixel(0, 13, 21), 0);
    // Only columns 0 to 2 and rows 0 to 1 are on the page, which makes 6 pixels; the first bar
    // lies outside the counted box.
    Bar(-50, -50, 2, 1);
    EXPECT_EQ(CountLit(0, 0, 0, 5, 5), 6);
    Bar(715, 345, 900, 900);
    EXPECT_EQ(CountLit(0, 700, 340, 719, 347), 5 * 3);
}

TEST_F(GraphTest, LinesAreOnePixelWideWhateverTheThickness)
{
    SetLineStyle(SolidLine, 1, 3);
    Line(100, 50, 110, 50);
    // The box reaches ten rows to either side of the line, so a line three pixels thick would
    // count 33 instead of 11.
    EXPECT_EQ(CountLit(0, 90, 40, 120, 60), 11);
    EXPECT_EQ(surface.lineThickness, 3);
    Line(200, 10, 200, 10);  // a single point
    EXPECT_EQ(Pixel(0, 200, 10), 1);
    ResetSurface();
    Line(0, 0, 30, 10);  // a slanted line has one pixel per column
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 31);
    EXPECT_EQ(Pixel(0, 0, 0), 1);
    EXPECT_EQ(Pixel(0, 30, 10), 1);
}

TEST_F(GraphTest, FiguresOutsideThePageAreClipped)
{
    Line(-1000, -1000, 2000, 2000);
    // The ends are the limits of a 16-bit integer, and the part on the page must still light the
    // whole of row 100.
    Line(-32768, 100, 32767, 100);
    Rectangle(-10, -10, 800, 400);
    Circle(0, 0, 50);
    Circle(719, 347, 30000);
    PutPixel(-1, 5, 1);
    PutPixel(720, 5, 1);
    Extent e = LitExtent(0);
    EXPECT_GE(e.left, 0);
    EXPECT_LE(e.right, 719);
    EXPECT_EQ(CountLit(0, 0, 100, 719, 100), 720);
}

TEST_F(GraphTest, DrawingInColourZeroErases)
{
    Rectangle(10, 10, 40, 30);
    // Top and bottom edges have 31 pixels each, columns 10 to 40. The sides add 19 rows each, 11
    // to 29, because the corners are already counted: 100 in all.
    EXPECT_EQ(CountLit(0, 0, 0, 100, 100), 2 * 31 + 2 * 19);
    SetColor(0);
    Rectangle(10, 10, 40, 30);
    EXPECT_EQ(CountLit(0, 0, 0, 100, 100), 0);
}

TEST_F(GraphTest, CircleIsASymmetricRingAroundItsCentre)
{
    Circle(173, 155, 2);
    EXPECT_EQ(Pixel(0, 173, 155), 0);  // hollow
    EXPECT_EQ(Pixel(0, 171, 155), 1);
    EXPECT_EQ(Pixel(0, 175, 155), 1);
    Extent e = LitExtent(0);
    EXPECT_EQ(e.left, 171);
    EXPECT_EQ(e.right, 175);
    // Top and bottom lie equally far from row 155, which shows the symmetry without fixing how
    // tall the ring is.
    EXPECT_EQ(e.top + e.bottom, 2 * 155);
}

TEST_F(GraphTest, ImageSizeOfTheWholePage)
{
    // A row of 720 pixels takes 90 bytes, so the page needs 4 + 348 * 90 + 2 = 31326.
    EXPECT_EQ(ImageSize(0, 0, 719, 347), 31326);
    EXPECT_EQ(ImageSize(0, 0, 7, 0), 7);
    // Nine pixels need two bytes a row: 4 + 2 * 2 + 2 = 10.
    EXPECT_EQ(ImageSize(0, 0, 8, 1), 10);
}

TEST_F(GraphTest, PutImageCombinesByExclusiveOr)
{
    auto image = Image(16, 2, 0);
    image[4] = 0xF0;  // row 0: x 0..3 lit
    image[6] = 0x0F;  // row 1: x 4..7 lit
    PutPixel(101, 50, 1);
    PutPixel(300, 300, 1);
    PutImage(100, 50, image, XorPut);
    EXPECT_EQ(Pixel(0, 100, 50), 1);
    EXPECT_EQ(Pixel(0, 101, 50), 0);  // lit under a lit image pixel: cleared
    EXPECT_EQ(Pixel(0, 104, 51), 1);
    // Row 0 has four lit image pixels, but one cancelled the page pixel at x = 101, leaving 3; row
    // 1 keeps its 4.
    EXPECT_EQ(CountLit(0, 100, 50, 115, 51), 3 + 4);
    PutImage(100, 50, image, XorPut);  // twice gives back the page
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 2);
}

TEST_F(GraphTest, PutImagePastTheRightEdgeIsNotDrawnAtAll)
{
    auto image = Image(16, 4, 0xFF);
    PutImage(704, 10, image, XorPut);  // reaches exactly to x = 719
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 16 * 4);
    ResetSurface();
    PutImage(705, 10, image, XorPut);  // one pixel too far
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 0);
}

TEST_F(GraphTest, PutImagePastTheBottomIsCut)
{
    auto image = Image(8, 10, 0xFF);
    // Rows 344 to 347 are on the page, so 4 of the image's 10 rows are drawn. The bottom edge cuts
    // an image, while the right edge rejects it whole.
    PutImage(0, 344, image, XorPut);
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 8 * 4);
}

TEST_F(GraphTest, PutImageNeverReadsPastItsBuffer)
{
    auto image = Image(720, 348, 0xFF);
    // A 720-pixel row takes 90 bytes, so the ten rows after the four-byte header are all that can
    // be drawn.
    image.resize(4 + 90 * 10);  // the header promises 348 rows, the buffer holds 10
    PutImage(0, 0, image, XorPut);
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 720 * 10);
    // Three bytes cannot hold the four-byte header. No expectation follows: the call has only to
    // return.
    PutImage(0, 0, std::span<const std::uint8_t>(image.data(), 3), XorPut);  // no header
}

TEST_F(GraphTest, TextsDrawnOneAfterAnotherStandInOneLine)
{
    SetTextStyle(TriplexFont, HorizDir, 2);
    MoveTo(100, 150);
    OutText("Vad heter spelare  ");
    int afterFirst = surface.curX;
    OutText(" (3-bokst.) ? ");
    EXPECT_EQ(surface.curY, 150);
    Page joined = surface.pages[0];
    // The pen moves by exactly the measured width, trailing spaces included, which lets the second
    // text join on without a gap.
    EXPECT_EQ(afterFirst, 100 + TextWidth("Vad heter spelare  "));

    ResetSurface();
    SetTextStyle(TriplexFont, HorizDir, 2);
    MoveTo(100, 150);
    OutText("Vad heter spelare   (3-bokst.) ? ");
    EXPECT_TRUE(PagesEqual(joined, surface.pages[0]));
}

TEST_F(GraphTest, PutCharDrawsLikeOutTextOfTheWholeText)
{
    for (int face : {DefaultFont, TriplexFont, GothicFont}) {
        ResetSurface();
        SetTextStyle(face, HorizDir, face == DefaultFont ? 1 : 3);
        MoveTo(100, 150);
        PutChar('1');
        PutChar('2');
        Page byChar = surface.pages[0];
        int x = surface.curX;
        ResetSurface();
        SetTextStyle(face, HorizDir, face == DefaultFont ? 1 : 3);
        MoveTo(100, 150);
        OutText("12");
        EXPECT_TRUE(PagesEqual(byChar, surface.pages[0])) << "face " << face;
        EXPECT_EQ(x, surface.curX);
        // Two blank pages would compare equal, so this makes sure that something was drawn.
        EXPECT_GT(CountLit(0, 100, 150, x, 180), 0);
    }
}

TEST_F(GraphTest, DefaultFaceIsEightPixelsACharacter)
{
    MoveTo(10, 10);
    OutText("ABC");
    EXPECT_EQ(surface.curX, 34);
    Extent e = LitExtent(0);
    EXPECT_GE(e.left, 10);
    EXPECT_LE(e.right, 33);
    EXPECT_GE(e.top, 10);
    EXPECT_LE(e.bottom, 17);
    for (unsigned c = 32; c <= 126; ++c) EXPECT_TRUE(DefaultFace8x8[c].present) << c;
    // The codes of ä, å, Ä, Å, ö and Ö in code page 437.
    for (unsigned c : {132u, 134u, 142u, 143u, 148u, 153u}) EXPECT_TRUE(DefaultFace8x8[c].present) << c;
}

TEST_F(GraphTest, StrokedCapitalsAreTwentyOneUnitsHighScaledBySize)
{
    struct Case {
        int size;
        int capital;  // the rows from the top of H to its base line
    };
    // 21 units times the size factor, to the nearest pixel.
    const Case cases[] = {{1, 13}, {2, 14}, {3, 16}, {4, 21}, {5, 28}, {6, 35}, {7, 42}, {8, 53}, {9, 63}, {10, 84}};
    for (int face : {TriplexFont, GothicFont, SmallFont, SansSerifFont}) {
        for (const Case& c : cases) {
            ResetSurface();
            SetTextStyle(face, HorizDir, c.size);
            MoveTo(50, 40);
            OutText("H");
            Extent e = LitExtent(0);
            EXPECT_EQ(e.top, 40) << "face " << face << " size " << c.size;
            // This is the bottom row minus the top row, so H spans one row more than the number in
            // the table. Size 4 draws the 21 units one to one; size 8 scales them by 5/2, and 52.5
            // becomes 53.
            EXPECT_EQ(e.bottom - e.top, c.capital) << "face " << face << " size " << c.size;
            EXPECT_EQ(surface.curX, 50 + TextWidth("H"));
        }
    }
}

TEST_F(GraphTest, SizeFactorsScaleTheWidthToo)
{
    SetTextStyle(TriplexFont, HorizDir, 4);
    // Size 4 has factor 1, so its width serves as the design width. Size 8 multiplies it by 5/2
    // and size 1 by 3/5; the tolerance of one pixel takes up the rounding.
    int design = TextWidth("W");
    SetTextStyle(TriplexFont, HorizDir, 8);
    EXPECT_NEAR(TextWidth("W"), design * 5 / 2, 1);
    SetTextStyle(TriplexFont, HorizDir, 1);
    EXPECT_NEAR(TextWidth("W"), design * 3 / 5, 1);
}

TEST_F(GraphTest, CharactersAFaceLacksAreNotDrawn)
{
    SetTextStyle(GothicFont, HorizDir, 3);
    MoveTo(10, 10);
    OutText("\xb0");  // a shading block: the stroked faces have no block graphics
    EXPECT_EQ(CountLit(0, 0, 0, 719, 347), 0);
    // The pen stays put as well: a character the face lacks takes up no width.
    EXPECT_EQ(surface.curX, 10);
}

// The accented letters of code page 437 in every stroked face: the base
// letter as the face draws it (an i without its dot), as wide, with a mark
// above it (below it for the cedilla) that rises no higher than the face's
// own '(' does.
TEST_F(GraphTest, AccentedLettersAreTheBaseLetterWithItsMark)
{
    struct Case {
        unsigned char code;
        char base;
    };
    const Case cases[] = {
        {0x86, 'a'}, {0x84, 'a'}, {0x94, 'o'}, {0x8f, 'A'}, {0x8e, 'A'}, {0x99, 'O'}, {0x81, 'u'}, {0x9a, 'U'},
        {0x89, 'e'}, {0x8b, 'i'}, {0x98, 'y'}, {0x82, 'e'}, {0x90, 'E'}, {0x83, 'a'}, {0x85, 'a'}, {0x87, 'c'},
        {0x80, 'C'}, {0x88, 'e'}, {0x8a, 'e'}, {0x8c, 'i'}, {0x8d, 'i'}, {0x93, 'o'}, {0x95, 'o'}, {0x96, 'u'},
        {0x97, 'u'}, {0xa0, 'a'}, {0xa1, 'i'}, {0xa2, 'o'}, {0xa3, 'u'}, {0xa4, 'n'}, {0xa5, 'N'},
    };
    // The glyph drawn at (100, 100): its pixels in a box around it, and the
    // first lit row.
    constexpr int X1 = 80, Y1 = 60, X2 = 200, Y2 = 190;
    // Holds one entry per pixel of the box, row by row, so the same index in two drawings means
    // the same pixel. The top stays 9999 when nothing is lit.
    struct Drawing {
        std::vector<std::uint8_t> lit;
        int top = 9999;
    };
    auto draw = [](int face, int size, const std::string& text) {
        ResetSurface();
        SetTextStyle(face, HorizDir, size);
        MoveTo(100, 100);
        OutText(text);
        Drawing d;
        for (int y = Y1; y <= Y2; ++y)
            for (int x = X1; x <= X2; ++x) {
                d.lit.push_back(GetPixel(0, x, y));
                if (d.lit.back()) d.top = std::min(d.top, y);
            }
        return d;
    };
    for (int face : {TriplexFont, SmallFont, SansSerifFont, GothicFont}) {
        for (int size : {2, 3, 8}) {
            // Rows grow downwards, so a smaller number is higher. The parenthesis is measured once
            // for each face and size and sets the limit for the marks.
            const int parenthesisTop = draw(face, size, "(").top;
            for (const Case& c : cases) {
                const std::string what = "face " + std::to_string(face) + " size " + std::to_string(size) +
                                         " code " + std::to_string(c.code);
                SetTextStyle(face, HorizDir, size);
                EXPECT_EQ(TextWidth(std::string(1, static_cast<char>(c.code))), TextWidth(std::string(1, c.base)))
                    << what;
                const Drawing base = draw(face, size, std::string(1, c.base));
                const Drawing accented = draw(face, size, std::string(1, static_cast<char>(c.code)));
                // Counts base pixels the accented letter lacks, and pixels it has beyond the base,
                // which are the mark.
                int missing = 0, added = 0;
                for (std::size_t i = 0; i < base.lit.size(); ++i) {
                    missing += base.lit[i] && !accented.lit[i];
                    added += accented.lit[i] && !base.lit[i];
                }
                // An accented i loses the dot of the plain one, so missing pixels are expected
                // there.
                if (c.base != 'i') {
                    EXPECT_EQ(missing, 0) << what;
                }
                EXPECT_GT(added, 0) << what;
                EXPECT_GE(accented.top, parenthesisTop) << what;
            }
        }
    }
}

TEST_F(GraphTest, DrawingOnAHiddenPageLeavesTheShownPageAlone)
{
    SetVisualPage(1);
    auto before = surface.generation[1];
    Bar(0, 0, 100, 100);
    EXPECT_EQ(surface.generation[1], before);
    EXPECT_EQ(CountLit(1, 0, 0, 719, 347), 0);
    EXPECT_GT(CountLit(0, 0, 0, 719, 347), 0);
}

}  // namespace

namespace {

TEST(ChangedRowsTest, EachPageKeepsTheRowsItsFiguresTouched)
{
    // This is a plain TEST without the fixture, so it must clear the surface itself, and with it
    // the rows that earlier tests left recorded.
    ResetSurface();
    int top, bottom;
    EXPECT_FALSE(TakeChangedRows(0, top, bottom));
    Bar(5, 30, 50, 40);
    // Rows 90 to 100 join the bar's 30 to 40 in a single range, 30 to 100, which includes the
    // untouched rows between.
    Line(0, 100, 10, 90);
    SetActivePage(1);
    PutPixel(3, 7, 1);
    ASSERT_TRUE(TakeChangedRows(0, top, bottom));
    EXPECT_EQ(top, 30);
    EXPECT_EQ(bottom, 100);
    EXPECT_FALSE(TakeChangedRows(0, top, bottom));  // taken
    ASSERT_TRUE(TakeChangedRows(1, top, bottom));
    EXPECT_EQ(top, 7);
    EXPECT_EQ(bottom, 7);

    Bar(0, -20, 719, 400);  // held to the page
    ASSERT_TRUE(TakeChangedRows(1, top, bottom));
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 347);
    // The previous rows were taken above, so a true result here could only come from this bar.
    Bar(0, 400, 10, 500);  // wholly below the page
    EXPECT_FALSE(TakeChangedRows(1, top, bottom));
}

}  // namespace
