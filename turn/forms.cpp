// The menu area, waiting for keys, and the number entry forms.

#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

bool IsDigit(std::uint8_t key) { return key >= '0' && key <= '9'; }

[[noreturn]] void Quit()
{
    // Quitting is only possible while the graphics screen is up, so it is closed before the
    // program stops.
    CloseGraph();
    StopProgram(1);
}

}  // namespace

// The glyphs of a text at y = 1 may have risen into row 0 of the map; the
// row goes back as the map had it.
void ClearMenuArea()
{
    // The prompt strip reaches down to y = 125 but only to x = 80; the wider bar after it ends at
    // y = 110.
    Bar(1, 100, 80, 125);
    Bar(1, 1, 271, 110);
    PutBackTopRow(1, 271);
}

std::uint8_t WaitKey()
{
    while (!KeyPressed()) {
    }
    game.lastKey = ReadKey();
    return game.lastKey;
}

void ConfirmOkej()
{
    ClearMenuArea();
    MoveTo(1, 1);
    OutText(Tr("Okej"));
    // The word is still on the screen afterwards; callers clear the area or draw their menu over
    // it.
    Delay(1000);
}

void TextAt(int x, int y, std::string_view text)
{
    MoveTo(x, y);
    OutText(text);
}

void RefuseWithKey(std::string_view message, int eraseTop)
{
    TextAt(1, 60, message);
    TextAt(1, 80, Tr("Tryck Knapp"));
    WaitKey();
    Bar(1, eraseTop, 200, 110);
}

// A key that is no digit counts as 0, so in the forms that do not check, '4' then 'x' reads as 40.
int DigitValue(std::uint8_t key) { return IsDigit(key) ? key - '0' : 0; }

int ReadLandNumber()
{
    int value = DigitValue(WaitKey());
    std::uint8_t second = WaitKey();
    if (second == EnterKey) return value;
    value = value * 10 + DigitValue(second);
    // Takes the Enter a player types after two digits, which would otherwise answer the next
    // prompt.
    WaitKey();  // read and ignored, whatever it is
    return value;
}

std::optional<int> ReadCheckedLandNumber()
{
    std::uint8_t first = WaitKey();
    // A leading 0 cancels too, so land 5 is typed as '5' and Enter; the upper limit is left to the
    // caller.
    if (first < '1' || first > '9') return std::nullopt;
    int value = DigitValue(first);
    std::uint8_t second = WaitKey();
    if (second == EnterKey) return value;
    if (!IsDigit(second)) return std::nullopt;
    value = value * 10 + DigitValue(second);
    WaitKey();  // read and ignored, whatever it is
    return value;
}

int ReadAmount()
{
    int value = 0;
    while (true) {
        std::uint8_t key = WaitKey();
        if (key == EnterKey) return value;
        // Digits are dropped once the value is above 999, so it never exceeds 9999; after 1234,
        // Backspace gives 123 and room for one more digit.
        if (key == BackspaceKey)
            value /= 10;
        else if (IsDigit(key) && value <= 999)
            value = value * 10 + DigitValue(key);
    }
}

std::optional<int> ReadSingleDigit()
{
    std::uint8_t key = WaitKey();
    if (key >= '1' && key <= '9') return DigitValue(key);
    return std::nullopt;
}

LandEntry ReadLandNumberEsc(LandPrompt prompt)
{
    std::uint8_t first = WaitKey();
    if (first == EscKey) return {EntryOutcome::Abandoned, 0};
    // Must come before the test for 0, since 'q' has the digit value 0 and would finish the order
    // instead.
    if (prompt != LandPrompt::Plain && first == QuitKey) Quit();
    int value = DigitValue(first);
    if (prompt == LandPrompt::WithQuitOrDone && value == 0) return {EntryOutcome::Finished, 0};
    std::uint8_t second = WaitKey();
    if (second == EscKey) return {EntryOutcome::Abandoned, 0};
    if (second == EnterKey) return {EntryOutcome::Number, value};
    value = value * 10 + DigitValue(second);
    if (WaitKey() == EscKey) return {EntryOutcome::Abandoned, 0};  // the ignored third key
    return {EntryOutcome::Number, value};
}

std::optional<int> ReadAmountEsc()
{
    std::uint8_t first = WaitKey();
    if (first == EscKey) return std::nullopt;
    int value = DigitValue(first);
    // The first key is always taken as a digit, even Enter, which counts as 0. A fourth digit ends
    // the entry without Enter: 1, 2, 3, 4 gives 1234 at once.
    for (int digits = 1; digits < 4; ++digits) {
        std::uint8_t key = WaitKey();
        if (key == EscKey) return std::nullopt;
        if (key == EnterKey) return value;
        value = value * 10 + DigitValue(key);
    }
    return value;
}

std::optional<int> ReadSoldierCount(LandId source)
{
    while (true) {
        ClearMenuArea();
        // TRANSLATORS: erased up to 170 pixels from the start.
        TextAt(1, 1, Tr("Antal Soldater ? "));
        std::optional<int> count = ReadAmountEsc();
        if (!count) return std::nullopt;
        Bar(1, 1, 170, 30);  // the prompt line
        PutBackTopRow(1, 170);
        // The whole garrison may go, and 0 is accepted; callers subtract the count unchecked and
        // rely on this test to keep the garrison from going negative.
        if (game.garrison[source] >= *count) return count;
        TextAt(1, 20, Tr("Mindre soldater, tack..."));
        TextAt(1, 40, Tr("Tryck Knapp"));
        WaitKey();
    }
}
