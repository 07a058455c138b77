// Cubic roots, grids, Newton interpolation and spline zeros of the fluid library.
#include "properties/two_phase/tpf_numerics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numerics/solve/root_finding.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "tests/support/system_fixture.h"

TEST(TpfCubicRoots, ClosedCases)
{
    struct Case {
        double a0, a1, a2, a3;
        int count;
        double r1, r2, r3;
    };
    const double single = -0.68232780382801932737;  // the real root of x^3 + x + 1
    const Case cases[] = {
        {-8, 14, -7, 1, 3, 1, 2, 4},              // trigonometric case
        {-6, 11, -6, 1, 3, 1, 2, 3},              // q = 0
        {1, 1, 0, 1, 1, single, single, single},  // one real root
        {-2, 6, -6, 2, 1, 1, 1, 1},               // 2 (x - 1)^3: p = q = 0
        {4, -4, -1, 1, 3, -2, 1, 2},              // (x - 1)(x - 2)(x + 2) scaled by 1
        {2, -3, 0, 1, 2, -2, 1, 1},               // (x - 1)^2 (x + 2): h = 0 exactly
        {2, -3, 1, 0, 2, 1, 2, 2},                // a3 = 0: the quadratic's roots
        {3, 1, 0, 0, 1, -3, -3, -3},              // a3 = a2 = 0: the linear root
    };
    for (const Case& c : cases) {
        double r1 = NAN, r2 = NAN, r3 = NAN;
        EXPECT_EQ(tpf_cubic_roots(c.a0, c.a1, c.a2, c.a3, &r1, &r2, &r3), c.count) << c.a0 << " " << c.a1;
        EXPECT_NEAR(r1, c.r1, 1e-7 * (1 + std::fabs(c.r1)));
        EXPECT_NEAR(r2, c.r2, 1e-7 * (1 + std::fabs(c.r2)));
        EXPECT_NEAR(r3, c.r3, 1e-7 * (1 + std::fabs(c.r3)));
    }
    double r1 = 7, r2 = 7, r3 = 7;
    EXPECT_EQ(tpf_cubic_roots(1, 0, 1, 0, &r1, &r2, &r3), 0);  // x^2 + 1: no real root, nothing written
    EXPECT_EQ(r1, 7);
}

TEST(TpfGrids, QuadraticLogAndNewtonForm)
{
    double x[3];
    tpf_grid_quadratic(3, 300.0, 100.0, x);
    EXPECT_DOUBLE_EQ(x[0], 300.0);
    EXPECT_DOUBLE_EQ(x[1], 250.0);
    EXPECT_DOUBLE_EQ(x[2], 100.0);
    double g[5];
    EXPECT_NEAR(tpf_grid_log(5, 1.0, 10000.0, g), 10000.0, 1e-9);
    EXPECT_NEAR(g[1], 10.0, 1e-12);
    EXPECT_NEAR(g[3], 1000.0, 1e-9);
    const double xs[] = {0, 1, 2}, ys[] = {1, 3, 7};
    double out = 0;
    tpf_newton_interp(3, xs, ys, 3.0, &out);
    EXPECT_DOUBLE_EQ(out, 13.0);
    // Coinciding abscissae give a zero difference instead of a division by zero.
    const double xd[] = {1, 1, 2}, yd[] = {2, 5, 4};
    tpf_newton_interp(3, xd, yd, 1.5, &out);
    EXPECT_TRUE(std::isfinite(out));
}

