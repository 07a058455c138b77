/*
 * Tests the linear table lookups: one-axis values and slopes and two-axis bilinear values, with
 * their end rules, the interval they hold between calls and the crossings reported when locked.
 * The fixture writes the mode straight into the current system's discontinuity record and clears
 * its result state before the calls it checks. Its wrappers take the knot count from the vectors.
 * Each scenario passes its own held index by pointer, starting from -2 where nothing is held yet.
 */
#include <gtest/gtest.h>

#include <vector>

#include "numerics/interpolation/linear_lookup.h"
#include "core/discontinuity.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

class LinearLookupTest : public ::testing::Test {
protected:
    // Clearing the state here makes State() show only what the calls after this one reported.
    void Mode(int mode)
    {
        system_->discon->mode = mode;
        system_->discon->resultState = DISCON_NONE;
    }
    int State() const { return system_->discon->resultState; }
    double Look(double x, std::vector<double>& xs, std::vector<double>& ys, int* held, int extrapolate)
    {
        int n = static_cast<int>(xs.size());
        return lininterp1d(&x, xs.data(), ys.data(), &n, held, &extrapolate);
    }
    double Slope(double x, std::vector<double>& xs, std::vector<double>& ys, int* held, int extrapolate)
    {
        int n = static_cast<int>(xs.size());
        return linslope1d(&x, xs.data(), ys.data(), &n, held, &extrapolate);
    }
    CurrentSystem system_;
};

TEST_F(LinearLookupTest, ValuesSlopesAndEnds)
{
    Mode(0);
    std::vector<double> xs{0.0, 1.0}, ys{0.0, 10.0};
    int held = -2;
    struct Case {
        double x;
        int extrapolate;
        double value, slope;
        int interval;
    };
    // With extrapolate 0 the end value holds with slope 0, while 1 extends the end segment, so x =
    // 2 gives 10 + 10 * 1 = 20. x = 1, the last knot, already counts as interval 1 and holds.
    const Case cases[] = {{2.0, 0, 10.0, 0.0, 1},     {2.0, 1, 20.0, 10.0, 1}, {-1.0, 0, 0.0, 0.0, -1},
                          {-1.0, 1, -10.0, 10.0, -1}, {0.25, 0, 2.5, 10.0, 0}, {1.0, 0, 10.0, 0.0, 1}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Look(c.x, xs, ys, &held, c.extrapolate), c.value) << c.x << " " << c.extrapolate;
        EXPECT_EQ(held, c.interval);
        EXPECT_DOUBLE_EQ(Slope(c.x, xs, ys, &held, c.extrapolate), c.slope) << c.x << " " << c.extrapolate;
    }
    std::vector<double> one{3.0}, value{7.0};
    Mode(2);
    // A one-point table is the constant 7 with slope 0 wherever x lies, and even mode 2 with a
    // stale held 5 reports nothing.
    held = 5;
    for (double x : {-10.0, 3.0, 99.0}) {
        EXPECT_EQ(Look(x, one, value, &held, 1), 7.0);
        EXPECT_EQ(Slope(x, one, value, &held, 1), 0.0);
    }
    EXPECT_EQ(State(), DISCON_NONE);
    std::vector<double> sx{0, 1, 2, 3}, sy{0, 2, 3, 7};
    Mode(0);
    // Slopes of the intervals: (2 - 0) / 1 on [0, 1] and (7 - 3) / 1 on [2, 3].
    EXPECT_DOUBLE_EQ(Slope(0.5, sx, sy, &held, 0), 2.0);
    EXPECT_DOUBLE_EQ(Slope(2.5, sx, sy, &held, 0), 4.0);
}

