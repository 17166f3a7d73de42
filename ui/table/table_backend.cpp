#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "computer/strategy.h"
#include "computer/typist.h"
#include "computer/view.h"
#include "core/asking.h"
#include "ui/backend.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/table/protocol.h"
#include "ui/table/table.h"

namespace {

using namespace table;

constexpr std::uint8_t Enter = 13, Backspace = 8;
// An empty poll at the title waits this long, so that its clock turns on
// time; everywhere else the game only waits for keys, and an empty poll
// sleeps until the server says something.
constexpr int TitlePollMs = 50;

struct SeatKey {
    std::uint8_t seat, key;
};

// The computer playing a person's seat.
struct StandIn {
    bool wanted = false;   // as the host last said
    bool active = false;   // playing the seat now
    computer::View view;
    std::uint64_t serial = 0;  // the prompt its keys are for
    bool planned = false;
    std::deque<std::uint8_t> keys;
};

struct Table {
    TableSetup setup;
    bool open = false;
    std::deque<SeatKey> incoming;
    // What the server has been sent.
    std::vector<std::uint8_t> sent;  // the packed page; empty: nothing yet
    int sentPage = -1;
    std::uint64_t sentGeneration = ~std::uint64_t{0};
    std::uint64_t sentPrompt = 0;  // the serial of the prompt last sent
    // A turn begun while a journal was played back quietly: the page at its
    // start, for the server's hidden turns once the game goes on live.
    std::vector<std::uint8_t> turnStart;
    std::uint64_t turnStartSerial = 0;
    // Keys the backend types itself: the lobby's answers and the stand-ins'.
    std::uint64_t typedSerial = 0;
    std::deque<std::uint8_t> typed;
    bool typedByStandIn = false;
    std::uint64_t firstLiveSerial = 0;  // the prompt the game stood at when it went on live
    bool idledSinceKey = false;
    bool saidWaiting = false;  // since the last key or prompt
    std::chrono::steady_clock::time_point started{};  // of a clock set for a test, at its first reading
    bool seatTypedThisPrompt = false;
    std::uint64_t seatTypedSerial = 0;
    PerPlayer<StandIn> standIns{};
};
Table t;

[[noreturn]] void ServerGone() { ::_exit(0); }

void Send(const std::string& message)
{
    while (::send(t.setup.socket, message.data(), message.size(), MSG_NOSIGNAL) < 0) {
        if (errno == EINTR) continue;
        ServerGone();
    }
}

std::vector<std::uint8_t> PackVisible()
{
    std::vector<std::uint8_t> packed(PackedPageBytes, 0);
    const Page& page = surface.pages[static_cast<std::size_t>(surface.visualPage)];
    for (std::size_t i = 0, n = page.size(); i < n; ++i)
        if (page[i]) packed[i >> 3] |= static_cast<std::uint8_t>(0x80 >> (i & 7));
    return packed;
}

// The rows of the packed page that differ from what the server has.
void SendRows(const std::vector<std::uint8_t>& packed)
{
    std::string m;
    m.reserve(MaxMessage);
    m.push_back(static_cast<char>(FromGame::Frame));
    m.push_back(static_cast<char>(surface.visualPage));
    for (int row = 0; row < PageHeight; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) * RowBytes;
        if (!t.sent.empty() && std::equal(packed.begin() + at, packed.begin() + at + RowBytes, t.sent.begin() + at))
            continue;
        m.push_back(static_cast<char>(row & 0xff));
        m.push_back(static_cast<char>(row >> 8));
        m.append(reinterpret_cast<const char*>(packed.data() + at), RowBytes);
    }
    t.sent = packed;
    if (m.size() > 2 || t.sentPage != surface.visualPage) Send(m);
    t.sentPage = surface.visualPage;
}

bool IsComputerSeat(PlayerId p)
{
    const auto& seats = ComputerPlayers();
    return std::find(seats.begin(), seats.end(), p) != seats.end();
}

PlayerId FirstPersonInGame()
{
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (!game.eliminated[p] && !IsComputerSeat(p)) return p;
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (!IsComputerSeat(p)) return p;
    return 0;
}

