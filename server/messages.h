// What a page may say to the server over its WebSocket: small JSON objects,
// one a message. The parser takes any bytes and either gives a message or
// says why it is none; it is the one place where a client's words are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A key message is a few bytes; no message of a page's is longer than this.
inline constexpr std::size_t MaxClientMessage = 512;
// The codes of one key press: an extended key is two.
inline constexpr std::size_t MaxKeysAMessage = 8;

struct ClientMessage {
    enum class Kind { Hello, Key, Name, Start, StandIn, Ping } kind = Kind::Hello;
    std::string token;               // Hello: 32 hexadecimal characters
    std::vector<std::uint8_t> keys;  // Key: the game's codes, 0 to 255
    std::string name;                // Name: UTF-8, as typed
    int seat = 0;                    // StandIn: 1 to 6
    bool on = false;                 // StandIn
};

// False, with the reason in why, for a message that is none of the above.
bool ParseClientMessage(std::string_view text, ClientMessage& message, std::string& why);

// A name as the lobby takes it: one to three letters or digits of code page
// 437 (a to z as capitals, the others as typed); false for anything else.
bool LobbyName(const std::string& utf8, std::string& cp437);

}  // namespace server
