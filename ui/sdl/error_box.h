// Errors shown where nobody reads standard error. Started from the desktop's
// menu the game has no terminal: its error line would go only to the
// session's log while the window vanishes. So when the program ends on an
// error, what it wrote on standard error is shown in a message box too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Keeps a copy of text written on standard error.
void NoteErrorText(std::string_view utf8);
// Shows the text kept in a message box, and waits until it is dismissed, when
// the program ends with exitCode on an error (any code but 0 and 1: a game
// played to its end, a quit key, a closed window and no display say nothing
// on standard error) and standard error is not a terminal. Not where
// VORNADELI_NO_MESSAGE_BOX is set, for scripts that read standard error, nor
// where SDL_VIDEODRIVER names a driver without a screen (dummy, offscreen).
void ShowErrorsWithoutTerminal(int exitCode);

// SDL's box is as wide as its longest line and as tall as all its lines, and
// breaks none: a line longer than the screen is wide (a deep path, a print
// command's own complaint) would run off both sides of it, and many lines
// (the usage after a bad option, a --resume that passes over many journals)
// off its bottom, with the box's button. So the text shown has no line longer
// than MessageBoxWidth bytes, and at most MessageBoxHeight lines: when there
// are more, the first line, a note, and the last lines that fit.
inline constexpr std::size_t MessageBoxWidth = 80, MessageBoxHeight = 20;
std::string MessageBoxText(std::string_view text);
