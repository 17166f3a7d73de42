// One player's turn: the order menu, the menu area, and the forms in which
// numbers are typed. Nothing typed is echoed: players type blind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/state.h"

void PlayerTurn(PlayerId current);

// Erases the menu area and the prompt strip.
void ClearMenuArea();
// Waits for a key, keeps it as lastKey and gives it.
std::uint8_t WaitKey();
// "Okej" in the menu area for one second.
void ConfirmOkej();
// A menu line, prompt or message with its top-left corner at (x, y).
void TextAt(int x, int y, std::string_view text);
// A refusal at (1, 60) with "Tryck Knapp" below it; after a key the message
// is erased from (1, eraseTop) to (200, 110), and the prompt above it stays.
void RefuseWithKey(std::string_view message, int eraseTop);

inline constexpr std::uint8_t EnterKey = 13;
inline constexpr std::uint8_t EscKey = 27;
inline constexpr std::uint8_t BackspaceKey = 8;
inline constexpr std::uint8_t QuitKey = 'q';

// '0' to '9' give 0 to 9, every other key 0.
int DigitValue(std::uint8_t key);

// Two digits, Enter after one; no key cancels. After two digits one more key
// is read and ignored.
int ReadLandNumber();
// As ReadLandNumber, but the first key must be '1' to '9' and the second
// Enter or a digit; any other key cancels (no value).
std::optional<int> ReadCheckedLandNumber();
// Digits until Enter, Backspace drops the last one; at most four digits count.
int ReadAmount();
// One key '1' to '9', no Enter; any other key cancels (no value).
std::optional<int> ReadSingleDigit();

// The land prompts of movement and attack.
enum class LandPrompt {
    Plain,         // Esc abandons
    WithQuit,      // also: 'q' as the first key stops the program
    WithQuitOrDone  // also: a first key whose digit is 0 finishes the order
};
enum class EntryOutcome { Number, Abandoned, Finished };
struct LandEntry {
    EntryOutcome outcome;
    int value;  // 0 to 99 when outcome is Number
};
LandEntry ReadLandNumberEsc(LandPrompt prompt);
// Up to four digits, Enter ends early, Esc at any key abandons (no value).
std::optional<int> ReadAmountEsc();
// The soldiers of a move or an attack: "Antal Soldater ? ", asked again after
// "Mindre soldater, tack..." for as long as the source holds fewer. No value
// when the player abandons the count with Esc.
std::optional<int> ReadSoldierCount(LandId source);
