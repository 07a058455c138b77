// Linear splines: creation rules, evaluation with end rules, integrals, release, and the
// held-interval protocol in the three discontinuity modes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/linear_spline.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "tests/numerics/support/periodic_reference.h"
#include "tests/numerics/support/spline_reference.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::numerics::GetLinearSplineView;
using zyr::numerics::LinearSplineView;

class LinearSplineTest : public ::testing::Test {
protected:
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;

    int Create(const std::vector<double>& x, const std::vector<double>& y, int lower = 1, int upper = 1)
    {
        const int n = static_cast<int>(x.size());
        return CreateLinearSplineSpace(&n, x.data(), y.data(), &lower, &upper);
    }
    void SetMode(int mode) { SetDisconModeAndState(&mode); }
    double Value(int h, double x, int sw = 0) { return getlspl_(&h, &x, &sw); }
    double Slope(int h, double x, int sw = 0) { return getlspd_(&h, &x, &sw); }
    double Integral(int h, double x, int sw = 0) { return getlspi_(&h, &x, &sw); }
    std::vector<double> Xs(int h)
    {
        LinearSplineView v{};
        EXPECT_TRUE(GetLinearSplineView(h, &v));
        return std::vector<double>(v.x, v.x + v.n);
    }
    std::vector<double> Ys(int h)
    {
        LinearSplineView v{};
        EXPECT_TRUE(GetLinearSplineView(h, &v));
        return std::vector<double>(v.y, v.y + v.n);
    }
};

TEST_F(LinearSplineTest, RedundantPointsAreDroppedAndDecreasingDataReversed)
{
    const int flat = Create({0, 1, 2, 3}, {1, 1, 1, 2});
    EXPECT_EQ(Xs(flat), (std::vector<double>{0, 2, 3}));
    EXPECT_EQ(Ys(flat), (std::vector<double>{1, 1, 2}));
    const int collinear = Create({0, 1, 2, 3}, {0, 1, 2, 5});
    EXPECT_EQ(Xs(collinear), (std::vector<double>{0, 2, 3}));
    EXPECT_EQ(Ys(collinear), (std::vector<double>{0, 2, 5}));
    const int reversed = Create({3, 2, 1}, {30, 10, 20});
    EXPECT_EQ(Xs(reversed), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Ys(reversed), (std::vector<double>{20, 10, 30}));
}

TEST_F(LinearSplineTest, CreationErrorsTable)
{
    const struct {
        std::vector<double> x, y;
        int lower, upper;
        const char* text;
    } cases[] = {
        {{}, {}, 1, 1, " at least 1 data points."},
        {{1, 1, 2}, {0, 1, 2}, 1, 1, "(see items 1 and 2 which values are 1 and 1)"},
        {{0, 1}, {0, 1}, 0, 1, "the left-hand data out of range indicator must be 1, 2 or 3."},
        {{0, 1}, {0, 1}, 1, 4, "the right-hand data out of range indicator must be 1, 2 or 3."},
        {{0, 1, 2}, {1, 0, 2}, 3, 1, "last y-values must be the same.\n\nTerminating program\n"},
    };
    for (const auto& c : cases) {
        capture.clear();
        EXPECT_EQ(Create(c.x, c.y, c.lower, c.upper), -1);
        EXPECT_NE(capture.all(stderr).find(c.text), std::string::npos) << capture.all();
    }
    EXPECT_EQ(sys->exitCode, 0);  // the cyclic failure does not stop the run
}

TEST_F(LinearSplineTest, EndRulesSinglePointAndSlopes)
{
    const int lin = Create({0, 1}, {0, 2}, 1, 1);
    EXPECT_EQ(Value(lin, -1.0), -2.0);
    EXPECT_EQ(Slope(lin, -1.0), 2.0);
    EXPECT_EQ(Value(lin, 3.0), 6.0);
    const int hold = Create({0, 1}, {0, 2}, 2, 3);
    EXPECT_EQ(Value(hold, -1.0), 0.0);
    EXPECT_EQ(Slope(hold, -1.0), 0.0);
    EXPECT_EQ(Value(hold, 3.0), 2.0);
    EXPECT_EQ(Slope(hold, 3.0), 0.0);
    const int one = Create({5}, {7});
    for (double x : {-3.0, 5.0, 12.0}) {
        EXPECT_EQ(Value(one, x), 7.0);
        EXPECT_EQ(Slope(one, x), 0.0);
        EXPECT_EQ(Integral(one, x), x * 7.0);  // from 0, as for two equal points
    }
    const int periodic = Create({0, 1, 2}, {0, 2, 0}, 3, 3);
    EXPECT_DOUBLE_EQ(Value(periodic, 2.5), 1.0);
    EXPECT_DOUBLE_EQ(Value(periodic, -0.25), 0.5);
    EXPECT_DOUBLE_EQ(Slope(periodic, 4.5), 2.0);
}

