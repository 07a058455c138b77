#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "numerics/interpolation/cubic_spline.h"
#include "numerics/interpolation/nd_spline.h"
#include "numerics/interpolation/nd_spline_impl.h"
#include "core/discontinuity.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

std::vector<double> Grid(double a, double b, int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(a + (b - a) * i / (n - 1));
    return v;
}

// A table over given axes, filled from a function of the node coordinates (first axis fastest).
struct Table {
    std::vector<std::vector<double>> axes;
    std::vector<double> values;
    std::vector<int> points;
    std::vector<double*> pointers;

    Table(std::vector<std::vector<double>> a, const std::function<double(const std::vector<double>&)>& f)
        : axes(std::move(a))
    {
        long total = 1;
        for (auto& axis : axes) {
            points.push_back(static_cast<int>(axis.size()));
            total *= static_cast<long>(axis.size());
        }
        std::vector<double> x(axes.size());
        for (long node = 0; node < total; ++node) {
            long rest = node;
            for (size_t j = 0; j < axes.size(); ++j) {
                x[j] = axes[j][static_cast<size_t>(rest % points[j])];
                rest /= points[j];
            }
            values.push_back(f(x));
        }
        for (auto& axis : axes) pointers.push_back(axis.data());
    }
    int dimension() const { return static_cast<int>(axes.size()); }
};

int Linear(Table& t, std::vector<int> codes, int discontinuity = 0)
{
    int d = t.dimension();
    return lsplinitnd(&d, t.points.data(), t.pointers.data(), t.values.data(), codes.data(), &discontinuity);
}

int Constant(Table& t, std::vector<int> codes, int discontinuity = 0)
{
    int d = t.dimension();
    return csplinitnd(&d, t.points.data(), t.pointers.data(), t.values.data(), codes.data(), &discontinuity);
}

int Cubic(Table& t, std::vector<int> codes, std::vector<double> boundary, std::vector<int> modes, int method = 1,
          int discontinuity = 0)
{
    int d = t.dimension();
    return zyrsplinitnd(&method, &d, t.points.data(), t.pointers.data(), t.values.data(), codes.data(), boundary.data(),
                        modes.data(), &discontinuity);
}

double Value(int h, std::vector<double> x)
{
    double v = std::nan("");
    EXPECT_EQ(spleval(&h, x.data(), &v), 1);
    return v;
}

double D1(int h, int direction, std::vector<double> x)
{
    double v = std::nan("");
    EXPECT_EQ(splevald(&h, &direction, x.data(), &v), 1);
    return v;
}

double D2(int h, int a, int b, std::vector<double> x)
{
    double v = std::nan("");
    int directions[2] = {a, b};
    EXPECT_EQ(splevald2(&h, directions, x.data(), &v), 1);
    return v;
}

double Integral(int h, double x)
{
    double v = std::nan("");
    EXPECT_EQ(splevali(&h, &x, &v), 1);
    return v;
}

const zyr::numerics::NdSpline& Record(int h) { return zyr::numerics::NdSplineTable()[static_cast<size_t>(h)]; }

class NdSplineTest : public ::testing::Test {
protected:
    void Mode(int mode)
    {
        system_->discon->mode = mode;
        system_->discon->resultState = DISCON_NONE;
    }
    int State() const { return system_->discon->resultState; }
    CurrentSystem system_;
};

// ---- creation ----------------------------------------------------------------------------

TEST_F(NdSplineTest, CreationRefusalsNameTheirReason)
{
    Table one({{0, 1, 2}}, [](const auto& x) { return x[0]; });
    Table repeated({{0, 1, 1, 2}}, [](const auto& x) { return x[0]; });
    Table nan({{0, 1, 2}}, [](const auto& x) { return x[0] == 1 ? std::nan("") : x[0]; });
    Table cyclic({{0, 1, 2}, {0, 1}}, [](const auto& x) { return x[0] + x[1]; });
    struct Case {
        std::function<int()> create;
        std::string text;
    };
    const Case cases[] = {
        {[&] {
             int d = 9;
             int c[18] = {};
             int disc = 0;
             return lsplinitnd(&d, one.points.data(), one.pointers.data(), one.values.data(), c, &disc);
         },
         "\n\nCall to lsplinitnd with dim=9.\nMaximum dimension is 8.\n"},
        {[&] {
             int d = 0;
             int disc = 0;
             int c[2] = {1, 1};
             return csplinitnd(&d, one.points.data(), one.pointers.data(), one.values.data(), c, &disc);
         },
         "\nThe dimension of splines must be strictly positive.\n"},
        {[&] {
             return Linear(repeated, {1, 1});
         },
         "\n\nSpline interpolation requires strictly monotonic x values.\nPlease check items 2 and 3 (resp. 1 and 1) "
         "of axis 1.\n\n"},
        {[&] {
             return Linear(one, {1, 5});
         },
         "\n\nSpline interpolation requires the boundary condition indicator be in range 1 to 4.\n\nPlease check the "
         "boundary conditions of axis 1.\n\n"},
        {[&] {
             return Constant(one, {3, 1});
         },
         "\n\nConstant interpolation requires the boundary condition indicator be in range 1 to 2.\n\nPlease check "
         "the boundary conditions of axis 1.\n\n"},
        {[&] {
             return Linear(nan, {1, 1});
         },
         "\n\nNaN or Inf found in table data.\nPlease check item 2 of table array.\n\n"},
        {[&] {
             return Linear(cyclic, {3, 3, 1, 1});
         },
         "\n\nFor cyclic mode, the first and the last u values must be identical.\nCheck the values of u in "
         "direction 1\n"},
        {[&] {
             return Cubic(one, {4, 1}, {0, 0}, {1, 2});
         },
         "\n\nBoundary condition 'constant y\"' is not compatible with 'linear extrapolation' mode.\n\nPlease "
         "select 'cubic extrapolation' on axis 1.\n\n"},
        {[&] {
             return Cubic(one, {1, 1}, {0, 0}, {1, 3});
         },
         "\n\nCubic interpolation requires the extrapolation mode indicator be in range 1 to 2.\n\nPlease check "
         "'ext_mode' on axis 1.\n\n"},
        {[&] {
             return Cubic(one, {1, 1}, {0, 0}, {1, 1}, 5);
         },
         "\n\nCall to zyrsplinitnd with invalid coefficient method (5). This argument mustbe in range [1,4]\n"},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        EXPECT_EQ(c.create(), -1) << c.text;
        EXPECT_EQ(capture.all(stderr), c.text);
    }
    // the failed cyclic table released its slot: the next creation takes handle 0
    EXPECT_EQ(Linear(one, {1, 1}), 0);
    EXPECT_EQ(Cubic(one, {4, 1}, {0, 0}, {2, 2}), 1);  // constant curvature with cubic extrapolation
    EXPECT_EQ(Value(1, {0.5}), Value(1, {0.5}));
}

TEST_F(NdSplineTest, CubicAxisLimitCountsActiveAxesOnly)
{
    auto sum = [](const auto& x) {
        double s = 0;
        for (double v : x) s += v;
        return s;
    };
    Table six({{0, 1}, {0, 1}, {5}, {0, 1}, {0, 1}, {0, 1}}, sum);
    std::vector<int> codes(12, 1), modes(12, 2);
    std::vector<double> bv(12, 0.0);
    const int h = Cubic(six, codes, bv, modes);
    ASSERT_GE(h, 0);
    EXPECT_EQ(Record(h).activeDimension, 5);
    EXPECT_NEAR(Value(h, {0.25, 0.5, 123.0, 0.5, 0.75, 1.0}), 3.0 + 5.0, 1e-12);  // inactive coordinate ignored

    Table seven({{0, 1}, {0, 1}, {0, 1}, {5}, {0, 1}, {0, 1}, {0, 1}}, sum);
    codes.assign(14, 1);
    modes.assign(14, 2);
    bv.assign(14, 0.0);
    ScopedCapture capture;
    EXPECT_EQ(Cubic(seven, codes, bv, modes), -1);
    EXPECT_EQ(
        capture.all(stderr),
        "\n\nCall to zyrsplinitnd with dim=7.(simplified to 6).\nMaximum dimension is 5 for cubic interpolation.\n");
}

