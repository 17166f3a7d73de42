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
// number of players chosen at setup take no part.
void SetComputerPlayers(const std::vector<int>& seats);
const std::vector<int>& ComputerPlayers();
// Parses a list such as "2,3" into seats 1 to 6; false, with the reason, when
// the text is no such list.
bool ParseComputerList(const std::string& text, std::vector<int>& seats, std::string& error);
// The list as ParseComputerList reads it: "2,3".
std::string ComputerListText(const std::vector<int>& seats);

// The pause before each key a computer types in its turns and at setup; the
// screens shown to all wait twelve times as long, so that the table can read
// them. 0: no pause.
inline constexpr int DefaultComputerPace = 120;
void SetComputerPace(int milliseconds);
int ComputerPace();

// The key path: true when the game waits for a key that a computer types.
bool ComputerHasKey();
// At every key the game takes: every computer player sees the screen; when
// the key is a computer's it is given here, after its pause, and true is
// returned. Otherwise false, and the key comes from the keyboard.
bool ComputerTakesKey(std::uint8_t& key);
// A printout as the printer receives it: a computer reads what it printed in
// its own turn.
void ComputerReadsPrintout(const std::string& text);

// For tests and benchmarks: called with every key a computer types, before
// the game takes it, and the number of times a turn did not go as typed, so
// that its way out was needed.
void SetComputerKeyWatcher(std::function<void(std::uint8_t)> watcher);
int ComputerWayOutsTaken();
