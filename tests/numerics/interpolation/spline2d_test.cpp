// 2-D linear splines: the side rules, scipy's bilinear reference, derivatives, creation
// checks, point updates inside and outside the grid, and the held cell while locked.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/interpolation/spline2d.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "tests/numerics/support/periodic_reference.h"
#include "tests/numerics/support/spline_reference.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// Each test gets its own CurrentSystem and ScopedCapture. The tests search capture.all(stderr) for
// the messages that refused creations and bad calls print.
class Spline2dTest : public ::testing::Test {
protected:
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;

    // Creates a spline over knots x1 and x2 with the out-of-range indicators in the order lower
    // x1, upper x1, lower x2, upper x2, each 1 unless given. It returns the handle, or -1 when
    // creation is refused. The test data keeps z with the x1 index varying fastest: on the grid
    // {0, 1} the values {0, 1, 2, 3} are z(0,0), z(1,0), z(0,1), z(1,1).
    int Create(const std::vector<double>& x1, const std::vector<double>& x2, const std::vector<double>& z, int l1 = 1,
               int u1 = 1, int l2 = 1, int u2 = 1)
    {
        const int nx = static_cast<int>(x1.size()), ny = static_cast<int>(x2.size());
        return CreateLinearSplineSpace2d(&nx, &ny, x1.data(), x2.data(), z.data(), &l1, &u1, &l2, &u2);
    }
    // Calls one of the pointer-taking entry points (the value or a partial derivative) for handle
    // h at (a, b). sw is 0 unless a test passes 1, as the locked-cell tests do.
    static double Eval(double (*f)(const int*, const double*, const double*, const int*), int h, double a, double b,
                       int sw = 0)
    {
        return f(&h, &a, &b, &sw);
    }
};

TEST_F(Spline2dTest, SideRulesTable)
{
    const std::vector<double> g = {0, 1};
    const std::vector<double> z = {0, 1, 2, 3};  // z = x1 + 2 x2
    // Indicator 1 continues the edge cell's plane and 2 holds the edge value. At (2, 0.5) the
    // plane gives 2 + 1 = 3, while an upper x1 indicator of 2 holds x1 at 1 and gives 1 + 1 = 2.
    // Sides combine per axis: at (-1, 2) with only upper x2 held the result is -1 + 2 * 1 = 1.
    const struct {
        int l1, u1, l2, u2;
        double x1, x2, value;
    } cases[] = {
        {1, 1, 1, 1, 0.5, 0.5, 1.5},
        {1, 1, 1, 1, 2.0, 0.5, 3.0},
        {1, 2, 1, 1, 2.0, 0.5, 2.0},
        {2, 1, 2, 1, -1, -1, 0.0},
        {1, 1, 1, 1, -1, -1, -3.0},
        {1, 1, 1, 2, -1, 2, 1.0},
        {2, 1, 1, 1, -1, 2, 4.0},
        {1, 1, 1, 3, 0.5, 5.0, 2.5},
        {1, 1, 2, 2, 0.25, -4, 0.25},
        // an upper indicator 3 of an axis that does not wrap holds the end value, outside both
        // axes too, and at the corner knot itself
        {1, 3, 1, 3, 5.0, 5.0, 3.0},
        {1, 3, 1, 3, 1.0, 1.0, 3.0},
        {1, 3, 1, 2, 5.0, 5.0, 3.0},
        {1, 1, 1, 3, 5.0, 5.0, 7.0},
        {1, 3, 1, 1, 5.0, 5.0, 11.0},
        {2, 3, 2, 2, 5.0, -1, 1.0},
        {2, 2, 2, 2, 5.0, 5.0, 3.0},
    };
    // A new handle per case, since the indicators are fixed when the spline is created.
    for (const auto& c : cases) {
        const int h = Create(g, g, z, c.l1, c.u1, c.l2, c.u2);
        EXPECT_DOUBLE_EQ(Eval(getlspl2_, h, c.x1, c.x2), c.value)
            << c.x1 << "," << c.x2 << " ind " << c.l1 << c.u1 << c.l2 << c.u2;
    }
}

