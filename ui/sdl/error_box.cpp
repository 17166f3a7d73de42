#include "ui/sdl/error_box.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string errorText;

// Each line is broken at its last blank that fits, else after its last slash
// that fits, else where it is full, never inside a character.
std::vector<std::string> Broken(std::string_view line)
{
    std::vector<std::string> parts;
    while (line.size() > MessageBoxWidth) {
        std::size_t cut = line.rfind(' ', MessageBoxWidth), skip = 1;
        if (cut == std::string_view::npos || cut == 0) {
            skip = 0;
            cut = line.rfind('/', MessageBoxWidth - 1);
            cut = cut == std::string_view::npos || cut == 0 ? MessageBoxWidth : cut + 1;
            while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) --cut;
        }
        parts.emplace_back(line.substr(0, cut));
        line.remove_prefix(cut + skip);
    }
    parts.emplace_back(line);
    return parts;
}

bool BoxWanted(int exitCode)
{
    if (exitCode == 0 || exitCode == 1 || errorText.empty()) return false;
    if (::isatty(STDERR_FILENO) == 1) return false;
    if (const char* no = std::getenv("VORNADELI_NO_MESSAGE_BOX"); no && *no) return false;
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && *driver) {
        const std::string drivers = driver;
        if (drivers.find("x11") == std::string::npos && drivers.find("wayland") == std::string::npos) return false;
    }
    return true;
}

}  // namespace

void NoteErrorText(std::string_view utf8) { errorText.append(utf8); }

std::string MessageBoxText(std::string_view text)
{
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::vector<std::vector<std::string>> lines;  // each line of the text, broken
    std::size_t total = 0;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(Broken(text.substr(from, end - from)));
        total += lines.back().size();
        from = end + 1;
    }
    std::vector<std::string> shown;
    if (total <= MessageBoxHeight) {
        for (const auto& line : lines) shown.insert(shown.end(), line.begin(), line.end());
    } else {
        // The first line (the reason before a usage), the note, and the last
        // lines that fit (the reason after lines of journals passed over).
        const std::vector<std::string>& head = lines.front();
        shown.assign(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(std::min(head.size(), MessageBoxHeight / 4)));
        shown.emplace_back("(lines left out here are on standard error)");
        const std::size_t room = MessageBoxHeight - shown.size();
        std::size_t first = lines.size(), count = 0;
        while (first > 1 && count + lines[first - 1].size() <= room) count += lines[--first].size();
        if (first == lines.size()) {  // the last line alone is too long: its end
            const std::vector<std::string>& last = lines.back();
            shown.insert(shown.end(), last.end() - static_cast<std::ptrdiff_t>(std::min(room, last.size())), last.end());
        } else {
            for (std::size_t i = first; i < lines.size(); ++i) shown.insert(shown.end(), lines[i].begin(), lines[i].end());
        }
    }
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) out += (i > 0 ? "\n" : "") + shown[i];
    return out;
}

void ShowErrorsWithoutTerminal(int exitCode)
{
    if (!BoxWanted(exitCode)) return;
    // Without a display to show it on, SDL says so and nothing else happens:
    // the text is on standard error already.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vornadeli", MessageBoxText(errorText).c_str(), nullptr);
}
