// The computer player's decisions. Everything here follows from the view and
// the fixed map; nothing reads the game.

#include "computer/strategy.h"

#include <algorithm>
#include <array>
#include <deque>

#include "map/lands.h"

namespace computer {
namespace {

constexpr int SpyPrice = 3;
constexpr int PostingPrice = 1;
constexpr int MaxPosts = 3;
constexpr int UnknownRecruits = 4;
constexpr int Far = 99;

const std::vector<LandId>& Near(LandId l) { return Lands[static_cast<std::size_t>(l)].neighbours; }

// Steps between every two lands of the map.
using Table = std::array<std::array<int, NumLands + 1>, NumLands + 1>;
const Table& Steps()
{
    static const Table table = [] {
        Table t{};
        for (LandId from = 1; from <= NumLands; ++from) {
            t[from].fill(Far);
            t[from][from] = 0;
            std::deque<LandId> queue{from};
            while (!queue.empty()) {
                LandId l = queue.front();
                queue.pop_front();
                for (LandId n : Near(l))
                    if (t[from][n] == Far) {
                        t[from][n] = t[from][l] + 1;
                        queue.push_back(n);
                    }
            }
        }
        return t;
    }();
    return table;
}

bool Mine(const View& v, LandId l) { return v.lands[l].owner == v.me; }
LandId MyCastle(const View& v) { return v.players[v.me].castle; }

bool IsCastle(const View& v, LandId l)
{
    for (PlayerId p = 1; p <= v.numPlayers; ++p)
        if (v.players[p].inGame && v.players[p].castle == l) return true;
    return false;
}

PlayerId CastleOf(const View& v, LandId l)
{
    for (PlayerId p = 1; p <= v.numPlayers; ++p)
        if (v.players[p].inGame && v.players[p].castle == l) return p;
    return 0;
}

bool Enemy(const View& v, LandId l) { return v.lands[l].owner != 0 && v.lands[l].owner != v.me; }

bool Frontier(const View& v, LandId l)
{
    for (LandId n : Near(l))
        if (!Mine(v, n)) return true;
    return false;
}

// Steps from the land to the nearest castle of another player.
int StepsToEnemyCastle(const View& v, LandId l)
{
    int best = Far;
    for (PlayerId p = 1; p <= v.numPlayers; ++p)
        if (p != v.me && v.players[p].inGame && v.players[p].castle != 0)
            best = std::min(best, Steps()[l][v.players[p].castle]);
    return best;
}

// What the neighbours of a land could bring against it this round.
int Threat(const View& v, LandId l)
{
    int threat = 0;
    for (LandId n : Near(l))
        if (Enemy(v, n)) threat += Estimate(v, n);
    return threat;
}

// A side that is half again as strong as the other wins nearly always; small
// battles need a few soldiers more.
int Margin(int against) { return against == 0 ? 0 : against * 3 / 2 + 3; }

// Amounts are typed with at most four digits.
int Typable(long n) { return static_cast<int>(std::clamp<long>(n, 0, 9999)); }

struct Candidate {
    LandId target;
    std::vector<Order> orders;
    int need;  // fewer than this and the attack is not worth making
    int score;
};

}  // namespace

int Estimate(const View& v, LandId land)
{
    const LandKnowledge& k = v.lands[land];
    if (k.owner == 0) return 0;  // a land without owner has no soldiers
    if (k.owner == v.me) return k.seen.garrison;
    const PlayerId owner = k.owner;
    const bool castle = v.players[owner].castle == land;
    const int recruits = k.recruits ? k.recruits : castle ? 5 : UnknownRecruits;
    const int rounds = std::max(0, v.round - k.seen.round);
    long estimate = std::max(0, k.seen.garrison - k.sentAway) + static_cast<long>(recruits) * rounds;
    if (castle) {
        const PlayerKnowledge& p = v.players[owner];
        for (int r = std::max(k.seen.round, 0); r < static_cast<int>(p.spent.size()); ++r)
            estimate += p.spent[static_cast<std::size_t>(r)];
        estimate += p.savings;
    }
    return static_cast<int>(std::min<long>(estimate, 1000000));
}

std::string ChooseName(PlayerId me) { return std::string("D") + static_cast<char>('0' + me); }

// As far from the castles chosen before as the map allows, then the land with
// the fewest neighbours, which the fewest enemies can reach.
LandId ChooseHomeLand(const View& v)
{
    LandId best = 0;
    int bestFar = -1, bestNear = Far;
    for (LandId l = 1; l <= NumLands; ++l) {
        int nearest = Far;
        bool taken = false;
        for (PlayerId p = 1; p < v.me; ++p) {
            if (v.players[p].castle == l) taken = true;
            if (v.players[p].castle != 0) nearest = std::min(nearest, Steps()[l][v.players[p].castle]);
        }
        if (taken) continue;
        const int near = static_cast<int>(Near(l).size());
        if (nearest > bestFar || (nearest == bestFar && near < bestNear)) {
            best = l;
            bestFar = nearest;
            bestNear = near;
        }
    }
    return best;
}

std::vector<LandId> ReportsToRead(const View& v)
{
    std::vector<LandId> lands;
    for (LandId l : v.posts)
        if (std::find(v.newPosts.begin(), v.newPosts.end(), l) == v.newPosts.end() &&
            std::find(lands.begin(), lands.end(), l) == lands.end())
            lands.push_back(l);
    return lands;
}

TurnPlan PlanTurn(const View& v)
{
    TurnPlan plan;
    const LandId castle = MyCastle(v);
    int gold = v.treasury;

    // Spies: in the enemy lands beside its castle, and in those beside both
    // its own lands and an enemy castle. A spy in a land no longer among them
    // (its own now, say) comes home to be posted again. One new post a turn,
    // and only with gold to spare: soldiers come first.
    std::vector<LandId> wanted;
    for (LandId l = 1; l <= NumLands; ++l) {
        if (!Enemy(v, l) || IsCastle(v, l)) continue;
        bool besideCastle = castle != 0 && Steps()[castle][l] == 1;
        bool besideMine = false;
        for (LandId n : Near(l)) besideMine = besideMine || Mine(v, n);
        if (besideCastle || (besideMine && StepsToEnemyCastle(v, l) <= 1)) wanted.push_back(l);
    }
    std::sort(wanted.begin(), wanted.end(), [&](LandId a, LandId b) {
        int da = Steps()[castle][a], db = Steps()[castle][b];
        return da != db ? da < db : a < b;
    });
    std::vector<LandId> kept;
    for (LandId l : v.posts) {
        bool useful = std::find(wanted.begin(), wanted.end(), l) != wanted.end() &&
                      std::find(kept.begin(), kept.end(), l) == kept.end();
        if (useful)
            kept.push_back(l);
        else
            plan.recall.push_back(l);
    }
    int atHome = v.spiesAtHome + static_cast<int>(plan.recall.size());
    for (LandId l : wanted) {
        if (static_cast<int>(kept.size() + plan.post.size()) >= MaxPosts) break;
        if (std::find(kept.begin(), kept.end(), l) != kept.end()) continue;
        if (gold < 5 || plan.post.size() == 1) break;
        if (atHome == 0) {
            ++plan.buySpies;
            ++atHome;
            gold -= SpyPrice;
        }
        --atHome;
        gold -= PostingPrice;
        plan.post.push_back(l);
    }

    // Every other piece of gold becomes soldiers in the castle.
    plan.recruit = castle != 0 && Mine(v, castle) ? Typable(gold) : 0;

    PerLand<int> garrison{};
    for (LandId l = 1; l <= NumLands; ++l)
        if (Mine(v, l)) garrison[l] = v.lands[l].seen.garrison;
    if (castle != 0) garrison[castle] += plan.recruit;
    // The castle keeps what its neighbours could bring, but never sits on more
    // than two thirds of its soldiers: a neighbour who only saves gold would
    // otherwise hold it still for ever.
    const int keep = castle != 0 ? std::min(Margin(Threat(v, castle)), garrison[castle] * 2 / 3) : 0;
    auto spare = [&](LandId l) { return l == castle ? std::max(0, garrison[l] - keep) : garrison[l]; };
    // A few soldiers of the castle may always go to take empty land: the
    // income it brings is what the castle grows on.
    auto forEmpty = [&](LandId l) { return l == castle ? std::max(spare(l), std::min(garrison[l] / 5, 6)) : garrison[l]; };

    // The attacks worth making, each with the soldiers it needs.
    std::vector<Candidate> candidates;
    for (LandId t = 1; t <= NumLands; ++t) {
        if (Mine(v, t)) continue;
        const bool empty = v.lands[t].owner == 0;
        auto can = [&](LandId l) { return empty ? forEmpty(l) : spare(l); };
        std::vector<LandId> sources;
        for (LandId n : Near(t))
            if (Mine(v, n) && can(n) > 0) sources.push_back(n);
        if (sources.empty()) {
            // One soldier of the castle sent against a castle beside it shows
            // on the battle list how many hold it.
            if (CastleOf(v, t) != 0 && castle != 0 && Steps()[castle][t] == 1 && garrison[castle] >= 2 &&
                v.round - v.lands[t].seen.round >= 3)
                candidates.push_back({t, {{castle, t, 1}}, 1, 18});
            continue;
        }
        std::sort(sources.begin(), sources.end(), [&](LandId a, LandId b) {
            return can(a) != can(b) ? can(a) > can(b) : a < b;
        });
        int estimate = Estimate(v, t);
        const PlayerId holder = CastleOf(v, t);
        if (holder != 0) {
            // A castle: with the soldiers of up to two lands beside it. Its
            // player may spend some of the savings on soldiers before the
            // battles; half is counted.
            estimate -= v.players[holder].savings / 2;
            // The estimate is an upper bound; in a long game it is trusted
            // more, so that two strong players do not wait for ever.
            const int need = estimate * (v.round > 60 ? 11 : 13) / 10 + 4;
            int force = 0;
            Candidate c{t, {}, 0, 1000 + estimate};
            for (std::size_t i = 0; i < sources.size() && i < 2 && force < need; ++i) {
                int send = sources[i] == castle ? spare(sources[i]) : garrison[sources[i]];
                c.orders.push_back({sources[i], t, Typable(send)});
                force += send;
            }
            if (force < need) {
                // Not enough: one soldier sent against it shows on the battle
                // list how many hold it, when that has not been seen lately.
                // The nearer a strike, the more the count is worth.
                if (v.round - v.lands[t].seen.round >= 3)
                    candidates.push_back({t, {{sources.back(), t, 1}}, 1, 2 * force >= need ? 40 : 18});
                continue;
            }
            c.need = need;
            candidates.push_back(c);
            continue;
        }
        const LandId from = sources.front();
        const int have = can(from);
        int need;
        int score;
        if (v.lands[t].owner == 0) {
            bool contested = false;
            for (LandId n : Near(t)) contested = contested || Enemy(v, n);
            need = contested ? 4 : 2;
            score = 20 + (v.lands[t].gold ? v.lands[t].gold : 3);
        } else {
            need = std::max(Margin(estimate), 2);
            score = 15 + (v.lands[t].gold ? v.lands[t].gold : 3) + (v.lands[t].recruits ? v.lands[t].recruits : 3);
            if (castle != 0 && Steps()[castle][t] == 1) score += 10;  // one threat fewer
        }
        score += std::max(0, 8 - StepsToEnemyCastle(v, t));
        if (have < need) continue;
        // From the castle only what it can spare beyond the need; from any
        // other land everything.
        int send = from == castle ? std::max(need, std::min(have, have / 2 + need)) : have;
        candidates.push_back({t, {{from, t, Typable(send)}}, need, score});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.score != b.score ? a.score > b.score : a.target < b.target;
    });

