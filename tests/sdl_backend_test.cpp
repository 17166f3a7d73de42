// The window backend's keys, driven through SDL's own event queue. Runs with
// SDL's dummy video driver, so no display is needed.

#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <cstdlib>
#include <vector>

#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/sdl/error_box.h"
#include "ui/sdl/picture.h"

namespace {

// The dummy driver needs no display, and these tests leave the desktop they
// are started from alone. With DISPLAY set and no session bus, SDL's start of
// D-Bus has libdbus launch a session bus for that X display (dbus-launch
// --autolaunch): a bus daemon left on the user's display where dbus-launch is
// installed, a failed launch whose buffer libdbus never frees where it is not.
const bool leavesTheDesktopAlone = [] {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) ::unsetenv(name);
    return true;
}();

class SdlBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetPlatform();
        try {
            InitGraphics();
        } catch (const ProgramStop&) {
            FAIL() << "no window could be opened (SDL_VIDEODRIVER=dummy expected)";
        }
        Drain();
    }
    void TearDown() override { CloseGraph(); }

    static void Drain()
    {
        while (BackendKeyPressed()) BackendReadKey();
    }
    static std::vector<int> Keys()
    {
        std::vector<int> keys;
        while (BackendKeyPressed()) keys.push_back(BackendReadKey());
        return keys;
    }
    static void KeyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void Text(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
};

TEST_F(SdlBackendTest, TypedCharactersArriveAsCodePage437Bytes)
{
    Text("a5Q");
    Text("åäöÅÄÖ");
    Text("€");  // not in code page 437: dropped
    EXPECT_EQ(Keys(), (std::vector<int>{'a', '5', 'Q', 134, 132, 148, 143, 142, 153}));
}

TEST_F(SdlBackendTest, ControlKeysGiveTheirCodes)
{
    KeyDown(SDLK_RETURN);
    KeyDown(SDLK_KP_ENTER);
    KeyDown(SDLK_ESCAPE);
    KeyDown(SDLK_BACKSPACE);
    KeyDown(SDLK_TAB);
    KeyDown(SDLK_c, KMOD_LCTRL);
    KeyDown(SDLK_a, KMOD_RCTRL);
    EXPECT_EQ(Keys(), (std::vector<int>{13, 13, 27, 8, 9, 3, 1}));
}

TEST_F(SdlBackendTest, KeysWithoutACharacterArriveAsZeroAndTheScanCode)
{
    struct Case {
        SDL_Keycode key;
        int scan;
    };
    const Case cases[] = {{SDLK_F1, 59},     {SDLK_F10, 68},     {SDLK_F11, 133},   {SDLK_F12, 134},
                          {SDLK_HOME, 71},   {SDLK_UP, 72},      {SDLK_PAGEUP, 73}, {SDLK_LEFT, 75},
                          {SDLK_RIGHT, 77},  {SDLK_END, 79},     {SDLK_DOWN, 80},   {SDLK_PAGEDOWN, 81},
                          {SDLK_INSERT, 82}, {SDLK_DELETE, 83},  {SDLK_KP_8, 72}};
    for (const Case& c : cases) {
        KeyDown(c.key);
        EXPECT_EQ(Keys(), (std::vector<int>{0, c.scan})) << SDL_GetKeyName(c.key);
    }
}

TEST_F(SdlBackendTest, AHeldKeyRepeats)
{
    KeyDown(SDLK_DOWN);
    KeyDown(SDLK_DOWN, KMOD_NONE, true);
    KeyDown(SDLK_BACKSPACE);
    KeyDown(SDLK_BACKSPACE, KMOD_NONE, true);
    EXPECT_EQ(Keys(), (std::vector<int>{0, 80, 0, 80, 8, 8}));
}

TEST_F(SdlBackendTest, AltEnterIsNotPassedToTheGame)
{
    KeyDown(SDLK_RETURN, KMOD_LALT);
    KeyDown(SDLK_RETURN, KMOD_LALT);
    Text("x");
    EXPECT_EQ(Keys(), (std::vector<int>{'x'}));
}

TEST_F(SdlBackendTest, KeysTypedDuringAPauseStayQueued)
{
    Text("1");
    BackendDelay(30);
    Text("2");
    EXPECT_EQ(Keys(), (std::vector<int>{'1', '2'}));
}

TEST_F(SdlBackendTest, ClosingTheWindowStopsWithCodeOne)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    try {
        BackendKeyPressed();
        FAIL() << "the close did not stop the program";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.exitCode, 1);
    }
    EXPECT_FALSE(GraphicsOpen());
}

