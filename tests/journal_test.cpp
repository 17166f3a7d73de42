// The journal on the headless backend: games journalled, broken off in every
// way a game can end early, resumed, and held against one uninterrupted run of
// the same keys; torn and damaged journals; the command lines.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "computer/computer.h"
#include "core/asking.h"
#include "core/program.h"
#include "journal/format.h"
#include "journal/journal.h"
#include "map/markings.h"
#include "tests/drawing.h"
#include "tests/harness.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/headless/output.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace fs = std::filesystem;

// Every fsync of the program in this test binary comes here first: the tests
// of the order in which files reach the disk note each one, with the sizes
// the printer file and the journal had at that moment.
namespace syncs {

struct Note {
    std::string path;
    std::uintmax_t printerSize, journalSize;
};
std::mutex lock;
bool noting = false;
std::filesystem::path printer, journals;
std::vector<Note> notes;

std::uintmax_t SizeOf(const std::filesystem::path& path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

void Noted(int fd)
{
    std::lock_guard hold(lock);
    if (!noting) return;
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    std::uintmax_t journal = 0;
    for (const auto& e : std::filesystem::directory_iterator(journals, ec)) journal = SizeOf(e.path());
    notes.push_back({path, SizeOf(printer), journal});
}

}  // namespace syncs

extern "C" int fsync(int fd)
{
    syncs::Noted(fd);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

const std::string Bin = VORNADELI_BIN_DIR;
constexpr std::int64_t StartMs = ((9 * 60 + 41) * 60 + 7) * 1000 + 230;

// ANN (home 19) and ÅSA (home 10): in round 1 ANN recruits, prints a land
// report and passes, ÅSA takes land 11; in round 2 ANN passes and ÅSA
// recruits, prints a land report, moves and attacks; round 3 both pass.
std::string GameKeys()
{
    std::string keys = StartKeys({"ANN", "\x8fSA"}, {19, 10});
    keys += "119\r6\r2135";               // ANN, round 1
    keys += "410\r11\r2\r0";              // ÅSA
    keys += "  ";                         // the battle list, the ledger
    keys += "5";                          // ANN, round 2
    keys += "110\r1\r213" "310\r11\r3\rn" "410\r19\r2\r0";  // ÅSA
    keys += "  " "5" "5" " ";             // round 3
    return keys;
}

// Where in GameKeys the order menu waits (after the home castles and the
// first ledger) and where a ledger waits.
std::size_t AtOrderMenuOfRound2() { return GameKeys().find("5110\r"); }
std::size_t AtLedgerOfRound2() { return GameKeys().find("  5110\r") + 1; }
std::size_t MidAttackOfRound2() { return GameKeys().find("19\r2\r0"); }

struct Result {
    int exitCode;
    Page page0, page1;
    std::string state, printed, text, errors;
};

Result Take(int exitCode, const fs::path& printer)
{
    return {exitCode, surface.pages[0], surface.pages[1], GameStateJson().dump(), ReadFile(printer),
            HeadlessTextScreen(), HeadlessErrors()};
}

class JournalTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFolder();
        state = folder / "state";
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        SetPrinterPath((folder / "printer.txt").string());
        SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // One uninterrupted run of the keys.
    Result Reference(const std::string& keys)
    {
        fs::path printer = folder / "reference-printer.txt";
        fs::remove(printer);
        SetPrinterPath(printer.string());
        HeadlessOptions o;
        o.keys = keys;
        o.startMs = StartMs;
        ConfigureHeadless(o);
        int code = RunProgram();
        Result r = Take(code, printer);
        SetPrinterPath((folder / "printer.txt").string());
        return r;
    }

    // The game journalled with these keys; closeAtMs closes the window.
    int Record(const std::string& keys, std::int64_t closeAtMs = -1)
    {
        HeadlessOptions o;
        o.keys = keys;
        o.startMs = StartMs;
        o.closeAtMs = closeAtMs;
        ConfigureHeadless(o);
        return journal::PlayRecorded();
    }

    Result Resume(const std::string& keys, const std::string& name = {})
    {
        HeadlessOptions o;
        o.keys = keys;
        o.startMs = 3600 * 1000;  // another time of day: the journal's is used
        ConfigureHeadless(o);
        int code = journal::ResumeGame(name);
        return Take(code, folder / "printer.txt");
    }

    std::vector<fs::path> Journals()
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(state / "vornadeli", ec)) found.push_back(e.path());
        return found;
    }

    fs::path OnlyJournal()
    {
        auto found = Journals();
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? fs::path{} : found.front();
    }

    static void ExpectSame(const Result& got, const Result& want)
    {
        EXPECT_EQ(got.exitCode, want.exitCode);
        EXPECT_TRUE(PagesEqual(got.page0, want.page0)) << PageDiff(got.page0, want.page0);
        EXPECT_TRUE(PagesEqual(got.page1, want.page1)) << PageDiff(got.page1, want.page1);
        EXPECT_EQ(got.state, want.state);
        EXPECT_EQ(got.printed, want.printed);
    }

    fs::path folder, state;
};

