#include "computer/computer.h"

#include <algorithm>
#include <array>
#include <deque>

#include "computer/strategy.h"
#include "computer/typist.h"
#include "computer/view.h"
#include "core/asking.h"
#include "ui/platform.h"

namespace {

using namespace computer;

struct Seat {
    bool computer = false;
    View view;
    std::uint64_t serial = 0;  // the prompt its keys are for
    bool planned = false;      // the turn's orders are typed (after the reports)
    std::deque<std::uint8_t> keys;
};

struct Table {
    std::vector<int> seats;
    std::array<Seat, MaxPlayers + 1> at{};
    int pace = DefaultComputerPace;
    ComputerLevel level = ComputerLevel::Normal;
    std::function<void(std::uint8_t)> watcher;
    int wayOuts = 0;
    // Whose key the current prompt waits for, decided once a prompt.
    std::uint64_t decidedSerial = ~std::uint64_t{0};
    PlayerId decided = 0;
    bool active = false;  // computer players may sit at the table
    std::uint64_t observed = 0;  // the prompt last observed
    // Keys taken so far, and how many had been when the table last
    // observed: between two keys nothing changes that a seat could see.
    std::uint64_t keysTaken = 0, observedAtKey = ~std::uint64_t{0};
};
Table table;

bool IsComputer(PlayerId p) { return p >= 1 && p <= MaxPlayers && table.at[p].computer; }

Level StrategyLevel() { return table.level == ComputerLevel::Easy ? Level::Easy : Level::Normal; }

PlayerId FirstInGame()
{
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (!game.eliminated[p]) return p;
    return 0;
}

// Whose key the game waits for: at setup and in a turn the player's own; at
// a screen shown to all, the one SharedScreenPlayer names.
PlayerId KeyOwner()
{
    switch (prompt.what) {
    case Asking::Name:
    case Asking::HomeLand:
    case Asking::Turn: return prompt.player;
    case Asking::HomeCastles:
    case Asking::Ledger:
    case Asking::Battle:
    case Asking::TheEnd: return SharedScreenPlayer();
    case Asking::Nothing:
    case Asking::Title:
    case Asking::PlayerCount: break;
    }
    return 0;
}

PlayerId Typist()
{
    if (table.seats.empty()) return 0;
    // The answer is kept for the whole prompt, so forces or eliminations that change while it is
    // up do not move the key to someone else.
    if (table.decidedSerial != prompt.serial) {
        table.decidedSerial = prompt.serial;
        PlayerId p = KeyOwner();
        table.decided = IsComputer(p) ? p : 0;
    }
    return table.decided;
}

void Queue(Seat& seat, const std::string& keys)
{
    for (char c : keys) seat.keys.push_back(static_cast<std::uint8_t>(c));
}

// The keys a prompt begins with.
void Begin(Seat& seat, PlayerId p)
{
    seat.serial = prompt.serial;
    seat.planned = false;
    seat.keys.clear();
    switch (prompt.what) {
    case Asking::Name: Queue(seat, NameKeys(ChooseName(p))); break;
    case Asking::HomeLand: Queue(seat, LandKeys(ChooseHomeLand(seat.view, StrategyLevel()))); break;
    case Asking::Turn:
        // First what its spies have to say; the orders follow from it.
        ReadOwnReport(seat.view);
        Queue(seat, ReportKeys(ReportsToRead(seat.view)));
        break;
    default: break;
    }
}

// What every player at the table sees, kept for each seat, so that a seat
// handed to the computer in the middle of a game knows the game so far.
void Observe()
{
    if (!table.active) return;
    // The title screen begins every game: a prompt seen for the first time
    // (the serials begin afresh with every game).
    const bool newGame = prompt.what == Asking::Title && prompt.serial != table.observed;
    // Within a turn nothing that a player at the table reads changes between
    // its keys: the prompt begun is seen once.
    if (prompt.what == Asking::Turn && prompt.serial == table.observed) return;
    if (prompt.serial == table.observed && table.keysTaken == table.observedAtKey) return;
    table.observed = prompt.serial;
    table.observedAtKey = table.keysTaken;
    if (newGame) {
        for (PlayerId p = 1; p <= MaxPlayers; ++p) {
            Seat& seat = table.at[p];
            const bool computer = seat.computer;
            seat = Seat{};
            seat.computer = computer;
            seat.view = NewView(p);
        }
        table.wayOuts = 0;
        table.decidedSerial = prompt.serial;
        table.decided = 0;
    }
    for (PlayerId p = 1; p <= MaxPlayers; ++p) ObserveKey(table.at[p].view);
}

std::uint8_t NextKey(Seat& seat)
{
    if (seat.keys.empty() && prompt.what == Asking::Turn && !seat.planned) {
        seat.planned = true;
        ReadOwnReport(seat.view);
        TurnPlan plan = PlanTurn(seat.view, StrategyLevel());
        Queue(seat, TurnKeys(plan, seat.view.players[seat.view.me].castle));
    }
    if (seat.keys.empty()) {
        if (prompt.what == Asking::Turn) {
            ++table.wayOuts;
            Queue(seat, WayOut());
        } else {
            seat.keys.push_back(static_cast<std::uint8_t>(AnyKey));
        }
    }
    std::uint8_t key = seat.keys.front();
    seat.keys.pop_front();
    return key;
}

}  // namespace

