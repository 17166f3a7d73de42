// The game's texts and languages: a whole scripted game with no language
// chosen is the game as it always was, page by page and byte by byte; in
// every language shipped, the same game keeps its texts inside the places
// the Swedish texts own, and English reads in English. The catalogue reader
// of the browser build, which has no gettext, reads what gettext reads.

#include <gtest/gtest.h>

#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/drawing.h"
#include "tests/harness.h"
#include "tests/scripted_game.h"
#include "ui/headless/output.h"
#include "ui/mo_catalogue.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace {

const std::filesystem::path ReferenceDir = VORNADELI_SOURCE_DIR "/tests/data";
const std::filesystem::path ReferencePages = ReferenceDir / "scripted_game.pages";
const std::filesystem::path ReferencePrinter = ReferenceDir / "scripted_game.prn";

// The languages of the build tree's catalogues.
std::vector<std::string> Languages()
{
    std::vector<std::string> languages;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(VORNADELI_BIN_DIR "/locale", ec))
        if (std::filesystem::is_regular_file(entry.path() / "LC_MESSAGES" / "vornadeli.mo", ec))
            languages.push_back(entry.path().filename().string());
    std::sort(languages.begin(), languages.end());
    return languages;
}

struct Box {
    int x1, y1, x2, y2;
    bool Holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The places the texts own: where a text stands and what its erasing
// clears. A translation may light any pixel of a place that the Swedish
// game uses at that moment (lights a pixel of), and nothing else the
// Swedish game leaves dark. Text left behind by an erase that does not
// reach it shows up once the Swedish place is dark again.
struct Place {
    int page;
    Box box;
};
const std::vector<Place>& TextPlaces()
{
    static const std::vector<Place> places = [] {
        std::vector<Place> p;
        // The menu area's lines, the prompts, refusals and battle lists in it.
        p.push_back({0, {0, 0, 271, 19}});
        for (int y : {20, 25, 40, 50, 60, 70, 80}) p.push_back({0, {1, y, 271, y + 19}});
        p.push_back({0, {1, 100, 271, 110}});
        p.push_back({0, {1, 100, 80, 125}});
        // The home land's question, up to the land typed; the home castles' texts.
        p.push_back({0, {0, 0, 325, 30}});
        p.push_back({0, {0, 0, 160, 49}});
        p.push_back({0, {0, 50, 160, 100}});
        // Setup's questions on page 1.
        p.push_back({1, {80, 130, 400, 200}});
        p.push_back({1, {100, 150, 429, 200}});
        // The ledger's labels, up to their figures.
        for (int x : {150, 450})
            for (int y : {70, 170, 270}) {
                p.push_back({1, {x, y, x + 109, y + 29}});
                p.push_back({1, {x, y + 30, x + 89, y + 59}});
            }
        return p;
    }();
    return places;
}

bool AnyLit(const Page& page, const Box& b) { return CountLitIn(page, b.x1, b.y1, b.x2, b.y2) > 0; }

// Empty when every pixel that the page lights and the Swedish page does not
// lies in a place the Swedish page uses; else the first one outside.
std::string OutsidePlaces(int pageNumber, const Page& page, const Page& swedish)
{
    std::vector<Box> inUse;
    for (const Place& place : TextPlaces())
        if (place.page == pageNumber && AnyLit(swedish, place.box)) inUse.push_back(place.box);
    int outside = 0;
    std::string first;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            if (!Lit(page, x, y) || Lit(swedish, x, y)) continue;
            if (std::any_of(inUse.begin(), inUse.end(), [&](const Box& b) { return b.Holds(x, y); })) continue;
            if (outside++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    if (outside == 0) return {};
    return std::to_string(outside) + " pixels lit outside the texts' places, the first at " + first;
}

TEST(LanguageTest, ScriptedGameWithoutLanguageIsTheReferenceGame)
{
    RecordedGame played = PlayScriptedGame();
    ASSERT_EQ(played.exitCode, 0);
    ASSERT_EQ(played.keysTaken, ScriptedGameKeys().size());

    // VORNADELI_WRITE_REFERENCE=1 makes the reference anew from this build.
    if (const char* write = std::getenv("VORNADELI_WRITE_REFERENCE"); write && *write == '1') {
        WriteFile(ReferencePages, PackSnapshots(played.snapshots));
        WriteFile(ReferencePrinter, played.printed);
        GTEST_SKIP() << "reference written to " << ReferenceDir;
    }

    const std::vector<Snapshot> reference = UnpackSnapshots(ReadFile(ReferencePages));
    ASSERT_EQ(reference.size(), played.snapshots.size()) << ReferencePages;
    for (std::size_t s = 0; s < reference.size(); ++s) {
        const Snapshot& got = played.snapshots[s];
        const Snapshot& want = reference[s];
        const std::string diff0 = FirstDifference(got.page0, want.page0);
        const std::string diff1 = FirstDifference(got.page1, want.page1);
        if (got.visualPage == want.visualPage && diff0.empty() && diff1.empty()) continue;
        const std::filesystem::path folder = TestFolder();
        WritePagePng(folder / "page0.png", got.page0);
        WritePagePng(folder / "page1.png", got.page1);
        WritePagePng(folder / "reference-page0.png", want.page0);
        WritePagePng(folder / "reference-page1.png", want.page1);
        FAIL() << "before key " << s << ": visual page " << int{got.visualPage} << " (reference "
               << int{want.visualPage} << "); page 0: " << (diff0.empty() ? "same" : diff0)
               << "; page 1: " << (diff1.empty() ? "same" : diff1) << "; the pages are in " << folder;
    }
    EXPECT_EQ(played.printed, ReadFile(ReferencePrinter));
    EXPECT_EQ(played.text, "\a\a" + Farewell);  // two land numbers refused at setup
}

}  // namespace

namespace {

// In every language: the same keys play the same game to its end, and at
// every key no text lights a pixel outside the places the texts own.
TEST(LanguageTest, EveryLanguageKeepsItsTextsInTheirPlaces)
{
    const std::vector<std::string> languages = Languages();
    ASSERT_FALSE(languages.empty()) << "no catalogue in " VORNADELI_BIN_DIR "/locale";
    const std::vector<Snapshot> swedish = UnpackSnapshots(ReadFile(ReferencePages));
    ASSERT_FALSE(swedish.empty());
    for (const std::string& language : languages) {
        SCOPED_TRACE("language " + language);
        const InLanguage chosen(language);
        const RecordedGame played = PlayScriptedGame();
        EXPECT_EQ(played.exitCode, 0);
        EXPECT_EQ(played.keysTaken, ScriptedGameKeys().size());
        ASSERT_EQ(played.snapshots.size(), swedish.size());
        int pagesChanged = 0;
        for (std::size_t s = 0; s < swedish.size(); ++s) {
            const Snapshot& got = played.snapshots[s];
            EXPECT_EQ(got.visualPage, swedish[s].visualPage) << "before key " << s;
            const std::string outside0 = OutsidePlaces(0, got.page0, swedish[s].page0);
            const std::string outside1 = OutsidePlaces(1, got.page1, swedish[s].page1);
            pagesChanged += (got.page0 != swedish[s].page0) + (got.page1 != swedish[s].page1);
            if (outside0.empty() && outside1.empty()) continue;
            const std::filesystem::path folder = TestFolder();
            WritePagePng(folder / ("page0-" + language + ".png"), got.page0);
            WritePagePng(folder / ("page1-" + language + ".png"), got.page1);
            WritePagePng(folder / "page0-sv.png", swedish[s].page0);
            WritePagePng(folder / "page1-sv.png", swedish[s].page1);
            FAIL() << "before key " << s << ": page 0: " << (outside0.empty() ? "fine" : outside0)
                   << "; page 1: " << (outside1.empty() ? "fine" : outside1) << "; the pages are in " << folder;
        }
        EXPECT_GT(pagesChanged, 0) << "nothing was translated";
    }
}

// A text drawn where the game draws it: the boxes it must stay in (its
// erasing, the menu area, the gap left for the player's number), and the
// erases that run while it stands but are not its own, which must not reach
// it: a text that one of them cuts into stays cut for as long as it stands.
struct Placed {
    const char* message;
    int face, size, x, y;
    std::vector<Box> within;
    long long number = 0;  // for the "%d" of the text
    std::vector<Box> clear = {};
};

const std::vector<Box> MenuArea = {{0, 0, 271, 110}, {0, 0, 80, 125}};

// The erases of setup while the name question stands on page 1: the name
// buffer's, the player's number's, the letters' and each Backspace's.
const std::vector<Box> NameErases = {{100, 200, 500, 250}, {280, 150, 300, 250}, {430, 150, 550, 250},
                                     {420, 150, 450, 250}, {450, 150, 480, 250}, {480, 150, 510, 250}};
// What setup erases of the title page, which its lasting texts stand beside.
const std::vector<Box> SetupErases = [] {
    std::vector<Box> b = NameErases;
    b.push_back({0, 150, 300, 349});
    b.push_back({80, 130, 400, 300});
    return b;
}();
// The home land's Backspaces, beside its question.
const std::vector<Box> HomeLandErases = {{326, 1, 360, 35}, {356, 1, 390, 35}};
// A refusal's erasing below the prompt lines: in movement and at the target
// of an attack from y = 60, at the source of an attack below "0 - klar".
const std::vector<Box> RefusalErase = {{1, 60, 200, 110}};
const std::vector<Box> AttackSourceRefusalErase = {{1, 65, 200, 110}};
// The battle list's erasing of the sides below the land's number.
const std::vector<Box> BattleErases = [] {
    std::vector<Box> b = {{1, 20, 150, 160}, {1, 80, 150, 160}};
    for (int y = 20; y <= 20 * MaxPlayers; y += 20) b.push_back({100, y, 150, y + 20});
    return b;
}();
// The ledger's figures are erased after the key, beside the labels.
const std::vector<Box> LedgerErases = {{260, 70, 340, 100}, {240, 100, 340, 130}};

const Placed NameFirstPart = {"Vad heter spelare  ", TriplexFont, 2, 100, 150, {{80, 130, 279, 300}}, 0, NameErases};
const Placed NameSecondPart = {" (3-bokst.) ? ", TriplexFont, 2, 0, 150, {{297, 130, 429, 300}}, 0, NameErases};

const std::vector<Placed>& PlacedTexts()
{
    static const std::vector<Placed> texts = {
        {"Press any key !!", TriplexFont, 1, 100, 150, {{0, 150, 300, 347}}},
        {"Made by Vantrel", TriplexFont, 2, 400, 300, {{0, 0, 719, 347}}, 0, SetupErases},
        {"Hur manga spelare (2-6) ? ", TriplexFont, 2, 100, 150, {{80, 130, 400, 300}}},
        {"Vilket land blir ditt hemland ?", TriplexFont, 2, 1, 1, {{0, 0, 325, 30}}, 0, HomeLandErases},
        {"Era hemslott.", GothicFont, 3, 4, 10, {{0, 0, 160, 100}}},
        {"Tryck Tangent.", GothicFont, 3, 4, 50, {{0, 0, 160, 100}}},
        {"Inkomst : ", GothicFont, 3, 150, 70, {{0, 0, 259, 347}}, 0, LedgerErases},
        {"Sparat : ", GothicFont, 3, 150, 100, {{0, 0, 239, 347}}, 0, LedgerErases},
        {"1. Soldater", GothicFont, 3, 1, 1, MenuArea},
        {"2. Information", GothicFont, 3, 1, 20, MenuArea},
        {"3. Flyttning", GothicFont, 3, 1, 40, MenuArea},
        {"4. Anfall", GothicFont, 3, 1, 60, MenuArea},
        {"5. Inget denna rond", GothicFont, 3, 1, 80, MenuArea},
        {"Order : ", GothicFont, 3, 1, 100, MenuArea},
        {"Pris/soldat : 1 Guld", GothicFont, 3, 1, 1, MenuArea},
        {"Du har %d guld.", GothicFont, 3, 1, 25, MenuArea, 9999},
        {"Till vilket land med slott ?", GothicFont, 3, 1, 50, MenuArea},
        {"Antal soldater ? ", GothicFont, 3, 1, 70, MenuArea},
        {"Okej", GothicFont, 3, 1, 1, MenuArea},
        {"I vilket land finns", GothicFont, 3, 1, 1, MenuArea, 0, RefusalErase},
        {"soldaterna ? ", GothicFont, 3, 1, 20, MenuArea, 0, RefusalErase},
        {"dina soldaterna ? ", GothicFont, 3, 1, 20, MenuArea, 0, AttackSourceRefusalErase},
        {"0 - klar", GothicFont, 3, 1, 40, MenuArea, 0, AttackSourceRefusalErase},
        {"Till vilket land ska", GothicFont, 3, 1, 1, MenuArea, 0, RefusalErase},
        {"Vilket land ska du", GothicFont, 3, 1, 1, MenuArea, 0, RefusalErase},
        {"anfalla ? ", GothicFont, 3, 1, 20, MenuArea, 0, RefusalErase},
        {"Vill du flytta mer (J/N) ?", GothicFont, 3, 1, 1, MenuArea},
        {"Inte ditt land.", GothicFont, 3, 1, 60, {{1, 60, 200, 110}}},
        {"Fel land.", GothicFont, 3, 1, 60, {{1, 60, 200, 110}}},
        {"Ditt eget land.", GothicFont, 3, 1, 60, {{1, 60, 200, 110}}},
        {"Landen ej grannar.", GothicFont, 3, 1, 60, {{1, 60, 200, 110}}},
        {"Tryck Knapp", GothicFont, 3, 1, 80, {{1, 60, 200, 110}}},
        {"Antal Soldater ? ", GothicFont, 3, 1, 1, {{0, 0, 170, 30}}},
        {"Mindre soldater, tack...", GothicFont, 3, 1, 20, MenuArea},
        {"Tryck Knapp", GothicFont, 3, 1, 40, MenuArea},
        {"1. Dina land", GothicFont, 3, 1, 1, MenuArea},
        {"2. Spioneri", GothicFont, 3, 1, 20, MenuArea},
        {"3. Tillbaka", GothicFont, 3, 1, 40, MenuArea},
        {"Val ?", GothicFont, 3, 1, 60, MenuArea},
        {"1. Nya spioner", GothicFont, 3, 1, 1, MenuArea},
        {"2. Skicka spion", GothicFont, 3, 1, 20, MenuArea},
        {"3. Spion rapport", GothicFont, 3, 1, 40, MenuArea},
        {"4. Ta hem spion", GothicFont, 3, 1, 60, MenuArea},
        {"5. Tillbaka", GothicFont, 3, 1, 80, MenuArea},
        {"Val ?", GothicFont, 3, 1, 100, MenuArea},
        {"En spion kostar 3 guld.", GothicFont, 3, 1, 1, MenuArea},
        {"Du kan bara ta 9 itaget.", GothicFont, 3, 1, 20, MenuArea},
        {"Antal spioner ?", GothicFont, 3, 1, 40, MenuArea},
        {"Det kostar 1 guld.", GothicFont, 3, 1, 1, MenuArea},
        {"Till vilket land ?", GothicFont, 3, 1, 20, MenuArea},
        {"Vilket land ?", GothicFont, 3, 1, 1, MenuArea},
        {"Var finns din spion ?", GothicFont, 3, 1, 1, MenuArea},
        {"Land nr %d", TriplexFont, 2, 1, 1, MenuArea, 43, BattleErases},
        {"THE END", GothicFont, 9, 100, 100, {{0, 0, 719, 347}}},
    };
    return texts;
}

// The text as the game draws it, in the language chosen or (untranslated)
// as the Swedish game does.
std::string TextOf(const Placed& t, bool translated = true)
{
    const std::string text = translated ? Tr(t.message) : Utf8ToCp437(t.message);
    return t.number ? std::string(text).replace(text.find("%d"), 2, Str(t.number)) : text;
}

Page DrawnAt(const Placed& t, const std::string& text)
{
    return Drawn([&] {
        SetTextStyle(t.face, HorizDir, t.size);
        MoveTo(t.x, t.y);
        OutText(text);
    });
}

// Where a pixel the text lights lies outside its boxes or inside an erase
// that is not its own; empty when none does.
std::string Escapes(const Placed& t, const std::string& text)
{
    const Page drawn = DrawnAt(t, text);
    const auto holds = [](const std::vector<Box>& boxes, int x, int y) {
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.Holds(x, y); });
    };
    const auto at = [&](int x, int y) {
        return "\"" + Cp437ToUtf8(text) + "\" lights (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    };
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            if (!Lit(drawn, x, y)) continue;
            if (!holds(t.within, x, y)) return at(x, y) + ", outside its place";
            if (holds(t.clear, x, y)) return at(x, y) + ", which an erase that is not its own clears";
        }
    return {};
}

