#include "solvers/sparse/ilu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/solvers/support/csr.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, size_t transLength);
}

namespace {

using ::testing::ElementsAre;
using zyr::test::Csr;
using zyr::test::CsrFromDense;

struct Factors {
    std::vector<double> luval;
    std::vector<int> luind, uptr, pivperm;
    int ierr = 99;
};

Factors RunIlu(Csr& m, bool pivoting, int fill, double droptol, int lusize, double pivtol = 1.0, int pivblock = -1)
{
    Factors f;
    int n = m.n;
    f.luval.assign(lusize, 0.0);
    f.luind.assign(lusize, -7);
    f.uptr.assign(n, 0);
    f.pivperm.assign(2 * n, -7);
    std::vector<double> wv(n);
    std::vector<int> wi(2 * n, 0);
    if (pivblock < 0) pivblock = n;
    if (pivoting) {
        ILUTP(&n, m.a.data(), m.ja.data(), m.ia.data(), &fill, &droptol, &pivtol, &pivblock, f.luval.data(),
              f.luind.data(), f.uptr.data(), &lusize, wv.data(), wi.data(), f.pivperm.data(), &f.ierr);
    } else {
        ILUT(&n, m.a.data(), m.ja.data(), m.ia.data(), &fill, &droptol, f.luval.data(), f.luind.data(), f.uptr.data(),
             &lusize, wv.data(), wi.data(), &f.ierr);
    }
    return f;
}

// The factors as dense L (unit lower) and U, row-major, in the factor numbering.
void DenseFactors(const Factors& f, int n, std::vector<double>& L, std::vector<double>& U)
{
    L.assign(n * n, 0.0);
    U.assign(n * n, 0.0);
    for (int i = 1; i <= n; ++i) {
        L[(i - 1) * n + i - 1] = 1.0;
        U[(i - 1) * n + i - 1] = 1.0 / f.luval[i - 1];
        for (int k = f.luind[i - 1]; k < f.uptr[i - 1]; ++k) L[(i - 1) * n + f.luind[k - 1] - 1] = f.luval[k - 1];
        for (int k = f.uptr[i - 1]; k < f.luind[i]; ++k) U[(i - 1) * n + f.luind[k - 1] - 1] = f.luval[k - 1];
    }
}

// A random n x n matrix with about a third of its off-diagonal entries zero.
std::vector<double> RandomMatrix(int n, unsigned seed, bool columnDominant)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> d(n * n);
    for (double& x : d) x = u(gen);
    for (int k = 0; k < n * n; k += 3) {
        if (k / n != k % n) d[k] = 0.0;
    }
    if (columnDominant) {
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int i = 0; i < n; ++i) s += std::fabs(d[i * n + j]);
            d[j * n + j] = s + 0.5;
        }
    }
    return d;
}

TEST(Ilu, CompleteIlutIsLapackLuWithoutExchanges)
{
    const int n = 9;
    const std::vector<double> dense = RandomMatrix(n, 11, true);
    Csr m = CsrFromDense(dense, n);
    Factors f = RunIlu(m, false, n, 0.0, 200);
    ASSERT_EQ(f.ierr, 0);

    std::vector<double> lu(n * n);  // column-major for LAPACK
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) lu[i + j * n] = dense[i * n + j];
    }
    std::vector<int> ipiv(n);
    int info = 0;
    dgetrf_(&n, &n, lu.data(), &n, ipiv.data(), &info);
    ASSERT_EQ(info, 0);
    for (int i = 0; i < n; ++i) ASSERT_EQ(ipiv[i], i + 1);

    std::vector<double> L, U;
    DenseFactors(f, n, L, U);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double want = lu[i + j * n];
            if (i > j) {
                EXPECT_NEAR(L[i * n + j], want, 1e-12) << i << "," << j;
            } else {
                EXPECT_NEAR(U[i * n + j], want, 1e-12 * std::fabs(lu[j + j * n])) << i << "," << j;
            }
        }
    }

    std::vector<double> b(n), x(n);
    for (int i = 0; i < n; ++i) b[i] = std::sin(i + 1.0);
    std::vector<double> ref = b;
    const int one = 1;
    dgetrs_("N", &n, &one, lu.data(), &n, ipiv.data(), ref.data(), &n, &info, 1);
    int nn = n;
    ILUSOLVE(&nn, b.data(), x.data(), f.luval.data(), f.luind.data(), f.uptr.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], ref[i], 1e-12 * (1 + std::fabs(ref[i])));
    // In place: x and y the same array.
    ILUSOLVE(&nn, b.data(), b.data(), f.luval.data(), f.luind.data(), f.uptr.data());
    for (int i = 0; i < n; ++i) EXPECT_EQ(b[i], x[i]);
}

