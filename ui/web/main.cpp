// The game in a web page. The page's script has put the map picture and the
// printer file kept by the browser into the in-memory file system before this
// runs. Every game is journalled in the browser's storage; when the page opens
// on an unfinished game, the player may resume it.

#include <string>
#include <vector>

#include "journal/journal.h"
#include "journal/store.h"
#include "ui/platform.h"
#include "ui/web/web.h"

int main()
{
    SetPrinterPath("/LPT1.TXT");
    WebStart();
    // The most recent game worth resuming is offered; a journal that cannot
    // be played (damaged, or of rules this version does not play) is named
    // in the offer, never passed over in silence.
    std::string unfinished, passedOver;
    journal::Decoded game;
    std::vector<std::string> lines;
    if (!journal::FindResumable(unfinished, game, lines)) unfinished.clear();
    for (const std::string& line : lines) passedOver += line + "\n";
    const bool offer = !unfinished.empty() || !passedOver.empty();
    int exitCode = offer && WebOfferResume(unfinished, game.keys.size(), passedOver) && !unfinished.empty()
                       ? journal::ResumeGame(unfinished)
                       : journal::PlayRecorded();
    WebFinished(exitCode);
    return exitCode;
}
