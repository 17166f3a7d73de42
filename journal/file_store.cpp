// Journals as files: one file per game in $XDG_STATE_HOME/vornadeli/ (by
// default ~/.local/state/vornadeli/), mode 0600, the folder 0700: keys typed
// blind are private.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "journal/journal.h"
#include "journal/store.h"
#include "ui/platform.h"

namespace journal {

namespace {

// The journal open for writing, or -1 for none. StoreCreate and StoreReopen set it, and StoreClose
// resets it. With none open, StoreAppend and StoreSync succeed without doing anything.
int fd = -1;

// Synchronising to the disk takes milliseconds and would hold up the next
// frame or key; a thread of its own does it while the game goes on. Closing
// the journal waits for the sync asked for last.
class Syncer {
public:
    ~Syncer()
    {
        {
            // The flag is set under the lock so that the worker cannot miss it between testing its
            // condition and going to sleep.
            std::lock_guard lock(m_);
            quit_ = true;
        }
        cv_.notify_all();
        if (worker_.joinable()) worker_.join();
    }
    // Asks for the file to be synchronised; the error of an earlier sync, if any.
    int Ask(int file)
    {
        std::lock_guard lock(m_);
        // The thread starts with the first request, so a run that never syncs has none.
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
        file_ = file;
        wanted_ = true;
        cv_.notify_all();
        // The request just made has not run yet, so this error comes from an earlier one. Taking
        // it clears it, and it is reported once.
        return std::exchange(error_, 0);
    }
    // Waits until no sync is asked for or under way; its error, if any.
    int Finish()
    {
        std::unique_lock lock(m_);
        // Both flags are needed: the worker clears wanted_ when it begins, and from then until
        // fsync returns only busy_ shows the work. Without a worker both are false and this
        // returns at once.
        cv_.wait(lock, [this] { return !wanted_ && !busy_; });
        return std::exchange(error_, 0);
    }

private:
    void Run()
    {
        std::unique_lock lock(m_);
        while (true) {
            cv_.wait(lock, [this] { return wanted_ || quit_; });
            // Reached with nothing wanted only when quit_ is set, so a request still waiting is
            // carried out before the thread ends.
            if (!wanted_) return;
            // Cleared before the fsync, not after it: an Ask that arrives during the fsync sets it
            // again and gets another pass, which covers bytes written meanwhile. Requests made
            // before a pass begins merge into one.
            wanted_ = false;
            busy_ = true;
            int file = file_;
            // The lock is released during the slow call, otherwise Ask would block the game for as
            // long as the disk takes.
            lock.unlock();
            // EINVAL and EROFS mean that the file does not support syncing, so they do not count
            // as failures.
            int failure = ::fsync(file) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
            lock.lock();
            busy_ = false;
            // A later success does not wipe out an error that nobody has taken yet.
            if (failure != 0) error_ = failure;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::thread worker_;
    int file_ = -1, error_ = 0;
    bool wanted_ = false, busy_ = false, quit_ = false;
};
Syncer syncer;

std::string Home()
{
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Makes the folder and its parents; the ones made here are private.
bool MakeFolders(const std::string& path, std::string& error)
{
    // Stops at each slash and at the end: /a/b makes /a, then /a/b. Starting at 1 skips the
    // leading slash, and a folder that already exists is no error.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = part + ": cannot make the folder: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Every write whole, with the signals of a gone reader or a full file held back.
bool WriteAll(int to, std::string_view bytes, std::string& error)
{
    int failure = WriteWhole(to, bytes);
    if (failure != 0) error = std::strerror(failure);
    return failure == 0;
}

}  // namespace

std::string StoreFolder()
{
    // A relative XDG_STATE_HOME is to be ignored.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base = state && state[0] == '/' ? std::string(state) : Home() + "/.local/state";
    return base + "/vornadeli";
}

bool StoreCreate(std::string_view bytes, std::string& name, std::string& error)
{
    StoreClose();
    std::string folder = StoreFolder();
    if (!MakeFolders(folder, error)) return false;
    const std::string stamp = JournalStamp();
    // O_EXCL makes the test for a free name and the creation one step, so two games started with
    // the same stamp get different numbers instead of sharing a file.
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = folder + "/" + JournalName(stamp, n);
        int made = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (made < 0 && errno == EEXIST) continue;
        if (made < 0) {
            error = candidate + ": cannot make the journal: " + std::strerror(errno);
            return false;
        }
        ::flock(made, LOCK_EX | LOCK_NB);
        // Set before the first write so that StoreClose can close the file if that write fails.
        fd = made;
        name = candidate;
        if (!WriteAll(fd, bytes, error)) {
            error = candidate + ": cannot write: " + error;
            StoreClose();
            return false;
        }
        return true;
    }
    error = folder + ": no free journal name for " + stamp;
    return false;
}

bool StoreReopen(const std::string& name, std::uint64_t keepBytes, std::string& error, int& exitCode)
{
    StoreClose();
    // There is no O_CREAT, so a missing journal is an error and not a new empty file.
    int opened = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (opened < 0) {
        exitCode = IoErrorCode(errno, true);
        error = name + ": cannot open for appending: " + std::strerror(errno);
        return false;
    }
    // Two games appending to one journal would spoil it.
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        exitCode = RefusedStatus;
        error = name + ": in use by a game still running";
        ::close(opened);
        return false;
    }
    // Done only once the lock is held, so a running game's journal is never cut. With keepBytes
    // 497, a file of 500 bytes loses its last 3, and the next append follows directly on the kept
    // part. A shorter file is left as it is.
    struct stat st{};
    if (::fstat(opened, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > keepBytes &&
        ::ftruncate(opened, static_cast<off_t>(keepBytes)) != 0) {
        exitCode = IoErrorCode(errno, true);
        error = name + ": cannot cut off the torn end: " + std::strerror(errno);
        ::close(opened);
        return false;
    }
    // The lock lasts as long as this descriptor stays open.
    fd = opened;
    return true;
}

bool StoreAppend(std::string_view bytes, std::string& error)
{
    if (fd < 0) return true;
    return WriteAll(fd, bytes, error);
}

bool StoreSync(std::string& error)
{
    if (fd < 0) return true;
    // A failure here belongs to an earlier sync; the one just asked for is reported by a later
    // call.
    if (int failure = syncer.Ask(fd)) {
        error = std::strerror(failure);
        return false;
    }
    return true;
}

void StoreClose()
{
    if (fd < 0) return;
    // The worker holds only the descriptor's number. Closing first could let the system give that
    // number to another file while a sync is still to come.
    syncer.Finish();
    ::close(fd);
    fd = -1;
}

bool StoreRead(const std::string& name, std::string& bytes, std::string& error, int& exitCode)
{
    int in = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    // Reads through a descriptor of its own and leaves fd alone. A folder can be opened read-only
    // too, so the type is checked before the first read.
    if (in >= 0 && ::fstat(in, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(in);
        error = "not a regular file";
        exitCode = AccessDenied;
        return false;
    }
    if (in < 0) {
        exitCode = IoErrorCode(errno, false);
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        // A signal interrupted the read before any byte came; it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            exitCode = IoErrorCode(errno, false);
            error = std::strerror(errno);
            ::close(in);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(in);
    return true;
}

std::vector<std::string> StoreList()
{
    std::string folder = StoreFolder();
    std::vector<std::pair<timespec, std::string>> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            std::string file = e->d_name;
            // The suffix has 8 characters, so a file named just ".journal" is passed over.
            if (file.size() <= 8 || file.compare(file.size() - 8, 8, ".journal") != 0) continue;
            std::string path = folder + "/" + file;
            struct stat st{};
            if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            found.emplace_back(st.st_mtim, path);
        }
        ::closedir(dir);
    }
    // Newest first by modification time, to the nanosecond; equal times fall back on the path in
    // descending order, so the result does not depend on the order of readdir. A folder that
    // cannot be opened gives an empty list.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec > b.first.tv_sec;
        if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec > b.first.tv_nsec;
        return a.second > b.second;
    });
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
}


}  // namespace journal
