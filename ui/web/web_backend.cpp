// The browser backend: shows the visible page on the page's canvas, takes the
// keys the page queues, and waits by handing control back to the browser
// (Asyncify unwinds the game's own loops and winds them up again when a key or
// the timer comes). Everything on the JavaScript side lives in page.js.

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <string>

#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/web/web.h"

// clang-format off
EM_JS(void, web_start, (const char* upperHalf), { VornadeliPage.start(UTF8ToString(upperHalf)); });
EM_JS(void, web_finished, (int exitCode), { VornadeliPage.finished(exitCode); });
EM_JS(void, web_present, (const std::uint32_t* rgba, int page, int top, int bottom), {
    VornadeliPage.present(rgba, page, top, bottom);
});
EM_JS(int, web_key_count, (), { return VornadeliPage.keyCount(); });
EM_JS(int, web_take_key, (), { return VornadeliPage.takeKey(); });
EM_JS(double, web_time_of_day_ms, (), { return VornadeliPage.timeOfDayMs(); });
EM_JS(void, web_text_out, (const char* utf8, int length), { VornadeliPage.textOut(UTF8ToString(utf8, length)); });
EM_JS(void, web_close, (), { VornadeliPage.closeGraphics(); });
EM_JS(int, web_can_show, (), { return VornadeliPage.canShow(); });
// Returns after milliseconds (never, when negative), or at once when forKey
// and a key comes; the browser runs meanwhile. Named in the link's
// ASYNCIFY_IMPORTS.
EM_JS(void, web_wait, (int milliseconds, int forKey), {
    Asyncify.handleSleep(function(wakeUp) { VornadeliPage.wait(milliseconds, forKey !== 0, wakeUp); });
});
// The line of the game to resume, or -1 for a new game, as the player answers
// the page's offer. Named in the link's ASYNCIFY_IMPORTS.
EM_JS(int, web_offer_resume, (const char* games), {
    return Asyncify.handleSleep(function(wakeUp) { VornadeliPage.offerResume(UTF8ToString(games), wakeUp); });
});
// clang-format on

namespace {

constexpr int Forever = -1;

struct Web {
    bool open = false;
    int shownPage = -1;
    std::uint64_t shownGeneration = 0;
    std::uint64_t drawnGenerations = 0;  // both pages' generations at the last poll
    bool polledEmpty = false;  // the last poll found no key, and nothing was drawn or taken since
    bool clockRead = false;    // the game read the time of day since its last poll
};
Web web;

// The visible page as the canvas takes it: four bytes a pixel, white or black.
std::array<std::uint32_t, ScreenWidth * ScreenHeight> rgba;

void Present()
{
    if (!web.open) return;
    int visible = surface.visualPage;
    std::uint64_t generation = surface.generation[static_cast<std::size_t>(visible)];
    if (visible == web.shownPage && generation == web.shownGeneration) return;
    // Only the rows that changed since the page was last shown are drawn
    // again; a page newly shown is drawn whole.
    int top = 0, bottom = ScreenHeight - 1;
    if (!TakeChangedRows(visible, top, bottom) || visible != web.shownPage) {
        top = 0;
        bottom = ScreenHeight - 1;
    }
    const Page& page = surface.pages[static_cast<std::size_t>(visible)];
    for (std::size_t i = static_cast<std::size_t>(top) * ScreenWidth;
         i < static_cast<std::size_t>(bottom + 1) * ScreenWidth; ++i)
        rgba[i] = page[i] ? 0xffffffffu : 0xff000000u;
    web_present(rgba.data(), visible, top, bottom);
    web.shownPage = visible;
    web.shownGeneration = generation;
}

}  // namespace

void WebStart()
{
    std::string upper;
    for (int b = 128; b < 256; ++b) upper += Cp437ToUtf8(std::string(1, static_cast<char>(b)));
    web_start(upper.c_str());
}

void WebFinished(int exitCode) { web_finished(exitCode); }

int WebOfferResume(const std::vector<ResumeOffer>& games)
{
    std::string lines;
    for (const ResumeOffer& g : games) lines += g.journal + '\t' + g.refused + '\n';
    const int chosen = web_offer_resume(lines.c_str());
    const bool resumable = chosen >= 0 && static_cast<std::size_t>(chosen) < games.size() &&
                           games[static_cast<std::size_t>(chosen)].refused.empty();
    return resumable ? chosen : -1;
}

// The page's canvas is the display; a browser that draws no canvas has none.
bool BackendOpen(std::string&)
{
    if (!web_can_show()) return false;
    web = Web{};
    web.open = true;
    // Nothing is shown yet: the first frame is the one the game draws before
    // it first waits for a key.
    return true;
}

void BackendClose()
{
    web.open = false;
    web_close();
}

// The game polls for keys in loops that do nothing else, or that also read the
// clock (the title, whose clock turns every second). A poll that finds no key
// returns at once, so that a loop that only takes the keys waiting ends; the
// next one, when the game has drawn nothing and taken no key since, hands
// control to the browser until a key comes, or, when the game has read the
// clock since, until the clock's next second. So the page wakes for nothing
// else while the game waits.
bool BackendKeyPressed()
{
    Present();
    const std::uint64_t generations = surface.generation[0] + surface.generation[1];
    const bool drew = generations != web.drawnGenerations;
    web.drawnGenerations = generations;
    if (web_key_count() == 0) {
        if (web.polledEmpty && !drew) {
            const auto now = static_cast<std::int64_t>(web_time_of_day_ms());
            web_wait(web.clockRead ? static_cast<int>(1000 - now % 1000) : Forever, 1);
            Present();
        }
        web.polledEmpty = true;
    }
    web.clockRead = false;
    if (web_key_count() == 0) return false;
    web.polledEmpty = false;
    return true;
}

std::uint8_t BackendReadKey()
{
    while (web_key_count() == 0) {
        Present();
        web_wait(Forever, 1);
    }
    web.polledEmpty = false;
    return static_cast<std::uint8_t>(web_take_key());
}

void BackendDropKeys()
{
    while (web_key_count() > 0) web_take_key();
}

// The page plays no computer players.
void BackendShowStatus(std::string_view) {}

// Keys typed during the pause stay queued.
void BackendDelay(int milliseconds)
{
    Present();
    if (milliseconds > 0) web_wait(milliseconds, 0);
}

// A page in a browser runs no print command, so it never waits for one.
bool BackendKeepAlive() { return true; }
void BackendNotice(std::string_view) {}

TimeOfDay BackendTimeOfDay()
{
    web.clockRead = true;
    auto t = static_cast<std::int64_t>(web_time_of_day_ms());
    return {static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60), static_cast<int>(t / 1000 % 60),
            static_cast<int>(t / 10 % 100)};
}

void BackendTextOut(std::string_view utf8) { web_text_out(utf8.data(), static_cast<int>(utf8.size())); }

bool BackendTextIsTerminal() { return false; }

// The page has no line input: the end of input counts as Enter.
bool BackendReadLine(std::string& line)
{
    line.clear();
    return false;
}

void BackendErrorOut(std::string_view utf8) { web_text_out(utf8.data(), static_cast<int>(utf8.size())); }
