// What a backend supplies: everything that touches the outside world. The game
// executable links the window backend, the tests and the headless runner the
// headless one; the choice is made at link time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TimeOfDay {
    int hour, minute, second, hundredths;
};

// Opens the window that shows the surface. False when no display can be had
// (the game then refuses to run); error is set when a display was found but
// the window could not be made.
bool BackendOpen(std::string& error);
void BackendClose();
// True when a key is waiting; shows the visible page first when it changed. A
// poll that finds no key may wait a few milliseconds for the next event, and
// returns at once when a key comes.
bool BackendKeyPressed();
// Takes the next key, waiting for it.
std::uint8_t BackendReadKey();
void BackendDelay(int milliseconds);
// Drops every key typed so far that the game has not taken: keys typed while
// a computer player types its own are nobody's.
void BackendDropKeys();
// A line outside the picture, such as the window's title, saying who plays
// now when that is not a person at the keyboard (UTF-8); empty: nothing.
void BackendShowStatus(std::string_view utf8);
// While the game waits for something outside it (a print job): keeps the
// window alive (drawn again when uncovered, keys typed kept queued) and gives
// false when the window was closed or the program was asked to end meanwhile.
bool BackendKeepAlive();
// A notice shown over the visible page, in code page 437 (empty: none), until
// it is taken away; the page itself is not changed.
void BackendNotice(std::string_view cp437);
TimeOfDay BackendTimeOfDay();

// The text screen: UTF-8 text out, one line in (false at the end of input).
void BackendTextOut(std::string_view utf8);
bool BackendTextIsTerminal();
bool BackendReadLine(std::string& line);
void BackendErrorOut(std::string_view utf8);
