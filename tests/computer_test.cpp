// Computer players: whole games beside people on the headless backend, every
// invariant checked after every key; the same game twice; what a computer
// types does not depend on what it cannot see; its pauses; the options.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>

#include "computer/computer.h"
#include "core/asking.h"
#include "core/program.h"
#include "journal/journal.h"
#include "map/markings.h"
#include "tests/fuzz/fuzz_case.h"
#include "tests/harness.h"
#include "turn/report.h"
#include "ui/headless/output.h"
#include "ui/platform.h"

namespace {

std::string Violations(const fuzz::Result& r)
{
    std::string all;
    for (const std::string& v : r.violations) all += "\n  " + v;
    return all;
}

// Player 1 is ABC with home land 7, players 2 and 3 are the computer's; then
// the person only passes ('5' at the order menu, any key elsewhere).
std::string PassingPerson(int keys = 4000) { return " 3ABC\r7\r" + std::string(static_cast<std::size_t>(keys), '5'); }

// The computer seats of a test, given up when it ends.
struct Computers {
    explicit Computers(const std::vector<int>& seats, int pace = 0)
    {
        SetComputerPlayers(seats);
        SetComputerPace(pace);
    }
    ~Computers()
    {
        SetComputerPlayers({});
        SetComputerPace(DefaultComputerPace);
        SetComputerKeyWatcher({});
    }
};

TEST(ComputerTest, OnePersonAgainstTwoComputersPlaysToTheEndWithEveryInvariant)
{
    fuzz::Options options;
    options.computers = {2, 3};
    options.script = PassingPerson();
    const std::vector<std::uint8_t> start = {0, 1, 2, 3, 0};  // a time of day, no pause between keys
    fuzz::Result r = fuzz::PlayCase(start, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.reachedTheEnd);
    EXPECT_EQ(r.violationCount, 0u) << Violations(r);
    EXPECT_GE(r.fallen, 2);
    EXPECT_GT(r.battles, 0);
    EXPECT_EQ(game.playerName[2], "D2");
    EXPECT_EQ(game.playerName[3], "D3");
    EXPECT_EQ(ComputerWayOutsTaken(), 0);
}

TEST(ComputerTest, APersonWhoQuitsAtTheLedgerEndsTheGameBesideComputers)
{
    // After a few passes 'q' and '5' in turn: 'q' is ignored at the order
    // menu and in battles, and quits at the next ledger.
    std::string keys = PassingPerson(6);
    for (int i = 0; i < 200; ++i) keys += "q5";
    fuzz::Options options;
    options.computers = {2, 3};
    options.script = keys;
    fuzz::Result r = fuzz::PlayCase(std::vector<std::uint8_t>{0, 1, 2, 3, 0}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.reachedTheEnd);
    EXPECT_EQ(r.violationCount, 0u) << Violations(r);
    EXPECT_EQ(prompt.what, Asking::Ledger);
}

// People pressing random keys, computers beside them at every place. A long
// run goes on for as many seconds as VORNADELI_FUZZ_SECONDS says and prints
// its figures.
TEST(ComputerTest, RandomKeysBesideComputersKeepEveryInvariant)
{
    const std::vector<std::vector<int>> seatings = {{2}, {1}, {1, 3}, {2, 3, 4}, {1, 2, 3, 4, 5}};
    const char* budget = std::getenv("VORNADELI_FUZZ_SECONDS");
    const double seconds = budget ? std::atof(budget) : 0;
    const auto start = std::chrono::steady_clock::now();
    fuzz::Totals totals;
    int wayOuts = 0;
    for (std::uint32_t seed = 1;; ++seed) {
        if (seconds > 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds
                        : seed > 8)
            break;
        std::vector<std::uint8_t> bytes(1500);
        std::uint32_t x = seed * 2654435761u;
        for (std::uint8_t& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
        fuzz::Options options;
        options.computers = seatings[seed % seatings.size()];
        options.maxKeys = 3000;
        fuzz::Result r = fuzz::PlayCase(bytes, options);
        totals.Add(r);
        wayOuts += ComputerWayOutsTaken();
        EXPECT_EQ(r.violationCount, 0u) << "seed " << seed << Violations(r);
        EXPECT_FALSE(r.hung) << "seed " << seed;
        EXPECT_EQ(ComputerWayOutsTaken(), 0) << "seed " << seed;
    }
    std::cout << "beside computers: " << totals.Summary() << ", " << wayOuts << " way outs\n";
    EXPECT_GT(totals.battles, 10u);
}

struct Record {
    Outcome out;
    Page page0, page1;
    std::string state;
};

Record PlayComputerGame(const std::string& keys, const std::vector<int>& seats, const std::string& printer)
{
    Computers computers(seats);
    Record r;
    r.out = RunProgramWith({.keys = keys, .startMs = 9 * 3600 * 1000 + 1234, .printerPath = (TestFolder() / printer).string()});
    r.page0 = surface.pages[0];
    r.page1 = surface.pages[1];
    r.state = GameStateJson().dump();
    return r;
}

TEST(ComputerTest, TheSameGameTwiceIsTheSameToTheByte)
{
    // In the first turn the person buys soldiers and prints the land report,
    // so that the printer has more than the computers' spy reports; then the
    // person passes.
    const std::string keys = " 3ABC\r7\r  17\r3\r213" + std::string(4000, '5');
    Record first = PlayComputerGame(keys, {2, 3}, "first.txt");
    Record second = PlayComputerGame(keys, {2, 3}, "second.txt");
    ASSERT_EQ(first.out.exitCode, 0) << first.out.errors;
    EXPECT_EQ(first.out.text.substr(first.out.text.size() - Farewell.size()), Farewell);
    EXPECT_NE(first.out.printed.find("Rapport fr\x86n land nr "), std::string::npos);
    EXPECT_EQ(second.out.exitCode, first.out.exitCode);
    EXPECT_EQ(second.out.text, first.out.text);
    EXPECT_TRUE(second.out.printed == first.out.printed);
    EXPECT_TRUE(PagesEqual(second.page0, first.page0));
    EXPECT_TRUE(PagesEqual(second.page1, first.page1));
    EXPECT_EQ(second.state, first.state);
}

struct Typed {
    std::string seat1, seat2;
    bool changed = false;
};

// Players 1 and 2 are the computer's; the person, player 3, takes land 14,
// beside the castle player 1 chooses, and passes. Gives the keys the
// computers type in the turns of one round, when a figure is changed right
// after the ledger of that round has been seen.
Typed KeysOfRound(int round, const std::function<void()>& change)
{
    Computers computers({1, 2});
    Typed typed;
    int rounds = 0;
    std::uint64_t ledger = 0;
    auto count = [&] {
        if (prompt.what == Asking::Ledger && prompt.serial != ledger) {
            ledger = prompt.serial;
            ++rounds;
        }
    };
    SetComputerKeyWatcher([&](std::uint8_t key) {
        count();
        if (rounds > round) StopProgram(0);  // the round's turns are over: the rest is not needed
        if (prompt.what == Asking::Ledger && rounds == round && !typed.changed) {
            EXPECT_EQ(game.homeLand[1], 13);  // beside the person's castle
            if (change) change();
            typed.changed = true;
        }
        if (prompt.what == Asking::Turn && rounds == round)
            (prompt.player == 1 ? typed.seat1 : typed.seat2) += static_cast<char>(key);
    });
    RunProgramWith({.keys = " 3ABC\r14\r" + std::string(4000, '5'), .startMs = 9 * 3600 * 1000 + 1234,
                    .beforeKey = [&](std::size_t) {
                        count();
                        if (rounds > round) StopProgram(0);
                    }});
    return typed;
}

bool Spied(LandId l)
{
    return game.spyPosts[1].find(SpyPostCode(l)) != std::string::npos ||
           game.spyPosts[2].find(SpyPostCode(l)) != std::string::npos;
}

TEST(ComputerTest, FiguresItCannotSeeDoNotChangeWhatAComputerTypes)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        bool secondBlind;  // player 2 cannot see it either
    };
    const std::vector<Case> cases = {
        {"garrisons of the person's lands",
         [] {
             for (LandId l = 1; l <= NumLands; ++l)
                 if (game.owner[l] == 3 && !Spied(l)) game.garrison[l] = 0;
         },
         true},
        {"garrisons of player 2's lands",
         [] {
             for (LandId l = 1; l <= NumLands; ++l)
                 if (game.owner[l] == 2 && !Spied(l)) game.garrison[l] = 0;
         },
         false},
        {"yields of the lands neither computer owns or spies on",
         [] {
             for (LandId l = 1; l <= NumLands; ++l)
                 if (game.owner[l] != 1 && game.owner[l] != 2 && !Spied(l)) {
                     game.landGold[l] = game.landGold[l] % 6 + 1;
                     game.landRecruits[l] = game.landRecruits[l] % 5 + 1;
                 }
         },
         true},
        {"the person's treasury", [] { game.treasury[3] = 0; }, true},
        {"player 2's treasury", [] { game.treasury[2] = 0; }, false},
    };
    for (int round : {2, 3, 5, 8}) {
        const Typed plain = KeysOfRound(round, nullptr);
        ASSERT_FALSE(plain.seat1.empty()) << "round " << round;
        ASSERT_FALSE(plain.seat2.empty()) << "round " << round;
        for (const Case& c : cases) {
            const Typed changed = KeysOfRound(round, c.change);
            ASSERT_TRUE(changed.changed) << c.what;
            EXPECT_EQ(changed.seat1, plain.seat1) << c.what << " in round " << round;
            if (c.secondBlind) {
                EXPECT_EQ(changed.seat2, plain.seat2) << c.what << " in round " << round;
            }
        }
        // What it can see does change them: its own gold.
        const Typed richer = KeysOfRound(round, [] { game.treasury[1] += 40; });
        EXPECT_NE(richer.seat1, plain.seat1) << "round " << round;
    }
}

