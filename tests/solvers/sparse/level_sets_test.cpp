#include "solvers/sparse/level_sets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/solvers/support/sparse_reference.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using zyr::test::RefInts;

// A pattern given as the column lists of its rows.
struct Pattern {
    std::vector<int> ja;
    std::vector<int> ia{1};
    explicit Pattern(const std::vector<std::vector<int>>& rows)
    {
        for (const auto& r : rows) {
            ja.insert(ja.end(), r.begin(), r.end());
            ia.push_back(static_cast<int>(ja.size()) + 1);
        }
    }
    int n() const { return static_cast<int>(ia.size()) - 1; }
};

struct LevelResult {
    std::vector<int> order, lev, mask;
    int nlevels = 0;
};

LevelResult Search(Pattern& p, std::vector<int> first, std::vector<int> mask, int v = 1)
{
    int n = p.n();
    LevelResult r;
    r.order.assign(n, 0);
    r.lev.assign(n + 2, 0);
    std::copy(first.begin(), first.end(), r.order.begin());
    int s = static_cast<int>(first.size());
    int scan = 0;
    LEVELSETS(&n, p.ja.data(), p.ia.data(), &s, &scan, mask.data(), &v, r.order.data(), r.lev.data(), &r.nlevels);
    r.lev.resize(r.nlevels + 1);
    r.mask = mask;
    return r;
}

TEST(LevelSets, BreadthFirstOrderMatchesScipy)
{
    std::vector<int> ia = RefInts("bfs_ptr"), ja = RefInts("bfs_ind");
    Pattern p({});
    p.ia = ia;
    p.ja = ja;
    LevelResult r = Search(p, {1}, std::vector<int>(p.n(), 1));
    EXPECT_EQ(r.order, RefInts("bfs_order"));
    EXPECT_EQ(r.lev.back(), p.n() + 1);
}

TEST(LevelSets, WorkedExamples)
{
    {  // path 1-2-3-4: one node per level; reversed order and its inverse
        Pattern p({{2}, {1, 3}, {2, 4}, {3}});
        LevelResult r = Search(p, {1}, {1, 1, 1, 1});
        EXPECT_THAT(r.order, ElementsAre(1, 2, 3, 4));
        EXPECT_THAT(r.lev, ElementsAre(1, 2, 3, 4, 5));
        int n = 4;
        REVERSEORDER(&n, r.order.data());
        EXPECT_THAT(r.order, ElementsAre(4, 3, 2, 1));
        std::vector<int> perm(4);
        for (int k = 1; k <= 4; ++k) perm[r.order[k - 1] - 1] = k;
        EXPECT_THAT(perm, ElementsAre(4, 3, 2, 1));
    }
    {  // two components {1,2} and {3}; a diagonal entry lists nothing twice
        Pattern p({{1, 2}, {1, 2}, {3}});
        LevelResult r = Search(p, {1}, {1, 1, 1});
        EXPECT_THAT(r.order, ElementsAre(1, 2, 3));
        EXPECT_EQ(r.nlevels, 3);
        EXPECT_THAT(r.lev, ElementsAre(1, 2, 3, 4));
    }
    {  // six nodes, neighbours in storage order (3 before 2)
        Pattern p({{3, 2}, {1, 4}, {1, 5}, {2}, {3}, {6}});
        LevelResult r = Search(p, {1}, std::vector<int>(6, 1));
        EXPECT_THAT(r.order, ElementsAre(1, 3, 2, 5, 4, 6));
        EXPECT_THAT(r.lev, ElementsAre(1, 2, 4, 6, 7));
        EXPECT_EQ(r.nlevels, 4);
        EXPECT_THAT(r.mask, ElementsAre(1, 1, 1, 1, 1, 1));
        // s = 0: the search opens at node 1, the first in scan order, with no empty level
        LevelResult e = Search(p, {}, std::vector<int>(6, 1));
        EXPECT_THAT(e.order, ElementsAre(1, 3, 2, 5, 4, 6));
        EXPECT_THAT(e.lev, ElementsAre(1, 2, 4, 6, 7));
        EXPECT_EQ(e.nlevels, 4);
    }
    {  // a node masked out is neither listed nor changed
        Pattern p({{2}, {1, 3}, {2}});
        LevelResult r = Search(p, {1}, {1, 7, 1});
        EXPECT_THAT(r.order, ElementsAre(1, 3, 0));
        EXPECT_THAT(r.mask, ElementsAre(1, 7, 1));
    }
    {  // odd reversal keeps the middle; n = 1 does nothing
        std::vector<int> list = {1, 2, 3, 4, 5};
        int n = 5;
        REVERSEORDER(&n, list.data());
        EXPECT_THAT(list, ElementsAre(5, 4, 3, 2, 1));
        n = 1;
        REVERSEORDER(&n, list.data());
        EXPECT_EQ(list[0], 5);
    }
}