// Whether two texts drawn together touch: a lit pixel of one on or next to
// (diagonals too) a lit pixel of the other.
bool Touch(const Page& a, const Page& b)
{
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            if (!Lit(a, x, y)) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < ScreenWidth && v < ScreenHeight && Lit(b, u, v)) return true;
                }
        }
    return false;
}

// The texts shown together, each by its text and its line.
using Screen = std::vector<std::pair<const char*, int>>;
const std::vector<Screen> Screens = {
    {{"1. Soldater", 1}, {"2. Information", 20}, {"3. Flyttning", 40}, {"4. Anfall", 60},
     {"5. Inget denna rond", 80}, {"Order : ", 100}},
    {{"Pris/soldat : 1 Guld", 1}, {"Du har %d guld.", 25}, {"Till vilket land med slott ?", 50},
     {"Antal soldater ? ", 70}},
    {{"I vilket land finns", 1}, {"soldaterna ? ", 20}, {"Inte ditt land.", 60}, {"Tryck Knapp", 80}},
    {{"Till vilket land ska", 1}, {"soldaterna ? ", 20}, {"Inte ditt land.", 60}, {"Tryck Knapp", 80}},
    {{"I vilket land finns", 1}, {"dina soldaterna ? ", 20}, {"0 - klar", 40}, {"Inte ditt land.", 60},
     {"Tryck Knapp", 80}},
    {{"Vilket land ska du", 1}, {"anfalla ? ", 20}, {"Fel land.", 60}, {"Tryck Knapp", 80}},
    {{"Vilket land ska du", 1}, {"anfalla ? ", 20}, {"Ditt eget land.", 60}, {"Tryck Knapp", 80}},
    {{"Vilket land ska du", 1}, {"anfalla ? ", 20}, {"Landen ej grannar.", 60}, {"Tryck Knapp", 80}},
    {{"Mindre soldater, tack...", 20}, {"Tryck Knapp", 40}},
    {{"1. Dina land", 1}, {"2. Spioneri", 20}, {"3. Tillbaka", 40}, {"Val ?", 60}},
    {{"1. Nya spioner", 1}, {"2. Skicka spion", 20}, {"3. Spion rapport", 40}, {"4. Ta hem spion", 60},
     {"5. Tillbaka", 80}, {"Val ?", 100}},
    {{"En spion kostar 3 guld.", 1}, {"Du kan bara ta 9 itaget.", 20}, {"Antal spioner ?", 40}},
    {{"Det kostar 1 guld.", 1}, {"Till vilket land ?", 20}},
    {{"Era hemslott.", 10}, {"Tryck Tangent.", 50}},
    {{"Inkomst : ", 70}, {"Sparat : ", 100}},
};

