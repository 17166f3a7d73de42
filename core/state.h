// The game state: one record, one instance, read and written by every part of
// the game.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

inline constexpr int NumLands = 43;
inline constexpr int MaxPlayers = 6;

using LandId = int;    // 1 .. NumLands
using PlayerId = int;  // 1 .. numPlayers

// Arrays are indexed from 1; place 0 exists so that a land or player number 0
// (nobody, no home land) indexes harmlessly.
template <typename T>
using PerLand = std::array<T, NumLands + 1>;
template <typename T>
using PerPlayer = std::array<T, MaxPlayers + 1>;

// Yields of a home land.
inline constexpr int HomeLandGold = 6;
inline constexpr int HomeLandRecruits = 5;

struct GameState {
    PerPlayer<std::string> playerName{};  // 0 to 3 characters, code page 437
    PerPlayer<std::int32_t> homeLand{};   // 0 once the castle has been taken
    PerLand<PerPlayer<std::int32_t>> attackForce{};
    std::int32_t numPlayers = 0;
    std::uint8_t lastKey = 0;
    PerLand<std::int32_t> owner{};  // 0: nobody
    PerLand<std::int32_t> garrison{};
    PerLand<std::int32_t> landGold{};
    PerLand<std::int32_t> landRecruits{};
    PerLand<std::int32_t> markerX{};
    PerLand<std::int32_t> markerY{};
    PerPlayer<std::int32_t> treasury{};
    PerPlayer<std::int32_t> income{};
    PerPlayer<std::int32_t> spiesAtHome{};
    PerPlayer<bool> eliminated{};
    bool gameOver = false;
    PerPlayer<std::string> spyPosts{};     // two characters a post: "05", "12"
    PerPlayer<std::string> newSpyPosts{};  // the posts made in the current turn
};

extern GameState game;

// Counts never wrap: a sum that would pass the field's range stops at its end.
inline std::int32_t Saturate(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}
inline void AddTo(std::int32_t& field, std::int64_t amount) { field = Saturate(std::int64_t{field} + amount); }

// True when the land is the home land of one of the players 1 to numPlayers,
// in the game or out of it. A player who is out has home land 0, so 0 counts
// once a player has fallen.
bool IsAnyHomeLand(int land);

void ClearState();
void RandomizeLands();
