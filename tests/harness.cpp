/*
 * Plays the whole program inside the test process and gathers what it leaves behind.
 * RunProgramWith configures the headless backend and the file paths first, runs the program, then
 * reads back the text screen, errors and printer file. Scratch files live under TestFolder, while
 * Shell serves tests that need a separate process.
 */
#include "tests/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/program.h"
#include "map/markings.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace fs = std::filesystem;

namespace {

// The tests see the game in Swedish whatever language the person running
// them has chosen; the language tests choose theirs themselves.
const bool swedish = [] {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    return true;
}();

}  // namespace

std::string StartKeys(const std::vector<std::string>& names, const std::vector<int>& homeLands)
{
    std::string keys = " ";
    // The count is a single character, so at most nine names fit. ANN at 5 and BO at 40 give a
    // space, "2", "ANN\r5\r", "BO\r40\r" and two spaces.
    keys += static_cast<char>('0' + names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        keys += names[i] + "\r" + std::to_string(homeLands.at(i)) + "\r";
    return keys + "  ";
}

fs::path TestFolder()
{
    // Null outside a running test, so this may only be called from within one.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would otherwise nest folders.
    for (char& c : name)
        if (c == '/') c = '_';
    // Process numbers come round again: what an earlier process of the same
    // number left behind is cleared the first time a test asks, and the
    // process's folder goes when it ends.
    static const fs::path root = [] {
        fs::path r = fs::temp_directory_path() / ("vornadeli-test-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(r, ec);
        // The handler builds the path anew because root, whose construction finishes after this
        // registration, is destroyed before the handler runs.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("vornadeli-test-" + std::to_string(::getpid())), ignored);
        });
        return r;
    }();
    fs::path dir = root / name;
    // Later calls in the same test get the same folder, with its files still there.
    fs::create_directories(dir);
    return dir;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

Outcome RunProgramWith(const Run& run)
{
    HeadlessOptions options;
    options.keys = run.keys;
    options.startMs = run.startMs;
    options.keyIntervalMs = run.keyIntervalMs;
    options.closeAtMs = run.closeAtMs;
    options.display = run.display;
    options.inputLines = run.inputLines;
    options.beforeKey = run.beforeKey;
    options.moreKeys = run.moreKeys;
    options.typedInPause = run.typedInPause;
    ConfigureHeadless(options);

    fs::path printer = run.printerPath.empty() ? TestFolder() / "printer.txt" : fs::path(run.printerPath);
    SetPrinterPath(printer.string());
    SetMapPicturePath(run.mapPath.empty() ? std::string(VORNADELI_SOURCE_DIR "/data/VORNADEL.I") : run.mapPath);

    Outcome out;
    out.exitCode = RunProgram();
    out.text = HeadlessTextScreen();
    out.errors = HeadlessErrors();
    std::error_code ec;
    // If nothing was printed to a regular file, printed stays empty.
    if (fs::is_regular_file(printer, ec)) out.printed = ReadFile(printer);
    return out;
}

int CountLit(int page, int x1, int y1, int x2, int y2)
{
    int n = 0;
    // Both corners are included: 0, 0 to 719, 99 covers 72000 pixels.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += GetPixel(page, x, y);
    return n;
}

bool PagesEqual(const Page& a, const Page& b) { return a == b; }

Command Shell(const std::string& command)
{
    Command c{-1, {}};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return c;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) c.output.append(buffer, n);
    int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code: exit 64 arrives as 16384 and is unpacked
    // here.
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return c;
}

InLanguage::InLanguage(const std::string& language)
{
    // Copied before setenv, which may invalidate the pointer. An unset variable leaves saved
    // empty, so the destructor unsets it again.
    if (const char* was = std::getenv("LANGUAGE")) saved = was;
    ::setenv("LANGUAGE", language.c_str(), 1);
    ChooseLanguage();
}

InLanguage::~InLanguage()
{
    if (saved)
        ::setenv("LANGUAGE", saved->c_str(), 1);
    else
        ::unsetenv("LANGUAGE");
    ChooseLanguage();
}
