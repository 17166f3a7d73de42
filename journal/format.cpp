/*
 * Turns a game's journal into bytes and back: a text header closed by a CRC-32 line, then binary
 * records that each end in a CRC-8 byte. The Encode functions only build the pieces; their caller
 * must number the records upward without gaps, since the number goes into each check. Decoder
 * takes the bytes in pieces of any size, moves from magic to header to records and, at a torn end,
 * to zeros, and gathers keys and reports in d_ on the way. Finish comes last and hands over that
 * result or the reason for a refusal.
 */
#include "journal/format.h"

#include <array>
#include <cstdio>

namespace journal {

namespace {

// The space at the end belongs to the magic, so the format number begins right after it.
constexpr std::string_view Magic = "VORNADELI-JOURNAL ";
// The most the reader gathers while it looks for the check line; a file without one cannot make it
// hold more.
constexpr std::size_t MaxHeaderBytes = 4096;

// The usual reflected CRC-32: it starts from all ones and is inverted at the end.
std::uint32_t Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The bracket is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// CRC-8 (polynomial 0x07): every error within eight bits in a row is found.
std::uint8_t Crc8(std::uint32_t number, std::string_view bytes)
{
    std::uint8_t crc = 0;
    auto feed = [&crc](std::uint8_t b) {
        crc ^= b;
        // The cast drops the bit shifted out at the top, which keeps the remainder at eight bits.
        for (int k = 0; k < 8; ++k) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    };
    // The record's number goes in first though it is not stored, so a record lost, doubled or
    // moved makes the check fail. Only its low byte counts: number 256 feeds 0 again.
    feed(static_cast<std::uint8_t>(number & 0xFF));
    for (unsigned char c : bytes) feed(c);
    return crc;
}

// Closes a record: the check covers the tag and the body, and stands as the last byte, where
// Decoder::Record looks for it.
std::string Record(std::uint32_t number, std::string body)
{
    body.push_back(static_cast<char>(Crc8(number, body)));
    return body;
}

// Whole length by tag, with the tag and the check byte counted in: Printing is 1 + 4 + 4 + 8 + 1 =
// 18. It must agree with the Encode functions below, as a record carries no length of its own. 0
// means an unknown tag.
std::size_t RecordSize(std::uint8_t tag)
{
    switch (static_cast<RecordKind>(tag)) {
    case RecordKind::Key: return 3;
    case RecordKind::Resumed: return 6;
    case RecordKind::Stopped: return 3;
    case RecordKind::Printing: return 18;
    case RecordKind::Printed: return 6;
    case RecordKind::ReportsBefore: return 6;
    }
    return 0;
}

// Lowest byte first, whatever the machine's own order: 258 in four bytes is 2, 1, 0, 0.
void PutNumber(std::string& to, std::uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k) to.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

// The reverse of PutNumber. The caller makes sure that all the bytes from at onwards are there.
// Each goes through uint8_t, since a char of 0x80 or more could be negative and would set all the
// higher bits.
std::uint64_t GetNumber(std::string_view from, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int k = 0; k < bytes; ++k)
        value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(from[at + static_cast<std::size_t>(k)])) << (8 * k);
    return value;
}

// Used in writing and in reading alike, so a field the writer lets through is not refused later
// for its name. Without '=' in a name, the first '=' of a line is where the value starts, and the
// value may hold more of them.
bool GoodName(std::string_view name)
{
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace

// Equality, not "at least": keys replayed under other rules would lead to another game, so an
// older version is refused as a newer one is.
bool PlaysRules(int rules) { return rules == RulesVersion; }
bool PlaysComputerRules(int rules) { return rules == ComputerRulesVersion; }

// The first field of that name; a missing field and an empty one both give an empty string.
std::string Header::Field(std::string_view name) const
{
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return {};
}

// Hundredths of a second after midnight as HH:MM:SS.HH, the hours taken modulo 24: 4320000 /
// 360000 = 12 gives 12:00:00.00.
std::string StartText(int hundredths)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hundredths / 360000 % 24, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100);
    return text;
}

