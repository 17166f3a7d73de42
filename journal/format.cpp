/*
 * Turns a journal into bytes and back. A journal is a text header closed by a CRC-32 line,
 * followed by small binary records, each with a tag, its data and a CRC-8. The Encode functions
 * make single pieces for appending, and Decode reads the whole, replaying the records into the
 * list of keys that still count. It tells damage, which it refuses, from a torn end, which it
 * accepts and measures. Records are numbered from 0 without gaps, and the writer must keep that
 * count, because the number goes into each check.
 */
#include "journal/format.h"

#include <array>
#include <cstdio>

namespace journal {

namespace {

constexpr std::string_view Magic = "VORNADELI-JOURNAL ";
constexpr std::size_t MaxHeaderBytes = 4096;

std::uint32_t Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when the bit shifted out is 1.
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
        for (int k = 0; k < 8; ++k) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    };
    // The record's number is not stored, but its low byte enters the check. A record that is lost,
    // doubled or swapped with its neighbour therefore fails, even though its own bytes are intact.
    feed(static_cast<std::uint8_t>(number & 0xFF));
    for (unsigned char c : bytes) feed(c);
    return crc;
}

std::string Record(std::uint32_t number, std::string body)
{
    body.push_back(static_cast<char>(Crc8(number, body)));
    return body;
}

std::size_t RecordSize(std::uint8_t tag)
{
    // Sizes count the tag and the check: a key is 1 + 1 + 1 bytes, a resume 1 + 4 + 1. They must
    // match what the Encode functions write, since Decode finds the next record by them. 0 means
    // an unknown tag.
    switch (static_cast<RecordKind>(tag)) {
    case RecordKind::Key: return 3;
    case RecordKind::Resumed: return 6;
    case RecordKind::Stopped: return 3;
    }
    return 0;
}

bool GoodName(std::string_view name)
{
    // Without = in a name, Decode can split a line at its first = and the value may contain more
    // of them.
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

Decoded Refuse(std::string reason)
{
    Decoded d;
    d.error = std::move(reason);
    return d;
}

}  // namespace

std::string Header::Field(std::string_view name) const
{
    // The first field of that name wins; a missing one gives an empty string, just like an empty
    // value.
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return {};
}

std::string StartText(int hundredths)
{
    // 4530075 gives 12:35:00.75: 4530075 / 360000 is 12, 755 % 60 is 35, 45300 % 60 is 0, and 75
    // hundredths remain.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hundredths / 360000 % 24, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100);
    return text;
}