TEST_F(NdSplineTest, DecreasingAxesAreStoredIncreasing)
{
    auto f = [](const auto& x) { return std::sin(x[0]) + x[1] * x[1] * x[0]; };
    Table up({{0.0, 0.5, 1.5, 2.0}, {-1.0, 0.0, 2.0}}, f);
    Table down({{2.0, 1.5, 0.5, 0.0}, {2.0, 0.0, -1.0}}, f);
    for (int kind = 0; kind < 3; ++kind) {
        int a, b;
        if (kind == 0) {
            a = Linear(up, {1, 1, 2, 2});
            b = Linear(down, {1, 1, 2, 2});
        } else if (kind == 1) {
            a = Constant(up, {1, 1, 1, 1});
            b = Constant(down, {1, 1, 1, 1});
        } else {
            a = Cubic(up, {1, 1, 1, 1}, {0, 0, 0, 0}, {2, 2, 2, 2});
            b = Cubic(down, {1, 1, 1, 1}, {0, 0, 0, 0}, {2, 2, 2, 2});
        }
        ASSERT_GE(a, 0) << kind;
        ASSERT_GE(b, 0) << kind;
        EXPECT_EQ(Record(b).axes[0], up.axes[0]);
        EXPECT_EQ(Record(b).values, Record(a).values);
        for (std::vector<double> x : {std::vector<double>{0.3, 1.0}, {1.9, -0.5}, {-1.0, 3.0}})
            EXPECT_EQ(Value(a, x), Value(b, x)) << kind;
    }
}

TEST_F(NdSplineTest, OneAxisTablesArePruned)
{
    Table lin({{0, 1, 2, 3}}, [](const auto& x) { return x[0] == 3 ? 5.0 : x[0]; });
    const int l = Linear(lin, {1, 1});
    EXPECT_EQ(Record(l).axes[0], (std::vector<double>{0, 2, 3}));
    EXPECT_EQ(Record(l).values, (std::vector<double>{0, 2, 5}));
    EXPECT_EQ(Value(l, {2.5}), 3.5);

    Table steps({{0, 1, 2, 3}}, [](const auto& x) { return x[0] < 2 ? 1.0 : 2.0; });
    const int c = Constant(steps, {1, 1});
    // the repeated last value stays so that the table keeps its span
    EXPECT_EQ(Record(c).axes[0], (std::vector<double>{0, 2, 3}));
    for (auto [x, v] : {std::pair{-1.0, 1.0}, {0.0, 1.0}, {1.99, 1.0}, {2.0, 2.0}, {3.0, 2.0}, {9.0, 2.0}})
        EXPECT_EQ(Value(c, {x}), v);

    // a cyclic constant table keeps its first two and its last point
    Table cyc({{0, 1, 2, 3, 4}}, [](const auto& x) { return x[0] == 2 || x[0] == 3 ? 7.0 : 1.0; });
    const int k = Constant(cyc, {2, 2});
    EXPECT_EQ(Record(k).axes[0], (std::vector<double>{0, 1, 2, 4}));
}

TEST_F(NdSplineTest, FreedSlotsAreReusedAndBadHandlesRefused)
{
    Table t({{0, 1}}, [](const auto& x) { return 2 * x[0]; });
    EXPECT_EQ(Linear(t, {1, 1}), 0);
    EXPECT_EQ(Linear(t, {1, 1}), 1);
    int zero = 0;
    EXPECT_EQ(splfree(&zero), 1);
    EXPECT_EQ(splfree(&zero), 1);  // freeing again releases nothing
    ScopedCapture capture;
    double x = 0.5, v = -1.0;
    EXPECT_EQ(spleval(&zero, &x, &v), 0);
    EXPECT_EQ(v, -1.0);
    EXPECT_EQ(capture.all(stderr), "\n\nCall to spleval with invalid index 0\nThis spline has been freed.\n");
    capture.clear();
    int two = 2, minus = -1, direction = 1;
    EXPECT_EQ(splevald(&two, &direction, &x, &v), 0);
    EXPECT_EQ(splevali(&minus, &x, &v), 0);
    EXPECT_EQ(splfree(&two), 0);
    EXPECT_EQ(capture.all(stderr),
              "\n\nCall to splevald with invalid index 2\n\n\nCall to splevali with invalid index "
              "-1\n\n\nCall to splfree with invalid index 2\n");
    EXPECT_EQ(Linear(t, {1, 1}), 0);
    EXPECT_EQ(GetNdSplineCount(), 2);
    ZyrcallAtEnd(0);
    EXPECT_EQ(GetNdSplineCount(), 0);
    EXPECT_EQ(Linear(t, {1, 1}), 0);
}

// ---- constant and linear evaluation ----------------------------------------------------------

TEST_F(NdSplineTest, LinearTablesReproduceMultilinearFunctions)
{
    auto f = [](const auto& x) {
        return 1.0 + 2.0 * x[0] - 3.0 * x[1] + 0.5 * x[2] + 4.0 * x[0] * x[1] - x[1] * x[2] + 0.25 * x[0] * x[1] * x[2];
    };
    Table t({{0.0, 1.0, 3.0}, {-1.0, 0.5, 2.0, 2.5}, {0.0, 4.0}}, f);
    const int h = Linear(t, {1, 1, 4, 4, 1, 1});
    std::vector<double> g(3), packed(6);
    for (std::vector<double> x :
         {std::vector<double>{0.2, 0.0, 1.0}, {2.9, 2.4, 3.9}, {-1.0, 3.0, 5.0}, {1.0, 0.5, 0.0}}) {
        EXPECT_NEAR(Value(h, x), f(x), 1e-12);
        const double dx = 2.0 + 4.0 * x[1] + 0.25 * x[1] * x[2];
        const double dy = -3.0 + 4.0 * x[0] - x[2] + 0.25 * x[0] * x[2];
        const double dz = 0.5 - x[1] + 0.25 * x[0] * x[1];
        EXPECT_NEAR(D1(h, 1, x), dx, 1e-12);
        EXPECT_NEAR(D1(h, 2, x), dy, 1e-12);
        EXPECT_NEAR(D1(h, 3, x), dz, 1e-12);
        EXPECT_NEAR(D2(h, 1, 2, x), 4.0 + 0.25 * x[2], 1e-12);
        EXPECT_NEAR(D2(h, 3, 2, x), -1.0 + 0.25 * x[0], 1e-12);
        EXPECT_EQ(D2(h, 2, 2, x), 0.0);
        EXPECT_EQ(splevalalld(const_cast<int*>(&h), x.data(), g.data()), 1);
        EXPECT_NEAR(g[0], dx, 1e-12);
        EXPECT_NEAR(g[2], dz, 1e-12);
        EXPECT_EQ(splevalalld2(const_cast<int*>(&h), x.data(), packed.data()), 1);
        EXPECT_EQ(packed[0], 0.0);
        EXPECT_NEAR(packed[1], 4.0 + 0.25 * x[2], 1e-12);   // (0,1)
        EXPECT_NEAR(packed[4], -1.0 + 0.25 * x[0], 1e-12);  // (1,2)
        EXPECT_EQ(packed[5], 0.0);
    }
    // the variadic forms gather the same coordinates
    double x = 0.7, y = 1.2, z = 2.2, v = 0.0, g1 = 0, g2 = 0, g3 = 0;
    int hh = h, two = 2;
    EXPECT_EQ(splevalv(&hh, &x, &y, &z, &v), 1);
    EXPECT_NEAR(v, f(std::vector<double>{x, y, z}), 1e-12);
    EXPECT_EQ(splevalvd(&hh, &two, &x, &y, &z, &v), 1);
    EXPECT_NEAR(v, D1(h, 2, {x, y, z}), 1e-15);
    EXPECT_EQ(splevalvalld(&hh, &x, &y, &z, &g1, &g2, &g3), 1);
    EXPECT_NEAR(g2, v, 1e-15);
    int pair[2] = {3, 2};
    EXPECT_EQ(splevalvd2(&hh, pair, &x, &y, &z, &v), 1);
    EXPECT_NEAR(v, -1.0 + 0.25 * x, 1e-12);
    double p[6];
    EXPECT_EQ(splevalvalld2(&hh, &x, &y, &z, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]), 1);
    EXPECT_NEAR(p[1], 4.0 + 0.25 * z, 1e-12);
    EXPECT_NEAR(p[4], -1.0 + 0.25 * x, 1e-12);
    EXPECT_EQ(p[0], 0.0);
}

TEST_F(NdSplineTest, EndsHoldOrExtrapolate)
{
    Table t({{0.0, 1.0, 2.0}}, [](const auto& x) { return x[0] * x[0]; });  // 0, 1, 4
    const int hold = Linear(t, {2, 2});
    const int extra = Linear(t, {1, 4});
    const int steps = Constant(t, {1, 1});
    std::vector<double> g(1);
    struct Case {
        double x, hold, holdSlope, extra, extraSlope, steps;
    };
    const Case cases[] = {{-1.0, 0.0, 0.0, -1.0, 1.0, 0.0},
                          {0.5, 0.5, 1.0, 0.5, 1.0, 0.0},
                          {2.0, 4.0, 0.0, 4.0, 3.0, 4.0},
                          {3.0, 4.0, 0.0, 7.0, 3.0, 4.0},
                          {1.0, 1.0, 3.0, 1.0, 3.0, 1.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Value(hold, {c.x}), c.hold) << c.x;
        EXPECT_DOUBLE_EQ(D1(hold, 1, {c.x}), c.holdSlope) << c.x;
        int h = hold;
        std::vector<double> x{c.x};
        splevalalld(&h, x.data(), g.data());
        EXPECT_DOUBLE_EQ(g[0], c.holdSlope) << c.x;
        EXPECT_DOUBLE_EQ(Value(extra, {c.x}), c.extra) << c.x;
        EXPECT_DOUBLE_EQ(D1(extra, 1, {c.x}), c.extraSlope) << c.x;
        EXPECT_DOUBLE_EQ(Value(steps, {c.x}), c.steps) << c.x;
        EXPECT_EQ(D1(steps, 1, {c.x}), 0.0);
    }
}

