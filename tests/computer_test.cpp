// Computer players: whole games beside people on the headless backend, every
// invariant checked after every key; the same game twice; what a computer
// types does not depend on what it cannot see; its pauses; the options.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>

#include "computer/computer.h"
#include "computer/strategy.h"
#include "computer/view.h"
#include "core/asking.h"
#include "core/program.h"
#include "journal/journal.h"
#include "map/lands.h"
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
        SetComputerLevel(ComputerLevel::Normal);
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
    // In the first turn the person buys soldiers and prints the land report;
    // then the person passes.
    const std::string keys = " 3ABC\r7\r  17\r3\r213" + std::string(4000, '5');
    Record first = PlayComputerGame(keys, {2, 3}, "first.txt");
    Record second = PlayComputerGame(keys, {2, 3}, "second.txt");
    ASSERT_EQ(first.out.exitCode, 0) << first.out.errors;
    EXPECT_EQ(first.out.text.substr(first.out.text.size() - Farewell.size()), Farewell);
    EXPECT_NE(first.out.printed.find("ABC\r\n"), std::string::npos);
    EXPECT_EQ(second.out.exitCode, first.out.exitCode);
    EXPECT_EQ(second.out.text, first.out.text);
    EXPECT_TRUE(second.out.printed == first.out.printed);
    EXPECT_TRUE(PagesEqual(second.page0, first.page0));
    EXPECT_TRUE(PagesEqual(second.page1, first.page1));
    EXPECT_EQ(second.state, first.state);
}

// What a computer player reckons of the others holds the game: at the start
// of every turn, for each seat, every label as on the map, and for every
// land of a player who has not yet played in the round, its garrison within
// the fewest and the most the seat's view allows (for a castle, with the
// savings that could become soldiers), and that player's soldiers in all
// within the most the view allows. Whole games of computer players, in which
// soldiers are bought, moved, sent out from lands later taken, and castles
// fall with the lands behind them; an observer of the computer's own kind
// sits in every seat.
TEST(ComputerTest, WhatItReckonsOfTheOthersHoldsTheGame)
{
    int checked = 0, wrong = 0;
    std::vector<std::pair<int, int>> games;
    for (int start = 0; start < 24; ++start) games.push_back({3 + start % 4, start});
    for (const auto& [players, start] : games) {
        std::vector<int> seats;
        for (int p = 1; p <= players; ++p) seats.push_back(p);
        Computers computers(seats);
        std::array<computer::View, MaxPlayers + 1> views{};
        for (PlayerId p = 1; p <= MaxPlayers; ++p) views[p] = computer::NewView(p);
        std::uint64_t checkedTurn = 0;
        auto observe = [&] {
            for (PlayerId p = 1; p <= MaxPlayers; ++p) computer::ObserveKey(views[p]);
            if (prompt.what != Asking::Turn || prompt.serial == checkedTurn) return;
            checkedTurn = prompt.serial;
            const computer::View& v = views[prompt.player];
            PerPlayer<int> total{};
            for (LandId l = 1; l <= NumLands; ++l) total[game.owner[l]] += game.garrison[l];
            for (LandId l = 1; l <= NumLands; ++l) {
                const PlayerId q = game.owner[l];
                const computer::LandKnowledge& k = v.lands[l];
                ++checked;
                if (k.owner != q) {
                    ADD_FAILURE() << "start " << start << ", round " << v.round << ", seat " << v.me << ": land " << l
                                  << " labelled " << q << ", seen as " << k.owner;
                    ++wrong;
                }
                if (q <= v.me || game.eliminated[q]) continue;
                const int g = game.garrison[l];
                if (g < k.least || g > computer::MostPossible(v, l) || total[q] > v.players[q].soldiersMost) {
                    ADD_FAILURE() << "start " << start << ", round " << v.round << ", seat " << v.me << ": land " << l
                                  << " of " << q << " holds " << g << " of " << total[q] << ", seen as " << k.least
                                  << " to " << computer::MostPossible(v, l) << " of at most "
                                  << v.players[q].soldiersMost;
                    ++wrong;
                }
            }
        };
        SetComputerKeyWatcher([&](std::uint8_t) { observe(); });
        const Outcome out = RunProgramWith({.keys = " " + std::to_string(players),
                                            .startMs = (8 * 3600 + start * 613) * 1000LL,
                                            .beforeKey = [&](std::size_t) { observe(); }});
        EXPECT_EQ(out.exitCode, 0) << "start " << start;
        if (wrong > 20) break;
    }
    EXPECT_GT(checked, 5000);
}

