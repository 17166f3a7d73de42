// mapgen: draws the map picture and writes it, after checking it.
//
//   mapgen [--png PREVIEW.png] [--castles] [--force] OUTPUT
//
// The picture is checked as tools/mapcheck would; one that fails is not
// written unless --force is given. --png also writes the map page as an
// image; with --castles that image shows a castle and a label on every land,
// to see how the map looks in play.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "map/lands.h"
#include "map/markings.h"
#include "tools/mapcheck.h"
#include "tools/mapgen.h"
#include "ui/graph.h"
#include "ui/headless/output.h"

int main(int argc, char** argv)
{
    std::string output, png;
    bool force = false, castles = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--png" && i + 1 < argc) png = argv[++i];
        else if (arg == "--force") force = true;
        else if (arg == "--castles") castles = true;
        else if (output.empty() && !arg.starts_with("--")) output = arg;
        else {
            std::fprintf(stderr, "usage: mapgen [--png PREVIEW.png] [--castles] [--force] OUTPUT\n");
            return 64;
        }
    }
    if (output.empty()) {
        std::fprintf(stderr, "usage: mapgen [--png PREVIEW.png] [--castles] [--force] OUTPUT\n");
        return 64;
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> picture = mapgen::MakeMapPicture();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (castles) {
        SetActivePage(0);
        SetColor(1);
        SetTextStyle(DefaultFont, HorizDir, 1);
        for (int land = 1; land <= NumLands; ++land) {
            MoveTo(Lands[land].markerX, Lands[land].markerY);
            OutText("ABC");
            DrawCastle(Lands[land].markerX, Lands[land].markerY);
        }
    }
    if (!png.empty() && !WritePagePng(png, surface.pages[0])) {
        std::fprintf(stderr, "mapgen: cannot write %s\n", png.c_str());
        return 1;
    }
    mapcheck::Result check = mapcheck::CheckFile(picture);
    for (const std::string& p : check.problems) std::fprintf(stderr, "mapgen: %s\n", p.c_str());
    if (!check.ok() && !force) {
        std::fprintf(stderr, "mapgen: the picture does not agree with the land table; %s not written\n", output.c_str());
        return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mapgen: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("mapgen: wrote %s (%zu bytes) in %.2f s\n", output.c_str(), picture.size(), seconds);
    return check.ok() ? 0 : 1;
}
