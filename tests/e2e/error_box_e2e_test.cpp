// A fatal error of the game in its window where nobody reads standard error:
// started from the desktop's menu the game has no terminal, so the line it
// writes there is shown in a message box as well, and the program ends with
// the error's code once the box is closed. On a terminal, or for a script that
// asks not to have it, the line on standard error is all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal.h"
#include "tests/e2e/xsession.h"
#include "tests/harness.h"
#include "ui/platform.h"
// Xlib's macros (None, Bool, Status) last, after every header they would spoil.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using xsession::Ms;

namespace {

const std::string GamePath = VORNADELI_BIN_DIR "/vornadeli";
constexpr Ms Timeout{30000};

// A top-level window of the display that is shown, named "Vornadeli" and a
// dialog, as SDL's message box is; 0 when there is none.
unsigned long FindDialog(const std::string& display)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return 0;
    const Atom name = XInternAtom(x, "_NET_WM_NAME", False), utf8 = XInternAtom(x, "UTF8_STRING", False),
               type = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False),
               dialog = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    auto property = [&](Window w, Atom what, Atom kind) {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(x, w, what, 0, 256, False, kind, &actual, &format, &count, &after, &data) == Success &&
            data) {
            // Xlib hands 32-bit items as longs.
            value.assign(reinterpret_cast<char*>(data), count * (format == 32 ? sizeof(long) : format / 8u));
            XFree(data);
        }
        return value;
    };
    unsigned long found = 0;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
            const std::string kind = property(children[i], type, XA_ATOM);
            if (property(children[i], name, utf8) == "Vornadeli" &&
                kind == std::string(reinterpret_cast<const char*>(&dialog), sizeof dialog))
                found = children[i];
        }
        if (children) XFree(children);
    }
    XCloseDisplay(x);
    return found;
}

class ErrorBox : public testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFolder();
        fs::create_directories(folder / "runtime");
        fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
    }
    void TearDown() override
    {
        xsession::Stop(program);
        server.StopServer();
        if (terminal >= 0) ::close(terminal);
    }

    // The game with a printer file in a folder that does not exist: it stops
    // at once with code 3 and its line. A printer given as a command ("|...")
    // is taken as it is.
    void StartGame(const std::vector<std::string>& extra, const std::string& stderrPath,
                   const fs::path& printer = "missing/LPT1.TXT", const std::vector<std::string>& args = {})
    {
        std::vector<std::string> env{"DISPLAY=" + server.Display(),
                                     "VORNADELI_PRINTER=" + (printer.string().starts_with('|')
                                                                 ? printer.string()
                                                                 : (folder / printer).string()),
                                     "XDG_RUNTIME_DIR=" + (folder / "runtime").string(),
                                     "XDG_STATE_HOME=" + (folder / "state").string(), "ASAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), extra.begin(), extra.end());
        xsession::SpawnOptions options;
        options.env = xsession::BaseEnvironment(env);
        options.dir = folder.string();
        options.stderrPath = stderrPath;
        std::vector<std::string> command{GamePath};
        command.insert(command.end(), args.begin(), args.end());
        program = xsession::Spawn(command, options);
        ASSERT_GT(program.pid, 0) << "cannot start " << GamePath;
    }

    // The game's message box once it is shown; 0 when the game ends first or
    // none comes in time.
    unsigned long WaitForBox()
    {
        for (auto end = xsession::Clock::now() + Timeout; xsession::Clock::now() < end;) {
            if (unsigned long box = FindDialog(server.Display())) return box;
            if (xsession::WaitExit(program, Ms(0))) break;
            std::this_thread::sleep_for(Ms(50));
        }
        return 0;
    }

    // A terminal for the game's standard error: the far end of a new pty.
    std::string Terminal()
    {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return "";
        const char* name = ::ptsname(terminal);
        return name ? name : "";
    }

    fs::path folder;
    xsession::XServer server;
    xsession::Process program;
    int terminal = -1;
};

TEST_F(ErrorBox, WithoutATerminalTheLineIsShownInAMessageBoxUntilItIsClosed)
{
    const std::string errors = (folder / "stderr.txt").string();
    StartGame({"VORNADELI_NO_MESSAGE_BOX="}, errors);
    const unsigned long box = WaitForBox();
    ASSERT_NE(box, 0u) << "no message box; exit code " << xsession::WaitExit(program, Ms(0)).value_or(-1)
                       << ", standard error: " << xsession::ReadText(errors);
    EXPECT_EQ(xsession::ReadText(errors),
              "vornadeli: printer file " + (folder / "missing" / "LPT1.TXT").string() +
                  ": cannot open: No such file or directory\n");
    // The program waits for the box.
    EXPECT_FALSE(xsession::WaitExit(program, Ms(300)));
    xsession::WindowView view;
    ASSERT_TRUE(view.Open(server.Display(), box));
    ASSERT_TRUE(view.SendClose());
    view.Close();
    std::optional<int> code = xsession::WaitExit(program, Timeout);
    ASSERT_TRUE(code) << "the program did not end when its message box was closed";
    EXPECT_EQ(*code, PathNotFound);
}