// Whose key the game waits for, and who types it.
PromptMessage Asked()
{
    PromptMessage m;
    m.what = static_cast<PromptKind>(prompt.what);
    m.player = static_cast<std::uint8_t>(prompt.player);
    m.land = static_cast<std::uint8_t>(prompt.land);
    m.serial = prompt.serial;
    const bool own = prompt.what == Asking::Name || prompt.what == Asking::HomeLand || prompt.what == Asking::Turn;
    if (prompt.what == Asking::Nothing) {
        m.typist = Typist::Nobody;
    } else if (ComputerHasKey()) {
        m.typist = Typist::Computer;
        m.owner = own ? m.player : 0;
    } else if (prompt.what == Asking::Title || prompt.what == Asking::PlayerCount || prompt.what == Asking::Name) {
        m.typist = Typist::Server;
        m.owner = prompt.what == Asking::Name ? m.player : 0;
    } else {
        PlayerId p = own ? prompt.player : FirstPersonInGame();
        m.owner = static_cast<std::uint8_t>(p);
        m.typist = p >= 1 && p <= MaxPlayers && t.standIns[p].active ? Typist::StandIn : Typist::Seat;
        if (p == 0) m.typist = Typist::Nobody;
    }
    return m;
}

// ---- The stand-in ----------------------------------------------------------

// At every prompt begun and every key taken, every seat's view sees the
// screen, so that a stand-in knows what its seat has seen.
void ObserveAll()
{
    for (PlayerId p = 1; p <= MaxPlayers; ++p) {
        if (prompt.what == Asking::Title) t.standIns[p].view = computer::NewView(p);
        computer::ObserveKey(t.standIns[p].view);
    }
}

void QueueTyped(const std::string& keys)
{
    for (char c : keys) t.typed.push_back(static_cast<std::uint8_t>(c));
}

std::uint8_t StandInKey(StandIn& s, PlayerId p)
{
    using namespace computer;
    if (s.serial != prompt.serial) {
        s.serial = prompt.serial;
        s.planned = false;
        s.keys.clear();
        auto queue = [&](const std::string& keys) {
            for (char c : keys) s.keys.push_back(static_cast<std::uint8_t>(c));
        };
        if (prompt.what == Asking::HomeLand) queue(LandKeys(ChooseHomeLand(s.view)));
        if (prompt.what == Asking::Turn) {
            // Taken over in the middle of a turn the person had begun: out
            // of wherever the turn stands, and the turn ends.
            if (t.seatTypedThisPrompt && t.seatTypedSerial == prompt.serial) {
                queue(WayOut());
                s.planned = true;
            } else {
                ReadOwnReport(s.view);
                queue(ReportKeys(ReportsToRead(s.view)));
            }
        }
    }
    if (s.keys.empty() && prompt.what == Asking::Turn && !s.planned) {
        s.planned = true;
        ReadOwnReport(s.view);
        TurnPlan plan = PlanTurn(s.view);
        for (char c : TurnKeys(plan, s.view.players[p].castle)) s.keys.push_back(static_cast<std::uint8_t>(c));
    }
    if (s.keys.empty()) {
        const std::string more = prompt.what == Asking::Turn ? WayOut() : std::string(1, AnyKey);
        for (char c : more) s.keys.push_back(static_cast<std::uint8_t>(c));
    }
    std::uint8_t key = s.keys.front();
    s.keys.pop_front();
    return key;
}

// ---- Keys --------------------------------------------------------------------

// Reads what the server sent, waiting up to timeoutMs (-1: until it says
// something).
void Pump(int timeoutMs)
{
    pollfd p{t.setup.socket, POLLIN, 0};
    int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) ServerGone();
    if (ready <= 0) return;
    while (true) {
        std::uint8_t buffer[64];
        ssize_t n = ::recv(t.setup.socket, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) ServerGone();
        if (n == 3 && buffer[0] == static_cast<std::uint8_t>(ToGame::Key) && buffer[1] >= 1 && buffer[1] <= MaxPlayers) {
            t.incoming.push_back({buffer[1], buffer[2]});
        } else if (n == 3 && buffer[0] == static_cast<std::uint8_t>(ToGame::StandIn) && buffer[1] >= 1 &&
                   buffer[1] <= MaxPlayers) {
            StandIn& s = t.standIns[buffer[1]];
            s.wanted = buffer[2] != 0;
            // A seat the game waits for now is taken over (or given back)
            // at once, unless the stand-in has begun typing this prompt.
            const PromptMessage asked = Asked();
            if (asked.owner == buffer[1] && (s.wanted || s.serial != prompt.serial)) {
                s.active = s.wanted;
                t.sentPrompt = 0;  // the server hears who types now
            }
        }
        // Anything else is no message of the server's: left unheard.
    }
}