TEST(TpfSplineZeros, FindsRootsAndKeepsTheStartWhenNoneExists)
{
    zyr::test::CurrentSystem sys;
    std::vector<double> x, y, q;
    for (int i = 0; i <= 60; ++i) {
        x.push_back(0.05 * i);
        y.push_back(std::sin(0.05 * i + 0.3));
        q.push_back(std::pow(0.05 * i - 1.0, 2) + 1.0);
    }
    int hs = tpf_spline_1d(static_cast<int>(x.size()), x.data(), y.data(), "sin");
    int hq = tpf_spline_1d(static_cast<int>(x.size()), x.data(), q.data(), "parabola");
    ASSERT_GE(hs, 0);
    double r = 2.7;
    EXPECT_EQ(tpf_spline_zero(&hs, &r), 0);
    EXPECT_NEAR(r, M_PI - 0.3, 1e-5);
    r = 1.0;
    EXPECT_EQ(tpf_spline_dzero(&hs, &r), 0);
    EXPECT_NEAR(r, M_PI / 2 - 0.3, 1e-5);
    r = 0.4;
    EXPECT_EQ(tpf_spline_zero(&hq, &r), 1);
    EXPECT_EQ(r, 0.4);
}

TEST(TpfSolve2, AgreesWithTheGeneralSolverAndRefusesSingularMatrices)
{
    struct Case {
        double m[4], r[2];
        int ok;
    };
    // By columns. A well-conditioned system, one scaled like the flash matrices (cv + v b, b;
    // v a + T b, a), one needing a row exchange, one whose second pivot is 2^-51 (solved, as
    // matsol solves it), and two singular ones (a zero pivot, also after rounding 1 + 1e-17).
    const Case cases[] = {
        {{1.0, 1.0, 1.0, 1.0 + 0x1p-51}, {1.0, 2.0}, 1},
        {{2.0, 1.0, 1.0, 3.0}, {3.0, 5.0}, 1},
        {{1200.0, 3.0e4, 2.0e6, -4.0e8}, {1.0e3, -2.0e4}, 1},
        {{0.0, 1.0, 1.0, 0.0}, {2.0, 7.0}, 1},
        {{1.0, 2.0, 2.0, 4.0}, {1.0, 1.0}, 0},
        {{1.0, 1.0, 1.0, 1.0 + 1e-17}, {1.0, 2.0}, 0},
    };
    for (const Case& c : cases) {
        double x[2] = {9, 9}, y[2] = {9, 9}, a[4] = {c.m[0], c.m[1], c.m[2], c.m[3]}, b[2] = {c.r[0], c.r[1]};
        int two = 2;
        EXPECT_EQ(tpf_solve2(c.m, c.r, x), c.ok);
        EXPECT_EQ(matsol(&two, a, b, y), c.ok);
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(x[k], y[k], 1e-14 * (std::fabs(y[k]) + 1e-300)) << k;
        if (c.ok) {
            // The residual of the solution.
            EXPECT_NEAR(c.m[0] * x[0] + c.m[2] * x[1], c.r[0], 1e-12 * std::fabs(c.r[0]));
            EXPECT_NEAR(c.m[1] * x[0] + c.m[3] * x[1], c.r[1], 1e-12 * std::fabs(c.r[1]));
        } else {
            EXPECT_EQ(x[0], 0.0);
            EXPECT_EQ(x[1], 0.0);
        }
    }
}