void SetComputerPlayers(const std::vector<int>& seats)
{
    table.active = true;
    table.seats = seats;
    for (PlayerId p = 1; p <= MaxPlayers; ++p) table.at[p].computer = false;
    for (int p : seats)
        if (p >= 1 && p <= MaxPlayers) table.at[p].computer = true;
    table.decidedSerial = ~std::uint64_t{0};
}

const std::vector<int>& ComputerPlayers() { return table.seats; }

bool ParseComputerList(const std::string& text, std::vector<int>& seats, std::string& error)
{
    // "2,3" is cut into "2" and "3", and the order is kept. Empty text, a trailing comma or a
    // space gives an item that is not one digit and fails; seats then holds the items read before
    // it.
    seats.clear();
    std::size_t at = 0;
    while (true) {
        std::size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (item.size() != 1 || item[0] < '1' || item[0] > '6') {
            error = "not a list of player numbers 1 to 6: \"" + text + "\"";
            return false;
        }
        int p = item[0] - '0';
        if (std::find(seats.begin(), seats.end(), p) != seats.end()) {
            error = "player " + item + " is listed twice";
            return false;
        }
        seats.push_back(p);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

std::string ComputerListText(const std::vector<int>& seats)
{
    std::string text;
    for (int p : seats) text += (text.empty() ? "" : ",") + std::to_string(p);
    return text;
}

void SetComputerLevel(ComputerLevel level) { table.level = level; }
ComputerLevel CurrentComputerLevel() { return table.level; }

bool ParseComputerLevel(const std::string& text, ComputerLevel& level, std::string& error)
{
    if (text == "normal" || text == "easy") {
        level = text == "easy" ? ComputerLevel::Easy : ComputerLevel::Normal;
        return true;
    }
    error = "not a level of the computer players (normal or easy): \"" + text + "\"";
    return false;
}

std::string ComputerLevelText(ComputerLevel level) { return level == ComputerLevel::Easy ? "easy" : "normal"; }

void SetComputerPace(int milliseconds) { table.pace = std::max(0, milliseconds); }
int ComputerPace() { return table.pace; }

int SharedScreenPlayer()
{
    // A person still in the game, the first in the order of play.
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (!game.eliminated[p] && !IsComputer(p)) return p;
    // "THE END" is for a person at the table even when the person is out.
    if (prompt.what == Asking::TheEnd)
        for (PlayerId p = 1; p <= game.numPlayers; ++p)
            if (!IsComputer(p)) return p;
    return FirstInGame() != 0 ? FirstInGame() : 1;
}

bool ComputerHasKey()
{
    Observe();
    return Typist() != 0;
}

int ComputerTyping() { return Typist(); }

bool ComputerTakesKey(std::uint8_t& key)
{
    Observe();
    ++table.keysTaken;  // this one, whoever types it
    const PlayerId p = Typist();
    if (p == 0) return false;
    Seat& seat = table.at[p];
    if (seat.serial != prompt.serial) Begin(seat, p);
    key = NextKey(seat);
    const bool ownPrompt = prompt.what == Asking::Name || prompt.what == Asking::HomeLand || prompt.what == Asking::Turn;
    const int pause = ownPrompt ? table.pace : 12 * table.pace;
    if (pause > 0) Delay(pause);
    if (table.watcher) table.watcher(key);
    return true;
}

bool ComputerReadsPrintout(const std::string& text)
{
    if (prompt.what != Asking::Turn || !IsComputer(prompt.player)) return false;
    ReadPrintout(table.at[prompt.player].view, text);
    return true;
}

void SetComputerKeyWatcher(std::function<void(std::uint8_t)> watcher) { table.watcher = std::move(watcher); }
int ComputerWayOutsTaken() { return table.wayOuts; }
