// Turns Hershey font files (.jhf) into the C++ tables of the game's stroked
// faces, so that no font file is read at run time.
//
// Usage: fontgen OUTPUT.cpp NAME=FILE.jhf ...   (faces 1, 2, ... in order)
//
// A .jhf glyph is: a 5-character number, a 3-character count of coordinate
// pairs (the bounds pair included), the left and right bounds, then the
// pairs; each coordinate is a letter whose distance from 'R' is the value, and
// the pair " R" lifts the pen. Glyph k of a file is the character 32 + k.
// Capitals run from y = -12 to the base line at y = 9 (21 units).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Point {
    int x, y;
    bool down;
};
struct Glyph {
    int width = 0;
    bool present = false;
    std::vector<Point> points;
};

constexpr int CapTop = -12;

[[noreturn]] void Fail(const std::string& message)
{
    std::cerr << "fontgen: " << message << '\n';
    std::exit(1);
}

std::vector<Glyph> ReadFace(const std::string& path)
{
    std::ifstream in(path);
    if (!in) Fail("cannot read " + path);
    // Records may be wrapped over several lines: read the whole file without
    // line ends and walk it record by record.
    std::string data, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        data += line;
        data += '\n';
    }
    std::vector<Glyph> glyphs(256);
    std::size_t pos = 0;
    int code = 32;
    auto take = [&](std::size_t n) {
        std::string s;
        while (s.size() < n) {
            if (pos >= data.size()) Fail(path + ": record cut short");
            if (data[pos] != '\n') s += data[pos];
            ++pos;
        }
        return s;
    };
    while (true) {
        while (pos < data.size() && data[pos] == '\n') ++pos;
        if (pos >= data.size()) break;
        take(5);  // glyph number, not used
        int pairs = std::atoi(take(3).c_str());
        if (pairs < 1) Fail(path + ": bad pair count");
        std::string bounds = take(2);
        int left = bounds[0] - 'R';
        int right = bounds[1] - 'R';
        Glyph g;
        g.present = true;
        g.width = right - left;
        bool penUp = true;
        for (int i = 1; i < pairs; ++i) {
            std::string p = take(2);
            if (p == " R") {
                penUp = true;
                continue;
            }
            g.points.push_back({p[0] - 'R' - left, p[1] - 'R' - CapTop, !penUp});
            penUp = false;
        }
        if (pos < data.size() && data[pos] != '\n') Fail(path + ": record longer than its count");
        if (code < 256) glyphs[static_cast<std::size_t>(code)] = std::move(g);
        ++code;
    }
    if (code <= 126) Fail(path + ": fewer glyphs than the printable characters");
    return glyphs;
}

// ---- Accented letters ------------------------------------------------------
//
// The Hershey faces have no accented letters. Those of code page 437 are
// composed from the base letter and a mark above it (below it for the
// cedilla): the dots are two of the face's own full stops, the ring, the
// acute, grave and circumflex accents, the tilde and the cedilla are short
// strokes of the face's single pen. The marks of the capitals stand in the
// four units above the capital height, where the face's '$', '(' and '/'
// reach too, so an accented capital rises no higher than those; the marks of
// the small letters stand above the x-height.

enum class Mark { Dots, Ring, Acute, Grave, Circumflex, Tilde, Cedilla };

struct Accented {
    int code;  // the code page 437 byte
    char base;
    Mark mark;
};
constexpr Accented AccentedLetters[] = {
    {128, 'C', Mark::Cedilla},    {129, 'u', Mark::Dots},  {130, 'e', Mark::Acute},  {131, 'a', Mark::Circumflex},
    {132, 'a', Mark::Dots},       {133, 'a', Mark::Grave}, {134, 'a', Mark::Ring},   {135, 'c', Mark::Cedilla},
    {136, 'e', Mark::Circumflex}, {137, 'e', Mark::Dots},  {138, 'e', Mark::Grave},  {139, 'i', Mark::Dots},
    {140, 'i', Mark::Circumflex}, {141, 'i', Mark::Grave}, {142, 'A', Mark::Dots},   {143, 'A', Mark::Ring},
    {144, 'E', Mark::Acute},      {147, 'o', Mark::Circumflex}, {148, 'o', Mark::Dots}, {149, 'o', Mark::Grave},
    {150, 'u', Mark::Circumflex}, {151, 'u', Mark::Grave}, {152, 'y', Mark::Dots},   {153, 'O', Mark::Dots},
    {154, 'U', Mark::Dots},       {160, 'a', Mark::Acute}, {161, 'i', Mark::Acute},  {162, 'o', Mark::Acute},
    {163, 'u', Mark::Acute},      {164, 'n', Mark::Tilde}, {165, 'N', Mark::Tilde},
};

struct Box {
    int x1 = 1000, y1 = 1000, x2 = -1000, y2 = -1000;
};
Box BoxOf(const std::vector<Point>& points)
{
    Box b;
    for (const Point& p : points) {
        b.x1 = std::min(b.x1, p.x);
        b.y1 = std::min(b.y1, p.y);
        b.x2 = std::max(b.x2, p.x);
        b.y2 = std::max(b.y2, p.y);
    }
    return b;
}