void SendTaken(bool taken)
{
    std::string m(2, '\0');
    m[0] = static_cast<char>(FromGame::Taken);
    m[1] = taken ? 1 : 0;
    Send(m);
}

// Keys typed at seats the game does not wait for never reach it.
bool SeatKeyReady()
{
    const PromptMessage asked = Asked();
    while (!t.incoming.empty()) {
        if (asked.typist == Typist::Seat && t.incoming.front().seat == asked.owner) return true;
        t.incoming.pop_front();
        SendTaken(false);
    }
    return false;
}

// The keys the backend types at this prompt: the lobby's answers, or the
// stand-in's.
bool TypedKeyReady()
{
    if (!t.typed.empty()) return true;
    const PromptMessage asked = Asked();
    if (asked.typist == Typist::StandIn) return true;
    if (asked.typist != Typist::Server || t.typedSerial == prompt.serial) return false;
    t.typedSerial = prompt.serial;
    switch (prompt.what) {
    case Asking::Title: QueueTyped(" "); break;
    case Asking::PlayerCount: QueueTyped(std::string(1, static_cast<char>('0' + t.setup.players))); break;
    case Asking::Name:
        // A name begun before a restart is erased first.
        if (prompt.serial == t.firstLiveSerial) QueueTyped(std::string(3, static_cast<char>(Backspace)));
        QueueTyped(t.setup.names[static_cast<std::size_t>(prompt.player)]);
        QueueTyped(std::string(1, static_cast<char>(Enter)));
        break;
    default: break;
    }
    return !t.typed.empty();
}

// ---- What the server is shown ----------------------------------------------

void SendPromptIfNew()
{
    if (t.sentPrompt == prompt.serial && prompt.serial != 0) return;
    t.sentPrompt = prompt.serial;
    Send(EncodePrompt(Asked()));
}

void Show()
{
    if (!t.open) return;
    if (t.firstLiveSerial == 0) {
        t.firstLiveSerial = prompt.serial;
        if (!t.turnStart.empty() && t.turnStartSerial == prompt.serial) SendRows(t.turnStart);
        t.turnStart.clear();
    }
    SendPromptIfNew();
    const int visible = surface.visualPage;
    const std::uint64_t generation = surface.generation[static_cast<std::size_t>(visible)];
    if (visible == t.sentPage && generation == t.sentGeneration) return;
    t.sentGeneration = generation;
    SendRows(PackVisible());
}

// A turn begins: the page as it stands now is what the other seats see
// while it lasts.
void PromptBegun()
{
    ObserveAll();
    for (PlayerId p = 1; p <= MaxPlayers; ++p) {
        StandIn& s = t.standIns[p];
        s.active = s.wanted;
    }
    if (prompt.what != Asking::Turn) return;
    // Played back quietly the game draws with no window open yet.
    if (CurrentPlayback() == Playback::Quiet) {
        t.turnStart = PackVisible();
        t.turnStartSerial = prompt.serial;
        return;
    }
    if (!t.open || t.firstLiveSerial == 0) return;
    t.sentGeneration = ~std::uint64_t{0};
    SendRows(PackVisible());
    SendPromptIfNew();
}

// Every report goes to the seat whose turn printed it, and to nobody else.
void Printed(std::string_view report, bool replayed)
{
    if (prompt.what != Asking::Turn || prompt.player < 1 || prompt.player > MaxPlayers) return;
    StandIn& s = t.standIns[prompt.player];
    if (s.active) computer::ReadPrintout(s.view, std::string(report));
    constexpr std::size_t Chunk = 16384;
    for (std::size_t at = 0; at < report.size(); at += Chunk) {
        std::string m;
        m.push_back(static_cast<char>(FromGame::Printout));
        m.push_back(static_cast<char>(prompt.player));
        m.push_back(replayed ? 1 : 0);
        m.append(report.substr(at, Chunk));
        Send(m);
    }
}