TEST(LevelSets, Permutations)
{
    {  // CSRPERMUTE job 2, perm (3, 1, 2): pattern only, values untouched
        int n = 3, job = 2;
        std::vector<double> a = {1, 2, 3, 4, 5}, ao(5, -1);
        std::vector<int> ja = {1, 3, 2, 1, 3}, ia = {1, 3, 4, 6}, jao(5), iao(4), perm = {3, 1, 2};
        CSRPERMUTE(&n, a.data(), ja.data(), ia.data(), ao.data(), jao.data(), iao.data(), perm.data(), perm.data(),
                   &job);
        EXPECT_THAT(iao, ElementsAre(1, 2, 4, 6));
        EXPECT_THAT(jao, ElementsAre(1, 3, 2, 3, 2));
        EXPECT_THAT(ao, ElementsAre(-1, -1, -1, -1, -1));
        // job 3: rows by perm, columns by colperm, values moved
        job = 3;
        std::vector<int> colperm = {2, 3, 1};
        CSRPERMUTE(&n, a.data(), ja.data(), ia.data(), ao.data(), jao.data(), iao.data(), perm.data(), colperm.data(),
                   &job);
        EXPECT_THAT(iao, ElementsAre(1, 2, 4, 6));
        EXPECT_THAT(jao, ElementsAre(3, 2, 1, 2, 1));
        EXPECT_THAT(ao, ElementsAre(3, 4, 5, 1, 2));
    }
    {  // vectors: (a, b, c) by (2, 3, 1) gives (c, a, b), perm restored; n = 0 reads nothing
        int n = 3;
        std::vector<double> x = {10, 20, 30};
        std::vector<int> perm = {2, 3, 1};
        VECPERMUTE(&n, x.data(), perm.data());
        EXPECT_THAT(x, ElementsAre(30, 10, 20));
        EXPECT_THAT(perm, ElementsAre(2, 3, 1));
        std::vector<int> ix = {1, 2, 3, 4, 5}, p5 = {5, 3, 4, 1, 2};
        n = 5;
        IVECPERMUTE(&n, ix.data(), p5.data());
        EXPECT_THAT(ix, ElementsAre(4, 5, 2, 3, 1));
        std::vector<int> id = {1, 2, 3, 4, 5};
        IVECPERMUTE(&n, ix.data(), id.data());
        EXPECT_THAT(ix, ElementsAre(4, 5, 2, 3, 1));
        n = 0;
        VECPERMUTE(&n, nullptr, nullptr);
        IVECPERMUTE(&n, nullptr, nullptr);
    }
}

