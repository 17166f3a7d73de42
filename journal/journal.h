// The journal of a game: a header with the time of day that seeded the
// generator, then every key the game took. The game is fully determined by
// them, so a journal is a save, a replay and a bug report in one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "journal/format.h"
#include "ui/backend.h"

// The version written into every journal; only a journal of this version is
// played back.
extern const char* const ProgramVersion;

namespace journal {

// Exit codes of the journal's own refusals.
inline constexpr int RefusedStatus = 65;   // damaged, another version, a finished game
inline constexpr int NoGameStatus = 66;    // no unfinished game to resume

// The whole program, journalled: a new journal from the title on.
int PlayRecorded();
// Replays a journal without showing, pausing or printing anything, then goes
// on live from where the game stood, appending to the same journal. An empty
// name takes the most recent unfinished game.
int ResumeGame(const std::string& name);
// Plays a journal back, shown at a watchable pace (speed 2: twice as fast),
// printing nothing; at the journal's end it says so on the terminal and shows
// the last screen until a key is pressed.
int ReplayGame(const std::string& name, double speed);

// Reads and decodes a journal; false with one line naming the file and the
// reason, and the exit code, when it is refused or cannot be read.
bool LoadJournal(const std::string& name, Decoded& journal, std::string& message, int& exitCode);

// A field for the header of every journal made from now on (NAME=VALUE),
// such as who plays at each seat (an empty value takes the field away); and
// the header of the journal being played back.
void SetHeaderField(const std::string& name, const std::string& value);
const Header& PlaybackHeader();

// ---- Called by the platform -------------------------------------------------

// Set while a journal supplies the keys: whether one is there, and the key.
std::optional<bool> KeyPressedFromJournal();
std::optional<std::uint8_t> KeyFromJournal();
// A key the game took from the keyboard.
void RecordKey(std::uint8_t key);
// The time of day the generator is seeded from: the one recorded when a
// journal is played back; otherwise now, which begins the journal.
TimeOfDay SeedTime(TimeOfDay now);
// A turn ended or a report was printed: everything goes onto lasting storage
// as soon as the game waits for a key with its screen shown, so that the sync
// never delays a frame.
void SyncJournal();
void JournalIdle();
// The program stops with this code.
void JournalStopped(int exitCode);

}  // namespace journal