TEST_F(LinearSplineTest, ValuesMatchNumpyInterp)
{
    const zyr::test::SplineReference ref("pchip.txt");  // same knots; interpolate linearly
    const auto& x = ref["x"];
    const auto& y = ref["y"];
    const int h = Create(x, y, 2, 2);
    for (double xe : ref["xe"]) {
        size_t k = 0;
        while (k + 2 < x.size() && xe >= x[k + 1]) ++k;
        const double expected = y[k] + (y[k + 1] - y[k]) * (xe - x[k]) / (x[k + 1] - x[k]);
        EXPECT_NEAR(Value(h, xe), expected, 1e-14) << xe;
    }
}

TEST_F(LinearSplineTest, AntiderivativeFromZeroAndIntegralOfInverse)
{
    const int h = Create({1, 3}, {1, 1}, 2, 2);
    EXPECT_DOUBLE_EQ(Integral(h, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(Integral(h, 0.0), 0.0);
    // one point and two equal points are the same constant: the same integral from 0
    const int single = Create({5}, {7}), twice = Create({4, 6}, {7, 7}, 2, 2);
    for (double x : {0.0, 10.0, -2.5}) {
        EXPECT_DOUBLE_EQ(Integral(single, x), 7.0 * x) << x;
        EXPECT_DOUBLE_EQ(Integral(twice, x), 7.0 * x) << x;
    }
    // Trapezoids against a closed form: y = x^2 sampled, integrate the piecewise line.
    const int p = Create({-2, -1, 0.5, 2, 4}, {4, 1, 0.25, 4, 16}, 1, 1);
    // integral from 0 to 3 of the interpolant: 0..0.5 on segment (-1,1)-(0.5,0.25), then ...
    auto seg = [](double x0, double y0, double x1, double y1, double a, double b) {
        auto f = [&](double x) { return y0 + (y1 - y0) * (x - x0) / (x1 - x0); };
        return (f(a) + f(b)) / 2 * (b - a);
    };
    const double expected = seg(-1, 1, 0.5, 0.25, 0, 0.5) + seg(0.5, 0.25, 2, 4, 0.5, 2) + seg(2, 4, 4, 16, 2, 3);
    EXPECT_NEAR(Integral(p, 3.0), expected, 1e-13);
    EXPECT_NEAR(Integral(p, -3.0), -(seg(-1, 1, 0.5, 0.25, -1, 0) + seg(-2, 4, -1, 1, -3, -1)), 1e-13);
    // Derivative of the antiderivative is the value (central differences).
    for (double x : {-2.5, -1.2, 0.3, 1.7, 3.3, 5.0})
        EXPECT_NEAR((Integral(p, x + 1e-6) - Integral(p, x - 1e-6)) / 2e-6, Value(p, x), 1e-6) << x;

    // Periodic: the integral over one period (3) is added for every whole period wrapped.
    const int cyc = Create({0, 1, 2, 3}, {0, 2, 1, 0}, 3, 3);
    const struct {
        double x, F;
    } periodic[] = {
        {1.0, 1.0}, {3.5, 3.25}, {7.25, 6.0 + 1.0 + (2.0 + 1.75) / 2 * 0.25}, {-0.5, -0.125}, {-3.5, -3.125}};
    for (const auto& c : periodic) EXPECT_NEAR(Integral(cyc, c.x), c.F, 1e-14) << c.x;
    for (double x : {2.9, 3.1, 5.5, -0.3, -2.8})
        EXPECT_NEAR((Integral(cyc, x + 1e-6) - Integral(cyc, x - 1e-6)) / 2e-6, Value(cyc, x), 1e-6) << x;

    // Periodic data lying away from 0: the triangle wave of period 2 that rises from 0 to 1 on
    // [2m, 2m + 1] and falls back on [2m + 1, 2m + 2], given on [10, 12] or on [-12, -10]. Its
    // integral from 0 is x^2 / 2 on [0, 1], 1 - (2 - x)^2 / 2 on [1, 2], and 1 more per period.
    auto triangle = [](double x) {
        const double m = std::floor(x / 2.0), t = x - 2.0 * m;
        return m + (t <= 1.0 ? t * t / 2.0 : 1.0 - (2.0 - t) * (2.0 - t) / 2.0);
    };
    for (const std::vector<double>& xs : {std::vector<double>{10, 11, 12}, {-12, -11, -10}, {4, 5, 6}}) {
        const int away = Create(xs, {0, 1, 0}, 3, 3);
        for (double x : {0.0, 11.0, 0.5, -0.5, 13.25, 10.0, -11.5, 1.0})
            EXPECT_NEAR(Integral(away, x), triangle(x), 1e-13) << xs[0] << " at " << x;
    }

    const int flat = Create({0, 4}, {2, 2});
    double x = 2.0;
    EXPECT_DOUBLE_EQ(intinvbm(&flat, &x), 1.0);
    x = -2.0;
    EXPECT_DOUBLE_EQ(intinvbm(&flat, &x), -1.0);
    // y = 1 + x on [0, 3]: integral of 1/y from 0 to x is ln(1 + x).
    const int grow = Create({0, 1, 3}, {1, 2, 5});
    x = 2.0;
    EXPECT_NEAR(intinvbm(&grow, &x), std::log(2.0) + std::log(3.5 / 2.0) / 1.5, 1e-14);

    // Nearly flat segments, y = y0 (1 + e (x - x0)) with e of a few units of the last place:
    // the integral of 1/y is (x - x0) (1 - e (x - x0) / 2) / y0 to within e^2.
    const double e = std::ldexp(1.0, -52);
    struct Flat {
        std::vector<double> xs, ys;
        double x, expected;
    };
    const Flat flats[] = {
        {{0, 1}, {1, 1 + e}, 0.5, 0.5 * (1 - e / 4)},
        {{0, 1}, {1, 1 + e}, 1.0, 1.0 - e / 2},
        {{0, 1, 3}, {1, 1 + e, 1 + e}, 2.0, 1.0 - e / 2 + 1.0 / (1 + e)},
        {{0, 4}, {-2, -2 * (1 + e)}, 2.0, -1.0 + e / 4},
    };
    for (const Flat& f : flats) {
        const int h = Create(f.xs, f.ys);
        x = f.x;
        EXPECT_NEAR(intinvbm(&h, &x), f.expected, 4e-16) << f.x;
    }
}

TEST_F(LinearSplineTest, IntegralOfInverseRefusesZeroAndSignChanges)
{
    const int h = Create({0, 1, 2}, {1, -1, 2});
    double x = 0.5;
    EXPECT_THROW(intinvbm(&h, &x), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("the integral of 1/y does not exist"), std::string::npos);
    const int negative = Create({0, 2}, {-2, -2});
    x = 1.0;
    EXPECT_DOUBLE_EQ(intinvbm(&negative, &x), -0.5);
    const int single = Create({0}, {3});
    EXPECT_THROW(intinvbm(&single, &x), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("with 1 data point."), std::string::npos);
}

TEST_F(LinearSplineTest, ReleaseAndInvalidHandles)
{
    const int a = Create({0, 1}, {0, 1});
    const int b = Create({0, 1}, {0, 2});
    freelsp(&a);
    EXPECT_THROW(Value(a, 0.5), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("This linear spline has been freed."), std::string::npos);
    capture.clear();
    freelsp(&a);
    EXPECT_NE(capture.all(stderr).find("This linear spline has already been freed.\nNon-fatal error."),
              std::string::npos);
    freelsp(&b);  // the last handle: the table shrinks
    EXPECT_THROW(Value(b, 0.5), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("No linear spline with this index has been created."), std::string::npos);
    const int bad = 99;
    capture.clear();
    freelsp(&bad);
    EXPECT_NE(capture.all(stderr).find("Call to freelsp with invalid index 99"), std::string::npos);
}

// The held-interval protocol in modes 0, 1 and 2, switch on and off, on knots 0 1 2 3 4 with
// y = x^2 at the knots. Each case: mode, switch, held interval before, x; the value, the held
// interval after and the result state of the evaluation.
TEST_F(LinearSplineTest, HeldIntervalProtocolTable)
{
    const struct {
        int mode, sw, heldBefore;
        double x;
        double value;
        int heldAfter, state;
    } cases[] = {
        {0, 1, 2, 3.5, 12.5, 3, 0},  // free: follows the found interval
        {0, 1, -2, 2.5, 6.5, 2, 0},
        {1, 1, 2, 3.5, 11.5, 2, 1},   // locked silently: extends segment 2, nothing reported
        {2, 1, 2, 3.5, 11.5, 2, 3},   // locked and reporting: discontinuity
        {2, 1, 2, 2.5, 6.5, 2, 2},    // same interval: nothing to report
        {2, 1, -2, 3.5, 12.5, 3, 2},  // nothing held yet: takes the found interval
        {2, 0, 2, 3.5, 12.5, 3, 2},   // switch off: follows, never reports
        {2, 1, 1, 0.5, -0.5, 1, 3},   // locked below: extends segment 1 to the left
    };
    const int h = Create({0, 1, 2, 3, 4}, {0, 1, 4, 9, 16}, 1, 1);
    sys->firstCall = 0;
    for (const auto& c : cases) {
        SetMode(c.mode);
        int held = c.heldBefore;
        double x = c.x;
        const double v = getlsplh_(&h, &x, &c.sw, &held);
        EXPECT_DOUBLE_EQ(v, c.value) << "mode " << c.mode << " x " << c.x;
        EXPECT_EQ(held, c.heldAfter) << "mode " << c.mode << " x " << c.x;
        EXPECT_EQ(GetDisconState(), c.state) << "mode " << c.mode << " x " << c.x;
    }
    SetMode(0);
}

TEST_F(LinearSplineTest, TimeEventModeSchedulesTheKnotInsteadOfFlagging)
{
    const int h = Create({0, 1, 2}, {0, 1, 0}, 2, 2);
    const int on = 1;
    setlsptimeevent_(&h, &on);
    sys->firstCall = 0;
    StartDisconStep(0.5);
    SetEvalTime(1.5);
    int held = 0;
    SetMode(2);
    double x = 1.5;
    const int sw = 1;
    getlsplh_(&h, &x, &sw, &held);
    EXPECT_EQ(GetDisconState(), DISCON_TIME_EVENT);
    EXPECT_EQ(GetTimeDiscon(), 1.0);
    SetMode(0);
    // Periodic splines cannot be switched to time events.
    const int p = Create({0, 1, 2}, {0, 1, 0}, 3, 3);
    setlsptimeevent_(&p, &on);
    held = 0;
    SetMode(2);
    getlsplh_(&p, &x, &sw, &held);
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    SetMode(0);
}

TEST_F(LinearSplineTest, PeriodicSeamCrossingWhileLocked)
{
    const int h = Create({0, 1, 2, 3}, {0, 1, 3, 0}, 3, 3);  // period 3
    sys->firstCall = 0;
    SetMode(2);
    const int sw = 1;
    // Held in the last interval; x = 3.2 wraps to 0.2 (interval 0): evaluation continues the
    // last segment beyond 3 instead of jumping to the start of the period.
    int held = 2;
    double x = 3.2;
    EXPECT_NEAR(getlsplh_(&h, &x, &sw, &held), 3.0 - 3.0 * 1.2, 1e-12);
    EXPECT_EQ(held, 2);
    // Held in interval 0; x = -0.2 wraps to 2.8 (the last interval): continue segment 0 below 0.
    held = 0;
    x = -0.2;
    EXPECT_NEAR(getlsplh_(&h, &x, &sw, &held), -0.2, 1e-12);
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    SetMode(0);
}

// (0,0), (90,1), (180,2), (270,1), (360,0) keep three points, so the two intervals meet at 180
// and at the period's end 0 = 360. Held where the free evaluation left it, a locked evaluation
// continues the held segment across whichever knot is nearer: the slope is 2/180 on segment 0
// and -2/180 on segment 1.
TEST_F(LinearSplineTest, LockedCrossingsOfAThreePointPeriod)
{
    const int h = Create({0, 90, 180, 270, 360}, {0, 1, 2, 1, 0}, 3, 3);
    sys->firstCall = 0;
    const int sw = 1;
    struct Case {
        double free, locked, expected;
    };
    const Case cases[] = {
        {170.0, 190.0, 190.0 / 90.0},               // across 180 upward: segment 0 continued
        {190.0, 170.0, 2.0 + 10.0 / 90.0},          // across 180 downward: segment 1 continued
        {10.0, -10.0, -10.0 / 90.0},                // across 0 downward: segment 0 below 0
        {350.0, 370.0, 2.0 - 190.0 / 90.0},         // across 360 upward: segment 1 beyond 360
        {10.0, 350.0 + 720.0, -10.0 / 90.0},        // the same crossing whole periods away
    };
    for (const Case& c : cases) {
        SetMode(0);
        Value(h, c.free, sw);
        SetMode(2);
        EXPECT_NEAR(Value(h, c.locked, sw), c.expected, 1e-12) << c.free << " -> " << c.locked;
        EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    }
    SetMode(0);
}

// Periodic splines of 3 to 12 knots with uneven spacing: held where a free evaluation left it,
// a locked evaluation continues the held segment to the copy of the point nearest to it (the
// move took the shorter way, across the seam or across interior knots, either direction, whole
// periods away). The case of the issue: (0, 0), (10, 10), (30, 40), (360, 0) held in interval 0,
// locked at 35, gives 35.
TEST_F(LinearSplineTest, LockedPeriodicMovesTakeTheShorterWayForAnyKnots)
{
    sys->firstCall = 0;
    const int sw = 1;
    {
        const int h = Create({0, 10, 30, 360}, {0, 10, 40, 0}, 3, 3);
        SetMode(0);
        Value(h, 5.0, sw);
        SetMode(2);
        EXPECT_NEAR(Value(h, 35.0, sw), 35.0, 1e-12);
        SetMode(0);
        freelsp(&h);
    }
    std::mt19937 rng(9405);
    std::uniform_real_distribution<double> gap(0.1, 10.0), value(-5.0, 5.0), unit(0.0, 1.0);
    for (int trial = 0; trial < 400; ++trial) {
        const int n = 3 + trial % 10;
        const double scale = std::pow(10.0, trial % 7 - 3);
        std::vector<double> x = {-2.0 * scale}, y = {value(rng)};
        for (int i = 1; i < n; ++i) {
            x.push_back(x.back() + gap(rng) * scale);
            y.push_back(i == n - 1 ? y[0] : value(rng));
        }
        const double period = x.back() - x.front();
        const int h = Create(x, y, 3, 3);
        ASSERT_GE(h, 0);
        const int held = static_cast<int>(rng() % static_cast<unsigned>(n - 1));
        const double low = x[static_cast<size_t>(held)], high = x[static_cast<size_t>(held) + 1];
        const double shift = period * static_cast<double>(static_cast<int>(rng() % 5) - 2);
        const double locked = x.front() + unit(rng) * period + shift;
        const zyr::test::NearestCopy copy = zyr::test::NearestPeriodicCopy(locked, low, high, period);
        if (copy.margin < 1e-6 * period) continue;
        SetMode(0);
        Value(h, low + (0.05 + 0.9 * unit(rng)) * (high - low) - shift, sw);
        SetMode(2);
        const double expected =
            zyr::test::SegmentAt(low, high, y[static_cast<size_t>(held)], y[static_cast<size_t>(held) + 1], copy.position);
        EXPECT_NEAR(Value(h, locked, sw), expected, 1e-9 * (std::fabs(expected) + 10.0))
            << n << " knots, held " << held << ", locked at " << locked;
        SetMode(0);
        freelsp(&h);
    }
}

// A time-event spline of 3 to 30 uneven knots, held in one interval and evaluated locked in
// another, announces the first knot the move crossed: the end of the held interval moving up
// (an event inside the step), its start moving down (an event ahead of the evaluation time).
TEST_F(LinearSplineTest, TimeEventsAreAtTheFirstKnotCrossed)
{
    sys->firstCall = 0;
    sys->requestedTime = 1e300;
    std::mt19937 rng(9406);
    std::uniform_real_distribution<double> gap(0.1, 10.0), unit(0.05, 0.95);
    const int on = 1, sw = 1;
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 3 + trial % 28;
        std::vector<double> x = {0.0}, y = {0.0};
        for (int i = 1; i < n; ++i) {
            x.push_back(x.back() + gap(rng));
            y.push_back(10.0 * (i % 2));
        }
        const int h = Create(x, y, 2, 2);
        setlsptimeevent_(&h, &on);
        const int from = static_cast<int>(rng() % static_cast<unsigned>(n - 1));
        int to = static_cast<int>(rng() % static_cast<unsigned>(n - 1));
        if (to == from) to = from + 1 < n - 1 ? from + 1 : from - 1;
        const auto inside = [&](int k) { return x[size_t(k)] + unit(rng) * (x[size_t(k) + 1] - x[size_t(k)]); };
        const double t0 = inside(from), t1 = inside(to);
        int held = -2;
        SetMode(0);
        double t = t0;
        getlsplh_(&h, &t, &sw, &held);
        ASSERT_EQ(held, from);
        StartDisconStep(t0);
        SetEvalTime(t1);
        SetMode(2);
        t = t1;
        getlsplh_(&h, &t, &sw, &held);
        if (to > from) {
            EXPECT_EQ(GetDisconState(), DISCON_TIME_EVENT) << from << " -> " << to;
            EXPECT_EQ(GetTimeDiscon(), x[size_t(from) + 1]) << from << " -> " << to;
        } else {
            EXPECT_EQ(GetNextEventTime(), x[size_t(from)]) << from << " -> " << to;
        }
        SetMode(0);
        freelsp(&h);
    }
}

// With branches locked the antiderivative keeps the held interval's start but takes the
// spline's own value where x lies: on (0,0), (1,1), (2,0) held in interval 0, at 1.5 the
// trapezoid from 0 with heights 0 and 0.5 over 1.5, 0.375 (the extension of segment 0 would
// give 1.125); free, the true integral 0.5 + 0.375.
TEST_F(LinearSplineTest, LockedAntiderivativeTakesTheValueWhereXLies)
{
    const int h = Create({0, 1, 2}, {0, 1, 0}, 2, 2);
    sys->firstCall = 0;
    const int sw = 1;
    EXPECT_DOUBLE_EQ(Integral(h, 0.5, sw), 0.125);  // free: holds interval 0
    SetMode(2);
    EXPECT_DOUBLE_EQ(Integral(h, 1.5, sw), 0.375);
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    SetMode(0);
    EXPECT_DOUBLE_EQ(Integral(h, 1.5, sw), 0.875);

    // The same with the caller's held interval.
    int held = 0;
    double x = 1.5;
    SetMode(1);
    EXPECT_DOUBLE_EQ(getlspih_(&h, &x, &sw, &held), 0.375);
    EXPECT_EQ(held, 0);
    SetMode(0);
    EXPECT_DOUBLE_EQ(getlspih_(&h, &x, &sw, &held), 0.875);
    EXPECT_EQ(held, 1);
}

TEST_F(LinearSplineTest, FirstCallBisectsLaterCallsHunt)
{
    const int h = Create({0, 1, 2, 3, 4}, {0, 1, 4, 9, 16});
    sys->firstCall = 1;
    EXPECT_DOUBLE_EQ(Value(h, 3.5, 1), 12.5);
    sys->firstCall = 0;
    EXPECT_DOUBLE_EQ(Value(h, 0.5, 1), 0.5);
    LinearSplineView v{};
    ASSERT_TRUE(GetLinearSplineView(h, &v));
    EXPECT_EQ(v.held[0], 0);
}

TEST(LinearSplineRuns, TableIsEmptiedAtTheEndOfARun)
{
    {
        zyr::test::CurrentSystem sys;
        const int n = 2, lower = 1, upper = 1;
        const double x[] = {0, 1}, y[] = {0, 1};
        EXPECT_EQ(CreateLinearSplineSpace(&n, x, y, &lower, &upper), 0);
        EXPECT_EQ(CreateLinearSplineSpace(&n, x, y, &lower, &upper), 1);
    }
    EXPECT_EQ(zyr::numerics::LinearSplineCount(), 0);
    zyr::test::CurrentSystem sys;
    const int n = 2, lower = 1, upper = 1;
    const double x[] = {0, 1}, y[] = {0, 1};
    EXPECT_EQ(CreateLinearSplineSpace(&n, x, y, &lower, &upper), 0);
}

}  // namespace
