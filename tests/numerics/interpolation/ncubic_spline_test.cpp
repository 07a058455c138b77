// N-cubic spline coefficients: the Hermite matrices, the four slope methods against scipy and
// closed forms, de Boor's mixed derivatives against a tensor-product spline, and the guards.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/ncubic_spline.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "tests/numerics/support/spline_reference.h"
#include "tests/support/capture_sink.h"

namespace {

using zyr::numerics::NCubicTable;
using zyr::test::SplineReference;

NCubicTable Build1d(int method, const std::vector<double>& x, const std::vector<double>& y, int lower, int upper,
                    double s0 = 0.0, double s1 = 0.0)
{
    NCubicTable t;
    EXPECT_TRUE(t.Build(method, {x}, y, {lower, upper}, {s0, s1}));
    return t;
}

TEST(SplineHermite, MatrixHoldsTenToTheNEntriesInRuleOrder)
{
    for (int n = 1; n <= 5; ++n) {
        SparseMatrix* m = NCubicMatrix(n);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(NCubicMatrix(n), m);  // built once
        const int size = 1 << (2 * n);
        const int corners = 1 << n;
        EXPECT_EQ(m->ncols, size);
        long total = 0;
        for (int line = 0; line < size; ++line) {
            const int upperEnds = __builtin_popcount(static_cast<unsigned>(line % corners));
            EXPECT_EQ(m->col_count[line], std::pow(3, n - upperEnds) * std::pow(2, upperEnds)) << n << " " << line;
            EXPECT_EQ(m->col_capacity[line], 0);
            total += m->col_count[line];
        }
        EXPECT_EQ(total, std::lround(std::pow(10, n)));
        EXPECT_EQ(CheckSparseMatrixOrder(m), 1);
    }
    zyr::test::ScopedCapture capture;
    EXPECT_EQ(NCubicMatrix(6), nullptr);
    EXPECT_NE(capture.all(stderr).find("coef_Ncubic error: undertermined dimension (6)"), std::string::npos);
}

TEST(SplineHermite, OneAxisMatrixIsTheHermiteBasis)
{
    const double f0 = 1.5, f1 = -2.0, hs0 = 0.25, hs1 = 3.0;
    const double data[] = {f0, f1, hs0, hs1};
    double c[4];
    SparseMatrixVectorProduct(NCubicMatrix(1), data, c);
    EXPECT_DOUBLE_EQ(c[0], f0);
    EXPECT_DOUBLE_EQ(c[1], hs0);
    EXPECT_DOUBLE_EQ(c[2], -3 * f0 + 3 * f1 - 2 * hs0 - hs1);
    EXPECT_DOUBLE_EQ(c[3], 2 * f0 - 2 * f1 + hs0 + hs1);
}

TEST(SplineNCubic, ThreePointNaturalExample)
{
    NCubicTable t = Build1d(1, {0, 1, 2}, {0, 1, 0}, 1, 1);
    const int cell0[] = {0};
    const double* w = t.Cell(cell0);
    EXPECT_DOUBLE_EQ(w[0], 0.0);
    EXPECT_DOUBLE_EQ(w[1], 1.5);
    EXPECT_NEAR(w[2], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(w[3], -0.5);
    const double x = 0.5;
    EXPECT_DOUBLE_EQ(t.Evaluate(&x), 0.6875);
    for (double xs : {0.0, 1.0, 2.0}) {
        const double expected = xs == 0.0 ? 1.5 : (xs == 1.0 ? 0.0 : -1.5);
        EXPECT_NEAR(t.Evaluate(&xs, 1), expected, 1e-14) << xs;
    }
}

struct ScipyCase {
    const char* file;
    int method, lower, upper;
    bool clamped;
};

// 1-D slopes of every method and end condition that scipy shares with us.
TEST(SplineNCubic, OneAxisMatchesScipy)
{
    const ScipyCase cases[] = {
        {"cubic_natural.txt", 1, 1, 1, false},  {"cubic_clamped.txt", 1, 2, 2, true},
        {"cubic_periodic.txt", 1, 3, 3, false}, {"pchip.txt", 4, 1, 1, false},
        {"akima.txt", 2, 1, 1, false},          {"akima.txt", 2, 4, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const SplineReference ref(c.file);
        double s0 = 0.0, s1 = 0.0;
        if (c.clamped) {
            s0 = ref["ends"][0];
            s1 = ref["ends"][1];
        }
        NCubicTable t = Build1d(c.method, ref["x"], ref["y"], c.lower, c.upper, s0, s1);
        const auto& xe = ref["xe"];
        for (size_t i = 0; i < xe.size(); ++i) {
            EXPECT_NEAR(t.Evaluate(&xe[i]), ref["v"][i], 1e-12) << xe[i];
            EXPECT_NEAR(t.Evaluate(&xe[i], 1), ref["d"][i], 1e-11) << xe[i];
        }
        for (size_t i = 0; i < ref["x"].size(); ++i) EXPECT_NEAR(t.Evaluate(&ref["x"][i], 1), ref["s"][i], 1e-11);
    }
}

TEST(SplineNCubic, SlopeMethodsAtExtremaAndOnLines)
{
    const std::vector<double> x = {0, 1, 2.5, 3, 4};
    const std::vector<double> peak = {0, 1, 3, 1, 0};  // extremum at knot 2
    for (int method : {3, 4}) {
        NCubicTable t = Build1d(method, x, peak, 1, 1);
        EXPECT_EQ(t.Evaluate(&x[2], 1), 0.0) << method;
    }
    const std::vector<double> line = {1, 3, 6, 7, 9};  // 2x + 1
    for (int method = 1; method <= 4; ++method) {
        NCubicTable t = Build1d(method, x, line, 1, 1);
        for (double xs = -0.0; xs <= 4.0; xs += 0.3) {
            EXPECT_NEAR(t.Evaluate(&xs, 1), 2.0, 1e-13) << method << " " << xs;
            EXPECT_NEAR(t.Evaluate(&xs), 2.0 * xs + 1.0, 1e-13) << method;
        }
    }
}

// The slopes of methods 2 to 4 scale with the data: value(c y) = c value(y) for data scaled by
// 1e200 (a product of two slopes overflowed, NaN) and by 1e-200 (it underflowed to 0, read as a
// change of sign: the line y = x gave 1.15625e-200 at 1.25 for 1.25e-200).
TEST(SplineNCubic, SlopeMethodsScaleWithTheData)
{
    const std::vector<double> x = {0, 1, 2.5, 3, 4};
    const std::vector<std::vector<double>> shapes = {{0, 1, 3, 1, 0}, {0, 1, 2.5, 3, 4}, {1, 2, 2.5, 4, 7}};
    for (int method = 2; method <= 4; ++method) {
        for (const auto& y : shapes) {
            for (int codes : {1, 2}) {
                NCubicTable plain = Build1d(method, x, y, codes, codes);
                for (double c : {1e200, 1e-200}) {
                    std::vector<double> scaled;
                    for (double v : y) scaled.push_back(c * v);
                    NCubicTable big = Build1d(method, x, scaled, codes, codes, 0.0, 0.0);
                    for (double xs = -0.5; xs <= 4.5; xs += 0.25) {
                        const double expected = plain.Evaluate(&xs);
                        EXPECT_NEAR(big.Evaluate(&xs) / c, expected, 1e-13 * std::max(1.0, std::fabs(expected)))
                            << "method " << method << " scale " << c << " at " << xs;
                    }
                }
            }
        }
        // the line through the knots stays the line
        std::vector<double> tiny;
        for (double v : x) tiny.push_back(1e-200 * v);
        NCubicTable line = Build1d(method, x, tiny, 1, 1);
        const double at = 1.25;
        EXPECT_NEAR(line.Evaluate(&at), 1.25e-200, 1e-213) << method;
    }
}

TEST(SplineNCubic, TwoPointAxesAndEndConditions)
{
    // Chord with free ends; supplied slopes kept at both ends.
    NCubicTable chord = Build1d(1, {1, 3}, {2, 6}, 1, 1);
    const double mid = 2.0;
    EXPECT_DOUBLE_EQ(chord.Evaluate(&mid, 1), 2.0);
    NCubicTable given = Build1d(1, {1, 3}, {2, 6}, 2, 2, -1.0, 5.0);
    const double lo = 1.0, hi = 3.0;
    EXPECT_DOUBLE_EQ(given.Evaluate(&lo, 1), -1.0);
    EXPECT_DOUBLE_EQ(given.Evaluate(&hi, 1), 5.0);
    // Given lower slope, natural upper end: s1 = (3 m - s0) / 2, so the second derivative
    // vanishes at the upper end.
    NCubicTable half = Build1d(1, {1, 3}, {2, 6}, 2, 1, -1.0);
    EXPECT_DOUBLE_EQ(half.Evaluate(&hi, 1), (3 * 2.0 + 1.0) / 2.0);
    EXPECT_NEAR(half.Evaluate(&hi, 1, 1), 0.0, 1e-13);

    // Condition 4: constant second derivative over the end intervals.
    const std::vector<double> x = {0, 0.5, 1.7, 2.0, 3.5};
    NCubicTable t = Build1d(1, x, {0, 1, -1, 0.5, 2}, 4, 4);
    const double a0 = 0.0, a1 = 0.4999999, b0 = 2.0, b1 = 3.5;
    EXPECT_NEAR(t.Evaluate(&a0, 1, 1), t.Evaluate(&a1, 1, 1), 1e-6);
    EXPECT_NEAR(t.Evaluate(&b0, 1, 1), t.Evaluate(&b1, 1, 1), 1e-9);
    // Natural ends: zero second derivative.
    NCubicTable nat = Build1d(1, x, {0, 1, -1, 0.5, 2}, 1, 1);
    EXPECT_NEAR(nat.Evaluate(&a0, 1, 1), 0.0, 1e-12);
    EXPECT_NEAR(nat.Evaluate(&b1, 1, 1), 0.0, 1e-12);
}

// Tensor-product splines of two and three axes against scipy (1-D natural or periodic splines
// applied axis after axis), with first derivatives checked by central differences.
TEST(SplineNCubic, TensorProductMatchesScipy)
{
    const struct {
        const char* file;
        bool periodicFirstAxis;
    } cases[] = {{"ncubic2d_natural.txt", false}, {"ncubic3d_natural.txt", false}, {"ncubic2d_periodic.txt", true}};
    for (const auto& c : cases) {
        const char* file = c.file;
        SCOPED_TRACE(file);
        const SplineReference ref(file);
        std::vector<std::vector<double>> axes;
        for (int d = 0; d < 3; ++d) {
            try {
                axes.push_back(ref["axis" + std::to_string(d)]);
            } catch (const std::runtime_error&) {
                break;
            }
        }
        const size_t n = axes.size();
        NCubicTable t;
        std::vector<int> codes(2 * n, 1);
        if (c.periodicFirstAxis) codes[0] = codes[1] = 3;
        ASSERT_TRUE(t.Build(1, axes, ref["values"], codes, std::vector<double>(2 * n, 0.0)));
        const auto& pts = ref["points"];
        const auto& v = ref["v"];
        for (size_t i = 0; i < v.size(); ++i) {
            const double* p = &pts[i * n];
            EXPECT_NEAR(t.Evaluate(p), v[i], 1e-11) << i;
            for (size_t a = 0; a < n; ++a) {
                std::vector<double> up(p, p + n), dn(p, p + n);
                const double step = 1e-6;
                up[a] += step;
                dn[a] -= step;
                const double fd = (t.Evaluate(up.data()) - t.Evaluate(dn.data())) / (2 * step);
                EXPECT_NEAR(t.Evaluate(p, static_cast<int>(a) + 1), fd, 1e-6) << i << " axis " << a;
            }
        }
    }
}

// Every method and axis count: each cell reproduces its corners, neighbouring cells agree in
// value and slope at shared nodes (C¹), and a function linear in each axis gives no power
// above 1 in any axis.
TEST(SplineNCubic, CornersContinuityAndMultilinearTables)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= 5; ++n) {
        std::vector<std::vector<double>> axes;
        size_t total = 1;
        for (int d = 0; d < n; ++d) {
            const int np = n >= 4 ? 3 : 4 - (d % 2);  // includes axes of 3 points
            std::vector<double> ax;
            double x = -1.0 + 0.1 * d;
            for (int i = 0; i < np; ++i) {
                ax.push_back(x);
                x += 0.5 + 0.25 * ((i + d) % 3);
            }
            total *= static_cast<size_t>(np);
            axes.push_back(ax);
        }
        std::vector<double> random(total), multilinear(total);
        for (size_t p = 0; p < total; ++p) {
            random[p] = u(gen);
            // f = prod_d (1 + (d+1) x_d) at the node
            size_t rest = p;
            double f = 1.0;
            for (int d = 0; d < n; ++d) {
                const size_t np = axes[static_cast<size_t>(d)].size();
                f *= 1.0 + (d + 1) * axes[static_cast<size_t>(d)][rest % np];
                rest /= np;
            }
            multilinear[p] = f;
        }
        for (int method = 1; method <= 4; ++method) {
            SCOPED_TRACE("N " + std::to_string(n) + " method " + std::to_string(method));
            NCubicTable t;
            ASSERT_TRUE(t.Build(method, axes, random, std::vector<int>(2 * static_cast<size_t>(n), 1),
                                std::vector<double>(2 * static_cast<size_t>(n), 0.0)));
            for (size_t p = 0; p < total; ++p) {
                std::vector<double> x(static_cast<size_t>(n));
                size_t rest = p;
                for (int d = 0; d < n; ++d) {
                    const size_t np = axes[static_cast<size_t>(d)].size();
                    x[static_cast<size_t>(d)] = axes[static_cast<size_t>(d)][rest % np];
                    rest /= np;
                }
                // At upper corners (t = 1) all 4^N terms add up: allow their round-off.
                EXPECT_NEAR(t.Evaluate(x.data()), random[p], 1e-13 * (1 << (2 * n)));
                // Slope continuity along axis 0 at interior nodes: left and right cells agree.
                const size_t np0 = axes[0].size();
                const size_t i0 = p % np0;
                if (i0 > 0 && i0 + 1 < np0) {
                    std::vector<double> left = x, right = x;
                    left[0] -= 1e-9;
                    right[0] += 1e-9;
                    EXPECT_NEAR(t.Evaluate(left.data(), 1), t.Evaluate(right.data(), 1), 1e-6);
                }
            }
            NCubicTable lin;
            ASSERT_TRUE(lin.Build(method, axes, multilinear, std::vector<int>(2 * static_cast<size_t>(n), 4),
                                  std::vector<double>(2 * static_cast<size_t>(n), 0.0)));
            std::vector<int> lower(static_cast<size_t>(n), 0);
            const double* w = lin.Cell(lower.data());
            for (int k = 0; k < (1 << (2 * n)); ++k) {
                bool high = false;
                for (int d = 0; d < n; ++d) high = high || ((k >> (2 * d)) & 3) >= 2;
                if (high) {
                    EXPECT_NEAR(w[k], 0.0, 1e-10) << k;
                }
            }
        }
    }
}

TEST(SplineNCubic, MixedDerivativesOnATwoPointAxisComeFromTheBoundaryLines)
{
    // f = x y^2 on x in {0, 2} (two points), y in {0, 1, 2, 3}: the spline along x is the
    // chord, so f_xy at every node equals d/dy of the y-spline of f_x = y^2.
    std::vector<double> values;
    const std::vector<double> ax = {0.0, 2.0}, ay = {0.0, 1.0, 2.0, 3.0};
    for (double y : ay)
        for (double x : ax) values.push_back(x * y * y);
    NCubicTable t;
    ASSERT_TRUE(t.Build(1, {ax, ay}, values, {1, 1, 1, 1}, {0, 0, 0, 0}));
    NCubicTable fy;
    ASSERT_TRUE(fy.Build(1, {ay}, {0.0, 1.0, 4.0, 9.0}, {1, 1}, {0, 0}));
    for (double y : {0.0, 1.0, 2.0, 2.9}) {
        const double p[] = {0.7, y};
        EXPECT_NEAR(t.Evaluate(p, 1, 2), fy.Evaluate(&y, 1), 1e-12) << y;
    }
}

TEST(SplineNCubic, OversizedTablesAreRefusedBeforeAllocation)
{
    zyr::test::ScopedCapture capture;
    const int huge[] = {40, 40, 40, 40, 40};  // 1e8 points x 1024 coefficients
    EXPECT_EQ(NCubicCheckSize(5, huge), 0);
    EXPECT_NE(capture.all(stderr).find("more than the limit of 1024 MB"), std::string::npos);
    const int modest[] = {10, 10, 10};
    EXPECT_EQ(NCubicCheckSize(3, modest), 1);
}

}  // namespace
