// The journal on the headless backend: games journalled, broken off in every
// way a game can end early, resumed, and held against one uninterrupted run of
// the same keys; torn and damaged journals; the command lines.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/options.h"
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

    Result got = Resume(keys.substr(at));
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
                    BreakCase{"KilledAfterTheTitle", [] { return std::size_t{1}; }, "", false, KeysExhaustedStatus},
                    BreakCase{"WindowClosedAtTheOrderMenu", AtOrderMenuOfRound2, "", true, 1},
                    BreakCase{"QAtTheLedger", AtLedgerOfRound2, "q", false, 1},
                    BreakCase{"SixAtTheOrderMenu", AtOrderMenuOfRound2, "6", false, 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(JournalTest, JournalIsPrivateAndHoldsTheStartTimeAndEveryKey)
{
    const std::string keys = GameKeys().substr(0, AtOrderMenuOfRound2());
    // Every key is in the file by the time the game asks for the next one.
    std::vector<std::uintmax_t> sizes;
    HeadlessOptions o;
    o.keys = keys;
    o.startMs = StartMs;
    o.beforeKey = [&](std::size_t n) {
        if (n == 0) return;
        auto found = Journals();
        sizes.push_back(found.size() == 1 ? fs::file_size(found[0]) : 0);
    };
    ConfigureHeadless(o);
    EXPECT_EQ(journal::PlayRecorded(), KeysExhaustedStatus);
    ASSERT_EQ(sizes.size(), keys.size() - 1);
    for (std::size_t n = 1; n < sizes.size(); ++n) EXPECT_EQ(sizes[n], sizes[0] + 3 * n) << "after key " << n + 1;
    const fs::path name = OnlyJournal();
    EXPECT_EQ(name.extension(), ".journal");
    struct stat st{};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((state / "vornadeli").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string bytes = ReadFile(name);
    EXPECT_EQ(bytes.substr(0, bytes.find("check=")),
              "VORNADELI-JOURNAL 1\nprogram=" + std::string(ProgramVersion) + "\nstart=09:41:07.23\n");
    journal::Decoded d = journal::Decode(bytes, ProgramVersion);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.keys, keys);
    EXPECT_TRUE(d.stopped);
    EXPECT_FALSE(d.finished);
    EXPECT_FALSE(d.torn);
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
// reached the disk, or a tail of zeros, the game is resumed after the last
// whole key, and the torn bytes are cut off before anything is appended.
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
    for (std::size_t cut = 1; cut < 3; ++cut) torn.push_back(whole.substr(0, whole.size() - 3 + cut));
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

// A journal that is damaged, of another format or version, or no journal at
// all is refused with one line naming it and the reason, and left as it was.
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
    journal::Header h;
    h.program = "0.9.0";
    h.startHundredths = 1;
    bad.push_back({"another version", journal::EncodeHeader(h) + good.substr(headerEnd),
                   "written by version 0.9.0 of the program; this is version " + std::string(ProgramVersion)});
    bad.push_back({"another format", "VORNADELI-JOURNAL 2\nwhatever\n",
                   "written in journal format 2; this program reads format 1"});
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

TEST_F(JournalTest, ResumeTakesTheMostRecentUnfinishedGame)
{
    // The first game ends ("THE END" and a key), the second is broken off.
    std::string whole = StartKeys({"ANN", "\x8fSA"}, {19, 10}) + "1" "19\r6\r2135" "4\x1b" "410\r11\r2\r0" "  " +
                        "419\r10\r16\r0" "2133" "10\r11\r8\rn" " q";
    EXPECT_EQ(Record(whole), 0);
    const fs::path finished = OnlyJournal();
    Result ended = Resume("", finished.string());
    EXPECT_EQ(ended.exitCode, journal::RefusedStatus);
    EXPECT_EQ(ended.errors, "vornadeli: journal " + finished.string() + ": the game in it has ended\n");

    Result none = Resume("");
    EXPECT_EQ(none.exitCode, journal::NoGameStatus);
    EXPECT_EQ(none.errors, "vornadeli: no unfinished game to resume in " + (state / "vornadeli").string() + "\n");

    const std::string keys = GameKeys();
    fs::remove(folder / "printer.txt");
    Record(keys.substr(0, 30));
    // A journal of another version is passed over.
    journal::Header h;
    h.program = "0.9.0";
    WriteFile(state / "vornadeli" / "9999-old.journal", journal::EncodeHeader(h));
    ASSERT_EQ(Journals().size(), 3u);
    ExpectSame(Resume(keys.substr(30)), Reference(keys));

    // A journal that a game still running appends to is not taken.
    const auto found = Journals();
    const fs::path newest = std::find_if(found.begin(), found.end(), [&](const fs::path& p) {
        return p != finished && p.filename() != "9999-old.journal";
    })[0];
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
}

// Played back to watch, a whole game reaches its end and prints nothing.
TEST_F(JournalTest, ReplayPlaysTheGameToItsEndAndPrintsNothing)
{
    std::string whole = StartKeys({"ANN", "\x8fSA"}, {19, 10}) + "1" "19\r6\r2135" "4\x1b" "410\r11\r2\r0" "  " +
                        "419\r10\r16\r0" "2133" "10\r11\r8\rn" " q";
    EXPECT_EQ(Record(whole), 0);
    const fs::path name = OnlyJournal();
    const std::string journalBytes = ReadFile(name);
    fs::remove(folder / "printer.txt");
    HeadlessOptions o;
    ConfigureHeadless(o);
    EXPECT_EQ(journal::ReplayGame(name.string(), 4), 0);
    EXPECT_EQ(HeadlessTextScreen(), Farewell);
    EXPECT_FALSE(fs::exists(folder / "printer.txt"));
    EXPECT_EQ(ReadFile(name), journalBytes);
    // Two Okej pauses (ANN's recruits and ÅSA's move) at a quarter, a
    // step of 150 ms / 4 before each key.
    EXPECT_GE(HeadlessElapsedMs(), static_cast<std::int64_t>(whole.size()) * 37 + 500);

    // A journal cut short stops at its end with a line on the terminal and
    // shows its last screen until a key is pressed; a key pressed while the
    // replay ran (here: the first, there a second after the start) is
    // dropped.
    Record(GameKeys().substr(0, 30));
    auto js = Journals();
    const fs::path cut = js[0] == name ? js[1] : js[0];
    o.keys = "xyz";
    o.keyIntervalMs = 1000;
    ConfigureHeadless(o);
    EXPECT_EQ(journal::ReplayGame(cut.string(), 1), 0);
    EXPECT_EQ(HeadlessTextScreen(), "vornadeli: the replay of " + cut.string() +
                                        " has come to the end of the journal (30 keys); a key ends it\n");
    EXPECT_EQ(HeadlessKeysTaken(), 1u) << "x is dropped; y ends the replay";
    EXPECT_FALSE(HeadlessWindowOpen());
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
    EXPECT_EQ(c.output, "vornadeli: journal bad.journal: written in journal format 7; this program reads format 1\n");
    c = Shell("'" + Bin + "/vornadeli-headless' --journal x --keys y 2>/dev/null");
    EXPECT_EQ(c.status, 64);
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