// Takes exactly the eleven characters StartText writes, and leaves hundredths alone when it fails.
// 09:05:07.25 becomes ((9 * 60 + 5) * 60 + 7) * 100 + 25 = 3270725.
bool ParseStartText(std::string_view text, int& hundredths)
{
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
    int parts[4];
    for (int k = 0; k < 4; ++k) {
        // The four pairs of digits stand at 0, 3, 6 and 9, one separator after each of the first
        // three.
        char a = text[static_cast<std::size_t>(k * 3)], b = text[static_cast<std::size_t>(k * 3 + 1)];
        if (a < '0' || a > '9' || b < '0' || b > '9') return false;
        parts[k] = (a - '0') * 10 + (b - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
    hundredths = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 100 + parts[3];
    return true;
}

// The order matters at both ends: the magic and the format come first, so that any reader can tell
// the format, and the check line comes last, over all the text before it. The rules lines are
// written from format 2 on, as the reader takes them for plain fields in format 1.
std::string EncodeHeader(const Header& header)
{
    std::string text = std::string(Magic) + std::to_string(header.format) + "\n";
    text += "program=" + header.program + "\n";
    if (header.format >= 2) text += "rules=" + std::to_string(header.rules) + "\n";
    if (header.format >= 2 && header.computerRules > 0)
        text += "computer-rules=" + std::to_string(header.computerRules) + "\n";
    text += "start=" + StartText(header.startHundredths) + "\n";
    for (const auto& [name, value] : header.fields) {
        // A field that would break the header's lines is left out.
        if (!GoodName(name) || name == "program" || name == "rules" || name == "computer-rules" || name == "start" ||
            name == "check" ||
            value.find('\n') != std::string::npos)
            continue;
        text += name + "=" + value + "\n";
    }
    char check[32];
    std::snprintf(check, sizeof check, "check=%08x\n", static_cast<unsigned>(Crc32(text)));
    return text + check;
}

// For this and the encoders below, number is the record's place in the journal, counting records
// of all kinds; the decoder counts along and checks against its own count.
std::string EncodeKey(std::uint32_t number, std::uint8_t key)
{
    return Record(number, {static_cast<char>(RecordKind::Key), static_cast<char>(key)});
}

// keysKept is how many keys from the start stay valid; the decoder drops those after them.
std::string EncodeResumed(std::uint32_t number, std::uint32_t keysKept)
{
    std::string body{static_cast<char>(RecordKind::Resumed)};
    PutNumber(body, keysKept, 4);
    return Record(number, body);
}

// One byte of the exit code is kept; 0 there is what makes the decoder call the game finished.
std::string EncodeStopped(std::uint32_t number, int exitCode)
{
    return Record(number, {static_cast<char>(RecordKind::Stopped), static_cast<char>(exitCode & 0xFF)});
}

// The fields lie at bytes 1, 5 and 9 after the tag, the places from which Decoder::Record reads
// them back.
std::string EncodePrinting(std::uint32_t number, std::uint32_t report, std::uint32_t keys, std::uint64_t offset)
{
    std::string body{static_cast<char>(RecordKind::Printing)};
    PutNumber(body, report, 4);
    PutNumber(body, keys, 4);
    PutNumber(body, offset, 8);
    return Record(number, body);
}

std::string EncodePrinted(std::uint32_t number, std::uint32_t report)
{
    std::string body{static_cast<char>(RecordKind::Printed)};
    PutNumber(body, report, 4);
    return Record(number, body);
}

std::string EncodeReportsBefore(std::uint32_t number, std::uint32_t reports)
{
    std::string body{static_cast<char>(RecordKind::ReportsBefore)};
    PutNumber(body, reports, 4);
    return Record(number, body);
}

// ---- Reading ------------------------------------------------------------------

Decoder::Decoder(std::string_view programVersion) : program_(programVersion) {}

// Drops all that was decoded so far, so a refused journal never yields half a game. The state
// stays Refused, and later bytes are ignored. foreign marks a journal of another format or rules
// version, as against a damaged one.
void Decoder::Refuse(std::string reason, bool foreign)
{
    state_ = State::Refused;
    d_ = Decoded{};
    d_.error = std::move(reason);
    d_.foreign = foreign;
    pending_.clear();
    pending_.shrink_to_fit();
}

// May be called with any cut of the bytes; what is incomplete waits in pending_ for the next call.
// In Records and Zeros, pos_ is the place in the file of the next byte or record to be judged.
void Decoder::Feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        switch (state_) {
        case State::Refused: return;
        case State::Zeros:
            // One byte other than zero shows that this was no torn tail, and the reason kept from
            // its beginning is given after all.
            for (char c : bytes)
                if (c != 0) return Refuse(std::move(tornReason_));
            pos_ += bytes.size();
            return;
        case State::Magic:
        case State::Header: {
            // The header is taken whole before anything else; it is short.
            const std::size_t room = MaxHeaderBytes - pending_.size();
            const std::size_t take = std::min(room, bytes.size());
            pending_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (state_ == State::Magic) {
                // Too few bytes to judge yet; all of them are in pending_ now, so the loop ends.
                if (pending_.size() < Magic.size()) break;
                if (std::string_view(pending_).substr(0, Magic.size()) != Magic)
                    return Refuse("not a journal of this game");
                state_ = State::Header;
            }
            // This may pass on to Records and feed the records that came along in pending_. The
            // bytes left here follow those, so the order of the file is kept.
            HeaderDone();
            if (state_ == State::Header && pending_.size() >= MaxHeaderBytes)
                return Refuse("damaged (the header is cut short)");
            break;
        }
        case State::Records: {
            // A record begun in the bytes before is completed first.
            if (!pending_.empty()) {
                // The tag is a known one, since only a record with a size is put aside, and less
                // than that size is pending. Neither subtraction nor size can be 0 here.
                const std::size_t size = RecordSize(static_cast<std::uint8_t>(pending_[0]));
                const std::size_t take = std::min(size - pending_.size(), bytes.size());
                pending_.append(bytes.substr(0, take));
                bytes.remove_prefix(take);
                if (pending_.size() < size) return;
                // Taken out of pending_ first, because Record may refuse the journal and so empty
                // pending_ while still reading the record.
                std::string record = std::move(pending_);
                pending_.clear();
                Record(record);
                break;
            }
            // The state is looked at each time round, as a record may end in a refusal or begin a
            // tail of zeros.
            while (state_ == State::Records && !bytes.empty()) {
                const std::size_t size = RecordSize(static_cast<std::uint8_t>(bytes[0]));
                if (size == 0) {
                    if (bytes[0] != 0) return Refuse("damaged at byte " + std::to_string(pos_) + " (an unknown record)");
                    // The zero itself is not consumed; the outer loop comes back to it in the
                    // state Zeros and counts it there.
                    ZeroTag();
                    break;
                }
                if (bytes.size() < size) {
                    pending_.assign(bytes);
                    return;
                }
                Record(bytes.substr(0, size));
                bytes.remove_prefix(size);
            }
            break;
        }
        }
    }
}

