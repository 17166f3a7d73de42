// Journals in the browser's storage for the page (page.js keeps them in
// localStorage, one entry a journal). Every append is stored at once, so
// closing the tab or reloading loses no key. A journal being written or
// resumed is held by a lock of the browser's, so that a second tab of the
// page cannot append to it too.

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "journal/store.h"
#include "ui/platform.h"

// clang-format off
EM_JS(int, web_journal_exists, (const char* name), { return VornadeliPage.journalExists(UTF8ToString(name)); });
EM_JS(int, web_journal_write, (const char* name, const char* bytes, int length, int append), {
    return VornadeliPage.journalWrite(UTF8ToString(name), HEAPU8.subarray(bytes, bytes + length), append !== 0);
});
EM_JS(int, web_journal_truncate, (const char* name, double keepBytes), {
    return VornadeliPage.journalTruncate(UTF8ToString(name), keepBytes);
});
EM_JS(int, web_journal_size, (const char* name), { return VornadeliPage.journalSize(UTF8ToString(name)); });
EM_JS(void, web_journal_copy, (const char* name, char* to), {
    HEAPU8.set(VornadeliPage.journalBytes(UTF8ToString(name)), to);
});
EM_JS(int, web_journal_list_size, (), { return lengthBytesUTF8(VornadeliPage.journalList()); });
EM_JS(void, web_journal_list_copy, (char* to, int capacity), {
    stringToUTF8(VornadeliPage.journalList(), to, capacity);
});
// 1 when the lock on the journal was had (it is held while the page lives),
// 0 when another tab holds it. Named in the link's ASYNCIFY_IMPORTS.
EM_JS(int, web_journal_lock, (const char* name), {
    return Asyncify.handleSleep(function(wakeUp) { VornadeliPage.journalLock(UTF8ToString(name), wakeUp); });
});
// Holds the lock of a journal just made, without waiting for it.
EM_JS(void, web_journal_hold, (const char* name), { VornadeliPage.journalHold(UTF8ToString(name)); });
// The local date and time as a journal's name begins with it, read from the
// browser's clock as the module's localtime and strftime would (their first
// use sets up the time zone and the formatting, at the first key).
EM_JS(void, web_journal_stamp, (char* to, int capacity), { stringToUTF8(VornadeliPage.journalStamp(), to, capacity); });
// clang-format on

namespace journal {

namespace {

std::string current;  // the journal appended to

const char* const StorageFull = "the browser's storage for this page is full or not allowed";

}  // namespace

std::string StoreFolder() { return "the browser's storage for this page"; }

bool StoreCreate(std::string_view bytes, std::string& name, std::string& error)
{
    StoreClose();
    char buffer[32];
    web_journal_stamp(buffer, sizeof buffer);
    const std::string stamp = buffer;
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = JournalName(stamp, n);
        if (web_journal_exists(candidate.c_str())) continue;
        if (!web_journal_write(candidate.c_str(), bytes.data(), static_cast<int>(bytes.size()), 0)) {
            error = candidate + ": cannot make the journal: " + StorageFull;
            return false;
        }
        web_journal_hold(candidate.c_str());
        current = candidate;
        name = candidate;
        return true;
    }
    error = "no free journal name for " + stamp;
    return false;
}

bool StoreReopen(const std::string& name, std::uint64_t keepBytes, std::string& error, int& exitCode)
{
    StoreClose();
    if (!web_journal_exists(name.c_str())) {
        error = name + ": cannot open for appending: no such journal";
        exitCode = FileNotFound;
        return false;
    }
    // Two games appending to one journal would spoil it.
    if (!web_journal_lock(name.c_str())) {
        error = name + ": in use by a game still running in another tab";
        exitCode = RefusedStatus;
        return false;
    }
    if (!web_journal_truncate(name.c_str(), static_cast<double>(keepBytes))) {
        error = name + ": cannot cut off the torn end: " + StorageFull;
        exitCode = WriteError;
        return false;
    }
    current = name;
    return true;
}

bool StoreAppend(std::string_view bytes, std::string& error)
{
    if (current.empty()) return true;
    if (web_journal_write(current.c_str(), bytes.data(), static_cast<int>(bytes.size()), 1)) return true;
    error = StorageFull;
    return false;
}

// Every append is in the storage already.
bool StoreSync(std::string&) { return true; }

void StoreClose() { current.clear(); }

// The storage holds a few megabytes at most: a journal is read whole.
bool StoreRead(const std::string& name, Decoder& decoder, std::string& error, int& exitCode)
{
    int size = web_journal_size(name.c_str());
    if (size < 0) {
        error = "cannot read: no such journal";
        exitCode = FileNotFound;
        return false;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) web_journal_copy(name.c_str(), bytes.data());
    decoder.Feed(bytes);
    return true;
}

// Every append is in the storage already.
bool StoreSyncNow(std::string&) { return true; }
bool StoreSyncWaits() { return false; }

std::vector<std::string> StoreList()
{
    int size = web_journal_list_size();
    std::string all(static_cast<std::size_t>(size) + 1, '\0');
    web_journal_list_copy(all.data(), size + 1);
    all.resize(static_cast<std::size_t>(size));
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from < all.size()) {
        std::size_t to = all.find('\n', from);
        if (to == std::string::npos) to = all.size();
        if (to > from) names.push_back(all.substr(from, to - from));
        from = to + 1;
    }
    return names;
}

}  // namespace journal