TEST(LevelSets, PeripheralNodeAndStripes)
{
    Pattern p({{2}, {1, 3}, {2, 4}, {3, 5}, {4}});
    int n = 5, start = 3, v = 1, nlevels = 0;
    std::vector<int> mask(5, 1), order(5), lev(6);
    PERIPHERALNODE(&n, p.ja.data(), p.ia.data(), &start, mask.data(), &v, &nlevels, order.data(), lev.data());
    EXPECT_EQ(start, 5);
    EXPECT_THAT(order, ElementsAre(5, 4, 3, 2, 1));
    EXPECT_EQ(MASKEDDEGREE(p.ja.data(), p.ia.data(), &start, mask.data(), &v), 1);

    // 10 nodes in 3 stripes: 4, 3 and 3; parts 1 gives one stripe
    std::vector<int> ord = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, lev10 = {1, 4, 8, 11}, map(10), mapstart(12);
    int nl = 3, parts = 3, count = 0;
    LEVELSTRIPES(&nl, ord.data(), lev10.data(), &parts, map.data(), mapstart.data(), &count);
    EXPECT_EQ(count, 3);
    EXPECT_THAT(std::vector<int>(mapstart.begin(), mapstart.begin() + 4), ElementsAre(1, 5, 8, 11));
    parts = 1;
    LEVELSTRIPES(&nl, ord.data(), lev10.data(), &parts, map.data(), mapstart.data(), &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mapstart[1], 11);

    // Two-way stripes of a 6-node path: 2 stripes of 3, each cut in 2 from its far end.
    Pattern path({{2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5}});
    int n6 = 6, p1 = 2, p2 = 2, s = 1;
    std::vector<int> order6(6), map6(6), mapstart6(8), mask6(6), lev6(8), work(13);
    order6[0] = 1;
    TWOWAYSTRIPES(&n6, path.ja.data(), path.ia.data(), &p1, &p2, &s, order6.data(), &count, map6.data(),
                  mapstart6.data(), mask6.data(), lev6.data(), work.data());
    EXPECT_EQ(count, 4);
    EXPECT_THAT(mask6, ElementsAre(1, 1, 1, 2, 2, 2));
    EXPECT_THAT(std::vector<int>(mapstart6.begin(), mapstart6.begin() + 5), ElementsAre(1, 3, 4, 6, 7));
    EXPECT_THAT(map6, ElementsAre(3, 2, 1, 6, 5, 4));
}

TEST(LevelSets, TwoWayStripesWithoutStartNodesStayWithinLev)
{
    // s = 0 on 4 unconnected nodes: the first stage starts from node 1, with the same stripes as
    // s = 1 from node 1, and lev stays within its n + 1 positions (the empty first level of s = 0
    // wrote lev(n + 2), here the guard). n = 0 touches nothing.
    Pattern diag({{1}, {2}, {3}, {4}});
    struct Result {
        int count = 0;
        std::vector<int> map, mapstart, mask, lev;
    };
    auto stripes = [&](int s) {
        int n = 4, p1 = 2, p2 = 1;
        Result r;
        std::vector<int> order(4, 0), work(9);
        r.map.assign(4, 0);
        r.mapstart.assign(6, 0);
        r.mask.assign(4, 0);
        r.lev.assign(6, -77);  // n + 1 positions and a guard
        order[0] = 1;
        TWOWAYSTRIPES(&n, diag.ja.data(), diag.ia.data(), &p1, &p2, &s, order.data(), &r.count, r.map.data(),
                      r.mapstart.data(), r.mask.data(), r.lev.data(), work.data());
        return r;
    };
    const Result zero = stripes(0), one = stripes(1);
    EXPECT_EQ(zero.lev[5], -77);
    EXPECT_EQ(zero.count, 2);
    EXPECT_EQ(zero.count, one.count);
    EXPECT_EQ(zero.map, one.map);
    EXPECT_EQ(zero.mapstart, one.mapstart);
    EXPECT_THAT(std::vector<int>(zero.mapstart.begin(), zero.mapstart.begin() + 3), ElementsAre(1, 3, 5));

    int n0 = 0, p1 = 2, p2 = 2, s = 0, count = -9;
    std::vector<int> guard(4, -77);
    TWOWAYSTRIPES(&n0, diag.ja.data(), diag.ia.data(), &p1, &p2, &s, guard.data(), &count, guard.data(), guard.data(),
                  guard.data(), guard.data(), guard.data());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(guard, std::vector<int>(4, -77));
}

