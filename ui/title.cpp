// The title screen: version, title, credit line, and an analogue clock that
// runs with the time of day until a key is pressed.

#include "ui/title.h"

#include <cmath>
#include <numbers>

#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

constexpr int CentreX = 120;
constexpr int CentreY = 260;

// A second that no clock can show, so that the first pass always draws.
constexpr int NoSecond = 80;

struct HandLength {
    double x, y;
};
constexpr HandLength LongHand{70, 45};  // seconds and minutes
constexpr HandLength HourHand{50, 32};

// A hand from the centre at the angle in degrees, counted anticlockwise from
// the positive x axis; the end point is rounded to the nearest pixel, halves
// away from zero.
void DrawHand(int degrees, HandLength length, int colour)
{
    double r = degrees * std::numbers::pi / 180;
    int x = CentreX + static_cast<int>(std::lround(length.x * std::cos(r)));
    int y = CentreY - static_cast<int>(std::lround(length.y * std::sin(r)));
    SetColor(colour);
    Line(CentreX, CentreY, x, y);
}

void DrawFixedPart()
{
    SetActivePage(1);
    SetVisualPage(1);
    SetTextStyle(TriplexFont, HorizDir, 2);
    MoveTo(600, 1);
    OutText("Ver 2.01");
    SetTextStyle(GothicFont, HorizDir, 5);
    MoveTo(100, 90);
    OutText("============");
    MoveTo(100, 70);
    OutText("Vornadeli");
    SetTextStyle(TriplexFont, HorizDir, 2);
    MoveTo(400, 300);
    OutText(Tr("Made by Vantrel"));

    // The dial: 64 pixels at t = 0.1, 0.2, ... 6.4 radians on an ellipse
    // stretched by the pixels' aspect; the last few overlap the first ones.
    for (int step = 1; step <= 64; ++step) {
        double t = step / 10.0;
        PutPixel(static_cast<int>(std::lround(std::cos(t) * 1.55 * 50 + CentreX)),
                 static_cast<int>(std::lround(std::sin(t) * 50 + CentreY)), 1);
    }

    SetTextStyle(TriplexFont, HorizDir, 1);
    MoveTo(100, 150);
    OutText(Tr("Press any key !!"));
}

// One pass of the clock for the time h:m:s. Each old hand is erased by
// drawing it again in colour 0, which takes for granted that the previous
// pass showed the previous second (and, at second 0, the previous minute).
// The minute and hour hands and the mark are drawn at every pass, since
// erasing the second hand also clears their pixels where the hands cross.
void DrawHands(int h, int m, int s)
{
    SetLineStyle(SolidLine, 1, 1);
    DrawHand((16 - s) * 6, LongHand, 0);
    DrawHand((15 - s) * 6, LongHand, 1);

    SetLineStyle(SolidLine, 1, 3);
    if (s == 0) DrawHand((16 - m) * 6, LongHand, 0);
    DrawHand((15 - m) * 6, LongHand, 1);

    int hourFigure = 30 * h + m / 2;
    SetLineStyle(SolidLine, 1, 3);
    if (s == 0) DrawHand(91 - hourFigure, HourHand, 0);
    DrawHand(90 - hourFigure, HourHand, 1);

    MoveTo(98, 270);
    OutText("VELM");
}

}  // namespace

void TitleScreen()
{
    DrawFixedPart();
    SetTextStyle(TriplexFont, HorizDir, 2);  // for the clock mark
    int previousSecond = NoSecond;
    while (true) {
        int h, m, s, hundredths;
        GetTime(h, m, s, hundredths);
        if (s != previousSecond) {
            previousSecond = s;
            DrawHands(h, m, s);
        }
        if (KeyPressed()) {
            ReadKey();  // it only ends the screen
            return;
        }
    }
}