struct BreakCase {
    const char* name;
    std::size_t (*at)();      // keys played before the break
    std::string quitKey;      // typed at the break; empty: the run is cut off there
    bool closeWindow;         // the window is closed at the break instead
    int exitCode;             // of the broken run
    bool byName = false;      // resumed by its name: --resume alone passes over a game left at the title
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class JournalBreakTest : public JournalTest, public testing::WithParamInterface<BreakCase> {};

// A game broken off (the keys cut off as by a kill, the window closed, 'q' at
// the ledger, '6' at the order menu) and resumed plays on exactly as the
// uninterrupted game, every report printed once.
TEST_P(JournalBreakTest, ResumedGameEqualsTheUninterruptedOne)
{
    const BreakCase& c = GetParam();
    const std::string keys = GameKeys();
    const std::size_t at = c.at();
    const Result want = Reference(keys);
    ASSERT_EQ(want.exitCode, KeysExhaustedStatus);

    int broken;
    if (c.closeWindow) {
        // The window is closed while the game waits for the key after the break.
        HeadlessOptions o;
        o.keys = keys;
        o.startMs = StartMs;
        o.beforeKey = [at](std::size_t n) {
            if (n != at) return;
            CloseGraph();
            StopProgram(1);
        };
        ConfigureHeadless(o);
        broken = journal::PlayRecorded();
        ASSERT_EQ(HeadlessKeysTaken(), at);
    } else {
        broken = Record(keys.substr(0, at) + c.quitKey);
    }
    EXPECT_EQ(broken, c.exitCode);
    const fs::path name = OnlyJournal();

    Result got = Resume(keys.substr(at), c.byName ? name.string() : std::string{});
    ExpectSame(got, want);
    EXPECT_EQ(got.errors, "");
    EXPECT_EQ(got.text, "") << "nothing is written on the text screen while the game is played back";

    // The journal now holds the whole game: the headless runner plays it to
    // the same end.
    journal::Decoded d;
    std::string message;
    int code = 0;
    ASSERT_TRUE(journal::LoadJournal(name.string(), d, message, code)) << message;
    EXPECT_EQ(d.keys, keys);
    EXPECT_EQ(OnlyJournal(), name);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, JournalBreakTest,
    testing::Values(BreakCase{"KilledMidAttack", MidAttackOfRound2, "", false, KeysExhaustedStatus},
                    BreakCase{"KilledAfterTheTitle", [] { return std::size_t{1}; }, "", false, KeysExhaustedStatus, true},
                    BreakCase{"WindowClosedAtTheOrderMenu", AtOrderMenuOfRound2, "", true, 1},
                    BreakCase{"QAtTheLedger", AtLedgerOfRound2, "q", false, 1},
                    BreakCase{"SixAtTheOrderMenu", AtOrderMenuOfRound2, "6", false, 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(JournalTest, JournalIsPrivateAndHoldsTheStartTimeAndEveryKey)
{
    const std::string keys = GameKeys().substr(0, AtOrderMenuOfRound2());
    // Every key is in the file by the time the game asks for the next one.
    std::vector<std::string> held;
    HeadlessOptions o;
    o.keys = keys;
    o.startMs = StartMs;
    o.beforeKey = [&](std::size_t n) {
        if (n == 0) return;
        auto found = Journals();
        held.push_back(found.size() == 1 ? journal::Decode(ReadFile(found[0]), ProgramVersion).keys : "");
    };
    ConfigureHeadless(o);
    EXPECT_EQ(journal::PlayRecorded(), KeysExhaustedStatus);
    ASSERT_EQ(held.size(), keys.size() - 1);
    for (std::size_t n = 0; n < held.size(); ++n) EXPECT_EQ(held[n], keys.substr(0, n + 1)) << "after key " << n + 1;
    const fs::path name = OnlyJournal();
    EXPECT_EQ(name.extension(), ".journal");
    struct stat st{};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((state / "vornadeli").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string bytes = ReadFile(name);
    EXPECT_EQ(bytes.substr(0, bytes.find("check=")),
              "VORNADELI-JOURNAL 2\nprogram=" + std::string(ProgramVersion) + "\nrules=1\nstart=09:41:07.23\n");
    journal::Decoded d = journal::Decode(bytes, ProgramVersion);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.keys, keys);
    EXPECT_TRUE(d.stopped);
    EXPECT_FALSE(d.finished);
    EXPECT_FALSE(d.torn);
    // ANN's land report: begun after its key, at the printer file's start, and printed.
    ASSERT_EQ(d.reports.size(), 1u);
    EXPECT_EQ(d.reports[0].keys, keys.find("2135") + 2);
    EXPECT_EQ(d.reports[0].offset, 0u);
    EXPECT_TRUE(d.reports[0].printed);
}

// Without a journal the game is the same game; it says once why.
TEST_F(JournalTest, GameGoesOnWhenTheJournalCannotBeMade)
{
    const std::string keys = GameKeys();
    const Result want = Reference(keys);
    WriteFile(folder / "file", "");
    ::setenv("XDG_STATE_HOME", (folder / "file").c_str(), 1);
    fs::remove(folder / "printer.txt");
    EXPECT_EQ(Record(keys), KeysExhaustedStatus);
    Result got = Take(KeysExhaustedStatus, folder / "printer.txt");
    ExpectSame(got, want);
    EXPECT_EQ(got.errors, "vornadeli: journal " + (folder / "file" / "vornadeli").string() +
                              ": cannot make the folder: Not a directory; the game goes on without it\n");
}

TEST_F(JournalTest, ProgramThatTakesNoKeyLeavesNoJournal)
{
    EXPECT_EQ(Record(""), KeysExhaustedStatus);
    EXPECT_FALSE(fs::exists(state / "vornadeli"));
}

TEST_F(JournalTest, FurtherHeaderFieldsAreKeptAndReadBack)
{
    journal::SetHeaderField("seats", "2=computer");
    journal::SetHeaderField("pace", "300");
    EXPECT_EQ(Record(GameKeys().substr(0, 10)), KeysExhaustedStatus);
    journal::SetHeaderField("seats", "");
    journal::SetHeaderField("pace", "");
    const std::string bytes = ReadFile(OnlyJournal());
    journal::Decoded d = journal::Decode(bytes, ProgramVersion);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.header.Field("seats"), "2=computer");
    EXPECT_EQ(d.header.Field("pace"), "300");
    Resume("");
    EXPECT_EQ(journal::PlaybackHeader().fields.size(), 0u) << "the session's header goes with it";
}

// A power cut tears the record being written: whatever part of the last key
// reached the disk, also when zeros stand for the rest of it and after it,
// or a tail of zeros, the game is resumed after the last whole key, and the
// torn bytes are cut off before anything is appended.
TEST_F(JournalTest, TornLastKeyIsCutBackAtEveryByteOffset)
{
    const std::string keys = GameKeys();
    const std::size_t at = MidAttackOfRound2();
    const Result want = Reference(keys);
    Record(keys.substr(0, at));
    const fs::path name = OnlyJournal();
    std::string whole = ReadFile(name);
    whole.resize(whole.size() - 3);  // no stop record: as after a kill
    const std::string printed = ReadFile(folder / "printer.txt");

    std::vector<std::string> torn;
    for (std::size_t cut = 1; cut < 3; ++cut) {
        torn.push_back(whole.substr(0, whole.size() - 3 + cut));
        // The file lengthened but its last block never written: the torn
        // record's end and what follows it read as zeros.
        torn.push_back(whole.substr(0, whole.size() - 3 + cut) + std::string(7, '\0'));
        torn.push_back(whole.substr(0, whole.size() - 3 + cut) + std::string(3 - cut, '\0'));
    }
    torn.push_back(whole.substr(0, whole.size() - 3) + std::string(512, '\0'));
    for (const std::string& bytes : torn) {
        SCOPED_TRACE(bytes.size());
        WriteFile(name, bytes);
        WriteFile(folder / "printer.txt", printed);
        journal::Decoded d = journal::Decode(bytes, ProgramVersion);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_TRUE(d.torn);
        EXPECT_EQ(d.keys, keys.substr(0, at - 1));
        ExpectSame(Resume(keys.substr(at - 1)), want);
        const std::string after = ReadFile(name);
        EXPECT_EQ(after.substr(0, whole.size() - 3), whole.substr(0, whole.size() - 3));
        journal::Decoded resumed = journal::Decode(after, ProgramVersion);
        ASSERT_TRUE(resumed.ok) << resumed.error;
        EXPECT_FALSE(resumed.torn);
        EXPECT_EQ(resumed.keys, keys);
    }
}

// A journal that is damaged, of another format or of rules this version does
// not play, or no journal at all is refused with one line naming it and the
// reason, and left as it was.
TEST_F(JournalTest, DamagedOrForeignJournalsAreRefusedAndLeftUnchanged)
{
    Record(GameKeys().substr(0, 40));
    const fs::path name = OnlyJournal();
    const std::string good = ReadFile(name);
    const std::size_t headerEnd = good.find("check=") + 15;

    struct Bad {
        std::string what, bytes, reason;
    };
    std::vector<Bad> bad;
    for (std::size_t i = 0; i < headerEnd; ++i) {
        std::string b = good;
        b[i] = static_cast<char>(b[i] ^ 0x04);
        bad.push_back({"header byte " + std::to_string(i) + " flipped", b, ""});
    }
    std::string key = good;
    key[headerEnd + 3 * 7 + 1] ^= 0x20;
    bad.push_back({"a key flipped", key, "damaged at byte " + std::to_string(headerEnd + 21) + " (a record's check does not match)"});
    // Damage in the middle stays damage, whatever follows it.
    std::string hole = good;
    std::fill_n(hole.begin() + static_cast<std::ptrdiff_t>(headerEnd + 3 * 5), 3, '\0');
    bad.push_back({"a record zeroed in the middle", hole,
                   "damaged at byte " + std::to_string(headerEnd + 15) + " (an unknown record)"});
    std::string flippedLast = good.substr(0, good.size() - 3);
    flippedLast.back() = static_cast<char>(flippedLast.back() ^ 0x01);
    bad.push_back({"the last record flipped, zeros after it", flippedLast + std::string(9, '\0'),
                   "damaged at byte " + std::to_string(flippedLast.size() - 3) + " (a record's check does not match)"});
    journal::Header h;
    h.program = "9.0.0";
    h.rules = 99;
    h.startHundredths = 1;
    bad.push_back({"rules this version does not play", journal::EncodeHeader(h) + good.substr(headerEnd),
                   "written for rules version 99 by version 9.0.0 of the program; this is version " +
                       std::string(ProgramVersion) + ", which plays rules version 1"});
    // A journal with computer players also depends on how they choose their keys.
    journal::Header c;
    c.program = "9.0.0";
    c.computerRules = 9;
    c.fields = {{"computers", "2"}};
    bad.push_back({"computer players this version does not play", journal::EncodeHeader(c) + good.substr(headerEnd),
                   "its computer players typed by computer rules version 9 (version 9.0.0 of the program); this is "
                   "version " + std::string(ProgramVersion) + ", whose computer players type by version " +
                       std::to_string(journal::ComputerRulesVersion)});
    c.computerRules = 0;
    bad.push_back({"computer players without their rules", journal::EncodeHeader(c) + good.substr(headerEnd),
                   "damaged (a header field is missing)"});
    bad.push_back({"another format", "VORNADELI-JOURNAL 3\nwhatever\n",
                   "written in journal format 3; this program reads formats 1 to 2"});
    std::string noise;
    for (int i = 0; i < 300; ++i) noise.push_back(static_cast<char>((i * 7919 + 13) % 256));
    bad.push_back({"random bytes", noise, "not a journal of this game"});
    bad.push_back({"empty", "", "not a journal of this game"});

    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        WriteFile(name, b.bytes);
        Result r = Resume("  ", name.string());
        EXPECT_EQ(r.exitCode, journal::RefusedStatus);
        ASSERT_EQ(r.errors.substr(0, 20 + name.string().size()), "vornadeli: journal " + name.string() + ":");
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1);
        if (!b.reason.empty()) {
            EXPECT_EQ(r.errors, "vornadeli: journal " + name.string() + ": " + b.reason + "\n");
        }
        EXPECT_EQ(ReadFile(name), b.bytes);
        EXPECT_FALSE(HeadlessWindowOpen());
        EXPECT_EQ(HeadlessKeysTaken(), 0u);
    }
}

// A whole game, ended at "THE END" with a key.
std::string FinishedGameKeys()
{
    return StartKeys({"ANN", "\x8fSA"}, {19, 10}) + "1" "19\r6\r2135" "4\x1b" "410\r11\r2\r0" "  " +
           "419\r10\r16\r0" "2133" "10\r11\r8\rn" " q";
}

// The journal's time of change, so that StoreList puts them in this order.
void Written(const fs::path& journal, int secondsAgo)
{
    const timespec at{std::time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {at, at};
    ASSERT_EQ(::utimensat(AT_FDCWD, journal.c_str(), times, 0), 0);
}

// --resume alone takes the newest game worth resuming: it passes over, with
// a line each, the journals it cannot play (empty, as a full disk left them
// before, damaged, of rules it does not play), and in silence the games that
// ended or never got past the title screen.
TEST_F(JournalTest, ResumeTakesTheNewestGameItCanPlay)
{
    const std::string keys = GameKeys();
    Record(keys.substr(0, 30));
    const fs::path game = OnlyJournal();
    Written(game, 100);
    EXPECT_EQ(Record(FinishedGameKeys()), 0);
    const fs::path store = state / "vornadeli";
    fs::path finished;
    for (const fs::path& p : Journals())
        if (p != game) finished = p;
    Written(finished, 90);
    Record(" ");  // only the title key
    fs::path title;
    for (const fs::path& p : Journals())
        if (p != game && p != finished) title = p;
    Written(title, 80);
    WriteFile(store / "empty.journal", "");
    Written(store / "empty.journal", 70);
    std::string damaged = ReadFile(game);
    damaged[damaged.find("check=") + 20] ^= 0x10;
    WriteFile(store / "damaged.journal", damaged);
    Written(store / "damaged.journal", 60);
    journal::Header h;
    h.program = "9.0.0";
    h.rules = 7;
    WriteFile(store / "rules.journal", journal::EncodeHeader(h) + journal::EncodeKey(0, ' '));
    Written(store / "rules.journal", 50);

    WriteFile(folder / "printer.txt", Reference(keys.substr(0, 30)).printed);
    Result got = Resume(keys.substr(30));
    ExpectSame(got, Reference(keys));
    EXPECT_EQ(got.errors,
              "vornadeli: journal " + (store / "rules.journal").string() +
                  ": written for rules version 7 by version 9.0.0 of the program; this is version " +
                  ProgramVersion + ", which plays rules version 1; passed over\n"
                  "vornadeli: journal " + (store / "damaged.journal").string() +
                  ": damaged at byte " + std::to_string(damaged.find("check=") + 18) +
                  " (a record's check does not match); passed over\n"
                  "vornadeli: journal " + (store / "empty.journal").string() +
                  ": not a journal of this game; passed over\n");
    // The journals passed over are left as they were.
    EXPECT_EQ(ReadFile(store / "damaged.journal"), damaged);
    journal::Decoded titleOnly = journal::Decode(ReadFile(title), ProgramVersion);
    EXPECT_EQ(titleOnly.keys, " ");
}

TEST_F(JournalTest, ResumeRefusesWhatItCannotTake)
{
    EXPECT_EQ(Record(FinishedGameKeys()), 0);
    const fs::path finished = OnlyJournal();
    Result ended = Resume("", finished.string());
    EXPECT_EQ(ended.exitCode, journal::RefusedStatus);
    EXPECT_EQ(ended.errors, "vornadeli: journal " + finished.string() + ": the game in it has ended\n");

    Result none = Resume("");
    EXPECT_EQ(none.exitCode, journal::NoGameStatus);
    EXPECT_EQ(none.errors, "vornadeli: no unfinished game to resume in " + (state / "vornadeli").string() + "\n");

    // A journal that a game still running appends to is not taken.
    Record(GameKeys().substr(0, 30));
    const auto found = Journals();
    const fs::path newest = found[0] == finished ? found[1] : found[0];
    const std::string before = ReadFile(newest);
    int held = ::open(newest.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Result busy = Resume("  ");
    ::close(held);
    EXPECT_EQ(busy.exitCode, journal::RefusedStatus);
    EXPECT_EQ(busy.errors, "vornadeli: journal " + newest.string() + ": in use by a game still running\n");
    EXPECT_EQ(ReadFile(newest), before);

    // One that may not be written to is refused with the file error's code.
    if (::geteuid() != 0) {
        fs::permissions(newest, fs::perms::owner_read, fs::perm_options::replace);
        const Result denied = Resume("  ", newest.string());
        EXPECT_EQ(denied.exitCode, AccessDenied);
        EXPECT_EQ(denied.errors, "vornadeli: journal " + newest.string() +
                                     ": cannot open for appending: Permission denied\n");
        fs::permissions(newest, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }

    const Result missing = Resume("", (folder / "nothing.journal").string());
    EXPECT_EQ(missing.exitCode, FileNotFound);
    EXPECT_EQ(missing.errors, "vornadeli: journal " + (folder / "nothing.journal").string() +
                                  ": cannot read: No such file or directory\n");

    // Nothing but a regular file is read: a FIFO would hold the program up
    // for ever waiting for a writer.
    const fs::path fifo = folder / "fifo.journal";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (int replay = 0; replay < 2; ++replay) {
        HeadlessOptions o;
        ConfigureHeadless(o);
        const int code = replay ? journal::ReplayGame(fifo.string(), 1) : journal::ResumeGame(fifo.string());
        EXPECT_EQ(code, AccessDenied);
        EXPECT_EQ(HeadlessErrors(), "vornadeli: journal " + fifo.string() + ": is a FIFO, not a file\n");
    }
}

// A game that found the disk full goes on without a journal and leaves none
// behind, so that --resume takes the older unfinished game.
TEST_F(JournalTest, JournalThatCannotBeMadeLeavesNothingBehind)
{
    const std::string keys = GameKeys();
    Record(keys.substr(0, 30));
    const fs::path game = OnlyJournal();
    Written(game, 100);
    const std::string printed = ReadFile(folder / "printer.txt");

    // No file may grow: every write fails as on a full disk (EFBIG here).
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit none = was;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    const int code = Record(StartKeys({"BO", "EVA"}, {3, 30}));
    ::setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_EQ(code, KeysExhaustedStatus);
    EXPECT_NE(HeadlessErrors().find(": cannot write: File too large; the game goes on without it\n"), std::string::npos)
        << HeadlessErrors();
    EXPECT_EQ(Journals(), std::vector<fs::path>{game});

    WriteFile(folder / "printer.txt", printed);
    Result got = Resume(keys.substr(30));
    EXPECT_EQ(got.errors, "");
    ExpectSame(got, Reference(keys));
}

// Played back to watch, a whole game reaches its end and prints nothing. At
// the journal's end the last screen stays until a key, with a line on the
// terminal, whether the journal stops short, its game ended at "THE END", or
// a quit key ended it; a key pressed while the replay ran is dropped there.
TEST_F(JournalTest, ReplayShowsTheGameAndKeepsItsLastScreenUntilAKey)
{
    const std::string whole = FinishedGameKeys();
    EXPECT_EQ(Record(whole), 0);
    const fs::path name = OnlyJournal();
    const std::string journalBytes = ReadFile(name);
    fs::remove(folder / "printer.txt");
    const auto endLine = [](const fs::path& journal, std::size_t keys) {
        return "vornadeli: the replay of " + journal.string() + " has come to the end of the journal (" +
               std::to_string(keys) + " keys); a key ends it\n";
    };
    HeadlessOptions o;
    o.keys = "xy";
    o.keyIntervalMs = 2000;
    ConfigureHeadless(o);
    EXPECT_EQ(journal::ReplayGame(name.string(), 4), 0);
    EXPECT_EQ(HeadlessTextScreen(), endLine(name, whole.size()) + Farewell);
    EXPECT_EQ(HeadlessKeysTaken(), 2u) << "x is dropped; y ends the replay";
    EXPECT_FALSE(fs::exists(folder / "printer.txt"));
    EXPECT_EQ(ReadFile(name), journalBytes);
    // Two Okej pauses (ANN's recruits and ÅSA's move) at a quarter, a
    // step of 150 ms / 4 before each key.
    EXPECT_GE(HeadlessElapsedMs(), static_cast<std::int64_t>(whole.size()) * 37 + 500);

    const std::vector<std::pair<std::string, std::string>> ends{{"cut short", GameKeys().substr(0, 30)},
                                                                {"a quit key", GameKeys().substr(0, AtOrderMenuOfRound2()) + "6"}};
    for (const auto& [what, keys] : ends) {
        SCOPED_TRACE(what);
        for (const fs::path& p : Journals()) fs::remove(p);
        Record(keys);
        const fs::path cut = OnlyJournal();
        o.keys = "xy";
        o.keyIntervalMs = 1000;
        ConfigureHeadless(o);
        EXPECT_EQ(journal::ReplayGame(cut.string(), 1), 0);
        EXPECT_EQ(HeadlessTextScreen(), endLine(cut, keys.size()));
        EXPECT_GE(HeadlessKeysTaken(), 1u);
        EXPECT_FALSE(HeadlessWindowOpen());
    }
}

// A game answers yes to moving more as its language did when it began: an
// English game in which Y asked for another move, resumed or played by the
// headless runner in Swedish, where Y is no, is the same game; the resumed
// game says so.
TEST_F(JournalTest, GameKeepsItsKeyForYesInAnyLanguage)
{
    std::string keys = GameKeys();
    const std::string once = "310\r11\r3\rn";
    const std::size_t move = keys.find(once);
    ASSERT_NE(move, std::string::npos);
    keys.replace(move, once.size(), "310\r11\r3\rY" "11\r10\r1\r" "n");  // ÅSA moves 3, and 1 back
    const std::size_t broken = keys.find("410\r19\r");              // before ÅSA's attack
    Result english, swedish;
    {
        const InLanguage chosen("en");
        english = Reference(keys);
        EXPECT_EQ(Record(keys.substr(0, broken)), KeysExhaustedStatus);
    }
    swedish = Reference(keys);
    EXPECT_NE(swedish.state, english.state) << "Y is no in Swedish";

    const fs::path name = OnlyJournal();
    const journal::Decoded d = journal::Decode(ReadFile(name), ProgramVersion);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.header.Field("yes"), "Y");
    const Result resumed = Resume(keys.substr(broken));
    EXPECT_EQ(resumed.exitCode, english.exitCode);
    EXPECT_EQ(resumed.state, english.state);
    EXPECT_EQ(resumed.printed, english.printed);  // the reports were printed before the break
    EXPECT_EQ(resumed.errors, "vornadeli: journal " + name.string() +
                                  ": the game began in a language where J and Y answer yes to moving more, "
                                  "and so it goes on\n");
    const Command c = Shell("cd '" + folder.string() + "' && env -u LANGUAGE '" + Bin + "/vornadeli-headless' --journal '" +
                            name.string() + "' --printer p.txt --state s.json");
    EXPECT_EQ(c.status, KeysExhaustedStatus);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(folder / "s.json")).dump(), english.state);
    EXPECT_EQ(YesLetter(), "") << "the game's letter goes with its session";
}

TEST_F(JournalTest, HeadlessRunnerPlaysAJournal)
{
    const std::string keys = GameKeys();
    const Result want = Reference(keys);
    Record(keys);
    const fs::path name = OnlyJournal();
    Command c = Shell("cd '" + folder.string() + "' && '" + Bin + "/vornadeli-headless' --journal '" +
                      name.string() + "' --printer p.txt --state s.json");
    EXPECT_EQ(c.status, KeysExhaustedStatus);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(folder / "s.json")).dump(), want.state);
    EXPECT_EQ(ReadFile(folder / "p.txt"), want.printed);

    WriteFile(folder / "bad.journal", "VORNADELI-JOURNAL 7\n");
    c = Shell("cd '" + folder.string() + "' && '" + Bin + "/vornadeli-headless' --journal bad.journal 2>&1");
    EXPECT_EQ(c.status, journal::RefusedStatus);
    EXPECT_EQ(c.output,
              "vornadeli: journal bad.journal: written in journal format 7; this program reads formats 1 to 2\n");
    c = Shell("'" + Bin + "/vornadeli-headless' --journal x --keys y 2>/dev/null");
    EXPECT_EQ(c.status, 64);

    // A FIFO is refused at once instead of waited on.
    ASSERT_EQ(::mkfifo((folder / "fifo.journal").c_str(), 0600), 0);
    c = Shell("cd '" + folder.string() + "' && timeout 10 '" + Bin + "/vornadeli-headless' --journal fifo.journal 2>&1");
    EXPECT_EQ(c.status, AccessDenied);
    EXPECT_EQ(c.output, "vornadeli: journal fifo.journal: is a FIFO, not a file\n");

    // A tail of 1 GiB of zeros, as a power cut that lengthened the file can
    // leave it, is read in bounded memory: well within 800 MiB of address space.
    std::string bytes = ReadFile(name);
    bytes.resize(bytes.size() - 3);  // no stop record, as after a kill
    WriteFile(folder / "long.journal", bytes);
    fs::resize_file(folder / "long.journal", bytes.size() + (std::uintmax_t{1} << 30));
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;  // the sanitizers' shadow memory needs the address space
#else
    const std::string limit = "ulimit -v 819200 && ";
