#include "ui/translate.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/backend.h"
#include "ui/mo_catalogue.h"
#include "ui/platform.h"

namespace fs = std::filesystem;

namespace {

bool chosen = false;
// The catalogue of the language chosen, where there is one.
std::optional<MoCatalogue> catalogue;
// The lines of the last choice that passed over a catalogue, so that choosing
// again with nothing changed (a game resumed a second time) says them once.
std::string lastReport;
std::optional<std::string> pinnedYes;

// The game asks for the same few hundred texts over and over (every line of
// every menu in every turn): each is looked up and turned into code page 437
// once for the language chosen.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> translatedTexts;
constexpr std::size_t MostTextsKept = 4096;

constexpr const char* Domain = "vornadeli";
// The language of the message ids: it needs no catalogue.
constexpr std::string_view OwnLanguage = "sv";

// Where the catalogues are: in the browser, built into the page; elsewhere
// beside the program in the build tree (locale/), then in the tree the
// program was installed into (bin/../share/locale), so that an unpacked tree
// works wherever it stands, then the installed folder.
std::string CatalogueFolder()
{
#ifdef __EMSCRIPTEN__
    return "/locale";
#else
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path built = self.parent_path() / "locale";
        if (fs::is_directory(built, ec)) return built.string();
        const fs::path shared = self.parent_path().parent_path() / "share" / "locale";
        if (fs::is_directory(shared, ec)) return shared.string();
    }
#ifdef VORNADELI_LOCALEDIR
    return VORNADELI_LOCALEDIR;
#else
    return "/usr/share/locale";
#endif
#endif
}

bool IsPlainLocale(std::string_view name) { return name == "C" || name == "POSIX"; }

// The name of the messages' locale. Where it is only the default "C" (no
// LC_ALL, LC_MESSAGES or LANG) or the one named is not installed, C.UTF-8,
// the same locale in all but name, takes its place, so that LANGUAGE=en works
// on a system without any locale installed; a "C" chosen on purpose keeps the
// game untranslated, as gettext does. Only the messages' category follows the
// environment: numbers, the character classes and everything else stay.
std::string MessagesLocale()
{
    bool onPurpose = false;
    std::string named;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) {
            if (!onPurpose) named = value;
            onPurpose = true;
        }
#ifdef __EMSCRIPTEN__
    // The page names the language it wants; there is nothing to install.
    return onPurpose ? named : "C.UTF-8";
#else
    const char* set = std::setlocale(LC_MESSAGES, "");
    const std::string locale = set ? set : "";
    if (!set || (IsPlainLocale(locale) && !onPurpose)) {
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        return "C.UTF-8";
    }
    return locale;
#endif
}

