// Computer players: the seats the computer plays, and its place in the key
// path. A computer player types its keys into the same game as a person, one
// key at a time, when the game waits for a key of its own: its name and home
// land at setup, its turns, and the screens shown to all that it is the one
// to go on from. It decides from its view (computer/view.h), which holds only
// what a player at the table can know.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The players (1 to 6) the computer plays; empty: none. Seats above the
// number of players chosen at setup take no part. Once this has been called,
// even with none, what every seat sees is kept from the next title screen on,
// so the list may change between two prompts of a game: a seat handed to the
// computer then plays on with what that seat has seen, and a seat taken back
// waits for its person's keys from the next prompt.
void SetComputerPlayers(const std::vector<int>& seats);
const std::vector<int>& ComputerPlayers();
// Parses a list such as "2,3" into seats 1 to 6; false, with the reason, when
// the text is no such list.
bool ParseComputerList(const std::string& text, std::vector<int>& seats, std::string& error);
// The list as ParseComputerList reads it: "2,3".
std::string ComputerListText(const std::vector<int>& seats);

// How the computer players play: the default, or the easy level for a first
// game, which a beginner can beat (computer/strategy.h says how it differs).
enum class ComputerLevel { Normal, Easy };
void SetComputerLevel(ComputerLevel level);
ComputerLevel CurrentComputerLevel();
// "normal" or "easy"; false, with the reason, for any other text.
bool ParseComputerLevel(const std::string& text, ComputerLevel& level, std::string& error);
std::string ComputerLevelText(ComputerLevel level);

// The pause before each key a computer types in its turns and at setup; on
// the screens shown to all, which a computer player goes on from only when no
// person is left in the game, it waits twelve times as long, so that the
// table can read them. 0: no pause.
inline constexpr int DefaultComputerPace = 120;
void SetComputerPace(int milliseconds);
int ComputerPace();

// Who goes on from a screen shown to all (the home castles, the ledger, a
// battle, "THE END"): while a person is in the game, the first such person in
// the order of play, so that the table can read the screen as long as it
// likes; at "THE END" a person even when out of the game. Only when no person
// is left to wait for, the first computer player in the game.
int SharedScreenPlayer();

// The key path: true when the game waits for a key that a computer types.
bool ComputerHasKey();
// The computer player whose key the game waits for; 0: a person's.
int ComputerTyping();
// At every key the game takes: every computer player sees the screen; when
// the key is a computer's it is given here, after its pause, and true is
// returned. Otherwise false, and the key comes from the keyboard.
bool ComputerTakesKey(std::uint8_t& key);
// A printout as the printer would receive it. What a computer player prints in
// its own turn is for it alone: it reads it here, and true says that nothing
// of it may reach the printer. False: a person's printout.
bool ComputerReadsPrintout(const std::string& text);

// For tests and benchmarks: called with every key a computer types, before
// the game takes it, and the number of times a turn did not go as typed, so
// that its way out was needed.
void SetComputerKeyWatcher(std::function<void(std::uint8_t)> watcher);
int ComputerWayOutsTaken();