#endif
    c = Shell("cd '" + folder.string() + "' && " + limit + "'" + Bin +
              "/vornadeli-headless' --journal long.journal --printer q.txt --state t.json");
    EXPECT_EQ(c.status, KeysExhaustedStatus);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(folder / "t.json")).dump(), want.state);
}

// ---- Reports across a break -------------------------------------------------

// Where each record of a journal begins, and its tag, after the header.
struct RecordAt {
    std::size_t at;
    std::uint8_t tag;
};
std::vector<RecordAt> RecordsOf(const std::string& bytes)
{
    static const std::size_t sizes[] = {0, 3, 6, 3, 18, 6, 6};
    std::vector<RecordAt> records;
    std::size_t pos = bytes.find('\n', bytes.find("\ncheck=") + 1) + 1;
    while (pos < bytes.size()) {
        const auto tag = static_cast<std::uint8_t>(bytes[pos]);
        if (tag == 0 || tag > 6 || pos + sizes[tag] > bytes.size()) break;
        records.push_back({pos, tag});
        pos += sizes[tag];
    }
    return records;
}

std::size_t RecordEnd(const std::string& bytes, std::size_t at)
{
    static const std::size_t sizes[] = {0, 3, 6, 3, 18, 6, 6};
    return at + sizes[static_cast<std::uint8_t>(bytes[at])];
}

