// libFuzzer target for what a page may say to the table server: any bytes
// into the message parser and the lobby's names; whatever is taken must be
// a message the tables can act on, and nothing may crash or hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/messages.h"

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    server::ClientMessage m;
    std::string why;
    if (server::ParseClientMessage(text, m, why)) {
        Check(size <= server::MaxClientMessage);
        using Kind = server::ClientMessage::Kind;
        if (m.kind == Kind::Hello)
            Check(m.token.size() == 32 && m.token.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos);
        if (m.kind == Kind::Key) Check(!m.keys.empty() && m.keys.size() <= server::MaxKeysAMessage);
        if (m.kind == Kind::StandIn) Check(m.seat >= 1 && m.seat <= 6);
        if (m.kind == Kind::Name) {
            std::string name;
            if (server::LobbyName(m.name, name)) {
                Check(!name.empty() && name.size() <= 3);
                for (char c : name) Check(static_cast<std::uint8_t>(c) > 32 && !(c >= 'a' && c <= 'z'));
            }
        }
    } else {
        Check(!why.empty());
    }
    std::string name;
    if (server::LobbyName(std::string(text), name)) Check(name.size() >= 1 && name.size() <= 3);
    return 0;
}
