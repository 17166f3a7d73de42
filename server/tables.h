// The tables: their lobbies, their games (a child process each, on the table
// backend), who sees what and who may type, and their state on disk.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/config.h"
#include "server/messages.h"
#include "server/tokens.h"
#include "ui/table/protocol.h"

namespace server {

using Image = std::vector<std::uint8_t>;  // a page packed 8 pixels a byte

enum class Role { None, Host, Seat, Spectator };

// One page's connection, as the tables see it. The network side sends what
// it is given, in order; a picture is sent when the connection can take it,
// as the rows that differ from what it shows.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void SendText(std::string json) = 0;
    virtual void SendBinary(std::string bytes) = 0;
    // The picture this peer should show may have changed.
    virtual void PictureChanged() = 0;
    // Tells the page why and closes the connection (a code of 4000 and up).
    virtual void Close(int code, const std::string& reason) = 0;
    virtual const std::string& Address() const = 0;

    Role role = Role::None;
    int seat = 0;  // Seat: 1 to 6
    std::string table;
    Image shown;  // what the page shows; empty: nothing yet
    // Keys a second.
    std::chrono::steady_clock::time_point keyWindow{};
    int keysInWindow = 0;
};

struct Seat {
    std::string name;  // code page 437; empty: nobody has joined
    bool computer = false;
    bool standIn = false;  // the host has handed it to the computer
    Digest token{};
    Peer* peer = nullptr;
};

struct Table {
    enum class Phase { Lobby, Playing, Ended, Failed };
    std::string id, folder;
    Phase phase = Phase::Lobby;
    int players = 2;
    bool open = false;
    std::string language;  // "" the game's own, or a catalogue's ("en")
    std::string address;   // who made it, for the limit of tables an address
    std::int64_t created = 0, ended = 0;  // seconds since the epoch
    Digest host{}, spectator{};
    std::array<Seat, 7> seats{};
    std::string message;  // why it ended, for the pages
    int exitCode = -1;
    std::string textScreen;
    std::set<Peer*> watchers;  // the host's and the spectators' pages
    // The game.
    int pid = -1;
    std::unique_ptr<boost::asio::posix::stream_descriptor> socket;
    table::PromptMessage prompt;
    Image live, turnStart;
    int keysOutstanding = 0;
    std::uint64_t keysTaken = 0;  // at the seats, since the game started
    bool idle = false;            // the game waits for a key and has none
    std::chrono::steady_clock::time_point lastHeard{};
    bool killedAsHung = false;
};

class Tables {
public:
    Tables(boost::asio::io_context& io, const Config& config);
    // Loads the tables of the state folder and starts every unfinished game.
    void Start();
    void Stop();

    struct Created {
        std::string id, hostToken;
    };
    // A table from the lobby's form; false with the reason.
    bool Create(int players, const std::vector<int>& computers, bool open, const std::string& language,
                const std::string& address, Created& created, std::string& why);

    // A page said hello: false with the reason when its token opens no seat
    // of the table.
    bool Hello(Peer& peer, const std::string& tableId, const std::string& token, std::string& why);
    void Message(Peer& peer, const ClientMessage& message);
    void Gone(Peer& peer);
    // The picture the peer should show, as the rows of it that differ from
    // what it shows; empty when nothing differs.
    std::string PictureUpdate(Peer& peer);

    bool KnownTable(const std::string& id) const { return tables_.count(id) != 0; }
    std::size_t Count() const { return tables_.size(); }
    int Unfinished() const;

private:
    void StartGame(Table& t, bool resume);
    void ListenToGame(Table& t);
    void FromGame(Table& t, std::string_view m);
    void GameEnded(Table& t, int status);
    void SendKey(Table& t, int seat, std::uint8_t key);
    void Broadcast(Table& t, const std::string& json);
    void BroadcastState(Table& t);
    void AllPictures(Table& t);
    std::string StateJson(const Table& t) const;
    std::string WelcomeJson(const Table& t, const Peer& peer) const;
    void SendInvites(const Table& t, Peer& peer, const Token& host);
    void SendPrintout(const Table& t, Peer& peer);
    std::string WaitingJson(const Table& t) const;
    void Save(const Table& t);
    void Load(const std::string& folder);
    void Reap();
    void Tick();
    void Forget(Table& t);
    void EndTable(Table& t, Table::Phase phase, const std::string& message);

    boost::asio::io_context& io_;
    const Config& config_;
    std::map<std::string, std::unique_ptr<Table>> tables_;
    std::map<int, std::string> byPid_;
    boost::asio::signal_set children_;
    boost::asio::steady_timer ticker_;
    bool stopping_ = false;
};

}  // namespace server