// A game broken off while a report is being printed, at every point of the
// printing and by a power cut that left the ends of both files as zeros, is
// resumed with the report printed once: never lost, never twice. Each case
// is the journal and the printer file as that break leaves them.
TEST_F(JournalTest, ReportBrokenOffAtAnyPointIsPrintedOnceWhenResumed)
{
    const std::string keys = GameKeys();
    // The printer file's size before each key.
    std::vector<std::size_t> printerAt;
    HeadlessOptions o;
    o.keys = keys;
    o.startMs = StartMs;
    o.beforeKey = [&](std::size_t) { printerAt.push_back(ReadFile(folder / "printer.txt").size()); };
    ConfigureHeadless(o);
    ASSERT_EQ(journal::PlayRecorded(), KeysExhaustedStatus);
    const fs::path name = OnlyJournal();
    const std::string bytes = ReadFile(name), printed = ReadFile(folder / "printer.txt");
    const Result want = Reference(keys);
    ASSERT_EQ(printed, want.printed);

    struct Case {
        std::string what, journal, printer;
        std::size_t keysKept;
    };
    std::vector<Case> cases;
    const auto records = RecordsOf(bytes);
    // The keys that asked for a report: those a record of a report begun
    // follows, or, in a journal without such records, those while which the
    // printer file grew.
    std::vector<std::size_t> reportKeys;
    std::size_t keysSeen = 0;
    for (const RecordAt& r : records) {
        if (r.tag == 1) ++keysSeen;
        if (r.tag == 4) reportKeys.push_back(keysSeen - 1);
    }
    for (std::size_t n = 0; reportKeys.empty() && n + 1 < printerAt.size(); ++n)
        if (printerAt[n + 1] > printerAt[n]) reportKeys.push_back(n);
    // Where each report begins and ends in the printer file.
    std::vector<std::size_t> bounds{0};
    for (std::size_t n = 1; n < printerAt.size(); ++n)
        if (printerAt[n] > bounds.back()) bounds.push_back(printerAt[n]);
    if (printed.size() > bounds.back()) bounds.push_back(printed.size());
    ASSERT_EQ(bounds.size(), reportKeys.size() + 1);
    int reports = 0;
    keysSeen = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].tag != 1) continue;
        const std::size_t n = keysSeen++;
        if (std::find(reportKeys.begin(), reportKeys.end(), n) == reportKeys.end()) continue;
        ++reports;
        const std::string before = printed.substr(0, bounds[static_cast<std::size_t>(reports - 1)]);
        const std::string report = printed.substr(before.size(), bounds[static_cast<std::size_t>(reports)] - before.size());
        const std::string half = before + report.substr(0, report.size() / 2);
        const std::string tag = "report " + std::to_string(reports) + ": ";
        const std::size_t afterKey = RecordEnd(bytes, records[i].at);
        cases.push_back({tag + "killed after its key", bytes.substr(0, afterKey), before, n + 1});
        ASSERT_LT(i + 2, records.size());
        ASSERT_EQ(records[i + 1].tag, 4) << "the journal says the report is begun";
        ASSERT_EQ(records[i + 2].tag, 5) << "and that it was printed";
        const std::size_t begun = RecordEnd(bytes, records[i + 1].at), done = RecordEnd(bytes, records[i + 2].at);
        const std::string zeros(bytes.size() - begun, '\0');
        cases.push_back({tag + "begun, nothing printed", bytes.substr(0, begun), before, n + 1});
        cases.push_back({tag + "begun, half printed", bytes.substr(0, begun), half, n + 1});
        cases.push_back({tag + "a power cut in its printing", bytes.substr(0, begun) + zeros,
                         half + std::string(report.size() - report.size() / 2, '\0'), n + 1});
        cases.push_back({tag + "begun, all printed", bytes.substr(0, begun), before + report, n + 1});
        cases.push_back({tag + "printed", bytes.substr(0, done), before + report, n + 1});
        cases.push_back({tag + "a power cut after it was printed", bytes.substr(0, done) +
                                                                        std::string(bytes.size() - done, '\0'),
                         before + report, n + 1});
    }
    ASSERT_EQ(reports, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(name, c.journal);
        WriteFile(folder / "printer.txt", c.printer);
        Result got = Resume(keys.substr(c.keysKept));
        ExpectSame(got, want);
        EXPECT_EQ(got.errors, "");
    }
}

