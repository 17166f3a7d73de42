#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace {

// An empty poll costs this much virtual time, as a wait for the next event
// would in a window.
constexpr std::int64_t PollStepMs = 10;

struct Headless {
    HeadlessOptions options;
    std::size_t next = 0;          // index of the next key of the script
    std::int64_t clock = 0;        // ms since program start
    std::int64_t available = 0;    // when the next key is there
    std::size_t announced = 0;     // keys for which beforeKey has been called
    std::uint64_t idle = 0;        // polls and pause steps since the last key was taken
    bool open = false;
    std::string text, errors;
    std::istringstream input;
    int shownPage = -1;
    std::uint64_t shownGeneration = 0;
    std::uint64_t frames = 0;
    std::string typed;  // typed during pauses, not yet taken
    std::size_t dropped = 0;
    std::string status;
    std::vector<std::string> statusShown;
    std::string notice;
    std::vector<std::string> notices;
};
Headless h;

void Show()
{
    int visible = surface.visualPage;
    std::uint64_t generation = surface.generation[static_cast<std::size_t>(visible)];
    if (visible == h.shownPage && generation == h.shownGeneration) return;
    h.shownPage = visible;
    h.shownGeneration = generation;
    ++h.frames;
}

// Ends the run when the window is closed by the test's schedule.
void CheckClose()
{
    if (h.open && h.options.closeAtMs >= 0 && h.clock >= h.options.closeAtMs) {
        CloseGraph();
        StopProgram(1);
    }
}

// Counts a poll or a pause step; a program that only polls and pauses and
// never takes a key again would run for ever.
void Idle()
{
    if (h.options.idleLimit > 0 && ++h.idle > h.options.idleLimit) StopProgram(HungStatus);
}

void Advance(std::int64_t ms)
{
    h.clock += ms;
    CheckClose();
}

// True when the next key of the script is there now.
bool KeyReady()
{
    if (!h.typed.empty()) return true;
    if (h.next >= h.options.keys.size() && h.options.moreKeys) h.options.moreKeys(h.options.keys);
    if (h.next >= h.options.keys.size()) StopProgram(KeysExhaustedStatus);
    if (h.clock < h.available) return false;
    if (h.announced <= h.next) {
        h.announced = h.next + 1;
        if (h.options.beforeKey) h.options.beforeKey(h.next);
    }
    return true;
}

}  // namespace

void ConfigureHeadless(HeadlessOptions options)
{
    h = Headless{};
    h.options = std::move(options);
    h.input.str(h.options.inputLines);
    h.available = h.options.keyIntervalMs;
}

const std::string& HeadlessTextScreen() { return h.text; }
const std::string& HeadlessErrors() { return h.errors; }
std::size_t HeadlessKeysTaken() { return h.next; }
std::int64_t HeadlessElapsedMs() { return h.clock; }
bool HeadlessWindowOpen() { return h.open; }
std::uint64_t HeadlessFramesShown() { return h.frames; }
const std::string& HeadlessStatus() { return h.status; }
const std::vector<std::string>& HeadlessStatusShown() { return h.statusShown; }
std::size_t HeadlessKeysDropped() { return h.dropped; }
const std::vector<std::string>& HeadlessNoticesShown() { return h.notices; }
const std::string& HeadlessNotice() { return h.notice; }

bool BackendOpen(std::string&)
{
    if (!h.options.display) return false;
    h.open = true;
    h.shownPage = -1;
    Show();
    return true;
}

void BackendClose() { h.open = false; }

bool BackendKeyPressed()
{
    Show();
    CheckClose();
    Idle();
    if (KeyReady()) return true;
    Advance(std::min(PollStepMs, h.available - h.clock));
    return KeyReady();
}

std::uint8_t BackendReadKey()
{
    Show();
    while (!KeyReady()) Advance(h.available - h.clock);
    h.idle = 0;
    if (!h.typed.empty()) {
        auto key = static_cast<std::uint8_t>(h.typed.front());
        h.typed.erase(0, 1);
        return key;
    }
    auto key = static_cast<std::uint8_t>(h.options.keys[h.next++]);
    h.idle = 0;
    h.available = h.clock + h.options.keyIntervalMs;
    return key;
}

void BackendDelay(int milliseconds)
{
    Show();
    // The pause is lived through in steps, so that a scheduled close falls
    // inside it.
    if (h.options.typedInPause) h.typed += h.options.typedInPause();
    std::int64_t end = h.clock + std::max(milliseconds, 0);
    while (h.clock < end) {
        Idle();
        Advance(std::min<std::int64_t>(PollStepMs, end - h.clock));
    }
}

void BackendDropKeys()
{
    h.dropped += h.typed.size();
    h.typed.clear();
}

void BackendShowStatus(std::string_view utf8)
{
    h.status = utf8;
    h.statusShown.push_back(h.status);
}

// A wait for the world outside costs virtual time as an empty poll does, so
// that a scheduled close falls inside it; the close itself is the caller's.
bool BackendKeepAlive()
{
    h.clock += PollStepMs;
    return !(h.open && h.options.closeAtMs >= 0 && h.clock >= h.options.closeAtMs);
}

void BackendNotice(std::string_view cp437)
{
    h.notice = cp437;
    if (!h.notice.empty()) h.notices.push_back(h.notice);
}

TimeOfDay BackendTimeOfDay()
{
    constexpr std::int64_t day = 24LL * 3600 * 1000;
    std::int64_t t = ((h.options.startMs + h.clock) % day + day) % day;
    return {static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60), static_cast<int>(t / 1000 % 60),
            static_cast<int>(t / 10 % 100)};
}

void BackendTextOut(std::string_view utf8)
{
    h.text.append(utf8);
    if (h.options.echoText) {
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }
}

bool BackendTextIsTerminal() { return false; }

bool BackendReadLine(std::string& line) { return static_cast<bool>(std::getline(h.input, line)); }

void BackendErrorOut(std::string_view utf8)
{
    h.errors.append(utf8);
    if (h.options.echoText) {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}
