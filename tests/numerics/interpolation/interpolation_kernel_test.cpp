// Interval search, periodic wrapping, monotonicity, cell polynomials, corners and the
// tridiagonal solvers of the interpolation kernel.
#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"

// LAPACK's general tridiagonal solver serves as the reference for thomas: every argument goes by
// pointer, dl and du hold the n - 1 off-diagonal entries, b is overwritten with the solution and
// info is 0 on success.
extern "C" void dgtsv_(const int* n, const int* nrhs, double* dl, double* d, double* du, double* b, const int* ldb,
                       int* info);

namespace {

// The interval k has knots[k] <= x < knots[k+1], is -1 below the first knot and n - 1 at or above
// the last, so x = 2.0 on knots 0 1 2 gives 2.
TEST(InterpSearch, FindIntervalTable)
{
    const double knots[] = {0.0, 1.0, 2.0};
    const int n = 3;
    const struct {
        double x;
        int k;
    } cases[] = {{-0.5, -1}, {0.0, 0}, {0.5, 0}, {1.0, 1}, {1.999, 1}, {2.0, 2}, {5.0, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(FindInterval(&c.x, knots, &n), c.k) << c.x;
        EXPECT_EQ(FindIntervalUntyped(&c.x, knots, &n), c.k) << c.x;
    }
}

// The hunt starts from every index from -4 to n + 3, many outside the knots, and must still reach
// the bisection result, returning 1 exactly when the index moved; HuntOrFindInterval is compared
// only for starts from -1 to n - 1.
TEST(InterpSearch, HuntAgreesWithBisectionFromEveryStart)
{
    const std::vector<double> knots = {-3.0, -1.0, 0.0, 0.5, 2.0, 7.0, 7.5};
    const int n = static_cast<int>(knots.size());
    for (double x = -5.0; x <= 9.0; x += 0.25) {
        const int expected = FindInterval(&x, knots.data(), &n);
        for (int start = -4; start <= n + 3; ++start) {
            int k = start;
            const int changed = HuntInterval(&x, knots.data(), &n, &k);
            EXPECT_EQ(k, expected) << "x " << x << " start " << start;
            EXPECT_EQ(changed, start != expected ? 1 : 0) << "x " << x << " start " << start;
            int k2 = start;
            HuntOrFindInterval(&x, knots.data(), &n, &k2);
            if (start >= -1 && start < n) {
                EXPECT_EQ(k2, expected);
            }
        }
    }
}

// The outer knots are 2e308 apart, more than the largest double, so a search measuring the whole
// span would meet infinity; the hunt from -2 must still match the bisection.
TEST(InterpSearch, HuntOverKnotsWhoseSpanOverflows)
{
    const double knots[] = {-1e308, -1.0, 0.0, 5.0, 1e308};
    const int n = 5;
    for (double x : {-9e307, -0.5, 2.0, 9e307}) {
        int k = -2;
        HuntInterval(&x, knots, &n, &k);
        EXPECT_EQ(k, FindInterval(&x, knots, &n)) << x;
    }
}

// Every comparison with NaN is false, so the bisection keeps lowering its upper bound and ends in
// interval 0; the hunt must land there from any start.
TEST(InterpSearch, NanAbscissaGetsTheBisectionInterval)
{
    const double knots[] = {0, 1, 2, 3};
    const int n = 4;
    const double x = std::nan("");
    EXPECT_EQ(FindInterval(&x, knots, &n), 0);
    for (int start : {-2, -1, 0, 2, 3}) {
        int k = start;
        HuntInterval(&x, knots, &n, &k);
        EXPECT_EQ(k, 0) << start;
    }
}

// The bisection of the interval search, written out as the reference: both searches must give
// its interval on uneven knots (clustered, spread over decades), from every start.
int ReferenceBisection(double x, const std::vector<double>& knots)
{
    const int n = static_cast<int>(knots.size());
    if (x < knots[0]) return -1;
    if (x >= knots[static_cast<size_t>(n - 1)]) return n - 1;
    // For knots 0 1 2 and x = 1.5: lo 0, hi 2, mid 1, and 1.5 >= 1 makes lo 1; hi - lo is then 1
    // and 1 is returned.
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x >= knots[static_cast<size_t>(mid)])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

TEST(InterpSearch, SearchesAgreeWithBisectionOnUnevenKnots)
{
    std::mt19937 gen(3);
    std::vector<std::vector<double>> tables;
    std::vector<double> clustered, decades, two = {1.0, 2.0};
    // The tables are 45 knots 0.001 apart followed by a jump to 46, thirty decades from 1e-10 to
    // 1e19, and just two knots.
    for (int i = 0; i < 50; ++i) clustered.push_back(i < 45 ? 0.001 * i : 1.0 + i);
    for (int i = 0; i < 30; ++i) decades.push_back(std::pow(10.0, -10 + i));
    tables = {clustered, decades, two};
    for (const auto& knots : tables) {
        const int n = static_cast<int>(knots.size());
        std::uniform_real_distribution<double> u(knots.front() - 1.0, knots.back() + 1.0);
        // The abscissas are every knot exactly, 300 uniform points up to one unit past each end,
        // and knots scaled by 1 to 1.006, which lie on or just above them.
        std::vector<double> xs(knots);
        for (int i = 0; i < 300; ++i) xs.push_back(u(gen));
        for (int i = 0; i < 100; ++i) xs.push_back(knots[static_cast<size_t>(i % n)] * (1 + 1e-3 * (i % 7)));
        // k is not reset between abscissas, so each hunt starts from the previous answer.
        int k = -2;
        for (double x : xs) {
            const int expected = ReferenceBisection(x, knots);
            EXPECT_EQ(FindInterval(&x, knots.data(), &n), expected) << x;
            HuntInterval(&x, knots.data(), &n, &k);
            EXPECT_EQ(k, expected) << x;
        }
    }
}

TEST(InterpSearch, HuntClampsAStoredIndexBeyondTheKnots)
{
    const double knots[] = {0, 1, 2, 3, 4};
    const int n = 5;
    const double x = 10.0;
    int k = 7;
    // x = 10 is above the last knot and the stored 7 is beyond n - 1 = 4: the hunt moves k to 4
    // and reports the change, while an index that is already right returns 0.
    EXPECT_EQ(HuntInterval(&x, knots, &n, &k), 1);
    EXPECT_EQ(k, 4);
    const double inside = 2.5;
    k = 2;
    EXPECT_EQ(HuntInterval(&inside, knots, &n, &k), 0);
    EXPECT_EQ(k, 2);
}

// The period is the span of the end knots, 360, and results fall in [0, 360): 725 gives 5, -90
// gives 270, 360 gives 0, and the huge cases must give back their small remainder.
TEST(InterpPeriodic, WrapPeriodicTable)
{
    const double knots[] = {0.0, 90.0, 180.0, 360.0};
    const int n = 4;
    const struct {
        double x, r;
    } cases[] = {{360.0, 0.0},   {-90.0, 270.0}, {725.0, 5.0},          {0.0, 0.0},
                 {359.5, 359.5}, {-720.0, 0.0},  {3.6e12 + 10.0, 10.0}, {-3.6e14 - 20.0, 340.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(WrapPeriodic(&c.x, knots, &n), c.r) << c.x;
}

TEST(InterpPeriodic, FarAndDegenerateAbscissasAreGuarded)
{
    const double knots[] = {0.0, 360.0};
    const int n = 2;
    // Quotients beyond the int range: exact remainder, in range, no overflow.
    for (double x : {1e300, -1e300, 3e10, -3e10}) {
        const double r = WrapPeriodic(&x, knots, &n);
        EXPECT_GE(r, 0.0) << x;
        EXPECT_LT(r, 360.0) << x;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(WrapPeriodic(&inf, knots, &n)));
    EXPECT_TRUE(std::isnan(WrapPeriodic(&nan, knots, &n)));
    // A period of zero length: one knot, or equal end knots.
    const double single[] = {4.0};
    // With one knot, or equal end knots, the period is zero and the first knot is returned
    // whatever x is.
    const int one = 1;
    const double x = 17.0;
    EXPECT_EQ(WrapPeriodic(&x, single, &one), 4.0);
    const double flat[] = {4.0, 4.0};
    EXPECT_EQ(WrapPeriodic(&x, flat, &n), 4.0);
}

// A result of 1 means strictly monotone, with the direction in increasing. A result of 0 gives
// offending as the first index i whose pair i, i+1 breaks the direction of the first pair: the
// equal pair in {1, 2, 2, 3} gives 1, and a NaN in the first pair gives 0.
TEST(InterpMonotonic, CheckMonotonicTable)
{
    const struct {
        std::vector<double> x;
        int result, increasing, offending;
    } cases[] = {
        {{1, 2, 2, 3}, 0, 1, 1}, {{3, 2, 1}, 1, 0, 0}, {{1, 3, 2}, 0, 1, 1},   {{5}, 1, 0, 0},
        {{1, 2, 3}, 1, 1, 0},    {{3, 1, 2}, 0, 1, 1}, {{1, NAN, 3}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int inc = -1, off = -1;
        EXPECT_EQ(CheckMonotonic(c.x.data(), static_cast<int>(c.x.size()), &inc, &off), c.result);
        if (c.result == 1) {
            EXPECT_EQ(inc, c.increasing);
        }
        if (c.result == 0) {
            EXPECT_EQ(off, c.offending);
        }
    }
}

// The arguments are x, then x0 and x1, then y0 and y1: equal y values come back exactly even at x
// = 1e9, x = -1 extrapolates to 1 + 2 * -1, and the slope is (6 - 2) / (3 - 1) = 2.
TEST(InterpLinear, TwoPointFormulas)
{
    EXPECT_EQ(LinearInterp2(1e9, 0.0, 1.0, 3.25, 3.25), 3.25);
    EXPECT_DOUBLE_EQ(LinearInterp2(0.25, 0.0, 1.0, 1.0, 3.0), 1.5);
    EXPECT_DOUBLE_EQ(LinearInterp2(-1.0, 0.0, 1.0, 1.0, 3.0), -1.0);
    EXPECT_DOUBLE_EQ(Slope2(1.0, 3.0, 2.0, 6.0), 2.0);
}

// The weights are the coefficients of 1 + 2t + 3t^2 + 4t^3 in local t, and each x-derivative
// divides by the width h = 2. At t = 0.5 the value is 3.25, the first derivative (2 + 3 + 3) / 2 =
// 4 and the second (6 + 12) / 4. Along axis 2, absent here, the derivative is 0.
TEST(InterpCell, OneAxisValueAndDerivatives)
{
    const double w[] = {1.0, 2.0, 3.0, 4.0};
    const double t[] = {0.5};
    const double h[] = {2.0};
    EXPECT_DOUBLE_EQ(NCubicValue(t, h, w, 1, 1), 3.25);
    EXPECT_DOUBLE_EQ(NCubicDerivative(t, h, w, 1, 1, 1), 4.0);
    EXPECT_DOUBLE_EQ(NCubicSecondDerivative(t, h, w, 1, 1, 1, 1), (2 * 3.0 + 6 * 0.5 * 4.0) / 4.0);
    EXPECT_EQ(NCubicDerivative(t, h, w, 1, 1, 2), 0.0);
}

// Random 3-axis cell polynomials: the routines against a direct sum over the coefficients.
TEST(InterpCell, ThreeAxisPolynomialMatchesDirectSum)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> w(64);
    for (double& c : w) c = u(gen);
    const double t[] = {0.3, 0.8, 0.45};
    const double h[] = {0.5, 2.0, 1.5};
    // Coefficient k holds the power of axis d in bits 2d and 2d + 1, so k = 6 is t0^2 t1. Each
    // differentiation along d multiplies by the power, lowers it and divides by h[d], and a power
    // below 0 drops the term.
    auto term = [&](int k, int a, int b) {
        // coefficient k times the monomial, differentiated along a and b (1-based, 0 = none)
        double v = w[static_cast<size_t>(k)];
        for (int d = 0; d < 3; ++d) {
            int p = (k >> (2 * d)) & 3;
            double f = 1.0;
            int times = (a == d + 1) + (b == d + 1);
            for (int q = 0; q < times; ++q) {
                f *= p;
                p -= 1;
                f /= h[d];
            }
            if (p < 0) return 0.0;
            v *= f * std::pow(t[d], p);
        }
        return v;
    };
    auto direct = [&](int a, int b) {
        double s = 0.0;
        for (int k = 0; k < 64; ++k) s += term(k, a, b);
        return s;
    };
    EXPECT_NEAR(NCubicValue(t, h, w.data(), 3, 16), direct(0, 0), 1e-13);
    for (int a = 1; a <= 3; ++a) {
        EXPECT_NEAR(NCubicDerivative(t, h, w.data(), 3, 16, a), direct(a, 0), 1e-12) << a;
        for (int b = 1; b <= 3; ++b)
            EXPECT_NEAR(NCubicSecondDerivative(t, h, w.data(), 3, 16, a, b), direct(a, b), 1e-11) << a << b;
    }
}

TEST(InterpCorners, GatherOrderAndOffsets)
{
    // 3 x 4 x 2 table with value = offset
    const int counts[] = {3, 4, 2};
    const int strides[] = {1, 3, 12};
    std::vector<double> table(24);
    for (int i = 0; i < 24; ++i) table[static_cast<size_t>(i)] = i;
    // Corner (1, 2, 0) sits at offset 1 + 3 * 2 = 7. The other corners add 1 along axis 0, 3 along
    // axis 1 and 12 along axis 2, with axis 0 varying fastest, giving 7 8 10 11 19 20 22 23 from
    // every routine.
    const int idx[] = {1, 2, 0};
    const int identity[] = {0, 1, 2};
    double out[8], countsOut[8], values[8];
    int offsets[8];
    GatherCellCorners(2, identity, strides, idx, 0, table.data(), out);
    GatherCellCornersCounts(2, counts, idx, table.data(), countsOut);
    CellCornerOffsets(3, 8, strides, idx, table.data(), values, offsets);
    const double expected[] = {7, 8, 10, 11, 19, 20, 22, 23};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(out[c], expected[c]);
        EXPECT_EQ(countsOut[c], expected[c]);
        EXPECT_EQ(values[c], expected[c]);
        EXPECT_EQ(offsets[c], static_cast<int>(expected[c]));
    }
    double only[8];
    CellCornerValues(3, 8, strides, idx, table.data(), only);
    EXPECT_EQ(only[7], 23.0);
    // Axis order (2, 0, 1): neighbouring pairs differ along axis 2.
    const int order[] = {2, 0, 1};
    GatherCellCorners(2, order, strides, idx, 0, table.data(), out);
    const double reordered[] = {7, 19, 8, 20, 10, 22, 11, 23};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(out[c], reordered[c]);
}

TEST(InterpTables, ReverseAxesAndPeriodicCheck)
{
    // 2 x 3 table, value = 10 * i1 + i0
    const int counts[] = {2, 3};
    const double src[] = {0, 1, 10, 11, 20, 21};
    double dst[6];
    const int flags[] = {0, 0};
    // A flag of 0 reverses its axis and 1 keeps it: {0, 0} reverses the whole table, while {1, 0}
    // reverses only the rows along axis 1.
    ReverseTableAxes(1, counts, src, dst, flags);
    const double both[] = {21, 20, 11, 10, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], both[i]);
    const int secondOnly[] = {1, 0};
    ReverseTableAxes(1, counts, src, dst, secondOnly);
    const double rev1[] = {20, 21, 10, 11, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], rev1[i]);

    const int strides[] = {1, 2};
    const double periodic1[] = {0, 1, 10, 11, 0, 1};
    // Along axis 1 the first slice {0, 1} equals the last, so the table is periodic; along axis 0
    // the slices {0, 10, 0} and {1, 11, 1} differ. A NaN never equals itself, so the slices
    // holding it fail.
    EXPECT_EQ(CheckPeriodicTable(2, 1, counts, strides, periodic1), 1);
    EXPECT_EQ(CheckPeriodicTable(2, 0, counts, strides, periodic1), 0);
    const double withNan[] = {NAN, 1, 10, 11, NAN, 1};
    EXPECT_EQ(CheckPeriodicTable(2, 1, counts, strides, withNan), 0);
}

TEST(InterpTridiagonal, ThomasMatchesLapackDgtsv)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {1, 2, 5, 40}) {
        std::vector<double> a(static_cast<size_t>(n)), b(a), c(a), d(a), x(a);
        for (int i = 0; i < n; ++i) {
            a[static_cast<size_t>(i)] = u(gen);
            c[static_cast<size_t>(i)] = u(gen);
            b[static_cast<size_t>(i)] = 3.0 + u(gen);  // diagonally dominant
            d[static_cast<size_t>(i)] = u(gen);
        }
        // thomas takes full-length arrays with a[0] and c[n-1] unused, while dgtsv takes the n - 1
        // off-diagonals, hence the shifted copies; a diagonal of 3 plus or minus 1 outweighs both
        // off-diagonals.
        std::vector<double> dl(a.begin() + 1, a.end()), dd(b), du(c.begin(), c.end() - 1), rhs(d);
        int one = 1, info = -1;
        dgtsv_(&n, &one, dl.data(), dd.data(), du.data(), rhs.data(), &n, &info);
        ASSERT_EQ(info, 0);
        EXPECT_EQ(thomas(&n, a.data(), b.data(), c.data(), d.data(), x.data()), 0);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x[static_cast<size_t>(i)], rhs[static_cast<size_t>(i)], 1e-13);
    }
}

