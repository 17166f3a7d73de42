#include "journal/journal.h"

#include <algorithm>
#include <new>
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
    bool open = false;           // records are being appended to it
    bool failed = false;         // a write failed: the game goes on without a journal
    std::uint32_t records = 0;   // records in the journal
    std::vector<std::pair<std::string, std::string>> fields;  // for the next header
    std::string pendingHeader;   // the header of the journal to be made with the first key
    bool syncPending = false;    // to be synchronised when the game next waits
    // Playback; played.reports is kept up to date as reports are printed.
    Decoded played;
    std::string keys;
    std::size_t next = 0;
    double speed = 1;
    bool stepped = false;        // the pause before the next watched key is over
    bool ended = false;          // the watched replay has come to the journal's end
    bool keyEnded = false;       // and a key pressed at its last screen ended it
    // This run of the program.
    std::uint32_t keysTaken = 0;  // the game's keys, from the journal and from the keyboard
    std::uint32_t report = 0;     // the reports the game has asked to print
};
Session s;

void Warn(const std::string& what)
{
    BackendErrorOut("vornadeli: journal " + what + "; the game goes on without it\n");
}

// A write or a sync failed: the game goes on without its journal.
void WriteFailed(const std::string& error)
{
    s.failed = true;
    StoreClose();
    Warn(s.name + ": cannot write: " + error);
}

void Append(const std::string& bytes)
{
    if (!s.open || s.failed) return;
    std::string error;
    if (!StoreAppend(bytes, error)) return WriteFailed(error);
    ++s.records;
}

// The reports asked for after the first `kept` keys are not the game's any
// more once play goes on after those keys.
void LetReportsGo(std::size_t kept)
{
    while (!s.played.reports.empty() && s.played.reports.back().keys > kept) s.played.reports.pop_back();
}

// Leaves quiet playback: the resume is noted, and from here on keys come from
// the keyboard. A journal of format 1 begins to keep report records here,
// after saying that the reports so far were printed as its game went.
void GoLive()
{
    s.mode = Mode::Recording;
    Append(EncodeResumed(s.records, static_cast<std::uint32_t>(s.keys.size())));
    LetReportsGo(s.keys.size());
    if (s.played.reportsUnrecorded) {
        Append(EncodeReportsBefore(s.records, s.report));
        s.played.reportsUnrecorded = false;
        s.played.reportsBefore = s.report;
        s.played.reports.clear();
    }
    SyncJournal();
    SetPlayback(Playback::Live);
}

void EndSession()
{
    StoreClose();
    SetPlayback(Playback::Live);
    PinYesLetter(std::nullopt);
    auto fields = std::move(s.fields);
    s = Session{};
    s.fields = std::move(fields);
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

// The game answers yes to moving more as it did when it began, so that its
// keys play it again the same in any language. A game played on in a
// language with another letter for yes is told so.
void KeepYesLetter(const std::string& name, const Header& header, bool playedOn)
{
    const std::string began = header.Field("yes");
    if (playedOn && began != LanguageYesLetter())
        BackendErrorOut("vornadeli: journal " + name + ": the game began in a language where " +
                        (began.empty() ? "only J answers" : "J and " + began + " answer") +
                        " yes to moving more, and so it goes on\n");
    PinYesLetter(began);
}

}  // namespace

bool LoadJournal(const std::string& name, Decoded& journal, std::string& message, int& exitCode)
{
    std::string error;
    try {
        Decoder decoder(ProgramVersion);
        if (!StoreRead(name, decoder, error, exitCode)) {
            message = "vornadeli: journal " + name + ": " + error;
            return false;
        }
        journal = decoder.Finish();
    } catch (const std::bad_alloc&) {
        // Only the keys are held; a journal of more keys than memory holds.
        message = "vornadeli: journal " + name + ": cannot read: too many keys for the memory there is";
        exitCode = OutOfMemory;
        return false;
    }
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
    const std::string yes = journal.header.Field("yes");
    if (journal.ok && !yes.empty() && (yes.size() != 1 || yes[0] < 'A' || yes[0] > 'Z' || yes[0] == 'J')) {
        journal.ok = false;
        journal.error = "its key for yes (" + yes + ") is not one letter A to Z other than J";
    }
    if (!journal.ok) {
        message = "vornadeli: journal " + name + ": " + journal.error;
        exitCode = RefusedStatus;
        return false;
    }
    return true;
}

bool WorthResuming(const Decoded& journal) { return !journal.finished && journal.keys.size() >= 2; }

