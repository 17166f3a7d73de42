// The seeded fuzz sweep: whole games from random start times and random keys,
// every invariant of the state and the pages checked after every key.
//
// A short sweep runs with the suite. A long one runs for as many seconds as
// VORNADELI_FUZZ_SECONDS says and prints its figures (tools/fuzz.sh).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

#include "core/state.h"
#include "tests/fuzz/fuzz_case.h"
#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace {

std::vector<std::uint8_t> CaseBytes(std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(200 + generator() % 3000);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

std::string Listed(const fuzz::Result& r)
{
    std::string all;
    for (const std::string& v : r.violations) all += "\n  " + v;
    return all;
}

// Built with the sanitizers every key costs many times as much: fewer and
// shorter cases there.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t ShortSweep = 6;
constexpr std::size_t ShortSweepKeys = 500;
#else
constexpr std::uint32_t ShortSweep = 40;
const std::size_t ShortSweepKeys = fuzz::Options{}.maxKeys;
#endif

TEST(FuzzSweepTest, SeededGamesKeepEveryInvariant)
{
    const char* budget = std::getenv("VORNADELI_FUZZ_SECONDS");
    const double seconds = budget ? std::atof(budget) : 0;
    const auto start = std::chrono::steady_clock::now();
    fuzz::Totals totals;
    for (std::uint32_t seed = 1;; ++seed) {
        if (seconds > 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds
                        : seed > ShortSweep)
            break;
        fuzz::Options options;
        if (seconds == 0) options.maxKeys = ShortSweepKeys;
        fuzz::Result r = fuzz::PlayCase(CaseBytes(seed), options);
        totals.Add(r);
        EXPECT_EQ(r.violationCount, 0u) << "seed " << seed << Listed(r);
        EXPECT_FALSE(r.hung) << "seed " << seed;
    }
    std::cout << "fuzz sweep: " << totals.Summary() << "\n";
    // A sweep that never gets past setup would check little: the short one
    // plays battles and whole games to their end.
    EXPECT_GT(totals.rounds, 20u);
    EXPECT_GT(totals.battles, 10u);
    EXPECT_GT(totals.fallen, 0u);
    EXPECT_GT(totals.theEnd, 0u);
}

// A seed whose game gets deep, and the key at which its third round began.
struct DeepCase {
    std::uint32_t seed;
    std::size_t key;
};
DeepCase FindDeepCase()
{
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        std::size_t third = 0;
        int rounds = 0;
        fuzz::Options options;
        options.maxKeys = 400;
        options.tamper = [&](std::size_t taken) {
            if (game.numPlayers >= 2 && game.homeLand[game.numPlayers] != 0 && surface.visualPage == 1 && ++rounds == 3)
                third = taken;
        };
        fuzz::Result r = fuzz::PlayCase(CaseBytes(seed), options);
        if (third > 0 && r.keys > third + 20 && r.violationCount == 0) return {seed, third};
    }
    return {0, 0};
}

// Each fault put into a game on purpose is reported: the checks can fail.
TEST(FuzzSweepTest, ChecksCatchFaultsPutInOnPurpose)
{
    const DeepCase deep = FindDeepCase();
    ASSERT_GT(deep.seed, 0u);
    auto unowned = [] {
        for (LandId l = 1; l <= NumLands; ++l)
            if (game.owner[l] == 0) return l;
        return 1;
    };
    struct Fault {
        const char* what;
        std::size_t after;  // keys after the third round began
        std::function<void()> put;
        std::string report;
    };
    const Fault faults[] = {
        {"a negative garrison", 0, [] { game.garrison[game.homeLand[1]] = -1; }, "garrison of land"},
        {"an owner who is no player", 0, [&] { game.owner[unowned()] = 7; }, "owner of land"},
        {"soldiers in a land of nobody", 0, [&] { game.garrison[unowned()] = 5; }, "has no owner but a garrison"},
        {"gold from nowhere", 0, [] { game.treasury[2] += 10; }, "player 2 grew by 10 without income or conquest"},
        {"gold gone for nothing", 1, [] { game.treasury[1] -= 5; }, "player 1 paid 5 gold for nothing"},
        {"a free spy", 0, [] { game.spiesAtHome[1] += 1; }, "player 1 got 1 spies for 0 gold"},
        {"a post in no land", 0, [] { game.spyPosts[1] += "44"; }, "spy posts of player 1"},
        {"a castle in the wrong hands", 0, [] { game.owner[game.homeLand[1]] = 2; },
         "home land of player 1 belongs to 2"},
        {"a player in the game without a castle", 0, [] { game.homeLand[2] = 0; },
         "player 2 is in the game with home land 0"},
        {"a stray pixel on the map", 2,
         [] {
             surface.pages[0][static_cast<std::size_t>(347 * ScreenWidth + 719)] ^= 1;
             ++surface.generation[0];
         },
         "the map picture changed at (719, 347)"},
        {"a figure left on the ledger", 2,
         [] { surface.pages[1][static_cast<std::size_t>(120 * ScreenWidth + 300)] ^= 1; },
         "the ledger page changed outside the income phase at (300, 120)"},
    };
    for (const Fault& f : faults) {
        fuzz::Options options;
        options.maxKeys = deep.key + f.after + 10;
        options.tamper = [&](std::size_t taken) {
            if (taken == deep.key + f.after) f.put();
        };
        fuzz::Result r = fuzz::PlayCase(CaseBytes(deep.seed), options);
        ASSERT_FALSE(r.violations.empty()) << f.what;
        EXPECT_NE(r.violations.front().find(f.report), std::string::npos) << f.what << Listed(r);
        EXPECT_NE(r.violations.front().find("key " + std::to_string(deep.key + f.after)), std::string::npos)
            << f.what << Listed(r);
    }
}

// A program that polls or pauses for ever without taking a key is stopped
// as hung instead of running on.
TEST(FuzzSweepTest, PollingOrPausingWithoutEndIsAHang)
{
    HeadlessOptions options;
    options.keys = "k";
    options.idleLimit = 1000;
    options.keyIntervalMs = 1000000;
    for (bool pausing : {false, true}) {
        ConfigureHeadless(options);
        try {
            for (int i = 0; i < 100000; ++i) {
                if (pausing)
                    BackendDelay(1000000);
                else
                    BackendKeyPressed();
            }
            ADD_FAILURE() << "no hang reported, pausing " << pausing;
        } catch (const ProgramStop& stop) {
            EXPECT_EQ(stop.exitCode, HungStatus);
        }
    }
}

}  // namespace