void TookKey()
{
    t.idledSinceKey = false;
    t.saidWaiting = false;
    ObserveAll();
}

}  // namespace

void ConfigureTable(const TableSetup& setup)
{
    t = Table{};
    t.setup = setup;
    promptBegun = PromptBegun;
    SetPrinterSink(Printed);
}

bool BackendOpen(std::string&)
{
    t.open = true;
    return true;
}

void BackendClose()
{
    Show();
    t.open = false;
    Send(std::string(1, static_cast<char>(FromGame::Closed)));
}

bool BackendKeyPressed()
{
    Show();
    if (TypedKeyReady()) return true;
    Pump(0);
    if (SeatKeyReady()) return true;
    // The first empty poll after a key returns at once, so that the journal
    // is synchronised while the game waits.
    if (!t.idledSinceKey) {
        t.idledSinceKey = true;
        return false;
    }
    if (!t.saidWaiting) {
        t.saidWaiting = true;
        Send(std::string(1, static_cast<char>(FromGame::Waiting)));
    }
    Pump(prompt.what == Asking::Title ? TitlePollMs : -1);
    return SeatKeyReady();
}

std::uint8_t BackendReadKey()
{
    while (true) {
        Show();
        if (TypedKeyReady()) {
            const PromptMessage asked = Asked();
            std::uint8_t key;
            if (t.typed.empty() && asked.typist == Typist::StandIn) {
                StandIn& s = t.standIns[asked.owner];
                const bool own = prompt.what == Asking::HomeLand || prompt.what == Asking::Turn;
                key = StandInKey(s, asked.owner);
                const int pause = own ? t.setup.standInPace : 12 * t.setup.standInPace;
                if (pause > 0) BackendDelay(pause);
            } else {
                key = t.typed.front();
                t.typed.pop_front();
            }
            TookKey();
            return key;
        }
        Pump(0);
        if (SeatKeyReady()) {
            std::uint8_t key = t.incoming.front().key;
            t.incoming.pop_front();
            SendTaken(true);
            t.seatTypedThisPrompt = true;
            t.seatTypedSerial = prompt.serial;
            TookKey();
            return key;
        }
        Pump(-1);
    }
}

// Keys typed during the pause stay queued; what the server says is heard.
void BackendDelay(int milliseconds)
{
    Show();
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(std::max(milliseconds, 0) / std::max(t.setup.pauseSpeed, 1));
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        Pump(static_cast<int>(left.count()));
    }
}

// Keys that came from a seat while a computer player typed are nobody's.
void BackendDropKeys()
{
    Pump(0);  // those still in the socket too
    while (!t.incoming.empty()) {
        t.incoming.pop_front();
        SendTaken(false);
    }
}

// The seats' pages say who plays from the prompts; no line of the game's own.
void BackendShowStatus(std::string_view) {}

// The table prints no job that could keep it waiting; what the server says
// meanwhile is heard.
bool BackendKeepAlive()
{
    Pump(10);
    return true;
}

void BackendNotice(std::string_view cp437)
{
    Send(std::string(1, static_cast<char>(FromGame::Notice)) + std::string(cp437));
}

TimeOfDay BackendTimeOfDay()
{
    // A clock set for a test runs on from the time it was set to.
    if (t.setup.clockMs >= 0) {
        if (t.started == std::chrono::steady_clock::time_point{}) t.started = std::chrono::steady_clock::now();
        const auto ms = t.setup.clockMs + std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - t.started).count();
        const std::int64_t day = ms % (24LL * 3600 * 1000);
        return {static_cast<int>(day / 3600000), static_cast<int>(day / 60000 % 60), static_cast<int>(day / 1000 % 60),
                static_cast<int>(day / 10 % 100)};
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

void BackendTextOut(std::string_view utf8)
{
    Send(std::string(1, static_cast<char>(FromGame::Text)) + std::string(utf8));
}

bool BackendTextIsTerminal() { return false; }

// No line is typed at a table: the end of input counts as Enter.
bool BackendReadLine(std::string& line)
{
    line.clear();
    return false;
}

void BackendErrorOut(std::string_view utf8)
{
    Send(std::string(1, static_cast<char>(FromGame::Error)) + std::string(utf8));
}