// Closed while the game pauses or waits for a key, the window stops the
// program at once, not at the end of the pause.
TEST_F(SdlBackendTest, ClosingTheWindowInAPauseOrAWaitStopsAtOnce)
{
    for (bool pausing : {true, false}) {
        if (!GraphicsOpen()) InitGraphics();
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        auto start = std::chrono::steady_clock::now();
        try {
            if (pausing)
                BackendDelay(10000);
            else
                BackendReadKey();
            ADD_FAILURE() << "the close did not stop the program, pausing " << pausing;
        } catch (const ProgramStop& stop) {
            EXPECT_EQ(stop.exitCode, 1);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "pausing " << pausing;
        EXPECT_FALSE(GraphicsOpen());
    }
}

// What a frame pushes into the window's own surface: a changed pixel only
// the few window rows it reaches, in its page colour; a change of visible
// page the whole picture; a new window size the whole window. Read from the
// benchmarks' timing log ("frame NS PAGE ROWS").
TEST_F(SdlBackendTest, AFramePushesOnlyTheRowsThatChanged)
{
    CloseGraph();
    const std::string log = testing::TempDir() + "vornadeli-sdl-timing-" + std::to_string(::getpid()) + ".txt";
    ::setenv("VORNADELI_TIMING", log.c_str(), 1);
    InitGraphics();
    ::unsetenv("VORNADELI_TIMING");
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    auto lastRows = [&] {
        std::ifstream in(log);
        std::string what, line;
        long long ns = 0;
        int page = -1, rows = -1;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            if (fields >> what >> ns && what == "frame") fields >> page >> rows;
        }
        return rows;
    };
    auto frame = [&] {
        BackendKeyPressed();
        return lastRows();
    };
    SDL_SetWindowSize(window, 1440, 1080);
    EXPECT_EQ(frame(), 1080);  // whole

    SDL_Surface* s = SDL_GetWindowSurface(window);
    ASSERT_NE(s, nullptr);
    const picture::Layout l = picture::LayOut(s->w, s->h);
    PutPixel(100, 200, 1);
    const int rows = frame();
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, l.factorY + 2);
    s = SDL_GetWindowSurface(window);
    const int px = l.picture.x + (2 * 100 + 1) * l.picture.w / (2 * ScreenWidth);
    const int py = l.picture.y + (2 * 200 + 1) * l.picture.h / (2 * ScreenHeight);
    Uint8 r, g, b;
    SDL_GetRGB(static_cast<const Uint32*>(s->pixels)[py * s->pitch / 4 + px], s->format, &r, &g, &b);
    EXPECT_EQ(r + g + b, 3 * 255) << "the changed pixel is not white in the window";

    SetVisualPage(1);
    EXPECT_EQ(frame(), l.picture.h);

    SDL_SetWindowSize(window, 800, 600);
    EXPECT_EQ(frame(), 600);
    std::remove(log.c_str());
}

TEST_F(SdlBackendTest, AnEmptyPollWaitsOnlyBriefly)
{
    Uint64 start = SDL_GetTicks64();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(BackendKeyPressed());
    EXPECT_LT(SDL_GetTicks64() - start, 2000u);
}

}  // namespace

// The page as the window shows it, in windows of several shapes: each page
// pixel's footprint has its page colour at the centre (black or white, no
// grey: the upscale is crisp before the smooth fit), the letter-box is black,
// and converting only some rows of a changed page gives exactly the picture
// that converting the whole page gives.
TEST(Picture, CrispCentresBlackBordersAndChangedRowsAsTheWholePage)
{
    Page before{}, after{};
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            before[static_cast<std::size_t>(y * ScreenWidth + x)] = (x * 7 + y * 3) % 5 == 0;
            after[static_cast<std::size_t>(y * ScreenWidth + x)] = (x / 3 + y) % 2;
        }
    struct Size {
        int w, h;
    };
    // The grey levels computed from the channel masks, and looked up.
    for (const bool computed : {true, false})
    for (const Size size : {Size{1440, 1080}, Size{1920, 1080}, Size{1600, 1200}, Size{1600, 1240}, Size{2000, 900},
                            Size{1000, 1000}}) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + (computed ? "" : ", table"));
        const picture::Layout l = picture::LayOut(size.w, size.h);
        picture::Greys greys;
        for (std::uint32_t v = 0; v < 256; ++v) greys.table[v] = 0xFF000000u | v * 0x010101u;
        if (computed) picture::ComputedGreys(greys, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
        ASSERT_EQ(greys.computed, computed);
        auto convert = [&](std::vector<std::uint32_t>& pixels, const Page& page, int top, int bottom) {
            picture::Convert(l, page, top, bottom, {pixels.data(), size.w * 4, 4}, greys);
        };
        const auto count = static_cast<std::size_t>(size.w * size.h);
        std::vector<std::uint32_t> whole(count, 0x12345678u), partial(count, 0x12345678u);
        picture::PaintBorders(l, {whole.data(), size.w * 4, 4}, greys);
        convert(whole, after, 0, ScreenHeight - 1);
        // The rows 100 to 140 changed from before to after.
        picture::PaintBorders(l, {partial.data(), size.w * 4, 4}, greys);
        Page mixed = before;
        std::copy(after.begin() + 100 * ScreenWidth, after.begin() + 141 * ScreenWidth,
                  mixed.begin() + 100 * ScreenWidth);
        convert(partial, before, 0, ScreenHeight - 1);
        convert(partial, mixed, 100, 140);
        std::vector<std::uint32_t> expected(count, 0x12345678u);
        picture::PaintBorders(l, {expected.data(), size.w * 4, 4}, greys);
        convert(expected, mixed, 0, ScreenHeight - 1);
        EXPECT_TRUE(partial == expected) << "rows converted alone differ from the whole page";

        const picture::Rect& p = l.picture;
        EXPECT_LE(std::abs(p.w * 3 - p.h * 4), 4) << "not 4:3";
        EXPECT_TRUE(p.w == size.w || p.h == size.h) << "not fitted to the window";
        int wrong = 0, grey = 0;
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x) {
                const int px = p.x + static_cast<int>((2LL * x + 1) * p.w / (2 * ScreenWidth));
                const int py = p.y + static_cast<int>((2LL * y + 1) * p.h / (2 * ScreenHeight));
                const std::uint32_t v = whole[static_cast<std::size_t>(py * size.w + px)];
                if (v != 0xFF000000u && v != 0xFFFFFFFFu) ++grey;
                if (((v & 0xFF) > 127) != (after[static_cast<std::size_t>(y * ScreenWidth + x)] == 1)) ++wrong;
            }
        // Where a page pixel is not even twice as wide (or tall) in the
        // picture, there is no upscale before the fit, and its centre may be
        // blended with its neighbours (but stays nearer its own colour).
        if (l.factorX >= 2 && l.factorY >= 2) {
            EXPECT_EQ(grey, 0);
        }
        EXPECT_EQ(wrong, 0);
        int border = 0;
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
                if (!inside && whole[static_cast<std::size_t>(y * size.w + x)] != 0xFF000000u) ++border;
            }
        EXPECT_EQ(border, 0);
    }
}

