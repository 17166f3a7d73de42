/*
 * Reads compiled gettext catalogues into memory and looks up translated texts and plural forms in
 * them. Load takes the bytes from a regular file and hands them to Parse, which checks the tables
 * through Words and copies the texts out, so nothing refers to the file's bytes afterwards. The
 * entry with the empty id is the header; its Plural-Forms line goes through RuleParser into a
 * small tree of nodes, which FormFor evaluates for a number. A catalogue is taken whole or refused
 * with a reason, and lookups after that only read it.
 */
#include "ui/mo_catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint32_t Magic = 0x950412de;

// The file's 32-bit words in the byte order its magic number shows.
struct Words {
    // Only a view: the bytes must outlive this object and each text it returns.
    std::string_view bytes;
    bool swapped = false;

    std::optional<std::uint32_t> At(std::uint64_t offset) const
    {
        // The offset is 64 bits wide, so sums made from the file's 32-bit values cannot wrap round
        // and pass this check.
        if (offset + 4 > bytes.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // Through unsigned char first: where char is signed, a byte such as 0x95 would
            // otherwise set all the higher bits too.
            const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i]));
            // Unswapped, the first byte is the lowest: de 12 04 95 gives 0x950412de. Swapped, 95
            // 04 12 de gives the same value.
            v |= swapped ? b << (8 * (3 - i)) : b << (8 * i);
        }
        return v;
    }

    // Entry i of a table of (length, offset) pairs: the text it points at,
    // which must end with its NUL inside the file.
    std::optional<std::string_view> Text(std::uint32_t table, std::uint32_t i) const
    {
        const auto length = At(std::uint64_t{table} + 8ull * i), offset = At(std::uint64_t{table} + 8ull * i + 4);
        // The sum must lie below the size, not at it, because the NUL stands there: a text of 5
        // bytes at offset 95 needs a file of at least 101 bytes. The order matters, as the last
        // test reads the byte that the one before it has bounded.
        if (!length || !offset || std::uint64_t{*offset} + *length >= bytes.size() || bytes[*offset + *length] != '\0')
            return std::nullopt;
        return bytes.substr(*offset, *length);
    }
};

// Whether the bytes are well-formed UTF-8 (NULs between plural forms and
// the context's separator included).
bool IsUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The number of bytes that must follow this lead byte. Continuation bytes (0x80 to 0xbf),
        // 0xc0, 0xc1 and those above 0xf4 cannot begin a character and give -1.
        const int more = c < 0x80 ? 0 : c >= 0xc2 && c <= 0xdf ? 1 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : -1;
        // The last byte needed is at i + more: a three-byte character at 5 needs a size of at
        // least 8.
        if (more < 0 || i + static_cast<std::size_t>(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xc0) != 0x80) return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// Gives one part more than there are NULs, so the result is never empty: an empty text yields one
