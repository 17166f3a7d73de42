#include "journal/journal.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "computer/computer.h"
#include "core/program.h"
#include "journal/store.h"
#include "ui/platform.h"
#include "ui/translate.h"

#ifndef VORNADELI_VERSION
#define VORNADELI_VERSION "0"
#endif
const char* const ProgramVersion = VORNADELI_VERSION;

namespace journal {

std::string JournalStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return stamp;
}

std::string JournalName(const std::string& stamp, int n)
{
    return stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".journal";
}

namespace {

// The pause before each key of a watched replay, at speed 1.
constexpr int ReplayStepMs = 150;

enum class Mode { Off, Recording, Quiet, Watched };

struct Session {
    Mode mode = Mode::Off;
    std::string name;            // the journal in the store
    bool open = false;           // keys are being appended to it
    bool failed = false;         // a write failed: the game goes on without a journal
    std::uint32_t records = 0;   // records in the journal
    std::vector<std::pair<std::string, std::string>> fields;  // for the next header
    std::string pendingHeader;   // the header of the journal to be made with the first key
    bool syncPending = false;    // to be synchronised when the game next waits
    // Playback.
    Decoded played;
    std::string keys;
    std::size_t next = 0;
    double speed = 1;
    bool stepped = false;        // the pause before the next watched key is over
    bool ended = false;          // the watched replay has come to the journal's end
};
Session s;

void Warn(const std::string& what)
{
    BackendErrorOut("vornadeli: journal " + what + "; the game goes on without it\n");
}

void Append(const std::string& bytes)
{
    if (!s.open || s.failed) return;
    std::string error;
    if (!StoreAppend(bytes, error)) {
        s.failed = true;
        StoreClose();
        Warn(s.name + ": cannot write: " + error);
        return;
    }
    ++s.records;
}

// Leaves quiet playback: the resume is noted, and from here on keys come from
// the keyboard.
void GoLive()
{
    s.mode = Mode::Recording;
    s.open = true;
    Append(EncodeResumed(s.records, static_cast<std::uint32_t>(s.keys.size())));
    SyncJournal();
    SetPlayback(Playback::Live);
}

void EndSession()
{
    StoreClose();
    SetPlayback(Playback::Live);
    auto fields = std::move(s.fields);
    s = Session{};
    s.fields = std::move(fields);
}

// The most recent journal of this version whose game has not ended.
bool FindUnfinished(std::string& name, Decoded& journal, std::string& message, int& exitCode)
{
    for (const std::string& candidate : StoreList()) {
        Decoded d;
        std::string why;
        int code = 0;
        if (!LoadJournal(candidate, d, why, code)) {
            // Journals of other versions cannot be resumed by this one and
            // are passed over; a damaged one is named.
            if (d.foreign) continue;
            message = why;
            exitCode = code;
            return false;
        }
        if (d.finished) continue;
        name = candidate;
        journal = std::move(d);
        return true;
    }
    message = "vornadeli: no unfinished game to resume in " + StoreFolder();
    exitCode = NoGameStatus;
    return false;
}

// The computer players of the journalled game play again at their places,
// at the level they played (the default when the journal names none).
void SeatComputerPlayers(const Header& header)
{
    std::vector<int> seats;
    std::string error;
    if (!ParseComputerList(header.Field("computers"), seats, error)) seats.clear();
    SetComputerPlayers(seats);
    ComputerLevel level = ComputerLevel::Normal;
    if (!header.Field("computer-level").empty() && !ParseComputerLevel(header.Field("computer-level"), level, error))
        level = ComputerLevel::Normal;
    SetComputerLevel(level);
}

}  // namespace

bool LoadJournal(const std::string& name, Decoded& journal, std::string& message, int& exitCode)
{
    std::string bytes, error;
    if (!StoreRead(name, bytes, error, exitCode)) {
        message = "vornadeli: journal " + name + ": cannot read: " + error;
        return false;
    }
    journal = Decode(bytes, ProgramVersion);
    std::vector<int> seats;
    std::string why;
    const std::string computers = journal.header.Field("computers");
    if (journal.ok && !computers.empty() && !ParseComputerList(computers, seats, why)) {
        journal.ok = false;
        journal.error = "its computer players are " + why;
    }
    ComputerLevel level;
    const std::string levelText = journal.header.Field("computer-level");
    if (journal.ok && !levelText.empty() && !ParseComputerLevel(levelText, level, why)) {
        journal.ok = false;
        journal.error = "its computer players' level is " + why;
    }
    if (!journal.ok) {
        message = "vornadeli: journal " + name + ": " + journal.error;
        exitCode = RefusedStatus;
        return false;
    }
    return true;
}

void SetHeaderField(const std::string& name, const std::string& value)
{
    auto at = std::find_if(s.fields.begin(), s.fields.end(), [&](const auto& f) { return f.first == name; });
    if (value.empty()) {
        if (at != s.fields.end()) s.fields.erase(at);
    } else if (at != s.fields.end()) {
        at->second = value;
    } else {
        s.fields.emplace_back(name, value);
    }
}

const Header& PlaybackHeader() { return s.played.header; }

int PlayRecorded()
{
    EndSession();
    s.mode = Mode::Recording;
    int code = RunProgram();
    EndSession();
    return code;
}

