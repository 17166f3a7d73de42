// The game's texts and languages: a whole scripted game with no language
// chosen is the game as it always was, page by page and byte by byte; in
// every language shipped, the same game keeps its texts inside the places
// the Swedish texts own, and English reads in English. The catalogue reader
// of the browser build, which has no gettext, reads what gettext reads.

#include <gtest/gtest.h>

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

// The language chosen through LANGUAGE for as long as it lives.
class InLanguage {
public:
    explicit InLanguage(const std::string& language)
    {
        if (const char* was = std::getenv("LANGUAGE")) saved = was;
        ::setenv("LANGUAGE", language.c_str(), 1);
        ChooseLanguage();
    }
    ~InLanguage()
    {
        if (saved)
            ::setenv("LANGUAGE", saved->c_str(), 1);
        else
            ::unsetenv("LANGUAGE");
        ChooseLanguage();
    }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;

private:
    std::optional<std::string> saved;
};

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

// A text drawn where the game draws it, and the boxes it must stay in: its
// erasing, the menu area, the gap left for the player's number.
struct Placed {
    const char* message;
    int face, size, x, y;
    std::vector<Box> within;
    long long number = 0;  // for the "%d" of the text
};

const std::vector<Box> MenuArea = {{0, 0, 271, 110}, {0, 0, 80, 125}};

// Where each pixel the text lights is, against the boxes; empty when inside.
std::string Escapes(const Placed& t, const std::string& text)
{
    const Page drawn = Drawn([&] {
        SetTextStyle(t.face, HorizDir, t.size);
        MoveTo(t.x, t.y);
        OutText(text);
    });
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (Lit(drawn, x, y) &&
                std::none_of(t.within.begin(), t.within.end(), [&](const Box& b) { return b.Holds(x, y); }))
                return "\"" + Cp437ToUtf8(text) + "\" lights (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

// In every language, each text within the erasing that removes it and
// clear of the figures and letters drawn beside it, including the texts
// the scripted game does not show.
TEST(LanguageTest, EveryLanguagesTextsFitTheirErasing)
{
    const std::vector<Placed> texts = {
        {"Press any key !!", TriplexFont, 1, 100, 150, {{0, 150, 300, 347}}},
        {"Made by Vantrel", TriplexFont, 2, 400, 300, {{0, 0, 719, 347}}},
        {"Hur manga spelare (2-6) ? ", TriplexFont, 2, 100, 150, {{80, 130, 400, 300}}},
        {"Vilket land blir ditt hemland ?", TriplexFont, 2, 1, 1, {{0, 0, 325, 30}}},
        {"Era hemslott.", GothicFont, 3, 4, 10, {{0, 0, 160, 100}}},
        {"Tryck Tangent.", GothicFont, 3, 4, 50, {{0, 0, 160, 100}}},
        {"Inkomst : ", GothicFont, 3, 150, 70, {{0, 0, 259, 347}}},
        {"Sparat : ", GothicFont, 3, 150, 100, {{0, 0, 239, 347}}},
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
        {"I vilket land finns", GothicFont, 3, 1, 1, MenuArea},
        {"soldaterna ? ", GothicFont, 3, 1, 20, MenuArea},
        {"dina soldaterna ? ", GothicFont, 3, 1, 20, MenuArea},
        {"0 - klar", GothicFont, 3, 1, 40, MenuArea},
        {"Till vilket land ska", GothicFont, 3, 1, 1, MenuArea},
        {"Vilket land ska du", GothicFont, 3, 1, 1, MenuArea},
        {"anfalla ? ", GothicFont, 3, 1, 20, MenuArea},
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
        {"Land nr %d", TriplexFont, 2, 1, 1, MenuArea, 43},
        {"THE END", GothicFont, 9, 100, 100, {{0, 0, 719, 347}}},
    };
    for (const std::string& language : Languages()) {
        SCOPED_TRACE("language " + language);
        const InLanguage chosen(language);
        for (const Placed& t : texts) {
            // Every text is in every catalogue: the build refuses a catalogue
            // with a gap, so a text missing here is one the template lacks.
            EXPECT_TRUE(Translated(t.message)) << t.message;
            const std::string text = t.number ? Tr(t.message, {t.number}) : Tr(t.message);
            EXPECT_EQ(Escapes(t, text), "");
        }
        // The name question's two parts leave the player's number its gap
        // (285 to 296) and end before the letters typed at 430.
        SetTextStyle(TriplexFont, HorizDir, 2);
        EXPECT_TRUE(Translated("Vad heter spelare  ") && Translated(" (3-bokst.) ? "));
        const std::string first = Tr("Vad heter spelare  ");
        const int second = 100 + TextWidth(first);
        EXPECT_GE(second, 285) << "the second part would start under the player's number";
        EXPECT_EQ(Escapes({"", TriplexFont, 2, 100, 150, {{80, 130, 279, 300}}}, first), "");
        EXPECT_EQ(Escapes({"", TriplexFont, 2, second, 150, {{297, 130, 429, 300}}}, Tr(" (3-bokst.) ? ")), "");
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

// The browser build's own reader of the catalogues finds every translation
// that gettext finds, in a catalogue of either byte order; a catalogue cut
// short anywhere, or with a table pointing past its end, gives no
// translations at all rather than a wrong text or a read past its end.
TEST(MoCatalogueTest, ReadsWhatGettextReadsAndRefusesADamagedCatalogue)
{
    const std::filesystem::path folder = TestFolder();
    for (const std::string& language : Languages()) {
        SCOPED_TRACE(language);
        const std::string po = VORNADELI_SOURCE_DIR "/po/" + language + ".po";
        const std::string big = (folder / (language + "-big.mo")).string();
        ASSERT_EQ(Shell("msgfmt --endianness=big -o '" + big + "' '" + po + "' 2>&1; echo $?").output, "0\n");
        const std::string little = VORNADELI_BIN_DIR "/locale/" + language + "/LC_MESSAGES/vornadeli.mo";
        const InLanguage chosen(language);
        for (const std::string& file : {little, big}) {
            const std::optional<MoCatalogue> catalogue = MoCatalogue::Read(file);
            ASSERT_TRUE(catalogue) << file;
            ASSERT_GT(catalogue->Texts().size(), 50u) << file;
            for (const auto& [id, text] : catalogue->Texts()) EXPECT_EQ(TrUtf8(id.c_str()), text) << id;
            EXPECT_EQ(catalogue->Find("no such text of the game"), nullptr);
        }
        const std::string bytes = ReadFile(little);
        for (std::size_t n = 0; n < bytes.size(); ++n)
            ASSERT_FALSE(MoCatalogue::Parse(std::string_view(bytes).substr(0, n))) << "cut at " << n;
        // The count, then the originals' table, then the first translation's
        // offset (at the translations' table + 4) pointing far off.
        const auto word = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
            return v;
        };
        for (const std::size_t at : {std::size_t{8}, std::size_t{12}, std::size_t{word(16)} + 4}) {
            std::string damaged = bytes;
            damaged.replace(at, 4, "\xf0\xff\xff\x7f");
            EXPECT_FALSE(MoCatalogue::Parse(damaged)) << "word at " << at;
        }
    }
    EXPECT_FALSE(MoCatalogue::Read((folder / "missing.mo").string()));
    EXPECT_FALSE(MoCatalogue::Read(folder.string()));  // a folder
}

}  // namespace