// empty part. FindPlural relies on this when it takes the front.
std::vector<std::string> SplitAtNul(std::string_view s)
{
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = s.find('\0', from);
        parts.emplace_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// ---- The plural rule's expression ------------------------------------------

// A recursive descent over the C operators a Plural-Forms header may use,
// lowest precedence first; the tree is kept shallow so that evaluating it
// stays far from the stack's end.
class RuleParser {
public:
    // Nodes are appended to the caller's vector, which must outlive the parser. The parsing
    // methods return a node's index there, or -1 on failure.
    RuleParser(std::string_view text, std::vector<PluralRule::Node>& nodes) : text_(text), nodes_(nodes) {}

    // Parses a condition with its optional "? :" and returns the root's index. The last branch is
    // again an Expression, so "a ? b : c ? d : e" groups to the right.
    int Expression(int depth = 0)
    {
        if (depth > MaxDepth) return Fail();
        const int condition = Binary(0, depth);
        if (condition < 0 || !Take("?")) return condition;
        const int then = Expression(depth + 1);
        if (then < 0 || !Take(":")) return Fail();
        const int otherwise = Expression(depth + 1);
        if (otherwise < 0) return Fail();
        return Add({'?', 0, condition, then, otherwise});
    }
    // Expression stops at the first thing it cannot use, so the caller must ask this to refuse
    // leftovers such as a stray ")".
    bool AtEnd()
    {
        Skip();
        return at_ == text_.size();
    }

private:
    // Limits the parser's own recursion. Each precedence level counts, so one pair of parentheses
    // costs 7: six steps down through Binary and one into Expression.
    static constexpr int MaxDepth = 200;
    // Limits the tree where the depth does not: "n+n+n+..." is parsed in a loop, yet each step
    // puts the tree so far under a new node, and Evaluate recurses down it.
    static constexpr std::size_t MaxNodes = 400;

    // Operators by precedence level: "||", "&&", equality, comparison,
    // addition, multiplication. Two-character operators are coded by one
    // letter in the tree.
    struct Op {
        const char* token;
        char code;
    };
    // Rows shorter than four are filled up with null tokens, which Binary skips. Within a row a
    // token must stand before any shorter one it begins with.
    static constexpr Op Levels[6][4] = {
        {{"||", 'o'}},
        {{"&&", 'a'}},
        {{"==", 'e'}, {"!=", 'd'}},
        {{"<=", 'l'}, {">=", 'g'}, {"<", '<'}, {">", '>'}},
        {{"+", '+'}, {"-", '-'}},
        {{"*", '*'}, {"/", '/'}, {"%", '%'}},
    };

    // Reads operands of the next tighter level and joins them from the left, so "n - 2 - 1"
    // becomes (n - 2) - 1. Level 6, past the table, is the unary level.
    int Binary(int level, int depth)
    {
        if (level == 6) return Unary(depth);
        int left = Binary(level + 1, depth + 1);
        while (left >= 0) {
            char code = 0;
            for (const Op& op : Levels[level])
                if (op.token && Peek(op.token)) {  // "<=" is tried before "<"
                    Take(op.token);
                    code = op.code;
                    break;
                }
            if (!code) break;
            const int right = Binary(level + 1, depth + 1);
            if (right < 0) return Fail();
            left = Add({code, 0, left, right});
        }
        return left;
    }

    int Unary(int depth)
    {
        if (depth > MaxDepth) return Fail();
        // "!=" is left alone here, as it is never a prefix; Binary takes it between two operands.
        if (Peek("!") && !Peek("!=")) {
            Take("!");
            const int operand = Unary(depth + 1);
            return operand < 0 ? Fail() : Add({'!', 0, operand});
        }
        if (Take("(")) {
            const int inner = Expression(depth + 1);
            return inner >= 0 && Take(")") ? inner : Fail();
        }
        if (Take("n")) return Add({'n'});
        Skip();
        if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            std::uint64_t value = 0;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                // Tested before the next digit is added, so a value can reach at most 1000000009,
                // far from overflowing 64 bits.
                if (value > 100000000) return Fail();
                value = value * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
            }
            return Add({'#', value});
        }
        return Fail();
    }

    void Skip()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n')) ++at_;
    }
    // Skips blanks for good even when the token does not match, so a failed Peek or Take may still
    // move the position, though never past a token.
    bool Peek(std::string_view token)
    {
        Skip();
        return text_.substr(at_, token.size()) == token;
    }
    bool Take(std::string_view token)
    {
        if (!Peek(token)) return false;
        at_ += token.size();
        return true;
    }
    int Add(PluralRule::Node node)
    {
        // Children are added before their parent, so a node refers only to smaller indices and the
        // tree has no cycles.
        if (nodes_.size() >= MaxNodes) return Fail();
        nodes_.push_back(node);
        return static_cast<int>(nodes_.size() - 1);
    }
    int Fail()
    {
        failed_ = true;
        return -1;
    }

    std::string_view text_;
    std::vector<PluralRule::Node>& nodes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// The value after "name=" in a header line such as "nplurals=2; plural=...;".
std::optional<std::string_view> Setting(std::string_view line, std::string_view name)
{
    // A name counts only at the start of a word and before "=". In "nplurals=2; plural=n != 1",
    // the search for "plural" first hits the inside of "nplurals", where an "n" precedes it, and
    // goes on to the second, giving "n != 1".
    for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        const bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == ';' || line[at - 1] == '\t';
        std::size_t after = at + name.size();
        while (after < line.size() && line[after] == ' ') ++after;
        if (starts && after < line.size() && line[after] == '=') {
            const std::size_t from = after + 1;
            const std::size_t end = line.find(';', from);
            return line.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        }
    }
    return std::nullopt;
}

}  // namespace

PluralRule PluralRule::Germanic()
{
    PluralRule rule;
    rule.forms_ = 2;
    // The tree of "n != 1": node 0 is n, node 1 the number 1, node 2 compares them. So 1 takes
    // form 0, and 0 or 5 takes form 1.
    rule.nodes_ = {{'n'}, {'#', 1}, {'d', 0, 0, 1}};
    rule.root_ = 2;
    return rule;
}