bool FindResumable(std::string& name, Decoded& journal, std::vector<std::string>& passedOver)
{
    for (const std::string& candidate : StoreList()) {
        Decoded d;
        std::string why;
        int code = 0;
        if (!LoadJournal(candidate, d, why, code)) {
            passedOver.push_back(why + "; passed over");
            continue;
        }
        if (!WorthResuming(d)) continue;
        name = candidate;
        journal = std::move(d);
        return true;
    }
    return false;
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
    bool found;
    if (name.empty()) {
        // The newest game worth resuming; each journal that cannot be played
        // is named on the way to it.
        std::vector<std::string> passedOver;
        found = FindResumable(name, journal, passedOver);
        for (const std::string& line : passedOver) BackendErrorOut(line + "\n");
        if (!found) {
            message = "vornadeli: no unfinished game to resume in " + StoreFolder();
            exitCode = NoGameStatus;
        }
    } else {
        found = LoadJournal(name, journal, message, exitCode);
    }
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
    KeepYesLetter(name, journal.header, true);
    s.name = name;
    s.records = journal.records;
    s.open = true;
    s.played = std::move(journal);
    std::size_t keep = s.played.keys.size();
    int code = 1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        s.mode = Mode::Quiet;
        s.keys = s.played.keys.substr(0, keep);
        LetReportsGo(keep);
        s.next = 0;
        s.keysTaken = 0;
        s.report = 0;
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
    KeepYesLetter(name, journal.header, false);
    s.mode = Mode::Watched;
    s.name = name;
    s.played = journal;
    s.keys = journal.keys;
    s.speed = speed > 0 ? speed : 1;
    SetPlayback(Playback::Watched, s.speed);
    int code = RunProgram();
    // Held at its last screen and ended there with a key, the replay has
    // shown the whole journal, however the game in it ended.
    if (s.keyEnded) code = 0;
    EndSession();
    return code;
}

namespace {

// The watched replay has come to the end of the journal: the last screen
// stays until a key is pressed; keys pressed while the replay ran are
// dropped first.
void ReplayEnds()
{
    if (s.ended) return;
    s.ended = true;
    while (BackendKeyPressed()) BackendReadKey();
    BackendTextOut(TrUtf8Plural("vornadeli: the replay of %s has come to the end of the journal (%d key); "
                                "a key ends it\n",
                                "vornadeli: the replay of %s has come to the end of the journal (%d keys); "
                                "a key ends it\n",
                                static_cast<long long>(s.keys.size()), {s.name, std::to_string(s.keys.size())}));
}

}  // namespace

std::optional<bool> KeyPressedFromJournal()
{
    if (s.mode == Mode::Quiet) {
        if (s.next < s.keys.size()) return true;
        GoLive();
        return std::nullopt;
    }
    if (s.mode != Mode::Watched) return std::nullopt;
    if (s.next >= s.keys.size()) {
        ReplayEnds();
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
    ++s.keysTaken;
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
    ++s.keysTaken;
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
        header.rules = RulesVersion;
        header.startHundredths = ((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths;
        header.fields = s.fields;
        if (!header.Field("computers").empty()) header.computerRules = ComputerRulesVersion;
        // The language's letter for yes besides J, which the game answers to.
        if (const std::string yes = YesLetter(); !yes.empty()) header.fields.emplace_back("yes", yes);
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
    if (!StoreSync(error)) WriteFailed(error);
}

ReportState ReportAsked()
{
    ++s.report;
    // Played back quietly, a report is on the printer already when its
    // journal says so; a journal of format 1 printed every report.
    if (s.mode != Mode::Quiet) return {};
    if (s.played.reportsUnrecorded || s.report <= s.played.reportsBefore) return {true, UnknownOffset};
    if (const Report* r = s.played.ReportRecord(s.report)) return {r->printed, r->printed ? UnknownOffset : r->offset};
    return {};
}

bool ReportPrinting(std::uint64_t offset)
{
    if (!s.open || s.failed) return false;
    Append(EncodePrinting(s.records, s.report, s.keysTaken, offset));
    if (s.failed) return false;
    Decoded& p = s.played;
    if (s.report > p.reportsBefore + p.reports.size()) p.reports.resize(s.report - p.reportsBefore);
    if (s.report > p.reportsBefore) {
        Report& r = p.reports[s.report - p.reportsBefore - 1];
        r = Report{};
        r.keys = s.keysTaken;
        r.offset = offset;
    }
    return true;
}

bool JournalSyncWaits() { return StoreSyncWaits(); }

void ReportBegunOnDisk()
{
    if (!s.open || s.failed) return;
    std::string error;
    if (!StoreSyncNow(error)) WriteFailed(error);
}

void ReportPrinted()
{
    if (!s.open || s.failed) return;
    Append(EncodePrinted(s.records, s.report));
    Decoded& p = s.played;
    if (s.report > p.reportsBefore && s.report <= p.reportsBefore + p.reports.size())
        p.reports[s.report - p.reportsBefore - 1].printed = true;
    SyncJournal();
}

void GraphicsClosing()
{
    // A watched replay whose last key ends the game (its end, a quit key)
    // keeps the last screen until a key, as one that stops short does.
    if (s.mode != Mode::Watched || s.ended || s.next < s.keys.size()) return;
    ReplayEnds();
    while (!BackendKeyPressed()) {
    }
    BackendReadKey();
    s.keyEnded = true;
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
