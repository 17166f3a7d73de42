/*
 * Keeps the tables of the server: makes them, stores them in a folder apiece, runs a game process
 * for those in play, and passes keys and pictures between that process and the connected pages.
 * Keys come in through Message() and leave through SendKey(); what the game answers arrives in
 * ListenToGame(), goes through FromGame() into the table's state, and is sent on to seats and
 * watchers. Start() must run before children are reaped or old tables return, and Stop() leaves
 * unfinished games marked as playing on disk so that Load() resumes them. Peers are held by raw
 * pointer, so Gone() has to be called before one is destroyed.
 */
#include "server/tables.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ui/platform.h"

extern char** environ;

namespace server {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Indexed by the numeric value of table::PromptKind, so the order here must follow that
// enumeration; a kind added there needs its name at the same place here.
constexpr const char* PromptNames[] = {"nothing", "title",       "playercount", "name",  "homeland",
                                       "homecastles", "ledger", "turn",        "battle", "theend"};
// Indexed by the value of table::Typist in StateJson(), under the same rule of order.
constexpr const char* TypistNames[] = {"seat", "computer", "standin", "server", "nobody"};
// Used in both directions: Save() turns a phase into its name and Load() turns the position of the
// name back into the phase. Changing a spelling makes tables already stored fail with "unknown
// phase".
constexpr const char* PhaseNames[] = {"lobby", "playing", "ended", "failed"};

// Wall-clock seconds, because these times are stored in table.json and compared after a restart;
// the hang and key-rate checks use the steady clock instead.
std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

void Log(const Config& config, const std::string& line)
{
    if (!config.quiet) std::cerr << "vornadeli-server: " << line << std::endl;
}

// A table id: the server's id, a dash, 16 hexadecimal digits.
bool GoodTableId(const std::string& id)
{
    // The last dash is the separator. An earlier one fails the character test below, so the
    // server's id cannot hold a dash itself.
    std::size_t dash = id.rfind('-');
    // The dash and 16 characters follow the prefix, hence dash + 17: "ab-0123456789abcdef" has its
    // dash at 2 and a length of 19. The prefix is 1 to 16 characters.
    if (dash == std::string::npos || dash == 0 || dash > 16 || id.size() != dash + 17) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        // No dot, slash or capital passes, so an accepted id is a plain name for a folder.
        bool ok = i == dash ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
        if (!ok) return false;
    }
    return true;
}

// Every byte written, or false.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write() may take fewer bytes than offered; the loop goes on with the rest.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A signal that interrupts the call before anything was written is no failure: the same
        // bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes the file whole under a temporary name, onto the disk, and then in
// its place: a crash leaves the old file or the new one, never half of one.
bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The data must be on the disk before the rename below, or a crash could leave the final name
    // on a file whose contents were not yet written.
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close() stands first in the expression so that the descriptor is released even after a
    // failed write, and its own error counts too.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// A file that cannot be opened reads as an empty string, which callers cannot tell from an empty
// file. The limit is tested before a block of 65536 bytes is read, so it is exact for multiples of
// that size, as both callers use: 1 << 20 is 16 blocks.
std::string ReadFile(const std::string& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[65536];
    while (in && bytes.size() < limit) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

std::string PrintoutPath(const Table& t, int seat) { return t.folder + "/seat-" + std::to_string(seat) + ".prn"; }

// StartGame() gives the child the table's folder as XDG_STATE_HOME, and its journal is looked for
// in "vornadeli" below that. The answer decides whether a table found in play is resumed or begun
// afresh.
bool HasJournal(const Table& t)
{
    std::error_code ec;
    // With an error code, a folder that does not exist gives an empty range rather than an
    // exception, so the result is false.
    for (const auto& e : fs::directory_iterator(t.folder + "/vornadeli", ec))
        if (e.path().extension() == ".journal") return true;
    return false;
}

// The screens at which Message() lets the host type for a seat that has no page connected. A turn
// is not among them, as its picture may be hidden from the host.
bool SharedScreen(table::PromptKind k)
{
    using K = table::PromptKind;
    return k == K::HomeCastles || k == K::Ledger || k == K::Battle || k == K::TheEnd;
}

}  // namespace

// SIGCHLD is registered here, before a game can be started, so that the end of an early child is
// not missed.
Tables::Tables(boost::asio::io_context& io, const Config& config)
    : io_(io), config_(config), children_(io, SIGCHLD), ticker_(io)
{
}

// Lobbies count as well as running games; Create() holds this number against the limit on tables.
int Tables::Unfinished() const
{
    int n = 0;
    for (const auto& [id, t] : tables_)
        if (t->phase == Table::Phase::Lobby || t->phase == Table::Phase::Playing) ++n;
    return n;
}

// ---- Start and stop ----------------------------------------------------------

void Tables::Start()
{
    // The wait is set up before the tables are loaded, since Load() may already start games.
    children_.async_wait([this](const boost::system::error_code& ec, int) {
        if (!ec) Reap();
    });
    Tick();
    std::error_code ec;
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(config_.stateDir, ec))
        if (e.is_directory(ec) && GoodTableId(e.path().filename().string())) folders.push_back(e.path().string());
    // Directory order is unspecified; sorting makes tables load, and games resume, in the same
    // order each time.
    std::sort(folders.begin(), folders.end());
    for (const std::string& f : folders) Load(f);
}

