// The game in a web page. The page's script has put the map picture and the
// printer file kept by the browser into the in-memory file system before this
// runs. Every game is journalled in the browser's storage; when the page opens
// on unfinished games, the player may resume one of them.

#include <string>
#include <vector>

#include "journal/journal.h"
#include "journal/store.h"
#include "ui/platform.h"
#include "ui/web/web.h"

namespace {

// The journals kept, the most recently written first: the games worth
// resuming, and every journal that cannot be played (damaged, or of rules
// this version does not play) with the reason, so that none is passed over
// without a word. Finished games and games left at the title are passed over.
std::vector<ResumeOffer> UnfinishedGames()
{
    std::vector<ResumeOffer> games;
    for (const std::string& name : journal::StoreList()) {
        journal::Decoded d;
        std::string message;
        int code = 0;
        if (journal::LoadJournal(name, d, message, code)) {
            if (journal::WorthResuming(d)) games.push_back({name, {}});
        } else {
            std::string why = d.error.empty() ? message : d.error;
            for (char& c : why)
                if (c == '\t' || c == '\n') c = ' ';
            games.push_back({name, why});
        }
    }
    return games;
}

}  // namespace

int main()
{
    SetPrinterPath("/LPT1.TXT");
    WebStart();
    const std::vector<ResumeOffer> games = UnfinishedGames();
    const int chosen = games.empty() ? -1 : WebOfferResume(games);
    int exitCode = chosen >= 0 ? journal::ResumeGame(games[static_cast<std::size_t>(chosen)].journal)
                               : journal::PlayRecorded();
    WebFinished(exitCode);
    return exitCode;
}
