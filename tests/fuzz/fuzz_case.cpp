#include "tests/fuzz/fuzz_case.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "computer/computer.h"
#include "core/program.h"
#include "core/state.h"
#include "map/lands.h"
#include "map/markings.h"
#include "tools/mapcheck.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace fuzz {
namespace {

// ---- What the game draws where ---------------------------------------------

struct Box {
    int x1, y1, x2, y2;
};

// The turn screen's name area on the map page.
constexpr Box NameArea{20, 210, 240, 300};

// The ledger's figures, income then savings, slot by slot: everything the
// income phase draws lies in these boxes, and they are erased after its key.
constexpr Box FigureBoxes[MaxPlayers + 1][2] = {
    {},
    {{260, 70, 340, 100}, {240, 100, 340, 130}},
    {{260, 170, 340, 200}, {240, 200, 340, 230}},
    {{260, 270, 340, 300}, {240, 300, 340, 330}},
    {{560, 70, 700, 100}, {540, 100, 700, 130}},
    {{560, 170, 700, 200}, {540, 200, 700, 230}},
    {{560, 270, 700, 300}, {540, 300, 700, 330}},
};

// 1 for every pixel of the ledger page inside a figure box.
const std::vector<std::uint8_t>& FigureMask()
{
    static const std::vector<std::uint8_t> mask = [] {
        std::vector<std::uint8_t> m(static_cast<std::size_t>(ScreenWidth * ScreenHeight), 0);
        for (PlayerId k = 1; k <= MaxPlayers; ++k)
            for (const Box& b : FigureBoxes[k])
                for (int y = b.y1; y <= b.y2; ++y)
                    for (int x = b.x1; x <= b.x2; ++x) m[static_cast<std::size_t>(y * ScreenWidth + x)] = 1;
        return m;
    }();
    return mask;
}

// The pixels of the map page that the game never draws on, eight to a word:
// everything but the menu, prompt, battle list and name areas and the label
// and castle spots of the lands. A word holds 1 in each byte of such a pixel.
// While a name stands in the name area, its glyphs may also reach into the
// ten rows above it.
constexpr std::size_t PageWords = sizeof(Page) / 8;
using Words = std::array<std::uint64_t, PageWords>;
static_assert(sizeof(Page) % 8 == 0);

Words ToWords(const Page& page)
{
    Words w;
    std::memcpy(w.data(), page.data(), sizeof(Page));
    return w;
}

struct Untouched {
    Page bytes;
    Words words;
};
const Untouched& UntouchedPixels(bool nameShown)
{
    auto make = [](bool name) {
        Page keep;
        keep.fill(1);
        auto clear = [&](int x1, int y1, int x2, int y2) {
            for (int y = std::max(y1, 0); y <= std::min(y2, ScreenHeight - 1); ++y)
                for (int x = std::max(x1, 0); x <= std::min(x2, ScreenWidth - 1); ++x)
                    keep[static_cast<std::size_t>(y * ScreenWidth + x)] = 0;
        };
        for (const mapcheck::Zone& z : mapcheck::EraseZones) clear(z.x1, z.y1, z.x2, z.y2);
        for (LandId l = 1; l <= NumLands; ++l) {
            mapcheck::Spot s = mapcheck::SpotOf(l);
            clear(s.x1, s.y1, s.x2, s.y2);
        }
        if (name) clear(NameArea.x1, NameArea.y1 - 10, NameArea.x2, NameArea.y1 - 1);
        return Untouched{keep, ToWords(keep)};
    };
    static const Untouched withoutName = make(false), withName = make(true);
    return nameShown ? withName : withoutName;
}

std::vector<std::uint8_t> Region(const Page& page, const Box& b)
{
    std::vector<std::uint8_t> out;
    for (int y = b.y1; y <= b.y2; ++y) {
        const std::uint8_t* row = page.data() + static_cast<std::size_t>(y * ScreenWidth);
        out.insert(out.end(), row + b.x1, row + b.x2 + 1);
    }
    return out;
}

int Spies(const GameState& g, PlayerId p) { return g.spiesAtHome[p] + static_cast<int>(g.spyPosts[p].size() / 2); }

std::string Who(PlayerId p) { return "player " + std::to_string(p); }
std::string LandName(LandId l) { return "land " + std::to_string(l); }

// ---- One case ---------------------------------------------------------------

class Case {
public:
    Case(std::span<const std::uint8_t> data, const Options& options) : data_(data), options_(options) {}
    Result Run();

private:
    // Keys.
    std::uint8_t Byte() { return at_ < data_.size() ? data_[at_++] : 0; }
    void MoreKeys(std::string& keys);
    std::string Token();
    std::string SingleKey();
    std::string SetupKeys();
    std::string OrderKeys(PlayerId current);
    std::string AttackKeys(PlayerId current);
    std::string MoveKeys(PlayerId current);
    std::string RecruitKeys(PlayerId current);
    std::string SpyKeys(PlayerId current);
    LandId PickLand();
    int PickAmount();
    std::vector<LandId> LandsOf(PlayerId p, bool withSoldiers) const;
    PlayerId CurrentPlayer() const;
    void DrawNames();
    std::string TurnKeys(PlayerId current);

