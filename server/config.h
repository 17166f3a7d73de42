// The server's settings, from its command line; every limit has a safe
// default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct Limits {
    int tables = 1000;                // unfinished tables in all
    int tablesPerAddress = 10;        // unfinished tables made from one client address
    int connectionsPerAddress = 64;   // open connections from one client address
    std::size_t messageBytes = 512;   // a page's message; a key message is a few bytes
    int keysPerSecond = 20;           // at one seat, over a second
    int handshakeSeconds = 10;        // to send the request and the WebSocket's hello
    int idleSeconds = 30;             // a connection that answers no ping for this long is closed
    int keepFinishedDays = 30;        // finished tables are removed after this many days
    int childMemoryMiB = 128;         // address space of a table's game
    int childCpuSeconds = 3600;       // processor time of a table's game
    int hangSeconds = 30;             // a game that reads no key for this long has hung
    std::size_t requestBytes = 8192;  // an HTTP request's head and body
};

struct Config {
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 8080;
    std::string stateDir;      // the tables' folder
    std::string pageDir;       // the page's files
    std::string tableProgram;  // vornadeli-table
    std::string mapPicture;    // empty: where the game looks for it
    std::string serverId = "a";  // the first part of every table id this server makes
    std::vector<std::string> origins;  // allowed Origin values; empty: the request's own host
    // Proxies (addresses) whose connections begin with a PROXY header that
    // names the client: the limits of an address count that client.
    std::vector<std::string> trustedProxies;
    std::string certificate, privateKey;  // TLS of its own, both or neither
    std::string user;                     // dropped to when started as root
    int computerPace = -1;                // -1: the game's default
    int pauseSpeed = 1;                   // for tests: the games' pauses last 1/pauseSpeed of their time
    std::string gameClock;                // for tests: every new game's clock starts at this time of day
    bool quiet = false;                   // no line for each table made and ended
    Limits limits;
};

}  // namespace server
