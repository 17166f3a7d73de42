// Where journals are kept. journal/file_store.cpp, linked with the window and
// the headless backends, keeps them as files in $XDG_STATE_HOME/vornadeli/; a
// backend without files supplies these same functions over its own storage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "journal/format.h"

namespace journal {

// The local date and time a new journal is named after (2026-12-18-223000).
std::string JournalStamp();
// The n-th name (from 1) to try for a new journal of that stamp: the stamp,
// then with -2, -3 ... for another game begun in the same second.
std::string JournalName(const std::string& stamp, int n);

// The folder (or the storage's name for it), for messages and the manual.
std::string StoreFolder();
// A new journal holding these bytes, named after the local date and time;
// false with the reason when it cannot be made, and then nothing of it is
// left behind.
bool StoreCreate(std::string_view bytes, std::string& name, std::string& error);
// Opens a journal for appending after its first keepBytes bytes; whatever
// follows them (a torn tail) is cut off first. A journal that another game
// has open is refused (exitCode RefusedStatus); so is one that cannot be
// opened (the code of the file error).
bool StoreReopen(const std::string& name, std::uint64_t keepBytes, std::string& error, int& exitCode);
// One write to the open journal.
bool StoreAppend(std::string_view bytes, std::string& error);
// Onto lasting storage: begun at once, done while the game goes on (the
// error of an earlier sync is told by the next one); closing waits for it.
bool StoreSync(std::string& error);
// Onto lasting storage before it returns.
bool StoreSyncNow(std::string& error);
// Whether a sync waits for a disk (a store whose every append is stored at
// once has none to wait for).
bool StoreSyncWaits();
void StoreClose();
// Feeds a journal to the decoder from its beginning, in pieces, until the
// decoder has what it needs; the reason ("cannot read: ..." or what the name
// is instead of a file) and the exit code of the failure when it cannot be
// read. What is not a regular file is refused without waiting for it.
bool StoreRead(const std::string& name, Decoder& decoder, std::string& error, int& exitCode);
// The journals there are, the most recently written first.
std::vector<std::string> StoreList();

}  // namespace journal
