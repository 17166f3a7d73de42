#include "ui/translate.h"

// The browser build's C library has no gettext that finds catalogues: there
// the game reads the catalogues built into the page itself.
#if __has_include(<libintl.h>) && !defined(__EMSCRIPTEN__)
#include <libintl.h>
#define VORNADELI_GETTEXT 1
#endif

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/mo_catalogue.h"
#include "ui/platform.h"

namespace fs = std::filesystem;

namespace {

bool chosen = false;

// The game asks for the same few hundred texts over and over (every line of
// every menu in every turn): each is looked up and turned into code page 437
// once for the language chosen.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> translatedTexts;
constexpr std::size_t MostTextsKept = 4096;

#ifdef VORNADELI_GETTEXT
constexpr const char* Domain = "vornadeli";

// The catalogues beside the program in the build tree (locale/), then in
// the tree the program was installed into (bin/../share/locale), so that an
// unpacked tree works wherever it stands, then the installed folder.
std::string CatalogueFolder()
{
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
}
#endif

#ifndef VORNADELI_GETTEXT
// The catalogue of the language chosen, where there is one.
std::optional<MoCatalogue> catalogue;

#ifdef __EMSCRIPTEN__
constexpr const char* OwnCatalogues = "/locale";  // built into the page
#elif defined(VORNADELI_LOCALEDIR)
constexpr const char* OwnCatalogues = VORNADELI_LOCALEDIR;
#else
constexpr const char* OwnCatalogues = "/usr/share/locale";
#endif

// The languages asked for, as gettext takes them: the list in LANGUAGE, or
// else the messages' locale (LC_ALL, LC_MESSAGES, LANG); none in the "C"
// locale. "en_GB.UTF-8" is tried as en_GB, then as en.
std::vector<std::string> LanguagesAsked()
{
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) {
            locale = value;
            break;
        }
    const auto bare = [](std::string name) { return name.substr(0, name.find_first_of(".@")); };
    if (locale.empty() || bare(locale) == "C" || bare(locale) == "POSIX") return {};
    std::string list = locale;
    if (const char* language = std::getenv("LANGUAGE"); language && *language) list = language;
    std::vector<std::string> asked;
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t to = std::min(list.find(':', from), list.size());
        const std::string name = bare(list.substr(from, to - from));
        if (!name.empty()) {
            asked.push_back(name);
            if (const std::size_t cut = name.find('_'); cut != std::string::npos) asked.push_back(name.substr(0, cut));
        }
        from = to + 1;
    }
    return asked;
}
#endif

const char* Lookup(const char* message)
{
    if (!chosen) ChooseLanguage();
#ifdef VORNADELI_GETTEXT
    return dgettext(Domain, message);
#else
    if (catalogue)
        if (const std::string* text = catalogue->Find(message)) return text->c_str();
    return message;
#endif
}

}  // namespace

void ChooseLanguage()
{
    // Only the messages' category follows the environment: numbers, the
    // character classes and everything else stay as they are. gettext
    // ignores LANGUAGE in the plain "C" locale. Where that locale is only
    // the default (no LC_ALL, LC_MESSAGES or LANG) or the one named is not
    // installed, C.UTF-8, the same locale in all but name, takes its place,
    // so that LANGUAGE=en works on a system without any locale installed; a
    // "C" chosen on purpose keeps the game untranslated.
#ifdef VORNADELI_GETTEXT
    const char* locale = std::setlocale(LC_MESSAGES, "");
    bool chosenOnPurpose = false;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) chosenOnPurpose = true;
    const bool plain = locale && (std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0);
    if (!locale || (plain && !chosenOnPurpose)) std::setlocale(LC_MESSAGES, "C.UTF-8");
    bindtextdomain(Domain, CatalogueFolder().c_str());
    bind_textdomain_codeset(Domain, "UTF-8");
#else
    catalogue.reset();
    for (const std::string& language : LanguagesAsked()) {
        // A name that could leave the catalogues' folder is no language.
        if (language.find('/') != std::string::npos || language == "..") continue;
        catalogue = MoCatalogue::Read(std::string(OwnCatalogues) + "/" + language + "/LC_MESSAGES/vornadeli.mo");
        if (catalogue) break;
    }
#endif
    translatedTexts.clear();
    chosen = true;
}

namespace {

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

std::string TrUtf8(const char* message, std::initializer_list<std::string_view> values)
{
    return Fill(Lookup(message), std::vector<std::string>(values.begin(), values.end()));
}

bool Translated(const char* message) { return Lookup(message) != message; }
