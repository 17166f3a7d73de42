// A table's keys: random tokens of 128 bits. The server keeps only their
// SHA-256 digests, and the seats' and the spectators' tokens follow from the
// host's (HMAC-SHA-256), so that the host's page can be given its invite
// links again without any token kept in the clear.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

using Token = std::array<std::uint8_t, 16>;
using Digest = std::array<std::uint8_t, 32>;

Token RandomToken();
// Random bytes as lower-case hexadecimal, twice as many characters.
std::string RandomHex(std::size_t bytes);
std::string Hex(const std::uint8_t* data, std::size_t size);
inline std::string Hex(const Token& t) { return Hex(t.data(), t.size()); }
inline std::string Hex(const Digest& d) { return Hex(d.data(), d.size()); }
// 32 hexadecimal characters, either case; false for anything else.
bool ParseToken(std::string_view text, Token& token);
bool ParseDigest(std::string_view text, Digest& digest);

Digest HashToken(const Token& token);
// The token of a seat ("seat 3") or of the spectators, from the host's.
Token DeriveToken(const Token& host, std::string_view purpose);
// Compares in a time that does not depend on where the two differ.
bool SameDigest(const Digest& a, const Digest& b);

}  // namespace server