void Tables::Stop()
{
    // Set before the kills: GameEnded() then returns before EndTable(), the stored phase stays
    // "playing", and the next Start() takes the game up again.
    stopping_ = true;
    children_.cancel();
    ticker_.cancel();
    for (auto& [id, t] : tables_) {
        // A pid of -1 means no process, and kill() with -1 would signal every process it may
        // reach, so the test for a positive pid matters.
        if (t->pid > 0) ::kill(t->pid, SIGKILL);
        if (t->socket) t->socket->close();
    }
}

void Tables::Tick()
{
    // The timer fires once and the handler calls Tick() again at its end, so the rounds follow one
    // another without overlapping. A cancelled wait comes back with an error and ends the chain.
    ticker_.expires_after(1s);
    ticker_.async_wait([this](const boost::system::error_code& ec) {
        if (ec) return;
        const auto now = std::chrono::steady_clock::now();
        // Tables that ended before this moment go. With 30 days kept that is 30 * 86400 = 2592000
        // seconds ago; the 64-bit operand keeps the product from overflowing an int.
        const std::int64_t expiry = Now() - std::int64_t{config_.limits.keepFinishedDays} * 86400;
        // Ids are collected first and erased afterwards, because erasing inside the loop would
        // invalidate the iterator it stands on.
        std::vector<std::string> expired;
        for (auto& [id, t] : tables_) {
            // A game that has not taken a key it was given for this long
            // has hung: it ends, and the table with it.
            if (t->pid > 0 && t->keysOutstanding > 0 && now - t->lastHeard > std::chrono::seconds(config_.limits.hangSeconds)) {
                // Remembered so that GameEnded(), which later sees just a death by signal, can
                // give the right message. The phase changes there, not here.
                t->killedAsHung = true;
                ::kill(t->pid, SIGKILL);
            }
            // A table whose process has not been reaped yet (pid still positive) is kept for a
            // later round, so that its folder is not removed under a running child.
            if ((t->phase == Table::Phase::Ended || t->phase == Table::Phase::Failed) && t->ended > 0 && t->ended < expiry &&
                t->pid < 0)
                expired.push_back(id);
        }
        for (const std::string& id : expired) {
            Table& t = *tables_[id];
            Log(config_, "table " + id + " removed after " + std::to_string(config_.limits.keepFinishedDays) + " days");
            // Pages are let go while the table still exists, since seats and watchers are part of
            // it.
            Forget(t);
            std::error_code rc;
            fs::remove_all(t.folder, rc);
            tables_.erase(id);
        }
        Tick();
    });
}

void Tables::Forget(Table& t)
{
    for (int s = 1; s <= 6; ++s)
        if (Peer* p = t.seats[s].peer) {
            // Cleared before closing, so that Gone() for this peer no longer finds it in the seat
            // and sends no state for a table about to be removed.
            t.seats[s].peer = nullptr;
            p->Close(4004, "This table is no longer kept.");
        }
    // Gone() erases from this set, so the loop runs over a copy and stays valid even if a close
    // leads there.
    for (Peer* p : std::vector<Peer*>(t.watchers.begin(), t.watchers.end())) p->Close(4004, "This table is no longer kept.");
    t.watchers.clear();
}

// ---- Creating and keeping tables -------------------------------------------

bool Tables::Create(int players, const std::vector<int>& computers, bool open, const std::string& language,
                    const std::string& address, Created& created, std::string& why)
{
    // The comma expression sets the reason and then yields false. The checks come before anything
    // is made, so a refusal up to the folder leaves nothing behind.
    if (players < 2 || players > 6) return why = "The number of players is 2 to 6.", false;
    if (Unfinished() >= config_.limits.tables) return why = "This server has as many tables as it takes; try later.", false;
    int fromAddress = 0;
    for (const auto& [id, t] : tables_)
        if (t->address == address && (t->phase == Table::Phase::Lobby || t->phase == Table::Phase::Playing))
            ++fromAddress;
    if (fromAddress >= config_.limits.tablesPerAddress)
        return why = "You have as many unfinished tables on this server as it takes from one address.", false;
    // Starts at all players and drops by one for a computer seat: 4 players with computers at 2
    // and 3 leave 2 persons. At least one must remain.
    int persons = players;
    for (int c : computers) {
        if (c < 1 || c > players) return why = "A computer seat is not one of the players.", false;
        --persons;
    }
    if (persons < 1) return why = "At least one seat is a person's.", false;
    if (!language.empty() && language != "en") return why = "Unknown language.", false;

    auto t = std::make_unique<Table>();
    // Drawn again while the id is in use. Its shape must stay one that GoodTableId() accepts, or
    // Start() would pass the folder by after a restart.
    do t->id = config_.serverId + "-" + RandomHex(8);
    while (tables_.count(t->id));
    t->folder = config_.stateDir + "/" + t->id;
    t->players = players;
    t->open = open;
    t->language = language;
    t->address = address;
    t->created = Now();
    // The one random secret of the table. The spectator's and the seats' tokens are derived from
    // it by label, and the table keeps digests alone, so the links can be rebuilt only when the
    // host's token is presented again.
    const Token host = RandomToken();
    t->host = HashToken(host);
    t->spectator = HashToken(DeriveToken(host, "spectator"));
    for (int s = 1; s <= 6; ++s) {
        // All six places get a token, whatever the number of players; Hello() refuses those above
        // it.
        t->seats[s].token = HashToken(DeriveToken(host, "seat " + std::to_string(s)));
        t->seats[s].computer = std::find(computers.begin(), computers.end(), s) != computers.end();
    }
    // mkdir() also fails if the folder exists, for instance one that Load() left alone, so no
    // stored table is written over.
    if (::mkdir(t->folder.c_str(), 0700) != 0) {
        Log(config_, "cannot make " + t->folder + ": " + std::strerror(errno));
        return why = "The server cannot keep a new table now.", false;
    }
    Save(*t);
    created.id = t->id;
    // The token leaves the server here; past this point the table can recognise it but not give it
    // out.
    created.hostToken = Hex(host);
    // Logged before the move below, after which t is null.
    Log(config_, "table " + t->id + " made for " + std::to_string(players) + " players");
    tables_[t->id] = std::move(t);
    return true;
}