bool ParseStartText(std::string_view text, int& hundredths)
{
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
    int parts[4];
    // The pairs of digits begin at 0, 3, 6 and 9. For 12:35:00.75 the sum below is ((12 * 60 + 35)
    // * 60 + 0) * 100 + 75 = 4530075, the reverse of StartText.
    for (int k = 0; k < 4; ++k) {
        char a = text[static_cast<std::size_t>(k * 3)], b = text[static_cast<std::size_t>(k * 3 + 1)];
        if (a < '0' || a > '9' || b < '0' || b > '9') return false;
        parts[k] = (a - '0') * 10 + (b - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
    hundredths = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 100 + parts[3];
    return true;
}

std::string EncodeHeader(const Header& header)
{
    std::string text = std::string(Magic) + std::to_string(header.format) + "\n";
    text += "program=" + header.program + "\n";
    text += "start=" + StartText(header.startHundredths) + "\n";
    for (const auto& [name, value] : header.fields) {
        // A field that would break the header's lines is left out.
        if (!GoodName(name) || name == "program" || name == "start" || name == "check" ||
            value.find('\n') != std::string::npos)
            continue;
        text += name + "=" + value + "\n";
    }
    char check[32];
    // The check covers every byte before its own line, including the last newline; Decode computes
    // it over the same range.
    std::snprintf(check, sizeof check, "check=%08x\n", static_cast<unsigned>(Crc32(text)));
    return text + check;
}

std::string EncodeKey(std::uint32_t number, std::uint8_t key)
{
    return Record(number, {static_cast<char>(RecordKind::Key), static_cast<char>(key)});
}

std::string EncodeResumed(std::uint32_t number, std::uint32_t keysKept)
{
    std::string body{static_cast<char>(RecordKind::Resumed)};
    // Lowest byte first, whatever the machine: 300 is stored as 2C 01 00 00.
    for (int k = 0; k < 4; ++k) body.push_back(static_cast<char>((keysKept >> (8 * k)) & 0xFF));
    return Record(number, body);
}

std::string EncodeStopped(std::uint32_t number, int exitCode)
{
    return Record(number, {static_cast<char>(RecordKind::Stopped), static_cast<char>(exitCode & 0xFF)});
}

Decoded Decode(std::string_view bytes, std::string_view programVersion)
{
    if (bytes.substr(0, Magic.size()) != Magic) return Refuse("not a journal of this game");

    // The first line tells the format, even of a header cut short.
    std::size_t firstEnd = bytes.find('\n');
    if (firstEnd == std::string_view::npos || firstEnd > 64) return Refuse("damaged (the header is cut short)");
    std::string_view first = bytes.substr(Magic.size(), firstEnd - Magic.size());
    // The format is judged before the check, because another format may lay out the rest
    // differently. A plain number of up to five digits is reported as foreign, anything else as
    // damage.
    if (first != std::to_string(FormatVersion)) {
        bool number = !first.empty() && first.size() < 6;
        for (char c : first) number = number && c >= '0' && c <= '9';
        if (number) {
            Decoded d = Refuse("written in journal format " + std::string(first) + "; this program reads format " +
                               std::to_string(FormatVersion));
            d.foreign = true;
            return d;
        }
        return Refuse("damaged (the header's first line)");
    }

    // The header's lines up to the check line.
    std::vector<std::string_view> lines;
    std::size_t pos = firstEnd + 1, checkAt = 0;
    while (true) {
        std::size_t end = bytes.find('\n', pos);
        // The limit keeps a file without a check line from being searched to its end.
        if (end == std::string_view::npos || end >= MaxHeaderBytes) return Refuse("damaged (the header is cut short)");
        std::string_view line = bytes.substr(pos, end - pos);
        if (line.substr(0, 6) == "check=") {
            checkAt = pos;
            pos = end + 1;
            char expected[16];
            std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(Crc32(bytes.substr(0, checkAt))));
            if (line.substr(6) != expected) return Refuse("damaged (the header's check does not match)");
            break;
        }
        lines.push_back(line);
        pos = end + 1;
    }

    Decoded d;
    bool haveProgram = false, haveStart = false;
    for (std::string_view line : lines) {
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || !GoodName(line.substr(0, eq))) return Refuse("damaged (a header line)");
        std::string name(line.substr(0, eq)), value(line.substr(eq + 1));
        if (name == "program") {
            d.header.program = value;
            haveProgram = true;
        } else if (name == "start") {
            if (!ParseStartText(value, d.header.startHundredths)) return Refuse("damaged (the start time)");
            haveStart = true;
        } else {
            d.header.fields.emplace_back(std::move(name), std::move(value));
        }
    }
    if (!haveProgram || !haveStart) return Refuse("damaged (a header field is missing)");
    // Compared only after the header has passed its check, so a damaged version text is not taken
    // for another version.
    if (d.header.program != programVersion) {
        Decoded other = Refuse("written by version " + d.header.program + " of the program; this is version " +
                               std::string(programVersion));
        other.foreign = true;
        return other;
    }

    // The records.
    while (pos < bytes.size()) {
        auto tag = static_cast<std::uint8_t>(bytes[pos]);
        std::size_t size = RecordSize(tag);
        if (size == 0) {
            bool zeros = true;
            // Zeros up to the end count as a torn tail, as a crash can leave them when the file
            // grew before its data reached the disk. One nonzero byte among them makes it damage.
            for (std::size_t k = pos; k < bytes.size() && zeros; ++k) zeros = bytes[k] == 0;
            if (zeros) break;
            return Refuse("damaged at byte " + std::to_string(pos) + " (an unknown record)");
        }
        if (pos + size > bytes.size()) break;  // cut short: a torn tail
        std::string_view body = bytes.substr(pos, size - 1);
        // d.records is the number this record must have been written with.
        if (Crc8(d.records, body) != static_cast<std::uint8_t>(bytes[pos + size - 1]))
            return Refuse("damaged at byte " + std::to_string(pos) + " (a record's check does not match)");
        switch (static_cast<RecordKind>(tag)) {
        case RecordKind::Key: d.keys.push_back(body[1]); break;
        case RecordKind::Resumed: {
            std::uint32_t kept = 0;
            for (int k = 0; k < 4; ++k)
                kept |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(body[static_cast<std::size_t>(1 + k)]))
                        << (8 * k);
            // A resume keeps the first keys and drops the rest: after 10 keys, a resume with 7
            // removes the last 3. More than have been read cannot be kept. The record count is not
            // turned back.
            if (kept > d.keys.size())
                return Refuse("damaged at byte " + std::to_string(pos) + " (a resume after keys never taken)");
            d.keys.resize(kept);
            break;
        }
        case RecordKind::Stopped: break;
        }
        // Overwritten by each record, so only the last one decides: a resume or a key after a stop
        // makes the game unfinished again. Exit code 0 marks a finished game.
        d.stopped = static_cast<RecordKind>(tag) == RecordKind::Stopped;
        d.finished = d.stopped && body[1] == 0;
        ++d.records;
        pos += size;
    }
    // The length up to the end of the last whole record; anything beyond it is the torn part.
    d.wholeBytes = pos;
    d.torn = pos < bytes.size();
    d.ok = true;
    return d;
}

}  // namespace journal