// Called with the header's bytes so far: when its check line is there, the
// header is read and what follows it is taken as records.
void Decoder::HeaderDone()
{
    const std::string_view bytes = pending_;
    const std::size_t firstEnd = bytes.find('\n');
    if (firstEnd == std::string_view::npos) {
        if (bytes.size() > 64) Refuse("damaged (the header is cut short)");
        return;
    }
    if (firstEnd > 64) return Refuse("damaged (the header is cut short)");
    // The first line tells the format, even of a header cut short.
    const std::string_view first = bytes.substr(Magic.size(), firstEnd - Magic.size());
    int format = 0;
    // At most five digits, so the number below cannot overflow.
    bool number = !first.empty() && first.size() < 6;
    for (char c : first) number = number && c >= '0' && c <= '9';
    if (!number) return Refuse("damaged (the header's first line)");
    for (char c : first) format = format * 10 + (c - '0');
    if (format < 1 || format > FormatVersion || first[0] == '0')
        return Refuse("written in journal format " + std::string(first) + "; this program reads formats 1 to " +
                          std::to_string(FormatVersion),
                      true);

    // The header's lines up to the check line.
    std::vector<std::string_view> lines;
    std::size_t pos = firstEnd + 1;
    while (true) {
        const std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) return;  // more to come
        std::string_view line = bytes.substr(pos, end - pos);
        if (line.substr(0, 6) == "check=") {
            char expected[16];
            // Computed over everything before the check line, the same bytes EncodeHeader had when
            // it made the check.
            std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(Crc32(bytes.substr(0, pos))));
            if (line.substr(6) != expected) return Refuse("damaged (the header's check does not match)");
            pos = end + 1;
            break;
        }
        lines.push_back(line);
        pos = end + 1;
    }

    Header header;
    header.format = format;
    // 0 stands for "no such line"; a rules line of 0 is refused below, so the two cannot be mixed
    // up.
    header.rules = 0;
    bool haveProgram = false, haveStart = false;
    for (std::string_view line : lines) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || !GoodName(line.substr(0, eq))) return Refuse("damaged (a header line)");
        std::string name(line.substr(0, eq)), value(line.substr(eq + 1));
        if (name == "program") {
            header.program = value;
            haveProgram = true;
        } else if (name == "start") {
            if (!ParseStartText(value, header.startHundredths)) return Refuse("damaged (the start time)");
            haveStart = true;
        } else if ((name == "rules" || name == "computer-rules") && format >= 2) {
            int rules = 0;
            // Six digits at most fit an int, and no leading zero means that 0 itself is refused
            // too.
            bool digits = !value.empty() && value.size() <= 6 && value[0] != '0';
            for (char c : value) digits = digits && c >= '0' && c <= '9';
            if (!digits) return Refuse("damaged (the " + name + " line)");
            for (char c : value) rules = rules * 10 + (c - '0');
            (name == "rules" ? header.rules : header.computerRules) = rules;
        } else {
            header.fields.emplace_back(std::move(name), std::move(value));
        }
    }
    // Format 1 knew one set of rules, and one of its computer players.
    const bool computers = !header.Field("computers").empty();
    if (format == 1) {
        header.rules = 1;
        header.computerRules = computers ? 1 : 0;
    }
    // The computer rules are required only when the field computers is not empty; a game without
    // such players is read without them.
    if (!haveProgram || !haveStart || header.rules == 0 || (computers && header.computerRules == 0))
        return Refuse("damaged (a header field is missing)");
    if (!PlaysRules(header.rules))
        return Refuse("written for rules version " + std::to_string(header.rules) + " by version " + header.program +
                          " of the program; this is version " + program_ + ", which plays rules version " +
                          std::to_string(RulesVersion),
                      true);
    if (computers && !PlaysComputerRules(header.computerRules))
        return Refuse("its computer players typed by computer rules version " + std::to_string(header.computerRules) +
                          " (version " + header.program + " of the program); this is version " + program_ +
                          ", whose computer players type by version " + std::to_string(ComputerRulesVersion),
                      true);

    d_.header = std::move(header);
    d_.reportsUnrecorded = format == 1;
    // A copy, since pending_ is emptied next and Feed will use it for a record cut short. pos_ and
    // state_ have to be set before that Feed, which takes the rest as records.
    const std::string rest = pending_.substr(pos);
    pos_ = pos;
    pending_.clear();
    pending_.shrink_to_fit();
    state_ = State::Records;
    Feed(rest);
}