std::optional<PluralRule> PluralRule::Parse(std::string_view header)
{
    std::string_view line;
    for (std::size_t from = 0; from < header.size();) {
        const std::size_t end = std::min(header.find('\n', from), header.size());
        const std::string_view candidate = header.substr(from, end - from);
        // The prefix is 13 characters long, colon included. When several lines carry it, the last
        // one counts.
        if (candidate.substr(0, 13) == "Plural-Forms:") line = candidate.substr(13);
        from = end + 1;
    }
    // A header that names no rule is accepted with the default; one whose rule cannot be read is
    // refused below.
    if (line.empty()) return Germanic();
    const auto count = Setting(line, "nplurals"), expression = Setting(line, "plural");
    if (!count || !expression) return std::nullopt;
    std::size_t forms = 0;
    std::size_t digits = 0;
    for (char c : *count) {
        if (c == ' ') continue;
        // At most three digits, so the sum stays below 1000 whatever the header holds.
        if (c < '0' || c > '9' || ++digits > 3) return std::nullopt;
        forms = forms * 10 + static_cast<std::size_t>(c - '0');
    }
    if (forms < 1 || forms > 100) return std::nullopt;
    PluralRule rule;
    rule.forms_ = forms;
    RuleParser parser(*expression, rule.nodes_);
    rule.root_ = parser.Expression();
    if (rule.root_ < 0 || !parser.AtEnd()) return std::nullopt;
    return rule;
}

// Walks the tree with unsigned 64-bit arithmetic; comparisons and logic give 0 or 1. The
// conditional and the logical operators return early, so only the operands they need are
// evaluated.
std::uint64_t PluralRule::Evaluate(int node, std::uint64_t n) const
{
    const Node& x = nodes_[static_cast<std::size_t>(node)];
    switch (x.op) {
    case 'n': return n;
    case '#': return x.value;
    case '!': return !Evaluate(x.a, n);
    case '?': return Evaluate(x.a, n) ? Evaluate(x.b, n) : Evaluate(x.c, n);
    case 'o': return Evaluate(x.a, n) || Evaluate(x.b, n);
    case 'a': return Evaluate(x.a, n) && Evaluate(x.b, n);
    default: break;
    }
    const std::uint64_t a = Evaluate(x.a, n), b = Evaluate(x.b, n);
    switch (x.op) {
    case 'e': return a == b;
    case 'd': return a != b;
    case 'l': return a <= b;
    case 'g': return a >= b;
    case '<': return a < b;
    case '>': return a > b;
    case '+': return a + b;
    // Wraps below zero: 0 - 1 is the largest 64-bit value. As a final result that is beyond the
    // number of forms, and FormFor turns it into 0.
    case '-': return a - b;
    case '*': return a * b;
    case '/': return b == 0 ? 0 : a / b;  // a rule that divides by zero picks the first form
    case '%': return b == 0 ? 0 : a % b;
    default: return 0;
    }
}

// The result is always below forms_: a rule that yields 3 with only 2 forms gives form 0.
std::size_t PluralRule::FormFor(std::uint64_t n) const
{
    const std::uint64_t form = root_ < 0 ? 0 : Evaluate(root_, n);
    return form < forms_ ? static_cast<std::size_t>(form) : 0;
}

