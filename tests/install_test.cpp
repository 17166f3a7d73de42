// The game in an installed tree: the map picture is found in the tree's own
// share/vornadeli/, wherever the tree was unpacked, and a picture beside the
// program comes before it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "map/markings.h"
#include "tests/harness.h"
#include "ui/platform.h"

namespace fs = std::filesystem;

namespace {

// Runs the copied headless program with no keys from an empty folder: with a
// picture found it stops at the title screen for want of keys.
Command RunFrom(const fs::path& program, const fs::path& folder)
{
    std::string command = "cd '" + folder.string() + "' && '" + program.string() +
                          "' --keys /dev/null --printer printer.txt 2>&1 >/dev/null";
    return Shell(command);
}

TEST(InstallTest, AnInstalledTreeFindsTheMapInItsOwnDataFolder)
{
    const std::string shipped = ReadFile(VORNADELI_SOURCE_DIR "/data/VORNADEL.I");
    const std::string tooShort = shipped.substr(0, MapPictureSize - 1);
    // An absolute data folder installed on this machine would answer for a
    // tree without a picture of its own.
    const bool installedHere = fs::exists(fs::path(VORNADELI_INSTALLED_DATADIR) / MapPictureName);

    struct Case {
        const char* what;
        const char* beside;  // the picture beside the program, or none
        const char* shared;  // the picture in the tree's share/vornadeli/
        int exitCode;
        const char* named;   // the file the error names, if any
    };
    const Case cases[] = {
        {"the tree's own data folder", nullptr, "good", KeysExhaustedStatus, nullptr},
        {"the tree's own data folder, read", nullptr, "short", ReadError, "/usr/share/vornadeli/VORNADEL.I"},
        {"beside the program comes first", "short", "good", ReadError, "/usr/bin/VORNADEL.I"},
        {"no picture anywhere", nullptr, nullptr, FileNotFound, "VORNADEL.I"},
    };
    for (const Case& c : cases) {
        if (c.exitCode == FileNotFound && installedHere) continue;
        fs::path root = TestFolder() / "root";
        fs::remove_all(root);
        fs::create_directories(root / "usr" / "bin");
        fs::create_directories(root / "usr" / "share" / "vornadeli");
        fs::create_directories(root / "elsewhere");
        fs::path program = root / "usr" / "bin" / "vornadeli-headless";
        fs::copy_file(VORNADELI_BIN_DIR "/vornadeli-headless", program);
        auto picture = [&](const char* kind) { return std::string(kind) == "good" ? shipped : tooShort; };
        if (c.beside) WriteFile(root / "usr" / "bin" / MapPictureName, picture(c.beside));
        if (c.shared) WriteFile(root / "usr" / "share" / "vornadeli" / MapPictureName, picture(c.shared));

        Command run = RunFrom(program, root / "elsewhere");
        EXPECT_EQ(run.status, c.exitCode) << c.what << ": " << run.output;
        if (c.named) {
            EXPECT_NE(run.output.find(c.named), std::string::npos) << c.what << ": " << run.output;
            // No ".." in the name: the message names the file plainly.
            EXPECT_EQ(run.output.find(".."), std::string::npos) << c.what << ": " << run.output;
        } else {
            EXPECT_EQ(run.output, "") << c.what;
        }
    }
}

}  // namespace