// Stores what Load() needs to bring the table back; the two must agree field by field. The prompt,
// the picture and the text screen are not stored. A failed write is logged and the table goes on
// in memory.
void Tables::Save(const Table& t)
{
    json j;
    j["format"] = 1;
    j["id"] = t.id;
    j["phase"] = PhaseNames[static_cast<int>(t.phase)];
    j["players"] = t.players;
    j["open"] = t.open;
    j["language"] = t.language;
    j["created"] = t.created;
    j["ended"] = t.ended;
    j["host"] = Hex(t.host);
    j["spectator"] = Hex(t.spectator);
    j["message"] = t.message;
    j["exit"] = t.exitCode;
    json seats = json::array();
    for (int s = 1; s <= 6; ++s) {
        const Seat& seat = t.seats[s];
        // In hexadecimal, because the name holds code page 437 bytes, which need not be valid
        // UTF-8 as a JSON string must be. "AB" is stored as "4142".
        seats.push_back({{"name", Hex(reinterpret_cast<const std::uint8_t*>(seat.name.data()), seat.name.size())},
                         {"computer", seat.computer},
                         {"standIn", seat.standIn},
                         {"token", Hex(seat.token)}});
    }
    j["seats"] = seats;
    if (!WriteFileAtomically(t.folder + "/table.json", j.dump(1) + "\n"))
        Log(config_, "table " + t.id + ": cannot write " + t.folder + "/table.json: " + std::strerror(errno));
}

void Tables::Load(const std::string& folder)
{
    const std::string id = fs::path(folder).filename().string();
    // Parsing without exceptions yields a discarded value for bad or empty input, which the first
    // check below turns into the common error path.
    json j = json::parse(ReadFile(folder + "/table.json", 1 << 20), nullptr, false);
    auto t = std::make_unique<Table>();
    t->id = id;
    t->folder = folder;
    try {
        // The stored id must be the folder's name, so a folder copied or renamed by hand is not
        // taken for another table.
        if (j.is_discarded() || j.at("format") != 1 || j.at("id") != id) throw std::runtime_error("not a table");
        std::string phase = j.at("phase");
        auto at = std::find(std::begin(PhaseNames), std::end(PhaseNames), phase);
        if (at == std::end(PhaseNames)) throw std::runtime_error("unknown phase");
        // The position of the name in the list is the phase's value.
        t->phase = static_cast<Table::Phase>(at - std::begin(PhaseNames));
        t->players = j.at("players");
        if (t->players < 2 || t->players > 6) throw std::runtime_error("bad number of players");
        t->open = j.at("open");
        t->language = j.at("language");
        t->created = j.at("created");
        t->ended = j.at("ended");
        t->message = j.at("message");
        t->exitCode = j.at("exit");
        if (!ParseDigest(j.at("host").get<std::string>(), t->host) ||
            !ParseDigest(j.at("spectator").get<std::string>(), t->spectator))
            throw std::runtime_error("bad token");
        const json& seats = j.at("seats");
        if (!seats.is_array() || seats.size() != 6) throw std::runtime_error("bad seats");
        for (int s = 1; s <= 6; ++s) {
            const json& seat = seats[static_cast<std::size_t>(s - 1)];
            std::string hex = seat.at("name");
            // Up to three characters of two digits each, so at most 6, and an even number.
            if (hex.size() > 6 || hex.size() % 2) throw std::runtime_error("bad name");
            std::string name;
            // Two digits make one byte: "4142" gives 0x41 and 0x42, which is "AB". Digits that do
            // not parse throw and end in the handler below.
            for (std::size_t i = 0; i < hex.size(); i += 2) name.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            t->seats[s].name = name;
            t->seats[s].computer = seat.at("computer");
            t->seats[s].standIn = seat.at("standIn");
            if (!ParseDigest(seat.at("token").get<std::string>(), t->seats[s].token)) throw std::runtime_error("bad token");
        }
    } catch (const std::exception& e) {
        // The file stays untouched for a person to look at, and the table does not enter the map.
        Log(config_, "table " + id + ": " + folder + "/table.json is left alone: " + e.what());
        return;
    }
    // Taken before the move, because t is empty afterwards while the table itself stays where it
    // is.
    Table& table = *t;
    tables_[id] = std::move(t);
    // A table that was in play but has no journal, as when the server stopped just after the start
    // was saved, begins from the beginning.
    if (table.phase == Table::Phase::Playing) StartGame(table, HasJournal(table));
}