// The printer file is on the disk before the journal's record that says the
// report was printed, and the journal's record that the report is begun is
// on the disk before the report's first byte reaches the printer file; the
// folder is synchronised once, when the journal is made. A print job is
// taken whole by the spooler before the record that says it was printed.
TEST_F(JournalTest, EachReportReachesTheDiskBetweenTheJournalsTwoRecordsOfIt)
{
    const std::string keys = GameKeys();
    {
        std::lock_guard hold(syncs::lock);
        syncs::printer = folder / "printer.txt";
        syncs::journals = state / "vornadeli";
        syncs::notes.clear();
        syncs::noting = true;
    }
    Record(keys);
    {
        std::lock_guard hold(syncs::lock);
        syncs::noting = false;
    }
    const std::string journalPath = OnlyJournal().string(), printerPath = (folder / "printer.txt").string();
    const journal::Decoded d = journal::Decode(ReadFile(journalPath), ProgramVersion);
    const std::string printed = ReadFile(printerPath);
    ASSERT_EQ(d.reports.size(), 2u);
    for (std::size_t r = 0; r < d.reports.size(); ++r) {
        SCOPED_TRACE("report " + std::to_string(r + 1));
        const journal::Report& report = d.reports[r];
        const std::uintmax_t end = r + 1 < d.reports.size() ? d.reports[r + 1].offset : printed.size();
        bool journalFirst = false, printerFirst = false;
        for (const syncs::Note& n : syncs::notes) {
            journalFirst |= n.path == journalPath && n.journalSize >= report.printingAt + 18 && n.printerSize <= report.offset;
            printerFirst |= n.path == printerPath && n.printerSize >= end && n.journalSize <= report.printedAt;
        }
        EXPECT_TRUE(journalFirst);
        EXPECT_TRUE(printerFirst);
    }
    EXPECT_EQ(std::count_if(syncs::notes.begin(), syncs::notes.end(),
                            [&](const syncs::Note& n) { return n.path == (state / "vornadeli").string(); }),
              1);

    // Through a spooler: the command notes how long the journal was when it
    // had taken the whole report.
    for (const fs::path& p : Journals()) fs::remove(p);
    const fs::path spool = folder / "spool.sh";
    WriteFile(spool, "#!/bin/sh\ncat >/dev/null\nwc -c < \"$(ls \"$SPOOL_JOURNALS\"/*.journal)\" >> \"$SPOOL_SIZES\"\n");
    fs::permissions(spool, fs::perms::owner_all);
    ::setenv("SPOOL_JOURNALS", (state / "vornadeli").c_str(), 1);
    ::setenv("SPOOL_SIZES", (folder / "sizes.txt").c_str(), 1);
    SetPrinterPath("|" + spool.string());
    Record(keys);
    ::unsetenv("SPOOL_JOURNALS");
    ::unsetenv("SPOOL_SIZES");
    const journal::Decoded spooled = journal::Decode(ReadFile(OnlyJournal()), ProgramVersion);
    std::vector<std::size_t> sizes;
    for (std::istringstream in(ReadFile(folder / "sizes.txt")); in;) {
        std::size_t size = 0;
        if (in >> size) sizes.push_back(size);
    }
    ASSERT_EQ(sizes.size(), 2u);
    ASSERT_EQ(spooled.reports.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(spooled.reports[r].offset, journal::UnknownOffset);
        EXPECT_GE(sizes[r], spooled.reports[r].printingAt + 18);
        EXPECT_LE(sizes[r], spooled.reports[r].printedAt);
    }
}