TEST(Ilu, CompleteIlutpIsLapackLuOfTheTranspose)
{
    const int n = 9;
    const std::vector<double> dense = RandomMatrix(n, 5, false);
    Csr m = CsrFromDense(dense, n);
    Factors f = RunIlu(m, true, n, 0.0, 200, 1.0, n);
    ASSERT_EQ(f.ierr, 0);

    // dgetrf of A^T: row exchanges of A^T are column exchanges of A.
    std::vector<double> at(n * n);  // column-major A^T = row-major A
    at = dense;
    std::vector<int> ipiv(n);
    int info = 0;
    dgetrf_(&n, &n, at.data(), &n, ipiv.data(), &info);
    ASSERT_EQ(info, 0);
    std::vector<int> perm(n);
    for (int k = 0; k < n; ++k) perm[k] = k + 1;
    int exchanges = 0;
    for (int k = 0; k < n; ++k) {
        if (ipiv[k] != k + 1) ++exchanges;
        std::swap(perm[k], perm[ipiv[k] - 1]);
    }
    ASSERT_GT(exchanges, 0);
    EXPECT_EQ(std::vector<int>(f.pivperm.begin(), f.pivperm.begin() + n), perm);
    for (int j = 1; j <= n; ++j) EXPECT_EQ(f.pivperm[n + f.pivperm[j - 1] - 1], j);

    // The solution of A x = b: component pivperm(i) is the i-th solved value.
    std::vector<double> b(n), y(n), x(n);
    for (int i = 0; i < n; ++i) b[i] = std::cos(i + 1.0);
    int nn = n;
    ILUSOLVE(&nn, b.data(), y.data(), f.luval.data(), f.luind.data(), f.uptr.data());
    for (int i = 0; i < n; ++i) x[f.pivperm[i] - 1] = y[i];
    std::vector<double> ref = b;
    const int one = 1;
    dgetrs_("T", &n, &one, at.data(), &n, ipiv.data(), ref.data(), &n, &info, 1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], ref[i], 1e-11 * (1 + std::fabs(ref[i])));
    // ja was renumbered in place: the stored columns are the new numbers of the input columns.
    Csr original = CsrFromDense(dense, n);
    for (size_t k = 0; k < m.ja.size(); ++k) EXPECT_EQ(m.ja[k], f.pivperm[n + original.ja[k] - 1]);
}

struct IluEdge {
    const char* name;
    std::vector<double> dense;
    int n;
    bool pivoting;
    int fill;
    double droptol;
    int lusize;
    int ierr;
};

