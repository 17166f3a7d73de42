#include "ui/sdl/error_box.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string errorText;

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
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vornadeli", text.c_str(), nullptr);
}
