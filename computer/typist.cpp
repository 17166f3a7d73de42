#include "computer/typist.h"

#include <algorithm>

namespace computer {
namespace {

std::string Digits(int n) { return std::to_string(std::clamp(n, 0, 9999)); }

// A soldier count of a move or an attack: four digits end it by themselves.
std::string CountKeys(int n)
{
    std::string d = Digits(n);
    return d.size() < 4 ? d + "\r" : d;
}

}  // namespace

std::string LandKeys(LandId land) { return Digits(land) + "\r"; }

std::string NameKeys(const std::string& name) { return name + "\r"; }

std::string ReportKeys(const std::vector<LandId>& lands)
{
    if (lands.empty()) return {};
    std::string keys = "22";  // "2. Information", "2. Spioneri"
    for (LandId l : lands) keys += "3" + LandKeys(l);  // "3. Spion rapport"
    return keys + "53";  // "5. Tillbaka", "3. Tillbaka"
}

std::string TurnKeys(const TurnPlan& plan, LandId castle)
{
    std::string keys;
    if (!plan.recall.empty() || plan.buySpies > 0 || !plan.post.empty()) {
        keys += "22";
        for (LandId l : plan.recall) keys += "4" + LandKeys(l);  // "4. Ta hem spion"
        for (int left = plan.buySpies; left > 0; left -= 9)     // "1. Nya spioner", nine at a time
            keys += "1" + std::to_string(std::min(left, 9));
        for (LandId l : plan.post) keys += "2" + LandKeys(l);  // "2. Skicka spion"
        keys += "53";
    }
    if (plan.recruit > 0) keys += "1" + LandKeys(castle) + Digits(plan.recruit) + "\r";  // "1. Soldater"
    switch (plan.finish) {
    case TurnPlan::Finish::Pass: keys += "5"; break;  // "5. Inget denna rond"
    case TurnPlan::Finish::Moves:
        keys += "3";  // "3. Flyttning"
        for (std::size_t i = 0; i < plan.moves.size(); ++i) {
            const Order& m = plan.moves[i];
            keys += LandKeys(m.from) + LandKeys(m.to) + CountKeys(m.soldiers);
            keys += i + 1 < plan.moves.size() ? "j" : "n";  // "Vill du flytta mer (J/N) ?"
        }
        break;
    case TurnPlan::Finish::Attacks:
        keys += "4";  // "4. Anfall"
        for (const Order& a : plan.attacks) keys += LandKeys(a.from) + LandKeys(a.to) + CountKeys(a.soldiers);
        if (plan.attacks.size() < 2) keys += "0";  // "0 - klar"
        break;
    }
    return keys;
}

// Esc leaves every land and count prompt; '5' passes at the order menu and
// leaves the espionage menu, '3' leaves the information menu, '0' finishes an
// attack order and 'n' a movement order.
std::string WayOut() { return "\x1b\x1b\x1b" "53" "5" "0" "n"; }

}  // namespace computer