const Placed& PlacedText(const char* message, int y)
{
    for (const Placed& t : PlacedTexts())
        if (std::string_view(t.message) == message && t.y == y) return t;
    ADD_FAILURE() << "no text \"" << message << "\" at y = " << y;
    return PlacedTexts().front();
}

// Pairs of lines of a screen that touch.
int Touches(const Screen& screen, bool translated)
{
    std::vector<Page> pages;
    for (const auto& [message, y] : screen) {
        const Placed& t = PlacedText(message, y);
        pages.push_back(DrawnAt(t, TextOf(t, translated)));
    }
    int touches = 0;
    for (std::size_t i = 0; i < pages.size(); ++i)
        for (std::size_t j = i + 1; j < pages.size(); ++j) touches += Touch(pages[i], pages[j]);
    return touches;
}

// In every language, each text within the erasing that removes it, clear of
// every erase that runs while it stands and of the figures and letters drawn
// beside it, including the texts the scripted game does not show; and the
// lines of a screen touch no more often than the Swedish ones.
TEST(LanguageTest, EveryLanguagesTextsFitTheirErasing)
{
    for (const std::string& language : Languages()) {
        SCOPED_TRACE("language " + language);
        const InLanguage chosen(language);
        for (const Placed& t : PlacedTexts()) {
            // Every text is in every catalogue: the build refuses a catalogue
            // with a gap, so a text missing here is one the template lacks.
            EXPECT_TRUE(Translated(t.message)) << t.message;
            EXPECT_EQ(Escapes(t, TextOf(t)), "");
        }
        // The name question's second part follows the first, wherever that
        // ends, but not under the player's number.
        SetTextStyle(TriplexFont, HorizDir, 2);
        EXPECT_TRUE(Translated(NameFirstPart.message) && Translated(NameSecondPart.message));
        Placed second = NameSecondPart;
        second.x = NameFirstPart.x + TextWidth(TextOf(NameFirstPart));
        EXPECT_GE(second.x, 285) << "the second part would start under the player's number";
        EXPECT_EQ(Escapes(NameFirstPart, TextOf(NameFirstPart)), "");
        EXPECT_EQ(Escapes(second, TextOf(second)), "");

        for (const Screen& screen : Screens)
            EXPECT_LE(Touches(screen, true), Touches(screen, false))
                << "lines that touch on the screen of \"" << screen.front().first << "\"";
    }
}