TEST_F(Spline2dTest, MatchesScipyBilinearAndItsDerivatives)
{
    // The reference file supplies the knots, z, the query points as flat (x1, x2) pairs under
    // "points" and the expected values under "v".
    const zyr::test::SplineReference ref("linear2d.txt");
    const int h = Create(ref["x1"], ref["x2"], ref["z"]);
    const auto& p = ref["points"];
    for (size_t k = 0; k < ref["v"].size(); ++k) {
        const double a = p[2 * k], b = p[2 * k + 1];
        EXPECT_NEAR(Eval(getlspl2_, h, a, b), ref["v"][k], 1e-13) << k;
        // Each partial derivative is checked against a central difference of the value with step
        // 1e-7 along its own axis: x1 for getlspdx_ and x2 for getlsp2d_.
        EXPECT_NEAR(Eval(getlspdx_, h, a, b),
                    (Eval(getlspl2_, h, a + 1e-7, b) - Eval(getlspl2_, h, a - 1e-7, b)) / 2e-7, 1e-6);
        EXPECT_NEAR(Eval(getlsp2d_, h, a, b),
                    (Eval(getlspl2_, h, a, b + 1e-7) - Eval(getlspl2_, h, a, b - 1e-7)) / 2e-7, 1e-6);
    }
}

