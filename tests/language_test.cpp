// The game's texts and languages: a whole scripted game with no language
// chosen is the game as it always was, page by page and byte by byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/scripted_game.h"
#include "ui/headless/output.h"

namespace {

const std::filesystem::path ReferenceDir = VORNADELI_SOURCE_DIR "/tests/data";
const std::filesystem::path ReferencePages = ReferenceDir / "scripted_game.pages";
const std::filesystem::path ReferencePrinter = ReferenceDir / "scripted_game.prn";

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
