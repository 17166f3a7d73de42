#include "ui/mo_catalogue.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

constexpr std::uint32_t Magic = 0x950412de;

// The file's 32-bit words in the byte order its magic number shows.
struct Words {
    std::string_view bytes;
    bool swapped = false;

    std::optional<std::uint32_t> At(std::uint64_t offset) const
    {
        if (offset + 4 > bytes.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i]));
            v |= swapped ? b << (8 * (3 - i)) : b << (8 * i);
        }
        return v;
    }

    // Entry i of a table of (length, offset) pairs: the text it points at,
    // which must end with its NUL inside the file.
    std::optional<std::string_view> Text(std::uint32_t table, std::uint32_t i) const
    {
        const auto length = At(std::uint64_t{table} + 8ull * i), offset = At(std::uint64_t{table} + 8ull * i + 4);
        if (!length || !offset || std::uint64_t{*offset} + *length >= bytes.size() || bytes[*offset + *length] != '\0')
            return std::nullopt;
        return bytes.substr(*offset, *length);
    }
};

}  // namespace

std::optional<MoCatalogue> MoCatalogue::Parse(std::string_view bytes)
{
    Words w{bytes};
    auto magic = w.At(0);
    if (magic && *magic != Magic) {
        w.swapped = true;
        magic = w.At(0);
    }
    const auto revision = w.At(4), count = w.At(8), originals = w.At(12), translations = w.At(16);
    if (!magic || *magic != Magic || !revision || (*revision >> 16) > 1 || !count || !originals || !translations)
        return std::nullopt;
    MoCatalogue catalogue;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto id = w.Text(*originals, i), text = w.Text(*translations, i);
        if (!id || !text) return std::nullopt;
        // The header (the empty id) and entries with a context or plural
        // forms are not texts this game looks up.
        if (id->empty() || id->find('\0') != std::string_view::npos || id->find('\x04') != std::string_view::npos)
            continue;
        catalogue.texts_.emplace(std::string(*id), std::string(*text));
    }
    return catalogue;
}

std::optional<MoCatalogue> MoCatalogue::Read(const std::string& path)
{
    // C's stdio rather than a stream: the browser build stays without the
    // stream library's locale machinery.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) bytes.append(buffer, n);
    if (std::ferror(in.get())) return std::nullopt;
    return Parse(bytes);
}

const std::string* MoCatalogue::Find(std::string_view id) const
{
    const auto it = texts_.find(std::string(id));
    return it == texts_.end() ? nullptr : &it->second;
}
