#include "solvers/sparse/level_sets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
        LevelResult e = Search(p, {}, std::vector<int>(6, 1));
        EXPECT_THAT(e.order, ElementsAre(1, 3, 2, 5, 4, 6));
        EXPECT_THAT(e.lev, ElementsAre(1, 1, 2, 4, 6, 7));
        EXPECT_EQ(e.nlevels, 5);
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

}  // namespace