// The names a catalogue of one listed language may have, as gettext tries
// them: "de_AT.UTF-8@euro" as de_AT@euro, de_AT, de@euro, de.
std::vector<std::string> Variants(const std::string& entry)
{
    const std::size_t at = entry.find('@');
    const std::string modifier = at == std::string::npos ? "" : entry.substr(at);
    const std::string base = entry.substr(0, std::min(entry.find('.'), at));
    const std::string language = base.substr(0, base.find('_'));
    std::vector<std::string> names;
    for (const std::string& name : {base + modifier, base, language + modifier, language})
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

const char* Lookup(const char* message)
{
    if (!chosen) ChooseLanguage();
    if (catalogue)
        if (const std::string* text = catalogue->Find(message)) return text->c_str();
    return message;
}

const char* LookupPlural(const char* singular, const char* plural, long long n)
{
    if (!chosen) ChooseLanguage();
    const std::uint64_t count = n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
    if (catalogue)
        if (const std::string* text = catalogue->FindPlural(singular, count)) return text->c_str();
    return count == 1 ? singular : plural;
}

// Each "%d" or "%s" replaced by the next value: the text from the catalogue
// is never handed to printf.
std::string Fill(const std::string& text, const std::vector<std::string>& values)
{
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 's') &&
            next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

void ChooseLanguage()
{
    chosen = true;
    catalogue.reset();
    translatedTexts.clear();
    const std::string locale = MessagesLocale();
    std::string report;
    if (!IsPlainLocale(locale)) {
        std::string list = locale;
        if (const char* language = std::getenv("LANGUAGE"); language && *language) list = language;
        const std::string folder = CatalogueFolder();
        for (std::size_t from = 0; from <= list.size() && !catalogue;) {
            const std::size_t to = std::min(list.find(':', from), list.size());
            const std::string entry = list.substr(from, to - from);
            from = to + 1;
            const std::vector<std::string> names = Variants(entry);
            if (names.empty()) continue;
            // "C" in the list is the untranslated game, as is Swedish.
            if (IsPlainLocale(names.back())) break;
            // A name that could leave the catalogues' folder is no language.
            if (entry.find('/') != std::string::npos || names.back() == "..") continue;
            for (const std::string& name : names) {
                const std::string path = folder + "/" + name + "/LC_MESSAGES/" + Domain + ".mo";
                LoadedCatalogue loaded = MoCatalogue::Load(path);
                if (loaded.catalogue) {
                    catalogue = std::move(loaded.catalogue);
                    break;
                }
                if (!loaded.missing)
                    report += "vornadeli: catalogue " + path + " " + loaded.problem + "; the game goes on without it\n";
            }
            if (names.back() == OwnLanguage) break;
        }
    }
    if (!report.empty() && report != lastReport) BackendErrorOut(report);
    lastReport = report;
}

std::string Tr(const char* message)
{
    if (!chosen) ChooseLanguage();
    const std::string_view key(message);
    if (auto found = translatedTexts.find(key); found != translatedTexts.end()) return found->second;
    if (translatedTexts.size() >= MostTextsKept) translatedTexts.clear();
    return translatedTexts.emplace(key, Utf8ToCp437(Lookup(message))).first->second;
}

std::string Tr(const char* message, std::initializer_list<long long> numbers)
{
    std::vector<std::string> figures;
    for (long long n : numbers) figures.push_back(Str(n));
    return Fill(Tr(message), figures);
}

std::string TrPlural(const char* singular, const char* plural, long long n)
{
    return Fill(Utf8ToCp437(LookupPlural(singular, plural, n)), {Str(n)});
}

std::string TrContext(const char* context, const char* message)
{
    if (!chosen) ChooseLanguage();
    if (catalogue)
        if (const std::string* text = catalogue->Find(std::string(context) + '\x04' + message))
            return Utf8ToCp437(*text);
    return Utf8ToCp437(message);
}

std::string TrUtf8(const char* message, std::initializer_list<std::string_view> values)
{
    return Fill(Lookup(message), std::vector<std::string>(values.begin(), values.end()));
}

std::string TrUtf8Plural(const char* singular, const char* plural, long long n,
                         std::initializer_list<std::string_view> values)
{
    return Fill(LookupPlural(singular, plural, n), std::vector<std::string>(values.begin(), values.end()));
}

bool Translated(const char* message) { return Lookup(message) != message; }

std::string LanguageYesLetter()
{
    // TRANSLATORS: the letter of the key that answers yes to "Vill du flytta
    // mer (J/N) ?", one letter A to Z, as that question shows it. J answers
    // yes in every language as well.
    std::string letter = TrContext("yes key", "J");
    if (letter.size() != 1) return {};
    const char c = static_cast<char>(UpCase(static_cast<std::uint8_t>(letter[0])));
    if (c < 'A' || c > 'Z' || c == 'J') return {};
    return std::string(1, c);
}

std::string YesLetter() { return pinnedYes ? *pinnedYes : LanguageYesLetter(); }

void PinYesLetter(std::optional<std::string> letter) { pinnedYes = std::move(letter); }