// The points of a glyph without the strokes that lie wholly above `top`:
// the dot of an i, which gives way to the accent.
std::vector<Point> WithoutStrokesAbove(const std::vector<Point>& points, int top)
{
    std::vector<Point> kept, stroke;
    auto flush = [&] {
        bool above = true;
        for (const Point& p : stroke) above = above && p.y < top;
        if (!above) kept.insert(kept.end(), stroke.begin(), stroke.end());
        stroke.clear();
    };
    for (const Point& p : points) {
        if (!p.down) flush();
        stroke.push_back(p);
    }
    flush();
    return kept;
}

// A stroke through the points, offset by (dx, dy).
void AddStroke(std::vector<Point>& to, std::initializer_list<std::pair<int, int>> points, int dx, int dy)
{
    bool first = true;
    for (auto [x, y] : points) {
        to.push_back({x + dx, y + dy, !first});
        first = false;
    }
}

void Compose(std::vector<Glyph>& glyphs, const std::string& path)
{
    const Glyph& stop = glyphs['.'];
    const Glyph& x = glyphs['x'];
    if (!stop.present || stop.points.empty() || !x.present || x.points.empty())
        Fail(path + ": no full stop or x to compose accented letters from");
    const Box stopBox = BoxOf(stop.points);
    const int xHeightTop = BoxOf(x.points).y1;
    for (const Accented& a : AccentedLetters) {
        const Glyph& base = glyphs[static_cast<unsigned char>(a.base)];
        if (!base.present || base.points.empty()) continue;
        const bool capital = a.base >= 'A' && a.base <= 'Z';
        Glyph g = base;
        if (a.base == 'i') g.points = WithoutStrokesAbove(g.points, xHeightTop - 1);
        const Box box = BoxOf(g.points);
        const int cx = (box.x1 + box.x2) / 2;
        // The mark's band: its lowest row, and three rows above it.
        const int bottom = capital ? -1 : xHeightTop - 2;
        const int top = bottom - 3;
        switch (a.mark) {
        case Mark::Dots: {
            const int sx = (stopBox.x1 + stopBox.x2) / 2, sy = (stopBox.y1 + stopBox.y2) / 2;
            const int my = (top + bottom) / 2;
            for (int side : {-1, 1})
                for (const Point& p : stop.points) g.points.push_back({p.x - sx + cx + side * 3, p.y - sy + my, p.down});
            break;
        }
        case Mark::Ring:
            AddStroke(g.points, {{-1, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 3}, {-1, 3}, {-2, 2}, {-2, 1}, {-1, 0}}, cx, top);
            break;
        case Mark::Acute: AddStroke(g.points, {{-1, 3}, {2, 0}}, cx, top); break;
        case Mark::Grave: AddStroke(g.points, {{-2, 0}, {1, 3}}, cx, top); break;
        case Mark::Circumflex: AddStroke(g.points, {{-3, 3}, {0, 0}, {3, 3}}, cx, top); break;
        case Mark::Tilde: AddStroke(g.points, {{-3, 3}, {-2, 1}, {-1, 1}, {1, 3}, {2, 3}, {3, 1}}, cx, top); break;
        case Mark::Cedilla: AddStroke(g.points, {{0, 0}, {0, 2}, {1, 2}, {2, 3}, {1, 4}, {-1, 4}}, cx, box.y2); break;
        }
        glyphs[static_cast<std::size_t>(a.code)] = std::move(g);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) Fail("usage: fontgen OUTPUT.cpp NAME=FILE.jhf ...");
    std::ostringstream out;
    out << "// Generated by tools/fontgen from Hershey font data; do not edit.\n"
           "#include \"ui/graph.h\"\n\nnamespace {\n";
    std::vector<std::string> names;
    for (int f = 2; f < argc; ++f) {
        std::string arg = argv[f];
        auto eq = arg.find('=');
        if (eq == std::string::npos) Fail("expected NAME=FILE, got " + arg);
        std::string name = arg.substr(0, eq);
        auto glyphs = ReadFace(arg.substr(eq + 1));
        Compose(glyphs, arg.substr(eq + 1));
        names.push_back(name);
        out << "const StrokePoint " << name << "Points[] = {\n";
        std::size_t first = 0;
        std::vector<std::size_t> firsts;
        for (const auto& g : glyphs) {
            firsts.push_back(first);
            for (const auto& p : g.points) {
                if (p.x < -128 || p.x > 127 || p.y < -128 || p.y > 127) Fail("coordinate out of range");
                out << "{" << p.x << "," << p.y << "," << (p.down ? "true" : "false") << "},";
            }
            if (!g.points.empty()) out << "\n";
            first += g.points.size();
        }
        if (first == 0) out << "{0,0,false}";
        out << "};\n";
        out << "const StrokeGlyph " << name << "Glyphs[256] = {\n";
        for (std::size_t c = 0; c < glyphs.size(); ++c) {
            const auto& g = glyphs[c];
            out << "{" << firsts[c] << "," << g.points.size() << "," << g.width << ","
                << (g.present ? "true" : "false") << "},";
            if (c % 8 == 7) out << "\n";
        }
        out << "};\n";
    }
    out << "}  // namespace\n\nextern const StrokeFace GeneratedStrokedFaces[] = {\n";
    for (const auto& n : names) out << "{\"" << n << "\", " << n << "Glyphs, " << n << "Points},\n";
    out << "};\nextern const int GeneratedStrokedFaceCount = " << names.size() << ";\n";

    std::string text = out.str();
    // Leave an unchanged output alone, so that the build does not redo the
    // files that depend on it.
    std::ifstream old(argv[1], std::ios::binary);
    std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (previous == text) return 0;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
