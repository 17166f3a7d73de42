// The espionage menu: spies are bought, posted in lands, report on their land
// on the printer from their player's next turn on, and are called home.

#include <optional>
#include <string>

#include "turn/report.h"
#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

constexpr int SpyPrice = 3;
constexpr int PostingPrice = 1;
// A posts text has room for 127 posts of two characters.
constexpr std::size_t MaxPostsLength = 254;

void DrawEspionageMenu()
{
    ClearMenuArea();
    TextAt(1, 1, Tr("1. Nya spioner"));
    TextAt(1, 20, Tr("2. Skicka spion"));
    TextAt(1, 40, Tr("3. Spion rapport"));
    TextAt(1, 60, Tr("4. Ta hem spion"));
    TextAt(1, 80, Tr("5. Tillbaka"));
    TextAt(1, 100, Tr("Val ?"));
}

// The place of the first post of the land in the posts, looking at the pairs
// of characters 1-2, 3-4 and so on; none when the land has no post there.
std::optional<std::size_t> FindPost(const std::string& posts, LandId land)
{
    const std::string code = SpyPostCode(land);
    for (std::size_t at = 0; at + 1 < posts.size(); at += 2)
        if (posts.compare(at, 2, code) == 0) return at;
    return std::nullopt;
}

// A land number from the keys, or none when the entry was cancelled or names
// no land.
std::optional<LandId> ReadSpyLand()
{
    std::optional<int> land = ReadCheckedLandNumber();
    if (!land || *land > NumLands) return std::nullopt;
    return *land;
}


void NewSpies(PlayerId current)
{
    ClearMenuArea();
    TextAt(1, 1, Tr("En spion kostar 3 guld."));
    TextAt(1, 20, Tr("Du kan bara ta 9 itaget."));
    TextAt(1, 40, Tr("Antal spioner ?"));
    std::optional<int> count = ReadSingleDigit();
    if (!count || SpyPrice * *count > game.treasury[current]) return;
    game.treasury[current] -= SpyPrice * *count;
    AddTo(game.spiesAtHome[current], *count);
    ConfirmOkej();
}

void PostSpy(PlayerId current)
{
    ClearMenuArea();
    TextAt(1, 1, Tr("Det kostar 1 guld."));
    TextAt(1, 20, Tr("Till vilket land ?"));
    std::optional<LandId> land = ReadSpyLand();
    if (!land || IsAnyHomeLand(*land)) return;
    if (game.treasury[current] < PostingPrice || game.spiesAtHome[current] <= 0) return;
    std::string& posts = game.spyPosts[current];
    std::string& newPosts = game.newSpyPosts[current];
    if (posts.size() + 2 > MaxPostsLength || newPosts.size() + 2 > MaxPostsLength) return;
    game.treasury[current] -= PostingPrice;
    game.spiesAtHome[current] -= 1;
    posts += SpyPostCode(*land);
    newPosts += SpyPostCode(*land);
    ConfirmOkej();
}

// A spy reports only from its player's turn after the one it was posted in:
// a land posted to in this turn stays silent, even when an older spy is there.
void SpyReport(PlayerId current)
{
    ClearMenuArea();
    TextAt(1, 1, Tr("Vilket land ?"));
    std::optional<LandId> land = ReadSpyLand();
    if (!land || !FindPost(game.spyPosts[current], *land) || FindPost(game.newSpyPosts[current], *land)) return;
    PrinterWriteLn();
    PrinterWriteLn(Tr("Rapport från land nr %d.", {*land}));
    PrinterWriteLn();
    PrintLandLines(*land);
    PrinterWriteLn();
    PrinterFeed();
    PrinterFlush(game.playerName[current]);
}

// The first post in the land is removed; the gold paid for it stays spent.
void CallSpyHome(PlayerId current)
{
    ClearMenuArea();
    TextAt(1, 1, Tr("Var finns din spion ?"));
    std::optional<LandId> land = ReadSpyLand();
    if (!land) return;
    std::string& posts = game.spyPosts[current];
    std::optional<std::size_t> at = FindPost(posts, *land);
    if (!at) return;
    posts.erase(*at, 2);
    AddTo(game.spiesAtHome[current], 1);
    ConfirmOkej();
}

}  // namespace

void EspionageMenu(PlayerId current)
{
    while (true) {
        DrawEspionageMenu();
        std::uint8_t key = WaitKey();
        ClearMenuArea();
        switch (key) {
        case '1':
            NewSpies(current);
            break;
        case '2':
            PostSpy(current);
            break;
        case '3':
            SpyReport(current);
            break;
        case '4':
            CallSpyHome(current);
            break;
        case '5':
            return;
        default:
            break;
        }
    }
}
