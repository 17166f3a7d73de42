// The computer player's decisions. Everything here follows from the view, the
// fixed map and the rules of the game; nothing reads the game.

#include "computer/strategy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "battle/battle.h"
#include "map/lands.h"

namespace computer {
namespace {

constexpr int SpyPrice = 3;
constexpr int PostingPrice = 1;
constexpr int Far = FarSteps;
// The risk of losing its castle it takes against the strongest single enemy,
// and against all of them together (who would also fight each other there),
// at the most they can hold and at what they likely hold.
constexpr double CastleRisk = 0.01;
constexpr double CastleRiskAll = 0.12;
constexpr double CastleRiskLikely = 0.02;
constexpr double CastleRiskLikelyAll = 0.15;

const std::vector<LandId>& Near(LandId l) { return Lands[static_cast<std::size_t>(l)].neighbours; }

const StepTable& Steps() { return LandSteps(); }

// The computer's own die: a number from the clock the game began at, the
// seat and what it is for.
std::uint64_t Die(const View& v, std::uint64_t what)
{
    std::uint64_t x = (static_cast<std::uint64_t>(v.startTime) << 8) ^ (static_cast<std::uint64_t>(v.me) << 4) ^ what;
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The chances of two sides alone in a battle, by the loss rule, for
// strengths up to Size; larger battles are scaled down to it, which makes the
// outcome look a little less certain than it is.
constexpr int Size = 160;
const std::vector<double>& Odds()
{
    static const std::vector<double> table = [] {
        std::vector<double> w(static_cast<std::size_t>((Size + 1) * (Size + 1)), 0.0);
        auto at = [&](int a, int d) -> double& { return w[static_cast<std::size_t>(a * (Size + 1) + d)]; };
        for (int sum = 1; sum <= 2 * Size; ++sum)
            for (int a = std::max(0, sum - Size); a <= std::min(sum, Size); ++a) {
                const int d = sum - a;
                if (a == 0) continue;
                if (d == 0) {
                    at(a, d) = 1;
                    continue;
                }
                const int m = (a + d) / 2;
                std::array<int, 7> aLeft{}, dLeft{};
                for (int die = 1; die <= 6; ++die) {
                    aLeft[die] = static_cast<int>(std::max<std::int64_t>(0, a - BattleLoss(m, die, a)));
                    dLeft[die] = static_cast<int>(std::max<std::int64_t>(0, d - BattleLoss(m, die, d)));
                }
                double p = 0;
                for (int x = 1; x <= 6; ++x)
                    for (int y = 1; y <= 6; ++y) p += aLeft[x] == 0 ? 0 : at(aLeft[x], dLeft[y]);
                at(a, d) = p / 36;
            }
        return w;
    }();
    return table;
}

// The answers to Need and ForceFor for the few risks and chances the player
// asks about and strengths up to a bound, kept once found: the same ones
// are asked for again and again, turn after turn.
struct Answers {
    double chance = 0;
    std::vector<int> found;  // 0: not yet
};
constexpr int Remembered = 2048;
int* Remember(std::vector<Answers>& book, double chance, int strength)
{
    if (strength >= Remembered) return nullptr;
    for (Answers& a : book)
        if (a.chance == chance) return &a.found[static_cast<std::size_t>(strength)];
    if (book.size() >= 32) return nullptr;
    book.push_back({chance, std::vector<int>(Remembered, 0)});
    return &book.back().found[static_cast<std::size_t>(strength)];
}

int NeedFound(int threat, double risk);
int ForceFound(int defender, double chance);

// The defender it takes to keep the risk of losing to the attacker at most
// the one given.
int Need(int threat, double risk)
{
    if (threat <= 0) return 0;
    static std::vector<Answers> book;
    int* known = Remember(book, risk, threat);
    if (known == nullptr) return NeedFound(threat, risk);
    if (*known == 0) *known = NeedFound(threat, risk);
    return *known;
}

// The attackers it takes to win against the defender with at least the
// chance given.
int ForceFor(int defender, double chance)
{
    if (defender <= 0) return 1;
    static std::vector<Answers> book;
    int* known = Remember(book, chance, defender);
    if (known == nullptr) return ForceFound(defender, chance);
    if (*known == 0) *known = ForceFound(defender, chance);
    return *known;
}

int NeedFound(int threat, double risk)
{
    // The attacker's chance falls as the defenders grow: the least that
    // does, searched for by halves between a bound below and one above.
    int low = threat / 2, high = std::max(low, 1);
    while (AttackerWins(threat, high) > risk) {
        low = high + 1;
        high *= 2;
    }
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (AttackerWins(threat, mid) <= risk)
            high = mid;
        else
            low = mid + 1;
    }
    return high;
}

int ForceFound(int defender, double chance)
{
    // The chance grows with the attackers: the least that gives it.
    int low = defender / 2 + 1, high = low;
    while (AttackerWins(high, defender) < chance) {
        low = high + 1;
        high *= 2;
    }
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (AttackerWins(mid, defender) >= chance)
            high = mid;
        else
            low = mid + 1;
    }
    return high;
}

int Typable(long n) { return static_cast<int>(std::clamp<long>(n, 0, 9999)); }

struct Candidate {
    std::vector<Order> orders;
    int need = 0;  // soldiers without which it is not worth making
    double value = 0;
    bool strike = false;
    bool own = false;  // its soldiers counted as given, not by what the castle keeps
};

// One turn's thinking.
struct Planner {
    const View& v;
    Level level;
    PlayerId me = v.me;
    LandId castle = v.players[v.me].castle;
    const StepTable& steps = Steps();
    PerLand<int> garrison{};  // its own lands, with the soldiers bought this turn
    int keep = 0;             // what its castle keeps
    int needSoon = 0;         // and against what likely comes in the next rounds
    bool short_ = false;      // it has less than that
    int hold = 0;             // what this round's threat calls for: no strike takes it
    TurnPlan plan;