TEST(ComputerTest, ItsKeysComeAfterItsPauseAndTheScreensForAllWaitLonger)
{
    // The same game with no pause and with 50 ms: the virtual clock runs on
    // by 50 ms for each key in its turns and at setup, and 600 ms for each of
    // the screens shown to all.
    auto play = [](int pace, int& own, int& shared) {
        Computers computers({2}, pace);
        own = shared = 0;
        SetComputerKeyWatcher([&](std::uint8_t) {
            bool mine = prompt.what == Asking::Turn || prompt.what == Asking::Name || prompt.what == Asking::HomeLand;
            ++(mine ? own : shared);
        });
        std::string keys = " 2ABC\r7\r" + std::string(3000, '5');
        Outcome out = RunProgramWith({.keys = keys});
        EXPECT_EQ(out.exitCode, 0);
        return HeadlessElapsedMs();
    };
    int own0, shared0, own50, shared50;
    const std::int64_t still = play(0, own0, shared0);
    const std::int64_t paced = play(50, own50, shared50);
    EXPECT_EQ(own50, own0);
    EXPECT_EQ(shared50, shared0);
    EXPECT_GT(own0, 0);
    EXPECT_GT(shared0, 0);
    EXPECT_EQ(paced - still, 50LL * own0 + 600LL * shared0);
}