int ResumeGame(const std::string& given)
{
    EndSession();
    std::string name = given, message;
    Decoded journal;
    int exitCode = 0;
    bool found = name.empty() ? FindUnfinished(name, journal, message, exitCode)
                              : LoadJournal(name, journal, message, exitCode);
    if (found && journal.finished) {
        message = "vornadeli: journal " + name + ": the game in it has ended";
        exitCode = RefusedStatus;
        found = false;
    }
    if (!found) {
        BackendErrorOut(message + "\n");
        return exitCode;
    }

    // The journal is taken (so that no other game appends to it) and cut back
    // to its whole records before anything is played.
    std::string error;
    if (!StoreReopen(name, journal.wholeBytes, error, exitCode)) {
        BackendErrorOut("vornadeli: journal " + error + "\n");
        return exitCode;
    }
    SeatComputerPlayers(journal.header);
    std::size_t keep = journal.keys.size();
    int code = 1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        s.mode = Mode::Quiet;
        s.name = name;
        s.played = journal;
        s.keys = journal.keys.substr(0, keep);
        s.next = 0;
        s.records = journal.records;
        s.open = false;
        s.failed = false;
        SetPlayback(Playback::Quiet);
        code = RunProgram();
        bool stoppedInPlayback = s.mode == Mode::Quiet;
        std::size_t taken = s.next;
        SetPlayback(Playback::Live);
        // The last key played back ended the program (a quit key): the game
        // goes on from just before it.
        if (stoppedInPlayback && code == 1 && taken >= 1 && attempt == 0) {
            keep = taken - 1;
            continue;
        }
        if (stoppedInPlayback && code == 0) {
            BackendErrorOut("vornadeli: journal " + name + ": the game in it has ended\n");
            code = RefusedStatus;
        }
        break;
    }
    EndSession();
    return code;
}

int ReplayGame(const std::string& name, double speed)
{
    EndSession();
    Decoded journal;
    std::string message;
    int exitCode = 0;
    if (!LoadJournal(name, journal, message, exitCode)) {
        BackendErrorOut(message + "\n");
        return exitCode;
    }
    SeatComputerPlayers(journal.header);
    s.mode = Mode::Watched;
    s.name = name;
    s.played = journal;
    s.keys = journal.keys;
    s.speed = speed > 0 ? speed : 1;
    SetPlayback(Playback::Watched, s.speed);
    int code = RunProgram();
    EndSession();
    return code;
}

std::optional<bool> KeyPressedFromJournal()
{
    if (s.mode == Mode::Quiet) {
        if (s.next < s.keys.size()) return true;
        GoLive();
        return std::nullopt;
    }
    if (s.mode != Mode::Watched) return std::nullopt;
    if (s.next >= s.keys.size()) {
        // The last screen stays until a key is pressed; keys pressed while
        // the replay ran are dropped first.
        if (!s.ended) {
            s.ended = true;
            while (BackendKeyPressed()) BackendReadKey();
            BackendTextOut(TrUtf8("vornadeli: the replay of %s has come to the end of the journal (%d keys); "
                                  "a key ends it\n",
                                  {s.name, std::to_string(s.keys.size())}));
        }
        if (!BackendKeyPressed()) return false;
        CloseGraph();
        StopProgram(0);
    }
    if (!s.stepped) {
        BackendDelay(static_cast<int>(ReplayStepMs / s.speed));
        s.stepped = true;
    }
    return true;
}

std::optional<std::uint8_t> KeyFromJournal()
{
    if (s.mode != Mode::Quiet && s.mode != Mode::Watched) return std::nullopt;
    if (!KeyPressedFromJournal()) return std::nullopt;  // quiet playback is over
    s.stepped = false;
    return static_cast<std::uint8_t>(s.keys[s.next++]);
}

void RecordKey(std::uint8_t key)
{
    if (s.mode != Mode::Recording) return;
    // The journal is made with the game's first key: a program that never
    // took one leaves nothing behind.
    if (!s.open && !s.failed && !s.pendingHeader.empty()) {
        std::string error;
        if (StoreCreate(s.pendingHeader, s.name, error)) {
            s.open = true;
        } else {
            s.failed = true;
            Warn(error);
        }
        s.pendingHeader.clear();
    }
    Append(EncodeKey(s.records, key));
}

TimeOfDay SeedTime(TimeOfDay now)
{
    if (s.mode == Mode::Quiet || s.mode == Mode::Watched) {
        int t = s.played.header.startHundredths;
        return {t / 360000, t / 6000 % 60, t / 100 % 60, t % 100};
    }
    if (s.mode == Mode::Recording && !s.open && !s.failed) {
        Header header;
        header.program = ProgramVersion;
        header.startHundredths = ((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths;
        header.fields = s.fields;
        s.pendingHeader = EncodeHeader(header);
    }
    return now;
}

void SyncJournal()
{
    if (s.mode == Mode::Recording && s.open && !s.failed) s.syncPending = true;
}

void JournalIdle()
{
    if (!s.syncPending) return;
    s.syncPending = false;
    if (!s.open || s.failed) return;
    std::string error;
    if (!StoreSync(error)) {
        s.failed = true;
        StoreClose();
        Warn(s.name + ": cannot write: " + error);
    }
}

void JournalStopped(int exitCode)
{
    if (s.mode != Mode::Recording || !s.open || s.failed) return;
    Append(EncodeStopped(s.records, exitCode));
    SyncJournal();
    JournalIdle();
    StoreClose();
    s.open = false;
}

}  // namespace journal
