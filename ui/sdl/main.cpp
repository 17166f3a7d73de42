/*
 * Parses the command line, applies the computer players' settings, then plays, resumes or replays
 * a game; the resulting exit code also decides whether a message box repeats the errors.
 */
#include <cstdio>
#include <string>

#include "computer/computer.h"
#include "core/options.h"
#include "journal/journal.h"
#include "ui/sdl/error_box.h"

namespace {

// Without arguments: the game, journalled.
int Run(int argc, char** argv)
{
    GameOptions options;
    std::string out, err;
    int status = ParseGameOptions(argc, argv, options, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    // Written with fputs, this text bypasses BackendErrorOut, which notes its own; without this
    // call the box would lack it.
    NoteErrorText(err);
    // Zero or more ends the run here with that code; only a negative status goes on to a game.
    if (status >= 0) return status;
    if (options.computerPace >= 0) SetComputerPace(options.computerPace);
    if (!options.computers.empty()) {
        SetComputerPlayers(options.computers);
        journal::SetHeaderField("computers", ComputerListText(options.computers));
    }
    if (options.easyComputers) {
        SetComputerLevel(ComputerLevel::Easy);
        journal::SetHeaderField("computer-level", ComputerLevelText(ComputerLevel::Easy));
    }
    switch (options.mode) {
    case GameOptions::Mode::Resume: return journal::ResumeGame(options.journal);
    case GameOptions::Mode::Replay: return journal::ReplayGame(options.journal, options.speed);
    case GameOptions::Mode::Play: break;
    }
    return journal::PlayRecorded();
}

}  // namespace

int main(int argc, char** argv)
{
    int status = Run(argc, argv);
    ShowErrorsWithoutTerminal(status);
    return status;
}
