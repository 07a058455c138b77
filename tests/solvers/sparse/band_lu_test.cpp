#include "solvers/sparse/band_lu.h"

#include <gtest/gtest.h>

#include <vector>

#include "solvers/sparse/solver_aux.h"
#include "tests/solvers/support/sparse_reference.h"

namespace {

using zyr::test::RefInts;
using zyr::test::RefReals;

// Band storage with the ml fill-in rows of a dense n x n matrix given row-major.
std::vector<double> ToBand(const std::vector<double>& dense, int n, int ml, int mu, int lda)
{
    std::vector<double> abd(static_cast<size_t>(lda) * n, 0.0);
    const int m = ml + mu + 1;
    for (int j = 1; j <= n; ++j) {
        for (int i = std::max(1, j - mu); i <= std::min(n, j + ml); ++i) {
            abd[(i - j + m - 1) + (j - 1) * lda] = dense[(i - 1) * n + (j - 1)];
        }
    }
    return abd;
}

TEST(BandLu, MatchesLapackBandFactorAndBothSolves)
{
    int n = 7, ml = 2, mu = 1;
    int lda = 2 * ml + mu + 1;
    std::vector<double> abd = ToBand(RefReals("band_dense"), n, ml, mu, lda);
    std::vector<int> ipvt(n);
    int info = -1;
    bandfact(abd.data(), &lda, &n, &ml, &mu, ipvt.data(), &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipvt, RefInts("band_ipiv"));

    for (int job : {0, 1}) {
        std::vector<double> b = RefReals("band_rhs");
        bandsolve(abd.data(), &lda, &n, &ml, &mu, ipvt.data(), b.data(), &job);
        const std::vector<double> x = RefReals(job == 0 ? "band_x" : "band_xt");
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(b[i], x[i], 1e-12 * (1 + std::abs(x[i]))) << "job " << job << " i " << i;
    }
}

struct BandCase {
    const char* name;
    int n, ml, mu;
    std::vector<double> dense;  // row-major
    int info;
    std::vector<int> ipvt;
};

TEST(BandLu, EdgeCases)
{
    const std::vector<BandCase> cases = {
        {"single nonzero", 1, 0, 0, {4.0}, 0, {1}},
        {"single zero", 1, 0, 0, {0.0}, 1, {1}},
        // ml = 0: no exchange even where a larger entry sits above the diagonal
        {"upper only", 3, 0, 1, {1, 5, 0, 0, 2, 7, 0, 0, 3}, 0, {1, 2, 3}},
        // equal magnitudes in the pivot column: the diagonal stays
        {"tie keeps diagonal", 3, 1, 1, {2, 1, 0, -2, 3, 1, 0, 1, 4}, 0, {1, 2, 3}},
        // tie below the diagonal: the nearest of the equal entries
        {"tie below", 3, 2, 0, {1, 0, 0, 3, 1, 0, -3, 1, 1}, 0, {2, 3, 3}},
        // zero column 1 < n: recorded, factorisation completes
        {"zero first column", 3, 1, 1, {0, 1, 0, 0, 2, 1, 0, 1, 3}, 1, {1, 2, 3}},
        // pivots below the smallest normal number: the column is divided by them (their
        // reciprocals overflow, and 0 * inf multipliers were NaN)
        {"subnormal pivot", 2, 1, 1, {1e-310, 0, 0, 1}, 0, {1, 2}},
        {"subnormal pivot, full column", 2, 1, 0, {1e-310, 0, 5e-311, 1}, 0, {1, 2}},
    };
    for (const BandCase& c : cases) {
        int n = c.n, ml = c.ml, mu = c.mu;
        int lda = 2 * ml + mu + 1;
        std::vector<double> abd = ToBand(c.dense, n, ml, mu, lda);
        std::vector<int> ipvt(n, -7);
        int info = -1;
        bandfact(abd.data(), &lda, &n, &ml, &mu, ipvt.data(), &info);
        EXPECT_EQ(info, c.info) << c.name;
        EXPECT_EQ(ipvt, c.ipvt) << c.name;
        if (c.info != 0) continue;
        // A x = b with b = A (1, 2, ..., n) and the transposed system
        for (int job : {0, 1}) {
            std::vector<double> b(n, 0.0);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    const double aij = job == 0 ? c.dense[i * n + j] : c.dense[j * n + i];
                    b[i] += aij * (j + 1);
                }
            }
            bandsolve(abd.data(), &lda, &n, &ml, &mu, ipvt.data(), b.data(), &job);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], i + 1, 1e-13) << c.name << " job " << job;
        }
    }
}

TEST(BandLu, EmptySystemTouchesNothing)
{
    // n = 0: nothing is factored; the last pivot ipvt(0) and the element abd(m, 0) before the
    // array were written and read.
    int n = 0, ml = 1, mu = 1, lda = 4, info = -1;
    std::vector<double> guard(8, 7.0);
    std::vector<int> ipvt = {-7, -7};
    bandfact(guard.data() + 4, &lda, &n, &ml, &mu, ipvt.data() + 1, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipvt, (std::vector<int>{-7, -7}));
    EXPECT_EQ(guard, std::vector<double>(8, 7.0));
}

TEST(SolverAux, MachineEpsilonSumAndMessageSettings)
{
    for (int selector : {4, 0, -3}) EXPECT_EQ(dmacheps(&selector), 2.220446049250313e-16);
    double a = 0.1, b = 0.2, c = 0;
    storedsum(&a, &b, &c);
    EXPECT_EQ(c, 0.1 + 0.2);

    int channel = 1, flag = 2, other = 3, any = 99, noSet = 0, set = 1, zero = 0;
    EXPECT_EQ(msgsetting(&channel, &any, &noSet), 6);  // fresh: not set, becomes 6
    EXPECT_EQ(msgsetting(&channel, &any, &noSet), 6);
    EXPECT_EQ(msgsetting(&flag, &zero, &set), 1);  // returns the old flag, then sets it
    EXPECT_EQ(msgsetting(&flag, &any, &noSet), 0);
    EXPECT_EQ(msgsetting(&other, &any, &set), 0);

    int bad = 2, one = 1;
    setmsgflag(&bad);  // refused: outside 0..1
    EXPECT_EQ(msgsetting(&flag, &any, &noSet), 0);
    setmsgflag(&one);
    EXPECT_EQ(msgsetting(&flag, &any, &noSet), 1);
    int negative = -4, eight = 8;
    setmsgunit(&negative);
    EXPECT_EQ(msgsetting(&channel, &any, &noSet), 6);
    setmsgunit(&eight);
    EXPECT_EQ(msgsetting(&channel, &any, &noSet), 8);
}

}  // namespace
