/*
 * Turns the text of a WebSocket message into a typed ClientMessage, and separately checks a name
 * for the lobby. The parser goes from the general to the particular: size, then JSON, then the
 * type in "t", then the fields of that type, each branch taking no members but its own. A failure
 * puts its reason in why by way of Refuse and gives false. LobbyName works alone, from UTF-8 to
 * bytes of code page 437.
 */
#include "server/messages.h"

#include <nlohmann/json.hpp>

#include "ui/platform.h"

namespace server {

namespace {

using nlohmann::json;

// Gives false so that a caller can set the reason and give up in one return statement.
bool Refuse(std::string& why, std::string reason)
{
    why = std::move(reason);
    return false;
}

// The object's members, all of them known and of the right type.
bool OnlyMembers(const json& j, std::initializer_list<const char*> names)
{
    // Only strangers are noticed here, not gaps: {"t":"hello"} passes the list {"t", "token"}, so
    // a caller must still test that each member it needs is there.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* n : names) known = known || it.key() == n;
        if (!known) return false;
    }
    return true;
}

}  // namespace

bool ParseClientMessage(std::string_view text, ClientMessage& message, std::string& why)
{
    // A message used before is emptied first, or old keys would stay. After false it may be half
    // filled: keys [65, 300] leave kind Key and the code 65, so it is to be read only after true.
    message = ClientMessage{};
    if (text.size() > MaxClientMessage) return Refuse(why, "message too large");
    // The last argument turns exceptions off; bad text then gives a discarded value, tested next.
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Refuse(why, "not a JSON object");
    auto type = j.find("t");
    if (type == j.end() || !type->is_string()) return Refuse(why, "no message type");
    const std::string& t = type->get_ref<const std::string&>();
    if (t == "hello") {
        auto token = j.find("token");
        if (!OnlyMembers(j, {"t", "token"}) || token == j.end() || !token->is_string())
            return Refuse(why, "bad hello");
        const std::string& s = token->get_ref<const std::string&>();
        if (s.size() != 32 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Refuse(why, "bad token");
        message.kind = ClientMessage::Kind::Hello;
        message.token = s;
        return true;
    }
    if (t == "key") {
        auto keys = j.find("k");
        if (!OnlyMembers(j, {"t", "k"}) || keys == j.end() || !keys->is_array() || keys->empty() ||
            keys->size() > MaxKeysAMessage)
            return Refuse(why, "bad key message");
        message.kind = ClientMessage::Kind::Key;
        for (const json& k : *keys) {
            // The comparison is made in 64 bits before the narrowing: 256 is refused here, where
            // the cast alone would turn it into 0. Negative and fractional numbers fail the first
            // test.
            if (!k.is_number_unsigned() || k.get<std::uint64_t>() > 255) return Refuse(why, "bad key code");
            message.keys.push_back(static_cast<std::uint8_t>(k.get<std::uint64_t>()));
        }
        return true;
    }
    if (t == "name") {
        auto name = j.find("name");
        // The 64 counts bytes of UTF-8, not characters.
        if (!OnlyMembers(j, {"t", "name"}) || name == j.end() || !name->is_string() ||
            name->get_ref<const std::string&>().size() > 64)
            return Refuse(why, "bad name message");
        message.kind = ClientMessage::Kind::Name;
        message.name = name->get_ref<const std::string&>();
        return true;
    }
    if (t == "ping") {
        if (!OnlyMembers(j, {"t"})) return Refuse(why, "bad ping");
        message.kind = ClientMessage::Kind::Ping;
        return true;
    }
    if (t == "start") {
        if (!OnlyMembers(j, {"t"})) return Refuse(why, "bad start message");
        message.kind = ClientMessage::Kind::Start;
        return true;
    }
    if (t == "standin") {
        auto seat = j.find("seat"), on = j.find("on");
        if (!OnlyMembers(j, {"t", "seat", "on"}) || seat == j.end() || on == j.end() || !seat->is_number_unsigned() ||
            !on->is_boolean())
            return Refuse(why, "bad stand-in message");
        std::uint64_t s = seat->get<std::uint64_t>();
        if (s < 1 || s > 6) return Refuse(why, "bad seat");
        message.kind = ClientMessage::Kind::StandIn;
        message.seat = static_cast<int>(s);
        message.on = on->get<bool>();
        return true;
    }
    return Refuse(why, "unknown message type");
}

bool LobbyName(const std::string& utf8, std::string& cp437)
{
    cp437.clear();
    std::string bytes = Utf8ToCp437(utf8);
    // Characters outside code page 437 were dropped: such a name is refused
    // rather than changed.
    if (Cp437ToUtf8(bytes) != utf8) return false;
    // Counted after the conversion, so an accented letter of two bytes in UTF-8 is one here.
    if (bytes.empty() || bytes.size() > 3) return false;
    for (char c : bytes) {
        // A plain char may be signed, and the codes from 128 up would then compare as negative.
        auto b = static_cast<std::uint8_t>(c);
        bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      (b >= 128 && b <= 154) || (b >= 160 && b <= 165);
        if (!letter) return false;
        // The name is built while it is checked: "b-" is refused but leaves "B" in cp437.
        cp437.push_back(static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b));
    }
    return true;
}

}  // namespace server