TEST(ComputerTest, TheOptionsAreChecked)
{
    const std::string headless = std::string(VORNADELI_BIN_DIR) + "/vornadeli-headless";
    const std::string window = std::string(VORNADELI_BIN_DIR) + "/vornadeli";
    struct Case {
        std::string program, options;
        int status;
        const char* says;
    };
    std::vector<Case> cases = {
        {headless, "--computer 7", 64, "1 to 6"},
        {headless, "--computer 2,2", 64, "twice"},
        {headless, "--computer ''", 64, "1 to 6"},
        {headless, "--computer 2, --keys /dev/null", 64, "1 to 6"},
        {headless, "--computer-pace -1", 64, "bad pace"},
        {headless, "--computer-pace x", 64, "bad pace"},
        {headless, "--help", 0, "--computer LIST"},
        {window, "--computer 0", 64, "1 to 6"},
        {window, "--computer-pace", 64, "needs a value"},
        {window, "--frobnicate", 64, "unknown option"},
        {window, "--help", 0, "--computer-pace MS"},
        {window, "--resume --computer 2", 64, "goes with a new game"},
        {window, "--replay x --computer 2", 64, "goes with a new game"},
        {headless, "--journal x --computer 2", 64, "its own computer players"},
        {headless, "--computer=2 --computer-pace=0 --keys /dev/null --printer /dev/null", 90, ""},
    };
    // One parser reads both command lines: a value after '=', an option given
    // twice and paces of digits alone, the same in both.
    for (const std::string& program : {headless, window})
        for (const Case& c : std::vector<Case>{{program, "--computer=7", 64, "1 to 6"},
                                               {program, "--computer=2 --computer-pace=x", 64, "bad pace"},
                                               {program, "--computer 1 --computer 2", 64, "--computer is given twice"},
                                               {program, "--computer-pace 5 --computer-pace=5", 64, "given twice"},
                                               {program, "--computer-pace ' 5'", 64, "bad pace"},
                                               {program, "--computer-pace +5", 64, "bad pace"},
                                               {program, "--computer-pace -0", 64, "bad pace"},
                                               {program, "--computer-pace 0x10", 64, "bad pace"}})
            cases.push_back(c);
    for (const Case& c : cases) {
        Command run = Shell(c.program + " " + c.options + " </dev/null 2>&1");
        EXPECT_EQ(run.status, c.status) << c.options;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.options << ": " << run.output;
    }
    // Two computers and a person who passes, to the end; and computers in
    // every place, for whom the person only starts the game.
    const std::string keys = (TestFolder() / "keys").string();
    WriteFile(keys, PassingPerson());
    Command game = Shell(headless + " --computer 3,2 --computer-pace 0 --printer /dev/null --keys " + keys +
                         " >/dev/null 2>&1");
    EXPECT_EQ(game.status, 0);
    const std::string start = (TestFolder() / "start").string();
    WriteFile(start, " 4");
    Command alone = Shell(headless + " --computer 1,2,3,4 --computer-pace 0 --printer /dev/null --keys " + start);
    EXPECT_EQ(alone.status, 0);
    EXPECT_NE(alone.output.find("Tul tackar"), std::string::npos);
}

