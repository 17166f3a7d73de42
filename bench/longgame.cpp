// Writes the key script of a long six-player game for vornadeli-headless:
//   vornadeli-longgame ROUNDS > keys
// The six home castles lie in a ring of neighbouring lands (9, 10, 11, 20, 28,
// 18). Every round each player buys 6 soldiers for the castle, player 1 also
// prints the land report, and each player sends one soldier against each of
// the two neighbouring castles. So every castle is fought over every round by
// three sides; the two single attackers always fall in the first battle round,
// no castle ever falls, and the game goes on for as many rounds as asked.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr int Homes[6] = {9, 10, 11, 20, 28, 18};

// A land number as the land prompts take it: one digit and Enter, or two
// digits and the third key, which is read and ignored.
std::string Land(int land) { return std::to_string(land) + "\r"; }

}  // namespace

int main(int argc, char** argv)
{
    long rounds = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (rounds < 1 || rounds > 100000) {
        std::cerr << "usage: vornadeli-longgame ROUNDS > keys\n";
        return 64;
    }
    std::string keys = " 6";  // the title, six players
    const char* names[6] = {"ann", "bo", "cid", "dan", "eva", "fia"};
    for (int p = 0; p < 6; ++p) keys += std::string(names[p]) + "\r" + Land(Homes[p]);
    keys += " ";  // the home castles
    for (long r = 0; r < rounds; ++r) {
        keys += " ";  // the ledger
        for (int p = 0; p < 6; ++p) {
            const int home = Homes[p], before = Homes[(p + 5) % 6], after = Homes[(p + 1) % 6];
            keys += "1" + Land(home) + "6\r";  // six soldiers for the castle, "Okej"
            if (p == 0) keys += "213";         // the land report
            keys += "4" + Land(home) + Land(before) + "1\r" + Land(home) + Land(after) + "1\r";
        }
        // Six battles of two keys each: the list and one battle round. Spare
        // keys, should a battle ever take fewer, are ignored by the next
        // order menu.
        keys += std::string(12, 'k') + "xxxx";
    }
    std::fwrite(keys.data(), 1, keys.size(), stdout);
    return 0;
}