// English: the reports on the printer and the farewell read in English,
// in code page 437 lines ended by CR LF, with the figures of the Swedish ones.
TEST(LanguageTest, EnglishReportsAndFarewell)
{
    const InLanguage chosen("en");
    const RecordedGame played = PlayScriptedGame();
    ASSERT_EQ(played.exitCode, 0);
    EXPECT_EQ(played.text, "\a\a"
                           "           Tul thanks you for playing !\n"
                           "           ****************************\n\n\n");

    auto lines = [](const std::string& bytes) {
        std::vector<std::string> out;
        std::size_t at = 0;
        for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
            out.push_back(bytes.substr(at, end - at));
        EXPECT_EQ(at, bytes.size()) << "a line not ended by CR LF";
        return out;
    };
    const std::vector<std::string> english = lines(played.printed);
    const std::vector<std::string> swedish = lines(ReadFile(ReferencePrinter));
    ASSERT_EQ(english.size(), swedish.size());
    auto figures = [](const std::string& line) {
        std::vector<std::string> numbers;
        bool inNumber = false;
        for (char c : line) {
            const bool digit = c >= '0' && c <= '9';
            if (digit && !inNumber) numbers.emplace_back();
            if (digit) numbers.back() += c;
            inNumber = digit;
        }
        return numbers;
    };
    for (std::size_t i = 0; i < english.size(); ++i) {
        EXPECT_EQ(figures(english[i]), figures(swedish[i])) << "line " << i << ": " << english[i];
        for (char c : english[i]) EXPECT_GE(c, ' ') << "line " << i;
        for (const char* swedishWord : {"Du har", "guld", "spion", "Antal", "skatt", "Rapport", " nr "})
            EXPECT_EQ(english[i].find(swedishWord), std::string::npos) << "line " << i << ": " << english[i];
    }
    // The first land report, the one from the spy, and the posts' line.
    const std::vector<std::string> firstReport(english.begin(), english.begin() + 12);
    EXPECT_EQ(firstReport, (std::vector<std::string>{"", "ANN", "", "You have 5 gold.", "", "You have 0 spies at home.", "",
                                                     "Your spies are in : ", "Land No. 5",
                                                     "Gold per round : 6", "Soldiers per round : 5",
                                                     "Soldiers in this land : 6"}));
    for (const char* line : {"Your spies are in : 11", "Report from land No. 11."})
        EXPECT_NE(std::find(english.begin(), english.end(), line), english.end()) << line;
}

}  // namespace

