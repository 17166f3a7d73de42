// Seeds for the random generator that make the next draws of a die come out
// as a test needs them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ui/platform.h"

// The first seed from which the next throws Random(6) + 1 fall, one by one,
// into the ranges given (low and high included). Leaves the generator seeded
// with it.
inline std::uint32_t SeedForThrows(const std::vector<std::pair<int, int>>& ranges)
{
    for (std::uint32_t seed = 1;; ++seed) {
        SeedRandom(seed);
        bool fits = true;
        for (const auto& [low, high] : ranges) {
            const int d = Random(6) + 1;
            if (d < low || d > high) {
                fits = false;
                break;
            }
        }
        if (fits) {
            SeedRandom(seed);
            return seed;
        }
    }
}