// One person and two computer players, who read their spies' reports in
// their turns; the game ends with the person's fall.
class ComputerJournalTest : public JournalTest {
protected:
    void SetUp() override
    {
        JournalTest::SetUp();
        SetComputerPlayers({2, 3});
        SetComputerPace(0);
        journal::SetHeaderField("computers", "2,3");
    }
    void TearDown() override
    {
        SetComputerKeyWatcher(nullptr);
        SetComputerPlayers({});
        SetComputerPace(DefaultComputerPace);
        journal::SetHeaderField("computers", "");
        JournalTest::TearDown();
    }
    static std::string Keys() { return " 3ann\r29\r" + std::string(400, '5'); }
};

// Broken off right after the person's last key of a round, or around any of
// the computer players' reports, and resumed: the game goes on as the
// uninterrupted one, and no report of a computer player reaches the printer.
TEST_F(ComputerJournalTest, ReportsOfComputerPlayersAtABreakAreNeverPrinted)
{
    const std::string keys = Keys();
    // At each computer key: whether a person's key came just before it, and
    // whether it asks a spy for a report ('3' in the espionage menu, after
    // "2" and "2" or after an earlier report's land).
    std::vector<bool> afterPerson, report;
    std::size_t personKeys = 0, seen = 0;
    std::string turn;
    std::uint64_t turnSerial = 0;
    HeadlessOptions o;
    o.keys = keys;
    o.startMs = StartMs;
    o.beforeKey = [&](std::size_t) { ++personKeys; };
    SetComputerKeyWatcher([&](std::uint8_t key) {
        afterPerson.push_back(personKeys != seen);
        seen = personKeys;
        if (prompt.serial != turnSerial) turn.clear();
        turnSerial = prompt.serial;
        report.push_back(prompt.what == Asking::Turn && key == '3' && turn.rfind("22", 0) == 0 &&
                         turn.find_first_of("145") == std::string::npos);
        turn += static_cast<char>(key);
    });
    SetPrinterPath((folder / "reference.txt").string());
    ConfigureHeadless(o);
    const int end = RunProgram();
    const Result want = Take(end, folder / "reference.txt");
    SetPrinterPath((folder / "printer.txt").string());
    ASSERT_EQ(want.exitCode, 0);
    EXPECT_EQ(want.printed, "");
    // Breaks right after the person's key that ends each of the first two
    // rounds, and just before and just after each of the computer players'
    // first three reports (every later one takes the same way).
    std::vector<std::size_t> breaks;
    for (std::size_t k = 1, rounds = 0, reports = 0; k + 1 < report.size(); ++k) {
        if (afterPerson[k] && rounds < 2) {
            breaks.push_back(k);
            ++rounds;
        }
        if (report[k] && reports++ < 3) {
            breaks.push_back(k);
            breaks.push_back(k + 1);
        }
    }
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    ASSERT_GE(breaks.size(), 6u) << "the computer players read reports";
    for (std::size_t k : breaks) {
        SCOPED_TRACE("killed before computer key " + std::to_string(k));
        for (const fs::path& p : Journals()) fs::remove(p);
        fs::remove(folder / "printer.txt");
        std::size_t typed = 0;
        SetComputerKeyWatcher([&](std::uint8_t) {
            if (typed++ == k) throw ProgramStop{128 + 9};
        });
        ASSERT_EQ(Record(keys), 128 + 9);
        SetComputerKeyWatcher(nullptr);
        const std::size_t taken = HeadlessKeysTaken();
        Result got = Resume(keys.substr(taken));
        ExpectSame(got, want);
        EXPECT_EQ(got.errors, "");
    }
}