// ---- The game --------------------------------------------------------------

void Tables::StartGame(Table& t, bool resume)
{
    // SOCK_SEQPACKET keeps message boundaries, so one recv() gives one message with its kind in
    // the first byte. Close-on-exec keeps the server's end out of the children.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        EndTable(t, Table::Phase::Failed, "The server could not start the game.");
        return;
    }
    // The child's end becomes its descriptor 3; one that is 3 already is
    // moved away first, so that the duplication clears its close-on-exec.
    if (sv[1] == 3) {
        int moved = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 4);
        ::close(sv[1]);
        sv[1] = moved;
    }
    std::vector<std::string> args = {config_.tableProgram, "--players", std::to_string(t.players)};
    std::string computers;
    for (int s = 1; s <= t.players; ++s) {
        const Seat& seat = t.seats[s];
        if (seat.computer) {
            // Builds a comma-separated list: computers at seats 1 and 3 give "1,3".
            computers += (computers.empty() ? "" : ",") + std::to_string(s);
        } else {
            args.push_back("--name");
            args.push_back(std::to_string(s) + "=" +
                           Hex(reinterpret_cast<const std::uint8_t*>(seat.name.data()), seat.name.size()));
        }
    }
    // A resumed game is given neither the computer seats nor, further down, the clock; --resume
    // goes in their place.
    if (!computers.empty() && !resume) {
        args.push_back("--computer");
        args.push_back(computers);
    }
    // A negative pace passes no option and leaves the choice to the program.
    if (config_.computerPace >= 0) {
        args.push_back("--computer-pace");
        args.push_back(std::to_string(config_.computerPace));
    }
    if (config_.pauseSpeed > 1) {
        args.push_back("--pause-speed");
        args.push_back(std::to_string(config_.pauseSpeed));
    }
    if (!config_.mapPicture.empty()) {
        args.push_back("--map");
        args.push_back(config_.mapPicture);
    }
    if (!config_.gameClock.empty() && !resume) {
        args.push_back("--clock");
        args.push_back(config_.gameClock);
    }
    if (resume) args.push_back("--resume");
    // A small environment of its own: the journal in the table's folder,
    // the table's language, nothing of the server's.
    std::vector<std::string> env = {"XDG_STATE_HOME=" + t.folder, "HOME=" + t.folder, "PATH=/usr/bin:/bin",
                                    "MALLOC_ARENA_MAX=1"};
    if (!t.language.empty()) {
        env.push_back("LANGUAGE=" + t.language);
        env.push_back("LANG=" + t.language + ".UTF-8");
    }
    // These pointers lead into the strings of args and env, so neither vector may change between
    // here and posix_spawn().
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    // The actions run in the child in the order added. The socket has to become descriptor 3
    // before everything from 4 up is closed, or it would be closed as well.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawn_file_actions_addchdir_np(&actions, t.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec and the signal mask is inherited, so both are reset
    // for the game.
    for (int s : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A session of its own keeps signals from the server's terminal, such as an interrupt key,
    // from reaching the games directly.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int failure = ::posix_spawn(&pid, config_.tableProgram.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(sv[1]);
    // posix_spawn() returns the error number instead of setting errno, which is why the message is
    // made from this value.
    if (failure != 0) {
        ::close(sv[0]);
        Log(config_, "table " + t.id + ": cannot start " + config_.tableProgram + ": " + std::strerror(failure));
        EndTable(t, Table::Phase::Failed, "The server could not start the game.");
        return;
    }
    // No more than a game needs.
    auto limit = [pid](int resource, rlim_t value) {
        // Soft and hard limit are equal, so an unprivileged child cannot raise its own.
        rlimit r{value, value};
        ::prlimit(pid, static_cast<__rlimit_resource>(resource), &r, nullptr);
    };
    // MiB to bytes: 256 << 20 is 268435456. The cast comes first so that the shift is done in the
    // wider type.
    limit(RLIMIT_AS, static_cast<rlim_t>(config_.limits.childMemoryMiB) << 20);
    limit(RLIMIT_CPU, static_cast<rlim_t>(config_.limits.childCpuSeconds));
    limit(RLIMIT_NOFILE, 32);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, rlim_t{64} << 20);

    t.pid = pid;
    // The id is kept rather than a pointer, so Reap() can look the table up and find it gone
    // without harm.
    byPid_[pid] = t.id;
    // From here the descriptor object owns the server's end and closes it.
    t.socket = std::make_unique<boost::asio::posix::stream_descriptor>(io_, sv[0]);
    t.socket->non_blocking(true);
    // A blank page of full size: PictureUpdate() gives nothing while this is empty, and rows from
    // the game are copied into it in place.
    t.live.assign(table::PackedPageBytes, 0);
    // With no page from the start of a turn there is nothing to hide behind, until the next Turn
    // prompt fills it.
    t.turnStart.clear();
    t.prompt = {};
    t.keysOutstanding = 0;
    t.keysTaken = 0;
    t.idle = false;
    t.lastHeard = std::chrono::steady_clock::now();
    t.killedAsHung = false;
    // A game resumed prints again, quietly, what it printed before.
    for (int s = 1; s <= 6; ++s) {
        // Truncated because FromGame() appends: without this a resumed game would double its
        // printouts. The bare "r" tells a connected page to start again from nothing.
        int fd = ::open(PrintoutPath(t, s).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        if (t.seats[s].peer) t.seats[s].peer->SendBinary("r");
    }
    // A new process knows nothing of seats handed over earlier, so they are handed over again.
    // This needs the socket set above, as SendKey() does nothing without one.
    for (int s = 1; s <= 6; ++s)
        if (t.seats[s].standIn) SendKey(t, -s, 1);
    ListenToGame(t);
}

