// A compiled gettext catalogue (a .mo file) read by the game itself, for a
// platform whose C library has no gettext that can be used (the browser).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class MoCatalogue {
public:
    // The catalogue in the bytes of a .mo file; nothing when they are not
    // one, or when a table or a text in it runs past the end.
    static std::optional<MoCatalogue> Parse(std::string_view bytes);
    // The catalogue in the file; nothing when it cannot be read or parsed.
    static std::optional<MoCatalogue> Read(const std::string& path);
    // The translation of a message id, or null when it has none.
    const std::string* Find(std::string_view id) const;
    const std::unordered_map<std::string, std::string>& Texts() const { return texts_; }

private:
    std::unordered_map<std::string, std::string> texts_;
};