namespace {

// A letter typed and taken back with Backspace leaves the pages as they were
// before it, in every language: the erase of a name's letter or a home
// land's digit takes nothing of the question beside it, for this player and
// every later one.
TEST(LanguageTest, BackspaceTakesBackOnlyItsLetter)
{
    const struct {
        const char* before;
        const char* takenBack;
    } cases[] = {
        {" 3", "A\b"},          // the name's first letter, on page 1
        {" 3A", "B\b"},         // its second
        {" 3AB", "C\b"},        // its third
        {" 3AB\r7\rC", "D\b"},  // the second player's, the question drawn once
        {" 3AB\r", "4\b"},      // the home land's first digit, on the map
        {" 3AB\r4", "3\b"},     // its second
    };
    std::vector<std::string> languages = Languages();
    languages.insert(languages.begin(), "");  // the game untranslated
    for (const std::string& language : languages) {
        const InLanguage chosen(language);
        for (const auto& c : cases) {
            RunProgramWith({.keys = c.before});
            const auto before = surface.pages;
            RunProgramWith({.keys = std::string(c.before) + c.takenBack});
            for (int page = 0; page < PageCount; ++page)
                EXPECT_EQ(PageDiff(surface.pages[page], before[page]), "")
                    << "language \"" << language << "\", " << c.before << " and back, page " << page;
        }
    }
}

// A count is said as the language says it for that count: "1 spy" in
// English, while the Swedish text stays as it is for every count.
TEST(LanguageTest, CountsTakeTheLanguagesPluralForms)
{
    const struct {
        const char* language;
        const char* spies;  // bought before the land report is printed
        const char* line;
    } cases[] = {
        {"", "1", "Du har 1 spioner hemma."},
        {"", "2", "Du har 2 spioner hemma."},
        {"en", "1", "You have 1 spy at home."},
        {"en", "2", "You have 2 spies at home."},
    };
    for (const auto& c : cases) {
        const InLanguage chosen(c.language);
        const Outcome out = RunProgramWith({.keys = StartKeys({"AB", "CD"}, {7, 20}) + "221" + c.spies + "51"});
        EXPECT_NE(Cp437ToUtf8(out.printed).find("\r\n" + std::string(c.line) + "\r\n"), std::string::npos)
            << c.language << ": " << Cp437ToUtf8(out.printed);
    }
}

// The question whether to move more shows the key that answers yes: the
// language's own letter, one of A to Z, or J.
TEST(LanguageTest, MoveMoreShowsTheKeyForYes)
{
    std::vector<std::string> languages = Languages();
    languages.insert(languages.begin(), "");
    for (const std::string& language : languages) {
        const InLanguage chosen(language);
        const std::string letter = TrContext("yes key", "J");
        EXPECT_EQ(letter.size(), 1u) << language;
        EXPECT_EQ(LanguageYesLetter(), letter == "J" ? "" : letter) << language << ": not one letter A to Z";
        const std::string shown = YesLetter().empty() ? "J" : YesLetter();
        EXPECT_NE(Tr("Vill du flytta mer (J/N) ?").find(shown), std::string::npos) << language;
    }
}

// The 32-bit word of a catalogue (little-endian, as msgfmt writes here).
std::uint32_t Word(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

std::string WithWord(std::string bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return bytes;
}

// Both programs, each copied beside a catalogue folder of its own: a
// damaged catalogue, or a FIFO or a folder in its place, costs the game its
// language and nothing else: the game speaks Swedish and says in one line
// which file it passed over. The whole catalogue is taken.
TEST(LanguageTest, DamagedCatalogueGivesSwedishAndOneLine)
{
    namespace fs = std::filesystem;
    const fs::path folder = TestFolder();
    for (const char* program : {"vornadeli-headless", "vornadeli"})
        fs::copy_file(VORNADELI_BIN_DIR "/" + std::string(program), folder / program);
    fs::copy_file(VORNADELI_BIN_DIR "/VORNADEL.I", folder / "VORNADEL.I");
    WriteFile(folder / "keys", " ");
    const fs::path catalogue = folder / "locale" / "en" / "LC_MESSAGES" / "vornadeli.mo";
    const std::string whole = ReadFile(VORNADELI_BIN_DIR "/locale/en/LC_MESSAGES/vornadeli.mo");
    ASSERT_GT(whole.size(), 100u);

    // The headless page with the question of the number of players, and the
    // window program's text when it finds no display, with the catalogue as
    // it stands; the exit codes.
    const auto run = [&](std::string& page, std::string& text, std::string& errors) {
        fs::remove(folder / "shown.png");
        const std::string env = "cd '" + folder.string() + "' && exec env -u LC_ALL -u LC_MESSAGES -u LANG -u DISPLAY "
                                "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_STATE_HOME='" + (folder / "state").string() +
                                "' LANGUAGE=en timeout 20 ";
        const Command headless = Shell(env + "./vornadeli-headless --keys keys --printer p.txt --page1 shown.png "
                                             "2>errors.txt");
        page = ReadFile(folder / "shown.png");
        errors = ReadFile(folder / "errors.txt");
        const Command window = Shell(env + "./vornadeli </dev/null 2>window-errors.txt");
        text = window.output;
        errors += "|" + ReadFile(folder / "window-errors.txt");
        return std::to_string(headless.status) + " " + std::to_string(window.status);
    };
    std::string swedish, swedishText, english, englishText, errors;
    EXPECT_EQ(run(swedish, swedishText, errors), std::to_string(KeysExhaustedStatus) + " 1");
    EXPECT_EQ(errors, "|");
    EXPECT_EQ(swedishText, "Detta spel går endast på Herculsgrafik...\n");
    fs::create_directories(catalogue.parent_path());
    WriteFile(catalogue, whole);
    EXPECT_EQ(run(english, englishText, errors), std::to_string(KeysExhaustedStatus) + " 1");
    EXPECT_EQ(errors, "|");
    EXPECT_EQ(englishText, "This game runs only on Hercules graphics...\n");
    EXPECT_NE(english, swedish);

    const std::size_t translations = Word(whole, 16);
    const struct {
        const char* damage;
        std::string bytes;  // empty: made below
    } cases[] = {
        {"a hash table of 0x7fffffff entries", WithWord(whole, 20, 0x7fffffff)},
        {"the translations' table at 0x7ffffff0", WithWord(whole, 16, 0x7ffffff0)},
        {"a translation past the end", WithWord(whole, translations + 4, static_cast<std::uint32_t>(whole.size()))},
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"empty", ""},
        {"a FIFO", ""},
        {"a folder", ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(catalogue);
        if (std::string_view(c.damage) == "a FIFO")
            ASSERT_EQ(::mkfifo(catalogue.c_str(), 0600), 0);
        else if (std::string_view(c.damage) == "a folder")
            fs::create_directory(catalogue);
        else
            WriteFile(catalogue, c.bytes);
        std::string page, text;
        EXPECT_EQ(run(page, text, errors), std::to_string(KeysExhaustedStatus) + " 1") << c.damage;
        EXPECT_TRUE(page == swedish) << c.damage << ": not the Swedish page";
        EXPECT_EQ(text, swedishText) << c.damage;
        const std::string line = "vornadeli: catalogue " + catalogue.string() + " ";
        for (const std::string& said : {errors.substr(0, errors.find('|')), errors.substr(errors.find('|') + 1)}) {
            EXPECT_EQ(said.rfind(line, 0), 0u) << c.damage << ": " << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.damage << ": " << said;
            EXPECT_NE(said.find("; the game goes on without it\n"), std::string::npos) << c.damage << ": " << said;
        }
    }
}

}  // namespace

namespace {

// The headless runner takes its language from the environment as the game
// does: its page with the question of the number of players is the English
// one drawn here.
TEST(LanguageTest, HeadlessRunnerFollowsLanguage)
{
    const std::filesystem::path folder = TestFolder();
    WriteFile(folder / "keys", " ");
    Page english{};
    {
        const InLanguage chosen("en");
        RunProgramWith({.keys = " 2", .beforeKey = [&](std::size_t n) {
                            if (n == 1) english = surface.pages[1];
                        }});
    }
    ASSERT_TRUE(WritePagePng((folder / "expected.png").string(), english));
    const struct {
        const char* environment;
        bool english;
    } cases[] = {
        {"LANGUAGE=en", true},
        {"LANGUAGE=en LANG=C.UTF-8", true},
        {"LANGUAGE=en:fr", true},
        {"", false},
        {"LANGUAGE=fr", false},
        {"LANGUAGE=en LC_ALL=C", false},  // the untranslated game chosen on purpose
        {"LANGUAGE=fr:en", true},
        {"LANGUAGE=sv:en", false},          // Swedish listed first needs no catalogue
        {"LANGUAGE=sv_SE:en LANG=sv_SE.UTF-8", false},
        {"LANGUAGE=C:en", false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder / "shown.png");
        const Command run = Shell("cd '" + folder.string() + "' && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " +
                                  c.environment + " '" VORNADELI_BIN_DIR "/vornadeli-headless' --keys keys "
                                  "--printer printer.txt --page1 shown.png >/dev/null 2>&1; echo $?");
        EXPECT_EQ(run.output, std::to_string(KeysExhaustedStatus) + "\n") << c.environment;
        EXPECT_EQ(ReadFile(folder / "shown.png") == ReadFile(folder / "expected.png"), c.english) << c.environment;
        EXPECT_EQ(ReadFile(folder / "shown.png").empty(), false) << c.environment;
    }
}

// The catalogues' reader finds every translation that the C library's
// gettext finds, plural forms and contexts included, in a catalogue of
// either byte order; a catalogue cut short anywhere, with a table or a text
// pointing past its end, a hash table too large for the file or a text that
// is not UTF-8 gives no translations at all rather than a wrong text or a
// read past its end.
TEST(MoCatalogueTest, ReadsWhatGettextReadsAndRefusesADamagedCatalogue)
{
    const std::filesystem::path folder = TestFolder();
    for (const std::string& language : Languages()) {
        SCOPED_TRACE(language);
        const std::string po = VORNADELI_SOURCE_DIR "/po/" + language + ".po";
        const std::string big = (folder / (language + "-big.mo")).string();
        ASSERT_EQ(Shell("msgfmt --endianness=big -o '" + big + "' '" + po + "' 2>&1; echo $?").output, "0\n");
        const std::string little = VORNADELI_BIN_DIR "/locale/" + language + "/LC_MESSAGES/vornadeli.mo";
        const InLanguage chosen(language);  // also the C library's messages locale
        ::bindtextdomain("vornadeli", VORNADELI_BIN_DIR "/locale");
        ::bind_textdomain_codeset("vornadeli", "UTF-8");
        for (const std::string& file : {little, big}) {
            const std::optional<MoCatalogue> catalogue = MoCatalogue::Read(file);
            ASSERT_TRUE(catalogue) << file;
            ASSERT_GT(catalogue->Texts().size(), 50u) << file;
            ASSERT_FALSE(catalogue->Plurals().empty()) << file;
            for (const auto& [id, text] : catalogue->Texts())
                EXPECT_STREQ(::dgettext("vornadeli", id.c_str()), text.c_str()) << id;
            for (const auto& [id, forms] : catalogue->Plurals())
                for (unsigned long n : {0ul, 1ul, 2ul, 5ul, 21ul})
                    EXPECT_STREQ(::dngettext("vornadeli", id.c_str(), id.c_str(), n), catalogue->FindPlural(id, n)->c_str())
                        << id << " for " << n;
            EXPECT_EQ(catalogue->Find("no such text of the game"), nullptr);
            EXPECT_EQ(catalogue->FindPlural("no such text of the game", 2), nullptr);
        }
        const std::string bytes = ReadFile(little);
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            std::string why;
            ASSERT_FALSE(MoCatalogue::Parse(std::string_view(bytes).substr(0, n), &why)) << "cut at " << n;
            // The line names what is wrong: a file cut within its header is
            // cut short, whatever it holds.
            if (n >= 4 && n < 28) {
                EXPECT_EQ(why, "cut short") << "cut at " << n;
            }
        }
        // The count, the tables of originals and of translations, the hash
        // table's size and place, then the first translation's offset (at
        // the translations' table + 4) pointing far off.
        for (const std::size_t at : {std::size_t{8}, std::size_t{12}, std::size_t{16}, std::size_t{20}, std::size_t{24},
                                     std::size_t{Word(bytes, 16)} + 4}) {
            std::string why;
            EXPECT_FALSE(MoCatalogue::Parse(WithWord(bytes, at, 0x7ffffff0), &why)) << "word at " << at;
            EXPECT_FALSE(why.empty()) << "word at " << at;
        }
        // A translation's first byte made one that UTF-8 never has.
        std::string garbled = bytes;
        garbled[Word(bytes, Word(bytes, 16) + 4)] = '\xff';
        EXPECT_FALSE(MoCatalogue::Parse(garbled));
    }
    EXPECT_FALSE(MoCatalogue::Read((folder / "missing.mo").string()));
    EXPECT_TRUE(MoCatalogue::Load((folder / "missing.mo").string()).missing);
    EXPECT_FALSE(MoCatalogue::Read(folder.string()));  // a folder
    ASSERT_EQ(::mkfifo((folder / "fifo.mo").c_str(), 0600), 0);
    const LoadedCatalogue fifo = MoCatalogue::Load((folder / "fifo.mo").string());  // returns at once
    EXPECT_FALSE(fifo.catalogue || fifo.missing);
    EXPECT_EQ(fifo.problem, "is a FIFO, not a regular file");
}

// Random damage anywhere in a catalogue (a seeded sweep, for the sanitizer
// build's eyes): each damaged file is refused or read within its bounds.
TEST(MoCatalogueTest, RandomDamageIsRefusedOrReadWithinTheFile)
{
    const std::string whole = ReadFile(VORNADELI_BIN_DIR "/locale/en/LC_MESSAGES/vornadeli.mo");
    ASSERT_FALSE(whole.empty());
    std::uint64_t seed = 0x9e3779b97f4a7c15ull;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = whole;
        for (std::uint64_t flips = 1 + next() % 4; flips > 0; --flips)
            bytes[next() % bytes.size()] = static_cast<char>(next() % 3 == 0 ? 0xff : next());
        const std::optional<MoCatalogue> catalogue = MoCatalogue::Parse(bytes);
        if (!catalogue) continue;
        ++read;
        for (const auto& [id, text] : catalogue->Texts()) EXPECT_LE(id.size() + text.size(), bytes.size());
        for (const auto& [id, forms] : catalogue->Plurals())
            for (std::uint64_t n : {0u, 1u, 2u}) EXPECT_NE(catalogue->FindPlural(id, n), nullptr);
    }
    EXPECT_GT(read, 0) << "some damage (inside a text) leaves a readable catalogue";
}