// ---- Journals of the release before -------------------------------------------

// Journals that release 2.1.0 wrote, in a window, with the printer file as it
// stood at their breaks: a game of two killed in the middle of a turn, and
// one against a computer player left with '6' at the order menu. This
// version, a later one, resumes the first where it stood, and from then on
// keeps its report records in it. Its computer players choose their keys
// otherwise than those of 2.1.0 did, so the second is refused with the
// reason and left as it is.
TEST_F(JournalTest, JournalsOfTheReleaseBeforeAreResumedWhereTheyStood)
{
    const fs::path data = VORNADELI_SOURCE_DIR "/tests/data";
    const fs::path store = state / "vornadeli";
    fs::create_directories(store);

    struct Old {
        std::string file, rest, more;
        std::vector<int> computers;
    };
    // Both stood at ANN's order menu; she prints a land report (2, 1), goes
    // back (3) and ends her turn (5).
    const std::vector<Old> olds{{"release-2.1.0-killed", "21", "355 ", {}}, {"release-2.1.0-quit", "21", "35 5", {2}}};
    for (const Old& old : olds) {
        SCOPED_TRACE(old.file);
        for (const fs::path& p : Journals()) fs::remove(p);
        const fs::path name = store / (old.file + ".journal");
        fs::copy_file(data / (old.file + ".journal"), name);
        WriteFile(folder / "printer.txt", ReadFile(data / (old.file + ".prn")));
        const journal::Decoded d = journal::Decode(ReadFile(name), ProgramVersion);
        if (!old.computers.empty()) {
            ASSERT_FALSE(d.ok);
            EXPECT_NE(d.error.find("computer rules version 1 (version 2.1.0 of the program)"), std::string::npos)
                << d.error;
            const std::string bytes = ReadFile(name);
            Result refused = Resume(old.rest, name.string());
            EXPECT_EQ(refused.exitCode, journal::RefusedStatus);
            EXPECT_EQ(refused.errors, "vornadeli: journal " + name.string() + ": " + d.error + "\n");
            EXPECT_TRUE(ReadFile(name) == bytes);
            continue;
        }
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.header.program, "2.1.0");
        EXPECT_NE(std::string(ProgramVersion), "2.1.0");
        // A quit key is let go when the game is resumed.
        const std::string played = d.keys.back() == '6' ? d.keys.substr(0, d.keys.size() - 1) : d.keys;
        const std::string keys = played + old.rest + old.more;
        SetComputerPlayers(old.computers);
        SetComputerPace(0);
        HeadlessOptions o;
        o.keys = keys;
        o.startMs = d.header.startHundredths * 10LL;
        SetPrinterPath((folder / "reference.txt").string());
        fs::remove(folder / "reference.txt");
        ConfigureHeadless(o);
        const Result want = Take(RunProgram(), folder / "reference.txt");
        SetPrinterPath((folder / "printer.txt").string());
        ASSERT_NE(want.printed.find("Land nr"), std::string::npos);

        // Resumed, and broken off again after a report printed in this version.
        Result first = Resume(old.rest);
        EXPECT_EQ(first.errors, "");
        EXPECT_EQ(first.exitCode, KeysExhaustedStatus);
        // The last report as a kill between its key and its printing left it.
        const std::string bytes = ReadFile(name);
        const journal::Decoded now = journal::Decode(bytes, ProgramVersion);
        ASSERT_TRUE(now.ok) << now.error;
        ASSERT_FALSE(now.reports.empty());
        const journal::Report last = now.reports.back();
        const std::string printed = ReadFile(folder / "printer.txt");
        WriteFile(name, bytes.substr(0, last.printingAt));
        WriteFile(folder / "printer.txt", printed.substr(0, last.offset));
        Result second = Resume(old.more);
        EXPECT_EQ(second.errors, "");
        ExpectSame(second, want);
        SetComputerPlayers({});
        SetComputerPace(DefaultComputerPace);
    }
}