TEST_F(Spline2dTest, DerivativesOutsideFollowTheIndicators)
{
    const std::vector<double> g = {0, 1};
    const std::vector<double> z = {0, 1, 2, 3};
    // With every side held, the slope across a held side is exactly 0. With the default indicators
    // the outside slopes are those of z = x1 + 2 x2: 1 along x1 and 2 along x2.
    const int hold = Create(g, g, z, 2, 2, 2, 2);
    EXPECT_EQ(Eval(getlspdx_, hold, 3.0, 0.5), 0.0);
    EXPECT_EQ(Eval(getlsp2d_, hold, 0.5, -3.0), 0.0);
    const int lin = Create(g, g, z);
    EXPECT_DOUBLE_EQ(Eval(getlspdx_, lin, 3.0, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(Eval(getlsp2d_, lin, 0.5, -3.0), 2.0);
    // upper indicators 3 on axes that do not wrap hold like 2: z = x1 + 2 x2 along the held
    // edges, no slope across a held side
    const int upper3 = Create(g, g, z, 1, 3, 1, 3);
    // The first two rows lie beyond the other axis, the middle two beyond the derivative's own
    // held upper side, and the last two inside the grid.
    const struct {
        double (*f)(const int*, const double*, const double*, const int*);
        double x1, x2, expected;
    } cases[] = {
        {getlspdx_, 0.5, 2.0, 1.0}, {getlsp2d_, 2.0, 0.5, 2.0}, {getlspdx_, 2.0, 0.5, 0.0},
        {getlsp2d_, 0.5, 2.0, 0.0}, {getlspdx_, 0.5, 0.5, 1.0}, {getlsp2d_, 0.5, 0.5, 2.0},
    };
    // The failure message names the derivative by comparing the function pointer.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Eval(c.f, upper3, c.x1, c.x2), c.expected)
            << (c.f == getlspdx_ ? "d/dx1" : "d/dx2") << " at " << c.x1 << "," << c.x2;
}

TEST_F(Spline2dTest, CreationChecksAndReversal)
{
    // Each case must be refused with -1 and print its text, with the upper indicators left at 1.
    // With a lower indicator 3, z must agree at both ends of that axis, and the message counts
    // 1-based along the other axis. In case five, x2 index 1 has 6 and 7 at the ends of x1 (column
    // 2). In case six, x1 index 2 has 7 and 8 at the ends of x2 (row 3).
    const struct {
        std::vector<double> x1, x2, z;
        int l1, l2;
        const char* text;
    } cases[] = {
        {{0}, {0, 1}, {0, 1}, 1, 1, " at least 2 data points in each direction."},
        {{0, 0}, {0, 1}, {0, 1, 2, 3}, 1, 1, "the x-values must be strictly monotonic (see items 1 and 2"},
        {{0, 1}, {1, 1}, {0, 1, 2, 3}, 1, 1, "the y-values must be strictly monotonic"},
        {{0, 1}, {0, 1}, {0, 1, 2, 3}, 0, 1, "left-hand data out of range indicator must be 1 or 3."},
        {{0, 1, 2}, {0, 1, 2}, {5, 0, 5, 6, 0, 7, 8, 0, 8}, 3, 1, "Check the 2 column of z values"},
        {{0, 1, 2}, {0, 1, 2}, {5, 6, 7, 0, 0, 0, 5, 6, 8}, 1, 3, "Check the 3 row of z values"},
    };
    for (const auto& c : cases) {
        // Cleared per case so the search below sees only this creation's output.
        capture.clear();
        EXPECT_EQ(Create(c.x1, c.x2, c.z, c.l1, 1, c.l2, 1), -1);
        EXPECT_NE(capture.all(stderr).find(c.text), std::string::npos) << capture.all(stderr);
    }
    // A descending x1 is accepted and reversed together with z: z(1,0) = 10 and z(0,0) = 20 trade
    // places. The stored grid then starts at 0, z(0,0) reads 20, z(1,1) reads 30, and the value at
    // (0.25, 0) is 20 + 0.25 * (10 - 20) = 17.5.
    const int h = Create({1, 0}, {0, 1}, {10, 20, 30, 40});
    int nx = 0, ny = 0;
    const double *x1 = nullptr, *x2 = nullptr;
    // The grid accessor fills in the knot counts and pointers to the knot arrays.
    ASSERT_TRUE(zyr::numerics::GetLinearSpline2dGrid(h, &nx, &ny, &x1, &x2));
    EXPECT_EQ(x1[0], 0.0);
    EXPECT_EQ(x1[1], 1.0);
    EXPECT_EQ(zyr::numerics::GetLinearSpline2dValue(h, 0, 0), 20.0);
    EXPECT_EQ(zyr::numerics::GetLinearSpline2dValue(h, 1, 1), 30.0);
    EXPECT_DOUBLE_EQ(Eval(getlspl2_, h, 0.25, 0.0), 17.5);
}

TEST_F(Spline2dTest, PointUpdatesSlopeTablesAndBadCalls)
{
    // x1 is {0, 1, 3} and x2 is {0, 2}; the x2 = 2 line holds {2, 3, 5}.
    const int h = Create({0, 1, 3}, {0, 2}, {0, 1, 3, 2, 3, 5});
    // Indices are 0-based and passed by value, x1 index first. So (2, 1) is the corner (3, 2),
    // whose new value the evaluation then returns.
    setlspl2point_(&h, 2, 1, 9.0);
    EXPECT_DOUBLE_EQ(Eval(getlspl2_, h, 3.0, 2.0), 9.0);
    // The slope tables are rebuilt per direction after the point change, 1 for x1 and 2 for x2.
    ComputeSlopes2d(&h, 1);
    ComputeSlopes2d(&h, 2);
    // Slopes are read as (direction, x1 index, x2 index), where the index along the direction
    // names the cell. Along x1 at x2 index 1, cell 1 runs from 3 at x1 = 1 to 9 at x1 = 3, a width
    // of 2. Along x2 at x1 index 2, cell 0 runs from 3 to 9 over the same width.
    EXPECT_DOUBLE_EQ(zyr::numerics::GetLinearSpline2dSlope(h, 1, 1, 1), (9.0 - 3.0) / 2.0);
    EXPECT_DOUBLE_EQ(zyr::numerics::GetLinearSpline2dSlope(h, 2, 2, 0), (9.0 - 3.0) / 2.0);
    // An x1 index of 3 is past the three knots, so the call prints the table size and ends through
    // SimulationExit.
    EXPECT_THROW(setlspl2point_(&h, 3, 0, 1.0), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("outside the 3 x 2 table"), std::string::npos);
    // A negative index is refused the same way.
    EXPECT_THROW(setlspl2point_(&h, 0, -1, 1.0), zyr::runtime::SimulationExit);
    EXPECT_THROW(ComputeSlopes2d(&h, 3), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find(" direction must be 1 or 2."), std::string::npos);
    // 17 is passed as a handle that no Create in this test returned; the message names the entry
    // point and the index.
    const int bad = 17;
    EXPECT_THROW(Eval(getlspl2_, bad, 0, 0), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("Call to getlspl2_ with invalid index 17"), std::string::npos);
}

TEST_F(Spline2dTest, LockedEvaluationStaysInTheHeldCell)
{
    // The knot values lie on x1 squared, so cell 0 has slope 1 and cell 1 slope 3. At x1 = 1.5,
    // cell 1 gives 1 + 3 * 0.5 = 2.5, while cell 0 extended gives 1.5.
    const int h = Create({0, 1, 2}, {0, 1}, {0, 1, 4, 0, 1, 4});  // z = x1^2 at the knots
    const int free = 0, reporting = 2;
    SetDisconModeAndState(&free);
    // In the free mode the evaluation at 0.5 finds cell 0 and leaves it as the held cell.
    EXPECT_DOUBLE_EQ(Eval(getlspl2_, h, 0.5, 0.5, 1), 0.5);
    SetDisconModeAndState(&reporting);
    EXPECT_DOUBLE_EQ(Eval(getlspl2_, h, 1.5, 0.5, 1), 1.5);  // extends cell 0
    // A locked evaluation that left its cell switches the discontinuity state to DISCON_LOCATE.
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    SetDisconModeAndState(&free);
    // Back in the free mode, the point's own cell answers.
    EXPECT_DOUBLE_EQ(Eval(getlspl2_, h, 1.5, 0.5, 1), 2.5);
}

TEST_F(Spline2dTest, PeriodicAxisWrapsAndCrossesTheSeamWhileLocked)
{
    // x1 wraps with indicator 3 on both sides. Each x2 line is {0, 2, 0}, so cell 0 rises with
    // slope 2 and cell 1 falls with slope -2.
    const int h = Create({0, 1, 2}, {0, 1}, {0, 2, 0, 0, 2, 0}, 3, 3, 1, 1);
    // Free evaluations wrap by the period 2. 2.5 reads at 0.5, giving 1, and -0.25 reads at 1.75
    // in cell 1, giving 2 - 2 * 0.75 = 0.5.
    EXPECT_DOUBLE_EQ(Eval(getlspl2_, h, 2.5, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(Eval(getlspl2_, h, -0.25, 0.5), 0.5);
    const int free = 0, reporting = 2;
    SetDisconModeAndState(&free);
    Eval(getlspl2_, h, 1.9, 0.5, 1);  // held cell 1
    SetDisconModeAndState(&reporting);
    // 2.1 wraps to 0.1 (cell 0); locked, the last cell continues across the seam: 2 - 2 * 1.1
    EXPECT_NEAR(Eval(getlspl2_, h, 2.1, 0.5, 1), -0.2, 1e-12);
    SetDisconModeAndState(&free);
}

// Three knots 0, 180, 360 (z 0, 10, 0): the two cells meet at 180 and at the seam. A locked move
// across 180 extends the held cell where the point lies (10 * 190/180 from cell 0, 10 * 170/180
// from cell 1); only a move across the seam continues a period away. Both axes, both directions.
TEST_F(Spline2dTest, LockedMovesAcrossTheMiddleKnotOfAThreeKnotPeriod)
{
    const double v = 10.0 * 190.0 / 180.0, w = 10.0 * 170.0 / 180.0;  // 10.556 and 9.444
    const int free = 0, reporting = 2;
    for (int axis = 0; axis < 2; ++axis) {
        // Axis 0 wraps x1 and axis 1 wraps x2, with the same profile along the wrapped axis. The
        // other axis carries two equal lines.
        const int h = axis == 0 ? Create({0, 180, 360}, {0, 1}, {0, 10, 0, 0, 10, 0}, 3, 3, 1, 1)
                                : Create({0, 1}, {0, 180, 360}, {0, 0, 10, 10, 0, 0}, 1, 1, 3, 3);
        // Only the wrapped coordinate moves; the other stays at 0.5 and every call passes sw = 1.
        auto at = [&](double p) { return axis == 0 ? Eval(getlspl2_, h, p, 0.5, 1) : Eval(getlspl2_, h, 0.5, p, 1); };
        SCOPED_TRACE(axis);
        SetDisconModeAndState(&free);
        EXPECT_DOUBLE_EQ(at(170.0), w);
        SetDisconModeAndState(&reporting);
        EXPECT_NEAR(at(190.0), v, 1e-12);  // cell 0 extended to 190
        EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
        SetDisconModeAndState(&free);
        EXPECT_DOUBLE_EQ(at(190.0), w);
        SetDisconModeAndState(&reporting);
        EXPECT_NEAR(at(170.0), v, 1e-12);  // cell 1 (10 at 180, 0 at 360) extended back to 170
        EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
        // across the seam: held last cell at 350, 370 continues it to 10 past 360: -10/180 * 10
        SetDisconModeAndState(&free);
        // The free evaluation at 350 leaves the last cell, 180 to 360, held.
        at(350.0);
        SetDisconModeAndState(&reporting);
        EXPECT_NEAR(at(370.0), -10.0 * 10.0 / 180.0, 1e-12);
        SetDisconModeAndState(&free);
    }
}

// A periodic axis of 3 to 12 uneven knots, first or second: held in the cell a free evaluation
// left, a locked evaluation continues the held cell to the copy of the point nearest to it (the
// move took the shorter way, across the seam or across interior knots, either direction, whole
// periods away). Knots 0, 10, 30, 360 with z 0, 10, 40, 0, held in cell 0, locked at 35: 35.
TEST_F(Spline2dTest, LockedPeriodicMovesTakeTheShorterWayForAnyKnots)
{
    // A fixed seed keeps the 300 trials repeatable.
    std::mt19937 rng(9410);
    std::uniform_real_distribution<double> gap(0.1, 10.0), part(-5.0, 5.0), unit(0.0, 1.0);
    const int free = 0, reporting = 2;
    for (int trial = 0; trial < 300; ++trial) {
        // Trials 0 and 1 are the worked example of the heading, one per axis; the rest cycle
        // through 3 to 12 knots.
        const int n = trial < 2 ? 4 : 3 + trial % 10;
        const int axis = trial % 2;
        std::vector<double> knots = {0.0}, parts = {trial < 2 ? 0.0 : part(rng)};
        for (int i = 1; i < n; ++i) {
            knots.push_back(trial < 2 ? std::vector<double>{0, 10, 30, 360}[size_t(i)] : knots.back() + gap(rng));
            // The last knot's value repeats the first, as creation with indicator 3 demands.
            parts.push_back(i == n - 1 ? parts[0] : (trial < 2 ? std::vector<double>{0, 10, 40, 0}[size_t(i)] : part(rng)));
        }
        std::vector<double> z;
        // z has x1 varying fastest. For axis 0 the profile repeats on both x2 lines; for axis 1
        // each profile value fills a whole x1 line of two.
        if (axis == 0)
            for (int j = 0; j < 2; ++j) z.insert(z.end(), parts.begin(), parts.end());
        else
            for (double c : parts) z.insert(z.end(), {c, c});
        const int h = axis == 0 ? Create(knots, {0, 1}, z, 3, 3, 1, 1) : Create({0, 1}, knots, z, 1, 1, 3, 3);
        ASSERT_GE(h, 0);
        const double period = knots.back() - knots.front();
        // The held cell is any of the n - 1 cells, and the shift is a whole number of periods from
        // -2 to 2.
        int held = static_cast<int>(rng() % static_cast<unsigned>(n - 1));
        const double shift = period * static_cast<double>(static_cast<int>(rng() % 5) - 2);
        // The locked point lies anywhere in one period, moved by the shift.
        double locked = knots.front() + unit(rng) * period + shift, start = 5.0;
        if (trial < 2) {
            held = 0;
            locked = 35.0;
        }
        const double low = knots[size_t(held)], high = knots[size_t(held) + 1];
        // The start lies between 5% and 95% of the held cell, moved by minus the shift. The free
        // evaluation there therefore wraps into the held cell, away from its knots.
        if (trial >= 2) start = low + (0.05 + 0.9 * unit(rng)) * (high - low) - shift;
        // The expected value is the held cell's line at the copy of the locked point that
        // NearestPeriodicCopy returns. Trials whose margin is below 1e-6 of the period are
        // skipped.
        const zyr::test::NearestCopy copy = zyr::test::NearestPeriodicCopy(locked, low, high, period);
        if (copy.margin < 1e-6 * period) continue;
        auto at = [&](double p) { return axis == 0 ? Eval(getlspl2_, h, p, 0.5, 1) : Eval(getlspl2_, h, 0.5, p, 1); };
        SetDisconModeAndState(&free);
        at(start);
        SetDisconModeAndState(&reporting);
        // In the worked example, cell 0 runs from 0 to 10 with z from 0 to 10, so its line at 35
        // gives 35.
        const double expected = zyr::test::SegmentAt(low, high, parts[size_t(held)], parts[size_t(held) + 1], copy.position);
        // The tolerance scales with the expected value, plus a floor of 10.
        EXPECT_NEAR(at(locked), expected, 1e-9 * (std::fabs(expected) + 10.0))
            << "axis " << axis << ", " << n << " knots, held " << held << ", locked at " << locked;
        SetDisconModeAndState(&free);
    }
}

}  // namespace
