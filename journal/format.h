// The journal's bytes: a text header, then one small record for every key the
// game took and for every report it printed. Only bytes in and bytes out here;
// where the bytes are kept (a file, a browser's storage) is the store's
// business.
//
//   VORNADELI-JOURNAL 2          the format
//   program=2.2.0                the program that wrote it
//   rules=1                      the rules its keys were played by
//   computer-rules=1             with computer players: the rules they typed by
//   start=19:30:12.34            the time of day that seeded the generator
//   NAME=VALUE                   further fields, kept as they are
//   check=0123abcd               CRC-32 of every header byte before this line
//
// Records follow, each ending in a CRC-8 of the record's number (modulo 256),
// its tag and its payload (numbers little-endian):
//   0x01 KEY CRC                 a key the game took
//   0x02 N(4) CRC                play went on after the first N keys (a resume)
//   0x03 CODE CRC                the program stopped with this exit code
//   0x04 R(4) K(4) AT(8) CRC     the game's R-th report (from 1), asked for
//                                after its first K keys, is being printed; the
//                                printer file was AT bytes long (all ones: not
//                                a file whose bytes can be read back)
//   0x05 R(4) CRC                the R-th report is on the printer
//   0x06 R(4) CRC                the game's first R reports were printed before
//                                its journal kept report records
// A record cut short at the end, a tail of zero bytes, or a last record whose
// own end is zeros followed by nothing but zeros (a power cut that lengthened
// the file but never wrote its last blocks) is a torn tail: dropped. Anything
// else that does not decode is damage.
//
// Format 1 (release 2.1.0) has no rules lines and no report records of its
// own; its keys were played by rules 1 (its computer players', if any, by
// computer rules 1), and its reports were all printed as the game went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace journal {

inline constexpr int FormatVersion = 2;
// The rules the keys of a journal are played by: what a script of keys gives,
// screen by screen, report by report. It changes only with a change that
// makes the same keys give another game; a journal is played back by every
// program that still plays its rules.
inline constexpr int RulesVersion = 1;
bool PlaysRules(int rules);
// The same for the computer players' way of choosing their keys, which are
// not journalled but follow from the game so far: it changes with every
// change to what a computer player types. Only a journal with computer
// players depends on it.
inline constexpr int ComputerRulesVersion = 2;
bool PlaysComputerRules(int rules);

inline constexpr std::uint64_t UnknownOffset = ~std::uint64_t{0};

struct Header {
    int format = FormatVersion;
    std::string program;            // the writer's version
    int rules = RulesVersion;
    int computerRules = 0;          // 0: no computer players (no line)
    int startHundredths = 0;        // time of day in hundredths of a second after midnight
    // Further fields in their order, NAME=VALUE; names are [a-z0-9-] and
    // values one line of text.
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of a further field, or empty.
    std::string Field(std::string_view name) const;
};

enum class RecordKind : std::uint8_t { Key = 1, Resumed = 2, Stopped = 3, Printing = 4, Printed = 5, ReportsBefore = 6 };

// What the journal says of one report of the game.
struct Report {
    std::uint32_t keys = 0;                 // the keys of the game taken before it was asked for
    std::uint64_t offset = UnknownOffset;   // the printer file's length when it was begun
    bool printed = false;                   // a record says it is on the printer
    std::size_t printingAt = 0, printedAt = 0;  // where its last records begin in the journal (0: none)
};

std::string EncodeHeader(const Header& header);
// A record; number is how many records the journal holds before it.
std::string EncodeKey(std::uint32_t number, std::uint8_t key);
std::string EncodeResumed(std::uint32_t number, std::uint32_t keysKept);
std::string EncodeStopped(std::uint32_t number, int exitCode);
std::string EncodePrinting(std::uint32_t number, std::uint32_t report, std::uint32_t keys, std::uint64_t offset);
std::string EncodePrinted(std::uint32_t number, std::uint32_t report);
std::string EncodeReportsBefore(std::uint32_t number, std::uint32_t reports);

std::string StartText(int hundredths);         // "HH:MM:SS.CC"
bool ParseStartText(std::string_view text, int& hundredths);

struct Decoded {
    bool ok = false;
    std::string error;        // why the journal is refused, when not ok
    bool foreign = false;     // refused as written by another format or for rules this program does not play
    Header header;
    std::string keys;         // the keys of the game, in order, resumes applied
    // The journal keeps no report records yet (format 1): every report its
    // keys give was printed as the game went.
    bool reportsUnrecorded = false;
    std::uint32_t reportsBefore = 0;  // printed before report records were kept
    std::vector<Report> reports;      // the records of the reports after those, in order
    // What the records say of the game's report-th report (from 1); none
    // for those printed before records were kept, and for those not begun.
    const Report* ReportRecord(std::uint32_t report) const;
    std::uint32_t records = 0;  // whole records
    std::size_t wholeBytes = 0;  // header and whole records; what follows is a torn tail
    bool torn = false;           // bytes after the last whole record
    bool finished = false;       // the last record: the program stopped with 0 (the game's end)
    bool stopped = false;        // the last record is a stop
};

// Reads a journal's bytes piece by piece, holding only the header, the keys
// and the reports, whatever the journal's size: a tail of zeros is looked at
// and let go.
class Decoder {
public:
    explicit Decoder(std::string_view programVersion);
    // The next bytes of the journal.
    void Feed(std::string_view bytes);
    // Only zero bytes can follow without damage: the reader may pass over
    // what it knows to be zeros (a hole in a file) without feeding it.
    bool OnlyZerosWanted() const { return state_ == State::Zeros; }
    // No bytes can change the outcome any more: the journal is refused.
    bool Refused() const { return state_ == State::Refused; }
    // After the last bytes.
    Decoded Finish();

private:
    enum class State { Magic, Header, Records, Zeros, Refused };
    void Refuse(std::string reason, bool foreign = false);
    void HeaderDone();
    void Record(std::string_view record);
    void ZeroTag();

    std::string program_;
    State state_ = State::Magic;
    Decoded d_;
    std::string pending_;       // the header so far, or a record begun
    std::size_t pos_ = 0;       // bytes taken before pending_
    std::string tornReason_;    // the damage, when what follows is not all zeros
    std::size_t tornAt_ = 0;
};

// Reads a journal's bytes. A journal of another format, or of rules this
// program does not play, or a damaged one, is refused with the reason.
Decoded Decode(std::string_view bytes, std::string_view programVersion);

}  // namespace journal