// SDL's box is as wide as its longest line and as tall as all its lines:
// a line longer than the screen is wide (a deep path, or a print command's
// own complaint) would run off both sides, and many lines (a --resume that
// passes over many journals) off the bottom, with the line that says why the
// game stopped and the box's button. The box breaks long lines and shows the
// first line and the last ones that fit; standard error keeps every line
// whole.
TEST_F(ErrorBox, TheBoxFitsTheScreenWithItsLastLine)
{
    const fs::path deep = fs::path("missing") / std::string(120, 'a') / std::string(120, 'b') / "LPT1.TXT";
    const fs::path journals = folder / "state" / "vornadeli";
    fs::create_directories(journals);
    for (int i = 10; i < 40; ++i) WriteFile(journals / ("2027-01-04-1000" + std::to_string(i) + ".journal"), "junk");
    struct Case {
        const char* what;
        fs::path printer;
        std::vector<std::string> args;
        int exitCode;
        std::string lastLine;
    };
    for (const Case& c :
         {Case{"a line longer than the screen is wide", deep, {}, PathNotFound,
               "vornadeli: printer file " + (folder / deep).string() + ": cannot open: No such file or directory"},
          Case{"thirty journals passed over", "LPT1.TXT", {"--resume"}, journal::NoGameStatus,
               "vornadeli: no unfinished game to resume in " + journals.string()}}) {
        SCOPED_TRACE(c.what);
        const std::string errors = (folder / "stderr.txt").string();
        StartGame({"VORNADELI_NO_MESSAGE_BOX="}, errors, c.printer, c.args);
        const unsigned long box = WaitForBox();
        ASSERT_NE(box, 0u) << "no message box; standard error: " << xsession::ReadText(errors);
        const std::string said = xsession::ReadText(errors);
        EXPECT_TRUE(said.size() > c.lastLine.size() && said.ends_with(c.lastLine + "\n")) << said;
        Display* x = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(x, nullptr);
        XWindowAttributes shown, screen;
        ASSERT_TRUE(XGetWindowAttributes(x, box, &shown));
        ASSERT_TRUE(XGetWindowAttributes(x, DefaultRootWindow(x), &screen));
        XCloseDisplay(x);
        EXPECT_GE(shown.x, 0) << "a box " << shown.width << " wide for " << said.size() << " bytes";
        EXPECT_LE(shown.x + shown.width, screen.width) << "a box " << shown.width << " wide";
        EXPECT_GE(shown.y, 0) << "a box " << shown.height << " tall for " << said.size() << " bytes";
        EXPECT_LE(shown.y + shown.height, screen.height) << "a box " << shown.height << " tall";
        xsession::WindowView view;
        ASSERT_TRUE(view.Open(server.Display(), box));
        ASSERT_TRUE(view.SendClose());
        view.Close();
        std::optional<int> code = xsession::WaitExit(program, Timeout);
        ASSERT_TRUE(code) << "the program did not end when its message box was closed";
        EXPECT_EQ(*code, c.exitCode);
        xsession::Stop(program);
    }
}

// The display lost while the box is shown, as when the session ends: the
// program ends with the error's code, instead of waiting for ever on the
// process SDL made to show the box.
TEST_F(ErrorBox, TheProgramEndsWhenTheDisplayIsLostUnderTheBox)
{
    const std::string errors = (folder / "stderr.txt").string();
    // A game that has run, with its journal, until a print job fails.
    StartGame({"VORNADELI_NO_MESSAGE_BOX="}, errors, "|false");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(xsession::FindWindow(server.Display(), "Vornadeli", Timeout), 0u) << xsession::ReadText(errors);
    for (const std::vector<std::string>& keys :
         std::vector<std::vector<std::string>>{{"key", "space"}, {"type", "2ann"}, {"key", "Return"}, {"type", "19"},
                                               {"key", "Return"}, {"type", "bo"}, {"key", "Return"}, {"type", "10"},
                                               {"key", "Return"}, {"key", "space"}, {"key", "space"}, {"type", "21"}}) {
        std::vector<std::string> args{keys[0], "--delay", "100", keys[1]};
        std::string error;
        ASSERT_TRUE(xsession::XdoTool(server.Display(), args, error)) << error;
        std::this_thread::sleep_for(Ms(300));
    }
    const unsigned long box = WaitForBox();
    ASSERT_NE(box, 0u) << "no message box; standard error: " << xsession::ReadText(errors);
    server.StopServer();
    std::optional<int> code = xsession::WaitExit(program, Ms(10000));
    ASSERT_TRUE(code) << "the program waits for ever";
    EXPECT_EQ(*code, WriteError);
    EXPECT_EQ(xsession::ReadText(errors),
              "vornadeli: printer command false: ended with exit status 1; the report is kept in LPT1.TXT\n");
}

TEST_F(ErrorBox, OnATerminalOrForAScriptTheLineOnStandardErrorIsAll)
{
    struct Case {
        const char* what;
        std::vector<std::string> env;
        bool onTerminal;
    };
    for (const Case& c : {Case{"standard error a terminal", {"VORNADELI_NO_MESSAGE_BOX="}, true},
                          Case{"VORNADELI_NO_MESSAGE_BOX set", {"VORNADELI_NO_MESSAGE_BOX=1"}, false},
                          Case{"a video driver without a screen", {"VORNADELI_NO_MESSAGE_BOX=", "SDL_VIDEODRIVER=dummy"},
                               false}}) {
        SCOPED_TRACE(c.what);
        const std::string errors = c.onTerminal ? Terminal() : (folder / "stderr.txt").string();
        ASSERT_FALSE(errors.empty()) << "no pty";
        StartGame(c.env, errors);
        std::optional<int> code = xsession::WaitExit(program, Timeout);
        ASSERT_TRUE(code) << "the program waits: a message box is shown";
        EXPECT_EQ(*code, PathNotFound);
        EXPECT_EQ(FindDialog(server.Display()), 0u);
        if (terminal >= 0) {
            char buffer[512];
            ssize_t n = ::read(terminal, buffer, sizeof buffer);
            EXPECT_NE(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0).find("cannot open"),
                      std::string::npos);
            ::close(terminal);
            terminal = -1;
        }
    }
}

}  // namespace