    Planner(const View& view, Level l) : v(view), level(l)
    {
        for (LandId land = 1; land <= NumLands; ++land)
            if (Mine(land)) garrison[land] = v.lands[land].most;
    }

    bool Mine(LandId l) const { return v.lands[l].owner == me; }
    bool Enemy(LandId l) const { return v.lands[l].owner != 0 && v.lands[l].owner != me; }
    PlayerId CastleOf(LandId l) const
    {
        for (PlayerId p = 1; p <= v.numPlayers; ++p)
            if (p != me && v.players[p].inGame && v.players[p].castle == l) return p;
        return 0;
    }
    bool Frontier(LandId l) const
    {
        for (LandId n : Near(l))
            if (!Mine(n)) return true;
        return false;
    }
    int StepsToEnemyCastle(LandId l) const
    {
        int best = Far;
        for (PlayerId p = 1; p <= v.numPlayers; ++p)
            if (p != me && v.players[p].inGame && v.players[p].castle != 0)
                best = std::min(best, steps[l][v.players[p].castle]);
        return best;
    }
    double ExpectedYield(LandId l) const
    {
        const LandKnowledge& k = v.lands[l];
        return (k.gold ? k.gold : 3.5) + (k.recruits ? k.recruits : 3);
    }

    // What each enemy can bring against a land of its own this round: the
    // two strongest of its lands beside it (two attacks a turn), at the most
    // they can hold. The strongest enemy's, and all of them together.
    std::pair<int, int> ThreatTo(LandId land, int distance = 1, bool likely = false, PlayerId except = 0) const
    {
        PerPlayer<std::array<int, 2>> top{};
        for (LandId l = 1; l <= NumLands; ++l) {
            if (!Enemy(l) || steps[l][land] != distance || v.lands[l].owner == except) continue;
            int most = likely ? Estimate(v, l) : MostPossible(v, l);
            // A player who has played in this round attacks with what its
            // lands held at its turn, whatever its lands hold now.
            if (distance == 1 && v.lands[l].owner < me) {
                const LandKnowledge& k = v.lands[l];
                most += std::max(0, (likely ? k.likelyAtTurns - k.likely : k.mostAtTurns - k.most));
            }
            auto& t = top[v.lands[l].owner];
            if (most > t[0]) {
                t[1] = t[0];
                t[0] = most;
            } else if (most > t[1]) {
                t[1] = most;
            }
        }
        int strongest = 0, all = 0;
        for (PlayerId p = 1; p <= v.numPlayers; ++p) {
            strongest = std::max(strongest, top[p][0] + top[p][1]);
            all += top[p][0] + top[p][1];
        }
        return {strongest, all};
    }