TEST_F(NdSplineTest, InactiveAxesAndReorderingKeepTheCallersOrder)
{
    auto f = [](const auto& x) { return 1.0 + 2.0 * x[0] + 5.0 * x[2] + x[0] * x[2]; };
    Table t({{0.0, 1.0, 2.0}, {7.0}, {0.0, 3.0}}, f);
    const int h = Linear(t, {1, 1, 1, 1, 1, 1});
    ASSERT_GE(h, 0);
    EXPECT_EQ(Record(h).activeDimension, 2);
    const std::vector<double> x{1.5, -100.0, 2.0};
    EXPECT_NEAR(Value(h, x), f(x), 1e-13);
    EXPECT_NEAR(D1(h, 1, x), 2.0 + x[2], 1e-13);
    EXPECT_EQ(D1(h, 2, x), 0.0);
    EXPECT_NEAR(D1(h, 3, x), 5.0 + x[0], 1e-13);
    std::vector<double> packed(6);
    int hh = h;
    splevalalld2(&hh, const_cast<double*>(x.data()), packed.data());
    EXPECT_NEAR(packed[2], 1.0, 1e-13);  // (0,2)
    EXPECT_EQ(packed[1], 0.0);
    EXPECT_EQ(packed[4], 0.0);

    Table u({{0.0, 1.0, 2.0}, {0.0, 3.0}}, [](const auto& x) { return x[0] * x[0] + 3 * x[1] + x[0] * x[1]; });
    int r = Linear(u, {1, 1, 1, 1});
    const double before = Value(r, {1.3, 2.2});
    // on the cell [1, 2] x [0, 3]: d/dx0 = (4 - 1) + x1 = 5.2, d/dx1 = 3 + x0 = 4.3
    EXPECT_NEAR(D1(r, 1, {1.3, 2.2}), 5.2, 1e-13);
    EXPECT_NEAR(D1(r, 2, {1.3, 2.2}), 4.3, 1e-13);
    int swap[2] = {1, 0};
    EXPECT_EQ(splreorder(&r, swap), 1);
    EXPECT_EQ(Record(r).order, (std::vector<int>{1, 0}));
    EXPECT_EQ(Record(r).points, (std::vector<int>{2, 3}));
    EXPECT_DOUBLE_EQ(Value(r, {1.3, 2.2}), before);  // coordinates keep the caller's order
    // a direction names the caller's axis, after the swap as before it
    EXPECT_NEAR(D1(r, 1, {1.3, 2.2}), 5.2, 1e-13);
    EXPECT_NEAR(D1(r, 2, {1.3, 2.2}), 4.3, 1e-13);
    // f = 2 x1 + 10 x2 + x1 x2 x3 over three active axes, reordered (2, 0, 1): each direction
    // and each pair of directions still names the caller's axes
    Table w({{0.0, 1.0}, {0.0, 2.0}, {-1.0, 1.0}},
            [](const auto& x) { return 2.0 * x[0] + 10.0 * x[1] + x[0] * x[1] * x[2]; });
    int q = Linear(w, {1, 1, 1, 1, 1, 1});
    int rotate[3] = {2, 0, 1};
    ASSERT_EQ(splreorder(&q, rotate), 1);
    const std::vector<double> p{0.25, 0.5, 0.75};
    const double gradient[3] = {2.0 + p[1] * p[2], 10.0 + p[0] * p[2], p[0] * p[1]};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(D1(q, k, p), gradient[k - 1], 1e-13) << k;
    struct Pair {
        int directions[2];
        double expected;
    };
    for (const Pair& c : {Pair{{1, 2}, p[2]}, Pair{{2, 3}, p[0]}, Pair{{3, 1}, p[1]}}) {
        int directions[2] = {c.directions[0], c.directions[1]};
        double v = -1.0;
        std::vector<double> at = p;
        ASSERT_EQ(splevald2(&q, directions, at.data(), &v), 1);
        EXPECT_NEAR(v, c.expected, 1e-13) << directions[0] << directions[1];
    }
    int bad[2] = {0, 0};
    ScopedCapture capture;
    EXPECT_EQ(splreorder(&r, bad), 0);
    EXPECT_FALSE(capture.all(stderr).empty());
}

TEST_F(NdSplineTest, SetPointAndTimeAxisMaintenance)
{
    Table t({{0.0, 1.0, 2.0}, {0.0, 1.0}}, [](const auto& x) { return x[0] + x[1]; });
    int h = Linear(t, {1, 1, 1, 1});
    int index[2] = {1, 1};
    double value = 10.0;
    EXPECT_EQ(splsetpt(&h, index, &value), 1);
    EXPECT_DOUBLE_EQ(Value(h, {1.0, 1.0}), 10.0);
    EXPECT_DOUBLE_EQ(Value(h, {1.0, 0.5}), 0.5 * (1.0 + 10.0));
    int outside[2] = {3, 0};
    ScopedCapture capture;
    EXPECT_EQ(splsetpt(&h, outside, &value), 0);
    Table c({{0.0, 1.0}}, [](const auto& x) { return x[0]; });
    int cub = Cubic(c, {1, 1}, {0, 0}, {2, 2});
    capture.clear();
    EXPECT_EQ(splsetpt(&cub, index, &value), 0);
    EXPECT_EQ(capture.all(stderr), "\n\nCall to splsetpt for cubic spline.\n");
    int axis = 2, flag = 1;
    capture.clear();
    EXPECT_EQ(splxtime(&h, &axis, &flag), 0);
    EXPECT_EQ(capture.all(stderr), "\n\nCall to splxtime with invalid axis index 2\n");
    axis = 1;
    EXPECT_EQ(splxtime(&h, &axis, &flag), 1);
    EXPECT_EQ(Record(h).timeAxes[1], 1);
}

// ---- the discontinuity protocol ------------------------------------------------------------

TEST_F(NdSplineTest, LockedEvaluationsKeepTheirIntervalsAndReportOnce)
{
    Table t({{0.0, 1.0, 2.0, 3.0}}, [](const auto& x) { return x[0] * x[0]; });
    const int h = Linear(t, {1, 1}, 1);
    Mode(0);
    EXPECT_DOUBLE_EQ(Value(h, {0.5}), 0.5);
    Mode(2);
    EXPECT_DOUBLE_EQ(Value(h, {1.5}), 1.5);  // interval 0 extrapolated
    EXPECT_EQ(State(), DISCON_LOCATE);
    Mode(1);
    EXPECT_DOUBLE_EQ(Value(h, {1.5}), 1.5);
    EXPECT_EQ(State(), DISCON_NONE);
    Mode(0);
    EXPECT_DOUBLE_EQ(Value(h, {1.5}), 2.5);
    Mode(2);
    EXPECT_DOUBLE_EQ(Value(h, {1.9}), 1.0 + 3.0 * 0.9);
    EXPECT_EQ(State(), DISCON_NONE);

    // without discontinuity handling the interval simply follows the point
    const int free = Linear(t, {1, 1}, 0);
    Mode(0);
    Value(free, {0.5});
    Mode(2);
    EXPECT_DOUBLE_EQ(Value(free, {1.5}), 2.5);
    EXPECT_EQ(State(), DISCON_NONE);

    // cubic splines lock only their second-derivative queries
    const int cub = Cubic(t, {1, 1}, {0, 0}, {2, 2}, 1, 1);
    Mode(0);
    const double inside = D2(cub, 1, 1, {0.5});
    Mode(2);
    Value(cub, {1.5});
    D1(cub, 1, {1.5});
    EXPECT_EQ(State(), DISCON_NONE);
    Mode(0);
    D2(cub, 1, 1, {0.5});
    Mode(2);
    const double lockedCurvature = D2(cub, 1, 1, {1.5});
    EXPECT_EQ(State(), DISCON_LOCATE);
    Mode(0);
    const double curvatureAt1 = D2(cub, 1, 1, {1.0 - 1e-12});
    // the first cell's linear curvature continued: M(1.5) = M(0.5) + (M(1) - M(0.5)) * 2
    EXPECT_NEAR(lockedCurvature, inside + 2.0 * (curvatureAt1 - inside), 1e-9);
}