// Roots of very different sizes: the closed forms alone lost the small ones (1, 2, 1e8 came back
// as 1.21, 1.79, 1e8; 0.3, 0.5, 1e9 as a single root). The cubics are built from their roots.
TEST(TpfCubicRoots, RootsOfVeryDifferentSizes)
{
    const struct {
        double x1, x2, x3;
    } cases[] = {
        {1.0, 2.0, 1e8}, {0.3, 0.5, 1e9}, {-1e-3, 2.0, 5e6}, {-4e7, 1.0, 3.0}, {2e-6, 3e-6, 1.0}, {-1e9, -2.0, 7.0},
    };
    for (const auto& c : cases) {
        const double a2 = -(c.x1 + c.x2 + c.x3), a1 = c.x1 * c.x2 + c.x1 * c.x3 + c.x2 * c.x3, a0 = -c.x1 * c.x2 * c.x3;
        for (double scale : {1.0, 2.5e-7}) {
            double r1 = NAN, r2 = NAN, r3 = NAN;
            ASSERT_EQ(tpf_cubic_roots(scale * a0, scale * a1, scale * a2, scale, &r1, &r2, &r3), 3)
                << c.x1 << " " << c.x2 << " " << c.x3;
            EXPECT_NEAR(r1, c.x1, 1e-9 * std::fabs(c.x1)) << c.x3;
            EXPECT_NEAR(r2, c.x2, 1e-9 * std::fabs(c.x2)) << c.x3;
            EXPECT_NEAR(r3, c.x3, 1e-9 * std::fabs(c.x3)) << c.x3;
        }
    }
    // Peng-Robinson propane's volumes (over the critical volume) at 88.37 K and 1.05e-3 Pa: the
    // discriminant cancels to exactly 0, and the closed form for a double root gave 5.07 twice,
    // the mean of the small two. Roots from mpmath.polyroots at 50 digits.
    {
        double r1 = NAN, r2 = NAN, r3 = NAN;
        ASSERT_EQ(tpf_cubic_roots(-1.1157839596254342, 4.3016169533160653, -0.42383098228563737,
                                  1.3481450752589483e-10, &r1, &r2, &r3),
                  3);
        EXPECT_NEAR(r1, 0.26637842079622428731, 1e-9 * 0.266);
        EXPECT_NEAR(r2, 9.8829904234788548927, 1e-9 * 9.88);
        EXPECT_NEAR(r3, 3143808397.8903147711, 1e-9 * 3.14e9);
    }
    // One real root far from a complex pair: (x - 1e8)(x^2 + 1) keeps its single root.
    double r1 = NAN, r2 = NAN, r3 = NAN;
    EXPECT_EQ(tpf_cubic_roots(-1e8, 1.0, -1e8, 1.0, &r1, &r2, &r3), 1);
    EXPECT_NEAR(r1, 1e8, 1e-7);
    EXPECT_EQ(r2, r1);
    EXPECT_EQ(r3, r1);
}

// Three real roots with a large negative one: the deflation started from the middle root, which
// the trigonometric form loses next to a root of 1e8 (-1e8, 0.1, 0.9 came back as -1e8,
// 0.4999999979, 0.5000000037; 265 of 2000 such cubics were off). The cubics are built from their
// roots, the large one of either sign, the small two apart by at least 0.05.
TEST(TpfCubicRoots, LargeRootOfEitherSign)
{
    std::mt19937_64 gen(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Roots {
        double x[3];
    };
    std::vector<Roots> cases = {{{-1e8, 0.1, 0.9}}, {{-3e9, -0.5, 0.25}}, {{-2e7, 0.02, 0.07}}};
    while (cases.size() < 2000) {
        const double big = (unit(gen) < 0.5 ? -1.0 : 1.0) * 1e8 * (0.5 + 1.5 * unit(gen));
        const double a = 2.0 * unit(gen) - 1.0, b = 2.0 * unit(gen) - 1.0;
        if (std::fabs(a) < 0.01 || std::fabs(b) < 0.01 || std::fabs(a - b) < 0.05) continue;
        Roots r{{big, a, b}};
        std::sort(r.x, r.x + 3);
        cases.push_back(r);
    }
    int wrong = 0;
    for (const Roots& c : cases) {
        const double x1 = c.x[0], x2 = c.x[1], x3 = c.x[2];
        const double a2 = -(x1 + x2 + x3), a1 = x1 * x2 + x1 * x3 + x2 * x3, a0 = -x1 * x2 * x3;
        double r[3] = {NAN, NAN, NAN};
        const int found = tpf_cubic_roots(a0, a1, a2, 1.0, &r[0], &r[1], &r[2]);
        bool ok = found == 3;
        for (int k = 0; k < 3 && ok; ++k) ok = std::fabs(r[k] - c.x[k]) <= 1e-9 * std::fabs(c.x[k]);
        if (!ok && ++wrong <= 5)
            ADD_FAILURE() << "roots " << x1 << " " << x2 << " " << x3 << " gave " << found << ": " << r[0] << " "
                          << r[1] << " " << r[2];
    }
    EXPECT_EQ(wrong, 0);
}