    // The castle keeps what this round's threat calls for, and what the
    // next round's could, less what the next round brings it.
    void CastleNeeds()
    {
        if (castle == 0) return;
        const auto [strongest, all] = ThreatTo(castle);
        if (level == Level::Easy) {
            // Only what stands beside it, as last seen, and never more than
            // a quarter of its soldiers.
            int seen = 0;
            for (LandId n : Near(castle))
                if (Enemy(n)) seen = std::max(seen, v.lands[n].likely);
            keep = std::min(seen, garrison[castle] / 4);
            return;
        }
        // In the first two rounds, when nothing lost is won back, it takes a
        // sixth of the risk.
        const double care = v.round <= 2 ? 1.0 / 6 : 1.0;
        const int needMost = std::max(Need(strongest, CastleRisk * care), Need(all, CastleRiskAll * care));
        const auto [likelyStrongest, likelyAll] = ThreatTo(castle, 1, true);
        const int needLikely =
            std::max(Need(likelyStrongest, CastleRiskLikely * care), Need(likelyAll, CastleRiskLikelyAll * care));
        // Soldiers one land further need a round to come beside it, and it
        // sees them come on the battle lists: what they likely are, and grow
        // by meanwhile, is kept for, less what that round brings the castle.
        const int grows = 5 + std::max(6, v.players[me].income);
        const int near = ThreatTo(castle, 2, true).first;
        const int coming = near > 0 ? Need(near + 5, 0.10) - grows : 0;
        const int g = garrison[castle];
        hold = std::max(needMost, needLikely);
        needSoon = std::max(needLikely, coming);
        if (v.round <= 2) needSoon = std::max(needSoon, needMost);
        // What the most beside it calls for it keeps while it can; where it
        // cannot, it keeps what the likely threat calls for and at least half
        // its soldiers, and where even that is beyond it, all but a quarter,
        // which still go out to take land: the castle grows on what its lands
        // pay. In the first two rounds nothing goes out that it needs.
        int budget = v.round <= 2 ? 0 : std::max(2, g / 4);
        // Against a neighbour who struck at its castle in the round before,
        // nothing goes out but one soldier to count, and take, the castle
        // it struck from, and that only when the castle can spare it.
        for (LandId n : Near(castle))
            if (Enemy(n) && v.players[v.lands[n].owner].struckMe >= v.round - 1)
                budget = std::min(budget, AttackerWins(strongest, g - 1) <= 0.15 ? 1 : 0);
        short_ = g < needSoon;
        if (g >= std::max(needMost, needSoon))
            keep = std::max(needMost, needSoon);
        else if (!short_)
            keep = std::max(needSoon, std::min(needMost, g - budget));
        else
            keep = g - budget;
    }

    int Spare(LandId l) const { return l == castle ? std::max(0, garrison[l] - keep) : garrison[l]; }

    void Spies(int& gold)
    {
        // Spies that report from enemy lands beside its castle, where their
        // figures take the place of the most those lands could hold, when
        // that is far above what they likely hold: the castle would otherwise
        // keep many soldiers on a guess. Only with gold to spare beside them.
        std::vector<LandId> wanted;
        if (level == Level::Normal && castle != 0) {
            for (LandId n : Near(castle))
                if (Enemy(n) && CastleOf(n) == 0 &&
                    (MostPossible(v, n) - Estimate(v, n) >= 8 ||
                     std::find(v.posts.begin(), v.posts.end(), n) != v.posts.end()))
                    wanted.push_back(n);
            std::sort(wanted.begin(), wanted.end(), [&](LandId a, LandId b) {
                const int ga = MostPossible(v, a) - Estimate(v, a), gb = MostPossible(v, b) - Estimate(v, b);
                return ga != gb ? ga > gb : a < b;
            });
            if (wanted.size() > 2) wanted.resize(2);
        }
        std::vector<LandId> kept;
        for (LandId l : v.posts) {
            const bool useful = std::find(wanted.begin(), wanted.end(), l) != wanted.end() &&
                                std::find(kept.begin(), kept.end(), l) == kept.end();
            if (useful)
                kept.push_back(l);
            else
                plan.recall.push_back(l);
        }
        int atHome = v.spiesAtHome + static_cast<int>(plan.recall.size());
        for (LandId l : wanted) {
            if (std::find(kept.begin(), kept.end(), l) != kept.end()) continue;
            const int cost = PostingPrice + (atHome > 0 ? 0 : SpyPrice);
            if (gold < cost + 2) break;
            if (atHome == 0) {
                ++plan.buySpies;
                ++atHome;
                gold -= SpyPrice;
            }
            --atHome;
            gold -= PostingPrice;
            plan.post.push_back(l);
        }
    }