void Tables::ListenToGame(Table& t)
{
    // The handler holds the id and not a reference, since the table may be removed before it runs.
    const std::string id = t.id;
    t.socket->async_wait(boost::asio::posix::descriptor_base::wait_read, [this, id](const boost::system::error_code& ec) {
        auto it = tables_.find(id);
        if (ec || it == tables_.end() || !it->second->socket) return;
        Table& game = *it->second;
        std::string buffer(table::MaxMessage + 1, '\0');
        // One wake-up may stand for several messages, so all are read until the socket would
        // block, and then the wait is set up again.
        while (game.socket) {
            ssize_t n = ::recv(game.socket->native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                ListenToGame(game);
                return;
            }
            if (n <= 0) return;  // the game is gone; its end comes with SIGCHLD
            FromGame(game, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
    });
}

// Sends three bytes: kind, seat, key. Seat 2 with key 13 goes as Key, 2, 13; seat -3 with key 1
// goes as StandIn, 3, 1. If the socket takes no more, the message is dropped and not counted.
void Tables::SendKey(Table& t, int seat, std::uint8_t key)
{
    if (!t.socket) return;
    // A negative seat hands that seat to the computer (key 1) or back (0).
    std::uint8_t m[3] = {static_cast<std::uint8_t>(seat < 0 ? table::ToGame::StandIn : table::ToGame::Key),
                         static_cast<std::uint8_t>(seat < 0 ? -seat : seat), key};
    if (::send(t.socket->native_handle(), m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL) == sizeof m) {
        if (seat > 0) {
            t.idle = false;
            // The hang clock starts with the first unanswered key. Otherwise a game that had
            // waited quietly for ten minutes would look hung the moment a key was sent.
            if (t.keysOutstanding == 0) t.lastHeard = std::chrono::steady_clock::now();
            ++t.keysOutstanding;
        }
    }
}

void Tables::FromGame(Table& t, std::string_view m)
{
    using table::FromGame;
    // Whatever the message, it shows that the game is alive and puts off the hang check in Tick().
    // Both callers pass at least one byte, so m[0] exists.
    t.lastHeard = std::chrono::steady_clock::now();
    const auto kind = static_cast<FromGame>(m[0]);
    // Two leading bytes, then records of a two-byte row number and the row's pixels; a length that
    // does not divide evenly is ignored.
    if (kind == FromGame::Frame && m.size() >= 2 && (m.size() - 2) % (2 + table::RowBytes) == 0) {
        for (std::size_t at = 2; at < m.size(); at += 2 + table::RowBytes) {
            // Low byte first: 44 and 1 give 44 + 256 = 300.
            const int row = static_cast<std::uint8_t>(m[at]) | static_cast<std::uint8_t>(m[at + 1]) << 8;
            // Rows past the page are skipped, as the copy below would write outside the picture.
            if (row >= table::PageHeight) continue;
            std::memcpy(t.live.data() + static_cast<std::size_t>(row) * table::RowBytes, m.data() + at + 2,
                        table::RowBytes);
        }
        AllPictures(t);
    } else if (kind == FromGame::Prompt) {
        table::PromptMessage p;
        if (!table::DecodePrompt(m, p)) return;
        t.prompt = p;
        // Done before the pictures are announced, because PictureUpdate() shows this copy to the
        // other pages once the prompt is a turn.
        if (p.what == table::PromptKind::Turn) t.turnStart = t.live;
        BroadcastState(t);
        AllPictures(t);
    } else if (kind == FromGame::Printout && m.size() >= 3) {
        const int seat = static_cast<std::uint8_t>(m[1]);
        if (seat < 1 || seat > t.players) return;
        std::string_view bytes = m.substr(3);
        // Written to the file as well as to the page, so that a page that connects later gets the
        // whole printout from SendPrintout().
        int fd = ::open(PrintoutPath(t, seat).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteAll(fd, bytes);
            ::close(fd);
        }
        // "R" adds these bytes to what the page has, while "r" replaces it all.
        if (Peer* p = t.seats[seat].peer) p->SendBinary("R" + std::string(bytes));
    } else if (kind == FromGame::Taken && m.size() == 2) {
        // Answers one key counted in SendKey(); at zero the hang check rests. The guard keeps the
        // count from going negative.
        if (t.keysOutstanding > 0) --t.keysOutstanding;
        if (m[1] == 1) ++t.keysTaken;
    } else if (kind == FromGame::Waiting) {
        // Remembered as well as sent, so that Hello() can tell a page that connects while the game
        // is waiting.
        t.idle = true;
        Broadcast(t, WaitingJson(t));
    } else if (kind == FromGame::Text) {
        std::string_view text = m.substr(1);
        // The bell goes to the seat that owns the prompt and is taken out of the stored text.
        if (text.find('\a') != std::string_view::npos && t.prompt.owner >= 1 && t.prompt.owner <= 6)
            if (Peer* p = t.seats[t.prompt.owner].peer) p->SendText(R"({"t":"bell"})");
        std::string clean;
        for (char c : text)
            if (c != '\a') clean.push_back(c);
        // Text that would take the screen past 65536 bytes is left out whole, which bounds the
        // memory a talkative game can use.
        if (t.textScreen.size() + clean.size() <= 65536) t.textScreen += clean;
    } else if (kind == FromGame::Notice) {
        Broadcast(t, json{{"t", "gamenotice"}, {"text", Cp437ToUtf8(m.substr(1, 200))}}.dump());
    } else if (kind == FromGame::Error) {
        std::string line(m.substr(1, 1000));
        while (!line.empty() && line.back() == '\n') line.pop_back();
        Log(config_, "table " + t.id + ": " + line);
        if (t.textScreen.size() + line.size() < 65536) t.textScreen += line + "\n";
    }
}

void Tables::Reap()
{
    // Signals of one kind can merge, so the wait is renewed first and then all ended children are
    // collected; one that ends meanwhile wakes the handler again.
    children_.async_wait([this](const boost::system::error_code& ec, int) {
        if (!ec) Reap();
    });
    while (true) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) break;
        auto it = byPid_.find(pid);
        // A child that belongs to no table was still collected by waitpid(), and there is nothing
        // more to do for it.
        if (it == byPid_.end()) continue;
        const std::string id = it->second;
        byPid_.erase(it);
        auto table = tables_.find(id);
        if (table != tables_.end()) GameEnded(*table->second, status);
    }
}