// A game with computer players is journalled with the person's keys and the
// computer players' places; broken off and resumed, the computer players type
// again what they typed, and the game goes on as it would have gone.
TEST(ComputerTest, AJournalledGameWithComputersResumesAsItWouldHaveGoneOn)
{
    namespace fs = std::filesystem;
    const fs::path folder = TestFolder();
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    constexpr std::int64_t start = (10 * 60 + 17) * 60 * 1000 + 450;
    const std::string keys = PassingPerson(400);
    auto play = [&](const std::string& script, const fs::path& printer, auto&& how) {
        SetPrinterPath(printer.string());
        HeadlessOptions o;
        o.keys = script;
        o.startMs = start;
        ConfigureHeadless(o);
        int code = how();
        return Record{{code, HeadlessTextScreen(), HeadlessErrors(), ReadFile(printer)},
                      surface.pages[0], surface.pages[1], GameStateJson().dump()};
    };

    Record want;
    {
        Computers computers({2, 3});
        want = play(keys, folder / "reference.txt", [] { return RunProgram(); });
    }
    ASSERT_EQ(want.out.exitCode, 0);

    // Broken off after 30 of the person's keys, in the middle of the game.
    const std::size_t at = 30;
    {
        Computers computers({2, 3});
        journal::SetHeaderField("computers", ComputerListText(ComputerPlayers()));
        Record broken = play(keys.substr(0, at), folder / "printer.txt", [] { return journal::PlayRecorded(); });
        journal::SetHeaderField("computers", "");
        ASSERT_EQ(broken.out.exitCode, KeysExhaustedStatus);
        ASSERT_FALSE(game.gameOver);
    }
    std::vector<fs::path> journals;
    for (const auto& e : fs::directory_iterator(folder / "state" / "vornadeli")) journals.push_back(e.path());
    ASSERT_EQ(journals.size(), 1u);
    journal::Decoded d;
    std::string message;
    int code = 0;
    ASSERT_TRUE(journal::LoadJournal(journals[0].string(), d, message, code)) << message;
    EXPECT_EQ(d.header.Field("computers"), "2,3");
    EXPECT_EQ(d.keys, keys.substr(0, at)) << "the computer players' keys are not journalled";

    // Resumed with no computer players set: the journal brings them.
    Record got = play(keys.substr(at), folder / "printer.txt", [] { return journal::ResumeGame({}); });
    SetComputerPlayers({});
    EXPECT_EQ(got.out.exitCode, 0);
    EXPECT_TRUE(PagesEqual(got.page0, want.page0));
    EXPECT_TRUE(PagesEqual(got.page1, want.page1));
    EXPECT_EQ(got.state, want.state);
    EXPECT_TRUE(got.out.printed == want.out.printed);

    // The whole journal, played by the headless runner, ends the same.
    const fs::path state = folder / "state.json";
    Command run = Shell(std::string(VORNADELI_BIN_DIR) + "/vornadeli-headless --printer /dev/null --journal " +
                        journals[0].string() + " --state " + state.string() + " >/dev/null 2>&1");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(state)).dump(), want.state);
    ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
