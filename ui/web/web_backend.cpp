// The browser backend: shows the visible page on the page's canvas, takes the
// keys the page queues, and waits by handing control back to the browser
// (Asyncify unwinds the game's own loops and winds them up again when a key or
// the timer comes). Everything on the JavaScript side lives in page.js.

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/web/web.h"

// clang-format off
EM_JS(void, web_start, (const char* upperHalf), { VornadeliPage.start(UTF8ToString(upperHalf)); });
EM_JS(void, web_finished, (int exitCode), { VornadeliPage.finished(exitCode); });
EM_JS(void, web_present, (const std::uint8_t* pixels, int page), { VornadeliPage.present(pixels, page); });
EM_JS(int, web_key_count, (), { return VornadeliPage.keyCount(); });
EM_JS(int, web_take_key, (), { return VornadeliPage.takeKey(); });
EM_JS(double, web_time_of_day_ms, (), { return VornadeliPage.timeOfDayMs(); });
EM_JS(void, web_text_out, (const char* utf8, int length), { VornadeliPage.textOut(UTF8ToString(utf8, length)); });
EM_JS(void, web_close, (), { VornadeliPage.closeGraphics(); });
EM_JS(int, web_can_show, (), { return VornadeliPage.canShow(); });
// Returns after milliseconds, or at once when forKey and a key comes; the
// browser runs meanwhile. Named in the link's ASYNCIFY_IMPORTS.
EM_JS(void, web_wait, (int milliseconds, int forKey), {
    Asyncify.handleSleep(function(wakeUp) { VornadeliPage.wait(milliseconds, forKey !== 0, wakeUp); });
});
// 1 to resume the journal, 0 for a new game, as the player answers the page's
// offer. Named in the link's ASYNCIFY_IMPORTS.
EM_JS(int, web_offer_resume, (const char* name, int keys, const char* passedOver), {
    return Asyncify.handleSleep(function(wakeUp) {
        VornadeliPage.offerResume(UTF8ToString(name), keys, UTF8ToString(passedOver), wakeUp);
    });
});
// clang-format on

namespace {

// How long an empty poll waits for a key: short enough for the title clock to
// turn on time, long enough that waiting costs next to nothing.
constexpr int PollWaitMs = 50;

struct Web {
    bool open = false;
    int shownPage = -1;
    std::uint64_t shownGeneration = 0;
};
Web web;

void Present()
{
    if (!web.open) return;
    int visible = surface.visualPage;
    std::uint64_t generation = surface.generation[static_cast<std::size_t>(visible)];
    if (visible == web.shownPage && generation == web.shownGeneration) return;
    web_present(surface.pages[static_cast<std::size_t>(visible)].data(), visible);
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

bool WebOfferResume(const std::string& journal, std::size_t keys, const std::string& passedOver)
{
    return web_offer_resume(journal.c_str(), static_cast<int>(keys), passedOver.c_str()) != 0;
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

bool BackendKeyPressed()
{
    Present();
    if (web_key_count() == 0) web_wait(PollWaitMs, 1);
    Present();
    return web_key_count() > 0;
}

std::uint8_t BackendReadKey()
{
    while (web_key_count() == 0) {
        Present();
        web_wait(1000, 1);
    }
    return static_cast<std::uint8_t>(web_take_key());
}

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
