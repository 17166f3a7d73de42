// The journal of a game: a header with the time of day that seeded the
// generator, then every key the game took. The game is fully determined by
// them, so a journal is a save, a replay and a bug report in one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/format.h"
#include "ui/backend.h"

// The version written into every journal, beside the rules its keys are
// played by; a journal is played back by every version that plays its rules.
extern const char* const ProgramVersion;

namespace journal {

// Exit codes of the journal's own refusals.
inline constexpr int RefusedStatus = 65;   // damaged, rules not played here, a finished game
inline constexpr int NoGameStatus = 66;    // no unfinished game to resume

// The whole program, journalled: a new journal from the title on.
int PlayRecorded();
// Replays a journal without showing, pausing or ringing anything, and
// printing only what its game asked to print and never got on the printer,
// then goes on live from where the game stood, appending to the same journal.
// An empty name takes the most recent game worth resuming that no game still
// running has open, after a line on standard error for each newer journal
// that cannot be played or is in use.
int ResumeGame(const std::string& name);
// Plays a journal back, shown at a watchable pace (speed 2: twice as fast),
// printing nothing; at the journal's end, also when its last key ended the
// game, it says so on the terminal and shows the last screen until a key is
// pressed, and then ends with 0.
int ReplayGame(const std::string& name, double speed);

// Reads and decodes a journal; false with one line naming the file and the
// reason, and the exit code, when it is refused or cannot be read.
bool LoadJournal(const std::string& name, Decoded& journal, std::string& message, int& exitCode);
// A game worth resuming: not ended, and played past the title screen.
bool WorthResuming(const Decoded& journal);
// The most recently written journal worth resuming that no game still
// running has open, taken for this game as StoreReopen takes it. Each newer
// one that cannot be played, or that a game still running has open, is named
// in `lines` with its reason and "; passed over", one line each (finished
// games and games left at the title are passed over in silence). False when
// none is taken, with the exit code: every game worth resuming in use by a
// running game (RefusedStatus; their lines then say so without "; passed
// over"), the newest free one could not be opened (its error as the last
// line), or no game worth resuming at all (NoGameStatus, and the line that
// says so).
bool TakeResumable(std::string& name, Decoded& journal, std::vector<std::string>& lines, int& exitCode);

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
// The graphics screen is about to close.
void GraphicsClosing();

// ---- Called by the printer, for each report --------------------------------

// What the journal knows of the report the game asks to print now: whether
// it is on the printer already (a journal played back says so), or else
// where in the printer file an earlier run began to print it.
struct ReportState {
    bool printed = false;
    std::uint64_t begunAt = UnknownOffset;
};
ReportState ReportAsked();
// The report is to be printed now, the printer file this long before it
// (UnknownOffset when it is no file); true when the journal keeps it. Its
// first byte may go out once ReportBegunOnDisk has put that on lasting
// storage, and the printer is then to be synchronised before ReportPrinted:
// after a power cut the journal says where the report was begun, or the
// report was never begun.
bool ReportPrinting(std::uint64_t offset);
void ReportBegunOnDisk();
// Whether putting the journal on lasting storage waits for a disk, so that
// printing after it had better wait until the game's screen is shown.
bool JournalSyncWaits();
// The report is on the printer: the printer file synchronised, or the job
// taken by the spooler.
void ReportPrinted();

}  // namespace journal
