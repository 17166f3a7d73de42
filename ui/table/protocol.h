// What the table server and a table's game say to each other over their
// socket pair (AF_UNIX, SOCK_SEQPACKET: one message a packet, its first byte
// its kind). Integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace table {

inline constexpr int PageWidth = 720;
inline constexpr int PageHeight = 348;
inline constexpr int RowBytes = PageWidth / 8;  // a row packed 8 pixels a byte, the leftmost in bit 7
inline constexpr std::size_t PackedPageBytes = static_cast<std::size_t>(RowBytes) * PageHeight;
// No message is larger: a whole page of rows with their numbers and a header.
inline constexpr std::size_t MaxMessage = PackedPageBytes + 2 * PageHeight + 64;

// The server to the game.
enum class ToGame : std::uint8_t {
    Key = 'K',      // seat, key: a key typed at that seat
    StandIn = 'C',  // seat, on: the computer plays the seat from its next prompt on (on 1), or no longer (0)
};

// The game to the server.
enum class FromGame : std::uint8_t {
    Frame = 'F',     // page, then rows: row (2 bytes), RowBytes bytes; the visible page's changed rows
    Prompt = 'P',    // what, player, land, owner, typist, serial (8 bytes): what the game waits for
    Printout = 'R',  // seat, replayed, bytes: a report printed in that seat's turn (code page 437)
    Taken = 'T',     // taken: a key message was read, and taken (1) or dropped (0)
    Text = 'X',      // UTF-8: the text screen (the farewell, a bell as byte 7)
    Closed = 'G',    // the graphics screen was closed
    Error = 'E',     // UTF-8: a line the game wrote on standard error
    Waiting = 'W',   // the game has shown its page and waits for a key, none queued
    Notice = 'N',    // code page 437: a notice over the picture (empty: none)
};

// Who types at a prompt.
enum class Typist : std::uint8_t {
    Seat = 0,      // the person at the owner's seat
    Computer = 1,  // a computer player of the table's own
    StandIn = 2,   // the computer plays the owner's seat for its person
    Server = 3,    // the answers the lobby knows (the title, the number of players, a name)
    Nobody = 4,    // the game waits for no key
};

// The prompts as core/asking.h numbers them.
enum class PromptKind : std::uint8_t {
    Nothing = 0, Title, PlayerCount, Name, HomeLand, HomeCastles, Ledger, Turn, Battle, TheEnd
};

struct PromptMessage {
    PromptKind what = PromptKind::Nothing;
    std::uint8_t player = 0;
    std::uint8_t land = 0;
    std::uint8_t owner = 0;  // the seat whose key the game waits for; 0: none
    Typist typist = Typist::Nobody;
    std::uint64_t serial = 0;
};

inline std::string EncodePrompt(const PromptMessage& p)
{
    std::string m(14, '\0');
    m[0] = static_cast<char>(FromGame::Prompt);
    m[1] = static_cast<char>(p.what);
    m[2] = static_cast<char>(p.player);
    m[3] = static_cast<char>(p.land);
    m[4] = static_cast<char>(p.owner);
    m[5] = static_cast<char>(p.typist);
    for (int i = 0; i < 8; ++i) m[6 + i] = static_cast<char>((p.serial >> (8 * i)) & 0xff);
    return m;
}

inline bool DecodePrompt(std::string_view m, PromptMessage& p)
{
    if (m.size() != 14 || m[0] != static_cast<char>(FromGame::Prompt)) return false;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(m[i]); };
    if (byte(1) > static_cast<std::uint8_t>(PromptKind::TheEnd) || byte(5) > static_cast<std::uint8_t>(Typist::Nobody))
        return false;
    p.what = static_cast<PromptKind>(byte(1));
    p.player = byte(2);
    p.land = byte(3);
    p.owner = byte(4);
    p.typist = static_cast<Typist>(byte(5));
    p.serial = 0;
    for (int i = 0; i < 8; ++i) p.serial |= static_cast<std::uint64_t>(byte(6 + i)) << (8 * i);
    return true;
}

}  // namespace table
