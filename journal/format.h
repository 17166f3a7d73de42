// The journal's bytes: a text header, then one small record for every key the
// game took. Only bytes in and bytes out here; where the bytes are kept (a
// file, a browser's storage) is the store's business.
//
//   VORNADELI-JOURNAL 1          the format
//   program=2.1.0                the program that wrote it
//   start=19:30:12.34            the time of day that seeded the generator
//   NAME=VALUE                   further fields, kept as they are
//   check=0123abcd               CRC-32 of every header byte before this line
//
// Records follow, each ending in a CRC-8 of the record's number (modulo 256),
// its tag and its payload:
//   0x01 KEY CRC                 a key the game took
//   0x02 N(4, little-endian) CRC play went on after the first N keys (a resume)
//   0x03 CODE CRC                the program stopped with this exit code
// A record cut short at the end, or a tail of zero bytes (a power cut that
// lengthened the file but never wrote it), is a torn tail: dropped. Anything
// else that does not decode is damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace journal {

inline constexpr int FormatVersion = 1;

struct Header {
    int format = FormatVersion;
    std::string program;            // the writer's version
    int startHundredths = 0;        // time of day in hundredths of a second after midnight
    // Further fields in their order, NAME=VALUE; names are [a-z0-9-] and
    // values one line of text.
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of a further field, or empty.
    std::string Field(std::string_view name) const;
};

enum class RecordKind : std::uint8_t { Key = 1, Resumed = 2, Stopped = 3 };

std::string EncodeHeader(const Header& header);
// A record; number is how many records the journal holds before it.
std::string EncodeKey(std::uint32_t number, std::uint8_t key);
std::string EncodeResumed(std::uint32_t number, std::uint32_t keysKept);
std::string EncodeStopped(std::uint32_t number, int exitCode);

std::string StartText(int hundredths);         // "HH:MM:SS.CC"
bool ParseStartText(std::string_view text, int& hundredths);

struct Decoded {
    bool ok = false;
    std::string error;        // why the journal is refused, when not ok
    bool foreign = false;     // refused as written by another format or program version
    Header header;
    std::string keys;         // the keys of the game, in order, resumes applied
    std::uint32_t records = 0;  // whole records
    std::size_t wholeBytes = 0;  // header and whole records; what follows is a torn tail
    bool torn = false;           // bytes after the last whole record
    bool finished = false;       // the last record: the program stopped with 0 (the game's end)
    bool stopped = false;        // the last record is a stop
};

// Reads a journal's bytes. A journal of another format or another program
// version, or a damaged one, is refused with the reason.
Decoded Decode(std::string_view bytes, std::string_view programVersion);

}  // namespace journal
