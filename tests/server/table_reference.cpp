// What the server tests compare the pages with, from the plain game on the
// headless backend:
//
//   table-reference record TIME PLAYERS
//       plays a game in which the computer plays every seat, from TIME, and
//       prints every key it typed as a JSON array: the key, the prompt it was
//       typed at, and the seat whose computer typed it.
//   table-reference replay JOURNAL OUTDIR
//       plays a journal as the headless runner does and writes into OUTDIR:
//       live.bin (the visible page, packed 8 pixels a byte, the leftmost in
//       bit 7, 1 white), turnstart.bin (the visible page as the current turn
//       began), seat-N.prn (what was printed in seat N's turns) and
//       prompt.json.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "computer/computer.h"
#include "core/asking.h"
#include "core/program.h"
#include "core/state.h"
#include "journal/journal.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace {

using nlohmann::json;

const char* const PromptNames[] = {"nothing", "title",  "playercount", "name",   "homeland",
                                   "homecastles", "ledger", "turn",   "battle", "theend"};

std::string Packed(int page)
{
    std::string packed(static_cast<std::size_t>(ScreenWidth / 8 * ScreenHeight), '\0');
    const Page& p = surface.pages[static_cast<std::size_t>(page)];
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i]) packed[i >> 3] = static_cast<char>(static_cast<std::uint8_t>(packed[i >> 3]) | (0x80 >> (i & 7)));
    return packed;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Whose computer types at the prompt, when the computer plays every seat.
int Typist()
{
    auto firstInGame = [] {
        for (PlayerId p = 1; p <= game.numPlayers; ++p)
            if (!game.eliminated[p]) return p;
        return 0;
    };
    switch (prompt.what) {
    case Asking::Name:
    case Asking::HomeLand:
    case Asking::Turn: return prompt.player;
    case Asking::Battle:
        for (PlayerId p = 1; p <= game.numPlayers; ++p)
            if (game.attackForce[prompt.land][p] >= 1) return p;
        return firstInGame();
    case Asking::TheEnd: return 1;
    default: return firstInGame();
    }
}

int Record(const std::string& time, int players)
{
    int hh = 0, mm = 0, ss = 0;
    if (std::sscanf(time.c_str(), "%d:%d:%d", &hh, &mm, &ss) != 3) return 64;
    std::vector<int> seats;
    for (int p = 1; p <= players; ++p) seats.push_back(p);
    SetComputerPlayers(seats);
    SetComputerPace(0);
    json keys = json::array();
    SetComputerKeyWatcher([&](std::uint8_t key) {
        keys.push_back({{"k", key},
                        {"what", PromptNames[static_cast<int>(prompt.what)]},
                        {"player", prompt.player},
                        {"land", prompt.land},
                        {"by", Typist()}});
    });
    HeadlessOptions options;
    options.keys = " " + std::string(1, static_cast<char>('0' + players));
    options.startMs = ((hh * 60LL + mm) * 60 + ss) * 1000;
    ConfigureHeadless(options);
    SetPrinterPath("/dev/null");
    int status = RunProgram();
    std::cout << json{{"status", status}, {"keys", keys}}.dump() << "\n";
    return 0;
}

std::string turnStart;

int Replay(const std::string& journalFile, const std::string& out)
{
    journal::Decoded played;
    std::string message;
    int code = 0;
    if (!journal::LoadJournal(journalFile, played, message, code)) {
        std::cerr << message << "\n";
        return code;
    }
    std::vector<int> seats;
    std::string error;
    if (!ParseComputerList(played.header.Field("computers"), seats, error)) seats.clear();
    SetComputerPlayers(seats);
    // What each key's processing printed belongs to the turn it was typed
    // in, when the turn goes on after it.
    const std::string printer = out + "/all.prn";
    std::remove(printer.c_str());
    SetPrinterPath(printer);
    std::vector<std::string> bySeat(7);
    struct At {
        std::uint64_t serial = 0;
        Asking what = Asking::Nothing;
        PlayerId player = 0;
        long size = 0;
    } last;
    auto size = [&] {
        std::ifstream in(printer, std::ios::binary | std::ios::ate);
        return in ? static_cast<long>(in.tellg()) : 0L;
    };
    auto settle = [&] {
        long now = size();
        if (now > last.size && last.what == Asking::Turn && prompt.serial == last.serial) {
            std::ifstream in(printer, std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bySeat[static_cast<std::size_t>(last.player)] += all.substr(static_cast<std::size_t>(last.size));
        }
        last = {prompt.serial, prompt.what, prompt.player, now};
    };
    promptBegun = [] {
        if (prompt.what == Asking::Turn) turnStart = Packed(surface.visualPage);
    };
    HeadlessOptions options;
    options.keys = played.keys;
    options.startMs = played.header.startHundredths * 10LL;
    options.beforeKey = [&](std::size_t) { settle(); };
    ConfigureHeadless(options);
    int status = RunProgram();
    settle();
    WriteFile(out + "/live.bin", Packed(surface.visualPage));
    WriteFile(out + "/turnstart.bin", prompt.what == Asking::Turn ? turnStart : Packed(surface.visualPage));
    for (int s = 1; s <= 6; ++s) WriteFile(out + "/seat-" + std::to_string(s) + ".prn", bySeat[static_cast<std::size_t>(s)]);
    WriteFile(out + "/prompt.json", json{{"what", PromptNames[static_cast<int>(prompt.what)]},
                                         {"player", prompt.player},
                                         {"status", status},
                                         {"keys", HeadlessKeysTaken()}}
                                        .dump());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "record") return Record(args[1], std::stoi(args[2]));
    if (args.size() == 3 && args[0] == "replay") return Replay(args[1], args[2]);
    std::cerr << "usage: table-reference record TIME PLAYERS | replay JOURNAL OUTDIR\n";
    return 64;
}