    std::vector<Candidate> Candidates() const
    {
        std::vector<Candidate> out;
        const bool easy = level == Level::Easy;
        for (LandId t = 1; t <= NumLands; ++t) {
            if (Mine(t)) continue;
            std::vector<LandId> sources;
            for (LandId n : Near(t))
                if (Mine(n) && Spare(n) > 0) sources.push_back(n);
            if (sources.empty() && !(castle != 0 && steps[castle][t] == 1 && CastleOf(t) != 0)) continue;
            std::sort(sources.begin(), sources.end(),
                      [&](LandId a, LandId b) { return Spare(a) != Spare(b) ? Spare(a) > Spare(b) : a < b; });
            const int closer = std::max(0, 8 - StepsToEnemyCastle(t));
            if (const PlayerId holder = CastleOf(t); holder != 0) {
                if (!easy && steps[castle][t] == 1 && v.players[holder].struckMe < v.round - 1 && v.round >= 2) {
                    // A castle beside its own whose player has not struck at
                    // it lately: what that player sent out from it in the
                    // round before it likely sends out again. All the castle
                    // can spare but what the other enemies call for goes.
                    const int expected = static_cast<int>(Estimate(v, t) * (1.0 - v.players[holder].outflow));
                    const auto [others, othersAll] = ThreatTo(castle, 1, false, holder);
                    const double care = v.round <= 2 ? 1.0 / 6 : 1.0;
                    const int stay = std::max({2, Need(others, 0.03 * care), Need(othersAll, CastleRiskAll * care)});
                    Candidate strike{{}, 0, 1000.0 + 10 * static_cast<int>(sources.size()), true};
                    int force = 0;
                    std::vector<LandId> from{castle};
                    for (LandId n : sources)
                        if (n != castle) from.push_back(n);
                    for (std::size_t i = 0; i < from.size() && strike.orders.size() < 2; ++i) {
                        const int n = from[i] == castle ? std::max(0, garrison[castle] - stay) : Spare(from[i]);
                        if (n < 1) continue;
                        strike.orders.push_back({from[i], t, Typable(n)});
                        force += n;
                    }
                    if (!strike.orders.empty() && AttackerWins(force, expected) >= 0.85) {
                        strike.need = force;
                        strike.own = true;
                        out.push_back(strike);
                        continue;
                    }
                }
                if (sources.empty()) continue;
                // An enemy castle: with up to two lands beside it.
                const int defenders = Estimate(v, t);
                int force = 0;
                Candidate strike{{}, 0, 1000.0 + 10 * static_cast<int>(sources.size()), true};
                for (std::size_t i = 0; i < sources.size() && i < (easy ? 1u : 2u); ++i) {
                    strike.orders.push_back({sources[i], t, Typable(Spare(sources[i]))});
                    force += Spare(sources[i]);
                }
                const double chance = easy ? 0.6 : 0.85;
                if (AttackerWins(force, defenders) >= chance) {
                    strike.need = easy ? defenders + 1 : ForceFor(defenders, chance);
                    out.push_back(strike);
                } else if (!easy && steps[castle][t] == 1 && v.lands[t].seenRound < v.round) {
                    // A castle beside its own: one soldier a round shows on
                    // the battle list how many hold it, and takes it when
                    // they have all gone out. Worth more than a land.
                    out.push_back({{{sources.back(), t, 1}}, 1, 40.0, false});
                } else if (!easy && v.round - v.lands[t].seenRound >= 2 && 2 * force >= defenders) {
                    // One soldier shows on the battle list how many hold it.
                    out.push_back({{{sources.back(), t, 1}}, 1, 20.0 + closer, false});
                }
                continue;
            }
            const LandId from = sources.front();
            const int have = Spare(from);
            if (Enemy(t)) {
                const int defenders = Estimate(v, t);
                const int need = easy ? defenders * 3 / 2 + 2 : ForceFor(defenders, 0.85);
                if (have < need) continue;
                const int comfortable = easy ? need : ForceFor(defenders, 0.97);
                const int send = from == castle ? std::min(have, comfortable + 2) : have;
                double value = 15 + ExpectedYield(t) + closer;
                // One threat fewer for its castle.
                if (castle != 0 && steps[castle][t] <= 2) value += 15 + defenders / 2.0;
                out.push_back({{{from, t, Typable(send)}}, need, value, false});
                continue;
            }
            // An empty land: one soldier claims it; where an enemy can reach
            // it, two or three, when it has them, make its attack costly.
            int contest = 0;
            for (LandId n : Near(t))
                if (Enemy(n)) contest = std::max(contest, Estimate(v, n));
            int need = 1, send = std::min(have, contest == 0 ? 1 : contest < 10 ? 2 : 3);
            if (easy) need = send = contest == 0 ? 2 : 4;
            if (have < need) continue;
            double value = 12 + ExpectedYield(t) + closer;
            if (castle != 0 && steps[castle][t] == 1) value += 4;
            out.push_back({{{from, t, Typable(send)}}, need, value, false});
        }
        std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
            if (a.value != b.value) return a.value > b.value;
            return a.orders.front().to < b.orders.front().to;
        });
        return out;
    }

    // Up to two attacks; a land may send soldiers twice, as long as each
    // attack still gets what it needs.
    std::vector<Order> ChooseAttacks(const std::vector<Candidate>& candidates, double& value) const
    {
        std::vector<Order> attacks;
        PerLand<int> given{};
        const std::size_t most = level == Level::Easy ? 1 : 2;
        value = 0;
        for (const Candidate& c : candidates) {
            if (attacks.size() + c.orders.size() > most) continue;
            // Should a castle it attacks fall, the lands of that player with
            // higher numbers are its own before their battles, and what it
            // sent against them is lost.
            bool wasted = false;
            for (const Order& a : attacks)
                for (const Order& o : c.orders) {
                    const PlayerId qa = CastleOf(a.to), qo = CastleOf(o.to);
                    if ((qa != 0 && v.lands[o.to].owner == qa && o.to > a.to) ||
                        (qo != 0 && v.lands[a.to].owner == qo && a.to > o.to))
                        wasted = true;
                }
            if (wasted) continue;
            std::vector<Order> orders = c.orders;
            int total = 0;
            for (Order& o : orders) {
                const int may = c.own ? garrison[o.from] : Spare(o.from);
                o.soldiers = std::min(o.soldiers, std::max(may - given[o.from], 0));
                total += o.soldiers;
            }
            if (total < c.need) continue;
            for (const Order& o : orders) {
                if (o.soldiers < 1) continue;
                attacks.push_back(o);
                given[o.from] += o.soldiers;
            }
            value += c.value;
            if (c.strike) break;  // everything goes there
        }
        return attacks;
    }

    // The way through its own lands from one land to another, or nothing.
    std::vector<LandId> Way(LandId from, LandId to) const
    {
        PerLand<LandId> previous{};
        std::array<LandId, NumLands> queue{};
        std::size_t head = 0, tail = 0;
        queue[tail++] = from;
        previous[from] = from;
        while (head < tail && previous[to] == 0) {
            const LandId l = queue[head++];
            for (LandId n : Near(l))
                if (Mine(n) && previous[n] == 0) {
                    previous[n] = l;
                    queue[tail++] = n;
                }
        }
        if (previous[to] == 0) return {};
        std::vector<LandId> way{to};
        while (way.back() != from) way.push_back(previous[way.back()]);
        std::reverse(way.begin(), way.end());
        return way;
    }

    // The lands of its own joined to a land through its own lands, the land
    // itself included.
    PerLand<bool> Joined(LandId from) const
    {
        PerLand<bool> joined{};
        std::array<LandId, NumLands> queue{};
        std::size_t head = 0, tail = 0;
        queue[tail++] = from;
        joined[from] = true;
        while (head < tail)
            for (LandId n : Near(queue[head++]))
                if (Mine(n) && !joined[n]) {
                    joined[n] = true;
                    queue[tail++] = n;
                }
        return joined;
    }

    // Soldiers the castle lacks, brought home from the lands joined to it,
    // the biggest garrisons first, then the nearest.
    std::vector<Order> Reinforce(int lacking) const
    {
        std::vector<Order> moves;
        std::vector<LandId> lands;
        for (LandId l = 1; l <= NumLands; ++l)
            if (Mine(l) && l != castle && garrison[l] > 0) lands.push_back(l);
        std::sort(lands.begin(), lands.end(), [&](LandId a, LandId b) {
            if (garrison[a] != garrison[b]) return garrison[a] > garrison[b];
            return steps[a][castle] != steps[b][castle] ? steps[a][castle] < steps[b][castle] : a < b;
        });
        for (LandId l : lands) {
            if (lacking <= 0 || moves.size() > 40) break;
            const std::vector<LandId> way = Way(l, castle);
            if (way.empty()) continue;
            for (std::size_t i = 0; i + 1 < way.size(); ++i) moves.push_back({way[i], way[i + 1], Typable(garrison[l])});
            lacking -= garrison[l];
        }
        return moves;
    }

    // The enemy castle it goes for: the one the fewest steps and soldiers
    // away; and its front: its own land nearest that castle, of those its
    // castle reaches through its own lands, the strongest of them.
    LandId target = 0, front = 0;
    void ChooseTarget()
    {
        if (castle == 0) return;
        long best = 0;
        for (PlayerId p = 1; p <= v.numPlayers; ++p) {
            const LandId c = v.players[p].castle;
            if (p == me || !v.players[p].inGame || c == 0) continue;
            const long cost = 30L * steps[castle][c] + Estimate(v, c);
            if (target == 0 || cost < best) {
                target = c;
                best = cost;
            }
        }
        if (target == 0) return;
        const PerLand<bool> joined = Joined(castle);
        for (LandId l = 1; l <= NumLands; ++l)
            if (Mine(l) && joined[l] &&
                (front == 0 || steps[l][target] < steps[front][target] ||
                 (steps[l][target] == steps[front][target] && Spare(l) > Spare(front))))
                front = l;
    }

    // The march: the front's soldiers take the next land on the way to the
    // castle it goes for, all of them, so that the army moves on as it
    // conquers.
    void March(std::vector<Candidate>& out) const
    {
        if (front == 0 || steps[front][target] <= 1) return;
        const int have = Spare(front);
        if (have < 6) return;
        LandId next = 0;
        int defenders = 0;
        for (LandId n : Near(front)) {
            if (Mine(n) || CastleOf(n) != 0 || steps[n][target] >= steps[front][target]) continue;
            const int d = Estimate(v, n);
            if (next == 0 || d < defenders) {
                next = n;
                defenders = d;
            }
        }
        if (next == 0) return;
        const int need = Enemy(next) ? ForceFor(defenders, 0.9) : 1;
        if (have < need) return;
        out.push_back({{{front, next, Typable(have)}}, need, 40.0 + have / 5.0, false});
    }

    // The soldiers the castle can spare and those of the back lands go to the
    // front, or home to the castle while the army is not ready.
    std::vector<Order> Gather(LandId to, int& moved) const
    {
        std::vector<Order> moves;
        moved = 0;
        if (to == 0) return moves;
        auto walk = [&](LandId from, int soldiers) {
            const std::vector<LandId> way = Way(from, to);
            if (way.size() < 2 || soldiers < 1) return;
            for (std::size_t i = 0; i + 1 < way.size(); ++i) moves.push_back({way[i], way[i + 1], Typable(soldiers)});
            moved += soldiers;
        };
        if (to != castle && !short_ && Spare(castle) >= 6) walk(castle, Spare(castle));
        for (LandId l = 1; l <= NumLands && moves.size() < 16; ++l)
            if (Mine(l) && l != castle && l != to && !Frontier(l) && garrison[l] >= 4) walk(l, garrison[l]);
        return moves;
    }

    // With nothing to attack from where its soldiers stand, what the castle
    // can spare goes to the land of its own from which the best attack can
    // be made in the next round: a land beside the castle, so that they can
    // come home in one turn.
    std::vector<Order> Stage() const
    {
        const int spare = Spare(castle);
        if (spare < 6) return {};
        LandId best = 0;
        double bestValue = 0;
        for (LandId f : Near(castle)) {
            if (!Mine(f)) continue;
            const int strength = garrison[f] + spare;
            for (LandId t : Near(f)) {
                if (Mine(t) || steps[castle][t] <= 1) continue;
                double value = 0;
                if (CastleOf(t) != 0) {
                    if (AttackerWins(strength, Estimate(v, t)) >= 0.85) value = 1000;
                } else if (Enemy(t)) {
                    if (strength >= ForceFor(Estimate(v, t), 0.85)) value = 15 + ExpectedYield(t);
                } else {
                    value = 12 + ExpectedYield(t);
                }
                if (value > bestValue) {
                    bestValue = value;
                    best = f;
                }
            }
        }
        if (best == 0) return {};
        return {{castle, best, Typable(spare)}};
    }

    TurnPlan Plan()
    {
        int gold = v.treasury;
        Spies(gold);
        // Every other piece of gold becomes soldiers in the castle.
        plan.recruit = castle != 0 && Mine(castle) ? Typable(gold) : 0;
        if (castle != 0) garrison[castle] += plan.recruit;
        if (castle == 0) return plan;
        CastleNeeds();
        ChooseTarget();

        // Short of what this round's threat calls for: soldiers home, when
        // they make up at least half of what it lacks (a turn spent bringing
        // home a few is a turn its lands do not grow).
        const bool normal = level == Level::Normal;
        if (normal && garrison[castle] < hold) {
            std::vector<Order> home = Reinforce(hold - garrison[castle]);
            int brought = 0;
            for (const Order& m : home)
                if (m.to == castle) brought += m.soldiers;
            if (brought >= 3 && 2 * brought >= hold - garrison[castle]) {
                plan.finish = TurnPlan::Finish::Moves;
                plan.moves = home;
                return plan;
            }
        }
        // The army goes out only when it is strong enough to take the castle
        // it goes for on arrival, the castle keeping what it likely needs;
        // until then its soldiers stay home, where an enemy that comes for
        // the castle meets all of them.
        const int cautious = keep;
        if (!short_ && normal) keep = needSoon;
        // Nor does it go while an enemy army can reach the castle within two
        // rounds: the castle keeps what that army would take.
        if (normal) {
            PerPlayer<int> near{};
            for (LandId l = 1; l <= NumLands; ++l)
                if (Enemy(l) && steps[l][castle] >= 2 && steps[l][castle] <= 3)
                    near[v.lands[l].owner] += Estimate(v, l);
            int biggest = 0;
            for (PlayerId p = 1; p <= v.numPlayers; ++p) biggest = std::max(biggest, near[p]);
            if (biggest > 0) keep = std::max(keep, std::min(garrison[castle], Need(biggest, 0.10)));
        }
        int gathered = 0;
        std::vector<Order> gather = Gather(front, gathered);
        const int atFront = front != 0 && front != castle ? Spare(front) : 0;
        const int army = gathered + atFront;
        const bool ready = target != 0 && front != 0 && !short_ &&
                           army >= ForceFor(Estimate(v, target) + 11 * std::max(0, steps[front][target] - 1), 0.85);
        if (!ready) {
            keep = cautious;
            gather = Gather(castle, gathered);
        }
        std::vector<Candidate> candidates = Candidates();
        if (ready) {
            March(candidates);
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
        }
        double attackValue = 0;
        std::vector<Order> attacks = ChooseAttacks(candidates, attackValue);
        bool strike = !attacks.empty() && attackValue >= 1000;
        if (strike && normal) {
            int left = garrison[castle];
            for (const Order& a : attacks)
                if (a.from == castle) left -= a.soldiers;
            if (left < hold) {
                // Not at the cost of its own castle: the strike goes without
                // what the castle must keep.
                const int saved = keep;
                keep = std::max(keep, std::min(garrison[castle], hold));
                candidates = Candidates();
                if (ready) {
                    March(candidates);
                    std::stable_sort(candidates.begin(), candidates.end(),
                                     [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
                }
                attacks = ChooseAttacks(candidates, attackValue);
                strike = !attacks.empty() && attackValue >= 1000;
                keep = saved;
            }
        }

        // With nothing to attack, what the castle can spare goes where it
        // can attack in the next round.
        if (normal && attacks.empty() && !ready) {
            std::vector<Order> staged = Stage();
            if (!staged.empty()) {
                plan.finish = TurnPlan::Finish::Moves;
                plan.moves = staged;
                return plan;
            }
        }
        // The soldiers behind go to the front when they outnumber it, so that
        // it strikes or marches on with all of them; otherwise the attacks.
        const int moved = ready ? gathered : 0;
        if (!strike && moved >= 12 && (attacks.empty() || moved > atFront)) {
            plan.finish = TurnPlan::Finish::Moves;
            plan.moves = gather;
        } else if (!attacks.empty()) {
            plan.finish = TurnPlan::Finish::Attacks;
            plan.attacks = attacks;
        } else if (gathered >= 4) {
            plan.finish = TurnPlan::Finish::Moves;
            plan.moves = gather;
        }
        return plan;
    }
};

}  // namespace