TEST(Ilu, EdgeCases)
{
    const std::vector<double> full3 = {4, 1, 2, 1, 5, 1, 2, 1, 6};
    const std::vector<double> lower4 = {2, 0, 0, 0, 1, 2, 0, 0, 1, 1, 2, 0, 1, 1, 1, 2};
    const std::vector<double> upper3 = {2, 1, 1, 0, 2, 1, 0, 0, 2};
    const std::vector<IluEdge> cases = {
        {"negative fill", full3, 3, false, -1, 0.0, 50, -4},
        {"negative fill ILUTP", full3, 3, true, -1, 0.0, 50, -4},
        {"zero row", {1, 0, 0, 0}, 2, false, 2, 0.0, 50, -5},
        {"lower, room", lower4, 4, false, 4, 0.0, 13, 0},
        {"lower, U check one short", lower4, 4, false, 4, 0.0, 12, -3},
        {"lower, L part one short", lower4, 4, false, 4, 0.0, 10, -2},
        {"upper, room", upper3, 3, false, 3, 0.0, 9, 0},
        {"upper, U part one short", upper3, 3, false, 3, 0.0, 8, -3},
        {"upper ILUTP, U part one short", upper3, 3, true, 3, 0.0, 8, -3},
    };
    for (const IluEdge& c : cases) {
        Csr m = CsrFromDense(c.dense, c.n);
        Factors f = RunIlu(m, c.pivoting, c.fill, c.droptol, c.lusize, 0.0);
        EXPECT_EQ(f.ierr, c.ierr) << c.name;
        if (c.ierr == -4) {
            EXPECT_EQ(f.luind[0], -7) << c.name << ": nothing written";
        }
    }

    {  // an empty row
        Csr m{2, {1.0}, {1}, {1, 2, 2}};
        EXPECT_EQ(RunIlu(m, false, 2, 0.0, 20).ierr, -5);
    }
    {  // fill 0: only the inverted diagonal; fill 1: one L entry per row, no U entries
        Csr m = CsrFromDense(full3, 3);
        Factors f = RunIlu(m, false, 0, 0.0, 50);
        ASSERT_EQ(f.ierr, 0);
        EXPECT_THAT(std::vector<int>(f.luind.begin(), f.luind.begin() + 4), ElementsAre(5, 5, 5, 5));
        EXPECT_THAT(std::vector<double>(f.luval.begin(), f.luval.begin() + 3), ElementsAre(0.25, 0.2, 1.0 / 6));
        Csr m1 = CsrFromDense(full3, 3);
        Factors f1 = RunIlu(m1, false, 1, 0.0, 50);
        ASSERT_EQ(f1.ierr, 0);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(f1.uptr[i - 1] - f1.luind[i - 1], i == 1 ? 0 : 1) << "row " << i;
            EXPECT_EQ(f1.luind[i] - f1.uptr[i - 1], 0) << "row " << i;
        }
    }
    {  // thresholds: U entry equal to droptol*tnorm and multiplier equal to droptol are dropped
        Csr m = CsrFromDense({4, 2, 6, 2, 5, 0, 0, 0, 7}, 3);
        Factors f = RunIlu(m, false, 3, 0.5, 50);
        ASSERT_EQ(f.ierr, 0);
        EXPECT_EQ(f.luind[1] - f.uptr[0], 1);  // row 1 keeps only column 3
        EXPECT_EQ(f.luind[f.uptr[0] - 1], 3);
        EXPECT_EQ(f.uptr[1] - f.luind[1], 0);  // no multiplier in row 2
        EXPECT_EQ(f.luval[1], 0.2);            // and no elimination
        Csr m2 = CsrFromDense({4, 2, 6, 2.5, 5, 0, 0, 0, 7}, 3);
        Factors f2 = RunIlu(m2, false, 3, 0.5, 50);
        EXPECT_EQ(f2.uptr[1] - f2.luind[1], 1);  // 0.625 > droptol is kept
    }
    {  // a zero pivot is replaced: single 1e-4 in ILUT, double in ILUTP
        Csr m = CsrFromDense({0, 1, 1, 0}, 2);
        Factors f = RunIlu(m, false, 2, 0.0, 20);
        ASSERT_EQ(f.ierr, 0);
        EXPECT_EQ(f.luval[0], 1.0 / 9.999999747378752e-05);
        Csr mp = CsrFromDense({0, 1, 1, 0}, 2);
        Factors fp = RunIlu(mp, true, 2, 0.0, 20, 0.0);
        ASSERT_EQ(fp.ierr, 0);
        EXPECT_EQ(fp.luval[0], 1.0 / 1e-4);
        EXPECT_THAT(fp.pivperm, ElementsAre(1, 2, 1, 2));  // pivtol 0 never exchanges
    }
    {  // pivot block 1 never exchanges; a pivot block below 1 is refused before anything is written
        Csr m = CsrFromDense({1, 50, 0, 2}, 2);
        Factors f = RunIlu(m, true, 2, 0.0, 20, 1.0, 1);
        ASSERT_EQ(f.ierr, 0);
        EXPECT_THAT(f.pivperm, ElementsAre(1, 2, 1, 2));
        Csr m0 = CsrFromDense({1, 50, 0, 2}, 2);
        Factors f0 = RunIlu(m0, true, 2, 0.0, 20, 1.0, 0);
        EXPECT_EQ(f0.ierr, -6);
        EXPECT_THAT(f0.pivperm, ElementsAre(-7, -7, -7, -7));
        EXPECT_EQ(f0.luind[0], -7);
    }
    {  // a row listing a column twice is refused while unpacking (ILUT and ILUTP)
        for (bool pivoting : {false, true}) {
            // row 3 lists column 1 three times: unchecked, its L list would run into its U list
            Csr m{3, {2, 1, 2, 1, 1, 1, 3}, {1, 1, 2, 1, 1, 1, 3}, {1, 2, 4, 8}};
            EXPECT_EQ(RunIlu(m, pivoting, 3, 0.0, 50).ierr, -1) << pivoting;
            Csr d{2, {2, 1, 3}, {1, 1, 2}, {1, 3, 4}};  // the diagonal twice
            EXPECT_EQ(RunIlu(d, pivoting, 2, 0.0, 50).ierr, -1) << pivoting;
        }
    }
}

