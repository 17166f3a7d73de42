// Errors shown where nobody reads standard error. Started from the desktop's
// menu the game has no terminal: its error line would go only to the
// session's log while the window vanishes. So when the program ends on an
// error, what it wrote on standard error is shown in a message box too.
#pragma once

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