TEST_F(LinearLookupTest, LockedLookupsKeepTheirIntervalAndTellHowFarTheyCrossed)
{
    std::vector<double> xs{0, 1, 2, 3, 4}, squares{0, 1, 4, 9, 16}, falling{16, 9, 4, 1, 0};
    struct Case {
        std::vector<double>* ys;
        double x;
        int state;
    };
    // The tolerance is (ys[n-1] - ys[0]) / 1e8 with its sign: 1.6e-7 for the increasing table,
    // so a crossing within it of the held interval [2, 3) counts as at the point (4); -1.6e-7 for
    // the decreasing one, which no distance past a point is below, so every crossing there is
    // one to locate (3), just past a point or far past it.
    const Case cases[] = {{&squares, 3.0 + 1e-9, DISCON_AT_POINT}, {&squares, 3.5, DISCON_LOCATE},
                          {&squares, 2.0 - 1e-9, DISCON_AT_POINT}, {&squares, 1.5, DISCON_LOCATE},
                          {&squares, 2.5, DISCON_NONE},          {&falling, 3.0 + 1e-9, DISCON_LOCATE},
                          {&falling, 3.5, DISCON_LOCATE},        {&falling, 2.0 - 1e-9, DISCON_LOCATE},
                          {&falling, 1.5, DISCON_LOCATE},        {&falling, 3.0, DISCON_LOCATE},
                          {&falling, 2.5, DISCON_NONE}};
    for (const Case& c : cases) {
        const bool increasing = c.ys == &squares;
        for (bool slope : {false, true}) {
            SCOPED_TRACE(testing::Message() << (increasing ? "increasing " : "decreasing ") << c.x
                                            << (slope ? " slope" : " value"));
            int held = -2;
            Mode(0);
            // A free lookup at 2.5 holds interval 2, so every locked lookup below starts from [2,
            // 3).
            Look(2.5, xs, *c.ys, &held, 0);
            ASSERT_EQ(held, 2);
            Mode(2);
            const double v = slope ? Slope(c.x, xs, *c.ys, &held, 0) : Look(c.x, xs, *c.ys, &held, 0);
            EXPECT_EQ(State(), c.state);
            EXPECT_EQ(held, 2);
            // evaluated on the held segment, extrapolated
            const double y2 = (*c.ys)[2], y3 = (*c.ys)[3];
            // On the squares at x = 3.5 the held segment gives 4 + 5 * 1.5 = 11.5 rather than the
            // table's 12.5, with slope 5.
            EXPECT_DOUBLE_EQ(v, slope ? y3 - y2 : y2 + (y3 - y2) * (c.x - 2.0));
        }
    }
    // silent lock: no report; a locked call without a held interval takes the one found
    int held = -2;
    Mode(1);
    // 12.5 = 9 + 7 * 0.5 on the found interval 3.
    EXPECT_DOUBLE_EQ(Look(3.5, xs, squares, &held, 0), 12.5);
    EXPECT_EQ(held, 3);
    EXPECT_EQ(State(), DISCON_NONE);
}

TEST_F(LinearLookupTest, TwoAxisTablesAreBilinear)
{
    std::vector<double> xs{0.0, 1.0, 3.0}, ys{0.0, 2.0, 5.0};
    int nx = 3, ny = 3;
    auto f = [](double x, double y) { return 1.0 + 2.0 * x + 3.0 * y + x * y; };
    std::vector<double> z;
    // z is laid out with x varying fastest, one row per y knot.
    for (double y : ys)
        for (double x : xs) z.push_back(f(x, y));
    Mode(0);
    int hx = -2, hy = -2;
    auto at = [&](double x, double y, int extrapolate) {
        return lininterp2d(&x, &y, &nx, xs.data(), &ny, ys.data(), z.data(), &hx, &hy, &extrapolate);
    };
    for (double x : {0.0, 0.3, 1.0, 2.9})
        for (double y : {0.0, 1.1, 4.0}) EXPECT_NEAR(at(x, y, 0), f(x, y), 1e-13) << x << " " << y;
    EXPECT_NEAR(at(4.0, 7.0, 1), f(4.0, 7.0), 1e-12);  // a bilinear function extrapolates exactly
    EXPECT_NEAR(at(-1.0, -2.0, 1), f(-1.0, -2.0), 1e-12);
    // Without extrapolation (4, 7) is clamped to the corner (3, 5), and y = -3 to 0, with hy set
    // to -1.
    EXPECT_NEAR(at(4.0, 7.0, 0), f(3.0, 5.0), 1e-13);  // held ends
    EXPECT_NEAR(at(0.5, -3.0, 0), f(0.5, 0.0), 1e-13);
    EXPECT_EQ(hx, 0);
    EXPECT_EQ(hy, -1);

    at(0.5, 1.0, 0);
    Mode(2);
    // y = 3 lies in y interval 1, but after the lookup at y = 1 the locked call keeps interval 0
    // and reports a crossing.
    EXPECT_NEAR(at(0.5, 3.0, 0), f(0.5, 3.0), 1e-13);  // held y interval 0 extrapolated (bilinear: exact)
    EXPECT_EQ(State(), DISCON_LOCATE);
    EXPECT_EQ(hy, 0);

    // single-row and single-column tables are one-axis lookups
    std::vector<double> one{0.0}, row{1.0, 2.0, 4.0};
    int n1 = 1;
    Mode(0);
    double x = 2.0, y = 123.0;
    int extrapolate = 0;
    // The row {1, 2, 4} over x knots 0 1 3 gives 2 + (4 - 2) / 2 = 3 at x = 2, and y plays no
    // part; with the axes swapped the result must be the same.
    EXPECT_DOUBLE_EQ(lininterp2d(&x, &y, &nx, xs.data(), &n1, one.data(), row.data(), &hx, &hy, &extrapolate), 3.0);
    EXPECT_DOUBLE_EQ(lininterp2d(&y, &x, &n1, one.data(), &nx, xs.data(), row.data(), &hx, &hy, &extrapolate), 3.0);
}

}  // namespace
