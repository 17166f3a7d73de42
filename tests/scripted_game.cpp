#include "tests/scripted_game.h"

#include <zlib.h>

#include <cstring>

#include "tests/harness.h"

namespace {

std::string BuildKeys()
{
    std::string k = " 2";
    // Names and home lands, with mended typing, a land out of range and one
    // already taken.
    k += "AX\bNN\r";
    k += "45\r\b\b5\r";
    k += "BO\r";
    k += "5\r\b10\r";
    k += "  ";  // the home castles, the first ledger

    // Round 1, ANN: soldiers bought, a land without castle, too many for the gold.
    k += "15\r1\r" "17\r" "15\r99\r";
    // The land report; spies bought, one posted in 11 and asked at once (silent),
    // nine more than the gold pays for; unknown keys in both menus.
    k += "21" "2" "11" "211\r" "311\r" "19" "x" "5" "x" "3";
    // Attacks: not ANN's land, no land, ANN's own land, not a neighbour, too
    // many soldiers; then 5 -> 4 with 3 and 5 -> 11 with 2.
    k += "4" "9\rk" "5\r" "50\rk" "5\rk" "1\rk" "4\r" "9\rk" "3\r" "5\r11\r2\r";
    // Round 1, BO: 10 -> 4 with 2, done with 0.
    k += "4" "10\r4\r2\r" "0";
    k += "kkkkk";  // the battles for 4 and 11, the ledger

    // Round 2, ANN: the land report with the post; the spy's report from 11;
    // the spy called home, once more from a land without a spy; posted to 12.
    k += "21" "2" "311\r" "411\r" "411\r" "212\r" "5" "3";
    // Moves: refusals of the source and the target, too many soldiers, one
    // move, more, Esc, another move, no more.
    k += "3" "7\rk" "5\r" "9\rk" "11\r" "99\rk" "1\r" "j" "\x1b" "5\r11\r4\r" "n";
    // Round 2, BO: the land report, then the castle emptied against 4.
    k += "213" "4" "10\r4\r8\r0";
    k += "kk";  // the battle for 4, the ledger

    // Round 3: ANN buys soldiers and takes BO's castle from 11; BO passes.
    k += "15\r10\r" "4" "11\r10\r11\r0";
    k += "5";
    k += "kkk";  // the battle for 10, one round, and THE END
    return k;
}

void Pack(const Page& page, std::uint8_t* out)
{
    std::memset(out, 0, ScreenWidth * ScreenHeight / 8);
    for (std::size_t i = 0; i < page.size(); ++i)
        if (page[i]) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
}

void Unpack(const std::uint8_t* in, Page& page)
{
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = (in[i / 8] >> (7 - i % 8)) & 1;
}

constexpr std::size_t PackedPage = ScreenWidth * ScreenHeight / 8;
constexpr std::size_t PackedSnapshot = 1 + 2 * PackedPage;
constexpr char Magic[] = "VORNADELI-PAGES-1\n";

}  // namespace

const std::string& ScriptedGameKeys()
{
    static const std::string keys = BuildKeys();
    return keys;
}

RecordedGame PlayScriptedGame()
{
    RecordedGame played;
    auto take = [&] {
        played.snapshots.push_back({static_cast<std::uint8_t>(surface.visualPage), surface.pages[0], surface.pages[1]});
    };
    Outcome out = RunProgramWith({.keys = ScriptedGameKeys(), .beforeKey = [&](std::size_t) { take(); }});
    take();
    played.exitCode = out.exitCode;
    played.keysTaken = HeadlessKeysTaken();
    played.text = out.text;
    played.printed = out.printed;
    return played;
}

std::string PackSnapshots(const std::vector<Snapshot>& snapshots)
{
    std::vector<std::uint8_t> raw(snapshots.size() * PackedSnapshot);
    std::vector<std::uint8_t> previous(2 * PackedPage, 0);
    for (std::size_t s = 0; s < snapshots.size(); ++s) {
        std::uint8_t* at = raw.data() + s * PackedSnapshot;
        at[0] = snapshots[s].visualPage;
        Pack(snapshots[s].page0, at + 1);
        Pack(snapshots[s].page1, at + 1 + PackedPage);
        for (std::size_t i = 0; i < 2 * PackedPage; ++i) {
            const std::uint8_t now = at[1 + i];
            at[1 + i] ^= previous[i];
            previous[i] = now;
        }
    }
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, raw.data(), raw.size(), 9) != Z_OK) return {};
    packed.resize(size);
    const std::uint32_t count = static_cast<std::uint32_t>(snapshots.size());
    std::string header(Magic);
    for (int b = 0; b < 4; ++b) header += static_cast<char>((count >> (8 * b)) & 0xFF);
    return header + packed;
}

std::vector<Snapshot> UnpackSnapshots(const std::string& packed)
{
    const std::size_t headerSize = sizeof Magic - 1 + 4;
    if (packed.size() < headerSize || packed.compare(0, sizeof Magic - 1, Magic) != 0) return {};
    std::uint32_t count = 0;
    for (int b = 0; b < 4; ++b)
        count |= std::uint32_t{static_cast<unsigned char>(packed[sizeof Magic - 1 + static_cast<std::size_t>(b)])} << (8 * b);
    if (count == 0 || count > 10000) return {};
    std::vector<std::uint8_t> raw(count * PackedSnapshot);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data() + headerSize),
                   packed.size() - headerSize) != Z_OK ||
        size != raw.size())
        return {};
    std::vector<Snapshot> snapshots(count);
    std::vector<std::uint8_t> previous(2 * PackedPage, 0);
    for (std::size_t s = 0; s < count; ++s) {
        std::uint8_t* at = raw.data() + s * PackedSnapshot;
        for (std::size_t i = 0; i < 2 * PackedPage; ++i) {
            at[1 + i] ^= previous[i];
            previous[i] = at[1 + i];
        }
        snapshots[s].visualPage = at[0];
        Unpack(at + 1, snapshots[s].page0);
        Unpack(at + 1 + PackedPage, snapshots[s].page1);
    }
    return snapshots;
}

std::string FirstDifference(const Page& actual, const Page& expected)
{
    int count = 0, firstX = -1, firstY = -1;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i] && count++ == 0) {
            firstX = static_cast<int>(i % ScreenWidth);
            firstY = static_cast<int>(i / ScreenWidth);
        }
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(firstX) + ", " +
           std::to_string(firstY) + ")";
}
