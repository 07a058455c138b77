// The dense LU kit against LAPACK (dgetrf factors and pivots, the true reciprocal condition
// number from dgetri's inverse) and against the edge cases of LINPACK's conventions.
#include "solvers/lu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric_routines.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "solvers/sparse/band_lu.h"
#include "tests/solvers/support/lu_family.h"

namespace {

struct LuReference {
    std::string name;
    int n = 0;
    std::vector<double> rows;     // row-major, as written
    std::vector<int> pivots;      // 1-based
    std::vector<double> factors;  // row-major LAPACK factors
    double rcond = 0;
};

std::vector<LuReference> ReadReferences()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/lu_reference.txt");
    std::vector<LuReference> out;
    std::string word;
    while (in >> word) {
        if (word != "matrix") continue;
        LuReference r;
        in >> r.name >> r.n;
        r.rows.resize(r.n * r.n);
        for (double& v : r.rows) in >> v;
        in >> word;
        r.pivots.resize(r.n);
        for (int& p : r.pivots) in >> p;
        r.factors.resize(r.n * r.n);
        for (double& v : r.factors) in >> v;
        in >> word >> r.rcond;
        out.push_back(r);
    }
    return out;
}

std::vector<double> ColumnMajor(const std::vector<double>& rowMajor, int n)
{
    std::vector<double> a(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i + j * n] = rowMajor[i * n + j];
    return a;
}

TEST(LuFact, FactorsAndPivotsMatchLapack)
{
    const auto refs = ReadReferences();
    ASSERT_EQ(refs.size(), 4u);
    for (const auto& r : refs) {
        SCOPED_TRACE(r.name);
        int n = r.n;
        auto a = ColumnMajor(r.rows, n);
        std::vector<int> piv(n);
        int info = -1;
        lufact(a.data(), &n, piv.data(), &info);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(piv, r.pivots);
        // LINPACK keeps the multipliers of step k where they were at step k and negated; LAPACK
        // moves them with every later interchange. Bring ours into LAPACK's order.
        for (int k = 0; k < n; ++k)
            for (int j = k + 1; j < n - 1; ++j) std::swap(a[j + k * n], a[(piv[j] - 1) + k * n]);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double ours = i > j ? -a[i + j * n] : a[i + j * n];
                const double lapack = r.factors[i * n + j];
                EXPECT_NEAR(ours, lapack, 1e-13 * (1 + std::fabs(lapack))) << i << "," << j;
            }
    }
}

TEST(LuSolve, SolvesAgainstTheOriginalMatrix)
{
    for (const auto& r : ReadReferences()) {
        SCOPED_TRACE(r.name);
        int n = r.n;
        const auto original = ColumnMajor(r.rows, n);
        auto a = original;
        std::vector<int> piv(n);
        int info = 0;
        lufact(a.data(), &n, piv.data(), &info);
        std::vector<double> x(n), b(n, 0.0);
        for (int i = 0; i < n; ++i) x[i] = 1.0 + i * 0.5;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) b[i] += original[i + j * n] * x[j];
        lusolve(a.data(), &n, piv.data(), b.data());
        for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-9 * (1 + std::fabs(x[i])));
    }
}

TEST(LuCond, EstimateLiesBetweenTheTrueValueAndTenTimesIt)
{
    for (const auto& r : ReadReferences()) {
        SCOPED_TRACE(r.name);
        auto a = ColumnMajor(r.rows, r.n);
        std::vector<int> piv(r.n);
        std::vector<double> work(r.n);
        double rcond = -1;
        int info = -1;
        lucond(a.data(), r.n, piv.data(), &rcond, work.data(), &info);
        EXPECT_EQ(info, 0);
        EXPECT_GE(rcond, r.rcond * (1 - 1e-12));
        EXPECT_LE(rcond, 10 * r.rcond);
    }
}

TEST(LuFact, ZeroPivotColumnsAndOrderOne)
{
    // Column 1 (0-based) below the diagonal is zero after step 1: info names the last such step,
    // and the factorisation still completes the others.
    int n = 3;
    std::vector<double> a = {1, 2, 0, 2, 4, 0, 0, 0, 5};  // columns: (1,2,0) (2,4,0) (0,0,5)
    std::vector<int> piv(3);
    int info = 0;
    lufact(a.data(), &n, piv.data(), &info);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(piv[2], 3);
    EXPECT_DOUBLE_EQ(a[2 + 2 * 3], 5.0);

    struct Case {
        double value;
        int info;
    };
    for (const Case c : {Case{0.0, 1}, Case{-4.0, 0}}) {
        int one = 1;
        double m = c.value;
        int p = 0;
        lufact(&m, &one, &p, &info);
        EXPECT_EQ(info, c.info);
        EXPECT_EQ(p, 1);
        if (info == 0) {
            double b = 2.0;
            lusolve(&m, &one, &p, &b);
            EXPECT_DOUBLE_EQ(b, -0.5);
        }
    }
}