double AttackerWins(int attacker, int defender)
{
    if (attacker <= 0) return 0;
    if (defender <= 0) return 1;
    const int larger = std::max(attacker, defender);
    if (larger > Size) {
        attacker = std::max(1, static_cast<int>(static_cast<long>(attacker) * Size / larger));
        defender = std::max(1, static_cast<int>(static_cast<long>(defender) * Size / larger));
    }
    return Odds()[static_cast<std::size_t>(attacker * (Size + 1) + defender)];
}

int Estimate(const View& v, LandId land)
{
    const LandKnowledge& k = v.lands[land];
    if (k.owner == 0) return 0;
    long estimate = k.likely;
    const PlayerId owner = k.owner;
    if (owner != v.me && v.players[owner].castle == land) estimate += v.players[owner].savings;
    return static_cast<int>(std::min<long>(estimate, 1000000));
}

int MostPossible(const View& v, LandId land)
{
    const LandKnowledge& k = v.lands[land];
    if (k.owner == 0) return 0;
    long most = k.most;
    const PlayerId owner = k.owner;
    if (owner != v.me && v.players[owner].castle == land) most += v.players[owner].savings;
    return static_cast<int>(std::min<long>(most, 1000000));
}

std::string ChooseName(PlayerId me) { return std::string("D") + static_cast<char>('0' + me); }

