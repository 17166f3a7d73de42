// The game in a web page. The page's script has put the map picture and the
// printer file kept by the browser into the in-memory file system before this
// runs. Every game is journalled in the browser's storage; when the page opens
// on an unfinished game, the player may resume it.

#include <string>

#include "journal/journal.h"
#include "journal/store.h"
#include "ui/platform.h"
#include "ui/web/web.h"

namespace {

// The most recently written journal of this version whose game has not
// ended; damaged journals and those of other versions are passed over.
std::string UnfinishedGame(std::size_t& keys)
{
    for (const std::string& name : journal::StoreList()) {
        journal::Decoded d;
        std::string message;
        int code = 0;
        if (!journal::LoadJournal(name, d, message, code) || d.finished) continue;
        keys = d.keys.size();
        return name;
    }
    return {};
}

}  // namespace

int main()
{
    SetPrinterPath("/LPT1.TXT");
    WebStart();
    std::size_t keys = 0;
    std::string unfinished = UnfinishedGame(keys);
    int exitCode = !unfinished.empty() && WebOfferResume(unfinished, keys) ? journal::ResumeGame(unfinished)
                                                                           : journal::PlayRecorded();
    WebFinished(exitCode);
    return exitCode;
}
