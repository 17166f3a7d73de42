/*
 * Finds out who is behind a proxied connection from its first bytes, in the text or the binary
 * form of the header. ParseProxyHeader picks the form, and its reader answers that more bytes are
 * needed, that they are bad and why, or how many to skip and which client they name. Nothing is
 * kept between calls: the caller gathers bytes and passes all of them again from the start. The
 * addresses of both forms go through AddressText, so that a client has one spelling.
 */
#include "server/proxy_header.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace server {

namespace {

constexpr std::string_view V1 = "PROXY ";
constexpr std::size_t V1Longest = 107;
constexpr char V2Signature[] = "\r\n\r\n\0\r\nQUIT\n";
// The length is given because the signature has a zero byte in it: a view made from the pointer
// alone would end after four bytes.
constexpr std::string_view V2(V2Signature, 12);

ProxyHeader Bad(std::string why)
{
    ProxyHeader h;
    h.status = ProxyHeader::Status::Bad;
    h.why = std::move(why);
    return h;
}

ProxyHeader Done(std::size_t length, std::string client)
{
    ProxyHeader h;
    h.status = ProxyHeader::Status::Done;
    h.length = length;
    h.client = std::move(client);
    return h;
}

// An address in the form the server counts it by: IPv4 dotted, IPv6 as
// inet_ntop writes it, an IPv4 address mapped into IPv6 as IPv4.
std::string AddressText(int family, const void* raw)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET6) {
        const auto* b = static_cast<const std::uint8_t*>(raw);
        static const std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(b, mapped, 12) == 0) return AddressText(AF_INET, b + 12);
    }
    return ::inet_ntop(family, raw, text, sizeof text) ? std::string(text) : std::string();
}

// "192.0.2.1" or "2001:db8::1", strictly; empty when it is neither.
std::string ParseAddress(std::string_view text, int family)
{
    // A text shorter than the buffer leaves a zero at its end, which inet_pton needs and a
    // string_view does not promise.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return {};
    char buffer[INET6_ADDRSTRLEN] = {};
    std::memcpy(buffer, text.data(), text.size());
    std::uint8_t raw[16];
    if (::inet_pton(family, buffer, raw) != 1) return {};
    return AddressText(family, raw);
}

bool Port(std::string_view text)
{
    // With five digits at most, v stays at or below 99999 and cannot overflow. "0" passes, "080"
    // does not.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v <= 65535;
}

// "PROXY TCP4 SRC DST SPORT DPORT\r\n", "PROXY TCP6 ...", "PROXY UNKNOWN ...\r\n".
ProxyHeader Version1(std::string_view bytes)
{
    // The search covers the first 107 bytes, line end included. Without an end there, a shorter
    // input is waited on and a longer one is bad.
    const std::size_t end = bytes.substr(0, V1Longest).find("\r\n");
    if (end == std::string_view::npos)
        return bytes.size() >= V1Longest ? Bad("a PROXY line longer than 107 bytes") : ProxyHeader{};
    // The caller has seen "PROXY " at the front, so end is at least 6 and the subtraction cannot
    // wrap.
    std::string_view line = bytes.substr(V1.size(), end - V1.size());
    std::string_view fields[5];
    std::size_t n = 0;
    while (!line.empty() && n < 5) {
        const std::size_t space = line.find(' ');
        fields[n++] = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    }
    // Whatever follows UNKNOWN is skipped unread, and no client is named.
    if (n >= 1 && fields[0] == "UNKNOWN") return Done(end + 2, {});
    if (n != 5 || !line.empty() || (fields[0] != "TCP4" && fields[0] != "TCP6"))
        return Bad("a PROXY line that is not TCP4, TCP6 or UNKNOWN with two addresses and two ports");
    const int family = fields[0] == "TCP4" ? AF_INET : AF_INET6;
    std::string client = ParseAddress(fields[1], family);
    if (client.empty() || ParseAddress(fields[2], family).empty() || !Port(fields[3]) || !Port(fields[4]))
        return Bad("a PROXY line with a bad address or port");
    return Done(end + 2, client);
}

// The binary header: the signature, version and command, family and
// protocol, the length of what follows, the addresses, any extensions.
ProxyHeader Version2(std::string_view bytes)
{
    if (bytes.size() < 16) return {};
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    if (byte(12) >> 4 != 2) return Bad("a PROXY header of an unknown version");
    const unsigned command = byte(12) & 0x0f, family = byte(13) >> 4, protocol = byte(13) & 0x0f;
    // High byte first: the bytes 1 and 44 make 256 + 44 = 300.
    const std::size_t length = std::size_t{byte(14)} << 8 | byte(15);
    // Tested before waiting for the rest, so that a header longer than the caller can hold is
    // refused at once. The length may be 520 at most.
    if (16 + length > MaxProxyHeader) return Bad("a PROXY header longer than the server takes");
    if (command > 1) return Bad("a PROXY header of an unknown command");
    if (bytes.size() < 16 + length) return {};
    // LOCAL: the proxy's own connection (a health check).
    if (command == 0) return Done(16 + length, {});
    if (family == 0 || family == 3) return Done(16 + length, {});  // nobody to name, or a local socket
    if (protocol != 1 || (family != 1 && family != 2)) return Bad("a PROXY header that is not of a TCP connection");
    // Two addresses and two ports: 4 + 4 + 2 + 2 for IPv4, 16 + 16 + 2 + 2 for IPv6. Bytes beyond
    // these are extensions, skipped by way of the length.
    const std::size_t needed = family == 1 ? 12 : 36;
    if (length < needed) return Bad("a PROXY header too short for its addresses");
    std::string client = AddressText(family == 1 ? AF_INET : AF_INET6, bytes.data() + 16);
    if (client.empty()) return Bad("a PROXY header with a bad address");
    return Done(16 + length, client);
}

}  // namespace

std::string CanonicalAddress(std::string_view text)
{
    std::string v4 = ParseAddress(text, AF_INET);
    return v4.empty() ? ParseAddress(text, AF_INET6) : v4;
}

ProxyHeader ParseProxyHeader(std::string_view bytes)
{
    // Only the bytes that have come are compared: "PRO" agrees with the text form so far and needs
    // more, and an empty input needs more as well.
    const std::size_t head = std::min(bytes.size(), V2.size());
    if (bytes.substr(0, head) == V2.substr(0, head)) return bytes.size() < V2.size() ? ProxyHeader{} : Version2(bytes);
    const std::size_t start = std::min(bytes.size(), V1.size());
    if (bytes.substr(0, start) == V1.substr(0, start))
        return bytes.size() < V1.size() ? ProxyHeader{} : Version1(bytes);
    return Bad("the connection does not begin with a PROXY header");
}

}  // namespace server
