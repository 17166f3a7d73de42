// Runs the whole program on the headless backend and gives what it did.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "ui/graph.h"
#include "ui/headless/headless.h"

struct Run {
    std::string keys;
    std::int64_t startMs = 12 * 3600 * 1000;
    int keyIntervalMs = 0;
    std::int64_t closeAtMs = -1;
    bool display = true;
    std::string inputLines;
    std::string mapPath;      // empty: the shipped picture
    std::string printerPath;  // empty: a fresh file in the test's folder
    std::function<void(std::size_t)> beforeKey;
    std::function<void(std::string&)> moreKeys;  // as HeadlessOptions has them
    std::function<std::string()> typedInPause;
};

struct Outcome {
    int exitCode;
    std::string text;     // the text screen
    std::string errors;   // standard error
    std::string printed;  // the printer file's bytes
};

// Keys from the start of the program to the first order menu: any key at the
// title screen, the number of players, each player's name and Enter and home
// land and Enter, a key at the home-castle screen and one at the first ledger.
std::string StartKeys(const std::vector<std::string>& names, const std::vector<int>& homeLands);

// The farewell text on the text screen after a finished game.
inline const std::string Farewell =
    "           Tul tackar för denna gång !\n"
    "           ***************************\n"
    "\n"
    "\n";

// A shell command's exit status (-1 when it did not exit by itself) and its
// standard output.
struct Command {
    int status;
    std::string output;
};
Command Shell(const std::string& command);

// A fresh folder for the running test, removed when the test ends.
std::filesystem::path TestFolder();
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

Outcome RunProgramWith(const Run& run);

// Pixels of a page.
inline int Pixel(int page, int x, int y) { return GetPixel(page, x, y); }
int CountLit(int page, int x1, int y1, int x2, int y2);
bool PagesEqual(const Page& a, const Page& b);

// The language chosen through LANGUAGE for as long as it lives.
class InLanguage {
public:
    explicit InLanguage(const std::string& language);
    ~InLanguage();
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;

private:
    std::optional<std::string> saved;
};
