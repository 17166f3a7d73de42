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

// SDL's box is as wide as its longest line and as tall as all its lines,
// and breaks none: a line longer than the screen is wide (a deep path, a
// print command's own complaint) would run off both sides of it, and many
// lines (a --resume that passes over many journals) off its bottom, with the
// last line, the one that says why the game stopped, and the box's button.
// Each line is broken at its last blank that fits, else after its last slash
// that fits, else where it is full, never inside a character, so that no
// line is longer than Width bytes. Then the text's last lines that fit in
// Height lines so broken are shown (of a last line too long for them alone,
// its end), after a line saying that earlier ones are on standard error.
constexpr std::size_t Width = 72, Height = 20;

std::vector<std::string> Broken(std::string_view line)
{
    std::vector<std::string> parts;
    while (line.size() > Width) {
        std::size_t cut = line.rfind(' ', Width), skip = 1;
        if (cut == std::string_view::npos || cut == 0) {
            skip = 0;
            cut = line.rfind('/', Width - 1);
            cut = cut == std::string_view::npos || cut == 0 ? Width : cut + 1;
            while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) --cut;
        }
        parts.emplace_back(line.substr(0, cut));
        line.remove_prefix(cut + skip);
    }
    parts.emplace_back(line);
    return parts;
}

std::string Shown(std::string_view text)
{
    std::vector<std::vector<std::string>> lines;  // each line of the text, broken
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(Broken(text.substr(from, end - from)));
        from = end + 1;
    }
    // The last lines that fit, with room for the note while lines stay out.
    std::size_t first = lines.size(), count = 0;
    while (first > 0 && count + lines[first - 1].size() <= (first > 1 ? Height - 1 : Height))
        count += lines[--first].size();
    std::vector<std::string> shown;
    if (first == lines.size()) {  // the last line alone is too long: its end
        shown.assign(lines.back().end() - static_cast<std::ptrdiff_t>(Height - 1), lines.back().end());
    } else {
        for (std::size_t i = first; i < lines.size(); ++i) shown.insert(shown.end(), lines[i].begin(), lines[i].end());
    }
    if (first > 0) shown.insert(shown.begin(), "(earlier lines on standard error)");
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) out += (i > 0 ? "\n" : "") + shown[i];
    return out;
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

void ShowErrorsWithoutTerminal(int exitCode)
{
    if (!BoxWanted(exitCode)) return;
    std::string text = errorText;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Without a display to show it on, SDL says so and nothing else happens:
    // the text is on standard error already.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vornadeli", Shown(text).c_str(), nullptr);
}