TEST(Ilu, SplitAndRowNorms)
{
    {
        std::vector<double> x = {1, -5, 3, 2, -4};
        std::vector<int> idx = {1, 2, 3, 4, 5};
        int m = 5, ncut = 2;
        SPLITBYMAGNITUDE(x.data(), idx.data(), &m, &ncut);
        EXPECT_EQ(std::min(std::fabs(x[0]), std::fabs(x[1])), 4);
        for (int k = 2; k < 5; ++k) EXPECT_LE(std::fabs(x[k]), 4);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(std::fabs(x[k]), std::fabs(std::vector<double>{1, -5, 3, 2, -4}[idx[k] - 1]));
        for (int cut : {0, 6}) {
            std::vector<double> y = {1, 2, 3};
            std::vector<int> iy = {1, 2, 3};
            int three = 3;
            SPLITBYMAGNITUDE(y.data(), iy.data(), &three, &cut);
            EXPECT_THAT(iy, ElementsAre(1, 2, 3));
        }
        std::vector<double> eq = {2, -2, 2, 2};
        std::vector<int> ieq = {1, 2, 3, 4};
        int four = 4;
        for (int cut : {1, 4}) SPLITBYMAGNITUDE(eq.data(), ieq.data(), &four, &cut);
    }
    {
        Csr m{3, {3, -4, 1, 0}, {1, 2, 3, 1}, {1, 3, 4, 5}};
        int n = 3;
        std::vector<double> norms(3);
        const std::vector<std::vector<double>> want = {{4, 1, 0}, {7, 1, 0}, {5, 1, 0}, {25, 1, 0}};
        for (int kind = 0; kind <= 3; ++kind) {
            CSRROWNORMS(&n, &kind, m.a.data(), m.ja.data(), m.ia.data(), norms.data());
            EXPECT_EQ(norms, want[kind]) << kind;
        }
        int job = 0, kind = 1, ierr = 0;
        std::vector<double> scale(3, -1);
        std::vector<double> a = m.a;
        CSRNORMALIZEROWS(&n, &job, &kind, a.data(), m.ja.data(), m.ia.data(), scale.data(), a.data(), m.ja.data(),
                         m.ia.data(), &ierr);
        EXPECT_EQ(ierr, 3);
        EXPECT_EQ(a, m.a);  // nothing scaled
        EXPECT_EQ(scale[0], 1.0 / 7);
    }
}