// A zero byte where a record begins: a tail of zeros, or damage when
// anything but zeros follows.
void Decoder::ZeroTag()
{
    // The reason is made now, while pos_ still points at the first zero; pos_ moves on through the
    // tail.
    tornReason_ = "damaged at byte " + std::to_string(pos_) + " (an unknown record)";
    tornAt_ = pos_;
    state_ = State::Zeros;
}

// Takes one whole record, checks it and applies it to d_. pos_ stays at the record's first byte
// until the end, so errors and the places of reports name its start.
void Decoder::Record(std::string_view record)
{
    const auto tag = static_cast<RecordKind>(record[0]);
    const std::size_t size = record.size();
    const std::string_view body = record.substr(0, size - 1);
    auto damage = [this](const char* what) { return "damaged at byte " + std::to_string(pos_) + " (" + what + ")"; };
    if (Crc8(d_.records, body) != static_cast<std::uint8_t>(record[size - 1])) {
        // Torn when its bytes end in zeros (its tag, at least, was written)
        // and only zeros follow.
        if (record[size - 1] == 0) {
            tornReason_ = damage("a record's check does not match");
            tornAt_ = pos_;
            pos_ += size;
            state_ = State::Zeros;
            return;
        }
        return Refuse(damage("a record's check does not match"));
    }
    switch (tag) {
    case RecordKind::Key: d_.keys.push_back(body[1]); break;
    case RecordKind::Resumed: {
        const std::uint64_t kept = GetNumber(body, 1, 4);
        if (kept > d_.keys.size()) return Refuse(damage("a resume after keys never taken"));
        // With 10 keys taken and 7 kept, the last three go, and then the reports whose key count
        // is above 7.
        d_.keys.resize(kept);
        // Reports asked for by keys that are let go are not the game's any more.
        while (!d_.reports.empty() && d_.reports.back().keys > kept) d_.reports.pop_back();
        break;
    }
    case RecordKind::Stopped: break;
    case RecordKind::Printing: {
        const std::uint64_t report = GetNumber(body, 1, 4), keys = GetNumber(body, 5, 4);
        const std::uint64_t known = d_.reportsBefore + d_.reports.size();
        // Reports are numbered from 1 over the whole game. With 2 before and 3 recorded, 3 to 5
        // may be printed again and 6 is the next new one; 2 and 7 are refused.
        if (report <= d_.reportsBefore || report > known + 1 || keys > d_.keys.size())
            return Refuse(damage("a report out of turn"));
        if (report > known) d_.reports.emplace_back();
        Report& r = d_.reports[report - d_.reportsBefore - 1];
        // Printing a report again starts its entry afresh, so it does not count as printed until a
        // new Printed record comes.
        r = Report{};
        r.keys = static_cast<std::uint32_t>(keys);
        r.offset = GetNumber(body, 9, 8);
        r.printingAt = pos_;
        break;
    }
    case RecordKind::Printed: {
        const std::uint64_t report = GetNumber(body, 1, 4);
        if (report <= d_.reportsBefore || report > d_.reportsBefore + d_.reports.size())
            return Refuse(damage("a report out of turn"));
        d_.reports[report - d_.reportsBefore - 1].printed = true;
        d_.reports[report - d_.reportsBefore - 1].printedAt = pos_;
        break;
    }
    case RecordKind::ReportsBefore:
        // Once, where a journal of format 1 began to keep report records.
        if (!d_.reportsUnrecorded || !d_.reports.empty()) return Refuse(damage("a report out of turn"));
        d_.reportsBefore = static_cast<std::uint32_t>(GetNumber(body, 1, 4));
        d_.reportsUnrecorded = false;
        break;
    }
    // Set anew by each record, so only the last one decides: a game resumed after a stop is no
    // longer stopped or finished.
    d_.stopped = tag == RecordKind::Stopped;
    d_.finished = d_.stopped && body[1] == 0;
    ++d_.records;
    pos_ += size;
}