// Far from the castles chosen before, with few neighbours and few lands two
// steps away, which the fewest enemies can reach in the first rounds, and,
// where castles were chosen before, with room around it that no other castle
// is nearer; among the lands that come close to the best, one by its die, so
// that its castle is not where a person learns to expect it.
LandId ChooseHomeLand(const View& v, Level level)
{
    std::vector<std::pair<int, LandId>> scored;
    for (LandId l = 1; l <= NumLands; ++l) {
        bool taken = false;
        int nearest = Far;
        for (PlayerId p = 1; p < v.me; ++p) {
            const LandId c = v.players[p].castle;
            if (c == l) taken = true;
            if (c != 0) nearest = std::min(nearest, Steps()[l][c]);
        }
        if (taken) continue;
        int room = 0, two = 0;
        for (LandId n = 1; n <= NumLands; ++n) {
            if (n == l || Steps()[l][n] > 2) continue;
            two += Steps()[l][n] == 2;
            bool others = false;
            for (PlayerId p = 1; p < v.me; ++p)
                if (v.players[p].castle != 0 && Steps()[n][v.players[p].castle] <= Steps()[n][l]) others = true;
            if (!others) ++room;
        }
        int score = 20 * std::min(nearest, 4) - 6 * static_cast<int>(Near(l).size()) - 2 * two + (v.me > 1 ? room : 0);
        if (level == Level::Easy) score = static_cast<int>(Die(v, 100 + static_cast<std::uint64_t>(l)) % 10) + std::min(nearest, 2);
        scored.push_back({score, l});
    }
    if (scored.empty()) return 1;
    int best = scored.front().first;
    for (const auto& [score, l] : scored) best = std::max(best, score);
    std::vector<LandId> close;
    for (const auto& [score, l] : scored)
        if (score >= best - 4) close.push_back(l);
    return close[Die(v, 1) % close.size()];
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

TurnPlan PlanTurn(const View& v, Level level)
{
    Planner planner(v, level);
    return planner.Plan();
}

}  // namespace computer