// Refuses the whole catalogue at the first damage and puts the reason in why, which may be null.
std::optional<MoCatalogue> MoCatalogue::Parse(std::string_view bytes, std::string* why)
{
    const auto refuse = [&](const char* reason) -> std::optional<MoCatalogue> {
        if (why) *why = reason;
        return std::nullopt;
    };
    Words w{bytes};
    auto magic = w.At(0);
    // A mismatch may only mean the other byte order, so the word is read once more swapped; if it
    // matches then, w stays swapped for all later reads.
    if (magic && *magic != Magic) {
        w.swapped = true;
        magic = w.At(0);
    }
    if (!magic || *magic != Magic) return refuse("not a compiled catalogue");
    const auto revision = w.At(4), count = w.At(8), originals = w.At(12), translations = w.At(16);
    if (!revision || !count || !originals || !translations) return refuse("cut short");
    // The upper half is the major revision: 0 and 1 are accepted with any minor one, while
    // 0x00020000 gives 2 and is refused.
    if ((*revision >> 16) > 1) return refuse("a catalogue of an unknown revision");
    // The hash table is not used here, but gettext's own reader trusts it:
    // a file whose table runs past its end, or points past the texts, is
    // damaged.
    const auto hashSize = w.At(20), hashTable = w.At(24);
    if (!hashSize || !hashTable) return refuse("cut short");
    if (*hashSize > 0 && std::uint64_t{*hashTable} + 4ull * *hashSize > bytes.size())
        return refuse("its hash table runs past the file's end");
    // The check above has shown the table to lie inside the file, so At always has a value here.
    // An entry may equal the count, since entries number the texts from 1 and 0 marks a free slot.
    for (std::uint32_t i = 0; i < *hashSize; ++i)
        if (*w.At(std::uint64_t{*hashTable} + 4ull * i) > *count) return refuse("its hash table points past the texts");
    MoCatalogue catalogue;
    // The count is not checked beforehand: one too large for the file ends at the first entry
    // whose table words or text lie outside it.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto id = w.Text(*originals, i), text = w.Text(*translations, i);
        if (!id || !text) return refuse("a table or a text runs past the file's end");
        if (!IsUtf8(*id) || !IsUtf8(*text)) return refuse("a text that is not UTF-8");
        if (id->empty()) {  // the header
            const std::optional<PluralRule> rule = PluralRule::Parse(*text);
            if (!rule) return refuse("a plural rule (Plural-Forms) that cannot be read");
            catalogue.rule_ = *rule;
            continue;
        }
        // A plural entry's id holds singular and plural with a NUL between; "file", NUL, "files"
        // is stored under "file" alone, with its translations split into forms.
        if (const std::size_t nul = id->find('\0'); nul != std::string_view::npos)
            catalogue.plurals_.emplace(std::string(id->substr(0, nul)), SplitAtNul(*text));
        else
            catalogue.texts_.emplace(std::string(*id), std::string(*text));
    }
    return catalogue;
}

// Sets exactly one outcome: missing when there is no such file, a problem text when it cannot be
// used, or the catalogue.
LoadedCatalogue MoCatalogue::Load(const std::string& path)
{
    LoadedCatalogue loaded;
    // Opened without waiting, so that a FIFO in the catalogue's place cannot
    // hold the program up; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            loaded.missing = true;
        else
            loaded.problem = std::string("cannot be opened: ") + std::strerror(errno);
        return loaded;
    }
    struct stat info {};
    std::string bytes;
    if (::fstat(fd, &info) != 0) {
        loaded.problem = std::string("cannot be read: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        loaded.problem = S_ISFIFO(info.st_mode) ? "is a FIFO, not a regular file"
                         : S_ISDIR(info.st_mode) ? "is a folder, not a regular file"
                                                 : "is not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > MaxBytes) {
        loaded.problem = "is too large to be a catalogue (" + std::to_string(info.st_size) + " bytes)";
    } else {
        char buffer[8192];
        // The size is checked again while reading, because the file may grow after fstat; the loop
        // stops at most one buffer past MaxBytes.
        while (bytes.size() <= MaxBytes) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                loaded.problem = std::string("cannot be read: ") + std::strerror(errno);
                break;
            }
            if (n == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        if (loaded.problem.empty() && bytes.size() > MaxBytes) loaded.problem = "is too large to be a catalogue";
    }
    ::close(fd);
    if (!loaded.problem.empty()) return loaded;
    std::string why;
    // The texts are copied into the catalogue, so bytes may go when this returns.
    loaded.catalogue = Parse(bytes, &why);
    if (!loaded.catalogue) loaded.problem = "is damaged: " + why;
    return loaded;
}

std::optional<MoCatalogue> MoCatalogue::Read(const std::string& path) { return Load(path).catalogue; }

// Returns null for an unknown id. The pointer leads into the catalogue and must not outlive it.
const std::string* MoCatalogue::Find(std::string_view id) const
{
    const auto it = texts_.find(std::string(id));
    return it == texts_.end() ? nullptr : &it->second;
}

// An id without plural forms falls back to its plain text, and to null when there is none either.
const std::string* MoCatalogue::FindPlural(std::string_view id, std::uint64_t n) const
{
    const auto it = plurals_.find(std::string(id));
    if (it == plurals_.end()) return Find(id);
    const std::size_t form = rule_.FormFor(n);
    // A translation may hold fewer forms than the header promises; its first form then stands in.
    return form < it->second.size() ? &it->second[form] : &it->second.front();
}