TEST(GameOptionsTest, CommandLines)
{
    struct Case {
        std::vector<const char*> args;
        int status;
        GameOptions::Mode mode;
        std::string journal;
        double speed;
        std::string err;  // the first line of the refusal
    };
    using M = GameOptions::Mode;
    const std::vector<Case> cases{
        {{}, -1, M::Play, "", 1, ""},
        {{"--resume"}, -1, M::Resume, "", 1, ""},
        {{"--resume", "g.journal"}, -1, M::Resume, "g.journal", 1, ""},
        {{"--resume=g.journal"}, -1, M::Resume, "g.journal", 1, ""},
        {{"--replay", "g.journal"}, -1, M::Replay, "g.journal", 1, ""},
        {{"--replay", "g.journal", "--speed", "2.5"}, -1, M::Replay, "g.journal", 2.5, ""},
        {{"--speed=0.5", "--replay=g.journal"}, -1, M::Replay, "g.journal", 0.5, ""},
        {{"--replay"}, 64, M::Replay, "", 1, "vornadeli: --replay needs a journal"},
        {{"--resume", "--replay", "x"}, 64, M::Resume, "", 1, "vornadeli: --resume and --replay go alone"},
        {{"--speed", "2"}, 64, M::Play, "", 2, "vornadeli: --speed goes with --replay"},
        {{"--replay", "x", "--speed", "0"}, 64, M::Replay, "x", 1, "vornadeli: bad speed \"0\" (from 0.01 to 1000)"},
        {{"--replay", "x", "--speed", "fast"}, 64, M::Replay, "x", 1,
         "vornadeli: bad speed \"fast\" (from 0.01 to 1000)"},
        {{"--replay", "x", "--speed", " 2"}, 64, M::Replay, "x", 1, "vornadeli: bad speed \" 2\" (from 0.01 to 1000)"},
        {{"--replay", "x", "--speed", "1e1"}, 64, M::Replay, "x", 1,
         "vornadeli: bad speed \"1e1\" (from 0.01 to 1000)"},
        {{"--resume", "a", "--resume", "b"}, 64, M::Resume, "a", 1, "vornadeli: --resume is given twice"},
        {{"--replay", "x", "--speed", "2", "--speed=3"}, 64, M::Replay, "x", 2, "vornadeli: --speed is given twice"},
        {{"--resume="}, 64, M::Play, "", 1, "vornadeli: --resume is empty: it needs a journal"},
        {{"--help=x"}, 64, M::Play, "", 1, "vornadeli: --help takes no value"},
        {{"--keys", "k"}, 64, M::Play, "", 1, "vornadeli: unknown option --keys"},
        {{"--replay", "x", "--speed"}, 64, M::Replay, "x", 1, "vornadeli: --speed needs a value"},
        {{"--bogus"}, 64, M::Play, "", 1, "vornadeli: unknown option --bogus"},
        {{"game.journal"}, 64, M::Play, "", 1, "vornadeli: unknown option game.journal"},
        {{"--help"}, 0, M::Play, "", 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"vornadeli"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        GameOptions o;
        std::string out, err;
        EXPECT_EQ(ParseGameOptions(static_cast<int>(argv.size()), argv.data(), o, out, err), c.status);
        EXPECT_EQ(err.substr(0, err.find('\n')), c.err);
        if (c.status == 64) {
            EXPECT_NE(err.find("Usage: vornadeli"), std::string::npos);
        }
        if (c.status == 0) {
            EXPECT_EQ(out.substr(0, 16), "Usage: vornadeli");
        }
        if (c.status != -1) continue;
        EXPECT_EQ(o.mode, c.mode);
        EXPECT_EQ(o.journal, c.journal);
        EXPECT_EQ(o.speed, c.speed);
    }
}

TEST(ProgramBinaryTest, WindowGameListsItsOptionsAndRefusesUnknownOnes)
{
    Command help = Shell("'" + Bin + "/vornadeli' --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--resume [FILE]"), std::string::npos);
    EXPECT_NE(help.output.find("--replay FILE"), std::string::npos);
    Command bad = Shell("'" + Bin + "/vornadeli' --bogus 2>&1 </dev/null");
    EXPECT_EQ(bad.status, 64);
    EXPECT_EQ(bad.output.substr(0, bad.output.find('\n')), "vornadeli: unknown option --bogus");
}

}  // namespace
