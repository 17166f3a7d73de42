// mapcheck: checks a map picture file against the game's land table.
//
//   mapcheck [--verbose] PICTURE
//
// Prints every problem found, one a line, and exits with 0 when the picture
// agrees with the table, 1 when it does not, 2 when the file cannot be read.
// --verbose also lists every border and its length in pixels.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "map/lands.h"
#include "tools/mapcheck.h"

int main(int argc, char** argv)
{
    bool verbose = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--verbose") verbose = true;
        else if (path.empty() && !arg.starts_with("--")) path = arg;
        else {
            std::fprintf(stderr, "usage: mapcheck [--verbose] PICTURE\n");
            return 64;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: mapcheck [--verbose] PICTURE\n");
        return 64;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mapcheck: cannot read %s\n", path.c_str());
        return 2;
    }
    std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    mapcheck::Result result = mapcheck::CheckFile(file);
    for (const std::string& p : result.problems) std::printf("%s: %s\n", path.c_str(), p.c_str());
    if (verbose && !result.borders.empty()) {
        int shortest = 1 << 30, longest = 0;
        for (const auto& [pair, length] : result.borders) {
            std::printf("border %d-%d: %d pixels%s\n", pair.first, pair.second, length,
                        AreNeighbours(pair.first, pair.second) ? "" : " (not neighbours)");
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
        }
        std::printf("%zu borders, %d to %d pixels long\n", result.borders.size(), shortest, longest);
    }
    if (result.ok()) std::printf("%s: all 43 lands and their 103 borders agree with the land table\n", path.c_str());
    return result.ok() ? 0 : 1;
}