void Tables::GameEnded(Table& t, int status)
{
    // What the game said before it ended is heard first.
    if (t.socket) {
        // These last messages can change the prompt and the text screen, which the choice of
        // message below and the final state rely on.
        std::string buffer(table::MaxMessage + 1, '\0');
        while (true) {
            ssize_t n = ::recv(t.socket->native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            FromGame(t, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
        t.socket->close();
        t.socket.reset();
    }
    t.pid = -1;
    if (stopping_) return;
    // Codes 0 and 1 are ordinary ends, and 65 is one too if the last prompt was Nothing; other
    // codes count as failures.
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        t.exitCode = code;
        if (code == 0)
            EndTable(t, Table::Phase::Ended, "The game has ended.");
        else if (code == 1)
            EndTable(t, Table::Phase::Ended, "The game was ended with a quit key.");
        else if (code == 65 && t.prompt.what == table::PromptKind::Nothing)
            EndTable(t, Table::Phase::Ended, "The game has ended.");
        else
            EndTable(t, Table::Phase::Failed, "The game stopped with code " + std::to_string(code) + "; its journal is kept.");
    } else {
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        EndTable(t, Table::Phase::Failed,
                 t.killedAsHung ? "The game stopped answering and was ended; its journal is kept."
                                : "The game stopped unexpectedly (signal " + std::to_string(signal) +
                                      "); its journal is kept.");
    }
}

// The one way into Ended or Failed while the server runs. The time set here starts the days
// counted in Tick(), and the phase is set before the broadcast so that the text and exit code go
// out with it.
void Tables::EndTable(Table& t, Table::Phase phase, const std::string& message)
{
    t.phase = phase;
    t.message = message;
    t.ended = Now();
    t.keysOutstanding = 0;
    Save(t);
    Log(config_, "table " + t.id + ": " + message);
    BroadcastState(t);
}

// ---- The pages -------------------------------------------------------------

std::string Tables::StateJson(const Table& t) const
{
    json j;
    j["t"] = "table";
    j["id"] = t.id;
    j["phase"] = PhaseNames[static_cast<int>(t.phase)];
    j["players"] = t.players;
    j["open"] = t.open;
    json seats = json::array();
    // Only the seats in play are listed, though the table has six places; tokens are left out.
    for (int s = 1; s <= t.players; ++s) {
        const Seat& seat = t.seats[s];
        seats.push_back({{"seat", s},
                         {"name", Cp437ToUtf8(seat.name)},
                         {"computer", seat.computer},
                         {"standIn", seat.standIn},
                         {"connected", seat.peer != nullptr}});
    }
    j["seats"] = seats;
    j["prompt"] = {{"what", PromptNames[static_cast<int>(t.prompt.what)]},
                   {"player", t.prompt.player},
                   {"land", t.prompt.land},
                   {"owner", t.prompt.owner},
                   {"typist", TypistNames[static_cast<int>(t.prompt.typist)]},
                   {"serial", t.prompt.serial}};
    j["message"] = t.message;
    if (t.phase == Table::Phase::Ended || t.phase == Table::Phase::Failed) {
        j["text"] = t.textScreen;
        j["exit"] = t.exitCode;
    }
    return j.dump();
}

std::string Tables::WelcomeJson(const Table& t, const Peer& peer) const
{
    json j;
    j["t"] = "welcome";
    j["role"] = peer.role == Role::Host ? "host" : peer.role == Role::Seat ? "seat" : "spectator";
    j["seat"] = peer.seat;
    // Parsed again so that the table sits inside as an object and not as a quoted string.
    j["table"] = json::parse(StateJson(t));
    return j.dump();
}

void Tables::Broadcast(Table& t, const std::string& json)
{
    for (int s = 1; s <= 6; ++s)
        if (t.seats[s].peer) t.seats[s].peer->SendText(json);
    // A copy, so that a peer leaving the set during a send does not upset the loop.
    for (Peer* p : std::vector<Peer*>(t.watchers.begin(), t.watchers.end())) p->SendText(json);
}

void Tables::BroadcastState(Table& t) { Broadcast(t, StateJson(t)); }

// Carries no picture itself: pages at one table may see different ones, and PictureUpdate() works
// out which.
void Tables::AllPictures(Table& t)
{
    for (int s = 1; s <= 6; ++s)
        if (t.seats[s].peer) t.seats[s].peer->PictureChanged();
    for (Peer* p : std::vector<Peer*>(t.watchers.begin(), t.watchers.end())) p->PictureChanged();
}

// The labels must match those in Create() letter for letter, or the links would hash to digests
// the table does not know. It needs the host's own token, which is at hand in Hello().
void Tables::SendInvites(const Table& t, Peer& peer, const Token& host)
{
    json links;
    for (int s = 1; s <= t.players; ++s)
        if (!t.seats[s].computer) links[std::to_string(s)] = Hex(DeriveToken(host, "seat " + std::to_string(s)));
    links["spectator"] = Hex(DeriveToken(host, "spectator"));
    peer.SendText(json{{"t", "invites"}, {"tokens", links}}.dump());
}

void Tables::SendPrintout(const Table& t, Peer& peer)
{
    // Without a printout file the message is a bare "r", an empty printout.
    peer.SendBinary("r" + ReadFile(PrintoutPath(t, peer.seat), 64u << 20));
}

std::string Tables::WaitingJson(const Table& t) const
{
    return json{{"t", "waiting"}, {"keys", t.keysTaken}, {"serial", t.prompt.serial}}.dump();
}

// Returns "F" and the rows that differ from what this peer was last given, or an empty string if
// there are none. The peer's record is updated at once, so a caller has to deliver what it gets.
std::string Tables::PictureUpdate(Peer& peer)
{
    auto it = tables_.find(peer.table);
    if (it == tables_.end() || peer.role == Role::None) return {};
    const Table& t = *it->second;
    if (t.live.empty()) return {};
    // Hidden turns: while a seat plays, everyone else sees the page as it
    // stood when the turn began.
    const bool hidden = !t.open && t.prompt.what == table::PromptKind::Turn && !t.turnStart.empty() &&
                        !(peer.role == Role::Seat && peer.seat == t.prompt.player);
    // The host and spectators are among those who see the old page; the exception is the seat
    // whose turn it is. As soon as the prompt is no longer a turn, all get the live page.
    const Image& target = hidden ? t.turnStart : t.live;
    std::string m = "F";
    // A peer with no picture yet has a different size here and gets all rows, without comparing
    // against an empty buffer.
    const bool fresh = peer.shown.size() != target.size();
    for (int row = 0; row < table::PageHeight; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) * table::RowBytes;
        if (!fresh && std::memcmp(peer.shown.data() + at, target.data() + at, table::RowBytes) == 0) continue;
        // Low byte first, as in the frames from the game: row 300 goes as 44 and 1.
        m.push_back(static_cast<char>(row & 0xff));
        m.push_back(static_cast<char>(row >> 8));
        m.append(reinterpret_cast<const char*>(target.data() + at), table::RowBytes);
    }
    peer.shown = target;
    return m.size() > 1 ? m : std::string{};
}

// Ties a connection to a table by its token, whose digest decides the role. On refusal the peer
// keeps no role, and Message() goes on turning it away.
bool Tables::Hello(Peer& peer, const std::string& tableId, const std::string& tokenHex, std::string& why)
{
    auto it = tables_.find(tableId);
    if (it == tables_.end()) return why = "There is no such table on this server.", false;
    Table& t = *it->second;
    Token token;
    if (!ParseToken(tokenHex, token)) return why = "This link is not a table's.", false;
    const Digest d = HashToken(token);
    // Every digest is compared, whichever matches.
    bool isHost = SameDigest(d, t.host), isSpectator = SameDigest(d, t.spectator);
    int seat = 0;
    for (int s = 1; s <= 6; ++s)
        if (SameDigest(d, t.seats[s].token) && s <= t.players) seat = s;
    if (!isHost && !isSpectator && seat == 0) return why = "This link opens no seat of this table.", false;
    peer.table = t.id;
    if (isHost || isSpectator) {
        peer.role = isHost ? Role::Host : Role::Spectator;
        // Host and spectators are watchers, and several pages may be open with the same link; a
        // seat has one page.
        t.watchers.insert(&peer);
        peer.SendText(WelcomeJson(t, peer));
        if (isHost) SendInvites(t, peer, token);
    } else {
        if (t.seats[seat].computer) {
            // Undone because the table was already noted above, and a refused peer must not be
            // found at it.
            peer.table.clear();
            return why = "The computer plays this seat.", false;
        }
        peer.role = Role::Seat;
        peer.seat = seat;
        // The seat's link opened elsewhere takes the seat over.
        if (Peer* old = t.seats[seat].peer; old && old != &peer) {
            t.seats[seat].peer = nullptr;
            // Without a role the old page can no longer send keys for the seat, and its Gone()
            // leaves the new page's place alone.
            old->role = Role::None;
            old->Close(4001, "This seat was opened on another page.");
        }
        t.seats[seat].peer = &peer;
        // The welcome goes first, so the page knows its role and seat before the printout and the
        // state arrive.
        peer.SendText(WelcomeJson(t, peer));
        SendPrintout(t, peer);
        BroadcastState(t);
    }
    peer.PictureChanged();
    // The game's Waiting message went out before this page was here, so it is repeated.
    if (t.idle && t.phase == Table::Phase::Playing) peer.SendText(WaitingJson(t));
    return true;
}

void Tables::Gone(Peer& peer)
{
    auto it = tables_.find(peer.table);
    if (it == tables_.end()) return;
    Table& t = *it->second;
    t.watchers.erase(&peer);
    // The pointer is compared because another page may have taken the seat over; its connection
    // must survive the old one's departure.
    if (peer.role == Role::Seat && t.seats[peer.seat].peer == &peer) {
        t.seats[peer.seat].peer = nullptr;
        BroadcastState(t);
    }
    peer.role = Role::None;
}

void Tables::Message(Peer& peer, const ClientMessage& message)
{
    using Kind = ClientMessage::Kind;
    auto it = tables_.find(peer.table);
    // Also catches a page whose seat was taken over, as its role was reset.
    if (it == tables_.end() || peer.role == Role::None) return peer.Close(4002, "Say hello first.");
    Table& t = *it->second;
    auto refuse = [&](const std::string& why) { peer.SendText(json{{"t", "refused"}, {"why", why}}.dump()); };
    switch (message.kind) {
    case Kind::Hello: return peer.Close(4002, "Hello was said already.");
    case Kind::Ping: return peer.SendText(R"({"t":"pong"})");
    case Kind::Name: {
        if (peer.role != Role::Seat) return refuse("Only a seat has a name.");
        if (t.phase != Table::Phase::Lobby) return refuse("The game has begun: names are fixed.");
        std::string name;
        if (!LobbyName(message.name, name))
            return refuse("A name is one to three letters or digits (Å, Ä and Ö too).");
        t.seats[peer.seat].name = name;
        Save(t);
        BroadcastState(t);
        return;
    }
    case Kind::Start: {
        if (peer.role != Role::Host) return refuse("Only the host starts the game.");
        if (t.phase != Table::Phase::Lobby) return refuse("The game has begun.");
        // Computer seats need no name; for the others an empty name means nobody has sat down yet.
        for (int s = 1; s <= t.players; ++s)
            if (!t.seats[s].computer && t.seats[s].name.empty())
                return refuse("Seat " + std::to_string(s) + " has no player yet.");
        // Saved as playing before the process starts, so that a server stopped in between starts
        // the game when it loads the table.
        t.phase = Table::Phase::Playing;
        Save(t);
        StartGame(t, false);
        BroadcastState(t);
        return;
    }
    case Kind::StandIn: {
        if (peer.role != Role::Host) return refuse("Only the host hands a seat to the computer.");
        if (t.phase != Table::Phase::Playing) return refuse("The game is not being played.");
        if (message.seat > t.players || t.seats[message.seat].computer) return refuse("The computer plays that seat already.");
        // Kept in the table as well as sent, since StartGame() repeats it to a resumed game.
        t.seats[message.seat].standIn = message.on;
        SendKey(t, -message.seat, message.on ? 1 : 0);
        Save(t);
        BroadcastState(t);
        return;
    }
    case Kind::Key: {
        if (t.phase == Table::Phase::Ended || t.phase == Table::Phase::Failed)
            return peer.Close(4003, "The game at this table has ended.");
        if (t.phase != Table::Phase::Playing) return refuse("The game has not begun.");
        const auto now = std::chrono::steady_clock::now();
        // The one-second window opens with a message and not on the full second; messages refused
        // for the rate count towards it too.
        if (now - peer.keyWindow >= 1s) {
            peer.keyWindow = now;
            peer.keysInWindow = 0;
        }
        if (++peer.keysInWindow > config_.limits.keysPerSecond)
            return refuse("Too many keys at once: " + std::to_string(config_.limits.keysPerSecond) + " a second at most.");
        // Who may type: the seat the game waits for; at a screen shown to
        // all, the host for that seat when nobody is at it.
        int seat = 0;
        if (t.prompt.typist == table::Typist::Seat) {
            const int owner = t.prompt.owner;
            // The owner's number is used whether the seat or the host types, so the game sees the
            // same key either way.
            if (peer.role == Role::Seat && peer.seat == owner) seat = owner;
            if (peer.role == Role::Host && owner >= 1 && owner <= 6 && !t.seats[owner].peer && SharedScreen(t.prompt.what))
                seat = owner;
        }
        if (seat == 0) return refuse("The game is not waiting for your key.");
        // Sent one by one, as the game acknowledges them, so the count of outstanding keys stays
        // right.
        for (std::uint8_t k : message.keys) SendKey(t, seat, k);
        return;
    }
    }
}

}  // namespace server