struct Typed {
    std::string seat1, seat2;
    bool changed = false;
};

// Players 1 and 2 are the computer's; the person, player 3, takes a land
// beside the castle player 1 chose, and passes. Gives the keys the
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
    // The person presses the ledger's key: right after it, the figures of the
    // round are changed.
    auto atKey = [&] {
        count();
        if (rounds > round) StopProgram(0);  // the round's turns are over: the rest is not needed
        if (prompt.what == Asking::Ledger && rounds == round && !typed.changed) {
            if (change) change();
            typed.changed = true;
        }
    };
    SetComputerKeyWatcher([&](std::uint8_t key) {
        atKey();
        if (prompt.what == Asking::Turn && rounds == round)
            (prompt.player == 1 ? typed.seat1 : typed.seat2) += static_cast<char>(key);
    });
    RunProgramWith({.keys = " 3ABC\r", .startMs = 9 * 3600 * 1000 + 1234,
                    .beforeKey = [&](std::size_t) { atKey(); },
                    .moreKeys = [&](std::string& keys) {
                        if (prompt.what != Asking::HomeLand || keys.size() > 6) return;
                        for (LandId n : Lands[static_cast<std::size_t>(game.homeLand[1])].neighbours)
                            if (!IsAnyHomeLand(n)) {
                                keys += std::to_string(n) + "\r" + std::string(4000, '5');
                                return;
                            }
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
        {"the person's spies", [] { game.spiesAtHome[3] += 5; game.spyPosts[3] += "01"; }, true},
        {"player 2's treasury", [] { game.treasury[2] = 0; }, false},
    };
    for (int round : {2, 3, 4, 6}) {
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
    // The same game of two computer players with no pause and with 50 ms:
    // the virtual clock runs on by 50 ms for each key in their turns and at
    // setup, and 600 ms for each of the screens shown to all, where no person
    // is in the game to wait for.
    auto play = [](int pace, int& own, int& shared) {
        Computers computers({1, 2}, pace);
        own = shared = 0;
        SetComputerKeyWatcher([&](std::uint8_t) {
            bool mine = prompt.what == Asking::Turn || prompt.what == Asking::Name || prompt.what == Asking::HomeLand;
            ++(mine ? own : shared);
        });
        Outcome out = RunProgramWith({.keys = " 2"});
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
        {headless, "--computer 2 --computer-level hard", 64, "normal or easy"},
        {headless, "--computer-level easy --keys /dev/null", 64, "goes with --computer"},
        {window, "--computer-level easy", 64, "goes with --computer"},
        {window, "--resume --computer-level easy", 64, "goes with --computer"},
        {window, "--computer 2 --computer-level", 64, "needs a level"},
        {window, "--help", 0, "--computer-level LEVEL"},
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

// A computer player's spy reports are for it alone: nothing of them reaches
// the printer file or a print job, while the person's own report does.
TEST(ComputerTest, ItsReportsNeverReachThePrinter)
{
    const std::filesystem::path folder = TestFolder();
    const std::string jobs = (folder / "jobs").string();
    WriteFile(folder / "spool", "#!/bin/sh\ncat >> '" + jobs + "'\n");
    std::filesystem::permissions(folder / "spool", std::filesystem::perms::owner_all);
    const std::vector<std::pair<std::string, std::string>> printers = {
        {(folder / "LPT1.TXT").string(), (folder / "LPT1.TXT").string()},
        {"|" + (folder / "spool").string(), jobs}};
    for (const auto& [printer, printed] : printers) {
        Computers computers({2});
        // Player 2 has a spy in a land of player 1's from the second round
        // on, so that it reads a report at the start of its turns.
        bool reported = false;
        SetComputerKeyWatcher([&](std::uint8_t key) {
            if (prompt.what == Asking::Turn && key == '3' && !game.spyPosts[2].empty()) reported = true;
        });
        std::size_t ledgers = 0;
        std::uint64_t ledger = 0;
        // The person (home 7) prints its land report in every turn: "2", "1", "3", then passes.
        Outcome out = RunProgramWith({.keys = " 2ABC\r7\r", .printerPath = printer,
                                      .beforeKey = [&](std::size_t) {
                                          if (prompt.what != Asking::Ledger || prompt.serial == ledger) return;
                                          ledger = prompt.serial;
                                          if (++ledgers == 2) {
                                              game.spyPosts[2] = "06";  // beside land 7
                                              game.spiesAtHome[2] = 0;
                                          }
                                      },
                                      .moreKeys = [&](std::string& keys) {
                                          if (ledgers > 4) return;
                                          keys += prompt.what == Asking::Turn ? "2135" : " ";
                                      }});
        EXPECT_EQ(out.exitCode, KeysExhaustedStatus) << printer;
        EXPECT_TRUE(reported) << printer;
        const std::string bytes = ReadFile(printed);
        EXPECT_NE(bytes.find("ABC"), std::string::npos) << printer;
        EXPECT_EQ(bytes.find("Rapport fr"), std::string::npos) << printer << ": " << bytes;
        EXPECT_EQ(bytes.find("D2"), std::string::npos) << printer;
    }
}

// Keys typed while a computer player types are nobody's: they are dropped and
// not journalled, the person's next turn waits for the person, and a 'q'
// typed then does not quit at the ledger. Meanwhile the window says that the
// computer plays.
TEST(ComputerTest, KeysTypedWhileItTypesAreDropped)
{
    namespace fs = std::filesystem;
    const fs::path folder = TestFolder();
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    for (const std::string typed : {"x x 5", "q"}) {
        Computers computers({2});
        fs::remove_all(folder / "state");
        std::size_t ledgers = 0;
        std::uint64_t ledger = 0;
        bool typedOnce = false;
        std::vector<std::string> statusAtPersonsKeys;
        SetPrinterPath((folder / "printer.txt").string());
        SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
        HeadlessOptions o;
        o.keys = " 2ABC\r7\r";
        o.beforeKey = [&](std::size_t) {
            statusAtPersonsKeys.push_back(HeadlessStatus());
            if (prompt.what == Asking::Ledger && prompt.serial != ledger) {
                ledger = prompt.serial;
                ++ledgers;
            }
        };
        // The person passes in the first round and presses a key at every
        // screen for all; the run stops at the person's turn of round 2.
        std::string script;
        o.moreKeys = [&](std::string& keys) {
            if (prompt.what == Asking::Turn && ledgers >= 2) return;
            keys += prompt.what == Asking::Turn ? "5" : " ";
            script = keys;
        };
        // Typed in the first pause of the computer player's first turn.
        o.typedInPause = [&]() -> std::string {
            if (prompt.what != Asking::Turn || prompt.player != 2 || typedOnce) return {};
            typedOnce = true;
            return typed;
        };
        ConfigureHeadless(o);
        const int code = journal::PlayRecorded();
        EXPECT_EQ(code, KeysExhaustedStatus) << typed;
        EXPECT_EQ(prompt.what, Asking::Turn) << typed;
        EXPECT_EQ(prompt.player, 1) << typed;
        EXPECT_EQ(ledgers, 2u) << typed << ": the person's turn of round 2 is still to come";
        EXPECT_EQ(HeadlessKeysDropped(), typed.size()) << typed;
        std::vector<fs::path> journals;
        for (const auto& e : fs::directory_iterator(folder / "state" / "vornadeli")) journals.push_back(e.path());
        ASSERT_EQ(journals.size(), 1u);
        journal::Decoded d;
        std::string message;
        int status = 0;
        ASSERT_TRUE(journal::LoadJournal(journals[0].string(), d, message, status)) << message;
        EXPECT_EQ(d.keys, script) << typed;
        EXPECT_EQ(d.keys.find('x'), std::string::npos);
        EXPECT_EQ(d.keys.find('q'), std::string::npos);
        // The window's title said so while the computer played, and said no
        // more at the person's keys.
        const std::vector<std::string>& shown = HeadlessStatusShown();
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Vornadeli: datorn spelar D2"), shown.end());
        for (const std::string& line : statusAtPersonsKeys) EXPECT_EQ(line, "") << typed;
    }
    ::unsetenv("XDG_STATE_HOME");
}

// While a person is in the game, every screen shown to all waits for a
// person's key, even where a computer player plays next; once no person is
// left in it, the computer players go on by themselves, but "THE END" waits
// for the person.
TEST(ComputerTest, TheScreensForAllWaitForAPersonInTheGame)
{
    Computers computers({1, 3});
    int computerKeysWhilePersonIn = 0, computerKeysAfter = 0, personsShared = 0;
    bool personAtTheEnd = false;
    auto shared = [] {
        return prompt.what == Asking::HomeCastles || prompt.what == Asking::Ledger || prompt.what == Asking::Battle ||
               prompt.what == Asking::TheEnd;
    };
    SetComputerKeyWatcher([&](std::uint8_t) {
        if (!shared()) return;
        ++(game.eliminated[2] ? computerKeysAfter : computerKeysWhilePersonIn);
        EXPECT_NE(prompt.what, Asking::TheEnd);
    });
    // The person, player 2, passes: the computer players put it out.
    Outcome out = RunProgramWith({.keys = " 3ABC\r",
                                  .beforeKey = [&](std::size_t) {
                                      if (shared()) ++personsShared;
                                      if (prompt.what == Asking::TheEnd) personAtTheEnd = true;
                                  },
                                  .moreKeys = [&](std::string& keys) {
                                      if (prompt.what == Asking::HomeLand) keys += std::string(1, '1' + (game.homeLand[1] == 1)) + "\r";
                                      else keys += "5";
                                  }});
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_TRUE(game.eliminated[2]);
    EXPECT_EQ(computerKeysWhilePersonIn, 0);
    EXPECT_GT(personsShared, 2);
    EXPECT_GT(computerKeysAfter, 0);
    EXPECT_TRUE(personAtTheEnd);
}

// A person who rushes the computer's castle: beside it, with all 11
// soldiers of the first round; or from two lands away, taking the land
// between with 11 in the first round and attacking the castle from there in
// the second. The computer keeps every soldier of the first round in its
// castle when an enemy castle stands beside it, keeps enough in the second
// round against what the battle list showed beside it, buys no spy then, and
// so never loses its castle to the second rush.
TEST(ComputerTest, ItsCastleStandsAgainstARushInTheFirstRounds)
{
    struct Case {
        const char* what;
        int distance;
        ComputerLevel level;
        int leastLost, mostLost;  // games of 40 in which the castle falls
    };
    // Eleven against eleven is close to even by the loss rule (the attacker
    // wins 43 times in 100): the castle beside the person's can do no better.
    // The easy level sends most of its soldiers out and loses to the rush.
    const std::vector<Case> cases = {{"a castle beside it", 1, ComputerLevel::Normal, 0, 26},
                                     {"a castle two lands away", 2, ComputerLevel::Normal, 0, 0},
                                     {"the easy level, a castle beside it", 1, ComputerLevel::Easy, 30, 40}};
    for (const Case& c : cases) {
        const bool easy = c.level == ComputerLevel::Easy;
        int lost = 0, battles = 0;
        for (int start = 0; start < 40; ++start) {
            Computers computers({1});
            SetComputerLevel(c.level);
            LandId castle = 0, between = 0, home = 0;
            int rounds = 0;
            std::uint64_t ledger = 0, battle = 0;
            RunProgramWith(
                {.keys = " 2BOT\r",
                 .startMs = (7 * 3600 + start * 97) * 1000LL,
                 .beforeKey = [&](std::size_t) {
                     if (prompt.what == Asking::Ledger && prompt.serial != ledger) {
                         ledger = prompt.serial;
                         if (++rounds > 2) StopProgram(0);
                     }
                     if (prompt.what == Asking::Battle && prompt.land == castle && prompt.serial != battle) {
                         battle = prompt.serial;
                         ++battles;
                         if (!easy && (c.distance == 1 || rounds == 2)) {
                             EXPECT_GE(game.attackForce[castle][1], rounds == 1 ? 11 : game.attackForce[castle][2] * 5 / 4)
                                 << c.what << ", start " << start << ", round " << rounds;
                         }
                     }
                     if (prompt.what == Asking::Turn && prompt.player == 1 && rounds == 2) {
                         EXPECT_EQ(game.spyPosts[1], "") << c.what << ", start " << start;
                     }
                 },
                 .moreKeys = [&](std::string& keys) {
                     if (prompt.what == Asking::HomeLand) {
                         castle = game.homeLand[1];
                         for (LandId l = 1; l <= NumLands && home == 0; ++l) {
                             if (IsAnyHomeLand(l) || !(c.distance == 1 ? AreNeighbours(l, castle) : !AreNeighbours(l, castle)))
                                 continue;
                             for (LandId m : Lands[static_cast<std::size_t>(l)].neighbours)
                                 if (c.distance == 1 || (m != castle && AreNeighbours(m, castle))) {
                                     home = l;
                                     between = c.distance == 1 ? castle : m;
                                     break;
                                 }
                         }
                         keys += std::to_string(home) + "\r";
                     } else if (prompt.what == Asking::Turn && rounds == 1) {
                         keys += "1" + std::to_string(home) + "\r6\r4" + std::to_string(home) + "\r" + std::to_string(between) +
                                 "\r11\r0";
                     } else if (prompt.what == Asking::Turn && rounds == 2 && c.distance == 2 && game.owner[between] == 2) {
                         keys += "4" + std::to_string(between) + "\r" + std::to_string(castle) + "\r" +
                                 std::to_string(game.garrison[between]) + "\r0";
                     } else {
                         keys += prompt.what == Asking::Turn ? "5" : " ";
                     }
                 }});
            if (game.homeLand[1] != castle || game.eliminated[1]) ++lost;
        }
        SetComputerLevel(ComputerLevel::Normal);
        EXPECT_LE(lost, c.mostLost) << c.what;
        EXPECT_GE(lost, c.leastLost) << c.what;
        EXPECT_GE(battles, 20) << c.what;
        std::cout << c.what << ": the castle fell in " << lost << " of 40 games\n";
    }
}

// A game with computer players is journalled with the person's keys, the
// computer players' places and their level; broken off and resumed, the
// computer players type again what they typed, and the game goes on as it
// would have gone.
TEST(ComputerTest, AJournalledGameWithComputersResumesAsItWouldHaveGoneOn)
{
    namespace fs = std::filesystem;
    SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    constexpr std::int64_t start = (10 * 60 + 17) * 60 * 1000 + 450;
    const std::string keys = PassingPerson(400);
    for (const ComputerLevel level : {ComputerLevel::Normal, ComputerLevel::Easy}) {
        const std::string levelText = ComputerLevelText(level);
        const fs::path folder = TestFolder() / levelText;
        fs::create_directories(folder);
        ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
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
            SetComputerLevel(level);
            want = play(keys, folder / "reference.txt", [] { return RunProgram(); });
        }
        ASSERT_EQ(want.out.exitCode, 0) << levelText;

        // Broken off after 30 of the person's keys, in the middle of the game.
        const std::size_t at = 30;
        {
            Computers computers({2, 3});
            SetComputerLevel(level);
            journal::SetHeaderField("computers", ComputerListText(ComputerPlayers()));
            if (level == ComputerLevel::Easy) journal::SetHeaderField("computer-level", levelText);
            Record broken = play(keys.substr(0, at), folder / "printer.txt", [] { return journal::PlayRecorded(); });
            journal::SetHeaderField("computers", "");
            journal::SetHeaderField("computer-level", "");
            ASSERT_EQ(broken.out.exitCode, KeysExhaustedStatus) << levelText;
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
        EXPECT_EQ(d.header.Field("computer-level"), level == ComputerLevel::Easy ? "easy" : "");
        EXPECT_EQ(d.keys, keys.substr(0, at)) << "the computer players' keys are not journalled";

        // Resumed with no computer players set and the default level: the
        // journal brings both.
        Record got = play(keys.substr(at), folder / "printer.txt", [] { return journal::ResumeGame({}); });
        SetComputerPlayers({});
        SetComputerLevel(ComputerLevel::Normal);
        EXPECT_EQ(got.out.exitCode, 0) << levelText;
        EXPECT_TRUE(PagesEqual(got.page0, want.page0)) << levelText;
        EXPECT_TRUE(PagesEqual(got.page1, want.page1)) << levelText;
        EXPECT_EQ(got.state, want.state) << levelText;
        EXPECT_TRUE(got.out.printed == want.out.printed) << levelText;

        // The whole journal, played by the headless runner, ends the same.
        const fs::path state = folder / "state.json";
        Command run = Shell(std::string(VORNADELI_BIN_DIR) + "/vornadeli-headless --printer /dev/null --journal " +
                            journals[0].string() + " --state " + state.string() + " >/dev/null 2>&1");
        EXPECT_EQ(run.status, 0) << levelText;
        EXPECT_EQ(nlohmann::json::parse(ReadFile(state)).dump(), want.state) << levelText;
        ::unsetenv("XDG_STATE_HOME");
    }
}

}  // namespace