    // Checks.
    void NoteSetup();
    void AtKey(std::size_t taken);
    void CheckState(std::size_t key);
    void CheckStep(std::size_t key);
    void CheckPages(std::size_t key);
    void Bad(std::size_t key, std::string what);

    std::span<const std::uint8_t> data_;
    Options options_;
    std::size_t at_ = 0;
    std::size_t scriptAt_ = 0;
    std::size_t taken_ = 0;  // keys taken, the computers' included
    std::string pending_;  // the rest of the current token
    Result result_;

    bool setupDone_ = false;
    bool previousSetupDone_ = false;  // setup was over at the previous key
    GameState setup_;  // the state when setup was over
    std::optional<GameState> previous_;
    bool fellThisStep_ = false;
    bool incomeStep_ = false;
    std::array<std::vector<std::uint8_t>, MaxPlayers + 1> namePictures_;

    std::optional<Page> picture_;  // the map page as loaded
    Words pictureWords_{};
    std::uint64_t checkedGeneration_ = ~std::uint64_t{0};
    bool mapFault_ = false;
    bool seenIncome_ = false;
    std::optional<Page> ledgerAtRest_;
    std::uint64_t ledgerGeneration_ = 0;  // of page 1 when ledgerAtRest_ was taken
    bool ledgerFault_ = false;
};

// ---- Keys ---------------------------------------------------------------------

// The keys the game uses, weighted: digits most ('6', which quits at the order
// menu, least), then Enter, Esc, Backspace, the answers to "J/N", a few letters.
constexpr std::uint8_t CommonKeys[] = {
    '0', '1', '2', '3', '4', '5', '7', '8', '9', '0', '1', '2', '3', '4', '5', '7', '8', '9', '0',
    '1', '2', '3', '4', '5', '7', '8', '9', '0', '1', '2', '3', '4', '5', '7', '8', '9', '1', '2',
    '3', '4', '5', '6', 13,  13,  13,  13,  13,  13,  13,  13,  13,  13,  13,  13,  27,  27,  27,
    27,  27,  8,   8,   8,   8,   'j', 'j', 'j', 'J', 'n', 'n', ' ', ' ', 'a', 'b', 'x', 'z',
};

std::string Digits(long n) { return std::to_string(std::clamp<long>(n, 0, 9999)); }

// A land number as the prompts read it: one digit and Enter, or two digits
// and a third key that is read and ignored.
std::string LandKeys(int land) { return Digits(land % 100) + "\r"; }

// An amount for the forms that end after four digits without Enter.
std::string AmountEsc(long n)
{
    std::string d = Digits(n);
    return d.size() < 4 ? d + "\r" : d;
}

std::string Case::SingleKey()
{
    std::uint8_t b = Byte();
    if (b < 240) return std::string(1, static_cast<char>(CommonKeys[b % sizeof CommonKeys]));
    switch (b) {
    case 240:
    case 241: return "q";
    case 242: return "Q";
    case 243:
    case 244:
    case 245: return std::string{'\0', static_cast<char>(Byte())};  // a key without a character
    case 246:
    case 247:
    case 248: return std::string(1, static_cast<char>(Byte()));  // any byte
    case 249: return "\x86";  // å
    case 250: return "\x94";  // ö
    default: return std::string(1, static_cast<char>('a' + Byte() % 26));
    }
}

std::vector<LandId> Case::LandsOf(PlayerId p, bool withSoldiers) const
{
    std::vector<LandId> lands;
    for (LandId l = 1; l <= NumLands; ++l)
        if (game.owner[l] == p && (!withSoldiers || game.garrison[l] > 0)) lands.push_back(l);
    return lands;
}

LandId Case::PickLand()
{
    std::uint8_t b = Byte();
    std::vector<LandId> owned;
    for (LandId l = 1; l <= NumLands; ++l)
        if (game.owner[l] != 0) owned.push_back(l);
    if (b < 100 && !owned.empty()) return owned[Byte() % owned.size()];
    if (b < 180 && !owned.empty()) {
        const auto& near = Lands[static_cast<std::size_t>(owned[Byte() % owned.size()])].neighbours;
        return near[Byte() % near.size()];
    }
    if (b < 230) return 1 + Byte() % NumLands;
    return b % 2 ? 0 : 44 + Byte() % 56;  // no land
}

int Case::PickAmount()
{
    std::uint8_t b = Byte();
    if (b < 64) return b % 10;
    if (b < 128) {
        LandId l = 1 + Byte() % NumLands;
        return b % 2 ? game.garrison[l] : game.garrison[l] / 2;
    }
    if (b < 192) {
        PlayerId p = 1 + Byte() % MaxPlayers;
        return b % 2 ? game.treasury[p] : game.treasury[p] / 3;
    }
    return (Byte() << 8 | Byte()) % 10000;
}

// The menus of a turn, told apart by the last line of each as the game's own
// text routine draws the whole menu on a scratch surface.
enum class Menu { None, Orders, Information, Espionage };
struct MenuLook {
    Menu menu;
    Box where;
    std::vector<std::uint8_t> pixels;
};
const std::vector<MenuLook>& MenuLooks()
{
    static const std::vector<MenuLook> looks = [] {
        struct Text {
            int y;
            const char* text;
        };
        const std::vector<Text> orders = {{1, "1. Soldater"}, {20, "2. Information"},      {40, "3. Flyttning"},
                                          {60, "4. Anfall"},  {80, "5. Inget denna rond"}, {100, "Order : "}};
        const std::vector<Text> information = {
            {1, "1. Dina land"}, {20, "2. Spioneri"}, {40, "3. Tillbaka"}, {60, "Val ?"}};
        const std::vector<Text> espionage = {{1, "1. Nya spioner"},   {20, "2. Skicka spion"}, {40, "3. Spion rapport"},
                                             {60, "4. Ta hem spion"}, {80, "5. Tillbaka"},     {100, "Val ?"}};
        Surface saved = surface;
        std::vector<MenuLook> out;
        for (const auto& [menu, lines] : {std::pair{Menu::Orders, orders}, std::pair{Menu::Information, information},
                                          std::pair{Menu::Espionage, espionage}}) {
            surface.pages[0].fill(0);
            SetActivePage(0);
            SetColor(1);
            SetTextStyle(GothicFont, HorizDir, 3);
            for (const Text& t : lines) {
                MoveTo(1, t.y);
                OutText(t.text);
            }
            const Text& last = lines.back();
            Box where{1, last.y, 1 + TextWidth(last.text), last.y + 24};
            out.push_back({menu, where, Region(surface.pages[0], where)});
        }
        surface = saved;
        return out;
    }();
    return looks;
}

Menu ShownMenu()
{
    for (const MenuLook& look : MenuLooks())
        if (Region(surface.pages[0], look.where) == look.pixels) return look.menu;
    return Menu::None;
}

// The player whose name stands in the turn screen's name area, 0 outside a
// turn or when no name shows.
PlayerId Case::CurrentPlayer() const
{
    if (!setupDone_ || surface.visualPage != 0) return 0;
    std::vector<std::uint8_t> shown = Region(surface.pages[0], NameArea);
    // A name that shows nothing (empty, or letters the face lacks) is that
    // player's only while a menu of a turn is on the screen.
    if (std::none_of(shown.begin(), shown.end(), [](std::uint8_t v) { return v != 0; }) && ShownMenu() == Menu::None)
        return 0;
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (!game.eliminated[p] && shown == namePictures_[static_cast<std::size_t>(p)]) return p;
    return 0;
}

// How each player's name looks in the name area, drawn by the game's own text
// routine on a scratch surface.
void Case::DrawNames()
{
    Surface saved = surface;
    for (PlayerId p = 1; p <= game.numPlayers; ++p) {
        surface.pages[0].fill(0);
        SetActivePage(0);
        SetColor(1);
        SetTextStyle(TriplexFont, HorizDir, 8);
        const std::string& name = game.playerName[p];
        for (std::size_t i = 0; i < 3; ++i) {
            MoveTo(20 + 70 * static_cast<int>(i), 210);
            PutChar(i < name.size() ? name[i] : ' ');
        }
        namePictures_[static_cast<std::size_t>(p)] = Region(surface.pages[0], NameArea);
    }
    surface = saved;
}

// Keys for a turn: an order at the order menu, a way back out of the other
// menus and prompts.
std::string Case::TurnKeys(PlayerId current)
{
    switch (ShownMenu()) {
    case Menu::Orders: return OrderKeys(current);
    case Menu::Information: return Byte() % 4 ? "3" : "1";
    case Menu::Espionage: return "5";
    case Menu::None: break;
    }
    static constexpr char unwind[] = "\r\r\r\x1b\x1bn ";
    return std::string(1, unwind[Byte() % (sizeof unwind - 1)]);
}

std::string Case::SetupKeys()
{
    if (HeadlessKeysTaken() == 0) return " ";  // the title screen
    if (game.numPlayers == 0) {
        static constexpr int extra[] = {0, 0, 0, 1, 1, 2, 3, 4};
        return std::string(1, static_cast<char>('2' + extra[Byte() % 8]));
    }
    if (surface.visualPage == 1) {  // a name
        static constexpr char letters[] = "abcdeklmnopqrsxyzABQ\x86\x84\x94";
        static constexpr int lengths[] = {0, 1, 2, 2, 3, 3, 3, 3};
        std::string keys;
        for (int n = lengths[Byte() % 8]; n > 0; --n) keys += letters[Byte() % (sizeof letters - 1)];
        return keys + "\r";
    }
    // A home land: mostly next to one already chosen, so that castles can fall.
    std::vector<LandId> homes;
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (game.homeLand[p] != 0) homes.push_back(game.homeLand[p]);
    LandId land = 1 + Byte() % NumLands;
    if (!homes.empty() && Byte() % 4 != 0) {
        const auto& near = Lands[static_cast<std::size_t>(homes[Byte() % homes.size()])].neighbours;
        land = near[Byte() % near.size()];
    }
    return "\b\b" + LandKeys(land);  // Backspace first: what was typed before stays
}

std::string Case::AttackKeys(PlayerId current)
{
    std::vector<LandId> from = LandsOf(current, true);
    if (from.empty()) return "5";
    LandId source = from[Byte() % from.size()];
    if (Byte() % 2)
        source = *std::max_element(from.begin(), from.end(),
                                   [](LandId a, LandId b) { return game.garrison[a] < game.garrison[b]; });
    std::vector<LandId> targets, castles;
    for (LandId n : Lands[static_cast<std::size_t>(source)].neighbours) {
        if (game.owner[n] == current) continue;
        targets.push_back(n);
        for (PlayerId p = 1; p <= game.numPlayers; ++p)
            if (!game.eliminated[p] && game.homeLand[p] == n) castles.push_back(n);
    }
    if (targets.empty()) return "5";
    LandId target =
        !castles.empty() && Byte() % 4 != 0 ? castles[Byte() % castles.size()] : targets[Byte() % targets.size()];
    int all = game.garrison[source];
    static constexpr int share[] = {1, 1, 2, 3};  // all, all, half, a third
    int count = all / share[Byte() % 4];
    return "4" + LandKeys(source) + LandKeys(target) + AmountEsc(count) + "0";
}

std::string Case::MoveKeys(PlayerId current)
{
    std::vector<LandId> from = LandsOf(current, true);
    if (from.empty()) return "5";
    LandId source = from[Byte() % from.size()];
    std::vector<LandId> to;
    for (LandId n : Lands[static_cast<std::size_t>(source)].neighbours)
        if (game.owner[n] == current) to.push_back(n);
    if (to.empty()) return "5";
    LandId destination = to[Byte() % to.size()];
    return "3" + LandKeys(source) + LandKeys(destination) + AmountEsc(game.garrison[source] / (1 + Byte() % 3)) + "n";
}

std::string Case::RecruitKeys(PlayerId current)
{
    int gold = game.treasury[current];
    static constexpr int share[] = {1, 2, 4, 0};  // all, half, a quarter, a few
    int part = share[Byte() % 4];
    int count = part ? gold / part : 1 + Byte() % 20;
    return "1" + LandKeys(game.homeLand[current]) + Digits(count) + "\r";
}

std::string Case::SpyKeys(PlayerId current)
{
    const std::string& posts = game.spyPosts[current];
    auto posted = [&]() -> LandId {
        if (posts.size() < 2) return PickLand();
        std::size_t k = Byte() % (posts.size() / 2);
        return (posts[2 * k] - '0') * 10 + (posts[2 * k + 1] - '0');
    };
    std::string keys = "22";  // the information menu, then espionage
    switch (Byte() % 5) {
    case 0:
    case 1: keys += "1" + std::to_string(1 + Byte() % 9); break;
    case 2: keys += "2" + LandKeys(PickLand()); break;
    case 3: keys += "3" + LandKeys(posted()); break;
    default: keys += "4" + LandKeys(posted()); break;
    }
    return keys + "53";  // back to the information menu, back to the orders
}

std::string Case::OrderKeys(PlayerId current)
{
    int r = Byte() % 100;
    if (r < 40) return AttackKeys(current);
    if (r < 55) return MoveKeys(current);
    if (r < 70) return RecruitKeys(current);
    if (r < 80) return SpyKeys(current);
    if (r < 85) return "213";  // a land report
    return "5";
}

// One token of keys at a time: single keys mostly, land numbers and amounts,
// and orders that make sense at the point where the game is, so that games
// get deep; every choice comes from the case's bytes.
std::string Case::Token()
{
    std::uint8_t kind = Byte();
    if (kind < 80) return SingleKey();
    if (kind < 112) return LandKeys(PickLand());
    if (kind < 132) {
        int n = PickAmount();
        return Byte() % 2 ? AmountEsc(n) : Digits(n) + "\r";
    }
    if (kind < 244) {
        if (!setupDone_) return SetupKeys();
        if (surface.visualPage == 1) return " ";  // the ledger
        if (PlayerId current = CurrentPlayer()) return TurnKeys(current);
        return " ";  // a battle round
    }
    std::string keys;
    for (int n = 2 + Byte() % 4; n > 0; --n) keys += SingleKey();
    return keys;
}

// The script is handed out one key at a time, when the game wants it.
void Case::MoreKeys(std::string& keys)
{
    if (keys.size() >= options_.maxKeys) return;
    NoteSetup();
    if (options_.script) {
        if (scriptAt_ < options_.script->size()) keys += (*options_.script)[scriptAt_++];
        return;
    }
    if (pending_.empty()) {
        if (at_ >= data_.size()) return;
        pending_ = Token();
        if (pending_.empty()) return;
    }
    char key = pending_.front();
    pending_.erase(0, 1);
    // '6' at the order menu ends the game: seldom let it, or few games would
    // last more than a few rounds.
    if (key == '6' && Byte() % 16 != 0 && setupDone_ && surface.visualPage == 0 && ShownMenu() == Menu::Orders)
        key = '5';
    keys += key;
}

// ---- Checks -----------------------------------------------------------------

void Case::Bad(std::size_t key, std::string what)
{
    ++result_.violationCount;
    if (result_.violations.size() < 20) result_.violations.push_back("key " + std::to_string(key) + ": " + what);
}

bool PostsAreLands(const std::string& posts)
{
    if (posts.size() % 2 != 0 || posts.size() > 254) return false;
    for (std::size_t at = 0; at < posts.size(); at += 2) {
        char a = posts[at], b = posts[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return false;
        int land = (a - '0') * 10 + (b - '0');
        if (land < 1 || land > NumLands) return false;
    }
    return true;
}

void Case::CheckState(std::size_t key)
{
    const GameState& g = game;
    auto bad = [&](std::string what) { Bad(key, std::move(what)); };
    if (g.numPlayers != 0 && (g.numPlayers < 2 || g.numPlayers > MaxPlayers))
        bad("numPlayers is " + std::to_string(g.numPlayers));
    const int n = std::clamp(g.numPlayers, 0, MaxPlayers);
    for (LandId l = 1; l <= NumLands; ++l) {
        if (g.garrison[l] < 0) bad("garrison of " + LandName(l) + " is " + std::to_string(g.garrison[l]));
        if (g.owner[l] < 0 || g.owner[l] > n) bad("owner of " + LandName(l) + " is " + std::to_string(g.owner[l]));
        if (g.owner[l] == 0 && g.garrison[l] != 0)
            bad(LandName(l) + " has no owner but a garrison of " + std::to_string(g.garrison[l]));
        for (PlayerId p = 1; p <= MaxPlayers; ++p) {
            if (g.attackForce[l][p] < 0) bad("attackForce of " + Who(p) + " at " + LandName(l) + " is negative");
            if (p > n && g.attackForce[l][p] != 0) bad("attackForce of unused " + Who(p) + " at " + LandName(l));
        }
        if (g.landGold[l] < 1 || g.landGold[l] > 6)
            bad("landGold of " + LandName(l) + " is " + std::to_string(g.landGold[l]));
        if (g.landRecruits[l] < 1 || g.landRecruits[l] > 5)
            bad("landRecruits of " + LandName(l) + " is " + std::to_string(g.landRecruits[l]));
    }
    for (PlayerId p = 1; p <= MaxPlayers; ++p) {
        if (g.treasury[p] < 0) bad("treasury of " + Who(p) + " is " + std::to_string(g.treasury[p]));
        if (g.spiesAtHome[p] < 0) bad("spiesAtHome of " + Who(p) + " is " + std::to_string(g.spiesAtHome[p]));
        if (!PostsAreLands(g.spyPosts[p])) bad("spy posts of " + Who(p) + " are \"" + g.spyPosts[p] + "\"");
        if (!PostsAreLands(g.newSpyPosts[p])) bad("new spy posts of " + Who(p) + " are \"" + g.newSpyPosts[p] + "\"");
        const std::string& name = g.playerName[p];
        if (name.size() > 3 || std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            bad("name of " + Who(p) + " is \"" + name + "\"");
        if (p > n && (g.treasury[p] != 0 || g.spiesAtHome[p] != 0 || g.homeLand[p] != 0 || g.eliminated[p] ||
                      !g.spyPosts[p].empty()))
            bad("unused " + Who(p) + " has a part in the game");
    }
    if (!setupDone_) return;
    for (PlayerId p = 1; p <= n; ++p) {
        LandId home = g.homeLand[p];
        if (g.eliminated[p]) {
            if (home != 0) bad(Who(p) + " is out but has home land " + std::to_string(home));
            continue;
        }
        if (home < 1 || home > NumLands) {
            bad(Who(p) + " is in the game with home land " + std::to_string(home));
            continue;
        }
        if (g.owner[home] != p) bad("the home land of " + Who(p) + " belongs to " + std::to_string(g.owner[home]));
        for (PlayerId q = 1; q < p; ++q)
            if (!g.eliminated[q] && g.homeLand[q] == home) bad(Who(q) + " and " + Who(p) + " share home land");
        if (g.playerName[p] != setup_.playerName[p]) bad("the name of " + Who(p) + " changed");
    }
    if (g.numPlayers != setup_.numPlayers) bad("numPlayers changed after setup");
    if (g.landGold != setup_.landGold || g.landRecruits != setup_.landRecruits)
        bad("a land's yield changed after setup");
}

// What changed since the previous key must have a cause: gold comes only
// from income and conquest and goes only on soldiers and spies; spies are only
// bought; a player who is out stays out.
void Case::CheckStep(std::size_t key)
{
    const GameState& a = *previous_;
    const GameState& g = game;
    auto bad = [&](std::string what) { Bad(key, std::move(what)); };
    const int n = std::clamp(g.numPlayers, 0, MaxPlayers);

    std::array<std::int64_t, MaxPlayers + 1> expected{};
    for (PlayerId p = 1; p <= MaxPlayers; ++p) expected[static_cast<std::size_t>(p)] = a.treasury[p];
    fellThisStep_ = false;
    for (PlayerId v = 1; v <= n; ++v) {
        if (a.eliminated[v] && !g.eliminated[v]) bad(Who(v) + " came back into the game");
        if (previousSetupDone_ && a.homeLand[v] != g.homeLand[v] && g.homeLand[v] != 0)
            bad("the home land of " + Who(v) + " moved to " + std::to_string(g.homeLand[v]));
        if (a.eliminated[v] || !g.eliminated[v]) continue;
        fellThisStep_ = true;
        ++result_.fallen;
        PlayerId conqueror = a.homeLand[v] >= 1 && a.homeLand[v] <= NumLands ? g.owner[a.homeLand[v]] : 0;
        if (conqueror < 1) {
            bad(Who(v) + " fell but nobody holds the castle");
            continue;
        }
        std::int32_t sum = Saturate(expected[static_cast<std::size_t>(conqueror)]);
        AddTo(sum, a.treasury[v]);
        expected[static_cast<std::size_t>(conqueror)] = sum;
    }
    if (incomeStep_) {
        for (PlayerId p = 1; p <= n; ++p) {
            std::int64_t due = 0;
            for (LandId l = 1; l <= NumLands; ++l)
                if (g.owner[l] == p) due += g.landGold[l];
            if (g.income[p] != due)
                bad("income of " + Who(p) + " is " + std::to_string(g.income[p]) + ", its lands yield " +
                    std::to_string(due));
            std::int32_t sum = Saturate(expected[static_cast<std::size_t>(p)]);
            AddTo(sum, g.income[p]);
            expected[static_cast<std::size_t>(p)] = sum;
        }
    }

    PlayerId spender = 0;
    for (PlayerId p = 1; p <= MaxPlayers; ++p) {
        std::int64_t d = g.treasury[p] - expected[static_cast<std::size_t>(p)];
        if (d > 0) bad("treasury of " + Who(p) + " grew by " + std::to_string(d) + " without income or conquest");
        if (d < 0) {
            if (spender != 0) bad(Who(spender) + " and " + Who(p) + " both spent gold at one key");
            spender = p;
        }
        int before = Spies(a, p), after = Spies(g, p);
        if (after < before)
            bad("spies of " + Who(p) + " fell from " + std::to_string(before) + " to " + std::to_string(after));
        if (after > before && d != -3L * (after - before))
            bad(Who(p) + " got " + std::to_string(after - before) + " spies for " + std::to_string(-d) + " gold");
        std::size_t postsBefore = a.spyPosts[p].size(), postsAfter = g.spyPosts[p].size();
        if (postsAfter > postsBefore && (postsAfter != postsBefore + 2 || g.spiesAtHome[p] != a.spiesAtHome[p] - 1 ||
                                         d != -1 || g.spyPosts[p].compare(0, postsBefore, a.spyPosts[p]) != 0))
            bad(Who(p) + " posted a spy without paying one gold and sending one from home");
        if (postsAfter < postsBefore && (postsAfter + 2 != postsBefore || g.spiesAtHome[p] != a.spiesAtHome[p] + 1))
            bad(Who(p) + " lost a spy post without the spy coming home");
    }
    if (spender == 0) return;
    const std::int64_t spent = expected[static_cast<std::size_t>(spender)] - g.treasury[spender];
    if (incomeStep_ || fellThisStep_) bad(Who(spender) + " spent gold during the income or battle phase");
    if (g.eliminated[spender]) bad(Who(spender) + " spent gold while out of the game");
    if (Spies(g, spender) != Spies(a, spender) || g.spyPosts[spender].size() > a.spyPosts[spender].size())
        return;  // spies, checked above
    // Soldiers: one castle's garrison grew by what was paid, nothing else moved.
    int grown = 0;
    bool castle = false, other = false;
    for (LandId l = 1; l <= NumLands; ++l) {
        if (g.garrison[l] == a.garrison[l]) continue;
        if (g.garrison[l] - a.garrison[l] != spent || grown) other = true;
        ++grown;
        for (PlayerId p = 1; p <= n; ++p)
            if (!g.eliminated[p] && g.homeLand[p] == l) castle = true;
    }
    if (g.attackForce != a.attackForce) other = true;
    if (grown != 1 || !castle || other)
        bad(Who(spender) + " paid " + std::to_string(spent) + " gold for nothing a castle's garrison shows");
}

// The map page keeps its picture wherever the game does not draw; the ledger
// page changes only in the figure boxes, and those are clean after the key.
void Case::CheckPages(std::size_t key)
{
    const Page& map = surface.pages[0];
    if (!picture_) {
        picture_ = map;  // the first key: the picture has just been loaded
        pictureWords_ = ToWords(map);
        return;
    }
    int alive = 0;
    for (PlayerId p = 1; p <= game.numPlayers; ++p)
        if (!game.eliminated[p]) ++alive;
    bool endScreen = false;
    if (setupDone_ && alive <= 1) {
        endScreen = std::all_of(map.begin(), map.begin() + 100 * ScreenWidth, [](std::uint8_t v) { return v == 0; });
        if (endScreen) {
            result_.reachedTheEnd = true;
            int lit = 0, outside = 0;
            for (int y = 0; y < ScreenHeight; ++y)
                for (int x = 0; x < ScreenWidth; ++x) {
                    int v = map[static_cast<std::size_t>(y * ScreenWidth + x)];
                    lit += v;
                    if (v && (x < 100 || y < 100)) ++outside;
                }
            if (lit == 0 || outside != 0) Bad(key, "the end screen is not \"THE END\" on an empty page");
        }
    }
    if (!endScreen && !mapFault_ && surface.generation[0] != checkedGeneration_) {
        checkedGeneration_ = surface.generation[0];
        bool nameShown = false;
        for (int y = NameArea.y1; y <= NameArea.y2 && !nameShown; ++y)
            for (int x = NameArea.x1; x <= NameArea.x2 && !nameShown; ++x)
                nameShown = map[static_cast<std::size_t>(y * ScreenWidth + x)] != 0;
        const Untouched& keep = UntouchedPixels(nameShown);
        std::uint64_t diff = 0;
        for (std::size_t w = 0; w < PageWords; ++w) {
            std::uint64_t now;
            std::memcpy(&now, map.data() + 8 * w, 8);
            diff |= (now ^ pictureWords_[w]) & keep.words[w];
        }
        for (std::size_t i = 0; diff != 0 && i < map.size(); ++i)
            if (keep.bytes[i] && map[i] != (*picture_)[i]) {
                Bad(key, "the map picture changed at (" + std::to_string(i % ScreenWidth) + ", " +
                             std::to_string(i / ScreenWidth) + ")");
                mapFault_ = true;
                break;
            }
    }

    if (!setupDone_ || ledgerFault_) return;
    const Page& ledger = surface.pages[1];
    const std::vector<std::uint8_t>& boxes = FigureMask();
    auto where = [](std::size_t i) {
        return "(" + std::to_string(i % ScreenWidth) + ", " + std::to_string(i / ScreenWidth) + ")";
    };
    if (incomeStep_) {
        seenIncome_ = true;
        if (fellThisStep_) {
            ledgerAtRest_.reset();
        } else if (ledgerAtRest_) {
            for (std::size_t i = 0; i < ledger.size(); ++i)
                if (ledger[i] != (*ledgerAtRest_)[i] && !boxes[i]) {
                    Bad(key, "the income phase drew outside the figure boxes at " + where(i));
                    ledgerFault_ = true;
                    break;
                }
        }
        return;
    }
    if (!seenIncome_) return;
    if (!ledgerAtRest_ || fellThisStep_) {
        for (std::size_t i = 0; i < ledger.size(); ++i)
            if (boxes[i] && ledger[i]) {
                Bad(key, "a ledger figure was left at " + where(i));
                ledgerFault_ = true;
                break;
            }
        ledgerAtRest_ = ledger;
        ledgerGeneration_ = surface.generation[1];
    } else if (surface.generation[1] != ledgerGeneration_ && ledger != *ledgerAtRest_) {
        std::size_t i = 0;
        while (ledger[i] == (*ledgerAtRest_)[i]) ++i;
        Bad(key, "the ledger page changed outside the income phase at " + where(i));
        ledgerFault_ = true;
    }
}

// Setup is over once the last player's home land is set.
void Case::NoteSetup()
{
    if (setupDone_ || game.numPlayers < 2 || game.numPlayers > MaxPlayers || game.homeLand[game.numPlayers] == 0)
        return;
    setupDone_ = true;
    setup_ = game;
    DrawNames();
}

void Case::AtKey(std::size_t taken)
{
    if (options_.tamper) options_.tamper(taken);
    result_.keys = taken;
    NoteSetup();
    incomeStep_ = setupDone_ && surface.visualPage == 1;
    if (incomeStep_) ++result_.rounds;
    CheckState(taken);
    fellThisStep_ = false;
    if (previous_) {
        CheckStep(taken);
        std::int64_t forceBefore = 0, forceAfter = 0;
        for (LandId l = 1; l <= NumLands; ++l)
            for (PlayerId p = 1; p <= MaxPlayers; ++p) {
                forceBefore += previous_->attackForce[l][p];
                forceAfter += game.attackForce[l][p];
            }
        if (forceAfter < forceBefore && !incomeStep_) ++result_.battles;
    }
    CheckPages(taken);
    previous_ = game;
    previousSetupDone_ = setupDone_;
}

Result Case::Run()
{
    // The start time of day seeds the game; the pause between keys decides
    // how far the title clock runs.
    std::uint32_t time = 0;
    for (int i = 0; i < 4; ++i) time = time << 8 | Byte();
    static constexpr int intervals[] = {0, 0, 0, 0, 1, 10, 250, 1000};

    HeadlessOptions headless;
    headless.startMs = time % (24u * 3600 * 1000);
    headless.keyIntervalMs = intervals[Byte() % 8];
    headless.idleLimit = options_.idleLimit;
    headless.moreKeys = [this](std::string& keys) { MoreKeys(keys); };
    const bool computers = !options_.computers.empty();
    if (computers) {
        SetComputerPlayers(options_.computers);
        SetComputerPace(0);
        SetComputerKeyWatcher([this](std::uint8_t) { AtKey(taken_++); });
        headless.beforeKey = [this](std::size_t) { AtKey(taken_++); };
    } else {
        headless.beforeKey = [this](std::size_t taken) { AtKey(taken); };
    }
    ConfigureHeadless(std::move(headless));
    SetPrinterPath("/dev/null");
    SetMapPicturePath(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");

    result_.exitCode = RunProgram();
    if (computers) {
        SetComputerPlayers({});
        SetComputerKeyWatcher({});
    }
    // The state after the last key.
    std::size_t taken = computers ? taken_ : HeadlessKeysTaken();
    result_.keys = taken;
    if (result_.exitCode == HungStatus) {
        result_.hung = true;
        Bad(taken, "the program polled and paused without taking a key");
    }
    // The state after the last key: when the keys ran out the program was
    // waiting for the next one, so everything is checked as at a key.
    if (result_.exitCode == KeysExhaustedStatus && previous_) {
        incomeStep_ = setupDone_ && surface.visualPage == 1;
        CheckState(taken);
        CheckStep(taken);
        CheckPages(taken);
    } else if (previous_) {
        incomeStep_ = false;
        CheckState(taken);
        CheckStep(taken);
    }
    if (result_.exitCode == 0 && !result_.reachedTheEnd) Bad(taken, "the game ended without \"THE END\"");
    const int expected[] = {0, 1, KeysExhaustedStatus, HungStatus};
    if (std::find(std::begin(expected), std::end(expected), result_.exitCode) == std::end(expected))
        Bad(taken, "exit code " + std::to_string(result_.exitCode));
    return result_;
}

}  // namespace

Result PlayCase(std::span<const std::uint8_t> data, const Options& options) { return Case(data, options).Run(); }

void Totals::Add(const Result& r)
{
    ++cases;
    keys += r.keys;
    rounds += static_cast<std::uint64_t>(r.rounds);
    battles += static_cast<std::uint64_t>(r.battles);
    fallen += static_cast<std::uint64_t>(r.fallen);
    theEnd += r.reachedTheEnd ? 1 : 0;
    violations += r.violationCount;
    hangs += r.hung ? 1 : 0;
}

std::string Totals::Summary() const
{
    return std::to_string(cases) + " cases, " + std::to_string(keys) + " keys, " + std::to_string(rounds) +
           " rounds, " + std::to_string(battles) + " battle rounds, " + std::to_string(fallen) + " players fallen, " +
           std::to_string(theEnd) + " games to THE END, " + std::to_string(violations) + " invariant violations, " +
           std::to_string(hangs) + " hangs";
}

}  // namespace fuzz