TEST(LuFact, SubnormalPivotsGiveFiniteFactorsAndTheExactSolution)
{
    // Pivots below the smallest normal number, whose reciprocals overflow (1/1e-310 = inf): the
    // multipliers are the column divided by the pivot. diag(1e-310, 1) used to give the zero
    // multiplier 0 * -inf = NaN and x = NaN for b = (1e-310, 1).
    struct Case {
        const char* name;
        std::vector<double> rows;  // row-major 2 x 2
        std::vector<double> b, x;  // A x = b, x exact
    };
    const Case cases[] = {
        {"diag(1e-310, 1)", {1e-310, 0.0, 0.0, 1.0}, {1e-310, 1.0}, {1.0, 1.0}},
        // subnormals carry about 13 digits at 1e-310
        {"subnormal matrix", {1e-310, 0.0, 5e-311, 1e-310}, {1e-310, 5e-311 + 2e-310}, {1.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = 2, info = -1;
        std::vector<double> a = ColumnMajor(c.rows, n);
        std::vector<int> piv(n);
        lufact(a.data(), &n, piv.data(), &info);
        EXPECT_EQ(info, 0);
        for (double v : a) EXPECT_TRUE(std::isfinite(v)) << v;
        std::vector<double> b = c.b;
        lusolve(a.data(), &n, piv.data(), b.data());
        for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], c.x[i], 1e-12) << i;
    }
}

TEST(LuCond, SingularAndNearlySingularMatrices)
{
    struct Case {
        const char* name;
        std::vector<double> a;  // column-major 2 x 2
        int info;
        bool rcondZero;
    };
    const Case cases[] = {
        {"zero matrix (the last zero step is reported)", {0, 0, 0, 0}, 2, true},
        {"zero pivot", {1, 2, 2, 4}, 2, true},
        {"1 + rcond == 1", {1, 0, 0, 1e-17}, 1, false},
        {"regular", {2, 1, 1, 3}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = c.a;
        int piv[2];
        double work[2];
        double rcond = -1;
        int info = -1;
        lucond(a.data(), 2, piv, &rcond, work, &info);
        EXPECT_EQ(info, c.info);
        if (c.rcondZero)
            EXPECT_EQ(rcond, 0.0);
        else
            EXPECT_GT(rcond, 0.0);
    }
    // The zero matrix of order 1.
    {
        double z = 0;
        int p = 0;
        double w = 0;
        double rc = -1;
        int inf = 0;
        lucond(&z, 1, &p, &rc, &w, &inf);
        EXPECT_EQ(inf, 1);
        EXPECT_EQ(rc, 0.0);
    }
    // 1 + rcond == 1: the factorisation is complete and rcond holds the estimate 1e-17.
    double a[4] = {1, 0, 0, 1e-17};
    int piv[2];
    double work[2];
    double rcond = 0;
    int info = 0;
    lucond(a, 2, piv, &rcond, work, &info);
    EXPECT_NEAR(rcond, 1e-17, 1e-30);
    EXPECT_EQ(unitroundoff(), 2.220446049250313e-16);
}

// The dense, banded and sparse factorisations solve the same matrix, scaled from 1e-310 to
// 1e307 or with subnormal pivots from any step on, stored zeros below them included, to the
// long-double solution. The sparse one multiplied a column by -1/pivot, which is -inf for a
// subnormal pivot: [[1e-310, 1e-310], [1e-311, 1]] gave x = (NaN, NaN) for (1, 1).
TEST(LuFamily, DenseBandAndSparseFactorisationsAgreeWithTheLongDoubleSolve)
{
    std::mt19937 gen(4);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    for (const zyr::test::LuFamilyMember& m : zyr::test::LuFamily()) {
        SCOPED_TRACE(m.name);
        int n = m.n;
        std::vector<double> xTrue(static_cast<size_t>(n));
        for (double& v : xTrue) v = component(gen);
        if (m.name.rfind("report", 0) == 0) xTrue.assign(2, 1.0);
        std::vector<double> b(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            long double sum = 0;
            for (int j = 0; j < n; ++j)
                sum += static_cast<long double>(m.a[static_cast<size_t>(i + j * n)]) * xTrue[static_cast<size_t>(j)];
            b[static_cast<size_t>(i)] = static_cast<double>(sum);
        }
        const std::vector<long double> x = zyr::test::LongDoubleSolve(n, zyr::test::Widened(m.a), zyr::test::Widened(b));
        const double tolerance = m.subnormal ? 1e-8 : 1e-12;
        auto check = [&](const char* road, int info, const std::vector<double>& got) {
            SCOPED_TRACE(road);
            EXPECT_EQ(info, 0);
            for (int i = 0; i < n; ++i) {
                const double want = static_cast<double>(x[static_cast<size_t>(i)]);
                EXPECT_NEAR(got[static_cast<size_t>(i)], want, tolerance * (1.0 + std::fabs(want))) << i;
            }
        };
        {
            std::vector<double> a = m.a, got = b;
            std::vector<int> piv(static_cast<size_t>(n));
            int info = -1;
            lufact(a.data(), &n, piv.data(), &info);
            if (info == 0) lusolve(a.data(), &n, piv.data(), got.data());
            check("dense", info, got);
        }
        {
            int ml = n - 1, mu = n - 1, lda = 2 * ml + mu + 1, job = 0, info = -1;
            const int mrow = ml + mu + 1;  // the diagonal's row, 1-based
            std::vector<double> abd(static_cast<size_t>(lda * n), 0.0), got = b;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    abd[static_cast<size_t>(i - j + mrow - 1 + j * lda)] = m.a[static_cast<size_t>(i + j * n)];
            std::vector<int> ipvt(static_cast<size_t>(n));
            bandfact(abd.data(), &lda, &n, &ml, &mu, ipvt.data(), &info);
            if (info == 0) bandsolve(abd.data(), &lda, &n, &ml, &mu, ipvt.data(), got.data(), &job);
            check("band", info, got);
        }
        {
            SparseMatrix* s = zyr::test::SparseOf(m);
            std::vector<double> got = b;
            int32_t info = -1;
            SparseLUFactor(s, &info);
            if (info == 0) SparseLUSolve(s, got.data());
            check("sparse", info, got);
            FreeSparseMatrix(s);
        }
    }
}

}  // namespace