// Rows of every scale, both signs and every norm kind are brought to norm 1, the norm taken in
// long double from the rows as written (max 2|s|, sum 3|s|, root of the sum of squares
// sqrt(5)|s| for the rows s (1, 2) and s (2, 1)); scale is 1 / norm rounded to a double, and only a
// zero row is refused. The reciprocal norm overflows below 5.6e-309, the sums of squares
// overflow above 1e154 and underflow below 1e-154, the sum of magnitudes overflows above 6e307.
TEST(Ilu, RowsOfEveryScaleAreNormalised)
{
    const double scales[] = {1.0, -1.0, 1e-12, 1e12, 1e-154, 1e-200, 1e-300, -1e-310, 1e-310, 4.9e-322, 1e154,
                             1e200, -1e300, 1e300, 8e307, -8.9e307};
    for (int kind = 0; kind <= 2; ++kind) {
        for (const double s : scales) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " scale " << s);
            const std::vector<double> rows = {s, 2 * s, 2 * s, s};
            std::vector<double> a = rows, scale(2, -1), b(4, -1);
            std::vector<int> ja = {1, 2, 1, 2}, ia = {1, 3, 5};
            int n = 2, job = 0, k = kind, ierr = -1;
            // Once into a separate B, once in place.
            CSRNORMALIZEROWS(&n, &job, &k, a.data(), ja.data(), ia.data(), scale.data(), b.data(), ja.data(),
                             ia.data(), &ierr);
            ASSERT_EQ(ierr, 0);
            EXPECT_EQ(a, rows);
            std::vector<double> inPlace = rows, scale2(2, -1);
            CSRNORMALIZEROWS(&n, &job, &k, inPlace.data(), ja.data(), ia.data(), scale2.data(), inPlace.data(),
                             ja.data(), ia.data(), &ierr);
            ASSERT_EQ(ierr, 0);
            EXPECT_EQ(inPlace, b);
            EXPECT_EQ(scale2, scale);
            const long double m = std::fabs(static_cast<long double>(s));
            const long double norm = kind == 0 ? 2 * m : kind == 1 ? 3 * m : std::sqrt(5.0L) * m;
            // s and 2 s are doubles at every scale here (4.9e-322 is 99 times the smallest one), so
            // the normalised rows are the quotients rounded once.
            const double tol = 1e-15;
            for (int r = 0; r < 2; ++r) {
                const double x = b[static_cast<size_t>(2 * r)], y = b[static_cast<size_t>(2 * r + 1)];
                const double got = kind == 0 ? std::fmax(std::fabs(x), std::fabs(y))
                                 : kind == 1 ? std::fabs(x) + std::fabs(y)
                                             : std::hypot(x, y);
                EXPECT_NEAR(got, 1.0, tol) << "row " << r;
                EXPECT_EQ(std::signbit(x), std::signbit(s)) << "row " << r;
                const double expected = static_cast<double>(1.0L / norm);
                if (std::isinf(expected))
                    EXPECT_EQ(scale[static_cast<size_t>(r)], expected);
                else
                    EXPECT_NEAR(scale[static_cast<size_t>(r)], expected,
                                std::fmax(std::fabs(expected) * 1e-15, 2 * std::numeric_limits<double>::denorm_min()));
            }
        }
    }
    // A zero row is still refused, whatever the scale of the rows before it.
    for (int kind = 0; kind <= 2; ++kind) {
        std::vector<double> a = {1e-310, 2e-310, 0.0, 0.0}, scale(2, -1);
        std::vector<int> ja = {1, 2, 1, 2}, ia = {1, 3, 5};
        int n = 2, job = 0, k = kind, ierr = -1;
        const std::vector<double> before = a;
        CSRNORMALIZEROWS(&n, &job, &k, a.data(), ja.data(), ia.data(), scale.data(), a.data(), ja.data(), ia.data(),
                         &ierr);
        EXPECT_EQ(ierr, 2) << kind;
        EXPECT_EQ(a, before) << kind;
    }
}

}  // namespace
