/*
 * Turns what a run leaves in memory into a form that can be stored: a page of pixels into a
 * one-bit PNG, the global game state into a JSON value. The two functions are independent. The PNG
 * writer opens and closes its own file, while the JSON one only reads the state and leaves the
 * writing to its caller.
 */
#include "ui/headless/output.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "core/state.h"
#include "ui/platform.h"

bool WritePagePng(const std::string& path, const Page& page)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // With no error handler given, libpng reports an error by jumping back to this test with a
    // nonzero value. The body is then skipped, ok is still false and the clean-up below runs.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // At one bit per grey sample 0 is black and 1 white, so set pixels come out white.
        png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row((ScreenWidth + 7) / 8);
        for (int y = 0; y < ScreenHeight; ++y) {
            // The loop below only sets bits, so those of the previous row must go first.
            std::fill(row.begin(), row.end(), 0);
            // Packs eight pixels to a byte, leftmost in the top bit: x = 10 sets 0x80 >> 2 = 0x20
            // in byte 1.
            for (int x = 0; x < ScreenWidth; ++x)
                if (page[static_cast<std::size_t>(y * ScreenWidth + x)]) row[static_cast<std::size_t>(x / 8)] |= static_cast<png_byte>(0x80 >> (x % 8));
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // The close stands first so that it happens even after a failure; it also reports buffered
    // data that could not be written.
    return std::fclose(file) == 0 && ok;
}

nlohmann::json GameStateJson()
{
    using nlohmann::json;
    json players = json::array();
    // Players and lands count from 1, so player 1 is element 0 of the array.
    for (PlayerId p = 1; p <= MaxPlayers; ++p) {
        players.push_back({{"player", p},
                           {"playerName", Cp437ToUtf8(game.playerName[p])},
                           {"homeLand", game.homeLand[p]},
                           {"treasury", game.treasury[p]},
                           {"income", game.income[p]},
                           {"spiesAtHome", game.spiesAtHome[p]},
                           {"eliminated", game.eliminated[p]},
                           {"spyPosts", game.spyPosts[p]},
                           {"newSpyPosts", game.newSpyPosts[p]}});
    }
    json lands = json::array();
    for (LandId l = 1; l <= NumLands; ++l) {
        json force = json::array();
        // Indexed by land first, then player; element p - 1 is player p's force.
        for (PlayerId p = 1; p <= MaxPlayers; ++p) force.push_back(game.attackForce[l][p]);
        lands.push_back({{"land", l},
                         {"owner", game.owner[l]},
                         {"garrison", game.garrison[l]},
                         {"landGold", game.landGold[l]},
                         {"landRecruits", game.landRecruits[l]},
                         {"markerX", game.markerX[l]},
                         {"markerY", game.markerY[l]},
                         {"attackForce", force}});
    }
    return {{"numPlayers", game.numPlayers},
            {"lastKey", game.lastKey},
            {"gameOver", game.gameOver},
            {"players", players},
            {"lands", lands}};
}
