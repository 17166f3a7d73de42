// The PROXY protocol header (versions 1 and 2) that a load balancer such as
// HAProxy puts before everything else on a connection it opens to a server,
// naming the client it came from. The server reads it only on connections
// from the proxies it is told to trust; from anyone else it would be a lie.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// The longest header of either version the server takes: version 1 is at
// most 107 bytes; version 2 is 16 bytes and its addresses, with room for the
// extensions (TLVs) a proxy may add.
inline constexpr std::size_t MaxProxyHeader = 536;

struct ProxyHeader {
    enum class Status { NeedMore, Bad, Done } status = Status::NeedMore;
    std::size_t length = 0;  // Done: the bytes of the header, which the request follows
    std::string client;      // Done: the client's address; empty for the proxy's own
                             // connections (its health checks), which name nobody
    std::string why;         // Bad: the reason
};

// Reads a header from the first bytes of a connection; NeedMore while they
// could still begin one.
ProxyHeader ParseProxyHeader(std::string_view bytes);

// An IPv4 or IPv6 address in the one form the server counts addresses by
// (an IPv4 address mapped into IPv6 as IPv4); empty when it is none.
std::string CanonicalAddress(std::string_view text);

}  // namespace server
