// The map picture, owner labels, castles and the home-castle screen.

#include "map/markings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "core/asking.h"
#include "turn/turn.h"
#include "ui/graph.h"
#include "ui/platform.h"
#include "ui/translate.h"

namespace fs = std::filesystem;

namespace {

std::string picturePath;  // set by SetMapPicturePath; empty: search

#ifndef __EMSCRIPTEN__
// A name that is there at all, whatever it is: a file, a folder, a link that
// leads nowhere. Only a name that does not exist moves the search on; any
// other name is taken, and opening it reports what is wrong with it.
bool NameExists(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}
#endif

// The current directory first, then beside the executable, then the data
// directory of the tree the executable was installed into (bin/../share),
// so that an installed tree works wherever it was unpacked, then the
// installed data directory. In the browser the page puts the picture into
// the current directory, the root of its file system, which has no other
// place to look: the search (and the library's code for paths) stays out of
// the page's module.
std::string FindMapPicture()
{
    if (!picturePath.empty()) return picturePath;
#ifdef __EMSCRIPTEN__
    return MapPictureName;
#else
    if (NameExists(MapPictureName)) return MapPictureName;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = self.parent_path() / MapPictureName;
        if (NameExists(beside)) return beside.string();
        fs::path shared = self.parent_path().parent_path() / "share" / "vornadeli" / MapPictureName;
        if (NameExists(shared)) return shared.string();
    }
#ifdef VORNADELI_DATADIR
    fs::path installed = fs::path(VORNADELI_DATADIR) / MapPictureName;
    if (NameExists(installed)) return installed.string();
#endif
    return MapPictureName;  // not found: opening it reports the error
#endif
}

[[noreturn]] void PictureFailed(const std::string& path, int code, const std::string& reason)
{
    StopWithError(code, "map picture " + path + ": " + reason);
}

// Reads the one block of the picture into the buffer. The kind of file is
// looked at before it is opened (opening a FIFO waits), and again on what
// was opened, without waiting.
void ReadPicture(const std::string& path, std::uint8_t* buffer, std::size_t size)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        if (const char* what = NotAFile(info.st_mode)) PictureFailed(path, AccessDenied, what);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int error = errno;
        int code = IoErrorCode(error, false);
        // A file missing from a folder that is missing too: the path is not
        // found. (The page's picture has no folder.)
#ifndef __EMSCRIPTEN__
        std::error_code ec;
        fs::path folder = fs::path(path).parent_path();
        if (error == ENOENT && !folder.empty() && !fs::is_directory(folder, ec)) code = PathNotFound;
#endif
        PictureFailed(path, code, std::string("cannot open: ") + std::strerror(error));
    }
    if (::fstat(fd, &info) == 0) {
        if (const char* what = NotAFile(info.st_mode)) {
            ::close(fd);
            PictureFailed(path, AccessDenied, what);
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            PictureFailed(path, IoErrorCode(error, false), std::string("cannot read: ") + std::strerror(error));
        }
        if (n == 0) {
            ::close(fd);
            PictureFailed(path, ReadError,
                          "too short: " + std::to_string(done) + " of " + std::to_string(size) + " bytes");
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// The castle glyph's fourteen lines after its frame: two towers with a
// notch each, as offsets from the label spot.
struct Stroke {
    int x1, y1, x2, y2;
};
constexpr Stroke CastleLines[] = {
    {-2, -2, -2, -8}, {5, -2, 5, -8},   {-2, -8, 0, -8},   {5, -8, 3, -8},   {0, -8, 0, -6},
    {3, -8, 3, -6},   {0, -6, 3, -6},   {25, -2, 25, -8},  {18, -2, 18, -8}, {25, -8, 23, -8},
    {18, -8, 20, -8}, {23, -8, 23, -6}, {20, -8, 20, -6},  {23, -6, 20, -6},
};

}  // namespace

void SetMapPicturePath(std::string path) { picturePath = std::move(path); }

void LoadMapPicture()
{
    SetActivePage(0);
    SetVisualPage(1);
    std::size_t size = ImageSize(0, 0, 719, 347);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    if (!buffer) StopWithError(OutOfMemory, "no memory for the map picture (" + std::to_string(size) + " bytes)");
    std::string path = FindMapPicture();
    ReadPicture(path, buffer.get(), size);
    PutImage(0, 0, std::span<const std::uint8_t>(buffer.get(), size), XorPut);
    // What the menus' and prompts' erasing puts back of row 0 (see ClearMenuArea).
    KeepTopRow();
    SetActivePage(1);
}

void DrawOwnerLabel(int x, int y, PlayerId p)
{
    const std::string& name = game.playerName[static_cast<std::size_t>(std::clamp(p, 0, MaxPlayers))];
    for (std::size_t i = 0; i < 3; ++i) {
        MoveTo(x + 8 * static_cast<int>(i), y);
        PutChar(i < name.size() ? name[i] : ' ');
    }
}

void EraseOwnerLabel(int x, int y) { Bar(x, y, x + 25, y + 8); }

void DrawCastle(int x, int y)
{
    SetTextStyle(DefaultFont, HorizDir, 1);
    Rectangle(x - 2, y - 2, x + 25, y + 8);
    for (const Stroke& s : CastleLines) Line(x + s.x1, y + s.y1, x + s.x2, y + s.y2);
}

void ShowHomeCastles()
{
    SetActivePage(0);
    SetTextStyle(DefaultFont, HorizDir, 1);
    for (PlayerId p = 1; p <= game.numPlayers; ++p) {
        LandId home = game.homeLand[p];
        DrawOwnerLabel(game.markerX[home], game.markerY[home], p);
        DrawCastle(game.markerX[home], game.markerY[home]);
    }
    SetTextStyle(GothicFont, HorizDir, 3);
    MoveTo(4, 10);
    OutText(Tr("Era hemslott."));
    MoveTo(4, 50);
    OutText(Tr("Tryck Tangent."));
    SetVisualPage(0);
    Ask(Asking::HomeCastles);
    WaitKey();
    SetFillStyle(EmptyFill, 0);
    Bar(0, 0, 160, 100);
    KeepTopRow();  // the map's top row as the game goes on with it
}
