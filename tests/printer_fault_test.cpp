// Printer faults: the program stops with the error's code and one line on
// standard error naming the file and the reason, and what was printed before
// stays in the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/harness.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

namespace fs = std::filesystem;

namespace {

const std::string Bin = VORNADELI_BIN_DIR;
const std::string Map = VORNADELI_SOURCE_DIR "/data/VORNADEL.I";
// To the first player's order menu, then a land report.
const std::string ReportKeys = StartKeys({"AB", "CD"}, {7, 20}) + "21";
const std::string Earlier = "an earlier printout\r\n";

struct HeadlessRun {
    int status;  // -1 when the program did not exit by itself (a signal)
    std::string output, errors;
};

// Runs the headless program in `dir` with the keys and the printer file;
// `prefix` goes in front of the program (another user, limits).
HeadlessRun RunHeadless(const fs::path& dir, const std::string& keys, const std::string& printer,
                        const std::string& prefix = {})
{
    WriteFile(dir / "keys", keys);
    Command c = Shell("cd '" + dir.string() + "' && " + prefix + " '" + Bin + "/vornadeli-headless' --keys keys --map '" +
                      Map + "' --printer '" + printer + "' 2>errors.txt");
    return {c.status, c.output, ReadFile(dir / "errors.txt")};
}

void ExpectOneLineNaming(const std::string& errors, const std::string& path, const std::string& reason)
{
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
    EXPECT_NE(errors.find(path), std::string::npos) << errors;
    EXPECT_NE(errors.find(reason), std::string::npos) << errors;
}

TEST(PrinterFaultTest, EveryFaultStopsWithItsCodeAndAMessage)
{
    fs::path dir = TestFolder();
    fs::create_directories(dir / "folder");
    fs::path readOnly = dir / "readonly.txt";
    WriteFile(readOnly, Earlier);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // A mode 0444 file is writable for root: the program then runs as nobody.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";

    struct Case {
        const char* what;
        std::string path;
        std::string prefix;
        int exitCode;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder that does not exist", (dir / "missing" / "lpt.txt").string(), "", PathNotFound,
         "No such file or directory"},
        {"a folder in the file's place", (dir / "folder").string(), "", AccessDenied, "Is a directory"},
        {"a read-only file", readOnly.string(), asUser, AccessDenied, "Permission denied"},
        {"a full device", "/dev/full", "", WriteError, "No space left on device"},
    };
    for (const Case& c : cases) {
        HeadlessRun run = RunHeadless(dir, ReportKeys, c.path, c.prefix);
        EXPECT_EQ(run.status, c.exitCode) << c.what;
        ExpectOneLineNaming(run.errors, c.path, c.reason);
        EXPECT_EQ(run.output, "") << c.what;
    }
    EXPECT_EQ(ReadFile(readOnly), Earlier);
}

TEST(PrinterFaultTest, ReportsPrintedBeforeTheDiskFillsStayInTheFile)
{
    // A size limit of one block lets the earlier printout and a few reports
    // in and stops a later one part of the way.
    fs::path dir = TestFolder();
    fs::path printer = dir / "lpt.txt";
    WriteFile(printer, Earlier);
    HeadlessRun run = RunHeadless(dir, ReportKeys + "1111111", printer.string(), "ulimit -f 1 &&");
    EXPECT_EQ(run.status, WriteError);
    ExpectOneLineNaming(run.errors, printer.string(), "File too large");

    // The report as an uninterrupted run prints it.
    fs::path whole = dir / "whole.txt";
    ASSERT_EQ(RunHeadless(dir, ReportKeys, whole.string()).status, KeysExhaustedStatus);
    const std::string report = ReadFile(whole);
    ASSERT_FALSE(report.empty());

    std::string printed = ReadFile(printer);
    ASSERT_EQ(printed.substr(0, Earlier.size()), Earlier);
    std::size_t reports = (printed.size() - Earlier.size()) / report.size();
    EXPECT_GE(reports, 1u);
    EXPECT_LT(reports, 8u);
    for (std::size_t k = 0; k < reports; ++k)
        EXPECT_EQ(printed.substr(Earlier.size() + k * report.size(), report.size()), report) << k;
    std::string cut = printed.substr(Earlier.size() + reports * report.size());
    EXPECT_EQ(report.substr(0, cut.size()), cut);
}

// A FIFO as the printer is a viewer fed as the game prints: with nobody
// reading it yet, the text screen says once that the game waits for a
// reader, and the game starts when one comes; with a reader there, nothing
// is said.
TEST(PrinterFaultTest, AFifoWithoutAReaderIsWaitedForWithOneNotice)
{
    const std::string notice = "vornadeli: the printer file printer.fifo is a FIFO; waiting for a program to read it...\n";
    struct Case {
        const char* what;
        const char* reader;  // the shell commands that read the FIFO
        std::string output;  // the program's standard output
    };
    const Case cases[] = {
        // The reader comes once the notice is there.
        {"no reader yet",
         "for i in $(seq 200); do [ -s out.txt ] && break; sleep 0.05; done; exec 3<printer.fifo; wait $game",
         notice},
        // Opened for reading and writing, the FIFO has a reader before the game starts.
        {"a reader there", "wait $game", ""},
    };
    for (const Case& c : cases) {
        fs::path dir = TestFolder() / std::to_string(&c - cases);
        fs::create_directories(dir);
        ASSERT_EQ(::mkfifo((dir / "printer.fifo").c_str(), 0600), 0);
        WriteFile(dir / "keys", ReportKeys);
        std::string keepOpen = std::string(c.reader).starts_with("wait") ? "exec 4<>printer.fifo; " : "";
        Command run = Shell("cd '" + dir.string() + "' && " + keepOpen + "timeout 20 '" + Bin +
                            "/vornadeli-headless' --keys keys --map '" + Map +
                            "' --printer printer.fifo >out.txt 2>&1 & game=$!; cd '" + dir.string() + "'; " +
                            c.reader + "; echo \"status $?\"; cat out.txt");
        EXPECT_EQ(run.output, "status " + std::to_string(KeysExhaustedStatus) + "\n" + c.output) << c.what;
    }
}

TEST(PrinterFaultTest, APipeWhoseReaderHasGoneIsAWriteError)
{
    // The printer is a pipe to another program, which reads the first report
    // and then goes away before the second.
    const std::string report = RunProgramWith({.keys = ReportKeys}).printed;
    ASSERT_FALSE(report.empty());
    fs::path fifo = TestFolder() / "printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string received;
    Outcome out = RunProgramWith({.keys = ReportKeys + "1", .printerPath = fifo.string(), .beforeKey = [&](std::size_t taken) {
                                      if (taken != ReportKeys.size()) return;
                                      char buffer[4096];
                                      ssize_t n;
                                      while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
                                          received.append(buffer, static_cast<std::size_t>(n));
                                      ::close(reader);
                                  }});
    EXPECT_EQ(out.exitCode, WriteError);
    ExpectOneLineNaming(out.errors, fifo.string(), "Broken pipe");
    EXPECT_EQ(received, report);
    EXPECT_FALSE(HeadlessWindowOpen());
}

}  // namespace