TEST_F(NdSplineTest, TimeAxesAnnounceTheKnotAsATimeEvent)
{
    Table t({{0.0, 1.0, 2.0}}, [](const auto& x) { return 3.0 * x[0] * x[0]; });
    int h = Linear(t, {1, 1}, 1);
    int axis = 0, flag = 1;
    ASSERT_EQ(splxtime(&h, &axis, &flag), 1);
    Mode(0);
    Value(h, {0.5});
    StartDisconStep(0.5);
    SetEvalTime(1.2);
    Mode(2);
    Value(h, {1.2});
    EXPECT_EQ(State(), DISCON_TIME_EVENT);
    EXPECT_EQ(system_->discon->sharpTime, 1.0);
}

// A time axis of 3 to 30 uneven knots (constant and linear splines, one or two axes), held in
// one interval and evaluated locked in another, announces the first knot the move crossed: the
// end of the held interval moving up, inside the step (knots 0, 1, 2, 3, free at 0.5, locked at
// 2.5: the event at 1, not at 2), its start moving down, ahead of the evaluation time.
TEST_F(NdSplineTest, TimeAxesAnnounceTheFirstKnotCrossed)
{
    system_->requestedTime = 1e300;
    std::mt19937 rng(9404);
    std::uniform_real_distribution<double> gap(0.1, 10.0), unit(0.05, 0.95);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = trial == 0 ? 4 : 3 + trial % 28;
        std::vector<double> knots = {0.0};
        for (int i = 1; i < n; ++i) knots.push_back(trial == 0 ? i : knots.back() + gap(rng));
        const bool twoAxes = trial % 3 == 2;
        std::vector<std::vector<double>> axes = {knots};
        if (twoAxes) axes.push_back({0.0, 1.0});
        // 0, 10, 0, 10, ... at the knots (a straight line would let the creation drop knots)
        Table t(axes, [&knots](const auto& x) {
            return 10.0 * static_cast<double>((std::find(knots.begin(), knots.end(), x[0]) - knots.begin()) % 2);
        });
        int h = trial % 2 ? Constant(t, std::vector<int>(2 * axes.size(), 1), 1)
                          : Linear(t, std::vector<int>(2 * axes.size(), 2), 1);
        ASSERT_GE(h, 0) << n << " " << trial;
        int axis = 0, flag = 1;
        ASSERT_EQ(splxtime(&h, &axis, &flag), 1);
        int from = static_cast<int>(rng() % static_cast<unsigned>(n - 1));
        int to = static_cast<int>(rng() % static_cast<unsigned>(n - 1));
        if (trial == 0) from = 0, to = 2;
        if (to == from) to = from + 1 < n - 1 ? from + 1 : from - 1;
        const auto inside = [&](int k) {
            return knots[size_t(k)] + (trial == 0 ? 0.5 : unit(rng)) * (knots[size_t(k) + 1] - knots[size_t(k)]);
        };
        const double t0 = inside(from), t1 = inside(to);
        Mode(0);
        Value(h, twoAxes ? std::vector<double>{t0, 0.5} : std::vector<double>{t0});
        StartDisconStep(t0);
        SetEvalTime(t1);
        Mode(2);
        Value(h, twoAxes ? std::vector<double>{t1, 0.5} : std::vector<double>{t1});
        if (to > from) {
            EXPECT_EQ(State(), DISCON_TIME_EVENT) << from << " -> " << to;
            EXPECT_EQ(system_->discon->sharpTime, knots[size_t(from) + 1]) << from << " -> " << to;
        } else {
            EXPECT_EQ(GetNextEventTime(), knots[size_t(from)]) << from << " -> " << to;
        }
        Mode(0);
        splfree(&h);
    }
}

TEST_F(NdSplineTest, CyclicAxesRepeatAndHoldTheirPeriodUnderTheLock)
{
    Table t({{0.0, 2.5, 5.0, 10.0}},
            [](const auto& x) { return x[0] == 10.0 ? 1.0 : (x[0] == 2.5 ? 4.0 : (x[0] == 5.0 ? -2.0 : 1.0)); });
    const int h = Linear(t, {3, 3}, 1);
    Mode(0);
    for (double x : {0.0, 1.0, 3.7, 9.99}) {
        EXPECT_NEAR(Value(h, {x + 10.0}), Value(h, {x}), 1e-13) << x;
        EXPECT_NEAR(Value(h, {x - 20.0}), Value(h, {x}), 1e-13) << x;
    }
    Mode(0);
    EXPECT_NEAR(Value(h, {9.0}), -2.0 + 3.0 * 4.0 / 5.0, 1e-13);
    Mode(2);
    // crossing into the next period: the period count and the interval are held, the last
    // interval extrapolated past 10
    const double locked = Value(h, {11.0});
    EXPECT_EQ(State(), DISCON_LOCATE);
    EXPECT_NEAR(locked, -2.0 + 3.0 * (11.0 - 5.0) / 5.0, 1e-13);
}

// A period count of -2 is a real count, not "nothing held": free at -15 (period -2 of the
// axis 0..10), then locked at -4 holds period -2 and reports, exactly as the same move one period
// lower (free at -25, locked at -14) holds period -3 and reports.
TEST_F(NdSplineTest, APeriodCountOfMinusTwoIsHeldLikeAnyOther)
{
    for (bool constant : {false, true}) {
        Table t({{0.0, 2.5, 5.0, 10.0}},
                [](const auto& x) { return x[0] == 2.5 ? 4.0 : (x[0] == 5.0 ? -2.0 : 1.0); });
        const int h = constant ? Constant(t, {2, 2}, 1) : Linear(t, {3, 3}, 1);  // cyclic
        double results[2];
        int states[2];
        for (int lower = 0; lower < 2; ++lower) {
            const double shift = lower ? -10.0 : 0.0;
            Mode(0);
            Value(h, {-15.0 + shift});
            Mode(2);
            results[lower] = Value(h, {-4.0 + shift});
            states[lower] = State();
        }
        SCOPED_TRACE(constant);
        EXPECT_EQ(states[0], DISCON_LOCATE);
        EXPECT_EQ(states[1], DISCON_LOCATE);
        EXPECT_EQ(results[0], results[1]);
        Mode(0);
    }
}

// splsetpt indexes the caller's nodes when the creation pruned the table: x = 0, 1, 2, 3 and
// y = 0, 1, 2, 5 loses the point (1, 1) on the line; setting node 1 to 7 gives 7 at 1 and 2 at 2.
TEST_F(NdSplineTest, SetPointAfterPruningWritesTheCallersNode)
{
    Table t({{0.0, 1.0, 2.0, 3.0}}, [](const auto& x) { return x[0] == 3.0 ? 5.0 : x[0]; });
    const int h = Linear(t, {1, 1});
    ASSERT_EQ(Record(h).points[0], 3);  // pruned
    Mode(0);
    int node = 1;
    double value = 7.0;
    ASSERT_EQ(splsetpt(const_cast<int*>(&h), &node, &value), 1);
    EXPECT_EQ(Value(h, {1.0}), 7.0);
    EXPECT_EQ(Value(h, {2.0}), 2.0);
    EXPECT_EQ(Value(h, {0.5}), 3.5);
    EXPECT_EQ(Value(h, {2.5}), 3.5);
    EXPECT_DOUBLE_EQ(Integral(h, 3.0), 3.5 + 4.5 + 3.5);  // trapezoids over the caller's nodes
    // setting it back onto the line prunes it again, and the caller's nodes are still indexed
    value = 1.0;
    ASSERT_EQ(splsetpt(const_cast<int*>(&h), &node, &value), 1);
    EXPECT_EQ(Record(h).points[0], 3);
    node = 3;
    value = 8.0;
    ASSERT_EQ(splsetpt(const_cast<int*>(&h), &node, &value), 1);
    EXPECT_EQ(Value(h, {3.0}), 8.0);
    EXPECT_EQ(Value(h, {1.0}), 1.0);
    ScopedCapture capture;
    node = 4;
    EXPECT_EQ(splsetpt(const_cast<int*>(&h), &node, &value), 0);
    EXPECT_NE(capture.all(stderr).find("node index 4 outside axis 1"), std::string::npos);
}

