#include "ui/sdl/error_box.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string errorText;

// SDL's box is as wide as its longest line and breaks none: a line longer
// than the screen is wide (a deep path, a print command's own complaint)
// would run off both sides of it. Each line is broken at its last blank that
// fits, else after its last slash that fits, else where it is full, never
// inside a character, so that no line is longer than Width bytes.
constexpr std::size_t Width = 72;

std::string Wrapped(std::string_view text)
{
    std::string out;
    for (std::size_t from = 0;;) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        std::string_view line = text.substr(from, end - from);
        while (line.size() > Width) {
            std::size_t cut = line.rfind(' ', Width), skip = 1;
            if (cut == std::string_view::npos || cut == 0) {
                skip = 0;
                cut = line.rfind('/', Width - 1);
                cut = cut == std::string_view::npos || cut == 0 ? Width : cut + 1;
                while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) --cut;
            }
            out.append(line.substr(0, cut)).append("\n");
            line.remove_prefix(cut + skip);
        }
        out.append(line);
        if (end == text.size()) return out;
        out += '\n';
        from = end + 1;
    }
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
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vornadeli", Wrapped(text).c_str(), nullptr);
}
