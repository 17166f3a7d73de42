/*
 * Holds the land table and answers three kinds of question from it: where a land's marker stands,
 * whether two lands border, and how many borders lie between them. The marker places are copied
 * into the shared game state, while the two border answers come from tables worked out from the
 * neighbour lists at the first call and kept until the program ends. Changing a list is therefore
 * enough to change both answers.
 */
#include "map/lands.h"

#include <deque>

// A border stands in the lists of both its lands, and nothing here adds the other half: 1 names 2
// and 2 names 1. Add or remove it in both rows. The row's place is the land's number, so rows
// can't be reordered.
const std::array<LandInfo, NumLands + 1> Lands = {{
    {0, 0, {}},
    {450, 20, {2, 3, 4}},  // 1
    {527, 31, {1, 3, 4, 5, 6}},  // 2
    {444, 47, {1, 2, 4, 9, 10}},  // 3
    {490, 49, {1, 2, 3, 5, 10, 11}},  // 4
    {551, 74, {2, 4, 6, 7, 11, 12}},  // 5
    {591, 42, {2, 5, 7}},  // 6
    {627, 67, {5, 6, 12}},  // 7
    {315, 101, {9, 14, 15, 16}},  // 8
    {397, 92, {3, 8, 10, 15, 18, 19}},  // 9
    {470, 89, {3, 4, 9, 11, 19}},  // 10
    {520, 110, {4, 5, 10, 12, 19, 20}},  // 11
    {579, 106, {5, 7, 11, 20, 21}},  // 12
    {196, 146, {14, 22}},  // 13
    {252, 145, {8, 13, 16, 22, 23}},  // 14
    {376, 138, {8, 9, 16, 17, 18, 25}},  // 15
    {291, 170, {8, 14, 15, 17, 23}},  // 16
    {354, 167, {15, 16, 23, 24, 25}},  // 17
    {434, 153, {9, 15, 19, 25, 28, 29}},  // 18
    {470, 127, {9, 10, 11, 18, 20, 28}},  // 19
    {532, 137, {11, 12, 19, 21, 28, 30}},  // 20
    {572, 138, {12, 20, 30, 31}},  // 21
    {205, 177, {13, 14, 23}},  // 22
    {279, 199, {14, 16, 17, 22, 24, 33}},  // 23
    {359, 194, {17, 23, 25, 26, 33, 34}},  // 24
    {408, 186, {15, 17, 18, 24, 26, 29}},  // 25
    {390, 251, {24, 25, 27, 29, 34, 37, 38}},  // 26
    {433, 232, {26, 29, 35, 38}},  // 27
    {507, 171, {18, 19, 20, 29, 30}},  // 28
    {486, 197, {18, 25, 26, 27, 28, 30, 35}},  // 29
    {548, 185, {20, 21, 28, 29, 31, 32, 35}},  // 30
    {583, 174, {21, 30, 32}},  // 31
    {591, 209, {30, 31, 35, 40}},  // 32
    {298, 246, {23, 24, 34, 36}},  // 33
    {338, 254, {24, 26, 33, 36, 37, 42}},  // 34
    {552, 233, {27, 29, 30, 32, 38, 39, 40}},  // 35
    {304, 277, {33, 34, 41, 42}},  // 36
    {421, 284, {26, 34, 38, 42, 43}},  // 37
    {467, 263, {26, 27, 35, 37, 39}},  // 38
    {562, 281, {35, 38, 40}},  // 39
    {604, 256, {32, 35, 39}},  // 40
    {288, 300, {36, 42}},  // 41
    {341, 300, {34, 36, 37, 41, 43}},  // 42
    {443, 306, {37, 42}},  // 43
}};

// Must run before ShowHomeCastles, which takes the marker places from the game state and not from
// this table.
void InitLandPositions()
{
    for (LandId l = 1; l <= NumLands; ++l) {
        game.markerX[l] = Lands[l].markerX;
        game.markerY[l] = Lands[l].markerY;
    }
}

namespace {

// The relation as a matrix of flags, built once from the lists.
struct NeighbourMatrix {
    std::array<std::array<bool, NumLands + 1>, NumLands + 1> flags{};
    NeighbourMatrix()
    {
        for (LandId a = 1; a <= NumLands; ++a)
            for (LandId b : Lands[a].neighbours) flags[a][b] = true;
    }
};

}  // namespace

// The range check comes before the lookup because callers may pass any int, and a number outside
// the matrix would read past it.
bool AreNeighbours(int from, int to)
{
    static const NeighbourMatrix matrix;
    if (from < 1 || from > NumLands || to < 1 || to > NumLands) return false;
    return matrix.flags[from][to];
}

// A breadth-first search from each land: the queue hands out lands in order of distance, so the
// first count a land gets is its smallest. From 1, lands 2, 3 and 4 get 1; then 3 is taken and
// gives 9 the count 2.
const StepTable& LandSteps()
{
    static const StepTable table = [] {
        StepTable t{};
        for (LandId from = 1; from <= NumLands; ++from) {
            // FarSteps doubles as the mark for a land not reached yet. With 43 lands no real count
            // can exceed 42, so the two never clash.
            t[from].fill(FarSteps);
            t[from][from] = 0;
            std::deque<LandId> queue{from};
            while (!queue.empty()) {
                LandId l = queue.front();
                queue.pop_front();
                for (LandId n : Lands[static_cast<std::size_t>(l)].neighbours)
                    if (t[from][n] == FarSteps) {
                        t[from][n] = t[from][l] + 1;
                        queue.push_back(n);
                    }
            }
        }
        return t;
    }();
    return table;
}