// The time mark of an axis and its extrapolation side stay with the axis when the internal
// axes are reordered: a 2-axis linear table over the time t (0, 10, 20) and a signal u (0, 1, 2),
// axis 0 marked as time, answers every move as it does without the reorder. With the marks and
// sides left on the old positions, t crossing its knot was an ordinary discontinuity (state 3 for
// a time event at 10), u crossing its knot a time event in the past, and an unchanged point
// beyond u's end was reported under the lock as leaving the table.
TEST_F(NdSplineTest, TimeMarksAndSidesFollowTheirAxesThroughAReorder)
{
    system_->requestedTime = 1e300;
    Table t({{0.0, 10.0, 20.0}, {0.0, 1.0, 2.0}}, [](const auto& x) { return x[0] * x[0] + 10.0 * x[1] * x[1]; });
    struct Move {
        const char* name;
        std::vector<double> from, to;
        int state;
        double sharpTime;
    };
    const Move moves[] = {
        {"t over its knot", {5.0, 0.5}, {15.0, 0.5}, DISCON_TIME_EVENT, 10.0},
        {"u over its knot", {5.0, 0.5}, {5.0, 1.5}, DISCON_LOCATE, -1.0},
        {"nothing moves", {5.0, 0.5}, {5.0, 0.5}, DISCON_NONE, -1.0},
    };
    for (const bool reorder : {false, true})
        for (const Move& m : moves) {
            SCOPED_TRACE(testing::Message() << m.name << (reorder ? " reordered" : ""));
            int h = Linear(t, {1, 1, 1, 1}, 1);
            int axis = 0, flag = 1, order[2] = {1, 0};
            ASSERT_EQ(splxtime(&h, &axis, &flag), 1);
            if (reorder) {
                ASSERT_EQ(splreorder(&h, order), 1);
            }
            Mode(0);
            Value(h, m.from);
            StartDisconStep(m.from[0]);
            SetEvalTime(m.to[0]);
            Mode(2);
            Value(h, m.to);
            EXPECT_EQ(State(), m.state);
            if (m.sharpTime >= 0.0) {
                EXPECT_EQ(system_->discon->sharpTime, m.sharpTime);
            }
            Mode(0);
            // the extrapolation side of u, found free before the reorder, held under the lock
            std::vector<double> beyond{5.0, 2.5};
            EXPECT_EQ(splextrapol(&h, beyond.data()), 1);
            if (reorder) {
                ASSERT_EQ(splreorder(&h, order), 1);  // back to the created order
            }
            Mode(2);
            EXPECT_EQ(splextrapol(&h, beyond.data()), 0);
            EXPECT_EQ(State(), DISCON_NONE);
            Mode(0);
            splfree(&h);
        }
}

TEST_F(NdSplineTest, ExtrapolationTestSeesTheTableLeftOnce)
{
    Table t({{0.0, 1.0}, {0.0, 2.0}}, [](const auto& x) { return x[0] + x[1]; });
    int h = Linear(t, {1, 1, 1, 1});
    Mode(0);
    std::vector<double> x{0.5, 1.0};
    EXPECT_EQ(splextrapol(&h, x.data()), 0);
    x[1] = 3.0;
    EXPECT_EQ(splextrapol(&h, x.data()), 1);
    EXPECT_EQ(splextrapol(&h, x.data()), 0);
    Mode(2);
    x[1] = 1.0;  // back inside while locked: reported, sides kept
    EXPECT_EQ(splextrapol(&h, x.data()), 0);
    EXPECT_EQ(State(), DISCON_LOCATE);
    Mode(0);
    x[0] = -1.0;
    EXPECT_EQ(splextrapol(&h, x.data()), 1);
}

// A cyclic axis folds every finite input into its period, so splextrapol never finds the point
// out of the table on it, for every kind (stairs, linear, cubic) and with the cyclic axis first,
// last or in the middle of up to three axes; the ordinary axes keep their test, and an infinite
// input, which no period folds, still leaves a cyclic axis. Under the lock nothing is reported
// for a cyclic input far outside the knots. (A cyclic input past the last knot was reported as
// leaving the table, and the table source stopped the run on it.)
TEST_F(NdSplineTest, ACyclicAxisIsNeverLeft)
{
    const double period = 4.0;
    for (int dimension = 1; dimension <= 3; ++dimension)
        for (int cyclicAxis = 0; cyclicAxis < dimension; ++cyclicAxis)
            for (int kind = 0; kind < 3; ++kind) {
                SCOPED_TRACE(testing::Message() << "dimension " << dimension << " cyclic axis " << cyclicAxis
                                                << " kind " << kind);
                std::vector<std::vector<double>> axes;
                for (int j = 0; j < dimension; ++j)
                    axes.push_back(j == cyclicAxis ? std::vector<double>{0.0, 1.0, 2.5, 4.0}
                                                   : std::vector<double>{-1.0, 0.0, 2.0});
                Table t(axes, [&](const auto& x) {
                    // the period's two ends take the same value exactly, as a cyclic axis requires
                    const double u = x[static_cast<size_t>(cyclicAxis)];
                    double v = std::cos(2.0 * M_PI * (u == period ? 0.0 : u) / period);
                    for (int j = 0; j < dimension; ++j)
                        if (j != cyclicAxis) v += 0.5 * x[static_cast<size_t>(j)];
                    return v;
                });
                std::vector<int> codes;
                for (int j = 0; j < dimension; ++j) {
                    const int cyclic = kind == 0 ? 2 : 3;  // stairs: code 2 is cyclic (3 internally)
                    codes.push_back(j == cyclicAxis ? cyclic : 1);
                    codes.push_back(j == cyclicAxis ? cyclic : 1);
                }
                int h = -1;
                if (kind == 0) h = Constant(t, codes);
                if (kind == 1) h = Linear(t, codes);
                if (kind == 2) {
                    const std::vector<double> bounds(codes.size(), 0.0);
                    h = Cubic(t, codes, bounds, std::vector<int>(codes.size(), 1));
                }
                ASSERT_GE(h, 0);
                Mode(0);
                std::vector<double> x(static_cast<size_t>(dimension), 0.5);
                double& c = x[static_cast<size_t>(cyclicAxis)];
                for (double v : {0.3, 4.0, 4.5, 300.5, -0.1, -7.9, 1e12, -1e12, 4.0 + 1e-12, -DBL_MAX, DBL_MAX}) {
                    c = v;
                    EXPECT_EQ(splextrapol(&h, x.data()), 0) << v;
                    double value = std::nan("");
                    ASSERT_EQ(spleval(&h, x.data(), &value), 1);
                    if (std::fabs(v) < 1e3) {
                        // the same as one period folded by hand
                        std::vector<double> folded = x;
                        folded[static_cast<size_t>(cyclicAxis)] = v - period * std::floor(v / period);
                        EXPECT_NEAR(value, Value(h, folded), 1e-12) << v;
                    }
                }
                if (dimension > 1) {
                    // an ordinary axis is still left once, whatever the cyclic input
                    const size_t other = cyclicAxis == 0 ? 1 : 0;
                    c = 300.5;
                    x[other] = 2.5;
                    EXPECT_EQ(splextrapol(&h, x.data()), 1);
                    EXPECT_EQ(splextrapol(&h, x.data()), 0);
                    x[other] = 0.5;
                    EXPECT_EQ(splextrapol(&h, x.data()), 0);
                }
                for (double v : {HUGE_VAL, -HUGE_VAL}) {
                    c = 1.0;
                    EXPECT_EQ(splextrapol(&h, x.data()), 0);
                    c = v;
                    EXPECT_EQ(splextrapol(&h, x.data()), 1) << v;
                }
                c = 1.0;
                EXPECT_EQ(splextrapol(&h, x.data()), 0);
                Mode(2);
                for (double v : {4.5, -3.0, 1e9}) {
                    c = v;
                    EXPECT_EQ(splextrapol(&h, x.data()), 0) << v;
                    EXPECT_EQ(State(), DISCON_NONE) << v;
                }
                Mode(0);
                splfree(&h);
            }
}

TEST_F(NdSplineTest, PrunedStairsTablesKeepTheirSpan)
{
    // a stairs table whose last values repeat, and a constant column: pruning must not move
    // the end of the table, so only abscissas beyond the caller's last one are out of it
    struct Case {
        std::vector<double> y;
        double inside, beyond;
    };
    for (const Case& c : {Case{{1, 2, 2}, 15.0, 20.5}, Case{{5, 5, 5}, 10.0, 21.0}, Case{{1, 1, 2, 2, 2}, 35.0, 40.5}}) {
        std::vector<double> x;
        for (size_t i = 0; i < c.y.size(); ++i) x.push_back(10.0 * static_cast<double>(i));
        const std::vector<double> y = c.y;
        Table t({x}, [&](const auto& p) { return y[static_cast<size_t>(p[0] / 10.0)]; });
        int h = Constant(t, {1, 1});
        ASSERT_GE(h, 0);
        Mode(0);
        EXPECT_EQ(Record(h).axes[0].back(), x.back());
        std::vector<double> q{c.inside};
        EXPECT_EQ(splextrapol(&h, q.data()), 0) << c.inside;
        q[0] = x.back();
        EXPECT_EQ(splextrapol(&h, q.data()), 0) << x.back();
        EXPECT_EQ(Value(h, {x.back()}), y.back());
        q[0] = c.beyond;
        EXPECT_EQ(splextrapol(&h, q.data()), 1) << c.beyond;
    }
}

