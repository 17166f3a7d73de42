// One fuzz case: the whole program on the headless backend, from a start time
// and a stream of keys both made from the case's bytes, with the game state and
// the pages checked after every key. Shared by the seeded sweep of the test
// suite and the libFuzzer target; it needs no test framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

struct Options {
    std::size_t maxKeys = 20000;  // a case stops after this many keys
    // Polls and pauses in a row without a key after which the run counts as hung.
    std::uint64_t idleLimit = 200000;
    // Called before the checks at every key, with the keys taken so far: lets a
    // test break the state or a page on purpose and see that it is caught.
    std::function<void(std::size_t)> tamper;
    // Players the computer plays, with no pause; the checks run before their
    // keys too.
    std::vector<int> computers;
    // When set, the keys of the people at the table, one after another,
    // instead of keys made from the case's bytes.
    std::optional<std::string> script;
};

struct Result {
    int exitCode = 0;
    std::size_t keys = 0;  // keys the program took
    int rounds = 0;  // income phases shown
    int battles = 0;  // battle lists shown
    int fallen = 0;  // players put out of the game
    bool reachedTheEnd = false;  // "THE END" was on the screen
    bool hung = false;
    std::size_t violationCount = 0;
    std::vector<std::string> violations;  // the first few, each with its key number
};

Result PlayCase(std::span<const std::uint8_t> data, const Options& options = {});

// Totals over many cases, for the figures of a long run.
struct Totals {
    std::uint64_t cases = 0, keys = 0, rounds = 0, battles = 0, fallen = 0, theEnd = 0, violations = 0, hangs = 0;
    void Add(const Result& r);
    std::string Summary() const;  // one line
};

}  // namespace fuzz