// Level structures of paths searched from either end, stars, cycles, random graphs and graphs
// of several components, n from 0 to 9, with s = 0, 1 or 2 start nodes, against a breadth-first
// search by queue: the same order and levels, every level holding a node, and lev within its
// n + 1 positions (s = 0 on the path 1-2-3-4 wrote lev(6) with an empty first level).
TEST(LevelSets, EveryLevelHoldsANodeAndLevStaysWithinItsPositions)
{
    std::mt19937 gen(97);
    std::uniform_int_distribution<int> coin(0, 2);
    std::vector<std::pair<std::string, std::vector<std::vector<int>>>> graphs;
    for (int n = 0; n <= 9; ++n) {
        std::vector<std::vector<int>> path(n), reversed(n), star(n), cycle(n), random(n), apart(n);
        for (int i = 1; i <= n; ++i) {
            if (i > 1) path[i - 1].push_back(i - 1);
            if (i < n) path[i - 1].push_back(i + 1);
            if (i < n) reversed[i - 1].push_back(i + 1);  // only forward edges: one level per node
            if (i > 1) {
                star[0].push_back(i);
                star[i - 1].push_back(1);
            }
            if (n > 2) {
                cycle[i - 1].push_back(i % n + 1);
                cycle[i % n].push_back(i);
            }
            for (int j = 1; j <= n; ++j)
                if (coin(gen) == 0) random[i - 1].push_back(j);
            apart[i - 1].push_back(i);  // diagonal only: n components
        }
        for (auto& [name, rows] : {std::pair{"path", path}, std::pair{"forward path", reversed},
                                   std::pair{"star", star}, std::pair{"cycle", cycle}, std::pair{"random", random},
                                   std::pair{"components", apart}})
            graphs.emplace_back(std::string(name) + " n " + std::to_string(n), rows);
    }
    for (const auto& [name, rows] : graphs) {
        Pattern p(rows);
        const int n = p.n();
        for (int s = 0; s <= std::min(2, n); ++s) {
            // starts: the last node (a path's end), then node 1
            std::vector<int> first;
            if (s >= 1) first.push_back(n);
            if (s >= 2 && n > 1) first.push_back(1);
            if (static_cast<int>(first.size()) != s) continue;
            SCOPED_TRACE(name + " s " + std::to_string(s));
            // the reference: a queue search, level by level, new components in natural order
            std::vector<int> order, lev;
            std::vector<bool> seen(static_cast<size_t>(n) + 1, false);
            std::vector<int> level = first;
            for (int v : first) seen[static_cast<size_t>(v)] = true;
            int scan = 0;
            for (;;) {
                while (!level.empty()) {
                    lev.push_back(static_cast<int>(order.size()) + 1);
                    std::vector<int> next;
                    for (int v : level) {
                        order.push_back(v);
                        for (int w : rows[static_cast<size_t>(v - 1)])
                            if (!seen[static_cast<size_t>(w)]) {
                                seen[static_cast<size_t>(w)] = true;
                                next.push_back(w);
                            }
                    }
                    level = next;
                }
                while (scan < n && seen[static_cast<size_t>(scan + 1)]) ++scan;
                if (scan >= n) break;
                level = {scan + 1};
                seen[static_cast<size_t>(scan + 1)] = true;
            }
            lev.push_back(static_cast<int>(order.size()) + 1);

            int nn = n, ss = s, zero = 0, one = 1, nlevels = -1;
            std::vector<int> mask(static_cast<size_t>(n), 1), got(static_cast<size_t>(n) + 1, -77);
            std::vector<int> levels(static_cast<size_t>(n) + 2, -77);  // n + 1 positions and a guard
            std::copy(first.begin(), first.end(), got.begin());
            std::vector<int> ja = p.ja, ia = p.ia;
            ja.push_back(0);  // an empty graph still has an address
            LEVELSETS(&nn, ja.data(), ia.data(), &ss, &zero, mask.data(), &one, got.data(), levels.data(), &nlevels);
            EXPECT_EQ(levels[static_cast<size_t>(n) + 1], -77);
            EXPECT_EQ(got[static_cast<size_t>(n)], -77);
            ASSERT_EQ(nlevels + 1, static_cast<int>(lev.size()));
            EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + n), order);
            EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + nlevels + 1), lev);
            for (int l = 0; l < nlevels; ++l) EXPECT_LT(levels[static_cast<size_t>(l)], levels[static_cast<size_t>(l) + 1]);
            EXPECT_EQ(mask, std::vector<int>(static_cast<size_t>(n), 1));
        }
    }
}

}  // namespace