// ---- integrals ------------------------------------------------------------------------------

TEST_F(NdSplineTest, IntegralsOfOneAxisTables)
{
    Table t({{0.0, 1.0, 2.0}}, [](const auto& x) { return x[0] == 2.0 ? 3.0 : 1.0; });
    const int h = Linear(t, {1, 2});
    EXPECT_DOUBLE_EQ(Integral(h, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(Integral(h, 2.0), 3.0);
    EXPECT_DOUBLE_EQ(Integral(h, 2.5), 3.0 + 3.0 * 0.5);

    // against quadrature of the spline's own values, for a table that starts left of 0
    Table u({{-1.5, -0.2, 0.7, 1.1, 3.0}}, [](const auto& x) { return std::cos(x[0]) + 0.1 * x[0]; });
    for (auto [codes, constant] :
         {std::pair{std::vector<int>{1, 1}, false}, {std::vector<int>{2, 2}, false}, {std::vector<int>{1, 1}, true}}) {
        const int s = constant ? Constant(u, codes) : Linear(u, codes);
        EXPECT_NEAR(Integral(s, 0.0), 0.0, 1e-14);
        for (double b : {-2.5, -1.0, 0.4, 1.1, 2.9, 4.0}) {
            const int steps = 200000;
            double q = 0.0;
            for (int i = 0; i < steps; ++i) {
                const double p = b * (i + 0.5) / steps;  // midpoint rule from 0 to b
                q += Value(s, {p}) * b / steps;
            }
            EXPECT_NEAR(Integral(s, b), q, constant ? 1e-4 : 1e-7) << "b=" << b << " constant " << constant;
        }
    }
    Table two({{0.0, 1.0}, {0.0, 1.0}}, [](const auto& x) { return x[0]; });
    int h2 = Linear(two, {1, 1, 1, 1});
    Table cub({{0.0, 1.0, 2.0}}, [](const auto& x) { return x[0]; });
    int hc = Cubic(cub, {1, 1}, {0, 0}, {2, 2});
    ScopedCapture capture;
    double x[2] = {0.5, 0.5}, v;
    EXPECT_EQ(splevali(&h2, x, &v), 0);
    EXPECT_EQ(splevali(&hc, x, &v), 0);
    EXPECT_EQ(capture.all(stderr),
              "\n\nCall to splevali with spline of dimension greater than 1.\n\n\nCall to "
              "splevali for cubic spline.\n");
}

// The integral runs from 0 whatever the ends: extrapolated (codes 1 and 4), held (2) or cyclic
// (3). The expected values are the integrals from 0 of the piecewise spline, worked by hand.
TEST_F(NdSplineTest, IntegralsStartAtZeroWhateverTheEnds)
{
    struct Case {
        const char* name;
        std::vector<double> axis, values;
        std::vector<int> codes;  // as the caller gives them
        bool constant;
        std::vector<std::pair<double, double>> integrals;  // (x, integral from 0 to x)
    };
    const std::vector<double> axis = {1, 2, 3};
    const Case cases[] = {
        // s(t) = t up to 2, then 2t - 2: I = x^2/2 up to 2, then x^2 - 2x + 2.
        {"linear, code 4", axis, {1, 2, 4}, {4, 4}, false, {{0, 0}, {-1, 0.5}, {1, 0.5}, {2, 2}, {3, 5}, {4, 10}}},
        {"linear, code 1", axis, {1, 2, 4}, {1, 1}, false, {{0, 0}, {-1, 0.5}, {1, 0.5}, {3, 5}, {4, 10}}},
        // s(t) = 1 below 1, 4 above 3.
        {"linear, code 2", axis, {1, 2, 4}, {2, 2}, false, {{0, 0}, {-1, -1}, {1, 1}, {2, 2.5}, {3, 5.5}, {4, 9.5}}},
        // A table left of 0: s(t) = -t from -2 on, -2t - 2 below.
        {"linear, left of 0, code 4",
         {-3, -2, -1},
         {4, 2, 1},
         {4, 4},
         false,
         {{0, 0}, {1, -0.5}, {-1, -0.5}, {-2, -2}, {-3, -5}}},
        {"linear, left of 0, code 2", {-3, -2, -1}, {4, 2, 1}, {2, 2}, false, {{0, 0}, {1, 1}, {-1, -1}, {-2, -2.5}}},
        // Period 2: s(t) = 1 - t on [0, 1], t + 1 on [-1, 0]; one period integrates to 1.
        {"linear, cyclic",
         axis,
         {0, 1, 0},
         {3, 3},
         false,
         {{0, 0}, {0.5, 0.375}, {1, 0.5}, {2, 1}, {3, 1.5}, {5, 2.5}, {-0.5, -0.375}}},
        // Period 2: 7 on [0, 1), 5 on [1, 2), 7 on [2, 3), 5 on [-1, 0).
        {"constant, cyclic",
         axis,
         {5, 7, 5},
         {2, 2},
         true,
         {{0, 0}, {0.5, 3.5}, {1, 7}, {2, 12}, {3, 19}, {4, 24}, {-0.5, -2.5}}},
        // Held: 5 below 2, 7 on [2, 3), 5 from 3 on.
        {"constant, held", axis, {5, 7, 5}, {1, 1}, true, {{0, 0}, {-1, -5}, {1, 5}, {2, 10}, {3, 17}, {4, 22}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> values = c.values;
        Table t({c.axis}, [&](const auto& x) {
            for (size_t i = 0; i < c.axis.size(); ++i)
                if (c.axis[i] == x[0]) return values[i];
            return std::nan("");
        });
        const int h = c.constant ? Constant(t, c.codes) : Linear(t, c.codes);
        ASSERT_GE(h, 0);
        for (auto [x, integral] : c.integrals) EXPECT_NEAR(Integral(h, x), integral, 1e-12) << "x=" << x;
    }
}

// ---- cubic ------------------------------------------------------------------------------------

TEST_F(NdSplineTest, OneAxisCubicAgreesWithTheMomentFormOfTheCubicSpline)
{
    // the N-dimensional construction works with slopes, the one-axis cubic spline with
    // curvatures: two independent routes to the same natural and clamped splines
    std::vector<double> xs{0.0, 0.7, 1.5, 2.2, 3.0, 4.1};
    Table t({xs}, [](const auto& x) { return std::sin(x[0]) + 0.3 * x[0]; });
    struct Case {
        int code;
        double lower, upper;
    };
    for (const Case& c : {Case{1, 0.0, 0.0}, Case{2, 0.5, -1.0}}) {
        const int nd = Cubic(t, {c.code, c.code}, {c.lower, c.upper}, {2, 2});
        int n = static_cast<int>(xs.size()), type = c.code, ext = 2;
        double lo = c.lower, hi = c.upper;
        std::vector<double> ys = t.values;
        int one = splinit_(&n, xs.data(), ys.data(), &type, &lo, &type, &hi, &ext, &ext);
        int held = -2;
        for (double x = -0.5; x <= 4.6; x += 0.0625) {
            double p = x;
            EXPECT_NEAR(Value(nd, {x}), getspl(&one, &p), 1e-12) << x;
            EXPECT_NEAR(D1(nd, 1, {x}), getspd(&one, &p), 1e-11) << x;
            EXPECT_NEAR(D2(nd, 1, 1, {x}), getsp2(&one, &p, &held), 1e-10) << x;
        }
    }
}

// A spline of given slopes is the cubic Hermite interpolant: a cubic is reproduced with its
// derivative (closed form), inside and beyond the ends under cubic extrapolation. Slopes that are
// not finite, and finite data whose pieces overflow, are refused as table data that are not
// finite are: both were taken, answering NaN or inf between finite knots.
TEST_F(NdSplineTest, SplinesOfGivenSlopesAreHermitePiecesOfFiniteData)
{
    std::vector<double> xs{-2.0, -0.5, 0.0, 1.3, 2.0, 4.0}, ys, slopes;
    for (double x : xs) {
        ys.push_back(x * x * x - 2.0 * x);
        slopes.push_back(3.0 * x * x - 2.0);
    }
    const int n = static_cast<int>(xs.size());
    const int h = zyr::numerics::HermiteSplineOfSlopes(n, xs.data(), ys.data(), slopes.data(), 2, 2);
    ASSERT_GE(h, 0);
    for (double x : {-3.0, -1.0, 0.7, 1.3, 3.9, 5.0}) {
        EXPECT_NEAR(Value(h, {x}), x * x * x - 2.0 * x, 1e-11) << x;
        EXPECT_NEAR(D1(h, 1, {x}), 3.0 * x * x - 2.0, 1e-10) << x;
    }
    const double big = 0.9 * DBL_MAX;
    struct Case {
        const char* name;
        std::vector<double> y, slopes;
        std::string text;
    };
    const Case cases[] = {
        {"NaN slope",
         {0, 1, 2},
         {1, std::nan(""), 1},
         "\n\nNaN or Inf found in slope data.\nPlease check item 2 of slope array.\n\n"},
        {"inf slope",
         {0, 1, 2},
         {1, 1, -INFINITY},
         "\n\nNaN or Inf found in slope data.\nPlease check item 3 of slope array.\n\n"},
        {"overflowing pieces",
         {-big, big, -big},
         {big, big, big},
         "\n\nThe pieces of a spline of given slopes overflow (values or slopes too large).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x{0.0, 1.0, 2.0}, y = c.y, d = c.slopes;
        ScopedCapture capture;
        EXPECT_EQ(zyr::numerics::HermiteSplineOfSlopes(3, x.data(), y.data(), d.data(), 1, 1), -1);
        EXPECT_EQ(capture.all(stderr), c.text);
    }
}

TEST_F(NdSplineTest, BicubicReproducesFunctionsItCanRepresent)
{
    // linear in x times a cubic in y with zero end slopes: every method-1 construction step is
    // exact for it, so values and derivatives match everywhere
    auto p = [](double y) { return 2 * y * y * y - 3 * y * y; };
    auto dp = [](double y) { return 6 * y * y - 6 * y; };
    auto f = [&](const auto& x) { return (1.0 + 2.0 * x[0]) * p(x[1]); };
    Table t({{0.0, 1.0, 2.5}, {0.0, 0.3, 0.55, 1.0}}, f);
    const int h = Cubic(t, {1, 1, 2, 2}, {0, 0, 0, 0}, {2, 2, 2, 2});
    ASSERT_GE(h, 0);
    for (double x : {0.0, 0.4, 1.7, 2.5})
        for (double y : {0.0, 0.1, 0.5, 0.9}) {
            const std::vector<double> pt{x, y};
            EXPECT_NEAR(Value(h, pt), f(pt), 1e-12);
            EXPECT_NEAR(D1(h, 1, pt), 2.0 * p(y), 1e-11);
            EXPECT_NEAR(D1(h, 2, pt), (1.0 + 2.0 * x) * dp(y), 1e-11);
            EXPECT_NEAR(D2(h, 1, 2, pt), 2.0 * dp(y), 1e-10);
            EXPECT_NEAR(D2(h, 2, 2, pt), (1.0 + 2.0 * x) * (12 * y - 6), 1e-9);
            EXPECT_NEAR(D2(h, 1, 1, pt), 0.0, 1e-10);
        }
}

TEST_F(NdSplineTest, CubicDerivativesMatchFiniteDifferencesForEveryMethod)
{
    auto f = [](const auto& x) { return std::exp(-x[0]) * std::cos(2 * x[1]) + x[2] * x[0]; };
    Table t({{0.0, 0.4, 1.0, 1.3, 2.0}, {-1.0, -0.2, 0.5, 1.0}, {0.0, 1.0, 2.0}}, f);
    for (int method = 1; method <= 4; ++method) {
        const int h = Cubic(t, {1, 1, 4, 4, 2, 2}, {0, 0, 0, 0, 0.5, 0.5}, {2, 2, 2, 2, 2, 2}, method);
        ASSERT_GE(h, 0) << method;
        // knots are reproduced
        for (size_t i = 0; i < t.axes[0].size(); ++i)
            EXPECT_NEAR(Value(h, {t.axes[0][i], 0.5, 1.0}), f(std::vector<double>{t.axes[0][i], 0.5, 1.0}), 1e-12);
        std::vector<double> g(3), packed(6);
        for (std::vector<double> x : {std::vector<double>{0.2, 0.1, 0.5}, {1.7, -0.7, 1.6}, {1.1, 0.9, 0.1}}) {
            int hh = h;
            splevalalld(&hh, x.data(), g.data());
            splevalalld2(&hh, x.data(), packed.data());
            const double e = 1e-6;
            for (int k = 0; k < 3; ++k) {
                std::vector<double> lo = x, hi = x;
                lo[k] -= e;
                hi[k] += e;
                EXPECT_NEAR(g[k], (Value(h, hi) - Value(h, lo)) / (2 * e), 1e-6) << method << " axis " << k;
                EXPECT_NEAR(D1(h, k + 1, x), g[k], 1e-15);
                for (int l = k; l < 3; ++l) {
                    std::vector<double> gl(3), gh(3);
                    splevalalld(&hh, lo.data(), gl.data());
                    splevalalld(&hh, hi.data(), gh.data());
                    const int idx = k * 3 - k * (k - 1) / 2 + (l - k);
                    EXPECT_NEAR(packed[idx], (gh[l] - gl[l]) / (2 * e), 1e-5) << method << " " << k << l;
                    EXPECT_NEAR(D2(h, l + 1, k + 1, x), packed[idx], 1e-15);
                }
            }
        }
    }
}

TEST_F(NdSplineTest, CyclicCubicAxesWrapSmoothly)
{
    const double period = 2.0 * M_PI;
    Table t({Grid(0.0, period, 13), {0.0, 1.0, 2.0}}, [](const auto& x) { return std::sin(x[0]) * (1.0 + x[1]); });
    // the end values of sin over one period are equal only up to rounding: make them exact
    for (size_t j = 0; j < 3; ++j) t.values[j * 13 + 12] = t.values[j * 13];
    const int h = Cubic(t, {3, 3, 1, 1}, {0, 0, 0, 0}, {2, 2, 2, 2});
    ASSERT_GE(h, 0);
    for (double x : {0.0, 0.3, 3.0, 6.2}) {
        EXPECT_NEAR(Value(h, {x + period, 1.0}), Value(h, {x, 1.0}), 1e-12);
        EXPECT_NEAR(Value(h, {x - 2 * period, 1.5}), Value(h, {x, 1.5}), 1e-12);
        EXPECT_NEAR(Value(h, {x, 1.0}), 2.0 * std::sin(x), 2e-3);
    }
    // slope and curvature continue across the seam
    EXPECT_NEAR(D1(h, 1, {1e-9, 1.0}), D1(h, 1, {period - 1e-9, 1.0}), 1e-6);
    EXPECT_NEAR(D2(h, 1, 1, {1e-9, 1.0}), D2(h, 1, 1, {period - 1e-9, 1.0}), 1e-5);
}

TEST_F(NdSplineTest, CubicLinearExtrapolationFollowsTheEndSlope)
{
    Table t({{0.0, 1.0, 2.0, 3.0}}, [](const auto& x) { return std::sin(x[0]); });
    const int h = Cubic(t, {1, 1}, {0, 0}, {2, 1});
    const double slope = D1(h, 1, {3.0});
    const double end = Value(h, {3.0});
    for (double x : {3.5, 5.0}) {
        EXPECT_NEAR(Value(h, {x}), end + slope * (x - 3.0), 1e-13);
        EXPECT_NEAR(D1(h, 1, {x}), slope, 1e-13);
        EXPECT_EQ(D2(h, 1, 1, {x}), 0.0);
    }
    // the cubic end continues its polynomial
    EXPECT_GT(std::fabs(Value(h, {-1.0}) - (Value(h, {0.0}) - D1(h, 1, {0.0}))), 1e-3);
}

// The first derivative along `direction` differentiated along `along` by the five-point
// central quotient, exact for the polynomials of degree 4 that a cell's derivative is along any
// axis (cubic inside, linear beyond a linearly extrapolated end), to rounding: the independent
// second derivative of what splevald evaluates.
double QuotientOfD1(int h, int direction, int along, std::vector<double> x, double step)
{
    auto at = [&](double k) {
        std::vector<double> y = x;
        y[static_cast<size_t>(along - 1)] += k * step;
        return D1(h, direction, y);
    };
    return (-at(2.0) + 8.0 * at(1.0) - 8.0 * at(-1.0) + at(-2.0)) / (12.0 * step);
}

// The second derivatives of a cubic spline are those of the function it evaluates, also where
// coordinates lie beyond the table: f_jm(c) + f_jmk(c) delta_k for every linearly extrapolated
// axis k outside the pair (splevald2 dropped that term, so that beyond the x axis d2/dy2 was the
// clamped point's 6.02 for 6.78, d2/dx2 beyond the y axis -1.53 for -1.76, and 0 for -0.62 where
// f vanishes along the end x = 0). Over one
// to four axes, every extrapolation mode at each end (1 linear, 2 cubic), every pair of axes and
// points inside, below and above each axis, against difference quotients of splevald; splevald2,
// splevalvd2, splevalalld2 and splevalvalld2 agree.
TEST_F(NdSplineTest, CubicSecondDerivativesBeyondTheTableAreThoseOfTheValue)
{
    Mode(0);
    {
        // the report's table: natural ends, linear extrapolation at every end
        Table t({{0.0, 0.4, 1.1, 1.5, 2.3, 3.0}, {-1.0, -0.2, 0.5, 1.7, 2.0}},
                [](const auto& x) { return std::sin(x[0]) * std::exp(0.3 * x[1]) + x[0] * x[1] * x[1]; });
        const int h = Cubic(t, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1});
        ASSERT_GE(h, 0);
        const struct {
            double x, y;
            int a, b;
            double quotient;  // the report's difference quotient of splevald
        } cases[] = {{3.4, 1.0, 2, 2, 6.7777}, {1.0, 2.5, 1, 1, -1.7576}, {-0.3, 0.9, 2, 2, -0.6245}};
        for (const auto& c : cases) {
            const std::vector<double> x{c.x, c.y};
            const double d2 = D2(h, c.a, c.b, x);
            EXPECT_NEAR(d2, QuotientOfD1(h, c.a, c.b, x, 1e-3), 1e-9) << c.x << " " << c.y;
            EXPECT_NEAR(d2, QuotientOfD1(h, c.b, c.a, x, 1e-3), 1e-9) << c.x << " " << c.y;
            EXPECT_NEAR(d2, c.quotient, 1e-4) << c.x << " " << c.y;
        }
    }
    const std::vector<double> knots{-1.0, -0.2, 0.5, 1.7, 2.0};
    for (int d = 1; d <= 4; ++d)
        for (int pattern = 0; pattern < 4; ++pattern) {
            SCOPED_TRACE(testing::Message() << "axes " << d << " modes pattern " << pattern);
            std::vector<std::vector<double>> axes(static_cast<size_t>(d), knots);
            Table t(axes, [&](const auto& x) {
                double v = 1.0;
                for (int j = 0; j < d; ++j)
                    v *= std::sin(0.7 * x[static_cast<size_t>(j)] + 0.3 * j) + 0.2 * x[static_cast<size_t>(j)];
                return v + x[0] * x[0] * x[static_cast<size_t>(d - 1)] + std::exp(0.3 * x[static_cast<size_t>(d - 1)]);
            });
            // pattern 0: linear at every end, 1: cubic at every end, 2 and 3: mixed by axis and end
            std::vector<int> modes;
            for (int j = 0; j < d; ++j) {
                const bool lowerLinear = pattern == 0 || (pattern == 2 && j % 2 == 0) || (pattern == 3 && j % 2 == 1);
                const bool upperLinear = pattern == 0 || (pattern == 2 && j % 2 == 1) || (pattern == 3 && j % 2 == 0);
                modes.push_back(lowerLinear ? 1 : 2);
                modes.push_back(upperLinear ? 1 : 2);
            }
            int h = Cubic(t, std::vector<int>(2 * static_cast<size_t>(d), 1),
                                std::vector<double>(2 * static_cast<size_t>(d), 0.0), modes);
            ASSERT_GE(h, 0);
            const double places[3] = {0.9, -1.6, 2.45};  // inside a cell, below, above
            int combinations = 1;
            for (int j = 0; j < d; ++j) combinations *= 3;
            for (int c = 0; c < combinations; ++c) {
                std::vector<double> x;
                for (int j = 0, rest = c; j < d; ++j, rest /= 3) x.push_back(places[rest % 3] + 0.01 * j);
                std::vector<double> packed(static_cast<size_t>(d * (d + 1) / 2), std::nan(""));
                ASSERT_EQ(splevalalld2(&h, x.data(), packed.data()), 1);
                int k = 0;
                for (int a = 1; a <= d; ++a)
                    for (int b = a; b <= d; ++b, ++k) {
                        const double d2 = D2(h, a, b, x);
                        const double quotient = QuotientOfD1(h, a, b, x, 1e-3);
                        EXPECT_NEAR(d2, quotient, 1e-8 * (1.0 + std::fabs(quotient)))
                            << "pair " << a << b << " point " << c;
                        EXPECT_EQ(D2(h, b, a, x), d2);
                        EXPECT_EQ(packed[static_cast<size_t>(k)], d2);
                    }
            }
            if (d == 2) {
                double x0 = 2.45, x1 = 0.9, v = std::nan("");
                int directions[2] = {2, 2};
                ASSERT_EQ(splevalvd2(&h, directions, &x0, &x1, &v), 1);
                EXPECT_EQ(v, D2(h, 2, 2, {x0, x1}));
                double p00 = 0, p01 = 0, p11 = std::nan("");
                ASSERT_EQ(splevalvalld2(&h, &x0, &x1, &p00, &p01, &p11), 1);
                EXPECT_EQ(p11, v);
            }
            splfree(&h);
        }
}

// A linear spline's mixed second derivative is that of the multilinear function it evaluates
// beyond the table too (extrapolated ends, code 1) and 0 along a held end (code 2).
TEST_F(NdSplineTest, LinearSecondDerivativesBeyondTheTableAreThoseOfTheValue)
{
    Mode(0);
    const std::vector<double> knots{-1.0, -0.2, 0.5, 1.7, 2.0};
    for (int d = 2; d <= 3; ++d)
        for (int code : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "axes " << d << " code " << code);
            Table t(std::vector<std::vector<double>>(static_cast<size_t>(d), knots), [&](const auto& x) {
                double v = 0.0;
                for (int j = 0; j < d; ++j) v += std::sin(1.3 * x[static_cast<size_t>(j)] + j) * x[0];
                return v + x[0] * x[1] * x[static_cast<size_t>(d - 1)];
            });
            int h = Linear(t, std::vector<int>(2 * static_cast<size_t>(d), code));
            ASSERT_GE(h, 0);
            const double places[3] = {0.9, -1.6, 2.45};
            int combinations = 1;
            for (int j = 0; j < d; ++j) combinations *= 3;
            for (int c = 0; c < combinations; ++c) {
                std::vector<double> x;
                for (int j = 0, rest = c; j < d; ++j, rest /= 3) x.push_back(places[rest % 3] + 0.01 * j);
                for (int a = 1; a <= d; ++a)
                    for (int b = a + 1; b <= d; ++b) {
                        const double quotient = QuotientOfD1(h, a, b, x, 1e-3);
                        EXPECT_NEAR(D2(h, a, b, x), quotient, 1e-9 * (1.0 + std::fabs(quotient)))
                            << "pair " << a << b << " point " << c;
                    }
            }
            splfree(&h);
        }
}

// Ends whose codes ask for no slope (no code 2) need no array of end slopes at all.
TEST_F(NdSplineTest, CubicEndSlopesAreReadOnlyForCodeTwo)
{
    Table t({{0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 2.0}}, [](const auto& x) { return 3.0 * x[0] - x[1]; });
    int method = 1, d = 2, discontinuity = 0;
    std::vector<int> codes{1, 4, 1, 1}, modes{2, 2, 2, 2};
    const int h = zyrsplinitnd(&method, &d, t.points.data(), t.pointers.data(), t.values.data(), codes.data(),
                               nullptr, modes.data(), &discontinuity);
    ASSERT_GE(h, 0);
    EXPECT_NEAR(Value(h, {1.5, 0.5}), 4.0, 1e-12);  // a plane is reproduced by every end condition
    // where a code is 2 its slope is read, the other entries are not looked at
    std::vector<double> slopes{std::nan(""), 3.0, std::nan(""), std::nan("")};
    codes = {1, 2, 1, 1};
    const int g = zyrsplinitnd(&method, &d, t.points.data(), t.pointers.data(), t.values.data(), codes.data(),
                               slopes.data(), modes.data(), &discontinuity);
    ASSERT_GE(g, 0);
    EXPECT_NEAR(Value(g, {2.5, 1.5}), 6.0, 1e-12);
    EXPECT_NEAR(D1(g, 1, {2.5, 1.5}), 3.0, 1e-12);
}

TEST_F(NdSplineTest, DerivativeQueriesCheckTheirDirections)
{
    Table t({{0.0, 1.0}, {0.0, 1.0}}, [](const auto& x) { return x[0] * x[1]; });
    int h = Linear(t, {1, 1, 1, 1});
    ScopedCapture capture;
    double x[2] = {0.5, 0.5}, v;
    int bad = 3, pair[2] = {1, 0};
    EXPECT_EQ(splevald(&h, &bad, x, &v), 0);
    EXPECT_EQ(splevald2(&h, pair, x, &v), 0);
    pair[0] = 0;
    EXPECT_EQ(splevald2(&h, pair, x, &v), 0);
    EXPECT_EQ(capture.all(stderr),
              "\n\nCall to splevald with invalid direction 3\n\n\nCall to splevald2 with invalid "
              "second direction : 0\n\n\nCall to splevald2 with invalid first direction : 0\n");
    // a constant spline has no slope anywhere
    int c = Constant(t, {1, 1, 1, 1});
    int one = 1;
    v = 9.0;
    EXPECT_EQ(splevald(&c, &one, x, &v), 1);
    EXPECT_EQ(v, 0.0);
}

}  // namespace
