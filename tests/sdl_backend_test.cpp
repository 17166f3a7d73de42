// The window backend's keys, driven through SDL's own event queue. Runs with
// SDL's dummy video driver, so no display is needed.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/platform.h"

namespace {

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

TEST_F(SdlBackendTest, AnEmptyPollWaitsOnlyBriefly)
{
    Uint64 start = SDL_GetTicks64();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(BackendKeyPressed());
    EXPECT_LT(SDL_GetTicks64() - start, 2000u);
}

}  // namespace
