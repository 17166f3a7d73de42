/*
 * Makes tokens, turns them into hex text and back, and reduces them to digests for comparison.
 * Random bytes come from the kernel through Fill, and ParseHex reads text back, with the array's
 * size fixing the length it accepts. HashToken gives the digests that SameDigest compares. Nothing
 * is stored here, so derived tokens are computed anew on each call.
 */
#include "server/tokens.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace server {

namespace {

void Fill(std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // The kernel may give fewer bytes than asked, so each round continues at data + done; a
        // signal only repeats the call.
        ssize_t n = ::getrandom(data + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no random bytes from the system");
        done += static_cast<std::size_t>(n);
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <std::size_t N>
bool ParseHex(std::string_view text, std::array<std::uint8_t, N>& out)
{
    // Checked first so that every index below stays in range. A bad digit further on leaves out
    // partly written.
    if (text.size() != 2 * N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "7f" gives 7 * 16 + 15 = 127.
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

Token RandomToken()
{
    Token t;
    Fill(t.data(), t.size());
    return t;
}

std::string RandomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    Fill(reinterpret_cast<std::uint8_t*>(raw.data()), raw.size());
    return Hex(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
}

std::string Hex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 15]);
    }
    return s;
}

bool ParseToken(std::string_view text, Token& token) { return ParseHex(text, token); }
bool ParseDigest(std::string_view text, Digest& digest) { return ParseHex(text, digest); }

Digest HashToken(const Token& token)
{
    Digest d;
    SHA256(token.data(), token.size(), d.data());
    return d;
}

// The same host and purpose give the same token, so rewording a purpose changes the token it
// yields.
Token DeriveToken(const Token& host, std::string_view purpose)
{
    std::uint8_t mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), host.data(), static_cast<int>(host.size()), reinterpret_cast<const unsigned char*>(purpose.data()),
         purpose.size(), mac, &length);
    Token t;
    // SHA-256 fills 32 bytes of mac; the token is the first 16.
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = mac[i];
    // Unlike a plain memset, this wipe is not optimised away.
    OPENSSL_cleanse(mac, sizeof mac);
    return t;
}

bool SameDigest(const Digest& a, const Digest& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

}  // namespace server