// To be called once, after the last Feed, as it moves the result out. An empty file is still in
// the state Magic and is refused. A torn end is no refusal: ok is set, and wholeBytes tells where
// the good records stop.
Decoded Decoder::Finish()
{
    switch (state_) {
    case State::Refused: return std::move(d_);
    case State::Magic: Refuse("not a journal of this game"); return std::move(d_);
    case State::Header:
        Refuse("damaged (the header is cut short)");
        return std::move(d_);
    case State::Records:
        d_.wholeBytes = pos_;
        d_.torn = !pending_.empty();  // a record cut short at the end
        break;
    case State::Zeros:
        d_.wholeBytes = tornAt_;
        d_.torn = true;
        break;
    }
    d_.ok = true;
    return std::move(d_);
}

// Null for a report from before the records began or one not yet asked for. The pointer leads into
// reports and holds only while that vector is unchanged.
const Report* Decoded::ReportRecord(std::uint32_t report) const
{
    if (report <= reportsBefore || report > reportsBefore + reports.size()) return nullptr;
    return &reports[report - reportsBefore - 1];
}

Decoded Decode(std::string_view bytes, std::string_view programVersion)
{
    Decoder decoder(programVersion);
    decoder.Feed(bytes);
    return decoder.Finish();
}

}  // namespace journal