    // At most two attacks. A land may send soldiers twice, as long as each
    // attack still gets what it needs.
    std::vector<Order> attacks;
    PerLand<int> given{};
    int attackScore = 0;
    for (const Candidate& c : candidates) {
        if (attacks.size() + c.orders.size() > 2) continue;
        std::vector<Order> orders = c.orders;
        int total = 0;
        for (Order& o : orders) {
            const int left = (v.lands[o.to].owner == 0 ? forEmpty(o.from) : spare(o.from)) - given[o.from];
            o.soldiers = std::min(o.soldiers, std::max(left, 0));
            total += o.soldiers;
        }
        if (total < c.need) continue;
        for (const Order& o : orders) {
            if (o.soldiers < 1) continue;
            attacks.push_back(o);
            given[o.from] += o.soldiers;
        }
        attackScore += c.score;
        if (c.score >= 1000) break;  // a castle: everything goes there
    }

    // Moves: the castle's spare soldiers and those of the back lands go to the
    // land of its own nearest an enemy castle, along its own lands.
    std::vector<Order> moves;
    int moved = 0;
    // The front is the land nearest an enemy castle of those it can reach
    // from its castle through its own lands.
    PerLand<bool> reachable{};
    if (castle != 0 && Mine(v, castle)) {
        std::deque<LandId> queue{castle};
        reachable[castle] = true;
        while (!queue.empty()) {
            LandId l = queue.front();
            queue.pop_front();
            for (LandId n : Near(l))
                if (Mine(v, n) && !reachable[n]) {
                    reachable[n] = true;
                    queue.push_back(n);
                }
        }
    }
    LandId front = 0;
    for (LandId l = 1; l <= NumLands; ++l)
        if (reachable[l] && (front == 0 || StepsToEnemyCastle(v, l) < StepsToEnemyCastle(v, front))) front = l;
    auto walk = [&](LandId from, int soldiers) {
        // The way through its own lands, by the steps to the front.
        PerLand<LandId> previous{};
        std::deque<LandId> queue{from};
        previous[from] = from;
        while (!queue.empty() && previous[front] == 0) {
            LandId l = queue.front();
            queue.pop_front();
            for (LandId n : Near(l))
                if (Mine(v, n) && previous[n] == 0) {
                    previous[n] = l;
                    queue.push_back(n);
                }
        }
        if (previous[front] == 0) return;
        std::vector<LandId> way{front};
        while (way.back() != from) way.push_back(previous[way.back()]);
        std::reverse(way.begin(), way.end());
        for (std::size_t i = 0; i + 1 < way.size(); ++i) moves.push_back({way[i], way[i + 1], Typable(soldiers)});
        moved += soldiers;
    };
    if (front != 0) {
        if (castle != 0 && front != castle && spare(castle) >= 8) walk(castle, spare(castle));
        // The back lands send everything; a land on the border keeps half,
        // unless it borders an enemy castle and waits to strike from there.
        for (LandId l = 1; l <= NumLands && moves.size() < 16; ++l) {
            if (!reachable[l] || l == castle || l == front) continue;
            if (!Frontier(v, l)) {
                if (garrison[l] >= 4) walk(l, garrison[l]);
            } else if (garrison[l] >= 40 && StepsToEnemyCastle(v, l) > 1) {
                walk(l, garrison[l] / 2);
            }
        }
    }

    int sent = 0;
    for (const Order& a : attacks) sent += a.soldiers;
    const bool strike = attackScore >= 1000;
    // Moves win over attacks when they bring more than twice the soldiers
    // forward, and in every third round, so that the strength of the back
    // lands reaches the front.
    if (!strike && moved >= 20 && (moved > 2 * sent || v.round % 3 == 0)) {
        plan.finish = TurnPlan::Finish::Moves;
        plan.moves = moves;
    } else if (!attacks.empty()) {
        plan.finish = TurnPlan::Finish::Attacks;
        plan.attacks = attacks;
    } else if (moved >= 6) {
        plan.finish = TurnPlan::Finish::Moves;
        plan.moves = moves;
    }
    return plan;
}

}  // namespace computer