TEST(InterpTridiagonal, ZeroPivotIsReportedNotDivided)
{
    // Second row becomes 1 - 1 * 1 = 0 after elimination.
    double a[] = {0, 1, 1}, b[] = {1, 1, 2}, c[] = {1, 1, 0}, d[] = {1, 2, 3}, x[] = {9, 9, 9};
    const int n = 3;
    // Row 2's pivot, 1 - 1 * 1 / 1, is zero, so thomas returns the row counted from 1 and zeroes
    // the solution; a 1 by 1 system with b = 0 returns 1.
    EXPECT_EQ(thomas(&n, a, b, c, d, x), 2);
    for (double v : x) EXPECT_EQ(v, 0.0);
    double a0[] = {0}, b0[] = {0}, c0[] = {0}, d0[] = {1}, x0[] = {9};
    const int one = 1;
    EXPECT_EQ(thomas(&one, a0, b0, c0, d0, x0), 1);
    EXPECT_EQ(x0[0], 0.0);
}

// The periodic system of a cyclic spline: the 15 sweeps converge to the direct solution of the
// cyclic system for a diagonally dominant matrix.
TEST(InterpTridiagonal, ModThomasSolvesTheCyclicSystem)
{
    const int n = 6;  // unknowns 0 and 5 are the same point
    std::vector<double> a(n, 1.0), b(n, 4.0), c(n, 1.0), d = {1.0, 2.0, -1.0, 0.5, 3.0, 1.0};
    a[0] = 0.0;  // first estimates of the coupling products
    c[n - 1] = 0.0;
    // modthomas must leave a, b, c and d exactly as it found them.
    const std::vector<double> a0 = a, b0 = b, c0 = c, d0 = d;
    std::vector<double> x(n);
    EXPECT_EQ(modthomas(&n, a.data(), b.data(), c.data(), d.data(), x.data()), 0);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
    EXPECT_EQ(c, c0);
    EXPECT_EQ(d, d0);
    // Residuals of the periodic rows: row 0 couples to x[n-2], row n-1 to x[1].
    EXPECT_NEAR(c[n - 2] * x[n - 2] + b[0] * x[0] + c[0] * x[1], d[0], 1e-9);
    for (int i = 1; i < n - 1; ++i) EXPECT_NEAR(a[i] * x[i - 1] + b[i] * x[i] + c[i] * x[i + 1], d[i], 1e-9) << i;
    EXPECT_NEAR(a[n - 1] * x[n - 2] + b[n - 1] * x[n - 1] + a[1] * x[1], d[n - 1], 1e-9);
}

TEST(InterpMisc, BinomialTable)
{
    // Arguments outside 0 <= k <= n give 0. C(33, 16) = 1166803110 fits an int, but C(34, 17) =
    // 2333606220 does not and is clamped to INT_MAX. C(1000, 2) = 499500 shows that a large n with
    // a small k stays exact.
    EXPECT_EQ(Binomial(5, 2), 10);
    EXPECT_EQ(Binomial(8, 2), 28);
    EXPECT_EQ(Binomial(3, 5), 0);
    EXPECT_EQ(Binomial(8, 4), 70);
    EXPECT_EQ(Binomial(0, 0), 1);
    EXPECT_EQ(Binomial(8, 8), 1);
    EXPECT_EQ(Binomial(4, -1), 0);
    // beyond int the result is clamped, without overflowing on the way
    struct Case {
        int n, k, expected;
    };
    for (const Case& c : {Case{33, 16, 1166803110}, Case{34, 17, INT_MAX}, Case{64, 32, INT_MAX},
                          Case{66, 33, INT_MAX}, Case{1000, 500, INT_MAX}, Case{1000, 2, 499500}})
        EXPECT_EQ(Binomial(c.n, c.k), c.expected) << c.n << " " << c.k;
}

}  // namespace