// What the message box shows of the text written on standard error: lines
// that fit across the screen, broken where a reader expects it and never
// inside a character, and no more lines than fit down it, the reason for the
// stop among them whether it comes first (before a usage) or last (after
// journals passed over).
TEST(MessageBoxTextTest, LinesFitAndTheReasonIsShown)
{
    auto lines = [](const std::string& text) {
        std::vector<std::string> got;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) got.push_back(line);
        return got;
    };
    const std::string reason = "vornadeli: no unfinished game to resume in /home/ann/.local/state/vornadeli";
    std::string journals;
    for (int i = 10; i < 40; ++i)
        journals += "vornadeli: journal /home/ann/.local/state/vornadeli/2027-01-04-1000" + std::to_string(i) +
                    ".journal: not a journal of this game; passed over\n";
    std::string usage = "vornadeli: unknown option --bogus\n";
    for (int i = 0; i < 25; ++i) usage += "  --option" + std::to_string(i) + "  what it does\n";
    const std::string deep = "/tmp/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/LPT1.TXT";
    std::string swedish;  // no blank and no slash: broken where it is full
    for (int i = 0; i < 60; ++i) swedish += "\xc3\xa5";  // å, two bytes
    const struct {
        const char* what;
        std::string text;
        std::string first, last;  // what the first and the last line shown begin and end with
        bool whole;               // every character is shown
    } cases[] = {
        {"one short line", "vornadeli: map picture VORNADEL.I: cannot open: No such file or directory\n",
         "vornadeli: map picture", "No such file or directory", true},
        {"a print command's complaint", "vornadeli: printer command lp -d Office: ended with exit status 1 (lp: "
         "Error - The printer or class does not exist, or the scheduler is not running.); the report is kept in "
         "LPT1.TXT\n", "vornadeli: printer command", "kept in LPT1.TXT", true},
        {"a deep path", "vornadeli: printer file " + deep + ": cannot open: No such file or directory\n",
         "vornadeli: printer file", "No such file or directory", true},
        {"a line without a blank or a slash", swedish, "\xc3\xa5", "\xc3\xa5", true},
        {"journals passed over", journals + reason + "\n", "vornadeli: journal", reason, false},
        {"a usage", usage, "vornadeli: unknown option --bogus (lines left out here", "what it does", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = MessageBoxText(c.text);
        const std::vector<std::string> got = lines(shown);
        ASSERT_FALSE(got.empty());
        EXPECT_LE(got.size(), MessageBoxHeight) << shown;
        for (const std::string& line : got) {
            EXPECT_LE(line.size(), MessageBoxWidth) << line;
            // Whole characters only: no line begins with a UTF-8 continuation byte.
            if (!line.empty()) {
                EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xc0, 0x80) << line;
            }
        }
        std::string flowing = shown;  // the lines as one
        std::replace(flowing.begin(), flowing.end(), '\n', ' ');
        EXPECT_EQ(flowing.rfind(c.first, 0), 0u) << shown;
        EXPECT_TRUE(flowing.ends_with(c.last)) << shown;
        if (c.whole) {
            // Joined again (at the blank a break took, or none), the text.
            std::string joined = got.front();
            for (std::size_t i = 1; i < got.size(); ++i) {
                const bool atBlank = c.text.find(joined + " " + got[i]) != std::string::npos;
                joined += (atBlank ? " " : "") + got[i];
            }
            EXPECT_EQ(joined + "\n", c.text.back() == '\n' ? c.text : c.text + "\n");
        } else {
            EXPECT_NE(shown.find("(lines left out here are on standard error)"), std::string::npos) << shown;
        }
    }
}