// The plural rule of a catalogue's header, as the languages write it: the
// form for each number, the precedence of C's operators, a rule's value
// beyond its forms and a division by zero giving the first form; a rule
// that cannot be read, however deep, is refused.
TEST(MoCatalogueTest, PluralRulesPickTheirForms)
{
    const struct {
        const char* rule;
        std::vector<std::pair<std::uint64_t, std::size_t>> forms;  // n, form
    } rules[] = {
        {"nplurals=2; plural=(n != 1);", {{0, 1}, {1, 0}, {2, 1}}},
        {"nplurals=2; plural=(n > 1);", {{0, 0}, {1, 0}, {2, 1}}},
        {"nplurals=1; plural=0;", {{0, 0}, {1, 0}, {7, 0}}},
        {"nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
         {{0, 2}, {1, 0}, {2, 1}, {5, 2}, {12, 2}, {22, 1}, {25, 2}, {112, 2}}},
        {"nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2;", {{0, 2}, {1, 0}, {11, 1}, {21, 0}}},
        {"nplurals=4; plural=(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3);",
         {{1, 0}, {101, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}},
        {"nplurals=6; plural=(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5);",
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {11, 4}, {102, 5}, {111, 4}}},
        {"nplurals=2; plural=!(n==1);", {{1, 0}, {2, 1}}},
        {"nplurals=2; plural=2+3*n-4;", {{0, 0}, {1, 1}}},  // 2 + 3n - 4 wraps for 0: beyond the forms
        {"nplurals=2; plural=n/0 + n%0;", {{5, 0}}},
    };
    for (const auto& r : rules) {
        const std::optional<PluralRule> rule = PluralRule::Parse(std::string("Plural-Forms: ") + r.rule + "\n");
        ASSERT_TRUE(rule) << r.rule;
        for (const auto& [n, form] : r.forms) EXPECT_EQ(rule->FormFor(n), form) << r.rule << " for " << n;
    }
    EXPECT_EQ(PluralRule::Parse("Language: en\n")->FormFor(1), 0u);  // no rule: the Germanic one
    const std::string deep = "nplurals=2; plural=" + std::string(10000, '(') + "n" + std::string(10000, ')') + ";";
    for (const std::string& bad : std::vector<std::string>{"nplurals=2; plural=(n != 1;", "nplurals=0; plural=0;",
                                                            "nplurals=2;", "nplurals=2; plural=n ? 1;",
                                                            "nplurals=2; plural=x;", "nplurals=two; plural=n;",
                                                            "nplurals=2; plural=n 1;", deep})
        EXPECT_FALSE(PluralRule::Parse("Plural-Forms: " + bad + "\n")) << bad.substr(0, 40);
}

}  // namespace
