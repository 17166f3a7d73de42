// The headless backend: keys from a script, a virtual clock, no window. Used
// by the tests, the headless runner, scripted play and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The status with which a run stops when its key script has run out; no
// status of the game itself has this value.
inline constexpr int KeysExhaustedStatus = 90;
// The status with which a run stops when it has gone on polling and pausing
// for idleLimit steps without taking a key: the program hangs.
inline constexpr int HungStatus = 91;
// The status of the headless runner when a page or the state it was asked to
// write on exit cannot be written.
inline constexpr int OutputFailedStatus = 92;

struct HeadlessOptions {
    std::string keys;                 // one byte a key
    std::int64_t startMs = 12 * 3600 * 1000;  // time of day at program start, in ms after midnight
    int keyIntervalMs = 0;            // virtual time between reading a key and the next one being there
    std::int64_t closeAtMs = -1;      // the window is closed when the clock reaches this (ms after start)
    bool display = true;              // false: no display can be had
    bool echoText = false;            // also write the text screen to standard output
    std::string inputLines;           // what the text screen reads, line by line
    // Called once for every key, before the key is handed to the game, with
    // the number of keys taken before it.
    std::function<void(std::size_t)> beforeKey;
    // Called when the script has run out, with the script: keys appended to it
    // are taken next. When it appends none the run stops as above.
    std::function<void(std::string&)> moreKeys;
    // Called as each pause begins: the keys it gives are typed during the
    // pause, and wait before the script's next key until the game takes or
    // drops them.
    std::function<std::string()> typedInPause;
    // Polls and pause steps in a row without a key taken after which the run
    // stops with HungStatus; 0: no limit.
    std::uint64_t idleLimit = 0;
};

void ConfigureHeadless(HeadlessOptions options);

// What the run did.
const std::string& HeadlessTextScreen();  // everything written on the text screen (UTF-8)
const std::string& HeadlessErrors();      // everything written on standard error
std::size_t HeadlessKeysTaken();
std::int64_t HeadlessElapsedMs();  // virtual time since program start
bool HeadlessWindowOpen();
// Times the visible page changed between two key polls: a counter for tests
// of what was shown.
std::uint64_t HeadlessFramesShown();
// The line outside the picture as it stands (the window's title beside the
// game's name; empty: none), and every line it showed, in order.
const std::string& HeadlessStatus();
const std::vector<std::string>& HeadlessStatusShown();
// Keys typed during pauses that were dropped.
std::size_t HeadlessKeysDropped();
// The notices shown over the page (code page 437), in order, and the one
// shown now (empty: none).
const std::vector<std::string>& HeadlessNoticesShown();
const std::string& HeadlessNotice();
