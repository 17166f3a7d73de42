// A compiled gettext catalogue (a .mo file) read by the game itself, in every
// build: every table and text is checked against the file's end before it is
// used, so that a damaged catalogue is refused instead of read out of bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The rule that picks a plural form for a number: the C expression of a
// catalogue's Plural-Forms header, such as "n != 1".
class PluralRule {
public:
    // The rule in the header's text; nothing when it cannot be read.
    static std::optional<PluralRule> Parse(std::string_view header);
    // English's and Swedish's rule, for a catalogue without the header.
    static PluralRule Germanic();
    // The index of the form for n, below Forms().
    std::size_t FormFor(std::uint64_t n) const;
    std::size_t Forms() const { return forms_; }

    struct Node {
        char op;          // 'n', '#' (a number), '!', '?', or a binary operator (see Evaluate)
        std::uint64_t value = 0;
        int a = -1, b = -1, c = -1;  // operands, as indices of nodes
    };

private:
    std::uint64_t Evaluate(int node, std::uint64_t n) const;
    std::size_t forms_ = 2;
    std::vector<Node> nodes_;
    int root_ = -1;
};

class MoCatalogue {
public:
    // The catalogue in the bytes of a .mo file; nothing when they are not
    // one, when a table or a text in it runs past the end, when a text is not
    // UTF-8 or when its plural rule cannot be read. why, when given, says
    // what is wrong.
    static std::optional<MoCatalogue> Parse(std::string_view bytes, std::string* why = nullptr);

    // The catalogue in a file, or that there is no such file, or why it is
    // refused (see LoadedCatalogue).
    static struct LoadedCatalogue Load(const std::string& path);
    // The catalogue in the file; nothing when it cannot be read or parsed.
    static std::optional<MoCatalogue> Read(const std::string& path);

    // The translation of a message id, or null when it has none. An id with
    // a context is the context, byte 4 and the id, as in the file.
    const std::string* Find(std::string_view id) const;
    // The form of a text with plural forms for the number n, or null when
    // the catalogue has no translation of it.
    const std::string* FindPlural(std::string_view id, std::uint64_t n) const;
    // Every translation of a text without plural forms, by id.
    const std::unordered_map<std::string, std::string>& Texts() const { return texts_; }
    // Every text with plural forms, by its singular id: the forms in order.
    const std::unordered_map<std::string, std::vector<std::string>>& Plurals() const { return plurals_; }

    // The largest catalogue read: far beyond any catalogue of the game's texts.
    static constexpr std::uint64_t MaxBytes = 8u << 20;

private:
    std::unordered_map<std::string, std::string> texts_;
    std::unordered_map<std::string, std::vector<std::string>> plurals_;
    PluralRule rule_ = PluralRule::Germanic();
};

// A catalogue file as read: the catalogue; or that there is no such file; or
// why the file is refused: not a regular file (a FIFO or a device, which is
// never read), unreadable, too large, or damaged.
struct LoadedCatalogue {
    std::optional<MoCatalogue> catalogue;
    bool missing = false;
    std::string problem;
};
